// Speed of the indicator panes. Building all 34 members scanning, as the scanner makes them, with
// their series over 16,000 items (target: under 50 ms for all). One stock as the scanner scans
// it: a volume pane, five indicator panes and six price overlays made and computed over 16,000
// items (target 20 ms, so 2,000 stocks take under a minute). The point-and-figure pane with both
// price bands repainted at 1920 x 600 (target 8 ms). And the repaint column of real panes:
// 1920 x 1080 with the legend strip, the candles, MACD, RSI and CCI over 10,000 daily bars with
// the last 250 in view: a full repaint (target 16 ms) and the window moved by one bar (target
// 4 ms), both with the layout pass that lines the panes up.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

#include "charts/controls/graphlegend.h"
#include "charts/controls/panes/indicatorpanes.h"
#include "charts/controls/panes/pfigurepane.h"
#include "charts/controls/panes/volumepanes.h"
#include "charts/series/oscillators/rows/osc_range.h"
#include "charts/series/overlays/rows/ovl_rows.h"
#include "charts/series/oscillators/tests/osc_column.h"
#include "charts/testing/benchhistory.h"
#include "charts/testing/lineup.h"
#include "charts/testing/stackruntime.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/testing/peertest.h"
#include "platform/canvas.h"
#include "platform/sync.h"

