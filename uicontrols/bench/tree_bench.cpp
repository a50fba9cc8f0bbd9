// Speed of the message-tree control: sorting a large folder, binding a large store.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>

#include "platform/text.h"
#include "uicontrols/ZypmsgMFC.h"

namespace {

struct Window {
  Window() {
    frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(400, 800));
    tree = new CZypmsgTreeCtrl(frame, wxID_ANY, wxDefaultPosition, wxSize(400, 800));
    frame->Show();
  }
  ~Window() {
    tree->RecyleThisObject();
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();  // deletes the frame
  }
  wxFrame* frame;
  CZypmsgTreeCtrl* tree;
};

// A folder of n items named in reverse order, sorted by name.
void BM_Sort4FolderReverse(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<ZypmsgMgr>(L"Root");
    QevmsgField folder = QevmsgField(*store).r_Desc().PushBack(L"Folder");
    folder.r_Attr().DeclareItem(L"$Folder");
    for (int i = n; i > 0; --i) folder.r_Desc().PushBack(plat::wformat(L"Item %05i", i).c_str());
    Window w;
    w.tree->Connect(store.get(), store->GetZypos(), w.tree->GetSafeHwnd(), 0, 0);
    const wxTreeItemId item = w.tree->MappedItem(folder.GetZypos());
    w.tree->Expand(item);
    state.ResumeTiming();
    const int changed = CZypmsgTreeCtrl_Sort4Folder(*w.tree, item, kSortByName, {L"$none"}, 0xFFFFFFFF);
    state.PauseTiming();
    if (!changed || std::wstring(folder.r_Desc().GetAt(0).c_name()) != L"Item 00001") state.SkipWithError("not sorted");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Sort4FolderReverse)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// Binds a store and expands its root. range(0): children of the root; range(1): children of each;
// range(2): 1 when triggers are registered for the control.
void BM_BindAndExpandRoot(benchmark::State& state) {
  const int top = static_cast<int>(state.range(0)), each = static_cast<int>(state.range(1));
  const bool triggers = state.range(2) != 0;
  auto store = std::make_unique<ZypmsgMgr>(L"Root");
  QevmsgField root(*store);
  for (int i = 0; i < top; ++i) {
    QevmsgField f = root.r_Desc().PushBack(plat::wformat(L"Node %i", i).c_str());
    if (each) f.r_Attr().DeclareItem(L"$Folder");
    for (int j = 0; j < each; ++j) f.r_Desc().PushBack(plat::wformat(L"Leaf %i", j).c_str());
  }
  state.counters["nodes"] = static_cast<double>(store->CountNodes());
  double connectMs = 0, expandMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<Window>();
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    w->tree->Connect(store.get(), store->GetZypos(), triggers ? w->tree->GetSafeHwnd() : nullptr, 0, 0);
    const auto t1 = std::chrono::steady_clock::now();
    w->tree->Expand(w->tree->GetRootZypmsg());
    const auto t2 = std::chrono::steady_clock::now();
    state.PauseTiming();
    connectMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    expandMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    w.reset();
    state.ResumeTiming();
  }
  // Where the time goes: inserting the items (Connect) and laying out the open root (Expand).
  state.counters["connect_ms"] = connectMs / static_cast<double>(state.iterations());
  state.counters["expand_ms"] = expandMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BindAndExpandRoot)
    ->Args({20000, 0, 1})
    ->Args({20000, 0, 0})
    ->Args({100, 199, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(argc, argv)) return 2;  // needs a display: run under xvfb-run
  wxTheApp->CallOnInit();
  benchmark::Initialize(&argc, argv);
  {
    wxEventLoop loop;
    wxEventLoopActivator activate(&loop);
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  wxEntryCleanup();
  return 0;
}
