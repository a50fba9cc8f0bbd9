// Hand-computed tables for the kernels of the close: averages, rates of change and slopes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "charts/series/oscillators/kernels/osckernels.h"
#include "charts/series/oscillators/tests/osc_test_bars.h"

namespace osc {
namespace {

using test::ExpectColumn;
using test::FromCloses;
using test::FromHlc;
using test::Hlc;
using test::M;
using test::TestBars;

constexpr double kTol = 1e-9;

// ---- averages of the close ----------------------------------------------------------------------

TEST(OscMacd, FirstBarsWarmUpThenSwitchWeights) {
  // Periods 2, 3 and 2 over 10, 12, 15, 11: bar 1 alone, bar 2 at 2/3, bar 3 the short average
  // on 2/3 and the long one still on 2/4, bar 4 everything on its own weight; the signal warms
  // up over the long period.
  const auto bars = FromCloses({10, 12, 15, 11});
  const MacdOut m = Macd(bars.View(), {2, 3, 2});
  ExpectColumn(m.emaLow, {10, 34.0 / 3, 10 + 34.0 / 9, 11.925925925925926}, kTol, "EMA low");
  ExpectColumn(m.emaHigh, {10, 34.0 / 3, 13.166666666666666, 12.083333333333334}, kTol, "EMA high");
  ExpectColumn(m.line, {0, 0, 0.6111111111111112, -0.1574074074074074}, kTol, "MACD");
  ExpectColumn(m.signal, {0, 0, 0.3055555555555556, -0.0030864197530864196}, kTol, "signal");

  const MacdOut p = Ppo(bars.View(), {2, 3, 2});
  ExpectColumn(p.line, {0, 0, 4.641350210970464, -1.3026819923371646}, kTol, "PPO");
  ExpectColumn(p.signal, {0, 0, 2.320675105485232, -0.09489629306303247}, kTol, "PPO signal");
}

TEST(OscMacd, SmoothedLineRestartsAfterAGap) {
  const Column line = {1, 3, M, 4, 8}, signal = {0, 0, M, 0, 0};
  ExpectColumn(SmoothLine(line, signal, 0.25), {1, 0.25 * 3 + 0.75 * 1, M, 4, 0.25 * 8 + 0.75 * 4},
               kTol, "smoothed");
  // A missing signal on the previous bar restarts as well.
  ExpectColumn(SmoothLine({2, 6}, {M, 1}, 0.5), {2, 6}, kTol, "after a missing signal");
}

TEST(OscPmo, SecondBarIsTheFirstStepOfEachSmoothing) {
  // A = 4, B = 5, E = 3: R, 2R/A, 20S/B, 2 PMO/(E + 1), then the recurrences.
  const PmoOut p = Pmo(FromCloses({100, 110, 0, 99}).View(), {4, 5, 3});
  ExpectColumn(p.roc, {0, 10, M, -10}, kTol, "rate");
  ExpectColumn(p.smooth1, {0, 5, M, -2.5}, kTol, "first smoothing");
  ExpectColumn(p.pmo, {0, 20, M, 2}, kTol, "PMO");
  ExpectColumn(p.signal, {0, 10, M, 6}, kTol, "signal");
}

TEST(OscTrix, FirstCountedBarHasNoValueAndTheSignalStartsAtTheFirstTrix) {
  struct Row {
    const char* name;
    std::vector<double> closes;
    TrixParams p;
    std::vector<double> trix, signal;
  } rows[] = {
      {"flat", {50, 50, 50, 50}, {15, 9}, {M, 0, 0, 0}, {M, 0, 0, 0}},
      // Period 1 makes every average the close itself: TRIX is the one-bar change.
      {"period 1", {0, 100, 110, 99}, {1, 3}, {M, M, 10, -10}, {M, M, 10, 0}},
  };
  for (const Row& r : rows) {
    const TrixOut t = Trix(FromCloses(r.closes).View(), r.p);
    ExpectColumn(t.trix, r.trix, kTol, std::string(r.name) + " TRIX");
    ExpectColumn(t.signal, r.signal, kTol, std::string(r.name) + " signal");
  }
}

TEST(OscTsi, SecondBarIsTheSignOfTheMove) {
  struct Row {
    double second, tsi;
  } rows[] = {{12, 100}, {8, -100}, {10, 0}};
  for (const Row& r : rows) {
    const TsiOut t = Tsi(FromCloses({10, r.second}).View(), {25, 13, 7});
    ExpectColumn(t.tsi, {0, r.tsi}, kTol, "TSI");
    ExpectColumn(t.signal, {0, r.tsi * 2 / 8}, kTol, "signal from 0");
  }
  // Periods of 1: every average is its input.
  const TsiOut one = Tsi(FromCloses({10, 12, 11, 11}).View(), {1, 1, 1});
  ExpectColumn(one.tsi, {0, 100, -100, 0}, kTol, "periods 1");
}

// ---- rates of change ------------------------------------------------------------------------------

TEST(OscRoc, LooksBackPeriodCountedBars) {
  struct Row {
    const char* name;
    int period;
    std::vector<double> closes, roc;
  } rows[] = {
      {"doubles over 3", 3, {10, 11, 12, 20}, {0, 10, 20, 100}},
      {"halves over 3", 3, {20, 30, 25, 10}, {0, 50, 25, -50}},
      {"period 1 is the one-bar change", 1, {10, 12, 6}, {0, 20, -50}},
      {"a close of 0 is passed over", 2, {10, 0, 15, 20, 30}, {0, M, 50, 100, 100}},
  };
  for (const Row& r : rows)
    ExpectColumn(Roc(FromCloses(r.closes).View(), r.period), r.roc, kTol, r.name);
}

TEST(OscKst, PeriodsOfOneGiveOneBarRates) {
  KstParams p;
  for (int k = 0; k < 4; ++k) p.roc[k] = p.sma[k] = 1;
  p.signal = 1;
  const KstOut k = Kst(FromCloses({10, 11, 0, 9.9}).View(), p);
  for (int j = 0; j < 4; ++j) ExpectColumn(k.roc[j], {0, 10, M, -10}, kTol, "rate");
  ExpectColumn(k.kst, {0, 100, M, -100}, kTol, "KST = 10 x the one-bar rate");
  ExpectColumn(k.signal, {0, 100, M, -100}, kTol, "signal");
}

TEST(OscKst, MeansRunOverTheBarsSoFar) {
  KstParams p;
  p.roc[0] = 1, p.roc[1] = 2, p.roc[2] = 1, p.roc[3] = 1;
  p.sma[0] = 2, p.sma[1] = 1, p.sma[2] = 1, p.sma[3] = 1;
  p.signal = 2;
  // Closes 10, 20, 10: rate 1 = 0, 100, -50 (mean over 2: 0, 50, 25); rate 2 = 0, 100, 0;
  // rates 3 and 4 as rate 1 without averaging.
  const KstOut k = Kst(FromCloses({10, 20, 10}).View(), p);
  ExpectColumn(k.sma[0], {0, 50, 25}, kTol, "SMA1");
  ExpectColumn(k.kst, {0, 50 + 200 + 300 + 400, 25 + 0 - 150 - 200}, kTol, "KST");
  ExpectColumn(k.signal, {0, 475, (950 - 325) / 2.0}, kTol, "signal");
}

TEST(OscCoppock, WeightedMeanOfRateAPlusRateB) {
  // A = 2, B = 1, W = 3 over 10, 11, 12, 9.
  const CoppockOut c = Coppock(FromCloses({10, 11, 12, 9}).View(), {2, 1, 3});
  const double a4 = (9.0 - 11) / 11 * 100;
  ExpectColumn(c.rateA, {0, 10, 20, a4}, kTol, "rate A");
  ExpectColumn(c.rateB, {0, 10, 100.0 / 11, -25}, kTol, "rate B");
  ExpectColumn(c.coppock,
               {0, 20.0 / 3 + 10, 80.0 / 6 + 100.0 / 11, (10 + 40 + 3 * a4) / 6 - 25}, kTol,
               "Coppock");
}

TEST(OscDpo, WritesOntoTheWindowsMiddleBar) {
  ExpectColumn(Dpo(FromCloses({10, 11, 12, 13, 14}).View(), 5), {M, M, 0, M, M}, kTol, "five");
  ExpectColumn(Dpo(FromCloses({10, 11, 12, 13, 14, 20}).View(), 5), {M, M, 0, -1, M, M}, kTol,
               "six");
  // Even period: h = 2 of a window of 4; a skipped bar keeps its place out of the window.
  ExpectColumn(Dpo(FromCloses({10, 0, 14, 12, 16}).View(), 4), {M, M, 14 - 13, M, M}, kTol, "even");
  ExpectColumn(Dpo(FromCloses({10, 11, 12}).View(), 5), {M, M, M}, kTol, "short");
  // A window of one bar writes once a second bar has come.
  ExpectColumn(Dpo(FromCloses({10, 11, 12}).View(), 1), {M, 0, 0}, kTol, "period 1");
}

// ---- SLOPE -------------------------------------------------------------------------------------------

TEST(OscSlope, LinearFitRegressesTheDateOnTheClose) {
  // Closes 5 + 2t on days t: the date per unit of price is 1/2 from the second bar on.
  TestBars line;
  for (int t = 0; t < 30; ++t) line.Add(45000 + t, 0, 0, 5 + 2.0 * t);
  const SlopeOut s = Slope(line.View(), {SlopeFit::kLinear, 20, false, 25});
  EXPECT_EQ(s.slope[0], M);
  for (int t = 1; t < 30; ++t) EXPECT_NEAR(s.slope[t], 0.5, 1e-9) << t;
  // Equal closes have no slope; a falling close gives a negative one.
  ExpectColumn(Slope(FromCloses({7, 7, 7}).View(), {SlopeFit::kLinear, 20}).slope, {M, M, M}, 0, "flat");
  EXPECT_LT(Slope(FromCloses({9, 8, 7}).View(), {SlopeFit::kLinear, 20}).slope[2], 0);
}

// The straight line runs on sums kept from bar to bar: over wild swings that calm down to a
// nearly flat and then a flat stretch, with skipped bars, it still equals a fit made afresh over
// each window, and the flat windows have no slope.
TEST(OscSlope, LinearFitFromRunningSumsEqualsAFreshFit) {
  TestBars b;
  double c = 100.0;
  std::mt19937 rng(11);
  std::normal_distribution<double> step(0.0, 1.0);
  for (int i = 0; i < 900; ++i) {
    const double scale = i < 300 ? 20.0 : i < 600 ? 1e-4 : 0.0;  // swings, nearly flat, flat
    c = std::max(1.0, c + scale * step(rng));
    b.Add(45000.0 + i, c + 1.0, c - 1.0, i % 37 == 5 ? 0.0 : c);
  }
  const int period = 14;
  const SlopeOut s = Slope(b.View(), {SlopeFit::kLinear, period, false, 25});
  std::vector<std::size_t> counted;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (b.close[i] <= 0.0) {
      EXPECT_EQ(s.slope[i], M) << "skipped bar " << i;
      continue;
    }
    counted.push_back(i);
    const std::size_t k = std::min<std::size_t>(counted.size(), period);
    double mx = 0, my = 0;
    for (std::size_t j = counted.size() - k; j < counted.size(); ++j) {
      mx += b.date[counted[j]];
      my += b.close[counted[j]];
    }
    mx /= k;
    my /= k;
    double sxy = 0, syy = 0;
    bool flat = true;
    for (std::size_t j = counted.size() - k; j < counted.size(); ++j) {
      sxy += (b.date[counted[j]] - mx) * (b.close[counted[j]] - my);
      syy += (b.close[counted[j]] - my) * (b.close[counted[j]] - my);
      flat = flat && b.close[counted[j]] == b.close[counted.back()];
    }
    if (k < 2 || flat) {
      EXPECT_EQ(s.slope[i], M) << "bar " << i;
      continue;
    }
    const double want = sxy / syy;
    ASSERT_NE(s.slope[i], M) << "bar " << i;
    EXPECT_NEAR(s.slope[i], want, 1e-9 * std::max(1.0, std::fabs(want))) << "bar " << i;
  }
}

TEST(OscSlope, SecondDegreeFitGivesTheDerivativeAtTheCurrentClose) {
  // Dates x = 40000 + 2y + y^2/2 of the closes y: dx/dy = 2 + y.
  TestBars para;
  for (double y : {10.0, 11.0, 12.0, 13.0, 14.0, 15.0}) para.Add(40000 + 2 * y + y * y / 2, 0, 0, y);
  const SlopeOut s = Slope(para.View(), {SlopeFit::kPoly2, 5, false, 25});
  ExpectColumn(s.slope, {M, M, 14, 15, 16, 17}, 1e-6, "parabola");
  ExpectColumn(Slope(FromCloses({7, 7, 7, 7}).View(), {SlopeFit::kPoly2, 5}).slope, {M, M, M, M}, 0,
               "flat");
}

TEST(OscSlope, SavitzkyGolayIsPricePerSecondOverTheActualDates) {
  // Weekdays only: the weekend gaps are in the dates, and a close rising 0.5 a calendar day
  // gives 0.5 / 86400 per second on a full window of 5.
  TestBars b;
  double d = 45000;
  for (int i = 0; i < 12; ++i) {
    b.Add(d, 0, 0, 100 + 0.5 * (d - 45000));
    d += (i % 5 == 4) ? 3 : 1;
  }
  const SlopeOut s = Slope(b.View(), {SlopeFit::kSavitzkyGolay, 5, false, 25});
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.slope[i], M) << i;
  for (int i = 4; i < 12; ++i) EXPECT_NEAR(s.slope[i], 0.5 / 86400, 1e-15) << i;
  // A quadratic close is also fitted exactly: the rate at the window's middle (index n/2).
  TestBars q;
  for (int i = 0; i < 7; ++i) q.Add(45000 + i, 0, 0, 100 + 0.1 * i * i);
  const SlopeOut sq = Slope(q.View(), {SlopeFit::kSavitzkyGolay, 5, false, 25});
  EXPECT_NEAR(sq.slope[4], 0.2 * 2 / 86400, 1e-15);  // middle day 2: d/dt = 0.2 t
  EXPECT_NEAR(sq.slope[6], 0.2 * 4 / 86400, 1e-15);
  // Window lengths: odd and at least 5, raised once.
  struct W {
    int period, window;
  } w[] = {{5, 5}, {6, 7}, {3, 4}, {7, 7}, {14, 15}};
  for (const W& r : w) EXPECT_EQ(SavitzkyGolayWindow(r.period), r.window) << r.period;
}

TEST(OscSlope, SmoothingIsExponentialFromTheFirstSlope) {
  TestBars b;
  for (double c : {10.0, 12.0, 13.0, 13.5}) b.Add(45000 + b.size(), 0, 0, c);
  const SlopeOut raw = Slope(b.View(), {SlopeFit::kLinear, 20, false, 3});
  const SlopeOut sm = Slope(b.View(), {SlopeFit::kLinear, 20, true, 3});
  const double s1 = raw.slope[1], s2 = raw.slope[2], s3 = raw.slope[3];
  ExpectColumn(raw.smoothed, {M, M, M, M}, 0, "off");
  ExpectColumn(sm.smoothed, {M, s1, s1 + 0.5 * (s2 - s1), s1 + 0.5 * (s2 - s1) + 0.5 * (s3 - (s1 + 0.5 * (s2 - s1)))},
               1e-12, "alpha 2/(3+1)");
  ExpectColumn(Slope(b.View(), {SlopeFit::kLinear, 20, true, 0}).smoothed, {M, M, M, M}, 0,
               "period 0");
}

}  // namespace
}  // namespace osc
