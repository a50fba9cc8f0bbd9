/*
 * Turns spans of bar values into sums and scales for volume drawing, keeping no state between
 * calls. The walks that compare bars carry the last accepted one along, since a change, a rising
 * amount or a band's side is judged against it; a rejected bar leaves it alone. Spans of unequal
 * length are cut to the shortest. Bands sums raw amounts first and scales them last, because the
 * scale needs the largest finished sum.
 */
#include "charts/series/volume/kernels/volbars.h"

#include <algorithm>
#include <cmath>

namespace volbars {

double VolumeUnitHigh(std::span<const double> volume) {
  double high = 10;
  for (double v : volume)
    if (!IsMissing(v) && v > high) high = v;
  return high;
}

std::size_t ShortsDeltas(std::span<const double> close, std::span<const double> shorts, std::span<double> delta,
                         bool minZero) {
  const std::size_t n = std::min({close.size(), shorts.size(), delta.size()});
  std::size_t taken = 0;
  double prev = kMissing;
  for (std::size_t i = 0; i < n; ++i) {
    delta[i] = 0;
    const double s = shorts[i];
    if (IsMissing(close[i]) || close[i] <= 0 || IsMissing(s) || (minZero && s < 0)) continue;
    // prev belongs to the last taken bar, so gaps are bridged: shorts of 100, missing, 130 give 0,
    // 0, 30.
    if (taken) delta[i] = s - prev;
    prev = s;
    ++taken;
  }
  return taken;
}

std::vector<ColumnSum> ColumnSums(std::span<const ColumnBar> bars) {
  std::vector<ColumnSum> out;
  ColumnSum cur;
  bool open = false;
  double lastColumn = kMissing, prevClose = kMissing;
  bool anyTaken = false;
  for (const ColumnBar& b : bars) {
    if (IsMissing(b.amount) || !(b.amount > 0)) continue;
    if (IsMissing(lastColumn) || b.column > lastColumn + 0.001) {
      if (open) out.push_back(cur);
      cur = ColumnSum{b.date, b.column, 0, 0, 0, b.kind};
      open = true;
      lastColumn = b.column;
    }
    cur.total += b.amount;
    // anyTaken and prevClose live across columns, so a new column's first bar is compared with the
    // last close of the column before.
    if (anyTaken && !IsMissing(prevClose) && !IsMissing(b.close))
      (b.close >= prevClose ? cur.up : cur.down) += b.amount;
    anyTaken = true;
    prevClose = b.close;
  }
  if (open && cur.total > 0) out.push_back(cur);
  return out;
}

std::vector<Band> Bands(std::span<const double> date, std::span<const double> close,
                        std::span<const double> amount, BandAmount kind, int count, double priceLow,
                        double priceHigh, double dateFrom, double dateTo, double extent) {
  std::vector<Band> out;
  if (count < 1 || IsMissing(priceLow) || IsMissing(priceHigh) || IsMissing(dateFrom) || IsMissing(dateTo)) return out;
  if (!(priceHigh > priceLow) || !(dateTo > dateFrom)) return out;
  const std::size_t n = std::min({date.size(), close.size(), amount.size()});
  const double h = (priceHigh - priceLow) / count;
  std::vector<double> a(static_cast<std::size_t>(count), 0.0), b(static_cast<std::size_t>(count), 0.0);
  auto usable = [&](std::size_t i) { return !IsMissing(close[i]) && !IsMissing(amount[i]); };
  // Start at the last usable bar before the visible dates: everything earlier only ever became
  // the previous bar, so a pan costs the bars in view, not the history.
  std::size_t i = static_cast<std::size_t>(std::lower_bound(date.begin(), date.begin() + static_cast<std::ptrdiff_t>(n),
                                                            dateFrom) - date.begin());
  // n stands for "no earlier usable bar"; the first usable bar in view then only sets prev and
  // adds to no band.
  std::size_t prev = n;
  for (std::size_t j = i; j-- > 0;)
    if (usable(j)) {
      prev = j;
      break;
    }
  double largest = 0;
  for (; i < n; ++i) {
    if (!usable(i)) continue;
    if (date[i] > dateTo) break;
    if (date[i] < dateFrom || prev == n) {
      prev = i;
      continue;
    }
    const double pos = (close[i] - priceLow) / h + 0.01;
    // The cap at count + 1 comes before the cast, so a far-off close cannot overflow long. With 10
    // bands from 100 to 110, a close of 104.995 gives pos 5.005 and lands in band 5.
    long k = pos < 0 ? -1 : static_cast<long>(std::min(std::floor(pos), double(count) + 1));
    // In the same example a close of 110 gives k = 10 and moves to band 9, while 110.5 also gives
    // 10 but stays outside.
    if (k == count && close[i] <= priceHigh) k = count - 1;
    if (k >= 0 && k < count) {
      const auto u = static_cast<std::size_t>(k);
      if (kind == BandAmount::kShorts)
        (amount[i] >= 0 ? a[u] : b[u]) += std::fabs(amount[i]);
      else
        (close[i] >= close[prev] ? a[u] : b[u]) += amount[i];
      largest = std::max(largest, a[u] + b[u]);
    }
    prev = i;
  }
  // With a largest sum of 500, 100 days in view and an extent of 20, s is 0.04 and the longest
  // band spans 20 days.
  const double s = largest > 0.0001 ? extent * ((dateTo - dateFrom) / largest) / 100 : 0;
  out.reserve(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    const double low = priceLow + k * h;
    const auto u = static_cast<std::size_t>(k);
    out.push_back(Band{low, low + h, a[u] * s, b[u] * s, a[u], b[u]});
  }
  return out;
}

// Clamps while still long long, so a huge count becomes kBandsMax instead of wrapping in the cast.
int ClampBands(long long n) {
  return static_cast<int>(std::clamp<long long>(n, kBandsMin, kBandsMax));
}

}  // namespace volbars
