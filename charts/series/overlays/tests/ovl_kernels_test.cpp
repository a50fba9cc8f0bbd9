// The overlay kernels: hand-computed cases for the rules that are easy to get wrong, and every
// column of every kernel against tables computed apart from them (reference/ovl_reference.py,
// output committed) over the oscillators' 600-bar daily fixture, their 40-bar edge fixture and a
// weekly unit made from the daily one. Values agree to 1e-9 of their size; a missing value must
// be missing on both sides.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "charts/series/oscillators/tests/osc_test_bars.h"
#include "charts/series/overlays/kernels/ovlkernels.h"

#ifndef VANTELO_OVL_REFERENCE_DIR
#define VANTELO_OVL_REFERENCE_DIR "."
#endif
#ifndef VANTELO_OSC_REFERENCE_DIR
#define VANTELO_OSC_REFERENCE_DIR "."
#endif

namespace osc {
namespace {

constexpr double M = kMissing;

struct OwnBars {
  std::vector<double> date, open, high, low, close, volume;
  Bars View() const { return {date, open, high, low, close, volume}; }
  void Add(double h, double l, double c) {
    date.push_back(45292.0 + static_cast<double>(date.size()));
    open.push_back(c), high.push_back(h), low.push_back(l), close.push_back(c), volume.push_back(1);
  }
};

// ---- hand-computed cases ------------------------------------------------------------------------

TEST(OverlayKernels, BollingerDeviationIsTheWindowsSpreadAroundTheCurrentMean) {
  OwnBars b;
  for (double c : {10.0, 12.0, 0.0, 14.0, 20.0}) b.Add(c + 1, c - 1, c);
  const BollingerOut r = Bollinger(b.View(), 3, 2.0);
  // Bar 1 alone: no spread. Bar 3 (close 0): nothing, and it stays out of the window.
  EXPECT_EQ(10.0, r.upper[0]);
  EXPECT_EQ(10.0, r.lower[0]);
  EXPECT_EQ(M, r.middle[2]);
  // Bar 4: window 10, 12, 14: mean 12, population deviation sqrt(8/3).
  EXPECT_DOUBLE_EQ(12.0, r.middle[3]);
  EXPECT_NEAR(12.0 + 2.0 * std::sqrt(8.0 / 3.0), r.upper[3], 1e-12);
  // Bar 5: 12, 14, 20: mean 46/3; the spread around that mean, not around older means.
  const double mean = 46.0 / 3.0;
  const double var = ((12 - mean) * (12 - mean) + (14 - mean) * (14 - mean) + (20 - mean) * (20 - mean)) / 3.0;
  EXPECT_NEAR(mean - 2.0 * std::sqrt(var), r.lower[4], 1e-12);
}

TEST(OverlayKernels, DonchianIncludesTheCurrentBarAndSkipsBarsWithoutRange) {
  OwnBars b;
  b.Add(5, 1, 3);
  b.Add(M, 0.5, 3);  // no high: out of the window, no bounds
  b.Add(4, 2, 3);
  b.Add(9, 3, 3);
  const DonchianOut r = Donchian(b.View(), 2);
  EXPECT_EQ(5.0, r.upper[0]);
  EXPECT_EQ(1.0, r.lower[0]);
  EXPECT_EQ(M, r.upper[1]);
  EXPECT_EQ(5.0, r.upper[2]);  // bars 1 and 3
  EXPECT_EQ(1.0, r.lower[2]);
  EXPECT_EQ(9.0, r.upper[3]);  // bars 3 and 4
  EXPECT_EQ(2.0, r.lower[3]);
  EXPECT_EQ(5.5, r.mean[3]);
}

TEST(OverlayKernels, ChandelierFirstBarAndLineMask) {
  OwnBars b;
  b.Add(12, 10, 11);
  b.Add(13, 9, 12);
  ChandelierParams p;
  p.lines = 1;  // long only
  ChandelierOut r = Chandelier(b.View(), p);
  EXPECT_EQ(12.0 - 3.0 * 2.0, r.exitLong[0]);
  EXPECT_EQ(M, r.exitShort[0]);
  EXPECT_EQ(M, r.exitShort[1]);
  // Bar 2: true range max(4, |13-11|, |9-11|) = 4; ATR (21 * 2 + 4) / 22.
  EXPECT_DOUBLE_EQ((21.0 * 2.0 + 4.0) / 22.0, r.atr[1]);
  EXPECT_DOUBLE_EQ(13.0 - 3.0 * (46.0 / 22.0), r.exitLong[1]);
  p.lines = 3;
  p.multShort = 1.0;
  r = Chandelier(b.View(), p);
  EXPECT_EQ(10.0 + 1.0 * 2.0, r.exitShort[0]);
  EXPECT_DOUBLE_EQ(9.0 + 46.0 / 22.0, r.exitShort[1]);
}

// Over a long unit the exits' windows are taken a few thousand bars at a time, or both exits'
// in one pass when they share a window: no seam may show. Each exit against the extreme of its
// window found directly, with and without missing prices.
TEST(OverlayKernels, ChandelierExitsAreTheirWindowsExtremesOverLongUnits) {
  for (bool gaps : {false, true}) {
    const test::TestBars bars = test::RandomBars(20000, 9, gaps);
    const Bars v = bars.View();
    for (int period : {1, 7, 22, 300}) {
      const ChandelierOut longOnly = Chandelier(v, {period, 5, 3.0, 2.0, 1});
      const ChandelierOut shortOnly = Chandelier(v, {5, period, 3.0, 2.0, 2});
      const ChandelierOut both = Chandelier(v, {period, period, 3.0, 2.0, 3});  // one window, one smoothing
      for (std::size_t i = 0; i < bars.size(); ++i) {
        double hi = -HUGE_VAL, lo = HUGE_VAL;
        for (std::size_t j = i + 1 - std::min<std::size_t>(i + 1, period); j <= i; ++j) {
          if (Present(bars.high[j])) hi = std::max(hi, bars.high[j]);
          if (Present(bars.low[j])) lo = std::min(lo, bars.low[j]);
        }
        const std::string at = (gaps ? "gaps, period " : "period ") + std::to_string(period) + ", bar " +
                               std::to_string(i);
        ASSERT_EQ(longOnly.exitLong[i], hi > -HUGE_VAL ? Store(hi - 3.0 * longOnly.atr[i]) : M) << at;
        ASSERT_EQ(shortOnly.exitShort[i], lo < HUGE_VAL ? Store(lo + 2.0 * shortOnly.atr[i]) : M) << at;
        ASSERT_EQ(both.atr[i], longOnly.atr[i]) << at;
        ASSERT_EQ(both.exitLong[i], longOnly.exitLong[i]) << at;
        ASSERT_EQ(both.exitShort[i], lo < HUGE_VAL ? Store(lo + 2.0 * both.atr[i]) : M) << at;
      }
    }
  }
}

TEST(OverlayKernels, IchimokuChikouLagsAndSenkouAIsTheMeanOfTheLines) {
  OwnBars b;
  for (int i = 0; i < 8; ++i) b.Add(10.0 + i, 5.0 + i, 7.0 + i);
  const IchimokuOut r = Ichimoku(b.View(), {2, 3, 4, 3});
  // Bar 3: Tenkan over bars 2-3 (11+6... (12 + 6) / 2), Kijun over 1-3 ((12 + 5) / 2).
  EXPECT_EQ(9.0, r.tenkan[2]);
  EXPECT_EQ(8.5, r.kijun[2]);
  EXPECT_EQ(8.75, r.senkouA[2]);
  EXPECT_EQ(8.5, r.senkouB[2]);  // window of 4 holds bars 1-3
  // Chikou of bar 1 is the close of bar 3; the last two bars have none.
  EXPECT_EQ(9.0, r.chikou[0]);
  EXPECT_EQ(14.0, r.chikou[5]);
  EXPECT_EQ(M, r.chikou[6]);
  EXPECT_EQ(M, r.chikou[7]);
}

TEST(OverlayKernels, KeltnerSeedsTheAverageWithTheMeanOfNCloses) {
  OwnBars b;
  for (int i = 0; i < 21; ++i) b.Add(101.0 + i, 99.0 + i, 100.0 + i);
  const KeltnerOut r = Keltner(b.View(), {20, 10, 3.0});
  EXPECT_EQ(M, r.ema[18]);
  EXPECT_EQ(M, r.upper[18]);
  EXPECT_EQ(2.0, r.atr[0]);  // the first bar's own range
  // Bar 2: true range max(2, |102-100|, |100-100|) = 2: ATR stays 2.
  EXPECT_DOUBLE_EQ(2.0, r.atr[1]);
  EXPECT_DOUBLE_EQ(109.5, r.ema[19]);  // mean of 100..119
  EXPECT_DOUBLE_EQ(2.0 / 21.0 * 120.0 + 19.0 / 21.0 * 109.5, r.ema[20]);
  EXPECT_DOUBLE_EQ(r.ema[20] - 3.0 * r.atr[20], r.lower[20]);
}

TEST(OverlayKernels, PeriodsBelowOneAreTakenAsOneAndEmptyInputGivesEmptyColumns) {
  OwnBars b;
  b.Add(5, 1, 3);
  b.Add(6, 2, 4);
  EXPECT_EQ(4.0, Bollinger(b.View(), 0, 2.0).upper[1]);
  EXPECT_EQ(6.0, Donchian(b.View(), -3).upper[1]);
  EXPECT_EQ(2.0, Donchian(b.View(), 0).lower[1]);
  EXPECT_EQ(4.0, Ichimoku(b.View(), {0, 0, 0, 0}).chikou[1]);
  EXPECT_EQ(4.0, Keltner(b.View(), {0, 0, 1.0}).ema[1]);
  const OwnBars none;
  EXPECT_TRUE(Bollinger(none.View(), 20, 2).upper.empty());
  EXPECT_TRUE(Chandelier(none.View(), {}).tr.empty());
}


// ---- the adaptive and trend overlays ------------------------------------------------------------

TEST(OverlayKernels, KamaEfficiencyRatioAndItsSmoothingConstant) {
  const double F = 2.0 / 3.0, S = 2.0 / 31.0;
  struct Case {
    const char* what;
    std::vector<double> closes;
    int n;
    double er;  // of the last bar
  } cases[] = {
      {"steps 1, -1, 1 against reference 10", {10, 11, 10, 11}, 3, 1.0 / 3.0},
      {"a steady rise", {10, 11, 12, 13}, 3, 1.0},
      {"back at the reference close", {10, 12, 11, 10}, 3, 0.0},
      {"a flat window (volatility 0)", {7, 5, 5, 5, 5}, 3, 1.0},
      {"the window moves: the reference is the close n bars back", {50, 10, 11, 10, 11}, 3, 1.0 / 3.0},
  };
  for (const Case& c : cases) {
    OwnBars b;
    for (double x : c.closes) b.Add(x + 1, x - 1, x);
    const KamaOut r = Kama(b.View(), {c.n, 2, 30});
    const std::size_t last = c.closes.size() - 1;
    EXPECT_NEAR(c.er, r.er[last], 1e-15) << c.what;
    const double sc = (c.er * (F - S) + S) * (c.er * (F - S) + S);
    EXPECT_NEAR(r.kama[last - 1] + sc * (c.closes[last] - r.kama[last - 1]), r.kama[last], 1e-12) << c.what;
    EXPECT_EQ(c.closes[0], r.kama[0]) << c.what << ": the first bar starts at its close";
  }
}

TEST(OverlayKernels, KamaBarWithoutCloseLeavesAGapAndStaysOutOfTheWindow) {
  OwnBars b;
  for (double x : {10.0, 11.0, M, 10.0, 11.0}) b.Add(12, 9, x);
  const KamaOut r = Kama(b.View(), {3, 2, 30});
  EXPECT_EQ(M, r.kama[2]);
  EXPECT_EQ(M, r.er[2]);
  EXPECT_NEAR(1.0 / 3.0, r.er[4], 1e-15);  // 10, 11, 10, 11 as if the gap were not there
  const KamaOut flat = Kama(b.View(), {0, -1, 0});  // periods below 1 are taken as 1, never a division by 0
  for (double v : flat.kama) EXPECT_FALSE(std::isnan(v));
  EXPECT_EQ(11.0, flat.kama[4]);  // ER 1 with F = S = 1
}

TEST(OverlayKernels, MamaOnAFlatPriceStaysAtThePrice) {
  OwnBars b;
  for (int i = 0; i < 40; ++i) b.Add(11, 9, 10);
  const MamaOut r = Mama(b.View(), 0.5, 0.05);
  for (std::size_t i = 0; i < 40; ++i) {
    EXPECT_NEAR(10.0, r.mama[i], 1e-12) << i;
    EXPECT_NEAR(10.0, r.fama[i], 1e-12) << i;
  }
}

TEST(OverlayKernels, MamaFirstBarsFollowTheRecurrencesFromCopiesOfTheFirstRecord) {
  // Bar 1: the history holds seven copies of the first record (detrender = price, period 0,
  // I2 = Q2 = 0): Re is 0, so the period is 0, clamped to 6 and smoothed to 1.2.
  OwnBars b;
  b.Add(12, 8, 10);
  b.Add(14, 10, 10);
  const MamaOut r = Mama(b.View(), 0.5, 0.05);
  EXPECT_NEAR(1.2, r.period[0], 1e-12);
  EXPECT_NEAR(0.33 * 1.2, r.smoothPeriod[0], 1e-12);
  EXPECT_NEAR(10.0, r.mama[0], 1e-12);
  // Bar 2 (price 12): the period is held at 1.5 x 1.2 then at least 6, so 0.2 x 6 + 0.8 x 1.2.
  EXPECT_NEAR(0.2 * 6.0 + 0.8 * 1.2, r.period[1], 1e-12);
  // Whatever the phase, alpha lies in [slow, fast]: MAMA moves at most half-way to the price.
  EXPECT_GE(r.mama[1], 10.0 + 0.05 * 2.0 - 1e-12);
  EXPECT_LE(r.mama[1], 10.0 + 0.5 * 2.0 + 1e-12);
  const double alpha = (r.mama[1] - 10.0) / 2.0;
  EXPECT_NEAR(0.5 * alpha * r.mama[1] + (1 - 0.5 * alpha) * r.fama[0], r.fama[1], 1e-12);
}

TEST(OverlayKernels, MamaBarWithoutRangeStaysOutOfTheHistory) {
  OwnBars with, without;
  for (int i = 0; i < 60; ++i) {
    const double p = 100 + 10 * std::sin(i / 3.0);
    with.Add(p + 1, p - 1, p);
    without.Add(p + 1, p - 1, p);
    if (i == 30) with.Add(M, 90, 95);
  }
  const MamaOut a = Mama(with.View(), 0.5, 0.05), b = Mama(without.View(), 0.5, 0.05);
  EXPECT_EQ(M, a.mama[31]);
  EXPECT_EQ(M, a.fama[31]);
  for (std::size_t i = 32; i < a.mama.size(); ++i) EXPECT_EQ(b.mama[i - 1], a.mama[i]) << i;
}

// Over long units with every bar's range the recurrences run without tests of each bar; a bar
// without range every 100 sends the same bars through the tested loop. Every column must agree
// to the bit.
// Long enough that the bars run through the kernel's loop without tests: flat runs one short of
// the window, as long as it and longer, starting and ending on either side of its block edges,
// against the window worked out afresh at every bar.
TEST(OverlayKernels, KamaFlatWindowsInALongSeriesAreToldExactly) {
  constexpr int kLen = 10;
  struct Run {
    int at, still;  // the first close repeated, and how many steps stay at 0
  } runs[] = {{300, kLen - 1}, {500, kLen}, {700, kLen + 7}, {1020, kLen + 3}, {1280 - kLen, kLen},
              {1536, 2 * kLen}, {2047, kLen}, {2300, 1}, {2600, 3 * kLen}};
  std::vector<double> cl;
  for (int i = 0; i < 3200; ++i) cl.push_back(100 + 10 * std::sin(i / 7.0) + 3 * std::sin(i / 2.3));
  for (const Run& r : runs)
    for (int j = 1; j <= r.still; ++j) cl[r.at + j] = cl[r.at];
  OwnBars b;
  for (double c : cl) b.Add(c + 1, c - 1, c);
  const KamaOut out = Kama(b.View(), {kLen, 2, 30});
  const double F = 2.0 / 3.0, S = 2.0 / 31.0;
  for (std::size_t i = kLen; i < cl.size(); ++i) {
    double sum = 0.0;
    for (std::size_t j = i - kLen + 1; j <= i; ++j) sum += std::fabs(cl[j] - cl[j - 1]);
    const bool flat = sum == 0.0;
    const double er = flat ? 1.0 : std::fabs(cl[i] - cl[i - kLen]) / sum;
    if (flat)
      ASSERT_EQ(1.0, out.er[i]) << "bar " << i;
    else
      ASSERT_NEAR(er, out.er[i], 1e-12) << "bar " << i;
    const double sc = (er * (F - S) + S) * (er * (F - S) + S);
    ASSERT_NEAR(out.kama[i - 1] + sc * (cl[i] - out.kama[i - 1]), out.kama[i], 1e-12) << "bar " << i;
  }
}

// Bars without a close, alone and in a row, at and beside the kernel's block edges: every other
// bar keeps its values to the bit, as though the gaps were not there.
TEST(OverlayKernels, KamaBarsWithoutCloseLeaveEveryOtherValueToTheBit) {
  const std::size_t gaps[] = {5, 11, 255, 256, 257, 700, 701, 702, 1023, 1024, 1900, 2900};
  // Flat runs of 12 closes every 16 bars, shifted so that some begin, end or go on where a
  // block edge falls (the edges shift with the gaps before them).
  for (std::size_t shift = 0; shift < 16; ++shift) {
    OwnBars with, without;
    std::vector<std::size_t> at;  // where each bar of `without` went in `with`
    for (std::size_t i = 0; i < 3000; ++i) {
      const double p = 100 + 10 * std::sin(i / 7.0) + 3 * std::sin(i / 2.3);
      const double c = (i + shift) % 16 < 12 ? 100.0 : p;
      if (std::find(std::begin(gaps), std::end(gaps), i) != std::end(gaps)) with.Add(c + 1, c - 1, M);
      at.push_back(with.View().size());
      with.Add(c + 1, c - 1, c);
      without.Add(c + 1, c - 1, c);
    }
    for (const KamaParams p : {KamaParams{10, 2, 30}, KamaParams{1, 2, 30}, KamaParams{40, 3, 20}}) {
      const KamaOut a = Kama(with.View(), p), b = Kama(without.View(), p);
      for (std::size_t g : gaps) ASSERT_EQ(M, a.kama[at[g] - 1]) << g;
      for (std::size_t i = 0; i < at.size(); ++i) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(b.kama[i]), std::bit_cast<std::uint64_t>(a.kama[at[i]]))
            << "shift " << shift << " bar " << i;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(b.er[i]), std::bit_cast<std::uint64_t>(a.er[at[i]]))
            << "shift " << shift << " bar " << i;
      }
    }
  }
}

