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

}  // namespace osc
