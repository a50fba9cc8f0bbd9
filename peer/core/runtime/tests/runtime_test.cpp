// Start-up, registries, hubs, pumps and the pump loop.
#include <cstdlib>

#include "peer/core/runtime/tests/runtime_test_util.h"

using namespace rtt;

// A plain TEST rather than the fixture, so it first stops whatever an earlier test may have left
// running. It needs a stopped runtime to show that a refused start leaves it stopped.
TEST(RuntimeStartup, LimitsRestartAndRepeatedCleanup) {
  CleanupZypmsg();
  EXPECT_TRUE(ThrowsWith([] { StartupZypmsg(0); }, L"nMaxHubs=0 out-of-range (1 to 256)"));
  EXPECT_TRUE(ThrowsWith([] { StartupZypmsg(257); }, L"out-of-range"));
  EXPECT_FALSE(IsZypmsgStarted());
  // 256 is the inclusive upper bound. The second start below throws although 4 is in range, so a
  // running environment must be cleaned up before its limit can change.
  EXPECT_EQ(1, StartupZypmsg(256));
  EXPECT_TRUE(ThrowsWith([] { StartupZypmsg(4); }, L"Zypmsg environment already started"));
  CleanupZypmsg();
  // A second clean-up undoes nothing twice; queries still work on the idle runtime.
  CleanupZypmsg();
  EXPECT_FALSE(ZypmsgPumpExists(plat::thread_id()));
  EXPECT_FALSE(ZypmsgHubExists(1));
  EXPECT_EQ(0u, GetZypmsgHubQueCount(0));
  EXPECT_TRUE(ThrowsWith([] { CreateZypmsgHub(L"Host.Hub", nullptr, 15, 1); }, L"Zypmsg environment not started"));
  EXPECT_EQ(1, StartupZypmsg(1));
  // A hub's id is the id of the thread that creates it, which is why the tests compare the two.
  const std::uint32_t hub = CreateZypmsgHub(L"Host.Hub", nullptr, 15, 1);
  EXPECT_EQ(plat::thread_id(), hub);
  CloseZypmsgHub();
  CleanupZypmsg();
}

// Values below 15, unset or unreadable text give 15, and larger ones are capped at 256. The
// twenty-digit text exceeds 64 bits and must still end at the cap rather than wrap to a small
// number.
TEST(RuntimePumpsMax, TableOfTexts) {
  struct Case {
    const char* text;
    std::uint32_t want;
  } cases[] = {{nullptr, 15}, {"", 15},    {"0", 15},   {"14", 15},  {"15", 15},
               {"200", 200},  {"256", 256}, {"300", 256}, {"abc", 15}, {"99999999999999999999", 256}};
  for (const Case& c : cases) EXPECT_EQ(c.want, ZypmsgPumpsMaxFromText(c.text)) << (c.text ? c.text : "(unset)");
}

TEST(RuntimePumpsMax, EnvironmentReadOncePerProcess) {
  ::setenv("ZYPMSG_PUMPS_MAX", "200", 1);
  // The first call fixes the value for the whole process, so this expectation holds only if
  // nothing has asked for it earlier in the same run.
  EXPECT_EQ(200u, GetZypmsgPumpsMaxEnv());
  ::setenv("ZYPMSG_PUMPS_MAX", "20", 1);
  // 20 lies within the range, so getting 200 again shows the kept value and not a clamped new one.
  EXPECT_EQ(200u, GetZypmsgPumpsMaxEnv());
  ::unsetenv("ZYPMSG_PUMPS_MAX");
}

using RuntimeHubs = RuntimeTest;

