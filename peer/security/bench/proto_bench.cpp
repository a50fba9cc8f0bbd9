// Speed of the protocol layer: sealing and opening bodies, verifying login tokens, replay look-ups.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "peer/security/replaycache.h"
#include "peer/security/store/keystore.h"
#include "peer/security/zypauth.h"
#include "peer/security/zypseal.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Readers {
  std::vector<zypcng::EcdhP256> keys;
  Bytes points;
  explicit Readers(int k) : keys(std::size_t(k)), points(std::size_t(64 * k)) {
    for (int i = 0; i < k; ++i) {
      keys[std::size_t(i)].Generate();
      keys[std::size_t(i)].ExportPublic(points.data() + 64 * i);
    }
  }
};

void BM_Seal1KiB(benchmark::State& state) {
  const int k = int(state.range(0));
  zypcng::EcdsaP256 sender;
  sender.Generate();
  Readers readers(k);
  Bytes body(1024, 0x42), out(zypseal::SealedSize(std::uint64_t(k), 1024));
  std::uint64_t len = 0;
  for (auto _ : state) {
    if (zypseal::SealTo(sender, readers.points.data(), std::uint32_t(k), L"Bench.From", L"Bench.To", body.data(),
                        body.size(), out.data(), out.size(), &len) != zypseal::SealOk)
      state.SkipWithError("seal failed");
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()));
}
BENCHMARK(BM_Seal1KiB)->Arg(1)->Arg(8);

void BM_Open1KiB(benchmark::State& state) {
  const int k = int(state.range(0));
  zypcng::EcdsaP256 sender;
  sender.Generate();
  std::uint8_t senderPt[64];
  sender.ExportPublic(senderPt);
  Readers readers(k);
  Bytes body(1024, 0x42), out(zypseal::SealedSize(std::uint64_t(k), 1024)), plain(1024);
  std::uint64_t len = 0, got = 0;
  std::int64_t when = 0;
  zypseal::SealTo(sender, readers.points.data(), std::uint32_t(k), L"Bench.From", L"Bench.To", body.data(),
                  body.size(), out.data(), out.size(), &len);
  // The last reader's slot: the slowest to find.
  const zypcng::EcdhP256& reader = readers.keys.back();
  for (auto _ : state) {
    if (zypseal::Open(reader, senderPt, L"Bench.From", L"Bench.To", out.data(), len, plain.data(), plain.size(), &got,
                      &when) != zypseal::SealOk)
      state.SkipWithError("open failed");
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()));
}
BENCHMARK(BM_Open1KiB)->Arg(1)->Arg(8);

// Full login verification at a hub: allow-list look-up, window, nonce cache, signature, admission.
void BM_VerifyLogin(benchmark::State& state) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("proto-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string clientKey = (dir / "client.key").string(), acl = (dir / "server.acl").string();
  zypcng::EcdsaP256 key;
  key.Generate();
  std::uint8_t point[64];
  key.ExportPublic(point);
  zypcng::SaveIdentity(clientKey.c_str(), key, zypcng::IdProtectNone, true);
  zypcng::AppendAllowList(acl.c_str(), "Bench.Client", point, nullptr);
  zypauth::HubAuth client, server;
  client.SetIdentity(clientKey.c_str(), false, zypcng::IdProtectNone);
  server.SetAllowList(acl.c_str());
  // Tokens are made ahead, outside the timing, in batches.
  constexpr int kBatch = 512;
  std::vector<std::array<std::uint8_t, 91>> tokens(kBatch);
  std::uint8_t nonce[16];
  int next = kBatch;
  for (auto _ : state) {
    if (next == kBatch) {
      state.PauseTiming();
      for (auto& t : tokens) client.BuildLogin(L"Bench.Client", L"Bench.Server", t.data(), t.size(), nonce);
      next = 0;
      state.ResumeTiming();
    }
    if (server.VerifyLogin(L"Bench.Client", L"Bench.Server", tokens[std::size_t(next++)].data(), 91, nonce) !=
        zypauth::AuthOk)
      state.SkipWithError("verify failed");
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()));
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_VerifyLogin);

void BM_ReplayLookup4096(benchmark::State& state) {
  zypauth::ReplayCache cache;
  std::vector<zypauth::ReplayKey> keys(zypauth::kReplayCacheLimit);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    zypcng::RandomBytes(keys[i].data(), 32);
    cache.Add(keys[i], std::int64_t(i));
  }
  zypauth::ReplayKey absent;
  zypcng::RandomBytes(absent.data(), 32);
  std::size_t i = 0;
  for (auto _ : state) {
    bool hit = cache.Contains(keys[i++ & 4095]);
    bool miss = cache.Contains(absent);
    benchmark::DoNotOptimize(hit);
    benchmark::DoNotOptimize(miss);
  }
}
BENCHMARK(BM_ReplayLookup4096);

}  // namespace

BENCHMARK_MAIN();
