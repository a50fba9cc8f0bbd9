// The store pane's window over a generated store of 20 markets: images, the popup by kind, a
// rename by label edit that moves the market's folder, the drag data of a data set, and a picture.
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include "uicontrols/files/dragitems.h"
#include "app/datastore/generator.h"
#include "app/datastore/sortimages.h"
#include "app/datastore/storepanewx.h"
#include "app/datastore/tests/detailsasker.h"
#include "app/datastore/tests/fixture.h"
#include "platform/messages.h"
#include "app/shell/viewrequests.h"
#include "uicontrols/props/zypropertieswnd.h"
#include <functional>
#include <thread>

#include <mutex>

#include "datastore/TavrinDStore.h"
#include "halvex/testing/eventlog.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "platform/msgsink.h"
#include "platform/sync.h"
#include "uihelpers/apphelpers.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/testing/peertest.h"
#include "platform/testing/wxshot.h"
#include "platform/testing/wxtest.h"
#include "platform/wxids.h"
#include "uihelpers/wndbcast.h"

namespace qvstest {
namespace {

// The pane keeps a sink of the peer runtime from its creation: every test runs with a hub, the
// user-interface pump on this thread and a main window that swapped items are posted to.
class StorePaneGui : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    CleanupZypmsg();
    StartupZypmsg(64);
    hub = std::make_unique<peertest::PlainHub>(L"MFC");
    hubThread = hub->SpawnHub();
    ASSERT_TRUE(hubThread.joinable());
    SetZypmsgUiThread(CreateZypmsgPump(hub->GetHubID(), L"MFC", hub.get()));
    window = std::make_unique<plat::MessageSink>();
    window->SetDiscard([](const MSG& msg) { CWnd_DiscardZypeerTarget(msg.wParam); });
    CWndApp_SetMainWindow(window->handle());
    mainThread = CWndApp_GetMainThreadId();
    CWndApp_SetMainThreadId(plat::thread_id());
  }
  void TearDown() override {
    CWndApp_SetMainThreadId(mainThread);
    CWndApp_SetMainWindow(nullptr);
    window.reset();
    CloseZypmsgPump();
    SetZypmsgUiThread(0);
    if (hub) hub->CloseHub();
    if (hubThread.joinable()) hubThread.join();
    hub.reset();
    CleanupZypmsg();
    StoreTest::TearDown();
  }
  // Pumps the runtime, the swapped items and the wx events until pred holds.
  template <typename F>
  bool Until(F pred) {
    return peertest::WaitUntil([&] {
      std::uint32_t sig = 0;
      PumpZypmsg(1, sig);
      MSG msg;
      while (window->Get(msg))
        if (msg.message == kZypmsgSwapMessage) CWnd_OnZypeerTarget(msg.wParam, msg.lParam);
      PumpOnce();
      return pred();
    });
  }
  std::unique_ptr<peertest::PlainHub> hub;
  std::thread hubThread;
  std::unique_ptr<plat::MessageSink> window;
  DWORD mainThread = 0;
};

// A new store at file with one country of `markets` markets of `sets` one-month sets each.
void NewGeneratedStore(QVStoreView& view, const fs::path& file, int markets, int sets) {
  view.NewMgr(plat::from_utf8(file.string()));
  qvs::GeneratorOptions o;
  o.countries = 1;
  o.marketsPerCountry = markets;
  o.sets = sets;
  o.months = 1;
  o.years = 0;
  qvs::GenerateQVStore(view.Core(), o);
}

// The store's pane in a frame of its own, its tree filled; nullptr when the pane was not made.
QVStoreWxPane* ShowStorePane(QVStoreView& view, Asker& asker, wxFrame*& frame) {
  frame = new wxFrame(nullptr, wxID_ANY, "Datastore Explorer", wxPoint(0, 0), wxSize(380, 620));
  auto* pane = new QVStoreWxPane(view, asker);
  if (!pane->Create(frame, 1234)) return nullptr;
  pane->Refresh();
  return pane;
}

