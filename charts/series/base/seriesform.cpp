// Every call a series or label makes into its pane goes through here. While the pane's own
// sources are not part of this build (SERIES_PANE_PENDING), a series behaves as one without a
// pane: it holds the reference, finds no labels and has no plot area.
#include "charts/model/graphform.h"
#include "charts/series/base/graphdseries.h"

namespace {
GraphObject* AsObject(GraphForm* form) { return form; }
}  // namespace

void GraphDSeries::Attach2Form(GraphForm* form) {
  if (form) AsObject(form)->AddRef();
  if (m_pForm) AsObject(m_pForm)->Release();
  m_pForm = form;
}

#ifndef SERIES_PANE_PENDING

GraphPaneLabel* GraphDSeries::FormAttachLabel(GraphPaneLabel* label) {
  return m_pForm && label ? m_pForm->AttachLabel(label) : nullptr;
}

GraphPaneLabel* GraphDSeries::SelectLabel(const wchar_t* tag, int) {
  if (!m_pForm || !tag) return nullptr;
  for (auto pos = m_pForm->EnumLabels(); pos;) {
    GraphPaneLabel* l = m_pForm->GetNextLabel(pos);
    if (l && l->GetUniqueTag() == tag) return l;
  }
  return nullptr;
}

void GraphDSeries::ForEachOwnLabel(const std::function<void(GraphPaneLabel*)>& fn) {
  if (!m_pForm) return;
  for (auto pos = m_pForm->EnumLabels(); pos;) {
    GraphPaneLabel* l = m_pForm->GetNextLabel(pos);
    if (l && l->GetOwnerDSeries() == this) fn(l);
  }
}

CRect GraphDSeries::FormPlotRect() const { return m_pForm ? m_pForm->GetClientRectGraphIS() : CRect{}; }
CRect GraphDSeries::FormObjectRect() const { return m_pForm ? m_pForm->GetClientRect() : GetObjectRect(); }
GraphOHLCvsDSet* GraphDSeries::FormDSet() const { return m_pForm ? m_pForm->GetOHLCvsDSet() : nullptr; }

#else

GraphPaneLabel* GraphDSeries::FormAttachLabel(GraphPaneLabel*) { return nullptr; }
GraphPaneLabel* GraphDSeries::SelectLabel(const wchar_t*, int) { return nullptr; }
void GraphDSeries::ForEachOwnLabel(const std::function<void(GraphPaneLabel*)>&) {}
CRect GraphDSeries::FormPlotRect() const { return {}; }
CRect GraphDSeries::FormObjectRect() const { return GetObjectRect(); }
GraphOHLCvsDSet* GraphDSeries::FormDSet() const { return nullptr; }

#endif
