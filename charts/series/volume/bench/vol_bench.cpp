// Volume kernels over 100,000 and 1,000,000 bars (linear time: ten times the bars should take
// about ten times as long), and, when built with the reference library, ours and the library on
// the same bars, alternately within one run (bench_pair.h). Where ours computes more than one
// call gives, the reference side is the sum of the matching calls: Chaikin against AD plus two
// simple averages of it, PVO against PPO on the volume plus an EMA of it for the signal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "charts/series/oscillators/bench/bench_bars.h"
#include "charts/series/oscillators/bench/bench_pair.h"
#include "charts/series/volume/kernels/volkernels.h"

#ifdef VANTELO_HAVE_REFERENCE
extern "C" {
#include "ta_libc.h"
}
#endif

namespace {

using benchpair::Series;
const Series& Data(std::size_t n) { return benchpair::Data(n, true); }  // volumes matter here

template <typename F>
void Run(benchmark::State& state, F&& kernel) {
  const osc::Bars b = Data(static_cast<std::size_t>(state.range(0))).View();
  for (auto _ : state) benchmark::DoNotOptimize(kernel(b));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}

#define VOL_BENCH(name, expr)                                            \
  void BM_##name(benchmark::State& state) {                              \
    Run(state, [](const osc::Bars& b) { return expr; });                 \
  }                                                                      \
  BENCHMARK(BM_##name)->Arg(100000)->Arg(1000000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond)

VOL_BENCH(Obv, osc::Obv(b));
VOL_BENCH(Chaikin, osc::Chaikin(b, 3, 10));
VOL_BENCH(Cmf, osc::Cmf(b, 20));
VOL_BENCH(Efi, osc::Efi(b, 20));
VOL_BENCH(Mfi, osc::Mfi(b, 14));
VOL_BENCH(Pvo, osc::Pvo(b, {}));

#ifdef VANTELO_HAVE_REFERENCE
struct RefOuts {
  explicit RefOuts(std::size_t n) : a(n), b(n), c(n) {}
  std::vector<double> a, b, c;
  int beg = 0, nb = 0, beg2 = 0, nb2 = 0;
};

// The columns of each kernel, handed back after a call.
using benchpair::GiveBack;
void Recycle(osc::ObvOut& o) { GiveBack(o.obv, o.calc); }
void Recycle(osc::ChaikinOut& o) { GiveBack(o.ad, o.chaikin); }
void Recycle(osc::MfiOut& o) { GiveBack(o.typical, o.positive, o.negative, o.mfi); }
void Recycle(osc::PvoOut& o) { GiveBack(o.fast, o.slow, o.pvo, o.signal, o.hist); }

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
        ref(b, end, o);
        benchmark::DoNotOptimize(o.a.data());
      },
      true);
}

#define PAIR_BENCH(name, oursExpr, refBody)                                                     \
  void BM_Pair_##name(benchmark::State& state) {                                                \
    Pair(                                                                                       \
        state, [](const osc::Bars& b) { return oursExpr; },                                     \
        [](const osc::Bars& b, int end, RefOuts& o) {                                           \
          const double *h = b.high.data(), *l = b.low.data(), *c = b.close.data(), *v = b.volume.data(); \
          (void)h, (void)l, (void)c, (void)v;                                                   \
          refBody;                                                                              \
        });                                                                                     \
  }                                                                                             \
  BENCHMARK(BM_Pair_##name)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)

PAIR_BENCH(Obv_vs_OBV, osc::Obv(b), TA_OBV(0, end, c, v, &o.beg, &o.nb, o.a.data()));
PAIR_BENCH(Chaikin_vs_AD_2SMA, osc::Chaikin(b, 3, 10),
           (TA_AD(0, end, h, l, c, v, &o.beg, &o.nb, o.a.data()),
            TA_SMA(0, end, o.a.data(), 10, &o.beg2, &o.nb2, o.b.data()),
            TA_SMA(0, end, o.a.data(), 3, &o.beg2, &o.nb2, o.c.data())));
PAIR_BENCH(Mfi_vs_MFI, osc::Mfi(b, 14), TA_MFI(0, end, h, l, c, v, 14, &o.beg, &o.nb, o.a.data()));
PAIR_BENCH(Pvo_vs_PPO_EMA, osc::Pvo(b, {}),
           (TA_PPO(0, end, v, 12, 26, TA_MAType_EMA, &o.beg, &o.nb, o.a.data()),
            TA_EMA(0, o.nb - 1, o.a.data(), 9, &o.beg2, &o.nb2, o.b.data())));
#endif

}  // namespace

int main(int argc, char** argv) { return benchpair::Main(argc, argv); }
