// Layout passes, the paint sequence into the back buffer and the overlays over the composed frame.
#include <wx/dcclient.h>

#include <cairo.h>

#include <cstring>
#include <utility>

#include "charts/controls/chartctrl.h"
#include "charts/model/axis.h"
#include "charts/model/axisperiod.h"
#include "charts/series/base/graphdseries.h"
#include "charts/series/base/graphlabel.h"
#include "platform/backbuffer_wx.h"
#include "platform/msgsink.h"
#include "uihelpers/gdihelpers.h"
#include "uicontrols/props/zypropertieswnd.h"

// --- recalculation ----------------------------------------------------------------------------------

std::uint32_t ChartCtrl::SetRecalcMask(DWORD set, DWORD clear) {
  if (form) form->SetRecalcMask(set, clear);
  return GraphObject::SetRecalcMask(set & (CHART_RECALC_VPORT | CHART_RECALC_SHADESETS), clear);
}

std::uint32_t ChartCtrl::GetRecalcSummary() {
  if (std::uint32_t own = GetRecalcMask()) return own;
  return form ? form->GetRecalcSummary() : 0;
}

int ChartCtrl::RecalcLayout(DWORD mask, int deep) {
  GetRecalcMask();
  SetRecalcMask(mask & (CHART_RECALC_VPORT | CHART_RECALC_SHADESETS), 0);
  int result = 0;
  if (deep) {
    result |= RecalcLayout_ChartVPort();
    result |= RecalcLayout_Shadesets();
  }
  if (form) result |= form->RecalcLayout(mask, deep);
  return result;
}

int ChartCtrl::DoRecalcMask(DWORD mask) {
  const std::uint32_t pending = GetRecalcMask();
  int c = form ? form->DoRecalcMask(mask) : 0;
  if (pending & mask & CHART_RECALC_VPORT) c |= RecalcLayout_ChartVPort();
  if (pending & mask & CHART_RECALC_SHADESETS) c |= RecalcLayout_Shadesets();
  return c;
}

int ChartCtrl::RecalcLayout_ChartVPort() {
  if (!(GetRecalcMask() & CHART_RECALC_VPORT)) return 0;
  m_dwRecalcMask &= ~CHART_RECALC_VPORT;
  if (!form) return 0;
  if (chartType == L"PFigure") {
    GraphAxis* axis = form->SelectAxis(L"PFigure");
    if (!axis || (axis->GetViewLimitMin() == zoomMin && axis->GetViewLimitMax() == zoomMax)) return 0;
    axis->SetViewLimitMin(zoomMin);
    axis->SetViewLimitMax(zoomMax);
    return 1;
  }
  int result = 0;
  if (GraphAxis* axis = form->SelectAxis(periodAxisName)) {
    result = axis->GetViewLimitMin() != zoomMin || axis->GetViewLimitMax() != zoomMax;
    axis->SetViewLimitMin(zoomMin);
    axis->SetViewLimitMax(zoomMax);
  }
  for (auto pos = form->EnumDSeries(); pos;) {
    auto* s = dynamic_cast<GraphDSeries*>(form->GetNextDSeries(pos));
    if (!s || !s->GetOHLCvsDSet() || !(s->StateFlags() & 0x201u)) continue;
    // A series with layout still pending lays itself out over the new window first.
    if (s->GetRecalcMask()) result |= s->RecalcLayout(2, 1);
    result |= s->RecalcDSet();
    double lo = 0, hi = 0;
    s->SummariseLimitsX(zoomMin, zoomMax, lo, hi);
  }
  // The vertical axes rescale over what the series now show.
  for (int pos = form->EnumAxis(); pos;) {
    GraphAxis* axis = form->GetNextAxis(pos);
    if (axis && axis->GetSide() >= GS_LEFT) result |= axis->RecalcLayout(0, 1);
  }
  return result;
}

