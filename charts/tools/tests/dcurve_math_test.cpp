// The matrix operations and the LPPL solver on their own: exact small cases, singular input, and
// a bubble with known parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <tuple>
#include <vector>

#include "charts/tools/dmatrix.h"
#include "charts/tools/graphdcurvelppl.h"

namespace {

DMatrix M(std::uint64_t r, std::uint64_t c, std::initializer_list<double> v) {
  DMatrix m(r, c);
  std::copy(v.begin(), v.end(), m.e.begin());
  return m;
}

TEST(DMatrixTest, InverseCases) {
  struct Case {
    DMatrix a;
    bool singular;
    DMatrix expected;  // empty: not checked
  } cases[] = {
      {M(2, 2, {0, 1, 1, 0}), false, M(2, 2, {0, 1, 1, 0})},
      {M(1, 1, {2}), false, M(1, 1, {0.5})},
      {M(1, 1, {0}), true, {}},
      {M(2, 3, {1, 2, 3, 4, 5, 6}), true, {}},
      {M(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}), true, {}},          // rank 2, no exact zero pivot
      {M(3, 3, {0, 0, 1, 0, 0, 2, 1, 1, 1}), true, {}},          // a column with no pivot at all
      {M(3, 3, {0, 2, 0, 3, 0, 0, 0, 0, 4}), false, M(3, 3, {0, 1.0 / 3, 0, 0.5, 0, 0, 0, 0, 0.25})},
  };
  for (const Case& c : cases) {
    bool singular = !c.singular;
    const DMatrix inv = DMatrixInverse(c.a, singular);
    EXPECT_EQ(c.singular, singular) << c.a.rows << "x" << c.a.columns;
    if (c.a.rows != c.a.columns) {
      EXPECT_TRUE(inv.IsEmpty());
    }
    if (!c.expected.IsEmpty()) {
      ASSERT_EQ(c.expected.count, inv.count);
      for (std::uint64_t i = 0; i < inv.count; ++i) EXPECT_NEAR(c.expected.e[i], inv.e[i], 1e-15);
    }
  }
}

TEST(DMatrixTest, InverseOfAnIllScaledMatrixNeedsThePivotSearch) {
  // A tiny leading element: without choosing the larger pivot the inverse loses every digit.
  const DMatrix a = M(2, 2, {1e-18, 1, 1, 1});
  bool singular = true;
  const DMatrix inv = DMatrixInverse(a, singular);
  ASSERT_FALSE(singular);
  DMatrix p(2, 2);
  ASSERT_TRUE(DMatrixMultiply(p, a, inv));
  EXPECT_NEAR(1, p(0, 0), 1e-12);
  EXPECT_NEAR(0, p(0, 1), 1e-12);
  EXPECT_NEAR(0, p(1, 0), 1e-12);
  EXPECT_NEAR(1, p(1, 1), 1e-12);
}

TEST(DMatrixTest, MultiplyTransposeAndBlocks) {
  const DMatrix a = M(3, 2, {1, 2, 3, 4, 5, 6});
  const DMatrix b = M(2, 4, {1, 0, 2, 1, 0, 1, 1, 3});
  DMatrix p(3, 4);
  ASSERT_TRUE(DMatrixMultiply(p, a, b));
  const double expected[] = {1, 2, 4, 7, 3, 4, 10, 15, 5, 6, 16, 23};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(expected[i], p.e[static_cast<std::size_t>(i)]);
  DMatrix wrong(4, 4);
  EXPECT_FALSE(DMatrixMultiply(wrong, a, b));
  const DMatrix t = DMatrixTranspose(a);
  EXPECT_EQ(2u, t.rows);
  EXPECT_EQ(3u, t.columns);
  EXPECT_EQ(5, t(0, 2));
  DMatrix w(3, 5);
  DMatrixBlock right{&w, 1, 2, 3, 2};
  DMatrixBlockFrom(right, M(2, 2, {7, 8, 9, 10}));
  EXPECT_EQ(7, w(1, 3));
  EXPECT_EQ(10, w(2, 4));
  DMatrix back(2, 2);
  DMatrixFromBlock(back, right);
  EXPECT_EQ(9, back(1, 0));
}

