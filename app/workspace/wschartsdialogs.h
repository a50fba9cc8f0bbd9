// The dialogs the workspace explorer opens, behind a small interface: the program installs one
// that runs the real dialogs; tests install a recording fake. Without one installed every dialog
// answers Cancel (nothing is made or changed).
#pragma once
#include <string>
#include <vector>

class QevmsgField;
class wxWindow;
class ZypmsgMgr;

class WSChartsDialogs {
 public:
  enum class Dialog {
    WorkspaceConfig,  // CWSChartsConfigDlg: item = the root's "Config", parent = the root, name = the workspace's
    FolderConfig,     // CWSChartsConfigFolderDlg: parent = the workspace root, item = the folder
    ChartOHLCvs,      // CChartOHLCvsDlg (OHLCvs and seasonal charts)
    ChartPFigure,     // CChartPFigureDlg
    EAdvisorScan,     // CWSChartsEAdvisorScanDlg
  };
  virtual ~WSChartsDialogs() = default;
  // Runs the dialog modally and answers its result (1 OK). For the three item dialogs, parent is
  // the folder and item the existing item, or a void handle for a new one: on OK the dialog has
  // appended the new item under parent and seats item on it. stores: the open attachment stores
  // the dialog may pick data sets from. owner: the explorer's window, may be null.
  virtual int Run(Dialog dialog, QevmsgField& parent, QevmsgField& item, const std::wstring& name,
                  const std::vector<ZypmsgMgr*>& stores, wxWindow* owner) = 0;
};

// The installed dialogs (null until one is installed).
WSChartsDialogs* TheWSChartsDialogs();
void SetWSChartsDialogs(WSChartsDialogs* dialogs);
