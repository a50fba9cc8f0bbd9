// Hubs: arming, threads and closing, posting through the tree, routing by address, connections,
// redirects, and messaging between two hubs of one process.
#include "peer/core/tests/zypeerhub_test_util.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "peer/connections/zypeercon.h"

using namespace hubt;

namespace {

using HubArming = HubTest;
using HubLife = HubTest;
using HubRouting = HubTest;
using HubConnections = HubTest;

TEST_F(HubArming, DefaultPostureRefusesToStartAndRequireAuthFalseStarts) {
  ReportLog reports;
  ZypeerHub hub(L"Host.Hub");
  std::thread none = hub.SpawnHub();
  EXPECT_FALSE(none.joinable());
  EXPECT_FALSE(hub.CreateHub(nullptr, 15));
  const std::wstring armText = std::wstring(L"ZypeerHub(Host.Hub) will not arm: ") +
                               std::wstring(zypauth::AuthArmText(zypauth::ArmNoIdentity),
                                            zypauth::AuthArmText(zypauth::ArmNoIdentity) +
                                                std::strlen(zypauth::AuthArmText(zypauth::ArmNoIdentity)));
  EXPECT_EQ(2, reports.Count(armText.c_str())) << Narrow(reports.All());
  EXPECT_EQ(2, reports.Count(L"Provision this hub, or RequireAuth(false) and mean it.")) << Narrow(reports.All());
  EXPECT_EQ(0u, hub.GetHubID());

  // Authentication off: it arms; sealing is still required without an agreement key, which is
  // shown and left pending, and the hub starts all the same.
  hub.RequireAuth(false);
  std::thread th = hub.SpawnHub();
  ASSERT_TRUE(th.joinable());
  const Zypevent* pending = Zypevent::PeekZypevent();
  ASSERT_NE(nullptr, pending);
  EXPECT_NE(std::wstring::npos, pending->GetMessage(0).find(L"requires sealing and holds no agreement key"));
  EXPECT_TRUE(ZypmsgHubExists(hub.GetHubID()));
  EXPECT_STREQ(L"Host.Hub", GetZypmsgHubAddr(hub.GetHubID()));
  hub.CloseHub();
  th.join();
  EXPECT_EQ(0u, hub.GetHubID());
  // A closed hub can be spawned again.
  std::thread again = hub.SpawnHub();
  ASSERT_TRUE(again.joinable());
  hub.CloseHub();
  again.join();
}

TEST_F(HubArming, ProvisionedHubWithAnUnreadableAllowListShowsTheTailOfItsPath) {
  ReportLog reports;
  char dirTemplate[] = "/tmp/vantelo-hubarm-XXXXXX";
  ASSERT_NE(nullptr, ::mkdtemp(dirTemplate));
  const std::string dir = dirTemplate;
  ZypeerHub hub(L"Host");
  char fingerprint[64] = {};
  EXPECT_EQ(1, static_cast<int>(hub.ProvisionAuth((dir + "/id.key").c_str(), fingerprint, 39, nullptr,
                                                  zypcng::IdProtectNone)));
  EXPECT_FALSE(hub.CanAuthSign());  // the short buffer changed nothing
  bool missing = false;
  ASSERT_EQ(0, static_cast<int>(hub.ProvisionAuth((dir + "/id.key").c_str(), fingerprint, sizeof fingerprint,
                                                  &missing, zypcng::IdProtectNone)));
  EXPECT_TRUE(missing);
  EXPECT_TRUE(hub.CanAuthSign());
  std::string allow = dir + "/";
  allow += std::string(200 - allow.size() - 6, 'a') + ".allow";
  ASSERT_EQ(200u, allow.size());
  hub.SetAllowList(allow.c_str());
  EXPECT_EQ(zypauth::ArmAllowListUnreadable, hub.AuthArm());
  std::thread none = hub.SpawnHub();
  EXPECT_FALSE(none.joinable());
  const std::string tail = "  Allow-list: ..." + allow.substr(80);
  EXPECT_EQ(1, reports.Count(std::wstring(tail.begin(), tail.end()).c_str())) << Narrow(reports.All());
  std::filesystem::remove_all(dir);
}

TEST_F(HubLife, CloseHubOnItsOwnThreadDoesNotWait) {
  auto* hub = new OpenHub(L"Host");
  Probe child(hub, 0);
  Latch returned;
  child.on = [&](ZypeerMsg*) {
    child.GetZypeerHub()->CloseHub();  // would wait for its own exit, for ever
    returned.Add();
    return 1;
  };
  std::thread th = hub->SpawnHub();
  ASSERT_TRUE(th.joinable());
  Send(child, L"Host", L"Ping");
  if (!returned.WaitFor(1)) {
    th.detach();  // the hub thread is stuck: leave it and its hub alone
    FAIL() << "CloseHub waited on its own thread";
  }
  th.join();  // the hub loop ended after the handler returned
  EXPECT_EQ(0u, hub->GetHubID());
  child.GetZypeerHub();
  hub->RemoveTarget(&child);
  delete hub;
}

// SpawnHub returns only once the new thread's runtime hub exists; a routine that ends before it
// made one gives no thread, and the hub can be spawned again afterwards.
TEST_F(HubLife, SpawnHubWaitsForTheRuntimeHubOrTheThreadsEnd) {
  OpenHub hub(L"Host");
  std::thread gone = hub.SpawnHub([](void*) -> unsigned long { return 0; });
  EXPECT_FALSE(gone.joinable());
  EXPECT_FALSE(hub.IsRunning());
  for (int round = 0; round < 3; ++round) {
    std::thread th = hub.SpawnHub();
    ASSERT_TRUE(th.joinable());
    EXPECT_TRUE(ZypmsgHubExists(hub.GetHubID()));
    hub.CloseHub();
    th.join();
    EXPECT_FALSE(hub.IsRunning());
  }
}

TEST_F(HubLife, CreateHubMakesTheCallingThreadTheHub) {
  OpenHub hub(L"Host");
  Probe child(&hub, 0);
  ASSERT_TRUE(hub.CreateHub(L"Host.Own", 15));
  EXPECT_EQ(plat::thread_id(), hub.GetHubID());
  EXPECT_STREQ(L"Host.Own", child.GetZypaddrHub());
  Send(child, L"Host.Own", L"Ping");
  std::uint32_t sig = 0;
  PumpZypmsg(0, sig);
  EXPECT_EQ(1, child.got.Count());
  hub.CloseHub();  // on its own thread: closes the runtime hub here
  EXPECT_FALSE(ZypmsgHubExists(plat::thread_id()));
  EXPECT_EQ(0u, hub.GetHubID());
}

// A hub renamed takes the messages for its new address as its own, and those for the old one (or
// one differing only by case) no longer: the address ids follow the rename.
TEST_F(HubLife, RenamedHubTakesOnlyItsNewAddress) {
  OpenHub hub(L"Host");
  Probe child(&hub, 0);
  std::thread th = hub.SpawnHub();
  ASSERT_TRUE(th.joinable());
  struct Step {
    const wchar_t* rename;  // before the message, when set
    const wchar_t* dst;
    bool own;  // taken by the hub's target, else back as an exception reply
  } steps[] = {{nullptr, L"Host", true}, {L"Host.New", L"Host", false}, {nullptr, L"host.new", false},
               {nullptr, L"Host.New", true}};
  int seen = 0, own = 0;
  for (const Step& s : steps) {
    if (s.rename) hub.SetZypaddrHub(s.rename);
    Send(child, s.dst, L"Ping");
    own += s.own;
    ASSERT_TRUE(child.got.WaitFor(++seen)) << s.dst;  // one at a time: the rename is in place for each
  }
  EXPECT_EQ(ZypaddrIntern(L"Host.New"), hub.GetZypaddrHubId());
  EXPECT_NE(ZypaddrIntern(L"Host"), hub.GetZypaddrHubId());
  hub.CloseHub();
  th.join();
  int pings = 0;
  for (const Seen& s : child.Log()) pings += s.name == L"Ping";
  EXPECT_EQ(own, pings);
  EXPECT_EQ(seen - own, child.failures.Count());
}

TEST_F(HubLife, MessagePostedThreeLevelsDownCarriesThePostersTag) {
  OpenHub hub(L"Host");
  Probe receiver(&hub, 5);
  ZypeerTarget mid(&hub, -1);
  ZypeerTarget low(&mid, 0);
  Probe leaf(&low, 0);
  leaf.on = [](ZypeerMsg*) { return 0; };  // the poster is offered it first and declines
  std::thread th = hub.SpawnHub();
  ASSERT_TRUE(th.joinable());
  Send(leaf, L"Host", L"Tag");
  ASSERT_TRUE(receiver.got.WaitFor(1));
  hub.CloseHub();
  th.join();
  const auto log = receiver.Log();
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ(leaf.GetOwnerTag(), log[0].tag);
  EXPECT_NE(low.GetOwnerTag(), log[0].tag);
  EXPECT_EQ(L"Host", log[0].source);
  mid.RemoveTarget(&low);
  low.RemoveTarget(&leaf);
}

TEST_F(HubLife, UnhandledMessageComesBackAsOneException) {
  OpenHub hub(L"Host");
  Probe sender(&hub, 0);
  std::thread th = hub.SpawnHub();
  ASSERT_TRUE(th.joinable());
  Send(sender, L"Host", L"Nobody");
  ASSERT_TRUE(sender.failures.WaitFor(1));
  Send(sender, L"Host", L"Sync");  // everything before it has been dispatched once it arrives
  ASSERT_TRUE(sender.got.WaitFor(2));
  hub.CloseHub();
  th.join();
  const auto log = sender.Log();
  int exceptions = 0;
  for (const Seen& s : log)
    if (s.name == L"ZypmsgException") {
      ++exceptions;
      EXPECT_EQ(L"Nobody", s.wrapped);
    }
  EXPECT_EQ(1, exceptions);
}

// Routing of hub A.B with connections A and A.B.C (and a listening service whose address is a
// destination): each destination goes to the connection that leads towards it, or back to the
// sender as an exception reply.
TEST_F(HubRouting, RoutingTableByAddress) {
  OpenHub hub(L"A.B");
  Probe sender(&hub, 0);
  std::thread th = hub.SpawnHub();
  ASSERT_TRUE(th.joinable());
  // cased: an address that differs from a destination only by case, beside the hub's own subtree.
  FakeCon up(L"A", 1), down(L"A.B.C", 1), service(L"A.B.Q", 2), cased(L"a.B.C", 1);
  ASSERT_TRUE(hub.PostZypeerCon(C(&cased), 0));
  ASSERT_TRUE(hub.PostZypeerCon(C(&up), 0));
  ASSERT_TRUE(hub.PostZypeerCon(C(&down), 0));
  ASSERT_TRUE(hub.PostZypeerCon(C(&service), 0));
  EXPECT_TRUE(hub.ConExists(L"A.B.C"));
  EXPECT_FALSE(hub.ConExists(L"A.B"));

  struct Row {
    const wchar_t* dst;
    FakeCon* via;  // null: undeliverable
  } rows[] = {{L"A.B.C.D", &down}, {L"X.Y", &up}, {L"A.B.Q", nullptr}, {L"A.B.C", &down}, {L"A", &up},
               {L"a.B.C", &cased}, {L"a.B.C.D", &up}};
  int expectDown = 0, expectUp = 0, expectCased = 0, expectFailures = 0;
  for (const Row& r : rows) {
    Send(sender, r.dst, L"Ping");
    if (r.via == &down) ++expectDown;
    if (r.via == &up) ++expectUp;
    if (r.via == &cased) ++expectCased;
    if (!r.via) ++expectFailures;
  }
  ASSERT_TRUE(down.sends.WaitFor(expectDown));
  ASSERT_TRUE(up.sends.WaitFor(expectUp));
  ASSERT_TRUE(cased.sends.WaitFor(expectCased));
  ASSERT_TRUE(sender.failures.WaitFor(expectFailures));
  Send(sender, L"A.B", L"Sync");
  ASSERT_TRUE(sender.got.WaitFor(expectFailures + 1));
  for (FakeCon* c : {&up, &down, &service, &cased}) EXPECT_EQ(0, c->drops.load());
  hub.CloseHub();
  th.join();
  EXPECT_EQ((std::vector<std::wstring>{L"A.B.C.D", L"A.B.C"}), down.SentTo());
  EXPECT_EQ((std::vector<std::wstring>{L"X.Y", L"A", L"a.B.C.D"}), up.SentTo());
  EXPECT_EQ((std::vector<std::wstring>{L"a.B.C"}), cased.SentTo());
  EXPECT_TRUE(service.SentTo().empty());
  EXPECT_EQ(1, up.startups.load());  // each posted connection got its STARTUP notice
  EXPECT_EQ(1, service.startups.load());
  const auto log = sender.Log();
  ASSERT_EQ(2u, log.size());
  EXPECT_EQ(L"ZypmsgException", log[0].name);
  EXPECT_EQ(L"Ping", log[0].wrapped);
}

// A hub remembers the link its last route took; a link taken off the hub, or another posted, is
// seen by the next message, which goes where the links now lead. The memo's reference goes with it.
TEST_F(HubRouting, RememberedRouteFollowsLinksTakenOffAndPosted) {
  OpenHub hub(L"A.B");
  Probe sender(&hub, 0);
  std::thread th = hub.SpawnHub();
  ASSERT_TRUE(th.joinable());
  FakeCon first(L"A.B.C", 1), second(L"A.B.C", 1);
  ASSERT_TRUE(hub.PostZypeerCon(C(&first), 0));
  for (int i = 0; i < 3; ++i) Send(sender, L"A.B.C.D", L"Ping");
  ASSERT_TRUE(first.sends.WaitFor(3));
  UnpostZypeerCon(C(&first));
  Send(sender, L"A.B.C.D", L"Ping");
  ASSERT_TRUE(sender.failures.WaitFor(1));
  ASSERT_TRUE(hub.PostZypeerCon(C(&second), 0));
  Send(sender, L"A.B.C.D", L"Ping");
  ASSERT_TRUE(second.sends.WaitFor(1));
  EXPECT_EQ(3u, first.SentTo().size());
  hub.CloseHub();
  th.join();
  EXPECT_EQ(1u, second.SentTo().size());
  EXPECT_EQ(1, first.refs.load());
  EXPECT_EQ(1, second.refs.load());
}

TEST_F(HubRouting, ConnectionPostingRefusals) {
  OpenHub hub(L"Host");
  FakeCon early(L"Host.Early", 1);
  EXPECT_FALSE(hub.PostZypeerCon(C(&early), 0));
  ASSERT_NE(nullptr, Zypevent::PeekZypevent());
  EXPECT_NE(std::wstring::npos, Zypevent::PeekZypevent()->GetMessage(0).find(L"is not operational"));
  Zypevent::ClearZypevent();

  hub.RequireTrustAtLeast(ZypeerConTrust_Local);
  std::thread th = hub.SpawnHub();
  ASSERT_TRUE(th.joinable());
  FakeCon wire(L"Host.Wire", 1, 0), local(L"Host.Local", 1, 2), twin(L"Host.Local", 1, 2);
  EXPECT_FALSE(hub.PostZypeerCon(C(&wire), 0));
  ASSERT_NE(nullptr, Zypevent::PeekZypevent());
  EXPECT_NE(std::wstring::npos, Zypevent::PeekZypevent()->GetMessage(0).find(L"holds no link below trust class 1"));
  Zypevent::ClearZypevent();
  EXPECT_TRUE(hub.PostZypeerCon(C(&local), 0));
  EXPECT_FALSE(hub.PostZypeerCon(C(&twin), 0));
  const Zypevent* pending = Zypevent::PeekZypevent();
  ASSERT_NE(nullptr, pending);
  EXPECT_EQ(L"ZypeerCon[Host.Local] instance already exists within ZypmsgHub[Host]", pending->GetMessage(0));
  Zypevent::ClearZypevent();
  EXPECT_EQ(1, twin.refs.load());  // the refused connection keeps only the caller's reference
  hub.CloseHub();
  th.join();
}

TEST_F(HubRouting, PauseWakeupAndCloseSignalTheConnections) {
  OpenHub hub(L"Host");
  Probe probe(&hub, 0);
  FakeCon con(L"Host.Con", 1);
  std::thread th = hub.SpawnHub();
  ASSERT_TRUE(th.joinable());
  ASSERT_TRUE(hub.PostZypeerCon(C(&con), 0));
  hub.PauseHub();   // from another thread: the hub thread is asked, and signals with 5
  hub.WakeupHub();  // and then with 9
  Send(probe, L"Host", L"Sync");
  ASSERT_TRUE(probe.got.WaitFor(1));
  hub.CloseHub();  // the hub body signals every connection with 3 as it stops
  th.join();
  std::lock_guard<std::mutex> lock(con.m);
  EXPECT_EQ((std::vector<unsigned>{5, 9, 3}), con.signals);
}

TEST_F(HubRouting, RedirectToOwnHubIsRefusedAndToAnotherHubLeaves) {
  OpenHub hub(L"Host");
  Probe target(&hub, 0);
  FakeCon out(L"Other", 1);
  std::wstring refusal;
  int redirected = 0;
  target.on = [&](ZypeerMsg* m) {
    if (std::wstring(m->c_name()) != L"Ping") return 1;
    try {
      target.RedirectZypeerMsg(m, L"Host");
    } catch (Zypevent* e) {
      refusal = e->GetMessage(0);
      e->Cancel(false);
    }
    redirected = target.RedirectZypeerMsg(m, L"Other");
    return redirected;
  };
  std::thread th = hub.SpawnHub();
  ASSERT_TRUE(th.joinable());
  ASSERT_TRUE(hub.PostZypeerCon(C(&out), 0));
  Send(target, L"Host", L"Ping");
  ASSERT_TRUE(out.sends.WaitFor(1));
  hub.CloseHub();
  th.join();
  EXPECT_EQ(L"Attempt to recursively redirect ZypeerMsg", refusal);
  EXPECT_EQ(8, redirected);
  EXPECT_EQ(std::vector<std::wstring>{L"Other"}, out.SentTo());
}

TEST_F(HubRouting, ReflectAndReturnSendTheMessageBackToItsSource) {
  OpenHub hub(L"Host");
  Probe target(&hub, 0);
  FakeCon peer(L"Peer", 1);
  target.on = [&](ZypeerMsg* m) { return m->DataSize() == 1 ? target.ReflectZypeerMsg(m) : target.ReturnZypeerMsg(m); };
  std::thread th = hub.SpawnHub();
  ASSERT_TRUE(th.joinable());
  ASSERT_TRUE(hub.PostZypeerCon(C(&peer), 0));
  PostZypmsg(new ZypeerMsg(L"Peer", L"Host", L"Ping", "r", 1), hub.GetHubID(), false);
  PostZypmsg(new ZypeerMsg(L"Peer", L"Host", L"Ping", "rr", 2), hub.GetHubID(), false);
  ASSERT_TRUE(peer.sends.WaitFor(2));
  hub.CloseHub();
  th.join();
  ASSERT_EQ(2u, peer.sent.size());
  for (ZypeerMsg* m : peer.sent) {
    EXPECT_STREQ(L"Peer", m->GetDestin());
    EXPECT_STREQ(L"Host", m->GetSource());
  }
  EXPECT_TRUE(peer.sent[0]->IsReflected());
  EXPECT_FALSE(peer.sent[1]->IsReflected());
}

TEST_F(HubRouting, BroadcastReachesOnlyReadyChildConnectionsEachWithItsOwnCopy) {
  OpenHub hub(L"Host");
  Probe sender(&hub, 0);
  FakeCon ready(L"Host.One", 1), alsoReady(L"Host.Two", 1), notReady(L"Host.Three", 1), parent(L"Up", 1);
  notReady.state = 0x21;
  std::thread th = hub.SpawnHub();
  ASSERT_TRUE(th.joinable());
  for (FakeCon* c : {&ready, &alsoReady, &notReady, &parent}) ASSERT_TRUE(hub.PostZypeerCon(C(c), 0));
  Send(sender, L"Host", L"ZypmsgBCast");
  ASSERT_TRUE(ready.sends.WaitFor(1));
  ASSERT_TRUE(alsoReady.sends.WaitFor(1));
  Send(sender, L"Host", L"Sync");
  ASSERT_TRUE(sender.got.WaitFor(1));
  hub.CloseHub();
  th.join();
  EXPECT_EQ(std::vector<std::wstring>{L"Host.One"}, ready.SentTo());
  EXPECT_EQ(std::vector<std::wstring>{L"Host.Two"}, alsoReady.SentTo());
  EXPECT_TRUE(notReady.SentTo().empty());
  EXPECT_TRUE(parent.SentTo().empty());
  EXPECT_NE(ready.sent[0], alsoReady.sent[0]);
  EXPECT_STREQ(L"Host", ready.sent[0]->GetScope());
}

TEST_F(HubRouting, UnicastGoesTowardsTheParentOnly) {
  OpenHub hub(L"A.B");
  FakeCon parent(L"A", 1), child(L"A.B.C", 1);
  parent.state = 0x02;
  std::thread th = hub.SpawnHub();
  ASSERT_TRUE(th.joinable());
  ASSERT_TRUE(hub.PostZypeerCon(C(&parent), 0));
  ASSERT_TRUE(hub.PostZypeerCon(C(&child), 0));
  ZypeerMsg m(L"A.B", L"X.Y", L"Ping", nullptr, 0);
  EXPECT_EQ(1, hub.On_ZypeerUCast(&m));
  hub.CloseHub();
  th.join();
  EXPECT_EQ(std::vector<std::wstring>{L"A"}, parent.SentTo());
  EXPECT_TRUE(child.SentTo().empty());
  EXPECT_STREQ(L"X.Y", m.GetScope());
  EXPECT_STREQ(L"X.Y", parent.sent[0]->GetScope());
}

// Two hubs of one process joined by a pair of in-process links: a target of one sends to the other
// hub, a target there answers, and the answer comes back.
TEST_F(HubRouting, MessagingBetweenTargetsOfTwoHubs) {
  OpenHub alpha(L"Alpha"), beta(L"Beta");
  Probe client(&alpha, 0), server(&beta, 0);
  server.on = [&](ZypeerMsg* m) {
    if (std::wstring(m->c_name()) == L"Hello") {
      ZypeerMsg* reply = server.ZypeerMsgFactory(m->GetSource(), L"HelloAck", "ok", 2);
      delete server.PostZypeerMsg(reply);
    }
    return 1;
  };
  std::thread ta = alpha.SpawnHub(), tb = beta.SpawnHub();
  ASSERT_TRUE(ta.joinable());
  ASSERT_TRUE(tb.joinable());

  // The link carries each message to the other hub's pump from a thread of its own, as a
  // transport's completion would.
  struct Link {
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::pair<ZypeerMsg*, std::uint32_t>> q;
    bool stop = false;
    std::thread worker;
    Link() {
      worker = std::thread([this] {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
          cv.wait(lock, [&] { return stop || !q.empty(); });
          if (q.empty()) return;
          auto [msg, hub] = q.front();
          q.pop_front();
          lock.unlock();
          try {
            PostZypmsg(msg, hub, false);
          } catch (Zypevent* e) {
            e->Cancel(true);
          }
          lock.lock();
        }
      });
    }
    void Carry(ZypeerMsg* msg, std::uint32_t hub) {
      std::lock_guard<std::mutex> lock(m);
      q.emplace_back(msg, hub);
      cv.notify_one();
    }
    ~Link() {
      {
        std::lock_guard<std::mutex> lock(m);
        stop = true;
        cv.notify_one();
      }
      worker.join();
      for (auto& [msg, hub] : q) delete msg;
    }
  } link;
  FakeCon toBeta(L"Beta", 1), toAlpha(L"Alpha", 1);
  toBeta.onSend = [&](ZypeerMsg* m) { link.Carry(m, beta.GetHubID()); };
  toAlpha.onSend = [&](ZypeerMsg* m) { link.Carry(m, alpha.GetHubID()); };
  ASSERT_TRUE(alpha.PostZypeerCon(C(&toBeta), 0));
  ASSERT_TRUE(beta.PostZypeerCon(C(&toAlpha), 0));

