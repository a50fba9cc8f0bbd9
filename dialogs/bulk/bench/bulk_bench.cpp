// One day's end-of-day file into a store of 3,000 sets (loaded, and paged out), the save walk
// after it, and a short report of 2,000 codes by 250 dates parsed and saved into paged-out sets.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/datastore/generator.h"
#include "app/shell/tavrinapp.h"
#include "dialogs/bulk/bulkohlcv.h"
#include "dialogs/bulk/bulkshorts.h"
#include "halvex/halvex.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

struct Quiet : Asker {
  AskAnswer Ask(std::wstring_view, std::wstring_view, AskButtons, AskIcon) override { return AskAnswer::Cancel; }
} quiet;

fs::path Scratch(const std::string& name) {
  fs::path p = fs::temp_directory_path() / ("bulk-bench-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

void Write(const fs::path& p, const std::string& s) {
  std::FILE* f = std::fopen(p.c_str(), "wb");
  std::fwrite(s.data(), 1, s.size(), f);
  std::fclose(f);
}

QevmsgField MarketOf(ZypmsgMgr* store, std::uint64_t set) {
  QevmsgField at(store->Zypos2Object(set));
  while (at.IsField() && !at.r_Attr().Exists(L"$Market")) at.Seat(at.GetParent());
  return at;
}

struct Store {
  fs::path dir;
  std::unique_ptr<ZypmsgMgr> ws;
  std::unique_ptr<QVStoreCore> pane;
  qvs::GeneratedStore made;
  Store(const std::string& name, int sets, double flushed, int months) : dir(Scratch(name)) {
    ws.reset(ZypmsgMgr::Factory(dir / "ws.Kelmws", 2, 2024, 0));
    CTavrinApp::m_pWSpaceMgr = ws.get();
    pane = std::make_unique<QVStoreCore>(quiet);
    pane->NewQVStoreMgr(dir / "B.Kelmqvs");
    qvs::GeneratorOptions o;
    o.countries = 1;
    o.marketsPerCountry = 1;
    o.folderDepth = 3;
    o.sets = sets;
    o.years = months ? 0 : 1;
    o.months = months;
    o.flushedShare = flushed;
    o.otherSets = false;
    made = qvs::GenerateQVStore(*pane, o);
    pane->SaveAttachmentMgr();
  }
  ~Store() {
    pane.reset();
    g_listZypmsgMgr.Clear();
    CTavrinApp::m_pWSpaceMgr = nullptr;
    ws.reset();
    fs::remove_all(dir);
  }
};

void BM_EndOfDayInto3000Sets(benchmark::State& state) {
  const bool pagedOut = state.range(0);
  Store s(pagedOut ? "out" : "in", 3000, pagedOut ? 1.0 : 0.0, 0);
  QevmsgField market = MarketOf(s.pane->Store(), s.made.sets[0]);
  int day = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string text;
    char line[128];
    for (int i = 0; i < 3000; ++i) {
      std::snprintf(line, sizeof line, "S%d,202601%02d,%.2f,%.2f,%.2f,%.2f,%d\n", i, 5 + day % 20, 10.0 + i, 11.0 + i,
                    9.0 + i, 10.5 + i, 1000 + i);
      text += line;
    }
    ++day;
    const fs::path file = s.dir / "eod.txt";
    Write(file, text);
    state.ResumeTiming();
    BulkImportCounts c = CZURezavParseBulkOHLCv_Run(s.pane->Store(), market, plat::from_utf8(file.string()),
                                                    L"StockEasy-TXT");
    if (c.updated != 3000) state.SkipWithError("not every set updated");
    state.PauseTiming();
    auto t0 = std::chrono::steady_clock::now();
    s.pane->SaveAttachmentMgr();
    state.counters["save_walk_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EndOfDayInto3000Sets)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ShortReport2000x250(benchmark::State& state) {
  Store s("shorts", 2000, 1.0, 12);
  QevmsgField market = MarketOf(s.pane->Store(), s.made.sets[0]);
  std::string text = ",Trade Date";
  std::vector<std::string> dates;
  for (int m = 1; m <= 12 && dates.size() < 250; ++m)
    for (int d = 1; d <= 28 && dates.size() < 250; ++d)
      if (d % 7 != 0 && d % 7 != 6) dates.push_back(std::to_string(d) + "/" + std::to_string(m) + "/2025");
  for (const std::string& d : dates) text += "," + d + "," + d;
  text += "\nProduct,Product Code\n";
  for (int i = 0; i < 2000; ++i) {
    text += "STOCK " + std::to_string(i) + ",S" + std::to_string(i);
    for (std::size_t k = 0; k < dates.size(); ++k) text += "," + std::to_string(1000 + i + k) + ",0." + std::to_string(10 + k % 80);
    text += "\n";
  }
  const fs::path file = s.dir / "shorts.csv";
  Write(file, text);
  for (auto _ : state) {
    CZURezavParseBulkShortsModel m(market);
    m.Serialise();
    m.Prepare(s.pane->Store(), plat::from_utf8(file.string()), L"ASIC[Post2022]-CSV");
    m.SetShowRows(false);
    m.OnInitDialog();
    m.SetOverwrite(true);
    auto t0 = std::chrono::steady_clock::now();
    m.OnBnClickedParse();
    auto t1 = std::chrono::steady_clock::now();
    m.OnBnClickedSave();
    auto t2 = std::chrono::steady_clock::now();
    state.counters["parse_s"] = std::chrono::duration<double>(t1 - t0).count();
    state.counters["save_s"] = std::chrono::duration<double>(t2 - t1).count();
    if (m.DataSetsUpdated() != 2000) state.SkipWithError("not every set updated");
  }
}
BENCHMARK(BM_ShortReport2000x250)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
