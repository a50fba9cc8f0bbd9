// Speed of the index, momentum-structure and advisor series and of a signal line on a 30-year
// daily history with its coarser bars, and of an advisor pane painted off-screen.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "charts/model/axislinear.h"
#include "charts/model/axisperiod.h"
#include "charts/model/graphform.h"
#include "charts/model/ohlcvsdset.h"
#include "charts/series/price/graphdseriesindex.h"
#include "charts/series/price/graphdseriesmsa.h"
#include "charts/series/price/graphdseriesqva.h"
#include "platform/canvas.h"
#include "platform/oledate.h"
#include "charts/testing/benchhistory.h"

namespace {

// Weekday bars from 1994 on, with the coarser units' bars appended as the store delivers them.
GraphOHLCvsDSet* MakeHistory(int dailyBars) {
  return MakeBenchHistory(dailyBars, kBenchMonday1994);
}

// Plain pointers with no cleanup of their own: each pane made by MakePane needs one call of Drop.
struct Pane {
  GraphForm* form;
  GraphAxisPeriod* period;
  GraphDSeries* series;
};

// Both axes are attached before the series, because AttachDSeries finds them by tag. The history
// is shared between panes and stays the caller's to release.
Pane MakePane(QevmsgField& chart, GraphOHLCvsDSet* set, int height, GraphDSeries* series, const wchar_t* yTag) {
  auto* form = new GraphForm(L"GraphForm", CRect(0, 0, 1920, height));
  form->CreateGridProps(nullptr, chart);
  form->m_ePUnits = PU_DAILY;
  auto* period = static_cast<GraphAxisPeriod*>(form->AttachAxis(L"Period", GS_BOTTOM, 0));
  period->SetPUnits(PU_DAILY);
  form->AttachAxis(yTag, GS_LEFT, 0);
  series->CreateGridProps(form, chart);
  form->AttachDSeries(series, L"Period", yTag);
  series->AttachOHLCvsDSet(set);
  return {form, period, series};
}

// Aligning the stack can change sizes that the layout was based on, so both steps repeat until
// neither reports a change. The limit of six passes ends the loop even if they never settle.
void Layout(GraphForm* form) {
  for (int changed = 1, passes = 0; changed && passes < 6; ++passes) {
    changed = form->RecalcLayout(0, 1);
    // The stack has one form here, so its own geometry is all that is merged.
    changed |= form->SynchroniseStack(FormGeometry_MergeStack(std::span(form->GetCalcGeometry(), 1)));
  }
}

// Later steps paint over earlier ones, so the background must come first and the series last.
void Paint(GraphForm* form, plat::Canvas& c, plat::Graphics& gr) {
  form->DoDraw_Bckground(&c, gr);
  form->DoDraw_Form(&c, gr);
  form->DoDraw_Series(&c, gr);
}

// The tag is read after Release(), which relies on the form still holding the series until
// RemoveDSeries().
void Drop(Pane& p) {
  p.series->Release();
  p.form->RemoveDSeries(p.series->GetTag().c_str());
  p.form->Release();
}

// The set mixes units, so counting back from its end would count weekly and longer bars too; the
// daily dates are picked out first. inView must lie between 1 and the number of daily bars, as the
// subtraction is unsigned. With 7560 bars and 2000 in view, the scale starts at daily bar 5560.
void ShowLastBars(Pane& p, int inView) {
  std::vector<double> dailies;
  for (std::size_t i = 0; i < p.series->GetGraphDSet().GetCount(); ++i)
    if (p.series->GetGraphDSet()[i]->nPUnits == PU_DAILY) dailies.push_back(p.series->GetGraphDSet()[i]->date);
  p.series->BarSize() = 1;
  p.period->SetScale(0, dailies[dailies.size() - static_cast<std::size_t>(inView)], dailies.back());
}

}  // namespace

