/*
 * Checks date arithmetic on COleDateTime and CTime in two ways. Tables pair a call with a fixed
 * expected text or count, and sweeps take dates from a shared list of days from 1990 to 2040 and
 * compare the result with one found by plain walking, a day or month at a time. Results are mostly
 * compared as text made by show, so an invalid date can itself be an expected answer. The CTime
 * tests depend on the time zone, so their fixture sets one before each test and puts the old one
 * back afterwards.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "uihelpers/HalvexMFC.h"

namespace {

COleDateTime D(int y, int m, int d, int h = 0, int mi = 0, int s = 0) { return COleDateTime(y, m, d, h, mi, s); }

// Compares dates to the second, so tiny rounding differences in the underlying double do not fail
// a test. Validity is tested first, so the fields of an invalid date are never printed.
std::string show(const COleDateTime& t) {
  if (!t.IsValid()) return "invalid";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(),
                t.GetMinute(), t.GetSecond());
  return buf;
}

// Every midnight from 1 January 1990 to 31 December 2040.
const std::vector<COleDateTime>& Days() {
  // Built on the first call and shared by later ones, so tests may hold a reference to it. The
  // entries are consecutive days, so a distance between two indexes is also a distance in days.
  static const std::vector<COleDateTime> days = [] {
    std::vector<COleDateTime> v;
    // m_dt counts days, with the time of day as its fraction, so adding 1 gives the next midnight.
    // The loop ends on reaching 1 January 2041.
    for (COleDateTime t = D(1990, 1, 1); t.GetYear() <= 2040; t = COleDateTime(t.m_dt + 1)) v.push_back(t);
    return v;
  }();
  return days;
}

// Day numbers run from 1 for Sunday to 7 for Saturday. A 5-day week accepts 2 to 6 and a 7-day
// week accepts everything; any other w is treated as the 6-day week, 2 to 7.
bool Trading(const COleDateTime& t, int w) {
  int dow = t.GetDayOfWeek();
  return w == 7 || (w == 5 ? dow >= 2 && dow <= 6 : dow >= 2);
}

}  // namespace

TEST(Calendar, DocumentedExamples) {
  struct Case {
    const char* what;
    COleDateTime got;
    std::string want;
  };
  // Adding months clamps to the month's end, but adding a year to 29 February gives an invalid
  // date if the target year has none. In the trading-day rows, Wednesday 15 May plus 7 passes one
  // weekend: 16, 17, 20, 21, 22, 23, 24 May. The row across the epoch matters because an OLE date
  // before day 0 keeps its time as a positive fraction: 06:00 on 29 December 1899 is -1.25, not
  // 0.25 - 1.
  const Case cases[] = {
      {"31 Jan + 1 month", COleTime_AddMonths(D(2024, 1, 31), 1), "2024-02-29 00:00:00"},
      {"31 Mar - 1 month", COleTime_AddMonths(D(2024, 3, 31), -1), "2024-02-29 00:00:00"},
      {"30 Nov + 3 months", COleTime_AddMonths(D(2024, 11, 30), 3), "2025-02-28 00:00:00"},
      {"month keeps time", COleTime_AddMonths(D(2024, 1, 15, 9, 30, 5), 13), "2025-02-15 09:30:05"},
      {"31 Mar + 1 quarter", COleTime_AddQuarters(D(2024, 3, 31), 1), "2024-06-30 00:00:00"},
      {"29 Feb + 1 year", COleTime_AddYears(D(2024, 2, 29), 1), "invalid"},
      {"29 Feb + 4 years", COleTime_AddYears(D(2024, 2, 29, 8), 4), "2028-02-29 08:00:00"},
      {"Fri + 1 trading day", COleTime_AddDaysInWeek(D(2024, 3, 15), 5, 1), "2024-03-18 00:00:00"},
      {"Mon - 1 trading day", COleTime_AddDaysInWeek(D(2024, 3, 18), 5, -1), "2024-03-15 00:00:00"},
      {"Wed + 7 trading days", COleTime_AddDaysInWeek(D(2024, 5, 15), 5, 7), "2024-05-24 00:00:00"},
      {"Sat + 5 keeps Sat", COleTime_AddDaysInWeek(D(2024, 3, 16), 5, 5), "2024-03-23 00:00:00"},
      {"Fri + 1 (6-day)", COleTime_AddDaysInWeek(D(2024, 3, 15, 12), 6, 1), "2024-03-16 12:00:00"},
      {"7-day week is plain days", COleTime_AddDaysInWeek(D(2024, 3, 16), 7, 2), "2024-03-18 00:00:00"},
      {"no such week type", COleTime_AddDaysInWeek(D(2024, 3, 16), 4, 2), "invalid"},
      {"SoDay Sun w5", COleTime_SoDay(D(2024, 3, 17, 10), 5), "2024-03-15 00:00:00"},
      {"EoDay Sun w5", COleTime_EoDay(D(2024, 3, 17, 10), 5), "2024-03-15 23:59:59"},
      {"SoDay Sun w6", COleTime_SoDay(D(2024, 3, 17, 10), 6), "2024-03-16 00:00:00"},
      {"SoDay Sat w5", COleTime_SoDay(D(2024, 3, 16, 10), 5), "2024-03-15 00:00:00"},
      {"EoDay Sun w7", COleTime_EoDay(D(2024, 3, 17, 10), 7), "2024-03-17 23:59:59"},
      {"SoWeek keeps time", COleTime_SoWeek(D(2024, 5, 15, 14, 30)), "2024-05-13 14:30:00"},
      {"SoWeek of Sunday", COleTime_SoWeek(D(2024, 5, 19, 1)), "2024-05-13 01:00:00"},
      {"EoWeek", COleTime_EoWeek(D(2024, 5, 15, 14, 30)), "2024-05-19 23:59:59"},
      {"EoWeek of Sunday", COleTime_EoWeek(D(2024, 5, 19, 1)), "2024-05-19 23:59:59"},
      {"SoQuarter", COleTime_SoQuarter(D(2024, 5, 15, 14, 30)), "2024-04-01 00:00:00"},
      {"EoQuarter", COleTime_EoQuarter(D(2024, 5, 15, 14, 30)), "2024-06-30 23:59:59"},
      {"SoMonth", COleTime_SoMonth(D(2024, 5, 15, 14, 30)), "2024-05-01 00:00:00"},
      {"EoMonth", COleTime_EoMonth(D(2024, 5, 15, 14, 30)), "2024-05-31 23:59:59"},
      {"EoMonth leap Feb", COleTime_EoMonth(D(2024, 2, 3)), "2024-02-29 23:59:59"},
      {"SoYear", COleTime_SoYear(D(2024, 5, 15, 14, 30)), "2024-01-01 00:00:00"},
      {"EoYear", COleTime_EoYear(D(2024, 5, 15, 14, 30)), "2024-12-31 23:59:59"},
      {"AddPUnits unit 0", COleTime_AddPUnits(D(2024, 5, 15), 0, 3), "2024-05-15 00:00:00"},
      {"AddPUnits unit 6", COleTime_AddPUnits(D(2024, 5, 15), 6, 3), "2024-05-15 00:00:00"},
      {"AddPUnits weekly", COleTime_AddPUnits(D(2024, 5, 15), 4, -2), "2024-05-01 00:00:00"},
      {"YYYYMMDD in", YYYYMMDD_COleTime(20240315), "2024-03-15 00:00:00"},
      {"YYYYMMDD 30 Feb", YYYYMMDD_COleTime(20230230), "invalid"},
      {"YYYYMMDD 0", YYYYMMDD_COleTime(0), "invalid"},
      {"YYYYMMDD month 13", YYYYMMDD_COleTime(20241301), "invalid"},
      {"days across the epoch", COleTime_AddDays(COleDateTime(0.25), -1), "1899-12-29 06:00:00"},
      {"SoMonth of an invalid date", COleTime_SoMonth(YYYYMMDD_COleTime(20230230)), "invalid"},
  };
  // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
  for (const Case& c : cases) EXPECT_EQ(show(c.got), c.want) << c.what;
}

TEST(Calendar, DocumentedDifferences) {
  struct Case {
    const char* what;
    std::int64_t got, want;
  };
  // The result is the first date minus the second. Days truncate toward zero (2.5 gives 2, -2.5
  // gives -2), but weeks round to the nearest: 10 / 7 gives 1 and 11 / 7 gives 2. DaysDiff5 and
  // DaysDiff6 count both end days, so Friday to Monday is 2 or, with Saturday, 3, and a trading
  // day against itself is 1. The -10101 for an invalid date is what -1 as year, month and day adds
  // up to: -10000 - 100 - 1.
  const Case cases[] = {
      {"Mon 00:00 to Wed 12:00 days", COleTime_DaysDiff(D(2024, 3, 20, 12), D(2024, 3, 18)), 2},
      {"reversed days", COleTime_DaysDiff(D(2024, 3, 18), D(2024, 3, 20, 12)), -2},
      {"hours", COleTime_HoursDiff(D(2024, 3, 20, 12), D(2024, 3, 18)), 60},
      {"minutes", COleTime_MinutesDiff(D(2024, 3, 18, 1, 2), D(2024, 3, 18)), 62},
      {"seconds", COleTime_SecondsDiff(D(2024, 3, 18), D(2024, 3, 18, 0, 0, 7)), -7},
      {"10 days = 1 week", COleTime_WeeksDiff(D(2024, 3, 11), D(2024, 3, 1)), 1},
      {"11 days = 2 weeks", COleTime_WeeksDiff(D(2024, 3, 12), D(2024, 3, 1)), 2},
      {"-11 days = -2 weeks", COleTime_WeeksDiff(D(2024, 3, 1), D(2024, 3, 12)), -2},
      {"DaysDiff5 Mon vs Fri", COleTime_DaysDiff5(D(2024, 3, 18), D(2024, 3, 15)), 2},
      {"DaysDiff6 Mon vs Fri", COleTime_DaysDiff6(D(2024, 3, 18), D(2024, 3, 15)), 3},
      {"DaysDiff5 reversed", COleTime_DaysDiff5(D(2024, 3, 15), D(2024, 3, 18)), -2},
      {"DaysDiff5 same day", COleTime_DaysDiff5(D(2024, 3, 13), D(2024, 3, 13)), 1},
      {"DaysDiff Mon vs Fri", COleTime_DaysDiff(D(2024, 3, 18), D(2024, 3, 15)), 3},
      {"MonthsDiff ignores days", COleTime_MonthsDiff(D(2024, 3, 1), D(2023, 12, 31)), 3},
      {"YearsDiff", COleTime_YearsDiff(D(2024, 1, 1), D(2023, 12, 31)), 1},
      // Quarters count calendar quarters.
      {"31 Mar vs 1 Jan: same quarter", COleTime_QuartersDiff(D(2024, 3, 31), D(2024, 1, 1)), 0},
      {"1 Apr vs 31 Mar", COleTime_QuartersDiff(D(2024, 4, 1), D(2024, 3, 31)), 1},
      {"1 Mar vs 31 Dec", COleTime_QuartersDiff(D(2024, 3, 1), D(2023, 12, 31)), 1},
      {"31 Mar vs 1 Apr", COleTime_QuartersDiff(D(2024, 3, 31), D(2024, 4, 1)), -1},
      {"two years", COleTime_QuartersDiff(D(2026, 2, 1), D(2024, 2, 1)), 8},
      {"GetQuarter", COleTime_GetQuarter(D(2024, 10, 1)), 4},
      {"GetQuarter invalid", COleTime_GetQuarter(YYYYMMDD_COleTime(20230230)), 0},
      {"YYYYMMDD", COleTime_YYYYMMDD(D(2024, 3, 15, 23, 59, 59)), 20240315},
      {"YYYYMMDD invalid", COleTime_YYYYMMDD(YYYYMMDD_COleTime(1)), -10101},
      {"DaysInMonth 1900-2", DaysInMonth(1900, 2), 28},
      {"DaysInMonth 2000-2", DaysInMonth(2000, 2), 29},
      {"DaysInMonth 2024-13", DaysInMonth(2024, 13), 0},
      {"IsValid DATE", COleTime_IsValid(DATE(-1e9)), 1},
      {"IsValid invalid", COleTime_IsValid(YYYYMMDD_COleTime(20230230)), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(Calendar, Transitions) {
  struct Case {
    const char* what;
    bool got, want;
  };
  // Day 0 is 30 December 1899 and -3.5 lies before it. The rows using them expect a transition
  // even when a date is compared with itself.
  const COleDateTime epoch(0.0), early(-3.5);
  // The start of a week keeps the time of day, so 09:00 and 10:00 on the same Monday count as
  // different weeks. Only dates with equal times, such as two midnights, compare as the same week.
  const Case cases[] = {
      // Whole months and whole days are compared, not just their numbers.
      {"Jan 2024 vs Jan 2025 month", COleTime_IsMonthTransistion(D(2024, 1, 15), D(2025, 1, 20)), true},
      {"same month", COleTime_IsMonthTransistion(D(2024, 1, 31, 23), D(2024, 1, 1)), false},
      {"15 Jan vs 15 Feb day", COleTime_IsDayTransistion(D(2024, 1, 15), D(2024, 2, 15)), true},
      {"15 Jan 2024 vs 15 Jan 2025 day", COleTime_IsDayTransistion(D(2024, 1, 15), D(2025, 1, 15)), true},
      {"same day other hour", COleTime_IsDayTransistion(D(2024, 1, 15, 9), D(2024, 1, 15, 17)), false},
      {"year", COleTime_IsYearTransistion(D(2024, 1, 15), D(2025, 1, 20)), true},
      {"no year", COleTime_IsYearTransistion(D(2024, 1, 15), D(2024, 12, 20)), false},
      {"week start keeps time", COleTime_IsWeekTransistion(D(2024, 3, 18, 9), D(2024, 3, 18, 10)), true},
      {"same week at midnight", COleTime_IsWeekTransistion(D(2024, 3, 18), D(2024, 3, 24)), false},
      {"next week", COleTime_IsWeekTransistion(D(2024, 3, 25), D(2024, 3, 24)), true},
      {"quarter", COleTime_IsQuarterTransistion(D(2024, 4, 1), D(2024, 3, 31, 23)), true},
      {"no quarter", COleTime_IsQuarterTransistion(D(2024, 6, 30), D(2024, 4, 1)), false},
      {"quarter other year", COleTime_IsQuarterTransistion(D(2025, 5, 1), D(2024, 5, 1)), true},
      {"epoch month", COleTime_IsMonthTransistion(epoch, epoch), true},
      {"epoch quarter", COleTime_IsQuarterTransistion(early, early), true},
      {"epoch week", COleTime_IsWeekTransistion(epoch, epoch), true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(Calendar, TradingDayCountsMatchDayByDayCounting) {
  const auto& days = Days();
  // Every start day against the next 40 days, and one start against the whole range.
  for (int w : {5, 6}) {
    // Picks the function under test once per week type; both must keep the same signature for this
    // expression to compile.
    auto diff = w == 5 ? COleTime_DaysDiff5 : COleTime_DaysDiff6;
    for (std::size_t i = 0; i < days.size(); ++i) {
      std::int64_t count = 0;
      for (std::size_t j = i; j < days.size() && j < i + 40; ++j) {
        // Adds 1 for a trading day and 0 otherwise. As j starts at i, the start day is counted
        // too, which matches the both-ends rule of the functions.
        count += Trading(days[j], w);
        // ASSERT ends the test at the first mismatch; a broken formula would otherwise print a
        // message for a huge number of pairs.
        ASSERT_EQ(diff(days[j], days[i]), count) << show(days[j]) << " vs " << show(days[i]) << " w" << w;
        // The reversed check leaves out j == i: a trading day against itself gives 1, which cannot
        // also equal -1.
        if (j > i) {
          ASSERT_EQ(diff(days[i], days[j]), -count) << show(days[i]) << " vs " << show(days[j]) << " w" << w;
        }
      }
    }
    // The inner loop above never looks further than 39 days ahead, so this pass grows one span
    // over the full range to catch errors that build up over many weeks.
    std::int64_t count = 0;
    for (std::size_t j = 0; j < days.size(); ++j) {
      count += Trading(days[j], w);
      ASSERT_EQ(diff(days[j], days[0]), count) << show(days[j]);
    }
  }
}

TEST(Calendar, AddDaysInWeekMatchesStepping) {
  const auto& days = Days();
  for (int w : {5, 6}) {
    // A step of 3 shares no factor with 7, so all weekdays are still visited.
    for (std::size_t i = 0; i < days.size(); i += 3) {
      // 0.375 is 3/8 and exact in binary, so the weekend check below can compare m_dt values
      // directly instead of as text.
      const COleDateTime t(days[i].m_dt + 0.375);  // 09:00 is kept
      // A start on a non-trading day is only checked for whole weeks: with w = 5 and k = 2, adding
      // 10 trading days must move Saturday by 14 calendar days, to a Saturday.
      if (!Trading(t, w)) {
        // From a weekend day whole weeks keep the weekday.
        for (int k = -3; k <= 3; ++k)
          ASSERT_EQ(COleTime_AddDaysInWeek(t, w, k * w).m_dt, t.m_dt + 7 * k) << show(t);
        continue;
      }
      for (int dir : {1, -1}) {
        COleDateTime step = t;
        for (int n = 1; n <= 20; ++n) {
          // Moves at least one day, then on past non-trading days: from Friday with w = 5 it stops
          // on Monday. step is carried from one n to the next, so it stands on the nth trading day
          // from t.
          do step = COleDateTime(step.m_dt + dir); while (!Trading(step, w));
          COleDateTime got = COleTime_AddDaysInWeek(t, w, dir * n);
          ASSERT_EQ(show(got), show(step)) << show(t) << " + " << dir * n << " w" << w;
          // Counting both ends, the trading-day difference is one more than the days added.
          auto diff = w == 5 ? COleTime_DaysDiff5 : COleTime_DaysDiff6;
          ASSERT_EQ(diff(got, t), dir * (n + 1));
        }
      }
    }
  }
}

TEST(Calendar, AddMonthsClampsToMonthEnd) {
  const auto& days = Days();
  // Deliberately does not call DaysInMonth, so that an error there cannot cancel out here. m must
  // be 1 to 12; the walk ends when the month changes.
  auto monthLength = [](int y, int m) {  // counted by walking days
    int n = 0;
    for (COleDateTime t = D(y, m, 1); t.GetMonth() == m; t = COleDateTime(t.m_dt + 1)) ++n;
    return n;
  };
  for (std::size_t i = 0; i < days.size(); i += 5) {
    const COleDateTime t(days[i].m_dt + 0.5);
    // Runs past two years in both directions and includes 0, so year changes and the no-change
    // case are both covered.
    for (int n = -27; n <= 27; n += 3) {
      int y = t.GetYear(), m = t.GetMonth();
      // Moves one month at a time and wraps at the year's edge: one month back from January gives
      // month 0, which becomes December of the year before.
      for (int k = 0; k < (n < 0 ? -n : n); ++k) {
        m += n < 0 ? -1 : 1;
        if (m == 0) m = 12, --y;
        if (m == 13) m = 1, ++y;
      }
      // The expected day is the original one cut to the length of the target month: 30 November
      // 2024 plus 3 months gives min(30, 28), so 28 February 2025.
      int d = std::min(t.GetDay(), monthLength(y, m));
      ASSERT_EQ(show(COleTime_AddMonths(t, n)), show(D(y, m, d, 12))) << show(t) << " + " << n;
    }
  }
}

TEST(Calendar, AddingUnitsThenDifferencingGivesTheCount) {
  const auto& days = Days();
  // The fixed seed makes a run draw the same sequence each time, so a failure can be repeated.
  std::mt19937 rng(12);
  std::uniform_int_distribution<int> count(-40, 40);
  for (std::size_t i = 0; i < days.size(); i += 2) {
    // Gives times from 00:00 to 18:00 in steps of three hours. Eighths are exact in binary, so the
    // added time brings in no rounding.
    const COleDateTime t(days[i].m_dt + (i % 7) / 8.0);
    for (int unit = 1; unit <= 5; ++unit) {
      int n = count(rng);
      COleDateTime r = COleTime_AddPUnits(t, unit, n);
      // The one accepted reason for an invalid result is adding years to 29 February; any other
      // invalid date fails the test.
      if (!r.IsValid()) {
        ASSERT_TRUE(unit == 1 && t.GetMonth() == 2 && t.GetDay() == 29) << show(t);
        continue;
      }
      // Each unit is paired with its own difference function. Clamping does no harm, because the
      // month difference ignores the day: 31 January plus 1 month is 29 February 2024, still 1
      // month away.
      std::int64_t back = unit == 1   ? COleTime_YearsDiff(r, t)
                          : unit == 2 ? COleTime_QuartersDiff(r, t)
                          : unit == 3 ? COleTime_MonthsDiff(r, t)
                          : unit == 4 ? COleTime_WeeksDiff(r, t)
                                      : COleTime_DaysDiff(r, t);
      ASSERT_EQ(back, n) << show(t) << " unit " << unit;
    }
  }
}

TEST(Calendar, TransitionsAndCountsMatchDayWalking) {
  const auto& days = Days();
  std::mt19937 rng(7);
  // The upper bound of this distribution is included, hence the - 1.
  std::uniform_int_distribution<std::size_t> pick(0, days.size() - 1);
  std::uniform_int_distribution<int> gap(0, 400);
  // A fraction of a day, kept below 1 so that adding it to a midnight stays on the same date.
  std::uniform_real_distribution<double> hour(0.0, 0.99);
  for (int k = 0; k < 4000; ++k) {
    std::size_t i = pick(rng);
    std::size_t j = std::min(days.size() - 1, i + gap(rng));
    // Walk (i, j]: count the period starts crossed.
    int months = 0, quarters = 0, years = 0, mondays = 0;
    // Day i is left out and day j included, because a boundary is crossed on arriving at a
    // period's first day: from 31 January to 1 February is one month.
    for (std::size_t x = i + 1; x <= j; ++x) {
      if (days[x].GetDay() == 1) {
        ++months;
        // True for months 1, 4, 7 and 10, the first months of the quarters.
        quarters += (days[x].GetMonth() - 1) % 3 == 0;
        years += days[x].GetMonth() == 1;
      }
      mondays += days[x].GetDayOfWeek() == 2;
    }
    // When i equals j, a may be earlier in the day than b. The expected values still hold, since
    // these checks look at whole days and longer periods.
    const COleDateTime b(days[i].m_dt + hour(rng)), a(days[j].m_dt + hour(rng));
    // The week check needs midnights, because differing times of day on their own would make it
    // report a transition.
    const COleDateTime b0 = days[i], a0 = days[j];
    ASSERT_EQ(COleTime_IsDayTransistion(a, b), i != j);
    ASSERT_EQ(COleTime_IsMonthTransistion(a, b), months > 0) << show(a) << " " << show(b);
    ASSERT_EQ(COleTime_IsMonthTransistion(b, a), months > 0);
    ASSERT_EQ(COleTime_IsQuarterTransistion(a, b), quarters > 0) << show(a) << " " << show(b);
    ASSERT_EQ(COleTime_IsYearTransistion(a, b), years > 0);
    ASSERT_EQ(COleTime_IsWeekTransistion(a0, b0), mondays > 0) << show(a0) << " " << show(b0);
    ASSERT_EQ(COleTime_MonthsDiff(a, b), months);
    ASSERT_EQ(COleTime_QuartersDiff(a, b), quarters) << show(a) << " " << show(b);
    ASSERT_EQ(COleTime_QuartersDiff(b, a), -quarters);
    ASSERT_EQ(COleTime_YearsDiff(a, b), years);
  }
}

TEST(Calendar, PeriodStartsAndEndsHoldTheDate) {
  const auto& days = Days();
  for (std::size_t i = 0; i < days.size(); i += 1) {
    // The time is 14:24, well inside the day, so a start or end that wrongly keeps the time shows
    // up.
    const COleDateTime t(days[i].m_dt + 0.6);
    struct Period {
      COleDateTime so, eo;
    };
    // SoDay and EoDay are called with 7 here: with 5, a Sunday would give Friday's start and end,
    // and the end would lie before t.
    const Period periods[] = {
        {COleTime_SoYear(t), COleTime_EoYear(t)},
        {COleTime_SoQuarter(t), COleTime_EoQuarter(t)},
        {COleTime_SoMonth(t), COleTime_EoMonth(t)},
        {COleTime_SoDay(t, 7), COleTime_EoDay(t, 7)},
    };
    for (const Period& p : periods) {
      ASSERT_LE(p.so.m_dt, t.m_dt);
      ASSERT_GE(p.eo.m_dt, t.m_dt);
      // The next period starts one second after the end.
      ASSERT_EQ(show(COleDateTime(p.eo.m_dt + 1.0 / 86400)).substr(11), "00:00:00");
      // Skips the 11 characters of the date and the space after it, leaving the time.
      ASSERT_EQ(show(p.so).substr(11), "00:00:00");
    }
    // Weeks are checked apart from the other periods because their start keeps the time of day,
    // 14:24 here, instead of going to midnight.
    COleDateTime so = COleTime_SoWeek(t), eo = COleTime_EoWeek(t);
    ASSERT_EQ(so.GetDayOfWeek(), 2);
    ASSERT_EQ(eo.GetDayOfWeek(), 1);
    // Monday 14:24 to Sunday 23:59:59 is about 6.4 days, which truncates to 6.
    ASSERT_EQ(COleTime_DaysDiff(eo, so), 6);
    ASSERT_GE(eo.m_dt, t.m_dt);
  }
}

TEST(Calendar, PrintAndFileTime) {
  // Prints to a temporary file and returns what was written. A null fmt selects the call without a
  // format, so the default output is tested as well.
  auto printed = [](const COleDateTime& t, const wchar_t* fmt) {
    std::FILE* f = std::tmpfile();
    if (fmt)
      COleTime_Print(t, f, fmt);
    else
      COleTime_Print(t, f);
    // A stream must be repositioned between writing and reading; this also takes the read back to
    // the start.
    std::rewind(f);
    char buf[512] = {};
    std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    return std::string(buf, n);
  };
  EXPECT_EQ(printed(D(2024, 3, 15, 10, 20, 30), nullptr), "COleDateTime=2024-03-15 10:20:30\n");
  EXPECT_EQ(printed(D(2024, 3, 15), L"%A %d %B"), "Friday 15 March");
  EXPECT_EQ(printed(YYYYMMDD_COleTime(20230230), nullptr), "Invalid DateTime");
  EXPECT_EQ(printed(D(2024, 3, 15), std::wstring(300, L'x').c_str()), "");  // beyond 255 characters

  FILETIME ft;
  ASSERT_TRUE(DATE2FileTime(D(1970, 1, 1), ft));
  // A FILETIME counts units of 100 nanoseconds from 1 January 1601. 1970 begins 134774 days later:
  // 134774 * 86400 * 10000000 = 116444736000000000.
  EXPECT_EQ((std::uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime, 116444736000000000ull);
  ASSERT_TRUE(DATE2FileTime(D(1601, 1, 1, 0, 0, 1), ft));
  EXPECT_EQ((std::uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime, 10000000ull);
  // A moment before 1601 cannot be expressed and is refused, as is a day number far too large in
  // the next check.
  EXPECT_FALSE(DATE2FileTime(D(1600, 12, 31), ft));
  EXPECT_FALSE(DATE2FileTime(1e12, ft));
  EXPECT_EQ(DATE2Normalised(1234.5), 1234.5);
  EXPECT_EQ(Normalised2DATE(-3.25), -3.25);
}

// The CTime family works in local time; a fixed zone with daylight saving makes it repeatable.
class CTimeFamily : public ::testing::Test {
 protected:
  // The old value is copied into a string because the pointer from getenv may no longer be valid
  // after setenv.
  void SetUp() override {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    // In this notation the sign is reversed: -10 means ten hours ahead of UTC. Daylight saving
    // runs from the first Sunday of October at 02:00 to the first Sunday of April at 03:00.
    setenv("TZ", "AEST-10AEDT,M10.1.0,M4.1.0/3", 1);
    // Makes the C library read TZ again; it has to follow the change to the variable.
    tzset();
  }
  void TearDown() override {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  // Inside the fixture's tests this hides the show for COleDateTime above, so both kinds of test
  // can use the same name.
  static std::string show(const CTime& t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.GetYear(), t.GetMonth(), t.GetDay(),
                  t.GetHour(), t.GetMinute(), t.GetSecond());
    return buf;
  }
  // Tells a TZ that was not set from one set to an empty string, so that TearDown can restore
  // either state.
  bool had_ = false;
  std::string old_;
};

TEST_F(CTimeFamily, LocalArithmetic) {
  struct Case {
    const char* what;
    CTime got;
    std::string want;
  };
  const CTime dstEve(2024, 10, 5, 12, 0, 0);  // daylight saving starts on 6 October 2024
  // Unlike the COleDateTime version, adding a year to 29 February rolls over to 1 March. Days keep
  // the wall clock, while hours are elapsed time: 01:30 plus one hour on 6 October is 03:30, as
  // 02:00 to 03:00 is skipped. 146097 is the number of days in 400 Gregorian years, so one day
  // more lands on 2 January 2390.
  const Case cases[] = {
      {"29 Feb + 1 year rolls over", CTime_AddYears(CTime(2024, 2, 29, 0, 0, 0), 1), "2025-03-01 00:00:00"},
      {"days keep wall clock over DST", CTime_AddDays(dstEve, 1), "2024-10-06 12:00:00"},
      {"days across months", CTime_AddDays(CTime(2024, 1, 30, 8, 0, 0), 31), "2024-03-01 08:00:00"},
      {"days backwards", CTime_AddDays(CTime(2024, 3, 1, 8, 0, 0), -366), "2023-03-01 08:00:00"},
      {"days far", CTime_AddDays(CTime(1990, 1, 1, 0, 0, 0), 146097 + 1), "2390-01-02 00:00:00"},
      {"months clamp", CTime_AddMonths(CTime(2024, 1, 31, 0, 0, 0), 1), "2024-02-29 00:00:00"},
      {"quarters", CTime_AddQuarters(CTime(2024, 11, 30, 0, 0, 0), -1), "2024-08-30 00:00:00"},
      {"weeks", CTime_AddWeeks(CTime(2024, 3, 1, 0, 0, 0), 2), "2024-03-15 00:00:00"},
      {"hours over DST", CTime_AddHours(CTime(2024, 10, 6, 1, 30, 0), 1), "2024-10-06 03:30:00"},
      {"SoWeek", CTime_SoWeek(CTime(2024, 5, 19, 14, 30, 0)), "2024-05-13 14:30:00"},
      {"EoWeek", CTime_EoWeek(CTime(2024, 5, 15, 14, 30, 0)), "2024-05-19 23:59:59"},
      {"SoQuarter", CTime_SoQuarter(CTime(2024, 5, 15, 14, 30, 0)), "2024-04-01 00:00:00"},
      {"EoQuarter", CTime_EoQuarter(CTime(2024, 5, 15, 14, 30, 0)), "2024-06-30 23:59:59"},
      {"EoMonth", CTime_EoMonth(CTime(2024, 2, 15, 14, 30, 0)), "2024-02-29 23:59:59"},
      {"SoYear", CTime_SoYear(CTime(2024, 5, 15, 14, 30, 0)), "2024-01-01 00:00:00"},
      {"EoDay", CTime_EoDay(CTime(2024, 5, 15, 14, 30, 0)), "2024-05-15 23:59:59"},
      {"YYYYMMDD in", YYYYMMDD_CTime(20240315), "2024-03-15 00:00:00"},
      {"round trip OLE", COleTime2CTime(D(2024, 3, 15, 10, 20, 30)), "2024-03-15 10:20:30"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(c.got), c.want) << c.what;
  // Noon to noon across the start of daylight saving is only 23 hours, which is why the day
  // difference that follows is 0.
  EXPECT_EQ(CTime_SecondsDiff(CTime_AddDays(dstEve, 1), dstEve), 23 * 3600);
  EXPECT_EQ(CTime_DaysDiff(CTime_AddDays(dstEve, 1), dstEve), 0);  // 23 hours truncate
  // Two wall-clock days are 47 hours here, so the result truncates to -1 rather than -2.
  EXPECT_EQ(CTime_DaysDiff(dstEve, CTime_AddDays(dstEve, 2)), -1);
  // COleTime_WeeksDiff rounds and would give 2 for the same 12 days; the two families differ here.
  EXPECT_EQ(CTime_WeeksDiff(CTime(2024, 3, 13, 0, 0, 0), CTime(2024, 3, 1, 0, 0, 0)), 1);  // 12 days truncate
  EXPECT_EQ(CTime_QuartersDiff(CTime(2024, 3, 31, 0, 0, 0), CTime(2024, 1, 1, 0, 0, 0)), 0);
  EXPECT_EQ(CTime_QuartersDiff(CTime(2024, 4, 1, 0, 0, 0), CTime(2024, 3, 31, 0, 0, 0)), 1);
  EXPECT_EQ(CTime_MonthsDiff(CTime(2025, 1, 1, 0, 0, 0), CTime(2024, 12, 31, 0, 0, 0)), 1);
  EXPECT_TRUE(CTime_IsMonthTransistion(CTime(2025, 1, 15, 0, 0, 0), CTime(2024, 1, 20, 0, 0, 0)));
  EXPECT_TRUE(CTime_IsDayTransistion(CTime(2024, 2, 15, 0, 0, 0), CTime(2024, 1, 15, 0, 0, 0)));
  EXPECT_FALSE(CTime_IsDayTransistion(CTime(2024, 2, 15, 1, 0, 0), CTime(2024, 2, 15, 23, 0, 0)));
  EXPECT_TRUE(CTime_IsWeekTransistion(CTime(2024, 3, 18, 9, 0, 0), CTime(2024, 3, 18, 10, 0, 0)));
  EXPECT_FALSE(CTime_IsWeekTransistion(CTime(2024, 3, 18, 0, 0, 0), CTime(2024, 3, 24, 0, 0, 0)));
  EXPECT_TRUE(CTime_IsQuarterTransistion(CTime(0), CTime(0)));
  EXPECT_FALSE(CTime_IsQuarterTransistion(CTime(2024, 6, 30, 0, 0, 0), CTime(2024, 4, 1, 0, 0, 0)));
  EXPECT_EQ(CTime_GetQuarter(CTime(2024, 12, 31, 0, 0, 0)), 4);
  EXPECT_EQ(CTime_YYYYMMDD(CTime(2024, 3, 15, 23, 0, 0)), 20240315);
  // The input is a raw count of seconds, and the resulting date shows local time: 06:00 stays
  // 06:00.
  EXPECT_EQ(CTime2DATEnorm(CTime(2024, 3, 15, 6, 0, 0).GetTime()), D(2024, 3, 15, 6).m_dt);
  const COleDateTime back = CTime2COleTime(CTime(2024, 3, 15, 10, 20, 30));
  EXPECT_EQ(COleTime_YYYYMMDD(back), 20240315);
  EXPECT_EQ(back.GetHour(), 10);
}

TEST_F(CTimeFamily, BadFieldsRaise) {
  // Returns the error code of a COleException, or 0 when nothing is thrown. An exception of
  // another type is not caught here and fails the test.
  auto code = [](auto&& f) -> HRESULT {
    try {
      f();
    } catch (const COleException& e) {
      return e.m_sc;
    }
    return 0;
  };
  EXPECT_EQ(code([] { CTime(1969, 12, 30, 0, 0, 0); }), E_FAIL);
  EXPECT_EQ(code([] { CTime(1969, 12, 31, 12, 0, 0); }), 0);  // the earliest day that can be built
  EXPECT_EQ(code([] { CTime(2024, 13, 1, 0, 0, 0); }), E_FAIL);
  EXPECT_EQ(code([] { CTime(2024, 1, 32, 0, 0, 0); }), E_FAIL);
  EXPECT_EQ(code([] { CTime(2024, 1, 1, 24, 0, 0); }), E_FAIL);
  EXPECT_EQ(code([] { CTime(2024, 1, 1, 0, 60, 0); }), E_FAIL);
  // Day 30 is within 1 to 31, so this needs the length of the actual month to be checked, not just
  // the range.
  EXPECT_EQ(code([] { YYYYMMDD_CTime(20230230); }), E_FAIL);  // no such day
  EXPECT_EQ(code([] { COleTime2CTime(YYYYMMDD_COleTime(20230230)); }), E_FAIL);
  EXPECT_EQ(code([] { CTime_SoWeek(CTime(1970, 1, 1, 12, 0, 0)); }), E_FAIL);  // Monday is in 1969
  // Overflow is reported with a different code from bad fields. This many days, turned into
  // seconds, is far beyond 64 bits; the next case passes the limit by only 5 seconds.
  EXPECT_EQ(code([] { CTime_AddDays(CTime(2024, 1, 1, 0, 0, 0), INT64_MAX / 2); }), E_INVALIDARG);
  EXPECT_EQ(code([] { CTime_AddSeconds(CTime(INT64_MAX - 5), 10); }), E_INVALIDARG);
}
