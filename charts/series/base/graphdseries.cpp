// Series base: construction, binding, items, the recalculation chain, ranges and lookups.
#include "charts/series/base/graphdseries.h"

#include <algorithm>

#include "charts/model/axisperiod.h"
#include "charts/model/ohlcvscurs.h"
#include "charts/model/ohlcvsdset.h"
#include "uicontrols/props/propsmodel.h"

using seriescalc::IsMissing;
using seriescalc::IsValidPUnits;

namespace {
// Turns a bound data set into items and keeps ranges, axes and layout in step with them.
// AttachOHLCvsDSet appends the records and marks the data; RecalcLayout with recalcData then runs
// RecalcDSet once a form is attached, which runs a pass per unit and passes the new range on to
// the axes. Derived series supply the appending and the passes, as the base versions of
// AppendOHLCv and RecalcDSetPUnits do nothing. Lookups scan the mixed item list and skip items of
// other units.
LOGPEN SignalPen(COLORREF colour) { return LOGPEN{0, {2, 0}, colour}; }
}  // namespace

GraphDSeries::GraphDSeries(const wchar_t* tag, std::int32_t calcType, std::int32_t drawStyle, int signalsOffered)
    : m_strTag(tag ? tag : L""),
      m_bSignalsOffered(signalsOffered),
      m_nDrawStyle(drawStyle),
      m_nCalcType(calcType),
      m_penBuy(SignalPen(0x008000)),
      m_penSell(SignalPen(0x0000AF)),
      m_fontLegend(LOGFONTcrx{}),
      m_pAxisPair(std::make_unique<GraphAxisPair>(m_pAxisX, m_pAxisY)) {
  m_strObjectType = L"DSeries";
  m_strUniqueTag = m_strTag;  // the axes know their series by it
  NewIdentity();
}

void GraphDSeries::NewIdentity() { m_identity = zprops::NewGuid(); }

// A map given from outside wins. The own pair is handed out only once both axes are set, because
// its mapping methods use x_ and y_ without a null check.
SeriesAxes* GraphDSeries::GetAxisMap() const {
  if (m_pAxes) return m_pAxes;
  return m_pAxisX && m_pAxisY ? m_pAxisPair.get() : nullptr;
}

int GraphDSeries::GetDSetprecision() {
  return m_pDSet && IsValidPUnits(m_nPUnits) ? m_nPrecision[m_nPUnits] : -1;
}

GraphObject* GraphDSeries::GetGraphForm() { return FormObject(); }

// --- the pair of axes ------------------------------------------------------------------------

int GraphAxisPair::Axis2devX(double date) const { return x_->Axis2devX(date, 0); }
double GraphAxisPair::Axis2devX_d(double date) const { return x_->Axis2devX_d(date, 0); }
int GraphAxisPair::Axis2devY(double value) const { return y_->Axis2devY(value, 0); }
double GraphAxisPair::Dev2ValueX(int x) const { return x_->Dev2ValueX(x); }
double GraphAxisPair::Dev2ValueY(int y) const { return y_->Dev2ValueY(y); }
void GraphAxisPair::ViewLimitsX(double& from, double& to) const {
  from = x_->ScaledLimitMin();
  to = x_->ScaledLimitMax();
}
void GraphAxisPair::ViewLimitsY(double& low, double& high) const {
  low = y_->ScaledLimitMin();
  high = y_->ScaledLimitMax();
}
int GraphAxisPair::DaysinWeek() const {
  const auto* period = dynamic_cast<const GraphAxisPeriod*>(x_);
  return period ? static_cast<int>(period->DaysinWeek()) : 0;
}
void GraphAxisPair::FlagX(std::uint32_t set) {
  if (x_) x_->SetRecalcMask(set, 0);
}
void GraphAxisPair::FlagY(std::uint32_t set) {
  if (y_) y_->SetRecalcMask(set, 0);
}
int GraphAxisPair::RecalcLayoutX(std::uint32_t mask) { return x_ ? x_->RecalcLayout(mask, 0) : 0; }
int GraphAxisPair::RecalcLayoutY(std::uint32_t mask) { return y_ ? y_->RecalcLayout(mask, 0) : 0; }
int GraphAxisPair::IsSynchronisedY() const { return y_ ? y_->IsSynchronised() : 0; }

GraphDSeries::~GraphDSeries() {
  m_props.Release();
  m_items.RemoveAll();
  Attach2Form(nullptr);
  m_legendFont.reset();
  // The cursor and data set are counted references and are given back here. The axes are not,
  // since Relist stores them without AddRef.
  if (m_pCurs) m_pCurs->Release();
  if (m_pDSet) m_pDSet->Release();
  m_pLegendBkg.reset();
}

