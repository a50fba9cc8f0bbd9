/*
 * Works out which whole columns and rows of boxes a point-and-figure tab shows. SetDataLimits and
 * VisibleCounts fill a Zoom owned by the caller with the series' extent and the window's size;
 * scrolling moves its first column or row, and ClampZoom brings the window back onto the series.
 * Both scroll bars read the totals ClampZoom computes, so it has to run before them. Changes are
 * reported as recalculation bits for the caller to act on. The remaining functions parse ribbon
 * edits and match pane names.
 */
#include "app/charts/pfigurezoom.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cwchar>
#include <cwctype>
#include <iterator>

#include "app/charts/ohlcvscommands.h"
#include "app/charts/stacklayout.h"
#include "charts/controls/panes/panekinds.h"
#include "platform/text.h"

namespace charts::pfigure {

const wchar_t* const kPercentAdviceLow = L"Percentages less than 1.0 produce exceptionally large charts";
const wchar_t* const kPercentAdviceHigh = L"Percentages greater than 10.0 filter out far to much detail";

int ChartStyleOf(unsigned mode) {
  switch (mode) {
    case kModeTraditional: return 1;
    case kModePercent: return 3;
    case kModeManual: return 2;
    default: return 0;
  }
}

// Relies on ChartStyleOf giving 0 for unknown ids alone; a known mode with style 0 would be turned
// into Traditional here.
unsigned KnownMode(unsigned mode) { return ChartStyleOf(mode) ? mode : kModeTraditional; }

const wchar_t* ModeNodeName(unsigned mode) {
  switch (mode) {
    case kModeTraditional: return L"Traditional";
    case kModePercent: return L"Percent";
    case kModeManual: return L"Manual";
    default: return nullptr;
  }
}

unsigned ModeOfName(const std::wstring& name) {
  for (unsigned m : {kModeManual, kModePercent, kModeTraditional})
    if (plat::iequals(name, ModeNodeName(m))) return m;
  return 0;
}

// The test is made on the signed value: a height of 0 gives -2 and so 1, where converting first
// would wrap to a huge grid.
unsigned GridFromTextHeight(int height) { return height - 2 < 1 ? 1u : static_cast<unsigned>(height - 2); }

int WholeSteps(int pixels, unsigned grid) { return pixels / static_cast<int>(std::max(grid, 1u)); }

std::uint32_t SetZoomPRangeMin(Zoom& z, double row) {
  if (row == z.firstRow) return 0;
  // rows of the percent scale run below 0
  if (z.mode != kModePercent && row <= 0) row = 0;
  z.firstRow = row;
  return kBitsRowMoved;
}

void SetDataLimits(Zoom& z, double firstCol, double lastCol, double lo, double hi) {
  z.curFirstCol = firstCol;
  z.curLastCol = lastCol;
  z.lo = lo;
  z.hi = hi;
  // A flat series (lo equal to hi) still gets a span of 1, so the free margin above it, a fifth of
  // the span, does not vanish.
  z.span = std::max(1.0, hi - lo);
}

// Counts are compared before they are stored, so a resize within the same grid step sets no bits:
// with a grid of 10, widths 100 and 109 both give 10 columns. The last column and row are left to
// ClampZoom.
std::uint32_t VisibleCounts(Zoom& z, int clientWidth, int axisLength, unsigned grid) {
  std::uint32_t bits = 0;
  const double cols = WholeSteps(clientWidth, grid);
  if (cols != z.visCols) {
    z.visCols = cols;
    bits |= kBitZoom;
  }
  const double rows = WholeSteps(axisLength, grid);
  if (rows != z.visRows) {
    z.visRows = rows;
    bits |= kBitZoom | kBitRows;
  }
  return bits;
}

std::uint32_t ClampZoom(Zoom& z) {
  std::uint32_t all = 0;
  std::uint32_t bits = kBitZoom;
  // each round settles what the one before moved; a percent scale below 0 cannot swing, but a
  // bound keeps any other case from spinning
  for (int round = 0; (bits & kBitZoom) && round < 8; ++round) {
    bits = 0;
    z.totalCols = z.visCols * 0.25 + z.curLastCol;
    // With 40 visible columns and the last at 100, the total is 110 and the first column may go up
    // to 70. A series shorter than the window would put the cap before its start, hence the max.
    const double colCap = std::max(z.curFirstCol, z.totalCols - z.visCols);
    if (z.firstCol < z.curFirstCol) {
      z.firstCol = z.curFirstCol;
      bits |= kBitsColumnMoved;
    } else if (z.firstCol > colCap) {
      z.firstCol = colCap;
      bits |= kBitsColumnMoved;
    }
    if (z.lastCol != z.firstCol + z.visCols) {
      z.lastCol = z.firstCol + z.visCols;
      bits |= kBitsColumnMoved;
    }
    z.totalRows = z.span * 0.2 + z.hi;
    const double rowCap = std::max(z.lo, z.totalRows - z.visRows);
    if (z.firstRow < z.lo)
      bits |= SetZoomPRangeMin(z, z.lo);
    else if (z.firstRow > rowCap)
      bits |= SetZoomPRangeMin(z, rowCap);
    if (z.lastRow != z.firstRow + z.visRows) {
      z.lastRow = z.firstRow + z.visRows;
      bits |= kBitsRowMoved;
    }
    all |= bits;
  }
  // The zoom bit is what drives the loop above; it is dropped so that the caller is not asked to
  // clamp again. A moved column leaves 0x1, a moved row 0x400001.
  return all & ~kBitZoom;
}

VertBar VertScrollBar(const Zoom& z, unsigned stackType, int stackPixels, int clientHeight) {
  VertBar v;
  v.stackType = stackType >= kStackFitClient && stackType <= kStackReferenceHeights ? stackType : kStackFitClient;
  if (!(z.totalRows > z.visRows && z.totalRows > 0)) return v;
  v.shown = true;
  if (v.stackType == kStackFitClient) {
    // rows counted from the top
    v.max = static_cast<int>(z.totalRows);
    v.page = static_cast<int>(z.visRows);
    // Rows grow upwards but the bar grows downwards: with 60 rows in total and the last visible at
    // 50, the position is 10.
    v.pos = std::max(0, static_cast<int>(z.totalRows - z.lastRow));
  } else {
    v.max = stackPixels;
    v.page = clientHeight;
    v.pos = clientHeight;
  }
  return v;
}

HorzBar HorzScrollBar(Zoom& z, std::uint32_t& bits) {
  HorzBar h;
  if (z.firstCol < z.curFirstCol) {
    z.firstCol = z.curFirstCol;
    bits |= kBitsColumnMoved;
  }
  while (z.curLastCol <= z.firstCol) z.firstCol -= 1;
  // Also catches the steps back made by the loop above, which sets no bits itself.
  if (z.lastCol != z.firstCol + z.visCols) {
    z.lastCol = z.firstCol + z.visCols;
    bits |= kBitsColumnMoved;
  }
  if (z.totalCols <= 0) return h;
  h.set = true;
  h.max = static_cast<int>(z.totalCols);
  h.page = static_cast<int>(z.visCols);
  h.pos = static_cast<int>(z.firstCol);
  h.shown = z.totalCols > z.visCols;
  // A hidden bar gets an empty range, while `set` stays true to tell this from having no columns
  // at all.
  if (!h.shown) h.max = h.page = h.pos = 0;
  return h;
}

std::uint32_t HScroll(Zoom& z, zoom::HCode code, int track, int current) {
  using zoom::HCode;
  double first = z.firstCol;
  switch (code) {
    case HCode::LineLeft: first -= 1; break;
    case HCode::LineRight: first += 1; break;
    case HCode::PageLeft: first -= z.visCols; break;
    case HCode::PageRight: first += z.visCols; break;
    case HCode::ThumbPosition:
    case HCode::ThumbTrack:
      if (track == current) return 0;
      // The thumb moves the window by its distance from the bar's position, so any fraction in
      // firstCol is kept.
      first += track - current;
      break;
    case HCode::Left: first = z.curFirstCol; break;
    // the last column whole in view, one free column after it
    case HCode::Right: first = z.curLastCol + 2 - z.visCols; break;
    case HCode::EndScroll: return 0;
  }
  std::uint32_t bits = 0;
  if (first != z.firstCol) {
    z.firstCol = first;
    bits |= kBitsColumnMoved;
  }
  if (z.lastCol != z.firstCol + z.visCols) {
    z.lastCol = z.firstCol + z.visCols;
    bits |= kBitsColumnMoved;
  }
  // These are the zoom and horizontal bar bits, set even when nothing moved. The new first column
  // may lie off the series, and ClampZoom is what pulls it back.
  return bits | 0xA00000;
}

// Higher rows are drawn higher, so LineUp and PageUp raise the first row. lastRow is not touched
// here and stays out of date until ClampZoom runs.
std::uint32_t VScroll(Zoom& z, VCode code, int track, int current) {
  std::uint32_t bits = 0;
  switch (code) {
    case VCode::LineUp: bits = SetZoomPRangeMin(z, z.firstRow + 1); break;
    case VCode::LineDown: bits = SetZoomPRangeMin(z, z.firstRow - 1); break;
    case VCode::PageUp: bits = SetZoomPRangeMin(z, z.firstRow + z.visRows); break;
    case VCode::PageDown: bits = SetZoomPRangeMin(z, z.firstRow - z.visRows); break;
    case VCode::ThumbPosition: bits = SetZoomPRangeMin(z, z.firstRow + (track - current)); break;
    // the bar counts rows from the top: dragging down lowers the first row
    case VCode::ThumbTrack: bits = SetZoomPRangeMin(z, z.firstRow - (track - current)); break;
    case VCode::Top: bits = SetZoomPRangeMin(z, z.lo); break;
    case VCode::Bottom: bits = SetZoomPRangeMin(z, z.hi - z.visRows); break;
    case VCode::EndScroll: return 0;
  }
  return bits | 0xC00000;
}

std::uint32_t Wheel(Zoom& z, int delta) {
  // Integer division drops part of a notch: 180 counts as 1 and 60 as 0, and the remainder is not
  // carried to the next message.
  const int notches = delta / 120;
  return SetZoomPRangeMin(z, z.firstRow + notches) | 0xA00000;
}

std::uint32_t HWheel(Zoom& z, int delta, bool barShown) {
  const int notches = delta / 120;
  if (!barShown || !notches) return 0;
  z.firstCol += notches;
  return kBitsColumnMoved | kBitHorz;
}

// Returns the row without changing the zoom; the caller has to apply it. lo above hi means there
// are no boxes to fit, and the current row stands.
double FittedFirstRow(const Zoom& z, RowFit fit, double lo, double hi, std::optional<BoxSpan> newest) {
  if (fit == RowFit::None || lo > hi) return z.firstRow;
  // a box of row r takes the rows r to r + 1
  const double need = hi + 1 - lo;
  if (fit == RowFit::Centre || need > z.visRows) {
    // Boxes 10 to 15 in 10 visible rows have their middle at 13, so the window starts at 8.
    double first = std::floor((lo + hi + 1) / 2 - z.visRows / 2);
    if (need > z.visRows && newest && newest->lo <= newest->hi) {
      // the boxes cannot all show: the latest column is not the one cut
      if (newest->lo < first) first = newest->lo;
      // Tested last so that the top wins when the newest column is itself taller than the window.
      // With 10 rows from 10 and a newest column of 25 to 28, the window moves to 19.
      if (newest->hi + 1 > first + z.visRows) first = newest->hi + 1 - z.visRows;
    }
    return first;
  }
  if (lo < z.firstRow) return lo;
  if (hi + 1 > z.firstRow + z.visRows) return hi + 1 - z.visRows;
  return z.firstRow;
}

std::uint32_t ToLastColumns(Zoom& z) { return HScroll(z, zoom::HCode::Right, 0, 0); }

int StepFontHeight(int height, int steps) {
  static constexpr int kHeights[] = {8, 9, 10, 11, 12, 13, 14, 16, 18, 20, 22, 24, 28, 32, 36, 40, 48};
  constexpr int n = static_cast<int>(std::size(kHeights));
  const int sign = height < 0 ? -1 : 1;
  const int size = std::clamp(std::abs(height), kHeights[0], kHeights[n - 1]);
  int at = 0;
  while (at < n - 1 && kHeights[at] < size) ++at;
  // A height of 15 stops the search at 16: one step up goes back to 14 and then lands on 16, one
  // step down gives 14. The sign is put back at the end.
  if (steps > 0 && kHeights[at] > size) --at;  // between two heights: the step up lands on the upper
  at = std::clamp(at + steps, 0, n - 1);
  return sign * kHeights[at];
}

double KeepUnder(double at, int offset, unsigned grid) {
  // Column 50 found 35 pixels into the window, with a new grid of 10, gives a first column of 47,
  // which puts column 50 at pixels 30 to 39.
  return at - std::floor(static_cast<double>(offset) / static_cast<double>(std::max(grid, 1u)));
}

std::optional<int> ParseGridOrReversals(const std::wstring& text) { return ParseRibbonNumber(text, 1, 99); }

namespace {
std::optional<double> ParseDouble(const std::wstring& text) {
  const wchar_t* s = text.c_str();
  while (std::iswspace(*s)) ++s;
  if (!*s) return std::nullopt;
  wchar_t* end = nullptr;
  // wcstod sets errno on a range error but does not clear it on success, so an earlier error would
  // otherwise reject good text.
  errno = 0;
  const double v = std::wcstod(s, &end);
  if (end == s || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
  while (std::iswspace(*end)) ++end;
  // Anything but blanks after the number refuses the whole text, so "2.5x" is not read as 2.5.
  if (*end) return std::nullopt;
  return v;
}
}  // namespace

std::optional<double> ParseManualSize(const std::wstring& text, double highest) {
  const auto v = ParseDouble(text);
  // A highest value of 0 or less refuses every size.
  if (!v || *v <= 0 || *v > highest) return std::nullopt;
  return v;
}

std::optional<PercentEdit> ParsePercentSize(const std::wstring& text) {
  const auto v = ParseDouble(text);
  if (!v) return std::nullopt;
  PercentEdit e;
  e.entered = *v;
  // Out of range is not a failure: 12.5 yields the value 10 with rangeError set, and `entered`
  // keeps 12.5 for the message.
  e.value = std::clamp(*v, 1.0, 10.0);
  e.rangeError = *v < 1.0 || *v > 10.0;
  return e;
}

std::wstring PercentRangeMessage(double entered) {
  return plat::wformat(L"Percentage %.2f outside of range (1.0 to 10.0)", entered);
}

std::wstring AddKind(unsigned id) {
  const ChartPaneKind* k = FindPaneKindByCommand(id);
  return k && k->inPFigure ? k->type : L"";
}

std::wstring StoredPaneKind(const std::wstring& name, const std::wstring& value) {
  // Tested before the value is looked at, so a child of this name is the chart whatever value it
  // carries.
  if (plat::iequals(name, L"PFigure")) return L"PFigure";
  // the panes of the tab with a value axis of their own, which a stored child names by its value
  const std::wstring& kind = value.empty() ? name : value;
  for (const ChartPaneKind& k : ChartPaneKinds())
    if (k.inPFigure && k.make && k.advisorAxis && plat::iequals(kind, k.type)) return k.type;
  return L"";
}

}  // namespace charts::pfigure
