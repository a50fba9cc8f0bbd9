// Index series: appending daily-first bars, per-unit ranges, the line and step passes drawn from
// daily bars whatever unit is shown, the inspection box and script values.
#include "charts/series/price/graphdseriesindex.h"

#include <algorithm>
#include <vector>

#include "charts/model/graphdraw.h"
#include "charts/model/graphdrawcolor.h"
#include "charts/model/graphformat.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "uicontrols/props/zypropertieswnd.h"

using plat::iequals;
using seriescalc::IsMissing;
using seriescalc::IsValidPUnits;

GraphDSeriesIndex::GraphDSeriesIndex(const wchar_t* tag, DrawStyleIndex_e style)
    : GraphDSeriesBars(tag, style, L"Index") {}

GraphDSeriesIndex::~GraphDSeriesIndex() = default;

// --- appending -------------------------------------------------------------------------------

void GraphDSeriesIndex::Append(double date, wchar_t unit, double open, double high, double low, double close,
                               double volume, double shorts, std::int32_t shortsPoT, bool withIndex) {
  for (double v : {open, high, low, close}) {
    if (IsMissing(v)) continue;
    if (IsMissing(m_dAppendMin) || v < m_dAppendMin)
      m_dAppendMin = v;
    else if (IsMissing(m_dAppendMax) || v > m_dAppendMax)
      m_dAppendMax = v;
  }
  // SIndexItem is the type both draw passes cast the list entries back to without a check, so bars
  // added here must be of that type.
  AppendPriceItem<SIndexItem>(date, unit, open, high, low, close, volume, shorts, shortsPoT, withIndex);
}

void GraphDSeriesIndex::AppendIntoIndexv(GraphDSeries* target) { AppendBarsInto<SIndexItem>(target, false); }

void GraphDSeriesIndex::AppendIntoIndexvs(GraphDSeries* target) { AppendBarsInto<SIndexItem>(target, true); }

// --- recalculation ---------------------------------------------------------------------------

GraphLabelIndex* GraphDSeriesIndex::GetLabel() {
  // Null while no label stands under the series' tag, or when the one there is of another class;
  // callers have to test the result.
  return dynamic_cast<GraphLabelIndex*>(SelectLabel(GetTag().c_str(), 0));
}

void GraphDSeriesIndex::RecalcDSetPUnits(int unit) {
  if (!IsValidPUnits(unit) || unit == 0) return;
  // The label is found again by the series' tag, the same key GetLabel uses. Its settings go under
  // m_nodeIndex, so CreateGridProps should have seated that node before the first recalculation.
  // The new object is handed over as a raw pointer and nothing here deletes it.
  EnsureLabel(GetTag().c_str(), [&]() -> GraphPaneLabel* {
    auto* l = new GraphLabelIndex(this, GetTag().c_str());
    l->CreateGridProps(this, m_nodeIndex);
    return l;
  });
  if (!GetCStackSink()) EnsureStackSink();
  double low = GDSET_MISSING, high = 0.0;
  ForEachOfUnit(unit, [&](const GraphDSet* it) {
    if (IsMissing(it->close)) return;
    if (IsMissing(low) || it->close < low)
      low = it->close;
    else if (it->close > high)
      high = it->close;
  });
  SetUnitRange(unit, low, high);
}

void GraphDSeriesIndex::SummariseLimitsX(double from, double to, double& ymin, double& ymax) {
  ymin = ymax = GDSET_MISSING;
  // While a data recalculation is pending, both limits stay missing and the base is not asked
  // either.
  if (GetRecalcMask() & SERIES_RECALC_DATA) return;
  for (std::size_t i = 0; i < m_items.GetCount(); ++i) {
    const GraphDSet* it = m_items[i];
    if (it->nPUnits != PU_DAILY) continue;  // the index is drawn from its daily bars only
    if (it->date <= 0 || IsMissing(it->close) || it->date < from) continue;
    // Stopping here relies on daily bars standing in ascending date order. The unit is tested
    // first, so a bar of another unit dated past the range does not end the search.
    if (it->date > to) break;
    ymin = IsMissing(ymin) ? it->close : std::min(ymin, it->close);
    ymax = IsMissing(ymax) ? it->close : std::max(ymax, it->close);
  }
  // The limits go on by reference, so the base works from the range of closes found here; with no
  // usable daily close they are still missing.
  GraphDSeries::SummariseLimitsX(from, to, ymin, ymax);
}

// --- drawing ---------------------------------------------------------------------------------

void GraphDSeriesIndex::DoDraw(CDC* dc, plat::Graphics& gr) {
  const std::int32_t style = GetDrawStyle();
  GraphDSeries::DoDraw(dc, gr);
  GraphLabelIndex* label = GetLabel();
  if (!label) return;
  // Clears the last value to 0 before the pass, so a close from an earlier drawing does not stay
  // on the label when no bar is in view. The passes read their pen from the label, which is why
  // the style is bound before they run.
  label->ClearState();
  label->BindDrawStyle();
  if (style == DSINDEX_LINE)
    DoDraw_Line(dc, gr, label);
  else if (style == DSINDEX_STEPS)
    DoDraw_Step(dc, gr, label);
}

