// Path and whole-file helpers.
#include "uicontrols/files/filehelpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <system_error>
#include <vector>

#include "halvex/halvex.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "uihelpers/apphelpers.h"
#include "uicontrols/files/files_internal.h"

namespace fs = std::filesystem;

namespace zypfiles {

// A null path becomes an empty one, so callers can pass their argument straight through.
fs::path to_path(const wchar_t* path) { return fs::path(plat::to_utf8(path ? path : L"")); }

std::wstring from_path(const fs::path& path) { return plat::from_utf8(path.native()); }

}  // namespace zypfiles

namespace {

using zypfiles::to_path;

// Closes a descriptor at the end of the scope.
class SafeFd {
 public:
  // Takes ownership of the descriptor. A negative one is accepted, so the result of open can be
  // passed in unchecked and tested through get().
  explicit SafeFd(int fd) : m_fd(fd) {}
  // A copy would close the same number twice, and by then it might belong to another file.
  SafeFd(const SafeFd&) = delete;
  SafeFd& operator=(const SafeFd&) = delete;
  ~SafeFd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  int get() const { return m_fd; }

 private:
  int m_fd;
};

Zypevent* error_event(const wchar_t* module) {
  return Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", module);
}

// Every failure inside body ends as the thread's pending event with the module.
template <class Body>
bool pending_on_failure(const wchar_t* module, Body body) {
  // Events are thrown as pointers, so they need their own handler ahead of the standard
  // exceptions. The body returns nothing; callers take its results from captured variables and use
  // the return value to tell success from failure.
  try {
    body();
    return true;
  } catch (Zypevent* e) {
    e->SetLast();
  } catch (const std::exception& x) {
    Zypevent_catch(x)->Module_(L"%s", module)->SetLast();
  } catch (...) {
    error_event(module)->Message(L"Unknown exception")->SetLast();
  }
  return false;
}

// Zero turns into EIO, so a failure does not carry a code that reads as success.
HRESULT errno_code(int e) { return HRESULT(e ? e : EIO); }

}  // namespace

// The part up to and including the last slash: "/a/b.pyw" gives "/a/", "/a/" stays as it is, and
// "b.pyw" gives an empty text.
CString CFile_Directory(const wchar_t* path) {
  const std::wstring p = path ? path : L"";
  const std::size_t slash = p.rfind(L'/');
  return slash == std::wstring::npos ? CString() : p.substr(0, slash + 1);
}

CString CFile_Drive(const wchar_t*) { return {}; }

// Links are followed, so a dangling link counts as missing. An error during the lookup also
// answers 0.
int CFile_Exists(const wchar_t* path) {
  if (!path || !*path) return 0;
  std::error_code ec;
  return fs::exists(to_path(path), ec) ? 1 : 0;
}

int CFile_IsDirectory(const wchar_t* path) {
  if (!path || !*path) return 0;
  std::error_code ec;
  return fs::is_directory(to_path(path), ec) ? 1 : 0;
}

