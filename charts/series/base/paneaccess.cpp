// While the pane's own sources are not part of this build (SERIES_PANE_PENDING), a series
// behaves as one without a pane: it holds the reference, finds no labels and has no plot area.
#include "charts/series/base/paneaccess.h"

#include "charts/model/graphform.h"

namespace paneaccess {

GraphObject* AsObject(GraphForm* form) { return form; }

#ifndef SERIES_PANE_PENDING
GraphPaneLabel* AttachLabel(GraphForm* form, GraphPaneLabel* label) {
  return form && label ? form->AttachLabel(label) : nullptr;
}
void ForEachLabel(GraphForm* form, const std::function<void(GraphPaneLabel*)>& fn) {
  if (!form) return;
  for (auto pos = form->EnumLabels(); pos;)
    if (GraphPaneLabel* l = form->GetNextLabel(pos)) fn(l);
}
CRect PlotRect(GraphForm* form) { return form ? form->GetClientRectGraphIS() : CRect{}; }
CRect ObjectRect(GraphForm* form) { return form ? form->GetClientRect() : CRect{}; }
GraphOHLCvsDSet* DSet(GraphForm* form) { return form ? form->GetOHLCvsDSet() : nullptr; }
#else
GraphPaneLabel* AttachLabel(GraphForm*, GraphPaneLabel*) { return nullptr; }
void ForEachLabel(GraphForm*, const std::function<void(GraphPaneLabel*)>&) {}
CRect PlotRect(GraphForm*) { return {}; }
CRect ObjectRect(GraphForm*) { return {}; }
GraphOHLCvsDSet* DSet(GraphForm*) { return nullptr; }
#endif

}  // namespace paneaccess
