// Overlay kernels (the adaptive and trend ones included) over 100,000 and 1,000,000 bars (linear time: ten times the bars should take
// about ten times as long); one overlay over the five units of 40 years of daily bars; and, when
// built with the reference library, ours and the reference on the same bars, alternately within
// one run, each timed on the thread's own CPU clock (counters: median times and their ratio).
// Where ours computes more columns than one reference call gives, the reference side is the sum
// of the matching calls.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <random>
#include <vector>

#include "charts/series/oscillators/bench/bench_bars.h"
#include "charts/series/oscillators/bench/bench_pair.h"
#include "charts/series/overlays/kernels/ovlkernels.h"

#ifdef VANTELO_HAVE_REFERENCE
extern "C" {
#include "ta_libc.h"
}
#endif

namespace {

using benchpair::Series;
using benchpair::Data;

template <typename F>
void Run(benchmark::State& state, F&& kernel) {
  const osc::Bars b = Data(static_cast<std::size_t>(state.range(0))).View();
  for (auto _ : state) benchmark::DoNotOptimize(kernel(b));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}

#define OVL_BENCH(name, expr)                                                     \
  void BM_##name(benchmark::State& state) {                                       \
    Run(state, [](const osc::Bars& b) { return expr; });                          \
  }                                                                               \
  BENCHMARK(BM_##name)->Arg(10000)->Arg(100000)->Arg(1000000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond)

OVL_BENCH(Bollinger, osc::Bollinger(b, 20, 2.0));
OVL_BENCH(Donchian, osc::Donchian(b, 20));
OVL_BENCH(Chandelier, osc::Chandelier(b, {}));
OVL_BENCH(Ichimoku, osc::Ichimoku(b, {}));
OVL_BENCH(Keltner, osc::Keltner(b, {}));
OVL_BENCH(Kama, osc::Kama(b, {}));
OVL_BENCH(Mama, osc::Mama(b, 0.5, 0.05));
OVL_BENCH(Sar, osc::Sar(b, 0.02, 0.2));
OVL_BENCH(Tdma, osc::Tdma(b, {}));
OVL_BENCH(ZigZag, osc::ZigZag(b, 7.5));

void BM_Sma(benchmark::State& state) {
  const osc::Bars b = Data(static_cast<std::size_t>(state.range(0))).View();
  for (auto _ : state) {
    std::vector<double> out(b.size());
    osc::avg::Sma(b.close.data(), b.size(), 20, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Sma)->Arg(10000)->Arg(100000)->Arg(1000000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// One overlay over what a 40-year daily chart holds in its five units: about 10,400 daily,
// 2,090 weekly, 480 monthly, 160 quarterly and 40 yearly bars, each unit computed on its own.
void BM_BollingerFiveUnits40Years(benchmark::State& state) {
  const std::size_t units[] = {10440, 2088, 480, 160, 40};
  for (auto _ : state)
    for (std::size_t n : units) {
      const Series& s = Data(n);
      benchmark::DoNotOptimize(osc::Bollinger(s.View(), 20, 2.0));
    }
}
BENCHMARK(BM_BollingerFiveUnits40Years)->Unit(benchmark::kMillisecond);

void BM_IchimokuFiveUnits40Years(benchmark::State& state) {
  const std::size_t units[] = {10440, 2088, 480, 160, 40};
  for (auto _ : state)
    for (std::size_t n : units) {
      const Series& s = Data(n);
      benchmark::DoNotOptimize(osc::Ichimoku(s.View(), {}));
    }
}
BENCHMARK(BM_IchimokuFiveUnits40Years)->Unit(benchmark::kMillisecond);

void BM_MamaFiveUnits40Years(benchmark::State& state) {
  const std::size_t units[] = {10440, 2088, 480, 160, 40};
  for (auto _ : state)
    for (std::size_t n : units) {
      const Series& s = Data(n);
      benchmark::DoNotOptimize(osc::Mama(s.View(), 0.5, 0.05));
    }
}
BENCHMARK(BM_MamaFiveUnits40Years)->Unit(benchmark::kMillisecond);

#ifdef VANTELO_HAVE_REFERENCE
struct RefOuts {
  explicit RefOuts(std::size_t n) : a(n), b(n), c(n) {}
  std::vector<double> a, b, c;
  int beg = 0, nb = 0;
};

// The columns of each kernel, handed back after a call.
using benchpair::GiveBack;
void Recycle(osc::BollingerOut& o) { GiveBack(o.upper, o.middle, o.lower); }
void Recycle(osc::DonchianOut& o) { GiveBack(o.upper, o.lower, o.mean); }
void Recycle(osc::IchimokuOut& o) { GiveBack(o.tenkan, o.kijun, o.chikou, o.senkouA, o.senkouB); }
void Recycle(osc::KeltnerOut& o) { GiveBack(o.ema, o.atr, o.upper, o.lower); }
void Recycle(osc::ChandelierOut& o) { GiveBack(o.tr, o.atr, o.exitLong, o.exitShort); }
void Recycle(osc::KamaOut& o) { GiveBack(o.kama, o.er); }
void Recycle(osc::MamaOut& o) { GiveBack(o.mama, o.fama, o.period, o.smoothPeriod); }
void Recycle(osc::SarOut& o) { GiveBack(o.sar, o.value, o.trend); }

template <typename Ours, typename Ref>
void Pair(benchmark::State& state, Ours&& ours, Ref&& ref) {
  TA_Initialize();
  const osc::Bars b = Data(static_cast<std::size_t>(state.range(0))).View();
  const int end = static_cast<int>(b.size()) - 1;
  RefOuts o(b.size());
  benchpair::Alternate(
      state,
      [&] {
        auto r = ours(b);
        benchmark::DoNotOptimize(r);
        Recycle(r);
      },
      [&] {
        ref(b.high.data(), b.low.data(), b.close.data(), end, o);
        benchmark::DoNotOptimize(o.a.data());
      },
      true);
}

#define PAIR_BENCH(name, oursExpr, refBody)                                                     \
  void BM_Pair_##name(benchmark::State& state) {                                                \
    Pair(                                                                                       \
        state, [](const osc::Bars& b) { return oursExpr; },                                     \
        [](const double* h, const double* l, const double* c, int end, RefOuts& o) {            \
          (void)h, (void)l, (void)c;                                                            \
          refBody;                                                                              \
        });                                                                                     \
  }                                                                                             \
  BENCHMARK(BM_Pair_##name)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)

PAIR_BENCH(Bollinger_vs_BBANDS, osc::Bollinger(b, 20, 2.0),
           TA_BBANDS(0, end, c, 20, 2.0, 2.0, TA_MAType_SMA, &o.beg, &o.nb, o.a.data(), o.b.data(), o.c.data()));
PAIR_BENCH(Donchian_vs_MAX_MIN, osc::Donchian(b, 20),
           (TA_MAX(0, end, h, 20, &o.beg, &o.nb, o.a.data()), TA_MIN(0, end, l, 20, &o.beg, &o.nb, o.b.data())));
PAIR_BENCH(Ichimoku_vs_3MIDPRICE, osc::Ichimoku(b, {}),
           (TA_MIDPRICE(0, end, h, l, 9, &o.beg, &o.nb, o.a.data()),
            TA_MIDPRICE(0, end, h, l, 26, &o.beg, &o.nb, o.b.data()),
            TA_MIDPRICE(0, end, h, l, 52, &o.beg, &o.nb, o.c.data())));
PAIR_BENCH(Keltner_vs_EMA_ATR, osc::Keltner(b, {}),
           (TA_EMA(0, end, c, 20, &o.beg, &o.nb, o.a.data()), TA_ATR(0, end, h, l, c, 10, &o.beg, &o.nb, o.b.data())));
PAIR_BENCH(Chandelier_vs_MAX_MIN_ATR, osc::Chandelier(b, {}),
           (TA_MAX(0, end, h, 22, &o.beg, &o.nb, o.a.data()), TA_MIN(0, end, l, 22, &o.beg, &o.nb, o.b.data()),
            TA_ATR(0, end, h, l, c, 22, &o.beg, &o.nb, o.c.data())));
// As the pane runs them: the average and the levels; the efficiency ratio and the trend are left
// to a reader that asks for them.
PAIR_BENCH(Kama_vs_KAMA, osc::Kama(b, {.er = false}), TA_KAMA(0, end, c, 10, &o.beg, &o.nb, o.a.data()));
// The reference averages a price it is given: the median price is made first, as ours does inside.
PAIR_BENCH(Mama_vs_MEDPRICE_MAMA, osc::Mama(b, 0.5, 0.05),
           (TA_MEDPRICE(0, end, h, l, &o.beg, &o.nb, o.c.data()),
            TA_MAMA(0, end, o.c.data(), 0.5, 0.05, &o.beg, &o.nb, o.a.data(), o.b.data())));
PAIR_BENCH(Sar_vs_SAR, osc::Sar(b, 0.02, 0.2, {.trend = false}),
           TA_SAR(0, end, h, l, 0.02, 0.2, &o.beg, &o.nb, o.a.data()));

// The moving averages' kernels against the reference's SMA and EMA: one output column each side,
// allocated afresh by every run.
void PairAverage(benchmark::State& state, bool exponential) {
  TA_Initialize();
  const osc::Bars b = Data(static_cast<std::size_t>(state.range(0))).View();
  const std::size_t n = b.size();
  const double* c = b.close.data();
  const int end = static_cast<int>(n) - 1;
  benchpair::Alternate(
      state,
      [&] {
        std::vector<double> out(n);
        if (exponential)
          osc::avg::Ema(c, n, 20, out.data());
        else
          osc::avg::Sma(c, n, 20, out.data());
        benchmark::DoNotOptimize(out.data());
      },
      [&] {
        std::vector<double> out(n);
        int beg = 0, nb = 0;
        if (exponential)
          TA_EMA(0, end, c, 20, &beg, &nb, out.data());
        else
          TA_SMA(0, end, c, 20, &beg, &nb, out.data());
        benchmark::DoNotOptimize(out.data());
      },
      true);
}
void BM_Pair_Sma_vs_SMA(benchmark::State& state) { PairAverage(state, false); }
void BM_Pair_Ema_vs_EMA(benchmark::State& state) { PairAverage(state, true); }
BENCHMARK(BM_Pair_Sma_vs_SMA)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pair_Ema_vs_EMA)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) { return benchpair::Main(argc, argv); }