TEST(DMatrixTest, LeastSquaresExactAndRankDeficient) {
  // y = 2 - 3x + 0.5x^2 at five points: recovered exactly.
  DMatrix x(5, 3);
  std::vector<double> y(5);
  for (int i = 0; i < 5; ++i) {
    const double t = i - 2.0;
    x(static_cast<std::uint64_t>(i), 0) = 1;
    x(static_cast<std::uint64_t>(i), 1) = t;
    x(static_cast<std::uint64_t>(i), 2) = t * t;
    y[static_cast<std::size_t>(i)] = 2 - 3 * t + 0.5 * t * t;
  }
  std::vector<double> beta;
  int rank = 0;
  ASSERT_TRUE(DMatrixLeastSquares(x, y.data(), beta, &rank));
  EXPECT_EQ(3, rank);
  EXPECT_NEAR(2, beta[0], 1e-13);
  EXPECT_NEAR(-3, beta[1], 1e-13);
  EXPECT_NEAR(0.5, beta[2], 1e-13);
  // A repeated column: no unique solution, a clear failure and no numbers.
  for (std::uint64_t i = 0; i < 5; ++i) x(i, 2) = x(i, 1) * 2;
  EXPECT_FALSE(DMatrixLeastSquares(x, y.data(), beta, &rank));
  EXPECT_EQ(2, rank);
  EXPECT_TRUE(beta.empty());
  // Fewer rows than columns.
  EXPECT_FALSE(DMatrixLeastSquares(M(2, 3, {1, 2, 3, 4, 5, 7}), y.data(), beta));
}

// --- LPPL ------------------------------------------------------------------------------------------

struct Synthetic {
  double A, B, C, D, tc, z, w;
  double Log(double t, bool bubble) const {
    const double d = bubble ? tc - t : t - tc;
    const double dz = std::pow(d, z);
    return A + B * dz + C * dz * std::cos(w * std::log(d)) + D * dz * std::sin(w * std::log(d));
  }
};

SolveLPPL Solver(int type, const Synthetic& s, int days, double noise, unsigned seed, double start = 44000) {
  SolveLPPL solver(5, type);
  std::mt19937 gen(seed);
  std::normal_distribution<double> n01(0.0, 1.0);
  for (int i = 0; i < days; ++i) {
    const double t = start + i;
    solver.dates.push_back(t);
    solver.logs.push_back(s.Log(t, type == SolveLPPL::kBubble) + noise * n01(gen));
  }
  return solver;
}

// Rows folded block by block give the whole matrix's answer, over several blocks and a part
// block; a column repeated is rank deficient however the rows come.
TEST(DMatrixTest, RowsFoldedInBlocksSolveAsTheWholeMatrix) {
  std::mt19937 rng(11);
  std::normal_distribution<double> noise(0.0, 0.01);
  for (const std::uint64_t n : {7u, 256u, 1000u}) {
    DMatrix x(n, 6);
    std::vector<double> y(n);
    DMatrixRowsLS rows(6);
    for (std::uint64_t i = 0; i < n; ++i) {
      const double t = -1.0 + 2.0 * static_cast<double>(i) / static_cast<double>(n - 1);
      double p = 1.0;
      for (std::uint64_t k = 0; k < 6; ++k, p *= t) x(i, k) = p;
      y[i] = 1 - 2 * t + 0.5 * t * t * t + noise(rng);
      rows.Add(&x.e[i * 6], y[i]);
    }
    std::vector<double> whole, folded;
    int rankWhole = 0, rankFolded = 0;
    ASSERT_TRUE(DMatrixLeastSquares(x, y.data(), whole, &rankWhole)) << n;
    ASSERT_TRUE(rows.Solve(folded, &rankFolded)) << n;
    EXPECT_EQ(rankWhole, rankFolded);
    ASSERT_EQ(whole.size(), folded.size());
    for (std::size_t k = 0; k < whole.size(); ++k) EXPECT_NEAR(whole[k], folded[k], 1e-9 * (1 + std::fabs(whole[k]))) << n;
  }
  DMatrixRowsLS twice(3);
  for (int i = 0; i < 600; ++i) {
    const double row[3] = {1.0, i * 0.5, i * 0.5};
    twice.Add(row, i);
  }
  std::vector<double> beta;
  int rank = 0;
  EXPECT_FALSE(twice.Solve(beta, &rank));
  EXPECT_EQ(2, rank);
  EXPECT_TRUE(beta.empty());
}

