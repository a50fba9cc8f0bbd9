// The price-chart tab in the program: a document of the main window's templates (rows 3, 5 and
// 12) over the charts document, and a view that puts the chart stack into a tab page; and the
// shell the chart tabs ask for the main window, the active tab and the frame's state.
//
// Threads: the user-interface thread only.
#pragma once
#include <memory>

#include <wx/docview.h>

#include "app/charts/wschartsdoc.h"
#include "app/shell/activetabs.h"
#include "app/shell/commandregistry.h"
#include "app/shell/viewrequests.h"
#include "app/shell/opentabs.h"

class CChildFrame;
class CTabViewChartOHLCvs;

// The chart item lives in the workspace, which saves it: the document's changes are the
// workspace's, asked about and saved with it.
class CWSChartsDocWx : public wxDocument, public WorkspaceTab {
 public:
  CWSChartsDocWx();
  ~CWSChartsDocWx() override;
  // "<kind>|<position>" of a chart item of the open workspace.
  bool OnOpenDocument(const wxString& path) override;
  // The charts document's own flag: the workspace's changes under the chart item.
  bool IsModified() const override { return m_charts->IsModified(); }
  void Modify(bool modified) override;
  // No question of its own and nothing to write: the workspace's save keeps the item.
  bool OnSaveModified() override { return true; }
  bool Save() override { return true; }
  CWSChartsDoc& Charts() { return *m_charts; }

  // WorkspaceTab
  void WriteRestart(QevmsgField& workspaceRoot, bool active) override {
    m_charts->WriteRestartRecord(workspaceRoot, active);
  }
  bool HasWorkspaceChanges() const override { return IsModified(); }
  void WorkspaceSaved() override { Modify(false); }
  void SetWorkspace(WorkspaceDocument& workspace) override { m_charts->SetWorkspace(workspace); }

 private:
  // The flag and the title ("*" when modified) on the document and its tab.
  void ShowModified();
  std::unique_ptr<CWSChartsDoc> m_charts;
  wxDECLARE_DYNAMIC_CLASS(CWSChartsDocWx);
};

// A chart tab in the program: a view over the charts document that puts the tab's chart stack
// into a page of the main window's tabs; the stack runs the tab's commands. StackT: the tab's
// stack window.
template <typename StackT>
class ChartTabViewWx : public wxView, public ITabView, public cmdreg::FlagSource, public activetabs::CommandHolder {
 public:
  ~ChartTabViewWx() override;
  bool OnCreate(wxDocument* doc, long flags) override;
  void OnUpdate(wxView* sender, wxObject* hint) override;
  void OnDraw(wxDC*) override {}
  void OnActivateView(bool activate, wxView* activeView, wxView* deactiveView) override;
  bool OnClose(bool deleteWindow) override;
  // The tab shows the document's title ("*" when modified).
  void OnChangeFilename() override;

  // ITabView
  bool TabHasDocument() const override { return GetDocument() != nullptr; }
  ZypmsgMgr* TabStore() const override;
  std::int64_t TabItemPos() const override;
  std::int64_t TabWorkspaceItemPos() const override { return TabItemPos(); }
  IWebRefOrigin* TabWebRefOrigin() const override;
  void ActivateTab() override;
  void CloseTab() override;

  // cmdreg::FlagSource: what the chart shown holds
  void AddFlags(cmdreg::Flags& flags) const override {
    if (m_stack && m_started) m_stack->AddCommandFlags(flags);
  }

  // activetabs::CommandHolder: the stack, once built
  wxObject* CommandTarget() const override { return m_stack; }

  StackT* Stack() const { return m_stack; }
  CWSChartsDocWx* Doc() const { return static_cast<CWSChartsDocWx*>(GetDocument()); }

 protected:
  // Tells the stack; it posts the ribbon's context category and marks the workspace item.
  virtual void StackActivated(bool activate) = 0;

  CChildFrame* m_frame = nullptr;
  StackT* m_stack = nullptr;
  bool m_started = false;
  bool m_deferred = false;  // opened among queued requests: built when first shown

 private:
  // The stack made in the page and its charts built from the workspace item.
  void Build();
  bool IsShownPage() const;
};

class CTabViewChartOHLCvsWx : public ChartTabViewWx<CTabViewChartOHLCvs> {
 public:
  TabViewKind TabKind() const override { return TabViewKind::ChartOHLCvs; }

 protected:
  void StackActivated(bool activate) override;

 private:
  wxDECLARE_DYNAMIC_CLASS(CTabViewChartOHLCvsWx);
};

// Fills the chart rows of the document templates (price charts and, through RegisterPFigureTab,
// point and figure) and installs the program's charts shell.
void RegisterChartTabs();
