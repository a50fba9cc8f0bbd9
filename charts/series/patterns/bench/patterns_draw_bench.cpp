// Drawing the detectors: reversal boxes with the EMA line, and the DeMark marks and lines, for
// 10,000 daily bars on a 1920 x 1080 image (and 5,000 bars, to see the time grow with the bars).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "charts/model/graphform.h"
#include "charts/series/oscillators/bench/bench_pair.h"
#include "charts/series/patterns/graphdseriesreversals.h"
#include "charts/series/patterns/graphdseriestdemark.h"
#include "platform/canvas.h"
#include "platform/text.h"
#include "uihelpers/gdirecords.h"

namespace {

constexpr double kDay = 40000;

template <typename Series>
struct Rig {
  explicit Rig(int bars) : axes(kDay - 1, kDay + bars, 0, 200, 0, 0, 1920, 1080) {
    form = new GraphForm(L"GraphForm", CRect(0, 0, 1920, 1080));
    form->CreateGridProps(nullptr, chart);
    s = new Series(Tag(), 8);
    s->SetAxisMap(&axes);
    s->CreateGridProps(form, chart);
    form->AttachDSeries(s, L"Period", L"Price");
    std::mt19937 rng(99);
    std::normal_distribution<double> step(0.0, 0.012);
    double close = 100;
    for (int i = 0; i < bars; ++i) {
      const double open = close * (1 + step(rng) * 0.3);
      close = std::max(1.0, open * (1 + step(rng)));
      s->AppendOHLCv(kDay + i, L'D', open, std::max(open, close) * 1.004, std::min(open, close) * 0.996, close, 1e6);
    }
    s->SetRecalcMask(SERIES_RECALC_DATA, 0);
    s->RecalcDSet();
    s->SetPUnits(5);
    // The plot area over the whole image: the series clip their painting to it, and a form never
    // laid out has a 10 x 10 one, which cut the DeMark marks and the EMA line out of the picture.
    form->SetRecalcMask(0x900, 0);
    form->RecalcLayout(0, 1);
  }
  ~Rig() {
    s->Release();
    form->RemoveDSeries(Tag());
    form->Release();
  }
  static const wchar_t* Tag();
  QevmsgField chart{L"Chart"};
  LinearSeriesAxes axes;
  GraphForm* form = nullptr;
  Series* s = nullptr;
};
template <> const wchar_t* Rig<GraphDSeriesReversals>::Tag() { return L"Reversals-A"; }
template <> const wchar_t* Rig<GraphDSeriesTDemark>::Tag() { return L"TDemark"; }

template <typename Series>
void Draw(benchmark::State& state) {
  LOGFONTcrxSetDPIMeasurer([] { return 96; });
  Rig<Series> rig(static_cast<int>(state.range(0)));
  plat::ImageCanvas image(1920, 1080);
  for (auto _ : state) {
    plat::Graphics gr(image);
    rig.s->DoDraw(&image, gr);
    image.flush();
  }
  state.SetComplexityN(state.range(0));
  // The picture, to look at: VANTELO_BENCH_PNG names a folder.
  if (const char* dir = std::getenv("VANTELO_BENCH_PNG"))
    image.writePng(std::string(dir) + "/" + plat::to_utf8(Rig<Series>::Tag()) + "-" +
                   std::to_string(state.range(0)) + ".png");
}

void BM_DrawReversals(benchmark::State& state) { Draw<GraphDSeriesReversals>(state); }
void BM_DrawDemark(benchmark::State& state) { Draw<GraphDSeriesTDemark>(state); }
BENCHMARK(BM_DrawReversals)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawDemark)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return benchpair::Main(argc, argv); }
