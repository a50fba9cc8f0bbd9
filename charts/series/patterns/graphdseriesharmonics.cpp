// Harmonic-pattern series: bars, the zigzag pass per unit, pattern objects and their fitted tools,
// the zigzag drawing, the inspection box and the script verbs.
#include "charts/series/patterns/graphdseriesharmonics.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "charts/model/graphdraw.h"
#include "charts/model/graphdrawcolor.h"
#include "charts/model/graphform.h"
#include "charts/model/graphformat.h"
#include "charts/model/ohlcvscurs.h"
#include "charts/series/base/shownhandles.h"
#include "charts/series/patterns/harmonickernel.h"
#include "platform/text.h"
#include "uicontrols/props/propsmodel.h"
#include "uihelpers/texthelpers.h"

using plat::iequals;
using seriescalc::IsMissing;

namespace {
// The bit RecalcDSet tests before it calls the base: when it is pending, the old fitted tools go
// first.
constexpr std::uint32_t kRecalc = SERIES_RECALC_DATA;
// Null until SetFittedHToolMaker is called. constinit makes it null at load time, so a maker set
// from another unit's static initialiser is not overwritten. Without a maker, Factory still
// returns pattern objects, but with no tool and an empty name.
constinit GraphDSeriesHarmonics::FittedHToolMaker g_fittedHToolMaker = nullptr;
}  // namespace

// --- bars ----------------------------------------------------------------------------------------------

HarmonicsItem::~HarmonicsItem() { DropPattern(); }

// Leaves the series' m_drawn and m_pSelected alone; RemoveAllFittedHTools empties those before it
// calls this.
void HarmonicsItem::DropPattern() { DropPatternOf(pattern); }

// --- pattern objects ---------------------------------------------------------------------------------

GraphsvrDSeriesobHarmonic::GraphsvrDSeriesobHarmonic(HToolItem_e k, int bull)
    : GraphsvrDSeriesobPattern(bull, L"DSeriesHarmonicsOb"), kind(k) {}

// The X point, which is also the bar that owns the pattern. Null after Detach.
const GraphDSet* GraphsvrDSeriesobHarmonic::FirstBar() const { return items[0]; }

// Gives back the tool reference the object took over in SetTool.
GraphsvrDSeriesobHarmonic::~GraphsvrDSeriesobHarmonic() { SetTool(nullptr); }

GraphDSeriesHarmonics* GraphsvrDSeriesobHarmonic::AttachDSeries(GraphDSeriesHarmonics* s) {
  series = s;
  m_pParentObject = s;
  return s;
}

// The order X, A, B, C, D is relied on elsewhere: GetValue_i pairs it by index with its age keys,
// and FirstBar and GetObjectW take items[0] as X.
void GraphsvrDSeriesobHarmonic::SetHarmonicsItems(HarmonicsItem* x, HarmonicsItem* a, HarmonicsItem* b,
                                                  HarmonicsItem* c, HarmonicsItem* d) {
  items = {x, a, b, c, d};
}

// Takes over the caller's reference: nothing is added here, and the tool held before is released
// first. So a caller must hand in a reference of its own, even for the tool already held. Null
// just lets go.
void GraphsvrDSeriesobHarmonic::SetTool(GraphPaneHTool* tool) {
  if (m_tool) m_tool->Release();
  m_tool = tool;
}

// Clears the links to the series and its bars but keeps the tool, which can still draw. Age keys
// then answer GDSERIESOB_MISSING_I. GetObjectW reads items[0] without a check, so a detached
// object must not stay on a bar.
void GraphsvrDSeriesobHarmonic::Detach() {
  series = nullptr;
  m_pParentObject = nullptr;
  items = {};
}

void GraphsvrDSeriesobHarmonic::DoDraw(CDC* dc, plat::Graphics& gr) {
  if (m_tool) m_tool->DoDraw(dc, gr);
}

// 0 means a miss, so an object without a tool can never be picked by SelectItem.
int GraphsvrDSeriesobHarmonic::ContextHitTest(const CPoint& pt) {
  return m_tool ? m_tool->ContextHitTest(0, pt, 1) : 0;
}

// Draws nothing itself: the shape of a harmonic comes from its fitted tool, through the other
// DoDraw.
int GraphsvrDSeriesobHarmonic::DoDraw_Ellipse(plat::Graphics&, const plat::GpBrush&, const plat::GpBrush&,
                                              const plat::GpPen&) {
  return 0;
}

