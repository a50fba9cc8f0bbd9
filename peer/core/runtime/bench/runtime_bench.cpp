// Runtime speed: post-to-handler throughput through one pump and through four (messages built in
// the timed loop, as a sender really does, and a prebuilt row), system-notice batch throughput,
// post-to-handler latency into an idle pump, the memory a queued message takes, and the
// eight-poster count check at full size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <unistd.h>
#include <thread>
#include <vector>

#include "halvex/alloc.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/zypeermsg.h"
#include "peer/core/zypeertarget.h"
#include "platform/sync.h"

namespace {

using Clock = std::chrono::steady_clock;

class Counter : public ZypeerTarget {
 public:
  const wchar_t* GetZypaddrHub() override { return L"Host.Hub"; }
  int On_ZypeerSys(unsigned int, unsigned short, std::uint64_t, std::int64_t, void*, ZYP_SYSHANDLERINFO*) override {
    Handled();
    return 1;
  }
  int On_ZypeerMsg(const wchar_t*, unsigned int, unsigned short, ZypeerMsg*, void*, ZYP_MSGHANDLERINFO*) override {
    if (stamp) last.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    Handled();
    return 1;
  }
  // Counts a message; the one that reaches the awaited count wakes the timing thread.
  void Handled() {
    if (count.fetch_add(1, std::memory_order_seq_cst) + 1 == awaited.load(std::memory_order_seq_cst)) count.notify_all();
  }
  std::atomic<std::uint64_t> count{0};
  std::atomic<std::uint64_t> awaited{0};
  std::atomic<std::int64_t> last{0};
  bool stamp = false;
};

ZypeerMsg* Small() {
  static const char payload[] = "px=1";
  return new ZypeerMsg(L"Host.Hub", L"Host.Hub", L"Tick", payload, sizeof payload);
}

// A hub thread plus n ordinary pump threads, each pumping until told to stop.
struct Rig {
  explicit Rig(int pumps) : counters(static_cast<std::size_t>(pumps)) {
    CleanupZypmsg();
    StartupZypmsg(4);
    plat::Event ready(true, false);
    hubThread = std::thread([&] {
      hub = CreateZypmsgHub(L"Host.Hub", &hubTarget, 64, 8);
      ready.Set();
      Loop();
      CloseZypmsgHub();
    });
    ready.Wait();
    for (int i = 0; i < pumps; ++i) {
      plat::Event up(true, false);
      std::atomic<std::uint32_t> id{0};
      threads.emplace_back([&, i] {
        id = CreateZypmsgPump(hub, L"Worker", &counters[static_cast<std::size_t>(i)]);
        up.Set();
        Loop();
        CloseZypmsgPump();
      });
      up.Wait();
      ids.push_back(id.load());
    }
  }
  ~Rig() {
    for (std::uint32_t id : ids) SignalZypmsgPump(id, 1);
    for (auto& t : threads) t.join();
    SignalZypmsgPump(hub, 1);
    hubThread.join();
    CleanupZypmsg();
  }
  static void Loop() {
    std::uint32_t sig = 0;
    for (;;) {
      PumpZypmsg(1000, sig);
      if (sig == 1) return;
    }
  }
  Counter hubTarget;
  std::vector<Counter> counters;
  std::vector<std::uint32_t> ids;
  std::vector<std::thread> threads;
  std::thread hubThread;
  std::uint32_t hub = 0;
};

// Throughput rows: the timing thread blocks until the handler that reaches the count wakes it, as
// the anchor's main thread blocks in its join: a thread that spun, or woke every few microseconds to
// look, beside posters and pumps would take a core from them on a busy machine. The latency rows
// spin, so that the gap before the next post is the one asked for.
void WaitCount(Counter& c, std::uint64_t n, bool spin = false) {
  if (spin) {
    while (c.count.load(std::memory_order_acquire) < n) std::this_thread::yield();
    return;
  }
  // Set before the count is read: either this sees the count reached, or the handler that reaches
  // it sees the mark and wakes this.
  c.awaited.store(n, std::memory_order_seq_cst);
  for (std::uint64_t v = c.count.load(std::memory_order_seq_cst); v < n; v = c.count.load(std::memory_order_seq_cst))
    c.count.wait(v, std::memory_order_seq_cst);
}

// Posters between rounds block on the round counter: one that finished its share early and spun
// meanwhile would take a core from the pumps still at work (the anchor's senders simply end).
void WaitRound(std::atomic<std::uint64_t>& round, std::uint64_t v, const std::atomic<bool>& quit) {
  for (std::uint64_t seen = round.load(std::memory_order_acquire); seen < v && !quit.load(std::memory_order_acquire);
       seen = round.load(std::memory_order_acquire))
    round.wait(seen, std::memory_order_acquire);
}
void NextRound(std::atomic<std::uint64_t>& round) {
  round.fetch_add(1, std::memory_order_acq_rel);
  round.notify_all();
}

// posters threads (kept for the whole run), each building a batch of messages and then, on the
// start signal, posting it to its own pump; the time runs from the start signal until every pump
// has handled its batch. Each poster builds its own messages, as real senders do, so the pumps
// free memory of several threads rather than all of one.
// With sys, the posters post system notices (no message to build or free): the runtime's own cost.
void Throughput(benchmark::State& state, int posters, bool sys = false) {
  constexpr std::size_t kBatch = 10000;  // per poster: four batches stay under the budget
  Rig rig(posters);
  const std::size_t n = static_cast<std::size_t>(posters);
  std::vector<std::vector<ZypeerMsg*>> msgs(n);
  std::atomic<std::uint64_t> build{0}, go{0};
  std::atomic<int> built{0}, done{0};
  std::atomic<bool> quit{false};
  auto waitFor = [&](std::atomic<std::uint64_t>& a, std::uint64_t v) { WaitRound(a, v, quit); };
  std::vector<std::thread> ts;
  for (std::size_t p = 0; p < n; ++p) {
    ts.emplace_back([&, p] {
      for (std::uint64_t round = 1;; ++round) {
        waitFor(build, round);
        if (quit.load()) return;
        msgs[p].clear();
        if (!sys)
          for (std::size_t i = 0; i < kBatch; ++i) msgs[p].push_back(Small());
        built.fetch_add(1, std::memory_order_acq_rel);
        waitFor(go, round);
        if (quit.load()) return;
        if (sys) {
          for (std::size_t i = 0; i < kBatch; ++i) PostZypmsg(rig.ids[p], 100, i, 0);
        } else {
          for (ZypeerMsg* m : msgs[p]) PostZypmsg(m, rig.ids[p], false);
        }
        done.fetch_add(1, std::memory_order_acq_rel);
      }
    });
  }
  std::uint64_t total = 0;
  for (auto _ : state) {
    built.store(0);
    done.store(0);
    NextRound(build);
    while (built.load() < posters) std::this_thread::yield();
    std::vector<std::uint64_t> base;
    for (auto& c : rig.counters) base.push_back(c.count.load());
    const auto start = Clock::now();
    NextRound(go);
    for (std::size_t p = 0; p < n; ++p) WaitCount(rig.counters[p], base[p] + kBatch);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    while (done.load() < posters) std::this_thread::yield();
    total += kBatch * n;
  }
  quit.store(true);
  NextRound(build);
  NextRound(go);
  for (auto& t : ts) t.join();
  state.SetItemsProcessed(static_cast<std::int64_t>(total));
}

// Messages made before the clock runs: the runtime's share of the path.
void BM_PostToHandler_OnePump_Prebuilt(benchmark::State& state) { Throughput(state, 1); }
BENCHMARK(BM_PostToHandler_OnePump_Prebuilt)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_PostToHandler_FourPumps_Prebuilt(benchmark::State& state) { Throughput(state, 4); }
BENCHMARK(BM_PostToHandler_FourPumps_Prebuilt)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The whole path as a sender pays it: each poster thread builds every message inside the timed
// loop and posts it to its own pump; the time runs from the start signal until every pump has
// handled all of its messages. A poster that finds the budget pressed sleeps until it is relieved,
// as real senders must (the queue refuses more than 50,000 items); budget_waits counts those sleeps.
void BuiltInLoop(benchmark::State& state, int posters) {
  constexpr std::uint64_t kEach = 100000;
  Rig rig(posters);
  const std::size_t n = static_cast<std::size_t>(posters);
  std::atomic<std::uint64_t> go{0};
  std::atomic<int> done{0};
  std::atomic<bool> quit{false};
  std::atomic<std::uint64_t> waits{0};
  std::vector<std::thread> ts;
  for (std::size_t p = 0; p < n; ++p) {
    ts.emplace_back([&, p] {
      for (std::uint64_t round = 1;; ++round) {
        WaitRound(go, round, quit);
        if (quit.load()) return;
        static const char payload[] = "px=1";
        for (std::uint64_t i = 0; i < kEach; ++i) {
          if ((i & 255) == 0 && ZypmsgBudgetPressed()) {
            waits.fetch_add(1, std::memory_order_relaxed);
            WaitZypmsgBudget(60000);
          }
          PostZypmsg(new ZypeerMsg(L"Host.Hub", L"Host.Hub", L"Tick", payload, sizeof payload), rig.ids[p], false);
        }
        done.fetch_add(1, std::memory_order_acq_rel);
      }
    });
  }
  std::uint64_t total = 0;
  for (auto _ : state) {
    done.store(0);
    std::vector<std::uint64_t> base;
    for (auto& c : rig.counters) base.push_back(c.count.load());
    const auto start = Clock::now();
    NextRound(go);
    for (std::size_t p = 0; p < n; ++p) WaitCount(rig.counters[p], base[p] + kEach);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    while (done.load() < posters) std::this_thread::yield();
    total += kEach * n;
  }
  quit.store(true);
  NextRound(go);
  for (auto& t : ts) t.join();
  state.SetItemsProcessed(static_cast<std::int64_t>(total));
  state.counters["budget_waits"] = static_cast<double>(waits.load());
}

void BM_PostToHandler_OnePump(benchmark::State& state) { BuiltInLoop(state, 1); }
BENCHMARK(BM_PostToHandler_OnePump)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_PostToHandler_FourPumps(benchmark::State& state) { BuiltInLoop(state, 4); }
BENCHMARK(BM_PostToHandler_FourPumps)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The two halves on one thread: posting 10,000 pre-built messages to the thread's own pump, and
// the pump loop dispatching them (handler, release, message freed).
void BM_PostHalf(benchmark::State& state) {
  Rig rig(0);
  Counter c;
  CreateZypmsgPump(rig.hub, L"Self", &c);
  const std::uint32_t me = plat::thread_id();
  std::vector<ZypeerMsg*> msgs;
  std::uint64_t total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    msgs.clear();
    for (int i = 0; i < 10000; ++i) msgs.push_back(Small());
    state.ResumeTiming();
    for (ZypeerMsg* m : msgs) PostZypmsg(m, me, false);
    state.PauseTiming();
    std::uint32_t sig = 0;
    while (PumpZypmsg(0, sig) == 2) {
    }
    state.ResumeTiming();
    total += msgs.size();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(total));
  CloseZypmsgPump();
}
BENCHMARK(BM_PostHalf)->Unit(benchmark::kMillisecond);