wxTreeItemId Child(CZypmsgTreeCtrl* tree, const wxTreeItemId& parent, const wxString& name) {
  tree->Expand(parent);
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = tree->GetFirstChild(parent, cookie); c.IsOk(); c = tree->GetNextChild(parent, cookie))
    if (tree->GetItemText(c) == name) return c;
  return {};
}

// The last data set ("S...") of an expanded market.
wxTreeItemId LastSet(CZypmsgTreeCtrl* tree, const wxTreeItemId& market) {
  wxTreeItemIdValue cookie;
  wxTreeItemId set;
  for (wxTreeItemId c = tree->GetFirstChild(market, cookie); c.IsOk(); c = tree->GetNextChild(market, cookie))
    if (tree->GetItemText(c).StartsWith("S")) set = c;
  return set;
}

TEST_F(StorePaneGui, TwentyMarketsExpandRenameDragAndPicture) {
  QVStoreView view(asker, CTavrinApp::m_workspace);
  const fs::path dir = tmp / "Shown.Kelmqvs";
  view.NewMgr(plat::from_utf8(dir.string()));
  qvs::GeneratorOptions o;
  o.countries = 2;
  o.marketsPerCountry = 10;
  o.folderDepth = 1;
  o.sets = 80;
  o.months = 3;
  o.years = 0;
  qvs::GenerateQVStore(view.Core(), o);

  wxFrame* frame = nullptr;
  QVStoreWxPane* pane = ShowStorePane(view, asker, frame);
  ASSERT_NE(pane, nullptr);
  CZypmsgTreeCtrl* tree = pane->GetTree();
  const wxTreeItemId root = tree->GetRootItem();
  ASSERT_TRUE(root.IsOk());
  EXPECT_EQ(tree->GetItemImage(root), 0);
  const wxTreeItemId country = Child(tree, root, "Country0");
  ASSERT_TRUE(country.IsOk());
  const wxTreeItemId market = Child(tree, country, "Market3");
  ASSERT_TRUE(market.IsOk());
  EXPECT_EQ(tree->GetChildrenCount(country, false), 11u) << "ten markets and a markups folder";
  tree->Expand(market);
  wxTreeEvent expanded(wxEVT_TREE_ITEM_EXPANDED, tree, market);
  tree->GetEventHandler()->ProcessEvent(expanded);
  EXPECT_EQ(tree->GetItemImage(market), 2) << "an open folder";

  // the first data set of the market: popup 4 with its commands, drag 513 with its path
  wxTreeItemIdValue cookie;
  wxTreeItemId set;
  for (wxTreeItemId c = tree->GetFirstChild(market, cookie); c.IsOk(); c = tree->GetNextChild(market, cookie))
    if (tree->GetItemText(c).StartsWith("S")) {
      set = c;
      break;
    }
  ASSERT_TRUE(set.IsOk());
  EXPECT_EQ(tree->GetItemImage(set), 7);
  int popup = -1;
  std::unique_ptr<wxMenu> menu(pane->BuildPopup(set, &popup));
  EXPECT_EQ(popup, 4);
  EXPECT_NE(menu->FindItem(CommandWxId(qvsview::ID_POST2CHART)), nullptr);
  std::unique_ptr<wxMenu> vacant(pane->BuildPopup(wxTreeItemId(), &popup));
  EXPECT_EQ(popup, 12);
  std::unique_ptr<wxCustomDataObject> drag(pane->MakeDragData(set));
  ASSERT_TRUE(drag);
  EXPECT_EQ(drag->GetFormat(), dragitem::DataFormat(dragitem::kDataSet));
  const std::wstring path = tree->GetItemPath(set);
  EXPECT_EQ(std::string(static_cast<const char*>(drag->GetData()), drag->GetSize()), dragitem::Encode(path));
  EXPECT_EQ(drag->GetSize(), path.size() * 2);
  EXPECT_FALSE(pane->MakeDragData(country)) << "a country does not drag";

  // rename the market by its label: the folder on disk moves, the label follows
  wxTreeEvent edit(wxEVT_TREE_END_LABEL_EDIT, tree, market);
  edit.SetLabel("Market Renamed");
  tree->GetEventHandler()->ProcessEvent(edit);
  EXPECT_EQ(tree->GetItemText(market), "Market Renamed");
  EXPECT_TRUE(fs::is_directory(dir / "Country0.Kelmcountry" / "Market Renamed.Kelmmarket"));
  EXPECT_FALSE(fs::exists(dir / "Country0.Kelmcountry" / "Market3.Kelmmarket"));

  tree->SelectItem(set);
  frame->Show();
  PumpUntil([&] { return frame->IsShownOnScreen(); });
  PumpOnce();
  ShotIfAsked(*frame, "datastore-explorer");
  delete frame;  // before the store's pane core goes
}

