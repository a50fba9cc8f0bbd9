// Scale arithmetic of the axes: rounding, the linear step table and its degenerate ranges, the
// logarithmic decades, the period transforms and the period walker.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "charts/model/axisscale.h"

using namespace axis;

TEST(AxisRounding, OffsetsRoundAtFourTenths) {
  struct Case {
    double offset;
    int device;
  };
  for (const Case& c : {Case{2.59, 2}, Case{2.6, 3}, Case{0.0, 0}, Case{-0.5, -1}, Case{-0.7, -1}, Case{9.61, 10},
                     Case{1e300, kDeviceFar}, Case{-1e300, -kDeviceFar}, Case{std::nan(""), -kDeviceFar}})
    EXPECT_EQ(DeviceRound(c.offset), c.device) << c.offset;
}

TEST(LinearScale, StepTableRows) {
  struct Case {
    double lo, hi;
    int length, cap;
    double step, minor, min, max;
    int precision;
  };
  const Case cases[] = {
      // 97 over 292 px: 60 px hold 19.9, row 5 (x1) of the tens.
      {0, 97, 292, 6, 10, 10, 0, 100, 0},
      // 60 px hold 0.3: row 3 gives 0.25 with one decimal more than the exponent asks.
      {0, 0.3, 60, 6, 0.25, 0.05, 0, 0.5, 2},
      // ... capped by the data set's precision.
      {0, 0.3, 60, 1, 0.25, 0.05, 0, 0.5, 1},
      // 60 px hold 600: row 1 (x5) of the hundreds; limits snap outward.
      {-120, 480, 60, 6, 500, 100, -500, 500, 0},
      {1003, 1997, 600, 6, 50, 10, 1000, 2000, 0},
  };
  for (const Case& c : cases) {
    const LinearScale s = ComputeLinearScale(c.lo, c.hi, c.length, 0, c.cap);
    ASSERT_TRUE(s.scaled) << c.hi;
    EXPECT_DOUBLE_EQ(s.step, c.step) << c.hi;
    EXPECT_NEAR(s.minor, c.minor, 1e-12) << c.hi;
    EXPECT_DOUBLE_EQ(s.min, c.min) << c.hi;
    EXPECT_DOUBLE_EQ(s.max, c.max) << c.hi;
    EXPECT_EQ(s.precision, c.precision) << c.hi;
    EXPECT_DOUBLE_EQ(s.unitsPerDevice, (s.max - s.min) / c.length);
  }
}

TEST(LinearScale, ExponentFollowsTheLargerLimit) {
  EXPECT_EQ(ComputeLinearScale(0, 97, 292, 0, 6).exponent, 2);   // 100
  EXPECT_EQ(ComputeLinearScale(-2000, 5, 292, 0, 6).exponent, 3);
  EXPECT_EQ(ComputeLinearScale(0.21, 0.29, 60, 0, 6).exponent, -1);  // 0.2 .. 0.3
}

// Short axes, limits a ulp apart and huge near-equal limits gave an unsigned length, a step below
// the values' resolution and walks that never advanced.
TEST(LinearScale, DegenerateRangesGiveNoScaleOrFiniteWalks) {
  const double ulp = std::nextafter(50.0, 100.0);
  struct Case {
    double lo, hi;
    int length;
  };
  for (const Case& c : {Case{0, 100, 5 - 8}, Case{0, 100, 0}, Case{50, ulp, 292}, Case{1e15, 1e15 + 1, 292},
                        Case{kNoValue, 10, 292}, Case{5, 5, 292}}) {
    const LinearScale s = ComputeLinearScale(c.lo, c.hi, c.length, 0, 6);
    EXPECT_FALSE(s.scaled) << c.lo << " " << c.hi << " " << c.length;
    EXPECT_EQ(s.step, 0);
    EXPECT_TRUE(StepMarks(s.min, s.max, s.step).empty());
  }
  // Tiny but resolvable: the walk ends within the cap.
  const LinearScale s = ComputeLinearScale(1e15, 1e15 + 4096, 5, 0, 6);
  ASSERT_TRUE(s.scaled);
  const auto marks = StepMarks(s.min, s.max, s.step);
  EXPECT_GE(marks.size(), 2u);
  EXPECT_LE(marks.size(), size_t(kMarkCap));
  // A step that cannot move the value is still walked by index and capped.
  EXPECT_EQ(StepMarks(1e15, 1e15 + 1, 1e-6).size(), size_t(kMarkCap));
}

