// The contract, sell and booking dialogs over fake controls and a scripted asker, and the
// stock-details answer over a plain hub.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "dialogs/frame/fakecontrols.h"
#include "dialogs/portfolio/bookingdlg.h"
#include "dialogs/portfolio/contractdlg.h"
#include "dialogs/portfolio/selldlg.h"
#include "dialogs/portfolio/tests/foliofixture.h"
#include "halvex/event.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/core/zypeermsg.h"
#include "peer/testing/peertest.h"
#include "platform/msgsink.h"
#include "platform/text.h"
#include "uihelpers/apphelpers.h"

using foliotest::Booked;
using foliotest::BookingsHold;
using foliotest::Entry;
using foliotest::EntryCount;
using foliotest::File;
using foliotest::Ole;

namespace {

// Dates are held as doubles. This one falls in 2024, so contracts dated with it belong in folder
// Y2024, and generated names carry 20240315.
const double kMar15 = Ole(2024, 3, 15);

// Nothing is launched: each request is recorded with a prefix for the route it took, so a test can
// check both the address and the method chosen. The comma expression then returns true, so the
// dialog sees a successful open.
class RecordingOpener : public AddressOpener {
 public:
  std::vector<std::wstring> opened;
  bool OpenWeb(const std::wstring& url) override { return opened.push_back(L"web " + url), true; }
  bool PostToApp(const std::wstring& url) override { return opened.push_back(L"app " + url), true; }
  bool OpenFile(const std::wstring& path) override { return opened.push_back(L"file " + path), true; }
};

// A dialog model attached to fake controls, opened as the program opens it.
template <typename Dlg>
struct Open {
  // The arguments go straight to the dialog's constructor, and the fake controls are built from
  // that dialog's own definition.
  template <typename... A>
  explicit Open(int mode, A&&... args) : dlg(std::forward<A>(args)...), fc(&dlg.Def()) {
    // Mode and opener are set before OnInitDialog because opening fills the controls according to
    // the mode, for instance the Action label, which reads Insert, Save or nothing.
    dlg.m_nMode = mode;
    dlg.opener = &opener;
    dlg.Attach(fc, asker);
    dlg.OnInitDialog();
  }
  // Sets the text and then tells the dialog, which recomputes defaults and button states. Tests
  // that call fc.Type directly skip this explicit notice, either to batch several edits or because
  // they go on to press a button.
  void Type(int id, const std::wstring& text) {
    fc.Type(id, text);
    dlg.OnEdtChanged();
  }
  // Must stay ahead of fc: members are initialised in declaration order, and fc is constructed
  // from dlg.Def().
  Dlg dlg;
  FakeControls fc;
  ScriptedAsker asker;
  RecordingOpener opener;
};

// GoogleTest builds a new fixture for each test, so log holds one test's events. TearDown clears
// the shared event state before the log member is destroyed.
class FolioDialogs : public ::testing::Test {
 protected:
  void TearDown() override { Zypevent::ClearZypevent(); }
  peertest::TextLog log;
};

using Contract = Open<CWSFolioContractDlg>;
using Sell = Open<CWSTradeSellDlg>;

}  // namespace

