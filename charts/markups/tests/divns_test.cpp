// The dividend payments markup off screen: payments kept by key, the summary at the last bar,
// boxes by switch and by profit against the last close, the page's formats, and its label.
#include "charts/markups/tests/trade_fixture.h"
#include "charts/model/ohlcvsdset.h"
#include "charts/series/price/graphdseriesohlcv.h"

namespace {

using namespace markuptest;

// Fixes the visible dates at kDay0 to kDay0 + 60. The tests place their payments by this window:
// dates up to kDay0 + 40 are inside it, and kDay0 + 90 is the one meant to fall outside.
class Dividends : public TradeFixture {
 protected:
  void SetUp() override {
    TradeFixture::SetUp();
    price->SetScale(0, 0, 1);
    ShowDays(kDay0, kDay0 + 60);
  }
  // Sends one payment through ApplyRecord, the same entry a notification record takes, so the key
  // lookup and field reading are exercised rather than the list being filled directly.
  void Pay(GraphMarkupDivns* m, const wchar_t* key, wchar_t type, double date, double qty, double unit, double total) {
    QevmsgField r = Payment(key, type, date, qty, unit, total);
    m->ApplyRecord(&r);
  }
};

TEST_F(Dividends, PaymentsAreUpdatedInPlaceByKey) {
  GraphMarkupDivns* m = Divns();
  QevmsgField first = Payment(L"Pay-1", L'B', kDay0 + 5, 1000, 0.40, 400);
  // Only the first record carries a WebRef, so the later check can tell a kept value from one
  // blanked by the update.
  first.DeclareItem(L"WebRef", QevmsgData(std::wstring(L"https://example.com/note1")));
  m->ApplyRecord(&first);
  // The key differs from the first only in letter case. It must find the same record, take the new
  // figures and leave the stored spelling "Pay-1" as it was.
  QevmsgField again = Payment(L"PAY-1", L'B', kDay0 + 6, 1500, 0.42, 630);
  m->ApplyRecord(&again);
  m->ApplyRecord(nullptr);  // nothing sent: nothing changes
  ASSERT_EQ(1, m->GetCount());
  const _SDivnItem& p = *m->Items()[0];
  EXPECT_EQ(1500, p.quantity);
  EXPECT_EQ(L"https://example.com/note1", p.webRef) << "kept when the next record has none";
  EXPECT_EQ(L"Pay-1", p.key);
  EXPECT_EQ(L"Main account", p.accountName);
  // A third spelling through the other way in. The type turning from B to S shows that the
  // existing record was rewritten and no second one added.
  m->AppendItem(L"pay-1", L"S", kDay0 + 7, 10, 5.0, L"", L"d", L"f");
  EXPECT_EQ(1, m->GetCount()) << "one record per key";
  EXPECT_EQ(L'S', m->Items()[0]->type);
  // Key lookup ignores letter case but removal patterns do not. They are matched against the first
  // spelling, "Pay-1", so "pay-*" takes nothing and "Pay-*" takes the record.
  EXPECT_EQ(0, m->RemoveItem(0, L"pay-*")) << "patterns match letter case";
  EXPECT_EQ(1, m->RemoveItem(0, L"Pay-*"));
}

// A payment as the portfolio pane sends it: the stored payment, with the payment dialog's fields.
QevmsgField StoredPayment(const wchar_t* key, double paid, double qty, double perShare, double total) {
  QevmsgField r(key);
  r.r_Attr().DeclareItem(L"AccId", QevmsgData(std::wstring(L"ACC-1")));
  r.r_Attr().DeclareItem(L"AccNam", QevmsgData(std::wstring(L"Main account")));
  r.DeclareItem(L"Cde", QevmsgData(std::wstring(L"BHP")));
  r.DeclareItem(L"CpyDsc", QevmsgData(std::wstring(L"Big Hill Mining")));
  r.DeclareItem(L"Qty", QevmsgData(qty));
  // The ex-dividend date lies 20 days before the payment date, so a reader that took the wrong one
  // would miss the expected date by 20 days.
  r.DeclareItem(L"DteExDivn", QevmsgData(paid - 20));
  r.DeclareItem(L"DtePayment", QevmsgData(paid));
  r.DeclareItem(L"UntDivn", QevmsgData(perShare));
  // This letter must not end up as the record's type: the test expects 'P' for payments stored
  // this way.
  r.DeclareItem(L"DivnTyp", QevmsgData(std::wstring(L"F")));
  // A total of 0 leaves the item out altogether, which makes the markup work the amount out from
  // quantity and dividend per share.
  if (total > 0) r.DeclareItem(L"AmtTot", QevmsgData(total));
  return r;
}

TEST_F(Dividends, AStoredPaymentIsReadByItsOwnFieldsAndDrawnUnderTheSummarySwitch) {
  GraphMarkupDivns* m = Divns();
  m->SetLast(kDay0 + 50, 0.5);
  // the trade-style fields win where a peer sends both
  QevmsgField trade = Payment(L"Trade", L'B', kDay0 + 10, 100, 0.4, 41);
  // its type kept as the stores keep it, one 16-bit character
  const std::uint16_t buy = L'B';
  trade.SelectItem(L"TrdTyp").SetData(QevmsgData(&buy, sizeof buy, hvx::kUInt16));
  // These three items contradict the trade-style ones, so a wrong choice shows at once: day 12
  // instead of 10, unit 0.9 instead of 0.4, total 99 instead of 41.
  trade.DeclareItem(L"DtePayment", QevmsgData(kDay0 + 12));
  trade.DeclareItem(L"UntDivn", QevmsgData(0.9));
  trade.DeclareItem(L"AmtTot", QevmsgData(99.0));
  QevmsgField withTotal = StoredPayment(L"0920-BHP", kDay0 + 20, 1000, 0.21, 215);
  QevmsgField withoutTotal = StoredPayment(L"0319-BHP", kDay0 + 30, 1500, 0.18, 0);
  for (QevmsgField* r : {&trade, &withTotal, &withoutTotal}) m->ApplyRecord(r);
  // The first row keeps value and total apart: 100 x 0.4 = 40 against the 41 sent. In the second
  // the sent 215 wins over 1000 x 0.21 = 210. The third has no total, so 1500 x 0.18 = 270 serves
  // as both.
  const struct {
    double date;
    wchar_t type;
    double unit, qty, value, total;
  } cases[] = {{kDay0 + 10, L'B', 0.4, 100, 40, 41},
               {kDay0 + 20, L'P', 0.21, 1000, 215, 215},
               {kDay0 + 30, L'P', 0.18, 1500, 270, 270}};
  ASSERT_EQ(3, m->GetCount());
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const _SDivnItem& p = *m->Items()[i];
    EXPECT_DOUBLE_EQ(cases[i].date, p.date);
    EXPECT_EQ(cases[i].type, p.type);
    EXPECT_DOUBLE_EQ(cases[i].unit, p.unitPrice);
    EXPECT_DOUBLE_EQ(cases[i].qty, p.quantity);
    EXPECT_NEAR(cases[i].value, p.value, 1e-9);
    EXPECT_NEAR(cases[i].total, p.totalValue, 1e-9);
  }
  m->RecalcDSet();
  plat::ImageCanvas canvas(800, 400);
  GraphLabelDivns* l = m->Label();
  ASSERT_NE(nullptr, l);
  PaintMarkups(canvas);  // the default switches: trades only
  EXPECT_EQ((std::vector<int>{1, 0, 0}), (std::vector<int>{m->Items()[0]->drawn, m->Items()[1]->drawn, m->Items()[2]->drawn}));
  l->OnLabelContextRange(32996);  // "Trades SUMMARY"
  PaintMarkups(canvas);
  EXPECT_EQ((std::vector<int>{1, 1, 1}), (std::vector<int>{m->Items()[0]->drawn, m->Items()[1]->drawn, m->Items()[2]->drawn}));
  const _SDivnItem& paid = *m->Items()[2];
  // Device rows grow downwards, so a bottom edge smaller than the price's row means the whole box
  // is above it.
  EXPECT_LT(paid.box.bottom, price->Axis2devY(0.18, 0)) << "a payment stands above its price";
  // Hit testing uses the boxes left by the last paint, and PageRows describes the selected
  // payment, so the order is paint, select, then read the page.
  ASSERT_EQ(&paid, m->SelectItem(Centre(paid.box), 2));
  EXPECT_EQ(L"2023-04-14", RowValue(m->PageRows(), L"Divn Details", L"Divn Date"));
  EXPECT_EQ(L"270.00", RowValue(m->PageRows(), L"Divn Details", L"Total Value"));
}

