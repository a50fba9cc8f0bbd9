/*
 * Runs the shared application logic inside a wxWidgets program. OnInit starts the peer runtime,
 * reads the settings, then creates the document manager, the request sink and the frame before it
 * handles the command line. After that, work arrives as commands, through the handlers set in
 * HandleAppRows, and as thread messages, which CAppRequestSink drains in the event loop.
 * VanteloApp is also the host CTavrinApp calls back, passing those calls to the frame and the
 * documents. OnExit stops the sources of new work before ExitInstance frees the stores. A start
 * with VANTELO_STARTUP_PROBE set writes its times to the file named there and then asks to exit.
 */
#include "app/shell/tavrinwx.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>

#include <wx/cmdline.h>
#include <wx/dialog.h>
#include <wx/hyperlink.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "app/shell/activetabs.h"
#include "app/shell/activeviews.h"
#include "app/shell/commands.h"
#include "app/shell/doctemplates.h"
#include "app/shell/firstrun.h"
#include "app/shell/framecommands.h"
#include "app/shell/tabframes.h"
#include "app/shell/webview.h"
#include "app/shell/mainframe.h"
#include "app/shell/workspacepane.h"
#include "app/shell/pythonbridge.h"
#include "halvex/event.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "platform/text.h"
#include "uihelpers/apphelpers.h"
#include "uihelpers/wndbcast.h"

namespace {

// Seconds and nanoseconds joined into one count: 2 s and 5 ns give 2000000005. This clock is
// shared by the processes of one machine and ignores changes of the wall clock, so a launcher can
// subtract its own reading from the probe's.
std::uint64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(ts.tv_nsec);
}

// What the program links (its own libraries aside) and under which licence each is used.
const wchar_t* const kLinkedLicences =
    L"wxWidgets %s: wxWindows Library Licence 3.1\n"
    L"GTK 3 and GLib (through wxWidgets): GNU LGPL 2.1 or later\n"
    L"WebKitGTK (the browser tab, through wxWidgets): GNU LGPL 2.1 and BSD licences\n"
    L"Scintilla (the script editor, inside wxWidgets): Scintilla licence\n"
    L"cairo: GNU LGPL 2.1 or Mozilla Public Licence 1.1\n"
    L"Pango: GNU LGPL 2 or later\n"
    L"Fontconfig: MIT licence\n"
    L"Python 3.11: Python Software Foundation Licence 2\n"
    L"OpenSSL 3 (libcrypto): Apache Licence 2.0\n"
    L"GNU C library: GNU LGPL 2.1 or later\n"
    L"GCC runtime libraries (libstdc++, libgcc): GNU GPL 3 with the GCC Runtime Library Exception";

// Linux keeps a link to the running program here. If it cannot be read the path is empty, and the
// About box shows an empty line.
std::wstring ProgramPath() {
  std::error_code ec;
  const auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::wstring() : plat::from_utf8(p.string());
}

}  // namespace

CDiagConsoleWnd::CDiagConsoleWnd(wxWindow* parent)
    : wxFrame(parent, wxID_ANY, "Vantelo Diagnostics Console", wxDefaultPosition, wxSize(800, 400),
              wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT) {
  // Created as a child of the frame, which deletes it; the same holds for the controls of the
  // About dialog below.
  m_text = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                          wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP | wxHSCROLL);
  m_text->SetFont(wxFont(wxFontInfo(9).Family(wxFONTFAMILY_TELETYPE).FaceName("Monospace")));
}

void CDiagConsoleWnd::AppendText(const wxString& text) { m_text->AppendText(text); }

