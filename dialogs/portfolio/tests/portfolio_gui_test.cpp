// The contract dialog on a display: Return inserts a new contract and leaves the dialog open,
// Escape closes nothing, and Test hands no program path to the desktop.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/textctrl.h>

#include "dialogs/frame/dlgview.h"
#include "dialogs/portfolio/contractdlg.h"
#include "dialogs/portfolio/tests/foliofixture.h"
#include "halvex/event.h"
#include "peer/testing/peertest.h"
#include "platform/testing/wxshot.h"
#include "platform/testing/wxtest.h"

namespace {

// Drives the contract dialog through its window with made-up events and checks the result in the
// portfolio tree, the window and the log. The tree starts with one BUY contract; the fields are
// then typed for a second one of the same day and code, and Escape, Return and the Test button
// follow in that order. The opener records every request and answers true without starting
// anything, so an empty list at the end shows that nothing was asked of the desktop.
class RecordingOpener : public AddressOpener {
 public:
  std::vector<std::wstring> opened;
  bool OpenWeb(const std::wstring& url) override { return opened.push_back(url), true; }
  bool PostToApp(const std::wstring& url) override { return opened.push_back(url), true; }
  bool OpenFile(const std::wstring& path) override { return opened.push_back(path), true; }
};

// Handed straight to the view's handler, so the key needs no keyboard focus and has been handled
// when this returns.
void Key(wxWindow& view, int code) {
  wxKeyEvent k(wxEVT_CHAR_HOOK);
  k.m_keyCode = code;
  k.SetEventObject(&view);
  view.GetEventHandler()->ProcessEvent(k);
}

// A failed ASSERT leaves only this helper, not the test, so the message carries the id of the
// control that was missing.
void Type(wxWindow& view, int id, const wxString& text) {
  auto* t = dynamic_cast<wxTextCtrl*>(view.FindWindow(WxIdOf(id)));
  ASSERT_NE(t, nullptr) << id;
  t->SetValue(text);  // raises the change notice, as typing does
}

}  // namespace

TEST(ContractDialogOnADisplay, ReturnInsertsEscapeStaysAndTestOpensNoProgram) {
  peertest::TextLog log;
  foliotest::File f;
  // Same day, side and code as the contract typed below, so that the new one has to take another
  // name: it is found with "-1" added.
  f.Add(2024, L"F20240315-B-BHP", L"BHP", L'B', foliotest::Ole(2024, 3, 15), 400, 45.1);
  CWSFolioContractDlg dlg(L'F', f.tx, nullptr);
  dlg.m_nMode = FolioTradeDlg::kInsert;
  RecordingOpener opener;
  dlg.opener = &opener;
  ScriptedAsker asker;
  TavrinDlgView view(nullptr, dlg, asker);
  view.Show();
  ASSERT_TRUE(PumpUntil([&] { return view.IsShownOnScreen(); }));
  auto* action = dynamic_cast<wxButton*>(view.FindWindow(WxIdOf(FolioTradeDlg::kAction)));
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->GetLabel(), "Insert");
  EXPECT_FALSE(action->IsEnabled());

  Type(view, FolioTradeDlg::kCode, "BHP");
  Type(view, FolioTradeDlg::kCntNum, "N0004471");
  Type(view, FolioTradeDlg::kStockName, "BHP Group");
  Type(view, FolioTradeDlg::kQty, "250");
  Type(view, FolioTradeDlg::kUnitPrice, "44.8");
  Type(view, FolioTradeDlg::kBrkage, "19.95");
  // 250 * 44.8 + 19.95 = 11219.95, the quantity at its price plus the brokerage.
  Type(view, FolioTradeDlg::kTotVal, "11219.95");
  Type(view, FolioTradeDlg::kWebRef, "file:///bin/sh");
  view.Controls().SetDateTime(FolioTradeDlg::kDate, foliotest::Ole(2024, 3, 15));
  EXPECT_TRUE(action->IsEnabled());

  Key(view, WXK_ESCAPE);
  PumpOnce();
  EXPECT_TRUE(view.IsShown()) << "Escape closes nothing";
  EXPECT_EQ(f.Year(2024).r_Desc().GetCount(), 1u);

  Key(view, WXK_RETURN);
  PumpOnce();
  EXPECT_TRUE(view.IsShown()) << "Return is Action, not OK";
  QevmsgField c = f.Year(2024).SelectItem(L"F20240315-B-BHP-1");
  ASSERT_FALSE(c.IsVoid()) << f.tx.ToText();
  // No trade value was typed. The stored one is 11200, without the 19.95 of brokerage that the
  // total includes.
  EXPECT_EQ(folio::ReadDouble(c, folio::kTrdVal), 250 * 44.8);
  // After the insert the open dialog goes on with the contract just made, as its button and title
  // show.
  EXPECT_EQ(action->GetLabel(), "Save");
  EXPECT_EQ(view.GetTitle(), "Portfolio BUY Transaction - F20240315-B-BHP-1");

  wxWindow* test = view.FindWindow(WxIdOf(FolioTradeDlg::kTest));
  ASSERT_NE(test, nullptr);
  wxCommandEvent click(wxEVT_BUTTON, test->GetId());
  click.SetEventObject(test);
  test->GetEventHandler()->ProcessEvent(click);
  EXPECT_TRUE(opener.opened.empty()) << "a program is never started";
  EXPECT_TRUE(log.Has(L"file:///bin/sh")) << log.All();

  // No check follows; these two texts only fill the window for the picture.
  Type(view, FolioTradeDlg::kWebRef, "https://broker.example/notes/N0004471");
  Type(view, FolioTradeDlg::kComments, "First parcel of the year");
  ShotIfAsked(view, "contract-dialog");
  view.Hide();
}
