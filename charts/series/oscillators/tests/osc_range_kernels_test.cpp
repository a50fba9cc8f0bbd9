// Hand-computed tables for the kernels of ranges and levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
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

// ---- ranges -----------------------------------------------------------------------------------------

TEST(OscVortex, SecondBarAndFlatBars) {
  const VortexOut v = Vortex(FromHlc({{10, 8, 9}, {12, 9, 11}, {11, 9, 0}, {13, 10, 12}}).View(), 14);
  ExpectColumn(v.vmPlus, {M, 4, M, 13 - 9.0}, kTol, "VM+");
  ExpectColumn(v.vmMinus, {M, 1, M, 2}, kTol, "VM-");
  ExpectColumn(v.trueRange, {M, 3, M, 3}, kTol, "TR");
  ExpectColumn(v.viPlus, {M, 4.0 / 3, M, 8.0 / 6}, kTol, "VI+");
  ExpectColumn(v.viMinus, {M, 1.0 / 3, M, 3.0 / 6}, kTol, "VI-");
  const VortexOut flat = Vortex(FromHlc({{5, 5, 5}, {5, 5, 5}, {5, 5, 5}}).View(), 14);
  ExpectColumn(flat.viPlus, {M, M, M}, 0, "flat VI+");
  ExpectColumn(flat.viMinus, {M, M, M}, 0, "flat VI-");
}

TEST(OscAtr, FirstBarGapsAndWilder) {
  const AtrOut a = Atr(FromHlc({{12, 10, 11}, {15, 13, 14}, {11, 9, 10}, {12, 10, 11}}).View(), 3);
  ExpectColumn(a.tr, {2, 4, 5, 2}, kTol, "TR: own range, gap up, gap down");
  ExpectColumn(a.atr, {2, 3, 11.0 / 3, (2 * 11.0 / 3 + 2) / 3}, kTol, "ATR");
  // A missing low: the gap to the previous close alone (0 on the first bar).
  const AtrOut m = Atr(FromHlc({{12, M, 11}, {14, M, 13}}).View(), 3);
  ExpectColumn(m.tr, {0, 3}, kTol, "missing low");
}

TEST(OscCci, MeanDeviationFromTheWindowsCurrentMean) {
  // High = low = close, so the typical price is the close.
  const CciOut c = Cci(FromHlc({{10, 10, 10}, {12, 12, 12}, {14, 14, 14}, {13, 13, 13}}).View(), 3);
  ExpectColumn(c.meanTP, {M, 11, 12, 13}, kTol, "mean");
  ExpectColumn(c.meanDeviation, {M, 1, 4.0 / 3, 2.0 / 3}, kTol, "mean deviation");
  ExpectColumn(c.cci, {M, 1 / 0.015, 100, 0}, 1e-9, "CCI");
  const CciOut flat = Cci(FromHlc({{10.1, 10.1, 10.1}, {10.1, 10.1, 10.1}, {10.1, 10.1, 10.1}}).View(), 3);
  ExpectColumn(flat.cci, {M, M, M}, 0, "flat");
}

TEST(OscWmR, CloseAtTheHighestHighAndTheLowestLow) {
  const Column w = WmR(FromHlc({{12, 8, 10}, {13, 9, 13}, {11, 7, 7}, {12, 10, 11}, {12, 11, 11}}).View(), 3);
  ExpectColumn(w, {M, 0, -100, -100 * 2.0 / 6, -100 * 1.0 / 5}, kTol, "WmR");
  ExpectColumn(WmR(FromHlc({{5, 5, 5}, {5, 5, 5}}).View(), 3), {M, M}, 0, "flat");
}

TEST(OscAroon, SteadyRiseAndEqualHighs) {
  std::vector<double> closes;
  for (int i = 1; i <= 30; ++i) closes.push_back(i);
  const AroonOut a = Aroon(FromCloses(closes).View(), 25);
  EXPECT_EQ(a.up[0], M);
  EXPECT_NEAR(a.down[1], 50, kTol);
  EXPECT_NEAR(a.down[9], 10, kTol);  // 100 / n while the window fills
  for (int i = 1; i < 30; ++i) EXPECT_NEAR(a.up[i], 100, kTol) << i;
  for (int i = 24; i < 30; ++i) {
    EXPECT_NEAR(a.down[i], 4, kTol) << i;
    EXPECT_NEAR(a.diff[i], 96, kTol) << i;
  }
  // An equal high on the current bar keeps the older position.
  const AroonOut eq = Aroon(FromHlc({{5, 1, 3}, {4, 2, 3}, {5, 2, 3}}).View(), 25);
  ExpectColumn(eq.up, {M, 50, 100.0 / 3}, kTol, "equal highs");
}

