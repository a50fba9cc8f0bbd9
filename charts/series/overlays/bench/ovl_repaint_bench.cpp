// A 1920 x 440 price pane off-screen with all five overlays (Bollinger, Chandelier both exits,
// Donchian, Ichimoku, Keltner) over 10,000 daily bars, the last 250 in view: a full repaint.
#include <benchmark/benchmark.h>

#include "charts/controls/tests/price_pane.h"
#include "charts/series/overlays/rows/ovl_rows.h"
#include "platform/canvas.h"

namespace {

// Builds the pane with its overlays once, outside the timed loop, so that an iteration covers the
// invalidation and the paint but not the creation or layout of the series.
constexpr int kWidth = 1920, kHeight = 440, kBars = 10000, kShown = 250;

struct Pane {
  Pane() : p(kWidth, kHeight, kBars, kShown) {
    GraphDSeries* overlays[] = {new GraphDSeriesBB(L"BB", 8), new GraphDSeriesChandelier(L"Chandelier", 3, 3),
                                new GraphDSeriesDonchian(L"Donchian", 1), new GraphDSeriesIchimoku(L"Ichimoku", 8),
                                new GraphDSeriesKeltner(L"Keltner", 8)};
    for (GraphDSeries* s : overlays) {
      s->SetasOverlay(1);
      s->CreateGridProps(p.form, p.chart);
      p.form->AttachDSeries(s, L"Period", L"Price");
      s->ObjectEoD(1);
      s->RecalcLayout(2, 1);
      // Comes last because the calls above still go through this pointer.
      s->Release();
    }
  }
  PricePane p;
};

void BM_PricePaneFiveOverlaysRepaint(benchmark::State& state) {
  Pane pane;
  // A first paint before timing keeps one-time work out of the figures; if it fails, the error set
  // here also keeps the loop below from running.
  if (!pane.p.ctrl.PaintInto(kWidth, kHeight)) state.SkipWithError("the pane did not paint");
  for (auto _ : state) {
    const std::uint64_t before = pane.p.ctrl.CompositionCount();
    pane.p.ctrl.Invalidate();
    pane.p.ctrl.PaintInto(kWidth, kHeight);
    // An unchanged count means this pass composed nothing, so its time would not be a repaint's.
    // SkipWithError does not leave a running loop by itself, hence the break.
    if (pane.p.ctrl.CompositionCount() == before) {
      state.SkipWithError("the pane was not composed");
      break;
    }
  }
}
BENCHMARK(BM_PricePaneFiveOverlaysRepaint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
