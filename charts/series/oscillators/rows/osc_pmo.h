// PMO: the one-bar rate of change smoothed twice (weights 2 / n), scaled by 10, and an
// exponential signal line. No crossings, no per-unit limits.
#pragma once
#include "charts/series/oscillators/frame/osclabel.h"
#include "charts/series/oscillators/frame/oscseries.h"

// Columns of PMOItem.
enum PmoColumn : int { kPmoLine = 0, kPmoSignal, kPmoSmooth1, kPmoRoc, kPmoColumns };

const OscRow& OscRow_PMO();

using PMOItem = OscItem;
using GraphLabelPMO = GraphLabelOsc;

class GraphDSeriesPMO : public GraphDSeriesOsc {
 public:
  explicit GraphDSeriesPMO(std::int32_t drawStyle = 1) : GraphDSeriesOsc(OscRow_PMO(), drawStyle) {}
  // The panes' form: tag first (the short name the row's label and scripts know).
  GraphDSeriesPMO(const wchar_t* tag, std::int32_t drawStyle) : GraphDSeriesOsc(OscRow_PMO(), drawStyle) { (void)tag; }
};
