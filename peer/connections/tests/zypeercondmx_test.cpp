// The in-process transport between live hubs: pairing by exact service name, the accept limit,
// the login deadline, refusals of a second Listen and of Accept on a paired listener, the other
// end aborted at once when one end drops, and a two-way exchange under receive holds.
#include "peer/connections/transports/zypeercondmx.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "peer/connections/codec/zypeeriodmx.h"
#include "peer/connections/tests/exception_poster.h"
#include "peer/connections/tests/hub_test_util.h"
#include "peer/core/zypeermaps.h"

namespace {

using contest::PlainHub;
using contest::Reports;
using contest::WaitUntil;

std::atomic<int> g_live{0};  // in-process connections not yet deleted

// Counts itself; a listener of this class spawns its own kind.
class LiveDmx : public ZypeerConDmx {
 public:
  LiveDmx() { g_live.fetch_add(1); }
  LiveDmx(const wchar_t* addr, const wchar_t* service, int mode)
      : ZypeerConDmx(addr, service, mode, new ZypeerioDmx()) {
    g_live.fetch_add(1);
  }
  ~LiveDmx() override { g_live.fetch_sub(1); }
  using ZypeerConDmx::ShutHandOver;
  ZypeerCon* AcceptSpawn(ZypeerCon* con) override {
    if (con == nullptr) con = new LiveDmx();
    ZypeerCon* made = ZypeerConDmx::AcceptSpawn(con);
    if (made && made != this) {
      std::lock_guard<std::mutex> hold(m_lock);
      m_spawned.emplace_back(made);
    }
    return made;
  }
  // An accept is armed and no client is pairing with it.
  bool AcceptArmed() {
    std::lock_guard<std::recursive_mutex> hold(ZypeerDmxPairingLock());
    return m_accept && !m_accept->inUse.load() && GetUDState() == 0;
  }
  ZypeerCon* Spawned(std::size_t i) {
    std::lock_guard<std::mutex> hold(m_lock);
    return i < m_spawned.size() ? m_spawned[i].operator ZypeerCon*() : nullptr;
  }
  std::size_t SpawnedCount() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_spawned.size();
  }
  // Hands the test's reference on the i-th spawned connection over to the caller.
  SafeConRef<ZypeerCon> Take(std::size_t i) {
    std::lock_guard<std::mutex> hold(m_lock);
    SafeConRef<ZypeerCon> taken = m_spawned.at(i);
    m_spawned.at(i) = nullptr;
    return taken;
  }
  void ForgetSpawned() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_spawned.clear();
  }

 private:
  std::mutex m_lock;
  std::vector<SafeConRef<ZypeerCon>> m_spawned;  // references of the test
};

// Records every "M" message: its sequence number and priority, in arrival order.
class Sink : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(Sink, ZypeerTarget)
 public:
  explicit Sink(ZypeerTarget* parent) : ZypeerTarget(parent, 1) {}
  int On_M(ZypeerMsg* m) {
    std::uint32_t seq = 0;
    if (m->DataSize() >= sizeof seq) std::memcpy(&seq, m->Data(), sizeof seq);
    arrivals.push_back({seq, m->Priority()});  // only the hub's pump writes
    const std::uint32_t n = count.fetch_add(1, std::memory_order_release) + 1;
    if (busyEvery != 0 && n % busyEvery == 0) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
      while (std::chrono::steady_clock::now() < until) {
      }
    }
    return 1;
  }
  // Blocks the hub's pump until released, so that the messages queued behind it weigh on the
  // process-wide budget.
  int On_Block(ZypeerMsg*) {
    blocked.store(true);
    WaitUntil([&] { return release.load(); }, 60000);
    return 1;
  }
  int On_Ballast(ZypeerMsg*) {
    ballast.fetch_add(1);
    return 1;
  }
  struct Arrival {
    std::uint32_t seq;
    unsigned char prio;
  };
  std::vector<Arrival> arrivals;
  std::atomic<std::uint32_t> count{0};
  std::uint32_t busyEvery = 0;  // set before the hub runs it
  std::atomic<bool> blocked{false}, release{false};
  std::atomic<int> ballast{0};
};
BEGIN_ZYPEER_MSGMAP(Sink)
  ZYP_ON_MSG(L"M", On_M)
  ZYP_ON_MSG(L"Block", On_Block)
  ZYP_ON_MSG(L"Ballast", On_Ballast)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(Sink) END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(Sink) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(Sink) END_ZYPEER_CONMAP()

