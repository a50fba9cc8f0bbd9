// The selection dialog on a store of 50,000 nodes: from opening (the view built, the list filled,
// the store chosen by the start path) to the tree expanded along a five-level path. Children are
// inserted only when their parent expands, so the time should not follow the store's size.
// Needs a display: run under xvfb-run.
#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/init.h>

#include "dialogs/select/selectview.h"
#include "dialogs/select/tests/selectstore.h"
#include "uicontrols/zypmsgtreectrl.h"

namespace {

void BM_OpenOnStartPath(benchmark::State& state) {
  // 10 x 10 x 20 x 25 data sets: 50,000 leaves (52,210 nodes)
  GeneratedStore big(L"Shares", 10, 10, 20, 25);
  ZypmsgMgr other(L"Advisors");
  OfferedStores offered{&other, big.store.get()};
  std::size_t items = 0;
  for (auto _ : state) {
    CWSDataExplorerDlg dlg;
    dlg.m_pListZypmsgMgr = &offered;
    dlg.m_listFilters = {L"$QVStore"};
    dlg.SetSelectedItemPath(L".Shares.Country7.Market4.Folder13.Set21");
    SelectionView view(nullptr, dlg);
    if (dlg.GetSelectedItemPath() != L".Shares.Country7.Market4.Folder13.Set21") state.SkipWithError("not expanded");
    items = view.Tree().GetCount();
  }
  state.counters["store_nodes"] = static_cast<double>(big.nodes);
  state.counters["tree_items"] = static_cast<double>(items);
}
BENCHMARK(BM_OpenOnStartPath)->Unit(benchmark::kMillisecond);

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
