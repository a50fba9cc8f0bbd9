// A 1920 x 1080 chart column of real panes off-screen: the legend strip, the candle pane, MACD
// with its histogram, RSI and CCI with their level fills, over 10,000 daily bars with the last
// 250 in view. Measures a full repaint, and a zoom window moved by one bar with every pane
// repainted; both include the column's layout pass that lines the panes up.
#include <benchmark/benchmark.h>

#include "charts/controls/graphlegend.h"
#include "charts/series/oscillators/rows/osc_macd.h"
#include "charts/series/oscillators/rows/osc_range.h"
#include "charts/series/oscillators/tests/osc_column.h"
#include "platform/canvas.h"

namespace {

constexpr int kWidth = 1920, kLegend = 40, kPrice = 440, kPane = 200, kBars = 10000, kShown = 250;

struct Column {
  Column() : col(kWidth, kPrice, {{&OscRow_MACD(), kPane}, {&OscRow_RSI(), kPane}, {&OscRow_CCI(), kPane}}, kBars) {
    first = kBars - kShown;
    col.Zoom(first, kShown);
    legend.SetObjectRect(CRect(0, 0, kWidth, kLegend));
  }
  bool PaintAll() {
    legendBuffer.fillSolidRect({0, 0, kWidth, kLegend}, RGB(255, 255, 255));
    legend.DoDraw(&legendBuffer, legendGr);
    return col.PaintAll();
  }
  void Invalidate() {
    for (ChartCtrl* c : col.All()) c->Invalidate();
  }
  OscColumn col;
  GraphLegend legend{1};
  plat::BackBuffer legendBuffer{kWidth, kLegend, 96};
  plat::Graphics legendGr{legendBuffer};
  int first = 0;
};

// Every pane composed: a paint that finds a pane suppressed or not composed measures nothing.
bool Composed(Column& c, const std::vector<std::uint64_t>& before) {
  const std::vector<ChartCtrl*> all = c.col.All();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i]->CompositionCount() == before[i]) return false;
  return true;
}

std::vector<std::uint64_t> Counts(Column& c) {
  std::vector<std::uint64_t> n;
  for (ChartCtrl* p : c.col.All()) n.push_back(p->CompositionCount());
  return n;
}

void BM_OscFullRepaint(benchmark::State& state) {
  Column c;
  if (!c.PaintAll()) state.SkipWithError("the column did not paint");
  for (auto _ : state) {
    const auto before = Counts(c);
    c.Invalidate();
    c.PaintAll();
    if (!Composed(c, before)) {
      state.SkipWithError("a pane was not composed");
      break;
    }
  }
}
BENCHMARK(BM_OscFullRepaint)->Unit(benchmark::kMillisecond);

void BM_OscZoomOneBar(benchmark::State& state) {
  Column c;
  if (!c.PaintAll()) state.SkipWithError("the column did not paint");
  int step = -1;
  for (auto _ : state) {
    if (c.first + step < 0 || c.first + kShown + step > kBars) step = -step;
    c.first += step;
    const auto before = Counts(c);
    c.col.Zoom(c.first, kShown);
    c.Invalidate();
    c.PaintAll();
    if (!Composed(c, before)) {
      state.SkipWithError("a pane was not composed");
      break;
    }
  }
}
BENCHMARK(BM_OscZoomOneBar)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
