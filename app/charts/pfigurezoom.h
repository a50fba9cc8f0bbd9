// The arithmetic of the point-and-figure tab without windows: box-size modes, the grid from the
// font's "X", how many whole columns and rows fit, the clamping of the visible window onto the
// series with its margins, both scroll bars, the scroll messages and wheels, the ribbon edits'
// values, and which stored child rebuilds which pane.
//
// A point-and-figure chart sits on a fixed grid: one column or one row of boxes is one grid step
// in pixels, so everything here counts whole columns and rows instead of dates and prices.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "app/charts/zoomwindow.h"
#include "app/charts/tabcommands.h"

namespace charts::pfigure {

// Box-size modes: the ids of their ribbon buttons.
constexpr unsigned kModeTraditional = charts::pfigurecmd::kModeTraditional;
constexpr unsigned kModePercent = charts::pfigurecmd::kModePercent;
constexpr unsigned kModeManual = charts::pfigurecmd::kModeManual;

// Ribbon ids of the tab.
constexpr unsigned kCmdGridSize = charts::pfigurecmd::kGridSize;
constexpr unsigned kCmdReversals = charts::pfigurecmd::kReversals;
constexpr unsigned kCmdManualSize = charts::pfigurecmd::kManualSize;
constexpr unsigned kCmdPercentSize = charts::pfigurecmd::kPercentSize;
constexpr unsigned kCmdPeriodFirst = charts::pfigurecmd::kPeriodFirst;  // yearly .. daily
constexpr unsigned kCmdPeriodLast = charts::pfigurecmd::kPeriodLast;
constexpr unsigned kCmdAddFirst = charts::pfigurecmd::kAddFirst;
constexpr unsigned kCmdAddLast = charts::pfigurecmd::kAddLast;
constexpr unsigned kCmdAddVolume = charts::pfigurecmd::kAddVolume;
constexpr unsigned kCmdAddShades = charts::pfigurecmd::kAddShades;
constexpr unsigned kCmdAddMarkups = charts::pfigurecmd::kAddMarkups;
constexpr unsigned kCmdAddShorts = charts::pfigurecmd::kAddShorts;

// Recalculation bits of the tab's steps.
constexpr std::uint32_t kBitStack = 0x20000000;
constexpr std::uint32_t kBitStackToo = 0x800;
constexpr std::uint32_t kBitGrid = 0x100000;
constexpr std::uint32_t kBitDataLimits = 0x1000000;
constexpr std::uint32_t kBitCounts = 0x2000;
constexpr std::uint32_t kBitZoomStep = 0x4000000;
constexpr std::uint32_t kBitZoom = 0x800000;
constexpr std::uint32_t kBitMargins = 0x40000000;
constexpr std::uint32_t kBitRows = 0x400000;
constexpr std::uint32_t kBitHorz = 0x200000;
constexpr std::uint32_t kBitsColumnMoved = 0x800001;
constexpr std::uint32_t kBitsRowMoved = 0xC00001;
// The bits a pass keeps; every other is cleared as the pass begins.
constexpr std::uint32_t kBitsPassKeep = 0x64F02000;
constexpr int kMaxPasses = 7;

// The series' calculation type (1 traditional, 3 percent, 2 manual) of a mode; 0 for an unknown id.
int ChartStyleOf(unsigned mode);
// A known mode as it is, anything else Traditional.
unsigned KnownMode(unsigned mode);
// The stored node of a mode ("Traditional", "Percent", "Manual"); null for an unknown id.
const wchar_t* ModeNodeName(unsigned mode);
// The mode a pane asks for by name (any case); 0 for another name.
unsigned ModeOfName(const std::wstring& name);

// The grid from the measured height of "X": less 2 pixels, but never below 1 (the visible counts
// divide by it).
unsigned GridFromTextHeight(int height);
// Whole grid steps in a length of pixels (a grid of 0 counts as 1).
int WholeSteps(int pixels, unsigned grid);

// The zoom of one tab: the visible window and the series' extent in columns and rows.
struct Zoom {
  double firstCol = 0, lastCol = 0, visCols = 1;
  double firstRow = 0, lastRow = 1, visRows = 1;
  double curFirstCol = 0, curLastCol = 0;
  double lo = 0, hi = 0, span = 1;
  double totalCols = 1, totalRows = 1;
  unsigned mode = kModeTraditional;
};

// A new first row: not above 0 becomes 0 unless the mode is Percent. The bits 0xC00001 when the
// row changed, else 0.
std::uint32_t SetZoomPRangeMin(Zoom& z, double row);
// The series' extent of the current unit; the span at least 1.
void SetDataLimits(Zoom& z, double firstCol, double lastCol, double lo, double hi);
// Visible columns from the client width, visible rows from the value axis' length. Bits 0x800000
// for new columns, 0xC00000 for new rows.
std::uint32_t VisibleCounts(Zoom& z, int clientWidth, int axisLength, unsigned grid);
// Clamps the window onto the series, a quarter window free right of the last column and a fifth
// of the span above the highest row; repeated while a step moves something. The bits set.
std::uint32_t ClampZoom(Zoom& z);

// The vertical bar in a stack layout mode (33001 rows, 33002 and 33003 the stack's pixels).
struct VertBar {
  unsigned stackType = pricecmd::kStackNoScroll;  // as used: an unknown mode becomes this
  int max = 0, page = 0, pos = 0;
  bool shown = false;
};
VertBar VertScrollBar(const Zoom& z, unsigned stackType, int stackPixels, int clientHeight);

// The horizontal bar: the window is kept on the series first. Nothing to show when total columns
// are not above 0 (`set` false).
struct HorzBar {
  bool set = false;
  bool shown = false;
  int max = 0, page = 0, pos = 0;
};
HorzBar HorzScrollBar(Zoom& z, std::uint32_t& bits);

// The scroll messages. `track` is the thumb's position, `current` the bar's. The bits to set.
std::uint32_t HScroll(Zoom& z, zoom::HCode code, int track, int current);
enum class VCode { LineUp, LineDown, PageUp, PageDown, ThumbPosition, ThumbTrack, Top, Bottom, EndScroll };
std::uint32_t VScroll(Zoom& z, VCode code, int track, int current);
// The wheels: whole notches of 120 (towards zero). The horizontal wheel moves only while its bar
// is shown; 0 bits when nothing moved.
std::uint32_t Wheel(Zoom& z, int delta);
std::uint32_t HWheel(Zoom& z, int delta, bool barShown);

// The rows a window must show: after a resize, a zoom or a jump to either end the boxes of the
// visible columns are centred in the visible rows; after a step through the columns the rows move
// only as far as they must to keep those boxes in view.
enum class RowFit { None, Centre, InView };
// The first row for the box rows lo to hi (the lowest and highest box of the visible columns).
// When they need more rows than the window shows, the boxes of `newest` (the latest column, when
// it is in view) stay whole in the window, its top first.
struct BoxSpan {
  double lo = 0, hi = 0;
};
double FittedFirstRow(const Zoom& z, RowFit fit, double lo, double hi, std::optional<BoxSpan> newest = std::nullopt);
// The window at the latest columns, one free column after the last (the End key, and a window
// opened for the first time).
std::uint32_t ToLastColumns(Zoom& z);

// Zoom by the point-and-figure font, whose "X" sets the grid: the font's height (pixels, as
// its record holds it, negative for a character height) `steps` sizes larger or smaller, kept
// within 8 to 48 pixels.
int StepFontHeight(int height, int steps);
// The first column or row that keeps `at` (a column or row) under the same pixel `offset` from the
// window's first one when the grid changes to `grid`.
double KeepUnder(double at, int offset, unsigned grid);

// The ribbon edits. The grid and reversals take 1 to 99; the manual box size above 0 and not
// above the series' highest value; nothing for anything else.
std::optional<int> ParseGridOrReversals(const std::wstring& text);
std::optional<double> ParseManualSize(const std::wstring& text, double highest);
// The percent edit: the value in 1.0 to 10.0; `rangeError` set when it was outside and clamped.
// Nothing for text that is not a number.
struct PercentEdit {
  double entered = 1.0;
  double value = 1.0;
  bool rangeError = false;
};
std::optional<PercentEdit> ParsePercentSize(const std::wstring& text);
std::wstring PercentRangeMessage(double entered);
extern const wchar_t* const kPercentAdviceLow;
extern const wchar_t* const kPercentAdviceHigh;

// The kind of an add command: "Volume", "Shades", "Markups", "Shorts"; empty for another id.
std::wstring AddKind(unsigned id);
// The pane a stored child of the item makes again: "PFigure" (by name, any case), "Volume" or
// "Shorts" by the value the pane wrote (so "Volume-01" comes back), or by name for a child
// without a value; empty for anything else.
std::wstring StoredPaneKind(const std::wstring& name, const std::wstring& value);

}  // namespace charts::pfigure
