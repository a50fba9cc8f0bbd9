/*
 * Finds the user's folders, replaces files atomically and tells which process holds a file lock. A
 * replacement goes through AtomicFile: Open creates a temporary file beside the target, Write
 * fills it and Commit syncs it and renames it over the target, while any failure on the way
 * removes it. Until the rename the old target stays untouched. Three optional hooks, shared by the
 * whole process, can replace the write call, veto the rename or run before a lock lookup.
 */
#include "platform/paths.h"
#include "platform/filewrite.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/text.h"

namespace plat {

namespace {

// An environment folder counts only when it is an absolute path (relative ones are ignored, as the
// XDG rules say).
fs::path env_dir(const char* name) {
  const char* v = std::getenv(name);
  if (!v || v[0] != '/') return {};
  return fs::path(v);
}

// Either output may be null if the caller does not want it. Returns false when the user has no
// entry or the lookup fails.
bool passwd_entry(uid_t uid, std::string* name, std::string* home) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? std::size_t(size) : 16384);
  passwd pw{};
  passwd* result = nullptr;
  int rc;
  // ERANGE means the buffer is too small. Starting from 16384 bytes, six doublings reach 1 MiB,
  // where the loop gives up.
  while ((rc = getpwuid_r(uid, &pw, buf.data(), buf.size(), &result)) == ERANGE && buf.size() < (1u << 20))
    buf.resize(buf.size() * 2);
  if (rc != 0 || !result) return false;
  if (name && pw.pw_name) *name = pw.pw_name;
  if (home && pw.pw_dir) *home = pw.pw_dir;
  return true;
}

// Creates dir and any missing parents with mode 0700 (existing folders keep their mode).
void make_private_dirs(const fs::path& dir) {
  fs::path partial;
  // Each step extends the path by one component, so parents exist before their children; for an
  // absolute path the first is "/", which gives EEXIST. Another error ends the loop silently, and
  // the caller notices only when it uses the folder.
  for (const auto& part : dir) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return;
  }
}

// The fallback is relative to the home folder. The path is returned even if the folder could not
// be created.
fs::path app_dir(const char* env, const char* fallback) {
  fs::path base = env_dir(env);
  if (base.empty()) base = home_dir() / fallback;
  fs::path dir = base / "Vantelo";
  make_private_dirs(dir);
  return dir;
}

// Held by pointer so a hook with state keeps it from call to call.
using WriteHook = std::function<long(int, const void*, std::size_t)>;
using RenameHook = std::function<bool(const fs::path&, const fs::path&)>;
using LockHolderHook = std::function<void(int)>;
// Guards the three pointers, not the calls. Callers copy the pointer under the lock and run the
// hook after releasing it, so a hook may replace itself and stays alive until its call returns.
std::mutex g_hook_mutex;
std::shared_ptr<WriteHook> g_write_hook;
std::shared_ptr<RenameHook> g_rename_hook;
std::shared_ptr<LockHolderHook> g_lock_holder_hook;

// A hook stands in for write() and has to follow its conventions, including errno on a negative
// result, because write_all reads both.
long do_write(int fd, const void* data, std::size_t size) {
  std::shared_ptr<WriteHook> hook;
  {
    std::lock_guard<std::mutex> lock(g_hook_mutex);
    hook = g_write_hook;
  }
  return hook ? (*hook)(fd, data, size) : long(::write(fd, data, size));
}

std::string random_suffix() {
  unsigned char bytes[8];
  // If the kernel gives fewer than 8 bytes, all of them are drawn again from random_device. The
  // result is 16 hex digits.
  if (getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
    std::random_device rd;
    for (auto& b : bytes) b = static_cast<unsigned char>(rd());
  }
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (unsigned char b : bytes) {
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  return s;
}

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

}  // namespace

// Tries HOME, then the passwd entry, then falls back to "/", so the result is never empty.
fs::path home_dir() {
  fs::path home = env_dir("HOME");
  if (!home.empty()) return home;
  std::string dir;
  if (passwd_entry(getuid(), nullptr, &dir) && !dir.empty()) return fs::path(dir);
  return fs::path("/");
}

fs::path user_data_dir() { return app_dir("XDG_DATA_HOME", ".local/share"); }

fs::path config_dir() { return app_dir("XDG_CONFIG_HOME", ".config"); }

fs::path downloads_dir() {
  fs::path d = env_dir("XDG_DOWNLOAD_DIR");
  return d.empty() ? home_dir() / "Downloads" : d;
}

// Without XDG_RUNTIME_DIR it uses a folder in /tmp named after the user id, such as
// /tmp/vantelo-1000. It throws if that folder cannot be created or is not private to this user.
fs::path runtime_dir() {
  fs::path d = env_dir("XDG_RUNTIME_DIR");
  if (!d.empty()) return d;
  const uid_t uid = getuid();
  fs::path dir = fs::path("/tmp") / ("vantelo-" + std::to_string(uid));
  // An existing folder is accepted here because its owner and mode are checked below.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    throw std::system_error(last_error(), "cannot create " + dir.string());
  // Check what is actually there without following a link another user may have planted.
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw std::system_error(last_error(), "cannot open " + dir.string());
  struct stat st{};
  // The checks and the mode change go through the open descriptor, so they concern the same folder
  // even if the name is changed meanwhile. Mode 0755 has group and other bits (0755 & 077 = 055)
  // and is tightened to 0700.
  const bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
                  ((st.st_mode & 077) == 0 || ::fchmod(fd, 0700) == 0);
  const std::error_code err = ok ? std::error_code() : std::make_error_code(std::errc::permission_denied);
  ::close(fd);
  if (!ok) throw std::system_error(err, dir.string() + " is not a private folder of this user");
  return dir;
}

