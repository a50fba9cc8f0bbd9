// The volume oscillators' compute kernels: one function per indicator over one period unit's
// bars (list order) and its periods, returning one column per value, each as long as the input.
//
// Contract (as the oscillator kernels): a result that cannot be computed is osc::kMissing, never
// NaN or infinity; a bar that takes no part gets missing values (or what its column names) and
// leaves the running state as it was. A period below 1 is taken as 1 (the frame brings stored
// values into range first; this is the kernels' own guard). A missing volume is never a number:
// a bar without one takes part in nothing.
#pragma once
#include "charts/series/oscillators/kernels/osckernels.h"

namespace osc {

// ---- On-balance volume -----------------------------------------------------------------------
// Bars with a close above 0 and a volume of 0 or more are taken. The first taken bar has the
// OBV 0 and no calculation value; every later one adds its volume when its close rose from the
// previous taken close, subtracts it when it fell. calc: the OBV from the second taken bar on
// (the signal line's input).
struct ObvOut {
  Column obv, calc;
};
ObvOut Obv(const Bars& bars);

// ---- Chaikin oscillator ----------------------------------------------------------------------
// Bars with a close, high, low and volume: the money-flow multiplier ((c - l) - (h - c)) / (h - l)
// (0 for a range of 0.0001 or less) times the volume, summed from 0 into the
// accumulation/distribution line; the oscillator is the simple mean of the last `slow` values of
// the line minus that of the last `fast` (over the values so far while fewer have come), from the
// second usable bar on. Other bars: oscillator missing, line 0.
struct ChaikinOut {
  Column ad, chaikin;
};
ChaikinOut Chaikin(const Bars& bars, int fast, int slow);

// ---- Chaikin money flow ----------------------------------------------------------------------
// Bars with a close, high, low and volume enter a window of the last `period` such bars; the
// multiplier is 1 for a flat bar. CMF = sum of money-flow volumes / sum of volumes while the
// volumes sum above 0. mfv: the bar's own money-flow volume.
struct CmfOut {
  Column cmf, mfv;
};
CmfOut Cmf(const Bars& bars, int period);

// ---- Elder force index -----------------------------------------------------------------------
// Bars with a close and a volume above 0: force = change of the close from the previous such bar
// times the volume (0 on the first), smoothed from 0 with the weight 2 / (period + 2).
struct EfiOut {
  Column force, efi;
};
EfiOut Efi(const Bars& bars, int period);

// ---- Money flow index ------------------------------------------------------------------------
// Bars with a high, low, close and volume above 0: the typical price (h + l + c) / 3, its money
// flow (typical x volume) positive when it rose from the previous such bar, negative when it
// fell; over the last `period` such bars MFI = 100 - 100 / (1 + P / Q), with P / Q taken as
// 1,000,000 when Q is 0.001 or less, and no MFI when neither sum exceeds 0.001 (no flow at all).
struct MfiOut {
  Column typical, positive, negative, mfi;
};
MfiOut Mfi(const Bars& bars, int period);

// ---- Percentage volume oscillator ------------------------------------------------------------
// Bars with a volume above 0 are counted. Each average is seeded on its period's counted bar by
// the mean of the volumes so far and runs on 2 / (period + 1) after it; PVO = (fast - slow) /
// slow x 100 from the slow average's bar (while both averages exist); the signal is seeded by the
// first PVO and runs on 2 / (signal + 1); hist = PVO - signal.
struct PvoParams {
  int low = 12, high = 26, signal = 9;
};
struct PvoOut {
  Column fast, slow, pvo, signal, hist;
};
PvoOut Pvo(const Bars& bars, const PvoParams& p);

}  // namespace osc
