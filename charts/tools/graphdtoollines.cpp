/*
 * Draws and edits tools made of straight lines: a single trend line, and the channel, wedge and
 * flag, which are pairs of lines. GraphDToolTwinLines does the storing, drawing, hit testing and
 * dragging for the pairs, while the derived classes supply the texts and the first placement.
 * EditHitTest stores the grabbed handle in m_nHit; DoMouseMove moves that part, writes the record
 * back and has it held to the series' dates. CreateGridProps binds the record to its stored field
 * and takes over coordinates kept as separate items.
 */
#include "charts/tools/graphdtoollines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <span>

#include "charts/model/graphcontainers.h"
#include "charts/model/graphdraw.h"
#include "charts/model/graphdset.h"
#include "charts/model/graphform.h"
#include "platform/text.h"
#include "uihelpers/coletime.h"

using namespace dtool;

namespace {

bool ValidDate(double d) { return COleTime_IsValid(static_cast<DATE>(d)) != 0; }

// Old point items of a tool item moved into the record's fields of the same names; the items go.
template <typename Record, std::size_t N>
bool TakeOldItems(QevmsgField& item, Record& rec, const std::array<std::pair<const wchar_t*, double Record::*>, N>& map) {
  // Stays false if none of the names is found, which tells the caller that the record need not be
  // written back. A missing item leaves its field in the record as it was.
  bool any = false;
  for (const auto& [name, field] : map) {
    QevmsgField old = item.SelectObject(name);
    if (old.IsVoid()) continue;
    // The value has to be read before the item is deleted from its node.
    rec.*field = old.c_double();
    item.Delete(name);
    any = true;
  }
  return any;
}

// A line's later end held at the last bar, moved back along the line: the line stays the one
// drawn, only shorter. A line wholly past the last bar has nothing to be held by and stays.
void HoldLaterEnd(double& x1, double& y1, double& x2, double& y2, double upper) {
  // The pointers let the result go back to whichever end is the later, without renumbering the
  // ends.
  double *xl = &x2, *yl = &y2, *xe = &x1, *ye = &y1;
  if (x1 > x2) std::swap(xl, xe), std::swap(yl, ye);
  // The earlier end must lie truly before the limit, which also keeps the divisor above 0. A line
  // from (0, 100) to (10, 200) held at 6 ends at (6, 160); the price is worked out first, while
  // the old date is still there.
  if (!(*xl > upper) || !(*xe < upper)) return;
  *yl = *ye + (*yl - *ye) * (upper - *xe) / (*xl - *xe);
  *xl = upper;
}

// A line kept inside the series' dates as it is put down (end 1 the earlier), and stored so: a
// recalculation reads it back as stored, so it shows the same after the chart is opened again.
void HoldLine(double& x1, double& y1, double& x2, double& y2, double lower, double upper) {
  if (!ValidDate(x1)) x1 = lower;
  // An early start moves to two days after the first date (first date 100: a start at 90 becomes
  // 102) and keeps its price, so the slope changes, unlike at the later end.
  if (lower > x1) x1 = lower + 2;
  if (!ValidDate(x2)) x2 = upper;
  HoldLaterEnd(x1, y1, x2, y2, upper);
}

// All four edges count as inside, whereas CRect::PtInRect leaves out the right and bottom ones.
bool InRect(const CRect& r, const CPoint& p) {
  return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

// Takes only the 24 colour bits of the pen; the width is 1 however thick the edit pen is.
plat::GdiPen HandlePen(const LOGPENcrx& pen) { return plat::GdiPen{pen.lp.lopnColor & 0xFFFFFFu, 1}; }


// The first handle within reach takes the click; an edit click makes it the dragged part.
int HitHandle(std::span<const std::pair<CPoint, int>> handles, int flags, const CPoint& p, int& hit, CPoint& anchor) {
  // The order of the list decides between handles that overlap. hit is written only for a click
  // with a bit of 0x1001 set, so callers clear it beforehand.
  for (const auto& [h, state] : handles) {
    if (!HitTestPoint(p, h.x, h.y, kHandleTol)) continue;
    if (flags & 0x1001) hit = state;
    anchor = p;
    return 1;
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Trend line

GraphDToolLine::GraphDToolLine(const wchar_t* dtoolsTag, const wchar_t* tag) : GraphDToolPaged(dtoolsTag, tag) {
  m_type = L"Line";
  DToolViewLine v{};
  // CreateGridProps compares this size with the struct's, so it is set although no point has been
  // placed.
  v.size = sizeof(DToolViewLine);
  m_view = v;
}

void GraphDToolLine::CreateGridProps(GraphObject* parent, QevmsgField& node) {
  DeclareItemNode(node, L"$DToolLine");
  if (!m_tagState.IsBound()) m_tagState = m_tagState.Get() | kStateDeclared;
  QevmsgField view = m_nodeItem.DeclareItem(L"LineView", m_view);
  // The stored field is checked before m_view is bound to it, as from then on the record is read
  // through that field.
  CheckStoredView(view, sizeof(DToolViewLine), L"LineView");
  m_view.Bind(view);
  GraphDTool::CreateGridProps(parent, m_nodeItem);
  const DToolViewLine cur = m_view.Get();
  if (cur.size != static_cast<std::int32_t>(sizeof(DToolViewLine)) || cur.version != kViewVersion) {
    // Works on a copy that is written back only if an old item was found; otherwise the record
    // keeps its values and only the state bit is added.
    DToolViewLine v = cur;
    static constexpr std::array<std::pair<const wchar_t*, double DToolViewLine::*>, 4> kOld{
        {{L"X1", &DToolViewLine::X1}, {L"X2", &DToolViewLine::X2}, {L"Y1", &DToolViewLine::Y1}, {L"Y2", &DToolViewLine::Y2}}};
    if (TakeOldItems(m_nodeItem, v, kOld)) m_view = v;
    m_view.Bind(m_nodeItem.SelectObject(L"LineView"));
    m_tagState = m_tagState.Get() | kStateConverted;
  }
  TakeBackup();
}

Props GraphDToolLine::Properties() {
  Props p;
  p.page.combo = L"Trend Line Drawing Tool";
  p.page.attribute = L"$DToolLine";
  p.page.groups = {{L"Cosmetics", L"Trend Line Drawing Tool display cosmetics"}};
  p.rows = PenRows(L"Pen used to draw Trend Line", L"Edit mode Pen used to draw Trend Line and annotations", false);
  return p;
}

// Returns 1 only with a range set. The ends may slope either way, so the lower price is looked for
// instead of taking Y1.
int GraphDToolLine::RecalcDSetPUnits(int unit) {
  ClearUnitRange(unit);
  if (TagState() == 0 || !(Mask() & (1u << unit))) return 0;
  if (!GetDSeries()) return 0;
  // the points are held once, as they are put down (DoMouseMove); read back they stay as stored
  const DToolViewLine v = m_view.Get();
  SetUnitRange(unit, std::min(v.Y1, v.Y2), std::max(v.Y1, v.Y2));
  return 1;
}

void GraphDToolLine::HoldPoints(double lower, double upper) {
  DToolViewLine v = m_view.Get();
  HoldLine(v.X1, v.Y1, v.X2, v.Y2, lower, upper);
  m_view = v;
}

double GraphDToolLine::ValueXmin() {
  const DToolViewLine v = m_view.Get();
  return m_valueXmin = std::min(v.X1, v.X2);
}

double GraphDToolLine::ValueXmax() {
  const DToolViewLine v = m_view.Get();
  return m_valueXmax = std::max(v.X1, v.X2);
}

std::vector<std::pair<double*, double*>> GraphDToolLine::PointRefs() {
  DToolViewLine* v = m_view.r_data();
  return {{&v->X1, &v->Y1}, {&v->X2, &v->Y2}};
}

std::vector<std::pair<double, double>> GraphDToolLine::PointValues() {
  const DToolViewLine v = m_view.Get();
  return {{v.X1, v.Y1}, {v.X2, v.Y2}};
}

void GraphDToolLine::DoDraw_Tool(CDC* dc, plat::Graphics& gr) {
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  if (!ax || !ay) return;
  m_bDrawn = 1;
  SafeCDC keep(dc);
  GDIp_SetClip(gr);
  const DToolViewLine v = m_view.Get();
  const int x1 = ax->Axis2devX(v.X1, 0), y1 = ay->Axis2devY(v.Y1, 0);
  const int x2 = ax->Axis2devX(v.X2, 0), y2 = ay->Axis2devY(v.Y2, 0);
  const LOGPENcrx rec = m_bItemEdit ? m_penEdit.Get() : m_penDraw.Get();
  plat::GpPen pen;
  GDIp_SetPen(pen, rec);
  // The handles need a device context and the focus; they are drawn before the line, which
  // therefore runs over them.
  if (IsFocusEoD() && dc) {
    dc->selectPen(HandlePen(m_penEdit.Get()));
    DoDraw_GHandle(dc, x1, y1, 5);
    DoDraw_GHandle(dc, x2, y2, 5);
    DoDraw_GHandle(dc, (x1 + x2) / 2, (y1 + y2) / 2, 5);
  }
  gr.drawLine(pen, x1, y1, x2, y2);
}

int GraphDToolLine::ContextHitTest(int, const CPoint& p, int) {
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  if (!ax || !ay || !m_bDrawn) return 0;
  // While the bar is drawn the whole of m_rect answers, not just the line.
  if (m_bBarDrawn) return InRect(m_rect, p) ? 1 : 0;
  const DToolViewLine v = m_view.Get();
  return NearSegment(p, ax->Axis2devX(v.X1, 0), ay->Axis2devY(v.Y1, 0), ax->Axis2devX(v.X2, 0),
                     ay->Axis2devY(v.Y2, 0))
             ? 1
             : 0;
}

int GraphDToolLine::EditHitTest(int flags, const CPoint& p) {
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  if (!ax || !ay || !m_bDrawn) return 0;
  m_nHit = 0;
  const DToolViewLine v = m_view.Get();
  const int x1 = ax->Axis2devX(v.X1, 0), y1 = ay->Axis2devY(v.Y1, 0);
  const int x2 = ax->Axis2devX(v.X2, 0), y2 = ay->Axis2devY(v.Y2, 0);
  // The middle handle comes first: on a line so short that the three overlap, a click moves the
  // whole line. State 1 is the line, 2 and 3 are its ends.
  const std::pair<CPoint, int> handles[] = {{CPoint((x1 + x2) / 2, (y1 + y2) / 2), 1}, {CPoint(x1, y1), 2}, {CPoint(x2, y2), 3}};
  // Taken at every test, hit or not, so case 1 of DoMouseMove has the record to go with m_anchor.
  m_grab = v;
  return HitHandle(handles, flags, p, m_nHit, m_anchor);
}

void GraphDToolLine::DoMouseMove(CDC* dc, plat::Graphics* gr, const CPoint& p) {
  if (!CanMoveAt(p)) return;
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  DToolViewLine v = m_view.Get();
  if (TagState() == 0) {
    const double a = ax->GetViewLimitMin(), b = ax->GetViewLimitMax();
    const double c = ay->GetViewLimitMin(), d = ay->GetViewLimitMax();
    // In a view from 0 to 100 on both axes the line starts from (30, 30) to (70, 70).
    const double s = (b - a) / 5, t = (d - c) / 5;
    v.X1 = (a + b) / 2 - s;
    v.X2 = v.X1 + 2 * s;
    v.Y1 = (c + d) / 2 - t;
    v.Y2 = (c + d) / 2 + t;
    v.size = sizeof(DToolViewLine);
    v.version = kViewVersion;
    m_tagState = m_tagState.Get() | kStatePlaced;
    m_nHit = 1;
    // With the anchor at the mouse this first move has no offset, so the new line stays in the
    // middle of the view; later moves shift it by how far the mouse has gone since.
    m_anchor = p;
    m_grab = v;
  }
  switch (m_nHit) {
    case 1: {
      const int dx = p.x - m_anchor.x, dy = p.y - m_anchor.y;
      // An axis that has not moved keeps its grabbed values exactly instead of being rounded
      // through pixels: a drag straight up leaves both dates untouched.
      v.X1 = dx ? ax->Device2worldX(ax->World2devX(m_grab.X1, 0) + dx) : m_grab.X1;
      v.X2 = dx ? ax->Device2worldX(ax->World2devX(m_grab.X2, 0) + dx) : m_grab.X2;
      v.Y1 = dy ? ay->Device2worldY(ay->World2devY(m_grab.Y1, 0) + dy) : m_grab.Y1;
      v.Y2 = dy ? ay->Device2worldY(ay->World2devY(m_grab.Y2, 0) + dy) : m_grab.Y2;
      break;
    }
    // An end follows the mouse freely, even past the other one; the two are not put in order here,
    // so the later end has to be looked up wherever it matters.
    case 2:
      v.X1 = ax->Device2worldX(p.x);
      v.Y1 = ay->Device2worldY(p.y);
      break;
    case 3:
      v.X2 = ax->Device2worldX(p.x);
      v.Y2 = ay->Device2worldY(p.y);
      break;
    default: break;
  }
  m_view = v;
  HoldInSeries();  // shown held while it is dragged: the drag starts from the grab, holds do not add up
  GraphDTool::DoMouseMove(dc, gr, p);
}

// ---------------------------------------------------------------------------------------------
// Channel, wedge and flag

GraphDToolTwinLines::GraphDToolTwinLines(const wchar_t* dtoolsTag, const wchar_t* tag) : GraphDToolPaged(dtoolsTag, tag) {
  LoadDefaults();
}

// The fill is given a colour and an opacity but is switched off, so DoDraw_Tool draws only the two
// lines until it is enabled.
void GraphDToolTwinLines::LoadDefaults() {
  LOGBRUSHcrx fill{};
  fill.lb.lbStyle = 0;
  fill.lb.lbColor = 0x80FF80;
  fill.lb.lbHatch = 3;
  fill.opacity = 40;
  fill.enabled = 0;
  m_fill = fill;
  DToolViewChannel v{};
  v.size = sizeof(DToolViewChannel);
  m_view = v;
}

void GraphDToolTwinLines::CreateGridProps(GraphObject* parent, QevmsgField& node) {
  DeclareItemNode(node, Attribute());
  if (!m_tagState.IsBound()) m_tagState = m_tagState.Get() | kStateDeclared;
  DeclareProps();
  QevmsgField view = m_nodeItem.DeclareItem(ViewKey(), m_view);
  const wchar_t* key = view.c_name();
  CheckStoredView(view, sizeof(DToolViewChannel), key);
  m_view.Bind(view);
  // The single-line names become those of line A before the conversion further down, which looks
  // for XA1 to YB2 only and would miss the old ones.
  QevmsgRefactor_Rename(m_nodeItem.r_Desc(), L"X1", L"XA1");
  QevmsgRefactor_Rename(m_nodeItem.r_Desc(), L"Y1", L"YA1");
  QevmsgRefactor_Rename(m_nodeItem.r_Desc(), L"X2", L"XA2");
  QevmsgRefactor_Rename(m_nodeItem.r_Desc(), L"Y2", L"YA2");
  GraphDTool::CreateGridProps(parent, m_nodeItem);
  const DToolViewChannel cur = m_view.Get();
  if (cur.size != static_cast<std::int32_t>(sizeof(DToolViewChannel)) || cur.version != kViewVersion) {
    // The tools write version 0, so this runs at every load and finds nothing after the first.
    DToolViewChannel v = cur;
    using R = DToolViewChannel;
    static constexpr std::array<std::pair<const wchar_t*, double R::*>, 8> kOld{
        {{L"XA1", &R::XA1}, {L"XA2", &R::XA2}, {L"YA1", &R::YA1}, {L"YA2", &R::YA2},
         {L"XB1", &R::XB1}, {L"XB2", &R::XB2}, {L"YB1", &R::YB1}, {L"YB2", &R::YB2}}};
    // Found items are deleted as they are copied, so a second run returns false and cannot
    // overwrite points moved since.
    if (TakeOldItems(m_nodeItem, v, kOld)) m_view = v;
    m_view.Bind(m_nodeItem.SelectObject(view.c_name()));
    m_tagState = m_tagState.Get() | kStateConverted;
  }
  TakeBackup();
  DeclareRefURLs(parent, RefSet(), RefArticle());
}

Props GraphDToolTwinLines::Properties() {
  // The derived tool's texts fill the page, so one body serves the three tools. The rows hold the
  // address of m_fill and are usable only while this tool lives.
  const PageTexts t = Texts();
  Props p;
  p.page.combo = t.combo;
  p.page.attribute = Attribute();
  p.page.groups = {{L"Cosmetics", t.group}};
  const wchar_t* G = L"Cosmetics";
  p.rows = Rows({{
      }, PenRows(t.draw, t.edit, false), {
      OrphanRow(t.orphan ? G : nullptr),
      {.key = L"BrushFill", .holder = &m_fill, .kind = PageItem::Brush, .group = G, .caption = L"Fill Brush",
       .description = t.fill, .paste = PastesFill() ? Prop::Paste::Always : Prop::Paste::Never}}});
  return p;
}

int GraphDToolTwinLines::RecalcDSetPUnits(int unit) {
  ClearUnitRange(unit);
  if (TagState() == 0 || !(Mask() & (1u << unit))) return 0;
  if (!GetDSeries()) return 0;
  // line A is held once, as it is put down (DoMouseMove); read back the points stay as stored
  const DToolViewChannel v = m_view.Get();
  // The lines may cross or slope either way, so any of the four ends can be the highest or lowest.
  SetUnitRange(unit, std::min({v.YA1, v.YA2, v.YB1, v.YB2}), std::max({v.YA1, v.YA2, v.YB1, v.YB2}));
  return 1;
}

void GraphDToolTwinLines::HoldPoints(double lower, double upper) {
  DToolViewChannel v = m_view.Get();
  HoldLine(v.XA1, v.YA1, v.XA2, v.YA2, lower, upper);  // line A only: line B's dates are not held
  m_view = v;
}

double GraphDToolTwinLines::ValueXmin() {
  const DToolViewChannel v = m_view.Get();
  return m_valueXmin = std::min({v.XA1, v.XA2, v.XB1, v.XB2});
}

double GraphDToolTwinLines::ValueXmax() {
  const DToolViewChannel v = m_view.Get();
  return m_valueXmax = std::max({v.XA1, v.XA2, v.XB1, v.XB2});
}

std::vector<std::pair<double*, double*>> GraphDToolTwinLines::PointRefs() {
  DToolViewChannel* v = m_view.r_data();
  return {{&v->XA1, &v->YA1}, {&v->XA2, &v->YA2}, {&v->XB1, &v->YB1}, {&v->XB2, &v->YB2}};
}

std::vector<std::pair<double, double>> GraphDToolTwinLines::PointValues() {
  const DToolViewChannel v = m_view.Get();
  return {{v.XA1, v.YA1}, {v.XA2, v.YA2}, {v.XB1, v.YB1}, {v.XB2, v.YB2}};
}

void GraphDToolTwinLines::DoDraw_Tool(CDC* dc, plat::Graphics& gr) {
  // Without both axes m_bDrawn is not set here, and Dev is not called for points that cannot be
  // mapped.
  if (!GetMapAxisX() || !GetMapAxisY()) return;
  m_bDrawn = 1;
  SafeCDC keep(dc);
  GDIp_SetClip(gr);
  const DToolViewChannel v = m_view.Get();
  const CPoint a1 = Dev(v.XA1, v.YA1), a2 = Dev(v.XA2, v.YA2), b1 = Dev(v.XB1, v.YB1), b2 = Dev(v.XB2, v.YB2);
  plat::GpPen pen;
  GDIp_SetPen(pen, m_bItemEdit ? m_penEdit.Get() : m_penDraw.Get());
  if (IsFocusEoD() && dc) {
    dc->selectPen(HandlePen(m_penEdit.Get()));
    // One handle for each end and none in the middle, matching the four parts EditHitTest knows.
    for (const CPoint& h : {a1, b1, a2, b2}) DoDraw_GHandle(dc, h.x, h.y, 5);
  }
  gr.drawLine(pen, a1.x, a1.y, a2.x, a2.y);
  gr.drawLine(pen, b1.x, b1.y, b2.x, b2.y);
  const LOGBRUSHcrx fill = m_fill.Get();
  // The area is filled after the lines and so lies over them. Both the tool's own say and the
  // brush's switch are needed.
  if (!FillsNow() || !fill.enabled) return;
  GDIp_SetClip(gr);
  std::array<plat::Point, 5> poly;
  if (FillByDeviceX()) {
    // Line A is walked left to right and line B right to left, so the outline runs round the area.
    // If the ends were taken as stored and B ran the other way, the sides would cross and the
    // shape would be a bow tie. The fifth point closes it.
    const bool aLeft = a1.x <= a2.x, bLeft = b1.x <= b2.x;
    const CPoint al = aLeft ? a1 : a2, ar = aLeft ? a2 : a1, bl = bLeft ? b1 : b2, br = bLeft ? b2 : b1;
    poly = {plat::Point{al.x, al.y}, plat::Point{ar.x, ar.y}, plat::Point{br.x, br.y}, plat::Point{bl.x, bl.y},
            plat::Point{al.x, al.y}};
  } else {
    // Here the stored order is used, which goes round the area as long as both lines run the same
    // way; DoMouseMove sees to that by keeping end 1 the earlier in each.
    poly = {plat::Point{a1.x, a1.y}, plat::Point{a2.x, a2.y}, plat::Point{b2.x, b2.y}, plat::Point{b1.x, b1.y},
            plat::Point{a1.x, a1.y}};
  }
  plat::GpBrush brush;
  GDIp_SetBrush(brush, fill);
  gr.fillPolygon(brush, poly);
}

int GraphDToolTwinLines::ContextHitTest(int, const CPoint& p, int) {
  if (!GetMapAxisX() || !GetMapAxisY() || !m_bDrawn) return 0;
  if (m_bBarDrawn) return InRect(m_rect, p) ? 1 : 0;
  const DToolViewChannel v = m_view.Get();
  const CPoint a1 = Dev(v.XA1, v.YA1), a2 = Dev(v.XA2, v.YA2), b1 = Dev(v.XB1, v.YB1), b2 = Dev(v.XB2, v.YB2);
  return NearSegment(p, a1.x, a1.y, a2.x, a2.y) || NearSegment(p, b1.x, b1.y, b2.x, b2.y) ? 1 : 0;
}

int GraphDToolTwinLines::EditHitTest(int flags, const CPoint& p) {
  if (!GetMapAxisX() || !GetMapAxisY() || !m_bDrawn) return 0;
  m_nHit = 0;
  const DToolViewChannel v = m_view.Get();
  // Line A has states 2 and 3, line B 4 and 5: the swaps in DoMouseMove count on these pairs
  // adding up to 5 and 9.
  const std::pair<CPoint, int> handles[] = {
      {Dev(v.XA1, v.YA1), 2}, {Dev(v.XB1, v.YB1), 4}, {Dev(v.XA2, v.YA2), 3}, {Dev(v.XB2, v.YB2), 5}};
  return HitHandle(handles, flags, p, m_nHit, m_anchor);
}

void GraphDToolTwinLines::DoMouseMove(CDC* dc, plat::Graphics* gr, const CPoint& p) {
  if (!CanMoveAt(p)) return;
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  const double md = ax->Device2worldX(p.x), mp = ay->Device2worldY(p.y);
  DToolViewChannel v = m_view.Get();
  // While the state is 0 the lines are placed anew at each move, with their second ends at the
  // mouse's date.
  if (TagState() == 0) PlaceNew(v, md, mp);
  switch (m_nHit) {
    case 2: v.XA1 = md, v.YA1 = mp; break;
    case 3: v.XA2 = md, v.YA2 = mp; break;
    case 4: v.XB1 = md, v.YB1 = mp; break;
    case 5: v.XB2 = md, v.YB2 = mp; break;
    default: break;
  }
  // Keeps end 1 the earlier. When a dragged end passes the other, date and price are swapped
  // together and the hit goes with them (5 - 2 = 3), so the mouse still holds the same end.
  if (v.XA1 > v.XA2) {
    std::swap(v.XA1, v.XA2);
    std::swap(v.YA1, v.YA2);
    if (m_nHit == 2 || m_nHit == 3) m_nHit = 5 - m_nHit;
  }
  if (v.XB1 > v.XB2) {
    std::swap(v.XB1, v.XB2);
    std::swap(v.YB1, v.YB2);
    if (m_nHit == 4 || m_nHit == 5) m_nHit = 9 - m_nHit;
  }
  m_view = v;
  // Must follow the swaps and the store: HoldLine takes end 1 as the earlier and HoldPoints reads
  // m_view.
  HoldInSeries();
  GraphDTool::DoMouseMove(dc, gr, p);
}

GraphDToolChannel::GraphDToolChannel(const wchar_t* dtoolsTag, const wchar_t* tag) : GraphDToolTwinLines(dtoolsTag, tag) {
  m_type = L"Channel";
}

// Both lines start at the middle date. With view prices from 0 to 200, line A runs from 150 to the
// mouse and line B lies flat at 50 up to the mouse's date.
void GraphDToolChannel::PlaceNew(DToolViewChannel& v, double date, double price) {
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  const double a = ax->GetViewLimitMin(), b = ax->GetViewLimitMax();
  const double c = ay->GetViewLimitMin(), d = ay->GetViewLimitMax();
  v.XA1 = v.XB1 = (a + b) / 2;
  v.YA1 = c + 0.75 * (d - c);
  v.YB1 = c + 0.25 * (d - c);
  v.XA2 = v.XB2 = date;
  v.YA2 = price;
  v.YB2 = v.YB1;
}

GraphDToolTwinLines::PageTexts GraphDToolChannel::Texts() const {
  return {L"Channel Drawing Tool", L"Channel Drawing Tool display cosmetics",
          L"Pen used to draw upper and lower channel lines",
          L"Edit mode Pen used to draw upper and lower channel lines and annotations",
          L"Brush used to fill internal channel space", false};
}

GraphDToolWedge::GraphDToolWedge(const wchar_t* dtoolsTag, const wchar_t* tag) : GraphDToolTwinLines(dtoolsTag, tag) {
  m_type = L"Wedge";
  m_kind = 2;
}

GraphDToolFlag::GraphDToolFlag(const wchar_t* dtoolsTag, const wchar_t* tag) : GraphDToolWedge(dtoolsTag, tag) {
  // The wedge constructor has already run, so this type and kind replace its own. The kind then
  // picks the texts and the article.
  m_type = L"Flag";
  m_kind = 4096;
  LoadDefaults();
}

const wchar_t* GraphDToolWedge::RefArticle() const {
  return m_kind == 4096 ? L"https://en.wikipedia.org/wiki/Flag_and_pennant_patterns"
                        : L"https://en.wikipedia.org/wiki/Wedge_pattern";
}

// The lines start 10 % either side of the middle price: a view from 80 to 120 gives 90 for line A,
// which runs to the mouse, and 110 for line B, which stays flat.
void GraphDToolWedge::PlaceNew(DToolViewChannel& v, double date, double price) {
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  const double mx = (ax->GetViewLimitMin() + ax->GetViewLimitMax()) * 0.5;
  const double my = (ay->GetViewLimitMin() + ay->GetViewLimitMax()) * 0.5;
  v.XA1 = mx;
  v.YA1 = my * 0.9;
  v.XA2 = date;
  v.YA2 = price;
  v.XB1 = mx;
  v.YB1 = my * 1.1;
  v.XB2 = v.XA2;
  v.YB2 = v.YB1;
}

// A kind other than 4096 gets the wedge's texts.
GraphDToolTwinLines::PageTexts GraphDToolWedge::Texts() const {
  if (m_kind == 4096)
    return {L"Flag Drawing Tool", L"Flag Drawing Tool display cosmetics", L"Pen used to draw upper and lower flag lines",
            L"Edit mode Pen used to draw and annotate flag lines", L"Brush used to fill internal flag space", true};
  return {L"Wedge Drawing Tool", L"Wedge Drawing Tool display cosmetics", L"Pen used to draw upper and lower wedge lines",
          L"Edit mode Pen used to draw and annotate wedge lines", L"Brush used to fill internal wedge space", true};
}

int GraphDToolWedge::Copy2Clipboard() {
  // Only the two kinds set by the constructors are copied; a class with another kind gets 0 and
  // has to be added here.
  if (m_kind != 2 && m_kind != 4096) return 0;
  return GraphDTool::Copy2Clipboard(m_type.c_str(), m_nodeItem);
}

// Adds one point on the heap, whose raw pointer m_dsets holds from then on. widenX and widenY say
// whether it also stretches the date and the price range.
void GraphDToolWedge::AppendDSet(double date, int widenX, double value, int widenY) {
  auto* s = new GraphDSet();
  s->x = s->date = date;
  s->value = value;
  s->nPUnits = static_cast<std::uint8_t>(m_eItemUnits);
  // Read before the push, so the first point gets index 0.
  s->index = static_cast<std::uint32_t>(m_dsets.size());
  m_dsets.push_back(s);
  // kNone means no limit yet, so the first value sets both: 50 gives 50 to 50, and a following 70
  // gives 50 to 70.
  auto widen = [](double& lo, double& hi, double v) {
    if (!(lo > kNone) || v < lo) lo = v;
    if (!(hi > kNone) || v > hi) hi = v;
  };
  if (widenX) widen(m_valueXmin, m_valueXmax, date);
  if (widenY) widen(m_curYmin, m_curYmax, value);
}

