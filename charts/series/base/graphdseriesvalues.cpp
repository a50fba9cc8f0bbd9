// Series base: named values, parameters, signals, advisor locks, replay forwarding and the
// "DSeries" settings node.
#include <cstring>
#include <cwchar>

#include "charts/series/base/seriesnames.h"
#include "charts/model/graphformat.h"
#include "charts/model/ohlcvscurs.h"
#include "charts/model/storedrecord.h"
#include "charts/series/base/graphdseries.h"
#include "platform/text.h"

using plat::iequals;
using seriescalc::IsValidPUnits;

namespace {
}  // namespace

// The cursor is made on first use and kept in m_pCurs. A null answer from the factory is not
// remembered, so the next call tries again, and callers test the result before using it.
GraphOHLCvsCurs* GraphDSeries::GetOHLCvsCurs() {
  if (!m_pCurs) m_pCurs = GraphOHLCvsCurs::Factory(this, m_items);
  return m_pCurs;
}

// The common way from a period unit and offset to a data set. The unit is checked first, then
// EnsureUnitPass runs before the cursor is asked, so keep that order. Null comes back for a unit
// that fails the check and for a missing cursor.
GraphDSet* GraphDSeries::CA_SelectDSet(int unit, int offset) {
  if (!IsValidPUnits(unit)) return nullptr;
  EnsureUnitPass(unit);
  GraphOHLCvsCurs* c = GetOHLCvsCurs();
  return c ? c->GetPosDSetPUnits(unit, offset) : nullptr;
}

double GraphDSeries::GetValue_d(const wchar_t* name, int unit, int offset) {
  return PriceValueOf(CA_SelectDSet(unit, offset), name, unit, offset);
}

// Reads one field of a data set already selected by the caller; unit and offset serve only the
// trace message. "Close" and "Price" both give the close. A null set, a null name or an unknown
// name gives GDSET_MISSING without a trace.
double GraphDSeries::PriceValueOf(const GraphDSet* it, const wchar_t* name, int unit, int offset) const {
  if (!it || !name) return GDSET_MISSING;
  const std::wstring_view n(name);  // measured once, not at every comparison
  double v;
  if (iequals(n, L"Open"))
    v = it->open;
  else if (iequals(n, L"High"))
    v = it->high;
  else if (iequals(n, L"Low"))
    v = it->low;
  else if (iequals(n, L"Close") || iequals(n, L"Price"))
    v = it->close;
  else if (iequals(n, L"Volume"))
    v = it->volume;
  else if (iequals(n, L"DATE"))
    v = it->date;
  else
    return GDSET_MISSING;
  PythonDebugMsg(L"DSeries.GetValue_d('%s','%s',%i)=%.2f\n\r", name, GetPUnits_s(unit), offset, v);
  return v;
}

// No integer value is known at this level, so every name is logged and answered with GDSET_NOINT.
// The parameter getters and setters below follow the same pattern, each with the missing value of
// its own type.
std::int32_t GraphDSeries::GetValue_i(const wchar_t* name, int unit, int offset) {
  PythonDebugMsg(L"DSeries.GetValue_i('%s',%i,%i)=Unknown Verb error\n\r", seriesname::Safe(name), unit, offset);
  return GDSET_NOINT;
}

// Unlike GetValue_d, failure here is 0.0 and not GDSET_MISSING, for an unselectable set as well as
// for an unknown name.
double GraphDSeries::GetValue_dt(const wchar_t* name, int unit, int offset) {
  const GraphDSet* it = CA_SelectDSet(unit, offset);
  if (!it) return 0.0;
  if (seriesname::Named(name, L"DATE")) {
    // A negative stored date is raised to 0.0, so a caller sees the same answer as for no date at
    // all.
    const double d = it->date < 0 ? 0.0 : it->date;
    PythonDebugMsg(L"DSeries.GetValue_dt('%s')=%s\n\r", name, COleTime_Format(d, L"%Y-%m-%d %H:%M:%S").c_str());
    return d;
  }
  PythonDebugMsg(L"DSeries.GetValue_dt('%s')=Unknown Verb error\n\r", seriesname::Safe(name));
  return 0.0;
}

