// Event sinks (registry, class-mask routing, reported events reaching sinks) and the events hub
// forwarding to its log connection.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "peer/core/events/zypeerevents.h"
#include "peer/core/events/zypevents.h"
#include "peer/core/tests/zypeerhub_test_util.h"
#include "peer/testing/peertest.h"
#include "platform/text.h"

using namespace hubt;

namespace {

struct Got {
  std::mutex m;
  std::vector<std::pair<std::uint32_t, int>> seen;  // (sink id, class)
  void Add(std::uint32_t id, int cls) {
    std::lock_guard<std::mutex> lock(m);
    seen.emplace_back(id, cls);
  }
  std::vector<int> ClassesOf(std::uint32_t id) {
    std::lock_guard<std::mutex> lock(m);
    std::vector<int> out;
    for (auto& s : seen)
      if (s.first == id) out.push_back(s.second);
    return out;
  }
};

void Record(std::uint32_t id, std::uint64_t user, const Zypevent& ev) {
  reinterpret_cast<Got*>(static_cast<std::uintptr_t>(user))->Add(id, ev.GetClass());
}

std::uint64_t U(Got* g) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(g)); }

using peertest::WaitUntil;

void Report(int cls, const wchar_t* text) { Zypevent::MakeEvent(cls)->Module_(L"test")->Message(L"%s", text)->Cancel(true); }

class EventSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CleanupZypevent();
    StartupZypevent();
  }
  void TearDown() override { CleanupZypevent(); }
  ReportLog m_quiet;  // keeps reports of the tests out of stderr
};

TEST_F(EventSinkTest, RegistryCommandsEnumerationAndUnion) {
  EXPECT_EQ(0, StartupZypevent()) << "already started";
  EXPECT_EQ(0u, IsZypeventReg(0xFFFFFFFFu));
  Got got;
  const std::uint32_t a = CreateZypeventSinkdebug(U(&got), &Record, false);
  const std::uint32_t b = CreateZypeventSinkdebug(U(&got), &Record, false);
  const std::uint32_t c = CreateZypeventSinkdebug(U(&got), &Record, false);
  EXPECT_EQ(1u, a);
  EXPECT_EQ(3u, c);

  std::uint32_t id = 0;
  std::vector<std::uint32_t> order;
  while (EnumZypeventSink(id)) order.push_back(id);
  EXPECT_EQ((std::vector<std::uint32_t>{1, 2, 3}), order);
  EXPECT_EQ(3u, id) << "the last id leaves the argument unchanged";
  std::uint32_t unknown = 77;
  EXPECT_EQ(0, EnumZypeventSink(unknown));
  EXPECT_EQ(77u, unknown);

  EXPECT_EQ(0u, IsZypeventReg(32)) << "nobody takes traces yet";
  EXPECT_EQ(6u, RegZypeventCmd(b, zypev::kSet, 6));
  EXPECT_EQ(6u, RegZypeventCmd(b, zypev::kQuery, 0xFF));
  EXPECT_EQ(6u, IsZypeventReg(0xFFFFFFFFu));
  EXPECT_EQ(0x26u, RegZypeventCmd(b, zypev::kAdd, 32));
  EXPECT_EQ(32u, IsZypeventReg(32));
  EXPECT_EQ(0x24u, RegZypeventCmd(b, zypev::kRemove, 2));
  EXPECT_EQ(0x24u, RegZypeventCmd(b, 9, 0xFF)) << "an unknown command changes nothing";

  try {
    RegZypeventCmd(99, zypev::kSet, 1);
    ADD_FAILURE() << "a missing sink must throw";
  } catch (Zypevent* e) {
    EXPECT_NE(std::wstring::npos, e->GetMessage(0).find(L"ZypeventSink=99 not located"));
    e->Cancel(false);
  }

  EXPECT_EQ(1, CloseZypeventSink(b));
  EXPECT_EQ(0, CloseZypeventSink(b));
  EXPECT_EQ(0u, IsZypeventReg(0xFFFFFFFFu));
  const std::uint32_t all = CreateZypeventSinkdebug(U(&got), &Record, true);
  EXPECT_EQ(4u, all);
  EXPECT_EQ(32u, IsZypeventReg(32));

  CleanupZypevent();
  EXPECT_EQ(0u, IsZypeventReg(0xFFFFFFFFu));
  StartupZypevent();
  EXPECT_EQ(1u, CreateZypeventSinkdebug(0, &Record, false)) << "ids start again at 1";
}