// The gain is quantity times last close less unit cost: 1500 x (0.43 - 0.42) = 15. Breaking even,
// at 0.42, counts as a profit.
TEST_F(Dividends, APaymentIsFilledAsAProfitWhileTheLastCloseCoversItsUnitCost) {
  GraphMarkupDivns* m = Divns();
  Pay(m, L"P1", L'B', kDay0 + 20, 1500, 0.42, 630);
  const struct {
    double close;
    bool profit;
    double gain;
  } cases[] = {{0.43, true, 15}, {0.42, true, 0}, {0.41, false, -15}};
  for (const auto& c : cases) {
    m->SetLast(kDay0 + 50, c.close);
    m->RecalcDSet();
    EXPECT_NEAR(c.gain, m->Items()[0]->profit, 1e-9);
    plat::ImageCanvas canvas(800, 400, 96, RGB(255, 255, 255));
    PaintMarkups(canvas);
    const CRect box = m->Items()[0]->box;
    ASSERT_EQ(1, m->Items()[0]->drawn);
    const COLORREF fill = canvas.pixel(box.left + 2, box.bottom - 2);
    // Compares green with red instead of testing exact colours, so the brushes may change shade as
    // long as the profit one stays greener than it is red and the loss one does not.
    EXPECT_EQ(c.profit, GetGValue(fill) > GetRValue(fill)) << c.close;
    // below the price with its pointer up
    EXPECT_EQ(price->Axis2devY(0.42, 0) + 2 * box.Height(), box.top);
  }
}

