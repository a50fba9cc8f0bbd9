// The MESA adaptive moving average of the median price and its following average, the band
// between them filled by which is on top, and buy and sell records when they cross.
#include <algorithm>

#include "charts/series/overlays/kernels/ovlkernels.h"
#include "charts/series/overlays/rows/ovl_rows.h"
#include "platform/text.h"

namespace {

// The fast limit must be parameter 0 and the slow one parameter 1, because the kernel call, the
// clamping and the caption address them by these positions.
enum : int { kFastLimit = 0, kSlowLimit };                   // params, in declaration order
// Positions in r.styles, used by the caption, the lines and the band.
enum : int { kPenMAMA = 0, kPenFAMA, kBrushLong, kBrushShort };  // styles, in page order

// Both limits are fractions, hence Dbl. The smoothed period is stored as a third column, but no
// line draws it and r.values does not offer it.
void ComputeMama(const osc::Bars& bars, const OscParamValues& p, OscColumns& out) {
  osc::MamaOut r = osc::Mama(bars, p.Dbl(kFastLimit), p.Dbl(kSlowLimit));
  OscTake(out, kMamaValue, std::move(r.mama));
  OscTake(out, kMamaFama, std::move(r.fama));
  OscTake(out, kMamaPeriod, std::move(r.smoothPeriod));
}

// A slow limit above 1 or above the fast one gives an alpha above 1 and a diverging average:
// 0.01 <= slow <= fast <= 0.99, whether edited, loaded or pasted.
void HoldLimits(GraphLabelOsc& l) {
  // Fast is settled first because it is the ceiling for slow. Limits of 0.3 and 0.5 become 0.3 and
  // 0.3, and limits of 2 and 0 become 0.99 and 0.01. As fast is then at least 0.01, the second
  // clamp never gets a lower bound above its upper one, which std::clamp forbids.
  const double fast = std::clamp(l.Param(kFastLimit), 0.01, 0.99);
  const double slow = std::clamp(l.Param(kSlowLimit), 0.01, fast);
  // A value is written back only if clamping changed it, so a label already within the limits is
  // left untouched.
  if (fast != l.Param(kFastLimit)) l.SetParam(kFastLimit, fast);
  if (slow != l.Param(kSlowLimit)) l.SetParam(kSlowLimit, slow);
}

// Handles edits of the two limits itself. For any other item ParamIndex is negative and the
// function returns false without changing anything or setting result.
bool EditMama(GraphLabelOsc& l, const QevmsgField& item, int& result) {
  QevmsgField f(item);
  const wchar_t* name = f.c_name();
  const int pi = l.Row().ParamIndex(name);
  if (pi < 0) return false;
  l.Holders().EditParam(pi, item);
  // Must come after the edit is stored and before the recalculation, so the kernel sees a valid
  // pair. It can change the limit that was not edited: lowering fast to 0.03 while slow is 0.05
  // pulls slow down to 0.03.
  HoldLimits(l);
  // The label may have no series; the edit is then still stored and the window still repainted.
  if (GraphDSeries* s = l.GetDSeries()) s->RecalcLayout(2, 1);
  l.InvalidateParentWnd();
  result = 1;
  return true;
}

// Pasted settings bypass EditMama, so the pair is held to its range here as well.
void Pasted(GraphLabelOsc& l, QevmsgField&, int) { HoldLimits(l); }
// Does the same for a label being declared, which covers limits loaded from stored settings.
void Declared(GraphLabelOsc& l) { HoldLimits(l); }

// The buy and sell records and each bar's state by the crossing rule of the two lines.
void Signals(OscSeriesCore& s, int unit) {
  GraphDSeries& series = s.Series();
  // The qualified name calls the base version directly, without virtual dispatch. It has to run
  // before the loop below appends records, or a recalculation would add the same signals again.
  series.GraphDSeries::RecalcDSet_Signals(unit);  // the unit's earlier records go
  const std::vector<OscItem*>& items = s.UnitItems(unit);
  osc::Column mama(items.size()), fama(items.size());
  // Copies the two columns out of the items index for index, so positions in the kernel's results
  // are also positions in items.
  for (std::size_t i = 0; i < items.size(); ++i) mama[i] = items[i]->v[kMamaValue], fama[i] = items[i]->v[kMamaFama];
  const osc::MamaStateOut st = osc::MamaState(mama, fama);
  // Relies on the kernel returning one state and one age per input bar.
  for (std::size_t i = 0; i < items.size(); ++i) items[i]->BoS = st.state[i], items[i]->BoSage = st.age[i];
  for (const osc::MamaSignal& sig : st.signals) {
    // A signal spans two bars: prev is the one before the cross and bar the one where it shows.
    // Both are indexes into items, mama and fama.
    const OscItem& a = *items[sig.prev];
    const OscItem& b = *items[sig.bar];
    // The signal's price is the midpoint of MAMA on the two bars: 100 and 102 give 101. FAMA takes
    // no part in it.
    const double mean = (mama[sig.prev] + mama[sig.bar]) / 2.0;
    const _STradeSignal rec{static_cast<std::int32_t>(unit), a.date, mama[sig.prev], mama[sig.bar], b.date, mean, mean};
    (sig.buy ? series.BuySignalList() : series.SellSignalList()).push_back(rec);
  }
}

// "BoS" answers from the two lines where they differ, else the stored state (no trace line).
bool ValueIMama(OscSeriesCore& s, const wchar_t* name, int unit, int offset, std::int32_t& out) {
  // Names other than "BoS" return false and are left to the caller, "BoSage" among them. The null
  // test has to come before the comparison.
  if (!name || !plat::iequals(name, L"BoS")) return false;
  const auto* it = static_cast<const OscItem*>(s.Series().CA_SelectDSet(unit, offset));
  // With no bar at that offset the answer is the "no integer" marker, and the return is still true
  // because the name was recognised.
  if (!it) {
    out = GDSET_NOINT;
    return true;
  }
  const double m = it->v[kMamaValue], f = it->v[kMamaFama];
  // The missing tests come first so that a marker is never compared as a price. MAMA 101 over FAMA
  // 100 gives 1, 99 under 100 gives -1, and equal lines fall back to the state stored by Signals.
  out = seriescalc::IsMissing(m) || seriescalc::IsMissing(f) ? it->BoS : f < m ? 1 : f > m ? -1 : it->BoS;
  return true;
}

void AddressesMama(OscSeriesCore& s, QevmsgField&) {
  OvlDefaultAddresses(s.Series(), L"MAMA", L"https://www.mesasoftware.com/papers/MAMA.pdf", nullptr);
}

}  // namespace

