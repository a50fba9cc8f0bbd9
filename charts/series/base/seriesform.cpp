// Series base: its pane.
#include "charts/series/base/graphdseries.h"
#include "charts/series/base/paneaccess.h"

// The new pane is referenced before the old one is released, so attaching the same pane again
// cannot free it in between. Null detaches.
void GraphDSeries::Attach2Form(GraphForm* form) {
  if (form) paneaccess::AsObject(form)->AddRef();
  if (m_pForm) paneaccess::AsObject(m_pForm)->Release();
  m_pForm = form;
}

GraphObject* GraphDSeries::FormObject() const { return m_pForm ? paneaccess::AsObject(m_pForm) : nullptr; }

GraphPaneLabel* GraphDSeries::FormAttachLabel(GraphPaneLabel* label) {
  return paneaccess::AttachLabel(m_pForm, label);
}

GraphPaneLabel* GraphDSeries::SelectLabel(const wchar_t* tag, int) {
  GraphPaneLabel* found = nullptr;
  if (!tag) return nullptr;
  paneaccess::ForEachLabel(m_pForm, [&](GraphPaneLabel* l) {
    // The walk cannot be stopped early, so the test on found keeps the first match.
    if (!found && l->GetUniqueTag() == tag) found = l;
  });
  return found;
}

void GraphDSeries::ForEachOwnLabel(const std::function<void(GraphPaneLabel*)>& fn) {
  paneaccess::ForEachLabel(m_pForm, [&](GraphPaneLabel* l) {
    if (l->GetOwnerDSeries() == this) fn(l);
  });
}

CRect GraphDSeries::FormPlotRect() const { return paneaccess::PlotRect(m_pForm); }
// Without a pane this falls back to the series' own rectangle, whereas FormPlotRect gives an empty
// one.
CRect GraphDSeries::FormObjectRect() const { return m_pForm ? paneaccess::ObjectRect(m_pForm) : GetObjectRect(); }
GraphOHLCvsDSet* GraphDSeries::FormDSet() const { return paneaccess::DSet(m_pForm); }
