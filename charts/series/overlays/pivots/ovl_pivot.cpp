// Pivot points: the level lists per shown unit, the three variants' levels and their drawing,
// captions and pages.
#include "charts/series/overlays/pivots/ovl_pivot.h"

#include <algorithm>
#include <cmath>

#include "charts/model/graphdrawcolor.h"
#include "charts/series/overlays/rows/ovl_rows.h"
#include "platform/text.h"
#include "uihelpers/coletime.h"

using seriescalc::IsMissing;

namespace {

// Turns bars of a longer period into horizontal price levels and draws them across the calendar
// period that follows. The AfterUnit hook runs RecalcDSet_Variant for the variants whose
// calculation bit is set; it reads the source unit's bars, gets prices from PivotLevels and dates
// from PivotSpan, and fills the series' list for that variant and unit. DrawPivot then walks those
// lists and leaves the drawn prices in the label's cached slots, from which CaptionPivot builds
// its text, so the caption depends on a draw having run first. One index, 0 to 2, selects a
// variant's bit, list, label, pen and page.
constexpr std::int32_t kBits[3] = {2, 4, 8};
constexpr UINT kPropertiesPivot = 33930;

// PivotSpan takes the floor of this result and adds one day, so the value has to fall within the
// last day of the period, not on the midnight after it.
double EndOf(double date, int unit) {
  const COleDateTime d(date);
  switch (unit) {
    case 1: return COleTime_EoYear(d).m_dt;
    case 2: return COleTime_EoQuarter(d).m_dt;
    case 3: return COleTime_EoMonth(d).m_dt;
    case 4: return COleTime_EoWeek(d).m_dt;
    default: return COleTime_EoDay(d, 7).m_dt;
  }
}

// Null when the core's series is of another class; AfterUnit and DrawPivot both do nothing in that
// case.
GraphDSeriesPIVOT* PivotOf(OscSeriesCore& s) { return dynamic_cast<GraphDSeriesPIVOT*>(&s.Series()); }

void NoColumnsPivot(const osc::Bars&, const OscParamValues&, OscColumns&) {}

// A variant whose calculation bit is clear is skipped entirely: neither its list nor its label's
// flag is touched here.
void AfterUnit(OscSeriesCore& core, int unit) {
  GraphDSeriesPIVOT* s = PivotOf(core);
  if (!s) return;
  for (int v = 0; v < 3; ++v)
    if (s->GetCalcType() & kBits[v]) s->RecalcDSet_Variant(v, unit);
}

// No value limits of its own: fixed limits of 0 to 100 would pull the price axis of every chart
// to them (a chart near 25 drawn in its bottom quarter).
bool LimitsPivot(OscSeriesCore&, double, double, double& lo, double& hi) {
  lo = hi = GDSET_MISSING;
  return true;
}

// Legend cache: a S1, b S2, c S3, d PP, e R1, f R2; R3 in the first scratch value.
enum : int { kS1 = 0, kS2, kS3, kPP, kR1, kR2 };

// Draws the records of the current period unit that overlap the visible dates. Standard has five
// lines, Fibonacci seven, and Demark only PP, R1 and S1.
void DrawVariant(GraphDSeriesPIVOT& s, int v, plat::Graphics& gr) {
  GraphLabelOsc* l = s.VariantLabel(v);
  if (!l || !l->IsObjectEoD()) return;
  // Cleared before the axes are looked up, so a draw that stops early or finds no record in view
  // doesn't leave the previous prices in the caption.
  l->ClearState();
  l->SetScratch(0, 0);
  SeriesAxes* axes = s.GetAxisMap();
  if (!axes) return;
  double from = GDSET_MISSING, to = GDSET_MISSING;
  axes->ViewLimitsX(from, to);
  gr.setSmoothing(true);
  const LOGPEN stored = l->Pen(v);
  // Only the central level uses this copy; style 0 is a solid line, while the other levels keep
  // the style the user stored.
  LOGPEN solidRec = stored;
  solidRec.lopnStyle = 0;
  plat::GpPen solid, dashed;
  GDIp_SetPen(solid, solidRec);
  GDIp_SetPen(dashed, stored);
  const int pitch = static_cast<int>(s.BarSize() + s.BarGap());
  for (const PIVOTS& r : s.Levels(v, s.PeriodUnits())) {
    // A missing limit switches off the test on that side, so without limits every record is drawn.
    if (!IsMissing(from) && r.end < from) continue;
    // Stopping here instead of skipping relies on the list being in ascending date order, which it
    // takes over from the source items.
    if (!IsMissing(to) && r.start > to) break;
    // One bar pitch is added so the line also covers the width of the last bar and doesn't stop at
    // its left edge.
    const int x1 = axes->Axis2devX(r.start), x2 = axes->Axis2devX(r.end) + pitch;
    auto level = [&](const plat::GpPen& pen, double value) {
      const int y = axes->Axis2devY(value);
      gr.drawLine(pen, x1, y, x2, y);
    };
    level(solid, r.PP);
    // Each drawn record overwrites the cached prices, so after the loop the caption holds those of
    // the last record in view.
    l->SetCached(kPP, r.PP);
    level(dashed, r.S1);
    l->SetCached(kS1, r.S1);
    if (v != kPivotDem) {
      level(dashed, r.S2);
      l->SetCached(kS2, r.S2);
    }
    if (v == kPivotFib) {
      level(dashed, r.S3);
      l->SetCached(kS3, r.S3);
    }
    level(dashed, r.R1);
    l->SetCached(kR1, r.R1);
    if (v != kPivotDem) {
      level(dashed, r.R2);
      l->SetCached(kR2, r.R2);
    }
    if (v == kPivotFib) {
      level(dashed, r.R3);
      l->SetScratch(0, r.R3);
    }
  }
}

void DrawPivot(OscSeriesCore& core, GraphLabelOsc&, CDC*, plat::Graphics& gr) {
  if (GraphDSeriesPIVOT* s = PivotOf(core))
    for (int v = 0; v < 3; ++v) DrawVariant(*s, v, gr);
}

bool CaptionPivot(const GraphLabelOsc& l, std::vector<OscCaptionText>& out) {
  // A negative variant number falls back to the standard caption and pen 0, which also keeps the
  // pen index from going below zero.
  const int v = std::max(l.Variant(), 0);
  const COLORREF font = l.GetLabelFont().textColor, pen = l.Pen(v).lopnColor;
  const int mark = static_cast<int>(l.MakeEAsummary());
  auto c = [&](int i) { return l.Cached(i); };
  switch (v) {
    case kPivotStd:
      out.push_back({plat::wformat(L"PIVOT%c (Standard) ", mark), font});
      out.push_back({plat::wformat(L"%.2f, %.2f, ", c(kS1), c(kS2)), pen});
      out.push_back({plat::wformat(L" %.2f, ", c(kPP)), pen});
      out.push_back({plat::wformat(L"%.2f, %.2f ", c(kR1), c(kR2)), pen});
      break;
    case kPivotFib:
      out.push_back({plat::wformat(L"PIVOT%c (Fibonacci) ", mark), font});
      out.push_back({plat::wformat(L"%.2f, %.2f, %.02f, ", c(kS1), c(kS2), c(kS3)), pen});
      out.push_back({plat::wformat(L" %.2f, ", c(kPP)), pen});
      out.push_back({plat::wformat(L"%.2f, %.2f, %.2f ", c(kR1), c(kR2), l.Scratch(0)), pen});
      break;
    default:
      out.push_back({plat::wformat(L"PIVOT%c (Demark) ", mark), font});
      out.push_back({plat::wformat(L"%.2f, %.2f ", c(kS1), c(kR1)), pen});
      break;
  }
  return true;
}

void AddressesPivot(OscSeriesCore& s, QevmsgField&) {
  OvlDefaultAddresses(s.Series(), L"PIVOT", L"https://en.wikipedia.org/wiki/Pivot_point_(technical_analysis)",
                      L"https://www.youtube.com/results?search_query=pivot+points+trading");
}

OscPage PageOf(int v) {
  static const wchar_t* const kName[3] = {L"PIVOT(STANDARD) Overlay Label", L"PIVOT(FIBONACCI) Overlay Label",
                                          L"PIVOT(DEMARK) Overlay Label"};
  static const wchar_t* const kHeading[3] = {L"PIVOT - Pivot Points (STANDARD) overlay",
                                             L"PIVOT - Pivot Points (FIBONACCI) overlay",
                                             L"PIVOT - Pivot Points (DEMARK) overlay"};
  static const wchar_t* const kHeadingDesc[3] = {
      L"Pivot Points (STANDARD) overlay calculation and display parameters",
      L"Pivot Points (FIBONACCI) overlay calculation and display parameters",
      L"Pivot Points (DEMARK) overlay calculation and display parameters"};
  static const wchar_t* const kLook[3] = {L"Pivot Points (STANDARD) overlay display cosmetics",
                                          L"Pivot Points (FIBONACCI) overlay display cosmetics",
                                          L"Pivot Points (DEMARK) overlay display cosmetics"};
  OscPage p;
  p.name = kName[v];
  p.refs = {kHeading[v], kHeadingDesc[v]};
  // Group 1 + v holds the variant's own pen; the others stay off its page.
  p.groups.resize(4);
  p.groups[static_cast<std::size_t>(1 + v)] = {L"Cosmetics", kLook[v]};
  return p;
}

}  // namespace

