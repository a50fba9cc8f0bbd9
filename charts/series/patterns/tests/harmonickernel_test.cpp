// The harmonic search's fit scan: the scan that jumps over bars (and over the moves of a point that
// follows each new extreme) must end every fit exactly as the bar-by-bar scan does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "charts/series/patterns/harmonickernel.h"

namespace {

using harmonic::Bar;

// Prices in whole cents, so equal lows and highs (ties for a new extreme) are common.
double Cents(double v) { return std::round(v * 100) / 100; }

Bar MakeBar(std::size_t i, double a, double b, double wick) {
  return {45000 + static_cast<double>(i), Cents(std::max(a, b) + wick), Cents(std::min(a, b) - wick), Cents(b)};
}

std::vector<Bar> Walk(std::mt19937& rng, std::size_t n, double drift, double vol) {
  std::normal_distribution<double> step(drift, vol);
  std::uniform_real_distribution<double> wick(0.0, 0.5);
  std::vector<Bar> out;
  double c = 100;
  for (std::size_t i = 0; i < n; ++i) {
    const double o = c;
    c = o * std::exp(step(rng));
    out.push_back(MakeBar(i, o, c, wick(rng)));
  }
  return out;
}

// Swings between 100 and 108 with a little noise: fits wait for ever, their points moving to
// every new extreme of the noise; `slope` tilts the swings, and a fall at `crash` (of the bars)
// ends whatever waits.
std::vector<Bar> Drift(std::mt19937& rng, std::size_t n, double slope, double crash) {
  std::uniform_real_distribution<double> noise(-0.3, 0.3);
  std::vector<Bar> out;
  double c = 100;
  for (std::size_t i = 0; i < n; ++i) {
    const double phase = static_cast<double>(i % 12) / 12.0;
    double next = 100 + 8 * (phase < 0.5 ? 2 * phase : 2 - 2 * phase) + noise(rng) + slope * static_cast<double>(i);
    if (static_cast<double>(i) >= crash * static_cast<double>(n)) next *= 0.6;
    out.push_back(MakeBar(i, c, next, 0.1));
    c = next;
  }
  return out;
}

// Bars from (high, low) pairs, a day apart.
std::vector<Bar> Bars(std::initializer_list<std::pair<double, double>> hl) {
  std::vector<Bar> out;
  for (const auto& [h, l] : hl) out.push_back({45000 + static_cast<double>(out.size()), h, l, (h + l) / 2});
  return out;
}

template <typename Algo>
Algo Kind(int kind, bool bull, double tol) {
  return Algo(static_cast<HToolItem_e>(bull ? kind : kind + 10), tol);
}

struct Tally {
  int completed = 0, failed = 0, waiting = 0;
};

// Fits every kind in the direction to swings x -> a of the bars, with and without jumps.
template <typename Algo>
void Compare(const std::vector<Bar>& bars, bool bull, double tol, std::mt19937& rng, Tally& tally) {
  const harmonic::Ranges ranges(bars);
  std::uniform_int_distribution<std::size_t> pick(0, bars.size() - 3);
  for (int swing = 0; swing < 12; ++swing) {
    const std::size_t x = pick(rng), a = x + 1 + pick(rng) % std::min<std::size_t>(20, bars.size() - 2 - x);
    for (int kind = 1; kind <= 8; ++kind) {
      SCOPED_TRACE(testing::Message() << "x " << x << " a " << a << " kind " << kind);
      Algo plain = Kind<Algo>(kind, bull, tol), jumping = plain;
      std::size_t p1[5], p2[5];
      const bool done1 = harmonic::Fit(plain, bars, nullptr, x, a, a + 1, p1);
      const bool done2 = harmonic::Fit(jumping, bars, &ranges, x, a, a + 1, p2);
      ASSERT_EQ(done1, done2);
      ASSERT_EQ(plain.state, jumping.state);
      for (int k = 0; k < 5; ++k) ASSERT_EQ(p1[k], p2[k]) << k;
      const double a1[] = {plain.Bdate, plain.Bprice, plain.Cdate, plain.Cprice, plain.Ddate, plain.Dprice,
                           plain.Clower, plain.Cupper, plain.Dlower, plain.Dupper};
      const double a2[] = {jumping.Bdate, jumping.Bprice, jumping.Cdate, jumping.Cprice, jumping.Ddate,
                           jumping.Dprice, jumping.Clower, jumping.Cupper, jumping.Dlower, jumping.Dupper};
      for (int k = 0; k < 10; ++k) ASSERT_EQ(a1[k], a2[k]) << k;
      ASSERT_EQ(0, std::memcmp(&plain.table, &jumping.table, sizeof plain.table));
      (done1 ? tally.completed : plain.state == 4 ? tally.failed : tally.waiting)++;
    }
  }
}

}  // namespace