void CAboutDlg::Show(wxWindow* parent) {
  try {
    wxDialog dlg(parent, 100, "About Vantelo");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(&dlg, 1000, wxString(CTavrinApp::AboutVersionText())), 0, wxALL, 10);
    sizer->Add(new wxStaticText(&dlg, 1006, wxString(ProgramPath())), 0, wxLEFT | wxRIGHT, 10);
    sizer->Add(new wxStaticText(&dlg, 1007, "Python: " + wxString(CTavrinApp::AboutPythonText())), 0, wxALL, 10);
    sizer->Add(new wxStaticText(&dlg, wxID_ANY, "Licences of the libraries it links:"), 0, wxLEFT | wxRIGHT, 10);
    // The licence text holds one "%s", filled with the wxWidgets version in use. Further percent
    // signs in that text would have to be doubled.
    const wxString licences = wxString::Format(wxString(kLinkedLicences), wxGetLibraryVersionInfo().GetVersionString());
    sizer->Add(new wxTextCtrl(&dlg, 1008, licences, wxDefaultPosition, wxSize(560, 180),
                              wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP),
               1, wxEXPAND | wxALL, 10);
    auto* link = new wxHyperlinkCtrl(&dlg, 1005, "Vantelo on the web", wxString(kHomePage));
    // The event is not skipped, so the control does not launch a browser on its own; the address
    // goes through the program's own web-address post.
    link->Bind(wxEVT_HYPERLINK, [](wxHyperlinkEvent&) { CWndApp_PostHtmlURL(kHomePage, 1); });
    sizer->Add(link, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    sizer->Add(dlg.CreateButtonSizer(wxOK), 0, wxALL | wxALIGN_RIGHT, 10);
    dlg.SetSizerAndFit(sizer);
    dlg.ShowModal();
  } catch (...) {
    Zypevent_ReportCaught(L"CAboutDlg::OnInitDialog");
  }
}

VanteloApp::VanteloApp() {
  // Set in the constructor, so that the id is in place before OnInit runs code that could post an
  // address.
  g_uiWM_PostHtmlURL = appmsg::kReqBrowser;
  SetAppName("Vantelo");
  SetVendorName("Brellic");
}

