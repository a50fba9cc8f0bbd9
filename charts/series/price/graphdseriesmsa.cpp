// Momentum-structure series: offsets from the base line, changes and move ages, Heikin-Ashi
// values, the six draw passes with the zero line, the inspection box and script values.
#include "charts/series/price/graphdseriesmsa.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

#include "charts/model/graphdraw.h"
#include "charts/model/graphdrawcolor.h"
#include "charts/model/graphformat.h"
#include "platform/text.h"

using plat::iequals;
using seriescalc::IsMissing;
using seriescalc::IsValidPUnits;

namespace {

plat::GpBrush SolidBrush(COLORREF c) {
  plat::GpBrush b;
  b.color = COLORREF2ARGB(c);
  return b;
}

}  // namespace

// The calculation type and style are set again in the body, once the base is complete. Calls made
// there reach the versions of this class or its bases, not those of a class derived from it.
GraphDSeriesMSA::GraphDSeriesMSA(const wchar_t* tag, DrawStyleMSA_e style)
    : GraphDSeriesSignal(tag, MSA_PRICE, style, 0) {
  m_strType = L"MSA";
  SetCalcType(MSA_PRICE);
  SetDrawStyle(style);
}

GraphDSeriesMSA::~GraphDSeriesMSA() = default;

void GraphDSeriesMSA::CreateGridProps(GraphObject* root, QevmsgField& parent) {
  // The node is declared only while the field is unseated, so building the settings again reuses
  // it, and the base's entries go beneath it.
  if (!m_nodeMSA.IsField()) m_nodeMSA.Seat(parent.DeclareItem(L"DSeriesMSA", QevmsgData(L"", hvx::kWText2)));
  GraphDSeriesSignal::CreateGridProps(root, m_nodeMSA);
}

void GraphDSeriesMSA::AppendOHLCv(double date, wchar_t unit, double open, double high, double low, double close,
                                  double volume) {
  auto it = NewBarItem<MSAItem>(date, open, high, low, close, volume);
  it->value = volume;
  // The unit letter is turned into the number that the recalculation and the draw passes compare
  // with, so a bar with a wrong unit would be skipped by both.
  it->nPUnits = static_cast<std::uint8_t>(PUnitsFromLetter(unit));
  // Ownership of the bar passes to the list here; the local pointer must not be used afterwards.
  AddItem(std::move(it), true);
}

GraphLabelMSA* GraphDSeriesMSA::GetLabel() { return dynamic_cast<GraphLabelMSA*>(SelectLabel(L"MSA", 0)); }

// --- recalculation ---------------------------------------------------------------------------

