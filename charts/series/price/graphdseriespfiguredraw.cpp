// Point-and-figure drawing: boxes as characters with month marks, year and row labels through the
// axes' label queue, the two histograms, the last-bar notice and the inspection legend.
#include <algorithm>
#include <array>
#include <cmath>

#include "charts/model/axis.h"
#include "charts/model/graphdraw.h"
#include "charts/model/graphformat.h"
#include "charts/series/price/graphdseriespfigure.h"
#include "charts/series/price/graphlabelpfigure.h"
#include "charts/series/volume/bands/graphdseriespbands.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "uihelpers/coletime.h"

using seriescalc::IsMissing;

namespace {

// Paints a point-and-figure chart and feeds its price-by-volume and price-by-shorts histograms.
// DoDraw runs the sequence: the histograms, then the box characters with their year and row
// labels, then a last-bar notice to the sink and the base drawing. Positions along X are columns
// and along Y box rows, both read from the items, so mark, box and column must have been computed
// beforehand. Histogram rows are kept between draws and rebuilt when the visible column range
// changes. The legend turns the pointer's row back into a price.
wchar_t MonthChar(int month) { return month <= 9 ? static_cast<wchar_t>(L'0' + month) : static_cast<wchar_t>(L'A' + month - 10); }

std::wstring YearText(int year, bool full) { return full ? plat::wformat(L"%i", year) : plat::wformat(L"%02i", year % 100); }

// Escapement of the axis's year labels by its orientation.
int YearEscapement(GraphAxis* axis) { return (axis->GetStyle() & 0x800) ? 900 : 0; }

}  // namespace

void GraphDSeriesPFigure::DoDraw(CDC* dc, plat::Graphics& gr) {
  GraphLabelPFigure* label = GetLabel();
  if (!label) return;
  label->ClearState();
  if (GraphAxis* x = GetMapAxisX()) x->SetDSeriesPretrans(this);
  if (GraphAxis* y = GetMapAxisY()) y->SetDSeriesPretrans(this);
  // The histograms go first so that the box characters written afterwards stay on top of the
  // shading.
  if (m_bPBV) DoDraw_PricebyVolume(dc, gr, label);
  if (m_bPBS) DoDraw_PricebyShorts(dc, gr, label);
  const PFigureItem* last = DoDraw_Boxes(dc, gr, label);
  // The summary describes the last bar drawn, not the last one held, so scrolling back changes it.
  // DoDraw_Boxes returns null when nothing was drawn.
  m_summary = SOHLCvSummaryOf(last, m_nPUnits);
  if (GetCStackSink()) {
    // A copy travels with the notice: the receiver may run after this series is gone.
    QevmsgField notice(L"SOHLCvSummary", QevmsgData(&m_summary, sizeof m_summary, hvx::kRecord));
    notice.r_Attr().DeclareItem(L"Tag", QevmsgData(GetTag(), hvx::kWText2));
    PostZypeerSnc(GetCStackSink(), SINK_SERIES_LASTBAR, notice, 0, 0);
  }
  GraphDSeries::DoDraw(dc, gr);
}