void BM_DispatchHalf(benchmark::State& state) {
  Rig rig(0);
  Counter c;
  CreateZypmsgPump(rig.hub, L"Self", &c);
  const std::uint32_t me = plat::thread_id();
  std::uint64_t total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 10000; ++i) PostZypmsg(Small(), me, false);
    state.ResumeTiming();
    std::uint32_t sig = 0;
    while (PumpZypmsg(0, sig) == 2) {
    }
    total += 10000;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(total));
  CloseZypmsgPump();
}
BENCHMARK(BM_DispatchHalf)->Unit(benchmark::kMillisecond);

// The same with messages built on another thread, as in real traffic: the pump then frees memory
// that another thread allocated.
void BM_DispatchHalf_ForeignMessages(benchmark::State& state) {
  Rig rig(0);
  Counter c;
  CreateZypmsgPump(rig.hub, L"Self", &c);
  const std::uint32_t me = plat::thread_id();
  std::uint64_t total = 0;
  std::vector<ZypeerMsg*> msgs;
  for (auto _ : state) {
    state.PauseTiming();
    msgs.clear();
    std::thread([&] {
      for (int i = 0; i < 10000; ++i) msgs.push_back(Small());
    }).join();
    for (ZypeerMsg* m : msgs) PostZypmsg(m, me, false);
    state.ResumeTiming();
    std::uint32_t sig = 0;
    while (PumpZypmsg(0, sig) == 2) {
    }
    total += 10000;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(total));
  CloseZypmsgPump();
}
BENCHMARK(BM_DispatchHalf_ForeignMessages)->Unit(benchmark::kMillisecond);

