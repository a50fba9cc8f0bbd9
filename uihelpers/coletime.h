// Calendar arithmetic by period unit, on OLE dates (COleTime_*) and on local-time second counts
// (CTime_*). Period units: 1 yearly, 2 quarterly, 3 monthly, 4 weekly, 5 daily. Week types: 5
// (Monday to Friday), 6 (Monday to Saturday), 7 (every day). Weeks run Monday to Sunday.
#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <exception>

#include "platform/oledate.h"
#include "platform/types.h"

using COleDateTime = plat::OleDateTime;

// Declares calendar steps, differences and YYYYMMDD conversions twice, once for each time form,
// with COleTime2CTime and CTime2COleTime leading from one form to the other. The families report
// failure differently: the first hands back a value with an invalid status, which the caller has
// to test, while the second throws. Times are taken by const reference or by value, so a result is
// a new value and the input stays as it was. Period unit numbers and week types are parameters of
// the COleDateTime family alone.
enum EPUnits : int { PU_YEARLY = 1, PU_QUARTERLY = 2, PU_MONTHLY = 3, PU_WEEKLY = 4, PU_DAILY = 5 };

#ifndef VANTELO_FILETIME_DEFINED
#define VANTELO_FILETIME_DEFINED
// 100-nanosecond intervals since 1 January 1601.
struct FILETIME {
  // Low half of one 64-bit count, which is dwHighDateTime * 2^32 + dwLowDateTime. High 1 with low
  // 0 is 4,294,967,296 intervals, about 429.5 seconds. Join the halves before doing arithmetic, or
  // a carry between them is lost.
  DWORD dwLowDateTime = 0;
  DWORD dwHighDateTime = 0;
};
#endif

#ifndef VANTELO_HRESULT_CODES_DEFINED
#define VANTELO_HRESULT_CODES_DEFINED
// The top bit of an HRESULT marks failure, and all three codes have it set. The cast is needed
// because the literals, with that bit set, are unsigned.
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
#endif

// The class library's exceptions raised by the CTime_ family.
class COleException : public std::exception {
 public:
  // Explicit, so a bare HRESULT never turns into an exception object by itself.
  explicit COleException(HRESULT sc) : m_sc(sc) {}
  const char* what() const noexcept override;
  HRESULT m_sc;
};

// Not derived from COleException: a handler for that class lets this one pass. Code that wants
// both has to catch each, or their common base std::exception.
class CMemoryException : public std::exception {
 public:
  const char* what() const noexcept override { return "out of memory"; }
};

// A signed 64-bit count of seconds since 1 January 1970 UTC; calendar fields are local time.
class CTime {
 public:
  // Leaves m_time at 0, the epoch itself, so a default-made object can't be told from a real time
  // of 0.
  CTime() = default;
  // Takes any 64-bit count unchecked. A count too large for the local-time conversion shows up
  // only later, when the calendar fields are read.
  explicit CTime(std::int64_t t) : m_time(t) {}
  // Local time; dst < 0 lets the C library decide. Throws COleException(E_FAIL) for fields out of
  // range, COleException(E_INVALIDARG) when the local-time conversion fails.
  CTime(int year, int month, int day, int hour, int minute, int second, int dst = -1);

  // The stored count, with no time-zone conversion, so unlike the field getters it has no failure
  // value.
  std::int64_t GetTime() const { return m_time; }
  // Local fields; nullptr when they cannot be had.
  struct tm* GetLocalTm(struct tm* out) const;
  // Each 0 when the local fields cannot be had.
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  // Hour, minute and second are 0 at midnight as well as on failure, so a 0 here proves nothing;
  // GetLocalTm tells the two cases apart by returning nullptr.
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  int GetDayOfWeek() const;  // 1 Sunday .. 7 Saturday

