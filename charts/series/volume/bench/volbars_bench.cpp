// Speed of the volume panes and the price bands, off screen over 10,000 daily bars with the last
// 250 in view. The frame budget of the whole column: 1920 x 1080, five real panes (candles with
// Bollinger bands and the Ichimoku cloud, volume, MFI, MACD, RSI) repainted in full (target
// 16 ms) and after a one-bar zoom (4 ms), both with the layout pass that lines the panes up. A pan
// step of the price pane with both bands on: the bands rebuilt for the new view and drawn
// (target 2 ms). The volume pane alone at 1920 x 300 (target 5 ms). And the kernels, linear in
// bars.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <vector>

#include "charts/controls/panes/indicatorpanes.h"
#include "charts/controls/panes/volumepanes.h"
#include "charts/model/graphformgeom.h"
#include "charts/series/oscillators/tests/osc_column.h"
#include "charts/series/overlays/rows/ovl_rows.h"
#include "charts/series/volume/bands/graphdseriespbands.h"
#include "charts/series/volume/kernels/volbars.h"
#include "charts/testing/lineup.h"
#include "charts/testing/stackruntime.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/testing/peertest.h"
#include "platform/canvas.h"
#include "platform/sync.h"

namespace {

using Runtime = StackRuntime;

constexpr int kWidth = 1920, kBars = 10000, kShown = 250;

// This thread's processor time: the share of each pane holds while other work shares the machine.
double ThreadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  // Seconds and nanoseconds both become milliseconds: 2 s and 500,000 ns give 2000.5.
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Needs a pane that has its own series. The data is attached and marked before the recalculation,
// which works from both.
void Feed(IndicatorCtrl* p, GraphOHLCvsDSet* set) {
  GraphDSeries* s = p->OwnSeries();
  s->AttachOHLCvsDSet(set);
  s->SetRecalcMask(SERIES_RECALC_DATA, 0);
  s->RecalcDSet();
  s->SetPUnits(PU_DAILY);
}

// Overlays on the price pane as the price chart makes them.
void AddOverlay(OscPricePane* price, GraphDSeries* s) {
  // Takes over the caller's reference: the Release at the end gives it up once the series is
  // attached to the form. A caller that goes on using the series must AddRef it first, as
  // BM_BandsPanStep does.
  s->SetasOverlay(1);
  s->CreateGridProps(price->GetGraphForm(), price->r_GridProps());
  price->GetGraphForm()->AttachDSeries(s, L"Period", L"Price");
  s->ObjectEoD(1);
  s->RecalcLayout(2, 1);
  s->Release();
}

// The whole column on one runtime and one data set. `panes` holds all five from top to bottom and
// `heights` runs parallel to it; `indicators` holds the four below the price pane, which are
// zoomed and unregistered differently. `first` is the index in `dates` of the leftmost bar in
// view, and a change to it takes effect only through Zoom().
struct Column {
  static constexpr int kPrice = 440, kPane = 160;  // 440 + 4 x 160 = 1080
  Column() : root(1) {
    root.CreateGridProps(nullptr, rootNode);
    set = OscDailySet(kBars);
    price = new OscPricePane(set, kWidth, kPrice);
    AddOverlay(price, new GraphDSeriesBB(L"BB", 8));
    AddOverlay(price, new GraphDSeriesIchimoku(L"Ichimoku", 8));
    panes.push_back(price);
    // This order fixes the places in `panes`, on which the counter names in BM_FivePanesZoomOneBar
    // depend.
    for (const wchar_t* type : {L"Volume", L"MFI", L"MACD", L"RSI"}) {
      auto* p = dynamic_cast<IndicatorCtrl*>(CreateChartPane(type, type, PU_DAILY, &rt.tab, &root, node, 0,
                                                             RECT{0, 0, kWidth, kPane}, nullptr, 20001));
      Feed(p, set);
      p->GetGraphForm()->SetObjectRect(CRect(0, 0, kWidth, kPane));
      p->SetObjectRect(CRect(0, 0, kWidth, kPane));
      indicators.push_back(p);
      panes.push_back(p);
    }
    heights = {kPrice, kPane, kPane, kPane, kPane};
    const auto& items = price->Series()->GetGraphDSet();
    for (std::size_t i = 0; i < items.GetCount(); ++i) dates.push_back(items[i]->date);
    // Starts at the right end: 10,000 - 250 = 9,750, so bars 9,750 to 9,999 are in view.
    first = kBars - kShown;
    Zoom();
  }
  // Each indicator leaves the tab before its release, so the tab keeps no pointer to a pane that
  // may be gone. The price pane goes with the loop over `panes`. The runtime and root are members
  // and outlast this body.
  ~Column() {
    for (IndicatorCtrl* p : indicators) rt.tab.RemoveTarget(p);
    for (ChartCtrl* c : panes) c->Release();
    set->Release();
  }
  // Gives all panes the same dates, both ends included, hence the - 1. `first` must stay within 0
  // to kBars - kShown. Nothing is laid out or painted here; callers do that afterwards.
  void Zoom() {
    const double from = dates[static_cast<std::size_t>(first)], to = dates[static_cast<std::size_t>(first + kShown - 1)];
    price->Show(from, to);
    for (IndicatorCtrl* p : indicators) {
      p->GetGraphForm()->SelectAxis(L"Period")->SetScale(0, from, to);
      p->SetZoomPeriod(from, to);
    }
  }
  void Layout() { LineUpColumn(panes); }
  bool PaintAll() {
    Layout();
    bool ok = true;
    // PaintInto stands left of && so that a pane that fails does not stop the later ones from
    // being painted.
    for (std::size_t i = 0; i < panes.size(); ++i) ok = panes[i]->PaintInto(kWidth, heights[i]) && ok;
    return ok;
  }
  std::vector<std::uint64_t> Counts() const {
    std::vector<std::uint64_t> n;
    for (ChartCtrl* p : panes) n.push_back(p->CompositionCount());
    return n;
  }
  // True only if each pane's count moved since the snapshot from Counts(); one pane that was not
  // composed is enough to fail.
  bool Composed(const std::vector<std::uint64_t>& before) const {
    for (std::size_t i = 0; i < panes.size(); ++i)
      if (panes[i]->CompositionCount() == before[i]) return false;
    return true;
  }

