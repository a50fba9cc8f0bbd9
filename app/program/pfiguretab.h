// The point-and-figure tab in the program: the view of the main window's template row 4 over the
// charts document, putting the tab's chart stack into a tab page.
//
// Threads: the user-interface thread only.
#pragma once
#include <wx/docview.h>

#include "app/program/charttabs.h"

class CChildFrame;
class CTabViewChartPFigure;

class CTabViewChartPFigureWx : public wxView, public ITabView {
 public:
  ~CTabViewChartPFigureWx() override;
  bool OnCreate(wxDocument* doc, long flags) override;
  void OnUpdate(wxView* sender, wxObject* hint) override;
  void OnDraw(wxDC*) override {}
  void OnActivateView(bool activate, wxView* activeView, wxView* deactiveView) override;
  bool OnClose(bool deleteWindow) override;

  // ITabView
  TabViewKind TabKind() const override { return TabViewKind::ChartPFigure; }
  bool TabHasDocument() const override { return GetDocument() != nullptr; }
  ZypmsgMgr* TabStore() const override;
  std::int64_t TabItemPos() const override;
  std::int64_t TabWorkspaceItemPos() const override { return TabItemPos(); }
  void ActivateTab() override;
  void CloseTab() override;

  CTabViewChartPFigure* Stack() const { return m_stack; }
  CWSChartsDocWx* Doc() const { return static_cast<CWSChartsDocWx*>(GetDocument()); }

 private:
  CChildFrame* m_frame = nullptr;
  CTabViewChartPFigure* m_stack = nullptr;
  bool m_started = false;
  wxDECLARE_DYNAMIC_CLASS(CTabViewChartPFigureWx);
};

// Fills the point-and-figure row of the document templates.
void RegisterPFigureTab();