// "Type" gives the number of the kind here and the pattern's name in GetValue_s. Keys other than
// "Type" and the five ages go to the base.
std::int32_t GraphsvrDSeriesobHarmonic::GetValue_i(const std::wstring& key) {
  if (iequals(key, L"Type")) {
    PythonDebugMsg(L"DSeriesHarmonicsOb.GetValue_i('%s')=%i\n\r", key.c_str(), static_cast<int>(kind));
    return kind;
  }
  static const wchar_t* const kAges[5] = {L"AgeX", L"AgeA", L"AgeB", L"AgeC", L"AgeD"};
  for (std::size_t i = 0; i < 5; ++i) {
    if (!iequals(key, kAges[i])) continue;
    // Periods of the point's unit from the point to the series' item at the cursor.
    const HarmonicsItem* point = items[i];
    // The cursor's bar is looked up in the point's own unit, so both dates are counted in the same
    // periods. Null when the object is detached, the point is unset or the cursor has no bar.
    const GraphDSet* cursor = series && point ? series->CursorItem(point->nPUnits) : nullptr;
    if (!cursor) {
      PythonDebugMsg(L"DSeriesHarmonicsOb.GetValue_i('%s')=null\n\r", key.c_str());
      return GDSERIESOB_MISSING_I;
    }
    const auto age = static_cast<std::int32_t>(COleTime_PUnitsDiff(
        point->nPUnits, COleDateTime(cursor->date), COleDateTime(point->date), series->DaysinWeek()));
    PythonDebugMsg(L"DSeriesHarmonicsOb.GetValue_i('%s')=%i[%s - %s]\n\r", key.c_str(), age,
                   COleTime_Format(cursor->date, L"%Y-%m-%d").c_str(),
                   COleTime_Format(point->date, L"%Y-%m-%d").c_str());
    return age;
  }
  return GraphsvrDSeriesob::GetValue_i(key);
}

std::wstring GraphsvrDSeriesobHarmonic::GetValue_s(const std::wstring& key) {
  if (iequals(key, L"Type")) {
    PythonDebugMsg(L"DSeriesHarmonicsOb.GetValue_s('%s')=%s\n\r", key.c_str(), name.c_str());
    return name;
  }
  return GraphsvrDSeriesob::GetValue_s(key);
}

// --- the container of fitted tools --------------------------------------------------------------------

GraphFormHToolsFitted::GraphFormHToolsFitted(const wchar_t* tag) : GraphFormHTools(tag) {}

// The node passed in is ignored: the base builds on m_detached, so the container's properties do
// not land under the series' own node, which EnsureHTools hands over.
void GraphFormHToolsFitted::CreateGridProps(GraphObject* parent, QevmsgField&) {
  GraphFormHTools::CreateGridProps(parent, m_detached);
}

// Pads the number to four digits: 7 gives "Fitted[0007]", while 12345 stays "Fitted[12345]". The
// size test is needed because 4 - n.size() is unsigned and would wrap to a huge padding length.
// Tags are unique only until RemoveAll restarts the count.
std::wstring GraphFormHToolsFitted::NextFittedTag(const wchar_t* prefix) {
  const std::wstring n = std::to_wstring(m_next++);
  return std::wstring(prefix) + L"[" + std::wstring(n.size() < 4 ? 4 - n.size() : 0, L'0') + n + L"]";
}

// Returns the number of stored nodes deleted, not the number of tools released.
int GraphFormHToolsFitted::RemoveAll() {
  // Newest first: a tool leaves its axes' lists, which are searched from their ends, and its
  // item leaves the end of the node's list, so nothing is searched or moved along.
  while (!m_items.IsEmpty()) {
    // Taken off the list before it is released, so the list never holds a pointer to a tool that
    // is gone.
    GraphPaneItem* item = m_items.RemoveAt(m_items.GetTailPosition());
    // Cleared before the release, while the pointer can still be compared; otherwise the focus
    // would point at a freed tool.
    if (m_pFocus == item) m_pFocus = nullptr;
    item->Release();
  }
  int n = 0;
  if (m_nodeOwn.IsField()) {
    QevmsgDesc& stored = m_nodeOwn.r_Desc();
    // Runs backwards because DeleteAt moves the later children down one place. The
    // test-then-decrement suits an unsigned index: a count of 3 visits 2, 1, 0, and a count of 0
    // visits nothing.
    for (std::uint32_t i = stored.GetCount(); i-- > 0;)
      if (stored.GetAt(i).IsItem()) stored.DeleteAt(i), ++n;
  }
  // Numbering can restart at 0000 since no tool is left to clash with.
  m_next = 0;
  return n;
}

