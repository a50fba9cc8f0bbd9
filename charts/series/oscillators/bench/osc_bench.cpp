// Oscillator kernels over 100,000 and 1,000,000 bars (linear time: ten times the bars should
// take about ten times as long), and, when built with the reference library, the same
// indicators of that library on the same bars.
//
// Run without VANTELO_OSC_BENCH_ALLOC it prints the table of the paired runs in both set-ups
// (the caller frees the columns; they go back to the pool): see bench_pair.h.
#include <benchmark/benchmark.h>

#include <vector>

#include "charts/series/oscillators/bench/bench_bars.h"
#include "charts/series/oscillators/bench/bench_pair.h"
#include "charts/series/oscillators/kernels/osckernels.h"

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
// Ours and the reference library on the same bars, alternately within one run (which one goes
// first swaps every round), each timed on the thread's own CPU clock; the counters give the
// median times and their ratio, so load on the machine falls on both sides alike. The
// reference fills outputs its caller keeps from one call to the next; it writes one
// value per bar from its first, ours one per bar from the start. Where ours returns more
// columns than the reference is asked for, the name says so (the figure includes them).
struct RefOuts {
  // Only the outputs the call is asked for are allocated.
  RefOuts(std::size_t n, int outputs)
      : a(n), b(outputs > 1 ? n : 0), c(outputs > 2 ? n : 0), d(outputs > 3 ? n : 0),
        e(outputs > 4 ? n : 0), f(outputs > 5 ? n : 0), g(outputs > 6 ? n : 0) {}
  std::vector<double> a, b, c, d, e, f, g;
  int beg = 0, nb = 0;
};

// The columns of each kernel, handed back after a call.
using benchpair::GiveBack;
void Recycle(osc::Column& c) { GiveBack(c); }
void Recycle(osc::MacdOut& o) { GiveBack(o.emaLow, o.emaHigh, o.line, o.signal); }
void Recycle(osc::TrixOut& o) { GiveBack(o.ema1, o.ema2, o.ema3, o.trix, o.signal); }
void Recycle(osc::SlopeOut& o) { GiveBack(o.slope, o.smoothed); }
void Recycle(osc::AtrOut& o) { GiveBack(o.tr, o.atr); }
void Recycle(osc::CciOut& o) { GiveBack(o.typical, o.meanTP, o.meanDeviation, o.cci); }
void Recycle(osc::RsiOut& o) { GiveBack(o.gain, o.loss, o.gainAvg, o.lossAvg, o.rsi); }
void Recycle(osc::StochRsiOut& o) { GiveBack(o.rsi, o.stochRsi); }
void Recycle(osc::AroonOut& o) { GiveBack(o.up, o.down, o.diff); }
void Recycle(osc::AdxOut& o) {
  GiveBack(o.dmPlus, o.dmMinus, o.trueRange, o.trueRangeAvg, o.diPlus, o.diMinus, o.adx);
}
void Recycle(osc::StoOut& o) { GiveBack(o.rawK, o.k, o.d); }

template <typename Ours, typename Ref>
void Pair(benchmark::State& state, int refOutputs, Ours&& ours, Ref&& ref) {
  TA_Initialize();
  const Series& s = Data(static_cast<std::size_t>(state.range(0)));
  const osc::Bars b = s.View();
  const int end = static_cast<int>(b.size()) - 1;
  // Each call's columns go back to the pool as soon as it returns, as the series hands back the
  // columns of a calculation once it has copied them to its items, or are freed with the result
  // (the free set-up); the reference's outputs are kept by its caller from one call to the next.
  RefOuts o(b.size(), refOutputs);
  benchpair::Alternate(
      state,
      [&] {
        auto r = ours(b);
        benchmark::DoNotOptimize(r);
        Recycle(r);
      },
      [&] {
        benchmark::DoNotOptimize(ref(b.high.data(), b.low.data(), b.close.data(), end, o));
        benchmark::DoNotOptimize(o.a.data());
      },
      true);
}

