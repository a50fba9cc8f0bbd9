// The price-chart tab on 30 years of daily bars at 1920 x 1080: opening to the first painted
// frame (target under 100 ms), one scroll step and one zoom change to the painted frame of every
// pane (under 16 ms, following the bars in view rather than the data's length), a period-unit
// switch (under 50 ms); a refresh of the data set with four panes (under 50 ms); and the zoom
// arithmetic alone.
// Run under a display: scripts/xvfb-exec.sh build/bench/bin/app_charts_tab_bench
#include "app/charts/bench/tabbench.h"
#include "app/charts/tabohlcvs.h"
#include "app/charts/zoomwindow.h"

namespace z = charts::zoom;

namespace {

// A workspace with a chart item (price, MACD and PPO panes) over one 30-year data set.
struct Bed : tabbench::StoreBed {
  Bed() : StoreBed("tab-bench", false) {}
  QevmsgField NewItem(std::initializer_list<const wchar_t*> panes = {L"OHLCv", L"MACD", L"PPO"}) {
    QevmsgField it = QevmsgField(*workspace).r_Desc().PushBack(L"Chart");
    it.r_Attr().DeclareItem(L"$Charts");
    it.r_Attr().DeclareItem(L"DataSetPath", QevmsgData(SetPath()));
    it.r_Attr().DeclareItem(L"Pivot-Day");
    for (const wchar_t* p : panes) it.r_Desc().PushBack(p).SetData(QevmsgData(p, hvx::kWText2));
    return it;
  }
};

using Tab = tabbench::Tab<CTabViewChartOHLCvs>;

Bed* g_bed = nullptr;

void BM_OpenTabToFirstFrame(benchmark::State& state) {
  tabbench::OpenToFirstFrame(
      state, [] { return std::make_unique<Tab>(g_bed->NewItem()); }, [](Tab& t) { return t.tab->Panes().size() == 3; });
}

template <int Key>
void BM_ScrollStep(benchmark::State& state) {
  Tab t(g_bed->NewItem());
  t.PaintedAfter({});
  t.tab->PreTranslateKey(WXK_PAGEUP);
  int flip = 0;
  tabbench::StepTimes times(state);
  for (auto _ : state) {
    tabbench::SettleWhen(state);
    times.Begin();
    const auto before = t.Counts();
    if (Key == 0) t.tab->PreTranslateKey((++flip & 1) ? WXK_LEFT : WXK_RIGHT);
    if (Key == 1) t.tab->PreTranslateKey((++flip & 1) ? WXK_PAGEUP : WXK_PAGEDOWN);
    if (Key == 2) t.tab->OnMouseWheel((++flip & 1) ? -120 : 120);
    t.tab->RecalcLayout(0, 1);
    t.tab->Refresh();
    t.PaintedAfter(before);
    times.End();
  }
}

void BM_ZoomChange(benchmark::State& state) {
  Tab t(g_bed->NewItem());
  t.PaintedAfter({});
  int flip = 0;
  tabbench::StepTimes times(state);
  for (auto _ : state) {
    tabbench::SettleWhen(state);
    times.Begin();
    const auto before = t.Counts();
    t.tab->OnChartCommand((++flip & 1) ? 32833 : 32834);
    t.tab->RecalcLayout(0, 1);
    t.PaintedAfter(before);
    times.End();
  }
}

void BM_UnitSwitch(benchmark::State& state) {
  Tab t(g_bed->NewItem());
  t.PaintedAfter({});
  int flip = 0;
  tabbench::StepTimes times(state);
  for (auto _ : state) {
    tabbench::SettleWhen(state);
    times.Begin();
    const auto before = t.Counts();
    t.tab->OnChartCommand((++flip & 1) ? 32825 : 32826);
    t.tab->RecalcLayout(0, 1);
    t.PaintedAfter(before);
    times.End();
  }
}

// Refresh (40423) of a tab with the price pane and three more: the data set built again from the
// store and every pane laid out, to the painted frame of every pane.
void BM_Refresh(benchmark::State& state) {
  Tab t(g_bed->NewItem({L"OHLCv", L"MACD", L"PPO", L"ADX"}));
  t.PaintedAfter({});
  if (t.tab->Panes().size() != 4) state.SkipWithError("the tab did not make its four panes");
  for (auto _ : state) {
    const auto before = t.Counts();
    t.tab->OnChartCommand(40423);
    t.PaintedAfter(before);
  }
}

// The arithmetic of one scroll step and one zoom step over 30 years, per unit.
void BM_ZoomArithmetic(benchmark::State& state) {
  const int unit = static_cast<int>(state.range(0));
  z::Span s{35065, 46022, unit, 5};
  z::Window w;
  w.zpMin = 44000;
  for (auto _ : state) {
    int track = -1;
    z::HScroll(w, s, z::HCode::PageLeft, 0, 0, track);
    const z::ZoomResult r = z::RecalcZoomWindow(w, s, 1900, 6);
    std::uint32_t bits = 0;
    z::Span span = s;
    benchmark::DoNotOptimize(z::NormaliseZoomWindow(w, span, 46100, bits));
    benchmark::DoNotOptimize(r);
    if (w.zpMin <= s.first + 400) w.zpMin = 44000;
  }
}

BENCHMARK(BM_OpenTabToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScrollStep<0>)->Name("BM_ScrollStep/line")->Apply(tabbench::SettledArgs)->Iterations(20);
BENCHMARK(BM_ScrollStep<1>)->Name("BM_ScrollStep/page")->Apply(tabbench::SettledArgs)->Iterations(20);
BENCHMARK(BM_ScrollStep<2>)->Name("BM_ScrollStep/wheel")->Apply(tabbench::SettledArgs)->Iterations(20);
BENCHMARK(BM_ZoomChange)->Apply(tabbench::SettledArgs)->Iterations(20);
BENCHMARK(BM_UnitSwitch)->Apply(tabbench::SettledArgs)->Iterations(10);
BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ZoomArithmetic)->DenseRange(1, 5);

}  // namespace

int main(int argc, char** argv) { return tabbench::Main(argc, argv, g_bed); }