// Once the event loop runs again (inside the modal dialog a command opens): looks at the modal
// dialog shown, then cancels it.
void CancelModalAfter(std::function<void(wxDialog*)> look) {
  wxTheApp->CallAfter([look] {
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* dlg = dynamic_cast<wxDialog*>(w); dlg && dlg->IsModal()) {
        look(dlg);
        dlg->EndModal(wxID_CANCEL);
      }
  });
}

// "OHLCvs Dataset Web Update..." and "Configure OHLCvs Dataset..." open their dialogs on the
// selected data set, shown bold while they run; undone once they close.
TEST_F(StorePaneGui, WebUpdateAndConfigureOpenTheirDialogsOnTheSelectedSet) {
  setenv("XDG_DOWNLOAD_DIR", tmp.c_str(), 1);
  QVStoreView view(asker, CTavrinApp::m_workspace);
  NewGeneratedStore(view, tmp / "Web.Kelmqvs", 1, 2);
  wxFrame* frame = nullptr;
  QVStoreWxPane* pane = ShowStorePane(view, asker, frame);
  ASSERT_NE(pane, nullptr);
  frame->Show();
  CZypmsgTreeCtrl* tree = pane->GetTree();
  const wxTreeItemId market = Child(tree, Child(tree, tree->GetRootItem(), "Country0"), "Market0");
  ASSERT_TRUE(market.IsOk());
  tree->Expand(market);
  const wxTreeItemId set = LastSet(tree, market);
  ASSERT_TRUE(set.IsOk());
  tree->SelectItem(set);

  // the web update, and the configuration that a new data set's 33301 opens
  for (UINT command : {qvsview::ID_OHLCVS_WEBUPDATE, qvsview::ID_OHLCVS_EDIT}) {
    SCOPED_TRACE(command);
    wxString title;
    bool bold = false, shown = false;
    CancelModalAfter([&](wxDialog* dlg) {
      shown = true;
      title = dlg->GetTitle();
      bold = pane->Pane().BoldItem() == tree->GetItemZypos(set);
    });
    wxCommandEvent cmd(wxEVT_MENU, CommandWxId(command));
    pane->GetEventHandler()->ProcessEvent(cmd);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(title.Contains(tree->GetItemText(set))) << title;
    EXPECT_TRUE(bold);
    EXPECT_EQ(pane->Pane().BoldItem(), 0u);
  }
  delete frame;
}