void GraphDSeriesMSA::RecalcDSetPUnits(int unit) {
  // Unit 0 is refused separately from the validity test, so no label is made and no bar is touched
  // for it.
  if (!IsValidPUnits(unit) || unit == 0) return;
  EnsureLabel(L"MSA", [&]() -> GraphPaneLabel* {
    auto* l = new GraphLabelMSA(this);
    l->CreateGridProps(this, m_nodeMSA);
    return l;
  });
  GraphLabelMSA* label = GetLabel();
  // The length of the base line's window, taken from the label, or 20 when there is none. It must
  // be at least 1, since the average below divides by the number of bars left in the window.
  const std::size_t n = static_cast<std::size_t>(label ? label->GetPeriods() : 20);
  // The two flags choose the scale of the offsets. Percent is tested first and wins when both are
  // set; with neither set, every offset stays missing.
  const std::int32_t type = GetCalcType();
  const bool percent = (type & MSA_PERCENT) != 0;
  const bool price = (type & MSA_PRICE) != 0;

  // Gathers the unit's bars in list order so that change and age can use the same index as items;
  // the three must keep equal length.
  std::vector<MSAItem*> items;
  ForEachOfUnit(unit, [&](GraphDSet* g) { items.push_back(static_cast<MSAItem*>(g)); });
  std::vector<double> change(items.size(), GDSET_MISSING);
  std::deque<const MSAItem*> window;
  double sum = 0.0, ymin = 0.0, ymax = 0.0;
  const MSAItem* prev = nullptr;
  for (std::size_t i = 0; i < items.size(); ++i) {
    MSAItem* it = items[i];
    // Every result is cleared before any test, so a bar skipped below does not keep figures from
    // an earlier recalculation.
    it->baseLine = it->openOfs = it->closeOfs = it->highOfs = it->lowOfs = GDSET_MISSING;
    it->calc = it->priceChange = it->percentChange = GDSET_MISSING;
    it->kind = 0;
    it->PBage = 0;
    // A bar without a close is left out of the window and does not become prev, so the next change
    // is measured from the last bar that had a close.
    if (IsMissing(it->close)) continue;
    if (!prev) {
      prev = it;  // the first close only opens the window for the next bar
      continue;
    }
    // The bar enters the window before the average is taken, so its own close is part of its base
    // line. The first close is never in the window. With 2 periods and closes 10, 12, 14 the
    // second bar has base 12 and offset 0, the third has base 13 and offset 1.
    window.push_back(it);
    sum += it->close;
    // The sum is kept running: closes leaving the window are subtracted, so the cost for each bar
    // does not grow with the period.
    while (window.size() > n) {
      sum -= window.front()->close;
      window.pop_front();
    }
    const double base = sum / static_cast<double>(window.size());
    it->baseLine = base;
    // Turns one price into its distance from the base line. With base 50 a price of 52 gives 2 in
    // price mode and 4 in percent mode. A missing price stays missing.
    auto offset = [&](double v) {
      if (IsMissing(v)) return GDSET_MISSING;
      if (percent) return base > 0.0 ? (v - base) / base * 100.0 : GDSET_MISSING;  // no base, no percent
      if (price) return v - base;
      return GDSET_MISSING;
    };
    it->openOfs = offset(it->open);
    it->highOfs = offset(it->high);
    it->lowOfs = offset(it->low);
    it->closeOfs = it->calc = offset(it->close);
    it->priceChange = change[i] = it->close - prev->close;
    // A previous close of zero has no percentage, so that figure stays missing while the plain
    // change is still set.
    if (prev->close != 0.0) it->percentChange = it->priceChange / prev->close * 100.0;
    if (IsMissing(ymin))
      ymin = it->lowOfs;
    else if (it->lowOfs < ymin)
      ymin = it->lowOfs;
    else if (it->highOfs > ymax)
      ymax = it->highOfs;
    // Bit 1 means the close offset is not below the previous one, bit 2 that it is, and 4 is added
    // when the bar opened above its close. A close offset of 1.5 after 2.0 with an open offset of
    // 1.8 gives 2 + 4 = 6. DrawCandles picks pen and fill from this.
    it->kind = (it->closeOfs >= prev->closeOfs ? 1 : 2) + (it->openOfs > it->closeOfs ? 4 : 0);
    prev = it;
  }
  std::vector<std::int32_t> age(items.size(), 0);
  // Ages are worked out in one go after the loop, because they depend on the whole run of changes;
  // bars without a change are still missing in that list.
  seriescalc::BarAge(change, age);
  for (std::size_t i = 0; i < items.size(); ++i) items[i]->PBage = age[i];
  SetUnitRange(unit, ymin, ymax);
  // Has to follow the main loop, since the candles are built from the offsets just stored.
  RecalcDSetPUnits_HA(unit);
  RecalcDSet_Signaline(unit);
}

