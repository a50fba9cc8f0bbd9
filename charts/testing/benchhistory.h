// Synthetic price history for the chart benchmarks.
#pragma once
#include <algorithm>
#include <cstdint>

#include "charts/model/ohlcvsdset.h"
#include "platform/oledate.h"

// `dailyBars` weekday bars from the Monday `firstMonday` (an OLE date) on, a random walk near 20,
// with the coarser units' bars appended after the last daily bar of each week, month, quarter and
// year, as the store delivers them.
inline GraphOHLCvsDSet* MakeBenchHistory(int dailyBars, double firstMonday, std::uint32_t seed = 7,
                                         const wchar_t* name = L"Reference") {
  GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(name);
  double close = 20, date = firstMonday;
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

constexpr double kBenchMonday1900 = 2;      // Monday 1 January 1900
constexpr double kBenchMonday1984 = 30684;  // Monday 2 January 1984
constexpr double kBenchMonday1994 = 34337;  // Monday 3 January 1994
