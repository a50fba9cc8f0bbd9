// A private folder per test and a host that records what the application asked of its windows.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/shell/tavrinapp.h"
#include "halvex/event.h"
#include "platform/text.h"
#include "halvex/testing/eventlog.h"

namespace shelltest {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = (fs::temp_directory_path() / "shell42-XXXXXX").string();
    m_path = ::mkdtemp(tmpl.data());
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
  }
  const fs::path& path() const { return m_path; }
  fs::path operator/(const char* name) const { return m_path / name; }

 private:
  fs::path m_path;
};

inline std::wstring W(const fs::path& p) { return plat::from_utf8(p.string()); }

inline std::string ReadBytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Makes a store file with the root attributes and root items given.
inline void MakeStore(const fs::path& path, std::vector<const wchar_t*> attrs,
                      std::vector<std::pair<const wchar_t*, const wchar_t*>> items = {}) {
  ZypmsgMgr* s = ZypmsgMgr::Factory(path, 2, 2024, 0);
  ASSERT_NE(nullptr, s);
  for (const wchar_t* a : attrs) s->r_Attr().DeclareItem(a);
  for (auto [name, child] : items) {
    QevmsgField item = s->DeclareItem(name);
    if (child) item.DeclareItem(child);
  }
  ASSERT_NE(0, s->Save());
  delete s;
}

using hvxtest::EventLog;

class RecordingHost : public CTavrinAppHost {
 public:
  ScriptedAsker asker;
  std::vector<std::string> calls;
  bool documentsAgree = true;
  wxView* active = nullptr;

  Asker& AppAsker() override { return asker; }
  void PostMainWindow(UINT m, WPARAM w, LPARAM) override {
    calls.push_back(m == WM_COMMAND_POST ? "command " + std::to_string(w) : "post " + std::to_string(m - WM_APP));
  }
  void SendMainWindow(UINT m, WPARAM, LPARAM) override {
    calls.push_back("send " + std::to_string(m - WM_APP));
    if (m == WM_CLOSEATTACHMENTS)
      calls.push_back(std::string("recording=") + (g_bRecordRestarts ? "1" : "0") +
                      (CTavrinApp::m_pWSpaceMgr && CTavrinApp::m_pWSpaceMgr->IsModified() ? " unsaved" : ""));
  }
  bool QueryCloseModifiedDocuments() override {
    calls.push_back(documentsAgree ? "documents agree" : "documents cancel");
    return documentsAgree;
  }
  void CloseTabsForRestart() override {
    calls.push_back(std::string("tabs closed recording=") + (g_bRecordRestarts ? "1" : "0") +
                    (g_pRestartActiveView == active ? " active" : " other"));
  }
  void CloseAllDocuments() override { calls.push_back("documents closed"); }
  wxView* ActiveTabView() override { return active; }
  void CloseMainWindow() override { calls.push_back("frame closed"); }
  void BroadcastPanes(UINT m) override { calls.push_back("broadcast " + std::to_string(m - WM_APP)); }
  void SaveModifiedDocuments() override { calls.push_back("documents saved"); }
};

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override { CTavrinApp::ResetForTests(); }
  void TearDown() override { CTavrinApp::ResetForTests(); }
  TempFolder dir;
};

}  // namespace shelltest
