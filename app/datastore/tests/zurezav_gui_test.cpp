// The list tabs under a display: a 30-year set opened by its request, edited through the real
// in-place editor, refilled by F5 and by a flush of its set, closed by the set's deletion; the
// index tab's restart entry; a path naming no open store leaves no tab.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <wx/aui/auibook.h>
#include <wx/dcclient.h>
#include <wx/docview.h>
#include <wx/uiaction.h>

#include "app/shell/activetabs.h"
#include "app/datastore/dsetrows.h"
#include "app/datastore/qvstore.h"
#include "app/datastore/tests/listheader_check.h"
#include "app/datastore/zurezavview.h"
#include "app/shell/doctemplates.h"
#include "app/program/framepanes.h"
#include "app/shell/mainframe.h"
#include "app/shell/tabframes.h"
#include "app/shell/tests/templatehost.h"
#include "app/shell/tavrinapp.h"
#include "dialogs/import/importmodel.h"
#include "datastore/testing/dstoretest.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "platform/oledate.h"
#include "platform/testing/wxtest.h"
#include "platform/wxids.h"

// The data-set list's rows, added as the program's start adds them: its F5 and pop-up go through
// them.
const bool kDSetRows = (dsetrows::AddDSetRows(), true);

namespace {

namespace fs = std::filesystem;

// HandleTabRequest and OpenTemplate open the list documents through this host, and its docs member
// closes them again.
struct Host : TemplateTabHost {
  Host() : TemplateTabHost(&RegisterZURezavTemplates, {1, 2}) {}
};

// The fixture puts a real main frame, a workspace store and one data store with a country and a
// market folder behind each test. The tests then add their own sets below market.
class ListTabs : public ::testing::Test {
 protected:
  void SetUp() override {
    // Application and message state are cleared before startup, so nothing from an earlier test in
    // the same process reaches this one.
    CTavrinApp::ResetForTests();
    CleanupZypmsg();
    StartupZypmsg(64);
    // The process id keeps runs side by side out of each other's folders; remove_all clears what
    // an earlier run with the same id left behind.
    tmp = fs::temp_directory_path() / ("zurezav-gui-" + std::to_string(::getpid()));
    fs::remove_all(tmp);
    fs::create_directories(tmp);
    // The workspace store has to stand before the core is built on m_workspace; the restart test
    // also reads its entries back from it.
    CTavrinApp::m_workspace.store = ZypmsgMgr::Factory(tmp / "ws.Kelmws", 2, 2024, 0);
    ASSERT_NE(CTavrinApp::GetZypconfig(tmp / "Vantelo.Zypconfig", tmp / "Tavrin.Zypconfig"), nullptr);
    InstallFramePanes();
    frame = new CMainFrame;
    ASSERT_TRUE(frame->Create(asker));
    frame->Show();
    PumpOnce();
    core = std::make_unique<QVStoreCore>(asker, CTavrinApp::m_workspace);
    core->NewQVStoreMgr(tmp / "Lists.Kelmqvs");
    store = core->Store();
    QevmsgField root(*store);
    QevmsgField c(root.r_Desc().PushBack(L"Australia"));
    c.r_Attr().DeclareItem(L"$Country");
    c.r_Attr().DeclareItem(L"$Folder");
    market.Seat(c.r_Desc().PushBack(L"ASX"));
    market.r_Attr().DeclareItem(L"$Market");
    market.r_Attr().DeclareItem(L"$Folder");
    core->MakeQVStoreFolder(c);
    core->MakeQVStoreFolder(market);
  }
  void TearDown() override {
    // The documents go first, while the store they show still exists; the core goes next, and the
    // frame last.
    host.reset();
    core.reset();
    CTavrinApp::ResetForTests();
    // A failed assertion in SetUp still leads here, possibly before the frame was made, hence the
    // null check.
    if (frame) frame->Destroy();
    // Destroy on a top-level window only schedules the deletion, so events are pumped until wx has
    // none left; only then is the message runtime shut down.
    PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
    CleanupZypmsg();
    fs::remove_all(tmp);
  }
  // Thirty years of weekdays from 1995: 7,800 records, the last quarter with short positions.
  QevmsgField ThirtyYears(const wchar_t* name) {
    QevmsgField set(market.r_Desc().PushBack(name));
    set.r_Attr().DeclareItem(L"$DataSet");
    set.r_Attr().DeclareItem(L"$OHLCvs");
    set.r_Attr().DeclareItem(L"$SHORTS");
    std::int64_t z = plat::days_from_civil(1995, 1, 2);
    double price = 20;
    // z steps through calendar days, weekends included, while n counts only the records added, so
    // the loop ends at exactly 7800 weekdays, in late 2024.
    for (int n = 0; n < 7800; ++z) {
      if (((z % 7) + 10) % 7 >= 5) continue;  // 0 Monday: 1970-01-01 was a Thursday
      int y, m, d;
      plat::civil_from_days(z, y, m, d);
      // Two rises and one fall make 1.004 * 1.004 * 0.993, about 1.00096 every three records, so
      // the price drifts from 20 to roughly 242 and stays positive.
      price *= n % 3 ? 1.004 : 0.993;
      const int date = dstoretest::Yyyymmdd(y, m, d);
      // 5850 is three quarters of 7800, so records from mid-2017 on carry the short-position
      // fields and the earlier ones are plain bars.
      dstoretest::AddDay(set, n >= 5850 ? dstoretest::BarShorts(date, price, price * 1.01, price * 0.99, price,
                                                                   1000 + n, 500 + n, 100 + n % 900)
                                          : dstoretest::Bar(date, price, price * 1.01, price * 0.99, price, 1000 + n));
      ++n;
    }
    // The split needs a date that has a day record; 2020-03-02 is a Monday and is taken, with the
    // next day as fallback.
    dstoretest::AddSplit(set, dstoretest::Split{dstoretest::DayNode(set, 20200302) ? 20200302 : 20200303, 1, 1, 2});
    // The nodes were built directly in memory, so the set is marked by hand as loaded and as
    // having changes to write.
    store->PageState(set, kZypPageLoaded | kZypPageModified, 0);
    return set;
  }
  // Null means there is not exactly one tab view, or that the one there is not a data-set list;
  // callers check it before use.
  CZURezavListBase* OnlyView() {
    std::vector<ITabView*> v = AllTabViews();
    return v.size() == 1 ? dynamic_cast<CZURezavListBase*>(v[0]) : nullptr;
  }
  // Finds a column by its title text, so the tests don't depend on column positions; -1 if no
  // title matches.
  int Col(CZURezavListBase* view, const wchar_t* title) {
    for (std::size_t i = 0; i < view->Rows().Cols().size(); ++i)
      if (std::wstring(view->Rows().Cols()[i].title) == title) return static_cast<int>(i);
    return -1;
  }

