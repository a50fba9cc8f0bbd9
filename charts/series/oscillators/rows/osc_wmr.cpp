// The WmR row: Williams %R between its overbought and oversold levels, on a fixed -100..0 axis.
// Older charts keep the node "DSeriesWilliams" and the label node "Williams"; a label node of
// the older layout ("PeriodsWilliams" or "PenRSI") starts again from the defaults.
#include "charts/series/oscillators/rows/osc_range.h"

namespace {

// Describes the Williams %R oscillator: one period gives one column, drawn against three levels on
// an axis that does not follow the data. Three hooks surround that calculation. One brings the
// label node of a stored chart up to date when the series is declared, the other two pin the
// limits of a unit and of the visible window. The upgrade renames first and inspects afterwards,
// so a node stored under the old name goes through the same layout test as one already carrying
// the new name.
void UpgradeLabelNode(OscSeriesCore&, QevmsgField& node) {
  // Renames only when no "WmR" node exists, so a newer node is not replaced; when both are present
  // the old one is left as it is.
  if (node.Exists(L"Williams") && !node.Exists(L"WmR")) QevmsgRefactor_Rename(node, L"Williams", L"WmR");
  // Fetched after the rename so that a node just renamed is found too. The IsField test below
  // covers a chart that has neither name.
  QevmsgField label = node.SelectObject(L"WmR");
  // One old key is enough to drop the whole node: a "Williams" node holding "PenRSI" becomes "WmR"
  // above and is deleted here, while a node with neither key keeps its settings.
  if (label.IsField() && (label.Exists(L"PeriodsWilliams") || label.Exists(L"PenRSI"))) node.Delete(L"WmR");
}
}  // namespace