// The root's Configure... shows the store's name: the dialog's name box and its title carry it.
TEST_F(StorePaneGui, RootConfigureShowsTheStoresName) {
  QVStoreView view(asker, CTavrinApp::m_workspace);
  NewGeneratedStore(view, tmp / "Named.Kelmqvs", 1, 1);
  wxFrame* frame = nullptr;
  QVStoreWxPane* pane = ShowStorePane(view, asker, frame);
  ASSERT_NE(pane, nullptr);
  frame->Show();
  const std::wstring name = view.Core().Store()->GetRootname();
  ASSERT_FALSE(name.empty());
  wxString title;
  bool shown = false, boxed = false;
  CancelModalAfter([&](wxDialog* dlg) {
    shown = true;
    title = dlg->GetTitle();
    std::function<void(wxWindow*)> look = [&](wxWindow* c) {
      if (auto* box = dynamic_cast<wxTextCtrl*>(c); box && box->GetValue() == wxString(name)) boxed = true;
      for (wxWindow* k : c->GetChildren()) look(k);
    };
    look(dlg);
  });
  wxCommandEvent cmd(wxEVT_MENU, CommandWxId(qvsview::ID_ROOT_CONFIG));
  pane->GetEventHandler()->ProcessEvent(cmd);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(title.EndsWith(wxString(L" - ") + wxString(name))) << title;
  EXPECT_TRUE(boxed) << "no box shows " << wxString(name);
  delete frame;
}

// A click on the root and Properties on a country, a market and a data set fill the properties pane
// with that item's list; the same list for the same item is not built again.
bool SameImage(const wxBitmap& a, const wxBitmap& b) {
  if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize()) return false;
  const wxImage x = a.ConvertToImage(), y = b.ConvertToImage();
  return std::equal(x.GetData(), x.GetData() + 3 * x.GetWidth() * x.GetHeight(), y.GetData());
}

// The toolbar's sort menu button: the popup's four commands, checked by the folder's "DSort",
// and the image of the current sort command, which only 146 and 148 change.
TEST_F(StorePaneGui, SortMenuButtonFollowsTheSort) {
  QVStoreView view(asker, CTavrinApp::m_workspace);
  NewGeneratedStore(view, tmp / "Sorted.Kelmqvs", 3, 3);
  wxFrame* frame = nullptr;
  QVStoreWxPane* pane = ShowStorePane(view, asker, frame);
  ASSERT_NE(pane, nullptr);
  CZypmsgTreeCtrl* tree = pane->GetTree();
  const wxTreeItemId country = Child(tree, tree->GetRootItem(), "Country0");
  ASSERT_TRUE(country.IsOk());
  wxToolBar* bar = pane->GetToolBar();
  const int button = QVStoreWxPane::SortToolId();
  wxToolBarToolBase* tool = bar->FindById(button);
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(tool->GetKind(), wxITEM_DROPDOWN);
  wxMenu* popup = tool->GetDropdownMenu();
  ASSERT_NE(popup, nullptr);
  for (int id : {146, 148, 147, 145}) EXPECT_NE(popup->FindItem(id), nullptr) << id;
  auto image = [&] { return bar->FindById(button)->GetNormalBitmap(); };
  EXPECT_TRUE(SameImage(image(), SortCommandBitmap(145)));
  EXPECT_FALSE(SameImage(SortCommandBitmap(145), SortCommandBitmap(148)));

  auto checked = [&](int id) {
    wxUpdateUIEvent e(CommandWxId(id));
    e.SetEventObject(bar);
    pane->GetEventHandler()->ProcessEvent(e);
    return e.GetSetChecked() && e.GetChecked() && e.GetEnabled();
  };
  tree->SelectItem(country);
  EXPECT_TRUE(checked(146));
  EXPECT_TRUE(checked(147));
  EXPECT_FALSE(checked(148));
  const struct {
    int command;
    UINT dsort;
    UINT shown;
  } kSteps[] = {{148, 20, 148}, {147, 4, 148}, {145, 0x24, 148}, {146, 0x21, 146}};
  for (const auto& step : kSteps) {
    wxCommandEvent cmd(wxEVT_MENU, CommandWxId(step.command));
    pane->GetEventHandler()->ProcessEvent(cmd);
    EXPECT_EQ(QevmsgField(tree->GetItemItem(country)).r_Attr().SelectItem(L"DSort").c_uint(), step.dsort) << step.command;
    EXPECT_TRUE(SameImage(image(), SortCommandBitmap(step.shown))) << step.command;
    EXPECT_EQ(view.SortOption(), step.shown);
    EXPECT_EQ(checked(146), (step.dsort & 1) != 0);
    EXPECT_EQ(checked(148), (step.dsort & 4) != 0);
    EXPECT_EQ(checked(145), (step.dsort & 0x20) != 0);
  }
  // a data set is no folder: the sort commands are off there
  tree->Expand(country);
  delete frame;
}

