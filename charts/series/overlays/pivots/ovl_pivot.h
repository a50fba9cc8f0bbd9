// Pivot points over the price pane, as a row of the indicator frame with three label variants:
// standard, Fibonacci and DeMark levels computed from the bars of a longer period than the one
// shown (daily charts from monthly bars, weekly from quarterly, monthly and quarterly from
// yearly; yearly charts none) and drawn over the period that follows the one they come from.
// Threads: user-interface thread only.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "charts/series/oscillators/frame/osclabel.h"
#include "charts/series/oscillators/frame/oscseries.h"

using DrawStylePIVOT_e = std::int32_t;  // 2 standard, 4 Fibonacci, 8 DeMark (bits combine)
using GraphLabelPIVOT = GraphLabelOsc;
using PIVOTItem = OscItem;

// One level record: the span it is drawn over and its levels (0: not computed, never drawn).
struct PIVOTS {
  double start = 0, end = 0;
  double R3 = 0, R2 = 0, R1 = 0, PP = 0, S1 = 0, S2 = 0, S3 = 0;
};

enum PivotVariant : int { kPivotStd = 0, kPivotFib = 1, kPivotDem = 2 };

// The source unit of a shown unit's levels (0: none).
int PivotSourceUnit(int shown);
// The levels of one source bar for a variant (span left 0).
PIVOTS PivotLevels(int variant, double open, double high, double low, double close);
// The span a source bar's levels are drawn over: the next calendar period of its unit
// (yearly 1 ... daily 5, the week of seven days), from its first day to its last second.
void PivotSpan(double barDate, int sourceUnit, double& start, double& end);

const OscRow& OscRow_PIVOT();

class GraphDSeriesPIVOT : public GraphDSeriesOsc {
 public:
  GraphDSeriesPIVOT(const wchar_t* /*tag "PIVOTS"*/, DrawStylePIVOT_e style) : GraphDSeriesOsc(OscRow_PIVOT(), style) {}
  // The level list of a variant for a shown unit.
  std::vector<PIVOTS>& Levels(int variant, int unit) {
    return m_levels[static_cast<std::size_t>(variant)][static_cast<std::size_t>(unit >= 0 && unit <= 5 ? unit : 0)];
  }
  void RecalcDSet_Variant(int variant, int shownUnit);

 private:
  std::array<std::array<std::vector<PIVOTS>, 6>, 3> m_levels;
};
