// A market of 100 paged-out sets of 6, 12 and 25 years of days (the per-bar times show whether the
// work is linear in day records): exported to a market file and imported into another store; a folder of 100 sets pasted with its save walk; a market of 5,000 sets removed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "app/datastore/exchange.h"
#include "app/datastore/generator.h"
#include "app/datastore/storepane.h"
#include "app/shell/tavrinapp.h"

namespace fs = std::filesystem;

namespace {

struct Yes : Asker {
  AskAnswer Ask(std::wstring_view, std::wstring_view, AskButtons, AskIcon) override { return AskAnswer::Yes; }
} yes;

fs::path Scratch(const char* name) {
  fs::path p = fs::temp_directory_path() / ("qvs-xbench-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

// A store with one country and one market of `sets` sets of `years` years, every set paged out.
struct Market {
  fs::path dir;
  std::unique_ptr<QVStoreCore> core = std::make_unique<QVStoreCore>(yes, CTavrinApp::m_workspace);
  std::unique_ptr<qvsview::QVStorePane> pane;
  std::uint64_t bars = 0;
  // Open stores are told apart by their root names: a second store needs another name.
  Market(const char* name, int sets, int years, const char* store = "S") : dir(Scratch(name)) {
    core->NewQVStoreMgr(dir / (std::string(store) + ".Kelmqvs"));
    pane = std::make_unique<qvsview::QVStorePane>(*core, yes);
    qvs::GeneratorOptions o;
    o.countries = 1;
    o.marketsPerCountry = 1;
    o.folderDepth = 0;
    o.sets = sets;
    o.years = years;
    o.flushedShare = 1.0;
    o.otherSets = false;
    bars = qvs::GenerateQVStore(*core, o).bars;
    core->SaveAttachmentMgr();
  }
  // Closes this store only: the import benchmark holds two open at once.
  ~Market() {
    pane.reset();
    core->CloseStore(true);
    core.reset();
    fs::remove_all(dir);
  }
  QevmsgField Node(const wchar_t* path) {
    return QevmsgField(core->Store()->RootPath2Object((std::wstring(L".") + core->Store()->c_name() + path).c_str()));
  }
};

// Per-bar time: equal across the sizes when the work is linear in day records.
benchmark::Counter PerKiloBar(std::uint64_t bars) {
  return benchmark::Counter(static_cast<double>(bars) / 1000.0,
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The argument is the years of days per set: 25 is the target's size, 6 and 12 show linearity.
void BM_ExportMarket100x25Years(benchmark::State& state) {
  Market m("export", 100, static_cast<int>(state.range(0)));
  const fs::path file = m.dir / "m.Kelm#Market";
  qvs::QVStoreExchange x(*m.core, yes);
  for (auto _ : state) x.ExportMarketCommand(m.Node(L".Country0.Market0"), file);
  state.counters["bars"] = static_cast<double>(m.bars);
  state.counters["s_per_kbar"] = PerKiloBar(m.bars);
}
BENCHMARK(BM_ExportMarket100x25Years)->Arg(6)->Arg(12)->Arg(25)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportMarket100x25Years(benchmark::State& state) {
  Market m("import", 100, static_cast<int>(state.range(0)));
  const fs::path file = m.dir / "m.Kelm#Market";
  qvs::QVStoreExchange(*m.core, yes).ExportMarketCommand(m.Node(L".Country0.Market0"), file);
  for (auto _ : state) {
    state.PauseTiming();
    auto other = std::make_unique<Market>("import-to", 0, 0, "T");
    QevmsgField root(static_cast<const QevmsgObject&>(*other->core->Store()));
    QevmsgField c = root.r_Desc().PushBack(L"K");
    c.r_Attr().DeclareItem(L"$Country");
    c.r_Attr().DeclareItem(L"$Folder");
    other->core->MakeQVStoreFolder(c);
    state.ResumeTiming();
    try {
      qvs::QVStoreExchange(*other->core, yes).ImportMarketCommand(file, c);
    } catch (Zypevent* e) {
      state.SkipWithError(e->Format().empty() ? "import failed" : "import raised an event");
      e->Cancel(false);
      return;
    }
    state.PauseTiming();
    other.reset();
    state.ResumeTiming();
  }
  state.counters["bars"] = static_cast<double>(m.bars);
  state.counters["s_per_kbar"] = PerKiloBar(m.bars);
}
BENCHMARK(BM_ImportMarket100x25Years)->Arg(6)->Arg(12)->Arg(25)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Paste100SetFolderWithSaveWalk(benchmark::State& state) {
  Market m("paste", 100, 1);
  QevmsgField market = m.Node(L".Country0.Market0");
  QevmsgField clip = m.pane->Copy(QVStoreItem{market.GetZypos(), false});
  QevmsgField c = market.GetParent();
  for (auto _ : state) {
    auto made = m.pane->Paste(QVStoreItem{c.GetZypos(), false}, clip);
    if (made.size() != 1) state.SkipWithError("nothing pasted");
  }
}
BENCHMARK(BM_Paste100SetFolderWithSaveWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RemoveMarketOf5000Sets(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto m = std::make_unique<Market>("remove", 5000, 0);
    QevmsgField market = m->Node(L".Country0.Market0");
    state.ResumeTiming();
    if (!m->pane->Remove(QVStoreItem{market.GetZypos(), false})) state.SkipWithError("not removed");
    state.PauseTiming();
    m.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RemoveMarketOf5000Sets)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
