// The series' calls into its pane.
#include "charts/series/base/paneaccess.h"

#include "charts/model/graphform.h"

namespace paneaccess {

// The conversion to the base class needs GraphForm's full declaration, which callers with only the
// forward declaration lack.
GraphObject* AsObject(GraphForm* form) { return form; }

GraphPaneLabel* AttachLabel(GraphForm* form, GraphPaneLabel* label) {
  return form && label ? form->AttachLabel(label) : nullptr;
}
void ForEachLabel(GraphForm* form, const std::function<void(GraphPaneLabel*)>& fn) {
  if (!form) return;
  // GetNextLabel moves pos on, and the walk ends when pos tests false; null labels are passed
  // over.
  for (auto pos = form->EnumLabels(); pos;)
    if (GraphPaneLabel* l = form->GetNextLabel(pos)) fn(l);
}
CRect PlotRect(GraphForm* form) { return form ? form->GetClientRectGraphIS() : CRect{}; }
CRect ObjectRect(GraphForm* form) { return form ? form->GetClientRect() : CRect{}; }
GraphOHLCvsDSet* DSet(GraphForm* form) { return form ? form->GetOHLCvsDSet() : nullptr; }

}  // namespace paneaccess