  // Declared first, so it is built before the members that follow and destroyed after them.
  Runtime rt;
  GraphObject root;
  QevmsgField rootNode{L"Tab"}, node{L"Charts"};
  GraphOHLCvsDSet* set = nullptr;
  OscPricePane* price = nullptr;
  std::vector<IndicatorCtrl*> indicators;
  std::vector<ChartCtrl*> panes;
  std::vector<int> heights;
  std::vector<double> dates;
  int first = 0;
};

void BM_FivePanesFullRepaint(benchmark::State& state) {
  Column c;
  if (!c.PaintAll()) state.SkipWithError("the column did not paint");
  for (auto _ : state) {
    const auto before = c.Counts();
    for (ChartCtrl* p : c.panes) p->Invalidate();
    // The view stays put, so this times the layout pass and five paints without any change of
    // scale.
    c.PaintAll();
    if (!c.Composed(before)) {
      state.SkipWithError("a pane was not composed");
      break;
    }
  }
}
BENCHMARK(BM_FivePanesFullRepaint)->Unit(benchmark::kMillisecond);

void BM_FivePanesZoomOneBar(benchmark::State& state) {
  Column c;
  if (!c.PaintAll()) state.SkipWithError("the column did not paint");
  int step = -1;
  std::vector<double> spent(c.panes.size(), 0.0);
  for (auto _ : state) {
    // Turns round at either end of the history. At first = 9,750 a step of +1 would need 10,001
    // bars, so it becomes -1; at first = 0 a step of -1 becomes +1. The window keeps its 250 bars
    // and slides by one.
    if (c.first + step < 0 || c.first + kShown + step > kBars) step = -step;
    c.first += step;
    const auto before = c.Counts();
    c.Zoom();
    for (ChartCtrl* p : c.panes) p->Invalidate();
    c.Layout();
    // PaintAll's loop written out, so that each pane can be timed by itself. Zoom and layout fall
    // outside these counters but inside the benchmark's own time.
    for (std::size_t i = 0; i < c.panes.size(); ++i) {
      const double t0 = ThreadMs();
      c.panes[i]->PaintInto(kWidth, c.heights[i]);
      spent[i] += ThreadMs() - t0;
    }
    if (!c.Composed(before)) {
      state.SkipWithError("a pane was not composed");
      break;
    }
  }
  // Processor milliseconds per step of each pane's paint: where the budget goes.
  const char* names[] = {"price_ms", "volume_ms", "mfi_ms", "macd_ms", "rsi_ms"};
  // The floor of 1 avoids dividing by zero when no iteration ran. For example, 200 ms over 50
  // steps is reported as 4.
  for (std::size_t i = 0; i < spent.size() && i < 5; ++i)
    state.counters[names[i]] = spent[i] / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
}
BENCHMARK(BM_FivePanesZoomOneBar)->Unit(benchmark::kMillisecond);

// The price pane with both bands: one bar of pan, the bands rebuilt for the new view and drawn.
void BM_BandsPanStep(benchmark::State& state) {
  Runtime rt;
  GraphOHLCvsDSet* set = OscDailySet(kBars);
  auto* price = new OscPricePane(set, kWidth, 440);
  GraphDSeriesPBands* bands[] = {new GraphDSeriesPBV(L"PBV", 1, 1), new GraphDSeriesPBS(L"PBS", 1, 1)};
  for (GraphDSeriesPBands* b : bands) {
    // AddOverlay releases one reference; this second one keeps the bands usable for the direct
    // calls below, until the Release after the loop.
    b->AddRef();
    AddOverlay(price, b);
  }
  std::vector<double> dates;
  const auto& items = price->Series()->GetGraphDSet();
  for (std::size_t i = 0; i < items.GetCount(); ++i) dates.push_back(items[i]->date);
  int first = kBars - kShown, step = -1;
  price->Show(dates[static_cast<std::size_t>(first)], dates[static_cast<std::size_t>(first + kShown - 1)]);
  price->PaintInto(kWidth, 440);
  // The bands are drawn straight into this buffer rather than through the pane's PaintInto, so the
  // candles stay out of the timed step.
  plat::BackBuffer buffer(kWidth, 440, 96);
  plat::Graphics gr(buffer);
  int builds = 0;
  for (auto _ : state) {
    if (first + step < 0 || first + kShown + step > kBars) step = -step;
    first += step;
    price->Show(dates[static_cast<std::size_t>(first)], dates[static_cast<std::size_t>(first + kShown - 1)]);
    price->GetGraphForm()->RecalcLayout(0, 1);
    // Read after Show and RecalcLayout, so only builds made during the DoDraw calls are counted.
    const int was = bands[0]->BandBuilds() + bands[1]->BandBuilds();
    for (GraphDSeriesPBands* b : bands) b->DoDraw(&buffer, gr);
    builds += bands[0]->BandBuilds() + bands[1]->BandBuilds() - was;
  }
  // Each step should build both series once, so 100 steps need at least 200 builds. Only the total
  // is tested, after the loop.
  if (builds < static_cast<int>(2 * state.iterations())) state.SkipWithError("the bands were not rebuilt");
  state.counters["bands"] = static_cast<double>(bands[0]->Bands().size());
  for (GraphDSeriesPBands* b : bands) b->Release();
  price->Release();
  set->Release();
}
BENCHMARK(BM_BandsPanStep)->Unit(benchmark::kMicrosecond);

void BM_VolumePaneRepaint(benchmark::State& state) {
  Runtime rt;
  GraphObject root(1);
  QevmsgField rootNode(L"Tab"), node(L"Charts");
  root.CreateGridProps(nullptr, rootNode);
  GraphOHLCvsDSet* set = OscDailySet(kBars);
  auto* p = dynamic_cast<ChartVolumeCtrl*>(CreateChartPane(L"Volume", L"Volume", PU_DAILY, &rt.tab, &root, node, 0,
                                                           RECT{0, 0, kWidth, 300}, nullptr, 20001));
  Feed(p, set);
  p->GetGraphForm()->SetObjectRect(CRect(0, 0, kWidth, 300));
  p->SetObjectRect(CRect(0, 0, kWidth, 300));
  const auto& items = p->OwnSeries()->GetGraphDSet();
  // The list is indexed directly by bar number: items 9,750 and 9,999 bound the view.
  const double from = items[kBars - kShown]->date, to = items[kBars - 1]->date;
  p->GetGraphForm()->SelectAxis(L"Period")->SetScale(0, from, to);
  p->SetZoomPeriod(from, to);
  if (!p->PaintInto(kWidth, 300)) state.SkipWithError("the pane did not paint");
  for (auto _ : state) {
    const std::uint64_t before = p->CompositionCount();
    p->Invalidate();
    p->PaintInto(kWidth, 300);
    if (p->CompositionCount() == before) {
      state.SkipWithError("the pane was not composed");
      break;
    }
  }
  // Unregistered from the tab before the release, in the same order as ~Column.
  rt.tab.RemoveTarget(p);
  p->Release();
  set->Release();
}
BENCHMARK(BM_VolumePaneRepaint)->Unit(benchmark::kMillisecond);

// The kernels over n bars: linear.
void BM_KernelBandsWholeHistory(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<double> date(n), close(n), volume(n);
  // The close swings between 30 and 70, the two numbers also passed to Bands, and dates 0 to n - 1
  // all lie within the view of 0 to n, so no bar falls outside.
  for (std::size_t i = 0; i < n; ++i) date[i] = double(i), close[i] = 50 + 20 * std::sin(i * 0.01), volume[i] = 1e6;
  for (auto _ : state) {
    auto b = volbars::Bands(date, close, volume, volbars::BandAmount::kVolume, 20, 30, 70, 0, double(n), 40);
    benchmark::DoNotOptimize(b.data());
  }
  // Complexity() fits the times against this n, so it must be set in every run.
  state.SetComplexityN(static_cast<long>(n));
}
BENCHMARK(BM_KernelBandsWholeHistory)->Range(1 << 10, 1 << 16)->Complexity(benchmark::oN);

void BM_KernelShortsChain(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<double> close(n, 10), shorts(n), delta(n);
  // Every seventh value, from index 0 on, is missing, so the chain starts on a gap and keeps
  // meeting more: 0, 7 and 14 are missing, while index 8 holds 100,008.
  for (std::size_t i = 0; i < n; ++i) shorts[i] = i % 7 ? 1e5 + i : volbars::kMissing;
  // The buffers are allocated once, before the loop, and reused by each pass.
  for (auto _ : state) benchmark::DoNotOptimize(volbars::ShortsDeltas(close, shorts, delta, false));
  state.SetComplexityN(static_cast<long>(n));
}
BENCHMARK(BM_KernelShortsChain)->Range(1 << 10, 1 << 16)->Complexity(benchmark::oN);

}  // namespace

// The stock main is enough here, as each benchmark that needs a runtime creates its own.
BENCHMARK_MAIN();
