// Short-positions series: bars per unit, the change chain, point-and-figure columns, limits by
// style, the four drawings, the inspection box and script values.
#include "charts/series/volume/bars/graphdseriesshorts.h"

#include <algorithm>
#include <cmath>

#include "charts/model/axis.h"
#include "charts/model/graphdraw.h"
#include "charts/model/graphdrawcolor.h"
#include "charts/model/graphform.h"
#include "charts/model/graphformat.h"
#include "charts/series/price/graphdseriespfigure.h"
#include "charts/series/volume/bars/pfigurecolumns.h"
#include "charts/series/price/graphlabelpfigure.h"
#include "platform/text.h"
#include "uicontrols/props/zypropertieswnd.h"

using seriescalc::IsMissing;
using seriescalc::IsValidPUnits;

// The source decides the whole behaviour. Without one the series draws bars or lines by date from
// its own items; with one it sums the source's items into point-and-figure columns, and
// recalculation, limits, drawing and legend each branch on it.
GraphDSeriesShorts::GraphDSeriesShorts(const wchar_t* tag, std::int32_t drawStyle, GraphDSeriesPFigure* source)
    : GraphDSeries(tag, 1, drawStyle, 0), m_source(source) {
  // The reference taken here keeps the source alive while m_source is used, and the destructor
  // gives it back. Both sides test for null, so the calls stay paired.
  if (m_source) m_source->AddRef();
  m_strType = L"Shorts";
}

GraphDSeriesShorts::~GraphDSeriesShorts() {
  if (m_source) m_source->Release();
}

// The node is seated once and kept on later calls. Labels made during recalculation are declared
// under it, so it has to exist before the first RecalcDSetPUnits.
void GraphDSeriesShorts::CreateGridProps(GraphObject* root, QevmsgField& parent) {
  if (!m_nodeShorts.IsField()) m_nodeShorts.Seat(parent.DeclareItem(L"DSeriesShorts", QevmsgData(L"", hvx::kWText2)));
  GraphDSeries::CreateGridProps(root, m_nodeShorts);
}

CMFCPropertyGridProperty* GraphDSeriesShorts::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                                  CMFCPropertyGridProperty* parent) {
  if (!pane) return parent;
  return pane->AddGroup_HEADING(parent, L"Shorts Data Series", L"Shorts data series display management");
}

// The label is switched together with the series, when there is one.
int GraphDSeriesShorts::ObjectEoD(int on) {
  if (GraphLabel* l = GetLabel()) l->ObjectEoD(on);
  return GraphDSeries::ObjectEoD(on);
}

// Gives null when there is no such label or it has another type, so callers test the result before
// use.
GraphLabelShorts* GraphDSeriesShorts::GetLabel() {
  return dynamic_cast<GraphLabelShorts*>(SelectLabel(L"Shorts", 0));
}

// Once Deltas has set limits, the range runs from the first to the last bar it took, for the unit
// it was last run on with limits. If no bar was taken both ends are the missing value; before any
// such run the base answers.
double GraphDSeriesShorts::ValueXmin() { return m_bTakenRange ? m_dTakenFrom : GraphDSeries::ValueXmin(); }
double GraphDSeriesShorts::ValueXmax() { return m_bTakenRange ? m_dTakenTo : GraphDSeries::ValueXmax(); }

void GraphDSeriesShorts::AppendOHLCvs(double date, wchar_t unit, double open, double high, double low, double close,
                                      double volume, double shorts, std::int32_t share) {
  // The share arrives in thousandths, so 1234 is kept as 1.234. The change stays 0 until Deltas
  // has run over the whole unit, because it depends on the neighbouring bars.
  auto it = NewBarItem<ShortsItem>(date, open, high, low, close, volume);
  it->value = it->shorts = shorts;
  it->PoT = share / 1000.0;
  it->delta = 0;
  // The unit may come as a letter or as the number itself: when the letter lookup gives 0, the low
  // byte is taken as the unit.
  const int fromLetter = PUnitsFromLetter(unit);
  it->nPUnits = static_cast<std::uint8_t>(fromLetter ? fromLetter : (unit & 0xFF));
  AddItem(std::move(it), true);
  m_index.Reset();  // a new data set may bring as many bars as the old one had
}