TEST_F(FolioDialogs, ANewContractIsInsertedUnderItsFreeName) {
  File f;
  // Seeds the base name and its first suffix as taken. The dialog must therefore count on past -1
  // and file the new contract as F20240315-B-XYZ-2.
  QevmsgField year = f.Year(2024);
  year.r_Desc().PushBack(L"F20240315-B-XYZ");
  year.r_Desc().PushBack(L"F20240315-B-XYZ-1");
  Contract o(FolioTradeDlg::kInsert, L'F', f.tx, nullptr);
  EXPECT_EQ(o.fc.texts[FolioTradeDlg::kAccId], L"ACC-1");
  EXPECT_EQ(o.fc.texts[FolioTradeDlg::kAccName], L"J Citizen");
  EXPECT_EQ(o.fc.texts[FolioTradeDlg::kHin], L"H123");
  EXPECT_EQ(o.fc.texts[FolioTradeDlg::kAction], L"Insert");
  EXPECT_EQ(o.fc.ComboText(FolioTradeDlg::kBuySell, o.fc.combos[FolioTradeDlg::kBuySell].sel), L"Buy");
  // Item data is unsigned 64-bit, so the second entry's -1 has to be compared in its wrapped form.
  EXPECT_EQ(o.fc.combos[FolioTradeDlg::kBuySell].data, (std::vector<std::uint64_t>{1, std::uint64_t(-1)}));
  EXPECT_TRUE(o.fc.enabled[FolioTradeDlg::kCode]);
  // Action waits for both the code and the contract id
  EXPECT_FALSE(o.fc.enabled[FolioTradeDlg::kAction]);
  o.Type(FolioTradeDlg::kCode, L"XYZ");
  EXPECT_FALSE(o.fc.enabled[FolioTradeDlg::kAction]);
  o.Type(FolioTradeDlg::kCntNum, L"N-1");
  EXPECT_TRUE(o.fc.enabled[FolioTradeDlg::kAction]);
  o.fc.SetDateTime(FolioTradeDlg::kDate, kMar15);
  // The quantity goes in without a notice. The unit price typed next sends one for both, and the
  // default trade value becomes 100 * 2.5 = 250.00.
  o.fc.Type(FolioTradeDlg::kQty, L"100");
  o.Type(FolioTradeDlg::kUnitPrice, L"2.5");
  EXPECT_EQ(o.fc.texts[FolioTradeDlg::kTrdVal], L"250.00") << "the default trade value";
  o.fc.Type(FolioTradeDlg::kTotVal, L"269.95");
  // Return is Action in this mode
  o.dlg.OnReturn();
  // The contract is looked up by the name it should have received. If it is void the test stops
  // here, since the reads below would have nothing to read.
  QevmsgField c = year.SelectItem(L"F20240315-B-XYZ-2");
  ASSERT_FALSE(c.IsVoid()) << year.ToText();
  EXPECT_TRUE(c.r_Attr().Exists(folio::kContract));
  EXPECT_EQ(folio::ReadTradeType(c), L'B');
  EXPECT_EQ(folio::ReadDouble(c, folio::kDte), kMar15);
  // The trade value was never typed, so the stored 250 is the computed default. Inserting also
  // fills the booked trade and total values, while the booked quantity stays 0 because nothing has
  // been allocated.
  EXPECT_EQ(folio::ReadDouble(c, folio::kTrdVal), 250);
  EXPECT_EQ(folio::ReadDouble(c, folio::kTrdValBkd), 250);
  EXPECT_EQ(folio::ReadDouble(c, folio::kTotValBkd), 269.95);
  EXPECT_EQ(folio::ReadDouble(c, folio::kQtyBkd), 0);
  EXPECT_TRUE(c.Exists(folio::kBkd));
  // A successful insert switches the dialog to save mode. Without that switch, the OnOK below
  // would insert a second contract instead of updating this one.
  EXPECT_EQ(o.dlg.m_nMode, FolioTradeDlg::kSave);
  EXPECT_EQ(o.fc.texts[FolioTradeDlg::kAction], L"Save");
  EXPECT_EQ(o.fc.title, L"Portfolio BUY Transaction - F20240315-B-XYZ-2");
  EXPECT_EQ(o.fc.texts[FolioTradeDlg::kStatus], L"OPEN");
  EXPECT_GT(c.c_double(), 40000) << "touched";
  ASSERT_TRUE(o.dlg.OnOK());
  // Three entries are the two seeded names plus the one inserted by Return.
  EXPECT_EQ(year.r_Desc().GetCount(), 3u) << "OK adds nothing more";
  EXPECT_FALSE(c.Exists(folio::kDescription));
}

TEST_F(FolioDialogs, OKOnANewContractFilesItOrRefusesClearly) {
  File f;
  Contract o(FolioTradeDlg::kInsert, L'F', f.tx, nullptr);
  // The refusal asks a question through the asker, so its reply has to be queued before OnOK is
  // called.
  o.asker.Push(AskAnswer::OK);
  EXPECT_FALSE(o.dlg.OnOK()) << "no code and no contract id";
  ASSERT_EQ(o.asker.Asked().size(), 1u);
  EXPECT_NE(o.asker.Asked()[0].text.find(L"stock code"), std::wstring::npos);
  // A count of 0 directly under tx shows that a refused contract does not even leave a year folder
  // behind.
  EXPECT_EQ(f.tx.r_Desc().GetCount(), 0u) << "nothing written";
  // a bad number is refused too, before anything is written
  o.fc.Type(FolioTradeDlg::kCode, L"XYZ");
  o.fc.Type(FolioTradeDlg::kCntNum, L"N-9");
  o.fc.Type(FolioTradeDlg::kQty, L"-5");
  o.asker.Push(AskAnswer::OK);
  EXPECT_FALSE(o.dlg.OnOK());
  EXPECT_EQ(f.tx.r_Desc().GetCount(), 0u);
  o.fc.Type(FolioTradeDlg::kQty, L"5");
  o.fc.SetDateTime(FolioTradeDlg::kDate, kMar15);
  ASSERT_TRUE(o.dlg.OnOK());
  // The folder comes from the contract's date and did not exist before this OK. With no name
  // taken, the contract gets the plain form without a numeric suffix.
  QevmsgField c = f.tx.SelectItem(L"Y2024").SelectItem(L"F20240315-B-XYZ");
  ASSERT_FALSE(c.IsVoid()) << f.tx.ToText();
  EXPECT_EQ(folio::ReadDouble(c, folio::kQty), 5);
  // Both queued replies were used, one by each refusal, so the refusal of the negative quantity
  // also asked its question.
  EXPECT_EQ(o.asker.Pending(), 0u);
}

