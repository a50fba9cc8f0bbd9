// The wx application that runs CTavrinApp's start-up and exit: the document manager with the
// template table, the main frame, the About box and the diagnostics console window.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <wx/app.h>
#include <wx/docview.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "app/shell/activetabs.h"
#include "app/shell/tavrinapp.h"
#include "app/shell/viewrequests.h"
#include "app/shell/wxfilechooser.h"
#include "platform/msgsink.h"

class CMainFrame;

// The application thread's message sink for the view-opening requests: anyone posts to the thread
// (PostThreadMessage) from any thread; the wx loop drains the queue, hands each request to the tab
// matcher and anything else to `other`. Requests still queued when it goes are freed.
class CAppRequestSink : public wxEvtHandler {
 public:
  CAppRequestSink(DWORD thread, CTabRequestHost& host, std::function<void(const MSG&)> other);
  ~CAppRequestSink() override;
  bool IsOpen() const { return m_sink != nullptr; }
  std::size_t Pending() const { return m_sink ? m_sink->Pending() : 0; }
  // Handles what is queued now; the number of messages taken.
  std::size_t Drain();

 private:
  CTabRequestHost& m_host;
  std::function<void(const MSG&)> m_other;
  std::unique_ptr<plat::MessageSink> m_sink;
};

// The window the diagnostics console writes into.
class CDiagConsoleWnd : public wxFrame {
 public:
  explicit CDiagConsoleWnd(wxWindow* parent);
  void AppendText(const wxString& text);
  wxTextCtrl* Text() const { return m_text; }

 private:
  wxTextCtrl* m_text;
};

class CAboutDlg {
 public:
  // Shows the About box (modal).
  static void Show(wxWindow* parent);
  static constexpr const wchar_t* kHomePage = L"https://www.brellic.com/vantelo";
};

class VanteloApp : public wxApp, public CTavrinAppHost, public CTabRequestHost {
 public:
  VanteloApp();
  bool OnInit() override;
  // The command line may name a workspace file to open.
  void OnInitCmdLine(wxCmdLineParser& parser) override;
  int OnExit() override;

  CMainFrame* GetMainFrame() const { return m_frame; }
  wxDocManager* GetDocManager() const { return m_docs.get(); }
  CDiagConsole& Console() { return m_console; }
  CDiagConsoleWnd* ConsoleWnd() const { return m_consoleWnd; }
  void OnConsoleWindow();
  // Saves the workspace under a name the user chooses.
  void SaveWorkspaceAs();
  static void HandleAppRows();
  // Registers the rows of the template table that have their classes; returns how many.
  int RegisterDocTemplates();

  // CTavrinAppHost
  Asker& AppAsker() override;
  void PostMainWindow(UINT message, WPARAM wParam, LPARAM lParam) override;
  void SendMainWindow(UINT message, WPARAM wParam, LPARAM lParam) override;
  bool QueryCloseModifiedDocuments() override;
  void CloseAllDocuments() override;
  std::vector<std::wstring> UnsavableAttachments() override;
  void BeginWaitCursor() override { wxBeginBusyCursor(); }
  void EndWaitCursor() override {
    if (wxIsBusy()) wxEndBusyCursor();
  }
  void CloseMainWindow() override;
  void BroadcastPanes(UINT message) override;
  void SaveModifiedDocuments() override;

  // CTabRequestHost: the view-opening requests posted to this thread.
  std::vector<ITabView*> TabViews() override;
  void OpenTemplate(int number, const std::wstring& path) override;
  void OpenExternalURL(const std::wstring& url) override;
  void OpenLocalFile(const std::wstring& path) override;
  Asker& RequestAsker() override { return MessageBoxAsker(); }
  bool ExternalURLSwitch() const override;
  // Handles what is queued on the application thread's message sink now.
  std::size_t DrainThreadMessages();
  // The first-run check (WM_APP + 288) and the wizard command.
  LRESULT OnStartupWizard4User();
  void OnStartupWizard();
  // Run once, in order, when the program has been idle for a moment after start-up (its first
  // frame painted, the workspace restored): work that would otherwise fall on a first use. Not
  // run when the program is gone by then.
  static std::vector<std::function<void(CMainFrame&)>>& IdleAfterStartHooks();

 private:
  void StartupProbe();
  bool ProbeReady() const;
  std::unique_ptr<wxDocManager> m_docs;
  CMainFrame* m_frame = nullptr;
  CDiagConsole m_console;
  CDiagConsoleWnd* m_consoleWnd = nullptr;
  CWxFileChooser m_chooser;
  bool m_probed = false;
  // The start-up probe with a workspace named: its paint counts once the restore is done and the
  // tabs it asked for are open.
  bool m_probeWaitsRestore = false;
  void WatchIdleAfterStart();
  bool m_idleAfterStartArmed = false;
  wxTimer m_idleAfterStart;
  std::unique_ptr<CAppRequestSink> m_threadSink;
  std::map<int, wxDocTemplate*> m_templates;
};

wxDECLARE_APP(VanteloApp);
