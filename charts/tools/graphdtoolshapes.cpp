/*
 * Draws and edits a shape tool, a circle, ellipse or block, anchored at one date and price but
 * sized in pixels. The stored view holds only the centre, so the Device functions map it through
 * the axes and add half the size, and drawing, bounds and hit tests all work from these edges.
 * Drawing must come first, since it sets the flag without which both hit tests report nothing.
 * EditHitTest then records the grabbed handle and the size at the grab, and DoMouseMove turns
 * these and the pointer into a new centre and size. A tool not yet placed gets its first centre
 * and sizes from DoMouseMove.
 */
#include "charts/tools/graphdtoolshapes.h"

#include <algorithm>
#include <cmath>

#include "charts/model/graphcontainers.h"
#include "charts/model/graphdraw.h"
#include "charts/model/graphform.h"
#include "platform/text.h"
#include "uihelpers/gdirecords.h"

using namespace dtool;

GraphDToolShape::GraphDToolShape(const wchar_t* dtoolsTag, const wchar_t* tag) : GraphDToolPaged(dtoolsTag, tag) {
  m_type = L"Shape";
  m_font = MakeFont(L"Arial", -13, 400, false, 0, 2);
  // The zeroed record has its enabled flag off, so a new shape is drawn as an outline until a
  // brush is set.
  LOGBRUSHcrx none{};
  m_brush = none;
  DToolViewShape v{};
  m_view = v;
}

// Returns null for a shape of no kind. Callers must test for it: no kind attribute is declared
// then and no property page is latched.
const wchar_t* GraphDToolShape::KindAttribute() const {
  return IsCircle() ? L"$DToolCircle" : IsEllipse() ? L"$DToolEllipse" : IsBlock() ? L"$DToolBlock" : nullptr;
}

void GraphDToolShape::CreateGridProps(GraphObject* parent, QevmsgField& node) {
  // Seated once only, so a repeated call goes on with the same item.
  if (!m_nodeItem.IsField()) m_nodeItem.Seat(node.DeclareItem(m_tag.c_str(), QevmsgData(m_tag, hvx::kWText2)));
  if (!m_tagState.IsBound()) m_tagState = m_tagState.Get() | kStateDeclared;
  QevmsgAttr& attrs = m_nodeItem.r_Attr();
  // The older attribute names are converted before the current kind is declared, so that both
  // steps work on the same set of names.
  QevmsgRefactor_Rename(attrs, L"$TrendCircle", L"$DToolCircle");
  QevmsgRefactor_Rename(attrs, L"$TrendEllipse", L"$DToolEllipse");
  QevmsgRefactor_Rename(attrs, L"$TrendBlock", L"$DToolBlock");
  if (const wchar_t* kind = KindAttribute()) attrs.DeclareItem(kind);
  DeclareView(m_view, L"Shapeview", 56, [](const unsigned char* o, unsigned char* r) { ShiftOldBytes(o, r, 56); });
  DeclareProps();
  GraphDTool::CreateGridProps(parent, m_nodeItem);
  FinishDeclare();
}

