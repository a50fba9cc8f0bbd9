// Attachment panes without windows: restoring a workspace of three generated stores (paged out)
// with five chart restart items, attaching eight large stores, and Exit with Yes (every pane's
// store saved, then the workspace). Trees are filled lazily by the windows, so what is measured
// here is the stores' own work. Run from a Release build.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/datastore/generator.h"
#include "app/datastore/qvstoreview.h"
#include "app/shell/tavrinapp.h"
#include "app/shell/wsrestore.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;

class Host : public CAttachPaneHost, public CRestartPoster {
 public:
  ScriptedAsker asker;
  ScriptedChooser chooser;
  std::size_t posts = 0;
  Asker& PaneAsker() override { return asker; }
  CFileChooser& PaneChooser() override { return chooser; }
  bool CreatePaneWindow(CAttachPaneCore&, std::size_t, const std::wstring&, int) override { return true; }
  void DockAsTab(CAttachPaneCore&) override {}
  void ClosePaneWindow(CAttachPaneCore&) override {}
  void RefreshWorkspacePane() override {}
  void ResetWorkspacePane() override {}
  void SetFrameTitle(const std::wstring&) override {}
  void PostThread(UINT, WPARAM, LPARAM) override { ++posts; }
  void PostHtmlURL(const std::wstring&, int) override { ++posts; }
};

std::wstring W(const fs::path& p) { return plat::from_utf8(p.string()); }

// A folder of generated stores, made once per size and kept for the run.
fs::path Stores(int count, int sets) {
  const fs::path dir = fs::temp_directory_path() /
                       ("vantelo-wsbench-" + std::to_string(::getpid()) + "-" + std::to_string(count) + "x" +
                        std::to_string(sets));
  if (fs::exists(dir / "done")) return dir;
  fs::create_directories(dir);
  ZypmsgMgr ws(L"bench");
  CTavrinApp::m_workspace.store = &ws;
  ScriptedAsker asker;
  for (int i = 0; i < count; ++i) {
    QVStoreCore core(asker, CTavrinApp::m_workspace);
    core.NewQVStoreMgr(dir / ("S" + std::to_string(i) + ".Kelmqvs"));
    qvs::GeneratorOptions options;
    options.seed = static_cast<unsigned>(i + 1);
    options.sets = sets;
    options.years = 0;
    options.months = 1;
    options.flushedShare = 1.0;
    qvs::GenerateQVStore(core, options);
    core.CloseStore(true);
  }
  CTavrinApp::m_workspace.store = nullptr;
  CTavrinApp::m_workspace.attachments.Clear();
  std::ofstream(dir / "done") << "ok";
  return dir;
}

// A workspace listing the stores, with restart items of chart tabs.
std::unique_ptr<ZypmsgMgr> Workspace(const fs::path& dir, int count, int charts) {
  auto ws = std::make_unique<ZypmsgMgr>(L"bench");
  QevmsgField list = ws->r_Attr().DeclareItem(L"QVStore");
  for (int i = 0; i < count; ++i) list.r_Desc().PushBack(L"QVS", QevmsgData(W(dir / ("S" + std::to_string(i) + ".Kelmqvs"))));
  QevmsgField restarts = ws->r_Attr().DeclareItem(L"Restarts");
  for (int i = 0; i < charts; ++i) {
    QevmsgField r = restarts.r_Desc().PushBack(L"Chart", QevmsgData(std::uint64_t(100 + i)));
    r.r_Attr().DeclareItem(L"$COHLCvsChartView");
    if (i == charts - 1) r.r_Attr().DeclareItem(L"$TabViewActive");
  }
  return ws;
}

void Restore(benchmark::State& state, int count, int sets, int charts) {
  const fs::path dir = Stores(count, sets);
  QVStorePaneFactory factory;
  for (auto _ : state) {
    state.PauseTiming();
    auto ws = Workspace(dir, count, charts);
    CTavrinApp::m_workspace.store = ws.get();
    Host host;
    auto table = std::make_unique<CAttachPaneTable>(host, factory);
    CFrameAddresses addresses;
    state.ResumeTiming();
    RestoreWorkspace(*table, host, addresses);
    state.PauseTiming();
    for (std::size_t i = 0; i < 8; ++i)
      if (table->Entry(i)) table->Entry(i)->SetDoNotSave();  // unchanged: nothing to write
    table.reset();
    CTavrinApp::m_workspace.store = nullptr;
    CTavrinApp::m_workspace.attachments.Clear();
    state.ResumeTiming();
  }
}

void BM_RestoreThreeStoresFiveCharts(benchmark::State& state) { Restore(state, 3, 2000, 5); }
BENCHMARK(BM_RestoreThreeStoresFiveCharts)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_AttachEightStores(benchmark::State& state) { Restore(state, 8, static_cast<int>(state.range(0)), 0); }
BENCHMARK(BM_AttachEightStores)->Arg(10000)->Iterations(10)->Unit(benchmark::kMillisecond);

// Exit with Yes: every pane saves its store, then the workspace is written.
void BM_ExitWithYes(benchmark::State& state) {
  const fs::path dir = Stores(3, 2000);
  QVStorePaneFactory factory;
  for (auto _ : state) {
    state.PauseTiming();
    auto ws = Workspace(dir, 3, 5);
    CTavrinApp::m_workspace.store = ws.get();
    Host host;
    CAttachPaneTable table(host, factory);
    CFrameAddresses addresses;
    RestoreWorkspace(table, host, addresses);
    for (std::size_t i = 0; i < 3; ++i)
      if (CAttachPaneCore* p = table.Entry(i); p && p->Store()) p->Store()->SetModified();
    state.ResumeTiming();
    table.OnCloseAttachments();
    ws->Save(W(dir / "bench.Kelmws").c_str());
    state.PauseTiming();
    CTavrinApp::m_workspace.store = nullptr;
    CTavrinApp::m_workspace.attachments.Clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ExitWithYes)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
