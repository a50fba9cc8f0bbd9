// Speed of the text-pattern parser on end-of-day import lines, and of period boundaries and
// indexes over a long daily series.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "uihelpers/HalvexMFC.h"

namespace {

std::vector<std::wstring> EodLines(int n) {
  std::vector<std::wstring> lines;
  lines.reserve(n);
  for (int i = 0; i < n; ++i) {
    wchar_t buf[128];
    double close = 10 + (i % 997) * 0.01;
    std::swprintf(buf, 128, L"C%03d,%02d%02d%02d,%.2f,%.2f,%.2f,%.2f,%d", i % 500, 90 + i % 10, 1 + i % 12,
                  1 + i % 28, close - 0.05, close + 0.12, close - 0.2, close, 100000 + i * 37);
    lines.emplace_back(buf);
  }
  return lines;
}

// One parser per line and one Scanf per template token, as the end-of-day import runs them
// for "[ ]<Code>[,][ ]<YY><MM><DD>[,][ ]<Open>[,][ ]<High>[,][ ]<Low>[,][ ]<Close>[,][ ]<Volume>".
void BM_ParseEodLine(benchmark::State& state) {
  const std::vector<std::wstring> lines = EodLines(4096);
  std::size_t k = 0;
  double sum = 0;
  for (auto _ : state) {
    const std::wstring& line = lines[k++ & 4095];
    CStringParser p(line.c_str());
    wchar_t code[128];
    int yy, mm, dd;
    double open, high, low, close, volume;
    int n = p.Scanf(L"[[ ]%*s[,]$C]", 128, code);
    n += p.Scanf(L"[[,][ ]%2i$C]", &yy);
    n += p.Scanf(L"[%2i$C]", &mm);
    n += p.Scanf(L"[%2i$C]", &dd);
    n += p.Scanf(L"[[,][ ]%f$C]", &open);
    n += p.Scanf(L"[[,][ ]%f$C]", &high);
    n += p.Scanf(L"[[,][ ]%f$C]", &low);
    n += p.Scanf(L"[[,][ ]%f$C]", &close);
    n += p.Scanf(L"[[,][ ]%f$C]", &volume);
    if (n != 9 || !p.IsEmpty()) state.SkipWithError("line not parsed");
    sum += close + volume;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseEodLine);

// Start, end and index of the period of every bar, for 50,000 trading days in all five units.
void BM_PeriodBoundaries50k(benchmark::State& state) {
  std::vector<COleDateTime> bars;
  COleDateTime t = YYYYMMDD_COleTime(19000102);
  while (bars.size() < 50000) {
    bars.push_back(t);
    t = COleTime_AddDaysInWeek(t, 5, 1);
  }
  const COleDateTime base = COleTime_AddDays(bars.front(), -1);
  double check = 0;
  for (auto _ : state) {
    for (int unit = 1; unit <= 5; ++unit) {
      for (const COleDateTime& bar : bars) {
        COleDateTime so, eo;
        std::int64_t index;
        switch (unit) {
          case 1: so = COleTime_SoYear(bar), eo = COleTime_EoYear(bar), index = COleTime_YearsDiff(bar, base); break;
          case 2:
            so = COleTime_SoQuarter(bar), eo = COleTime_EoQuarter(bar), index = COleTime_QuartersDiff(bar, base);
            break;
          case 3: so = COleTime_SoMonth(bar), eo = COleTime_EoMonth(bar), index = COleTime_MonthsDiff(bar, base); break;
          case 4: so = COleTime_SoWeek(bar), eo = COleTime_EoWeek(bar), index = COleTime_WeeksDiff(bar, base); break;
          default: so = COleTime_SoDay(bar, 5), eo = COleTime_EoDay(bar, 5), index = COleTime_DaysDiff5(bar, base); break;
        }
        check += so.m_dt + eo.m_dt + double(index);
      }
    }
  }
  benchmark::DoNotOptimize(check);
  state.SetItemsProcessed(state.iterations() * 5 * std::int64_t(bars.size()));
}
BENCHMARK(BM_PeriodBoundaries50k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
