/*
 * Draws, hit-tests, drags, stores and pastes two chart tools that mark a stretch of dates at one
 * price. Both keep two dates and a price in one view record, m_view, and turn them into pixels
 * through the axes at each paint and hit test. A paint sets m_bDrawn, without which the hit tests
 * answer 0. EditHitTest then leaves the grabbed handle in m_nHit, and DoMouseMove reads it to
 * decide which part of the record follows the mouse before handing over to the base class.
 */
#include "charts/tools/graphdtoolbars.h"

#include <algorithm>
#include <cmath>

#include "charts/model/graphcontainers.h"
#include "charts/model/graphdraw.h"
#include "charts/model/graphform.h"
#include "platform/text.h"
#include "uihelpers/coletime.h"
#include "uihelpers/gdirecords.h"

using namespace dtool;

namespace dtool {
int AlignedX(std::uint32_t mask, int xs, int xe, int w) {
  // For a bar from 100 to 200 and a text 40 wide, centre gives 150 - 20 = 130, right 200 - 40 - 2
  // = 158 and left 102. The 2 pixels keep the text off the bar's end line.
  if (mask & kAlignCenter) return (xs + xe) / 2 - w / 2;
  if (mask & kAlignRight) return xe - w - 2;
  return xs + 2;
}
}  // namespace dtool

namespace {
const std::vector<std::pair<const wchar_t*, std::uint32_t>> kAlignOptions = {
    {L"Left", kAlignLeft}, {L"Center", kAlignCenter}, {L"Right", kAlignRight}};
}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared

GraphDToolBar::GraphDToolBar(const wchar_t* dtoolsTag, const wchar_t* tag) : GraphDToolPaged(dtoolsTag, tag) {
  m_font = MakeFont(L"Arial", -13, 400, false, 0, 2);
  // A zeroed brush has enabled unset, so a new bar is painted without a fill until a brush is
  // chosen.
  LOGBRUSHcrx none{};
  m_brush = none;
  // The record starts with equal dates and a price of 0, which both DoDraw_Tool methods refuse to
  // draw. It needs a stored record or PlaceNew before anything appears.
  DToolViewBar v{};
  v.size = sizeof v;
  m_view = v;
}

int GraphDToolBar::RecalcDSetPUnits(int unit) {
  // Cleared before the checks, so a unit the tool does not belong to, or a tool not yet placed,
  // keeps no range from an earlier pass.
  ClearUnitRange(unit);
  if (TagState() == 0 || !(Mask() & (1u << unit))) return 0;
  if (!GetDSeries()) return 0;
  // held as put down (HoldPoints): read back the points stay as stored
  const double y = m_view.Get().Y;
  // The bar lies at a single price, so the lowest and highest values are the same.
  SetUnitRange(unit, y, y);
  return 1;
}

// Works on a copy and stores it once at the end. 5 - m_nHit turns handle 2 into 3 and 3 into 2,
// while 1, the whole bar, is left alone.
void GraphDToolBar::HoldPoints(double lower, double upper) {
  DToolViewBar v = m_view.Get();
  // the dragged handle stays under the mouse
  if (HoldSpan(v.X1, v.X2, lower, upper) && (m_nHit == 2 || m_nHit == 3)) m_nHit = 5 - m_nHit;
  m_view = v;
}

double GraphDToolBar::ValueXmin() {
  const DToolViewBar v = m_view.Get();
  // The two dates may be stored in either order, so the smaller is picked here rather than taken
  // from X1.
  return std::min(v.X1, v.X2);
}

double GraphDToolBar::ValueXmax() {
  const DToolViewBar v = m_view.Get();
  return std::max(v.X1, v.X2);
}

// The pointers lead into the held record itself, so writing through them changes the tool. Only
// the first end is listed; X2 is not reachable this way, which is why MoveToPoint is overridden to
// shift both ends.
std::vector<std::pair<double*, double*>> GraphDToolBar::PointRefs() {
  DToolViewBar* v = m_view.r_data();
  return {{&v->X1, &v->Y}};
}

std::vector<std::pair<double, double>> GraphDToolBar::PointValues() {
  const DToolViewBar v = m_view.Get();
  return {{v.X1, v.Y}};
}

