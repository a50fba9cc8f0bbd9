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

// The entries of the open workspace's "Restarts" list; -1 without a workspace.
inline int RestartEntries() {
  if (!CTavrinApp::m_workspace.store) return -1;
  QevmsgObject list = CTavrinApp::m_workspace.store->r_Attr().SelectObject(L"Restarts");
  return list.IsField() ? static_cast<int>(QevmsgField(list).r_Desc().GetCount()) : 0;
}

// A tab as the workspace sees it: its entry is named by the tab's name.
class FakeTab : public WorkspaceTab {
 public:
  explicit FakeTab(std::wstring n) : name(std::move(n)) {}
  void WriteRestart(QevmsgField& root, bool active) override {
    QevmsgField list = root.r_Attr().DeclareItem(L"Restarts");
    QevmsgField entry = list.r_Desc().PushBack(name.c_str());
    if (active) entry.r_Attr().DeclareItem(L"$TabViewActive");
  }
  bool HasWorkspaceChanges() const override { return changes; }
  void WorkspaceSaved() override { changes = false; }
  std::wstring name;
  bool changes = false;
};

// The open tabs the workspace reads: these, in this order, `shown` in front.
inline void ShowTabs(std::vector<FakeTab*> tabs, FakeTab* shown) {
  CTavrinApp::m_workspace.tabs.SetSource([tabs, shown] {
    OpenTabs::Now now;
    now.tabs.assign(tabs.begin(), tabs.end());
    now.active = shown;
    return now;
  });
}

class RecordingHost : public CTavrinAppHost {
 public:
  ScriptedAsker asker;
  std::vector<std::string> calls;
  bool documentsAgree = true;

  Asker& AppAsker() override { return asker; }
  void PostMainWindow(UINT m, WPARAM w, LPARAM) override {
    calls.push_back(m == WM_COMMAND ? "command " + std::to_string(w) : "post " + std::to_string(m - WM_APP));
  }
  void SendMainWindow(UINT m, WPARAM, LPARAM) override {
    calls.push_back("send " + std::to_string(m - WM_APP));
    if (m == appmsg::kCloseAttachments)
      calls.push_back("restarts=" + std::to_string(RestartEntries()) +
                      (CTavrinApp::m_workspace.store && CTavrinApp::m_workspace.store->IsModified() ? " unsaved" : ""));
  }
  bool QueryCloseModifiedDocuments() override {
    calls.push_back(documentsAgree ? "documents agree" : "documents cancel");
    return documentsAgree;
  }
  // the tabs' entries are read while the documents are still open
  void CloseAllDocuments() override {
    calls.push_back("documents closed");
    if (CTavrinApp::m_workspace.store) calls.back() += " restarts=" + std::to_string(RestartEntries());
  }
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