const OscRow& OscRow_WmR() {
  // The row is shared by the series built on it, so the hooks receive the series as an argument
  // and keep nothing themselves.
  static const OscRow row = [] {
    OscRow r;
    r.shortName = L"WmR";
    r.seriesClass = L"GraphDSeriesWmR";
    r.labelClass = L"GraphLabelWmR";
    r.seriesNode = L"DSeriesWmR";
    r.oldNodes = {L"DSeriesWilliams"};
    r.base = OscBase::kSignal;
    r.calcType = 1;
    r.columns = kWmrColumns;
    r.columnNames = {L"WmR"};
    r.main = kWmrWmr;
    r.compute = [](const osc::Bars& b, const OscParamValues& p, OscColumns& out) {
      // The oscband names are positions in r.params and r.styles, so both lists must keep the
      // order those names stand for.
      OscTake(out, kWmrWmr, osc::WmR(b, p.Int(oscband::kPeriods)));
    };
    // Common starting values: this pen serves the three level lines and the brush below both
    // filled regions, each still a separate style with its own key.
    const LOGPEN thin = OscPen(0, 0, OscRGB(0, 0, 0));
    const LOGBRUSHcrx fill = OscBrush(0, OscRGB(128, 128, 0), 3, 40, 1);
    r.params = {
        {.key = L"PeriodsWmR", .def = 14, .editMin = 5, .editMax = 40, .script = L"WmRperiods",
         .caption = L"Williams Periods",
         .description = L"Look back periods used to calculate Williams Momentum (WmR) indicator, usually 14\n"
                        L"DSeriesWmR.\nGetParam_i('WmRperiods') &\nSetParam_i('WmRperiods',14)"},
        {.key = L"OBought", .holder = OscHolder::kDouble, .def = -20, .isPeriod = false,
         .caption = L"Overbought value", .description = L"Arbitrary over bought value, usual values (70,80,90)",
         .group = kOscGroupExtra},
        {.key = L"OSold", .holder = OscHolder::kDouble, .def = -80, .isPeriod = false,
         .caption = L"Oversold value", .description = L"Arbitrary oversold value, usual values (10,20,30)",
         .group = kOscGroupExtra + 1},
    };
    r.styles = {
        {.key = L"PenWmR", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(0, 0, 0)), .caption = L"WmR Pen",
         .description = L"Pen used to draw the calculated Williams series line"},
        {.key = L"PenMedium", .kind = OscStyleKind::kPen, .pen = thin, .caption = L"Medium Pen",
         .description = L"Pen used to draw the Williams medium (0) bar"},
        {.key = L"PenOBought", .kind = OscStyleKind::kPen, .pen = thin, .caption = L"Overbought Pen",
         .description = L"Pen used to annotate the overbought bar", .group = kOscGroupExtra},
        {.key = L"BrushOBought", .kind = OscStyleKind::kBrush, .brush = fill, .caption = L"Overbought Brush",
         .description = L"Brush used to fill over bought regions above the over bought bar", .group = kOscGroupExtra},
        {.key = L"PenOSold", .kind = OscStyleKind::kPen, .pen = thin, .caption = L"Oversold Pen",
         .description = L"Pen used to annotate the oversold bar", .group = kOscGroupExtra + 1},
        {.key = L"BrushOSold", .kind = OscStyleKind::kBrush, .brush = fill, .caption = L"Oversold Brush",
         .description = L"Brush used to fill over sold regions below the oversold bar", .group = kOscGroupExtra + 1},
    };
    r.cached = 1;
    // The text is a format, so "%%" is needed to print the single percent sign of "%R"; "m0" then
    // supplies the %c and the period.
    r.caption = {{L"Wm %%R%c (%i)", "m0", -1}, {L" %.2f,", "a", oscband::kPenLine}};
    r.captionDropsBackground = false;
    r.values = {{.name = L"WmR", .a = kWmrWmr}};
    r.legend = {{0, L"WmR: %.2f", L"WmR:"}};
    r.mapLetters = L"WY";
    r.mapColumn = kWmrWmr;
    r.drawWithoutRange = true;
    r.hooks.seriesDeclared = UpgradeLabelNode;
    // Replaces whatever limits the data gave: values running only from -40 to -10 still get the
    // full -100..0 scale.
    r.hooks.afterUnit = [](OscSeriesCore& s, int unit) { s.SetUnitLimits(unit, -100, 0); };
    // Ignores the series and the two values passed in and gives the same limits as the unit hook.
    // Change both together, or the window and the unit would disagree on the scale.
    r.hooks.windowLimits = [](OscSeriesCore&, double, double, double& lo, double& hi) {
      lo = -100, hi = 0;
      return true;
    };
    // A level takes its height from a parameter or from a fixed value, as the middle one does at
    // -50, without a fill. Side 1 fills above the level and -1 below it: with the defaults, a WmR
    // of -10 is filled down to -20, one of -90 up to -80, and one of -50 not at all.
    r.levels = {{.param = oscband::kOBought, .pen = oscband::kPenOBought, .fillBrush = oscband::kBrushOBought, .fillColumn = kWmrWmr, .fillSide = 1},
                {.value = -50, .pen = oscband::kPenMedium},
                {.param = oscband::kOSold, .pen = oscband::kPenOSold, .fillBrush = oscband::kBrushOSold, .fillColumn = kWmrWmr, .fillSide = -1}};
    r.lines = {{.column = kWmrWmr, .style = oscband::kPenLine, .cached = 0}};
    r.page.name = L"Williams %R Chart Label";
    r.page.refs = {L"External (WmR) web references", L"Williams %R Momentum (WmR) Chart, reference URL's"};
    r.page.groups = {{L"Calculations", L"Williams Momentum (WmR) oscillator calculation parameters"},
                     {L"Cosmetics", L"Williams momentum (WmR) indicator display cosmetics"},
                     {L"Over Bought Analysis", L"Williams momentum (WmR) indicator overbought analysis settings"},
                     {L"Over Sold Analysis", L"Williams momentum (WmR) indicator oversold analysis settings"}};
    r.menuId = 4005;
    r.propertiesCommand = 32838;
    r.menu = {{L"Signal Line", 33134, 0}, {nullptr, 0, 0}, {L"Copy", 33182, 0}, {L"Paste", 33183, 0},
              {nullptr, 0, 0},          {L"Properties", r.propertiesCommand, 0}};
    return r;
  }();
  return row;
}
OSC_REGISTER_ROW(OscRow_WmR);
