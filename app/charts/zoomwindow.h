// The zoom window of a price-chart tab as arithmetic on dates: which span of time the panes show,
// how it stays inside the data, how the scroll bar, the wheel and the keys move it, and how wide
// the bars are. Every function is pure: it takes the window, the data's span and the pixels, and
// answers the recalculation bits the caller is to set.
//
// Dates are OLE dates; a count of periods is in years, quarters, months, weeks or (unit 5)
// trading days of the week in use.
#pragma once
#include <cstdint>

#include "app/charts/tabcommands.h"

namespace charts::zoom {

// Zoom types ("ZTypeID"), as the commands that choose them.
constexpr std::uint32_t kZoom3Months = pricecmd::kZoomFirst;
constexpr std::uint32_t kZoom6Months = pricecmd::kZoomFirst + 1;
constexpr std::uint32_t kZoom1Year = pricecmd::kZoomFirst + 2;
constexpr std::uint32_t kZoom2Years = pricecmd::kZoomFirst + 3;
constexpr std::uint32_t kZoom5Years = pricecmd::kZoomFirst + 4;
constexpr std::uint32_t kZoom10Years = pricecmd::kZoomFirst + 5;
constexpr std::uint32_t kZoomWhole = pricecmd::kZoomFirst + 6;
constexpr std::uint32_t kZoomAuto = pricecmd::kZoomAuto;

// Recalculation bits of the zoom steps.
constexpr std::uint32_t kBitZoomWindow = 0x2000;
constexpr std::uint32_t kBitBarLayout = 0x100000;
constexpr std::uint32_t kBitNormalise = 0x200000;
constexpr std::uint32_t kBitVertScroll = 0x400000;
constexpr std::uint32_t kBitPush = 0x800000;
constexpr std::uint32_t kBitPivots = 0x4000000;
// ZPmin or ZPmax changed: push and the panes' date bit.
constexpr std::uint32_t kBitsWindowMoved = 0x800001;

// The stored zoom values of one period unit and the page size.
struct Window {
  double zpMin = 0;
  double zpMax = 0;
  double zPeriod = 365;  // length in days
  std::uint32_t zTypeID = kZoomAuto;
  bool zAuto = true;
  int pageSize = 0;  // periods in the window
};

// The data's span for the current unit and the week in use.
struct Span {
  double first = 0;
  double last = 0;
  int unit = 5;        // 1 yearly .. 5 daily
  int daysInWeek = 5;  // 5 to 7
};

// Days in a week as the trading-day arithmetic takes them (5, 6 or 7).
int WeekDays(int daysInWeek);
// Periods from `from` to `to` (negative when `to` lies before).
std::int64_t Periods(double from, double to, int unit, int daysInWeek);
// The date n periods on; any unit but 1 to 5 leaves the date as it is.
double AddPeriods(double date, std::int64_t n, int unit, int daysInWeek);
// The window length in days of a fixed zoom type; an unknown id becomes 32835 (1825 days). 0 for
// the whole sample and auto sizing.
int FixedDays(std::uint32_t& id);

// Each answers the recalculation bits to set.
std::uint32_t ZoomAutoSize(Window& w, const Span& s, int clientWidth, int barPitch);
std::uint32_t ZoomWholeSample(Window& w, const Span& s);
std::uint32_t ZoomFixedInterval(Window& w, const Span& s);
std::uint32_t ApplyZoomType(Window& w, const Span& s, std::uint32_t id, int clientWidth, int barPitch);

// The zoom window step: the window by its type, the page size (at least 1) and the period count.
struct ZoomResult {
  std::uint32_t bits = 0;
  int periodCount = 0;
};
ZoomResult RecalcZoomWindow(Window& w, const Span& s, int clientWidth, int barPitch);

// Bar width and gap from the window: auto sizing keeps the stored ones; a fixed window spreads
// its periods over the plot width.
struct BarLayout {
  int width = 1;
  int gap = 0;
  int pitch = 1;
  std::uint32_t bits = 0;
};
BarLayout RecalcBarLayout(const Window& w, const Span& s, int barSize, int barGap, int plotWidth);

// The horizontal scroll bar.
struct HorzScroll {
  bool shown = false;
  int max = 0;
  int page = 0;
  int pos = 0;
  int periodCount = 0;
};
// Keeps the window inside the data (ZPmin not before the first date and before the last) and
// answers the scroll bar. An empty span becomes [now, now + 1 day] in `s`.
HorzScroll NormaliseZoomWindow(Window& w, Span& s, double now, std::uint32_t& bits);
HorzScroll HorzScrollOf(const Window& w, const Span& s);

// Scroll codes, as the platform numbers them.
enum class HCode { LineLeft = 0, LineRight = 1, PageLeft = 2, PageRight = 3, ThumbPosition = 4, ThumbTrack = 5,
                   Left = 6, Right = 7, EndScroll = 8 };
// One horizontal scroll message. `track` is -1 while no thumb drag is under way; `barPos` the
// scroll bar's current position. True when the window moved (bits 0xA00000 to set).
bool HScroll(Window& w, const Span& s, HCode code, int pos, int barPos, int& track);
// The wheels: the remainder below one notch (120) is kept; answers the whole notches.
int WheelNotches(int& remainder, int delta);
// Moves ZPmin by n periods (ZPmax follows by the page size).
void MoveBy(Window& w, const Span& s, std::int64_t n);

// --- zoom by the bar size (auto sizing) ---
constexpr int kMinBarSize = 1;
constexpr int kMaxBarSize = 99;
// The bar size `steps` steps wider (positive) or narrower (negative) on a scale that grows by
// about a quarter a step; kept within 1 to 99.
int StepBarSize(int size, int steps);
// The periods a window of that client width holds at that bar pitch (at least 1).
int AutoPage(int clientWidth, int barPitch);
// The window resized to `page` periods so that the date `anchor` keeps its place: it sits as far
// into the new window, in parts of the window, as it sat in the old one. The anchor is first kept
// within the old window.
void ZoomAbout(Window& w, const Span& s, double anchor, int page);
// The window placed as it opens on the latest bars: the right end, as the End key places it.
void ToRightEnd(Window& w, const Span& s);

// A one-shot pivot request of the unit: the window ends n periods after the last date.
std::uint32_t ApplyPivot(Window& w, const Span& s);
int PivotPeriods(int unit);
// The chart item's attribute of a unit's pivot request; null outside 1 to 5.
const wchar_t* PivotKey(int unit);

// The vertical scroll bar of the stack.
struct VertScroll {
  bool shown = false;
  int max = 0;
  int page = 0;
  int pos = 0;
  std::uint32_t stackType = pricecmd::kStackNoScroll;  // as used (an unknown type becomes this)
};
VertScroll VertScrollOf(std::uint32_t stackType, int stackHeight, int referenceHeights, int legendHeight,
                        int clientHeight, int currentPos);

}  // namespace charts::zoom
