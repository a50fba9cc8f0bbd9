// Start-up and exit of the real program, and the output pane under a flood of events.
// Run under a display (xvfb-run -a) from a Release build; the program is bin/vantelo beside this.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/docview.h>
#include <wx/webview.h>

#include "app/program/framepanes.h"
#include "app/shell/mainframe.h"
#include "app/shell/tabframes.h"
#include "app/shell/tavrinwx.h"
#include "app/shell/webview.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "platform/sync.h"
#include "platform/testing/loopbackhttp.h"
#include "uihelpers/apphelpers.h"

#include "app/datastore/generator.h"
#include "app/datastore/qvstore.h"
#include "app/shell/outputwnd.h"
#include "app/shell/tavrinapp.h"
#include "halvex/event.h"
#include "platform/text.h"
#include "platform/testing/wxbenchmain.h"

// The bench's own environment, which StartToFirstPaint copies with three variables replaced before
// it hands the block to posix_spawn.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The monotonic clock has one origin for the whole system, so a stamp taken here can be subtracted
// from one another process took on the same clock. The ull constant keeps the product in 64 bits:
// 3 s and 5 ns give 3000000005.
std::uint64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(ts.tv_nsec);
}

// Goes by the running executable's link, so the working directory does not matter: a bench in
// /build/bin looks for /build/bin/vantelo.
fs::path ProgramBeside() {
  return fs::read_symlink("/proc/self/exe").parent_path() / "vantelo";
}

// Process start to the first painted frame; the start-up probe records the paint, then runs Exit
// (its questions answered No); the counter "exit_to_end_ms" is Exit's start to the process's end.
// With a workspace named the paint counts once the restore is done and its tabs are open.
void StartToFirstPaint(benchmark::State& state, const fs::path& workspace) {
  const fs::path program = ProgramBeside();
  if (!fs::exists(program)) {
    state.SkipWithError("bin/vantelo is missing");
    return;
  }
  // mkdtemp writes the final name over the six X's, so this has to be a writable array and not a
  // pointer to a literal. The folder holds the probe file and the program's config and data homes,
  // which all runs of one call share.
  char tmpl[] = "/tmp/vantelo-bench-XXXXXX";
  const fs::path home = ::mkdtemp(tmpl);
  const fs::path probe = home / "probe";
  std::vector<std::string> env;
  // Inherited copies of the three variables are dropped before the new ones are added, as a block
  // with one name twice leaves it to the reader which of them counts. rfind from position 0
  // matches a prefix and nothing further in.
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("XDG_CONFIG_HOME=", 0) == 0 || v.rfind("XDG_DATA_HOME=", 0) == 0 ||
        v.rfind("VANTELO_STARTUP_PROBE=", 0) == 0)
      continue;
    env.push_back(v);
  }
  env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
  env.push_back("XDG_DATA_HOME=" + (home / "data").string());
  env.push_back("VANTELO_STARTUP_PROBE=" + probe.string());
  // These pointers lead into the strings of env, so the list is built after the last push_back
  // there: a later one could move the strings and leave the pointers dangling. The null ends the
  // block.
  std::vector<char*> envp;
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  double exitTotal = 0;
  int runs = 0;
  std::vector<double> starts;
  for (auto _ : state) {
    // A probe left by the run before would pass for this run's if the program ended without
    // writing one. Removing a file that is not there is no error.
    fs::remove(probe);
    std::string path = program.string();
    std::string ws = workspace.string();
    // Without a workspace the null in the second place already ends the argument list; with one,
    // the third place does.
    char* argv[] = {path.data(), workspace.empty() ? nullptr : ws.data(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    // Taken right before the spawn, so creating the process is part of the measured start while
    // preparing its arguments is not.
    const std::uint64_t t0 = NowNs();
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), &fa, nullptr, argv, envp.data()) != 0) {
      state.SkipWithError("spawn failed");
      break;
    }
    // The wait lasts until the program has ended, so the stamp after it marks the end of the
    // process, and whatever the program wrote to the probe is there to be read.
    int status = 0;
    ::waitpid(pid, &status, 0);
    const std::uint64_t end = NowNs();
    posix_spawn_file_actions_destroy(&fa);
    std::ifstream in(probe);
    std::string word;
    unsigned long long paint = 0, exitAt = 0;
    // The probe is read as words with a number after "paint" and "exit", in either order; other
    // words are passed over.
    while (in >> word) {
      if (word == "paint") in >> paint;
      else if (word == "exit") in >> exitAt;
    }
    // Zero stands for a mark that was not found, and a run lacking either mark adds nothing to the
    // figures. SkipWithError does not leave the loop by itself, hence the break.
    if (!paint || !exitAt) {
      state.SkipWithError("no paint recorded (is there a display?)");
      break;
    }
    // Manual time is given in seconds while starts keeps milliseconds: 350,000,000 ns become 0.35
    // here and 350 there. The exit, though waited for, stays out of the reported time.
    state.SetIterationTime(static_cast<double>(paint - t0) / 1e9);
    starts.push_back(static_cast<double>(paint - t0) / 1e6);
    exitTotal += static_cast<double>(end - exitAt) / 1e6;
    ++runs;
  }
  // The mean is over completed runs, and the test avoids dividing by zero when the first run
  // already failed.
  if (runs) state.counters["exit_to_end_ms"] = exitTotal / runs;
  if (!starts.empty()) {
    std::sort(starts.begin(), starts.end());
    const std::size_t n = starts.size();
    // Ten runs give the mean of the sorted values 4 and 5; a loop broken off after seven gives
    // value 3.
    state.counters["median_ms"] = n % 2 ? starts[n / 2] : (starts[n / 2 - 1] + starts[n / 2]) / 2;
  }
  fs::remove_all(home);
}

