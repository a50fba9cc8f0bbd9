#include "charts/series/base/seriescalc.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <limits>
#include <random>
#include <vector>

#include "platform/oledate.h"

using namespace seriescalc;

namespace {

constexpr double M = GDSET_MISSING;

// Straight from the definition: walk back until a bar of the same direction moved at least as
// far; a missing change counts as the lowest.
std::vector<std::int32_t> AgeByWalk(const std::vector<double>& c) {
  std::vector<std::int32_t> out(c.size(), 0);
  for (std::size_t i = 0; i < c.size(); ++i) {
    if (IsMissing(c[i])) continue;
    const double a = c[i];
    for (std::size_t j = i; j-- > 0;) {
      const double e = c[j];
      if (a < 0 ? (e < 0 && e <= a) : (e >= a)) {
        out[i] = static_cast<std::int32_t>(i - j);
        break;
      }
    }
  }
  return out;
}

std::vector<std::int32_t> AgeByStacks(const std::vector<double>& c) {
  std::vector<std::int32_t> out(c.size(), -7);
  BarAge(c, out);
  return out;
}

}  // namespace

TEST(BarAge, Table) {
  struct Row {
    const char* name;
    std::vector<double> change;
    std::vector<std::int32_t> age;
  };
  const Row rows[] = {
      {"first bar has none", {M}, {0}},
      {"second bar falls: stops at the first", {M, -2}, {0, 1}},
      {"second bar rises: nothing as large", {M, 2}, {0, 0}},
      {"equal rises stop at each other", {M, 1, 1, 1}, {0, 0, 1, 1}},
      {"equal falls stop at each other", {M, -1, -1}, {0, 1, 1}},
      {"zero counts as a rise", {M, 0, 0, 3, 0}, {0, 0, 1, 0, 1}},
      {"larger fall passes smaller ones", {M, -1, -3, -2, -5}, {0, 1, 2, 1, 4}},
      {"gap without a close stops a fall", {M, 5, M, -1, 4}, {0, 0, 0, 1, 3}},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.age, AgeByStacks(r.change)) << r.name;
    EXPECT_EQ(r.age, AgeByWalk(r.change)) << r.name;
  }
}

TEST(BarAge, EqualsTheBackwardWalkOnRandomSeriesWithGaps) {
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> len(0, 300), step(-6, 6), gap(0, 9);
  for (int round = 0; round < 400; ++round) {
    std::vector<double> c(static_cast<std::size_t>(len(rng)));
    for (double& v : c) v = gap(rng) == 0 ? M : step(rng) * 0.5;  // coarse steps make ties common
    ASSERT_EQ(AgeByWalk(c), AgeByStacks(c)) << "round " << round;
  }
}

TEST(Candles, MeasuresTrendAndShadowMarks) {
  const CandleParts p = CandleMeasures(10, 12, 9, 11);
  EXPECT_DOUBLE_EQ(1, p.upperShadow);
  EXPECT_DOUBLE_EQ(1, p.body);
  EXPECT_DOUBLE_EQ(1, p.lowerShadow);
  EXPECT_DOUBLE_EQ(3, p.range);
  EXPECT_DOUBLE_EQ(11, p.bodyTop);
  EXPECT_EQ(0.0, CandleMeasures(10, 10.0005, 10, 10.0002).upperShadow);

  struct Row {
    double o, c, prev;
    bool hasPrev;
    int flags;
  } rows[] = {{10, 11, 10, true, 1}, {10, 11, 11, true, 1}, {12, 11, 10, true, 5},
              {8.5, 9, 10, true, 2}, {10, 9, 9.5, true, 6}, {10, 11, 0, false, 0}};
  for (const Row& r : rows) EXPECT_EQ(r.flags, TrendFlags(r.o, r.c, r.prev, r.hasPrev)) << r.o << " " << r.c;

  EXPECT_EQ(1, NoShadowMark(10, 11, 10, 11));
  EXPECT_EQ(2, NoShadowMark(11, 11, 10, 10));
  EXPECT_EQ(0, NoShadowMark(10, 10, 10, 10));
  EXPECT_EQ(0, NoShadowMark(10, 12, 10, 11));
}

