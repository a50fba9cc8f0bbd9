// The harmonic-pattern detector: the search alone (kernel) and the whole pass of the series with
// its fitted tools, over a 10,000-bar daily random walk and its weekly, monthly, quarterly and
// yearly bars, at triggers of 7.5 % and 2 %; a sideways drift in which the fits neither fail nor
// complete; ten times the bars, to see the growth; and the painting of the zigzag, its labels and
// about 100 fitted patterns on 10,000 bars at 1920 x 1080.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "charts/controls/tests/price_pane.h"
#include "charts/model/graphform.h"
#include "charts/series/patterns/graphdseriesharmonics.h"
#include "charts/series/patterns/harmonickernel.h"
#include "charts/testing/stackruntime.h"
#include "charts/tools/graphhtools.h"
#include "platform/canvas.h"
#include "platform/testing/benchmain.h"
#include "uihelpers/gdirecords.h"

namespace {

constexpr double kDay = 40000;

struct Bars {
  std::vector<harmonic::Bar> bars;
  std::vector<int> units;
};

// A daily walk and the bars of the longer units built from it (5 days a week, 21 a month ...).
Bars WalkAllUnits(std::size_t n, unsigned seed = 7) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> step(0.0, 0.015);
  std::uniform_real_distribution<double> wick(0.0, 0.006);
  std::vector<harmonic::Bar> daily;
  double close = 100;
  for (std::size_t i = 0; i < n; ++i) {
    const double open = close;
    close = open * std::exp(step(rng));
    daily.push_back({kDay + static_cast<double>(i), std::max(open, close) * (1 + wick(rng)),
                     std::min(open, close) * (1 - wick(rng)), close});
  }
  Bars out;
  const int spans[5] = {252, 63, 21, 5, 1};  // yearly .. daily
  for (int u = 0; u < 5; ++u) {
    const std::size_t span = static_cast<std::size_t>(spans[u]);
    for (std::size_t i = 0; i + span <= n; i += span) {
      harmonic::Bar b{daily[i + span - 1].date, daily[i].high, daily[i].low, daily[i + span - 1].close};
      for (std::size_t k = i; k < i + span; ++k) b.high = std::max(b.high, daily[k].high), b.low = std::min(b.low, daily[k].low);
      out.bars.push_back(b);
      out.units.push_back(u + 1);
    }
  }
  return out;
}

// Swings of 8 % between 100 and 108 with a little noise, at a trigger of 5 %: the bullish fits of
// every swing place B at the low and wait for a C above their B window, which never comes.
std::vector<harmonic::Bar> SidewaysDrift(std::size_t n) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> noise(-0.05, 0.05);
  std::vector<harmonic::Bar> out;
  for (std::size_t i = 0; i < n; ++i) {
    const double phase = static_cast<double>(i % 12) / 12.0;
    const double c = 100 + 8 * (phase < 0.5 ? 2 * phase : 2 - 2 * phase) + noise(rng);
    out.push_back({kDay + static_cast<double>(i), c * 1.001, c * 0.999, c});
  }
  return out;
}

// The search in every unit: found is called for each pattern, pivots with each unit's zigzag.
void DetectUnits(const Bars& b, double trigger, const std::function<void(const harmonic::Found&)>& found,
                 const std::function<void(const std::vector<double>&)>& pivots = {}) {
  for (int u = 1; u <= 5; ++u) {
    std::vector<harmonic::Bar> bars;
    for (std::size_t i = 0; i < b.bars.size(); ++i)
      if (b.units[i] == u) bars.push_back(b.bars[i]);
    harmonic::Settings s;
    s.triggerPc = trigger;
    s.unit = u;
    std::vector<double> zig;
    harmonic::Detect(bars, s, zig, found);
    if (pivots) pivots(zig);
  }
}

std::size_t DetectUnits(const Bars& b, double trigger) {
  std::size_t found = 0;
  DetectUnits(b, trigger, [&](const harmonic::Found&) { ++found; });
  return found;
}

// Search only: 10,000 daily bars and their longer units; trigger in tenths of a per cent.
void BM_HarmonicsSearch(benchmark::State& state) {
  const Bars b = WalkAllUnits(static_cast<std::size_t>(state.range(0)));
  const double trigger = static_cast<double>(state.range(1)) / 10.0;
  std::size_t found = 0;
  for (auto _ : state) benchmark::DoNotOptimize(found = DetectUnits(b, trigger));
  state.counters["patterns"] = static_cast<double>(found);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_HarmonicsSearch)->Args({10000, 75})->Args({10000, 20})->Args({100000, 75})->Args({100000, 20})
    ->Unit(benchmark::kMillisecond);

