// The bulk merge dialog on a display: one data set selected in each tree merges that set only.
#include <gtest/gtest.h>

#include <wx/button.h>

#include "dialogs/merge/bulkmerge.h"
#include "dialogs/merge/bulkmergeview.h"
#include "dialogs/merge/tests/mergestores.h"
#include "platform/testing/wxshot.h"
#include "platform/testing/wxtest.h"
#include "uicontrols/zypmsgtreectrl.h"

namespace mergetest {
namespace {

// Source and destination hold the same two sets with different days, so a merged day is easy to
// recognise: 20240103 exists only in the source.
TEST(BulkMergeOnADisplay, OneSelectedSetIsMergedAndTheOthersStay) {
  TempDir tmp("gui");
  const fs::path source = tmp.dir / "src.Kelmpds";
  {
    // Lives in its own block so that the file is saved and the store released before the dialog
    // opens it.
    std::unique_ptr<ZypmsgMgr> f(ZypmsgMgr::Factory(source, 2, 2024, 0));
    ASSERT_TRUE(f);
    QevmsgField root(static_cast<const QevmsgObject&>(*f));
    root.c_name(L"Prices", 0);
    QevmsgField folder = AddFolder(root, L"Shares");
    for (const wchar_t* name : {L"AAA", L"BBB"}) {
      QevmsgField s = AddSet(folder, name, L"OHLCv");
      dstoretest::AddDay(s, dstoretest::Bar(20240103, 3, 3, 3, 3, 30));
    }
    ASSERT_TRUE(f->Save());
  }
  ZypmsgMgr dest(L"Store");
  QevmsgField droot(static_cast<const QevmsgObject&>(dest));
  QevmsgField folder = AddFolder(droot, L"Shares");
  for (const wchar_t* name : {L"AAA", L"BBB"}) {
    QevmsgField s = AddSet(folder, name, L"$OHLCvs");
    dstoretest::AddDay(s, dstoretest::Bar(20240102, 1, 1, 1, 1, 10));
  }
  QevmsgField settings(L"Settings");
  CZURezavBulkMergeDlg dlg(settings);
  // The destination and the file name must both be set before the view is made, as its constructor
  // opens the file and connects the trees.
  dlg.AttachZURezavMsgMgr(&dest);
  dlg.SetFilename(source.wstring());
  BulkMergeView view(dlg);
  view.Show();
  ASSERT_TRUE(PumpUntil([&] { return view.IsShownOnScreen(); }));
  // Nothing is selected yet, so merging must not be possible.
  EXPECT_FALSE(view.MergeButton()->IsEnabled());

  // The paths start with a dot and the root's name: the source root was renamed to Prices, the
  // destination is called Store.
  const wxTreeItemId src = view.SourceTree()->SelectRootItem(L".Prices.Shares.AAA");
  const wxTreeItemId dst = view.DestinTree()->SelectRootItem(L".Store.Shares.AAA");
  ASSERT_TRUE(src.IsOk());
  ASSERT_TRUE(dst.IsOk());
  // The selection handlers pass the positions to the model and refresh the button, so its becoming
  // enabled shows that both arrived.
  ASSERT_TRUE(PumpUntil([&] { return view.MergeButton()->IsEnabled(); }));
  wxCommandEvent click(wxEVT_BUTTON, CZURezavBulkMergeDlg::kMerge);
  view.OnMerge(click);
  EXPECT_EQ(BarOf(folder.SelectItem(L"AAA"), 20240103).close, 3);
  // The source has this day for BBB as well, so a date of 0 shows that the merge kept to the
  // selected set.
  EXPECT_EQ(BarOf(folder.SelectItem(L"BBB"), 20240103).date, 0);
  EXPECT_EQ(view.FindWindow(CZURezavBulkMergeDlg::kDestinLabel)->GetLabel(), ".Store.Shares.AAA");
  ShotIfAsked(view, "bulk-merge-dialog");
  view.Destroy();
}

}  // namespace
}  // namespace mergetest