// The source is a longer unit than the one shown: weekly bars (4) use quarterly ones (2), daily
// bars (5) monthly ones (3). Zero means no levels, as for yearly bars.
int PivotSourceUnit(int shown) {
  switch (shown) {
    case 2:
    case 3: return 1;
    case 4: return 2;
    case 5: return 3;
    default: return 0;
  }
}

// Example with open 102, high 110, low 100, close 108. Standard: PP = 318 / 3 = 106, R1 = 112, S1
// = 102, R2 = 116, S2 = 96. Fibonacci keeps PP 106 and puts R1 at 106 + 0.382 * 10 = 109.82.
// Demark: the close is above the open, so X = 220 + 100 + 108 = 428, giving PP 107, R1 114 and S1
// 104.
PIVOTS PivotLevels(int variant, double open, double high, double low, double close) {
  PIVOTS r;
  const double H = high, L = low, C = close, D = high - low;
  switch (variant) {
    case kPivotStd:
      r.PP = (H + L + C) / 3;
      r.R1 = 2 * r.PP - L;
      r.S1 = 2 * r.PP - H;
      r.R2 = r.PP + D;
      r.S2 = r.PP - D;
      break;
    case kPivotFib:
      r.PP = (H + L + C) / 3;
      r.R1 = r.PP + 0.382 * D;
      r.R2 = r.PP + 0.618 * D;
      r.R3 = r.PP + D;
      r.S1 = r.PP - 0.382 * D;
      r.S2 = r.PP - 0.618 * D;
      r.S3 = r.PP - D;
      break;
    default: {
      // A missing open counts as below the close.
      const double X = C < open ? H + 2 * L + C : C > open ? 2 * H + L + C : H + L + 2 * C;
      r.PP = X / 4;
      r.R1 = X / 2 - L;
      r.S1 = X / 2 - H;
      break;
    }
  }
  return r;
}

