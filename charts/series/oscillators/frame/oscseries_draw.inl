// Drawing and the cursor legend of the oscillator frame. Included by oscseries.cpp only (the
// series is a template instantiated there on both bases).
#include "charts/model/graphdraw.h"
#include "charts/model/graphdrawcolor.h"

namespace oscdraw {

inline plat::GpPen PenOf(const LOGPENcrx& rec) {
  plat::GpPen p;
  GDIp_SetPen(p, rec);
  return p;
}

inline plat::GpBrush BrushOf(const LOGBRUSHcrx& rec) {
  plat::GpBrush b;
  GDIp_SetBrush(b, rec);
  return b;
}

// The part of the segment a-b on one side of the row yl (side +1: above, i.e. smaller y),
// closed along the level; empty when the segment stays on the other side.
inline std::vector<plat::Point> SidePolygon(plat::Point a, plat::Point b, int yl, int side) {
  auto in = [&](const plat::Point& p) { return side > 0 ? p.y < yl : p.y > yl; };
  std::vector<plat::Point> poly;
  const bool ia = in(a), ib = in(b);
  if (!ia && !ib) return poly;
  auto cross = [&] {
    // Whole-number crossing of the level, truncated as the linear map does.
    const long long dx = static_cast<long long>(b.x) - a.x, dy = static_cast<long long>(b.y) - a.y;
    const int x = dy == 0 ? a.x : static_cast<int>(a.x + (static_cast<long long>(yl) - a.y) * dx / dy);
    return plat::Point{x, yl};
  };
  if (ia && ib) {
    poly = {{a.x, yl}, a, b, {b.x, yl}};
  } else if (ia) {
    poly = {{a.x, yl}, a, cross()};
  } else {
    poly = {cross(), b, {b.x, yl}};
  }
  return poly;
}

}  // namespace oscdraw

template <class Base>
int GraphDSeriesOscT<Base>::XOffset() const {
  return XOffset(m_row->xPlacement);
}

template <class Base>
int GraphDSeriesOscT<Base>::XOffset(OscX placement) const {
  if (placement == OscX::kRow) placement = m_row->xPlacement;
  switch (placement) {
    case OscX::kBarWidth: return static_cast<int>(this->BarSize());
    case OscX::kNone: return 0;
    default: return static_cast<int>(this->BarCenterOS());
  }
}

template <class Base>
void GraphDSeriesOscT<Base>::DoDraw(CDC* dc, plat::Graphics& gr) {
  DrawRowScope drawRow(*this);
  GraphLabelOsc* label = Label();
  if (!label) return;
  label->ClearState();
  GraphDSeries::DoDraw(dc, gr);
  SeriesAxes* axes = this->GetAxisMap();
  if (!axes) return;
  double from = GDSET_MISSING, to = GDSET_MISSING;
  this->VisibleDates(from, to);
  if ((IsMissing(from) || IsMissing(to)) && !m_row->drawWithoutRange) return;
  if (m_row->hooks.drawBefore) m_row->hooks.drawBefore(*this, *label, dc, gr);
  if (!m_row->bands.empty() && m_row->antialias) gr.setSmoothing(true);
  for (const OscBand& b : m_row->bands) DrawBand(gr, *label, b);
  for (const OscFillZero& f : m_row->fills) DrawFillZero(gr, *label, f);
  for (const OscHistogram& h : m_row->histograms) {
    const double last = DrawHistogram(gr, *label, h);
    label->SetCached(h.cached, last);
  }
  if (m_row->antialias) gr.setSmoothing(true);
  for (const OscLevel& l : m_row->levels) DrawLevel(gr, *label, l);
  for (const OscLine& l : m_row->lines) {
    GraphLabelOsc* target = label;
    if (l.variant >= 0) {
      // A variant's line: drawn while the style has its bit and its label exists.
      if (!(this->GetDrawStyle() & m_row->variants[static_cast<std::size_t>(l.variant)].bit)) continue;
      target = VariantLabel(l.variant);
      if (!target) continue;
    }
    if (l.gdi)
      DrawLineGdi(dc, *target, l);
    else
      DrawLine(gr, *target, l);
  }
  if (m_row->crossing.main >= 0) this->DoDraw_Signals(dc, gr);
  if constexpr (std::is_base_of_v<GraphDSeriesSignal, Base>) this->DoDraw_Signaline(dc, gr);
  if (m_row->hooks.drawAfter) m_row->hooks.drawAfter(*this, *label, dc, gr);
}

