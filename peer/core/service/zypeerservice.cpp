// ZypeerService: the service host on Linux (systemd daemon, foreground console, unit files).
#include "peer/core/service/zypeerservice.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cwctype>

#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/zypeerhub.h"
#include "platform/paths.h"
#include "platform/sync.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

// The write end of the signal pipe of the running dispatcher (-1 when none).
std::atomic<int> g_signalFd{-1};

// Runs in signal context, so it sticks to an atomic load and write(). errno is saved and put back
// because the interrupted code may be about to read it.
void OnSignal(int) {
  const int saved = errno;
  const int fd = g_signalFd.load();
  if (fd >= 0) {
    // WatchSignals() takes any byte other than 'Q' as a stop request, so SIGTERM and SIGINT need
    // no telling apart here.
    const char c = 'T';
    (void)!write(fd, &c, 1);
  }
  errno = saved;
}

// An argument matches an option when, ignoring case, it is a prefix of it at least `shortest`
// characters long.
bool Matches(const wchar_t* arg, const wchar_t* option, std::size_t shortest) {
  if (!arg) return false;
  const std::size_t n = std::wcslen(arg);
  const std::size_t m = std::wcslen(option);
  // With option "-Debug" and shortest 2, "-D" and "-deb" pass this test, "-" is too short and
  // "-Debugger" is longer than the option.
  if (n < shortest || n > m) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (plat::fold_case(arg[i]) != plat::fold_case(option[i])) return false;
  return true;
}

// The name becomes a file name under the unit folder, so only these ASCII characters pass. A slash
// is refused, which keeps the path inside that folder.
bool ValidUnitName(const std::wstring& name) {
  if (name.empty()) return false;
  for (wchar_t c : name) {
    const bool ok = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_' ||
                    c == L'-' || c == L'.' || c == L':' || c == L'@';
    if (!ok) return false;
  }
  return name != L"." && name != L"..";
}

// A single-line text for a unit file value: control characters become spaces, % doubles.
std::string UnitValue(const std::wstring& text) {
  std::string out;
  for (char c : plat::to_utf8(text)) {
    // Without the unsigned cast, UTF-8 bytes from 0x80 up would be negative where char is signed,
    // fall below 0x20 and turn into spaces.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f)
      out += ' ';
    else if (c == '%')
      out += "%%";
    else
      out += c;
  }
  return out;
}

// Hands back an unfinished event: the caller adds its message and then passes it on with
// SetLast(). With err 0 no system error text is attached.
Zypevent* ServiceEvent(const wchar_t* module, int err) {
  Zypevent* e = Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", module);
  if (err) e->HResult(static_cast<HRESULT>(err), plat::from_utf8(std::strerror(err)).c_str());
  return e;
}

}  // namespace

// Names longer than kNameMax are cut there. The terminator may land at index kNameMax, so the
// array needs one element more than that.
ZypeerService::ZypeerService(const wchar_t* name, ServiceMainFn serviceMain, CtrlHandlerFn ctrlHandler)
    : m_serviceMain(serviceMain), m_ctrlHandler(ctrlHandler) {
  if (name) {
    std::size_t i = 0;
    for (; i < kNameMax && name[i]; ++i) m_szName[i] = name[i];
    m_szName[i] = 0;
  }
}

// The order matters: CloseHub() lets the hub thread end, the join waits for it, and only then may
// the hub it was using be deleted.
ZypeerService::~ZypeerService() {
  if (m_pHub) m_pHub->CloseHub();
  if (m_hubThread.joinable()) m_hubThread.join();
  delete m_pHub;
}

// The service owns the hub it is given and deletes the previous one, after closing it and joining
// its thread. Passing the current hub again changes nothing; passing null removes it.
ZypeerHub* ZypeerService::PostZypeerHub(ZypeerHub* hub) {
  if (hub != m_pHub) {
    if (m_pHub) m_pHub->CloseHub();
    if (m_hubThread.joinable()) m_hubThread.join();
    delete m_pHub;
    m_pHub = hub;
  }
  return m_pHub;
}

// --- command line ------------------------------------------------------------------------------

