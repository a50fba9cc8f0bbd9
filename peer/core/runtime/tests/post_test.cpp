// Posting, re-posts, batches, flush, in-place delivery, the budget, and the many-poster stress.
#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#if defined(VANTELO_ADDRESS_CHECKED)
// The address checker's own count of bytes asked for and not yet freed (its header is not on
// every compiler's path).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "halvex/alloc.h"
#include "peer/core/runtime/tests/runtime_test_util.h"
#include "peer/core/runtime/zypmsgrt_internal.h"

using namespace rtt;

namespace {

// Fake connections: counted objects the runtime sees through its connection table.
struct FakeCon {
  std::atomic<int> refs{1};
  std::uint32_t hub = 0;
  plat::CompletionPort* port = nullptr;
  int drops = 0;
  int destroys = 0;
  std::vector<std::pair<bool, std::uint32_t>> timers;  // (cancelled, value)
  std::vector<std::pair<std::uint32_t, std::uint32_t>> completions;  // (error, bytes)
};
FakeCon* F(const ZypeerCon* c) { return reinterpret_cast<FakeCon*>(const_cast<ZypeerCon*>(c)); }
ZypeerCon* C(FakeCon* f) { return reinterpret_cast<ZypeerCon*>(f); }

const ZypmsgConOps kFakeOps = {
    [](ZypeerCon* c) { F(c)->refs++; },
    [](ZypeerCon* c) { F(c)->refs--; },
    [](const ZypeerCon*) {},
    [](const ZypeerCon* c) { return F(c)->hub; },
    [](ZypeerCon* c, std::uint32_t h) { F(c)->hub = h; },
    [](const ZypeerCon* c) { return F(c)->port; },
    [](ZypeerCon* c, plat::CompletionPort* p) { F(c)->port = p; },
    [](ZypeerCon*, std::uint64_t) {},
    [](ZypeerCon* c, Zypevent* ev) {
      F(c)->drops++;
      if (ev) ev->Cancel(false);
    },
    [](ZypeerCon* c) { F(c)->destroys++; },
    [](ZypeerCon* c, bool cancelled, std::uint32_t, std::uint32_t v) { F(c)->timers.emplace_back(cancelled, v); },
    [](ZypeerCon* c, std::uint32_t err, std::uint32_t bytes, plat::Overlapped*) {
      F(c)->completions.emplace_back(err, bytes);
      if (bytes == 666) throw Zypevent::MakeEvent(Zypevent::kError)->Message(L"bad completion");
    },
    [](const ZypeerCon*) { return false; },
    [](ZypeerCon*, plat::Overlapped*) {},
    [](plat::Overlapped*) -> ZypeerCon* { return nullptr; },
    [](const ZypeerCon*) { return 0; },
    [](const ZypeerCon*) { return 0u; },
    [](const ZypeerCon*) { return 0u; },
    nullptr,
};

class PostTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    m_prev = ZypmsgRuntime_SetConOps(&kFakeOps);
  }
  void TearDown() override {
    RuntimeTest::TearDown();
    ZypmsgRuntime_SetConOps(m_prev);
  }
  const ZypmsgConOps* m_prev = nullptr;
  // A hub pumped on the test's own thread: the names posted to it in order and those it handled.
  struct OwnHub {
    LogTarget t;
    const std::uint32_t me = plat::thread_id();
    std::vector<std::wstring> order;
    OwnHub() { CreateZypmsgHub(L"Host.Hub", &t, 15, 1); }
    void Post(const std::wstring& name) {
      PostZypmsg(NewMsg(name.c_str()), me, false);
      order.push_back(name);
    }
    static void PumpAll() {
      std::uint32_t sig = 0;
      while (PumpZypmsg(0, sig) == 2) {
      }
    }
    std::vector<std::wstring> Handled() {
      std::vector<std::wstring> seen;
      for (const Seen& x : t.Log()) seen.push_back(x.name.empty() ? std::to_wstring(x.code) : x.name);
      return seen;
    }
  };
};

// A handler for messages named "<poster>.<sequence>": counts in `wrong` each that is not the next of
// its poster (next.size() posters).
std::function<int(ZypeerMsg*)> InPosterOrder(std::vector<std::uint32_t>& next, std::atomic<std::uint32_t>& wrong) {
  return [&next, &wrong](ZypeerMsg* m) {
    const std::wstring name = m->c_name();
    const std::size_t dot = name.find(L'.');
    const int poster = std::stoi(name.substr(0, dot));
    const std::uint32_t seq = static_cast<std::uint32_t>(std::stoul(name.substr(dot + 1)));
    if (poster < 0 || std::size_t(poster) >= next.size() || seq != next[static_cast<std::size_t>(poster)]++) ++wrong;
    return 1;
  };
}

// A target taking the messages of `posters` posting threads, named "<poster>.<sequence>", and
// counting those out of each poster's order.
struct PosterOrder {
  explicit PosterOrder(int posters) : next(static_cast<std::size_t>(posters), 0) {
    t.keepLog = false;
    t.onMsg = InPosterOrder(next, wrong);
  }
  static ZypeerMsg* Msg(int poster, std::uint32_t n) {
    return new ZypeerMsg(L"Host.Hub", L"Host.Hub", (std::to_wstring(poster) + L"." + std::to_wstring(n)).c_str(), "v", 1);
  }
  // Every poster's `each` messages handled once each, in the order posted.
  void ExpectAllInOrder(std::uint32_t each) {
    EXPECT_EQ(std::uint64_t{next.size()} * each, t.count.load());
    EXPECT_EQ(0u, wrong.load());
    for (std::uint32_t n : next) EXPECT_EQ(each, n);
  }
  std::vector<std::uint32_t> next;
  std::atomic<std::uint32_t> wrong{0};
  LogTarget t;
};

}  // namespace

TEST_F(PostTest, RepostOfAQueuedMessageIsRefusedWithoutFreeingIt) {
  LogTarget t;
  CreateZypmsgHub(L"Host.Hub", &t, 15, 1);
  const std::uint32_t me = plat::thread_id();
  ZypeerMsg* m = NewMsg(L"Once");
  PostZypmsg(m, me, false);
  EXPECT_EQ(static_cast<HRESULT>(zypmsg::kErrFull), ThrownCode([&] { PostZypmsg(m, me, false); }));
  // The first queue still owns it: it is delivered once and freed once (the fixture counts).
  EXPECT_EQ(1u, GetZypmsgCount(0));
  std::uint32_t sig = 0;
  EXPECT_EQ(2u, PumpZypmsg(0, sig));
  ASSERT_EQ(1u, t.Log().size());
  EXPECT_EQ(L"Once", t.Log()[0].name);
}

