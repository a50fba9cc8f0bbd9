// Per-user folders, user identity, whole-file atomic writes and who holds a file's lock.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

namespace plat {

namespace fs = std::filesystem;

// $XDG_DATA_HOME/Vantelo (default ~/.local/share/Vantelo); created 0700 on first use.
fs::path user_data_dir();
// $XDG_CONFIG_HOME/Vantelo (default ~/.config/Vantelo); created 0700 on first use.
fs::path config_dir();
// $XDG_DOWNLOAD_DIR or ~/Downloads (not created).
fs::path downloads_dir();
// $XDG_RUNTIME_DIR, else a private 0700 folder under /tmp. Throws std::system_error when that
// folder exists but is not a folder of this user's (someone could be waiting on our sockets there).
fs::path runtime_dir();
fs::path temp_dir();
fs::path home_dir();
std::wstring user_name();
// Effective uid 0.
bool runs_elevated();

// Writes a whole file: a temporary file in the same folder, every byte checked, fsync, rename over
// the old one. On any failure the old file is untouched and the temporary file removed.
class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();  // aborts when not committed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  bool Open(const fs::path& target, unsigned mode = 0644);
  // The temporary file being written (empty when none is open): the file the target becomes at
  // the commit.
  const fs::path& temp_path() const { return m_temp; }
  bool Write(const void* data, std::size_t size);
  // Flush, fsync, check the file holds every byte counted, rename, fsync folder. The rename is the
  // commit point: a later failure to sync the folder is kept in error() but Commit returns true.
  bool Commit();
  void Abort();
  const std::error_code& error() const { return m_error; }

 private:
  fs::path m_target, m_temp;
  int m_fd = -1;
  std::uint64_t m_written = 0;
  std::error_code m_error;
};

// The process holding an exclusive advisory lock (flock) on the file open at fd, as the system
// lists it, so the user can be told which program keeps the file: pid 0 when the system does not
// say (a lock taken on another computer, or none). self: the calling process holds it.
struct LockHolder {
  long pid = 0;
  bool self = false;
  std::wstring program;  // the process's program name, when the system says
  std::wstring host;     // this computer's name (a lock the system lists is held here)
};
LockHolder lock_holder(int fd);

// A free name beside `file` for keeping a damaged copy of it: "<file>.damaged-<local date-time>",
// with "-2", "-3", ... after it when that is taken.
fs::path damaged_name(const fs::path& file);

bool atomic_write(const fs::path& target, const void* data, std::size_t size, std::error_code* ec = nullptr,
                  unsigned mode = 0644);

// Test hooks for fault injection: a write hook may shorten or fail writes (return bytes written,
// or -1 with errno set); a rename hook returning false stops a commit just before the rename as a
// crash would. Pass empty functions to remove them.
void set_write_hook(std::function<long(int fd, const void* data, std::size_t size)> hook);
void set_rename_hook(std::function<bool(const fs::path& temp, const fs::path& target)> hook);
// A lock-holder hook runs as lock_holder begins, before the system is asked: a test lets the
// holder go there, as one whose save ends just then would.
void set_lock_holder_hook(std::function<void(int fd)> hook);

}  // namespace plat
