// TRIX: the one-bar percentage change of a triple exponential average of the close, with an
// exponential signal line and crossings between the two (no age counted).
#pragma once
#include "charts/series/oscillators/frame/osclabel.h"
#include "charts/series/oscillators/frame/oscseries.h"

// Columns of TRIXItem.
enum TrixColumn : int { kTrixLine = 0, kTrixSignal, kTrixEma1, kTrixEma2, kTrixEma3, kTrixColumns };

const OscRow& OscRow_TRIX();

using TRIXItem = OscItem;
using GraphLabelTRIX = GraphLabelOsc;

class GraphDSeriesTRIX : public GraphDSeriesOsc {
 public:
  explicit GraphDSeriesTRIX(std::int32_t drawStyle = 1) : GraphDSeriesOsc(OscRow_TRIX(), drawStyle) {}
};
