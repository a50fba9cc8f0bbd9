// Matching an address against a list of 100 domains, as hubs and connection maps do.
#include "peer/core/zypaddr.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Joins 100 domains with '|', cycling through four pattern forms. Since 99 % 4 is 3, the last is
// the literal Host99.Hub.Exact, the address BM_DomainMapLastOf100 looks up; changing the count or
// the cycle breaks that pairing.
std::wstring HundredDomains() {
  std::wstring text;
  for (int i = 0; i < 100; ++i) {
    if (i) text += L'|';
    switch (i % 4) {
      case 0: text += L"Host" + std::to_wstring(i) + L".Hub.Con#"; break;
      case 1: text += L"Host" + std::to_wstring(i) + L".*"; break;
      case 2: text += L"Host" + std::to_wstring(i) + L".Hub?.Svc"; break;
      default: text += L"Host" + std::to_wstring(i) + L".Hub.Exact"; break;
    }
  }
  return text;
}

// The address is mapped by the last domain only, so every domain is tried.
void BM_DomainMapLastOf100(benchmark::State& state) {
  Zypadomain domains(HundredDomains().c_str());
  for (auto _ : state) benchmark::DoNotOptimize(domains.IsMapped(L"Host99.Hub.Exact"));
}
BENCHMARK(BM_DomainMapLastOf100);

void BM_DomainMapNoneOf100(benchmark::State& state) {
  // The list is built outside the loop, so only the lookup is timed.
  Zypadomain domains(HundredDomains().c_str());
  // No domain starts with Elsewhere, so none can end the search early.
  for (auto _ : state) benchmark::DoNotOptimize(domains.IsMapped(L"Elsewhere.Hub.Con12"));
}
BENCHMARK(BM_DomainMapNoneOf100);

void BM_DomainMapWithGroups(benchmark::State& state) {
  std::wstring text;
  for (int i = 0; i < 100; ++i) {
    if (i) text += L'|';
    text += L"Host" + std::to_wstring(i) + L".<Hub,Relay>.Con#";
  }
  Zypadomain domains(text.c_str());
  // Aims at the last domain and at the second name in its group.
  for (auto _ : state) benchmark::DoNotOptimize(domains.IsMapped(L"Host99.Relay.Con7"));
}
BENCHMARK(BM_DomainMapWithGroups);

void BM_PatternMatchOne(benchmark::State& state) {
  // A single pattern, built before timing, shows the cost of one match without a list.
  Zypaddr pattern(L"*.Hub?.Con#");
  for (auto _ : state) benchmark::DoNotOptimize(pattern.IsMapped(L"Host.Site.Hub2.Con1234"));
}
BENCHMARK(BM_PatternMatchOne);

}  // namespace

BENCHMARK_MAIN();