TEST_F(FolioDialogs, SaveKeepsBookingsAndTheModelFilesBookedValues) {
  // The same steps run on a plain file and on a model file. The two differ in what saving does to
  // the booked trade value and GST: a model file keeps them, a plain file resets them to 0.
  for (bool model : {false, true}) {
    File f(model);
    // The buy is stored with a negative quantity. The box shows 100, and saving writes back the
    // positive 100, so the sign is lost on the first save.
    QevmsgField buy = f.Add(2024, L"F20240315-B-GXD", L"GXD", L'B', kMar15, -100, 10, 1000);
    QevmsgField sell = f.Add(2024, L"S-1", L"GXD", L'S', kMar15, 40);
    std::wstring why;
    ASSERT_TRUE(folio::Allocate(sell, buy, 40, why));
    // Non-zero booked amounts are planted so that the checks after saving can tell a kept value
    // from a reset one.
    buy.DeclareItem(folio::kTrdValBkd, QevmsgData(400.0));
    buy.DeclareItem(folio::kGSTBkd, QevmsgData(4.0));
    // The address is planted as an attribute, the place from which opening the dialog must move it
    // into a field.
    buy.r_Attr().DeclareItem(folio::kWebRef, QevmsgData(L"https://broker.example/n/1"));
    Contract o(FolioTradeDlg::kSave, L'F', buy.GetParent(), &buy);
    EXPECT_EQ(o.fc.texts[FolioTradeDlg::kQty], L"100") << "quantities show as counts";
    EXPECT_EQ(o.fc.texts[FolioTradeDlg::kCode], L"GXD");
    EXPECT_EQ(folio::ReadText(buy, folio::kCde), L"GDX") << "the old code is mended in the tree";
    EXPECT_FALSE(buy.r_Attr().Exists(folio::kWebRef));
    EXPECT_EQ(folio::ReadText(buy, folio::kWebRef), L"https://broker.example/n/1") << "moved to a field";
    EXPECT_EQ(o.fc.texts[FolioTradeDlg::kStockName], L"<Description>");
    EXPECT_EQ(o.fc.combos[FolioTradeDlg::kBookings].texts, std::vector<std::wstring>{L"S-1"});
    // 40 of the 100 are booked, which leaves 60, so the contract still counts as open.
    EXPECT_EQ(o.fc.texts[FolioTradeDlg::kStatus], L"OPEN");
    EXPECT_FALSE(o.fc.enabled[CWSFolioContractDlg::kMatch]);
    o.fc.Type(FolioTradeDlg::kComments, L"held");
    o.dlg.OnCommand(FolioTradeDlg::kAction);
    EXPECT_EQ(folio::ReadDouble(buy, folio::kQty), 100);
    // Saving rewrites the trade's fields but must leave its allocations alone: the booked total
    // and the entry naming S-1 are both still 40.
    EXPECT_EQ(Booked(buy), 40);
    EXPECT_EQ(Entry(buy, L"S-1"), 40);
    EXPECT_EQ(folio::ReadDouble(buy, folio::kTrdValBkd), model ? 400 : 0) << model;
    EXPECT_EQ(folio::ReadDouble(buy, folio::kGSTBkd), model ? 4 : 0) << model;
    EXPECT_EQ(folio::ReadDouble(buy, folio::kTotValBkd), 0);
    EXPECT_TRUE(buy.Exists(folio::kUntPrcBkd));
    EXPECT_EQ(folio::ReadText(buy, folio::kComments), L"held");
    EXPECT_TRUE(BookingsHold(f.tx));
  }
}

