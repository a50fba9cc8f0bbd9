// Timers (order, limit, kill and cancel, the clock) and named sinks.
#include <algorithm>
#include <set>

#include "peer/core/runtime/tests/runtime_test_util.h"

using namespace rtt;

namespace {

// Target timers land here until the target class carries its own timer handler.
std::mutex g_firedMutex;
// Filled by the timer handler in kTimerOps under g_firedMutex. It is global, so SetUp empties it
// and the cancel counter to keep one test's results out of the next.
std::vector<std::pair<std::uint32_t, std::uint32_t>> g_fired;  // (value, thread)
int g_cancelledCalls = 0;

// The entries are positional, so their order must match the fields of ZypmsgTargetOps. The handler
// with the cancelled flag is the one the timer tests observe; the others do nothing and return 0
// where a result is needed.
const ZypmsgTargetOps kTimerOps = {
    nullptr,
    [](ZypeerTarget*, ZypeerMsg*) { return 0; },
    [](ZypeerTarget*, ZypeerMsg*) { return 0; },
    [](ZypeerTarget*, ZypeerMsg*, int) {},
    [](ZypeerTarget*, bool cancelled, std::uint32_t, std::uint32_t value) {
      std::lock_guard<std::mutex> lock(g_firedMutex);
      // A cancelled call is counted apart and leaves no value in g_fired, so a test can tell a
      // timer that ran from one that was called off.
      if (cancelled) ++g_cancelledCalls;
      else g_fired.emplace_back(value, plat::thread_id());
    },
    [](ZypeerTarget*, std::uint32_t, std::uint32_t, Zypevent*) { return 0; },
};

const wchar_t* NoHub(ZypeerTarget*) { return nullptr; }

class TimerTest : public RuntimeTest {
 protected:
  // The base SetUp restarts the runtime first, and the operations table goes in after that. The
  // runtime is given the address of the member m_ops, not of the local ops, because the table must
  // stay valid until TearDown puts the previous one back.
  void SetUp() override {
    RuntimeTest::SetUp();
    ZypmsgTargetOps ops = kTimerOps;
    ops.hubAddress = NoHub;
    m_ops = ops;
    m_prev = ZypmsgRuntime_SetTargetOps(&m_ops);
    std::lock_guard<std::mutex> lock(g_firedMutex);
    g_fired.clear();
    g_cancelledCalls = 0;
  }
  // The base TearDown closes the pump and hub while the test's table is still installed; restoring
  // m_prev first would run that cleanup through the other table.
  void TearDown() override {
    RuntimeTest::TearDown();
    ZypmsgRuntime_SetTargetOps(m_prev);
  }
  // Copies the values under the lock and drops the thread ids, so callers can compare the result
  // without holding g_firedMutex.
  static std::vector<std::uint32_t> FiredValues() {
    std::lock_guard<std::mutex> lock(g_firedMutex);
    std::vector<std::uint32_t> v;
    for (auto& f : g_fired) v.push_back(f.first);
    return v;
  }
  ZypmsgTargetOps m_ops{};
  const ZypmsgTargetOps* m_prev = nullptr;
};

}  // namespace

TEST_F(TimerTest, FireInDueOrderWithMillisecondResolution) {
  LogTarget t;
  CreateZypmsgHub(L"Host.Hub", &t, 15, 1);
  ZypeerTarget* tt = &t;
  // Taken before the first timer is set, so the elapsed time checked at the end can't come out
  // shorter than the 200 ms delay.
  const std::uint64_t start = plat::tick_ms();
  SetZypmsgTimer(0, tt, 200, 1);
  SetZypmsgTimer(0, tt, 100, 2);
  SetZypmsgTimer(0, tt, 100, 3);
  // Gives the milliseconds left until the earliest pending timer, here one of the two set for 100.
  const std::int64_t next = NextZypmsgTimer(0);
  // Millisecond clock: the earliest is due in at most 100 ms, not at the next whole second.
  EXPECT_GT(next, 0);
  EXPECT_LE(next, 100);
  EXPECT_EQ(3u, GetZypmsgCount(0xFFFFFFFFu));  // pending timers are items too
  EXPECT_TRUE(PumpUntil([] { return FiredValues().size() == 3; }));
  // Values 2 and 3 share a delay of 100 and fire in the order they were set; value 1 was set first
  // but waits 200, so it comes last.
  EXPECT_EQ((std::vector<std::uint32_t>{2, 3, 1}), FiredValues());
  EXPECT_GE(plat::tick_ms() - start, 200u);  // never early
  // With nothing pending the result is 0xFFFFFFFF, not 0, which would read as due now.
  EXPECT_EQ(0xFFFFFFFF, NextZypmsgTimer(0));
}

