// The candle kernel on hand-made bars: every pattern row on a fixture that satisfies it and on the
// same fixture with one condition broken, the classes at their edges, and whole passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "charts/series/patterns/candlekernel.h"

using namespace candle;

namespace {

struct Ohlc {
  double o, h, l, c;
};
constexpr Ohlc kFlat{10, 10.2, 9.9, 10.1};

// B3..B0, the body average the thresholds come from, and the trend: EMA of B1 and B0 and the
// runs of B0.
struct Fixture {
  Ohlc b3 = kFlat, b2 = kFlat, b1 = kFlat, b0 = kFlat;
  double average = 1.0;
  double ema1 = 10, ema0 = 9.9;
  int rising = 0, falling = 5;
};
Fixture Up(Fixture f) {
  f.ema0 = 10.1;
  f.rising = 5;
  f.falling = 0;
  return f;
}

struct Bars {
  std::array<Candle, 4> bar;  // B0..B3
  Window w;
  explicit Bars(const Fixture& f) {
    const Ohlc in[4] = {f.b0, f.b1, f.b2, f.b3};
    for (int i = 0; i < 4; ++i) {
      Candle& b = bar[static_cast<std::size_t>(i)];
      b.O = in[i].o, b.H = in[i].h, b.L = in[i].l, b.C = in[i].c;
      Measure(b);
      b.thresholds = true;
      b.longBody = 1.3 * f.average;
      b.shortBody = 0.7 * f.average;
      w.b[static_cast<std::size_t>(i)] = &b;
    }
    bar[0].ema = f.ema0;
    bar[1].ema = f.ema1;
    bar[0].rising = f.rising;
    bar[0].falling = f.falling;
  }
};

struct Row {
  bool bullish;
  std::uint32_t bit;
  const wchar_t* name;
  int bars;
  Fixture good;
  std::function<void(Fixture&)> breakOne;
};

Fixture F(Ohlc b3, Ohlc b2, Ohlc b1, Ohlc b0) {
  Fixture f;
  f.b3 = b3, f.b2 = b2, f.b1 = b1, f.b0 = b0;
  return f;
}
Fixture F2(Ohlc b1, Ohlc b0) { return F(kFlat, kFlat, b1, b0); }
Fixture F1(Ohlc b0) { return F(kFlat, kFlat, kFlat, b0); }
Fixture F3(Ohlc b2, Ohlc b1, Ohlc b0) { return F(kFlat, b2, b1, b0); }

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      // --- bullish, after a fall ---
      {true, 0x10000, L"3GAP_DOWN", 4,
       F({20, 20.1, 18.4, 18.5}, {18, 18.2, 16.9, 17}, {16.5, 16.6, 15.7, 15.8}, {15.3, 15.4, 14.7, 14.8}),
       [](Fixture& f) { f.b0 = {14.8, 15.4, 14.7, 15.3}; }},  // B0 white
      {true, 0x8, L"PIERCING", 3,
       F({11, 11.3, 10.9, 11.2}, {10.5, 10.6, 9.9, 10}, {9.8, 11.3, 9.7, 11.2}, {10.8, 12.4, 10.7, 12.3}),
       [](Fixture& f) { f.falling = 4; }},
      {true, 0x10, L"MORNING STAR", 3, F3({12, 12.1, 10.4, 10.5}, {10.2, 10.4, 10.1, 10.3}, {10.4, 12, 10.3, 11.9}),
       [](Fixture& f) { f.b1 = {10.2, 11.7, 10.1, 11.6}; }},  // B1 not short
      {true, 0x20, L"3WHITE_SOLDIERS", 3,
       F3({10, 11.6, 9.9, 11.5}, {11.2, 12.8, 11.1, 12.7}, {12.4, 14, 12.3, 13.9}),
       [](Fixture& f) { f.b1 = {12, 12.6, 11.9, 12.5}; }},  // B1 short
      {true, 0x80, L"3INSIDE_UP", 3, F3({12, 12.1, 10.4, 10.5}, {10.8, 11.4, 10.7, 11.3}, {11.2, 12.7, 11.1, 12.6}),
       [](Fixture& f) { f.b0 = {10.5, 11.95, 10.4, 11.9}; }},  // C(B0) below O(B2)
      {true, 0x200, L"ABANDONED_BABY", 3, F3({11, 12.1, 10.9, 12}, {10, 10.3, 9.7, 10.01}, {11.5, 11.6, 10.9, 11}),
       [](Fixture& f) { f.b0 = {11, 11.6, 10.9, 11.5}; }},  // B0 white
      {true, 0x100, L"BULL_HARAMI", 2, F2({12, 12.1, 10.4, 10.5}, {10.8, 11.4, 10.7, 11.3}),
       [](Fixture& f) { f.b0 = {10.5, 11.4, 10.4, 11}; }},  // B0 opens at B1's close: not inside
      {true, 0x400, L"INVERTED_HAMMER", 1, F1({10, 10.8, 9.99, 10.2}),
       [](Fixture& f) { f.b0 = {10, 10.8, 10, 10.2}; }},  // no lower shadow
      {true, 0x800, L"3OUTSIDE_UP", 3, F3({11, 11.1, 10.4, 10.5}, {10.3, 11.4, 10.2, 11.3}, {11.2, 11.9, 11.1, 11.8}),
       [](Fixture& f) { f.b0 = {11, 11.1, 10.9, 11.04}; }},  // beyond B2's body by less than 10 %
      {true, 0x2000, L"BULL_DELIBERATION", 3,
       F3({13, 13.1, 11.4, 11.5}, {12, 12.1, 10.4, 10.5}, {10.3, 10.45, 10, 10.1}),
       [](Fixture& f) { f.b0 = {10.6, 10.7, 10, 10.1}; }},  // no gap down
      {true, 0x4000, L"BULL_TRISTAR", 3, F3({11, 11.3, 10.7, 11.01}, {10, 10.3, 9.7, 10.01}, {11, 11.3, 10.7, 11.005}),
       [](Fixture& f) { f.b0 = {11, 11.3, 10.7, 11.2}; }},  // B0 no doji
      {true, 0x8000, L"BULL_SQUEEZE_ALERT", 3, F3({12, 12.1, 9.9, 10}, {11.5, 11.6, 10.4, 10.5}, {11, 11.1, 10.7, 10.8}),
       [](Fixture& f) { f.b0 = {11.6, 11.7, 10.7, 10.8}; }},  // B0 not inside B1
      {true, 0x1000, L"BULL_MATCHING_LOW", 2, F2({11, 11.2, 10, 10}, {10.6, 10.8, 10, 10}),
       [](Fixture& f) { f.b0 = {10.6, 10.8, 10.000001, 10.000001}; }},  // closes differ by 1e-6
      {true, 0x20000, L"HOMING_PIGEON", 2, F2({12, 12.1, 10.4, 10.5}, {11.5, 11.6, 10.9, 11}),
       [](Fixture& f) { f.b0 = {11, 11.6, 10.9, 11.5}; }},  // B0 white
      {true, 0x40, L"WHITE_MARUBOZU", 1, F1({10, 11.55, 9.95, 11.5}),
       [](Fixture& f) { f.b0 = {10, 11.7, 9.95, 11.5}; }},  // upper shadow too long
      {true, 0x2, L"BULL_ENGULFING", 2, F2({10.5, 10.6, 9.95, 10}, {9.9, 10.9, 9.8, 10.8}),
       [](Fixture& f) { f.ema0 = 10.1; }},  // rising
      {true, 0x4, L"HAMMER", 1, F1({10, 10.21, 9.5, 10.2}),
       [](Fixture& f) { f.b0 = {10, 10.2001, 9.5, 10.2}; }},  // upper shadow 0.0001 counts as none
      // --- bearish, after a rise ---
      {false, 0x10000, L"3GAP_UP", 4,
       Up(F({10, 11.6, 9.9, 11.5}, {12, 12.6, 11.9, 12.5}, {13, 13.5, 12.8, 13.4}, {14, 14.4, 13.9, 14.3})),
       [](Fixture& f) { f.b3 = {10, 11.6, 9.9, 10.5}; }},  // B3 not long
      {false, 0x10, L"EVENING STAR", 3, Up(F3({10, 11.6, 9.9, 11.5}, {11.7, 11.9, 11.6, 11.8}, {11.6, 11.7, 10, 10.1})),
       [](Fixture& f) { f.b0 = {11.6, 11.7, 11.1, 11.2}; }},  // B0 not long
      {false, 0x20, L"3BLACK_CROWS", 3, Up(F3({13, 13.1, 11.4, 11.5}, {11.8, 11.9, 10.2, 10.3}, {10.6, 10.7, 9, 9.1})),
       [](Fixture& f) { f.ema0 = 9.9; }},  // falling
      {false, 0x80, L"3INSIDE_DOWN", 3, Up(F3({10, 11.6, 9.9, 11.5}, {11.2, 11.3, 10.6, 10.7}, {10.9, 11, 9.4, 9.5})),
       [](Fixture& f) { f.b0 = {11.6, 11.7, 10.1, 10.2}; }},  // C(B0) above O(B2)
      {false, 0x400, L"ABANDONED_BABY", 3, Up(F3({12, 12.1, 10.9, 11}, {13, 13.3, 12.7, 13.01}, {11, 11.6, 10.9, 11.5})),
       [](Fixture& f) { f.b1 = {12.8, 13.3, 12.7, 13.2}; }},  // B1 no doji
      {false, 0x8, L"DARK_CLOUD_COVER", 2, Up(F2({10, 11.6, 9.9, 11.5}, {11.8, 11.9, 10.3, 10.4})),
       [](Fixture& f) { f.b0 = {12.2, 12.3, 10.7, 10.8}; }},  // closes above B1's midpoint
      {false, 0x100, L"BEAR_HARAMI", 2, Up(F2({10, 11.6, 9.9, 11.5}, {11, 11.1, 10.4, 10.5})),
       [](Fixture& f) { f.b0 = {11.5, 11.6, 10.4, 11}; }},  // B0 opens at B1's close
      {false, 0x200, L"SHOOTING_STAR", 2, Up(F2({10, 11.6, 9.9, 11.5}, {12, 12.7, 11.79, 11.8})),
       [](Fixture& f) { f.rising = 2; }},
      {false, 0x800, L"3OUTSIDE_DOWN", 3, Up(F3({10.5, 11.1, 10.4, 11}, {11.2, 11.3, 10.2, 10.3}, {10.4, 10.5, 9.9, 10})),
       [](Fixture& f) { f.b0 = {10.6, 10.7, 10.4, 10.46}; }},  // below B2's body by less than 10 %
      {false, 0x2000, L"BEAR_DELIBERATION", 3,
       Up(F3({10, 11.6, 9.9, 11.5}, {11, 12.6, 10.9, 12.5}, {12.6, 13, 12.55, 12.9})),
       [](Fixture& f) { f.b0 = {12.4, 13, 12.3, 12.9}; }},  // no gap up
      {false, 0x4000, L"BEAR_TRISTAR", 3, Up(F3({10, 10.3, 9.7, 10.01}, {11, 11.3, 10.7, 11.01}, {10, 10.3, 9.7, 10.005})),
       [](Fixture& f) { f.ema0 = 9.9; }},
      {false, 0x8000, L"BEAR_SQUEEZE_ALERT", 3, Up(F3({10, 12.1, 9.9, 12}, {10.5, 11.6, 10.4, 11.5}, {10.8, 11.1, 10.7, 11})),
       [](Fixture& f) { f.b2 = {12, 12.1, 9.9, 10}; }},  // B2 black
      {false, 0x1000, L"BEAR_MATCHING_HIGH", 2, Up(F2({10, 11, 9.8, 11}, {10.4, 11, 10.2, 11})),
       [](Fixture& f) { f.b0 = {10.4, 11.000001, 10.2, 11.000001}; }},
      {false, 0x20000, L"DESCENDING_HAWK", 2, Up(F2({10, 12.1, 9.9, 12}, {10.3, 11.8, 10.2, 11.7})),
       [](Fixture& f) { f.b0 = {10.8, 11.3, 10.7, 11.2}; }},  // B0 not long
      {false, 0x2, L"BEAR_ENGULFING", 2, Up(F2({10, 10.6, 9.9, 10.5}, {10.6, 10.7, 9.8, 9.9})),
       [](Fixture& f) { f.b0 = {10.5, 10.7, 9.8, 9.9}; }},  // opens at B1's close: no engulfing
      {false, 0x4, L"HANGING_MAN", 1, Up(F1({10.2, 10.21, 9.5, 10})),
       [](Fixture& f) { f.b0 = {10, 10.01, 9.5, 10.0009}; }},  // body 0.0009 counts as 0
      {false, 0x40, L"BLACK_MARUBOZU", 1, Up(F1({11.5, 11.55, 9.95, 10})),
       [](Fixture& f) { f.b0 = {10, 11.55, 9.95, 11.5}; }},  // white
  };
  return rows;
}

