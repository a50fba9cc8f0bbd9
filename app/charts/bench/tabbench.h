// For the chart-tab benchmarks: the wx loop pumped until a condition holds, a 30-year store with a
// hub and the user-interface pump, one open tab in a 1920 x 1080 frame, and the benchmark's main.
// Run under a display: scripts/xvfb-exec.sh build/release-bench/bin/<benchmark>
// The program prepares pane painting once it is idle after start-up (charts::WarmPanePainting), and
// Main does the same before the first tab; VANTELO_BENCH_COLD=1 leaves it out, for the first open
// in a process that was never idle.
#pragma once
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "app/charts/bench/thirtyyears.h"
#include "app/charts/panewarmup.h"
#include "app/charts/wschartsdoc.h"
#include "charts/controls/chartctrl.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/testing/peertest.h"
#include "platform/sync.h"

namespace tabbench {

// The toolkit's own first window of the process (Main's warm-up frame): made and shown, to its first
// paint.
inline double g_toolkitFirstFrameMs = 0;
// The program's idle preparation before the first tab (0 when left out).
inline double g_idleWarmupMs = 0;

// Runs the wx loop until done() or ms pass; done() at the end.
template <class F>
bool PumpUntil(F done, std::uint64_t ms = 5000) {
  wxEventLoop loop;
  wxEventLoopActivator activate(&loop);
  const std::uint64_t end = plat::tick_ms() + ms;
  while (!done() && plat::tick_ms() < end) {
    // done() after each event: the frame is painted when its paint event returns, not after the
    // idle work that follows
    while (loop.Pending()) {
      loop.Dispatch();
      if (done()) return true;
    }
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
    std::uint32_t sig = 0;
    PumpZypmsg(0, sig);  // no wait here: the wx wait below is the loop's only one
    if (done()) break;
    loop.DispatchTimeout(1);
  }
  return done();
}

// The wx loop alone, for the windows Main makes outside the bed's message runtime.
template <class F>
bool PumpToolkitUntil(F done, std::uint64_t ms) {
  wxEventLoop loop;
  wxEventLoopActivator activate(&loop);
  const std::uint64_t end = plat::tick_ms() + ms;
  while (!done() && plat::tick_ms() < end) {
    while (loop.Pending()) loop.Dispatch();
    wxTheApp->ProcessIdle();
    loop.DispatchTimeout(1);
  }
  return done();
}

class MainTarget : public ZypeerTarget {};

// The store with a hub, the user-interface pump on it and the main window's target.
struct StoreBed : ThirtyYearStore {
  peertest::PlainHub hub{L"Host"};
  std::thread hubThread;
  MainTarget main;
  StoreBed(const char* name, bool withSplits, int sets = 1, bool otherSets = false)
      : ThirtyYearStore(name, withSplits, sets, otherSets) {
    StartupZypmsg(64);
    hubThread = hub.SpawnHub();
    SetZypmsgUiThread(CreateZypmsgPump(hub.GetHubID(), L"MFC", &hub));
    hub.RegisterTarget(&main, 1);
  }
  ~StoreBed() {
    hub.RemoveTarget(&main);
    CloseZypmsgPump();
    hub.CloseHub();
    hubThread.join();
    CleanupZypmsg();
  }
};

// The program's main window, made and shown by Main before the benchmarks: a tab opens inside it,
// as the program's tabs open in its shown main window (a top-level window made per tab measured
// the X server mapping a new full-HD window, which no tab open does).
inline wxFrame* g_mainWindow = nullptr;

// One open tab of a kind (a stack view with Create, OnInitialUpdate and Panes) filling the
// 1920 x 1080 main window, over a workspace item.
template <class View>
struct Tab {
  Tab(const Tab&) = delete;
  Tab& operator=(const Tab&) = delete;
  std::unique_ptr<CWSChartsDoc> doc = std::make_unique<CWSChartsDoc>();
  View* tab = nullptr;
  explicit Tab(QevmsgField item) {
    doc->OnOpenDocument(plat::wformat(L"7|%I64i", (long long)item.GetZypos()).c_str());
    tab = new View;
    tab->Create(g_mainWindow, doc.get());
    tab->SetSize(g_mainWindow->GetClientSize());
    tab->OnInitialUpdate();
  }
  ~Tab() {
    tab->Destroy();
    PumpUntil([] { return false; }, 20);  // what the closed tab left queued
  }
  std::vector<std::uint64_t> Counts() const {
    std::vector<std::uint64_t> out;
    for (ChartCtrl* c : tab->Panes()) out.push_back(c->CompositionCount());
    return out;
  }
  // Pumps until every pane composed a frame after the counts given (and, when asked, the tab has
  // nothing left to lay out); false when that did not happen within five seconds.
  bool PaintedAfter(const std::vector<std::uint64_t>& before, bool settled = false) {
    const std::vector<ChartCtrl*> panes = tab->Panes();
    return PumpUntil([&] {
      for (std::size_t i = 0; i < panes.size(); ++i)
        if (panes[i]->CompositionCount() <= (i < before.size() ? before[i] : 0)) return false;
      return !settled || tab->GetRecalcSummary() == 0;
    });
  }
};

// GTK paints a window at most once per display frame (16.7 ms): a step issued right after the last
// frame first waits for the next frame slot, so back-to-back steps measure the frame clock rather
// than the step. A settled step starts from a quiet tab (the wait outside the timing), as a single
// key press or wheel notch meets it. SettledArgs registers a step benchmark both ways (settled:0
// back to back, settled:1 from a quiet tab); SettleWhen waits when the run asks for it.
inline void SettledArgs(benchmark::internal::Benchmark* b) {
  b->ArgName("settled")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
}

inline void SettleWhen(benchmark::State& state) {
  if (!state.range(0)) return;
  state.PauseTiming();
  PumpUntil([] { return false; }, 40);
  state.ResumeTiming();
}

inline double MsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// Each step's wall time, for the median beside google-benchmark's mean: on a busy machine one
// descheduled step moves the mean by more than the step itself costs.
class StepTimes {
 public:
  explicit StepTimes(benchmark::State& state) : state_(state) {}
  ~StepTimes() {
    if (ms_.empty()) return;
    std::sort(ms_.begin(), ms_.end());
    state_.counters["median_ms"] = ms_[ms_.size() / 2];
  }
  void Begin() { began_ = std::chrono::steady_clock::now(); }
  void End() { ms_.push_back(MsSince(began_)); }

