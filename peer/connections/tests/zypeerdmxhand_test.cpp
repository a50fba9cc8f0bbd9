// The in-process hand-over on its own: posters on several threads and one receiver that is busy
// now and then and sleeps whenever it parks, woken only by the posts that find it parked; a gate
// shut in the middle of the flow, after which posters queue beside it; the cap in bytes; and what
// the sender's close takes back.
#include "peer/connections/transports/zypeerdmxhand.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <condition_variable>
#include <thread>
#include <vector>

#include "peer/connections/tests/hub_test_util.h"
#include "peer/connections/zypeerconparts.h"
#include "peer/core/zypeermsg.h"

namespace {

using DmxHandover = contest::RuntimeTest;

// Stands for the receiving link: the hand-over only compares it.
ZypeerCon* const kMe = reinterpret_cast<ZypeerCon*>(std::uintptr_t{0x1000});

ZypeerMsg* Numbered(std::uint32_t poster, std::uint32_t seq, unsigned size = 8) {
  std::vector<std::uint8_t> data(size < 8 ? 8 : size, 0);
  std::memcpy(data.data(), &poster, 4);
  std::memcpy(data.data() + 4, &seq, 4);
  return new ZypeerMsg(L"A", L"B", L"M", data.data(), unsigned(data.size()));
}

// The receiver's sleep: each wake given is taken once.
class Wakes {
 public:
  void release() {
    std::lock_guard<std::mutex> hold(m_m);
    ++m_n;
    m_cv.notify_one();
  }
  bool try_acquire_for(std::chrono::milliseconds d) {
    std::unique_lock<std::mutex> hold(m_m);
    if (!m_cv.wait_for(hold, d, [&] { return m_n > 0; })) return false;
    --m_n;
    return true;
  }

