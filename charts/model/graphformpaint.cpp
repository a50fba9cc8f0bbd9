// GraphForm: the paint steps, the hit tests and the paint state passed to the children.
#include <algorithm>

#include "charts/model/axislinear.h"
#include "charts/model/axisperiod.h"
#include "charts/model/graphcontainers.h"
#include "charts/model/graphform.h"
#include "charts/model/graphshades.h"

// ---------------------------------------------------------------------------------------------
// Paint steps

void GraphForm::DoDraw_Bckground(CDC* dc, plat::Graphics& gr, COLORREF clear) {
  // The three records are read once here, so the whole pass works from one set of pen and brush
  // values. The order matters: ground and inside first, then the frame, then the margin strips.
  const LOGBRUSHcrx inner = m_brushInner.Get();
  const LOGBRUSHcrx outer = m_brushOuter.Get();
  const LOGPENcrx pen = m_penForm.Get();
  const plat::GpBrush brush = plat::GpBrush::fromRecord(inner);
  const CRect& r = m_rectInner;
  if (clear != plat::CLR_INVALID && dc) {
    // The whole frame in one pass: cleared round the inside, the inside laid over the colour.
    const CRect all(0, 0, dc->width(), dc->height());
    // A disabled inner brush leaves this rectangle at 0,0,0,0: the first three bands are then
    // empty and the fourth spans the whole canvas, so everything still gets cleared.
    CRect in = inner.enabled ? r : CRect();
    // Left is clamped before right because it serves as right's lower bound; std::clamp needs its
    // low bound no greater than its high one.
    in.left = std::clamp(in.left, 0, all.right), in.right = std::clamp(in.right, in.left, all.right);
    in.top = std::clamp(in.top, 0, all.bottom), in.bottom = std::clamp(in.bottom, in.top, all.bottom);
    // Full-width bands above and below, short ones at the sides, so no pixel is filled twice. On a
    // 100 by 80 canvas with the inside at 10,5 to 90,70 they cover 500 + 650 + 650 + 1000 pixels,
    // and the inside covers the other 5200.
    for (const CRect& band : {CRect(0, 0, all.right, in.top), CRect(0, in.top, in.left, in.bottom),
                              CRect(in.right, in.top, all.right, in.bottom), CRect(0, in.bottom, all.right, all.bottom)})
      if (band.Width() > 0 && band.Height() > 0) dc->fillSolidRect(band, clear);
    // Clamping only shapes the bands; the fill itself gets the pane's unclamped inner rectangle.
    if (in.Width() > 0 && in.Height() > 0)
      gr.fillRectangleOver(brush, r.left, r.top, r.Width(), r.Height(), clear);
    else if (inner.enabled)
      gr.fillRectangle(brush, r.left, r.top, r.Width(), r.Height());
  } else if (inner.enabled) {
    gr.fillRectangle(brush, r.left, r.top, r.Width(), r.Height());
  }
  // Half the pen width, rounded up, pulls the outline inward on each side: a pen of 3 gives 2, so
  // an outer width of 100 is drawn as 96.
  const int h = (static_cast<int>(pen.lp.lopnWidth.x) + 1) / 2;
  gr.drawRectangle(plat::GpPen::fromRecord(pen), m_rectOuter.left + h, m_rectOuter.top + h,
                   m_rectOuter.Width() - 2 * h, m_rectOuter.Height() - 2 * h);
  if (!outer.enabled) return;
  const plat::GpBrush strip = plat::GpBrush::fromRecord(outer);
  const CRect& o = m_rect;
  // Side strips take the stack's widths and the top and bottom strips the pane's own heights, as
  // the layout does when it places the outer rectangle. The side strips end at the outer bottom,
  // leaving the lower corners to the bottom strip. A margin of 0 or 1 gets no strip.
  if (m_sync.LeftWidth > 1) gr.fillRectangle(strip, o.left, o.top, m_sync.LeftWidth, m_rectOuter.bottom - o.top);
  if (m_calc.BottomHeight > 1)
    gr.fillRectangle(strip, o.left, o.bottom - m_calc.BottomHeight, o.Width(), m_calc.BottomHeight);
  if (m_sync.RightWidth > 1)
    gr.fillRectangle(strip, o.right - m_sync.RightWidth, o.top, m_sync.RightWidth, m_rectOuter.bottom - o.top);
  if (m_calc.TopHeight > 1) gr.fillRectangle(strip, o.left, o.top, o.Width(), m_calc.TopHeight);
}