void VanteloApp::OnInitCmdLine(wxCmdLineParser& parser) {
  wxApp::OnInitCmdLine(parser);
  // wxWidgets refuses positional arguments nobody declared. This lets one optional file name
  // through; a second one is still a command-line error.
  parser.AddParam("workspace", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
}

void VanteloApp::SaveWorkspaceAs() { CTavrinApp::OnFileSaveWorkspaceAs(*this, m_chooser); }

// The application's rows' handlers: on this application as their target.
void VanteloApp::HandleAppRows() {
  using namespace shellcmd;
  using cmdreg::State;
  // The target is looked up through wxTheApp each time a handler needs it, so no pointer to the
  // application is stored in the registry. Run and state are plain function pointers: the lambdas
  // passed in may not capture, which is why they receive the application as a parameter.
  auto app = [](cmdreg::Scope scope, UINT id, void (*run)(VanteloApp&, UINT), void (*state)(VanteloApp&, UINT, State&) = nullptr) {
    cmdreg::Handle(scope, id, cmdreg::Handler::Of<VanteloApp>([] { return dynamic_cast<VanteloApp*>(wxTheApp); }, run, state));
  };
  const cmdreg::Scope F = cmdreg::Scope::Frame;
  app(F, ID_APP_ABOUT_CMD, [](VanteloApp& a, UINT) { CAboutDlg::Show(a.m_frame); });
  app(F, ID_HELP_WIZARD, [](VanteloApp& a, UINT) { a.OnStartupWizard(); });
  app(F, ID_APP_EXIT_CMD, [](VanteloApp& a, UINT) { CTavrinApp::OnAppExit(a); });
  // Shared by the workspace rows; the id it receives tells IsWorkspaceCommandEnabled which command
  // is meant.
  auto enabling = [](VanteloApp&, UINT id, State& s) { s.enabled = CTavrinApp::IsWorkspaceCommandEnabled(id); };
  app(F, ID_FILE_NEW_WORKSPACE, [](VanteloApp& a, UINT) { CTavrinApp::OnFileNewWorkspace(a, a.m_chooser); }, enabling);
  app(F, ID_FILE_OPEN_WORKSPACE, [](VanteloApp& a, UINT) { CTavrinApp::OnFileOpenWorkspace(a, a.m_chooser); }, enabling);
  app(F, ID_FILE_CLOSE_WORKSPACE, [](VanteloApp& a, UINT) { CTavrinApp::OnFileCloseWorkspace(a); }, enabling);
  app(F, ID_FILE_SAVE_WORKSPACE, [](VanteloApp& a, UINT) { CTavrinApp::OnFileSaveWorkspace(a); }, enabling);
  app(F, ID_FILE_SAVE_WORKSPACE_AS, [](VanteloApp& a, UINT) { CTavrinApp::OnFileSaveWorkspaceAs(a, a.m_chooser); }, enabling);
  app(F, ID_FILE_SAVE_ALL, [](VanteloApp& a, UINT) { CTavrinApp::OnFileSaveAll(a); }, enabling);
  // The handler passes on the id it receives instead of the constant, because the id says which
  // recent file was chosen.
  app(F, ID_FILE_MRU_FIRST, [](VanteloApp& a, UINT id) { CTavrinApp::OnMRUFileHandler(a, id); });
  // the document rows (Save, Save As), run on the document of the tab shown
  cmdreg::HandleWith(&HandleDocumentRows);
  // a second tab on the page of the browser tab in front (the address as it shows it now)
  app(F, ID_WINDOW_NEW,
      [](VanteloApp& a, UINT) {
        if (auto* web = dynamic_cast<CTabViewWebView2*>(activetabs::Current())) {
          const std::wstring now = web->CurrentURL();
          // A page that has not yet reported an address is opened again by the address it was
          // asked for.
          OpenRequestedAddress(a, now.empty() ? web->RequestedURL() : now, false);
        }
      },
      [](VanteloApp&, UINT, State& s) { s.enabled = dynamic_cast<CTabViewWebView2*>(activetabs::Current()) != nullptr; });
  app(F, ID_CONSOLE_WINDOW_CMD, [](VanteloApp& a, UINT) { a.OnConsoleWindow(); },
      [](VanteloApp& a, UINT, State& s) { s.checked = a.m_console.IsOpen(); });
  // the shell's own tab: the browser's pop-up
  cmdreg::HandleWith(&CTabViewWebView2::HandleBrowserRows);
}

bool VanteloApp::OnInit() {
  // The base class parses the command line here; false, for example after a bad option, ends the
  // program.
  if (!wxApp::OnInit()) return false;
  try {
    // The runtime comes up first because the steps after it raise events and open stores.
    StartupZypmsg(64);
    Zypevent::Service(L"Vantelo");
  } catch (...) {
    Zypevent_ReportCaught(L"CTavrinApp::InitInstance");
    return false;
  }
  const char* allow = std::getenv("VANTELO_ALLOW_ROOT_SCRIPTS");
  // Only the exact value "1" suppresses this event; "true" or an empty value does not.
  if (IsRunAsAdministrator() && !(allow && std::string(allow) == "1")) {
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"CTavrinApp::InitInstance")
        ->Message(L"Application has been run as root (superuser privileges)")
        ->Advice(L"Python scripting has been disabled")
        ->Cancel();
  }
  // What goes wrong from here until the events list exists (settings that cannot be read) is
  // listed there. The refusal of scripts above is said when a script is first asked to run.
  Zypevent::KeepUnheardEvents();
  // The five module definitions come with the script modules; until then they stay null.
  CTavrinApp::m_settings = CAppSettings::Open(CAppSettings::DefaultPath());
  if (CTavrinApp::m_settings) CTavrinApp::m_recent.ReadList(*CTavrinApp::m_settings);
  // Has to exist before RegisterDocTemplates, which hands it to the templates it creates.
  m_docs = std::make_unique<wxDocManager>();
  CTabViewWebView2::RegisterTemplate();
  RegisterDocTemplates();
  // The view-opening requests come as thread messages of this thread; the wx loop drains them.
  m_threadSink = std::make_unique<CAppRequestSink>(CWndApp_GetMainThreadId(), *this, [this](const MSG& m) {
    // The sink exists before the frame does and the frame may go before the sink, so messages that
    // are not tab requests are dropped while there is no frame.
    if (m_frame) m_frame->WindowProc(m.message, m.wParam, m.lParam);
  });

  m_frame = new CMainFrame;
  if (!m_frame->Create(MessageBoxAsker())) {
    // A frame whose window was created has to go through wxWidgets' Destroy; one that never got a
    // window can simply be deleted.
    if (m_frame->GetHandle()) m_frame->Destroy();
    else delete m_frame;
    m_frame = nullptr;
    return false;
  }
  SetTopWindow(m_frame);
  m_frame->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& e) {
    e.Skip();
    // Destroy events of child windows travel up to the frame as well, so the object is compared
    // before the pointer is cleared. The null pointer is what the checks on m_frame elsewhere rely
    // on.
    if (e.GetEventObject() == m_frame) m_frame = nullptr;
  });
  // Installed before the message is posted near the end of OnInit, so the handler is there when it
  // arrives.
  m_frame->SetMessageHandler(appmsg::kStartupWizard, [this](WPARAM, LPARAM) { return OnStartupWizard4User(); });
  m_chooser.SetParent(m_frame);
  HandleAppRows();

  std::vector<std::string> args;
  std::vector<const char*> raw;
  for (int i = 0; i < argc; ++i) args.push_back(argv[i].utf8_string());
  // A separate loop on purpose: args may move its strings while it grows, which would leave
  // pointers taken during the first loop dangling. args also has to outlive raw.
  for (const auto& a : args) raw.push_back(a.c_str());
  CTavrinCommandLine cmd = CTavrinCommandLine::Parse(argc, raw.data());
  CTavrinApp::PreProcessShellCommand(cmd, *this);

  m_frame->Show();
  // The ribbon's paint serves as the sign that the window is visible. Skip lets the ribbon still
  // draw itself.
  m_frame->GetRibbon()->Bind(wxEVT_PAINT, [this](wxPaintEvent& e) {
    e.Skip();
    if (ProbeReady()) StartupProbe();
  });
  // A measured start that opens a workspace is not finished at its first paint. The flag holds the
  // probe back until the workspace view has its store and no requests are queued.
  if (const char* probe = std::getenv("VANTELO_STARTUP_PROBE"); probe && *probe && CTavrinApp::m_workspace.store) {
    m_probeWaitsRestore = true;
    Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
      e.Skip();
      if (!m_probeWaitsRestore || !m_frame) return;
      const bool restored = m_frame->GetWorkspaceView()->GetStore() != nullptr;
      if (!restored || (m_threadSink && m_threadSink->Pending())) {
        // Idle events stop when nothing happens; asking for more keeps this check running until
        // the restore is done.
        e.RequestMore();
        return;
      }
      m_probeWaitsRestore = false;
      // The flag was cleared just above, so the paint this causes is the one that passes
      // ProbeReady and records the time.
      m_frame->Refresh();  // the paint that shows it all
    });
  }
  // Posted so that the wizard runs from the event loop, after OnInit has returned and the window
  // is up.
  PostMainWindow(appmsg::kStartupWizard, 0, 0);
  CTavrinApp::RegisterClipboardFormats();
  CTavrinApp::m_uAppSink = ZypmsgSinkCreate(L"Vantelo_Sink");
  CTavrinApp::GetZypconfig();
  // Opening the configuration bound the switch, which may say that the console was open in an
  // earlier run. The console itself is still closed, so the toggle below opens it.
  if (CTavrinApp::m_bConsoleWindow) {
    CTavrinApp::m_bConsoleWindow = 0;
    OnConsoleWindow();
  }
  CTavrinApp::InitMRU(ProgramPath());
  WatchIdleAfterStart();
  return true;
}