void GraphDSeriesMSA::RecalcDSetPUnits_HA(int unit) {
  if (!IsValidPUnits(unit)) return;
  const MSAItem* prev = nullptr;
  ForEachOfUnit(unit, [&](GraphDSet* g) {
    auto* it = static_cast<MSAItem*>(g);
    it->haOpen = it->haClose = it->haHigh = it->haLow = GDSET_MISSING;
    it->haKind = 0;
    if (IsMissing(it->open) || IsMissing(it->high) || IsMissing(it->low) || IsMissing(it->close)) {
      // An incomplete bar breaks the chain, so the bar after it has no predecessor and gets no
      // candle.
      prev = nullptr;
      return;
    }
    if (prev) {
      // The first bar with a close has no offsets, so neither it nor its successor passes this
      // test. In an unbroken series the first candle therefore falls on the third bar.
      const bool whole = !IsMissing(it->openOfs) && !IsMissing(it->highOfs) && !IsMissing(it->lowOfs) &&
                         !IsMissing(it->closeOfs) && !IsMissing(prev->openOfs) && !IsMissing(prev->closeOfs);
      // Offsets that are missing give no candle (sums of missing values would not be finite).
      if (whole) {
        // For offsets open 1, high 4, low 0, close 3 after a bar with open -1 and close 1, haClose
        // is 2, haOpen is 0, haHigh is 4 and haLow is 0.
        it->haClose = (it->highOfs + it->openOfs + it->lowOfs + it->closeOfs) * 0.25;
        it->haOpen = (prev->closeOfs + prev->openOfs) * 0.5;
        it->haHigh = std::max({it->highOfs, it->haOpen, it->haClose});
        it->haLow = std::min({it->lowOfs, it->haOpen, it->haClose});
        it->haKind = (it->haClose >= prev->haClose ? 1 : 2) + (it->haOpen > it->haClose ? 4 : 0);
        const double top = std::max(it->haOpen, it->haClose), bottom = std::min(it->haOpen, it->haClose);
        it->haNoShadow = 0;
        // Comparing for exact equality works because haHigh and haLow are copies of one of the
        // compared values. The flag is 1 for a rising candle without shadows, 2 for a falling one
        // and 0 otherwise.
        if (it->haHigh == top && it->haLow == bottom)
          it->haNoShadow = it->haClose > it->haOpen ? 1 : it->haClose < it->haOpen ? 2 : 0;
      }
    }
    prev = it;
  });
}

void GraphDSeriesMSA::SummariseLimitsX(double from, double to, double& ymin, double& ymax) {
  ymin = ymax = GDSET_MISSING;
  if (GetRecalcMask() & SERIES_RECALC_DATA) return;
  bool first = true;
  for (std::size_t i = 0; i < m_items.GetCount(); ++i) {
    const auto* it = static_cast<const MSAItem*>(m_items[i]);
    // Only bars of the unit on show count, so the range changes with the unit. The break further
    // down expects those bars in ascending date order.
    if (it->nPUnits != m_nPUnits) continue;
    if (it->date <= 0 || it->date < from) continue;
    if (it->date > to) break;
    // Both offsets are needed; bars without a base line, such as the first of the series, do not
    // affect the range.
    if (IsMissing(it->lowOfs) || IsMissing(it->highOfs)) continue;
    if (first) {
      ymin = it->lowOfs, ymax = it->highOfs;
      first = false;
    } else {
      ymin = std::min(ymin, it->lowOfs);
      ymax = std::max(ymax, it->highOfs);
    }
  }
  // Widened only if a bar was found, so an empty view stays missing instead of becoming a range of
  // 0 to 0. Offsets from 1.2 to 3.5 give limits of 0 and 3.5.
  if (!first) {
    ymax = std::max(ymax, 0.0);  // the zero line is always inside
    ymin = std::min(ymin, 0.0);
  }
  GraphDSeries::SummariseLimitsX(from, to, ymin, ymax);
}

// --- drawing ---------------------------------------------------------------------------------

template <typename Fn>
void GraphDSeriesMSA::ForEachDrawn(Fn&& fn) {
  // The shared walk of the line, range and candle passes. It calls fn for bars of the shown unit
  // that are in view and not held back by the replay check. fn hears nothing of skipped bars, so a
  // pass that must react to them needs its own loop, as the step pass has.
  double from = GDSET_MISSING, to = GDSET_MISSING;
  VisibleDates(from, to);
  for (std::size_t i = 0; i < m_items.GetCount(); ++i) {
    auto* it = static_cast<MSAItem*>(m_items[i]);
    if (it->nPUnits != m_nPUnits) continue;
    // -1 marks the bar as not placed; fn has to set the real position.
    it->xDevice = -1;
    if (IsMissing(it->date) || OutsideView(it->date, from, to) || ReplayDiscontinueCheck(it)) continue;
    fn(it);
  }
}

