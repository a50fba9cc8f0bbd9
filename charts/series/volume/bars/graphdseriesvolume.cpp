// Volume series: bars per unit, the three bar drawings, point-and-figure columns, limits, the
// inspection box and script values.
#include "charts/series/volume/bars/graphdseriesvolume.h"

#include <algorithm>
#include <cmath>
#include <functional>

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

// A null source gives a series of bars by date; with a source, recalculation, limits, drawing and
// legend all switch to one entry per point-and-figure column.
GraphDSeriesVolume::GraphDSeriesVolume(const wchar_t* tag, std::int32_t drawStyle, GraphDSeriesPFigure* source)
    : GraphDSeries(tag, 1, drawStyle, 0), m_source(source) {
  // Paired with the Release in the destructor; the series holds its own reference because it reads
  // the source on later recalculations and draws.
  if (m_source) m_source->AddRef();
  RenderDateSeriesSafe();
}

GraphDSeriesVolume::~GraphDSeriesVolume() {
  if (m_source) m_source->Release();
}

// Gives units 1 to 5 a provisional range of 0 to 10, which stands until RecalcDSetPUnits sets one
// from the volumes. The type string is also what GetDrawType_s returns for a style it doesn't
// know.
void GraphDSeriesVolume::RenderDateSeriesSafe() {
  m_strType = L"Volume";
  for (int u = 1; u <= 5; ++u) SetUnitRange(u, 0, 10);
}

void GraphDSeriesVolume::CreateGridProps(GraphObject* root, QevmsgField& parent) {
  // The node is seated once; a repeated call goes on with the existing one instead of declaring a
  // second item.
  if (!m_nodeVolume.IsField()) m_nodeVolume.Seat(parent.DeclareItem(L"DSeriesVolume", QevmsgData(L"", hvx::kWText2)));
  GraphDSeries::CreateGridProps(root, m_nodeVolume);
}

CMFCPropertyGridProperty* GraphDSeriesVolume::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                                  CMFCPropertyGridProperty* parent) {
  // Without a pane no heading is added, and the caller gets its own parent back to go on with.
  if (!pane) return parent;
  return pane->AddGroup_HEADING(parent, L"Volume Data Series", L"Volume data series display management");
}

int GraphDSeriesVolume::ObjectEoD(int on) {
  // The label may not exist yet, since it is created during recalculation. The result comes from
  // the base class alone.
  if (GraphLabel* l = GetLabel()) l->ObjectEoD(on);
  return GraphDSeries::ObjectEoD(on);
}

GraphLabelVolume* GraphDSeriesVolume::GetLabel() {
  // Null both when there is no such label and when the label found has another type, so callers
  // test the result.
  return dynamic_cast<GraphLabelVolume*>(SelectLabel(L"Volume", 0));
}

void GraphDSeriesVolume::AppendOHLCvs(double date, wchar_t unit, double open, double high, double low, double close,
                                      double volume, double shorts, std::int32_t) {
  AppendItem<VolumeItem>(
      [&](VolumeItem& it) {
        SetBar(it, date, open, high, low, close, volume);
        it.value = volume;
        it.shorts = shorts;
        // The unit may come as a letter or as a number. PUnitsFromLetter is tried first; when it
        // gives 0, the low byte of the argument is taken as the unit itself. AppendIntoOHLCv
        // depends on this, as it passes the stored number cast to wchar_t: unit 2 arrives as
        // character 2, not as the digit '2'.
        const int fromLetter = PUnitsFromLetter(unit);
        it.nPUnits = static_cast<std::uint8_t>(fromLetter ? fromLetter : (unit & 0xFF));
      },
      true);
  m_index.Reset();  // a new data set may bring as many bars as the old one had
}

