// Price-band series: bars per unit, the bands of the shown unit from the visible range, the
// drawing from the left edge and the inspection box.
#include "charts/series/volume/bands/graphdseriespbands.h"

#include <algorithm>
#include <cmath>

#include "charts/model/graphdraw.h"
#include "charts/model/graphdrawcolor.h"
#include "charts/model/graphform.h"
#include "charts/model/graphformat.h"
#include "platform/text.h"

using seriescalc::IsMissing;
using seriescalc::IsValidPUnits;

// Sums volume, or changes in short positions, by price band over the visible range and draws each
// band as a two-part horizontal bar from the left edge. Bars enter through AddBar, Index sorts
// them by unit into parallel columns, and RecalcDSetPUnits turns the columns of the shown unit
// into m_bands. That step also stores the view limits it used, so DoDraw can notice a scroll or
// zoom and recompute before painting. Drawing and the inspection box both read m_bands, which
// stays empty without a label, since the label supplies the band count and extent.
GraphDSeriesPBands::GraphDSeriesPBands(PBandKind kind, const wchar_t* tag, std::int32_t calcType,
                                       std::int32_t drawStyle)
    : GraphDSeries(tag, calcType, drawStyle, 0), m_kind(kind) {
  RenderSeriesSafe();
}

GraphDSeriesPBands::~GraphDSeriesPBands() = default;

// The constructor runs this last, so a new series starts with calculation type 1 and draw style 1
// whatever was passed in.
void GraphDSeriesPBands::RenderSeriesSafe() {
  for (int u = 1; u <= 5; ++u) SetUnitRange(u, -5, 5);
  m_strType = Tag();
  SetCalcType(1);
  SetDrawStyle(1);
}

void GraphDSeriesPBands::CreateGridProps(GraphObject* root, QevmsgField& parent) {
  const std::wstring node = std::wstring(L"DSeries") + Tag();
  const std::wstring old = std::wstring(L"GraphDSeries") + Tag();
  // The rename must come before DeclareItem. Once a node with the new name exists the condition
  // fails, and settings stored under the old name would stay behind unread.
  if (parent.Exists(old.c_str()) && !parent.Exists(node.c_str())) QevmsgRefactor_Rename(parent, old.c_str(), node.c_str());
  // The node is seated once; a later call with another parent keeps the first one.
  if (!m_nodeOwn.IsField()) m_nodeOwn.Seat(parent.DeclareItem(node.c_str(), QevmsgData(L"", hvx::kWText2)));
  GraphDSeries::CreateGridProps(root, m_nodeOwn);
  QevmsgField refs = CreateGridProps_OHLCvRefURLs(root, Tag());
  if (!refs.IsVoid()) {
    refs.DeclareItem(L"Wiki", QevmsgData(L"", hvx::kWText2));
    QevmsgField video = refs.DeclareItem(L"UTube1", QevmsgData(L"", hvx::kWText2));
    // Only a missing or empty text gets the default link, so a stored one survives.
    if (!video.c_data().IsText() || !*video.c_wstr())
      video.SetData(QevmsgData(m_kind == PBandKind::kPBS
                                   ? L"https://www.youtube.com/results?search_query=price+by+short+interest"
                                   : L"https://www.youtube.com/results?search_query=price+by+volume",
                               hvx::kWText2));
  }
}

int GraphDSeriesPBands::ObjectEoD(int on) {
  if (GraphLabel* l = GetLabel()) l->ObjectEoD(on);
  return GraphDSeries::ObjectEoD(on);
}

// Gives null when there is no label and also when the label found is of another type, so callers
// test the result.
GraphLabelPBands* GraphDSeriesPBands::GetLabel() { return dynamic_cast<GraphLabelPBands*>(SelectLabel(Tag(), 0)); }

void GraphDSeriesPBands::AddBar(double date, wchar_t unit, double open, double high, double low, double close,
                                double volume, double shorts) {
  auto it = NewBarItem<PBandItem>(date, open, high, low, close, volume);
  it->shorts = shorts;
  const int fromLetter = PUnitsFromLetter(unit);
  // A unit that is no known letter is taken as the number itself, so a wchar_t of value 4 means
  // unit 4.
  it->nPUnits = static_cast<std::uint8_t>(fromLetter ? fromLetter : (unit & 0xFF));
  AddItem(std::move(it), true);
  // Index compares this with the item count, and the largest size_t cannot match a real count, so
  // the next call rebuilds.
  m_count = ~std::size_t(0);  // a new data set may bring as many bars as the old one had
}

