// The main set of 30 years of daily bars built from a paged-out data set; pairing two 30-year sets
// and ten times as many bars; layout and margins of eight panes; the chart's "*" at an idle.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>

#include "app/charts/ratiodset.h"
#include "app/charts/stacklayout.h"
#include "app/charts/bench/thirtyyears.h"
#include "app/charts/wschartsdoc.h"
#include "app/datastore/generator.h"
#include "app/shell/tavrinapp.h"
#include "charts/model/ohlcvsdset.h"

namespace fs = std::filesystem;

namespace {

// A workspace with one chart item over a store of one 30-year data set with a split, paged out.
struct ThirtyYears : ThirtyYearStore {
  std::unique_ptr<CWSChartsDoc> doc = std::make_unique<CWSChartsDoc>();
  ThirtyYears() : ThirtyYearStore("charts-bench", true) {
    QevmsgField item = QevmsgField(*workspace).r_Desc().PushBack(L"Chart");
    item.r_Attr().DeclareItem(L"DataSetPath", QevmsgData(SetPath()));
    doc->SetWorkspace(CTavrinApp::m_workspace);
    doc->OnOpenDocument((L"0|" + std::to_wstring(item.GetZypos())).c_str());
  }
  ~ThirtyYears() { doc.reset(); }
};

void BM_MainSetOfThirtyYears(benchmark::State& state) {
  ThirtyYears t;
  std::size_t bars = 0;
  for (auto _ : state) {
    state.PauseTiming();
    t.pane->PageDatasetOut(t.gen.sets[0], true);
    state.ResumeTiming();
    GraphOHLCvsDSet* set = t.doc->DSeriesDSetFactory(nullptr, 1);
    bars = set->GetOHLCvsDataset()->GetCount();
    benchmark::DoNotOptimize(set);
  }
  state.counters["bars"] = static_cast<double>(bars);
  state.counters["days"] = static_cast<double>(t.gen.bars);
}
BENCHMARK(BM_MainSetOfThirtyYears)->Unit(benchmark::kMillisecond);

// Two period lists of `days` trading days with the weeks among them and a few gaps in each.
void MakeLists(std::size_t days, OHLCvsPeriodList& p, OHLCvsPeriodList& s) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> pick(0, 99);
  double date = 30000;
  for (std::size_t i = 0; i < days; ++i) {
    date += (static_cast<long>(date) % 7 == 6) ? 3 : 1;  // day 0 was a Saturday: Friday to Monday
    OHLCvsPeriod b;
    b.date = date;
    b.open = b.high = b.low = b.close = 10 + pick(rng);
    if (pick(rng) < 98) p.push_back(b);
    if (pick(rng) < 97) s.push_back(b);
    if (i % 5 == 4) {
      b.unit = u'W';
      p.push_back(b);
      s.push_back(b);
    }
  }
}

void BM_PairThirtyYears(benchmark::State& state) {
  OHLCvsPeriodList p, s;
  MakeLists(static_cast<std::size_t>(state.range(0)), p, s);
  for (auto _ : state) benchmark::DoNotOptimize(charts::PairOHLCvsPeriods(p, s, 2));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PairThirtyYears)->Arg(7800)->Arg(78000)->Unit(benchmark::kMicrosecond)->Complexity();

void BM_LayoutAndMarginsOfEightPanes(benchmark::State& state) {
  std::vector<SFormGeometry> forms(8);
  for (int i = 0; i < 8; ++i) forms[i].LeftWidth = 40 + i * 3, forms[i].RightWidth = 60 - i, forms[i].LeftAxisWidth[0] = 40 + i;
  std::vector<SFormGeometry> held(8);
  for (auto _ : state) {
    charts::StackLayoutIn in;
    in.clientWidth = 1600;
    in.clientHeight = 1000;
    in.legend = true;
    in.legendHeight = 40;
    in.referenceHeights = {300, 100, 100, 100, 80, 80, 80, 80};
    benchmark::DoNotOptimize(charts::LayoutStack(in));
    charts::StackMarginsOut out;
    do {
      out = charts::StackMarginsStep(forms, 1600, [&](std::size_t i, const SFormGeometry& g) {
        const bool changed = !FormGeometry_SameSides(held[i], g);
        held[i] = g;
        return changed;
      });
    } while (out.changed);
    held.assign(8, SFormGeometry{});
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_LayoutAndMarginsOfEightPanes)->Unit(benchmark::kMicrosecond);

// The chart tab's "*" as its view idles while the workspace holds an edit elsewhere: a look at
// what changed under the chart's item, which holds as many nodes as the argument.
void BM_ChartMarkAtIdle(benchmark::State& state) {
  ThirtyYears t;
  QevmsgField item = t.doc->ChartItem();
  for (std::int64_t i = 0; i < state.range(0); ++i) item.r_Desc().PushBack(L"Node", QevmsgData(std::int32_t(i)));
  t.doc->SetModifiedFlag(false);
  QevmsgField(*t.workspace).DeclareItem(L"Elsewhere", QevmsgData(std::int32_t(1)));
  for (auto _ : state) benchmark::DoNotOptimize(t.doc->RefreshModified());
  if (t.doc->IsModified()) state.SkipWithError("an edit elsewhere marked the chart");
}
BENCHMARK(BM_ChartMarkAtIdle)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
