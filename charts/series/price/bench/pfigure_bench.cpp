// Speed of the point-and-figure series: boxes and columns of 10,000 closes by each method, 5,000
// visible boxes drawn off-screen, and the volume histogram after a one-column scroll.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "charts/series/price/graphdseriespfigure.h"
#include "charts/series/price/graphlabelpfigure.h"
#include "platform/canvas.h"

namespace {

// A wandering daily close from 20, one bar a day.
GraphDSeriesPFigure* MakeSeries(int bars, double swing) {
  // The fixed seed gives the same closes on every run, so timings can be compared.
  auto* s = new GraphDSeriesPFigure(L"OHLCv", DSPFIGURE_BOXES);
  double close = 20;
  std::uint32_t seed = 11;
  for (int i = 0; i < bars; ++i) {
    // The product is meant to overflow: unsigned arithmetic wraps at 32 bits.
    seed = seed * 1664525u + 1013904223u;
    // The upper 24 bits give a fraction from 0 up to but not including 1. With a swing of 0.04 a
    // close therefore moves by at most 2 % a day, and it stays above zero.
    close *= 1 + swing * ((seed >> 8) / double(1 << 24) - 0.5);
    s->AppendOHLCvs(35000 + i, L'D', close, close, close, close, 1000 + i % 97, 10, 0);
  }
  return s;
}

void Recalc(GraphDSeriesPFigure* s) {
  s->SetRecalcMask(SERIES_RECALC_DATA, 0);
  s->RecalcDSet();
}

void BM_BoxesAndColumns(benchmark::State& state) {
  GraphDSeriesPFigure* s = MakeSeries(10000, 0.04);
  s->SetCalcType(static_cast<std::int32_t>(state.range(0)));
  // Set for all three methods, though only method 2 is the manual one.
  s->SetManualSize(0.5);
  s->SetPUnits(5);
  for (auto _ : state) {
    Recalc(s);
    benchmark::DoNotOptimize(s->ValueXmax());
  }
  state.SetLabel(state.range(0) == 1 ? "traditional" : state.range(0) == 2 ? "manual" : "percent");
  s->Release();
}
BENCHMARK(BM_BoxesAndColumns)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

void BM_DrawBoxes(benchmark::State& state) {
  // Percent boxes of 0.2 %: wide swings give long columns, about 5,000 boxes in view.
  GraphDSeriesPFigure* s = MakeSeries(3000, 0.08);
  s->SetCalcType(3);
  s->SetPercentSize(0.2);
  s->SetPUnits(5);
  Recalc(s);
  auto* label = new GraphLabelPFigure(s);
  s->SetGridSize(4);
  // The axes take their range from the calculated columns, so Recalc() must have run. The series
  // is given their address, so they must last as long as it draws.
  LinearSeriesAxes axes(0, s->ValueXmax(), s->ValueYmin(5) - 1, s->ValueYmax(5) + 1, 0, 0, 1600, 1000);
  s->SetAxisMap(&axes);
  plat::ImageCanvas img(1600, 1000);
  plat::Graphics gr(img);
  std::int64_t boxes = 0;
  for (std::size_t i = 0, n = s->GetGraphDSet().GetCount(); i + 1 < n; ++i)
    if (s->Item(i + 1)->mark) boxes += 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(s->DoDraw_Boxes(&img, gr, label));
    img.flush();
  }
  std::int64_t written = 0;
  {
    // An untimed extra drawing: the recording canvas lets the written boxes be counted by their
    // TextOut calls, which the image canvas does not offer here.
    plat::RecordingCanvas rc(1600, 1000);
    plat::Graphics g(rc);
    s->DoDraw_Boxes(&rc, g, label);
    for (const auto& c : rc.calls()) written += c.op == "TextOut";
  }
  state.counters["boxes"] = static_cast<double>(written);
  (void)boxes;
  label->Release();
  s->Release();
}
BENCHMARK(BM_DrawBoxes)->Unit(benchmark::kMillisecond);

void BM_HistogramAfterScroll(benchmark::State& state) {
  GraphDSeriesPFigure* s = MakeSeries(10000, 0.04);
  s->SetPUnits(5);
  Recalc(s);
  const double cols = s->ValueXmax();
  double from = 0;
  for (auto _ : state) {
    // The window covers half the columns and moves on by one each round. With 100 columns, from
    // runs up to 50 and then returns to 0, so the window never passes the last column.
    from = from + 1 > cols / 2 ? 0 : from + 1;
    s->RecalcHistogram(false, from, from + cols / 2, 40);
    benchmark::DoNotOptimize(s->PriceByVolumeRows().data());
  }
  s->Release();
}
BENCHMARK(BM_HistogramAfterScroll)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