TEST(SolveLPPLTest, SeededBubbleRecoversItsParameters) {
  // 250 days ending 30 days before the crash, 1 % noise, searched to 60 days past the end.
  const double start = 44000, end = start + 249;
  const Synthetic truth{5.0, -0.08, 0.008, 0.006, end + 30, 0.5, 9.0};
  SolveLPPL s = Solver(SolveLPPL::kBubble, truth, 250, 0.01, 7, start);
  s.RecalcDSetPUnits(5, start, end, end + 60);
  ASSERT_EQ(0, s.indeterminate);
  EXPECT_NEAR(truth.tc, s.tc, 3.0);
  EXPECT_NEAR(truth.z, s.z, 0.1);
  EXPECT_NEAR(truth.w, s.w, 1.0);
  EXPECT_GT(s.R, 0.5);
  // The fit is at least as good as the truth on the noisy data.
  const double fitted = s.CalculateRMSerr(s.A, s.B, s.C, s.D, s.tc, s.z, s.w, s.phase);
  EXPECT_LE(fitted, s.CalculateRMSerr(truth.A, truth.B, truth.C, truth.D, truth.tc, truth.z, truth.w, 0) * (1 + 1e-9));
  // Within the stated ranges.
  EXPECT_GE(s.z, SolveLPPL::kZmin);
  EXPECT_LE(s.z, SolveLPPL::kZmax);
  EXPECT_GE(s.w, SolveLPPL::kWmin);
  EXPECT_LE(s.w, SolveLPPL::kWmax);
  EXPECT_GT(s.tc, s.dates.back());
}

TEST(SolveLPPLTest, NoiseFreeBubbleIsFittedExactly) {
  const double start = 44000, end = start + 199;
  const Synthetic truth{4.0, -0.05, 0.01, -0.004, end + 20, 0.4, 7.0};
  SolveLPPL s = Solver(SolveLPPL::kBubble, truth, 200, 0.0, 1, start);
  s.RecalcDSetPUnits(5, start, end, end + 40);
  ASSERT_EQ(0, s.indeterminate);
  EXPECT_LT(s.CalculateRMSerr(s.A, s.B, s.C, s.D, s.tc, s.z, s.w, s.phase), 1e-10);
  EXPECT_NEAR(truth.tc, s.tc, 0.05);
  EXPECT_NEAR(1.0, s.R, 1e-9);
}

TEST(SolveLPPLTest, AntiBubbleKeepsItsCriticalTimeBeforeTheStart) {
  const double start = 44000;
  const Synthetic truth{3.0, -0.1, 0.01, 0.01, start - 1, 0.6, 10.0};
  SolveLPPL s = Solver(SolveLPPL::kAntiBubble, truth, 120, 0.002, 3, start);
  s.RecalcDSetPUnits(5, start, start + 119, start + 150);
  ASSERT_EQ(0, s.indeterminate);
  EXPECT_EQ(start - 1, s.tc);
  EXPECT_NEAR(0.6, s.z, 0.1);
  EXPECT_NEAR(10.0, s.w, 1.0);
  EXPECT_EQ(L"2020-06-17", s.EncodeParameter(L"Tc"));  // 43999
}

TEST(SolveLPPLTest, PointCountsAndTheCriticalTimeOnTheLastDay) {
  const Synthetic truth{4.0, -0.05, 0.01, -0.004, 44100, 0.4, 7.0};
  for (int days : {5, 6}) {
    SolveLPPL s = Solver(SolveLPPL::kBubble, truth, days, 0.001, 2);
    s.RecalcDSetPUnits(5, 44000, 44000 + days - 1, 44000 + days - 1 + 10);
    EXPECT_EQ(days < 6 ? 1 : 0, s.indeterminate) << days;
    if (days < 6) {
      EXPECT_EQ(L"?", s.EncodeParameter(L"R"));
      EXPECT_EQ(SolveLPPL(5, 16).Calculate(44000), s.Calculate(44000));
    }
  }
  // No extension and the last point on the end date: tc is the next day, the values are finite
  // up to the last point and missing from tc on.
  SolveLPPL s = Solver(SolveLPPL::kBubble, truth, 40, 0.002, 5);
  const double last = s.dates.back();
  s.RecalcDSetPUnits(5, 44000, last, last);
  ASSERT_EQ(0, s.indeterminate);
  EXPECT_EQ(last + 1, s.tc);
  for (double t : s.dates) EXPECT_TRUE(std::isfinite(s.Calculate(t)));
  EXPECT_LE(s.Calculate(last + 1), -1e300);
  EXPECT_LE(s.Calculate(last + 5), -1e300);
}

