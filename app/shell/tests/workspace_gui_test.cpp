// Attachment panes in the main frame under a display: a workspace with a generated data store and
// a portfolio docks their explorers beside the workspace pane; closing the workspace's panes
// keeps the lists; the restore brings them back; Exit with Yes and a reopen find every set whole.
#include <cstdlib>
#include <set>

#include <wx/aui/auibook.h>
#include <wx/dcclient.h>

#include "app/datastore/generator.h"
#include "app/datastore/qvstoreview.h"
#include "app/program/framepanes.h"
#include "app/shell/mainframe.h"
#include "app/shell/tests/fixture.h"
#include "app/workspace/wschartsview.h"
#include "app/shell/wsexplorerview.h"
#include "platform/testing/wxtest.h"

using namespace shelltest;

namespace {

// The application's side for Exit and the workspace commands, forwarding to the frame.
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
  std::vector<std::wstring> UnsavableAttachments() override { return frame->Attachments().RefusedSaves(); }
  CMainFrame* frame;
};

// Nodes of every data set with its content paged in.
std::uint64_t SetNodes(QVStoreView& pane) {
  std::uint64_t total = 0;
  std::vector<std::uint64_t> sets;
  ZypmsgRecurs walk(*pane.Store(), false);
  while (walk.Next(!walk.r_Attr().Exists(L"$OHLCvs")))
    if (walk.r_Attr().Exists(L"$OHLCvs")) sets.push_back(walk.GetZypos());
  for (std::uint64_t pos : sets) {
    pane.Core().PageDatasetIn(pos);
    total += pane.Store()->Zypos2Field(pos).CountNodes();
  }
  return total + sets.size() * 1000000;
}

// The labels of the expanded items, as paths from the root.
std::set<std::string> Expanded(wxTreeCtrl& tree, const wxTreeItemId& item, const std::string& at = "") {
  std::set<std::string> out;
  const std::string here = at + "/" + tree.GetItemText(item).ToStdString();
  if (tree.IsExpanded(item)) out.insert(here);
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = tree.GetFirstChild(item, cookie); c.IsOk(); c = tree.GetNextChild(item, cookie))
    out.merge(Expanded(tree, c, here));
  return out;
}

class WorkspaceGui : public ::testing::Test {
 protected:
  void SetUp() override {
    CTavrinApp::ResetForTests();
    CleanupZypmsg();
    StartupZypmsg(64);
    InstallFramePanes();
    frame = new CMainFrame;
    ASSERT_TRUE(frame->Create(asker));
    frame->SetAttachmentDialogs(&paneAsker, &chooser);
    frame->Show();
    PumpOnce();
  }
  void TearDown() override {
    if (frame) frame->Destroy();
    PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
    CTavrinApp::ResetForTests();
    CleanupZypmsg();
  }
  std::size_t ListCount(const wchar_t* name) {
    QevmsgField l = CTavrinApp::m_workspace.AttachList(name, false);
    return l.IsField() ? l.r_Desc().GetCount() : 0;
  }
  ScriptedAsker asker, paneAsker;
  ScriptedChooser chooser;
  CMainFrame* frame = nullptr;
  TempFolder dir;
};

