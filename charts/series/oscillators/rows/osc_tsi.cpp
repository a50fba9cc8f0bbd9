// The TSI row.
#include "charts/series/oscillators/rows/osc_tsi.h"

namespace {

// Describes the TSI oscillator as one table of settings plus one calculation. The table is built
// on the first request and the same object is handed out from then on. A calculation reads the
// three periods by position and moves the resulting line and signal into two columns, which the
// values, limits, crossing and drawn lines then name by index. Parameters, styles, values and
// cached slots are likewise tied by position, so inserting or reordering an entry means changing
// each index that refers to it.
void ComputeTsi(const osc::Bars& bars, const OscParamValues& p, OscColumns& out) {
  osc::TsiOut r = osc::Tsi(bars, {p.Int(0), p.Int(1), p.Int(2)});
  OscTake(out, kTsiLine, std::move(r.tsi));
  OscTake(out, kTsiSignal, std::move(r.signal));
}

OscRow TsiPlan() {
  OscRow r;
  r.shortName = L"TSI";
  r.seriesClass = L"GraphDSeriesTSI";
  r.labelClass = L"GraphLabelTSI";
  r.seriesNode = L"DSeriesTSI";
  r.oldNodes = {L"GraphDSeriesTSI"};
  r.base = OscBase::kPlain;
  r.signals = true;
  r.calcType = 1;
  r.columns = kTsiColumns;
  // One name for each column in the order of TsiColumn.
  r.columnNames = {L"TSI", L"signal"};
  r.main = kTsiLine;
  r.compute = ComputeTsi;

  // ComputeTsi relies on this order: with the defaults p.Int(0) is 25, p.Int(1) is 13 and p.Int(2)
  // is 7.
  r.params = {
      {.key = L"PeriodsPC1", .def = 25, .editMin = 1, .editMax = 100, .script = L"PC1periods", .caption = L"Periods PC1",
       .description = L"Look back periods used to exponentially smooth price change 1, usually 25\nDSeriesTSI.\nGetParam_i('TSIperiods') &\nSetParam_i('TSIperiods',25)"},
      {.key = L"PeriodsPC2", .def = 13, .editMin = 1, .editMax = 100, .script = L"PC2periods", .caption = L"Periods PC2",
       .description = L"Look back periods used to exponentially smooth price change 2, usually 13\nDSeriesTSI.\nGetParam_i('TSIperiods') &\nSetParam_i('TSIperiods',13)"},
      {.key = L"PeriodsSignal", .def = 7, .editMin = 1, .editMax = 100, .script = L"Signalperiods",
       .caption = L"Periods Signal",
       .description = L"Look back periods used to exponentially smooth calculated TSI for signal line, usually 7\nDSeriesTSI.\nGetParam_i('TSIperiods') &\nSetParam_i('TSIperiods',7)"},
  };
  r.styles = {
      {.key = L"PenTSI", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(0, 0, 0)), .caption = L"Pen TSI",
       .description = L"Pen used to draw the calculated TSI series"},
      {.key = L"PenSignal", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(255, 0, 0)), .caption = L"Pen Signal",
       .description = L"Pen used to draw the calculated TSI signal line"},
  };
  // One slot for each drawn line: the lines below name slots 0 and 1, which the caption reads as
  // "a" and "b".
  r.cached = 2;
  // The letters of the second field feed the placeholders in order, so their number must match:
  // "m012" serves one %c and three %i, giving (25,13,7) with the defaults.
  r.caption = {{L"TSI%c (%i,%i,%i) ", "m012", -1}, {L"%.2f, ", "a", 0}, {L"%.2f", "b", 1}};

  r.values = {
      {.name = L"TSI", .kind = OscValueKind::kColumn, .a = kTsiLine},
      {.name = L"TSIsignal", .kind = OscValueKind::kColumn, .a = kTsiSignal},
      // Missing when either side is (a bar without a close has no difference, not 0).
      {.name = L"TSIdiff", .kind = OscValueKind::kDiff, .a = kTsiLine, .b = kTsiSignal},
      {.name = L"BoS", .kind = OscValueKind::kBoS},
      {.name = L"BoSage", .kind = OscValueKind::kBoSage},
  };
  // The leading number is a position in r.values. Position 2, the difference, is left out, which
  // is why BoS is 3 and BoSage 4.
  r.legend = {{0, L"TSI: %.2f", L"TSI:"},
              {1, L"signal: %.2f", L"Signal:"},
              {3, L"BoS: %i", L"BoS:", kTsiLine},
              {4, L"BoSage: %i", L"BoSage:", kTsiLine}};
  r.mapLetters = L"YM";
  r.mapColumn = kTsiLine;

  r.limits.unitStart = 0;
  r.limits.unitColumns = {kTsiLine};
  r.crossing = {.main = kTsiLine, .compare = kTsiSignal, .carryState = false, .countAge = false};
  r.lines = {{.column = kTsiLine, .style = 0, .cached = 0}, {.column = kTsiSignal, .style = 1, .cached = 1}};

  r.page = {.name = L"TSI Chart Label",
            .refs = {L"External (TSI) web references", L"True Strength Index (TSI) Chart, reference URL's"},
            .groups = {{L"Calculations", L"True Strength Index (TSI) calculation parameters"},
                       {L"Cosmetics", L"True Strength Index (TSI) display cosmetics"}},
            .buySell = {L"Buy-Sell Cosmetics", L"TSI data series buy and sell (X-Over) signal cosmetics"},
            .buyPen = L"Pen that will be used to mark-up TSI buy (X-over) signals",
            .sellPen = L"Pen that will be used to mark-up TSI sell (X-over) signals",
            .radius = L"Radius of drawn circular buy-sell signal image in pixels",
            .seriesMain = {L"TSI Data Series", L"TSI data series display management"},
            .seriesSignals = {nullptr, nullptr},
            .seriesSmoothing = {nullptr, nullptr}};
  r.menuId = 4020;
  r.propertiesCommand = 32926;
  // Reads r.propertiesCommand, so that field has to be set before the menu is built.
  r.menu = {{L"Buy Signals", 32827, 1}, {L"Sell Signals", 32828, 1}, {nullptr, 0, 0}, {L"Copy", 33182, 0},
            {L"Paste", 33183, 0},       {nullptr, 0, 0},            {L"Properties", r.propertiesCommand, 0}};
  return r;
}

}  // namespace

const OscRow& OscRow_TSI() {
  // A local static is initialised on first use, so the row is complete even when static
  // initialisation in another file asks for it early.
  static const OscRow row = TsiPlan();
  return row;
}
OSC_REGISTER_ROW(OscRow_TSI);