// --- series ------------------------------------------------------------------------------------------

void GraphDSeriesHarmonics::SetFittedHToolMaker(FittedHToolMaker maker) { g_fittedHToolMaker = maker; }

// The draw style argument is unnamed and has no effect: RenderHarmonicSeriesSafe sets style 8
// whatever the caller asked for.
GraphDSeriesHarmonics::GraphDSeriesHarmonics(const wchar_t* tag, DrawStyleHarmonics_e)
    : GraphDSeriesPatterns(tag, 1, 8, 0) {
  RenderHarmonicSeriesSafe();
}

// The fitted tools go first, while m_pHTools still exists to be emptied; then the form's hold on
// the container is dropped, and last the series' own.
GraphDSeriesHarmonics::~GraphDSeriesHarmonics() {
  RemoveAllFittedHTools();
  if (m_pHTools) {
    // The form is asked to give the container up only if it is still the one EnsureHTools attached
    // it to.
    if (m_pHToolsForm && m_pHToolsForm == m_pForm)
      if (GraphFormHTools* c = m_pHToolsForm->RemoveHTools(m_pHTools)) c->Release();
    // Matches the new in EnsureHTools.
    m_pHTools->Release();
    m_pHTools = nullptr;
  }
  m_nodeOwn.Release();
}

void GraphDSeriesHarmonics::RenderHarmonicSeriesSafe() {
  SetDrawStyle(8);
  SetCalcType(1);
  m_strType = L"Harmonics";
}

// DeclareOwnNode has to run first, since both the clean-up loop and the base call work on
// m_nodeOwn rather than on the node passed in.
void GraphDSeriesHarmonics::CreateGridProps(GraphObject* root, QevmsgField& node) {
  DeclareOwnNode(node, L"DSeriesHarmonics", L"Harmonics");
  // Fitted tools that an older file stored with the series are detector output: the pass makes
  // them again.
  for (std::uint32_t i = 0; i < m_nodeOwn.r_Desc().GetCount();) {
    QevmsgField child = m_nodeOwn.r_Desc().GetAt(i);
    // The index moves on only when nothing was deleted, because a deletion brings the next child
    // into the same slot. The name is tested for null before a wstring is built from it, which
    // would be undefined.
    if (child.c_name() && std::wstring(child.c_name()).starts_with(L"HTools["))
      m_nodeOwn.r_Desc().DeleteAt(i);
    else
      ++i;
  }
  GraphDSeries::CreateGridProps(root, m_nodeOwn);
  DefaultRefURLs(root, L"Harmonics", L"https://en.wikipedia.org/wiki/Harmonic_pattern",
                 L"https://www.youtube.com/results?search_query=gartley+harmonic+pattern");
}

// Creates the bars as HarmonicsItem. The unchecked static_casts in UnitItems, RecalcDSetPUnits,
// RemoveAllFittedHTools and GetObjectW depend on that.
void GraphDSeriesHarmonics::AppendOHLCv(double date, wchar_t unit, double open, double high, double low, double close,
                                        double volume) {
  AppendPatternBar<HarmonicsItem>(date, unit, open, high, low, close, volume);
}

std::vector<HarmonicsItem*> GraphDSeriesHarmonics::UnitItems(int unit) const {
  std::vector<HarmonicsItem*> out;
  ForEachOfUnit(unit, [&](GraphDSet* it) { out.push_back(static_cast<HarmonicsItem*>(it)); });
  return out;
}

// The bar of the given unit at the chart's cursor. Null when there is no cursor, its position is
// unset or past the end, or the unit has no bar there.
GraphDSet* GraphDSeriesHarmonics::CursorItem(int unit) {
  GraphOHLCvsCurs* curs = GetOHLCvsCurs();
  if (!curs) return nullptr;
  const POSITION pos = curs->GetCursorPos();
  if (!pos || pos == PosPastEnd() || !curs->GetCursorDSet()) return nullptr;
  return CA_SelectDSet(unit, 0);
}

