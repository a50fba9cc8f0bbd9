// The base accept step on a live hub: a small listening transport spawns connections through
// AcceptSpawn, applies max accepted and max per source before it, and the spawned connections
// hold their units until they are deleted. The login deadline drops an accepted peer that stays
// silent.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "peer/connections/tests/hub_test_util.h"
#include "peer/connections/zypeercon.h"

namespace {

using contest::PlainHub;
using contest::Reports;
using contest::WaitUntil;

// Reads nothing: the accepted side of this transport never gets bytes.
class IdleCodec : public Zypeerio {
 public:
  Zypeerio* Clone() const override { return new IdleCodec(); }
  ZypeerMsg* RecvZypeerMsg(std::intptr_t, OVERLAPPEDcon*) override { return nullptr; }
};

class Spawned : public ZypeerCon {
 public:
  explicit Spawned(std::atomic<int>* live) : m_live(live) { m_live->fetch_add(1); }
  ~Spawned() override { m_live->fetch_sub(1); }

 private:
  std::atomic<int>* m_live;
};

// Listens without a handle; the test completes its accept record to simulate a peer arriving
// with the source key `nextKey`.
class Listener : public ZypeerCon {
 public:
  explicit Listener(std::atomic<int>* live) : ZypeerCon(L"Host.Svc", new IdleCodec()), live(*live) {
    SetMode(ZypeerCon_SERVICE);
    SetRestartDelay(0);
  }
  bool Listen() override {
    ZypeerCon::Listen();
    SetAssociated(true);
    PostNotice(zypcon::kListen);
    return true;
  }
  bool Accept() override {
    ZypeerCon::Accept();
    if (!m_accept) m_accept = MakeOVERLAPPED(0);
    armed.store(true);
    return true;
  }
  std::uint64_t AcceptSourceKey() const override { return nextKey.load(); }
  ZypeerCon* AcceptSpawn(ZypeerCon* con) override {
    if (con == nullptr) {
      if (AcceptAtCapacity() || SourceAtCapacity(AcceptSourceKey())) {
        refused.fetch_add(1);
        return nullptr;
      }
      con = new Spawned(&live);  // counted by the test: the hub may delete this listener first
    }
    ZypeerCon* made = ZypeerCon::AcceptSpawn(con);
    {
      // Read here, before its login timer is armed: a test reading it later may find it deleted.
      const std::int64_t deadline = made ? made->GetLoginDeadline() : -1;
      const std::pair<std::uint64_t, std::int64_t> send{made ? made->GetMaxSendQueued() : 0,
                                                        made ? made->GetSendDeadline() : -1};
      std::lock_guard<std::mutex> hold(lock);
      spawned.push_back(made);
      deadlines.push_back(deadline);
      sendLimits.push_back(send);
    }
    return made;
  }
  // One peer arrives; returns once the listener has handled it and armed the next accept.
  void Arrive(std::uint64_t key) {
    ASSERT_TRUE(WaitUntil([&] { return armed.load(); }));
    const int before = refused.load() + Made();
    nextKey.store(key);
    armed.store(false);
    PostOVERLAPPED(m_accept);
    ASSERT_TRUE(WaitUntil([&] { return refused.load() + Made() > before && armed.load(); }));
  }
  int Made() {
    std::lock_guard<std::mutex> hold(lock);
    return int(spawned.size());
  }
  ZypeerCon* Nth(int i) {
    std::lock_guard<std::mutex> hold(lock);
    return spawned.at(std::size_t(i));
  }
  // The login deadline the i-th spawned connection was given.
  std::int64_t NthDeadline(int i) {
    std::lock_guard<std::mutex> hold(lock);
    return deadlines.at(std::size_t(i));
  }
  std::pair<std::uint64_t, std::int64_t> NthSendLimits(int i) {
    std::lock_guard<std::mutex> hold(lock);
    return sendLimits.at(std::size_t(i));
  }

