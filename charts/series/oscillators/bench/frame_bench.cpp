// Speed of the oscillator frame: a full recalculation (all five units from the interleaved list)
// of one series over 40 years of daily bars with their weekly, monthly, quarterly and yearly
// bars, and over ten times as many bars. Target: under 3 ms for 40 years; ten times the bars
// at most eleven times the time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <malloc.h>

#include "charts/model/ohlcvsdset.h"
#include "charts/controls/panes/indicatorpanes.h"
#include "charts/series/oscillators/rows/osc_macd.h"
#include "platform/oledate.h"
#include "charts/testing/benchhistory.h"

namespace {

constexpr int kYearBars = 261;  // weekdays a year

// Weekday bars from 1900 on, with the coarser units' bars appended as the store delivers them.
GraphOHLCvsDSet* MakeHistory(int dailyBars) {
  return MakeBenchHistory(dailyBars, kBenchMonday1900);
}

// The series of the row's own pane, built scanning as the scanner builds it.
void Recalc(benchmark::State& state, const OscRow& row) {
  const int years = static_cast<int>(state.range(0));
  GraphObject root(1);
  QevmsgField rootNode(L"Tab"), node(L"Charts");
  root.CreateGridProps(nullptr, rootNode);
  auto* pane = dynamic_cast<IndicatorCtrl*>(CreateChartPane(row.shortName, row.shortName, PU_DAILY, nullptr, &root,
                                                            node, 0, RECT{0, 0, 150, 80}, nullptr, 20001));
  GraphDSeries* s = pane ? pane->OwnSeries() : nullptr;
  if (!s) {
    state.SkipWithError("no pane for the row");
    if (pane) pane->Release();
    return;
  }
  GraphOHLCvsDSet* set = MakeHistory(years * kYearBars);
  s->AttachOHLCvsDSet(set);
  set->Release();
  s->SetRecalcMask(SERIES_RECALC_DATA, 0);
  s->RecalcDSet();
  for (auto _ : state) {
    s->SetRecalcMask(SERIES_RECALC_DATA, 0);
    benchmark::DoNotOptimize(s->RecalcDSet());
  }
  state.counters["items"] = static_cast<double>(s->GetCount_());
  state.SetItemsProcessed(state.iterations() * s->GetCount_());
  pane->Release();
}

void BM_FrameRecalcMACD(benchmark::State& state) { Recalc(state, OscRow_MACD()); }
void BM_FrameRecalcPPO(benchmark::State& state) { Recalc(state, OscRow_PPO()); }

}  // namespace

// 40 and 400 years: the target. 100 and 1000: the same tenfold step once both sizes are out of
// the processor's caches.
BENCHMARK(BM_FrameRecalcMACD)->Arg(40)->Arg(400)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameRecalcPPO)->Arg(40)->Arg(400)->Unit(benchmark::kMillisecond);
// The kernels return fresh columns on every call. Left to its start-up thresholds the allocator
// maps and unmaps (or trims) such blocks on every unit, and the page faults then swamp what is
// measured; a long-running program reaches steady thresholds, which are fixed here.
int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
