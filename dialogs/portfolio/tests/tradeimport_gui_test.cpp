// The trade import dialog on a display: a broker file chosen, parsed and saved through the
// window's buttons and format list; a format added with Manage... stays for the account.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/odcombo.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <fstream>
#include <tuple>

#include "dialogs/frame/dlgview.h"
#include "dialogs/portfolio/foliotree.h"
#include "dialogs/portfolio/tests/foliofixture.h"
#include "dialogs/portfolio/tradeimport.h"
#include "halvex/event.h"
#include "peer/testing/peertest.h"
#include "platform/text.h"
#include "platform/testing/wxshot.h"
#include "platform/testing/wxtest.h"

namespace {

// Runs the trade import dialog from its own buttons and format list, on an account fixture and a
// broker file written to the temporary folder. Lambdas stand in for the file chooser and the
// format manager, so no second dialog opens. Each step needs the one before: choose a format and a
// file, parse, manage the formats, save, and only then move the list's rows. The tree is read once
// the dialog is gone, and a second dialog on the same folder shows which formats the account kept.
void Click(wxWindow& view, int id) {
  wxWindow* w = view.FindWindow(WxIdOf(id));
  ASSERT_NE(w, nullptr) << id;
  ASSERT_TRUE(w->IsEnabled()) << id;
  wxCommandEvent click(wxEVT_BUTTON, w->GetId());
  click.SetEventObject(w);
  w->GetEventHandler()->ProcessEvent(click);
}

// SetSelection alone sends no event, so the choice is announced by hand with its index. FindString
// answers -1 for a text that is not in the list.
void Choose(wxWindow& view, int id, const wxString& text) {
  auto* c = dynamic_cast<WxDlgCombo*>(view.FindWindow(WxIdOf(id)));
  ASSERT_NE(c, nullptr);
  const int at = c->FindString(text);
  ASSERT_GE(at, 0) << text;
  c->SetSelection(at);
  wxCommandEvent e(wxEVT_COMBOBOX, c->GetId());
  e.SetEventObject(c);
  e.SetInt(at);
  c->GetEventHandler()->ProcessEvent(e);
}

}  // namespace

