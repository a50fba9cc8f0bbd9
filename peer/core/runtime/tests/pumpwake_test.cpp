// The pollable wake of an ordinary pump: what makes its descriptor readable, from which thread; the
// pump's short spin before it sleeps: no post lost at its edges, no spinning once idle; posts,
// prepends and flushes from other threads meeting the pump's hand-over of its queue.
#include <poll.h>

#include "peer/core/runtime/tests/runtime_test_util.h"
#include "peer/core/runtime/zypmsgrt_internal.h"

using namespace rtt;
using namespace zypmsg::detail;

namespace {

bool Readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) == 1 && (p.revents & POLLIN);
}

class PumpWake : public RuntimeTest {};

TEST_F(PumpWake, PostsSignalsAndSetsFromOtherThreadsMakeTheDescriptorReadable) {
  LogTarget hubT, t;
  HubThread hub(L"Host.Hub", &hubT);
  CreateZypmsgPump(hub.id(), L"Worker", &t);
  const std::uint32_t me = plat::thread_id();
  ZypmsgPumpWake* wake = GetZypmsgPumpHANDLE();
  ASSERT_NE(nullptr, wake);
  const int fd = wake->Fd();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fd, wake->Fd());  // one descriptor per pump
  EXPECT_FALSE(Readable(fd, 0));

  const std::vector<std::pair<const char*, std::function<void()>>> wakers = {
      {"a posted message", [me] { PostZypmsg(NewMsg(), me, false); }},
      {"a close signal", [me] { SignalZypmsgPump(me, 1); }},
      {"the event set", [me] { SetZypmsgEvent(me); }},
  };
  for (const auto& [what, wakeIt] : wakers) {
    std::thread other(wakeIt);
    EXPECT_TRUE(Readable(fd, 10000)) << what;
    other.join();
    wake->Drain();
    EXPECT_FALSE(Readable(fd, 0)) << what;
    std::uint32_t sig = 0;
    PumpZypmsg(0, sig);  // takes the item or the signal, so the next round starts empty
  }
  EXPECT_EQ(1u, t.count.load());
}

TEST_F(PumpWake, ASetBeforeTheDescriptorExistsIsNotLost) {
  LogTarget hubT, t;
  HubThread hub(L"Host.Hub", &hubT);
  CreateZypmsgPump(hub.id(), L"Worker", &t);
  const std::uint32_t me = plat::thread_id();
  std::thread([me] { PostZypmsg(NewMsg(), me, false); }).join();
  EXPECT_TRUE(Readable(GetZypmsgPumpHANDLE()->Fd(), 0));
  EXPECT_TRUE(PumpUntil([&] { return t.count.load() == 1; }));
}

// A pump thread pumping with a long timeout, so that a lost wake-up shows as a stall rather than
// being covered by the timeout's return.
class PumpThread {
 public:
  PumpThread(std::uint32_t hub, ZypeerTarget* target) {
    m_thread = std::thread([this, hub, target] {
      m_id = CreateZypmsgPump(hub, L"Worker", target);
      m_up.Set();
      std::uint32_t sig = 0;
      while (sig != 1) PumpZypmsg(60000, sig);
      CloseZypmsgPump();
    });
    m_up.Wait(10000);
  }
  ~PumpThread() {
    SignalZypmsgPump(m_id, 1);
    m_thread.join();
  }
  std::uint32_t id() const { return m_id; }

 private:
  plat::Event m_up{true, false};  // outlives the thread's Set
  std::uint32_t m_id = 0;
  std::thread m_thread;
};