// --- recalculation ---------------------------------------------------------------------------------

void GraphDSeriesShorts::Deltas(int unit, bool minZero, bool setLimits) {
  // The kernel works on plain columns, so closes and positions are copied out, the changes
  // computed and then written back by the same index. With minZero set, negative positions are not
  // taken; with setLimits clear, only the changes are updated and the date and value ranges stay
  // as they were.
  const std::vector<ShortsItem*>& items = UnitItems(unit);
  std::vector<double> close(items.size()), shorts(items.size()), delta(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) close[i] = items[i]->close, shorts[i] = items[i]->shorts;
  volbars::ShortsDeltas(close, shorts, delta, minZero);
  double first = GDSET_MISSING, last = GDSET_MISSING;
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i]->delta = delta[i];
    // Only a bar with a positive close and a known position counts towards the date range. With
    // closes of 10, missing and 12 and all positions known, the range runs from the first bar to
    // the third; a missing close on the third would end it at the first.
    const bool taken = !IsMissing(close[i]) && close[i] > 0 && !IsMissing(shorts[i]) && (!minZero || shorts[i] >= 0);
    if (!taken) continue;
    if (IsMissing(first)) first = items[i]->date;
    last = items[i]->date;
  }
  if (!setLimits) return;
  m_bTakenRange = true;
  m_dTakenFrom = first;
  m_dTakenTo = last;
  // The unit's limits are 0 and 0 once any bar was taken; the visible pass sets the scale.
  if (IsMissing(first))
    SetUnitRange(unit, GDSET_MISSING, GDSET_MISSING);
  else
    SetUnitRange(unit, 0, 0);
}

// Full pass for one unit: the label is ensured, then changes and limits are made. Unit 0 and
// invalid units are ignored. A series with a source needs no changes per bar and goes to the
// column pass instead.
void GraphDSeriesShorts::RecalcDSetPUnits(int unit) {
  if (!IsValidPUnits(unit) || unit == 0) return;
  if (m_source) {
    RecalcDSetPUnits_PFigure(unit);
    return;
  }
  // The new label gets its properties under the series' node before it is handed over, so it is
  // never used unbound.
  EnsureLabel(L"Shorts", [&]() -> GraphPaneLabel* {
    auto* l = new GraphLabelShorts(this);
    l->CreateGridProps(GetParentObject(), m_nodeShorts);
    return l;
  });
  Deltas(unit, false, true);
}

// Repeats the changes for the shown unit only, this time leaving out negative positions, and keeps
// the limits set by the full pass.
void GraphDSeriesShorts::RecalcDSet_Deltas() {
  if (IsValidPUnits(m_nPUnits) && m_nPUnits) Deltas(m_nPUnits, true, false);
}

void GraphDSeriesShorts::RecalcDSetPUnits_PFigure(int unit) {
  if (!IsValidPUnits(unit) || unit == 0) return;
  // Cleared before anything is added, or a second recalculation would append the same columns
  // again. The unit was checked above, so the index is in range.
  m_columns[static_cast<std::size_t>(unit)].clear();
  EnsureLabel(L"Shorts", [&]() -> GraphPaneLabel* {
    auto* l = new GraphLabelShorts(this);
    l->CreateGridProps(GetParentObject(), m_nodeShorts);
    return l;
  });
  if (!m_source) return;
  std::vector<volbars::ColumnBar> bars;
  // Only the source's items of this unit are gathered, in the source's own order, and ColumnSums
  // turns them into one record per column.
  const std::size_t n = static_cast<std::size_t>(m_source->GetCount_());
  for (std::size_t i = 0; i < n; ++i) {
    const PFigureItem* it = m_source->Item(i);
    if (it->nPUnits == unit) bars.push_back({it->date, it->column, it->close, it->shorts, it->mark});
  }
  for (const volbars::ColumnSum& c : volbars::ColumnSums(bars)) {
    PFigureShortsItem r;
    r.nPUnits = static_cast<std::uint8_t>(unit);
    // The column's date fills all three date fields; the limits test firstDate and the legend
    // shows it.
    r.x = r.date = r.firstDate = c.date;
    r.column = c.column;
    r.value = r.total = c.total;
    r.up = c.up;
    r.down = c.down;
    r.kind = c.kind;
    // Negative means not drawn yet, and the legend passes over such columns.
    r.xDevice = -1;
    m_columns[static_cast<std::size_t>(unit)].push_back(r);
  }
}

