// A 1920 x 1080 chart column off-screen: the legend strip, a price pane and three panes of a
// stand-in indicator (two lines and a filled band), over 10,000 daily bars. Measures a full
// repaint, a zoom window moved by one bar with every pane repainted, and a crosshair move.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "charts/controls/chartctrl.h"
#include "charts/controls/graphlegend.h"
#include "charts/controls/tests/price_pane.h"
#include "charts/testing/stackruntime.h"

namespace {

// The heights fill the column: 40 for the legend, 440 for the price pane and three times 200 for
// the indicators make 1080.
constexpr int kWidth = 1920, kLegend = 40, kPrice = 440, kIndicator = 200, kBars = 10000, kShown = 250;

// Draws two lines and the band between them over the zoom window, as an indicator pane would.
class StandInPane : public ChartCtrl {
 public:
  // Keeps a reference to the dates, so the caller's vector has to outlive the pane and keep its
  // length. The sine lines run from 35 to 85 and from 20 to 60, inside the 0 to 100 scale that
  // DoDraw assumes.
  StandInPane(int h, const std::vector<double>& dates) : ChartCtrl(L"StandIn", L"Indicator"), dates_(dates) {
    AttachForm(new GraphForm(L"GraphForm", CRect(0, 0, kWidth, h)));
    SetObjectRect(CRect(0, 0, kWidth, h));
    upper_.resize(dates.size());
    lower_.resize(dates.size());
    for (std::size_t i = 0; i < dates.size(); ++i) {
      upper_[i] = 60 + 25 * std::sin(i * 0.07);
      lower_[i] = 40 + 20 * std::sin(i * 0.05 + 1);
    }
  }
  void DoDraw(CDC* dc, plat::Graphics& gr) override {
    ChartCtrl::DoDraw(dc, gr);
    const CRect g = GetGraphForm()->GetClientRectGraphOS();
    std::vector<plat::Point> up, lo, band;
    const double span = ZoomMax() - ZoomMin();
    // Each draw walks the full date list and skips bars outside the zoom window, so that scan is
    // part of the measured time.
    for (std::size_t i = 0; i < dates_.size(); ++i) {
      if (dates_[i] < ZoomMin() || dates_[i] > ZoomMax()) continue;
      // The first visible date lands on the left edge and the last on the final pixel column.
      // Vertically, a value of 60 in a graph 200 high sits 120 pixels above the bottom.
      const int x = g.left + static_cast<int>((dates_[i] - ZoomMin()) / span * (g.Width() - 1));
      up.push_back({x, g.bottom - static_cast<int>(upper_[i] / 100 * g.Height())});
      lo.push_back({x, g.bottom - static_cast<int>(lower_[i] / 100 * g.Height())});
    }
    band = up;
    // The lower line is appended backwards so the outline runs out along the top and back along
    // the bottom; in forward order the polygon would cross itself.
    band.insert(band.end(), lo.rbegin(), lo.rend());
    plat::GpBrush fill;
    fill.color = plat::MakeARGB(60, 30, 120, 200);
    gr.fillPolygon(fill, band);
    plat::GpPen pen;
    pen.width = 1.5f;
    pen.color = plat::MakeARGB(255, 30, 120, 200);
    gr.drawLines(pen, up);
    pen.color = plat::MakeARGB(255, 200, 80, 30);
    gr.drawLines(pen, lo);
  }

