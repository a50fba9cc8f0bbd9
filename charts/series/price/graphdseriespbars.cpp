// Price-bars series: changes and move ages per unit, the bar and line passes, the inspection box
// and script values.
#include "charts/series/price/graphdseriespbars.h"

#include <cmath>

#include "charts/model/graphdraw.h"
#include "charts/model/graphformat.h"
#include "platform/text.h"

using seriescalc::IsMissing;
using seriescalc::IsValidPUnits;

GraphDSeriesPBars::GraphDSeriesPBars(const wchar_t* tag, DrawStylePBars_e style)
    : GraphDSeries(tag, PBARS_PRICE, style, 0) {
  m_strType = L"PBars";
}

GraphDSeriesPBars::~GraphDSeriesPBars() = default;

void GraphDSeriesPBars::AppendOHLCv(double date, wchar_t unit, double open, double high, double low, double close,
                                    double volume) {
  auto it = NewBarItem<PBarsItem>(date, open, high, low, close, volume);
  // The generic value field carries the volume here, not the close; the price moves have fields of
  // their own, filled in by RecalcDSetPUnits.
  it->value = volume;
  it->nPUnits = static_cast<std::uint8_t>(PUnitsFromLetter(unit));
  AddItem(std::move(it), true);
}

GraphLabelPBars* GraphDSeriesPBars::GetLabel() { return dynamic_cast<GraphLabelPBars*>(SelectLabel(L"PBars", 0)); }

double GraphDSeriesPBars::ValueOf(const PBarsItem* it) const {
  return GetCalcType() == PBARS_PERCENT ? it->percentChange : it->priceChange;
}

// Works in two passes over one unit's items: the first sets each change against the last close
// that was present, the second turns the list of changes into ages. Closes 50 and 51 give a price
// change of 1 and a percent change of 2.
void GraphDSeriesPBars::RecalcDSetPUnits(int unit) {
  if (!IsValidPUnits(unit) || unit == 0) return;
  EnsureLabel(L"PBars", [&]() -> GraphPaneLabel* {
    auto* l = new GraphLabelPBars(this);
    l->CreateGridProps(GetParentObject(), m_nodePBars);
    return l;
  });
  std::vector<PBarsItem*> items;
  ForEachOfUnit(unit, [&](const GraphDSet* g) { items.push_back(const_cast<PBarsItem*>(static_cast<const PBarsItem*>(g))); });
  const PBarsItem* prev = nullptr;
  std::vector<double> change(items.size(), GDSET_MISSING);
  for (std::size_t i = 0; i < items.size(); ++i) {
    PBarsItem* it = items[i];
    it->percentChange = it->priceChange = GDSET_MISSING;
    it->PBage = 0;
    if (IsMissing(it->close)) continue;
    if (prev) {
      it->priceChange = it->close - prev->close;
      // A previous close of zero cannot be divided by: the percent change stays missing while the
      // price change is still set.
      it->percentChange = prev->close != 0 ? it->priceChange / prev->close * 100 : GDSET_MISSING;
      change[i] = it->priceChange;
    }
    // Reached only with a close present, so prev skips gaps: closes 10, missing, 12 give the third
    // item a change of 2, or 20 percent.
    prev = it;
  }
  std::vector<std::int32_t> age(items.size());
  // Ages come from the price changes whichever calculation type is shown, so switching to percent
  // does not alter them.
  seriescalc::BarAge(change, age);
  for (std::size_t i = 0; i < items.size(); ++i) items[i]->PBage = age[i];
}

void GraphDSeriesPBars::SummariseLimitsX(double xmin, double xmax, double& ymin, double& ymax) {
  ymin = ymax = GDSET_MISSING;
  GraphLabelPBars* label = GetLabel();
  // While a data recalculation is pending the changes may be stale, so both limits stay missing
  // and the base summary is not run.
  if ((GetRecalcMask() & SERIES_RECALC_DATA) || !label) return;
  double lo = GDSET_MISSING, hi = GDSET_MISSING;
  bool any = false;
  for (std::size_t i = 0; i < m_items.GetCount(); ++i) {
    const auto* it = static_cast<const PBarsItem*>(m_items[i]);
    if (it->nPUnits != m_nPUnits || IsMissing(it->date) || it->date < xmin) continue;
    // Stopping here relies on the items of a unit being in date order; one out of order would hide
    // later items from the limits.
    if (it->date > xmax) break;
    const double v = GetCalcType() == PBARS_PERCENT ? it->percentChange : it->priceChange;
    if (IsMissing(v)) continue;
    if (!any || v < lo) lo = v;
    if (!any || v > hi) hi = v;
    any = true;
  }
  if (any) {
    // Opposing bars need equal room on both sides of zero: a low of -3 and a high of 2 give -3 to
    // 3. Otherwise falls are drawn by size alone, so the range is 0 to 3.
    ymax = std::max(std::fabs(lo), std::fabs(hi));
    ymin = label->Opposing() ? -ymax : 0.0;
  }
  GraphDSeries::SummariseLimitsX(xmin, xmax, ymin, ymax);
}