PFigureItem* GraphDSeriesPFigure::DoDraw_Boxes(CDC* dc, plat::Graphics& gr, GraphLabelPFigure* label) {
  SeriesAxes* axes = GetAxisMap();
  if (!dc || !label || !axes) return nullptr;
  SafeCDC safe(dc);
  double xMin, xMax, yMin, yMax;
  axes->ViewLimitsX(xMin, xMax);
  axes->ViewLimitsY(yMin, yMax);
  if (IsMissing(xMin) || IsMissing(xMax) || IsMissing(yMin) || IsMissing(yMax)) return nullptr;
  GraphAxis* axisX = GetMapAxisX();
  GraphAxis* axisY = GetMapAxisY();
  plat::FontHandle yearFont;
  if (axisX) yearFont = GraphAxis::MakeFont(axisX->LabelFont(1), dc->dpi(), YearEscapement(axisX));
  Zypc_vBlob<LOGFONTcrx>& boxRec = label->BoxFont();
  GraphAxis::PrepareFont(boxRec, 0);
  dc->selectFont(plat::Font::fromRecord(boxRec.Get(), dc->dpi()));
  dc->setBkMode(plat::TRANSPARENT);
  dc->setTextAlign(plat::TA_CENTER | plat::TA_BASELINE);
  std::optional<SafeLabelFlush> guard;
  if (axisX) guard.emplace(gr, axisX);
  const bool fullYears = axisX && (axisX->GetLabellings() & 0x80);
  // boxes stop below the free rows at the top; row labels run over all rows
  const double yTop = std::max(yMin, yMax - m_nFreeTopRows);
  const int half = static_cast<int>(m_nGridSize / 2);
  PFigureItem* prev = nullptr;
  int lastYear = 0, lastMonth = 0;
  wchar_t text[2] = {0, 0};
  for (std::size_t i = 0; i < m_items.GetCount(); ++i) {
    PFigureItem* it = Item(i);
    // Reset before the filter, so a bar that is skipped keeps -1 instead of the position of an
    // earlier draw.
    it->xDevice = -1;
    it->yDevice = -1;
    if (it->nPUnits != m_nPUnits || !it->mark || IsMissing(it->box) || ReplayDiscontinueCheck(it) ||
        it->column < xMin || it->column > xMax)
      continue;
    plat::DateParts p;
    int month = -1, year = -1;
    if (plat::ole_to_parts(it->date, p)) month = p.month, year = p.year;
    const int x = axes->Axis2devX(it->column);
    // The colour is set only where the mark changes, so nothing else in this loop may alter the
    // text colour of dc.
    if (!prev || prev->mark != it->mark) dc->setTextColor(it->mark == L'X' ? label->ColorUp() : label->ColorDown());
    // A bar that adds no box keeps the device row of the bar before it, since neither loop below
    // then runs.
    double y = prev ? prev->yDevice : -1;
    // Writes one box at the current y, which is captured by reference and must be set before the
    // call. The first box of a run carries the month when it differs from the last one marked: 9
    // shows as 9, 10 as A and 12 as C.
    auto write = [&](double t, bool first) {
      text[0] = first && month > 0 && month != lastMonth ? MonthChar(month) : it->mark;
      dc->textOut(x + half, static_cast<int>(y) - 1, std::wstring_view(text, 1));
    };
    // The first bar in view has no predecessor to start a run from, so only its own box is
    // written. lastMonth stays 0, which leaves the month mark to the next bar that adds boxes.
    if (!prev) {
      y = axes->Axis2devY(it->box);
      if (yMin <= it->box && it->box < yTop) {
        text[0] = it->mark;
        dc->textOut(x + half, static_cast<int>(y) - 1, std::wstring_view(text, 1));
      }
    } else {
      bool stepped = false;
      if (it->mark == L'X') {
        // Fills the rows after the previous box up to this one: from 10 to 13 it writes 11, 12 and
        // 13. The 0.001 keeps the last row when the box value falls slightly short of a whole
        // step. Rows only rise here, so the first one at yTop ends the loop.
        for (double t = prev->box + 1; t <= it->box + 0.001; t += 1) {
          y = axes->Axis2devY(t);
          if (t >= yTop) break;
          if (t >= yMin) write(t, !stepped);
          stepped = true;
        }
      } else {
        // Falling runs start one row below the previous box: from 13 to 10 it writes 12, 11 and
        // 10. Rows above the view are passed over rather than ending the loop, because later ones
        // may still come into sight.
        for (double t = prev->box - 1; t >= it->box - 0.001; t -= 1) {
          y = axes->Axis2devY(t);
          if (t < yTop) {
            if (t < yMin) break;
            write(t, !stepped);
          }
          stepped = true;
        }
      }
      // Only a bar that added boxes uses up its month. One that stays in its box leaves the mark
      // for the next bar that moves.
      if (stepped) lastMonth = month;
    }
    if (year != lastYear && axisX) {
      axisX->DoLabel(gr, yearFont, it->column, YearText(year, fullYears), 1, false);
      lastYear = year;
    }
    it->xDevice = x;
    it->yDevice = y;
    prev = it;
  }
  // The guard and the label font exist only when there is an X axis, so without one the rows get
  // no labels either.
  if (axisY && guard) {
    *guard = axisY;
    std::wstring rowText;
    // the label of the plot's top edge would be cut in half by the pane's border
    for (double v = yMin; v < yMax - 0.5; v += 1) {
      // The 0.001 keeps a row such as 11.9999 from being cut to 11 before it is turned into a
      // price.
      axisY->Encode(World2PreworldY(std::trunc(v + 0.001)), rowText);
      axisY->DoLabel(gr, yearFont, v, rowText, 1, false);
    }
  }
  return prev;
}

