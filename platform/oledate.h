// OLE automation dates: a double counting days from 30 December 1899, the fraction the time of day.
// Negative dates follow the class library's rule: the integer part counts days before the epoch and
// the fraction still adds time forwards (-1.25 is 29 December 1899, 06:00).
#pragma once
#include <cstdint>
#include <ctime>

namespace plat {

struct DateParts {
  int year = 1899, month = 12, day = 30;  // month 1..12, day 1..31
  int hour = 0, minute = 0, second = 0;
  int day_of_week = 0;  // 1 Sunday .. 7 Saturday
  int day_of_year = 0;  // 1..366
};

constexpr double kOleMin = -657434.0;   // 1 January 100
constexpr double kOleMax = 2958465.99999;  // 31 December 9999

// False when the parts are outside 100..9999 or not a calendar date/time.
bool ole_from_parts(int year, int month, int day, int hour, int minute, int second, double& out);
// False for NaN or out-of-range dates. Rounds to the nearest second (23:59:59.6 is the next day's
// midnight, before the epoch too).
bool ole_to_parts(double date, DateParts& out);

// Days from 1 January 1970 of a proleptic Gregorian date, and back; valid for any year. Inline:
// charts convert dates for every bar in every period unit.
constexpr std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

constexpr void civil_from_days(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y = int(yoe + era * 400 + (m <= 2));
}

bool is_leap_year(int year);
int days_in_month(int year, int month);

// Local time.
double ole_now();
double ole_today();
double ole_from_time_t(std::time_t t);  // local time; NaN when t is outside the date range
std::time_t ole_to_time_t(double date);  // local time; -1 for an invalid date

// An OLE date with the class library's accessors. Status is invalid after a failed set.
class OleDateTime {
 public:
  OleDateTime() = default;
  explicit OleDateTime(double d) : m_dt(d) {}
  OleDateTime(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { SetDateTime(y, mo, d, h, mi, s); }

  static OleDateTime GetCurrentTime() { return OleDateTime(ole_now()); }

  bool SetDate(int y, int mo, int d) { return SetDateTime(y, mo, d, 0, 0, 0); }
  bool SetDateTime(int y, int mo, int d, int h, int mi, int s);
  bool IsValid() const;

  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  int GetDayOfWeek() const;  // 1 Sunday .. 7 Saturday
  int GetDayOfYear() const;
  bool GetParts(DateParts& p) const { return ole_to_parts(m_dt, p); }

  operator double() const { return m_dt; }
  double m_dt = 0.0;
  bool m_valid = true;
};

}  // namespace plat