bool ZypeerService::DefaultMainArgs(int argc, wchar_t** argv, int& i, bool implement) {
  // Looks at the single argument argv[i] and leaves i where it is. False means not recognised or
  // failed; a caught exception is kept as the last event. With implement false only the flags are
  // set.
  if (!argv || i < 0 || i >= argc) return false;
  const wchar_t* a = argv[i];
  try {
    if (Matches(a, L"-Debug", 2) || Matches(a, L"/Debug", 2)) {
      m_bDebug = true;
      if (implement) Zypevent::Configure(0, 18);
      return true;
    }
    if (Matches(a, L"-Console", 2) || Matches(a, L"/Console", 2)) {
      m_bConsole = true;
      return true;
    }
    if (Matches(a, L"-Service", 2) || Matches(a, L"/Service", 2)) {
      m_bService = true;
      return true;
    }
    // /REGSERVER needs four characters because "/R" and "/RE" are also prefixes of /Remove. "/REG"
    // is the shortest form that selects installation; "/RE" falls through to the removal test
    // below.
    if (Matches(a, L"-Install", 2) || Matches(a, L"/Install", 2) || Matches(a, L"/REGSERVER", 4)) {
      // Set even when nothing is carried out or Install() fails: IsServiceMode() then answers
      // false, so an install command does not go on to run as a service.
      m_bInstallDone = true;
      if (implement && !Install()) return false;
      return true;
    }
    if (Matches(a, L"-Remove", 2) || Matches(a, L"/Remove", 2) || Matches(a, L"/UNREGSERVER", 2)) {
      m_bInstallDone = true;
      if (implement && !UnInstall()) return false;
      return true;
    }
    // The -eXit spelling asks for three characters, so "-e" alone is not taken while "-eX" is.
    if (Matches(a, L"-Xit", 2) || Matches(a, L"/Xit", 2) || Matches(a, L"-eXit", 3) || Matches(a, L"/eXit", 3)) {
      m_bExit = true;
      return true;
    }
  } catch (Zypevent* e) {
    e->SetLast();
    return false;
  } catch (...) {
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"ZypeerService::DefaultMainArgs")
        ->Message(L"Unknown exception")
        ->SetLast();
    return false;
  }
  return false;
}

bool ZypeerService::HelpMainArgs(int argc, wchar_t** argv, int& i, bool implement) {
  // The null test on argv[i] is needed here because wcsncmp() reads its argument at once, whereas
  // Matches() checks for null itself.
  if (!argv || i < 0 || i >= argc || !argv[i]) return false;
  const wchar_t* a = argv[i];
  try {
    const bool help = Matches(a, L"-Help", 2) || Matches(a, L"/Help", 2) || std::wcsncmp(a, L"-?", 2) == 0 ||
                      std::wcsncmp(a, L"/?", 2) == 0;
    if (!help) return false;
    // Asking for help also leaves service mode, since IsServiceMode() is false once the console
    // flag is set.
    m_bConsole = true;
    if (implement) PrintHelp();
    return true;
  } catch (...) {
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"ZypeerService::HelpMainArgs")
        ->SetFParam(L"*argv", QevmsgData(a))
        ->SetFParam(L"argn", QevmsgData(static_cast<std::int32_t>(i)))
        ->SetFParam(L"bImplement", QevmsgData(static_cast<std::int32_t>(implement ? 1 : 0)))
        ->Message(L"Unknown exception")
        ->SetLast();
    return false;
  }
}

bool ZypeerService::DefaultDebugArgs(int argc, wchar_t** argv, int& i, bool implement) {
  if (!argv || i < 0 || i >= argc) return false;
  const wchar_t* a = argv[i];
  if (!(Matches(a, L"-Debug", 2) || Matches(a, L"/Debug", 2))) return false;
  m_bDebug = true;
  try {
    if (implement) Zypevent::Configure(0, 18);
  } catch (Zypevent* e) {
    e->SetLast();
    return false;
  }
  // Unlike DefaultMainArgs(), this one steps i past the argument it used. When Configure() throws,
  // i stays put although m_bDebug is already set.
  ++i;
  return true;
}

