// TCP transport: the accept-filter rules, IPv4-mapped peers, and two hubs over loopback TCP.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "peer/connections/tests/xport_test_util.h"
#include "peer/connections/transports/zypeerconwsa.h"

BEGIN_ZYPEER_MSGMAP(xport::EchoHub)
  ZYP_ON_MSG(L"Ping", On_Ping)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(xport::EchoHub) END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(xport::EchoHub) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(xport::EchoHub) END_ZYPEER_CONMAP()

namespace {

using xport::HubPair;
using xport::ReportLog;
using xport::WaitUntil;

struct RuleCase {
  const wchar_t* text;
  bool ok;
  std::uint16_t family;
  std::uint32_t bits;
};

TEST(WsaRules, ParseTable) {
  const RuleCase cases[] = {
      {L"10.1.2.3", true, 2, 32},
      {L"  192.168.1.0/24\r\n", true, 2, 24},
      {L"fd00::/8", true, 23, 8},
      {L"::1", true, 23, 128},
      {L"0.0.0.0/0", true, 2, 0},
      {L"10.1.2.256", false, 0, 0},   // a part above 255
      {L"10.1.2", false, 0, 0},       // three parts
      {L"10.1.2.3.4", false, 0, 0},
      {L"1.2.3.0004", false, 0, 0},   // four digits in a part
      {L"fe80::1%eth0", false, 0, 0}, // zone suffix
      {L"/8", false, 0, 0},           // '/' first
      {L"10.0.0.0/x", false, 0, 0},
      {L"10.0.0.0/33", false, 0, 0},
      {L"::/129", false, 0, 0},
      {L"10.0.0.0/", false, 0, 0},
      {L"10.0.0.0/8/8", false, 0, 0},
      {L"", false, 0, 0},
      {nullptr, false, 0, 0},
  };
  for (const RuleCase& c : cases) {
    ZypeerConWsaRule r;
    const bool ok = ZypeerConWsa_ParseRule(c.text, &r);
    const std::wstring shown = c.text ? c.text : L"(null)";
    EXPECT_EQ(ok, c.ok) << std::string(shown.begin(), shown.end());
    if (ok && c.ok) {
      EXPECT_EQ(r.family, c.family);
      EXPECT_EQ(r.bits, c.bits);
    }
  }
  // Only the prefix bits are kept.
  ZypeerConWsaRule r;
  ASSERT_TRUE(ZypeerConWsa_ParseRule(L"172.31.255.255/12", &r));
  EXPECT_EQ(r.prefix[0], 172);
  EXPECT_EQ(r.prefix[1], 16);
  EXPECT_EQ(r.prefix[2], 0);
}

TEST(WsaRules, UnparsableRuleIsReportedAndNotAdded) {
  ReportLog log;
  ZypeerConWsa svc(L"Srv", std::uint16_t(0));
  EXPECT_FALSE(svc.AllowAcceptFrom(L"10.1.2"));
  EXPECT_EQ(log.Count(L"Unparsable accept prefix '10.1.2'"), 1);
  EXPECT_FALSE(svc.HasAcceptSourceFilter());
  EXPECT_TRUE(svc.AllowAcceptFrom(L"10.0.0.0/8"));
  EXPECT_EQ(svc.AcceptPrefixCount(), 1u);
  svc.SetBacklog(0);
  EXPECT_EQ(svc.GetBacklog(), 32);
  svc.SetBacklog(-3);
  EXPECT_EQ(svc.GetBacklog(), 32);
}

sockaddr_in V4(const char* text) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, text, &a.sin_addr);
  return a;
}
sockaddr_in6 V6(const char* text) {
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  inet_pton(AF_INET6, text, &a.sin6_addr);
  return a;
}
template <typename A>
bool Allowed(const ZypeerConWsa& c, const A& a) {
  return c.IsAcceptSourceAllowed(reinterpret_cast<const sockaddr*>(&a), sizeof a);
}
template <typename A>
std::uint64_t Key(const A& a) {
  return ZypeerConWsa::SourceKeyOf(reinterpret_cast<const sockaddr*>(&a), sizeof a);
}