void GraphDSeriesMSA::DoDraw(CDC* dc, plat::Graphics& gr) {
  std::int32_t style = GetDrawStyle();
  GraphDSeries::DoDraw(dc, gr);
  GraphLabelMSA* label = GetLabel();
  if (!label) return;
  label->ClearState();
  switch (style) {
    case DSMSA_LINE: case DSMSA_OHLC: case DSMSA_CANDLE: case DSMSA_HL: case DSMSA_HEIKINASHI: case DSMSA_STEPS:
      break;
    default:  // percent, bars and unknown styles have no pass of their own
      // The returned style is used from here on, and the series itself is changed too, so later
      // drawings start from a style that has a pass.
      style = SetDrawStyle(DSMSA_LINE);
      break;
  }
  // Bound after the fallback, so that the label's pens belong to the style really drawn, and
  // before the pass that reads them.
  label->BindDrawStyle();
  MSAItem* last = nullptr;
  switch (style) {
    case DSMSA_OHLC: last = DoDraw_OHLC(dc, gr, label); break;
    case DSMSA_CANDLE: last = DoDraw_Candles(dc, gr, label); break;
    case DSMSA_HL: last = DoDraw_HL(dc, gr, label); break;
    case DSMSA_HEIKINASHI: last = DoDraw_HeikinAshi(dc, gr, label); break;
    case DSMSA_STEPS: last = DoDraw_Step(dc, gr, label); break;
    default: last = DoDraw_Line(dc, gr, label); break;
  }
  // The legend takes the offset and age of the last bar in view, or zeros when the pass returned
  // none.
  label->SetLegend(last ? last->closeOfs : 0.0, last ? last->PBage : 0);
  // Drawn after the pass, so the zero line lies over the bars.
  DoDraw_CosmeticBars(gr, label);
}

MSAItem* GraphDSeriesMSA::DoDraw_Line(CDC* dc, plat::Graphics& gr, GraphLabelMSA* label) {
  SeriesAxes* axes = GetAxisMap();
  if (!axes || !label) return nullptr;
  const plat::GpPen up = GDIp_MitredPen(label->PenUp()), down = GDIp_MitredPen(label->PenDown());
  // Points are shifted by half a bar: a bar size of 5 gives (5 + 1) / 2 = 3 pixels.
  const int half = static_cast<int>((BarSize() + 1) / 2);
  MSAItem* last = nullptr;
  bool havePoint = false;
  int px = 0, py = 0;
  double prevValue = GDSET_MISSING;
  ForEachDrawn([&](MSAItem* it) {
    last = it;
    const int x = axes->Axis2devX(it->date);
    it->xDevice = x + half;
    // A single missing offset ends the line here, without any skip limit, and the next bar starts
    // a new stretch.
    if (IsMissing(it->closeOfs)) {
      havePoint = false;
      return;
    }
    const int y = axes->Axis2devY(it->closeOfs);
    // Each segment has its own pen, chosen by comparing its two ends; a level segment takes the up
    // pen.
    if (havePoint) gr.drawLine(prevValue <= it->closeOfs ? up : down, px + half, py, x + half, y);
    px = x, py = y, havePoint = true;
    prevValue = it->closeOfs;
  });
  if (last && !IsMissing(last->closeOfs)) label->SetLastValue(last->closeOfs);
  // Called after the segments, so the signal line is laid over them.
  DoDraw_Signaline(dc, gr);
  return last;
}

