// The web-update monitor's speed: a finished download offered (32795 posted) after its writer
// closes or renames it, a scan of a folder of 10,000 entries, and closing a dialog with its monitor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "dialogs/frame/fakecontrols.h"
#include "dialogs/webupdate/webupdate.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/testing/peertest.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "uihelpers/asker.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Builds the data set, an empty download folder and a running hub that the benchmarks share. The
// process id in the folder name keeps simultaneous runs apart.
struct Env {
  ZypmsgMgr store{L"Store"};
  QevmsgField set;
  fs::path dir;
  std::unique_ptr<peertest::PlainHub> hub;
  std::thread hubThread;
  explicit Env(const char* tag) {
    QevmsgField country(store.DeclareItem(L"AU"));
    country.r_Attr().DeclareItem(L"$Country");
    QevmsgField market(country.DeclareItem(L"ASX"));
    market.r_Attr().DeclareItem(L"$Market");
    set.Seat(market.DeclareItem(L"BHP"));
    set.r_Attr().DeclareItem(L"$DataSet");
    set.r_Attr().DeclareItem(L"$OHLCvs");
    dir = fs::temp_directory_path() / ("webupdate_bench_" + std::string(tag) + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    CleanupZypmsg();
    StartupZypmsg(64);
    hub = std::make_unique<peertest::PlainHub>(L"WEBBENCH");
    hubThread = hub->SpawnHub();
  }
  ~Env() {
    // The hub has to be closed before the join, or its thread would not end; it is destroyed
    // before the runtime is cleaned up.
    hub->CloseHub();
    hubThread.join();
    hub.reset();
    CleanupZypmsg();
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// A dialog opened on fake controls, its monitor running (or not).
struct Open {
  // Declared first because the fake controls are built from this dialog's table.
  QVStoreOHLCvWebUpdateDlg dlg;
  FakeControls fc{&dlg.Def()};
  ScriptedAsker ask;
  Env& env;
  Open(Env& e, bool monitor) : dlg(e.set), env(e) {
    // The settings are stored and the dialog registered with the hub before OnInitDialog, so that
    // it opens with them in place. OLE dates count days, so LastUpdate lies one day back.
    dlg.SettingsBlock().DeclareItem(L"DownloadDir", QevmsgData(plat::from_utf8(e.dir.string())), 1);
    dlg.SettingsBlock().DeclareItem(L"Wildcard4SDSets", QevmsgData(L"<stockcode>*.csv"), 1);
    dlg.SettingsBlock().DeclareItem(L"LastUpdate", QevmsgData(plat::ole_now() - 1), 1);
    dlg.Serialise();
    e.hub->RegisterTarget(&dlg, -127);
    dlg.Attach(fc, ask);
    dlg.OnInitDialog();
    peertest::WaitUntil([&] { return dlg.Watching(); });
    if (!monitor) dlg.ManageOHLCvPump(0);
  }
  ~Open() {
    // The pump is stopped before the hub lets go of the dialog it serves.
    dlg.ManageOHLCvPump(0);
    env.hub->RemoveTarget(&dlg);
  }
};

// Takes a copy because it sorts, and needs at least one sample. With 100 samples the median is
// element 50, the upper of the middle two.
void Percentiles(benchmark::State& state, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["worst_ms"] = ms.back();
  state.counters["samples"] = double(ms.size());
}

// Written and closed in place (rename 0), or written as ".part" and renamed (rename 1).
void BM_OfferedAfterDownload(benchmark::State& state) {
  const bool rename = state.range(0) != 0;
  Env env(rename ? "rename" : "close");
  Open o(env, true);
  std::vector<double> ms;
  // Counts on across iterations so that every download has a new name.
  int n = 0;
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i, ++n) {
      const fs::path target = env.dir / ("BHP-" + std::to_string(n) + ".csv");
      const fs::path written = rename ? fs::path(target.string() + ".part") : target;
      Clock::time_point done;
      {
        std::ofstream out(written, std::ios::binary);
        out << "2024-01-02,1,2,0.5,1.5,1.5,100\n";
      }
      if (rename) fs::rename(written, target);
      // The clock starts after the close or rename, so writing the file is not part of the
      // latency.
      done = Clock::now();
      if (!o.dlg.WaitPosted(5000)) state.SkipWithError("no notice within 5 s");
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - done).count());
      // Runs the posted command now, so the next wait is for the next file's notice.
      o.dlg.DispatchPosted();
    }
  }
  Percentiles(state, ms);
}
// One iteration is enough because its inner loop already collects 100 samples.
BENCHMARK(BM_OfferedAfterDownload)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Scan10000(benchmark::State& state) {
  Env env("scan");
  // one entry in five matches the wildcard (arg 5), or every one (arg 1)
  const int every = int(state.range(0));
  // With arg 5 the indexes 0, 5, 10 and so on match, 2,000 of 10,000; with arg 1 the remainder is
  // always 0, so all match.
  for (int i = 0; i < 10000; ++i) {
    const std::string name = (i % every ? "OTHER-" : "BHP-") + std::to_string(i) + ".csv";
    std::ofstream(env.dir / name) << "x\n";
  }
  // Opened without the monitor, so the timed scans are the ones called here.
  Open o(env, false);
  for (auto _ : state) benchmark::DoNotOptimize(o.dlg.DoScan4Download(0));
  state.counters["pending"] = o.dlg.Pending();
}
BENCHMARK(BM_Scan10000)->Arg(5)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CloseWithMonitor(benchmark::State& state) {
  Env env("close");
  std::vector<double> ms;
  for (auto _ : state) {
    state.PauseTiming();
    auto o = std::make_unique<Open>(env, true);
    state.ResumeTiming();
    // A separate clock gives each close its own sample for the median and worst case, which the
    // library's average would hide.
    const auto start = Clock::now();
    o->dlg.DoOK();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    state.PauseTiming();
    // Destroyed while timing is paused, because the teardown also stops the pump and removes the
    // target.
    o.reset();
    state.ResumeTiming();
  }
  Percentiles(state, ms);
}
BENCHMARK(BM_CloseWithMonitor)->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