// --- limits --------------------------------------------------------------------------------------------

void GraphDSeriesShorts::SummariseLimitsX_PFigure(double from, double to, double& yMin, double& yMax) {
  // Here `from` and `to` are compared with column numbers, not dates. The break at the first
  // column past `to` needs the columns in ascending order. Totals of 100, 250 and 180 in view give
  // a top of 250 and a bottom of 0, or of -250 in the opposing style.
  double high = GDSET_MISSING;
  for (const PFigureShortsItem& c : Columns(m_nPUnits)) {
    if (IsMissing(c.firstDate) || IsMissing(c.column)) continue;
    if (c.column < from) continue;
    if (c.column > to) break;
    if (IsMissing(high) || c.total > high) high = c.total;
  }
  yMax = high;
  // Nothing in view: both limits missing, never the negation of the missing value.
  yMin = IsMissing(high) ? GDSET_MISSING : GetDrawStyle() == DSSHORTS_OPPBARS ? -high : 0;
  GraphDSeries::SummariseLimitsX(from, to, yMin, yMax);
}

namespace {
// The unit's items from `from` on (dates ascend), stopping after `to`.
template <typename Fn>
void WalkView(const std::vector<ShortsItem*>& items, double from, double to, Fn&& fn) {
  // The binary search finds the first bar not before `from`, which works only on ascending dates.
  // A missing `from` starts at the first bar and a missing `to` runs to the end; a bar dated
  // exactly `to` is still visited.
  auto p = IsMissing(from) ? items.begin()
                           : std::lower_bound(items.begin(), items.end(), from,
                                              [](const ShortsItem* it, double d) { return it->date < d; });
  for (; p != items.end(); ++p) {
    if (!IsMissing(to) && (*p)->date > to) break;
    fn(**p);
  }
}
}  // namespace

// Shares of 0 or less are left out, as DoDraw_PoTotal draws no point for them. With nothing in
// view the top is handed on as missing while the bottom stays 0.
void GraphDSeriesShorts::SummariseLimitsX_PoTotal(double from, double to, double& yMin, double& yMax) {
  double high = GDSET_MISSING;
  WalkView(UnitItems(m_nPUnits), from, to, [&](const ShortsItem& it) {
    if (!IsMissing(it.PoT) && it.PoT > 0 && (IsMissing(high) || it.PoT > high)) high = it.PoT;
  });
  yMin = 0;
  yMax = high;
  GraphDSeries::SummariseLimitsX(from, to, yMin, yMax);
}

// Same rule as for the share, applied to the positions that DoDraw_Lines plots.
void GraphDSeriesShorts::SummariseLimitsX_Shorts(double from, double to, double& yMin, double& yMax) {
  double high = GDSET_MISSING;
  WalkView(UnitItems(m_nPUnits), from, to, [&](const ShortsItem& it) {
    if (!IsMissing(it.shorts) && it.shorts > 0 && (IsMissing(high) || it.shorts > high)) high = it.shorts;
  });
  yMin = 0;
  yMax = high;
  GraphDSeries::SummariseLimitsX(from, to, yMin, yMax);
}

// Each style is scaled by the value it draws: the share, the position, or for both bar styles the
// size of the change.
void GraphDSeriesShorts::SummariseLimitsX(double from, double to, double& yMin, double& yMax) {
  if (m_source) {
    SummariseLimitsX_PFigure(from, to, yMin, yMax);
    return;
  }
  // While new data still waits for recalculation the changes are stale, so the caller's limits are
  // left untouched.
  if (GetRecalcMask() & SERIES_RECALC_DATA) return;
  switch (GetDrawStyle()) {
    case DSSHORTS_POTOTAL: SummariseLimitsX_PoTotal(from, to, yMin, yMax); return;
    case DSSHORTS_LINE: SummariseLimitsX_Shorts(from, to, yMin, yMax); return;
    default: break;
  }
  // The larger of rises and falls sets the scale: changes of 300 and -500 give 500 as the top,
  // with 0 below for plain bars or -500 for opposing ones. Changes of 0 are skipped because
  // DrawBars paints nothing for them.
  double high = GDSET_MISSING;
  WalkView(UnitItems(m_nPUnits), from, to, [&](const ShortsItem& it) {
    if (it.delta != 0 && (IsMissing(high) || std::fabs(it.delta) > high)) high = std::fabs(it.delta);
  });
  yMax = high;
  if (GetDrawStyle() == DSSHORTS_OPPBARS)
    yMin = IsMissing(high) ? GDSET_MISSING : -high;  // nothing in view: both missing
  else
    yMin = 0;
  GraphDSeries::SummariseLimitsX(from, to, yMin, yMax);
}

