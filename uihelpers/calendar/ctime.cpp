// Calendar arithmetic on local-time second counts. Unlike the OLE-date family these raise the class
// library's exceptions instead of returning an invalid value.
#include <climits>
#include <cwchar>
#include <string>

#include "platform/oledate.h"
#include "platform/text.h"
#include "uihelpers/calendar/calendar_internal.h"
#include "uihelpers/coletime.h"

// Breaks a second count into local calendar fields, changes those fields and rebuilds a count
// through the checking constructor and mktime. Day, month, quarter and year shifts and the period
// starts and ends take this path, while hour, minute and second shifts add to the count directly.
// Code that builds a new time reads its fields through need_fields, which throws when the
// conversion fails. The getters, differences and transition tests use fields_of, which reports
// failure as zero fields instead.
const char* COleException::what() const noexcept {
  switch (m_sc) {
    case E_FAIL: return "OLE exception: E_FAIL";
    case E_INVALIDARG: return "OLE exception: E_INVALIDARG";
    case E_OUTOFMEMORY: return "OLE exception: E_OUTOFMEMORY";
    default: return "OLE exception";
  }
}

// Years before 1970 are refused except 31 December 1969, because in zones west of Greenwich the
// first seconds of the epoch still fall on that local day. The day is checked only against 31, so
// 31 April passes and mktime carries it to 1 May. Fields out of range raise E_FAIL; a time that
// cannot be represented raises E_INVALIDARG.
CTime::CTime(int year, int month, int day, int hour, int minute, int second, int dst) {
  bool beforeEpoch = year < 1970 && !(year == 1969 && month == 12 && day == 31);
  if (beforeEpoch || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59)
    throw COleException(E_FAIL);
  if (year > 1000000) throw COleException(E_INVALIDARG);
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = dst;
  t.tm_wday = -1;  // -1 is also a valid time, so success shows as a filled-in weekday
  std::time_t r = std::mktime(&t);
  if (r == std::time_t(-1) && t.tm_wday == -1) throw COleException(E_INVALIDARG);
  m_time = std::int64_t(r);
}

// Returns out itself on success, and null when out is null or localtime_r cannot express the count
// as a date.
struct tm* CTime::GetLocalTm(struct tm* out) const {
  if (!out) return nullptr;
  std::time_t tt = std::time_t(m_time);
  return localtime_r(&tt, out);
}

namespace {

// With ok false the fields stay 0, and month 0 then marks a date that could not be read.
struct LocalFields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int dow = 0;  // 1 Sunday .. 7 Saturday
  bool ok = false;
};

LocalFields fields_of(const CTime& t) {
  LocalFields f;
  struct tm tmv;
  if (!t.GetLocalTm(&tmv)) return f;
  f.year = tmv.tm_year + 1900;
  f.month = tmv.tm_mon + 1;
  f.day = tmv.tm_mday;
  f.hour = tmv.tm_hour;
  f.minute = tmv.tm_min;
  f.second = tmv.tm_sec;
  f.dow = tmv.tm_wday + 1;
  f.ok = true;
  return f;
}

LocalFields need_fields(const CTime& t) {
  LocalFields f = fields_of(t);
  if (!f.ok) throw COleException(E_INVALIDARG);
  return f;
}

// The bounds keep the casts to int from wrapping into a plausible date. The month is left to the
// constructor, which also refuses years before the epoch.
CTime build(std::int64_t y, std::int64_t mo, std::int64_t d, int h, int mi, int s) {
  if (y < INT_MIN / 2 || y > INT_MAX / 2 || d < INT_MIN / 2 || d > INT_MAX / 2) throw COleException(E_INVALIDARG);
  return CTime(int(y), int(mo), int(d), h, mi, s);
}

// Month 0 comes from a failed conversion and needs its own case: (0 - 1) / 3 truncates to 0, which
// would otherwise give quarter 1.
int quarter_of(int month) { return month >= 1 ? (month - 1) / 3 + 1 : 0; }
int first_month_of_quarter(int month) { return ((month - 1) / 3) * 3 + 1; }

}  // namespace

