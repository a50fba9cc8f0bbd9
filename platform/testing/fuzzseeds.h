// The frame of a fuzz target's seeds program ("<target>_seeds <folder>", run by
// scripts/fuzz-build.sh before the target): the seed folder made, a scratch folder for what the
// writers need on disk, and a failure reported under the program's name.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace fuzzseeds {

namespace fs = std::filesystem;

// A fresh folder under the temporary directory, removed with the object.
class Scratch {
 public:
  explicit Scratch(const char* name)
      : m_path(fs::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()))) {
    fs::remove_all(m_path);
    fs::create_directories(m_path);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const fs::path& path() const { return m_path; }

 private:
  fs::path m_path;
};

// Runs write(folder) for the folder named by the first argument: 2 without one, 1 when a seed
// could not be made.
inline int Main(int argc, char** argv, const std::function<bool(const fs::path& folder)>& write) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const fs::path folder = argv[1];
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !write(folder)) {
    std::fprintf(stderr, "%s: a seed could not be made\n", argv[0]);
    return 1;
  }
  return 0;
}

}  // namespace fuzzseeds