TEST(SolveLPPLTest, GoodnessIsRealForPricesBelowOne) {
  // ln of prices near 0.5 is negative: the goodness of fit still compares with their spread.
  const Synthetic truth{std::log(0.5), -0.02, 0.004, 0.003, 44130, 0.5, 8.0};
  SolveLPPL s = Solver(SolveLPPL::kBubble, truth, 100, 0.003, 9);
  s.RecalcDSetPUnits(5, 44000, 44099, 44160);
  ASSERT_EQ(0, s.indeterminate);
  EXPECT_LT(s.mean, 0);
  EXPECT_GT(s.R, 0.5);
  EXPECT_LE(s.R, 1.0);
  EXPECT_EQ(5u, s.EncodeParameter(L"R").size());
}

// The vector exp, log, sin and cos against the C library's, point by point: distances from a
// fraction of a day to centuries, every quadrant of w ln d, counts that leave part blocks, and
// lanes outside the vector kernels' ranges (a subnormal distance, arguments past their bounds).
TEST(LPPLMathsTest, WideColumnsMatchTheLibrary) {
  if (!lppl::WideMaths()) GTEST_SKIP() << "no AVX2 with FMA here";
  struct Case {
    double first, step;  // dates
    std::size_t n;
    double tc, sign, z, w;
  } cases[] = {
      {44000, 1, 2611, 44000 + 2700, 1, 0.5, 9},        // a bubble over ten years
      {44000, 1, 2610, 43999, -1, 0.1, 15},             // an anti-bubble
      {44000, 0.37, 1003, 44000 + 371.5, 1, 0.9, 5},    // distances from 0.39 days: ln d below 0
      {0, 37, 2702, 1e5, 1, 0.33, 14.7},                // up to 1e5 days
      {44000, 1, 7, 44007, 1, 0.03, 4},                 // one block and a part
      {44000, 1, 6, 44006, 1, 400, 8},                  // z ln d past the vector exp's range
      {44000, 1, 9, 44100, 1, 0.5, 3e4},                // w ln d past the vector sin's range
      {0, -1, 3, 1e-310, 1, 0.5, 8},                    // a subnormal distance
  };
  for (const Case& c : cases) {
    std::vector<double> dates(c.n);
    for (std::size_t i = 0; i < c.n; ++i) dates[i] = c.first + c.step * static_cast<double>(i);
    std::vector<double> wide(3 * c.n), ref(3 * c.n);
    auto columns = [&](std::vector<double>& x, lppl::Maths m) {
      return lppl::Columns(dates.data(), c.n, c.tc, c.sign, c.z, c.w, x.data(), x.data() + c.n, x.data() + 2 * c.n, m);
    };
    ASSERT_TRUE(columns(wide, lppl::Maths::Best)) << c.n;
    ASSERT_TRUE(columns(ref, lppl::Maths::Scalar)) << c.n;
    for (std::size_t i = 0; i < c.n; ++i) {
      const double power = ref[i];
      if (!std::isfinite(power)) {
        EXPECT_EQ(power, wide[i]) << c.n << " " << i;
        continue;
      }
      // An ulp or so of ln d, which z and w magnify, and a few of the results.
      const double ld = std::fabs(std::log(c.sign * (c.tc - dates[i])));
      EXPECT_NEAR(power, wide[i], 4e-16 * (2 + c.z * ld) * power) << c.n << " " << i;
      EXPECT_NEAR(ref[c.n + i], wide[c.n + i], 4e-16 * (3 + (c.z + c.w) * ld) * power) << c.n << " " << i;
      EXPECT_NEAR(ref[2 * c.n + i], wide[2 * c.n + i], 4e-16 * (3 + (c.z + c.w) * ld) * power) << c.n << " " << i;
    }
  }
  // A distance not above 0 anywhere, the part block included, has no columns.
  std::vector<double> dates(11), x(33);
  for (std::size_t i = 0; i < dates.size(); ++i) dates[i] = 44000 + static_cast<double>(i);
  for (double tc : {44010.0, 44009.5, 44004.0, 44000.0, std::nan("")})
    EXPECT_FALSE(lppl::Columns(dates.data(), 11, tc, 1, 0.5, 8, x.data(), x.data() + 11, x.data() + 22)) << tc;
}

