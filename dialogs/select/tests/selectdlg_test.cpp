// The selection dialog's model over real stores and a windowless list and tree.
#include <gtest/gtest.h>

#include <memory>

#include "dialogs/select/selectdlg.h"
#include "dialogs/select/tests/selectfake.h"

namespace {

// Runs the model against three small stores, with FakeSelection in place of the window. Shares and
// Advisors carry a kind attribute and Notes has none, so filters can tell them apart; unfiltered
// they are rows 0, 1 and 2. Open takes the model through the view's steps: fields set, Attach,
// OnInitDialog. The tests then act as the user through Click and ClickRow and read the fake's
// fields. A Stores must be declared before its Open, which keeps a pointer to the offered list.
struct Stores {
  std::unique_ptr<ZypmsgMgr> shares{new ZypmsgMgr(L"Shares")};
  std::unique_ptr<ZypmsgMgr> advisors{new ZypmsgMgr(L"Advisors")};
  std::unique_ptr<ZypmsgMgr> plain{new ZypmsgMgr(L"Notes")};
  QevmsgField bhp, cba, scanner;
  OfferedStores offered;
  Stores() {
    shares->r_Attr().DeclareItem(L"$QVStore", QevmsgData(std::int32_t{0}));
    advisors->r_Attr().DeclareItem(L"$WSAdvisors", QevmsgData(std::int32_t{0}));
    QevmsgField asx(shares->DeclareItem(L"ASX"));
    QevmsgField mining(asx.DeclareItem(L"Mining"));
    bhp.Seat(mining.DeclareItem(L"BHP"));
    cba.Seat(asx.DeclareItem(L"CBA"));
    scanner.Seat(advisors->DeclareItem(L"Scanner.py"));
    plain->DeclareItem(L"Diary");
    offered = {shares.get(), advisors.get(), plain.get()};
  }
};

struct Open {
  CWSDataExplorerDlg dlg;
  FakeSelection ui;
  explicit Open(Stores& s, std::list<std::wstring> filters = {}, const std::wstring& start = L"") {
    dlg.m_pListZypmsgMgr = &s.offered;
    dlg.m_listFilters = std::move(filters);
    dlg.SetSelectedItemPath(start);
    // Set before OnInitDialog, because a matching start path makes ListSelect call the model
    // through this pointer.
    ui.model = &dlg;
    dlg.Attach(ui, ui);
    dlg.OnInitDialog();
  }
};

TEST(SelectionDialog, TheFilterNamesTheKindsOfStoresListed) {
  struct Case {
    std::list<std::wstring> filters;
    std::vector<std::wstring> listed;
  } cases[] = {
      {{}, {L"Shares", L"Advisors", L"Notes"}},
      {{L"$QVStore"}, {L"Shares"}},
      {{L"$WSAdvisors", L"$QVStore"}, {L"Shares", L"Advisors"}},
      {{L"$WShades"}, {}},
  };
  for (const Case& c : cases) {
    Stores s;
    // No start path is given, so even a single listed store is neither selected nor connected.
    Open o(s, c.filters);
    EXPECT_EQ(o.ui.rows, c.listed) << c.filters.size();
    EXPECT_EQ(o.ui.connected, nullptr);
    EXPECT_FALSE(o.ui.okEnabled);
  }
}

TEST(SelectionDialog, TheStartPathChoosesTheStoreAndTheItem) {
  Stores s;
  Open o(s, {L"$QVStore", L"$WSAdvisors"}, L".shares.ASX.Mining.BHP");  // root name matched case-blind
  EXPECT_EQ(o.ui.selectedRow, 0);
  EXPECT_EQ(o.ui.connected, s.shares.get());
  EXPECT_EQ(o.dlg.ShownStore(), s.shares.get());
  // The path comes back in the store's own spelling, since DoStatusUpdate reads it from the tree.
  // The title below keeps ".shares", as it is composed before a row is chosen.
  EXPECT_EQ(o.dlg.GetSelectedItemPath(), L".Shares.ASX.Mining.BHP");
  EXPECT_TRUE(o.ui.okEnabled);
  EXPECT_EQ(o.ui.labels[CWSDataExplorerDlg::kAttachments], L"Attachments: Shares");
  EXPECT_EQ(o.ui.labels[CWSDataExplorerDlg::kExplorer], L"Explorer: .Shares.ASX.Mining.BHP");
  EXPECT_EQ(o.ui.title, std::wstring(CWSDataExplorerDlg::kCaption) + L" .shares.ASX.Mining.BHP");
  ASSERT_TRUE(o.dlg.OnOK());
  EXPECT_TRUE(o.dlg.GetSelectedObject().IsSame(s.bhp));
}

TEST(SelectionDialog, AStartPathOfNoListedStoreLeavesEverythingEmpty) {
  // Four ways to match no row: an unknown root, a store the filter left out, a missing leading dot
  // and an empty path.
  for (const wchar_t* start : {L".Nowhere.ASX", L".Advisors.Scanner.py", L"Shares.ASX", L""}) {
    Stores s;
    Open o(s, {L"$QVStore"}, start);  // Advisors is filtered out
    EXPECT_EQ(o.ui.selectedRow, -1) << start;
    EXPECT_EQ(o.ui.connected, nullptr) << start;
    EXPECT_EQ(o.dlg.ShownStore(), nullptr) << start;
    EXPECT_FALSE(o.ui.okEnabled) << start;
    EXPECT_EQ(o.dlg.GetSelectedItemPath(), L"") << start;
    EXPECT_EQ(o.ui.labels[CWSDataExplorerDlg::kAttachments], L"Attachments:") << start;
  }
}

TEST(SelectionDialog, AnotherStoreClearsThePathUntilAnItemIsChosen) {
  Stores s;
  Open o(s, {}, L".Shares.ASX.CBA");
  ASSERT_TRUE(o.ui.okEnabled);
  // Row 1 is Advisors, as no filter is set. Recycle drops the old selection, so the path ends
  // empty and OK goes off.
  o.ui.ClickRow(1);
  EXPECT_EQ(o.ui.connected, s.advisors.get());
  EXPECT_EQ(o.dlg.GetSelectedItemPath(), L"");
  EXPECT_FALSE(o.ui.okEnabled);
  EXPECT_EQ(o.ui.labels[CWSDataExplorerDlg::kAttachments], L"Attachments: Advisors");
  // The trailing space stays because the label is prefix, space and path, here with an empty path.
  EXPECT_EQ(o.ui.labels[CWSDataExplorerDlg::kExplorer], L"Explorer: ");
  o.ui.Click(s.scanner);
  EXPECT_TRUE(o.ui.okEnabled);
  EXPECT_EQ(o.ui.labels[CWSDataExplorerDlg::kExplorer], L"Explorer: .Advisors.Scanner.py");
  // the same row again keeps the tree as it is
  const int connects = o.ui.connects;
  // The model compares the row's store with the shown one and skips Recycle and Connect, so the
  // chosen item survives the click.
  o.ui.ClickRow(1);
  EXPECT_EQ(o.ui.connects, connects);
  ASSERT_TRUE(o.dlg.OnOK());
  EXPECT_EQ(o.dlg.GetSelectedItemPath(), L".Advisors.Scanner.py");
  EXPECT_TRUE(o.dlg.GetSelectedObject().IsSame(s.scanner));
}

TEST(SelectionDialog, OKWithoutAnItemGivesAnEmptyPathAndKeepsTheObject) {
  Stores s;
  Open o(s, {}, L".Notes");
  // An earlier object is planted through the returned reference and the selection is then taken
  // away. OnOK must clear the path without touching that object.
  o.dlg.GetSelectedObject() = s.cba;
  o.ui.selected = 0;
  ASSERT_TRUE(o.dlg.OnOK());
  EXPECT_EQ(o.dlg.GetSelectedItemPath(), L"");
  EXPECT_TRUE(o.dlg.GetSelectedObject().IsSame(s.cba));
}

TEST(SelectionDialog, AttachZypmsgMgrNeedsTheOfferedList) {
  CWSDataExplorerDlg dlg;
  ZypmsgMgr store(L"Extra");
  // With no list set, the call answers 0 and has nowhere to put the store.
  EXPECT_EQ(dlg.AttachZypmsgMgr(&store), 0);
  OfferedStores offered;
  dlg.m_pListZypmsgMgr = &offered;
  EXPECT_EQ(dlg.AttachZypmsgMgr(&store), 1);
  EXPECT_EQ(offered, OfferedStores{&store});
}

}  // namespace