// Null when no label carries the series' tag or the one found is of another class, so callers test
// the result.
GraphLabelHarmonics* GraphDSeriesHarmonics::GetLabel() {
  return dynamic_cast<GraphLabelHarmonics*>(SelectLabel(GetTag().c_str(), 0));
}

// May be called repeatedly, and works in two steps: the container can be made before the series
// has a form, and a later call attaches it once m_pForm is set. m_pHToolsForm records that form,
// so the attachment happens once.
void GraphDSeriesHarmonics::EnsureHTools() {
  if (!m_pHTools) {
    m_pHTools = new GraphFormHToolsFitted(L"Harmonics");
    m_pHTools->CreateGridProps(this, m_nodeOwn);
    // An owner id: the form leaves the painting of these tools to the series.
    m_pHTools->SetObjectID(reinterpret_cast<std::uintptr_t>(this));
  }
  if (m_pForm && !m_pHToolsForm) {
    m_pForm->AttachHTools(m_pHTools, L"Period", L"Price");
    m_pHToolsForm = m_pForm;
  }
}

// The old tools must go before the base recalculates, so that new fits start from an empty
// container and from tag 0000. With the bit not pending, the existing tools are kept.
int GraphDSeriesHarmonics::RecalcDSet() {
  EnsureHTools();
  const std::uint32_t pending = GetRecalcMask();
  if (pending & kRecalc) RemoveAllFittedHTools();
  const int r = GraphDSeries::RecalcDSet();
  SetNegateMask(kRecalc, 0);
  return r;
}

// Clears each bar, gathers the usable ones, runs the detector on them and writes the zigzag and
// patterns back. Units outside yearly to daily are ignored, and without a label there are no
// settings, so earlier results stay untouched.
void GraphDSeriesHarmonics::RecalcDSetPUnits(int unit) {
  if (unit < PU_YEARLY || unit > PU_DAILY) return;
  GraphLabelHarmonics* label = PatternLabel<GraphLabelHarmonics>(this);
  if (!label) return;
  std::vector<HarmonicsItem*> valid;
  std::vector<harmonic::Bar> bars;
  ForEachOfUnit(unit, [&](GraphDSet* d) {
    auto* it = static_cast<HarmonicsItem*>(d);
    // The reset comes before the price test, so a bar that is then skipped keeps no result of an
    // earlier pass.
    it->xDevice = -1;
    it->zigzag = GDSET_MISSING;
    it->DropPattern();
    if (IsMissing(it->high) || IsMissing(it->low)) return;
    // valid and bars grow together, so an index from the detector leads back to its item. If the
    // unit's third bar lacks a high, index 2 means the fourth bar.
    valid.push_back(it);
    bars.push_back({it->date, it->high, it->low, it->close});
  });
  harmonic::Settings s;
  s.triggerPc = label->TriggerPc();
  s.bullTolPc = label->BullTolPc();
  s.bearTolPc = label->BearTolPc();
  s.bullMask = label->BullMask();
  s.bearMask = label->BearMask();
  s.unit = unit;
  std::vector<double> zig;
  harmonic::Detect(bars, s, zig, [&](const harmonic::Found& f) {
    // f.fit is untyped, and only f.bullish tells which of the two structs it points to; the cast
    // has to follow that flag.
    GraphsvrDSeriesobHarmonic* ob = f.bullish ? HToolFactory(*static_cast<const HToolBullishAlgo*>(f.fit))
                                              : HToolFactory(*static_cast<const HToolBearishAlgo*>(f.fit));
    if (!ob) return;
    HarmonicsItem* x = valid[f.points[0]];
    // A bar holds one pattern, so a later find with the same X replaces the earlier one.
    if (x->pattern) x->DropPattern();
    x->pattern = ob;
    ob->AttachDSeries(this);
    ob->SetHarmonicsItems(x, valid[f.points[1]], valid[f.points[2]], valid[f.points[3]], valid[f.points[4]]);
  });
  // Relies on Detect leaving one zigzag value for each bar it was given, in the same order.
  for (std::size_t i = 0; i < valid.size(); ++i) valid[i]->zigzag = zig[i];
}