// A hub whose clients connect but never log in.
class SilentHub : public PlainHub {
 public:
  using PlainHub::PlainHub;
  int On_ConConnect(ZypeerCon* con, unsigned int, unsigned short) override {
    con->OnConnect();
    return 1;
  }
};

struct RunningHub {
  explicit RunningHub(ZypeerHub* h) : hub(h), thread(h->SpawnHub()) {}
  ~RunningHub() { Stop(); }
  void Stop() {
    hub->CloseHub();
    if (thread.joinable()) thread.join();
  }
  std::unique_ptr<ZypeerHub> hub;
  std::thread thread;
};

struct Dmx : contest::RuntimeTest {
  void SetUp() override {
    contest::RuntimeTest::SetUp();
    live0 = g_live.load();
  }
  void TearDown() override {
    hubs.clear();  // closes every hub; each deletes its connections
    EXPECT_TRUE(WaitUntil([&] { return g_live.load() == live0; })) << g_live.load() - live0 << " left";
    contest::RuntimeTest::TearDown();
  }
  ZypeerHub* Hub(const wchar_t* addr, bool silent = false) {
    ZypeerHub* h = silent ? new SilentHub(addr) : new PlainHub(addr);
    hubs.push_back(std::make_unique<RunningHub>(h));
    EXPECT_TRUE(hubs.back()->thread.joinable());
    return h;
  }
  LiveDmx* Service(ZypeerHub* hub, const wchar_t* service, std::int32_t maxAccepted = 1024,
                   std::int64_t deadline = 0) {
    auto* l = new LiveDmx(L"Svc", service, ZypeerCon_SERVICE);
    l->SetZypadomain(L"*");  // any hub may log in
    l->SetMaxAccepted(maxAccepted);
    l->SetLoginDeadline(deadline);
    EXPECT_EQ(hub->PostZypeerCon(l), nullptr);
    EXPECT_TRUE(WaitUntil([&] { return l->AcceptArmed(); }));
    return l;
  }
  // restartMs below 100: a client that fails is deleted instead of trying again.
  LiveDmx* Client(ZypeerHub* hub, const wchar_t* peer, const wchar_t* service, std::int64_t restartMs = 0) {
    auto* c = new LiveDmx(peer, service, ZypeerCon_Connect);
    c->SetRestartDelay(restartMs);
    EXPECT_EQ(hub->PostZypeerCon(c), nullptr);
    return c;
  }
  static void DropFromOutside(ZypeerCon* c) {
    SafeConRef<ZypeerCon> hold(c);
    c->Drop(nullptr);
  }
  std::vector<std::unique_ptr<RunningHub>> hubs;
  int live0 = 0;
};

// A client pairs only with a listener of exactly its service name.
TEST_F(Dmx, ServiceNameDiffersInCaseDoesNotPair) {
  Reports reports;
  ZypeerHub* b = Hub(L"B");
  ZypeerHub* a = Hub(L"A");
  LiveDmx* l = Service(b, L"Quotes");
  const int before = g_live.load();
  Client(a, L"B", L"quotes");
  ASSERT_TRUE(WaitUntil([&] { return g_live.load() == before; })) << "failed client kept";
  EXPECT_EQ(reports.Count(L"Connection B to quotes failed"), 1);
  EXPECT_EQ(l->GetAcceptedCount(), 0u);
  EXPECT_EQ(l->SpawnedCount(), 0u);
  EXPECT_TRUE(l->AcceptArmed());
}