// --- drawing ----------------------------------------------------------------------------------------------

template <typename Fn>
void GraphDSeriesShorts::ForEachDrawn(Fn&& fn) {
  double from = GDSET_MISSING, to = GDSET_MISSING;
  VisibleDates(from, to);
  const std::vector<ShortsItem*>& items = UnitItems(m_nPUnits);
  // All items are reset, not just those in view, so a bar that has scrolled out or is skipped does
  // not keep a position from an earlier paint.
  for (ShortsItem* it : items) it->xDevice = -1;
  // The view is applied only when both ends are known; otherwise the walk covers the whole unit.
  const bool clip = !IsMissing(from) && !IsMissing(to);
  auto p = clip ? std::lower_bound(items.begin(), items.end(), from,
                                   [](const ShortsItem* it, double d) { return it->date < d; })
                : items.begin();
  for (; p != items.end(); ++p) {
    ShortsItem* it = *p;
    if (IsMissing(it->date)) continue;
    if (clip && it->date > to) break;
    // A bar refused by the replay check is passed over with its position left at -1, and the walk
    // goes on.
    if (ReplayDiscontinueCheck(it)) continue;
    fn(it);
  }
}

void GraphDSeriesShorts::DoDraw(CDC* dc, plat::Graphics& gr) {
  if (m_source) {
    DoDraw_PFigure(dc, gr);
    return;
  }
  GraphLabelShorts* label = GetLabel();
  if (!label) return;
  // The state is cleared before painting, as each drawing passes its values to SetLast and the
  // last one drawn is what remains.
  label->ClearState();
  // The base goes first, so what it paints lies beneath the bars and lines; the point-and-figure
  // path calls it last.
  GraphDSeries::DoDraw(dc, gr);
  switch (GetDrawStyle()) {
    case DSSHORTS_LINE: DoDraw_Lines(dc, gr, label); break;
    case DSSHORTS_BARS: DoDraw_Bars(dc, gr, label); break;
    case DSSHORTS_OPPBARS: DoDraw_OppBars(dc, gr, label); break;
    case DSSHORTS_POTOTAL: DoDraw_PoTotal(dc, gr, label); break;
    default: break;
  }
}

// Serves both bar styles, which differ only in the height used. Changes of 300 and -200 reach 300
// and -200 when opposing, and 300 and 200 otherwise, where only pen and brush tell them apart.
// Decreases take the label's up settings and increases its down settings.
double GraphDSeriesShorts::DrawBars(plat::Graphics& gr, GraphLabelShorts& label, bool opposing) {
  SeriesAxes* axes = GetAxisMap();
  if (!axes) return label.LastValue();
  plat::GpPen buy, sell;
  GDIp_SetPenColor(buy, 255, 0x000000);
  GDIp_SetPen(buy, label.PenBarsUp());
  GDIp_SetPenColor(sell, 255, 0x0000FF);
  GDIp_SetPen(sell, label.PenBarsDown());
  const LOGBRUSHcrx buyRec = label.BrushUp(), sellRec = label.BrushDown();
  plat::GpBrush buyBrush, sellBrush;
  GDIp_SetBrush(buyBrush, buyRec);
  GDIp_SetBrush(sellBrush, sellRec);
  // Every bar has its foot on the zero line, so its pixel row is worked out once.
  const int zero = axes->Axis2devY(0);
  const int size = static_cast<int>(BarSize()), gap = static_cast<int>(BarGap());
  int edge = 0;
  ForEachDrawn([&](ShortsItem* it) {
    if (it->delta == 0) return;
    // Increases are short selling, decreases buying back.
    const bool selling = it->delta >= 0;
    const plat::GpPen& pen = selling ? sell : buy;
    const plat::GpBrush* brush =
        selling ? (sellRec.enabled ? &sellBrush : nullptr) : (buyRec.enabled ? &buyBrush : nullptr);
    // Left edges are rounded up and kept clear of the previous bar. With a size of 4 and a gap of
    // 1, a position of 10.0 gives 11 to 15 and moves the edge to 16. A next bar at 14 is pushed to
    // 17 and ends at 18, so it gets narrower. One at 15 would then start at 20, past its own end
    // of 19, and is held to 20.
    const int a = static_cast<int>(std::ceil(axes->Axis2devX_d(it->date) + 0.05));
    const int left = a > edge ? a : edge + 1;
    const int right = std::max(a + size, left);  // crowded bars never run back over the previous one
    GDIp_DrawRectangle(gr, pen, left, axes->Axis2devY(opposing ? it->delta : std::fabs(it->delta)), right, zero,
                       brush);
    // The item keeps the position that follows from its date, not the one it was pushed to.
    it->xDevice = a;
    edge = right + gap;
    label.SetLast(it->delta);
  });
  return label.LastValue();
}