// Shared by both HToolFactory overloads; Algo needs a kind member and must be accepted by the
// maker. The caller owns the returned object and still has to set its five points.
template <typename Algo>
GraphsvrDSeriesobHarmonic* GraphDSeriesHarmonics::Factory(const Algo& fit, bool bullish) {
  EnsureHTools();
  auto* ob = new GraphsvrDSeriesobHarmonic(fit.kind, bullish ? 1 : 0);
  ob->AttachDSeries(this);
  const std::wstring tag = m_pHTools->NextFittedTag(L"Fitted");
  if (!g_fittedHToolMaker) return ob;
  FittedHTool made = g_fittedHToolMaker(*this, tag, fit);
  // Counts the references that fitted tools hold on this series; Release compares its own count
  // with it.
  if (made.holdsSeries) ++m_fittedRefs;
  ob->SetTool(made.tool);  // the creation reference
  ob->name = std::move(made.name);
  return ob;
}

GraphsvrDSeriesobHarmonic* GraphDSeriesHarmonics::HToolFactory(const HToolBullishAlgo& fit) {
  return Factory(fit, true);
}

GraphsvrDSeriesobHarmonic* GraphDSeriesHarmonics::HToolFactory(const HToolBearishAlgo& fit) {
  return Factory(fit, false);
}

// Order matters. The raw pointers in m_drawn and m_pSelected are dropped before their objects go,
// and the patterns release their tools before the container does. With m_fittedRefs already 0, a
// Release that a departing tool makes on the series does not lead back in here.
void GraphDSeriesHarmonics::RemoveAllFittedHTools() {
  m_fittedRefs = 0;
  m_drawn.clear();
  m_pSelected = nullptr;
  for (std::size_t i = 0; i < m_items.GetCount(); ++i) static_cast<HarmonicsItem*>(m_items[i])->DropPattern();
  if (m_pHTools) m_pHTools->RemoveAll();
}

// With three tools holding the series and one outside holder, the count is 4, and 4 <= 3 + 1: the
// caller is giving up the last outside reference, so the tools go. At 5 someone else still holds
// the series and they stay. The caller's own reference keeps the series alive during the removal.
std::uint32_t GraphDSeriesHarmonics::Release(int flag) {
  // Fitted tools hold their series; once nothing else would keep it, they go first, or the
  // series, its tools and the form would keep one another alive.
  if (flag || (m_fittedRefs && GetRefCount() <= m_fittedRefs + 1)) RemoveAllFittedHTools();
  return GraphObject::Release(flag);
}

int GraphDSeriesHarmonics::ObjectEoD(int on) {
  if (GraphLabelHarmonics* l = GetLabel()) l->ObjectEoD(on);
  RemoveAllFittedHTools();
  return GraphDSeries::ObjectEoD(on);
}

// Only patterns painted by the last DoDraw can be hit, and where shapes overlap the one drawn
// first wins. A miss clears the selection, which LegendLines and the property page read.
void* GraphDSeriesHarmonics::SelectItem(const CPoint& pt, int mode) {
  // Returns before m_pSelected is touched, so the selection stays as it was.
  if (!(StateFlags() & 0x201u)) return nullptr;
  m_pSelected = nullptr;
  for (GraphsvrDSeriesobHarmonic* ob : m_drawn)
    if (ob->ContextHitTest(pt)) {
      m_pSelected = ob;
      break;
    }
  if (m_pSelected && mode == 4) NewIdentity();
  return m_pSelected;
}

CMFCPropertyGridProperty* GraphDSeriesHarmonics::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                                     CMFCPropertyGridProperty* parent) {
  // A selected pattern shows its fitted tool's page.
  if (m_pSelected && m_pSelected->Tool()) {
    m_pSelected->Tool()->LatchWithZypropsWnd(pane, parent);
    return nullptr;
  }
  return GraphDSeries::LatchWithZypropsWnd(pane, parent);
}

// The price range is the base's alone: patterns and fitted tools do not widen it here.
void GraphDSeriesHarmonics::SummariseLimitsX(double from, double to, double& yMin, double& yMax) {
  GraphDSeries::SummariseLimitsX(from, to, yMin, yMax);
}

// --- drawing ---------------------------------------------------------------------------------------