// Hooks have to be added before OnInit reaches WatchIdleAfterStart: an empty list there means
// nothing is watched for the rest of the run.
std::vector<std::function<void(CMainFrame&)>>& VanteloApp::IdleAfterStartHooks() {
  static std::vector<std::function<void(CMainFrame&)>> hooks;
  return hooks;
}

void VanteloApp::WatchIdleAfterStart() {
  if (IdleAfterStartHooks().empty()) return;
  // A second of quiet after the first paint that shows the start done (workspace restored, no
  // requests queued): before a user's first click, and never in a start that is measured and left
  // at once.
  m_idleAfterStart.SetOwner(this);
  // Bound to this timer's id, so other timers of the application do not run the hooks.
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    // The window may have closed during the second of waiting.
    if (!m_frame || m_frame->IsBeingDeleted() || !m_frame->IsShown()) return;
    for (auto& hook : IdleAfterStartHooks()) hook(*m_frame);
  }, m_idleAfterStart.GetId());
  // Shared with the handler, which outlives this function. The handler stays bound, and the flag
  // makes its later calls return at once.
  auto started = std::make_shared<bool>(false);
  Bind(wxEVT_IDLE, [this, started](wxIdleEvent& e) {
    e.Skip();
    if (*started || !m_frame) return;
    // A start without a workspace has nothing to restore and counts as done.
    const bool restored = !CTavrinApp::m_workspace.store || m_frame->GetWorkspaceView()->GetStore() != nullptr;
    if (!restored || (m_threadSink && m_threadSink->Pending())) return;
    *started = true;
    m_frame->GetRibbon()->Bind(wxEVT_PAINT, [this](wxPaintEvent& paint) {
      paint.Skip();
      // Armed once: later paints neither restart the second nor run the hooks again.
      if (!m_idleAfterStartArmed) {
        m_idleAfterStartArmed = true;
        m_idleAfterStart.StartOnce(1000);
      }
    });
    // Asks for the paint the handler above waits for; an idle window might otherwise not paint
    // again.
    m_frame->GetRibbon()->Refresh();
  });
}