TEST_F(WorkspaceGui, AttachDockCloseRestoreAndExit) {
  const fs::path wsPath = dir / "Investing.Kelmws";
  FrameHost host(frame);
  chooser.Push(W(wsPath));
  CTavrinApp::OnFileNewWorkspace(host, chooser);
  ASSERT_NE(nullptr, CTavrinApp::m_workspace.store);
  EXPECT_EQ("Investing.Kelmws - Vantelo", frame->GetTitle());

  chooser.Push(W(dir / "Prices.Kelmqvs"));
  frame->Attachments().OnNew(AttachKind::DataStore);
  auto* pane = dynamic_cast<QVStoreView*>(frame->AttachPane(0));
  ASSERT_NE(nullptr, pane);
  qvs::GeneratorOptions options;
  options.sets = 12;
  options.months = 3;
  options.years = 0;
  qvs::GenerateQVStore(pane->Core(), options);
  pane->SaveAttachmentMgr();
  const std::uint64_t nodes = SetNodes(*pane);
  ASSERT_GT(nodes, 12u * 1000000);
  frame->AttachView(0)->RefreshView();
  chooser.Push(W(dir / "Shares.Kelmpfo"));
  frame->Attachments().OnNew(AttachKind::Folio);
  ASSERT_NE(nullptr, frame->AttachPane(8));
  chooser.Push(W(dir / "Scans.Kelmpsm"));
  frame->Attachments().OnNew(AttachKind::Advisor);
  ASSERT_NE(nullptr, frame->AttachPane(12));

  wxAuiNotebook* left = frame->GetExplorerBook(false);
  ASSERT_EQ(2u, left->GetPageCount());
  EXPECT_EQ("Datastore Attachment - Prices", left->GetPageText(0));
  EXPECT_EQ("Portfolio Attachment - Shares", left->GetPageText(1));
  {
    // two long captions do not fit the narrow pane: its strip shows the tab of the tree on show
    PumpOnce();
    ASSERT_EQ(1, left->GetSelection());
    wxAuiTabCtrl* strip = nullptr;
    int idx = 0;
    ASSERT_TRUE(left->FindTab(left->GetPage(1), &strip, &idx));
    wxClientDC dc(strip);
    EXPECT_TRUE(strip->IsTabVisible(idx, static_cast<int>(strip->GetTabOffset()), &dc, strip));
  }
  EXPECT_EQ(1u, frame->GetExplorerBook(true)->GetPageCount());
  EXPECT_TRUE(frame->GetAuiManager().GetPane(left).IsShown());
  EXPECT_TRUE(frame->GetAuiManager().GetPane("Workspace").IsShown());
  EXPECT_GT(frame->AttachView(0)->GetTree()->GetCount(), 1u);
  left->SetSelection(0);
  CZypmsgTreeCtrl* tree = frame->AttachView(0)->GetTree();
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = tree->GetFirstChild(tree->GetRootItem(), cookie); c.IsOk(); c = tree->GetNextSibling(c)) {
    tree->Expand(c);
    wxTreeItemIdValue inner;
    if (wxTreeItemId m = tree->GetFirstChild(c, inner); m.IsOk()) tree->Expand(m);
  }
  // the images of the pane's own kinds (the store is drawn, not left blank)
  for (wxTreeItemId c = tree->GetFirstChild(tree->GetRootItem(), cookie); c.IsOk(); c = tree->GetNextSibling(c))
    EXPECT_NE(-1, tree->GetItemImage(c)) << tree->GetItemText(c);
  CZypmsgTreeCtrl* scripts = frame->AttachView(12)->GetTree();
  EXPECT_NE(-1, scripts->GetItemImage(scripts->GetRootItem())) << "a pane without images of its own has the base's";
  // folders and markets; a data set's own items go with its page when it is paged out
  std::set<std::string> expanded;
  for (const std::string& path : Expanded(*tree, tree->GetRootItem()))
    if (path.rfind("/Prices/Index", 0) != 0) expanded.insert(path);
  ASSERT_GT(expanded.size(), 2u);
  PumpUntil([] { return false; }, 300);
  if (const char* shot = std::getenv("VANTELO_WORKSPACE_SHOT")) {
    const std::string cmd = std::string("import -window root ") + shot;
    EXPECT_EQ(0, std::system(cmd.c_str()));
  }

  // closing the panes keeps the workspace lists
  frame->WindowProc(appmsg::kCloseAttachments, 0, 0);
  for (std::size_t i = 0; i < CAttachPaneTable::kEntries; ++i) EXPECT_EQ(nullptr, frame->AttachPane(i));
  EXPECT_EQ(0u, left->GetPageCount());
  EXPECT_EQ("Vantelo", frame->GetTitle());
  EXPECT_EQ(L"Workspace Explorer", frame->GetWorkspaceView()->GetCaption());
  for (const wchar_t* list : {L"QVStore", L"WSFolio", L"WScripts"}) EXPECT_EQ(1u, ListCount(list));
  EXPECT_EQ(0u, CTavrinApp::m_workspace.attachments.size());

  // the restore brings them back
  EXPECT_EQ(1, frame->WindowProc(appmsg::kRefreshWorkspace, 0, 0));
  for (std::size_t i : {0u, 8u, 12u}) {
    ASSERT_NE(nullptr, frame->AttachPane(i)) << i;
    EXPECT_NE(nullptr, frame->AttachPane(i)->Store()) << i;
  }
  EXPECT_EQ(2u, left->GetPageCount());
  // the tree shows the items expanded when it closed
  std::set<std::string> again;
  for (const std::string& path : Expanded(*frame->AttachView(0)->GetTree(), frame->AttachView(0)->GetTree()->GetRootItem()))
    if (path.rfind("/Prices/Index", 0) != 0) again.insert(path);
  EXPECT_EQ(expanded, again);

  // Exit with Yes saves everything; reopening finds every set
  host.asker.Push(AskAnswer::Yes);
  CTavrinApp::m_workspace.store->SetModified();
  ASSERT_TRUE(CTavrinApp::OnAppExit(host));
  EXPECT_EQ(nullptr, CTavrinApp::m_workspace.store);
  EXPECT_EQ(0u, CTavrinApp::m_workspace.attachments.size());
  EXPECT_EQ(0, CTavrinApp::OpenWorkspace(host, W(wsPath)));
  auto* back = dynamic_cast<QVStoreView*>(frame->AttachPane(0));
  ASSERT_NE(nullptr, back);
  ASSERT_NE(nullptr, back->Store());
  EXPECT_EQ(nodes, SetNodes(*back));
  EXPECT_NE(nullptr, frame->AttachPane(8));
  EXPECT_NE(nullptr, frame->AttachPane(12));
}

