// The MACD row, and the plan PPO shares with it.
#include "charts/series/oscillators/rows/osc_macd.h"

namespace {

// Provides the MACD oscillator and the plan it shares with PPO. Each variant has a small
// calculation that hands three periods to its kernel and moves the averages, line and signal into
// the same columns, so everything after that can treat the two alike. The smoothed column is not
// filled by either calculation; it is named in the plan's smoothing settings instead. The plan
// takes a flag for names, texts and a few differences in behaviour, and the MACD row is built from
// it once, on first use, and registered.
void ComputeMacd(const osc::Bars& bars, const OscParamValues& p, OscColumns& out) {
  osc::MacdOut r = osc::Macd(bars, {p.Int(0), p.Int(1), p.Int(2)});
  OscTake(out, kMacdEmaLow, std::move(r.emaLow));
  OscTake(out, kMacdEmaHigh, std::move(r.emaHigh));
  OscTake(out, kMacdLine, std::move(r.line));
  OscTake(out, kMacdSignal, std::move(r.signal));
}

// Same periods, result type and columns as ComputeMacd, but the line is the difference in percent
// of the long average. With averages of 51 and 50, MACD has 1 and PPO has 2.
void ComputePpo(const osc::Bars& bars, const OscParamValues& p, OscColumns& out) {
  osc::MacdOut r = osc::Ppo(bars, {p.Int(0), p.Int(1), p.Int(2)});
  OscTake(out, kMacdEmaLow, std::move(r.emaLow));
  OscTake(out, kMacdEmaHigh, std::move(r.emaHigh));
  OscTake(out, kMacdLine, std::move(r.line));
  OscTake(out, kMacdSignal, std::move(r.signal));
}

}  // namespace