// A pair logs in both ways; dropping one end completes the other end's parked read as aborted
// (995) at once, so it ends and is deleted too. Both ends are in-process links (trust 2).
TEST_F(Dmx, DropOfOneEndAbortsTheOtherAtOnce) {
  Reports reports;
  ZypeerHub* b = Hub(L"B");
  ZypeerHub* a = Hub(L"A");
  LiveDmx* l = Service(b, L"Quotes");
  LiveDmx* c = Client(a, L"B", L"Quotes");
  SafeConRef<ZypeerCon> client(c);
  ASSERT_TRUE(WaitUntil([&] { return l->SpawnedCount() == 1; }));
  ZypeerCon* s = l->Spawned(0);
  ASSERT_TRUE(WaitUntil([&] { return c->HasState(0x2C) && s->HasState(0x2C); })) << "not logged in";
  EXPECT_EQ(s->GetZypaddress(), L"A");
  EXPECT_EQ(s->GetMode(), ZypeerCon_Accept);
  EXPECT_EQ(c->TrustClass(), 2);
  EXPECT_EQ(s->TrustClass(), 2);
  EXPECT_EQ(l->TrustClass(), 2);
  EXPECT_FALSE(c->LeavesProcess());
  EXPECT_EQ(c->GetUDState(), reinterpret_cast<std::uintptr_t>(s));
  EXPECT_EQ(s->GetUDState(), reinterpret_cast<std::uintptr_t>(c));
  const int before = g_live.load();
  l->ForgetSpawned();
  DropFromOutside(c);
  client = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return g_live.load() == before - 2; })) << "an end outlived the pair";
  EXPECT_GE(reports.Count(L"Receive failure"), 1);
  // The unit goes back in the base destructor, just after the spawned end counted itself gone.
  EXPECT_TRUE(WaitUntil([&] { return l->GetAcceptedCount() == 0u; })) << l->GetAcceptedCount();
  EXPECT_TRUE(l->AcceptArmed()) << "the listener takes the next client";
}

// With at most 2 accepted the third client is refused (its connect fails); once one of the two
// is gone the next client is taken.
TEST_F(Dmx, MaxTwoAcceptedRefusesTheThird) {
  Reports reports;
  ZypeerHub* b = Hub(L"B");
  std::array<ZypeerHub*, 3> from = {Hub(L"A1"), Hub(L"A2"), Hub(L"A3")};
  LiveDmx* l = Service(b, L"Quotes", 2);
  for (std::size_t i = 0; i < 2; ++i) {
    Client(from[i], L"B", L"Quotes", 0);  // no retry: a dropped one must not take a slot back
    ASSERT_TRUE(WaitUntil([&] { return l->SpawnedCount() == i + 1 && l->AcceptArmed(); }));
  }
  ASSERT_TRUE(WaitUntil([&] { return l->Spawned(0)->HasState(0x20) && l->Spawned(1)->HasState(0x20); }));
  EXPECT_EQ(l->GetAcceptedCount(), 2u);
  const int before = g_live.load();
  Client(from[2], L"B", L"Quotes", 0);
  ASSERT_TRUE(WaitUntil([&] { return g_live.load() == before; })) << "refused client kept";
  EXPECT_EQ(reports.Count(L"Remote connection request failed"), 1);
  EXPECT_EQ(l->SpawnedCount(), 2u);
  EXPECT_EQ(l->GetAcceptedCount(), 2u);
  ASSERT_TRUE(WaitUntil([&] { return l->AcceptArmed(); }));

  l->Take(0)->Drop(nullptr);  // a connection gives its unit back when it is deleted
  ASSERT_TRUE(WaitUntil([&] { return l->GetAcceptedCount() == 1; }));
  Client(from[2], L"B", L"Quotes", 0);
  ASSERT_TRUE(WaitUntil([&] { return l->SpawnedCount() == 3 && l->Spawned(2)->HasState(0x20); }));
  EXPECT_EQ(l->GetAcceptedCount(), 2u);
  l->ForgetSpawned();
}

// A peer that connects and never logs in is dropped by the accepted side's login deadline.
TEST_F(Dmx, LoginDeadlineDropsASilentPeer) {
  Reports reports;
  ZypeerHub* b = Hub(L"B");
  ZypeerHub* a = Hub(L"A", true);
  LiveDmx* l = Service(b, L"Quotes", 1024, 50);
  const int before = g_live.load();
  Client(a, L"B", L"Quotes", 0);
  ASSERT_TRUE(WaitUntil([&] { return l->SpawnedCount() == 1; }));
  EXPECT_EQ(l->Spawned(0)->GetLoginDeadline(), 50);
  l->ForgetSpawned();
  // The spawned side times out; its drop aborts the client, which is deleted too.
  ASSERT_TRUE(WaitUntil([&] { return g_live.load() == before; }));
  EXPECT_EQ(reports.Count(L"Login timed out"), 1);
  EXPECT_TRUE(WaitUntil([&] { return l->GetAcceptedCount() == 0u; })) << l->GetAcceptedCount();
}