// Shifts both ends by the same number of pixels, so the bar keeps its width on the screen. With
// the first end at (100, 50) and p at (130, 40), dx is 30 and dy is -10, and a second end at 180
// goes to 210.
void GraphDToolBar::MoveToPoint(const CPoint& p) {
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  if (!ax || !ay) return;
  DToolViewBar v = m_view.Get();
  const CPoint first = Dev(v.X1, v.Y);
  const int dx = p.x - first.x, dy = p.y - first.y;
  // Going through whole pixels can change the stored dates slightly, so a move of nothing leaves
  // the record untouched.
  if (!dx && !dy) return;
  v.X1 = ax->Device2worldX(ax->World2devX(v.X1, 0) + dx);
  v.X2 = ax->Device2worldX(ax->World2devX(v.X2, 0) + dx);
  v.Y = ay->Device2worldY(ay->World2devY(v.Y, 0) + dy);
  m_view = v;
  // Must follow the store above, because HoldPoints reads m_view. The layout is recalculated last,
  // from the points as held.
  HoldInSeries();
  RecalcLayout(8, 1);
}

CRect GraphDToolBar::ToolBounds() {
  if (!GetMapAxisX() || !GetMapAxisY()) return CRect(0, 0, 0, 0);
  const DToolViewBar v = m_view.Get();
  const CPoint a = Dev(v.X1, v.Y), b = Dev(v.X2, v.Y);
  // lfHeight may be negative, hence the absolute value. A font height of -13 gives 34, and with a
  // bar height of 12 h becomes 68 + 12 = 80 pixels above and below the price.
  const int fh = std::abs(m_font.Get().lf.lfHeight) * 2 + 8;
  const int h = std::max(fh * 2, m_height.Get()) + 12;
  // Texts may run beyond a short bar.
  return CRect(std::min(a.x, b.x) - 200, a.y - h, std::max(a.x, b.x) + 200, a.y + h);
}

// Puts a new bar across the middle two fifths of the visible dates, at the middle of the visible
// prices. A view from 0 to 100 gives sx = 20, X1 = 30 and X2 = 70. Both axes must be bound before
// the call.
void GraphDToolBar::PlaceNew(DToolViewBar& v) {
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  const double a = ax->GetViewLimitMin(), b = ax->GetViewLimitMax();
  const double c = ay->GetViewLimitMin(), d = ay->GetViewLimitMax();
  const double sx = (b - a) / 5;
  v.X1 = (a + b) * 0.5 - sx;
  v.X2 = v.X1 + 2 * sx;
  v.Y = (c + d) * 0.5;
  // The size has to match the record, since the stored size decides whether it is read as current
  // at the next load.
  v.size = sizeof v;
  v.version = kViewVersion;
}

// ---------------------------------------------------------------------------------------------
// Period bar

GraphDToolPBar::GraphDToolPBar(const wchar_t* dtoolsTag, const wchar_t* tag) : GraphDToolBar(dtoolsTag, tag) {
  m_type = L"PBar";
}

// The item and its view record are declared before the base class is called, because the base
// works on m_nodeItem.
void GraphDToolPBar::CreateGridProps(GraphObject* parent, QevmsgField& node) {
  DeclareTool(node, L"$TrendPBar");
  DeclareView(m_view, L"PBarview", 64, [](const unsigned char* o, unsigned char* r) { ShiftOldBytes(o, r, 64); });
  DeclareProps();
  GraphDTool::CreateGridProps(parent, m_nodeItem);
  FinishDeclare();
}

// Each row ties a stored key to the holder that keeps its value, with its caption and paste rule.
// The keys are names in stored items, so changing one cuts existing items off from their value.
Props GraphDToolPBar::Properties() {
  Props p;
  p.page.combo = L"Period Bar Drawing Tool";
  p.page.attribute = L"$TrendPBar";
  p.page.groups = {{L"Cosmetics", L"Period Bar Drawing Tool display cosmetics"},
                   {L"Content", L"Period content and offsets"}};
  p.page.options = kAlignOptions;
  using P = Prop::Paste;
  p.rows = Rows({{
      {.key = L"PBarHeight", .holder = &m_height, .group = L"Cosmetics", .caption = L"Height",
       .description = L"Fixed height of the Period bar", .paste = P::WithSeries, .whole = true, .lo = 10, .hi = 400},
      }, PenRows(L"Pen used to draw Period with bar normal annotations",
                  L"Edit mode Pen used to draw Period bar and edit annotations", true), {
      {.key = L"BrushPBar", .holder = &m_brush, .kind = PageItem::Brush, .group = L"Cosmetics", .caption = L"Fill Brush",
       .description = L"Brush used to fill the Period bar", .order = 1, .paste = P::Always, .whole = true},
      {.key = L"FontPBar", .holder = &m_font, .kind = PageItem::Font, .group = L"Cosmetics", .caption = L"Text Font",
       .description = L"Font used to generate Period bar text", .paste = P::Always, .whole = true},
      {.key = L"PBarText1", .holder = &m_text1, .group = L"Content", .caption = L"Upper Text",
       .description = L"Upper or above Period bar labelling text", .marked = true},
      {.key = L"PBarText2", .holder = &m_text2, .group = L"Content", .caption = L"Lower Text",
       .description = L"Lower or below bar labelling text", .marked = true},
      {.key = L"PBarBMask", .holder = &m_bmask, .kind = PageItem::BMask, .group = L"Content", .caption = L"Label Offsets",
       .description = L"Offset that will be used for Label bar text (Left, Center, Right)", .whole = true},
      {.key = L"URL", .holder = &m_url, .kind = PageItem::Url, .group = L"Content", .caption = L"Reference URL",
       .description = L"Reference URL with direct relationship to Period Bar", .order = 1}}});
  return p;
}

