// The service host: option table, modes, unit files, the console menu and the daemon's stop on
// SIGTERM.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/service/zypeerservice.h"
#include "peer/core/tests/zypeerhub_test_util.h"

namespace fs = std::filesystem;
using namespace hubt;

namespace {

// Stand in for the service's main and control functions in tests that never run the service
// through them.
void NoMain(unsigned long, wchar_t**) {}
void NoHandler(unsigned long) {}

class TempDir {
 public:
  TempDir() {
    std::string t = (fs::temp_directory_path() / "zypsvc-XXXXXX").string();
    // mkdtemp fills in the X characters inside the string's own buffer and creates the folder.
    path = mkdtemp(t.data());
  }
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the test program.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

// Returns the whole file unchanged, or an empty string when it cannot be opened.
std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// One argument and what it must leave behind. The service and installOrRemove flags are not read
// back directly; they feed the service mode expected in the loop.
struct OptionCase {
  const wchar_t* arg;
  bool taken;
  bool debug, console, service, exit, installOrRemove;
};

// Each argument alone, not implemented: which flag it sets. Prefixes are matched ignoring case,
// each option with its own shortest length.
TEST(ServiceOptions, TableOfArguments) {
  // "-e" alone is refused and "-eX" is taken, so exit needs its x. "-Consoles" is longer than the
  // option it starts like, and "Console" lacks the leading sign. "/RE" means removal, although it
  // is also the start of "/REG".
  const OptionCase cases[] = {
      {L"-d", true, true, false, false, false, false},
      {L"/DEBUG", true, true, false, false, false, false},
      {L"/CON", true, false, true, false, false, false},
      {L"-s", true, false, false, true, false, false},
      {L"/service", true, false, false, true, false, false},
      {L"-e", false, false, false, false, false, false},
      {L"-eX", true, false, false, false, true, false},
      {L"-x", true, false, false, false, true, false},
      {L"/REG", true, false, false, false, false, true},
      {L"/RE", true, false, false, false, false, true},
      {L"-i", true, false, false, false, false, true},
      {L"/unreg", true, false, false, false, false, true},
      {L"-", false, false, false, false, false, false},
      {L"-Consoles", false, false, false, false, false, false},
      {L"Console", false, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    // A new service for each row, because the flags stay set on the object.
    ZypeerService svc(L"zyptest", &NoMain, &NoHandler);
    wchar_t* argv[] = {const_cast<wchar_t*>(c.arg), nullptr};
    int i = 0;
    const std::string what(c.arg, c.arg + std::wcslen(c.arg));
    EXPECT_EQ(c.taken, svc.DefaultMainArgs(1, argv, i, false)) << what;
    // The index must not move: the caller's loop advances it, unlike with the debug parser tested
    // further down.
    EXPECT_EQ(0, i) << what;
    EXPECT_EQ(c.debug, svc.IsDebugMode()) << what;
    EXPECT_EQ(c.console, svc.IsConsoleMode()) << what;
    EXPECT_EQ(c.exit, svc.IsExitMode()) << what;
    // Service mode: on with -s, off after install/remove or console, else on unless exiting.
    const bool serviceMode = !c.installOrRemove && !c.console && (c.service || !c.exit);
    // "-x" turns service mode off, while "-d" and refused arguments such as "-" leave it on, as it
    // is by default.
    EXPECT_EQ(serviceMode, svc.IsServiceMode()) << what;
  }
}

TEST(ServiceOptions, HelpDebugAndModes) {
  ZypeerService svc(L"zyptest", &NoMain, &NoHandler);
  wchar_t a0[] = L"-Service", a1[] = L"-Install";
  wchar_t* argv[] = {a0, a1, nullptr};
  // Both arguments go to the same service, so this checks how their flags combine.
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(svc.DefaultMainArgs(2, argv, i, false));
  EXPECT_FALSE(svc.IsServiceMode()) << "install wins over -Service";

  char* buf = nullptr;
  std::size_t len = 0;
  // The stream sets the buffer and its length when it is closed or flushed. The text is therefore
  // read after fclose, and the buffer is then freed here.
  FILE* out = open_memstream(&buf, &len);
  ZypeerService help(L"zyptest", &NoMain, &NoHandler);
  help.SetConsoleStreams(stdin, out);
  // What follows the question mark must not matter.
  wchar_t h[] = L"-?anything";
  wchar_t* hv[] = {h, nullptr};
  int i = 0;
  EXPECT_TRUE(help.HelpMainArgs(1, hv, i, true));
  std::fclose(out);
  const std::string text(buf, len);
  std::free(buf);
  EXPECT_TRUE(help.IsConsoleMode());
  EXPECT_NE(std::string::npos, text.find("  -[e]X[it]\n"));
  EXPECT_NE(std::string::npos, text.find("(also UNREGSERVER)"));

  wchar_t d[] = L"-de", x[] = L"-zz";
  wchar_t* dv[] = {d, x, nullptr};
  int k = 0;
  EXPECT_TRUE(help.DefaultDebugArgs(2, dv, k, false));
  EXPECT_EQ(1, k) << "the debug parser advances";
  // The index now points at "-zz", which neither this parser nor the help parser accepts.
  EXPECT_FALSE(help.DefaultDebugArgs(2, dv, k, false));
  EXPECT_FALSE(help.HelpMainArgs(2, dv, k, false));

  // The order of these three calls matters: the first turns exit mode on and drops its code, the
  // second records 7, and the third can no longer change it.
  EXPECT_EQ(0u, help.SetExitMode(5)) << "first call only switches exit mode on";
  EXPECT_EQ(7u, help.SetExitMode(7));
  EXPECT_EQ(7u, help.SetExitMode(9)) << "a recorded code stays";
}

TEST(ServiceUnit, InstallThenRemoveLeavesNoUnitFile) {
  TempDir dir;
  ZypeerService svc(L"zyptest-unit", &NoMain, &NoHandler);
  // Keeps the test away from the user's real unit folder. The folders below the temporary one do
  // not exist yet, so Install has to create them.
  svc.SetUnitFolder(dir.path / "systemd" / "user");
  svc.SetServiceDesc(L"Test 100% service\nsecond line");
  const fs::path unit = dir.path / "systemd" / "user" / "zyptest-unit.service";
  EXPECT_EQ(unit, svc.GetUnitPath());
  EXPECT_EQ(1, svc.UnInstall()) << "removing what is not installed succeeds";

  wchar_t reg[] = L"/REG";
  wchar_t* argv[] = {reg, nullptr};
  int i = 0;
  // With true as the last argument the option is carried out, not just noted.
  ASSERT_TRUE(svc.DefaultMainArgs(1, argv, i, true));
  ASSERT_TRUE(fs::exists(unit));
  const std::string text = ReadFile(unit);
  EXPECT_NE(std::string::npos, text.find("Type=notify\n"));
  // systemd expands "%" in unit files, so a literal one is doubled. The line end becomes a blank,
  // or the rest of the description would start a line of its own.
  EXPECT_NE(std::string::npos, text.find("Description=Test 100%% service second line\n"));
  // The unit must start the program that installed it, which here is the test program itself.
  const std::string exe = fs::read_symlink("/proc/self/exe").string();
  EXPECT_NE(std::string::npos, text.find("ExecStart=" + ZypeerService::QuoteExecArg(exe) + " -Service\n"));
  EXPECT_TRUE(svc.IsInstalled(L"zyptest-unit"));

  // Installed already: left as it is.
  std::ofstream(unit, std::ios::app) << "# edited\n";
  EXPECT_EQ(1, svc.Install());
  EXPECT_NE(std::string::npos, ReadFile(unit).find("# edited"));

  wchar_t rem[] = L"/RE";
  wchar_t* rv[] = {rem, nullptr};
  ASSERT_TRUE(svc.DefaultMainArgs(1, rv, i, true));
  EXPECT_FALSE(fs::exists(unit));
  // Checks the whole folder, so a helper file from writing the unit would show up as well.
  EXPECT_TRUE(fs::is_empty(unit.parent_path())) << "no temporary file left behind";
  EXPECT_FALSE(svc.IsInstalled(L"zyptest-unit"));
}

TEST(ServiceUnit, UnsafeNamesAndPathsAreRefusedOrQuoted) {
  TempDir dir;
  // Joined to the folder, this name would lead to a file one level above it. Both places are
  // checked below.
  ZypeerService svc(L"../evil", &NoMain, &NoHandler);
  svc.SetUnitFolder(dir.path);
  EXPECT_EQ(0, svc.Install());
  // The refusal is explained by the last recorded event; Install itself returns just 0.
  ZypSafePtr<Zypevent> last(Zypevent::GetZypevent());
  ASSERT_TRUE(last);
  EXPECT_NE(std::wstring::npos, last->GetMessage(0).find(L"cannot name a unit file"));
  EXPECT_TRUE(fs::is_empty(dir.path));
  EXPECT_FALSE(fs::exists(dir.path.parent_path() / "evil.service"));

  // Quotes and backslashes get a backslash; "%" and "$" are doubled, because systemd would expand
  // them. A line end becomes \x0a inside the quotes, so the text behind it stays part of the path
  // and cannot act as a directive of its own.
  const struct {
    std::string in, out;
  } quotes[] = {
      {"/usr/bin/prog", "\"/usr/bin/prog\""},
      {"/opt/my prog/x", "\"/opt/my prog/x\""},
      {"/a\"b", "\"/a\\\"b\""},
      {"/a\\b", "\"/a\\\\b\""},
      {"/a%h$HOME", "\"/a%%h$$HOME\""},
      {"/a\nExecStartPre=/bin/rm", "\"/a\\x0aExecStartPre=/bin/rm\""},
  };
  for (const auto& q : quotes) EXPECT_EQ(q.out, ZypeerService::QuoteExecArg(q.in)) << q.in;
}

// Controls move the reported state as the service manager expects; without a hub nothing else.
TEST(ServiceControls, StatesFollowControls) {
  ZypeerService svc(L"zypctl", &NoMain, &NoHandler);
  EXPECT_EQ(ZypeerService::kStartPending, svc.GetStatus().currentState);
  // The steps run in order on one service, so each starts from the state the last one left.
  // Interrogate and control 200 must leave the state alone: the first is sent while paused, the
  // second while running.
  const struct {
    unsigned long control;
    std::uint32_t state;
    bool paused;
  } steps[] = {
      {ZypeerService::kCtrlPause, ZypeerService::kPaused, true},
      {ZypeerService::kCtrlInterrogate, ZypeerService::kPaused, true},
      {ZypeerService::kCtrlContinue, ZypeerService::kRunning, false},
      {200, ZypeerService::kRunning, false},
      {ZypeerService::kCtrlShutdown, ZypeerService::kStopped, false},
      {ZypeerService::kCtrlStop, ZypeerService::kStopped, false},
  };
  for (const auto& s : steps) {
    svc.ServiceCtrlHandler(s.control);
    EXPECT_EQ(s.state, svc.GetStatus().currentState) << s.control;
    EXPECT_EQ(s.paused, svc.IsPaused()) << s.control;
  }
  svc.SetAcceptedControls(1);
  EXPECT_EQ(1u, svc.GetStatus().controlsAccepted);
}

TEST(ServiceEvents, ClassesMapToSyslogPriorities) {
  // Indexed by event class, 0 to 8. The two ends of the range, 0 and 8, both map to a warning.
  const int want[] = {LOG_WARNING, LOG_ERR, LOG_WARNING, LOG_INFO, LOG_DEBUG, LOG_DEBUG, LOG_DEBUG, LOG_DEBUG, LOG_WARNING};
  for (int cls = 0; cls <= 8; ++cls) EXPECT_EQ(want[cls], ZypeerService::SyslogPriority(cls)) << cls;
}

// ---- console mode -------------------------------------------------------------------------------

class ServiceConsole : public HubTest {};

// Plays a script as console input through a whole Run and returns what was printed. The inner
// block destroys the service before its two streams are closed, and the hub's state is read while
// the service still exists.
std::string RunConsole(const std::string& script, bool* hubLeftRunning) {
  // Opened for reading, so the script is not changed despite the cast. Its end acts as the end of
  // input.
  FILE* in = fmemopen(const_cast<char*>(script.data()), script.size(), "r");
  char* buf = nullptr;
  std::size_t len = 0;
  FILE* out = open_memstream(&buf, &len);
  {
    ZypeerService svc(L"zypconsole", &NoMain, &NoHandler);
    svc.SetConsoleStreams(in, out);
    auto* hub = new OpenHub(L"ConsoleHub");
    svc.PostZypeerHub(hub);
    wchar_t con[] = L"-Console";
    wchar_t* argv[] = {con, nullptr};
    int i = 0;
    EXPECT_TRUE(svc.DefaultMainArgs(1, argv, i, true));
    EXPECT_EQ(0, svc.Run());
    *hubLeftRunning = hub->IsRunning();
  }
  std::fclose(in);
  std::fclose(out);
  // Valid just because the output stream has been closed above.
  std::string text(buf, len);
  std::free(buf);
  return text;
}

// The menus drawn, one per round, split at the prompt.
std::vector<std::string> Menus(const std::string& out) {
  std::vector<std::string> menus;
  std::size_t from = 0;
  // The menu's heading says "option" in lower case, so it is not taken for the prompt. The 7 skips
  // the prompt itself, and text behind the last prompt is dropped. Each later piece also holds
  // what the choice before it printed.
  for (std::size_t at; (at = out.find("Option:", from)) != std::string::npos; from = at + 7)
    menus.push_back(out.substr(from, at - from));
  return menus;
}

TEST_F(ServiceConsole, ScriptedInputStopsStartsAndQuits) {
  bool running = true;
  const std::string out = RunConsole("2\n  1\nR\n4\nq\n", &running);
  const auto menus = Menus(out);
  // Five inputs, five menus: each menu shows the state after the previous input, and "q" draws
  // none after it. The blanks before "1" must be ignored.
  ASSERT_EQ(5u, menus.size()) << out;
  EXPECT_NE(std::string::npos, menus[0].find("(ZypeerService) Select option from:\n"));
  EXPECT_NE(std::string::npos, menus[0].find(" 2. Stop Hub ["));
  EXPECT_NE(std::string::npos, menus[0].find(" 4. Continue Hub\n")) << "no connections";
  EXPECT_NE(std::string::npos, menus[0].find(" 8. Toggle debug\n R. Refresh\n Q. Quit application\n"));
  EXPECT_NE(std::string::npos, menus[1].find(" 1. Start Hub\n")) << "after 2 the hub is stopped";
  EXPECT_NE(std::string::npos, menus[2].find(" 2. Stop Hub [")) << "after 1 it runs again";
  EXPECT_NE(std::string::npos, menus[3].find(" 2. Stop Hub ["));
  EXPECT_FALSE(running) << "quitting closes the hub";
  EXPECT_FALSE(IsZypmsgStarted()) << "Run stops the runtime";
}

TEST_F(ServiceConsole, EndOfInputQuits) {
  bool running = true;
  const std::string out = RunConsole("x", &running);
  // The first menu reads "x", the second finds no more input, and that has to quit as "q" does.
  EXPECT_EQ(2u, Menus(out).size()) << out;
  EXPECT_FALSE(running);
}

// ---- service mode: a child process run as systemd would, stopped with SIGTERM ---------------------

ZypeerService* g_svc = nullptr;
// The service takes plain function pointers, which cannot carry an object, so these two reach it
// through the global. The child sets that before it calls Startup.
void ChildMain(unsigned long argc, wchar_t** argv) { g_svc->Service(argc, argv); }
void ChildCtrl(unsigned long control) { g_svc->ServiceCtrlHandler(control); }

// Reads notify datagrams until one holds `what`, within the bound.
bool WaitNotify(int sock, const char* what, int ms) {
  // A fixed deadline, so datagrams that do not match cannot extend the wait.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p = {sock, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the deadline check, which decides whether to
    // give up.
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[256];
    // Each call takes one whole datagram, and one that does not match is gone for good. A byte is
    // kept free for the terminator that strstr needs.
    const ssize_t n = recv(sock, buf, sizeof buf - 1, 0);
    if (n <= 0) continue;
    buf[n] = 0;
    if (std::strstr(buf, what)) return true;
  }
}

TEST(ServiceDaemon, StopsWithinFiveSecondsOfSigterm) {
  const int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(sock, 0);
  // The process id keeps test runs at the same time from taking each other's name.
  const std::string name = "@zypsvc-test-" + std::to_string(getpid());
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, name.data(), name.size());
  // The leading "@" is the written form of an abstract socket name; in the address itself that
  // byte is zero. Such a name is not zero-terminated, so the length given to bind counts its exact
  // bytes.
  addr.sun_path[0] = 0;
  ASSERT_EQ(0, bind(sock, reinterpret_cast<sockaddr*>(&addr),
                    static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size())));

