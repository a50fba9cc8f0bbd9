// The money flow index: the rising share of the typical-price money flow of a window, between an
// overbought and an oversold level whose regions are filled, on a fixed scale of 0 to 100, with
// the signal line of its base. The page belongs to the traditional index (calculation type 1).
#include "charts/series/oscillators/rows/osc_range_script.h"
#include "charts/series/volume/kernels/volkernels.h"
#include "charts/series/volume/rows/vol_rows.h"

namespace {


// A stored level that is not a double takes the default of the calculation type.
void RepairLevels(GraphLabelOsc& l) {
  // A label without a series yet is treated as traditional, so the null test must come before
  // GetCalcType is called.
  const bool traditional = !l.GetDSeries() || l.GetDSeries()->GetCalcType() == 1;
  // The defaults follow the scale of the calculation type: 70 and 30 on a scale to 100, 0.8 and
  // 0.2 otherwise. The order must match params below, since k indexes both arrays.
  const double defs[2] = {traditional ? 70.0 : 0.8, traditional ? 30.0 : 0.2};
  const int params[2] = {oscband::kOBought, oscband::kOSold};
  for (int k = 0; k < 2; ++k) {
    QevmsgField& item = l.Holders().ParamItem(params[k]);
    // Replaces the value rather than converting it: an integer 80 under calculation type 1 becomes
    // 70.0, not 80.0. A stored double is kept whatever its value, and an item that is no field is
    // left alone.
    if (item.IsField() && item.c_type() != hvx::kDouble) l.SetParam(params[k], defs[k]);
  }
}

}  // namespace