int GraphDToolPBar::Clipboard2Paste(QevmsgField& tree) {
  // The type attribute identifies the tool that was copied; a tree without it is refused before
  // any value is taken.
  if (!tree.r_Attr().Exists(L"$TrendPBar"))
    ThrowPaste(L"GraphDToolPBar::Clipboard2Paste", L"Attempt to paste non-Period bar");
  return PasteWhole(tree);
}

void GraphDToolPBar::DoDraw_Tool(CDC* dc, plat::Graphics& gr) {
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  const DToolViewBar v = m_view.Get();
  // Reset before the early return, so a paint that draws nothing does not leave the positions of
  // an older one.
  m_textX[0] = m_textX[1] = INT32_MIN;
  // Written as !(Y > 0) so that a NaN price is refused as well as zero and negative ones.
  if (!ax || !ay || !(v.Y > 0) || v.X1 == v.X2) return;
  m_bDrawn = 1;
  GDIp_SetClip(gr);
  plat::GpPen draw, edit;
  GDIp_SetPen(draw, m_penDraw.Get());
  GDIp_SetPen(edit, m_penEdit.Get());
  const plat::GpPen& outline = m_bItemEdit ? edit : draw;
  const LOGFONTcrx font = m_font.Get();
  // The em height at the canvas resolution sets the extent of the drawing. With yc = 200 and fh =
  // 17 the end lines run from 183 to 217, leaving one text line above the middle and one below.
  const int fh = static_cast<int>(std::lround(m_text[0].Font(font, gr.canvas().dpi())->metrics().emHeight));
  const int xs = ax->World2devX(v.X1, 0), xe = ax->World2devX(v.X2, 0), yc = ay->World2devY(v.Y, 0);
  const int top = yc - fh, bottom = yc + fh, mid = (top + bottom) / 2;
  if (m_bItemEdit) GDIp_DrawRectangle(gr, edit, xs, top, xe, bottom);
  const LOGBRUSHcrx brush = m_brush.Get();
  // Filled before the middle line, end lines and texts, which would otherwise be covered.
  if (brush.enabled) {
    plat::GpBrush fill;
    GDIp_SetBrush(fill, brush);
    gr.fillRectangle(fill, std::min(xs, xe), top, std::abs(xe - xs), bottom - top);
  }
  gr.drawLine(outline, xs, mid, xe, mid);
  gr.drawLine(outline, xs, top, xs, bottom);
  gr.drawLine(outline, xe, top, xe, bottom);
  // The drawn bar answers a double click (and opens its address).
  CRect r(xs, top, xe, bottom);
  r.NormalizeRect();
  m_rect = r;
  // The edit pen's width is the gap in both modes, so the texts do not jump when editing starts or
  // ends. With mid = 200, e = 2 and fh = 17 the upper text starts at 181 and the lower at 202.
  const int e = m_penEdit.Get().lp.lopnWidth.x;
  const std::wstring texts[2] = {m_text1.Get(), m_text2.Get()};
  const std::uint32_t mask = m_bmask.Get();
  for (int i = 0; i < 2; ++i) {
    if (texts[i].empty()) continue;
    const TextSize size = m_text[i].Measure(gr, texts[i], font);
    const int x = AlignedX(mask, xs, xe, size.cx);
    m_textX[i] = x;
    DrawText(gr, m_text[i], texts[i], font, x, i == 0 ? mid - e - fh : mid + e);
  }
  if (IsFocusEoD()) Handles(dc, {CPoint(xe, mid), CPoint(xs, mid), CPoint((xs + xe) / 2, mid)}, 5);
}

