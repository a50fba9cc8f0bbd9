// Candlestick-reversal series: bars, the pass per unit, pattern objects, boxes, the EMA line, the
// inspection box and the script verbs.
#include "charts/series/patterns/graphdseriesreversals.h"

#include <algorithm>

#include "charts/model/graphdraw.h"
#include "charts/model/graphdrawcolor.h"
#include "charts/model/graphform.h"
#include "charts/model/graphformat.h"
#include "charts/model/ohlcvscurs.h"
#include "charts/series/base/shownhandles.h"
#include "platform/text.h"
#include "uicontrols/props/propsmodel.h"
#include "uihelpers/texthelpers.h"

using plat::iequals;
using seriescalc::IsMissing;

// --- bars ----------------------------------------------------------------------------------------------

ReversalsItem::~ReversalsItem() { DropPattern(); }

// Runs from the destructor, from the start of a unit's pass and from RemoveAllFittedReversals, so
// it has to cope with a bar that holds no pattern.
void ReversalsItem::DropPattern() { DropPatternOf(pattern); }

// --- pattern objects ---------------------------------------------------------------------------------

GraphsvrDSeriesobReversals::GraphsvrDSeriesobReversals(std::uint32_t t, int bull)
    : GraphsvrDSeriesobPattern(bull, L"DSeriesReversalsOb"), type(t) {}

// Slot 0 is the newest bar of the pattern: BoxRect extends the box leftwards from it and the age
// is counted from it. The result is null once Detach has run.
const GraphDSet* GraphsvrDSeriesobReversals::FirstBar() const { return items[0]; }

// Sets the typed pointer and the parent-object pointer as a pair, and Detach clears both. No
// reference on the series is taken here.
GraphDSeriesReversals* GraphsvrDSeriesobReversals::AttachDSeries(GraphDSeriesReversals* s) {
  series = s;
  m_pParentObject = s;
  return s;
}

// The bars go newest first and without gaps, because BarCount stops at the first null. A fifth bar
// that is not null makes BoxRect refuse the object, so the detection pass hands in null for it.
void GraphsvrDSeriesobReversals::SetReversalItems(ReversalsItem* b0, ReversalsItem* b1, ReversalsItem* b2,
                                                  ReversalsItem* b3, ReversalsItem* fifth) {
  items = {b0, b1, b2, b3, fifth};
}

// Afterwards the object can still be queried: BarCount gives 0, BoxRect fails, the age reads as
// missing and the date key falls through to the base class. The type, name and sentiment stay
// readable.
void GraphsvrDSeriesobReversals::Detach() {
  series = nullptr;
  m_pParentObject = nullptr;
  items = {};
}

// The wildcard is matched against the object's unique tag, not against its pattern name or type
// bit.
int GraphsvrDSeriesobReversals::CompareType(const wchar_t* pattern) {
  return CString_Wildcard(CString(GetUniqueTag().c_str()), pattern, 1) ? 1 : 0;
}

// Counts the leading bars among the first four slots. A gap ends the count, so {b0, b1, null, b3}
// gives 2, and the fifth slot is never counted.
int GraphsvrDSeriesobReversals::BarCount() const {
  int n = 0;
  while (n < 4 && items[static_cast<std::size_t>(n)]) ++n;
  return n;
}

