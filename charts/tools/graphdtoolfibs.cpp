/*
 * Draws, edits and stores three Fibonacci tools on a chart: fans, time zones and retracements.
 * Each keeps its points as dates and prices in one m_view record, which is copied with Get(),
 * changed and assigned back whole. DoDraw_Tool maps that record to device pixels and sets
 * m_bDrawn, without which the hit tests answer 0. EditHitTest writes the grabbed part into m_nHit,
 * and DoMouseMove switches on that number to decide which coordinates follow the mouse. HoldPoints
 * fits the stored dates to the series, and RecalcDSetPUnits sets the price range for one period
 * unit.
 */
#include "charts/tools/graphdtoolfibs.h"

#include <algorithm>
#include <cmath>

#include "charts/model/graphcontainers.h"
#include "charts/model/graphdraw.h"
#include "charts/model/graphform.h"
#include "charts/series/base/graphdseries.h"
#include "platform/text.h"
#include "uihelpers/coletime.h"
#include "uihelpers/gdirecords.h"

using namespace dtool;

namespace {


// The pen's width goes into x of lopnWidth, a point of which GDI reads only x for a LOGPEN. p{}
// zeroes the record first, so no byte of the stored blob is left undefined.
LOGPEN FibsPen(std::uint32_t width, COLORREF color) {
  LOGPEN p{};
  p.lopnStyle = 2;
  p.lopnWidth = {static_cast<std::int32_t>(width), 1};
  p.lopnColor = color;
  return p;
}

// Both axes must differ by more than d, not just the distance: with d = 10 an offset of (30, 5)
// fails and (11, 11) passes. The fans use it to keep their two points off a common column or row.
bool Beyond(const CPoint& a, const CPoint& b, int d) {
  const int dx = a.x - b.x, dy = a.y - b.y;
  return std::abs(dx) > d && std::abs(dy) > d && dx * dx + dy * dy > d * d;
}

// Ends at the first negative entry. Levels writes one result for each ratio into an array of
// three, so another ratio needs a larger array there and in DoDraw_Tool.
constexpr double kFanRatios[] = {38.2, 50.0, 61.8, -1};
// Must stay ascending, since DoDraw_Tool stops at the first zone past the view; the loop ends at
// the first entry that is not above 0.
constexpr int kZones[] = {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, -1};
// 0.0 is a level of its own, so the loops run while the entry is >= 0 and the end mark has to be
// negative. The eight levels fill the at[8] array in the retracement's DoDraw_Tool exactly.
constexpr double kLevels[] = {0.0, 23.6, 38.2, 50.0, 61.8, 78.6, 88.6, 100.0, -1};
// The retracement's look-back by unit (1 yearly .. 5 daily) for a layout from now.
constexpr int kLookBack[] = {0, 5, 8, 12, 26, 60};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared

GraphDToolFibi::GraphDToolFibi(const wchar_t* dtoolsTag, const wchar_t* tag, const LOGPEN& pen)
    : GraphDToolPaged(dtoolsTag, tag) {
  m_penFibs = pen;
  m_fontFibs = MakeFont(L"Arial", -13, 300, true, 1, 0);
}

// Inside the class this member hides the free function of the same name, which is why the
// constructors write ::FibsPen.
void GraphDToolFibi::FibsPen(plat::GpPen& pen) const {
  GDIp_SetPen(pen, m_penFibs.Get());
}

// The rows carry the addresses of m_penFibs and m_fontFibs, not copies, so the result is usable
// only while this tool lives. The three tools differ here just by their texts and the plain-font
// flag.
Props GraphDToolFibi::FibsProps(const FibsTexts& t) {
  Props p;
  p.page.combo = t.combo;
  p.page.attribute = t.attribute;
  p.page.groups = {{L"Cosmetics", t.group}};
  const wchar_t* G = L"Cosmetics";
  p.rows = Rows({{
      }, PenRows(t.draw, t.edit, false), {
      {.key = L"PenFibs", .holder = &m_penFibs, .kind = PageItem::Pen, .group = G, .caption = t.fibsCaption,
       .description = t.fibs, .attribute = false, .paste = Prop::Paste::Always},
      {.key = L"FontFibs", .holder = &m_fontFibs, .kind = PageItem::Font, .group = G, .caption = L"Labelling Font",
       .description = t.font, .attribute = false, .plain = t.plainFont, .paste = Prop::Paste::Always},
      OrphanRow(G, false)}});
  return p;
}

// ---------------------------------------------------------------------------------------------
// Fans

GraphDToolFibiFans::GraphDToolFibiFans(const wchar_t* dtoolsTag, const wchar_t* tag)
    : GraphDToolFibi(dtoolsTag, tag, ::FibsPen(1, 0xC0C0C0)) {
  m_type = L"FibiFans";
  DToolViewFibiFans v{};
  m_view = v;
}

// The tool's node is declared first because the base call further down is given m_nodeItem, not
// the node passed in. FinishDeclare comes last, once the view and the properties have been
// declared.
void GraphDToolFibiFans::CreateGridProps(GraphObject* parent, QevmsgField& node) {
  DeclareTool(node, L"$FibiFans");
  // 32 is the size of the four doubles X1, Y1, X2 and Y2 (4 * 8 bytes), without size, version and
  // the reserved part; it stands both in the call and in the lambda.
  DeclareView(m_view, L"Fibview", 32, [](const unsigned char* o, unsigned char* r) { ShiftOldBytes(o, r, 32); });
  DeclareProps();
  GraphDTool::CreateGridProps(parent, m_nodeItem);
  FinishDeclare();
}

Props GraphDToolFibiFans::Properties() {
  // the fans' font is stored as it was made, at no screen's resolution
  return FibsProps({L"Fibonacci Fans Drawing Tool", L"$FibiFans", L"Fibonacci Fans Drawing Tool display cosmetics",
                    L"Pen used to draw upper and lower Fibonacci Fan boundaries",
                    L"Edit mode Pen used to draw upper and lower Fibonacci Fan boundaries and annotations",
                    L"Fibonacci Pen", L"Pen used to draw Fibonacci Fans retracement lines",
                    L"Font used to label Fibonacci retracement lines", true});
}

// The later point is the far one, and each ratio is measured back from its price towards the
// earlier price. From 100 (earlier) to 200 (later) the results are 161.8, 150 and 138.2. With
// equal dates point 2 counts as the earlier.
void GraphDToolFibiFans::Levels(const DToolViewFibiFans& v, double out[3]) {
  const bool firstEarlier = v.X2 > v.X1;
  const double oy = firstEarlier ? v.Y1 : v.Y2, fy = firstEarlier ? v.Y2 : v.Y1;
  for (int i = 0; kFanRatios[i] >= 0; ++i) out[i] = fy - (fy - oy) * kFanRatios[i] / 100.0;
}

// The old range is cleared before the checks, so a tool that is not placed, is masked off for this
// unit or has no series leaves no range behind. Unit 5, for example, is shown only if bit 0x20 of
// the mask is set.
int GraphDToolFibiFans::RecalcDSetPUnits(int unit) {
  ClearUnitRange(unit);
  if (TagState() == 0 || !(Mask() & (1u << unit))) return 0;
  if (!GetDSeries()) return 0;
  // held as put down (HoldPoints): read back the points stay as stored
  const DToolViewFibiFans v = m_view.Get();
  SetUnitRange(unit, std::min(v.Y1, v.Y2), std::max(v.Y1, v.Y2));
  return 1;
}

void GraphDToolFibiFans::HoldPoints(double lower, double upper) {
  DToolViewFibiFans v = m_view.Get();
  // A true result means the two dates have changed places, so the prices must follow or each date
  // would get the other point's price. Hit 4 is point 1 and hit 2 is point 2, and 6 - m_nHit turns
  // one into the other.
  if (HoldSpan(v.X1, v.X2, lower, upper)) {
    std::swap(v.Y1, v.Y2);
    if (m_nHit == 2 || m_nHit == 4) m_nHit = 6 - m_nHit;  // the dragged point stays under the mouse
  }
  m_view = v;
}

// The two points may stand in either date order, so the smaller is looked for; the result is also
// kept in m_valueXmin as a side effect.
double GraphDToolFibiFans::ValueXmin() {
  const DToolViewFibiFans v = m_view.Get();
  return m_valueXmin = std::min(v.X1, v.X2);
}

double GraphDToolFibiFans::ValueXmax() {
  const DToolViewFibiFans v = m_view.Get();
  return m_valueXmax = std::max(v.X1, v.X2);
}

// These point into the stored record itself, so a write through them changes the tool at once.
// PointValues gives the same points in the same order as copies.
std::vector<std::pair<double*, double*>> GraphDToolFibiFans::PointRefs() {
  DToolViewFibiFans* v = m_view.r_data();
  return {{&v->X1, &v->Y1}, {&v->X2, &v->Y2}};
}

std::vector<std::pair<double, double>> GraphDToolFibiFans::PointValues() {
  const DToolViewFibiFans v = m_view.Get();
  return {{v.X1, v.Y1}, {v.X2, v.Y2}};
}

CRect GraphDToolFibiFans::ToolBounds() {
  // The fans run on to the right edge, anywhere in height.
  return m_pForm ? m_pForm->GetClientRectGraphIS() : CRect(0, 0, 0, 0);
}

void GraphDToolFibiFans::DoDraw_Tool(CDC* dc, plat::Graphics& gr) {
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  const DToolViewFibiFans v = m_view.Get();
  // The constructor zeroes the record, so a price of 0 is read as a point not yet set. Leaving
  // here also leaves m_bDrawn untouched.
  if (!ax || !ay || v.Y1 == 0 || v.Y2 == 0) return;
  m_bDrawn = 1;
  GDIp_SetClip(gr);
  plat::GpPen outline, fans;
  GDIp_EditDrawPen(outline);
  FibsPen(fans);
  const CPoint p1 = Dev(v.X1, v.Y1), p2 = Dev(v.X2, v.Y2);
  gr.drawLine(outline, p1.x, p1.y, p2.x, p2.y);
  if (IsFocusEoD()) Handles(dc, {p1, p2, CPoint((p1.x + p2.x) / 2, (p1.y + p2.y) / 2)}, 5);
  const bool firstEarlier = v.X2 > v.X1;
  // The fans start from the earlier point, the same choice Levels makes; the two tests must agree,
  // or the levels would belong to the other end.
  const CPoint o = firstEarlier ? p1 : p2;
  const double farX = firstEarlier ? v.X2 : v.X1;
  double levels[3];
  Levels(v, levels);
  const int fx = ax->World2devX(farX, 0);
  const int xr = ax->World2devX(ax->GetViewLimitMax(), 0);
  for (double level : levels) {
    const int fy = ay->World2devY(level, 0);
    gr.drawLine(fans, o.x, o.y, fx, fy);
    // Points on one device column have no slope to carry on with.
    if (fx == o.x) continue;
    // Carries the fan on to the view's right edge at the same slope. From (100, 300) through (200,
    // 250) to column 400 it gives 300 + (-50 * 300) / 100 = 150. Multiplying first keeps the
    // fraction, and 64 bits hold the product.
    const long long yr = o.y + static_cast<long long>(fy - o.y) * (xr - o.x) / (fx - o.x);
    // With the two points only a pixel or so apart in x the slope can be very steep; the clamp
    // keeps the value within what an int and the drawing call are given.
    gr.drawLine(fans, fx, fy, xr, static_cast<int>(std::clamp<long long>(yr, -1000000, 1000000)));
  }
}

int GraphDToolFibiFans::EditHitTest(int flags, const CPoint& p) {
  if (!IsMapped() || !m_bDrawn) return 0;
  m_nHit = 0;
  const DToolViewFibiFans v = m_view.Get();
  const CPoint p1 = Dev(v.X1, v.Y1), p2 = Dev(v.X2, v.Y2);
  const bool edit = flags & 0x1001;
  // The ends are tested before the line, because a click near an end is also near the line and
  // would otherwise drag the whole tool. m_nHit becomes 4 for point 1, 2 for point 2 and 3 for the
  // line, and stays 0 if flags has neither bit of 0x1001.
  if (HitTestPoint(p, p1.x, p1.y, kHandleTol)) {
    if (edit) m_nHit = 4;
    m_anchor.y = p1.y;
    return 1;
  }
  if (HitTestPoint(p, p2.x, p2.y, kHandleTol)) {
    if (edit) m_nHit = 2;
    m_anchor.y = p2.y;
    return 1;
  }
  if (HitTestSegment(p, p1.x, p1.y, p2.x, p2.y, kHandleTol)) {
    if (edit) m_nHit = 3;
    // The mouse position and the record are remembered together: dragging the line measures each
    // move from this pair.
    m_grab = m_last = p;
    m_grabView = v;
    return 1;
  }
  return 0;
}

// Unlike EditHitTest this leaves m_nHit alone, so a context click does not change the dragged
// part. Only the line between the two points answers, not the fans.
int GraphDToolFibiFans::ContextHitTest(int, const CPoint& p, int) {
  if (!IsMapped() || !m_bDrawn) return 0;
  if (m_bBarDrawn) return InObjectRect(p) ? 1 : 0;
  const DToolViewFibiFans v = m_view.Get();
  const CPoint p1 = Dev(v.X1, v.Y1), p2 = Dev(v.X2, v.Y2);
  return HitTestPoint(p, p1.x, p1.y, kHandleTol) || HitTestPoint(p, p2.x, p2.y, kHandleTol) ||
                 HitTestSegment(p, p1.x, p1.y, p2.x, p2.y, kHandleTol)
             ? 1
             : 0;
}

void GraphDToolFibiFans::DoMouseMove(CDC* dc, plat::Graphics* gr, const CPoint& p) {
  // The axes are used without a null test from here on, so this check has to stay in front.
  if (!CanMoveAt(p)) return;
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  DToolViewFibiFans v = m_view.Get();
  if (TagState() == 0) {
    // Laid out anew at every move until the tool is handed over.
    const double a = ax->GetViewLimitMin(), b = ax->GetViewLimitMax();
    const double c = ay->GetViewLimitMin(), d = ay->GetViewLimitMax();
    // In a view from 0 to 100 on both axes the points start at (30, 70) and (50, 30). Hit 1 then
    // moves their centre to the mouse.
    const double sx = (b - a) / 5, sy = (d - c) / 5;
    v.X1 = (a + b) / 2 - sx;
    v.X2 = v.X1 + sx;
    v.Y1 = (c + d) / 2 + sy;
    v.Y2 = (c + d) / 2 - sy;
    v.size = sizeof v;
    v.version = kViewVersion;
    m_nHit = 1;
  }
  const double md = ax->Device2worldX(p.x), mp = ay->Device2worldY(p.y);
  switch (m_nHit) {
    // The same shift is added to both points, so the shape is kept while its centre goes to the
    // mouse: dates 30 and 50 with the mouse at 60 become 50 and 70.
    case 1: {
      const double cx = (std::min(v.X1, v.X2) + std::max(v.X1, v.X2)) / 2;
      const double cy = (std::min(v.Y1, v.Y2) + std::max(v.Y1, v.Y2)) / 2;
      v.X1 += md - cx, v.X2 += md - cx;
      v.Y1 += mp - cy, v.Y2 += mp - cy;
      break;
    }
    case 2:
      // If the mouse comes within 10 pixels of the other point's column or row, the point stays
      // where it last was.
      if (Beyond(p, Dev(v.X1, v.Y1), 10)) v.X2 = md, v.Y2 = mp;
      break;
    case 3: {
      // Measured from the grab and not from the previous move, so the rounding to whole pixels
      // does not add up during a long drag.
      const int dx = p.x - m_grab.x, dy = p.y - m_grab.y;
      const DToolViewFibiFans& g = m_grabView;
      v.X1 = ax->Device2worldX(ax->World2devX(g.X1, 0) + dx);
      v.X2 = ax->Device2worldX(ax->World2devX(g.X2, 0) + dx);
      v.Y1 = ay->Device2worldY(ay->World2devY(g.Y1, 0) + dy);
      v.Y2 = ay->Device2worldY(ay->World2devY(g.Y2, 0) + dy);
      break;
    }
    case 4:
      if (Beyond(p, Dev(v.X2, v.Y2), 10)) v.X1 = md, v.Y1 = mp;
      break;
    default: break;
  }
  m_last = p;
  m_view = v;
  GraphDTool::DoMouseMove(dc, gr, p);
}

// ---------------------------------------------------------------------------------------------
// Time zones

GraphDToolFibiHorz::GraphDToolFibiHorz(const wchar_t* dtoolsTag, const wchar_t* tag)
    : GraphDToolFibi(dtoolsTag, tag, ::FibsPen(2, 0x808080)) {
  m_type = L"FibiHorz";
  DToolViewFibiHorz v{};
  m_view = v;
}

void GraphDToolFibiHorz::CreateGridProps(GraphObject* parent, QevmsgField& node) {
  DeclareTool(node, L"$FibiHorz");
  // 8 is the size of X, the record's one coordinate.
  DeclareView(m_view, L"FibiHorz", 8, [](const unsigned char* o, unsigned char* r) { ShiftOldBytes(o, r, 8); });
  DeclareProps();
  GraphDTool::CreateGridProps(parent, m_nodeItem);
  FinishDeclare();
}

Props GraphDToolFibiHorz::Properties() {
  return FibsProps({L"Horizontal Fibonacci Drawing Tool", L"$FibiHorz",
                    L"Horizontal Fibonacci Drawing Tool display cosmetics",
                    L"Pen used to draw base line for Horizontal Fibonacci time line",
                    L"Edit mode Pen used to draw base line for Fibonacci time line and annotations", L"Zones pen",
                    L"Pen used to draw zones or Horizontal Fibonacci time lines",
                    L"Font used to label zones or Horizontal Fibonacci time lines", false});
}

int GraphDToolFibiHorz::RecalcDSetPUnits(int unit) {
  ClearUnitRange(unit);
  if (TagState() == 0 || !(Mask() & (1u << unit))) return 0;
  if (!GetDSeries()) return 0;
  // The tool has a date but no price, so it gives the price axis nothing to scale over and still
  // returns 1 as shown.
  m_curYmin = m_curYmax = kNone;
  return 1;
}

void GraphDToolFibiHorz::HoldPoints(double lower, double) {
  // A usable date is kept even if it lies before the first bar; only an unusable one is replaced,
  // by the first date.
  if (UsableDate(m_view.Get().X)) return;
  DToolViewFibiHorz v = m_view.Get();
  v.X = lower;
  m_view = v;
}

double GraphDToolFibiHorz::ValueXmin() { return m_valueXmin = m_view.Get().X; }
double GraphDToolFibiHorz::ValueXmax() { return m_valueXmax = m_view.Get().X; }

CRect GraphDToolFibiHorz::ToolBounds() {
  // The zones stand across the whole graph area.
  return m_pForm ? m_pForm->GetClientRectGraphIS() : CRect(0, 0, 0, 0);
}

// Device y grows downwards, so the axis length is subtracted from the origin to reach the top. The
// axes are not tested here: callers must have checked IsMapped first.
bool GraphDToolFibiHorz::NearBase(const CPoint& p) {
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  const int x = ax->World2devX(m_view.Get().X, 0);
  const int y0 = ay->GetOriginY();
  return HitTestSegment(p, x, y0, x, y0 - ay->GetLength(), kHandleTol);
}

void GraphDToolFibiHorz::DoDraw_Tool(CDC* dc, plat::Graphics& gr) {
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  const DToolViewFibiHorz v = m_view.Get();
  // Cleared before the early return, so ZonesDrawn never reports zones of an earlier paint.
  m_zones.clear();
  if (!ax || !ay || !(v.X > 0)) return;
  m_bDrawn = 1;
  GDIp_SetClip(gr);
  plat::GpPen outline, zones;
  GDIp_EditDrawPen(outline);
  FibsPen(zones);
  const int y0 = ay->GetOriginY(), y1 = y0 - ay->GetLength();
  const int x = ax->World2devX(v.X, 0);
  gr.drawLine(outline, x, y0, x, y1);
  if (IsFocusEoD()) Handles(dc, {CPoint(x, (y0 + y1) / 2)}, 5);
  const double lo = ax->GetViewLimitMin(), hi = ax->GetViewLimitMax();
  for (int i = 0; kZones[i] > 0; ++i) {
    const double d = ax->WorldValueShift(v.X, kZones[i]);
    if (d > hi) break;  // the zones only grow: the rest are beyond the view too
    // A zone left of the view is passed over without ending the loop: a base date scrolled out of
    // sight still shows its later zones.
    if (d < lo) continue;
    const int zx = ax->World2devX(d, 0);
    gr.drawLine(zones, zx, y0, zx, y1);
    m_zones.push_back(zx);
  }
}

int GraphDToolFibiHorz::EditHitTest(int flags, const CPoint& p) {
  if (!IsMapped() || !m_bDrawn) return 0;
  m_nHit = 0;
  if (!NearBase(p)) return 0;
  if (flags & 0x1001) m_nHit = 3;
  m_anchor.y = p.y;
  return 1;
}

int GraphDToolFibiHorz::ContextHitTest(int, const CPoint& p, int) {
  // Cleared before the checks, so after a context click no part is being dragged, whatever the
  // answer.
  m_nHit = 0;
  if (!IsMapped() || !m_bDrawn) return 0;
  if (m_bBarDrawn) return InObjectRect(p) ? 1 : 0;
  return NearBase(p) ? 1 : 0;
}

void GraphDToolFibiHorz::DoMouseMove(CDC* dc, plat::Graphics* gr, const CPoint& p) {
  if (!CanMoveAt(p)) return;
  DToolViewFibiHorz v = m_view.Get();
  if (TagState() == 0) {
    v.size = sizeof v;
    v.version = kViewVersion;
    // Marks the tool as placed at its first move. The branch is then not taken again, and m_nHit =
    // 1 keeps the base date following the mouse.
    m_tagState = m_tagState.Get() | kStatePlaced;
    m_nHit = 1;
  }
  if (m_nHit == 1 || m_nHit == 3) v.X = GetMapAxisX()->Device2worldX(p.x);
  m_view = v;
  GraphDTool::DoMouseMove(dc, gr, p);
}

// ---------------------------------------------------------------------------------------------
// Retracements

GraphDToolFibiVert::GraphDToolFibiVert(const wchar_t* dtoolsTag, const wchar_t* tag)
    : GraphDToolFibi(dtoolsTag, tag, ::FibsPen(1, 0xC0C0C0)) {
  m_type = L"Fibonacci";
  DToolViewFibiVert v{};
  m_view = v;
}

void GraphDToolFibiVert::CreateGridProps(GraphObject* parent, QevmsgField& node) {
  DeclareTool(node, L"$Fibonacci");
  // 48 is the six doubles of the two lines (6 * 8 bytes).
  DeclareView(m_view, L"Fibview", 48, [](const unsigned char* o, unsigned char* r) { ShiftOldBytes(o, r, 48); });
  DeclareProps();
  GraphDTool::CreateGridProps(parent, m_nodeItem);
  FinishDeclare();
}

Props GraphDToolFibiVert::Properties() {
  return FibsProps({L"Vertical Fibonacci Drawing Tool", L"$Fibonacci", L"Vertical Fibonacci Drawing Tool display cosmetics",
                    L"Pen used to draw upper and lower Vertical Fibonacci boundaries",
                    L"Edit mode Pen used to draw upper and lower Vertical Fibonacci boundaries and annotations",
                    L"Retracements Pen", L"Pen used to draw Vertical Fibonacci retracement lines",
                    L"Font used to label Vertical Fibonacci retracement lines", false});
}

int GraphDToolFibiVert::RecalcDSetPUnits(int unit) {
  ClearUnitRange(unit);
  if (TagState() == 0 || !(Mask() & (1u << unit))) return 0;
  if (!GetDSeries()) return 0;
  // held as put down (HoldPoints): read back the points stay as stored
  const DToolViewFibiVert v = m_view.Get();
  // In order, whichever rail is the higher: the price axis scales over them.
  SetUnitRange(unit, std::min(v.YA, v.YB), std::max(v.YA, v.YB));
  // Called for their side effect: they store the date range in m_valueXmin and m_valueXmax.
  ValueXmin();
  ValueXmax();
  return 1;
}

void GraphDToolFibiVert::HoldPoints(double lower, double upper) {
  DToolViewFibiVert v = m_view.Get();
  // One unusable date is enough to lay out all four anew, so that the two rails start and end
  // together; the prices are kept. Daily bars (unit 5) go back 60 days, yearly ones (unit 1) 5
  // years.
  if (!UsableDate(v.XA1) || !UsableDate(v.XA2) || !UsableDate(v.XB1) || !UsableDate(v.XB2)) {
    const int unit = GetDSeries()->PeriodUnits();  // laid out back from now by the unit shown
    const double now = Today();
    const int back = unit >= 1 && unit <= 5 ? kLookBack[unit] : kLookBack[5];
    const double t = static_cast<double>(COleTime_AddPUnits(COleDateTime(now), unit, -back));
    v.XA1 = v.XA2 = t;
    v.XB1 = v.XB2 = now;
  }
  // Both left ends move together even if only one is too early: with the first bar at 100, ends at
  // 90 and 120 both become 100. The right ends are treated the same way when either falls short of
  // the last bar.
  if (lower > v.XA1 || lower > v.XB1) v.XA1 = v.XB1 = lower;
  // the lines are carried on to the last bar
  if (upper > v.XA2 || upper > v.XB2) v.XA2 = v.XB2 = upper;
  m_view = v;
}

double GraphDToolFibiVert::ValueXmin() {
  const DToolViewFibiVert v = m_view.Get();
  return m_valueXmin = std::min({v.XA1, v.XA2, v.XB1, v.XB2});
}

double GraphDToolFibiVert::ValueXmax() {
  const DToolViewFibiVert v = m_view.Get();
  return m_valueXmax = std::max({v.XA1, v.XA2, v.XB1, v.XB2});
}

// Only the left end of each rail is listed, since the right ends share YA and YB.
std::vector<std::pair<double*, double*>> GraphDToolFibiVert::PointRefs() {
  DToolViewFibiVert* v = m_view.r_data();
  return {{&v->XA1, &v->YA}, {&v->XB1, &v->YB}};
}

std::vector<std::pair<double, double>> GraphDToolFibiVert::PointValues() {
  const DToolViewFibiVert v = m_view.Get();
  return {{v.XA1, v.YA}, {v.XB1, v.YB}};
}

void GraphDToolFibiVert::MoveToPoint(const CPoint& p) {
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  if (!ax || !ay) return;
  DToolViewFibiVert v = m_view.Get();
  const CPoint first = Dev(v.XA1, v.YA);
  const int dx = p.x - first.x, dy = p.y - first.y;
  // A shift of nothing must not go on: the way through pixels and back would still round the
  // stored dates and prices.
  if (!dx && !dy) return;
  // Each date and each rail's price once: the rails share their prices between their ends.
  for (double* d : {&v.XA1, &v.XA2, &v.XB1, &v.XB2}) *d = ax->Device2worldX(ax->World2devX(*d, 0) + dx);
  for (double* y : {&v.YA, &v.YB}) *y = ay->Device2worldY(ay->World2devY(*y, 0) + dy);
  m_view = v;
  // Comes after the record is stored, because HoldPoints reads m_view and not the local copy.
  HoldInSeries();
  RecalcLayout(8, 1);
}

CRect GraphDToolFibiVert::ToolBounds() {
  if (!GetMapAxisX() || !GetMapAxisY()) return CRect(0, 0, 0, 0);
  const DToolViewFibiVert v = m_view.Get();
  const CPoint pts[] = {Dev(v.XA1, v.YA), Dev(v.XA2, v.YA), Dev(v.XB1, v.YB), Dev(v.XB2, v.YB)};
  CRect r(pts[0].x, pts[0].y, pts[0].x, pts[0].y);
  for (const CPoint& q : pts) {
    r.left = std::min(r.left, q.x), r.right = std::max(r.right, q.x);
    r.top = std::min(r.top, q.y), r.bottom = std::max(r.bottom, q.y);
  }
  // The labels stand right of the rails, below their levels by up to a line.
  const int grow = 8 + std::max<int>(m_penDraw.Get().lp.lopnWidth.x, m_penEdit.Get().lp.lopnWidth.x);
  // A font height of -13 gives 13 * 2 + 4 = 30, so the bounds grow by a further 210 pixels to the
  // right and 30 below to take in the labels.
  const int text = std::abs(m_fontFibs.Get().lf.lfHeight) * 2 + 4;
  return CRect(r.left - grow, r.top - grow, r.right + grow + text * 7, r.bottom + grow + text);
}

void GraphDToolFibiVert::OnDToolContextRange(UINT id) {
  if (id != kCmdFlip) {
    GraphDTool::OnDToolContextRange(id);
    return;
  }
  DToolViewFibiVert v = m_view.Get();
  std::swap(v.XA1, v.XB1);
  std::swap(v.XA2, v.XB2);
  std::swap(v.YA, v.YB);
  m_view = v;
  InvalidateParentWnd();
}

void GraphDToolFibiVert::OnUpdateDToolContextRange(ChartCmdUI& ui) {
  // Off is the starting state; the flip is then switched on, and other commands are left to the
  // base class.
  ui.Enable(false);
  if (ui.Id() == kCmdFlip) {
    ui.Enable(true);
    return;
  }
  GraphDTool::OnUpdateDToolContextRange(ui);
}

void GraphDToolFibiVert::DoDraw_Tool(CDC* dc, plat::Graphics& gr) {
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  const DToolViewFibiVert v = m_view.Get();
  // Zeroed before the early returns, so InnerLevelsDrawn gives 0 when no level is drawn.
  m_inner = 0;
  if (!ax || !ay || v.YA == v.YB || v.XA1 == v.XA2 || v.XB1 == v.XB2) return;
  m_bDrawn = 1;
  GDIp_SetClip(gr);
  plat::GpPen outline, levels;
  GDIp_EditDrawPen(outline);
  FibsPen(levels);
  const int xa1 = ax->World2devX(v.XA1, 0), xa2 = ax->World2devX(v.XA2, 0);
  const int xb1 = ax->World2devX(v.XB1, 0), xb2 = ax->World2devX(v.XB2, 0);
  const int ya = ay->World2devY(v.YA, 0), yb = ay->World2devY(v.YB, 0);
  gr.drawLine(outline, xa1, ya, xa2, ya);
  gr.drawLine(outline, xb1, yb, xb2, yb);
  if (IsFocusEoD())
    Handles(dc, {CPoint(xa1, ya), CPoint(xa2, ya), CPoint((xa1 + xa2) / 2, ya), CPoint(xb1, yb), CPoint(xb2, yb),
                 CPoint((xb1 + xb2) / 2, yb)},
            5);
  // Different prices can still fall on one pixel row, and the rail sums below divide by ya - yb.
  // The two lines are already drawn and can be grabbed to pull them apart.
  if (ya == yb) return;
  // The labels change only with the prices.
  if (m_labels.empty() || m_labelsFor[0] != v.YA || m_labelsFor[1] != v.YB) {
    m_labels.clear();
    for (int i = 0; kLevels[i] >= 0; ++i)
      m_labels.push_back(plat::wformat(L"%.1f%% %.2f", kLevels[i], v.YB + (v.YA - v.YB) * kLevels[i] / 100.0));
    m_labelsFor[0] = v.YA;
    m_labelsFor[1] = v.YB;
    ++m_labelLayouts;
  }
  const LOGFONTcrx font = m_fontFibs.Get();
  // The labels after all the lines: text ends a batch of thin lines, so one batch, not eight.
  CPoint at[8];
  for (int i = 0; kLevels[i] >= 0; ++i) {
    const double pct = kLevels[i];
    const int y = ay->World2devY(v.YB + (v.YA - v.YB) * pct / 100.0, 0);
    // Rails: from the line 2 point to the line 1 point, interpolated on y.
    const int xl = xb1 + static_cast<int>(static_cast<long long>(y - yb) * (xa1 - xb1) / (ya - yb));
    // The right ends may differ, so each level ends on the slanting line between them. With xb2 =
    // 400 at row 500 and xa2 = 300 at row 300, row 400 gives 400 + 10000 / -200 = 350.
    const int xr = xb2 + static_cast<int>(static_cast<long long>(y - yb) * (xa2 - xb2) / (ya - yb));
    // 0 % and 100 % are the two lines already drawn with the outline pen, so only the six levels
    // between them are drawn and counted here; they still get their labels.
    if (pct > 0.01 && pct < 99.99) {
      gr.drawLine(levels, xl, y, xr, y);
      ++m_inner;
    }
    at[i] = CPoint(xr, y - 2);
  }
  for (int i = 0; kLevels[i] >= 0; ++i) DrawText(gr, m_labelFont, m_labels[static_cast<std::size_t>(i)], font, at[i].x, at[i].y);
}

int GraphDToolFibiVert::EditHitTest(int flags, const CPoint& p) {
  if (!GetMapAxisX() || !GetMapAxisY() || !m_bDrawn) return 0;
  m_nHit = 0;
  const DToolViewFibiVert v = m_view.Get();
  const CPoint a1 = Dev(v.XA1, v.YA), a2 = Dev(v.XA2, v.YA), b1 = Dev(v.XB1, v.YB), b2 = Dev(v.XB2, v.YB);
  // An end is a segment of no length, so one test serves for ends and lines. In each line the ends
  // come first, or the line would take their clicks. The states match the cases in DoMouseMove.
  struct Part {
    CPoint from, to;
    int state;
  } parts[] = {{a1, a1, 2}, {a2, a2, 4}, {a1, a2, 3}, {b1, b1, 5}, {b2, b2, 7}, {b1, b2, 6}};
  for (const Part& part : parts) {
    if (!HitTestSegment(p, part.from.x, part.from.y, part.to.x, part.to.y, kHandleTol)) continue;
    if (flags & 0x1001) m_nHit = part.state;
    m_anchor = p;
    return 1;
  }
  return 0;
}

int GraphDToolFibiVert::ContextHitTest(int, const CPoint& p, int) {
  if (!IsMapped() || !m_bDrawn) return 0;
  if (m_bBarDrawn) return InObjectRect(p) ? 1 : 0;
  const DToolViewFibiVert v = m_view.Get();
  const CPoint a1 = Dev(v.XA1, v.YA), a2 = Dev(v.XA2, v.YA), b1 = Dev(v.XB1, v.YB), b2 = Dev(v.XB2, v.YB);
  return HitTestSegment(p, a1.x, a1.y, a2.x, a2.y, kHandleTol) || HitTestSegment(p, b1.x, b1.y, b2.x, b2.y, kHandleTol)
             ? 1
             : 0;
}

void GraphDToolFibiVert::DoMouseMove(CDC* dc, plat::Graphics* gr, const CPoint& p) {
  if (!CanMoveAt(p)) return;
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  DToolViewFibiVert v = m_view.Get();
  if (TagState() == 0) {
    const double a = ax->GetViewLimitMin(), b = ax->GetViewLimitMax();
    const double c = ay->GetViewLimitMin(), d = ay->GetViewLimitMax();
    const double sx = (b - a) / 5, sy = (d - c) / 5;
    v.XA1 = v.XB1 = (a + b) / 2 - sx;
    v.XA2 = v.XB2 = v.XA1 + 2 * sx;
    v.YA = (c + d) / 2 - sy;
    v.YB = (c + d) / 2 + sy;
    v.size = sizeof v;
    v.version = kViewVersion;
    m_tagState = m_tagState.Get() | kStatePlaced;
    m_nHit = 1;
  }
  const double md = ax->Device2worldX(p.x), mp = ay->Device2worldY(p.y);
  // An end within 5 pixels of its partner's column, or a line within 5 of the other's row, stays
  // where it was: DoDraw_Tool draws nothing for a line of no length or for equal prices. Crossing
  // over to the other side is allowed.
  auto apart = [&](double date) { return std::abs(p.x - ax->World2devX(date, 0)) > 5; };
  auto apartY = [&](double price) { return std::abs(p.y - ay->World2devY(price, 0)) > 5; };
  switch (m_nHit) {
    case 1: {
      const double cx = (std::min({v.XA1, v.XA2, v.XB1, v.XB2}) + std::max({v.XA1, v.XA2, v.XB1, v.XB2})) / 2;
      const double cy = (v.YA + v.YB) / 2;
      v.XA1 += md - cx, v.XA2 += md - cx, v.XB1 += md - cx, v.XB2 += md - cx;
      v.YA += mp - cy, v.YB += mp - cy;
      break;
    }
    // An end changes only its date and a line only its price, so the two lines stay horizontal.
    case 2: if (apart(v.XA2)) v.XA1 = md; break;
    case 3: if (apartY(v.YB)) v.YA = mp; break;
    case 4: if (apart(v.XA1)) v.XA2 = md; break;
    case 5: if (apart(v.XB2)) v.XB1 = md; break;
    case 6: if (apartY(v.YA)) v.YB = mp; break;
    case 7: if (apart(v.XB1)) v.XB2 = md; break;
    default: break;
  }
  m_view = v;
  GraphDTool::DoMouseMove(dc, gr, p);
}
