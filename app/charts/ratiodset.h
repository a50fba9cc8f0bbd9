// Ratio and spread price data sets: two period lists merged on date and period unit into one
// list of bars, and the fills of a price data set from period lists.
#pragma once
#include <cstdint>
#include <vector>

#include "datastore/TavrinDStore.h"

class GraphOHLCvsDSet;

namespace charts {

// How a chart item is built ("$OHLCvsratio").
enum class RatioMode : std::uint32_t { Primary = 1, Ratio = 2, Indexed = 3, Spread = 4 };

// True when the price counts as present (greater than the most negative finite double).
inline bool PricePresent(double v) { return v > dstore::kMissing; }

// One paired bar: the primary period's date, unit, volume, shorts and index with the combined
// prices; `primary` is the primary period's place in its list (for its split).
struct PairedBar {
  double date = 0;
  char16_t unit = u'D';
  double open = dstore::kMissing, high = dstore::kMissing, low = dstore::kMissing, close = dstore::kMissing;
  double volume = 0, shorts = dstore::kMissing;
  std::int32_t index = 0;
  std::size_t primary = 0;
};

// The set type a mode gives: 2 ratio, 4 spread (also for "Indexed"), 1 for a mode that builds
// nothing.
int RatioSetType(std::uint32_t mode);

// The merge of the two lists: one pass; a primary period pairs with the secondary period of the
// same date and unit letter found before the first later secondary date; once the secondary list
// is run through, no later primary period pairs. Modes other than 2, 3 and 4 give no bars.
std::vector<PairedBar> PairOHLCvsPeriods(const OHLCvsPeriodList& primary, const OHLCvsPeriodList& secondary,
                                         std::uint32_t mode);

// One price combined: missing when either is missing, or when the result is not finite (a zero
// secondary would otherwise put infinities into the chart).
double CombinePrice(double p, double s, std::uint32_t mode);

// Appends every period as a bar (with its split when it carries one).
void AppendPeriods(GraphOHLCvsDSet& set, const OHLCvsPeriodList& periods);
// Appends the paired bars, with the split of each bar's primary period.
void AppendPaired(GraphOHLCvsDSet& set, const std::vector<PairedBar>& bars, const OHLCvsPeriodList& primary);

}  // namespace charts