// With only IPv4 rules every IPv6 peer is refused, but an IPv4-mapped one is an IPv4 peer; a rule
// that ends inside a byte compares only its bits.
TEST(WsaRules, SourcesMatchByFamilyAndPrefix) {
  ZypeerConWsa c(L"Srv", std::uint16_t(0));
  EXPECT_TRUE(Allowed(c, V6("2001:db8::1")));  // no rules: anyone
  ASSERT_TRUE(c.AllowAcceptFrom(L"10.0.0.0/8"));
  ASSERT_TRUE(c.AllowAcceptFrom(L"172.16.0.0/12"));
  EXPECT_TRUE(Allowed(c, V4("10.200.1.1")));
  EXPECT_TRUE(Allowed(c, V4("172.31.0.1")));
  EXPECT_FALSE(Allowed(c, V4("172.32.0.1")));
  EXPECT_FALSE(Allowed(c, V4("127.0.0.1")));
  EXPECT_TRUE(Allowed(c, V6("::ffff:10.1.2.3")));
  EXPECT_FALSE(Allowed(c, V6("::ffff:11.1.2.3")));
  EXPECT_FALSE(Allowed(c, V6("::1")));
  EXPECT_FALSE(c.IsAcceptSourceAllowed(nullptr, 0));
  EXPECT_EQ(Key(V6("::ffff:10.1.2.3")), Key(V4("10.1.2.3")));
  EXPECT_TRUE(c.IsAcceptSourceAllowed(Key(V4("10.1.2.3"))));
  EXPECT_FALSE(c.IsAcceptSourceAllowed(Key(V6("2001:db8::1"))));  // a /64 key names no address
  EXPECT_FALSE(c.IsAcceptSourceAllowed(std::uint64_t(0)));
  // Two peers of one /64 share a key; two IPv4 peers never do.
  EXPECT_EQ(Key(V6("2001:db8:1:2::5")), Key(V6("2001:db8:1:2::9")));
  EXPECT_NE(Key(V6("2001:db8:1:2::5")), Key(V6("2001:db8:1:3::5")));
  EXPECT_NE(Key(V4("10.0.0.1")), Key(V4("10.0.0.2")));
  EXPECT_NE(Key(V6("2001:db8::1")) >> 63, 0u);
  c.ClearAcceptSourceFilter();
  EXPECT_TRUE(Allowed(c, V6("::1")));
}

struct WsaLink : xport::XportTest {};

// Two hubs log in over loopback TCP and exchange messages both ways; the accepted link is trust
// class 1 (loopback).
TEST_F(WsaLink, TwoHubsExchangeBothWays) {
  HubPair hubs;
  auto* svc = ZypeerConWsa::ServiceFactory(L"Srv", 0);
  svc->SetZypadomain(L"Cli");  // the hubs it serves
  svc->SetListenScope(ZypeerConScope_Loopback);
  EXPECT_EQ(svc->TrustClass(), 1);
  ASSERT_EQ(hubs.srv.PostZypeerCon(svc), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return svc->GetIPort() != 0; }));
  auto* cli = ZypeerConWsa::ClientFactory(L"Srv", L"127.0.0.1", svc->GetIPort());
  ASSERT_EQ(hubs.cli.PostZypeerCon(cli), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return cli->HasState(0x20); })) << "client never logged in";
  EXPECT_EQ(cli->TrustClass(), 1);
  hubs.ExchangeBothWays(50);
  EXPECT_EQ(hubs.srv.Source(0), L"Cli");
  // Reads land in the frame reader: the link's receive record bounds them and keeps no buffer.
  ASSERT_NE(cli->RecvRecord(), nullptr);
  EXPECT_EQ(cli->RecvRecord()->expected, 256u * 1024);
  EXPECT_EQ(cli->RecvRecord()->buffer.capacity(), 0u);
}