  Send(client, L"Beta", L"Hello");
  ASSERT_TRUE(client.got.WaitFor(1));
  alpha.CloseHub();
  beta.CloseHub();
  ta.join();
  tb.join();
  const auto s = server.Log();
  ASSERT_EQ(1u, s.size());
  EXPECT_EQ(L"Hello", s[0].name);
  EXPECT_EQ(L"Alpha", s[0].source);
  EXPECT_EQ(client.GetOwnerTag(), s[0].tag);
  const auto c = client.Log();
  ASSERT_EQ(1u, c.size());
  EXPECT_EQ(L"HelloAck", c[0].name);
  EXPECT_EQ(L"Beta", c[0].source);
  EXPECT_EQ(server.GetOwnerTag(), c[0].tag);
  EXPECT_NE(s[0].thread, c[0].thread);
}

// A connection of the library's own class with no transport; tells when it is deleted.
class CountedCon : public ZypeerCon {
 public:
  CountedCon(const wchar_t* addr, std::atomic<bool>* gone) : ZypeerCon(addr, nullptr), m_gone(gone) {}
  ~CountedCon() override { m_gone->store(true); }

 private:
  std::atomic<bool>* m_gone;
};

// The library's own connection hooks, for a test of real connections among tests of fakes. The
// first connection made in the process installs them, once, and the fixtures here then put fakes
// in their place; so they are taken at that first construction, and put back while an instance
// lives. Make it before any connection.
class LibraryConHooks {
 public:
  LibraryConHooks() {
    static const Tables tables = Take();
    m_installed = tables.hub != nullptr;
    if (m_installed) {
      ZypmsgRuntime_SetConOps(tables.runtime);
      ZypeerHub_SetConOps(tables.hub);
    }
  }
  ~LibraryConHooks() { InstallFakeConnections(); }
  bool Installed() const { return m_installed; }

