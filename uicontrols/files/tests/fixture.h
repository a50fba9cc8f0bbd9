// A scratch folder per test, removed afterwards.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/text.h"

class ScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X's in place, so it needs a writable string rather than a
    // literal.
    std::string templ = (std::filesystem::temp_directory_path() / "vantelo-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    m_root = templ;
  }
  void TearDown() override {
    // Errors go into ec and are dropped, so a clean-up problem doesn't throw out of TearDown.
    std::error_code ec;
    // Folders made read-only by a test must be writable again to be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(m_root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->is_directory(ec) && !it->is_symlink(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_root, ec);
  }
  std::filesystem::path Path(const std::string& rel) const { return m_root / rel; }
  std::wstring WPath(const std::string& rel) const { return plat::from_utf8(Path(rel).string()); }
  std::wstring WRoot() const { return plat::from_utf8(m_root.string()); }
  void Write(const std::string& rel, const std::string& bytes) const {
    // Parents are made on the way, so a test can write "src/sub/b.pya" without creating the
    // folders first.
    std::filesystem::create_directories(Path(rel).parent_path());
    // The unnamed stream closes at the end of the statement, so the bytes can be read by the next
    // one.
    std::ofstream(Path(rel), std::ios::binary) << bytes;
  }
  // A missing file reads as an empty string; tests that care check its existence separately.
  std::string Read(const std::string& rel) const {
    std::ifstream in(Path(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Names in the folder, hidden temporary files included.
  std::size_t CountEntries(const std::string& rel = "") const {
    // Counts one level only: a subfolder adds one, whatever it holds.
    std::size_t n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(Path(rel))) ++n;
    return n;
  }

  std::filesystem::path m_root;
};
