// The selection dialog on a display: the start path chooses the store and expands its tree down to
// the item, only the items along the path are inserted, a click on another store empties the tree's
// choice, and OK answers the chosen item.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/listctrl.h>

#include "dialogs/select/selectview.h"
#include "dialogs/select/tests/selectstore.h"
#include "platform/testing/wxshot.h"
#include "platform/testing/wxtest.h"
#include "uicontrols/zypmsgtreectrl.h"

namespace {

TEST(SelectionOnADisplay, TheStartPathSelectsTheStoreAndExpandsTheTree) {
  GeneratedStore asx(L"Shares", 4, 3, 5, 40);
  GeneratedStore lse(L"London", 2, 2, 2, 5);
  ZypmsgMgr scripts(L"Advisors");
  scripts.r_Attr().DeclareItem(L"$WSAdvisors", QevmsgData(std::int32_t{0}));
  OfferedStores offered{lse.store.get(), &scripts, asx.store.get()};

  CWSDataExplorerDlg dlg;
  dlg.m_pListZypmsgMgr = &offered;
  dlg.m_listFilters = {L"$QVStore"};
  dlg.SetSelectedItemPath(L".Shares.Country2.Market1.Folder3.Set17");
  SelectionView view(nullptr, dlg);
  view.Show();
  ASSERT_TRUE(PumpUntil([&] { return view.IsShownOnScreen(); }));

  wxListCtrl& list = view.List();
  ASSERT_EQ(list.GetItemCount(), 2);
  EXPECT_EQ(list.GetItemText(0), "London");
  EXPECT_EQ(list.GetItemText(1), "Shares");
  EXPECT_EQ(list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 1);

  CZypmsgTreeCtrl& tree = view.Tree();
  const wxTreeItemId sel = tree.GetSelection();
  ASSERT_TRUE(sel.IsOk());
  EXPECT_EQ(tree.GetItemText(sel), "Set17");
  EXPECT_EQ(tree.GetSelectedPath(), L".Shares.Country2.Market1.Folder3.Set17");
  for (wxTreeItemId up = tree.GetItemParent(sel); up.IsOk(); up = tree.GetItemParent(up))
    EXPECT_TRUE(tree.IsExpanded(up)) << tree.GetItemText(up);
  // children are inserted only along the path: root, 4 countries, 3 markets, 5 folders, 40 sets
  EXPECT_EQ(tree.GetCount(), 1u + 4 + 3 + 5 + 40);
  EXPECT_TRUE(view.FindWindow(wxID_OK)->IsEnabled());
  EXPECT_EQ(view.FindWindow(CWSDataExplorerDlg::kAttachments)->GetLabel(), "Attachments: Shares");
  ShotIfAsked(view, "selection-dialog");

  // the user picks the other store: its tree, nothing chosen, OK disabled
  list.SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  ASSERT_TRUE(PumpUntil([&] { return dlg.ShownStore() == lse.store.get(); }));
  EXPECT_FALSE(tree.GetSelection().IsOk());
  EXPECT_FALSE(view.FindWindow(wxID_OK)->IsEnabled());
  EXPECT_EQ(tree.GetItemText(tree.GetRootItem()), "London");

  // an item chosen by the user enables OK, and OK answers it
  const wxTreeItemId market = tree.SelectRootItem(L".London.Country1.Market0");
  ASSERT_TRUE(market.IsOk());
  tree.SelectItem(market);
  ASSERT_TRUE(PumpUntil([&] { return view.FindWindow(wxID_OK)->IsEnabled(); }));
  wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
  click.SetEventObject(view.FindWindow(wxID_OK));
  view.FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(click);
  EXPECT_EQ(view.GetReturnCode(), wxID_OK);
  EXPECT_EQ(dlg.GetSelectedItemPath(), L".London.Country1.Market0");
  EXPECT_TRUE(dlg.GetSelectedObject().IsSame(lse.store->RootPath2Object(L".London.Country1.Market0")));
  view.Hide();
}

}  // namespace