// Replays each stored bar through the target's own AppendOHLCvs, so the target builds its own kind
// of item and the two series share none. Bars already in the target are not cleared here.
void GraphDSeriesVolume::AppendIntoOHLCv(GraphDSeries* target) {
  if (!target) return;
  for (std::size_t i = 0; i < m_items.GetCount(); ++i) {
    const auto* it = static_cast<const VolumeItem*>(m_items[i]);
    target->AppendOHLCvs(it->date, static_cast<wchar_t>(it->nPUnits), it->open, it->high, it->low, it->close,
                         it->volume, it->shorts, 0);
  }
  target->SetPUnits(m_nPUnits);
  // Marks the target's data as changed. While that flag is set, a volume series skips its limits
  // in SummariseLimitsX.
  target->SetRecalcMask(SERIES_RECALC_DATA, 0);
}

// --- recalculation ---------------------------------------------------------------------------------

void GraphDSeriesVolume::RecalcDSetPUnits(int unit) {
  if (!IsValidPUnits(unit) || unit == 0) return;
  if (m_source) {
    RecalcDSetPUnits_PFigure(unit);
    return;
  }
  // The label is created here and not while drawing: DoDraw only looks it up and draws nothing
  // when there is none.
  EnsureLabel(L"Volume", [&]() -> GraphPaneLabel* {
    auto* l = new GraphLabelVolume(this);
    l->CreateGridProps(GetParentObject(), m_nodeVolume);
    return l;
  });
  const std::vector<VolumeItem*>& items = UnitItems(unit);
  std::vector<double> volume(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) volume[i] = items[i]->volume;
  // The low end stays 0 in every style; the mirrored range for opposing bars is made in
  // SummariseLimitsX.
  SetUnitRange(unit, 0, volbars::VolumeUnitHigh(volume));
}

// Picks the source's items of this unit, lets ColumnSums total them by column, and stores one
// entry per total for limits, drawing and legend to read.
void GraphDSeriesVolume::RecalcDSetPUnits_PFigure(int unit) {
  if (!IsValidPUnits(unit) || unit == 0) return;
  // Cleared before the source is tested, so a call without a source leaves the unit empty instead
  // of holding old columns.
  m_columns[static_cast<std::size_t>(unit)].clear();
  EnsureLabel(L"Volume", [&]() -> GraphPaneLabel* {
    auto* l = new GraphLabelVolume(this);
    l->CreateGridProps(GetParentObject(), m_nodeVolume);
    return l;
  });
  if (!m_source) return;
  std::vector<volbars::ColumnBar> bars;
  const std::size_t n = static_cast<std::size_t>(m_source->GetCount_());
  bars.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const PFigureItem* it = m_source->Item(i);
    if (it->nPUnits == unit) bars.push_back({it->date, it->column, it->close, it->volume, it->mark});
  }
  for (const volbars::ColumnSum& c : volbars::ColumnSums(bars)) {
    PFigureVolumeItem r;
    r.nPUnits = static_cast<std::uint8_t>(unit);
    r.x = r.date = r.firstDate = c.date;
    r.column = c.column;
    // The same total goes into three fields because readers differ: the limits and the legend use
    // `total`, while `value` and `volume` keep the entry usable as an ordinary item.
    r.value = r.volume = r.total = c.total;
    r.up = c.up;
    r.down = c.down;
    r.kind = c.kind;
    // A negative position means not drawn yet; the legend skips such columns.
    r.xDevice = -1;
    m_columns[static_cast<std::size_t>(unit)].push_back(r);
  }
}

