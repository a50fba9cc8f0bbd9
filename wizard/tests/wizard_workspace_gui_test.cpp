// The wizard's install into a fresh home, then the main frame opens the workspace it copied: the
// workspace explorer lists the sample items and the listed attachments come back with their
// stores, the data store among them with its synthetic markets.
#include <cstdlib>

#include "app/datastore/qvstoreview.h"
#include "app/program/framepanes.h"
#include "app/shell/mainframe.h"
#include "app/shell/tests/fixture.h"
#include "app/workspace/wschartsview.h"
#include "platform/testing/wxtest.h"
#include "wizard/TavrinWizard.h"

using namespace shelltest;

namespace {

class FrameHost : public RecordingHost {
 public:
  explicit FrameHost(CMainFrame* f) : frame(f) {}
  void PostMainWindow(UINT m, WPARAM w, LPARAM l) override {
    RecordingHost::PostMainWindow(m, w, l);
    if (m == appmsg::kRefreshWorkspace) frame->WindowProc(m, w, l);
  }
  void SendMainWindow(UINT m, WPARAM w, LPARAM l) override {
    RecordingHost::SendMainWindow(m, w, l);
    frame->WindowProc(m, w, l);
  }
  CMainFrame* frame;
};

std::vector<std::wstring> Labels(CZypmsgTreeCtrl* tree, wxTreeItemId parent) {
  std::vector<std::wstring> out;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = tree->GetFirstChild(parent, cookie); c.IsOk(); c = tree->GetNextSibling(c))
    out.push_back(tree->GetItemText(c).ToStdWstring());
  return out;
}

TEST(WizardWorkspaceGui, TheCopiedWorkspaceOpensWithItsItemsAndAttachments) {
  TempFolder dir;
  setenv("HOME", (dir / "home").c_str(), 1);
  setenv("XDG_DATA_HOME", (dir / "home").c_str(), 1);
  setenv("XDG_DATA_DIRS", ((dir / "common").string() + ":/usr/local/share:/usr/share").c_str(), 1);
  EventLog events;
  std::wstring workspace;
  {
    ScriptedAsker asker;
    QVStartupWizardDlg wizard(nullptr, nullptr, &asker);
    ASSERT_TRUE(wizard.OnInitDialog());
    while (wizard.Page() < 5) wizard.OnBtnClickedNext();
    workspace = g_strWorkspaceCopied;
  }
  ASSERT_FALSE(workspace.empty());

  CTavrinApp::ResetForTests();
  CleanupZypmsg();
  StartupZypmsg(64);
  ScriptedAsker asker, paneAsker;
  ScriptedChooser chooser;
  InstallFramePanes();
  auto* frame = new CMainFrame;
  ASSERT_TRUE(frame->Create(asker));
  frame->SetAttachmentDialogs(&paneAsker, &chooser);
  frame->Show();
  PumpOnce();
  FrameHost host(frame);
  ASSERT_EQ(0, CTavrinApp::OpenWorkspace(host, workspace));
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ("SampleWorkspace.Kelmws - Vantelo", frame->GetTitle());

  CZypmsgTreeCtrl* tree = frame->GetWorkspaceView()->GetTree();
  ASSERT_NE(nullptr, tree);
  const std::vector<std::wstring> items = Labels(tree, tree->GetRootItem());
  auto has = [&](const std::wstring& part) {
    for (const auto& l : items)
      if (l.find(part) != std::wstring::npos) return true;
    return false;
  };
  EXPECT_TRUE(has(L" Daily")) << items.size();
  EXPECT_TRUE(has(L" P&F"));
  EXPECT_TRUE(has(L"Above 50-day average"));

  // the four listed attachments came back with their stores
  auto* store = dynamic_cast<QVStoreView*>(frame->AttachPane(0));
  ASSERT_NE(nullptr, store);
  ASSERT_NE(nullptr, store->Store());
  EXPECT_EQ(L"SampleDatastore", store->Store()->GetRootname());
  for (std::size_t i : {8u, 10u, 12u}) {
    ASSERT_NE(nullptr, frame->AttachPane(i)) << i;
    EXPECT_NE(nullptr, frame->AttachPane(i)->Store()) << i;
  }
  // every market says its prices are synthetic
  QevmsgField root(*store->Store());
  int markets = 0;
  ZypmsgRecurs walk(root, false);
  while (walk.Next(!walk.r_Attr().Exists(L"$OHLCvs")))
    if (walk.r_Attr().Exists(L"$Market")) {
      ++markets;
      EXPECT_NE(std::wstring::npos, std::wstring(walk.c_name()).find(L"synthetic"));
    }
  EXPECT_EQ(2, markets);
  if (const char* shot = std::getenv("VANTELO_WIZARD_WS_SHOT")) {
    const std::string cmd = std::string("import -window root ") + shot;
    EXPECT_EQ(0, std::system(cmd.c_str()));
  }
  // this program registers no tab kinds, so the restore names each saved tab it cannot reopen;
  // anything else reported is a fault of the copied workspace
  std::wstring reported;
  for (const auto& t : events.texts)
    if (t.find(L"Vantelo does not know this kind of tab") == std::wstring::npos) reported += t + L"\n";
  EXPECT_TRUE(reported.empty()) << plat::to_utf8(reported);

  frame->Destroy();
  PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
  CTavrinApp::ResetForTests();
  CleanupZypmsg();
}

}  // namespace