  std::atomic<bool> armed{false};
  std::atomic<std::uint64_t> nextKey{0};
  std::atomic<int> refused{0};
  std::atomic<int>& live;
  std::mutex lock;
  std::vector<ZypeerCon*> spawned;
  std::vector<std::int64_t> deadlines;
  std::vector<std::pair<std::uint64_t, std::int64_t>> sendLimits;  // send-queue cap, write deadline
};

struct AcceptOnHub : contest::RuntimeTest {
  void SetUp() override {
    contest::RuntimeTest::SetUp();
    thread = hub.SpawnHub();
    ASSERT_TRUE(thread.joinable());
  }
  void TearDown() override {
    hub.CloseHub();
    if (thread.joinable()) thread.join();
    contest::RuntimeTest::TearDown();
  }
  // Posts the listener (the hub owns it from then on).
  Listener* Listen(std::int32_t maxAccepted, std::int32_t maxPerSource, std::int64_t deadline = 0) {
    auto* l = new Listener(&live);
    l->SetMaxAccepted(maxAccepted);
    l->SetMaxAcceptedPerSource(maxPerSource);
    l->SetLoginDeadline(deadline);
    EXPECT_EQ(hub.PostZypeerCon(l), nullptr);
    return l;
  }
  // Ends a spawned connection as a failed link would; it is deleted once its CLOSE is handled.
  static void End(ZypeerCon* c) {
    SafeConRef<ZypeerCon> hold(c);
    c->Drop(nullptr);
  }
  std::atomic<int> live{0};  // spawned connections not yet deleted
  PlainHub hub{L"Host"};
  std::thread thread;
};

// A spawned connection takes the listener's configuration and a codec of its own, and shares
// the tallies; the listener counts it until it is deleted.
TEST_F(AcceptOnHub, SpawnedConnectionCopiesTheListenerAndHoldsOneUnit) {
  Listener* l = Listen(0, 0, 0);
  l->Arrive(0);
  ASSERT_EQ(l->Made(), 1);
  ZypeerCon* c = l->Nth(0);
  SafeConRef<ZypeerCon> hold(c);
  EXPECT_EQ(c->GetMode(), ZypeerCon_Accept);
  EXPECT_EQ(c->GetZypaddress(), L"Host.Svc");
  EXPECT_EQ(c->GetHubId(), l->GetHubId());
  EXPECT_EQ(c->GetOwner(), l->GetOwner());
  ASSERT_NE(c->GetZypeerio(), nullptr);
  EXPECT_NE(c->GetZypeerio(), l->GetZypeerio());
  EXPECT_NE(dynamic_cast<IdleCodec*>(c->GetZypeerio()), nullptr);
  EXPECT_TRUE(c->IsCounted());
  EXPECT_EQ(c->GetSourceKey(), 0u);  // key 0 is not counted per source
  EXPECT_EQ(c->GetMaxAccepted(), 0);
  EXPECT_EQ(c->GetAcceptedCount(), 1u);  // the shared tally
  EXPECT_EQ(l->GetAcceptedCount(), 1u);
  ASSERT_TRUE(WaitUntil([&] { return c->HasState(0x0C); }));
  EXPECT_EQ(c->GetState(0x20), 0u);
  EXPECT_EQ(c->LoginTimerId(), 0u) << "no deadline, no timer";
  EXPECT_EQ(GetZypmsgHubAcceptedCount(hub.GetHubID()), 1u);
  End(c);
  hold = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return l->live.load() == 0; }));
  // The unit goes back in the base destructor, just after the counted one above.
  EXPECT_TRUE(WaitUntil([&] { return l->GetAcceptedCount() == 0u; })) << l->GetAcceptedCount();
}

// With max accepted 2 the third peer is refused; once one of the two is gone the next is taken.
TEST_F(AcceptOnHub, MaxAcceptedRefusesTheThirdUntilOneIsGone) {
  Listener* l = Listen(2, 0);
  l->Arrive(0);
  l->Arrive(0);
  EXPECT_EQ(l->GetAcceptedCount(), 2u);
  EXPECT_TRUE(l->AcceptAtCapacity());
  l->Arrive(0);
  EXPECT_EQ(l->refused.load(), 1);
  EXPECT_EQ(l->Made(), 2);
  End(l->Nth(0));
  ASSERT_TRUE(WaitUntil([&] { return l->GetAcceptedCount() == 1; }));
  EXPECT_FALSE(l->AcceptAtCapacity());
  l->Arrive(0);
  EXPECT_EQ(l->Made(), 3);
  EXPECT_EQ(l->refused.load(), 1);
  EXPECT_EQ(l->GetAcceptedCount(), 2u);
}

