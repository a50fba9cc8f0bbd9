// Speed of the protocol layer: sealing and opening bodies, verifying login tokens, relay
// attestations made and checked one by one or a send batch at a time, replay look-ups.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "peer/security/replaycache.h"
#include "peer/security/store/keystore.h"
#include "peer/security/zypauth.h"
#include "peer/security/zypseal.h"
#include "peer/security/zypsignpool.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Readers {
  // Generates k agreement key pairs and lays their public points end to end in one flat buffer,
  // the form SealTo takes. Each point fills 64 bytes, so reader i starts at offset 64 * i: reader
  // 2 at byte 128. The order of keys and points must stay the same, since a reader is found by its
  // place.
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
  // SealedSize gives the room needed for k readers and a 1024-byte body, so the output is
  // allocated once, outside the timing. The number of bytes really written comes back in len.
  Bytes body(1024, 0x42), out(zypseal::SealedSize(std::uint64_t(k), 1024));
  std::uint64_t len = 0;
  for (auto _ : state) {
    if (zypseal::SealTo(sender, readers.points.data(), std::uint32_t(k), L"Bench.From", L"Bench.To", body.data(),
                        body.size(), out.data(), out.size(), &len) != zypseal::SealOk)
      state.SkipWithError("seal failed");
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()));
}
// Runs once for 1 reader and once for 8; the gap between the two shows what each further reader
// adds to the fixed cost of sealing a body.
BENCHMARK(BM_Seal1KiB)->Arg(1)->Arg(8);