template <class Base>
void GraphDSeriesOscT<Base>::DrawLine(plat::Graphics& gr, GraphLabelOsc& label, const OscLine& line) {
  SeriesAxes* axes = this->GetAxisMap();
  if (!axes || line.column < 0) return;
  const int column = line.smoothedColumn >= 0 && HasSmoothing() && GetSmoothing() ? line.smoothedColumn : line.column;
  const plat::GpPen pen = oscdraw::PenOf(label.PenCrx(line.style));
  double from = GDSET_MISSING, to = GDSET_MISSING;
  this->VisibleDates(from, to);
  const int ofs = XOffset(line.x);
  std::vector<plat::Point> run;
  auto flush = [&] {
    if (run.size() >= 2) gr.drawLines(pen, run);
    run.clear();
  };
  for (OscItem* it : ItemsToDraw(line.shifted, from, to)) {
    if (IsMissing(it->date) || this->ReplayDiscontinueCheck(it)) continue;
    const double at = line.shifted ? m_row->shiftDate(it->date, this->m_nPUnits) : it->date;
    if (GraphDSeries::OutsideView(at, from, to)) continue;
    const int x = axes->Axis2devX(at) + ofs;
    if (!line.shifted) it->xDevice = x;
    const double v = it->v[static_cast<std::size_t>(column)];
    if (IsMissing(v)) {
      flush();  // a missing value leaves a gap
      continue;
    }
    run.push_back(plat::Point{x, axes->Axis2devY(v)});
    label.SetCached(line.cached, v);
  }
  flush();
}

template <class Base>
double GraphDSeriesOscT<Base>::DrawHistogram(plat::Graphics& gr, GraphLabelOsc& label, const OscHistogram& h) {
  SeriesAxes* axes = this->GetAxisMap();
  if (!axes || h.a < 0) return 0.0;
  plat::GpPen pen;
  GDIp_SetPen(pen, OscPen(0, 1, label.Colour(h.penColour)));
  const plat::GpBrush brush = oscdraw::BrushOf(label.Brush(h.brush));
  double from = GDSET_MISSING, to = GDSET_MISSING;
  this->VisibleDates(from, to);
  const int y0 = axes->Axis2devY(0.0);
  const int width = static_cast<int>(this->BarSize()), gap = static_cast<int>(this->BarGap());
  bool any = false;
  int prevRight = 0;
  double last = 0.0;
  for (OscItem* it : UnitItemsInView(this->m_nPUnits, from, to)) {
    if (IsMissing(it->date) || GraphDSeries::OutsideView(it->date, from, to) || this->ReplayDiscontinueCheck(it))
      continue;
    const double a = it->v[static_cast<std::size_t>(h.a)];
    const double b = h.b >= 0 ? it->v[static_cast<std::size_t>(h.b)] : 0.0;
    if (IsMissing(a) || IsMissing(b)) continue;
    const double value = osc::Difference(a, b);
    if (IsMissing(value)) continue;
    const int t = static_cast<int>(std::ceil(axes->Axis2devX_d(it->date) + 0.05));
    // Crowded bars keep their order: each starts right of the one before.
    const int left = any && t <= prevRight ? prevRight + 1 : t;
    const int right = std::max(left, t + width);
    GDIp_DrawRectangle(gr, pen, left, axes->Axis2devY(value), right, y0, &brush);
    prevRight = t + width + gap;
    if (prevRight < right) prevRight = right;
    any = true;
    last = value;
  }
  return last;
}