// Selects the items the drawing passes share: those of the current unit with a date in view. fn
// gets them in list order, which the bar passes rely on for spacing.
template <typename Fn>
void GraphDSeriesPBars::ForEachDrawn(Fn&& fn) {
  double from = GDSET_MISSING, to = GDSET_MISSING;
  VisibleDates(from, to);
  for (std::size_t i = 0; i < m_items.GetCount(); ++i) {
    auto* it = static_cast<PBarsItem*>(m_items[i]);
    // Resetting first, for other units too, clears positions left by an earlier pass; fn sets a
    // new one for what it draws.
    it->xDevice = -1;
    if (it->nPUnits != m_nPUnits) continue;
    if (IsMissing(it->date) || OutsideView(it->date, from, to) || ReplayDiscontinueCheck(it)) continue;
    fn(it);
  }
}

void GraphDSeriesPBars::DoDraw(CDC* dc, plat::Graphics& gr) {
  GraphLabelPBars* label = GetLabel();
  if (!label) return;
  GraphDSeries::DoDraw(dc, gr);
  switch (GetDrawStyle()) {
    case DSPBARS_BARS: DoDraw_OppBars(dc, gr, label); break;
    case DSPBARS_LINE: DoDraw_Lines(dc, gr, label); break;
    default: SetDrawStyle(DSPBARS_BARS); break;
  }
}

double GraphDSeriesPBars::DoDraw_OppBars(CDC*, plat::Graphics& gr, GraphLabelPBars* label) {
  SeriesAxes* axes = GetAxisMap();
  if (!axes || !label) return label ? label->GetLastValue() : 0.0;
  plat::GpPen up, down;
  GDIp_SetPen(up, label->PenUp());
  GDIp_SetPen(down, label->PenDown());
  const LOGBRUSHcrx upRec = label->BrushUp(), downRec = label->BrushDown();
  plat::GpBrush upBrush, downBrush;
  GDIp_SetBrush(upBrush, upRec);
  GDIp_SetBrush(downBrush, downRec);
  const int zero = axes->Axis2devY(0);
  const int size = static_cast<int>(BarSize()), gap = static_cast<int>(BarGap());
  const bool opposing = label->Opposing() != 0;
  int edge = 0;
  ForEachDrawn([&](PBarsItem* it) {
    const double v = ValueOf(it);
    // An item without a volume gets no bar even if its change is known, and its xDevice stays at
    // -1.
    if (IsMissing(it->volume) || IsMissing(v)) return;
    const bool rising = v >= 0;
    // With opposing off a fall is measured upwards: -3 ends at the height of 3 and is told apart
    // by the down pen and brush.
    const int y = axes->Axis2devY(rising || opposing ? v : std::fabs(v));
    const plat::GpPen& pen = rising ? up : down;
    const plat::GpBrush* brush = rising ? (upRec.enabled ? &upBrush : nullptr) : (downRec.enabled ? &downBrush : nullptr);
    // Rounding up after adding 0.05 sends 9.9 to 10 but 10.0 to 11.
    const int k = static_cast<int>(std::ceil(axes->Axis2devX_d(it->date) + 0.05));
    if (size > 1) {
      // The left side is pushed clear of the previous bar while the right side stays at k + size.
      // With size 4 and gap 1, a bar at 11 sets edge to 16; the next at 15 runs from 17 to 19.
      const int left = k > edge ? k : edge + 1;
      GDIp_DrawRectangle(gr, pen, left, y, k + size, zero, brush);
    } else {
      gr.drawLine(pen, k, y, k, zero);
    }
    edge = k + size + gap;
    label->SetLast(v, it->PBage);
    it->xDevice = k;
  });
  return label->GetLastValue();
}

