// The wizard frame without its window: the set-up check, the product folders, navigation and the
// status update that runs the pages' steps, install and attach.
#include <algorithm>
#include <cerrno>
#include <cwctype>
#include <filesystem>
#include <system_error>

#include "halvex/event.h"
#include "platform/text.h"
#include "uicontrols/files/filehelpers.h"
#include "uihelpers/apphelpers.h"
#include "wizard/TavrinWizard.h"
#include "wizard/wizardpaths.h"

namespace fs = std::filesystem;

QVStartupWizardDlg::QVStartupWizardDlg(QevmsgField* workspace, wxWindow* parent, Asker* asker)
    : m_asker(asker ? *asker : MessageBoxAsker()), m_parent(parent) {
  if (workspace) m_workspace.Seat(workspace->r_Object());
  // a wizard starts afresh, whatever an earlier one in this process left behind
  g_nWizardStage = 1;
  g_bWizardForward = 1;
  g_bWorkspaceCopyPlanned = 1;
  g_strWorkspaceCopied.clear();
}

namespace {

// The root is the program's folder without a final "bin" component; a "bin" anywhere else in the
// path is an ordinary folder name.
std::wstring RootOf(const std::wstring& moduleFolder) {
  std::wstring folder = moduleFolder;
  while (folder.size() > 1 && folder.back() == L'/') folder.pop_back();
  const std::size_t slash = folder.find_last_of(L'/');
  if (slash != std::wstring::npos && slash > 0) {
    if (plat::iequals(std::wstring_view(folder).substr(slash + 1), L"bin")) return folder.substr(0, slash);
  }
  return moduleFolder;
}

bool CheckFolder(const std::wstring& folder) {
  if (CFile_Exists(folder.c_str())) return true;
  Zypevent::MakeEvent(Zypevent::kError)
      ->Module_(L"QVStartupWizardDlg::IsStandardSetup")
      ->Message(L"Non-standard Vantelo setup")
      ->Advice(L"%s", folder.c_str())
      ->Advice(L"Missing folder, sequence abandoned")
      ->Cancel();
  return false;
}

}  // namespace

int QVStartupWizardDlg::IsStandardSetup() {
  if (!m_moduleFolderSet) m_strModuleFolder = CWinApp_ModuleFolderPath();
  m_strRoot = RootOf(m_strModuleFolder);
  m_strScripts = wizpath::Scripts(m_strRoot);
  m_strAttachments = wizpath::Attachments(m_strRoot);
  const bool scripts = CheckFolder(m_strScripts);
  const bool attachments = CheckFolder(m_strAttachments);
  return scripts && attachments ? 1 : 0;
}

bool QVStartupWizardDlg::OnInitDialog() {
  bool complete = false;
  Zypevent_Guard(L"QVStartupWizardDlg::OnInitDialog", [&] {
    if (!IsStandardSetup()) return;
    m_pPage0 = std::make_unique<QVStartupWizard0Dlg>(m_asker, m_strRoot);
    m_pPage1 = std::make_unique<QVStartupWizard1Dlg>(m_asker, m_strRoot);
    m_pPage2 = std::make_unique<QVStartupWizard2Dlg>(m_asker, m_strRoot);
    m_pPage3 = std::make_unique<QVStartupWizard3Dlg>(m_asker, m_strRoot);
    m_pPagen = std::make_unique<QVStartupWizardnDlg>(m_strRoot);
    m_pPage0->OnInitDialog();
    m_pPage1->OnInitDialog();
    m_pPage2->OnInitDialog();
    m_pPage3->OnInitDialog();
    m_pPagen->OnInitDialog();
    std::wstring caption = kTemplateCaption;
    m_strTitle = caption + L" [" + CWndApp_GetUsername() + L"]";
    DoStatusUpdate();
    DoVanteloSetup();
    complete = true;
  });
  return complete;
}