TEST_F(TimerTest, DueTimerGoesBeforeTheQueueInTheSameCall) {
  LogTarget t;
  CreateZypmsgHub(L"Host.Hub", &t, 15, 1);
  PostZypmsg(0, 77, 0, 0);
  // A delay of 0 makes the timer due at once, so a single PumpZypmsg with timeout 0 can handle
  // both it and the item posted before it, which gives the count of 2.
  SetZypmsgTimer(0, static_cast<ZypeerTarget*>(&t), 0, 9);
  std::uint32_t sig = 0;
  EXPECT_EQ(2u, PumpZypmsg(0, sig));
  EXPECT_EQ(std::vector<std::uint32_t>{9}, FiredValues());
  EXPECT_EQ(1u, t.Log().size());  // the queued item came in the same call
}

TEST_F(TimerTest, LimitOf1025PendingTimers) {
  LogTarget t;
  CreateZypmsgHub(L"Host.Hub", &t, 15, 1);
  std::vector<std::uint32_t> ids;
  // The delay of 3600000 ms is one hour, so none of these can fire during the test and all 1025
  // stay pending.
  for (int i = 0; i < 1025; ++i) ids.push_back(SetZypmsgTimer(0, static_cast<ZypeerTarget*>(&t), 3600000, 0));
  EXPECT_TRUE(ThrowsWith([&] { SetZypmsgTimer(0, static_cast<ZypeerTarget*>(&t), 1, 0); },
                         L"Zypmsg pump outstanding timer limit (1024) reached"));
  // KillZypmsgTimer returns 0 when it removed a pending timer. That frees one place, which the
  // next SetZypmsgTimer takes.
  EXPECT_EQ(0u, KillZypmsgTimer(ids.back(), 0));
  ids.pop_back();
  EXPECT_NE(0u, SetZypmsgTimer(0, static_cast<ZypeerTarget*>(&t), 3600000, 0));  // room again
  // The rest are released with the hub, without calling anyone.
}

TEST_F(TimerTest, ThreeHundredTimersOnOnePumpAreAllKillable) {
  LogTarget t, hubT;
  HubThread hub(L"Host.Hub", &hubT);
  CreateZypmsgPump(hub.id(), L"Worker", &t);
  std::vector<std::uint32_t> ids;
  for (int i = 0; i < 300; ++i) ids.push_back(SetZypmsgTimer(0, static_cast<ZypeerTarget*>(&t), 3600000, i));
  // A set drops duplicates, so a size of 300 shows that the ids are distinct; the next check shows
  // that none is 0.
  EXPECT_EQ(300u, std::set<std::uint32_t>(ids.begin(), ids.end()).size());
  EXPECT_EQ(0u, std::count(ids.begin(), ids.end(), 0u));
  // Killed from another thread: the id alone must lead to this pump.
  std::vector<std::uint32_t> results;
  std::thread killer([&] {
    for (std::uint32_t id : ids) results.push_back(KillZypmsgTimer(id, 0));
  });
  // Joining before results is read is what makes the unlocked vector usable by both threads.
  killer.join();
  EXPECT_EQ(std::vector<std::uint32_t>(300, 0u), results);
  EXPECT_EQ(0xFFFFFFFF, NextZypmsgTimer(0));
  // For an id that isn't pending the call hands the id itself back, so a non-zero result means
  // nothing was killed.
  EXPECT_EQ(ids[5], KillZypmsgTimer(ids[5], 0));  // no longer pending
  EXPECT_TRUE(FiredValues().empty());
}

