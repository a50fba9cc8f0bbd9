// The first-run check: on every start the version that last ran for this user decides whether the
// start-up wizard runs. The version lives as "Version" at the top of the per-user settings store.
//
// The wizard itself is TavrinWizard's QVStartupWizardDlg; CWizardStartup hands it to the check.
//
// Threads: the user-interface thread only.
#pragma once
#include <string>

#include "uihelpers/asker.h"
#include "wizard/TavrinWizard.h"

class CAppSettings;
class CTavrinAppHost;

// This program's version text, "%i.%03i.%02i": 3.004.00.
std::wstring ProgramVersionText();

// The stored version: Read gives 0 with the text (empty when there is none), or an error code (13
// for a value that is not text); Write gives 0 or an error code.
class CVersionValue {
 public:
  virtual ~CVersionValue() = default;
  virtual int Read(std::wstring& version) = 0;
  virtual int Write(const std::wstring& version) = 0;
};

// "Version" of the settings store (written to disk at once).
class CSettingsVersionValue : public CVersionValue {
 public:
  explicit CSettingsVersionValue(CAppSettings& settings) : m_settings(settings) {}
  int Read(std::wstring& version) override;
  int Write(const std::wstring& version) override;

 private:
  CAppSettings& m_settings;
};

// The wizard as the check sees it.
class CStartupWizard {
 public:
  virtual ~CStartupWizard() = default;
  virtual bool IsStandardSetup() = 0;
  // Runs modally; true when it completed.
  virtual bool DoModal() = 0;
};

// The caption of the check's own messages.
inline constexpr const wchar_t* kStartupWizardCaption = L"Setup Wizard";

// The start-up wizard (g_strWorkspaceCopied names the workspace its install copied). The program
// folder is the running program's unless one is given.
class CWizardStartup : public CStartupWizard {
 public:
  explicit CWizardStartup(wxWindow* parent = nullptr, const std::wstring& programFolder = {}) : m_dlg(nullptr, parent) {
    if (!programFolder.empty()) m_dlg.SetModuleFolder(programFolder);
  }
  bool IsStandardSetup() override { return m_dlg.IsStandardSetup() != 0; }
  bool DoModal() override { return m_dlg.DoModal() != -1; }

 private:
  QVStartupWizardDlg m_dlg;
};

// WM_APP + 288: 0 when the setup is not a standard one (nothing touched), else 1 (also after a
// failure, which is reported). The version is written before the decision; a wizard that runs
// goes through RunStartupWizard.
int OnStartupWizard4User(CVersionValue& version, CStartupWizard& wizard, Asker& asker, CTavrinAppHost& host);

// Runs the wizard; when it completed and no workspace is open, opens the one it installed.
void RunStartupWizard(CStartupWizard& wizard, CTavrinAppHost& host);
// Command 40470 is enabled only while no workspace is open.
bool IsStartupWizardEnabled();
