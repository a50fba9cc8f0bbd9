// Price series: the drawing passes, the last-bar notice and the inspection box.
#include <cmath>

#include "charts/model/graphdraw.h"
#include "charts/model/graphformat.h"
#include "charts/series/price/graphdseriesohlcv.h"
#include "charts/series/price/graphlabelohlc.h"
#include "platform/text.h"

using seriescalc::IsMissing;
using seriescalc::IsValidPUnits;

namespace {

plat::GpPen PenOf(const LOGPEN& rec) {
  plat::GpPen p;
  GDIp_SetPen(p, rec);
  return p;
}

// Adds 0.05 and rounds up, so a position on a pixel boundary, or less than 0.05 under it, moves on
// to the next pixel: 10.0 gives 11, while 9.9 gives 10.
int CandleX(const SeriesAxes& axes, double date) { return static_cast<int>(std::ceil(axes.Axis2devX_d(date) + 0.05)); }

}  // namespace

// Hands fn the items a pass may draw, in stored order. Passes built on it never see the items left
// out, so one that must react to them, as DoDraw_Step does, needs its own loop.
template <typename Fn>
void GraphDSeriesOHLCv::ForEachDrawn(Fn&& fn) {
  double from = GDSET_MISSING, to = GDSET_MISSING;
  VisibleDates(from, to);
  for (std::size_t i = 0; i < m_items.GetCount(); ++i) {
    auto* it = static_cast<SOHLCvItem*>(m_items[i]);
    // Reset on every item before the filters, so bars of another unit or out of view keep no
    // position from an earlier drawing; the pass then sets it for those it places.
    it->xDevice = -1;
    if (it->nPUnits != m_nPUnits) continue;
    if (IsMissing(it->date) || OutsideView(it->date, from, to) || ReplayDiscontinueCheck(it)) continue;
    fn(it);
  }
}

// Readies the label, runs the one pass the style asks for and keeps the last item it returns as
// the summary. Without a label it stops early, and both the summary and the notice are left as
// they were.
void GraphDSeriesOHLCv::DoDraw(CDC* dc, plat::Graphics& gr) {
  GraphDSeries::DoDraw(dc, gr);
  GraphLabelOHLC* label = GetLabel();
  if (!label) return;
  label->ClearState();
  label->BindDrawStyle();
  SOHLCvItem* last = nullptr;
  switch (GetDrawStyle()) {
    case DSOHLCV_LINE: last = DoDraw_Line(dc, gr, label); break;
    case DSOHLCV_OHLC: last = DoDraw_OHLC(dc, gr, label); break;
    case DSOHLCV_CANDLE: last = DoDraw_Candles(dc, gr, label); break;
    case DSOHLCV_PERCENT: last = DoDraw_PChange(dc, gr, label); break;
    case DSOHLCV_HL: last = DoDraw_HL(dc, gr, label); break;
    case DSOHLCV_HEIKINASHI: last = DoDraw_HeikinAshi(dc, gr, label); break;
    case DSOHLCV_STEPS: last = DoDraw_Step(dc, gr, label); break;
    // A style without a pass here, such as DSOHLCV_BAR, leaves last null, so the summary holds the
    // unit and zeros.
    default: break;
  }
  m_summary = SOHLCvSummaryOf(last, m_nPUnits);
  // An overlay still updates its own summary but sends no notice.
  if (GetCStackSink() && !IsOverlay()) {
    // The notice is delivered later by the pump: it carries a copy of the summary, never an
    // address into a series that may be gone by then.
    QevmsgField notice(L"SOHLCvSummary", QevmsgData(&m_summary, sizeof m_summary, hvx::kRecord));
    notice.r_Attr().DeclareItem(L"Tag", QevmsgData(GetTag(), hvx::kWText2));
    PostZypeerSnc(GetCStackSink(), SINK_SERIES_LASTBAR, notice, 0, 0);
  }
}

SOHLCvItem* GraphDSeriesOHLCv::DoDraw_Line(CDC*, plat::Graphics& gr, GraphLabelOHLC* label) {
  SeriesAxes* axes = GetAxisMap();
  if (!axes || !label) return nullptr;
  const plat::GpPen pen = PenOf(label->PenUp());
  // Half a bar rounded up: sizes 7 and 8 both give 4.
  const int half = static_cast<int>((BarSize() + 1) >> 1);
  const std::uint32_t limit = label->SkipsLimit();
  std::uint32_t gaps = 0;
  SOHLCvItem* last = nullptr;
  DoDrawLineReset();
  ForEachDrawn([&](SOHLCvItem* it) {
    last = it;
    const int x = axes->Axis2devX(it->date);
    it->xDevice = x + half;
    if (IsMissing(it->close)) {
      // Up to limit missing closes in a row are bridged. With a limit of 2 the line runs on over
      // two such bars and is flushed at the third; with 0 the first one flushes it.
      if (++gaps > limit) DoDrawLineFlush(gr, pen, 1);
      return;
    }
    gaps = 0;
    DoDrawLine(gr, pen, x, axes->Axis2devY(it->close));
    // Set at every point, so when the last bars have no close the label keeps the latest one
    // drawn.
    label->SetLastValue(it->close);
  });
  DoDrawLineFlush(gr, pen, 1);
  if (last && !IsMissing(last->close)) label->SetLastValue(last->close);
  return last;
}