// Reported events reach only the sinks whose masks take their class, and stop once closed.
TEST_F(EventSinkTest, ReportedEventsAreRoutedByClassMask) {
  Got got;
  const std::uint32_t errors = CreateZypeventSinkdebug(U(&got), &Record, false);
  const std::uint32_t warnTrace = CreateZypeventSinkdebug(U(&got), &Record, false);
  const std::uint32_t all = CreateZypeventSinkdebug(U(&got), &Record, true);
  RegZypeventCmd(errors, zypev::kSet, 1u << Zypevent::kError);
  RegZypeventCmd(warnTrace, zypev::kSet, (1u << Zypevent::kWarning) | (1u << Zypevent::kTrace));

  Report(Zypevent::kError, L"e");
  Report(Zypevent::kWarning, L"w");
  Report(Zypevent::kInfo, L"i");
  Report(Zypevent::kTrace, L"t");
  Zypevent::MakeEvent(Zypevent::kError)->Cancel(false);  // freed silently: reaches nobody

  EXPECT_EQ((std::vector<int>{1}), got.ClassesOf(errors));
  EXPECT_EQ((std::vector<int>{2, 5}), got.ClassesOf(warnTrace));
  EXPECT_EQ((std::vector<int>{1, 2, 3, 5}), got.ClassesOf(all));

  CloseZypeventSink(all);
  CloseZypeventSink(warnTrace);
  Report(Zypevent::kWarning, L"w2");
  Report(Zypevent::kError, L"e2");
  EXPECT_EQ((std::vector<int>{1, 1}), got.ClassesOf(errors));
  EXPECT_EQ(2u, got.ClassesOf(warnTrace).size());
}

TEST_F(EventSinkTest, DirectNotificationCountsAndLeavesPendingEvent) {
  Zypevent::ClearZypevent();
  EXPECT_EQ(0, PerformZypeventNotn(nullptr)) << "no event and none pending";
  Got got;
  const std::uint32_t w = CreateZypeventSinkdebug(U(&got), &Record, false);
  RegZypeventCmd(w, zypev::kSet, 1u << Zypevent::kWarning);
  CreateZypeventSinkdebug(U(&got), &Record, true);

  Zypevent::MakeEvent(Zypevent::kWarning)->Message(L"pending")->SetLast();
  EXPECT_EQ(2, PerformZypeventNotn(nullptr));
  ASSERT_NE(nullptr, Zypevent::PeekZypevent()) << "the pending event stays pending";
  Zypevent::ClearZypevent();

  Zypevent err(Zypevent::kError);
  EXPECT_EQ(1, PerformZypeventNotn(&err));
  // Class 33 is taken as class 1 (modulo 32).
  Zypevent odd(33);
  EXPECT_EQ(1, PerformZypeventNotn(&odd));
}

// A callback that reports an event itself must not feed the sinks without end.
TEST_F(EventSinkTest, ReportFromInsideSinkIsNotFannedOutAgain) {
  static std::atomic<int> calls{0};
  calls = 0;
  CreateZypeventSinkdebug(
      0,
      [](std::uint32_t, std::uint64_t, const Zypevent&) {
        ++calls;
        Report(Zypevent::kWarning, L"from inside");
      },
      true);
  Report(Zypevent::kError, L"outer");
  EXPECT_EQ(1, calls.load());
  EXPECT_EQ(1, m_quiet.Count(L"from inside")) << "still reported to the text sink";
}

TEST_F(EventSinkTest, TargetSinkNeedsAPump) {
  Probe target;
  try {
    CreateZypeventSink(&target, true);
    ADD_FAILURE() << "a thread without pump must be refused";
  } catch (Zypevent* e) {
    EXPECT_NE(std::wstring::npos, e->GetMessage(0).find(L"has no ZypmsgPump context"));
    e->Cancel(false);
  }
}

// ---- the events hub ---------------------------------------------------------------------------