// Creating a hub also gives the calling thread its pump, so hub id, context and pump id all equal
// the thread id. An argument of 0 in the queries means the caller's own hub or pump.
TEST_F(RuntimeHubs, OwnPumpRegistryQueriesAndClose) {
  LogTarget hubTarget;
  const std::uint32_t me = plat::thread_id();
  EXPECT_EQ(me, CreateZypmsgHub(L"Host.Hub1", &hubTarget, 15, 1));
  EXPECT_TRUE(ZypmsgHubExists(me));
  EXPECT_TRUE(IsZypmsgPumping());
  EXPECT_EQ(me, GetZypmsgHubID());
  EXPECT_EQ(me, GetZypmsgHubContext());
  EXPECT_EQ(me, GetZypmsgPumpID());
  EXPECT_STREQ(L"Hub1", GetZypmsgHubName(0));
  EXPECT_STREQ(L"Host.Hub1", GetZypmsgHubAddr(0u));
  EXPECT_STREQ(L"Hub1", GetZypmsgPumpName(0));
  EXPECT_EQ(nullptr, GetZypmsgPumpHANDLE());  // the hub pump wakes through its port
  EXPECT_EQ(15u, GetZypmsgHubPumpsMax(0));
  EXPECT_EQ(1, IsZypmsgHubInProcess(L"Host.Hub1"));
  EXPECT_EQ(0, IsZypmsgHubInProcess(L""));
  SetZypmsgHubAddr(0, L"Host.Renamed");
  EXPECT_EQ(1, IsZypmsgHubInProcess(L"Host.Renamed"));
  EXPECT_EQ(0, IsZypmsgHubInProcess(L"Host.Hub1"));
  EXPECT_TRUE(ThrowsWith([] { CreateZypmsgHub(L"Host.Again", nullptr, 15, 1); },
                         L"ZypmsgPump already exists in context of thread"));
  // A hub's own pump goes away with CloseZypmsgHub; closing it as an ordinary pump is refused and
  // leaves the hub usable.
  EXPECT_TRUE(ThrowsWith([] { CloseZypmsgPump(); }, L"Invalid operation from ZypmsgHub context"));
  ZypeerCon* con = nullptr;
  EXPECT_EQ(0, EnumZypmsgCon(0, nullptr));
  // A non-null filler that is never dereferenced: the null seen afterwards proves that the
  // enumeration wrote the end marker itself.
  con = reinterpret_cast<ZypeerCon*>(&hubTarget);
  EXPECT_EQ(0, EnumZypmsgCon(0, &con));
  EXPECT_EQ(nullptr, con);
  CloseZypmsgHub();
  EXPECT_FALSE(ZypmsgHubExists(me));
  EXPECT_FALSE(IsZypmsgPumping());
  CloseZypmsgHub();  // no pump: nothing to do
  EXPECT_TRUE(ThrowsWith([] { GetZypmsgHubID(); }, L"has no ZypmsgHub context"));
  EXPECT_TRUE(ThrowsWith([] { GetZypmsgPumpID(); }, L"has no ZypmsgPump context"));
}

TEST_F(RuntimeHubs, HubLimitAndPumpLimitAndEnumeration) {
  CleanupZypmsg();
  StartupZypmsg(1);
  LogTarget t;
  // The hub's own pump counts towards its limit of 2, so this thread's Worker fills the hub and
  // Extra is one too many.
  HubThread hub(L"Host.H", &t, 2, 8);
  ASSERT_NE(0u, hub.id());
  EXPECT_TRUE(ThrowsWith([] { CreateZypmsgHub(L"Host.Second", nullptr, 15, 1); },
                         L"Attempt to exceed configured hub limit (1)"));
  // The hub limit of 1 is already reached here, so this message shows that the pump range is
  // checked first.
  EXPECT_TRUE(ThrowsWith([] { CreateZypmsgHub(L"Host.X", nullptr, 0, 1); }, L"nMaxPumps=0 outside range 1 to 256"));
  EXPECT_EQ(plat::thread_id(), CreateZypmsgPump(hub.id(), L"Worker", &t));
  std::uint32_t extraId = 0;
  Zypevent* extraErr = nullptr;
  // The attempt needs a fresh thread, since one that has a pump is refused for that reason even
  // when the hub is full, as Twice shows. The error is caught inside the thread because an
  // escaping exception would end the process.
  std::thread extra([&] {
    extraErr = Thrown([&] { extraId = CreateZypmsgPump(hub.id(), L"Extra", &t); });
  });
  extra.join();
  ASSERT_NE(nullptr, extraErr);
  EXPECT_TRUE(Says(extraErr, L"Attempt to exceed configured pump limit (2) for hub"));
  extraErr->Cancel(false);
  EXPECT_TRUE(ThrowsWith([&] { CreateZypmsgPump(hub.id(), L"Twice", &t); }, L"already has ZypmsgPump context"));
  EXPECT_TRUE(ThrowsWith([] { CloseZypmsgHub(); }, L"Invalid operation from ZypmsgPump context"));
  // The id serves as the cursor: 0 starts the walk, each call replaces it with the next pump's id,
  // and the end returns 0 and leaves 0xFFFFFFFF.
  std::uint32_t id = 0;
  EXPECT_EQ(1, EnumZypmsgPump(hub.id(), id));
  EXPECT_EQ(hub.id(), id);
  EXPECT_EQ(1, EnumZypmsgPump(hub.id(), id));
  EXPECT_EQ(plat::thread_id(), id);
  EXPECT_EQ(0, EnumZypmsgPump(hub.id(), id));
  EXPECT_EQ(0xFFFFFFFFu, id);
  // This thread must give up its pump before it can create a hub below.
  CloseZypmsgPump();
  hub.Stop();
  // After the first hub closed, a new one fits under the limit of 1.
  EXPECT_EQ(plat::thread_id(), CreateZypmsgHub(L"Host.Next", nullptr, 15, 1));
  CloseZypmsgHub();
}