TEST_F(PostTest, FailedPostsFreeTheMessageOrLeaveItWithItsQueue) {
  LogTarget t, other;
  HubThread hubA(L"Host.A", &other);
  CreateZypmsgHub(L"Host.B", &t, 15, 1);
  const std::uint32_t before = g_ZypeerMsgInstances.load();
  EXPECT_TRUE(ThrowsWith([] { PostZypmsg(NewMsg(), 424242, false); }, L"ZypmsgPumpID=424242 not started"));
  EXPECT_TRUE(ThrowsWith([&] { PostZypmsg(NewMsg(), hubA.id(), false); },
                         L"Attempt to swap PostZypmsg across ZypmsgHub contexts"));
  EXPECT_EQ(before, g_ZypeerMsgInstances.load());
  // A posted message that fails for another reason stays with the queue that holds it.
  ZypeerMsg* m = NewMsg();
  PostZypmsg(m, plat::thread_id(), false);
  EXPECT_TRUE(ThrowsWith([&] { PostZypmsg(m, 424242, false); }, L"not started"));
  EXPECT_EQ(1u, GetZypmsgCount(0));
  std::uint32_t sig = 0;
  PumpZypmsg(0, sig);
}

TEST_F(PostTest, BatchStopsAtARepostAndLeavesTheRestToTheCaller) {
  LogTarget t;
  CreateZypmsgHub(L"Host.Hub", &t, 15, 1);
  const std::uint32_t me = plat::thread_id();
  ZypeerMsg* second = NewMsg(L"Second");
  PostZypmsg(second, me, false);
  ZypeerMsg* third = NewMsg(L"Third");
  ZypeerMsg* batch[] = {NewMsg(L"First"), nullptr, second, third};
  EXPECT_EQ(static_cast<HRESULT>(zypmsg::kErrFull), ThrownCode([&] { PostZypmsgBatch(batch, 4, me); }));
  EXPECT_FALSE(ZypeerMsg_IsPosted(third));
  EXPECT_EQ(2u, GetZypmsgCount(0));
  std::uint32_t sig = 0;
  PumpZypmsg(0, sig);
  ASSERT_EQ(2u, t.Log().size());
  EXPECT_EQ(L"Second", t.Log()[0].name);
  EXPECT_EQ(L"First", t.Log()[1].name);
  PostZypmsgBatch(&third, 1, me);
  PumpZypmsg(0, sig);
  ASSERT_EQ(3u, t.Log().size());
  EXPECT_EQ(L"Third", t.Log()[2].name);
  PostZypmsgBatch(nullptr, 3, me);  // nothing to do
}

TEST_F(PostTest, PrependGoesFirst) {
  LogTarget t;
  CreateZypmsgHub(L"Host.Hub", &t, 15, 1);
  const std::uint32_t me = plat::thread_id();
  PostZypmsg(NewMsg(L"A"), me, false);
  PostZypmsg(NewMsg(L"B"), me, true);
  std::uint32_t sig = 0;
  PumpZypmsg(0, sig);
  ASSERT_EQ(2u, t.Log().size());
  EXPECT_EQ(L"B", t.Log()[0].name);
  EXPECT_EQ(L"A", t.Log()[1].name);
}

// Messages wait on the inbox on their own links, other posts as items: counted, flushed and taken
// together, in the order they were posted, and the items they become are counted once.
TEST_F(PostTest, MessagesAndNoticesOfOnePosterKeepTheirOrderAndCount) {
  LogTarget t;
  CreateZypmsgHub(L"Host.Hub", &t, 15, 1);
  const std::uint32_t me = plat::thread_id();
  PostZypmsg(NewMsg(L"A"), me, false);
  PostZypmsg(0, 101, 0, 0);
  PostZypmsg(NewMsg(L"B"), me, false);
  PostZypmsg(NewMsg(L"C"), me, false);
  PostZypmsg(0, 102, 0, 0);
  EXPECT_EQ(5u, GetZypmsgCount(me));
  EXPECT_EQ(5u, GetZypmsgCount(0xFFFFFFFFu));
  FlushZypmsg(0);  // takes the inbox in
  PostZypmsg(NewMsg(L"D"), me, false);
  PostZypmsg(NewMsg(L"E"), me, true);
  EXPECT_EQ(7u, GetZypmsgCount(me));
  EXPECT_EQ(m_baseMsgs + 5, g_ZypeerMsgInstances.load());
  std::uint32_t sig = 0;
  while (PumpZypmsg(0, sig) == 2) {
  }
  std::wstring order;
  for (const Seen& s : t.Log()) order += s.name.empty() ? std::to_wstring(s.code) : s.name;
  EXPECT_EQ(L"EA101BC102D", order);
  EXPECT_EQ(0u, GetZypmsgCount(0xFFFFFFFFu));
  EXPECT_EQ(m_baseMsgs, g_ZypeerMsgInstances.load());
}

// A thread's messages to one pump wait on its inbox as runs: a run holds at most 4095 of them and
// ends at the poster's next post of another form to that pump or when the pump takes it in; runs are
// counted, flushed and taken with the rest, in the order posted.
TEST_F(PostTest, RunsKeepTheirPostersOrderPastTheirLengthAndBehindOtherPosts) {
  OwnHub h;
  for (int i = 0; i < 9000; ++i) h.Post(L"a" + std::to_wstring(i));  // two full runs and part of a third
  EXPECT_EQ(9000u, GetZypmsgCount(h.me));
  PostZypmsg(0, 101, 0, 0);
  h.order.push_back(L"101");
  h.Post(L"b0");
  h.Post(L"b1");
  FlushZypmsg(0);  // takes the run of b in: c0 starts another
  h.Post(L"c0");
  PostZypmsg(NewMsg(L"P"), h.me, true);  // ahead of everything, and the run of c0 taken in
  h.order.insert(h.order.begin(), L"P");
  h.Post(L"c1");
  EXPECT_EQ(9006u, GetZypmsgCount(h.me));
  EXPECT_EQ(9006u, GetZypmsgCount(0xFFFFFFFFu));
  EXPECT_EQ(m_baseMsgs + 9005, g_ZypeerMsgInstances.load());
  OwnHub::PumpAll();
  EXPECT_EQ(h.order, h.Handled());
  EXPECT_EQ(0u, GetZypmsgCount(0xFFFFFFFFu));
}