TEST(OscAdx, MeansOfMovementsOverTheSmoothedRange) {
  const AdxOut a = Adx(FromHlc({{10, 8, 9}, {11, 9, 10}, {12, 10, 11}, {11, 8, 9}}).View(), 3);
  ExpectColumn(a.trueRange, {2, 2, 2, 3}, kTol, "TR");
  ExpectColumn(a.dmPlus, {0, 1, 1, 0}, kTol, "DM+");
  ExpectColumn(a.dmMinus, {0, 0, 0, 2}, kTol, "DM-");
  ExpectColumn(a.trueRangeAvg, {2, 2, 2, 7.0 / 3}, kTol, "TR average");
  const double di4 = 100 * (2.0 / 3) / (7.0 / 3);
  ExpectColumn(a.diPlus, {0, 25, 100.0 / 3, di4}, kTol, "DI+");
  ExpectColumn(a.diMinus, {0, 0, 0, di4}, kTol, "DI-");
  const double p = (25 + 100.0 / 3 + di4) / 3, m = di4 / 3;
  ExpectColumn(a.adx, {M, 100, 100, 100 * (p - m) / (p + m)}, kTol, "ADX");
  // A unit that never moves has no indicators at all.
  const AdxOut flat = Adx(FromHlc({{5, 5, 5}, {5, 5, 5}}).View(), 3);
  ExpectColumn(flat.diPlus, {M, M}, 0, "flat DI+");
  ExpectColumn(flat.adx, {M, M}, 0, "flat ADX");
}

TEST(OscStochastic, FastFullAndSlow) {
  const auto bars = FromHlc({{10, 8, 9}, {11, 9, 10}, {12, 9, 11}, {12, 10, 10}, {13, 11, 13}});
  const std::vector<double> raw = {M, 200.0 / 3, 75, 100.0 / 3, 100};
  struct Row {
    const char* name;
    StoParams p;
    std::vector<double> k, d;
  } rows[] = {
      {"fast", {StoKind::kFast, 3, 2, 2}, raw, {M, 200.0 / 3, 425.0 / 6, 325.0 / 6, 200.0 / 3}},
      {"slow", {StoKind::kSlow, 3, 2, 9}, {M, 200.0 / 3, 425.0 / 6, 175.0 / 3, 625.0 / 9},
       {M, M, 68.75, (425.0 / 6 + 175.0 / 3) / 2, (175.0 / 3 + 625.0 / 9) / 2}},
      {"full", {StoKind::kFull, 3, 2, 2}, {M, 200.0 / 3, 425.0 / 6, 325.0 / 6, 200.0 / 3},
       {M, M, 68.75, 62.5, (325.0 / 6 + 200.0 / 3) / 2}},
  };
  for (const Row& r : rows) {
    const StoOut s = Stochastic(bars.View(), r.p);
    ExpectColumn(s.rawK, raw, kTol, std::string(r.name) + " raw");
    ExpectColumn(s.k, r.k, kTol, std::string(r.name) + " %K");
    ExpectColumn(s.d, r.d, kTol, std::string(r.name) + " %D");
  }
  ExpectColumn(Stochastic(FromHlc({{5, 5, 5}, {5, 5, 5}}).View(), {}).rawK, {M, M}, 0, "flat");
}

