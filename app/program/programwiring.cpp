#include "app/program/programwiring.h"

#include <stdlib.h>

#include "app/charts/panewarmup.h"
#include "app/charts/tabohlcvs.h"
#include "app/datastore/storepane.h"
#include "app/datastore/storepanewx.h"
#include "app/datastore/zurezavview.h"
#include "app/portfolio/foliopane.h"
#include "app/portfolio/foliotabs.h"
#include "app/portfolio/foliowx.h"
#include "app/program/charttabs.h"
#include "app/program/framepanes.h"
#include "app/program/programdialogs.h"
#include "app/program/programrows.h"
#include "app/scripting/scanviewwx.h"
#include "app/scripting/scriptsmap.h"
#include "app/scripting/scriptsmapwx.h"
#include "app/scripting/scripttab.h"
#include "app/scripting/zymodules.h"
#include "app/shell/activetabs.h"
#include "app/shell/commandregistry.h"
#include "app/shell/activeviews.h"
#include "app/shell/mainframe.h"
#include "app/shell/tavrinapp.h"
#include "app/shell/tavrinwx.h"
#include "app/workspace/wschartscore.h"
#include "uihelpers/apphelpers.h"

namespace {

// The stack window of the price-chart tab shown; null when the tab shown is of another kind. The
// tab's view keeps the window.
CTabViewChartOHLCvs* ActiveChartStack() {
  auto* view = activetabs::ActiveOf<CTabViewChartOHLCvsWx>();
  return view ? view->Stack() : nullptr;
}

}  // namespace

void InstallProgramWiring() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // Nothing here draws with OpenGL; without this GTK probes it at start-up and loads the whole
  // software renderer (a quarter of the start-up time). A value the user set is kept.
  setenv("GDK_GL", "disable", 0);
  // The features' command rows, before anything reads the registry, and their handlers on the tab
  // shown (the chart tabs' with RegisterChartTabs).
  AddProgramRows();
  cmdreg::HandleWith(&CWSAdvisorScanViewWx::HandleScanRows);
  cmdreg::HandleWith(&TabViewScriptPython::HandleScriptRows);
  cmdreg::HandleWith(&CWSFolioListBase::HandleListRows);
  cmdreg::HandleWith(&CZURezavListBase::HandleListRows);
  // The workspace explorer and the attachment panes' makers.
  InstallFramePanes();
  // The explorers' pop-ups as rows of the command registry.
  for (const cmdreg::ExplorerTable& t : {qvsview::CommandTable(), wsch::CommandTable(), wsadv::CommandTable(),
                                         wsfolio::CommandTable(false), wsfolio::CommandTable(true)})
    cmdreg::AddExplorer(t);
  // Data stores get their own explorer window; the other kinds the generic one.
  CMainFrame::PaneWindowFactory() = [](CAttachPaneCore& pane, Asker& asker, wxWindow* parent,
                                       int id) -> CWSExplorerView* {
    auto* store = dynamic_cast<QVStoreView*>(&pane);
    if (!store) return nullptr;
    auto* view = new QVStoreWxPane(*store, asker);
    if (!view->Create(parent, id)) {
      delete view;
      return nullptr;
    }
    // the store's download-folder monitors hang off the pane's window and swap to the main window;
    // the pane closes its store (and so its monitors) before the window goes
    store->monitorParent = view;
    store->monitorWindow = CWndApp_GetMainWindow();
    view->Pane().hooks.enableMonitor = [store](QVStoreMonitorKind kind, bool on) { return store->EnableMonitor(kind, on); };
    // "Post as Chart" goes to the active price-chart tab, "Post as Scan Dataset" to the active scanner
    view->Pane().hooks.activeView = [] {
      return activetabs::ActiveOf<CTabViewChartOHLCvsWx>() ? 1 : activetabs::ActiveOf<CWSAdvisorScanViewWx>() ? 2 : 0;
    };
    view->Pane().hooks.postActiveView = [](UINT m, WPARAM w, LPARAM l) {
      if (m == appmsg::kSetScanDataSet) {
        if (ScriptTargets().scanner) ScriptTargets().scanner(m, w, l);
      } else if (CTabViewChartOHLCvs* stack = ActiveChartStack()) {
        if (HWND h = stack->GetSafeHwnd()) PostMessage(h, m, w, l);
      }
    };
    return view;
  };
  // The scripts-map pane and the script editor tab; the pane's runs go to the active chart tab.
  RegisterScriptingPanes();
  ScriptTargets().chartTabs = [](UINT m, WPARAM w, LPARAM l) {
    if (CTabViewChartOHLCvs* stack = ActiveChartStack())
      if (HWND h = stack->GetSafeHwnd()) PostMessage(h, m, w, l);
  };
  ScriptTargets().chartBehind = [](UINT m, WPARAM w, LPARAM l) {
    if (auto* view = activetabs::LastOf<CTabViewChartOHLCvsWx>(); view && view->Stack())
      if (HWND h = view->Stack()->GetSafeHwnd()) PostMessage(h, m, w, l);
  };
  // The portfolio and model panes and their list tabs.
  RegisterPortfolioPanes();
  // The data-set list tabs fill their two document templates.
  RegisterZURezavTemplates();
  // The price-chart tabs of the workspace's chart items, and the shell they ask.
  RegisterChartTabs();
  // The chart and workspace dialogs behind the interfaces the tabs and the explorer call.
  InstallProgramDialogs(CTavrinApp::m_workspace);
  // The program's script modules, before the interpreter's first run (not when elevated).
  ZyScripting_RegisterModules();
  // The first chart tab's pane buffers and display uploads prepared while the program is idle.
  VanteloApp::IdleAfterStartHooks().push_back([](CMainFrame& frame) {
    if (wxWindow* tabs = frame.GetTabs()) charts::WarmPanePainting(tabs, tabs->GetClientSize());
  });
}