TEST(LinearScale, StepMarksReachTheUpperLimitDespiteRounding) {
  const auto marks = StepMarks(0, 0.5, 0.1);
  ASSERT_EQ(marks.size(), 6u);
  EXPECT_NEAR(marks.back(), 0.5, 1e-12);
  EXPECT_TRUE(StepMarks(1, 0, 0.1).empty());
  EXPECT_TRUE(StepMarks(0, 1, 0).empty());
}

TEST(LogScale, DecadesAndTheirMarksOverEightToOneTwenty) {
  const auto marks = LogMarks(8, 120);
  std::vector<double> decades;
  std::set<double> secondary;
  int tertiary = 0;
  for (const LogMark& m : marks) {
    if (m.level == 1) decades.push_back(m.value);
    if (m.level == 2) secondary.insert(std::round(m.value * 1e6) / 1e6);
    if (m.level == 3) ++tertiary;
  }
  EXPECT_EQ(decades, (std::vector<double>{10, 100}));
  // Every multiple of the three decades visited, also outside the range.
  std::set<double> want;
  for (double d : {1.0, 10.0, 100.0})
    for (int j = 1; j <= 9; ++j) want.insert(d * j);
  EXPECT_EQ(secondary, want);
  EXPECT_EQ(tertiary, 27 * 10);
  // The tertiary marks of the step 20..30 are 21, 22, .. 30.
  std::vector<double> t;
  for (size_t i = 0; i + 1 < marks.size(); ++i)
    if (marks[i].level == 2 && std::fabs(marks[i].value - 20) < 1e-9)
      for (size_t k = i + 1; k < marks.size() && marks[k].level == 3; ++k) t.push_back(marks[k].value);
  ASSERT_EQ(t.size(), 10u);
  EXPECT_NEAR(t.front(), 21, 1e-9);
  EXPECT_NEAR(t.back(), 30, 1e-9);
}

TEST(LogScale, VisitorStopsFinerMarks) {
  int secondary = 0, tertiary = 0;
  WalkLogMarks(8, 120, [&](double, int level) {
    if (level == 2) ++secondary;
    if (level == 3) ++tertiary;
    return level == 1;  // no finer annotation: only the first multiple of each decade
  });
  EXPECT_EQ(secondary, 3);
  EXPECT_EQ(tertiary, 0);
}

TEST(LogScale, UnusableRangesAreRefused) {
  for (auto [lo, hi] : {std::pair{0.0, 100.0}, {-1.0, 100.0}, {kNoValue, 100.0}, {10.0, -1.0}}) {
    EXPECT_FALSE(LogRangeUsable(lo, hi));
    EXPECT_FALSE(ComputeLogScale(lo, hi, 300, 0).scaled);
    EXPECT_TRUE(LogMarks(lo, hi).empty());
    EXPECT_TRUE(LogLabelValues(lo, hi).empty());
  }
  const LogScale s = ComputeLogScale(8, 120, 300, 0);
  ASSERT_TRUE(s.scaled);
  EXPECT_NEAR(s.unitsPerDevice, (std::log10(120.0) - std::log10(8.0)) / 300, 1e-15);
  EXPECT_GT(s.step, 0);
}

// The label walk steps by a tenth of the value's decade (not by 10 to the value).
TEST(LogScale, LabelValuesStepByTheDecade) {
  const auto v = LogLabelValues(8, 120);
  ASSERT_GT(v.size(), 3u);
  EXPECT_DOUBLE_EQ(v[0], 8);
  EXPECT_NEAR(v[1], 8.1, 1e-12);
  EXPECT_LE(v.back(), 120);
  // 20 steps of 0.1 to 10, 90 of 1 to 100, 2 of 10 to 120.
  EXPECT_NEAR(double(v.size()), 113, 2);
  EXPECT_NEAR(v.back(), 120, 1e-6);
}

// ---- period ----

namespace {
double Date(int y, int m, int d) { return COleDateTime(y, m, d).m_dt; }
int Dow(double d) { return COleDateTime(d).GetDayOfWeek(); }  // 1 Sunday .. 7 Saturday
}  // namespace

