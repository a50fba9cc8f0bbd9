/*
 * Converts between calendar parts, time_t and OLE dates, which are doubles whose whole part counts
 * days from 30 December 1899 and whose fraction is the time of day. ole_from_parts and
 * ole_to_parts hold the rules, and the time_t helpers and OleDateTime go through them, so all
 * share the range of years 100 to 9999 and a resolution of one second.
 */
#include "platform/oledate.h"

#include <cmath>
#include <limits>

namespace plat {

namespace {

const std::int64_t kEpoch = days_from_civil(1899, 12, 30);  // day 0 of OLE dates
constexpr std::int64_t kFirstDay = -657434;                 // 1 January 100
constexpr std::int64_t kLastDay = 2958465;                  // 31 December 9999

}  // namespace

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

bool ole_from_parts(int year, int month, int day, int hour, int minute, int second, double& out) {
  if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) ||
      hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    return false;
  // For 29 December 1899 at 06:00, days is -1 and time is 0.25, which is stored as -1.25 and not
  // -0.75.
  const std::int64_t days = days_from_civil(year, month, day) - kEpoch;
  const double time = double(hour * 3600 + minute * 60 + second) / 86400.0;
  // Before the epoch the integer part counts days backwards but the time still runs forwards.
  out = days >= 0 ? double(days) + time : double(days) - time;
  return true;
}

// Writes out only on success. Weekdays run from 1 for Sunday: day 0 gives (0 + 6) % 7 + 1 = 7, and
// the second modulo in that formula keeps days before the epoch in range.
bool ole_to_parts(double date, DateParts& out) {
  if (!std::isfinite(date)) return false;
  // Truncating toward zero undoes the mirrored fraction: -1.25 splits into day -1 and 0.25 of a
  // day, 21600 seconds or 06:00.
  const double whole = std::trunc(date);
  if (whole < double(kFirstDay) || whole > double(kLastDay)) return false;
  auto days = static_cast<std::int64_t>(whole);
  auto secs = static_cast<std::int64_t>(std::llround(std::fabs(date - whole) * 86400.0));
  // For example, 45000.999999 leaves 86399.91 seconds, which rounds to 86400 and becomes day 45001
  // at 00:00.
  if (secs >= 86400) {  // rounded up to the next midnight: the next calendar day
    secs -= 86400;
    ++days;
    if (days > kLastDay) return false;
  }
  const std::int64_t serial = days + kEpoch;
  DateParts p;
  civil_from_days(serial, p.year, p.month, p.day);
  p.hour = int(secs / 3600);
  p.minute = int(secs / 60 % 60);
  p.second = int(secs % 60);
  // Day 0 (30 December 1899) was a Saturday.
  p.day_of_week = int(((days + 6) % 7 + 7) % 7) + 1;
  p.day_of_year = int(serial - days_from_civil(p.year, 1, 1)) + 1;
  out = p;
  return true;
}

// Uses local time. A leap second is clamped to 59 because ole_from_parts rejects 60, and a time
// that cannot be converted gives NaN.
double ole_from_time_t(std::time_t t) {
  std::tm tm{};
  double out;
  if (!localtime_r(&t, &tm) ||
      !ole_from_parts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                      tm.tm_sec > 59 ? 59 : tm.tm_sec, out))
    return std::numeric_limits<double>::quiet_NaN();
  return out;
}

// The -1 returned on failure is also the value of the second before the 1970 epoch, so it is
// ambiguous for that one date.
std::time_t ole_to_time_t(double date) {
  DateParts p;
  if (!ole_to_parts(date, p)) return std::time_t(-1);
  std::tm tm{};
  tm.tm_year = p.year - 1900;
  tm.tm_mon = p.month - 1;
  tm.tm_mday = p.day;
  tm.tm_hour = p.hour;
  tm.tm_min = p.minute;
  tm.tm_sec = p.second;
  // Lets mktime work out whether daylight saving applies on that date.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

double ole_now() { return ole_from_time_t(std::time(nullptr)); }

double ole_today() {
  const double now = ole_now();
  DateParts p;
  double out = now;
  if (ole_to_parts(now, p)) ole_from_parts(p.year, p.month, p.day, 0, 0, 0, out);
  return out;
}

bool OleDateTime::SetDateTime(int y, int mo, int d, int h, int mi, int s) {
  double v;
  m_valid = ole_from_parts(y, mo, d, h, mi, s, v);
  // A rejected date leaves the old m_dt in place, but m_valid makes the getters ignore it.
  if (m_valid) m_dt = v;
  return m_valid;
}

bool OleDateTime::IsValid() const {
  DateParts p;
  return m_valid && ole_to_parts(m_dt, p);
}

// A component of an invalid date reads as -1.
#define OLE_GETTER(name, field)              \
  int OleDateTime::name() const {            \
    DateParts p;                             \
    if (!m_valid || !ole_to_parts(m_dt, p)) \
      return -1;                             \
    return p.field;                          \
  }
OLE_GETTER(GetYear, year)
OLE_GETTER(GetMonth, month)
OLE_GETTER(GetDay, day)
OLE_GETTER(GetHour, hour)
OLE_GETTER(GetMinute, minute)
OLE_GETTER(GetSecond, second)
OLE_GETTER(GetDayOfWeek, day_of_week)
OLE_GETTER(GetDayOfYear, day_of_year)
#undef OLE_GETTER

}  // namespace plat
