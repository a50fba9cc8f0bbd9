// Speed of the price and price-bars series on a 30-year daily history with its weekly, monthly,
// quarterly and yearly bars, and of a five-pane stack painted off-screen.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <span>
#include <vector>

#include "charts/model/axislinear.h"
#include "charts/model/axisperiod.h"
#include "charts/model/graphform.h"
#include "charts/model/ohlcvscurs.h"
#include "charts/model/ohlcvsdset.h"
#include "charts/series/price/graphdseriesohlcv.h"
#include "charts/series/price/graphdseriespbars.h"
#include "charts/series/price/graphlabelohlc.h"
#include "platform/canvas.h"
#include "platform/oledate.h"
#include "charts/testing/benchhistory.h"

namespace {

// Weekday bars from 1994 on (7,560 of them for 30 years), with the coarser units' bars appended
// after the last daily bar of each week, month, quarter and year, as the store delivers them.
GraphOHLCvsDSet* MakeHistory(int dailyBars) {
  return MakeBenchHistory(dailyBars, kBenchMonday1994);
}

// Holds bare pointers, so copying a pane into a vector takes no extra reference, and Drop must run
// once for each pane made.
struct Pane {
  GraphForm* form;
  GraphAxisPeriod* period;
  GraphDSeries* series;
};

// top places the form within a canvas shared by several panes. The series is attached after the
// axes it names, and gets its bars last.
Pane MakePane(QevmsgField& chart, GraphOHLCvsDSet* set, int top, int height, GraphDSeries* series, bool log) {
  auto* form = new GraphForm(L"GraphForm", CRect(0, top, 1920, top + height));
  form->CreateGridProps(nullptr, chart);
  form->m_ePUnits = PU_DAILY;
  auto* period = static_cast<GraphAxisPeriod*>(form->AttachAxis(L"Period", GS_BOTTOM, 0));
  period->SetPUnits(PU_DAILY);
  // The cast relies on the axis tagged Price being of the logarithmic class even for a linear
  // pane; the subclass flag alone chooses between the two.
  auto* price = static_cast<GraphAxisLog10*>(form->AttachAxis(L"Price", GS_LEFT, 0));
  price->Log10Subclass(log ? 1 : 0);
  series->CreateGridProps(form, chart);
  form->AttachDSeries(series, L"Period", L"Price");
  series->AttachOHLCvsDSet(set);
  return {form, period, series};
}

// Runs until a pass changes nothing, or six times at most. Both steps run in each pass, because
// the second result is merged into changed rather than tested in its place.
void Layout(GraphForm* form) {
  for (int changed = 1, passes = 0; changed && passes < 6; ++passes) {
    changed = form->RecalcLayout(0, 1);
    changed |= form->SynchroniseStack(FormGeometry_MergeStack(std::span(form->GetCalcGeometry(), 1)));
  }
}

void Paint(GraphForm* form, plat::Canvas& c, plat::Graphics& gr) {
  form->DoDraw_Bckground(&c, gr);
  form->DoDraw_Form(&c, gr);
  form->DoDraw_Series(&c, gr);
}

// The form is released last, since it has to remove the series by tag first.
void Drop(Pane& p) {
  p.series->Release();
  p.form->RemoveDSeries(p.series->GetTag().c_str());
  p.form->Release();
}

}  // namespace

static void BM_AttachAndFirstRecalc(benchmark::State& state) {
  GraphOHLCvsDSet* set = MakeHistory(7560);
  for (auto _ : state) {
    // Built inside the timed loop, so each round starts with series that have calculated nothing
    // yet. Their construction and destruction are part of the measured time.
    GraphDSeriesOHLCv price(L"OHLCv", DSOHLCV_CANDLE);
    GraphDSeriesPBars bars(L"PBars", DSPBARS_BARS);
    price.AttachOHLCvsDSet(set);
    bars.AttachOHLCvsDSet(set);
    price.RecalcDSet();
    bars.RecalcDSet();
    benchmark::DoNotOptimize(price.ValueYmax(5));
  }
  // Counts the bars of every unit, so it is higher than the 7560 daily ones.
  state.counters["records"] = static_cast<double>(set->GetOHLCvsDataset()->GetCount());
  set->Release();
}
BENCHMARK(BM_AttachAndFirstRecalc)->Unit(benchmark::kMillisecond);

static void BM_Date2DSetItem1000(benchmark::State& state) {
  GraphOHLCvsDSet* set = MakeHistory(7560);
  GraphDSeriesOHLCv price(L"OHLCv", DSOHLCV_CANDLE);
  price.AttachOHLCvsDSet(set);
  price.SetPUnits(5);
  // The unit is chosen before this, so the range is that of the daily bars.
  const double first = price.ValueXmin(), span = price.ValueXmax() - first;
  // One round makes 1000 lookups spread evenly over the range, so a result in milliseconds reads
  // directly as microseconds per lookup.
  for (auto _ : state)
    for (int i = 0; i < 1000; ++i) benchmark::DoNotOptimize(price.Date2DSetItem(first + span * i / 1000.0));
  set->Release();
}
BENCHMARK(BM_Date2DSetItem1000)->Unit(benchmark::kMillisecond);

