// The account, folder, payment and bulk import dialogs over fake controls and a scripted asker.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs/frame/fakecontrols.h"
#include "dialogs/portfolio/accountdlg.h"
#include "dialogs/portfolio/folderdlg.h"
#include "dialogs/portfolio/paymentdlg.h"
#include "dialogs/portfolio/tests/foliofixture.h"
#include "dialogs/portfolio/tradeimport.h"
#include "halvex/event.h"
#include "peer/testing/peertest.h"
#include "platform/text.h"

using foliotest::Ole;

namespace {

// Holds a dialog together with the fake controls and the asker it runs on, so a test can drive it
// without a window. Constructing it only builds the parts; a test that wants the dialog filled
// calls Init, and may set the mode or replace hooks in between.
template <typename Dlg>
struct Open {
  template <typename... A>
  explicit Open(A&&... args) : dlg(std::forward<A>(args)...), fc(&dlg.Def()) {}
  // The controls must be attached before OnInitDialog, which fills them.
  Open& Init() {
    dlg.Attach(fc, asker);
    dlg.OnInitDialog();
    return *this;
  }
  // Types as a user does: the text changes and the dialog is told. Tests that call fc.Type
  // directly leave out the notice, which shows whether a later command reads the controls for
  // itself.
  void Type(int id, const std::wstring& text) {
    fc.Type(id, text);
    dlg.OnEdtChanged();
  }
  // The order of these members matters. Members are initialised as declared, and fc is built from
  // dlg.Def(), so the dialog has to come first.
  Dlg dlg;
  FakeControls fc;
  ScriptedAsker asker;
};

class FolioDialogs2 : public ::testing::Test {
 protected:
  // The event state is reached through a static call and outlives a single test, so it is cleared
  // here to keep one test's error out of the next.
  void TearDown() override { Zypevent::ClearZypevent(); }
  peertest::TextLog log;
};

std::wstring Attr(const QevmsgField& n, const wchar_t* name) {
  QevmsgObject o = n.r_Attr().SelectObject(name);
  return o.IsVoid() ? L"<none>" : QevmsgField(o).c_wstr();
}

// A portfolio file with one account made the old way: no "Positions" folder.
struct Folio {
  QevmsgField root{L"Folio"};
  QevmsgField account, tx, divns;
  Folio() {
    root.r_Attr().DeclareItem(folio::kFolioRoot);
    root.DeclareItem(L"Settings");  // a child of the root that is no account
    account.Seat(root.DeclareItem(L"Broker"));
    account.r_Attr().DeclareItem(folio::kAccount);
    account.r_Attr().DeclareItem(L"Description", QevmsgData(L"Main broker"));
    tx.Seat(account.DeclareItem(L"Transactions"));
    tx.r_Attr().DeclareItem(folio::kFolder);
    tx.r_Attr().DeclareItem(folio::kTransaction);
    // The two folders are incomplete in different ways: this one has no HIN and the dividends
    // folder has no AccNam. The first account test uses the gaps to tell kept values from added
    // defaults.
    tx.r_Attr().DeclareItem(L"AccId", QevmsgData(L"ACC-1"));
    tx.r_Attr().DeclareItem(L"AccNam", QevmsgData(L"J Citizen"));
    divns.Seat(account.DeclareItem(L"Dividends"));
    divns.r_Attr().DeclareItem(folio::kFolder);
    divns.r_Attr().DeclareItem(folio::kDividends);
    divns.r_Attr().DeclareItem(L"AccId", QevmsgData(L"DIV-1"));
    divns.r_Attr().DeclareItem(L"HIN", QevmsgData(L"X99"));
    // A second account, there so that a rename can run into a sibling's name.
    root.DeclareItem(L"Other").r_Attr().DeclareItem(folio::kAccount);
  }
};

}  // namespace

// ---- accounts ---------------------------------------------------------------------------------

TEST_F(FolioDialogs2, AccountOkOnAnOldAccountAddsOnlyWhatIsMissing) {
  Folio f;
  Open<CWSFolioAccountDlg> o(f.root, &f.account);
  o.Init();
  EXPECT_EQ(o.fc.texts[FolioAccountDlg::kName], L"Broker");
  EXPECT_EQ(o.fc.texts[FolioAccountDlg::kDescription], L"Main broker");
  EXPECT_EQ(o.fc.title, L"Workspace Portfolio Account Configuration Dialog - Broker");
  o.Type(FolioAccountDlg::kName, L"Broker2");
  EXPECT_EQ(o.fc.title, L"Workspace Portfolio Account Configuration Dialog - Broker2");
  // The old name is typed back before OK, so the checks that follow concern the completed folders
  // and not a rename.
  o.Type(FolioAccountDlg::kName, L"Broker");
  ASSERT_TRUE(o.dlg.OnOK());
  // The two folders of the fixture plus the "Positions" folder that OK adds.
  EXPECT_EQ(f.account.r_Desc().GetCount(), 3u);
  EXPECT_EQ(Attr(f.tx, L"AccId"), L"ACC-1");  // kept
  EXPECT_EQ(Attr(f.tx, L"HIN"), L"HIN");      // declared with its default
  EXPECT_EQ(Attr(f.divns, L"AccNam"), L"<Name>");
  EXPECT_EQ(Attr(f.divns, L"HIN"), L"X99");
  QevmsgField pos = f.account.SelectItem(L"Positions");
  ASSERT_FALSE(pos.IsVoid());
  EXPECT_TRUE(pos.r_Attr().Exists(folio::kPosition));
  EXPECT_TRUE(pos.r_Attr().Exists(folio::kFolder));
  EXPECT_TRUE(f.account.r_Attr().Exists(folio::kFolder));
  EXPECT_EQ(Attr(f.account, L"Description"), L"Main broker");
}

