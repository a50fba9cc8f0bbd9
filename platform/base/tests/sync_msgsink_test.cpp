/*
 * Exercises the message queue and the thread primitives with real threads. Messages are posted by
 * window handle or thread id and taken by the sink's owner. Payloads travel as pointers inside
 * LPARAM, so the tests count who frees them: the receiver, the sink's discard function, a release
 * given with the post, or the poster when the post is refused. The later tests cover events, a
 * re-entrant lock and thread ids across a fork.
 */
#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/msgsink.h"
#include "platform/sync.h"

namespace {

constexpr std::uint32_t kBound = 10000;  // generous wait bound in ms; never reached when all is well

// Eight threads post 5000 numbered messages each. Order between threads is open, so only each
// thread's own sequence is checked, through next.
TEST(MessageSink, ManyThreadsEachMessageOnceInOrder) {
  plat::MessageSink sink;
  std::atomic<int> wakes{0};
  sink.SetWakeup([&] { ++wakes; });
  constexpr int kThreads = 8, kPerThread = 5000;
  std::atomic<bool> go{false};
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t)
    posters.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < kPerThread; ++i) ASSERT_TRUE(PostMessage(sink.handle(), WM_APP + 1, WPARAM(t), LPARAM(i)));
    });
  go = true;
  std::vector<int> next(kThreads, 0);
  int received = 0;
  bool in_order = true;
  MSG m;
  // Stops at the first message out of order or after a wait that times out, so a lost message
  // cannot hang the test.
  while (in_order && received < kThreads * kPerThread && sink.Wait(m, kBound)) {
    // The wParam range is tested before it is used as an index; the short circuit keeps a bad
    // value out of next.
    in_order = m.hwnd == sink.handle() && m.message == WM_APP + 1 && m.wParam < WPARAM(kThreads) &&
               m.lParam == next[m.wParam];
    EXPECT_TRUE(in_order) << "thread " << m.wParam << " message " << m.lParam << " expected " << next[m.wParam % kThreads];
    // The modulo keeps the index in range even when the check above has just failed.
    ++next[m.wParam % kThreads];
    ++received;
  }
  for (auto& p : posters) p.join();
  EXPECT_EQ(received, kThreads * kPerThread);
  EXPECT_FALSE(sink.Get(m));  // nothing extra
  // One wakeup for each post, not merely one when the queue stops being empty.
  EXPECT_EQ(wakes.load(), kThreads * kPerThread);
}

TEST(MessageSink, DestroyedSinkRefusesPostsAndDiscardsQueuedPayloads) {
  auto sink = std::make_unique<plat::MessageSink>();
  const HWND h = sink->handle();
  std::vector<int> discarded;
  // The discard function takes over the payload, so it must delete it after noting its value.
  sink->SetDiscard([&](const MSG& m) {
    auto* payload = reinterpret_cast<int*>(m.lParam);
    discarded.push_back(*payload);
    delete payload;
  });
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(PostMessage(h, WM_USER, 0, reinterpret_cast<LPARAM>(new int(i))));
  EXPECT_TRUE(plat::IsWindow(h));
  sink.reset();
  // Destroying the sink hands over what was still queued, oldest first.
  EXPECT_EQ(discarded, (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(plat::IsWindow(h));
  EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0));
  plat::MessageSink again;
  EXPECT_NE(again.handle(), h);  // handles are not reused
  EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0));
  EXPECT_FALSE(PostMessage(nullptr, WM_USER, 0, 0));
}