TEST(HeikinAshi, OpensFromThePreviousBarsOwnPrices) {
  // previous bar 10/12/9/11, this bar 11/13/10/12
  const HeikinAshiBar b = MakeHeikinAshi(10, 11, M, 11, 13, 10, 12);
  EXPECT_DOUBLE_EQ(11.5, b.close);
  EXPECT_DOUBLE_EQ(10.5, b.open);
  EXPECT_DOUBLE_EQ(13, b.high);
  EXPECT_DOUBLE_EQ(10, b.low);
  EXPECT_EQ(1, b.flags);  // a previous bar without values counts as lower
  EXPECT_EQ(0, b.noShadow);
  const HeikinAshiBar flat = MakeHeikinAshi(12, 11, 11.8, 10, 10, 10, 10);
  EXPECT_EQ(6, flat.flags);     // below the previous close_HA and below its own open_HA
  EXPECT_EQ(2, flat.noShadow);  // high_HA is open_HA and low_HA close_HA
  EXPECT_EQ(0, MakeHeikinAshi(12, 11, 11.8, 11, 11.2, 10, 10.2).noShadow);
}

TEST(Precision, StepsAndDecimals) {
  struct Row {
    std::vector<double> v;
    std::size_t total;
    double step;
    int decimals;
  } rows[] = {
      {{1, 1, 1}, 3, 0, 0},
      {{1.0, 1.25, 1.75, 2.0}, 4, 0.25, 1},
      {{1.0, 1.005, 1.010}, 3, 0.005, 3},
      {{1, 3, 6}, 3, 2, 0},
      {{5}, 1, 0, 0},
      {{1.0, 1.0 + 1e-15}, 2, 0, 0},  // within ten epsilons of the mean: no step
  };
  for (const Row& r : rows) {
    const PrecisionInfo p = EstimatePrecision(r.v, r.total);
    EXPECT_NEAR(r.step, p.step, 1e-12);
    EXPECT_EQ(r.decimals, p.decimals) << r.v.size();
  }
  EXPECT_EQ(12, EstimatePrecision(std::vector<double>{0.0, 1e-15, 2e-15, 1e-3}, 4).decimals);
}

TEST(Units, OnlyZeroToFiveAreValid) {
  for (int u : {-1, 6, 99}) EXPECT_FALSE(IsValidPUnits(u)) << u;
  for (int u = 0; u <= 5; ++u) EXPECT_TRUE(IsValidPUnits(u)) << u;
}

// The weekday taken from the day number agrees with the calendar's on every kind of date: whole
// days, times, a time the calendar rounds up to the next day, the first and last days, before
// 1899 and outside the calendar.
TEST(WeekendDrop, DropsExactlyTheDatesTheCalendarCallsSaturdayOrSunday) {
  std::vector<double> dates = {0, 1, 2, 0.5, 1.999999, 6.9999999, 45292, 45296.25, 45297.9999999, -1, -1.5,
                               -2.25, -657434, -657435, 2958465, 2958465.9999999, 2958466, 1e300, -1e300,
                               std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> any(-700000, 3000000);
  for (int i = 0; i < 20000; ++i) dates.push_back(any(rng));
  for (double d = 40000; d < 40030; d += 1.0 / 7) dates.push_back(d);
  WeekendDrop drop;
  std::uint32_t weekend = 0;
  for (double d : dates) {
    plat::DateParts p;
    const bool calendarWeekend = !plat::ole_to_parts(d, p) || p.day_of_week == 1 || p.day_of_week == 7;
    weekend += calendarWeekend;
    EXPECT_EQ(calendarWeekend, drop.Drops(d)) << std::setprecision(17) << d;
  }
  EXPECT_EQ(weekend, drop.Dropped());
}
