// The default connection handlers, target pumps and kept sinks, and the hub's diagnostic tree.
#include "peer/core/tests/zypeerhub_test_util.h"

#include <algorithm>
#include <cstring>

using namespace hubt;

namespace {

using Calls = std::vector<std::wstring>;

using DefaultHandlers = HubTest;

// Calls the handler directly, row by row, with a fresh fake connection each time, then compares
// both the returned code and the ordered list of calls the fake recorded. EXPECT rather than
// ASSERT lets the remaining rows run after a mismatch, and the row's text names the one that
// failed.
TEST_F(DefaultHandlers, StartupCloseAndShutdownByModeAndRestartDelay) {
  ZypeerTarget t;
  // In the rows, mode 1 starts with Connect, mode 2 with Listen, and mode 3 is an accepted link.
  // For close and shutdown, result 1 goes with a scheduled restart and 3 with none: a client
  // closing with delay 99 gives 3, with delay 100 it gives 1 and Restart:100, and with postDestroy
  // set it gives 3 again despite the delay.
  struct Row {
    const wchar_t* what;
    unsigned short notice;
    int mode;
    std::uint32_t delay;
    bool postDestroy;
    int result;
    Calls calls;
  } rows[] = {
      {L"startup client", 10, 1, 0, false, 1, {L"OnStartup", L"Connect"}},
      {L"startup service", 10, 2, 0, false, 1, {L"OnStartup", L"Listen"}},
      {L"close client 99ms", 5, 1, 99, false, 3, {L"OnClose"}},
      {L"close client 100ms", 5, 1, 100, false, 1, {L"OnClose", L"Restart:100"}},
      {L"close client being destroyed", 5, 1, 100, true, 3, {L"OnClose"}},
      {L"close service 100ms", 5, 2, 100, false, 3, {L"OnClose"}},
      {L"shutdown service 100ms", 14, 2, 100, false, 1, {L"OnShutdown", L"Restart:100"}},
      {L"shutdown accepted 100ms", 14, 3, 100, false, 3, {L"OnShutdown"}},
      {L"connect", 2, 1, 0, false, 1, {L"OnConnect", L"Login:"}},
      {L"listen", 1, 2, 0, false, 1, {L"OnListen", L"Accept"}},
      {L"accept on an accepted link", 3, 3, 0, false, 1, {L"OnAccept:"}},
  };
  for (const Row& r : rows) {
    FakeCon con(L"Host.Con", r.mode);
    con.restartDelay = r.delay;
    con.postDestroy = r.postDestroy;
    EXPECT_EQ(r.result, t.On_DefaultCon(1, r.notice, nullptr, C(&con), nullptr)) << Narrow(r.what);
    EXPECT_EQ(r.calls, con.Calls()) << Narrow(r.what);
  }
  // An accepted link has nothing to connect or listen to, so a startup notice for mode 3 throws
  // instead of returning a code.
  FakeCon odd(L"Host.Odd", 3);
  EXPECT_EQ(L"Cannot startup connection[Host.Odd] for mode (3)\n",
            ThrownText([&] { t.On_DefaultCon(1, 10, nullptr, C(&odd), nullptr); }));
  EXPECT_EQ(L"Cypher exception", ThrownText([&] {
              ZypeerMsg m(L"Peer", L"Host", L"ZypmsgCypherEx", nullptr, 0);
              t.On_DefaultCon(1, 15, &m, C(&odd), nullptr);
            }));
}

TEST_F(DefaultHandlers, LoginChecksDataAndDuplicatesThenAcknowledges) {
  OpenHub hub(L"Host");
  ZypeerTarget t(&hub, 0);
  ASSERT_TRUE(hub.CreateHub(nullptr, 15));
  FakeCon held(L"Host.Peer", 1), fresh(L"Host.New", 3);
  // Posting this connection makes Host.Peer an address the hub already holds, which the duplicate
  // login below depends on.
  ASSERT_TRUE(hub.PostZypeerCon(C(&held), 0));

  // Six bytes of data are enough to have the login refused, although its address is free; the same
  // address without data is accepted further down.
  ZypeerMsg withData(L"Host.Other", L"Host", L"ZypmsgLogin", "secret", 6);
  EXPECT_EQ(L"Remote login request contains login data",
            ThrownText([&] { t.On_DefaultCon(1, 7, &withData, C(&fresh), nullptr); }));
  ZypeerMsg duplicate(L"Host.Peer", L"Host", L"ZypmsgLogin", nullptr, 0);
  EXPECT_EQ(L"ZypeerCon with nominated strThatZypaddr=Host.Peer already exists",
            ThrownText([&] { t.On_DefaultCon(1, 7, &duplicate, C(&fresh), nullptr); }));
  ZypeerMsg good(L"Host.Other", L"Host", L"ZypmsgLogin", nullptr, 0);
  EXPECT_EQ(1, t.On_DefaultCon(1, 7, &good, C(&fresh), nullptr));
  ZypeerMsg ack(L"Host.Other", L"Host.New", L"ZypmsgLoginAck", nullptr, 0);
  EXPECT_EQ(1, t.On_DefaultCon(1, 8, &ack, C(&fresh), nullptr));
  // The list begins with the accepted login, so neither refused one reached the connection's
  // OnLogin. The acknowledgement goes out only after OnLogin has run.
  EXPECT_EQ((Calls{L"OnLogin:Host.Other", L"LoginAck:Host.Other", L"OnLoginAck:Host.New:Host.Other"}),
            fresh.Calls());
  ZypeerMsg ackData(L"Host.Other", L"Host.New", L"ZypmsgLoginAck", "x", 1);
  EXPECT_EQ(L"Remote MSG_ZypeerLoginAck contains data",
            ThrownText([&] { t.On_DefaultCon(1, 8, &ackData, C(&fresh), nullptr); }));
  hub.RemoveTarget(&t);
  hub.CloseHub();
}

TEST_F(DefaultHandlers, AcceptOnAListenerPostsOneNoticeForTheSpawnedLink) {
  OpenHub hub(L"Host");
  ASSERT_TRUE(hub.CreateHub(nullptr, 15));
  FakeCon listener(L"Host.Svc", 2), spawned(L"Host.Svc.1", 3);
  // The fake listener hands out this connection when it accepts, standing in for a link made by a
  // real incoming connection.
  listener.spawn = &spawned;
  EXPECT_EQ(1, hub.On_DefaultCon(1, 3, nullptr, C(&listener), nullptr));
  EXPECT_EQ((Calls{L"OnAccept()", L"Accept"}), listener.Calls());
  // Only the login deadline is armed during the call itself. The spawned link's OnAccept waits in
  // the queue of this thread, which CreateHub made the hub, until it is pumped below.
  EXPECT_EQ(Calls{L"ArmLoginDeadline"}, spawned.Calls());
  std::uint32_t sig = 0;
  PumpZypmsg(0, sig);  // the spawned link's own ACCEPT notice
  EXPECT_EQ((Calls{L"ArmLoginDeadline", L"OnAccept:"}), spawned.Calls());
  // The listener's list is unchanged by the pump, so the queued notice went to the spawned link
  // alone and did not start a second accept.
  EXPECT_EQ((Calls{L"OnAccept()", L"Accept"}), listener.Calls());
  hub.CloseHub();
}

TEST_F(DefaultHandlers, ConnectionOperationsMissingLeaveNoticesUnhandled) {
  ZypeerTarget_SetConLifeOps(nullptr);
  ZypeerTarget t;
  FakeCon con(L"Host.Con", 1);
  // The same notice on a mode 1 connection returns 1 when the operations are installed; without
  // them it returns 0 and does not throw.
  EXPECT_EQ(0, t.On_DefaultCon(1, 10, nullptr, C(&con), nullptr));
  EXPECT_TRUE(con.Calls().empty());
  ZypeerTarget_SetConLifeOps(nullptr);
  // The operations table outlives this test, so the fakes are put back for the tests that follow.
  InstallFakeConnections();
}

using TargetPumps = HubTest;

TEST_F(TargetPumps, SpawnPumpRunsOnTheHubAndClosePumpEndsIt) {
  OpenHub hub(L"Host");
  Probe worker(&hub, 0);
  std::thread hubThread = hub.SpawnHub();
  ASSERT_TRUE(hubThread.joinable());
  std::atomic<std::uint32_t> id{0};
  std::thread pump = worker.SpawnPump(nullptr, nullptr, L"Host.Worker", &id);
  ASSERT_TRUE(pump.joinable());
  // The id is already filled in when SpawnPump returns, so the caller can post to the pump at once
  // without waiting.
  ASSERT_NE(0u, id.load());
  EXPECT_TRUE(ZypmsgPumpExists(id.load()));
  // The pump's name is the last part of the address it was given: Host.Worker becomes Worker.
  EXPECT_STREQ(L"Worker", GetZypmsgPumpName(id.load()));
  // A message queued on the pump reaches its target there.
  PostZypmsg(worker.ZypeerMsgFactory(L"Host", L"Ping", "p", 1), id.load(), false);
  ASSERT_TRUE(worker.got.WaitFor(1));
  // The handler ran on the pump's own thread, not on the hub's, even though the target belongs to
  // the hub.
  EXPECT_EQ(id.load(), worker.Log()[0].thread);
  worker.ClosePump(id.load());
  // The pump is already gone from the runtime when ClosePump returns, before the thread is joined.
  EXPECT_FALSE(ZypmsgPumpExists(id.load()));
  pump.join();
  // Closing sets the caller's id back to 0, so the atomic has to outlive the pump thread.
  EXPECT_EQ(0u, id.load());
  // A routine that ends before its pump exists gives no thread.
  std::atomic<std::uint32_t> none{0};
  std::thread gone = worker.SpawnPump([](void*) -> unsigned long { return 0; }, nullptr, L"Host.Gone", &none);
  EXPECT_FALSE(gone.joinable());
  hub.RemoveTarget(&worker);
  hub.CloseHub();
  hubThread.join();
}

// A timer posted by a target comes back after its delay as one "ZypmsgTimer" message from its hub
// to its hub, carrying the 4-byte value and, when given, a copy of the message wrapped inside; a
// timer killed before it fires never arrives.
TEST_F(TargetPumps, PostedTimerArrivesAsAMessageAndAKilledOneNever) {
  OpenHub hub(L"Host");
  Probe probe(&hub, 0);
  ASSERT_TRUE(hub.CreateHub(nullptr, 15));
  std::vector<std::wstring> wrapped;
  // Element 1 of a wrapped message is the carried one. Its name is noted, or an empty string for a
  // plain timer, so the order of arrival can be checked too.
  probe.on = [&](ZypeerMsg* m) {
    wrapped.push_back(m->IsWrapped() ? (*m)[1].c_name() : L"");
    return 1;
  };
  // The size is checked first, and the copy is limited to the shorter of the two lengths, so a
  // short payload fails the test without reading past its end.
  auto valueOf = [](const Seen& s) {
    std::uint32_t v = 0;
    EXPECT_EQ(sizeof v, s.data.size());
    std::memcpy(&v, s.data.data(), std::min(sizeof v, s.data.size()));
    return v;
  };
  // Equal due times fire in the order set: the killed timer would have come first.
  const std::uint32_t killed = probe.PostPITimer(nullptr, 0, 1);
  ZypeerMsg carried(L"Host.Chart", L"Host", L"Redraw", "r", 1);
  const std::uint32_t withMsg = probe.PostPITimer(&carried, 0, 0xBEEF);
  const std::uint32_t plain = probe.PostPITimer(nullptr, 0, 7);
  // One hour away, so it is certainly still pending when it is killed; the other killed timer was
  // already due.
  const std::uint32_t never = probe.PostPITimer(nullptr, 3600000, 9);
  EXPECT_NE(killed, withMsg);
  // KillZypmsgTimer returns 0 when it removed a pending timer and the timer's own id when there
  // was none to remove, as the check on the fired one shows below.
  EXPECT_EQ(0u, KillZypmsgTimer(killed, 0));
  EXPECT_EQ(0u, KillZypmsgTimer(never, 0));
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
  // Timers are delivered only while this thread pumps, so it pumps in short turns until both
  // messages are in or the time limit passes.
  while (probe.got.Count() < 2 && std::chrono::steady_clock::now() < end) {
    std::uint32_t sig = 0;
    PumpZypmsg(20, sig);
  }
  const auto log = probe.Log();
  // An ASSERT, because the checks below index the first two entries.
  ASSERT_EQ(2u, log.size());
  for (const Seen& s : log) {
    EXPECT_EQ(L"ZypmsgTimer", s.name);
    EXPECT_EQ(L"Host", s.source);
    EXPECT_EQ(L"Host", s.destin);
    EXPECT_EQ(plat::thread_id(), s.thread);
  }
  EXPECT_EQ(0xBEEFu, valueOf(log[0]));
  EXPECT_EQ(7u, valueOf(log[1]));
  EXPECT_EQ((std::vector<std::wstring>{L"Redraw", L""}), wrapped);
  EXPECT_STREQ(L"Redraw", carried.c_name());  // the given message stays the caller's, unchanged
  EXPECT_EQ(plain, KillZypmsgTimer(plain, 0));  // fired: nothing left to kill
  // Two timers have fired and two were killed, so none is pending, which is reported as
  // 0xFFFFFFFF.
  EXPECT_EQ(0xFFFFFFFF, NextZypmsgTimer(0));
  hub.RemoveTarget(&probe);
  hub.CloseHub();
}

TEST_F(TargetPumps, KeptSinksAreFoundUpTheTreeAndClosedSelectively) {
  OpenHub hub(L"Host");
  ZypeerTarget parent(&hub, 0);
  ZypeerTarget child(&parent, 0);
  ASSERT_TRUE(hub.CreateHub(nullptr, 15));
  const std::uint32_t a = hub.CreateTargetSink(L"Chart_Sink");
  const std::uint32_t b = hub.CreateTargetSink(L"Other_Sink");
  // Asking for a name that already has a sink returns the existing id and makes no second one.
  EXPECT_EQ(a, hub.CreateTargetSink(L"Chart_Sink"));
  // The child has no sink of its own; the lookup climbs through the parent to the hub, and gives 0
  // when no level knows the name.
  EXPECT_EQ(a, child.LookupTargetSink(L"Chart_Sink"));
  EXPECT_EQ(0u, child.LookupTargetSink(L"Missing"));
  // The argument names the sink to keep, not the one to close: passing b closes a and leaves b
  // valid and still found by name.
  hub.CloseTargetSink(b);
  EXPECT_EQ(0, ZypmsgSinkIsValid(a));
  EXPECT_EQ(1, ZypmsgSinkIsValid(b));
  EXPECT_EQ(b, child.LookupTargetSink(L"Other_Sink"));
  parent.RemoveTarget(&child);
  hub.RemoveTarget(&parent);
  hub.CloseHub();
}

TEST_F(TargetPumps, HubDiagnosticTree) {
  OpenHub hub(L"Host.Main");
  ASSERT_TRUE(hub.CreateHub(nullptr, 15));
  QevmsgField tree = hub.Serialise(L"", false);
  EXPECT_STREQ(L"{ZypeerHub}", tree.c_name());
  // Name is only the last part of the address, while Zypaddr carries it whole.
  EXPECT_STREQ(L"Main", tree.SelectItem(L"Name").c_wstr());
  EXPECT_STREQ(L"Host.Main", tree.SelectItem(L"Zypaddr").c_wstr());
  EXPECT_STREQ(L"Host.Main", tree.SelectItem(L"Zypadom").c_wstr());
  // Nothing else holds the hub lock here, so the posture can be read and the security items such
  // as AuthArm are present.
  EXPECT_EQ(1u, tree.SelectItem(L"PostureOk").c_data().c_uint());
  EXPECT_EQ(1u, tree.SelectItem(L"AuthArm").c_data().c_uint());
  // The hub is itself a target, and that part of its state is nested as an item of its own.
  EXPECT_TRUE(tree.Exists(L"{ZypeerTarget}"));
  hub.CloseHub();
}

}  // namespace
