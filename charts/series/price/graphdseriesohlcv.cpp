// Price series: appending bars, per-unit recalculation, Heikin-Ashi, script values, settings.
#include "charts/series/price/graphdseriesohlcv.h"

#include <cmath>
#include <cstring>

#include "charts/model/graphformat.h"
#include "charts/model/ohlcvsdset.h"
#include "charts/series/price/graphlabelohlc.h"
#include "platform/oledate.h"
#include "platform/text.h"

using seriescalc::IsMissing;
using seriescalc::IsValidPUnits;

// Refuses a field whose payload is not exactly the size of the record and then leaves out
// untouched, so a caller may read out only after true.
bool SOHLCvSummaryFromField(const QevmsgField& field, SOHLCvSummary& out) {
  const QevmsgData& d = field.c_data();
  if (d.c_size() != sizeof(SOHLCvSummary)) return false;
  // Copied rather than cast, so the payload needs no alignment and the caller's summary does not
  // depend on the field's lifetime.
  std::memcpy(&out, d.data(), sizeof out);
  return true;
}

SOHLCvSummary SOHLCvSummaryOf(const GraphDSet* last, std::int32_t unit) {
  SOHLCvSummary s;
  if (last) {
    s.open = last->open;
    s.close = last->close;
    s.high = last->high;
    s.low = last->low;
    s.volume = last->volume;
    s.date = last->date;
  }
  // Set outside the null test, so a summary without a bar still says which unit was drawn.
  s.nPUnits = unit;
  return s;
}

GraphDSeriesOHLCv::GraphDSeriesOHLCv(const wchar_t* tag, DrawStyleOHLCv_e style)
    : GraphDSeriesBars(tag, style, L"OHLCv") {}

GraphDSeriesOHLCv::~GraphDSeriesOHLCv() = default;

// --- appending -------------------------------------------------------------------------------

void GraphDSeriesOHLCv::Append(double date, wchar_t unit, double open, double high, double low, double close,
                               double volume, double shorts, std::int32_t shortsPoT, bool withIndex) {
  AppendPriceItem<SOHLCvItem>(date, unit, open, high, low, close, volume, shorts, shortsPoT, withIndex);
}

// This and AppendIntoOHLCvs share one template; the flag is all that differs between them.
void GraphDSeriesOHLCv::AppendIntoOHLCv(GraphDSeries* target) { AppendBarsInto<SOHLCvItem>(target, false); }

void GraphDSeriesOHLCv::AppendIntoOHLCvs(GraphDSeries* target) { AppendBarsInto<SOHLCvItem>(target, true); }

// --- recalculation ---------------------------------------------------------------------------

GraphLabelOHLC* GraphDSeriesOHLCv::GetLabel() { return dynamic_cast<GraphLabelOHLC*>(SelectLabel(GetTag().c_str(), 0)); }

// Brings one unit up to date: the label and the sink first, since DoDraw needs them, then
// precision and range, and last the values that only the candle passes use.
void GraphDSeriesOHLCv::RecalcDSetPUnits(int unit) {
  if (!IsValidPUnits(unit) || unit == 0) return;
  // The tag handed over here is the key GetLabel() looks the label up by; without that label
  // DoDraw returns before any pass runs.
  EnsureLabel(GetTag().c_str(), [&]() -> GraphPaneLabel* {
    auto* l = new GraphLabelOHLC(this, GetTag().c_str());
    l->CreateGridProps(GetParentObject(), m_nodeOHLCv);
    return l;
  });
  if (!GetCStackSink()) EnsureStackSink();
  // The low starts missing so that the first complete bar sets it. Bars of 10 to 12 and 9 to 11
  // give a low of 9 and a high of 12; a unit with no complete bar passes on a missing low and a
  // high of 0.
  double high = 0.0, low = GDSET_MISSING;
  ForEachOfUnit(unit, [&](const GraphDSet* g) {
    const auto* it = static_cast<const SOHLCvItem*>(g);
    if (!it->IsComplete()) return;
    if (IsMissing(low) || low > it->low) low = it->low;
    if (it->high > high) high = it->high;
  });
  // Only a ratio set that has items gets its decimals from RecalcDSet_Precision; other sets are
  // shown with two.
  const GraphOHLCvsDSet* set = m_pDSet;
  if (!m_items.IsEmpty() && set && set->GetDSetType() == DSET_RATIO)
    SetUnitPrecision(unit, RecalcDSet_Precision(unit).decimals);
  else
    SetUnitPrecision(unit, 2);
  SetUnitRange(unit, low, high);
  // Candles' trend flags and no-shadow marks and Heikin-Ashi bars are drawn, never read: a
  // scanner's chart makes them when it draws them
  if (IsScanning()) {
    // One bit per unit marks work put off: unit 3 sets bit 3, value 8. DoDraw_Candles and
    // DoDraw_HeikinAshi test their bit, clear it and run the pass before they draw.
    m_marksLeft |= 1u << unit;
    m_haLeft |= 1u << unit;
  } else {
    // The pass runs now, so a bit left from an earlier scan is cleared; otherwise the next drawing
    // would repeat the work.
    m_marksLeft &= ~(1u << unit);
    RecalcDSetPUnits_Marks(unit);
    m_haLeft &= ~(1u << unit);
    RecalcDSetPUnits_HA(unit);
  }
}