const PatternRow* Match(const Row& r, const Fixture& f, std::uint32_t mask) {
  Bars bars(f);
  return FirstMatch(r.bullish ? kBullish : kBearish, mask, bars.w);
}

}  // namespace

TEST(CandleRows, TablesHoldEveryPatternOnceInTheirOrder) {
  ASSERT_EQ(34u, Rows().size());
  for (const auto* table : {&kBullish, &kBearish}) {
    std::uint32_t seen = 0;
    for (const PatternRow& r : *table) {
      EXPECT_EQ(0u, seen & r.bit) << std::wstring(r.name);
      seen |= r.bit;
    }
    EXPECT_EQ(0x3FFFEu, seen);
  }
  EXPECT_EQ(std::wstring(L"3GAP_DOWN"), kBullish.front().name);
  EXPECT_EQ(std::wstring(L"HAMMER"), kBullish.back().name);
  EXPECT_EQ(std::wstring(L"BLACK_MARUBOZU"), kBearish.back().name);
}

TEST(CandleRows, EachFixtureFindsItsPatternAndNothingOnceOneConditionBreaks) {
  for (const Row& r : Rows()) {
    SCOPED_TRACE(std::wstring(r.name) + (r.bullish ? L" bullish" : L" bearish"));
    const std::uint32_t mask = kEnable | r.bit;
    const PatternRow* found = Match(r, r.good, mask);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(r.bit, found->bit);
    EXPECT_EQ(std::wstring(r.name), found->name);
    EXPECT_EQ(r.bars, found->bars);
    // The direction's enable bit is required, whatever the other bits.
    EXPECT_EQ(nullptr, Match(r, r.good, kMaskBits & ~kEnable));
    Fixture broken = r.good;
    r.breakOne(broken);
    EXPECT_EQ(nullptr, Match(r, broken, mask));
  }
}

