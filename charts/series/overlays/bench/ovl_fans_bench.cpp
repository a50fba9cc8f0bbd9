// The fans of averages over what a 40-year daily chart holds in its five units (about 10,440
// daily, 2,088 weekly, 480 monthly, 160 quarterly and 40 yearly bars, each coarser bar before the
// days of its period): the MMA's twelve lines and the rainbow's 53 computed for every unit, as
// the base recalculation runs them (targets: under 3 ms and under 10 ms). And the single average
// on 10,000 bars, made, computed and its lines drawn, as a toggle does.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "charts/model/graphform.h"
#include "charts/series/overlays/averages/ovl_fans.h"
#include "charts/series/overlays/averages/ovl_xmannn.h"
#include "platform/canvas.h"

namespace {

constexpr double kStart = 30000;  // a Monday (1982)

// Daily weekday bars from kStart with week, month (30 days), quarter and year bars ahead of them.
template <class Feed>
void Bars(int days, Feed&& feed) {
  double c = 100;
  std::uint32_t seed = 7;
  for (int i = 0, d = 0; i < days; ++d) {
    const double date = kStart + d;
    const int wd = d % 7;
    if (wd >= 5) continue;
    seed = seed * 1664525u + 1013904223u;
    c = std::max(1.0, c + ((seed >> 8) / double(1 << 24) - 0.5));
    if (d % 364 == 0) feed(date, L'Y', c);
    if (d % 91 == 0) feed(date, L'Q', c);
    if (d % 28 == 0) feed(date, L'M', c);
    if (wd == 0) feed(date, L'W', c);
    feed(date, L'D', c);
    ++i;
  }
}

template <class Series>
void FanRecalc(benchmark::State& state) {
  QevmsgField chart(L"Chart");
  auto* form = new GraphForm(L"GraphForm", CRect(0, 0, 1000, 600));
  form->CreateGridProps(nullptr, chart);
  auto* s = new Series(L"", 8);
  s->CreateGridProps(form, chart);
  form->AttachDSeries(s, L"Period", L"Price");
  s->ObjectEoD(1);
  Bars(10440, [&](double date, wchar_t unit, double c) { s->AppendOHLCv(date, unit, c, c + 1, c - 1, c, 1000); });
  std::size_t lines = 0;
  for (auto _ : state) {
    s->SetRecalcMask(SERIES_RECALC_DATA, 0);
    s->RecalcDSet();
    lines = s->Lines(5).lines.size();
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["daily_points"] = static_cast<double>(s->Lines(5).dates.size());
  const std::wstring tag = s->GetTag();
  s->Release();
  form->RemoveDSeries(tag.c_str());
  form->Release();
}

void BM_MMA_FiveUnits40Years(benchmark::State& state) { FanRecalc<GraphDSeriesMMA>(state); }
void BM_Rainbow_FiveUnits40Years(benchmark::State& state) { FanRecalc<GraphDSeriesRainbow>(state); }
BENCHMARK(BM_MMA_FiveUnits40Years)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rainbow_FiveUnits40Years)->Unit(benchmark::kMillisecond);

// One average on 10,000 daily bars (and their coarser bars) made, computed for its unit and drawn
// on a 1200 x 440 canvas, then dropped: what switching it on costs besides the chart's own frame.
void BM_SingleAverageMadeComputedDrawn(benchmark::State& state) {
  std::vector<std::tuple<double, wchar_t, double>> bars;
  Bars(10000, [&](double date, wchar_t unit, double c) { bars.emplace_back(date, unit, c); });
  QevmsgField chart(L"Chart");
  auto* form = new GraphForm(L"GraphForm", CRect(0, 0, 1200, 440));
  form->CreateGridProps(nullptr, chart);
  QevmsgField mgr = chart.DeclareItem(L"DSeriesMgrSMA");
  mgr.r_Attr().DeclareItem(L"GraphLabelSMA", QevmsgData(std::int32_t(0))).DeclareItem(L"Day", QevmsgData(L"20", hvx::kWText2));
  LinearSeriesAxes axes{std::get<0>(bars[bars.size() - 250]), std::get<0>(bars.back()), 50, 150, 0, 0, 1200, 440};
  plat::ImageCanvas canvas(1200, 440);
  for (auto _ : state) {
    auto* s = new GraphDSeriesxMAnnn(1, 20, 5);
    s->SetAxisMap(&axes);
    s->CreateGridProps(form, mgr, nullptr);
    form->AttachDSeries(s, L"Period", L"Price");
    s->ObjectEoD(1);
    for (const auto& [date, unit, c] : bars) s->AppendOHLCv(date, unit, c, c + 1, c - 1, c, 1000);
    s->SetRecalcMask(SERIES_RECALC_DATA, 0);
    s->RecalcDSet();
    s->SetPUnits(5);
    plat::Graphics gr(canvas);
    s->DoDraw(&canvas, gr);
    s->Release();
    form->RemoveDSeries(L"SMA020d");
  }
  form->Release();
}
BENCHMARK(BM_SingleAverageMadeComputedDrawn)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