// A second Listen and an Accept while a client is paired are refused with their events.
class Strict : public LiveDmx {
 public:
  Strict() : LiveDmx(L"Svc", L"Quotes", ZypeerCon_SERVICE) { SetZypadomain(L"*"); }
  bool Listen() override {
    LiveDmx::Listen();
    Capture([&] { LiveDmx::Listen(); }, &listenTwice);
    return true;
  }
  ZypeerCon* OnAccept() override {
    if (GetUDState() != 0) Capture([&] { LiveDmx::Accept(); }, &acceptPaired);
    return LiveDmx::OnAccept();
  }
  template <typename F>
  void Capture(F f, std::wstring* into) {
    try {
      f();
    } catch (Zypevent* e) {
      std::lock_guard<std::mutex> hold(lock);
      *into = e->GetMessage(0) + L"|" + e->GetModule();
      e->Cancel(false);
    }
  }
  std::wstring Get(const std::wstring& s) {
    std::lock_guard<std::mutex> hold(lock);
    return s;
  }
  std::mutex lock;
  std::wstring listenTwice, acceptPaired;
};

TEST_F(Dmx, SecondListenAndAcceptWhilePairedRaise) {
  ZypeerHub* b = Hub(L"B");
  ZypeerHub* a = Hub(L"A");
  auto* l = new Strict();
  ASSERT_EQ(b->PostZypeerCon(l), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return l->AcceptArmed(); }));
  EXPECT_EQ(l->Get(l->listenTwice),
            L"Duplicate listen attempted on single connectionADVICE\t: Bug(SNHappen)|ZypeerConDmx::Listen(Svc)");
  Client(a, L"B", L"Quotes");
  ASSERT_TRUE(WaitUntil([&] { return l->SpawnedCount() == 1 && l->Spawned(0)->HasState(0x20); }));
  EXPECT_EQ(l->Get(l->acceptPaired), L"Duplicate accepts attempted on single connection|ZypeerConDmx::Accept[B-Svc]");
  l->ForgetSpawned();
}

// Messages both ways between targets of two hubs, with the budget marks lowered and a ballast
// queued so that the receivers hold: every message arrives once, no message overtakes an earlier
// one of the same or a lower priority value, holds count once per hold, and everything is freed.
// The unit test moves 5,000 each way; the benchmark moves 100,000.
TEST_F(Dmx, TwoWayExchangeUnderReceiveHolds) {
  constexpr std::uint32_t kCount = 5000;
  constexpr std::uint32_t kWindow = 200;  // outstanding per direction, well under the high mark
  const std::uint32_t high0 = GetZypmsgBudgetHigh(), low0 = GetZypmsgBudgetLow();
  ZypeerHub* b = Hub(L"B");
  ZypeerHub* a = Hub(L"A");
  ZypeerHub* c = Hub(L"C");
  Sink sinkA(a), sinkB(b), ballast(c);
  LiveDmx* l = Service(b, L"Quotes");
  LiveDmx* client = Client(a, L"B", L"Quotes");
  ASSERT_TRUE(WaitUntil([&] { return l->SpawnedCount() == 1 && client->HasState(0x20) && l->Spawned(0)->HasState(0x20); }));
  ZypeerCon* spawned = l->Spawned(0);

  struct Marks {  // the marks are process-wide: put back whatever happens
    std::uint32_t high, low;
    ~Marks() { SetZypmsgBudgetMarks(high, low); }
  } restore{high0, low0};
  SetZypmsgBudgetMarks(1000, 200);
  const std::uint32_t heldLink = GetZypmsgHeldCount();
  PostZypmsg(new ZypeerMsg(L"C", L"C", L"Block", "b", 1), c->GetHubID());
  ASSERT_TRUE(WaitUntil([&] { return ballast.blocked.load(); }));
  for (int i = 0; i < 1100; ++i) PostZypmsg(new ZypeerMsg(L"C", L"C", L"Ballast", "b", 1), c->GetHubID());
  ASSERT_TRUE(ZypmsgBudgetPressed());

  auto send = [&](ZypeerHub* from, const wchar_t* src, const wchar_t* dst, Sink& far) {
    for (std::uint32_t seq = 0; seq < kCount; ++seq) {
      if (seq - far.count.load(std::memory_order_acquire) >= kWindow) {
        ASSERT_TRUE(WaitUntil([&] { return seq - far.count.load(std::memory_order_acquire) < kWindow; }, 60000));
      }
      auto* m = new ZypeerMsg(src, dst, L"M", &seq, sizeof seq);
      m->SetPriority(static_cast<unsigned char>((seq * 7) % 4));
      ASSERT_EQ(from->PostZypeerMsg(m), nullptr);
    }
  };
  std::thread ab([&] { send(a, L"A", L"B", sinkB); });
  std::thread ba([&] { send(b, L"B", L"A", sinkA); });
  // Both receivers hold while the ballast weighs; then it is let go.
  EXPECT_TRUE(WaitUntil([&] { return client->GetRecvThrottleCount() > 0 && spawned->GetRecvThrottleCount() > 0; }));
  ballast.release.store(true);
  ab.join();
  ba.join();
  EXPECT_TRUE(WaitUntil([&] { return sinkA.count.load() == kCount && sinkB.count.load() == kCount; }, 60000));
  EXPECT_TRUE(WaitUntil([&] { return ballast.ballast.load() == 1100; }));

  for (Sink* sink : {&sinkA, &sinkB}) {
    // FIFO within a priority; and when a message arrives, every earlier one of the same or a
    // lower priority value has arrived already.
    ASSERT_EQ(sink->arrivals.size(), kCount);
    std::array<std::vector<std::uint32_t>, 4> posted;
    for (std::uint32_t seq = 0; seq < kCount; ++seq) posted[(seq * 7) % 4].push_back(seq);
    std::array<std::size_t, 4> next{};
    for (const auto& arr : sink->arrivals) {
      ASSERT_LT(arr.prio, 4);
      ASSERT_LT(next[arr.prio], posted[arr.prio].size());
      ASSERT_EQ(posted[arr.prio][next[arr.prio]], arr.seq) << "out of order within priority " << int(arr.prio);
      ++next[arr.prio];
      for (unsigned q = 0; q < arr.prio; ++q)
        ASSERT_TRUE(next[q] == posted[q].size() || posted[q][next[q]] > arr.seq)
            << "message " << arr.seq << " overtook an earlier one of priority " << q;
    }
  }
  const std::uint32_t holds = client->GetRecvThrottleCount() + spawned->GetRecvThrottleCount();
  EXPECT_EQ(GetZypmsgHeldCount() - heldLink, holds) << "process and connections count holds alike";
  EXPECT_GE(holds, 2u);
  EXPECT_LT(holds, kCount / 10) << "a hold is counted per hold, not per message";

  // Ending the link deletes both ends; the hubs' close deletes the listener.
  const int before = g_live.load();
  l->ForgetSpawned();
  DropFromOutside(client);
  ASSERT_TRUE(WaitUntil([&] { return g_live.load() == before - 2; }));
}