double GraphDSeriesPBars::DoDraw_Lines(CDC*, plat::Graphics& gr, GraphLabelPBars* label) {
  SeriesAxes* axes = GetAxisMap();
  if (!axes || !label) return label ? label->GetLastValue() : 0.0;
  plat::GpPen up, down;
  GDIp_SetPen(up, label->PenUp());
  GDIp_SetPen(down, label->PenDown());
  const int h = static_cast<int>((BarSize() + BarGap() + 1) >> 1);
  const bool opposing = label->Opposing() != 0;
  int px = -1, py = 0;
  ForEachDrawn([&](PBarsItem* it) {
    const int x = axes->Axis2devX(it->date) + h;
    it->xDevice = x;
    const double v = ValueOf(it);
    if (IsMissing(v)) {
      // Minus one marks that there is no previous point, so the line breaks at a gap instead of
      // bridging it.
      px = -1;
      return;
    }
    label->SetLastValue(v);
    const int y = axes->Axis2devY(opposing ? v : std::fabs(v));
    // The sign of the value at the segment's end picks the pen, not the slope: a segment from 3
    // down to 1 is still drawn with the up pen.
    if (px > 0) gr.drawLine(v >= 0 ? up : down, px, py, x, y);
    px = x, py = y;
  });
  return label->GetLastValue();
}

// Draws percent changes whatever the calculation type, through the device context rather than the
// Graphics object. Falls keep their sign, so they lie on the other side of zero even with opposing
// off.
double GraphDSeriesPBars::DoDraw_Bar(CDC* dc, plat::Graphics&, GraphLabelPBars* label) {
  SeriesAxes* axes = GetAxisMap();
  if (!axes || !label || !dc) return label ? label->GetLastValue() : 0.0;
  const plat::GdiPen up = plat::GdiPen::fromRecord(label->PenUp());
  const plat::GdiPen down = plat::GdiPen::fromRecord(label->PenDown());
  const int size = static_cast<int>(BarSize()), gap = static_cast<int>(BarGap());
  int edge = 0;
  ForEachDrawn([&](PBarsItem* it) {
    if (IsMissing(it->percentChange)) return;
    dc->selectPen(it->percentChange >= 0 ? up : down);
    const int k = static_cast<int>(std::ceil(axes->Axis2devX_d(it->date) + 0.05));
    const int left = k > edge ? k : edge + 1;
    CDC_Rect(dc, left, axes->Axis2devY(it->percentChange), k + size, axes->Axis2devY(0), 1);
    edge = k + size + gap;
    label->SetLast(it->percentChange, it->PBage);
    it->xDevice = k;
  });
  return label->GetLastValue();
}

CPoint GraphDSeriesPBars::DoDrawLegend(CDC* dc, CPoint pt, const SLegendSize* size, int mode) {
  GraphDSeries::DoDrawLegend(dc, pt, size, mode);
  if (!dc) return pt;
  const auto* it = static_cast<const PBarsItem*>(Client2DSetItem(pt.x));
  const bool hasAge = it && !IsMissing(it->priceChange);
  const std::vector<std::wstring> lines =
      ChangeLegendLines(mode, L"PBars", L"DSeriesPBars",
                        {{L"Price:", L"Price", it ? it->priceChange : GDSET_MISSING},
                         {L"Percent:", L"Percent", it ? it->percentChange : GDSET_MISSING}},
                        it, hasAge, hasAge ? it->PBage : 0, pt.y);
  return DrawLegendLines(dc, pt, lines, size);
}

double GraphDSeriesPBars::GetValue_d(const wchar_t* name, int unit, int index) {
  const auto* it = static_cast<const PBarsItem*>(CA_SelectDSet(unit, index));
  if (!it || !name) return GDSET_MISSING;
  double v;
  if (plat::iequals(name, L"PC"))
    v = it->percentChange;
  else if (plat::iequals(name, L"PD"))
    v = it->priceChange;
  else
    return PriceValueOf(it, name, unit, index);  // the record already selected
  // The text Nodata goes to the debug message alone; the caller receives the missing marker
  // itself.
  const std::wstring text = IsMissing(v) ? std::wstring(L"Nodata") : plat::wformat(L"%.2f", v);
  PythonDebugMsg(L"DSeriesPBars.GetValue_d('%s','%s',%i)=%s\n\r", name, GetPUnits_s(unit), index, text.c_str());
  return v;
}

std::int32_t GraphDSeriesPBars::GetValue_i(const wchar_t* name, int unit, int index) {
  const auto* it = static_cast<const PBarsItem*>(CA_SelectDSet(unit, index));
  if (!it) return GDSET_NOINT;
  if (name && plat::iequals(name, L"PBage")) {
    PythonDebugMsg(L"DSeriesPBars.GetValue_i('%s','%s',%i)=%i\n\r", name, GetPUnits_s(unit), index, it->PBage);
    return it->PBage;
  }
  return GraphDSeries::GetValue_i(name, unit, index);
}

void GraphDSeriesPBars::CreateGridProps(GraphObject* root, QevmsgField& parent) {
  if (!m_nodePBars.IsField()) m_nodePBars.Seat(parent.DeclareItem(L"DSeriesPBars", QevmsgData(L"", hvx::kWText2)));
  GraphDSeries::CreateGridProps(root, m_nodePBars);
}
