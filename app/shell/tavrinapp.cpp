/*
 * Holds the application-wide state as static members and makes the decisions around it: the
 * workspace named at start-up, the questions at exit and the per-user configuration store. Windows
 * are reached through CTavrinAppHost. Exit has two stages: OnAppExit asks while the user can still
 * refuse, then closes and saves; ExitInstance later writes the configuration and frees what is
 * left. The user's choice about the configuration passes between the two in g_keepOthersZypconfig.
 */
#include "app/shell/tavrinapp.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "halvex/event.h"
#include "platform/text.h"
#include "app/shell/pythonbridge.h"
#include "app/shell/treefiles.h"
#include "app/shell/viewrequests.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "uihelpers/apphelpers.h"
#include "uihelpers/zypclipboard.h"

WorkspaceDocument CTavrinApp::m_workspace;

// ---------------------------------------------------------------------------------------------
// Start-up, exit and the per-user stores
// ---------------------------------------------------------------------------------------------


namespace fs = std::filesystem;

int g_bMainFrameSizing = 0;
// Set by CAppRequestSink::Drain to 1 while further requests wait behind the one being handled, and
// back to 0 when the drain ends.
int g_bMoreTabRequestsQueued = 0;

ZypmsgMgr* CTavrinApp::m_pZypconfig = nullptr;
std::uint32_t CTavrinApp::m_uAppSink = 0;
ZYPBOOL CTavrinApp::m_bConsoleWindow{0};
CRecentFileList CTavrinApp::m_recent{4};
std::unique_ptr<CAppSettings> CTavrinApp::m_settings;
UINT CTavrinApp::m_cfWSCharts = 0, CTavrinApp::m_cfZURezav = 0, CTavrinApp::m_cfEAdvisor = 0;

namespace {

// Paths go through UTF-8 in both directions, so PathOf and WideOf have to stay a matching pair.
fs::path PathOf(const std::wstring& w) { return fs::path(plat::to_utf8(w)); }
std::wstring WideOf(const fs::path& p) { return plat::from_utf8(p.string()); }

// Without settings the list lives in memory for this run and nothing is written.
void SaveRecentList() {
  if (!CTavrinApp::m_settings) return;
  CTavrinApp::m_recent.WriteList(*CTavrinApp::m_settings);
  CTavrinApp::m_settings->Save();
}

}  // namespace

// The first argument that is neither empty nor a switch is the file; what follows it is ignored.
// With "-x a.Kelmws b.Kelmws" the result is FileOpen with a.Kelmws. When no file is named, shell
// keeps its default, FileNew.
CTavrinCommandLine CTavrinCommandLine::Parse(int argc, const char* const* argv) {
  CTavrinCommandLine cmd;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i] ? argv[i] : "";
    if (a.empty() || a[0] == '-') continue;  // switches belong to the toolkit
    cmd.shell = FileOpen;
    cmd.file = plat::from_utf8(a);
    break;
  }
  return cmd;
}

void CTavrinApp::DeclareWorkspaceRoot(QevmsgField& root, const std::wstring& filePath) {
  // An unnamed root takes the file's name without folder and extension: "/data/Main.Kelmws" gives
  // "Main". A name already there is kept.
  if (std::wstring(root.c_name()).empty() && !filePath.empty())
    root.c_name(WideOf(PathOf(filePath).stem()).c_str(), 0);
  QevmsgAttr& attr = root.r_Attr();
  // Attributes already present are left alone, so running this again on the same root declares
  // nothing new.
  for (const wchar_t* name : {L"$Kelmws", L"ZURezav", L"QDStore", L"WDStore", L"WSFolio", L"$Root"})
    if (!attr.Exists(name)) attr.DeclareItem(name);
}

void CTavrinApp::DeclareReadWorkspaceRoot(ZypmsgMgr& ws, const std::wstring& filePath) {
  // The flag is read before the defaults go in, because declaring them may set it. A workspace
  // that was already modified stays modified.
  const bool unchanged = !ws.IsModified();
  DeclareWorkspaceRoot(ws, filePath);
  if (unchanged) ws.SetModified(false);
}