double GraphDSeriesShorts::DoDraw_Bars(CDC*, plat::Graphics& gr, GraphLabelShorts* label) {
  return label ? DrawBars(gr, *label, false) : 0.0;
}

double GraphDSeriesShorts::DoDraw_OppBars(CDC*, plat::Graphics& gr, GraphLabelShorts* label) {
  return label ? DrawBars(gr, *label, true) : 0.0;
}

namespace {
// The up colour goes to the buy pen, which draws falling values, in line with DrawBars, where
// decreases take the up pen.
void LinePens(GraphLabelShorts& label, plat::GpPen& buy, plat::GpPen& sell) {
  const int w = label.LineWidth();
  GDIp_SetPen(buy, LOGPEN{0, {w, w}, label.ColorLineUp()});
  GDIp_SetPen(sell, LOGPEN{0, {w, w}, label.ColorLineDown()});
}
}  // namespace

// Joins the positions with segments, each coloured by the change of the bar at its right end. A
// missing position or one of 0 or less breaks the line: 100, 0, 120, 150 draws only the piece from
// 120 to 150.
double GraphDSeriesShorts::DoDraw_Lines(CDC*, plat::Graphics& gr, GraphLabelShorts* label) {
  SeriesAxes* axes = GetAxisMap();
  if (!axes || !label) return label ? label->LastValue() : 0.0;
  plat::GpPen buy, sell;
  LinePens(*label, buy, sell);
  const int centre = static_cast<int>(BarCenterOS());
  bool have = false;
  int px = 0, py = 0;
  ForEachDrawn([&](ShortsItem* it) {
    const int x = axes->Axis2devX(it->date) + centre;
    // Set before the test for a value, so a bar that breaks the line still has a position.
    it->xDevice = x;
    if (IsMissing(it->shorts) || !(it->shorts > 0)) {
      have = false;
      return;
    }
    const int y = axes->Axis2devY(it->shorts);
    // Set for every valid point, so a lone point that gets no segment still gives the label its
    // value.
    label->SetLast(it->shorts);
    if (have) gr.drawLine(it->delta >= 0 ? sell : buy, px, py, x, y);
    px = x, py = y, have = true;
  });
  return label->LastValue();
}

// Works like DoDraw_Lines, but the colour comes from comparing the share with the one drawn before
// it, since the stored change belongs to the positions. Shares of 2.0, 2.5 and 2.4 give a piece in
// the sell pen and then one in the buy pen; equal shares count as rising.
double GraphDSeriesShorts::DoDraw_PoTotal(CDC*, plat::Graphics& gr, GraphLabelShorts* label) {
  SeriesAxes* axes = GetAxisMap();
  if (!axes || !label) return label ? label->LastValue() : 0.0;
  plat::GpPen buy, sell;
  LinePens(*label, buy, sell);
  const int centre = static_cast<int>(BarCenterOS());
  bool have = false;
  int px = 0, py = 0;
  double lastDrawn = 0;  // survives breaks of the line
  ForEachDrawn([&](ShortsItem* it) {
    const int x = axes->Axis2devX(it->date) + centre;
    it->xDevice = x;
    if (IsMissing(it->PoT) || !(it->PoT > 0)) {
      have = false;
      return;
    }
    const int y = axes->Axis2devY(it->PoT);
    label->SetLast(it->PoT);
    if (have) gr.drawLine(it->PoT >= lastDrawn ? sell : buy, px, py, x, y);
    lastDrawn = it->PoT;
    px = x, py = y, have = true;
  });
  return label->LastValue();
}

