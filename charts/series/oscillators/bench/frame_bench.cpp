// Speed of the oscillator frame: a full recalculation (all five units from the interleaved list)
// of one series over 40 years of daily bars with their weekly, monthly, quarterly and yearly
// bars, and over ten times as many bars. Target: under 3 ms for 40 years; ten times the bars
// at most eleven times the time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "charts/model/ohlcvsdset.h"
#include "charts/series/oscillators/frame/oschostpane.h"
#include "charts/series/oscillators/rows/osc_macd.h"
#include "platform/oledate.h"

namespace {

constexpr int kYearBars = 261;  // weekdays a year

// Weekday bars from 1900 on, with the coarser units' bars appended as the store delivers them.
GraphOHLCvsDSet* MakeHistory(int dailyBars) {
  GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(L"Reference");
  double close = 20, date = 2;  // Monday 1 January 1900
  std::uint32_t seed = 7;
  auto noise = [&] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / double(1 << 24) - 0.5;
  };
  plat::DateParts prev{};
  for (int i = 0; i < dailyBars; date += 1) {
    plat::DateParts p;
    plat::ole_to_parts(date, p);
    if (p.day_of_week == 1 || p.day_of_week == 7) continue;
    if (i > 0) {
      if (p.day_of_week == 2) set->AppendOHLCvsDSet(date - 3, L'W', close, close, close, close, 1e6, 0, 0);
      if (p.month != prev.month) set->AppendOHLCvsDSet(date - 1, L'M', close, close, close, close, 1e6, 0, 0);
      if (p.month != prev.month && (p.month - 1) % 3 == 0)
        set->AppendOHLCvsDSet(date - 1, L'Q', close, close, close, close, 1e6, 0, 0);
      if (p.year != prev.year) set->AppendOHLCvsDSet(date - 1, L'Y', close, close, close, close, 1e6, 0, 0);
    }
    const double open = close * (1 + 0.01 * noise());
    close = std::max(1.0, open * (1 + 0.03 * noise()));
    set->AppendOHLCvsDSet(date, L'D', open, std::max(open, close) * 1.01, std::min(open, close) * 0.99, close, 1e6,
                          0, 0);
    prev = p;
    ++i;
  }
  return set;
}

void Recalc(benchmark::State& state, const OscRow& row) {
  const int years = static_cast<int>(state.range(0));
  OscHostPane pane(row);
  GraphOHLCvsDSet* set = MakeHistory(years * kYearBars);
  pane.AttachBars(set);
  set->Release();
  pane.Recalculate();
  GraphDSeries* s = pane.Series();
  for (auto _ : state) {
    s->SetRecalcMask(SERIES_RECALC_DATA, 0);
    benchmark::DoNotOptimize(s->RecalcDSet());
  }
  state.counters["items"] = static_cast<double>(s->GetCount_());
  state.SetItemsProcessed(state.iterations() * s->GetCount_());
}

void BM_FrameRecalcMACD(benchmark::State& state) { Recalc(state, OscRow_MACD()); }
void BM_FrameRecalcPPO(benchmark::State& state) { Recalc(state, OscRow_PPO()); }

}  // namespace

BENCHMARK(BM_FrameRecalcMACD)->Arg(40)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameRecalcPPO)->Arg(40)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