// Finds the highest volume in view. With a source, `from` and `to` are compared with column
// numbers, otherwise with dates. The top never falls below 100: volumes of 40 and 70 give 0 to
// 100, volumes of 40 and 250 give 0 to 250, or -250 to 250 for opposing bars.
void GraphDSeriesVolume::SummariseLimitsX(double from, double to, double& yMin, double& yMax) {
  // While a recalculation is pending the caller's yMin and yMax are left untouched.
  if (GetRecalcMask() & SERIES_RECALC_DATA) return;
  double low = 0, high = 100;
  auto widen = [&](double v) {
    low = std::min(low, v);
    high = std::max(high, v);
  };
  if (m_source) {
    for (const PFigureVolumeItem& c : Columns(m_nPUnits)) {
      if (IsMissing(c.firstDate) || IsMissing(c.column)) continue;
      if (c.column < from) continue;
      // Ending the loop here relies on columns being stored in ascending order. Entries with a
      // missing column are passed over first, so they can't end it early.
      if (c.column > to) break;
      widen(c.total);
    }
  } else {
    const std::vector<VolumeItem*>& items = UnitItems(m_nPUnits);
    // Dates ascend: the view's first bar is found by halving.
    auto first = std::lower_bound(items.begin(), items.end(), from,
                                  [](const VolumeItem* it, double d) { return it->date < d; });
    // A missing start means from the first bar; the search above compared dates with the missing
    // marker, so its result is replaced.
    if (IsMissing(from)) first = items.begin();
    for (auto p = first; p != items.end(); ++p) {
      const VolumeItem* it = *p;
      if (IsMissing(it->volume) || IsMissing(it->date)) continue;
      if (!IsMissing(to) && it->date > to) break;
      widen(it->volume);
    }
  }
  yMax = high;
  // Falling bars hang below zero in the opposing style, so the lower half needs as much room as
  // the upper.
  yMin = GetDrawStyle() == DSVOLUME_OPPBARS ? -high : 0;
  (void)low;
  GraphDSeries::SummariseLimitsX(from, to, yMin, yMax);
}

// --- drawing -----------------------------------------------------------------------------------------

bool GraphDSeriesVolume::HasShorts() const {
  // Looks at every bar of the current unit, not just those in view, so scrolling does not change
  // the answer.
  const std::vector<VolumeItem*>& items = UnitItems(m_nPUnits);
  return std::any_of(items.begin(), items.end(), [](const VolumeItem* it) { return !IsMissing(it->shorts) && it->shorts > 0; });
}

// Calls `fn` for the bars in view, in date order. The drawing styles share it, so clipping, replay
// and the reset of screen positions work alike in each.
template <typename Fn>
void GraphDSeriesVolume::ForEachDrawn(bool needVolume, Fn&& fn) {
  double from = GDSET_MISSING, to = GDSET_MISSING;
  VisibleDates(from, to);
  const std::vector<VolumeItem*>& items = UnitItems(m_nPUnits);
  // Bars outside the view are reset too; otherwise one that has scrolled out would keep the
  // position of an earlier draw.
  for (VolumeItem* it : items) it->xDevice = -1;
  // Clipping needs both ends; if either is missing the whole list is walked.
  const bool clip = !IsMissing(from) && !IsMissing(to);
  auto p = clip ? std::lower_bound(items.begin(), items.end(), from,
                                   [](const VolumeItem* it, double d) { return it->date < d; })
                : items.begin();
  for (; p != items.end(); ++p) {
    VolumeItem* it = *p;
    if (IsMissing(it->date)) continue;
    if (clip && it->date > to) break;
    // A bar held back by the replay check keeps its position of -1, as `fn` never sees it.
    if (ReplayDiscontinueCheck(it)) continue;
    // The line style passes false here, because it has to see a bar without volume in order to
    // break the line.
    if (needVolume && IsMissing(it->volume)) continue;
    fn(it);
  }
}

void GraphDSeriesVolume::DoDraw(CDC* dc, plat::Graphics& gr) {
  if (m_source) {
    DoDraw_PFigure(dc, gr);
    return;
  }
  GraphLabelVolume* label = GetLabel();
  if (!label) return;
  // Cleared before any bar is drawn, so the label's last volume comes from this draw. The base
  // class draws next, which puts the bars over anything it paints.
  label->ClearState();
  GraphDSeries::DoDraw(dc, gr);
  if (GraphAxis* x = GetMapAxisX()) x->SetDSeriesPretrans(nullptr);
  switch (GetDrawStyle()) {
    case DSVOLUME_BARS: DoDraw_Bars(dc, gr, label); break;
    case DSVOLUME_LINE: DoDraw_Lines(dc, gr, label); break;
    case DSVOLUME_OPPBARS: DoDraw_OppBars(dc, gr, label); break;
    default: break;
  }
}

