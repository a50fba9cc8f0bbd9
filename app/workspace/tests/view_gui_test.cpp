// The explorer pane under a display: the tree over a workspace with the pane's images, a
// double-click on a chart item posting the open request to the application's thread, the root's
// label refused for in-place editing, the context-menu popups, and folders nested through the
// folder command until a tree may nest no deeper.
#include <cstdlib>
#include <thread>

#include <wx/frame.h>
#include <wx/menu.h>

#include "app/shell/tavrinapp.h"
#include "app/shell/viewrequests.h"
#include "uicontrols/props/zypropertieswnd.h"
#include <wx/combobox.h>
#include "app/workspace/tests/wsfixture.h"
#include "app/workspace/wschartsview.h"
#include "halvex/nesting.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/testing/peertest.h"
#include "platform/msgsink.h"
#include "platform/sync.h"
#include "platform/testing/wxtest.h"
#include "platform/wxids.h"
#include "uihelpers/apphelpers.h"

using namespace wstest;
using namespace wsch;

namespace {

class ViewGui : public WsTest {
 protected:
  void SetUp() override {
    WsTest::SetUp();
    QevmsgField folder = Add(Root(), L"Banks", {kFolder});
    Add(folder, L"CBA", {kCharts});
    QevmsgField pf = Add(folder, L"NAB", {kPFigure, kTemplate});
    Add(folder, L"Scanner", {kEAscan});
    QevmsgField old = Add(folder, L"Older", {kRatio});
    old.r_Desc().PushBack(L"DataSetPath", QevmsgData(L".QVStore.ASX.ANZ"));
    (void)pf;
    CTavrinApp::m_workspace.store = store.get();
    frame = new wxFrame(nullptr, wxID_ANY, "Workspace", wxDefaultPosition, wxSize(320, 420));
    view = new CWSChartsView(CTavrinApp::m_workspace, &asker, &chooser);
    ASSERT_TRUE(view->Create(frame));
    view->Core().dialogs = &dialogs;
    frame->Show();
    view->RefreshView();
    PumpOnce();
  }
  void TearDown() override {
    CTavrinApp::m_workspace.store = nullptr;
    frame->Destroy();
    PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
    WsTest::TearDown();
  }
  wxTreeItemId Item(std::uint64_t pos) {
    CZypmsgTreeCtrl* tree = view->GetTree();
    wxTreeItemId item = tree->MappedItem(pos);
    if (!item.IsOk()) {
      tree->Expand(tree->MappedItem(Root().SelectItem(L"Banks").GetZypos()));
      item = tree->MappedItem(pos);
    }
    return item;
  }
  wxFrame* frame = nullptr;
  CWSChartsView* view = nullptr;
};

TEST_F(ViewGui, DoubleClickOnAChartPostsTheOpenRequestWithStoreAndPosition) {
  auto sink = plat::MessageSink::ForThread(0);
  const DWORD before = CWndApp_GetMainThreadId();
  CWndApp_SetMainThreadId(sink->thread());
  QevmsgField cba = Root().SelectItem(L"Banks").SelectItem(L"CBA");
  const wxTreeItemId item = Item(cba.GetZypos());
  ASSERT_TRUE(item.IsOk());
  CZypmsgTreeCtrl* tree = view->GetTree();
  tree->SelectItem(item);
  wxTreeEvent activated(wxEVT_TREE_ITEM_ACTIVATED, tree, item);
  tree->GetEventHandler()->ProcessEvent(activated);
  MSG msg;
  ASSERT_TRUE(sink->Get(msg));
  EXPECT_EQ(appmsg::kReqChartOHLCvs, msg.message);
  EXPECT_EQ(static_cast<WPARAM>(storeid::Of(store.get())), msg.wParam);
  EXPECT_EQ(static_cast<LPARAM>(cba.GetZypos()), msg.lParam);
  EXPECT_TRUE(tree->IsBold(item));
  EXPECT_EQ(cba.GetZypos(), view->Core().BoldItem());
  // the active tab of another item moves the bold mark there
  QevmsgField nab = Root().SelectItem(L"Banks").SelectItem(L"NAB");
  const WPARAM id = static_cast<WPARAM>(storeid::Of(store.get()));
  view->WindowProc(appmsg::kItemActive, id, static_cast<LPARAM>(nab.GetZypos()));
  EXPECT_FALSE(tree->IsBold(item));
  EXPECT_TRUE(tree->IsBold(Item(nab.GetZypos())));
  // a broadcast of a store closed meanwhile: its id finds nothing and no item stays bold
  storeid::Forget(store.get());
  view->WindowProc(appmsg::kItemActive, id, static_cast<LPARAM>(cba.GetZypos()));
  EXPECT_FALSE(tree->IsBold(Item(cba.GetZypos())));
  EXPECT_FALSE(tree->IsBold(Item(nab.GetZypos())));
  EXPECT_EQ(0u, view->Core().BoldItem());
  CWndApp_SetMainThreadId(before);

  if (const char* shot = std::getenv("VANTELO_WS45_SHOT")) {
    PumpOnce();
    EXPECT_EQ(0, std::system((std::string("import -window root ") + shot).c_str()));
  }
}

TEST_F(ViewGui, ItemsShowTheirKindsImagesAndOlderChartsAreUpgradedWhenShown) {
  CZypmsgTreeCtrl* tree = view->GetTree();
  QevmsgField banks = Root().SelectItem(L"Banks");
  struct Case {
    const wchar_t* name;
    int image;
  } cases[] = {{L"CBA", 3}, {L"NAB", 10}, {L"Scanner", 8}, {L"Older", 3}};
  for (const Case& c : cases) {
    const wxTreeItemId item = Item(banks.SelectItem(c.name).GetZypos());
    ASSERT_TRUE(item.IsOk()) << plat::to_utf8(c.name);
    EXPECT_EQ(c.image, tree->GetItemImage(item)) << plat::to_utf8(c.name);
  }
  EXPECT_EQ(5, tree->GetItemImage(tree->MappedItem(banks.GetZypos())));  // expanded folder
  EXPECT_EQ(6, tree->GetItemImage(tree->GetRootItem()));
  QevmsgField older = banks.SelectItem(L"Older");
  EXPECT_TRUE(older.r_Attr().Exists(L"DataSetPath"));
  EXPECT_TRUE(older.r_Attr().Exists(kCharts));
}

TEST_F(ViewGui, TheRootRefusesInPlaceEditingAndRenameEndsThroughTheCore) {
  CZypmsgTreeCtrl* tree = view->GetTree();
  wxTreeEvent begin(wxEVT_TREE_BEGIN_LABEL_EDIT, tree, tree->GetRootItem());
  tree->GetEventHandler()->ProcessEvent(begin);
  EXPECT_FALSE(begin.IsAllowed());
  QevmsgField banks = Root().SelectItem(L"Banks");
  wxTreeEvent begin2(wxEVT_TREE_BEGIN_LABEL_EDIT, tree, Item(banks.GetZypos()));
  tree->GetEventHandler()->ProcessEvent(begin2);
  EXPECT_TRUE(begin2.IsAllowed());
  wxTreeEvent end(wxEVT_TREE_END_LABEL_EDIT, tree, Item(banks.GetZypos()));
  end.SetLabel("Lenders");
  tree->GetEventHandler()->ProcessEvent(end);
  EXPECT_TRUE(end.IsAllowed());
  EXPECT_STREQ(L"Lenders", banks.c_name());
  // a sibling's name, in another case: refused with a message, the label stays
  QevmsgField cba = banks.SelectItem(L"CBA");
  tree->Expand(Item(banks.GetZypos()));
  ASSERT_TRUE(Item(cba.GetZypos()).IsOk());
  wxTreeEvent taken(wxEVT_TREE_END_LABEL_EDIT, tree, Item(cba.GetZypos()));
  taken.SetLabel("nab");
  asker.Push(AskAnswer::OK);
  tree->GetEventHandler()->ProcessEvent(taken);
  EXPECT_FALSE(taken.IsAllowed());
  EXPECT_STREQ(L"CBA", cba.c_name());
  ASSERT_FALSE(asker.Asked().empty());
  EXPECT_NE(std::wstring::npos, asker.Asked().back().text.find(L"\"nab\" is already"));
}

TEST_F(ViewGui, NewFolderAndRemoveFollowThroughTheTree) {
  CZypmsgTreeCtrl* tree = view->GetTree();
  QevmsgField banks = Root().SelectItem(L"Banks");
  tree->SelectItem(Item(banks.GetZypos()));
  view->RunCommand(ID_NEW_FOLDER);
  QevmsgField made = banks.SelectItem(L"Folder");
  ASSERT_TRUE(made.IsField());
  ASSERT_TRUE(PumpUntil([&] { return tree->MappedItem(made.GetZypos()).IsOk(); }));
  tree->SelectItem(tree->MappedItem(made.GetZypos()));
  const std::uint64_t pos = made.GetZypos();
  asker.Push(AskAnswer::Cancel);  // asked first, naming it: Cancel keeps it
  view->RunCommand(ID_REMOVE);
  EXPECT_TRUE(banks.Exists(L"Folder"));
  asker.Push(AskAnswer::Yes);
  view->RunCommand(ID_REMOVE);
  EXPECT_FALSE(banks.Exists(L"Folder"));
  EXPECT_TRUE(PumpUntil([&] { return !tree->MappedItem(pos).IsOk(); }));

  std::unique_ptr<wxMenu> vacant(CWSChartsView::CreatePopup(7));
  ASSERT_EQ(1u, vacant->GetMenuItemCount());
  EXPECT_EQ(ID_PROPS_WORKSPACE, CommandFromWxId(vacant->FindItemByPosition(0)->GetId()));
  std::unique_ptr<wxMenu> rootMenu(CWSChartsView::CreatePopup(0));
  EXPECT_NE(nullptr, rootMenu->FindItem(CommandWxId(ID_NEW_OHLCV)));
  EXPECT_NE(nullptr, rootMenu->FindItem(CommandWxId(ID_IMPORT)));
}

// Folder in folder through the window's New Folder command, each time on the folder just made:
// the one that would nest deeper than a tree may is refused with a message that names it, nothing
// of it is made, and the workspace as it stands saves, passes the check and opens again.
TEST_F(ViewGui, FoldersNestedThroughTheCommandStopAtTheLimitWithAMessage) {
  CZypmsgTreeCtrl* tree = view->GetTree();
  QevmsgField at = Root().SelectItem(L"Banks");
  tree->SelectItem(Item(at.GetZypos()));
  int made = 0;
  for (;;) {
    const std::size_t reported = events.lines.size();
    view->RunCommand(ID_NEW_FOLDER);
    const QevmsgObject folder = at.SelectObject(L"Folder");
    if (folder.IsVoid()) {
      ASSERT_EQ(reported + 1, events.lines.size()) << "refused without a message";
      break;
    }
    ++made;
    at.Seat(folder);
    ASSERT_TRUE(PumpUntil([&] { return tree->MappedItem(at.GetZypos()).IsOk(); })) << made;
    tree->SelectItem(tree->MappedItem(at.GetZypos()));
    ASSERT_LT(made, 2 * kZypmsgMaxDepth);
  }
  // "Banks" lies one level below the root; the last folder made holds its mark at the limit
  EXPECT_EQ(kZypmsgMaxDepth - 2, made);
  EXPECT_EQ(kZypmsgMaxDepth - 1, Qevmsg_GetDepth(at));
  EXPECT_TRUE(at.r_Attr().Exists(kFolder));
  EXPECT_EQ(0u, at.r_Desc().GetCount());
  const std::wstring& message = events.lines.back();
  EXPECT_NE(std::wstring::npos, message.find(L"CWSChartsView::OnNewFolder")) << plat::to_utf8(message);
  EXPECT_NE(std::wstring::npos, message.find(L"Cannot put \"Folder\" in \"Folder\": \"Folder\" lies 1023 levels deep, "
                                             L"and a tree nests at most 1024 levels"))
      << plat::to_utf8(message);
  EXPECT_NE(std::wstring::npos, message.find(L"Make the folder higher up the workspace")) << plat::to_utf8(message);

  const std::wstring file = W(dir / "Investing.Kelmws");
  ASSERT_TRUE(store->Save());
  EXPECT_TRUE(ZypmsgMgr_IsValid(file.c_str()));
  std::unique_ptr<ZypmsgMgr> back(ZypmsgMgr::Factory(file.c_str(), 0));
  ASSERT_TRUE(back);
  QevmsgField deepest(QevmsgField(*back).SelectItem(L"Banks"));
  while (deepest.Exists(L"Folder")) deepest.Seat(deepest.SelectItem(L"Folder"));
  EXPECT_EQ(kZypmsgMaxDepth - 1, Qevmsg_GetDepth(deepest));
  EXPECT_TRUE(deepest.r_Attr().Exists(kFolder));
}

TEST_F(ViewGui, PropertyListsReachThePropertiesPaneAndItsEditNoticeIsTakenOnlyForOwnLists) {
  // the pane's lists bind it as a peer target under the frame's hub "MFC"
  CleanupZypmsg();
  StartupZypmsg(64);
  peertest::PlainHub hub{L"Host"};
  std::thread hubThread = hub.SpawnHub();
  SetZypmsgUiThread(CreateZypmsgPump(hub.GetHubID(), L"MFC", &hub));
  hub.RegisterTarget(view, -127);
  auto* props = new CZypropertiesWnd();
  ASSERT_TRUE(props->Create(frame));
  const DWORD before = CWndApp_GetMainThreadId();
  CWndApp_SetMainThreadId(plat::thread_id());
  QevmsgField banks = Root().SelectItem(L"Banks");
  banks.r_Attr().DeclareItem(L"Description", QevmsgData(L"Big four"));
  view->ShowProperties(ID_PROPS_FOLDER, banks.GetZypos());
  EXPECT_EQ("Folder", props->GetComboBox()->GetValue()) << (events.lines.empty() ? std::string() : plat::to_utf8(events.lines[0]));
  EXPECT_EQ(0, std::memcmp(&props->GetGuid(), &view->Core().ListTag(ID_PROPS_FOLDER), sizeof(GUID)));
  EXPECT_EQ(1, view->On_ZypmsgProperties(nullptr, 0, 0));
  // shown again for the same folder: not rebuilt (the pane keeps what it holds)
  props->SetComboTag(L"kept");
  view->ShowProperties(ID_PROPS_FOLDER, banks.GetZypos());
  EXPECT_EQ("kept", props->GetComboBox()->GetValue());
  // the scanner list is not one whose edits the pane takes
  view->ShowProperties(ID_PROPS_SCANNER, banks.SelectItem(L"Scanner").GetZypos());
  EXPECT_EQ("Stock Scanner", props->GetComboBox()->GetValue());
  EXPECT_EQ(0, view->On_ZypmsgProperties(nullptr, 0, 0));
  CWndApp_SetMainThreadId(before);
  hub.RemoveTarget(view);
  CloseZypmsgPump();
  hub.CloseHub();
  hubThread.join();
  CleanupZypmsg();
}

}  // namespace