  // Forked after the bind, so what the child sends waits in the socket even before the parent
  // reads.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("NOTIFY_SOCKET", name.c_str(), 1);
    StartupZypmsg(8);
    ZypeerService svc(L"zypdaemon", &ChildMain, &ChildCtrl);
    g_svc = &svc;
    svc.PostZypeerHub(new OpenHub(L"DaemonHub"));
    const bool serviceMode = svc.IsServiceMode();
    // Returns once the service has ended, so the state checked next is the final one.
    const unsigned long rc = svc.Startup();
    const bool stopped = svc.GetStatus().currentState == ZypeerService::kStopped;
    // _exit leaves without running the rest of the test program in the child. Code 0 means all
    // four conditions held; any other outcome gives 3.
    _exit(serviceMode && rc == 0 && stopped && !svc.GetZypeerHub()->IsRunning() ? 0 : 3);
  }
  // A descriptor that becomes readable when the child ends, which allows a wait with a time limit.
  // Where the kernel lacks the call it is negative, and waitpid below blocks instead.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  // The signal must not be sent before the service reports that it is running, or it could arrive
  // before the child is ready to handle it.
  ASSERT_TRUE(WaitNotify(sock, "READY=1", 20000)) << "the service never reported running";
  ASSERT_EQ(0, kill(child, SIGTERM));
  const auto sent = std::chrono::steady_clock::now();
  int status = 0;
  if (pidfd >= 0) {
    pollfd p = {pidfd, POLLIN, 0};
    EXPECT_EQ(1, poll(&p, 1, 5000)) << "not stopped within 5 s";
    close(pidfd);
  }
  const auto waited = std::chrono::steady_clock::now() - sent;
  // With the descriptor the wait is already over, so this does not block. A child still running
  // gives 0 and is killed and collected here, so that no process is left behind.
  if (waitpid(child, &status, pidfd >= 0 ? WNOHANG : 0) != child) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the service did not end after SIGTERM";
  }
  EXPECT_LT(waited, std::chrono::seconds(5));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  // Still waiting in the socket after the child has ended, because the first wait stopped reading
  // at READY=1.
  EXPECT_TRUE(WaitNotify(sock, "STOPPING=1", 1000));
  close(sock);
}

}  // namespace
