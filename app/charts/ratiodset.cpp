/*
 * Pairs the bars of two price series by date and unit and combines their prices into a ratio or a
 * difference. PairOHLCvsPeriods walks both lists once in step, and AppendPaired writes the
 * resulting bars to a data set, going back to the primary list for splits. AppendPeriods writes a
 * single series without pairing.
 */
#include "app/charts/ratiodset.h"

#include <algorithm>
#include <cmath>

#include "charts/model/ohlcvsdset.h"

namespace charts {

int RatioSetType(std::uint32_t mode) {
  switch (mode) {
    case 2: return 2;
    case 3:
    case 4: return 4;
    default: return DSET_OHLCV;
  }
}

double CombinePrice(double p, double s, std::uint32_t mode) {
  if (!PricePresent(p) || !PricePresent(s)) return dstore::kMissing;
  // Mode 2 divides and any other mode subtracts. A quotient that comes out infinite or undefined
  // is stored as missing.
  const double r = mode == 2 ? p / s : p - s;
  return std::isfinite(r) ? r : dstore::kMissing;
}

namespace {

PairedBar Combine(const OHLCvsPeriod& p, const OHLCvsPeriod& s, std::uint32_t mode, std::size_t index) {
  PairedBar b;
  b.date = p.date;
  b.unit = p.unit;
  b.open = CombinePrice(p.open, s.open, mode);
  b.high = CombinePrice(p.high, s.high, mode);
  b.low = CombinePrice(p.low, s.low, mode);
  b.close = CombinePrice(p.close, s.close, mode);
  // Dividing or subtracting can turn the range over: highs 12 and 6 with lows 10 and 4 give ratios
  // of 2 and 2.5, so high and low are swapped. Open and close then widen the range where present.
  if (PricePresent(b.high) && PricePresent(b.low)) {
    double hi = std::max(b.high, b.low), lo = std::min(b.high, b.low);
    if (PricePresent(b.open)) hi = std::max(b.open, hi), lo = std::min(b.open, lo);
    if (PricePresent(b.close)) hi = std::max(b.close, hi), lo = std::min(b.close, lo);
    b.high = hi;
    b.low = lo;
  }
  b.volume = p.volume;
  b.shorts = p.shorts;
  b.index = p.shortsShare;
  b.primary = index;
  return b;
}

}  // namespace

// Both lists must be in ascending date order. Each secondary period pairs at most once, and
// primary periods without a partner are left out.
std::vector<PairedBar> PairOHLCvsPeriods(const OHLCvsPeriodList& primary, const OHLCvsPeriodList& secondary,
                                         std::uint32_t mode) {
  std::vector<PairedBar> out;
  if (mode != 2 && mode != 3 && mode != 4) return out;
  out.reserve(std::min(primary.size(), secondary.size()));
  const std::size_t end = secondary.size();
  std::size_t pos = 0;
  for (std::size_t i = 0; i < primary.size(); ++i) {
    const OHLCvsPeriod& p = primary[i];
    const std::size_t remembered = pos;
    std::size_t k = pos;
    for (; k < end; ++k) {
      const OHLCvsPeriod& s = secondary[k];
      if (s.date == p.date && s.unit == p.unit) {
        out.push_back(Combine(p, s, mode, i));
        pos = k + 1;
        break;
      }
      if (s.date > p.date) {
        // The secondary is already past this date, so its periods stay available for the next
        // primary one.
        pos = remembered;
        break;
      }
    }
    if (k == end) pos = end;  // ran through: nothing later pairs
  }
  return out;
}

void AppendPeriods(GraphOHLCvsDSet& set, const OHLCvsPeriodList& periods) {
  for (const OHLCvsPeriod& p : periods) {
    set.AppendOHLCvsDSet(p.date, static_cast<wchar_t>(p.unit), p.open, p.high, p.low, p.close, p.volume, p.shorts,
                         p.shortsShare);
    if (p.splitKind)
      set.AppendOHLCvsSplits(p.date, static_cast<wchar_t>(p.unit), p.splitKind, p.sharesBefore, p.sharesAfter,
                             p.demerge);
  }
}

void AppendPaired(GraphOHLCvsDSet& set, const std::vector<PairedBar>& bars, const OHLCvsPeriodList& primary) {
  for (const PairedBar& b : bars) {
    set.AppendOHLCvsDSet(b.date, static_cast<wchar_t>(b.unit), b.open, b.high, b.low, b.close, b.volume, b.shorts,
                         b.index);
    // The index is not checked, so `primary` must be the unchanged list the bars were paired from.
    // Splits of the secondary series are not carried over.
    const OHLCvsPeriod& p = primary[b.primary];
    if (p.splitKind)
      set.AppendOHLCvsSplits(p.date, static_cast<wchar_t>(p.unit), p.splitKind, p.sharesBefore, p.sharesAfter,
                             p.demerge);
  }
}

}  // namespace charts
