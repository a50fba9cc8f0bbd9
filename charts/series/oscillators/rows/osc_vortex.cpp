// The VORTEX row: the positive and negative vortex indicators over N-bar sums. Both lines widen
// both unit limits (a line is never clipped), and scripts read "VIplus" and "VIminus" as the
// legend's script form prints them.
#include "charts/series/oscillators/rows/osc_range.h"

// Describes the vortex oscillator, whose single period yields five columns in one calculation: two
// movements, the true range and the two indicator lines. Only the indicator lines are drawn,
// cached and counted in the unit limits. The movements can still be read as named values, while
// the true range has a column but no named value. The table is filled by a lambda that runs once,
// on the first call, and callers share the result by reference.
const OscRow& OscRow_VORTEX() {
  static const OscRow row = [] {
    OscRow r;
    r.shortName = L"VORTEX";
    r.seriesClass = L"GraphDSeriesVORTEX";
    r.labelClass = L"GraphLabelVORTEX";
    r.seriesNode = L"DSeriesVORTEX";
    r.oldNodes = {L"GraphDSeriesVORTEX"};
    r.base = OscBase::kPlain;
    r.calcType = 2;
    r.columns = kVortexColumns;
    r.columnNames = {L"VMplus", L"VMminus", L"TrueRange", L"VIplus", L"VIminus"};
    r.main = kVortexVIplus;
    r.baseIsMain = false;  // the series sets no main value
    // Captures nothing: the period arrives through p at each calculation, so the shared row holds
    // no state of a particular chart.
    r.compute = [](const osc::Bars& b, const OscParamValues& p, OscColumns& out) {
      osc::VortexOut v = osc::Vortex(b, p.Int(0));
      // From here on v is taken apart column by column, so anything derived from two of its arrays
      // has to be computed before the moves.
      OscTake(out, kVortexVMplus, std::move(v.vmPlus));
      OscTake(out, kVortexVMminus, std::move(v.vmMinus));
      OscTake(out, kVortexTrueRange, std::move(v.trueRange));
      OscTake(out, kVortexVIplus, std::move(v.viPlus));
      OscTake(out, kVortexVIminus, std::move(v.viMinus));
    };
    r.params = {{.key = L"PeriodsVORTEX", .def = 14, .editMin = 5, .editMax = 50, .script = L"VTXperiods",
                 .caption = L"Periods VORTEX",
                 .description = L"Look back periods used to calculate VORTEX Indicator, usually 14\nDSeriesVORTEX.\n"
                                L"GetParam_i('VTXperiods') &\nSetParam_i('VTXperiods',14)"}};
    r.styles = {{.key = L"PenVIplus", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(0, 150, 0)),
                 .caption = L"Pen +VI", .description = L"Pen used to draw the positive VORTEX Indicator"},
                {.key = L"PenVIminus", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(255, 0, 0)),
                 .caption = L"Pen - VI", .description = L"Pen used to draw the negative VORTEX Indicator"}};
    r.cached = 2;
    // The period comes from parameter 0 and the two figures from cached slots 0 and 1, so a period
    // of 14 opens the caption with "VORTEX (14) ".
    r.caption = {{L"VORTEX (%i) ", "0", -1}, {L"+VI %.2f, ", "a", 0}, {L"-VI %.2f", "b", 1}};
    r.captionDropsBackground = false;
    // The legend picks positions 0 and 1 from this list. Moving the VM entries to the front would
    // make it print movements under the VI labels.
    r.values = {{.name = L"VIplus", .a = kVortexVIplus},
                {.name = L"VIminus", .a = kVortexVIminus},
                {.name = L"VM+", .a = kVortexVMplus},
                {.name = L"VM-", .a = kVortexVMminus}};
    r.legend = {{0, L"VIplus: %.2f", L"VIplus:"}, {1, L"VIminus: %.2f", L"VIminus:"}};
    r.mapLetters = L"VY";
    r.mapColumn = kVortexVIplus;
    r.limits.unitStart = 1;
    r.limits.unitColumns = {kVortexVIplus, kVortexVIminus};
    r.limits.windowRequire = kVortexVIplus;
    r.limits.windowValues = {0, 1};
    // Style 0 is the green pen of the positive line and style 1 the red pen of the negative one;
    // the cached slots follow the same order as "a" and "b" in the caption.
    r.lines = {{.column = kVortexVIplus, .style = 0, .cached = 0}, {.column = kVortexVIminus, .style = 1, .cached = 1}};
    r.page.name = L"VORTEX Chart Label";
    r.page.refs = {L"External (VORTEX) web references", L"VORTEX Indicator (VORTEX) Chart, reference URL's"};
    r.page.groups = {{L"Calculations", L"VORTEX Indicator calculation parameters"},
                     {L"Cosmetics", L"VORTEX Indicator display cosmetics"}};
    r.page.seriesMain = {L"VORTEX Data Series", L"VORTEX data series display management"};
    r.page.seriesSignals = {L"VORTEX Signals", L"VORTEX data series buy and sell signals"};
    r.page.seriesSmoothing = {L"VORTEX Smoothing", L"VORTEX display smoothing"};
    r.menuId = 4022;
    r.propertiesCommand = 32941;
    // Has no buy or sell entries, in keeping with a row that declares no crossing.
    r.menu = {{L"Copy", 33182, 0}, {L"Paste", 33183, 0}, {nullptr, 0, 0}, {L"Properties", r.propertiesCommand, 0}};
    return r;
  }();
  return row;
}
OSC_REGISTER_ROW(OscRow_VORTEX);
