// Calendar arithmetic on OLE dates. Nothing here throws: impossible fields give an invalid date, and a
// component read from an invalid date counts as -1.
#include <algorithm>
#include <cmath>
#include <cwchar>
#include <limits>
#include <string>

#include "platform/text.h"
#include "uihelpers/calendar/calendar_internal.h"
#include "uihelpers/coletime.h"

namespace vcal {

// Dates before 30 December 1899 keep their time of day counting forwards from the (negative) day,
// so plain subtraction is wrong across the epoch; arithmetic runs on a linear scale instead.
double to_linear(double d) {
  if (d >= 0) return d;
  double whole = std::trunc(d);
  return 2 * whole - d;
}

double from_linear(double l) {
  if (l >= 0) return l;
  double day = std::floor(l);
  return day - (l - day);
}

namespace {

// Calendar conversions done inline: charts run them for every bar in every period unit. They
// follow the platform's OLE date rules exactly (seconds rounded to the nearest, days before the
// epoch counting backwards with the time running forwards); the tests hold them to the platform's
// accessors.
constexpr std::int64_t kEpochDays = -25569;  // 30 December 1899, days from 1 January 1970
constexpr std::int64_t kFirstDay = -657434;  // 1 January 100
constexpr std::int64_t kLastDay = 2958465;   // 31 December 9999

using plat::civil_from_days;
using plat::days_from_civil;

}  // namespace

namespace {

bool split(double date, Parts& out) {
  if (!std::isfinite(date)) return false;
  const double whole = std::trunc(date);
  if (whole < double(kFirstDay) || whole > double(kLastDay)) return false;
  std::int64_t days = std::int64_t(whole);
  const double x = std::fabs(date - whole) * 86400.0;
  std::int64_t secs = std::int64_t(x);
  if (x - double(secs) >= 0.5) ++secs;  // nearest second, halves away from zero
  if (secs >= 86400) {                  // rounded up to the next midnight
    secs -= 86400;
    if (++days > kLastDay) return false;
  }
  int y, m, d;
  civil_from_days(days + kEpochDays, y, m, d);
  const int hour = int(secs / 3600), minute = int(secs / 60 % 60), second = int(secs % 60);
  const int dow = int(((days + 6) % 7 + 7) % 7) + 1;  // day 0 was a Saturday
  out.year = y;
  out.month = m;
  out.day = d;
  out.hour = hour;
  out.minute = minute;
  out.second = second;
  out.dow = dow;
  out.days = days;
  return true;
}

// Period code asks for the fields of one bar's date several times in a row (start, end, index),
// so each thread remembers the last two dates it split.
struct SplitCache {
  double date[2] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
  Parts parts[2];
  unsigned recent = 0;  // the slot used last
};
__attribute__((tls_model("initial-exec"))) thread_local SplitCache t_cache;

}  // namespace

const Parts* fields_of(const COleDateTime& t) {
  if (!t.m_valid) return nullptr;
  SplitCache& c = t_cache;
  // NaN never compares equal, so an empty slot never hits.
  for (unsigned slot = 0; slot < 2; ++slot) {
    if (c.date[slot] == t.m_dt) {
      c.recent = slot;
      return &c.parts[slot];
    }
  }
  // The slot used last stays intact, so the fields of two dates can be held at once.
  unsigned slot = c.recent ^ 1u;
  c.date[slot] = std::numeric_limits<double>::quiet_NaN();
  if (!split(t.m_dt, c.parts[slot])) return nullptr;
  c.recent = slot;
  c.date[slot] = t.m_dt;
  return &c.parts[slot];
}

bool parts_of(const COleDateTime& t, Parts& p) {
  const Parts* f = fields_of(t);
  p = f ? *f : Parts{};
  return f != nullptr;
}

// Fields that are not a calendar date and time give an invalid date.
COleDateTime make(std::int64_t y, std::int64_t mo, std::int64_t d, int h, int mi, int s) {
  COleDateTime r;
  r.m_dt = 0;
  r.m_valid = false;
  if (y < 100 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(int(y), int(mo)) || h < 0 || h > 23 ||
      mi < 0 || mi > 59 || s < 0 || s > 59)
    return r;
  const std::int64_t days = days_from_civil(y, int(mo), int(d)) - kEpochDays;
  const double time = double(h * 3600 + mi * 60 + s) / 86400.0;
  r.m_dt = days >= 0 ? double(days) + time : double(days) - time;
  r.m_valid = true;
  return r;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

bool is_trading_day(int dow, int weekType) {
  // dow: 1 Sunday .. 7 Saturday
  if (weekType == 5) return dow >= 2 && dow <= 6;
  if (weekType == 6) return dow >= 2;
  return true;
}

}  // namespace vcal

using namespace vcal;

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return kDays[month - 1];
}