void BM_Open1KiB(benchmark::State& state) {
  const int k = int(state.range(0));
  zypcng::EcdsaP256 sender;
  sender.Generate();
  std::uint8_t senderPt[64];
  // Open takes the sender as a bare public point, so only that is kept for the loop; the private
  // half serves the one SealTo call below.
  sender.ExportPublic(senderPt);
  Readers readers(k);
  Bytes body(1024, 0x42), out(zypseal::SealedSize(std::uint64_t(k), 1024)), plain(1024);
  std::uint64_t len = 0, got = 0;
  std::int64_t when = 0;
  // Sealed once, before the loop: each iteration opens the same bytes. Sender, both names and the
  // reader list must match what Open is given.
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
  // The process id in the folder name keeps two runs at the same time from sharing or deleting
  // each other's key and list files.
  fs::path dir = fs::temp_directory_path() / ("proto-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string clientKey = (dir / "client.key").string(), acl = (dir / "server.acl").string();
  zypcng::EcdsaP256 key;
  key.Generate();
  std::uint8_t point[64];
  key.ExportPublic(point);
  zypcng::SaveIdentity(clientKey.c_str(), key, zypcng::IdProtectNone, true);
  // The listed name and point must match the name and key the client logs in with, because the
  // server knows the client only through this file.
  zypcng::AppendAllowList(acl.c_str(), "Bench.Client", point, nullptr);
  zypauth::HubAuth client, server;
  client.SetIdentity(clientKey.c_str(), false, zypcng::IdProtectNone);
  server.SetAllowList(acl.c_str());
  // Tokens are made ahead, outside the timing, in batches.
  constexpr int kBatch = 512;
  std::vector<std::array<std::uint8_t, 91>> tokens(kBatch);
  std::uint8_t nonce[16];
  // Starting at the end of the batch makes the first iteration fill it. With kBatch 512, tokens
  // are rebuilt at iterations 0, 512, 1024 and so on, so each token is presented to the server
  // once and never repeated.
  int next = kBatch;
  for (auto _ : state) {
    if (next == kBatch) {
      // Pausing keeps the 512 signatures of the client out of the measured time; what remains is
      // verification alone.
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
  // The error_code form is used so that a failed clean-up doesn't throw out of the benchmark.
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_VerifyLogin);

// An origin and a receiver that lists it, for the relay benchmarks.
struct RelayPair {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("relay-bench-" + std::to_string(::getpid()));
  zypauth::HubAuth origin, receiver;
  RelayPair() {
    // The folder must exist before the key and list files are written into it, and both files must
    // be written before SetIdentity and SetAllowList are given their paths.
    std::filesystem::create_directories(dir);
    const std::string keyPath = (dir / "origin.key").string(), acl = (dir / "receiver.acl").string();
    zypcng::EcdsaP256 key;
    key.Generate();
    std::uint8_t point[64];
    key.ExportPublic(point);
    zypcng::SaveIdentity(keyPath.c_str(), key, zypcng::IdProtectNone, true);
    zypcng::AppendAllowList(acl.c_str(), "Bench.Origin", point, nullptr);
    origin.SetIdentity(keyPath.c_str(), false, zypcng::IdProtectNone);
    receiver.SetAllowList(acl.c_str());
    // One by one, 4096 attestations would fill the replay cache within the window; both forms are
    // measured without it.
    receiver.RefuseRelayReplay(false);
  }
  ~RelayPair() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // Messages per Attest call. It sizes both arrays below and is the factor the benchmarks use to
  // turn iterations into messages.
  static constexpr int kMessages = 64;
  // Attest and the verifying benchmark both read this one body, so what is checked is what was
  // attested.
  const std::string body = std::string(200, 'q');
  // Each message has a slot of the largest block size, and lengths holds how much of it is in use.
  // Verification must be given the length, not the slot size.
  std::array<std::array<std::uint8_t, zypauth::kRelayMaxSize>, kMessages> blocks{};
  std::array<std::uint64_t, kMessages> lengths{};
  // 64 attestations: each alone (version 1), or as one send batch.
  bool Attest(bool batched) {
    // The batch isn't handed to AttestRelay, so it has to be created before the first call and
    // stay alive until the sizes are read. The unique_ptr leaves it absent for the single form and
    // destroys it on every return.
    std::unique_ptr<zypauth::RelaySignBatch> batch;
    if (batched) batch = std::make_unique<zypauth::RelaySignBatch>();
    for (int i = 0; i < kMessages; ++i)
      if (origin.AttestRelay(L"Bench.Origin", L"Bench.Origin", L"Bench.Far", L"Ping", body.data(), body.size(),
                             blocks[std::size_t(i)].data(), zypauth::kRelayMaxSize, &lengths[std::size_t(i)]) != 0)
        return false;
    if (!batch) return true;
    // Finish comes before the sizes are read: in the batched form the lengths stored by
    // AttestRelay are replaced by the sizes the finished batch reports, leaf i belonging to the
    // i-th message attested.
    batch->Finish();
    for (int i = 0; i < kMessages; ++i) lengths[std::size_t(i)] = batch->LeafBlockSize(std::size_t(i));
    return batch->LeafSigned(0);
  }
};

// Per message at the origin: Arg 0 signs each message, Arg 1 one signature per batch of 64.
void BM_RelayAttest(benchmark::State& state) {
  RelayPair pair;
  for (auto _ : state)
    if (!pair.Attest(state.range(0) != 0)) state.SkipWithError("attest failed");
  // One iteration attests 64 messages, so 10 iterations count as 640 items and the rate is per
  // message in both forms.
  state.SetItemsProcessed(std::int64_t(state.iterations()) * RelayPair::kMessages);
}
BENCHMARK(BM_RelayAttest)->Arg(0)->Arg(1);

// Per relayed message at a receiver, for the two forms.
void BM_RelayVerify(benchmark::State& state) {
  RelayPair pair;
  wchar_t origin[64];
  for (auto _ : state) {
    // Attestations are made anew for each iteration with the clock stopped; only the 64
    // verifications are timed.
    state.PauseTiming();
    const bool made = pair.Attest(state.range(0) != 0);
    state.ResumeTiming();
    if (!made) state.SkipWithError("attest failed");
    for (int i = 0; i < RelayPair::kMessages; ++i)
      if (pair.receiver.VerifyRelay(L"Bench.Origin", L"Bench.Far", L"Ping", pair.body.data(), pair.body.size(),
                                    pair.blocks[std::size_t(i)].data(), pair.lengths[std::size_t(i)], origin,
                                    64) != 0)
        state.SkipWithError("verify failed");
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * RelayPair::kMessages);
}
BENCHMARK(BM_RelayVerify)->Arg(0)->Arg(1);

// Times look-ups in a cache filled to its limit. One iteration is a hit and a miss together, so
// the reported time covers two look-ups.
void BM_ReplayLookup4096(benchmark::State& state) {
  zypauth::ReplayCache cache;
  std::vector<zypauth::ReplayKey> keys(zypauth::kReplayCacheLimit);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Random keys are in practice all different, which matters because Add ignores a key already
    // present and the cache would end up smaller. The index serves as a rising arrival time.
    zypcng::RandomBytes(keys[i].data(), 32);
    cache.Add(keys[i], std::int64_t(i));
  }
  zypauth::ReplayKey absent;
  zypcng::RandomBytes(absent.data(), 32);
  std::size_t i = 0;
  for (auto _ : state) {
    // The mask walks the keys in turn and wraps: i = 4095 reads the last of 4096, i = 4096 reads
    // key 0 again. It relies on the limit being at least 4096, and covers all keys only when it is
    // exactly that.
    bool hit = cache.Contains(keys[i++ & 4095]);
    bool miss = cache.Contains(absent);
    // The results are otherwise unused; without this the compiler could drop the look-ups.
    benchmark::DoNotOptimize(hit);
    benchmark::DoNotOptimize(miss);
  }
}
BENCHMARK(BM_ReplayLookup4096);

}  // namespace

BENCHMARK_MAIN();