TEST(OverlayKernels, MamaBarsWithoutRangeLeaveEveryOtherValueToTheBit) {
  OwnBars with, without;
  std::vector<std::size_t> at;  // where each bar of `without` went in `with`
  for (int i = 0; i < 1500; ++i) {
    const double p = 100 + 10 * std::sin(i / 7.0) + 3 * std::sin(i / 2.3);
    if (i % 100 == 0) with.Add(M, p - 1, p);
    at.push_back(with.View().size());
    with.Add(p + 1, p - 1, p);
    without.Add(p + 1, p - 1, p);
  }
  const MamaOut a = Mama(with.View(), 0.5, 0.05), b = Mama(without.View(), 0.5, 0.05);
  const std::pair<const Column*, const Column*> columns[] = {
      {&a.mama, &b.mama}, {&a.fama, &b.fama}, {&a.period, &b.period}, {&a.smoothPeriod, &b.smoothPeriod}};
  for (std::size_t c = 0; c < std::size(columns); ++c)
    for (std::size_t i = 0; i < at.size(); ++i)
      ASSERT_EQ(std::bit_cast<std::uint64_t>((*columns[c].second)[i]),
                std::bit_cast<std::uint64_t>((*columns[c].first)[at[i]]))
          << "column " << c << " bar " << i;
}

