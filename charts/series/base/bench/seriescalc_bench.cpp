#include <benchmark/benchmark.h>

#include <vector>

#include "charts/series/base/seriescalc.h"

// Bar age over steadily rising bars: each new bar is the largest rise so far.
static void BM_BarAgeRising(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  std::vector<double> change(n);
  for (std::size_t i = 0; i < n; ++i) change[i] = 0.01 * static_cast<double>(i);
  std::vector<std::int32_t> age(n);
  for (auto _ : state) {
    seriescalc::BarAge(change, age);
    benchmark::DoNotOptimize(age.data());
  }
}
BENCHMARK(BM_BarAgeRising)->Arg(10000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