std::wstring GraphDSeriesHarmonics::PivotText(const HarmonicsItem& it, const HarmonicsItem& prev, std::uint32_t options) {
  // An equal zigzag value counts as a fall.
  const bool up = it.zigzag > prev.zigzag;
  const double price = up ? it.high : it.low;
  // The change runs from the opposite extreme of the previous pivot. From a low of 50 to a high of
  // 60 it is 10 / 50, shown as +20.0pc; from a high of 60 to a low of 45 it is 15 / 60, shown as
  // -25.0pc. The sign is a separate character because both forms give a positive size.
  const double move = up ? (it.high - prev.low) / prev.low * 100.0 : (prev.high - it.low) / prev.high * 100.0;
  if (options & 16) return plat::wformat(L"%c%.1fpc", up ? L'+' : L'-', move);
  return plat::wformat(L"%.2f", price);
}

void GraphDSeriesHarmonics::DoDraw(CDC* dc, plat::Graphics& gr) {
  GraphLabelHarmonics* label = GetLabel();
  if (!label) return;
  // Emptied before the axis and date tests, so a paint that stops there leaves nothing for
  // SelectItem to hit.
  m_drawn.clear();
  SeriesAxes* axes = GetAxisMap();
  double from = GDSET_MISSING, to = GDSET_MISSING;
  if (!axes || !VisibleDates(from, to) || IsMissing(from) || IsMissing(to)) return;
  GDIp_SetClip(gr);
  gr.setSmoothingMode(4);
  plat::GpPen zigPen, boxPen;
  GDIp_SetPen(zigPen, label->ZigZagLinePen());
  GDIp_SetPen(boxPen, label->ZigZagBoxPen());
  const plat::FontHandle font = plat::Font::fromRecord(label->ZigZagFont(), dc ? dc->dpi() : 96);
  plat::GpBrush text, box;
  text.color = COLORREF2ARGB(label->GetLabelFont().textColor);
  if (m_pForm) GDIp_SetBrush(box, m_pForm->GetInnerBrushRecord());
  // Half the width of a bar with its gap, rounded: 5 and 2 give (5 + 2 + 1) / 2 = 4. Added to the
  // x of both line ends.
  const int h = static_cast<int>((BarSize() + BarGap() + 1) / 2);
  // Bit 2 draws the lines, bit 1 the texts at highs, bit 4 those at lows; bit 16 makes PivotText
  // show percentages instead of prices.
  const std::uint32_t options = label->Options();
  const HarmonicsItem* prev = nullptr;
  for (HarmonicsItem* it : UnitItems(m_nPUnits)) {
    if (IsMissing(it->date)) continue;
    // Kept on the item because the next pivot's line starts from it.
    it->xDevice = axes->Axis2devX(it->date);
    if (ReplayDiscontinueCheck(it)) break;
    // Not limited to the visible dates: a pattern sits on its X bar, which may lie left of the
    // window while its later points are inside.
    if (it->pattern) {
      it->pattern->DoDraw(dc, gr);
      m_drawn.push_back(it->pattern);
    }
    // Bars without a zigzag value do not become prev, so each line runs from pivot to pivot.
    if (IsMissing(it->zigzag)) continue;
    if (prev && prev->date > to) break;
    // The start may lie left of the window as long as the end is past its left edge. The first
    // pivot gets no line or text, since its direction needs a previous one.
    if (prev && from < it->date) {
      const int x0 = prev->xDevice + h, x1 = it->xDevice + h;
      const int y0 = axes->Axis2devY(prev->zigzag), y1 = axes->Axis2devY(it->zigzag);
      if (options & 2) gr.drawLine(zigPen, x0, y0, x1, y1);
      const bool high = it->zigzag > prev->zigzag;
      if ((high && (options & 1)) || (!high && (options & 4)))
        GDIp_DrawPointerText(gr, boxPen, font, PivotText(*it, *prev, options), x1, y1, high ? 1 : -1, 15, &text,
                             m_pForm ? &box : nullptr);
    }
    prev = it;
  }
}