TEST(OverlayKernels, MamaSmoothedPeriodFindsTheCycleOfASine) {
  OwnBars b;
  for (int i = 0; i < 400; ++i) {
    const double p = 100 + 5 * std::sin(2 * std::numbers::pi * i / 20.0);
    b.Add(p, p, p);
  }
  const MamaOut r = Mama(b.View(), 0.5, 0.05);
  for (std::size_t i = 300; i < 400; ++i) EXPECT_NEAR(20.0, r.smoothPeriod[i], 1.5) << i;
}

TEST(OverlayKernels, MamaStateRuleGivesOneSignalPerChange) {
  struct Case {
    const char* what;
    std::vector<double> mama, fama;
    std::vector<std::int32_t> state, age;
    std::vector<bool> buys;  // signals in order
  } cases[] = {
      {"the first comparable bar already gives one", {M, 5, 6}, {M, 4, 5}, {0, 0, 1}, {0, 0, 0}, {true}},
      {"ten bars above, then one sell",
       {5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 3, 2},
       {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 4, 4},
       {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1},
       {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 1},
       {true, false}},
      {"equal values keep the state", {5, 4, 4, 6}, {5, 4, 5, 5}, {0, 0, -1, 1}, {0, 0, 0, 0}, {false, true}},
      {"a bar without values neither buys nor sells", {5, 6, M, 7}, {5, 5, 5, 5}, {0, 1, 1, 0}, {0, 0, 1, 0},
       {true}},
  };
  for (const Case& c : cases) {
    const MamaStateOut r = MamaState(c.mama, c.fama);
    EXPECT_EQ(c.state, r.state) << c.what;
    EXPECT_EQ(c.age, r.age) << c.what;
    ASSERT_EQ(c.buys.size(), r.signals.size()) << c.what;
    for (std::size_t i = 0; i < c.buys.size(); ++i) {
      EXPECT_EQ(c.buys[i], r.signals[i].buy) << c.what;
      EXPECT_EQ(r.signals[i].bar - 1, r.signals[i].prev) << c.what;
    }
  }
}

