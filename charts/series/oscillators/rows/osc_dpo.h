// DPO: the close minus the mean of the n-bar window, written onto the window's bar h counted
// from its oldest; one line filled towards zero, no signal, no crossings.
#pragma once
#include "charts/series/oscillators/frame/osclabel.h"
#include "charts/series/oscillators/frame/oscseries.h"

// Columns of DPOItem.
enum DpoColumn : int { kDpoLine = 0, kDpoColumns };

const OscRow& OscRow_DPO();

using DPOItem = OscItem;
using GraphLabelDPO = GraphLabelOsc;

class GraphDSeriesDPO : public GraphDSeriesOsc {
 public:
  explicit GraphDSeriesDPO(std::int32_t drawStyle = 8) : GraphDSeriesOsc(OscRow_DPO(), drawStyle) {}
  // The panes' form: tag first (the short name the row's label and scripts know).
  GraphDSeriesDPO(const wchar_t* tag, std::int32_t drawStyle) : GraphDSeriesOsc(OscRow_DPO(), drawStyle) { (void)tag; }
};
