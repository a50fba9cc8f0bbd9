// Fitted curves on a 1920 x 1080 price pane: the linear, exponential and degree-9 fits of 10,000
// daily points, refitted over an unchanged series as a drag does, and the first fit after the
// series' items changed: in a way that says where (a new bar, the last bar edited) or not (which
// reads them all again); the LPPL bubble over ten years of daily bars (the daily unit alone, and all five
// units with their weekly, monthly, quarterly and yearly bars); ten curves painted over ten years;
// one drag move of a curve's end limit over the composed frame. --hash prints a digest of the
// fits over seeded series, to compare a change against the code before it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "charts/controls/chartctrl.h"
#include "charts/model/axisperiod.h"
#include "charts/model/graphcontainers.h"
#include "charts/model/ohlcvsdset.h"
#include "charts/series/price/graphdseriesohlcv.h"
#include "charts/testing/stackruntime.h"
#include "charts/tools/graphdcurvefits.h"
#include "charts/tools/graphdcurvelppl.h"
#include "platform/testing/benchmain.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr double kFirst = 36000;

// Weekday closes of a noisy run-up; with allUnits, also a bar at the end of every week, month,
// quarter and year carrying that day's close.
GraphOHLCvsDSet* MakeBars(int days, bool allUnits, std::vector<double>& dates, std::uint32_t seed = 99) {
  GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(L"Bench");
  auto noise = [&] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / double(1 << 24) - 0.5;
  };
  const double tc = kFirst + days * 7.0 / 5 + 40;
  int n = 0;
  for (int day = 0; n < days; ++day) {
    const double date = kFirst + day;
    if ((static_cast<int>(date) - 2) % 7 >= 5) continue;
    const double d = tc - date;
    const double c = std::exp(5 - 0.05 * std::pow(d, 0.5) + 0.004 * std::pow(d, 0.5) * std::cos(9 * std::log(d))) * (1 + 0.01 * noise());
    set->AppendOHLCvsDSet(date, L'D', c, c * 1.01, c * 0.99, c, 1e6, 0, 0);
    dates.push_back(date);
    ++n;
    if (!allUnits) continue;
    const COleDateTime t(date), next(date + ((static_cast<int>(date) - 2) % 7 == 4 ? 3 : 1));
    if ((static_cast<int>(date) - 2) % 7 == 4) set->AppendOHLCvsDSet(date, L'W', c, c, c, c, 1e6, 0, 0);
    if (next.GetMonth() != t.GetMonth()) {
      set->AppendOHLCvsDSet(date, L'M', c, c, c, c, 1e6, 0, 0);
      if (t.GetMonth() % 3 == 0) set->AppendOHLCvsDSet(date, L'Q', c, c, c, c, 1e6, 0, 0);
      if (t.GetMonth() == 12) set->AppendOHLCvsDSet(date, L'Y', c, c, c, c, 1e6, 0, 0);
    }
  }
  return set;
}

