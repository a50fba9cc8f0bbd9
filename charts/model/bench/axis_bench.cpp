// Axis costs on a 1920 x 1080 pane: the period walk over 30 years of daily dates with its labels
// queued, the full layout of a period and a logarithmic axis, painting both off-screen, and the
// label queue on its own.
#include <benchmark/benchmark.h>

#include <memory>

#include "charts/model/axislinear.h"
#include "charts/model/axisperiod.h"
#include "halvex/store.h"

namespace {

// A price series as the value axis sees it: its visible range.
class Prices : public GraphObject, public AxisClient {
 public:
  GraphObject* AxisClientObject() override { return this; }
  GraphAxis* GetMapAxisX() override { return nullptr; }
  GraphAxis* GetMapAxisY() override { return nullptr; }
  double ValueXmin() override { return axis::kNoValue; }
  double ValueXmax() override { return axis::kNoValue; }
  double ValueYmin(int) override { return 8; }
  double ValueYmax(int) override { return 1200; }
  double VPortYmin() override { return 8; }
  double VPortYmax() override { return 1200; }
};

struct Pane {
  Pane() : store(L"Chart") {
    node.Seat(store);
    root.CreateGridProps(nullptr, node);
    form.Seat(node.DeclareItem(L"Form"));
    period = std::make_unique<GraphAxisPeriod>(L"Period", 5);
    period->CreateGridProps(&root, form);
    period->SetPUnits(PU_DAILY);
    log = std::make_unique<GraphAxisLog10>(L"Price", 1);
    log->SetSize(GS_LEFT, 80, 1040, 1000, 60);
    log->CreateGridProps(&root, form);
    log->Log10Subclass(1);
    log->AttachDSeries(&prices);
  }
  ~Pane() { log->RemoveDSeries(prices.GetUniqueTag().c_str()); }
  void Layout(double from, double to) {
    period->SetSize(GS_BOTTOM, 80, 1040, 1800, 40);
    log->SetSize(GS_LEFT, 80, 1040, 1000, 60);
    period->SetScale(0, from, to);
    // Every step of both axes, then passes until they settle.
    period->RecalcLayout(AXIS_RECALC_ALL, 1);
    log->RecalcLayout(AXIS_RECALC_ALL, 1);
    for (int i = 0; i < 5 && period->RecalcLayout(0, 1); ++i) {
    }
    for (int i = 0; i < 5 && log->RecalcLayout(0, 1); ++i) {
    }
  }
  ZypmsgMgr store;
  Prices prices;
  QevmsgField node, form;
  GraphObject root;
  std::unique_ptr<GraphAxisPeriod> period;
  std::unique_ptr<GraphAxisLog10> log;
};

const double kFrom = COleDateTime(1994, 1, 3).m_dt;
const double kTo = COleDateTime(2023, 12, 29).m_dt;

void BM_PeriodWalk30YearsDaily(benchmark::State& state) {
  Pane p;
  p.Layout(kFrom, kTo);
  plat::MeasureCanvas dc(96);
  plat::Graphics g(dc);
  for (auto _ : state) p.period->DoDraw(&dc, g);
}
BENCHMARK(BM_PeriodWalk30YearsDaily)->Unit(benchmark::kMicrosecond);

void BM_LayoutPeriodAndLog(benchmark::State& state) {
  Pane p;
  p.Layout(kFrom, kTo);  // fonts warm
  double shift = 0;
  for (auto _ : state) {
    shift = shift == 0 ? 1 : 0;  // a new range each time: every step runs
    p.Layout(kFrom + shift, COleDateTime(2024, 6, 28).m_dt - shift);
  }
}
BENCHMARK(BM_LayoutPeriodAndLog)->Unit(benchmark::kMicrosecond);

void BM_PaintPeriodAndLog(benchmark::State& state) {
  Pane p;
  p.Layout(COleDateTime(2023, 1, 2).m_dt, COleDateTime(2024, 6, 28).m_dt);
  plat::ImageCanvas dc(1920, 1080);
  plat::Graphics g(dc);
  for (auto _ : state) {
    p.period->DoDraw(&dc, g);
    p.log->DoDraw(&dc, g);
    dc.flush();
  }
}
BENCHMARK(BM_PaintPeriodAndLog)->Unit(benchmark::kMicrosecond);

void BM_LabelQueue1000(benchmark::State& state) {
  AxisLabelQueue q;
  std::vector<AxisLabel> labels(1000);
  for (int i = 0; i < 1000; ++i) {
    labels[size_t(i)].text = L"12";
    labels[size_t(i)].level = 1 + i % 4;
    const int x = i * 19 % 1900;  // every second one overlaps a neighbour
    labels[size_t(i)].rect = RECT{x, 1050, x + 16, 1064};
  }
  for (auto _ : state) {
    for (const AxisLabel& l : labels) q.Offer(l);
    benchmark::DoNotOptimize(q.Size());
    q.Reset();
  }
}
BENCHMARK(BM_LabelQueue1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
