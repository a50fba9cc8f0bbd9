/*
 * Turns numbers, period units and dates into chart text and counts the periods between two dates.
 * The two general number formatters pick a notation by decimal exponent: one is handed the
 * exponent by its caller, the other works it out through DecimalExponent. Dates are written in a
 * single walk over the pattern, each conversion appending to the result. Nothing is kept between
 * calls, so they may come in any order.
 */
#include "charts/model/graphformat.h"

#include <cmath>
#include <cwchar>

#include "platform/text.h"

int DecimalExponent(double x) {
  if (x == 0 || !std::isfinite(x)) return 0;
  // The floor matters for fractions: 0.05 has a log10 of about -1.3 and yields -2, where the cast
  // alone would truncate to -1.
  return int(std::floor(std::log10(std::fabs(x))));
}

// Because the exponent describes the scale and not this value, labels sharing a scale share a
// notation: with exponent 1 and precision 2, 5 and 12.5 become 5.00 and 12.50.
std::wstring FormatLabelNumber(double value, int exponent, int precision) {
  if (value == 0) return L"0";
  if (exponent < -10 || exponent > 10) return plat::wformat(L"%.2e", value);
  if (exponent < precision) return plat::wformat(L"%.*f", precision, value);
  return plat::wformat(L"%.0f", value);
}

std::wstring FormatAxisNumber(double value, int precision) {
  if (value == 0) return L"0";
  const int e = DecimalExponent(value);
  // With precision 2, 0.05 has exponent -2 and still prints as 0.05; 0.00123 has exponent -3 and
  // would shrink to 0.00, so it becomes 0.0012.
  if (e > 20 || e < -precision) return plat::wformat(L"%.2g", value);
  if (e < precision) return plat::wformat(L"%.*f", precision, value);
  return plat::wformat(L"%.0f", value);
}

std::wstring FormatPrice(double value) { return plat::wformat(L"%.*f", value < 1 ? 4 : 2, value); }

const wchar_t* GetPUnits_s(int unit) {
  switch (unit) {
    case PU_YEARLY:
      return L"Year";
    case PU_QUARTERLY:
      return L"Quarter";
    case PU_MONTHLY:
      return L"Month";
    case PU_WEEKLY:
      return L"Week";
    case PU_DAILY:
      return L"Day";
    default:
      return L"PUnits?";
  }
}

std::int64_t COleTime_PUnitsDiff(int unit, const COleDateTime& date1, const COleDateTime& date2, int daysInWeek) {
  switch (unit) {
    case PU_YEARLY:
      return COleTime_YearsDiff(date1, date2);
    case PU_QUARTERLY:
      return COleTime_QuartersDiff(date1, date2);
    case PU_MONTHLY:
      return COleTime_MonthsDiff(date1, date2);
    case PU_WEEKLY:
      return COleTime_WeeksDiff(date1, date2);
    case PU_DAILY:
      if (daysInWeek == 5) return COleTime_DaysDiff5(date1, date2);
      if (daysInWeek == 6) return COleTime_DaysDiff6(date1, date2);
      if (daysInWeek == 7) return COleTime_DaysDiff(date1, date2);
      return 0;
    default:
      return 0;
  }
}

namespace {

constexpr const wchar_t* kMonths[12] = {L"January", L"February", L"March",     L"April",   L"May",      L"June",
                                        L"July",    L"August",   L"September", L"October", L"November", L"December"};
constexpr const wchar_t* kDays[7] = {L"Sunday", L"Monday", L"Tuesday", L"Wednesday", L"Thursday", L"Friday",
                                      L"Saturday"};

// Collects digits from last to first, then empties the buffer backwards. The width is a minimum,
// so 7 at width 2 gives 07 while 123 stays 123. It must not exceed the 16 characters of the
// buffer; callers here pass at most 4.
void digits(std::wstring& out, int v, int width) {
  wchar_t buf[16];
  int n = 0;
  do {
    buf[n++] = wchar_t(L'0' + v % 10);
    v /= 10;
  } while (v > 0 || n < width);
  while (n > 0) out += buf[--n];
}

}  // namespace

std::wstring COleTime_Format(const COleDateTime& date, const wchar_t* pattern) {
  plat::DateParts p;
  // Tested before the pattern, so an invalid date gives this text even when the pattern is null.
  if (!date.m_valid || !date.GetParts(p)) return L"Invalid DateTime";
  std::wstring out;
  if (!pattern) return out;
  for (const wchar_t* c = pattern; *c; ++c) {
    if (*c != L'%') {
      out += *c;
      continue;
    }
    // "%#d" (no leading zeros) is accepted where the two-digit forms are.
    const bool noPad = c[1] == L'#';
    const wchar_t k = noPad ? c[2] : c[1];
    const int w2 = noPad ? 1 : 2;
    switch (k) {
      case L'Y':
        digits(out, p.year, noPad ? 1 : 4);
        break;
      case L'y':
        digits(out, p.year % 100, w2);
        break;
      case L'm':
        digits(out, p.month, w2);
        break;
      case L'd':
        digits(out, p.day, w2);
        break;
      case L'j':
        digits(out, p.day_of_year, noPad ? 1 : 3);
        break;
      case L'H':
        digits(out, p.hour, w2);
        break;
      case L'I':
        // Hours 0 and 12 both read 12 on a 12-hour clock; 13 reads 1.
        digits(out, p.hour % 12 == 0 ? 12 : p.hour % 12, w2);
        break;
      case L'M':
        digits(out, p.minute, w2);
        break;
      case L'S':
        digits(out, p.second, w2);
        break;
      case L'p':
        out += p.hour < 12 ? L"AM" : L"PM";
        break;
      case L'b':
        out.append(kMonths[p.month - 1], 3);
        break;
      case L'B':
        out += kMonths[p.month - 1];
        break;
      case L'a':
        out.append(kDays[p.day_of_week - 1], 3);
        break;
      case L'A':
        out += kDays[p.day_of_week - 1];
        break;
      case L'%':
        out += L'%';
        break;
      default:
        // Unknown or cut short: copy the '%' and go on with what follows it.
        out += L'%';
        // Skips the advance below, so only the '%' is consumed. A pattern ending in '%' therefore
        // stops at its terminator instead of stepping past it.
        continue;
    }
    // The loop's own increment takes one more character, which makes three for "%#d" and two for
    // "%d".
    c += noPad ? 2 : 1;
  }
  return out;
}

std::wstring COleTime_Format(DATE date, const wchar_t* pattern) {
  return COleTime_Format(COleDateTime(date), pattern);
}
