// Series base: the shared polyline batch, clipping, signal markers, split notes, the legend box
// and the draw settings.
#include <algorithm>
#include <cstring>
#include <vector>

#include "charts/model/graphdraw.h"
#include "charts/model/graphformat.h"
#include "charts/model/ohlcvsdset.h"
#include "charts/series/base/graphdseries.h"
#include "platform/text.h"

namespace {
// One per process: every line of every series passes through it, so drawing allocates nothing.
plat::Point g_linePts[GraphDSeries::kLineBatch];
// Points waiting in g_linePts. The count outlives a call, so a new line has to start from zero,
// through a reset or a flush with reset set, or it would be joined to the end of the line before.
std::uint32_t g_lineCount = 0;
}  // namespace

// Drops the waiting points without drawing them.
int GraphDSeries::DoDrawLineReset() {
  g_lineCount = 0;
  return 1;
}

// Adds a point and draws only when the batch is already full. The last point drawn then moves to
// the front, so the next batch starts where this one ended and the line shows no gap. With a batch
// of 4, the fifth call draws points 1 to 4, keeps point 4, stores point 5 and returns 2. What is
// left over appears only after DoDrawLineFlush.
std::uint32_t GraphDSeries::DoDrawLine(plat::Graphics& gr, const plat::GpPen& pen, int x, int y) {
  if (g_lineCount >= kLineBatch) {
    gr.drawLines(pen, std::span<const plat::Point>(g_linePts, g_lineCount));
    if (g_lineCount >= 2) {
      g_linePts[0] = g_linePts[g_lineCount - 1];
      g_lineCount = 1;
    } else {
      g_lineCount = 0;
    }
  }
  g_linePts[g_lineCount++] = plat::Point{x, y};
  return g_lineCount;
}

// Draws what is waiting. With reset set the line ends here; without it the last point stays as the
// start of the next stretch, which may then use another pen. The result is 0 when there were fewer
// than two points to continue from, and a lone point is dropped.
int GraphDSeries::DoDrawLineFlush(plat::Graphics& gr, const plat::GpPen& pen, int reset) {
  if (g_lineCount > 0) gr.drawLines(pen, std::span<const plat::Point>(g_linePts, g_lineCount));
  if (reset) {
    g_lineCount = 0;
    return 1;
  }
  if (g_lineCount < 2) {
    g_lineCount = 0;
    return 0;
  }
  g_linePts[0] = g_linePts[g_lineCount - 1];
  g_lineCount = 1;
  return 1;
}

CRect GraphDSeries::GDIp_GetClip() const { return FormPlotRect(); }

void GraphDSeries::CDCp_SetClip(CDC* dc, int whole) {
  if (!dc || !m_pForm) return;
  dc->setClip(whole ? FormObjectRect() : FormPlotRect());
}

void GraphDSeries::GDIp_SetClip(plat::Graphics& gr) {
  if (m_pForm) gr.setClip(FormPlotRect());
}

// A repaint makes the pixels saved under the legend stale, so they are thrown away rather than
// restored. Clearing the font makes the next DoDrawLegend build it again from the current record
// and resolution.
void GraphDSeries::DoDraw(CDC*, plat::Graphics&) {
  if (m_pLegendBkg) m_pLegendBkg->Empty();
  m_legendFont.reset();
}

// A signal holds two line segments, A and B, over the same two dates, and its circle goes where
// they cross. With A running from y 100 to 200 and B from 200 to 100 between x 50 and 60, the mark
// falls at 55,150 before the bar-centre shift.
void GraphDSeries::DoDraw_Signals(CDC*, plat::Graphics& gr) {
  SeriesAxes* axes = GetAxisMap();
  if (!axes) return;
  double from = GDSET_MISSING, to = GDSET_MISSING;
  axes->ViewLimitsX(from, to);
  const int centre = static_cast<int>(BarCenterOS());
  auto drawList = [&](const std::vector<_STradeSignal>& list, const LOGPEN& rec) {
    plat::GpPen pen;
    GDIp_SetPen(pen, rec);
    for (const _STradeSignal& s : list) {
      if (s.nPUnits != m_nPUnits) continue;
      // Skips a signal only when its whole span lies outside the view; one that straddles an edge
      // is still tried.
      if (from > s.date2 || s.date1 > to) continue;
      // The crossing is known only once its second bar exists, so replay hides it until that date
      // is reached.
      if (m_bReplayCursor && s.date2 > m_dReplayDate) continue;
      const double x1 = axes->Axis2devX(s.date1), x2 = axes->Axis2devX(s.date2);
      double x = 0, y = 0;
      // Intersecting in device coordinates, not in values, keeps the mark on the lines as drawn
      // even when an axis is not linear.
      if (!LineIntersection(x1, axes->Axis2devY(s.valueA1), x2, axes->Axis2devY(s.valueA2), x1,
                            axes->Axis2devY(s.valueB1), x2, axes->Axis2devY(s.valueB2), x, y))
        continue;
      GDIp_FillCircle(gr, pen, static_cast<int>(x + 0.5) + centre, static_cast<int>(y), m_nSignalRadius.Get());
    }
  };
  if (m_bBuySignals.Get() && !m_buySignals.empty()) drawList(m_buySignals, m_penBuy.Get());
  if (m_bSellSignals.Get() && !m_sellSignals.empty()) drawList(m_sellSignals, m_penSell.Get());
}