// The window broadcasts the pane registers for: the active tab's item (its store by id) goes bold, and save-all
// writes the store; a pane gone is no longer registered.
TEST_F(StorePaneGui, ActiveTabAndSaveAllBroadcasts) {
  QVStoreView view(asker, CTavrinApp::m_workspace);
  NewGeneratedStore(view, tmp / "Bcast.Kelmqvs", 2, 2);
  wxFrame* frame = nullptr;
  QVStoreWxPane* pane = ShowStorePane(view, asker, frame);
  ASSERT_NE(pane, nullptr);
  CZypmsgTreeCtrl* tree = pane->GetTree();
  const wxTreeItemId country = Child(tree, tree->GetRootItem(), "Country0");
  const wxTreeItemId market = Child(tree, country, "Market1");
  ASSERT_TRUE(market.IsOk());
  ZypmsgMgr* store = view.Core().Store();
  EXPECT_EQ(CWnd_BCastMessage(appmsg::kItemActive, static_cast<WPARAM>(storeid::Of(store)), static_cast<LPARAM>(tree->GetItemZypos(market))), 1);
  EXPECT_TRUE(PumpUntil([&] { return tree->IsBold(market); }));
  QevmsgField(*store).r_Attr().DeclareItem(L"Probe", QevmsgData(L"saved"));
  store->SetModified();
  ASSERT_TRUE(store->IsModified());
  EXPECT_EQ(CWnd_BCastMessage(WM_APP + 268, 0, 0), 1);
  EXPECT_TRUE(PumpUntil([&] { return !store->IsModified(); })) << "save-all wrote the store";
  delete frame;
  EXPECT_EQ(CWnd_BCastMessage(WM_APP + 268, 0, 0), 0) << "the pane's registrations went with it";
}