void ZypeerService::PrintHelp() {
  static const char* const kLines[] = {
      "\n",
      "  -C[onsole]\n",
      "   Run in the foreground from a terminal\n",
      "  -S[ervice]\n",
      "   Run as a systemd service\n",
      "  -I[nstall]\n",
      "   systemd unit installation (also REGSERVER)\n",
      "  -R[emove]\n",
      "   systemd unit removal (also UNREGSERVER)\n",
      "  -[e]X[it]\n",
      "  -Exit application immediately after processing command arguments\n",
  };
  for (const char* l : kLines) std::fputs(l, m_out);
  std::fflush(m_out);
}

// Install, remove and console flags outrank -Service. With no flags at all the answer is true, so
// a plain start is a service start; -Exit alone gives false, but -Service with -Exit gives true.
bool ZypeerService::IsServiceMode() const {
  if (m_bInstallDone || m_bConsole) return false;
  if (m_bService) return true;
  return !m_bExit;
}

std::uint32_t ZypeerService::SetExitMode(std::uint32_t code) {
  const bool was = m_bExit;
  m_bExit = true;
  if (was && m_status.exitCode == 0) m_status.exitCode = code;
  return m_status.exitCode;
}

// --- running -----------------------------------------------------------------------------------

int ZypeerService::Init(unsigned long, wchar_t**) { return 0; }

// In service mode the hub runs on the calling thread. In console mode it gets its own thread while
// the menu occupies this one. In neither mode nothing is started and control goes straight to the
// cleanup.
int ZypeerService::Run() {
  if (!m_pHub) {
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"ZypeerService::Run")
        ->Message(L"No hub to run")
        ->Advice(L"Give the hub with PostZypeerHub() before Run()")
        ->Cancel(true);
    return 1;
  }
  ZypeventTextSink prevSink = nullptr;
  void* prevUser = nullptr;
  bool sinkSet = false;
  if (IsServiceMode()) {
    Zypevent::ForceTextOutput(true);
    // openlog() keeps the pointer it is given instead of copying the text, so the identifier lives
    // in a member and not in a local string.
    m_syslogIdent = plat::to_utf8(m_szName);
    openlog(m_syslogIdent.c_str(), LOG_PID, LOG_DAEMON);
    prevSink = Zypevent::SetTextSink(&ZypeerService::SyslogSink, this, &prevUser);
    sinkSet = true;
    bool created = false;
    {
      // Creation happens under the lock that OnStop() and OnShutdown() take. A stop therefore
      // either sets the flag first and prevents creation, or comes afterwards and can look up the
      // new hub's id.
      std::lock_guard<std::mutex> lock(m_runLock);
      if (!m_bStopRequested)
        created = m_pHub->CreateHub(m_strHubAddr.empty() ? nullptr : m_strHubAddr.c_str(), m_nPumpLimit);
    }
    // A stop that came before the hub existed has been recorded: the hub is not run.
    if (created && m_pHub->IsRunning()) {
      // A stop may also arrive between creating and running the hub, so the flag is read again.
      // The lock is released before RunHub(), which would otherwise keep OnStop() waiting.
      bool stop;
      {
        std::lock_guard<std::mutex> lock(m_runLock);
        stop = m_bStopRequested;
      }
      if (!stop) m_pHub->RunHub();
    }
  } else if (m_bConsole) {
    m_hubThread = m_pHub->SpawnHub();
    RunConsoleModeAttachment();
  }
  // Reached in all modes. The close must precede the join, because the console menu can be left
  // while the hub is still running.
  m_pHub->CloseHub();
  if (m_hubThread.joinable()) m_hubThread.join();
  if (sinkSet) {
    // The earlier sink returns before closelog(), so event text stops going to syslog before the
    // log is closed.
    Zypevent::SetTextSink(prevSink, prevUser);
    Zypevent::ForceTextOutput(false);
    closelog();
  }
  // Comes after the join, when the hub thread can no longer be using the message runtime.
  CleanupZypmsg();
  return 0;
}

int ZypeerService::SyslogPriority(int cls) {
  switch (cls) {
    case 1: return LOG_ERR;
    case 2: return LOG_WARNING;
    case 3: return LOG_INFO;
    case 4:
    case 5:
    case 6:
    case 7: return LOG_DEBUG;
    // An unknown class is logged as a warning rather than as debug output, so it is not lost among
    // the traces.
    default: return LOG_WARNING;
  }
}