void BM_StartToFirstPaint(benchmark::State& state) { StartToFirstPaint(state, {}); }
BENCHMARK(BM_StartToFirstPaint)->UseManualTime()->Iterations(10)->Repetitions(1)->Unit(benchmark::kMillisecond);

std::wstring W(const fs::path& p) { return plat::from_utf8(p.string()); }

// Three generated stores of 2,000 sets each, every set paged out, and a workspace listing them
// with five price charts (one per store and two more) that open again as restart items, the last
// active. Made once per run in a folder of its own.
fs::path RestoredWorkspace(const fs::path& dir) {
  const fs::path wsPath = dir / "Bench.Kelmws";
  // The workspace file is written last, after the stores it lists, so its presence stands for the
  // whole set.
  if (fs::exists(wsPath)) return wsPath;
  fs::create_directories(dir);
  auto ws = std::make_unique<ZypmsgMgr>(L"Bench");
  CTavrinApp::DeclareWorkspaceRoot(*ws, W(wsPath));
  // The cores below are built on the global workspace, so this one has to be in place before the
  // first store is made.
  CTavrinApp::m_workspace.store = ws.get();
  std::vector<std::wstring> setPaths;
  ScriptedAsker asker;
  QevmsgField list = ws->r_Attr().DeclareItem(L"QVStore");
  for (int i = 0; i < 3; ++i) {
    const fs::path store = dir / ("Prices" + std::to_string(i) + ".Kelmqvs");
    QVStoreCore core(asker, CTavrinApp::m_workspace);
    core.NewQVStoreMgr(store);
    qvs::GeneratorOptions options;
    // Seeds 1, 2 and 3 stay the same from run to run and differ between the stores.
    options.seed = static_cast<unsigned>(i + 1);
    options.sets = 2000;
    options.years = 1;
    options.flushedShare = 1.0;
    const qvs::GeneratedStore g = qvs::GenerateQVStore(core, options);
    // The first set of each store and the middle one of the first two stores make 2 + 2 + 1 = 5
    // paths. The fifth belongs to the third store and becomes the active chart. The paths are
    // asked for while the store is still open.
    setPaths.push_back(core.Store()->Zypos2Path(g.sets[0]));
    if (i < 2) setPaths.push_back(core.Store()->Zypos2Path(g.sets[g.sets.size() / 2]));
    core.Store()->SetModified();
    core.SaveAttachmentMgr();
    core.CloseStore(false);
    list.r_Desc().PushBack(L"QVS", QevmsgData(W(store)));
  }
  QevmsgField restarts = ws->r_Attr().DeclareItem(L"Restarts");
  for (std::size_t i = 0; i < setPaths.size(); ++i) {
    QevmsgField chart = ws->r_Desc().PushBack(plat::wformat(L"Chart%i", static_cast<int>(i)).c_str());
    chart.r_Attr().DeclareItem(L"$Charts");
    chart.r_Attr().DeclareItem(L"DataSetPath", QevmsgData(setPaths[i]));
    chart.r_Attr().DeclareItem(L"$OHLCvsratio", QevmsgData(std::uint32_t{1}));
    chart.r_Desc().PushBack(L"OHLCv", QevmsgData(L"OHLCv", hvx::kWText2));
    // A restart entry refers to its chart by this position, as its name in decimal and as its
    // value, so the chart item has to exist before its entry can be made.
    const std::uint64_t pos = chart.GetZypos();
    QevmsgField entry = restarts.r_Desc().PushBack(plat::wformat(L"%I64i", static_cast<long long>(pos)).c_str(),
                                                   QevmsgData(pos));
    entry.r_Attr().DeclareItem(L"$COHLCvsChartView", QevmsgData(std::int32_t{0}));
    if (i + 1 == setPaths.size()) entry.r_Attr().DeclareItem(L"$TabViewActive", QevmsgData(pos));
  }
  if (!ws->Save(W(wsPath).c_str())) std::fprintf(stderr, "cannot save the bench workspace\n");
  // ws is destroyed on return, so the global pointer to it is cleared first, and the attachments
  // gathered while making the stores go with it.
  CTavrinApp::m_workspace.store = nullptr;
  CTavrinApp::m_workspace.attachments.Clear();
  return wsPath;
}

