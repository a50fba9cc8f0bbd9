#include "app/program/pfiguretab.h"

#include "app/program/charttabs.h"

#include <wx/aui/auibook.h>
#include <wx/sizer.h>

#include "app/charts/tabpfigure.h"
#include "app/shell/activeviews.h"
#include "app/shell/doctemplates.h"
#include "app/shell/mainframe.h"
#include "app/shell/tabframes.h"
#include "app/shell/tavrinapp.h"
#include "uicontrols/props/zypropertieswnd.h"

wxIMPLEMENT_DYNAMIC_CLASS(CTabViewChartPFigureWx, wxView);

CTabViewChartPFigureWx::~CTabViewChartPFigureWx() {
  if (g_pActiveTabViewChartPFigure == this) g_pActiveTabViewChartPFigure = nullptr;
  if (g_pActiveTabView == this) g_pActiveTabView = nullptr;
  if (g_pRestartActiveView == this) g_pRestartActiveView = nullptr;
  if (m_frame) m_frame->ViewGone(this);
}

bool CTabViewChartPFigureWx::OnCreate(wxDocument* doc, long flags) {
  if (!wxView::OnCreate(doc, flags)) return false;
  CMainFrame* main = CMainFrame::Main();
  if (!main || !main->GetTabs()) return false;
  m_frame = new CChildFrame(main->GetTabs(), doc->GetUserReadableName());
  m_frame->SetView(this);
  SetFrame(m_frame);
  ForwardFrameCommands(*this, [this]() -> wxWindow* { return m_stack; });
  return true;
}

void CTabViewChartPFigureWx::OnUpdate(wxView*, wxObject*) {
  if (m_started || !Doc() || !m_frame) return;
  m_started = true;
  if (auto* book = dynamic_cast<wxAuiNotebook*>(m_frame->GetParent())) {
    const int i = book->GetPageIndex(m_frame);
    if (i != wxNOT_FOUND) book->SetPageText(static_cast<size_t>(i), Doc()->GetTitle());
  }
  wxPanel* client = m_frame->ClientArea();
  m_stack = new CTabViewChartPFigure;
  if (!m_stack->Create(client, &Doc()->Charts())) {
    m_stack->Destroy();
    m_stack = nullptr;
    return;
  }
  client->GetSizer()->Add(m_stack, 1, wxEXPAND);
  m_frame->Layout();
  m_stack->OnInitialUpdate();
}

bool CTabViewChartPFigureWx::OnClose(bool deleteWindow) {
  if (!wxView::OnClose(deleteWindow)) return false;
  // the stack goes before its document: its panes still read the document's data set
  if (m_stack) {
    m_stack->Destroy();
    m_stack = nullptr;
  }
  return true;
}

ZypmsgMgr* CTabViewChartPFigureWx::TabStore() const { return CTavrinApp::m_pWSpaceMgr; }

std::int64_t CTabViewChartPFigureWx::TabItemPos() const {
  return Doc() ? static_cast<std::int64_t>(Doc()->Charts().ItemPos()) : -1;
}

void CTabViewChartPFigureWx::ActivateTab() {
  if (m_frame) m_frame->ActivateTab();
}

void CTabViewChartPFigureWx::CloseTab() {
  if (m_frame) m_frame->CloseTab();
}

void CTabViewChartPFigureWx::OnActivateView(bool activate, wxView* activeView, wxView* deactiveView) {
  if (activate && g_pActiveTabView != this) {
    if (CZypropertiesWnd::GetDefaultWnd()) CZypropertiesWnd::EmptyDefaultWnd();
    g_pActiveTabView = this;
  }
  if (!activate && g_pActiveTabViewChartPFigure == this) g_pActiveTabViewChartPFigure = nullptr;
  if (activate) g_pActiveTabViewChartPFigure = this;
  // the stack posts the ribbon's context category and marks the workspace item itself
  if (m_stack) m_stack->OnActivateView(activate, activate ? nullptr : m_stack);
  wxView::OnActivateView(activate, activeView, deactiveView);
}

void RegisterPFigureTab() {
  for (CTavrinDocTemplate& t : TavrinDocTemplates())
    if (std::wstring(t.view) == L"CTabViewChartPFigure") {
      t.docClass = wxCLASSINFO(CWSChartsDocWx);
      t.viewClass = wxCLASSINFO(CTabViewChartPFigureWx);
    }
}
