// Per-user folders, user identity and whole-file atomic writes.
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

bool atomic_write(const fs::path& target, const void* data, std::size_t size, std::error_code* ec = nullptr,
                  unsigned mode = 0644);

// Test hooks for fault injection: a write hook may shorten or fail writes (return bytes written,
// or -1 with errno set); a rename hook returning false stops a commit just before the rename as a
// crash would. Pass empty functions to remove them.
void set_write_hook(std::function<long(int fd, const void* data, std::size_t size)> hook);
void set_rename_hook(std::function<bool(const fs::path& temp, const fs::path& target)> hook);

}  // namespace plat