TEST_F(FolioDialogs2, AccountNamesTakenAreRefusedNewOrRenamed) {
  Folio f;
  struct Case {
    bool model;
    bool existing;
    const wchar_t* name;
    const wchar_t* text;
  } cases[] = {
      {false, false, L"settings", L"Portfolio account name already exists"},  // any child, case-blind
      {true, false, L"Broker", L"Modelling account name already exists"},
      {false, true, L"Other", L"Portfolio account name already exists"},  // a rename onto a sibling
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::to_utf8(c.name));
    const std::uint32_t before = f.root.r_Desc().GetCount();
    // The runner takes the base class, so the portfolio and the modelling dialog go through the
    // same steps. The name is typed without a change notice; OnOK has to read it and refuse it by
    // itself.
    auto run = [&](FolioAccountDlg& dlg, FakeControls& fc, ScriptedAsker& asker) {
      dlg.Attach(fc, asker);
      dlg.OnInitDialog();
      fc.Type(FolioAccountDlg::kName, c.name);
      EXPECT_FALSE(dlg.OnOK());
    };
    if (c.model) {
      CWSModelAccountDlg dlg(f.root, nullptr);
      FakeControls fc(&dlg.Def());
      ScriptedAsker asker;
      run(dlg, fc, asker);
    } else {
      CWSFolioAccountDlg dlg(f.root, c.existing ? &f.account : nullptr);
      FakeControls fc(&dlg.Def());
      ScriptedAsker asker;
      run(dlg, fc, asker);
    }
    // The message and the class that reported it are both required, so an error raised under the
    // other dialog's name would not pass.
    EXPECT_TRUE(log.Has({c.text, c.model ? L"CWSModelAccountDlg::OnOK" : L"CWSFolioAccountDlg::OnOK"})) << log.All();
    // A refusal must leave no trace: no child added below the root, and the existing account still
    // under its old name.
    EXPECT_EQ(f.root.r_Desc().GetCount(), before);
    EXPECT_STREQ(f.account.c_name(), L"Broker");
  }
  // a new name is placed below the root with the three folders
  Open<CWSModelAccountDlg> o(f.root, nullptr);
  o.Init();
  o.Type(FolioAccountDlg::kName, L"Model A");
  o.Type(FolioAccountDlg::kDescription, L"Trend trades");
  ASSERT_TRUE(o.dlg.OnOK());
  QevmsgField a = f.root.SelectItem(L"Model A");
  ASSERT_FALSE(a.IsVoid());
  // The dialog must hand out the very node placed in the tree, not a copy with the same content.
  EXPECT_TRUE(a.IsSame(o.dlg.Account()));
  EXPECT_EQ(Attr(a, L"Description"), L"Trend trades");
  EXPECT_TRUE(a.r_Attr().Exists(folio::kAccount));
  for (const wchar_t* n : {L"Transactions", L"Positions", L"Dividends"}) EXPECT_TRUE(a.Exists(n));
  EXPECT_EQ(Attr(a.SelectItem(L"Transactions"), L"AccId"), L"<AccountId>");
}

TEST_F(FolioDialogs2, AccountCancelLeavesOnlyTheDeclaredDescription) {
  Folio f;
  QevmsgField bare(f.root.DeclareItem(L"Bare"));
  // The text of the whole tree is kept for comparison. Opening the dialog declares an empty
  // description, so that one attribute is deleted again further down; what remains must equal this
  // text exactly.
  const std::wstring before = f.root.ToText();
  Open<CWSFolioAccountDlg> o(f.root, &bare);
  o.Init();
  o.fc.Type(FolioAccountDlg::kName, L"Renamed");
  // Cancel: the view closes without OnOK
  EXPECT_STREQ(bare.c_name(), L"Bare");
  EXPECT_EQ(Attr(bare, L"Description"), L"");
  bare.r_Attr().Delete(L"Description");
  EXPECT_EQ(f.root.ToText(), before);
}

// ---- folder dialogs ---------------------------------------------------------------------------

TEST_F(FolioDialogs2, FolderSearchFromTheFolderAYearFolderOrAContract) {
  foliotest::File f;
  QevmsgField year = f.Year(2024);
  QevmsgField contract = f.Add(2024, L"F20240315-B-BHP", L"BHP", L'B', Ole(2024, 3, 15), 100);
  // An entry inside a contract lies one level deeper than the search is expected to climb, which
  // makes it the failing case.
  QevmsgField entry(contract.DeclareItem(L"Deep"));
  struct Case {
    const char* what;
    QevmsgField start;
    bool found;
  } cases[] = {{"folder", f.tx, true}, {"year", year, true}, {"contract", contract, true}, {"too deep", entry, false}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Zypevent::ClearZypevent();
    // The log keeps growing over the cases, so each case compares the count with its own starting
    // value.
    const int before = log.Count(L"Folder synchronisation failed");
    Open<CWSFolioTransactionDlg> o(c.start);
    o.Init();
    // For each start that works, the dialog must end on the same transactions folder, however far
    // below it the search began.
    EXPECT_EQ(o.dlg.Folder().IsSame(f.tx), c.found);
    EXPECT_EQ(o.fc.texts[FolioFolderDlg::kAccId], c.found ? L"ACC-1" : L"");
    EXPECT_EQ(o.fc.texts[FolioFolderDlg::kHin], c.found ? L"H123" : L"");
    EXPECT_EQ(log.Count(L"Folder synchronisation failed") - before, c.found ? 0 : 1);
    if (!c.found) { EXPECT_TRUE(log.Has(L"CWSFolioTransactionDlg::SynchroniseFolders")) << log.All(); }
  }
  // OK writes the three texts; the title follows the id in this dialog only
  Open<CWSFolioTransactionDlg> o(contract);
  o.Init();
  o.Type(FolioFolderDlg::kAccId, L"ACC-2");
  EXPECT_EQ(o.fc.title, L"Portfolio Account - Transactions Configuration - ACC-2");
  ASSERT_TRUE(o.dlg.OnOK());
  EXPECT_EQ(Attr(f.tx, L"AccId"), L"ACC-2");
  // The index is the place of a control in the dialog's table, so inserting a row before it in Def
  // would make these three checks look at another control. The temporary dialogs live until the
  // end of each statement, long enough for the table to be read.
  EXPECT_TRUE(Open<CWSFolioTransactionDlg>(f.tx).dlg.Def().controls[2].notify);
  EXPECT_FALSE(Open<CWSModelTransactionDlg>(f.tx).dlg.Def().controls[2].notify);
  EXPECT_FALSE(Open<CWSFolioDividendsDlg>(f.tx).dlg.Def().controls[2].notify);
}

