// Arithmetic the series share, free of objects and drawing: unit checks, candle parts, bar
// direction and shadow marks, Heikin-Ashi bars, the age of a move and the display precision.
#pragma once
#include <cstdint>
#include <span>

#include "charts/model/graphdset.h"

namespace seriescalc {

inline bool IsMissing(double v) { return v <= GDSET_MISSING; }
// Units index arrays of six; anything from a control, a stored setting or a script is checked.
inline bool IsValidPUnits(int unit) { return unit >= 0 && unit <= 5; }

struct CandleParts {
  double upperShadow = 0.0;
  double body = 0.0;
  double lowerShadow = 0.0;
  double range = 0.0;
  double bodyTop = 0.0;
};
// Parts below 0.001 in magnitude (the body top excepted) come back as 0.0.
CandleParts CandleMeasures(double open, double high, double low, double close);

// Direction against the previous complete close: 1 at or above, 2 below, 0 without one; 4 is
// added when the close is below the open.
int TrendFlags(double open, double close, double prevClose, bool hasPrev);
// 1 when the bar has no shadows and rose (open < close), 2 when it fell, else 0.
int NoShadowMark(double open, double high, double low, double close);

struct HeikinAshiBar {
  double open = GDSET_MISSING;
  double close = GDSET_MISSING;
  double high = GDSET_MISSING;
  double low = GDSET_MISSING;
  int flags = 0;
  int noShadow = 0;
};
// The Heikin-Ashi bar from the previous bar's own open and close (not its Heikin-Ashi values)
// and the previous Heikin-Ashi close (missing counts as lower).
HeikinAshiBar MakeHeikinAshi(double prevOpen, double prevClose, double prevHaClose, double open, double high,
                             double low, double close);

// How many bars back the last move of the same direction at least as large lies, for each bar of
// one unit in order. change[i] is missing where no change was computed; age[i] is then 0. A fall
// stops at the latest earlier bar whose change is at or below it (a missing change counts as
// the lowest), a rise (zero included) at the latest earlier change at or above it; 0 when none.
// Linear time: one monotonic stack per direction.
void BarAge(std::span<const double> change, std::span<std::int32_t> age);

struct PrecisionInfo {
  double step = 0.0;
  int decimals = 0;
  double epsilon = 0.0;
};
// Smallest step between successive values of one unit, and the decimals it needs (at most 12).
// totalItems is the length of the whole list: with one item or none nothing is estimated.
PrecisionInfo EstimatePrecision(std::span<const double> values, std::size_t totalItems);

// Daily bars of five-day markets dated Saturday or Sunday are dropped as cleaning; the count of
// dropped bars is kept from one attach to the next.
class WeekendDrop {
 public:
  void Reset() { m_dropped = 0; }
  // True, and counted, when the bar is dated Saturday or Sunday.
  bool Drops(double date);
  std::uint32_t Dropped() const { return m_dropped; }

 private:
  std::uint32_t m_dropped = 0;
};

}  // namespace seriescalc