SIndexItem* GraphDSeriesIndex::DoDraw_Line(CDC*, plat::Graphics& gr, GraphLabelIndex* label) {
  SeriesAxes* axes = GetAxisMap();
  if (!axes || !label) return nullptr;
  const plat::GpPen pen = GDIp_MitredPen(label->PenUp());
  const int half = static_cast<int>((BarSize() + 1) / 2);
  const std::uint32_t limit = label->SkipsLimit();
  double from = GDSET_MISSING, to = GDSET_MISSING;
  VisibleDates(from, to);
  std::uint32_t gaps = 0;
  SIndexItem* last = nullptr;
  // The line is collected through state kept outside this method, so it has to start empty; the
  // flush after the loop draws what is still pending.
  DoDrawLineReset();
  for (std::size_t i = 0; i < m_items.GetCount(); ++i) {
    auto* it = static_cast<SIndexItem*>(m_items[i]);
    if (it->nPUnits != PU_DAILY) continue;
    // Each daily bar is marked as not placed first, so a bar that has moved out of view does not
    // keep its old position. Bars of other units are left untouched.
    it->xDevice = -1;
    if (IsMissing(it->date) || OutsideView(it->date, from, to) || ReplayDiscontinueCheck(it)) continue;
    const int x = axes->Axis2devX(it->date);
    it->xDevice = x + half;
    // Set before the close is tested: the bar returned is the last one in view, which may have no
    // close.
    last = it;
    if (IsMissing(it->close)) {
      // A run of missing closes ends the line only when it is longer than the limit. With a limit
      // of 1, the closes 100, missing, 102 are joined, while two missing in a row flush the line
      // after 100 and a new one starts at the next close.
      if (++gaps > limit) DoDrawLineFlush(gr, pen, 1);
      continue;
    }
    gaps = 0;
    DoDrawLine(gr, pen, x, axes->Axis2devY(it->close));
    label->SetLastValue(it->close);
  }
  // If the last bar in view has no close, the label keeps the last close that the loop passed to
  // the line.
  if (last && !IsMissing(last->close)) label->SetLastValue(last->close);
  DoDrawLineFlush(gr, pen, 1);
  return last;
}

SIndexItem* GraphDSeriesIndex::DoDraw_Step(CDC*, plat::Graphics& gr, GraphLabelIndex* label) {
  SeriesAxes* axes = GetAxisMap();
  if (!axes || !label) return nullptr;
  // A reference, so the colour and width are written into the label's own pen and stay there after
  // the pass.
  LOGPEN& rec = label->PenUp();
  rec.lopnColor = label->ColorUp();
  rec.lopnWidth.x = label->LineWidth();
  const plat::GpPen pen = GDIp_MitredPen(rec);
  double from = GDSET_MISSING, to = GDSET_MISSING;
  VisibleDates(from, to);
  int px = -1, py = -1;
  SIndexItem* last = nullptr;
  for (std::size_t i = 0; i < m_items.GetCount(); ++i) {
    auto* it = static_cast<SIndexItem*>(m_items[i]);
    if (it->nPUnits != PU_DAILY) continue;
    it->xDevice = -1;
    if (IsMissing(it->date) || OutsideView(it->date, from, to)) {
      px = py = -1;  // steps never bridge bars out of view
      continue;
    }
    // A bar held back by the replay check is passed over without resetting the previous point,
    // unlike a bar out of view.
    if (ReplayDiscontinueCheck(it)) continue;
    const int x = axes->Axis2devX(it->date);
    it->xDevice = x;
    last = it;
    // A missing close leaves the previous point standing, so the next step runs level across the
    // gap however long it is; the skip limit plays no part in this pass.
    if (IsMissing(it->close)) continue;
    const int y = axes->Axis2devY(it->close);
    // Both coordinates at -1 mean that there is no previous point. Testing them together keeps a
    // real point that has -1 in only one of them.
    if (px != -1 || py != -1) {
      // The old level is carried to the new bar's x, then the riser joins it to the new level.
      // From (10, 50) to (14, 44) this draws (10, 50)-(14, 50) and then (14, 44)-(14, 50).
      gr.drawLine(pen, px, py, x, py);
      gr.drawLine(pen, x, y, x, py);
    }
    px = x, py = y;
  }
  if (last && !IsMissing(last->close)) label->SetLastValue(last->close);
  return last;
}

std::int32_t GraphDSeriesIndex::SetDrawStyle(std::int32_t style) {
  GraphDSeries::SetDrawStyle(style);
  if (GraphLabelIndex* l = GetLabel()) l->BindDrawStyle();  // may put an unknown style on the line
  // Read back rather than returning the argument, because binding the label may have changed the
  // style.
  return GetDrawStyle();
}

