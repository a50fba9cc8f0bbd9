// The point-and-figure tab on 30 years of daily bars at 1920 x 1080: opening to the first painted
// frame (target under 100 ms), one scroll step (column, row, page, wheel notch) to the painted
// frame (under 16 ms) and a box-size mode switch (under 50 ms); and the whole-box arithmetic alone.
// Run under a display: scripts/xvfb-exec.sh build/release-bench/bin/app_charts_pfigure_bench
#include "app/charts/bench/tabbench.h"
#include "app/charts/pfigurezoom.h"
#include "app/charts/tabpfigure.h"
#include "charts/controls/panes/pfigurepane.h"

using namespace charts::pfigure;
using tabbench::PumpUntil;

namespace {

struct Bed : tabbench::StoreBed {
  Bed() : StoreBed("pfigure-bench", false) {}
  QevmsgField NewItem() {
    QevmsgField it = QevmsgField(*workspace).r_Desc().PushBack(L"Boxes");
    it.r_Attr().DeclareItem(L"$PFigure");
    it.r_Attr().DeclareItem(L"DataSetPath", QevmsgData(SetPath()));
    it.r_Desc().PushBack(L"PFigure");
    return it;
  }
};

using Tab = tabbench::Tab<CTabViewChartPFigure>;

// A scroll step or mode switch need not touch the panes below: only the point-and-figure pane's
// frame is waited for.
std::uint64_t Composed(const Tab& t) { return t.tab->PFigureChart() ? t.tab->PFigureChart()->CompositionCount() : 0; }
void PaintedAfter(const Tab& t, std::uint64_t before) {
  PumpUntil([&] { return Composed(t) > before; });
}

Bed* g_bed = nullptr;

void BM_OpenTabToFirstFrame(benchmark::State& state) {
  tabbench::OpenToFirstFrame(
      state, [] { return std::make_unique<Tab>(g_bed->NewItem()); },
      [](Tab& t) { return t.tab->PFigureChart() != nullptr; });
}

// 0 column, 1 row, 2 page, 3 wheel notch; back and forth so the window stays inside the series.
template <int Kind>
void BM_ScrollStep(benchmark::State& state) {
  Tab t(g_bed->NewItem());
  t.PaintedAfter({});
  for (int i = 0; i < 3; ++i) t.tab->PreTranslateKey(WXK_PAGEDOWN);
  for (int i = 0; i < 10; ++i) t.tab->PreTranslateKey(WXK_UP);
  t.tab->RecalcLayout(0, 1);
  int flip = 0;
  tabbench::StepTimes times(state);
  for (auto _ : state) {
    tabbench::SettleWhen(state);
    times.Begin();
    const std::uint64_t before = Composed(t);
    const bool odd = (++flip & 1) != 0;
    if (Kind == 0) t.tab->PreTranslateKey(odd ? WXK_RIGHT : WXK_LEFT);
    if (Kind == 1) t.tab->PreTranslateKey(odd ? WXK_UP : WXK_DOWN);
    if (Kind == 2) t.tab->PreTranslateKey(odd ? WXK_PAGEDOWN : WXK_PAGEUP);
    if (Kind == 3) t.tab->OnMouseWheel(odd ? 120 : -120);
    t.tab->RecalcLayout(0, 1);
    t.tab->Refresh();
    PaintedAfter(t, before);
    times.End();
  }
}

void BM_ModeSwitch(benchmark::State& state) {
  Tab t(g_bed->NewItem());
  t.PaintedAfter({});
  int flip = 0;
  tabbench::StepTimes times(state);
  for (auto _ : state) {
    tabbench::SettleWhen(state);
    times.Begin();
    const std::uint64_t before = Composed(t);
    t.tab->OnChartCommand((++flip & 1) ? kModePercent : kModeTraditional);
    t.tab->RecalcLayout(0, 1);
    PaintedAfter(t, before);
    times.End();
  }
}

void BM_ClampAndBars(benchmark::State& state) {
  Zoom z;
  SetDataLimits(z, 0, 2400, 20, 400);
  VisibleCounts(z, 1900, 900, 17);
  int flip = 0;
  for (auto _ : state) {
    HScroll(z, (++flip & 1) ? charts::zoom::HCode::PageRight : charts::zoom::HCode::PageLeft, 0, 0);
    benchmark::DoNotOptimize(ClampZoom(z));
    std::uint32_t bits = 0;
    benchmark::DoNotOptimize(HorzScrollBar(z, bits));
    benchmark::DoNotOptimize(VertScrollBar(z, 33001, 1100, 900));
  }
}

BENCHMARK(BM_OpenTabToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScrollStep<0>)->Name("BM_ScrollStep/column")->Apply(tabbench::SettledArgs)->Iterations(20);
BENCHMARK(BM_ScrollStep<1>)->Name("BM_ScrollStep/row")->Apply(tabbench::SettledArgs)->Iterations(20);
BENCHMARK(BM_ScrollStep<2>)->Name("BM_ScrollStep/page")->Apply(tabbench::SettledArgs)->Iterations(20);
BENCHMARK(BM_ScrollStep<3>)->Name("BM_ScrollStep/wheel")->Apply(tabbench::SettledArgs)->Iterations(20);
BENCHMARK(BM_ModeSwitch)->Apply(tabbench::SettledArgs)->Iterations(10);
BENCHMARK(BM_ClampAndBars);

}  // namespace

int main(int argc, char** argv) { return tabbench::Main(argc, argv, g_bed); }
