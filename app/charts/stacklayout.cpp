/*
 * Does the arithmetic of a chart tab's layout on plain numbers and callbacks, so it needs no
 * window. It repeats layout passes until the controls settle, collects date limits per period
 * unit, divides the tab's height among the controls and merges their margins. The functions share
 * no state; the caller chooses their order and applies the results.
 */
#include "app/charts/stacklayout.h"

#include <algorithm>

#include "charts/model/ohlcvsdset.h"

namespace charts {

int RunLayoutPasses(std::uint32_t bits, int flags, std::size_t controls,
                    const std::function<int(std::size_t, std::uint32_t, int)>& pass, int* passes) {
  int all = 0, n = 0;
  for (; n < kMaxLayoutPasses; ++n) {
    int any = 0;
    // The answers are joined with |= so that every control runs in every pass, even after one has
    // reported a change.
    for (std::size_t c = 0; c < controls; ++c) any |= pass(c, n == 0 ? bits : 0, flags);
    all |= any;
    if (!any) {
      // The quiet pass counts too: a change in the first pass and none in the second gives 2. At
      // the limit the loop ends by itself with 6.
      ++n;
      break;
    }
  }
  if (passes) *passes = n;
  return all;
}

int UnitOfLetter(std::uint32_t letter) {
  switch (letter) {
    case 'Y': return 1;
    case 'Q': return 2;
    case 'M': return 3;
    case 'W': return 4;
    case 'D': return 5;
    default: return 0;
  }
}

DateLimits CalcDateLimits(const GraphOHLCvsDSet* set) {
  DateLimits d;
  if (!set) return d;
  const auto* list = set->GetOHLCvsDataset();
  for (std::size_t i = 0, n = list->GetCount(); i < n; ++i) {
    const OHLCvsDSet* bar = (*list)[i];
    const int unit = UnitOfLetter(bar->nPLetter);
    if (!unit) continue;
    // A zero date means "not set yet". First and last follow the list's order, so they are the
    // earliest and latest dates only when the bars are sorted by date.
    if (d.first[unit] == 0) d.first[unit] = bar->date;
    d.last[unit] = bar->date;
  }
  return d;
}

StackLayoutOut LayoutStack(const StackLayoutIn& in) {
  StackLayoutOut out;
  int top = 0;
  if (in.legend) {
    out.legend = plat::Rect{0, 0, in.clientWidth, in.legendHeight};
    top = in.legendHeight;
  }
  long long sum = 0;
  for (int h : in.referenceHeights) sum += h;
  out.stackType = in.stackType;
  switch (in.stackType) {
    case kStackFitClient: out.shared = std::max(in.clientHeight - top, 0); break;
    case kStackFixedHeight: out.shared = in.stackHeight; break;
    case kStackReferenceHeights: out.shared = static_cast<int>(sum); break;
    default:
      out.stackType = kStackReferenceHeights;
      out.shared = static_cast<int>(sum);
      break;
  }
  out.resetScroll = out.stackType != kStackFitClient;
  const std::size_t n = in.referenceHeights.size();
  // With 900 to share and reference heights 100 and 200, the controls get 300 and 600. Fractions
  // are dropped, so a few pixels may stay free at the bottom. The product is taken in long long to
  // avoid overflow, and an empty stack never reaches the division by n.
  for (std::size_t i = 0; i < n; ++i) {
    const long long h = sum > 0 ? static_cast<long long>(out.shared) * in.referenceHeights[i] / sum
                                : static_cast<long long>(out.shared) / static_cast<long long>(n);
    out.controls.push_back(plat::Rect{0, top, in.clientWidth, top + static_cast<int>(h)});
    top += static_cast<int>(h);
  }
  return out;
}

StackMarginsOut StackMarginsStep(std::span<const SFormGeometry> forms, int clientWidth,
                                 const std::function<bool(std::size_t, const SFormGeometry&)>& adopt) {
  StackMarginsOut out;
  out.merged = FormGeometry_MergeStack(forms);
  out.legendLeft = out.merged.LeftWidth;
  out.legendRight = out.merged.RightWidth;
  out.plotWidth = clientWidth - out.merged.LeftWidth - out.merged.RightWidth;
  // Every form is offered the merged geometry, even after one has reported a change.
  for (std::size_t i = 0; i < forms.size(); ++i)
    if (adopt(i, out.merged)) out.changed = true;
  return out;
}

}  // namespace charts