// Returns a fresh plan for either row. Apart from names and texts, the flag changes the
// calculation, the legend, nullErrorLine, flatIsMissing, carryState and immediate smoothing, so
// check both variants when touching these.
OscRow OscMacdPlan(bool ppo) {
  const wchar_t* N = ppo ? L"PPO" : L"MACD";
  OscRow r;
  r.shortName = N;
  r.seriesClass = ppo ? L"GraphDSeriesPPO" : L"GraphDSeriesMACD";
  r.labelClass = ppo ? L"GraphLabelPPO" : L"GraphLabelMACD";
  r.seriesNode = ppo ? L"DSeriesPPO" : L"DSeriesMACD";
  r.oldNodes = {ppo ? L"GraphDSeriesPPO" : L"GraphDSeriesMACD"};
  r.base = OscBase::kPlain;
  r.signals = true;
  r.forceStyle = 1;
  r.deleteOldSignalKeys = true;
  r.columns = kMacdColumns;
  // One name for each MacdColumn, in the order of the enum.
  r.columnNames = {L"EMA low", L"EMA high", N, ppo ? L"PPO smoothed" : L"MACD smoothed", L"signal"};
  r.main = kMacdLine;
  // Both functions read the periods by index, low, high and then signal, so the parameter list
  // below must keep that order.
  r.compute = ppo ? ComputePpo : ComputeMacd;

  // The descriptions are chosen up front so that one parameter list serves both rows. They point
  // to string literals, which outlive the plan.
  const wchar_t* lowDesc = ppo ? L"Low exponential moving average periods, usually 12\nDSeriesPPO.\nGetParam_i('EMA1periods') &\nSetParam_i('EMA1periods',12)"
                               : L"Low exponential moving average periods, usually 12\nDSeriesMACD.\nGetParam_i('EMA1periods') &\nSetParam_i('EMA1periods',12)";
  const wchar_t* highDesc = ppo ? L"High exponential moving average periods, usually 26\nDSeriesPPO.\nGetParam_i('EMA2periods') &\nSetParam_i('EMA2periods',26)"
                                : L"High exponential moving average periods, usually 26\nDSeriesMACD.\nGetParam_i('EMA2periods') &\nSetParam_i('EMA2periods',26)";
  const wchar_t* sigDesc = ppo ? L"PPO signal periods, usually 9\nDSeriesPPO.\nGetParam_i('Signalperiods') &\nSetParam_i('Signalperiods',9)"
                               : L"MACD signal periods, usually 9\nDSeriesMACD.\nGetParam_i('Signalperiods') &\nSetParam_i('Signalperiods',9)";
  // Periods are used as stored; only what the kernel cannot take (below 1) is brought to 1.
  r.params = {
      {.key = L"EMAperiodLow", .def = 12, .script = L"EMA1periods",
       .caption = ppo ? L"EMA periods low" : L"EMA Periods low", .description = lowDesc},
      {.key = L"EMAperiodHigh", .def = 26, .script = L"EMA2periods",
       .caption = ppo ? L"EMA periods high" : L"EMA Periods high", .description = highDesc},
      {.key = ppo ? L"EMAperiodPPO" : L"EMAperiodMACD", .def = 9, .script = L"Signalperiods",
       .caption = L"Signal Periods", .description = sigDesc},
  };
  // Used by position: 0 and 1 are the pens of the line and its signal, 2 the histogram's colour
  // and 3 its brush.
  r.styles = {
      {.key = ppo ? L"LogPenPPO" : L"LogPenMACD", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(0, 0, 0)),
       .caption = ppo ? L"PPO Pen" : L"MACD Pen",
       .description = ppo ? L"Pen used to draw the calculated PPO series line" : L"Pen used to draw the MACD series line"},
      {.key = L"LogPenSignal", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(255, 0, 0)),
       .caption = L"Signal Pen",
       .description = ppo ? L"Pen used to draw the calculated PPO Signal series line"
                          : L"Pen used to draw the Signal series line"},
      // Declared black: what an empty item used to read as.
      {.key = L"HistogramColor", .kind = OscStyleKind::kColor, .color = OscRGB(0, 0, 0),
       .caption = L"Histogram color",
       .description = ppo ? L"Color used to draw the calculated PPO series histogram bars"
                          : L"Color used to draw the MACD series histogram bars"},
      {.key = L"HistogramBrush", .kind = OscStyleKind::kBrush, .brush = OscBrush(0, OscRGB(128, 0, 129), 3, 40, 1),
       .caption = L"Histogram Brush",
       .description = ppo ? L"Brush used to fill the calculated PPO series histogram bars"
                          : L"Brush used to fill the MACD series histogram bars"},
  };
  // Slots 0 and 1 belong to the two lines and slot 2 to the histogram.
  r.cached = 3;
  // The letters match the conversions in order: m for %c, 0 to 2 for the periods and a for the
  // line's value. With the defaults the brackets read (12,26,9).
  r.caption = {{ppo ? L"PPO%c(%i,%i,%i) %.3f," : L"MACD%c(%i,%i,%i) %.3f,", "m012a", -1},
               {L"%.3f,", "b", 1},
               {L"%.3f ", "c", 2}};
  r.captionDropsBackground = false;

  // The legend refers to these entries by position, so a new one is best added at the end.
  r.values = {
      {.name = N, .kind = OscValueKind::kColumn, .a = kMacdLine},
      {.name = ppo ? L"PPOsignal" : L"MACDsignal", .kind = OscValueKind::kColumn, .a = kMacdSignal},
      // Missing when either side is, as the legend shows it.
      {.name = ppo ? L"PPOdiff" : L"MACDiff", .kind = OscValueKind::kDiff, .a = kMacdLine, .b = kMacdSignal},
      {.name = L"BoS", .kind = OscValueKind::kBoS},
      {.name = L"BoSage", .kind = OscValueKind::kBoSage},
  };
  // PPO's legend stops at the difference. Its BoS and BoSage values stay in r.values all the same;
  // they just get no legend line.
  if (ppo) {
    r.legend = {{0, L"M: %.2f", L"PPO:"}, {1, L"Signal: %f", L"Signal:"}, {2, L"Diff: %.2f", L"Diff:"}};
  } else {
    r.legend = {{0, L"M: %.2f", L"M:"},
                {1, L"S: %f", L"S:"},
                {2, L"H: %.2f", L"H:"},
                {3, L"BoS: %i", L"BoS:", kMacdLine},
                {4, L"BoSage: %i", L"BoSage:", kMacdLine}};
  }
  r.nullErrorLine = !ppo;
  r.mapLetters = L"YM";
  r.mapColumn = kMacdLine;

  r.limits.unitStart = 0;
  r.limits.unitColumns = {kMacdLine};
  r.limits.windowRequire = kMacdLine;
  // These numbers are not columns: column 0 is the low average and column 2 is the line itself.
  r.limits.windowValues = {0, 2};  // the line and the histogram; the signal does not count
  r.limits.flatIsMissing = !ppo;
  // Both rows compare the line with its signal and count the age of a crossing; only MACD sets
  // carryState.
  r.crossing = {.main = kMacdLine, .compare = kMacdSignal, .carryState = !ppo, .countAge = true};
  // Names kMacdSmoothed, the one column the calculations leave alone. The main line's
  // smoothedColumn below must name the same column.
  r.smoothing = {.line = kMacdLine, .signal = kMacdSignal, .smoothed = kMacdSmoothed, .immediate = ppo,
                 .switchDescription = ppo ? L"Toggles PPO Signal period smoothing on and off"
                                          : L"Toggles MACD Signal line smoothing on and off"};

  // Drawn from the same two columns as the difference value, with its outline colour from style 2
  // and its fill from style 3.
  r.histograms = {{.a = kMacdLine, .b = kMacdSignal, .penColour = 2, .brush = 3, .cached = 2}};
  // Only the main line has a smoothed counterpart; the signal has just its own column.
  r.lines = {{.column = kMacdLine, .style = 0, .cached = 0, .smoothedColumn = kMacdSmoothed},
             {.column = kMacdSignal, .style = 1, .cached = 1}};

  // Either branch replaces the page as a whole, so page fields set before this point would be
  // lost.
  if (ppo) {
    r.page = {.name = L"PPO Chart Label",
              .refs = {L"External PPO web references", L"Percentage Price Oscillator (PPO) Chart, reference URL's"},
              .groups = {{L"Calculations", L"Percentage Price Oscillator (PPO) calculation parameters"},
                         {L"Cosmetics", L"Percentage Price Oscillator (PPO) oscillator display cosmetics"}},
              .buySell = {L"Buy-Sell Cosmetics", L"PPO data series buy and sell (X-Over) signal cosmetics"},
              .buyPen = L"Pen that will be used to mark-up PPO buy (X-over) signals",
              .sellPen = L"Pen that will be used to mark-up PPO sell (X-over) signals",
              .radius = L"Radius of drawn circular buy-sell signal image in pixels",
              .seriesMain = {L"PPO Data Series", L"PPO data series display management"},
              .seriesSignals = {L"PPO Signals", L"PPO data series buy and sell signals"},
              .seriesSmoothing = {L"PPO Smoothing", L"PPO display smoothing"}};
  } else {
    r.page = {.name = L"MACD Chart Label",
              .refs = {L"External MACD web references",
                       L"Moving Average Convergence Divergence (MACD) Chart, reference URL's"},
              .groups = {{L"Calculations", L"Moving Average Convergence Divergence (MACD) oscillator calculation parameters"},
                         {L"Cosmetics", L"Moving Average Convergence Divergence (MACD) oscillator display cosmetics"}},
              .buySell = {L"Buy-Sell Cosmetics", L"MACD data series buy and sell (X-Over) signal cosmetics"},
              .buyPen = L"Pen that will be used to mark-up MACD buy (X-over) signals",
              .sellPen = L"Pen that will be used to mark-up MACD sell (X-over) signals",
              .radius = L"Radius of drawn circular buy-sell signal image in pixels",
              .seriesMain = {L"MACD Data Series", L"MACD data series display management"},
              .seriesSignals = {L"MACD Signals", L"MACD data series buy and sell signals"},
              .seriesSmoothing = {L"MACD Smoothing", L"MACD display smoothing"}};
  }
  r.menuId = ppo ? 4070 : 314;
  r.propertiesCommand = ppo ? 33616 : 32795;
  // One menu serves both rows. Only the Properties command differs, 33616 for PPO and 32795 for
  // MACD, and it must be set before this list copies it.
  r.menu = {{L"Buy Signals", 32827, 1}, {L"Sell Signals", 32828, 1}, {nullptr, 0, 0}, {L"Copy", 33182, 0},
            {L"Paste", 33183, 0},       {nullptr, 0, 0},            {L"Properties", r.propertiesCommand, 0}};
  return r;
}

// The plan is made on the first call and kept, so later calls cost no rebuilding and return the
// same object.
const OscRow& OscRow_MACD() {
  static const OscRow row = OscMacdPlan(false);
  return row;
}
OSC_REGISTER_ROW(OscRow_MACD);