struct Pane {
  StackRuntime rt;  // first in, last out
  Pane(int days, bool allUnits, std::uint32_t seed = 99) : ctrl(L"OHLCv", L"Price") {
    form = new GraphForm(L"GraphForm", CRect(0, 0, kWidth, kHeight));
    form->CreateGridProps(nullptr, chart);
    form->m_ePUnits = PU_DAILY;
    period = static_cast<GraphAxisPeriod*>(form->AttachAxis(L"Period", GS_BOTTOM, 0));
    period->SetPUnits(PU_DAILY);
    form->AttachAxis(L"Price", GS_LEFT, 0);
    series = new GraphDSeriesOHLCv(L"OHLCv", DSOHLCV_CANDLE);
    series->CreateGridProps(form, chart);
    form->AttachDSeries(series, L"Period", L"Price");
    GraphOHLCvsDSet* set = MakeBars(days, allUnits, dates, seed);
    series->AttachOHLCvsDSet(set);
    set->Release();
    series->Release();
    period->SetScale(0, dates.front(), dates.back() + 60);
    ctrl.AttachForm(form);
    ctrl.SetObjectRect(CRect(0, 0, kWidth, kHeight));
    ctrl.SetZoomPeriod(dates.front(), dates.back() + 60);
    ctrl.SetScanning(1);
    rt.tab.RegisterTarget(&ctrl, 2);
    ctrl.Create(L"Bench", L"Price", 0, RECT{0, 0, kWidth, kHeight}, nullptr, 1, nullptr);
    curves = new GraphFormDCurves(L"DCurves");
    curves->CreateGridProps(&ctrl, chart);
    form->AttachDCurves(curves, L"Period", L"Price");
    curves->Release();
    ctrl.PaintInto(kWidth, kHeight);
  }
  ~Pane() {
    rt.tab.RemoveTarget(&ctrl);
  }
  template <typename T>
  T* Add(const wchar_t* tag, double start, double end, double extension) {
    auto* c = new T(L"DCurves", tag);
    c->SetMapAxisX(L"Period");
    c->SetMapAxisY(L"Price");
    c->SetDSeries(L"OHLCv");
    c->Attach2Form(curves);
    c->SetPUnits(PU_DAILY);
    c->DoItemEdit(1);
    curves->AttachItem(c);
    c->SetView({start, end, extension});
    c->DoItemEdit(0);
    c->Release();
    return c;
  }
  QevmsgField chart{L"Chart"};
  ChartCtrl ctrl;
  GraphForm* form = nullptr;
  GraphAxisPeriod* period = nullptr;
  GraphFormDCurves* curves = nullptr;
  GraphDSeries* series = nullptr;  // held by the form
  std::vector<double> dates;
};

// What happens to the series before every fit: nothing (a drag refits), a new daily bar, the
// last bar's close edited in place (a live quote), or a change of unknown extent (every item is
// read again).
enum class Change { None, Append, EditLast, Any };

template <typename T>
void Fit(benchmark::State& state, int degree, Change change) {
  // points: 10,000 for the targets; 100,000 and (the first fit) up to 2,000,000 to see the fits
  // grow linearly, in and beyond the caches (weekdays from 1998 reach the last date there is,
  // 31 December 9999, a little after 2,000,000)
  Pane p(static_cast<int>(state.range(0)), false);
  T* c = p.Add<T>(L"C", p.dates.front(), p.dates.back(), 0);
  if constexpr (std::is_same_v<T, GraphDCurvePolyn>) {
    QevmsgField deg(L"PolynDegree", QevmsgData(static_cast<std::uint32_t>(degree)));
    c->UpdateGridProps(deg, 0);
  }
  double next = p.dates.back();
  GraphDSet* last = p.series->GetLastDSet();
  const double close = last->value;
  int k = 0;
  for (auto _ : state) {
    switch (change) {
      case Change::None: break;
      case Change::Append:
        next += (static_cast<int>(next) - 2) % 7 == 4 ? 3 : 1;  // Friday to Monday
        p.series->AppendOHLCv(next, L'D', close, close, close, close, 1e6);
        break;
      case Change::EditLast:
        last->value = close * (1 + 0.001 * (++k % 2));
        p.series->NoteItemsChanged(p.series->GetGraphDSet().GetCount() - 1);
        break;
      case Change::Any: p.series->NoteItemsChanged(); break;
    }
    c->RecalcDSetPUnits(5);
    benchmark::DoNotOptimize(c->Calculate(5, p.dates.back()));
  }
  if (c->IsIndeterminate(5)) state.SkipWithError("no fit");
}

