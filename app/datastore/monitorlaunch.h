// The import launcher of the single data-set monitor without windows: the single data-set import
// in end-of-day mode, on the market as its folder, parsed and saved as the dialog would once the
// user pressed Parse and Save. The bulk imports are launched by their own launchers.
#pragma once
#include "app/datastore/monitor.h"

class QVStoreSingleImportLauncher : public QVStoreImportLauncher {
 public:
  // Raises for any other monitor's file. The import reports its own events (parse errors, sets
  // not found); the counts of the last run are kept.
  void Launch(QVStoreMonitorKind kind, QevmsgField& market, const std::wstring& path, const std::wstring& style,
              ZypmsgMgr* store) override;
  int DataSetsSaved() const { return m_saved; }
  int BarsUpdated() const { return m_bars; }

 private:
  int m_saved = 0, m_bars = 0;
};