int ChartCtrl::RecalcLayout_Shadesets() {
  if (!(GetRecalcMask() & CHART_RECALC_SHADESETS)) return 0;
  m_dwRecalcMask &= ~CHART_RECALC_SHADESETS;
  if (!form || !stackProps.IsField() || !stackProps.Exists(L"Shadesy")) return 0;
  QevmsgField shadesy = stackProps.SelectItem(L"Shadesy");
  // Sets the stack no longer lists leave the pane with their property items.
  std::vector<std::wstring> gone;
  for (auto pos = form->EnumMarkups(); pos;) {
    GraphPaneMarkup* m = form->GetNextMarkup(pos);
    if (dynamic_cast<ChartShadeSet*>(m) && !shadesy.Exists(m->GetTag().c_str())) gone.push_back(m->GetTag());
  }
  for (const std::wstring& tag : gone) {
    if (auto* set = dynamic_cast<ChartShadeSet*>(form->SelectMarkup(tag.c_str()))) set->DropGridProps();
    form->RemoveMarkup(tag.c_str(), 1);
  }
  QevmsgCurs child(shadesy);
  UINT index = 0;
  for (bool more = child.Goto(0); more; more = child.Next(), ++index) {
    QevmsgField item(child);
    // A kept set takes the menu id of its place, so no two sets share one.
    if (auto* kept = dynamic_cast<ChartShadeSet*>(form->SelectMarkup(item.c_name())))
      kept->SetContextMenuId(CHART_SHADESET_MENU0 + index);
    else
      AttachShadeSet(item, index, nullptr, nullptr);
  }
  for (auto pos = form->EnumMarkups(); pos;)
    if (auto* set = dynamic_cast<ChartShadeSet*>(form->GetNextMarkup(pos))) set->RecalcDSet();
  return 0;
}

GraphPaneMarkup* ChartCtrl::AttachShadeSet(QevmsgField& item, UINT index, const wchar_t* xName,
                                           const wchar_t* yName) {
  // Only items carrying the mark are sets; one the form already has is kept as it is.
  if (!form || !item.r_Attr().Exists(L"$Shades") || form->SelectMarkup(item.c_name())) return nullptr;
  const ShadeSetMaker& make = ShadeSetFactory();
  GraphPaneMarkup* m = make ? make(item.c_name()) : nullptr;
  auto* set = dynamic_cast<ChartShadeSet*>(m);
  if (!set) {
    if (m) m->Release();  // not a shade set: the rebuild could never drop it again
    return nullptr;
  }
  set->SetContextMenuId(CHART_SHADESET_MENU0 + index);
  set->CreateSetProps(this, chartProps, item);
  AttachMarkups(m, xName, yName);
  m->Release();  // the form holds it
  return m;
}

int ChartCtrl::SetZoomPeriod(double from, double to) {
  if (from == zoomMin && to == zoomMax) return 0;
  zoomMin = from;
  zoomMax = to;
  return static_cast<int>(SetRecalcMask(CHART_RECALC_VPORT, 0));
}

std::uint32_t& ChartCtrl::SetPUnits(std::uint32_t unit) {
  periodUnit = unit;
  if (!form) return periodUnit;
  const auto u = static_cast<EPUnits>(unit);
  form->m_ePUnits = u;
  if (auto* period = dynamic_cast<GraphAxisPeriod*>(form->SelectAxis(periodAxisName)))
    period->SetPUnits(static_cast<int>(unit));
  for (auto pos = form->EnumDSeries(); pos;) {
    GraphPaneSeries* s = form->GetNextDSeries(pos);
    auto* known = dynamic_cast<GraphDSeries*>(s);
    if (known && known->PeriodUnits() == static_cast<int>(unit)) continue;
    s->SetPUnits(u);
    s->SetRecalcMask(SERIES_RECALC_DATA, 0);
  }
  for (auto pos = form->EnumMarkups(); pos;) {
    GraphPaneMarkup* m = form->GetNextMarkup(pos);
    if (m->PeriodUnits() == static_cast<int>(unit)) continue;
    m->PeriodUnits() = static_cast<int>(unit);
    if (auto* set = dynamic_cast<ChartShadeSet*>(m))
      set->RecalcDSet();
    else
      m->SetRecalcMask(SERIES_RECALC_DATA, 0);
  }
  // The pane's own list shows the period axis: it is built again for the new unit.
  if (CZypropertiesWnd* pane = CZypropertiesWnd::GetDefaultWnd(); pane && zprops::SameGuid(pane->GetGuid(), propsGuid)) {
    CZypropertiesWnd::EmptyDefaultWnd();
    if (HWND h = GetSafeHwnd()) PostMessage(h, WM_COMMAND, CHART_CMD_PERIODPROPS, 0);
  }
  for (GraphObject* item : {dcurveDrawn, dtoolDrawn, htoolDrawn})
    if (auto* placed = dynamic_cast<GraphPaneItem*>(item)) placed->SetPUnits(u);
  return periodUnit;
}

