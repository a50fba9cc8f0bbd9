// Oscillator kernels over 100,000 and 1,000,000 bars (linear time: ten times the bars should
// take about ten times as long), and, when built with the reference library, the same
// indicators of that library on the same bars.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cmath>
#include <random>
#include <vector>

#include "charts/series/oscillators/kernels/osckernels.h"

#ifdef VANTELO_HAVE_REFERENCE
extern "C" {
#include "ta_libc.h"
}
#endif

namespace {

struct Series {
  std::vector<double> date, open, high, low, close, volume;
  osc::Bars View() const { return {date, open, high, low, close, volume}; }
};

const Series& Data(std::size_t n) {
  static std::vector<std::pair<std::size_t, Series>> cache;
  for (auto& [size, s] : cache)
    if (size == n) return s;
  Series s;
  std::mt19937 rng(17);
  std::normal_distribution<double> step(0.0, 1.0);
  double c = 100.0, d = 30000.0;
  for (std::size_t i = 0; i < n; ++i) {
    d += (i % 5 == 4) ? 3.0 : 1.0;
    c = std::max(1.0, c + step(rng));
    s.date.push_back(d);
    s.open.push_back(c);
    s.high.push_back(c + std::fabs(step(rng)));
    s.low.push_back(c - std::fabs(step(rng)));
    s.close.push_back(c);
    s.volume.push_back(1000.0);
  }
  cache.emplace_back(n, std::move(s));
  return cache.back().second;
}

template <typename F>
void Run(benchmark::State& state, F&& kernel) {
  const Series& s = Data(static_cast<std::size_t>(state.range(0)));
  const osc::Bars b = s.View();
  for (auto _ : state) benchmark::DoNotOptimize(kernel(b));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}

#define OSC_BENCH(name, expr)                                       \
  void BM_##name(benchmark::State& state) {                         \
    Run(state, [](const osc::Bars& b) { return expr; });            \
  }                                                                 \
  BENCHMARK(BM_##name)->Arg(100000)->Arg(1000000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond)

OSC_BENCH(Macd, osc::Macd(b, {}));
OSC_BENCH(Ppo, osc::Ppo(b, {}));
OSC_BENCH(Pmo, osc::Pmo(b, {}));
OSC_BENCH(Trix, osc::Trix(b, {}));
OSC_BENCH(Kst, osc::Kst(b, {}));
OSC_BENCH(Tsi, osc::Tsi(b, {}));
OSC_BENCH(Coppock, osc::Coppock(b, {}));
OSC_BENCH(Roc, osc::Roc(b, 20));
OSC_BENCH(Dpo, osc::Dpo(b, 20));
OSC_BENCH(SlopeLinear, osc::Slope(b, {osc::SlopeFit::kLinear, 20}));
OSC_BENCH(SlopePoly2, osc::Slope(b, {osc::SlopeFit::kPoly2, 5}));
OSC_BENCH(SlopeSavitzkyGolay, osc::Slope(b, {osc::SlopeFit::kSavitzkyGolay, 5}));
OSC_BENCH(Vortex, osc::Vortex(b, 14));
OSC_BENCH(Atr, osc::Atr(b, 14));
OSC_BENCH(Cci, osc::Cci(b, 20));
OSC_BENCH(WmR, osc::WmR(b, 14));
OSC_BENCH(Rsi, osc::Rsi(b, 14));
OSC_BENCH(StochRsi, osc::StochRsi(b, 14));
OSC_BENCH(Aroon, osc::Aroon(b, 25));
OSC_BENCH(Adx, osc::Adx(b, 14));
OSC_BENCH(StoFull, osc::Stochastic(b, {osc::StoKind::kFull, 14, 3, 3}));
OSC_BENCH(StoSlow, osc::Stochastic(b, {osc::StoKind::kSlow, 14, 3, 3}));
OSC_BENCH(Fisher, osc::Fisher(b, 10));
OSC_BENCH(StdDev, osc::StdDev(b, 20));

#ifdef VANTELO_HAVE_REFERENCE
// The reference library fills preallocated outputs; allocating them per run as the kernels do
// keeps the comparison fair.
std::vector<double> Out(const osc::Bars& b) { return std::vector<double>(b.size()); }
int End(const osc::Bars& b) { return static_cast<int>(b.size()) - 1; }

#define REF_BENCH(name, ...)                                                        \
  void BM_Ref##name(benchmark::State& state) {                                      \
    TA_Initialize();                                                                \
    Run(state, [](const osc::Bars& b) {                                             \
      std::vector<double> o1 = Out(b), o2 = Out(b), o3 = Out(b);                    \
      int beg = 0, nb = 0;                                                          \
      const double *h = b.high.data(), *l = b.low.data(), *c = b.close.data();      \
      (void)h, (void)l, (void)c, (void)o2, (void)o3;                                \
      __VA_ARGS__;                                                                  \
      return o1[0] + nb + beg;                                                      \
    });                                                                             \
  }                                                                                 \
  BENCHMARK(BM_Ref##name)->Arg(100000)->Arg(1000000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond)

REF_BENCH(Macd, TA_MACD(0, End(b), c, 12, 26, 9, &beg, &nb, o1.data(), o2.data(), o3.data()));
REF_BENCH(Ppo, TA_PPO(0, End(b), c, 12, 26, TA_MAType_EMA, &beg, &nb, o1.data()));
REF_BENCH(Trix, TA_TRIX(0, End(b), c, 15, &beg, &nb, o1.data()));
REF_BENCH(Roc, TA_ROC(0, End(b), c, 20, &beg, &nb, o1.data()));
REF_BENCH(LinearRegSlope, TA_LINEARREG_SLOPE(0, End(b), c, 20, &beg, &nb, o1.data()));
REF_BENCH(Atr, TA_ATR(0, End(b), h, l, c, 14, &beg, &nb, o1.data()));
REF_BENCH(Cci, TA_CCI(0, End(b), h, l, c, 20, &beg, &nb, o1.data()));
REF_BENCH(Willr, TA_WILLR(0, End(b), h, l, c, 14, &beg, &nb, o1.data()));
REF_BENCH(Rsi, TA_RSI(0, End(b), c, 14, &beg, &nb, o1.data()));
REF_BENCH(StochRsi, TA_STOCHRSI(0, End(b), c, 14, 14, 1, TA_MAType_SMA, &beg, &nb, o1.data(), o2.data()));
REF_BENCH(Aroon, TA_AROON(0, End(b), h, l, 25, &beg, &nb, o1.data(), o2.data()));
REF_BENCH(Adx, TA_ADX(0, End(b), h, l, c, 14, &beg, &nb, o1.data()));
REF_BENCH(Stoch, TA_STOCH(0, End(b), h, l, c, 14, 3, TA_MAType_SMA, 3, TA_MAType_SMA, &beg, &nb, o1.data(), o2.data()));
REF_BENCH(StdDev, TA_STDDEV(0, End(b), c, 20, 1.0, &beg, &nb, o1.data()));
#endif

}  // namespace

// Output columns are allocated afresh by every run, on both sides; keeping freed memory in the
// heap makes the figures the arithmetic's rather than the page faults' of a busy machine.
int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
