// ROC: the rate of change of the close against the close N counted bars back, in percent, on
// the signal-line base (optional signal line, no crossings).
#pragma once
#include "charts/series/oscillators/frame/osclabel.h"
#include "charts/series/oscillators/frame/oscseries.h"

// Columns of ROCItem.
enum RocColumn : int { kRocLine = 0, kRocColumns };

const OscRow& OscRow_ROC();

// The reference addresses a new "ROC" entry starts with (a stored one is kept).
extern const wchar_t* const kRocWikiUrl;
extern const wchar_t* const kRocVideoUrl;

using ROCItem = OscItem;
using GraphLabelROC = GraphLabelOsc;

class GraphDSeriesROC : public GraphDSeriesOscSignal {
 public:
  explicit GraphDSeriesROC(std::int32_t drawStyle = 8) : GraphDSeriesOscSignal(OscRow_ROC(), drawStyle) {}
  // The panes' form: tag first (the short name the row's label and scripts know).
  GraphDSeriesROC(const wchar_t* tag, std::int32_t drawStyle) : GraphDSeriesOscSignal(OscRow_ROC(), drawStyle) { (void)tag; }
};
