// Speed of the volume rows on the frame: a full recalculation (all five units from the
// interleaved list) of each series over 40 years of daily bars with their coarser bars (target:
// under 3 ms), and an MFI pane with its level fills at 1920 x 300 repainted (target: under 5 ms).
#include <benchmark/benchmark.h>

#include "charts/controls/panes/indicatorpanes.h"
#include "charts/model/ohlcvsdset.h"
#include "charts/series/volume/rows/vol_rows.h"
#include "charts/testing/benchhistory.h"
#include "charts/testing/stackruntime.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/testing/peertest.h"
#include "platform/sync.h"

namespace {

// An argument of 40 years becomes 40 x 261 = 10,440 daily bars, and 400 becomes 104,400.
constexpr int kYearBars = 261;

using Runtime = StackRuntime;
// Points at main's local runtime while the benchmarks run. Pane dereferences it without a test, so
// a Pane may only be built within that span.
Runtime* g_runtime = nullptr;

// Set-up and the first recalculation happen in the constructor, outside the timed loops. It
// returns early when the cast fails or the pane has no series of its own, so callers test for that
// before use.
struct Pane {
  explicit Pane(const wchar_t* type, int dailyBars, int w = 150, int h = 80) : root(1) {
    root.CreateGridProps(nullptr, rootNode);
    pane = dynamic_cast<IndicatorCtrl*>(
        CreateChartPane(type, type, PU_DAILY, &g_runtime->tab, &root, node, 0, RECT{0, 0, w, h}, nullptr, 20001));
    if (!pane || !pane->OwnSeries()) return;
    GraphOHLCvsDSet* set = MakeBenchHistory(dailyBars, kBenchMonday1900);
    GraphDSeries* s = pane->OwnSeries();
    s->AttachOHLCvsDSet(set);
    set->Release();
    s->SetRecalcMask(SERIES_RECALC_DATA, 0);
    s->RecalcDSet();
    s->SetPUnits(PU_DAILY);
  }
  // The body runs before the members are destroyed, so the pane is released while root and the
  // node names still exist.
  ~Pane() {
    if (pane) pane->Release();
  }
  GraphObject root;
  QevmsgField rootNode{L"Tab"}, node{L"Charts"};
  IndicatorCtrl* pane = nullptr;
};

void Recalc(benchmark::State& state, const wchar_t* type) {
  Pane p(type, static_cast<int>(state.range(0)) * kYearBars);
  GraphDSeries* s = p.pane ? p.pane->OwnSeries() : nullptr;
  if (!s) {
    state.SkipWithError("no pane for the row");
    return;
  }
  for (auto _ : state) {
    // Marked again on each pass, so that every iteration asks for the same full recalculation.
    s->SetRecalcMask(SERIES_RECALC_DATA, 0);
    benchmark::DoNotOptimize(s->RecalcDSet());
  }
  state.counters["items"] = static_cast<double>(s->GetCount_());
}

// RECALC(OBV) defines BM_FrameRecalcOBV and passes L"OBV", so the argument must be both part of an
// identifier and a pane type.
#define RECALC(type)                                                              \
  void BM_FrameRecalc##type(benchmark::State& state) { Recalc(state, L## #type); } \
  BENCHMARK(BM_FrameRecalc##type)->Arg(40)->Arg(400)->Unit(benchmark::kMillisecond)

RECALC(OBV);
RECALC(Chaikin);
RECALC(CMF);
RECALC(EFI);
RECALC(MFI);
RECALC(PVO);

// 250 of 10,000 daily bars in view, the MFI crossing both levels many times.
void BM_MfiPaneRepaint1920x300(benchmark::State& state) {
  constexpr int kW = 1920, kH = 300, kBars = 10000, kShown = 250;
  Pane p(L"MFI", kBars, kW, kH);
  if (!p.pane) {
    state.SkipWithError("no MFI pane");
    return;
  }
  p.pane->GetGraphForm()->SetObjectRect(CRect(0, 0, kW, kH));
  p.pane->SetObjectRect(CRect(0, 0, kW, kH));
  const auto& items = p.pane->OwnSeries()->GetGraphDSet();
  std::vector<double> daily;
  for (std::size_t i = 0; i < items.GetCount(); ++i)
    if (items[i]->nPUnits == PU_DAILY) daily.push_back(items[i]->date);
  // Index 10,000 - 250 = 9,750 up to 9,999, both ends counted. Coarser items were filtered out
  // above because they would shift this count.
  const double from = daily[daily.size() - kShown], to = daily.back();
  p.pane->GetGraphForm()->SelectAxis(L"Period")->SetScale(0, from, to);
  p.pane->SetZoomPeriod(from, to);
  p.pane->GetGraphForm()->RecalcLayout(0, 1);
  if (!p.pane->PaintInto(kW, kH)) state.SkipWithError("the pane did not paint");
  for (auto _ : state) {
    // An unchanged count after the paint means nothing was composed and the time would be
    // meaningless, so the run is failed.
    const std::uint64_t before = p.pane->CompositionCount();
    p.pane->Invalidate();
    p.pane->PaintInto(kW, kH);
    if (p.pane->CompositionCount() == before) {
      state.SkipWithError("the pane was not composed");
      break;
    }
  }
}
BENCHMARK(BM_MfiPaneRepaint1920x300)->Unit(benchmark::kMillisecond);

}  // namespace

// Written out instead of BENCHMARK_MAIN because the runtime must exist before the first Pane and
// outlive the last.
int main(int argc, char** argv) {
  Runtime runtime;
  g_runtime = &runtime;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
