// The price overlays' compute kernels: one function per overlay over one period unit's bars
// (list order) and its parameters, returning one column per value, each as long as the input.
//
// Contract (as the oscillator kernels): a result that cannot be computed is osc::kMissing,
// never NaN or infinity; there is no warm-up unless a kernel says so (windows not yet full hold
// the bars so far); windows cost O(1) per bar. A period below 1 is taken as 1 (the frame keeps
// stored values in range before it calls a kernel; this is the kernels' own guard).
#pragma once
#include <cstdint>

#include "charts/series/oscillators/kernels/osckernels.h"

namespace osc {

// ---- Bollinger bands -------------------------------------------------------------------------
// Bars with a close above 0 enter a window of the last `period` such closes; the middle is their
// mean and the bands lie `k` population standard deviations of the window's closes around it.
// Other bars have no values and do not enter the window.
struct BollingerOut {
  Column upper, middle, lower;
};
BollingerOut Bollinger(const Bars& bars, int period, double k);

// ---- Donchian channels -----------------------------------------------------------------------
// Bars with both a high and a low enter a window of the last `period` such bars (the current
// bar included); upper is the highest high, lower the lowest low, mean their midpoint.
struct DonchianOut {
  Column upper, lower, mean;
};
DonchianOut Donchian(const Bars& bars, int period);

// ---- Chandelier exits ------------------------------------------------------------------------
// True range of every bar (high - low, 0 when either is missing, widened by the previous bar's
// present close); each exit smooths it with its own period (seeded by the first bar's own range)
// and takes the highest high (long) or lowest low (short) of the last `period` bars. `lines`:
// bit 1 computes the long exit, bit 2 the short exit; `atr` keeps the smoothing of the last exit
// computed (the long one when both are).
struct ChandelierParams {
  int periodsLong = 22, periodsShort = 22;
  double multLong = 3.0, multShort = 3.0;
  std::int32_t lines = 3;
};
struct ChandelierOut {
  Column tr, atr, exitLong, exitShort;
};
ChandelierOut Chandelier(const Bars& bars, const ChandelierParams& p);

// ---- Ichimoku cloud --------------------------------------------------------------------------
// Bars with a close above 0 enter four windows. Tenkan, Kijun and Senkou B are the midpoints of
// the highest high and the lowest low of their windows (the one present when only one is);
// Senkou A is the mean of Tenkan and Kijun; a bar's Chikou is the close of the counted bar
// `chikou` - 1 counted bars later (none for the last ones).
struct IchimokuParams {
  int tenkan = 9, kijun = 26, senkou = 52, chikou = 26;
};
struct IchimokuOut {
  Column tenkan, kijun, chikou, senkouA, senkouB;
};
IchimokuOut Ichimoku(const Bars& bars, const IchimokuParams& p);

// ---- Keltner channels ------------------------------------------------------------------------
// Over the bars with a close: an exponential average seeded by the mean of the first `emaPeriod`
// closes (none before), an average true range seeded by the first bar's own range (Wilder's
// smoothing over `atrPeriod`), and channels `k` average true ranges above and below the average.
struct KeltnerParams {
  int emaPeriod = 20, atrPeriod = 10;
  double k = 3.0;
};
struct KeltnerOut {
  Column ema, atr, upper, lower;
};
KeltnerOut Keltner(const Bars& bars, const KeltnerParams& p);


// ---- Kaufman adaptive moving average ---------------------------------------------------------
// Bars with a close enter a window of the last n + 1 closes (fewer at the start); the oldest is
// the reference close. ER = |close - reference| / the sum of the absolute steps over the window
// (1 while the window is flat, the first bar included); the smoothing constant is
// (ER (F - S) + S)^2 with F = 2 / (fast + 1), S = 2 / (slow + 1). The first bar's average is its
// close. Other bars have no values and do not enter the window.
struct KamaParams {
  int periodsER = 10, periodsFast = 2, periodsSlow = 30;
  bool kama = true, er = true;  // the columns the caller takes (the others come back empty)
};
struct KamaOut {
  Column kama, er;
};
KamaOut Kama(const Bars& bars, const KamaParams& p);

// ---- MESA adaptive moving average ------------------------------------------------------------
// Over the median price of the bars with both a high and a low: the recurrences over a history
// of the seven newest working records (filled with copies of the first record), arctangents in
// degrees, the period clamped in the order 1.5x, 0.67x the previous one, 6, 50. The limits are
// taken as given (the frame holds 0.01 <= slow <= fast <= 0.99). Other bars have no values.
struct MamaOut {
  Column mama, fama, period, smoothPeriod;
};
MamaOut Mama(const Bars& bars, double fastLimit, double slowLimit);
// The crossing state over MAMA and FAMA: walking the bars with the previous bar, a bar whose
// previous bar has both values takes part; the first such bar already gives a buy (MAMA above
// FAMA) or a sell (FAMA above MAMA); later ones give one only when the state changes. state[i]
// is +1 after a buy, -1 after a sell, 0 before the first; age counts the taking-part bars since.
struct MamaSignal {
  std::size_t bar;  // the bar that gave it (its previous bar is the one before it)
  std::size_t prev;
  bool buy;
};
struct MamaStateOut {
  std::vector<std::int32_t> state, age;
  std::vector<MamaSignal> signals;
};
MamaStateOut MamaState(std::span<const double> mama, std::span<const double> fama);

// ---- Parabolic SAR ---------------------------------------------------------------------------
// Wilder's walk over the bars whose high and low are both present and above 0. The first two
// start it (rising unless the second lies inside the first); the extreme point moves with the
// previous bar, the level is held at or beyond the two previous bars' lows (highs), and a bar
// whose low is strictly below (high strictly above) the level turns the trend at the extreme
// point. sar: every walked bar; value: from the third usable bar on; trend: +1 rising, -1
// falling (the second bar 0).
struct SarOut {
  Column sar, value, trend;
};
// The columns the caller takes (the others come back empty): the levels (sar and value), the trend.
struct SarParts {
  bool levels = true, trend = true;
};
SarOut Sar(const Bars& bars, double af, double afMax, SarParts parts = {});

// ---- TD moving averages (type I) -------------------------------------------------------------
// Bars with both a high and a low. A bar whose low is the highest low of the last lb bars (itself
// included, ties count) starts a bullish run of e bars of the average of the last n lows and ends
// any bearish run; the mirror for the highs. The bullish breakout empties the bearish window and
// the reverse, so the next breakout of that side needs lb further bars. Averages divide by the
// bars in their window. Extremes by monotonic queues: O(1) per bar.
struct TdmaParams {
  int lookBack = 12, average = 5, extend = 4;
};
struct TdmaOut {
  Column bull, bear;
};
TdmaOut Tdma(const Bars& bars, const TdmaParams& p);

// ---- ZigZag ----------------------------------------------------------------------------------
// Turning points of the bars with both a high and a low: the first bar at its close; a peak
// confirmed once a bar's low lies the fraction d = percent / 100 of the peak below it, a trough
// once a bar's high lies d of the trough above it; the last candidate at its close.
Column ZigZag(const Bars& bars, double percent);

}  // namespace osc

// ---- Simple and exponential averages of a close column -----------------------------------------
// The moving-average overlays call these with the closes that take part (the caller picks them:
// present closes for the single averages, closes above 0 for the multiple and rainbow fans), in
// list order; out[i] is the average at close i. No warm-up: until `period` closes have been seen
// the simple average is the mean of those so far (the first is its own close), and the
// exponential average (weight 2 / (period + 1)) starts at the first close. A period below 1 is
// taken as 1. `out` may not alias `close`.
namespace osc::avg {
void Sma(const double* close, std::size_t n, int period, double* out);
void Ema(const double* close, std::size_t n, int period, double* out);
}  // namespace osc::avg