TEST(CandleClasses, EdgesOfTheMeasuresAndClasses) {
  Candle b{};
  b.O = 0, b.H = 50, b.L = -50, b.C = 3;  // body exactly 3 % of the range: a doji
  Measure(b);
  EXPECT_TRUE(DojiClass(b, cls::kDoji));
  b = Candle{};
  b.O = 10, b.H = 10.5, b.L = 9.5, b.C = 10.031;
  Measure(b);
  EXPECT_FALSE(DojiClass(b, cls::kDoji));
  b = Candle{};
  b.O = b.H = b.L = b.C = 10;  // no range
  Measure(b);
  EXPECT_TRUE(DojiClass(b, cls::kDoji));
  // Measures below 0.001 are 0.
  b = Candle{};
  b.O = 10, b.H = 10.0005, b.L = 9.9995, b.C = 10.0009;
  Measure(b);
  EXPECT_EQ(0.0, b.body);
  EXPECT_EQ(0.0, b.upper);
  EXPECT_EQ(0.0, b.lower);
  // Without thresholds a bar is neither long nor short; with an average of 0 a zero body is both.
  EXPECT_EQ(0u, BodyClass(b, cls::kLong | cls::kShort));
  b.bodyClass = 0;
  b.thresholds = true;
  EXPECT_EQ(cls::kLong | cls::kShort, BodyClass(b, cls::kLong | cls::kShort));
  // A class is kept once computed: the word answers even after the bar changes.
  b.thresholds = false;
  EXPECT_EQ(cls::kLong | cls::kShort, BodyClass(b, cls::kLong | cls::kShort));
}