// Builds the row once, on the first call. The oscband constants used throughout are places in
// r.params and r.styles, so the order of both lists is fixed by them, and a new entry in the
// middle would shift pens, brushes or levels onto the wrong setting.
const OscRow& OscRow_MFI() {
  static const OscRow row = [] {
    OscRow r;
    r.shortName = L"MFI";
    r.seriesClass = L"GraphDSeriesMFI";
    r.labelClass = L"GraphLabelMFI";
    r.seriesNode = L"DSeriesMFI";
    r.base = OscBase::kSignal;
    // The same type that RepairLevels tests for and that r.pageCalcType names; the defaults of 70
    // and 30 and the limits of 0 and 100 all assume it.
    r.calcType = 1;
    r.columns = kMfiColumns;
    r.columnNames = {L"TypicalPrice", L"PositiveFlow", L"NegativeFlow", L"MFI"};
    r.main = kMfiMfi;
    r.compute = [](const osc::Bars& b, const OscParamValues& p, OscColumns& out) {
      // With a positive flow of 600 and a negative flow of 200 in the window the ratio is 3 and
      // the MFI 100 - 100 / 4 = 75, inside the default overbought region. With no negative flow
      // the ratio is taken as 1,000,000, which gives just under 100.
      osc::MfiOut o = osc::Mfi(b, p.Int(oscband::kPeriods));
      OscTake(out, kMfiTypical, std::move(o.typical));
      OscTake(out, kMfiPositive, std::move(o.positive));
      OscTake(out, kMfiNegative, std::move(o.negative));
      OscTake(out, kMfiMfi, std::move(o.mfi));
    };
    // One grey pen and one olive brush serve both outer levels, so a change here alters the
    // overbought and oversold defaults alike.
    const LOGPEN grey = OscPen(0, 1, OscRGB(130, 130, 130));
    const LOGBRUSHcrx olive = OscBrush(0, OscRGB(128, 128, 0), 3, 40, 1);
    // The edit range stays 5 to 40 though the description tells 7 to 21.
    r.params = {
        {.key = L"PeriodsMFI", .def = 14, .editMin = 5, .editMax = 40, .script = L"MFIperiods",
         .caption = L"MFI Periods",
         .description = L"Money Flow Index (MFI) calculation period, usually 14. Range (7 - 21)\nDSeriesMFI.\n"
                        L"GetParam_i('MFIperiods') &\nSetParam_i('MFIperiods',14)"},
        {.key = L"OBought", .holder = OscHolder::kDouble, .def = 70, .isPeriod = false, .script = L"OBought",
         .pasteAlways = true, .caption = L"Overbought value",
         .description = L"Arbitrary over bought value, usual values (70,80,90)", .group = kOscGroupExtra},
        {.key = L"OSold", .holder = OscHolder::kDouble, .def = 30, .isPeriod = false, .script = L"OSold",
         .pasteAlways = true, .caption = L"Oversold value",
         .description = L"Arbitrary over sold value, usual values (10,20,30)", .group = kOscGroupExtra + 1},
    };
    // Pens and brushes of a level carry the same group as its parameter, which keeps each level's
    // settings together on the page.
    r.styles = {
        {.key = L"PenMFI", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(0, 0, 0)), .caption = L"MFI Pen",
         .description = L"Pen used to draw the calculated MFI series line"},
        {.key = L"PenMedium", .kind = OscStyleKind::kPen, .pen = OscPen(4, 1, OscRGB(130, 130, 130)),
         .caption = L"Medium Pen", .description = L"Pen used to draw the Medium (0) MFI bar"},
        {.key = L"PenOBought", .kind = OscStyleKind::kPen, .pen = grey, .caption = L"Overbought Pen",
         .description = L"Pen used to draw the Overbought bar", .group = kOscGroupExtra},
        {.key = L"BrushOBought", .kind = OscStyleKind::kBrush, .brush = olive, .caption = L"Overbought Brush",
         .description = L"Brush used to fill MFI regions above the overbought bar", .group = kOscGroupExtra},
        {.key = L"PenOSold", .kind = OscStyleKind::kPen, .pen = grey, .caption = L"Oversold Pen",
         .description = L"Pen used to draw the oversold bar", .group = kOscGroupExtra + 1},
        {.key = L"BrushOSold", .kind = OscStyleKind::kBrush, .brush = olive, .caption = L"Oversold Brush",
         .description = L"Brush used to fill MFI regions below the over sold bar", .group = kOscGroupExtra + 1},
    };
    // Lets the stored levels be checked per label; the row itself is shared and holds only the
    // defaults.
    r.hooks.labelDeclared = RepairLevels;
    r.cached = 1;
    // The value is a piece of its own so that it can name the line's pen, while the text before it
    // has -1 there.
    r.caption = {{L"MFI%c (%i)", "m0", -1}, {L" %.2f", "a", oscband::kPenLine}};
    r.values = {{.name = L"MFI", .a = kMfiMfi}};
    r.hooks.getValue_d = oscrange::ValueWithWord<oscrange::kNumber>;
    r.hooks.getParam_i = volrow::NoLabelNoParam;
    r.legend = {{0, L"M: %.2f", L"M:"}};
    r.mapLetters = L"MY";
    r.mapColumn = kMfiMfi;
    // Fixed at 0 and 100, in the unit and in view.
    r.limits.unitStart = 0;
    r.limits.unitHigh = 100;
    // Ignores the limits offered and returns true with its own, so a view where the index stays
    // between 40 and 60 still shows the levels at 30 and 70.
    r.hooks.windowLimits = [](OscSeriesCore&, double, double, double& lo, double& hi) {
      lo = 0, hi = 100;
      return true;
    };
    // The outer levels read their height from the label's parameters, so an edited value moves the
    // bar and its fill together; fillSide 1 fills above the level and -1 below. The middle one is
    // a constant 50 with no fill.
    r.levels = {{.param = oscband::kOBought, .pen = oscband::kPenOBought, .fillBrush = oscband::kBrushOBought, .fillColumn = kMfiMfi, .fillSide = 1},
                {.value = 50, .pen = oscband::kPenMedium},
                {.param = oscband::kOSold, .pen = oscband::kPenOSold, .fillBrush = oscband::kBrushOSold, .fillColumn = kMfiMfi, .fillSide = -1}};
    r.lines = {{.column = kMfiMfi, .style = oscband::kPenLine, .cached = 0}};
    r.pageCalcType = 1;
    r.page.name = L"MFI(TRADITIONAL) Label";
    r.page.refs = {L"External MFI web references", L"Money Flow Index (MFI) Chart, reference URL's"};
    // The last two entries belong to the settings marked kOscGroupExtra and kOscGroupExtra + 1,
    // overbought first; swapping them would put the headings over the wrong settings.
    r.page.groups = {{L"Calculations", L"Money Flow Index (MFI) indicator calculation parameters"},
                     {L"Cosmetics", L"Money Flow Index (MFI) display cosmetics"},
                     {L"Over Bought Analysis", L"Money Flow Index (MFI) Overbought analysis settings"},
                     {L"Over Sold Analysis", L"Money Flow Index (MFI) oversold analysis settings"}};
    r.menuId = 4028;
    // Equal to the command of the Properties entry in r.menu; change both or neither.
    r.propertiesCommand = 33978;
    r.propertiesPost = true;
    r.menu = {{L"Signal Line", 33134, 0}, {nullptr, 0, 0}, {L"Copy", 33182, 0}, {L"Paste", 33183, 0},
              {nullptr, 0, 0},          {L"Properties", 33978, 0}};
    return r;
  }();
  return row;
}
OSC_REGISTER_ROW(OscRow_MFI);