// Paints the column records made by RecalcDSetPUnits_PFigure, not the series' own bars, so that
// pass must have run for the shown unit.
void GraphDSeriesShorts::DoDraw_PFigure(CDC* dc, plat::Graphics& gr) {
  GraphLabelShorts* label = GetLabel();
  SeriesAxes* axes = GetAxisMap();
  if (!label || !axes || !m_source) return;
  label->ClearState();
  GraphAxis* axisX = GetMapAxisX();
  const std::int32_t style = GetDrawStyle();
  LOGPEN upRec, downRec;
  PFigureColumnPens(axisX, *label, style == DSSHORTS_LINE, upRec, downRec);
  plat::GpPen up, down;
  GDIp_SetPen(up, upRec);
  GDIp_SetPen(down, downRec);
  const LOGBRUSHcrx upB = label->BrushUp(), downB = label->BrushDown();
  plat::GpBrush upBrush, downBrush;
  GDIp_SetBrush(upBrush, upB);
  GDIp_SetBrush(downBrush, downB);
  PFigureColumnPaint columns;
  // At most one of the three flags is set. The total-share style sets none of them, as the column
  // records carry no share.
  columns.bars = style == DSSHORTS_BARS;
  columns.opposing = style == DSSHORTS_OPPBARS;
  columns.line = style == DSSHORTS_LINE;
  columns.up = &up;
  columns.down = &down;
  // A brush that is switched off is handed on as null, just as in DrawBars.
  columns.upBrush = upB.enabled ? &upBrush : nullptr;
  columns.downBrush = downB.enabled ? &downBrush : nullptr;
  // A unit outside the table falls back to slot 0, which the column pass never fills because it
  // rejects unit 0. The replay date is handed on only while a replay cursor is set.
  DrawPFigureColumns(gr, *axes, m_columns[static_cast<std::size_t>(m_nPUnits < 6 ? m_nPUnits : 0)],
                     static_cast<int>(m_source->GetGridSize()), GetReplayCursor() ? GetReplayDate() : GDSET_MISSING,
                     columns, [&](double v) { label->SetLast(v); });
  // The source labels the horizontal axis with the form's own point-and-figure label. Without a
  // form the lookup is skipped and null is passed to the cast, so no axis labels are drawn.
  if (axisX)
    if (auto* pf = dynamic_cast<GraphLabelPFigure*>(m_pForm ? m_pForm->SelectLabel(L"PFigure", nullptr) : nullptr))
      m_source->DoDraw_LabelAxis(dc, gr, pf, axisX);
  GraphDSeries::DoDraw(dc, gr);
}

// --- legend and scripts ----------------------------------------------------------------------------------

std::vector<std::wstring> GraphDSeriesShorts::LegendLines(const ShortsItem* it, int mode, int y) {
  // Mode 11 writes the lines as script calls. For unit 1 and a position of 1500 the line is
  // "GetValue_d('Shorts',1,0)=1500" instead of "Shorts: 1500"; without a value it ends in "=null",
  // or in the bare colon.
  const bool script = mode == 11;
  const int u = m_nPUnits;
  std::vector<std::wstring> lines;
  lines.push_back(script ? L"DSeriesShorts" : L"Shorts");
  // Key and caption become part of the format string, so neither may contain a percent sign.
  auto line = [&](const wchar_t* key, const wchar_t* caption, double v, const wchar_t* fmt) {
    const bool has = it && !IsMissing(v);
    if (script)
      lines.push_back(has ? plat::wformat((std::wstring(L"GetValue_d('") + key + L"',%i,0)=" + fmt).c_str(), u, v)
                          : plat::wformat((std::wstring(L"GetValue_d('") + key + L"',%i,0)=null").c_str(), u));
    else
      lines.push_back(has ? plat::wformat((std::wstring(caption) + L": " + fmt).c_str(), v)
                          : std::wstring(caption) + L":");
  };
  line(L"Shorts", L"Shorts", it ? it->shorts : GDSET_MISSING, L"%.0f");
  line(L"PoT", L"PoT", it ? it->PoT : GDSET_MISSING, L"%.2f");
  line(L"Delta", L"Delta", it ? it->delta : GDSET_MISSING, L"%.0f");
  // Without an item the date is left empty, while the Y value still follows the pointer.
  const std::wstring date = it ? COleTime_Format(it->date, L"%d-%b-%Y") : std::wstring();
  lines.push_back(plat::wformat(L"Dte=%s  Y=%.2f", date.c_str(), Client2valueY(y)));
  return lines;
}

