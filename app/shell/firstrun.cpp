/*
 * Compares the version stored in the user's settings with the running one and runs the start-up
 * wizard when none is stored or the stored one is older. The check reads the old version, writes
 * the current one, and only then decides. Settings access and the wizard come in through
 * interfaces, so the decision itself depends on neither.
 */
#include "app/shell/firstrun.h"

#include <filesystem>

#include "app/shell/appsettings.h"
#include "app/shell/tavrinapp.h"
#include "halvex/event.h"
#include "halvex/store.h"
#include "platform/text.h"

namespace {
constexpr int kErrorInvalidData = 13;
constexpr const wchar_t* kModule4User = L"CMainFrame::OnStartupWizard4User";

void Fail(const wchar_t* text, int code) {
  Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", kModule4User)->Message(L"%s", text)->HResult(code)->Throw();
}
}  // namespace

std::wstring ProgramVersionText() { return plat::wformat(L"%i.%03i.%02i", 3, 4, 0); }

int CSettingsVersionValue::Read(std::wstring& version) {
  version.clear();
  // settings held in memory only stand in for a file that exists but cannot be read: the user
  // has started the program before, so this is no first start for the wizard
  if (m_settings.Store()->GetFilename().empty()) {
    version = ProgramVersionText();
    return 0;
  }
  QevmsgObject k = m_settings.Store()->SelectObject(L"Version");
  // A missing or null item is no error: the empty text makes the caller treat this as a first
  // start.
  if (k.IsVoid()) return 0;
  const QevmsgData& d = QevmsgField(k).c_data();
  if (d.IsNull()) return 0;
  if (!hvx::IsTextType(d.c_type())) return kErrorInvalidData;
  version = d.c_wstr();
  return 0;
}

int CSettingsVersionValue::Write(const std::wstring& version) {
  // the same version again changes nothing: no save, which another running copy holding the
  // settings file would refuse
  std::wstring stored;
  // Read also reports the running version for a store without a file name, so Exists makes sure
  // the item is really there before the write is skipped.
  if (Read(stored) == 0 && stored == version && m_settings.Store()->Exists(L"Version")) return 0;
  QevmsgField k = m_settings.Store()->DeclareItem(L"Version");
  k.SetData(QevmsgData(version));
  m_settings.Store()->SetModified();
  return m_settings.Save() ? 0 : 1;
}

void RunStartupWizard(CStartupWizard& wizard, CTavrinAppHost& host) {
  if (!wizard.DoModal()) return;
  // A workspace that is already open is left alone, and an empty path means there is nothing to
  // open.
  if (!CTavrinApp::m_workspace.store && !g_strWorkspaceCopied.empty()) CTavrinApp::OpenWorkspace(host, g_strWorkspaceCopied);
}

bool IsStartupWizardEnabled() { return CTavrinApp::m_workspace.store == nullptr; }

int OnStartupWizard4User(CVersionValue& value, CStartupWizard& wizard, Asker& asker, CTavrinAppHost& host) {
  if (!wizard.IsStandardSetup()) return 0;
  Zypevent_Guard(kModule4User, [&] {
    const std::wstring mine = ProgramVersionText();
    std::wstring stored;
    // Read must come before Write, which replaces the old value. As the write precedes the
    // decision, a cancelled wizard does not come back at the next start of the same version.
    if (const int code = value.Read(stored)) Fail(L"Failed to read the Vantelo version setting", code);
    if (const int code = value.Write(mine)) Fail(L"Failed to write the Vantelo version setting", code);
    if (!stored.empty() && stored == mine) return;
    // Text order matches version order because the later parts are zero-padded: 3.004.00 sorts
    // before 3.010.00. This holds while the first number has one digit. With 3.005.00 stored, the
    // message appears once, since 3.004.00 has just been written over it.
    if (!stored.empty() && mine < stored) {
      asker.Ask(kStartupWizardCaption,
                plat::wformat(L"Previously installed version %s later than this\nrecently installed version %s "
                              L"encountered.\nAdvice\t: Setup Wizard for user skipped, it may\n\t  be run manually "
                              L"from [Help >> Start-up Wizard]\n\t  on the ribbon.",
                              stored.c_str(), mine.c_str()),
                AskButtons::OK, AskIcon::Information);
      return;
    }
    RunStartupWizard(wizard, host);
  });
  return 1;
}