// The whole candidate in vector lanes (columns, normal equations, residuals) gives the library's
// RSS and coefficients, for point counts with every part block.
TEST(LPPLMathsTest, WideProfileMatchesTheLibrary) {
  if (!lppl::WideMaths()) GTEST_SKIP() << "no AVX2 with FMA here";
  const Synthetic truth{4.0, -0.05, 0.01, -0.004, 44000 + 120, 0.4, 7.0};
  for (int days : {97, 98, 99, 100}) {
    SolveLPPL s = Solver(SolveLPPL::kBubble, truth, days, 0.01, 4);
    s.mean = 0;
    for (double v : s.logs) s.mean += v / days;
    for (const auto& [tc, z, w] : {std::tuple{44120.0, 0.4, 7.0}, {44101.5, 0.1, 15.0}, {44160.0, 0.9, 5.0}}) {
      double wide[4], ref[4];
      s.maths = lppl::Maths::Best;
      const double rssWide = s.Profile(tc, z, w, wide);
      s.maths = lppl::Maths::Scalar;
      const double rssRef = s.Profile(tc, z, w, ref);
      ASSERT_TRUE(std::isfinite(rssRef)) << days;
      EXPECT_NEAR(rssRef, rssWide, 1e-9 * rssRef) << days << " " << tc;
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(ref[k], wide[k], 1e-7 * (1 + std::fabs(ref[k]))) << days << " " << k;
    }
  }
}

// The steps that the grid's candidates share make the candidate's columns bit for bit, in either
// maths, part blocks included; a distance not above 0 stops them as it stops the columns.
TEST(LPPLMathsTest, SharedStepsMakeTheColumns) {
  for (const auto maths : {lppl::Maths::Best, lppl::Maths::Scalar}) {
    for (const auto& [n, tc, sign, z, w] : {std::tuple{std::size_t{2611}, 46700.0, 1.0, 0.5, 9.0},
                                            {std::size_t{7}, 43990.5, -1.0, 0.1, 15.0},
                                            {std::size_t{6}, 44006.0, 1.0, 400.0, 1e5}}) {
      std::vector<double> dates(n), x(3 * n), ld(n), p(n), c(n), s(n);
      for (std::size_t i = 0; i < n; ++i) dates[i] = 44000 + static_cast<double>(i);
      ASSERT_TRUE(lppl::Columns(dates.data(), n, tc, sign, z, w, x.data(), x.data() + n, x.data() + 2 * n, maths));
      ASSERT_TRUE(lppl::Logs(dates.data(), n, tc, sign, ld.data(), maths));
      lppl::Powers(ld.data(), n, z, p.data(), maths);
      lppl::CosSins(ld.data(), n, w, c.data(), s.data(), maths);
      for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(x[i], p[i]) << n << " " << i;
        EXPECT_EQ(x[n + i], p[i] * c[i]) << n << " " << i;
        EXPECT_EQ(x[2 * n + i], p[i] * s[i]) << n << " " << i;
      }
    }
    std::vector<double> dates(11), ld(11);
    for (std::size_t i = 0; i < dates.size(); ++i) dates[i] = 44000 + static_cast<double>(i);
    for (double tc : {44009.5, 44000.0, std::nan("")})
      EXPECT_FALSE(lppl::Logs(dates.data(), 11, tc, 1, ld.data(), maths)) << tc;
  }
}

TEST(SolveLPPLTest, FlatPricesGiveNoGoodness) {
  SolveLPPL s(5, SolveLPPL::kBubble);
  for (int i = 0; i < 30; ++i) {
    s.dates.push_back(44000 + i);
    s.logs.push_back(std::log(10.0));
  }
  s.RecalcDSetPUnits(5, 44000, 44029, 44060);
  EXPECT_TRUE(std::isnan(s.R));
  EXPECT_EQ(L"?", s.EncodeParameter(L"R"));
}

}  // namespace