TEST_F(Dividends, TheSwitchesChooseTypesAndTheDefaultHidesThePositions) {
  GraphMarkupDivns* m = Divns();
  m->SetLast(kDay0 + 50, 0.5);
  Pay(m, L"B", L'B', kDay0 + 10, 100, 0.4, 40);
  Pay(m, L"S", L'S', kDay0 + 20, 100, 0.4, 40);
  Pay(m, L"P", L'P', kDay0 + 30, 100, 0.4, 40);
  Pay(m, L"X", L'X', kDay0 + 40, 100, 0.4, 40);
  Pay(m, L"Late", L'B', kDay0 + 90, 100, 0.4, 40);
  m->RecalcDSet();
  GraphLabelDivns* l = m->Label();
  ASSERT_NE(nullptr, l);
  EXPECT_EQ(3u, l->GetPositions());
  // Read together, the rows give the bits: 1 shows buys, 2 sells, and 4 both the summary and the
  // 'P' payments. They are not the kTrade switches of the trade labels, where 0x4 is buys and the
  // summary is 0x200.
  const struct {
    std::uint32_t on;
    int summary, b, s, p;
  } cases[] = {{3, 0, 1, 1, 0}, {4, 1, 0, 0, 1}, {1, 0, 1, 0, 0}, {0, 0, 0, 0, 0}};
  plat::ImageCanvas canvas(800, 400);
  // The same items are painted in every round, so each paint has to clear the drawn flag of
  // whatever is switched off; otherwise the last row, with no switches, would still find flags
  // from earlier rounds.
  for (const auto& c : cases) {
    l->SetPositions(c.on);
    PaintMarkups(canvas);
    EXPECT_EQ(c.summary, m->Summary().drawn) << c.on;
    EXPECT_EQ(c.b, m->Items()[0]->drawn) << c.on;
    EXPECT_EQ(c.s, m->Items()[1]->drawn) << c.on;
    EXPECT_EQ(c.p, m->Items()[2]->drawn) << c.on;
    EXPECT_EQ(0, m->Items()[3]->drawn) << "other letters never";
    EXPECT_EQ(0, m->Items()[4]->drawn) << "outside the visible dates";
  }
  l->SetPositions(7);
  PaintMarkups(canvas);
  EXPECT_LT(m->Items()[1]->box.bottom, price->Axis2devY(0.4, 0)) << "a sell stands above";
  // A payment left out of the paint cannot be selected, even at the centre of its own box.
  EXPECT_EQ(nullptr, m->SelectItem(Centre(m->Items()[4]->box), 2));
  EXPECT_EQ(m->Items()[1].get(), m->SelectItem(Centre(m->Items()[1]->box), 2));
  // the label's commands toggle the three switches
  l->OnLabelContextRange(32995);
  // Clearing the sells bit takes 7 to 5.
  EXPECT_EQ(5u, l->GetPositions());
  // Starts as true so that the false expected below must have been written by the call. A command
  // outside the label's own range is refused by returning false.
  bool checked = true;
  EXPECT_TRUE(l->OnUpdateLabelContextRange(32995, checked));
  EXPECT_FALSE(checked);
  EXPECT_FALSE(l->OnUpdateLabelContextRange(32997, checked));
}