COleDateTime COleTime_AddDays(const COleDateTime& t, std::int64_t n) {
  COleDateTime r;
  r.m_dt = from_linear(to_linear(t.m_dt) + double(n));
  r.m_valid = t.m_valid && std::isfinite(t.m_dt) && r.m_dt >= plat::kOleMin && r.m_dt <= plat::kOleMax;
  return r;
}

COleDateTime COleTime_AddWeeks(const COleDateTime& t, std::int64_t n) { return COleTime_AddDays(t, 7 * n); }

COleDateTime COleTime_AddMonths(const COleDateTime& t, std::int64_t n) {
  Parts p;
  if (!parts_of(t, p)) return make(0, 0, 0, 0, 0, 0);
  if (n > 200000 || n < -200000) return make(0, 0, 0, 0, 0, 0);  // far outside the date range
  std::int64_t total = std::int64_t(p.year) * 12 + p.month + n;
  std::int64_t ny = floor_div(total - 1, 12);
  std::int64_t nm = total - ny * 12;
  if (ny < 100 || ny > 9999) return make(0, 0, 0, 0, 0, 0);
  int day = std::min(p.day, DaysInMonth(int(ny), int(nm)));
  return make(ny, nm, day, p.hour, p.minute, p.second);
}

COleDateTime COleTime_AddQuarters(const COleDateTime& t, std::int64_t n) {
  if (n > 100000 || n < -100000) return make(0, 0, 0, 0, 0, 0);
  return COleTime_AddMonths(t, 3 * n);
}

COleDateTime COleTime_AddYears(const COleDateTime& t, std::int64_t n) {
  Parts p;
  if (!parts_of(t, p) || n > 10000 || n < -10000) return make(0, 0, 0, 0, 0, 0);
  return make(p.year + n, p.month, p.day, p.hour, p.minute, p.second);
}

COleDateTime COleTime_AddPUnits(const COleDateTime& t, int unit, std::int64_t n) {
  switch (unit) {
    case PU_YEARLY: return COleTime_AddYears(t, n);
    case PU_QUARTERLY: return COleTime_AddQuarters(t, n);
    case PU_MONTHLY: return COleTime_AddMonths(t, n);
    case PU_WEEKLY: return COleTime_AddWeeks(t, n);
    case PU_DAILY: return COleTime_AddDays(t, n);
    default: return t;
  }
}

COleDateTime COleTime_AddDaysInWeek(const COleDateTime& t, int weekType, std::int64_t n) {
  if (weekType == 7) return COleTime_AddDays(t, n);
  if (weekType != 5 && weekType != 6) {
    // No such week: an invalid date rather than a guess.
    COleDateTime r = t;
    r.m_valid = false;
    return r;
  }
  if (n == 0) return t;
  COleDateTime r = COleTime_AddDays(t, 7 * (n / weekType));
  std::int64_t rest = n % weekType;
  if (rest == 0) return r;
  Parts p;
  if (!parts_of(r, p)) return r;
  int step = rest > 0 ? 1 : -1;
  int dow = p.dow;
  std::int64_t days = 0;
  while (rest != 0) {
    days += step;
    dow = ((dow - 1 + step + 7) % 7) + 1;
    if (is_trading_day(dow, weekType)) rest -= step;
  }
  return COleTime_AddDays(r, days);
}

namespace {

int weekend_back(int dow, int weekType) {
  if (weekType == 5) return dow == 7 ? 1 : dow == 1 ? 2 : 0;
  if (weekType == 6) return dow == 1 ? 1 : 0;
  return 0;
}

int first_month_of_quarter(int month) { return ((month - 1) / 3) * 3 + 1; }

COleDateTime invalid_date() { return make(0, 0, 0, 0, 0, 0); }

}  // namespace

