// Kernels of the bar-drawn volume indicators and the price bands: the unit limit of the volume
// bars, the change chain of the short positions, the sums per point-and-figure column and the
// band sums of price by volume and price by shorts. No wx, Halvex or canvas here.
//
// Missing values are the most negative double (kMissing); nothing here divides by a range it has
// not checked, and nothing casts a missing value to an integer.
#pragma once
#include <cfloat>
#include <cstddef>
#include <span>
#include <vector>

namespace volbars {

inline constexpr double kMissing = -DBL_MAX;
inline bool IsMissing(double v) { return v == kMissing; }

// The upper value limit of a unit's volume bars: the largest volume above 0, at least 10.
double VolumeUnitHigh(std::span<const double> volume);

// The change of the short positions from one taken bar to the next taken one. A bar is taken
// when its close is above 0 and its short positions are present (minZero: and not below 0).
// Every bar's change starts at 0; the first taken bar keeps 0. Returns how many were taken.
std::size_t ShortsDeltas(std::span<const double> close, std::span<const double> shorts, std::span<double> delta,
                         bool minZero);

// One point-and-figure column: its first bar's date, number, kind and summed amounts.
struct ColumnSum {
  double date = kMissing;
  double column = kMissing;
  double total = 0, up = 0, down = 0;
  wchar_t kind = 0;
};
// A bar of the point-and-figure source as the column sums read it.
struct ColumnBar {
  double date, column, close, amount;
  wchar_t kind;
};
// Sums the amounts of the bars whose amount is above 0 per column: a column starts when a bar's
// number exceeds the last one seen by more than 0.001; a bar's amount is rising when its close is
// at or above the previous taken bar's close (the first taken bar counts in the total only). The
// last column is kept only when its total is above 0.
std::vector<ColumnSum> ColumnSums(std::span<const ColumnBar> bars);

// One price band: its prices and its two amounts, already scaled into days of the date axis.
struct Band {
  double low, high, a, b;
  // A and B as summed, before the scale to the extent: what the band holds
  double totalA = 0, totalB = 0;
};
enum class BandAmount { kVolume, kShorts };
// Bands of the visible range. dates ascending. Volume: A the volume of a close at or above the
// previous usable close, B below it. Shorts: A the increases, B the decreases (absolute). A bar
// is usable when its close and amount are present. Bars dated before dateFrom only become the
// previous bar; the walk stops at the first usable bar after dateTo. The longest band spans
// `extent` percent of the visible dates. No bands while a limit is missing, either range is
// empty or the count is below 1. A close at the top of the range counts in the top band; closes
// outside the n bands take no part in the scale.
std::vector<Band> Bands(std::span<const double> date, std::span<const double> close,
                        std::span<const double> amount, BandAmount kind, int count, double priceLow,
                        double priceHigh, double dateFrom, double dateTo, double extent);

// The band counts the label keeps (stored, pasted and edited counts are held to these).
inline constexpr int kBandsMin = 5;
inline constexpr int kBandsMax = 100;
int ClampBands(long long n);

}  // namespace volbars