TEST_F(Dividends, TheSummaryStandsAtTheLastBarAndPaymentsAtTheirBars) {
  auto* series = new GraphDSeriesOHLCv(L"OHLCv", DSOHLCV_CANDLE);
  series->CreateGridProps(form, chart);
  form->m_ePUnits = PU_DAILY;
  form->AttachDSeries(series, L"Period", L"Price");
  GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(L"Sample");
  // OLE day 2 was a Monday, so remainders 0 to 4 are Monday to Friday. Days 38 and 39 fall on a
  // weekend and get no bar, which makes day 37 the last one.
  for (int i = 0; i < 40; ++i)
    if ((static_cast<int>(kDay0) + i - 2) % 7 < 5)  // weekdays
      set->AppendOHLCvsDSet(kDay0 + i, L'D', 0.5, 0.6, 0.4, 0.45 + i * 0.001, 1e5, 0, 0);
  series->AttachOHLCvsDSet(set);
  GraphMarkupDivns* m = Divns();
  Pay(m, L"P1", L'B', kDay0 + 12, 100, 0.3, 30);
  // SetLast is not called here: the last date and close must come from the attached bars.
  m->RecalcDSet();
  EXPECT_DOUBLE_EQ(kDay0 + 37, m->LastDate()) << "a Friday";
  EXPECT_DOUBLE_EQ(0.45 + 37 * 0.001, m->LastClose());
  EXPECT_DOUBLE_EQ(m->LastDate(), m->Summary().drawX);
  EXPECT_DOUBLE_EQ(m->LastClose(), m->Summary().drawY);
  EXPECT_DOUBLE_EQ(0.462, m->Items()[0]->drawY) << "the close of its bar";
  EXPECT_DOUBLE_EQ(kDay0 + 12, m->Items()[0]->drawX);
  // The position's unit price is what was paid, 30 / 100 = 0.3, although its box points at the
  // last close.
  EXPECT_DOUBLE_EQ(0.3, m->Summary().unitPrice);
  series->Release();
  set->Release();
}