template <class Base>
void GraphDSeriesOscT<Base>::DrawLevel(plat::Graphics& gr, GraphLabelOsc& label, const OscLevel& level) {
  SeriesAxes* axes = this->GetAxisMap();
  if (!axes) return;
  double from = GDSET_MISSING, to = GDSET_MISSING;
  this->VisibleDates(from, to);
  const double value = level.param >= 0 ? label.Param(level.param) : level.value;
  const int yl = axes->Axis2devY(value);
  if (level.fillBrush >= 0 && level.fillColumn >= 0 && level.fillSide != 0) {
    const LOGBRUSHcrx rec = label.Brush(level.fillBrush);
    if (rec.enabled) {
      const plat::GpBrush brush = oscdraw::BrushOf(rec);
      const int ofs = XOffset();
      bool have = false;
      plat::Point prev{};
      // Consecutive pieces on the filled side share their edge on the level and go out as one
      // polygon per stretch: the same pixels in one fill instead of one per bar.
      std::vector<plat::Point> run;
      auto close = [&] {
        if (run.size() >= 3) gr.fillPolygon(brush, run);
        run.clear();
      };
      for (OscItem* it : UnitItemsInView(this->m_nPUnits, from, to)) {
        if (IsMissing(it->date) || GraphDSeries::OutsideView(it->date, from, to) || this->ReplayDiscontinueCheck(it))
          continue;
        const double v = it->v[static_cast<std::size_t>(level.fillColumn)];
        if (IsMissing(v)) {
          close();
          have = false;
          continue;
        }
        const plat::Point p{axes->Axis2devX(it->date) + ofs, axes->Axis2devY(v)};
        if (have) {
          const std::vector<plat::Point> poly = oscdraw::SidePolygon(prev, p, yl, level.fillSide);
          if (poly.size() < 3) {
            close();
          } else if (run.size() >= 3 && poly.size() >= 3 && run.back() == poly[0] && run[run.size() - 2] == poly[1]) {
            run.pop_back();  // the shared edge: (prev.x, level) and prev
            run.insert(run.end(), poly.begin() + 2, poly.end());
          } else {
            close();
            run = poly;
          }
        }
        prev = p, have = true;
      }
      close();
    }
  }
  if (level.pen >= 0 && !IsMissing(from) && !IsMissing(to)) {
    const plat::GpPen pen = oscdraw::PenOf(label.PenCrx(level.pen));
    gr.drawLine(pen, axes->Axis2devX(from), yl, axes->Axis2devX(to), yl);
  }
}

template <class Base>
void GraphDSeriesOscT<Base>::DrawFillZero(plat::Graphics& gr, GraphLabelOsc& label, const OscFillZero& fill) {
  SeriesAxes* axes = this->GetAxisMap();
  if (!axes || fill.column < 0) return;
  const LOGBRUSHcrx rec = label.Brush(fill.brush);
  if (!rec.enabled) return;
  const plat::GpBrush brush = oscdraw::BrushOf(rec);
  double from = GDSET_MISSING, to = GDSET_MISSING;
  this->VisibleDates(from, to);
  const int yz = axes->Axis2devY(0.0), ofs = XOffset();
  bool have = false;
  plat::Point prev{};
  for (OscItem* it : UnitItemsInView(this->m_nPUnits, from, to)) {
    if (IsMissing(it->date) || GraphDSeries::OutsideView(it->date, from, to) || this->ReplayDiscontinueCheck(it))
      continue;
    const double v = it->v[static_cast<std::size_t>(fill.column)];
    if (IsMissing(v)) {
      have = false;
      continue;
    }
    const plat::Point p{axes->Axis2devX(it->date) + ofs, axes->Axis2devY(v)};
    if (have) {
      for (int side : {1, -1}) {
        const std::vector<plat::Point> poly = oscdraw::SidePolygon(prev, p, yz, side);
        if (poly.size() >= 3) gr.fillPolygon(brush, poly);
      }
    }
    prev = p, have = true;
  }
}