int CTime::GetYear() const { return fields_of(*this).year; }
int CTime::GetMonth() const { return fields_of(*this).month; }
int CTime::GetDay() const { return fields_of(*this).day; }
int CTime::GetHour() const { return fields_of(*this).hour; }
int CTime::GetMinute() const { return fields_of(*this).minute; }
int CTime::GetSecond() const { return fields_of(*this).second; }
int CTime::GetDayOfWeek() const { return fields_of(*this).dow; }

// Adds n to the day of the month and then carries into months and years: 30 January plus 5 is day
// 35, less 31 is 4 February.
CTime CTime_AddDays(const CTime& t, std::int64_t n) {
  LocalFields f = need_fields(t);
  std::int64_t y = f.year;
  int m = f.month;
  std::int64_t day = std::int64_t(f.day) + n;
  // Every 400 years hold 146097 days: skip whole cycles before stepping month by month.
  constexpr std::int64_t kCycle = 146097;
  if (day > kCycle || day < -kCycle) {
    // The division truncates towards zero, so the remaining day keeps its sign and one of the two
    // loops below finishes the job. A jump of whole cycles leaves the leap-year pattern unchanged.
    std::int64_t k = day / kCycle;
    if (k > 100000 || k < -100000) throw COleException(E_INVALIDARG);
    y += 400 * k;
    day -= kCycle * k;
  }
  while (day > DaysInMonth(int(y), m)) {
    day -= DaysInMonth(int(y), m);
    if (++m > 12) {
      m = 1;
      ++y;
    }
  }
  // Day 0 is the last day of the month before, so the month steps back before its length is added:
  // 1 March 2023 less 1 gives day 0, then 28 February.
  while (day < 1) {
    if (--m < 1) {
      m = 12;
      --y;
    }
    day += DaysInMonth(int(y), m);
  }
  return build(y, m, day, f.hour, f.minute, f.second);
}

CTime CTime_AddWeeks(const CTime& t, std::int64_t n) {
  // Checked before multiplying, so 7 * n cannot overflow.
  if (n > INT64_MAX / 8 || n < INT64_MIN / 8) throw COleException(E_INVALIDARG);
  return CTime_AddDays(t, 7 * n);
}

CTime CTime_AddMonths(const CTime& t, std::int64_t n) {
  LocalFields f = need_fields(t);
  if (n > 12000000 || n < -12000000) throw COleException(E_INVALIDARG);
  // Months are counted as year * 12 + month, and the 1 taken off below keeps December in its own
  // year: 2023 * 12 + 12 is 24288, 24287 / 12 is 2023, leaving month 12.
  std::int64_t total = std::int64_t(f.year) * 12 + f.month + n;
  std::int64_t ny = vcal::floor_div(total - 1, 12);
  std::int64_t nm = total - ny * 12;
  if (ny < INT_MIN / 2 || ny > INT_MAX / 2) throw COleException(E_INVALIDARG);
  int dim = DaysInMonth(int(ny), int(nm));
  // The day is cut to the length of the target month, so 31 January plus one month is the last day
  // of February.
  return build(ny, nm, f.day < dim ? f.day : dim, f.hour, f.minute, f.second);
}

CTime CTime_AddQuarters(const CTime& t, std::int64_t n) {
  // Three times this limit is exactly the limit of CTime_AddMonths.
  if (n > 4000000 || n < -4000000) throw COleException(E_INVALIDARG);
  return CTime_AddMonths(t, 3 * n);
}

// The day is not cut to the month here: 29 February 2024 plus 1 reaches mktime as 29 February 2025
// and becomes 1 March.
CTime CTime_AddYears(const CTime& t, std::int64_t n) {
  LocalFields f = need_fields(t);
  if (n > 1000000 || n < -1000000) throw COleException(E_INVALIDARG);
  return build(std::int64_t(f.year) + n, f.month, f.day, f.hour, f.minute, f.second);
}