// A dual-stack service sees an IPv4 client as ::ffff:127.0.0.1 and checks it against its IPv4
// rules: admitted by "127.0.0.0/8" alone.
TEST_F(WsaLink, MappedPeerIsCheckedAsIPv4) {
  HubPair hubs;
  auto* svc = ZypeerConWsa::ServiceFactory(L"Srv", 0);
  svc->SetZypadomain(L"Cli");  // the hubs it serves
  svc->SetFamily(ZypeerConFamily_Dual);
  svc->SetListenScope(ZypeerConScope_Address, L"::ffff:127.0.0.1");
  ASSERT_TRUE(svc->AllowAcceptFrom(L"127.0.0.0/8"));
  ASSERT_EQ(hubs.srv.PostZypeerCon(svc), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return svc->GetIPort() != 0; }));
  auto* cli = ZypeerConWsa::ClientFactory(L"Srv", L"127.0.0.1", svc->GetIPort());
  ASSERT_EQ(hubs.cli.PostZypeerCon(cli), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return cli->HasState(0x20); })) << "the mapped peer was refused";
  hubs.ExchangeBothWays(3);
}

// A source off the allow-list is refused: its socket is closed at once and the service goes on.
TEST_F(WsaLink, SourceOffTheListIsRefused) {
  ReportLog log;
  HubPair hubs;
  auto* svc = ZypeerConWsa::ServiceFactory(L"Srv", 0);
  svc->SetListenScope(ZypeerConScope_Loopback);
  ASSERT_TRUE(svc->AllowAcceptFrom(L"10.0.0.0/8"));
  ASSERT_EQ(hubs.srv.PostZypeerCon(svc), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return svc->GetIPort() != 0; }));
  auto* cli = ZypeerConWsa::ClientFactory(L"Srv", L"127.0.0.1", svc->GetIPort());
  cli->SetRestartDelay(100);
  ASSERT_EQ(hubs.cli.PostZypeerCon(cli), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return log.Count(L"Receive failure") >= 2; })) << log.All();
  EXPECT_FALSE(cli->HasState(0x20));
  EXPECT_EQ(GetZypmsgHubConCount(hubs.srv.GetHubID()), 1) << "a refused peer became a connection";
}