bool WaitCount(const std::atomic<std::uint64_t>& count, std::uint64_t n, int ms) {
  const std::uint64_t end = plat::tick_ms() + static_cast<std::uint64_t>(ms);
  while (count.load() < n) {
    if (plat::tick_ms() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST_F(PumpWake, PostsAtEveryPointOfTheSpinAreHandledPromptly) {
  LogTarget hubT, t;
  t.keepLog = false;
  HubThread hub(L"Host.Hub", &hubT);
  PumpThread pump(hub.id(), &t);
  // Gaps (µs) before each post after the previous one was handled: into the pump's run, its
  // pause spin, its yielding spin, around the moment it goes to sleep, and well after.
  const int gaps[] = {0, 1, 3, 10, 19, 25, 40, 48, 52, 60, 120, 400};
  constexpr std::uint64_t kRounds = 1500;
  for (std::uint64_t i = 0; i < kRounds; ++i) {
    const std::uint64_t until = plat::tick_us() + static_cast<std::uint64_t>(gaps[i % std::size(gaps)]);
    while (plat::tick_us() < until) {
    }
    if (i % 3 == 0)
      PostZypmsg(pump.id(), 100, i, 0);
    else
      PostZypmsg(NewMsg(), pump.id(), false);
    ASSERT_TRUE(WaitCount(t.count, i + 1, 10000)) << "post " << i << " (gap " << gaps[i % std::size(gaps)]
                                                  << " us) not handled: a lost wake-up";
  }
}

TEST_F(PumpWake, TwoPostersRacingTheSpinLoseNothing) {
  LogTarget hubT, t;
  t.keepLog = false;
  HubThread hub(L"Host.Hub", &hubT);
  PumpThread pump(hub.id(), &t);
  constexpr std::uint64_t kEach = 3000;
  std::atomic<std::uint64_t> posted{0};
  auto poster = [&](unsigned seed) {
    for (std::uint64_t i = 0; i < kEach; ++i) {
      seed = seed * 1103515245u + 12345u;
      if ((seed >> 16) % 64 == 0) {
        // Now and then long enough for the pump to run dry and start (or end) its spin.
        const std::uint64_t until = plat::tick_us() + (seed >> 8) % 80;
        while (plat::tick_us() < until) {
        }
      }
      PostZypmsg(pump.id(), 100, i, 0);
      posted.fetch_add(1);
    }
  };
  std::thread a(poster, 1u), b(poster, 7u);
  a.join();
  b.join();
  EXPECT_TRUE(WaitCount(t.count, 2 * kEach, 10000)) << t.count.load() << " of " << 2 * kEach;
}

// The pump's own record, read on its own thread.
ZypmsgPump* OwnPump() {
  SharedGuard g(rt().pumpLock);
  return FindPump(plat::thread_id());
}

TEST_F(PumpWake, AnIdlePumpSleepsAfterItsSpin) {
  LogTarget hubT, t;
  HubThread hub(L"Host.Hub", &hubT);
  CreateZypmsgPump(hub.id(), L"Worker", &t);
  const std::uint32_t me = plat::thread_id();
  ZypmsgPump* pump = OwnPump();
  ASSERT_NE(nullptr, pump);
  std::thread([me] { PostZypmsg(NewMsg(), me, false); }).join();
  std::uint32_t sig = 0;
  EXPECT_EQ(2u, PumpZypmsg(1000, sig));
  // Nothing more comes: the first wait spins briefly and sleeps, later ones do not spin at all (a
  // wait may also end at once on the wake the post left set). Counted, not timed: a pump that spun
  // through every wait would use the whole of each.
  const std::uint32_t before = pump->spins;
  for (int i = 0; i < 6; ++i) EXPECT_EQ(1u, PumpZypmsg(15, sig));
  EXPECT_EQ(1u, pump->spins - before);
  // Work handled arms the spin again, once.
  std::thread([me] { PostZypmsg(NewMsg(), me, false); }).join();
  EXPECT_TRUE(PumpUntil([&] { return t.count.load() == 2; }));
  const std::uint32_t after = pump->spins;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(1u, PumpZypmsg(15, sig));
  EXPECT_EQ(1u, pump->spins - after);
}

// Records the order of system notices (wParam) as the pump handles them.
class OrderTarget : public ZypeerTarget {
 public:
  const wchar_t* GetZypaddrHub() override { return L"Host.Hub"; }
  int On_ZypeerSys(unsigned int, unsigned short code, std::uint64_t w, std::int64_t, void*, ZYP_SYSHANDLERINFO*) override {
    seen.push_back({code, w});
    count.fetch_add(1);
    return 1;
  }
  std::vector<std::pair<unsigned, std::uint64_t>> seen;  // the pump's thread only, read after it ends
  std::atomic<std::uint64_t> count{0};
};

TEST_F(PumpWake, FlushesAndPrependsFromOtherThreadsKeepEachPostersOrder) {
  LogTarget hubT;
  OrderTarget t;
  HubThread hub(L"Host.Hub", &hubT);
  constexpr std::uint64_t kEach = 4000;
  {
    PumpThread pump(hub.id(), &t);
    std::atomic<bool> posting{true};
    auto poster = [&](unsigned short code) {
      for (std::uint64_t i = 0; i < kEach; ++i) PostZypmsg(pump.id(), code, i, 0);
    };
    // Flushes keep every item that is not a connection's, in place; prepended messages go ahead of
    // what is queued. Neither may reorder a poster's own items or strand them out of the pump's
    // sight (the pump is told of the items a flush moves).
    std::thread flusher([&] {
      while (posting.load()) {
        FlushZypmsg(pump.id());
        std::this_thread::yield();
      }
    });
    std::thread a(poster, 101), b(poster, 102);
    std::uint64_t prepended = 0;
    for (; prepended < 200; ++prepended) {
      PostZypmsg(NewMsg(), pump.id(), true);
      std::this_thread::yield();
    }
    a.join();
    b.join();
    posting.store(false);
    flusher.join();
    ASSERT_TRUE(WaitCount(t.count, 2 * kEach, 10000)) << t.count.load() << " of " << 2 * kEach;
  }
  std::uint64_t next[2] = {0, 0};
  for (const auto& [code, w] : t.seen) {
    ASSERT_TRUE(code == 101 || code == 102);
    ASSERT_EQ(next[code - 101], w) << "poster " << code;
    ++next[code - 101];
  }
  EXPECT_EQ(kEach, next[0]);
  EXPECT_EQ(kEach, next[1]);
}

TEST_F(PumpWake, AFlushRightAfterEachPostStillWakesThePump) {
  LogTarget hubT, t;
  t.keepLog = false;
  HubThread hub(L"Host.Hub", &hubT);
  PumpThread pump(hub.id(), &t);
  // The flush may move the item from where the spinning or sleeping pump looks for it: it must
  // then wake the pump itself.
  constexpr std::uint64_t kRounds = 1500;
  for (std::uint64_t i = 0; i < kRounds; ++i) {
    const std::uint64_t until = plat::tick_us() + i % 70;
    while (plat::tick_us() < until) {
    }
    PostZypmsg(pump.id(), 100, i, 0);
    FlushZypmsg(pump.id());
    ASSERT_TRUE(WaitCount(t.count, i + 1, 10000)) << "post " << i << " not handled after a flush";
  }
}

TEST_F(PumpWake, WaitForZypmsgWakesForAPostAfterAFullDrain) {
  LogTarget hubT, t;
  t.keepLog = false;
  HubThread hub(L"Host.Hub", &hubT);
  CreateZypmsgPump(hub.id(), L"Worker", &t);
  const std::uint32_t me = plat::thread_id();
  // One call takes exactly what is queued (1 + 64) and so never looks at the queue once empty:
  // the wait must still learn of the next post from another thread.
  for (std::uint32_t i = 0; i < 1 + zypmsg::kDrainMax; ++i) PostZypmsg(me, 100, i, 0);
  std::uint32_t sig = 0;
  EXPECT_EQ(2u, PumpZypmsg(0, sig));
  EXPECT_EQ(1u + zypmsg::kDrainMax, t.count.load());
  std::thread poster([me] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PostZypmsg(me, 100, 0, 0);
  });
  const std::uint64_t start = plat::tick_ms();
  EXPECT_EQ(zypmsg::kQueued, WaitForZypmsg(20000));
  EXPECT_LT(plat::tick_ms() - start, 10000u) << "the wait slept through the post";
  poster.join();
}

}  // namespace

// Three threads post at once, now and then in a burst, now and then after the pump has run dry:
// each thread's items reach the pump in the order it posted them, every one once.
TEST_F(PumpWake, EachPostersItemsArriveInItsOrder) {
  LogTarget hubT, t;
  HubThread hub(L"Host.Hub", &hubT);
  PumpThread pump(hub.id(), &t);
  constexpr std::uint64_t kPosters = 3, kEach = 4000;
  auto poster = [&](std::uint64_t who) {
    unsigned seed = static_cast<unsigned>(who) * 7919u + 1u;
    for (std::uint64_t i = 0; i < kEach; ++i) {
      seed = seed * 1103515245u + 12345u;
      if ((seed >> 16) % 128 == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
      PostZypmsg(pump.id(), 100, (who << 32) | i, 0);
    }
  };
  std::vector<std::thread> posters;
  for (std::uint64_t who = 0; who < kPosters; ++who) posters.emplace_back(poster, who);
  for (auto& th : posters) th.join();
  ASSERT_TRUE(t.WaitFor(kPosters * kEach)) << t.Log().size() << " of " << kPosters * kEach;
  std::vector<std::uint64_t> next(kPosters, 0);
  for (const Seen& s : t.Log()) {
    const std::uint64_t who = s.wParam >> 32, seq = s.wParam & 0xFFFFFFFFu;
    ASSERT_LT(who, kPosters);
    ASSERT_EQ(next[who], seq) << "poster " << who;
    ++next[who];
  }
  EXPECT_EQ(std::vector<std::uint64_t>(kPosters, kEach), next);
}