TEST(CandleClasses, DojiNearThreePercentIsTheQuotients) {
  // Bodies a hair either side of 3 % of the range, and further off: a doji exactly when the
  // quotient body / range is at most 0.03, over ranges of different sizes.
  const double shares[] = {0.0297, 0.02995, 0.029999, 0.03, 0.030001, 0.03005, 0.0303, 0.5};
  for (const double range : {1.0, 7.3, 250.0}) {
    for (const double share : shares) {
      Candle b{};
      b.O = 100, b.C = 100 + share * range, b.L = 100 - range / 2;
      b.H = b.L + range;
      Measure(b);
      SCOPED_TRACE(testing::Message() << "range " << range << " share " << share);
      EXPECT_EQ(b.body / b.range <= 0.03, DojiClass(b, cls::kDoji) != 0);
      if (std::fabs(share - 0.03) > 1e-4) {
        EXPECT_EQ(share < 0.03, DojiClass(b, cls::kDoji) != 0);
      }
    }
  }
}

namespace {

struct Series {
  std::vector<Bar> bars;
  std::vector<Found> found;
  std::vector<Candle> seen;  // B0 as the tests saw it, per found bar
  void Add(double o, double h, double l, double c) {
    Bar b{};
    b.O = o, b.H = h, b.L = l, b.C = c;
    bars.push_back(b);
  }
  void Run(std::uint32_t bull = kMaskBits, std::uint32_t bear = kMaskBits, std::uint32_t periods = 5) {
    std::vector<Bar*> p;
    for (Bar& b : bars) p.push_back(&b);
    found.clear();
    seen.clear();
    Pass(p, bull, bear, periods, [&](const Found& f) {
      found.push_back(f);
      seen.push_back(*f.window->b[0]);
    });
  }
};

// A row alone runs a pass of its own; next to the table's last row, tried after it, the row goes
// through the tables. Both find the same bars (each with its bars, row and direction); the pass
// alone leaves the row's bit and the ages its own matches give, and the same trend. `found`
// counts the matches.
void ExpectAloneAsInTables(Series& s, bool bullish, const PatternRow& row, std::uint32_t period, std::size_t& found) {
  const auto& table = bullish ? kBullish : kBearish;
  const std::uint32_t alone = kEnable | row.bit, pair = alone | table.back().bit;
  s.Run(bullish ? alone : 0, bullish ? 0 : alone, period);
  const std::vector<Bar> single = s.bars;
  const std::vector<Found> singleFound = s.found;
  s.Run(bullish ? pair : 0, bullish ? 0 : pair, period);
  std::vector<Found> byTables;
  for (const Found& f : s.found)
    if (f.row == &row) byTables.push_back(f);
  ASSERT_EQ(byTables.size(), singleFound.size());
  for (std::size_t k = 0; k < singleFound.size(); ++k) {
    EXPECT_EQ(byTables[k].index, singleFound[k].index);
    EXPECT_EQ(byTables[k].bars, singleFound[k].bars);
    EXPECT_EQ(&row, singleFound[k].row);
    EXPECT_EQ(bullish, singleFound[k].bullish);
  }
  found += singleFound.size();
  // A bar's age is that of the valid bar before it plus 1 (-1 until the first pattern), 0 on a
  // pattern's bar: bars with a missing price are not counted.
  int before = -1;
  for (std::size_t i = 0; i < single.size(); ++i) {
    const bool here = std::any_of(singleFound.begin(), singleFound.end(), [&](const Found& f) { return f.index == i; });
    ASSERT_EQ(here ? row.bit : 0u, single[i].bits) << "bar " << i;
    const int age = here ? 0 : before >= 0 ? before + 1 : -1;
    if (s.bars[i].C > kMissing) before = age;
    ASSERT_EQ(age, single[i].age) << "bar " << i;
    ASSERT_EQ(s.bars[i].ema, single[i].ema) << "bar " << i;
    ASSERT_EQ(s.bars[i].rising, single[i].rising) << "bar " << i;
    ASSERT_EQ(s.bars[i].falling, single[i].falling) << "bar " << i;
  }
}

}  // namespace