int ChartCtrl::GetDaysInWeek() {
  auto* period = form ? dynamic_cast<GraphAxisPeriod*>(form->SelectAxis(periodAxisName)) : nullptr;
  return period ? static_cast<int>(period->DaysinWeek()) : 5;
}

std::uint32_t ChartCtrl::SetPaintState(DWORD set, DWORD clear) {
  GraphObject::SetPaintState(set, clear);
  if (form) form->SetPaintState(set & 0xC, clear & 0xC);
  return m_dwPaintState;
}

int ChartCtrl::PYCB_VisualsEoD(int on) {
  if (on) {
    SetPaintState(0, GPAINT_VISUALSOFF);
    Invalidate();
  } else {
    SetPaintState(GPAINT_VISUALSOFF, 0);
  }
  if (form)
    for (auto pos = form->EnumDSeries(); pos;) form->GetNextDSeries(pos)->PYCB_VisualsEoD(on);
  m_bVisuals = on;
  return on;
}

// --- painting --------------------------------------------------------------------------------------

void ChartCtrl::DoDraw(CDC* dc, plat::Graphics& gr) {
  RecalcLayout(0, 1);
  if (!m_bVisuals) {
    m_bPendingRedraw = 1;
    return;
  }
  m_bPendingRedraw = 0;
  if (!form) return;
  form->DoDraw_Bckground(dc, gr, std::exchange(m_clear, plat::CLR_INVALID));
  form->DoDraw_Shades(dc, gr);
  form->DoDraw_Form(dc, gr);
  // read, not written: a paint leaves the chart's settings (and its workspace) unchanged
  if (splitsEoD.Get() & 0x1) {
    const LOGPENcrx pen = splitsPen.Get();
    const LOGFONTcrx font = splitsFont.Get();
    form->DoDraw_Splits(dc, gr, pen, font, splitsLabel.Get());
  }
  form->DoDraw_Series(dc, gr);
  form->DoDraw_DTools(dc, gr);
  form->DoDraw_HTools(dc, gr);
  form->DoDraw_Markups(dc, gr);
  form->DoDraw_DCurves(dc, gr);
  // Items being placed are not in their containers yet: they are drawn here, once. A curve is
  // registered under its container from the start, before it is in the container's list.
  for (GraphObject* item : {dcurveDrawn, dtoolDrawn, htoolDrawn})
    if (item && (!item->IsRegistered() || item == dcurveDrawn) && !IsPlacedAttached(item)) item->DoDraw(dc, gr);
  form->DoDraw_Focus(dc, gr);
}