TEST(OscFisher, FirstBarClampFlatWindowAndMissingPrices) {
  const FisherOut f = Fisher(FromHlc({{10, 8, 9}, {14, 12, 13}, {14, 14, 14}, {14, 14, 14}, {M, 13, 13}, {20, 19, 0}}).View(), 2);
  EXPECT_EQ(f.fisher[0], 0);
  EXPECT_EQ(f.trigger[0], 0);
  const double f2 = 0.5 * std::log(1.22 / 0.78);
  EXPECT_NEAR(f.fisher[1], f2, kTol);
  const double v3 = 0.33 + 0.67 * 0.22;
  const double f3 = 0.5 * std::log((1 + v3) / (1 - v3)) + 0.5 * f2;
  EXPECT_NEAR(f.fisher[2], f3, kTol);
  EXPECT_NEAR(f.fisher[3], 0.5 * f3, kTol);  // flat window: the transform halves
  EXPECT_NEAR(f.trigger[3], f3, kTol);
  EXPECT_EQ(f.fisher[4], M);  // missing high
  EXPECT_EQ(f.trigger[4], M);
  EXPECT_NEAR(f.trigger[5], 0.5 * f3, kTol);  // refers past the bar without a high; close not read
  // A steady jump clamps the position at 0.999.
  TestBars up;
  for (int i = 0; i < 20; ++i) up.Add(45000 + i, 10 + 10 * i + 1, 10 + 10 * i, 10 + 10 * i);
  const FisherOut u = Fisher(up.View(), 5);
  for (double v : u.fisher) EXPECT_TRUE(Present(v));
  EXPECT_GT(u.fisher[19], 3.0);
}

// ---- levels ---------------------------------------------------------------------------------------