int VanteloApp::RegisterDocTemplates() {
  int n = 0;
  for (CTavrinDocTemplate& t : TavrinDocTemplates()) {
    // A template lacking its document or view class is left out, and OpenTemplate then reports its
    // number as a tab that cannot be opened yet.
    if (!t.docClass || !t.viewClass) continue;
    // The document manager owns the templates; m_templates only points at them, so it is not to be
    // used after OnExit resets m_docs.
    m_templates[t.number] =
        new wxDocTemplate(m_docs.get(), wxString(t.description), wxString(t.filter), "", wxString(t.extension),
                          wxString(t.document), wxString(t.view), t.docClass, t.viewClass);
    ++n;
  }
  return n;
}

bool VanteloApp::ProbeReady() const { return !m_probeWaitsRestore; }

namespace {
// The start-up probe's answers: a measurement never saves and never waits on a question.
class ProbeAsker : public Asker {
 public:
  // Picks an answer that saves nothing: at "Save workspace changes?" with Yes, No and Cancel it
  // says No, so the exit goes on and the file is left as it was.
  AskAnswer Ask(std::wstring_view, std::wstring_view, AskButtons buttons, AskIcon) override {
    switch (buttons) {
      case AskButtons::OK: return AskAnswer::OK;
      case AskButtons::OKCancel:
      case AskButtons::RetryCancel: return AskAnswer::Cancel;
      case AskButtons::YesNo:
      case AskButtons::YesNoCancel: return AskAnswer::No;
    }
    return AskAnswer::Cancel;
  }
};
}  // namespace

Asker& VanteloApp::AppAsker() {
  static ProbeAsker probe;
  // Looked up on each call; an empty value counts as not set, as it does in the other places that
  // read this variable.
  const char* path = std::getenv("VANTELO_STARTUP_PROBE");
  return path && *path ? static_cast<Asker&>(probe) : MessageBoxAsker();
}

void VanteloApp::StartupProbe() {
  if (m_probed) return;
  // Set before the variable is read, so an ordinary run looks it up at the first paint and later
  // paints return at once.
  m_probed = true;
  const char* probe = std::getenv("VANTELO_STARTUP_PROBE");
  if (!probe || !*probe) return;
  // Opened with "w", so the file starts afresh with the paint line; the exit line is appended
  // later.
  if (FILE* f = std::fopen(probe, "w")) {
    std::fprintf(f, "paint %llu\n", static_cast<unsigned long long>(MonotonicNs()));
    std::fclose(f);
  }
  // Runs after this paint has been handled. The path is copied because the pointer from getenv
  // belongs to the environment.
  CallAfter([this, path = std::string(probe)] {
    if (FILE* f = std::fopen(path.c_str(), "a")) {
      std::fprintf(f, "exit %llu\n", static_cast<unsigned long long>(MonotonicNs()));
      std::fclose(f);
    }
    // The exit takes the same command the user's Exit takes, so OnAppExit runs in full.
    if (m_frame) m_frame->PostCommand(shellcmd::ID_APP_EXIT_CMD);
  });
}

// The order matters: the timer, the console and the request sink stop first, so nothing new
// arrives while the documents and then the stores are taken down.
int VanteloApp::OnExit() {
  m_idleAfterStart.Stop();
  if (m_console.IsOpen()) m_console.Close();
  m_threadSink.reset();
  m_docs.reset();
  CTavrinApp::ExitInstance();
  return wxApp::OnExit();
}

