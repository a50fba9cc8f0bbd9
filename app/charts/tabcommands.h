// The chart tabs' command ids, one enum per scope (the numbers stored files and scripts know):
// declared here once, read by the tabs' rows (chartrows.cpp) and by their handlers. A drawing
// tool's, harmonic kind's or curve fit's command, and a harmonic side's drop-down, are their
// catalogue rows' (charts/tools/dtoolkinds.h, htoolkinds.h, dcurvekinds.h); the tabs' ribbon
// context pages are the shell's (framecmd::kCtxChartOHLCvs, kCtxChartPFigure).
#pragma once
#include "platform/types.h"

namespace charts {

// Both chart tabs (the stack view).
namespace stackcmd {
enum : UINT {
  kCopyImage = 32870,
  kInspect = 32852,
  kPyInspect = 40460,
  kReplay = 33192,
  kAdvisorLimits = 33256,
  kAdjustLimits = 33265,
  kDToolEdit = 33233,
  kHToolEdit = 40451,
  kPythonCallbacks = 40459,
  kClearConsole = 40472,
  kEraseDTools = 33157,
  kChartConfig = 40429,
  kChartConfig2 = 33517,
  kAxisConfig = 33252,
  kRefresh = 40423,
  kAdvisorRun = 33234,
  kAdvisorStop = 33235,
  kAdvisorRunGlobal = 40405,
  kWebHome = 33133,
  kWebWiki = 33134,
  kWebRef1 = 33135,
  kWebRef2 = 33149,
  kWebRef3 = 33146,
  kWebRef4 = 33148,
  kAiSpawnLocal = 40490,
  kAiManage = 40491,
  kAiSpawnGlobal = 40492,
  kAiLocalFirst = 40501,
  kAiLocalLast = 40599,
  kAiGlobalFirst = 40601,
  kAiGlobalLast = 40699,
  // drop-down buttons
  kTrendLines = 33200,
  kShapes = 33210,
  kFibonacci = 33220,
  kBars = 33226,
  kWords = 33227,
  kCurveFits = 33238,
  // the Add Chart entries of pane kinds to come, up to each tab's last add command
  kAddUnnamedFirst = 32974,
};
}  // namespace stackcmd

// The price-chart tab.
namespace pricecmd {
enum : UINT {
  kPeriodFirst = 32822,  // yearly .. daily
  kPeriodLast = 32826,
  kZoomInterval = 32830,  // the drop-down; its entries 32831 .. 32837
  kZoomFirst = 32831,
  kZoomLast = 32838,
  kZoomAuto = 32874,
  kProperties = 32815,
  kBarSize = 32902,
  kBarGap = 32903,
  kAddChart = 32901,
  kAddFirst = 32940,  // the named kinds 32940 .. 32973; the rest are kept for kinds to come
  kAddLast = 32990,
  kStackNoScroll = 33001,
  kStackFixed = 33002,
  kStackDynamic = 33003,
  kEnableItem = 33006,
  kPaneListFirst = 33007,
  kPaneListLast = 33105,
};
}  // namespace pricecmd

// The point-and-figure tab.
namespace pfigurecmd {
enum : UINT {
  kModeTraditional = 32900,
  kModePercent = 32920,
  kModeManual = 32922,
  kProperties = 32815,
  kGridSize = 32915,
  kReversals = 32916,
  kManualSize = 32923,
  kPercentSize = 32924,
  kPeriodFirst = 32926,  // yearly .. daily
  kPeriodLast = 32930,
  kAddChart = 32901,
  kAddFirst = 32940,
  kAddLast = 32990,
  kAddVolume = 32956,
  kAddShades = 32961,
  kAddMarkups = 32964,
  kAddShorts = 32968,
  kStackTypeFirst = 33000,
  kStackTypeLast = 33005,
  kEnableItem = 33006,
  kPaneListFirst = 33007,
  kPaneListLast = 33105,
};
}  // namespace pfigurecmd

}  // namespace charts