namespace {
// Adds elapsed seconds, so the local clock reading can shift across a daylight saving change.
// Overflow in either the product or the sum throws.
CTime add_seconds(const CTime& t, std::int64_t n, std::int64_t unit) {
  std::int64_t delta;
  std::int64_t sum;
  if (__builtin_mul_overflow(n, unit, &delta) || __builtin_add_overflow(t.GetTime(), delta, &sum))
    throw COleException(E_INVALIDARG);
  return CTime(sum);
}
}  // namespace

CTime CTime_AddHours(const CTime& t, std::int64_t n) { return add_seconds(t, n, 3600); }
CTime CTime_AddMinutes(const CTime& t, std::int64_t n) { return add_seconds(t, n, 60); }
CTime CTime_AddSeconds(const CTime& t, std::int64_t n) { return add_seconds(t, n, 1); }

CTime CTime_SoDay(const CTime& t) {
  LocalFields f = need_fields(t);
  return build(f.year, f.month, f.day, 0, 0, 0);
}

CTime CTime_EoDay(const CTime& t) {
  LocalFields f = need_fields(t);
  return build(f.year, f.month, f.day, 23, 59, 59);
}

// Weeks run from Monday to Sunday: Wednesday (4) goes back 2 days and Sunday (1) goes back 6. The
// time of day is kept, unlike in the other period starts here.
CTime CTime_SoWeek(const CTime& t) {
  LocalFields f = need_fields(t);
  return CTime_AddDays(t, f.dow == 1 ? -6 : 2 - f.dow);
}

CTime CTime_EoWeek(const CTime& t) {
  LocalFields f = need_fields(t);
  CTime end = build(f.year, f.month, f.day, 23, 59, 59);
  // Sunday is already the last day; Wednesday (4) moves on by 4.
  return CTime_AddDays(end, f.dow == 1 ? 0 : 8 - f.dow);
}

CTime CTime_SoMonth(const CTime& t) {
  LocalFields f = need_fields(t);
  return build(f.year, f.month, 1, 0, 0, 0);
}

CTime CTime_EoMonth(const CTime& t) {
  LocalFields f = need_fields(t);
  return build(f.year, f.month, DaysInMonth(f.year, f.month), 23, 59, 59);
}

CTime CTime_SoQuarter(const CTime& t) {
  LocalFields f = need_fields(t);
  return build(f.year, first_month_of_quarter(f.month), 1, 0, 0, 0);
}

CTime CTime_EoQuarter(const CTime& t) {
  LocalFields f = need_fields(t);
  // The first month is at most 10, so the last stays within the year: August gives 7, then 9.
  int last = first_month_of_quarter(f.month) + 2;
  return build(f.year, last, DaysInMonth(f.year, last), 23, 59, 59);
}

CTime CTime_SoYear(const CTime& t) {
  LocalFields f = need_fields(t);
  return build(f.year, 1, 1, 0, 0, 0);
}

CTime CTime_EoYear(const CTime& t) {
  LocalFields f = need_fields(t);
  return build(f.year, 12, 31, 23, 59, 59);
}

int CTime_GetQuarter(const CTime& t) { return quarter_of(fields_of(t).month); }

std::int64_t CTime_SecondsDiff(const CTime& a, const CTime& b) {
  // Wraps rather than traps on absurd inputs.
  return std::int64_t(std::uint64_t(a.GetTime()) - std::uint64_t(b.GetTime()));
}
// These count full blocks of elapsed time, truncated towards zero, not calendar boundaries: 23:00
// to 01:00 the next day is 0 days. Eleven days make 1 week here, where COleTime_WeeksDiff rounds
// to 2.
std::int64_t CTime_DaysDiff(const CTime& a, const CTime& b) { return CTime_SecondsDiff(a, b) / 86400; }
std::int64_t CTime_WeeksDiff(const CTime& a, const CTime& b) { return CTime_SecondsDiff(a, b) / 604800; }
std::int64_t CTime_HoursDiff(const CTime& a, const CTime& b) { return CTime_SecondsDiff(a, b) / 3600; }
std::int64_t CTime_MinutesDiff(const CTime& a, const CTime& b) { return CTime_SecondsDiff(a, b) / 60; }

