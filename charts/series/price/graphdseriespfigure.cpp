// Point-and-figure series: items, settings, boxes and columns per unit, mapping for the axes and
// the values scripts read.
#include "charts/series/price/graphdseriespfigure.h"

#include <cmath>

#include "charts/model/ohlcvsdset.h"
#include "charts/series/price/graphlabelpfigure.h"
#include "platform/text.h"

using seriescalc::IsMissing;
using seriescalc::IsValidPUnits;
using namespace pfigurecalc;

GraphDSeriesPFigure::GraphDSeriesPFigure(const wchar_t* tag, DrawStylePFigure_e style)
    : GraphDSeries(tag, CALCPF_TRADITIONAL, style, 0) {
  m_strType = L"PFigure";
}

GraphDSeriesPFigure::~GraphDSeriesPFigure() = default;

// --- settings ----------------------------------------------------------------------------------

std::uint32_t GraphDSeriesPFigure::SetGridSize(std::uint32_t size) {
  // The bar size follows the grid with no gap, so neighbouring columns touch; an unchanged size
  // skips the recalculation mark.
  if (size != m_nGridSize) {
    m_nGridSize = size;
    BarSize() = size;
    BarGap() = 0;
    SetRecalcMask(SERIES_RECALC_DATA, 0);
  }
  return 0;
}

// Returns n when nothing changed and 0 after a change, so the result is not the setting in force.
// The new count takes effect at the next recalculation.
std::uint32_t GraphDSeriesPFigure::SetReversals(std::uint32_t n) {
  if (n == m_nReversals.Get()) return n;
  m_nReversals = n;
  SetRecalcMask(SERIES_RECALC_DATA, 0);
  return 0;
}

double GraphDSeriesPFigure::SetManualSize(double size) {
  if (size == m_dManualSize.Get()) return size;
  m_dManualSize = size;
  SetRecalcMask(SERIES_RECALC_DATA, 0);
  return m_dManualSize.Get();
}

double GraphDSeriesPFigure::SetPercentSize(double size) {
  if (size == m_dPercentSize.Get()) return size;
  m_dPercentSize = size;
  SetRecalcMask(SERIES_RECALC_DATA, 0);
  return m_dPercentSize.Get();
}

// The flag is kept even when there is no such label yet; RecalcDSetPUnits reads it to decide
// whether to run the volume pass.
int GraphDSeriesPFigure::PriceByVolumeEoD(int on) {
  m_bPBV = on;
  if (GraphPaneLabel* l = SelectLabel(L"PBV", 0)) l->ObjectEoD(on);
  return on;
}

int GraphDSeriesPFigure::PriceByShortsEoD(int on) {
  m_bPBS = on;
  if (GraphPaneLabel* l = SelectLabel(L"PBS", 0)) l->ObjectEoD(on);
  return on;
}

// --- items ---------------------------------------------------------------------------------------

void GraphDSeriesPFigure::AppendOHLCvs(double date, wchar_t unit, double open, double high, double low, double close,
                                       double volume, double shorts, std::int32_t) {
  auto it = std::make_unique<PFigureItem>();
  // Prices under 0.001, zero and negatives included, become missing: 0.0005 is dropped, 0.001 is
  // kept. Volume and shorts go in unfiltered.
  auto price = [](double v) { return v < 0.001 ? GDSET_MISSING : v; };
  it->x = it->date = date;
  it->open = price(open);
  it->high = price(high);
  it->low = price(low);
  it->close = price(close);
  it->value = it->close;
  it->volume = volume;
  it->shorts = shorts;
  it->xDevice = -1;
  const int fromLetter = PUnitsFromLetter(unit);
  // Accepts a unit letter or the plain number 0 to 5, which AppendIntoOHLCvs passes as a character
  // code; 3 stays 3, and anything else becomes 0.
  it->nPUnits = static_cast<std::uint8_t>(fromLetter ? fromLetter : (unit >= 0 && unit <= 5 ? unit : 0));
  AddItem(std::move(it), true);
}

// Replays the items of every unit into target through AppendOHLCv, so target derives its own
// fields from the raw prices. Shorts are not carried over. The displayed unit is set last.
void GraphDSeriesPFigure::AppendIntoOHLCvs(GraphDSeries* target) {
  if (!target) return;
  for (std::size_t i = 0; i < m_items.GetCount(); ++i) {
    const GraphDSet* it = m_items[i];
    target->AppendOHLCv(it->date, static_cast<wchar_t>(it->nPUnits), it->open, it->high, it->low, it->close,
                        it->volume);
  }
  target->SetPUnits(m_nPUnits);
}

// --- computation ---------------------------------------------------------------------------------

GraphLabelPFigure* GraphDSeriesPFigure::GetLabel() { return dynamic_cast<GraphLabelPFigure*>(SelectLabel(L"PFigure", 0)); }