using RuntimeLoop = RuntimeTest;

TEST_F(RuntimeLoop, HundredItemsAreTakenAsSixtyFiveThenThirtyFive) {
  LogTarget hubT, t;
  t.keepLog = false;
  HubThread hub(L"Host.Hub", &hubT);
  CreateZypmsgPump(hub.id(), L"Worker", &t);
  const std::uint32_t me = plat::thread_id();
  for (int i = 0; i < 100; ++i) PostZypmsg(NewMsg(), me, false);
  EXPECT_EQ(100u, GetZypmsgCount(0));
  // Starts non-zero so that the 0 checked later must come from the call.
  std::uint32_t sig = 99;
  // One call takes a first item and then up to 64 more, so 100 items go as 65 and 35. The third
  // call finds nothing and returns 1.
  EXPECT_EQ(2u, PumpZypmsg(0, sig));
  EXPECT_EQ(65u, t.count.load());
  EXPECT_EQ(0u, sig);
  EXPECT_EQ(2u, PumpZypmsg(0, sig));
  EXPECT_EQ(100u, t.count.load());
  EXPECT_EQ(1u, PumpZypmsg(0, sig));
}

TEST_F(RuntimeLoop, SignalsAreHandedBackOnePerCall) {
  LogTarget hubT, t;
  HubThread hub(L"Host.Hub", &hubT);
  CreateZypmsgPump(hub.id(), L"Worker", &t);
  std::uint32_t sig = 0;
  EXPECT_EQ(1u, PumpZypmsg(0, sig));
  EXPECT_EQ(0u, sig);
  EXPECT_EQ(1, SignalZypmsgPump(plat::thread_id(), 7));
  EXPECT_EQ(1, SignalZypmsgPump(plat::thread_id(), 8));
  EXPECT_EQ(0, SignalZypmsgPump(12345678, 1));
  // The return value is 1 with or without a signal, so a caller has to look at sig. Signals come
  // out in the order sent, 7 before 8.
  EXPECT_EQ(1u, PumpZypmsg(0, sig));
  EXPECT_EQ(7u, sig);
  EXPECT_EQ(1u, PumpZypmsg(0, sig));
  EXPECT_EQ(8u, sig);
}

TEST_F(RuntimeLoop, PumpWakesForAPostFromAnotherThread) {
  LogTarget hubT, t;
  HubThread hub(L"Host.Hub", &hubT);
  CreateZypmsgPump(hub.id(), L"Worker", &t);
  const std::uint32_t me = plat::thread_id();
  std::thread poster([&] { PostZypmsg(me, 1234, 5, 6); });
  EXPECT_TRUE(PumpUntil([&] { return t.count.load() == 1; }));
  poster.join();
  ASSERT_EQ(1u, t.Log().size());
  EXPECT_EQ(4u, t.Log()[0].kind);
  EXPECT_EQ(1234u, t.Log()[0].code);
  // The handler runs on the pump's thread, not on the poster's.
  EXPECT_EQ(me, t.Log()[0].thread);
}