// Compares each complete bar with the complete bar before it. An incomplete bar is cleared and
// stepped over without breaking the chain: with closes 10, missing, 12, the third bar is judged
// against 10.
void GraphDSeriesOHLCv::RecalcDSetPUnits_Marks(int unit) {
  const SOHLCvItem* prev = nullptr;
  ForEachOfUnit(unit, [&](const GraphDSet* g) {
    auto* it = const_cast<SOHLCvItem*>(static_cast<const SOHLCvItem*>(g));
    it->trend = 0;
    if (!it->IsComplete()) {
      it->noShadow = 0;
      return;
    }
    // The 0.0 is no price: the last argument tells TrendFlags whether there is a previous close at
    // all.
    it->trend = seriescalc::TrendFlags(it->open, it->close, prev ? prev->close : 0.0, prev != nullptr);
    it->noShadow = seriescalc::NoShadowMark(it->open, it->high, it->low, it->close);
    prev = it;
  });
}

// Works each bar out from its own prices and those of the bar before, so the first bar of a run
// gets no values and only serves the next. With the third of five bars incomplete, only the second
// and fifth receive values.
void GraphDSeriesOHLCv::RecalcDSetPUnits_HA(int unit) {
  if (!IsValidPUnits(unit)) return;
  const SOHLCvItem* prev = nullptr;
  ForEachOfUnit(unit, [&](const GraphDSet* g) {
    auto* it = const_cast<SOHLCvItem*>(static_cast<const SOHLCvItem*>(g));
    // Cleared before the tests, so a bar passed over below reads as missing instead of keeping
    // values from an earlier pass; DrawCandles skips such bars.
    it->haOpen = it->haClose = it->haHigh = it->haLow = GDSET_MISSING;
    it->haTrend = it->haNoShadow = 0;
    if (!it->IsComplete()) {
      // Unlike the trend pass, a gap ends the chain here: the next complete bar starts a new run.
      prev = nullptr;
      return;
    }
    if (prev) {
      const seriescalc::HeikinAshiBar b =
          seriescalc::MakeHeikinAshi(prev->open, prev->close, prev->haClose, it->open, it->high, it->low, it->close);
      it->haOpen = b.open;
      it->haClose = b.close;
      it->haHigh = b.high;
      it->haLow = b.low;
      it->haTrend = b.flags;
      it->haNoShadow = b.noShadow;
    }
    prev = it;
  });
}

void GraphDSeriesOHLCv::SummariseLimitsX(double xmin, double xmax, double& ymin, double& ymax) {
  ymin = ymax = GDSET_MISSING;
  // While the data still waits for recalculation no range is given: both limits go back missing
  // and the base is not asked.
  if (GetRecalcMask() & SERIES_RECALC_DATA) return;
  bool first = true;
  // The items are in date order (as the break below relies on): start at the window by halving
  // rather than walking years of bars before it.
  std::size_t i = 0;
  // Finds the first item not before xmin, whatever its unit. With dates 1, 3, 5, 7 and xmin 4, the
  // middle item 5 lowers hi to 2, then 3 raises i to 2, so the scan starts at 5.
  if (!IsMissing(xmin)) {
    std::size_t hi = m_items.GetCount();
    while (i < hi) {
      const std::size_t mid = i + (hi - i) / 2;
      if (m_items[mid]->date < xmin)
        i = mid + 1;
      else
        hi = mid;
    }
  }
  for (; i < m_items.GetCount(); ++i) {
    const GraphDSet* it = m_items[i];
    if (it->nPUnits != m_nPUnits) continue;
    if (it->date <= 0 || IsMissing(it->low)) continue;
    if (it->date > xmax) break;
    if (it->date < xmin) continue;
    if (first) {
      ymin = it->low;
      ymax = it->high;
      first = false;
    } else {
      if (it->low < ymin) ymin = it->low;
      if (it->high > ymax) ymax = it->high;
    }
  }
  // Called last because it receives the limits by reference and may change what the bars gave.
  GraphDSeries::SummariseLimitsX(xmin, xmax, ymin, ymax);
}

std::int32_t GraphDSeriesOHLCv::SetDrawStyle(std::int32_t style) {
  const std::int32_t r = GraphDSeries::SetDrawStyle(style);
  // BindDrawStyle takes no style argument, so the base must have stored the new one first.
  if (GraphLabelOHLC* l = GetLabel()) l->BindDrawStyle();
  return r;
}