// Axes are looked up by tag on every draw, and before the paint mode test, so a shade that isn't
// painted is mapped too.
void GraphForm::DoDraw_Shades(CDC* dc, plat::Graphics& gr) {
  for (ShadesList::Pos p = m_shades.GetHeadPosition(); p;) {
    SGraphShades& e = m_shades.GetNext(p);
    e.object->SetMapAxisX(SelectAxis(e.xTag.c_str()));
    e.object->SetMapAxisY(SelectAxis(e.yTag.c_str()));
    if (e.object->IsPaintModeEoD()) e.object->DoDraw(dc, gr);
  }
}

void GraphForm::DoDraw_Form(CDC* dc, plat::Graphics& gr) {
  for (GraphAxis* a : m_axes)
    if (a && a->IsPaintModeEoD()) a->DoDraw(dc, gr);
}

// The series may write to the records they are handed, so this overload passes on copies and the
// caller's stay as they were. The copies are not const, which selects the overload below.
void GraphForm::DoDraw_Splits(CDC* dc, plat::Graphics& gr, const LOGPENcrx& pen, const LOGFONTcrx& font,
                              DWORD flags) {
  LOGPENcrx p = pen;
  LOGFONTcrx f = font;
  DoDraw_Splits(dc, gr, p, f, flags);
}

// One pen and one font record go through all the series drawn, in list order, so what one settles
// is seen by the next and by the caller.
void GraphForm::DoDraw_Splits(CDC* dc, plat::Graphics& gr, LOGPENcrx& pen, LOGFONTcrx& font, DWORD flags) {
  for (SeriesList::Pos p = m_series.GetHeadPosition(); p;) {
    SGraphDSeries& e = m_series.GetNext(p);
    // Mapping comes before the skips, so hidden and stale series are bound to their axes as well.
    MapEntry(e);
    if (!Shown(e.object)) continue;
    // A series whose data are still to be recalculated would mark stale bars.
    if (e.object->GetRecalcMask() & 0x2) continue;
    e.object->DoDrawSplits(dc, gr, pen, font, flags);
  }
}

void GraphForm::DoDraw_Series(CDC* dc, plat::Graphics& gr) {
  for (SeriesList::Pos p = m_series.GetHeadPosition(); p;) {
    SGraphDSeries& e = m_series.GetNext(p);
    MapEntry(e);
    if (!Shown(e.object)) continue;
    if (e.object->GetRecalcMask() & 0x2) continue;
    if (e.object->IsPaintModeEoD()) e.object->DoDraw(dc, gr);
  }
  // Labels stack from 4 pixels inside the plot area. With its corner at 50,20 the first label goes
  // to 54,24, and if that one is 16 high the next starts at y 40. A hidden label takes no room.
  int x = m_rectInner.left + 4, y = m_rectInner.top + 4;
  for (LabelList::Pos p = m_labels.GetHeadPosition(); p;) {
    GraphPaneLabel* l = m_labels.GetNext(p);
    if (!Shown(l)) continue;
    const CRect r = l->GetObjectRect();
    l->SetObjectRect(CRect(x, y, x + r.Width(), y + r.Height()));
    l->DoDraw(dc, gr);
    // The height is read again after the draw, so a size the label settles while drawing moves the
    // next one.
    y += l->GetObjectRect().Height();
  }
}