  fs::path tmp;
  ScriptedAsker asker;
  // A plain pointer, because a wx window is ended by Destroy in TearDown and not by delete.
  CMainFrame* frame = nullptr;
  std::unique_ptr<QVStoreCore> core;
  // Borrowed from core and not valid after core is reset.
  ZypmsgMgr* store = nullptr;
  QevmsgField market;
  // Created with the fixture object, thus before SetUp runs; TearDown resets it explicitly to get
  // it out of the way before the core.
  std::unique_ptr<Host> host = std::make_unique<Host>();
};

std::vector<ListHeaderColumn> Captions(const std::vector<zurezav::Column>& cols) {
  std::vector<ListHeaderColumn> out;
  for (const auto& c : cols) out.push_back({c.title, c.width, 0});
  return out;
}

TEST_F(ListTabs, ThirtyYearsEditedInPlaceRefilledAndClosedByTheDelete) {
  QevmsgField set = ThirtyYears(L"BHP");
  // The request carries the store's id, not its address, and the set's node position; together
  // they name the set.
  const WPARAM w = static_cast<WPARAM>(storeid::Of(store));
  const LPARAM l = static_cast<LPARAM>(set.GetZypos());
  HandleTabRequest(*host, appmsg::kReqDataSetList, w, l);
  ASSERT_EQ(frame->GetTabs()->GetPageCount(), 1u);
  CZURezavListBase* view = OnlyView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(frame->GetTabs()->GetPageText(0), "BHP");
  ASSERT_EQ(view->List()->GetItemCount(), 7800);
  // Nine columns for prices, volume, dates and comments, plus two because the set has $SHORTS.
  ASSERT_EQ(view->Header()->GetItemCount(), 11);
  ExpectCaptionsFit(*view->Header(), Captions(view->Rows().Cols()));
  // asked again: the same tab comes to the front
  HandleTabRequest(*host, appmsg::kReqDataSetList, w, l);
  EXPECT_EQ(frame->GetTabs()->GetPageCount(), 1u);
  view->Activate(true);
  EXPECT_EQ(activetabs::ActiveOf<CZURezavListView>(), view);

  // a double-click on a selected row opens the editor on the clicked cell
  CZURezavListCtrl* list = view->List();
  // Screen coordinates are of use only once the list is really on screen.
  PumpUntil([&] { return list->IsShownOnScreen(); });
  const int row = 2, close = Col(view, L"Close");
  wxRect cell;
  ASSERT_TRUE(list->GetSubItemRect(row, close, cell));
  wxUIActionSimulator sim;
  sim.MouseMove(list->ClientToScreen(cell.GetPosition() + wxPoint(cell.width / 2, cell.height / 2)));
  PumpOnce();
  // Looks the editor up afresh at each call, as it may not exist before a double-click has been
  // handled.
  auto editor = [&]() -> CInPlaceEdit* {
    return dynamic_cast<CInPlaceEdit*>(list->FindWindow(kInPlaceEditId));
  };
  // Up to three attempts; the loop stops once the editor shows, so no further double-click lands
  // in an open editor.
  for (int i = 0; i < 3 && !(editor() && editor()->IsShown()); ++i) {
    sim.MouseDblClick();
    PumpUntil([&] { return editor() && editor()->IsShown(); }, 1500);
  }
  CInPlaceEdit* edit = editor();
  ASSERT_TRUE(edit && edit->IsShown()) << "no in-place editor after double-clicks";
  EXPECT_EQ(edit->Row(), row);
  EXPECT_EQ(edit->Col(), close);
  edit->SetValue("12.5");
  // The Enter key is handed straight to the editor, so the commit doesn't depend on which window
  // has the keyboard focus.
  wxKeyEvent enter(wxEVT_CHAR_HOOK);
  enter.m_keyCode = WXK_RETURN;
  edit->OnCharHook(enter);
  PumpOnce();
  EXPECT_EQ(list->GetItemText(row, close), "12.50");
  dstore::Bar b;
  // The cell text alone would not prove the write, so the day record itself is read back.
  ASSERT_TRUE(dstore::ReadBar(view->Rows().DayNode(row).c_data(), b));
  EXPECT_EQ(b.close, 12.5);
  EXPECT_TRUE(store->PageState(set, 0, 0) & kZypPageModified);

  // The screenshot is taken only when VANTELO_SHOT_DIR is set; the test then also needs the import
  // command to succeed.
  if (const char* dir = std::getenv("VANTELO_SHOT_DIR")) {
    PumpOnce();
    const std::string cmd = std::string("import -window root '") + dir + "/list-tab.png'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }

  // the title follows the document's flag
  view->Doc()->Modify(true);
  EXPECT_EQ(frame->GetTabs()->GetPageText(0), "BHP*");
  view->Doc()->Modify(false);
  EXPECT_EQ(frame->GetTabs()->GetPageText(0), "BHP");

  // the import (32806), run by the frame on the list in front, prepares the single data-set import
  // on this set and fills again after OK
  QevmsgField(*store).r_Desc().PushBack(L"Utils");
  std::wstring importedSet;
  // Replaces the modal dialog, which would wait for a user; returning 1 counts as OK.
  CZURezavListBase::ImportDialogRunner() = [&](wxWindow*, ImportDialogModel& model) {
    importedSet = model.DataSetName();
    return 1;
  };
  int fills = view->Fills();
  // The frame passes the command to the active list, so this view must be the active one.
  ASSERT_EQ(activetabs::ActiveOf<CZURezavListView>(), view);
  wxCommandEvent import(wxEVT_MENU, CommandWxId(ID_DSET_IMPORT));
  frame->ProcessWindowEvent(import);
  // The hook is shared and its lambda refers to locals of this test, so it must not outlive them.
  CZURezavListBase::ImportDialogRunner() = nullptr;
  EXPECT_EQ(importedSet, L"BHP");
  EXPECT_EQ(view->Fills(), fills + 1);
  EXPECT_FALSE(QevmsgField(*store).r_Desc().Exists(L"Utils"));
  EXPECT_TRUE(QevmsgField(*store).r_Attr().Exists(L"ImportFormats"));

  if (const char* dir = std::getenv("VANTELO_SHOT_DIR")) {
    // the split and the short positions, further down
    list->EnsureVisible(7799);
    // The first row with a comment is the split's, row 6565 counting from 0. That is past 5850, so
    // short positions show around it as well.
    int split = -1;
    for (int i = 0; i < list->GetItemCount() && split < 0; ++i)
      if (!view->Rows().Row(static_cast<std::size_t>(i)).comment.empty()) split = i;
    if (split >= 0) list->EnsureVisible(split);
    PumpOnce();
    const std::string cmd = std::string("import -window root '") + dir + "/list-tab-shorts.png'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }

  // F5 fills again
  fills = view->Fills();
  wxKeyEvent f5(wxEVT_CHAR_HOOK);
  f5.m_keyCode = WXK_F5;
  f5.SetEventObject(list);
  view->Window()->GetEventHandler()->ProcessEvent(f5);
  EXPECT_EQ(view->Fills(), fills + 1);

  // a flush of the set while the tab is open: the tab fills again over the set's new nodes
  core->PageDatasetSave(QevmsgField(*store), 0, true);
  ASSERT_TRUE(store->Save());
  // fills was read before F5, so F5 accounts for +1 and the flush for +2. The refill arrives
  // through events, hence the pumping.
  EXPECT_TRUE(PumpUntil([&] { return view->Fills() == fills + 2; }, 5000));
  EXPECT_EQ(view->List()->GetItemCount(), 7800);
  // The edited close comes from nodes read in again, so it went through the flush and back.
  EXPECT_EQ(list->GetItemText(row, close), "12.50");

  // the set deleted in the explorer: the tab closes
  store->TriggerDELETE(set);
  set.Drop();
  EXPECT_TRUE(PumpUntil([&] { return frame->GetTabs()->GetPageCount() == 0; }, 5000));
  EXPECT_TRUE(AllTabViews().empty());
  EXPECT_EQ(activetabs::ActiveOf<CZURezavListView>(), nullptr);
}

TEST_F(ListTabs, IndexTabRecordsItsRestartAndABadPathOpensNothing) {
  QevmsgField index(market.r_Desc().PushBack(L"XJO"));
  index.r_Attr().DeclareItem(L"$DataSet");
  index.r_Attr().DeclareItem(L"$IndexDSet");
  // The close, 7012.5, is the value the index list shows in column 3; the other prices have no
  // column there.
  dstoretest::AddDay(index, dstoretest::Bar(20240305, 1, 2, 3, 7012.5, 0));
  HandleTabRequest(*host, appmsg::kReqIndexDataSetList, static_cast<WPARAM>(storeid::Of(store)),
                   static_cast<LPARAM>(index.GetZypos()));
  CZURezavListBase* view = OnlyView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->TabKind(), TabViewKind::IndexDSetList);
  ASSERT_EQ(view->Header()->GetItemCount(), 5);
  EXPECT_EQ(view->List()->GetItemText(0, 3), "7012.50");
  view->Activate(true);
  EXPECT_EQ(activetabs::ActiveOf<CTabViewListIndexDSet>(), view);

  view->ActivateTab();
  QevmsgField workspaceRoot(*CTavrinApp::m_workspace.store);
  // The entries are written while the tab is still open and active, then checked after it has
  // closed.
  CTavrinApp::m_workspace.tabs.Write(workspaceRoot);
  host->docs.CloseDocuments(false);
  PumpOnce();
  EXPECT_EQ(frame->GetTabs()->GetPageCount(), 0u);
  QevmsgField restarts(QevmsgField(*CTavrinApp::m_workspace.store).r_Attr().SelectObject(L"Restarts"));
  ASSERT_EQ(restarts.r_Desc().GetCount(), 1u);
  QevmsgField entry = restarts.r_Desc().GetAt(0);
  // The entry holds the node's position as its data and names the store by its root name, not by
  // the id used in the request.
  EXPECT_EQ(entry.c_data().c_uint64(), index.GetZypos());
  EXPECT_TRUE(entry.r_Attr().Exists(L"$CTabViewListIndexDSet"));
  EXPECT_TRUE(entry.r_Attr().Exists(L"$TabViewActive"));
  EXPECT_EQ(std::wstring(QevmsgField(entry.r_Attr().SelectObject(L"QVDStoreName")).c_wstr()), store->GetRootname());
  EXPECT_EQ(activetabs::ActiveOf<CTabViewListIndexDSet>(), nullptr);

  // the widths were kept for the next tab
  QevmsgField* config = CTavrinApp::GetZypconfig();
  QevmsgObject kept = QevmsgField(QevmsgField(config->r_Desc().SelectObject(L"Classes"))
                                      .r_Desc()
                                      .SelectObject(L"CTabViewListIndexDSet"))
                          .r_Desc()
                          .SelectObject(L"Headers");
  EXPECT_TRUE(kept.IsField());

  // a path naming no open store
  host->OpenTemplate(1, L"12345:" + std::to_wstring(index.GetZypos()));
  PumpOnce();
  EXPECT_EQ(frame->GetTabs()->GetPageCount(), 0u);
  EXPECT_TRUE(AllTabViews().empty());
}

}  // namespace