template <class Base>
std::vector<OscItem*> GraphDSeriesOscT<Base>::ItemsToDraw(bool shifted, double from, double to) const {
  if (!shifted || !m_row->shiftDate || IsMissing(from) || IsMissing(to))
    return UnitItemsInView(this->m_nPUnits, from, to);
  // Items whose own date lies up to one shift (a few days either way) before the view may land
  // inside it.
  const double span = m_row->shiftDate(from, this->m_nPUnits) - from;
  return UnitItemsInView(this->m_nPUnits, from - std::max(0.0, span) - 10.0, to);
}

template <class Base>
void GraphDSeriesOscT<Base>::DrawBand(plat::Graphics& gr, GraphLabelOsc& label, const OscBand& band) {
  SeriesAxes* axes = this->GetAxisMap();
  if (!axes) return;
  auto brushOf = [&](int style) {
    LOGBRUSHcrx rec = label.Brush(style);
    plat::GpBrush b = oscdraw::BrushOf(rec);
    if (band.alpha >= 0) b.color = (b.color & 0x00FFFFFFu) | (static_cast<plat::ARGB>(band.alpha & 0xFF) << 24);
    return std::pair<bool, plat::GpBrush>{rec.enabled != 0, b};
  };
  const auto above = brushOf(band.brush);
  const auto below = band.brushBelow >= 0 ? brushOf(band.brushBelow) : above;
  double from = GDSET_MISSING, to = GDSET_MISSING;
  this->VisibleDates(from, to);
  const int ofs = XOffset();
  bool have = false;
  plat::Point pu{}, pl{};
  for (OscItem* it : ItemsToDraw(band.shifted, from, to)) {
    if (IsMissing(it->date) || this->ReplayDiscontinueCheck(it)) continue;
    const double at = band.shifted ? m_row->shiftDate(it->date, this->m_nPUnits) : it->date;
    if (GraphDSeries::OutsideView(at, from, to)) continue;
    const double u = it->v[static_cast<std::size_t>(band.upper)], l = it->v[static_cast<std::size_t>(band.lower)];
    if (IsMissing(u) || IsMissing(l)) {
      have = false;  // the band breaks at a bar without both values
      continue;
    }
    const int x = axes->Axis2devX(at) + ofs;
    const plat::Point cu{x, axes->Axis2devY(u)}, cl{x, axes->Axis2devY(l)};
    if (have) {
      // This bar's values choose the brush; equal values take the second one.
      const auto& use = band.brushBelow < 0 || u > l ? above : below;
      if (use.first) {
        const plat::Point quad[4] = {pu, cu, cl, pl};
        gr.fillPolygon(use.second, quad);
      }
    }
    label.SetCached(band.cachedUpper, u);
    label.SetCached(band.cachedLower, l);
    pu = cu, pl = cl, have = true;
  }
}

template <class Base>
void GraphDSeriesOscT<Base>::DrawLineGdi(CDC* dc, GraphLabelOsc& label, const OscLine& line) {
  SeriesAxes* axes = this->GetAxisMap();
  if (!dc || !axes || line.column < 0) return;
  double from = GDSET_MISSING, to = GDSET_MISSING;
  this->VisibleDates(from, to);
  if (IsMissing(from) || IsMissing(to)) return;
  const int level = dc->saveState();
  this->CDCp_SetClip(dc, 0);
  dc->selectPen(plat::GdiPen::fromRecord(label.Pen(line.style)));
  const int ofs = XOffset(line.x);
  bool down = false;
  for (OscItem* it : ItemsToDraw(line.shifted, from, to)) {
    if (IsMissing(it->date) || this->ReplayDiscontinueCheck(it)) continue;
    const double at = line.shifted ? m_row->shiftDate(it->date, this->m_nPUnits) : it->date;
    if (GraphDSeries::OutsideView(at, from, to)) continue;
    const int x = axes->Axis2devX(at) + ofs;
    if (!line.shifted) it->xDevice = x;
    const double v = it->v[static_cast<std::size_t>(line.column)];
    if (IsMissing(v)) {
      down = false;  // the pen lifts at a missing value
      continue;
    }
    const int y = axes->Axis2devY(v);
    if (down)
      dc->lineTo(x, y);
    else
      dc->moveTo(x, y);
    down = true;
    label.SetCached(line.cached, v);
  }
  dc->restoreState(level);
}

