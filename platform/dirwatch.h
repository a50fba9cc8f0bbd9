// Directory change notifications (inotify): one descriptor, any number of watched directories,
// each watched on its own entries only, not on its subdirectories. The owner polls fd() and reads
// the changes when it is readable.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace plat {

class DirWatch {
 public:
  // What a watch reports: entries created, moved in or out, closed after writing, written, with changed
  // attributes or times, deleted; the directory itself deleted or moved away.
  static std::uint32_t Mask();

  struct Change {
    int watch = -1;
    std::uint32_t mask = 0;
    std::string name;  // the entry's name; empty for the directory itself
  };

  // The descriptor is made non-blocking and closed on exec; error() is its errno when that failed.
  DirWatch();
  ~DirWatch();
  DirWatch(const DirWatch&) = delete;
  DirWatch& operator=(const DirWatch&) = delete;

  int fd() const { return m_fd; }
  int error() const { return m_error; }

  // Watches a directory; the watch id, or -1 with *err set to the errno. A directory that is
  // already watched gives its existing id.
  int Add(const std::filesystem::path& dir, int* err = nullptr);
  std::size_t Count() const { return m_count; }

  // Appends every change queued now, without blocking; false with *err set on a read failure.
  bool Read(std::vector<Change>& out, int* err = nullptr);

  // A change after which the entry is complete: closed after writing, moved in, or its times or
  // attributes set (a copy that keeps its date sets them last); also a lost queue.
  static bool Finished(std::uint32_t mask);
  // The watched directory itself is gone (deleted, moved away or its watch dropped).
  static bool Gone(std::uint32_t mask);

 private:
  int m_fd = -1;
  int m_error = 0;
  std::size_t m_count = 0;
  std::vector<int> m_watches;
};

}  // namespace plat