bool CTavrinApp::PreProcessShellCommand(CTavrinCommandLine& cmd, CTavrinAppHost& host) {
  // The request is remembered before the command is overwritten with FileNothing, so the command
  // reads as handled on each way out, failures included.
  const bool open = cmd.shell == CTavrinCommandLine::FileOpen;
  cmd.shell = CTavrinCommandLine::FileNothing;
  if (!open) return true;
  try {
    m_workspace.store = OpenTreeFile(cmd.file, &host.AppAsker());
    if (!m_workspace.store) Zypevent::ThrowZypevent();
    RequireTreeFileKind(*m_workspace.store, L"$Kelmws", cmd.file, L"CTavrinApp::PreProcessShellCommand",
                        L"Invalid or corrupted Vantelo workspace file");
    CheckTreeFileSections(*m_workspace.store, cmd.file, TreeFileKindOfMarker(L"$Kelmws"), host.AppAsker(),
                          L"CTavrinApp::PreProcessShellCommand");
    // This test has to stand before DeclareReadWorkspaceRoot, which adds "$Kelmws" itself: after
    // that call the marker would be there whatever the file was.
    if (!m_workspace.store->r_Attr().Exists(L"$Kelmws"))
      Zypevent::MakeEvent(Zypevent::kError)
          ->Module_(L"CTavrinApp::PreProcessShellCommand")
          ->Message(L"%s", cmd.file.c_str())
          ->Message(L"Invalid or corrupted Vantelo workspace file")
          ->Throw();
    // Taken before the renaming loop, whose changes DeclareReadWorkspaceRoot would otherwise see
    // as already made and leave flagged. The flag is put back once both steps are done.
    const bool unchanged = !m_workspace.store->IsModified();
    QevmsgDesc& items = m_workspace.store->r_Desc();
    for (std::uint32_t i = 0; i < items.GetCount(); ++i) {
      QevmsgField item = items.GetAt(i);
      // The item is recognised by its "PrimaryCharts" child, whatever its own name is, and is then
      // called "Charts".
      if (item.r_Desc().Exists(L"PrimaryCharts")) item.c_name(L"Charts", 0);
    }
    DeclareReadWorkspaceRoot(*m_workspace.store, cmd.file);
    if (unchanged) m_workspace.store->SetModified(false);
    HoldWorkspace(host.AppAsker());
    // Posted, not sent: the frame takes the workspace up once the message loop gets to it, after
    // this function has returned.
    host.PostMainWindow(appmsg::kRefreshWorkspace, 0, 0);
    // Only a file that passed the checks above enters the recent list.
    m_recent.Add(cmd.file);
    SaveRecentList();
  } catch (...) {
    Zypevent_ReportCaught(L"CTavrinApp::PreProcessShellCommand");
    // A failure at any step drops the store that may already be open, so the program does not go
    // on with a half-accepted workspace.
    m_workspace.Free();
  }
  return true;
}

// Worked example: "/opt/app/bin/prog" has the folder "/opt/app/bin"; the added slash lets "/bin/"
// match at its end, and the result is "/opt/app/WS&Attachments/SampleWorkspace.Kelmws". A folder
// without "/bin/" is used as it is, with the sample expected beside the program.
std::wstring CTavrinApp::SampleWorkspacePath(const std::wstring& programPath) {
  std::wstring folder = WideOf(PathOf(programPath).parent_path());
  if (folder.empty() || folder.back() != L'/') folder += L'/';
  const std::wstring bin = L"/bin/";
  const std::size_t at = folder.find(bin);
  if (at != std::wstring::npos) folder.replace(at, bin.size(), L"/WS&Attachments/");
  return folder + L"SampleWorkspace.Kelmws";
}

void CTavrinApp::InitMRU(const std::wstring& programPath) {
  try {
    const std::wstring sample = SampleWorkspacePath(programPath);
    std::error_code ec;
    // An empty first entry is taken to mean an empty list. OnInit calls this after the command
    // line has been handled, so a workspace opened from there already fills that entry and the
    // sample is not added.
    if (fs::is_regular_file(PathOf(sample), ec) && m_recent.GetSize() > 0 && m_recent[0].empty()) {
      m_recent.Add(sample);
      SaveRecentList();
    }
  } catch (...) {
    Zypevent_ReportCaught(L"CTavrinApp::InitMRU");
  }
}

void CTavrinApp::HoldWorkspace(Asker& asker) {
  // Nothing to say when no workspace is open or when the hold was obtained; the rest tells the
  // user why it was not.
  if (!m_workspace.store || m_workspace.store->Hold()) return;
  Zypevent* e = Zypevent::GetZypevent();
  // The text is copied before the event is cancelled below. When the event has no message, the
  // file's own name stands in its place.
  const std::wstring where = e && e->GetMessageCount() ? e->GetMessage(0) : m_workspace.store->GetFilename();
  if (e) e->Cancel(false);
  asker.Ask(WideOf(PathOf(m_workspace.store->GetFilename()).filename()),
            where + L".\n\nIt opens here read-only: saving it is refused while it is open there. Close it there "
                    L"to change it here, or keep what you change here with Save Workspace As.",
            AskButtons::OK, AskIcon::Warning);
}

