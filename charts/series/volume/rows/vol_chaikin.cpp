// The Chaikin oscillator: the slow simple mean of the accumulation/distribution line minus the
// fast one (in that order), with the signal line of its base. Its unit limits always hold 0 and
// 100; the line is drawn a bar's width right of each date.
#include "charts/model/graphformat.h"
#include "charts/series/oscillators/rows/osc_range_script.h"
#include "charts/series/volume/kernels/volkernels.h"
#include "charts/series/volume/rows/vol_rows.h"
#include "platform/text.h"

namespace {

// Positions in r.params, used by both Param and the compute lambda; reordering the parameters
// means reordering these too.
enum : int { kFast = 0, kSlow };

// "FASTperiods" and "SLOWperiods", written as the integer value queries write theirs.
bool Param(OscSeriesCore& s, const wchar_t* name, std::int32_t& out) {
  // A true result ends the query here, before the code below dereferences s.Label() without a
  // check of its own.
  if (volrow::NoLabelNoParam(s, name, out)) return true;
  const int i = name && plat::iequals(name, L"FASTperiods") ? kFast
                : name && plat::iequals(name, L"SLOWperiods") ? kSlow
                                                               : -1;
  // A null or unknown name ends up as -1 and is reported as not answered; the names match without
  // regard to case.
  if (i < 0) return false;
  out = s.Label()->ParamInt(i);
  s.Series().PythonDebugMsg(L"DSeriesChaikin.GetValue_i('%s')=%i\n\r", name, out);
  return true;
}

}  // namespace

// Builds the row inside a static's initializer, so the lambda runs once, on the first call, and
// later calls return a reference to the same constant object. Nothing here may depend on a
// particular label or series, because all of them would share it.
const OscRow& OscRow_Chaikin() {
  static const OscRow row = [] {
    OscRow r;
    r.shortName = L"Chaikin";
    r.seriesClass = L"GraphDSeriesChaikin";
    r.labelClass = L"GraphLabelChaikin";
    r.seriesNode = L"DSeriesChaikin";
    r.oldNodes = {L"GraphDSeriesChaikin"};
    r.base = OscBase::kSignal;
    r.calcType = 2;
    r.columns = kChaikinColumns;
    r.columnNames = {L"AccumulationDistribution", L"Chaikin"};
    r.main = kChaikinOsc;
    r.compute = [](const osc::Bars& b, const OscParamValues& p, OscColumns& out) {
      // The order of the means makes a rising line give a negative result: for line values 10, 20
      // and so on to 100 with periods 3 and 10, the slow mean is 55, the fast one 90, and the
      // oscillator -35.
      osc::ChaikinOut o = osc::Chaikin(b, p.Int(kFast), p.Int(kSlow));
      // The kernel's columns are moved out, so o must not be read after these two calls.
      OscTake(out, kChaikinAd, std::move(o.ad));
      OscTake(out, kChaikinOsc, std::move(o.chaikin));
    };
    // No edit limits; a period below 1 (an empty window) becomes 1 at load, paste and edit.
    r.params = {
        {.key = L"PeriodsFast", .def = 3, .script = L"FASTperiods", .caption = L"Periods Fast",
         .description = L"Look back periods used to calculate K, usually 3)\nDSeriesChaikin.\n"
                        L"GetParam_i('FASTperiods') &\nSetParam_i('FASTperiods',3)"},
        {.key = L"PeriodsSlow", .def = 10, .script = L"SLOWperiods", .caption = L"Periods Slow",
         .description = L"Smoothing periods used to calculate D, usually 10\nDSeriesChaikin.\n"
                        L"GetParam_i('SLOWperiods') &\nSetParam_i('SLOWperiods',10)"},
    };
    r.styles = {{.key = L"PenChaikin", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(0, 0, 0)),
                 .caption = L"Chaikin Pen", .description = L"Pen used to draw the calculated Chaikin oscillator"}};
    r.cached = 1;
    // Each letter feeds one conversion of its format in order: m the %c, 0 and 1 the two %i.
    // Change the format and the letters together.
    r.caption = {{L"Chaikin%c (%i,%i) ", "m01", -1}, {L"%.0f ", "a", 0, true}};
    r.values = {{.name = L"Chaikin", .a = kChaikinOsc}};
    // Takes the kNodata variant, where the CMF, EFI and MFI rows take kNumber.
    r.hooks.getValue_d = oscrange::ValueWithWord<oscrange::kNodata>;
    r.hooks.getParam_i = Param;
    r.legend = {{0, L"C: %.2f", L"C:"}};
    r.mapLetters = L"CY";
    r.mapColumn = kChaikinOsc;
    r.limits.unitStart = 0;
    r.limits.unitHigh = 100;
    r.limits.unitColumns = {kChaikinOsc};
    r.xPlacement = OscX::kBarWidth;
    // style 0 is the place of PenChaikin in r.styles, the only style of the row.
    r.lines = {{.column = kChaikinOsc, .style = 0, .cached = 0}};
    r.page.name = L"Chaikin Chart Label";
    r.page.refs = {L"External Chaikin web references", L"Chaikin Oscillator (Chaikin) Chart, reference URL's"};
    r.page.groups = {{L"Calculations", L"Chaikin oscillator (Chaikin) calculation parameters"},
                     {L"Cosmetics", L"Chaikin oscillator display cosmetics"}};
    r.menuId = 4016;
    // Must stay equal to the command of the Properties entry in r.menu below.
    r.propertiesCommand = 33939;
    r.propertiesPost = true;
    r.menu = {{L"Signal Line", 33134, 0}, {nullptr, 0, 0}, {L"Copy", 33182, 0}, {L"Paste", 33183, 0},
              {nullptr, 0, 0},          {L"Properties", 33939, 0}};
    return r;
  }();
  return row;
}
OSC_REGISTER_ROW(OscRow_Chaikin);