// Prices show as the program shows prices (four decimals below 1, else two) and amounts with two
// decimals; a trade saved with its boxes untouched keeps its stored values to the last bit, and a
// retyped box is stored as typed.
TEST_F(FolioDialogs, PricesAndAmountsShowRoundedAndKeepTheirStoredValues) {
  // The first price goes through float, so as a double it is slightly off 162.78. It is shown as
  // 162.78, but parsing that text back would change the stored value, which is the loss this test
  // guards against.
  const struct {
    double price;
    const wchar_t* shown;
  } prices[] = {{static_cast<float>(162.78), L"162.78"}, {12.3, L"12.30"}, {0.4567, L"0.4567"}, {0.05, L"0.0500"}};
  for (const auto& p : prices) {
    SCOPED_TRACE(p.price);
    File f;
    // The brokerage has more decimals than are shown. For the first price, 200 * 162.78 gives
    // 32556.00, and adding 19.9549 gives a total shown as 32575.95.
    QevmsgField buy = f.Add(2024, L"F20240315-B-ALM0", L"ALM0", L'B', kMar15, 200, p.price, 200 * p.price + 19.9549);
    buy.DeclareItem(folio::kTrdVal, QevmsgData(200 * p.price));
    buy.DeclareItem(folio::kBrkage, QevmsgData(19.9549));
    const wchar_t* const fields[] = {folio::kUntPrc, folio::kTrdVal, folio::kBrkage, folio::kTotVal};
    std::vector<double> stored;
    // The expected values are read back from the tree before the dialog opens, so the later
    // comparison can demand exact equality.
    for (const wchar_t* field : fields) stored.push_back(folio::ReadDouble(buy, field));
    Contract o(FolioTradeDlg::kSave, L'F', buy.GetParent(), &buy);
    EXPECT_EQ(o.fc.texts[FolioTradeDlg::kUnitPrice], p.shown);
    EXPECT_EQ(o.fc.texts[FolioTradeDlg::kBrkage], L"19.95");
    if (p.price > 100) {
      EXPECT_EQ(o.fc.texts[FolioTradeDlg::kTrdVal], L"32556.00");
      EXPECT_EQ(o.fc.texts[FolioTradeDlg::kTotVal], L"32575.95");
    }
    o.dlg.OnCommand(FolioTradeDlg::kAction);
    for (std::size_t i = 0; i < stored.size(); ++i)
      EXPECT_EQ(folio::ReadDouble(buy, fields[i]), stored[i]) << plat::to_utf8(fields[i]);
    // Three decimals are more than the box shows for a price of this size, so a save that rounded
    // to the display format would fail here.
    o.Type(FolioTradeDlg::kUnitPrice, L"12.345");
    o.dlg.OnCommand(FolioTradeDlg::kAction);
    EXPECT_EQ(folio::ReadDouble(buy, folio::kUntPrc), 12.345);
  }
}

TEST_F(FolioDialogs, StatusWordsAndKeys) {
  File f;
  // With a quantity of 0 there is nothing left to book, which is why the status reads CLOSED.
  QevmsgField c = f.Add(2024, L"C", L"XYZ", L'B', kMar15, 0);
  Contract o(FolioTradeDlg::kSave, L'F', f.tx, &c);
  EXPECT_EQ(o.fc.texts[FolioTradeDlg::kStatus], L"CLOSED");
  EXPECT_FALSE(o.fc.enabled[FolioTradeDlg::kCode]) << "only a new contract takes a code";
  EXPECT_FALSE(o.fc.enabled[FolioTradeDlg::kBuySell]);
  // mode 0: Return writes nothing
  Contract idle(FolioTradeDlg::kNone, L'F', f.tx, &c);
  idle.fc.Type(FolioTradeDlg::kComments, L"typed");
  idle.dlg.OnReturn();
  EXPECT_EQ(folio::ReadText(c, folio::kComments), L"");
  EXPECT_EQ(idle.fc.texts[FolioTradeDlg::kAction], L"");
}

TEST_F(FolioDialogs, TestOpensOnlyWebAddressesAndAskedForDocuments) {
  File f;
  QevmsgField c = f.Add(2024, L"C", L"XYZ", L'B', kMar15, 1);
  Contract o(FolioTradeDlg::kSave, L'F', f.tx, &c);
  // An empty opened string means that the address must reach none of the opener's three routes.
  struct Case {
    std::wstring url, opened;
  };
  for (const Case& k : {Case{L"https://broker.example/note?id=1", L"web https://broker.example/note?id=1"},
                        Case{L"file:///bin/sh", L""}, Case{L"/bin/sh", L""}, Case{L"rm -rf /", L""}}) {
    // One dialog serves all the cases, so the record is emptied to keep an earlier opening from
    // counting for this address.
    o.opener.opened.clear();
    o.fc.Type(FolioTradeDlg::kWebRef, k.url);
    o.dlg.OnCommand(FolioTradeDlg::kTest);
    EXPECT_EQ(o.opener.opened, k.opened.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{k.opened})
        << plat::to_utf8(k.url);
  }
  // A refused address is not dropped silently: the log entry names both the handler and the text
  // it turned down.
  EXPECT_TRUE(log.Has({L"CWSFolioContractDlg::OnBtnClickedItemWebRef", L"file:///bin/sh"})) << log.All();
}

