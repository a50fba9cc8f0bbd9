// The rows of the list tabs: columns as tabled, filters, signs, dates that cannot be shown, rows
// nested below further folders in stored order, and the older field names written back.
#include <gtest/gtest.h>

#include "app/portfolio/foliolists.h"
#include "app/portfolio/tests/fixture.h"

namespace foliopanetest {
namespace {

using folist::ListKind;
using folist::Rows;

class FolioLists : public PaneTest {};

// The row's cells as the list would show them, from the first column to the last.
std::vector<std::wstring> Row(const Rows& r, std::size_t i) {
  std::vector<std::wstring> out;
  for (std::size_t c = 0; c < r.Width(); ++c) out.push_back(r.Cell(i, static_cast<int>(c)));
  return out;
}

TEST_F(FolioLists, ColumnsAsTabled) {
  const auto& t = folist::Columns(ListKind::FolioTrans);
  // The other tests address cells by number, so the order matters to them: 1 is the date, 3 the
  // trade type, 5 the value, 8 the contract number and 9 the total.
  ASSERT_EQ(11u, t.size());
  EXPECT_EQ(std::wstring(L"Contract No"), t[8].caption);
  EXPECT_EQ(140, t[8].width);
  EXPECT_EQ(folist::Align::Right, t[9].align);
  const auto& d = folist::Columns(ListKind::FolioDivns);
  ASSERT_EQ(12u, d.size());
  EXPECT_EQ(std::wstring(L"Franking Credit"), d[10].caption);
  EXPECT_EQ(300, d[11].width);
  EXPECT_EQ(std::wstring(L"CWSModelTransView"), folist::ClassName(ListKind::ModelTrans));
}

TEST_F(FolioLists, TransactionRowsFiltersSignsAndDates) {
  CWSFolioView& p = Pane();
  QevmsgField tx = Tx(Account(p, L"Acc1"));
  QevmsgField b = Contract(tx, L'F', L"XY", L'B', Ole(2024, 3, 15), 100, 2.5);
  QevmsgField s = Contract(tx, L'F', L"XYZ", L'S', Ole(2024, 4, 2), 40, 3);
  // The helper stores positive sums, so the sell's signs are set by hand: 40 at 3 is 120, and less
  // the charges of 10.94 it is 109.06.
  s.SelectItem(L"TrdVal").SetData(QevmsgData(-120.0));
  s.SelectItem(L"TotVal").SetData(QevmsgData(-109.06));
  // nested below a further folder, and a contract whose date cannot be shown and lacks fields
  QevmsgField sub = tx.r_Desc().PushBack(L"Old");
  sub.r_Attr().DeclareItem(L"$Folder");
  QevmsgField odd = sub.r_Desc().PushBack(L"odd", QevmsgData(1.0));
  odd.r_Attr().DeclareItem(L"$Contract");
  // A day number far beyond what a calendar date can hold; the row must still appear, with a text
  // in place of the date.
  odd.DeclareItem(L"Dte", QevmsgData(1e12));
  odd.DeclareItem(L"TrdTyp", folio::TradeTypeValue(L'X'));

  Rows rows(ListKind::FolioTrans);
  rows.Refill(tx, {});
  ASSERT_EQ(3u, rows.Count());
  // The two-letter code is expected with a space before it, and the value and total are 100 × 2.50
  // = 250.00 and 250.00 + 10.94 = 260.94.
  EXPECT_EQ((std::vector<std::wstring>{L" XY", L"2024-03-15", L"100", L"Buy", L"2.50", L"250.00", L"9.95", L"0.99",
                                       L"0000001234", L"260.94", L"XY Ltd"}),
            Row(rows, 0));
  EXPECT_EQ(L"120.00", rows.Cell(1, 5)) << "the portfolio shows the value without its sign";
  EXPECT_EQ(L"109.06", rows.Cell(1, 9));
  EXPECT_EQ(L"Sell", rows.Cell(1, 3));
  EXPECT_EQ((std::vector<std::wstring>{L"", L"Invalid DateTime", L"", L"", L"", L"", L"", L"", L"", L"", L""}),
            Row(rows, 2));
  // The row without usable cells still leads back to its own contract.
  EXPECT_EQ(odd.GetZypos(), rows.Pos(2));

  // The same folder read as a model's list: only the kind given to Rows differs, and with it the
  // sign.
  Rows model(ListKind::ModelTrans);
  model.Refill(tx, {});
  EXPECT_EQ(L"-120.00", model.Cell(1, 5)) << "a model shows the sign";

  folist::Filters f;
  f.buy = false;
  rows.Refill(tx, f);
  // Of the three rows the buy goes; the sell and the contract of type X stay, because neither
  // filter covers a type that is not a buy or a sell. The same count of two follows below with
  // sells turned off.
  ASSERT_EQ(2u, rows.Count());
  EXPECT_EQ(L"Sell", rows.Cell(0, 3));
  f = {};
  f.sell = false;
  rows.Refill(tx, f);
  ASSERT_EQ(2u, rows.Count());
  EXPECT_EQ(L"Buy", rows.Cell(0, 3));
}

// Open and Closed select by whether a contract's quantity is all booked: a buy part sold stays
// open, a sell wholly matched is closed; a buy sold in full closes. Nothing is written by a refill.
TEST_F(FolioLists, OpenAndClosedFiltersFollowTheBookings) {
  CWSFolioView& p = Pane();
  QevmsgField tx = Tx(Account(p, L"Acc1"));
  QevmsgField b = Contract(tx, L'F', L"XY", L'B', Ole(2024, 3, 15), 100, 2.5);
  QevmsgField s1 = Contract(tx, L'F', L"XY", L'S', Ole(2024, 4, 2), 40, 3);
  QevmsgField s2 = Contract(tx, L'F', L"XY", L'S', Ole(2024, 5, 2), 60, 3);
  std::wstring why;
  // Now 40 of the buy's 100 are booked and the first sell's 40 are used up, while the second sell
  // has nothing booked: two open contracts and one closed.
  ASSERT_TRUE(folio::Allocate(b, s1, 40, why)) << plat::to_utf8(why);
  struct Case {
    bool open, closed;
    std::vector<std::wstring> dates;
  };
  // The three contracts have different dates, so the date column is enough to tell which rows were
  // kept and in what order.
  auto check = [&](const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      folist::Filters f;
      f.open = c.open;
      f.closed = c.closed;
      Rows rows(ListKind::FolioTrans);
      rows.Refill(tx, f);
      std::vector<std::wstring> got;
      for (std::size_t i = 0; i < rows.Count(); ++i) got.push_back(rows.Cell(i, 1));
      EXPECT_EQ(c.dates, got) << "open " << c.open << " closed " << c.closed;
    }
  };
  check({{true, true, {L"2024-03-15", L"2024-04-02", L"2024-05-02"}},
         {true, false, {L"2024-03-15", L"2024-05-02"}},
         {false, true, {L"2024-04-02"}},
         {false, false, {}}});
  // The buy now has 40 + 60 = 100 booked, which closes it together with both sells.
  ASSERT_TRUE(folio::Allocate(b, s2, 60, why)) << plat::to_utf8(why);
  check({{true, false, {}}, {false, true, {L"2024-03-15", L"2024-04-02", L"2024-05-02"}}});
  QevmsgField bare = Contract(tx, L'F', L"QQ", L'B', Ole(2024, 6, 1), 10, 1);
  // A contract without the booked field counts as open, and reading it must not create the field:
  // looking at a list would otherwise change the file.
  bare.r_Desc().Delete(L"QtyBkd");
  Rows rows(ListKind::FolioTrans);
  rows.Refill(tx, {});
  EXPECT_FALSE(bare.r_Desc().Exists(L"QtyBkd")) << "a refill declared a field";
  EXPECT_FALSE(folist::IsClosed(bare));
}

// A dialog's OK tells the list tabs of that store to refill (they show what the dialog stored);
// Cancel tells nobody.
TEST_F(FolioLists, AnEditThroughADialogIsToldToTheListsOfItsStore) {
  CWSFolioView& p = Pane();
  QevmsgField tx = Tx(Account(p, L"Acc1"));
  QevmsgField b = Contract(tx, L'F', L"XY", L'B', Ole(2024, 3, 15), 100, 2.5);
  std::vector<const void*> told;
  const int id = folist::ListenToEdits([&](const void* store) { told.push_back(store); });
  // Two answers for three edits: the third finds the list empty and gets OK by default, so its
  // silence shows that the listener is gone, not that the dialog was cancelled.
  dialogs.answers = {wsfolio::kIdCancel, wsfolio::kIdOk};
  EXPECT_EQ(wsfolio::kIdCancel, p.ContractEdit(b.GetZypos()));
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(wsfolio::kIdOk, p.ContractEdit(b.GetZypos()));
  ASSERT_EQ(1u, told.size());
  EXPECT_EQ(static_cast<const void*>(p.Store()), told[0]);
  // The listener holds `told` by reference and has to be removed before this test ends.
  folist::StopListening(id);
  EXPECT_EQ(wsfolio::kIdOk, p.ContractEdit(b.GetZypos()));
  EXPECT_EQ(1u, told.size());
}

TEST_F(FolioLists, TwentyThousandContractsFilteredInStoredOrder) {
  CWSFolioView& p = Pane();
  QevmsgField tx = Tx(Account(p, L"Acc1"));
  const int n = 20000;
  std::vector<QevmsgField> years;
  for (int y = 0; y < 25; ++y) years.push_back(folio::DeclareYearFolder(tx, Ole(2000 + y, 1, 1)));
  for (int i = 0; i < n; ++i) {
    const bool sell = i % 4 == 3;
    // Neighbouring contracts go to different years: C0 to 2000, C1 to 2001, C25 to 2000 again. The
    // stored order thus differs from the order of creation, and a list sorted by creation would be
    // caught.
    QevmsgField c = years[static_cast<std::size_t>(i % 25)].r_Desc().PushBack(plat::wformat(L"C%d", i).c_str(), QevmsgData(1.0));
    c.r_Attr().DeclareItem(L"$Contract");
    c.r_Desc().PushBack(L"Cde", QevmsgData(i % 2 ? L"ODD" : L"EVN"));
    c.r_Desc().PushBack(L"TrdTyp", folio::TradeTypeValue(sell ? L'S' : L'B'));
    // One contract in a thousand, C999, C1999 and so on, gets a date that cannot be shown: 20 of
    // the 20000.
    c.r_Desc().PushBack(L"Dte", QevmsgData(i % 1000 == 999 ? -1e9 : Ole(2000 + i % 25, 1 + i % 12, 1)));
    // Sells, one in four and so 5000, hold negative values; the portfolio list must show none of
    // the signs.
    c.r_Desc().PushBack(L"TrdVal", QevmsgData(sell ? -5.0 - i : 5.0 + i));
  }
  Rows rows(ListKind::FolioTrans);
  rows.Refill(tx, {});
  ASSERT_EQ(static_cast<std::size_t>(n), rows.Count());
  std::size_t invalid = 0, sells = 0, negative = 0;
  for (std::size_t r = 0; r < rows.Count(); ++r) {
    invalid += rows.Cell(r, 1) == L"Invalid DateTime";
    sells += rows.Cell(r, 3) == L"Sell";
    negative += rows.Cell(r, 5).find(L'-') != std::wstring::npos;
  }
  EXPECT_EQ(20u, invalid);
  EXPECT_EQ(5000u, sells);
  EXPECT_EQ(0u, negative);
  // rows follow the stored order: year folders as made, contracts as filed in each
  std::vector<std::uint64_t> order;
  ZypmsgRecurs walk(tx, false);
  bool descend = true;
  while (walk.Next(descend)) {
    // The walk does not go below a contract, whose fields are not rows; below other nodes it goes
    // on.
    descend = !walk.r_Attr().Exists(L"$Contract");
    if (!descend) order.push_back(walk.GetZypos());
  }
  ASSERT_EQ(order.size(), rows.Count());
  // A step of 997 samples 21 rows spread over the whole list.
  for (std::size_t r = 0; r < rows.Count(); r += 997) EXPECT_EQ(order[r], rows.Pos(r));
  folist::Filters f;
  f.sell = false;
  rows.Refill(tx, f);
  EXPECT_EQ(15000u, rows.Count());
}

TEST_F(FolioLists, LegacyNamesAreWrittenBack) {
  CWSFolioView& p = Pane();
  QevmsgField dv = Divns(Account(p, L"Acc1"));
  QevmsgField y = folio::DeclareYearFolder(dv, Ole(2024, 3, 15));
  QevmsgField pay = y.r_Desc().PushBack(L"0315-XYZ", QevmsgData(1.0));
  pay.r_Attr().DeclareItem(L"$Payment", QevmsgData(1.0));
  pay.DeclareItem(L"Cde", QevmsgData(L"XYZ"));
  // The reference and the type are stored here under their older names; the refill has to show
  // them and rename them to DCRNo and DivnTyp.
  pay.DeclareItem(L"DivnRefNum", QevmsgData(L"R-77"));
  pay.DeclareItem(L"TrdTyp", folio::TradeTypeValue(L'F'));
  pay.DeclareItem(L"DtePayment", QevmsgData(Ole(2024, 3, 15)));
  pay.DeclareItem(L"DteExDivn", QevmsgData(-1e9));
  pay.DeclareItem(L"UntDivn", QevmsgData(0.126));
  pay.DeclareItem(L"Qty", QevmsgData(1000.0));
  pay.DeclareItem(L"AmtTot", QevmsgData(125.0));
  Rows rows(ListKind::FolioDivns);
  rows.Refill(dv, {});
  ASSERT_EQ(1u, rows.Count());
  // 0.126 is rounded to 0.13, the ex-dividend date cannot be shown, and fields the payment lacks
  // give empty cells.
  EXPECT_EQ((std::vector<std::wstring>{L"XYZ", L"R-77", L"Invalid DateTime", L"2024-03-15", L"Final", L"0.13",
                                       L"1000", L"", L"", L"125.00", L"", L""}),
            Row(rows, 0));
  EXPECT_TRUE(pay.r_Desc().Exists(L"DCRNo"));
  EXPECT_TRUE(pay.r_Desc().Exists(L"DivnTyp"));
  EXPECT_FALSE(pay.r_Desc().Exists(L"DivnRefNum"));
  EXPECT_FALSE(pay.r_Desc().Exists(L"TrdTyp"));
  // One for each of the two renamed fields.
  EXPECT_EQ(2u, rows.Rewritten());

  // the model's narrow contract number is rewritten wide
  CWSFolioView& m = Pane(true);
  QevmsgField tx = Tx(Account(m, L"Acc1"));
  QevmsgField c = Contract(tx, L'M', L"XYZ", L'B', Ole(2024, 3, 15), 1);
  // The same digits stored as narrow text, the form the refill has to convert.
  c.SelectItem(L"CntNum").SetData(QevmsgData(L"0000000000", hvx::kLongText));
  Rows mrows(ListKind::ModelTrans);
  mrows.Refill(tx, {});
  EXPECT_EQ(L"0000000000", mrows.Cell(0, 8));
  EXPECT_EQ(hvx::kWText2, c.SelectItem(L"CntNum").c_type());
  EXPECT_EQ(1u, mrows.Rewritten());
}

}  // namespace
}  // namespace foliopanetest
