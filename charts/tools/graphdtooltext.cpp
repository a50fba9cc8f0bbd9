/*
 * Puts a boxed message with a pointer tip on a chart and lets it be moved and, for the note,
 * resized. Both tools keep dates and prices in one view record and turn them into pixels through
 * the two mapped axes when they draw, hit-test or drag. A draw comes first: it sets m_bDrawn,
 * which the hit tests require, and m_rect, which the bounds read. EditHitTest then puts the
 * grabbed handle in m_nHit, and DoMouseMove moves that handle, stores the record and passes on to
 * GraphDTool::DoMouseMove.
 */
#include "charts/tools/graphdtooltext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "charts/model/graphcontainers.h"
#include "charts/model/graphdraw.h"
#include "charts/model/graphdset.h"
#include "charts/model/graphform.h"
#include "charts/series/base/graphdseries.h"
#include "platform/text.h"
#include "uihelpers/gdirecords.h"

using namespace dtool;

namespace {

LOGBRUSHcrx OrphanDefault() {
  LOGBRUSHcrx b{};
  b.opacity = 30;
  b.enabled = 1;
  return b;
}

// The font record's underline byte follows the address; written only when it changes.
void UnderlineForUrl(Zypc_vBlob<LOGFONTcrx>& font, bool underline) {
  LOGFONTcrx f = font.Get();
  const std::uint8_t want = underline ? 1 : 0;
  if (f.lf.lfUnderline == want) return;
  f.lf.lfUnderline = want;
  font = f;
}

// The square is half-open: with x = 100 and half = 4, columns 96 to 103 hit and 104 does not.
bool InSquare(const CPoint& p, int x, int y, int half) {
  return p.x >= x - half && p.x < x + half && p.y >= y - half && p.y < y + half;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tag

GraphDToolTag::GraphDToolTag(const wchar_t* dtoolsTag, const wchar_t* tag) : GraphDToolPaged(dtoolsTag, tag) {
  m_type = L"Tag";
  m_font = MakeFont(L"Arial", -16, 400, false, 0, 2);
  LOGBRUSHcrx none{};
  m_brush = none;
  m_orphanBar = OrphanDefault();
  DToolViewTag v{};
  v.size = sizeof v;
  v.version = kViewVersion;
  m_view = v;
}

// The form, container, main series and both axes are tested before the tag is allocated, so a null
// return leaves no tag behind. The caller gets a plain pointer without a reference of its own and
// must not release it.
GraphDToolTag* GraphDToolTag::Create(GraphForm* form, const wchar_t* containerTag) {
  GraphFormDTools* tools = form ? form->SelectDTools(containerTag ? containerTag : L"DTools") : nullptr;
  GraphPaneSeries* main = form ? form->SelectDSeries(form->m_strMainSeriesTag.c_str()) : nullptr;
  if (!tools || !main || !main->GetMapAxisX() || !main->GetMapAxisY()) return nullptr;
  auto* tag = new GraphDToolTag(tools->GetTag().c_str(), tools->GetUniqueItemTag(L"Tag").c_str());
  tag->SetMapAxisX(main->GetMapAxisX()->GetTag().c_str());
  tag->SetMapAxisY(main->GetMapAxisY()->GetTag().c_str());
  tag->SetDSeries(main->GetTag().c_str());
  tag->Attach2Form(form);
  // Placed: the script sets its points next.
  tag->m_tagState = tag->m_tagState.Get() | kStatePlaced;
  tools->AttachItem(tag);
  tag->Release();  // the container keeps it
  return tag;
}

void GraphDToolTag::CreateGridProps(GraphObject* parent, QevmsgField& node) {
  DeclareTool(node, L"$DToolTag");
  // The converter turns a 40-byte record of five doubles into the 64-byte one. The first two are
  // averaged into X, so 10 and 14 give 12; then come Y and the tip. memcpy copes with byte
  // pointers that are not aligned for doubles.
  DeclareView(m_view, L"TagView", 40, [](const unsigned char* o, unsigned char* r) {
    double d[5];
    std::memcpy(d, o, sizeof d);
    DToolViewTag v{};
    v.X = (d[0] + d[1]) / 2;
    v.Y = d[2];
    v.TipX = d[3];
    v.TipY = d[4];
    std::memcpy(r, &v, sizeof v);
  });
  m_nodeItem.Delete(L"TagBMask");
  DeclareProps();
  GraphDTool::CreateGridProps(parent, m_nodeItem);
  FinishDeclare();
}

// The .holder fields point at members of this tool, so the rows must not outlive it. Scripts set
// the message through the key TagText, so renaming it breaks them. The attribute must match the
// one in CreateGridProps and Clipboard2Paste.
Props GraphDToolTag::Properties() {
  Props p;
  p.page.combo = L"Tag Drawing Tool";
  p.page.attribute = L"$DToolTag";
  p.page.groups = {{L"Cosmetics", L"Tag Drawing Tool display cosmetics"}, {L"Content", L"Tag contents and associated URL"}};
  using P = Prop::Paste;
  const wchar_t* G = L"Cosmetics";
  p.rows = Rows({{
      {.key = L"TagHeight", .holder = &m_height, .group = G, .caption = L"Height", .description = L"Fixed height of the tag",
       .paste = P::Always, .whole = true, .lo = 10, .hi = 400},
      }, PenRows(L"Pen used to draw tag boundary and annotations",
                  L"Edit mode Pen used to draw and annotate Tag boundary", false), {
      {.key = L"BrushTag", .holder = &m_brush, .kind = PageItem::Brush, .group = G, .caption = L"Fill Brush",
       .description = L"Brush used to fill internal regions of the tag", .order = 1, .paste = P::Always, .whole = true},
      OrphanRow(G),
      {.key = L"FontTag", .holder = &m_font, .kind = PageItem::Font, .group = G, .caption = L"Text Font",
       .description = L"Font used to generate tag message", .paste = P::Always, .whole = true},
      {.key = L"TagText", .holder = &m_text, .group = L"Content", .caption = L"Content",
       .description = L"Tag content message", .marked = true},
      {.key = L"URL", .holder = &m_url, .kind = PageItem::Url, .group = L"Content", .caption = L"Reference URL",
       .description = L"Reference URL with direct relationship to this chart tag.\nDouble left mouse click to activate",
       .order = 1}}});
  return p;
}

// The marker attribute is tested before PasteWhole runs, so a tree from another kind of tool is
// refused before it can change this one.
int GraphDToolTag::Clipboard2Paste(QevmsgField& tree) {
  if (!tree.r_Attr().Exists(L"$DToolTag")) ThrowPaste(L"GraphDToolTag::Clipboard2Paste", L"Attempt to paste non-tag object");
  return PasteWhole(tree);
}

// The range is cleared first, so a unit outside the mask, or a tool not yet placed, keeps no stale
// prices. The mask has one bit per unit: unit 3 is tested with 1 << 3 = 8.
int GraphDToolTag::RecalcDSetPUnits(int unit) {
  ClearUnitRange(unit);
  if (TagState() == 0 || !(Mask() & (1u << unit))) return 0;
  if (!GetDSeries()) return 0;
  // held as put down (HoldPoints): read back the points stay as stored
  const DToolViewTag v = m_view.Get();
  SetUnitRange(unit, std::min(v.Y, v.TipY), std::max(v.Y, v.TipY));
  return 1;
}

// A point before the lower bound goes to lower + 2: with lower 45000, a tip at 44990 becomes
// 45002. The tip's test is negated, so a NaN date, which fails every comparison, is replaced too.
void GraphDToolTag::HoldPoints(double lower, double) {
  DToolViewTag v = m_view.Get();
  if (lower > v.X) v.X = lower + 2;
  if (!(v.TipX > lower)) v.TipX = lower + 2;
  m_view = v;
}

// The anchor date alone decides whether the tag counts in the window, whatever the tip's date.
// Then both prices count: Y 105 and TipY 98 give low 98 and high 105. The 0 to 31 test on u keeps
// the shift defined.
void GraphDToolTag::SummariseLimitsX(double from, double to, double& low, double& high) {
  const DToolViewTag v = m_view.Get();
  const int u = static_cast<int>(m_eItemUnits);
  if (v.X >= from && v.X <= to && u >= 0 && u < 32 && (Mask() & (1u << u))) {
    low = std::min(v.Y, v.TipY);
    high = std::max(v.Y, v.TipY);
  } else {
    low = high = kNone;
  }
}

double GraphDToolTag::ValueXmin() {
  const DToolViewTag v = m_view.Get();
  return m_valueXmin = std::min(v.X, v.TipX);
}

double GraphDToolTag::ValueXmax() {
  const DToolViewTag v = m_view.Get();
  return m_valueXmax = std::max(v.X, v.TipX);
}

CRect GraphDToolTag::ToolBounds() {
  if (!GetMapAxisX() || !GetMapAxisY()) return CRect(0, 0, 0, 0);
  const DToolViewTag v = m_view.Get();
  const CPoint tip = Dev(v.TipX, v.TipY);
  // The box is the one from the last draw, while the tip is worked out afresh.
  CRect r = m_rect;
  r.left = std::min(r.left, tip.x), r.right = std::max(r.right, tip.x);
  r.top = std::min(r.top, tip.y), r.bottom = std::max(r.bottom, tip.y);
  // Ten pixels of margin all round. The right and bottom of a CRect are exclusive, hence 11: a
  // rightmost x of 300 gives 311, and pixel 310 is still inside.
  return CRect(r.left - 10, r.top - 10, r.right + 11, r.bottom + 11);
}

void GraphDToolTag::MoveToPoint(const CPoint& p) {
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  if (!ax || !ay) return;
  DToolViewTag v = m_view.Get();
  const CPoint first = Dev(v.X, v.Y);
  // The shift is taken in pixels and added to the tip's device position, so the pointer keeps its
  // length and direction on screen. Anchor (100, 50), tip (130, 90) and target (160, 40) give dx
  // 60, dy -10 and a tip at (190, 80).
  const int dx = p.x - first.x, dy = p.y - first.y;
  v.X = ax->Device2worldX(first.x + dx), v.Y = ay->Device2worldY(first.y + dy);
  v.TipX = ax->Device2worldX(ax->World2devX(v.TipX, 0) + dx);
  v.TipY = ay->Device2worldY(ay->World2devY(v.TipY, 0) + dy);
  // Stored before HoldInSeries, because HoldPoints works on m_view and not on this local copy.
  m_view = v;
  HoldInSeries();
  RecalcLayout(8, 1);
}

void GraphDToolTag::AppendDSet(double date, int widenX, double value, int widenY) {
  auto* s = new GraphDSet();
  s->x = s->date = date;
  s->value = value;
  s->nPUnits = static_cast<std::uint8_t>(m_eItemUnits);
  s->index = static_cast<std::uint32_t>(m_dsets.size());
  m_dsets.push_back(s);
  // A bound not above kNone counts as unset, so the first value fills both: 5 gives 5 to 5, then 3
  // gives 3 to 5.
  auto widen = [](double& lo, double& hi, double x) {
    if (!(lo > kNone) || x < lo) lo = x;
    if (!(hi > kNone) || x > hi) hi = x;
  };
  if (widenX) widen(m_valueXmin, m_valueXmax, date);
  if (widenY) widen(m_curYmin, m_curYmax, value);
}

void GraphDToolTag::DoDraw_Tool(CDC* dc, plat::Graphics& gr) {
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  if (!ax || !ay) return;
  const DToolViewTag v = m_view.Get();
  // An anchor at or before the start of the view ends the draw before m_bDrawn and m_rect are
  // touched.
  if (!(v.X > ax->GetViewLimitMin())) return;
  m_bDrawn = 1;
  // Runs before the font is read, so the measuring and drawing below use the new underline.
  UnderlineForUrl(m_font, !m_url.Get().empty());
  GDIp_SetClip(gr);
  const LOGFONTcrx font = m_font.Get();
  const int cx = ax->World2devX(v.X, 0), cy = ay->World2devY(v.Y, 0);
  const CPoint tip = Dev(v.TipX, v.TipY);
  const std::wstring text = m_text.Get();
  m_shown = text.empty() ? L"?" : text;
  const TextSize size = m_layout.Measure(gr, m_shown, font);
  // The right edge is left plus the full width, not centre plus half, so an odd width loses no
  // pixel: cx 100 and width 81 give 60 to 141.
  CRect box(cx - size.cx / 2, cy, cx - size.cx / 2 + size.cx, cy + size.cy);
  box.NormalizeRect();
  const int grow = (m_bItemEdit ? m_penEdit.Get() : m_penDraw.Get()).lp.lopnWidth.x;
  box = CRect(box.left - grow, box.top - grow, box.right + grow, box.bottom + grow);
  m_rect = box;
  const LOGBRUSHcrx rec = m_brush.Get();
  plat::GpBrush fill;
  if (rec.enabled) GDIp_SetBrush(fill, rec);
  plat::GpPen pen;
  GDIp_EditDrawPen(pen);
  GDIp_DrawCallout(gr, pen, box.left, box.top, box.right, box.bottom, tip.x, tip.y, rec.enabled ? &fill : nullptr);
  DrawText(gr, m_layout, m_shown, font, box.left, box.top);
  if (IsFocusEoD()) Handles(dc, {tip, CPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2)}, 5);
}

int GraphDToolTag::ContextHitTest(int, const CPoint& p, int mode) {
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  if (!ax || !ay || !m_bDrawn) return 0;
  // Order matters: a drawn bar answers by the rectangle alone, whatever the mode; mode 1 then asks
  // about the address only; the last test takes the body of the tag.
  if (m_bBarDrawn) return InObjectRect(p) ? 1 : 0;
  if (mode == 1) return UrlHit(p, m_url.Get());
  const DToolViewTag v = m_view.Get();
  const int cx = ax->World2devX(v.X, 0), cy = ay->World2devY(v.Y, 0);
  const int top = cy - m_height.Get() / 2;
  return HitTestSegment(p, cx, top, cx, top + m_height.Get(), kHandleTol) || InObjectRect(p) ? 1 : 0;
}

int GraphDToolTag::EditHitTest(int flags, const CPoint& p) {
  if (!GetMapAxisX() || !GetMapAxisY() || !m_bDrawn) return 0;
  // Reset on each test and set again only if flags has a bit of 0x1001; without one, a hit is
  // reported but nothing is left to drag. The centre is tested before the tip, so where they
  // overlap the box is grabbed.
  m_nHit = 0;
  const DToolViewTag v = m_view.Get();
  const CPoint tip = Dev(v.TipX, v.TipY);
  const bool edit = flags & 0x1001;
  if (InSquare(p, (m_rect.left + m_rect.right) / 2, (m_rect.top + m_rect.bottom) / 2, 4)) {
    if (edit) m_nHit = 1;
    return 1;
  }
  if (InSquare(p, tip.x, tip.y, 4)) {
    if (edit) m_nHit = 2;
    return 1;
  }
  return 0;
}

void GraphDToolTag::DoMouseMove(CDC* dc, plat::Graphics* gr, const CPoint& p) {
  if (!CanMoveAt(p)) return;
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  DToolViewTag v = m_view.Get();
  const double a = ax->GetViewLimitMin(), b = ax->GetViewLimitMax();
  const double c = ay->GetViewLimitMin(), d = ay->GetViewLimitMax();
  // First move of an unplaced tag: both points start at the middle of the view, then m_nHit 1
  // sends the anchor to the mouse below while the tip stays behind.
  if (TagState() == 0) {
    v.X = v.TipX = (a + b) / 2;
    v.Y = v.TipY = (c + d) / 2;
    m_tagState = m_tagState.Get() | kStatePlaced;
    m_nHit = 1;
    v.size = sizeof v;
    v.version = kViewVersion;
  }
  const double md = ax->Device2worldX(p.x), mp = ay->Device2worldY(p.y);
  if (m_nHit == 1) v.X = md, v.Y = mp;
  if (m_nHit == 2) v.TipX = md, v.TipY = mp;
  // Both points stay on the visible pane.
  for (double* x : {&v.X, &v.TipX})
    if (*x < a) *x = a + 1;
  // The limits are sorted first because std::clamp is undefined when low is above high: limits 120
  // and 80 still hold the price between 80 and 120.
  for (double* y : {&v.Y, &v.TipY}) *y = std::clamp(*y, std::min(c, d), std::max(c, d));
  m_view = v;
  GraphDTool::DoMouseMove(dc, gr, p);
}

// ---------------------------------------------------------------------------------------------
// Notes

GraphDToolNotes::GraphDToolNotes(const wchar_t* dtoolsTag, const wchar_t* tag) : GraphDToolPaged(dtoolsTag, tag) {
  m_type = L"Notes";
  m_font = MakeFont(L"Arial", -16, 400, false, 0, 2);
  LOGBRUSHcrx none{};
  m_brush = none;
  m_orphanBar = OrphanDefault();
  DToolViewNotes v{};
  m_view = v;
}

void GraphDToolNotes::CreateGridProps(GraphObject* parent, QevmsgField& node) {
  DeclareTool(node, L"$DToolNotes");
  DeclareView(m_view, L"NotesView", 80, [](const unsigned char* o, unsigned char* r) { ShiftOldBytes(o, r, 80); });
  DeclareProps();
  GraphDTool::CreateGridProps(parent, m_nodeItem);
  FinishDeclare();
}

Props GraphDToolNotes::Properties() {
  Props p;
  p.page.combo = L"Notes Drawing Tool";
  p.page.attribute = L"$DToolNotes";
  p.page.groups = {{L"Cosmetics", L"Notes Drawing Tool display cosmetics"},
                   {L"Content", L"Notes contents and associated URL"}};
  using P = Prop::Paste;
  const wchar_t* G = L"Cosmetics";
  p.rows = Rows({{
      {.key = L"NotesHeight", .holder = &m_height, .group = G, .caption = L"Height",
       .description = L"Fixed height of the Notes region", .paste = P::Always, .whole = true, .lo = 10, .hi = 400},
      {.key = L"NotesWidth", .holder = &m_width, .whole = true, .lo = 10, .hi = 500},
      }, PenRows(L"Pen used to draw Notes boundary and annotations",
                  L"Edit mode Pen used to draw Notes boundary and annotations", false), {
      {.key = L"BrushNotes", .holder = &m_brush, .kind = PageItem::Brush, .group = G, .caption = L"Fill Brush",
       .description = L"Brush used to fill the Notes region", .order = 1, .paste = P::Always, .whole = true},
      OrphanRow(G),
      {.key = L"FontNotes", .holder = &m_font, .kind = PageItem::Font, .group = G, .caption = L"Text Font",
       .description = L"Font used to generate Notes text", .paste = P::Always, .whole = true},
      {.key = L"NotesText", .holder = &m_text, .group = L"Content", .caption = L"Text",
       .description = L"Notes content message", .marked = true},
      {.key = L"URL", .holder = &m_url, .kind = PageItem::Url, .group = L"Content", .caption = L"Reference URL",
       .description =
           L"Reference URL with direct relationship to this charts' Notes.\nDouble left mouse click to activate",
       .order = 1}}});
  return p;
}

int GraphDToolNotes::Clipboard2Paste(QevmsgField& tree) {
  if (!tree.r_Attr().Exists(L"$DToolNotes"))
    ThrowPaste(L"GraphDToolNotes::Clipboard2Paste", L"Attempt to paste non-Notes object");
  return PasteWhole(tree);
}

// Callers must have tested both axes, which are used here without a check. Half sizes are whole
// pixels, so width 51 gives 25 on each side and a box 50 wide.
GraphDToolNotes::Box GraphDToolNotes::Geometry() {
  const DToolViewNotes v = m_view.Get();
  Box b;
  b.cx = GetMapAxisX()->World2devX(v.X, 0);
  b.cy = GetMapAxisY()->World2devY(v.Y, 0);
  const int w = m_width.Get(), h = m_height.Get();
  b.left = b.cx - w / 2, b.right = b.cx + w / 2;
  b.top = b.cy - h / 2, b.bottom = b.cy + h / 2;
  return b;
}

int GraphDToolNotes::RecalcDSetPUnits(int unit) {
  ClearUnitRange(unit);
  if (TagState() == 0 || !(Mask() & (1u << unit))) return 0;
  if (!GetDSeries()) return 0;
  // held as put down (HoldPoints): read back the points stay as stored
  const DToolViewNotes v = m_view.Get();
  SetUnitRange(unit, std::min(v.TipY, v.Y), std::max(v.TipY, v.Y));
  return 1;
}

void GraphDToolNotes::HoldPoints(double lower, double) {
  DToolViewNotes v = m_view.Get();
  if (v.X < lower) v.X = lower + 2;
  if (!(v.TipX > lower)) v.TipX = lower + 2;
  // the tip within the series' prices of each unit the note is shown in
  GraphDSeries* s = GetDSeries();
  // The units are applied in turn, so where their price ranges do not meet the last one wins: a
  // tip at 130, held to 100 to 120 and then to 90 to 95, ends at 95. A bound not above kNone is
  // skipped.
  for (int unit = 1; unit <= 5; ++unit) {
    if (!(Mask() & (1u << unit))) continue;
    const double lo = s->ValueYmin(unit), hi = s->ValueYmax(unit);
    if (lo > kNone && v.TipY < lo) v.TipY = lo;
    if (hi > kNone && v.TipY >= hi) v.TipY = hi;
  }
  m_view = v;
}

double GraphDToolNotes::ValueXmin() {
  const DToolViewNotes v = m_view.Get();
  return v.X < v.TipX ? v.X : v.TipX;
}

double GraphDToolNotes::ValueXmax() {
  const DToolViewNotes v = m_view.Get();
  return v.X > v.TipX ? v.X : v.TipX;
}

CRect GraphDToolNotes::ToolBounds() {
  if (!GetMapAxisX() || !GetMapAxisY()) return CRect(0, 0, 0, 0);
  const Box b = Geometry();
  const DToolViewNotes v = m_view.Get();
  const CPoint tip = Dev(v.TipX, v.TipY);
  // A long message runs beyond the box to the right and below.
  const int text = m_layout.Measurements() ? std::abs(m_font.Get().lf.lfHeight) * 2 : 40;
  CRect r(std::min(b.left, tip.x), std::min(b.top, tip.y), std::max(std::max(b.right, tip.x), m_rect.right),
          std::max(std::max(b.bottom, tip.y), m_rect.bottom));
  // The extra strip at the bottom grows with the font: height -16 gives text 32 and 8 more pixels;
  // before the first measurement 40 gives 10.
  return CRect(r.left - 10, r.top - 10, r.right + 11, r.bottom + 11 + text / 4);
}

void GraphDToolNotes::MoveToPoint(const CPoint& p) {
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  if (!ax || !ay) return;
  DToolViewNotes v = m_view.Get();
  // The box lands on the point; its pointer keeps its offset.
  const CPoint first = Dev(v.X, v.Y);
  // As with the tag, the offset is applied in device pixels, so the pointer looks the same after
  // the move even where equal pixel steps are unequal steps in date or price.
  const int dx = p.x - first.x, dy = p.y - first.y;
  v.X = ax->Device2worldX(first.x + dx), v.Y = ay->Device2worldY(first.y + dy);
  v.TipX = ax->Device2worldX(ax->World2devX(v.TipX, 0) + dx);
  v.TipY = ay->Device2worldY(ay->World2devY(v.TipY, 0) + dy);
  m_view = v;
  HoldInSeries();
  RecalcLayout(8, 1);
}

void GraphDToolNotes::DoDraw_Tool(CDC* dc, plat::Graphics& gr) {
  if (!GetMapAxisX() || !GetMapAxisY()) return;
  m_bDrawn = 1;
  UnderlineForUrl(m_font, !m_url.Get().empty());
  GDIp_SetClip(gr);
  const LOGPENcrx penRec = m_bItemEdit ? m_penEdit.Get() : m_penDraw.Get();
  plat::GpPen pen;
  GDIp_SetPen(pen, penRec);
  const LOGFONTcrx font = m_font.Get();
  const Box b = Geometry();
  const DToolViewNotes v = m_view.Get();
  const CPoint tip = Dev(v.TipX, v.TipY);
  const std::wstring text = m_text.Get();
  m_shown = text.empty() ? L"?" : text;
  const TextSize size = m_layout.Measure(gr, m_shown, font);
  const int grow = penRec.lp.lopnWidth.x;
  // The message starts 4 pixels inside the box's corner and its area then grows by the pen width:
  // left 100, text width 80 and pen 1 give 103 to 185.
  const CRect msg(b.left + 4 - grow, b.top + 4 - grow, b.left + 4 + size.cx + grow, b.top + 4 + size.cy + grow);
  // m_rect holds the message area, not the box, so the frame's handles and edges are worked out
  // from Geometry() instead.
  m_rect = msg;
  // The box (white inside) first, so that the fill behind the message shows on it.
  GDIp_DrawCallout(gr, pen, b.left, b.top, b.right, b.bottom, tip.x, tip.y, nullptr);
  const LOGBRUSHcrx rec = m_brush.Get();
  if (rec.enabled) {
    plat::GpBrush fill;
    GDIp_SetBrush(fill, rec);
    gr.fillRectangle(fill, msg.left, msg.top, msg.Width(), msg.Height());
  }
  DrawText(gr, m_layout, m_shown, font, msg.left, msg.top);
  if (IsFocusEoD()) {
    const int mx = (b.left + b.right) / 2, my = (b.top + b.bottom) / 2;
    Handles(dc, {tip, CPoint(mx, b.top), CPoint(b.right, my), CPoint(mx, my), CPoint(mx, b.bottom), CPoint(b.left, my)});
  }
}

int GraphDToolNotes::ContextHitTest(int, const CPoint& p, int mode) {
  if (!GetMapAxisX() || !GetMapAxisY() || !m_bDrawn) return 0;
  if (m_bBarDrawn) return InObjectRect(p) ? 1 : 0;
  if (mode == 1) return UrlHit(p, m_url.Get());
  const Box b = Geometry();
  // The edges are tested with a tolerance, so a point just outside the frame still counts; the
  // interior test after them is exact.
  if (HitTestSegment(p, b.left, b.top, b.left, b.bottom, kHandleTol) ||
      HitTestSegment(p, b.right, b.top, b.right, b.bottom, kHandleTol) ||
      HitTestSegment(p, b.left, b.bottom, b.right, b.bottom, kHandleTol) ||
      HitTestSegment(p, b.left, b.top, b.right, b.top, kHandleTol))
    return 1;
  return p.x >= std::min(b.left, b.right) && p.x < std::max(b.left, b.right) && p.y >= std::min(b.top, b.bottom) &&
                 p.y < std::max(b.top, b.bottom)
             ? 1
             : 0;
}

int GraphDToolNotes::EditHitTest(int flags, const CPoint& p) {
  if (!GetMapAxisX() || !GetMapAxisY() || !m_bDrawn) return 0;
  m_nHit = 0;
  const Box b = Geometry();
  const DToolViewNotes v = m_view.Get();
  const CPoint tip = Dev(v.TipX, v.TipY);
  const int mx = (b.left + b.right) / 2, my = (b.top + b.bottom) / 2;
  // Centre comes before tip: a newly placed note has both on the same spot, so the first grab
  // there takes the box, and dragging it leaves the tip behind.
  const std::pair<CPoint, int> handles[] = {{CPoint(b.cx, b.cy), 1}, {tip, 2},           {CPoint(b.left, my), 3},
                                            {CPoint(b.right, my), 4}, {CPoint(mx, b.bottom), 5}, {CPoint(mx, b.top), 6}};
  for (const auto& [h, state] : handles) {
    if (!HitTestPoint(p, h.x, h.y, kHandleTol)) continue;
    if (flags & 0x1001) m_nHit = state;
    // The mouse position and size at the grab are kept, so each later move works out the new size
    // from them and not from the previous move.
    if (state == 3 || state == 4) m_gx = p.x, m_gw = m_width.Get();
    if (state == 5 || state == 6) m_gy = p.y, m_gh = m_height.Get();
    return 1;
  }
  // Each coordinate is replaced on its own, and NaN counts as missing because the tests are
  // negated. The result is still 0, so this call fills in the note without grabbing it.
  if (!(v.X > 0) || !(v.Y > 0)) {
    // A note without a position yet takes it from the mouse.
    DToolViewNotes n = v;
    if (!(n.X > 0)) n.X = GetMapAxisX()->Device2worldX(p.x);
    if (!(n.Y > 0)) n.Y = GetMapAxisY()->Device2worldY(p.y);
    m_view = n;
    m_width = 500;
    m_height = 200;
  }
  return 0;
}

void GraphDToolNotes::DoMouseMove(CDC* dc, plat::Graphics* gr, const CPoint& p) {
  if (!CanMoveAt(p)) return;
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  DToolViewNotes v = m_view.Get();
  double mx = ax->Device2worldX(p.x), my = ay->Device2worldY(p.y);
  // The tip starts on the centre. The size is a fifth of each axis length within limits: 1000
  // pixels across give 200, 400 down give 80, cut to 50. mx and my are replaced so that case 1
  // below keeps the middle of the view and not the mouse.
  if (TagState() == 0) {
    v.X = (ax->GetViewLimitMin() + ax->GetViewLimitMax()) * 0.5;
    v.Y = (ay->GetViewLimitMin() + ay->GetViewLimitMax()) * 0.5;
    m_width = std::clamp(ax->GetLength() / 5, 5, 300);
    m_height = std::clamp(ay->GetLength() / 5, 5, 50);
    v.TipX = v.X, v.TipY = v.Y;
    m_tagState = m_tagState.Get() | kStatePlaced;
    m_nHit = 1;
    v.size = sizeof v;
    v.version = kViewVersion;
    mx = v.X, my = v.Y;
  }
  const int cx = ax->World2devX(v.X, 0), cy = ay->World2devY(v.Y, 0);
  const int w = m_width.Get(), h = m_height.Get();
  switch (m_nHit) {
    case 1: v.X = mx, v.Y = my; break;
    case 2: v.TipX = mx, v.TipY = my; break;
    // Left edge, with the right one held to within a pixel. Centre 100 and width 50 give r = 125;
    // a drag from 75 to 65 gives a centre of (124 + 65) / 2 = 94 and a width of 60, so 64 to 124.
    // Nearer than 9 pixels to the far edge, the move is ignored.
    case 3: {
      const int r = cx + (w + 1) / 2;
      if (r - p.x >= 9) {
        v.X = ax->Device2worldX(std::abs(r - 1 + p.x) / 2);
        m_width = m_gw + (m_gx - p.x);
      }
      break;
    }
    // Right edge, with the left one held: centre 100, width 50 and a drag from 125 to 135 give l =
    // 75, a centre of (136 + 75) / 2 = 105 and a width of 60, so 75 to 135.
    case 4: {
      const int l = cx - (w + 1) / 2;
      if (p.x - l >= 9) {
        v.X = ax->Device2worldX(std::abs(p.x + 1 + l) / 2);
        m_width = m_gw - (m_gx - p.x);
      }
      break;
    }
    // Bottom edge, with the top one held: centre 200, height 24 and a drag from 212 to 222 give t
    // = 188, a centre of 411 / 2 = 205 and a height of 34, so 188 to 222.
    case 5: {
      const int t = cy - (h + 1) / 2;
      if (p.y - t >= 9) {
        v.Y = ay->Device2worldY(std::abs(p.y + 1 + t) / 2);
        m_height = m_gh - (m_gy - p.y);
      }
      break;
    }
    // Top edge, with the bottom one held: from the same box, a drag from 188 to 178 gives bt =
    // 212, a centre of 391 / 2 = 195 and a height of 34, so 178 to 212.
    case 6: {
      const int bt = cy + (h + 1) / 2;
      if (bt - p.y >= 9) {
        v.Y = ay->Device2worldY(std::abs(bt + 1 + p.y) / 2);
        m_height = m_gh + (m_gy - p.y);
      }
      break;
    }
    default: break;
  }
  m_view = v;
  GraphDTool::DoMouseMove(dc, gr, p);
}
