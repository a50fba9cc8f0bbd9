// Pane toolbars and their menu buttons. A pane's toolbar asks its owner pane, not the main frame,
// whether each button is enabled or checked, so an explorer's buttons follow that explorer even
// while another pane or tab is active. The menu buttons carry each pane's sort popup.
#pragma once
#include <wx/menu.h>
#include <wx/toolbar.h>

#include "peer/Quorvan.h"

// Sort commands of every pane's sort popup.
constexpr int ID_SORTING_GROUPBYTYPE = 145, ID_SORTING_SORTALPHABETIC = 146, ID_SORTING_SORTBYTYPE = 147,
              ID_SORTING_SORTBYACCESS = 148;

// The sort popup of a pane kind ("WorkspaceExplorer", "DatastoreExplorer", "PortfolioExplorer",
// "ModellingExplorer", "ScriptsMap"); null for another name. The caller owns it.
wxMenu* CreateSortMenu(const wxString& kind);

class CPaneToolBar : public wxToolBar {
 public:
  CPaneToolBar() = default;
  CPaneToolBar(wxWindow* parent, wxWindowID id = wxID_ANY);
  // The window asked for the buttons' states; the parent when none is set.
  void SetOwnerPane(wxWindow* owner) { m_owner = owner; }
  wxWindow* GetOwnerPane() const { return m_owner ? m_owner : GetParent(); }
  // Buttons whose command no one handles are disabled when set.
  void SetDisableIfNoHandler(bool on) { m_disableIfNoHandler = on; }
  void UpdateWindowUI(long flags = wxUPDATE_UI_NONE) override;
  // Commands of the toolbar's buttons go to the owner pane first.
  bool TryBefore(wxEvent& e) override;

 private:
  wxWindow* m_owner = nullptr;
  bool m_disableIfNoHandler = true;
  bool m_routing = false;
};

// The four toolbars of the program's panes.
class CClassToolBar : public CPaneToolBar {
 public:
  using CPaneToolBar::CPaneToolBar;
  CClassToolBar() = default;
  wxDECLARE_DYNAMIC_CLASS(CClassToolBar);
};
class QVStoreToolBar : public CPaneToolBar {
 public:
  using CPaneToolBar::CPaneToolBar;
  QVStoreToolBar() = default;
  wxDECLARE_DYNAMIC_CLASS(QVStoreToolBar);
};
class CWSEAdvisorToolBar : public CPaneToolBar {
 public:
  using CPaneToolBar::CPaneToolBar;
  CWSEAdvisorToolBar() = default;
  wxDECLARE_DYNAMIC_CLASS(CWSEAdvisorToolBar);
};
// The workspace pane's toolbar is also a peer target (messages about the buttons reach it).
class CWSChartsViewToolBar : public CPaneToolBar, public ZypeerTarget {
 public:
  CWSChartsViewToolBar() = default;
  explicit CWSChartsViewToolBar(wxWindow* parent);
  ~CWSChartsViewToolBar() override;
  wxDECLARE_DYNAMIC_CLASS(CWSChartsViewToolBar);
};

// A toolbar button that drops down a pane's sort popup.
class CWSMenuButtonBase : public wxObject {
 public:
  // The popup kind of the class ("WorkspaceExplorer" ...).
  virtual wxString Kind() const = 0;
  // Adds the button to the toolbar with the id and label; the popup is made from Kind().
  wxToolBarToolBase* AddTo(wxToolBar* bar, int id, const wxString& label) const;
  wxDECLARE_ABSTRACT_CLASS(CWSMenuButtonBase);
};

#define VANTELO_MENU_BUTTON(Name, KindText)                 \
  class Name : public CWSMenuButtonBase {                   \
   public:                                                  \
    wxString Kind() const override { return KindText; }     \
    wxDECLARE_DYNAMIC_CLASS(Name);                          \
  };
VANTELO_MENU_BUTTON(CClassViewMenuButton, "PortfolioExplorer")
VANTELO_MENU_BUTTON(CWSExplorerViewMenuButton, "WorkspaceExplorer")
VANTELO_MENU_BUTTON(WSDStoreViewMenuButton, "DatastoreExplorer")
VANTELO_MENU_BUTTON(CWSChartsViewMenuButton, "WorkspaceExplorer")
VANTELO_MENU_BUTTON(CWSEAdvisorViewMenuButton, "ScriptsMap")
VANTELO_MENU_BUTTON(CWSFolioViewMenuButton, "PortfolioExplorer")
VANTELO_MENU_BUTTON(CWSModelViewMenuButton, "ModellingExplorer")
#undef VANTELO_MENU_BUTTON