int GraphDToolPBar::EditHitTest(int flags, const CPoint& p) {
  if (!GetMapAxisX() || !GetMapAxisY() || !m_bDrawn) return 0;
  // Forgotten at each test, so a miss leaves no handle from an earlier hit for DoMouseMove to act
  // on.
  m_nHit = 0;
  const DToolViewBar v = m_view.Get();
  const CPoint s = Dev(v.X1, v.Y), e = Dev(v.X2, v.Y), m((s.x + e.x) / 2, s.y);
  // The ends come before the middle: on a bar so short that the handles overlap, an end is grabbed
  // first.
  const std::pair<CPoint, int> handles[] = {{s, 2}, {e, 3}, {m, 1}};
  for (const auto& [h, state] : handles) {
    if (!HitTestPoint(p, h.x, h.y, kHandleTol)) continue;
    // Without one of these flag bits the hit is still reported, but m_nHit stays 0 and a following
    // mouse move shifts no point.
    if (flags & 0x1001) m_nHit = state;
    if (state != 1) m_anchor.x = h.x;
    return 1;
  }
  return 0;
}

int GraphDToolPBar::ContextHitTest(int, const CPoint& p, int mode) {
  if (!GetMapAxisX() || !GetMapAxisY() || !m_bDrawn) return 0;
  // With the orphan bar drawn in place of the tool, the object's rectangle is what counts.
  if (m_bBarDrawn) return InObjectRect(p) ? 1 : 0;
  if (mode == 1) return UrlHit(p, m_url.Get());
  // Otherwise the band of the bar's height between the ticks, or a tick.
  const DToolViewBar v = m_view.Get();
  const CPoint s = Dev(v.X1, v.Y), e = Dev(v.X2, v.Y);
  const int h = m_height.Get();
  const int top = s.y - h / 2;
  // The end lines take their top and bottom from m_rect, the rectangle of the last paint, while
  // their x is worked out afresh from the axes.
  if (HitTestSegment(p, s.x, m_rect.top, s.x, m_rect.bottom, kHandleTol) ||
      HitTestSegment(p, e.x, m_rect.top, e.x, m_rect.bottom, kHandleTol))
    return 1;
  return p.x >= std::min(s.x, e.x) && p.x <= std::max(s.x, e.x) && p.y >= top && p.y <= top + h ? 1 : 0;
}

void GraphDToolPBar::DoMouseMove(CDC* dc, plat::Graphics* gr, const CPoint& p) {
  if (!CanMoveAt(p)) return;
  GraphAxis* ax = GetMapAxisX();
  DToolViewBar v = m_view.Get();
  // An unplaced tool gets its default position first, so the handle cases below have real dates to
  // work from.
  if (TagState() == 0) PlaceNew(v);
  const double md = ax->Device2worldX(p.x), mp = GetMapAxisY()->Device2worldY(p.y);
  switch (m_nHit) {
    case 1: {
      // Brings the middle of the bar under the mouse and keeps its length: dates 10 and 20 with
      // the mouse at 18 give a shift of 3, so 13 and 23.
      const double shift = md - (v.X1 + v.X2) / 2;
      v.X1 += shift, v.X2 += shift;
      v.Y = mp;
      break;
    }
    // An end is ignored within 5 pixels of the other one, since equal dates would make the bar
    // vanish. With X2 at pixel 300, the mouse at 304 changes nothing, but at 306 the start has
    // passed the end.
    case 2: if (std::abs(p.x - ax->World2devX(v.X2, 0)) > 5) v.X1 = md; break;
    case 3: if (std::abs(p.x - ax->World2devX(v.X1, 0)) > 5) v.X2 = md; break;
    default: break;
  }
  if (v.X1 > v.X2) {
    // The dragged handle stays under the mouse.
    std::swap(v.X1, v.X2);
    if (m_nHit == 2 || m_nHit == 3) m_nHit = 5 - m_nHit;
  }
  // Stored before the base class runs, so that it works from the new position.
  m_view = v;
  GraphDTool::DoMouseMove(dc, gr, p);
}

// ---------------------------------------------------------------------------------------------
// Support and resistance bar

GraphDToolSRBar::GraphDToolSRBar(const wchar_t* dtoolsTag, const wchar_t* tag) : GraphDToolBar(dtoolsTag, tag) {
  m_type = L"SRBar";
}

