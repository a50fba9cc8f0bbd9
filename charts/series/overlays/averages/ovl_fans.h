// Fans of moving averages over the price pane, as rows of the indicator frame: the multiple
// moving averages (MMA: a short-term and a long-term group of periods, each group in one pen)
// and the rainbow (periods from a minimum to a maximum by a percentage step, coloured along a
// gradient). Both compute every line for each period unit in that unit's pass and draw the
// lines of the unit shown, so a change of unit needs no recalculation.
// Threads: user-interface thread only.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "charts/series/oscillators/frame/osclabel.h"
#include "charts/series/oscillators/frame/oscseries.h"

using DrawStyleMMA_e = std::int32_t;
using DrawStyleRainbow_e = std::int32_t;
using GraphLabelMMA = GraphLabelOsc;
using GraphLabelRainbow = GraphLabelOsc;
using MMAItem = OscItem;
using RainbowItem = OscItem;

// A point of a line: the bar's date and the average there.
struct MMAverItem {
  double date;
  double value;
};
using RMAverItem = MMAverItem;

// The points of one unit's lines share that unit's dates (the bars that take part: a close above
// 0); a line's value is missing where it has no point (a simple line's first bar).
struct FanLine {
  std::int32_t period = 0;
  LOGPEN pen{};        // MMA: the group's pen
  COLORREF colour = 0;  // rainbow: the gradient's colour at period / maximum
  std::vector<double> values;
};
struct FanUnit {
  std::vector<double> dates;
  std::vector<FanLine> lines;    // kept between recalculations: the value columns are reused
  std::vector<double> closes;    // scratch of a recalculation
  std::size_t Points(const FanLine& l) const;  // points of a line (values present)
};

// The periods of a list text: spaces and commas skipped, a decimal number read; a value below 1,
// or no number, ends the list ("5,10,0,20" gives 5 and 10).
std::vector<int> MMAPeriodList(const std::wstring& text);
// The rainbow's periods from lo to hi (either order) by the step (a fraction of the period; at
// least 1). Periods are held to 1..999 and the step to 0..1.
std::vector<int> RainbowPeriods(int lo, int hi, double step);
// The gradient's colour at period p of a rainbow whose largest period is hi.
COLORREF RainbowColour(int p, int hi, COLORREF from, COLORREF to);

const OscRow& OscRow_MMA();
const OscRow& OscRow_Rainbow();

// A fan series: the frame's series plus the lines per unit.
class GraphDSeriesFan : public GraphDSeriesOsc {
 public:
  GraphDSeriesFan(const OscRow& row, std::int32_t drawStyle) : GraphDSeriesOsc(row, drawStyle) {}
  const FanUnit& Lines(int unit) const { return m_units[static_cast<std::size_t>(unit >= 0 && unit <= 5 ? unit : 0)]; }
  FanUnit& Lines(int unit) { return m_units[static_cast<std::size_t>(unit >= 0 && unit <= 5 ? unit : 0)]; }

 private:
  std::array<FanUnit, 6> m_units;
};

class GraphDSeriesMMA : public GraphDSeriesFan {
 public:
  // Draw style 8 whatever is passed; calculation type 1.
  GraphDSeriesMMA(const wchar_t* /*tag "MMA"*/, DrawStyleMMA_e) : GraphDSeriesFan(OscRow_MMA(), 8) {}
};

class GraphDSeriesRainbow : public GraphDSeriesFan {
 public:
  GraphDSeriesRainbow(const wchar_t* /*tag "Rainbow"*/, DrawStyleRainbow_e) : GraphDSeriesFan(OscRow_Rainbow(), 8) {}
};