TEST(PeriodTransform, DailyTradingWeeksKnownCoordinates) {
  EXPECT_EQ(PeriodTransform(Date(1900, 1, 1), PU_DAILY, 5), 1);  // Monday
  EXPECT_EQ(PeriodTransform(Date(1900, 1, 5), PU_DAILY, 5), 5);  // Friday
  EXPECT_EQ(PeriodTransform(Date(1900, 1, 6), PU_DAILY, 5), 5);  // Saturday
  EXPECT_EQ(PeriodTransform(Date(1900, 1, 7), PU_DAILY, 5), 5);  // Sunday
  EXPECT_EQ(PeriodTransform(Date(1900, 1, 6), PU_DAILY, 6), 6);
  EXPECT_EQ(PeriodTransform(Date(1900, 1, 7), PU_DAILY, 6), 6);
  EXPECT_DOUBLE_EQ(PeriodDetransform(5, PU_DAILY, 5), Date(1900, 1, 5));  // the Friday, not the Sunday
  EXPECT_DOUBLE_EQ(PeriodDetransform(6, PU_DAILY, 5), Date(1900, 1, 8));
  EXPECT_DOUBLE_EQ(PeriodDetransform(6, PU_DAILY, 6), Date(1900, 1, 6));
}

TEST(PeriodTransform, DailyRoundTripsEveryDayOfTwoYears) {
  for (int days : {5, 6, 7}) {
    for (double d = Date(2023, 12, 1); d < Date(2025, 12, 31); d += 1) {
      const double x = PeriodTransform(d, PU_DAILY, days);
      const double back = PeriodDetransform(x, PU_DAILY, days);
      const int dow = Dow(d);
      const bool trading = days == 7 || (dow >= 2 && dow <= 6) || (days == 6 && dow == 7);
      if (trading) {
        EXPECT_DOUBLE_EQ(back, d) << days << " " << d;
      } else {
        // A weekend day reads back as the last trading day before it, at the same coordinate.
        EXPECT_LT(back, d);
        EXPECT_GE(back, d - 2);
        EXPECT_EQ(PeriodTransform(back, PU_DAILY, days), x) << days << " " << d;
      }
    }
  }
}

TEST(PeriodTransform, CoarseUnitsGiveTheirPeriodStarts) {
  struct Case {
    int unit;
    double date, start;
  };
  const Case cases[] = {
      {PU_MONTHLY, Date(2024, 2, 29), Date(2024, 2, 1)},   {PU_MONTHLY, Date(2024, 12, 31), Date(2024, 12, 1)},
      {PU_QUARTERLY, Date(2024, 5, 17), Date(2024, 4, 1)}, {PU_QUARTERLY, Date(2024, 12, 31), Date(2024, 10, 1)},
      {PU_QUARTERLY, Date(2024, 1, 1), Date(2024, 1, 1)},  {PU_YEARLY, Date(1999, 7, 4), Date(1999, 1, 1)},
      {PU_WEEKLY, Date(2024, 5, 17), Date(2024, 5, 17)},
  };
  for (const Case& c : cases) {
    const double x = PeriodTransform(c.date, c.unit, 5);
    EXPECT_DOUBLE_EQ(PeriodDetransform(x, c.unit, 5), c.start) << c.unit << " " << c.date;
  }
  EXPECT_EQ(PeriodTransform(Date(2024, 3, 1), PU_MONTHLY, 5) - PeriodTransform(Date(2024, 2, 1), PU_MONTHLY, 5),
            kPeriodSpan);
  const double bad = 1e9;  // past the calendar
  ASSERT_FALSE(COleDateTime(bad).IsValid());
  EXPECT_EQ(PeriodTransform(bad, PU_YEARLY, 5), -100000);
  EXPECT_EQ(PeriodTransform(bad, PU_MONTHLY, 5), -1400000);
  EXPECT_EQ(PeriodTransform(bad, PU_QUARTERLY, 5), -400000);
}

TEST(PeriodShift, MovesByPeriodsAndTradingDays) {
  EXPECT_DOUBLE_EQ(PeriodShift(Date(2024, 5, 17), PU_DAILY, 5, 1), Date(2024, 5, 20));  // Fri -> Mon
  EXPECT_DOUBLE_EQ(PeriodShift(Date(2024, 5, 17), PU_DAILY, 7, 1), Date(2024, 5, 18));
  EXPECT_DOUBLE_EQ(PeriodShift(Date(2024, 5, 17), PU_MONTHLY, 5, 2.9995), Date(2024, 8, 17));
  EXPECT_DOUBLE_EQ(PeriodShift(Date(2024, 5, 17), PU_WEEKLY, 5, -1), Date(2024, 5, 10));
  EXPECT_DOUBLE_EQ(PeriodShift(Date(2024, 5, 17), 9, 5, 3), Date(2024, 5, 17));
}

