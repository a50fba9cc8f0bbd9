// The script-map explorer pane's window over its core: menu 325 by item kind, the sort button,
// the commands that open, run and hand scripts on, rename in place, drags of scripts and the
// properties of the clicked item.
//
// Threads: the user-interface thread only.
#pragma once
#include <functional>

#include "app/scripting/scriptsmap.h"
#include "app/shell/wsexplorerview.h"
#include "uicontrols/props/zypropertieswnd.h"

class CWSEAdvisorPane : public CWSExplorerView {
 public:
  explicit CWSEAdvisorPane(CWSEAdvisorView& core);
  bool Create(wxWindow* parent, int id);
  CWSEAdvisorView& Map() { return m_map; }

  // Where the commands go; the program gives the application's queues, tests record.
  // (message, store, item position)
  std::function<void(UINT, WPARAM, LPARAM)> postApp;             // WM_SCRIPTPYTHONVIEW
  std::function<void(UINT, WPARAM, LPARAM)> postChartTabs;       // WM_RUNLOCALADVISOR, WM_RUNGLOBALADVISOR
  std::function<void(UINT, WPARAM, LPARAM)> postScanner;         // WM_APPSETSCANPYTHONSCRIPT
  std::function<wsadv::Env()> environment;

  // Runs a command on the selected item as the menu does.
  void RunCommand(UINT command);
  // Re-reads a folder item from the disk and shows it again.
  void RefreshItem(const wxTreeItemId& item);
  // The last property list shown (tests read it).
  const wsadv::PropList& ShownProperties() const { return m_shown; }

 private:
  wsadv::Env Env() const;
  std::uint64_t Selected(bool& isRoot, bool& any) const;
  void Post(const std::function<void(UINT, WPARAM, LPARAM)>& to, UINT message, std::uint64_t pos);
  void ShowProperties(UINT command, std::uint64_t pos);
  void Configure(UINT command, std::uint64_t pos, bool isRoot, bool any);
  void OnContext(wxContextMenuEvent& e);
  void OnMenu(wxCommandEvent& e);
  void OnUpdateUI(wxUpdateUIEvent& e);
  void OnEndLabel(wxTreeEvent& e);
  void OnActivated(wxTreeEvent& e);
  void OnBeginDrag(wxTreeEvent& e);
  void OnSelChanged(wxTreeEvent& e);
  void OnSortButton(wxCommandEvent& e);

  CWSEAdvisorView& m_map;
  SafeZypropsConfig m_props;
  wsadv::PropList m_shown;
  GUID m_tags[4]{};
};

// The context menu of one pop-up (wsadv::PopupFor), as the pane shows it: the table's texts, a
// mouse hint after a tab kept as the item's help where wx would not take it for an accelerator.
void FillScriptsMapMenu(wxMenu& menu, int popup);

// Where the run and scan commands of every scripts-map pane go (message, store, position): the
// program gives the active chart tabs and the active scanner; unset, the commands do nothing.
// chartBehind: the price-chart tab shown last, though another tab (the script editor) is in front.
struct ScriptCommandTargets {
  std::function<void(UINT, WPARAM, LPARAM)> chartTabs, scanner, chartBehind;
};
ScriptCommandTargets& ScriptTargets();

// Installs the scripts-map pane's maker for the attachment table and its window for the frame,
// and the script editor's document template.
void RegisterScriptingPanes();
