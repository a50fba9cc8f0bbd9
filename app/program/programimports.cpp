/*
 * Turns a monitor's file into a modal import dialog chosen by kind, and installs that launcher
 * together with the list tabs' dialog runner. The two bulk kinds call Serialise() before they run;
 * the single import takes its store at construction and the market when it runs. Each result is
 * kept for LastResult().
 */
#include "app/program/programimports.h"

#include <wx/app.h>

#include "app/datastore/monitorlaunch.h"
#include "app/datastore/raise.h"
#include "app/datastore/zurezavview.h"
#include "dialogs/importui/importdlgs.h"

namespace {
wxWindow* Owner() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }
}  // namespace

void QVStoreDialogImportLauncher::Launch(QVStoreMonitorKind kind, QevmsgField& market, const std::wstring& path,
                                         const std::wstring& style, ZypmsgMgr* store) {
  // Cleared first, so a launch that throws leaves 0 and not the previous dialog's result.
  m_result = 0;
  switch (kind) {
    case QVStoreMonitorKind::BulkOHLCvEoD: {
      CZURezavParseBulkOHLCvDlg dlg(market, Owner());
      dlg.Serialise();
      m_result = dlg.DoModal(path, style, store);
      return;
    }
    case QVStoreMonitorKind::SingleOHLCvDSets: {
      QVStoreParseOHLCvDSetDlg dlg(store, Owner());
      m_result = dlg.DoModal4FolderOHLCvs(market, path, style);
      return;
    }
    case QVStoreMonitorKind::BulkOHLCsY2Date: {
      CZURezavParseBulkShortsDlg dlg(market, Owner());
      dlg.Serialise();
      m_result = dlg.DoModal(path, style, store);
      return;
    }
  }
  // Reached only by a kind without a case above.
  throw qvs::Error(L"QVStoreDialogImportLauncher::Launch")
      ->Message(L"No import is installed for the files of monitor[%d]", static_cast<int>(kind));
}

void InstallProgramImports() {
  static QVStoreDialogImportLauncher launcher;
  QVStoreSetProgramImportLauncher(&launcher);
  CZURezavListBase::ImportDialogRunner() = [](wxWindow* parent, ImportDialogModel& model) {
    return importdlg::RunModal(parent, model);
  };
}