void GraphDSeries::AttachOHLCvsDSet(GraphOHLCvsDSet* set) {
  if (m_pCurs) {
    m_pCurs->Release();
    m_pCurs = nullptr;
  }
  // The new set is referenced before the old one is released: when the same set is attached again,
  // the series may hold its last reference, and releasing first would destroy it.
  if (set) set->AddRef();
  if (m_pDSet) m_pDSet->Release();
  m_pDSet = set;
  m_items.RemoveAll();
  m_unitsLeft = 0;
  m_dXmin = m_dXmax = GDSET_MISSING;
  if (m_pDSet) {
    const auto* recs = m_pDSet->GetOHLCvsDataset();
    m_items.Reserve(recs->GetCount());
    for (std::size_t i = 0; i < recs->GetCount(); ++i) {
      const OHLCvsDSet* r = (*recs)[i];
      // This call is virtual. The base version drops the shorts and flag and forwards to
      // AppendOHLCv, so a series that needs those two must override AppendOHLCvs itself.
      AppendOHLCvs(r->date, static_cast<wchar_t>(r->nPLetter), r->open, r->high, r->low, r->close, r->volume,
                   r->shorts, r->flag);
    }
  }
  if (m_pAxisY && m_pDSet) m_pAxisY->SetTitleDSetSummary(m_pDSet->GetState());
  SetRecalcMask(0x102, 0);
}

// Swaps the data set alone: items, date limits and the recalculation mask stay as they are, unlike
// in AttachOHLCvsDSet.
GraphOHLCvsDSet* GraphDSeries::AttachOHLCvsDSet_Old(GraphOHLCvsDSet* set) {
  if (m_pCurs) {
    m_pCurs->Release();
    m_pCurs = nullptr;
  }
  if (set) set->AddRef();
  if (m_pDSet) m_pDSet->Release();
  m_pDSet = set;
  return m_pDSet;
}

void GraphDSeries::DeleteAllItems() {
  m_items.RemoveAll();
  m_unitsLeft = 0;
  m_dXmin = m_dXmax = GDSET_MISSING;
}

void GraphDSeries::AppendOHLCv(double, wchar_t, double, double, double, double, double) {}

void GraphDSeries::AppendOHLCvs(double date, wchar_t unit, double open, double high, double low, double close,
                                double volume, double, std::int32_t) {
  AppendOHLCv(date, unit, open, high, low, close, volume);
}

void GraphDSeries::AddItem(std::unique_ptr<GraphDSet> item, bool lowerFirst) {
  // Both the date and the empty state must be read before AddTail: the move leaves item null, and
  // afterwards the list is no longer empty.
  NoteItemDate(item->date, m_items.IsEmpty(), lowerFirst);
  m_items.AddTail(std::move(item));
}

// Without lowerFirst an earlier date leaves the lower limit alone. Dates 10, 8, 12 give 10 to 12,
// or 8 to 12 with lowerFirst.
void GraphDSeries::NoteItemDate(double date, bool first, bool lowerFirst) {
  if (first) {
    m_dXmin = m_dXmax = date;
  } else if (date > m_dXmax) {
    m_dXmax = date;
  } else if (lowerFirst && date < m_dXmin) {
    m_dXmin = date;
  }
}

// --- recalculation ---------------------------------------------------------------------------

std::uint32_t GraphDSeries::SetRecalcMask(DWORD set, DWORD clear) {
  // Only the data bit of set gets through, so the 0x102 from AttachOHLCvsDSet arrives as 0x2. The
  // clear bits pass whole.
  return GraphObject::SetRecalcMask(set & SERIES_RECALC_DATA, clear);
}

int GraphDSeries::ObjectEoD(int enable) {
  const int r = GraphObject::ObjectEoD(enable);
  if (r) SetRecalcMask(SERIES_RECALC_DATA, 0);
  return r;
}

int GraphDSeries::RecalcDSet() {
  if (!(GetRecalcMask() & SERIES_RECALC_DATA)) return 0;
  // Swapping with an empty vector also frees the storage, which clear() would keep.
  std::vector<_STradeSignal>().swap(m_buySignals);
  std::vector<_STradeSignal>().swap(m_sellSignals);
  // a scanner's script reads a unit or two of each stock: the others wait for a read
  const bool onRead = IsScanning() && UnitPassesOnRead();
  m_unitsLeft = 0;
  for (int unit = PU_YEARLY; unit <= PU_DAILY; ++unit)
    if (onRead && unit != m_nPUnits)
      m_unitsLeft |= 1u << unit;
    else
      RecalcDSetPUnits(unit);
  if (PassesWriteValues()) m_items.MarkChanged();
  // Cleared before the layout and the posted notice, so a RecalcDSet call reached from either
  // returns 0 instead of running the passes again.
  SetRecalcMask(0, SERIES_RECALC_DATA);
  SetPUnits(m_nPUnits);
  if (IsValidPUnits(m_nPUnits)) {
    m_dYmin = m_dUnitMin[m_nPUnits];
    m_dYmax = m_dUnitMax[m_nPUnits];
  }
  RecalcLayout(0x4000, 0);
  if (const std::uint32_t sink = EnsureStackSink()) PostZypeerSnc(sink, SINK_SERIES_RECALCULATED, 1, 0);
  return 1;
}

