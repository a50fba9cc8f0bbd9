// Build, image and rebuild a small named message; match a name against 100 map patterns.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "peer/core/zypeermsg.h"

static void BM_BuildImageRebuild(benchmark::State& state) {
  const char payload[] = "price=101.25;qty=300";
  for (auto _ : state) {
    ZypeerMsg m(L"Host.Hub.Chart1", L"Host.Store", L"QuoteUpdate", payload, sizeof payload);
    std::uint32_t n = m.PrepareZypiomage();
    std::unique_ptr<ZypeerMsg> back(ZypeerMsg::FromBytes(m.Zypiomage(), n));
    benchmark::DoNotOptimize(back->DataSize());
  }
}
BENCHMARK(BM_BuildImageRebuild);

static void BM_Build(benchmark::State& state) {
  const char payload[] = "price=101.25;qty=300";
  for (auto _ : state) {
    ZypeerMsg m(L"Host.Hub.Chart1", L"Host.Store", L"QuoteUpdate", payload, sizeof payload);
    benchmark::DoNotOptimize(m.c_name());
  }
}
BENCHMARK(BM_Build);

static void BM_Image(benchmark::State& state) {
  const char payload[] = "price=101.25;qty=300";
  ZypeerMsg m(L"Host.Hub.Chart1", L"Host.Store", L"QuoteUpdate", payload, sizeof payload);
  std::uint32_t n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(n = m.PrepareZypiomage());
  state.counters["image_bytes"] = n;
}
BENCHMARK(BM_Image);

static void BM_Rebuild(benchmark::State& state) {
  const char payload[] = "price=101.25;qty=300";
  ZypeerMsg m(L"Host.Hub.Chart1", L"Host.Store", L"QuoteUpdate", payload, sizeof payload);
  std::uint32_t n = m.PrepareZypiomage();
  std::vector<std::uint8_t> img(reinterpret_cast<std::uint8_t*>(m.Zypiomage()),
                                reinterpret_cast<std::uint8_t*>(m.Zypiomage()) + n);
  for (auto _ : state) {
    std::unique_ptr<ZypeerMsg> back(ZypeerMsg::FromBytes(img.data(), img.size()));
    benchmark::DoNotOptimize(back.get());
  }
}
BENCHMARK(BM_Rebuild);

// The worst case of a map walk: the name matches only the last of 100 patterns.
static void BM_MatchName100(benchmark::State& state) {
  std::vector<std::wstring> patterns;
  for (int i = 0; i < 99; ++i) patterns.push_back(L"Chart" + std::to_wstring(i) + L"*");
  patterns.push_back(L"Quote#.Upd?te*");
  ZypeerMsg m(L"Quote42.Update.Last");
  for (auto _ : state) {
    int hit = -1;
    for (std::size_t i = 0; i < patterns.size(); ++i)
      if (m.Map_MatchName(patterns[i].c_str())) {
        hit = static_cast<int>(i);
        break;
      }
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(BM_MatchName100);

BENCHMARK_MAIN();