MSAItem* GraphDSeriesMSA::DoDraw_Step(CDC* dc, plat::Graphics& gr, GraphLabelMSA* label) {
  SeriesAxes* axes = GetAxisMap();
  if (!axes || !label) return nullptr;
  const plat::GpPen up = GDIp_MitredPen(label->PenUp()), down = GDIp_MitredPen(label->PenDown());
  double from = GDSET_MISSING, to = GDSET_MISSING;
  VisibleDates(from, to);
  MSAItem* last = nullptr;
  int px = -1, py = -1;
  // Walks the list itself instead of using ForEachDrawn, because a bar out of view must also clear
  // the previous point.
  for (std::size_t i = 0; i < m_items.GetCount(); ++i) {
    auto* it = static_cast<MSAItem*>(m_items[i]);
    if (it->nPUnits != m_nPUnits) continue;
    it->xDevice = -1;
    if (IsMissing(it->date) || OutsideView(it->date, from, to)) {
      px = py = -1;  // steps never bridge bars out of view
      continue;
    }
    if (ReplayDiscontinueCheck(it)) continue;
    last = it;
    const int x = axes->Axis2devX(it->date);
    it->xDevice = x;
    if (IsMissing(it->closeOfs)) continue;
    const int y = axes->Axis2devY(it->closeOfs);
    if (px != -1 || py != -1) {
      // The level part takes the up pen and the riser the down pen, whichever way the offset
      // moved. Bars without an offset leave the previous point in place, so the level runs on
      // across them.
      gr.drawLine(up, px, py, x, py);
      gr.drawLine(down, x, y, x, py);
    }
    px = x, py = y;
  }
  if (last && !IsMissing(last->closeOfs)) label->SetLastValue(last->closeOfs);
  DoDraw_Signaline(dc, gr);
  return last;
}

MSAItem* GraphDSeriesMSA::DoDraw_OHLC(CDC*, plat::Graphics& gr, GraphLabelMSA* label) {
  return DrawRanges(gr, label, true);
}

MSAItem* GraphDSeriesMSA::DoDraw_HL(CDC*, plat::Graphics& gr, GraphLabelMSA* label) {
  return DrawRanges(gr, label, false);
}

// Serves both the OHLC and the high-low style; ticks is the only difference between them.
MSAItem* GraphDSeriesMSA::DrawRanges(plat::Graphics& gr, GraphLabelMSA* label, bool ticks) {
  SeriesAxes* axes = GetAxisMap();
  if (!axes || !label) return nullptr;
  const plat::GpPen up = GDIp_MitredPen(label->PenUp()), down = GDIp_MitredPen(label->PenDown());
  MSAItem* last = nullptr;
  ForEachDrawn([&](MSAItem* it) {
    last = it;
    const int x = axes->Axis2devX(it->date);
    it->xDevice = x;
    // Without both ends there is no range to draw, but the bar has been placed and may still be
    // the one returned.
    if (IsMissing(it->highOfs) || IsMissing(it->lowOfs)) return;
    const plat::GpPen& pen = it->closeOfs >= it->openOfs ? up : down;
    gr.drawLine(pen, x, axes->Axis2devY(it->highOfs), x, axes->Axis2devY(it->lowOfs));
    if (!ticks) return;
    // Open and close are tested one by one, so a bar lacking one of them still shows the other.
    // The open's tick reaches 2 pixels to the left, the close's 2 to the right.
    if (!IsMissing(it->openOfs)) {
      const int y = axes->Axis2devY(it->openOfs);
      gr.drawLine(pen, x - 2, y, x, y);
    }
    if (!IsMissing(it->closeOfs)) {
      const int y = axes->Axis2devY(it->closeOfs);
      gr.drawLine(pen, x + 2, y, x, y);
    }
  });
  if (last && !IsMissing(last->closeOfs)) label->SetLastValue(last->closeOfs);
  return last;
}

MSAItem* GraphDSeriesMSA::DoDraw_Candles(CDC*, plat::Graphics& gr, GraphLabelMSA* label) {
  return DrawCandles(gr, label, false);
}

MSAItem* GraphDSeriesMSA::DoDraw_HeikinAshi(CDC*, plat::Graphics& gr, GraphLabelMSA* label) {
  return DrawCandles(gr, label, true);
}

