// Whole-file reads, atomic replaces and the line tokenizer of the key and list store.
#include "peer/security/store/filestore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/paths.h"

namespace zypcng::store {
namespace {

bool WriteAll(int fd, const std::uint8_t* p, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= std::size_t(n);
  }
  return true;
}

void SyncFolderOf(const char* path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

IdResult CheckPath(const char* path) {
  if (path == nullptr || *path == 0) return IdInvalidArgument;
  // Strict UTF-8, the same rules as the text conversions.
  std::size_t n = std::strlen(path);
  std::vector<char16_t> scratch(n + 1);
  return Utf8ToUtf16(path, n, scratch.data(), scratch.size()) ? IdOk : IdInvalidArgument;
}

IdResult ReadWholeFile(const char* path, std::size_t limit, std::vector<std::uint8_t>& out) {
  SecureWipe(out.data(), out.size());
  out.clear();
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return (errno == ENOENT || errno == ENOTDIR) ? IdFileNotFound : IdFileIo;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return IdFileIo;
  }
  if (std::uint64_t(st.st_size) > limit) {
    ::close(fd);
    return IdMalformed;
  }
  out.resize(std::size_t(st.st_size));
  std::size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {  // failed, or the file shrank under us
      ::close(fd);
      SecureWipe(out.data(), out.size());
      out.clear();
      return IdFileIo;
    }
    got += std::size_t(n);
  }
  ::close(fd);
  return IdOk;
}

namespace {

// Overwrites a regular file of ours with zeros and syncs it; a link or a foreign file is left.
void WipeFile(const std::string& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
    static const std::uint8_t zeros[4096] = {};
    for (off_t left = st.st_size; left > 0;) {
      const std::size_t n = left > off_t(sizeof zeros) ? sizeof zeros : std::size_t(left);
      if (!WriteAll(fd, zeros, n)) break;
      left -= off_t(n);
    }
    ::fsync(fd);
  }
  ::close(fd);
}

}  // namespace

void RemoveKeyTemp(const std::string& file) {
  WipeFile(file);
  ::unlink(file.c_str());
}

int RemoveStaleKeyTemps(const char* path) {
  if (path == nullptr || *path == 0) return 0;
  const std::filesystem::path target(path);
  const std::string prefix = target.filename().string() + ".";
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  int removed = 0;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 || !name.ends_with(".tmp"))
      continue;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const long pid = std::strtol(digits.c_str(), nullptr, 10);
    // Only a writer known to be gone: a live process (or an unknown answer) keeps its file.
    if (pid <= 0 || pid == long(::getpid()) || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
    const std::string file = it->path().string();
    WipeFile(file);
    if (::unlink(file.c_str()) == 0) ++removed;
  }
  return removed;
}

IdResult ReplaceKeyFile(const char* path, const void* data, std::size_t size, bool failIfExists) {
  RemoveStaleKeyTemps(path);
  std::string temp = std::string(path) + "." + std::to_string(unsigned(::getpid())) + ".tmp";
  RemoveKeyTemp(temp);  // a leftover of an earlier run of this process id: it may hold a key
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return IdFileIo;
  // The umask may only have narrowed the mode; make it exactly owner read and write.
  bool ok = ::fchmod(fd, 0600) == 0 && size > 0 && WriteAll(fd, static_cast<const std::uint8_t*>(data), size) &&
            ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    RemoveKeyTemp(temp);
    return IdFileIo;
  }
  if (failIfExists) {
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path, RENAME_NOREPLACE) != 0) {
      int err = errno;
      if (err == EINVAL || err == ENOSYS) {
        // A file system without the no-replace move: a hard link refuses an existing name too.
        if (::link(temp.c_str(), path) != 0) err = errno;
        else err = 0;
      }
      // Linked, the temporary is a second name of the key file; otherwise nothing else holds it.
      if (err == 0) ::unlink(temp.c_str());
      else RemoveKeyTemp(temp);
      if (err == EEXIST) return IdFileExists;
      if (err != 0) return IdFileIo;
    }
  } else if (::rename(temp.c_str(), path) != 0) {
    RemoveKeyTemp(temp);
    return IdFileIo;
  }
  SyncFolderOf(path);
  return IdOk;
}

IdResult ReplaceTextFile(const char* path, const void* data, std::size_t size) {
  plat::AtomicFile file;
  if (!file.Open(std::filesystem::path(path), 0644)) return IdFileIo;
  if (!file.Write(data, size) || !file.Commit()) {
    file.Abort();
    return IdFileIo;
  }
  return IdOk;
}

ListLock::ListLock(const char* path) {
  std::string lockPath = std::string(path) + ".lock";
  // Read-only is enough for flock and lets every account that may read the list take the lock.
  m_fd = ::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (m_fd < 0) return;
  while (::flock(m_fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(m_fd);
      m_fd = -1;
      return;
    }
  }
}

ListLock::~ListLock() {
  if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
}

Tokens Tokenize(std::string_view line) {
  Tokens t;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsSpace(line[i])) ++i;
    if (i >= line.size() || line[i] == '#') break;
    std::size_t start = i;
    while (i < line.size() && !IsSpace(line[i]) && line[i] != '#') ++i;
    if (t.count < 4) t.token[t.count] = line.substr(start, i - start);
    if (t.count < 4) ++t.count;
    else break;
  }
  return t;
}

TempFolder::TempFolder() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec || base.empty()) base = ".";
  std::string pattern = (base / "quorvan-selftest-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back(0);
  if (::mkdtemp(buffer.data()) != nullptr) m_path = buffer.data();
}

TempFolder::~TempFolder() {
  std::error_code ec;
  if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
}

std::string TempFolder::File(const char* name) const { return (std::filesystem::path(m_path) / name).string(); }

bool DecodePointHex(std::string_view token, std::uint8_t* out) {
  if (token.size() != 2 * kPointSize) return false;
  for (char c : token)
    if (!IsHex(c)) return false;
  for (std::size_t i = 0; i < kPointSize; ++i)
    out[i] = std::uint8_t(HexValue(token[2 * i]) << 4 | HexValue(token[2 * i + 1]));
  return true;
}

std::string EncodeHexLower(const std::uint8_t* data, std::size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  s.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    s.push_back(kDigits[data[i] >> 4]);
    s.push_back(kDigits[data[i] & 0xF]);
  }
  return s;
}

}  // namespace zypcng::store