// The same with the workspace above named on the command line (its restore and its five chart
// tabs counted). Exit answers No, so the workspace file, restart list included, stays as made.
void BM_StartToFirstPaintRestoredWorkspace(benchmark::State& state) {
  // The process id keeps two benches running at once out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("vantelo-shellbench-" + std::to_string(::getpid()));
  StartToFirstPaint(state, RestoredWorkspace(dir));
  fs::remove_all(dir);
}
BENCHMARK(BM_StartToFirstPaintRestoredWorkspace)->UseManualTime()->Iterations(10)->Repetitions(1)->Unit(benchmark::kMillisecond);

// 10,000 events from four threads in about a second: how long the pane takes to show the last one
// after it was reported, and the most lines it ever held.
void BM_OutputFlood(benchmark::State& state) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(800, 400));
  // Static because wxWidgets may put off the deletion of a frame after Destroy: the pane was given
  // this asker, which must not go when the function returns.
  static ScriptedAsker asker;
  auto* pane = new COutputWnd(frame, asker);
  frame->Show();
  std::size_t most = 0;
  double catchUp = 0;
  for (auto _ : state) {
    // The threads hold a reference to this counter, so they are joined before the iteration ends.
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([t, &done] {
        // Each thread pauses after every 25th event, 100 pauses of 10 ms, so its 2,500 events take
        // at least a second.
        for (int i = 0; i < 2500; ++i) {
          Zypevent::MakeEvent(Zypevent::kInfo)->Module_(L"Flood")->Message(L"thread %i event %i", t, i)->Cancel();
          if (i % 25 == 24) std::this_thread::sleep_for(std::chrono::milliseconds(10));  // ~1 s in all
        }
        ++done;
      });
    // This function pumps events itself, so it needs a loop of its own, made the active one for as
    // long as the activator lives.
    wxEventLoop loop;
    wxEventLoopActivator on(&loop);
    std::uint64_t lastReported = 0;
    for (;;) {
      while (loop.Pending()) loop.Dispatch();
      // The count is read after the drain, so most is the largest number of lines seen once new
      // events were taken in.
      pane->DrainEvents();
      most = std::max<std::size_t>(most, pane->EventsList()->GetCount());
      // done reaches 4 after each thread has reported its last event. The stamp is taken once, on
      // the first pass that sees this.
      if (done == 4 && !lastReported) lastReported = NowNs();
      // Ends at the first drain after the stamp that brings nothing more; a drain that still moved
      // events leads to another pass.
      if (lastReported && pane->DrainEvents() == 0) break;
      // Waits up to 1 ms for a window event, so the loop does not spin between drains.
      loop.DispatchTimeout(1);
    }
    catchUp = static_cast<double>(NowNs() - lastReported) / 1e6;
    for (auto& th : threads) th.join();
  }
  state.counters["catch_up_ms"] = catchUp;
  state.counters["most_lines"] = static_cast<double>(most);
  frame->Destroy();
}
BENCHMARK(BM_OutputFlood)->Iterations(1)->Unit(benchmark::kMillisecond);

const char* const kQuotePage =
          "<!DOCTYPE html><html><head><title>Quote</title></head><body><h1>Loopback page</h1>"
          "<table border=1><tr><th>Code</th><th>Close</th></tr><tr><td>BHP</td><td>45.12</td></tr></table>"
          "</body></html>";

// Receives the requests the sink passes on and opens a browser document for template 6. Other
// numbers, outside URLs and local files are ignored, so a request leads to a tab here or to
// nothing.
class WebHost : public CTabRequestHost {
 public:
  WebHost() {
    CTabViewWebView2::RegisterTemplate();
    // A wxDocTemplate registers with its manager, which deletes it in the end, so templ is a plain
    // pointer that must not be deleted here.
    templ = new wxDocTemplate(&docs, "Web", "", "", "", "CZypmsgHtmlDoc", "CTabViewWebView2",
                              wxCLASSINFO(CZypmsgHtmlDoc), wxCLASSINFO(CTabViewWebView2));
  }
  wxDocManager docs;
  wxDocTemplate* templ;
  ScriptedAsker asker;
  std::vector<ITabView*> TabViews() override { return AllTabViews(); }
  void OpenTemplate(int number, const std::wstring& path) override {
    if (number == 6) OpenDocTemplate(templ, path, &CTavrinApp::m_workspace);
  }
  void OpenExternalURL(const std::wstring&) override {}
  void OpenLocalFile(const std::wstring&) override {}
  Asker& RequestAsker() override { return asker; }
  bool ExternalURLSwitch() const override { return false; }
};