// ---- the sell dialog ------------------------------------------------------------------------------

namespace {
// Sets up a sell of 150 on 15 March and the parcels it might draw on. A has 100 with 30 already
// taken by OTHER, leaving 70. LATER was bought a day after the sell, so it must not be offered.
// SAME was bought on the same day under a lower-case code, so it must be offered, which shows that
// codes match regardless of case.
struct SellFile {
  File f;
  QevmsgField sell, a, later, sameDay;
  explicit SellFile(bool model = false) : f(model) {
    sell.Seat(f.Add(2024, L"CN-500", L"XYZ", L'S', kMar15, 150));
    a.Seat(f.Add(2024, L"A", L"XYZ", L'B', Ole(2024, 1, 2), 100, 10, 1000));
    QevmsgField other = f.Add(2024, L"OTHER", L"XYZ", L'S', Ole(2024, 2, 1), 30);
    std::wstring why;
    EXPECT_TRUE(folio::Allocate(other, a, 30, why));
    later.Seat(f.Add(2024, L"LATER", L"XYZ", L'B', Ole(2024, 3, 16), 10));
    sameDay.Seat(f.Add(2024, L"SAME", L"xyz", L'B', kMar15, 10));
  }
};
// Finds a row by the name in column 0, so the tests do not depend on the list's sort order.
// Returns -1 when the name is not listed.
int RowOf(FakeControls& fc, const wchar_t* name) {
  for (int i = 0; i < fc.ListCount(CWSTradeSellDlg::kParcels); ++i)
    if (fc.ListCell(CWSTradeSellDlg::kParcels, i, 0) == name) return i;
  return -1;
}
}  // namespace

TEST_F(FolioDialogs, SellAllocateAndUndoFromTheParcelList) {
  SellFile t;
  Sell o(FolioTradeDlg::kSave, L'F', t.sell.GetParent(), &t.sell);
  // Checked with ASSERT because the next line indexes column 6.
  ASSERT_EQ(o.fc.lists[CWSTradeSellDlg::kParcels].columns.size(), 8u);
  EXPECT_EQ(o.fc.lists[CWSTradeSellDlg::kParcels].columns[6].title, L"Matched");
  EXPECT_EQ(o.fc.ListCount(CWSTradeSellDlg::kParcels), 2) << "A and the same day's parcel";
  EXPECT_EQ(RowOf(o.fc, L"LATER"), -1);
  const int rowA = RowOf(o.fc, L"A");
  ASSERT_GE(rowA, 0);
  // 70 of A's 100 remain, so the remaining value is 1000 * 70 / 100 = 700.
  EXPECT_EQ(o.fc.ListCell(CWSTradeSellDlg::kParcels, rowA, 7), L"700") << "Rem Value";
  EXPECT_FALSE(o.fc.enabled[CWSTradeSellDlg::kAllocate]) << "no parcel yet";
  EXPECT_EQ(o.fc.title, L"Portfolio SELL Transaction - CN-500");
  EXPECT_EQ(o.fc.texts[FolioTradeDlg::kStatus], L"PENDING");
  o.dlg.OnListSelected(CWSTradeSellDlg::kParcels, rowA);
  EXPECT_EQ(o.fc.texts[CWSTradeSellDlg::kParcelName], L"A");
  EXPECT_EQ(o.fc.texts[CWSTradeSellDlg::kAvailable], L"70");
  EXPECT_TRUE(o.fc.enabled[CWSTradeSellDlg::kAllocate]);
  EXPECT_TRUE(o.fc.enabled[CWSTradeSellDlg::kUndo]) << "the parcel has bookings";
  // Allocates the smaller of what the sell still needs and what the parcel has left: min(150, 70)
  // = 70. The booking is written on both sides, each entry named after the other contract, and A's
  // total rises from 30 to 100.
  o.dlg.OnCommand(CWSTradeSellDlg::kAllocate);
  EXPECT_EQ(Booked(t.sell), 70);
  EXPECT_EQ(Entry(t.sell, L"A"), 70);
  EXPECT_EQ(Booked(t.a), 100);
  EXPECT_EQ(Entry(t.a, L"CN-500"), 70);
  // The row is looked up again because allocating refreshes the list. Matched now shows OTHER's 30
  // plus the new 70.
  EXPECT_EQ(o.fc.ListCell(CWSTradeSellDlg::kParcels, RowOf(o.fc, L"A"), 6), L"100");
  EXPECT_EQ(o.fc.texts[CWSTradeSellDlg::kAvailable], L"0");
  EXPECT_EQ(o.fc.combos[FolioTradeDlg::kBookings].texts, std::vector<std::wstring>{L"A"});
  EXPECT_TRUE(BookingsHold(t.f.tx));
  // The sell still needs 80, but A has nothing left, so the smaller amount is 0 and neither side
  // may change.
  o.dlg.OnCommand(CWSTradeSellDlg::kAllocate);
  EXPECT_EQ(Booked(t.sell), 70) << "a second press finds nothing left";
  EXPECT_EQ(Booked(t.a), 100);

  // Undo removes the booking between this sell and the selected parcel from both sides. OTHER's 30
  // on A belongs to another sell and must survive.
  o.dlg.OnCommand(CWSTradeSellDlg::kUndo);
  EXPECT_EQ(Booked(t.sell), 0);
  EXPECT_EQ(Booked(t.a), 30);
  EXPECT_EQ(EntryCount(t.sell), 0);
  // The helper answers -1 for a missing entry, which sets it apart from an entry holding 0.
  EXPECT_EQ(Entry(t.a, L"CN-500"), -1);
  EXPECT_EQ(Entry(t.a, L"OTHER"), 30);
  EXPECT_TRUE(BookingsHold(t.f.tx));
  EXPECT_EQ(log.Count(Zypevent::kError, L"CWSTradeSellDlg::OnBtnClicked"), 0) << log.All();
}