void PivotSpan(double barDate, int sourceUnit, double& start, double& end) {
  // A monthly bar dated 15 March ends on 31 March; the floor drops the time of day and the added
  // day gives 1 April at midnight. The end then comes from that new start, so it is the end of
  // April whatever the month lengths.
  start = std::floor(EndOf(barDate, sourceUnit)) + 1;
  end = EndOf(start, sourceUnit);
}

void GraphDSeriesPIVOT::RecalcDSet_Variant(int variant, int shownUnit) {
  std::vector<PIVOTS>& list = Levels(variant, shownUnit);
  // Cleared before the early return below, so a unit without a source ends with an empty list and
  // not with old records.
  list.clear();
  // DrawVariant tests this flag: the label is on only if the series itself is on and the drawing
  // style has the variant's bit. The calculation bits are a separate choice, tested in AfterUnit.
  if (GraphLabelOsc* l = VariantLabel(variant)) l->ObjectEoD(IsObjectEoD() && (GetDrawStyle() & kBits[variant]) ? 1 : 0);
  const int source = PivotSourceUnit(shownUnit);
  if (!source) return;
  for (const OscItem* it : UnitItems(source)) {
    // The open is not tested because only the Demark formula uses it, and that one copes with a
    // missing open.
    if (IsMissing(it->close) || IsMissing(it->high) || IsMissing(it->low)) continue;
    PIVOTS r = PivotLevels(variant, it->open, it->high, it->low, it->close);
    PivotSpan(it->date, source, r.start, r.end);
    list.push_back(r);
  }
}