// Reads the last data set by a full or shortened name. A null name gives the close, and no data
// set gives GDSET_MISSING.
double GraphDSeries::GetLastValue(const wchar_t* name) {
  const GraphDSet* it = GetLastDSet();
  if (!it) return GDSET_MISSING;
  if (!name) return it->close;
  const std::wstring n = plat::to_upper(name);
  static const wchar_t* const kKeys[] = {L"CLOSE", L"PRICE", L"DATE", L"OPEN", L"HIGH", L"LOW"};
  for (const wchar_t* key : kKeys) {
    // The upper-cased name may be any leading part of a key: "cl" becomes "CL" and matches CLOSE,
    // while "closed" is longer than the key and matches nothing. An empty name matches the first
    // key, so it also gives the close.
    if (std::wstring_view(key).substr(0, n.size()) != n || n.size() > std::wcslen(key)) continue;
    // The first letter alone picks the field, which works because C and P share the close and the
    // other letters differ. A key added to kKeys needs its own case here, or it falls through to
    // the low.
    switch (key[0]) {
      case L'C':
      case L'P': return it->close;
      case L'D': return it->date;
      case L'O': return it->open;
      case L'H': return it->high;
      default: return it->low;
    }
  }
  return GDSET_MISSING;
}

// Only the unnamed value exists here: a null or empty name reads item->value, any other name gives
// 0.0, and a null item gives GDSET_MISSING.
double GraphDSeries::GetDSetValue(const GraphDSet* item, const wchar_t* name) {
  if (!item) return GDSET_MISSING;
  return (!name || !*name) ? item->value : 0.0;
}

int GraphDSeries::isValidItem(const wchar_t* name) { return seriesname::Named(name, L"DATE") ? 0 : 1; }

double GraphDSeries::GetParam_d(const wchar_t* name) {
  PythonDebugMsg(L"DSeries.GetParam_d('%s')=Unknown Verb error\n\r", seriesname::Safe(name));
  return GDSET_MISSING;
}

std::int32_t GraphDSeries::GetParam_i(const wchar_t* name) {
  PythonDebugMsg(L"DSeries.GetParam_i('%s')=Unknown Verb error\n\r", seriesname::Safe(name));
  return GDSET_NOINT;
}

double GraphDSeries::SetParam_d(const wchar_t* name, double value) {
  PythonDebugMsg(L"DSeries.SetParam_d('%s',%f)=Unknown Verb error\n\r", seriesname::Safe(name), value);
  return GDSET_MISSING;
}

std::int32_t GraphDSeries::SetParam_i(const wchar_t* name, std::int32_t value) {
  PythonDebugMsg(L"DSeries.SetParam_i('%s',%i)=Unknown Verb error\n\r", seriesname::Safe(name), value);
  return GDSET_NOINT;
}

std::int32_t GraphDSeries::DeclPGvar_b(const wchar_t* name, const wchar_t* text, std::int32_t value) {
  PythonDebugMsg(L"DSeries.DeclPGvar_b('%s',%s,%i)=Unknown Verb error\n\r", seriesname::Safe(name), seriesname::Safe(text), value);
  return 0;
}

// Switches the buy or sell signals and answers the state read back after the change. Any nonzero
// value counts as on. When the series offers no signals, or the name is another one, nothing
// changes and GDSET_NOINT comes back.
std::int32_t GraphDSeries::SetConfig_i(const wchar_t* name, std::int32_t value) {
  PythonDebugMsg(L"DSeries.SetConfig_i('%s',%i)\n\r", seriesname::Safe(name), value);
  if (m_bSignalsOffered && seriesname::Named(name, L"SignalBUY")) {
    SetBuySignals(value != 0);
    InvalidateParentWnd();
    return GetBuySignals();
  }
  if (m_bSignalsOffered && seriesname::Named(name, L"SignalSELL")) {
    SetSellSignals(value != 0);
    InvalidateParentWnd();
    return GetSellSignals();
  }
  return GDSET_NOINT;
}

// The flag is stored before the signals are recalculated. Both setters call RecalcDSet_Signals
// with unit 0, which touches the buy and the sell list alike.
int GraphDSeries::SetBuySignals(int on) {
  m_bBuySignals = on;
  RecalcDSet_Signals(0);
  return m_bBuySignals.Get();
}