TEST_F(FolioDialogs2, DividendFolderDialogLooksForItsOwnMarker) {
  Folio f;
  Open<CWSFolioDividendsDlg> o(f.divns, &f.divns);
  o.Init();
  EXPECT_EQ(o.fc.texts[FolioFolderDlg::kAccId], L"DIV-1");
  // The fixture's dividends folder has no account name, so the box starts empty and OK has to
  // create the attribute.
  EXPECT_EQ(o.fc.texts[FolioFolderDlg::kAccName], L"");
  EXPECT_EQ(o.fc.title, L"Transaction Account Management Dialog - DIV-1");
  o.fc.Type(FolioFolderDlg::kAccName, L"Jo");
  ASSERT_TRUE(o.dlg.OnOK());
  EXPECT_EQ(Attr(f.divns, L"AccNam"), L"Jo");
  // Starting in the transactions folder must fail although a dividends folder lies beside it: the
  // search does not turn to siblings.
  Open<CWSFolioDividendsDlg> wrong(f.tx);
  wrong.Init();
  EXPECT_TRUE(log.Has({L"CWSFolioDividendsDlg::SynchroniseFolders", L"Folder synchronisation failed"})) << log.All();
}

// ---- payments ---------------------------------------------------------------------------------

namespace {
using Payment = Open<CWSFolioPaymentDlg>;
// Fills in a complete payment without telling the dialog of any change. The total is typed as 0 so
// that the dialog has to work it out, 1000 x 0.25 = 250 with the default arguments. Dates count in
// days, so the ex date falls 20 days before the payment date.
void Fill(Payment& o, const wchar_t* code, const wchar_t* ref, double payDate, const wchar_t* qty = L"1000",
          const wchar_t* perUnit = L"0.25") {
  o.fc.Type(CWSFolioPaymentDlg::kCode, code);
  o.fc.Type(CWSFolioPaymentDlg::kRefId, ref);
  o.fc.Type(CWSFolioPaymentDlg::kQty, qty);
  o.fc.Type(CWSFolioPaymentDlg::kUnitDivn, perUnit);
  o.fc.Type(CWSFolioPaymentDlg::kTotal, L"0");
  o.fc.SetDateTime(CWSFolioPaymentDlg::kPayDate, payDate);
  o.fc.SetDateTime(CWSFolioPaymentDlg::kExDate, payDate - 20);
}
}  // namespace

TEST_F(FolioDialogs2, PaymentInsertStoresTheDefaultTotalAndSwitchesToSave) {
  Folio f;
  Payment o(f.divns, nullptr);
  // The mode is set before Init because the first status update already takes the button text and
  // the enabled fields from it.
  o.dlg.m_nMode = CWSFolioPaymentDlg::kInsert;
  o.Init();
  EXPECT_EQ(o.fc.texts[CWSFolioPaymentDlg::kAction], L"Insert");
  // No code has been typed yet, so there is nothing that could be inserted.
  EXPECT_FALSE(o.fc.enabled[CWSFolioPaymentDlg::kAction]);
  EXPECT_EQ(o.fc.combos[CWSFolioPaymentDlg::kType].texts, (std::vector<std::wstring>{L"Final", L"Interim", L"Special"}));
  Fill(o, L"BHP", L"D-1", Ole(2024, 3, 15));
  o.fc.ComboSetSel(CWSFolioPaymentDlg::kType, 0);
  o.dlg.OnCommand(CWSFolioPaymentDlg::kAction);  // no status update since typing
  // The year folder and the name both come from the typed values: 15 March 2024 and BHP give
  // "Y2024" and "0315-BHP".
  QevmsgField p = f.divns.SelectItem(L"Y2024").SelectItem(L"0315-BHP");
  ASSERT_FALSE(p.IsVoid()) << f.divns.ToText();
  EXPECT_EQ(folio::ReadDouble(p, L"AmtTot"), 250);
  EXPECT_EQ(folio::ReadDouble(p, L"Qty"), 1000);
  EXPECT_EQ(folio::ReadText(p, L"DCRNo"), L"D-1");
  EXPECT_EQ(folio::ReadDouble(p, L"DtePayment"), Ole(2024, 3, 15));
  QevmsgField type = p.SelectItem(L"DivnTyp");
  EXPECT_EQ(type.c_uint(), unsigned(L'F'));
  EXPECT_TRUE(p.r_Attr().Exists(folio::kPayment));
  EXPECT_EQ(o.fc.texts[CWSFolioPaymentDlg::kAction], L"Save");
  EXPECT_EQ(o.dlg.m_nMode, CWSFolioPaymentDlg::kSave);
  // These fields are locked once the payment is stored; the code and the payment date also make up
  // its folder and its name.
  for (int id : {CWSFolioPaymentDlg::kCode, CWSFolioPaymentDlg::kExDate, CWSFolioPaymentDlg::kPayDate})
    EXPECT_FALSE(o.fc.enabled[id]) << id;
  EXPECT_TRUE(o.fc.enabled[CWSFolioPaymentDlg::kRefId]);
  EXPECT_EQ(o.fc.title, L"Payment Details Management Dialog - 0315-BHP");
  // Save writes the editable fields only; Return saves too
  o.fc.Type(CWSFolioPaymentDlg::kTotal, L"260");
  // The fake accepts text in a disabled box, so this checks that saving skips the code itself and
  // does not depend on the box being locked. The typed total of 260, in contrast, must replace the
  // computed 250.
  o.fc.Type(CWSFolioPaymentDlg::kCode, L"XXX");
  o.dlg.OnReturn();
  EXPECT_EQ(folio::ReadDouble(p, L"AmtTot"), 260);
  EXPECT_EQ(folio::ReadText(p, folio::kCde), L"BHP");
  ASSERT_TRUE(o.dlg.OnOK());
  EXPECT_FALSE(p.Exists(folio::kDescription));
}

