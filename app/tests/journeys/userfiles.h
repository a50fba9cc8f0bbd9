// The user's files as a start or an exit could change them: every file of the home and of the
// shared data folder (the workspace, the data store, the portfolio, the model, the scripts map and
// what they keep beside them), but the per-user settings; and what was written between two takes.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace journey {

// A file's bytes and when it was last written.
struct Kept {
  std::string bytes;
  std::filesystem::file_time_type written;
  bool operator==(const Kept&) const = default;
};

inline std::map<std::filesystem::path, Kept> UserFiles(const std::filesystem::path& home) {
  namespace fs = std::filesystem;
  std::vector<fs::path> roots{home};
  if (const char* dirs = std::getenv("XDG_DATA_DIRS")) {
    const std::string first = std::string(dirs).substr(0, std::string(dirs).find(':'));
    if (!first.empty()) roots.emplace_back(first);
  }
  std::map<fs::path, Kept> out;
  for (const fs::path& root : roots) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (!it->is_regular_file() || it->path().extension() == ".Zypconfig") continue;
      std::ifstream in(it->path(), std::ios::binary);
      out[it->path()] = Kept{std::string(std::istreambuf_iterator<char>(in), {}), it->last_write_time(ec)};
    }
  }
  return out;
}

// The files held while the program runs (store locks) and none once it has gone.
inline bool IsLock(const std::filesystem::path& p) { return p.extension() == ".lock"; }
inline std::map<std::filesystem::path, Kept> UserFilesUnlocked(const std::filesystem::path& home) {
  std::map<std::filesystem::path, Kept> files = UserFiles(home);
  std::erase_if(files, [](const auto& f) { return IsLock(f.first); });
  return files;
}

// The files written, new or gone between two takes, by name; empty when none.
inline std::string Written(const std::map<std::filesystem::path, Kept>& before,
                           const std::map<std::filesystem::path, Kept>& after) {
  std::string out;
  for (const auto& [path, kept] : after) {
    auto it = before.find(path);
    if (it == before.end())
      out += (IsLock(path) ? "\n  left behind: " : "\n  new: ") + path.string();
    else if (it->second.bytes != kept.bytes)
      out += "\n  changed: " + path.string();
    else if (it->second.written != kept.written)
      out += "\n  rewritten with the same bytes: " + path.string();
  }
  for (const auto& [path, kept] : before)
    if (!after.count(path)) out += "\n  gone: " + path.string();
  return out;
}

}  // namespace journey
