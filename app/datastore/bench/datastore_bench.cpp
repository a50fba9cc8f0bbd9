// Paging a 10,000-bar data set in and out, the save walk over an unmodified 100,000-set store and
// opening a store of 20 markets of 5,000 sets.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "app/datastore/bench/widestore.h"
#include "app/datastore/generator.h"
#include "app/shell/tavrinapp.h"
#include "datastore/testing/dstoretest.h"
#include "halvex/halvex.h"

namespace fs = std::filesystem;

namespace {

// The process id keeps parallel runs apart, and leftovers under the same name are deleted first.
// Two live fixtures with one name would share, and wipe, the same directory.
fs::path Scratch(const char* name) {
  fs::path p = fs::temp_directory_path() / ("qvs-bench-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

// Answers Cancel to whatever is asked, so a run does not wait for a user.
struct Quiet : Asker {
  AskAnswer Ask(std::wstring_view, std::wstring_view, AskButtons, AskIcon) override { return AskAnswer::Cancel; }
} quiet;

// One store holding one data set of 10,000 trading days, written to its cache.
struct BigSet {
  fs::path dir = Scratch("big");
  std::unique_ptr<QVStoreCore> pane = std::make_unique<QVStoreCore>(quiet, CTavrinApp::m_workspace);
  QevmsgField set;
  BigSet() {
    pane->NewQVStoreMgr(dir / "B.Kelmqvs");
    QevmsgField root;
    root.Seat(*pane->Store());
    QevmsgField market(root.r_Desc().PushBack(L"M"));
    market.r_Attr().DeclareItem(L"$Market");
    market.r_Attr().DeclareItem(L"$Folder");
    pane->MakeQVStoreFolder(market);
    set.Seat(market.r_Desc().PushBack(L"S"));
    set.r_Attr().DeclareItem(L"$OHLCvs");
    dstoretest::HistoryOptions h;
    h.from = 19800101;
    h.to = 20220101;
    h.shortsFrom = 20150101;
    std::vector<dstoretest::Day> days = dstoretest::History(h);
    // The 42 years hold about 10,950 weekdays, which this cuts to the fixed count. A shorter range
    // would be padded with default-made days instead.
    days.resize(10000);
    for (const auto& d : days) dstoretest::AddDay(set, d);
    // Marked modified so that the page-out below writes the bars; a clean set would be dropped
    // without a cache for the benchmarks to read.
    pane->Store()->PageState(set, kZypPageModified | kZypPageLoaded, 0);
    pane->PageDatasetOut(set.GetZypos(), true);
  }
  ~BigSet() {
    // The store is closed before its directory is deleted, and the shared workspace is emptied so
    // the next fixture starts without attachments.
    pane.reset();
    CTavrinApp::m_workspace.attachments.Clear();
    fs::remove_all(dir);
  }
};

void BM_PageIn10000Bars(benchmark::State& state) {
  BigSet b;
  for (auto _ : state) {
    if (b.pane->PageDatasetIn(b.set.GetZypos()) != 0) state.SkipWithError("nothing paged in");
    // Only the page-in is timed. The bars must be dropped again, or the next pass would find them
    // already loaded.
    state.PauseTiming();
    b.pane->PageDatasetOut(b.set.GetZypos(), true);  // clean: drops, writes nothing
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PageIn10000Bars)->Unit(benchmark::kMillisecond);

void BM_PageOutModified10000Bars(benchmark::State& state) {
  BigSet b;
  b.pane->PageDatasetIn(b.set.GetZypos());
  for (auto _ : state) {
    // The set is paged in once, before the loop; each pass only raises the flag again, since a
    // clean set gives the page-out nothing to write. Raising it is part of the measured time.
    b.pane->Store()->PageState(b.set, kZypPageModified, 0);
    if (b.pane->PageDatasetOut(b.set.GetZypos(), false) != 0) state.SkipWithError("nothing written");
  }
}
BENCHMARK(BM_PageOutModified10000Bars)->Unit(benchmark::kMillisecond);

// A store of 20 markets of 5,000 sets each, saved, with every set clean.
struct WideStore {
  fs::path dir = Scratch("wide");
  // Built from dir, so it has to stay declared after it.
  fs::path storeDir = dir / "W.Kelmqvs";
  std::unique_ptr<ZypmsgMgr> workspace;
  std::unique_ptr<QVStoreCore> pane = std::make_unique<QVStoreCore>(quiet, CTavrinApp::m_workspace);
  WideStore() {
    workspace.reset(ZypmsgMgr::Factory(dir / "ws.Kelmws", 2, 2024, 0));
    // The application's workspace holds a plain pointer here, while this fixture owns the store;
    // the destructor therefore clears the pointer before it frees the store.
    CTavrinApp::m_workspace.store = workspace.get();
    pane->NewQVStoreMgr(storeDir);
    pane->SaveCustomState();
    GenerateWideStore(*pane);
    pane->SaveAttachmentMgr();
  }
  ~WideStore() {
    pane.reset();
    CTavrinApp::m_workspace.attachments.Clear();
    CTavrinApp::m_workspace.store = nullptr;
    workspace.reset();
    fs::remove_all(dir);
  }
};

void BM_SaveWalkUnmodified100000Sets(benchmark::State& state) {
  WideStore w;
  QevmsgField root;
  root.Seat(*w.pane->Store());
  // The walk starts at the root and finds the sets clean, so each pass repeats the same work.
  for (auto _ : state) w.pane->PageDatasetSave(root, 0, false);
}
// With a fixed count the library need not call the function repeatedly to find one, building the
// whole store anew each time.
BENCHMARK(BM_SaveWalkUnmodified100000Sets)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Open20MarketsOf5000Sets(benchmark::State& state) {
  WideStore w;
  // The fixture's own pane is closed first, so that the loop opens the store from disk while the
  // workspace stays in place.
  w.pane.reset();  // saved and closed
  CTavrinApp::m_workspace.attachments.Clear();
  for (auto _ : state) {
    auto pane = std::make_unique<QVStoreCore>(quiet, CTavrinApp::m_workspace);
    pane->RestoreQVStoreMgr(w.storeDir);
    state.PauseTiming();
    pane.reset();
    // Closing and detaching stay outside the timing; each pass then opens into a workspace with no
    // attachments.
    CTavrinApp::m_workspace.attachments.Clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Open20MarketsOf5000Sets)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