TEST_F(FolioDialogs, ANewSellIsNamedByItsContractIdAndNeverOverwritesOne) {
  SellFile t(true);
  // Code M, used here with a model file, gives the title its Modelling prefix in place of
  // Portfolio.
  Sell o(FolioTradeDlg::kInsert, L'M', t.f.tx, nullptr);
  EXPECT_EQ(o.fc.title, L"Modelling SELL Transaction - ");
  EXPECT_EQ(o.fc.ComboText(FolioTradeDlg::kBuySell, o.fc.combos[FolioTradeDlg::kBuySell].sel), L"Sell");
  o.fc.Type(FolioTradeDlg::kCode, L"XYZ");
  // Unlike the contract dialog, which builds a name and adds a suffix until it is free, the sell
  // dialog uses the contract id as the name. A clash is therefore refused, not renumbered.
  o.fc.Type(FolioTradeDlg::kCntNum, L"A");  // a name the year folder holds
  o.fc.Type(FolioTradeDlg::kQty, L"10");
  o.fc.SetDateTime(FolioTradeDlg::kDate, kMar15);
  // The text of the whole tree is captured, so a stray write anywhere under the root would show
  // up, not just one to the contract named A.
  const std::wstring before = t.f.root.ToText();
  o.dlg.OnCommand(FolioTradeDlg::kAction);
  EXPECT_EQ(t.f.root.ToText(), before) << "nothing written";
  EXPECT_TRUE(log.Has(L"Transaction Identification already exists")) << log.All();
  // OK takes the same refusal as Action, so the dialog stays open and can still insert once the id
  // is changed.
  EXPECT_FALSE(o.dlg.OnOK());
  o.fc.Type(FolioTradeDlg::kCntNum, L"CN-501");
  o.dlg.OnCommand(FolioTradeDlg::kAction);
  QevmsgField s = t.f.tx.SelectItem(L"Y2024").SelectItem(L"CN-501");
  ASSERT_FALSE(s.IsVoid());
  EXPECT_EQ(folio::ReadTradeType(s), L'S');
  EXPECT_EQ(folio::ReadDouble(s, folio::kTotValBkd), 0);
  EXPECT_EQ(s.c_type(), hvx::kDouble) << "touched";
  EXPECT_EQ(o.fc.title, L"Modelling SELL Transaction - CN-501");
  EXPECT_EQ(o.dlg.m_nMode, FolioTradeDlg::kSave);
}