void QVStartupWizardDlg::DoStatusUpdate() {
  if (!m_pPagen) return;
  auto caption = [&](int n) { m_strCaption = plat::wformat(L"%s - Page %i of 6", m_strTitle.c_str(), n); };
  m_bPrevShown = m_bNextShown = true;
  m_bPrevEnabled = true;
  m_strNext = L"Next >>";
  switch (m_nPage) {
    case 0:
      g_nWizardStage = 1;
      m_bPrevEnabled = false;
      caption(1);
      break;
    case 1:
      m_pPage0->WizardStepThru(m_pPagen.get());
      caption(2);
      break;
    case 2:
      m_pPage1->WizardStepThru(m_pPagen.get());
      caption(3);
      break;
    case 3:
      m_pPage2->WizardStepThru(m_pPagen.get());
      m_strNext = L"Preview";
      caption(4);
      break;
    case 4:
      m_pPage3->WizardStepThru(m_pPagen.get());
      m_strNext = L"Install";
      caption(5);
      break;
    default: {
      if (waitCursor) waitCursor(true);
      m_nPage = 5;
      g_nWizardStage = 4;
      m_bPrevShown = m_bNextShown = false;
      m_strCancel = L"Close";
      caption(6);
      if (onStatus) onStatus();  // the window shows page 6 of 6 while the copies run
      const int copied = RunWizardEXECUTE();
      g_nWizardStage = 5;
      const int attached = m_pPage1->RunWizardATTACH() ? m_pPage2->RunWizardATTACH(L"") : 0;
      // a failed copy is a row of its own; the install goes on past it, so the rows decide too
      const auto& rows = m_pPagen->Rows();
      const bool failedRow = std::any_of(rows.begin(), rows.end(),
                                         [](const std::wstring& r) { return r.find(L"(FAILED)") != std::wstring::npos; });
      m_nInstalled = copied && attached && !failedRow ? 1 : 0;
      if (waitCursor) waitCursor(false);
      break;
    }
  }
  if (onStatus) onStatus();
}

void QVStartupWizardDlg::OnBtnClickedPrev() {
  if (!m_pPagen || m_nPage >= 5) return;
  m_nPage = std::max(0, m_nPage - 1);
  g_bWizardForward = 0;
  g_nWizardStage = 3;
  DoStatusUpdate();
}

void QVStartupWizardDlg::OnBtnClickedNext() {
  // the install runs once: after it only Close is left
  if (!m_pPagen || m_nPage >= 5) return;
  ++m_nPage;
  g_bWizardForward = 1;
  g_nWizardStage = 1;
  DoStatusUpdate();
}

int QVStartupWizardDlg::DoVanteloSetup() {
  // the shared folder, or the user's own where it cannot be made or written (then the data-store
  // page shows that one)
  const std::wstring folders[] = {QVStartupWizard1Dlg::CommonDestination(), CWinApp_LocalAppDataFilePath(L"Vantelo"),
                                  CWinApp_LocalAppDataFilePath(L"Vantelo/WS&Attachments"),
                                  CWinApp_LocalAppDataFilePath(L"Vantelo/PythonScripts")};
  int ok = 1;
  for (const std::wstring& f : folders) {
    std::error_code ec;
    const fs::path p(plat::to_utf8(f));
    // one level each, as the product lays them out; the parents are the platform's own folders
    fs::create_directories(p.parent_path(), ec);
    ec.clear();
    if (fs::create_directory(p, ec) || (!ec && fs::is_directory(p))) continue;
    if (!ec) ec = std::make_error_code(std::errc::file_exists);
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"QVStartupWizardDlg::DoVanteloSetup")
        ->Message(L"Failed to create %s", f.c_str())
        ->HResult(ec.value())
        ->Cancel();
    ok = 0;
  }
  return ok;
}

int QVStartupWizardDlg::RunWizardEXECUTE() {
  g_nWizardStage = 4;
  QVStartupWizardPage* pages[] = {m_pPage0.get(), m_pPage1.get(), m_pPage2.get(), m_pPage3.get()};
  int result = 0;
  for (QVStartupWizardPage* p : pages) {
    if (!p) return 0;
    result = p->WizardStepThru(m_pPagen.get());
    if (!result) break;
  }
  return result;
}

int QVStartupWizardDlg::RunWizardATTACH() {
  g_nWizardStage = 5;
  if (!m_pPage1 || !m_pPage2) return 0;
  if (!m_pPage1->RunWizardATTACH()) return 0;
  return m_pPage2->RunWizardATTACH(L"") && g_nWizardStage == 5 ? 1 : 0;
}
