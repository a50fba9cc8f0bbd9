// ZypeerService: runs one hub as a systemd service (daemon mode, stopped by SIGTERM) or in the
// foreground with a small text menu, and installs or removes itself as a systemd unit.
//
// Service mode: Startup plays the service dispatcher: it turns SIGTERM and SIGINT into the stop
// control, calls the program's service main (which forwards to Service) and returns once the hub
// has ended. Status changes are told to systemd through $NOTIFY_SOCKET when it is set (the unit is
// Type=notify). While running as a service, reported events go to syslog.
//
// Install writes "<name>.service" into the unit folder (default $XDG_CONFIG_HOME/systemd/user, else
// ~/.config/systemd/user; SetUnitFolder changes it), whole and atomically; Remove deletes it.
//
// Threads: one service object per process, driven from the main thread; controls arrive on the
// signal watcher thread. Failures: kept as the thread's last event (SetLast) and returned as 0 or
// an errno value, as each function says.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "halvex/halvex.h"

class ZypeerHub;

class ZypeerService {
 public:
  using ServiceMainFn = void (*)(unsigned long argc, wchar_t** argv);
  using CtrlHandlerFn = void (*)(unsigned long control);

  // Service states and controls.
  enum : std::uint32_t {
    kStopped = 1,
    kStartPending = 2,
    kStopPending = 3,
    kRunning = 4,
    kContinuePending = 5,
    kPausePending = 6,
    kPaused = 7,
  };
  enum : std::uint32_t { kCtrlStop = 1, kCtrlPause = 2, kCtrlContinue = 3, kCtrlInterrogate = 4, kCtrlShutdown = 5 };

  struct Status {
    std::uint32_t type = 0x30;
    std::uint32_t currentState = kStartPending;
    std::uint32_t controlsAccepted = 7;
    std::uint32_t exitCode = 0;
    std::uint32_t specificExitCode = 0;
    std::uint32_t checkPoint = 0;
    std::uint32_t waitHint = 0;
  };

  static constexpr std::size_t kNameMax = 35;

  // The name (at most 35 characters kept) names the unit file and the syslog identity.
  ZypeerService(const wchar_t* name, ServiceMainFn serviceMain, CtrlHandlerFn ctrlHandler);
  virtual ~ZypeerService();
  ZypeerService(const ZypeerService&) = delete;
  ZypeerService& operator=(const ZypeerService&) = delete;

  // Keeps the hub (owned); a different one held before is deleted.
  ZypeerHub* PostZypeerHub(ZypeerHub* hub);
  ZypeerHub* GetZypeerHub() const { return m_pHub; }

  void SetServiceName(const wchar_t* s) { m_strServiceName = s ? s : L""; }
  const std::wstring& GetServiceName() const { return m_strServiceName; }
  void SetDisplayName(const wchar_t* s) { m_strDisplayName = s ? s : L""; }
  const std::wstring& GetDisplayName() const { return m_strDisplayName; }
  void SetServiceDesc(const wchar_t* s) { m_strServiceDesc = s ? s : L""; }
  const std::wstring& GetServiceDesc() const { return m_strServiceDesc; }
  const wchar_t* GetNameBuffer() const { return m_szName; }

  // --- command line: each looks at argv[i]; true when it was one of theirs ---
  virtual bool DefaultMainArgs(int argc, wchar_t** argv, int& i, bool implement);
  virtual bool HelpMainArgs(int argc, wchar_t** argv, int& i, bool implement);
  virtual bool DefaultDebugArgs(int argc, wchar_t** argv, int& i, bool implement);

  virtual int Init(unsigned long argc, wchar_t** argv);
  virtual int Run();
  virtual int RunConsoleModeAttachment();
  virtual int OnPause();
  virtual int OnContinue();
  virtual void OnStop();
  virtual void OnShutdown();
  virtual void OnInterrogate() {}
  virtual void OnUserControl(unsigned long) {}

  // --- the service manager's part ---
  virtual unsigned long Startup();
  virtual bool StartDispatcher(ServiceMainFn serviceMain);
  virtual unsigned long Service(unsigned long argc, wchar_t** argv);
  virtual void ServiceCtrlHandler(unsigned long control);
  virtual int Install();
  virtual void PostInstall() {}
  virtual int UnInstall();
  virtual void PostUnInstall() {}
  virtual void SetAcceptedControls(std::uint32_t mask);
  virtual void ChangeStatus(std::uint32_t state, std::uint32_t checkPoint = 0, std::uint32_t waitHint = 0);
  virtual bool IsInstalled(const wchar_t* name);
  virtual std::uint32_t SetExitMode(std::uint32_t code);
  virtual std::uint32_t GetExitCode() const { return m_status.exitCode; }

  bool IsConsoleMode() const { return m_bConsole; }
  bool IsServiceMode() const;
  bool IsDebugMode() const { return m_bDebug; }
  bool IsExitMode() const { return m_bExit; }
  bool IsPaused() const { return m_bPaused; }
  const Status& GetStatus() const { return m_status; }

  // The unit folder (a setting of the service object) and the unit file of this service.
  void SetUnitFolder(const std::filesystem::path& folder) { m_unitFolder = folder; }
  std::filesystem::path GetUnitFolder() const;
  std::filesystem::path GetUnitPath() const;
  // The unit file text for a program path.
  std::string UnitText(const std::filesystem::path& program) const;
  // A text quoted for a systemd command line: "..." with \, " and control characters escaped,
  // % as %% and $ as $$ (no specifier or variable is expanded).
  static std::string QuoteExecArg(const std::string& text);
  // The syslog priority of an event class (1 error, 2 warning, 3 information, 4-7 debug, others
  // warning).
  static int SyslogPriority(int cls);

  // Menu input and output (default stdin and stdout; UTF-8).
  void SetConsoleStreams(FILE* in, FILE* out) {
    m_in = in;
    m_out = out;
  }

 protected:
  std::wstring m_strHubAddr;  // given to CreateHub; empty keeps the hub's own address
  std::uint32_t m_nPumpLimit = 8;

 private:
  void Notify(const std::string& state);
  void PrintHelp();
  static void SyslogSink(int cls, const wchar_t* text, void* user);
  void WatchSignals(int readFd);

  ZypeerHub* m_pHub = nullptr;
  std::wstring m_strServiceName, m_strDisplayName, m_strServiceDesc;
  bool m_bReserved = false;
  bool m_bPaused = false;
  bool m_bConsole = false;
  bool m_bService = false;
  bool m_bInstallDone = false;
  bool m_bDebug = false;
  bool m_bExit = false;
  std::uint32_t m_nReserved16 = 16;
  wchar_t m_szName[kNameMax + 1] = {};
  ServiceMainFn m_serviceMain;
  CtrlHandlerFn m_ctrlHandler;
  Status m_status;
  std::atomic<CtrlHandlerFn> m_statusHandle{nullptr};  // the registered control handler
  std::filesystem::path m_unitFolder;
  std::string m_syslogIdent;
  FILE* m_in = stdin;
  FILE* m_out = stdout;
  std::thread m_hubThread;
  std::mutex m_runLock;  // orders a stop against the hub's creation
  bool m_bStopRequested = false;
};