namespace {

// The brushes are set up even when disabled; the two fill flags decide whether a drawing routine
// passes the brush or null.
struct BarPaint {
  plat::GpPen upPen, downPen;
  plat::GpBrush upBrush, downBrush;
  bool upFill = false, downFill = false;
};

BarPaint MakeBarPaint(const LOGPEN& up, const LOGPEN& down, const LOGBRUSHcrx& upBrush, const LOGBRUSHcrx& downBrush) {
  BarPaint p;
  // The default colour goes in before the label's pen record, so the record has the last word.
  GDIp_SetPenColor(p.upPen, 255, 0x000000);
  GDIp_SetPen(p.upPen, up);
  GDIp_SetPenColor(p.downPen, 255, 0x0000FF);
  GDIp_SetPen(p.downPen, down);
  GDIp_SetBrush(p.upBrush, upBrush);
  GDIp_SetBrush(p.downBrush, downBrush);
  p.upFill = upBrush.enabled != 0;
  p.downFill = downBrush.enabled != 0;
  return p;
}

}  // namespace

// Both bar styles: `opposing` hangs falling bars below the zero line.
static double DrawVolumeBars(GraphDSeriesVolume& s, plat::Graphics& gr, GraphLabelVolume& label, bool opposing,
                             SeriesAxes& axes, const std::function<void(const std::function<void(VolumeItem*)>&)>& each) {
  const BarPaint paint = MakeBarPaint(label.PenBarsUp(), label.PenBarsDown(), label.BrushUp(), label.BrushDown());
  // The zero line is the fixed edge of each bar; the other edge comes from the volume.
  const int zero = axes.Axis2devY(0);
  // The casts drop fractions: a bar size of 5.8 is drawn as 5.
  const int size = static_cast<int>(s.BarSize()), gap = static_cast<int>(s.BarGap());
  const bool shorts = label.Shorts() != 0;
  int edge = 0;
  // Holds the close of the last bar drawn, not of the last bar in the data, so skipped bars have
  // no say in the colour.
  double lastClose = GDSET_MISSING;
  bool first = true;
  each([&](VolumeItem* it) {
    // Colours follow the last bar drawn, so the first bar drawn is always rising.
    const bool rising = first || !(lastClose > it->close);
    const plat::GpPen& pen = rising ? paint.upPen : paint.downPen;
    const plat::GpBrush* brush = rising ? (paint.upFill ? &paint.upBrush : nullptr)
                                        : (paint.downFill ? &paint.downBrush : nullptr);
    // Only the drawn height changes sign: a falling bar of 500 reaches down to -500, while the
    // label still records 500.
    const double sign = opposing && !rising ? -1.0 : 1.0;
    // The small addition before rounding up moves a bar at exactly 10.0 to pixel 11, the same as
    // one at 10.3; 10.96 goes to 12.
    const int a = static_cast<int>(std::ceil(axes.Axis2devX_d(it->date) + 0.05));
    // Keeps bars from overlapping. With size 4 and gap 1, a bar at 11 covers 11 to 15 and sets
    // `edge` to 16. The next, due at 14, starts at 17 and ends at 18, so `edge` is 19. A third,
    // due at 15, starts at 20 and shrinks to a single line there.
    const int left = a > edge ? a : edge + 1;
    // Crowded bars never run back left over the previous one: at least a line at `left`.
    const int right = std::max(a + size, left);
    GDIp_DrawRectangle(gr, pen, left, axes.Axis2devY(sign * it->volume), right, zero, brush);
    // Drawn after the volume, from the same zero line and with the same width, so the short part
    // lies over the volume bar.
    if (shorts && !IsMissing(it->shorts) && it->shorts > 0)
      GDIp_DrawRectangle(gr, pen, left, axes.Axis2devY(sign * it->shorts), right, zero, brush);
    // Stores the position computed from the date, not `left`, so a bar pushed aside by its
    // neighbour still reports where its date lies.
    it->xDevice = a;
    edge = right + gap;
    label.SetLast(it->volume);
    if (opposing) label.SetLastShorts(it->shorts);
    lastClose = it->close;
    first = false;
  });
  return label.LastVolume();
}