SOHLCvItem* GraphDSeriesOHLCv::DoDraw_OHLC(CDC*, plat::Graphics& gr, GraphLabelOHLC* label) {
  SeriesAxes* axes = GetAxisMap();
  if (!axes || !label) return nullptr;
  const plat::GpPen up = PenOf(label->PenUp()), down = PenOf(label->PenDown());
  const int half = static_cast<int>((BarSize() + 1) >> 1);
  // Tick length from the centre stem, less the gap and half the pen: size 9, gap 2 and line width
  // 2 give 9 - 2 - 1 = 6.
  const int tick = static_cast<int>(BarSize()) - static_cast<int>(BarGap()) - label->LineWidth() / 2;
  double prevClose = GDSET_MISSING;
  SOHLCvItem* last = nullptr;
  ForEachDrawn([&](SOHLCvItem* it) {
    // A bar without a full range is neither drawn nor reported as last, and its xDevice stays -1.
    if (IsMissing(it->high) || IsMissing(it->low)) return;
    const int c = axes->Axis2devX(it->date) + half;
    // Colour follows the close against the last close drawn in this pass, so a bar from 10 up to
    // 11 after a close of 12 counts as falling. The first bar in view has no such close and uses
    // its own open.
    const bool rising = IsMissing(prevClose) ? it->close >= it->open : it->close > prevClose;
    const plat::GpPen& pen = rising ? up : down;
    gr.drawLine(pen, c, axes->Axis2devY(it->high), c, axes->Axis2devY(it->low));
    if (!IsMissing(it->open)) {
      const int y = axes->Axis2devY(it->open);
      gr.drawLine(pen, c, y, c - tick, y);
    }
    if (!IsMissing(it->close)) {
      const int y = axes->Axis2devY(it->close);
      gr.drawLine(pen, c, y, c + tick, y);
      // Moved on only by a bar that has a close, so a gap leaves the older close as the measure.
      prevClose = it->close;
    }
    it->xDevice = c;
    last = it;
  });
  if (last && !IsMissing(last->close)) label->SetLastValue(last->close);
  return last;
}

// Serves both candle styles; ha picks which set of prices and flags is read from the items. Those
// must be up to date already, which the two callers see to.
SOHLCvItem* GraphDSeriesOHLCv::DrawCandles(CDC* dc, plat::Graphics& gr, GraphLabelOHLC* label, bool ha) {
  SeriesAxes* axes = GetAxisMap();
  if (!axes || !label) return nullptr;
  CDCp_SetClip(dc, 0);
  const std::int32_t width = label->LineWidth();
  plat::GpPen up = PenOf(label->PenUp()), down = PenOf(label->PenDown());
  up.width = down.width = static_cast<float>(width);
  const LOGBRUSHcrx upRec = label->BrushUp(), downRec = label->BrushDown();
  plat::GpBrush upBrush, downBrush;
  GDIp_SetBrush(upBrush, upRec);
  GDIp_SetBrush(downBrush, downRec);
  const plat::GpBrush black{0xFF000000};
  const int size = static_cast<int>(BarSize()), gap = static_cast<int>(BarGap());
  int edge = 0;
  SOHLCvItem* last = nullptr;
  ForEachDrawn([&](SOHLCvItem* it) {
    const double o = ha ? it->haOpen : it->open, c = ha ? it->haClose : it->close;
    const double h = ha ? it->haHigh : it->high, l = ha ? it->haLow : it->low;
    const int flags = ha ? it->haTrend : it->trend;
    // Also skips the first Heikin-Ashi bar of each run, which has no values.
    if (IsMissing(o) || IsMissing(c)) return;
    const int k = CandleX(*axes, it->date);
    // Keeps the body clear of the one before. With size 6 and gap 2, a candle at 10 spans 10 to 16
    // and sets edge to 18; the next, at 18, starts at 19. As edge begins at 0, a candle starting
    // left of the pane is cut to begin at 1.
    const int left = k > edge ? k : edge + 1;
    const int right = k + size;
    edge = k + size + gap;
    const int yo = axes->Axis2devY(o), yc = axes->Axis2devY(c);
    // A missing high or low is replaced by the open or close, which keeps that wick within the
    // body.
    const int yh = IsMissing(h) ? yo : axes->Axis2devY(h);
    const int yl = IsMissing(l) ? yc : axes->Axis2devY(l);
    const plat::GpPen& pen = (flags & 1) ? up : down;
    const plat::GpBrush* fill = nullptr;
    // Bit 1 picks the up pen, but the fill goes by the whole value: 5 is black, 6 takes the down
    // brush, and the rest, a plain 1 or 2 included, take the up brush. A disabled brush passes no
    // fill.
    if (flags == 5)
      fill = &black;
    else if (flags == 6)
      fill = downRec.enabled ? &downBrush : nullptr;
    else
      fill = upRec.enabled ? &upBrush : nullptr;
    const int m = (left + right) >> 1;
    const int top = yo < yc ? yo : yc, bottom = yo < yc ? yc : yo;
    // The wick is drawn in two pieces that stop at the body, so it does not cross an unfilled one.
    gr.drawLine(pen, m, yh, m, top);
    gr.drawLine(pen, m, yl, m, bottom);
    // Open and close on the same pixel row would give a rectangle of no height, so a flat line is
    // drawn.
    if (top == bottom)
      gr.drawLine(pen, left, top, right, bottom);
    else
      GDIp_DrawRectangle(gr, pen, left, top, right, bottom, fill);
    it->xDevice = k;
    last = it;
  });
  if (last) {
    const double c = ha ? last->haClose : last->close;
    if (!IsMissing(c)) label->SetLastValue(c);
  }
  return last;
}

