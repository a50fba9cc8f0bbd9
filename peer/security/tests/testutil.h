// Shared helpers of the security tests: private temporary folders and the test-vector folder.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace sectest {

namespace fs = std::filesystem;

// A fresh 0700 folder under the temporary folder, removed with its contents.
class TempDir {
 public:
  // mkdtemp overwrites the trailing XXXXXX in place, so it needs a writable buffer. Copying the
  // string's characters drops the terminator, which is why a zero is pushed back before the call.
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "sectest-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_path = buffer.data();
  }
  ~TempDir() {
    // The error_code overload reports a failed removal instead of throwing, which a destructor
    // must not do. The result is ignored, so leftovers do not fail a test.
    std::error_code ec;
    fs::remove_all(m_path, ec);
  }
  const fs::path& path() const { return m_path; }
  std::string File(const std::string& name) const { return (m_path / name).string(); }

 private:
  fs::path m_path;
};

inline std::vector<std::uint8_t> ReadFile(const std::string& path) {
  // A file that cannot be opened gives an empty vector, the same result as an empty file.
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), std::streamsize(size));
}
inline void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  WriteFile(path, bytes.data(), bytes.size());
}
inline void WriteFile(const std::string& path, const std::string& text) { WriteFile(path, text.data(), text.size()); }

// The shared test-vector folder, seen from the project's root.
inline fs::path VectorDir() {
  const char* root = std::getenv("VANTELO_SOURCE_DIR");
  // An unset or empty variable falls back to the working directory. A root of /src/app gives
  // /src/app/../shared/testdata/wycheproof, so the vectors sit beside the root and not inside it.
  fs::path base = root && *root ? fs::path(root) : fs::current_path();
  return base / ".." / "shared" / "testdata" / "wycheproof";
}

inline bool RunningInCi() {
  const char* ci = std::getenv("CI");
  // The match is exact: CI=1 or CI=TRUE does not count.
  return ci && std::string(ci) == "true";
}

}  // namespace sectest