  // Compares instants, not local fields: two times that show the same clock reading on either side
  // of a clock change are still unequal.
  friend bool operator==(const CTime& a, const CTime& b) { return a.m_time == b.m_time; }
  // The only ordering operator declared; a later-than test has to be written with the operands
  // swapped, b < a.
  friend bool operator<(const CTime& a, const CTime& b) { return a.m_time < b.m_time; }

 private:
  std::int64_t m_time = 0;
};

int DaysInMonth(int year, int month);

// ---- COleDateTime family: never throws; impossible fields give an invalid status ----
COleDateTime COleTime_AddDays(const COleDateTime& t, std::int64_t n);
COleDateTime COleTime_AddWeeks(const COleDateTime& t, std::int64_t n);
COleDateTime COleTime_AddMonths(const COleDateTime& t, std::int64_t n);
COleDateTime COleTime_AddQuarters(const COleDateTime& t, std::int64_t n);
COleDateTime COleTime_AddYears(const COleDateTime& t, std::int64_t n);
// unit is a plain int, so the compiler also accepts numbers outside EPUnits; callers should pass
// one of its five values.
COleDateTime COleTime_AddPUnits(const COleDateTime& t, int unit, std::int64_t n);
// weekType and n are both integers and swapping them still compiles: (t, 5, 2) means week type 5
// and a count of 2.
COleDateTime COleTime_AddDaysInWeek(const COleDateTime& t, int weekType, std::int64_t n);

// This pair takes a week type, which the CTime pair of the same name does not, so the two families
// can't be exchanged by prefix alone.
COleDateTime COleTime_SoDay(const COleDateTime& t, int weekType);
COleDateTime COleTime_EoDay(const COleDateTime& t, int weekType);
COleDateTime COleTime_SoWeek(const COleDateTime& t);
COleDateTime COleTime_EoWeek(const COleDateTime& t);
COleDateTime COleTime_SoMonth(const COleDateTime& t);
COleDateTime COleTime_EoMonth(const COleDateTime& t);
COleDateTime COleTime_SoQuarter(const COleDateTime& t);
COleDateTime COleTime_EoQuarter(const COleDateTime& t);
COleDateTime COleTime_SoYear(const COleDateTime& t);
COleDateTime COleTime_EoYear(const COleDateTime& t);
int COleTime_GetQuarter(const COleDateTime& t);

std::int64_t COleTime_DaysDiff(const COleDateTime& a, const COleDateTime& b);
std::int64_t COleTime_DaysDiff5(const COleDateTime& a, const COleDateTime& b);
std::int64_t COleTime_DaysDiff6(const COleDateTime& a, const COleDateTime& b);
std::int64_t COleTime_WeeksDiff(const COleDateTime& a, const COleDateTime& b);
std::int64_t COleTime_MonthsDiff(const COleDateTime& a, const COleDateTime& b);
std::int64_t COleTime_QuartersDiff(const COleDateTime& a, const COleDateTime& b);
std::int64_t COleTime_YearsDiff(const COleDateTime& a, const COleDateTime& b);
std::int64_t COleTime_HoursDiff(const COleDateTime& a, const COleDateTime& b);
std::int64_t COleTime_MinutesDiff(const COleDateTime& a, const COleDateTime& b);
std::int64_t COleTime_SecondsDiff(const COleDateTime& a, const COleDateTime& b);

bool COleTime_IsDayTransistion(const COleDateTime& a, const COleDateTime& b);
bool COleTime_IsWeekTransistion(const COleDateTime& a, const COleDateTime& b);
bool COleTime_IsMonthTransistion(const COleDateTime& a, const COleDateTime& b);
bool COleTime_IsQuarterTransistion(const COleDateTime& a, const COleDateTime& b);
bool COleTime_IsYearTransistion(const COleDateTime& a, const COleDateTime& b);

// Tests the status that this family uses in place of exceptions; call it before relying on a
// computed date.
int COleTime_IsValid(const COleDateTime& t);
int COleTime_IsValid(const DATE& d);  // a bare DATE carries no status