// Describes the selected pattern, not one found at item, which serves only the date line. Mode 11
// adds the script lines, and with nothing selected these get a null value.
std::vector<std::wstring> GraphDSeriesHarmonics::LegendLines(const GraphDSet* item, int y, int mode) const {
  const GraphsvrDSeriesobHarmonic* ob = m_pSelected;
  const int unit = m_nPUnits;
  std::vector<std::wstring> lines;
  const bool script = mode == 11;
  // Named strings rather than temporaries, because ScriptLine is given their addresses.
  const std::wstring kind = ob ? std::to_wstring(static_cast<int>(ob->kind)) : std::wstring();
  const std::wstring bullish = ob ? std::to_wstring(ob->bullish) : std::wstring();
  lines.push_back(script ? L"DSeriesHarmonics" : L"Harmonics");
  if (script) lines.push_back(ScriptLine(L'i', L"Type", unit, ob ? &kind : nullptr));
  lines.push_back(ob ? L"Name: " + ob->name : std::wstring(L"Name:"));
  if (script) lines.push_back(ScriptLine(L's', L"Type", unit, ob ? &ob->name : nullptr));
  if (script) lines.push_back(ScriptLine(L'i', L"Sentiment", unit, ob ? &bullish : nullptr));
  lines.push_back(ob ? L"Sentiment: " + ob->sentiment : std::wstring(L"Sentiment:"));
  if (script) lines.push_back(ScriptLine(L's', L"Sentiment", unit, ob ? &ob->sentiment : nullptr));
  lines.push_back(LegendDateLine(item, y));
  return lines;
}

// --- scripts ---------------------------------------------------------------------------------------

std::int32_t GraphDSeriesHarmonics::GetValue_i(const wchar_t* name, int unit, int offset) {
  // Two different failures: 0 when the series has no label, GDSET_NOINT when the unit has no bar
  // at that offset. The lookup takes the offset negated, while the base gets it as passed.
  if (!GetLabel()) return 0;
  if (!CA_SelectDSet(UnitOf(unit), -offset)) return GDSET_NOINT;
  return GraphDSeries::GetValue_i(name, unit, offset);
}

namespace {
// The position in kKeys is the contract with GetParam_d and SetParam_d: 0 trigger, 1 bullish
// tolerance, 2 bearish tolerance. which is written only on a match, and a null name falls through
// to the base.
bool ParamKey(const wchar_t* name, int& which) {
  if (!name) return false;
  static const wchar_t* const kKeys[3] = {L"ZigZagXApc", L"BullishOSpc", L"BearishOSpc"};
  for (int i = 0; i < 3; ++i)
    if (iequals(name, kKeys[i])) return which = i, true;
  return false;
}
}  // namespace

double GraphDSeriesHarmonics::GetParam_d(const wchar_t* name) {
  int which = 0;
  if (!ParamKey(name, which)) return GraphDSeries::GetParam_d(name);
  GraphLabelHarmonics* l = GetLabel();
  if (!l) return 0;
  const double v = which == 0 ? l->TriggerPc() : which == 1 ? l->BullTolPc() : l->BearTolPc();
  PythonDebugMsg(L"DSeriesHarmonics.GetParam_d('%s')=%.2f\n\r", name, v);
  return v;
}

// Returns the value passed in, not one read back from the label, and 0 when there is no label.
double GraphDSeriesHarmonics::SetParam_d(const wchar_t* name, double value) {
  int which = 0;
  if (!ParamKey(name, which)) return GraphDSeries::SetParam_d(name, value);
  GraphLabelHarmonics* l = GetLabel();
  if (!l) return 0;
  // Taken at the next recalculation.
  if (which == 0)
    l->SetTriggerPc(value);
  else if (which == 1)
    l->SetBullTolPc(value);
  else
    l->SetBearTolPc(value);
  PythonDebugMsg(L"DSeriesHarmonics.SetParam_d('%s',%.2f)\n\r", name, value);
  return value;
}

// Despite the key's name this is the label's Options word, whose bits DoDraw and PivotText test;
// the pattern masks used by the detector are BullMask and BearMask.
std::int32_t GraphDSeriesHarmonics::GetParam_i(const wchar_t* name) {
  if (!name || !iequals(name, L"HPTypesMask")) return GraphDSeries::GetParam_i(name);
  GraphLabelHarmonics* l = GetLabel();
  if (!l) return 0;
  const auto v = static_cast<std::int32_t>(l->Options());
  PythonDebugMsg(L"DSeriesHarmonics.GetParam_i('%s')=%i\n\r", name, v);
  return v;
}