 private:
  const std::vector<double>& dates_;
  std::vector<double> upper_, lower_;
};

struct Column {
  HubRuntime rt;  // first in, last out
  Column() {
    driver = rt.hub.CreateTargetSink(L"Inspect_Sink");
    price = std::make_unique<PricePane>(kWidth, kPrice, kBars, kShown);
    const auto& items = price->series->GetGraphDSet();
    // The dates are complete before a pane is made, because each pane sizes its lines from them in
    // its constructor.
    for (std::size_t i = 0; i < items.GetCount(); ++i) dates.push_back(items[i]->date);
    for (int i = 0; i < 3; ++i) panes.push_back(std::make_unique<StandInPane>(kIndicator, dates));
    // Starts at 10000 - 250 = 9750, so the window shows the newest bars, 9750 to 9999.
    first = kBars - kShown;
    Zoom();
    for (ChartCtrl* c : All()) c->On_CtrlChart(1, driver);
    legend.SetObjectRect(CRect(0, 0, kWidth, kLegend));
  }
  // The panes go first, and the hub in rt is still alive while they and the price pane are
  // destroyed.
  ~Column() {
    panes.clear();
    price.reset();
  }
  std::vector<ChartCtrl*> All() {
    std::vector<ChartCtrl*> all{&price->ctrl};
    for (auto& p : panes) all.push_back(p.get());
    return all;
  }
  // The price pane's period axis and the charts get the same range, so they stay aligned. The last
  // bar shown is first + 249.
  void Zoom() {
    const double from = dates[first], to = dates[first + kShown - 1];
    price->period->SetScale(0, from, to);
    for (ChartCtrl* c : All()) c->SetZoomPeriod(from, to);
  }
  void PaintAll() {
    legend.DoDraw(&legendBuffer, legendGr);
    price->ctrl.PaintInto(kWidth, kPrice);
    for (auto& p : panes) p->PaintInto(kWidth, kIndicator);
  }
  std::uint32_t driver = 0;
  std::unique_ptr<PricePane> price;
  std::vector<double> dates;
  std::vector<std::unique_ptr<StandInPane>> panes;
  GraphLegend legend{1};
  plat::BackBuffer legendBuffer{kWidth, kLegend, 96};
  plat::Graphics legendGr{legendBuffer};
  int first = 0;
};

void BM_FullRepaint(benchmark::State& state) {
  Column col;
  // One paint before the loop keeps first-time work out of the measurement.
  col.PaintAll();
  for (auto _ : state) {
    for (ChartCtrl* c : col.All()) c->Invalidate();
    col.PaintAll();
  }
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond);

void BM_ZoomOneBar(benchmark::State& state) {
  Column col;
  col.PaintAll();
  int step = 1;
  for (auto _ : state) {
    // The window bounces between the ends of the data. It starts at 9750, where a step forward
    // would need bar 10001, so the first step is already back to 9749; at 0 it turns round again.
    if (col.first + step < 0 || col.first + kShown + step > kBars) step = -step;
    col.first += step;
    col.Zoom();
    for (ChartCtrl* c : col.All()) c->Invalidate();
    col.PaintAll();
  }
}
BENCHMARK(BM_ZoomOneBar)->Unit(benchmark::kMillisecond);

// One pane's crosshair move plus the legend's bar redrawn; no composition happens.
void BM_CrosshairMove(benchmark::State& state) {
  Column col;
  col.PaintAll();
  ChartCtrl& pane = col.price->ctrl;
  const CRect g = col.price->form->GetClientRectGraphOS();
  // Remembered so the check after the loop can tell whether a cursor move caused the pane to be
  // composed again.
  const std::uint64_t composed = pane.CompositionCount();
  SOHLCvSummary bar;
  bar.close = 10;
  bar.volume = 1e6;
  bar.date = col.dates.back();
  bar.nPUnits = 5;
  QevmsgField notice(L"SOHLCvSummary", QevmsgData(&bar, sizeof bar, hvx::kRecord));
  int i = 0;
  for (auto _ : state) {
    // The remainder keeps the point at least 5 pixels inside the graph, and the strides of 13 and
    // 7 make successive positions differ.
    const int x = g.left + 5 + (i * 13) % (g.Width() - 10);
    const int y = g.top + 5 + (i * 7) % (g.Height() - 10);
    ++i;
    pane.On_Cursor(x, y);
    col.legend.On_ZypmsgChartNotn(&notice, 0, 0);
    // Clears the previous text, as the legend is drawn into the same buffer on each pass.
    col.legendBuffer.fillSolidRect({0, 0, kWidth, kLegend}, RGB(255, 255, 255));
    col.legend.DoDraw(&col.legendBuffer, col.legendGr);
  }
  // A changed count means the timing included pane composition, so the run is reported as an error
  // instead of a result.
  if (pane.CompositionCount() != composed) state.SkipWithError("a crosshair move composed the pane");
}
BENCHMARK(BM_CrosshairMove)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
