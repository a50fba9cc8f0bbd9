// The parabolic stop-and-reverse: a trailing level below the bars while the trend rises and
// above them while it falls, drawn as small circles at the bar centres.
#include "charts/model/graphdraw.h"
#include "charts/model/graphformat.h"
#include "charts/series/overlays/kernels/ovlkernels.h"
#include "charts/series/overlays/rows/ovl_rows.h"
#include "platform/text.h"

namespace {

// These positions index r.params and r.styles in OscRow_SAR, so the enumerators and the entries
// there must stay in the same order. ComputeSar would otherwise hand the kernel the maximum as its
// step.
enum : int { kAF = 0, kAFmax };  // params
enum : int { kPenTrend = 0 };    // styles
constexpr int kRadius = 2;       // circle radius in pixels (not stored)

// The kernel is told through .levels and .trend which results the caller wants, while the value
// series has no such switch. Each column is moved out of r, so r must not be read again after
// these lines.
void ComputeSar(const osc::Bars& bars, const OscParamValues& p, OscColumns& out) {
  osc::SarOut r =
      osc::Sar(bars, p.Dbl(kAF), p.Dbl(kAFmax), {.levels = p.Wants(kSarLevel), .trend = p.Wants(kSarTrend)});
  OscTake(out, kSarLevel, std::move(r.sar));
  OscTake(out, kSarValue, std::move(r.value));
  OscTake(out, kSarTrend, std::move(r.trend));
}

// Offset 0 is the newest item of the unit and larger offsets are older, which is how LegendSar
// counts them too. The result can be null, and the callers here test it before reading a value.
const OscItem* ItemAt(OscSeriesCore& s, int unit, int offset) {
  return static_cast<const OscItem*>(s.Series().CA_SelectDSet(unit, offset));
}

// "SARv": the level's change against the next item's, relative to this one; "SARa" the change of
// that. Missing where either level is not above 0.0001 or the item is missing.
double Velocity(OscSeriesCore& s, int unit, int offset) {
  const OscItem* a = ItemAt(s, unit, offset);
  // The item at offset + 1 is the older neighbour. It is looked up only when the first one exists.
  const OscItem* b = a ? ItemAt(s, unit, offset + 1) : nullptr;
  if (!a || !b) return GDSET_MISSING;
  const double c = a->v[kSarLevel], d = b->v[kSarLevel];
  // Written as a negated comparison, the test also rejects NaN, and it keeps the divisor below
  // away from zero.
  if (seriescalc::IsMissing(c) || seriescalc::IsMissing(d) || !(c > 0.0001) || !(d > 0.0001)) return GDSET_MISSING;
  // With a level of 50 here and 48 one bar earlier the result is (50 - 48) / 50 = 0.04, a fraction
  // and not a percentage.
  return (c - d) / c;
}

// Three consecutive items are needed, at offset, offset + 1 and offset + 2. Levels of 50, 48 and
// 46 give velocities of 0.04 and about 0.0417, so the result is about -0.0017. If one of the three
// is missing, so is the result.
double Acceleration(OscSeriesCore& s, int unit, int offset) {
  const double a = Velocity(s, unit, offset), b = Velocity(s, unit, offset + 1);
  return seriescalc::IsMissing(a) || seriescalc::IsMissing(b) ? GDSET_MISSING : a - b;
}

// The return value tells whether the name is one of the two derived values, not whether a number
// was found. A known name without enough bars still returns true, with GDSET_MISSING in out.
bool ValueDSar(OscSeriesCore& s, const wchar_t* name, int unit, int offset, double& out) {
  if (!name) return false;
  if (plat::iequals(name, L"SARv")) {
    out = Velocity(s, unit, offset);
    return true;
  }
  if (plat::iequals(name, L"SARa")) {
    out = Acceleration(s, unit, offset);
    return true;
  }
  return false;
}

bool ValueISar(OscSeriesCore& s, const wchar_t* name, int unit, int offset, std::int32_t& out) {
  if (!name || !plat::iequals(name, L"AoB")) return false;
  const OscItem* it = ItemAt(s, unit, offset);
  if (!it) {
    // A known name without an item still counts as answered: the caller gets true and the integer
    // marker for no value.
    out = GDSET_NOINT;
    return true;
  }
  // The trend column is listed in r.onRequest, so it has to be ensured for the item's unit before
  // the next line reads it. Reading first could pick up a trend that has not been calculated.
  s.EnsureOnRequest(it->nPUnits);
  out = static_cast<std::int32_t>(it->v[kSarTrend]);
  s.Series().PythonDebugMsg(L"DSeriesSAR.GetValue_i('%s','%s',%i)=%i\n\r", name, GetPUnits_s(unit), offset, out);
  return true;
}

// Mode 11 writes each value as the script call that would fetch it, other modes as plain text.
// With a null item the keys are still listed, so the number of lines stays the same.
bool LegendSar(OscSeriesCore& s, const OscItem* it, int mode, std::vector<std::wstring>& lines) {
  const bool script = mode == 11;
  const int u = s.Series().PeriodUnits();
  lines.push_back(script ? L"DSeriesSAR" : L"SAR");
  // The item's place from the newest bar of the unit, for the two derived values.
  int offset = -1;
  if (it) {
    const std::vector<OscItem*>& items = s.UnitItems(u);
    // Velocity and Acceleration take an offset and not an item, so the item's position is searched
    // for. In a list of five, index 4 gives offset 0 and index 2 gives offset 2. An item that
    // isn't in this unit's list leaves -1, and both derived lines then show no value.
    for (std::size_t i = items.size(); i-- > 0;)
      if (items[i] == it) offset = static_cast<int>(items.size() - 1 - i);
  }
  auto line = [&](const wchar_t* key, double v) {
    const bool have = it && !seriescalc::IsMissing(v);
    if (script)
      lines.push_back(have ? plat::wformat(L"GetValue_d('%s',%i,0)=%.2f", key, u, v)
                           : plat::wformat(L"GetValue_d('%s',%i,0)=null", key, u));
    else
      lines.push_back(have ? plat::wformat(L"%s: %.2f", key, v) : plat::wformat(L"%s:", key));
  };
  line(L"SAR", it ? it->v[kSarLevel] : GDSET_MISSING);
  line(L"SARa", offset >= 0 ? Acceleration(s, u, offset) : GDSET_MISSING);
  line(L"SARv", offset >= 0 ? Velocity(s, u, offset) : GDSET_MISSING);
  // As in ValueISar, the trend must be ensured before it is read on the next line.
  if (it) s.EnsureOnRequest(it->nPUnits);
  // Without an item the trend prints as 0, unlike the lines above, which print null or stay blank.
  const int aob = it ? static_cast<int>(it->v[kSarTrend]) : 0;
  lines.push_back(script ? plat::wformat(L"GetValue_i('AoB',%i,0)=%i", u, aob) : plat::wformat(L"AoB: %i", aob));
  return true;
}

// One circle per bar at its centre; the last level drawn goes to the caption.
void DrawCircles(OscSeriesCore& s, GraphLabelOsc& l, CDC*, plat::Graphics& gr) {
  GraphDSeries& series = s.Series();
  SeriesAxes* axes = series.GetAxisMap();
  if (!axes) return;
  double from = GDSET_MISSING, to = GDSET_MISSING;
  s.ViewDates(from, to);
  series.GDIp_SetClip(gr);
  plat::GpPen pen;
  GDIp_SetPen(pen, l.Pen(kPenTrend));
  gr.setSmoothing(true);
  const int ofs = static_cast<int>(series.BarCenterOS());
  for (OscItem* it : s.UnitItemsInView(series.PeriodUnits(), from, to)) {
    // The position is cleared before any of the skips below, so an item that gets no circle for
    // want of a level or date doesn't keep an x from an earlier drawing.
    it->xDevice = -1;
    const double v = it->v[kSarLevel];
    if (seriescalc::IsMissing(v) || seriescalc::IsMissing(it->date)) continue;
    // The date test applies only when both ends of the view are known; with either one missing, it
    // lets the item through.
    if (!seriescalc::IsMissing(from) && !seriescalc::IsMissing(to) && (it->date < from || it->date > to)) continue;
    const int x = axes->Axis2devX(it->date) + ofs;
    // The x is stored before the replay check, so a bar held back by the replay still has its
    // position while its circle is left out.
    it->xDevice = x;
    if (series.ReplayDiscontinueCheck(it)) continue;
    // Each circle overwrites slot 0, so after the loop it holds the level of the last one drawn.
    // This is the single slot reserved by r.cached.
    l.SetCached(0, v);
    GDIp_DrawCircle(gr, pen, x, axes->Axis2devY(v), kRadius);
  }
}

void AddressesSar(OscSeriesCore& s, QevmsgField&) {
  OvlDefaultAddresses(s.Series(), L"SAR", L"https://en.wikipedia.org/wiki/Parabolic_SAR",
                      L"https://www.youtube.com/results?search_query=parabolic+sar");
}

}  // namespace