std::int32_t GraphsvrDSeriesobReversals::GetValue_i(const std::wstring& key) {
  if (iequals(key, L"Type") || iequals(key, L"Sentiment")) {
    // Sentiment is answered as 1 or -1, so a bearish pattern cannot be confused with a zero
    // result.
    const std::int32_t v = iequals(key, L"Type") ? static_cast<std::int32_t>(type) : bullish ? 1 : -1;
    PythonDebugMsg(L"DSeriesReversalsOb.GetValue_i('%s')=%i\n\r", key.c_str(), v);
    return v;
  }
  if (iequals(key, L"Age")) {
    // Periods of the pattern's unit from its last bar to the series' cursor.
    const GraphDSet* cursor = nullptr;
    // The series and the bar are both tested because Detach clears them while a caller may still
    // hold the object. The cursor bar is looked up in the pattern's own unit, not in the one on
    // show.
    if (series && items[0]) cursor = series->CA_SelectDSet(items[0]->nPUnits, 0);
    // No cursor bar gives the missing value rather than 0, since 0 is a real age: the cursor
    // standing on the pattern's last bar.
    if (!cursor) {
      PythonDebugMsg(L"DSeriesReversalsOb.GetValue_i('%s')=null\n\r", key.c_str());
      return GDSERIESOB_MISSING_I;
    }
    const auto age = static_cast<std::int32_t>(COleTime_PUnitsDiff(items[0]->nPUnits, COleDateTime(cursor->date),
                                                                   COleDateTime(items[0]->date),
                                                                   series->DaysinWeek()));
    PythonDebugMsg(L"DSeriesReversalsOb.GetValue_i('%s')=%i[%s - %s]\n\r", key.c_str(), age,
                   COleTime_Format(cursor->date, L"%Y-%m-%d").c_str(),
                   COleTime_Format(items[0]->date, L"%Y-%m-%d").c_str());
    return age;
  }
  return GraphsvrDSeriesob::GetValue_i(key);
}

// Takes the same two keys as GetValue_i but answers in words. The name is filled in by
// RecalcDSetPUnits after construction, not by the constructor.
std::wstring GraphsvrDSeriesobReversals::GetValue_s(const std::wstring& key) {
  if (iequals(key, L"Type") || iequals(key, L"Sentiment")) {
    const std::wstring& v = iequals(key, L"Type") ? name : sentiment;
    PythonDebugMsg(L"DSeriesReversalsOb.GetValue_s('%s')=%s\n\r", key.c_str(), v.c_str());
    return v;
  }
  return GraphsvrDSeriesob::GetValue_s(key);
}

double GraphsvrDSeriesobReversals::GetValue_d(const std::wstring& key) {
  // The bar test belongs to the condition, so a detached object passes this key on to the base
  // class instead of reading through a null bar.
  if (iequals(key, L"DATE") && items[0]) {
    const double d = items[0]->date;
    PythonDebugMsg(L"DSeriesReversalsOb.GetValue_d('%s')=%f[%s]\n\r", key.c_str(), d,
                   COleTime_Format(d, L"%Y-%m-%d").c_str());
    return d;
  }
  return GraphsvrDSeriesob::GetValue_d(key);
}

// Computes the pixel box around the pattern's bars. On failure r is left untouched, so callers
// must test the result before using it.
bool GraphsvrDSeriesobReversals::BoxRect(CRect& r) const {
  const int n = BarCount();
  SeriesAxes* axes = series ? series->GetAxisMap() : nullptr;
  if (!axes || n == 0 || items[4]) return false;
  // The vertical extent spans the highest high and the lowest low of all the bars in the pattern,
  // not just those of the newest bar.
  double hi = items[0]->high, lo = items[0]->low;
  for (int i = 1; i < n; ++i) {
    hi = std::max(hi, items[static_cast<std::size_t>(i)]->high);
    lo = std::min(lo, items[static_cast<std::size_t>(i)]->low);
  }
  const int x = axes->Axis2devX(items[0]->date);
  const int s = static_cast<int>(series->BarSize());
  const int h = s / 2;
  const int top = axes->Axis2devY(hi) - s;
  // The box grows leftwards by one bar size for each older bar. With x = 100 and s = 8, one bar
  // spans 95 to 113, two span 92 to 108, three 84 to 108 and four 76 to 108. This counts on the
  // bars standing about one bar size apart.
  switch (n) {
    case 1: r = CRect(x - h - 1, top, x + h + 1 + s, axes->Axis2devY(lo) + s); break;
    case 2: r = CRect(x - s, top, x + s, axes->Axis2devY(lo) + 2 * s); break;
    case 3: r = CRect(x - 2 * s, top, x + s, axes->Axis2devY(lo) + s); break;
    default: r = CRect(x - 3 * s, top, x + s, axes->Axis2devY(lo) + s); break;
  }
  // ContextHitTest compares left with right and top with bottom directly, so the corners must be
  // in order before the rectangle is stored.
  r.NormalizeRect();
  return true;
}

