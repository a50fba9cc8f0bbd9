// On-balance volume: the running total of the volume signed by the close-to-close move, with the
// signal line of its base. Shown in a pane of its own or as an overlay of the volume pane, whose
// series hands its bars on with unit numbers.
#include "charts/series/oscillators/rows/osc_range_script.h"
#include "charts/series/volume/kernels/volkernels.h"
#include "charts/series/volume/rows/vol_rows.h"

bool volrow::NoLabelNoParam(OscSeriesCore& s, const wchar_t*, std::int32_t& out) {
  if (s.Label()) return false;
  out = 0;
  return true;
}

const OscRow& OscRow_OBV() {
  static const OscRow row = [] {
    OscRow r;
    r.shortName = L"OBV";
    r.seriesClass = L"GraphDSeriesOBV";
    r.labelClass = L"GraphLabelOBV";
    r.seriesNode = L"DSeriesOBV";
    r.base = OscBase::kSignal;
    r.calcType = 1;
    r.columns = kObvColumns;
    r.columnNames = {L"OBV", L"Calc"};
    // The first bar's OBV is 0 but it has no value: the signal line starts on the second.
    r.main = kObvCalc;
    r.compute = [](const osc::Bars& b, const OscParamValues&, OscColumns& out) {
      osc::ObvOut o = osc::Obv(b);
      OscTake(out, kObvObv, std::move(o.obv));
      OscTake(out, kObvCalc, std::move(o.calc));
    };
    r.unitNumbers = true;
    r.styles = {{.key = L"PenOBV", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(0, 0, 0)),
                 .caption = L"OBV Pen", .description = L"Pen used to draw the calculated OBV series data"}};
    r.cached = 1;
    r.caption = {{L"OBV%c", "m", -1}, {L" %.0f", "a", -1, true}};
    r.values = {{.name = L"OBV", .a = kObvObv}};
    r.hooks.getValue_d = oscrange::ValueWithWord<oscrange::kNumber>;
    r.hooks.getParam_i = volrow::NoLabelNoParam;
    r.legend = {{.value = 0, .shortFmt = L"OBV: %.0f", .shortMissing = L"OBV:", .scriptFmt = L"%.0f"}};
    r.legendDateLine = L"Dte=%s  Y=%.0f";
    r.mapLetters = L"YM";
    r.mapColumn = kObvObv;
    // Limits from the values seen; zero is not forced into the visible range.
    r.limits.unitStart = 0;
    r.limits.unitColumns = {kObvObv};
    r.limits.windowRequire = kObvObv;
    r.limits.windowValues = {0};
    r.lines = {{.column = kObvObv, .style = 0, .cached = 0}};
    r.page.name = L"On Balance Volume (OBV) Chart Label";
    r.page.refs = {L"External OBV web references", L"On Balance Volume (OBV) Chart, reference URL's"};
    r.page.groups = {{nullptr, nullptr}, {L"Cosmetics", L"On Balance Volume (OBV) display cosmetics"}};
    r.page.seriesMain = {L"OBV - On Balance Volume indicator", L"On Balance Volume data series display management"};
    r.menuId = 4064;
    r.propertiesCommand = 32846;
    r.menu = {{L"Signal Line", 33134, 0}, {L"Copy", 33182, 0}, {L"Paste", 33183, 0}, {L"Properties", 32846, 0}};
    r.overlayMenu = {{L"On Balance Volume (OBV)", 33579, 0}, {L"Copy", 33182, 0}, {L"Paste", 33183, 0},
                     {L"Properties", 32846, 0}};
    return r;
  }();
  return row;
}
OSC_REGISTER_ROW(OscRow_OBV);