TEST_F(FolioDialogs, DetailsOpensTheContractDialogOnTheParcel) {
  SellFile t;
  Sell o(FolioTradeDlg::kSave, L'F', t.sell.GetParent(), &t.sell);
  std::vector<std::wstring> opened;
  // Replaces the step that would open a second dialog and records which parcel it was given.
  o.dlg.openDetails = [&](QevmsgField& parcel) { opened.push_back(parcel.c_name()); };
  o.dlg.OnCommand(CWSTradeSellDlg::kDetails);
  EXPECT_TRUE(opened.empty()) << "no row";
  o.dlg.OnListSelected(CWSTradeSellDlg::kParcels, RowOf(o.fc, L"SAME"));
  EXPECT_TRUE(o.fc.enabled[CWSTradeSellDlg::kDetails]);
  o.dlg.OnCommand(CWSTradeSellDlg::kDetails);
  EXPECT_EQ(opened, std::vector<std::wstring>{L"SAME"});
}

// ---- the booking dialog ---------------------------------------------------------------------------

TEST_F(FolioDialogs, BookingDialogBooksAgainstOthersAndKeepsItsOwnTexts) {
  File f;
  // Both contracts are buys, so this dialog does not require opposite sides. MINE has 50 and
  // THEIRS has 20, which limits the booking to 20.
  QevmsgField booked = f.Add(2024, L"MINE", L"XYZ", L'B', kMar15, 50);
  booked.DeclareItem(folio::kComments, QevmsgData(L"mine"));
  QevmsgField other = f.Add(2024, L"THEIRS", L"XYZ", L'B', Ole(2024, 1, 5), 20, 3, 60);
  other.DeclareItem(folio::kComments, QevmsgData(L"theirs"));
  other.DeclareItem(folio::kGST, QevmsgData(1.5));
  Open<CWSFolioBookingDlg> o(FolioTradeDlg::kNone, f.tx, booked);
  ASSERT_EQ(o.fc.ListCount(CWSFolioBookingDlg::kCandidates), 1) << "the booked contract is no candidate";
  EXPECT_EQ(o.fc.ListCell(CWSFolioBookingDlg::kCandidates, 0, 0), L"THEIRS");
  EXPECT_EQ(o.fc.title, L"Portfolio Booking Dialog - MINE");
  EXPECT_EQ(o.fc.texts[FolioTradeDlg::kComments], L"mine");
  // Selecting a candidate puts its texts and status in the boxes in place of those of the booked
  // contract. From here on the boxes describe THEIRS.
  o.dlg.OnListSelected(CWSFolioBookingDlg::kCandidates, 0);
  EXPECT_EQ(o.fc.texts[FolioTradeDlg::kComments], L"theirs");
  EXPECT_EQ(o.fc.texts[FolioTradeDlg::kGST], L"1.50");
  EXPECT_EQ(o.fc.texts[FolioTradeDlg::kStatus], L"OPEN");
  o.dlg.OnCommand(CWSFolioBookingDlg::kAllocate);
  EXPECT_EQ(Booked(booked), 20);
  EXPECT_EQ(Entry(booked, L"THEIRS"), 20);
  EXPECT_EQ(Entry(other, L"MINE"), 20);
  // The status follows the selected contract: THEIRS is used up by the 20, while MINE still has 30
  // unbooked.
  EXPECT_EQ(o.fc.texts[FolioTradeDlg::kStatus], L"CLOSED");
  EXPECT_TRUE(BookingsHold(f.tx));
  o.dlg.OnReturn();  // mode 0: nothing
  // The boxes still show THEIRS when OK is pressed, so writing them to the booked contract would
  // replace its comment with the wrong one.
  ASSERT_TRUE(o.dlg.OnOK());
  EXPECT_EQ(folio::ReadText(booked, folio::kComments), L"mine") << "never the selected contract's";
  EXPECT_EQ(folio::ReadText(other, folio::kComments), L"theirs");
  // The selection outlasts OK, so Undo still knows which pair to release and brings both totals
  // back to 0.
  o.dlg.OnCommand(CWSFolioBookingDlg::kUndo);
  EXPECT_EQ(Booked(booked), 0);
  EXPECT_EQ(Booked(other), 0);

  // A booked sell is marked with [SELL] after its name in the title, whereas the buy above had no
  // mark.
  QevmsgField sold = f.Add(2024, L"SOLD", L"XYZ", L'S', kMar15, 5);
  Open<CWSFolioBookingDlg> s(FolioTradeDlg::kNone, f.tx, sold);
  EXPECT_EQ(s.fc.title, L"Portfolio Booking Dialog - SOLD[SELL]");
}

// ---- the stock-details answer ----------------------------------------------------------------------

namespace {
// Stands in for the data-store explorer.
class FakeExplorer : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(FakeExplorer, ZypeerTarget)