// A payload posted with its own release is freed by it, not by the sink's discard, when the sink
// goes with it queued; one taken is the taker's.
TEST(MessageSink, APostWithItsReleaseIsReleasedByItAlone) {
  static std::vector<int> released;
  // The list is static, so the release function needs no capture; it must be emptied in case the
  // test runs more than once in a process.
  released.clear();
  auto release = [](const MSG& m) {
    released.push_back(*reinterpret_cast<int*>(m.lParam));
    delete reinterpret_cast<int*>(m.lParam);
  };
  auto sink = std::make_unique<plat::MessageSink>();
  const HWND h = sink->handle();
  std::vector<int> discarded;
  sink->SetDiscard([&](const MSG& m) {
    discarded.push_back(*reinterpret_cast<int*>(m.lParam));
    delete reinterpret_cast<int*>(m.lParam);
  });
  for (int i = 0; i < 4; ++i) {
    auto* payload = new int(i);
    // Odd payloads are posted plainly, even ones with their own release. Payload 0 is taken below,
    // which leaves 2 for the release and 1 and 3 for the discard.
    ASSERT_TRUE(i % 2 ? PostMessage(h, WM_USER, 0, reinterpret_cast<LPARAM>(payload))
                      : plat::PostMessageReleased(h, WM_USER, 0, reinterpret_cast<LPARAM>(payload), release));
  }
  MSG taken;
  ASSERT_TRUE(sink->Get(taken));
  delete reinterpret_cast<int*>(taken.lParam);
  sink.reset();
  EXPECT_EQ(released, (std::vector<int>{2}));
  EXPECT_EQ(discarded, (std::vector<int>{1, 3}));
  int kept = 0;
  // A refused post must not run the release: the payload is a local variable here, and deleting it
  // would be an error.
  EXPECT_FALSE(plat::PostMessageReleased(h, WM_USER, 0, reinterpret_cast<LPARAM>(&kept), release));
  EXPECT_EQ(released.size(), 1u);
}

// Posters race the sink's destruction: every payload a post accepted is either received or
// discarded, exactly once, and every refused payload stays with its poster.
TEST(MessageSink, PostsRacingDestructionLoseNothing) {
  std::atomic<long> accepted{0}, freed{0};
  auto sink = std::make_unique<plat::MessageSink>();
  const HWND h = sink->handle();
  sink->SetDiscard([&](const MSG& m) {
    delete reinterpret_cast<int*>(m.lParam);
    ++freed;
  });
  std::atomic<bool> stop{false};
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t)
    posters.emplace_back([&] {
      // In practice the loop ends with a refused post once the sink is gone; that payload was
      // never handed over, so the poster deletes it.
      while (!stop) {
        auto* p = new int(1);
        if (PostMessage(h, WM_USER, 0, reinterpret_cast<LPARAM>(p))) {
          ++accepted;
        } else {
          delete p;
          return;
        }
      }
    });
  MSG m;
  // Takes up to 2000 messages while the posters keep going, so the sink is destroyed with posts
  // still arriving.
  for (int i = 0; i < 2000 && sink->Wait(m, kBound); ++i) {
    delete reinterpret_cast<int*>(m.lParam);
    ++freed;
  }
  sink.reset();
  stop = true;
  for (auto& p : posters) p.join();
  // Compared only after the joins, because a poster raises accepted after its post returns and the
  // message may already have been freed by then.
  EXPECT_EQ(freed.load(), accepted.load());
  EXPECT_GE(accepted.load(), 2000);
}

TEST(MessageSink, ThreadSinkThroughPostThreadMessage) {
  plat::Event ready;
  std::atomic<std::uint32_t> tid{0};
  std::vector<MSG> got;
  std::thread worker([&] {
    auto sink = plat::MessageSink::ForThread();
    ASSERT_TRUE(sink);
    EXPECT_EQ(plat::MessageSink::ForThread(), nullptr);  // one queue per thread
    // Stored before ready is set, so the main thread reads a valid id once its wait returns.
    tid = sink->thread();
    ready.Set();
    MSG m;
    while (sink->Wait(m, kBound)) {
      got.push_back(m);
      // A closing message ends the loop, so the worker does not sit out the full wait.
      if (m.message == WM_USER + 9) break;
    }
  });
  ASSERT_TRUE(ready.Wait(kBound));
  EXPECT_TRUE(PostThreadMessage(tid, WM_USER + 1, 11, -5));
  EXPECT_TRUE(PostThreadMessage(tid, WM_USER + 9, 0, 0));
  // got has no lock of its own; the join is what makes it fit to read here.
  worker.join();
  ASSERT_EQ(got.size(), 2u);
  // A message posted to a thread belongs to no window.
  EXPECT_EQ(got[0].hwnd, nullptr);
  EXPECT_EQ(got[0].message, WM_USER + 1);
  EXPECT_EQ(got[0].wParam, 11u);
  EXPECT_EQ(got[0].lParam, -5);
  EXPECT_FALSE(PostThreadMessage(tid, WM_USER + 1, 0, 0));  // the thread's sink is gone
}