TEST_F(FolioDialogs2, PaymentsOfOneCodeOnOneDayAreKeptApart) {
  Folio f;
  // Two payments that share code and day differ only in their reference. The second must be filed
  // under the next free name, "0315-BHP-1", and the first must stay as it was.
  for (const wchar_t* ref : {L"FINAL-1", L"SPECIAL-1"}) {
    Payment o(f.divns, nullptr);
    o.dlg.m_nMode = CWSFolioPaymentDlg::kInsert;
    o.Init();
    Fill(o, L"BHP", ref, Ole(2024, 3, 15));
    o.dlg.OnCommand(CWSFolioPaymentDlg::kAction);
  }
  QevmsgField year = f.divns.SelectItem(L"Y2024");
  ASSERT_EQ(year.r_Desc().GetCount(), 2u) << year.ToText();
  EXPECT_EQ(folio::ReadText(year.SelectItem(L"0315-BHP"), L"DCRNo"), L"FINAL-1");
  EXPECT_EQ(folio::ReadText(year.SelectItem(L"0315-BHP-1"), L"DCRNo"), L"SPECIAL-1");
  // the same payment entered again is refused
  Payment again(f.divns, nullptr);
  again.dlg.m_nMode = CWSFolioPaymentDlg::kInsert;
  again.Init();
  // The reference differs from the stored "FINAL-1" only in case and must still count as the same
  // payment.
  Fill(again, L"BHP", L"final-1", Ole(2024, 3, 15));
  EXPECT_FALSE(again.dlg.OnOK());
  EXPECT_TRUE(log.Has({L"CWSFolioPaymentDlg::OnOK", L"Contract Identification already exists"})) << log.All();
  EXPECT_EQ(year.r_Desc().GetCount(), 2u);
}

TEST_F(FolioDialogs2, PaymentOkWithoutInsertFilesThePaymentOrRefuses) {
  Folio f;
  {
    Payment o(f.divns, nullptr);
    o.dlg.m_nMode = CWSFolioPaymentDlg::kInsert;
    o.Init();
    // With only a comment typed, the payment can't be filed. OK must ask one question, answered
    // here with OK, then keep the dialog open and add nothing to the folder.
    o.fc.Type(CWSFolioPaymentDlg::kComments, L"no code");
    o.asker.Push(AskAnswer::OK);
    EXPECT_FALSE(o.dlg.OnOK());
    EXPECT_EQ(o.asker.Asked().size(), 1u);
    EXPECT_EQ(f.divns.r_Desc().GetCount(), 0u) << f.divns.ToText();
  }
  Payment o(f.divns, nullptr);
  o.dlg.m_nMode = CWSFolioPaymentDlg::kInsert;
  o.Init();
  Fill(o, L"CBA", L"R-9", Ole(2023, 9, 28));
  o.fc.Type(CWSFolioPaymentDlg::kComments, L"interim");
  // OK is pressed without the Insert button before it, so OK has to file the payment and work out
  // its total of 250 alone.
  ASSERT_TRUE(o.dlg.OnOK());
  QevmsgField p = f.divns.SelectItem(L"Y2023").SelectItem(L"0928-CBA");
  ASSERT_FALSE(p.IsVoid()) << f.divns.ToText();
  EXPECT_EQ(folio::ReadDouble(p, L"AmtTot"), 250);
  EXPECT_EQ(folio::ReadText(p, folio::kComments), L"interim");
  EXPECT_FALSE(p.Exists(folio::kDescription));
  // No entry without a name may stay behind in the dividends folder once the payment has been
  // filed.
  EXPECT_FALSE(f.divns.Exists(L""));
}

TEST_F(FolioDialogs2, PaymentOpenedForEditReadsItsFields) {
  Folio f;
  QevmsgField year = folio::DeclareYearFolder(f.divns, Ole(2024, 3, 15));
  QevmsgField p(year.DeclareItem(L"0315-BHP", QevmsgData(L"0315-BHP")));
  p.DeclareItem(L"Cde", QevmsgData(L"BHP"));
  p.DeclareItem(L"CpyDsc", QevmsgData(L"BHP Group"));
  // A quantity with a fraction is shown cut off, as 400, where rounding would give 401.
  p.DeclareItem(L"Qty", QevmsgData(400.7));
  p.DeclareItem(L"DivnTyp", folio::TradeTypeValue(L'S'));
  Payment o(p, &p);
  o.dlg.m_nMode = CWSFolioPaymentDlg::kSave;
  o.Init();
  // The payment holds no account id of its own; the text has to come from the dividends folder two
  // levels above it.
  EXPECT_EQ(o.fc.texts[CWSFolioPaymentDlg::kAccId], L"DIV-1");
  EXPECT_EQ(o.fc.texts[CWSFolioPaymentDlg::kStockName], L"BHP Group");
  EXPECT_EQ(o.fc.texts[CWSFolioPaymentDlg::kQty], L"400");
  auto& type = o.fc.combos[CWSFolioPaymentDlg::kType];
  // The selection is checked first because -1 would index outside the texts on the next line.
  ASSERT_GE(type.sel, 0);
  EXPECT_EQ(type.texts[type.sel], L"Special");
  EXPECT_EQ(folio::ReadText(p, folio::kDescription), L"<Description>");  // declared while open
}

// ---- bulk imports -----------------------------------------------------------------------------

