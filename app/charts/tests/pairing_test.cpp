// The merge of two period lists into ratio and spread bars.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "app/charts/ratiodset.h"
#include "charts/model/ohlcvsdset.h"

using charts::PairedBar;
using charts::PairOHLCvsPeriods;

namespace {

// Marks a price that is not there. It is an ordinary finite number, so code that computes with
// prices has to test for it first.
constexpr double M = dstore::kMissing;

// Builds one period. The fields not named here keep their defaults, so a test sets shorts and
// splits itself where it needs them.
OHLCvsPeriod P(double date, double o, double h, double l, double c, char16_t unit = u'D', double vol = 0) {
  OHLCvsPeriod p;
  p.date = date;
  p.unit = unit;
  p.open = o, p.high = h, p.low = l, p.close = c;
  p.volume = vol;
  return p;
}
OHLCvsPeriod Flat(double date, double v, char16_t unit = u'D') { return P(date, v, v, v, v, unit); }

std::vector<double> Dates(const std::vector<PairedBar>& bars) {
  std::vector<double> d;
  for (const PairedBar& b : bars) d.push_back(b.date);
  return d;
}

}  // namespace

// Both sides hold one bar of the same date and unit, so they pair and only the arithmetic is
// tested. In the swapped row 10 / 10 = 1 and 9 / 3 = 3 change places. In the spread row 12 - 10 =
// 2 and 9 - 10 = -1 already enclose the open's 1 and the close's 0, so nothing widens.
TEST(Pairing, ValuesAndWidening) {
  struct Case {
    const char* what;
    // 2 divides the primary by the secondary, 3 and 4 subtract.
    std::uint32_t mode;
    OHLCvsPeriod p, s;
    double o, h, l, c;
  } cases[] = {
      // 10/5 = 2 and 8/4 = 2; opens and closes missing leave them be
      {"ratio of high and low", 2, P(1, M, 10, 8, M), P(1, M, 5, 4, M), M, 2, 2, M},
      // the open's ratio 2.5 widens the high
      {"open widens", 2, P(1, 5, 10, 8, M), P(1, 2, 5, 4, M), 2.5, 2.5, 2, M},
      {"close widens low", 2, P(1, M, 10, 8, 3), P(1, M, 5, 4, 2), M, 2, 1.5, 1.5},
      // high/low cross over after dividing: swapped
      {"swapped", 2, P(1, M, 10, 9, M), P(1, M, 10, 3, M), M, 3, 1, M},
      {"spread", 4, P(1, 11, 12, 9, 10), P(1, 10, 10, 10, 10), 1, 2, -1, 0},
      {"indexed is the spread", 3, P(1, 11, 12, 9, 10), P(1, 10, 10, 10, 10), 1, 2, -1, 0},
      // a missing low: nothing widens, the open stays outside
      {"missing low", 2, P(1, 30, 10, M, 1), P(1, 1, 5, 4, 1), 30, 2, M, 1},
      // a zero secondary gives no infinity, and 0/0 no NaN
      {"zero secondary", 2, P(1, 0, 10, 8, 9), P(1, 0, 0, 4, 3), M, M, 2, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto bars = PairOHLCvsPeriods({k.p}, {k.s}, k.mode);
    ASSERT_EQ(1u, bars.size());
    EXPECT_DOUBLE_EQ(k.o, bars[0].open);
    EXPECT_DOUBLE_EQ(k.h, bars[0].high);
    EXPECT_DOUBLE_EQ(k.l, bars[0].low);
    EXPECT_DOUBLE_EQ(k.c, bars[0].close);
  }
}

TEST(Pairing, NoInfinityEverReachesTheSet) {
  OHLCvsPeriodList p, s;
  // The secondary runs through -1, 0 and 1, so every third ratio would divide by zero. Such a
  // value has to come out as the missing mark, which is finite and passes the check.
  for (int i = 0; i < 20; ++i) p.push_back(Flat(i, i - 5)), s.push_back(Flat(i, (i % 3) - 1.0));
  for (std::uint32_t mode : {2u, 3u, 4u})
    for (const PairedBar& b : PairOHLCvsPeriods(p, s, mode))
      for (double v : {b.open, b.high, b.low, b.close}) EXPECT_TRUE(std::isfinite(v)) << mode;
}

// Only the dates of the result matter here. In the row of weeks against days the weekly bar of the
// 7th finds the daily one of the 7th, which does not match, then meets the 8th and gives up. The
// search position stays where it was, so the daily 8th still pairs.
TEST(Pairing, MergeOnDateAndUnit) {
  struct Case {
    const char* what;
    OHLCvsPeriodList p, s;
    std::vector<double> dates;
  } cases[] = {
      {"secondary gaps leave out primary days", {Flat(1, 2), Flat(2, 2), Flat(3, 2), Flat(4, 2)},
       {Flat(1, 1), Flat(3, 1), Flat(4, 1)}, {1, 3, 4}},
      {"primary gaps", {Flat(1, 2), Flat(4, 2)}, {Flat(1, 1), Flat(2, 1), Flat(3, 1), Flat(4, 1)}, {1, 4}},
      {"primary runs past the secondary", {Flat(1, 2), Flat(2, 2), Flat(3, 2), Flat(4, 2)}, {Flat(1, 1), Flat(2, 1)},
       {1, 2}},
      // a primary day after the secondary's last runs the scan through: later days find nothing
      {"stops for good at the end", {Flat(1, 2), Flat(5, 2), Flat(2, 2)}, {Flat(1, 1), Flat(2, 1)}, {1}},
      {"weekly against daily", {Flat(7, 2, u'W'), Flat(8, 2)}, {Flat(7, 1), Flat(8, 1)}, {8}},
      {"weeks among days", {Flat(1, 2), Flat(1, 2, u'W'), Flat(2, 2)}, {Flat(1, 1), Flat(1, 1, u'W'), Flat(2, 1)},
       {1, 1, 2}},
      {"empty secondary", {Flat(1, 2)}, {}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(k.dates, Dates(PairOHLCvsPeriods(k.p, k.s, 2)));
  }
}

// The secondary carries other volume, shorts and split values (999, 5 and 2), so a value taken
// from the wrong side shows up.
TEST(Pairing, BarTakesThePrimarysVolumeShortsIndexAndSplit) {
  OHLCvsPeriod p = P(3, 4, 4, 4, 4, u'W', 1234);
  p.shorts = 77;
  p.shortsShare = 12;
  p.splitKind = 1, p.sharesBefore = 1, p.sharesAfter = 2;
  OHLCvsPeriod s = P(3, 2, 2, 2, 2, u'W', 999);
  s.shorts = 5;
  s.splitKind = 2;
  auto bars = PairOHLCvsPeriods({p}, {s}, 2);
  ASSERT_EQ(1u, bars.size());
  EXPECT_EQ(u'W', bars[0].unit);
  EXPECT_EQ(1234, bars[0].volume);
  EXPECT_EQ(77, bars[0].shorts);
  EXPECT_EQ(12, bars[0].index);
  GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(L"DSet");
  // The splits come from the primary list, which is why it is passed beside the bars.
  charts::AppendPaired(*set, bars, {p});
  ASSERT_EQ(1u, set->GetOHLCvsDataset()->GetCount());
  POSITION pos = set->EnumSplits();
  ASSERT_NE(nullptr, pos);
  const OHLCvsSplit* split = set->GetNextSplit(pos);
  EXPECT_EQ(1u, split->kind);
  EXPECT_EQ(2u, split->after);
  // The position is null after the last split, so there is exactly one and the secondary's was not
  // added.
  EXPECT_EQ(nullptr, pos);
  set->Release();
}

// For 6 against 2 the ratio is 3 and the spread 4, so the close alone tells which was built. Modes
// 0 and 5 build no bars, even though 5 has a set type.
TEST(Pairing, ModeTable) {
  OHLCvsPeriodList p{Flat(1, 6)}, s{Flat(1, 2)};
  EXPECT_EQ(2, charts::RatioSetType(2));
  EXPECT_EQ(4, charts::RatioSetType(3));  // "Indexed" builds the spread, typed as one
  EXPECT_EQ(4, charts::RatioSetType(4));
  EXPECT_EQ(1, charts::RatioSetType(5));
  EXPECT_EQ(3, PairOHLCvsPeriods(p, s, 2)[0].close);
  EXPECT_EQ(4, PairOHLCvsPeriods(p, s, 3)[0].close);
  EXPECT_EQ(4, PairOHLCvsPeriods(p, s, 4)[0].close);
  EXPECT_TRUE(PairOHLCvsPeriods(p, s, 5).empty());
  EXPECT_TRUE(PairOHLCvsPeriods(p, s, 0).empty());
}

// A second reading of the pairing rules, written apart from the library's: for each primary
// period, walk forward from where the last partner was found; a later secondary date ends the
// walk without a partner, and running off the end ends the pairing.
namespace second_author {

struct Bar {
  double date, o, h, l, c, vol;
  char16_t unit;
};

// Only values above the lowest double count as present. NaN fails the comparison and so counts as
// missing too.
bool Present(double v) { return v > -std::numeric_limits<double>::max(); }

// A missing operand, a division by zero and 0 / 0 all give the missing mark. Modes other than 2
// subtract.
double Op(double a, double b, std::uint32_t mode) {
  if (!Present(a) || !Present(b)) return -std::numeric_limits<double>::max();
  double r = mode == 2 ? a / b : a - b;
  if (std::isnan(r) || std::isinf(r)) return -std::numeric_limits<double>::max();
  return r;
}

std::vector<Bar> Pair(const OHLCvsPeriodList& prim, const OHLCvsPeriodList& sec, std::uint32_t mode) {
  std::vector<Bar> res;
  auto cursor = sec.begin();
  bool exhausted = false;
  for (const OHLCvsPeriod& pp : prim) {
    if (exhausted) break;
    // Searches with a copy, so a search that ends at a later date leaves the cursor for the next
    // primary period.
    auto it = cursor;
    while (it != sec.end() && !(it->date == pp.date && it->unit == pp.unit) && !(it->date > pp.date)) ++it;
    if (it == sec.end()) {
      exhausted = true;
      continue;
    }
    if (it->date > pp.date) continue;  // cursor unchanged
    // Steps past the partner, so a secondary bar is used at most once.
    cursor = std::next(it);
    Bar b{pp.date, Op(pp.open, it->open, mode), Op(pp.high, it->high, mode), Op(pp.low, it->low, mode),
          Op(pp.close, it->close, mode), pp.volume, pp.unit};
    // High and low are put in order first, then stretched to take in the open and close that are
    // present. With either of them missing, both stay as computed.
    if (Present(b.h) && Present(b.l)) {
      double top = b.h > b.l ? b.h : b.l, bottom = b.h > b.l ? b.l : b.h;
      for (double v : {b.o, b.c})
        if (Present(v)) top = v > top ? v : top, bottom = v < bottom ? v : bottom;
      b.h = top, b.l = bottom;
    }
    res.push_back(b);
  }
  return res;
}

}  // namespace second_author

TEST(Pairing, AgreesWithASecondReadingOverRandomBars) {
  // The fixed seed gives the same bars on each run with the same library, so a failure can be
  // repeated.
  std::mt19937 rng(44);
  std::uniform_real_distribution<double> price(0.0, 50.0);
  std::uniform_int_distribution<int> pick(0, 99);
  for (int round = 0; round < 20; ++round) {
    OHLCvsPeriodList p, s;
    double date = 40000;
    for (int i = 0; i < 600; ++i) {
      // Dates grow by 1, and about one step in ten may add up to 3 more. They strictly increase,
      // and the two lists share the date and unit of a step.
      date += 1 + (pick(rng) < 10 ? pick(rng) % 4 : 0);
      const char16_t unit = pick(rng) < 15 ? u'W' : u'D';
      auto bar = [&](double d) {
        OHLCvsPeriod b = P(d, price(rng), price(rng), price(rng), price(rng), unit, pick(rng));
        // Missing opens and lows and zero closes are mixed in to reach the special cases of the
        // arithmetic.
        if (pick(rng) < 5) b.open = M;
        if (pick(rng) < 3) b.low = M;
        if (pick(rng) < 3) b.close = 0;
        return b;
      };
      // Separate draws for the two lists leave gaps on either side at different dates.
      if (pick(rng) < 85) p.push_back(bar(date));
      if (pick(rng) < 80) s.push_back(bar(date));
      if (pick(rng) < 5) s.back().low = 0, s.back().open = 0;
    }
    // Rounds 3, 7, 11 and so on cut the secondary in half, so the primary runs past its end.
    if (round % 4 == 3) s.resize(s.size() / 2);  // a secondary that ends early
    for (std::uint32_t mode : {2u, 4u}) {
      SCOPED_TRACE(round * 10 + mode);
      auto mine = PairOHLCvsPeriods(p, s, mode);
      auto theirs = second_author::Pair(p, s, mode);
      ASSERT_EQ(theirs.size(), mine.size());
      // Keeps the comparison from passing on a few bars or none. About 600 * 0.85 * 0.8 = 408
      // pairs are to be expected, and half of that in the shortened rounds.
      ASSERT_GT(mine.size(), 100u);
      for (std::size_t i = 0; i < mine.size(); ++i) {
        // ASSERT stops at the first difference, as one wrong pairing would make the bars after it
        // differ as well.
        ASSERT_EQ(theirs[i].date, mine[i].date);
        ASSERT_EQ(theirs[i].unit, mine[i].unit);
        ASSERT_EQ(theirs[i].vol, mine[i].volume);
        ASSERT_DOUBLE_EQ(theirs[i].o, mine[i].open);
        ASSERT_DOUBLE_EQ(theirs[i].h, mine[i].high);
        ASSERT_DOUBLE_EQ(theirs[i].l, mine[i].low);
        ASSERT_DOUBLE_EQ(theirs[i].c, mine[i].close);
      }
    }
  }
}