void VanteloApp::OnConsoleWindow() {
  // The window is created at the first use and kept; later toggles show or hide the same one.
  if (!m_consoleWnd) {
    m_consoleWnd = new CDiagConsoleWnd(m_frame);
    m_consoleWnd->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
      // Closing the console's window detaches it; the program goes on.
      if (m_console.IsOpen()) OnConsoleWindow();
      // A normal close is turned into hiding, which keeps the window and its text for the next
      // opening. A close that cannot be vetoed destroys the window, and clearing the pointer makes
      // the next use build a new one.
      if (e.CanVeto()) {
        e.Veto();
        m_consoleWnd->Hide();
      } else {
        m_consoleWnd->Destroy();
        m_consoleWnd = nullptr;
      }
    });
    m_console.SetTextSink([wnd = m_consoleWnd](const std::string& text) {
      // The append is queued for the event loop instead of being done inside the sink's callback,
      // which leaves time for the window to go.
      wxTheApp->CallAfter([wnd, t = wxString::FromUTF8(text)] {
        // The window may have closed before this runs: only the open console takes text.
        auto* app = dynamic_cast<VanteloApp*>(wxTheApp);
        // The captured pointer is compared before it is used; after a forced close ConsoleWnd no
        // longer matches it and the text is dropped.
        if (app && app->ConsoleWnd() == wnd) wnd->AppendText(t);
      });
    });
  }
  CTavrinApp::OnConsoleWindow(m_console);
  // Follows the result, not the request: if the console failed to open, its window stays hidden.
  m_consoleWnd->Show(m_console.IsOpen());
}

void VanteloApp::PostMainWindow(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!m_frame) return;
  // Commands go through the frame's own command queue with the id taken from wParam; lParam is not
  // passed on.
  if (message == WM_COMMAND) m_frame->PostCommand(static_cast<UINT>(wParam));
  else PostMessage(m_frame->GetSafeHwnd(), message, wParam, lParam);
}

void VanteloApp::SendMainWindow(UINT message, WPARAM wParam, LPARAM lParam) {
  // Calls the window procedure directly, so the message has been handled when this returns.
  // OnAppExit relies on that when it closes the attachments before saving.
  if (m_frame) m_frame->WindowProc(message, wParam, lParam);
}

bool VanteloApp::QueryCloseModifiedDocuments() {
  for (wxDocument* doc : m_docs->GetDocumentsVector()) {
    if (!doc->IsModified()) continue;
    // False covers a cancelled question and also a save the user asked for that failed; either one
    // stops the exit.
    if (!doc->OnSaveModified()) return false;
    doc->Modify(false);  // answered: not asked again when it closes
  }
  return true;
}

// Forced closing: a document's refusal does not stop it, so QueryCloseModifiedDocuments has to
// come first where changes matter.
void VanteloApp::CloseAllDocuments() { m_docs->CloseDocuments(true); }

std::vector<std::wstring> VanteloApp::UnsavableAttachments() {
  return m_frame ? m_frame->Attachments().RefusedSaves() : std::vector<std::wstring>{};
}

void VanteloApp::BroadcastPanes(UINT message) {
  CWnd_BCastMessage(message, 0, 0);
  // the explorer panes are the frame's: it saves them itself
  if (message == appmsg::kSaveAllPanes && m_frame) m_frame->SaveAllPanes();
}

void VanteloApp::SaveModifiedDocuments() {
  for (wxDocument* doc : m_docs->GetDocumentsVector())
    if (doc->IsModified()) doc->Save();
}

void VanteloApp::CloseMainWindow() {
  // Forced, so the close cannot be vetoed; the questions have been asked by the time OnAppExit
  // calls this.
  if (m_frame) m_frame->Close(true);
}

std::size_t VanteloApp::DrainThreadMessages() { return m_threadSink ? m_threadSink->Drain() : 0; }

CAppRequestSink::CAppRequestSink(DWORD thread, CTabRequestHost& host, std::function<void(const MSG&)> other)
    : m_host(host), m_other(std::move(other)), m_sink(plat::MessageSink::ForThread(thread)) {
  // Without a sink for the thread no callbacks are set, and Drain returns 0.
  if (!m_sink) return;
  // runs on the posting thread: only queues the drain for the wx loop (pending calls die with us)
  m_sink->SetWakeup([this] { CallAfter([this] { Drain(); }); });
  m_sink->SetDiscard([](const MSG& m) {
    // A browser request carries a heap string in wParam. When the request is discarded unhandled,
    // nobody else frees that string.
    if (m.message == appmsg::kReqBrowser) delete reinterpret_cast<std::wstring*>(m.wParam);
  });
}