namespace {

// Four lines: a heading, two complete trades and a line that breaks off after 5 of the 11 columns.
// A parse with the "Commsec - CSV" format therefore shows four rows but gives two records. The
// amounts with a thousands comma are quoted, and one date has a two-digit year.
const char* const kBrokerFile =
    "Code,Company,Date,Type,Quantity,Unit Price,Trade Value,Brokerage,GST,Contract Note,Total Value\r\n"
    "BHP,\"BHP GROUP LIMITED\",03/07/2023,B,100,45.10,\"4,510.00\",19.95,1.81,C123,\"4,531.76\"\r\n"
    "CBA,COMMONWEALTH,15/01/24,S,50,100.00,5000.00,29.95,2.72,C124,4970.05\r\n"
    "NAB,NATIONAL,01/02/2023,B,10\r\n";

std::wstring WriteFixture(const char* name, const std::string& bytes) {
  // The file is written in binary mode so that the line ends stay as given on every platform. The
  // stream is a temporary, closed at the end of its statement, so the file is complete when the
  // path is returned.
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return plat::from_utf8(path);
}

// Replaces the two hooks that would open further dialogs. Choosing a file always gives the given
// path, and managing the formats adds "Alt - CSV", which reads only a code, a date and a contract
// number. The path is copied into the hook, but manageCalls is a pointer, so a counter passed in
// must outlive the hook's use.
template <typename Dlg>
void Wire(Open<Dlg>& o, std::wstring path, int* manageCalls = nullptr) {
  o.dlg.chooseFile = [path](const std::wstring& title, const std::wstring& filter, std::wstring& out) {
    EXPECT_EQ(title, L"Import File");
    EXPECT_NE(filter.find(L"(.Kelm#Transactions)|*.Kelm#Transactions"), std::wstring::npos);
    out = path;
    return true;
  };
  o.dlg.manage = [manageCalls](QevmsgField& set, const std::wstring&) {
    if (manageCalls) ++*manageCalls;
    QevmsgField e(set.DeclareItem(L"Alt - CSV"));
    e.r_Attr().DeclareItem(L"Parse", QevmsgData(L"<Code>[,]<DD>/<MM>/<YYYY>[,]<ContractNo>"));
    return dlgframe::kIdOk;
  };
}

}  // namespace

TEST_F(FolioDialogs2, TradeImportParsesSavesAndRemembers) {
  Folio f;
  const std::wstring path = WriteFixture("i76-trades.csv", kBrokerFile);
  {
    // The block destroys the dialog before the results are examined, so what is checked afterwards
    // is what the tree itself holds.
    Open<CWSFolioParseTransDlg> o(f.tx);
    o.dlg.Serialise();
    Wire(o, path);
    o.Init();
    auto& style = o.fc.combos[FolioParseDlg::kStyle];
    ASSERT_EQ(style.texts, std::vector<std::wstring>{L"Commsec - CSV"});
    // A fresh account has no remembered format, so nothing is selected, although only one choice
    // exists.
    EXPECT_EQ(style.sel, -1);
    o.fc.ComboSetSel(FolioParseDlg::kStyle, 0);
    o.dlg.OnEdtChanged();
    EXPECT_EQ(o.fc.texts[FolioParseDlg::kTemplate], ParserDefaultTransactions().parse);
    EXPECT_EQ(o.fc.lists[FolioParseDlg::kList].columns.size(), 14u);
    // The buttons open one after the other: parsing needs a format and a file, and saving needs
    // parsed records.
    EXPECT_FALSE(o.fc.enabled[FolioParseDlg::kParse]);
    o.dlg.OnCommand(FolioParseDlg::kBrowse);
    EXPECT_TRUE(o.fc.enabled[FolioParseDlg::kParse]);
    EXPECT_FALSE(o.fc.enabled[FolioParseDlg::kSave]);
    o.dlg.OnCommand(FolioParseDlg::kParse);
    EXPECT_EQ(o.dlg.RecordCount(), 2u);
    // The list shows all four lines of the file, including the heading and the broken line, so the
    // first trade stands in row 1.
    ASSERT_EQ(o.fc.ListCount(FolioParseDlg::kList), 4);
    EXPECT_EQ(o.fc.ListCell(FolioParseDlg::kList, 1, 0), L"BHP");
    EXPECT_TRUE(o.fc.enabled[FolioParseDlg::kSave]);
    EXPECT_EQ(o.fc.title, L"Transactions Bulk Import - J Citizen");
    o.dlg.OnCommand(FolioParseDlg::kSave);
  }
  QevmsgField c = f.tx.SelectItem(L"Y2023").SelectItem(L"C123");
  ASSERT_FALSE(c.IsVoid()) << f.tx.ToText();
  EXPECT_TRUE(c.r_Attr().Exists(folio::kContract));
  EXPECT_EQ(folio::ReadText(c, folio::kCpyDsc), L"BHP GROUP LIMITED");
  EXPECT_DOUBLE_EQ(folio::ReadDouble(c, folio::kTotVal), 4531.76);
  EXPECT_EQ(folio::ReadTradeType(c), L'B');
  EXPECT_FALSE(f.tx.SelectItem(L"Y2024").SelectItem(L"C124").IsVoid());
  EXPECT_EQ(Attr(f.tx, L"Filename"), path);
  EXPECT_EQ(Attr(f.tx, L"Format"), L"Commsec - CSV");

  // reopened: the last file and format; the account's parser set keeps a managed format, while
  // "Commsec - CSV" gets its template back
  QevmsgField set;
  {
    Open<CWSFolioParseTransDlg> o(f.tx);
    // The handle to the parser set is kept outside the block, so the test can still reach the set
    // after this dialog has closed.
    set.Seat(o.dlg.Serialise());
    int calls = 0;
    Wire(o, path, &calls);
    o.Init();
    EXPECT_EQ(o.fc.texts[FolioParseDlg::kPath], path);
    ASSERT_EQ(o.fc.combos[FolioParseDlg::kStyle].sel, 0);
    o.dlg.OnCommand(FolioParseDlg::kManage);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(o.fc.combos[FolioParseDlg::kStyle].texts,
              (std::vector<std::wstring>{L"Alt - CSV", L"Commsec - CSV"}));
    // The new format is listed before the old one, so the selection has to move from 0 to 1 to
    // stay on the same format.
    ASSERT_EQ(o.fc.combos[FolioParseDlg::kStyle].sel, 1);
    // The stored template is spoilt on purpose. The next opening must put the default back for
    // "Commsec - CSV" and still keep the added "Alt - CSV".
    set.SelectItem(L"Commsec - CSV").r_Attr().DeclareItem(L"Parse", QevmsgData(L"<Code>"), 1);
  }
  Open<CWSFolioParseTransDlg> o(f.tx);
  o.dlg.Serialise();
  o.Init();
  EXPECT_EQ(o.fc.combos[FolioParseDlg::kStyle].texts, (std::vector<std::wstring>{L"Alt - CSV", L"Commsec - CSV"}));
  EXPECT_EQ(o.fc.texts[FolioParseDlg::kTemplate], ParserDefaultTransactions().parse);
  EXPECT_EQ(QevmsgField(set.SelectItem(L"Commsec - CSV").r_Attr().SelectObject(L"Parse")).c_wstr(),
            std::wstring(ParserDefaultTransactions().parse));
}