// Draws plain candles from the offsets or Heikin-Ashi candles from the ha values; past the choice
// of the five inputs the steps are the same.
MSAItem* GraphDSeriesMSA::DrawCandles(plat::Graphics& gr, GraphLabelMSA* label, bool heikinAshi) {
  SeriesAxes* axes = GetAxisMap();
  if (!axes || !label) return nullptr;
  const plat::GpPen up = GDIp_MitredPen(label->PenUp()), down = GDIp_MitredPen(label->PenDown());
  const plat::GpBrush upBrush = SolidBrush(label->ColorUp()), downBrush = SolidBrush(label->ColorDown());
  const int size = static_cast<int>(BarSize()), gap = static_cast<int>(BarGap());
  int prevRight = 0;
  MSAItem* last = nullptr;
  ForEachDrawn([&](MSAItem* it) {
    last = it;
    const double open = heikinAshi ? it->haOpen : it->openOfs;
    const double close = heikinAshi ? it->haClose : it->closeOfs;
    const double high = heikinAshi ? it->haHigh : it->highOfs;
    const double low = heikinAshi ? it->haLow : it->lowOfs;
    const std::int32_t kind = heikinAshi ? it->haKind : it->kind;
    if (IsMissing(open) || IsMissing(close)) return;
    // Odd kinds, 1 and 5, take the up pen and the others the down pen. Only 5 and 6, bars that
    // opened above their close, are filled; 1 and 2 are passed a null brush.
    const plat::GpPen& pen = (kind & 1) ? up : down;
    const plat::GpBrush* brush = kind == 5 ? &upBrush : kind == 6 ? &downBrush : nullptr;
    const int yo = axes->Axis2devY(open), yc = axes->Axis2devY(close);
    // A missing high falls back to the open and a missing low to the close, so the shadow then
    // stays within the body.
    const int yh = IsMissing(high) ? yo : axes->Axis2devY(high);
    const int yl = IsMissing(low) ? yc : axes->Axis2devY(low);
    // Adding 0.05 before rounding up moves an exact 10.0 to 11, while 10.5 also gives 11.
    const int x0 = static_cast<int>(std::ceil(axes->Axis2devX_d(it->date) + 0.05));
    // Keeps a body clear of its left neighbour. With size 4 and gap 1, a candle at 11 sets
    // prevRight to 16; the next at 16 then starts at 17 and ends at 20, so it is narrower instead
    // of overlapping.
    const int left = x0 > prevRight ? x0 : prevRight + 1;
    const int right = x0 + size;
    const int mid = (left + right) / 2;
    // The two strokes run from high to close and from low to open, and together cover the whole
    // range. They come before the body so that a filled one covers them.
    gr.drawLine(pen, mid, yh, mid, yc);
    gr.drawLine(pen, mid, yl, mid, yo);
    // Open and close on the same pixel row leave no height for a rectangle, so a flat line stands
    // in for the body.
    if (yo == yc)
      gr.drawLine(pen, left, yo, right, yc);
    else
      GDIp_DrawRectangle(gr, pen, left, yo, right, yc, brush);
    prevRight = x0 + size + gap;
    it->xDevice = x0;
  });
  if (last) {
    const double v = heikinAshi ? last->haClose : last->closeOfs;
    if (!IsMissing(v)) label->SetLastValue(v);
  }
  return last;
}

void GraphDSeriesMSA::DoDraw_CosmeticBars(plat::Graphics& gr, GraphLabelMSA* label) {
  SeriesAxes* axes = GetAxisMap();
  if (!axes || !label) return;
  const LOGPENcrx rec = label->GetPenMedium();
  // The pen's flag switches the zero line off altogether.
  if (!rec.flag) return;
  plat::GpPen pen;
  GDIp_SetPen(pen, rec);
  double from = GDSET_MISSING, to = GDSET_MISSING;
  axes->ViewLimitsX(from, to);
  // The line spans the view from edge to edge, so both limits must be known.
  if (IsMissing(from) || IsMissing(to)) return;
  const int y = axes->Axis2devY(0.0);
  gr.drawLine(pen, axes->Axis2devX(from), y, axes->Axis2devX(to), y);
}