// Built afresh on each call, because the texts and groups depend on the kind at that moment. The
// rows point at this object's own members, so the result must not outlive the tool.
Props GraphDToolShape::Properties() {
  Props p;
  p.page.attribute = L"$DToolShape";
  p.page.topLevel = true;
  const bool c = IsCircle(), e = IsEllipse(), b = IsBlock();
  p.page.context = c;
  // The last choice is also the fallback: a shape of no kind gets the block's texts.
  auto pick = [&](const wchar_t* circle, const wchar_t* ellipse, const wchar_t* block) {
    return c ? circle : e ? ellipse : block;
  };
  // a shape of no kind has no page, but its keys all the same
  const wchar_t* G = c || e || b ? L"Cosmetics" : nullptr;
  if (G) {
    p.page.combo = pick(L"Circle Drawing Tool", L"Ellipse Drawing Tool", L"Block Drawing Tool");
    p.page.groups = {{G, pick(L"Circle Drawing Tool display cosmetics", L"Ellipse Drawing Tool display cosmetics",
                              L"Block Drawing Tool display cosmetics")}};
  }
  using P = Prop::Paste;
  // The group decides which sizes are shown: a circle groups only its radius, the other kinds only
  // height and width. The ungrouped sizes keep their rows, so their keys remain known whatever the
  // kind.
  p.rows = Rows({{
      {.key = L"ShapeHeight", .holder = &m_height, .group = c ? nullptr : G, .caption = L"Height",
       .description = e ? L"Fixed height of ellipse shape" : L"Fixed height of block shape", .paste = P::WithSeries,
       .lo = 10, .hi = 400},
      {.key = L"ShapeWidth", .holder = &m_width, .group = c ? nullptr : G, .caption = L"Width",
       .description = e ? L"Fixed width of ellipse shape" : L"Fixed width of block shape", .paste = P::WithSeries,
       .lo = 10, .hi = 400},
      {.key = L"ShapeRadius", .holder = &m_radius, .group = c ? G : nullptr, .caption = L"Radius",
       .description = L"Fixed radius of circular shape", .paste = P::WithSeries, .lo = 10, .hi = 400},
      }, PenRows(pick(L"Pen used to draw circular shape boundary", L"Pen used to draw ellipse shape boundary",
                      L"Pen used to draw block shape boundary"),
                 pick(L"Edit mode Pen used to draw circular shape boundary and annotations",
                      L"Edit mode Pen used to draw ellipse shape boundary and annotations",
                      L"Edit mode Pen used to draw block shape boundary and annotations"),
                 true), {
      {.key = L"BrushShape", .holder = &m_brush, .kind = PageItem::Brush, .group = G, .caption = L"Fill Brush",
       .description = pick(L"Brush used to fill the circular shape", L"Brush used to fill the ellipse shape",
                           L"Brush used to fill the block shape"),
       .order = 1, .paste = P::Always},
      OrphanRow(G),
      {.key = L"FontShape", .holder = &m_font, .kind = PageItem::Font, .group = G, .caption = L"Text Font",
       .description = pick(L"Font used to generate circular shape text", L"Font used to generate ellipse shape text",
                           L"Font used to generate block shape text"),
       .paste = P::Always},
      {.key = L"ShapeText1", .holder = &m_text1, .group = G, .caption = pick(L"Circle Text", L"Ellipse Text", L"Block Text"),
       .description = pick(L"Internal shape labelling text", L"Internal ellipse labelling text", L"Internal block labeling text")},
      {.key = L"ShapeText2", .holder = &m_text2},
      {.key = L"ShapeBMask", .holder = &m_bmask},
      {.key = L"URL", .holder = &m_url, .kind = PageItem::Url, .group = G, .caption = L"Reference URL",
       .description = pick(L"Reference URL with direct relationship to circular shape",
                           L"Reference URL with direct relationship to ellipse shape",
                           L"Reference URL with direct relationship to block shape"),
       .order = 1}}});
  return p;
}

// A shape of no kind has no combo or group text from Properties, so the parent is handed back
// unchanged.
CMFCPropertyGridProperty* GraphDToolShape::LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) {
  if (!KindAttribute()) return parent;
  return GraphDToolPaged::LatchWithZypropsWnd(pane, parent);
}

int GraphDToolShape::UpdateGridProps(const QevmsgField& field, DWORD mask) {
  // The base runs first, so that the height copied below is the one just taken.
  const int taken = GraphDToolPaged::UpdateGridProps(field, mask);
  // a circle's height follows its edits
  if (taken && IsCircle() && field.r_Attr().Exists(L"$DToolShape") && plat::iequals(field.c_name(), L"ShapeHeight"))
    m_width = m_height.Get();
  return taken;
}

