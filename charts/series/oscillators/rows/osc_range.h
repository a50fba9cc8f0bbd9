// The range, level and volatility rows: VORTEX, ATR, CCI, WmR, RSI and StochRSI, Aroon, ADX,
// the Stochastic (STO), the Fisher transform (EhlerFT) and STDEV. Each row's columns, its row
// and its series class; the rows themselves are in rows/osc_<name>.cpp.
#pragma once
#include "charts/series/oscillators/frame/osclabel.h"
#include "charts/series/oscillators/frame/oscseries.h"

// ---- rows between an overbought and an oversold level (CCI, WmR, RSI, MFI) ---------------------
// One layout of their parameters and styles; the first style is the row's own line.
namespace oscband {
enum Param : int { kPeriods = 0, kOBought, kOSold };
enum Style : int { kPenLine = 0, kPenMedium, kPenOBought, kBrushOBought, kPenOSold, kBrushOSold };
}  // namespace oscband

// ---- VORTEX -----------------------------------------------------------------------------------
enum VortexColumn : int { kVortexVMplus = 0, kVortexVMminus, kVortexTrueRange, kVortexVIplus, kVortexVIminus, kVortexColumns };
const OscRow& OscRow_VORTEX();
using VORTEXItem = OscItem;
using GraphLabelVORTEX = GraphLabelOsc;
class GraphDSeriesVORTEX : public GraphDSeriesOsc {
 public:
  explicit GraphDSeriesVORTEX(std::int32_t drawStyle = 4) : GraphDSeriesOsc(OscRow_VORTEX(), drawStyle) {}
};

// ---- ATR --------------------------------------------------------------------------------------
enum AtrColumn : int { kAtrAtr = 0, kAtrTr, kAtrColumns };
const OscRow& OscRow_ATR();
using ATRItem = OscItem;
using GraphLabelATR = GraphLabelOsc;
class GraphDSeriesATR : public GraphDSeriesOscSignal {
 public:
  explicit GraphDSeriesATR(std::int32_t drawStyle = 8) : GraphDSeriesOscSignal(OscRow_ATR(), drawStyle) {}
  // The panes' form: tag first (the short name the row's label and scripts know).
  GraphDSeriesATR(const wchar_t* tag, std::int32_t drawStyle) : GraphDSeriesOscSignal(OscRow_ATR(), drawStyle) { (void)tag; }
};

// ---- CCI --------------------------------------------------------------------------------------
enum CciColumn : int { kCciTypical = 0, kCciMeanTP, kCciMeanDeviation, kCciCci, kCciColumns };
const OscRow& OscRow_CCI();
using CCIItem = OscItem;
using GraphLabelCCI = GraphLabelOsc;
class GraphDSeriesCCI : public GraphDSeriesOscSignal {
 public:
  explicit GraphDSeriesCCI(std::int32_t drawStyle = 1) : GraphDSeriesOscSignal(OscRow_CCI(), drawStyle) {}
  // The panes' form: tag first (the short name the row's label and scripts know).
  GraphDSeriesCCI(const wchar_t* tag, std::int32_t drawStyle) : GraphDSeriesOscSignal(OscRow_CCI(), drawStyle) { (void)tag; }
};

// ---- WmR --------------------------------------------------------------------------------------
enum WmrColumn : int { kWmrWmr = 0, kWmrColumns };
const OscRow& OscRow_WmR();
using WilliamsItem = OscItem;
using GraphLabelWmR = GraphLabelOsc;
class GraphDSeriesWmR : public GraphDSeriesOscSignal {
 public:
  explicit GraphDSeriesWmR(std::int32_t drawStyle = 1) : GraphDSeriesOscSignal(OscRow_WmR(), drawStyle) {}
};

// ---- RSI and StochRSI: one series class, one row per calculation type ---------------------------
enum RsiColumn : int { kRsiGain = 0, kRsiGainAvg, kRsiLoss, kRsiLossAvg, kRsiRsi, kRsiStochRsi, kRsiColumns };
enum RsiParam : int { kRsiPeriods = 0, kRsiOBought, kRsiOSold };
const OscRow& OscRow_RSI();       // calculation type 1
const OscRow& OscRow_StochRSI();  // calculation type 2
using RSIItem = OscItem;
using GraphLabelRSI = GraphLabelOsc;
class GraphDSeriesRSI : public GraphDSeriesOscSignal {
 public:
  // Calculation type 2 is the StochRSI; any other value is the RSI.
  explicit GraphDSeriesRSI(std::int32_t calcType = 1, std::int32_t drawStyle = 1)
      : GraphDSeriesOscSignal(calcType == 2 ? OscRow_StochRSI() : OscRow_RSI(), drawStyle) {}
};