constexpr std::uint32_t kWarmUp = 0xFFFFFFu;  // sequence numbers of the messages that open the hand-over

// Sends single messages through the link until its sender, idle between them, hands over.
bool OpenHandOver(ZypeerHub* from, const wchar_t* src, const wchar_t* dst, LiveDmx* link, Sink& far) {
  for (std::uint32_t i = 0; i < 200 && !link->HandsOver(); ++i) {
    const std::uint32_t before = far.count.load();
    const std::uint32_t seq = kWarmUp;
    if (from->PostZypeerMsg(new ZypeerMsg(src, dst, L"M", &seq, sizeof seq)) != nullptr) return false;
    if (!WaitUntil([&] { return far.count.load() != before; })) return false;
    WaitUntil([&] { return link->HandsOver(); }, 20);
  }
  return link->HandsOver();
}

// A client of hub A paired with B's service "Quotes" and handing over, B's pump held in `far` by a
// "Block" message until the sink is released; the client's cap and deadline set as it starts.
struct HeldLink {
  LiveDmx* service = nullptr;
  LiveDmx* client = nullptr;
  SafeConRef<ZypeerCon> hold;  // the test's reference on the client
  std::uint32_t delivered = 0;  // what the far sink had taken when it blocked
};
bool HoldFarPump(Dmx& t, ZypeerHub* a, ZypeerHub* b, Sink& far, std::uint64_t cap, std::int64_t deadline,
                 HeldLink& link) {
  LiveDmx* l = link.service = t.Service(b, L"Quotes");
  LiveDmx* client = link.client = t.Client(a, L"B", L"Quotes");
  link.hold = client;
  client->SetMaxSendQueued(cap);
  client->SetSendDeadline(deadline);
  if (!WaitUntil([&] { return l->SpawnedCount() == 1 && client->HasState(0x20) && l->Spawned(0)->HasState(0x20); }) ||
      !OpenHandOver(a, L"A", L"B", client, far) ||
      a->PostZypeerMsg(new ZypeerMsg(L"A", L"B", L"Block", "b", 1)) != nullptr || !WaitUntil([&] { return far.blocked.load(); }))
    return false;
  link.delivered = far.count.load();
  return true;
}

