#include "app/datastore/monitorlaunch.h"

#include "app/datastore/raise.h"
#include "dialogs/import/importmodel.h"

void QVStoreSingleImportLauncher::Launch(QVStoreMonitorKind kind, QevmsgField& market, const std::wstring& path,
                                         const std::wstring& style, ZypmsgMgr* store) {
  if (kind != QVStoreMonitorKind::SingleOHLCvDSets)
    throw qvs::Error(L"QVStoreSingleImportLauncher::Launch")
        ->Message(L"No import is installed for the files of monitor[%s]", QVStoreMonitorTable(kind).pump);
  QVStoreParseOHLCvDSetModel model(store);
  model.Prepare4FolderOHLCvs(market, path, style);
  model.OnInitDialog();
  model.OnBnClickedParse();
  model.OnBnClickedSave();
  m_saved = model.DataSetsSaved();
  m_bars = model.BarsUpdated();
}