std::wstring GraphDSeriesOHLCv::GetDrawType_s(std::int32_t style) {
  static const wchar_t* const kNames[] = {L"Line", L"OHLC", L"Candle", L"Percent",
                                          L"HL",   L"Bar",  L"Heikin-Ashi", L"Steps"};
  // Style 0 asks for the current style. The table is indexed by style less one, so 3 gives
  // "Candle"; a number outside 1 to 8 falls back to the series' type text.
  if (style == 0) style = GetDrawStyle();
  return style >= 1 && style <= 8 ? kNames[style - 1] : m_strType;
}

// --- script values ---------------------------------------------------------------------------

double GraphDSeriesOHLCv::GetValue_d(const wchar_t* name, int unit, int index) {
  const auto* it = static_cast<const SOHLCvItem*>(CA_SelectDSet(unit, index));
  if (!it || !name) return GDSET_MISSING;
  double v;
  // Set for ShortsPoT alone: it is returned as a double like the rest but traced as an integer.
  bool isInt = false;
  using plat::iequals;
  const std::wstring_view n(name);  // measured once, not at every comparison
  if (iequals(n, L"Open"))
    v = it->open;
  else if (iequals(n, L"High"))
    v = it->high;
  else if (iequals(n, L"Low"))
    v = it->low;
  else if (iequals(n, L"Close"))
    v = it->close;
  else if (iequals(n, L"Volume"))
    v = it->volume;
  else if (iequals(n, L"Shorts"))
    v = it->shorts;
  else if (iequals(n, L"ShortsPoT"))
    v = it->ShortsPoT, isInt = true;
  else
    return PriceValueOf(it, name, unit, index);  // the record already selected
  // Tracing is on when either the series or its root object asks for it. A missing value is traced
  // as "Nodata" but still returned as GDSET_MISSING.
  if (GetPythonDebug() || (GetRootObject() && GetRootObject()->GetPythonDebug())) {
    const std::wstring text = isInt ? plat::wformat(L"%i", it->ShortsPoT)
                                    : (IsMissing(v) ? std::wstring(L"Nodata") : plat::wformat(L"%.2f", v));
    PythonDebugMsg(L"DSeriesOHLC.GetValue_d('%s','%s',%i)=%s\n\r", name, GetPUnits_s(unit), index, text.c_str());
  }
  return v;
}

std::int32_t GraphDSeriesOHLCv::GetParam_i(const wchar_t* name) {
  // With no label under the series' tag the answer is 0 and the base is not asked.
  if (!SelectLabel(GetTag().c_str(), 0)) return 0;
  return GraphDSeries::GetParam_i(name);
}

double GraphDSeriesOHLCv::GetLastValue(const wchar_t* name) {
  if (m_items.IsEmpty()) return GDSET_MISSING;
  return GraphDSeries::GetLastValue(name);
}

double GraphDSeriesOHLCv::MapDate2value(double date, const wchar_t* key) {
  const GraphDSet* it = Date2DSetItem(date);
  if (!it) return GDSET_MISSING;
  if (!key || !*key) return it->close;
  // Only the first character counts, and its case matters: "High" gives the high, while "high"
  // reaches the default and gives 0.0. A date without a bar gives GDSET_MISSING instead.
  switch (key[0]) {
    case L'C':
    case L'Y': return it->close;
    case L'D':
    case L'X': return it->date;
    case L'H': return it->high;
    case L'L': return it->low;
    case L'O': return it->open;
    case L'V': return it->volume;
    default: return 0.0;
  }
}

// --- settings --------------------------------------------------------------------------------

void GraphDSeriesOHLCv::CreateGridProps(GraphObject* root, QevmsgField& parent) {
  DeclareSeriesNode(root, parent, m_nodeOHLCv, L"DSeriesOHLCv");
}

CMFCPropertyGridProperty* GraphDSeriesOHLCv::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                                 CMFCPropertyGridProperty* parent) {
  if (!pane) return nullptr;
  CMFCPropertyGridProperty* group = pane->AddGroup_HEADING(
      parent, L"OHLCv Data Series", L"Open, High, Low, Close & volume data series display management");
  // Given parent, not group, so the averages are latched beside this heading and not inside it.
  LatchMovingAverages(pane, parent);
  return group;
}

CMFCPropertyGridProperty* GraphDSeriesOHLCv::LatchWithZypropsWnd_MAnnn(const wchar_t* name, CZypropertiesWnd* pane,
                                                                       CMFCPropertyGridProperty* parent) {
  // A refused request hands back parent rather than null, so the caller still has a property to
  // add to.
  if (!pane || !name || !m_nodeMAnnn.IsField() || !m_nodeMAnnn.Exists(name)) return parent;
  return pane->AddGroup_HEADING(parent, plat::wformat(L"%s Data Series", name).c_str(),
                                L"Moving average data series display management");
}