TEST_F(StorePaneGui, PropertiesShowEachKindsListInThePane) {
  QVStoreView view(asker, CTavrinApp::m_workspace);
  NewGeneratedStore(view, tmp / "Props.Kelmqvs", 1, 2);
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Datastore Explorer", wxPoint(0, 0), wxSize(380, 620));
  auto* props = new CZypropertiesWnd();
  ASSERT_TRUE(props->Create(frame));
  auto* pane = new QVStoreWxPane(view, asker);
  ASSERT_TRUE(pane->Create(frame, 1234));
  pane->Refresh();
  CZypmsgTreeCtrl* tree = pane->GetTree();
  const wxTreeItemId country = Child(tree, tree->GetRootItem(), "Country0");
  const wxTreeItemId market = Child(tree, country, "Market0");
  ASSERT_TRUE(market.IsOk());
  tree->Expand(market);
  const wxTreeItemId set = LastSet(tree, market);
  ASSERT_TRUE(set.IsOk());
  auto row = [&](const char* label) -> wxString {
    wxPGProperty* p = props->GetGridCtrl()->GetPropertyByLabel(label);
    return p ? p->GetValueAsString() : wxString("<none>");
  };
  auto command = [&](UINT id, const wxTreeItemId& item) {
    tree->SelectItem(item);
    wxCommandEvent cmd(wxEVT_MENU, CommandWxId(id));
    pane->GetEventHandler()->ProcessEvent(cmd);
  };

  // the lists bind the pane as a peer target under the frame's hub
  hub->RegisterTarget(pane, -127);
  hvxtest::EventLog events;

  pane->Click(tree->GetRootItem());
  EXPECT_EQ("Datastore Attachment", props->GetComboBox()->GetValue());
  EXPECT_EQ(wxString(view.Core().StoreDir().wstring()), row("Filename"));
  EXPECT_TRUE(row("Size").EndsWith("bytes")) << row("Size");

  const struct {
    UINT command;
    wxTreeItemId item;
    const char* tag;
  } kLists[] = {
      {qvsview::ID_ITEM_PROPS, country, "Datastore Country"},
      {qvsview::ID_MARKET_PROPS, market, "Datastore Market"},
      {qvsview::ID_ITEM_PROPS, set, "Datastore Market-OHLCvs"},
  };
  for (const auto& l : kLists) {
    command(l.command, l.item);
    EXPECT_EQ(l.tag, props->GetComboBox()->GetValue());
    EXPECT_EQ(wxString(tree->GetItemPath(l.item)), row("Path")) << l.tag;
  }
  EXPECT_NE("<none>", row("Items"));
  // the data set's list again: kept as it is
  props->SetComboTag(L"kept");
  command(qvsview::ID_OHLCVS_PROPS, set);
  EXPECT_EQ("kept", props->GetComboBox()->GetValue());
  // a market's command on a data set shows nothing new
  command(qvsview::ID_MARKET_PROPS, set);
  EXPECT_EQ("<none>", row("Path"));
  for (const auto& t : events.texts) ADD_FAILURE() << plat::to_utf8(t);
  // an edit of the list on show repaints the pane; with another list on show nothing
  pane->Click(tree->GetRootItem());
  EXPECT_EQ(pane->On_ZypmsgProperties(nullptr, 0, 0), 1);
  props->CreatePropList(hub.get(), GUID{}, 0xBF1);
  EXPECT_EQ(pane->On_ZypmsgProperties(nullptr, 0, 0), 0);
  hub->RemoveTarget(pane);
  delete frame;
}

