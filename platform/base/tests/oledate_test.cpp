/*
 * Tests the conversion between calendar parts and OLE dates, which are doubles counting days from
 * 30 December 1899 with the time of day as the fraction. Dates are built from parts, compared with
 * known values and split again, so both directions are checked against each other. Further tests
 * cover rounding to seconds, refused input, the OleDateTime wrapper and time_t values, which
 * depend on the TZ variable in force.
 */
#include "platform/oledate.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

using plat::DateParts;

// The caller passes its own __LINE__, because a failure here would otherwise report only this
// helper's line. A failed conversion returns from the helper alone, and the calling test goes on
// to its next case.
void expect_parts(double date, int y, int mo, int d, int h, int mi, int s, int line) {
  DateParts p;
  ASSERT_TRUE(plat::ole_to_parts(date, p)) << "line " << line;
  EXPECT_EQ(p.year, y) << "line " << line;
  EXPECT_EQ(p.month, mo) << "line " << line;
  EXPECT_EQ(p.day, d) << "line " << line;
  EXPECT_EQ(p.hour, h) << "line " << line;
  EXPECT_EQ(p.minute, mi) << "line " << line;
  EXPECT_EQ(p.second, s) << "line " << line;
}

// Walks every day in order and compares each with the one before, so a skipped or doubled day
// shows up at once and not only as a failed round trip.
TEST(OleDate, EveryDayFrom1900To2100RoundTrips) {
  double prev_midnight = 0;
  int prev_dow = 0, prev_doy = 0, checked = 0;
  for (int y = 1900; y <= 2100; ++y) {
    for (int m = 1; m <= 12; ++m) {
      for (int d = 1; d <= plat::days_in_month(y, m); ++d, ++checked) {
        double midnight;
        ASSERT_TRUE(plat::ole_from_parts(y, m, d, 0, 0, 0, midnight)) << y << '-' << m << '-' << d;
        if (checked > 0) {
          // Whole numbers of this size are exact in a double, so plain equality holds.
          ASSERT_EQ(midnight, prev_midnight + 1) << y << '-' << m << '-' << d;
        }
        prev_midnight = midnight;

        // A different time of day on each day, the last second of the day included.
        const int h = checked % 24, mi = (checked * 7) % 60, s = checked % 5 == 0 ? 59 : (checked * 13) % 60;
        double when;
        // The time varies with the day counter: at checked = 5 it is 05:35:59.
        ASSERT_TRUE(plat::ole_from_parts(y, m, d, h, mi, s, when));
        DateParts p;
        ASSERT_TRUE(plat::ole_to_parts(when, p));
        ASSERT_TRUE(p.year == y && p.month == m && p.day == d && p.hour == h && p.minute == mi && p.second == s)
            << y << '-' << m << '-' << d << ' ' << h << ':' << mi << ':' << s << " came back " << p.year << '-'
            << p.month << '-' << p.day << ' ' << p.hour << ':' << p.minute << ':' << p.second;
        if (prev_dow) {
          // Days run from 1 to 7, and 7 % 7 + 1 wraps Saturday back to Sunday. The first day is
          // skipped because prev_dow is still 0.
          ASSERT_EQ(p.day_of_week, prev_dow % 7 + 1);
        }
        prev_dow = p.day_of_week;
        ASSERT_EQ(p.day_of_year, m == 1 && d == 1 ? 1 : prev_doy + 1);
        prev_doy = p.day_of_year;
        if (m == 12 && d == 31) {
          ASSERT_EQ(p.day_of_year, plat::is_leap_year(y) ? 366 : 365) << y;
        }
      }
    }
  }
  // 201 years of 365 days make 73365, plus 49 leap days; 1900 and 2100 have none, 2000 does.
  EXPECT_EQ(checked, 73414);
}

