// Coppock: the linearly weighted mean of one rate of change plus the bar's second rate, on the
// signal-line base (optional signal line, no crossings); a unit's range spans at least 0 to 100.
#pragma once
#include "charts/series/oscillators/frame/osclabel.h"
#include "charts/series/oscillators/frame/oscseries.h"

// Columns of CoppockItem.
enum CoppockColumn : int { kCoppockLine = 0, kCoppockRateA, kCoppockRateB, kCoppockColumns };

const OscRow& OscRow_Coppock();

using CoppockItem = OscItem;
using GraphLabelCoppock = GraphLabelOsc;

class GraphDSeriesCoppock : public GraphDSeriesOscSignal {
 public:
  explicit GraphDSeriesCoppock(std::int32_t drawStyle = 8) : GraphDSeriesOscSignal(OscRow_Coppock(), drawStyle) {}
  // The panes' form: tag first (the short name the row's label and scripts know).
  GraphDSeriesCoppock(const wchar_t* tag, std::int32_t drawStyle) : GraphDSeriesOscSignal(OscRow_Coppock(), drawStyle) { (void)tag; }
};
