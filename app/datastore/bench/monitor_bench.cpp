// Download-folder monitors: a scan of a 10,000-entry directory; the time from a writer closing a
// new file to the user being asked about it (median and worst over 100 files, with the default
// settle); the wake-ups of an idle monitor.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "app/datastore/monitor.h"
#include "app/shell/tavrinapp.h"
#include "halvex/halvex.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/testing/peertest.h"
#include "platform/msgsink.h"
#include "platform/oledate.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

// The process id in the name keeps two running benchmarks apart. Whatever an earlier run left
// under the same name is deleted first, so the caller starts with an empty directory, which it
// removes itself at the end.
fs::path Scratch(const char* name) {
  fs::path p = fs::temp_directory_path() / ("qvs-mon-bench-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

// The files are made once, before the timed loop. Odd numbers get .csv and even ones .txt, so
// 5,000 of the 10,000 entries match the wildcard.
void BM_Scan10000Entries(benchmark::State& state) {
  const fs::path dir = Scratch("scan");
  const std::time_t old = std::time(nullptr) - 86400;
  for (int i = 0; i < 10000; ++i) {
    const fs::path p = dir / ("f" + std::to_string(i) + (i % 2 ? ".csv" : ".txt"));
    std::ofstream(p) << i;
    // utimensat takes the access time first, then the modification time. Both are set a day back,
    // so no file looks freshly written.
    const timespec t[2] = {{old, 0}, {old, 0}};
    ::utimensat(AT_FDCWD, p.c_str(), t, 0);
  }
  QVStoreMonitorJob job;
  job.wildcard = L"*.csv";
  job.style = L"S";
  job.dir = plat::from_utf8(dir.string());
  for (auto _ : state) {
    job.lastUpdate = 0;  // every matching file taken: the dearest scan
    // One job object serves the whole loop, so both fields are put back before the scan rather
    // than carried over from the pass before.
    job.scanned = false;
    std::unique_ptr<ZypeerMsg> msg(QVStoreScan4OHLCvEOD(job));
    benchmark::DoNotOptimize(msg.get());
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_Scan10000Entries)->Unit(benchmark::kMillisecond);

// Answers No and keeps a running total of the questions. The total is not reset between files,
// which is why pumpUntil is given i + 1.
struct Counting : Asker {
  AskAnswer Ask(std::wstring_view, std::wstring_view, AskButtons, AskIcon) override {
    ++asked;
    return AskAnswer::No;
  }
  int asked = 0;
};
struct NoImport : QVStoreImportLauncher {
  void Launch(QVStoreMonitorKind, QevmsgField&, const std::wstring&, const std::wstring&, ZypmsgMgr*) override {}
};

// The status file lies under this process's own task directory, so tid must be the kernel id of
// one of its live threads. The result is -1 if the counter line cannot be found.
long VoluntarySwitches(std::uint32_t tid) {
  std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/status");
  std::string line;
  // The name must open the line, which leaves out nonvoluntary_ctxt_switches. It is 24 characters
  // long with its colon, so the number starts after that and stol skips the blanks.
  while (std::getline(f, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  return -1;
}

// A running monitor on one market; this thread plays the user-interface thread.
void BM_NewFileToQuestion(benchmark::State& state) {
  const fs::path tmp = Scratch("live");
  std::unique_ptr<ZypmsgMgr> ws(ZypmsgMgr::Factory(tmp / "ws.Kelmws", 2, 2024, 0));
  CTavrinApp::m_workspace.store = ws.get();
  StartupZypmsg(64);
  {
    peertest::PlainHub hub(L"MFC");
    std::thread hubThread = hub.SpawnHub();
    const std::uint32_t ui = CreateZypmsgPump(hub.GetHubID(), L"MFC", &hub);
    SetZypmsgUiThread(ui);
    plat::MessageSink window;
    Counting ask;
    NoImport launcher;
    // The pane gets an asker of its own, so that its questions are not counted as offered files.
    Counting paneAsk;
    QVStoreCore pane(paneAsk, CTavrinApp::m_workspace);
    pane.NewQVStoreMgr(tmp / "S.Kelmqvs");
    const fs::path dl = tmp / "dl";
    fs::create_directories(dl);
    QevmsgField root(*pane.Store());
    QevmsgField m(root.DeclareItem(L"ASX"));
    m.r_Attr().DeclareItem(L"$Market");
    // The market's settings are complete before the monitor is switched on: the *.csv wildcard,
    // style S and the directory that the loop moves its files into.
    QevmsgField node(QevmsgField(m.r_Attr().DeclareItem(L"Config")).DeclareItem(L"BulkOHLCvEoD"));
    node.DeclareItem(L"Monitor4Updates", QevmsgData(std::int32_t(1)));
    node.DeclareItem(L"Wildcard4EoD", QevmsgData(L"*.csv"));
    node.DeclareItem(L"ParsingStyle", QevmsgData(L"S"));
    node.DeclareItem(L"DownloadDir", QevmsgData(plat::from_utf8(dl.string())));
    {
      // The inner block ends the monitor while the hub thread still runs and the pane, asker,
      // launcher and window handed to it still exist.
      QVStoreMonitors mon(&hub, pane, ask, launcher, window.handle());
      mon.EnableBulkOHLCvEoD(true);
      // Serves the window's swap messages and the message pump in turn until n questions have been
      // asked in total. It gives up after 30 seconds and returns false if the count is still
      // short.
      auto pumpUntil = [&](int n) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::uint32_t sig = 0;
        while (ask.asked < n && std::chrono::steady_clock::now() < end) {
          MSG msg;
          if (window.Wait(msg, 1) && msg.message == kZypmsgSwapMessage) CWnd_OnZypeerTarget(msg.wParam, msg.lParam);
          PumpZypmsg(0, sig);
        }
        return ask.asked >= n;
      };
      std::vector<double> ms;
      for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
          // A new second for each file, so that no two files share one.
          const std::time_t t = std::time(nullptr) + 10 + i;
          const fs::path p = dl / ("f" + std::to_string(i) + ".csv");
          // The file is written and dated outside the watched directory, then renamed into it, so
          // it appears there complete and with its final time. Both paths lie under tmp.
          const fs::path away = tmp / "part";
          std::ofstream(away) << "2025-01-02,1,2,0.5,1.5,100\n";
          const timespec times[2] = {{t, 0}, {t, 0}};
          ::utimensat(AT_FDCWD, away.c_str(), times, 0);
          const auto start = std::chrono::steady_clock::now();
          fs::rename(away, p);
          if (!pumpUntil(i + 1)) {
            state.SkipWithError("a file was not offered");
            break;
          }
          ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
      }
      std::sort(ms.begin(), ms.end());
      if (!ms.empty()) {
        // With 100 samples this is index 50 of the sorted times, the upper of the two middle
        // values.
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["worst_ms"] = ms.back();
      }
      // Idle: the body waits in one poll; count its wake-ups over two seconds.
      const std::uint32_t tid = mon.PumpId(QVStoreMonitorKind::BulkOHLCvEoD);
      const long before = VoluntarySwitches(tid);
      std::this_thread::sleep_for(std::chrono::seconds(2));
      state.counters["idle_wakes_2s"] = static_cast<double>(VoluntarySwitches(tid) - before);
      const auto off = std::chrono::steady_clock::now();
      mon.EnableBulkOHLCvEoD(false);
      state.counters["switch_off_ms"] =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - off).count();
    }
    CloseZypmsgPump();
    hub.CloseHub();
    // CloseHub comes before the join, which waits for the hub's thread to end. A std::thread
    // destroyed unjoined would terminate the program.
    hubThread.join();
    SetZypmsgUiThread(0);
  }
  CleanupZypmsg();
  CTavrinApp::m_workspace.attachments.Clear();
  // The global workspace merely borrows the pointer that ws owns, so it is cleared before ws frees
  // the store.
  CTavrinApp::m_workspace.store = nullptr;
  ws.reset();
  fs::remove_all(tmp);
}
// One iteration, because the question count runs on: a second pass would wait for a total of 1
// with 100 already counted, and return at once.
BENCHMARK(BM_NewFileToQuestion)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