void GraphDSeries::EnsureUnitPass(int unit) {
  if (!IsValidPUnits(unit) || !(m_unitsLeft & (1u << unit))) return;
  // The bit goes before the pass runs; a pass that reads its own unit's range through ValueYmin
  // would otherwise start itself again.
  m_unitsLeft &= ~(1u << unit);
  RecalcDSetPUnits(unit);
  if (PassesWriteValues()) m_items.MarkChanged();
}

std::uint32_t GraphDSeries::EnsureStackSink() {
  if (!GetCStackSink()) RegisterCStackCtrlSink(1);
  return GetCStackSink();
}

void GraphDSeries::RecalcDSetPUnits(int) {}

void GraphDSeries::Relist(GraphAxis*& held, GraphAxis* axis) {
  if (held == axis) return;
  GraphAxis* old = held;
  // held refers to m_pAxisX or m_pAxisY, so it must change before the test below, or the old axis
  // would match its own slot and never be removed. An axis that still serves the other direction
  // stays listed.
  held = axis;
  if (old && old != m_pAxisX && old != m_pAxisY) old->RemoveDSeries(GetTag().c_str());
  if (axis && !axis->GetDSeries(GetTag().c_str())) axis->AttachDSeries(this);
}

int GraphDSeries::RecalcLayout(DWORD mask, int recalcData) {
  if (!(StateFlags() & 0x201u)) return 0;
  SetRecalcMask(mask & SERIES_RECALC_DATA, 0);
  int result = (recalcData && m_pForm) ? RecalcDSet() : 0;
  // The value axis scales to what the series shows over the visible dates.
  if (recalcData && m_pAxisX && m_pAxisY && !m_bSummarising) {
    // SummariseLimitsX calls RecalcLayout again, and the flag keeps a nested call from summarising
    // a second time.
    m_bSummarising = 1;
    double lo = GDSET_MISSING, hi = GDSET_MISSING;
    double from = m_pAxisX->ScaledLimitMin(), to = m_pAxisX->ScaledLimitMax();
    // When the date axis has no limits yet, the series' own first and last dates stand in.
    if (!axis::HasValue(from) || !axis::HasValue(to)) from = m_dXmin, to = m_dXmax;
    SummariseLimitsX(from, to, lo, hi);
    m_bSummarising = 0;
  }
  // The data bit concerns this series only and is taken out before the mask goes on to the axes.
  const DWORD m = mask & ~SERIES_RECALC_DATA;
  if (m_pAxisX) result |= m_pAxisX->RecalcLayout(m, 0);
  if (m_pAxisY) result |= m_pAxisY->RecalcLayout(m, 0);
  return result | GraphObject::RecalcLayout(m, recalcData);
}

int GraphDSeries::SetPUnits(int unit) {
  if (!IsValidPUnits(unit)) return m_nPUnits;
  if (unit == 0) unit = m_nPUnits;  // 0 stands for the current unit
  // A postponed pass must run before the next line, which compares against the range that pass
  // sets.
  EnsureUnitPass(unit);
  // The same unit can still have a new range after RecalcDSet, so the unit alone is not enough to
  // skip the update.
  if (unit == m_nPUnits && m_dYmin == m_dUnitMin[unit] && m_dYmax == m_dUnitMax[unit]) return m_nPUnits;
  if (unit != m_nPUnits) m_items.MarkChanged();
  m_nPUnits = unit;
  m_dYmax = m_dUnitMax[unit];
  m_dYmin = m_dUnitMin[unit];
  if (m_pAxisX) m_pAxisX->SetRecalcMask(0x18000, 0);
  if (m_pAxisY) m_pAxisY->SetRecalcMask(0x4000, 0);
  return m_nPUnits;
}

void GraphDSeries::SummariseLimitsX(double dateFrom, double dateTo, double& yMin, double& yMax) {
  if (dateFrom != m_dVisFrom || dateTo != m_dVisTo) {
    // The new limits are stored before RecalcLayout, so a nested call with the same dates finds
    // them equal and stops.
    m_dVisFrom = dateFrom;
    m_dVisTo = dateTo;
    RecalcLayout(0x8000, 0);
  }
  if (yMin == m_dVPortYmin && yMax == m_dVPortYmax) return;
  m_dVPortYmin = yMin;
  m_dVPortYmax = yMax;
  RecalcLayout(0x10004000, 0);
}