// The index, momentum-structure (with its signal line) and advisor series recalculated together.
static void BM_RecalcIndexMsaAdvisorSignal(benchmark::State& state) {
  GraphOHLCvsDSet* set = MakeHistory(7560);
  QevmsgField chart(L"Chart");
  Pane panes[] = {MakePane(chart, set, 270, new GraphDSeriesIndex(L"Adjacent-1", DSINDEX_LINE), L"Adjacent-1"),
                  MakePane(chart, set, 270, new GraphDSeriesMSA(L"MSA", DSMSA_CANDLE), L"MSA"),
                  MakePane(chart, set, 270, new GraphDSeriesQVA(L"QVA", DSQVA_SHADES), L"Price")};
  // The signal line is switched on before timing starts. The cast is needed because Pane keeps
  // only the base type.
  static_cast<GraphDSeriesSignal*>(panes[1].series)->SetConfig_i(L"Signaline", 1);
  for (auto _ : state) {
    for (Pane& p : panes) {
      // Set again in every round, so that each RecalcDSet() is asked for a full data pass.
      p.series->SetRecalcMask(SERIES_RECALC_DATA, 0);
      p.series->RecalcDSet();
    }
    benchmark::DoNotOptimize(panes[1].series->ValueYmax(5));
  }
  for (Pane& p : panes) Drop(p);
  set->Release();
}
BENCHMARK(BM_RecalcIndexMsaAdvisorSignal)->Unit(benchmark::kMillisecond);

// An advisor pane of 1920 x 270: 10,000 shaded daily bars and 500 model trades with callouts.
static void BM_AdvisorPanePaint(benchmark::State& state) {
  GraphOHLCvsDSet* set = MakeHistory(10000);
  QevmsgField chart(L"Chart");
  auto* qva = new GraphDSeriesQVA(L"QVA", DSQVA_SHADES);
  Pane p = MakePane(chart, set, 270, qva, L"Price");
  ShowLastBars(p, 10000);
  Layout(p.form);
  qva->ObjectEoD(1);
  qva->SetLimitEA(0, 1e6);
  // The script position goes back to the start, so the loop below shades from the first daily bar
  // on.
  qva->PYCB_Rewind(PU_DAILY);
  // The step comes last, so a shade and a trade of the same round land on the same bar. One trade
  // in every 20 of 10,000 bars makes the 500.
  for (int i = 0; i < 10000; ++i) {
    qva->PYCB_ShadeBarUpdate(PU_DAILY, 0, i % kShadeTypes, 1);
    if (i % 20 == 0) qva->EA_AttachModelBuy(PU_DAILY, L"b", L"", 1000);
    qva->PYCB_Step(PU_DAILY, 1);
  }
  plat::ImageCanvas canvas(1920, 270);
  for (auto _ : state) {
    plat::Graphics gr(canvas);
    Paint(p.form, canvas, gr);
    // Flushing inside the loop counts any drawing still pending in the time of its own round.
    canvas.flush();
  }
  state.counters["trades"] = static_cast<double>(qva->ModelTrades().size());
  Drop(p);
  set->Release();
}
BENCHMARK(BM_AdvisorPanePaint)->Unit(benchmark::kMillisecond);

// A pen edit of a signal line back on screen: recalculation, layout and paint of its pane.
static void BM_SignalPenEdit(benchmark::State& state) {
  GraphOHLCvsDSet* set = MakeHistory(7560);
  QevmsgField chart(L"Chart");
  auto* msa = new GraphDSeriesMSA(L"MSA", DSMSA_LINE);
  Pane p = MakePane(chart, set, 270, msa, L"MSA");
  msa->SetConfig_i(L"Signaline", 1);
  ShowLastBars(p, 2000);
  Layout(p.form);
  // The label is fetched only after the signal line has been switched on and laid out.
  GraphLabelSignal* label = msa->SelectLabelSignal();
  plat::ImageCanvas canvas(1920, 270);
  LOGPEN pen{0, {1, 0}, 0x0000FF};
  for (auto _ : state) {
    // Flipping the green byte makes each edit a real change: the colour alternates between
    // 0x00FFFF and 0x0000FF.
    pen.lopnColor ^= 0x00FF00;
    QevmsgField item(L"PenSignal", QevmsgData(&pen, sizeof pen, hvx::kRecord));
    item.r_Attr().DeclareItem(L"$LabelSignal", QevmsgData(L"", hvx::kWText2));
    label->UpdateGridProps(item, 0);
    // The edit alone repaints nothing; the series is recalculated first, and the form's layout
    // then settles on the result.
    msa->RecalcLayout(2, 1);
    Layout(p.form);
    plat::Graphics gr(canvas);
    Paint(p.form, canvas, gr);
    canvas.flush();
  }
  Drop(p);
  set->Release();
}
BENCHMARK(BM_SignalPenEdit)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