void GraphDToolSRBar::CreateGridProps(GraphObject* parent, QevmsgField& node) {
  DeclareTool(node, L"$TrendSRBar");
  DeclareView(m_view, L"SRBarview", 64, [](const unsigned char* o, unsigned char* r) { ShiftOldBytes(o, r, 64); });
  DeclareProps();
  GraphDTool::CreateGridProps(parent, m_nodeItem);
  FinishDeclare();
}

// The height row is pasted under the Always rule here, where the period bar uses WithSeries. The
// orphan bar also gets a row of its own.
Props GraphDToolSRBar::Properties() {
  Props p;
  p.page.combo = L"Support-Resistance Bar Drawing Tool";
  p.page.attribute = L"$TrendSRBar";
  p.page.groups = {{L"Cosmetics", L"Support-Resistance Bar Drawing Tool display cosmetics"}};
  p.page.options = kAlignOptions;
  using P = Prop::Paste;
  const wchar_t* G = L"Cosmetics";
  p.rows = Rows({{
      {.key = L"SRBarHeight", .holder = &m_height, .group = G, .caption = L"Height",
       .description = L"Fixed height of the Support-Resistance bar", .paste = P::Always, .whole = true, .lo = 10, .hi = 400},
      }, PenRows(L"Pen used to draw Support-Resistance bar boundary",
                  L"Edit mode Pen used to draw and annotate Support-Resistance bar boundary", true), {
      {.key = L"BrushSRBar", .holder = &m_brush, .kind = PageItem::Brush, .group = G, .caption = L"Fill Brush",
       .description = L"Brush used to fill the Support-Resistance bar", .order = 1, .paste = P::Always, .whole = true},
      OrphanRow(G),
      {.key = L"FontSRBar", .holder = &m_font, .kind = PageItem::Font, .group = G, .caption = L"Text Font",
       .description = L"Font used to generate Support-Resistance bar text", .paste = P::Always, .whole = true},
      {.key = L"SRBarText", .holder = &m_label, .group = G, .caption = L"Label Text",
       .description = L"Support-Resistance bar labelling text", .marked = true},
      {.key = L"SRBarBMask", .holder = &m_bmask, .kind = PageItem::BMask, .group = G, .caption = L"Label Offset",
       .description = L"Offset that will be used for Support-Resistance bar label", .whole = true}}});
  return p;
}

void GraphDToolSRBar::PasteGridProps(QevmsgField& tree, int withSeries) {
  // A copied bar carries its keys in the copied tree itself; a tree with a "TrendSRBar" item
  // (which no copy writes) is read from that item.
  QevmsgField from = tree.SelectObject(L"TrendSRBar");
  if (from.IsVoid()) {
    // A tree that is not accepted is dropped silently and changes nothing, whereas Clipboard2Paste
    // raises an error.
    if (!PasteAccepted(tree, PasteTypes())) return;
    from = tree;
  }
  PasteProps(from, withSeries);
  GraphDTool::PasteGridProps(from, withSeries);
}

int GraphDToolSRBar::Clipboard2Paste(QevmsgField& tree) {
  if (!tree.r_Attr().Exists(L"$TrendSRBar"))
    ThrowPaste(L"GraphDToolSRBar::Clipboard2Paste", L"Attempt to paste non-support/resistance bar");
  return PasteWhole(tree);
}

// Shared by painting and both hit tests, so what is drawn and what can be grabbed agree. Callers
// check the axes first. The height is in pixels and does not change with the zoom: a price at row
// 200 with h = 12 gives top = 194 and yc = (12 + 388) / 2 = 200.
GraphDToolSRBar::Geo GraphDToolSRBar::Geometry() {
  const DToolViewBar v = m_view.Get();
  Geo g;
  g.xs = GetMapAxisX()->World2devX(v.X1, 0);
  g.xe = GetMapAxisX()->World2devX(v.X2, 0);
  g.h = m_height.Get();
  g.top = GetMapAxisY()->World2devY(v.Y, 0) - g.h / 2;
  g.yc = (g.h + 2 * g.top) / 2;
  return g;
}

