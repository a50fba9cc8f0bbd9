// The multiple-moving-average and rainbow rows: period lists, the lines of each unit from the
// average kernels, drawing of the shown unit's lines, captions and menus.
#include "charts/series/overlays/averages/ovl_fans.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

#include "charts/model/graphdraw.h"
#include "charts/model/graphdrawcolor.h"
#include "charts/series/overlays/kernels/ovlkernels.h"
#include "charts/series/overlays/rows/ovl_rows.h"
#include "platform/text.h"
#include "uihelpers/gdihelpers.h"

using seriescalc::IsMissing;

namespace {

// MMA: params and styles in declaration order.
enum : int { kMmaType = 0 };
// These are positions in r.styles of OscRow_MMA: two pens, then two texts. Reordering that table
// without this list would make MmaUnit ask for a pen where a period list stands.
enum : int { kPenShortFans = 0, kPenLongFans, kShortTerm, kLongTerm };
// Rainbow.
enum : int { kPMin = 0, kPMax, kPInc, kRbType };
// Positions in r.styles of OscRow_Rainbow, as the list above gives positions in its r.params.
// RainbowUnit and RainbowCaption read through these numbers, so both tables and both lists have to
// change together.
enum : int { kGradMin = 0, kGradMax };

// The first two ids stand both in the row's menu table and in the tests of TypeMenu and
// TypeMenuUpdate, so one constant keeps the entry and its handler together.
constexpr UINT kMmaSimple = 33044, kMmaExp = 33045, kMmaProps = 33048;
constexpr UINT kRbSimple = 33038, kRbExp = 33039, kRbProps = 33042;

// Gives null when the series behind the core is not a fan. The unit passes and the drawing hooks
// test for that and leave without doing anything.
GraphDSeriesFan* FanOf(OscSeriesCore& s) { return dynamic_cast<GraphDSeriesFan*>(&s.Series()); }

// The unit's dates and closes that take part (a close above 0), in list order.
void Gather(OscSeriesCore& s, int unit, FanUnit& u, std::vector<double>& closes) {
  // Both lists are emptied first, because a pass rebuilds the unit from its bars and does not
  // append to the last result.
  u.dates.clear();
  closes.clear();
  for (const OscItem* it : s.UnitItems(unit)) {
    // A bar that does not count is left out of both lists, which keeps dates[i] and closes[i] the
    // same bar. With closes 10, 0, 12 the lists hold two entries, and an average then runs over
    // counted bars, not over calendar days.
    if (!osc::Counted(it->close)) continue;
    u.dates.push_back(it->date);
    closes.push_back(it->close);
  }
}

// Fills one line from the unit's closes. values gets the length of closes, so values[i] belongs to
// the date at the same index of the unit, which is what WalkLine relies on.
void Compute(FanLine& line, const std::vector<double>& closes, bool exponential) {
  line.values.resize(closes.size());
  // Without closes there is no first element, and the write to values[0] below would be out of
  // bounds.
  if (closes.empty()) return;
  if (exponential) {
    osc::avg::Ema(closes.data(), closes.size(), line.period, line.values.data());
  } else {
    osc::avg::Sma(closes.data(), closes.size(), line.period, line.values.data());
    line.values[0] = GDSET_MISSING;  // a simple line has its first point at the second bar
  }
}

// The frame's columns are not used: the lines live with the series.
void NoColumns(const osc::Bars&, const OscParamValues&, OscColumns&) {}

// Answers with two missing limits whatever dates are asked for, so the fan reports no value range
// of its own.
bool NoLimitsFans(OscSeriesCore&, double, double, double& lo, double& hi) {
  lo = hi = GDSET_MISSING;
  return true;
}

// The fan's lines of the shown unit: dates outside the view skipped; values outside the value
// axis' visible range, and bars after the replay date, skipped without breaking the line.
template <typename Segment>
void WalkLine(GraphDSeriesFan& s, const FanUnit& u, const FanLine& line, Segment&& point) {
  // Without an axis map there is nothing to turn dates and values into pixels, so no point is
  // handed out.
  SeriesAxes* axes = s.GetAxisMap();
  if (!axes) return;
  double from = GDSET_MISSING, to = GDSET_MISSING, low = GDSET_MISSING, high = GDSET_MISSING;
  axes->ViewLimitsX(from, to);
  axes->ViewLimitsY(low, high);
  // A range counts only when both of its ends are known. If either date is missing, the whole list
  // is walked; if either value limit is missing, no value is skipped for its height.
  const bool window = !IsMissing(from) && !IsMissing(to);
  const bool valueRange = !IsMissing(low) && !IsMissing(high);
  const int ofs = static_cast<int>(s.BarCenterOS());
  std::size_t i = 0, end = u.dates.size();
  if (window) {
    // The binary searches need the dates in ascending order. Both ends of the view are included:
    // for dates 10, 11, 12, 13 and a view from 11 to 12, i becomes 1 and end becomes 3, so the
    // bars 11 and 12 are walked.
    i = static_cast<std::size_t>(std::lower_bound(u.dates.begin(), u.dates.end(), from) - u.dates.begin());
    end = static_cast<std::size_t>(std::upper_bound(u.dates.begin(), u.dates.end(), to) - u.dates.begin());
  }
  const bool replay = s.GetReplayCursor() != 0;
  const double replayDate = s.GetReplayDate();
  // The second bound keeps the index inside a line whose values are fewer than the unit's dates.
  for (; i < end && i < line.values.size(); ++i) {
    const double v = line.values[i];
    if (IsMissing(v)) continue;
    // min and max make the test work whichever way round the axis gives its limits. A skipped
    // value is not reported to the caller, so the points before and after it are joined directly.
    if (valueRange && (v < std::min(low, high) || v > std::max(low, high))) continue;
    if (replay && u.dates[i] > replayDate) continue;
    point(axes->Axis2devX(u.dates[i]) + ofs, axes->Axis2devY(v));
  }
}

// The caller passes the word for the exponential type because the captions differ: MMA writes EMA
// and the rainbow EXP.
std::wstring MaKind(const GraphLabelOsc& l, int param, const wchar_t* exp) {
  return l.Param(param) != 0 ? exp : L"SMA";
}

// --- MMA ---------------------------------------------------------------------------------------

void MmaUnit(OscSeriesCore& core, int unit) {
  // Recalculates one period unit: gathers its bars, then computes one line per period, the
  // short-term list first and the long-term list after it. MmaDraw later reads the result from the
  // same FanUnit.
  GraphDSeriesFan* s = FanOf(core);
  GraphLabelOsc* l = core.Label();
  if (!s || !l) return;
  FanUnit& u = s->Lines(unit);
  Gather(core, unit, u, u.closes);
  const bool exponential = l->Param(kMmaType) != 0;
  // Counts lines across both groups, so the long-term lines continue where the short-term ones
  // stop. The default lists of six periods each end with n at 12.
  std::size_t n = 0;
  for (const auto& [style, text] : {std::pair{kPenShortFans, kShortTerm}, std::pair{kPenLongFans, kLongTerm}}) {
    const LOGPEN pen = l->Pen(style);
    for (int p : MMAPeriodList(l->Holders().Text(text))) {
      // A line left from the last pass is reused together with its value column. The reference is
      // taken after a possible emplace_back, since growing the vector would invalidate one taken
      // earlier.
      if (u.lines.size() <= n) u.lines.emplace_back();
      FanLine& line = u.lines[n++];
      line.period = p;
      line.pen = pen;
      Compute(line, u.closes, exponential);
    }
  }
  // Drops the lines left over when the lists became shorter. Going from 12 periods to 8, the last
  // four lines would otherwise still be drawn with their old values.
  u.lines.resize(n);
}

// Draws from the stored lines of the unit on show and calculates nothing, so what appears is the
// state of the last MmaUnit pass for that unit.
void MmaDraw(OscSeriesCore& core, GraphLabelOsc&, CDC*, plat::Graphics& gr) {
  GraphDSeriesFan* s = FanOf(core);
  if (!s) return;
  const FanUnit& u = s->Lines(s->PeriodUnits());
  gr.setSmoothing(true);
  for (const FanLine& line : u.lines) {
    LOGPEN rec = line.pen;
    plat::GpPen pen;
    GDIp_SetPen(pen, rec);  // opaque
    // The line functions are static, so the state they keep is not tied to one average. Resetting
    // before a line and flushing after it keeps the end of one average from being joined to the
    // start of the next.
    GraphDSeries::DoDrawLineReset();
    WalkLine(*s, u, line, [&](int x, int y) { GraphDSeries::DoDrawLine(gr, pen, x, y); });
    GraphDSeries::DoDrawLineFlush(gr, pen, 1);
  }
}

// Builds three pieces so that each can have its own colour: the type in the label's text colour,
// each list in the colour of its pen. The lists appear as typed, not as parsed: "5,10,0,20" is
// shown whole although lines exist for 5 and 10 alone.
bool MmaCaption(const GraphLabelOsc& l, std::vector<OscCaptionText>& out) {
  out.push_back({plat::wformat(L"MMA(%s) ", MaKind(l, kMmaType, L"EMA").c_str()), l.GetLabelFont().textColor});
  out.push_back({plat::wformat(L"(%s)", l.Holders().Text(kShortTerm).c_str()), l.Pen(kPenShortFans).lopnColor});
  out.push_back({plat::wformat(L"(%s)", l.Holders().Text(kLongTerm).c_str()), l.Pen(kPenLongFans).lopnColor});
  return true;
}

// Shared by both rows, which pass their own command ids and parameter position. It returns false
// for a foreign command and leaves the label untouched.
bool TypeMenu(GraphLabelOsc& l, UINT command, UINT simple, UINT exp, int param) {
  if (command != simple && command != exp) return false;
  l.SetParam(param, command == exp ? 1 : 0);
  l.InvalidateParentWnd();
  // A repaint alone would show the old lines, because their values are stored. The parameter has
  // to be set before this call, as the unit passes read it to choose the kernel.
  if (GraphDSeries* s = l.GetDSeries()) s->RecalcLayout(2, 1);
  return true;
}

bool TypeMenuUpdate(const GraphLabelOsc& l, UINT command, bool& checked, UINT simple, UINT exp, int param) {
  if (command != simple && command != exp) return false;
  // Compares two truths, so exactly one of the two entries is ticked. With the parameter at 0 the
  // simple entry gives false == false and is checked, while the exponential one gives false ==
  // true and is not.
  checked = (l.Param(param) != 0) == (command == exp);
  return true;
}

bool MmaMenu(GraphLabelOsc& l, UINT command) { return TypeMenu(l, command, kMmaSimple, kMmaExp, kMmaType); }
bool MmaMenuUpdate(const GraphLabelOsc& l, UINT command, bool& checked) {
  return TypeMenuUpdate(l, command, checked, kMmaSimple, kMmaExp, kMmaType);
}

// An edit of a list or a pen rebuilds the lines at once (the pens are copied into them).
bool RebuildOnEdit(GraphLabelOsc& l, const QevmsgField& item, int& result, std::initializer_list<const wchar_t*> keys) {
  QevmsgField f(item);
  for (const wchar_t* key : keys) {
    if (!plat::iequals(f.c_name(), key)) continue;
    // The key list comes from the caller and the index from the row's table. A key that the table
    // lacks gives a negative index, and the edit is reported as not handled.
    const int si = l.Row().StyleIndex(key);
    if (si < 0) return false;
    // The style is stored before the recalculation on the next line, since the unit passes copy
    // pens and colours from the holders into the lines.
    l.Holders().EditStyle(si, item);
    if (GraphDSeries* s = l.GetDSeries()) s->RecalcLayout(2, 1);
    l.InvalidateParentWnd();
    result = 1;
    return true;
  }
  return false;
}

// Covers the four styles of the MMA row. For another name RebuildOnEdit returns false and result
// stays as the caller set it.
bool MmaEdit(GraphLabelOsc& l, const QevmsgField& item, int& result) {
  return RebuildOnEdit(l, item, result, {L"PenShort", L"PenLong", L"ShortTerm", L"LongTerm"});
}

void MmaAddresses(OscSeriesCore& s, QevmsgField&) {
  OvlDefaultAddresses(s.Series(), L"MMA", L"https://en.wikipedia.org/wiki/Moving_average",
                      L"https://www.youtube.com/results?search_query=multiple+moving+averages");
}

// --- Rainbow -----------------------------------------------------------------------------------

// The step held to 0..1 wherever it comes from.
void RainbowHoldStep(GraphLabelOsc& l) {
  const double s = l.Param(kPInc);
  // The finite test comes first because clamp would let a NaN through. A step of 5 becomes 1,
  // while NaN and infinity become 0. The parameter is written back just when the value changed,
  // which includes NaN, as it differs from everything.
  const double held = std::clamp(std::isfinite(s) ? s : 0.0, 0.0, 1.0);
  if (held != s) l.SetParam(kPInc, held);
}

// Edited and pasted periods held to 1..999 as well. A stored period keeps its value as the frame
// loads it (below 1 it becomes 1); the lines are computed with it held to 1..999.
void RainbowHold(GraphLabelOsc& l) {
  // 0 becomes 1 and 1500 becomes 999. A minimum above the maximum is left as entered, because
  // RainbowPeriods takes the two in either order.
  for (int p : {kPMin, kPMax}) {
    const double v = l.Param(p);
    const double held = std::clamp(std::isfinite(v) ? v : 1.0, 1.0, 999.0);
    if (held != v) l.SetParam(p, held);
  }
  RainbowHoldStep(l);
}

void RainbowPasted(GraphLabelOsc& l, QevmsgField&, int) { RainbowHold(l); }

// Recalculates one unit of the rainbow: gathers the bars, derives the periods from the two ends
// and the step, then gives each period its colour and values. RainbowDraw reads the result without
// further work.
void RainbowUnit(OscSeriesCore& core, int unit) {
  GraphDSeriesFan* s = FanOf(core);
  GraphLabelOsc* l = core.Label();
  if (!s || !l) return;
  FanUnit& u = s->Lines(unit);
  Gather(core, unit, u, u.closes);
  const bool exponential = l->Param(kRbType) != 0;
  const int lo = static_cast<int>(l->Param(kPMin)), hi = static_cast<int>(l->Param(kPMax));
  const std::vector<int> periods = RainbowPeriods(lo, hi, l->Param(kPInc));
  // Repeats the order and range handling of RainbowPeriods, so that the gradient is measured
  // against the same upper end. The last period can fall short of it: 10 to 19 by 0.2 ends at 17,
  // which gets the colour at 17/19.
  const int top = periods.empty() ? 1 : std::clamp(std::max(lo, hi), 1, 999);
  const COLORREF from = l->Colour(kGradMin), to = l->Colour(kGradMax);
  // Resizing keeps the lines that are still needed, with their value columns, and cuts off those
  // beyond the new number of periods.
  u.lines.resize(periods.size());
  for (std::size_t i = 0; i < periods.size(); ++i) {
    FanLine& line = u.lines[i];
    line.period = periods[i];
    line.colour = RainbowColour(periods[i], top, from, to);
    Compute(line, u.closes, exponential);
  }
}

// Draws through the device context and not through the graphics object, so without a context
// nothing appears.
void RainbowDraw(OscSeriesCore& core, GraphLabelOsc&, CDC* dc, plat::Graphics&) {
  GraphDSeriesFan* s = FanOf(core);
  if (!s || !dc) return;
  const FanUnit& u = s->Lines(s->PeriodUnits());
  for (const FanLine& line : u.lines) {
    SafeCDC keep(dc);
    dc->selectPen(plat::GdiPen::fromRecord(LOGPEN{0, {1, 0}, line.colour}));
    // Starts as false for each line, so its first point moves the pen and the later ones draw.
    // Held outside the loop, it would join one period's end to the next one's start.
    bool down = false;
    WalkLine(*s, u, line, [&](int x, int y) {
      if (down)
        dc->lineTo(x, y);
      else
        dc->moveTo(x, y);
      down = true;
    });
  }
}

bool RainbowCaption(const GraphLabelOsc& l, std::vector<OscCaptionText>& out) {
  static const wchar_t kLetters[] = L"?yqmwd?";
  const GraphDSeries* s = l.GetDSeries();
  // Holds the unit inside the letter table; a label without a series uses index 0 and shows a
  // question mark.
  const int unit = std::clamp(s ? s->PeriodUnits() : 0, 0, 6);
  const wint_t letter = static_cast<wint_t>(kLetters[unit]);
  out.push_back({plat::wformat(L"Rainbow (%s,%.2f) ", MaKind(l, kRbType, L"EXP").c_str(), l.Param(kPInc)),
                 l.GetLabelFont().textColor});
  // With the default settings and daily bars the caption reads "Rainbow (SMA,0.05) 3d, 100d", the
  // two periods being written in the colours of the gradient's ends.
  out.push_back({plat::wformat(L"%i%lc, ", static_cast<int>(l.Param(kPMin)), letter), l.Colour(kGradMin)});
  out.push_back({plat::wformat(L"%i%lc", static_cast<int>(l.Param(kPMax)), letter), l.Colour(kGradMax)});
  return true;
}

bool RainbowMenu(GraphLabelOsc& l, UINT command) { return TypeMenu(l, command, kRbSimple, kRbExp, kRbType); }
bool RainbowMenuUpdate(const GraphLabelOsc& l, UINT command, bool& checked) {
  return TypeMenuUpdate(l, command, checked, kRbSimple, kRbExp, kRbType);
}

// Tries the two colours as styles first, then the three numbers as parameters. A name that is
// neither returns false.
bool RainbowEdit(GraphLabelOsc& l, const QevmsgField& item, int& result) {
  if (RebuildOnEdit(l, item, result, {L"ColorGradMin", L"ColorGradMax"})) return true;
  QevmsgField f(item);
  const int pi = l.Row().ParamIndex(f.c_name());
  if (pi != kPMin && pi != kPMax && pi != kPInc) return false;
  l.Holders().EditParam(pi, item);
  // The edit is stored as entered and then brought into range, before the recalculation reads it.
  // An entered minimum of 0 is therefore already 1 when the periods are built.
  RainbowHold(l);
  if (GraphDSeries* s = l.GetDSeries()) s->RecalcLayout(2, 1);
  l.InvalidateParentWnd();
  result = 1;
  return true;
}

void RainbowAddresses(OscSeriesCore& s, QevmsgField&) {
  OvlDefaultAddresses(s.Series(), L"Rainbow", L"https://en.wikipedia.org/wiki/Moving_average",
                      L"https://www.youtube.com/results?search_query=rainbow+moving+average");
}

}  // namespace