// --- the cursor legend -----------------------------------------------------------------------

template <class Base>
std::vector<std::wstring> GraphDSeriesOscT<Base>::LegendLines(const OscItem* it, int mode, int cursorY) {
  std::vector<std::wstring> lines;
  // The row's own date line format; an empty one shows no date line.
  const wchar_t* dateFmt = m_row->legendDateLine ? m_row->legendDateLine : L"Dte=%s  Y=%.2f";
  auto dateLine = [&] {
    return it ? plat::wformat(dateFmt, COleTime_Format(it->date, L"%d-%b-%Y").c_str(), this->Client2valueY(cursorY))
              : std::wstring();
  };
  if (m_row->hooks.legendLines && m_row->hooks.legendLines(*this, it, mode, lines)) {
    if (m_row->legendHookDate && *dateFmt) lines.push_back(dateLine());
    return lines;
  }
  const bool script = mode == 11;
  const int u = this->m_nPUnits;
  lines.push_back(script ? m_row->seriesNode : (m_row->legendTitle ? m_row->legendTitle : m_row->shortName));
  for (const OscLegendLine& l : m_row->legend) {
    if (l.value < 0 || l.value >= static_cast<int>(m_row->values.size()) || (l.scriptOnly && !script)) continue;
    const OscValue& val = m_row->values[static_cast<std::size_t>(l.value)];
    const bool integer = val.kind == OscValueKind::kBoS || val.kind == OscValueKind::kBoSage;
    if (it && OnRequest(val)) EnsureOnRequest(it->nPUnits);
    const double v = it ? ValueOf(*it, val) : GDSET_MISSING;
    const bool present = it && !IsMissing(v) &&
                         (l.presentColumn < 0 || !IsMissing(it->v[static_cast<std::size_t>(l.presentColumn)]));
    if (script) {
      const wchar_t* call = integer ? L"GetValue_i" : L"GetValue_d";
      if (!present)
        lines.push_back(plat::wformat(L"%s('%s',%i,0)=null", call, val.name, u));
      else if (integer)
        lines.push_back(plat::wformat(L"%s('%s',%i,0)=%i", call, val.name, u, static_cast<int>(v)));
      else
        lines.push_back(plat::wformat(L"%s('%s',%i,0)=", call, val.name, u) +
                        plat::wformat(l.scriptFmt ? l.scriptFmt : L"%.2f", v));
    } else if (!present) {
      lines.push_back(seriesname::Safe(l.shortMissing));
    } else if (integer) {
      lines.push_back(plat::wformat(seriesname::Safe(l.shortFmt), static_cast<int>(v)));
    } else {
      lines.push_back(plat::wformat(seriesname::Safe(l.shortFmt), v));
    }
  }
  if (*dateFmt) lines.push_back(dateLine());
  return lines;
}

template <class Base>
CPoint GraphDSeriesOscT<Base>::DoDrawLegend(CDC* dc, CPoint pt, const SLegendSize* size, int mode) {
  DrawRowScope drawRow(*this);
  GraphDSeries::DoDrawLegend(dc, pt, size, mode);
  if (m_row->noLegendBox) return CPoint(10, 10);  // fans of many lines have no box to show
  if (!dc) return pt;
  const auto* it = static_cast<const OscItem*>(this->Client2DSetItem(pt.x));
  return this->DrawLegendLines(dc, pt, LegendLines(it, mode, pt.y), size, m_row->legendInset);
}
