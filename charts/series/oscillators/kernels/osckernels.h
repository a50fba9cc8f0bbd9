// The oscillators' compute kernels: one function per oscillator over one period unit's bars
// (list order) and its parameters, returning one column per value, each as long as the input.
//
// Common contract:
// - A bar that takes no part (most kernels: a close not above 0, missing included) gets the
//   missing value in every column and leaves the running state as it was: the next bar refers
//   back to the last bar that took part.
// - Every result that cannot be computed (warm-up, a flat window that would divide by 0, a
//   missing price it needs) is osc::kMissing, never NaN or infinity.
// - A period below 1 cannot be computed with: every column is missing. The frame brings such
//   periods into range before it calls a kernel.
// - Short input (fewer bars than a period) is computed over the bars so far, as each kernel
//   states; empty input gives empty columns.
#pragma once
#include <vector>

#include "charts/series/oscillators/kernels/osc_common.h"

namespace osc {

// A window of fewer than one bar counts as one.
inline int AtLeastOne(int period) { return period < 1 ? 1 : period; }

// ---- MACD and PPO ----------------------------------------------------------------------------
// Averages start at the first close and run on the weight 2 / (i + 1) up to their period; the
// signal runs its warm-up over the long period. PPO is the MACD in percent of the long average.
struct MacdParams {
  int low = 12, high = 26, signal = 9;
};
struct MacdOut {
  Column emaLow, emaHigh, line, signal;  // line: MACD, or PPO for Ppo()
};
MacdOut Macd(const Bars& bars, const MacdParams& p);
MacdOut Ppo(const Bars& bars, const MacdParams& p);
// The drawn line smoothed with weight `alpha` on the newest value; restarts after a bar whose
// line or signal is missing.
Column SmoothLine(const Column& line, const Column& signal, double alpha);

// ---- PMO: one-bar rate of change smoothed by 2/A, then 10x smoothed by 2/B, signal 2/(E+1) ----
// All four are 0 on the first counted bar; values from there on, however short the input.
struct PmoParams {
  int first = 35, second = 20, signal = 9;
};
struct PmoOut {
  Column roc, smooth1, pmo, signal;
};
PmoOut Pmo(const Bars& bars, const PmoParams& p);

// ---- TRIX: one-bar percentage change of a triple EMA; missing on the first counted bar -------
// The averages start at the first close; TRIX and the signal (seeded with the first TRIX) exist
// from the second counted bar on.
struct TrixParams {
  int ema = 15, signal = 9;
};
struct TrixOut {
  Column ema1, ema2, ema3, trix, signal;
};
TrixOut Trix(const Bars& bars, const TrixParams& p);

// ---- KST (and Ratio): four rates of change, their simple means, weighted sum, mean signal ----
// Each rate compares with the close roc[k] counted bars back (the first counted close while
// fewer have come); the means run over the bars so far. Values from the first counted bar on.
struct KstParams {
  int roc[4] = {10, 15, 20, 30};
  int sma[4] = {10, 10, 10, 15};
  int signal = 9;
};
struct KstOut {
  Column roc[4], sma[4], kst, signal;
};
KstOut Kst(const Bars& bars, const KstParams& p);

// ---- TSI: double-smoothed momentum over double-smoothed absolute momentum, averages from 0 --
// 0 on the first counted bar and while nothing has moved; the signal starts at 0 too.
struct TsiParams {
  int first = 25, second = 13, signal = 7;
};
struct TsiOut {
  Column tsi, signal;
};
TsiOut Tsi(const Bars& bars, const TsiParams& p);

// ---- Coppock: linearly weighted mean of rate A plus the bar's rate B -------------------------
// Rates as ROC's; the weighted mean (weights 1..W, newest heaviest) runs over the bars so far.
struct CoppockParams {
  int rocA = 14, rocB = 11, wma = 10;
};
struct CoppockOut {
  Column rateA, rateB, coppock;
};
CoppockOut Coppock(const Bars& bars, const CoppockParams& p);

// ---- ROC: rate of change against the close `period` counted bars back ------------------------
// Against the unit's first counted close while fewer bars have come (0 on that bar itself).
Column Roc(const Bars& bars, int period);

// ---- DPO: close minus the mean of the n-bar window, written onto the window's bar h ----------
// h = (n + 1) / 2 counted from the oldest; the first h - 1 and the last n - h counted bars of
// the input stay missing (the later ones get values as further bars arrive).
Column Dpo(const Bars& bars, int period);

// ---- SLOPE --------------------------------------------------------------------------------------
enum class SlopeFit { kLinear = 1, kPoly2 = 2, kSavitzkyGolay = 3 };
struct SlopeParams {
  SlopeFit fit = SlopeFit::kLinear;
  int period = 20;      // window of the chosen fit
  bool smooth = false;  // smoothing switch
  int smoothPeriods = 25;
};
struct SlopeOut {
  Column slope, smoothed;  // smoothed: missing everywhere while smoothing is off or its period < 1
};
// Linear and second-degree fits regress the date (days) on the close; the Savitzky-Golay fit
// regresses the close on the time in seconds and gives price per second at the window's middle.
SlopeOut Slope(const Bars& bars, const SlopeParams& p);
// Smallest Savitzky-Golay window the kernel takes for a period (odd and at least 5, raised once).
int SavitzkyGolayWindow(int period);

// ---- VORTEX --------------------------------------------------------------------------------------
// No values on the first counted bar; sums over the bars so far while fewer than the period;
// missing where the true ranges sum to 0. Movements need the high and low they compare.
struct VortexOut {
  Column vmPlus, vmMinus, trueRange, viPlus, viMinus;
};
VortexOut Vortex(const Bars& bars, int period);

// ---- ATR: running mean of the true ranges, Wilder's smoothing once `period` bars have come ---
// The bar's own range counts 0 without a high or low; the gap to the previous close still counts.
struct AtrOut {
  Column tr, atr;
};
AtrOut Atr(const Bars& bars, int period);

// ---- CCI -----------------------------------------------------------------------------------------
// From the second counted bar on, over the window so far: (typical - mean) / mean deviation /
// 0.015, the deviation taken from the window's current mean. A bar without high or low keeps a
// place in the window and gets no index; a flat window gives none.
struct CciOut {
  Column typical, meanTP, meanDeviation, cci;
};
// Whether the caller takes the workings (the typical price and the window's mean and mean
// deviation), which the index is made from and nothing draws; left out, they come back empty and
// cost no stores.
struct CciParts {
  bool workings = true;
};
CciOut Cci(const Bars& bars, int period, CciParts parts);
inline CciOut Cci(const Bars& bars, int period) { return Cci(bars, period, CciParts{}); }

// ---- Williams %R: 0 at the window's highest high, -100 at its lowest low ---------------------
// From the second counted bar on; missing highs and lows keep their place but do not count;
// equal highest and lowest give no value.
Column WmR(const Bars& bars, int period);

// ---- RSI from plain N-bar sums of gains and losses; StochRSI with its own RSI warm-up ---------
struct RsiOut {
  Column gain, loss, gainAvg, lossAvg, rsi;
};
// Whether the caller takes the workings (gains, losses and their means), which the index is made
// from and nothing draws; left out, they come back empty and cost no stores.
struct RsiParts {
  bool workings = true;
};
// RSI: first value on the (period + 1)-th counted bar; no losses give 100, no gains 0.
RsiOut Rsi(const Bars& bars, int period, RsiParts parts);
inline RsiOut Rsi(const Bars& bars, int period) { return Rsi(bars, period, RsiParts{}); }
struct StochRsiOut {
  Column rsi, stochRsi;
};
// StochRSI: its RSI from the period-th counted bar, the position within the RSI's range over
// the last `period` RSI values; none while that range is within 0.001.
StochRsiOut StochRsi(const Bars& bars, int period);

// ---- Aroon ---------------------------------------------------------------------------------------
// 100 * place / n of the highest high and lowest low among the last n <= period counted bars
// (1 the oldest, equal values at the older place); from the second counted bar on.
struct AroonOut {
  Column up, down, diff;
};
AroonOut Aroon(const Bars& bars, int period);

// ---- ADX: N-bar mean movements over the smoothed true range; ADX from the mean DI lines -----
// Means over the bars so far while fewer than the period; no DI while nothing has moved yet,
// no ADX while the mean DI lines sum to 0.01 or less.
struct AdxOut {
  Column dmPlus, dmMinus, trueRange, trueRangeAvg, diPlus, diMinus, adx;
};
// Which columns a caller takes; the others come back empty and cost no stores. The workings
// (movements, true range and its average) are what the lines are made from, which a pane draws;
// lines: the DI lines; index: the ADX, made from the DI lines (run for it, taken or not).
struct AdxParts {
  bool workings = true, lines = true, index = true;
};
AdxOut Adx(const Bars& bars, int period, AdxParts parts = {});

// ---- Stochastic: fast, full or slow ---------------------------------------------------------------
// Raw %K from the second counted bar (none over a flat window); fast %D and the smoothed %K from
// the second, their %D from the third; every mean over the values present in its window.
enum class StoKind { kFast = 1, kFull = 2, kSlow = 3 };
struct StoParams {
  StoKind kind = StoKind::kFull;
  int k = 14, d = 3, x = 3;  // x: smoothing of the full %K (the slow one smooths over 3)
  // Which columns the caller takes (the others come back empty): the raw %K, and %K with %D.
  bool rawK = true, lines = true;
};
struct StoOut {
  Column rawK, k, d;  // k and d of the chosen kind
};
StoOut Stochastic(const Bars& bars, const StoParams& p);

// ---- Ehlers Fisher transform: bars without a high or a low take no part (the close is not read)
struct FisherOut {
  Column fisher, trigger;
};
FisherOut Fisher(const Bars& bars, int period);

// ---- STDEV: population standard deviation of the closes in the window ------------------------
// 0 on the first counted bar; over the bars so far while fewer than the period.
Column StdDev(const Bars& bars, int period);

}  // namespace osc
