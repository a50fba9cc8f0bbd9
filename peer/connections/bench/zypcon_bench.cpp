// Speed of the frame layer: resynchronising through noise and the frame cipher on 32 KiB frames.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "peer/connections/codec/zypeeriogcm.h"
#include "peer/connections/codec/zypframe.h"

static void BM_ResyncThrough1MiBNoise(benchmark::State& state) {
  std::vector<std::uint8_t> noise(1 << 20);
  std::mt19937 rng(1);
  for (auto& b : noise) b = std::uint8_t(rng());
  std::vector<std::uint8_t> frame(64, 0x33);
  zypframe::WriteHead(frame.data(), 64, 0);
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    zypframe::FrameReader r;
    r.Feed(noise.data(), noise.size());
    r.Feed(frame.data(), frame.size());
    while (r.Next(out) == zypframe::FrameReader::Result::kFrame) {
    }
    benchmark::DoNotOptimize(r.Skipped());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(noise.size()));
}
BENCHMARK(BM_ResyncThrough1MiBNoise)->Unit(benchmark::kMillisecond);

static void BM_GcmSealOpen32KiB(benchmark::State& state) {
  std::uint8_t key[32] = {1, 2, 3};
  ZypeerioGcm a, b;
  a.SetKey(key, 32, 1, 0);
  b.SetKey(key, 32, 0, 0);
  const std::int64_t n = 32 * 1024;
  std::vector<std::uint8_t> clear(n, 0x5A), sealed(n + 28), opened(n);
  std::uint8_t head[8];
  zypframe::WriteHead(head, std::uint32_t(n + 28 + 8), 0);
  for (auto _ : state) {
    if (!a.Encrypt(clear.data(), sealed.data(), n, head, 8) || !b.Decrypt(sealed.data(), n + 28, opened.data(), head, 8))
      state.SkipWithError("cipher failed");
  }
  // Bytes sealed and opened: compare with twice the single-direction figure of the library's own speed test.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * n);
}
BENCHMARK(BM_GcmSealOpen32KiB);

BENCHMARK_MAIN();