// Returns 0 for an empty file and on failure alike; only a failure sets the thread's pending
// event. The file is opened for reading, so one that cannot be read has no length here.
std::uint64_t CFile_Length(const wchar_t* path) {
  constexpr const wchar_t* kModule = L"CFile_Length";
  const wchar_t* p = path ? path : L"";
  std::uint64_t length = 0;
  pending_on_failure(kModule, [&] {
    // O_NONBLOCK lets the open of a pipe return without waiting for a writer; the S_ISREG test
    // then refuses it.
    SafeFd fd(::open(to_path(p).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
      const int e = fd.get() < 0 ? errno : (S_ISREG(st.st_mode) ? errno : EISDIR);
      error_event(kModule)->Message(L"CFile::Open(%s) failed", p)->HResult(errno_code(e), plat::from_utf8(std::strerror(e)).c_str())->Throw(true);
    }
    length = std::uint64_t(st.st_size);
  });
  return length;
}

// Returns a new[] buffer that the caller must release with delete[], or null with the pending
// event set. The size is not handed back. The limit applies to the file's bytes without the four
// terminating zeros, so a file of exactly the maximum still loads.
char* CFile_Load2Memory(const wchar_t* path, DWORD maximum) {
  constexpr const wchar_t* kModule = L"CFile_Load2Memory";
  const wchar_t* p = path ? path : L"";
  char* buffer = nullptr;
  const bool ok = pending_on_failure(kModule, [&] {
    // Non-blocking so a pipe or device named by mistake cannot hang us; only plain files load.
    SafeFd fd(::open(to_path(p).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
      error_event(kModule)->Message(L"CreateFile(%s) failed", p)->HResult(0)->Throw(true);
    const std::uint64_t size = std::uint64_t(st.st_size);
    if (size > 0xFFFFFFFFull || size > maximum)
      error_event(kModule)
          ->SetFParam(L"lpszFilename", QevmsgData(std::wstring(p)))
          ->Message(L"GetFileSize(%s) failed", p)
          ->HResult(0)
          ->Throw(true);
    // The pointer lives outside the body, so a failure after this allocation can still free it at
    // the end of the function.
    buffer = new char[size + 4];
    std::uint64_t got = 0;
    // One read may deliver less than asked, so the loop goes on until the size measured at the
    // start is reached. An interrupted read is repeated. A file that shrank meanwhile gives an
    // early end and fails below; bytes appended since are left out.
    while (got < size) {
      const ssize_t n = ::read(fd.get(), buffer + got, std::size_t(size - got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += std::uint64_t(n);
    }
    if (got < size) error_event(kModule)->Message(L"ReadFile(%s) data failed", p)->HResult(0)->Throw(true);
    // Terminated as narrow and as wide text.
    std::memset(buffer + size, 0, 4);
  });
  if (ok) return buffer;
  delete[] buffer;
  return nullptr;
}

// Returns 0 on success and 1 on failure, the reverse of the loaders' non-null result. The bytes
// replace the whole content of an existing file; a missing file is an error, not created.
int CFile_Memory2File(const wchar_t* path, const char* buffer, DWORD count) {
  constexpr const wchar_t* kModule = L"CFile_Memory2File";
  const wchar_t* p = path ? path : L"";
  const bool ok = pending_on_failure(kModule, [&] {
    // The file must exist and be writable by us, as an open for writing would demand; through a
    // link the file it names is replaced, not the link.
    fs::path target = to_path(p);
    // Both link calls report through this code and it is tested below, so a link that cannot be
    // resolved fails like a file that cannot be opened.
    std::error_code ec;
    if (fs::is_symlink(target, ec)) target = fs::canonical(target, ec);
    struct stat st {};
    if (ec || target.empty() || ::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        ::access(target.c_str(), W_OK) != 0)
      error_event(kModule)->Message(L"CreateFile(%s) failed", p)->HResult(0)->Throw(true);

    auto write_failed = [&](const std::error_code& why) {
      const int e = why ? why.value() : EIO;
      error_event(kModule)
          ->SetFParam(L"lpszFilename", QevmsgData(std::wstring(p)))
          ->Message(L"WriteFile(%s) failed", p)
          ->HResult(errno_code(e), plat::from_utf8(std::strerror(e)).c_str())
          ->Throw(true);
    };
    // A null buffer is accepted with a count of 0, which empties the file.
    if (count > 0 && !buffer) write_failed(std::make_error_code(std::errc::invalid_argument));
    plat::AtomicFile file;
    // The mask keeps the set-id and sticky bits along with the permissions, whereas
    // copy_file_whole passes the permissions alone.
    if (!file.Open(target, st.st_mode & 07777)) write_failed(file.error());
    if (!file.Write(buffer, count)) write_failed(file.error());
    if (!file.Commit()) write_failed(file.error());
  });
  return ok ? 0 : 1;
}

// Replaces every occurrence of the first placeholder kind found, in the order of the list, and
// leaves the other kinds alone. With the user "ann", "/home/<user>/<name>" becomes
// "/home/ann/<name>". The user name is fetched only when a placeholder is present.
CString CFile_PreprocessPath(const wchar_t* path) {
  CString s = path ? path : L"";
  for (const wchar_t* placeholder : {L"<user>", L"<username>", L"<name>"}) {
    if (s.find(placeholder) == CString::npos) continue;
    const CString user = CWndApp_GetUsername();
    const std::size_t len = std::wcslen(placeholder);
    // The search resumes behind the inserted name, so a user name that itself contains the
    // placeholder cannot make it loop forever.
    for (std::size_t at = s.find(placeholder); at != CString::npos; at = s.find(placeholder, at + user.size()))
      s.replace(at, len, user);
    break;
  }
  return s;
}

namespace {

// Copies one file over any file of that name, whole or not at all.
std::error_code copy_file_whole(const fs::path& from, const fs::path& to) {
  SafeFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat st {};
  if (in.get() < 0 || ::fstat(in.get(), &st) != 0) return std::error_code(errno, std::generic_category());
  if (!S_ISREG(st.st_mode)) return std::make_error_code(std::errc::not_supported);
  // Each early return below leaves without Commit; only a copy read to its end gets that far.
  plat::AtomicFile out;
  if (!out.Open(to, st.st_mode & 0777)) return out.error();
  std::vector<char> chunk(1 << 16);
  for (;;) {
    const ssize_t n = ::read(in.get(), chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::error_code(errno, std::generic_category());
    if (n == 0) break;
    if (!out.Write(chunk.data(), std::size_t(n))) return out.error();
  }
  if (!out.Commit()) return out.error();
  return {};
}

// The source named by the caller is followed when it is a link; links inside a folder are copied
// as links, so a link back up the tree cannot make the copy endless.
std::error_code copy_entry(const fs::path& from, const fs::path& to, bool follow) {
  std::error_code ec;
  const fs::file_status st = follow ? fs::status(from, ec) : fs::symlink_status(from, ec);
  if (ec) return ec;
  if (fs::is_symlink(st)) {
    const fs::path link = fs::read_symlink(from, ec);
    if (ec) return ec;
    // create_symlink fails on a name already taken, so an old link or plain file is cleared first.
    // A folder of that name is left standing and makes the call below fail.
    if (fs::is_symlink(fs::symlink_status(to, ec)) || fs::is_regular_file(fs::symlink_status(to, ec))) fs::remove(to, ec);
    fs::create_symlink(link, to, ec);
    return ec;
  }
  if (fs::is_directory(st)) {
    if (!fs::is_directory(to, ec)) {
      // The new folder takes its attributes from the source folder. One that already exists is
      // kept, and the copy merges into it.
      fs::create_directory(to, from, ec);
      if (ec) return ec;
    }
    // An error from opening or advancing the iterator ends the loop and is returned after it. A
    // failed entry stops the copy at once, and whatever was copied before it stays.
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
      const std::error_code sub = copy_entry(it->path(), to / it->path().filename(), false);
      if (sub) return sub;
    }
    return ec;
  }
  return copy_file_whole(from, to);
}

}  // namespace

// Copies a file or folder into the destination folder under its own name: "/a/x.pyw" to "/b" gives
// "/b/x.pyw". Missing destination folders are created. Returns 0 or an error number; the window is
// not used.
int CFile_SHFileOperation(HWND, const wchar_t* from, const wchar_t* to) {
  if (!from || !*from || !to || !*to) return EINVAL;
  std::error_code ec;
  fs::path source = fs::absolute(to_path(from), ec).lexically_normal();
  if (ec) return ec.value();
  // With a trailing slash the last component is empty, and the target name is built from it;
  // "/a/dir/" must become "/a/dir" first.
  if (!source.has_filename() && source.has_parent_path()) source = source.parent_path();  // "dir/"

  fs::path folder = fs::absolute(to_path(to), ec).lexically_normal();
  if (ec) return ec.value();
  if (!fs::exists(source, ec)) return ENOENT;
  // The root folder still has no name after the step above, so it cannot be copied.
  if (source.filename().empty()) return EINVAL;
  fs::create_directories(folder, ec);
  if (ec) return ec.value();
  // A folder copied into itself would grow while it is walked.
  if (fs::is_directory(source, ec)) {
    // Resolving links on both sides catches a destination that leads back into the source through
    // a link. canonical needs existing paths, so the destination is created before this.
    const fs::path realSource = fs::canonical(source, ec);
    const fs::path realFolder = fs::canonical(folder, ec);
    if (ec) return ec.value();
    const fs::path rel = realFolder.lexically_relative(realSource);
    // For source "/a", the folder "/a/b" gives "b" and "/a" itself gives ".", both refused; "/c"
    // gives "../c" and passes.
    if (!rel.empty() && *rel.begin() != "..") return EINVAL;
  }
  ec = copy_entry(source, folder / source.filename(), true);
  return ec ? (ec.value() ? ec.value() : EIO) : 0;
}