TEST(OleDate, AnchorsAndNegativeDates) {
  struct Case {
    int y, mo, d, h, mi, s;
    double ole;
    int line;
  } cases[] = {
      {1899, 12, 30, 0, 0, 0, 0.0, __LINE__},
      {1899, 12, 31, 6, 0, 0, 1.25, __LINE__},
      {1900, 1, 1, 0, 0, 0, 2.0, __LINE__},
      {2000, 1, 1, 12, 0, 0, 36526.5, __LINE__},
      // Before the epoch the day counts back, the time of day still forwards.
      {1899, 12, 29, 6, 0, 0, -1.25, __LINE__},
      {1899, 12, 28, 18, 0, 0, -2.75, __LINE__},
      {1899, 12, 30, 12, 0, 0, 0.5, __LINE__},
      {1800, 1, 1, 0, 0, 0, -36522.0, __LINE__},
      {100, 1, 1, 0, 0, 0, -657434.0, __LINE__},
      {100, 1, 1, 12, 0, 0, -657434.5, __LINE__},
      {9999, 12, 31, 0, 0, 0, 2958465.0, __LINE__},
  };
  for (const auto& c : cases) {
    double v;
    ASSERT_TRUE(plat::ole_from_parts(c.y, c.mo, c.d, c.h, c.mi, c.s, v)) << "line " << c.line;
    EXPECT_DOUBLE_EQ(v, c.ole) << "line " << c.line;
    // Each row is tested in both directions. For -1.25 the whole part selects 29 December and the
    // fraction 0.25 means 06:00, not six hours before midnight.
    expect_parts(c.ole, c.y, c.mo, c.d, c.h, c.mi, c.s, c.line);
  }
  // Between -1 and 0 the day is the epoch's own.
  expect_parts(-0.25, 1899, 12, 30, 6, 0, 0, __LINE__);
}

TEST(OleDate, RoundsToNearestSecond) {
  // One second as a fraction of a day, so each case can be placed just below or above a half
  // second.
  const double sec = 1.0 / 86400;
  expect_parts(0.5 + 0.4 * sec, 1899, 12, 30, 12, 0, 0, __LINE__);
  expect_parts(0.5 + 0.6 * sec, 1899, 12, 30, 12, 0, 1, __LINE__);
  expect_parts(1.0 - 0.2 * sec, 1899, 12, 31, 0, 0, 0, __LINE__);           // into the next day
  expect_parts(-1.0 - (1.0 - 0.2 * sec), 1899, 12, 30, 0, 0, 0, __LINE__);  // 29 Dec 23:59:59.8
  expect_parts(36526.0 + 86399.4 * sec, 2000, 1, 1, 23, 59, 59, __LINE__);
  // The largest accepted value must still read as the last second of 9999 and not round up into
  // the next year.
  expect_parts(plat::kOleMax, 9999, 12, 31, 23, 59, 59, __LINE__);
}

// The rows sit just outside each limit: years 99 and 10000, 29 February in the non-leap years 2023
// and 1900, hour 24, minute 60 and second 60.
TEST(OleDate, InvalidPartsAndValues) {
  struct Parts {
    int y, mo, d, h, mi, s;
  } bad[] = {
      {99, 12, 31, 0, 0, 0},  {10000, 1, 1, 0, 0, 0}, {2023, 2, 29, 0, 0, 0}, {1900, 2, 29, 0, 0, 0},
      {2024, 2, 30, 0, 0, 0}, {2024, 4, 31, 0, 0, 0}, {2024, 13, 1, 0, 0, 0}, {2024, 0, 1, 0, 0, 0},
      {2024, 1, 0, 0, 0, 0},  {2024, 1, 32, 0, 0, 0}, {2024, 1, 1, 24, 0, 0}, {2024, 1, 1, 0, 60, 0},
      {2024, 1, 1, 0, 0, 60}, {2024, 1, 1, -1, 0, 0},
  };
  for (const auto& b : bad) {
    double v = 123.0;
    EXPECT_FALSE(plat::ole_from_parts(b.y, b.mo, b.d, b.h, b.mi, b.s, v)) << b.y << '-' << b.mo << '-' << b.d;
  }
  double v;
  EXPECT_TRUE(plat::ole_from_parts(2024, 2, 29, 23, 59, 59, v));
  // 2000 divides by 400, so it has the 29 February that 1900 lacks.
  EXPECT_TRUE(plat::ole_from_parts(2000, 2, 29, 0, 0, 0, v));

  // The finite values lie one day beyond each end of the range, which runs from -657434 to
  // 2958465. The last starts inside it, but 86399.7 seconds round to 86400, a full day.
  const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), -657435.0, 2958466.0,
                           2958465.0 + 86399.7 / 86400};  // rounds into the year 10000
  for (double d : values) {
    DateParts p;
    EXPECT_FALSE(plat::ole_to_parts(d, p)) << d;
    EXPECT_FALSE(plat::OleDateTime(d).IsValid()) << d;
  }
}

