// Context swaps to a window's thread, to a pump and to a message; nested and failed swaps; and a
// target destroyed while notices and timers for it are still pending.
#include "peer/core/tests/zypeerhub_test_util.h"

using namespace hubt;

namespace {

// The test thread plays the user-interface thread: it has a pump on the hub and a window sink that
// it drains itself.
class SwapTest : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    hub = std::make_unique<OpenHub>(L"Host");
    probe = std::make_unique<Probe>(hub.get(), 0);
    th = hub->SpawnHub();
    ASSERT_TRUE(th.joinable());
    ui = CreateZypmsgPump(hub->GetHubID(), L"MFC", hub.get());
    SetZypmsgUiThread(ui);
    window = std::make_unique<plat::MessageSink>();  // items still queued as it goes are released
  }
  void TearDown() override {
    window.reset();
    CloseZypmsgPump();
    hub->CloseHub();
    th.join();
    probe.reset();
    hub.reset();
    HubTest::TearDown();
  }
  // Drains the window (as its thread would) until n items were dispatched from it.
  bool DrainWindow(int n) {
    for (int i = 0; i < n; ++i) {
      MSG m;
      if (!window->Wait(m, kBoundMs)) return false;
      EXPECT_EQ(kZypmsgSwapMessage, m.message);
      CWnd_OnZypeerTarget(m.wParam, m.lParam);
    }
    return true;
  }
  // Pumps the calling thread until pred holds (bounded).
  static bool PumpUntil(const std::function<bool()>& pred) {
    const std::uint64_t end = plat::tick_ms() + kBoundMs;
    std::uint32_t sig = 0;
    while (!pred()) {
      if (plat::tick_ms() > end) return false;
      PumpZypmsg(5, sig);
    }
    return true;
  }
  std::unique_ptr<OpenHub> hub;
  std::unique_ptr<Probe> probe;
  std::thread th;
  std::uint32_t ui = 0;
  std::unique_ptr<plat::MessageSink> window;
};

TEST_F(SwapTest, SwapToTheWindowRunsTheHandlerOnItsThread) {
  std::vector<std::uint32_t> threads;
  probe->on = [&](ZypeerMsg*) {
    threads.push_back(plat::thread_id());
    if (!ZypeerTarget::ZypeerContext(ui)) return probe->ZypeerContextSwap(window->handle(), kZypmsgSwapMessage);
    return 1;
  };
  Send(*probe, L"Host", L"Draw");
  ASSERT_TRUE(DrainWindow(1));
  ASSERT_EQ(2, probe->got.Count());
  const auto log = probe->Log();
  EXPECT_EQ(hub->GetHubID(), log[0].thread);
  EXPECT_EQ(ui, log[1].thread);
  EXPECT_EQ(L"Draw", log[1].name);
  EXPECT_EQ(probe->GetOwnerTag(), log[1].tag);  // the same message
}

TEST_F(SwapTest, NestedSwapIsRefusedAndTheFirstGoesToThePump) {
  std::wstring refusal;
  probe->on = [&](ZypeerMsg*) {
    if (ZypeerTarget::ZypeerContext(ui)) return 1;
    const int r = probe->ZypeerContextSwap(ui);
    try {
      probe->ZypeerContextSwap(window->handle(), kZypmsgSwapMessage);
    } catch (Zypevent* e) {
      refusal = e->GetMessage(0);
      e->Cancel(false);
    }
    return r;
  };
  Send(*probe, L"Host", L"Draw");
  ASSERT_TRUE(PumpUntil([&] { return probe->got.Count() == 2; }));
  EXPECT_EQ(L"Recursive context swaps attempted", refusal);
  EXPECT_EQ(ui, probe->Log()[1].thread);
  EXPECT_EQ(0u, window->Pending());
  // Outside a handler there is nothing to swap.
  Zypevent* outside = nullptr;
  try {
    probe->ZypeerContextSwap(ui);
  } catch (Zypevent* e) {
    outside = e;
  }
  ASSERT_NE(nullptr, outside);
  EXPECT_EQ(L"Non Zypeer map handler context", outside->GetMessage(0));
  outside->Cancel(false);
}

TEST_F(SwapTest, SwapToAClosedWindowReleasesTheItemAndReports) {
  ReportLog reports;
  HWND gone;
  {
    plat::MessageSink closed;
    gone = closed.handle();
  }
  probe->on = [&](ZypeerMsg* m) {
    if (std::wstring(m->c_name()) == L"Draw") return probe->ZypeerContextSwap(gone, kZypmsgSwapMessage);
    return 1;
  };
  Send(*probe, L"Host", L"Draw");
  Send(*probe, L"Host", L"Sync");
  ASSERT_TRUE(probe->got.WaitFor(2));
  EXPECT_EQ(1, reports.Count(L"the window no longer exists")) << Narrow(reports.All());
  // The teardown finds no item and no message left: the undelivered one was released.
}