void BM_HarmonicsDrift(benchmark::State& state) {
  const std::vector<harmonic::Bar> bars = SidewaysDrift(static_cast<std::size_t>(state.range(0)));
  std::size_t found = 0;
  for (auto _ : state) {
    harmonic::Settings s;
    s.triggerPc = 5;
    std::vector<double> zig;
    harmonic::Detect(bars, s, zig, [&](const harmonic::Found&) { ++found; });
    benchmark::DoNotOptimize(zig.data());
  }
  state.counters["patterns/pass"] = static_cast<double>(found) / static_cast<double>(state.iterations());
  harmonic::Settings s;
  s.triggerPc = 5;
  std::vector<double> zig;
  harmonic::Detect(bars, s, zig, [](const harmonic::Found&) {});
  state.counters["pivots"] = static_cast<double>(std::count_if(zig.begin(), zig.end(), [](double v) { return v > -DBL_MAX; }));
}
BENCHMARK(BM_HarmonicsDrift)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The series on a price form: the whole pass with pattern objects and fitted tools.
struct Rig {
  explicit Rig(const Bars& b, double trigger) {
    form = MakePriceForm(1920, 1080, chart);
    s = new GraphDSeriesHarmonics(L"Harmonics-A", 8);
    s->SetAxisMap(&axes);
    s->CreateGridProps(form, chart);
    form->AttachDSeries(s, L"Period", L"Price");
    const wchar_t letters[6] = {0, L'Y', L'Q', L'M', L'W', L'D'};
    for (std::size_t i = 0; i < b.bars.size(); ++i) {
      const harmonic::Bar& x = b.bars[i];
      s->AppendOHLCv(x.date, letters[b.units[i]], x.close, x.high, x.low, x.close, 1e6);
    }
    Recalc();
    s->GetLabel()->SetTriggerPc(trigger);
    Recalc();
  }
  void Recalc() {
    s->SetNegateMask(0, SERIES_RECALC_DATA);
    s->SetRecalcMask(SERIES_RECALC_DATA, 0);
    s->RecalcDSet();
    s->SetPUnits(5);
  }
  ~Rig() {
    s->Release();
    form->RemoveDSeries(L"Harmonics-A");
    form->DetachAll();
    form->Release();
  }
  QevmsgField chart{L"Chart"};
  LinearSeriesAxes axes{kDay - 1, kDay + 10001, 0, 400, 60, 0, 1920, 1040};
  GraphForm* form = nullptr;
  GraphDSeriesHarmonics* s = nullptr;
};

void BM_HarmonicsSeriesPass(benchmark::State& state) {
  LOGFONTcrxSetDPIMeasurer([] { return 96; });
  const Bars b = WalkAllUnits(10000);
  Rig rig(b, static_cast<double>(state.range(0)) / 10.0);
  for (auto _ : state) rig.Recalc();
  state.counters["tools"] = rig.s->HTools()->GetCount();
}
BENCHMARK(BM_HarmonicsSeriesPass)->Arg(75)->Arg(20)->Unit(benchmark::kMillisecond);

// Painting: the zigzag with its labels and the fitted tools of 10,000 daily bars on a 1920 x 1080
// price pane, the series and its tools mapped through the pane's own axes as on screen.
struct DrawPane {
  explicit DrawPane(double trigger) : ctrl(L"OHLCv", L"Price") {
    form = MakePriceForm(1920, 1080, chart);
    auto* candles = new GraphDSeriesOHLCv(L"OHLCv", DSOHLCV_CANDLE);
    candles->CreateGridProps(form, chart);
    form->AttachDSeries(candles, L"Period", L"Price");
    // The daily walk of the other benchmarks on weekdays.
    const Bars all = WalkAllUnits(10000);
    GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(L"Walk");
    double date = 44200, first = 0, last = 0;
    for (std::size_t i = 0; i < all.bars.size(); ++i) {
      if (all.units[i] != 5) continue;
      while ((static_cast<int>(date) - 2) % 7 >= 5) ++date;
      const harmonic::Bar& b = all.bars[i];
      const double open = i && all.units[i - 1] == 5 ? all.bars[i - 1].close : b.close;
      set->AppendOHLCvsDSet(date, L'D', open, b.high, b.low, b.close, 1e6, 0, 0);
      if (!first) first = date;
      last = date++;
    }
    candles->AttachOHLCvsDSet(set);
    candles->Release();
    s = new GraphDSeriesHarmonics(L"Harmonics-A", 8);
    s->SetasOverlay(1);
    s->CreateGridProps(form, chart);
    form->AttachDSeries(s, L"Period", L"Price");
    form->LatchOHLCvsDSet(set);
    set->Release();
    static_cast<GraphAxisPeriod*>(form->SelectAxis(L"Period"))->SetScale(0, first, last);
    ctrl.AttachForm(form);
    ctrl.SetObjectRect(CRect(0, 0, 1920, 1080));
    ctrl.SetZoomPeriod(first, last);
    ctrl.SetScanning(1);
    rt.tab.RegisterTarget(&ctrl, 2);
    ctrl.Create(L"Bench", L"Price", 0, RECT{0, 0, 1920, 1080}, nullptr, 1, nullptr);
    for (int pass = 0; pass < 2; ++pass) {  // the first makes the label
      if (pass) s->GetLabel()->SetTriggerPc(trigger);
      s->SetNegateMask(0, SERIES_RECALC_DATA);
      s->SetRecalcMask(SERIES_RECALC_DATA, 0);
      s->RecalcDSet();
    }
    s->SetPUnits(PU_DAILY);
    ctrl.PaintInto(1920, 1080);  // lays the axes out
  }
  ~DrawPane() {
    s->Release();
    rt.tab.RemoveTarget(&ctrl);
  }
  StackRuntime rt;  // first in, last out
  QevmsgField chart{L"Chart"};
  ChartCtrl ctrl;
  GraphForm* form = nullptr;
  GraphDSeriesHarmonics* s = nullptr;
};

