// The ADX row: N-bar mean movements over the smoothed true range, and the ADX from the mean DI
// lines; the unit's limits take only the values present.
#include "charts/series/oscillators/rows/osc_range_script.h"

// Builds the description of the ADX series once, on the first call, and returns that same object
// from then on. Its entries work by position: compute fills the columns, values and lines pick
// from those columns, and each line finds its pen by its place in the styles list. The period goes
// into the calculation as parameter 0, and the script hook reads that same parameter from the
// label.
const OscRow& OscRow_ADX() {
  static const OscRow row = [] {
    OscRow r;
    r.shortName = L"ADX";
    r.seriesClass = L"GraphDSeriesADX";
    r.labelClass = L"GraphLabelADX";
    r.seriesNode = L"DSeriesADX";
    r.oldNodes = {L"GraphDSeriesADX"};
    r.base = OscBase::kPlain;
    r.calcType = 2;
    r.columns = kAdxColumns;
    r.columnNames = {L"ADX", L"DIplus", L"DIminus", L"DMplus", L"DMminus", L"TrueRange", L"TrueRangeAvg"};
    r.main = kAdxAdx;
    // The movements and the true range with its average are what the lines are made from; the
    // pane draws only the lines.
    r.onRequest = {kAdxDMplus, kAdxDMminus, kAdxTrueRange, kAdxTrueRangeAvg};
    r.compute = [](const osc::Bars& b, const OscParamValues& p, OscColumns& out) {
      // One column speaks for each group: DM+ decides for the workings, DI+ for the two direction
      // lines, ADX for the index itself.
      osc::AdxOut a = osc::Adx(
          b, p.Int(0), {.workings = p.Wants(kAdxDMplus), .lines = p.Wants(kAdxDIplus), .index = p.Wants(kAdxAdx)});
      OscTake(out, kAdxAdx, std::move(a.adx));
      OscTake(out, kAdxDIplus, std::move(a.diPlus));
      OscTake(out, kAdxDIminus, std::move(a.diMinus));
      OscTake(out, kAdxDMplus, std::move(a.dmPlus));
      OscTake(out, kAdxDMminus, std::move(a.dmMinus));
      OscTake(out, kAdxTrueRange, std::move(a.trueRange));
      OscTake(out, kAdxTrueRangeAvg, std::move(a.trueRangeAvg));
    };
    // The only parameter, so it is index 0 in compute, in the caption and in getParam_i; an entry
    // put ahead of it would shift all three.
    r.params = {{.key = L"PeriodsADX", .def = 14, .editMin = 5, .editMax = 50, .script = L"ADXperiods",
                 .caption = L"Periods ADX",
                 .description = L"Look back periods used to calculate ADX, usually 14\nDSeriesADX.\n"
                                L"GetParam_i('ADXperiods') & SetParam_i('ADXperiods',14)"}};
    // The order counts: lines refers to these pens as styles 0, 1 and 2.
    r.styles = {{.key = L"PenADX", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(0, 0, 0)),
                 .caption = L"Pen ADX", .description = L"Pen used to draw the calculated ADX series"},
                {.key = L"PenDIplus", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(0, 150, 0)),
                 .caption = L"Pen +DI", .description = L"Pen used to draw the positive directional index"},
                {.key = L"PenDIminus", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(255, 0, 0)),
                 .caption = L"Pen -DI", .description = L"Pen used to draw the negative directional index"}};
    r.cached = 3;
    // Each character of the second string feeds one conversion of the format, in order: "m0" gives
    // m to %c and parameter 0 to %i.
    r.caption = {{L"ADX%c (%i) ", "m0", -1}, {L" %.2f, ", "a", 0}, {L"+DI %.2f, ", "b", 1}, {L"-DI %.2f ", "c", 2}};
    r.values = {{.name = L"ADX", .a = kAdxAdx}, {.name = L"DIplus", .a = kAdxDIplus}, {.name = L"DIminus", .a = kAdxDIminus}};
    r.legend = {{0, L"A: %.2f", L"A:"}, {1, L"DI+: %lf", L"DI+:"}, {2, L"DI-: %.2f", L"DI-:"}};
    r.hooks.getValue_d = oscrange::ValueWithWord<oscrange::kNULL>;
    r.hooks.getParam_i = [](OscSeriesCore& s, const wchar_t* name, std::int32_t& out) {
      // False leaves out untouched and tells the caller that the name was not handled here. The
      // null test must come first, because the comparison reads the name; it ignores case, so
      // "adxPERIODS" matches too.
      if (!name || !plat::iequals(name, L"ADXperiods")) return false;
      GraphLabelOsc* l = s.Label();
      // Without a label the answer is 0, not the default of 14, and the call still counts as
      // handled.
      out = l ? l->ParamInt(0) : 0;
      if (l) s.Series().PythonDebugMsg(L"DSeriesADX.GetValue_i('%s')=%i\n\r", name, out);
      return true;
    };
    r.mapLetters = L"YM";
    r.mapColumn = kAdxAdx;
    // The limits start at 0 and ADX widens them, so values from 18 to 42 give a unit range of 0 to
    // 42.
    r.limits.unitStart = 0;
    r.limits.unitColumns = {kAdxAdx};  // a missing ADX never becomes a limit
    r.limits.windowRequire = kAdxAdx;
    r.limits.windowValues = {0, 2, 1};
    r.lines = {{.column = kAdxAdx, .style = 0, .cached = 0},
               {.column = kAdxDIplus, .style = 1, .cached = 1},
               {.column = kAdxDIminus, .style = 2, .cached = 2}};
    r.page.name = L"ADX Chart Label";
    r.page.refs = {L"External ADX web references", L"Average Directional Index (ADX) Chart, reference URL's"};
    r.page.groups = {{L"Calculations", L"Average Directional Index (ADX) calculation parameters"},
                     {L"Cosmetics", L"Average Directional Index (ADX) display cosmetics"}};
    r.menuId = 4018;
    r.propertiesCommand = 32909;
    // Reads propertiesCommand, so that field has to be set before this line.
    r.menu = {{L"Copy", 33182, 0}, {L"Paste", 33183, 0}, {nullptr, 0, 0}, {L"Properties", r.propertiesCommand, 0}};
    return r;
  }();
  return row;
}
OSC_REGISTER_ROW(OscRow_ADX);