SOHLCvItem* GraphDSeriesOHLCv::DoDraw_Candles(CDC* dc, plat::Graphics& gr, GraphLabelOHLC* label) {
  // The validity test must come first, as the unit is used as a shift count. Clearing the bit
  // makes the put-off pass run once, until a scanning recalculation sets it again.
  if (IsValidPUnits(m_nPUnits) && (m_marksLeft & (1u << m_nPUnits))) {
    m_marksLeft &= ~(1u << m_nPUnits);
    RecalcDSetPUnits_Marks(m_nPUnits);
  }
  return DrawCandles(dc, gr, label, false);
}

SOHLCvItem* GraphDSeriesOHLCv::DoDraw_HeikinAshi(CDC* dc, plat::Graphics& gr, GraphLabelOHLC* label) {
  // Same put-off scheme as for the candles, with its own bit, so drawing one style does not run
  // the other's pass.
  if (IsValidPUnits(m_nPUnits) && (m_haLeft & (1u << m_nPUnits))) {
    m_haLeft &= ~(1u << m_nPUnits);
    RecalcDSetPUnits_HA(m_nPUnits);
  }
  return DrawCandles(dc, gr, label, true);
}

// Draws nothing itself: it only places the items, finds the last one and gives the label its
// close.
SOHLCvItem* GraphDSeriesOHLCv::DoDraw_PChange(CDC*, plat::Graphics&, GraphLabelOHLC* label) {
  SeriesAxes* axes = GetAxisMap();
  if (!axes || !label) return nullptr;
  SOHLCvItem* last = nullptr;
  ForEachDrawn([&](SOHLCvItem* it) {
    it->xDevice = axes->Axis2devX(it->date);
    last = it;
  });
  if (last && !IsMissing(last->close)) label->SetLastValue(last->close);
  return last;
}

SOHLCvItem* GraphDSeriesOHLCv::DoDraw_HL(CDC*, plat::Graphics& gr, GraphLabelOHLC* label) {
  SeriesAxes* axes = GetAxisMap();
  if (!axes || !label) return nullptr;
  const plat::GpPen up = PenOf(label->PenUp()), down = PenOf(label->PenDown());
  double prevClose = GDSET_MISSING;
  bool hasPrev = false;
  SOHLCvItem* last = nullptr;
  ForEachDrawn([&](SOHLCvItem* it) {
    const int x = axes->Axis2devX(it->date);
    it->xDevice = x;
    // Taken before the range test, so unlike in the OHLC pass a bar without high or low still
    // counts as last and keeps its position.
    last = it;
    if (IsMissing(it->high) || IsMissing(it->low)) return;
    bool rising;
    if (!hasPrev || IsMissing(prevClose))
      rising = it->close >= it->open;
    else
      rising = it->close > prevClose;
    int yh = axes->Axis2devY(it->high), yl = axes->Axis2devY(it->low);
    // A bar whose high and low share a pixel row is stretched by one each way, 100 becoming 99 to
    // 101, so that it stays visible.
    if (yh == yl) --yh, ++yl;
    gr.drawLine(rising ? up : down, x, yh, x, yl);
    // Stored even when missing; the next bar then falls back on its own open, where the OHLC pass
    // would keep the older close.
    prevClose = it->close;
    hasPrev = true;
  });
  if (last && !IsMissing(last->close)) label->SetLastValue(last->close);
  return last;
}

