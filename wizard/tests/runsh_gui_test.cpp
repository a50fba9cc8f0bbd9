// A new user's first start through scripts/run.sh: the real program, on a fresh home, reaches the
// first-run wizard; the test presses its buttons with real pointer events, the samples are copied
// and the program opens the copied workspace. A second start through run.sh opens the workspace
// without the wizard.
//
// run.sh is started as it stands, except that VANTELO_PROGRAM names the program already built in
// this tree (run.sh then neither installs nor builds). Windows are watched by their titles on the
// virtual display; every wait is bounded and ends as soon as its condition holds.
// VANTELO_FIRSTRUN_SHOTS=<folder> keeps pictures of the wizard's first page and of the chart.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// last: the X headers define macros (None, Bool, Status) that other headers use as names
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The sanitizer build starts slowly on a loaded machine; these are ceilings, not delays.
constexpr auto kStartLimit = std::chrono::seconds(180);
constexpr auto kStepLimit = std::chrono::seconds(60);

struct TopLevel {
  Window id = 0;
  std::string title;
};

// The display and the XTest entry points (libXtst comes with the X libraries; its headers need not).
class Screen {
 public:
  Screen() {
    m_display = XOpenDisplay(nullptr);
    // a window may go between finding it and asking about it: that answers nothing, not an exit
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    if (void* lib = dlopen("libXtst.so.6", RTLD_NOW)) {
      m_motion = reinterpret_cast<MotionFn>(dlsym(lib, "XTestFakeMotionEvent"));
      m_button = reinterpret_cast<ButtonFn>(dlsym(lib, "XTestFakeButtonEvent"));
      m_key = reinterpret_cast<KeyFn>(dlsym(lib, "XTestFakeKeyEvent"));
    }
  }
  ~Screen() {
    if (m_display) XCloseDisplay(m_display);
  }
  bool Ready() const { return m_display && m_motion && m_button && m_key; }

  // The mapped top-level windows with their titles (no window manager: they are the root's children).
  std::vector<TopLevel> Windows() {
    std::vector<TopLevel> out;
    Window root = DefaultRootWindow(m_display), parent = 0, *children = nullptr;
    unsigned n = 0;
    XSync(m_display, False);
    if (!XQueryTree(m_display, root, &root, &parent, &children, &n)) return out;
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes a{};
      if (!XGetWindowAttributes(m_display, children[i], &a) || a.map_state != IsViewable) continue;
      out.push_back({children[i], Title(children[i])});
    }
    if (children) XFree(children);
    return out;
  }

  std::optional<TopLevel> Find(const std::function<bool(const std::string&)>& match) {
    for (const TopLevel& w : Windows())
      if (match(w.title)) return w;
    return std::nullopt;
  }

  // A left click at the bottom centre of a window, where the wizard's button row centres Next
  // (between Prev and Cancel) and, on the last page, Close alone.
  void ClickBottomCentre(Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(m_display, w, &a);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(m_display, w, DefaultRootWindow(m_display), a.width / 2, a.height - 22, &x, &y, &child);
    m_motion(m_display, -1, x, y, 0);
    m_button(m_display, 1, True, 0);
    m_button(m_display, 1, False, 0);
    XFlush(m_display);
  }

  // How many of the window's pixels have the colour (0xRRGGBB on this 24-bit display).
  int CountPixels(Window w, unsigned long rgb) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(m_display, w, &a) || a.width <= 0 || a.height <= 0) return 0;
    XImage* image = XGetImage(m_display, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!image) return 0;
    int n = 0;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) n += XGetPixel(image, x, y) == rgb;
    XDestroyImage(image);
    return n;
  }

  // A hash of the window's pixels: equal on two looks when nothing was drawn between them.
  std::uint64_t ImageHash(Window w) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(m_display, w, &a) || a.width <= 0 || a.height <= 0) return 0;
    XImage* image = XGetImage(m_display, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!image) return 0;
    std::uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) h = (h ^ XGetPixel(image, x, y)) * 1099511628211ull;
    XDestroyImage(image);
    return h;
  }

  // Return over the window's centre (without a window manager the keyboard follows the pointer).
  void ReturnKey(Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(m_display, w, &a);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(m_display, w, DefaultRootWindow(m_display), a.width / 2, a.height / 2, &x, &y, &child);
    m_motion(m_display, -1, x, y, 0);
    const unsigned key = XKeysymToKeycode(m_display, XK_Return);
    m_key(m_display, key, True, 0);
    m_key(m_display, key, False, 0);
    XFlush(m_display);
  }

  // What a window manager sends when the user closes a window.
  void Close(Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_display, w, False, NoEventMask, &e);
    XFlush(m_display);
  }

 private:
  std::string Title(Window w) {
    std::string title;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m_display, w, XInternAtom(m_display, "_NET_WM_NAME", False), 0, 4096, False,
                           XInternAtom(m_display, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success &&
        data) {
      title.assign(reinterpret_cast<char*>(data), count);
      XFree(data);
    }
    if (title.empty()) {
      char* name = nullptr;
      if (XFetchName(m_display, w, &name) && name) {
        title = name;
        XFree(name);
      }
    }
    return title;
  }

  using MotionFn = int (*)(Display*, int, int, int, unsigned long);
  using ButtonFn = int (*)(Display*, unsigned, Bool, unsigned long);
  using KeyFn = int (*)(Display*, unsigned, Bool, unsigned long);
  Display* m_display = nullptr;
  MotionFn m_motion = nullptr;
  ButtonFn m_button = nullptr;
  KeyFn m_key = nullptr;
};

