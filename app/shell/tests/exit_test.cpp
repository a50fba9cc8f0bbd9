// The Exit command: the save question, each document's own question, and the order of the open
// tabs' list written, attachments closed and workspace saved.
#include "app/shell/commands.h"
#include "app/shell/tabrestore.h"
#include "app/shell/tests/fixture.h"

#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "platform/paths.h"

using namespace shelltest;

namespace {

class Exit : public ShellTest {};

using Calls = std::vector<std::string>;

// The names of a saved workspace's "Restarts" entries in order, the active one marked with '*'.
std::vector<std::wstring> SavedTabs(const fs::path& path) {
  std::vector<std::wstring> out;
  std::unique_ptr<ZypmsgMgr> ws(ZypmsgMgr::Factory(path, 0));
  if (!ws) return {L"(unreadable)"};
  QevmsgObject list = ws->r_Attr().SelectObject(L"Restarts");
  if (!list.IsField()) return out;
  QevmsgField field(list);
  QevmsgDesc& items = field.r_Desc();
  for (std::uint32_t i = 0; i < items.GetCount(); ++i) {
    QevmsgField entry = items.GetAt(i);
    out.push_back(std::wstring(entry.c_name()) + (entry.r_Attr().Exists(L"$TabViewActive") ? L"*" : L""));
  }
  return out;
}

TEST_F(Exit, Table) {
  // The file holds the tabs A and B, B in front. What is open at the exit: A and B with `front`
  // in front; `edited`: B's document holds changes the workspace saves.
  struct Case {
    const char* what;
    bool workspace, changed;
    const wchar_t* front;
    bool edited;
    std::vector<AskAnswer> answers;
    bool documentsAgree;
    bool exits, saved;
    Calls calls;
  };
  const Calls quiet = {"documents agree", "documents closed restarts=2", "send 258", "restarts=2", "frame closed"};
  const Calls unsaved = {"documents agree", "documents closed restarts=2", "send 258", "restarts=2 unsaved",
                         "frame closed"};
  const std::vector<Case> cases = {
      {"no workspace", false, false, L"B", false, {}, true, true, false,
       {"documents agree", "documents closed", "send 258", "restarts=-1", "frame closed"}},
      {"unchanged", true, false, L"B", false, {}, true, true, false, quiet},
      {"changed, Yes", true, true, L"B", false, {AskAnswer::Yes}, true, true, true, unsaved},
      {"changed, No", true, true, L"B", false, {AskAnswer::No}, true, true, false, unsaved},
      {"changed, Cancel", true, true, L"B", false, {AskAnswer::Cancel}, true, false, false, {}},
      {"a modified document answered Cancel", true, true, L"B", false, {AskAnswer::Yes}, false, false, false,
       {"documents cancel"}},
      {"another tab in front, Yes", true, false, L"A", false, {AskAnswer::Yes}, true, true, true, unsaved},
      {"another tab in front, No", true, false, L"A", false, {AskAnswer::No}, true, true, false, quiet},
      {"a tab's document edited, Yes", true, false, L"B", true, {AskAnswer::Yes}, true, true, true, quiet},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CTavrinApp::ResetForTests();
    const fs::path path = dir / "Exit.Kelmws";
    fs::remove(path);
    MakeStore(path, {L"$Kelmws"});
    FakeTab a(L"A"), b(L"B");
    {
      std::unique_ptr<ZypmsgMgr> ws(ZypmsgMgr::Factory(path, 0));
      ASSERT_TRUE(ws);
      QevmsgField root(*ws);
      a.WriteRestart(root, false);
      b.WriteRestart(root, true);
      ASSERT_NE(0, ws->Save());
    }
    const std::string before = ReadBytes(path);
    b.changes = c.edited;
    if (c.workspace) {
      CTavrinApp::m_workspace.store = ZypmsgMgr::Factory(path, 0);
      ASSERT_NE(nullptr, CTavrinApp::m_workspace.store);
      CTavrinApp::m_workspace.tabs.Opened(*CTavrinApp::m_workspace.store);
      if (c.changed) {
        CTavrinApp::m_workspace.store->DeclareItem(L"Added");
        CTavrinApp::m_workspace.store->SetModified();
      }
    }
    ShowTabs({&a, &b}, std::wstring(c.front) == L"A" ? &a : &b);
    RecordingHost host;
    host.documentsAgree = c.documentsAgree;
    for (AskAnswer ans : c.answers) host.asker.Push(ans);
    EXPECT_EQ(c.exits, CTavrinApp::OnAppExit(host));
    EXPECT_EQ(c.calls, host.calls);
    EXPECT_EQ(0u, host.asker.Pending());
    if (!c.answers.empty()) {
      ASSERT_EQ(1u, host.asker.Asked().size());
      EXPECT_EQ(L"Save workspace changes?", host.asker.Asked()[0].text);
      EXPECT_EQ(L"Exit.Kelmws", host.asker.Asked()[0].caption);
    } else {
      EXPECT_TRUE(host.asker.Asked().empty());
    }
    if (c.exits) {
      EXPECT_EQ(nullptr, CTavrinApp::m_workspace.store);
      EXPECT_FALSE(CTavrinApp::m_workspace.IsModified());
    } else {
      ASSERT_NE(nullptr, CTavrinApp::m_workspace.store);  // the program keeps running with its workspace
      EXPECT_TRUE(CTavrinApp::m_workspace.IsModified());
    }
    CTavrinApp::ResetForTests();
    if (c.saved) {
      std::unique_ptr<ZypmsgMgr> reread(ZypmsgMgr::Factory(path, 0));
      ASSERT_NE(nullptr, reread);
      EXPECT_EQ(c.changed, reread->Exists(L"Added"));
      const std::vector<std::wstring> front_a = {L"A*", L"B"}, front_b = {L"A", L"B*"};
      EXPECT_EQ(std::wstring(c.front) == L"A" ? front_a : front_b, SavedTabs(path));
    } else {
      EXPECT_EQ(before, ReadBytes(path));
    }
  }
}

// File > Save Workspace is offered while the open tabs differ from the saved list or a tab's
// document holds workspace changes, and saves the list with the workspace.
TEST_F(Exit, SaveWorkspaceKeepsTheOpenTabs) {
  const fs::path path = dir / "Save.Kelmws";
  MakeStore(path, {L"$Kelmws"});
  FakeTab a(L"A"), b(L"B"), c(L"C");
  CTavrinApp::m_workspace.store = ZypmsgMgr::Factory(path, 0);
  ASSERT_NE(nullptr, CTavrinApp::m_workspace.store);
  CTavrinApp::m_workspace.tabs.Opened(*CTavrinApp::m_workspace.store);
  RecordingHost host;
  auto offered = [] { return CTavrinApp::IsWorkspaceCommandEnabled(shellcmd::ID_FILE_SAVE_WORKSPACE); };
  EXPECT_FALSE(offered()) << "no tabs, none saved";

  struct Step {
    const char* what;
    std::vector<FakeTab*> tabs;
    FakeTab* front;
    bool edit;
    std::vector<std::wstring> saved;
  };
  const std::vector<Step> steps = {
      {"two tabs opened", {&a, &b}, &b, false, {L"A", L"B*"}},
      {"the other one in front", {&a, &b}, &a, false, {L"A*", L"B"}},
      {"moved", {&b, &a}, &a, false, {L"B", L"A*"}},
      {"one opened, one closed", {&b, &c}, &c, false, {L"B", L"C*"}},
      {"a tab's document edited", {&b, &c}, &c, true, {L"B", L"C*"}},
      {"all closed", {}, nullptr, false, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ShowTabs(step.tabs, step.front);
    if (step.edit) step.front->changes = true;
    ASSERT_TRUE(offered());
    EXPECT_TRUE(CTavrinApp::m_workspace.IsModified());
    CTavrinApp::OnFileSaveWorkspace(host);
    EXPECT_FALSE(offered()) << "still offered after the save";
    EXPECT_FALSE(CTavrinApp::m_workspace.IsModified());
    EXPECT_EQ(step.saved, SavedTabs(path));
  }
  EXPECT_FALSE(c.changes) << "the edited document was not told of the save";
}

// The saved list reopened entry by entry: the kinds registered by their markers are asked for in
// the list's order and the active tab comes to the front last; an entry that cannot come back (its
// kind fails, or no kind knows it) is reported by its name and why, and stays listed: the open
// tabs then count as the saved list, and a later save keeps those entries.
TEST_F(Exit, TabsThatDoNotReopenStayListed) {
  const fs::path path = dir / "Reopen.Kelmws";
  MakeStore(path, {L"$Kelmws"});
  CTavrinApp::m_workspace.store = ZypmsgMgr::Factory(path, 0);
  ASSERT_NE(nullptr, CTavrinApp::m_workspace.store);
  ZypmsgMgr& ws = *CTavrinApp::m_workspace.store;
  QevmsgField restarts = ws.r_Attr().DeclareItem(L"Restarts");
  const struct {
    const wchar_t *name, *marker;
    bool active;
  } entries[] = {{L"A", L"$TestTabOk", false},
                 {L"B", L"$TestTabFails", false},
                 {L"C", L"$TestTabOk", true},
                 {L"D", L"$TestTabUnknown", false}};
  std::uint64_t value = 0;
  for (const auto& e : entries) {
    QevmsgField entry = restarts.r_Desc().PushBack(e.name, QevmsgData(++value));
    entry.r_Attr().DeclareItem(e.marker);
    if (e.active) entry.r_Attr().DeclareItem(L"$TabViewActive");
  }
  ASSERT_TRUE(ws.Save());
  CTavrinApp::m_workspace.tabs.Opened(ws);

  tabrestore::Register(L"$TestTabOk", TabRestoreKind{nullptr, [](WorkspaceDocument& w, QevmsgField& e, CRestartPoster& poster) {
                                                       const std::uint64_t pos = e.c_data().c_uint64();
                                                       poster.PostThread(WM_APP + 1, 0, static_cast<LPARAM>(pos));
                                                       return TabReopened{w.store, pos, L""};
                                                     }});
  tabrestore::Register(L"$TestTabFails",
                       TabRestoreKind{[](WorkspaceDocument&, const QevmsgField&) { return std::wstring(L"Bee"); },
                                      [](WorkspaceDocument&, QevmsgField&, CRestartPoster&) -> TabReopened {
                                        Zypevent::MakeEvent(Zypevent::kError)->Message(L"its store is gone")->Throw();
                                        return {};
                                      }});
  struct Poster : CRestartPoster {
    std::vector<std::wstring> posts;
    void PostThread(UINT m, WPARAM, LPARAM l) override {
      posts.push_back(std::to_wstring(m - WM_APP) + L" " + std::to_wstring(static_cast<long long>(l)));
    }
    void PostHtmlURL(const std::wstring& url, int) override { posts.push_back(L"url " + url); }
  } poster;
  EventLog log;
  const std::vector<std::uint32_t> unopened = tabrestore::ReopenAll(CTavrinApp::m_workspace, restarts, poster, L"Test");
  EXPECT_EQ((std::vector<std::uint32_t>{1, 3}), unopened);
  EXPECT_EQ((std::vector<std::wstring>{L"1 1", L"1 3", L"292 3"}), poster.posts);
  EXPECT_TRUE(log.Has(L"Tab \"Bee\" was not reopened: its store is gone"));
  EXPECT_TRUE(log.Has(L"Tab \"D\" was not reopened: Vantelo does not know this kind of tab"));
  EXPECT_EQ(4u, restarts.r_Desc().GetCount());
  EXPECT_FALSE(ws.IsModified()) << "the restore wrote into the workspace";

  CTavrinApp::m_workspace.tabs.KeepUnopened(ws, unopened);
  // the two that came back, writing their entries as they were read
  struct Reopened : FakeTab {
    Reopened(const wchar_t* n, std::uint64_t v) : FakeTab(n), value(v) {}
    void WriteRestart(QevmsgField& root, bool active) override {
      QevmsgField entry = root.r_Attr().DeclareItem(L"Restarts").r_Desc().PushBack(name.c_str(), QevmsgData(value));
      entry.r_Attr().DeclareItem(L"$TestTabOk");
      if (active) entry.r_Attr().DeclareItem(L"$TabViewActive");
    }
    std::uint64_t value;
  } a(L"A", 1), c(L"C", 3);
  ShowTabs({&a, &c}, &c);
  EXPECT_FALSE(CTavrinApp::m_workspace.IsModified()) << "the tabs that came back and those kept differ from the list";
  ShowTabs({&c}, &c);
  EXPECT_TRUE(CTavrinApp::m_workspace.IsModified());
  RecordingHost host;
  CTavrinApp::OnFileSaveWorkspace(host);
  EXPECT_EQ((std::vector<std::wstring>{L"C*", L"B", L"D"}), SavedTabs(path));
  CTavrinApp::m_workspace.tabs.Closed();
}

// A save the user asked for at the exit that fails keeps the program open with its workspace and
// says so: one that would be refused is found before anything closes; one that fails on the way
// (a full disk) leaves the program open too. No then exits.
TEST_F(Exit, AWorkspaceThatCannotBeSavedKeepsTheProgramOpen) {
  enum Fault { Held, Changed, ReadOnly, DiskFull };
  const struct {
    const char* what;
    Fault fault;
    const wchar_t* why;
  } rows[] = {{"another copy has it open", Held, L"is in use by another window of this program"},
              {"another copy saved it", Changed, L"changed on disk since it was opened here"},
              {"made read-only", ReadOnly, L"is read-only"},
              {"the disk fills", DiskFull, L"No space left on device"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    CTavrinApp::ResetForTests();
    const fs::path path = dir / "Kept.Kelmws";
    fs::remove(path);
    MakeStore(path, {L"$Kelmws"});
    std::unique_ptr<ZypmsgMgr> other(ZypmsgMgr::Factory(path, 0));
    ASSERT_TRUE(other);
    if (row.fault == Held) {
      ASSERT_TRUE(other->Hold());
    }
    CTavrinApp::m_workspace.store = ZypmsgMgr::Factory(path, 0);
    ASSERT_NE(nullptr, CTavrinApp::m_workspace.store);
    CTavrinApp::m_workspace.tabs.Opened(*CTavrinApp::m_workspace.store);
    CTavrinApp::m_workspace.store->DeclareItem(L"Added");
    CTavrinApp::m_workspace.store->SetModified();
    if (row.fault == Changed) {
      other->DeclareItem(L"TheirChange");
      ASSERT_NE(0, other->Save());
    }
    if (row.fault == ReadOnly) ::chmod(path.c_str(), 0444);
    if (row.fault == DiskFull)
      plat::set_write_hook([](int, const void*, std::size_t) -> long {
        errno = ENOSPC;
        return -1;
      });
    const std::string before = ReadBytes(path);
    RecordingHost host;
    host.asker.Push(AskAnswer::Yes);
    host.asker.Push(AskAnswer::OK);
    EventLog log;
    EXPECT_FALSE(CTavrinApp::OnAppExit(host)) << "the program closed";
    plat::set_write_hook({});
    if (row.fault == DiskFull) {
      ASSERT_FALSE(host.calls.empty());
      EXPECT_NE("frame closed", host.calls.back());
    } else {
      EXPECT_TRUE(host.calls.empty()) << "closed before the save was known to fail: " << host.calls.front();
    }
    ASSERT_EQ(2u, host.asker.Asked().size());
    const auto& told = host.asker.Asked()[1];
    EXPECT_EQ(L"Kept.Kelmws", told.caption);
    EXPECT_EQ(0u, told.text.find(L"The workspace was not saved:\n")) << plat::to_utf8(told.text);
    EXPECT_NE(std::wstring::npos, told.text.find(row.why)) << plat::to_utf8(told.text);
    EXPECT_NE(std::wstring::npos, told.text.find(L"Vantelo stays open")) << plat::to_utf8(told.text);
    EXPECT_TRUE(log.Has(row.why)) << "listed with the other events too";
    ASSERT_NE(nullptr, CTavrinApp::m_workspace.store);
    EXPECT_TRUE(CTavrinApp::m_workspace.IsModified());
    EXPECT_EQ(before, ReadBytes(path));
    // No leaves it unsaved and exits
    RecordingHost again;
    again.asker.Push(AskAnswer::No);
    EXPECT_TRUE(CTavrinApp::OnAppExit(again));
    EXPECT_EQ("frame closed", again.calls.back());
    EXPECT_EQ(nullptr, CTavrinApp::m_workspace.store);
    EXPECT_EQ(before, ReadBytes(path));
    ::chmod(path.c_str(), 0644);
  }
}

// The configuration store is written after the window has gone. When another copy of the program
// saved it meanwhile, the user is asked at the exit, while the window is there, whose to keep; one
// that cannot be written is said then too; one this copy did not change is left as it is.
TEST_F(Exit, AConfigurationAnotherCopySavedIsAskedAboutAtTheExit) {
  enum Answer { Yes, No, ReadOnly, Unchanged };
  for (Answer a : {Yes, No, ReadOnly, Unchanged}) {
    SCOPED_TRACE(a);
    CTavrinApp::ResetForTests();
    const fs::path current = dir / "Vantelo.Zypconfig", older = dir / "Tavrin.Zypconfig";
    fs::remove(current);
    ASSERT_NE(nullptr, CTavrinApp::GetZypconfig(current, older));
    ASSERT_NE(0, CTavrinApp::m_pZypconfig->Save());
    {
      std::unique_ptr<ZypmsgMgr> other(ZypmsgMgr::Factory(current, 3));
      other->DeclareItem(L"OtherCopy");
      ASSERT_NE(0, other->Save());
    }
    if (a != Unchanged) CTavrinApp::m_bConsoleWindow = 1;
    if (a == ReadOnly) ::chmod(current.c_str(), 0444);
    const std::string theirs = ReadBytes(current);
    RecordingHost host;
    if (a == Yes) host.asker.Push(AskAnswer::Yes);
    if (a == No) host.asker.Push(AskAnswer::No);
    if (a == ReadOnly) host.asker.Push(AskAnswer::OK);
    EXPECT_TRUE(CTavrinApp::OnAppExit(host));
    EXPECT_EQ(0u, host.asker.Pending()) << "not asked before the window closed";
    if (a == Yes || a == No) {
      ASSERT_EQ(1u, host.asker.Asked().size());
      EXPECT_EQ(L"Vantelo.Zypconfig", host.asker.Asked()[0].caption);
      EXPECT_NE(std::wstring::npos, host.asker.Asked()[0].text.find(L"was saved by another running copy of Vantelo"));
    }
    if (a == ReadOnly) {
      ASSERT_EQ(1u, host.asker.Asked().size());
      EXPECT_NE(std::wstring::npos, host.asker.Asked()[0].text.find(L"configuration cannot be saved:\n"));
    }
    if (a == Unchanged) {
      EXPECT_TRUE(host.asker.Asked().empty());
    }
    EventLog log;
    CTavrinApp::ExitInstance();
    EXPECT_TRUE(log.texts.empty()) << plat::to_utf8(log.texts.front());
    ::chmod(current.c_str(), 0644);
    std::unique_ptr<ZypmsgMgr> kept(ZypmsgMgr::Factory(current, 0));
    ASSERT_TRUE(kept);
    if (a == Yes) {
      EXPECT_FALSE(kept->Exists(L"OtherCopy"));
      EXPECT_EQ(1, QevmsgField(QevmsgField(kept->SelectObject(L"Home")).SelectObject(L"ConsoleWindow")).c_int());
    } else {
      EXPECT_EQ(theirs, ReadBytes(current)) << "the other copy's configuration is kept";
    }
  }
}

}  // namespace