 private:
  std::mutex m_m;
  std::condition_variable m_cv;
  int m_n = 0;
};

// The receiver's take, its codec holding nothing.
ZypeerMsg* Take(ZypeerDmxHandover& h) {
  bool behind = false;
  return h.Take(kMe, true, &behind);
}

std::pair<std::uint32_t, std::uint32_t> NumberOf(const ZypeerMsg* m) {
  std::uint32_t poster = 0, seq = 0;
  std::memcpy(&poster, m->Data(), 4);
  std::memcpy(&seq, static_cast<const std::uint8_t*>(m->Data()) + 4, 4);
  return {poster, seq};
}

// Four posters, a receiver busy now and then that sleeps when it parks, and the gate shut part way:
// every message arrives once, each poster's in its order, and those queued beside the shut gate
// after the ones handed over before. A lost wake shows as a receiver that never wakes again.
TEST_F(DmxHandover, ManyPostersOneBusyReceiverAndAShutInTheMiddle) {
  constexpr std::uint32_t kPosters = 4, kEach = 20000;
  ZypeerDmxHandover h;
  ASSERT_TRUE(h.Open(kMe, [] { return true; }));
  Wakes wakes;
  std::mutex sideLock;
  std::vector<ZypeerMsg*> side;  // the send queue posters fall back to once the gate is shut
  std::atomic<std::uint32_t> wakesGiven{0};

  auto post = [&](std::uint32_t poster) {
    for (std::uint32_t seq = 0; seq < kEach; ++seq) {
      ZypeerMsg* m = Numbered(poster, seq);
      ZypeerDmxHandover::Inside gate(h);
      bool first = false;
      if (!gate.open()) {
        std::lock_guard<std::mutex> hold(sideLock);
        side.push_back(m);
        wakes.release();  // as the send queue's own hand-over wakes the receiver
      } else if (h.Push(m, 0, &first) == ZypeerDmxHandover::Pushed::kQueuedWake) {
        wakesGiven.fetch_add(1);
        wakes.release();
      }
    }
  };
  std::vector<std::vector<std::uint32_t>> got(kPosters);
  std::atomic<bool> failed{false};
  std::atomic<std::uint32_t> total{0};
  std::uint32_t parks = 0;
  std::atomic<bool> parkedOnce{false};
  std::thread receiver([&] {
    auto deliver = [&](ZypeerMsg* m) {
      auto [poster, seq] = NumberOf(m);
      got[poster].push_back(seq);
      const std::uint32_t n = total.fetch_add(1) + 1;
      delete m;
      if (n % 997 == 0) {  // busy with one message for a while
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
        while (std::chrono::steady_clock::now() < until) {
        }
      }
    };
    while (total < kPosters * kEach) {
      while (ZypeerMsg* m = Take(h)) deliver(m);
      // What waits beside the gate goes only after all handed over before it shut.
      std::vector<ZypeerMsg*> late;
      {
        std::lock_guard<std::mutex> hold(sideLock);
        late.swap(side);
      }
      if (!late.empty()) {
        while (ZypeerMsg* m = Take(h)) deliver(m);
        for (ZypeerMsg* m : late) deliver(m);
        continue;
      }
      if (total.load() == kPosters * kEach) break;
      if (!h.Park()) continue;
      ++parks;
      parkedOnce.store(true);
      if (!wakes.try_acquire_for(std::chrono::milliseconds(20000))) {
        failed.store(true);
        return;
      }
    }
  });
  // The receiver parks on the empty queue before the first post: at least that post wakes it,
  // however far the posters then stay ahead of it.
  EXPECT_TRUE(contest::WaitUntil([&] { return parkedOnce.load(); }, 60000));
  std::vector<std::thread> posters;
  for (std::uint32_t p = 0; p < kPosters; ++p) posters.emplace_back(post, p);
  std::thread shutter([&] {
    contest::WaitUntil([&] { return total.load() > kEach; }, 60000);
    h.Shut();
  });
  for (auto& t : posters) t.join();
  shutter.join();
  receiver.join();
  ASSERT_FALSE(failed.load()) << "the receiver slept with messages waiting: a wake was lost";
  for (std::uint32_t p = 0; p < kPosters; ++p) {
    ASSERT_EQ(got[p].size(), kEach) << "poster " << p;
    for (std::uint32_t i = 0; i < kEach; ++i) ASSERT_EQ(got[p][i], i) << "poster " << p << " out of order";
  }
  EXPECT_FALSE(h.IsOpen());
  EXPECT_EQ(h.Bytes(), 0u);
  EXPECT_EQ(GetZypmsgLinkQueued(), 0);
  EXPECT_LE(wakesGiven.load(), parks + 1) << "a wake for a receiver that was not parked";
  EXPECT_GT(wakesGiven.load(), 0u);
}

// The cap in bytes (each message its data and the fixed share): past it a push is refused, an empty
// queue always takes one, and what the receiver takes makes room again.
TEST_F(DmxHandover, CapRefusesPastItsBytesAndAnEmptyQueueTakesOne) {
  const std::uint64_t each = 64 + ZypeerSendQueue::kMsgOverhead;
  struct Row {
    std::uint64_t cap;
    unsigned size;
    int taken;  // pushes taken before the first refusal
  } rows[] = {{0, 64, 50}, {10 * each, 64, 10}, {10 * each - 1, 64, 9}, {each / 2, 64, 1}, {100, 4096, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.cap);
    ZypeerDmxHandover h;
    ASSERT_TRUE(h.Open(kMe, [] { return true; }));
    int taken = 0;
    bool firstSeen = false;
    for (int i = 0; i < 50; ++i) {
      ZypeerMsg* m = Numbered(0, std::uint32_t(i), r.size);
      ZypeerDmxHandover::Inside gate(h);
      bool first = false;
      if (h.Push(m, r.cap, &first) == ZypeerDmxHandover::Pushed::kFull) {
        delete m;
        break;
      }
      EXPECT_EQ(first, taken == 0);
      firstSeen |= first;
      ++taken;
    }
    EXPECT_EQ(taken, r.taken);
    EXPECT_TRUE(firstSeen);
    EXPECT_EQ(h.Bytes(), std::uint64_t(taken) * (r.size + ZypeerSendQueue::kMsgOverhead));
    EXPECT_EQ(GetZypmsgLinkQueued(), taken);
    // Taking the queue empty gives its bytes back, so the next push is the first again.
    while (ZypeerMsg* m = Take(h)) delete m;
    EXPECT_EQ(h.Bytes(), 0u);
    EXPECT_EQ(GetZypmsgLinkQueued(), 0);
    ZypeerDmxHandover::Inside gate(h);
    bool first = false;
    EXPECT_NE(h.Push(Numbered(0, 99, r.size), r.cap, &first), ZypeerDmxHandover::Pushed::kFull);
    EXPECT_TRUE(first);
  }
}

// The sender's close takes back everything not taken, oldest first, each once, and the budget
// with it; a receiver that is no longer the one the hand-over goes to takes nothing; and a gate
// with anything still queued does not open again.
TEST_F(DmxHandover, CloseTakesBackTheRestOnceAndAStaleReceiverNothing) {
  ZypeerDmxHandover h;
  ASSERT_TRUE(h.Open(kMe, [] { return true; }));
  for (std::uint32_t i = 0; i < 10; ++i) {
    ZypeerDmxHandover::Inside gate(h);
    bool first = false;
    h.Push(Numbered(0, i), 0, &first);
  }
  for (std::uint32_t i = 0; i < 3; ++i) {
    ZypeerMsg* m = Take(h);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(NumberOf(m).second, i);
    delete m;
  }
  for (std::uint32_t i = 10; i < 13; ++i) {  // behind what the receiver already turned round
    ZypeerDmxHandover::Inside gate(h);
    bool first = false;
    h.Push(Numbered(0, i), 0, &first);
  }
  h.Detach();
  EXPECT_FALSE(h.IsOpen());
  EXPECT_EQ(Take(h), nullptr) << "taken by a receiver the hand-over no longer goes to";
  EXPECT_FALSE(h.Open(kMe, [] { return true; })) << "opened over messages of the last link";
  std::vector<ZypeerMsg*> rest = h.TakeAll();
  ASSERT_EQ(rest.size(), 10u);
  for (std::uint32_t i = 0; i < 10; ++i) EXPECT_EQ(NumberOf(rest[i]).second, i + 3);
  for (ZypeerMsg* m : rest) delete m;
  EXPECT_EQ(h.Bytes(), 0u);
  EXPECT_EQ(GetZypmsgLinkQueued(), 0);
  EXPECT_TRUE(h.TakeAll().empty());
  EXPECT_TRUE(h.Open(kMe, [] { return true; }));
  EXPECT_FALSE(h.Open(kMe, [] { return false; })) << "opened although the sender was not idle";
}

// One message at a time, each posted as the receiver finishes the one before and turns to park:
// every one of them must find the receiver awake or wake it.
TEST_F(DmxHandover, EveryLoneMessageWakesAReceiverAboutToPark) {
  constexpr std::uint32_t kCount = 5000;
  ZypeerDmxHandover h;
  ASSERT_TRUE(h.Open(kMe, [] { return true; }));
  Wakes wakes;
  std::atomic<std::uint32_t> taken{0};
  std::atomic<bool> stalled{false};
  std::thread receiver([&] {
    while (taken.load() < kCount) {
      while (ZypeerMsg* m = Take(h)) {
        delete m;
        taken.fetch_add(1);
      }
      if (taken.load() == kCount) break;
      if (h.Park() && !wakes.try_acquire_for(std::chrono::milliseconds(20000))) {
        stalled.store(true);
        return;
      }
    }
  });
  for (std::uint32_t i = 0; i < kCount && !stalled.load(); ++i) {
    while (taken.load() != i && !stalled.load()) std::this_thread::yield();
    ZypeerDmxHandover::Inside gate(h);
    bool first = false;
    if (h.Push(Numbered(0, i), 0, &first) == ZypeerDmxHandover::Pushed::kQueuedWake) wakes.release();
  }
  receiver.join();
  EXPECT_FALSE(stalled.load()) << "a message waited for a receiver asleep: its wake was lost";
  EXPECT_EQ(taken.load(), kCount);
  for (ZypeerMsg* m : h.TakeAll()) delete m;
}

// A receiver that waits a moment before it parks: the wait tells whether anything is queued, and a
// post that comes during it is taken without a wake (the receiver never parked). Posts land before
// the wait, during it, and after the receiver has taken everything.
TEST_F(DmxHandover, AReceiverWaitingBeforeItParksSeesPostsWithoutAWake) {
  ZypeerDmxHandover h;
  ASSERT_TRUE(h.Open(kMe, [] { return true; }));
  EXPECT_FALSE(h.AwaitPost()) << "nothing was posted";
  {
    ZypeerDmxHandover::Inside gate(h);
    bool first = false;
    EXPECT_EQ(h.Push(Numbered(0, 0), 0, &first), ZypeerDmxHandover::Pushed::kQueuedWake) << "opened parked";
  }
  EXPECT_TRUE(h.AwaitPost()) << "a message was queued before the wait";
  ZypeerMsg* m = Take(h);
  ASSERT_NE(m, nullptr);
  delete m;
  EXPECT_FALSE(h.AwaitPost()) << "everything was taken";

  constexpr std::uint32_t kCount = 200;
  std::atomic<std::uint32_t> waiting{0};
  std::atomic<std::uint32_t> wakes{0};
  std::thread poster([&] {
    for (std::uint32_t i = 1; i <= kCount; ++i) {
      // Each message goes in while the receiver is in its wait for it (or just before).
      if (!contest::WaitUntil([&] { return waiting.load() >= i; }, 20000)) return;
      ZypeerDmxHandover::Inside gate(h);
      bool first = false;
      if (h.Push(Numbered(0, i), 0, &first) == ZypeerDmxHandover::Pushed::kQueuedWake) wakes.fetch_add(1);
    }
  });
  std::uint32_t got = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (got < kCount && std::chrono::steady_clock::now() < end) {
    waiting.store(got + 1);
    if (!h.AwaitPost()) continue;
    ZypeerMsg* next = Take(h);
    ASSERT_NE(next, nullptr) << "the wait saw a post the take did not find";
    EXPECT_EQ(NumberOf(next).second, got + 1);
    delete next;
    ++got;
  }
  poster.join();
  EXPECT_EQ(got, kCount);
  EXPECT_EQ(wakes.load(), 0u) << "a receiver that never parked was woken";
  EXPECT_FALSE(h.AwaitPost());
}

}  // namespace
