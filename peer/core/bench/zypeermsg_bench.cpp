// Build, image and rebuild a small named message; match a name against 100 map patterns.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "halvex/alloc.h"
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

// What one message costs on the small-block heap: blocks and bytes of size classes, counted over
// 10,000 messages held at once, made one after another on one thread. Arg 0 is the runtime
// benchmark's small message, 1 the quote update above (longer addresses and name).
static void BM_MsgFootprint(benchmark::State& state) {
  static const char payload[] = "px=1";
  static const char quote[] = "price=101.25;qty=300";
  const bool small = state.range(0) == 0;
  constexpr int kCount = 10000;
  double blocks = 0, bytes = 0;
  for (auto _ : state) {
    std::vector<ZypeerMsg*> held;
    held.reserve(kCount);
    std::size_t b0 = 0, s0 = 0, b1 = 0, s1 = 0;
    if (!hvx::HeapCensus(b0, s0)) {
      state.SkipWithError("no small-block heap to count");
      return;
    }
    for (int i = 0; i < kCount; ++i)
      held.push_back(small ? new ZypeerMsg(L"Host.Hub", L"Host.Hub", L"Tick", payload, sizeof payload)
                           : new ZypeerMsg(L"Host.Hub.Chart1", L"Host.Store", L"QuoteUpdate", quote, sizeof quote));
    hvx::HeapCensus(b1, s1);
    for (ZypeerMsg* m : held) delete m;
    blocks = static_cast<double>(b1 - b0) / kCount;
    bytes = static_cast<double>(s1 - s0) / kCount;
  }
  state.counters["blocks_per_msg"] = blocks;
  state.counters["bytes_per_msg"] = bytes;
}
BENCHMARK(BM_MsgFootprint)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

// The small message of the runtime benchmark, built and freed on one thread.
static void BM_BuildSmall(benchmark::State& state) {
  static const char payload[] = "px=1";
  for (auto _ : state) {
    auto* m = new ZypeerMsg(L"Host.Hub", L"Host.Hub", L"Tick", payload, sizeof payload);
    benchmark::DoNotOptimize(m);
    delete m;
  }
}
BENCHMARK(BM_BuildSmall);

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
