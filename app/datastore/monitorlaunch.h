// The import launcher of the download-folder monitors without windows: each accepted file goes to
// its monitor's import, parsed and saved as the dialog would once the user pressed Parse and Save.
// The bulk end-of-day and shorts imports start at the market; the single data-set import runs in
// end-of-day mode with the market as its folder.
#pragma once
#include "app/datastore/monitor.h"

class QVStoreHeadlessImportLauncher : public QVStoreImportLauncher {
 public:
  // The imports report their own events (parse errors, sets not found, an unknown style); the
  // counts of the last run are kept.
  void Launch(QVStoreMonitorKind kind, QevmsgField& market, const std::wstring& path, const std::wstring& style,
              ZypmsgMgr* store) override;
  int DataSetsSaved() const { return m_saved; }
  // Price bars written; the shorts import writes into existing records and counts none.
  int BarsUpdated() const { return m_bars; }

 private:
  int m_saved = 0, m_bars = 0;
};

// The launcher the monitors of the program's store panes use: the headless one until the program
// installs its own (the dialogs); null puts the headless one back.
QVStoreImportLauncher& QVStoreProgramImportLauncher();
void QVStoreSetProgramImportLauncher(QVStoreImportLauncher* launcher);