// Works on copies, because the other overload writes into the font record it is given. The copies
// are not const, so this call picks that overload and does not recurse.
void GraphDSeries::DoDrawSplits(CDC* dc, plat::Graphics& gr, const LOGPENcrx& pen, const LOGFONTcrx& font,
                                DWORD flags) {
  LOGPENcrx p = pen;
  LOGFONTcrx f = font;
  DoDrawSplits(dc, gr, p, f, flags);
}

// Marks each visible split of this unit with a vertical line over the height of the view and a
// note written along it. The font record may be changed, so pass the stored one only if that is
// meant.
void GraphDSeries::DoDrawSplits(CDC* dc, plat::Graphics& gr, LOGPENcrx& penRec, LOGFONTcrx& fontRec, DWORD flags) {
  SeriesAxes* axes = GetAxisMap();
  if (m_bOverlay || !m_pForm || !axes) return;
  GraphOHLCvsDSet* set = FormDSet();
  if (!set || !set->EnumSplits()) return;
  double from = GDSET_MISSING, to = GDSET_MISSING, vlo = 0, vhi = 0;
  axes->ViewLimitsX(from, to);
  axes->ViewLimitsY(vlo, vhi);
  plat::GpPen pen;
  GDIp_SetPen(pen, penRec);
  // The record is the chart's stored value: touching it unchanged would mark the workspace
  // modified on every repaint.
  if (fontRec.lf.lfOutPrecision != 7) fontRec.lf.lfOutPrecision = 7;
  if (fontRec.lf.lfQuality != 2) fontRec.lf.lfQuality = 2;
  const plat::FontHandle font = plat::Font::fromRecord(fontRec, dc ? dc->dpi() : 96);
  plat::GpBrush brush{COLORREF2ARGB(fontRec.textColor)};
  const int lineHeight = GDIp_GetFontHeight(&gr, font);
  for (POSITION pos = set->EnumSplits(); pos;) {
    const OHLCvsSplit* s = set->GetNextSplit(pos);
    if (s->nPUnits != m_nPUnits || s->date < from || s->date > to) continue;
    const int x = axes->Axis2devX(s->date);
    const int yLow = axes->Axis2devY(vlo), yHigh = axes->Axis2devY(vhi);
    gr.drawLine(pen, x, yLow, x, yHigh);
    std::wstring text;
    wchar_t buf[128];
    // Kind 1 with before 1 and after 4 reads "Split 1 into 4". A kind not listed prints all three
    // numbers.
    switch (s->kind) {
      case 1: std::swprintf(buf, 128, L"Split %u into %u", s->before, s->after); break;
      case 2: std::swprintf(buf, 128, L"Consolidate %u from %u", s->before, s->after); break;
      case 3: std::swprintf(buf, 128, L"Demerger ratio %.3f", s->factor); break;
      default: std::swprintf(buf, 128, L"Before %u After %u Ratio %.3f", s->before, s->after, s->factor); break;
    }
    text = buf;
    const int width = GDIp_MeasureStringWidth(gr, text, font);
    int y;
    // The offsets count on text that runs upward from y. With yLow 400, yHigh 100 and a width of
    // 60, flag 0x40 starts at 400, 0x80 at 160 and neither at 280, which centres the note. If both
    // flags are set, 0x40 wins.
    if (flags & 0x40)
      y = yLow;
    else if (flags & 0x80)
      y = yHigh + width;
    else
      y = (yLow + yHigh) / 2 + width / 2;
    GDIp_DrawStringPortrait(gr, text, font,
                            plat::PointF{static_cast<float>(x - lineHeight), static_cast<float>(y)}, &brush, 0);
  }
}

// Only readies the DC with the legend font and colour, and returns the point as it came. The font
// is kept between calls until DoDraw clears it.
CPoint GraphDSeries::DoDrawLegend(CDC* dc, CPoint pt, const SLegendSize*, int) {
  if (!dc) return pt;
  if (!m_legendFont) m_legendFont = plat::Font::fromRecord(m_fontLegend.Get(), dc->dpi());
  dc->selectFont(m_legendFont);
  dc->setTextColor(m_fontLegend.Get().textColor);
  return pt;
}

// Places the legend box and returns its centre, not its corner. The box moves from the point
// towards the middle of the object, then is pushed back inside the edges. In an 800 by 600 object
// at the origin, point 700,100 and size 200 by 100 give centre 500,200.
CPoint GraphDSeries::AllocLegend(CDC* dc, CPoint pt, const SLegendSize& size) {
  const CRect r = FormObjectRect();
  CPoint p = pt;
  p.x += p.x > (r.left + r.right) / 2 ? -size.cx : size.cx;
  p.y += p.y > (r.top + r.bottom) / 2 ? -size.cy : size.cy;
  const int hw = size.cx / 2, hh = size.cy / 2;
  if (p.x - hw <= r.left)
    p.x = r.left + hw;
  else if (p.x + hw > r.right)
    p.x = r.right - hw;
  if (p.y - hh <= r.top)
    p.y = r.top + hh;
  else if (p.y + hh > r.bottom)
    p.y = r.bottom - hh;
  if (dc) {
    if (!m_pLegendBkg) m_pLegendBkg = std::make_unique<CBitmapExt>();
    // The background has to be saved before the box is drawn. A legend still showing must be
    // undone first, or its own pixels would be saved as background.
    const RECT area{p.x - hw, p.y - hh, p.x + size.cx, p.y + size.cy};
    m_pLegendBkg->SaveFromDC(dc, &area);
  }
  return p;
}