// Builds a free name from the file name, ".damaged-" and the local time, adding -2, -3 and so on
// while the name is taken. It creates nothing, so the name is not reserved.
fs::path damaged_name(const fs::path& file) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  fs::path name = file;
  name += std::string(".damaged-") + stamp;
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link also counts as taken.
  for (int n = 2; fs::exists(fs::symlink_status(name, ec)); ++n) {
    name = file;
    name += std::string(".damaged-") + stamp + "-" + std::to_string(n);
  }
  return name;
}

fs::path temp_dir() {
  fs::path d = env_dir("TMPDIR");
  return d.empty() ? fs::path("/tmp") : d;
}

// Prefers the passwd entry over USER, and falls back to the numeric user id so that the name is
// not empty.
std::wstring user_name() {
  std::string name;
  if (passwd_entry(getuid(), &name, nullptr) && !name.empty()) return from_utf8(name);
  if (const char* u = std::getenv("USER"); u && *u) return from_utf8(u);
  return from_utf8(std::to_string(getuid()));
}

bool runs_elevated() { return geteuid() == 0; }

// ---- AtomicFile ---------------------------------------------------------------------------------

AtomicFile::~AtomicFile() { Abort(); }

bool AtomicFile::Open(const fs::path& target, unsigned mode) {
  // Drops an unfinished earlier file. The error is cleared afterwards because Abort may set
  // operation_canceled.
  Abort();
  m_error.clear();
  m_written = 0;
  if (target.empty() || !target.has_filename()) {
    m_error = std::make_error_code(std::errc::invalid_argument);
    return false;
  }
  // The temporary file has to be in the target's folder, since rename cannot move a file between
  // file systems.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  for (int attempt = 0; attempt < 100; ++attempt) {
    // appended rather than "." + string: GCC 12 at -O2 warns falsely (-Wrestrict) on that operator+
    const std::string name = std::string(".").append(target.filename().string()).append(".").append(random_suffix()).append(".tmp");
    fs::path temp = folder / name;
    // O_EXCL refuses an existing name. Only that case is retried with a new suffix; another error,
    // such as a missing folder, ends the loop. The mode is still reduced by the umask.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
    if (fd >= 0) {
      m_fd = fd;
      m_temp = std::move(temp);
      m_target = target;
      return true;
    }
    if (errno != EEXIST) break;
  }
  m_error = last_error();
  return false;
}

// A failed write discards the temporary file and keeps its error, so later Write or Commit calls
// fail with that first cause.
bool AtomicFile::Write(const void* data, std::size_t size) {
  if (m_fd < 0) {
    if (!m_error) m_error = std::make_error_code(std::errc::bad_file_descriptor);
    return false;
  }
  if (!write_all(m_fd, data, size, m_error)) {
    Abort();
    return false;
  }
  m_written += size;
  return true;
}

// Repeats until everything is written: if 60 of 100 bytes are taken, the next call gets the
// remaining 40. ec is set only on failure, when part of the data may already have been written.
bool write_all(int fd, const void* data, std::size_t size, std::error_code& ec) {
  auto* p = static_cast<const char*>(data);
  std::size_t left = size;
  while (left > 0) {
    // Cleared so that a hook that returns a negative count without setting errno yields io_error
    // and not a leftover code.
    errno = 0;
    const long n = do_write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || std::size_t(n) > left) {
      // No progress is a full disk whatever the call says; more than asked is a broken count.
      ec = n < 0 && errno ? last_error()
                          : std::make_error_code(n == 0 ? std::errc::no_space_on_device : std::errc::io_error);
      return false;
    }
    p += n;
    left -= std::size_t(n);
  }
  return true;
}

