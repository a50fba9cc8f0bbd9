// The calls a series makes into its pane, as free functions: the pane's header is read only by
// paneaccess.cpp, so series code never depends on the pane's layout declarations.
#pragma once
#include <functional>

#include "uihelpers/gdihelpers.h"

class GraphForm;
class GraphObject;
class GraphPaneLabel;
class GraphOHLCvsDSet;

namespace paneaccess {
GraphObject* AsObject(GraphForm* form);
// The pane keeps the label in order and takes its own reference; null when it cannot.
GraphPaneLabel* AttachLabel(GraphForm* form, GraphPaneLabel* label);
void ForEachLabel(GraphForm* form, const std::function<void(GraphPaneLabel*)>& fn);
CRect PlotRect(GraphForm* form);
CRect ObjectRect(GraphForm* form);
GraphOHLCvsDSet* DSet(GraphForm* form);
}  // namespace paneaccess