// A thread's messages to a pump that keeps up go on its inbox one by one; once 256 pushes in a row
// find the inbox not empty the next ones join a run, and a run sealed short sends them one by one
// again. Order and count hold across each change of form.
TEST_F(PostTest, MessagesGoOnTheirOwnToAPumpThatKeepsUpAndInRunsToOneThatLags) {
  using namespace zypmsg::detail;
  OwnHub h;
  const std::uint32_t me = h.me;
  // The inbox's nodes: messages on their own, and the length of each run, newest first.
  auto inbox = [me](std::uint32_t& single, std::vector<std::uint32_t>& runs) {
    SharedGuard g(rt().pumpLock);
    ZypmsgPump* p = FindPump(me);
    std::lock_guard<SpinLock> lock(p->cs);
    single = 0;
    runs.clear();
    for (const Zypmsg* n = p->in.head.load(); ZypmsgPump::IsItem(n); n = ZypmsgPump::InboxNext(n)) {
      if (ZypmsgPump::IsRunNode(n))
        runs.push_back(ZypmsgRun::Count(ZypmsgPump::NodeRun(n)->state.load()));
      else if (ZypmsgPump::IsMessageNode(n))
        ++single;
    }
  };
  std::uint32_t single = 0;
  std::vector<std::uint32_t> runs;
  h.Post(L"a0");
  OwnHub::PumpAll();  // its run sealed with one message
  for (int i = 0; i < 600; ++i) h.Post(L"b" + std::to_wstring(i));
  inbox(single, runs);
  EXPECT_EQ(257u, single);  // b0 found the inbox empty, b1 to b256 did not
  EXPECT_EQ(std::vector<std::uint32_t>{343}, runs);
  PostZypmsg(0, 101, 0, 0);
  h.order.push_back(L"101");
  h.Post(L"c0");
  h.Post(L"c1");
  inbox(single, runs);
  EXPECT_EQ(257u, single);
  EXPECT_EQ((std::vector<std::uint32_t>{2, 343}), runs);
  EXPECT_EQ(603u, GetZypmsgCount(me));
  OwnHub::PumpAll();  // the run of c sealed short: d goes one by one
  h.Post(L"d0");
  h.Post(L"d1");
  inbox(single, runs);
  EXPECT_EQ(2u, single);
  EXPECT_TRUE(runs.empty());
  PostZypmsg(NewMsg(L"P"), me, true);  // ahead of d0
  h.order.insert(h.order.end() - 2, L"P");
  h.Post(L"d2");
  EXPECT_EQ(4u, GetZypmsgCount(me));
  OwnHub::PumpAll();
  EXPECT_EQ(h.order, h.Handled());
  EXPECT_EQ(0u, GetZypmsgCount(0xFFFFFFFFu));
  EXPECT_EQ(m_baseMsgs, g_ZypeerMsgInstances.load());
}

// Runs still open on their posters' threads when their pump closes: the close releases each of their
// messages once, the posters' next posts are refused, and the runs are freed when the posters end.
TEST_F(PostTest, APumpClosedWithRunsStillOpenReleasesEachMessageOnce) {
  LogTarget hubTarget;
  hubTarget.keepLog = false;
  HubThread hub(L"Host.Hub", &hubTarget);
  ASSERT_NE(0u, hub.id());
  LogTarget t;
  t.keepLog = false;
  std::atomic<std::uint32_t> id{0};
  plat::Event up(true, false), close(true, false), closed(true, false), retry(true, false);
  std::thread worker([&] {
    id = CreateZypmsgPump(hub.id(), L"Worker", &t);
    up.Set();
    close.Wait(60000);  // never pumps: every message is still in its run
    CloseZypmsgPump();
    closed.Set();
  });
  ASSERT_TRUE(up.Wait(10000));
  constexpr int kPosters = 3;
  constexpr std::uint32_t kEach = 5000;  // a full run and an open one each
  std::atomic<int> ready{0}, refused{0};
  std::vector<std::thread> posters;
  for (int i = 0; i < kPosters; ++i) {
    posters.emplace_back([&] {
      for (std::uint32_t n = 0; n < kEach; ++n) PostZypmsg(NewMsg(), id.load(), false);
      ready.fetch_add(1);
      retry.Wait(60000);  // once the close is counted: the retry makes a message of its own
      if (Zypevent* ev = Thrown([&] { PostZypmsg(NewMsg(), id.load(), false); })) {
        if (Says(ev, L"not started")) refused.fetch_add(1);
        ev->Cancel(false);
      }
    });
  }
  while (ready.load() < kPosters) std::this_thread::yield();
  EXPECT_EQ(kPosters * kEach, GetZypmsgCount(id.load()));
  EXPECT_EQ(m_baseMsgs + kPosters * kEach, g_ZypeerMsgInstances.load());
  close.Set();
  ASSERT_TRUE(closed.Wait(60000));
  EXPECT_EQ(m_baseMsgs, g_ZypeerMsgInstances.load());  // each released once: none left, none twice
  EXPECT_EQ(0u, t.count.load());
  retry.Set();
  for (auto& th : posters) th.join();
  worker.join();
  EXPECT_EQ(kPosters, refused.load());
  EXPECT_EQ(m_baseMsgs, g_ZypeerMsgInstances.load());
}

// Runs sealed while their posters link messages on: another thread takes the inbox in over and over
// (a flush seals every run on it) while four posters post to a pumping thread; each poster's
// messages arrive once each, in order.
TEST_F(PostTest, RunsSealedWhilePostersAppendLoseNothingAndKeepOrder) {
  constexpr int kPosters = 4;
  constexpr std::uint32_t kEach = 4000;
  PosterOrder order(kPosters);
  LogTarget& t = order.t;
  std::atomic<std::uint32_t> pumpId{0};
  std::atomic<bool> stop{false};
  plat::Event made(true, false);
  std::thread pumpThread([&] {
    pumpId = CreateZypmsgHub(L"Host.Hub", &t, 15, 1);
    made.Set();
    std::uint32_t sig = 0;
    const std::uint64_t end = plat::tick_ms() + 60000;  // bounded: a lost message fails the count below
    while ((!stop.load() || t.count.load() < kPosters * kEach) && plat::tick_ms() < end) PumpZypmsg(10, sig);
    CloseZypmsgHub();
  });
  ASSERT_TRUE(made.Wait(60000));
  std::atomic<int> posting{kPosters};
  std::thread flusher([&] {
    while (posting.load() > 0) FlushZypmsg(pumpId.load());
  });
  std::vector<std::thread> posters;
  for (int i = 0; i < kPosters; ++i) {
    posters.emplace_back([&, i] {
      for (std::uint32_t n = 0; n < kEach; ++n) {
        while (ZypmsgBudgetPressed()) std::this_thread::yield();
        PostZypmsg(PosterOrder::Msg(i, n), pumpId.load(), false);
      }
      posting.fetch_sub(1);
    });
  }
  for (auto& th : posters) th.join();
  flusher.join();
  stop = true;
  pumpThread.join();
  order.ExpectAllInOrder(kEach);
}

// Messages stay on their own links in the main list too, beside items: a flush walks past them
// (dropping only the connection items), a target forgotten is cleared from the items and from the
// pump (whose target the messages get when taken), and a close releases both kinds.
TEST_F(PostTest, MessagesOnTheMainListAreWalkedByFlushForgetAndClose) {
  LogTarget t;
  CreateZypmsgHub(L"Host.Hub", &t, 15, 1);
  const std::uint32_t me = plat::thread_id();
  FakeCon a;
  PostZypmsg(NewMsg(L"A"), me, false);
  PostZypmsg(L"X", 1, 2, C(&a), nullptr, 0);
  PostZypmsg(NewMsg(L"B"), me, false);
  PostZypmsg(0, 101, 0, 0);
  PostZypmsg(NewMsg(L"C"), me, false);
  FlushZypmsg(0);  // all five on the main list, then the connection's item dropped
  EXPECT_EQ(1, a.refs.load());
  PostZypmsg(NewMsg(L"D"), me, false);
  FlushZypmsg(0);  // D joins behind them
  EXPECT_EQ(5u, GetZypmsgCount(me));
  std::uint32_t sig = 0;
  ASSERT_EQ(2u, PumpZypmsg(0, sig));
  std::wstring order;
  for (const Seen& s : t.Log()) order += s.name.empty() ? std::to_wstring(s.code) : s.name;
  EXPECT_EQ(L"AB101CD", order);

  PostZypmsg(NewMsg(L"E"), me, false);
  PostZypmsg(0, 102, 0, 0);
  PostZypmsg(NewMsg(L"F"), me, false);
  FlushZypmsg(0);
  ZypmsgForgetTarget(&t);  // nothing reaches t any more: all three go unhandled
  while (PumpZypmsg(0, sig) == 2) {
  }
  EXPECT_EQ(5u, t.Log().size());
  EXPECT_EQ(0u, GetZypmsgCount(0xFFFFFFFFu));

  PostZypmsg(NewMsg(L"G"), me, false);
  PostZypmsg(0, 103, 0, 0);
  PostZypmsg(NewMsg(L"H"), me, false);
  FlushZypmsg(0);
  EXPECT_EQ(m_baseMsgs + 2, g_ZypeerMsgInstances.load());
  CloseZypmsgHub();
  EXPECT_EQ(0u, GetZypmsgCount(0xFFFFFFFFu));
  EXPECT_EQ(m_baseMsgs, g_ZypeerMsgInstances.load());
}