#define PAIR_BENCH(name, refOutputs, oursExpr, refExpr)                                                      \
  void BM_Pair_##name(benchmark::State& state) {                                                 \
    Pair(                                                                                        \
        state, refOutputs, [](const osc::Bars& b) { return oursExpr; },                                      \
        [](const double* h, const double* l, const double* c, int end, RefOuts& o) {             \
          (void)h, (void)l, (void)c;                                                             \
          return refExpr;                                                                        \
        });                                                                                      \
  }                                                                                              \
  BENCHMARK(BM_Pair_##name)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)

PAIR_BENCH(Macd_4v3cols, 3, osc::Macd(b, {}),
           TA_MACD(0, end, c, 12, 26, 9, &o.beg, &o.nb, o.a.data(), o.b.data(), o.c.data()));
PAIR_BENCH(Ppo_4v1cols, 1, osc::Ppo(b, {}), TA_PPO(0, end, c, 12, 26, TA_MAType_EMA, &o.beg, &o.nb, o.a.data()));
PAIR_BENCH(Trix_5v1cols, 1, osc::Trix(b, {}), TA_TRIX(0, end, c, 15, &o.beg, &o.nb, o.a.data()));
PAIR_BENCH(Roc, 1, osc::Roc(b, 20), TA_ROC(0, end, c, 20, &o.beg, &o.nb, o.a.data()));
// Ours fits the date on the close, the reference the close on the bar number: the same work.
PAIR_BENCH(SlopeLinear_2v1cols, 1, osc::Slope(b, {osc::SlopeFit::kLinear, 20}),
           TA_LINEARREG_SLOPE(0, end, c, 20, &o.beg, &o.nb, o.a.data()));
PAIR_BENCH(Atr_2v1cols, 1, osc::Atr(b, 14), TA_ATR(0, end, h, l, c, 14, &o.beg, &o.nb, o.a.data()));
PAIR_BENCH(Cci_4v1cols, 1, osc::Cci(b, 20), TA_CCI(0, end, h, l, c, 20, &o.beg, &o.nb, o.a.data()));
// As the pane runs it: the index; the typical price and the window's mean and deviation are left
// to a reader that asks for them.
PAIR_BENCH(Cci, 1, osc::Cci(b, 20, {.workings = false}), TA_CCI(0, end, h, l, c, 20, &o.beg, &o.nb, o.a.data()));
PAIR_BENCH(WmR, 1, osc::WmR(b, 14), TA_WILLR(0, end, h, l, c, 14, &o.beg, &o.nb, o.a.data()));
// As the pane runs it: the index; the gains and losses with their means are left to a reader
// that asks for them.
PAIR_BENCH(Rsi, 1, osc::Rsi(b, 14, {.workings = false}), TA_RSI(0, end, c, 14, &o.beg, &o.nb, o.a.data()));
// The default call (a script's, a test's): the index with its workings, against the index alone.
PAIR_BENCH(Rsi_5v1cols, 1, osc::Rsi(b, 14), TA_RSI(0, end, c, 14, &o.beg, &o.nb, o.a.data()));
PAIR_BENCH(StochRsi, 2, osc::StochRsi(b, 14),
           TA_STOCHRSI(0, end, c, 14, 14, 1, TA_MAType_SMA, &o.beg, &o.nb, o.a.data(), o.b.data()));
PAIR_BENCH(Aroon_3v2cols, 2, osc::Aroon(b, 25), TA_AROON(0, end, h, l, 25, &o.beg, &o.nb, o.a.data(), o.b.data()));
// As the pane runs it: the lines it draws (the DI lines and the index); the workings are left to
// a reader that asks for them.
PAIR_BENCH(Adx_3v1cols, 1, osc::Adx(b, 14, {.workings = false}),
           TA_ADX(0, end, h, l, c, 14, &o.beg, &o.nb, o.a.data()));
// The default call: every column, against the index alone.
PAIR_BENCH(Adx_7v1cols, 1, osc::Adx(b, 14), TA_ADX(0, end, h, l, c, 14, &o.beg, &o.nb, o.a.data()));
// The same work on both sides: the index alone (ours runs the DI lines for it, not stored) ...
PAIR_BENCH(Adx_1v1cols, 1, osc::Adx(b, 14, {.workings = false, .lines = false}),
           TA_ADX(0, end, h, l, c, 14, &o.beg, &o.nb, o.a.data()));
// ... and the pane's three lines, the reference asked for each (three calls).
PAIR_BENCH(Adx_3v3cols, 3, osc::Adx(b, 14, {.workings = false}),
           (TA_PLUS_DI(0, end, h, l, c, 14, &o.beg, &o.nb, o.a.data()),
            TA_MINUS_DI(0, end, h, l, c, 14, &o.beg, &o.nb, o.b.data()),
            TA_ADX(0, end, h, l, c, 14, &o.beg, &o.nb, o.c.data())));
// The reference asked for every column ours returns (the movements, the true range and its
// average, the directional lines and the index), one call each.
PAIR_BENCH(Adx_7v7cols, 7, osc::Adx(b, 14),
           (TA_PLUS_DM(0, end, h, l, 14, &o.beg, &o.nb, o.a.data()),
            TA_MINUS_DM(0, end, h, l, 14, &o.beg, &o.nb, o.b.data()),
            TA_TRANGE(0, end, h, l, c, &o.beg, &o.nb, o.c.data()),
            TA_ATR(0, end, h, l, c, 14, &o.beg, &o.nb, o.d.data()),
            TA_PLUS_DI(0, end, h, l, c, 14, &o.beg, &o.nb, o.e.data()),
            TA_MINUS_DI(0, end, h, l, c, 14, &o.beg, &o.nb, o.f.data()),
            TA_ADX(0, end, h, l, c, 14, &o.beg, &o.nb, o.g.data())));
// As the pane runs them: %K and %D; the raw %K is left to a reader that asks for it.
PAIR_BENCH(StoSlow_2v2cols, 2, osc::Stochastic(b, {.kind = osc::StoKind::kSlow, .rawK = false}),
           TA_STOCH(0, end, h, l, c, 14, 3, TA_MAType_SMA, 3, TA_MAType_SMA, &o.beg, &o.nb, o.a.data(), o.b.data()));
PAIR_BENCH(StoFull_2v2cols, 2, osc::Stochastic(b, {.kind = osc::StoKind::kFull, .rawK = false}),
           TA_STOCH(0, end, h, l, c, 14, 3, TA_MAType_SMA, 3, TA_MAType_SMA, &o.beg, &o.nb, o.a.data(), o.b.data()));
PAIR_BENCH(StoFast_2v2cols, 2, osc::Stochastic(b, {.kind = osc::StoKind::kFast, .rawK = false}),
           TA_STOCHF(0, end, h, l, c, 14, 3, TA_MAType_SMA, &o.beg, &o.nb, o.a.data(), o.b.data()));
PAIR_BENCH(StdDev, 1, osc::StdDev(b, 20), TA_STDDEV(0, end, c, 20, 1.0, &o.beg, &o.nb, o.a.data()));
#endif

}  // namespace

int main(int argc, char** argv) { return benchpair::Main(argc, argv); }