// Batches of 10,000 system notices per poster (no message to build or free): the throughput of the
// runtime's own queue and dispatch.
void BM_SysNoticeBatchThroughput_OnePump(benchmark::State& state) { Throughput(state, 1, true); }
BENCHMARK(BM_SysNoticeBatchThroughput_OnePump)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_SysNoticeBatchThroughput_FourPumps(benchmark::State& state) { Throughput(state, 4, true); }
BENCHMARK(BM_SysNoticeBatchThroughput_FourPumps)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// One message at a time into an idle pump: time from the post to the handler's first line, one
// sample per message, reported as percentiles.
void BM_PostToHandlerLatency_IdlePump(benchmark::State& state) {
  Rig rig(1);
  Counter& c = rig.counters[0];
  c.stamp = true;
  std::vector<double> samples;
  for (auto _ : state) {
    state.PauseTiming();
    ZypeerMsg* m = Small();
    const std::uint64_t before = c.count.load();
    // Gap before the post: 200 us lets the pump fall asleep on its event; 35 us finds it in the
    // yielding part of its spin, 5 us in the pausing part.
    const auto until = Clock::now() + std::chrono::microseconds(state.range(0));
    while (Clock::now() < until) {
    }
    state.ResumeTiming();
    const auto t0 = Clock::now();
    PostZypmsg(m, rig.ids[0], false);
    WaitCount(c, before + 1, true);
    samples.push_back(static_cast<double>(c.last.load() - t0.time_since_epoch().count()) / 1000.0);
  }
  std::sort(samples.begin(), samples.end());
  if (!samples.empty()) {
    state.counters["p50_us"] = samples[samples.size() / 2];
    state.counters["p90_us"] = samples[samples.size() * 9 / 10];
    state.counters["p99_us"] = samples[samples.size() * 99 / 100];
  }
}
BENCHMARK(BM_PostToHandlerLatency_IdlePump)->Arg(200)->Arg(35)->Arg(5)->Iterations(5000)->Unit(benchmark::kMicrosecond);