// Period starts and ends are counted in days from the date's own day number, which spares a
// conversion from calendar fields for every bar.
namespace {

COleDateTime at_day(std::int64_t days, int secs) {
  COleDateTime r;
  r.m_valid = days >= kFirstDay && days <= kLastDay;
  if (!r.m_valid) {
    r.m_dt = 0;
    return r;
  }
  const double time = secs ? double(secs) / 86400.0 : 0.0;
  r.m_dt = days >= 0 ? double(days) + time : double(days) - time;
  return r;
}

constexpr int kEndOfDay = 23 * 3600 + 59 * 60 + 59;

int day_of_year(const Parts& p) {
  static const int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  return kBefore[p.month - 1] + p.day + (p.month > 2 && DaysInMonth(p.year, 2) == 29 ? 1 : 0);
}

// Days from the first of t's quarter to t's day.
int into_quarter(const Parts& p) {
  int days = p.day - 1;
  for (int m = first_month_of_quarter(p.month); m < p.month; ++m) days += DaysInMonth(p.year, m);
  return days;
}

int quarter_length(const Parts& p) {
  int first = first_month_of_quarter(p.month);
  return DaysInMonth(p.year, first) + DaysInMonth(p.year, first + 1) + DaysInMonth(p.year, first + 2);
}

}  // namespace

COleDateTime COleTime_SoDay(const COleDateTime& t, int weekType) {
  const Parts* f = fields_of(t);
  if (!f) return invalid_date();
  const Parts& p = *f;
  return at_day(p.days - weekend_back(p.dow, weekType), 0);
}

COleDateTime COleTime_EoDay(const COleDateTime& t, int weekType) {
  const Parts* f = fields_of(t);
  if (!f) return invalid_date();
  const Parts& p = *f;
  return at_day(p.days - weekend_back(p.dow, weekType), kEndOfDay);
}

COleDateTime COleTime_SoWeek(const COleDateTime& t) {
  Parts p;
  if (!parts_of(t, p)) return invalid_date();
  return COleTime_AddDays(t, p.dow == 1 ? -6 : 2 - p.dow);
}

COleDateTime COleTime_EoWeek(const COleDateTime& t) {
  const Parts* f = fields_of(t);
  if (!f) return invalid_date();
  const Parts& p = *f;
  return at_day(p.days + (p.dow == 1 ? 0 : 8 - p.dow), kEndOfDay);
}

COleDateTime COleTime_SoMonth(const COleDateTime& t) {
  const Parts* f = fields_of(t);
  if (!f) return invalid_date();
  const Parts& p = *f;
  return at_day(p.days - (p.day - 1), 0);
}

COleDateTime COleTime_EoMonth(const COleDateTime& t) {
  const Parts* f = fields_of(t);
  if (!f) return invalid_date();
  const Parts& p = *f;
  return at_day(p.days + (DaysInMonth(p.year, p.month) - p.day), kEndOfDay);
}

COleDateTime COleTime_SoQuarter(const COleDateTime& t) {
  const Parts* f = fields_of(t);
  if (!f) return invalid_date();
  const Parts& p = *f;
  return at_day(p.days - into_quarter(p), 0);
}

COleDateTime COleTime_EoQuarter(const COleDateTime& t) {
  const Parts* f = fields_of(t);
  if (!f) return invalid_date();
  const Parts& p = *f;
  return at_day(p.days + (quarter_length(p) - 1 - into_quarter(p)), kEndOfDay);
}

COleDateTime COleTime_SoYear(const COleDateTime& t) {
  const Parts* f = fields_of(t);
  if (!f) return invalid_date();
  const Parts& p = *f;
  return at_day(p.days - (day_of_year(p) - 1), 0);
}

COleDateTime COleTime_EoYear(const COleDateTime& t) {
  const Parts* f = fields_of(t);
  if (!f) return invalid_date();
  const Parts& p = *f;
  return at_day(p.days + (365 + (DaysInMonth(p.year, 2) == 29) - day_of_year(p)), kEndOfDay);
}

int COleTime_GetQuarter(const COleDateTime& t) {
  Parts p;
  if (!parts_of(t, p)) return 0;
  return (p.month - 1) / 3 + 1;
}

