// Point-and-figure arithmetic free of objects and drawing: the box of a close and the price of a
// box in the three box methods, and the walk that turns the closes of one unit into columns.
#pragma once
#include <cstdint>
#include <span>

#include "charts/model/graphdset.h"

namespace pfigurecalc {

enum CalcTypePFigure_e : std::int32_t {
  CALCPF_TRADITIONAL = 1,
  CALCPF_MANUAL = 2,
  CALCPF_PERCENT = 3,
};

// One band of the traditional table: prices from `from` (up to the next band's `from`) in boxes of
// `size`, numbered from `firstBox`.
struct TraditionalRow {
  double from;
  double size;
  double firstBox;
};
std::span<const TraditionalRow> TraditionalTable();

// Boxes by the traditional table. Prices above the table's top continue in its last box size, so
// the box numbers keep rising with the price.
double TraditionalBox(double close);
double TraditionalPrice(double box);
// Constant boxes of `size` price units; a close within a hundredth of a box below a boundary
// counts as on it.
double ManualBox(double close, double size);
inline double ManualPrice(double box, double size) { return box * size; }
// Boxes of constant width on a log scale, `fraction` = percent / 100; negative below a close of 1.
double PercentBox(double close, double fraction);
double PercentPrice(double box, double fraction);

// The percent size used by a computation: outside 0.01 to 5.2 it is 1.0.
inline double CheckedPercentSize(double percent) { return percent < 0.01 || percent > 5.2 ? 1.0 : percent; }
inline std::uint32_t CheckedReversals(std::uint32_t n) { return n ? n : 3; }

// The box method of one computation.
struct BoxMethod {
  std::int32_t type = CALCPF_TRADITIONAL;
  double manualSize = 1.0;
  double percentFraction = 0.005;
  double Box(double close) const;
  double Price(double box) const;
};

// What the walk gives one bar.
struct Cell {
  double column = 0;
  double box = GDSET_MISSING;
  double boxPrice = GDSET_MISSING;
  wchar_t mark = 0;  // 'X' rising, 'O' falling, 0 when the bar adds no box
};

struct WalkResult {
  std::int32_t columns = 0;
  double boxMin = GDSET_MISSING;  // over the marked bars; missing when none
  double boxMax = GDSET_MISSING;
};

// Columns of one unit: a move in the column's direction needs one box, a reversal (and the first
// column, counted from box 0) needs `reversals` boxes. Closes not above 0 (or missing) add nothing.
// cells.size() must equal closes.size().
WalkResult Walk(std::span<const double> closes, const BoxMethod& method, std::uint32_t reversals,
                std::span<Cell> cells);

}  // namespace pfigurecalc
