// Shared pieces of the two calendar families.
#pragma once
#include <cstdint>

#include "uihelpers/coletime.h"

// Internal to the library: not exported, called directly.
#pragma GCC visibility push(hidden)
namespace vcal {

// Calendar fields of a date; every field is -1 when the date is invalid.
struct Parts {
  int year = -1, month = -1, day = -1;
  int hour = -1, minute = -1, second = -1;
  int dow = -1;  // 1 Sunday .. 7 Saturday
  std::int64_t days = 0;  // the day's number (0 is 30 December 1899)
};

double to_linear(double d);
double from_linear(double l);
bool parts_of(const COleDateTime& t, Parts& p);
// The fields of a valid date without a copy, or null. The pointer stays good until the fields of
// two other dates are asked for on this thread.
const Parts* fields_of(const COleDateTime& t);
COleDateTime make(std::int64_t y, std::int64_t mo, std::int64_t d, int h, int mi, int s);
std::int64_t floor_div(std::int64_t a, std::int64_t b);
bool is_trading_day(int dow, int weekType);

}  // namespace vcal
#pragma GCC visibility pop