void GraphDSeries::SetUnitRange(int unit, double low, double high) {
  if (!IsValidPUnits(unit)) return;
  m_dUnitMin[unit] = low;
  m_dUnitMax[unit] = high;
}

void GraphDSeries::SetUnitPrecision(int unit, std::int32_t decimals) {
  if (IsValidPUnits(unit)) m_nPrecision[unit] = decimals;
}

double GraphDSeries::ValueYmin(int unit) {
  if (unit == 0) return m_dYmin;
  EnsureUnitPass(unit);
  return IsValidPUnits(unit) ? m_dUnitMin[unit] : GDSET_MISSING;
}

double GraphDSeries::ValueYmax(int unit) {
  if (unit == 0) return m_dYmax;
  EnsureUnitPass(unit);
  return IsValidPUnits(unit) ? m_dUnitMax[unit] : GDSET_MISSING;
}

std::int32_t GraphDSeries::GetDSetprecision(int unit) const {
  return IsValidPUnits(unit) ? m_nPrecision[unit] : GDSET_NOINT;
}

PrecisionInfo GraphDSeries::RecalcDSet_Precision(int unit) const {
  if (!IsValidPUnits(unit)) return {};
  std::vector<double> values;
  ForEachOfUnit(unit, [&](const GraphDSet* it) { values.push_back(it->value); });
  return seriescalc::EstimatePrecision(values, m_items.GetCount());
}

int GraphDSeries::IsStandalone() const {
  return m_bOverlay && m_pAxisY && !m_pAxisY->IsSynchronised() ? 1 : 0;
}

// --- items -----------------------------------------------------------------------------------

int GraphDSeries::GetBarCount(int unit) const {
  // A series whose unit was never set still has 0 here and answers -1, not 0 bars.
  if (unit == 0) unit = m_nPUnits;
  if (unit < 1 || unit > 5) return -1;
  int n = 0;
  ForEachOfUnit(unit, [&](const GraphDSet*) { ++n; });
  return n;
}

GraphDSet* GraphDSeries::GetLastDSet() const {
  for (std::size_t i = m_items.GetCount(); i-- > 0;)
    if (m_items[i]->nPUnits == m_nPUnits) return m_items[i];
  return nullptr;
}

void GraphDSeries::GetGraphDSetVector(int unit, std::vector<GraphDSet*>& out) const {
  out.clear();
  if (!IsValidPUnits(unit)) return;
  ForEachOfUnit(unit, [&](const GraphDSet* it) {
    // Items with a missing value are left out, so a position in out is not a position in the list.
    if (!IsMissing(it->value)) out.push_back(const_cast<GraphDSet*>(it));
  });
}

// Finds the last item that starts at or before the date, relying on x rising within a unit. With x
// at 10, 20 and 30, date 25 gives 20, and date 5 gives 10, the first. Null means the unit has no
// items.
GraphDSet* GraphDSeries::Date2DSetItem(double date) {
  GraphDSet* held = nullptr;
  for (std::size_t i = 0; i < m_items.GetCount(); ++i) {
    GraphDSet* it = m_items[i];
    if (it->nPUnits != m_nPUnits) continue;
    if (held && date < it->x) break;
    held = it;
  }
  return held;
}

GraphDSet* GraphDSeries::Client2DSetItem(int deviceX) {
  // Half a bar's pitch, 4 pixels with the default size 6 and gap 1. For bars at 10, 17 and 24, a
  // click at 20 looks for 16 or more and finds 17; a click at 22 finds 24. Right of the last bar
  // the last one is returned.
  const int half = static_cast<int>((m_nBarSize + m_nBarGap + 1) / 2);
  GraphDSet* held = nullptr;
  for (std::size_t i = 0; i < m_items.GetCount(); ++i) {
    GraphDSet* it = m_items[i];
    if (it->nPUnits != m_nPUnits) continue;
    if (it->xDevice >= deviceX - half) return it;
    held = it;
  }
  return held;
}

int GraphDSeries::World2devX(double date) { return GetAxisMap() ? GetAxisMap()->Axis2devX(date) : 0; }

bool GraphDSeries::VisibleDates(double& from, double& to) const {
  from = to = GDSET_MISSING;
  if (!GetAxisMap()) return false;
  GetAxisMap()->ViewLimitsX(from, to);
  return true;
}

// --- legend holder -----------------------------------------------------------------------------

SafeLegendDSeries& SafeLegendDSeries::operator=(GraphDSeries* series) {
  // Setting the same series again must stop here, or its box would be taken down and possibly its
  // last reference dropped.
  if (series == m_pSeries) return *this;
  if (m_pSeries) {
    // The box is undone while the reference is still held, since Release may destroy the series.
    m_pSeries->UndoLegend(nullptr);
    m_pSeries->Release();
  }
  m_pSeries = series;
  if (m_pSeries) m_pSeries->AddRef();
  return *this;
}