TEST(CandlePass, EmaRunsAndPeriodsByHand) {
  Series s;
  s.Add(10, 10, 10, 10);
  s.Add(20, 20, 20, 20);
  s.Add(20, 20, 20, 20);
  s.Run(0, 0, 1);  // period 1: the EMA is the close
  EXPECT_DOUBLE_EQ(20.0, s.bars[1].ema);
  EXPECT_EQ(2, s.bars[2].rising);  // equal EMAs extend both runs
  EXPECT_EQ(1, s.bars[2].falling);
  EXPECT_EQ(0, s.bars[1].falling);
  s.Run(0, 0, 4);  // alpha 0.4
  EXPECT_DOUBLE_EQ(14.0, s.bars[1].ema);
  s.Run(0, 0, 0);  // a period of 0 is taken as 4, not as alpha 2
  EXPECT_DOUBLE_EQ(14.0, s.bars[1].ema);

  // A bar with a missing close keeps the chain: the next bar follows the bar before the gap.
  Series g;
  g.Add(10, 10, 10, 10);
  g.Add(15, 15, 15, kMissing);
  g.Add(20, 20, 20, 20);
  g.Run(0, 0, 4);
  EXPECT_EQ(kMissing, g.bars[1].ema);
  EXPECT_DOUBLE_EQ(14.0, g.bars[2].ema);
  EXPECT_EQ(1, g.bars[2].rising);
  EXPECT_EQ(0, g.bars[2].falling);
}