TEST(OscRsi, PlainSumsAndCaps) {
  struct Row {
    const char* name;
    std::vector<double> closes, rsi;
  } rows[] = {
      {"rise", {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, {M, M, M, 100, 100, 100, 100, 100, 100, 100}},
      {"fall", {19, 18, 17, 16, 15, 14, 13, 12, 11, 10}, {M, M, M, 0, 0, 0, 0, 0, 0, 0}},
      {"mixed", {10, 12, 11, 13, 13}, {M, M, M, 80, 100 - 100 / 3.0}},  // RS 4, then 2
      {"flat", {5, 5, 5, 5, 5}, {M, M, M, 100, 100}},
      {"close of 0 passed over", {10, 12, 0, 11, 13}, {M, M, M, M, 80}},
  };
  for (const Row& r : rows) ExpectColumn(Rsi(FromCloses(r.closes).View(), 3).rsi, r.rsi, 1e-6, r.name);
}

TEST(OscStochRsi, OwnWarmUpAndRange) {
  const StochRsiOut s = StochRsi(FromCloses({10, 11, 12, 11, 13}).View(), 3);
  const double capped = 100 - 100 / (1e6 + 1);
  ExpectColumn(s.rsi, {M, M, capped, 50, 75}, kTol, "RSI");
  ExpectColumn(s.stochRsi, {M, M, M, 0, 25 / (capped - 50)}, kTol, "StochRSI");
}

TEST(OscStdDev, PopulationDeviationOfTheWindow) {
  struct Row {
    int period;
    std::vector<double> closes, sd;
  } rows[] = {
      {20, {10, 12}, {0, 1}},
      {2, {10, 12, 14}, {0, 1, 1}},
      {3, {10, 0, 12, 14, 14}, {0, M, 1, std::sqrt(8.0 / 3), std::sqrt(8.0 / 9)}},
      {4, {7, 7, 7, 7, 7}, {0, 0, 0, 0, 0}},
  };
  for (const Row& r : rows)
    ExpectColumn(StdDev(FromCloses(r.closes).View(), r.period), r.sd, kTol, "STDEV");
}

// Long inputs with sparse gaps (the kernels take them a block of bars at a time, and a block of
// counted bars by a faster path than one with a gap) agree with the windows taken bar by bar:
// ROC with the close `period` counted bars back, Williams %R, Aroon and the Stochastic with the
// queue of candidates, CCI with its deviation summed in order.
TEST(OscRangeKernels, LongInputsWithSparseGapsAgreeWithBarByBarWindows) {
  TestBars b = test::RandomBars(3000, 11, false);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i % 40 == 7) b.high[i] = b.low[i] = std::round(b.close[i]);  // ties at the extremes
    if (u(rng) < 0.003) b.close[i] = (i % 2 == 0) ? 0.0 : M;        // a bar that takes no part
    if (u(rng) < 0.002) b.high[i] = M;
    if (u(rng) < 0.002) b.low[i] = M;
  }
  const std::size_t n = b.size();
  for (int period : {1, 3, 14, 25, 300}) {
    const std::string at = "period " + std::to_string(period) + " bar ";
    const std::size_t cap = static_cast<std::size_t>(period);
    Column roc(n, M), wmr(n, M), up(n, M), down(n, M), cci(n, M), rawK(n, M), slowK(n, M), slowD(n, M);
    std::vector<double> closes, tps;
    WindowExtreme hh(WindowExtreme::kHighest, period), ll(WindowExtreme::kLowest, period);
    WindowSum tpSum(period), kWin(3), dWin(3);
    for (std::size_t i = 0; i < n; ++i) {
      const double c = b.close[i], h = b.high[i], l = b.low[i];
      if (!Counted(c)) continue;
      closes.push_back(c);
      const double ref = closes.size() > cap ? closes[closes.size() - 1 - cap] : closes.front();
      roc[i] = Store((c - ref) / ref * 100.0);
      hh.Push(h);
      ll.Push(l);
      const double tp = Present(h) && Present(l) ? (h + l + c) / 3.0 : M;
      tps.push_back(tp);
      tpSum.Push(tp);
      if (closes.size() == 1) {
        kWin.Push(M);
        continue;
      }
      const double hi = hh.Value(), lo = ll.Value();
      if (Present(hi) && Present(lo) && hi > lo) {
        wmr[i] = Store((hi - c) / (hi - lo) * -100.0);
        rawK[i] = Store(100.0 * (c - lo) / (hi - lo));
      }
      kWin.Push(rawK[i]);
      // Full windows of three by a product, as the kernel takes them.
      auto mean3 = [](const WindowSum& w) { return w.Present() == 3 ? w.Sum() * (1.0 / 3) : w.Mean(); };
      slowK[i] = mean3(kWin);
      dWin.Push(Present(rawK[i]) ? slowK[i] : M);
      if (closes.size() > 2) slowD[i] = mean3(dWin);
      const double slots = static_cast<double>(hh.Slots());
      if (Present(hi)) up[i] = 100.0 * static_cast<double>(hh.Place()) / slots;
      if (Present(lo)) down[i] = 100.0 * static_cast<double>(ll.Place()) / slots;
      const double mean = tpSum.Mean();
      double dev = 0.0;
      for (std::size_t t = tps.size() > cap ? tps.size() - cap : 0; t < tps.size(); ++t)
        if (Present(tps[t])) dev += std::fabs(tps[t] - mean);
      dev /= static_cast<double>(tpSum.Present());
      if (Present(tp) && dev > 1e-12 * std::fabs(mean)) cci[i] = (tp - mean) / dev / 0.015;
    }
    const Bars v = b.View();
    const Column gotRoc = Roc(v, period), gotWmr = WmR(v, period);
    const AroonOut gotAroon = Aroon(v, period);
    const CciOut gotCci = Cci(v, period);
    const StoOut gotSto = Stochastic(v, {StoKind::kFull, period, 3, 3});
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_EQ(gotRoc[i], roc[i]) << "ROC " << at << i;
      ASSERT_EQ(gotWmr[i], wmr[i]) << "Williams %R " << at << i;
      ASSERT_EQ(gotAroon.up[i], up[i]) << "Aroon up " << at << i;
      ASSERT_EQ(gotAroon.down[i], down[i]) << "Aroon down " << at << i;
      ASSERT_EQ(gotSto.rawK[i], rawK[i]) << "raw %K " << at << i;
      ASSERT_EQ(gotSto.k[i], i < 1 ? rawK[i] : slowK[i]) << "%K " << at << i;
      ASSERT_EQ(gotSto.d[i], slowD[i]) << "%D " << at << i;
      if (cci[i] == M) {
        ASSERT_EQ(gotCci.cci[i], M) << "CCI " << at << i;
      } else {
        ASSERT_NEAR(gotCci.cci[i], cci[i], 1e-9 * std::max(1.0, std::fabs(cci[i]))) << "CCI " << at << i;
      }
    }
  }
}

// The first `count` values of two columns, bit for bit (the first difference fails).
void ExpectSameBits(const Column& x, const Column& y, std::size_t count, const std::string& what) {
  for (std::size_t i = 0; i < count; ++i)
    ASSERT_EQ(std::bit_cast<std::uint64_t>(x[i]), std::bit_cast<std::uint64_t>(y[i])) << what << " bar " << i;
}