TEST(MessageSink, DrainAndPending) {
  plat::MessageSink sink;
  for (int i = 0; i < 5; ++i) sink.Post(WM_USER, i, 0);
  EXPECT_EQ(sink.Pending(), 5u);
  const auto all = sink.Drain();
  ASSERT_EQ(all.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(all[i].wParam, WPARAM(i));
  EXPECT_EQ(sink.Pending(), 0u);
  MSG m;
  // A timeout of 0 only polls, so an empty queue answers at once.
  EXPECT_FALSE(sink.Wait(m, 0));
}

TEST(Event, AutoResetReleasesOneWaiterPerSet) {
  plat::Event ev;  // auto-reset
  EXPECT_FALSE(ev.Wait(0));
  ev.Set();
  EXPECT_TRUE(ev.IsSet());
  EXPECT_TRUE(ev.Wait(0));
  EXPECT_FALSE(ev.IsSet());
  EXPECT_FALSE(ev.Wait(0));

  std::atomic<int> released{0};
  plat::Event one_done;
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i)
    waiters.emplace_back([&] {
      if (ev.Wait(kBound)) ++released;
      one_done.Set();
    });
  // The waiters may not have reached Wait yet. The event then stays set until one arrives, so the
  // result does not depend on timing.
  ev.Set();
  ASSERT_TRUE(one_done.Wait(kBound));
  // released is raised before one_done is set, so the count is current; the second waiter is still
  // blocked.
  EXPECT_EQ(released.load(), 1);
  EXPECT_FALSE(ev.IsSet());  // consumed by the waiter it released
  ev.Set();
  for (auto& w : waiters) w.join();
  EXPECT_EQ(released.load(), 2);
}

TEST(Event, ManualResetReleasesAllUntilReset) {
  plat::Event ev(true, false);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i)
    waiters.emplace_back([&] {
      if (ev.Wait(kBound)) ++released;
    });
  ev.Set();
  for (auto& w : waiters) w.join();
  EXPECT_EQ(released.load(), 4);
  EXPECT_TRUE(ev.Wait(0));
  // Repeated on purpose: a successful wait leaves a manual-reset event set.
  EXPECT_TRUE(ev.Wait(0));
  ev.Reset();
  EXPECT_FALSE(ev.Wait(0));
  EXPECT_TRUE(plat::Event(true, true).Wait(0));
}

TEST(Event, TimedWaitTimesOutOnMonotonicClock) {
  plat::Event ev;
  const auto t0 = plat::tick_ms();
  EXPECT_FALSE(ev.Wait(30));
  EXPECT_GE(plat::tick_ms() - t0, 30u);
  // The extra 1 covers a millisecond boundary passing between the two clock reads, whose order C++
  // leaves open.
  EXPECT_LE(plat::tick_ms(), plat::tick_us() / 1000 + 1);
}

TEST(CriticalSection, ReentrantForOwnerExclusiveForOthers) {
  plat::CriticalSection cs;
  cs.Lock();
  cs.Lock();  // a second lock by the owner must not deadlock
  bool other = true;
  // Tried from another thread, because the owner would simply enter again.
  std::thread([&] { other = cs.TryLock(); }).join();
  EXPECT_FALSE(other);
  cs.Unlock();
  std::thread([&] { other = cs.TryLock(); }).join();
  EXPECT_FALSE(other);  // still held once
  cs.Unlock();
  std::thread([&] {
    other = cs.TryLock();
    // Released by the thread that took it, before that thread ends.
    if (other) cs.Unlock();
  }).join();
  EXPECT_TRUE(other);
}

TEST(ThreadId, KernelIdsNeverZeroAndFreshAfterFork) {
  const std::uint32_t mine = plat::thread_id();
  EXPECT_NE(mine, 0u);
  EXPECT_EQ(plat::thread_id(), mine);
  EXPECT_EQ(mine, std::uint32_t(::gettid()));
  std::uint32_t other = 0;
  std::thread([&] { other = plat::thread_id(); }).join();
  EXPECT_NE(other, 0u);
  // The first thread is still running, so the kernel cannot have given its id to the second.
  EXPECT_NE(other, mine);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // A forked child has one thread, whose kernel id equals its process id. The parent's cached
  // value would differ, and the child would exit with 1.
  if (child == 0) _exit(plat::thread_id() == std::uint32_t(::getpid()) ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child kept its parent's thread id";
}

}  // namespace