int GraphDSeries::SetSellSignals(int on) {
  m_bSellSignals = on;
  RecalcDSet_Signals(0);
  return m_bSellSignals.Get();
}

// Removes signals from both lists and adds none. Signals stored under unit 0 go on every accepted
// call: with unit 3, those of units 0 and 3 are dropped and those of unit 4 stay.
void GraphDSeries::RecalcDSet_Signals(int unit) {
  if (!IsValidPUnits(unit)) return;
  auto drop = [unit](const _STradeSignal& s) { return s.nPUnits == 0 || s.nPUnits == unit; };
  std::erase_if(m_buySignals, drop);
  std::erase_if(m_sellSignals, drop);
}

// Applies the same change to each own label and then to the series, so their lock bits move
// together. Clear wins over set: flags 0x100 with set 0x280 and clear 0x80 become 0x300. Calling
// it with 0, 0 changes no bit and simply answers the series' flags, which the GraphLabel
// constructor relies on.
std::uint32_t GraphDSeries::SetEALocks(std::uint32_t set, std::uint32_t clear) {
  ForEachOwnLabel([&](GraphPaneLabel* l) {
    l->r_StateFlags() = static_cast<std::int32_t>((l->StateFlags() | set) & ~clear);
  });
  m_stateFlags = static_cast<std::int32_t>((StateFlags() | set) & ~clear);
  return StateFlags();
}

void GraphDSeries::ClearEALocks() {
  ForEachOwnLabel([](GraphPaneLabel* l) { l->ClearEALocks(); });
  // Clears bits 0x80 and 0x200 and leaves 0x100 as it was, so MakeEAsummary can still show a mark
  // afterwards.
  m_stateFlags = static_cast<std::int32_t>(StateFlags() & ~0x280u);
}

// Each bound is changed on its own. Passing GDSET_MISSING for one of them keeps the bound already
// stored.
void GraphDSeries::SetLimitEA(double from, double to) {
  if (from > GDSET_MISSING) m_dEAFrom = from;
  if (to > GDSET_MISSING) m_dEATo = to;
}

// Forwards to the cursor, and any fraction in its answer is dropped by the cast before it is
// returned as a double. Without a cursor or with an invalid unit the answer is 0.
double GraphDSeries::PYCB_Rewind(EPUnits unit) {
  GraphOHLCvsCurs* c = GetOHLCvsCurs();
  return c && IsValidPUnits(unit) ? static_cast<int>(c->PYCB_Rewind(unit)) : 0;
}

double GraphDSeries::PYCB_FastForward(EPUnits unit) {
  GraphOHLCvsCurs* c = GetOHLCvsCurs();
  return c && IsValidPUnits(unit) ? static_cast<int>(c->PYCB_FastForward(unit)) : 0;
}

int GraphDSeries::PYCB_Step(EPUnits unit, int count) {
  GraphOHLCvsCurs* c = GetOHLCvsCurs();
  return c && IsValidPUnits(unit) ? c->PYCB_Step(unit, count) : 0;
}

double GraphDSeries::PYCB_SetCursorPos(double date, EPUnits unit) {
  GraphOHLCvsCurs* c = GetOHLCvsCurs();
  return c && IsValidPUnits(unit) ? c->PYCB_SetCursorPos(date, unit) : 0.0;
}

double GraphDSeries::PYCB_GetCursorPos() {
  GraphOHLCvsCurs* c = GetOHLCvsCurs();
  return c ? c->PYCB_GetCursorPos() : 0.0;
}

// Units 1 to 5 index the table directly, so 3 gives "Monthly"; anything else gives the placeholder
// at index 0. The table is static because the caller receives a reference into it.
const std::wstring& GraphDSeries::GetPeriodUnits_s() const {
  static const std::wstring kNames[] = {L"PeriodUnits?", L"Yearly", L"Quarterly", L"Monthly", L"Weekly", L"Daily"};
  return (m_nPUnits >= 1 && m_nPUnits <= 5) ? kNames[m_nPUnits] : kNames[0];
}

// --- settings --------------------------------------------------------------------------------