// The four edge functions use the axes untested, so callers check both axes beforehand, as
// ToolBounds, the drawing and the hit tests do.
int GraphDToolShape::DeviceXmin() {
  const int cx = GetMapAxisX()->World2devX(m_view.Get().X, 0);
  return IsCircle() ? cx - m_radius.Get() : cx - m_width.Get() / 2;
}
int GraphDToolShape::DeviceXmax() {
  const int cx = GetMapAxisX()->World2devX(m_view.Get().X, 0);
  return IsCircle() ? cx + m_radius.Get() : cx + m_width.Get() / 2;
}
int GraphDToolShape::DeviceYmin() {
  const int cy = GetMapAxisY()->World2devY(m_view.Get().Y, 0);
  return IsCircle() ? cy - m_radius.Get() : cy - m_height.Get() / 2;
}
// Rounding the half up puts an odd pixel below the centre: a height of 41 runs from cy - 20 to cy
// + 21, which keeps the full 41.
int GraphDToolShape::DeviceYmax() {
  const int cy = GetMapAxisY()->World2devY(m_view.Get().Y, 0);
  return IsCircle() ? cy + m_radius.Get() : cy + (m_height.Get() + 1) / 2;
}

int GraphDToolShape::RecalcDSetPUnits(int unit) {
  // Cleared before the early returns, so a tool that is unplaced, not on this unit or without a
  // series leaves no stale range behind.
  ClearUnitRange(unit);
  if (TagState() == 0 || !(Mask() & (1u << unit))) return 0;
  if (!GetDSeries()) return 0;
  // held as put down (HoldPoints): read back the centre stays as stored
  const double y = m_view.Get().Y;
  // The range is the centre's price alone. The height is in pixels and has no fixed price extent
  // that could widen the axis.
  SetUnitRange(unit, y, y);
  return 1;
}

void GraphDToolShape::HoldPoints(double lower, double upper) {
  DToolViewShape v = m_view.Get();
  // An unusable date is replaced before the limits are tested, so today's date is held to them as
  // well. The price is left alone.
  if (!UsableDate(v.X)) v.X = Today();
  if (v.X < lower) v.X = lower + 2;
  if (v.X > upper) v.X = upper + 2;
  m_view = v;
}

// The width is in pixels, so the left date depends on the current scale: with the centre at pixel
// 300 and a radius of 40 it is the date at pixel 260. Without a usable axis the centre date is
// returned and the cached extent stays as it was.
double GraphDToolShape::ValueXmin() {
  GraphAxis* ax = GetMapAxisX();
  const DToolViewShape v = m_view.Get();
  if (!ax || ax->GetLength() <= 0) return v.X;
  const int cx = ax->World2devX(v.X, 0);
  return m_valueXmin = ax->Device2worldX(cx - (IsCircle() ? m_radius.Get() : m_width.Get() / 2));
}

double GraphDToolShape::ValueXmax() {
  GraphAxis* ax = GetMapAxisX();
  const DToolViewShape v = m_view.Get();
  if (!ax || ax->GetLength() <= 0) return v.X;
  const int cx = ax->World2devX(v.X, 0);
  return m_valueXmax = ax->Device2worldX(cx + (IsCircle() ? m_radius.Get() : (m_width.Get() + 1) / 2));
}

CRect GraphDToolShape::ToolBounds() {
  if (!GetMapAxisX() || !GetMapAxisY()) return CRect(0, 0, 0, 0);
  // The wider of the two pens counts, so the bounds hold in and out of edit mode. Widths of 1 and
  // 3 give a margin of 11.
  const int grow = 8 + std::max<int>(m_penDraw.Get().lp.lopnWidth.x, m_penEdit.Get().lp.lopnWidth.x);
  // The extra pixel on the right and bottom is needed because a CRect excludes those two edges.
  return CRect(DeviceXmin() - grow, DeviceYmin() - grow, DeviceXmax() + grow + 1, DeviceYmax() + grow + 1);
}

void GraphDToolShape::MoveToPoint(const CPoint& p) {
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  if (!ax || !ay) return;
  DToolViewShape v = m_view.Get();
  v.X = ax->Device2worldX(p.x);
  v.Y = ay->Device2worldY(p.y);
  // Stored before HoldInSeries, which is passed no point and so has to work from the stored one.
  // The layout is recalculated last, from the held position.
  m_view = v;
  HoldInSeries();
  RecalcLayout(8, 1);
}

