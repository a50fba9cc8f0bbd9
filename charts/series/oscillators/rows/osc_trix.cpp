// The TRIX row. Its first counted bar has neither TRIX nor signal (a close there would be a
// price in a percentage series); the signal starts at the first TRIX.
#include "charts/series/oscillators/rows/osc_trix.h"

namespace {

// Computes the TRIX line, its signal and the three averages, and describes how they are stored,
// shown and compared. ComputeTrix passes the two periods to the kernel and moves each resulting
// vector into its own column. TrixPlan fills the table that names those columns in its values,
// limits, crossing test and drawn lines. Several lists refer to one another by position, so their
// order is part of the contract. OscRow_TRIX keeps a single copy of the table for all callers.
void ComputeTrix(const osc::Bars& bars, const OscParamValues& p, OscColumns& out) {
  // Index 0 is PeriodEMA and index 1 is PeriodSignal, following the order of r.params; the
  // defaults make this {15, 9}.
  osc::TrixOut t = osc::Trix(bars, {p.Int(0), p.Int(1)});
  OscTake(out, kTrixLine, std::move(t.trix));
  OscTake(out, kTrixSignal, std::move(t.signal));
  OscTake(out, kTrixEma1, std::move(t.ema1));
  OscTake(out, kTrixEma2, std::move(t.ema2));
  OscTake(out, kTrixEma3, std::move(t.ema3));
}

// Returns the table by value; its one caller uses it to initialise a static, so the work is done
// once.
OscRow TrixPlan() {
  OscRow r;
  r.shortName = L"TRIX";
  r.seriesClass = L"GraphDSeriesTRIX";
  r.labelClass = L"GraphLabelTRIX";
  r.seriesNode = L"DSeriesTRIX";
  r.oldNodes = {L"GraphDSeriesTRIX"};
  r.base = OscBase::kPlain;
  r.signals = true;
  r.calcType = 2;
  r.columns = kTrixColumns;
  r.columnNames = {L"TRIX", L"signal", L"EMA1", L"EMA2", L"EMA3"};
  r.main = kTrixLine;
  r.compute = ComputeTrix;

  // The periods carry no range: only a stored value below 1 is brought to 1.
  r.params = {
      {.key = L"PeriodEMA", .def = 15, .script = L"EMAperiods", .caption = L"Periods TRIX",
       .description = L"Look back periods used to calculate TRIX, usually 15\nDSeriesTRIX.\nGetParam_i('TRIXperiods') &\nSetParam_i('TRIXperiods',15)",
       .oldKey = L"PeriodsEMA"},
      {.key = L"PeriodSignal", .def = 9, .script = L"Signalperiods", .caption = L"Periods Signal",
       .description = L"Triple Smoothed Exponential Moving Average (TRIX) signal line periods, usually 9\nDSeriesTRIX.\nGetParam_i('TRIXperiods') &\nSetParam_i('TRIXperiods',9)",
       .oldKey = L"PeriodsTRIX"},
  };
  // Positions matter here: r.lines draws the TRIX column with style 0 and the signal with style 1.
  r.styles = {
      {.key = L"PenTRIX", .kind = OscStyleKind::kPen, .pen = OscPen(0, 2, OscRGB(0, 150, 0)), .caption = L"Pen TRIX",
       .description = L"Pen used to draw the TRIX indicator"},
      {.key = L"PenSignal", .kind = OscStyleKind::kPen, .pen = OscPen(0, 2, OscRGB(255, 0, 0)),
       .caption = L"Pen Signal Line", .description = L"Pen used to draw the TRIX indicator signal line",
       .oldKey = L"PenEMA"},
  };
  r.cached = 2;
  // With the default periods the first piece ends in "(15,9)". The two numbers are printed with
  // three decimals, against two in the legend.
  r.caption = {{L"TRIX%c (%i,%i)", "m01", -1}, {L" %.3f, ", "a", 0}, {L"%.3f", "b", 1}};

  r.values = {
      {.name = L"TRIX", .kind = OscValueKind::kColumn, .a = kTrixLine},
      {.name = L"TRIXsignal", .kind = OscValueKind::kColumn, .a = kTrixSignal},
      {.name = L"TRIXdiff", .kind = OscValueKind::kDiff, .a = kTrixLine, .b = kTrixSignal},
      {.name = L"BoS", .kind = OscValueKind::kBoS},
      {.name = L"BoSage", .kind = OscValueKind::kBoSage},
  };
  // The leading numbers are positions in r.values. They go 0, 1, 3, 4 because entry 2, TRIXdiff,
  // has no legend line; a value inserted earlier in that list would shift them.
  r.legend = {{0, L"TRIX: %.2f", L"TRIX:"},
              {1, L"signal: %.2f", L"Signal:"},
              {3, L"BoS: %i", L"BoS:", kTrixLine},
              {4, L"BoSage: %i", L"BoSage:", kTrixLine}};
  r.mapLetters = L"YT";
  r.mapColumn = kTrixLine;

  r.limits.unitStart = 0;
  r.limits.unitColumns = {kTrixLine};
  // Compares the same two columns as TRIXdiff, the TRIX line against its signal, so the crossings
  // belong to the two lines that are drawn.
  r.crossing = {.main = kTrixLine, .compare = kTrixSignal, .carryState = false, .countAge = false};

  // Two lines fill the two slots reserved by r.cached = 2, so a third line with its own slot would
  // need that count raised.
  r.lines = {{.column = kTrixLine, .style = 0, .cached = 0}, {.column = kTrixSignal, .style = 1, .cached = 1}};

  r.page = {.name = L"TRIX Chart Label",
            .refs = {L"External (TRIX) web references",
                     L"Triple Smoothed Exponentual Moving Average (TRIX) Chart, reference URL's"},
            .groups = {{L"Calculations", L"Triple Smoothed Exponential Moving Average (TRIX) indicator calculation parameters"},
                       {L"Cosmetics", L"TRIX indicator display cosmetics"}},
            .buySell = {L"Buy-Sell Cosmetics", L"TRIX data series buy and sell (X-Over) signal cosmetics"},
            .buyPen = L"Pen that will be used to mark up TRIX buy signals",
            .sellPen = L"Pen that will be used to mark-up TRIX sell (X-over) signals",
            .radius = L"Radius of drawn circular buy-sell signal image in pixels",
            .seriesMain = {L"TRIX Data Series", L"TRIX data series display management"},
            .seriesSignals = {L"TRIX Signals", L"TRIX data series buy and sell signals"},
            .seriesSmoothing = {L"TRIX Smoothing", L"TRIX display smoothing"}};
  r.menuId = 4015;
  r.propertiesCommand = 32892;
  r.menu = {{L"Buy Signals", 32827, 1}, {L"Sell Signals", 32828, 1}, {nullptr, 0, 0}, {L"Copy", 33182, 0},
            {L"Paste", 33183, 0},       {nullptr, 0, 0},            {L"Properties", r.propertiesCommand, 0}};
  return r;
}

}  // namespace

const OscRow& OscRow_TRIX() {
  // Initialised on the first call, and only once even if several threads arrive together; later
  // calls return the same object, so references to it stay valid while the program runs.
  static const OscRow row = TrixPlan();
  return row;
}
OSC_REGISTER_ROW(OscRow_TRIX);