namespace {

// The list as the dialog showed it when it copied every cell of the parse into it: each cell of the
// view under the list's columns, and a row's data its index.
::testing::AssertionResult ShowsTheParse(FakeControls& fc, const ParseListView& view) {
  const int rows = fc.ListCount(FolioParseDlg::kList), columns = int(fc.lists[FolioParseDlg::kList].columns.size());
  if (rows != view.GetItemCount()) return ::testing::AssertionFailure() << rows << " rows, the parse has " << view.GetItemCount();
  if (columns != int(view.Columns().size())) return ::testing::AssertionFailure() << columns << " columns";
  for (int r = 0; r < rows; ++r) {
    if (fc.ListData(FolioParseDlg::kList, r) != std::uint64_t(r)) return ::testing::AssertionFailure() << "the data of row " << r;
    // The loop runs one column past the last and expects an empty text there, which checks that
    // the list does not answer for columns it does not have.
    for (int c = 0; c <= columns; ++c) {
      const std::wstring want = c < columns ? view.GetItemText(r, c) : std::wstring();
      if (fc.ListCell(FolioParseDlg::kList, r, c) != want)
        return ::testing::AssertionFailure() << "row " << r << " column " << c << ": \""
                                             << plat::to_utf8(fc.ListCell(FolioParseDlg::kList, r, c)) << "\", not \""
                                             << plat::to_utf8(want) << "\"";
    }
  }
  // The same check for rows: the first row after the end must read as empty.
  if (!fc.ListCell(FolioParseDlg::kList, rows, 0).empty()) return ::testing::AssertionFailure() << "a cell past the rows";
  return ::testing::AssertionSuccess();
}

}  // namespace

// The list reads its rows from the parse as it shows them: rows kept as their line, lines of other
// scripts, a re-parse and a new format choice show what the parse holds, cell for cell.
TEST_F(FolioDialogs2, TradeImportListShowsTheParseCellForCell) {
  Folio f;
  // Two lines are added to the broker file: a complete trade whose company has characters outside
  // ASCII, and a line of three columns that only the "Alt - CSV" format can read. That makes six
  // rows, with the new trade in row 4 and the short line in row 5.
  const std::wstring path = WriteFixture(
      "i76-trades-utf8.csv", std::string("\xEF\xBB\xBF") + kBrokerFile +
                                 "WOW,\"CAF\xC3\x89 \xE6\xA0\xAA\xE5\xBC\x8F \xF0\x9F\x99\x82\",04/07/2023,S,7,"
                                 "1.50,10.50,19.95,1.81,C125,-11.26\r\n"
                                 "XYZ,03/07/2023,C999\r\n");
  Open<CWSFolioParseTransDlg> o(f.tx);
  o.dlg.Serialise();
  Wire(o, path);
  o.Init();
  o.fc.ComboSetSel(FolioParseDlg::kStyle, 0);
  o.dlg.OnEdtChanged();
  o.dlg.OnCommand(FolioParseDlg::kBrowse);
  o.dlg.OnCommand(FolioParseDlg::kParse);
  // The two trades of the broker file and the added one. The heading, the broken line and the
  // three-column line are shown but give no record.
  ASSERT_EQ(o.dlg.RecordCount(), 3u);
  EXPECT_TRUE(ShowsTheParse(o.fc, o.dlg.List()));
  const auto& columns = o.fc.lists[FolioParseDlg::kList].columns;
  ASSERT_EQ(columns.size(), 14u);
  // The last column holds the whole line as it stood in the file, quotes included.
  const int line = int(columns.size()) - 1;
  EXPECT_EQ(o.fc.ListCell(FolioParseDlg::kList, 1, 0), L"BHP");
  EXPECT_EQ(o.fc.ListCell(FolioParseDlg::kList, 4, 0), L"WOW");
  EXPECT_EQ(o.fc.ListCell(FolioParseDlg::kList, 4, line),
            L"WOW,\"CAF\u00C9 \u682A\u5F0F \U0001F642\",04/07/2023,S,7,1.50,10.50,19.95,1.81,C125,-11.26");
  // The company is looked for in every column but the last, so the test does not depend on where
  // the format places it. The last is left out because it holds the whole line.
  bool company = false;
  for (int c = 0; c < line; ++c) company |= o.fc.ListCell(FolioParseDlg::kList, 4, c) == L"CAF\u00C9 \u682A\u5F0F \U0001F642";
  EXPECT_TRUE(company) << "no cell holds the company of the line in other scripts";
  // a selection and a parse again: the list is given the new rows
  o.fc.ListSelect(FolioParseDlg::kList, 2);
  o.dlg.OnCommand(FolioParseDlg::kParse);
  EXPECT_TRUE(ShowsTheParse(o.fc, o.dlg.List()));
  EXPECT_EQ(o.fc.lists[FolioParseDlg::kList].selected, std::vector<bool>(6, false)) << "a selection past the refill";
  // another format: its columns and no rows, then its own parse of the same file
  o.dlg.OnCommand(FolioParseDlg::kManage);
  o.fc.ComboSetSel(FolioParseDlg::kStyle, 0);
  o.dlg.OnEdtChanged();
  ASSERT_EQ(o.fc.ComboText(FolioParseDlg::kStyle, 0), L"Alt - CSV");
  // Choosing another format must drop the rows of the old parse at once, since they were made for
  // other columns.
  EXPECT_EQ(o.fc.ListCount(FolioParseDlg::kList), 0);
  EXPECT_EQ(o.fc.ListCell(FolioParseDlg::kList, 1, 0), L"");
  EXPECT_TRUE(ShowsTheParse(o.fc, o.dlg.List()));
  o.dlg.OnCommand(FolioParseDlg::kParse);
  // Only the three-column line fits this format, so the same file now gives a single record, in
  // row 5.
  EXPECT_EQ(o.dlg.RecordCount(), 1u);
  EXPECT_LT(o.fc.lists[FolioParseDlg::kList].columns.size(), 14u);
  EXPECT_TRUE(ShowsTheParse(o.fc, o.dlg.List()));
  EXPECT_EQ(o.fc.ListCell(FolioParseDlg::kList, 5, 0), L"XYZ");
}

