// The oscillator series frame: nodes, per-unit recalculation through the row's kernel adapter,
// limits, smoothing, crossings, script values and the series' page. Drawing and the legend are
// in oscseries_draw.inl, compiled here so that both bases are instantiated in one place.
#include "charts/series/base/seriesnames.h"
#include "charts/series/oscillators/frame/oscseries.h"

#include <algorithm>
#include <cmath>

#include "charts/model/graphform.h"
#include "charts/model/graphformat.h"
#include "charts/series/oscillators/frame/osclabel.h"
#include "platform/text.h"
#include "uicontrols/props/propitems.h"
#include "uicontrols/props/zypropertieswnd.h"

using plat::iequals;
using seriescalc::IsMissing;
using seriescalc::IsValidPUnits;

namespace {
// These keys are deleted from the series' node by DeclareSeriesItems, and only for rows that set
// deleteOldSignalKeys.
constexpr const wchar_t* kOldSignalKeys[] = {L"BuySignals", L"PenBuySignal", L"SellSignals", L"PenSellSignal",
                                             L"SignalRadius"};
}  // namespace

// --- the shared core -------------------------------------------------------------------------

GraphLabelOsc* OscSeriesCore::Label() {
  // A row without variants has a single label, found under its short name. The cast gives null
  // when the form has no such label or it is of another type, so callers must test the result.
  if (m_row->variants.empty()) return dynamic_cast<GraphLabelOsc*>(Series().SelectLabel(m_row->shortName, 0));
  // Variants share one node: any of them reads the same parameters. The computed ones first.
  const std::int32_t calc = Series().GetCalcType();
  // The fallback is the first label that exists. With variant bits 1, 2 and 4, calculation type 2
  // and labels made only for 1 and 4, the loop ends without a match and the label of bit 1 is
  // returned.
  GraphLabelOsc* any = nullptr;
  for (int v = 0; v < static_cast<int>(m_row->variants.size()); ++v) {
    GraphLabelOsc* l = VariantLabel(v);
    if (l && (calc & m_row->variants[static_cast<std::size_t>(v)].bit)) return l;
    if (!any) any = l;
  }
  return any;
}

// An index outside the variants gives null, as does a variant whose label has not been made yet;
// EnsureLabel relies on this to see which ones to create.
GraphLabelOsc* OscSeriesCore::VariantLabel(int variant) {
  if (variant < 0 || variant >= static_cast<int>(m_row->variants.size())) return nullptr;
  return dynamic_cast<GraphLabelOsc*>(
      Series().SelectLabel(m_row->variants[static_cast<std::size_t>(variant)].tag, 0));
}

// Sorts the bars into one list per unit and keeps the lists until the generation or the bar count
// changes. The reference points into that cache, so a later call that rebuilds it changes the list
// under whoever still holds it.
const std::vector<OscItem*>& OscSeriesCore::UnitItems(int unit) const {
  const GraphDSetList& items = Series().GetGraphDSet();
  if (m_unitsGeneration != m_generation || m_unitsCount != items.GetCount()) {
    for (auto& u : m_units) u.clear();
    for (std::size_t i = 0; i < items.GetCount(); ++i) {
      const unsigned u = items[i]->nPUnits;
      // The cast relies on the list holding OscItem objects only, which is how AppendOHLCv adds
      // them. Bars with a unit outside 1 to 5 enter no list.
      if (u >= 1 && u <= 5) m_units[u].push_back(static_cast<OscItem*>(items[i]));
    }
    m_unitsGeneration = m_generation;
    m_unitsCount = items.GetCount();
  }
  // List 0 is never filled, so a unit out of range reads as a unit without bars.
  return m_units[unit >= 1 && unit <= 5 ? static_cast<std::size_t>(unit) : 0];
}

// Hands out the value columns of one bar from shared blocks, so that bars need no allocation of
// their own. With 4 columns a bar takes 32 bytes, and a block serves kBytes / 32 bars before the
// next one is started.
double* OscSeriesCore::TakeValues(bool listEmpty) {
  const std::size_t width = static_cast<std::size_t>(std::clamp(m_row->columns, 1, kOscMaxColumns));
  const std::size_t blockItems = RecordBlock::kBytes / (width * sizeof(double));
  // The old blocks may go only when no bar is left, because each bar's v points into them.
  if (listEmpty) {
    m_valueBlocks.clear();
    m_valueUsed = 0;
  }
  if (m_valueBlocks.empty() || m_valueUsed == blockItems) {
    m_valueBlocks.emplace_back();
    m_valueUsed = 0;
  }
  double* v = reinterpret_cast<double*>(m_valueBlocks.back().get()) + m_valueUsed++ * width;
  // Columns start as missing, so a bar that has not been calculated yet does not show leftover
  // memory as values.
  std::fill(v, v + width, GDSET_MISSING);
  return v;
}

// Gives the unit's bars dated from "from" to "to", both ends included. If either bound is missing,
// the whole unit is returned instead.
std::vector<OscItem*> OscSeriesCore::UnitItemsInView(int unit, double from, double to) const {
  if (IsMissing(from) || IsMissing(to)) return UnitItems(unit);
  std::vector<OscItem*> out;
  if (unit < 1 || unit > 5) return out;
  const GraphDSetList& items = Series().GetGraphDSet();
  std::size_t lo = 0, hi = items.GetCount();
  // Binary search for the first bar not earlier than "from"; it needs the list in date order
  // across all units. For dates 10, 20, 20, 30 and from = 20 it ends at index 1, so bars with
  // equal dates are all kept.
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (items[mid]->date < from)
      lo = mid + 1;
    else
      hi = mid;
  }
  for (std::size_t i = lo; i < items.GetCount() && !(items[i]->date > to); ++i)
    if (items[i]->nPUnits == unit) out.push_back(static_cast<OscItem*>(items[i]));
  return out;
}

double OscSeriesCore::ValueOf(const OscItem& it, const OscValue& v) {
  // The column is checked against the item's own count, so an index of -1 or one past the row's
  // columns reads as missing rather than outside the bar's values.
  auto col = [&](int c) { return c >= 0 && c < it.columns ? it.v[static_cast<std::size_t>(c)] : GDSET_MISSING; };
  switch (v.kind) {
    case OscValueKind::kColumn: return col(v.a);
    case OscValueKind::kDiff: return osc::Difference(col(v.a), col(v.b));
    case OscValueKind::kBoS: return it.BoS;
    case OscValueKind::kBoSage: return it.BoSage;
    case OscValueKind::kCalc: return it.calc;
    case OscValueKind::kSignalLine: return it.signal;
  }
  return GDSET_MISSING;
}