TEST(OverlayKernels, SarStartTieAndTurn) {
  struct Case {
    const char* what;
    std::vector<std::array<double, 2>> bars;  // high, low
    std::vector<double> sar;
    std::vector<double> trend;
  } cases[] = {
      {"one usable bar: none", {{10, 8}, {M, 7}, {11, 0}}, {M, M, M}, {0, 0, 0}},
      {"two bars carry the starting level", {{10, 8}, {11, 9}}, {8, 8}, {1, 0}},
      {"an inside second bar starts falling", {{10, 8}, {9.5, 8.5}}, {10, 10}, {-1, 0}},
      // Rising; bar 3: EP 11 (bar 2's high), 8 + 0.04 x 3 = 8.12, held at bar 1's low 8.
      {"a low equal to the level does not turn", {{10, 8}, {11, 9}, {11.5, 8}}, {8, 8, 8}, {1, 0, 1}},
      {"a low below it turns at the extreme point", {{10, 8}, {11, 9}, {11.5, 7.99}}, {8, 8, 11}, {1, 0, -1}},
  };
  for (const Case& c : cases) {
    OwnBars b;
    for (const auto& hl : c.bars) b.Add(hl[0], hl[1], hl[1]);
    const SarOut r = Sar(b.View(), 0.02, 0.2);
    for (std::size_t i = 0; i < c.sar.size(); ++i) {
      EXPECT_EQ(c.sar[i], r.sar[i]) << c.what << " bar " << i;
      EXPECT_EQ(c.trend[i], r.trend[i]) << c.what << " bar " << i;
      EXPECT_EQ(i >= 2 ? c.sar[i] : M, r.value[i]) << c.what << " bar " << i;
    }
  }
}