// Counts the values present, which can be fewer than the unit's dates: a simple line over 20
// closes has at most 19 points, since Compute blanks the first.
std::size_t FanUnit::Points(const FanLine& l) const {
  return static_cast<std::size_t>(std::count_if(l.values.begin(), l.values.end(), [](double v) { return !IsMissing(v); }));
}

// Keeps the order and the duplicates of the text, so "5,5" gives two equal lines.
std::vector<int> MMAPeriodList(const std::wstring& text) {
  std::vector<int> out;
  std::size_t i = 0;
  for (;;) {
    while (i < text.size() && (text[i] == L' ' || text[i] == L',')) ++i;
    long v = 0;
    const std::size_t start = i;
    while (i < text.size() && std::iswdigit(text[i])) {
      // The value stops growing once it reaches a million, which keeps it inside an int:
      // "12345678" yields 1234567. The remaining digits are still consumed, so they are not read
      // as a further period.
      if (v < 1000000) v = v * 10 + (text[i] - L'0');
      ++i;
    }
    // Also ends the loop at a character that is neither separator nor digit, where i would
    // otherwise stand still for ever. "5,x,10" gives just 5.
    if (i == start || v < 1) return out;
    out.push_back(static_cast<int>(v));
  }
}

std::vector<int> RainbowPeriods(int lo, int hi, double step) {
  // Swapping before clamping keeps lo at or below hi, so the result has at least one period.
  if (lo > hi) std::swap(lo, hi);
  lo = std::clamp(lo, 1, 999);
  hi = std::clamp(hi, 1, 999);
  const double s = std::clamp(std::isfinite(step) ? step : 0.0, 0.0, 1.0);
  std::vector<int> out;
  for (int p = lo; p <= hi;) {
    out.push_back(p);
    // Adding 0.4 before the cut rounds a step up from a fraction of 0.6. From 10 to 20 by 0.2 the
    // periods are 10, 12, 14, 17 and 20. The minimum of 1 makes the loop end even with a step of
    // 0.
    p += std::max(1, static_cast<int>(p * s + 0.4));
  }
  return out;
}