// The index is a position in the row's list of values, not a column number; the entry found there
// says which column, difference or field to read.
double OscSeriesCore::ValueOf(const OscItem& it, int valueIndex) const {
  if (valueIndex < 0 || valueIndex >= static_cast<int>(m_row->values.size())) return GDSET_MISSING;
  return ValueOf(it, m_row->values[static_cast<std::size_t>(valueIndex)]);
}

// The layout is recalculated at once, and the value returned is the one held after that.
std::uint32_t OscSeriesCore::SetSmoothing(std::uint32_t on) {
  m_smoothing = on;
  Series().RecalcLayout(2, 1);
  return m_smoothing.Get();
}

void OscSeriesCore::DeclareSeriesNode(GraphObject*, QevmsgField& parent) {
  // Clearing and renaming come before the node is declared, so that settings stored under an old
  // name are in place when the new name is asked for. Only the first old name found is renamed:
  // once the new node exists, the others are left alone.
  for (const wchar_t* old : m_row->dropNodes) parent.Delete(old);
  for (const wchar_t* old : m_row->oldNodes)
    if (parent.Exists(old) && !parent.Exists(m_row->seriesNode)) QevmsgRefactor_Rename(parent, old, m_row->seriesNode);
  // A node that is already seated stays as it is, so a second call only repeats the clearing and
  // renaming above.
  if (m_nodeSeries.IsField()) return;
  if (m_row->parentItem) {
    // The row can ask for an extra level: the series' node is then made inside a holder item of
    // the parent, and permissions are set on the node, not on the holder.
    QevmsgField holder = parent.DeclareItem(m_row->parentItem, QevmsgData(L"", hvx::kWText2));
    m_nodeSeries.Seat(holder.DeclareItem(m_row->seriesNode, QevmsgData(L"", hvx::kWText2)));
    if (m_row->parentItemPermissions) m_nodeSeries.r_Desc().SetPermissions(m_row->parentItemPermissions, 0);
    return;
  }
  m_nodeSeries.Seat(parent.DeclareItem(m_row->seriesNode, QevmsgData(L"", hvx::kWText2)));
}

// Needs a seated node, so DeclareSeriesNode has to run first. The row's hook comes last and finds
// the frame's own items already declared.
void OscSeriesCore::DeclareSeriesItems() {
  if (m_row->deleteOldSignalKeys)
    for (const wchar_t* key : kOldSignalKeys) m_nodeSeries.Delete(key);
  m_seriesHolders.Declare(m_nodeSeries);
  if (HasSmoothing()) {
    // Each item is declared with the member's current value and then bound to the member, so that
    // the two stay one setting.
    m_smoothing.Bind(m_nodeSeries.DeclareItem(L"Smoothing", m_smoothing));
    m_smoothingAlpha.Bind(m_nodeSeries.DeclareItem(L"SmoothingAlpha", m_smoothingAlpha));
  }
  if (m_row->hooks.seriesDeclared) m_row->hooks.seriesDeclared(*this, m_nodeSeries);
}

// Offers an edit to the row's hook, then to the series parameters, the styles and the smoothing
// items. "handled" tells the caller whether the edit was taken; when it stays false the return
// value means nothing and the base class gets the item.
int OscSeriesCore::UpdateSeriesItem(const QevmsgField& item, bool& handled) {
  handled = false;
  if (m_row->hooks.seriesEdit) {
    int result = 0;
    if (m_row->hooks.seriesEdit(*this, item, result)) {
      handled = true;
      return result;
    }
  }
  QevmsgField f(item);
  const wchar_t* name = f.c_name();
  if (const int pi = OscRowIndex(m_row->seriesParams, name); pi >= 0) {
    m_seriesHolders.EditParam(pi, item);
    handled = true;
    // A parameter changes the values, so the data is marked for recalculation; a style, below,
    // only needs the window redrawn.
    Series().SetRecalcMask(SERIES_RECALC_DATA, 0);
    Series().InvalidateParentWnd();
    return 1;
  }
  if (const int si = OscRowIndex(m_row->seriesStyles, name); si >= 0) {
    m_seriesHolders.EditStyle(si, item);
    handled = true;
    Series().InvalidateParentWnd();
    return 1;
  }
  if (!HasSmoothing()) return 0;
  if (seriesname::Named(name, L"Smoothing")) {
    // The value is copied only when the edit comes in an item other than the bound one.
    if (!m_smoothing.Item().IsSame(item)) m_smoothing = item.c_data().c_uint();
  } else if (seriesname::Named(name, L"SmoothingAlpha")) {
    if (!m_smoothingAlpha.Item().IsSame(item)) m_smoothingAlpha = item.c_data().c_double();
  } else {
    return 0;
  }
  handled = true;
  // Rows marked immediate recalculate within this call; the others are marked and wait for the
  // next recalculation.
  if (m_row->smoothing.immediate)
    Series().RecalcLayout(2, 1);
  else
    Series().SetRecalcMask(SERIES_RECALC_DATA, 0);
  return 1;
}

// Makes the labels that are still absent and returns the one Label picks. Without a form or a
// seated node nothing can be made, and the result is whatever exists already, possibly null.
GraphLabelOsc* OscSeriesCore::EnsureLabel() {
  GraphDSeries& s = Series();
  GraphForm* form = static_cast<const GraphDSeries&>(s).GetGraphForm();
  if (!m_row->variants.empty()) {
    // Each variant's label is made with the first calculation of its line.
    if (!form || !m_nodeSeries.IsField()) return Label();
    for (int v = 0; v < static_cast<int>(m_row->variants.size()); ++v) {
      // Skips lines that are not calculated and those that have their label, so repeated calls add
      // no duplicates.
      if (!(s.GetCalcType() & m_row->variants[static_cast<std::size_t>(v)].bit) || VariantLabel(v)) continue;
      auto* made = new GraphLabelOsc(*this, *m_row, v);
      // The label's items are declared before it is attached, so the form never holds one without
      // its settings. The local reference is then given up, as the form keeps the label alive.
      made->CreateGridProps(&s, m_nodeSeries);
      form->AttachLabel(made);
      made->Release();
    }
    return Label();
  }
  if (GraphLabelOsc* l = Label()) return l;
  if (!form || !m_nodeSeries.IsField()) return nullptr;
  auto* made = new GraphLabelOsc(*this, *m_row);
  made->CreateGridProps(&s, m_nodeSeries);
  form->AttachLabel(made);
  made->Release();  // the form holds its own
  return Label();
}