void ZypeerService::SyslogSink(int cls, const wchar_t* text, void*) {
  const std::string t = plat::to_utf8(text ? text : L"");
  // The text goes through "%s" because a percent sign inside an event must not be read as a
  // format.
  syslog(SyslogPriority(cls), "%s", t.c_str());
}

// Prints the menu, reads one character and acts on it until Q or the end of input. A hub id of 0
// stands for no running hub, and a connection count of 0 for a hub that can be continued.
int ZypeerService::RunConsoleModeAttachment() {
  for (;;) {
    try {
      std::uint32_t id = m_pHub ? m_pHub->GetHubID() : 0;
      int cons = id ? GetZypmsgHubConCount(id) : 0;
      std::fputs("\n(ZypeerService) Select option from:\n", m_out);
      if (id)
        std::fprintf(m_out, " 2. Stop Hub [%u]\n", static_cast<unsigned>(id));
      else
        std::fputs(" 1. Start Hub\n", m_out);
      std::fputs(cons ? " 3. Pause Hub\n" : " 4. Continue Hub\n", m_out);
      std::fputs(" 8. Toggle debug\n R. Refresh\n Q. Quit application\nOption:", m_out);
      std::fflush(m_out);
      int c;
      // Skips white space, so the newline typed after a choice is not taken as the next choice.
      do {
        c = std::fgetc(m_in);
      } while (c != EOF && std::isspace(c));
      std::fputs("\n", m_out);
      std::fflush(m_out);
      // The end of the input quits: nobody is left to choose.
      if (c == EOF || c == 'Q' || c == 'q') break;
      // fgetc() may have waited a long time, and the hub can have started or ended meanwhile. The
      // values shown in the menu are therefore not used for the decision.
      id = m_pHub ? m_pHub->GetHubID() : 0;
      cons = id ? GetZypmsgHubConCount(id) : 0;
      switch (c) {
        case '1':
          if (m_pHub && !id) {
            // Assigning to a std::thread that is still joinable terminates the process, so the
            // thread of a hub that ended by itself is joined first.
            if (m_hubThread.joinable()) m_hubThread.join();
            m_hubThread = m_pHub->SpawnHub();
          }
          break;
        case '2':
          if (m_pHub) m_pHub->CloseHub();
          if (m_hubThread.joinable()) m_hubThread.join();
          break;
        case '3':
          if (id && cons) m_pHub->PauseHub();
          break;
        case '4':
          if (id && !cons) m_pHub->WakeupHub();
          break;
        case '8': Zypevent::Configure(0, 18); break;
        default: break;
      }
    } catch (Zypevent* e) {
      // Caught inside the loop: a failing command is reported and the menu comes back.
      e->Cancel(true);
    }
  }
  return 0;
}

// Returns 0 without a running hub as well, so ServiceCtrlHandler() reports the paused state in
// that case too.
int ZypeerService::OnPause() {
  if (m_pHub && m_pHub->GetHubID()) m_pHub->PauseHub();
  return 0;
}

int ZypeerService::OnContinue() {
  if (m_pHub && m_pHub->GetHubID()) m_pHub->WakeupHub();
  return 0;
}