// A caller that takes some of the columns gets them bit for bit as the full call gives them, and
// the others empty.
TEST(OverlayKernels, KamaAndSarPartsGiveTheFullCallsColumns) {
  for (const bool gaps : {false, true}) {
    const test::TestBars bars = test::RandomBars(1500, 41, gaps);
    const Bars v = bars.View();
    const std::string unit = gaps ? "gaps" : "whole";
    auto bits = [&](const Column& x, const Column& y, const char* what) {
      ASSERT_EQ(x.size(), y.size()) << what << " " << unit;
      for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint64_t>(x[i]), std::bit_cast<std::uint64_t>(y[i]))
            << what << " " << unit << " " << i;
    };
    const KamaOut k = Kama(v, {}), kama = Kama(v, {.er = false}), er = Kama(v, {.kama = false});
    EXPECT_TRUE(kama.er.empty() && er.kama.empty()) << unit;
    bits(k.kama, kama.kama, "KAMA");
    bits(k.er, er.er, "ER");
    const SarOut s = Sar(v, 0.02, 0.2), levels = Sar(v, 0.02, 0.2, {.trend = false}),
                 trend = Sar(v, 0.02, 0.2, {.levels = false});
    EXPECT_TRUE(levels.trend.empty() && trend.sar.empty() && trend.value.empty()) << unit;
    bits(s.sar, levels.sar, "SAR");
    bits(s.value, levels.value, "SAR value");
    bits(s.trend, trend.trend, "trend");
  }
}