TEST(OleDate, OleDateTimeAccessors) {
  plat::OleDateTime t(2024, 3, 1, 13, 45, 30);
  ASSERT_TRUE(t.IsValid());
  EXPECT_EQ(t.GetYear(), 2024);
  EXPECT_EQ(t.GetMonth(), 3);
  EXPECT_EQ(t.GetDay(), 1);
  EXPECT_EQ(t.GetHour(), 13);
  EXPECT_EQ(t.GetMinute(), 45);
  EXPECT_EQ(t.GetSecond(), 30);
  EXPECT_EQ(t.GetDayOfWeek(), 6);  // Friday
  // 31 days of January, 29 of February in a leap year, and 1 March make 61.
  EXPECT_EQ(t.GetDayOfYear(), 61);
  EXPECT_EQ(plat::OleDateTime(0.0).GetDayOfWeek(), 7);  // 30 Dec 1899 was a Saturday

  // A refused date leaves the object invalid instead of keeping the old value. The getters then
  // return -1, and a later good SetDate makes it usable again.
  EXPECT_FALSE(t.SetDate(2023, 2, 29));
  EXPECT_FALSE(t.IsValid());
  EXPECT_EQ(t.GetYear(), -1);
  EXPECT_EQ(t.GetDayOfWeek(), -1);
  EXPECT_TRUE(t.SetDate(2023, 2, 28));
  EXPECT_TRUE(t.IsValid());
  // A whole number: SetDate dropped the earlier 13:45:30.
  EXPECT_EQ(double(t), 44985.0);
}

// Sets TZ for one test and restores it.
class ScopedTz {
 public:
  explicit ScopedTz(const char* tz) {
    // m_had is kept apart from the text so that a TZ set to an empty string is restored as empty
    // and not removed.
    if (const char* old = std::getenv("TZ")) m_old = old, m_had = true;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTz() {
    if (m_had)
      setenv("TZ", m_old.c_str(), 1);
    else
      unsetenv("TZ");
    // The C library keeps its zone rules until tzset reads the variable again, so a restore
    // without it would leave the test's zone in force.
    tzset();
  }

 private:
  std::string m_old;
  bool m_had = false;
};

TEST(OleDate, TimeTInLocalTime) {
  {
    ScopedTz tz("UTC0");
    // 25569 is the day number of 1 January 1970.
    EXPECT_EQ(plat::ole_from_time_t(0), 25569.0);
    EXPECT_EQ(plat::ole_from_time_t(86400 + 6 * 3600), 25570.25);
    EXPECT_EQ(plat::ole_to_time_t(25569.5), std::time_t(43200));
  }
  {
    // In a POSIX TZ string the sign counts west of UTC, so -2 lies to the east.
    ScopedTz tz("XYZ-2");  // two hours east of UTC, no daylight saving
    EXPECT_DOUBLE_EQ(plat::ole_from_time_t(0), 25569.0 + 2.0 / 24);
    for (std::time_t t : {std::time_t(0), std::time_t(1000000000), std::time_t(1700000123)})
      EXPECT_EQ(plat::ole_to_time_t(plat::ole_from_time_t(t)), t);
  }
  // NaN has no time, and the result is the customary time_t error value.
  EXPECT_EQ(plat::ole_to_time_t(std::numeric_limits<double>::quiet_NaN()), std::time_t(-1));
}

TEST(OleDate, NowAndToday) {
  const double before = plat::ole_from_time_t(std::time(nullptr));
  const double now = plat::ole_now();
  const double after = plat::ole_from_time_t(std::time(nullptr));
  // The clock is read before and after, which brackets ole_now without a fixed tolerance. Equality
  // is allowed because the readings can fall in the same second.
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
  const double today = plat::ole_today();
  EXPECT_EQ(today, std::floor(today));
  // Reads the clock afresh: if midnight passed after now was taken, today would be later than now.
  EXPECT_LE(today, plat::ole_now());
  EXPECT_GT(today + 1, now);
  EXPECT_TRUE(plat::OleDateTime::GetCurrentTime().IsValid());
}

}  // namespace
