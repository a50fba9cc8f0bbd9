// The explorer's figures: a workspace of 5,000 items in 200 folders shown (tree connected, every
// folder expanded, images set), and an items file of 1,000 chart items imported.
#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <filesystem>
#include <memory>

#include "app/shell/tavrinapp.h"
#include "app/workspace/wschartsview.h"
#include "platform/testing/wxbenchmain.h"

namespace {
namespace fs = std::filesystem;

// The folder name carries the process id, so benches running at the same time keep apart; the two
// benchmarks of one process use the same path in turn.
struct Temp {
  fs::path path = fs::temp_directory_path() / ("ws45-bench-" + std::to_string(::getpid()));
  Temp() { fs::create_directories(path); }
  ~Temp() {
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path, ec);
  }
};

// Builds the store in memory and leaves saving to the caller. With zero folders it yields a bare
// root, which the import bench fills itself.
std::unique_ptr<ZypmsgMgr> MakeWorkspace(const fs::path& file, int folders, int perFolder) {
  std::unique_ptr<ZypmsgMgr> ws(ZypmsgMgr::Factory(file.wstring().c_str(), 2, 2024, 0));
  QevmsgField root(static_cast<const QevmsgObject&>(*ws));
  for (int f = 0; f < folders; ++f) {
    QevmsgField folder = root.r_Desc().PushBack((L"Folder " + std::to_wstring(f)).c_str());
    folder.r_Attr().DeclareItem(wsch::kFolder);
    for (int i = 0; i < perFolder; ++i) {
      QevmsgField item = folder.r_Desc().PushBack((L"Chart " + std::to_wstring(i)).c_str());
      // Every fifth item is a point and figure one: with 25 per folder, i = 4, 9, 14, 19 and 24,
      // so 5 against 20 charts.
      item.r_Attr().DeclareItem(i % 5 == 4 ? wsch::kPFigure : wsch::kCharts);
      item.r_Attr().DeclareItem(L"DataSetPath", QevmsgData(L".QVStore.ASX.BHP"));
      item.r_Desc().PushBack(L"OHLCv", QevmsgData(L"OHLCv"));
    }
  }
  return ws;
}

void BM_Show5000ItemsIn200Folders(benchmark::State& state) {
  Temp dir;
  auto ws = MakeWorkspace(dir.path / "Big.Kelmws", 200, 25);
  CTavrinApp::m_workspace.store = ws.get();
  auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(300, 800));
  ScriptedAsker asker;
  ScriptedChooser chooser;
  auto* view = new CWSChartsView(CTavrinApp::m_workspace, &asker, &chooser);
  view->Create(frame);
  frame->Show();
  for (auto _ : state) {
    view->RefreshView();
    CZypmsgTreeCtrl* tree = view->GetTree();
    wxTreeItemIdValue cookie;
    // The cookie carries the position among the root's children from call to call, so both calls
    // must share it.
    for (wxTreeItemId f = tree->GetFirstChild(tree->GetRootItem(), cookie); f.IsOk();
         f = tree->GetNextChild(tree->GetRootItem(), cookie))
      tree->Expand(f);
    benchmark::DoNotOptimize(tree->GetCount());
  }
  state.counters["items"] = static_cast<double>(view->GetTree()->GetCount());
  // The shared workspace holds a bare pointer, and ws frees the store on return.
  CTavrinApp::m_workspace.store = nullptr;
  frame->Destroy();
  // Destroy only queues a frame for deletion; this carries it out while asker and chooser, whose
  // addresses the view was given, still exist.
  wxTheApp->ProcessPendingEvents();
}
BENCHMARK(BM_Show5000ItemsIn200Folders)->Unit(benchmark::kMillisecond);

void BM_Import1000ChartItems(benchmark::State& state) {
  Temp dir;
  const fs::path file = dir.path / "Items.Kelmws#Items";
  {
    auto items = MakeWorkspace(file, 0, 0);
    // An import takes a file only when its root has this name and the value Charts.
    items->c_name(L"Kelmws", 0);
    items->SetData(QevmsgData(L"Charts"));
    QevmsgField root(static_cast<const QevmsgObject&>(*items));
    for (int i = 0; i < 1000; ++i) {
      QevmsgField item = root.r_Desc().PushBack((L"Chart " + std::to_wstring(i)).c_str());
      item.r_Attr().DeclareItem(wsch::kCharts);
      item.r_Attr().DeclareItem(L"DataSetPath", QevmsgData(L".QVStore.ASX.BHP"));
      QevmsgField stack = item.r_Desc().PushBack(L"OHLCv", QevmsgData(L"OHLCv"));
      // Each chart makes six nodes besides attributes: itself, its stack and four panes, so 6,000
      // for the file.
      for (int p = 0; p < 4; ++p) stack.r_Desc().PushBack((L"Pane" + std::to_wstring(p)).c_str(), QevmsgData(1.5));
    }
    items->Save();
  }
  ScriptedAsker asker;
  ScriptedChooser chooser;
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh target each pass, built off the clock: a second import into the same folder would
    // meet its own charts and ask about them.
    auto ws = MakeWorkspace(dir.path / "Target.Kelmws", 1, 0);
    CWSChartsCore core(asker, chooser);
    core.SetStore(ws.get());
    const std::uint64_t target = QevmsgField(static_cast<const QevmsgObject&>(*ws)).r_Desc().GetAt(0).GetZypos();
    state.ResumeTiming();
    core.ImportFrom(target, file.wstring());
    benchmark::DoNotOptimize(ws->GetNodeCount());
    state.PauseTiming();
    // Freeing the filled store is kept out of the figure as well.
    ws.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Import1000ChartItems)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return vtest::WxBenchmarkMain(argc, argv); }