// Three threads post to the far hub while its target is busy now and then, and the hand-over is
// shut again and again as a posture change shuts it: the link goes back to its queue and starts
// handing over anew in the middle of the flow (its queue taken along, the far end's codec still
// holding earlier batches). Every message arrives once, and each thread's in its order.
TEST_F(Dmx, HandOverKeepsEachPostersOrderWhileTheReceiverIsBusy) {
  constexpr std::uint32_t kThreads = 3, kEach = 20000;
  ZypeerHub* b = Hub(L"B");
  ZypeerHub* a = Hub(L"A");
  Sink sinkB(b);
  sinkB.busyEvery = 512;
  LiveDmx* l = Service(b, L"Quotes");
  LiveDmx* client = Client(a, L"B", L"Quotes");
  ASSERT_TRUE(WaitUntil([&] { return l->SpawnedCount() == 1 && client->HasState(0x20) && l->Spawned(0)->HasState(0x20); }));
  EXPECT_FALSE(client->HandsOver());
  const std::uint32_t base = sinkB.count.load();

  std::vector<std::thread> posters;
  for (std::uint32_t t = 0; t < kThreads; ++t)
    posters.emplace_back([&, t] {
      for (std::uint32_t i = 0; i < kEach; ++i) {
        // Within the budget: a flood past it is refused by the hub, not by the link.
        if (!WaitUntil([&] { return !ZypmsgBudgetPressed(); }, 60000)) return;
        const std::uint32_t seq = t << 24 | i;
        if (a->PostZypeerMsg(new ZypeerMsg(L"A", L"B", L"M", &seq, sizeof seq)) != nullptr) return;
      }
    });
  std::atomic<bool> posting{true};
  int shuts = 0;
  std::thread shutter([&] {
    while (posting.load()) {
      if (client->HandsOver() && client->ShutHandOver()) ++shuts;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });
  for (auto& t : posters) t.join();
  posting.store(false);
  shutter.join();
  EXPECT_GT(shuts, 0);
  ASSERT_TRUE(WaitUntil([&] { return sinkB.count.load() - base == kThreads * kEach; }, 60000))
      << sinkB.count.load() - base << " of " << kThreads * kEach;
  EXPECT_EQ(client->GetSendRefusals(), 0u);
  std::array<std::uint32_t, kThreads> next{};
  for (const auto& arr : sinkB.arrivals) {
    if (arr.seq == kWarmUp) continue;
    const std::uint32_t t = arr.seq >> 24, i = arr.seq & 0xFFFFFFu;
    ASSERT_LT(t, kThreads);
    ASSERT_EQ(i, next[t]) << "thread " << t << " out of order";
    ++next[t];
  }
  EXPECT_TRUE(WaitUntil([&] { return client->GetSendQueuedBytes() == 0 && GetZypmsgLinkQueued() == 0; }));
  const int before = g_live.load();
  l->ForgetSpawned();
  DropFromOutside(client);
  ASSERT_TRUE(WaitUntil([&] { return g_live.load() == before - 2; }));
}

// The far target blocks its pump; what is handed over meanwhile stays within the link's cap (each
// refusal told to its poster) and counts with the budget; at the write deadline the link drops,
// every message still handed over is answered once, and none is delivered once the pump runs again.
TEST_F(Dmx, HandOverIsBoundedAndAnsweredWhenTheReceiverStopsTaking) {
  constexpr std::uint64_t kCap = 32 * 1024;
  constexpr int kCount = 300;
  ZypeerHub* b = Hub(L"B");
  ZypeerHub* a = Hub(L"A");
  Sink sinkB(b);
  HeldLink heldLink;
  ASSERT_TRUE(HoldFarPump(*this, a, b, sinkB, kCap, 0, heldLink));  // the deadline set below, once the link is seen full
  LiveDmx* l = heldLink.service;
  LiveDmx* client = heldLink.client;
  Reports reports;
  const std::uint32_t delivered = heldLink.delivered;
  auto poster = std::make_unique<Poster>(a);
  const std::string body(200, 'b');
  for (int i = 0; i < kCount; ++i)
    ASSERT_EQ(poster->PostZypeerMsg(poster->ZypeerMsgFactory(L"B", L"M", body.data(), short(body.size()))), nullptr);
  // The hub's pump routes in order: once this reaches it every message above has met the link.
  ASSERT_TRUE(WaitUntil([&] { return client->GetSendRefusals() + client->GetSendQueuedBytes() / (body.size() + ZypeerSendQueue::kMsgOverhead) >= kCount; }));
  EXPECT_TRUE(client->HandsOver());
  EXPECT_LE(client->GetSendQueuedBytes(), kCap);
  const std::uint64_t held = client->GetSendQueuedBytes() / (body.size() + ZypeerSendQueue::kMsgOverhead);
  EXPECT_EQ(held, kCap / (body.size() + ZypeerSendQueue::kMsgOverhead));
  EXPECT_EQ(client->GetSendRefusals(), kCount - held);
  EXPECT_EQ(GetZypmsgLinkQueued(), std::int64_t(held)) << "handed over but not counted with the budget";
  ASSERT_TRUE(WaitUntil([&] { return poster->Count(0) == int(client->GetSendRefusals()); }))
      << poster->Count(0) << " of " << client->GetSendRefusals() << " refusals told";
  EXPECT_FALSE(reports.Has(L"Send timed out"));

  client->SetSendDeadline(100);
  EXPECT_TRUE(WaitUntil([&] { return reports.Has(L"Send timed out"); })) << reports.All();
  EXPECT_TRUE(WaitUntil([&] { return poster->Count(1) == int(held); })) << poster->Count(1) << " of " << held << " answered";
  EXPECT_EQ(poster->Count(2), 0);
  EXPECT_TRUE(WaitUntil([&] { return GetZypmsgLinkQueued() == 0 && client->GetSendQueuedBytes() == 0; }));
  EXPECT_FALSE(client->HandsOver());

  // The far pump runs on: it finishes the blocked message and takes nothing handed over before
  // the drop (a message posted straight to it after the release marks the end of its work).
  sinkB.release.store(true);
  const std::uint32_t mark = 0xABCDEFu;
  PostZypmsg(new ZypeerMsg(L"B", L"B", L"M", &mark, sizeof mark), b->GetHubID());
  ASSERT_TRUE(WaitUntil([&] { return sinkB.count.load() == delivered + 1; }));
  EXPECT_EQ(sinkB.arrivals.back().seq, mark) << "delivered after the link closed";
  EXPECT_EQ(poster->Count(1), int(held));
  a->CloseHub();  // no reply is dispatched to the poster any more
  poster.reset();
  l->ForgetSpawned();
  // Both hubs stop while the reports are still taken: the links' ends are reported as they close.
  for (auto& h : hubs) h->Stop();
}

// A deadline lowered while the timer of a longer one runs takes effect within a second or so, not
// when the longer one would have ended (a link's login writes may arm the default minute before its
// owner sets a deadline of its own).
TEST_F(Dmx, SendDeadlineLoweredWhileALongerOneRunsDropsTheLinkSoon) {
  ZypeerHub* b = Hub(L"B");
  ZypeerHub* a = Hub(L"A");
  Sink sinkB(b);
  HeldLink heldLink;
  ASSERT_TRUE(HoldFarPump(*this, a, b, sinkB, ZypeerCon::kDefaultMaxSendQueued, 60000, heldLink));
  Reports reports;
  // A's pump arms the minute's timer as it hands over the first message, before it takes the second.
  std::uint64_t bytes = 0;
  for (std::uint32_t seq = 1; seq <= 2; ++seq) {
    ASSERT_EQ(a->PostZypeerMsg(new ZypeerMsg(L"A", L"B", L"M", &seq, sizeof seq)), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return heldLink.client->GetSendQueuedBytes() > bytes; }));
    bytes = heldLink.client->GetSendQueuedBytes();
  }
  EXPECT_FALSE(reports.Has(L"Send timed out"));

  heldLink.client->SetSendDeadline(100);
  EXPECT_TRUE(reports.WaitFor(L"Send timed out")) << reports.All();
  EXPECT_TRUE(WaitUntil([&] { return GetZypmsgLinkQueued() == 0 && heldLink.client->GetSendQueuedBytes() == 0; }));
  sinkB.release.store(true);
  a->CloseHub();
  heldLink.service->ForgetSpawned();
  for (auto& h : hubs) h->Stop();
}

}  // namespace