// A window that goes with swapped items still in its queue releases each of them once, though
// its owner set no discard for them: its own discard sees only its own messages.
TEST_F(SwapTest, AWindowClosedWithItemsQueuedReleasesEachOnce) {
  auto closing = std::make_unique<plat::MessageSink>();
  const HWND h = closing->handle();
  std::vector<UINT> discarded;
  closing->SetDiscard([&](const MSG& m) { discarded.push_back(m.message); });
  probe->on = [&](ZypeerMsg* m) {
    return std::wstring(m->c_name()) == L"Draw" ? probe->ZypeerContextSwap(h, kZypmsgSwapMessage) : 1;
  };
  for (int i = 0; i < 3; ++i) Send(*probe, L"Host", L"Draw");
  Send(*probe, L"Host", L"Sync");
  ASSERT_TRUE(probe->got.WaitFor(4));  // the hub handed the three over before it took Sync
  // Sync's own item goes once its handler has returned: then only the window's three are held
  const std::uint64_t end = plat::tick_ms() + kBoundMs;
  while (GetZypmsgCount(0xFFFFFFFFu) != 3 && plat::tick_ms() < end) std::this_thread::yield();
  ASSERT_EQ(3u, GetZypmsgCount(0xFFFFFFFFu));
  ASSERT_EQ(m_baseMsgs + 3, g_ZypeerMsgInstances.load());
  ASSERT_TRUE(PostMessage(h, WM_USER, 0, 0));
  ASSERT_EQ(4u, closing->Pending());
  closing.reset();
  EXPECT_EQ(0u, GetZypmsgCount(0xFFFFFFFFu)) << "items still held";
  EXPECT_EQ(m_baseMsgs, g_ZypeerMsgInstances.load()) << "messages freed other than once each";
  EXPECT_EQ(std::vector<UINT>{WM_USER}, discarded);
}

TEST_F(SwapTest, SwapToAMessageDispatchesTheReplacementInTheSameDispatch) {
  std::vector<std::wstring> order;
  probe->on = [&](ZypeerMsg* m) {
    order.push_back(m->c_name());
    if (order.back() == L"Old") return probe->ZypeerContextSwap(probe->ZypeerMsgFactory(L"Host", L"New", "n", 1));
    return 1;
  };
  Send(*probe, L"Host", L"Old");
  Send(*probe, L"Host", L"Sync");
  ASSERT_TRUE(probe->got.WaitFor(3));
  EXPECT_EQ((std::vector<std::wstring>{L"Old", L"New", L"Sync"}), order);
}

// Any kind of item can be swapped: here a sink notice goes to the window, and a swap to a pump
// that has gone is refused into dispatch's error report.
class SinkSwapper : public ZypeerTarget {
 public:
  int On_ZypeerSnc(unsigned int, unsigned short code, std::uint64_t, std::int64_t, void*, ZYP_SNKHANDLERINFO*) override {
    threads.push_back(plat::thread_id());
    seen.Add();
    if (ZypeerContext(ui)) return 1;
    if (code == 1) return ZypeerContextSwap(window, kZypmsgSwapMessage);
    return ZypeerContextSwap(0xFFFFFF00u);  // no such pump
  }
  std::uint32_t ui = 0;
  HWND window = nullptr;
  std::vector<std::uint32_t> threads;
  Latch seen;
};

TEST_F(SwapTest, SinkNoticeSwapsToTheWindowAndASwapToAMissingPumpIsReported) {
  ReportLog reports;
  SinkSwapper target;
  target.ui = ui;
  target.window = window->handle();
  const std::uint32_t sink = ZypmsgSinkCreate(L"Swaps");
  ASSERT_EQ(1, ZypmsgSinkRegister(sink, &target, 0));
  ASSERT_EQ(1, PostZypmsgSink(sink, 1, nullptr, 7, 8));
  ASSERT_TRUE(DrainWindow(1));
  ASSERT_EQ(2u, target.threads.size());
  EXPECT_EQ(hub->GetHubID(), target.threads[0]);
  EXPECT_EQ(ui, target.threads[1]);
  ASSERT_EQ(1, PostZypmsgSink(sink, 2, nullptr, 7, 8));
  ASSERT_TRUE(target.seen.WaitFor(3));
  Send(*probe, L"Host", L"Sync");
  ASSERT_TRUE(probe->got.WaitFor(1));
  EXPECT_EQ(1, reports.Count(L"Context swap to inoperative ZypmsgPump")) << Narrow(reports.All());
  ZypmsgSinkClose(sink);
}