TEST(CandlePass, EngulfingAfterAFallOnTheFifthBarWithAges) {
  // Closes 14, 13, 12 then a black bar and a white one that engulfs it; EMA(5) keeps falling.
  Series s;
  s.Add(14.2, 14.3, 13.9, 14);
  s.Add(13.2, 13.3, 12.9, 13);
  s.Add(12.2, 12.3, 11.9, 12);
  s.Add(11, 11.2, 10.3, 10.5);
  s.Add(10.4, 11.3, 10.3, 11.2);
  s.Add(11.2, 11.3, 11.1, 11.25);
  s.Run();
  // The engulfing bar and, on the next bar, the three-outside pattern it starts.
  ASSERT_EQ(2u, s.found.size());
  EXPECT_EQ(std::wstring(L"3OUTSIDE_UP"), s.found[1].row->name);
  EXPECT_EQ(5u, s.found[1].index);
  EXPECT_EQ(4u, s.found[0].index);
  EXPECT_TRUE(s.found[0].bullish);
  EXPECT_EQ(std::wstring(L"BULL_ENGULFING"), s.found[0].row->name);
  EXPECT_EQ(3u, s.found[0].bars[1]);
  EXPECT_EQ(0x2u, s.bars[4].bits);
  EXPECT_EQ(-1, s.bars[3].age);
  EXPECT_EQ(0, s.bars[4].age);
  EXPECT_EQ(0, s.bars[5].age);
  // Thresholds of the fifth bar: the four bodies after the first, averaged.
  EXPECT_NEAR(1.3 * (0.2 + 0.2 + 0.5 + 0.8) / 4, s.seen[0].longBody, 1e-9);
  s.Run(kMaskBits & ~0x800u);
  EXPECT_EQ(1, s.bars[5].age);
  // EMA(5) by hand: 14, 13.667, 13.111, 12.241, 11.894.
  EXPECT_NEAR(11.8938, s.bars[4].ema, 1e-3);

  // The same bars without the first ones' room: nothing on the first three valid bars.
  Series early;
  for (int i = 2; i < 5; ++i) early.bars.push_back(s.bars[static_cast<std::size_t>(i)]);
  early.Run();
  EXPECT_TRUE(early.found.empty());
}

TEST(CandlePass, BullishWinsOverBearishOnOneBar) {
  // B0 is a white marubozu (bullish, no trend) and a descending hawk (bearish) at once.
  Series s;
  s.Add(10, 10.1, 9.9, 10);
  s.Add(10, 10.15, 9.95, 10.1);
  s.Add(10, 10.15, 9.95, 10.1);
  s.Add(10, 12.5, 9.9, 12);
  s.Add(10.3, 11.75, 10.25, 11.7);
  s.Run();
  ASSERT_EQ(1u, s.found.size());
  EXPECT_TRUE(s.found[0].bullish);
  EXPECT_EQ(0x40u, s.found[0].row->bit);
  s.Run(kMaskBits & ~kEnable, kMaskBits);
  ASSERT_EQ(1u, s.found.size());
  EXPECT_FALSE(s.found[0].bullish);
  EXPECT_EQ(std::wstring(L"DESCENDING_HAWK"), s.found[0].row->name);
}