// run.sh as a child process with the given home; its standard output and error go to a log.
class RunSh {
 public:
  RunSh(const fs::path& home, const fs::path& common, const fs::path& log) {
    const std::string source = std::getenv("VANTELO_SOURCE_DIR") ? std::getenv("VANTELO_SOURCE_DIR") : ".";
    m_pid = fork();
    if (m_pid == 0) {
      setenv("HOME", home.c_str(), 1);
      unsetenv("XDG_DATA_HOME");
      unsetenv("XDG_CONFIG_HOME");
      unsetenv("XDG_CACHE_HOME");
      setenv("XDG_DATA_DIRS", (common.string() + ":/usr/local/share:/usr/share").c_str(), 1);
      setenv("VANTELO_PROGRAM", VANTELO_PROGRAM_FILE, 1);
      // a root shell's own question box is not what this test is about
      setenv("VANTELO_ALLOW_ROOT_SCRIPTS", "1", 0);
      FILE* out = std::freopen(log.c_str(), "a", stdout);
      if (out) dup2(fileno(stdout), STDERR_FILENO);
      execl("/bin/bash", "bash", (fs::path(source) / "scripts/run.sh").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~RunSh() {
    if (Running()) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }
  bool Running() {
    if (m_pid <= 0 || m_status) return false;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_status = status;
      return false;
    }
    return true;
  }
  // The exit code, or -1 when it did not exit normally.
  int Code() const { return m_status && WIFEXITED(*m_status) ? WEXITSTATUS(*m_status) : -1; }

 private:
  pid_t m_pid = -1;
  std::optional<int> m_status;
};

// Polls until the condition holds, the program has ended or the limit passes.
bool WaitFor(RunSh& run, Clock::duration limit, const std::function<bool()>& done) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (done()) return true;
    if (!run.Running()) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

std::string Log(const fs::path& log) {
  std::string text;
  if (FILE* f = std::fopen(log.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
  }
  return text.size() > 6000 ? text.substr(text.size() - 6000) : text;
}

std::string Titles(Screen& screen) {
  std::string out;
  for (const TopLevel& w : screen.Windows()) out += "[" + w.title + "] ";
  return out;
}

bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

void Shot(const char* name) {
  const char* dir = std::getenv("VANTELO_FIRSTRUN_SHOTS");
  if (!dir) return;
  const std::string cmd = std::string("import -window root ") + dir + "/" + name;
  EXPECT_EQ(0, std::system(cmd.c_str()));
}

// A picture of the frame once it has stopped changing: the chart's header and panes are painted
// after the first candles, so a picture taken at the first red shows a half-drawn chart.
void ShotWhenStill(RunSh& run, Screen& screen, Window frame, const char* name) {
  if (!std::getenv("VANTELO_FIRSTRUN_SHOTS")) return;
  std::uint64_t last = 0;
  int same = 0, polls = 0;
  EXPECT_TRUE(WaitFor(run, std::chrono::seconds(30), [&] {
    if (polls++ % 10 != 0) return false;  // a look every half second
    const std::uint64_t h = screen.ImageHash(frame);
    same = h == last ? same + 1 : 0;
    last = h;
    return same >= 3;
  })) << "the frame kept changing";
  Shot(name);
}

constexpr const char* kWorkspaceTitle = "SampleWorkspace.Kelmws - Vantelo";

// Notes a wizard page among the windows.
void LookForWizard(Screen& screen, bool* wizard) {
  if (wizard)
    for (const TopLevel& w : screen.Windows())
      if (Contains(w.title, " - Page ")) *wizard = true;
}

// The main frame titled with the sample workspace, showing the price chart of the sample stock:
// its down candles are the only pure red on the screen.
void ShowsTheSampleChart(RunSh& run, Screen& screen, const fs::path& log, bool* wizard = nullptr) {
  int polls = 0;
  ASSERT_TRUE(WaitFor(run, kStartLimit, [&] {
    LookForWizard(screen, wizard);
    const auto frame = screen.Find([](const std::string& t) { return t == kWorkspaceTitle; });
    return frame && polls++ % 10 == 0 && screen.CountPixels(frame->id, 0xFF0000) > 500;
  })) << "no chart; windows: " << Titles(screen) << "\n" << Log(log);
}

// Closes the main frame as a user would, answering its "Save workspace changes?" with its default
// button; the program must end, and end well.
void CloseProgram(RunSh& run, Screen& screen, const fs::path& log, bool* wizard = nullptr) {
  const auto frame = screen.Find([](const std::string& t) { return t == kWorkspaceTitle; });
  ASSERT_TRUE(frame.has_value());
  screen.Close(frame->id);
  int polls = 0;
  ASSERT_TRUE(WaitFor(run, kStepLimit, [&] {
    LookForWizard(screen, wizard);
    if (polls++ % 20 == 10)
      if (const auto q = screen.Find([](const std::string& t) { return t == "SampleWorkspace.Kelmws"; }))
        screen.ReturnKey(q->id);
    return !run.Running();
  })) << "the program did not end; windows: " << Titles(screen) << "\n" << Log(log);
  EXPECT_EQ(0, run.Code()) << Log(log);
}

TEST(RunShGui, FirstStartRunsTheWizardInstallsAndOpensTheSampleWorkspace) {
  Screen screen;
  ASSERT_TRUE(screen.Ready()) << "no display or no XTest";
  char pattern[] = "/tmp/runsh-gui-XXXXXX";
  ASSERT_NE(nullptr, ::mkdtemp(pattern));
  const fs::path tmp = pattern;
  struct Cleanup {
    fs::path dir;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } cleanup{tmp};
  const fs::path home = tmp / "home", common = tmp / "common", log = tmp / "run.log";
  fs::create_directories(home);
  const fs::path data = home / ".local/share/Vantelo/Vantelo";

  {
    RunSh run(home, common, log);
    // the first-run check opens the wizard on its first page
    auto page = [&](int n) {
      return screen.Find([n](const std::string& t) { return Contains(t, " - Page " + std::to_string(n) + " of 6"); });
    };
    ASSERT_TRUE(WaitFor(run, kStartLimit, [&] { return page(1).has_value(); }))
        << "no wizard; windows: " << Titles(screen) << "\n" << Log(log);
    EXPECT_TRUE(Contains(page(1)->title, "]")) << page(1)->title;  // the user's name in the title
    EXPECT_FALSE(fs::exists(data / "SampleWorkspace.Kelmws"));
    Shot("first-run-wizard.png");
    // Next, Next, Next, Preview, Install
    for (int n = 1; n <= 5; ++n) {
      const auto w = page(n);
      ASSERT_TRUE(w.has_value()) << n;
      screen.ClickBottomCentre(w->id);
      ASSERT_TRUE(WaitFor(run, kStepLimit, [&] { return page(n + 1).has_value(); }))
          << "page " << n << " did not advance; windows: " << Titles(screen) << "\n" << Log(log);
    }
    // Close; a click that comes while the copies run may be lost, so it is repeated (once a
    // second) until the wizard has gone
    int polls = 0;
    ASSERT_TRUE(WaitFor(run, kStepLimit, [&] {
      const auto w = page(6);
      if (w && polls++ % 20 == 0) screen.ClickBottomCentre(w->id);
      return !w;
    })) << "windows: " << Titles(screen) << "\n" << Log(log);

    // the samples are where the wizard lists them
    EXPECT_TRUE(fs::is_regular_file(data / "SampleWorkspace.Kelmws"));
    for (const char* f : {"SamplePortfolio.Kelmpfo", "SampleModelling.Kelmpmo", "SampleScriptsmap.Kelmpsm"})
      EXPECT_TRUE(fs::is_regular_file(data / "WS&Attachments" / f)) << f;
    int scripts = 0;
    for (const auto& e : fs::directory_iterator(data / "PythonScripts"))
      if (e.path().extension() == ".pys" || e.path().extension() == ".pya") ++scripts;
    EXPECT_GE(scripts, 3);
    // the shared folder when it can be written, else the user's
    EXPECT_TRUE(fs::is_directory(common / "Vantelo/Vantelo/SampleDatastore.Kelmqvs") ||
                fs::is_directory(data / "SampleDatastore.Kelmqvs"));

    // the program opens the copied workspace on its price chart
    ASSERT_NO_FATAL_FAILURE(ShowsTheSampleChart(run, screen, log));
    if (const auto frame = screen.Find([](const std::string& t) { return t == kWorkspaceTitle; }))
      ShotWhenStill(run, screen, frame->id, "first-run-chart.png");
    ASSERT_NO_FATAL_FAILURE(CloseProgram(run, screen, log));
  }

  // the second start: run.sh passes the copied workspace; no wizard shows
  {
    RunSh run(home, common, log);
    bool wizard = false;
    ASSERT_NO_FATAL_FAILURE(ShowsTheSampleChart(run, screen, log, &wizard));
    // a wizard shown now would hold the close: the program would not end
    ASSERT_NO_FATAL_FAILURE(CloseProgram(run, screen, log, &wizard));
    EXPECT_FALSE(wizard);
  }
}

}  // namespace
