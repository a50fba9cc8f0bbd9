// SLOPE: the regression slope of the closes over a look-back window (linear, second-degree or
// Savitzky-Golay fit by calculation type), optionally smoothed, with its zero crossings, on the
// signal-line base.
#pragma once
#include "charts/series/oscillators/frame/osclabel.h"
#include "charts/series/oscillators/frame/oscseries.h"

// Columns of SLOPEItem. kSlopeDrawn is the value the line, the crossings and the window's limits
// use: the smoothed slope while the label's smoothing is on, else the slope.
enum SlopeColumn : int { kSlopeLine = 0, kSlopeSmoothed, kSlopeDrawn, kSlopeNone, kSlopeColumns };
// Label params.
enum SlopeParam : int { kSlopeLinear = 0, kSlopePoly, kSlopeSavitzky, kSlopeSmoothPeriods, kSlopeSmoothEoD };

// Label menu commands.
constexpr UINT ID_SLOPE_LINEAR = 32903;
constexpr UINT ID_SLOPE_POLY2 = 32904;
constexpr UINT ID_SLOPE_SMOOTHING = 32905;
constexpr UINT ID_SLOPE_SAVITZKY = 32907;
constexpr UINT ID_SLOPE_PROPERTIES = 33901;

const OscRow& OscRow_SLOPE();

using SLOPEItem = OscItem;
using GraphLabelSLOPE = GraphLabelOsc;

class GraphDSeriesSLOPE : public GraphDSeriesOscSignal {
 public:
  explicit GraphDSeriesSLOPE(std::int32_t = 1) : GraphDSeriesOscSignal(OscRow_SLOPE(), 1) {}
};