namespace {

using Runtime = StackRuntime;

// Feeds a pane's series and computes it for every unit.
void Feed(IndicatorCtrl* p, GraphOHLCvsDSet* set) {
  // The pane must have a series here. The markups pane has none, so a caller that walks all types
  // has to leave it out first.
  GraphDSeries* s = p->OwnSeries();
  s->AttachOHLCvsDSet(set);
  // The data bit is raised after the set is attached and before RecalcDSet, so that the
  // recalculation covers the new data and not only the layout.
  s->SetRecalcMask(SERIES_RECALC_DATA, 0);
  s->RecalcDSet();
  s->SetPUnits(PU_DAILY);
}

// Times the making and feeding of one pane of each type together. The type list is read before the
// loop and the panes are released with the timer stopped, so neither counts.
void BM_PanesBuildScanning(benchmark::State& state) {
  Runtime rt;
  GraphOHLCvsDSet* set = MakeBenchHistory(12300, kBenchMonday1900);  // with its coarser bars: ~16,000 items
  GraphObject root(1);
  QevmsgField rootNode(L"Tab"), node(L"Charts");
  root.CreateGridProps(nullptr, rootNode);
  const std::vector<std::wstring> types = ChartPaneTypes();
  std::size_t items = 0;
  for (auto _ : state) {
    std::vector<ChartCtrl*> made;
    for (const std::wstring& type : types) {
      ChartCtrl* c = CreateChartPane(type.c_str(), type.c_str(), PU_DAILY, &rt.tab, &root, node, 0,
                                     RECT{0, 0, 150, 80}, nullptr, 20001);
      // The cast gives null both for a pane that was not made and for one that is no
      // IndicatorCtrl, so the one test below covers both.
      auto* p = dynamic_cast<IndicatorCtrl*>(c);
      // The markups pane alone has no series.
      if (!p || (!p->OwnSeries() && type != L"Markups")) {
        state.SkipWithError("a pane was not built");
        break;
      }
      made.push_back(c);
      if (!p->OwnSeries()) continue;
      Feed(p, set);
      // The counter reports the longest series among the panes, not their sum.
      items = std::max<std::size_t>(items, p->OwnSeries()->GetCount_());
    }
    state.PauseTiming();
    for (ChartCtrl* c : made) {
      // CreateChartPane registered the pane as a target of rt.tab, so it is taken out there before
      // its reference is given up.
      rt.tab.RemoveTarget(c);
      c->Release();
    }
    state.ResumeTiming();
  }
  state.counters["panes"] = static_cast<double>(types.size());
  state.counters["items"] = static_cast<double>(items);
  set->Release();
}
BENCHMARK(BM_PanesBuildScanning)->Unit(benchmark::kMillisecond);

// One member at a time, to find the one that costs.
void BM_PaneBuildScanning(benchmark::State& state) {
  Runtime rt;
  GraphOHLCvsDSet* set = MakeBenchHistory(12300, kBenchMonday1900);
  GraphObject root(1);
  QevmsgField rootNode(L"Tab"), node(L"Charts");
  root.CreateGridProps(nullptr, rootNode);
  // The benchmark's argument is an index into the sorted type list, so the same number can mean
  // another pane once a type is added.
  const std::wstring type = ChartPaneTypes()[static_cast<std::size_t>(state.range(0))];
  for (auto _ : state) {
    ChartCtrl* c = CreateChartPane(type.c_str(), type.c_str(), PU_DAILY, &rt.tab, &root, node, 0, RECT{0, 0, 150, 80},
                                   nullptr, 20001);
    auto* p = dynamic_cast<IndicatorCtrl*>(c);
    if (p && p->OwnSeries()) Feed(p, set);
    state.PauseTiming();
    rt.tab.RemoveTarget(c);
    c->Release();
    state.ResumeTiming();
  }
  // Each wide character is cut to one char, which holds for type names in plain ASCII. The label
  // is what tells the numbered runs apart in the output.
  state.SetLabel(std::string(type.begin(), type.end()));
  set->Release();
}
// DenseRange includes both ends, so 0 to 33 makes 34 runs. The range has to follow the length of
// ChartPaneTypes(), which is indexed without a check.
BENCHMARK(BM_PaneBuildScanning)->DenseRange(0, 33)->Unit(benchmark::kMillisecond);

// Measures the work for one stock from nothing: the panes and overlays are made anew in each pass,
// while the price history is shared by all passes.
void BM_StockScanned(benchmark::State& state) {
  Runtime rt;
  GraphOHLCvsDSet* set = MakeBenchHistory(12300, kBenchMonday1900);
  GraphObject root(1);
  QevmsgField rootNode(L"Tab"), node(L"Charts");
  root.CreateGridProps(nullptr, rootNode);
  std::size_t items = 0;
  for (auto _ : state) {
    std::vector<ChartCtrl*> made;
    // The price pane with six overlays, each computed.
    auto* price = new OscPricePane(set, 800, 250);
    made.push_back(price);
    GraphDSeries* overlays[] = {new GraphDSeriesBB(L"BB", 8),           new GraphDSeriesChandelier(L"Chandelier", 1, 1),
                                new GraphDSeriesDonchian(L"Donchian", 8), new GraphDSeriesIchimoku(L"Ichimoku", 8),
                                new GraphDSeriesKeltner(L"Keltner", 8),   new GraphDSeriesSAR(L"SAR", 8)};
    for (GraphDSeries* s : overlays) {
      s->SetasOverlay(1);
      s->CreateGridProps(price->GetGraphForm(), price->r_GridProps());
      price->GetGraphForm()->AttachDSeries(s, L"Period", L"Price");
      s->AttachOHLCvsDSet(set);
      s->SetRecalcMask(SERIES_RECALC_DATA, 0);
      s->RecalcDSet();
      items = std::max<std::size_t>(items, s->GetCount_());
      // Gives up the reference from new. The form holds the overlay since AttachDSeries, and this
      // comes last because the lines above still use the pointer.
      s->Release();
    }
    for (const wchar_t* type : {L"Volume", L"MACD", L"RSI", L"STO", L"ADX", L"CCI"}) {
      ChartCtrl* c = CreateChartPane(type, type, PU_DAILY, &rt.tab, &root, node, 0, RECT{0, 0, 800, 250}, nullptr,
                                     20001);
      auto* p = dynamic_cast<IndicatorCtrl*>(c);
      if (!p || !p->OwnSeries()) {
        state.SkipWithError("a pane was not built");
        break;
      }
      made.push_back(c);
      Feed(p, set);
    }
    state.PauseTiming();
    for (ChartCtrl* c : made) {
      rt.tab.RemoveTarget(c);
      c->Release();
    }
    state.ResumeTiming();
  }
  state.counters["items"] = static_cast<double>(items);
  set->Release();
}
BENCHMARK(BM_StockScanned)->Unit(benchmark::kMillisecond);

void BM_PFigureRepaintWithBands(benchmark::State& state) {
  Runtime rt;
  GraphOHLCvsDSet* set = MakeBenchHistory(12300, kBenchMonday1900);
  GraphObject root(1);
  QevmsgField rootNode(L"Tab"), node(L"Charts");
  root.CreateGridProps(nullptr, rootNode);
  auto* p = dynamic_cast<ChartPFigureCtrl*>(CreateChartPane(L"PFigure", L"PFigure", PU_DAILY, &rt.tab, &root, node, 0,
                                                             RECT{0, 0, 1920, 600}, nullptr, 20001));
  if (!p) {
    state.SkipWithError("no point-and-figure pane");
    // The panes and the set are counted by hand, so this early way out has to release the set as
    // well.
    set->Release();
    return;
  }
  p->GetGraphForm()->SetObjectRect(CRect(0, 0, 1920, 600));
  p->SetObjectRect(CRect(0, 0, 1920, 600));
  Feed(p, set);
  p->SetGridSize(12);
  // Both bands are switched on through the pane's own commands. The test after the first paint
  // confirms that they are on, so a pane without them is not measured.
  p->OnPricebyVolume();
  p->OnPricebyShorts();
  GraphDSeriesPFigure* s = p->PriceSeries();
  // A second recalculation, because the grid size and the bands changed after Feed did the first.
  // The limits read below come from this one.
  s->RecalcDSet();
  const double last = s->ValueXmax();
  // Shows the last 120 columns over the full value range: with a last column of 400 the view runs
  // from 280 to 400.
  p->SetZoomPeriod(last - 120, last, s->ValueYmin(0), s->ValueYmax(0));
  if (!p->PaintInto(1920, 600) || !s->IsPriceByVolume() || !s->IsPriceByShorts())
    state.SkipWithError("the pane did not paint with both bands");
  for (auto _ : state) {
    // The count taken before painting shows whether PaintInto really composed the picture. If it
    // stays the same, the time measured would not be that of a repaint.
    const std::uint64_t before = p->CompositionCount();
    p->Invalidate();
    p->PaintInto(1920, 600);
    if (p->CompositionCount() == before) {
      state.SkipWithError("the pane was not composed");
      // SkipWithError does not leave a range-for loop by itself, so the break is needed.
      break;
    }
  }
  state.counters["columns"] = last;
  rt.tab.RemoveTarget(p);
  p->Release();
  set->Release();
}
BENCHMARK(BM_PFigureRepaintWithBands)->Unit(benchmark::kMillisecond);

// The heights fill a 1080 pixel screen: 40 for the legend, 440 for the price and three panes of
// 200.
constexpr int kWidth = 1920, kLegend = 40, kPrice = 440, kPane = 200, kBars = 10000, kShown = 250;

// The column: price, MACD, RSI and CCI, each in its own pane.
struct Column {
  // The order matters: the set feeds the panes, the price series gives the dates, and Zoom needs
  // the dates, the panes and the first bar.
  Column() : root(1) {
    root.CreateGridProps(nullptr, rootNode);
    set = OscDailySet(kBars);
    price = new OscPricePane(set, kWidth, kPrice);
    panes.push_back(price);
    for (const wchar_t* type : {L"MACD", L"RSI", L"CCI"}) {
      auto* p = dynamic_cast<IndicatorCtrl*>(CreateChartPane(type, type, PU_DAILY, &rt.tab, &root, node, 0,
                                                             RECT{0, 0, kWidth, kPane}, nullptr, 20001));
      Feed(p, set);
      p->GetGraphForm()->SetObjectRect(CRect(0, 0, kWidth, kPane));
      p->SetObjectRect(CRect(0, 0, kWidth, kPane));
      indicators.push_back(p);
    }
    for (IndicatorCtrl* p : indicators) panes.push_back(p);
    // Runs parallel to panes, price first, because PaintAll pairs the two by index.
    heights = {kPrice, kPane, kPane, kPane};
    const auto& items = price->Series()->GetGraphDSet();
    for (std::size_t i = 0; i < items.GetCount(); ++i) dates.push_back(items[i]->date);
    // Starts at the right end: 10000 - 250 = 9750, so bars 9750 to 9999 are in view.
    first = kBars - kShown;
    Zoom();
    legend.SetObjectRect(CRect(0, 0, kWidth, kLegend));
  }
  ~Column() {
    // Only the indicators came through CreateChartPane with rt.tab as creator. The tab is still
    // alive here, since members are destroyed after this body has run.
    for (IndicatorCtrl* p : indicators) rt.tab.RemoveTarget(p);
    for (ChartCtrl* c : panes) c->Release();
    set->Release();
  }
  void Zoom() {
    // Both ends are bars in view, hence the - 1: first 9750 gives dates[9750] to dates[9999].
    const double from = dates[static_cast<std::size_t>(first)], to = dates[static_cast<std::size_t>(first + kShown - 1)];
    price->Show(from, to);
    for (IndicatorCtrl* p : indicators) {
      p->GetGraphForm()->SelectAxis(L"Period")->SetScale(0, from, to);
      p->SetZoomPeriod(from, to);
    }
  }
  void Layout() { LineUpColumn(panes); }
  bool PaintAll() {
    legendBuffer.fillSolidRect({0, 0, kWidth, kLegend}, RGB(255, 255, 255));
    legend.DoDraw(&legendBuffer, legendGr);
    // Runs on every paint, before any pane draws, so its cost is part of both repaint figures.
    Layout();
    bool ok = true;
    // PaintInto stands before ok in the expression, so the remaining panes are still painted after
    // one has failed.
    for (std::size_t i = 0; i < panes.size(); ++i) ok = panes[i]->PaintInto(kWidth, heights[i]) && ok;
    return ok;
  }
  void Invalidate() {
    for (ChartCtrl* c : panes) c->Invalidate();
  }
  std::vector<std::uint64_t> Counts() const {
    std::vector<std::uint64_t> n;
    for (ChartCtrl* p : panes) n.push_back(p->CompositionCount());
    return n;
  }
  bool Composed(const std::vector<std::uint64_t>& before) const {
    // The counts must come from Counts() on the same column, because they are matched by position.
    // One pane that was not composed is enough to fail.
    for (std::size_t i = 0; i < panes.size(); ++i)
      if (panes[i]->CompositionCount() == before[i]) return false;
    return true;
  }