// Gathers what the kernel adapter needs: the label's parameters, the series' own, the unit, the
// styles and the smoothing. Without a label the default values stand in for its parameters.
OscParamValues OscSeriesCore::ComputeParams(int unit) {
  GraphLabelOsc* label = Label();
  OscParamValues p = label ? label->ParamValues() : OscParamValues{};
  for (int i = 0; i < m_seriesHolders.ParamCount() && i < kOscMaxParams; ++i)
    p.series[static_cast<std::size_t>(i)] = m_seriesHolders.Param(i);
  const GraphDSeries& s = Series();
  p.unit = unit;
  p.calcType = s.GetCalcType();
  p.drawStyle = s.GetDrawStyle();
  // A row without smoothing always reports it as off here, whatever the member holds.
  p.smoothing = HasSmoothing() && GetSmoothing() != 0;
  p.smoothingAlpha = GetSmoothingAlpha();
  p.core = this;
  return p;
}

namespace {

// The crossings of one unit over its bars in order: main(i) and compared(i) give the two
// values (missing where the bar has none), date(i) the bar's date; put(i, state, age) takes each
// bar's state and age; records go to the series' lists.
template <class Main, class Cmp, class Date, class Put>
void CrossRun(const OscCrossing& cr, GraphDSeries& s, int unit, std::size_t n, Main main, Cmp compared, Date date,
              Put put) {
  // The state is 1 after a crossing upwards and -1 after one downwards; the age counts the bars
  // since then. Until the first crossing both stay 0.
  std::int32_t state = 0, age = 0;
  bool seen = false;
  for (std::size_t i = 0; i < n; ++i) {
    // This start value survives only when the previous bar lacks a value. Rows with carryState
    // then keep showing the last state, others show 0; the age shown is 0 either way, and the
    // count does not advance over such a bar.
    std::int32_t bos = cr.carryState ? state : 0, bage = 0;
    if (i > 0 && !IsMissing(main(i - 1)) && !IsMissing(compared(i - 1))) {
      if (seen) ++age;
      // A bar without its own values records nothing: its missing value would compare as a
      // crossing against a level or a present signal.
      if (!IsMissing(main(i)) && !IsMissing(compared(i))) {
        const double pm = main(i - 1), pc = compared(i - 1), cm = main(i), cc = compared(i);
        const _STradeSignal rec{static_cast<std::int32_t>(unit), date(i - 1), pm, cm, date(i), pc, cc};
        // Both comparisons are strict. Against a level of 2, the values 1, 3 record a buy at the
        // second bar, while 1, 2, 3 record nothing: 2 is not above the level, and on the next bar
        // the previous value is no longer below it.
        if (pm < pc && cm > cc) {
          s.BuySignalList().push_back(rec);
          state = 1, seen = true, age = 0;
        }
        if (pm > pc && cm < cc) {
          s.SellSignalList().push_back(rec);
          state = -1, seen = true, age = 0;
        }
      }
      bos = state;
      bage = cr.countAge ? age : 0;
    }
    put(i, bos, bage);
  }
}

}  // namespace

// Fills the values and limits only: the state and age of each bar are set to 0 and no smoothing or
// crossing records are made.
void OscSeriesCore::ComputeUnit(int unit) { Compute(unit, false); }

void OscSeriesCore::RecalcUnit(int unit) {
  // A hook after the unit may change the bars' values. Smoothing and crossings then have to wait
  // for it and read from the items; without a hook Compute does them straight from the columns,
  // saving a second pass over the bars.
  const bool fused = !m_row->hooks.afterUnit;
  Compute(unit, fused);
  if (fused) return;
  m_row->hooks.afterUnit(*this, unit);
  // Smoothing goes before the crossings, since a row may compare against the smoothed column.
  SmoothUnit(unit);
  if (m_row->crossing.main >= 0) CrossingsUnit(unit);
}

namespace {

// Items are reached through pointers: ask for the ones a little ahead while one is copied.
void PrefetchItem(const std::vector<OscItem*>& items, std::size_t i) {
  // The bound keeps the look-ahead inside the list for the last 12 bars. The four requests, 64
  // bytes apart, cover the first 256 bytes of an item.
  constexpr std::size_t kAhead = 12;
  if (i + kAhead < items.size()) {
    const char* p = reinterpret_cast<const char*>(items[i + kAhead]);
    __builtin_prefetch(p);
    __builtin_prefetch(p + 64);
    __builtin_prefetch(p + 128);
    __builtin_prefetch(p + 192);
  }
}

// A unit's bars as columns. They are lent by the pool the kernels' columns come from (a series
// made for one stock would otherwise fault fresh pages in for them) and go back with the object.
class UnitBars {
 public:
  // The columns are filled with push_back, so they have to come from the pool empty; index i in
  // each of them is then bar i of the unit.
  explicit UnitBars(const std::vector<OscItem*>& items) {
    const std::size_t n = items.size();
    for (auto* col : {&dates, &opens, &highs, &lows, &closes, &volumes}) *col = osc::ColumnPool::Take(n);
    for (std::size_t i = 0; i < n; ++i) {
      PrefetchItem(items, i);
      const OscItem* it = items[i];
      dates.push_back(it->date), opens.push_back(it->open), highs.push_back(it->high);
      lows.push_back(it->low), closes.push_back(it->close), volumes.push_back(it->volume);
    }
  }
  ~UnitBars() {
    for (auto* col : {&dates, &opens, &highs, &lows, &closes, &volumes}) osc::ColumnPool::Give(std::move(*col));
  }
  UnitBars(const UnitBars&) = delete;
  UnitBars& operator=(const UnitBars&) = delete;
  osc::Bars View() const { return {dates, opens, highs, lows, closes, volumes}; }
  osc::Column dates, opens, highs, lows, closes, volumes;
};

// Bits of the row's on-request columns.
std::uint32_t RequestMask(const OscRow& row) {
  std::uint32_t m = 0;
  // Columns 3 and 5 give 8 + 32 = 40. A column above 31 has no bit in the mask and is passed over.
  for (int c : row.onRequest)
    if (c >= 0 && c < 32) m |= 1u << c;
  return m;
}

}  // namespace