CPoint GraphDSeriesShorts::DoDrawLegend(CDC* dc, CPoint pt, const SLegendSize* size, int mode) {
  GraphDSeries::DoDrawLegend(dc, pt, size, mode);
  if (!dc) return pt;
  const ShortsItem* it = nullptr;
  // Declared outside the branch because `it` may point to it until the lines are built.
  ShortsItem shown;
  if (m_source) {
    // Columns are what this variant draws: report the nearest one drawn.
    const PFigureShortsItem* hit = nullptr;
    // Starts above any real distance, so the first drawn column is taken. Only a strictly smaller
    // distance replaces it: with columns at 40 and 60 and the pointer at 50, the one at 40 stays.
    int best = 1 << 30;
    for (const PFigureShortsItem& r : Columns(m_nPUnits)) {
      if (r.xDevice < 0) continue;
      const int d = std::abs(r.xDevice - pt.x);
      if (d < best) best = d, hit = &r;
    }
    if (hit) {
      // The column is dressed as an ordinary item so that LegendLines serves both variants. Its
      // change is the rises less the falls: 300 up and 100 down shows 200.
      shown.date = hit->firstDate;
      shown.shorts = hit->total;
      shown.delta = hit->up - hit->down;
      it = &shown;
    }
  } else {
    // The cast relies on every item of this series being made by AppendOHLCvs as a ShortsItem.
    it = static_cast<const ShortsItem*>(Client2DSetItem(pt.x));
  }
  return DrawLegendLines(dc, pt, LegendLines(it, mode, pt.y), size, 3);
}

// Style 0 asks for the current one; numbers outside 1 to 4 give the series' type name.
std::wstring GraphDSeriesShorts::GetDrawType_s(std::int32_t style) {
  switch (style ? style : GetDrawStyle()) {
    case 1: return L"Total";
    case 2: return L"Shorts";
    case 3: return L"OppShorts";
    case 4: return L"PoTotal";
    default: return m_strType;
  }
}

// The three names are matched without regard to case, and any other name, or null, goes to the
// base. An item that is not found gives the missing value, which the debug output shows as NULL,
// so scripts must expect it.
double GraphDSeriesShorts::GetValue_d(const wchar_t* name, int unit, int index) {
  int which = -1;
  if (name) {
    if (plat::iequals(name, L"Shorts"))
      which = 0;
    else if (plat::iequals(name, L"PoT"))
      which = 1;
    else if (plat::iequals(name, L"Delta"))
      which = 2;
  }
  if (which < 0) return GraphDSeries::GetValue_d(name, unit, index);
  const auto* it = static_cast<const ShortsItem*>(CA_SelectDSet(unit, index));
  const double v = !it ? GDSET_MISSING : which == 0 ? it->shorts : which == 1 ? it->PoT : it->delta;
  PythonDebugMsg(L"DSeriesShorts.GetValue_d('%s','%s',%i)\n\r", name, GetPUnits_s(unit), index);
  if (IsMissing(v))
    PythonDebugMsg(L"=NULL\n\r");
  else
    PythonDebugMsg(L"=%.2f\n\r", v);
  return v;
}

// Gives 0 for any name while the series has no label.
std::int32_t GraphDSeriesShorts::GetParam_i(const wchar_t* name) {
  if (!GetLabel()) return 0;
  return GraphDSeries::GetParam_i(name);
}