// Posters far ahead of their pump: the pump takes thousands of messages at a time into its main
// list (some moved there early by a flush from another thread) and still delivers each poster's
// messages once each, in the order posted.
TEST_F(PostTest, PostersFarAheadOfTheirPumpKeepTheirOrderWithNothingLostOrTwice) {
  constexpr int kPosters = 4;
  constexpr std::uint32_t kEach = 6000;
  PosterOrder order(kPosters);
  LogTarget& t = order.t;
  plat::Event go(true, false);
  std::thread pumpThread;
  std::atomic<std::uint32_t> pumpId{0};
  std::atomic<bool> stop{false};
  plat::Event made(true, false);
  pumpThread = std::thread([&] {
    pumpId = CreateZypmsgHub(L"Host.Hub", &t, 15, 1);
    made.Set();
    go.Wait(60000);  // the posters' first thousands wait on the inbox meanwhile
    std::uint32_t sig = 0;
    const std::uint64_t end = plat::tick_ms() + 60000;  // bounded: a lost message fails the count below
    while ((!stop.load() || t.count.load() < kPosters * kEach) && plat::tick_ms() < end) PumpZypmsg(10, sig);
    CloseZypmsgHub();
  });
  made.Wait(60000);
  std::vector<std::thread> posters;
  std::atomic<int> halfway{0};
  for (int i = 0; i < kPosters; ++i) {
    posters.emplace_back([&, i] {
      for (std::uint32_t n = 0; n < kEach; ++n) {
        if (n == kEach / 2 && halfway.fetch_add(1) + 1 == kPosters) {
          FlushZypmsg(pumpId.load());  // the inbox so far onto the main list, from this thread
          go.Set();
        }
        while (ZypmsgBudgetPressed()) std::this_thread::yield();
        PostZypmsg(PosterOrder::Msg(i, n), pumpId.load(), false);
      }
    });
  }
  for (auto& th : posters) th.join();
  stop = true;
  pumpThread.join();
  order.ExpectAllInOrder(kEach);
  EXPECT_EQ(0u, GetZypmsgCount(0xFFFFFFFFu));
}

TEST_F(PostTest, FlushDropsConnectionItemsAndKeepsTheRestInOrder) {
  LogTarget t;
  CreateZypmsgHub(L"Host.Hub", &t, 15, 1);
  FakeCon a, c;
  PostZypmsg(L"A", 1, 2, C(&a), nullptr, 0);
  PostZypmsg(0, 101, 0, 0);
  PostZypmsg(L"C", 1, 2, C(&c), nullptr, 0);
  PostZypmsg(0, 102, 0, 0);
  EXPECT_EQ(2, a.refs.load());
  EXPECT_NE(nullptr, a.port);  // the hub pump's port is recorded in the connection
  FlushZypmsg(0);
  EXPECT_EQ(1, a.refs.load());
  EXPECT_EQ(1, c.refs.load());
  std::uint32_t sig = 0;
  PumpZypmsg(0, sig);
  auto log = t.Log();
  ASSERT_EQ(2u, log.size());
  EXPECT_EQ(101u, log[0].code);
  EXPECT_EQ(102u, log[1].code);
}

TEST_F(PostTest, ConnectionNoticeAnsweredThreeDropsAndDestroys) {
  class Dropper : public LogTarget {
   public:
    int On_ZypeerCon(const Zypaddr&, unsigned int, unsigned short type, ZypeerMsg*, ZypeerCon*,
                     ZYP_CONHANDLERINFO*) override {
      seen.push_back(type);
      return 3;
    }
    void PreDestroyZypeerCon(ZypeerCon*, int result) override { pre.push_back(result); }
    std::vector<unsigned> seen;
    std::vector<int> pre;
  } t;
  CreateZypmsgHub(L"Host.Hub", &t, 15, 1);
  FakeCon a, b;
  PostZypmsg(L"Host.Hub.Con1", 1, 2, C(&a), nullptr, 0);                   // CONNECT answered 3
  PostZypmsg(L"Host.Hub.Con2", 1, zypmsg::kConDestroy, C(&b), nullptr, 0);  // DESTROY: no handler
  PostZypmsg(L"Host.Hub.Con3", 2, 0, C(&b), NewMsg(), 0);                  // a message with a connection
  std::uint32_t sig = 0;
  PumpZypmsg(0, sig);
  EXPECT_EQ(std::vector<unsigned>{2}, t.seen);
  EXPECT_EQ((std::vector<int>{3, 3}), t.pre);
  EXPECT_EQ(1, a.drops);
  EXPECT_EQ(1, a.destroys);
  EXPECT_EQ(1, b.drops);
  EXPECT_EQ(1, b.destroys);
  EXPECT_EQ(0u, t.count.load());  // the illogical message was reported, not delivered
  EXPECT_EQ(1, a.refs.load());
  EXPECT_EQ(1, b.refs.load());
  EXPECT_EQ(plat::thread_id(), a.hub);
}

// Items still queued or pending when their hub goes are released with all they hold: the message,
// the connection reference and the address (the fixture checks that no item or message is left;
// the address-checked build, that nothing an item held leaks).
TEST_F(PostTest, ItemsLeftBehindAreReleasedWithAllTheyHold) {
  LogTarget t;
  CreateZypmsgHub(L"Host.Hub", &t, 15, 1);
  FakeCon a, b;
  PostZypmsg(L"Host.Hub.Con1", zypmsg::kKindCon, 2, C(&a), NewMsg(), 0);
  PostZypmsg(NewMsg(), plat::thread_id(), false);
  PostZypmsg(0, 100, 7, -7);
  SetZypmsgTimer(0, C(&b), 60000, 5);
  SetZypmsgTimer(L"Host.Hub.Late", zypmsg::kKindMsg, 0, C(&b), NewMsg(L"Late"), 60000, 0);
  EXPECT_EQ(2, a.refs.load());
  EXPECT_EQ(3, b.refs.load());
  EXPECT_EQ(5u, GetZypmsgCount(0xFFFFFFFFu));
  EXPECT_EQ(m_baseMsgs + 3, g_ZypeerMsgInstances.load());
  CloseZypmsgHub();
  EXPECT_EQ(0u, GetZypmsgCount(0xFFFFFFFFu));
  EXPECT_EQ(m_baseMsgs, g_ZypeerMsgInstances.load());
  EXPECT_EQ(1, a.refs.load());
  EXPECT_EQ(1, b.refs.load());
}