// --- inspection and script values ------------------------------------------------------------

CPoint GraphDSeriesMSA::DoDrawLegend(CDC* dc, CPoint pt, const SLegendSize* size, int mode) {
  GraphDSeries::DoDrawLegend(dc, pt, size, mode);
  if (!dc) return pt;
  const auto* it = static_cast<const MSAItem*>(Client2DSetItem(pt.x));
  // The age is shown only where a percentage change exists; for the first bar, or after a close of
  // zero, 0 is passed instead.
  const bool hasAge = it && !IsMissing(it->percentChange);
  const std::vector<std::wstring> lines =
      ChangeLegendLines(mode, L"MSA", L"DSeriesMSA",
                        {{L"PC:", L"PC", it ? it->percentChange : GDSET_MISSING},
                         {L"PD:", L"PD", it ? it->priceChange : GDSET_MISSING}},
                        it, hasAge, hasAge ? it->PBage : 0, pt.y);
  return DrawLegendLines(dc, pt, lines, size);
}

double GraphDSeriesMSA::GetValue_d(const wchar_t* name, int unit, int offset) {
  // Only PC and PD are answered here; a null or other name goes to the base before any bar is
  // looked up.
  if (!name || !(iequals(name, L"PC") || iequals(name, L"PD"))) return GraphDSeriesSignal::GetValue_d(name, unit, offset);
  const auto* it = static_cast<const MSAItem*>(CA_SelectDSet(unit, offset));
  if (!it) return GDSET_MISSING;
  const double v = iequals(name, L"PC") ? it->percentChange : it->priceChange;
  const std::wstring text = IsMissing(v) ? std::wstring(L"Nodata") : plat::wformat(L"%.2f", v);
  PythonDebugMsg(L"DSeriesMSA.GetValue_d('%s','%s',%i)=%s\n\r", name, GetPUnits_s(unit), offset, text.c_str());
  return v;
}

std::int32_t GraphDSeriesMSA::GetValue_i(const wchar_t* name, int unit, int offset) {
  if (!name || !iequals(name, L"PBage")) return GraphDSeriesSignal::GetValue_i(name, unit, offset);
  const auto* it = static_cast<const MSAItem*>(CA_SelectDSet(unit, offset));
  // No bar gives GDSET_NOINT, which differs from the 0 that the recalculation puts on a bar before
  // its age is known.
  if (!it) return GDSET_NOINT;
  PythonDebugMsg(L"DSeriesMSA.GetValue_i('%s','%s',%i)=%i\n\r", name, GetPUnits_s(unit), offset, it->PBage);
  return it->PBage;
}

std::int32_t GraphDSeriesMSA::GetParam_i(const wchar_t* name) {
  if (name && iequals(name, L"MSAperiods")) {
    GraphLabelMSA* label = GetLabel();
    // Reads 0 without a label, although the recalculation would work with 20 periods in that case.
    if (!label) return 0;
    const std::int32_t v = label->GetPeriods();
    PythonDebugMsg(L"DSeriesMSA.GetParam_i('%s')=%i\n\r", name, v);
    return v;
  }
  return GraphDSeriesSignal::GetParam_i(name);
}

double GraphDSeriesMSA::GetLastValue(const wchar_t* name) {
  if (!GetLastDSet()) return GDSET_MISSING;
  return GraphDSeriesSignal::GetLastValue(name);
}

double GraphDSeriesMSA::MapDate2value(double date, const wchar_t* key) {
  const auto* it = static_cast<const MSAItem*>(Date2DSetItem(date));
  // A date without a bar is left to the base rather than answered as missing.
  if (!it) return GraphDSeriesSignal::MapDate2value(date, key);
  // No key means the close offset, the value the line and step passes plot; an unknown key gives
  // 0.0.
  if (!key || !*key) return it->closeOfs;
  switch (key[0]) {
    case L'X':
    case L'D': return it->date;
    case L'Y':
    case L'M': return it->closeOfs;
    default: return 0.0;
  }
}