// Without axes nothing is drawn, and the return value is the label's last volume, or 0 when there
// is no label either.
double GraphDSeriesVolume::DoDraw_Bars(CDC*, plat::Graphics& gr, GraphLabelVolume* label) {
  SeriesAxes* axes = GetAxisMap();
  if (!axes || !label) return label ? label->LastVolume() : 0.0;
  // Passing true leaves out bars without a volume, since they have no height to draw.
  return DrawVolumeBars(*this, gr, *label, false, *axes, [&](const std::function<void(VolumeItem*)>& f) {
    ForEachDrawn(true, f);
  });
}

// Differs from DoDraw_Bars only in the flag that sends falling bars below zero.
double GraphDSeriesVolume::DoDraw_OppBars(CDC*, plat::Graphics& gr, GraphLabelVolume* label) {
  SeriesAxes* axes = GetAxisMap();
  if (!axes || !label) return label ? label->LastVolume() : 0.0;
  return DrawVolumeBars(*this, gr, *label, true, *axes, [&](const std::function<void(VolumeItem*)>& f) {
    ForEachDrawn(true, f);
  });
}

double GraphDSeriesVolume::DoDraw_Lines(CDC*, plat::Graphics& gr, GraphLabelVolume* label) {
  SeriesAxes* axes = GetAxisMap();
  if (!axes || !label) return label ? label->LastVolume() : 0.0;
  LOGPEN upRec = label->PenLinesUp(), downRec = label->PenLinesDown();
  // The pen records supply the line style; width and colour are replaced by the label's separate
  // line settings. Windows reads only the x part of lopnWidth.
  upRec.lopnWidth = {label->LineWidth(), label->LineWidth()};
  downRec.lopnWidth = {label->LineWidth(), label->LineWidth()};
  upRec.lopnColor = label->ColorLineUp();
  downRec.lopnColor = label->ColorLineDown();
  plat::GpPen up, down;
  GDIp_SetPen(up, upRec);
  GDIp_SetPen(down, downRec);
  // Shifts each point right of its date's position; the bar styles store their positions without
  // this shift.
  const int centre = static_cast<int>(BarCenterOS());
  const bool shorts = label->Shorts() != 0;
  bool haveV = false, haveS = false, first = true;
  int vx = 0, vy = 0, sx = 0, sy = 0;
  double lastClose = GDSET_MISSING;
  ForEachDrawn(false, [&](VolumeItem* it) {
    const int x = axes->Axis2devX(it->date) + centre;
    // Set before the volume is tested, so a bar that leaves a gap still has a screen position.
    it->xDevice = x;
    if (IsMissing(it->volume)) {
      // A missing volume breaks both lines, and the next bar with a volume starts new ones. The
      // last close is kept, so that bar's colour is judged against the last bar that had a volume.
      haveV = haveS = false;
      return;
    }
    // A segment takes the colour of the bar it ends at. Closes of 10, 9, 9 give rising, falling,
    // rising, because an equal close counts as rising.
    const bool rising = first || !(lastClose > it->close);
    const plat::GpPen& pen = rising ? up : down;
    const int y = axes->Axis2devY(it->volume);
    // The first point after a start or a gap only sets the pen position, so a single bar between
    // two gaps leaves no mark.
    if (haveV) gr.drawLine(pen, vx, vy, x, y);
    vx = x, vy = y, haveV = true;
    if (shorts) {
      if (!IsMissing(it->shorts) && it->shorts > 0) {
        const int ys = axes->Axis2devY(it->shorts);
        if (haveS) gr.drawLine(pen, sx, sy, x, ys);
        sx = x, sy = ys, haveS = true;
      } else {
        // Ends the line of the shorts alone; the volume line runs on through this bar.
        haveS = false;
      }
    }
    label->SetLast(it->volume);
    lastClose = it->close;
    first = false;
  });
  return label->LastVolume();
}

