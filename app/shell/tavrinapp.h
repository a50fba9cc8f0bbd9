// The application's state that the store panes, dialogs and documents share: the open workspace
// store and the list of open attachment stores. No windows here: the shell's frame takes these
// over and adds its own.
//
// Threads: the user-interface thread only.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "app/shell/activeviews.h"
#include "app/shell/appsettings.h"
#include "app/shell/diagconsole.h"
#include "app/shell/filechooser.h"
#include "app/shell/opentabs.h"
#include "app/shell/wsdocument.h"
#include "halvex/holders.h"
#include "halvex/store.h"
#include "uihelpers/asker.h"

// What the application's decisions need of the windows around them. The program gives the main
// frame's and the document manager's; tests give recording fakes.
class CTavrinAppHost {
 public:
  virtual ~CTavrinAppHost() = default;
  virtual Asker& AppAsker() = 0;
  virtual void PostMainWindow(UINT message, WPARAM wParam, LPARAM lParam) = 0;
  virtual void SendMainWindow(UINT message, WPARAM wParam, LPARAM lParam) = 0;
  // Every open document that reports unsaved changes asks its own save question; false when one
  // of them was cancelled (nothing is closed then).
  virtual bool QueryCloseModifiedDocuments() = 0;
  virtual void CloseAllDocuments() = 0;
  virtual void BeginWaitCursor() {}
  virtual void EndWaitCursor() {}
  // The class library's exit: closes the main window.
  virtual void CloseMainWindow() = 0;
  // Save All: the message broadcast to every pane through the window broadcast registry, and the
  // save of every document that reports changes.
  virtual void BroadcastPanes(UINT message) = 0;
  virtual void SaveModifiedDocuments() = 0;
  // The attached files (data stores, portfolios, models, scripts maps) holding changes whose save
  // at the close would be refused, each with why; nothing is written.
  virtual std::vector<std::wstring> UnsavableAttachments() { return {}; }
};

// The command line as the program reads it: "open file" when a file is named.
struct CTavrinCommandLine {
  enum Shell { FileNew, FileOpen, FileNothing } shell = FileNew;
  std::wstring file;
  static CTavrinCommandLine Parse(int argc, const char* const* argv);
};

class CTavrinApp {
 public:
  // The open workspace: its store, attachments and tabs.
  static WorkspaceDocument m_workspace;
  // The per-user configuration store, opened on first use; owned.
  static ZypmsgMgr* m_pZypconfig;
  // Id of the application's named peer sink "Vantelo_Sink".
  static std::uint32_t m_uAppSink;
  // "Home" / "ConsoleWindow" once the configuration store is open.
  static ZYPBOOL m_bConsoleWindow;
  // The recent-file list (4 entries) and the settings it is kept in; null settings run on defaults.
  static CRecentFileList m_recent;
  static std::unique_ptr<CAppSettings> m_settings;
  // The three clipboard format ids, registered once.
  static UINT m_cfWSCharts, m_cfZURezav, m_cfEAdvisor;

  // Applies the defaults every opened workspace root gets.
  static void DeclareWorkspaceRoot(QevmsgField& root, const std::wstring& filePath);
  // The same for a workspace read from its file: what it adds and renames on the way in is no
  // change of the user's (the workspace keeps its changed flag as it was).
  static void DeclareReadWorkspaceRoot(ZypmsgMgr& ws, const std::wstring& filePath);
  // Holds the open workspace's file against the saves of other copies of the program. When another
  // copy has it open, the user is told which one and the workspace stays open here read-only: its
  // saves are refused while the other copy has it.
  static void HoldWorkspace(Asker& asker);
  // Takes a workspace named on the command line; always leaves the command as "nothing". Any
  // failure is reported and the program starts without a workspace.
  static bool PreProcessShellCommand(CTavrinCommandLine& cmd, CTavrinAppHost& host);
  // The sample workspace path beside the program ("bin" replaced by "WS&Attachments").
  static std::wstring SampleWorkspacePath(const std::wstring& programPath);
  // Puts the sample workspace into an empty recent-file list when it exists.
  static void InitMRU(const std::wstring& programPath);
  // The Exit command; false when the user cancelled, or when the workspace the user chose to save
  // was not saved (said in a message box): the program keeps running with it.
  static bool OnAppExit(CTavrinAppHost& host);
  // Saves, prints and frees the configuration store, frees the workspace, ends the peer runtime
  // and the interpreter, and closes every attachment store.
  static void ExitInstance();
  // Registers the three clipboard formats (each while its id is still 0).
  static void RegisterClipboardFormats();
  // The About box's version line and Python line.
  static std::wstring AboutVersionText();
  static std::wstring AboutPythonText();
  // The configuration store's root, opened (and migrated) on the first call; null when it could
  // be neither opened nor created. The paths default to "Vantelo.Zypconfig" and "Tavrin.Zypconfig"
  // in the user's data folder.
  static QevmsgField* GetZypconfig();
  static QevmsgField* GetZypconfig(const std::filesystem::path& current, const std::filesystem::path& older);
  // Command 33237: opens or closes the diagnostics console; the switch follows whether it is open.
  static void OnConsoleWindow(CDiagConsole& console);
  // Forgets all state (tests).
  static void ResetForTests();

  // The workspace commands. Each reports its own failures (module "CTavrinApp::OnFile...").
  static void OnFileNewWorkspace(CTavrinAppHost& host, CFileChooser& chooser);
  static void OnFileOpenWorkspace(CTavrinAppHost& host, CFileChooser& chooser);
  static void OnFileCloseWorkspace(CTavrinAppHost& host);
  static void OnFileSaveWorkspace(CTavrinAppHost& host);
  static void OnFileSaveWorkspaceAs(CTavrinAppHost& host, CFileChooser& chooser);
  static void OnFileSaveAll(CTavrinAppHost& host);
  // Recent-file entries 57616-57631.
  static void OnMRUFileHandler(CTavrinAppHost& host, UINT id);
  // Whether a workspace command is enabled now.
  static bool IsWorkspaceCommandEnabled(UINT id);
  // Opens a workspace file, leaving the current workspace once the file is known good: 0 opened,
  // 1 failed (reported; the current workspace stays).
  static int OpenWorkspace(CTavrinAppHost& host, const std::wstring& path);
  // Opens a tree file as a workspace store: raises the open's event, and refuses (closed unsaved)
  // a root that carries another kind's marker (a data store, portfolio, model, scripts map or data
  // set). A root without any kind marker gains "$Kelmws". A damaged section is shown and asked
  // about (CheckTreeFileSections).
  static ZypmsgMgr* OpenWorkspaceStore(const std::wstring& path, const wchar_t* module, Asker& asker);
};