bool AtomicFile::Commit() {
  if (m_fd < 0) {
    if (!m_error) m_error = std::make_error_code(std::errc::bad_file_descriptor);
    return false;
  }
  auto fail = [this](std::error_code ec) {
    m_error = ec;
    Abort();
    return false;
  };
  // The data has to reach the disk before the rename; otherwise a crash could leave the target's
  // name on an incomplete file.
  if (::fsync(m_fd) != 0) return fail(last_error());
  struct stat st{};
  if (::fstat(m_fd, &st) != 0) return fail(last_error());
  // Catches a file whose length differs from the bytes counted by Write, for instance when a hook
  // claims more than it wrote.
  if (std::uint64_t(st.st_size) != m_written) return fail(std::make_error_code(std::errc::io_error));
  const int fd = m_fd;
  // Forgotten before closing, so that Abort cannot close the number a second time, when another
  // thread may already have been given it.
  m_fd = -1;
  if (::close(fd) != 0) return fail(last_error());

  std::shared_ptr<RenameHook> hook;
  {
    std::lock_guard<std::mutex> lock(g_hook_mutex);
    hook = g_rename_hook;
  }
  if (hook && !(*hook)(m_temp, m_target)) return fail(std::make_error_code(std::errc::operation_canceled));
  if (::rename(m_temp.c_str(), m_target.c_str()) != 0) return fail(last_error());
  // The temporary name no longer exists, and clearing it keeps a later Abort from deleting a file
  // there.
  m_temp.clear();

  const fs::path folder = m_target.has_parent_path() ? m_target.parent_path() : fs::path(".");
  const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Syncing the folder makes the rename itself durable. The target is already replaced by now, so
  // a failure is only recorded in m_error and Commit still returns true.
  if (dfd < 0 || ::fsync(dfd) != 0) m_error = last_error();
  if (dfd >= 0) ::close(dfd);
  return true;
}

// Can be called repeatedly and does nothing after a successful Commit. An error that is already
// set is kept, so the cause of a failure survives the cleanup.
void AtomicFile::Abort() {
  const bool open = m_fd >= 0 || !m_temp.empty();
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
  if (!m_temp.empty()) {
    ::unlink(m_temp.c_str());
    m_temp.clear();
  }
  if (open && !m_error) m_error = std::make_error_code(std::errc::operation_canceled);
}

// Looks in /proc/locks for the process with an exclusive flock on the file behind fd. If none is
// found, the result keeps a pid of zero and the other fields are not filled in.
LockHolder lock_holder(int fd) {
  std::shared_ptr<LockHolderHook> hook;
  {
    std::lock_guard<std::mutex> lock(g_hook_mutex);
    hook = g_lock_holder_hook;
  }
  if (hook) (*hook)(fd);
  LockHolder h;
  struct stat st{};
  if (fd < 0 || ::fstat(fd, &st) != 0) return h;
  // lines such as "3: FLOCK  ADVISORY  WRITE 4711 fe:00:123456 0 EOF"; a waiter's line has "->"
  std::ifstream locks("/proc/locks");
  char want[64];
  std::snprintf(want, sizeof want, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  // The leading colon makes the match cover the whole number: ":123456" does not match the end of
  // "fe:00:9123456".
  const std::string inode = ":" + std::to_string(static_cast<unsigned long long>(st.st_ino));
  long anyDevice = 0;
  for (std::string line; std::getline(locks, line);) {
    std::istringstream in(line);
    std::string id, type, advisory, access, pid, where;
    in >> id >> type;
    if (type == "->") continue;
    in >> advisory >> access >> pid >> where;
    if (type != "FLOCK" || access != "WRITE") continue;
    const long p = std::strtol(pid.c_str(), nullptr, 10);
    if (p <= 0) continue;
    if (where == want) {
      h.pid = p;
      break;
    }
    // some file systems list another device number than stat gives
    if (where.size() > inode.size() && where.compare(where.size() - inode.size(), inode.size(), inode) == 0)
      anyDevice = p;
  }
  // An exact device and inode match wins; failing that, the last line with the same inode number
  // is used.
  if (!h.pid) h.pid = anyDevice;
  if (!h.pid) return h;
  h.self = h.pid == static_cast<long>(::getpid());
  // If the process has ended since, the file cannot be opened and program stays as it was.
  if (std::ifstream comm("/proc/" + std::to_string(h.pid) + "/comm"); comm) {
    std::string name;
    std::getline(comm, name);
    h.program = from_utf8(name);
  }
  // Zero-filled with the last byte held back, so the name is terminated even if gethostname cuts
  // it off.
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) == 0) h.host = from_utf8(host);
  return h;
}

// Runs the whole sequence in one call. On failure ec gets the first error, and the destructor
// removes what is left. A failed folder sync counts as success here, so ec is then cleared.
bool atomic_write(const fs::path& target, const void* data, std::size_t size, std::error_code* ec, unsigned mode) {
  AtomicFile f;
  const bool ok = f.Open(target, mode) && f.Write(data, size) && f.Commit();
  if (ec) *ec = ok ? std::error_code() : f.error();
  return ok;
}

// An empty function removes the hook, and writes go to the system again.
void set_write_hook(std::function<long(int fd, const void* data, std::size_t size)> hook) {
  auto p = hook ? std::make_shared<WriteHook>(std::move(hook)) : nullptr;
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  g_write_hook = std::move(p);
}

// The hook runs just before the rename, and returning false cancels the commit.
void set_rename_hook(std::function<bool(const fs::path& temp, const fs::path& target)> hook) {
  auto p = hook ? std::make_shared<RenameHook>(std::move(hook)) : nullptr;
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  g_rename_hook = std::move(p);
}

void set_lock_holder_hook(std::function<void(int fd)> hook) {
  auto p = hook ? std::make_shared<LockHolderHook>(std::move(hook)) : nullptr;
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  g_lock_holder_hook = std::move(p);
}

}  // namespace plat