// Rebuilds the per-unit columns on demand. Only the number of bars is compared, so code that
// changes bars in place must spoil m_count as AddBar does. The unit lists hold plain pointers into
// m_items and are good just as long as those items live.
void GraphDSeriesPBands::Index() const {
  if (m_count == m_items.GetCount()) return;
  for (auto& v : m_units) v.clear();
  for (std::size_t i = 0; i < m_items.GetCount(); ++i) {
    auto* it = static_cast<PBandItem*>(m_items[i]);
    if (it->nPUnits < m_units.size()) m_units[it->nPUnits].push_back(it);
  }
  for (std::size_t u = 0; u < m_units.size(); ++u) {
    m_date[u].resize(m_units[u].size());
    m_close[u].resize(m_units[u].size());
    m_amount[u].resize(m_units[u].size());
    for (std::size_t i = 0; i < m_units[u].size(); ++i) {
      m_date[u][i] = m_units[u][i]->date;
      m_close[u][i] = m_units[u][i]->close;
      // For short positions this picks up the deltas that Deltas stored in the items, so a rebuild
      // does not lose those already computed.
      m_amount[u][i] = m_kind == PBandKind::kPBV ? m_units[u][i]->volume : m_units[u][i]->delta;
    }
  }
  m_count = m_items.GetCount();
}

const std::vector<PBandItem*>& GraphDSeriesPBands::UnitItems(int unit) const {
  Index();
  // A unit out of range falls back to list 0 instead of reading past the array.
  return m_units[unit >= 0 && unit < 6 ? static_cast<std::size_t>(unit) : 0];
}

void GraphDSeriesPBands::Deltas(int unit) {
  if (!IsValidPUnits(unit) || unit == 0) return;
  Index();
  const auto u = static_cast<std::size_t>(unit);
  std::vector<double> shorts(m_units[u].size());
  for (std::size_t i = 0; i < shorts.size(); ++i) shorts[i] = m_units[u][i]->shorts;
  // A reference, so the result lands directly in the column that the band calculation reads. It is
  // then copied to the items, from which Index refills the column.
  std::vector<double>& delta = m_amount[u];
  // A close of 0 or below and a position below 0 (the missing one too) are passed over.
  volbars::ShortsDeltas(m_close[u], shorts, delta, true);
  for (std::size_t i = 0; i < delta.size(); ++i) m_units[u][i]->delta = delta[i];
}

// Creates the label on first use if there is a form, updates the deltas of the given unit, and
// builds the bands if that unit is the one on show.
void GraphDSeriesPBands::RecalcDSetPUnits(int unit) {
  if (!IsValidPUnits(unit) || unit == 0) return;
  GraphLabelPBands* label = GetLabel();
  if (!label && m_pForm) {
    EnsureLabel(Tag(), [&]() -> GraphPaneLabel* {
      GraphLabelPBands* l = m_kind == PBandKind::kPBS ? static_cast<GraphLabelPBands*>(new GraphLabelPBS(this, 1))
                                                      : static_cast<GraphLabelPBands*>(new GraphLabelPBV(this, 1));
      l->CreateGridProps(GetParentObject(), m_nodeOwn);
      return l;
    });
    label = GetLabel();
  }
  if (m_kind == PBandKind::kPBS) Deltas(unit);
  // The bands are those of the unit on show; the passes of the other units leave them.
  if (unit != m_nPUnits && IsValidPUnits(m_nPUnits) && m_nPUnits) return;
  m_bands.clear();
  double pmin = GDSET_MISSING, pmax = GDSET_MISSING, dmin = GDSET_MISSING, dmax = GDSET_MISSING;
  if (SeriesAxes* axes = GetAxisMap()) {
    axes->ViewLimitsY(pmin, pmax);
    axes->ViewLimitsX(dmin, dmax);
  }
  // Stored before the label check on purpose: otherwise a series without a label would look out of
  // date, and DoDraw would recompute on each paint.
  m_pmin = pmin, m_pmax = pmax, m_dmin = dmin, m_dmax = dmax;
  if (!label) return;
  // For the volume kind this is the call that brings the columns up to date, as Deltas is not run
  // for it.
  Index();
  const auto u = static_cast<std::size_t>(unit);
  m_bands = volbars::Bands(m_date[u], m_close[u], m_amount[u],
                           m_kind == PBandKind::kPBS ? volbars::BandAmount::kShorts : volbars::BandAmount::kVolume,
                           label->BandCount(), pmin, pmax, dmin, dmax, label->Extent());
  ++m_builds;
}

int GraphDSeriesPBands::RecalcDSet_Summary() {
  SeriesAxes* axes = GetAxisMap();
  if (!axes) return 0;
  double pmin, pmax, dmin, dmax;
  axes->ViewLimitsY(pmin, pmax);
  axes->ViewLimitsX(dmin, dmax);
  // Exact comparison is enough, because an unmoved view yields the same numbers again. Missing
  // limits are an ordinary value and compare equal too.
  return pmin != m_pmin || pmax != m_pmax || dmin != m_dmin || dmax != m_dmax ? 1 : 0;
}

void GraphDSeriesPBands::SummariseLimitsX(double from, double to, double& yMin, double& yMax) {
  yMin = yMax = GDSET_MISSING;
  // Items are not read while a data recalculation is pending. Both ends of the date range count as
  // inside.
  if (!(GetRecalcMask() & SERIES_RECALC_DATA)) {
    // The highest and lowest R of the view: R is never computed, so none.
    for (const PBandItem* it : UnitItems(m_nPUnits)) {
      if (it->date <= 0 || it->date < from || it->date > to || IsMissing(it->R)) continue;
      if (IsMissing(yMin) || it->R < yMin) yMin = it->R;
      if (IsMissing(yMax) || it->R > yMax) yMax = it->R;
    }
  }
  GraphDSeries::SummariseLimitsX(from, to, yMin, yMax);
}