void GraphDSeriesPFigure::DoDraw_LabelAxis(CDC* dc, plat::Graphics& gr, GraphLabelPFigure*, GraphAxis* axis) {
  if (!dc || !axis) return;
  const double lo = axis->GetViewLimitMin(), hi = axis->GetViewLimitMax();
  if (IsMissing(lo) || IsMissing(hi)) return;
  const plat::FontHandle font = GraphAxis::MakeFont(axis->LabelFont(1), dc->dpi(), YearEscapement(axis));
  const bool full = axis->GetLabellings() & 0x80;
  int lastYear = 0;
  // A return inside the callback only skips one item. The bars pass the same tests as in
  // DoDraw_Boxes, so a year is labelled at the first column that shows a box of it.
  ForEachOfUnit(m_nPUnits, [&](GraphDSet* g) {
    auto* it = static_cast<PFigureItem*>(g);
    if (!it->mark || IsMissing(it->box) || ReplayDiscontinueCheck(it) || it->column < lo || it->column > hi) return;
    plat::DateParts p;
    const int year = plat::ole_to_parts(it->date, p) ? p.year : -1;
    if (year == lastYear) return;
    axis->DoLabel(gr, font, it->column, YearText(year, full), 1, false);
    lastYear = year;
  });
  axis->DoLabelFlush(gr);
}

// --- histograms ----------------------------------------------------------------------------------

void GraphDSeriesPFigure::RecalcHistogram(bool shorts, double a, double b, double extent) {
  std::vector<PFigurePBVItem>& rows = shorts ? m_pbsRows : m_pbvRows;
  rows.clear();
  std::array<double, kHistogramRows> up{}, down{};
  const double unitMin = ValueYmin(m_nPUnits);
  // Row 0 of the histogram is the whole row at or below the unit's lowest value, so a box of 12
  // over a base of 5 counts in row 7.
  const double base = IsMissing(unitMin) ? 0 : std::trunc(unitMin);
  double largest = 0;
  const PFigureItem* prev = nullptr;
  for (std::size_t i = 0; i < m_items.GetCount(); ++i) {
    const PFigureItem* it = Item(i);
    if (it->nPUnits != m_nPUnits) continue;
    const double amount = shorts ? it->shorts : it->volume;
    if (IsMissing(it->close) || IsMissing(amount)) continue;
    // Stopping here relies on the columns of a unit never decreasing in item order.
    if (it->column > b) break;
    // Bars left of the view add nothing but still become prev below, so the first visible bar is
    // compared with its true predecessor.
    if (it->column >= a && prev && !IsMissing(it->box)) {
      const double row = std::trunc(it->box) - base;
      if (row >= 0 && row < kHistogramRows) {
        const auto r = static_cast<std::size_t>(row);
        (it->close >= prev->close ? up : down)[r] += amount;
        largest = std::max(largest, up[r] + down[r]);
      }
    }
    prev = it;
  }
  // Nothing traded in view: no bars rather than a division by zero.
  if (largest <= 0) return;
  // Scales amounts to columns so that the largest row covers extent percent of the view. With 50
  // columns in view, a largest row of 2000 and an extent of 20, k is 0.005 and that row becomes 10
  // columns wide.
  const double k = extent * ((b - a) / largest) / 100.0;
  rows.resize(kHistogramRows);
  for (int i = 0; i < kHistogramRows; ++i) rows[i] = {base + i, base + i + 1, up[i] * k, down[i] * k};
}

namespace {

double LabelExtent(GraphPaneLabel* l) {
  // A missing label or one of another type gives an extent of 0, which makes every bar zero wide.
  auto* h = dynamic_cast<GraphLabelPBands*>(l);
  return h ? h->Extent() : 0;
}

}  // namespace

GraphPaneLabel* GraphDSeriesPFigure::EnsureHistogramLabel(bool shorts) {
  const wchar_t* tag = shorts ? L"PBS" : L"PBV";
  // An existing label is returned as it is; the factory below runs only when one has to be made.
  if (GraphPaneLabel* l = SelectLabel(tag, 0)) return l;
  return EnsureLabel(tag, [&]() -> GraphPaneLabel* {
    GraphLabelPBands* l = shorts ? static_cast<GraphLabelPBands*>(new GraphLabelPBS(this, 0))
                                      : static_cast<GraphLabelPBands*>(new GraphLabelPBV(this, 0));
    l->CreateGridProps(this, m_nodeOwn);
    return l;
  });
}

void GraphDSeriesPFigure::RecalcDSet_PricebyVolume(GraphLabelPFigure*) {
  double a = 0, b = 0;
  if (SeriesAxes* axes = GetAxisMap()) axes->ViewLimitsX(a, b);
  // Makes the label when it is missing, whereas DrawHistogram only looks for it and draws nothing
  // without it.
  RecalcHistogram(false, a, b, LabelExtent(EnsureHistogramLabel(false)));
}

void GraphDSeriesPFigure::RecalcDSet_PricebyShorts(GraphLabelPFigure*) {
  double a = 0, b = 0;
  if (SeriesAxes* axes = GetAxisMap()) axes->ViewLimitsX(a, b);
  RecalcHistogram(true, a, b, LabelExtent(EnsureHistogramLabel(true)));
}