// A loopback page requested through WM_APP + 271 from another thread, as a chart markup or a
// script does: the time until its new browser tab has loaded it and drawn once.
void BM_LoopbackPageInNewTab(benchmark::State& state) {
  StartupZypmsg(64);
  // The thread id and the message number are set before any request is posted, since the posting
  // thread passes neither to CWndApp_PostHtmlURL.
  CWndApp_SetMainThreadId(plat::thread_id());
  g_uiWM_PostHtmlURL = appmsg::kReqBrowser;
  static ScriptedAsker asker;
  InstallFramePanes();
  auto* frame = new CMainFrame;
  if (!frame->Create(asker)) {
    state.SkipWithError("no main frame");
    return;
  }
  frame->Show();
  LoopbackPageServer server(kQuotePage);
  {
    // Host, sink and loop live in this inner block, so they are gone before the frame is destroyed
    // and CleanupZypmsg runs.
    WebHost host;
    CAppRequestSink sink(plat::thread_id(), host, [](const MSG&) {});
    wxEventLoop loop;
    wxEventLoopActivator on(&loop);
    // Handles events until the condition holds or 20 seconds have passed. The condition is asked
    // once more at the end, so one that came true on the last pass still counts as success.
    auto pump = [&](auto done) {
      const std::uint64_t until = NowNs() + 20000000000ull;
      while (!done() && NowNs() < until) {
        while (loop.Pending()) loop.Dispatch();
        wxTheApp->ProcessPendingEvents();
        loop.DispatchTimeout(1);
      }
      return done();
    };
    int i = 0;
    std::vector<double> times;
    for (auto _ : state) {
      // Each iteration has an address of its own, /quote0, /quote1 and so on, so its tab cannot be
      // taken for an earlier one.
      const std::wstring url = server.Url("/quote" + std::to_string(i++));
      bool loaded = false, painted = false;
      const std::uint64_t t0 = NowNs();
      // Joined at once: the request comes from another thread, yet that thread has finished before
      // the pump starts.
      std::thread([url] { CWndApp_PostHtmlURL(url.c_str(), 0); }).join();
      CTabViewWebView2* view = nullptr;
      const bool opened = pump([&] {
        for (ITabView* v : host.TabViews())
          if (auto* w = dynamic_cast<CTabViewWebView2*>(v); w && w->TabOpeningURL() == url) view = w;
        return view != nullptr;
      });
      if (!opened || !view->Browser()) {
        state.SkipWithError("no browser tab (is WebKitGTK there?)");
        break;
      }
      // Bound once the tab has been found, when the page may already have loaded and the event
      // been missed. The wait below therefore also accepts a browser that is idle and shows the
      // wanted address. Skip lets other handlers of the event run too.
      view->Browser()->Bind(wxEVT_WEBVIEW_LOADED, [&](wxWebViewEvent& e) {
        e.Skip();
        loaded = true;
        // Refresh marks the browser for redrawing and Update asks for it at once, so painted is
        // not left waiting for a later pass of the loop.
        view->Browser()->Refresh();
        view->Browser()->Update();
        painted = true;
      });
      if (!pump([&] { return (loaded && painted) || (!view->Browser()->IsBusy() && view->Browser()->GetCurrentURL() == wxString(url)); })) {
        state.SkipWithError("the page did not load");
        break;
      }
      state.SetIterationTime(static_cast<double>(NowNs() - t0) / 1e9);
      times.push_back(static_cast<double>(NowNs() - t0) / 1e6);
      // The tabs are closed outside the timed part, and the pump waits until none is left, so each
      // iteration starts without tabs.
      state.PauseTiming();
      host.docs.CloseDocuments(true);
      pump([&] { return host.TabViews().empty(); });
      state.ResumeTiming();
    }
    if (!times.empty()) {
      std::sort(times.begin(), times.end());
      const std::size_t n = times.size();
      state.counters["median_ms"] = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    }
  }
  frame->Destroy();
  CleanupZypmsg();
}
BENCHMARK(BM_LoopbackPageInNewTab)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return vtest::WxBenchmarkMain(argc, argv); }