// Mixes the two colours byte by byte. The weight is p / hi, so the smallest period does not get
// the pure start colour: period 3 of 100 already has 3 percent of the end colour.
COLORREF RainbowColour(int p, int hi, COLORREF from, COLORREF to) {
  const double f = hi > 0 ? static_cast<double>(p) / hi : 1.0;
  COLORREF out = 0;
  for (int shift : {0, 8, 16}) {
    const double a = static_cast<double>((from >> shift) & 0xFF), b = static_cast<double>((to >> shift) & 0xFF);
    // With 100 and 200 in a channel, period 25 of 100 gives 0.75 * 100 + 0.25 * 200 = 125. At or
    // beyond either end the pure value is taken, which keeps the result within a byte.
    const double v = f <= 0 ? a : f >= 1 ? b : (1 - f) * a + f * b;
    out |= static_cast<COLORREF>(static_cast<int>(v) & 0xFF) << shift;
  }
  return out;
}

// The row is built once, on the first call, and later calls return the same object, so references
// to it stay valid while the program runs.
const OscRow& OscRow_MMA() {
  static const OscRow row = [] {
    OscRow r;
    r.shortName = L"MMA";
    r.seriesClass = L"GraphDSeriesMMA";
    r.labelClass = L"GraphLabelMMA";
    r.seriesNode = L"DSeriesMMA";
    r.oldNodes = {L"GraphDSeriesMMA"};
    r.calcType = 1;
    r.columns = 1;
    r.compute = NoColumns;
    r.overlay = true;
    r.labelOrder = 24060;
    r.noLegendBox = true;
    r.params = {{.key = L"MAType", .holder = OscHolder::kDWord, .def = 0, .isPeriod = false}};
    r.styles = {
        {.key = L"PenShort", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, 0x8B6F91), .caption = L"Short Term Pen",
         .description = L"Pen used to draw the short term sequence of moving averages"},
        {.key = L"PenLong", .kind = OscStyleKind::kPen, .pen = OscPen(2, 1, OscRGB(0, 150, 60)), .caption = L"Long  Term Pen",
         .description = L"Pen used to draw the long term sequence of moving averages"},
        {.key = L"ShortTerm", .kind = OscStyleKind::kText, .caption = L"Short Term Averages",
         .description = L"Sequence of short term moving averages to be calculated  and displayed, usually 3, 5, 8, 10, "
                        L"12, 15",
         .group = kOscGroupCalc, .pasteAlways = false, .text = L"3,5,8,10,12,15"},
        {.key = L"LongTerm", .kind = OscStyleKind::kText, .caption = L"Long  Term Averages",
         .description = L"Sequence of long term moving averages to be calculated and displayed, usually 30, 35, 40, 45, "
                        L"50, 60",
         .group = kOscGroupCalc, .pasteAlways = false, .text = L"30,35,40,45,50,60"},
    };
    r.limits.unitStart = GDSET_MISSING;
    // MmaUnit fills the lines of a unit and MmaDraw shows them. The two share nothing but the
    // FanUnit held by the series, so the series must be a GraphDSeriesFan for either to have an
    // effect.
    r.hooks.afterUnit = MmaUnit;
    r.hooks.drawAfter = MmaDraw;
    r.hooks.windowLimits = NoLimitsFans;
    r.hooks.caption = MmaCaption;
    r.hooks.menuCommand = MmaMenu;
    r.hooks.menuUpdate = MmaMenuUpdate;
    r.hooks.labelEdit = MmaEdit;
    r.hooks.seriesDeclared = MmaAddresses;
    r.page.name = L"Multiple Moving Average (MMA) Overlay Label";
    r.page.refs = {L"External MMA web references",
                   L"Multiple Moving Average (MMA) Overlay, external web reference URL's"};
    r.page.groups = {{L"Calculations", L"Multiple Moving Average (MMA) overlay calculation parameters"},
                     {L"Cosmetics", L"Multiple Moving Averages (MMA) moving average overlay display cosmetics"}};
    r.menuId = 4033;
    r.propertiesCommand = kMmaProps;
    r.menu = {{L"MMA", 33043, 0},
              {nullptr, 0, 0},
              {L"Simple Moving Averages (SMA)", kMmaSimple, 2},
              {L"Exponential Moving Averages (EMA)", kMmaExp, 2},
              {nullptr, 0, 0},
              {L"Copy", 33182, 0},
              {L"Paste", 33183, 0},
              {nullptr, 0, 0},
              {L"Properties", kMmaProps, 0}};
    return r;
  }();
  return row;
}
OSC_REGISTER_ROW(OscRow_MMA);

