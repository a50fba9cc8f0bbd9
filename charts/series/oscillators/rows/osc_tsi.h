// TSI: the doubly smoothed momentum of the close in percent of its doubly smoothed absolute
// momentum (averages from 0), an exponential signal line and crossings without age.
#pragma once
#include "charts/series/oscillators/frame/osclabel.h"
#include "charts/series/oscillators/frame/oscseries.h"

// Columns of TSIItem.
enum TsiColumn : int { kTsiLine = 0, kTsiSignal, kTsiColumns };

const OscRow& OscRow_TSI();

using TSIItem = OscItem;
using GraphLabelTSI = GraphLabelOsc;

class GraphDSeriesTSI : public GraphDSeriesOsc {
 public:
  explicit GraphDSeriesTSI(std::int32_t drawStyle = 1) : GraphDSeriesOsc(OscRow_TSI(), drawStyle) {}
};
