// The PMO row.
#include "charts/series/oscillators/rows/osc_pmo.h"

namespace {

// Defines the PMO oscillator, a line and its signal without buy and sell signals. The calculation
// passes three periods to the kernel and moves four series into columns; the main line and its
// signal are drawn, captioned and listed as values, while the first smoothing and the rate of
// change are only kept as columns. The plan is built once, on the first request for the row, and
// then shared by reference.
void ComputePmo(const osc::Bars& bars, const OscParamValues& p, OscColumns& out) {
  osc::PmoOut r = osc::Pmo(bars, {p.Int(0), p.Int(1), p.Int(2)});
  OscTake(out, kPmoLine, std::move(r.pmo));
  OscTake(out, kPmoSignal, std::move(r.signal));
  OscTake(out, kPmoSmooth1, std::move(r.smooth1));
  OscTake(out, kPmoRoc, std::move(r.roc));
}

// Local to this file, so the plan is reached only through OscRow_PMO. Parameters, styles and
// values are referred to by position and must keep their order.
OscRow PmoPlan() {
  OscRow r;
  r.shortName = L"PMO";
  r.seriesClass = L"GraphDSeriesPMO";
  r.labelClass = L"GraphLabelPMO";
  r.seriesNode = L"DSeriesPMO";
  r.oldNodes = {L"GraphDSeriesPMO"};
  r.base = OscBase::kPlain;
  r.signals = false;
  r.calcType = 2;
  r.columns = kPmoColumns;
  r.columnNames = {L"PMO", L"PMOema", L"first smoothing", L"rate of change"};
  r.main = kPmoLine;
  r.xPlacement = OscX::kBarWidth;
  r.compute = ComputePmo;

  // The periods carry no range: only a stored value below 1 is brought to 1.
  r.params = {
      {.key = L"PeriodsPMO1", .def = 35, .script = L"PMO1periods", .caption = L"Primary Periods",
       .description = L"Primary number of smoothing periods used to calculate PMO, usually 35\nDSeriesPMO.\nGetParam_i('PMO1periods') &\nSetParam_i('PMO1periods',35)"},
      {.key = L"PeriodsPMO2", .def = 20, .script = L"PMO2periods", .caption = L"Secondary Periods",
       .description = L"Secondary number of smoothing periods used to calculate PMO, usually 20\nDSeriesPMO.\nGetParam_i('PMO2periods') &\nSetParam_i('PMO2periods',20)"},
      {.key = L"PeriodsEMA", .def = 9, .script = L"EMAperiods", .caption = L"Periods Signal",
       .description = L"Exponentially Smoothed (PMO) signal line periods, usually 10\nDSeriesPMO.\nGetParam_i('EMAperiods') &\nSetParam_i('EMAperiods',10)"},
  };
  r.styles = {
      {.key = L"PenPMO", .kind = OscStyleKind::kPen, .pen = OscPen(0, 2, OscRGB(0, 150, 0)), .caption = L"Pen PMO",
       .description = L"Pen used to draw the PMO indicator"},
      {.key = L"PenSignal", .kind = OscStyleKind::kPen, .pen = OscPen(0, 2, OscRGB(255, 0, 0)),
       .caption = L"Pen Signal Line", .description = L"Pen used to draw the PMO indicator signal line"},
  };
  r.cached = 2;
  // The letters m, 0, 1 and 2 fill the four conversions of the first piece, which reads (35,20,9)
  // with the defaults. The pieces a and b add the two values.
  r.caption = {{L"PMO%c (%i,%i,%i)", "m012", -1}, {L" %.3f, ", "a", 0}, {L"%.3f", "b", 1}};

  r.values = {
      {.name = L"PMO", .kind = OscValueKind::kColumn, .a = kPmoLine},
      {.name = L"PMOema", .kind = OscValueKind::kColumn, .a = kPmoSignal},
  };
  // The leading numbers are positions in r.values: 0 for the line, 1 for its signal.
  r.legend = {{0, L"PMO: %.2f", L"PMO:"}, {1, L"PMOema: %f", L"PMOema:"}};
  r.mapLetters = L"YP";
  r.mapColumn = kPmoLine;

  // The calculation sets no per-unit limits: every unit's stay at 0 and 0.
  r.limits.unitStart = 0;
  r.limits.unitColumns = {};

  // The style numbers pick the two pens above, and the cached numbers use up both slots declared
  // in r.cached.
  r.lines = {{.column = kPmoLine, .style = 0, .cached = 0}, {.column = kPmoSignal, .style = 1, .cached = 1}};

  r.page = {.name = L"PMO Chart Label",
            .refs = {L"External (PMO) web references", L"Price Momentum Oscillator (PMO) Chart, reference URL's"},
            .groups = {{L"Calculations", L"Price Momentum Oscillator (PMO) calculation parameters"},
                       {L"Cosmetics", L"PMO indicator display cosmetics"}},
            .buySell = {nullptr, nullptr},  // no signals: no buy-sell group
            .buyPen = nullptr,
            .sellPen = nullptr,
            .radius = nullptr,
            .seriesMain = {L"PMO Data Series", L"PMO data series display management"},
            .seriesSignals = {L"PMO Signals", L"PMO data series buy and sell signals"},
            .seriesSmoothing = {L"PMO Smoothing", L"PMO display smoothing"}};
  r.menuId = 4038;
  r.propertiesCommand = 33069;
  // With no signals there are no buy and sell entries. The list copies propertiesCommand, so that
  // is set first.
  r.menu = {{L"Copy", 33182, 0}, {L"Paste", 33183, 0}, {nullptr, 0, 0}, {L"Properties", r.propertiesCommand, 0}};
  return r;
}

}  // namespace

// Returns the same object on each call, built by the first one.
const OscRow& OscRow_PMO() {
  static const OscRow row = PmoPlan();
  return row;
}
OSC_REGISTER_ROW(OscRow_PMO);