 private:
  struct Tables {
    const ZypmsgConOps* runtime;
    const ZypeerHubConOps* hub;
  };
  static Tables Take() {
    const ZypmsgConOps* runtime = ZypmsgRuntime_SetConOps(nullptr);
    const ZypeerHubConOps* hub = ZypeerHub_ConOps();
    ZypeerHub_SetConOps(nullptr);
    delete new ZypeerCon();
    Tables taken{ZypmsgRuntime_SetConOps(runtime), ZypeerHub_ConOps()};
    ZypeerHub_SetConOps(hub);
    return taken;  // no hub table: they were installed before, and are lost to the fakes
  }
  bool m_installed = false;
};

// ConQuery hands out the connection with exactly the asked address as a counted reference: it
// keeps the connection alive after the hub lock is left and after its owner has let it go.
TEST_F(HubConnections, ConQueryHoldsACountedReferenceThatOutlivesTheLock) {
  LibraryConHooks hooks;
  ASSERT_TRUE(hooks.Installed()) << "a connection made earlier in this process installed them";
  OpenHub hub(L"Q");
  std::thread th = hub.SpawnHub();
  ASSERT_TRUE(th.joinable());
  std::atomic<bool> goneA{false}, goneB{false};
  {
    SafeZypeerCon ownA(new CountedCon(L"Q.A", &goneA));
    SafeZypeerCon ownB(new CountedCon(L"Q.B", &goneB));
    PostZypmsgCon(hub.GetHubID(), ownA);
    PostZypmsgCon(hub.GetHubID(), ownB);

    SafeZypeerCon got;
    ASSERT_TRUE(hub.ConQuery(L"Q.B", got));
    EXPECT_EQ(static_cast<ZypeerCon*>(ownB), static_cast<ZypeerCon*>(got));
    EXPECT_EQ(2, got->RefCount());

    // Only the exact address is found; a guard that held a connection is emptied and its
    // reference given back.
    for (const wchar_t* miss : {L"Q.C", L"Q", L"Q.B.X", L"Q.*", L""}) {
      SafeZypeerCon held(ownA);
      EXPECT_FALSE(hub.ConQuery(miss, held)) << Narrow(miss);
      EXPECT_EQ(nullptr, static_cast<ZypeerCon*>(held)) << Narrow(miss);
      EXPECT_EQ(1, ownA->RefCount()) << Narrow(miss);
    }
    SafeZypeerCon none(ownA);
    EXPECT_FALSE(hub.ConQuery(nullptr, none));
    EXPECT_EQ(nullptr, static_cast<ZypeerCon*>(none));

    // The owner lets go of B: the queried reference keeps it whole until it is released too.
    ownB->Destroy();
    ownB = nullptr;
    EXPECT_FALSE(goneB.load());
    EXPECT_EQ(L"Q.B", got->GetZypaddress());
    EXPECT_EQ(1, got->RefCount());
    got = nullptr;
    EXPECT_TRUE(goneB.load());
    EXPECT_FALSE(hub.ConExists(L"Q.B"));
    EXPECT_FALSE(hub.ConQuery(L"Q.B", got));

    // Asked again, the same connection gives another reference of its own.
    SafeZypeerCon again;
    ASSERT_TRUE(hub.ConQuery(L"Q.A", again));
    ASSERT_TRUE(hub.ConQuery(L"Q.A", got));
    EXPECT_EQ(3, ownA->RefCount());
    again = nullptr;
    got = nullptr;
    ownA->Destroy();
    ownA = nullptr;
    EXPECT_TRUE(goneA.load());
    EXPECT_EQ(0, GetZypmsgHubConCount(hub.GetHubID()));
  }
  hub.CloseHub();
  th.join();
}