TEST(CandlePass, OnePatternAloneFindsWhatTheTablesFind) {
  // A pass with one pattern enabled runs code of its own; the same pattern next to a second one
  // goes through the tables. Half the walk on a tick grid (dojis, equal closes, flat gaps), half
  // continuous with shadows from none to long; trends in runs; a missing close now and then.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> gap(-2, 2), body(-6, 6), wick(0, 3), miss(0, 150), trend(-1, 1), len(3, 12),
      kind(0, 2);
  std::normal_distribution<double> step(0.0, 0.012);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Series s;
  double close = 20;
  int drift = 0, left = 0;
  for (int i = 0; i < 60000; ++i) {
    if (left-- <= 0) drift = trend(rng), left = len(rng);
    double o = 0, c = 0, h = 0, l = 0;
    if ((i / 5000) % 2 == 0) {
      const double tick = 0.05;
      o = std::max(1.0, close + tick * gap(rng));
      c = std::max(1.0, o + tick * (body(rng) + 3 * drift));
      h = std::max(o, c) + tick * wick(rng);
      l = std::min(o, c) - tick * wick(rng);
    } else {
      o = close * (1 + step(rng) * (u(rng) < 0.2 ? 1.5 : 0.2));
      c = std::max(1.0, o * (1 + step(rng) + 0.008 * drift));
      const double b = std::fabs(c - o);
      auto shadow = [&] {
        const int k = kind(rng);
        return k == 0 ? b * 0.05 * u(rng) : k == 1 ? b * 3 * u(rng) : 0.0;
      };
      h = std::max(o, c) + shadow();
      l = std::min(o, c) - shadow();
    }
    const bool missing = miss(rng) == 0;
    s.Add(o, h, l, missing ? kMissing : c);
    if (!missing) close = c;
  }
  std::size_t rowsSeen = 0;
  for (const bool bullish : {true, false}) {
    const auto& table = bullish ? kBullish : kBearish;
    for (std::size_t k = 0; k < table.size(); ++k) {
      const PatternRow& row = table[k];
      SCOPED_TRACE(std::wstring(row.name) + (bullish ? L" bullish" : L" bearish"));
      const std::uint32_t alone = kEnable | row.bit;
      // The partner is tried after the row, or, for the last row, just before it.
      const PatternRow& partner = k + 1 < table.size() ? table.back() : table[k - 1];
      const std::uint32_t pair = alone | partner.bit;
      s.Run(bullish ? alone : 0, bullish ? 0 : alone);
      const std::vector<Bar> single = s.bars;
      const std::vector<Found> singleFound = s.found;
      s.Run(bullish ? pair : 0, bullish ? 0 : pair);
      std::vector<const PatternRow*> byTables(s.bars.size(), nullptr);
      for (const Found& f : s.found) byTables[f.index] = f.row;
      std::size_t agreed = 0;
      for (const Found& f : singleFound) {
        EXPECT_EQ(&row, f.row);
        EXPECT_EQ(bullish, f.bullish);
        if (byTables[f.index] == &partner) continue;  // the partner, tried first, may hide it
        EXPECT_EQ(&row, byTables[f.index]) << "bar " << f.index;
        ++agreed;
      }
      for (std::size_t i = 0; i < single.size(); ++i) {
        if (byTables[i] == &row) {
          EXPECT_EQ(row.bit, single[i].bits) << "bar " << i;
        }
        ASSERT_EQ(single[i].ema, s.bars[i].ema) << "bar " << i;
        ASSERT_EQ(single[i].rising, s.bars[i].rising) << "bar " << i;
        ASSERT_EQ(single[i].falling, s.bars[i].falling) << "bar " << i;
      }
      rowsSeen += agreed > 0;
    }
  }
  // Some rows contradict a random walk's trend (three soldiers after a fall by the EMA, ...);
  // the fixtures above take those through the same tests.
  EXPECT_GE(rowsSeen, 26u);
}

TEST(CandlePass, TristarAloneFindsWhatTheTablesFindOnRunsOfDojis) {
  // Short walks made mostly of dojis of every kind (a body or a range under 0.001, a range below
  // 0, a body near 3 % of the range), with gaps both ways and missing closes anywhere, the first
  // bars included. A tristar alone runs a pass of its own, which looks at a bar's window only
  // once three dojis are in a row; next to a second row, tried after it, the tristar goes through
  // the tables, which see every bar.
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> kind(0, 9), len(4, 40), steps(-3, 3), miss(0, 14);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double shares[] = {0.0299, 0.03, 0.0301, 0.0302};
  std::size_t tested = 0;
  for (int walk = 0; walk < 300; ++walk) {
    Series s;
    double close = 10;
    for (int i = 0, n = len(rng); i < n; ++i) {
      const double o = close + 0.05 * steps(rng), range = 0.01 + u(rng);
      double c = o, h = o + range * u(rng), l = 0;
      bool odd = false;  // a range that no real bar has
      switch (kind(rng)) {
        case 0: c = o + 0.0005, h = o + 0.005; break;  // body under 0.001, over 3 % of the range
        case 1: c = o + 0.002, h = o + 0.0016, l = o + 0.0012, odd = true; break;  // range under 0.001
        case 2: c = o + 0.01, h = o - 0.1, l = o + 0.1, odd = true; break;  // range below 0
        case 3: c = o + shares[static_cast<std::size_t>(walk + i) % 4] * range; break;
        case 4: case 5: c = o + (u(rng) - 0.5) * range; break;  // no doji
        default: break;  // body 0
      }
      if (!odd) {
        h = std::max(h, std::max(o, c));
        l = std::min(std::min(o, c), h - range);
      }
      const bool missing = miss(rng) == 0;
      s.Add(o, h, l, missing ? kMissing : c);
      if (!missing) close = c;
    }
    for (const bool bullish : {true, false}) {
      const auto& table = bullish ? kBullish : kBearish;
      const PatternRow& row = *std::find_if(table.begin(), table.end(), [](const PatternRow& r) { return r.bit == 0x4000; });
      for (const std::uint32_t period : {1u, 5u}) {
        SCOPED_TRACE(testing::Message() << "walk " << walk << (bullish ? " bullish" : " bearish") << " period " << period);
        ASSERT_NO_FATAL_FAILURE(ExpectAloneAsInTables(s, bullish, row, period, tested));
      }
    }
  }
  EXPECT_GE(tested, 100u);
}