int GraphsvrDSeriesobReversals::DoDraw_Ellipse(plat::Graphics& gr, const plat::GpBrush& bull,
                                               const plat::GpBrush& bear, const plat::GpPen& pen) {
  CRect r;
  if (!BoxRect(r)) return 0;
  GDIp_DrawRectangle(gr, pen, r, bullish ? &bull : &bear);
  // The stored rectangle is what ContextHitTest reads later. The return value 1 tells DoDraw to
  // list the object as drawn, and without that SelectItem would not consider it.
  SetObjectRect(r);
  return 1;
}

// All four edges count as inside. The rectangle dates from the object's last drawing, which is why
// SelectItem asks only the objects listed in m_drawn.
int GraphsvrDSeriesobReversals::ContextHitTest(const CPoint& pt) {
  const CRect& r = GetObjectRect();
  return pt.x >= r.left && pt.x <= r.right && pt.y >= r.top && pt.y <= r.bottom ? 1 : 0;
}

// --- series ------------------------------------------------------------------------------------------

GraphDSeriesReversals::GraphDSeriesReversals(const wchar_t* tag, DrawStyleReversals_e style)
    : GraphDSeriesPatterns(tag, 1, style, 0) {
  RenderReversalsSeriesSafe();
}

GraphDSeriesReversals::~GraphDSeriesReversals() {
  // The patterns point back to this series and its bars, so they are dropped while both still
  // exist.
  RemoveAllFittedReversals();
  m_nodeOwn.Release();
}

// Called from the constructor body, after the base constructor has taken the caller's style, so
// the draw style set here comes last.
void GraphDSeriesReversals::RenderReversalsSeriesSafe() {
  SetCalcType(1);
  SetDrawStyle(8);
  m_strType = L"Reversals";
}

void GraphDSeriesReversals::CreateGridProps(GraphObject* root, QevmsgField& node) {
  // The own node has to be declared first, because the base class is handed m_nodeOwn rather than
  // the caller's node.
  DeclareOwnNode(node, L"DSeriesReversals", L"Reversals");
  GraphDSeries::CreateGridProps(root, m_nodeOwn);
  DefaultRefURLs(root, L"Reversals", L"https://en.wikipedia.org/wiki/Candlestick_pattern",
                 L"https://www.youtube.com/results?search_query=candlestick+reversal+patterns");
}

void GraphDSeriesReversals::AppendOHLCv(double date, wchar_t unit, double open, double high, double low,
                                        double close, double volume) {
  ReversalsItem* it = AppendPatternBar<ReversalsItem>(date, unit, open, high, low, close, volume);
  // These four copies are the prices the candle pass reads through candle::Bar. RecalcDSetPUnits
  // refreshes them from the record before each pass.
  it->O = open;
  it->H = high;
  it->L = low;
  it->C = close;
}

// The unchecked cast relies on the bars of this series having been created by AppendOHLCv as
// ReversalsItem.
std::vector<ReversalsItem*> GraphDSeriesReversals::UnitItems(int unit) const {
  std::vector<ReversalsItem*> out;
  ForEachOfUnit(unit, [&](GraphDSet* it) { out.push_back(static_cast<ReversalsItem*>(it)); });
  return out;
}

// Gives null when there is no label under the series' tag or when it is of another class, so
// callers test the result.
GraphLabelReversals* GraphDSeriesReversals::GetLabel() {
  return dynamic_cast<GraphLabelReversals*>(SelectLabel(GetTag().c_str(), 0));
}

int GraphDSeriesReversals::RecalcDSet() {
  // The mask is read before the base pass, and the old patterns go first, so that no drawn or
  // selected pointer outlives the object it names.
  const std::uint32_t pending = GetRecalcMask();
  if (pending & SERIES_RECALC_DATA) RemoveAllFittedReversals();
  const int r = GraphDSeries::RecalcDSet();
  // Marks the data pass as done. Whoever changes an input of the pass must clear this bit again
  // before asking for a recalculation, as SetParam_i does for the EMA period.
  SetNegateMask(SERIES_RECALC_DATA, 0);
  return r;
}