TEST_F(TimerTest, KillAfterFireAndCancel) {
  LogTarget t;
  CreateZypmsgHub(L"Host.Hub", &t, 15, 1);
  const std::uint32_t fired = SetZypmsgTimer(0, static_cast<ZypeerTarget*>(&t), 0, 1);
  std::uint32_t sig = 0;
  PumpZypmsg(0, sig);
  // The timer already fired in the pump call above, so the kill finds nothing and returns the same
  // id.
  EXPECT_EQ(fired, KillZypmsgTimer(fired, 0));
  // Cancelling a target timer calls nothing; a fired one is not an error.
  const std::uint32_t pending = SetZypmsgTimer(0, static_cast<ZypeerTarget*>(&t), 3600000, 2);
  // The first call removes the pending timer. The repeat and the id 0 must both pass without
  // throwing, and the item count of 0 below shows nothing is left behind.
  CancelZypmsgTimer(pending, true);
  CancelZypmsgTimer(pending, true);
  CancelZypmsgTimer(0, true);
  EXPECT_EQ(0, g_cancelledCalls);
  EXPECT_EQ(std::vector<std::uint32_t>{1}, FiredValues());
  EXPECT_EQ(0u, GetZypmsgCount(0xFFFFFFFFu));
}

TEST_F(TimerTest, DelayedItemReachesThePumpTarget) {
  LogTarget t;
  CreateZypmsgHub(L"Host.Hub", &t, 15, 1);
  // The test never frees this message. The base TearDown compares the number of live messages with
  // the start, so it fails if the runtime doesn't release it after delivery.
  ZypeerMsg* m = NewMsg(L"ZypmsgTimer");
  SetZypmsgTimer(L"Host.Hub", 2, zypmsg::kTimerNumber, nullptr, m, 1, 0);
  EXPECT_TRUE(PumpUntil([&] { return t.count.load() == 1; }));
  ASSERT_EQ(1u, t.Log().size());
  EXPECT_EQ(L"ZypmsgTimer", t.Log()[0].name);
}

TEST_F(TimerTest, TimersWithoutPumpFail) {
  // The cast on the null pointer picks the overload that takes a target.
  EXPECT_TRUE(ThrowsWith([] { SetZypmsgTimer(0, static_cast<ZypeerTarget*>(nullptr), 1, 0); },
                         L"Zypmsg pump not started"));
  EXPECT_TRUE(ThrowsWith([] { NextZypmsgTimer(0); }, L"Zypmsg pump not started"));
  // Unlike setting or querying, killing on a thread without a pump doesn't throw; it reports the
  // id as not pending.
  EXPECT_EQ(12345u, KillZypmsgTimer(12345, 0));
}

// ---------------------------------------------------------------------------------------------

using SinkTest = RuntimeTest;

TEST_F(SinkTest, CodeZeroGetsEveryCodeAndTargetsAreFiltered) {
  LogTarget hubT, all, only5;
  CreateZypmsgHub(L"Host.Hub", &hubT, 15, 1);
  const std::uint32_t id = ZypmsgSinkCreate(L"Vantelo_Sink");
  ASSERT_NE(0u, id);
  EXPECT_EQ(1, ZypmsgSinkIsValid(id));
  EXPECT_EQ(1, ZypmsgSinkRegister(id, &all, 0));
  EXPECT_EQ(1, ZypmsgSinkRegister(id, &only5, 5));
  EXPECT_EQ(1, ZypmsgSinkRegister(id, &only5, 5));  // once only
  // Code 5 matches the catch-all registration and the one for 5, so two notices are queued; the
  // repeated registration of only5 adds no third.
  EXPECT_EQ(2, PostZypmsgSink(id, 5, nullptr, 50, 0));
  EXPECT_EQ(1, PostZypmsgSink(id, 0xBF1, nullptr, 51, 0));
  // Naming a target narrows the post to that target, so all doesn't see the notice with 52.
  EXPECT_EQ(1, PostZypmsgSink(id, 5, &only5, 52, 0));
  QevmsgField data(L"Data", QevmsgData(L"x"));
  EXPECT_EQ(1, PostZypmsgSink(id, 9, nullptr, data, 53, 0));
  std::uint32_t sig = 0;
  PumpZypmsg(0, sig);
  auto a = all.Log();
  // all gets codes 5, 0xBF1 and 9, while only5 gets the two posts of code 5 that carry 50 and 52.
  ASSERT_EQ(3u, a.size());
  EXPECT_EQ(5u, a[0].code);
  EXPECT_EQ(0xBF1u, a[1].code);
  EXPECT_EQ(9u, a[2].code);
  EXPECT_EQ(8u, a[0].kind);
  auto o = only5.Log();
  ASSERT_EQ(2u, o.size());
  EXPECT_EQ(50u, o[0].wParam);
  EXPECT_EQ(52u, o[1].wParam);
  // A null target with code 0 removes both registrations. The sink itself stays, so the next post
  // returns 0, whereas posting after the close throws.
  EXPECT_EQ(2, ZypmsgSinkCancel(id, nullptr, 0));
  EXPECT_EQ(0, PostZypmsgSink(id, 5, nullptr, 0, 0));
  EXPECT_EQ(1, ZypmsgSinkClose(id));
  EXPECT_EQ(0, ZypmsgSinkClose(id));
  EXPECT_EQ(0, ZypmsgSinkIsValid(id));
  EXPECT_TRUE(ThrowsWith([&] { PostZypmsgSink(id, 5, nullptr, 0, 0); }, L"does not exist"));
  EXPECT_TRUE(ThrowsWith([&] { ZypmsgSinkRegister(id, &all, 1); }, L"does not exist"));
}