// The hub's walks meet connections whose last reference goes on another thread at that moment:
// each walk holds what it walks, so none is read or counted after it is freed (ASan watches).
TEST_F(HubConnections, WalksHoldConnectionsEndingOnOtherThreads) {
  LibraryConHooks hooks;
  ASSERT_TRUE(hooks.Installed());
  OpenHub hub(L"Q");
  std::thread th = hub.SpawnHub();
  ASSERT_TRUE(th.joinable());
  std::atomic<bool> done{false};
  std::atomic<int> made{0};
  std::thread churn([&] {
    for (int i = 0; i < 400; ++i) {
      std::atomic<bool> gone{false};
      {
        SafeZypeerCon own(new CountedCon(L"Q.Z", &gone));
        PostZypmsgCon(hub.GetHubID(), own);
        own->Destroy();
      }
      // A walk may still hold it for a moment; it goes with the walk's release.
      while (!gone.load()) std::this_thread::yield();
      made.fetch_add(1);
    }
    done.store(true);
  });
  int found = 0;
  while (!done.load()) {
    found += hub.ConExists(L"Q.Z") ? 1 : 0;
    SafeZypeerCon got;
    if (hub.ConQuery(L"Q.Z", got)) {
      EXPECT_EQ(L"Q.Z", got->GetZypaddress());
      ++found;
    }
  }
  churn.join();
  EXPECT_EQ(400, made.load());
  EXPECT_EQ(0, GetZypmsgHubConCount(hub.GetHubID()));
  hub.CloseHub();
  th.join();
}