bool OscSeriesCore::OnRequest(int column) const {
  return std::find(m_row->onRequest.begin(), m_row->onRequest.end(), column) != m_row->onRequest.end();
}

// A difference counts as on request when either of its columns is. The other kinds are fields of
// the bar that Compute has already written.
bool OscSeriesCore::OnRequest(const OscValue& v) const {
  if (v.kind != OscValueKind::kColumn && v.kind != OscValueKind::kDiff) return false;
  return OnRequest(v.a) || (v.kind == OscValueKind::kDiff && OnRequest(v.b));
}

// Calculates the columns Compute left out, once per unit, and stores them in the bars. The ready
// flag holds until the next Compute clears it, so repeated reads cost nothing more.
void OscSeriesCore::EnsureOnRequest(int unit) {
  const OscRow& row = *m_row;
  if (row.onRequest.empty() || unit < 1 || unit > 5 || m_requestReady[static_cast<std::size_t>(unit)]) return;
  GraphLabelOsc* label = Label();
  // The ready flag is left unset here, so a later read tries again once there is a label.
  if (!row.compute || !label) return;  // nothing was computed either
  const std::vector<OscItem*>& items = UnitItems(unit);
  OscColumns cols;
  {
    // The inner block ends the life of the input columns right after the adapter's call, so they
    // are back in the pool before the results are copied.
    const UnitBars bars(items);
    OscParamValues p = ComputeParams(unit);
    // Only the on-request columns are wanted, and only those are written below; the bars' other
    // values stay as Compute left them.
    p.wanted = RequestMask(row);
    row.compute(bars.View(), p, cols);
  }
  for (int c : row.onRequest) {
    osc::Column& col = cols[static_cast<std::size_t>(c)];
    // A column shorter than the unit, or left empty by the adapter, gives missing values for the
    // rest of the bars.
    for (std::size_t i = 0; i < items.size(); ++i)
      items[i]->v[static_cast<std::size_t>(c)] = i < col.size() ? osc::Store(col[i]) : GDSET_MISSING;
  }
  for (osc::Column& c : cols) osc::ColumnPool::Give(std::move(c));
  m_requestReady[static_cast<std::size_t>(unit)] = true;
}