namespace {

// Set when the user chose to keep the configuration another copy of the program saved: this
// copy's is not written at its exit.
bool g_keepOthersZypconfig = false;

// A failed save at the exit keeps the program open and says so: the save's own event goes to the
// events list, and a message box tells what to do.
void SayNotSavedAtExit(CTavrinAppHost& host, const std::wstring& file) {
  Zypevent* e = Zypevent::GetZypevent();
  // Copied out first, since the next line hands the event on and it is not used after that.
  const std::wstring why = e && e->GetMessageCount() ? e->GetMessage(0) : L"the save failed";
  if (e) e->Module_(L"CTavrinApp::OnAppExit")->Cancel(true);
  host.AppAsker().Ask(WideOf(PathOf(file).filename()),
                      L"The workspace was not saved:\n" + why +
                          L"\n\nVantelo stays open. Keep your changes with Save Workspace As, or exit again and "
                          L"answer No to leave them unsaved.",
                      AskButtons::OK, AskIcon::Warning);
}

// The configuration store is saved after the window has gone (ExitInstance). When another copy
// of the program saved it since this one read it, the user is asked now, while the window is
// there, whose configuration to keep; one that cannot be written at all is said now too.
void AskAboutZypconfig(CTavrinAppHost& host) {
  ZypmsgMgr* config = CTavrinApp::m_pZypconfig;
  // Returns without a question when there is nothing to lose or nothing in the way: no store, a
  // store without a file, no changes, or a save that CheckSave finds possible.
  if (!config || config->GetFilename().empty() || !config->IsModified() || config->CheckSave()) return;
  Zypevent* e = Zypevent::GetZypevent();
  const std::wstring why = e && e->GetMessageCount() ? e->GetMessage(0) : std::wstring();
  if (e) e->Cancel(false);
  const std::wstring caption = WideOf(PathOf(config->GetFilename()).filename());
  // The cause is recognised by the words "changed on disk" in the event's first message. If that
  // wording changes where it is raised, this case falls through to the plain "cannot be saved" box
  // below and the user loses the choice.
  if (why.find(L"changed on disk") != std::wstring::npos) {
    const AskAnswer a = host.AppAsker().Ask(
        caption,
        L"Vantelo's configuration (its panes' and charts' settings) was saved by another running copy of Vantelo "
        L"since this copy read it.\n\nReplace it with the configuration of this copy? No keeps the other copy's.",
        AskButtons::YesNo, AskIcon::Question);
    // Yes lifts the objection so that the save in ExitInstance goes through; No makes ExitInstance
    // skip that save.
    if (a == AskAnswer::Yes)
      config->AllowOverwrite();
    else
      g_keepOthersZypconfig = true;
    return;
  }
  host.AppAsker().Ask(caption, L"Vantelo's configuration cannot be saved:\n" + why, AskButtons::OK, AskIcon::Warning);
  // The user has been told, so ExitInstance does not attempt the save that was just found
  // impossible.
  g_keepOthersZypconfig = true;
}

}  // namespace