void BM_FitLinear(benchmark::State& s) { Fit<GraphDCurveLinear>(s, 0, Change::None); }
void BM_FitExponential(benchmark::State& s) { Fit<GraphDCurveExponential>(s, 0, Change::None); }
void BM_FitPolynDegree9(benchmark::State& s) { Fit<GraphDCurvePolyn>(s, 9, Change::None); }
void BM_FirstFitLinear(benchmark::State& s) { Fit<GraphDCurveLinear>(s, 0, Change::Any); }
void BM_FirstFitExponential(benchmark::State& s) { Fit<GraphDCurveExponential>(s, 0, Change::Any); }
void BM_FirstFitPolynDegree9(benchmark::State& s) { Fit<GraphDCurvePolyn>(s, 9, Change::Any); }
void BM_FitAfterAppendLinear(benchmark::State& s) { Fit<GraphDCurveLinear>(s, 0, Change::Append); }
void BM_FitAfterAppendExponential(benchmark::State& s) { Fit<GraphDCurveExponential>(s, 0, Change::Append); }
void BM_FitAfterAppendPolynDegree9(benchmark::State& s) { Fit<GraphDCurvePolyn>(s, 9, Change::Append); }
void BM_FitAfterEditLastLinear(benchmark::State& s) { Fit<GraphDCurveLinear>(s, 0, Change::EditLast); }
BENCHMARK(BM_FitLinear)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000);
BENCHMARK(BM_FitExponential)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000);
BENCHMARK(BM_FitPolynDegree9)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000);
BENCHMARK(BM_FirstFitLinear)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000)->Arg(1000000)->Arg(2000000);
BENCHMARK(BM_FirstFitExponential)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000)->Arg(1000000)->Arg(2000000);
BENCHMARK(BM_FirstFitPolynDegree9)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000)->Arg(1000000)->Arg(2000000);
BENCHMARK(BM_FitAfterAppendLinear)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000);
BENCHMARK(BM_FitAfterAppendExponential)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000);
BENCHMARK(BM_FitAfterAppendPolynDegree9)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000);
BENCHMARK(BM_FitAfterEditLastLinear)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000);

// Ten years of weekdays.
constexpr int kTenYears = 2610;

void BM_LPPLDailyTenYears(benchmark::State& state) {
  Pane p(kTenYears, false);
  auto* c = p.Add<GraphDCurveBubble>(L"B", p.dates.front(), p.dates.back(), 60);
  for (auto _ : state) c->RecalcDSetPUnits(5);
  if (c->IsIndeterminate(5)) state.SkipWithError("no fit");
  const SolveLPPL* s = c->Solver(5);
  state.counters["evals"] = s->Evaluations();
  // The fit's residual sum, beside the reference script's on the same series.
  state.counters["rss"] = s->CalculateRMSerr(s->A, s->B, s->C, s->D, s->tc, s->z, s->w, s->phase);
}
BENCHMARK(BM_LPPLDailyTenYears)->Unit(benchmark::kMillisecond);

void BM_LPPLFiveUnitsTenYears(benchmark::State& state) {
  Pane p(kTenYears, true);
  auto* c = p.Add<GraphDCurveBubble>(L"B", p.dates.front(), p.dates.back(), 60);
  for (auto _ : state)
    for (int u = 1; u <= 5; ++u) c->RecalcDSetPUnits(u);
  if (c->IsIndeterminate(5)) state.SkipWithError("no fit");
}
BENCHMARK(BM_LPPLFiveUnitsTenYears)->Unit(benchmark::kMillisecond);

void BM_PaintTenCurvesTenYears(benchmark::State& state) {
  Pane p(kTenYears, false);
  for (int i = 0; i < 10; ++i) {
    const std::size_t a = static_cast<std::size_t>(i) * 200, b = a + 600;
    const std::wstring tag = L"L" + std::to_wstring(i);
    if (i % 2)
      p.Add<GraphDCurvePolyn>(tag.c_str(), p.dates[a], p.dates[b], 30);
    else
      p.Add<GraphDCurveLinear>(tag.c_str(), p.dates[a], p.dates[b], 30);
  }
  plat::ImageCanvas canvas(kWidth, kHeight);
  plat::Graphics gr(canvas);
  for (auto _ : state) {
    p.curves->DoDraw(&canvas, gr);
    canvas.flush();
  }
}
BENCHMARK(BM_PaintTenCurvesTenYears)->Unit(benchmark::kMillisecond);