void GraphDSeriesPFigure::DoDraw_PricebyVolume(CDC* dc, plat::Graphics& gr, GraphLabelPFigure*) {
  DrawHistogram(dc, gr, false);
}

void GraphDSeriesPFigure::DoDraw_PricebyShorts(CDC* dc, plat::Graphics& gr, GraphLabelPFigure*) {
  DrawHistogram(dc, gr, true);
}

void GraphDSeriesPFigure::DrawHistogram(CDC*, plat::Graphics& gr, bool shorts) {
  GraphPaneLabel* label = SelectLabel(shorts ? L"PBS" : L"PBV", 0);
  SeriesAxes* axes = GetAxisMap();
  if (!label || !axes) return;
  if (auto* l = dynamic_cast<GraphLabel*>(label)) l->ClearState();
  double a, b, lo, hi;
  axes->ViewLimitsX(a, b);
  axes->ViewLimitsY(lo, hi);
  double& from = shorts ? m_pbsFrom : m_pbvFrom;
  double& to = shorts ? m_pbsTo : m_pbvTo;
  // Rows are rebuilt only for a new column range. After a change of data or extent,
  // RecalcDSet_PricebyVolume or RecalcDSet_PricebyShorts has to be called, or the old rows are
  // drawn again.
  if (a != from || b != to) RecalcHistogram(shorts, a, b, LabelExtent(label));
  from = a, to = b;
  auto* hist = dynamic_cast<GraphLabelPBands*>(label);
  if (!hist) return;
  // The histograms always shade lightly, whatever the brushes' own opacity.
  plat::GpBrush buy, sell;
  buy.color = COLORREF2ARGB(hist->BrushBuy().lb.lbColor, 0x28);
  sell.color = COLORREF2ARGB(hist->BrushSell().lb.lbColor, 0x28);
  gr.setSmoothingMode(4);
  for (const PFigurePBVItem& r : shorts ? m_pbsRows : m_pbvRows) {
    if (!(r.lowerRow < hi && r.upperRow > lo)) continue;
    const int y1 = axes->Axis2devY(r.upperRow), y0 = axes->Axis2devY(r.lowerRow);
    // Both parts grow from the left edge of the view, the down amount following on from the up
    // amount.
    const int x0 = axes->Axis2devX(a), x1 = axes->Axis2devX(a + r.up), x2 = axes->Axis2devX(a + r.up + r.down);
    if (x1 != x0) {
      const plat::Point p[] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
      gr.fillPolygon(buy, p);
    }
    if (x2 != x1) {
      const plat::Point p[] = {{x1, y0}, {x1, y1}, {x2, y1}, {x2, y0}, {x1, y0}};
      gr.fillPolygon(sell, p);
    }
  }
}

// --- inspection legend ---------------------------------------------------------------------------

CPoint GraphDSeriesPFigure::DoDrawLegend(CDC* dc, CPoint pt, const SLegendSize* size, int mode) {
  GraphDSeries::DoDrawLegend(dc, pt, size, mode);
  if (!dc) return pt;
  const PFigureItem* it = Client2DSetItem(pt.x, pt.y);
  const int u = m_nPUnits;
  const bool script = mode == 11;
  const bool hasClose = it && !IsMissing(it->close);
  const bool hasVolume = it && !IsMissing(it->volume);
  std::vector<std::wstring> lines;
  lines.push_back(script ? L"DSeriesPFigure" : L"PFigure");
  if (script) {
    lines.push_back(hasClose ? plat::wformat(L"GetValue_d('Close',%i,0)=%.2f", u, it->close)
                             : plat::wformat(L"GetValue_i('Close',%i,0)=null", u));
    lines.push_back(hasVolume ? plat::wformat(L"GetValue_d('Volume',%i,0)=%.0f", u, it->volume)
                              : plat::wformat(L"GetValue_d('Volume',%i,0)=null", u));
  } else {
    lines.push_back(hasClose ? plat::wformat(L"Close: %.2f", it->close) : std::wstring(L"Close:"));
    lines.push_back(hasVolume ? plat::wformat(L"Volume: %.0f", it->volume) : std::wstring(L"Volume:"));
  }
  // An empty line stands in when no bar is under the pointer, so the legend keeps its four lines.
  lines.push_back(it ? plat::wformat(L"Dte=%ls  Y=%.2f", COleTime_Format(it->date, L"%d-%b-%Y").c_str(),
                                     World2PreworldY(Client2valueY(pt.y)))
                     : std::wstring());
  return DrawLegendLines(dc, pt, lines, size);
}