// Waiting reports what is pending without taking it, so signal, item and timer pile up here and
// each result shows which one wins.
TEST_F(RuntimeLoop, WaitForZypmsgPrecedence) {
  LogTarget hubT, t;
  HubThread hub(L"Host.Hub", &hubT);
  CreateZypmsgPump(hub.id(), L"Worker", &t);
  const std::uint32_t me = plat::thread_id();
  EXPECT_EQ(1u, WaitForZypmsg(0));
  SignalZypmsgPump(me, 3);
  EXPECT_EQ(5u, WaitForZypmsg(1000));  // only a signal
  PostZypmsg(me, 1, 0, 0);
  EXPECT_EQ(2u, WaitForZypmsg(1000));  // an item beats the signal
  SetZypmsgTimer(me, static_cast<ZypeerTarget*>(&t), 0, 0);
  EXPECT_EQ(6u, WaitForZypmsg(1000));  // a due timer beats the item
  // Another thread's post ends a long wait.
  std::uint32_t sig = 0;
  // Pumps off what the steps above left pending; otherwise the long wait below could return at
  // once without needing the other thread's post.
  while (PumpZypmsg(0, sig) == 2) {
  }
  std::thread poster([&] { PostZypmsg(me, 2, 0, 0); });
  EXPECT_EQ(2u, WaitForZypmsg(30000));
  poster.join();
  while (PumpZypmsg(0, sig) == 2) {
  }
  EXPECT_EQ(1u, WaitForZypmsg(0));
}

TEST_F(RuntimeLoop, PumpFunctionsWithoutPumpFail) {
  std::uint32_t sig = 0;
  EXPECT_TRUE(ThrowsWith([&] { PumpZypmsg(0, sig); }, L"Zypmsg pump not started"));
  EXPECT_TRUE(ThrowsWith([] { WaitForZypmsg(0); }, L"Zypmsg pump not started"));
  EXPECT_TRUE(ThrowsWith([] { GetZypmsgCount(0); }, L"Zypmsg pump not started"));
  EXPECT_TRUE(ThrowsWith([] { SetZypmsgPumpFunc(0, L"Run"); }, L"has no ZypmsgPump context"));
  // Unlike the calls above, these two report a missing pump through their result instead of
  // throwing.
  EXPECT_FALSE(CheckZypmsgPumpState(1, 2));
  EXPECT_EQ(0, SetZypmsgEvent(0));
}

TEST_F(RuntimeLoop, CurrentItemIsVisibleToItsHandler) {
  LogTarget hubT, t;
  HubThread hub(L"Host.Hub", &hubT);
  CreateZypmsgPump(hub.id(), L"Worker", &t);
  EXPECT_STREQ(L"Loop", SetZypmsgPumpFunc(0, L"Loop"));
  // Both flags start opposite to what is expected, so a handler that never ran fails the test.
  bool inside = false, other = true;
  t.onMsg = [&](ZypeerMsg*) {
    inside = CheckZypmsgPumpState(2, 0);
    other = CheckZypmsgPumpState(1, 0);
    return 1;
  };
  PostZypmsg(NewMsg(), plat::thread_id(), false);
  std::uint32_t sig = 0;
  // Posting to one's own pump only queues the message; the handler runs inside this call, and the
  // state it saw is gone once the call returns.
  PumpZypmsg(0, sig);
  EXPECT_TRUE(inside);
  EXPECT_FALSE(other);
  EXPECT_FALSE(CheckZypmsgPumpState(2, 0));
}

TEST_F(RuntimeLoop, SetEventWakesTheCallersOwnPump) {
  LogTarget hubT, t;
  HubThread hub(L"Host.Hub", &hubT);
  CreateZypmsgPump(hub.id(), L"Worker", &t);
  plat::Event* ev = GetZypmsgPumpHANDLE();
  ASSERT_NE(nullptr, ev);
  EXPECT_FALSE(ev->IsSet());
  SetZypmsgEvent(0);  // 0 always wakes, even from the pump's own thread
  // A successful wait also resets the event, so the final check sees only what the second
  // SetZypmsgEvent did.
  EXPECT_TRUE(ev->Wait(0));
  EXPECT_EQ(1, SetZypmsgEvent(plat::thread_id()));  // on its own behalf: nothing to do
  EXPECT_FALSE(ev->IsSet());
}