// Rebuilds the patterns of one unit. The bars go to candle::Pass in the order of items, so the
// indices it reports can be used directly on items.
void GraphDSeriesReversals::RecalcDSetPUnits(int unit) {
  if (unit < PU_YEARLY || unit > PU_DAILY) return;
  GraphLabelReversals* label = PatternLabel<GraphLabelReversals>(this);
  if (!label) return;
  std::vector<ReversalsItem*> items = UnitItems(unit);
  // Each pointer is converted to its candle::Bar base one by one, since that base need not share
  // the address of the whole item.
  std::vector<candle::Bar*> bars(items.begin(), items.end());
  for (ReversalsItem* it : items) {
    // The bar's prices are the record's (a data set may have been edited in place).
    it->O = it->open;
    it->H = it->high;
    it->L = it->low;
    it->C = it->close;
    // Has to happen before the pass: the callback overwrites the pointer without releasing what it
    // held.
    it->DropPattern();
  }
  candle::Pass(bars, label->BullMask(), label->BearMask(), label->PeriodsEMA(), [&](const candle::Found& f) {
    auto* ob = new GraphsvrDSeriesobReversals(f.row->bit, f.bullish ? 1 : 0);
    ob->name = f.row->name;
    ob->AttachDSeries(this);
    std::array<ReversalsItem*, 4> b{};
    // Slots beyond the row's bar count stay null, and BarCount depends on that. A two-bar row
    // fills b[0] and b[1], so BarCount gives 2 and BoxRect takes its two-bar case.
    for (int i = 0; i < f.row->bars && i < 4; ++i) b[static_cast<std::size_t>(i)] = items[f.bars[static_cast<std::size_t>(i)]];
    ob->SetReversalItems(b[0], b[1], b[2], b[3], nullptr);
    // The bar at f.index becomes the holder of the new object, and DropPattern on that bar is what
    // lets it go.
    items[f.index]->pattern = ob;
  });
}

void GraphDSeriesReversals::RemoveAllFittedReversals() {
  // m_drawn and m_pSelected are plain pointers to objects the bars hold, so both are emptied
  // before the objects are dropped. The loop covers the bars of all units, not only the unit on
  // show.
  m_drawn.clear();
  m_pSelected = nullptr;
  for (std::size_t i = 0; i < m_items.GetCount(); ++i) static_cast<ReversalsItem*>(m_items[i])->DropPattern();
}

std::uint32_t GraphDSeriesReversals::Release(int flag) {
  // Only a nonzero flag discards the patterns; an ordinary release leaves them in place.
  if (flag) RemoveAllFittedReversals();
  return GraphObject::Release(flag);
}

int GraphDSeriesReversals::ObjectEoD(int on) {
  if (GraphLabelReversals* l = GetLabel()) l->ObjectEoD(on);
  RemoveAllFittedReversals();
  return GraphDSeries::ObjectEoD(on);
}

void* GraphDSeriesReversals::SelectItem(const CPoint& pt, int mode) {
  if (!(StateFlags() & 0x201u)) return nullptr;
  m_pSelected = nullptr;
  // The walk does not stop at the first hit, so the last match wins. DoDraw lists the objects in
  // drawing order, which makes that the box painted on top where several overlap.
  for (GraphsvrDSeriesobReversals* ob : m_drawn)
    if (ob->ContextHitTest(pt)) m_pSelected = ob;
  // The selection is kept for the legend in every mode, but only mode 4 hands the object to the
  // caller. A null result therefore does not mean that nothing was hit.
  if (m_pSelected && mode == 4) {
    NewIdentity();
    return m_pSelected;
  }
  return nullptr;
}

void GraphDSeriesReversals::SummariseLimitsX(double from, double to, double& yMin, double& yMax) {
  GraphDSeries::SummariseLimitsX(from, to, yMin, yMax);
}

