// Point-and-figure boxes and columns.
#include "charts/series/price/pfigurecalc.h"

#include <array>
#include <cmath>

namespace pfigurecalc {
namespace {

// Converts closing prices to box numbers and back by three methods, and folds a run of closes into
// rising and falling columns. The traditional method looks up a table built at compile time from
// the price bands; the others compute directly. BoxMethod picks the conversion, and Walk calls it
// for each positive close, pricing only the boxes it marks.
struct Band {
  double from;
  double size;
};
constexpr std::array<Band, 11> kBands{{{0, 0.0625},
                                       {0.25, 0.125},
                                       {1, 0.25},
                                       {5, 0.5},
                                       {20, 1},
                                       {100, 2},
                                       {200, 4},
                                       {500, 5},
                                       {1000, 50},
                                       {25000, 500},
                                       {100000, 1000}}};

// Each band starts where the boxes of the band below end.
constexpr std::array<TraditionalRow, 11> MakeTable() {
  std::array<TraditionalRow, 11> t{};
  double first = 1;
  for (std::size_t i = 0; i < kBands.size(); ++i) {
    t[i] = {kBands[i].from, kBands[i].size, first};
    // Adds the number of boxes in the band: 0.25 / 0.0625 = 4, so the second band starts at box 5.
    // The last band has no successor to read.
    if (i + 1 < kBands.size())
      first += static_cast<double>(static_cast<long long>((kBands[i + 1].from - kBands[i].from) / kBands[i].size));
  }
  return t;
}
constexpr std::array<TraditionalRow, 11> kTable = MakeTable();
static_assert(kTable[4].firstBox == 57 && kTable[9].firstBox == 842 && kTable[10].firstBox == 992);

}  // namespace

std::span<const TraditionalRow> TraditionalTable() { return kTable; }

// A close on a band's edge stays in the lower band but gets the same box: 20 gives 15 / 0.5 + 27 =
// 57. 21.7 gives 1 + 57 = 58.
double TraditionalBox(double close) {
  std::size_t i = 0;
  while (i + 1 < kTable.size() && close > kTable[i + 1].from) ++i;
  const TraditionalRow& r = kTable[i];
  return std::trunc((close - r.from) / r.size) + r.firstBox;
}

double TraditionalPrice(double box) {
  std::size_t i = 0;
  while (i + 1 < kTable.size() && kTable[i + 1].firstBox < box) ++i;
  const TraditionalRow& r = kTable[i];
  return (box - r.firstBox) * r.size + r.from;
}

// The 0.01 absorbs rounding: 0.3 / 0.1 falls just below 3 in doubles and would otherwise land in
// box 2.
double ManualBox(double close, double size) { return std::floor(close / size + 0.01); }

// Needs a positive close. With fraction 0.5, 100 gives 2 / 0.5 = 4, and PercentPrice turns 4 back
// into 100.
double PercentBox(double close, double fraction) { return std::trunc(std::log10(close) / fraction); }

double PercentPrice(double box, double fraction) { return std::pow(10.0, box * fraction); }

double BoxMethod::Box(double close) const {
  switch (type) {
    case CALCPF_TRADITIONAL: return TraditionalBox(close);
    case CALCPF_MANUAL: return ManualBox(close, manualSize);
    default: return PercentBox(close, percentFraction);
  }
}

double BoxMethod::Price(double box) const {
  switch (type) {
    case CALCPF_TRADITIONAL: return TraditionalPrice(box);
    case CALCPF_MANUAL: return ManualPrice(box, manualSize);
    default: return PercentPrice(box, percentFraction);
  }
}

// The caller must supply at least one cell per close. With a reversal of 3, boxes 10, 12, 10, 9
// mark X, X, nothing, then O in a second column.
WalkResult Walk(std::span<const double> closes, const BoxMethod& method, std::uint32_t reversals,
                std::span<Cell> cells) {
  const double b = CheckedReversals(reversals);
  WalkResult r;
  int direction = 0;  // 1 rising, -1 falling
  double last = 0;
  for (std::size_t i = 0; i < closes.size(); ++i) {
    Cell& c = cells[i];
    c = Cell{static_cast<double>(r.columns), GDSET_MISSING, GDSET_MISSING, 0};
    const double close = closes[i];
    // Written as a negation so that NaN is skipped too.
    if (!(close > 0)) continue;
    const double h = method.Box(close);
    c.box = h;
    if (h == last) continue;
    if (h > last) {
      if (direction != 1) {
        // Leaving last untouched measures the next move from the column's extreme.
        if (h - last < b) continue;
        ++r.columns;
      }
      c.mark = L'X';
      direction = 1;
    } else {
      if (direction != -1) {
        if (last - h < b) continue;
        ++r.columns;
      }
      c.mark = L'O';
      direction = -1;
    }
    c.column = r.columns;
    c.boxPrice = method.Price(h);
    if (r.boxMax == GDSET_MISSING || h > r.boxMax) r.boxMax = h;
    if (r.boxMin == GDSET_MISSING || h < r.boxMin) r.boxMin = h;
    last = h;
  }
  return r;
}

}  // namespace pfigurecalc