// Built once on first use and shared. Besides data the row carries the hooks that tie the
// functions above to the frame, which is how they come to be called.
const OscRow& OscRow_MAMA() {
  static const OscRow row = [] {
    OscRow r;
    r.shortName = L"MAMA";
    r.seriesTag = L"EhlersMAMA";
    r.seriesClass = L"GraphDSeriesMAMA";
    r.labelClass = L"GraphLabelMAMA";
    r.seriesNode = L"DSeriesMAMA";
    r.calcType = 1;
    r.columns = kMamaColumns;
    r.columnNames = {L"MAMA", L"FAMA", L"smooth period"};
    r.main = kMamaValue;
    r.compute = ComputeMama;
    r.overlay = true;
    r.labelOrder = 24050;
    // The edit ranges bound each limit separately; the rule that slow may not exceed fast involves
    // both and is kept by HoldLimits.
    r.params = {
        {.key = L"FastLimit", .holder = OscHolder::kDouble, .def = 0.5, .editMin = 0.01, .editMax = 0.99,
         .isPeriod = false, .recalcOnEdit = true, .script = L"FastLimit", .caption = L"Fast Limit",
         .description = L"Fast Ehlers MESA adaptive moving average (MAMA) limit, usually 0.5\nDSeriesMAMA.\n"
                        L"GetParam_d('FastLimit') &\nSetParam_d('FastLimit',0.5)"},
        {.key = L"SlowLimit", .holder = OscHolder::kDouble, .def = 0.05, .editMin = 0.01, .editMax = 0.99,
         .isPeriod = false, .recalcOnEdit = true, .script = L"SlowLimit", .caption = L"Slow Limit",
         .description = L"Slow Ehlers MESA adaptive moving average (MAMA) limit, usually 0.05, at most the fast "
                        L"limit\nDSeriesMAMA.\nGetParam_d('SlowLimit') &\nSetParam_d('SlowLimit',0.05)"},
    };
    r.styles = {
        {.key = L"PenMAMA", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(0, 150, 0)), .caption = L"Pen MAMA",
         .description = L"Pen used to draw the calculated MAMA line"},
        {.key = L"PenFAMA", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(255, 0, 0)), .caption = L"Pen FAMA",
         .description = L"Pen used to draw the calculated FAMA line"},
        {.key = L"BrushLong", .kind = OscStyleKind::kBrush, .brush = OscBrush(0, OscRGB(128, 255, 128), 3, 40, 1),
         .caption = L"Brush Long",
         .description = L"Brush used to fill regions between the calculated MAMA > FAMA values.  Regions in which "
                        L"long positions are usually taken"},
        {.key = L"BrushShort", .kind = OscStyleKind::kBrush, .brush = OscBrush(0, OscRGB(255, 0, 0), 3, 40, 1),
         .caption = L"Brush Short",
         .description = L"Brush used to fill regions between the calculated FAMA > MAMA values.  Regions in which "
                        L"short positions are usually taken"},
    };
    r.cached = 2;
    r.caption = {{L"MAMA%c (%.2f,%.2f) ", "m01", -1}, {L"%.2f,", "a", kPenMAMA}, {L"%.2f ", "b", kPenFAMA}};
    // BoS and BoSage name a kind instead of a column, because they are integers kept in the item
    // beside its columns. They are entries 2 and 3, the numbers the legend uses for them.
    r.values = {{.name = L"MAMA", .a = kMamaValue},
                {.name = L"FAMA", .a = kMamaFama},
                {.name = L"BoS", .kind = OscValueKind::kBoS},
                {.name = L"BoSage", .kind = OscValueKind::kBoSage}};
    r.legend = {{0, L"MAMA: %.2f", L"MAMA:"},
                {1, L"FAMA: %.2f", L"FAMA:"},
                {2, L"BoS: %i", L"BoS:", kMamaValue},
                {3, L"BoSage: %i", L"BoSage:", kMamaValue}};
    r.limits.unitStart = GDSET_MISSING;
    r.limits.unitColumns = {kMamaValue, kMamaFama};
    r.limits.windowValues = {0, 1};
    // Signals reads MAMA and FAMA back from the items, so it can only run once the unit's columns
    // have been stored.
    r.hooks.afterUnit = Signals;
    r.hooks.getValue_i = ValueIMama;
    r.hooks.labelEdit = EditMama;
    r.hooks.afterPaste = Pasted;
    r.hooks.labelDeclared = Declared;
    r.hooks.seriesDeclared = AddressesMama;
    // FAMA strictly above MAMA: the short brush; otherwise (equal included) the long one.
    r.bands = {{.upper = kMamaFama, .lower = kMamaValue, .brush = kBrushShort, .brushBelow = kBrushLong}};
    // Slots 0 and 1 are the letters a and b of the caption. Both lines use the same half-bar
    // placement, so a crossing appears where the values cross.
    r.lines = {{.column = kMamaValue, .style = kPenMAMA, .cached = 0, .x = OscX::kHalfBar},
               {.column = kMamaFama, .style = kPenFAMA, .cached = 1, .x = OscX::kHalfBar}};
    r.page.name = L"Ehlers MAMA Overlay Label";
    r.page.refs = {L"External Ehlers MAMA web references",
                   L"Ehlers MESA Adaptive Moving Average (MAMA) Overlay external web reference URL's"};
    r.page.groups = {{L"Calculations", L"Ehlers MAMA overlay calculation parameters"},
                     {L"Cosmetics", L"Ehlers MESA Adaptive Moving Average (MAMA) overlay display cosmetics"}};
    r.menuId = 4067;
    // Repeated as the Properties command in the menu below; change both or neither.
    r.propertiesCommand = 33615;
    r.menu = {{L"Ehlers (MAMA)", 33605, 0}, {nullptr, 0, 0}, {L"Copy", 33182, 0}, {L"Paste", 33183, 0},
              {nullptr, 0, 0}, {L"Properties", 33615, 0}};
    return r;
  }();
  return row;
}
OSC_REGISTER_ROW(OscRow_MAMA);
