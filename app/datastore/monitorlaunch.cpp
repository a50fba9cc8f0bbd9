/*
 * Runs the import matching a monitor's kind on one accepted file and keeps its counts, and holds
 * the one pointer that decides which launcher callers get.
 */
#include "app/datastore/monitorlaunch.h"

#include "app/datastore/raise.h"
#include "dialogs/bulk/bulkohlcv.h"
#include "dialogs/bulk/bulkshorts.h"
#include "dialogs/import/importmodel.h"

void QVStoreHeadlessImportLauncher::Launch(QVStoreMonitorKind kind, QevmsgField& market, const std::wstring& path,
                                           const std::wstring& style, ZypmsgMgr* store) {
  // Cleared first, so an import that throws leaves zeros and not the previous file's counts.
  m_saved = m_bars = 0;
  switch (kind) {
    case QVStoreMonitorKind::BulkOHLCvEoD: {
      // One bar per code, so every set updated took one bar.
      const BulkImportCounts c = CZURezavParseBulkOHLCv_Run(store, market, path, style);
      m_saved = m_bars = c.updated;
      return;
    }
    case QVStoreMonitorKind::SingleOHLCvDSets: {
      QVStoreParseOHLCvDSetModel model(store);
      model.Prepare4FolderOHLCvs(market, path, style);
      model.OnInitDialog();
      model.OnBnClickedParse();
      model.OnBnClickedSave();
      // Read only after the save, and copied because the model ends with this block.
      m_saved = model.DataSetsSaved();
      m_bars = model.BarsUpdated();
      return;
    }
    case QVStoreMonitorKind::BulkOHLCsY2Date:
      m_saved = CZURezavParseBulkShorts_Run(store, market, path, style);
      return;
  }
  // Every case above returns, so only a value outside the enumeration, such as 3, gets here.
  throw qvs::Error(L"QVStoreHeadlessImportLauncher::Launch")
      ->Message(L"No import is installed for the files of monitor[%d]", static_cast<int>(kind));
}

namespace {
QVStoreImportLauncher* g_programLauncher = nullptr;
}

// The choice is made at each call: a reference taken earlier stays with its launcher after another
// is installed.
QVStoreImportLauncher& QVStoreProgramImportLauncher() {
  static QVStoreHeadlessImportLauncher headless;
  return g_programLauncher ? *g_programLauncher : headless;
}

// Only the pointer is kept, so the caller must keep the launcher alive while it is installed or
// still referenced.
void QVStoreSetProgramImportLauncher(QVStoreImportLauncher* launcher) { g_programLauncher = launcher; }