TEST(PeriodWidths, CoarseAxesMeasureRealPeriods) {
  // A monthly axis of 10 pixels per month.
  const PeriodWidths m = ComputePeriodWidths(PU_MONTHLY, 5, kPeriodSpan / 10);
  EXPECT_EQ(m.month, 10);
  EXPECT_EQ(m.quarter, 30);
  EXPECT_EQ(m.year, 120);
  EXPECT_EQ(m.week, 2);
  const PeriodWidths y = ComputePeriodWidths(PU_YEARLY, 5, kPeriodSpan / 40);
  EXPECT_EQ(y.year, 40);
  EXPECT_EQ(y.quarter, 10);
  EXPECT_EQ(y.month, 3);
  // A daily axis of 5 trading days at 2 pixels a day.
  const PeriodWidths d = ComputePeriodWidths(PU_DAILY, 5, 0.5);
  EXPECT_EQ(d.day, 0);  // day 1.0 is the base Sunday: no trading day yet
  EXPECT_EQ(d.week, 10);
  EXPECT_EQ(ComputePeriodWidths(PU_DAILY, 5, 0).year, 0);
}

namespace {
std::map<int, int> WalkCounts(double b, double e, int unit, int days, std::vector<double>* points = nullptr) {
  SPeriodWalker w(b, e, days);
  w.SetPUnits(unit);
  std::map<int, int> counts;
  int guard = 0;
  while (!w.IsEnd() && ++guard < 100000) {
    w.Step();
    if (w.IsEnd()) break;
    ++counts[w.m_boundary];
    if (points) points->push_back(w.Current().m_dt);
  }
  return counts;
}
}  // namespace

TEST(PeriodWalker, BoundariesAcrossAYear) {
  // Daily, 5 days, 2023-12-01 .. 2024-12-31.
  std::vector<double> pts;
  auto c = WalkCounts(Date(2023, 12, 1), Date(2024, 12, 31), PU_DAILY, 5, &pts);
  EXPECT_EQ(c[2], 1);   // 2024-01-01
  EXPECT_EQ(c[4], 3);   // April, July, October
  EXPECT_EQ(c[8], 8);   // the other months of 2024
  for (double p : pts) EXPECT_TRUE(Dow(p) >= 2 && Dow(p) <= 6) << p;
  EXPECT_EQ(c[2] + c[4] + c[8] + c[16] + c[32], int(pts.size()));
  // Weekly steps land on Mondays and report months.
  pts.clear();
  c = WalkCounts(Date(2024, 1, 3), Date(2024, 4, 2), PU_WEEKLY, 5, &pts);
  for (double p : pts) EXPECT_EQ(Dow(p), 2);
  EXPECT_EQ(c[4], 1);  // the first Monday of April
  EXPECT_EQ(c[8], 2);  // of February and March
  // Quarterly across a year: three quarter starts and one new year.
  c = WalkCounts(Date(2023, 11, 15), Date(2024, 11, 15), PU_QUARTERLY, 5);
  EXPECT_EQ(c[2], 1);
  EXPECT_EQ(c[4], 3);
}

TEST(PeriodWalker, EndsOnEveryRange) {
  // A single period: the walk never reaches a mark inside it.
  EXPECT_TRUE(WalkCounts(Date(2024, 3, 1), Date(2024, 3, 31), PU_MONTHLY, 5).empty());
  // Dates at the end of the calendar stop instead of spinning.
  SPeriodWalker w(Date(9999, 6, 1), Date(9999, 12, 31) + 10, 5);
  w.SetPUnits(PU_YEARLY);
  int steps = 0;
  while (!w.IsEnd() && steps < 10) {
    w.Step();
    ++steps;
  }
  EXPECT_TRUE(w.IsEnd());
  EXPECT_LT(steps, 10);
  // Current within half a second of the end counts as the end.
  SPeriodWalker near(Date(2024, 1, 1), Date(2024, 1, 1) + 1e-6, 5);
  EXPECT_TRUE(near.IsEnd());
}