namespace {

// Whole units from b to a: the span rounded to the nearest second, then truncated.
std::int64_t whole_units(const COleDateTime& a, const COleDateTime& b, double perDay) {
  double span = to_linear(a.m_dt) - to_linear(b.m_dt);
  constexpr double kHalfSecond = 0.5 / 86400.0;
  span += span >= 0 ? kHalfSecond : -kHalfSecond;
  const double units = std::trunc(span * perDay);
  // an invalid date's span (infinite, not a number, beyond any count) has no count: the smallest,
  // as the processor's own conversion gives it, without the undefined conversion
  if (!(units >= -9.2e18 && units <= 9.2e18)) return std::numeric_limits<std::int64_t>::min();
  return std::int64_t(units);
}

std::int64_t trading_days(const COleDateTime& a, const COleDateTime& b, int weekType) {
  if (to_linear(b.m_dt) > to_linear(a.m_dt)) return -trading_days(b, a, weekType);
  std::int64_t count = COleTime_DaysDiff(a, b) + 1;  // both ends included
  std::int64_t result = (count / 7) * weekType;
  const Parts* f = fields_of(b);
  int dow = f ? f->dow : 1;
  for (std::int64_t i = 0; i < count % 7; ++i) {
    if (is_trading_day(dow, weekType)) ++result;
    dow = dow % 7 + 1;
  }
  return result;
}

}  // namespace

std::int64_t COleTime_DaysDiff(const COleDateTime& a, const COleDateTime& b) { return whole_units(a, b, 1); }
std::int64_t COleTime_HoursDiff(const COleDateTime& a, const COleDateTime& b) { return whole_units(a, b, 24); }
std::int64_t COleTime_MinutesDiff(const COleDateTime& a, const COleDateTime& b) { return whole_units(a, b, 1440); }
std::int64_t COleTime_SecondsDiff(const COleDateTime& a, const COleDateTime& b) { return whole_units(a, b, 86400); }

std::int64_t COleTime_DaysDiff5(const COleDateTime& a, const COleDateTime& b) { return trading_days(a, b, 5); }
std::int64_t COleTime_DaysDiff6(const COleDateTime& a, const COleDateTime& b) { return trading_days(a, b, 6); }

std::int64_t COleTime_WeeksDiff(const COleDateTime& a, const COleDateTime& b) {
  std::int64_t days = COleTime_DaysDiff(a, b);
  std::int64_t mag = days < 0 ? -days : days;
  std::int64_t weeks = (2 * mag + 7) / 14;  // nearest whole week
  return days < 0 ? -weeks : weeks;
}

std::int64_t COleTime_MonthsDiff(const COleDateTime& a, const COleDateTime& b) {
  static const Parts kInvalid;
  const Parts* fa = fields_of(a);
  const Parts* fb = fields_of(b);
  const Parts& pa = fa ? *fa : kInvalid;
  const Parts& pb = fb ? *fb : kInvalid;
  return (std::int64_t(pa.year) - pb.year) * 12 + pa.month - pb.month;
}

// Calendar quarters between the two dates: each date's quarter is numbered year x 4 + quarter, so
// two dates of one quarter give 0 and adjacent quarters 1 whatever the days.
std::int64_t COleTime_QuartersDiff(const COleDateTime& a, const COleDateTime& b) {
  static const Parts kInvalid;
  const Parts* fa = fields_of(a);
  const Parts* fb = fields_of(b);
  const Parts& pa = fa ? *fa : kInvalid;
  const Parts& pb = fb ? *fb : kInvalid;
  // An invalid date has quarter 0.
  std::int64_t qa = std::int64_t(pa.year) * 4 + (fa ? (pa.month - 1) / 3 + 1 : 0);
  std::int64_t qb = std::int64_t(pb.year) * 4 + (fb ? (pb.month - 1) / 3 + 1 : 0);
  return qa - qb;
}

std::int64_t COleTime_YearsDiff(const COleDateTime& a, const COleDateTime& b) {
  const Parts* fa = fields_of(a);
  const Parts* fb = fields_of(b);
  return std::int64_t(fa ? fa->year : -1) - (fb ? fb->year : -1);
}

namespace {

// Period starts are equal when they are the same second.
bool same_start(const COleDateTime& x, const COleDateTime& y) {
  if (x.m_valid != y.m_valid) return false;
  return std::fabs(to_linear(x.m_dt) - to_linear(y.m_dt)) < 0.5 / 86400.0;
}

}  // namespace

bool COleTime_IsDayTransistion(const COleDateTime& a, const COleDateTime& b) {
  Parts pa, pb;
  parts_of(a, pa);
  parts_of(b, pb);
  return pa.year != pb.year || pa.month != pb.month || pa.day != pb.day;
}

