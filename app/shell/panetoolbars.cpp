/*
 * Builds toolbars that answer to an owner pane, and the sort popups their menu buttons drop down.
 * UpdateWindowUI asks the owner about each button and applies the answer, while TryBefore offers
 * it a click before the usual route. A menu button passes its Kind() to CreateSortMenu and hands
 * the popup to the toolbar.
 */
#include "app/shell/panetoolbars.h"

#include "app/shell/workspacepane.h"
#include "platform/ui/icons.h"

wxMenu* CreateSortMenu(const wxString& kind) {
  static const char* const kinds[] = {"WorkspaceExplorer", "DatastoreExplorer", "PortfolioExplorer",
                                      "ModellingExplorer", "ScriptsMap"};
  // The kind only decides whether there is a popup; the entries are the same for each known one.
  bool known = false;
  for (const char* k : kinds) known = known || kind == k;
  if (!known) return nullptr;
  auto* menu = new wxMenu;
  menu->AppendRadioItem(ID_SORTING_SORTALPHABETIC, "&Sort Alphabetically");
  menu->AppendRadioItem(ID_SORTING_SORTBYACCESS, "Sort by Acc&ess");
  menu->AppendRadioItem(ID_SORTING_SORTBYTYPE, "Group &Folders");
  menu->AppendRadioItem(ID_SORTING_GROUPBYTYPE, "Group T&ypes");
  return menu;
}

CPaneToolBar::CPaneToolBar(wxWindow* parent, wxWindowID id)
    : wxToolBar(parent, id, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER) {}

void CPaneToolBar::UpdateWindowUI(long) {
  wxWindow* owner = GetOwnerPane();
  if (!owner) return;
  for (std::size_t i = 0; i < GetToolsCount(); ++i) {
    const wxToolBarToolBase* tool = GetToolByPos(static_cast<int>(i));
    if (!tool || tool->IsSeparator()) continue;
    const int id = tool->GetId();
    wxUpdateUIEvent e(id);
    e.SetEventObject(this);
    e.StopPropagation();
    // Asked of the owner only: the frame's idea of the command does not count here.
    const bool handled = owner->GetEventHandler()->SafelyProcessEvent(e);
    // A state changes only where the handler set it. A command without a handler is greyed out if
    // m_disableIfNoHandler is set, and otherwise keeps its state.
    if (handled && e.GetSetEnabled()) EnableTool(id, e.GetEnabled());
    else if (!handled && m_disableIfNoHandler) EnableTool(id, false);
    if (handled && e.GetSetChecked() && tool->CanBeToggled()) ToggleTool(id, e.GetChecked());
  }
}

bool CPaneToolBar::TryBefore(wxEvent& e) {
  // m_routing stops the toolbar from sending the event to the owner again while the owner is
  // handling it. A parent as owner is skipped, since the event climbs there by itself.
  if (!m_routing && e.GetEventType() == wxEVT_TOOL) {
    wxWindow* owner = GetOwnerPane();
    if (owner && owner != GetParent()) {
      m_routing = true;
      const bool done = owner->GetEventHandler()->SafelyProcessEvent(e);
      m_routing = false;
      if (done) return true;
    }
  }
  return wxToolBar::TryBefore(e);
}

// CPaneToolBar declares no class information, so wxToolBar is named as the base.
wxIMPLEMENT_DYNAMIC_CLASS(CClassToolBar, wxToolBar);
wxIMPLEMENT_DYNAMIC_CLASS(QVStoreToolBar, wxToolBar);
wxIMPLEMENT_DYNAMIC_CLASS(CWSEAdvisorToolBar, wxToolBar);
wxIMPLEMENT_DYNAMIC_CLASS(CWSChartsViewToolBar, wxToolBar);

CWSChartsViewToolBar::CWSChartsViewToolBar(wxWindow* parent) : CPaneToolBar(parent) {
  // The button object can be a temporary: it only supplies the kind, and the toolbar keeps the
  // popup.
  CWSChartsViewMenuButton().AddTo(this, ID_SORTING_SORTALPHABETIC, "Sort");
  AddTool(CWorkspacePane::kCmdProperties, "Properties", icons::Get("document-properties", 16), "Properties of the selected item");
  Realize();
}

CWSChartsViewToolBar::~CWSChartsViewToolBar() { ZypmsgForgetTarget(this); }

wxToolBarToolBase* CWSMenuButtonBase::AddTo(wxToolBar* bar, int id, const wxString& label) const {
  wxToolBarToolBase* tool = bar->AddTool(id, label, icons::Get("sort", 16), label, wxITEM_DROPDOWN);
  // The tool takes ownership of the menu, so it is made only once the tool exists.
  if (tool) bar->SetDropdownMenu(id, CreateSortMenu(Kind()));
  return tool;
}

// Abstract because Kind() is pure; the classes below can be created by name.
wxIMPLEMENT_ABSTRACT_CLASS(CWSMenuButtonBase, wxObject);
wxIMPLEMENT_DYNAMIC_CLASS(CClassViewMenuButton, CWSMenuButtonBase);
wxIMPLEMENT_DYNAMIC_CLASS(CWSExplorerViewMenuButton, CWSMenuButtonBase);
wxIMPLEMENT_DYNAMIC_CLASS(WSDStoreViewMenuButton, CWSMenuButtonBase);
wxIMPLEMENT_DYNAMIC_CLASS(CWSChartsViewMenuButton, CWSMenuButtonBase);
wxIMPLEMENT_DYNAMIC_CLASS(CWSEAdvisorViewMenuButton, CWSMenuButtonBase);
wxIMPLEMENT_DYNAMIC_CLASS(CWSFolioViewMenuButton, CWSMenuButtonBase);
wxIMPLEMENT_DYNAMIC_CLASS(CWSModelViewMenuButton, CWSMenuButtonBase);