// A portfolio another copy of the program saved since this one read it: its changes here cannot be
// saved, and Exit says so before anything closes; No keeps the program and the pane, Yes exits
// without writing over the other copy's file.
TEST_F(WorkspaceGui, ExitAsksAboutAnAttachedFileThatCannotBeSaved) {
  FrameHost host(frame);
  chooser.Push(W(dir / "Investing.Kelmws"));
  CTavrinApp::OnFileNewWorkspace(host, chooser);
  ASSERT_NE(nullptr, CTavrinApp::m_workspace.store);
  const fs::path folio = dir / "Shares.Kelmpfo";
  chooser.Push(W(folio));
  frame->Attachments().OnNew(AttachKind::Folio);
  ASSERT_NE(nullptr, frame->AttachPane(8));
  ZypmsgMgr* mine = frame->AttachPane(8)->Store();
  ASSERT_NE(nullptr, mine);
  frame->AttachPane(8)->SaveAttachmentMgr();
  CTavrinApp::OnFileSaveWorkspace(host);
  ASSERT_FALSE(CTavrinApp::m_workspace.IsModified());
  EXPECT_TRUE(frame->Attachments().RefusedSaves().empty()) << "nothing changed here yet";

  {
    std::unique_ptr<ZypmsgMgr> other(ZypmsgMgr::Factory(folio, 0));  // the other copy's save
    ASSERT_TRUE(other);
    other->DeclareItem(L"TheirAccount");
    ASSERT_NE(0, other->Save());
  }
  const std::string theirs = ReadBytes(folio);
  EXPECT_TRUE(frame->Attachments().RefusedSaves().empty()) << "unchanged here: nothing to lose";
  mine->DeclareItem(L"MyAccount");
  mine->SetModified();
  const std::vector<std::wstring> refused = frame->Attachments().RefusedSaves();
  ASSERT_EQ(1u, refused.size());
  EXPECT_NE(std::wstring::npos, refused[0].find(L"changed on disk")) << plat::to_utf8(refused[0]);

  host.asker.Push(AskAnswer::No);
  EXPECT_FALSE(CTavrinApp::OnAppExit(host));
  ASSERT_EQ(1u, host.asker.Asked().size());
  EXPECT_NE(std::wstring::npos, host.asker.Asked()[0].text.find(L"cannot be saved:\n" + refused[0]))
      << plat::to_utf8(host.asker.Asked()[0].text);
  EXPECT_NE(nullptr, frame->AttachPane(8)) << "No keeps the program as it was";
  EXPECT_NE(nullptr, CTavrinApp::m_workspace.store);
  EXPECT_TRUE(host.calls.empty() || host.calls.back() != "frame closed");

  host.asker.Push(AskAnswer::Yes);
  EXPECT_TRUE(CTavrinApp::OnAppExit(host));
  EXPECT_EQ(nullptr, frame->AttachPane(8));
  EXPECT_EQ(theirs, ReadBytes(folio)) << "the other copy's file is kept";
}

}  // namespace