struct LogPeer {
  std::mutex m;
  std::vector<std::wstring> calls;
  std::string loginData;
  std::wstring ackData;  // what the fake peer acknowledges with
  ZypeerEvents* hub = nullptr;
  Latch closed;
  void Call(const std::wstring& c) {
    std::lock_guard<std::mutex> lock(m);
    calls.push_back(c);
  }
  std::vector<std::wstring> Calls() {
    std::lock_guard<std::mutex> lock(m);
    return calls;
  }
};
LogPeer* g_peer = nullptr;

const ZypeerEventsConOps kEventsOps = {
    [](const wchar_t*, const wchar_t*, unsigned short) -> ZypeerCon* { return nullptr; },
    // The peer acknowledges at once, on the hub thread, as its answer would arrive there.
    [](ZypeerCon* c, const wchar_t* addr, const void* data, unsigned int size) {
      g_peer->Call(L"Login:" + std::wstring(addr));
      g_peer->loginData.assign(static_cast<const char*>(data), size);
      std::string ack;
      plat::append_utf16le(ack, g_peer->ackData);
      ack.append(2, '\0');
      g_peer->hub->On_SinkLoginAck(c, L"LogPeer", L"EvHub", ack.data(), static_cast<unsigned int>(ack.size()));
    },
    [](ZypeerCon*, const wchar_t* d, const wchar_t* s) { g_peer->Call(L"OnLoginAck:" + std::wstring(d) + L"," + s); },
    [](ZypeerCon*, std::uint32_t set, std::uint32_t clear) {
      g_peer->Call(L"SetState:" + std::to_wstring(set) + L"," + std::to_wstring(clear));
    },
    [](ZypeerCon*) { g_peer->Call(L"OnClose"); },
    [](ZypeerCon*, std::uint32_t ms) {
      g_peer->Call(L"Restart:" + std::to_wstring(ms));
      g_peer->closed.Add();
    },
    [](ZypeerCon*) { g_peer->Call(L"OnConnect"); },
};

class EventsHubTest : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    m_realOps = ZypeerEvents_SetConOps(&kEventsOps);
    g_peer = &m_peer;
  }
  void TearDown() override {
    ZypeerEvents_SetConOps(m_realOps);
    g_peer = nullptr;
    HubTest::TearDown();
  }
  std::unique_ptr<ZypeerEvents> MakeHub() {
    auto h = std::make_unique<ZypeerEvents>(L"EvHub");
    h->RequireAuth(false);
    h->RequireSeal(false);
    h->SetDestination(L"LogPeer");
    m_peer.hub = h.get();
    return h;
  }
  // Waits until the hub's pump has handled everything queued so far.
  static bool Drained(std::uint32_t hub) {
    return WaitUntil([hub] { return GetZypmsgCount(hub) == 0; });
  }
  LogPeer m_peer;
  ReportLog m_log;
  const ZypeerEventsConOps* m_realOps = nullptr;
};

// A target that takes event notices on its hub's pump.
class SinkProbe : public Probe {
 public:
  explicit SinkProbe(ZypeerTarget* parent) : Probe(parent, 1) {}
  int On_Zypevent(unsigned int sinkId, std::uint32_t threadId, Zypevent* ev) override {
    {
      std::lock_guard<std::mutex> lock(mx);
      events.push_back({sinkId, threadId, ev->GetClass(), plat::thread_id()});
    }
    // As the default handler does: the report must not come back to this pump as a new notice.
    if (reportAgain) ev->Display();
    noticed.Add();
    return 1;
  }
  struct Notice {
    std::uint32_t sink, notifier;
    int cls;
    std::uint32_t handledOn;
  };
  std::vector<Notice> events;
  Latch noticed;
  bool reportAgain = false;
};