namespace {
// Signals the hub, then polls every 10 ms until its id becomes 0, for 5 seconds at most. It
// returns either way, so the caller cannot conclude that the hub has ended.
void StopHub(ZypeerHub* hub, std::uint32_t id, std::uint32_t sig) {
  try {
    SignalZypmsgHub(id, sig);
  } catch (Zypevent* e) {
    e->Cancel(false);  // the hub ended meanwhile
    return;
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (hub->GetHubID() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}
}  // namespace

void ZypeerService::OnStop() {
  // Only the flag and the id are handled under the lock. Waiting in StopHub() while holding it
  // would block Run() at its second check, and the hub could not finish.
  std::uint32_t id;
  {
    std::lock_guard<std::mutex> lock(m_runLock);
    m_bStopRequested = true;
    id = m_pHub ? m_pHub->GetHubID() : 0;
  }
  if (id) StopHub(m_pHub, id, 2);
}

// Same steps as OnStop(), but the hub is signalled with 1 instead of 2.
void ZypeerService::OnShutdown() {
  std::uint32_t id;
  {
    std::lock_guard<std::mutex> lock(m_runLock);
    m_bStopRequested = true;
    id = m_pHub ? m_pHub->GetHubID() : 0;
  }
  if (id) StopHub(m_pHub, id, 1);
}

// --- the service manager's part ------------------------------------------------------------------

unsigned long ZypeerService::Startup() {
  // Blocks for as long as the service main function runs. On failure StartDispatcher() leaves its
  // reason in errno, which becomes the return value; EINVAL stands in if errno is 0.
  if (StartDispatcher(m_serviceMain)) return 0;
  const int err = errno ? errno : EINVAL;
  ServiceEvent(L"ZypeerService::Startup", err)->Message(L"StartServiceCtrlDispatcher() failed")->SetLast();
  return static_cast<unsigned long>(err);
}

bool ZypeerService::StartDispatcher(ServiceMainFn serviceMain) {
  int fds[2];
  // The non-blocking pipe keeps OnSignal() from hanging when the pipe is full; a byte dropped then
  // does no harm, as unread ones already wake the watcher.
  if (!serviceMain || pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    // errno is copied at once, since building the event may change it, and is set again before
    // returning for Startup() to read.
    const int err = serviceMain ? errno : EINVAL;
    ServiceEvent(L"ZypeerService::StartDispatcher", err)->Message(L"StartServiceCtrlDispatcher() failed")->SetLast();
    errno = err;
    return false;
  }
  int expected = -1;
  // Succeeds only while the slot holds -1, which limits the process to one dispatcher at a time.
  // The loser closes its own pipe and leaves the signal handlers untouched.
  if (!g_signalFd.compare_exchange_strong(expected, fds[1])) {
    close(fds[0]);
    close(fds[1]);
    ServiceEvent(L"ZypeerService::StartDispatcher", EBUSY)
        ->Message(L"StartServiceCtrlDispatcher() failed")
        ->Advice(L"One service dispatcher runs per process")
        ->SetLast();
    errno = EBUSY;
    return false;
  }
  struct sigaction sa = {}, oldTerm = {}, oldInt = {};
  sa.sa_handler = &OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, &oldTerm);
  sigaction(SIGINT, &sa, &oldInt);
  // The control handler takes locks, logs and sleeps, none of which is allowed in a signal
  // handler. This thread does that work while serviceMain occupies the calling thread.
  std::thread watcher([this, fd = fds[0]] { WatchSignals(fd); });
  wchar_t* argv[2] = {m_szName, nullptr};
  serviceMain(1, argv);
  // Teardown runs in reverse: restore the old handlers, withdraw the descriptor, tell the watcher
  // to quit, join it, then close. Closing earlier would leave the watcher polling a closed or
  // reused descriptor.
  sigaction(SIGTERM, &oldTerm, nullptr);
  sigaction(SIGINT, &oldInt, nullptr);
  g_signalFd.store(-1);
  const char quit = 'Q';
  (void)!write(fds[1], &quit, 1);
  watcher.join();
  close(fds[0]);
  close(fds[1]);
  return true;
}

void ZypeerService::WatchSignals(int fd) {
  for (;;) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    char buf[16];
    const ssize_t n = read(fd, buf, sizeof buf);
    // A single read can return several signals, and each byte is handled in order. When read()
    // fails, n is -1, the loop is skipped and poll() waits again.
    for (ssize_t k = 0; k < n; ++k) {
      if (buf[k] == 'Q') return;
      // Null until Service() stores the handler, so a signal during early start-up takes the other
      // branch.
      CtrlHandlerFn h = m_statusHandle.load();
      if (h)
        h(kCtrlStop);
      else
        ServiceCtrlHandler(kCtrlStop);  // before the service registered: the stop is recorded
    }
  }
}

