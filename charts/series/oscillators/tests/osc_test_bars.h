// Bars for the kernel tests: hand-written rows and generated series with gaps.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "charts/series/oscillators/kernels/osc_common.h"

namespace osc::test {

inline constexpr double M = kMissing;

struct TestBars {
  std::vector<double> date, open, high, low, close, volume;

  Bars View() const { return {date, open, high, low, close, volume}; }
  std::size_t size() const { return close.size(); }
  void Add(double d, double h, double l, double c) {
    date.push_back(d);
    open.push_back(c);
    high.push_back(h);
    low.push_back(l);
    close.push_back(c);
    volume.push_back(1000.0);
  }
  TestBars Prefix(std::size_t k) const {
    TestBars p;
    for (std::size_t i = 0; i < k; ++i) p.Add(date[i], high[i], low[i], close[i]);
    return p;
  }
};

// One bar a day from day 45000, high and low one above and below the close.
inline TestBars FromCloses(const std::vector<double>& closes) {
  TestBars b;
  for (std::size_t i = 0; i < closes.size(); ++i)
    b.Add(45000.0 + i, closes[i] + 1.0, closes[i] - 1.0, closes[i]);
  return b;
}

// Rows of (high, low, close), one a day.
struct Hlc {
  double h, l, c;
};
inline TestBars FromHlc(const std::vector<Hlc>& rows) {
  TestBars b;
  for (std::size_t i = 0; i < rows.size(); ++i) b.Add(45000.0 + i, rows[i].h, rows[i].l, rows[i].c);
  return b;
}

// A random walk near 100 on weekdays, with closes of 0, missing highs and lows, a flat stretch
// and jumps when `gaps` is set.
inline TestBars RandomBars(std::size_t n, unsigned seed, bool gaps) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> step(0.0, 1.0);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  TestBars b;
  double c = 100.0, d = 45000.0;
  for (std::size_t i = 0; i < n; ++i) {
    d += (i % 5 == 4) ? 3.0 : 1.0;
    const bool flat = gaps && i >= n / 3 && i < n / 3 + 25;
    if (!flat) c = std::max(1.0, c + step(rng) + (gaps && u(rng) < 0.02 ? 15.0 * step(rng) : 0.0));
    double h = flat ? c : c + std::fabs(step(rng)), l = flat ? c : c - std::fabs(step(rng));
    double close = c;
    if (gaps) {
      const double r = u(rng);
      if (r < 0.05) close = 0.0;
      else if (r < 0.08) h = M;
      else if (r < 0.11) l = M;
    }
    b.Add(d, h, l, close);
  }
  return b;
}

// Compares a column with expected values (M for missing) within `tol`.
inline void ExpectColumn(std::span<const double> got, const std::vector<double>& want,
                         double tol, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i] == M) {
      EXPECT_EQ(got[i], M) << what << " bar " << i + 1 << " should be missing, is " << got[i];
    } else {
      EXPECT_NE(got[i], M) << what << " bar " << i + 1 << " should be " << want[i];
      EXPECT_NEAR(got[i], want[i], tol) << what << " bar " << i + 1;
    }
  }
}

// Kernels size their columns from the pool's spares without a fill, so every value must be
// written by the kernel itself: run once on an empty pool, then with the pool full of spares
// holding an old value, and expect the same columns. Columns are pooled from kMinKept / 2 values
// on, so `bars` must be at least that long.
template <typename Run>
void ExpectSparesNeverShow(const Bars& bars, const Run& run, const std::string& what) {
  ASSERT_GE(bars.size(), ColumnPool::kMinKept / 2) << what;
  ColumnPool::Clear();
  const auto fresh = run(bars);
  for (std::size_t k = 0; k < ColumnPool::kMaxSpares; ++k)
    ColumnPool::Give(Column(bars.size() + k % 3, 12345.5));
  const auto reused = run(bars);
  ColumnPool::Clear();
  ASSERT_EQ(reused.size(), fresh.size()) << what;
  for (std::size_t c = 0; c < fresh.size(); ++c) {
    ASSERT_EQ(reused[c].size(), fresh[c].size()) << what << " column " << c;
    for (std::size_t i = 0; i < fresh[c].size(); ++i)
      ASSERT_EQ(reused[c][i], fresh[c][i]) << what << " column " << c << " bar " << i;
  }
}

}  // namespace osc::test