void GraphDSeriesVolume::DoDraw_PFigure(CDC* dc, plat::Graphics& gr) {
  GraphLabelVolume* label = GetLabel();
  SeriesAxes* axes = GetAxisMap();
  if (!label || !axes || !m_source) return;
  label->ClearState();
  GraphAxis* axisX = GetMapAxisX();
  const std::int32_t style = GetDrawStyle();
  LOGPEN upRec, downRec;
  // Fills both pen records through its last two arguments; they have no usable content before this
  // call.
  PFigureColumnPens(axisX, *label, style == DSVOLUME_LINE, upRec, downRec);
  const BarPaint paint = MakeBarPaint(upRec, downRec, label->BrushUp(), label->BrushDown());
  PFigureColumnPaint columns;
  // At most one of the three flags is set; a style outside the known ones sets none.
  columns.bars = style == DSVOLUME_BARS;
  columns.opposing = style == DSVOLUME_OPPBARS;
  columns.line = style == DSVOLUME_LINE;
  columns.up = &paint.upPen;
  columns.down = &paint.downPen;
  columns.upBrush = paint.upFill ? &paint.upBrush : nullptr;
  columns.downBrush = paint.downFill ? &paint.downBrush : nullptr;
  // Units of 6 and above fall back to slot 0. The replay date is passed only while there is a
  // replay cursor; otherwise the missing marker stands for no limit.
  DrawPFigureColumns(gr, *axes, m_columns[static_cast<std::size_t>(m_nPUnits < 6 ? m_nPUnits : 0)],
                     static_cast<int>(m_source->GetGridSize()), GetReplayCursor() ? GetReplayDate() : GDSET_MISSING,
                     columns, [&](double v) { label->SetLast(v); });
  // The source draws its own axis labels here, and only if the form has a point-and-figure label
  // to take the settings from.
  if (axisX)
    if (auto* pf = dynamic_cast<GraphLabelPFigure*>(m_pForm ? m_pForm->SelectLabel(L"PFigure", nullptr) : nullptr))
      m_source->DoDraw_LabelAxis(dc, gr, pf, axisX);
  // Runs after the columns here, whereas DoDraw calls the base class before the bars.
  GraphDSeries::DoDraw(dc, gr);
}

// --- legend and scripts --------------------------------------------------------------------------

std::vector<std::wstring> GraphDSeriesVolume::LegendLines(const VolumeItem* it, int mode, int y) {
  // Mode 11 words the lines as script calls. For unit 2 and a volume of 1500 the second line reads
  // GetValue_d('Volume',2,0)=1500.
  const bool script = mode == 11;
  std::vector<std::wstring> lines;
  lines.push_back(script ? L"DSeriesVolume" : L"Volume");
  // A null item and a missing volume both give an empty value, but the line is still added. The
  // result therefore has three lines in every case, matching the 3 passed to DrawLegendLines.
  const bool has = it && !IsMissing(it->volume);
  if (script)
    lines.push_back(has ? plat::wformat(L"GetValue_d('Volume',%i,0)=%.0f", m_nPUnits, it->volume)
                        : plat::wformat(L"GetValue_d('Volume',%i,0)=null", m_nPUnits));
  else
    lines.push_back(has ? plat::wformat(L"Volume: %.0f", it->volume) : std::wstring(L"Volume:"));
  const std::wstring date = it ? COleTime_Format(it->date, L"%d-%b-%Y") : std::wstring();
  // The date belongs to the bar, while Y is the value at the cursor's height. A bar without volume
  // still shows its date.
  lines.push_back(plat::wformat(L"Dte=%s  Y=%.0f", date.c_str(), Client2valueY(y)));
  return lines;
}

CPoint GraphDSeriesVolume::DoDrawLegend(CDC* dc, CPoint pt, const SLegendSize* size, int mode) {
  if (m_source) return DoDrawLegend_PFigure(dc, pt, size, mode);
  GraphDSeries::DoDrawLegend(dc, pt, size, mode);
  // The base class is called first even without a device context; after that there is nothing to
  // draw on and the point goes back unchanged.
  if (!dc) return pt;
  const auto* it = static_cast<const VolumeItem*>(Client2DSetItem(pt.x));
  return DrawLegendLines(dc, pt, LegendLines(it, mode, pt.y), size, 3);
}