// What each kind of item was given reaches its handler: a notice's address, a delayed item's text, a
// message's source, a system notice's own item as param (a message's param is null).
TEST_F(PostTest, EachItemHandsItsHandlerWhatItWasGiven) {
  class Keeper : public LogTarget {
   public:
    int On_ZypeerCon(const Zypaddr& addr, unsigned int, unsigned short, ZypeerMsg*, ZypeerCon*,
                     ZYP_CONHANDLERINFO*) override {
      texts.push_back(std::wstring(L"con:") + addr.c_wstr());
      return 1;
    }
    int On_ZypeerMsg(const wchar_t* text, unsigned int, unsigned short, ZypeerMsg* msg, void* param,
                     ZYP_MSGHANDLERINFO*) override {
      texts.push_back(std::wstring(L"msg:") + (text ? text : L"(null)") + L"/" + msg->c_name());
      params.push_back(param);
      return 1;
    }
    int On_ZypeerSys(unsigned int, unsigned short code, std::uint64_t w, std::int64_t, void* param,
                     ZYP_SYSHANDLERINFO*) override {
      auto* item = static_cast<Zypmsg*>(param);
      texts.push_back(L"sys:" + std::to_wstring(code));
      sysItemsMatch = item && item->nMsg == code && item->wParam == w;
      return 1;
    }
    std::vector<std::wstring> texts;
    std::vector<void*> params;
    bool sysItemsMatch = false;
  } t;
  CreateZypmsgHub(L"Host.Hub", &t, 15, 1);
  FakeCon a;
  PostZypmsg(L"Host.Hub.Con1", zypmsg::kKindCon, 2, C(&a), nullptr, 0);
  PostZypmsg(new ZypeerMsg(L"Far.Hub", L"Host.Hub", L"Plain", "p", 1), plat::thread_id(), false);
  PostZypmsg(0, 100, 7, 0);
  SetZypmsgTimer(L"Host.Hub.Late", zypmsg::kKindMsg, 0, nullptr, NewMsg(L"Late"), 0, 0);
  std::uint32_t sig = 0;
  for (int i = 0; i < 100 && t.texts.size() < 4; ++i) PumpZypmsg(10, sig);
  std::sort(t.texts.begin(), t.texts.end());  // a due timer goes before the queue
  EXPECT_EQ((std::vector<std::wstring>{L"con:Host.Hub.Con1", L"msg:Far.Hub/Plain", L"msg:Host.Hub.Late/Late",
                                       L"sys:100"}),
            t.texts);
  EXPECT_EQ((std::vector<void*>{nullptr, nullptr}), t.params);
  EXPECT_TRUE(t.sysItemsMatch) << "a system notice's param is its own item";
  EXPECT_EQ(1, a.refs.load());
}

// Messages are queued in their compact form; a handler that asks for the tree (here on another
// thread than the one that made the message) gets the tree and image the message would have had
// with a tree from the start, posted mark included.
TEST_F(PostTest, AQueuedMessageGivesItsHandlerTheTreeItWasMadeWith) {
  LogTarget t;
  std::vector<std::wstring> trees, images;
  auto hex = [](ZypeerMsg& m) {
    const std::uint32_t n = m.PrepareZypiomage();
    const auto* p = reinterpret_cast<const std::uint8_t*>(m.Zypiomage());
    std::wstring h;
    for (std::uint32_t i = 0; i < n; ++i) h += L"0123456789abcdef"[p[i] >> 4], h += L"0123456789abcdef"[p[i] & 15];
    return h;
  };
  t.onMsg = [&](ZypeerMsg* m) {
    trees.push_back(m->r_root().ToText());
    images.push_back(hex(*m));
    return 1;
  };
  CreateZypmsgHub(L"Host.Hub", &t, 15, 1);
  const std::uint32_t me = plat::thread_id();
  const wchar_t* names[] = {L"Tick", L"Quote"};
  std::thread([&] {
    for (const wchar_t* name : names) {
      auto* m = new ZypeerMsg(L"Far.Hub", L"Host.Hub", name, "px=1", 5);
      m->SetPriority(3);
      PostZypmsg(m, me, false);
    }
  }).join();
  ASSERT_TRUE(PumpUntil([&] { return trees.size() == 2; }));
  for (std::size_t i = 0; i < 2; ++i) {
    ZypeerMsg want(names[i]);
    want.SetSource(L"Far.Hub");
    want.SetDestin(L"Host.Hub");
    want.SetData(nullptr, "px=1", 5);
    want.SetPriority(3);
    ZypeerMsg_SetPosted(&want, true);
    EXPECT_EQ(trees[i], want.r_root().ToText());
    EXPECT_EQ(images[i], hex(want));
  }
}

TEST_F(PostTest, InlineDispatchOnlyOnAnIdleOwnPump) {
  LogTarget t;
  HubThread other(L"Host.Other", &t);
  CreateZypmsgHub(L"Host.Hub", &t, 15, 1);
  ZypeerMsg* m = NewMsg(L"Inline");
  EXPECT_FALSE(TryInlineDispatchZypmsg(L"", m, other.id()));
  EXPECT_EQ(0u, t.count.load());
  EXPECT_TRUE(TryInlineDispatchZypmsg(L"", m, 0));  // delivered and freed now
  EXPECT_EQ(1u, t.count.load());
  PostZypmsg(0, 5, 0, 0);
  ZypeerMsg* later = NewMsg(L"Later");
  EXPECT_FALSE(TryInlineDispatchZypmsg(L"", later, 0));  // would overtake the queued item
  PostZypmsg(later, plat::thread_id(), false);
  std::uint32_t sig = 0;
  PumpZypmsg(0, sig);
  auto log = t.Log();
  ASSERT_EQ(3u, log.size());
  EXPECT_EQ(L"Inline", log[0].name);
  EXPECT_EQ(5u, log[1].code);
  EXPECT_EQ(L"Later", log[2].name);
}