// Two store panes under the hub as the main frame registers them. A stock-details request moves to
// the user-interface thread and is answered from whichever store holds the code, the second pane's
// included. The AI dialog's tests reach the pane through "WSDStoreSink" only while the dialog runs.
TEST_F(StorePaneGui, StoreSinkAndStockDetailsOverTheHub) {
  QVStoreView first(asker, CTavrinApp::m_workspace), second(asker, CTavrinApp::m_workspace);
  NewGeneratedStore(first, tmp / "First.Kelmqvs", 1, 2);
  second.NewMgr(plat::from_utf8((tmp / "Second.Kelmqvs").string()));
  {
    QevmsgField c(QevmsgField(*second.Core().Store()).r_Desc().PushBack(L"C"));
    c.r_Attr().DeclareItem(L"$Country");
    c.r_Attr().DeclareItem(L"$Folder");
    QevmsgField m(c.r_Desc().PushBack(L"M"));
    m.r_Attr().DeclareItem(L"$Market");
    m.r_Attr().DeclareItem(L"$Folder");
    QevmsgField t(m.r_Desc().PushBack(L"ZZ9"));
    t.r_Attr().DeclareItem(L"$DataSet");
    t.r_Attr().DeclareItem(L"$OHLCvs");
    t.r_Attr().DeclareItem(L"ExchangeCode", QevmsgData(L"XZ"));
  }
  wxFrame* frame = nullptr;
  QVStoreWxPane* a = ShowStorePane(first, asker, frame);
  ASSERT_NE(a, nullptr);
  auto* b = new QVStoreWxPane(second, asker);
  ASSERT_TRUE(b->Create(frame, 1235));
  b->Refresh();
  ASSERT_NE(a->StoreSink(), 0u);
  EXPECT_EQ(a->LookupTargetSink(L"WSDStoreSink"), a->StoreSink());
  EXPECT_NE(a->StoreSink(), b->StoreSink()) << "each pane its own sink";
  hub->RegisterTarget(a, -127);
  hub->RegisterTarget(b, -127);
  DetailsAsker dialog(hub.get(), 1);

  CZypmsgTreeCtrl* tree = a->GetTree();
  const wxTreeItemId market = Child(tree, Child(tree, tree->GetRootItem(), "Country0"), "Market0");
  ASSERT_TRUE(market.IsOk());
  tree->Expand(market);
  const wxTreeItemId set = LastSet(tree, market);
  ASSERT_TRUE(set.IsOk());
  const std::wstring setName = tree->GetItemText(set).ToStdWstring();

  EXPECT_EQ(dialog.Post_DStoreStockDetailsREQ(L"Any", L"ASX", L"ZZ9"), 1);
  EXPECT_TRUE(Until([&] { return dialog.Answers().size() == 1; })) << "the second store answers";
  EXPECT_EQ(dialog.Post_DStoreStockDetailsREQ(L"Any", L"ASX", setName.c_str()), 1);
  EXPECT_TRUE(Until([&] { return dialog.Answers().size() == 2; }));
  if (dialog.Answers().size() == 2) {
    EXPECT_EQ(S(dialog.Answers()[0]), "ZZ9  XZ");
    EXPECT_EQ(dialog.Answers()[1].substr(0, setName.size()), setName);
  }

  // the AI dialog on the set: a test posted to the pane's sink while it runs opens the address
  std::vector<std::wstring> opened;
  a->Pane().hooks.postHtml = [&](const std::wstring& u) { opened.push_back(u); };
  tree->SelectItem(set);
  wxString title;
  int queued = -1;
  wxTheApp->CallAfter([&] {
    QevmsgField value(L"TestAiURL", QevmsgData(std::wstring(L"https://t.example/?q=<stockcode>"), hvx::kWText2));
    queued = PostZypmsgSink(a->StoreSink(), qvsview::kAiTestCode, nullptr, value, 1, 0);
    Until([&] { return !opened.empty(); });
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* dlg = dynamic_cast<wxDialog*>(w); dlg && dlg->IsModal()) {
        title = dlg->GetTitle();
        dlg->EndModal(wxID_CANCEL);
      }
  });
  wxCommandEvent cmd(wxEVT_MENU, CommandWxId(qvsview::ID_AIURL_MANAGE));
  a->GetEventHandler()->ProcessEvent(cmd);
  EXPECT_EQ(queued, 1);
  EXPECT_EQ(title, "Manage Ai URL's - OHLCvs DSet " + wxString(setName));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], L"https://t.example/?q=" + setName);
  QevmsgField late(L"TestAiURL", QevmsgData(std::wstring(L"https://t.example/"), hvx::kWText2));
  EXPECT_EQ(PostZypmsgSink(a->StoreSink(), qvsview::kAiTestCode, nullptr, late, 1, 0), 0)
      << "the registration ended with the dialog";

  // the set's context menu: "Run AiURL" holds the repository's entries from 40702
  std::unique_ptr<wxMenu> menu(a->BuildPopup(set));
  wxMenuItem* run = menu->FindItem(CommandWxId(qvsview::ID_AIURL_RUN));
  ASSERT_NE(run, nullptr);
  ASSERT_TRUE(run->IsSubMenu());
  EXPECT_EQ(run->GetItemLabelText(), "Run AiURL");
  EXPECT_EQ(run->GetSubMenu()->GetMenuItemCount(), 6u);
  EXPECT_NE(run->GetSubMenu()->FindItem(CommandWxId(qvsview::ID_AIURL_FIRST)), nullptr);
  std::unique_ptr<wxMenu> marketMenu(a->BuildPopup(market));
  EXPECT_EQ(marketMenu->FindItem(CommandWxId(qvsview::ID_AIURL_RUN)), nullptr);

  hub->RemoveTarget(a);
  hub->RemoveTarget(b);
  delete frame;
}

}  // namespace
}  // namespace qvstest