void GraphDSeriesPFigure::BindSettings(GraphLabelPFigure* label) {
  QevmsgField& node = label->r_GridProps();
  if (!node.IsField()) return;
  // The label's stored values win: the series' own copies were only defaults.
  m_dPercentSize.Bind(node.SelectObject(L"PercentSize"));
  m_dManualSize.Bind(node.SelectObject(L"ManualSize"));
  m_nReversals.Bind(node.SelectObject(L"Reversals"));
}

pfigurecalc::BoxMethod GraphDSeriesPFigure::Method() const {
  BoxMethod m;
  m.type = GetCalcType();
  m.manualSize = m_dManualSize.Get();
  m.percentFraction = m_dPercentSize.Get() / 100.0;
  return m;
}

void GraphDSeriesPFigure::RecalcDSetPUnits(int unit) {
  if (!IsValidPUnits(unit) || unit == 0) return;
  if (!GetLabel() && m_pForm) {
    auto* held = static_cast<GraphLabelPFigure*>(EnsureLabel(L"PFigure", [&]() -> GraphPaneLabel* {
      auto* l = new GraphLabelPFigure(this);
      l->CreateGridProps(this, m_nodeOwn);
      return l;
    }));
    // Binding comes before the switch below so that this very run uses the label's stored box size
    // and reversal count.
    if (held) BindSettings(held);
  }
  switch (GetCalcType()) {
    case CALCPF_TRADITIONAL: RecalcDSet_Traditional(nullptr, unit); break;
    case CALCPF_MANUAL: RecalcDSet_Manual(nullptr, unit); break;
    case CALCPF_PERCENT: RecalcDSet_Percent(nullptr, unit); break;
    default:
      // An unknown type is stored as percent, not just treated as such, so the axis mapping agrees
      // with the boxes built here.
      SetCalcType(CALCPF_PERCENT);
      RecalcDSet_Percent(nullptr, unit);
      break;
  }
  // RecalcUnit has just left this unit's column limit in m_dColXmax. It is filed per unit, then
  // the displayed unit's limit is put back, so recalculating a hidden unit does not stretch the
  // visible axis.
  m_dUnitXmax[unit] = m_dColXmax;
  m_dColXmax = IsValidPUnits(m_nPUnits) ? m_dUnitXmax[m_nPUnits] : GDSET_MISSING;
  m_bComputed = true;
  if (m_bPBV) RecalcDSet_PricebyVolume(nullptr);
  if (m_bPBS) RecalcDSet_PricebyShorts(nullptr);
  // These follow m_nPUnits, the displayed unit, not the unit just recalculated.
  m_dVPortMin = ValueYmin(m_nPUnits);
  m_dVPortMax = ValueYmax(m_nPUnits);
}

void GraphDSeriesPFigure::RecalcDSet_Traditional(GraphLabelPFigure*, int unit) {
  BoxMethod m = Method();
  m.type = CALCPF_TRADITIONAL;
  RecalcUnit(unit, m);
}

void GraphDSeriesPFigure::RecalcDSet_Manual(GraphLabelPFigure*, int unit) {
  BoxMethod m = Method();
  m.type = CALCPF_MANUAL;
  RecalcUnit(unit, m);
}

void GraphDSeriesPFigure::RecalcDSet_Percent(GraphLabelPFigure*, int unit) {
  const double checked = CheckedPercentSize(m_dPercentSize.Get());
  // Written back only on a difference. Method must be called after this, since it reads the
  // setting again.
  if (checked != m_dPercentSize.Get()) m_dPercentSize = checked;
  BoxMethod m = Method();
  m.type = CALCPF_PERCENT;
  RecalcUnit(unit, m);
}

// Gathers the unit's closes, lets Walk place them in columns and boxes, and copies the cells back
// to the items by index. The member vectors are reused between runs, so they are cleared first.
void GraphDSeriesPFigure::RecalcUnit(int unit, pfigurecalc::BoxMethod method) {
  m_unitItems.clear();
  m_closes.clear();
  ForEachOfUnit(unit, [&](GraphDSet* g) {
    m_unitItems.push_back(static_cast<PFigureItem*>(g));
    m_closes.push_back(g->close);
  });
  m_cells.resize(m_closes.size());
  const WalkResult r = Walk(m_closes, method, m_nReversals.Get(), m_cells);
  for (std::size_t i = 0; i < m_unitItems.size(); ++i) {
    PFigureItem* it = m_unitItems[i];
    const Cell& c = m_cells[i];
    it->column = c.column;
    it->box = c.box;
    it->boxPrice = c.boxPrice;
    it->mark = c.mark;
  }
  m_dColXmin = 0;
  m_dColXmax = r.columns + 1;
  // With no boxes the range falls back to 0 to 10, so the axis still has a height.
  SetUnitRange(unit, IsMissing(r.boxMin) ? 0 : r.boxMin, IsMissing(r.boxMax) ? 10 : r.boxMax);
}