TEST(OverlayKernels, SarFactorGrowsToItsCapAndRestartsAfterATurn) {
  OwnBars b;
  for (int i = 0; i < 16; ++i) b.Add(10.0 + i, 9.0 + i, 9.5 + i);
  b.Add(25.5, 5.0, 6.0);  // bar 16 falls through the level
  b.Add(6.0, 4.0, 5.0);   // bar 17: a new low
  b.Add(5.5, 4.5, 5.0);
  b.Add(5.0, 4.2, 4.5);
  const SarOut r = Sar(b.View(), 0.02, 0.2);
  EXPECT_EQ(9.0, r.sar[2]);  // 9.08 held at bar 1's low
  for (std::size_t i = 3; i < 16; ++i) {
    const double ep = b.high[i - 1];  // the previous bar's high, a new extreme each time
    const double af = (r.sar[i] - r.sar[i - 1]) / (ep - r.sar[i - 1]);
    EXPECT_NEAR(std::min(0.02 * static_cast<double>(i), 0.2), af, 1e-12) << i;
  }
  // Bar 16 turns at the extreme point, bar 15's high; the new extreme is its own low 5.
  EXPECT_EQ(-1.0, r.trend[16]);
  EXPECT_EQ(25.0, r.sar[16]);
  // Bars 17 and 18 are held at the highs of the two bars before them (25.5 of bar 16); bar 17's
  // new low 4 raised the factor to 0.04 by bar 18, which bar 19 shows.
  EXPECT_EQ(25.5, r.sar[17]);
  EXPECT_EQ(25.5, r.sar[18]);
  EXPECT_NEAR(25.5 + 0.04 * (4.0 - 25.5), r.sar[19], 1e-12);
}

TEST(OverlayKernels, TdmaBreakoutRuns) {
  OwnBars b;
  const double bars[][2] = {{10, 5}, {11, 6}, {12, 7}, {12, 7}, {9, 4}, {8, 3}, {20, 15}, {21, 16}, {22, 17}};
  for (const auto& hl : bars) b.Add(hl[0], hl[1], hl[1]);
  const TdmaOut r = Tdma(b.View(), {3, 2, 2});
  // Bar 3 breaks out (its low the highest of bars 1-3); bar 4 ties with bar 3 and breaks again;
  // bar 6's high is the lowest of bars 4-6: the bearish run ends the bullish one and empties the
  // bullish window, so bars 7 and 8 cannot break out before it holds three bars again (bar 9).
  const std::vector<double> bull = {M, M, 6.5, 7, 5.5, M, M, M, 16.5};
  const std::vector<double> bear = {M, M, M, M, M, 8.5, 14, M, M};
  EXPECT_EQ(bull, r.bull);
  EXPECT_EQ(bear, r.bear);
  // Nothing before the window holds LB bars; with N above LB the average is over the bars so far.
  const TdmaOut wide = Tdma(b.View(), {3, 5, 2});
  EXPECT_EQ(M, wide.bull[1]);
  EXPECT_DOUBLE_EQ(6.0, wide.bull[2]);  // (5 + 6 + 7) / 3, not / 5
  // Periods below 1 are taken as 1: every bar breaks out both ways.
  const TdmaOut ones = Tdma(b.View(), {0, 0, 0});
  EXPECT_EQ(5.0, ones.bull[0]);
  EXPECT_EQ(10.0, ones.bear[0]);
}

TEST(OverlayKernels, ZigZagConfirmsATurnOnceThePriceMovedAwayByThePercentage) {
  OwnBars b;
  const double bars[][3] = {{100, 98, 99},  {105, 100, 104}, {112, 108, 110}, {115, 110, 113}, {110, 104, 105},
                            {106, 103, 103.5}, {104, 100, 101}, {110, 105, 109}, {108, 106, 107}};
  for (const auto& hlc : bars) b.Add(hlc[0], hlc[1], hlc[2]);
  // Peak 115 confirmed by the low 103 (12 of 115 >= 10 %), trough 100 by the high 110 (10 of
  // 100); the last candidate (bar 8) at its close.
  const std::vector<double> want = {99, M, M, 115, M, M, 100, 109, M};
  EXPECT_EQ(want, ZigZag(b.View(), 10.0));
  // Prices that never move by the percentage: the first bar only.
  EXPECT_EQ(std::vector<double>({99, M, M, M, M, M, M, M, M}), ZigZag(b.View(), 60.0));
}

// ---- reference tables ---------------------------------------------------------------------------