void BM_LimitDragMove(benchmark::State& state) {
  Pane p(kTenYears, false);
  auto* c = p.Add<GraphDCurveLinear>(L"L", p.dates[1000], p.dates[2000], 30);
  plat::ImageCanvas canvas(kWidth, kHeight);
  plat::Graphics gr(canvas);
  c->FocusEoD(1);
  p.curves->DoDraw(&canvas, gr);
  const int x = p.period->Axis2devX(p.dates[2000], 0);
  c->EditHitTest(0, CPoint(x, 300));
  c->DoItemEdit(1);
  int step = 0;
  for (auto _ : state) {
    c->DoMouseMove(&canvas, nullptr, CPoint(x + (step++ % 40) * 3, 300));
    canvas.flush();
  }
}
BENCHMARK(BM_LimitDragMove)->Unit(benchmark::kMillisecond);

// --hash: every fit's parameters and curve in every unit, over seeded series and ranges.
struct Digest {
  std::uint64_t h = 1469598103934665603ull;
  void Add(double v) {
    unsigned char b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    for (unsigned char c : b) h = (h ^ c) * 1099511628211ull;
  }
};

int PrintHashes() {
  Digest fits, lppl;
  for (std::uint32_t seed = 1; seed <= 3; ++seed) {
    Pane p(1500, true, seed);
    const std::size_t n = p.dates.size();
    const std::pair<std::size_t, std::size_t> ranges[] = {{0, n - 1}, {n / 3, n - 1}, {10, 400}, {n - 30, n - 1}};
    int k = 0;
    for (const auto& [a, b] : ranges) {
      const std::wstring tag = std::to_wstring(k++);
      auto* lin = p.Add<GraphDCurveLinear>((L"L" + tag).c_str(), p.dates[a], p.dates[b], 30);
      auto* ex = p.Add<GraphDCurveExponential>((L"E" + tag).c_str(), p.dates[a], p.dates[b], 30);
      std::vector<GraphDCurvePolyn*> polys;
      for (std::uint32_t d = GraphDCurvePolyn::kMinDegree; d <= GraphDCurvePolyn::kMaxDegree; ++d) {
        auto* c = p.Add<GraphDCurvePolyn>((L"P" + tag + L"-" + std::to_wstring(d)).c_str(), p.dates[a], p.dates[b], 30);
        QevmsgField deg(L"PolynDegree", QevmsgData(d));
        c->UpdateGridProps(deg, 0);
        polys.push_back(c);
      }
      auto* bubble = seed == 1 ? p.Add<GraphDCurveBubble>((L"B" + tag).c_str(), p.dates[a], p.dates[b], 30) : nullptr;
      for (int u = 1; u <= 5; ++u) {
        for (GraphDCurve* c : std::initializer_list<GraphDCurve*>{lin, ex}) c->RecalcDSetPUnits(u);
        for (GraphDCurvePolyn* c : polys) c->RecalcDSetPUnits(u);
        fits.Add(lin->A(u)), fits.Add(lin->B(u)), fits.Add(lin->R(u)), fits.Add(lin->IsIndeterminate(u));
        fits.Add(ex->A(u)), fits.Add(ex->B(u)), fits.Add(ex->C(u)), fits.Add(ex->R(u)), fits.Add(ex->IsIndeterminate(u));
        for (GraphDCurvePolyn* c : polys) {
          for (std::uint32_t j = 0; j <= c->Degree(); ++j) fits.Add(c->Coef(u, static_cast<int>(j)));
          fits.Add(c->R(u)), fits.Add(c->IsIndeterminate(u));
        }
        for (std::size_t i = a; i <= b; i += 7) {
          fits.Add(lin->Calculate(u, p.dates[i])), fits.Add(ex->Calculate(u, p.dates[i]));
          for (GraphDCurvePolyn* c : polys) fits.Add(c->Calculate(u, p.dates[i]));
        }
        if (!bubble) continue;
        bubble->RecalcDSetPUnits(u);
        lppl.Add(bubble->IsIndeterminate(u));
        for (std::size_t i = a; i <= b; i += 7) lppl.Add(bubble->Calculate(u, p.dates[i]));
      }
    }
  }
  std::printf("fits %016llx\nlppl %016llx\n", static_cast<unsigned long long>(fits.h),
              static_cast<unsigned long long>(lppl.h));
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return vtest::BenchmarkMainOr(argc, argv, "--hash", PrintHashes); }