std::size_t RssBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Memory of queued small messages. The queue refuses more than 50,000 items, so the pump is filled
// to near that limit and the figure for 1,000,000 is scaled from it. Resident memory grows by whole
// pages, 2 MiB ones where the heap gets huge pages: one such page only partly used at the end of the
// fill adds up to 43 bytes a message when 49,000 are scaled to a million, though a million queued
// would leave the same few pages partly used. So the resident cost a message is the slope of the
// resident size over the fill (least squares over a sample every 500 posts); the figure from the
// end of the fill alone is kept beside it (`fill_*`). The heap's own count of the blocks made
// (message and queue item, in their size classes) is the exact share; the last counter checks the
// scaling with 1,000,000 of the same messages built and held at once. MB are 10^6 bytes, MiB 2^20.
void BM_QueuedMemory(benchmark::State& state) {
  for (auto _ : state) {
    Rig rig(0);
    Counter c;
    CreateZypmsgPump(rig.hub, L"Self", &c);
    const std::uint32_t me = plat::thread_id();
    const std::uint32_t n = GetZypmsgBudgetMax() - 1000;  // room for the hub's own items
    constexpr std::uint32_t kSampleEvery = 500;
    std::size_t blocks0 = 0, bytes0 = 0, blocks1 = 0, bytes1 = 0;
    const bool census = hvx::HeapCensus(blocks0, bytes0);
    const std::size_t before = RssBytes();
    std::vector<std::pair<double, double>> samples;  // (queued, resident bytes)
    for (std::uint32_t i = 0; i < n; ++i) {
      PostZypmsg(Small(), me, false);
      if ((i + 1) % kSampleEvery == 0) samples.emplace_back(i + 1, static_cast<double>(RssBytes()));
    }
    const std::size_t queued = RssBytes();
    state.counters["queued"] = static_cast<double>(GetZypmsgCount(me));
    double mx = 0, my = 0;
    for (auto [x, y] : samples) mx += x, my += y;
    mx /= static_cast<double>(samples.size());
    my /= static_cast<double>(samples.size());
    double sxy = 0, sxx = 0;
    for (auto [x, y] : samples) sxy += (x - mx) * (y - my), sxx += (x - mx) * (x - mx);
    const double per = sxy / sxx;
    state.counters["B_per_queued_msg"] = per;
    state.counters["MB_per_1M_queued"] = per;  // bytes a message = MB a million
    state.counters["MiB_per_1M_queued"] = per * 1e6 / 1048576.0;
    const double fill = static_cast<double>(queued - before) / n;
    state.counters["fill_B_per_queued_msg"] = fill;
    state.counters["fill_MiB_per_1M_queued"] = fill * 1e6 / 1048576.0;
    if (census && hvx::HeapCensus(blocks1, bytes1)) {
      state.counters["heap_B_per_queued_msg"] = static_cast<double>(bytes1 - bytes0) / n;
      state.counters["heap_MiB_per_1M_queued"] = static_cast<double>(bytes1 - bytes0) / n * 1e6 / 1048576.0;
    }
    std::uint32_t sig = 0;
    while (PumpZypmsg(0, sig) == 2) {
    }
    CloseZypmsgPump();
    std::vector<ZypeerMsg*> held;
    held.reserve(1000000);
    const std::size_t base = RssBytes();
    for (int i = 0; i < 1000000; ++i) held.push_back(Small());
    state.counters["MiB_1M_msgs_held"] = static_cast<double>(RssBytes() - base) / 1048576.0;
    for (ZypeerMsg* m : held) delete m;
  }
}
BENCHMARK(BM_QueuedMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// The stress case at full size: eight posters, one hub, a million messages built on the way.
void BM_EightPostersOneHub_Million(benchmark::State& state) {
  for (auto _ : state) {
    Rig rig(0);
    constexpr int kThreads = 8;
    constexpr std::uint64_t kEach = 125000;
    std::vector<std::thread> ts;
    for (int i = 0; i < kThreads; ++i) {
      ts.emplace_back([&] {
        for (std::uint64_t n = 0; n < kEach; ++n) {
          if (ZypmsgBudgetPressed()) WaitZypmsgBudget(60000);
          PostZypmsg(Small(), rig.hub, false);
        }
      });
    }
    for (auto& t : ts) t.join();
    WaitCount(rig.hubTarget, kThreads * kEach);
    state.counters["delivered"] = static_cast<double>(rig.hubTarget.count.load());
  }
  state.counters["items_left"] = static_cast<double>(GetZypmsgCount(0xFFFFFFFFu));
  state.counters["live_msgs"] = static_cast<double>(g_ZypeerMsgInstances.load());
}
BENCHMARK(BM_EightPostersOneHub_Million)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
