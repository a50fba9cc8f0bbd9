// The import dialogs in the program: the download monitors open them when the user accepts a
// file, and the data-set list tabs run their price-file import in them.
#pragma once
#include "app/datastore/monitor.h"

class wxWindow;

// Yes to a monitor's question opens the matching dialog, preset with the file and the parsing
// style: the bulk end-of-day import, the single import in end-of-day mode for the market, or the
// short-position import. Nothing is written until the user saves in the dialog.
class QVStoreDialogImportLauncher : public QVStoreImportLauncher {
 public:
  void Launch(QVStoreMonitorKind kind, QevmsgField& market, const std::wstring& path, const std::wstring& style,
              ZypmsgMgr* store) override;
  // The dialogs' result (1 OK, 2 Cancel) of the last launch.
  int LastResult() const { return m_result; }

 private:
  int m_result = 0;
};

// Installs the launcher for the monitors and the list tabs' import runner (idempotent).
void InstallProgramImports();
