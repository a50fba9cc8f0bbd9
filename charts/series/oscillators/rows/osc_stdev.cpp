// The STDEV row: the population standard deviation of the closes now in the window.
#include "charts/series/oscillators/rows/osc_range.h"

// Describes the standard deviation oscillator as one constant table: a single period parameter,
// one pen, one computed column, and the texts and command numbers for its label and menu. The
// table is a function-local static filled by a lambda, so it is built on the first call and later
// calls return the same object. At run time the compute hook hands the bars and the period to the
// kernel and stores the result in the one column that the value list, the limits, the map and the
// drawn line all name.
const OscRow& OscRow_STDEV() {
  static const OscRow row = [] {
    OscRow r;
    r.shortName = L"STDEV";
    r.seriesClass = L"GraphDSeriesSTDEV";
    r.labelClass = L"GraphLabelSTDEV";
    r.seriesNode = L"DSeriesSTDEV";
    r.oldNodes = {L"GraphDSeriesStdDev", L"DSeriesStdDev"};
    r.base = OscBase::kPlain;
    r.calcType = 1;
    r.columns = kStdevColumns;
    r.columnNames = {L"STDEV"};
    r.main = kStdevStdev;
    r.compute = [](const osc::Bars& b, const OscParamValues& p, OscColumns& out) {
      OscTake(out, kStdevStdev, osc::StdDev(b, p.Int(0)));
    };
    // The label node of older charts was "StdDev".
    r.hooks.seriesDeclared = [](OscSeriesCore&, QevmsgField& node) {
      // Renames only when the old child is there and the new one is not, so a node holding both
      // keeps its STDEV child as it stands, and a second pass over a converted node changes
      // nothing.
      if (node.Exists(L"StdDev") && !node.Exists(L"STDEV")) QevmsgRefactor_Rename(node, L"StdDev", L"STDEV");
    };
    // The position in this list is the parameter's index: compute reads this entry as p.Int(0), so
    // an entry put ahead of it would change the window length in use.
    r.params = {{.key = L"PeriodsStdDev", .def = 20, .editMin = 5, .editMax = 250, .script = L"STDEVperiods",
                 .caption = L"STDEV Periods",
                 .description = L"Volatility or Standard Deviation Oscillator lookback period, usually 20\nDSeriesSTDEV.\n"
                                L"GetParam_i('STDEVperiods') &\nSetParam_i('STDEVperiods',20)"}};
    r.styles = {{.key = L"PenStdDev", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(0, 0, 0)),
                 .caption = L"STDEV Pen", .description = L"Pen used to draw the standard deviation Volatility Oscillator"}};
    r.cached = 1;
    r.caption = {{L"STDEV%lc (%i) ", "m0", -1}, {L"%.2f ", "a", 0}};
    r.values = {{.name = L"STDEV", .a = kStdevStdev}};
    r.legend = {{0, L"STDEV: %.2f", L"STDEV:"}};
    r.mapLetters = L"SY";
    r.mapColumn = kStdevStdev;
    r.limits.unitStart = 0;
    r.limits.unitColumns = {kStdevStdev};
    // Style 0 is the PenStdDev entry above, and cached 0 is the single slot that r.cached = 1
    // provides.
    r.lines = {{.column = kStdevStdev, .style = 0, .cached = 0}};
    r.page.name = L"STDEV Chart Label";
    r.page.refs = {L"External (STDEV) web references",
                   L"Volatility or Standard Deviation (STDEV) Oscillator Chart, reference URL's"};
    r.page.groups = {{L"Calculations", L"Volatility or Standard Deviation (STDEV) oscillator calculation parameters"},
                     {L"Cosmetics", L"Volatility oscillator display cosmetics"}};
    r.page.seriesMain = {L"StdDev Data Series", L"StdDev data series display management"};
    r.page.seriesSignals = {L"StdDev Signals", L"StdDev data series buy and sell signals"};
    r.page.seriesSmoothing = {L"StdDev Smoothing", L"StdDev display smoothing"};
    r.menuId = 4014;
    r.propertiesCommand = 32888;
    // The Properties entry copies r.propertiesCommand as the list is built, so the command has to
    // be assigned before this line.
    r.menu = {{L"Copy", 33182, 0}, {L"Paste", 33183, 0}, {nullptr, 0, 0}, {L"Properties", r.propertiesCommand, 0}};
    return r;
  }();
  return row;
}
OSC_REGISTER_ROW(OscRow_STDEV);