// Puts the saved pixels back and then empties the store, so a second call does nothing.
void GraphDSeries::UndoLegend(CDC* dc) {
  if (!m_pLegendBkg || m_pLegendBkg->IsEmpty()) return;
  if (dc) {
    m_pLegendBkg->Restore2DC(dc);
  } else if (ChartWnd* wnd = GetParentWnd()) {
    // Back onto the window's back buffer, which the window shows.
    if (CDC* back = wnd->GetDC()) {
      m_pLegendBkg->Restore2DC(back);
      wnd->ReleaseDC(back);
    }
  }
  m_pLegendBkg->Empty();
}

// Forgets the saved pixels without putting them back, for a surface that has been repainted
// meanwhile.
void GraphDSeries::DropLegend() {
  if (m_pLegendBkg) m_pLegendBkg->Empty();
}

std::int32_t GraphDSeries::SetDrawStyle(std::int32_t style) {
  if (style != m_nDrawStyle.Get()) {
    m_nDrawStyle = style;
    SetRecalcMask(SERIES_RECALC_DATA, 0);
  }
  return m_nDrawStyle.Get();
}

// A real change also asks the x axis to recalculate; setting the same type again costs nothing.
std::int32_t GraphDSeries::SetCalcType(std::int32_t type) {
  if (type != m_nCalcType.Get()) {
    m_nCalcType = type;
    SetRecalcMask(SERIES_RECALC_DATA, 0);
    if (m_pAxisX) m_pAxisX->SetRecalcMask(0x18000, 0);
  }
  return m_nCalcType.Get();
}

// Builds the legend text in two forms: captions with values, or, in mode 11, the script calls that
// would fetch those values. Both forms give the same number of lines whether or not there is an
// item.
std::vector<std::wstring> GraphDSeries::ChangeLegendLines(int mode, const wchar_t* title, const wchar_t* scriptTitle,
                                                          std::initializer_list<LegendChange> changes,
                                                          const GraphDSet* it, bool hasAge, std::int32_t age, int y) {
  using seriescalc::IsMissing;
  const int u = m_nPUnits;
  const bool script = mode == 11;
  std::vector<std::wstring> lines;
  lines.push_back(script ? scriptTitle : title);
  for (const LegendChange& c : changes) {
    const bool has = it && !IsMissing(c.value);
    if (!script)
      lines.push_back(has ? plat::wformat(L"%s %.2f", c.caption, c.value) : std::wstring(c.caption));
    else
      lines.push_back(has ? plat::wformat(L"GetValue_d('%s',%i,0)=%.2f", c.verb, u, c.value)
                          : plat::wformat(L"GetValue_d('%s',%i,0)=null", c.verb, u));
  }
  if (script)
    lines.push_back(hasAge ? plat::wformat(L"GetValue_i('PBage',%i,0)=%i", u, age)
                           : plat::wformat(L"GetValue_i('PBage',%i,0)=null", u));
  else
    lines.push_back(hasAge ? plat::wformat(L"PBage: %i", age) : std::wstring(L"PBage:"));
  lines.push_back(it ? plat::wformat(L"Dte=%s  Y=%.2f", COleTime_Format(it->date, L"%d-%b-%Y").c_str(),
                                     Client2valueY(y))
                     : std::wstring());
  return lines;
}

CPoint GraphDSeries::DrawLegendLines(CDC* dc, CPoint pt, const std::vector<std::wstring>& lines,
                                     const SLegendSize* size, int inset) {
  int w = 0, h = 0;
  std::vector<int> heights;
  heights.reserve(lines.size());
  for (const std::wstring& s : lines) {
    // An empty line is measured as a blank so that it keeps its height and the box does not shrink
    // when there is no item.
    const RECT r = CDC_GetStringRect(dc, s.empty() ? std::wstring_view(L" ") : std::wstring_view(s));
    w = std::max(w, static_cast<int>(r.right - r.left));
    heights.push_back(r.bottom - r.top);
    h += r.bottom - r.top;
  }
  SLegendSize box{w + 2 * inset, h + 2 * inset};
  if (size) box = *size;
  const CPoint c = AllocLegend(dc, pt, box);
  CDC_Rect(dc, c.x, c.y, box.cx, box.cy);
  int y = c.y - box.cy / 2 + inset;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].empty()) CDC_TextOut(dc, c.x + inset - box.cx / 2, y, lines[i], plat::TA_LEFT | plat::TA_TOP);
    y += heights[i];
  }
  return c;
}