 public:
  FakeExplorer(ZypeerTarget* parent, short order) : ZypeerTarget(parent, order) {}
  // Runs when a stock-details request arrives. It builds the response from the request message,
  // giving the stock code with the name as a sub-field beneath it. The request says bhp and the
  // answer says BHP, so the dialog has to accept a code that differs in case.
  int On_Request(ZypeerMsg* msg) {
    const std::wstring code = QevmsgField(msg->r_datn()).SelectItem(L"StockCode").c_wstr();
    ZypeerMsg* answer = msg->ResponseFactory(L"DStoreStockDetailsRSP", nullptr, 0);
    QevmsgField a = answer->r_datn();
    QevmsgField stk(a.r_Desc().PushBack(L"StkCde", QevmsgData(code == L"bhp" ? L"BHP" : code.c_str())));
    stk.r_Desc().PushBack(L"DSetName", QevmsgData(L"BHP Group"));
    // Whatever posting hands back is deleted here, and delete does nothing if that is null.
    delete PostZypeerMsg(answer);
    return 1;
  }
};
// One message name is routed to On_Request. The sink, system and connection maps are left empty.
BEGIN_ZYPEER_MSGMAP(FakeExplorer)
  ZYP_ON_MSG(L"DStoreStockDetailsREQ", On_Request)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(FakeExplorer)
END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(FakeExplorer)
END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(FakeExplorer)
END_ZYPEER_CONMAP()
}  // namespace

// Uses no fixture, so it keeps its own log and must reset the global runtime, the user-interface
// thread id and the event state itself.
TEST(FolioStockDetails, TheAnswerFillsTheStockNameOnTheUserInterfaceThread) {
  peertest::TextLog log;
  CleanupZypmsg();
  StartupZypmsg(64);
  {
    peertest::PlainHub hub(L"MFC");
    FakeExplorer explorer(&hub, 5);
    // The hub runs on a thread of its own, while the test thread plays the user-interface thread:
    // it gets its own pump and is registered as such below.
    std::thread th = hub.SpawnHub();
    ASSERT_TRUE(th.joinable());
    const std::uint32_t ui = CreateZypmsgPump(hub.GetHubID(), L"MFC", &hub);
    SetZypmsgUiThread(ui);
    auto window = std::make_unique<plat::MessageSink>();
    // The wParam of a swap message carries the target data. A message handled in the loop below
    // passes it to CWnd_OnZypeerTarget, and one that is discarded passes it to this function
    // instead.
    window->SetDiscard([](const MSG& m) { CWnd_DiscardZypeerTarget(m.wParam); });
    CWndApp_SetMainWindow(window->handle());

    File f;
    QevmsgField c = f.Add(2024, L"C", L"bhp", L'B', kMar15, 1);
    // Built by hand instead of through Open, because the dialog has to be registered with the hub
    // before OnInitDialog runs.
    CWSFolioContractDlg dlg(L'F', f.tx, &c);
    dlg.m_nMode = FolioTradeDlg::kSave;
    hub.RegisterTarget(&dlg, -127);
    FakeControls fc(&dlg.Def());
    ScriptedAsker asker;
    dlg.Attach(fc, asker);
    dlg.OnInitDialog();
    bool swapped = false;
    std::uint32_t sig = 0;
    // Each round takes at most one window message, completes the swap if that is what it is, pumps
    // the message runtime and then checks the name. Both queues need servicing on this thread, or
    // the answer never reaches the dialog.
    const bool answered = peertest::WaitUntil([&] {
      MSG m;
      if (window->Get(m) && m.message == kZypmsgSwapMessage) {
        swapped = true;
        CWnd_OnZypeerTarget(m.wParam, m.lParam);
      }
      PumpZypmsg(0, sig);
      return dlg.m_stockName == L"BHP Group";
    });
    EXPECT_TRUE(answered) << log.All();
    EXPECT_TRUE(swapped) << "handled after the swap to the main window";
    EXPECT_EQ(fc.texts[FolioTradeDlg::kStockName], L"BHP Group");

    // The order matters: the main window is unset before its sink is destroyed, and both targets
    // leave the hub before it closes. The join follows CloseHub, since the hub's thread would
    // otherwise have no reason to end.
    CWndApp_SetMainWindow(nullptr);
    window.reset();
    CloseZypmsgPump();
    hub.RemoveTarget(&dlg);
    hub.RemoveTarget(&explorer);
    hub.CloseHub();
    th.join();
    // The controls and asker are declared after the dialog and so are destroyed before it.
    // Detaching first unhooks the dialog from them.
    dlg.Detach();
  }
  // Runs after the inner block has ended, so the hub, explorer and dialog are already gone when
  // the runtime is taken down.
  CleanupZypmsg();
  SetZypmsgUiThread(0);
  Zypevent::ClearZypevent();
}