TEST(RuntimeBudget, MarkTable) {
  struct Case {
    std::uint32_t high, low;
    bool ok;
  } cases[] = {{49999, 1, true}, {50000, 1, false}, {10, 10, false}, {10, 20, false},
               {0, 5, false},    {5, 0, false},     {37500, 25000, true}};
  for (const Case& c : cases) {
    Zypevent* ev = Thrown([&] { SetZypmsgBudgetMarks(c.high, c.low); });
    EXPECT_EQ(c.ok, ev == nullptr) << c.high << "/" << c.low;
    if (ev) {
      EXPECT_TRUE(Says(ev, L"Backpressure marks must satisfy 0 < low < high < 50000"));
      ev->Cancel(false);
    }
  }
  EXPECT_EQ(37500u, GetZypmsgBudgetHigh());
  EXPECT_EQ(25000u, GetZypmsgBudgetLow());
  EXPECT_EQ(50000u, GetZypmsgBudgetMax());
  struct Mark {
    std::uint32_t total;
    bool pressed, relieved;
  } marks[] = {{0, false, true},       {25000, false, true},    {25001, false, false},
               {30000, false, false},  {37499, false, false},   {37500, true, false}, {50000, true, false}};
  for (const Mark& m : marks) {
    EXPECT_EQ(m.pressed, ZypmsgBudgetPressedAt(m.total, 37500)) << m.total;
    EXPECT_EQ(m.relieved, ZypmsgBudgetRelievedAt(m.total, 25000)) << m.total;
  }
  // The count runs for the life of the process, across runtimes and tests.
  const std::uint32_t held = GetZypmsgHeldCount();
  AddZypmsgHeldCount();
  EXPECT_EQ(held + 1, GetZypmsgHeldCount());
}

TEST_F(PostTest, FullBudgetRefusesThePostAndFreesTheMessage) {
  LogTarget t;
  t.keepLog = false;
  CreateZypmsgHub(L"Host.Hub", &t, 15, 1);
  const std::uint32_t me = plat::thread_id();
  EXPECT_TRUE(ZypmsgBudgetRelieved());
  for (std::uint32_t i = 0; i < zypmsg::kBudgetMax; ++i) PostZypmsg(0, 1, 0, 0);
  EXPECT_TRUE(ZypmsgBudgetPressed());
  PostZypmsg(0, 1, 0, 0);  // exactly 50,000 exist: accepted
  EXPECT_EQ(static_cast<HRESULT>(zypmsg::kErrFull), ThrownCode([] { PostZypmsg(0, 1, 0, 0); }));
  EXPECT_TRUE(ThrowsWith([] { PostZypmsg(0, 1, 0, 0); }, L"Zypmsg pump is full, 50000 entries"));
  EXPECT_EQ(static_cast<HRESULT>(zypmsg::kErrFull), ThrownCode([&] { PostZypmsg(NewMsg(), me, false); }));
  EXPECT_EQ(50001u, GetZypmsgCount(0xFFFFFFFFu));
  std::uint32_t sig = 0;
  while (PumpZypmsg(0, sig) == 2) {
  }
  EXPECT_EQ(50001u, t.count.load());
  EXPECT_TRUE(ZypmsgBudgetRelieved());
}

// Posters on many threads at once, each posting until the budget has refused it a number of
// times: the check and the count are one step, so however the posts meet, no more items exist than
// the budget admits (a post taken while exactly the maximum exist makes one more).
TEST_F(PostTest, ConcurrentPostersNeverPassTheBudget) {
  LogTarget t;
  t.keepLog = false;
  CreateZypmsgHub(L"Host.Hub", &t, 15, 1);  // not pumped while they post
  const std::uint32_t me = plat::thread_id();
  constexpr int kThreads = 8;
  constexpr int kRefusalsEach = 200;
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::atomic<std::uint32_t> taken{0};
  std::vector<std::thread> posters;
  for (int i = 0; i < kThreads; ++i)
    posters.emplace_back([&] {
      ready.fetch_add(1);
      while (!go.load()) std::this_thread::yield();
      for (int refused = 0; refused < kRefusalsEach;) {
        try {
          PostZypmsg(NewMsg(), me, false);
          taken.fetch_add(1);
        } catch (Zypevent* ev) {
          ev->Cancel(false);
          ++refused;
        }
      }
    });
  while (ready.load() < kThreads) std::this_thread::yield();
  go.store(true);
  for (auto& th : posters) th.join();
  EXPECT_EQ(taken.load(), GetZypmsgCount(0xFFFFFFFFu));
  EXPECT_LE(taken.load(), zypmsg::kBudgetMax + 1);
  // Refused early by no more than what idle threads hold in reserve.
  EXPECT_GE(taken.load(), zypmsg::kBudgetMax - 1000);
  std::uint32_t sig = 0;
  while (PumpZypmsg(0, sig) == 2) {
  }
  EXPECT_EQ(taken.load(), t.count.load());
  EXPECT_EQ(0u, GetZypmsgCount(0xFFFFFFFFu));
  PostZypmsg(NewMsg(), me, false);
  EXPECT_EQ(1u, GetZypmsgCount(0xFFFFFFFFu));
}

// What links hold unsent bounds itself by each link's cap: it never refuses a local post, and it
// presses the budget for back-pressure only up to its share. The posts that end a link get through
// a full budget.
TEST_F(PostTest, LinksNeverTakeTheBudgetOfLocalPosts) {
  LogTarget t;
  t.keepLog = false;
  CreateZypmsgHub(L"Host.Hub", &t, 15, 1);
  const std::uint32_t me = plat::thread_id();
  struct LinkHeld {
    std::int64_t n;
    explicit LinkHeld(std::int64_t held) : n(held) { AddZypmsgLinkQueued(n); }
    ~LinkHeld() { AddZypmsgLinkQueued(-n); }
  } held(std::int64_t{zypmsg::kBudgetMax} * 2);
  PostZypmsg(NewMsg(), me, false);
  PostZypmsg(0, 1, 0, 0);
  EXPECT_EQ(2u, GetZypmsgCount(0xFFFFFFFFu));
  EXPECT_FALSE(ZypmsgBudgetPressed()) << "a stalled link alone holds back every poster";
  {
    struct Marks {
      std::uint32_t high = GetZypmsgBudgetHigh(), low = GetZypmsgBudgetLow();
      ~Marks() { SetZypmsgBudgetMarks(high, low); }
    } restore;
    SetZypmsgBudgetMarks(20, 10);
    EXPECT_TRUE(ZypmsgBudgetPressed());
    EXPECT_FALSE(ZypmsgItemsPressed());
  }
  // Full: refused, but not what a link's end posts.
  for (std::uint32_t i = 2; i <= zypmsg::kBudgetMax; ++i) PostZypmsg(0, 1, 0, 0);
  EXPECT_EQ(static_cast<HRESULT>(zypmsg::kErrFull), ThrownCode([] { PostZypmsg(0, 1, 0, 0); }));
  EXPECT_EQ(static_cast<HRESULT>(zypmsg::kErrFull), ThrownCode([&] { PostZypmsg(NewMsg(), me, false); }));
  FakeCon a;
  {
    ZypmsgUnbudgeted unbudgeted;
    PostZypmsg(NewMsg(), me, false);
    PostZypmsg(L"X", zypmsg::kKindCon, 2, C(&a), nullptr, 0);
  }
  EXPECT_EQ(static_cast<HRESULT>(zypmsg::kErrFull), ThrownCode([] { PostZypmsg(0, 1, 0, 0); }));
  EXPECT_EQ(zypmsg::kBudgetMax + 3, GetZypmsgCount(0xFFFFFFFFu));
  std::uint32_t sig = 0;
  while (PumpZypmsg(0, sig) == 2) {
  }
  EXPECT_EQ(0u, GetZypmsgCount(0xFFFFFFFFu));
  PostZypmsg(0, 1, 0, 0);
}