const OscRow& OscRow_PIVOT() {
  static const OscRow row = [] {
    OscRow r;
    r.shortName = L"PIVOT";
    r.seriesTag = L"PIVOTS";
    r.seriesClass = L"GraphDSeriesPIVOT";
    r.labelClass = L"GraphLabelPIVOT";
    r.seriesNode = L"DSeriesPIVOT";
    r.oldNodes = {L"GraphDSeriesPIVOT"};
    r.calcType = 2;
    r.columns = 1;
    // The levels live in the series' own lists and not in frame columns, so the column calculation
    // has nothing to do; the work happens in the afterUnit hook.
    r.compute = NoColumnsPivot;
    r.overlay = true;
    r.labelOrder = 26090;
    // The pens must stay in variant order because they are fetched as Pen(v), and each group
    // number is 1 + v to match the group PageOf fills in.
    r.styles = {
        {.key = L"PenStandard", .kind = OscStyleKind::kPen, .pen = OscPen(2, 2, 0x0000FF), .caption = L"Standard Pen",
         .description = L"Pen used to draw STANDARD pivot and bands, central pivot always solid line", .group = 1,
         .pasteAlways = false},
        {.key = L"PenFibonacci", .kind = OscStyleKind::kPen, .pen = OscPen(2, 2, OscRGB(0, 150, 0)), .caption = L"Fibonacci Pen",
         .description = L"Pen used to draw FIBONACCI pivot and bands, central pivot always solid line", .group = 2,
         .pasteAlways = false},
        {.key = L"PenDemark", .kind = OscStyleKind::kPen, .pen = OscPen(2, 2, 0x800000), .caption = L"Demark Pen",
         .description = L"Pen used to draw DEMARK pivot and bands, central pivot always solid line", .group = 3,
         .pasteAlways = false},
    };
    // Six slots match kS1 to kR2; a new cached level needs a larger count here as well as a new
    // enum value.
    r.cached = 6;
    // The order must follow PivotVariant and the bits must equal kBits, since labels are looked up
    // by position and switched by bit. Each ownCommand reappears in the menu below.
    r.variants = {
        {.tag = L"PIVOT-Standard", .order = 27091, .bit = 2, .ownCommand = 33921, .page = PageOf(0),
         .node = L"PIVOT-Standard"},
        {.tag = L"PIVOT-Fibo", .order = 28092, .bit = 4, .ownCommand = 33922, .page = PageOf(1), .node = L"PIVOT-Fibo"},
        {.tag = L"PIVOT-Demark", .order = 29093, .bit = 8, .ownCommand = 33923, .page = PageOf(2),
         .node = L"PIVOT-Demark"},
    };
    r.limits.unitStart = GDSET_MISSING;
    r.hooks.afterUnit = AfterUnit;
    r.hooks.drawAfter = DrawPivot;
    r.hooks.windowLimits = LimitsPivot;
    r.hooks.caption = CaptionPivot;
    r.hooks.seriesDeclared = AddressesPivot;
    r.page = PageOf(0);
    r.menuId = 4050;
    r.propertiesCommand = kPropertiesPivot;
    r.menu = {{L"PIVOT Standard", 33921, 0}, {L"PIVOT Fibonacci", 33922, 0}, {L"PIVOT Demark", 33923, 0},
              {nullptr, 0, 0},           {L"Copy", 33182, 0},          {L"Paste", 33183, 0},
              {nullptr, 0, 0},           {L"Properties", kPropertiesPivot, 0}};
    return r;
  }();
  return row;
}
OSC_REGISTER_ROW(OscRow_PIVOT);
