// Chaikin money flow: the money-flow volume of a window over its volume, the areas between the
// line and zero filled, with the signal line of its base.
#include "charts/model/graphformat.h"
#include "charts/series/oscillators/rows/osc_range_script.h"
#include "charts/series/volume/kernels/volkernels.h"
#include "charts/series/volume/rows/vol_rows.h"
#include "platform/text.h"

namespace {

// Positions in r.styles: the fill and the line pick their brush and pen by these numbers, so a new
// style belongs at the end or needs the enum changed with it.
enum : int { kPenCmf = 0, kBrushCmf };

// "MFV" answers under a prefix of its own; "CMF" as the other values.
bool ValueCmf(OscSeriesCore& s, const wchar_t* name, int unit, int offset, double& out) {
  // Everything but "MFV", a null name included, goes to the shared handler, so the code below can
  // rely on a name.
  if (!name || !plat::iequals(name, L"MFV")) return oscrange::ValueWithWord<oscrange::kNumber>(s, name, unit, offset, out);
  // The cast relies on this series holding OscItem records, whose v array is indexed by the row's
  // column numbers.
  const auto* it = static_cast<const OscItem*>(s.Series().CA_SelectDSet(unit, offset));
  // No item at that offset still counts as an answered query: the caller gets true with
  // GDSET_MISSING, and only the debug message is left out.
  out = it ? it->v[kCmfMfv] : GDSET_MISSING;
  if (it) s.Series().PythonDebugMsg(L"DSeriesMFV.GetValue_d('%s','%s',%i)=%.2f\n\r", name, GetPUnits_s(unit), offset, out);
  return true;
}

}  // namespace

// Returns the one shared row, built on the first call; the lambdas and hooks in it capture nothing
// and receive the label's values as arguments.
const OscRow& OscRow_CMF() {
  static const OscRow row = [] {
    OscRow r;
    r.shortName = L"CMF";
    r.seriesClass = L"GraphDSeriesCMF";
    r.labelClass = L"GraphLabelCMF";
    r.seriesNode = L"DSeriesCMF";
    r.oldNodes = {L"GraphDSeriesCMF"};
    r.base = OscBase::kSignal;
    r.calcType = 2;
    r.columns = kCmfColumns;
    r.columnNames = {L"CMF", L"MFV"};
    r.main = kCmfCmf;
    r.compute = [](const osc::Bars& b, const OscParamValues& p, OscColumns& out) {
      // Parameter 0 is PeriodsCMF, the row's only one. Two bars with volumes 100 and 300 and
      // multipliers 1 and -0.5 have money-flow volumes of 100 and -150, so the CMF is -50 / 400 =
      // -0.125.
      osc::CmfOut o = osc::Cmf(b, p.Int(0));
      OscTake(out, kCmfCmf, std::move(o.cmf));
      OscTake(out, kCmfMfv, std::move(o.mfv));
    };
    r.params = {{.key = L"PeriodsCMF", .def = 20, .editMin = 5, .editMax = 50, .script = L"CMFperiods",
                 .caption = L"Periods CMF",
                 .description = L"Look back periods used to calculate Chaikin Money Flow, usually 20\nDSeriesCMF.\n"
                                L"GetParam_i('CMFperiods') & SetParam_i('CMFperiods',20)"}};
    r.styles = {
        {.key = L"PenCMF", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(0, 0, 0)), .caption = L"CMF Pen",
         .description = L"Pen used to draw the calculated CMF oscillator"},
        {.key = L"BrushCMF", .kind = OscStyleKind::kBrush, .brush = OscBrush(0, OscRGB(128, 255, 128), 3, 40, 1),
         .caption = L"Fill Brush", .description = L"Brush used to fill regions above and below the CMF neutral or zero axis"},
    };
    r.cached = 1;
    // Three decimals suit a ratio of this size: the -0.125 above would show as -0 with the %.0f of
    // the Chaikin caption.
    r.caption = {{L"CMF%c (%i) %.3f", "m0a", -1}};
    r.values = {{.name = L"CMF", .a = kCmfCmf}, {.name = L"MFV", .a = kCmfMfv}};
    // ValueCmf has to be the hook here, since the shared handler alone would log MFV under the
    // common prefix.
    r.hooks.getValue_d = ValueCmf;
    r.hooks.getParam_i = volrow::NoLabelNoParam;
    // The leading numbers follow the order of r.values: 0 is CMF, 1 is MFV.
    r.legend = {{0, L"CMF: %.2f", L"CMF:"}, {1, L"MFV: %f", L"MFV:"}};
    r.mapLetters = L"CY";
    r.mapColumn = kCmfCmf;
    // Only the zero line is fixed in the limits, as the fill needs it; no unitHigh is set, unlike
    // in the Chaikin row.
    r.limits.unitStart = 0;
    r.limits.unitColumns = {kCmfCmf};
    r.fills = {{.column = kCmfCmf, .brush = kBrushCmf}};
    r.lines = {{.column = kCmfCmf, .style = kPenCmf, .cached = 0}};
    r.page.name = L"CMF Chart Label";
    r.page.refs = {L"External CMF web references", L"Chaikin Money Flow (CMF) oscillator Chart, reference URL's"};
    r.page.groups = {{L"Calculations", L"Chaikin Money Flow (CMF) oscillator calculation parameters"},
                     {L"Cosmetics", L"Chaikin Money Flow (CMF) oscillator display cosmetics"}};
    r.menuId = 4017;
    // The same number as the Properties entry of r.menu; the two change together.
    r.propertiesCommand = 33945;
    r.propertiesPost = true;
    r.menu = {{L"Signal Line", 33134, 0}, {nullptr, 0, 0}, {L"Copy", 33182, 0}, {L"Paste", 33183, 0},
              {nullptr, 0, 0},          {L"Properties", 33945, 0}};
    return r;
  }();
  return row;
}
OSC_REGISTER_ROW(OscRow_CMF);