void GraphDToolShape::DoDraw_Tool(CDC* dc, plat::Graphics& gr) {
  if (!GetMapAxisX() || !GetMapAxisY() || TagState() == 0) return;
  // Opens the hit tests, which return 0 while this flag is unset.
  m_bDrawn = 1;
  GDIp_SetClip(gr);
  plat::GpPen pen;
  GDIp_SetPen(pen, m_bItemEdit ? m_penEdit.Get() : m_penDraw.Get());
  const LOGBRUSHcrx rec = m_brush.Get();
  plat::GpBrush fill;
  if (rec.enabled) GDIp_SetBrush(fill, rec);
  // A null brush means outline only; the circle has a separate call for each case, the other kinds
  // pass the pointer on.
  const plat::GpBrush* brush = rec.enabled ? &fill : nullptr;
  const int l = DeviceXmin(), r = DeviceXmax(), t = DeviceYmin(), b = DeviceYmax();
  const int mx = (l + r) / 2, my = (t + b) / 2;
  if (IsCircle()) {
    if (brush)
      GDIp_FillCircle(gr, pen, mx, my, m_radius.Get(), brush);
    else
      GDIp_DrawCircle(gr, pen, mx, my, m_radius.Get());
  } else if (IsEllipse()) {
    GDIp_DrawEllipse(gr, pen, mx, my, m_width.Get(), m_height.Get(), brush);
  } else if (IsBlock()) {
    GDIp_DrawRectangle(gr, pen, l, t, r, b, brush);
  }
  // The drawn extent answers a double click (and opens the address).
  CRect rect(l, t, r, b);
  rect.NormalizeRect();
  m_rect = rect;
  // These are the same five points EditHitTest checks, so a change to one list needs the same
  // change in the other.
  if (IsFocusEoD()) Handles(dc, {CPoint(mx, t), CPoint(r, my), CPoint(mx, my), CPoint(mx, b), CPoint(l, my)});
}

int GraphDToolShape::ContextHitTest(int, const CPoint& p, int mode) {
  if (!GetMapAxisX() || !GetMapAxisY() || !m_bDrawn) return 0;
  if (m_bBarDrawn) return InObjectRect(p) ? 1 : 0;
  if (mode == 1) return UrlHit(p, m_url.Get());
  const int l = DeviceXmin(), r = DeviceXmax(), t = DeviceYmin(), b = DeviceYmax();
  // The edges are tested with a tolerance, so a click slightly outside still counts. Circles and
  // ellipses are tested by their bounding box too, corners included.
  if (HitTestSegment(p, l, t, l, b, kHandleTol) || HitTestSegment(p, r, t, r, b, kHandleTol) ||
      HitTestSegment(p, l, b, r, b, kHandleTol) || HitTestSegment(p, l, t, r, t, kHandleTol))
    return 1;
  return p.x >= std::min(l, r) && p.x < std::max(l, r) && p.y >= std::min(t, b) && p.y < std::max(t, b) ? 1 : 0;
}

int GraphDToolShape::EditHitTest(int flags, const CPoint& p) {
  if (!GetMapAxisX() || !GetMapAxisY() || !m_bDrawn) return 0;
  m_nHit = 0;
  const int l = DeviceXmin(), r = DeviceXmax(), t = DeviceYmin(), b = DeviceYmax();
  const int mx = (l + r) / 2, my = (t + b) / 2;
  // The centre comes first and the first match wins, so on a shape small enough for handles to
  // overlap, the grab moves it instead of resizing it.
  const std::pair<CPoint, int> handles[] = {
      {CPoint(mx, my), 1}, {CPoint(l, my), 2}, {CPoint(r, my), 3}, {CPoint(mx, b), 4}, {CPoint(mx, t), 5}};
  for (const auto& [h, state] : handles) {
    if (!HitTestPoint(p, h.x, h.y, kHandleTol)) continue;
    // Without one of these flag bits the call still reports the hit but leaves no handle grabbed,
    // as the state was cleared above.
    if (flags & 0x1001) m_nHit = state;
    // Pointer position and width at the grab. DoMouseMove computes each new width from this pair,
    // so rounding does not build up from move to move.
    if (state == 2 || state == 3) m_gx = p.x, m_gw = m_width.Get();
    if (state == 4 || state == 5) m_gy = p.y, m_gh = m_height.Get();
    return 1;
  }
  return 0;
}

