// Start-up and exit of the real program, and the output pane under a flood of events.
// Run under a display (xvfb-run -a) from a Release build; the program is bin/vantelo beside this.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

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

#include "app/shell/outputwnd.h"
#include "halvex/event.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::uint64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(ts.tv_nsec);
}

fs::path ProgramBeside() {
  return fs::read_symlink("/proc/self/exe").parent_path() / "vantelo";
}

// Process start to the first painted frame (no workspace); the start-up probe records the paint,
// then runs Exit; the counter "exit_to_end_ms" is Exit's start to the process's end.
void BM_StartToFirstPaint(benchmark::State& state) {
  const fs::path program = ProgramBeside();
  if (!fs::exists(program)) {
    state.SkipWithError("bin/vantelo is missing");
    return;
  }
  char tmpl[] = "/tmp/vantelo-bench-XXXXXX";
  const fs::path home = ::mkdtemp(tmpl);
  const fs::path probe = home / "probe";
  std::vector<std::string> env;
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
  std::vector<char*> envp;
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  double exitTotal = 0;
  int runs = 0;
  for (auto _ : state) {
    fs::remove(probe);
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    const std::uint64_t t0 = NowNs();
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), &fa, nullptr, argv, envp.data()) != 0) {
      state.SkipWithError("spawn failed");
      break;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const std::uint64_t end = NowNs();
    posix_spawn_file_actions_destroy(&fa);
    std::ifstream in(probe);
    std::string word;
    unsigned long long paint = 0, exitAt = 0;
    while (in >> word) {
      if (word == "paint") in >> paint;
      else if (word == "exit") in >> exitAt;
    }
    if (!paint || !exitAt) {
      state.SkipWithError("no paint recorded (is there a display?)");
      break;
    }
    state.SetIterationTime(static_cast<double>(paint - t0) / 1e9);
    exitTotal += static_cast<double>(end - exitAt) / 1e6;
    ++runs;
  }
  if (runs) state.counters["exit_to_end_ms"] = exitTotal / runs;
  fs::remove_all(home);
}
BENCHMARK(BM_StartToFirstPaint)->UseManualTime()->Iterations(10)->Repetitions(1)->Unit(benchmark::kMillisecond);

// 10,000 events from four threads in about a second: how long the pane takes to show the last one
// after it was reported, and the most lines it ever held.
void BM_OutputFlood(benchmark::State& state) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(800, 400));
  static ScriptedAsker asker;
  auto* pane = new COutputWnd(frame, asker);
  frame->Show();
  std::size_t most = 0;
  double catchUp = 0;
  for (auto _ : state) {
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([t, &done] {
        for (int i = 0; i < 2500; ++i) {
          Zypevent::MakeEvent(Zypevent::kInfo)->Module_(L"Flood")->Message(L"thread %i event %i", t, i)->Cancel();
          if (i % 25 == 24) std::this_thread::sleep_for(std::chrono::milliseconds(10));  // ~1 s in all
        }
        ++done;
      });
    wxEventLoop loop;
    wxEventLoopActivator on(&loop);
    std::uint64_t lastReported = 0;
    for (;;) {
      while (loop.Pending()) loop.Dispatch();
      pane->DrainEvents();
      most = std::max<std::size_t>(most, pane->EventsList()->GetCount());
      if (done == 4 && !lastReported) lastReported = NowNs();
      if (lastReported && pane->DrainEvents() == 0) break;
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

}  // namespace

int main(int argc, char** argv) {
  wxApp::SetInstance(new wxApp());
  int wxArgc = 1;
  char* wxArgv[] = {argv[0], nullptr};
  if (!wxEntryStart(wxArgc, wxArgv)) return 1;
  wxTheApp->CallOnInit();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  wxEntryCleanup();
  return 0;
}