 private:
  benchmark::State& state_;
  std::vector<double> ms_;
  std::chrono::steady_clock::time_point began_;
};

inline double CpuMs(const struct rusage& r) {
  return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
}

// Opens a tab (make() returns it made, not yet painted) to its first painted frame, once per
// iteration. The first opening of the process also pays for memory fresh from the system and the
// toolkit's first use of what the tab shows: its own figures (wall, the thread's own time and page
// faults, which a busy machine does not inflate, and the part until the tab is made), the mean of
// the later ones beside it, and the toolkit's own first window for comparison.
template <class Make, class Check>
void OpenToFirstFrame(benchmark::State& state, Make make, Check check) {
  bool first = true;
  double rest = 0;
  int restCount = 0;
  for (auto _ : state) {
    const auto began = std::chrono::steady_clock::now();
    struct rusage r0 {}, r1 {};
    getrusage(RUSAGE_THREAD, &r0);
    auto t = make();
    const double madeMs = MsSince(began);
    t->PaintedAfter({});
    getrusage(RUSAGE_THREAD, &r1);
    const double ms = MsSince(began);
    if (first) {
      state.counters["first_ms"] = ms;
      state.counters["first_made_ms"] = madeMs;
      state.counters["first_cpu_ms"] = CpuMs(r1) - CpuMs(r0);
      state.counters["first_faults"] = double(r1.ru_minflt - r0.ru_minflt);
      state.counters["toolkit_first_frame_ms"] = g_toolkitFirstFrameMs;
      state.counters["idle_warmup_ms"] = g_idleWarmupMs;
      first = false;
    } else {
      rest += ms;
      ++restCount;
    }
    if (!check(*t)) state.SkipWithError("the tab did not make its panes");
    state.PauseTiming();
    t.reset();
    state.ResumeTiming();
  }
  if (restCount) state.counters["later_ms"] = rest / restCount;
}

// The benchmark's main: wx started, the bed made, the benchmarks run, all taken down.
template <class Bed>
int Main(int argc, char** argv, Bed*& global) {
  setenv("GDK_GL", "disable", 0);  // as the program does: no OpenGL probe at start
  wxApp::SetInstance(new wxApp());
  int wxArgc = 1;
  char* wxArgv[] = {argv[0], nullptr};
  if (!wxEntryStart(wxArgc, wxArgv)) return 1;
  wxTheApp->CallOnInit();
  // A user opens a tab in a program whose main window is up: the toolkit's own first-window costs
  // (theme, fonts, cursors) are paid before the first tab, not by it.
  {
    const auto shown = std::chrono::steady_clock::now();
    auto* f = new wxFrame(nullptr, wxID_ANY, "warm", wxPoint(0, 0), wxSize(800, 600));
    new wxStaticText(f, wxID_ANY, "Vantelo");
    f->Show();
    bool painted = false;
    f->Bind(wxEVT_PAINT, [&](wxPaintEvent& e) {
      if (!painted) g_toolkitFirstFrameMs = MsSince(shown);
      painted = true;
      e.Skip();
    });
    f->Refresh();
    PumpToolkitUntil([&] { return painted; }, 2000);
    f->Destroy();
    PumpToolkitUntil([] { return wxTopLevelWindows.IsEmpty(); }, 2000);
  }
  // The main window, up and painted before the first tab; then idle, as the program after
  // start-up.
  g_mainWindow = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1920, 1080));
  bool mainPainted = false;
  g_mainWindow->Bind(wxEVT_PAINT, [&](wxPaintEvent& e) {
    mainPainted = true;
    e.Skip();
  });
  g_mainWindow->Show();
  PumpToolkitUntil([&] { return mainPainted; }, 5000);
  const char* cold = std::getenv("VANTELO_BENCH_COLD");
  if (!(cold && *cold == '1')) g_idleWarmupMs = charts::WarmPanePainting(g_mainWindow, g_mainWindow->GetClientSize());
  {
    Bed bed;
    global = &bed;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    global = nullptr;
  }
  g_mainWindow->Destroy();
  PumpToolkitUntil([] { return wxTopLevelWindows.IsEmpty(); }, 5000);
  wxEntryCleanup();
  return 0;
}

}  // namespace tabbench