// A target sink receives reported events as notices on the pump of the thread that made it, with
// the notifying thread's id; once the target is destroyed its sink is gone with it.
TEST_F(EventsHubTest, TargetSinkGetsNoticesOnItsPumpAndEndsWithTheTarget) {
  OpenHub host(L"Host");
  std::thread th = host.SpawnHub();
  ASSERT_TRUE(th.joinable());
  auto probe = std::make_unique<SinkProbe>(&host);
  probe->reportAgain = true;
  std::atomic<std::uint32_t> sink{0};
  probe->on = [&](ZypeerMsg*) {
    if (!sink) {
      sink = CreateZypeventSink(probe.get(), false);
      RegZypeventCmd(sink, zypev::kSet, 1u << Zypevent::kWarning);
    }
    return 1;
  };
  Send(*probe, L"Host", L"Ping");
  ASSERT_TRUE(probe->got.WaitFor(1));
  ASSERT_NE(0u, sink.load());
  Report(Zypevent::kError, L"not taken");
  Report(Zypevent::kWarning, L"taken");
  ASSERT_TRUE(probe->noticed.WaitFor(1));
  // The pump is first in, first out: once a later message is handled, a notice queued back by the
  // first one would have been handled too.
  Send(*probe, L"Host", L"Ping");
  ASSERT_TRUE(probe->got.WaitFor(2));
  {
    std::lock_guard<std::mutex> lock(probe->mx);
    ASSERT_EQ(1u, probe->events.size());
    EXPECT_EQ(sink.load(), probe->events[0].sink);
    EXPECT_EQ(plat::thread_id(), probe->events[0].notifier);
    EXPECT_EQ(2, probe->events[0].cls);
    EXPECT_EQ(host.GetHubID(), probe->events[0].handledOn);
  }
  // The tree changes on its owner's thread only: the hub stops before the target goes.
  host.CloseHub();
  th.join();
  Report(Zypevent::kWarning, L"pump gone");  // the notice cannot be queued: reported, not thrown
  EXPECT_EQ(1, m_log.Count(L"not started"));
  probe.reset();
  EXPECT_EQ(0u, IsZypeventReg(0xFFFFFFFFu));
  Report(Zypevent::kWarning, L"after the target");
}

std::vector<int> ForwardedClasses(FakeCon& con) {
  std::lock_guard<std::mutex> lock(con.m);
  std::vector<int> out;
  for (ZypeerMsg* m : con.sent) {
    EXPECT_STREQ(L"ZypmsgError", m->c_name());
    EXPECT_STREQ(L"LogPeer", m->GetDestin());
    ZypSafePtr<Zypevent> ev(m->ExtractZypevent());
    out.push_back(ev ? ev->GetClass() : -1);
  }
  return out;
}

// Login with the destination as data, an acknowledge naming the connection opens the sink with
// the hub's class mask; events reported on threads without a pump (or of other hubs) are
// forwarded from the hub's own pump; a close cancels the sink and restarts after 25 s.
TEST_F(EventsHubTest, LogsInForwardsSelectedClassesAndRestartsAfterClose) {
  FakeCon con(L"LogPeer", 1);
  auto hub = MakeHub();
  EXPECT_EQ(6u, hub->RegisterEventCB(0, ~6u)) << "errors and warnings only";
  std::thread th = hub->SpawnHub();
  ASSERT_TRUE(th.joinable());
  th.detach();
  m_peer.ackData = L"LogPeer";
  ASSERT_EQ(nullptr, hub->ZypeerHub::PostZypeerCon(C(&con)));
  const std::uint32_t id = hub->GetHubID();
  PostZypmsg(L"LogPeer", zypmsg::kKindCon, 2, C(&con), nullptr, id);  // CONNECT
  ASSERT_TRUE(WaitUntil([&] { return m_peer.Calls().size() >= 4; })) << Narrow(m_log.All());
  // The flag goes up after the peer's last call (the sink must exist first), so it is waited for.
  ASSERT_TRUE(WaitUntil([&] { return hub->IsLoggedIn(); })) << Narrow(m_log.All());
  std::string want;
  plat::append_utf16le(want, L"LogPeer");
  want.append(2, '\0');
  EXPECT_EQ(want, m_peer.loginData) << "the destination text with its terminator";
  EXPECT_EQ((std::vector<std::wstring>{L"OnConnect", L"Login:", L"OnLoginAck:LogPeer,EvHub", L"SetState:32,0"}),
            m_peer.Calls());
  ASSERT_NE(0u, hub->GetEventSinkID());
  EXPECT_EQ(6u, RegZypeventCmd(hub->GetEventSinkID(), zypev::kQuery, 0));

  Report(Zypevent::kError, L"first");
  Report(Zypevent::kInfo, L"not selected");
  std::thread other([] { Report(Zypevent::kWarning, L"from another thread"); });
  other.join();
  ASSERT_TRUE(con.sends.WaitFor(2));
  ASSERT_TRUE(Drained(id));
  EXPECT_EQ((std::vector<int>{1, 2}), ForwardedClasses(con));

  PostZypmsg(L"LogPeer", zypmsg::kKindCon, 5, C(&con), nullptr, id);  // CLOSE
  ASSERT_TRUE(m_peer.closed.WaitFor(1));
  ASSERT_TRUE(WaitUntil([&] { return !hub->IsLoggedIn(); }));
  EXPECT_EQ(0u, hub->GetEventSinkID());
  const auto calls = m_peer.Calls();
  EXPECT_EQ(L"OnClose", calls[calls.size() - 2]);
  EXPECT_EQ(L"Restart:25000", calls.back());
  Report(Zypevent::kWarning, L"while closed");

  const std::size_t before = m_peer.Calls().size();
  PostZypmsg(L"LogPeer", zypmsg::kKindCon, 2, C(&con), nullptr, id);  // reconnected
  ASSERT_TRUE(WaitUntil([&] { return m_peer.Calls().size() >= before + 4; }));
  ASSERT_TRUE(WaitUntil([&] { return hub->IsLoggedIn(); }));
  Report(Zypevent::kError, L"again");
  ASSERT_TRUE(con.sends.WaitFor(3));
  EXPECT_EQ((std::vector<int>{1, 2, 1}), ForwardedClasses(con)) << "nothing forwarded while the log was down";
  hub->CloseHub();
  hub.reset();
  EXPECT_EQ(0u, IsZypeventReg(0xFFFFFFFFu)) << "the hub's sink is gone with it";
}