CPoint GraphDSeriesVolume::DoDrawLegend_PFigure(CDC* dc, CPoint pt, const SLegendSize* size, int mode) {
  GraphDSeries::DoDrawLegend(dc, pt, size, mode);
  if (!dc) return pt;
  // The bars of this series are never drawn here: report the column under the cursor instead,
  // as a bar of its first date with the column's total.
  const PFigureVolumeItem* hit = nullptr;
  // Starts above any real screen distance, so the first drawn column always counts. The nearest
  // column wins however far away it is, and a tie keeps the earlier one: with columns at 40 and 50
  // and the cursor at 45, the one at 40 is reported.
  int best = 1 << 30;
  for (const PFigureVolumeItem& r : Columns(m_nPUnits)) {
    if (r.xDevice < 0) continue;
    const int d = std::abs(r.xDevice - pt.x);
    if (d < best) best = d, hit = &r;
  }
  // A temporary bar filled with just the date and the volume, the two fields LegendLines reads.
  VolumeItem shown;
  if (hit) {
    shown.date = hit->firstDate;
    shown.volume = hit->total;
  }
  return DrawLegendLines(dc, pt, LegendLines(hit ? &shown : nullptr, mode, pt.y), size, 3);
}

// A style of 0 asks for the name of the current style.
std::wstring GraphDSeriesVolume::GetDrawType_s(std::int32_t style) {
  switch (style ? style : GetDrawStyle()) {
    case 1: return L"Total";
    case 2: return L"Shorts";
    case 3: return L"OppShorts";
    default: return m_strType;
  }
}

// The name is matched without regard to case, and other names go to the base class. If no bar is
// found the script gets the missing marker, not 0.
double GraphDSeriesVolume::GetValue_d(const wchar_t* name, int unit, int index) {
  if (!name || !plat::iequals(name, L"Volume")) return GraphDSeries::GetValue_d(name, unit, index);
  const auto* it = static_cast<const VolumeItem*>(CA_SelectDSet(unit, index));
  const double v = it ? it->volume : GDSET_MISSING;
  PythonDebugMsg(L"DSeriesVolume.GetValue_d('%s','%s',%i)=%.2f\n\r", name, GetPUnits_s(unit), index, v);
  return v;
}

// Until recalculation has created the label, each parameter reads as 0 and the base class is not
// asked.
std::int32_t GraphDSeriesVolume::GetParam_i(const wchar_t* name) {
  if (!GetLabel()) return 0;
  return GraphDSeries::GetParam_i(name);
}

// With a source the values come from the last column, chosen by the first letter of the name: D
// gives its first date, C or no name its total, other letters 0. The letters have to be capitals.
// Without columns the result is missing.
double GraphDSeriesVolume::GetLastValue(const wchar_t* name) {
  if (!m_source) return GraphDSeries::GetLastValue(name);
  const std::vector<PFigureVolumeItem>& cols = Columns(m_nPUnits);
  if (cols.empty()) return GDSET_MISSING;
  const wchar_t k = name ? name[0] : 0;
  if (k == L'D') return cols.back().firstDate;
  if (k == 0 || k == L'C') return cols.back().total;
  return 0;
}

// With a source there are no bars to look up by date, so the result is 0. A date without a bar
// gives the missing marker instead.
double GraphDSeriesVolume::MapDate2value(double date, const wchar_t* name) {
  if (m_source) return 0;
  const auto* it = static_cast<const VolumeItem*>(Date2DSetItem(date));
  if (!it) return GDSET_MISSING;
  const wchar_t k = name ? name[0] : 0;
  if (k == 0 || k == L'Y' || k == L'W') return it->volume;
  // Gives the date stored in the bar found, not the argument.
  if (k == L'X' || k == L'D') return it->date;
  return 0;
}