// What a queued small message costs the heap: its item and the message's one block (record, its
// compact fields and texts). Counted from the allocator (asked-for bytes under the address checker,
// block sizes from the small-block heap otherwise), so a layout that grows fails here.
TEST_F(PostTest, AQueuedSmallMessageCostsOneBlockAndNoItem) {
#if defined(VANTELO_ADDRESS_CHECKED)
  auto heapBytes = [] { return __sanitizer_get_current_allocated_bytes(); };
#else
  std::size_t blocks = 0, bytes = 0;
  if (!hvx::HeapCensus(blocks, bytes)) GTEST_SKIP() << "no allocator census in this build";
  auto heapBytes = [&] {
    hvx::HeapCensus(blocks, bytes);
    return bytes;
  };
#endif
  LogTarget t;
  t.keepLog = false;
  CreateZypmsgHub(L"Host.Hub", &t, 15, 1);
  const std::uint32_t me = plat::thread_id();
  static const char payload[] = "px=1";
  auto small = [] { return new ZypeerMsg(L"Host.Hub", L"Host.Hub", L"Tick", payload, sizeof payload); };
  PostZypmsg(small(), me, false);  // the thread's first: its counts and record room settle
  constexpr std::size_t kQueued = 20000;
  const std::size_t before = heapBytes();
  for (std::size_t i = 0; i < kQueued; ++i) PostZypmsg(small(), me, false);
  const std::size_t after = heapBytes();
  EXPECT_EQ(kQueued + 1, GetZypmsgCount(me));
  // The message block alone (it waits on its own link); a few bytes of slack for the lists the
  // count itself may grow meanwhile.
  EXPECT_LE(static_cast<double>(after - before) / kQueued, 256.5);
  std::uint32_t sig = 0;
  while (PumpZypmsg(0, sig) == 2) {
  }
  EXPECT_EQ(kQueued + 1, t.count.load());
  EXPECT_EQ(m_baseMsgs, g_ZypeerMsgInstances.load());
}