// --- drawing ---------------------------------------------------------------------------------------

void GraphDSeriesReversals::DoDraw(CDC* dc, plat::Graphics& gr) {
  GraphLabelReversals* label = GetLabel();
  if (!label) return;
  label->ClearState();
  GraphDSeries::DoDraw(dc, gr);
  // Emptied before the early return below, so that a pass without axes or visible dates leaves no
  // stale boxes to be hit.
  m_drawn.clear();
  SeriesAxes* axes = GetAxisMap();
  double from = GDSET_MISSING, to = GDSET_MISSING;
  if (!axes || !VisibleDates(from, to) || IsMissing(from) || IsMissing(to)) return;
  gr.setSmoothingMode(4);
  plat::GpPen pen;
  GDIp_SetPen(pen, label->PenBox());
  plat::GpBrush bull, bear;
  GDIp_SetBrush(bull, label->BrushBull());
  GDIp_SetBrush(bear, label->BrushBear());
  const int c = static_cast<int>(BarCenterOS());
  for (ReversalsItem* it : UnitItems(m_nPUnits)) {
    it->xDevice = -1;
    if (IsMissing(it->date) || it->date < from) continue;
    // Stopping here relies on the bars of a unit being in ascending date order.
    if (it->date > to) break;
    if (ReplayDiscontinueCheck(it)) continue;
    // Every bar on show keeps its column, so that the inspection box finds the bar under the
    // cursor whether or not the EMA line is drawn.
    it->xDevice = axes->Axis2devX(it->date) + c;
    if (!it->bits || !it->pattern) continue;
    // Only objects whose box was really painted are listed, because only those have a rectangle
    // from this pass.
    if (it->pattern->DoDraw_Ellipse(gr, bull, bear, pen)) m_drawn.push_back(it->pattern);
  }
  // Drawn after the boxes, so the line lies over their fill.
  if (label->EMALine()) DoDraw_EMA(dc, gr);
}

void GraphDSeriesReversals::DoDraw_EMA(CDC* dc, plat::Graphics& gr) {
  (void)dc;
  GraphLabelReversals* label = GetLabel();
  SeriesAxes* axes = GetAxisMap();
  double from = GDSET_MISSING, to = GDSET_MISSING;
  if (!label || !axes || !VisibleDates(from, to) || IsMissing(from) || IsMissing(to)) return;
  GDIp_SetClip(gr);
  gr.setSmoothingMode(4);
  plat::GpPen pen;
  GDIp_SetPen(pen, label->PenEMA());
  const int c = static_cast<int>(BarCenterOS());
  std::vector<plat::Point> run;
  // A line needs two points, so a run of one is discarded. EMA values of missing, 10, 11, missing,
  // 12 paint one segment from 10 to 11 and nothing for the 12.
  auto flush = [&] {
    if (run.size() > 1) gr.drawLines(pen, run);
    run.clear();
  };
  for (ReversalsItem* it : UnitItems(m_nPUnits)) {
    it->xDevice = -1;
    if (IsMissing(it->date) || it->date < from || it->date > to || ReplayDiscontinueCheck(it)) continue;
    // Must give the same column as DoDraw: this loop has just reset it to -1, and the inspection
    // box looks bars up by it. It is set before the EMA test so that bars without an EMA value
    // keep their column too.
    it->xDevice = axes->Axis2devX(it->date) + c;
    if (IsMissing(it->ema)) {
      flush();
      continue;
    }
    run.push_back({it->xDevice, axes->Axis2devY(it->ema)});
  }
  // The last run usually ends at the last bar on show, with no missing value after it to trigger
  // the drawing.
  flush();
}