// Per-source counts: a second peer from a full source is refused while another source is taken;
// the source's count goes when its connection does.
TEST_F(AcceptOnHub, MaxPerSourceCountsEachKey) {
  Listener* l = Listen(0, 1);
  l->Arrive(7);
  l->Arrive(7);
  l->Arrive(9);
  EXPECT_EQ(l->refused.load(), 1);
  ASSERT_EQ(l->Made(), 2);
  EXPECT_EQ(l->GetAcceptedCountFromSource(7), 1u);
  EXPECT_EQ(l->GetAcceptedCountFromSource(9), 1u);
  EXPECT_EQ(l->GetAcceptedCountFromSource(0), 0u);
  EXPECT_EQ(l->GetAcceptedCountFromSource(5), 0u);
  EXPECT_TRUE(l->SourceAtCapacity(7));
  EXPECT_FALSE(l->SourceAtCapacity(0));
  EXPECT_EQ(l->Nth(0)->GetSourceKey(), 7u);
  EXPECT_EQ(l->Nth(0)->GetAcceptedCountFromSource(7), 1u);  // shared with the listener
  End(l->Nth(0));
  ASSERT_TRUE(WaitUntil([&] { return l->GetAcceptedCountFromSource(7) == 0; }));
  EXPECT_EQ(l->GetAcceptedCountFromSource(9), 1u);
  EXPECT_EQ(l->GetAcceptedCount(), 1u);
  l->Arrive(7);
  EXPECT_EQ(l->Made(), 3);
  EXPECT_EQ(l->GetAcceptedCountFromSource(7), 1u);
}

// An accepted peer that never logs in is dropped with "Login timed out" once the listener's
// deadline passes; the report names it and the connection is deleted. The listener's bounds on
// what waits to be written hold for the links it spawns too.
TEST_F(AcceptOnHub, LoginDeadlineDropsASilentPeer) {
  Reports reports;
  Listener* l = Listen(0, 0, 30);
  l->SetMaxSendQueued(4096);
  l->SetSendDeadline(1234);
  l->Arrive(0);
  ASSERT_EQ(l->Made(), 1);
  EXPECT_EQ(l->NthDeadline(0), 30);
  EXPECT_EQ(l->NthSendLimits(0), (std::pair<std::uint64_t, std::int64_t>{4096, 1234}));
  ASSERT_TRUE(WaitUntil([&] { return l->live.load() == 0; })) << "silent peer kept";
  EXPECT_EQ(reports.Count(L"Login timed out"), 1);
  EXPECT_TRUE(WaitUntil([&] { return l->GetAcceptedCount() == 0u; })) << l->GetAcceptedCount();
}

}  // namespace

// Settings and reads that need no hub.
TEST(AcceptLimits, SettingsAndEmptyTallies) {
  ZypeerCon c(L"x", nullptr);
  EXPECT_EQ(c.GetMaxAccepted(), 1024);
  EXPECT_EQ(c.GetMaxAcceptedPerSource(), 0);
  const std::pair<std::int32_t, std::int32_t> cases[] = {{-5, 0}, {0, 0}, {3, 3}};
  for (auto [set, want] : cases) {
    c.SetMaxAccepted(set);
    c.SetMaxAcceptedPerSource(set);
    EXPECT_EQ(c.GetMaxAccepted(), want) << set;
    EXPECT_EQ(c.GetMaxAcceptedPerSource(), want) << set;
  }
  EXPECT_EQ(c.GetAcceptedCount(), 0u);
  EXPECT_EQ(c.GetAcceptedCountFromSource(1), 0u);
  EXPECT_FALSE(c.AcceptAtCapacity());
  EXPECT_FALSE(c.IsCounted());
  EXPECT_EQ(c.AcceptSpawn(nullptr), nullptr);
  EXPECT_EQ(c.AcceptSpawn(&c), &c);
  c.SetLoginDeadline(250);
  EXPECT_EQ(c.GetLoginDeadline(), 250);
  c.ArmLoginDeadline();  // not an accepted connection: nothing armed
  EXPECT_EQ(c.LoginTimerId(), 0u);
}

// A reference to the address stays valid and unchanged while the address changes.
TEST(ConAddress, EarlierReferencesSurviveAChange) {
  ZypeerCon c(L"first", nullptr);
  const std::wstring& before = c.GetZypaddress();
  c.SetZypaddress(L"second");
  c.SetZypaddress(std::wstring(L"third"));
  EXPECT_EQ(before, L"first");
  EXPECT_EQ(c.GetZypaddress(), L"third");
  EXPECT_EQ(c.GetIoAddress(), L"third");
}