void GraphDSeriesPBands::DoDraw(CDC* dc, plat::Graphics& gr) {
  // Must come before the label is fetched, since RecalcDSetPUnits may create it and replaces
  // m_bands.
  if (RecalcDSet_Summary()) {
    SetRecalcMask(SERIES_RECALC_DATA, 0);
    RecalcDSet();
  }
  GraphLabelPBands* label = GetLabel();
  if (!label) return;
  label->ClearState();
  GraphDSeries::DoDraw(dc, gr);
  SeriesAxes* axes = GetAxisMap();
  if (!axes || m_bands.empty()) return;
  const LOGBRUSHcrx buyRec = label->BrushBuy(), sellRec = label->BrushSell();
  plat::GpBrush buy, sell;
  buy.color = LOGBRUSHcrx2ARGB(buyRec);
  sell.color = LOGBRUSHcrx2ARGB(sellRec);
  double dmin, dmax;
  axes->ViewLimitsX(dmin, dmax);
  // Also keeps the divisions by dmax - dmin below away from zero.
  if (IsMissing(dmin) || IsMissing(dmax) || !(dmax > dmin)) return;
  const double x0 = axes->Axis2devX_d(dmin);
  const double length = axes->Axis2devX_d(dmax) - x0;
  gr.setSmoothingMode(4);
  // the label's pen outlines each bar; a null pen draws none
  const LOGPEN penRec = label->Pen();
  plat::GpPen pen;
  GDIp_SetPen(pen, penRec);
  const bool outline = penRec.lopnStyle != GraphLabelPBands::kNullPen;
  const bool pbs = m_kind == PBandKind::kPBS;
  for (const volbars::Band& b : m_bands) {
    const int top = axes->Axis2devY(b.high), bottom = axes->Axis2devY(b.low);
    // PBV draws A first, PBS its buybacks (B); both start with the buy brush.
    const double first = pbs ? b.b : b.a, second = pbs ? b.a : b.b;
    // Band lengths are in the units of the date axis. In a view 100 days wide and 800 pixels long,
    // parts of 30 and 20 end 240 and 400 pixels from the left edge.
    const double x1 = x0 + length * first / (dmax - dmin);
    const double x2 = x1 + length * second / (dmax - dmin);
    // Both parts use the same rounded m, so they meet without a gap or overlap.
    const int a = static_cast<int>(std::lround(x0)), m = static_cast<int>(std::lround(x1)),
              e = static_cast<int>(std::lround(x2));
    // A part rounded to zero width is skipped. Switching off one brush leaves the other part where
    // it was, as m does not depend on it.
    if (buyRec.enabled && m != a) {
      // The first corner is repeated at the end because drawLines does not close the outline
      // itself.
      const plat::Point p[] = {{a, bottom}, {a, top}, {m, top}, {m, bottom}, {a, bottom}};
      gr.fillPolygon(buy, p);
      if (outline) gr.drawLines(pen, p);
    }
    if (sellRec.enabled && e != m) {
      const plat::Point p[] = {{m, bottom}, {m, top}, {e, top}, {e, bottom}, {m, bottom}};
      gr.fillPolygon(sell, p);
      if (outline) gr.drawLines(pen, p);
    }
  }
}

std::vector<std::wstring> GraphDSeriesPBands::LegendLines(const PBandItem* it, int y) const {
  std::vector<std::wstring> lines;
  lines.push_back(it ? L"X: " + COleTime_Format(it->date, L"%d %b %Y") : std::wstring(L"X:"));
  // R: what the band at the pointer's price holds in the view (rising and falling volume, or
  // short increases and decreases), empty off the bands
  const double value = Client2valueY(y);
  const volbars::Band* band = nullptr;
  for (const volbars::Band& b : m_bands)
    if (value >= b.low && (value < b.high || (&b == &m_bands.back() && value <= b.high))) band = &b;
  lines.push_back(band ? plat::wformat(L"R: %.0f (%.0f / %.0f)", band->totalA + band->totalB, band->totalA, band->totalB)
                       : std::wstring(L"R:"));
  lines.push_back(plat::wformat(L"Y: %.2f", value));
  return lines;
}

CPoint GraphDSeriesPBands::DoDrawLegend(CDC* dc, CPoint pt, const SLegendSize* size, int mode) {
  GraphDSeries::DoDrawLegend(dc, pt, size, mode);
  if (!dc) return pt;
  // The bar is found by the x position alone; the pointer's height is used for the price and the
  // band.
  const auto* it = static_cast<const PBandItem*>(Client2DSetItem(pt.x));
  return DrawLegendLines(dc, pt, LegendLines(it, pt.y), size, 2);
}