void GraphForm::DoDraw_DTools(CDC* dc, plat::Graphics& gr) {
  for (DToolsList::Pos p = m_dtools.GetHeadPosition(); p;)
    if (GraphFormDTools* c = m_dtools.GetNext(p); c->IsPaintModeEoD()) c->DoDraw(dc, gr);
}

void GraphForm::DoDraw_HTools(CDC* dc, plat::Graphics& gr) {
  for (HToolsList::Pos p = m_htools.GetHeadPosition(); p;) {
    GraphFormHTools* c = m_htools.GetNext(p);
    // A container with an object id belongs to a pattern series, which paints it itself.
    if (c->GetObjectID() == 0 && c->IsPaintModeEoD()) c->DoDraw(dc, gr);
  }
}

void GraphForm::DoDraw_Markups(CDC* dc, plat::Graphics& gr) {
  for (MarkupList::Pos p = m_markups.GetHeadPosition(); p;) {
    SGraphMarkup& e = m_markups.GetNext(p);
    e.object->SetMapAxisX(SelectAxis(e.xTag.c_str()));
    e.object->SetMapAxisY(SelectAxis(e.yTag.c_str()));
    // Unlike a series, a markup is not held back by its recalc mask.
    if (Shown(e.object) && e.object->IsPaintModeEoD()) e.object->DoDraw(dc, gr);
  }
}

void GraphForm::DoDraw_DCurves(CDC* dc, plat::Graphics& gr) {
  for (DCurvesList::Pos p = m_dcurves.GetHeadPosition(); p;)
    if (GraphFormDCurves* c = m_dcurves.GetNext(p); c->IsPaintModeEoD()) c->DoDraw(dc, gr);
}

// No paint mode is tested here, and harmonic containers with an object id are included, though
// DoDraw_HTools skips them.
void GraphForm::DoDraw_Focus(CDC* dc, plat::Graphics& gr) {
  for (DCurvesList::Pos p = m_dcurves.GetHeadPosition(); p;) m_dcurves.GetNext(p)->DoDraw_Focus(dc, gr);
  for (DToolsList::Pos p = m_dtools.GetHeadPosition(); p;) m_dtools.GetNext(p)->DoDraw_Focus(dc, gr);
  for (HToolsList::Pos p = m_htools.GetHeadPosition(); p;) m_htools.GetNext(p)->DoDraw_Focus(dc, gr);
}