// Runs the adapter over one unit and writes the results into its bars, then sets the unit's
// limits. With "fused" it also smooths and finds crossings on the columns first. Without a label
// or an adapter the columns stay empty and every value is written as missing.
void OscSeriesCore::Compute(int unit, bool fused) {
  const OscRow& row = *m_row;
  GraphLabelOsc* label = Label();
  const std::vector<OscItem*>& items = UnitItems(unit);
  const std::size_t n = items.size();
  const UnitBars unitBars(items);
  const osc::Column& dates = unitBars.dates;
  auto prefetch = [&](std::size_t i) { PrefetchItem(items, i); };
  OscColumns cols;
  // The on-request columns are left out: they read as missing until a reader asks for them.
  if (row.compute && label) {
    OscParamValues p = ComputeParams(unit);
    p.wanted &= ~RequestMask(row);
    row.compute(unitBars.View(), p, cols);
  }
  // New values make earlier on-request results stale, so the unit counts as ready only when the
  // row has no such columns.
  if (unit >= 1 && unit <= 5) m_requestReady[static_cast<std::size_t>(unit)] = row.onRequest.empty();
  const int ncols = std::clamp(row.columns, 0, kOscMaxColumns);
  // Reads a column by bar and gives missing for a column out of range or a bar past its end, so
  // adapters may return short or empty columns.
  auto at = [&](int c, std::size_t i) {
    const osc::Column& col = cols[static_cast<std::size_t>(c)];
    return c >= 0 && c < ncols && i < col.size() ? osc::Store(col[i]) : GDSET_MISSING;
  };
  const OscSmoothing& sm = row.smoothing;
  const bool crossings = fused && row.crossing.main >= 0;
  if (fused && sm.smoothed >= 0) {
    osc::Column& out = cols[static_cast<std::size_t>(sm.smoothed)];
    const osc::Column& line = cols[static_cast<std::size_t>(sm.line)];
    // A row without a signal column smooths the line against itself.
    const osc::Column& signal = cols[static_cast<std::size_t>(sm.signal >= 0 ? sm.signal : sm.line)];
    if (!GetSmoothing()) {
      // An emptied column reads as missing through "at", which is how switched-off smoothing is
      // stored.
      out.clear();
    } else if (line.size() == n && signal.size() == n) {
      out = osc::SmoothLine(line, signal, GetSmoothingAlpha());
    } else {
      // When the adapter returned a column shorter than the unit, both are copied to full length
      // with missing values in the gaps, so that the two stay aligned bar by bar.
      osc::Column l(n), g(n);
      for (std::size_t i = 0; i < n; ++i) {
        l[i] = at(sm.line, i);
        g[i] = sm.signal >= 0 ? at(sm.signal, i) : l[i];
      }
      out = osc::SmoothLine(l, g, GetSmoothingAlpha());
    }
  }
  if (crossings) {
    const OscCrossing& cr = row.crossing;
    // The level comes from the label's parameter when the row names one, otherwise from the row's
    // fixed level. It is used only when there is no compared column.
    double level = cr.level;
    if (cr.levelParam >= 0 && label) level = label->Param(cr.levelParam);
    m_bos.assign(n, 0);
    m_age.assign(n, 0);
    CrossRun(
        cr, Series(), unit, n, [&](std::size_t i) { return at(cr.main, i); },
        [&](std::size_t i) { return cr.compare >= 0 ? at(cr.compare, i) : level; },
        [&](std::size_t i) { return dates[i]; },
        [&](std::size_t i, std::int32_t bos, std::int32_t age) { m_bos[i] = bos, m_age[i] = age; });
  }
  // The bar's calc field is fed from the row's signal source. kOscNoSignal leaves it missing, and
  // any other negative number falls back to the main column.
  const int feed = row.signalSource >= 0 || row.signalSource == kOscNoSignal ? row.signalSource : row.main;
  // The limits start from the row's fixed range, if it has one, and only widen. For values 20 to
  // 80, a start of 0 and a high of 100 give 0 to 100; a start of 0 alone gives 0 to 80; no start
  // gives 20 to 80.
  double lo = row.limits.unitStart, hi = IsMissing(row.limits.unitHigh) ? lo : row.limits.unitHigh;
  bool first = IsMissing(row.limits.unitStart);
  for (std::size_t i = 0; i < n; ++i) {
    prefetch(i);
    OscItem* it = items[i];
    for (int c = 0; c < ncols; ++c) it->v[static_cast<std::size_t>(c)] = at(c, i);
    // Without "fused" the state and age are cleared here, and CrossingsUnit fills them afterwards.
    it->BoS = crossings ? m_bos[i] : 0;
    it->BoSage = crossings ? m_age[i] : 0;
    const double main = it->v[static_cast<std::size_t>(row.main)];
    it->value = row.baseIsMain ? main : GDSET_MISSING;
    it->calc = feed == kOscNoSignal ? GDSET_MISSING : it->v[static_cast<std::size_t>(feed)];
    // The signal line is cleared with every calculation; on the signal base RecalcDSetPUnits has
    // it made again after this.
    it->signal = GDSET_MISSING;
    for (int c : row.limits.unitColumns) {
      const double v = it->v[static_cast<std::size_t>(c)];
      if (IsMissing(v)) continue;  // a limit never takes a missing value
      if (first) {
        lo = hi = v;
        first = false;
      } else {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    }
  }
  // Reached with "first" still set when there is no fixed start and no bar had a value; the unit
  // then gets 0 to 0 rather than missing limits.
  if (first) lo = hi = IsMissing(row.limits.unitStart) ? 0.0 : row.limits.unitStart;
  SetUnitLimits(unit, lo, hi);
  // The items hold the values now: the columns serve the next unit or calculation.
  for (osc::Column& c : cols) osc::ColumnPool::Give(std::move(c));
}

// Does the smoothing of Compute again from the bars' stored values, for rows whose hook has
// changed them. Switched off, it overwrites the smoothed column with missing values so that no
// earlier line remains.
void OscSeriesCore::SmoothUnit(int unit) {
  const OscSmoothing& sm = m_row->smoothing;
  if (sm.smoothed < 0) return;
  const std::vector<OscItem*>& items = UnitItems(unit);
  const auto sc = static_cast<std::size_t>(sm.smoothed);
  if (!GetSmoothing()) {
    for (OscItem* it : items) it->v[sc] = GDSET_MISSING;
    return;
  }
  osc::Column line(items.size()), signal(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    line[i] = items[i]->v[static_cast<std::size_t>(sm.line)];
    signal[i] = sm.signal >= 0 ? items[i]->v[static_cast<std::size_t>(sm.signal)] : line[i];
  }
  osc::Column out = osc::SmoothLine(line, signal, GetSmoothingAlpha());
  for (std::size_t i = 0; i < items.size(); ++i) items[i]->v[sc] = i < out.size() ? osc::Store(out[i]) : GDSET_MISSING;
  osc::ColumnPool::Give(std::move(out));
}

// Finds the crossings from the stored values and writes each bar's state and age. It adds to the
// series' record lists without clearing them, so the unit's old records must be gone before the
// call or they appear twice.
void OscSeriesCore::CrossingsUnit(int unit) {
  const OscCrossing& cr = m_row->crossing;
  if (cr.main < 0) return;
  double level = cr.level;
  if (cr.levelParam >= 0)
    if (GraphLabelOsc* l = Label()) level = l->Param(cr.levelParam);
  const std::vector<OscItem*>& items = UnitItems(unit);
  CrossRun(
      cr, Series(), unit, items.size(), [&](std::size_t i) { return items[i]->v[static_cast<std::size_t>(cr.main)]; },
      [&](std::size_t i) { return cr.compare >= 0 ? items[i]->v[static_cast<std::size_t>(cr.compare)] : level; },
      [&](std::size_t i) { return items[i]->date; },
      [&](std::size_t i, std::int32_t bos, std::int32_t age) { items[i]->BoS = bos, items[i]->BoSage = age; });
}

// Builds the groups of a page from the row's description and returns the first one, or null when
// there are no groups. An item whose key is absent from the node is skipped, while its group's
// heading is still shown.
CMFCPropertyGridProperty* OscSeriesCore::AddNodeGroups(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent,
                                                        const std::vector<OscSeriesPageGroup>& groups) {
  CMFCPropertyGridProperty* first = nullptr;
  for (const OscSeriesPageGroup& g : groups) {
    CMFCPropertyGridProperty* group = pane->AddGroup_HEADING(parent, g.heading.caption, g.heading.description);
    if (!first) first = group;
    for (const OscPageItem& item : g.items) {
      QevmsgField f = m_nodeSeries.IsField() ? m_nodeSeries.SelectObject(item.key) : QevmsgField();
      if (!f.IsField()) continue;
      switch (item.kind) {
        case OscPageItemKind::kValue: pane->AddItem(group, f, item.caption, item.description); break;
        case OscPageItemKind::kPen: pane->AddItem_PEN(group, f, item.caption, item.description); break;
        case OscPageItemKind::kBrush: pane->AddItem_BRUSHcrx(group, f, item.caption, item.description); break;
        case OscPageItemKind::kColour: pane->AddItem_COLOR(group, f, item.caption, item.description); break;
        case OscPageItemKind::kSwitch:
          if (auto* p = dynamic_cast<CMFCPropertyGridBnumProperty*>(
                  pane->AddItem_BNUM(group, f, item.caption, item.description))) {
            p->AddOptionBMask(L"On", 1);
            p->AddOptionBMask(L"Off", 0);
            p->SetBMask(1);  // the switch shows on, as the older page did
          }
          break;
      }
    }
  }
  return first;
}

// The frame's core is a separate base beside the graph object, so only a dynamic cast gets from
// one to the other. The result is null for a series that is not made by this frame.
OscSeriesCore* OscCoreOf(GraphObject* series) { return dynamic_cast<OscSeriesCore*>(series); }

// The row decides which of the two instantiations is made; whatever is not marked kSignal gets the
// plain base.
GraphDSeries* OscMakeSeries(const OscRow& row, std::int32_t drawStyle) {
  if (row.base == OscBase::kSignal) return new GraphDSeriesOscSignal(row, drawStyle);
  return new GraphDSeriesOsc(row, drawStyle);
}

// --- the series on either base ---------------------------------------------------------------

template <class Base>
GraphDSeriesOscT<Base>::GraphDSeriesOscT(const OscRow& row, std::int32_t drawStyle)
    : Base(row.SeriesTag(), row.forceStyle ? row.forceStyle : row.calcType, row.forceStyle ? row.forceStyle : drawStyle,
           row.signals ? 1 : 0),
      OscSeriesCore(row) {
  this->m_strType = row.TypeName();
}

template <class Base>
GraphDSeriesOscT<Base>::~GraphDSeriesOscT() = default;

// Switches the labels before the base class does its own part. With variants, a label goes on only
// if its line is drawn: draw style 5 turns on those of bits 1 and 4 and turns off that of bit 2,
// and "on" = 0 turns all of them off.
template <class Base>
int GraphDSeriesOscT<Base>::ObjectEoD(int on) {
  // Overlays, and rows that can be one (a pop-up of their own then), switch their labels too.
  if (m_row->overlay || !m_row->overlayMenu.empty()) {
    if (m_row->variants.empty()) {
      if (GraphLabelOsc* l = Label()) l->ObjectEoD(on);
    } else {
      for (int v = 0; v < static_cast<int>(m_row->variants.size()); ++v)
        if (GraphLabelOsc* l = VariantLabel(v))
          l->ObjectEoD(on && (this->GetDrawStyle() & m_row->variants[static_cast<std::size_t>(v)].bit) ? 1 : 0);
    }
  }
  return Base::ObjectEoD(on);
}

// The labels are switched by the new style passed in, since GetDrawStyle still gives the old one
// until the base call at the end.
template <class Base>
std::int32_t GraphDSeriesOscT<Base>::SetDrawStyle(std::int32_t style) {
  for (int v = 0; v < static_cast<int>(m_row->variants.size()); ++v)
    if (GraphLabelOsc* l = VariantLabel(v)) l->ObjectEoD((style & m_row->variants[static_cast<std::size_t>(v)].bit) ? 1 : 0);
  return Base::SetDrawStyle(style);
}

template <class Base>
void GraphDSeriesOscT<Base>::CreateGridProps(GraphObject* root, QevmsgField& parent) {
  // The node has to be seated first, as both the base class and the frame declare their items in
  // it.
  DeclareSeriesNode(root, parent);
  Base::CreateGridProps(root, m_nodeSeries);
  // The forced style is set after the base call, so it holds whatever style that call left behind.
  if (m_row->forceStyle) {
    this->SetDrawStyle(m_row->forceStyle);
    this->SetCalcType(m_row->forceStyle);
  }
  DeclareSeriesItems();
}

// The frame looks at the item first; the base class sees only the edits the frame did not take.
template <class Base>
int GraphDSeriesOscT<Base>::UpdateGridProps(const QevmsgField& item, DWORD code) {
  bool handled = false;
  const int r = UpdateSeriesItem(item, handled);
  if (handled) return r;
  return Base::UpdateGridProps(item, code);
}

template <class Base>
void GraphDSeriesOscT<Base>::AppendOHLCv(double date, wchar_t unit, double open, double high, double low,
                                         double close, double volume) {
  // This must come before the append: the list's being empty is the sign that the old value blocks
  // can be dropped, and after the append it no longer is.
  double* values = TakeValues(this->m_items.IsEmpty());
  int pu = PUnitsFromLetter(unit);
  // Some rows get the unit as the number 1 to 5 itself instead of a letter: the character code 3
  // means unit 3, not the digit "3". When neither reading fits, the bar is stored with unit 0 and
  // belongs to no unit's list.
  if (!pu && m_row->unitNumbers && unit >= 1 && unit <= 5) pu = static_cast<int>(unit);
  this->template AppendItem<OscItem>([&](OscItem& it) {
    it.columns = std::clamp(m_row->columns, 1, kOscMaxColumns);
    it.v = values;
    GraphDSeries::SetBar(it, date, open, high, low, close, volume);
    it.value = GDSET_MISSING;
    it.nPUnits = static_cast<std::uint8_t>(pu);
  });
  ItemsChanged();
}

template <class Base>
void GraphDSeriesOscT<Base>::RecalcDSetPUnits(int unit) {
  if (!IsValidPUnits(unit) || unit == 0) return;
  // The label must exist before the calculation, because Compute skips the adapter without one and
  // every value would be missing.
  EnsureLabel();
  // The unit's old records go first; its crossings are recorded again below.
  if (m_row->crossing.main >= 0) Base::RecalcDSet_Signals(unit);
  RecalcUnit(unit);
  // Runs only on the base with a signal line, and after RecalcUnit, which resets that line and
  // sets the calc field of each bar.
  if constexpr (std::is_base_of_v<GraphDSeriesSignal, Base>) this->RecalcDSet_Signaline(unit);
}

template <class Base>
void GraphDSeriesOscT<Base>::RecalcDSet_Signals(int unit) {
  Base::RecalcDSet_Signals(unit);
  // The base call comes first; CrossingsUnit then finds the unit's crossings again from the stored
  // values, and returns at once for a row that has none.
  if (unit >= 1 && unit <= 5) CrossingsUnit(unit);
}

// Finds the lowest and highest value to show between two dates. The row's hook can replace the
// frame's own scan; both ways end in GraphDSeries, which gets the range found so far.
template <class Base>
void GraphDSeriesOscT<Base>::SummariseLimitsX(double from, double to, double& yMin, double& yMax) {
  DrawRowScope drawRow(*this);
  yMin = yMax = GDSET_MISSING;
  // While a data recalculation is pending the stored values are out of date, so the limits are
  // returned as missing.
  if (this->GetRecalcMask() & SERIES_RECALC_DATA) return;
  if (!(m_row->hooks.windowLimits && m_row->hooks.windowLimits(*this, from, to, yMin, yMax))) {
    const OscLimits& lim = m_row->limits;
    // A bar counts only if this column has a value, even when its other window values are present.
    // A row that names no column requires the main one.
    const int require = lim.windowRequire >= 0 ? lim.windowRequire : m_row->main;
    bool first = true;
    auto take = [&](double v) {
      if (IsMissing(v)) return;
      if (first) {
        yMin = yMax = v;
        first = false;
      } else {
        yMin = std::min(yMin, v);
        yMax = std::max(yMax, v);
      }
    };
    for (OscItem* it : UnitItemsInView(this->m_nPUnits, from, to)) {
      if (it->date <= 0 || it->date < from || IsMissing(it->v[static_cast<std::size_t>(require)])) continue;
      if (it->date > to) break;
      if (lim.windowValues.empty())
        take(it->v[static_cast<std::size_t>(m_row->main)]);
      else
        for (int vi : lim.windowValues) take(ValueOf(*it, vi));
    }
    // Zero only widens a range that has been found, whereas the levels below can form one by
    // themselves. Values from 5 to 9 become 0 to 9 with zero, and 0 to 70 with a level of 70 as
    // well.
    if (!first && lim.includeZero) take(0.0);
    if (GraphLabelOsc* l = Label())
      for (int p : lim.includeLevels) take(l->Param(p));
    // This test comes after zero and the levels, so a constant line that they have widened keeps
    // its range. A single level without any bar values is flat and becomes missing.
    if (!first && lim.flatIsMissing && yMin == yMax) yMin = yMax = GDSET_MISSING;
  }
  // GraphDSeries is named directly, so on the signal base that class's own version, if it has one,
  // is passed by.
  GraphDSeries::SummariseLimitsX(from, to, yMin, yMax);
}

// --- scripts ---------------------------------------------------------------------------------

template <class Base>
double GraphDSeriesOscT<Base>::GetValue_d(const wchar_t* name, int unit, int offset) {
  if (m_row->hooks.getValue_d) {
    double out = GDSET_MISSING;
    if (m_row->hooks.getValue_d(*this, name, unit, offset, out)) return out;
  }
  // State and age are whole numbers and belong to GetValue_i; asked for here, they go to the base
  // class like an unknown name.
  const int vi = m_row->ValueIndex(name);
  if (vi < 0 || m_row->values[static_cast<std::size_t>(vi)].kind == OscValueKind::kBoS ||
      m_row->values[static_cast<std::size_t>(vi)].kind == OscValueKind::kBoSage)
    return Base::GetValue_d(name, unit, offset);
  const auto* it = static_cast<const OscItem*>(this->CA_SelectDSet(unit, offset));
  if (!it) return GDSET_MISSING;
  // On-request columns read as missing until they are calculated, so this has to come before the
  // value is read. The unit is taken from the bar found, not from the argument.
  if (OnRequest(m_row->values[static_cast<std::size_t>(vi)])) EnsureOnRequest(it->nPUnits);
  const double v = ValueOf(*it, vi);
  if (IsMissing(v))
    this->PythonDebugMsg(L"%s.GetValue_d('%s','%s',%i)=null\n\r", m_row->Prefix(), name, GetPUnits_s(unit), offset);
  else
    this->PythonDebugMsg(L"%s.GetValue_d('%s','%s',%i)=%.2f\n\r", m_row->Prefix(), name, GetPUnits_s(unit), offset, v);
  return v;
}

template <class Base>
std::int32_t GraphDSeriesOscT<Base>::GetValue_i(const wchar_t* name, int unit, int offset) {
  if (m_row->hooks.getValue_i) {
    std::int32_t out = GDSET_NOINT;
    if (m_row->hooks.getValue_i(*this, name, unit, offset, out)) return out;
  }
  // The reverse of GetValue_d: only state and age are answered here, and every other name goes to
  // the base class.
  const int vi = m_row->ValueIndex(name);
  if (vi < 0 || (m_row->values[static_cast<std::size_t>(vi)].kind != OscValueKind::kBoS &&
                 m_row->values[static_cast<std::size_t>(vi)].kind != OscValueKind::kBoSage))
    return Base::GetValue_i(name, unit, offset);
  const auto* it = static_cast<const OscItem*>(this->CA_SelectDSet(unit, offset));
  if (!it) {
    // The row's flag decides only whether the failed read is logged; the result is the same.
    if (m_row->nullErrorLine)
      this->PythonDebugMsg(L"%s.GetValue_i('%s','%s',%i)=nullerror\n\r", m_row->Prefix(), name, GetPUnits_s(unit),
                           offset);
    return GDSET_NOINT;
  }
  // The stored age, as the legend shows it.
  const std::int32_t v = m_row->values[static_cast<std::size_t>(vi)].kind == OscValueKind::kBoS ? it->BoS : it->BoSage;
  this->PythonDebugMsg(L"%s.GetValue_i('%s','%s',%i)=%i\n\r", m_row->Prefix(), name, GetPUnits_s(unit), offset, v);
  return v;
}

template <class Base>
std::int32_t GraphDSeriesOscT<Base>::GetParam_i(const wchar_t* name) {
  DrawRowScope drawRow(*this);
  if (m_row->hooks.getParam_i) {
    std::int32_t out = GDSET_NOINT;
    if (m_row->hooks.getParam_i(*this, name, out)) return out;
  }
  // A null name skips the loop and goes to the base class.
  for (std::size_t i = 0; name && i < m_row->params.size(); ++i) {
    if (!seriesname::Named(name, m_row->params[i].script)) continue;
    // For overlays a parameter held as a double is left to GetParam_d; on other rows this method
    // answers for it through ParamInt.
    if (m_row->overlay && m_row->params[i].holder == OscHolder::kDouble) continue;  // GetParam_d's
    GraphLabelOsc* l = Label();
    if (!l) return 0;
    const std::int32_t v = l->ParamInt(static_cast<int>(i));
    this->PythonDebugMsg(L"%s.GetParam_i('%s')=%i\n\r", m_row->Prefix(), name, v);
    return v;
  }
  return Base::GetParam_i(name);
}

template <class Base>
double GraphDSeriesOscT<Base>::GetParam_d(const wchar_t* name) {
  DrawRowScope drawRow(*this);
  if (m_row->hooks.getParam_d) {
    double out = GDSET_MISSING;
    if (m_row->hooks.getParam_d(*this, name, out)) return out;
  }
  // Only overlays answer here, and only for parameters held as doubles. Everything else goes to
  // GraphDSeries directly, past the signal base.
  for (std::size_t i = 0; m_row->overlay && name && i < m_row->params.size(); ++i) {
    if (m_row->params[i].holder != OscHolder::kDouble || !seriesname::Named(name, m_row->params[i].script)) continue;
    GraphLabelOsc* l = Label();
    if (!l) return 0;
    const double v = l->Param(static_cast<int>(i));
    this->PythonDebugMsg(L"%s.GetParam_d('%s')=%.2f\n\r", m_row->Prefix(), name, v);
    return v;
  }
  return GraphDSeries::GetParam_d(name);
}

// A series without bars gives missing; otherwise GraphDSeries answers, again past the signal base.
template <class Base>
double GraphDSeriesOscT<Base>::GetLastValue(const wchar_t* name) {
  if (!this->GetLastDSet()) return GDSET_MISSING;
  return GraphDSeries::GetLastValue(name);
}

template <class Base>
double GraphDSeriesOscT<Base>::MapDate2value(double date, const wchar_t* name) {
  const auto* it = static_cast<const OscItem*>(this->Date2DSetItem(date));
  if (!it) return GDSET_MISSING;
  const double v = it->v[static_cast<std::size_t>(m_row->mapColumn)];
  // An empty name has to be settled before the letter search: wcschr finds the terminating null in
  // any string and would count it as a match.
  if (!name || !*name) return v;
  // Only the first letter matters, and its case does too. X and D give the bar's date, one of the
  // row's letters gives the mapped column, and any other letter gives 0, not missing.
  if (name[0] == L'X' || name[0] == L'D') return it->date;
  if (std::wcschr(m_row->mapLetters, name[0])) return v;
  return 0.0;
}

// Returns the overlay the form already has for the row, or makes one and attaches it. The form
// holds the object after the Release, so the caller gets a pointer it does not own; it is null
// without a form.
template <class Base>
GraphDSeriesOscT<Base>* GraphDSeriesOscT<Base>::Factory(const OscRow& row, GraphObject* owner, QevmsgField& parent,
                                                        GraphForm* form, const wchar_t* axisX,
                                                        const wchar_t* axisY) {
  if (!form) return nullptr;
  if (auto* found = dynamic_cast<GraphDSeriesOscT*>(form->SelectDSeries(row.SeriesTag()))) return found;
  auto* s = new GraphDSeriesOscT(row, 1);
  s->SetasOverlay(1);
  // The items are declared before the series is attached, so the form receives it with its
  // settings in place.
  s->CreateGridProps(owner, parent);
  form->AttachDSeries(s, axisX, axisY);
  s->Release();
  return dynamic_cast<GraphDSeriesOscT*>(form->SelectDSeries(row.SeriesTag()));
}

// --- the series' own page --------------------------------------------------------------------

template <class Base>
CMFCPropertyGridProperty* GraphDSeriesOscT<Base>::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                                     CMFCPropertyGridProperty* parent) {
  const OscPage& page = m_row->page;
  // A row that lists its own groups gets just those: the signal and smoothing groups and the
  // seriesPage hook below are not reached. A row with neither groups nor a main caption keeps the
  // base class's page.
  if (pane && !page.seriesGroups.empty()) return AddNodeGroups(pane, parent, page.seriesGroups);
  if (!pane || !page.seriesMain.caption) return Base::LatchWithZypropsWnd(pane, parent);
  CMFCPropertyGridProperty* main = pane->AddGroup_HEADING(parent, page.seriesMain.caption, page.seriesMain.description);
  // The signal items live in the base's child node ("DSeries"): show those that exist there.
  QevmsgField& child = this->r_DSeriesProps();
  if (page.seriesSignals.caption && this->SignalsOffered() && child.IsField()) {
    CMFCPropertyGridProperty* g = nullptr;
    // The heading is added with the first item that exists, so a node without signal items leaves
    // no empty group on the page.
    auto open = [&] {
      if (!g) g = pane->AddGroup_HEADING(parent, page.seriesSignals.caption, page.seriesSignals.description);
      return g;
    };
    QevmsgField buy = child.SelectObject(L"PenBuySignal"), sell = child.SelectObject(L"PenSellSignal"),
                radius = child.SelectObject(L"SignalRadius");
    if (buy.IsField()) pane->AddItem_PEN(open(), buy, L"Buy signal pen", page.buyPen);
    if (sell.IsField()) pane->AddItem_PEN(open(), sell, L"Sell signal pen", page.sellPen);
    if (radius.IsField()) pane->AddItem(open(), radius, L"Signal Radius", page.radius);
  }
  if (page.seriesSmoothing.caption && HasSmoothing()) {
    CMFCPropertyGridProperty* g =
        pane->AddGroup_HEADING(parent, page.seriesSmoothing.caption, page.seriesSmoothing.description);
    pane->AddItem(g, m_smoothing.Item(), L"Smoothing", m_row->smoothing.switchDescription);
    pane->AddItem(g, m_smoothingAlpha.Item(), L"Alpha",
                  L"Exponential smoothing alpha value 0.0(minimal), 1.0(maximum)");
  }
  // The hook comes last, so what it adds follows the frame's own groups.
  if (m_row->hooks.seriesPage) m_row->hooks.seriesPage(*this, pane, parent);
  return main;
}