TEST(CandlePass, OnePatternAloneFindsWhatTheTablesFindOnDenseShapes) {
  // Short walks dense with what the rows are made of: runs of one colour, long bodies, bodies a
  // hair either side of the long threshold, bodies inside or engulfing the one before, short
  // bodies and dojis, trends both ways, missing closes anywhere, the first bars included. A row
  // alone runs a pass of its own, which for some rows looks at a bar's window only where the
  // bar and those before it pass a cheap screen; next to a second row, tried after it, the row
  // goes through the tables, which see every bar.
  std::mt19937 rng(23);
  std::uniform_int_distribution<int> kind(0, 6), len(4, 60), steps(-2, 2), ulps(-3, 3), miss(0, 14), wick(0, 2);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<Series> walks(700);
  for (Series& s : walks) {
    double close = 30, top = 30, bottom = 30;
    std::vector<double> bodies;  // of the valid bars, newest last
    bool black = false;
    double drift = 0;
    for (int i = 0, n = len(rng); i < n; ++i) {
      if (u(rng) < 0.3) black = !black;
      if (u(rng) < 0.15) drift = 0.4 * steps(rng);
      double o = close + 0.05 * steps(rng) + drift, c = 0;
      auto body = [&](double b) { c = black ? o - b : o + b; };
      switch (kind(rng)) {
        case 0: body(1.5 + 2 * u(rng)); break;  // long
        case 1: {
          // At the threshold 1.3 * (s4 + b) / 5 of the four bodies before: b = 1.3 * s4 / 3.7.
          double s4 = 0;
          for (std::size_t k = bodies.size() > 4 ? bodies.size() - 4 : 0; k < bodies.size(); ++k) s4 += bodies[k];
          double b = 1.3 * s4 / 3.7;
          for (int k = ulps(rng); k != 0; k += k > 0 ? -1 : 1) b = std::nextafter(b, k > 0 ? 10.0 : 0.0);
          body(b);
          break;
        }
        case 2: {  // inside the body before, a short or a long part of it
          const double part = u(rng) < 0.5 ? 0.1 + 0.2 * u(rng) : 0.6 + 0.3 * u(rng);
          const double lo = bottom + (top - bottom) * (1 - part) * u(rng), hi = lo + (top - bottom) * part;
          o = black ? hi : lo, c = black ? lo : hi;
          break;
        }
        case 3: {  // engulfing the body before
          const double lo = bottom - 0.1 - u(rng), hi = top + 0.1 + u(rng);
          o = black ? hi : lo, c = black ? lo : hi;
          break;
        }
        case 4: body(0.3 * u(rng)); break;  // short
        case 5:  // doji, after a gap now and then
          if (u(rng) < 0.4) o = close + (u(rng) < 0.5 ? -1 : 1) * (1 + u(rng));
          body(u(rng) < 0.5 ? 0 : 0.0005);
          break;
        default: body(0.5 + u(rng)); break;
      }
      const double h = std::max(o, c) + 0.1 * wick(rng), l = std::min(o, c) - 0.1 * wick(rng);
      const bool missing = miss(rng) == 0;
      s.Add(o, h, l, missing ? kMissing : c);
      if (missing) continue;
      close = c, top = std::max(o, c), bottom = std::min(o, c);
      bodies.push_back(std::fabs(c - o));
    }
  }
  std::size_t rowsSeen = 0, tested = 0;
  for (const bool bullish : {true, false}) {
    const auto& table = bullish ? kBullish : kBearish;
    for (std::size_t k = 0; k + 1 < table.size(); ++k) {
      const PatternRow& row = table[k];
      std::size_t found = 0;
      for (std::size_t walk = 0; walk < walks.size(); ++walk) {
        Series& s = walks[walk];
        for (const std::uint32_t period : {1u, 5u}) {
          SCOPED_TRACE(testing::Message() << "walk " << walk << (bullish ? " bullish " : " bearish ") << row.bit
                                          << " period " << period);
          ASSERT_NO_FATAL_FAILURE(ExpectAloneAsInTables(s, bullish, row, period, found));
        }
      }
      rowsSeen += found > 0;
      tested += found;
    }
  }
  EXPECT_GE(rowsSeen, 25u);
  EXPECT_GE(tested, 5000u);
}