// While another thread holds the hub lock the posture cannot be read: the diagnostic tree still
// comes back at once, with "PostureOk" 0 and no security items; once the lock is free they return.
TEST_F(HubRouting, PostureOkReadsZeroWhileAnotherThreadHoldsTheHubLock) {
  OpenHub hub(L"Host");
  std::thread th = hub.SpawnHub();
  ASSERT_TRUE(th.joinable());
  FakeCon con(L"Host.Held", 1);
  ASSERT_TRUE(hub.PostZypeerCon(C(&con), 0));
  Latch inside, letGo;
  con.onSignal = [&](unsigned) {
    inside.Add();
    letGo.WaitFor(1);
  };
  std::thread holder([&] { hub.ConSignal(L"Host.Held", 77, nullptr, 0); });  // holds the lock in onSignal
  ASSERT_TRUE(inside.WaitFor(1));

  zypauth::Posture posture;
  EXPECT_FALSE(hub.TryReadPosture(posture));
  QevmsgField busy = hub.Serialise(L"", false);
  EXPECT_EQ(0u, busy.SelectItem(L"PostureOk").c_data().c_uint());
  for (const wchar_t* item : {L"AuthRequired", L"AuthArm", L"SealReq", L"RevocEpoch", L"TrustFloor"})
    EXPECT_FALSE(busy.Exists(item)) << Narrow(item);
  EXPECT_STREQ(L"Host", busy.SelectItem(L"Zypaddr").c_wstr());
  EXPECT_TRUE(busy.Exists(L"{ZypeerTarget}"));

  letGo.Add();
  holder.join();
  con.onSignal = nullptr;
  ASSERT_TRUE(hub.TryReadPosture(posture));
  QevmsgField free = hub.Serialise(L"", false);
  EXPECT_EQ(1u, free.SelectItem(L"PostureOk").c_data().c_uint());
  EXPECT_EQ(0u, free.SelectItem(L"AuthRequired").c_data().c_uint());
  EXPECT_EQ(1u, free.SelectItem(L"AuthArm").c_data().c_uint());
  hub.CloseHub();
  th.join();
}