std::wstring GraphDSeriesIndex::GetDrawType_s(std::int32_t style) {
  // Style 0 asks for the style now in use; a value that is neither line nor steps gets the series'
  // type name.
  if (style == 0) style = GetDrawStyle();
  if (style == DSINDEX_LINE) return L"Line";
  if (style == DSINDEX_STEPS) return L"Steps";
  return m_strType;
}

// --- inspection and script values ------------------------------------------------------------

CPoint GraphDSeriesIndex::DoDrawLegend(CDC* dc, CPoint pt, const SLegendSize* size, int mode) {
  GraphDSeries::DoDrawLegend(dc, pt, size, mode);
  if (!dc) return pt;
  const GraphDSet* it = Client2DSetItem(pt.x);
  const int u = m_nPUnits;
  // In mode 11 the box shows the values written as script calls instead of plain captions.
  const bool script = mode == 11;
  const bool has = it && !IsMissing(it->close);
  std::vector<std::wstring> lines;
  lines.push_back(script ? L"DSeriesIndex" : L"Index");
  if (script)
    lines.push_back(has ? plat::wformat(L"GetValue_d('Close',%i,0)=%.2f", u, it->close)
                        : plat::wformat(L"GetValue_i('Close',%i,0)=null", u));
  else
    lines.push_back(has ? plat::wformat(L"Close: %.2f", it->close) : std::wstring(L"Close:"));
  // With no bar under the pointer the line is still added, but blank, so the box keeps its three
  // lines.
  lines.push_back(it ? plat::wformat(L"Dte=%s Y=%.2f", COleTime_Format(it->date, L"%d-%b-%Y").c_str(),
                                     Client2valueY(pt.y))
                     : std::wstring());
  return DrawLegendLines(dc, pt, lines, size);
}

double GraphDSeriesIndex::GetValue_d(const wchar_t* name, int unit, int offset) {
  // The bar is looked up before the name, so an offset without a bar gives missing for every name,
  // including those the base would answer.
  const GraphDSet* it = CA_SelectDSet(unit, offset);
  if (!it) return GDSET_MISSING;
  if (!name || !iequals(name, L"Close")) return GraphDSeries::GetValue_d(name, unit, offset);
  const std::wstring text = IsMissing(it->close) ? std::wstring(L"Nodata") : plat::wformat(L"%.2f", it->close);
  PythonDebugMsg(L"DSeriesIndex.GetValue_d('%s','%s',%i)=%s\n\r", name, GetPUnits_s(unit), offset, text.c_str());
  // A missing close is returned as it is; the word Nodata appears only in the debug message.
  return it->close;
}

std::int32_t GraphDSeriesIndex::GetParam_i(const wchar_t* name) {
  // Without a label every parameter reads 0, even one that the base could supply.
  if (!GetLabel()) return 0;
  return GraphDSeries::GetParam_i(name);
}

double GraphDSeriesIndex::GetLastValue(const wchar_t* name) {
  if (m_items.IsEmpty()) return GDSET_MISSING;
  return GraphDSeries::GetLastValue(name);
}

double GraphDSeriesIndex::MapDate2value(double date, const wchar_t* key) {
  const GraphDSet* it = Date2DSetItem(date);
  if (!it) return GDSET_MISSING;
  if (!key) return it->close;
  // Only the first letter counts, and only in upper case. An unknown key gives 0.0, not the
  // missing value that stands for a date without a bar.
  switch (key[0]) {
    case L'C':
    case L'Y': return it->close;
    case L'X':
    case L'D': return it->date;
    default: return 0.0;
  }
}

// --- settings --------------------------------------------------------------------------------

void GraphDSeriesIndex::CreateGridProps(GraphObject* root, QevmsgField& parent) {
  DeclareSeriesNode(root, parent, m_nodeIndex, L"DSeriesIndex");
}

CMFCPropertyGridProperty* GraphDSeriesIndex::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                                 CMFCPropertyGridProperty* parent) {
  if (!pane) return nullptr;
  CMFCPropertyGridProperty* group =
      pane->AddGroup_HEADING(parent, L"Index Data Series", L"Index data series display management");
  // The averages are latched under parent, so their group stands beside the index heading and not
  // inside it.
  LatchMovingAverages(pane, parent);
  return group;
}

CMFCPropertyGridProperty* GraphDSeriesIndex::LatchWithZypropsWnd_MAnnn(const wchar_t* name, CZypropertiesWnd* pane,
                                                                       CMFCPropertyGridProperty* group) {
  // A heading is made only for a name present in the tree, so a stale or misspelt name yields null
  // and adds nothing to the pane.
  if (!pane || !name || !m_nodeMAnnn.IsField() || !m_nodeMAnnn.Exists(name)) return nullptr;
  return pane->AddGroup_HEADING(group, plat::wformat(L"%s Data Series", name).c_str(),
                                L"Moving average data series display management");
}