// Describes the selected pattern, as script calls in mode 11 and as plain text otherwise. Without
// a selection the same lines appear with no values, so the number of lines stays the same within a
// mode.
std::vector<std::wstring> GraphDSeriesReversals::LegendLines(const GraphDSet* item, int y, int mode) const {
  const GraphsvrDSeriesobReversals* ob = m_pSelected;
  const int unit = m_nPUnits;
  std::vector<std::wstring> lines;
  if (mode == 11) {
    const std::wstring type = ob ? std::to_wstring(static_cast<int>(ob->type)) : std::wstring();
    const std::wstring bullish = ob ? std::to_wstring(ob->bullish) : std::wstring();
    lines.push_back(L"DSeriesReversals");
    lines.push_back(ScriptLine(L'i', L"Type", unit, ob ? &type : nullptr));
    lines.push_back(ScriptLine(L's', L"Type", unit, ob ? &ob->name : nullptr));
    lines.push_back(ScriptLine(L'i', L"Sentiment", unit, ob ? &bullish : nullptr));
    lines.push_back(ScriptLine(L's', L"Sentiment", unit, ob ? &ob->sentiment : nullptr));
  } else {
    lines.push_back(L"Reversal");
    lines.push_back(ob ? L"Name: " + ob->name : std::wstring(L"Name:"));
    lines.push_back(ob ? L"Sentiment: " + ob->sentiment : std::wstring(L"Sentiment:"));
  }
  lines.push_back(LegendDateLine(item, y));
  return lines;
}

// --- scripts ---------------------------------------------------------------------------------------

std::int32_t GraphDSeriesReversals::GetValue_i(const wchar_t* name, int unit, int offset) {
  if (!name) return GraphDSeries::GetValue_i(name, unit, offset);
  const bool bits = iequals(name, L"All") || iequals(name, L"Type");
  const bool prev = iequals(name, L"Prev");
  const bool age = iequals(name, L"Age");
  if (!bits && !prev && !age) return GraphDSeries::GetValue_i(name, unit, offset);
  const int u = UnitOf(unit);
  // The script's offset is negated for the lookup, so an offset of 3 asks for position -3 from the
  // cursor.
  const auto* it = static_cast<const ReversalsItem*>(CA_SelectDSet(u, -offset));
  if (!it) {
    PythonDebugMsg(L"DSeriesReversals.GetValue_i('%s',%i,%i)=0\n\r", name, unit, offset);
    return GDSET_NOINT;
  }
  if (bits) {
    PythonDebugMsg(L"DSeriesReversals.GetValue_i('%s',%i,%i)=0x%04x\n\r", name, unit, offset, it->bits);
    return static_cast<std::int32_t>(it->bits);
  }
  if (prev) {
    // A negative age means that there is no pattern to go back to, and the answer is then the
    // empty mask.
    if (it->age < 0) return 0;
    // The age is added to the offset to reach the bar that carries the pattern: offset 2 with age
    // 3 looks up position -5.
    const auto* at = static_cast<const ReversalsItem*>(CA_SelectDSet(u, -(offset + it->age)));
    const std::uint32_t v = at ? at->bits : 0;
    PythonDebugMsg(L"DSeriesReversals.GetValue_i('%s',%i,%i)=0x%04x\n\r", name, unit, offset + it->age, v);
    return static_cast<std::int32_t>(v);
  }
  if (it->age < 0)
    PythonDebugMsg(L"DSeriesReversals.GetValue_i('%s',%i,%i)=null\n\r", name, unit, offset);
  else
    PythonDebugMsg(L"DSeriesReversals.GetValue_i('%s',%i,%i)=%i\n\r", name, unit, offset, it->age);
  // A negative age is returned as it stands, although the trace shows it as null.
  return it->age;
}

std::int32_t GraphDSeriesReversals::GetParam_i(const wchar_t* name) {
  if (!name || !iequals(name, L"EMAperiods")) return GraphDSeries::GetParam_i(name);
  GraphLabelReversals* l = GetLabel();
  // Without a label the period reads as 0.
  const std::int32_t v = l ? static_cast<std::int32_t>(l->PeriodsEMA()) : 0;
  PythonDebugMsg(L"DSeriesReversals.GetParam_i('%s')=%i\n\r", name, v);
  return v;
}