// Counts calendar months whatever the days, so 31 January to 1 February is 1.
std::int64_t CTime_MonthsDiff(const CTime& a, const CTime& b) {
  LocalFields fa = fields_of(a), fb = fields_of(b);
  return (std::int64_t(fa.year) - fb.year) * 12 + fa.month - fb.month;
}

std::int64_t CTime_QuartersDiff(const CTime& a, const CTime& b) {
  LocalFields fa = fields_of(a), fb = fields_of(b);
  // Numbering quarters as year * 4 + quarter makes neighbours differ by 1 across a year end: 2024
  // * 4 + 1 less 2023 * 4 + 4 is 1.
  return (std::int64_t(fa.year) * 4 + quarter_of(fa.month)) - (std::int64_t(fb.year) * 4 + quarter_of(fb.month));
}

std::int64_t CTime_YearsDiff(const CTime& a, const CTime& b) {
  return std::int64_t(fields_of(a).year) - fields_of(b).year;
}

bool CTime_IsDayTransistion(const CTime& a, const CTime& b) {
  LocalFields fa = fields_of(a), fb = fields_of(b);
  return fa.year != fb.year || fa.month != fb.month || fa.day != fb.day;
}

bool CTime_IsWeekTransistion(const CTime& a, const CTime& b) {
  // A first time below 1 counts as a transition whatever b is; the month and quarter tests do the
  // same, the day and year tests do not.
  if (a.GetTime() < 1) return true;
  // The week start keeps the time of day, so compare (Monday, time of day) without building a time.
  auto start = [](const CTime& t) {
    LocalFields f = fields_of(t);
    if (!f.ok) return std::int64_t(0);
    std::int64_t monday = plat::days_from_civil(f.year, f.month, f.day) - (f.dow == 1 ? 6 : f.dow - 2);
    // Because the time of day is part of the key, two times in one week compare equal only when
    // their clock times match too.
    return monday * 86400 + f.hour * 3600 + f.minute * 60 + f.second;
  };
  return start(a) != start(b);
}

bool CTime_IsMonthTransistion(const CTime& a, const CTime& b) {
  if (a.GetTime() < 1) return true;
  LocalFields fa = fields_of(a), fb = fields_of(b);
  return fa.year != fb.year || fa.month != fb.month;
}

bool CTime_IsQuarterTransistion(const CTime& a, const CTime& b) {
  if (a.GetTime() < 1) return true;
  LocalFields fa = fields_of(a), fb = fields_of(b);
  return fa.year != fb.year || quarter_of(fa.month) != quarter_of(fb.month);
}

bool CTime_IsYearTransistion(const CTime& a, const CTime& b) { return fields_of(a).year != fields_of(b).year; }

int CTime_YYYYMMDD(const CTime& t) {
  LocalFields f = fields_of(t);
  return f.year * 10000 + f.month * 100 + f.day;
}

// 20240229 splits into 2024, 2 and 29. A month outside 1 to 12 has 0 days in DaysInMonth, so the
// day check rejects it as well.
CTime YYYYMMDD_CTime(int n) {
  int y = n / 10000, m = (n / 100) % 100, d = n % 100;
  // A day the month does not have is bad input, not a date in the next month.
  if (n <= 0 || d < 1 || d > DaysInMonth(y, m)) throw COleException(E_FAIL);
  return CTime(y, m, d, 0, 0, 0);
}

void CTime_Print(const CTime& t, std::FILE* stream, const wchar_t* format) {
  if (!stream) return;
  struct tm tmv;
  std::wstring text;
  if (t.GetLocalTm(&tmv)) {
    wchar_t buf[128];
    // wcsftime returns 0 when the result does not fit and leaves the buffer unspecified, so the
    // text is taken by count and comes out empty. A time that cannot be converted also prints
    // nothing.
    std::size_t n = std::wcsftime(buf, 128, format ? format : L"", &tmv);
    text.assign(buf, n);
  }
  std::fputs(plat::to_utf8(text).c_str(), stream);
}
