// KST and Ratio: four windowed rates of change of the close, their simple means, the weighted
// sum of the means and its mean as a signal line, with crossings (no age counted). Ratio is the
// same calculation under its own names, usually on the closes of a ratio of two stocks.
#pragma once
#include "charts/series/oscillators/frame/osclabel.h"
#include "charts/series/oscillators/frame/oscseries.h"

// Columns of KSTItem and RatioItem.
enum KstColumn : int {
  kKstLine = 0,
  kKstSignal,
  kKstRoc1,
  kKstRoc2,
  kKstRoc3,
  kKstRoc4,
  kKstSma1,
  kKstSma2,
  kKstSma3,
  kKstSma4,
  kKstColumns
};

// "Quotient..." of Ratio's menu: offered disabled until there is a quotient dialog (the number
// is the pane's Hide command, which it must not reach).
constexpr UINT kRatioQuotientCommand = 32937;

const OscRow& OscRow_KST();
const OscRow& OscRow_Ratio();
// The plan both rows share.
OscRow OscKstPlan(bool ratio);

using KSTItem = OscItem;
using RatioItem = OscItem;
using GraphLabelKST = GraphLabelOsc;
using GraphLabelRatio = GraphLabelOsc;

class GraphDSeriesKST : public GraphDSeriesOsc {
 public:
  explicit GraphDSeriesKST(std::int32_t drawStyle = 1) : GraphDSeriesOsc(OscRow_KST(), drawStyle) {}
  // The panes' form: tag first (the short name the row's label and scripts know).
  GraphDSeriesKST(const wchar_t* tag, std::int32_t drawStyle) : GraphDSeriesOsc(OscRow_KST(), drawStyle) { (void)tag; }
};

class GraphDSeriesRatio : public GraphDSeriesOsc {
 public:
  explicit GraphDSeriesRatio(std::int32_t drawStyle = 1) : GraphDSeriesOsc(OscRow_Ratio(), drawStyle) {}
  // The panes' form: tag first (the short name the row's label and scripts know).
  GraphDSeriesRatio(const wchar_t* tag, std::int32_t drawStyle) : GraphDSeriesOsc(OscRow_Ratio(), drawStyle) { (void)tag; }
};
