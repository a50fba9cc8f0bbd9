// MACD and PPO: two moving averages of the close, their difference (MACD) or that difference in
// percent of the long one (PPO), a signal line and the histogram of the two.
#pragma once
#include "charts/series/oscillators/frame/osclabel.h"
#include "charts/series/oscillators/frame/oscseries.h"

// Columns of MACDItem / PPOItem.
enum MacdColumn : int { kMacdEmaLow = 0, kMacdEmaHigh, kMacdLine, kMacdSmoothed, kMacdSignal, kMacdColumns };

const OscRow& OscRow_MACD();
// The plan both rows share (tests build variants of it).
OscRow OscMacdPlan(bool ppo);
const OscRow& OscRow_PPO();

using MACDItem = OscItem;
using PPOItem = OscItem;
using GraphLabelMACD = GraphLabelOsc;
using GraphLabelPPO = GraphLabelOsc;

class GraphDSeriesMACD : public GraphDSeriesOsc {
 public:
  explicit GraphDSeriesMACD(std::int32_t drawStyle = 1) : GraphDSeriesOsc(OscRow_MACD(), drawStyle) {}
};

class GraphDSeriesPPO : public GraphDSeriesOsc {
 public:
  explicit GraphDSeriesPPO(std::int32_t drawStyle = 1) : GraphDSeriesOsc(OscRow_PPO(), drawStyle) {}
};
