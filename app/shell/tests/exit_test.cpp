// The Exit command: the save question, each document's own question, and the order of restart
// recording, attachments closed and workspace saved.
#include "app/shell/tests/fixture.h"

using namespace shelltest;

namespace {

class Exit : public ShellTest {};

using Calls = std::vector<std::string>;

TEST_F(Exit, Table) {
  wxView* const activeView = reinterpret_cast<wxView*>(0x1000);
  struct Case {
    const char* what;
    bool workspace, changed;
    std::vector<AskAnswer> answers;
    bool documentsAgree;
    bool exits, saved;
    Calls calls;
  };
  const std::vector<Case> cases = {
      {"no workspace", false, false, {}, true, true, false,
       {"documents agree", "documents closed", "send 258", "recording=0", "frame closed"}},
      {"unchanged", true, false, {}, true, true, false,
       {"documents agree", "documents closed", "send 258", "recording=0", "frame closed"}},
      {"changed, Yes", true, true, {AskAnswer::Yes}, true, true, true,
       {"documents agree", "tabs closed recording=1 active", "documents closed", "send 258", "recording=1 unsaved",
        "frame closed"}},
      {"changed, No", true, true, {AskAnswer::No}, true, true, false,
       {"documents agree", "documents closed", "send 258", "recording=0 unsaved", "frame closed"}},
      {"changed, Cancel", true, true, {AskAnswer::Cancel}, true, false, false, {}},
      {"a modified document answered Cancel", true, true, {AskAnswer::Yes}, false, false, false,
       {"documents cancel"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CTavrinApp::ResetForTests();
    const fs::path path = dir / "Exit.Kelmws";
    fs::remove(path);
    MakeStore(path, {L"$Kelmws"});
    const std::string before = ReadBytes(path);
    if (c.workspace) {
      CTavrinApp::m_pWSpaceMgr = ZypmsgMgr::Factory(path, 0);
      ASSERT_NE(nullptr, CTavrinApp::m_pWSpaceMgr);
      if (c.changed) {
        CTavrinApp::m_pWSpaceMgr->DeclareItem(L"Added");
        CTavrinApp::m_pWSpaceMgr->SetModified();
      }
    }
    RecordingHost host;
    host.active = activeView;
    host.documentsAgree = c.documentsAgree;
    for (AskAnswer a : c.answers) host.asker.Push(a);
    EXPECT_EQ(c.exits, CTavrinApp::OnAppExit(host));
    EXPECT_EQ(c.calls, host.calls);
    EXPECT_EQ(0u, host.asker.Pending());
    if (c.changed) {
      ASSERT_EQ(1u, host.asker.Asked().size());
      EXPECT_EQ(L"Save workspace changes?", host.asker.Asked()[0].text);
      EXPECT_EQ(L"Exit.Kelmws", host.asker.Asked()[0].caption);
    } else {
      EXPECT_TRUE(host.asker.Asked().empty());
    }
    EXPECT_EQ(0, g_bRecordRestarts);
    if (c.exits) {
      EXPECT_EQ(nullptr, CTavrinApp::m_pWSpaceMgr);
    } else {
      ASSERT_NE(nullptr, CTavrinApp::m_pWSpaceMgr);  // the program keeps running with its workspace
      EXPECT_TRUE(CTavrinApp::m_pWSpaceMgr->IsModified());
    }
    CTavrinApp::ResetForTests();
    if (c.saved) {
      ZypmsgMgr* reread = ZypmsgMgr::Factory(path, 0);
      ASSERT_NE(nullptr, reread);
      EXPECT_TRUE(reread->Exists(L"Added"));
      delete reread;
    } else {
      EXPECT_EQ(before, ReadBytes(path));
    }
  }
}

}  // namespace