bool COleTime_IsWeekTransistion(const COleDateTime& a, const COleDateTime& b) {
  if (a.m_dt <= 0) return true;
  return !same_start(COleTime_SoWeek(a), COleTime_SoWeek(b));
}

bool COleTime_IsMonthTransistion(const COleDateTime& a, const COleDateTime& b) {
  if (a.m_dt <= 0) return true;
  Parts pa, pb;
  parts_of(a, pa);
  parts_of(b, pb);
  return pa.year != pb.year || pa.month != pb.month;
}

bool COleTime_IsQuarterTransistion(const COleDateTime& a, const COleDateTime& b) {
  if (a.m_dt <= 0) return true;
  return !same_start(COleTime_SoQuarter(a), COleTime_SoQuarter(b));
}

bool COleTime_IsYearTransistion(const COleDateTime& a, const COleDateTime& b) {
  Parts pa, pb;
  parts_of(a, pa);
  parts_of(b, pb);
  return pa.year != pb.year;
}

int COleTime_IsValid(const COleDateTime& t) { return t.IsValid() ? 1 : 0; }
int COleTime_IsValid(const DATE&) { return 1; }

int COleTime_YYYYMMDD(const COleDateTime& t) {
  Parts p;
  parts_of(t, p);
  return p.year * 10000 + p.month * 100 + p.day;
}

COleDateTime YYYYMMDD_COleTime(int n) {
  if (n <= 0) return invalid_date();
  return make(n / 10000, (n / 100) % 100, n % 100, 0, 0, 0);
}

void COleTime_Print(const COleDateTime& t, std::FILE* stream, const wchar_t* format) {
  if (!stream) return;
  std::wstring text;
  Parts p;
  if (!parts_of(t, p)) {
    text = L"Invalid DateTime";
  } else {
    struct tm tmv {};
    tmv.tm_year = p.year - 1900;
    tmv.tm_mon = p.month - 1;
    tmv.tm_mday = p.day;
    tmv.tm_hour = p.hour;
    tmv.tm_min = p.minute;
    tmv.tm_sec = p.second;
    tmv.tm_wday = p.dow - 1;
    tmv.tm_isdst = -1;
    plat::DateParts dp;
    plat::ole_to_parts(t.m_dt, dp);
    tmv.tm_yday = dp.day_of_year - 1;
    wchar_t buf[256];
    std::size_t n = std::wcsftime(buf, 256, format ? format : L"", &tmv);
    text.assign(buf, n);
  }
  std::fputs(plat::to_utf8(text).c_str(), stream);
}

CTime COleTime2CTime(const COleDateTime& t) {
  Parts p;
  parts_of(t, p);
  return CTime(p.year, p.month, p.day, p.hour, p.minute, p.second);
}

COleDateTime CTime2COleTime(const CTime& c) {
  struct tm tmv;
  if (!c.GetLocalTm(&tmv)) return invalid_date();
  return make(std::int64_t(tmv.tm_year) + 1900, tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
}

DATE CTime2DATEnorm(std::int64_t seconds) {
  CTime c(seconds);
  struct tm tmv;
  if (!c.GetLocalTm(&tmv)) return 0;
  double v = 0;
  if (!plat::ole_from_parts(tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec, v))
    return 0;
  return DATE2Normalised(v);
}

BOOL DATE2FileTime(DATE d, FILETIME& ft) {
  plat::DateParts p;
  if (!plat::ole_to_parts(d, p)) return FALSE;
  double midnight = 0;
  if (!plat::ole_from_parts(p.year, p.month, p.day, 0, 0, 0, midnight)) return FALSE;
  // A midnight DATE is the day number itself, on both sides of the epoch.
  constexpr std::int64_t kDays1601To1899 = 109205;
  std::int64_t days = std::int64_t(std::llround(midnight)) + kDays1601To1899;
  if (days < 0) return FALSE;  // before 1601
  std::uint64_t ticks =
      (std::uint64_t(days) * 86400u + std::uint64_t(p.hour) * 3600u + std::uint64_t(p.minute) * 60u + p.second) *
      10000000ull;
  ft.dwLowDateTime = DWORD(ticks & 0xFFFFFFFFu);
  ft.dwHighDateTime = DWORD(ticks >> 32);
  return TRUE;
}