// Counts every notice and timer that reaches any instance, so a call on a freed one shows.
std::atomic<int> g_victimCalls{0};
class Victim : public ZypeerTarget {
 public:
  int On_ZypeerSnc(unsigned int, unsigned short, std::uint64_t, std::int64_t, void*, ZYP_SNKHANDLERINFO*) override {
    return ++g_victimCalls, 1;
  }
  void On_PITimer(bool, unsigned int, std::uint32_t) override { ++g_victimCalls; }
  char ballast[64] = {};
};

TEST_F(SwapTest, DestroyedTargetGetsNoPendingNoticeTimerOrWindowItem) {
  g_victimCalls = 0;
  plat::Event entered(true, false), release(true, false);
  // A window item for a target that dies before the window drains it.
  auto* drawer = new Probe(hub.get(), 3);
  drawer->on = [&](ZypeerMsg*) {
    ++g_victimCalls;
    return ZypeerTarget::ZypeerContext(ui) ? 1 : drawer->ZypeerContextSwap(window->handle(), kZypmsgSwapMessage);
  };
  probe->on = [&](ZypeerMsg* m) {
    if (std::wstring(m->c_name()) == L"Block") {
      entered.Set();
      release.Wait(kBoundMs);
    }
    return std::wstring(m->c_name()) == L"Draw" ? 0 : 1;  // leaves Draw to the drawer
  };
  Send(*probe, L"Host", L"Draw");
  MSG pending;
  ASSERT_TRUE(window->Wait(pending, kBoundMs));
  g_victimCalls = 0;

  const std::uint32_t sink = ZypmsgSinkCreate(L"Victims");
  auto* victim = new Victim;
  ASSERT_EQ(1, victim->RegisterWithTargetSink(sink, 7));
  Send(*probe, L"Host", L"Block");
  ASSERT_TRUE(entered.Wait(kBoundMs));
  ASSERT_EQ(1, PostZypmsgSink(sink, 7, nullptr, 1, 2));  // queued behind the blocked handler
  victim->SetPITimer(0, 99);                              // due on this thread's next pump
  delete victim;
  hub->RemoveTarget(drawer);
  delete drawer;
  // New objects of the same kinds, likely at the freed addresses, must not inherit anything.
  auto* successor = new Victim;
  auto* drawerSuccessor = new Probe;
  release.Set();
  Send(*probe, L"Host", L"Sync");
  ASSERT_TRUE(probe->got.WaitFor(3));
  std::uint32_t sig = 0;
  PumpZypmsg(0, sig);
  CWnd_OnZypeerTarget(pending.wParam, pending.lParam);  // the window drains the orphaned item
  EXPECT_EQ(0, g_victimCalls.load());
  EXPECT_EQ(0, drawerSuccessor->got.Count());
  delete successor;
  delete drawerSuccessor;
  ZypmsgSinkClose(sink);
}

// A sink notice's handler still running on the hub thread when the target's owner deletes it. The
// events are not members: once deleted alone, the target's own members are destroyed while its
// handler still runs.
std::atomic<bool> g_slowFinished{false};
plat::Event g_slowEntered{true, false};
plat::Event g_slowDeleting{true, false};
class SlowSinkTarget : public ZypeerTarget {
 public:
  explicit SlowSinkTarget(bool touchesMembers) : members(touchesMembers) {}
  int On_ZypeerSnc(unsigned int, unsigned short, std::uint64_t, std::int64_t, void*, ZYP_SNKHANDLERINFO*) override {
    const bool touch = members;
    g_slowEntered.Set();
    g_slowDeleting.Wait(kBoundMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the deletion gets every chance to free us
    g_slowFinished.store(touch ? ballast[0] == 'b' : true);
    return 1;
  }
  bool members;
  char ballast[64] = {'b'};
};

TEST_F(SwapTest, ATargetDeletedDuringItsSinkNoticeOutlivesTheDispatch) {
  // Forgotten first, the handler may still use the derived parts; deleted alone, the memory stays
  // until the handler returns.
  for (bool forgetFirst : {true, false}) {
    SCOPED_TRACE(forgetFirst ? "forgotten, then deleted" : "deleted");
    g_slowFinished = false;
    g_slowEntered.Reset();
    g_slowDeleting.Reset();
    const std::uint32_t sink = ZypmsgSinkCreate(L"Slow");
    auto* target = new SlowSinkTarget(forgetFirst);
    ASSERT_EQ(1, target->RegisterWithTargetSink(sink, 5));
    ASSERT_EQ(1, PostZypmsgSink(sink, 5, nullptr, 1, 2));
    ASSERT_TRUE(g_slowEntered.Wait(kBoundMs));
    g_slowDeleting.Set();
    if (forgetFirst) target->ForgetZypeerTarget();
    delete target;
    EXPECT_TRUE(g_slowFinished.load());
    ZypmsgSinkClose(sink);
  }
}

}  // namespace