bool ChartCtrl::PaintInto(int w, int h) {
  for (int pass = 0; pass < kChartMaxLayoutPasses && RecalcLayout(0, 1); ++pass) {
  }
  GraphObject* root = GetRootObject();
  if ((root && root != this && root->GetPaintState(GPAINT_PENDING)) || !IsPaintModeEoD()) return false;
  SetPaintState(GPAINT_RUNNING, GPAINT_PENDING);
  try {
    if (!m_frame) {
      m_frame = std::make_unique<plat::BackBuffer>(w, h, 96);
      m_needCompose = true;
    } else if (m_frame->resize(w, h)) {
      m_needCompose = true;
    }
    focusLabel.Commit(m_frame.get(), nullptr, 0);  // a pending label takes the focus
    if (m_needCompose) {
      // The frame outlives each paint, unlike a window's DC: what a drawing step leaves selected
      // (a series' clip to the plot) must not reach the next composition.
      SafeCDC fresh(m_frame.get());
      plat::Graphics gr(*m_frame);
      gr.setSmoothingMode(4);
      SafePaintMode hold(this);
      // The background clears the frame as it lays the pane's inside (one pass over the pixels,
      // not two); a pane that draws nothing is cleared here.
      m_clear = RGB(255, 255, 255);
      DoDraw(m_frame.get(), gr);
      if (std::exchange(m_clear, plat::CLR_INVALID) != plat::CLR_INVALID) m_frame->fillSolidRect({0, 0, w, h}, RGB(255, 255, 255));
      ++m_compositions;
      m_needCompose = false;
    }
    // The legend box's saved pixels belong to the old screen: dropped, not restored.
    if (legendSeries) legendSeries->DropLegend();
    m_legendBox = CRect();
    // The screen starts again as the frame; it is copied only when an overlay goes over it (most
    // paints draw none, and a full-HD column copied 8 MB per paint for nothing).
    m_screenCurrent = false;
    // Overlays come back where they were, over the fresh frame.
    const CPoint lines = inspectLines;
    inspectLines = CPoint(-1, -1);
    replayLimitBar = replayCursorBar = scanRefBar = CPoint(-1, -1);
    limitBar1 = limitBar2 = ChartBar{};
    if (lines.x > 0 || lines.y > 0) DoDraw_CursorInspect(lines);
    if (replayEnabled && replaySink) {
      DoDraw_CursorLimit();
      DoDraw_CursorReplay(CPoint(-1, -1));
    }
    if (advisorSink) DoDraw_PythonLimits();
    if (IsScanning() || scanRefDate > 1000.0) DoDraw_CursorRefDate();
  } catch (Zypevent* ev) {
    ev->Cancel(true);
  } catch (...) {
    if (Zypevent* ev = Zypevent::MakeEvent(1)) ev->Cancel(true);
  }
  // A throw before the background: the frame is cleared, as it was before the throw.
  if (std::exchange(m_clear, plat::CLR_INVALID) != plat::CLR_INVALID && m_frame)
    m_frame->fillSolidRect({0, 0, m_frame->width(), m_frame->height()}, RGB(255, 255, 255));
  SetPaintState(0, GPAINT_RUNNING);
  return true;
}

plat::BackBuffer* ChartCtrl::Screen() {
  if (!m_frame) return nullptr;
  if (m_screenCurrent) return m_screen.get();
  const int w = m_frame->width(), h = m_frame->height();
  if (!m_screen)
    m_screen = std::make_unique<plat::BackBuffer>(w, h, 96);
  else
    m_screen->resize(w, h);
  // Both buffers are of one size and format: the rows copied at once.
  if (m_screen->stride() == m_frame->stride() && m_screen->height() == h) {
    std::memcpy(m_screen->data(), m_frame->data(), static_cast<std::size_t>(m_frame->stride()) * static_cast<std::size_t>(h));
    cairo_surface_mark_dirty(m_screen->surface());
  } else {
    m_screen->pasteRect(m_frame->copyRect({0, 0, w, h}), {0, 0});
  }
  m_screenCurrent = true;
  return m_screen.get();
}

void ChartCtrl::OnPaintEvent(wxPaintEvent&) {
  wxPaintDC dc(this);
  const wxSize sz = GetClientSize();
  if (sz.x < 1 || sz.y < 1) return;
  const bool stale = m_needCompose || !m_frame || m_frame->width() != sz.x || m_frame->height() != sz.y;
  if (stale && !PaintInto(sz.x, sz.y)) return;
  // After an overlay move only strips of the screen buffer changed: show them, compose nothing.
  plat::BlitBackBuffer(dc, m_screenCurrent ? *m_screen : *m_frame, {0, 0, sz.x, sz.y});
}

void ChartCtrl::OnSizeEvent(wxSizeEvent& e) {
  e.Skip();
  if (!form) return;
  const wxSize sz = GetClientSize();
  const CRect client(0, 0, sz.x, sz.y);
  SetObjectRect(client);
  if (form->GetObjectRect() != client) {
    form->SetObjectRect(client);
    form->RecalcLayout(0x78800, 0);
  }
  m_needCompose = true;
}

// --- overlays --------------------------------------------------------------------------------------

CRect ChartCtrl::GraphRect() const {
  if (form) return form->GetClientRectGraphOS();
  if (m_frame) return CRect(0, 0, m_frame->width(), m_frame->height());
  return CRect();
}

GraphDSeries* ChartCtrl::MainSeries() {
  if (!form) return nullptr;
  return dynamic_cast<GraphDSeries*>(form->SelectDSeries(mainSeriesName.c_str()));
}