unsigned long ZypeerService::Service(unsigned long argc, wchar_t** argv) {
  if (!m_ctrlHandler) {
    ServiceEvent(L"ZypeerService::Service", EINVAL)->Message(L"RegisterServiceCtrlHandler() failed")->SetLast();
    return EINVAL;
  }
  // Must come before the first ChangeStatus() call, which sends nothing to the service manager
  // while this handle is null.
  m_statusHandle.store(m_ctrlHandler);
  errno = 0;
  if (const int rc = Init(argc, argv)) {
    // Saved before ChangeStatus(), whose socket calls can overwrite errno. If Init() returns 7 and
    // left errno at 2, the result is 2; with errno still 0 it is 7.
    const int err = errno;
    ChangeStatus(kStopped);
    return static_cast<unsigned long>(err ? err : rc);
  }
  ChangeStatus(kRunning);
  return static_cast<unsigned long>(Run());
}

// Each stop, pause or continue goes through a pending state, the action, then the final state. If
// OnPause() or OnContinue() returns nonzero, the pending state stays and the paused flag is
// unchanged.
void ZypeerService::ServiceCtrlHandler(unsigned long control) {
  switch (control) {
    case kCtrlStop:
      ChangeStatus(kStopPending);
      OnStop();
      ChangeStatus(kStopped);
      break;
    case kCtrlPause:
      ChangeStatus(kPausePending);
      if (OnPause() == 0) {
        m_bPaused = true;
        ChangeStatus(kPaused);
      }
      break;
    case kCtrlContinue:
      ChangeStatus(kContinuePending);
      if (OnContinue() == 0) {
        m_bPaused = false;
        ChangeStatus(kRunning);
      }
      break;
    case kCtrlInterrogate:
      OnInterrogate();
      ChangeStatus(m_status.currentState, m_status.checkPoint, m_status.waitHint);
      break;
    case kCtrlShutdown:
      ChangeStatus(kStopPending);
      OnShutdown();
      ChangeStatus(kStopped);
      break;
    default:
      OnUserControl(control);
      ChangeStatus(m_status.currentState, m_status.checkPoint, m_status.waitHint);
      break;
  }
}

void ZypeerService::SetAcceptedControls(std::uint32_t mask) { m_status.controlsAccepted = mask; }

void ZypeerService::ChangeStatus(std::uint32_t state, std::uint32_t checkPoint, std::uint32_t waitHint) {
  m_status.currentState = state;
  m_status.checkPoint = checkPoint;
  m_status.waitHint = waitHint;
  // The fields above are updated in any case, so a status set before registration is still
  // recorded, just not sent.
  if (!m_statusHandle.load()) return;
  switch (state) {
    case kRunning: Notify("READY=1\nSTATUS=Running"); break;
    case kStopPending: Notify("STOPPING=1\nSTATUS=Stopping"); break;
    case kStopped: Notify("STATUS=Stopped"); break;
    case kPausePending: Notify("STATUS=Pausing"); break;
    case kPaused: Notify("STATUS=Paused"); break;
    case kContinuePending: Notify("STATUS=Continuing"); break;
    default: break;
  }
}

// Sends one datagram to the socket systemd names in the environment. Without that variable, or on
// any failure, it returns quietly, so the service also works when started by hand.
void ZypeerService::Notify(const std::string& state) {
  const char* path = std::getenv("NOTIFY_SOCKET");
  if (!path || !*path) return;
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  const std::size_t len = std::strlen(path);
  if (len >= sizeof addr.sun_path) return;
  std::memcpy(addr.sun_path, path, len);
  // The zero replaces the '@' and still counts in len. The address length passed to sendto() is
  // exact, because in an abstract name every byte counts, a trailing zero included.
  if (path[0] == '@') addr.sun_path[0] = 0;  // abstract socket
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  (void)!sendto(fd, state.data(), state.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&addr),
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + len));
  close(fd);
}

// --- unit files ----------------------------------------------------------------------------------

fs::path ZypeerService::GetUnitFolder() const {
  // An explicitly set folder wins, then XDG_CONFIG_HOME, then ~/.config. A relative XDG value is
  // ignored; "/cfg" gives "/cfg/systemd/user".
  if (!m_unitFolder.empty()) return m_unitFolder;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg == '/') return fs::path(xdg) / "systemd" / "user";
  return plat::home_dir() / ".config" / "systemd" / "user";
}

fs::path ZypeerService::GetUnitPath() const { return GetUnitFolder() / (plat::to_utf8(m_szName) + ".service"); }