// A Shark from X = 100 and A = 200: with B at 150 its C window starts at 196.18, with B at 140 at
// 197.41. A high of 197 places C while B is at 150, so the lower low after it must not count as if
// it came first. Mirrored: the bearish Shark from X = 200 and A = 100, C's window ending at 98.18
// with B at 150 and at 96.81 with B at 160, and a low of 97.
TEST(HarmonicKernel, APointMovedLaterDoesNotHideATestThatFiredBeforeIt) {
  struct Case {
    bool bull;
    std::vector<Bar> bars;
  };
  const Case cases[] = {
      {true, Bars({{101, 100}, {200, 190}, {185, 150}, {197, 180}, {160, 140}, {170, 150}, {170, 150}})},
      {false, Bars({{200, 199}, {110, 100}, {150, 115}, {120, 97}, {160, 140}, {150, 130}, {150, 130}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bull ? "bullish" : "bearish");
    const harmonic::Ranges ranges(c.bars);
    std::size_t plain[5], jumping[5];
    auto fit = [&](auto algo) {
      auto f = algo;
      EXPECT_FALSE(harmonic::Fit(f, c.bars, nullptr, 0, 1, 2, plain));
      EXPECT_EQ(2, f.state);
      EXPECT_FALSE(harmonic::Fit(algo, c.bars, &ranges, 0, 1, 2, jumping));
      EXPECT_EQ(2, algo.state);
    };
    if (c.bull) fit(Kind<HToolBullishAlgo>(5, true, 5));
    else fit(Kind<HToolBearishAlgo>(5, false, 5));
    for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(plain[k], jumping[k]) << k;
    EXPECT_EQ(2u, jumping[2]);
    EXPECT_EQ(3u, jumping[3]);
  }
}

TEST(HarmonicKernel, JumpingFitsEndAsTheBarByBarScan) {
  struct Case {
    const char* name;
    std::function<std::vector<Bar>(std::mt19937&)> bars;
  };
  const Case cases[] = {
      {"short walk", [](std::mt19937& r) { return Walk(r, 60, 0, 0.03); }},
      {"long walk", [](std::mt19937& r) { return Walk(r, 3000, 0, 0.015); }},
      {"rising walk", [](std::mt19937& r) { return Walk(r, 2000, 0.002, 0.01); }},
      {"falling walk", [](std::mt19937& r) { return Walk(r, 2000, -0.002, 0.01); }},
      {"drift", [](std::mt19937& r) { return Drift(r, 2500, 0, 2); }},
      {"drift then a fall", [](std::mt19937& r) { return Drift(r, 2500, 0, 0.9); }},
      {"rising drift", [](std::mt19937& r) { return Drift(r, 2500, 0.0004, 2); }},
      {"falling drift", [](std::mt19937& r) { return Drift(r, 2500, -0.0004, 0.95); }},
  };
  Tally tally;
  for (const Case& c : cases)
    for (unsigned seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE(testing::Message() << c.name << " seed " << seed);
      std::mt19937 rng(seed);
      const std::vector<Bar> bars = c.bars(rng);
      // A tolerance of 150 % turns the lower bounds of the windows negative.
      for (double tol : {2.0, 5.0, 12.0, 150.0}) {
        Compare<HToolBullishAlgo>(bars, true, tol, rng, tally);
        Compare<HToolBearishAlgo>(bars, false, tol, rng, tally);
        if (HasFatalFailure()) return;
      }
    }
  // The comparison means something only with many fits of each ending.
  EXPECT_GT(tally.completed, 200);
  EXPECT_GT(tally.failed, 3000);
  EXPECT_GT(tally.waiting, 300);
}