CAppRequestSink::~CAppRequestSink() {
  // unregistered first: nothing posts a wake-up while the pending calls are dropped
  m_sink.reset();
  DeletePendingEvents();
}

// Handles messages until the queue is empty, including those that arrive meanwhile, and returns
// how many it took.
std::size_t CAppRequestSink::Drain() {
  if (!m_sink) return 0;
  std::size_t n = 0;
  MSG m;
  struct Batch {
    // Resets the flag in a destructor, so it returns to 0 even when a handler throws.
    ~Batch() { g_bMoreTabRequestsQueued = 0; }
  } batch;
  while (m_sink->Get(m)) {
    ++n;
    // Set before the request is handled, so the handler can tell whether another one follows. With
    // three requests queued and none arriving, it reads 1, 1 and 0.
    g_bMoreTabRequestsQueued = m_sink->Pending() ? 1 : 0;
    // What is not a tab request goes to the fallback, which OnInit points at the frame's window
    // procedure.
    if (!HandleTabRequest(m_host, m.message, m.wParam, m.lParam) && m_other) m_other(m);
  }
  return n;
}

std::vector<ITabView*> VanteloApp::TabViews() { return AllTabViews(); }

void VanteloApp::OpenTemplate(int number, const std::wstring& path) {
  auto it = m_templates.find(number);
  // An unregistered number ends in a warning event and no tab; nothing is thrown to the caller.
  if (it == m_templates.end()) {
    Zypevent::MakeEvent(Zypevent::kWarning)
        ->Module_(L"CTavrinApp::OpenDocumentFile")
        ->Message(L"No tab of this kind can be opened yet (template %i)", number)
        ->Message(L"%s", path.c_str())
        ->Cancel();
    return;
  }
  OpenDocTemplate(it->second, path, &CTavrinApp::m_workspace);
}

void VanteloApp::OpenExternalURL(const std::wstring& url) { CWndApp_OpenExternalURL(url.c_str()); }

void VanteloApp::OpenLocalFile(const std::wstring& path) { wxLaunchDefaultApplication(wxString(path)); }

bool VanteloApp::ExternalURLSwitch() const { return g_bExternalURL != 0; }

LRESULT VanteloApp::OnStartupWizard4User() {
  // A start-up measurement exits by itself: a modal first-run box would hold it.
  if (const char* probe = std::getenv("VANTELO_STARTUP_PROBE"); probe && *probe) return 0;
  CWizardStartup wizard(this->GetTopWindow());
  // Without settings there is no stored version to compare with, so the wizard's own check gives
  // the answer.
  if (!CTavrinApp::m_settings) return wizard.IsStandardSetup() ? 1 : 0;
  CSettingsVersionValue version(*CTavrinApp::m_settings);
  // The leading colons pick the free function; without them the name would mean this method.
  return ::OnStartupWizard4User(version, wizard, MessageBoxAsker(), *this);
}

void VanteloApp::OnStartupWizard() {
  // The wizard copies the samples over files the open workspace and its stores may be reading:
  // that workspace is closed first, its save question asked; kept open, the wizard does not run.
  std::wstring was;
  if (CTavrinApp::m_workspace.store) {
    // The name is copied before the close, which takes the store away.
    was = CTavrinApp::m_workspace.store->GetFilename();
    CTavrinApp::OnFileCloseWorkspace(*this);
    // A store still there means the workspace was not closed, for example because the user
    // cancelled.
    if (CTavrinApp::m_workspace.store) return;
  }
  Zypevent_Guard(L"CMainFrame::OnStartupWizard", [&] {
    CWizardStartup wizard(this->GetTopWindow());
    RunStartupWizard(wizard, *this);
    // cancelled, or installed nothing to open: the workspace the user had comes back
    if (!CTavrinApp::m_workspace.store && !was.empty()) CTavrinApp::OpenWorkspace(*this, was);
  });
}
