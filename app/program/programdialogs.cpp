/*
 * Opens the chart and workspace dialogs by kind and hands a newly created node back through the
 * caller's item. Two launchers share the templates below: one asks the workspace for its attached
 * stores at each run, the other gets them from its caller. The modal result goes back unchanged.
 * Installing registers both launchers, then the import and stack services.
 */
#include "app/program/programdialogs.h"
#include "app/program/programimports.h"
#include "app/program/programstack.h"

#include <wx/window.h>

#include "app/charts/chartsshell.h"
#include "app/shell/wsdocument.h"
#include "app/workspace/wschartsdialogs.h"
#include "dialogs/charts/axisdlg.h"
#include "dialogs/charts/chartdlgs.h"
#include "dialogs/workspace/wsdlgs.h"

namespace {

// A dialog over (parent, item or none): on OK a new item is the dialog's node.
template <class Dlg>
int RunNodeDialog(Dlg& dlg, QevmsgField& item) {
  const int result = dlg.DoModal();
  // Only a void item, the create case, takes the dialog's node, and only on OK; after any other
  // result it stays void.
  if (result == 1 && item.IsVoid()) {
    // Decided at compile time, so a dialog class needs just one of the two accessors.
    if constexpr (requires { dlg.ChartNode(); })
      item.Seat(dlg.ChartNode());
    else
      item.Seat(dlg.Node());
  }
  return result;
}

// The chart dialogs both interfaces open: the data-set buttons offer the given stores.
template <class Dlg>
int RunChartDialog(QevmsgField& parent, QevmsgField& item, wxWindow* wnd, OfferedStores stores) {
  Dlg d(parent, item.IsVoid() ? nullptr : &item, wnd);
  // The dialog holds a pointer to the by-value parameter, which outlives d and so the whole modal
  // run.
  d.m_pListZypmsgMgr = &stores;
  return RunNodeDialog(d, item);
}

// The chart dialogs offer the workspace's attachments.
class ProgramChartDialogs final : public ChartDialogLauncher {
 public:
  explicit ProgramChartDialogs(const WorkspaceDocument& workspace) : m_workspace(workspace) {}
  int Run(Dialog dialog, QevmsgField& parent, QevmsgField& item, const std::wstring& name, wxWindow* wnd) override {
    switch (dialog) {
      case Dialog::ChartOHLCvs: return RunChartDialog<CChartOHLCvsDlg>(parent, item, wnd, m_workspace.Attached());
      case Dialog::ChartPFigure: return RunChartDialog<CChartPFigureDlg>(parent, item, wnd, m_workspace.Attached());
      case Dialog::ChartOHLCvsAxis: {
        // The axis dialog works on an existing item, so a void one opens nothing and returns 2.
        if (item.IsVoid()) return 2;
        OfferedStores stores = m_workspace.Attached();
        CChartOHLCvsAxisDlg d(parent, item, wnd);
        d.m_chartName = name;
        d.m_pListZypmsgMgr = &stores;
        return d.DoModal();
      }
    }
    return 2;
  }

 private:
  const WorkspaceDocument& m_workspace;
};

class ProgramWorkspaceDialogs final : public WSChartsDialogs {
 public:
  int Run(Dialog dialog, QevmsgField& parent, QevmsgField& item, const std::wstring& name,
          const std::vector<ZypmsgMgr*>& offered, wxWindow* wnd) override {
    const OfferedStores stores(offered.begin(), offered.end());
    switch (dialog) {
      case Dialog::WorkspaceConfig: {
        if (item.IsVoid()) return 2;
        CWSChartsConfigDlg d(item, wnd);
        d.m_workspaceName = name;
        return d.DoModal();
      }
      case Dialog::FolderConfig: {
        CWSChartsConfigFolderDlg d(parent, item.IsVoid() ? nullptr : &item, wnd);
        return RunNodeDialog(d, item);
      }
      case Dialog::ChartOHLCvs: return RunChartDialog<CChartOHLCvsDlg>(parent, item, wnd, stores);
      case Dialog::ChartPFigure: return RunChartDialog<CChartPFigureDlg>(parent, item, wnd, stores);
      case Dialog::EAdvisorScan: return RunChartDialog<CWSChartsEAdvisorScanDlg>(parent, item, wnd, stores);
    }
    return 2;
  }
};

}  // namespace

// Statics keep the registered pointers valid after the return. The first call's workspace is the
// one kept, by reference, so it must outlive the launcher.
void InstallProgramDialogs(const WorkspaceDocument& workspace) {
  static ProgramChartDialogs charts(workspace);
  static ProgramWorkspaceDialogs explorer;
  SetChartDialogLauncher(&charts);
  SetWSChartsDialogs(&explorer);
  InstallProgramImports();
  InstallProgramStackServices(workspace);
}
