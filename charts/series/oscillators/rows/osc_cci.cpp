// The CCI row: the typical price's distance from the window's mean in units of the window's
// mean deviation / 0.015, between an overbought and an oversold level whose regions are filled.
// The levels and their pens are kept as stored, like every other item.
#include "charts/series/oscillators/rows/osc_range_script.h"

// Describes the CCI series: one curve, a zero line and two adjustable levels with filled regions
// beyond them. The levels are ordinary parameters, so the same stored numbers place the level
// lines, bound the fills and widen the unit's limits. Parameters and styles are addressed through
// the oscband names, which stand for positions in the two lists below; the row is built on the
// first call and then shared.
const OscRow& OscRow_CCI() {
  static const OscRow row = [] {
    OscRow r;
    r.shortName = L"CCI";
    r.seriesClass = L"GraphDSeriesCCI";
    r.labelClass = L"GraphLabelCCI";
    r.seriesNode = L"DSeriesCCI";
    r.base = OscBase::kSignal;
    r.calcType = 1;
    r.columns = kCciColumns;
    r.columnNames = {L"TypicalPrice", L"MeanTP", L"MeanDeviation", L"CCI"};
    r.main = kCciCci;
    // The typical price and the window's mean and deviation are what the index is made from;
    // nothing draws them.
    r.onRequest = {kCciTypical, kCciMeanTP, kCciMeanDeviation};
    r.compute = [](const osc::Bars& b, const OscParamValues& p, OscColumns& out) {
      // The typical price column speaks for the three workings. As an example of the usual
      // formula, a typical price of 105 with a mean of 100 and a mean deviation of 2.5 gives 5 /
      // (0.015 * 2.5), about 133, which lies above the overbought level of 100.
      osc::CciOut c = osc::Cci(b, p.Int(oscband::kPeriods), {.workings = p.Wants(kCciTypical)});
      OscTake(out, kCciTypical, std::move(c.typical));
      OscTake(out, kCciMeanTP, std::move(c.meanTP));
      OscTake(out, kCciMeanDeviation, std::move(c.meanDeviation));
      OscTake(out, kCciCci, std::move(c.cci));
    };
    // Starting looks shared by several styles: this pen serves the medium, overbought and oversold
    // lines, and the brush below serves both fills. Changing either one here changes the default
    // of each style that uses it.
    const LOGPEN thin = OscPen(0, 0, OscRGB(0, 0, 0));
    const LOGBRUSHcrx fill = OscBrush(0, OscRGB(128, 128, 0), 3, 40, 1);
    // The order has to agree with oscband::kPeriods, kOBought and kOSold. The two levels are held
    // as doubles and are not periods, so they can be negative, as the oversold default of -100 is.
    r.params = {
        {.key = L"PeriodsCCI", .def = 20, .editMin = 5, .editMax = 40, .script = L"CCIperiods",
         .caption = L"CCI Periods",
         .description = L"Look back periods used to calculate Commodity Channel Index (CCI) indicator, usually 20\n"
                        L"DSeriesCCI.\nGetParam_i('CCIperiods') &\nSetParam_i('CCIperiods',20)"},
        {.key = L"OBought", .holder = OscHolder::kDouble, .def = 100, .isPeriod = false, .pasteAlways = true,
         .caption = L"Overbought value", .description = L"Arbitrary over bought value, usually 100",
         .group = kOscGroupExtra},
        {.key = L"OSold", .holder = OscHolder::kDouble, .def = -100, .isPeriod = false, .pasteAlways = true,
         .caption = L"Oversold value", .description = L"Arbitrary oversold value, usually -100",
         .group = kOscGroupExtra + 1},
    };
    // Keep this order in step with the oscband pen and brush names, which the caption, levels and
    // lines use as positions. The group numbers sort the items onto the page: kOscGroupExtra goes
    // with the third entry of page.groups, the overbought one, and the next number with the
    // fourth.
    r.styles = {
        {.key = L"PenCCI", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(0, 0, 0)), .caption = L"CCI Pen",
         .description = L"Pen used to draw the calculated Commodity Channel Index series line"},
        {.key = L"PenMedium", .kind = OscStyleKind::kPen, .pen = thin, .caption = L"Medium Pen",
         .description = L"Pen used to draw the medium (0) Commodity Channel Index bar"},
        {.key = L"PenOBought", .kind = OscStyleKind::kPen, .pen = thin, .caption = L"Overbought Pen",
         .description = L"Pen used to draw the overbought line", .group = kOscGroupExtra},
        {.key = L"BrushOBought", .kind = OscStyleKind::kBrush, .brush = fill, .caption = L"Overbought Brush",
         .description = L"Brush used to fill regions above the overbought bar", .group = kOscGroupExtra},
        {.key = L"PenOSold", .kind = OscStyleKind::kPen, .pen = thin, .caption = L"Oversold Pen",
         .description = L"Pen used to draw the oversold line", .group = kOscGroupExtra + 1},
        {.key = L"BrushOSold", .kind = OscStyleKind::kBrush, .brush = fill, .caption = L"Oversold Brush",
         .description = L"Brush used to fill regions below the oversold bar", .group = kOscGroupExtra + 1},
    };
    r.cached = 1;
    // The second piece names the curve's pen, so the value goes with the line it belongs to, while
    // the first piece passes -1 for no pen.
    r.caption = {{L"CCI%c (%i)", "m0", -1}, {L" %.2f ", "a", oscband::kPenLine}};
    r.values = {{.name = L"CCI", .a = kCciCci}};
    // CCI comes last among the column names but is number 0 here, as this number follows the
    // position in values and not the column.
    r.legend = {{0, L"C: %.2f", L"C:"}};
    r.hooks.getValue_d = oscrange::ValueWithWord<oscrange::kNodata>;
    r.mapLetters = L"MY";
    r.mapColumn = kCciCci;
    r.limits.unitStart = 0;
    r.limits.unitColumns = {kCciCci};
    // These are parameter positions, so a level edited by the user moves the limits too. With the
    // defaults, a curve between -40 and 60 gives a range of -100 to 100, and one that peaks at 180
    // gives -100 to 180.
    r.limits.includeLevels = {oscband::kOSold, oscband::kOBought};  // the levels stay in view
    r.drawWithoutRange = true;
    // fillSide 1 fills where the curve is above its level and -1 where it is below: with the
    // defaults 130 and -130 are filled, 60 is not. The middle line has a fixed value in place of a
    // parameter, and no fill.
    r.levels = {{.param = oscband::kOBought, .pen = oscband::kPenOBought, .fillBrush = oscband::kBrushOBought, .fillColumn = kCciCci, .fillSide = 1},
                {.value = 0, .pen = oscband::kPenMedium},
                {.param = oscband::kOSold, .pen = oscband::kPenOSold, .fillBrush = oscband::kBrushOSold, .fillColumn = kCciCci, .fillSide = -1}};
    r.lines = {{.column = kCciCci, .style = oscband::kPenLine, .cached = 0}};
    // The series' own page: keys of an older series node, shown where the node holds them.
    r.page.seriesGroups = {{{L"CCI Data Series", L"CCI data series display management"},
                            {{OscPageItemKind::kValue, L"OBought", L"Overbought value", L"Specifies the over bought annotation value (70,80,90)"},
                             {OscPageItemKind::kBrush, L"OBoughtBrush", L"Overbought Brush", L"Brush used to paint over bought regions"},
                             {OscPageItemKind::kValue, L"OSold", L"Oversold value", L"Specifies the over sold annotation value (10,20,30)"},
                             {OscPageItemKind::kBrush, L"OSoldBrush", L"Oversold Brush", L"Brush used to paint over sold regions"},
                             {OscPageItemKind::kValue, L"Period", L"Calculation Period", L"Specifies the calculation period (7 - 21) daily, weekly, monthly or yearly"},
                             {OscPageItemKind::kPen, L"LogPenCCI", L"CCI Pen", L"Pen used to draw the CCI series line"}}}};
    r.page.name = L"CCI Chart Label";
    r.page.refs = {L"External CCI web references", L"Commodity Channel Index (CCI) Chart, reference URL's"};
    r.page.groups = {{L"Calculations", L"Commodity Channel Index (CCI) calculation parameters"},
                     {L"Cosmetics", L"Commodity Channel Index (CCI) display cosmetics"},
                     {L"Over Bought Analysis", L"Commodity Channel Index (CCI) overbought analysis settings"},
                     {L"Over Sold Analysis", L"Commodity Channel Index (CCI) oversold analysis settings"}};
    r.menuId = 4006;
    r.propertiesCommand = 32842;
    r.menu = {{L"Signal Line", 33134, 0}, {nullptr, 0, 0}, {L"Copy", 33182, 0}, {L"Paste", 33183, 0},
              {nullptr, 0, 0},          {L"Properties", r.propertiesCommand, 0}};
    return r;
  }();
  return row;
}
OSC_REGISTER_ROW(OscRow_CCI);
