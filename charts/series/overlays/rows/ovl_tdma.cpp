// The TD moving averages (type I): short runs of an average of the lows after a bar whose low is
// the highest of the look-back window, and of the highs after a bar whose high is the lowest.
// Up to three instances, each a row of its own under the price chart's item "TDMA"; type II
// computes nothing and keeps the lines of the last type I calculation.
#include <string>

#include "charts/model/graphformat.h"
#include "charts/series/overlays/kernels/ovlkernels.h"
#include "charts/series/overlays/rows/ovl_rows.h"
#include "platform/text.h"

namespace {

enum : int { kOptions = 0, kLB, kAverage, kExtend };  // params, in declaration order
enum : int { kPenBullish = 0, kPenBearish, kPenII };  // styles
// MenuTdma and MenuUpdateTdma recognise these two commands, and the menu in MakeRow is built from
// the same constants.
constexpr UINT kTypeI = 33242, kTypeII = 33243;

// The index is the instance number passed to MakeRow. The tag serves as the row's short name and
// series node and is what OscRow_TDMA compares with, so the order here must agree with RowA, RowB
// and RowC.
const wchar_t* const kTags[3] = {L"TDMAI-A", L"TDMAI-B", L"TDMAI-C"};

void ComputeTdma(const osc::Bars& bars, const OscParamValues& p, OscColumns& out) {
  std::int32_t type = p.calcType;
  if (type != 1 && type != 2 && p.core) {
    p.core->Series().SetCalcType(1);
    type = 1;
  }
  if (type == 2) {
    // Nothing is computed: the items keep what the last type I calculation gave them.
    if (!p.core) return;
    // The stored values are copied into the output, one entry per item and in item order. Left
    // empty, the columns would not carry the earlier lines. Without a core there are no items to
    // copy from, hence the return above.
    const std::vector<OscItem*>& items = p.core->UnitItems(p.unit);
    for (int c : {kTdBull, kTdBear}) {
      osc::Column& col = out[static_cast<std::size_t>(c)];
      col.resize(items.size());
      for (std::size_t i = 0; i < items.size(); ++i) col[i] = items[i]->v[c];
    }
    return;
  }
  // The kernel takes its three settings by position: look-back, average, extension. With the
  // defaults these are 12, 5 and 4.
  osc::TdmaOut r = osc::Tdma(bars, {p.Int(kLB), p.Int(kAverage), p.Int(kExtend)});
  OscTake(out, kTdBull, std::move(r.bull));
  OscTake(out, kTdBear, std::move(r.bear));
}

bool CaptionTdma(const GraphLabelOsc& l, std::vector<OscCaptionText>& out) {
  const GraphDSeries* s = l.GetDSeries();
  const std::int32_t type = s ? s->GetCalcType() : 1;
  std::wstring text =
      type == 2 ? plat::wformat(L"TDMA-II (%i,%i)", l.ParamInt(kLB), l.ParamInt(kAverage))
                : plat::wformat(L"%s(%i,%i,%i)", l.Row().shortName, l.ParamInt(kLB), l.ParamInt(kAverage),
                                l.ParamInt(kExtend));
  out.push_back({std::move(text), l.Colour(-1)});
  return true;
}

bool MenuTdma(GraphLabelOsc& l, UINT command) {
  // False leaves the command to others. Once it is recognised the answer is true, even when there
  // is no series to act on.
  if (command != kTypeI && command != kTypeII) return false;
  GraphDSeries* s = l.GetDSeries();
  if (!s) return true;
  // The type has to be set before the recalculation, because ComputeTdma chooses its branch by it.
  s->SetCalcType(command == kTypeI ? 1 : 2);
  s->RecalcLayout(2, 1);
  l.InvalidateParentWnd();
  return true;
}

bool MenuUpdateTdma(const GraphLabelOsc& l, UINT command, bool& checked) {
  if (command != kTypeI && command != kTypeII) return false;
  const GraphDSeries* s = l.GetDSeries();
  checked = s && s->GetCalcType() == (command == kTypeI ? 1 : 2);
  // A label without a series returns false even for its own two commands, with checked already
  // cleared.
  return s != nullptr;
}

bool ValueDTdma(OscSeriesCore& s, const wchar_t* name, int unit, int offset, double& out) {
  if (!name || !(plat::iequals(name, L"MABull") || plat::iequals(name, L"MABear"))) return false;
  const auto* it = static_cast<const OscItem*>(s.Series().CA_SelectDSet(unit, offset));
  // The name test above lets only two names through, so anything that isn't MABull must be MABear
  // here.
  out = it ? it->v[plat::iequals(name, L"MABull") ? kTdBull : kTdBear] : GDSET_MISSING;
  // An unknown offset is still an answered request: out is GDSET_MISSING, and the debug message is
  // skipped.
  if (!it) return true;
  if (seriescalc::IsMissing(out))
    s.Series().PythonDebugMsg(L"DSeriesTDMA.GetValue_d('%s','%s',%i)=NULL\n\r", name, GetPUnits_s(unit), offset);
  else
    s.Series().PythonDebugMsg(L"DSeriesTDMA.GetValue_d('%s','%s',%i)=%.2f\n\r", name, GetPUnits_s(unit), offset, out);
  return true;
}

// A daily value of 101.25 appears as "GetValue_d('MABull',5,0)=101.25" in mode 11 and as "MABull:
// 101.25" otherwise. Both keys are listed even without an item.
bool LegendTdma(OscSeriesCore& s, const OscItem* it, int mode, std::vector<std::wstring>& lines) {
  const bool script = mode == 11;
  const int u = s.Series().PeriodUnits();
  lines.push_back(script ? L"DSeriesTDMAI" : L"TDMAI");
  // Each key is paired with its column here, and the order of the pairs is the order of the lines.
  // The keys must remain names that ValueDTdma accepts, since the script form quotes them as
  // calls.
  for (const auto& [key, column] : {std::pair{L"MABull", kTdBull}, std::pair{L"MABear", kTdBear}}) {
    const double v = it ? it->v[column] : GDSET_MISSING;
    const bool have = !seriescalc::IsMissing(v);
    if (script)
      lines.push_back(have ? plat::wformat(L"GetValue_d('%s',%i,0)=%.2f", key, u, v)
                           : plat::wformat(L"GetValue_d('%s',%i,0)=null", key, u));
    else
      lines.push_back(have ? plat::wformat(L"%s: %.2f", key, v) : plat::wformat(L"%s:", key));
  }
  return true;
}

// The instance draws no limits of its own on the value axis.
bool NoLimitsTdma(OscSeriesCore&, double, double, double& lo, double& hi) {
  lo = hi = GDSET_MISSING;
  return true;
}

void AddressesTdma(OscSeriesCore& s, QevmsgField&) {
  OvlDefaultAddresses(s.Series(), L"TDMA", L"https://en.wikipedia.org/wiki/Thomas_DeMark", nullptr);
}

// The instance must be 0, 1 or 2, as it indexes several arrays of three without a check. The three
// rows differ in tag, label order, group titles and first menu entry; the rest is shared.
OscRow MakeRow(int instance) {
  // These strings are static because r.page.groups is filled from their c_str() pointers, which
  // must remain valid after this function has returned.
  static const std::wstring kCalc[3] = {L"Calculations (TDMAI-A)", L"Calculations (TDMAI-B)", L"Calculations (TDMAI-C)"};
  static const std::wstring kLook[3] = {L"Cosmetics (TDMAI-A)", L"Cosmetics (TDMAI-B)", L"Cosmetics (TDMAI-C)"};
  static const wchar_t* const kOwnText[3] = {L"TDMA-A", L"TDMA-B", L"TDMA-C"};
  OscRow r;
  r.shortName = kTags[instance];
  r.typeName = L"TDMA";
  r.refsEntry = L"TDMA";  // the one entry the series fills and the page shows
  r.markerName = L"TDMAI";
  r.seriesClass = L"GraphDSeriesTDMA";
  r.labelClass = L"GraphLabelTDMA";
  r.seriesNode = kTags[instance];
  r.parentItem = L"TDMA";
  r.parentItemPermissions = 4;
  r.dropNodes = {L"DSeriesTDMA"};
  r.pasteAlso = {kTags[0], kTags[1], kTags[2]};
  r.calcType = 1;
  r.columns = kTdColumns;
  r.columnNames = {L"MABull", L"MABear"};
  r.main = kTdBull;
  r.baseIsMain = false;
  r.compute = ComputeTdma;
  r.overlay = true;
  // Consecutive orders keep the instances apart: 29152, 29153 and 29154.
  r.labelOrder = 29152 + instance;
  r.xPlacement = OscX::kNone;
  // N, LB and E below 1 would divide by zero or never end a run: held at 1 or more.
  r.params = {
      {.key = L"TDemarkOptions", .holder = OscHolder::kDWord, .def = 0, .isPeriod = false},
      {.key = L"PeriodILB", .holder = OscHolder::kUInt32, .def = 12, .editMin = 1, .editMax = 100000,
       .script = L"LBperiodsI", .caption = L"Lookback LB Periods",
       .description = L"Number of TDMA lookback periods (usually 12)DSeriesTMDA.\nGetParam_i('LBperiodsI') &\n"
                      L"SetParam_i('LBperiodsI',12)"},
      {.key = L"PeriodIaverage", .holder = OscHolder::kUInt32, .def = 5, .editMin = 1, .editMax = 100000,
       .script = L"AveragePeriodsI", .caption = L"Average Periods",
       .description = L"Number of periods used to calculate high and low averages (usually 5)DSeriesTMDA.\n"
                      L"GetParam_i('AveragePeriodsI') &\nSetParam_i('AveragePeriodsI',5)"},
      {.key = L"PeriodIExtend", .holder = OscHolder::kUInt32, .def = 4, .editMin = 1, .editMax = 100000,
       .script = L"ExtendPeriodsI", .caption = L"Extension Periods",
       .description = L"Number of TDMA extension periods (usually 4)DSeriesTMDA.\nGetParam_i('ExtendPeriodsI') &\n"
                      L"SetParam_i('ExtendPeriodsI',4)"},
  };
  // The entries follow the order of kPenBullish, kPenBearish and kPenII, which r.lines uses to
  // pick a pen. Reordering them would swap the colours of the two averages.
  r.styles = {
      {.key = L"PenBullish", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(0, 0, 128)),
       .caption = L"Bullish Pen", .description = L"Pen used to draw TDMA bullish average I overlay"},
      {.key = L"PenBearish", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(255, 0, 0)),
       .caption = L"Bearish Pen", .description = L"Pen used to draw TDMA bearish average I overlay"},
      {.key = L"PenII", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(0, 140, 140))},
  };
  r.values = {{.name = L"MABull", .a = kTdBull}, {.name = L"MABear", .a = kTdBear}};
  r.hooks.getValue_d = ValueDTdma;
  r.hooks.legendLines = LegendTdma;
  r.legendHookDate = true;
  r.hooks.caption = CaptionTdma;
  r.hooks.menuCommand = MenuTdma;
  r.hooks.menuUpdate = MenuUpdateTdma;
  r.hooks.windowLimits = NoLimitsTdma;
  r.hooks.seriesDeclared = AddressesTdma;
  r.limits.unitStart = GDSET_MISSING;
  r.limits.unitColumns = {kTdBull, kTdBear};
  // No drawing hook is set in this row: the two averages are declared as lines, each tied to its
  // column and its own pen.
  r.lines = {{.column = kTdBull, .style = kPenBullish, .x = OscX::kNone},
             {.column = kTdBear, .style = kPenBearish, .x = OscX::kNone}};
  r.page.name = L"Tom Demark Averages (TDMA)I Overlay Label";
  r.page.refs = {L"External web references", L"Tom Demark Averages (TDMA)I overlay, external web reference URL's"};
  r.page.groups = {{kCalc[instance].c_str(), L"Tom Demark average I overlay calculation parameters"},
                   {kLook[instance].c_str(), L"Tom Demark average I overlay display cosmetics"}};
  r.menuId = 4055;
  r.propertiesCommand = 33247;
  // The first entry's command differs per instance, from 33230 to 33232, while the type, copy,
  // paste and properties commands are the same in all three menus.
  r.menu = {{kOwnText[instance], 33230u + static_cast<UINT>(instance), 0},
            {nullptr, 0, 0},
            {L"Type I", kTypeI, 2},
            {L"Type II", kTypeII, 2},
            {nullptr, 0, 0},
            {L"Copy", 33182, 0},
            {L"Paste", 33183, 0},
            {nullptr, 0, 0},
            {L"Properties", 33247, 0}};
  return r;
}

// Each instance has a function of its own because the function-local static inside can hold just
// one row. It is built on first use and keeps its address afterwards.
const OscRow& RowA() {
  static const OscRow row = MakeRow(0);
  return row;
}
const OscRow& RowB() {
  static const OscRow row = MakeRow(1);
  return row;
}
const OscRow& RowC() {
  static const OscRow row = MakeRow(2);
  return row;
}

}  // namespace

// The comparison is exact and case-sensitive. A null tag, an unknown one and "TDMAI-A" itself all
// lead to the first instance.
const OscRow& OscRow_TDMA(const wchar_t* tag) {
  if (tag && std::wcscmp(tag, kTags[1]) == 0) return RowB();
  if (tag && std::wcscmp(tag, kTags[2]) == 0) return RowC();
  return RowA();
}
// The three parameterless functions are registered one by one, since OscRow_TDMA needs a tag to
// choose between them.
OSC_REGISTER_ROW(RowA);
OSC_REGISTER_ROW(RowB);
OSC_REGISTER_ROW(RowC);