std::int32_t GraphDSeriesReversals::SetParam_i(const wchar_t* name, std::int32_t value) {
  if (!name) return GraphDSeries::SetParam_i(name, value);
  const bool bull = iequals(name, L"RPMask-BULL") || iequals(name, L"RPMask-BULLs");
  const bool bear = iequals(name, L"RPMask-BEAR") || iequals(name, L"RPMask-BEARs");
  const bool ema = iequals(name, L"EMAperiods");
  if (!bull && !bear && !ema) return GraphDSeries::SetParam_i(name, value);
  GraphLabelReversals* l = GetLabel();
  if (!l) return 0;
  if (ema) {
    l->SetPeriodsEMA(static_cast<std::uint32_t>(value));
    // The trace shows the period as the label now holds it, while the caller gets back the value
    // it passed in.
    PythonDebugMsg(L"DSeriesReversals.SetParam_i('%s',%i)\n\r", name, static_cast<int>(l->PeriodsEMA()));
    // The finished pass holds negate bit 2: without clearing it the new period would wait for
    // new bars.
    SetNegateMask(0, SERIES_RECALC_DATA);
    RecalcLayout(SERIES_RECALC_DATA, 0);
    return value;
  }
  // Bits outside kMaskBits are dropped before the label sees them. The return value is still the
  // caller's unmasked number.
  const std::uint32_t mask = static_cast<std::uint32_t>(value) & candle::kMaskBits;
  if (bull)
    l->SetBullMask(mask);
  else
    l->SetBearMask(mask);
  PythonDebugMsg(L"DSeriesReversals.SetParam_i('%s',0x%04x)\n\r", name, mask);
  return value;
}

// Finds the nearest bar of the unit that holds a pattern, in the direction asked for. The name and
// the handle go only into the trace and do not affect the search.
GraphsvrDSeriesobReversals* GraphDSeriesReversals::GetObjectW(const wchar_t* name, int unit, std::int64_t handle,
                                                              const wchar_t* request) {
  if (!request) return nullptr;
  const bool first = iequals(request, L"First"), last = iequals(request, L"Last");
  const bool prev = iequals(request, L"Prev"), next = iequals(request, L"Next");
  if (!first && !last && !prev && !next) return nullptr;
  const int u = UnitOf(unit);
  GraphOHLCvsCurs* curs = GetOHLCvsCurs();
  GraphsvrDSeriesobReversals* found = nullptr;
  if (curs && curs->GetDSetCount()) {
    POSITION pos = nullptr;
    const POSITION at = curs->GetCursorPos();
    // With the cursor unset there is no place to start from, so Next then behaves like First and
    // Prev like Last.
    const bool unset = !at || at == PosPastEnd() || !curs->GetCursorDSet();
    const bool forward = first || next;
    if (first || (next && unset))
      pos = curs->GetFirstPosDSet();
    else if (last || (prev && unset))
      pos = curs->GetLastPosDSet();
    else
      pos = at;
    // The loop ends because GetNextDSet and GetPrevDSet move pos along and leave it null once the
    // records run out.
    while (pos && !found) {
      GraphDSet* rec = forward ? curs->GetNextDSet(pos) : curs->GetPrevDSet(pos);
      // The walk can meet records of other units or classes, so the cast is checked and the unit
      // compared before the pattern is taken.
      auto* it = dynamic_cast<ReversalsItem*>(rec);
      if (it && it->nPUnits == u && it->pattern) found = it->pattern;
    }
  }
  const std::wstring text = found ? found->PythonSerialise() : std::wstring();
  TraceObject(L"DSeriesReversals", name, unit, handle, request, found ? &text : nullptr);
  return found;
}

std::int64_t GraphDSeriesReversals::GetObject(const wchar_t* name, int unit, std::int64_t handle,
                                              const wchar_t* verb) {
  GraphsvrDSeriesobReversals* ob = GetObjectW(name, unit, handle, verb);
  // Scripts get a handle issued for the object rather than a pointer, and 0 when the walk found
  // nothing.
  return ob ? shownhandles::Issue(this, ob) : 0;
}