void GraphDSeries::CreateGridProps(GraphObject* root, QevmsgField& parent) {
  // The node is seated under the parent only once; later calls reuse it and bind the holders again
  // to its items.
  if (!m_nodeSeries.IsField()) m_nodeSeries.Seat(parent.DeclareItem(L"DSeries", QevmsgData(L"", hvx::kWText2)));
  // Each setting is declared with its present value and the holder is then bound to the declared
  // item, so the property tree and the member refer to one stored value.
  m_nDrawStyle.Bind(m_nodeSeries.r_Attr().DeclareItem(L"PlotStyle", m_nDrawStyle));
  m_nCalcType.Bind(m_nodeSeries.r_Attr().DeclareItem(L"CalcStyle", m_nCalcType));
  if (m_bSignalsOffered) {
    m_bBuySignals.Bind(m_nodeSeries.DeclareItem(L"BuySignals", m_bBuySignals));
    m_penBuy.Bind(m_nodeSeries.DeclareItem(L"PenBuySignal", m_penBuy, 1));
    m_bSellSignals.Bind(m_nodeSeries.DeclareItem(L"SellSignals", m_bSellSignals));
    m_penSell.Bind(m_nodeSeries.DeclareItem(L"PenSellSignal", m_penSell, 1));
    m_nSignalRadius.Bind(m_nodeSeries.DeclareItem(L"SignalRadius", m_nSignalRadius, 1));
  } else {
    // A series that offers no signals removes these items, so that a tree which already holds them
    // does not keep showing settings without effect.
    for (const wchar_t* n : {L"BuySignals", L"PenBuySignal", L"SellSignals", L"PenSellSignal", L"SignalRadius"})
      m_nodeSeries.Delete(n);
  }
  if (root) SetEALocks(0, 0);
  // The legend font is taken from the root's market replay settings when that node and its font
  // item exist; otherwise the holder stays as it was.
  if (GraphObject* r = root ? root->GetRootObject() : nullptr) {
    QevmsgField replay = r->r_GridPropsGlobal().SelectObject(L"MarketReplay");
    if (replay.IsField()) {
      QevmsgField font = replay.SelectObject(L"InsCursFont");
      if (font.IsField()) m_fontLegend.Bind(font);
    }
  }
  GraphObject::CreateGridProps(root, m_nodeSeries);
}

// Answers 1 when the item belongs to this series and 0 otherwise. GraphLabel::UpdateGridProps
// depends on that answer to decide whether to go on with its own remaining names.
int GraphDSeries::UpdateGridProps(const QevmsgField& item, DWORD) {
  QevmsgField f(item);
  const wchar_t* name = f.c_name();
  if (seriesname::Named(name, L"PenBuySignal")) {
    // When the edited item is the very one the holder is bound to, the value is already in place.
    // Only a different item, such as a copy, has its record written into the holder.
    if (!m_penBuy.Item().IsSame(item)) m_penBuy.Set(RecordOf<LOGPEN>(item.c_data()));
    RecalcDSet();
    return 1;
  }
  if (seriesname::Named(name, L"PenSellSignal")) {
    if (!m_penSell.Item().IsSame(item)) m_penSell.Set(RecordOf<LOGPEN>(item.c_data()));
    return 1;
  }
  if (seriesname::Named(name, L"SignalRadius")) {
    std::int32_t r = item.c_int();
    // The radius is held within 4 to 16: an entered 2 becomes 4, and 20 becomes 16.
    m_nSignalRadius = r < 4 ? 4 : (r > 16 ? 16 : r);
    return 1;
  }
  return 0;
}

CMFCPropertyGridProperty* GraphDSeries::LatchWithZypropsWnd(CZypropertiesWnd*, CMFCPropertyGridProperty*) {
  return nullptr;
}

CMFCPropertyGridProperty* GraphDSeries::LatchWithZypropsWnd_Label(CZypropertiesWnd* pane,
                                                                  CMFCPropertyGridProperty* parent) {
  return LatchWithZypropsWnd(pane, parent);
}

// Answers the parent it was given, so items added afterwards go under the same group, whereas
// LatchWithZypropsWnd above answers null.
CMFCPropertyGridProperty* GraphDSeries::LatchWithZypropsWnd_OHLCvStack(CZypropertiesWnd*,
                                                                       CMFCPropertyGridProperty* parent) {
  return parent;
}
