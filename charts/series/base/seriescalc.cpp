/*
 * Computes bar measures, direction flags, move ages and display precision from plain numbers
 * handed in by the caller. Missing inputs are recognised through IsMissing, not by a separate
 * flag, and BarAge writes its results into the caller's span. The functions keep nothing between
 * calls; only WeekendDrop carries state, a count that grows until it is reset.
 */
#include "charts/series/base/seriescalc.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "platform/oledate.h"

namespace seriescalc {

CandleParts CandleMeasures(double open, double high, double low, double close) {
  auto tidy = [](double v) { return std::fabs(v) < 0.001 ? 0.0 : v; };
  CandleParts p;
  p.upperShadow = tidy(high - std::max(open, close));
  p.body = tidy(std::fabs(close - open));
  p.lowerShadow = tidy(std::min(open, close) - low);
  p.range = tidy(high - low);
  p.bodyTop = std::max(open, close);
  return p;
}

int TrendFlags(double open, double close, double prevClose, bool hasPrev) {
  if (!hasPrev) return 0;
  // An equal close counts as a rise: previous close 10, open 11, close 10 gives 1 + 4 = 5.
  int f = close >= prevClose ? 1 : 2;
  if (close < open) f += 4;
  return f;
}

int NoShadowMark(double open, double high, double low, double close) {
  // The comparison is exact, so a shadow of any size gives 0; so does a bar whose open equals its
  // close.
  if (high != std::max(open, close) || low != std::min(open, close)) return 0;
  if (open < close) return 1;
  if (open > close) return 2;
  return 0;
}

HeikinAshiBar MakeHeikinAshi(double prevOpen, double prevClose, double prevHaClose, double open, double high,
                             double low, double close) {
  HeikinAshiBar b;
  b.close = (open + high + low + close) * 0.25;
  b.open = (prevOpen + prevClose) * 0.5;
  // After a gap the averaged open can lie outside the bar itself: a previous bar of 20 and 22
  // opens this one at 21, and a high of 15 must then become 21.
  b.high = std::max({high, b.open, b.close});
  b.low = std::min({low, b.open, b.close});
  b.flags = (IsMissing(prevHaClose) || b.close >= prevHaClose) ? 1 : 2;
  if (b.close < b.open) b.flags += 4;
  if (b.high == std::max(b.open, b.close) && b.low == std::min(b.open, b.close))
    b.noShadow = b.close > b.open ? 1 : (b.open > b.close ? 2 : 0);
  return b;
}

void BarAge(std::span<const double> change, std::span<std::int32_t> age) {
  const std::size_t n = std::min(change.size(), age.size());
  // Missing changes stand as the lowest value, as the stored mark does.
  auto val = [&](std::size_t i) { return IsMissing(change[i]) ? -DBL_MAX : change[i]; };
  std::vector<std::uint32_t> atOrBelow;  // values strictly rising from bottom to top
  std::vector<std::uint32_t> atOrAbove;  // values strictly falling from bottom to top
  atOrBelow.reserve(64);
  atOrAbove.reserve(64);
  for (std::size_t i = 0; i < n; ++i) {
    // Popping only strictly larger or smaller values keeps equal ones, which count as a match.
    // Changes -1, -3, -2, -3 give ages 0, 0, 1, 2: the last pops -2 and finds the -3 two bars
    // back.
    const double a = val(i);
    while (!atOrBelow.empty() && val(atOrBelow.back()) > a) atOrBelow.pop_back();
    while (!atOrAbove.empty() && val(atOrAbove.back()) < a) atOrAbove.pop_back();
    std::int32_t r = 0;
    if (!IsMissing(change[i])) {
      if (a < 0) {
        if (!atOrBelow.empty()) r = static_cast<std::int32_t>(i - atOrBelow.back());
      } else if (!atOrAbove.empty()) {
        r = static_cast<std::int32_t>(i - atOrAbove.back());
      }
    }
    age[i] = r;
    atOrBelow.push_back(static_cast<std::uint32_t>(i));
    atOrAbove.push_back(static_cast<std::uint32_t>(i));
  }
}

PrecisionInfo EstimatePrecision(std::span<const double> values, std::size_t totalItems) {
  PrecisionInfo info;
  if (totalItems <= 1 || values.empty()) return info;
  std::vector<double> diffs;
  for (std::size_t i = 1; i < values.size(); ++i) {
    const double d = std::fabs(values[i] - values[i - 1]);
    if (d > 0) diffs.push_back(d);
  }
  if (diffs.empty()) return info;
  double sum = 0;
  for (double v : values) sum += std::fabs(v);
  info.epsilon = sum / static_cast<double>(values.size()) * DBL_EPSILON;
  // Differences up to ten times epsilon are rounding noise at this magnitude and would otherwise
  // be taken for the smallest step.
  std::erase_if(diffs, [&](double d) { return !(d > 10 * info.epsilon); });
  if (diffs.empty()) return info;
  info.step = *std::min_element(diffs.begin(), diffs.end());
  double s = info.step;
  // A step of 0.05 becomes 0.5 and then 5, giving 2 decimals; a step of 1 or more gives none.
  while (s > 0 && s < 1 && info.decimals < 12) {
    s *= 10;
    ++info.decimals;
  }
  return info;
}

bool WeekendDrop::Drops(double date) {
  // every daily bar of every attach comes here: the weekday of a date from 1899 on is counted from
  // its day number (day 0 was a Saturday) rather than split into calendar fields
  int weekday = 0;  // 1 Sunday to 7 Saturday; 0 no date
  constexpr double kLastDay = 2958465;  // 31 December 9999
  if (date >= 0 && date <= kLastDay) {
    auto days = static_cast<std::int64_t>(date);
    // A time within half a second of midnight belongs to the next day: 45000.999999 rounds to
    // 86400 seconds and counts as day 45001.
    if (std::llround((date - static_cast<double>(days)) * 86400.0) >= 86400) ++days;  // as the calendar rounds
    if (days <= static_cast<std::int64_t>(kLastDay)) weekday = static_cast<int>((days + 6) % 7) + 1;
  } else if (plat::DateParts p; plat::ole_to_parts(date, p)) {
    weekday = p.day_of_week;
  }
  // Weekday 0, a value that is no date, also falls outside 2 to 6 and is dropped and counted.
  if (weekday >= 2 && weekday <= 6) return false;
  ++m_dropped;
  return true;
}

}  // namespace seriescalc
