// The Coppock row. Its label's "Periods WMA-A" is a linearly weighted mean (weights 1 to W,
// newest heaviest), as its caption says.
#include "charts/series/oscillators/rows/osc_coppock.h"

#include <algorithm>

namespace {

// Runs the Coppock calculation and hands its three results to the columns. The periods are passed
// by position, rate A, rate B, then the weighted mean, in the order of the row's params; two
// swapped entries would still compile and give a different curve. With the default mean of 10 the
// weights add up to 55, so the newest bar counts for 10/55.
void ComputeCoppock(const osc::Bars& bars, const OscParamValues& p, OscColumns& out) {
  osc::CoppockOut r = osc::Coppock(bars, {p.Int(0), p.Int(1), p.Int(2)});
  OscTake(out, kCoppockLine, std::move(r.coppock));
  OscTake(out, kCoppockRateA, std::move(r.rateA));
  OscTake(out, kCoppockRateB, std::move(r.rateB));
}

// The unit's range always holds 0 to 100 besides the curve's values.
void WidenUnitLimits(OscSeriesCore& s, int unit) {
  // Starting from 0 and 100 keeps both inside the result: a curve from -12 to 35 gives -12 to 100,
  // and a unit without any values gives 0 to 100.
  double lo = 0.0, hi = 100.0;
  for (const OscItem* it : s.UnitItems(unit)) {
    const double v = it->v[kCoppockLine];
    // A missing value is a marker and not a point of the curve, so it must not move either limit.
    if (osc::IsMissing(v)) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  s.SetUnitLimits(unit, lo, hi);
}

// Fills a fresh row and returns it by value; OscRow_Coppock below keeps the single lasting copy.
OscRow CoppockPlan() {
  OscRow r;
  r.shortName = L"Coppock";
  r.seriesClass = L"GraphDSeriesCoppock";
  r.labelClass = L"GraphLabelCoppock";
  r.seriesNode = L"DSeriesCoppock";
  r.oldNodes = {L"GraphDSeriesCoppock"};
  r.base = OscBase::kSignal;
  r.signals = false;
  r.calcType = 1;
  r.columns = kCoppockColumns;
  r.columnNames = {L"Coppock", L"rate A", L"rate B"};
  r.main = kCoppockLine;
  r.compute = ComputeCoppock;

  // Periods edited within 5 to 50; "Paste" takes them always and the pen only with the flag.
  r.params = {
      {.key = L"PeriodsROCA", .def = 14, .editMin = 5, .editMax = 50, .script = L"ROCAperiods", .pasteAlways = true,
       .caption = L"Periods ROCA",
       .description = L"Coppock curve lookback periods A, usually 14\nDSeriesCoppock.\nGetParam_i('ROCAperiods') &\nSetParam_i('ROCAperiods',14)"},
      {.key = L"PeriodsROCB", .def = 11, .editMin = 5, .editMax = 50, .script = L"ROCBperiods", .pasteAlways = true,
       .caption = L"Periods ROCB",
       .description = L"Coppock curve lookback periods B, usually 14\nDSeriesCoppock.\nGetParam_i('ROCBperiods') &\nSetParam_i('ROCBperiods',14)"},
      {.key = L"PeriodsWMAA", .def = 10, .editMin = 5, .editMax = 50, .script = L"WMAperiods", .pasteAlways = true,
       .caption = L"Periods WMA-A",
       .description = L"Weighted moving average period of Rate of Change A, usually 10\nDSeriesCoppock.\nGetParam_i('WMAperiods') &\nSetParam_i('WMAperiods',10)"},
  };
  r.styles = {
      {.key = L"PenCoppock", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(0, 0, 0)), .caption = L"Coppock Pen",
       .description = L"Pen used to draw the calculated Coppock curve", .pasteAlways = false},
  };
  r.cached = 1;
  // The digits pick the parameters by position, so the defaults show as (14,11,10).
  r.caption = {{L"Coppock%lc (%i,%i,%i) ", "m012", -1}, {L"%.2f ", "a", 0}};

  r.values = {{.name = L"Coppock", .kind = OscValueKind::kColumn, .a = kCoppockLine}};
  r.legend = {{0, L"C: %.2f", L"C:"}};
  r.mapLetters = L"YC";
  r.mapColumn = kCoppockLine;

  // These settings follow the curve from 0; the afterUnit hook then sets the final limits, which
  // also take in 100.
  r.limits.unitStart = 0;
  r.limits.unitColumns = {kCoppockLine};
  r.hooks.afterUnit = WidenUnitLimits;
  r.lines = {{.column = kCoppockLine, .style = 0, .cached = 0}};

  // Assigns the whole page at once, so any page field set before this line would be lost. The buy
  // and sell entries are null, in keeping with signals being false.
  r.page = {.name = L"Coppock Chart Label",
            .refs = {L"External (Coppock) web references", L"Coppock Curve Chart, reference URL's"},
            .groups = {{L"Calculations", L"Coppock curve calculation parameters"},
                       {L"Cosmetics", L"Coppock Oscillator display cosmetics"}},
            .buySell = {nullptr, nullptr},
            .buyPen = nullptr,
            .sellPen = nullptr,
            .radius = nullptr,
            .seriesMain = {L"Coppock Data Series", L"Coppock data series display management"},
            .seriesSignals = {L"Coppock Signals", L"Coppock data series buy and sell signals"},
            .seriesSmoothing = {L"Coppock Smoothing", L"Coppock display smoothing"}};
  r.menuId = 4012;
  r.propertiesCommand = 32880;
  r.menu = {{L"Signal Line", 33134, 1}, {nullptr, 0, 0}, {L"Copy", 33182, 0},
            {L"Paste", 33183, 0},       {nullptr, 0, 0}, {L"Properties", r.propertiesCommand, 0}};
  return r;
}

}  // namespace

// The local static calls CoppockPlan on first use only, so the returned reference stays valid and
// the same for later callers, GraphDSeriesCoppock among them.
const OscRow& OscRow_Coppock() {
  static const OscRow row = CoppockPlan();
  return row;
}
OSC_REGISTER_ROW(OscRow_Coppock);