TEST_F(Dividends, ThePageFormatsProfitsAndLosses) {
  GraphMarkupDivns* m = Divns();
  m->Label()->SetPositions(7);
  // For 100 units bought at 0.50, a close of 0.45 loses 5.00, which is 10 percent of the 50 paid;
  // 0.60 gains 10.00, or 20 percent. A loss percentage is written in brackets with two decimals
  // and no percent sign, a gain with one decimal and the sign.
  const struct {
    double close;
    const wchar_t* profit;
    const wchar_t* percent;
    const wchar_t* difference;
  } cases[] = {{0.45, L"(5.00)", L"(10.00)", L"(0.05)"}, {0.6, L"10.00", L"20.0%", L"0.10"}};
  Pay(m, L"P1", L'B', kDay0 + 10, 100, 0.5, 50);
  for (const auto& c : cases) {
    m->SetLast(kDay0 + 50, c.close);
    m->RecalcDSet();
    plat::ImageCanvas canvas(800, 400);
    PaintMarkups(canvas);
    ASSERT_NE(nullptr, m->SelectItem(Centre(m->Items()[0]->box), 2));
    const TradePage page = m->PageRows();
    EXPECT_EQ(c.profit, RowValue(page, L"Divn Statistics", L"Profit or (Loss)"));
    EXPECT_EQ(c.percent, RowValue(page, L"Divn Statistics", L"Percentage"));
    EXPECT_EQ(c.difference, RowValue(page, L"Divn Statistics", L"Price difference"));
    EXPECT_EQ(L"100.00", RowValue(page, L"Divn Details", L"Quantity"));
  }
}

TEST_F(Dividends, TheLegendShowsTheErrorAndPasteTakesSwitchesOnlyWhenAsked) {
  GraphMarkupDivns* m = Divns();
  GraphLabelDivns* l = m->Label();
  auto texts = [&] {
    std::vector<std::wstring> out;
    for (const auto& p : l->LegendPieces()) out.push_back(p.text);
    return out;
  };
  EXPECT_EQ(30601, l->GetOrder());
  EXPECT_EQ((std::vector<std::wstring>{L"Dividends (Payments) ", L"OPEN", L", CLOSED"}), texts());
  m->ObjectinError(1, L"Registration Failed");
  EXPECT_EQ((std::vector<std::wstring>{L"Dividends (Payments) ", L"In-Error"}), texts());
  // While the markup is in error the legend shows that in place of the switches, so changing them
  // leaves the text alone.
  l->SetPositions(1);
  EXPECT_EQ((std::vector<std::wstring>{L"Dividends (Payments) ", L"In-Error"}), texts());

  QevmsgField tree(L"GraphLabel");
  QevmsgField own = tree.DeclareItem(L"Divns");
  // 6 differs from the current 1 in all three switch bits, so a partial paste could not pass for
  // either value.
  own.DeclareItem(L"Positions", QevmsgData(std::uint32_t(6)));
  LOGBRUSHcrx b{{0, 0x224466, 3}, 50, 1, 0};
  own.DeclareItem(L"BrushLoss", QevmsgData(&b, sizeof b, hvx::kRecord));
  // With 0 as the second argument the brush is pasted but the switches stay; with 1 the switches
  // are taken too.
  l->PasteGridProps(tree, 0);
  EXPECT_EQ(1u, l->GetPositions());
  EXPECT_EQ(0x224466u, l->GetBrushLoss().lb.lbColor);
  l->PasteGridProps(tree, 1);
  EXPECT_EQ(6u, l->GetPositions());
  // an older "BrushBox" goes when the settings are declared
  QevmsgField node = divns.DeclareItem(L"Old").DeclareItem(L"Divns");
  // The old item is stored before the markup for "Old" is asked for, so that declaring its
  // settings meets a node already holding it.
  node.DeclareItem(L"BrushBox", QevmsgData(&b, sizeof b, hvx::kRecord));
  Divns(L"Old");
  EXPECT_FALSE(node.Exists(L"BrushBox"));
  EXPECT_TRUE(node.Exists(L"BrushProfit"));
}

}  // namespace
