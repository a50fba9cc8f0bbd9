// The price-chart tab in the program: a document of the main window's templates (rows 3, 5 and
// 12) over the charts document, and a view that puts the chart stack into a tab page; and the
// shell the chart tabs ask for the main window, the active tab and the frame's state.
//
// Threads: the user-interface thread only.
#pragma once
#include <functional>
#include <memory>

#include <wx/docview.h>

#include "app/charts/wschartsdoc.h"
#include "app/shell/viewrequests.h"

class CChildFrame;
class CTabViewChartOHLCvs;

class CWSChartsDocWx : public wxDocument {
 public:
  CWSChartsDocWx();
  ~CWSChartsDocWx() override;
  // "<kind>|<position>" of a chart item of the open workspace.
  bool OnOpenDocument(const wxString& path) override;
  bool OnCloseDocument() override;
  // The chart item lives in the workspace, which saves it: nothing to ask here.
  bool IsModified() const override { return false; }
  CWSChartsDoc& Charts() { return *m_charts; }

 private:
  std::unique_ptr<CWSChartsDoc> m_charts;
  bool m_closed = false;
  wxDECLARE_DYNAMIC_CLASS(CWSChartsDocWx);
};

class CTabViewChartOHLCvsWx : public wxView, public ITabView {
 public:
  ~CTabViewChartOHLCvsWx() override;
  bool OnCreate(wxDocument* doc, long flags) override;
  void OnUpdate(wxView* sender, wxObject* hint) override;
  void OnDraw(wxDC*) override {}
  void OnActivateView(bool activate, wxView* activeView, wxView* deactiveView) override;
  bool OnClose(bool deleteWindow) override;

  // ITabView
  TabViewKind TabKind() const override { return TabViewKind::ChartOHLCvs; }
  bool TabHasDocument() const override { return GetDocument() != nullptr; }
  ZypmsgMgr* TabStore() const override;
  std::int64_t TabItemPos() const override;
  std::int64_t TabWorkspaceItemPos() const override { return TabItemPos(); }
  void ActivateTab() override;
  void CloseTab() override;

  CTabViewChartOHLCvs* Stack() const { return m_stack; }
  CWSChartsDocWx* Doc() const { return static_cast<CWSChartsDocWx*>(GetDocument()); }

 private:
  CChildFrame* m_frame = nullptr;
  CTabViewChartOHLCvs* m_stack = nullptr;
  bool m_started = false;
  wxDECLARE_DYNAMIC_CLASS(CTabViewChartOHLCvsWx);
};

// Fills the chart rows of the document templates (price charts and, through RegisterPFigureTab,
// point and figure) and installs the program's charts shell.
void RegisterChartTabs();

// Hands the frame's commands (ribbon and menus, under the frame's ids) to a chart tab's stack
// window, whose handlers take them under the chart ids; what the stack does not take goes on.
void ForwardFrameCommands(wxView& view, std::function<wxWindow*()> stack);