std::vector<std::string> SplitCsv(const std::string& line) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, ',')) out.push_back(field);
  if (!line.empty() && line.back() == ',') out.emplace_back();
  return out;
}

double ParseValue(const std::string& s) { return s.empty() ? kMissing : std::strtod(s.c_str(), nullptr); }

using Cols = std::map<std::string, Column>;

std::map<std::string, Cols> ReadTable(const std::string& name) {
  const std::string path = std::string(VANTELO_OVL_REFERENCE_DIR) + "/" + name + ".csv";
  std::ifstream in(path);
  std::map<std::string, Cols> sets;
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return sets;
  }
  std::string line;
  std::vector<std::string> columns;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto f = SplitCsv(line);
    if (columns.empty()) {
      columns.assign(f.begin() + 2, f.end());
      continue;
    }
    for (std::size_t c = 0; c < columns.size() && c + 2 < f.size(); ++c)
      sets[f[0]][columns[c]].push_back(ParseValue(f[c + 2]));
  }
  return sets;
}

OwnBars ReadFixture(const std::string& path) {
  OwnBars b;
  std::ifstream in(path);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    const auto f = SplitCsv(line);
    if (f.size() != 7) continue;
    b.date.push_back(ParseValue(f[1]));
    b.open.push_back(ParseValue(f[2]));
    b.high.push_back(ParseValue(f[3]));
    b.low.push_back(ParseValue(f[4]));
    b.close.push_back(ParseValue(f[5]));
    b.volume.push_back(ParseValue(f[6]));
  }
  return b;
}

const OwnBars& Fixture(const std::string& name) {
  static const OwnBars main = ReadFixture(std::string(VANTELO_OSC_REFERENCE_DIR) + "/fixture.csv");
  static const OwnBars edge = ReadFixture(std::string(VANTELO_OSC_REFERENCE_DIR) + "/fixture_edge.csv");
  static const OwnBars weekly = ReadFixture(std::string(VANTELO_OVL_REFERENCE_DIR) + "/weekly.csv");
  return name == "edge" ? edge : name == "weekly" ? weekly : main;
}

void Compare(const std::string& where, const Column& ours, const Column& want) {
  ASSERT_EQ(want.size(), ours.size()) << where;
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i] == kMissing || ours[i] == kMissing) {
      EXPECT_EQ(want[i], ours[i]) << where << " bar " << i;
      continue;
    }
    EXPECT_NEAR(want[i], ours[i], 1e-9 * std::max(1.0, std::fabs(want[i]))) << where << " bar " << i;
  }
}

using Run = std::function<Cols(const Bars&)>;

void CheckTable(const std::string& table, const std::map<std::string, Run>& runs) {
  const auto sets = ReadTable(table);
  ASSERT_FALSE(sets.empty()) << table;
  std::size_t checked = 0;
  for (const auto& [setName, cols] : sets) {
    const std::string fixture = setName.substr(0, setName.find('/'));
    const std::string params = setName.substr(setName.find('/') + 1);
    const auto run = runs.find(params);
    ASSERT_NE(runs.end(), run) << table << ": no parameters named " << params;
    const Cols ours = run->second(Fixture(fixture).View());
    for (const auto& [name, want] : cols) {
      ASSERT_EQ(1u, ours.count(name)) << table << ": no column " << name;
      Compare(table + " " + setName + " " + name, ours.at(name), want);
      ++checked;
    }
  }
  EXPECT_GT(checked, 0u);
}

TEST(OverlayKernels, SpareColumnsNeverShowTheirOldValues) {
  using Run = std::function<std::vector<Column>(const Bars&)>;
  const std::pair<const char*, Run> kernels[] = {
      {"Bollinger", [](const Bars& b) { auto o = Bollinger(b, 20, 2.0); return std::vector<Column>{o.upper, o.middle, o.lower}; }},
      {"Donchian", [](const Bars& b) { auto o = Donchian(b, 20); return std::vector<Column>{o.upper, o.lower, o.mean}; }},
      {"Chandelier", [](const Bars& b) { auto o = Chandelier(b, {}); return std::vector<Column>{o.tr, o.atr, o.exitLong, o.exitShort}; }},
      {"Ichimoku", [](const Bars& b) { auto o = Ichimoku(b, {}); return std::vector<Column>{o.tenkan, o.kijun, o.chikou, o.senkouA, o.senkouB}; }},
      {"Keltner", [](const Bars& b) { auto o = Keltner(b, {}); return std::vector<Column>{o.ema, o.atr, o.upper, o.lower}; }},
      {"KAMA", [](const Bars& b) { auto o = Kama(b, {}); return std::vector<Column>{o.kama, o.er}; }},
      {"MAMA", [](const Bars& b) { auto o = Mama(b, 0.5, 0.05); return std::vector<Column>{o.mama, o.fama, o.period, o.smoothPeriod}; }},
      {"SAR", [](const Bars& b) { auto o = Sar(b, 0.02, 0.2); return std::vector<Column>{o.sar, o.value, o.trend}; }},
      {"TDMA", [](const Bars& b) { auto o = Tdma(b, {}); return std::vector<Column>{o.bull, o.bear}; }},
      {"ZigZag", [](const Bars& b) { return std::vector<Column>{ZigZag(b, 5.0)}; }},
  };
  // Every bar usable with prices well above 0 (the kernels' fast paths), and with gaps.
  for (bool gaps : {false, true}) {
    test::TestBars bars = test::RandomBars(3000, 21, gaps);
    for (std::size_t i = 0; i < bars.size(); ++i)
      for (double* v : {&bars.high[i], &bars.low[i], &bars.close[i]})
        if (Counted(*v)) *v += 100.0;
    for (const auto& [name, run] : kernels)
      test::ExpectSparesNeverShow(bars.View(), run, std::string(name) + (gaps ? " with gaps" : ""));
  }
}