TEST_F(EventsHubTest, AcknowledgeWithWrongAddressClosesTheHub) {
  FakeCon con(L"LogPeer", 1);
  auto hub = MakeHub();
  std::thread th = hub->SpawnHub();
  ASSERT_TRUE(th.joinable());
  th.detach();
  m_peer.ackData = L"Impostor";
  ASSERT_EQ(nullptr, hub->ZypeerHub::PostZypeerCon(C(&con)));
  PostZypmsg(L"LogPeer", zypmsg::kKindCon, 2, C(&con), nullptr, hub->GetHubID());
  EXPECT_TRUE(WaitUntil([&] { return !hub->IsRunning(); }));
  hub->CloseHub();
  EXPECT_FALSE(hub->IsRunning());
  EXPECT_FALSE(hub->IsLoggedIn());
  EXPECT_EQ(0u, hub->GetEventSinkID());
  EXPECT_EQ(1, m_log.Count(L"Events sink Login denied, connection destroyed"));
}

// The hub body that takes events before any login: events from elsewhere leave over the route.
TEST_F(EventsHubTest, RunEventsHubForwardsOverTheRoute) {
  FakeCon con(L"LogPeer", 1);
  auto hub = MakeHub();
  hub->RegisterEventCB(0, ~4u);  // warnings only
  std::thread th = hub->SpawnHub(nullptr, static_cast<ZypeerHubBody>(&ZypeerEvents::RunEventsHub));
  ASSERT_TRUE(th.joinable());
  th.detach();
  ASSERT_EQ(nullptr, hub->ZypeerHub::PostZypeerCon(C(&con)));
  ASSERT_TRUE(WaitUntil([] { return IsZypeventReg(4) != 0; }));
  Report(Zypevent::kWarning, L"w");
  ASSERT_TRUE(con.sends.WaitFor(1));
  EXPECT_EQ((std::vector<int>{2}), ForwardedClasses(con));
  hub->CloseHub();
  EXPECT_EQ(0u, IsZypeventReg(0xFFFFFFFFu));
}

TEST_F(EventsHubTest, NoLogConnectionWithoutConnectionClasses) {
  ZypeerEvents_SetConOps(nullptr);
  EXPECT_EQ(nullptr, ZypeerEvents::WsaLogFactory(L"EvHub", L"LogPeer", L"127.0.0.1", 9, 0xFFFFFFFFu));
  EXPECT_EQ(1, m_log.Count(L"No log connection operations installed"));
}

}  // namespace
