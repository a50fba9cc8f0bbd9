// The chart tabs' command rows (the price chart's, the point-and-figure chart's and the stack view's
// under both): the Price Chart and Point && Figure pages, the tab pop-up's Refresh, F5. Added by
// the charts at start (AddChartTabRows); their handlers are the tabs' (HandlePriceRows,
// HandlePFigureRows) and the stack view's, on the stack of the chart tab shown (HandleChartRows). The drawing tools' rows are made from the tool catalogue
// (charts/tools/dtoolkinds.h): a tool's command, texts, icon and place on the ribbon are its entry's.
//
// Threads: the user-interface thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "app/shell/commandregistry.h"

namespace charts {

// What a chart tab's row is to the stack view (its Row::role): the tools and modes it keeps lists
// of, the drop-downs it answers for.
enum class ChartAct : std::uint8_t {
  Own,         // the tab's handler for this id
  StackView,   // a command the stack view handles by its id
  MenuButton,  // a drop-down button: enabled, runs nothing
  DrawingTool, HarmonicTool, CurveFit,  // arms a placing tool of kind `arg`
  Mode,        // toggles a cursor or edit mode
};
inline ChartAct ActOf(const cmdreg::Row& r) { return static_cast<ChartAct>(r.role); }

// The rows, in the order the pages lay them out.
std::vector<cmdreg::Row> ChartTabRows();
// Adds them to the registry (once).
void AddChartTabRows();

}  // namespace charts
