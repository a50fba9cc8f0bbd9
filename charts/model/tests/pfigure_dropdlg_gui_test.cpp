// The axis drop dialog on screen: an OHLCvsDSet target with a dropped IndexDSet.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/radiobut.h>

#include "charts/model/axisdropdlg.h"
#include "charts/model/ohlcvsdset.h"
#include "platform/testing/wxtest.h"

// Drives the real dialog without a user. Each case sets the target, the dropped kind and the path,
// queues a lambda with CallAfter and then enters DoModal. The lambda runs inside the modal loop,
// where it can read the title and radios as shown, and it ends the dialog itself. It has to be
// queued first, because DoModal blocks until the dialog ends.
TEST(AxisDropDialog, IndexOnPriceTargetWritesTheSecondPath) {
  GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(L"T");
  set->SetDSetPath(L".DataStore.Prices.ABC");
  GraphAxisDragDropDlg dlg(nullptr);
  dlg.m_pTarget = set;
  dlg.m_nDropType = DSET_INDEX;
  dlg.m_strDropPath = L".DataStore.Index.XYZ";
  int shown = 0;
  std::wstring title;
  bool adjustChecked = false, adjustEnabled = false, displaceEnabled = false, ohlcvEnabled = true;
  dlg.CallAfter([&] {
    ++shown;
    title = dlg.GetTitle().ToStdWstring();
    adjustChecked = dlg.Radio(4004)->GetValue();
    adjustEnabled = dlg.Radio(4004)->IsEnabled();
    displaceEnabled = dlg.Radio(4005)->IsEnabled();
    ohlcvEnabled = dlg.Radio(4000)->IsEnabled();
    wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
    click.SetEventObject(dlg.FindWindow(wxID_OK));
    // Handing the event straight to the button's handler processes the click before the lambda
    // returns, with no need for focus or a mouse position.
    dlg.FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(click);
  });
  EXPECT_EQ(1, dlg.DoModal());
  EXPECT_EQ(1, shown);
  EXPECT_EQ(L"Complete Axis Drop - OHLCvsDSet", title);
  EXPECT_TRUE(adjustChecked);
  EXPECT_TRUE(adjustEnabled);
  EXPECT_TRUE(displaceEnabled);
  EXPECT_FALSE(ohlcvEnabled);
  EXPECT_EQ(L".DataStore.Index.XYZ", set->GetIndexDSetPath());
  EXPECT_EQ(L".DataStore.Prices.ABC", set->GetDSetPath());
  EXPECT_EQ(DSET_OHLCV, set->GetDSetType());
  set->Release();
}

TEST(AxisDropDialog, CancelWritesNothingAndAnUnknownTargetOffersNothing) {
  GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(L"T");
  set->SetDSetType(4);
  GraphAxisDragDropDlg dlg(nullptr);
  dlg.m_pTarget = set;
  dlg.m_nDropType = DSET_OHLCV;
  dlg.m_strDropPath = L".DataStore.P";
  int enabled = 0;
  std::wstring title;
  dlg.CallAfter([&] {
    for (int id : axisdrop::kOrder) enabled += dlg.Radio(id)->IsEnabled();
    title = dlg.GetTitle().ToStdWstring();
    // OK with nothing offered changes nothing, though one radio of the group shows checked.
    wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
    dlg.FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(click);
  });
  // OK answers 1 even when nothing was applied, so the result alone does not tell a caller that
  // the set changed.
  EXPECT_EQ(1, dlg.DoModal());
  EXPECT_EQ(0, enabled);
  EXPECT_EQ(L"Complete Axis Drop - UnknownDSet", title);
  EXPECT_EQ(4, set->GetDSetType());
  EXPECT_EQ(L"", set->GetDSetPath());
  EXPECT_EQ(L"", set->GetIndexDSetPath());

  GraphAxisDragDropDlg cancel(nullptr);
  // Back to a kind that the first test shows has choices, so the empty path below is not just down
  // to an unknown target.
  set->SetDSetType(DSET_OHLCV);
  cancel.m_pTarget = set;
  cancel.m_nDropType = DSET_OHLCV;
  cancel.m_strDropPath = L".DataStore.P";
  // Leaves the loop without an OK click; DoModal then answers 2 instead of 1.
  cancel.CallAfter([&] { cancel.EndModal(wxID_CANCEL); });
  EXPECT_EQ(2, cancel.DoModal());
  EXPECT_EQ(L"", set->GetDSetPath());
  set->Release();
}