// The row is built on the first call and the same object is returned from then on, so references
// to it stay valid while the program runs.
const OscRow& OscRow_SAR() {
  static const OscRow row = [] {
    OscRow r;
    r.shortName = L"SAR";
    r.seriesClass = L"GraphDSeriesSAR";
    r.labelClass = L"GraphLabelSAR";
    r.seriesNode = L"DSeriesSAR";
    r.oldNodes = {L"GraphDSeriesSAR"};
    r.calcType = 1;
    r.columns = kSarColumns;
    r.columnNames = {L"SAR", L"value", L"AoB"};
    // The main column is the value series, whereas the circles, the legend and the limits below
    // read kSarLevel.
    r.main = kSarValue;
    r.onRequest = {kSarTrend};  // "AoB": read by scripts and the legend, not drawn
    r.compute = ComputeSar;
    r.overlay = true;
    r.labelOrder = 24070;
    r.params = {
        {.key = L"AF", .holder = OscHolder::kDouble, .def = 0.02, .editMin = 0.01, .editMax = 0.1, .isPeriod = false,
         .recalcOnEdit = true, .script = L"AF", .caption = L"AF",
         .description = L"Acceleration factor or step, usually 0.01"},
        {.key = L"AFmax", .holder = OscHolder::kDouble, .def = 0.2, .editMin = 0.01, .editMax = 0.5, .isPeriod = false,
         .recalcOnEdit = true, .script = L"AFmax", .caption = L"AFactor max",
         .description = L"Acceleration factor or step maximum, usually 0.20"},
    };
    r.styles = {{.key = L"PenTrend", .kind = OscStyleKind::kPen, .pen = OscPen(0, 2, OscRGB(0, 140, 140)),
                 .caption = L"SAR Pen", .description = L"Pen used to annotated parabolic SAR points"}};
    r.cached = 1;
    r.caption = {{L"SAR%c (%.2f,%.2f)", "m01", -1}, {L" %.2f", "a", kPenTrend}};
    r.values = {{.name = L"SAR", .a = kSarLevel}};
    // The legend table stays empty because LegendSar writes all the lines itself, including SARa
    // and SARv, which have no column of their own.
    r.legend = {};
    r.hooks.legendLines = LegendSar;
    r.legendHookDate = true;
    r.hooks.getValue_d = ValueDSar;
    r.hooks.getValue_i = ValueISar;
    // The row declares no r.lines, so the circles come from this hook alone.
    r.hooks.drawAfter = DrawCircles;
    r.hooks.seriesDeclared = AddressesSar;
    r.limits.unitStart = GDSET_MISSING;
    r.limits.unitColumns = {kSarLevel};
    r.limits.windowRequire = kSarLevel;
    r.limits.windowValues = {0};
    r.page.name = L"SAR Overlay Label";
    r.page.refs = {L"External (SAR) web references",
                   L"Parabolic Set and Replace (SAR) Overlay external web reference URL's"};
    r.page.groups = {{L"Calculations", L"Set and Retrace (SAR) parabolic overlay calculation parameters"},
                     {L"Cosmetics", L"SAR overlay display cosmetics"}};
    r.menuId = 4044;
    // This number must match the Properties entry at the end of r.menu.
    r.propertiesCommand = 33103;
    r.menu = {{L"Parabolic Set and Retrace (SAR)", 33101, 0}, {nullptr, 0, 0}, {L"Copy", 33182, 0},
              {L"Paste", 33183, 0}, {nullptr, 0, 0}, {L"Properties", 33103, 0}};
    return r;
  }();
  return row;
}
OSC_REGISTER_ROW(OscRow_SAR);