TEST(TradeImportOnADisplay, ParsesTheBrokerFileSavesAndKeepsManagedFormats) {
  peertest::TextLog log;
  foliotest::File f;
  const std::string path = ::testing::TempDir() + "i76-gui-trades.csv";
  // The unnamed stream is destroyed at the end of the statement, so the file is closed before the
  // dialog reads it. Binary mode keeps the \r\n line ends as written.
  std::ofstream(path, std::ios::binary)
      << "Code,Company,Date,Type,Quantity,Unit Price,Trade Value,Brokerage,GST,Contract Note,Total Value\r\n"
         "BHP,\"BHP GROUP LIMITED\",03/07/2023,B,100,45.10,\"4,510.00\",19.95,1.81,C123,\"4,531.76\"\r\n"
         "CBA,COMMONWEALTH,15/01/24,S,50,100.00,5000.00,29.95,2.72,C124,4970.05\r\n"
         "NAB,NATIONAL,01/02/2023,B,10\r\n";
  {
    CWSFolioParseTransDlg dlg(f.tx);
    // Seats the parser set from which OnInitDialog fills the format list, so it comes before the
    // view is made.
    dlg.Serialise();
    dlg.chooseFile = [&](const std::wstring&, const std::wstring&, std::wstring& out) {
      out = plat::from_utf8(path);
      return true;
    };
    int managed = 0;
    dlg.manage = [&](QevmsgField& set, const std::wstring& title) {
      ++managed;
      EXPECT_EQ(title, L"Transaction Parsing - Trade Formats Management Dialog");
      QevmsgField e(set.DeclareItem(L"Alt - CSV"));
      e.r_Attr().DeclareItem(L"Parse", QevmsgData(L"<Code>[,]<DD>/<MM>/<YYYY>[,]<ContractNo>"));
      // 1 is the answer for OK. On any other, OnBnClickedManage returns before it fills the format
      // list again.
      return 1;
    };
    ScriptedAsker asker;
    TavrinDlgView view(nullptr, dlg, asker);
    view.Show();
    ASSERT_TRUE(PumpUntil([&] { return view.IsShownOnScreen(); }));
    Choose(view, FolioParseDlg::kStyle, "Commsec - CSV");
    Click(view, FolioParseDlg::kBrowse);
    Click(view, FolioParseDlg::kParse);
    auto* list = dynamic_cast<wxListCtrl*>(view.FindWindow(WxIdOf(FolioParseDlg::kList)));
    ASSERT_NE(list, nullptr);
    PumpOnce();
    // Every line of the file has a row: the header, two trades and the short NAB line. Only the
    // two trades become records, as RecordCount shows below.
    EXPECT_EQ(list->GetItemCount(), 4);
    EXPECT_EQ(list->GetColumnCount(), 14);
    // the window's list draws the cells of the parse, rows kept as their line among them
    EXPECT_EQ(list->GetItemText(1, 0), "BHP");
    EXPECT_EQ(list->GetItemText(2, 13), "CBA,COMMONWEALTH,15/01/24,S,50,100.00,5000.00,29.95,2.72,C124,4970.05");
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 14; ++c)
        EXPECT_EQ(list->GetItemText(r, c).ToStdWstring(), dlg.List().GetItemText(r, c)) << r << ' ' << c;
    EXPECT_EQ(dlg.RecordCount(), 2u);
    EXPECT_EQ(view.GetTitle(), "Transactions Bulk Import - J Citizen");
    Click(view, FolioParseDlg::kManage);
    EXPECT_EQ(managed, 1);
    auto* style = dynamic_cast<WxDlgCombo*>(view.FindWindow(WxIdOf(FolioParseDlg::kStyle)));
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->GetCount(), 2u);
    EXPECT_EQ(style->wxItemContainerImmutable::GetStringSelection(), "Commsec - CSV");
    EXPECT_EQ(dlg.RecordCount(), 2u) << "the same format keeps its records";
    ShotIfAsked(view, "trade-import");
    // Saving reads the dialog's records, not the window's list, so it is done before the rows are
    // swapped and cleared.
    Click(view, FolioParseDlg::kSave);
    // the rows the list reads are its own before they are moved or added to
    DlgControls& controls = view.Controls();
    controls.ListSelect(FolioParseDlg::kList, 2);
    EXPECT_TRUE(list->GetItemState(2, wxLIST_STATE_SELECTED));
    EXPECT_EQ(controls.ListData(FolioParseDlg::kList, 3), 3u);
    // Texts and data move together: row 1 now holds CBA with data 2, row 2 holds BHP with data 1.
    // The appended row brings its own data, 99.
    controls.ListSwap(FolioParseDlg::kList, 1, 2);
    controls.ListAppend(FolioParseDlg::kList, {L"ANZ"}, 99);
    ASSERT_EQ(list->GetItemCount(), 5);
    // row 3 is the short line, failed: its line alone, in the last column
    for (auto [row, code, data] : {std::tuple{1, "CBA", 2u}, {2, "BHP", 1u}, {3, "", 3u}, {4, "ANZ", 99u}}) {
      EXPECT_EQ(list->GetItemText(row, 0), code) << row;
      EXPECT_EQ(controls.ListCell(FolioParseDlg::kList, row, 0), plat::from_utf8(code)) << row;
      EXPECT_EQ(controls.ListData(FolioParseDlg::kList, row), data) << row;
    }
    EXPECT_TRUE(list->GetItemState(1, wxLIST_STATE_SELECTED)) << "the selection moves with its row";
    controls.ListClear(FolioParseDlg::kList);
    EXPECT_EQ(list->GetItemCount(), 0);
    view.Hide();
  }
  // Contracts lie in the folder of their date's year, under the contract note's number.
  QevmsgField c = f.tx.SelectItem(L"Y2023").SelectItem(L"C123");
  ASSERT_FALSE(c.IsVoid()) << f.tx.ToText();
  EXPECT_EQ(folio::ReadDouble(c, folio::kQty), 100);
  // The date 15/01/24 has a two-digit year and is filed under 2024.
  EXPECT_FALSE(f.tx.SelectItem(L"Y2024").SelectItem(L"C124").IsVoid());
  // the managed format stays in the account's settings
  CWSFolioParseTransDlg again(f.tx);
  // Declares the same settings item below the account again, and so finds what the first dialog
  // left there.
  QevmsgField set = again.Serialise();
  EXPECT_TRUE(set.Exists(L"Alt - CSV"));
  EXPECT_TRUE(set.Exists(L"Commsec - CSV"));
}
