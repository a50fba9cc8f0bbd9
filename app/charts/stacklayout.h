// The arithmetic of a chart tab's recalculation steps, without windows: the mask filter, the
// bounded layout passes, the date limits per period unit, the vertical stack layout and the
// stack margins.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "app/charts/tabcommands.h"
#include "charts/model/graphformgeom.h"
#include "platform/canvas.h"

class GraphOHLCvsDSet;

namespace charts {

// Recalculation bits of the tab's own steps.
constexpr std::uint32_t kRecalcViewMask = 0x6ff02901;
constexpr std::uint32_t kRecalcDateLimits = 0x1000000;
constexpr std::uint32_t kRecalcDToolLimits = 0x2000000;
constexpr std::uint32_t kRecalcStackLayout = 0x20000000;
constexpr std::uint32_t kRecalcStackLayoutToo = 0x800;
constexpr std::uint32_t kRecalcStackMargins = 0x40000000;
constexpr std::uint32_t kRecalcAfterLimits = 0x4a00000;
constexpr std::uint32_t kRecalcRefresh = 0x9000000;
// A pane came, went, moved or changed its size: the layout's whole pass.
constexpr std::uint32_t kBitsPaneChange = 0x60F02000;
constexpr int kMaxLayoutPasses = 6;

// Stack types ("StackTypeID"), as the buttons that choose them.
constexpr std::uint32_t kStackFitClient = pricecmd::kStackNoScroll;
constexpr std::uint32_t kStackFixedHeight = pricecmd::kStackFixed;
constexpr std::uint32_t kStackReferenceHeights = pricecmd::kStackDynamic;

// The view's own mask after SetRecalcMask: set bits within the view's steps, all clear bits.
inline std::uint32_t ApplyRecalcMask(std::uint32_t mask, std::uint32_t set, std::uint32_t clear) {
  return (mask | (set & kRecalcViewMask)) & ~clear;
}

// Calls pass(bits, flags) on every control until none answers nonzero: the bits only on the first
// pass, at most six passes. The OR of all answers.
int RunLayoutPasses(std::uint32_t bits, int flags, std::size_t controls,
                    const std::function<int(std::size_t control, std::uint32_t bits, int flags)>& pass,
                    int* passes = nullptr);

// First and last bar date of each period unit (index 1 "Y" .. 5 "D"; 0 unused; 0 when none).
struct DateLimits {
  std::array<double, 6> first{};
  std::array<double, 6> last{};
};
// The unit of a period letter: Y 1, Q 2, M 3, W 4, D 5; 0 for any other.
int UnitOfLetter(std::uint32_t letter);
DateLimits CalcDateLimits(const GraphOHLCvsDSet* set);

// The vertical layout of the stack.
struct StackLayoutIn {
  int clientWidth = 0, clientHeight = 0;
  bool legend = false;
  int legendHeight = 0;
  std::uint32_t stackType = kStackFitClient;
  int stackHeight = 1080;
  std::vector<int> referenceHeights;  // of the visible controls, in stack order
};
struct StackLayoutOut {
  std::uint32_t stackType = kStackFitClient;  // as used (an unknown type becomes 33003)
  bool resetScroll = false;                   // 33002 and 33003 scroll back to the top
  int shared = 0;                             // the height shared among the controls
  plat::Rect legend{};
  std::vector<plat::Rect> controls;
};
// Each control's height is shared x its reference height / the sum (integer arithmetic); when the
// reference heights add up to 0 every control gets an equal part.
StackLayoutOut LayoutStack(const StackLayoutIn& in);

// One margins step over the forms of the visible controls: the stack geometry every form is
// given, the legend's margins and the plot width.
struct StackMarginsOut {
  SFormGeometry merged{};
  int legendLeft = 0, legendRight = 0;
  int plotWidth = 0;
  bool changed = false;  // some form adopted something new: the step must run again
};
StackMarginsOut StackMarginsStep(std::span<const SFormGeometry> forms, int clientWidth,
                                 const std::function<bool(std::size_t form, const SFormGeometry& merged)>& adopt);

}  // namespace charts