int ChartCtrl::DateToClientX(double date, bool addBarCentre, bool* found) {
  GraphDSeries* s = MainSeries();
  if (found) *found = s != nullptr;
  if (!s) return 0;
  int x = s->World2devX(s->Preworld2WorldX(date));
  if (addBarCentre) x += static_cast<int>(s->BarCenterOS());
  return x;
}

CPoint ChartCtrl::ScreenToClientPt(CPoint screen) const {
  if (!GetHandle()) return screen;
  const wxPoint p = ScreenToClient(wxPoint(screen.x, screen.y));
  return CPoint(p.x, p.y);
}

void ChartCtrl::RefreshStrip(const CRect& r) {
  if (GetHandle() && r.Width() > 0 && r.Height() > 0)
    RefreshRect(wxRect(r.left, r.top, r.Width(), r.Height()), false);
}

CRect ChartCtrl::BarStrip(int x, const LOGPENcrx& pen) const {
  const CRect g = GraphRect();
  const int w = std::max<int>(1, pen.lp.lopnWidth.x);
  return CRect(x - w / 2, g.top, x - w / 2 + w, g.bottom);
}

CRect ChartCtrl::LineStripH(int y, const LOGPENcrx& pen) const {
  const CRect g = GraphRect();
  const int w = std::max<int>(1, pen.lp.lopnWidth.x);
  return CRect(g.left, y - w / 2, g.right, y - w / 2 + w);
}

void ChartCtrl::RestoreStrip(const CRect& r) {
  if (!m_frame || r.Width() <= 0 || r.Height() <= 0) return;
  // A screen that is not current shows the frame there already.
  if (m_screenCurrent) m_screen->pasteRect(m_frame->copyRect(r), {r.left, r.top});
  RefreshStrip(r);
}

void ChartCtrl::DrawStrip(const CRect& r, const LOGPENcrx& pen) {
  // A strip off the pane (a date before the first bar) draws nothing: the screen stays the frame.
  if (!m_frame || r.Width() <= 0 || r.Height() <= 0 || r.right <= 0 || r.bottom <= 0 || r.left >= m_frame->width() ||
      r.top >= m_frame->height())
    return;
  plat::BackBuffer* screen = Screen();
  if (!screen) return;
  screen->fillSolidRect(r, pen.lp.lopnColor);
  RefreshStrip(r);
}

void ChartCtrl::DoDraw_CursorInspect(CPoint at) {
  // The legend box goes first: its saved pixels hold the old lines.
  if (legendSeries) legendSeries->UndoLegend(Screen());
  RestoreStrip(m_legendBox);
  m_legendBox = CRect();
  if (inspectLines.x >= 0) RestoreStrip(BarStrip(inspectLines.x, inspectPen));
  if (inspectLines.y >= 0) RestoreStrip(LineStripH(inspectLines.y, inspectPen));
  const CRect g = GraphRect();
  inspectLines = CPoint(-1, -1);
  if (at.x < 0 && at.y < 0) return;  // erased
  if (form) {
    if (focusLabel.IsPending()) {
      focusLabel.Commit(Screen(), nullptr, 1);
      if (GraphLabel* l = focusLabel.GetFocus(); l && l->GetDSeries() != legendSeries) legendSeries = l->GetDSeries();
    }
    if (focusLabel.IsEmpty() || !legendSeries) {
      const QevmsgData& stored = focusLabel.r_Item().IsField() ? focusLabel.r_Item().c_data() : QevmsgData();
      const std::wstring tag = stored.IsText() ? std::wstring(stored.c_wstr(), stored.c_wlen()) : L"";
      GraphLabel* pick = nullptr;
      for (auto pos = form->EnumLabels(); pos;) {
        auto* l = dynamic_cast<GraphLabel*>(form->GetNextLabel(pos));
        if (!l || !l->GetDSeries()) continue;
        if (!pick) pick = l;
        if (!tag.empty() && l->GetUniqueTag() == tag) {
          pick = l;
          break;
        }
      }
      if (pick) {
        focusLabel = pick;
        focusLabel.Commit(Screen(), nullptr, 1);
        contextObject = pick;
        legendSeries = pick->GetDSeries();
        inspectSeries = pick->GetDSeries();
      }
    }
  }
  if (at.y >= g.top && at.y < g.bottom) {
    DrawStrip(LineStripH(at.y, inspectPen), inspectPen);
    inspectLines.y = at.y;
  }
  if (at.x >= g.left && at.x < g.right) {
    DrawStrip(BarStrip(at.x, inspectPen), inspectPen);
    inspectLines.x = at.x;
  }
  if (inspectLines.x >= 0 && inspectLines.y >= 0) DrawInspectLegend(at);
}