void BM_HarmonicsDraw(benchmark::State& state) {
  LOGFONTcrxSetDPIMeasurer([] { return 96; });
  plat::setUiFontFamily(L"DejaVu Sans");
  DrawPane rig(static_cast<double>(state.range(0)) / 10.0);
  plat::ImageCanvas image(1920, 1080);
  for (auto _ : state) {
    plat::Graphics gr(image);
    rig.s->DoDraw(&image, gr);
    image.flush();
  }
  state.counters["patterns"] = static_cast<double>(rig.s->Drawn().size());
  // The picture, to look at: VANTELO_BENCH_PNG names a folder. One paint on a fresh canvas: the
  // loop's canvas holds every iteration's translucent layers.
  if (const char* dir = std::getenv("VANTELO_BENCH_PNG")) {
    plat::ImageCanvas fresh(1920, 1080);
    plat::Graphics gr(fresh);
    rig.s->DoDraw(&fresh, gr);
    fresh.writePng(std::string(dir) + "/harmonics-" + std::to_string(state.range(0)) + ".png");
  }
}
BENCHMARK(BM_HarmonicsDraw)->Arg(75)->Arg(100)->Unit(benchmark::kMillisecond);

// --hash: a digest of everything the detector produces over seeded walks (the kernel's pivots and
// fits, the series' pivots, pattern objects and fitted tools with their stored items, and the
// painted pixels), to compare a change against the code before it.
struct Digest {
  std::uint64_t h = 1469598103934665603ull;
  void Bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  template <typename T>
  void Add(const T& v) { Bytes(&v, sizeof v); }
  void Add(const std::wstring& s) { Bytes(s.data(), s.size() * sizeof(wchar_t)), Add(s.size()); }
  void Tree(const QevmsgObject& node) {
    char* text = nullptr;
    std::size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    QevmsgField(node).Print(f, 0, 1);
    std::fclose(f);
    Bytes(text, size);
    std::free(text);
  }
};

void Fits(Digest& d, const HToolAlgo& f) {
  d.Add(f.state), d.Add(f.kind);
  for (double v : {f.Xprice, f.Aprice, f.Bprice, f.Cprice, f.Dprice, f.Xdate, f.Adate, f.Bdate, f.Cdate, f.Ddate,
                   f.Bupper, f.Blower, f.Cupper, f.Clower, f.Dupper, f.Dlower}) d.Add(v);
}

int PrintHashes() {
  LOGFONTcrxSetDPIMeasurer([] { return 96; });
  Digest kernel, series, pixels;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    const Bars b = WalkAllUnits(3000, seed);
    for (double trigger : {2.0, 4.0, 7.5})
      DetectUnits(
          b, trigger,
          [&](const harmonic::Found& f) {
            kernel.Add(f.bullish), kernel.Bytes(f.points, sizeof f.points), Fits(kernel, *f.fit);
          },
          [&](const std::vector<double>& zig) { kernel.Bytes(zig.data(), zig.size() * sizeof(double)); });
  }
  for (unsigned seed = 1; seed <= 4; ++seed)
    for (double trigger : {2.0, 7.5}) {
      const Bars b = WalkAllUnits(10000, seed);
      Rig rig(b, trigger);
      for (int u = 1; u <= 5; ++u)
        for (HarmonicsItem* it : rig.s->UnitItems(u)) {
          series.Add(it->zigzag);
          if (!it->pattern) continue;
          GraphsvrDSeriesobHarmonic* ob = it->pattern;
          series.Add(ob->kind), series.Add(ob->bullish), series.Add(ob->name), series.Add(ob->sentiment);
          for (HarmonicsItem* p : ob->items) series.Add(p->date);
          series.Add(ob->Tool()->GetTag());
          series.Tree(ob->Tool()->r_Props());
        }
      for (auto pos = rig.s->HTools()->EnumItems(); pos;) series.Add(rig.s->HTools()->GetNextItem(pos)->GetTag());
    }
  for (double trigger : {2.0, 4.0, 7.5}) {
    DrawPane shown(trigger);
    plat::ImageCanvas image(1920, 1080);
    {
      plat::Graphics gr(image);
      shown.s->DoDraw(&image, gr);
    }
    cairo_surface_t* surface = image.surface();
    pixels.Bytes(cairo_image_surface_get_data(surface),
                 static_cast<std::size_t>(cairo_image_surface_get_stride(surface)) * 1080);
    pixels.Add(shown.s->Drawn().size());
  }
  std::printf("kernel %016llx\nseries %016llx\npixels %016llx\n", static_cast<unsigned long long>(kernel.h),
              static_cast<unsigned long long>(series.h), static_cast<unsigned long long>(pixels.h));
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return vtest::BenchmarkMainOr(argc, argv, "--hash", PrintHashes); }
