// Price data set and replay cursor on the reference set: 30 years of one stock with its weekly,
// monthly, quarterly and yearly bars in one list (about 9,640 records).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "charts/model/ohlcvscurs.h"
#include "charts/model/ohlcvsdset.h"
#include "platform/oledate.h"

namespace {

// One record to append: its date and its period letter. Several bars may share a date.
struct Bar {
  double date;
  wchar_t letter;
};

// Trading days from 1994 on; each week, month, quarter and year gets its bar after its last day.
const std::vector<Bar>& ReferenceBars() {
  // Built once on the first call and then shared, so later sets are filled from the same list.
  static const std::vector<Bar> bars = [] {
    std::vector<Bar> out;
    double day = 0;
    plat::ole_from_parts(1994, 1, 3, 0, 0, 0, day);
    plat::DateParts p, next;
    // n counts trading days while day moves over calendar days; the continue on weekends skips the
    // count but not the move. Holidays are not left out, so 7560 days from a Monday make 1512 full
    // weeks.
    for (int n = 0; n < 7560; ++day) {
      plat::ole_to_parts(day, p);
      if (p.day_of_week == 1 || p.day_of_week == 7) continue;
      out.push_back({day, L'D'});
      ++n;
      // After a Friday the next trading day is three days on, which finds period ends that fall on
      // a weekend. Friday 30 December 1994 looks ahead to 2 January 1995 and so gets D, W, M, Q
      // and Y bars, all with that date.
      double nextDay = day + (p.day_of_week == 6 ? 3 : 1);
      plat::ole_to_parts(nextDay, next);
      if (p.day_of_week == 6) out.push_back({day, L'W'});
      if (next.month != p.month) out.push_back({day, L'M'});
      if (next.month != p.month && p.month % 3 == 0) out.push_back({day, L'Q'});
      if (next.year != p.year) out.push_back({day, L'Y'});
    }
    return out;
  }();
  return bars;
}

// Each call fills a new set, and the caller must release it.
GraphOHLCvsDSet* ReferenceSet() {
  GraphOHLCvsDSet* d = GraphOHLCvsDSet::Factory(L"DSet");
  for (const Bar& b : ReferenceBars()) d->AppendOHLCvsDSet(b.date, b.letter, 10, 11, 9, 10.5, 1e6, 0, 0);
  return d;
}

void BM_AppendReferenceSet(benchmark::State& state) {
  for (auto _ : state) {
    GraphOHLCvsDSet* d = ReferenceSet();
    benchmark::DoNotOptimize(d);
    d->Release();
  }
  state.counters["records"] = double(ReferenceBars().size());
}
BENCHMARK(BM_AppendReferenceSet)->Unit(benchmark::kMillisecond);

// One iteration is a rewind and a full walk, until a step answers 0.
void BM_DailyStepsForward(benchmark::State& state) {
  GraphOHLCvsDSet* d = ReferenceSet();
  GraphOHLCvsCurs* c = d->GraphOHLCvsCursFactory();
  int steps = 0;
  for (auto _ : state) {
    c->PYCB_Rewind(PU_DAILY);
    steps = 0;
    while (c->PYCB_Step(PU_DAILY, 1)) ++steps;
    benchmark::DoNotOptimize(steps);
  }
  state.counters["steps"] = steps;
  c->Release();
  d->Release();
}
BENCHMARK(BM_DailyStepsForward)->Unit(benchmark::kMillisecond);

void BM_SetCursorToRandomDate(benchmark::State& state) {
  GraphOHLCvsDSet* d = ReferenceSet();
  GraphOHLCvsCurs* c = d->GraphOHLCvsCursFactory();
  const auto& bars = ReferenceBars();
  // The fixed seed repeats the same sequence of dates and units in every run. Drawing them is part
  // of the measured time.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> when(bars.front().date, bars.back().date);
  std::uniform_int_distribution<int> unit(PU_YEARLY, PU_DAILY);
  for (auto _ : state) benchmark::DoNotOptimize(c->PYCB_SetCursorPos(when(rng), unit(rng)));
  c->Release();
  d->Release();
}
BENCHMARK(BM_SetCursorToRandomDate)->Unit(benchmark::kMicrosecond);

void BM_RecordAtOffset(benchmark::State& state) {
  GraphOHLCvsDSet* d = ReferenceSet();
  GraphOHLCvsCurs* c = d->GraphOHLCvsCursFactory();
  c->PYCB_Rewind(PU_DAILY);
  // Starting 4000 steps in leaves room for the offsets, which cycle from 0 back to -20.
  c->PYCB_Step(PU_DAILY, 4000);
  int offset = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(c->GetPosDSetPUnits(PU_DAILY, -offset));
    offset = offset == 20 ? 0 : offset + 1;
  }
  c->Release();
  d->Release();
}
BENCHMARK(BM_RecordAtOffset)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