// Up to the wait cursor, the steps ask and check, and a refusal returns false with the documents
// and stores still open. After it, things are closed in order: tabs recorded, documents,
// attachments, workspace saved, configuration question, workspace freed, main window. A new
// question that may stop the exit belongs in the first part.
bool CTavrinApp::OnAppExit(CTavrinAppHost& host) {
  // Stays No when the workspace has no changes, which also skips writing the tab list and saving
  // further down.
  AskAnswer answer = AskAnswer::No;
  try {
    if (m_workspace.IsModified()) {
      const std::wstring caption = WideOf(PathOf(m_workspace.store->GetFilename()).filename());
      answer = host.AppAsker().Ask(caption, L"Save workspace changes?", AskButtons::YesNoCancel, AskIcon::Question);
      if (answer == AskAnswer::Cancel) return false;
      // a save that will be refused (another copy has the workspace, it changed on disk, it is
      // read-only) is found before anything closes
      if (answer == AskAnswer::Yes && !m_workspace.store->CheckSave()) {
        SayNotSavedAtExit(host, m_workspace.store->GetFilename());
        return false;
      }
    }
    // nor an attached file's changes that another copy's save now stands in the way of
    if (const std::vector<std::wstring> refused = host.UnsavableAttachments(); !refused.empty()) {
      std::wstring list;
      for (const std::wstring& why : refused) list += L"\n" + why;
      if (host.AppAsker().Ask(L"Vantelo",
                              L"These attached files hold changes that cannot be saved:" + list +
                                  L"\n\nExit and lose those changes?\nNOTES: No keeps Vantelo open; close the other "
                                  L"copy of Vantelo, or keep the changes under another name.",
                              AskButtons::YesNo, AskIcon::Warning) != AskAnswer::Yes)
        return false;
    }
    // Unsaved edits in a tab are not thrown away behind the user's back.
    if (!host.QueryCloseModifiedDocuments()) return false;
  } catch (...) {
    Zypevent_ReportCaught(L"CTavrinApp::OnAppExit");
    // An exception while asking counts as a refusal, so the program stays open. One thrown later,
    // while closing, is reported and the exit goes on.
    return false;
  }
  host.BeginWaitCursor();
  try {
    // the tabs to reopen are read while they are open; the file is written once all has closed
    if (answer == AskAnswer::Yes && m_workspace.store)
      Zypevent_Guard(L"CTavrinApp::OnAppExit", [] { m_workspace.tabs.Write(*m_workspace.store); });
    host.CloseAllDocuments();
    // Sent, not posted: the attachments have to be closed before the workspace is saved on the
    // next line.
    host.SendMainWindow(appmsg::kCloseAttachments, 0, 0);
    if (answer == AskAnswer::Yes && m_workspace.store && !m_workspace.store->Save()) {
      // The wait cursor ends before the message box appears. By now the documents are closed, but
      // the workspace is still open and can be saved under another name.
      host.EndWaitCursor();
      SayNotSavedAtExit(host, m_workspace.store->GetFilename());
      return false;
    }
  } catch (...) {
    Zypevent_ReportCaught(L"CTavrinApp::OnAppExit");
  }
  // Asked after the workspace is settled and before the main window closes. The guard keeps a
  // failure in this question from stopping the exit.
  Zypevent_Guard(L"CTavrinApp::OnAppExit", [&] { AskAboutZypconfig(host); });
  try {
    m_workspace.Free();
  } catch (...) {
    Zypevent_ReportCaught(L"CTavrinApp::OnAppExit");
  }
  // Done even when Free threw, so later code that tests the pointer sees no workspace.
  m_workspace.store = nullptr;
  m_workspace.tabs.Closed();
  host.EndWaitCursor();
  // Last, because everything above may still need the window for messages and questions.
  host.CloseMainWindow();
  return true;
}

// Final teardown, called from VanteloApp::OnExit once the request sink and the document manager
// are gone. Stores go before CleanupZypmsg ends the runtime.
void CTavrinApp::ExitInstance() {
  if (m_pZypconfig) {
    // a store without a file stands in for one that could not be read: nothing is written; nor is
    // one unchanged here (another copy may have saved its own since)
    const fs::path file = PathOf(m_pZypconfig->GetFilename());
    std::error_code ec;
    // A missing file counts as a change. If the configuration file was deleted while the program
    // ran, it is written again even though nothing in the store was altered.
    const bool changed = m_pZypconfig->IsModified() || !fs::exists(file, ec);
    if (!g_keepOthersZypconfig && !file.empty() && changed && !m_pZypconfig->Save()) {
      if (Zypevent* e = Zypevent::GetZypevent()) e->Module_(L"CTavrinApp::ExitInstance")->Cancel();
    }
    // The switch is bound to an item inside the store, so it has to let go before the store is
    // deleted.
    m_bConsoleWindow.Unbind();
    delete m_pZypconfig;
    m_pZypconfig = nullptr;
  }
  m_workspace.Free();
  if (m_settings) {
    m_recent.WriteList(*m_settings);
    m_settings->Save();
  }
  CleanupZypmsg();
  PythonAutomation_Finalise();
  while (m_workspace.attachments.size() > 0) m_workspace.attachments.Close(m_workspace.attachments.at(0));
}

void CTavrinApp::RegisterClipboardFormats() {
  if (!m_cfWSCharts) m_cfWSCharts = Zypmsg_RegisterClipboardFormat(L"WSChartsCBFormat");
  if (!m_cfZURezav) m_cfZURezav = Zypmsg_RegisterClipboardFormat(L"ZURezavCBFormat");
  if (!m_cfEAdvisor) m_cfEAdvisor = Zypmsg_RegisterClipboardFormat(L"EAdvisorCBFormat");
}

// The patch number is padded to two digits: 3, 1 and 4 read as "3.1.04". VANTELO_RELEASE_DATE is
// joined into the format string itself, so it has to be a string literal, and a percent sign in it
// would be read as a conversion.
std::wstring CTavrinApp::AboutVersionText() {
  // the numbers come from the build, which writes the same ones into the release notes' heading
  return plat::wformat(L"Vantelo version %i.%i.%02i build %i " VANTELO_RELEASE_DATE, VANTELO_VERSION_MAJOR,
                       VANTELO_VERSION_MINOR, VANTELO_VERSION_PATCH, VANTELO_BUILD_NUMBER);
}