  Runtime rt;
  GraphObject root;
  QevmsgField rootNode{L"Tab"}, node{L"Charts"};
  GraphOHLCvsDSet* set = nullptr;
  OscPricePane* price = nullptr;
  std::vector<IndicatorCtrl*> indicators;
  std::vector<ChartCtrl*> panes;
  std::vector<int> heights;
  std::vector<double> dates;
  GraphLegend legend{1};
  plat::BackBuffer legendBuffer{kWidth, kLegend, 96};
  // Draws into legendBuffer, so it has to be declared after it: members are built in the order of
  // declaration.
  plat::Graphics legendGr{legendBuffer};
  int first = 0;
};

void BM_PanesFullRepaint(benchmark::State& state) {
  Column c;
  // The first paint is done outside the loop, so one-time work is not part of the figure.
  if (!c.PaintAll()) state.SkipWithError("the column did not paint");
  for (auto _ : state) {
    const auto before = c.Counts();
    c.Invalidate();
    c.PaintAll();
    if (!c.Composed(before)) {
      state.SkipWithError("a pane was not composed");
      break;
    }
  }
}
BENCHMARK(BM_PanesFullRepaint)->Unit(benchmark::kMillisecond);

void BM_PanesZoomOneBar(benchmark::State& state) {
  Column c;
  if (!c.PaintAll()) state.SkipWithError("the column did not paint");
  int step = -1;
  for (auto _ : state) {
    // Turns round at either end of the history. At first 9750 a step of +1 would give 9750 + 250 +
    // 1 = 10001, past 10000, which is why step starts at -1; at first 0 it becomes +1.
    if (c.first + step < 0 || c.first + kShown + step > kBars) step = -step;
    c.first += step;
    const auto before = c.Counts();
    c.Zoom();
    c.Invalidate();
    c.PaintAll();
    if (!c.Composed(before)) {
      state.SkipWithError("a pane was not composed");
      break;
    }
  }
}
BENCHMARK(BM_PanesZoomOneBar)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