int GraphDSeriesPFigure::SetPUnits(int unit) {
  const int u = GraphDSeries::SetPUnits(unit);
  // Works from u, the base class's result, rather than the argument. Before the first calculation
  // there are no per-unit limits to load, so the current ones are left alone.
  if (m_bComputed && IsValidPUnits(u)) {
    m_dColXmax = m_dUnitXmax[u];
    m_dVPortMin = ValueYmin(u);
    m_dVPortMax = ValueYmax(u);
  }
  return u;
}

void GraphDSeriesPFigure::SummariseLimitsX(double from, double to, double& yMin, double& yMax) {
  yMin = yMax = GDSET_MISSING;
  if (GetRecalcMask() & SERIES_RECALC_DATA) return;
  ForEachOfUnit(m_nPUnits, [&](const GraphDSet* g) {
    const auto* it = static_cast<const PFigureItem*>(g);
    // from and to are column numbers here, not dates; yMin and yMax come out as box rows.
    if (IsMissing(it->close) || IsMissing(it->box) || it->column < from || it->column > to) return;
    if (IsMissing(yMin) || it->box < yMin) yMin = it->box;
    if (IsMissing(yMax) || it->box > yMax) yMax = it->box;
  });
  GraphDSeries::SummariseLimitsX(from, to, yMin, yMax);
  m_dVPortMin = GraphDSeries::VPortYmin();
  m_dVPortMax = GraphDSeries::VPortYmax();
}

// --- mapping -------------------------------------------------------------------------------------

double GraphDSeriesPFigure::Preworld2WorldX(double date) {
  if (m_items.IsEmpty()) return 100;
  const PFigureItem* p = Item(0);
  for (std::size_t i = 1; i < m_items.GetCount(); ++i) {
    const PFigureItem* q = Item(i);
    if (q->nPUnits != m_nPUnits || q->column < 0) continue;
    // The interval is open on the left and closed on the right, so a date between two items goes
    // to the later one: with dates 10 and 12 in columns 3 and 4, date 11 gives 4.
    if (p->date < date && date <= q->date) return q->column;
    p = q;
  }
  // Past the last item the result lies 100 columns beyond it: 104 after column 4.
  return p->column + 100;
}

double GraphDSeriesPFigure::World2PreworldX(double column) {
  if (m_items.IsEmpty()) return 1.0;
  const PFigureItem* p = Item(0);
  for (std::size_t i = 1; i < m_items.GetCount(); ++i) {
    const PFigureItem* q = Item(i);
    if (q->nPUnits != m_nPUnits || q->column < 0) continue;
    // Several items can share a column; this picks the one where the column number first rises to
    // the value asked for. With columns 3, 3, 4, both 3.5 and 4 give the third item's date.
    if (p->column < column && column <= q->column) return q->date;
    p = q;
  }
  return p->date + 1;
}

// Converts a price to a box row according to the calculation type: at a manual size of 5, price
// 105 is row 21.
double GraphDSeriesPFigure::Preworld2WorldY(double price) {
  switch (GetCalcType()) {
    case CALCPF_TRADITIONAL: return TraditionalBox(price);
    case CALCPF_PERCENT: return PercentBox(price, m_dPercentSize.Get() * 0.01);
    case CALCPF_MANUAL: return price / m_dManualSize.Get();
    default: return price;
  }
}

// Rows are cut to whole boxes for traditional and percent, so 21.7 reads as row 21; manual keeps
// the fraction, and 21.5 at size 5 gives 107.5.
double GraphDSeriesPFigure::World2PreworldY(double row) {
  switch (GetCalcType()) {
    case CALCPF_TRADITIONAL: return TraditionalPrice(std::trunc(row));
    case CALCPF_PERCENT: return PercentPrice(std::trunc(row), m_dPercentSize.Get() * 0.01);
    case CALCPF_MANUAL: return m_dManualSize.Get() * row;
    default: return row;
  }
}

// --- values --------------------------------------------------------------------------------------

double GraphDSeriesPFigure::GetLastValue(const wchar_t* name) {
  if (m_items.IsEmpty()) return 0.0;
  return GraphDSeries::GetLastValue(name);
}

double GraphDSeriesPFigure::MapDate2value(double date, const wchar_t* name) {
  const auto* it = static_cast<const PFigureItem*>(Date2DSetItem(date));
  if (!it) return GDSET_MISSING;
  // Only the first character counts, and case matters; a null or empty name means Y. Other names
  // give 0, whereas a date without an item gives the missing marker.
  switch (name && *name ? name[0] : L'Y') {
    case L'D': return it->date;
    case L'X': return it->column;
    case L'Y': return it->box;
    default: return 0.0;
  }
}