// Accept limits on loopback peers (all one source): with max accepted 2 the third peer is refused,
// with one link per source the second is; the refused peer gets in once an admitted link goes.
TEST_F(WsaLink, AcceptLimitsRefuseAndResume) {
  struct Case {
    int maxAccepted, maxPerSource, peers;
  };
  for (const Case& c : {Case{2, 0, 3}, Case{0, 1, 2}}) {
    ReportLog log;
    xport::EchoHub srv(L"Srv");
    std::thread srvThread = srv.SpawnHub();
    auto* svc = ZypeerConWsa::ServiceFactory(L"Srv", 0);
    svc->SetZypadomain(L"Peer#");  // the hubs it serves
    svc->SetListenScope(ZypeerConScope_Loopback);
    svc->SetMaxAccepted(c.maxAccepted);
    svc->SetMaxAcceptedPerSource(c.maxPerSource);
    SafeConRef<ZypeerCon> holdSvc(svc);
    ASSERT_EQ(srv.PostZypeerCon(svc), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return svc->GetIPort() != 0; }));
    std::vector<std::unique_ptr<xport::EchoHub>> peers;
    std::vector<std::thread> threads;
    std::vector<SafeConRef<ZypeerCon>> links;
    for (int i = 0; i < c.peers; ++i) {
      peers.push_back(std::make_unique<xport::EchoHub>((L"Peer" + std::to_wstring(i)).c_str()));
      threads.push_back(peers.back()->SpawnHub());
      auto* cli = ZypeerConWsa::ClientFactory(L"Srv", L"127.0.0.1", svc->GetIPort());
      cli->SetRestartDelay(100);
      links.emplace_back(cli);
      ASSERT_EQ(peers.back()->PostZypeerCon(cli), nullptr);
    }
    auto loggedIn = [&] {
      int n = 0;
      for (auto& l : links) n += l->HasState(0x20);
      return n;
    };
    const int admitted = c.peers - 1;
    ASSERT_TRUE(WaitUntil([&] { return loggedIn() == admitted; }));
    // The refused peer retries and is refused again while the service is full.
    ASSERT_TRUE(WaitUntil([&] { return log.Count(L"Receive failure") >= 2; })) << log.All();
    EXPECT_EQ(loggedIn(), admitted);
    EXPECT_EQ(svc->GetAcceptedCount(), std::uint32_t(admitted));
    ZypeerCon* refused = nullptr;
    for (auto& l : links)
      if (!l->HasState(0x20)) refused = l.operator->();
    ASSERT_NE(refused, nullptr);
    for (auto& l : links)
      if (l->HasState(0x20)) {
        l->SetRestartDelay(0);
        l->Signal(3, nullptr, 0);  // this link goes for good
        break;
      }
    EXPECT_TRUE(WaitUntil([&] { return refused->HasState(0x20); })) << "accepting did not resume";
    EXPECT_TRUE(WaitUntil([&] { return svc->GetAcceptedCount() == std::uint32_t(admitted); }));
    for (auto& p : peers) p->CloseHub();
    for (auto& t : threads) t.join();
    srv.CloseHub();
    srvThread.join();
  }
}

// IPv6 over ::1; a dual-stack service cannot bind a loopback scope.
TEST_F(WsaLink, IPv6LoopbackAndDualLoopbackRefused) {
  ReportLog log;
  HubPair hubs;
  auto* svc = ZypeerConWsa::ServiceFactory(L"Srv", 0);
  svc->SetZypadomain(L"Cli");  // the hubs it serves
  svc->SetFamily(ZypeerConFamily_IPv6);
  svc->SetListenScope(ZypeerConScope_Loopback);
  ASSERT_EQ(hubs.srv.PostZypeerCon(svc), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return svc->GetIPort() != 0; }));
  auto* cli = ZypeerConWsa::ClientFactory(L"Srv", L"::1", svc->GetIPort());
  cli->SetFamily(ZypeerConFamily_IPv6);
  ASSERT_EQ(hubs.cli.PostZypeerCon(cli), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return cli->HasState(0x20); })) << log.All();
  EXPECT_EQ(cli->TrustClass(), 1);
  hubs.ExchangeBothWays(5);
  auto* dual = ZypeerConWsa::ServiceFactory(L"Dual", 0);
  dual->SetFamily(ZypeerConFamily_Dual);
  dual->SetListenScope(ZypeerConScope_Loopback);
  ASSERT_EQ(hubs.srv.PostZypeerCon(dual), nullptr);
  EXPECT_TRUE(WaitUntil([&] { return log.Count(L"ZypeerConFamily_Dual cannot bind a loopback scope") == 1; }));
}

// Connecting to a closed port reports the failure and tries again after the restart delay.
TEST_F(WsaLink, ClosedPortReportsAndRestarts) {
  ReportLog log;
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = V4("127.0.0.1");
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
  close(probe);  // nothing listens there now
  HubPair hubs;
  auto* cli = ZypeerConWsa::ClientFactory(L"Srv", L"127.0.0.1", ntohs(a.sin_port));
  cli->SetRestartDelay(100);
  ASSERT_EQ(hubs.cli.PostZypeerCon(cli), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return log.Count(L"Remote connection request failed") >= 3; })) << log.All();
  EXPECT_FALSE(cli->HasState(0x20));
}

}  // namespace