const OscRow& OscRow_Rainbow() {
  static const OscRow row = [] {
    OscRow r;
    r.shortName = L"Rainbow";
    r.seriesClass = L"GraphDSeriesRainbow";
    r.labelClass = L"GraphLabelRainbow";
    r.seriesNode = L"DSeriesRainbow";
    r.oldNodes = {L"GraphDSeriesRainbow"};
    r.calcType = 1;
    r.columns = 1;
    r.compute = NoColumns;
    r.overlay = true;
    r.labelOrder = 29110;
    r.noLegendBox = true;
    // The order here is the one the parameter positions at the top assume. The edit limits repeat
    // the ranges that RainbowHold enforces, so a changed range has to be changed in both places
    // and in RainbowPeriods.
    r.params = {
        {.key = L"PeriodsMin", .holder = OscHolder::kInt32, .def = 3, .editMin = 1, .editMax = 999,
         .caption = L"Minimum periods", .description = L"Periods used to calculate minimum moving average, usually 2"},
        {.key = L"PeriodsMax", .holder = OscHolder::kInt32, .def = 100, .editMin = 1, .editMax = 999,
         .caption = L"Maximum periods", .description = L"Periods used to calculate maximum moving average, usually 100"},
        {.key = L"PeriodsInc", .holder = OscHolder::kDouble, .def = 0.05, .editMin = 0, .editMax = 1, .kernelMin = 0,
         .isPeriod = false, .recalcOnEdit = true, .caption = L"Periods Increment",
         .description = L"Percentage by which moving average bands are incremented between minimum and maximum "
                        L"periods, usually 5pc"},
        {.key = L"MAType", .holder = OscHolder::kDWord, .def = 0, .isPeriod = false},
    };
    r.styles = {
        {.key = L"ColorGradMin", .kind = OscStyleKind::kColor, .color = 0x8B6F91, .caption = L"Color Gradient minimum",
         .description = L"Color assigned to the minimum period.  Periods are assigned color according to the linear "
                        L"gradient between min and max value"},
        {.key = L"ColorGradMax", .kind = OscStyleKind::kColor, .color = OscRGB(0, 150, 60), .caption = L"Color Gradient maximum",
         .description = L"Color assigned to the maximum period.  Periods are assigned color according to the linear "
                        L"gradient between min and max value"},
    };
    r.limits.unitStart = GDSET_MISSING;
    r.hooks.afterUnit = RainbowUnit;
    r.hooks.drawAfter = RainbowDraw;
    r.hooks.windowLimits = NoLimitsFans;
    r.hooks.caption = RainbowCaption;
    r.hooks.menuCommand = RainbowMenu;
    r.hooks.menuUpdate = RainbowMenuUpdate;
    r.hooks.labelEdit = RainbowEdit;
    // Declaring a label holds the step alone, while a paste and an edit go through RainbowHold and
    // hold the periods too.
    r.hooks.labelDeclared = RainbowHoldStep;
    r.hooks.afterPaste = RainbowPasted;
    r.hooks.seriesDeclared = RainbowAddresses;
    r.page.name = L"Rainbow Overlay Label";
    r.page.refs = {L"External (Rainbow) web references",
                   L"Rainbow multiple moving averages overlay, external web reference URL's"};
    r.page.groups = {{L"Calculations", L"Rainbow overlay calculation parameters"},
                     {L"Cosmetics", L"Rainbow moving average overlay display cosmetics"}};
    r.menuId = 4032;
    r.propertiesCommand = kRbProps;
    r.menu = {{L"Rainbow", 33037, 0},
              {nullptr, 0, 0},
              {L"Simple Moving Averages (SMA)", kRbSimple, 2},
              {L"Exponential Moving Averages (EMA)", kRbExp, 2},
              {nullptr, 0, 0},
              {L"Copy", 33182, 0},
              {L"Paste", 33183, 0},
              {nullptr, 0, 0},
              {L"Properties", kRbProps, 0}};
    return r;
  }();
  return row;
}
OSC_REGISTER_ROW(OscRow_Rainbow);
