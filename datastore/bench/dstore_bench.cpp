// Speed of the data-set readers and writers on a 30-year daily set: extraction, merging one year
// with overwrite off and on, and the split preprocessing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>

#include "datastore/TavrinDStore.h"
#include "datastore/testing/dstoretest.h"

namespace {

using namespace dstoretest;

// About 7,800 trading days from 1995 to 2024, short positions from 2010 on, and `splits` split
// records spread over the years.
QevmsgField ThirtyYears(int splits) {
  const std::vector<Day> days = History({.seed = 30, .from = 19950101, .to = 20241231, .shortsFrom = 20100101});
  std::vector<Split> list;
  for (int i = 1; i <= splits; ++i) {
    const Day& d = days[days.size() * i / (splits + 1)];
    list.push_back({.date = d.date, .type = i % 3 == 0 ? 3 : 1, .before = 1, .after = 2, .demerge = 0.9});
  }
  QevmsgField set = MakeSet(days, list);
  QVStorePreprocess_OHLCvsSplits(set);
  return set;
}

void Extract(benchmark::State& state) {
  const QevmsgField set = ThirtyYears(3);
  OHLCvsPeriodList list;
  for (auto _ : state) {
    list.clear();
    DStoreExtract_OHLCvsItems(set, list);
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["periods"] = static_cast<double>(list.size());
}
BENCHMARK(Extract)->Unit(benchmark::kMillisecond);

// One year of new prices for the last stored year, merged into a fresh copy of the set.
void MergeYear(benchmark::State& state) {
  const QevmsgField set = ThirtyYears(3);
  std::vector<Day> year = History({.seed = 31, .from = 20240101, .to = 20241231});
  const QevmsgField src = MakeSet(year);
  for (auto _ : state) {
    state.PauseTiming();
    QevmsgField dest = set.Clone();
    state.ResumeTiming();
    QVStore_MergeOHLCvsItems(dest, src, L'Y', static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(dest.node());
    state.PauseTiming();
    dest.Release();  // frees the copy outside the timing
    state.ResumeTiming();
  }
}
BENCHMARK(MergeYear)->Arg(0)->Arg(1)->ArgName("overwrite")->Unit(benchmark::kMillisecond);

// The same merge into one set again and again: the days all exist, so this is the field-wise work
// alone, without the copying.
void MergeYearInPlace(benchmark::State& state) {
  QevmsgField dest = ThirtyYears(3);
  const QevmsgField src = MakeSet(History({.seed = 31, .from = 20240101, .to = 20241231}));
  for (auto _ : state) QVStore_MergeOHLCvsItems(dest, src, L'Y', static_cast<int>(state.range(0)));
}
BENCHMARK(MergeYearInPlace)->Arg(0)->Arg(1)->ArgName("overwrite")->Unit(benchmark::kMillisecond);

void Preprocess(benchmark::State& state) {
  QevmsgField set = ThirtyYears(5);
  int splits = 0;
  for (auto _ : state) splits = QVStorePreprocess_OHLCvsSplits(set);
  state.counters["splits"] = splits;
}
BENCHMARK(Preprocess)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The preprocessing prints every record it changes: keep the terminal out of the figures, and
  // the figures on the error stream.
  if (!std::freopen("/dev/null", "w", stdout)) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::ConsoleReporter reporter;
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