// A unit whose every bar is counted with a high and a low takes Aroon's, the stochastics', the
// ADX's and the RSI's faster paths; one more bar that takes no part sends the same bars down the
// general one. The bars before it must come out bit for bit the same either way.
TEST(OscRangeKernels, WholeUnitsGiveWhatTheGeneralPathGives) {
  TestBars whole = test::RandomBars(1500, 23, false);
  for (std::size_t i = 0; i < whole.size(); i += 37) whole.high[i] = whole.low[i] = whole.close[i];  // flat bars
  for (std::size_t i = 600; i < 640; ++i) whole.high[i] = whole.low[i] = whole.close[i] = 50.0;     // a flat stretch
  // A tiny movement and a large one, whose sum the running sums cannot hold exactly, then none for
  // longer than the windows: the movements' sums must come out 0, not what the rounding left.
  for (std::size_t i = 1000; i < 1090; ++i) whole.high[i] = whole.low[i] = whole.close[i] = i < 1002 ? 60.0 : 300.0;
  whole.high[1001] = whole.low[1001] = whole.close[1001] = 60.001;
  // Closes on falling lows, each the window's lowest: raw %K stays 0, and so must the means of it.
  const double floor = *std::min_element(whole.low.begin(), whole.low.begin() + 1200) - 5.0;
  for (std::size_t i = 1200; i < 1220; ++i) {
    whole.close[i] = whole.low[i] = floor - 0.37 * static_cast<double>(i - 1200);
    whole.high[i] = whole.close[i] + 1.0;
  }
  // Bars that barely move against their ranges: DI lines near 0, whose means sum to 0.01 or less
  // (no ADX there).
  for (std::size_t i = 300; i < 400; ++i) {
    whole.high[i] = 120.0 + 1e-6 * static_cast<double>(i % 3);
    whole.low[i] = 110.0 - 1e-6 * static_cast<double>(i % 2);
    whole.close[i] = 115.0;
  }
  TestBars mixed = whole;
  mixed.Add(whole.date.back() + 1.0, 5.0, 4.0, 0.0);
  const std::size_t n = whole.size();
  const Bars a = whole.View(), b = mixed.View();
  auto same = [&](const Column& x, const Column& y, const std::string& what) {
    ASSERT_EQ(x.size(), n) << what;
    ASSERT_EQ(y.size(), n + 1) << what;
    ExpectSameBits(x, y, n, what);
  };
  for (int period : {1, 2, 14, 25, 300, 2000}) {
    const std::string at = " period " + std::to_string(period);
    const AroonOut ax = Aroon(a, period), ay = Aroon(b, period);
    same(ax.up, ay.up, "Aroon up" + at);
    same(ax.down, ay.down, "Aroon down" + at);
    same(ax.diff, ay.diff, "Aroon diff" + at);
    const AdxOut dx = Adx(a, period), dy = Adx(b, period);
    same(dx.trueRangeAvg, dy.trueRangeAvg, "ADX range average" + at);
    same(dx.diPlus, dy.diPlus, "DI+" + at);
    same(dx.diMinus, dy.diMinus, "DI-" + at);
    same(dx.adx, dy.adx, "ADX" + at);
    // The flat stretches give no gains and no losses for longer than the windows: their sums 0.
    const RsiOut rx = Rsi(a, period), ry = Rsi(b, period);
    same(rx.gain, ry.gain, "RSI gain" + at);
    same(rx.loss, ry.loss, "RSI loss" + at);
    same(rx.gainAvg, ry.gainAvg, "RSI gain average" + at);
    same(rx.lossAvg, ry.lossAvg, "RSI loss average" + at);
    same(rx.rsi, ry.rsi, "RSI" + at);
    for (StoKind kind : {StoKind::kFast, StoKind::kFull, StoKind::kSlow}) {
      const std::string k = at + " kind " + std::to_string(static_cast<int>(kind));
      const StoOut sx = Stochastic(a, {kind, period, 3, 4}), sy = Stochastic(b, {kind, period, 3, 4});
      same(sx.rawK, sy.rawK, "raw %K" + k);
      same(sx.k, sy.k, "%K" + k);
      same(sx.d, sy.d, "%D" + k);
    }
  }
}