TEST_F(FolioDialogs2, SaveOverwritesStoredContractsOnlyWhenAsked) {
  // one record at a time, and a run of records through the saver that looks names up once
  for (bool run : {false, true}) {
    SCOPED_TRACE(run);
    Folio f;
    TradeRecordSaver saver(f.tx);
    // Both ways of saving go through one call, so every check below applies to each of them.
    auto save = [&](const STransData& r, bool overwrite) {
      return run ? saver.Save(r, overwrite) : SaveTradeRecord(f.tx, r, overwrite);
    };
    STransData r;
    r.code = L"BHP";
    r.contractNo = L"C123";
    r.date = Ole(2023, 7, 3);
    r.bos = L'B';
    r.quantity = 100;
    r.totalValue = 4531.76;
    // a contract stored before, its number written in another case
    QevmsgField year = folio::DeclareYearFolder(f.tx, r.date);
    // The stored contract has a stamp of 1.0, an attribute value of 7 and a quantity of 100. These
    // are marks: each check below shows whether a save kept the value or replaced it.
    QevmsgField c(year.DeclareItem(L"c123", QevmsgData(1.0)));
    c.r_Attr().DeclareItem(folio::kContract, QevmsgData(std::int32_t{7}));
    c.DeclareItem(folio::kQty, QevmsgData(100.0));
    r.quantity = 200;
    ASSERT_TRUE(save(r, false));
    EXPECT_EQ(folio::ReadDouble(c, folio::kQty), 100);  // kept
    // The code may be missing or filled in after a save without overwrite, but it may not hold
    // anything other than the record's code.
    EXPECT_FALSE(c.Exists(folio::kCde) && folio::ReadText(c, folio::kCde) != L"BHP");
    EXPECT_GT(c.c_double(), 40000);  // the stamp is always renewed
    EXPECT_EQ(QevmsgField(c.r_Attr().SelectObject(folio::kContract)).c_int(), 7);
    ASSERT_TRUE(save(r, true));
    EXPECT_EQ(folio::ReadDouble(c, folio::kQty), 200);
    EXPECT_DOUBLE_EQ(folio::ReadDouble(c, folio::kTotVal), 4531.76);
    // The number "C123" must have found the stored "c123"; a comparison that minds case would have
    // added a second contract.
    EXPECT_EQ(year.r_Desc().GetCount(), 1u);
    // a new contract of another year gets its year folder
    STransData next = r;
    next.contractNo = L"C200";
    next.date = Ole(2024, 1, 2);
    ASSERT_TRUE(save(next, false));
    QevmsgField n = f.tx.SelectItem(L"Y2024").SelectItem(L"C200");
    ASSERT_FALSE(n.IsVoid());
    EXPECT_EQ(folio::ReadDouble(n, folio::kQty), 200);
    EXPECT_TRUE(n.r_Attr().Exists(folio::kContract));
    EXPECT_TRUE(f.tx.SelectItem(L"Y2024").r_Attr().Exists(folio::kFolder));
    // a record without a contract number or a date is never saved
    STransData none = r;
    none.contractNo.clear();
    EXPECT_FALSE(save(none, true));
    none = r;
    none.date = 0;
    EXPECT_FALSE(save(none, true));
    // The two refused records must not have left a folder behind: only Y2023 and Y2024 exist.
    EXPECT_EQ(f.tx.r_Desc().GetCount(), 2u);
  }
}