int COleTime_YYYYMMDD(const COleDateTime& t);
COleDateTime YYYYMMDD_COleTime(int yyyymmdd);
void COleTime_Print(const COleDateTime& t, std::FILE* stream,
                    const wchar_t* format = L"COleDateTime=%Y-%m-%d %H:%M:%S\n");

CTime COleTime2CTime(const COleDateTime& t);
COleDateTime CTime2COleTime(const CTime& c);
// Takes the bare second count, and CTime has no conversion to an integer, so a caller holding a
// CTime passes GetTime().
DATE CTime2DATEnorm(std::int64_t seconds);
// Returns its argument unchanged, as does Normalised2DATE: 45366.5 comes back as 45366.5. Both
// forms are therefore the same number here, and a change to one function needs the inverse change
// in the other.
inline DATE DATE2Normalised(DATE d) { return d; }
inline DATE Normalised2DATE(DATE d) { return d; }
// The two scales differ in origin and unit. A DATE counts days from 30 December 1899, which lies
// 109,205 days after the FILETIME origin, and one day is 864,000,000,000 FILETIME intervals.
BOOL DATE2FileTime(DATE d, FILETIME& ft);

// ---- CTime family: local time; raises COleException / CMemoryException ----
CTime CTime_AddDays(const CTime& t, std::int64_t n);
CTime CTime_AddWeeks(const CTime& t, std::int64_t n);
CTime CTime_AddMonths(const CTime& t, std::int64_t n);
CTime CTime_AddQuarters(const CTime& t, std::int64_t n);
CTime CTime_AddYears(const CTime& t, std::int64_t n);
// Not interchangeable with a day step: a local day lasts 23 or 25 hours when the clocks change, so
// 24 hours and one calendar day can end at different times.
CTime CTime_AddHours(const CTime& t, std::int64_t n);
CTime CTime_AddMinutes(const CTime& t, std::int64_t n);
CTime CTime_AddSeconds(const CTime& t, std::int64_t n);
CTime CTime_SoDay(const CTime& t);
CTime CTime_EoDay(const CTime& t);
CTime CTime_SoWeek(const CTime& t);
CTime CTime_EoWeek(const CTime& t);
CTime CTime_SoMonth(const CTime& t);
CTime CTime_EoMonth(const CTime& t);
CTime CTime_SoQuarter(const CTime& t);
CTime CTime_EoQuarter(const CTime& t);
CTime CTime_SoYear(const CTime& t);
CTime CTime_EoYear(const CTime& t);
int CTime_GetQuarter(const CTime& t);
std::int64_t CTime_DaysDiff(const CTime& a, const CTime& b);
std::int64_t CTime_WeeksDiff(const CTime& a, const CTime& b);
std::int64_t CTime_MonthsDiff(const CTime& a, const CTime& b);
std::int64_t CTime_QuartersDiff(const CTime& a, const CTime& b);
std::int64_t CTime_YearsDiff(const CTime& a, const CTime& b);
std::int64_t CTime_HoursDiff(const CTime& a, const CTime& b);
std::int64_t CTime_MinutesDiff(const CTime& a, const CTime& b);
std::int64_t CTime_SecondsDiff(const CTime& a, const CTime& b);
bool CTime_IsDayTransistion(const CTime& a, const CTime& b);
bool CTime_IsWeekTransistion(const CTime& a, const CTime& b);
bool CTime_IsMonthTransistion(const CTime& a, const CTime& b);
bool CTime_IsQuarterTransistion(const CTime& a, const CTime& b);
bool CTime_IsYearTransistion(const CTime& a, const CTime& b);
int CTime_YYYYMMDD(const CTime& t);
CTime YYYYMMDD_CTime(int yyyymmdd);
void CTime_Print(const CTime& t, std::FILE* stream, const wchar_t* format = L"CTime=%Y-%m-%d %H:%M:%S\n");