// systemd expands % and $ in ExecStart, hence the doubling. For example, a"b$c becomes "a\"b$$c",
// and a newline (0x0a) is written as \x0a from its high and low four bits.
std::string ZypeerService::QuoteExecArg(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (c == '%') {
      out += "%%";
    } else if (c == '$') {
      out += "$$";
    } else if (u < 0x20 || u == 0x7f) {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string ZypeerService::UnitText(const fs::path& program) const {
  // The last branch builds a temporary, so the whole expression yields a new string; binding it to
  // a const reference keeps it alive until the function ends.
  const std::wstring& desc = !m_strServiceDesc.empty()   ? m_strServiceDesc
                             : !m_strDisplayName.empty() ? m_strDisplayName
                                                         : std::wstring(m_szName);
  std::string t;
  t += "[Unit]\nDescription=" + UnitValue(desc) + "\n\n";
  // With Type=notify systemd regards the unit as starting until READY=1 arrives, which
  // ChangeStatus(kRunning) sends. The -Service argument is the one DefaultMainArgs() recognises.
  t += "[Service]\nType=notify\nExecStart=" + QuoteExecArg(program.string()) + " -Service\n";
  // Longer than the 5 seconds StopHub() may wait, so systemd does not kill the process during that
  // wait.
  t += "TimeoutStopSec=10\n\n";
  t += "[Install]\nWantedBy=default.target\n";
  return t;
}

// Checks only that the unit file exists and does not ask systemd. A null or invalid name counts as
// not installed, and a missing file or folder is a plain false without an event.
bool ZypeerService::IsInstalled(const wchar_t* name) {
  const std::wstring n = name ? name : L"";
  if (!ValidUnitName(n)) return false;
  std::error_code ec;
  const bool there = fs::exists(GetUnitFolder() / (plat::to_utf8(n) + ".service"), ec);
  if (ec) {
    ServiceEvent(L"ZypeerService::IsInstalled", ec.value())
        ->SetFParam(L"lpszServiceName", QevmsgData(n.c_str()))
        ->Message(L"Unit folder not readable")
        ->SetLast();
    return false;
  }
  return there;
}

int ZypeerService::Install() {
  if (!ValidUnitName(m_szName)) {
    ServiceEvent(L"ZypeerService::Install", EINVAL)
        ->Message(L"Service name [%s] cannot name a unit file", m_szName)
        ->Advice(L"Use letters, digits and _ - . : @ only")
        ->SetLast();
    return 0;
  }
  // An existing unit file is left as it is and PostInstall() is not called, so a changed
  // description or program path takes effect only after a removal.
  if (IsInstalled(m_szName)) return 1;
  std::error_code ec;
  // The link leads to the running executable itself, whatever argv[0] or the working directory
  // say.
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    ServiceEvent(L"ZypeerService::Install", ec.value())->Message(L"Program path not known")->SetLast();
    return 0;
  }
  const fs::path folder = GetUnitFolder();
  fs::create_directories(folder, ec);
  const std::string text = UnitText(program);
  // If the folder could not be created, the write is not tried and ec still holds the first error
  // for the event.
  if (ec || !plat::atomic_write(GetUnitPath(), text.data(), text.size(), &ec, 0644)) {
    ServiceEvent(L"ZypeerService::Install", ec.value())
        ->Message(L"CreateService(%s) failed", m_szName)
        ->SetFParam(L"path", QevmsgData(plat::from_utf8(GetUnitPath().string()).c_str()))
        ->SetLast();
    return 0;
  }
  PostInstall();
  return 1;
}

int ZypeerService::UnInstall() {
  // Nothing to remove counts as success, and so does a name that IsInstalled() rejects as invalid.
  if (!IsInstalled(m_szName)) return 1;
  std::error_code ec;
  // remove() returns false without an error when the file vanished after the check above. That is
  // reported as a failure too, with code 0 and thus no system error text.
  if (!fs::remove(GetUnitPath(), ec) || ec) {
    ServiceEvent(L"ZypeerService::UnInstall", ec.value())
        ->Message(L"DeleteService() failed")
        ->SetFParam(L"path", QevmsgData(plat::from_utf8(GetUnitPath().string()).c_str()))
        ->SetLast();
    return 0;
  }
  PostUnInstall();
  return 1;
}