// A caller that takes some of a kernel's columns gets them bit for bit as the full call gives
// them, and the others empty: over units with gaps (several blocks of bars) and whole ones.
TEST(OscRangeKernels, PartsGiveTheFullCallsColumnsAndLeaveTheOthersEmpty) {
  TestBars gaps = test::RandomBars(1500, 31, false);
  for (std::size_t i = 5; i < gaps.size(); i += 97) gaps.close[i] = 0.0;
  for (std::size_t i = 11; i < gaps.size(); i += 131) gaps.high[i] = M;
  const TestBars whole = test::RandomBars(1500, 37, false);
  auto bits = [](const Column& x, const Column& y, const std::string& what) {
    ASSERT_EQ(x.size(), y.size()) << what;
    ExpectSameBits(x, y, x.size(), what);
  };
  for (const TestBars* t : {static_cast<const TestBars*>(&gaps), &whole}) {
    const Bars v = t->View();
    const std::string unit = t == &gaps ? "gaps" : "whole";
    for (int period : {1, 14, 300}) {
      const std::string at = " " + unit + " period " + std::to_string(period);
      // Every choice of the workings, the DI lines and the index.
      const AdxOut all = Adx(v, period);
      for (int take = 0; take < 8; ++take) {
        const AdxParts parts{.workings = (take & 1) != 0, .lines = (take & 2) != 0, .index = (take & 4) != 0};
        const AdxOut got = Adx(v, period, parts);
        const std::string t = at + " parts " + std::to_string(take);
        const std::vector<std::tuple<const Column*, const Column*, bool, const char*>> cols = {
            {&all.dmPlus, &got.dmPlus, parts.workings, "DM+"},
            {&all.dmMinus, &got.dmMinus, parts.workings, "DM-"},
            {&all.trueRange, &got.trueRange, parts.workings, "TR"},
            {&all.trueRangeAvg, &got.trueRangeAvg, parts.workings, "TR average"},
            {&all.diPlus, &got.diPlus, parts.lines, "DI+"},
            {&all.diMinus, &got.diMinus, parts.lines, "DI-"},
            {&all.adx, &got.adx, parts.index, "ADX"}};
        for (const auto& [want, have, taken, name] : cols) {
          if (taken)
            bits(*want, *have, name + t);
          else
            EXPECT_TRUE(have->empty()) << name << t;
        }
      }
      // The RSI alone: its workings left out, the index as the full call gives it.
      const RsiOut rsiAll = Rsi(v, period), rsiAlone = Rsi(v, period, {.workings = false});
      for (const Column* c : {&rsiAlone.gain, &rsiAlone.loss, &rsiAlone.gainAvg, &rsiAlone.lossAvg})
        EXPECT_TRUE(c->empty()) << "RSI workings" << at;
      bits(rsiAll.rsi, rsiAlone.rsi, "RSI" + at);
      // The CCI alone likewise.
      const CciOut cciAll = Cci(v, period), cciAlone = Cci(v, period, {.workings = false});
      for (const Column* c : {&cciAlone.typical, &cciAlone.meanTP, &cciAlone.meanDeviation})
        EXPECT_TRUE(c->empty()) << "CCI workings" << at;
      bits(cciAll.cci, cciAlone.cci, "CCI" + at);
      for (StoKind kind : {StoKind::kFast, StoKind::kFull, StoKind::kSlow}) {
        const std::string k = at + " kind " + std::to_string(static_cast<int>(kind));
        const StoOut full = Stochastic(v, {.kind = kind, .k = period}),
                     drawn = Stochastic(v, {.kind = kind, .k = period, .rawK = false}),
                     raw = Stochastic(v, {.kind = kind, .k = period, .lines = false});
        EXPECT_TRUE(drawn.rawK.empty() && raw.k.empty() && raw.d.empty()) << k;
        bits(full.k, drawn.k, "%K" + k);
        bits(full.d, drawn.d, "%D" + k);
        bits(full.rawK, raw.rawK, "raw %K" + k);
      }
    }
  }
}

}  // namespace
}  // namespace osc