template <class Base>
CMFCPropertyGridProperty* GraphDSeriesOscT<Base>::LatchWithZypropsWnd_Label(CZypropertiesWnd* pane,
                                                                           CMFCPropertyGridProperty* parent) {
  const OscPage& page = m_row->page;
  // Returns the parent it was given on every path, never the new group, so the caller goes on
  // adding at the same level.
  if (!pane || !page.buySell.caption || !this->SignalsOffered()) return parent;
  CMFCPropertyGridProperty* group = pane->AddGroup_HEADING(parent, page.buySell.caption, page.buySell.description);
  QevmsgField& child = this->r_DSeriesProps();
  if (!child.IsField()) return parent;
  QevmsgField buy = child.SelectObject(L"PenBuySignal"), sell = child.SelectObject(L"PenSellSignal"),
              radius = child.SelectObject(L"SignalRadius");
  if (buy.IsField()) pane->AddItem_PEN(group, buy, L"Buy signal pen", page.buyPen);
  if (sell.IsField()) pane->AddItem_PEN(group, sell, L"Sell signal pen", page.sellPen);
  if (radius.IsField()) pane->AddItem(group, radius, L"Signal Radius", page.radius);
  return parent;
}

// A row without stack groups keeps the base class's page; otherwise its groups are added and the
// parent is returned rather than the first group.
template <class Base>
CMFCPropertyGridProperty* GraphDSeriesOscT<Base>::LatchWithZypropsWnd_OHLCvStack(CZypropertiesWnd* pane,
                                                                                CMFCPropertyGridProperty* parent) {
  if (!pane || m_row->page.stackGroups.empty()) return Base::LatchWithZypropsWnd_OHLCvStack(pane, parent);
  AddNodeGroups(pane, parent, m_row->page.stackGroups);
  return parent;
}

#include "charts/series/oscillators/frame/oscseries_draw.inl"

// These lines must stay below the include of the drawing code: an explicit instantiation covers
// only the members defined before it, and any defined later would be absent for other sources at
// link time.
template class GraphDSeriesOscT<GraphDSeries>;
template class GraphDSeriesOscT<GraphDSeriesSignal>;
