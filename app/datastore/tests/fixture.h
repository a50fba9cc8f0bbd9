// A temporary folder, a workspace store and a pane model per test; the open-stores list is
// emptied after each test.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/datastore/qvstore.h"
#include "app/shell/tavrinapp.h"
#include "halvex/halvex.h"
#include "platform/text.h"

namespace qvstest {

namespace fs = std::filesystem;

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // stores write thousands of files, each synced: on a memory file system where there is one
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                              ? fs::path("/dev/shm")
                              : fs::temp_directory_path();
    tmp = base / ("qvs-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(tmp);
    fs::create_directories(tmp);
    workspace.reset(ZypmsgMgr::Factory(tmp / "ws.Kelmws", 2, 2024, 0));
    ASSERT_TRUE(workspace);
    CTavrinApp::m_workspace.store = workspace.get();
    Zypevent::ClearZypevent();
  }
  void TearDown() override {
    panes.clear();
    CTavrinApp::m_workspace.attachments.Clear();
    CTavrinApp::m_workspace.store = nullptr;
    workspace.reset();
    Zypevent::ClearZypevent();
    fs::remove_all(tmp);
  }
  QVStoreCore& NewPane() {
    panes.push_back(std::make_unique<QVStoreCore>(asker, CTavrinApp::m_workspace));
    return *panes.back();
  }
  // Runs f, which must throw an event; answers the event's message lines joined by "|".
  template <typename F>
  static std::wstring Raised(F&& f) {
    try {
      f();
    } catch (Zypevent* e) {
      std::wstring text;
      for (std::uint32_t i = 0; i < e->GetMessageCount(); ++i) text += (i ? L"|" : L"") + e->GetMessage(i);
      e->Cancel(false);
      return text;
    }
    return L"(nothing raised)";
  }

  fs::path tmp;
  std::unique_ptr<ZypmsgMgr> workspace;
  ScriptedAsker asker;
  std::vector<std::unique_ptr<QVStoreCore>> panes;
};

inline std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline std::string S(const std::wstring& w) { return plat::to_utf8(w); }

// Flips one byte inside the first nested section of a store file (a year of a cache, a folder of a root).
inline void FlipNestedSection(const fs::path& path) {
  std::string bytes = ReadAll(path);
  ASSERT_GT(bytes.size(), 64u + 16u);
  std::uint64_t table = 0;
  std::uint32_t count = 0;
  std::memcpy(&table, bytes.data() + bytes.size() - 64 + 16, 8);
  std::memcpy(&count, bytes.data() + bytes.size() - 64 + 24, 4);
  ASSERT_GE(count, 2u) << "the cache has no nested section";
  std::uint64_t offset = 0, size = 0;
  std::memcpy(&offset, bytes.data() + table + 64 + 16, 8);
  std::memcpy(&size, bytes.data() + table + 64 + 24, 8);
  ASSERT_GT(size, 0u);
  bytes[offset + size / 2] ^= 0x5A;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}


}  // namespace qvstest