SOHLCvItem* GraphDSeriesOHLCv::DoDraw_Step(CDC*, plat::Graphics& gr, GraphLabelOHLC* label) {
  SeriesAxes* axes = GetAxisMap();
  if (!axes || !label) return nullptr;
  plat::GpPen pen;
  // One pen for the whole line, in the up colour; steps are not coloured by direction.
  GDIp_SetPen(pen, LOGPEN{0, {label->LineWidth(), 1}, label->ColorUp()});
  double from = GDSET_MISSING, to = GDSET_MISSING;
  VisibleDates(from, to);
  bool havePrev = false;
  int px = -1, py = -1;
  SOHLCvItem* last = nullptr;
  // Walks the items itself because a bar of this unit that is undated or outside the view must
  // break the line, which ForEachDrawn would pass over unseen. A bar cut by replay or without a
  // close does not break it: the next step spans it.
  for (std::size_t i = 0; i < m_items.GetCount(); ++i) {
    auto* it = static_cast<SOHLCvItem*>(m_items[i]);
    it->xDevice = -1;
    if (it->nPUnits != m_nPUnits) continue;
    if (IsMissing(it->date) || OutsideView(it->date, from, to)) {
      havePrev = false;
      continue;
    }
    if (ReplayDiscontinueCheck(it)) continue;
    const int x = axes->Axis2devX(it->date);
    it->xDevice = x;
    last = it;
    if (IsMissing(it->close)) continue;
    const int y = axes->Axis2devY(it->close);
    // Runs level at the old close, then turns at the new bar: from (10,50) to (20,40) it draws 10
    // to 20 at height 50, then 50 to 40 at x 20. A negative px drops only the level part, a
    // negative py both.
    if (havePrev && py >= 0) {
      if (px >= 0) gr.drawLine(pen, px, py, x, py);
      gr.drawLine(pen, x, y, x, py);
    }
    px = x, py = y, havePrev = true;
  }
  if (last && !IsMissing(last->close)) label->SetLastValue(last->close);
  return last;
}

CPoint GraphDSeriesOHLCv::DoDrawLegend(CDC* dc, CPoint pt, const SLegendSize* size, int mode) {
  GraphDSeries::DoDrawLegend(dc, pt, size, mode);
  if (!dc) return pt;
  const auto* it = static_cast<const SOHLCvItem*>(Client2DSetItem(pt.x));
  const int u = m_nPUnits;
  // Mode 11 words each line as the script call that reads the value: an open of 12.5 in unit 3
  // reads "GetValue_d('Open',3,0)=12.50" instead of "Open: 12.50".
  const bool script = mode == 11;
  auto line = [&](const wchar_t* caption, const wchar_t* verb, const wchar_t* numFmt, double v, bool isCloseNull) {
    const bool has = it && !IsMissing(v);
    // Without a value the caption stands alone, so the box keeps the same eight lines wherever the
    // pointer is.
    if (!script) return has ? plat::wformat((std::wstring(caption) + L" " + numFmt).c_str(), v) : std::wstring(caption);
    if (has) return plat::wformat((std::wstring(L"GetValue_d('") + verb + L"',%i,0)=" + numFmt).c_str(), u, v);
    // The close line's null form reads GetValue_i, as scripts have always seen it.
    return plat::wformat((std::wstring(isCloseNull ? L"GetValue_i('" : L"GetValue_d('") + verb + L"',%i,0)=null").c_str(),
                         u);
  };
  std::vector<std::wstring> lines;
  lines.push_back(script ? L"DSeriesOHLC" : L"OHLCvs");
  lines.push_back(line(L"Open:", L"Open", L"%.2f", it ? it->open : GDSET_MISSING, false));
  lines.push_back(line(L"High:", L"High", L"%.2f", it ? it->high : GDSET_MISSING, false));
  lines.push_back(line(L"Low:", L"Low", L"%.2f", it ? it->low : GDSET_MISSING, false));
  lines.push_back(line(L"Close:", L"Close", L"%.2f", it ? it->close : GDSET_MISSING, true));
  lines.push_back(line(L"Volume:", L"Volume", L"%.0f", it ? it->volume : GDSET_MISSING, false));
  lines.push_back(line(L"Shorts:", L"Shorts", L"%.0f", it ? it->shorts : GDSET_MISSING, false));
  // The date is the bar's, but Y is the value at the pointer's height, not a price of the bar.
  lines.push_back(it ? plat::wformat(L"Dte=%s Y=%.2f", COleTime_Format(it->date, L"%d-%b-%Y").c_str(),
                                     Client2valueY(pt.y))
                     : std::wstring());
  return DrawLegendLines(dc, pt, lines, size);
}