void GraphDToolSRBar::DoDraw_Tool(CDC* dc, plat::Graphics& gr) {
  const DToolViewBar v = m_view.Get();
  m_textX[0] = m_textX[1] = INT32_MIN;
  if (!GetMapAxisX() || !GetMapAxisY() || !(v.Y > 0) || v.X1 == v.X2) return;
  m_bDrawn = 1;
  GDIp_SetClip(gr);
  const Geo g = Geometry();
  plat::GpPen edit;
  GDIp_SetPen(edit, m_penEdit.Get());
  if (m_bItemEdit) gr.drawRectangle(edit, g.xs, g.top, g.xe - g.xs, g.h);
  const LOGBRUSHcrx brush = m_brush.Get();
  if (brush.enabled) {
    plat::GpBrush fill;
    GDIp_SetBrush(fill, brush);
    // The end may lie left of the start, so the left edge and the width are taken without regard
    // to order.
    gr.fillRectangle(fill, std::min(g.xs, g.xe), g.top, std::abs(g.xe - g.xs), g.h);
  }
  const std::wstring label = m_label.Get();
  if (!label.empty()) {
    // Measured with the font it is drawn in.
    const LOGFONTcrx font = m_font.Get();
    const TextSize size = m_text[0].Measure(gr, label, font);
    const int x = AlignedX(m_bmask.Get(), g.xs, g.xe, size.cx);
    m_textX[0] = x;
    // Centres the label on the band by its measured height: 20 pixels high at yc = 200 starts at
    // 190.
    DrawText(gr, m_text[0], label, font, x, g.yc - size.cy / 2);
  }
  if (IsFocusEoD()) Handles(dc, {CPoint(g.xe, g.yc), CPoint(g.xs, g.yc), CPoint((g.xs + g.xe) / 2, g.yc)});
}

int GraphDToolSRBar::EditHitTest(int flags, const CPoint& p) {
  if (!GetMapAxisX() || !GetMapAxisY() || !m_bDrawn) return 0;
  m_nHit = 0;
  const Geo g = Geometry();
  const std::pair<CPoint, int> handles[] = {
      {CPoint((g.xs + g.xe) / 2, g.yc), 1}, {CPoint(g.xs, g.yc), 2}, {CPoint(g.xe, g.yc), 3}};
  // The middle handle is tested first, unlike on the period bar, so a very short band is moved
  // whole rather than stretched.
  for (const auto& [h, state] : handles) {
    if (!HitTestPoint(p, h.x, h.y, kHandleTol)) continue;
    if (flags & 0x1001) m_nHit = state;
    // Moving the whole band anchors both coordinates; dragging an end only concerns x.
    if (state == 1)
      m_anchor = p;
    else
      m_anchor.x = p.x;
    return 1;
  }
  return 0;
}

int GraphDToolSRBar::ContextHitTest(int, const CPoint& p, int) {
  if (!GetMapAxisX() || !GetMapAxisY() || !m_bDrawn) return 0;
  if (m_bBarDrawn) return InObjectRect(p) ? 1 : 0;
  const Geo g = Geometry();
  // The end lines are tested with their tolerance, so a point a few pixels outside the band still
  // hits. The test below takes the band itself, edges included.
  if (HitTestSegment(p, g.xs, g.top, g.xs, g.top + g.h, kHandleTol) ||
      HitTestSegment(p, g.xe, g.top, g.xe, g.top + g.h, kHandleTol))
    return 1;
  return p.x >= std::min(g.xs, g.xe) && p.x <= std::max(g.xs, g.xe) && p.y >= g.top && p.y <= g.top + g.h ? 1 : 0;
}

void GraphDToolSRBar::DoMouseMove(CDC* dc, plat::Graphics* gr, const CPoint& p) {
  if (!CanMoveAt(p)) return;
  GraphAxis* ax = GetMapAxisX();
  DToolViewBar v = m_view.Get();
  if (TagState() == 0) PlaceNew(v);
  const double md = ax->Device2worldX(p.x), mp = GetMapAxisY()->Device2worldY(p.y);
  // The mouse position is taken to a date and back, so the distance to the other end is measured
  // from where the new date would really be drawn.
  const int mx = ax->World2devX(md, 0);
  switch (m_nHit) {
    case 1: {
      // The middle is the same whichever end comes first, so a band with crossed ends moves
      // correctly too.
      const double shift = md - (std::min(v.X1, v.X2) + std::max(v.X1, v.X2)) * 0.5;
      v.X1 += shift, v.X2 += shift;
      v.Y = mp;
      break;
    }
    case 2: if (std::abs(mx - ax->World2devX(v.X2, 0)) > 5) v.X1 = md; break;
    case 3: if (std::abs(mx - ax->World2devX(v.X1, 0)) > 5) v.X2 = md; break;
    default: break;
  }
  // Crossed ends are not sorted in this method, which is why code reading the record uses the
  // smaller and larger date instead of relying on X1 being first.
  m_view = v;
  GraphDTool::DoMouseMove(dc, gr, p);
}
