// The chart tabs' command rows (the price chart's, the point-and-figure chart's and the stack view's
// under both): the Price Chart and Point && Figure pages, the tab pop-up's Refresh, F5. Added by
// the charts at start (AddChartTabRows); their handlers are the tabs' (HandlePriceRows,
// HandlePFigureRows) and the stack view's. The drawing tools' rows are made from the tool catalogue
// (charts/tools/dtoolkinds.h): a tool's command, texts, icon and place on the ribbon are its entry's.
//
// Threads: the user-interface thread only.
#pragma once
#include <vector>

#include "app/shell/commandregistry.h"

namespace charts {

// The rows, in the order the pages lay them out.
std::vector<cmdreg::Row> ChartTabRows();
// Adds them to the registry (once).
void AddChartTabRows();

}  // namespace charts
