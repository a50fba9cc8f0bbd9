/*
 * Turns a zoom type, the data's dates and pixel sizes into the window's start, end, length in days
 * and page size in periods, and from these into bar widths and scroll bars. RecalcZoomWindow picks
 * the step for the stored type; RecalcBarLayout and NormaliseZoomWindow then work on the window it
 * leaves, the latter pulling the start back inside the data. Scrolling and zooming about a date
 * edit the same Window without that check. zPeriod (days) and pageSize (periods) both describe its
 * length, and a change to one does not carry over to the other by itself.
 */
#include "app/charts/zoomwindow.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "app/charts/stacklayout.h"
#include "uihelpers/coletime.h"

namespace charts::zoom {

namespace {

COleDateTime D(double d) { return COleDateTime(d); }

// The end of the period that holds the date.
double EndOfPeriod(double date, int unit, int daysInWeek) {
  // The week in use matters only to unit 5.
  switch (unit) {
    case 1: return COleTime_EoYear(D(date));
    case 2: return COleTime_EoQuarter(D(date));
    case 3: return COleTime_EoMonth(D(date));
    case 4: return COleTime_EoWeek(D(date));
    case 5: return COleTime_EoDay(D(date), WeekDays(daysInWeek));
    default: return date;
  }
}

// Moves the value and reports whether it changed.
bool Store(double& to, double value) {
  // The exact comparison lets a step that recomputes the same dates raise no window-moved bit.
  if (to == value) return false;
  to = value;
  return true;
}

}  // namespace

// Values out of range go to the nearest week, 0 to 5 and 9 to 7, so Periods can take whatever is
// not 5 or 6 as 7.
int WeekDays(int daysInWeek) { return std::clamp(daysInWeek, 5, 7); }

std::int64_t Periods(double from, double to, int unit, int daysInWeek) {
  // The difference helpers are given the end first and the start second, which makes the count
  // positive when `to` lies after `from`.
  const COleDateTime a = D(to), b = D(from);
  switch (unit) {
    case 1: return COleTime_YearsDiff(a, b);
    case 2: return COleTime_QuartersDiff(a, b);
    case 3: return COleTime_MonthsDiff(a, b);
    case 4: return COleTime_WeeksDiff(a, b);
    case 5:
      switch (WeekDays(daysInWeek)) {
        case 5: return COleTime_DaysDiff5(a, b);
        case 6: return COleTime_DaysDiff6(a, b);
        default: return COleTime_DaysDiff(a, b);
      }
    // An unknown unit counts calendar days here, while AddPeriods leaves the date alone for it; a
    // loop that steps with AddPeriods therefore needs its own way out, as in NormaliseZoomWindow.
    default: return COleTime_DaysDiff(a, b);
  }
}

double AddPeriods(double date, std::int64_t n, int unit, int daysInWeek) {
  switch (unit) {
    case 1: return COleTime_AddYears(D(date), n);
    case 2: return COleTime_AddQuarters(D(date), n);
    case 3: return COleTime_AddMonths(D(date), n);
    case 4: return COleTime_AddWeeks(D(date), n);
    case 5: return COleTime_AddDaysInWeek(D(date), WeekDays(daysInWeek), n);
    default: return date;
  }
}

int FixedDays(std::uint32_t& id) {
  switch (id) {
    case kZoom3Months: return 90;
    case kZoom6Months: return 180;
    case kZoom1Year: return 365;
    case kZoom2Years: return 730;
    case kZoom5Years: return 1825;
    case kZoom10Years: return 3650;
    case kZoomWhole:
    case kZoomAuto: return 0;
    // Written through the reference, so both callers, which pass w.zTypeID, keep the replacement
    // in the window.
    default: id = kZoom5Years; return 1825;
  }
}

// Fits as many periods as the client width has room for: 800 pixels at a pitch of 8 give 100. The
// start stays put, or at the first date if that is later, unless a case below moves it; for units
// 1 to 5 the end is then carried to the end of its period.
std::uint32_t ZoomAutoSize(Window& w, const Span& s, int clientWidth, int barPitch) {
  std::uint32_t bits = 0;
  double zpMin = std::max(w.zpMin, s.first);
  int bars = clientWidth / std::max(1, barPitch);
  // a window not yet sized keeps the page it had
  if (bars < 1) bars = std::max(1, w.pageSize);
  const int dw = WeekDays(s.daysInWeek);
  double zpMax;
  switch (s.unit) {
    case 1:
      // Data that fits whole starts at its first date. If only the rest from zpMin fits, the start
      // is counted back from the last date: with 10 bars, 30 years of data and 4 left, it goes to
      // 10 years before the last.
      if (Periods(s.first, s.last, 1, dw) <= bars)
        zpMin = s.first;
      else if (Periods(zpMin, s.last, 1, dw) <= bars)
        zpMin = AddPeriods(s.last, -bars, 1, dw);
      zpMax = COleTime_EoYear(D(AddPeriods(zpMin, bars, 1, dw)));
      break;
    case 2:
    case 3:
    case 4:
    case 5:
      // The second test uses the window's old end: if that lies no more than a page after the
      // first date, the window is still at the left edge and starts there.
      if (Periods(s.first, s.last, s.unit, dw) <= bars || Periods(s.first, w.zpMax, s.unit, dw) <= bars)
        zpMin = s.first;
      zpMax = EndOfPeriod(AddPeriods(zpMin, bars, s.unit, dw), s.unit, dw);
      break;
    default: zpMax = zpMin + bars; break;
  }
  zpMin = std::max(zpMin, s.first);
  if (w.zPeriod != zpMax - zpMin || bars != w.pageSize) {
    w.zPeriod = zpMax - zpMin;
    w.pageSize = bars;
    bits |= kBitPush;
  }
  // A single | runs both Store calls; with || a changed end would leave the new start unwritten.
  if (Store(w.zpMax, zpMax) | Store(w.zpMin, zpMin)) bits |= kBitsWindowMoved;
  return bits;
}

// Covers the data in whole periods and adds room after the last one, 4 weeks for weekly and daily
// bars alike. The page size is left alone; RecalcZoomWindow derives it from the new dates.
std::uint32_t ZoomWholeSample(Window& w, const Span& s) {
  const COleDateTime first = D(s.first), last = D(s.last);
  double lo, hi;
  switch (s.unit) {
    case 1:
      lo = COleTime_SoYear(first);
      hi = COleTime_AddYears(COleTime_EoYear(last), 3);
      break;
    case 2:
      lo = COleTime_SoQuarter(first);
      hi = COleTime_AddQuarters(COleTime_EoQuarter(last), 4);
      break;
    case 3:
      lo = COleTime_SoMonth(first);
      hi = COleTime_AddMonths(COleTime_EoMonth(last), 6);
      break;
    default:
      lo = COleTime_SoWeek(first);
      hi = COleTime_AddWeeks(COleTime_EoWeek(last), 4);
      break;
  }
  std::uint32_t bits = 0;
  if (w.zPeriod != hi - lo) {
    w.zPeriod = hi - lo;
    bits |= kBitPush;
  }
  if (Store(w.zpMin, lo) | Store(w.zpMax, hi)) bits |= kBitsWindowMoved;
  return bits;
}

std::uint32_t ZoomFixedInterval(Window& w, const Span& s) {
  std::uint32_t bits = 0;
  const int days = FixedDays(w.zTypeID);
  // The start is only raised to the first date here; a start beyond the last date is left to
  // NormaliseZoomWindow.
  bool moved = Store(w.zpMin, std::max(w.zpMin, s.first));
  moved |= Store(w.zpMax, w.zpMin + w.zPeriod);
  if (moved) bits |= kBitsWindowMoved;
  if (w.zPeriod != days) {
    w.zPeriod = days;
    bits |= kBitPush;
  }
  return bits;
}

std::uint32_t ApplyZoomType(Window& w, const Span& s, std::uint32_t id, int clientWidth, int barPitch) {
  std::uint32_t bits = 0;
  // Stored before FixedDays runs below, since that may replace the id in the window.
  w.zTypeID = id;
  w.zAuto = false;
  if (id == kZoomWhole) {
    bits |= ZoomWholeSample(w, s);
  } else if (id == kZoomAuto) {
    w.zAuto = true;
    bits |= ZoomAutoSize(w, s, clientWidth, barPitch);
  } else {
    const int days = FixedDays(w.zTypeID);
    if (w.zPeriod != days) {
      w.zPeriod = days;
      bits |= kBitPush;
    }
  }
  if (w.zpMin < s.first && Store(w.zpMin, s.first)) bits |= kBitsWindowMoved;
  // A length of 0 would put the end on the start, so it leaves zpMax as it is.
  if (w.zPeriod > 0 && Store(w.zpMax, w.zpMin + w.zPeriod)) bits |= kBitsWindowMoved;
  // 0x600000 is kBitNormalise with kBitVertScroll; these and the bar layout are asked for even
  // when the window did not change.
  return bits | 0x600000 | kBitBarLayout;
}

ZoomResult RecalcZoomWindow(Window& w, const Span& s, int clientWidth, int barPitch) {
  ZoomResult r;
  if (w.zTypeID == kZoomAuto)
    r.bits |= ZoomAutoSize(w, s, clientWidth, barPitch);
  else if (w.zTypeID == kZoomWhole)
    r.bits |= ZoomWholeSample(w, s);
  else
    r.bits |= ZoomFixedInterval(w, s);
  // Counted from the dates the step has just left, so it must come after it. The floor of 1 keeps
  // the page usable as a scroll step and divisor.
  const int page = static_cast<int>(std::max<std::int64_t>(1, Periods(w.zpMin, w.zpMax, s.unit, s.daysInWeek)));
  if (page != w.pageSize) {
    w.pageSize = page;
    r.bits |= kBitPush;
  }
  r.periodCount = static_cast<int>(Periods(s.first, s.last, s.unit, s.daysInWeek));
  return r;
}

BarLayout RecalcBarLayout(const Window& w, const Span& s, int barSize, int barGap, int plotWidth) {
  BarLayout b;
  int width = barSize, gap = barGap;
  if (w.zTypeID != kZoomAuto) {
    b.bits |= kBitZoomWindow;
    // a window that ends before it starts holds no periods, not a negative count
    const std::int64_t n = std::max<std::int64_t>(0, Periods(w.zpMin, w.zpMax, s.unit, s.daysInWeek));
    // The extra 1 avoids a division by zero for an empty window. A plot of 1000 pixels with 99
    // periods gives bars of 10; one of 50 pixels gives 0, which cuts the gap to 0 and is then
    // raised to a width of 1.
    width = static_cast<int>(std::max(0, plotWidth) / (n + 1));
    gap = std::min(barGap, width);
  }
  b.width = std::max(1, width);
  b.gap = std::max(0, gap);
  b.pitch = b.gap + b.width;
  return b;
}

HorzScroll HorzScrollOf(const Window& w, const Span& s) {
  HorzScroll h;
  const std::int64_t page = Periods(w.zpMin, w.zpMax, s.unit, s.daysInWeek);
  const std::int64_t count = Periods(s.first, s.last, s.unit, s.daysInWeek);
  h.periodCount = static_cast<int>(count);
  if (page < 1 || count < 1) return h;
  if (page < count) {
    h.shown = true;
    // A third of a page is added beyond the data: 300 periods with a page of 90 give a maximum of
    // 330. Positions are whole periods from the first date, which HScroll relies on.
    h.max = static_cast<int>(count + page / 3);
    h.page = static_cast<int>(page);
    h.pos = static_cast<int>(Periods(s.first, w.zpMin, s.unit, s.daysInWeek));
  }
  return h;
}

HorzScroll NormaliseZoomWindow(Window& w, Span& s, double now, std::uint32_t& bits) {
  // Written as a negation so that a span holding a NaN counts as empty too. The caller's span is
  // changed, not a copy.
  if (!(s.first < s.last)) {
    s.first = now;
    s.last = now + 1;
  }
  double zpMin = std::max(w.zpMin, s.first);
  if (!(zpMin < s.last)) {
    // far behind the data: jump most of the way, then step back period by period
    const std::int64_t n = Periods(s.last, zpMin, s.unit, s.daysInWeek);
    // Stops one period short of the full count, leaving the rest to the loop: 40 periods past the
    // last date, it jumps 39 and then steps until the start is before that date.
    if (n > 1) zpMin = AddPeriods(zpMin, -(n - 1), s.unit, s.daysInWeek);
    while (!(zpMin < s.last)) {
      const double back = AddPeriods(zpMin, -1, s.unit, s.daysInWeek);
      // A step that does not move the date back, as for an unknown unit, would loop for ever; the
      // first date ends it.
      if (!(back < zpMin)) {
        zpMin = s.first;
        break;
      }
      zpMin = back;
    }
    // a step of a whole period may pass the first date of a short span
    zpMin = std::max(zpMin, s.first);
  }
  if (Store(w.zpMin, zpMin) | Store(w.zpMax, zpMin + w.zPeriod)) bits |= kBitsWindowMoved;
  return HorzScrollOf(w, s);
}

// Does not hold the start inside the data or touch zPeriod; NormaliseZoomWindow does the first and
// then sets the end again from zPeriod.
void MoveBy(Window& w, const Span& s, std::int64_t n) {
  w.zpMin = AddPeriods(w.zpMin, n, s.unit, s.daysInWeek);
  w.zpMax = AddPeriods(w.zpMin, w.pageSize, s.unit, s.daysInWeek);
}

bool HScroll(Window& w, const Span& s, HCode code, int pos, int barPos, int& track) {
  std::int64_t by = 0;
  switch (code) {
    case HCode::LineLeft: by = -1, track = -1; break;
    case HCode::LineRight: by = 1, track = -1; break;
    case HCode::PageLeft: by = -w.pageSize, track = -1; break;
    case HCode::PageRight: by = w.pageSize, track = -1; break;
    case HCode::Left:
      w.zpMin = s.first;
      w.zpMax = AddPeriods(w.zpMin, w.pageSize, s.unit, s.daysInWeek);
      return true;
    case HCode::Right:
      // the window ends 12 periods after the last bar
      w.zpMin = AddPeriods(s.last, 12 - w.pageSize, s.unit, s.daysInWeek);
      w.zpMax = AddPeriods(w.zpMin, w.pageSize, s.unit, s.daysInWeek);
      return true;
    case HCode::ThumbPosition:
    case HCode::ThumbTrack: {
      // The first message of a drag measures from the bar's position, later ones from the last
      // thumb position: with the bar at 40, positions 43 and 45 move the window by 3 and then 2
      // periods, not 3 and 5.
      const int ref = track >= 0 ? track : barPos;
      track = ref;
      if (pos == ref) return false;
      by = pos - ref;
      track = pos;
      break;
    }
    case HCode::EndScroll: track = -1; return false;
  }
  MoveBy(w, s, by);
  return true;
}

int WheelNotches(int& remainder, int delta) {
  const int total = remainder + delta;
  // Division and remainder both round toward zero, so the rest keeps its sign: deltas of -50 and
  // -80 give 0 and then -1 notch, with -10 kept.
  remainder = total % 120;
  return total / 120;
}

int StepBarSize(int size, int steps) {
  // odd widths above 3 keep a candle's wick on its middle pixel
  static constexpr int kSizes[] = {1, 2, 3, 5, 7, 9, 11, 13, 15, 19, 23, 29, 35, 43, 51, 61, 75, 99};
  constexpr int n = static_cast<int>(std::size(kSizes));
  size = std::clamp(size, kMinBarSize, kMaxBarSize);
  // the place on the scale: the first size not below the given one
  int at = 0;
  while (at < n - 1 && kSizes[at] < size) ++at;
  // From 6 the search stops at 7; a step up first goes back to 5 and so lands on 7, while a step
  // down goes from 7 to 5.
  if (steps > 0 && kSizes[at] > size) --at;  // between two sizes: the step up lands on the upper
  at = std::clamp(at + steps, 0, n - 1);
  return kSizes[at];
}

int AutoPage(int clientWidth, int barPitch) { return std::max(1, clientWidth / std::max(1, barPitch)); }

void ZoomAbout(Window& w, const Span& s, double anchor, int page) {
  page = std::max(1, page);
  const int old = std::max(1, w.pageSize);
  // The bounds are sorted first because clamp needs the lower one first, even if the window ends
  // before it starts.
  anchor = std::clamp(anchor, std::min(w.zpMin, w.zpMax), std::max(w.zpMin, w.zpMax));
  const std::int64_t into = std::clamp<std::int64_t>(Periods(w.zpMin, anchor, s.unit, s.daysInWeek), 0, old);
  // An anchor 25 periods into a page of 100 comes to sit 15 into a page of 60, so the new start is
  // 15 periods before it.
  const auto kept = static_cast<std::int64_t>(std::llround(static_cast<double>(into) * page / old));
  // whole days, as the window's other moves keep them
  w.zpMin = std::floor(AddPeriods(std::floor(anchor), -kept, s.unit, s.daysInWeek));
  w.zpMax = AddPeriods(w.zpMin, page, s.unit, s.daysInWeek);
  w.pageSize = page;
}

// Needs the page size set beforehand, as the start is counted back by it. The Right code reads
// neither position, hence the zeros.
void ToRightEnd(Window& w, const Span& s) {
  int track = -1;
  HScroll(w, s, HCode::Right, 0, 0, track);
}

int PivotPeriods(int unit) {
  switch (unit) {
    case 1:
    case 2:
    case 3: return 5;
    case 4: return 6;
    case 5: return 20;
    default: return 0;
  }
}

const wchar_t* PivotKey(int unit) {
  static const wchar_t* const kKeys[] = {L"Pivot-Year", L"Pivot-Quarter", L"Pivot-Month", L"Pivot-Week", L"Pivot-Day"};
  // The table follows the unit numbers, yearly first, so unit 1 reads entry 0.
  return unit >= 1 && unit <= 5 ? kKeys[unit - 1] : nullptr;
}

std::uint32_t ApplyPivot(Window& w, const Span& s) {
  // Daily, with a last date of 45000 and a length of 365, the start is 20 trading days after
  // 44635. Data that begins later than that moves the start, and the end with it.
  const double start = AddPeriods(s.last - w.zPeriod, PivotPeriods(s.unit), s.unit, s.daysInWeek);
  std::uint32_t bits = kBitPush;
  bool moved = Store(w.zpMin, std::max(s.first, start));
  moved |= Store(w.zpMax, w.zpMin + w.zPeriod);
  if (moved) bits |= kBitsWindowMoved;
  return bits;
}

VertScroll VertScrollOf(std::uint32_t stackType, int stackHeight, int referenceHeights, int legendHeight,
                        int clientHeight, int currentPos) {
  VertScroll v;
  v.stackType = stackType;
  int content;
  switch (stackType) {
    case kStackFixedHeight: content = stackHeight + legendHeight; break;
    case kStackReferenceHeights: content = referenceHeights + legendHeight; break;
    default: v.stackType = kStackFitClient; return v;
  }
  // Content that just fits gets no bar. A stack of 900 with a legend of 50 in a client of 600 gets
  // a maximum of 950 and a page of 600.
  if (clientHeight < content) {
    v.shown = true;
    v.max = content;
    v.page = clientHeight;
    v.pos = std::min(currentPos, clientHeight);
  }
  return v;
}

}  // namespace charts::zoom