double GraphDSeriesPFigure::GetParam_d(const wchar_t* name) {
  GraphLabelPFigure* l = GetLabel();
  if (!l) return 0.0;
  double v;
  if (name && plat::iequals(name, L"PercentBS"))
    v = l->PercentSize();
  else if (name && plat::iequals(name, L"ManualBS"))
    v = l->ManualSize();
  else
    return GraphDSeries::GetParam_d(name);
  PythonDebugMsg(L"DSeriesPFigure.GetParam_d('%ls')=%.2f\n\r", name, v);
  return v;
}

std::int32_t GraphDSeriesPFigure::GetParam_i(const wchar_t* name) {
  GraphLabelPFigure* l = GetLabel();
  if (!l) return 0;
  std::int32_t v;
  if (name && plat::iequals(name, L"Reversals"))
    v = static_cast<std::int32_t>(l->Reversals());
  else if (name && plat::iequals(name, L"CalcType"))
    v = GetCalcType();
  else
    return GraphDSeries::GetParam_i(name);
  PythonDebugMsg(L"DSeriesPFigure.GetParam_i('%ls')=%i\n\r", name, v);
  return v;
}

// --- hit test ------------------------------------------------------------------------------------

PFigureItem* GraphDSeriesPFigure::Client2DSetItem(int x, int y) {
  if (m_items.IsEmpty()) return nullptr;
  // Shifts the pointer by half a slot, rounded up, before comparing it with xDevice: size 10 and
  // gap 0 shift it by 5.
  x -= static_cast<int>((BarSize() + BarGap() + 1) / 2);
  const auto grid = static_cast<long long>(m_nGridSize);
  PFigureItem* last = nullptr;
  std::size_t match = m_items.GetCount();
  for (std::size_t i = 0; i < m_items.GetCount(); ++i) {
    PFigureItem* it = Item(i);
    if (it->nPUnits != m_nPUnits) continue;
    last = it;
    if (std::llabs(static_cast<long long>(x) - it->xDevice) <= grid) {
      match = i;
      break;
    }
  }
  // No column was hit: the last item of the displayed unit answers instead, or null when the unit
  // has none.
  if (match == m_items.GetCount()) return last;
  PFigureItem* column = Item(match);
  for (std::size_t i = match; i < m_items.GetCount(); ++i) {
    PFigureItem* it = Item(i);
    if (it->nPUnits != m_nPUnits) continue;
    // Leaving the column without a vertical hit gives the column's first item, so a click above or
    // below the boxes still finds its column.
    if (std::llabs(static_cast<long long>(x) - it->xDevice) > grid) return column;
    if (std::fabs(y - it->yDevice) <= static_cast<double>(grid)) return it;
  }
  return column;
}

// --- properties ----------------------------------------------------------------------------------

void GraphDSeriesPFigure::CreateGridProps(GraphObject* root, QevmsgField& parent) {
  if (!m_nodeOwn.IsField()) m_nodeOwn.Seat(parent.DeclareItem(L"DSeriesPFigure", QevmsgData(L"", hvx::kWText2)));
  GraphDSeries::CreateGridProps(root, m_nodeOwn);
  // Deleted after the base call, so entries of these names are gone even if that call put them
  // there.
  m_nodeOwn.Delete(L"BoxSize");
  m_nodeOwn.Delete(L"BoxPercent");
}

CMFCPropertyGridProperty* GraphDSeriesPFigure::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                                   CMFCPropertyGridProperty* parent) {
  if (!pane) return nullptr;
  return pane->AddGroup_HEADING(parent, L"PFigure Data Series", L"PFigure data series display management");
}

CMFCPropertyGridProperty* GraphDSeriesPFigure::LatchWithZypropsWnd_Label(CZypropertiesWnd* pane,
                                                                         CMFCPropertyGridProperty* parent) {
  if (!pane) return nullptr;
  CMFCPropertyGridProperty* group = pane->AddGroup_HEADING(
      parent, L"PFigure Data Series (Boxes)", L"PFigure data series property management, boxes representation");
  // The colours the drawing uses are the label's; edit those.
  GraphLabelPFigure* l = GetLabel();
  // Without a label there are no colours to edit, and the bare heading is returned.
  if (!l || !l->r_GridProps().IsField()) return group;
  QevmsgField up = l->r_GridProps().SelectObject(L"BoxColorUp");
  QevmsgField down = l->r_GridProps().SelectObject(L"BoxColorDown");
  pane->AddItem_COLOR(group, up, L"Traded Up",
                      L"Specifies the color that will be used to annotate close greater than open data sets", nullptr);
  pane->AddItem_COLOR(group, down, L"Traded Down",
                      L"Specifies the color that will be used to annotate Close less than Open data sets", nullptr);
  return group;
}
