// The trade markups off screen: the combined position against a second working of the same
// rules, which boxes the switches draw and with which pen and brush, placement, replay, hit tests,
// the trade pages, and the labels' legend, switches, stored settings, shared cosmetics and paste.
#include <cmath>
#include <cstring>

#include "charts/markups/tests/trade_fixture.h"
#include "uihelpers/gdirecords.h"

namespace {

using namespace markuptest;

// --- the combined position -------------------------------------------------------------------

// The combined position worked out again from the rules, trade by trade.
struct RefSummary {
  // Running totals over the buys and sells: units, booked units, trade value, total value, market
  // value, tax, brokerage, profit and unit price. They all start at zero, so a list with no
  // counted trade leaves an all-zero position.
  double q = 0, qb = 0, tv = 0, tot = 0, mv = 0, tax = 0, brk = 0, pol = 0, up = 0;
};

// Walks the trades in list order, because the unit price after each trade builds on the one before
// it. A buy of 100 at 2.00 with 40 booked and a close of 2.50 gives 100 units, 40 booked, a profit
// of 0.50 x 60 = 30, a market value of 60 x 2.50 = 150 and a unit price of 200 / 100 = 2.00.
RefSummary Reference(const std::vector<TradeSpec>& trades, double close) {
  RefSummary s;
  for (const TradeSpec& t : trades) {
    // A trade without units is skipped whole, so its tax, brokerage and values do not count
    // either.
    if (t.qty <= 0) continue;
    const double before = s.up;
    if (t.type == L'B') {
      const double u = t.qty - t.booked;
      // Only the open units gain or lose against the close. A fully booked or overbooked buy adds
      // no profit here.
      const double pol = u > 0 ? (close - t.price) * u : 0;
      s.q += t.qty;
      s.qb += t.booked;
      s.tv += std::fabs(t.value);
      s.tot += std::fabs(t.total);
      s.mv += (t.qty - t.booked) * close;
      s.tax += t.tax;
      s.brk += t.brokerage;
      s.pol += pol;
      // The guard matters when a buy exactly covers an earlier sale: selling 100 and then buying
      // 100 brings the quantity to 0, which must give a unit price of 0 and not a division by
      // zero.
      s.up = s.q == 0 ? 0 : (t.qty * t.price + u * before) / s.q;
    } else if (t.type == L'S') {
      s.q -= t.qty;
      s.qb -= t.booked;
      // A sale takes off its booked value, not its full trade value, so a sale with nothing booked
      // lowers the quantity and leaves the trade value as it was.
      s.tv -= std::fabs(t.valueBooked);
      s.tot -= std::fabs(t.totalBooked);
      s.mv -= (t.qty - t.booked) * close;
      s.tax -= t.taxBooked;
      // Brokerage comes off in full, unlike the tax in the line above, where only the booked part
      // is taken off.
      s.brk -= t.brokerage;
      s.pol += t.polBooked;
      // The 0.01 threshold treats a tiny remainder as a position sold out, so rounding left over
      // in the quantity cannot blow up the quotient.
      s.up = s.q > 0.01 ? ((t.qty - t.booked) * before - t.qty * t.price) / s.q : 0;
    }
  }
  // For a position still held, value over units replaces the running unit price. In the cases
  // below the running price survives only where the quantity ends at 0, and there it is 0 as well.
  // Selling 100 with nothing booked, then buying 100 for 200 and 50 for 100, leaves 50 units
  // against a value of 300, hence 6.00.
  if (s.q > 0) s.up = std::fabs(s.tv / s.q);
  return s;
}

using Trades = TradeFixture;

// Gives the same trades to a folio and to Reference and compares all nine totals. When the rules
// of the position change, both workings have to change together.
TEST_F(Trades, TheCombinedPositionFollowsEachBuyAndSell) {
  const double d = kDay0 + 5;
  // The cases end at 100, 90, 0, 0, 50 and 10 units. The two that end at 0 reach it from different
  // sides, one by a sale and one by a buy, and so exercise both zero guards.
  const struct {
    const char* name;
    double close;
    std::vector<TradeSpec> trades;
  } cases[] = {
      {"one buy, partly booked", 2.5, {{L"C1", L'B', d, 100, 40, 2.0, 200, 80, 210, 84, 10, 1, 0.4}}},
      {"buys and sells with partial bookings",
       3.0,
       {{L"C1", L'B', d, 100, 0, 2.0, 200, 0, 212, 0, 10, 2},
        {L"C2", L'B', d + 1, 50, 20, 3.0, 150, 60, 158, 63, 7, 1, 0.5},
        {L"C3", L'S', d + 2, 60, 40, 3.5, 210, 140, 200, 145, 9, 1, 0.7, 0, 60}}},
      {"the whole position sold", 2.8,
       {{L"C1", L'B', d, 100, 100, 2.0, 200, 200, 210, 210, 10}, {L"C2", L'S', d + 1, 100, 100, 3.0, 300, 300, 290, 290, 10, 0, 0, 0, 100}}},
      {"sells larger than the buys before them",
       2.0,
       {{L"C1", L'S', d, 100, 0, 3.0, 300, 0, 290}, {L"C2", L'B', d + 1, 100, 0, 2.0, 200, 0, 210}}},
      {"and bought again after",
       2.0,
       {{L"C1", L'S', d, 100, 0, 3.0, 300, 0, 290}, {L"C2", L'B', d + 1, 100, 0, 2.0, 200, 0, 210},
        {L"C3", L'B', d + 2, 50, 0, 2.0, 100, 0, 105}}},
      {"other types and empty quantities ignored", 4.0,
       {{L"C1", L'X', d, 10, 0, 1.0, 10, 0, 11}, {L"C2", L'B', d + 1, 0, 0, 5.0, 0, 0, 0}, {L"C3", L'B', d + 2, 10, 0, 4.5, 45, 0, 46}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case works on a folio under its own name, so trades of an earlier case do not add to
    // this one.
    GraphMarkupFolio* m = Folio(plat::from_utf8(c.name).c_str());
    m->SetLast(kDay0 + 50, c.close);
    for (const TradeSpec& t : c.trades) Apply(m, t);
    m->RecalcDSet();
    const RefSummary want = Reference(c.trades, c.close);
    const _STradeItem& s = m->Summary();
    // Checked apart from the comparisons below so that a division by a zero quantity shows up as
    // what it is, and not just as a wrong number.
    for (double v : {s.quantity, s.quantityBooked, s.tradeValue, s.totalValue, s.marketValue, s.tax, s.brokerage,
                     s.profit, s.unitPrice})
      EXPECT_TRUE(std::isfinite(v));
    EXPECT_DOUBLE_EQ(want.q, s.quantity);
    EXPECT_DOUBLE_EQ(want.qb, s.quantityBooked);
    EXPECT_DOUBLE_EQ(want.tv, s.tradeValue);
    EXPECT_DOUBLE_EQ(want.tot, s.totalValue);
    EXPECT_DOUBLE_EQ(want.mv, s.marketValue);
    EXPECT_DOUBLE_EQ(want.tax, s.tax);
    EXPECT_DOUBLE_EQ(want.brk, s.brokerage);
    EXPECT_DOUBLE_EQ(want.pol, s.profit);
    EXPECT_DOUBLE_EQ(want.up, s.unitPrice);
    EXPECT_EQ(1, s.enabled);
    EXPECT_EQ(L"ACC-1", s.accountId);
    // a second recalculation changes nothing
    const _STradeItem first = s;
    // The first result was copied by value because s refers to the folio's live summary. Through
    // the reference, the comparison would be of the new values with themselves. The match has to
    // be exact, since totals that are not reset before a run would double.
    m->RecalcDSet();
    EXPECT_EQ(first.quantity, m->Summary().quantity);
    EXPECT_EQ(first.unitPrice, m->Summary().unitPrice);
    EXPECT_EQ(first.profit, m->Summary().profit);
  }
}

TEST_F(Trades, ABuyHalfBookedGainsOnItsOpenUnitsAndASaleOfEverythingLeavesNoUnitPrice) {
  GraphMarkupFolio* m = Folio();
  m->SetLast(kDay0 + 50, 2.5);
  Apply(m, {L"C1", L'B', kDay0 + 5, 100, 40, 2.0, 200, 80, 210, 84});
  m->RecalcDSet();
  // 60 open units gaining 2.50 - 2.00 each.
  EXPECT_DOUBLE_EQ(30.0, m->Items()[0]->profit);
  EXPECT_DOUBLE_EQ(150.0, m->Items()[0]->marketValue) << "60 open units at 2.50";
  // Sells and books all 100 units, which brings the quantity to 0 although only 40 of the buy's
  // units were booked.
  Apply(m, {L"C2", L'S', kDay0 + 6, 100, 100, 2.6, 260, 260, 255, 255});
  m->RecalcDSet();
  EXPECT_EQ(0.0, m->Summary().unitPrice);
  // A refresh empties the list; the position is then off.
  m->ApplyRecord(nullptr);
  m->RecalcDSet();
  EXPECT_EQ(0, m->GetCount());
  EXPECT_EQ(0, m->Summary().enabled);
}

TEST_F(Trades, RecordsAreKeptByKeyWithAbsoluteValuesAndAppendedByContract) {
  GraphMarkupFolio* m = Folio();
  // The negative values and totals are there to show that the sign is dropped on the way in: -20
  // has to come out as 20.
  TradeSpec t{L"Contract-7", L'S', kDay0 + 3, 10, 0, 2.0, -20, -5, -22, -6};
  Apply(m, t);
  // The same key in other letter case has to update the first record, so the count stays at 1 and
  // the quantity becomes 12.
  t.key = L"CONTRACT-7";
  t.qty = 12;
  Apply(m, t);
  ASSERT_EQ(1, m->GetCount());
  const _STradeItem& r = *m->Items()[0];
  EXPECT_EQ(12, r.quantity);
  EXPECT_EQ(20, r.tradeValue);
  EXPECT_EQ(5, r.tradeValueBooked);
  EXPECT_EQ(22, r.totalValue);
  EXPECT_EQ(6, r.totalValueBooked);
  EXPECT_EQ(L'S', r.type);
  EXPECT_EQ(L"Main account", r.accountName);

  // a record without the optional fields reads them as 0
  QevmsgField bare(L"Bare");
  // This record carries a type and a quantity and nothing else. It becomes the second item, and
  // booked figures left over from the first must not show up in it.
  bare.DeclareItem(L"TrdTyp", QevmsgData(std::wstring(L"B")));
  bare.DeclareItem(L"Qty", QevmsgData(5.0));
  m->ApplyRecord(&bare);
  EXPECT_EQ(0, m->Items()[1]->quantityBooked);
  EXPECT_EQ(0, m->Items()[1]->profitBooked);

  m->AppendItem(L"T-1", L"Buy", kDay0 + 1, 100, 250.0, L"", L"first", L"");
  // Contract ids are matched without regard to case too. The second call overwrites the first
  // one's quantity, value and description, and even the spelling of the id, which is then "t-1".
  m->AppendItem(L"t-1", L"Buy", kDay0 + 2, 300, 750.0, L"https://example.com/n", L"second", L"c");
  ASSERT_EQ(3, m->GetCount());
  const _STradeItem& a = *m->Items()[2];
  EXPECT_EQ(300, a.quantity);
  EXPECT_EQ(750.0, a.totalValue);
  EXPECT_EQ(L"second", a.description);
  EXPECT_EQ(L"t-1", a.contractId);

  // The pattern takes the two entries with a hyphen in their names, the contract record and "t-1",
  // and leaves "Bare".
  EXPECT_EQ(2, m->RemoveItem(0, L"*-*"));
  EXPECT_EQ(1, m->GetCount());
}

// The portfolio and model stores keep "TrdTyp" as one 16-bit character; records come as the
// panes copy them. The sample's three trades: two buys, the first partly booked to a sell.
TEST_F(Trades, TradeTypesKeptAsCharactersAreReadAsTheirLetters) {
  const auto stored = [](QevmsgField r) {
    // The cast narrows the letter to 16 bits because wchar_t is wider than that on some platforms,
    // and the item written below must hold exactly two bytes.
    const std::uint16_t c = static_cast<std::uint16_t>(r.SelectItem(L"TrdTyp").c_data().c_wstr()[0]);
    r.SelectItem(L"TrdTyp").SetData(QevmsgData(&c, sizeof c, hvx::kUInt16));
    return r;
  };
  const std::vector<TradeSpec> sample = {{L"B1", L'B', kDay0 + 10, 1000, 600, 2.0, 2000, 0, 2020},
                                         {L"B2", L'B', kDay0 + 20, 500, 0, 3.0, 1500, 0, 1520},
                                         {L"S1", L'S', kDay0 + 30, 600, 600, 4.0, 2400, 0, 2380}};
  // Written for either pointer type, so that the portfolio and the model go through the same
  // checks on the same sample.
  auto check = [&](auto* m) {
    m->SetLast(kDay0 + 50, 3.5);
    for (const TradeSpec& t : sample) {
      QevmsgField r = stored(Contract(t));
      m->ApplyRecord(&r);
    }
    // With a quantity of 0 this record adds to the count without touching the position, so the
    // sums below still follow from the three sample trades.
    QevmsgField text = Contract({L"T1", L'B', kDay0 + 40, 0});
    text.SelectItem(L"TrdTyp").SetData(QevmsgData(std::wstring(L"Buy")));
    m->ApplyRecord(&text);
    // A failed ASSERT returns from this lambda only, so the model is still checked after a failure
    // in the portfolio.
    ASSERT_EQ(4, m->GetCount());
    EXPECT_EQ(L'B', m->Items()[0]->type);
    EXPECT_EQ(L'B', m->Items()[1]->type);
    EXPECT_EQ(L'S', m->Items()[2]->type);
    EXPECT_EQ(L'B', m->Items()[3]->type) << "text still gives its first letter";
    m->RecalcDSet();
    // 1000 + 500 bought less 600 sold.
    EXPECT_DOUBLE_EQ(900.0, m->Summary().quantity);
    // The sale carries no booked value, so the trade value stays at 2000 + 1500 = 3500 while the
    // units drop to 900.
    EXPECT_DOUBLE_EQ(3500.0 / 900.0, m->Summary().unitPrice);
    plat::ImageCanvas canvas(800, 400);
    PaintMarkups(canvas);
    // The fourth record is left out here, as it has no units.
    for (int i : {0, 1, 2}) EXPECT_EQ(1, m->Items()[i]->drawn) << "trade " << i;
    EXPECT_EQ(1, m->Summary().drawn);
  };
  {
    SCOPED_TRACE("portfolio");
    check(Folio());
  }
  {
    SCOPED_TRACE("model");
    check(Models());
  }
}

// --- drawing rules ---------------------------------------------------------------------------

TEST_F(Trades, EachSwitchDrawsItsClassOfTrades) {
  // per switch: types B, S, P, X, each with nothing, 40 and all 100 units booked
  const struct {
    std::uint32_t bit;
    const char* drawn;
  } table[] = {{kTradeBuy, "yyy nnn nnn nnn"},     {kTradeSell, "nnn yyy nnn nnn"},    {kTradeOpen, "yyn nnn nnn nnn"},
               {kTradeClosed, "nny nnn nnn nnn"},  {kTradeMatched, "nnn yyn nnn nnn"}, {kTradePending, "nnn nny nnn nnn"},
               {kTradeSummary, "nnn nnn yyy nnn"}, {0, "nnn nnn nnn nnn"}};
  const wchar_t types[] = {L'B', L'S', L'P', L'X'};
  const double booked[] = {0, 40, 100};
  for (const auto& row : table) {
    int i = 0;
    for (wchar_t type : types) {
      for (double b : booked) {
        // The extra i / 3 steps over the blanks between the groups. Test 4, a sale with 40 booked,
        // reads character 5, since one blank lies before it.
        const bool want = row.drawn[i + i / 3] == 'y';
        // Price and close are equal and the profit is 0, so only the type, the booking and the
        // switch can decide.
        EXPECT_EQ(want, TradeBoxRule(type, 100, b, 2.0, 0, 2.0, row.bit).shown)
            << "switch " << row.bit << " type " << char(type) << " booked " << b;
        ++i;
      }
    }
  }
  const struct {
    wchar_t type;
    double price, close, profit;
    bool pen, brush;
  } looks[] = {{L'B', 2.0, 2.5, 30, true, true},   {L'B', 3.0, 2.5, 0, false, false}, {L'B', 3.0, 2.5, 5, false, true},
               {L'S', 3.0, 2.5, 0, true, true},    {L'S', 2.0, 2.5, -1, false, false}, {L'S', 2.0, 2.5, 4, false, true},
               {L'P', 2.0, 2.0, 0, true, true},    {L'P', 2.1, 2.0, -3, false, false}};
  // The pen follows the price against the close: a buy shows profit below it, a sale above it.
  // Where the profit is 0 the brush goes the same way as the pen. A positive profit overrides the
  // price for the brush alone: a buy at 3.00 with a close of 2.50 and a profit of 5 gets the loss
  // pen and the profit brush.
  for (const auto& l : looks) {
    const TradeBoxLook got = TradeBoxRule(l.type, 100, 0, l.price, l.profit, l.close, 0x27E);
    EXPECT_EQ(l.pen, got.penProfit) << char(l.type) << l.price;
    EXPECT_EQ(l.brush, got.brushProfit) << char(l.type) << l.price;
  }
}

TEST_F(Trades, BoxesStandBelowBuysAndAboveTheRestFilledByProfit) {
  GraphMarkupFolio* m = Folio();
  // The close of 12.50 lies above the first buy at 12.00 and below the second at 18.00, which sets
  // their colours apart.
  m->SetLast(kDay0 + 50, 12.5);
  Apply(m, {L"Buy", L'B', kDay0 + 10, 100, 40, 12.0, 1200, 480, 1210, 484});       // gaining
  Apply(m, {L"Loser", L'B', kDay0 + 20, 100, 0, 18.0, 1800, 0, 1810});              // losing
  Apply(m, {L"Sold", L'S', kDay0 + 30, 50, 50, 15.0, 750, 750, 740, 740, 0, 0, 0, 0, 9});
  Apply(m, {L"Done", L'B', kDay0 + 40, 10, 10, 11.0, 110, 110, 112, 112});           // closed
  m->RecalcDSet();
  plat::ImageCanvas canvas(800, 400, 96, RGB(255, 255, 255));
  PaintMarkups(canvas);
  const auto& items = m->Items();
  for (int i : {0, 1, 2, 3}) EXPECT_EQ(1, items[i]->drawn) << i;  // BUY and SELL are on by default
  const int yBuy = price->Axis2devY(12.0, 0);
  const CRect buy = items[0]->box, sold = items[2]->box;
  // Device y grows downwards, so the buy's box starts two box heights under its price.
  EXPECT_EQ(yBuy + 2 * buy.Height(), buy.top);
  // Three heights up to the top edge leave the same gap of two heights between the price and the
  // bottom of the box.
  EXPECT_EQ(price->Axis2devY(15.0, 0) - 3 * sold.Height(), sold.top);
  // the gaining buy on green, the losing one on red
  auto fill = [&](const CRect& r) { return canvas.pixel(r.left + 2, r.bottom - 2); };
  const COLORREF gain = fill(buy), lose = fill(items[1]->box);
  // Compares the channels with each other instead of testing for one exact colour, so the test
  // does not depend on the precise shade or on how strongly the brush covers the white ground.
  EXPECT_GT(GetGValue(gain), GetRValue(gain));
  EXPECT_GT(GetRValue(lose), GetGValue(lose));
}

TEST_F(Trades, ABookedTradeIsMarkedAndShownOnlyUnderItsSwitches) {
  GraphMarkupFolio* m = Folio();
  m->SetLast(kDay0 + 50, 12.5);
  Apply(m, {L"Done", L'B', kDay0 + 10, 100, 100, 12.0, 1200, 1200, 1210, 1210});
  m->RecalcDSet();
  GraphLabelTrades* label = m->Label();
  ASSERT_NE(nullptr, label);
  plat::ImageCanvas canvas(800, 400);
  // A fully booked buy shows under the buy switch or the closed switch, each sufficient on its
  // own. The last row turns on three others together and still draws nothing.
  const struct {
    std::uint32_t on;
    int drawn;
  } cases[] = {{kTradeBuy, 1}, {kTradeClosed, 1}, {kTradeOpen | kTradeSell | kTradeSummary, 0}};
  for (const auto& c : cases) {
    label->SetPositions(c.on);
    PaintMarkups(canvas);
    EXPECT_EQ(c.drawn, m->Items()[0]->drawn) << c.on;
  }
  // the mark widens the box: the caption is "B100@12.00" and the copyright sign
  label->SetPositions(kTradeBuy);
  PaintMarkups(canvas);
  const int marked = m->Items()[0]->box.Width();
  // Same key, so this updates the trade in place. One unit is now open and the mark goes, while
  // the quantity and price in the caption stay the same. The difference in width therefore comes
  // from the mark alone.
  Apply(m, {L"Done", L'B', kDay0 + 10, 100, 99, 12.0, 1200, 1200, 1210, 1210});
  PaintMarkups(canvas);
  EXPECT_GT(marked, m->Items()[0]->box.Width());
}

TEST_F(Trades, ReplayHidesALaterTradeUntilItEnds) {
  GraphMarkupFolio* m = Folio();
  Apply(m, {L"Early", L'B', kDay0 + 10, 10, 0, 12.0, 120, 0, 121});
  Apply(m, {L"Late", L'B', kDay0 + 30, 10, 0, 13.0, 130, 0, 131});
  m->RecalcDSet();
  plat::ImageCanvas canvas(800, 400);
  // With the cursor on at day 20, the trade of day 10 is behind it and the trade of day 30 still
  // ahead.
  m->SetReplayCursor(1, kDay0 + 20);
  PaintMarkups(canvas);
  EXPECT_EQ(1, m->Items()[0]->drawn);
  EXPECT_EQ(0, m->Items()[1]->drawn);
  EXPECT_EQ(nullptr, m->SelectItem(Centre(m->Items()[1]->box), 2)) << "a hidden trade is not hit";
  // The date stays at day 20 and only the mode goes to 0, which shows that the date has no effect
  // once replay is off.
  m->SetReplayCursor(0, kDay0 + 20);
  PaintMarkups(canvas);
  EXPECT_EQ(1, m->Items()[1]->drawn);
  EXPECT_EQ(m->Items()[1].get(), m->SelectItem(Centre(m->Items()[1]->box), 2));
}

TEST_F(Trades, HitsTestTheSummaryFirstThenTheLatestTrade) {
  GraphMarkupFolio* m = Folio();
  m->SetLast(kDay0 + 15, 12.0);
  Apply(m, {L"A", L'B', kDay0 + 15, 10, 0, 12.0, 120, 0, 121});
  Apply(m, {L"B", L'B', kDay0 + 15, 10, 0, 12.0, 120, 0, 121});  // the same place
  m->RecalcDSet();
  plat::ImageCanvas canvas(800, 400);
  PaintMarkups(canvas);
  // The hit test below says something about the order only if both boxes really cover the same
  // spot, so the test stops here if they do not.
  ASSERT_EQ(m->Items()[0]->box, m->Items()[1]->box);
  EXPECT_EQ(m->Items()[1].get(), m->SelectItem(Centre(m->Items()[0]->box), 2)) << "the last drawn is on top";
  EXPECT_EQ(2, m->GetSelectionType());
  ASSERT_EQ(1, m->Summary().drawn);
  EXPECT_EQ(&m->Summary(), m->SelectItem(Centre(m->Summary().box), 4));
  // a double click on a trade without a web reference selects it and opens nothing
  EXPECT_EQ(m->Items()[1].get(), m->SelectItem(Centre(m->Items()[1]->box), 1));
  EXPECT_EQ(m->Items()[1].get(), m->GetSelected());
  // The selection type was 2 after the earlier hit. The double click selects the trade but has to
  // leave this at 0.
  EXPECT_EQ(0, m->GetSelectionType());
  EXPECT_EQ(nullptr, m->SelectItem(CPoint(-5, -5), 2));
  // A point outside all boxes also drops the selection made before it.
  EXPECT_EQ(nullptr, m->GetSelected());
}

// A box goes to its side of the price (a buy's below, a sell's above) unless that side leaves the
// pane: then to the other side, for the portfolio's trades as for the model's; a box on the last
// day shown is moved in from the pane's right edge.
TEST_F(Trades, BoxesNearTheEdgesOfThePaneStayInsideIt) {
  GraphMarkupModels* mm = Models();
  GraphMarkupFolio* f = Folio();
  const TradeSpec trades[] = {{L"Low", L'B', kDay0 + 20, 10, 0, 10.2, 102, 0, 103},
                              {L"Mid", L'B', kDay0 + 30, 10, 0, 15.0, 150, 0, 151},
                              {L"High", L'S', kDay0 + 40, 10, 0, 19.8, 198, 0, 197},
                              {L"Last", L'B', kDay0 + 60, 10, 0, 15.0, 150, 0, 151}};
  for (const TradeSpec& t : trades) {
    Apply(mm, t);
    Apply(f, t);
  }
  mm->RecalcDSet();
  f->RecalcDSet();
  plat::ImageCanvas canvas(800, 400);
  PaintMarkups(canvas);
  // The origin of the price axis is the bottom of the pane and its length runs upwards, hence the
  // top is origin minus length.
  const CRect pane(period->GetOriginX(), price->GetOriginY() - price->GetLength(),
                   period->GetOriginX() + period->GetLength(), price->GetOriginY());
  const struct {
    std::size_t trade;
    // "Low" is a buy too near the foot of the pane for a box below it, and "High" a sale too near
    // the top for one above, so both change sides. "Mid" and "Last" keep the buy's usual side.
    bool below;  // the box stands below its price
  } rows[] = {{0, false}, {1, true}, {2, true}, {3, true}};
  auto check = [&](const char* what, const auto& items) {
    for (const auto& r : rows) {
      SCOPED_TRACE(std::string(what) + " " + Narrow(trades[r.trade].key));
      const auto& t = *items[r.trade];
      ASSERT_EQ(1, t.drawn);
      const int y = price->Axis2devY(trades[r.trade].price, 0);
      EXPECT_EQ(r.below, t.box.top > y);
      EXPECT_GE(t.box.top, pane.top);
      EXPECT_LE(t.box.bottom, pane.bottom);
      EXPECT_GE(t.box.left, pane.left);
      EXPECT_LE(t.box.right, pane.right);
    }
  };
  check("model", mm->Items());
  check("portfolio", f->Items());
}

// --- pages --------------------------------------------------------------------------------------

TradePage PageOf(GraphMarkupFolio* m, _STradeItem* which) {
  m->SelectItem(Centre(which->box), 2);
  return m->PageRows();
}

TEST_F(Trades, TheTradePageShowsTheMarketAndBookedStatesOfATrade) {
  GraphMarkupFolio* m = Folio();
  m->SetLast(kDay0 + 50, 2.5);
  EXPECT_TRUE(m->PageRows().rows.empty()) << "nothing selected, no page";
  m->Label()->SetPositions(0x27E);
  // The market part of a page counts open units, quantity less booked: 100 with 40 booked starts
  // with "60@". The status names the open and the booked part, and both when a trade is partly
  // booked.
  const struct {
    TradeSpec trade;
    const wchar_t* market;  // start of the MARKET summary
    const wchar_t* quantity;
    const wchar_t* status;
  } cases[] = {
      {{L"B40", L'B', kDay0 + 5, 100, 40, 2.0, 200, 80, 210, 84}, L"60@", L"60.00", L"OPEN + MATCHED"},
      {{L"B0", L'B', kDay0 + 6, 100, 0, 2.0, 200, 0, 210}, L"100@", L"100.00", L"OPEN"},
      {{L"B100", L'B', kDay0 + 7, 100, 100, 2.0, 200, 200, 210, 210}, L"0@", L"0.00", L"CLOSED"},
      {{L"S100", L'S', kDay0 + 8, 100, 100, 2.0, 200, 200, 195, 195}, L"0@", L"0.00", L"MATCHED"},
      {{L"S0", L'S', kDay0 + 9, 100, 0, 2.0, 200, 0, 195}, L"100@", L"100.00", L"PENDING"},
      {{L"S30", L'S', kDay0 + 11, 100, 30, 2.0, 200, 60, 195, 58}, L"70@", L"70.00", L"PENDING + MATCHED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.trade.key));
    Apply(m, c.trade);
    m->RecalcDSet();
    plat::ImageCanvas canvas(800, 400);
    PaintMarkups(canvas);
    // Trades pile up in the same folio from case to case, and the newest is at the back.
    _STradeItem* t = m->Items().back().get();
    ASSERT_EQ(1, t->drawn);
    const TradePage page = PageOf(m, t);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix
    // and leaves the rest of the summary open.
    EXPECT_EQ(0u, RowValue(page, L"Market", L"Summary").rfind(c.market, 0)) << Narrow(RowValue(page, L"Market", L"Summary"));
    EXPECT_EQ(c.quantity, RowValue(page, L"Market", L"Quantity"));
    EXPECT_EQ(c.status, RowValue(page, L"Trade Summary", L"Trade Status"));
    EXPECT_EQ(std::wstring(L"Portfolio Account Trade ") + (c.trade.type == L'B' ? L"(BUY)" : L"(SELL)"), page.combo);
  }
  // groups in order, the second is the trade's
  const TradePage page = m->PageRows();
  std::vector<std::wstring> groups;
  for (const TradePageRow& r : page.rows)
    if (r.kind == TradePageRow::Group) groups.push_back(r.label);
  EXPECT_EQ((std::vector<std::wstring>{L"Trading Account - ACC-1", L"Trade Details - S30", L"Market", L"Booked",
                                       L"Trade Summary"}),
            groups);
  EXPECT_EQ(L"2.00", RowValue(page, L"Trade Details", L"Unit Price"));
  EXPECT_EQ(L"Sell", RowValue(page, L"Trade Details", L"Trade Type"));
  // 58 booked over 30 units is 1.93, and 1.93 less the trade's price of 2.00 is -0.07.
  EXPECT_EQ(L"1.93 (-0.07)", RowValue(page, L"Booked", L"Unit price")) << "booked total / booked units";
}

TEST_F(Trades, ThePagesFormatsOfPricesAndPercentages) {
  GraphMarkupFolio* m = Folio();
  m->Label()->SetPositions(0x27E);
  // Gains and zero print with one decimal and a percent sign, losses in brackets with two decimals
  // and no sign: (8.75 - 10.00) x 100 / 1000 is -12.5%, shown as "(12.50)", while 72.6 / 1000 is
  // shown as "7.3%". A total of 0 has no percentage and gives "n/a" instead of a division by zero.
  const struct {
    double price, total, close, qty;
    const wchar_t* unit;
    const wchar_t* percent;
  } cases[] = {{0.4567, 100, 0.4567, 100, L"0.4567", L"0.0%"},
               {12.3, 1000, 12.3, 100, L"12.30", L"0.0%"},
               // profit (close - price) x units over the total value
               {10.0, 1000, 8.75, 100, L"10.00", L"(12.50)"},
               {10.0, 1000, 10.726, 100, L"10.00", L"7.3%"},
               {10.0, 0, 11.0, 100, L"10.00", L"n/a"}};
  int n = 0;
  for (const auto& c : cases) {
    const std::wstring key = L"K" + std::to_wstring(n++);
    m->SetLast(kDay0 + 50, c.close);
    // The counter has already moved on in the key above, so the trades stand on days 9, 13, 17 and
    // so on, four days apart, which spreads their boxes out for the hit by position.
    Apply(m, {key.c_str(), L'B', kDay0 + 5.0 + 4 * n, c.qty, 0, c.price, c.price * c.qty, 0, c.total});
    m->RecalcDSet();
    plat::ImageCanvas canvas(800, 400);
    PaintMarkups(canvas);
    const TradePage page = PageOf(m, m->Items().back().get());
    EXPECT_EQ(c.unit, RowValue(page, L"Trade Details", L"Unit Price")) << c.price;
    EXPECT_EQ(c.percent, RowValue(page, L"Trade Summary", L"Percentage")) << c.close;
  }
}

TEST_F(Trades, TheSummaryPageIsThePosition) {
  GraphMarkupFolio* m = Folio();
  m->SetLast(kDay0 + 50, 12.5);
  m->Label()->SetPositions(0x27E);
  Apply(m, {L"B1", L'B', kDay0 + 5, 100, 40, 12.0, 1200, 480, 1210, 484});
  Apply(m, {L"S1", L'S', kDay0 + 6, 30, 30, 13.0, 390, 390, 385, 385});
  m->RecalcDSet();
  plat::ImageCanvas canvas(800, 400);
  PaintMarkups(canvas);
  ASSERT_EQ(1, m->Summary().drawn);
  const TradePage page = PageOf(m, &m->Summary());
  EXPECT_EQ(L"Portfolio Account Trade (POSITION)", page.combo);
  EXPECT_EQ(L"P(unknown)", RowValue(page, L"Trade Details", L"Trade Type"));
  std::wstring desc;
  RowValue(page, L"Booked", L"Quantity", &desc);
  EXPECT_NE(std::wstring::npos, desc.find(L"(70.00) for all displayed")) << Narrow(desc);
  EXPECT_NE(std::wstring::npos, desc.find(L"(30.00) of all sales")) << Narrow(desc);
}

TEST_F(Trades, TheModelPageAddsBookedProfitToTheOpenOne) {
  GraphMarkupModels* m = Models();
  m->SetLast(kDay0 + 50, 4.5);
  m->Label()->SetPositions(0x27E);
  // The two negative figures at the end are the open and the booked profit. All ten units are
  // booked, yet both must count on the page.
  Apply(m, {L"M1", L'S', kDay0 + 5, 10, 10, 5.0, 50, 50, 55, 55, 0, 0, 0, -2.5, -3.0});
  m->RecalcDSet();
  plat::ImageCanvas canvas(800, 400);
  PaintMarkups(canvas);
  m->SelectItem(Centre(m->Items()[0]->box), 2);
  const TradePage page = m->PageRows();
  EXPECT_EQ(L"Modelling Account Trade", page.combo);
  // -2.50 and -3.00 together.
  EXPECT_EQ(L"(5.50)", RowValue(page, L"Modelled Trade Statistics", L"Profit or (Loss)"));
  // -5.50 over the total value of 55 is -10%.
  EXPECT_EQ(L"(10.00)", RowValue(page, L"Modelled Trade Statistics", L"Percentage"));
  // The close of 4.50 less the price of 5.00.
  EXPECT_EQ(L"(0.50)", RowValue(page, L"Modelled Trade Statistics", L"Price difference"));
  EXPECT_EQ(L"10.00", RowValue(page, L"Modelled Trade Details", L"Quantity Booked"));
}

// --- labels -------------------------------------------------------------------------------------

std::vector<std::wstring> Texts(const std::vector<TradeLegendPiece>& pieces) {
  std::vector<std::wstring> out;
  for (const auto& p : pieces) out.push_back(p.text);
  return out;
}

TEST_F(Trades, TheLegendsNameTheClassesShownOrTheError) {
  GraphMarkupFolio* f = Folio();
  GraphMarkupModels* m = Models(L"Acc1");
  GraphLabelTrades* fl = f->Label();
  GraphLabelTrades* ml = m->Label();
  ASSERT_TRUE(fl && ml);
  EXPECT_EQ(30401, fl->GetOrder());
  EXPECT_EQ(30501, ml->GetOrder());
  // The two kinds of label space their pieces differently, and the comparison is exact: the blanks
  // and commas are part of what is tested.
  EXPECT_EQ((std::vector<std::wstring>{L"Folio (Acme) ", L" BUY", L",SELL"}), Texts(fl->LegendPieces()));
  EXPECT_EQ((std::vector<std::wstring>{L"Model  (Acc1) ", L"BUY", L", SELL", L", SUMMARY"}), Texts(ml->LegendPieces()));
  fl->SetPositions(kTradeOpen | kTradePending);
  EXPECT_EQ((std::vector<std::wstring>{L"Folio (Acme) ", L" OPEN", L",PENDING"}), Texts(fl->LegendPieces()));
  // a script lock shows after "Model"; the name stays even when the tag is edited
  m->r_StateFlags() = static_cast<std::int32_t>(m->StateFlags() | 0x280u);
  QevmsgField tag(L"LabelUserTag", QevmsgData(std::wstring(L"Other")));
  tag.r_Attr().DeclareItem(L"$MarkupModels");
  EXPECT_EQ(1, m->UpdateGridProps(tag, 0));
  EXPECT_EQ(L"Other", m->GetTag());
  // The mark takes the place of one of the two blanks after "Model", and the account name is still
  // Acc1 although the tag now reads "Other".
  EXPECT_EQ(L"Model\u2021 (Acc1) ", ml->LegendPieces()[0].text);

  f->ObjectinError(1, L"Registration Failed");
  const auto err = fl->LegendPieces();
  // Guards the index below: on an error the classes vanish from the legend and just the name and
  // the message remain.
  ASSERT_EQ(2u, err.size());
  EXPECT_EQ(L" In-Error(Registration Failed)", err[1].text);
  // A COLORREF keeps red in its lowest byte, so this is pure red.
  EXPECT_EQ(0x0000FFu, err[1].colour);
  m->ObjectinError(1, L"Registration Failed");
  // The model's legend reports the error without the reason, unlike the portfolio's.
  EXPECT_EQ((std::vector<std::wstring>{L"Model\u2021 (Acc1) ", L"In-Error"}), Texts(ml->LegendPieces()));
}

// The count lives outside the object: gcc 12 guesses this override into the other tests' plain
// folios when optimising and then warns that the member lies past their end.
int g_folioRecalcs = 0;
// Counts each recalculation and then lets the real one run, so the folio behaves as usual. The
// counter is not reset, which is why a test has to compare it with a value taken beforehand.
struct CountedFolio : GraphMarkupFolio {
  CountedFolio() : GraphMarkupFolio(L"Acme", nullptr) {}
  int RecalcDSet() override {
    ++g_folioRecalcs;
    return GraphMarkupFolio::RecalcDSet();
  }
};

TEST_F(Trades, ASwitchToggledTwiceComesBackAndRecalculatesEachTime) {
  auto* f = Put(new CountedFolio, trades);
  GraphLabelTrades* l = f->Label();
  const std::uint32_t before = l->GetPositions();
  EXPECT_EQ(0x206u, before);
  // Starts as true so that the check below can pass only if the call really writes false.
  bool checked = true;
  ASSERT_TRUE(l->OnUpdateLabelContextRange(32994, checked));
  EXPECT_FALSE(checked);
  const int recalcs = g_folioRecalcs;
  // This command flips the open switch and leaves the other bits alone. The second call further
  // down must restore the exact starting value.
  l->OnLabelContextRange(32994);
  ASSERT_TRUE(l->OnUpdateLabelContextRange(32994, checked));
  EXPECT_TRUE(checked);
  EXPECT_EQ(before | kTradeOpen, l->GetPositions());
  l->OnLabelContextRange(32994);
  EXPECT_EQ(before, l->GetPositions());
  // One recalculation for each toggle, including the one that turns the switch back off.
  EXPECT_EQ(recalcs + 2, g_folioRecalcs);
  // stored: a rebuilt chart finds the switches again
  EXPECT_EQ(before, trades.SelectItem(L"Acme").SelectItem(L"Folio").SelectItem(L"Positions").c_uint());
  // the model commands do nothing on a portfolio label
  EXPECT_FALSE(l->OnUpdateLabelContextRange(33190, checked));
  l->OnLabelContextRange(33199);
  EXPECT_EQ(0, l->GetClearRequest());
}

TEST_F(Trades, OlderPensAreMovedAndTheBoxesTakeTheSharedOnes) {
  LOGPEN old{0, {3, 0}, 0x123456};
  // The old items have to be in place before the labels are created, since their creation is what
  // moves them.
  QevmsgField stored = trades.DeclareItem(L"Acme").DeclareItem(L"Folio");
  stored.DeclareItem(L"PenBuy", QevmsgData(&old, sizeof old, hvx::kRecord));
  stored.DeclareItem(L"PenSell", QevmsgData(&old, sizeof old, hvx::kRecord));
  stored.DeclareItem(L"BrushProfit", QevmsgData(&old, sizeof old, hvx::kRecord));
  QevmsgField modelStored = models.DeclareItem(L"M").DeclareItem(L"Models");
  modelStored.DeclareItem(L"PenBuy", QevmsgData(&old, sizeof old, hvx::kRecord));
  modelStored.DeclareItem(L"FontBox", QevmsgData(&old, sizeof old, hvx::kRecord));
  GraphMarkupFolio* f = Folio();
  Models(L"M");
  EXPECT_TRUE(stored.Exists(L"PenProfit"));
  EXPECT_TRUE(stored.Exists(L"PenLoss"));
  for (const wchar_t* gone : {L"PenBuy", L"PenSell", L"BrushProfit"}) EXPECT_FALSE(stored.Exists(gone)) << Narrow(gone);
  // The model keeps no pens of its own afterwards, under the old name or the new one, whereas the
  // portfolio's node holds the new names.
  for (const wchar_t* gone : {L"PenBuy", L"PenProfit", L"FontBox"}) EXPECT_FALSE(modelStored.Exists(gone)) << Narrow(gone);
  // The old pens were 0x123456, so a label that still read its own stored item would fail here.
  EXPECT_EQ(0x00FF00u, f->Label()->GetPenProfit().lp.lopnColor) << "from the shared node, not the old item";
}

TEST_F(Trades, AnEditThroughOneTradeLabelReachesEveryTradeLabelOfTheChart) {
  GraphMarkupFolio* a = Folio(L"A");
  GraphMarkupFolio* b = Folio(L"B");
  GraphMarkupModels* m = Models(L"M");
  LOGPENcrx pen{{2, {4, 0}, 0xAB00CD}, 200, 1, 0};
  QevmsgField edit(L"PenProfit", QevmsgData(&pen, sizeof pen, hvx::kRecord));
  EXPECT_EQ(1, a->Label()->UpdateGridProps(edit, 0));
  // Nothing was called on this label or on the model's after the edit. Both see the new pen
  // because they read the same shared node.
  EXPECT_EQ(0xAB00CDu, b->Label()->GetPenProfit().lp.lopnColor);
  EXPECT_EQ(200u, b->Label()->GetPenProfit().opacity);
  EXPECT_EQ(0xAB00CDu, m->Label()->GetPenProfit().lp.lopnColor);
  LOGBRUSHcrx brush{{0, 0x0F0F0F, 3}, 70, 1, 0};
  QevmsgField edit2(L"BrushLoss", QevmsgData(&brush, sizeof brush, hvx::kRecord));
  // The same in the other direction, from the model's label to a portfolio's.
  m->Label()->UpdateGridProps(edit2, 0);
  EXPECT_EQ(0x0F0F0Fu, a->Label()->GetBrushLoss().lb.lbColor);
}

TEST_F(Trades, PlainAndWidePenRecordsInTheSharedNodeAreReadWithinTheirBytes) {
  // an older model label left a 16-byte pen in the shared node
  QevmsgField shared = form->r_GridPropsGlobal().DeclareItem(L"GraphMarkupModel");
  LOGPEN plain{0, {2, 0}, 0x0000AA};
  shared.DeclareItem(L"PenProfit", QevmsgData(&plain, sizeof plain, hvx::kRecord));
  GraphMarkupModels* m = Models(L"M");
  GraphMarkupFolio* f = Folio();
  EXPECT_EQ(28u, shared.SelectItem(L"PenProfit").c_data().c_size()) << "widened on first sight";
  EXPECT_EQ(0x0000AAu, f->Label()->GetPenProfit().lp.lopnColor);
  // A plain pen has no opacity. The widened record gets 255, fully opaque, and keeps the colour
  // and width it had.
  EXPECT_EQ(255u, f->Label()->GetPenProfit().opacity);
  EXPECT_EQ(2, m->Label()->GetPenProfit().lp.lopnWidth.x);
  // the model page writes a plain pen back: every reader still gets the whole record
  QevmsgField item = shared.SelectItem(L"PenLoss");
  LOGPEN edited{0, {5, 0}, 0x00BB00};
  // Replaces the data behind the labels' backs, so for a moment the node holds 16 bytes where the
  // readers work with 28.
  item.SetData(QevmsgData(&edited, sizeof edited, hvx::kRecord));
  EXPECT_EQ(0x00BB00u, f->Label()->GetPenLoss().lp.lopnColor) << "read within the 16 bytes";
  // Passing the item through a label widens it again: the edited width of 5 stays and the opacity
  // is filled in as 255.
  m->Label()->UpdateGridProps(item, 0);
  EXPECT_EQ(28u, shared.SelectItem(L"PenLoss").c_data().c_size());
  EXPECT_EQ(5, f->Label()->GetPenLoss().lp.lopnWidth.x);
  EXPECT_EQ(255u, f->Label()->GetPenLoss().opacity);
  plat::ImageCanvas canvas(800, 400);
  // There is no expectation after this paint. It runs the drawing code once over pens that came
  // from plain records.
  PaintMarkups(canvas);
}

TEST_F(Trades, APortfolioCopyPastesOntoPortfolioLabelsOnly) {
  GraphMarkupFolio* source = Folio(L"A");
  LOGBRUSHcrx brush{{0, 0x123456, 3}, 60, 1, 0};
  QevmsgField edit(L"BrushProfit", QevmsgData(&brush, sizeof brush, hvx::kRecord));
  source->Label()->UpdateGridProps(edit, 0);
  QevmsgField tree(L"GraphLabel", QevmsgData(L"Folio", hvx::kWText2));
  source->Label()->CopyGridProps(tree, 0);
  // Without the copied pen the paste checks below would prove little. The second form does not
  // exist yet, so stopping here leaves nothing to release.
  ASSERT_TRUE(tree.SelectItem(L"GraphLabelFolio").Exists(L"PenProfit"));

  // another chart
  QevmsgField chart2(L"Chart2"), trades2(L"MarkupTrades"), models2(L"MarkupModels");
  auto* form2 = new GraphForm(L"Form2", CRect(0, 0, 800, 400));
  form2->CreateGridProps(nullptr, chart2);
  // The axes come first because AttachMarkup refers to them by name.
  form2->AttachAxis(L"Period", GS_BOTTOM, 0);
  form2->AttachAxis(L"Price", GS_LEFT, 0);
  auto* f2 = new GraphMarkupFolio(L"B", nullptr);
  f2->CreateGridProps(form2, trades2);
  form2->AttachMarkup(f2, L"Period", L"Price");
  // Gives up the creator's reference. The form holds its own after the attach, which is why f2
  // stays usable below until the form lets it go.
  f2->Release();
  auto* m2 = new GraphMarkupModels(L"M", nullptr);
  m2->CreateGridProps(form2, models2);
  form2->AttachMarkup(m2, L"Period", L"Price");
  m2->Release();
  // A copy by value, to compare with the state after a paste that must change nothing.
  const LOGBRUSHcrx modelBefore = m2->Label()->GetBrushProfit();
  const std::uint32_t modelPositions = m2->Label()->GetPositions();
  m2->Label()->PasteGridProps(tree, 1);
  const LOGBRUSHcrx modelAfter = m2->Label()->GetBrushProfit();
  EXPECT_EQ(0, std::memcmp(&modelBefore, &modelAfter, sizeof modelBefore));
  EXPECT_EQ(modelPositions, m2->Label()->GetPositions());
  f2->Label()->PasteGridProps(tree, 0);
  EXPECT_EQ(0x123456u, f2->Label()->GetBrushProfit().lb.lbColor);
  // a tree of another label is left alone
  QevmsgField other(L"GraphLabel", QevmsgData(L"Models", hvx::kWText2));
  // The branch carries the portfolio's name but the root says "Models". The paste has to be
  // refused because of the root value, even though a fitting branch is there.
  other.DeclareItem(L"GraphLabelFolio").DeclareItem(L"BrushProfit", QevmsgData(&modelBefore, sizeof modelBefore, hvx::kRecord));
  f2->Label()->PasteGridProps(other, 0);
  EXPECT_EQ(0x123456u, f2->Label()->GetBrushProfit().lb.lbColor);
  // Detaches the markups before the form's last reference goes. f2 and m2 must not be used after
  // this.
  form2->DetachAll();
  form2->Release();
}

TEST_F(Trades, ScriptsSwitchOnlyTheModelsOfTheirPath) {
  GraphMarkupModels* m = Models(L"Acc1");
  m->SetTradeDataPath(L".Models.Growth.Acc1");
  // The script's path has to match the start of the model's data path, without regard to case. The
  // switches are replaced, not added to: SELL is on by default for a model and is off after this
  // call.
  EXPECT_EQ(1, m->PYCB_Markups(L".MODELS.growth", kTradeBuy | kTradeSummary));
  EXPECT_EQ(kTradeBuy | kTradeSummary, m->GetLabelModel()->GetPositions());
  EXPECT_EQ(0x280u, m->StateFlags() & 0x280u);
  // The label carries the lock bits as well as the markup.
  EXPECT_EQ(0x280u, m->GetLabelModel()->StateFlags() & 0x280u);
  EXPECT_EQ(0, m->PYCB_Markups(L".Growth", kTradeSell)) << "contained further on is not a match";
  // A call that does not match returns 0 and leaves the switches of the earlier one in place.
  EXPECT_EQ(kTradeBuy | kTradeSummary, m->GetLabelModel()->GetPositions());
}

TEST_F(Trades, ClearEmptiesTheModelAtTheNextPaint) {
  GraphMarkupModels* m = Models();
  for (const wchar_t* k : {L"K1", L"K2", L"K3"}) Apply(m, {k, L'B', kDay0 + 5, 10, 0, 12.0, 120, 0, 121});
  m->RecalcDSet();
  plat::ImageCanvas canvas(800, 400);
  m->Label()->SetPositions(0x27E);
  PaintMarkups(canvas);
  // Selects a trade that is about to be removed, to show that the model does not keep pointing at
  // it.
  m->SelectItem(Centre(m->Items()[2]->box), 2);
  ASSERT_NE(nullptr, m->GetSelected());
  bool checked = false;
  ASSERT_TRUE(m->Label()->OnUpdateLabelContextRange(33199, checked));
  EXPECT_TRUE(checked) << "checked while PENDING is on";
  // The command only leaves a request on the label. The paint that follows carries it out and sets
  // it back to 0, so a later paint does not empty the model again.
  m->Label()->OnLabelContextRange(33199);
  PaintMarkups(canvas);
  EXPECT_EQ(0, m->GetCount());
  EXPECT_EQ(nullptr, m->GetSelected()) << "the selection went with its trade";
  EXPECT_EQ(0, m->Summary().drawn);
  EXPECT_EQ(0, m->Label()->GetClearRequest());
}

// A trade box of 20 by 10 in a plot of 200 by 100 (a pixel kept clear inside its edges, and one
// more on the right and bottom for the outline): a buy's box below its price, any other above it,
// on the other side where its own leaves the plot, held inside where neither side fits or the bar
// lies at the plot's edge.
TEST(TradeBoxes, StayInsideThePlot) {
  // The low plot is 40 high, too little for a box on either side of a price at 20: two heights
  // below would start at 40, three above at -10.
  const CRect plot(0, 0, 200, 100), low(0, 0, 200, 40);
  const struct {
    const char* what;
    bool buy;
    int x, y;
    const CRect& clip;
    int left, top;
  } rows[] = {
      {"buy, room below", true, 100, 20, plot, 90, 40},
      {"buy, none below: above", true, 100, 80, plot, 90, 50},
      {"sell, room above", false, 100, 50, plot, 90, 20},
      {"sell, none above: below", false, 100, 20, plot, 90, 40},
      {"buy, neither side fits", true, 100, 20, low, 90, 1},
      {"sell, neither side fits", false, 100, 20, low, 90, 28},
      {"bar at the left edge", true, 3, 20, plot, 1, 40},
      {"bar at the right edge", false, 195, 50, plot, 178, 20},
  };
  for (const auto& r : rows) {
    // The box is centred on the bar: x = 100 gives left 90. At 195 it would run to 205, so it
    // moves left to 178, where 178 + 20 + 1 = 199 stays inside 200.
    const CRect box = TradeBoxRect(r.buy, r.x, r.y, 20, 10, r.clip);
    EXPECT_EQ(CRect(r.left, r.top, r.left + 20, r.top + 10), box) << r.what;
    EXPECT_TRUE(box.left > r.clip.left && box.top > r.clip.top && box.right + 1 < r.clip.right &&
                box.bottom + 1 < r.clip.bottom)
        << r.what;
  }
}

// A box of 20 by 10 whose place another box has taken: on the other side of its price where it
// fits there, else further out on its own side, never over the other box; as it was when it is
// clear or when nothing clear fits.
TEST(TradeBoxes, StandClearOfTakenBoxes) {
  const CRect plot(0, 0, 200, 100), low(0, 0, 200, 40);
  // All positions share the same left edge, since a box moves up or down and keeps its x.
  auto at = [](int top) { return CRect(90, top, 110, top + 10); };
  const struct {
    const char* what;
    CRect box;
    int y;
    std::vector<CRect> taken;
    const CRect& clip;
    CRect expected;
  } rows[] = {
      {"nothing taken", at(20), 50, {}, plot, at(20)},
      {"another box elsewhere", at(20), 50, {CRect(10, 20, 30, 30)}, plot, at(20)},
      {"above taken: below", at(20), 50, {at(20)}, plot, at(70)},
      {"below taken: above", at(70), 50, {at(70)}, plot, at(20)},
      {"above taken, no room below: further up", at(50), 80, {at(50)}, plot, at(38)},
      {"partly covered", at(20), 50, {CRect(105, 25, 125, 35)}, plot, at(70)},
      {"nothing clear fits", at(1), 20, {at(1)}, low, at(1)},
  };
  for (const auto& r : rows) {
    // No buy or sell flag is passed. The side a box belongs to shows in where it stands against y:
    // top 20 with a price at 50 is above, and its mirror below is 50 + 20 = 70.
    const CRect box = TradeBoxClear(r.box, r.y, r.taken, r.clip);
    EXPECT_EQ(r.expected, box) << r.what;
  }
}

}  // namespace