void ChartCtrl::DrawInspectLegend(CPoint at) {
  GraphDSeries* s = legendSeries;
  if (!s || !m_frame) return;
  if (replayEnabled && replaySink) {
    // While replaying, bars past the limit are not yet known.
    const GraphDSet* bar = s->Client2DSetItem(at.x);
    if (!bar || replayLimit < bar->date) return;
  } else if (!inspectMode) {
    return;
  }
  s->DoDrawLegend(Screen(), at, nullptr, static_cast<int>(inspectMode));
  if (const CBitmapExt* saved = s->LegendBackground(); saved && !saved->IsEmpty()) {
    const RECT& r = saved->GetSavedRect();
    m_legendBox = CRect(r.left, r.top, r.right, r.bottom);
    RefreshStrip(m_legendBox);
  }
}

void ChartCtrl::DoDraw_CursorLimit() {
  if (replayLimitBar.x >= 0) RestoreStrip(BarStrip(replayLimitBar.x, replayPens[0]));
  replayLimitBar = CPoint(-1, -1);
  if (!(replayEnabled && replaySink)) return;
  bool found = false;
  const int x = DateToClientX(replayLimit, true, &found);
  DrawStrip(BarStrip(x, replayPens[0]), replayPens[0]);
  replayLimitBar = CPoint(x, found);
}

void ChartCtrl::DoDraw_CursorReplay(CPoint at) {
  if (replayCursorBar.x >= 0) RestoreStrip(BarStrip(replayCursorBar.x, replayPens[1]));
  replayCursorBar = CPoint(-1, -1);
  if (!(replayEnabled && replaySink)) return;
  bool found = false;
  int x = DateToClientX(replayCursor, true, &found);
  if (!found) x = at.x;
  if (x < 0) return;
  DrawStrip(BarStrip(x, replayPens[1]), replayPens[1]);
  replayCursorBar = CPoint(x, found);
}

void ChartCtrl::DoDraw_PythonLimits() {
  for (ChartBar* b : {&limitBar1, &limitBar2}) {
    if (b->x >= 0) RestoreStrip(BarStrip(b->x, advisorPen));
    *b = ChartBar{};
  }
  if (!advisorSink) return;
  const CRect g = GraphRect();
  const double dates[2] = {advisorStart, advisorStop};
  ChartBar* bars[2] = {&limitBar1, &limitBar2};
  for (int i = 0; i < 2; ++i) {
    bool found = false;
    const int x = DateToClientX(dates[i], false, &found);
    if (x < g.left || x > g.right) continue;
    DrawStrip(BarStrip(x, advisorPen), advisorPen);
    *bars[i] = ChartBar{x, found};
  }
}

void ChartCtrl::DoDraw_DCurveLimits() {
  for (ChartBar* b : {&limitBar1, &limitBar2}) {
    if (b->x >= 0) RestoreStrip(BarStrip(b->x, advisorPen));
    *b = ChartBar{};
  }
  if (!dcurveSink) return;
  const double dates[2] = {advisorStart, advisorStop};
  ChartBar* bars[2] = {&limitBar1, &limitBar2};
  for (int i = 0; i < 2; ++i) {
    bool found = false;
    const int x = DateToClientX(dates[i], false, &found);
    DrawStrip(BarStrip(x, advisorPen), advisorPen);
    *bars[i] = ChartBar{x, found};
  }
}

void ChartCtrl::DoDraw_CursorRefDate() {
  bool found = false;
  const int x = DateToClientX(scanRefDate, true, &found);
  DrawStrip(BarStrip(x, scanRefPen), scanRefPen);
  scanRefBar = CPoint(x, found);
}