std::wstring CTavrinApp::AboutPythonText() {
  const std::wstring prefix = PythonAutomation_Prefix();
  return prefix.empty() ? L"Not Installed" : prefix;
}

QevmsgField* CTavrinApp::GetZypconfig() {
  if (m_pZypconfig) return m_pZypconfig;
  return GetZypconfig(PathOf(CWinApp_LocalAppDataFilePath(L"Vantelo.Zypconfig")),
                      PathOf(CWinApp_LocalAppDataFilePath(L"Tavrin.Zypconfig")));
}

// Once a store is open it is returned at once and the paths are not looked at. On the first call
// the older file is moved into place, then the store is opened, created, or kept in memory, and
// the console switch is tied to it. A failure is reported and returns null, so a later call tries
// again.
QevmsgField* CTavrinApp::GetZypconfig(const fs::path& current, const fs::path& older) {
  if (m_pZypconfig) return m_pZypconfig;
  try {
    std::error_code ec;
    const bool hasOld = fs::exists(older, ec), hasCurrent = fs::exists(current, ec);
    // With both files present the current one wins and the older is removed; an older file alone
    // is renamed. Errors land in ec and are passed over, since the steps below look at the current
    // path afresh.
    if (hasOld && hasCurrent)
      fs::remove(older, ec);
    else if (hasOld)
      fs::rename(older, current, ec);
    ZypmsgMgr* store = nullptr;
    if (SettingsFileUnreadable(current, L"CTavrinApp::GetZypconfig")) {
      store = new ZypmsgMgr(L"Vantelo");  // in memory only: the file is left as it is
    } else if (fs::exists(current, ec) && ZypmsgMgr_IsValid(current)) {
      store = ZypmsgMgr::Factory(current, 3);
    } else {
      // A damaged store is kept aside, never deleted: it holds every per-user setting.
      if (fs::exists(current, ec) && BackupDamagedStore(current, L"CTavrinApp::GetZypconfig").empty())
        Zypevent::MakeEvent(Zypevent::kError)->Message(L"%s", WideOf(current).c_str())->HResult(0)->Throw();
      store = ZypmsgMgr::Factory(current, 2, 2024, 0);
    }
    if (!store) Zypevent::ThrowZypevent();
    // The switch's value so far is offered as the item's data; from Bind on, the switch and the
    // stored item go together.
    const BOOL console = m_bConsoleWindow;
    QevmsgField item = store->DeclareItem(L"Home").DeclareItem(L"ConsoleWindow", QevmsgData(&console, sizeof console, hvx::kBool));
    m_bConsoleWindow.Bind(item);
    // Assigned last, so m_pZypconfig does not point at a store whose set-up broke off.
    m_pZypconfig = store;
  } catch (...) {
    Zypevent_ReportCaught(L"CTavrinApp::GetZypconfig");
  }
  return m_pZypconfig;
}

// A toggle: an open console is closed, a closed one opened.
void CTavrinApp::OnConsoleWindow(CDiagConsole& console) {
  try {
    // The direction comes from the console's real state, not from the stored switch, which may
    // still hold the value of an earlier run.
    m_bConsoleWindow = console.IsOpen() ? 1 : 0;
    if (m_bConsoleWindow) {
      if (!console.Close())
        Zypevent::MakeEvent(Zypevent::kError)->Message(L"FreeConsole() failed")->Throw();
    } else if (!console.Open()) {
      Zypevent::MakeEvent(Zypevent::kError)
          ->Message(L"AllocConsole() failed")
          ->Message(L"%hs", std::strerror(errno))
          ->HResult(0)
          ->Throw();
    }
  } catch (...) {
    Zypevent_ReportCaught(L"CTavrinApp::OnConsoleWindow");
  }
  // Read back from the console after success and failure alike. If Open fails, the switch returns
  // to 0 instead of claiming a console that is not there.
  m_bConsoleWindow = console.IsOpen() ? 1 : 0;
}

void CTavrinApp::ResetForTests() {
  g_keepOthersZypconfig = false;
  // Unbound before the store is deleted, and before the reset to 0 so that the reset does not go
  // to the stored item.
  m_bConsoleWindow.Unbind();
  m_bConsoleWindow = 0;
  delete m_pZypconfig;
  m_pZypconfig = nullptr;
  m_workspace.Free();
  m_recent = CRecentFileList(4);
  m_settings.reset();
  m_workspace.tabs = OpenTabs();
  m_workspace.attachments.Clear();
}
