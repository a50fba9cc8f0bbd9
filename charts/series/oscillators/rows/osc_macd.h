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
  // The panes' form: tag first (the short name the row's label and scripts know).
  GraphDSeriesMACD(const wchar_t* tag, std::int32_t drawStyle) : GraphDSeriesOsc(OscRow_MACD(), drawStyle) { (void)tag; }
  // The form's series of the short name, else a new one attached under the two axes.
  static GraphDSeriesOsc* Factory(GraphObject* owner, QevmsgField& node, GraphForm* form, const wchar_t* axisX,
                                  const wchar_t* axisY) {
    return GraphDSeriesOsc::Factory(OscRow_MACD(), owner, node, form, axisX, axisY);
  }
};

class GraphDSeriesPPO : public GraphDSeriesOsc {
 public:
  explicit GraphDSeriesPPO(std::int32_t drawStyle = 1) : GraphDSeriesOsc(OscRow_PPO(), drawStyle) {}
  // The panes' form: tag first (the short name the row's label and scripts know).
  GraphDSeriesPPO(const wchar_t* tag, std::int32_t drawStyle) : GraphDSeriesOsc(OscRow_PPO(), drawStyle) { (void)tag; }
  // The form's series of the short name, else a new one attached under the two axes.
  static GraphDSeriesOsc* Factory(GraphObject* owner, QevmsgField& node, GraphForm* form, const wchar_t* axisX,
                                  const wchar_t* axisY) {
    return GraphDSeriesOsc::Factory(OscRow_PPO(), owner, node, form, axisX, axisY);
  }
};
