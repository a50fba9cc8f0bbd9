#include "app/program/programdialogs.h"

#include <wx/window.h>

#include "app/charts/chartsshell.h"
#include "app/shell/tavrinapp.h"
#include "app/workspace/wschartsdialogs.h"
#include "dialogs/charts/axisdlg.h"
#include "dialogs/charts/chartdlgs.h"
#include "dialogs/workspace/wsdlgs.h"

namespace {

OfferedStores OpenStores() {
  OfferedStores stores;
  for (std::size_t i = 0; i < g_listZypmsgMgr.size(); ++i) stores.push_back(g_listZypmsgMgr.at(i));
  return stores;
}

// A dialog over (parent, item or none): on OK a new item is the dialog's node.
template <class Dlg>
int RunNodeDialog(Dlg& dlg, QevmsgField& item, bool chartNode) {
  const int result = dlg.DoModal();
  if (result == 1 && item.IsVoid()) {
    if constexpr (requires { dlg.ChartNode(); }) {
      if (chartNode) item.Seat(dlg.ChartNode());
    } else {
      item.Seat(dlg.Node());
    }
  }
  return result;
}

class ProgramChartDialogs final : public ChartDialogLauncher {
 public:
  int Run(Dialog dialog, QevmsgField& parent, QevmsgField& item, const std::wstring& name, void* owner) override {
    auto* wnd = static_cast<wxWindow*>(owner);
    OfferedStores stores = OpenStores();
    switch (dialog) {
      case Dialog::ChartOHLCvs: {
        CChartOHLCvsDlg d(parent, item.IsVoid() ? nullptr : &item, wnd);
        d.m_pListZypmsgMgr = &stores;
        return RunNodeDialog(d, item, true);
      }
      case Dialog::ChartPFigure: {
        CChartPFigureDlg d(parent, item.IsVoid() ? nullptr : &item, wnd);
        d.m_pListZypmsgMgr = &stores;
        return RunNodeDialog(d, item, true);
      }
      case Dialog::ChartOHLCvsAxis: {
        if (item.IsVoid()) return 2;
        CChartOHLCvsAxisDlg d(parent, item, wnd);
        d.m_chartName = name;
        d.m_pListZypmsgMgr = &stores;
        return d.DoModal();
      }
    }
    return 2;
  }
};

class ProgramWorkspaceDialogs final : public WSChartsDialogs {
 public:
  int Run(Dialog dialog, QevmsgField& parent, QevmsgField& item, const std::wstring& name,
          const std::vector<ZypmsgMgr*>& offered, void* owner) override {
    auto* wnd = static_cast<wxWindow*>(owner);
    OfferedStores stores(offered.begin(), offered.end());
    switch (dialog) {
      case Dialog::WorkspaceConfig: {
        if (item.IsVoid()) return 2;
        CWSChartsConfigDlg d(item, wnd);
        d.m_workspaceName = name;
        return d.DoModal();
      }
      case Dialog::FolderConfig: {
        CWSChartsConfigFolderDlg d(parent, item.IsVoid() ? nullptr : &item, wnd);
        return RunNodeDialog(d, item, false);
      }
      case Dialog::ChartOHLCvs: {
        CChartOHLCvsDlg d(parent, item.IsVoid() ? nullptr : &item, wnd);
        d.m_pListZypmsgMgr = &stores;
        return RunNodeDialog(d, item, true);
      }
      case Dialog::ChartPFigure: {
        CChartPFigureDlg d(parent, item.IsVoid() ? nullptr : &item, wnd);
        d.m_pListZypmsgMgr = &stores;
        return RunNodeDialog(d, item, true);
      }
      case Dialog::EAdvisorScan: {
        CWSChartsEAdvisorScanDlg d(parent, item.IsVoid() ? nullptr : &item, wnd);
        d.m_pListZypmsgMgr = &stores;
        return RunNodeDialog(d, item, false);
      }
    }
    return 2;
  }
};

}  // namespace

void InstallProgramDialogs() {
  static ProgramChartDialogs charts;
  static ProgramWorkspaceDialogs workspace;
  SetChartDialogLauncher(&charts);
  SetWSChartsDialogs(&workspace);
}