std::int32_t GraphDSeriesHarmonics::SetParam_i(const wchar_t* name, std::int32_t value) {
  if (!name || !iequals(name, L"HPTypesMask")) return GraphDSeries::SetParam_i(name, value);
  GraphLabelHarmonics* l = GetLabel();
  if (!l) return 0;
  l->SetOptions(static_cast<std::uint32_t>(value));
  PythonDebugMsg(L"DSeriesHarmonics.SetParam_i('%s',0x%04x)\n\r", name, static_cast<unsigned>(value));
  return value;
}

// First ignores the cursor. Last, and Prev or Next without a handle, go by the cursor's date; with
// a handle they step from current. For X dates 10, 20 and 30 and the cursor at 20, Last gives 20,
// Prev 10 and Next 30.
GraphsvrDSeriesobHarmonic* GraphDSeriesHarmonics::GetObjectW(const wchar_t* name, int unit, std::int64_t handle,
                                                             const wchar_t* request,
                                                             GraphsvrDSeriesobHarmonic* current) {
  if (!request || !GetLabel()) return nullptr;
  const bool first = iequals(request, L"First"), last = iequals(request, L"Last");
  const bool prev = iequals(request, L"Prev"), next = iequals(request, L"Next");
  if (!first && !last && !prev && !next) return nullptr;
  const int u = UnitOf(unit);
  // The unit's objects, oldest first.
  std::vector<GraphsvrDSeriesobHarmonic*> obs;
  ForEachOfUnit(u, [&](GraphDSet* d) {
    if (auto* p = static_cast<HarmonicsItem*>(d)->pattern) obs.push_back(p);
  });
  // The cursor's date; past every bar when the cursor is unset.
  double at = HUGE_VAL;
  // Fallback for a unit that has no bar at the cursor: the date of the cursor's own bar is used.
  // at stays HUGE_VAL only when neither lookup gives a date.
  if (GraphOHLCvsCurs* curs = GetOHLCvsCurs(); curs && CursorItem(u) == nullptr && curs->GetCursorDSet()) {
    const POSITION pos = curs->GetCursorPos();
    if (pos && pos != PosPastEnd()) at = curs->GetCursorDSet()->date;
  }
  if (const GraphDSet* c = CursorItem(u)) at = c->date;
  auto dateOf = [](const GraphsvrDSeriesobHarmonic* o) { return o->items[0]->date; };
  GraphsvrDSeriesobHarmonic* found = nullptr;
  if (first) {
    if (!obs.empty()) found = obs.front();
  } else if (last) {
    // The list runs oldest first, so the last one that passes is the newest at or before the
    // cursor.
    for (auto* o : obs)
      if (dateOf(o) <= at) found = o;
  } else if (handle) {
    // Compares addresses only. If current is no longer on a bar of this unit, the answer is null
    // rather than a restart from the cursor.
    const auto it = std::find(obs.begin(), obs.end(), current);
    if (current && it != obs.end()) {
      // No wrapping: stepping past either end gives null.
      if (prev && it != obs.begin()) found = *(it - 1);
      if (next && it + 1 != obs.end()) found = *(it + 1);
    }
  } else if (prev) {
    // From the cursor: the newest object before it (the newest of all when it is unset).
    for (auto* o : obs)
      if (dateOf(o) < at || at == HUGE_VAL) found = o;
  } else {
    // Strictly after the cursor, so a pattern whose X is on the cursor's bar is passed over; with
    // the cursor unset the oldest is taken.
    for (auto* o : obs)
      if (at == HUGE_VAL || dateOf(o) > at) {
        found = o;
        break;
      }
  }
  const std::wstring text = found ? found->PythonSerialise() : std::wstring();
  TraceObject(L"DSeriesHarmonics", name, unit, handle, request, found ? &text : nullptr);
  return found;
}

// An unknown handle, or one of another class, becomes a null current, so Prev and Next then find
// nothing. The result is a handle for the next call, or 0 for none; passing 0 back makes Prev and
// Next start from the cursor.
std::int64_t GraphDSeriesHarmonics::GetObject(const wchar_t* name, int unit, std::int64_t handle, const wchar_t* verb) {
  auto* current = dynamic_cast<GraphsvrDSeriesobHarmonic*>(shownhandles::Find(this, handle));
  GraphsvrDSeriesobHarmonic* ob = GetObjectW(name, unit, handle, verb, current);
  return ob ? shownhandles::Issue(this, ob) : 0;
}