// ---- Aroon ------------------------------------------------------------------------------------
enum AroonColumn : int { kAroonHi = 0, kAroonLo, kAroonDiff, kAroonColumns };
const OscRow& OscRow_Aroon();
using AroonItem = OscItem;
using GraphLabelAroon = GraphLabelOsc;
// Drawing style bits: 2 and 4 together the Up and Down lines (0..100), 1 the oscillator
// (-100..100).
class GraphDSeriesAroon : public GraphDSeriesOsc {
 public:
  explicit GraphDSeriesAroon(std::int32_t drawStyle = 6) : GraphDSeriesOsc(OscRow_Aroon(), drawStyle) {}
  // The panes' form: tag first (the short name the row's label and scripts know).
  GraphDSeriesAroon(const wchar_t* tag, std::int32_t drawStyle) : GraphDSeriesOsc(OscRow_Aroon(), drawStyle) { (void)tag; }
};

// ---- ADX --------------------------------------------------------------------------------------
enum AdxColumn : int { kAdxAdx = 0, kAdxDIplus, kAdxDIminus, kAdxDMplus, kAdxDMminus, kAdxTrueRange, kAdxTrueRangeAvg, kAdxColumns };
const OscRow& OscRow_ADX();
using ADXItem = OscItem;
using GraphLabelADX = GraphLabelOsc;
class GraphDSeriesADX : public GraphDSeriesOsc {
 public:
  explicit GraphDSeriesADX(std::int32_t drawStyle = 1) : GraphDSeriesOsc(OscRow_ADX(), drawStyle) {}
  // The panes' form: tag first (the short name), then the calculation type and the draw style.
  GraphDSeriesADX(const wchar_t* tag, std::int32_t calcType, std::int32_t drawStyle) : GraphDSeriesOsc(OscRow_ADX(), drawStyle) {
    (void)tag;
    if (calcType != GetCalcType()) SetCalcType(calcType);
  }
};

// ---- Stochastic (STO): fast, full or slow by the series' calculation type ---------------------
// K and D are the pair of the type being drawn; the other pairs keep what their type computed
// last, for scripts.
enum StoColumn : int { kStoRawK = 0, kStoFastK, kStoFastD, kStoSlowK, kStoSlowD, kStoFullK, kStoFullD, kStoK, kStoD, kStoColumns };
enum StoParam : int { kStoPeriodsK = 0, kStoPeriodsD, kStoPeriodsX };
const OscRow& OscRow_STO();
using STOItem = OscItem;
using GraphLabelSTO = GraphLabelOsc;
class GraphDSeriesSTO : public GraphDSeriesOsc {
 public:
  explicit GraphDSeriesSTO(std::int32_t drawStyle = 4) : GraphDSeriesOsc(OscRow_STO(), drawStyle) {}
};
// The chart's "Fast", "Full" and "Slow" commands: the calculation type (1, 2, 3), recalculated at
// once. Answers the type now set.
std::int32_t OscStoSetKind(GraphDSeries& series, std::int32_t kind);

// ---- Ehlers Fisher transform (EhlerFT) ----------------------------------------------------------
enum FisherColumn : int { kFisherFisher = 0, kFisherTrigger, kFisherColumns };
const OscRow& OscRow_EhlerFT();
using EhlerItem = OscItem;
using GraphLabelEhlerFT = GraphLabelOsc;
class GraphDSeriesEhlerFT : public GraphDSeriesOsc {
 public:
  explicit GraphDSeriesEhlerFT(std::int32_t drawStyle = 1) : GraphDSeriesOsc(OscRow_EhlerFT(), drawStyle) {}
  // The panes' form: tag first (the short name the row's label and scripts know).
  GraphDSeriesEhlerFT(const wchar_t* tag, std::int32_t drawStyle) : GraphDSeriesOsc(OscRow_EhlerFT(), drawStyle) { (void)tag; }
};

// ---- STDEV ------------------------------------------------------------------------------------
enum StdevColumn : int { kStdevStdev = 0, kStdevColumns };
const OscRow& OscRow_STDEV();
using StdDevItem = OscItem;
using GraphLabelSTDEV = GraphLabelOsc;
class GraphDSeriesSTDEV : public GraphDSeriesOsc {
 public:
  explicit GraphDSeriesSTDEV(std::int32_t drawStyle = 8) : GraphDSeriesOsc(OscRow_STDEV(), drawStyle) {}
};