TEST_F(FolioDialogs2, SaverFilesARunAsRecordByRecordSavingDoes) {
  // Folders that already hold contracts (one name twice, one in another case, one outside ASCII, a
  // list node) and a run with repeats in other cases and enough contracts in one year that the
  // saver's index grows several times: the saver's folder must be the record-by-record one.
  auto prepare = [](Folio& f) {
    QevmsgField y23 = folio::DeclareYearFolder(f.tx, Ole(2023, 1, 5));
    y23.r_Desc().PushBackList();
    for (const wchar_t* name : {L"c7", L"C7", L"\u00c4-9", L"Old"}) {
      QevmsgField c(y23.r_Desc().PushBack(name, QevmsgData(1.0)));
      c.DeclareItem(folio::kQty, QevmsgData(5.0));
    }
  };
  std::vector<STransData> run;
  auto add = [&](const std::wstring& no, double date, double qty) {
    STransData r;
    r.code = L"BHP";
    r.contractNo = no;
    r.date = date;
    r.bos = L'S';
    r.quantity = qty;
    run.push_back(r);
  };
  // The days stay at 28 or below, so every date exists in every month. The repeats go back 40
  // places: i = 49 adds "n9", which has to meet the "N9" saved earlier, and the negative quantity
  // shows whether it was overwritten.
  for (int i = 0; i < 300; ++i) {
    add(L"N" + std::to_wstring(i), Ole(2023, 1 + i % 12, 1 + i % 28), i);
    if (i % 7 == 0) add(L"M" + std::to_wstring(i), Ole(2020 + i % 3, 3, 4), i);  // other years between
    if (i % 50 == 49) add(L"n" + std::to_wstring(i - 40), Ole(2023, 2, 2), -i);  // a repeat, other case
  }
  add(L"C7", Ole(2023, 4, 4), 70);
  add(L"\u00e4-9", Ole(2023, 4, 4), 90);
  add(L"", Ole(2023, 4, 4), 1);  // no number: not saved
  for (bool overwrite : {false, true}) {
    SCOPED_TRACE(overwrite);
    Folio one, many;
    prepare(one);
    prepare(many);
    // A single saver serves the whole run, so what it remembers of earlier records is used for
    // later ones, while the other tree is searched afresh for each record. Their return values
    // must agree as well, including for the record without a number.
    TradeRecordSaver saver(many.tx);
    for (const STransData& r : run)
      EXPECT_EQ(saver.Save(r, overwrite), SaveTradeRecord(one.tx, r, overwrite)) << r.contractNo;
    // the stamps are the clock's: set alike before comparing
    for (Folio* f : {&one, &many})
      for (std::uint32_t y = 0; y < f->tx.r_Desc().GetCount(); ++y) {
        QevmsgField year = f->tx.r_Desc().GetAt(y);
        for (std::uint32_t i = 0; i < year.r_Desc().GetCount(); ++i) year.r_Desc().GetAt(i).SetData(QevmsgData(2.0));
      }
    EXPECT_EQ(many.tx.ToText(), one.tx.ToText());
    // The year holds the list node, the four prepared contracts and the 300 numbered ones. The
    // repeats, "C7" and the name outside ASCII must therefore all have found an existing contract;
    // each one missed would raise the count.
    EXPECT_EQ(many.tx.SelectItem(L"Y2023").r_Desc().GetCount(), 1u + 4u + 300u);
  }
}

TEST_F(FolioDialogs2, DividendImportRebuildsItsFormatsAtEveryOpening) {
  Folio f;
  const std::wstring path = WriteFixture("i76-divns.csv", kBrokerFile);
  QevmsgField formats(f.root.r_Attr().DeclareItem(L"ParseFormats"));
  // A leftover format that opening the dialog must remove; only the default one may remain.
  formats.DeclareItem(L"Stale");
  {
    Open<CWSFolioParseDivnsDlg> o(formats, f.divns);
    Wire(o, path);
    o.Init();
    EXPECT_EQ(formats.r_Desc().GetCount(), 1u);
    EXPECT_EQ(o.fc.combos[FolioParseDlg::kStyle].texts, std::vector<std::wstring>{L"Commsec - CSV"});
    o.dlg.OnCommand(FolioParseDlg::kManage);
    EXPECT_EQ(o.fc.combos[FolioParseDlg::kStyle].texts.size(), 2u);
    // "Alt - CSV" was added in front, so index 1 is the default format, the one that can read the
    // broker file.
    o.fc.ComboSetSel(FolioParseDlg::kStyle, 1);
    o.dlg.OnEdtChanged();
    EXPECT_EQ(o.fc.lists[FolioParseDlg::kList].columns[0].width, 40);  // the dividend widths
    EXPECT_EQ(o.fc.lists[FolioParseDlg::kList].columns.back().width, 200);
    o.dlg.OnCommand(FolioParseDlg::kBrowse);
    o.dlg.OnCommand(FolioParseDlg::kParse);
    ASSERT_EQ(o.fc.ListCount(FolioParseDlg::kList), 4);
    EXPECT_EQ(o.fc.ListCell(FolioParseDlg::kList, 3, 0), L"");  // the short line, failed
    ASSERT_EQ(o.dlg.RecordCount(), 2u);
    o.dlg.OnCommand(FolioParseDlg::kSave);
  }
  QevmsgField c = f.divns.SelectItem(L"Y2023").SelectItem(L"C123");
  ASSERT_FALSE(c.IsVoid()) << f.divns.ToText();
  EXPECT_TRUE(c.r_Attr().Exists(folio::kContract));
  // The format added through the manage hook is gone when the dialog opens again, unlike in the
  // transactions import, which keeps it.
  Open<CWSFolioParseDivnsDlg> o(formats, f.divns);
  o.Init();
  EXPECT_EQ(o.fc.combos[FolioParseDlg::kStyle].texts, std::vector<std::wstring>{L"Commsec - CSV"});
}

TEST_F(FolioDialogs2, AFileThatCannotBeOpenedIsReportedByName) {
  Folio f;
  Open<CWSFolioParseTransDlg> o(f.tx);
  o.dlg.Serialise();
  Wire(o, L"/nonexistent/i76.csv");
  o.Init();
  o.fc.ComboSetSel(FolioParseDlg::kStyle, 0);
  o.dlg.OnEdtChanged();
  o.dlg.OnCommand(FolioParseDlg::kBrowse);
  // The hook hands out a path that does not exist, so the failure shows only when the parse opens
  // the file. The report must name that file, since the user chose it some steps earlier.
  o.dlg.OnCommand(FolioParseDlg::kParse);
  EXPECT_TRUE(log.Has({L"CWSFolioParseTransDlg::OnBnClickedParse", L"/nonexistent/i76.csv"})) << log.All();
  EXPECT_EQ(o.fc.ListCount(FolioParseDlg::kList), 0);
  // The failed parse leaves the list empty, but the columns set by the format choice stay.
  EXPECT_EQ(o.fc.lists[FolioParseDlg::kList].columns.size(), 14u);
}