// A target that nothing queued names is forgotten without the registry's exclusive lock, which
// would wait here for the reader that holds it shared; one a queue still names is cleared from it
// wherever it waits, and its items are then released unhandled.
TEST_F(PostTest, ForgettingATargetStopsTheRegistryOnlyWhenAQueueNamesIt) {
  using zypmsg::detail::SharedGuard;
  LogTarget hubT;
  hubT.keepLog = false;
  CreateZypmsgHub(L"Host.Hub", &hubT, 15, 1);
  {
    LogTarget idle;
    plat::Event holding(true, false), done(true, false);
    bool gaveUp = false;
    std::thread reader([&] {
      SharedGuard g(zypmsg::detail::rt().pumpLock);
      holding.Set();
      gaveUp = !done.Wait(10000);  // a forget that took the lock exclusively waits out this
    });
    ASSERT_TRUE(holding.Wait(10000));
    ZypmsgForgetTarget(&idle);
    done.Set();
    reader.join();
    EXPECT_FALSE(gaveUp) << "forgetting a target nothing names waited for the registry";
  }
  struct Target : LogTarget {
    void On_PITimer(bool, unsigned int, std::uint32_t) override { count.fetch_add(1); }
  };
  const std::uint32_t sink = ZypmsgSinkCreate(L"S");
  struct Case {
    const char* where;
    std::function<void(LogTarget*)> queue;
  };
  const Case cases[] = {
      {"a notice on the inbox", [&](LogTarget* t) { PostZypmsgSink(sink, 3, t, 0, 0); }},
      {"a notice on the main list",
       [&](LogTarget* t) {
         PostZypmsgSink(sink, 3, t, 0, 0);
         FlushZypmsg(0);
       }},
      {"a timer", [&](LogTarget* t) { SetZypmsgTimer(0, static_cast<ZypeerTarget*>(t), 0, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    Target t;
    ZypmsgSinkRegister(sink, &t, 0);
    c.queue(&t);
    ZypmsgForgetTarget(&t);
    std::uint32_t sig = 0;
    for (const std::uint64_t end = plat::tick_ms() + 10000; GetZypmsgCount(0xFFFFFFFFu) != 0 && plat::tick_ms() < end;)
      PumpZypmsg(1, sig);
    EXPECT_EQ(0u, GetZypmsgCount(0xFFFFFFFFu));
    EXPECT_EQ(0u, t.count.load()) << "reached a forgotten target";
    EXPECT_EQ(0u, t.Log().size());
  }
  ZypmsgSinkClose(sink);
}

// The message post reads the registry without a shard: its thread's mark stands for the shared
// lock. A writer waits for a marked reader to leave, and a reader finds the fast way shut while a
// writer holds the lock or is taking it, and on the writer's own thread.
TEST(RegistryLockTest, AWriterWaitsForAReaderOnTheFastWay) {
  zypmsg::detail::RegistryLock lock;
  // One record a thread, as the runtime keeps them: a record is dropped (taking the list's lock)
  // only when its thread ends, never while its thread is marked.
  zypmsg::detail::RegistryReader mine, other, probe;
  // Registered before the writer comes: registering takes the list's lock, which a waiting writer
  // holds (a thread's record is registered at its first post, before it is ever marked).
  ASSERT_TRUE(lock.EnterFast(other));
  zypmsg::detail::RegistryLock::LeaveFast(other);
  ASSERT_TRUE(lock.EnterFast(mine));
  std::atomic<bool> acquired{false}, readerStillIn{false};
  std::thread writer([&] {
    lock.Lock();
    readerStillIn = mine.active.load();
    acquired = true;
    EXPECT_FALSE(lock.EnterFast(probe)) << "the writer's own thread";
    lock.Unlock();
  });
  // The writer is about once a second reader is turned away from the fast way.
  bool writerAbout = false;
  for (const std::uint64_t end = plat::tick_ms() + 10000; !writerAbout && plat::tick_ms() < end;) {
    writerAbout = !lock.EnterFast(other);
    if (!writerAbout) zypmsg::detail::RegistryLock::LeaveFast(other);
    std::this_thread::yield();
  }
  EXPECT_TRUE(writerAbout);
  // Held here a little: a writer that did not wait would have the lock meanwhile.
  for (const std::uint64_t end = plat::tick_ms() + 50; !acquired.load() && plat::tick_ms() < end;)
    std::this_thread::yield();
  zypmsg::detail::RegistryLock::LeaveFast(mine);
  writer.join();
  EXPECT_FALSE(readerStillIn.load()) << "the writer had the lock while a reader was in";
  EXPECT_TRUE(lock.EnterFast(mine)) << "open again once the writer is gone";
  zypmsg::detail::RegistryLock::LeaveFast(mine);
}

// Posts racing the close of their pump: each is handled, released with the pump's queue, or refused
// with "not started" once the pump is gone; none reaches a pump record after it is freed (the
// address checker would stop the test) and no message is lost or leaked (the fixture counts them).
TEST_F(PostTest, PostsRacingTheirPumpsCloseAreHandledReleasedOrRefused) {
  LogTarget hubTarget;
  hubTarget.keepLog = false;
  HubThread hub(L"Host.Hub", &hubTarget);
  ASSERT_NE(0u, hub.id());
  for (int round = 0; round < 20; ++round) {
    LogTarget t;
    t.keepLog = false;
    std::atomic<std::uint32_t> id{0};
    plat::Event up(true, false);
    const std::uint64_t handleFirst = 50 + 37 * static_cast<std::uint64_t>(round);
    std::thread worker([&] {
      id = CreateZypmsgPump(hub.id(), L"Worker", &t);
      up.Set();
      std::uint32_t sig = 0;
      while (t.count.load() < handleFirst) PumpZypmsg(5, sig);
      CloseZypmsgPump();
    });
    ASSERT_TRUE(up.Wait(10000));
    std::uint64_t accepted = 0;
    for (unsigned idle = 0;;) {
      // Kept a few hundred ahead of the pump, so that its close has little to release; once it is
      // gone, every 64th look still posts.
      if (accepted > t.count.load() + 256 && ++idle % 64 != 0) {
        std::this_thread::yield();
        continue;
      }
      Zypevent* ev = Thrown([&] { PostZypmsg(NewMsg(), id.load(), false); });
      if (!ev) {
        ++accepted;
        continue;
      }
      const bool gone = Says(ev, L"not started");
      const bool full = ev->GetHRESULT() == static_cast<HRESULT>(zypmsg::kErrFull);
      ev->Cancel(false);
      ASSERT_TRUE(gone || full);
      if (gone) break;
      std::this_thread::yield();
    }
    worker.join();
    EXPECT_GE(accepted, handleFirst);
    EXPECT_LE(t.count.load(), accepted);
  }
}

// A poster that waits for the budget sleeps until the total is down to the low mark, not merely
// below the high one, and gives up (false) at its timeout when nothing drains.
TEST_F(PostTest, BudgetWaitReturnsOnlyOnceTheLowMarkIsReached) {
  LogTarget t;
  t.keepLog = false;
  CreateZypmsgHub(L"Host.Hub", &t, 15, 1);
  EXPECT_TRUE(WaitZypmsgBudget(0));  // not pressed: at once
  for (std::uint32_t i = 0; i < 40000; ++i) PostZypmsg(0, 1, 0, 0);
  ASSERT_TRUE(ZypmsgBudgetPressed());
  EXPECT_FALSE(WaitZypmsgBudget(1));
  std::atomic<bool> done{false}, relieved{false};
  std::thread waiter([&] {
    relieved = WaitZypmsgBudget(600000);
    done = true;
  });
  // Drained only once the waiter sleeps: one that came late would find the budget not pressed.
  const std::uint64_t asleep = plat::tick_ms() + 60000;
  while (GetZypmsgBudgetWaiters() == 0 && !done.load() && plat::tick_ms() < asleep) std::this_thread::yield();
  EXPECT_EQ(1u, GetZypmsgBudgetWaiters());
  // Below the high mark but well above the low one. The budget's view is the folded counts, which
  // may each run 31 behind their thread's own (every thread of the process, not only these two):
  // the waiter may leave some way above 25,000, but not at 30,000.
  std::uint32_t sig = 0;
  while (GetZypmsgCount(0xFFFFFFFFu) > 30000) PumpZypmsg(0, sig);
  EXPECT_FALSE(ZypmsgBudgetPressed());
  EXPECT_FALSE(done.load()) << GetZypmsgCount(0xFFFFFFFFu);
  while (!done.load() && PumpZypmsg(0, sig) == 2) {
  }
  const std::uint64_t end = plat::tick_ms() + 60000;
  while (!done.load() && plat::tick_ms() < end) std::this_thread::yield();
  waiter.join();
  EXPECT_TRUE(relieved.load());
  while (PumpZypmsg(0, sig) == 2) {
  }
  EXPECT_EQ(40000u, t.count.load());
}

#if defined(VANTELO_ADDRESS_CHECKED) || defined(VANTELO_THREAD_CHECKED)
constexpr std::uint64_t kStressMessages = 100000;  // the full million runs in the benchmark
#else
constexpr std::uint64_t kStressMessages = 1000000;
#endif

TEST_F(PostTest, EightPostersIntoOneHubDeliverEverything) {
  LogTarget t;
  t.keepLog = false;
  HubThread hub(L"Host.Hub", &t);
  ASSERT_NE(0u, hub.id());
  constexpr int kThreads = 8;
  std::atomic<std::uint64_t> posted{0};
  std::vector<std::thread> posters;
  for (int i = 0; i < kThreads; ++i) {
    posters.emplace_back([&] {
      for (std::uint64_t n = 0; n < kStressMessages / kThreads; ++n) {
        // Back off while the budget is pressed, as connections do.
        while (ZypmsgBudgetPressed()) std::this_thread::yield();
        PostZypmsg(NewMsg(), hub.id(), false);
        posted.fetch_add(1, std::memory_order_relaxed);
      }
    });
  }
  for (auto& th : posters) th.join();
  const std::uint64_t end = plat::tick_ms() + 60000;
  while (t.count.load() < posted.load() && plat::tick_ms() < end) std::this_thread::yield();
  EXPECT_EQ(posted.load(), t.count.load());
  EXPECT_EQ(kStressMessages / kThreads * kThreads, posted.load());
  hub.Stop();
  EXPECT_EQ(0u, GetZypmsgCount(0xFFFFFFFFu));
}

TEST_F(PostTest, PortCompletionsReachTheirConnection) {
  LogTarget t;
  CreateZypmsgHub(L"Host.Hub", &t, 15, 1);
  FakeCon con;
  PostZypmsg(L"Host.Hub.Con", 1, 2, C(&con), nullptr, 0);  // records the hub's port in the connection
  ASSERT_NE(nullptr, con.port);
  std::uint32_t sig = 0;
  PumpZypmsg(0, sig);
  plat::Overlapped rec;
  const auto key = reinterpret_cast<std::uintptr_t>(&con);
  con.hub = 0;
  con.port->Post(key, 42, &rec, 0);
  EXPECT_EQ(2u, PumpZypmsg(0, sig));
  ASSERT_EQ(1u, con.completions.size());
  EXPECT_EQ(42u, con.completions[0].second);
  EXPECT_EQ(plat::thread_id(), con.hub);
  // A failing completion drops its connection instead of leaving the loop.
  con.port->Post(key, 666, &rec, 5);
  EXPECT_EQ(2u, PumpZypmsg(0, sig));
  EXPECT_EQ(1, con.drops);
  EXPECT_EQ(1, con.refs.load());
  // A connection key without a record is traced (when asked) and fails the wait.
  ::setenv("ZYP_D34_TRACE", "", 1);
  con.port->Post(key, 7, nullptr, 0);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(ThrowsWith([&] { PumpZypmsg(0, sig); }, L"GetQueuedCompletionStatus() failed"));
  const std::string err = testing::internal::GetCapturedStderr();
  ::unsetenv("ZYP_D34_TRACE");
  EXPECT_NE(std::string::npos, err.find("[d34] key=")) << err;
  EXPECT_NE(std::string::npos, err.find("err=0 bytes=7")) << err;
}