static void BM_ScriptSteps(benchmark::State& state) {
  GraphOHLCvsDSet* set = MakeHistory(7560);
  GraphDSeriesOHLCv price(L"OHLCv", DSOHLCV_CANDLE);
  price.AttachOHLCvsDSet(set);
  price.SetPUnits(5);
  for (auto _ : state) {
    // Each round has to rewind, as the previous one left the position at the end.
    price.PYCB_Rewind(PU_DAILY);
    double sum = 0;
    // Five values on each of 7560 bars make 37,800 reads by name. The step follows the reads, so
    // the first bar is included.
    for (int i = 0; i < 7560; ++i) {
      for (const wchar_t* n : {L"Open", L"High", L"Low", L"Close", L"Volume"}) sum += price.GetValue_d(n, 5, 0);
      price.PYCB_Step(PU_DAILY, 1);
    }
    benchmark::DoNotOptimize(sum);
  }
  set->Release();
}
BENCHMARK(BM_ScriptSteps)->Unit(benchmark::kMillisecond);

// Five panes of 1920 x 216 over 10,000 daily bars: candles, price bars, line, OHLC and steps.
static void BM_FivePaneStack(benchmark::State& state) {
  const int inView = static_cast<int>(state.range(0));
  GraphOHLCvsDSet* set = MakeHistory(10000);
  QevmsgField chart(L"Chart");
  std::vector<Pane> panes;
  // Four of the series share the tag OHLCv. That works because each sits in a form of its own,
  // where Drop removes it by tag.
  GraphDSeries* made[] = {new GraphDSeriesOHLCv(L"OHLCv", DSOHLCV_CANDLE), new GraphDSeriesPBars(L"PBars", DSPBARS_BARS),
                          new GraphDSeriesOHLCv(L"OHLCv", DSOHLCV_LINE), new GraphDSeriesOHLCv(L"OHLCv", DSOHLCV_OHLC),
                          new GraphDSeriesOHLCv(L"OHLCv", DSOHLCV_STEPS)};
  // Five panes of 216 pixels fill the canvas height of 1080. Only pane 1, the price bars, has a
  // linear price axis.
  for (int i = 0; i < 5; ++i) panes.push_back(MakePane(chart, set, i * 216, 216, made[i], i != 1));
  std::vector<double> dailies;
  // The panes share one history, so the daily dates of the first series serve them all.
  for (std::size_t i = 0; i < made[0]->GetGraphDSet().GetCount(); ++i)
    if (made[0]->GetGraphDSet()[i]->nPUnits == PU_DAILY) dailies.push_back(made[0]->GetGraphDSet()[i]->date);
  for (Pane& p : panes) {
    // 10,000 bars on 1920 pixels leave less than a fifth of a pixel each, so the wide view uses
    // the narrowest bars.
    static_cast<GraphDSeries*>(p.series)->BarSize() = inView > 3000 ? 1 : 4;
    p.period->SetScale(0, dailies[dailies.size() - inView], dailies.back());
    Layout(p.form);  // the first recalculation, outside the timing
  }
  plat::ImageCanvas canvas(1920, 1080);
  for (auto _ : state) {
    plat::Graphics gr(canvas);
    for (Pane& p : panes) {
      // Layout() itself passes a mask of 0, so this call is what requests new work in each round.
      p.form->RecalcLayout(0x7C000, 1);
      Layout(p.form);
      Paint(p.form, canvas, gr);
    }
    canvas.flush();
  }
  for (Pane& p : panes) Drop(p);
  set->Release();
}
BENCHMARK(BM_FivePaneStack)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A mouse move with the inspection box: put the last box back, find the bar, measure, draw.
static void BM_InspectionMove(benchmark::State& state) {
  GraphOHLCvsDSet* set = MakeHistory(10000);
  QevmsgField chart(L"Chart");
  Pane p = MakePane(chart, set, 0, 400, new GraphDSeriesOHLCv(L"OHLCv", DSOHLCV_CANDLE), true);
  Layout(p.form);
  plat::ImageCanvas canvas(1920, 400);
  plat::Graphics gr(canvas);
  // The pane is painted once before timing, so the box is drawn over a real picture.
  Paint(p.form, canvas, gr);
  int x = 200;
  for (auto _ : state) {
    // The old box has to go before the new one is drawn, or traces of it would remain where the
    // two overlap.
    p.series->UndoLegend(&canvas);
    p.series->DoDrawLegend(&canvas, CPoint{x, 150}, nullptr, 1);
    // Steps of 7 run from 200 to 1705 and then start over, so 216 positions take turns and the bar
    // under the mouse keeps changing.
    x = x >= 1700 ? 200 : x + 7;
  }
  canvas.flush();
  Drop(p);
  set->Release();
}
BENCHMARK(BM_InspectionMove)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