void GraphDToolShape::DoMouseMove(CDC* dc, plat::Graphics* gr, const CPoint& p) {
  if (!CanMoveAt(p)) return;
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  DToolViewShape v = m_view.Get();
  double md = ax->Device2worldX(p.x), mp = ay->Device2worldY(p.y);
  // First move of a new tool: it is centred in the view at a fifth of each axis length, within
  // limits. Axes of 600 by 300 pixels give 120 and 60, cut to 80 by 40, and a radius of 40.
  if (TagState() == 0) {
    v.X = (ax->GetViewLimitMin() + ax->GetViewLimitMax()) * 0.5;
    v.Y = (ay->GetViewLimitMin() + ay->GetViewLimitMax()) * 0.5;
    m_width = std::clamp(ax->GetLength() / 5, 5, 80);
    m_height = std::clamp(ay->GetLength() / 5, 5, 40);
    m_radius = (m_width.Get() + 1) / 2;
    m_tagState = m_tagState.Get() | kStatePlaced;
    m_nHit = 1;
    v.size = sizeof v;
    v.version = kViewVersion;
    // The pointer is replaced by the centre, so the move case below leaves the new shape in the
    // middle of the view. Later moves follow the mouse.
    md = v.X, mp = v.Y;
  }
  const int cx = ax->World2devX(v.X, 0), cy = ay->World2devY(v.Y, 0);
  const int w = m_width.Get(), h = m_height.Get();
  // A side handle acts only while its side stays at least 9 pixels on its own side of the
  // opposite one: no size goes negative.
  switch (m_nHit) {
    case 1: v.X = md, v.Y = mp; break;
    // Left handle, the right side stays. With the centre at 300 and width 80, rr is 340; dragging
    // from 260 to 240 puts the centre at (339 + 240) / 2 = 289 and makes the width 100.
    case 2: {
      const int rr = cx + (w + 1) / 2;
      if (rr - p.x > 8) {
        v.X = ax->Device2worldX(std::abs(rr - 1 + p.x) / 2);
        m_width = m_gw + (m_gx - p.x);
      }
      if (IsCircle()) m_radius = (m_width.Get() + 1) / 2;
      break;
    }
    // Right handle, the left side stays. From the same start ll is 260; dragging from 340 to 360
    // gives centre 310 and width 100, so the left side is still at 260.
    case 3: {
      const int ll = cx - (w + 1) / 2;
      if (p.x - ll > 8) {
        v.X = ax->Device2worldX(std::abs(p.x + 1 + ll) / 2);
        m_width = m_gw - (m_gx - p.x);
      }
      if (IsCircle()) m_radius = m_width.Get() / 2;
      break;
    }
    // Bottom handle, the top stays; device y grows downwards. With the centre at 200 and height
    // 40, dragging from 220 to 240 gives centre 210 and height 60, top still at 180.
    case 4: {
      const int tt = cy - (h + 1) / 2;
      if (p.y - tt > 8) {
        v.Y = ay->Device2worldY(std::abs(p.y + 1 + tt) / 2);
        m_height = m_gh - (m_gy - p.y);
      }
      if (IsCircle()) m_radius = m_height.Get() / 2;
      break;
    }
    // Top handle, the bottom stays. From the same start, dragging from 180 to 160 gives centre 190
    // and height 60, bottom still at 220.
    case 5: {
      const int bb = cy + (h + 1) / 2;
      if (bb - p.y > 8) {
        v.Y = ay->Device2worldY(std::abs(bb + 1 + p.y) / 2);
        m_height = m_gh + (m_gy - p.y);
      }
      if (IsCircle()) m_radius = (m_height.Get() + 1) / 2;
      break;
    }
    default: break;
  }
  // Stored before the base's handler is called, so that whatever it reads from the tool is already
  // the new position.
  m_view = v;
  GraphDTool::DoMouseMove(dc, gr, p);
}
