// Number, price, period-unit and date texts of the chart library.
#pragma once
#include <cstdint>
#include <string>

#include "platform/oledate.h"
#include "uihelpers/coletime.h"

// floor(log10(|x|)); 0 for 0 and for values that are not finite.
int DecimalExponent(double x);
// An axis label of a value whose scale has the given decimal exponent: "0" for 0, "%.2e" when
// the exponent is below -10 or above 10, else "%.*f" with the precision when the exponent is
// below it, else "%.0f".
std::wstring FormatLabelNumber(double value, int exponent, int precision);
// A label of a value on its own: "0" for 0; with e its decimal exponent, "%.2g" when e > 20 or
// e < -precision, "%.*f" with the precision when e < precision, else "%.0f".
std::wstring FormatAxisNumber(double value, int precision);
// Four decimals below 1, else two.
std::wstring FormatPrice(double value);
// "Year", "Quarter", "Month", "Week", "Day" for units 1 to 5; "PUnits?" for any other.
const wchar_t* GetPUnits_s(int unit);
// Periods of the unit from date2 to date1. Daily periods count trading days of a 5- or 6-day week
// or calendar days (7); any other unit or week gives 0.
std::int64_t COleTime_PUnitsDiff(int unit, const COleDateTime& date1, const COleDateTime& date2, int daysInWeek);

// The date written by a strftime-like pattern, with English month and day names whatever the
// process locale. Conversions: %Y %y %m %d %j %H %I %M %S %p %b %B %a %A %%; any other is copied
// as it stands. "Invalid DateTime" for a date that is invalid or out of range.
std::wstring COleTime_Format(const COleDateTime& date, const wchar_t* pattern);
std::wstring COleTime_Format(DATE date, const wchar_t* pattern);
