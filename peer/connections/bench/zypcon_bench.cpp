// Speed of the frame layer (resynchronising through noise, the frame cipher on 32 KiB frames) and
// of the in-process transport between two hubs (small messages one way; 100,000 each way under
// forced receive holds, checked for loss and order).
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "peer/connections/codec/zypeeriogcm.h"
#include "peer/connections/codec/zypframe.h"
#include "peer/connections/transports/zypeercondmx.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/zypeerhub.h"
#include "peer/core/zypeermaps.h"
#include "peer/core/zypeermsg.h"
#include "peer/testing/peertest.h"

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
  // Each counted byte is sealed once and opened once, two passes of the cipher: compare the rate with
  // about half of the one-direction figure of `openssl speed -evp aes-256-gcm` at 16 KiB blocks.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * n);
}
BENCHMARK(BM_GcmSealOpen32KiB);

namespace {

template <typename F>
bool WaitFor(F f, int boundMs = 60000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  while (!f()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

class BenchHub : public ZypeerHub {
 public:
  explicit BenchHub(const wchar_t* addr) : ZypeerHub(addr) {
    RequireAuth(false);
    RequireSeal(false);
  }
};

// Counts "M" messages; with `order` set it also checks that none overtakes an earlier one of the
// same or a lower priority value (sequence numbers are posted in order, priority = seq * 7 % 4).
class Counter : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(Counter, ZypeerTarget)
 public:
  explicit Counter(ZypeerTarget* parent) : ZypeerTarget(parent, 1) {}
  int On_M(ZypeerMsg* m) {
    std::uint32_t seq = 0;
    if (m->DataSize() >= sizeof seq) std::memcpy(&seq, m->Data(), sizeof seq);
    if (order) {
      const unsigned p = m->Priority() & 3u;
      // Next expected sequence number of priority p: the smallest seq >= next[p] with that priority.
      if (seq != expect[p]) bad.store(true);
      for (unsigned q = 0; q < p; ++q)
        if (expect[q] < limit && expect[q] < seq) bad.store(true);
      expect[p] = Following(seq, p);
    }
    count.fetch_add(1, std::memory_order_release);
    return 1;
  }
  void Reset(std::uint32_t n) {
    limit = n;
    for (unsigned p = 0; p < 4; ++p) expect[p] = Following(0xFFFFFFFFu, p);
    count.store(0);
    bad.store(false);
  }
  std::uint32_t Following(std::uint32_t after, unsigned p) const {
    std::uint32_t s = after + 1;
    while (s < limit && (s * 7) % 4 != p) ++s;
    return s < limit ? s : limit;
  }
  bool order = false;
  std::uint32_t limit = 0;
  std::array<std::uint32_t, 4> expect{};
  std::atomic<std::uint32_t> count{0};
  std::atomic<bool> bad{false};
};

// Two running hubs "A" and "B" linked by an in-process pair.
struct DmxLink {
  BenchHub a{L"A"}, b{L"B"};
  std::thread ta, tb;
  std::unique_ptr<Counter> atA, atB;
  ZypeerConDmx* client = nullptr;
  bool up = false;

  DmxLink() {
    StartupZypmsg(8);
    tb = b.SpawnHub();
    ta = a.SpawnHub();
    atA = std::make_unique<Counter>(&a);
    atB = std::make_unique<Counter>(&b);
    ZypeerCon* svc = ZypeerConDmx::ServiceFactory(L"Svc", L"Bench");
    svc->SetZypadomain(L"*");  // any hub may log in
    if (b.PostZypeerCon(svc) != nullptr) return;
    client = ZypeerConDmx::ClientFactory(L"B", L"Bench");
    client->SetRestartDelay(200);
    if (a.PostZypeerCon(client) != nullptr) return;
    up = WaitFor([&] { return client->HasState(0x20); }, 10000);
    // The accepted side logs in a moment later; one round trip settles it.
    up = up && Send(a, L"A", L"B", *atB, 1, 1, false);
  }
  ~DmxLink() {
    atA.reset();
    atB.reset();
    peertest::CloseHubPair(a, b, ta, tb);
    CleanupZypmsg();
  }
  // Posts n messages from `from` to the hub `dst`, at most `window` outstanding; true when all
  // arrived.
  static bool Send(ZypeerHub& from, const wchar_t* src, const wchar_t* dst, Counter& far, std::uint32_t n,
                   std::uint32_t window, bool prioritised) {
    far.Reset(n);
    for (std::uint32_t seq = 0; seq < n; ++seq) {
      if (seq - far.count.load(std::memory_order_acquire) >= window &&
          !WaitFor([&] { return seq - far.count.load(std::memory_order_acquire) < window; }))
        return false;
      auto* m = new ZypeerMsg(src, dst, L"M", &seq, sizeof seq);
      if (prioritised) m->SetPriority(static_cast<unsigned char>((seq * 7) % 4));
      if (from.PostZypeerMsg(m) != nullptr) return false;
    }
    return WaitFor([&] { return far.count.load() == n; });
  }
};

}  // namespace

BEGIN_ZYPEER_MSGMAP(Counter)
  ZYP_ON_MSG(L"M", On_M)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(Counter) END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(Counter) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(Counter) END_ZYPEER_CONMAP()

// Small messages (4 data bytes) one way from a target of hub A to one of hub B.
static void BM_DmxOneWaySmallMessages(benchmark::State& state) {
  const auto n = static_cast<std::uint32_t>(state.range(0));
  DmxLink link;
  if (!link.up) {
    state.SkipWithError("link did not come up");
    return;
  }
  for (auto _ : state) {
    if (!DmxLink::Send(link.a, L"A", L"B", *link.atB, n, 20000, false)) {
      state.SkipWithError("messages lost or stalled");
      break;
    }
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * n);
}
BENCHMARK(BM_DmxOneWaySmallMessages)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with the messages made before the clock runs: what the link and the two hubs carry
// when the posting thread only posts (making a message costs its poster a few microseconds).
static void BM_DmxOneWayPrebuilt(benchmark::State& state) {
  const auto n = static_cast<std::uint32_t>(state.range(0));
  DmxLink link;
  if (!link.up) {
    state.SkipWithError("link did not come up");
    return;
  }
  std::vector<ZypeerMsg*> made(n);
  for (auto _ : state) {
    state.PauseTiming();
    for (std::uint32_t seq = 0; seq < n; ++seq) made[seq] = new ZypeerMsg(L"A", L"B", L"M", &seq, sizeof seq);
    link.atB->Reset(n);
    state.ResumeTiming();
    auto& far = *link.atB;
    std::uint32_t posted = 0;
    for (; posted < n; ++posted) {
      // The same window as above: the process-wide queue budget refuses an unbounded flood.
      if (posted - far.count.load(std::memory_order_acquire) >= 20000 &&
          !WaitFor([&] { return posted - far.count.load(std::memory_order_acquire) < 20000; }))
        break;
      if (ZypeerMsg* back = link.a.PostZypeerMsg(made[posted])) {
        delete back;
        ++posted;
        break;
      }
    }
    if (posted < n) {
      for (std::uint32_t seq = posted; seq < n; ++seq) delete made[seq];
      state.SkipWithError("post refused or stalled");
      break;
    }
    if (!WaitFor([&] { return far.count.load() == n; })) {
      state.SkipWithError("messages lost or stalled");
      break;
    }
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * n);
}
BENCHMARK(BM_DmxOneWayPrebuilt)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// 100,000 messages each way at once, four priorities, with the budget marks lowered so that the
// receivers hold; fails when a message is lost or overtakes an earlier one of the same or a lower
// priority value. Reports the holds counted.
static void BM_DmxTwoWayUnderHolds(benchmark::State& state) {
  constexpr std::uint32_t kCount = 100000;
  DmxLink link;
  if (!link.up) {
    state.SkipWithError("link did not come up");
    return;
  }
  link.atA->order = link.atB->order = true;
  const std::uint32_t high0 = GetZypmsgBudgetHigh(), low0 = GetZypmsgBudgetLow();
  SetZypmsgBudgetMarks(3000, 1000);  // the window below presses it now and then
  const std::uint32_t held0 = GetZypmsgHeldCount();
  for (auto _ : state) {
    std::atomic<bool> okAB{false}, okBA{false};
    std::thread ab([&] { okAB = DmxLink::Send(link.a, L"A", L"B", *link.atB, kCount, 4000, true); });
    std::thread ba([&] { okBA = DmxLink::Send(link.b, L"B", L"A", *link.atA, kCount, 4000, true); });
    ab.join();
    ba.join();
    if (!okAB || !okBA || link.atA->bad || link.atB->bad) {
      state.SkipWithError("messages lost, stalled or out of order");
      break;
    }
  }
  SetZypmsgBudgetMarks(high0, low0);
  state.counters["holds"] = double(GetZypmsgHeldCount() - held0);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * 2 * kCount);
}
BENCHMARK(BM_DmxTwoWayUnderHolds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

BENCHMARK_MAIN();
