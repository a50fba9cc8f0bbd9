// The chart stack under load. A 1920-wide column of a candle price pane and seven stand-in
// indicator panes (a line series each) over 40 years of bars: switching the period unit through
// the stack until every pane's frame is painted. And a scanner pass: per stock, clear, unlatch,
// reset, latch and recalculate a price pane and three stand-in panes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "charts/controls/graphcstack.h"
#include "charts/model/axislinear.h"
#include "charts/model/axisperiod.h"
#include "charts/model/ohlcvsdset.h"
#include "charts/series/price/graphdseriesohlcv.h"
#include "charts/testing/stackruntime.h"
#include "platform/oledate.h"
#include "charts/testing/benchhistory.h"

namespace {

constexpr int kWidth = 1920, kPrice = 440, kIndicator = 120, kShown = 250;

// Weekday bars from 1984 on, with the coarser units' bars after the last daily bar of each week,
// month, quarter and year, as the store delivers them.
GraphOHLCvsDSet* MakeHistory(int dailyBars, std::uint32_t seed) {
  return MakeBenchHistory(dailyBars, kBenchMonday1984, seed, L"Synthetic");
}

// A pane whose unit switch reaches its axis and series and shows the unit's last bars, as the
// price pane and the indicator panes do.
class BenchPane : public ChartCtrl {
 public:
  BenchPane(const wchar_t* type, int h, std::int32_t style) : ChartCtrl(type, type), height(h) {
    SetScanning(1);
    auto* f = new GraphForm(L"GraphForm", CRect(0, 0, kWidth, h));
    f->CreateGridProps(nullptr, node);
    f->m_ePUnits = PU_DAILY;
    period = static_cast<GraphAxisPeriod*>(f->AttachAxis(L"Period", GS_BOTTOM, 0));
    period->SetPUnits(PU_DAILY);
    f->AttachAxis(L"Value", GS_LEFT, 0);
    series = new GraphDSeriesOHLCv(type, static_cast<DrawStyleOHLCv_e>(style));
    series->CreateGridProps(f, node);
    series->BarSize() = 3;
    f->AttachDSeries(series, L"Period", L"Value");
    series->Release();
    AttachForm(f);
    SetObjectRect(CRect(0, 0, kWidth, h));
    mainSeriesName = type;
  }
  std::uint32_t& SetPUnits(std::uint32_t unit) override {
    std::uint32_t& u = ChartCtrl::SetPUnits(unit);
    period->SetPUnits(static_cast<EPUnits>(unit));
    series->SetPUnits(static_cast<int>(unit));
    ShowLast();
    return u;
  }
  void ShowLast() {
    std::vector<double> dates;
    const auto& items = series->GetGraphDSet();
    const int unit = periodUnit ? static_cast<int>(periodUnit) : static_cast<int>(PU_DAILY);
    for (std::size_t i = 0; i < items.GetCount(); ++i)
      if (items[i]->nPUnits == unit) dates.push_back(items[i]->date);
    if (dates.empty()) return;
    const double from = dates[dates.size() > kShown ? dates.size() - kShown : 0];
    period->SetScale(0, from, dates.back());
    SetZoomPeriod(from, dates.back());
    Invalidate();
  }
  QevmsgField node{L"Chart"};
  int height;
  GraphAxisPeriod* period = nullptr;
  GraphDSeriesOHLCv* series = nullptr;
};

using Runtime = HubRuntime;

struct Column {
  Column(int indicators, int dailyBars) : stack(root) {
    stack.dataKind = 1;
    panes.push_back(new BenchPane(L"OHLCv", kPrice, DSOHLCV_CANDLE));
    for (int i = 0; i < indicators; ++i) panes.push_back(new BenchPane(L"StandIn", kIndicator, DSOHLCV_LINE));
    for (BenchPane* p : panes) stack.AddTailChartCtrl(p);  // the stack owns them
    if (dailyBars) {
      GraphOHLCvsDSet* set = MakeHistory(dailyBars, 7);
      stack.LatchOHLCvsDSet(set);
      set->Release();
    }
    stack.SwapPeriodUnits(PU_DAILY);
  }
  void Paint() {
    for (BenchPane* p : panes) p->PaintInto(kWidth, p->height);
  }
  Runtime rt;
  GraphObject root;
  GraphCStack stack;
  std::vector<BenchPane*> panes;
};

// 40 years of weekdays: daily, weekly, monthly in turn; each switch ends with every frame painted.
void BM_PeriodUnitSwitch(benchmark::State& state) {
  Column col(7, 10436);
  col.Paint();
  const EPUnits cycle[] = {PU_WEEKLY, PU_MONTHLY, PU_DAILY};
  std::size_t i = 0;
  for (auto _ : state) {
    col.stack.SwapPeriodUnits(cycle[i++ % 3]);
    col.Paint();
  }
  std::uint64_t composed = 0;
  for (BenchPane* p : col.panes) composed += p->CompositionCount();
  if (composed < state.iterations() * col.panes.size()) state.SkipWithError("a switch left a pane unpainted");
  state.counters["panes"] = static_cast<double>(col.panes.size());
}
BENCHMARK(BM_PeriodUnitSwitch)->Unit(benchmark::kMillisecond);

// One scanned stock a iteration (10 years of bars each, a new set every stock).
void BM_ScannerPass(benchmark::State& state) {
  Column col(3, 0);
  col.stack.category = 2;
  QevmsgField stocks(L"Stocks");
  std::uint32_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    GraphOHLCvsDSet* set = MakeHistory(2520, 1000 + n);
    QevmsgField node = stocks.DeclareItem((L"S" + std::to_wstring(n++ % 2000)).c_str());
    state.ResumeTiming();
    col.stack.ClearEnvironmentals();
    col.stack.LatchOHLCvsDSet(nullptr);
    col.stack.ResetStock(node);
    col.stack.LatchOHLCvsDSet(set);
    set->Release();
    for (BenchPane* p : col.panes) {
      p->ShowLast();
      p->SetRecalcMask(CHART_RECALC_VPORT, 0);
    }
    benchmark::DoNotOptimize(col.stack.DoRecalcMask(0xFFFFFFFFu));
  }
  GraphDSeriesOHLCv* price = col.panes[0]->series;
  if (price->GetCount_() < 2520) state.SkipWithError("the price pane did not take the stock");
  if (!(price->ValueYmax(PU_WEEKLY) > 0)) state.SkipWithError("the last stock was not recalculated");
}
BENCHMARK(BM_ScannerPass)->Unit(benchmark::kMillisecond)->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