// A batch is queued under one hold of the pump's lock: it arrives whole, in array order, null
// entries skipped. A refused batch leaves every message with the caller, unposted.
TEST_F(HubRouting, BatchArrivesWholeAndInOrderAndARefusedOneStaysTheCallers) {
  OpenHub hub(L"Host");
  Probe probe(&hub, 0);
  auto makeBatch = [&](int n) {
    std::vector<ZypeerMsg*> batch;
    for (int i = 0; i < n; ++i) {
      const std::string d = std::to_string(i);
      batch.push_back(probe.ZypeerMsgFactory(L"Host", L"Ping", d.data(), static_cast<short>(d.size())));
    }
    return batch;
  };
  auto refusedLeavesAll = [&](std::vector<ZypeerMsg*>& batch, const wchar_t* why, const std::function<void()>& post) {
    EXPECT_NE(std::wstring::npos, ThrownText(post).find(why)) << Narrow(why);
    for (ZypeerMsg* m : batch) {
      EXPECT_EQ(0, ZypeerMsg_IsPosted(m)) << Narrow(why);
      delete m;
    }
  };

  std::vector<ZypeerMsg*> early = makeBatch(3);
  refusedLeavesAll(early, L"not started", [&] { hub.PostZypeerMsgBatch(early.data(), early.size()); });

  std::thread th = hub.SpawnHub();
  ASSERT_TRUE(th.joinable());
  // From a pump of another hub the batch is refused as a swap across hubs.
  OpenHub other(L"Other");
  Probe relay(&other, 0);
  std::thread to = other.SpawnHub();
  ASSERT_TRUE(to.joinable());
  std::vector<ZypeerMsg*> crossing = makeBatch(2);
  relay.on = [&](ZypeerMsg*) {
    refusedLeavesAll(crossing, L"across ZypmsgHub contexts", [&] { hub.PostZypeerMsgBatch(crossing.data(), 2); });
    return 1;
  };
  Send(relay, L"Other", L"Ping");
  ASSERT_TRUE(relay.got.WaitFor(1));
  other.CloseHub();
  to.join();

  constexpr int kCount = 40;
  std::vector<ZypeerMsg*> batch = makeBatch(kCount);
  batch.insert(batch.begin() + 5, nullptr);
  batch.push_back(nullptr);
  hub.PostZypeerMsgBatch(batch.data(), batch.size());
  ASSERT_TRUE(probe.got.WaitFor(kCount));
  hub.CloseHub();
  th.join();
  const auto log = probe.Log();
  ASSERT_EQ(static_cast<std::size_t>(kCount), log.size());
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(L"Ping", log[i].name);
    EXPECT_EQ(std::to_string(i), log[i].data) << "position " << i;
  }
}

}  // namespace
