// The price pane under load, 10,000 daily bars (with the weekly to yearly bars the store adds):
// toggling one moving average from its menu item (made, its five units computed, the pane
// repainted, then removed and repainted), and restoring a pane whose tree holds ten overlays and
// twenty averages (Create, the queued commands run, the first paint).
#include <benchmark/benchmark.h>

#include <wx/app.h>

#include <algorithm>
#include <memory>

#include "charts/controls/chartohlcctrl.h"
#include "charts/controls/chartohlcseries.h"
#include "charts/series/overlays/averages/ovl_xmannn.h"
#include "charts/model/axisperiod.h"
#include "charts/model/ohlcvsdset.h"
#include "charts/testing/stackruntime.h"
#include "platform/oledate.h"
#include "uihelpers/gdirecords.h"
#include "charts/testing/benchhistory.h"

namespace {

constexpr int kWidth = 1200, kHeight = 440, kBars = 10000, kShown = 250;

GraphOHLCvsDSet* MakeHistory(int dailyBars) {
  return MakeBenchHistory(dailyBars, kBenchMonday1984, 11, L"Synthetic");
}

// A pane that queues its restoring commands as a windowed pane does.
class BenchOHLC : public ChartOHLCCtrl {
 public:
  BenchOHLC() : ChartOHLCCtrl(L"OHLCv") {}

 protected:
  bool HasWindow() const override { return true; }
};

void Drain() { wxAppConsole::GetInstance()->ProcessPendingEvents(); }

struct Runtime {
  StackRuntime rt;  // first in, last out
  Runtime() {
    LOGFONTcrxSetDPIMeasurer([] { return 96; });
    if (!wxAppConsole::GetInstance()) wxAppConsole::SetInstance(new wxAppConsole());
    root.CreateGridProps(nullptr, rootNode);
    set = MakeHistory(kBars);
  }
  ~Runtime() { set->Release(); }
  // A daily pane declared in `node`, with the history and the last bars in view; not drained.
  BenchOHLC* MakePane(QevmsgField& node) {
    auto* p = new BenchOHLC();
    rt.tab.RegisterTarget(p, 2);
    p->CreateGridProps(&root, node);
    p->SetScanning(1);
    p->SetPUnits(PU_DAILY);
    p->Create(0, RECT{0, 0, kWidth, kHeight}, nullptr, 1);
    p->mainSeries->AttachOHLCvsDSet(set);
    p->mainSeries->SetPUnits(PU_DAILY);
    p->mainSeries->RecalcLayout(2, 1);
    std::vector<GraphDSet*> days;
    p->mainSeries->GetGraphDSetVector(PU_DAILY, days);
    auto* period = dynamic_cast<GraphAxisPeriod*>(p->GetGraphForm()->SelectAxis(L"Period"));
    period->SetPUnits(PU_DAILY);
    const double from = days[days.size() - kShown]->date, to = days.back()->date;
    period->SetScale(0, from, to);
    p->SetZoomPeriod(from, to);
    p->SetObjectRect(CRect(0, 0, kWidth, kHeight));
    return p;
  }
  // Lets a pane go: out of the tab, then its last reference.
  void Drop(BenchOHLC* p) {
    rt.tab.RemoveTarget(p);
    p->Release();
  }
  GraphObject root;
  QevmsgField rootNode{L"Tab"};
  GraphOHLCvsDSet* set = nullptr;
};

void BM_ToggleMovingAverage(benchmark::State& state) {
  Runtime rt;
  QevmsgField node(L"Charts");
  BenchOHLC* p = rt.MakePane(node);
  Drain();
  // Latched into the form as the tab does, so that a series made later receives the bars too.
  p->GetGraphForm()->LatchOHLCvsDSet(rt.set);
  p->PaintInto(kWidth, kHeight);
  ChartMenu menu = p->ChartAreaMenu();
  p->SmaMgr()->AddMenuItems(menu);
  const UINT sma20 = 33308;
  std::size_t computed = 0;
  for (auto _ : state) {
    p->OnChartCommand(sma20);
    auto* s = dynamic_cast<GraphDSeriesxMAnnn*>(p->Series(L"SMA020d"));
    if (!s) {
      state.SkipWithError("the average was not made");
      break;
    }
    p->PaintInto(kWidth, kHeight);
    computed = 0;
    for (const SMAnnnItem* it : s->Items(PU_DAILY)) computed += it->average != GDSET_MISSING ? 1u : 0u;
    p->OnChartCommand(sma20);
    p->PaintInto(kWidth, kHeight);
  }
  if (computed == 0) state.SkipWithError("the average was not computed");
  state.counters["daily_values"] = static_cast<double>(computed);
  rt.Drop(p);
}
BENCHMARK(BM_ToggleMovingAverage)->Unit(benchmark::kMillisecond);

void BM_RestoreOverlaysAndAverages(benchmark::State& state) {
  Runtime rt;
  std::size_t made = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QevmsgField node(L"Charts");
    auto* p = new BenchOHLC();
    QevmsgField item = node.DeclareItem(p->GetUniqueTag().c_str(), QevmsgData(L"OHLCv", hvx::kWText2));
    for (const wchar_t* flag : {L"BollingerBands", L"IchimokuCloud", L"Kaufman", L"EhlersMAMA", L"Keltner",
                                L"ParabolicSAR", L"Donchian", L"Rainbow", L"MMA", L"ZigZag"})
      item.DeclareItem(flag, QevmsgData(std::int32_t(1)));
    QevmsgField sma = item.DeclareItem(L"DSeriesMgrSMA", QevmsgData(std::int32_t(1)));
    QevmsgField ema = item.DeclareItem(L"DSeriesMgrEMA", QevmsgData(std::int32_t(1)));
    for (int i = 0; i < 10; ++i)
      for (int kind = 1; kind <= 2; ++kind) {
        const int period = 5 + 10 * i;
        QevmsgField c = (kind == 1 ? sma : ema).DeclareItem(GraphLabelxMAnnn::FormatMAnnnTag(kind, static_cast<std::uint32_t>(period), PU_DAILY).c_str());
        c.DeclareItem(L"Period", QevmsgData(std::int32_t(period)));
        c.DeclareItem(L"PUnits", QevmsgData(std::int32_t(PU_DAILY)));
        c.DeclareItem(L"EoD", QevmsgData(std::int32_t(1)));
      }
    p->Release();
    state.ResumeTiming();
    BenchOHLC* q = rt.MakePane(node);
    Drain();
    q->PaintInto(kWidth, kHeight);
    state.PauseTiming();
    made = 0;
    for (auto pos = q->GetGraphForm()->EnumDSeries(); pos; q->GetGraphForm()->GetNextDSeries(pos)) ++made;
    rt.Drop(q);
    state.ResumeTiming();
  }
  // The candles, ten overlays and twenty averages.
  if (made != 31) state.SkipWithError("the pane did not come back whole");
  state.counters["series"] = static_cast<double>(made);
}
BENCHMARK(BM_RestoreOverlaysAndAverages)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