TEST(OverlayKernels, MatchTheReferenceTables) {
  auto bb = [](int n, double k) {
    return [=](const Bars& b) {
      BollingerOut r = Bollinger(b, n, k);
      return Cols{{"upper", r.upper}, {"middle", r.middle}, {"lower", r.lower}};
    };
  };
  CheckTable("bb", {{"default", bb(20, 2.0)}, {"p1", bb(1, 2.0)}, {"p3", bb(3, 1.5)}});
  auto dc = [](int n) {
    return [=](const Bars& b) {
      DonchianOut r = Donchian(b, n);
      return Cols{{"upper", r.upper}, {"lower", r.lower}, {"mean", r.mean}};
    };
  };
  CheckTable("donchian", {{"default", dc(20)}, {"p1", dc(1)}, {"p3", dc(3)}});
  auto ch = [](ChandelierParams p) {
    return [=](const Bars& b) {
      ChandelierOut r = Chandelier(b, p);
      return Cols{{"tr", r.tr}, {"atr", r.atr}, {"long", r.exitLong}, {"short", r.exitShort}};
    };
  };
  CheckTable("chandelier", {{"default", ch({22, 22, 3.0, 3.0, 3})},
                            {"long", ch({5, 22, 2.5, 3.0, 1})},
                            {"short", ch({22, 4, 3.0, 1.5, 2})},
                            {"mixed", ch({3, 7, 2.0, 1.0, 3})}});
  auto ic = [](IchimokuParams p) {
    return [=](const Bars& b) {
      IchimokuOut r = Ichimoku(b, p);
      return Cols{{"tenkan", r.tenkan}, {"kijun", r.kijun}, {"chikou", r.chikou}, {"senkouA", r.senkouA},
                  {"senkouB", r.senkouB}};
    };
  };
  CheckTable("ichimoku", {{"default", ic({9, 26, 52, 26})}, {"small", ic({2, 3, 5, 4})}, {"p1", ic({1, 1, 1, 1})}});
  auto kc = [](KeltnerParams p) {
    return [=](const Bars& b) {
      KeltnerOut r = Keltner(b, p);
      return Cols{{"ema", r.ema}, {"atr", r.atr}, {"upper", r.upper}, {"lower", r.lower}};
    };
  };
  CheckTable("keltner", {{"default", kc({20, 10, 3.0})}, {"small", kc({3, 2, 1.5})}, {"p1", kc({1, 1, 0.5})}});
  auto ka = [](KamaParams p) {
    return [=](const Bars& b) {
      KamaOut r = Kama(b, p);
      return Cols{{"kama", r.kama}, {"er", r.er}};
    };
  };
  CheckTable("kama", {{"default", ka({10, 2, 30})}, {"small", ka({3, 2, 5})}, {"p1", ka({1, 1, 1})}});
  auto ma = [](double fast, double slow) {
    return [=](const Bars& b) {
      MamaOut r = Mama(b, fast, slow);
      const MamaStateOut st = MamaState(r.mama, r.fama);
      return Cols{{"mama", r.mama},
                  {"fama", r.fama},
                  {"period", r.period},
                  {"bos", Column(st.state.begin(), st.state.end())},
                  {"bosage", Column(st.age.begin(), st.age.end())}};
    };
  };
  CheckTable("mama", {{"default", ma(0.5, 0.05)}, {"close", ma(0.3, 0.1)}});
  auto sr = [](double af, double top) {
    return [=](const Bars& b) {
      SarOut r = Sar(b, af, top);
      return Cols{{"sar", r.sar}, {"value", r.value}, {"trend", r.trend}};
    };
  };
  CheckTable("sar", {{"default", sr(0.02, 0.2)}, {"quick", sr(0.05, 0.1)}});
  auto td = [](TdmaParams p) {
    return [=](const Bars& b) {
      TdmaOut r = Tdma(b, p);
      return Cols{{"bull", r.bull}, {"bear", r.bear}};
    };
  };
  CheckTable("tdma", {{"default", td({12, 5, 4})}, {"wide", td({3, 5, 2})}, {"p1", td({1, 1, 1})}});
  auto zz = [](double pct) { return [=](const Bars& b) { return Cols{{"zigzag", ZigZag(b, pct)}}; }; };
  CheckTable("zigzag", {{"default", zz(7.5)}, {"fine", zz(3.0)}, {"coarse", zz(20.0)}});
}

}  // namespace
}  // namespace osc
