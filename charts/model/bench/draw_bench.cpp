// Drawing 10,000 callouts off-screen (target: under 20 ms), with and without fills.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "charts/model/graphdraw.h"

namespace {

struct Callout {
  int x1, y1, x2, y2, ax, ay;
};

// Label callouts as the chart markups draw them: a 60 x 20 box with its anchor 8 pixels above the
// middle of its top; with farAnchors, anchors anywhere up to 100 pixels around the box.
std::vector<Callout> callouts(bool farAnchors) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> x(20, 1100), y(20, 700), off(-40, 100);
  std::vector<Callout> v(10000);
  for (Callout& c : v) {
    c.x1 = x(rng);
    c.y1 = y(rng);
    c.x2 = c.x1 + 60;
    c.y2 = c.y1 + 20;
    c.ax = farAnchors ? c.x1 + off(rng) : c.x1 + 30;
    c.ay = farAnchors ? c.y1 + off(rng) / 2 - 10 : c.y1 - 8;
  }
  return v;
}

void drawAll(benchmark::State& state, const plat::GpBrush* fill, bool farAnchors = false) {
  const std::vector<Callout> v = callouts(farAnchors);
  plat::ImageCanvas canvas(1200, 800);
  plat::Graphics g(canvas);
  plat::GpPen pen;
  pen.color = 0xFF203040u;
  for (auto _ : state) {
    for (const Callout& c : v) GDIp_DrawCallout(g, pen, c.x1, c.y1, c.x2, c.y2, c.ax, c.ay, fill);
    canvas.flush();
  }
  state.counters["callouts"] = double(v.size());
}

void BM_CalloutsOutlined(benchmark::State& state) { drawAll(state, nullptr); }
void BM_CalloutsOutlinedFarAnchors(benchmark::State& state) { drawAll(state, nullptr, true); }
void BM_CalloutsFilledOpaque(benchmark::State& state) {
  const plat::GpBrush brush{0xFFFFF0C0u};
  drawAll(state, &brush);
}
void BM_CalloutsFilledTranslucent(benchmark::State& state) {
  const plat::GpBrush brush{0x80FFF0C0u};
  drawAll(state, &brush);
}
void BM_CalloutOutlineOnly(benchmark::State& state) {
  const std::vector<Callout> v = callouts(true);
  for (auto _ : state)
    for (const Callout& c : v) benchmark::DoNotOptimize(GDIp_CalloutOutline(c.x1, c.y1, c.x2, c.y2, c.ax, c.ay));
}

BENCHMARK(BM_CalloutsOutlined)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalloutsOutlinedFarAnchors)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalloutsFilledOpaque)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalloutsFilledTranslucent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalloutOutlineOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
