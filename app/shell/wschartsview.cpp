/*
 * Shows the open workspace store as a tree under a toolbar and keeps the pane's caption in step
 * with it. Create must come before RefreshView can connect a store; with no store open,
 * RefreshView falls back to ResetView. OnProperties passes the selected item on to the properties
 * pane.
 */
#include "app/shell/wschartsview.h"

#include <wx/sizer.h>

#include "app/shell/panetoolbars.h"
#include "app/shell/tavrinapp.h"

CWSChartsView::CWSChartsView() = default;

CWSChartsView::~CWSChartsView() {
  ZypmsgForgetTarget(this);
}

bool CWSChartsView::Create(wxWindow* parent) {
  if (!wxPanel::Create(parent, kPaneId)) return false;
  m_toolbar = new CWSChartsViewToolBar(this);
  m_tree = new CZypmsgTreeCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                               wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_EDIT_LABELS | wxTR_HIDE_ROOT);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_toolbar, 0, wxEXPAND);
  sizer->Add(m_tree, 1, wxEXPAND);
  SetSizer(sizer);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnProperties(); }, kCmdProperties);
  return true;
}

void CWSChartsView::RefreshView() {
  m_store = CTavrinApp::m_pWSpaceMgr;
  if (!m_store) {
    ResetView();
    return;
  }
  // Emptied before connecting, so no items of an earlier store remain. A root name of "Main" gives
  // the caption "Workspace Explorer - Main".
  m_tree->DeleteAllItems();
  m_tree->Connect(m_store, m_store->GetZypos(), m_tree->GetSafeHwnd(), -1, -1);
  m_caption = std::wstring(kCaption) + L" - " + m_store->GetRootname();
  if (onCaption) onCaption(m_caption);
}

void CWSChartsView::ResetView() {
  if (m_tree) m_tree->DeleteAllItems();
  m_store = nullptr;
  m_caption = kCaption;
  if (onCaption) onCaption(m_caption);
}

void CWSChartsView::OnProperties() {
  try {
    CZypropertiesWnd* pane = CZypropertiesWnd::GetDefaultWnd();
    if (!pane || !m_tree) return;
    const wxTreeItemId item = m_tree->GetSelection();
    if (!item.IsOk()) return;
    QevmsgField node = m_tree->GetItemItem(item);
    if (node.IsVoid()) return;
    // The list is cleared before m_propNode moves to another item, because it is built from that
    // member's address; a local node would be gone on return.
    pane->ClearPropList();
    m_propNode.Seat(node);
    pane->SetComboTag(m_propNode.c_name());
    pane->InitPropList(&m_propNode, nullptr);
  } catch (...) {
    Zypevent_ReportCaught(L"CWSChartsView::OnProperties");
  }
}
