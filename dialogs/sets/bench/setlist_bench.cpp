// The event-set editor on a set of 5,000 items in its wx view: opening, the action button's Save
// with the refill, a move; and filling the list at several sizes (it should grow linearly).
// Needs a display: run under xvfb-run.
#include <benchmark/benchmark.h>

#include <memory>

#include <wx/app.h>
#include <wx/init.h>

#include "dialogs/frame/dlgview.h"
#include "dialogs/sets/datedsets.h"

namespace {

struct Set {
  QevmsgField root{L"Store"};
  QevmsgField folder, set;
  explicit Set(int n) {
    folder.Seat(root.DeclareItem(L"Markups"));
    set.Seat(folder.DeclareItem(L"Events"));
    for (int i = 0; i < n; ++i) {
      QevmsgField item = set.r_Desc().PushBack((L"Item " + std::to_wstring(i)).c_str());
      item.DeclareItem(L"Begin", QevmsgData(std::int32_t{20240101 + i % 28}));
      item.DeclareItem(L"End", QevmsgData(std::int32_t{20240201 + i % 28}));
      item.DeclareItem(L"URL", QevmsgData(L"https://example.com/e"));
      item.DeclareItem(L"Comments", QevmsgData(L"Some comments"));
    }
  }
};

struct Open {
  QVStoreEventsetDlg dlg;
  ScriptedAsker asker;
  std::unique_ptr<TavrinDlgView> view;
  explicit Open(Set& s) : dlg(s.folder, &s.set) {
    dlg.dumpTo = nullptr;  // the console dump is not what is timed
    view = std::make_unique<TavrinDlgView>(nullptr, dlg, asker);
  }
};

void BM_OpenEditor(benchmark::State& state) {
  Set s(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Open o(s);
    benchmark::DoNotOptimize(o.view.get());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_OpenEditor)->Arg(1250)->Arg(2500)->Arg(5000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_SaveAndRefill(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Set s(n);
  Open o(s);
  o.dlg.OnListSelected(o.dlg.ListId(), n / 2);
  for (auto _ : state) o.dlg.OnCommand(SetListDlg::kAction);
  state.SetComplexityN(n);
}
BENCHMARK(BM_SaveAndRefill)->Arg(2500)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_MoveUpDown(benchmark::State& state) {
  Set s(5000);
  Open o(s);
  o.dlg.OnListSelected(o.dlg.ListId(), 2500);
  bool up = true;
  for (auto _ : state) {
    o.dlg.OnCommand(up ? o.dlg.Menu().up : o.dlg.Menu().down);
    up = !up;
  }
}
BENCHMARK(BM_MoveUpDown)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(argc, argv)) return 2;
  wxTheApp->CallOnInit();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  wxEntryCleanup();
  return 0;
}