// The caller's rectangle is normalised in place; the result is its overlap with the outer
// rectangle. Rectangles that only touch count as no overlap and give all zeros.
CRect GraphForm::ClipClientRect(CRect& r) const {
  r.NormalizeRect();
  CRect out(std::max(r.left, m_rectOuter.left), std::max(r.top, m_rectOuter.top), std::min(r.right, m_rectOuter.right),
            std::min(r.bottom, m_rectOuter.bottom));
  if (out.right <= out.left || out.bottom <= out.top) return CRect(0, 0, 0, 0);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Paint state

std::uint32_t GraphForm::SetPaintState(DWORD set, DWORD clear) {
  const std::uint32_t state = GraphObject::SetPaintState(set, clear);
  // The form takes the full masks, its children only bits 0x4 and 0x8: a set of 0x15 reaches them
  // as 0x4. Hidden children are passed over and keep their old bits; labels and shades are not
  // told at all.
  const DWORD s = set & 0xC, c = clear & 0xC;
  for (GraphAxis* a : m_axes)
    if (Shown(a)) a->SetPaintState(s, c);
  for (SeriesList::Pos p = m_series.GetHeadPosition(); p;)
    if (GraphPaneSeries* x = m_series.GetNext(p).object; Shown(x)) x->SetPaintState(s, c);
  for (DCurvesList::Pos p = m_dcurves.GetHeadPosition(); p;)
    if (GraphFormDCurves* x = m_dcurves.GetNext(p); Shown(x)) x->SetPaintState(s, c);
  for (HToolsList::Pos p = m_htools.GetHeadPosition(); p;)
    if (GraphFormHTools* x = m_htools.GetNext(p); Shown(x)) x->SetPaintState(s, c);
  for (DToolsList::Pos p = m_dtools.GetHeadPosition(); p;)
    if (GraphFormDTools* x = m_dtools.GetNext(p); Shown(x)) x->SetPaintState(s, c);
  for (MarkupList::Pos p = m_markups.GetHeadPosition(); p;)
    if (GraphPaneMarkup* x = m_markups.GetNext(p).object; Shown(x)) x->SetPaintState(s, c);
  return state;
}

// ---------------------------------------------------------------------------------------------
// Hit tests: the first object under the point, null when none. Rectangles hold their left and top
// edges, not their right and bottom ones.

namespace {
// With the far edges left out, two rectangles sharing an edge never both claim a point, and an
// empty one holds none.
bool Holds(const CRect& r, const CPoint& pt) {
  return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom;
}
}  // namespace

GraphAxis* GraphForm::SelectAxis(const CPoint& pt, int) const {
  // Slot order decides where axis rectangles overlap: the lowest slot wins.
  for (GraphAxis* a : m_axes)
    if (Shown(a) && Holds(a->GetObjectRect(), pt)) return a;
  return nullptr;
}

// There is no visibility test here, so a hidden series is asked too. The item found only serves as
// a yes or no; the caller gets the series.
GraphPaneSeries* GraphForm::SelectDSeries(const CPoint& pt, int flag) const {
  for (SeriesList::Pos p = m_series.GetHeadPosition(); p;)
    if (GraphPaneSeries* s = m_series.GetNext(p).object; s->SelectItem(pt, flag)) return s;
  return nullptr;
}

GraphPaneMarkup* GraphForm::SelectMarkup(const CPoint& pt, int flag) const {
  for (MarkupList::Pos p = m_markups.GetHeadPosition(); p;)
    if (GraphPaneMarkup* m = m_markups.GetNext(p).object; m->SelectItem(pt, flag)) return m;
  return nullptr;
}

// The rectangles tested are those DoDraw_Series last assigned, so a hit follows the latest paint.
GraphPaneLabel* GraphForm::SelectLabel(const CPoint& pt) const {
  for (LabelList::Pos p = m_labels.GetHeadPosition(); p;)
    if (GraphPaneLabel* l = m_labels.GetNext(p); Shown(l) && Holds(l->GetObjectRect(), pt)) return l;
  return nullptr;
}

GraphFormShades* GraphForm::SelectShades(const CPoint& pt) const {
  for (ShadesList::Pos p = m_shades.GetHeadPosition(); p;)
    if (GraphFormShades* s = m_shades.GetNext(p).object; s->GetItem(pt)) return s;
  return nullptr;
}

GraphPaneDTool* GraphForm::SelectDTools(int mode, const CPoint& pt, int context) const {
  for (DToolsList::Pos p = m_dtools.GetHeadPosition(); p;)
    if (GraphPaneDTool* t = m_dtools.GetNext(p)->SelectItem(mode, pt, context)) return t;
  return nullptr;
}

// Containers with an object id are searched as well, although the pane does not paint them itself.
GraphPaneHTool* GraphForm::SelectHTools(int mode, const CPoint& pt, int context) const {
  for (HToolsList::Pos p = m_htools.GetHeadPosition(); p;)
    if (GraphPaneHTool* t = m_htools.GetNext(p)->SelectItem(mode, pt, context)) return t;
  return nullptr;
}

GraphPaneDCurve* GraphForm::SelectDCurves(int mode, const CPoint& pt, int context) const {
  for (DCurvesList::Pos p = m_dcurves.GetHeadPosition(); p;)
    if (GraphPaneDCurve* t = m_dcurves.GetNext(p)->SelectItem(mode, pt, context)) return t;
  return nullptr;
}