TEST_F(SinkTest, NoticesAreDeliveredOnTheHubThread) {
  LogTarget hubT, t;
  HubThread hub(L"Host.Hub", &hubT);
  CreateZypmsgPump(hub.id(), L"Worker", &t);
  const std::uint32_t id = ZypmsgSinkCreate(L"ChartStack_Sink");
  ZypmsgSinkRegister(id, &t, 0);
  EXPECT_EQ(1, PostZypmsgSink(id, 0x80A5, nullptr, 0, 0));
  // The notice is handled on another thread, so the test must wait for the log entry before
  // reading it.
  EXPECT_TRUE(t.WaitFor(1));
  EXPECT_EQ(hub.id(), t.Log()[0].thread);
  ZypmsgSinkClose(id);
}

TEST_F(SinkTest, NoticeForADestroyedTargetIsDropped) {
  LogTarget hubT;
  CreateZypmsgHub(L"Host.Hub", &hubT, 15, 1);
  const std::uint32_t id = ZypmsgSinkCreate(L"S");
  auto gone = std::make_unique<LogTarget>();
  ZypmsgSinkRegister(id, gone.get(), 0);
  EXPECT_EQ(1, PostZypmsgSink(id, 3, nullptr, 0, 0));
  SetZypmsgTimer(0, static_cast<ZypeerTarget*>(gone.get()), 0, 1);
  // Destroyed while a notice and a timer for it wait: forgotten first, then freed for real, so
  // any later access would be caught by the address checker.
  ZypmsgForgetTarget(gone.get());
  gone.reset();
  EXPECT_EQ(0, PostZypmsgSink(id, 3, nullptr, 0, 0));  // its registration went with it
  std::uint32_t sig = 0;
  // The notice and the timer still count as two handled items although no target is called.
  EXPECT_EQ(2u, PumpZypmsg(0, sig));  // taken and released without a call
}

TEST_F(SinkTest, LimitOf255AndThreadWithoutPump) {
  LogTarget hubT;
  CreateZypmsgHub(L"Host.Hub", &hubT, 15, 1);
  std::set<std::uint32_t> ids;
  // All 255 sinks share one name and still get distinct ids, so a name doesn't identify a sink.
  for (int i = 0; i < 255; ++i) ids.insert(ZypmsgSinkCreate(L"Same"));
  EXPECT_EQ(255u, ids.size());
  EXPECT_EQ(0u, ids.count(0));
  EXPECT_TRUE(ThrowsWith([] { ZypmsgSinkCreate(L"One more"); }, L"Attempt to exceed configured sink limit (255) for hub"));
  EXPECT_EQ(1, ZypmsgSinkClose(*ids.begin()));
  EXPECT_NE(0u, ZypmsgSinkCreate(L"Fits again"));
  Zypevent* ev = nullptr;
  // The event is caught inside the new thread, since an exception leaving a thread function would
  // end the process, and is read only after the join.
  std::thread([&] { ev = Thrown([] { ZypmsgSinkCreate(L"x"); }); }).join();
  ASSERT_NE(nullptr, ev);
  EXPECT_TRUE(Says(ev, L"has no ZypmsgHub context"));
  ev->Cancel(false);
}
