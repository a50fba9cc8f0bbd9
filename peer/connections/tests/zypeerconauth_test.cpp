// Key exchange, login and the message gates between hubs of one process joined by real links.
// Each scenario takes the maker of a linked pair as its parameter, so it runs over any transport.
#include <cstring>
#include <ostream>

#include "peer/connections/tests/con_xport_makers.h"

using namespace linktest;

namespace {

// A transport for the scenarios: its name (shown in the test names), its pair maker and the
// highest trust class its links can have.
struct Transport {
  const char* name;
  MakeLinkedPair (*make)();
  std::int32_t reach;
};
void PrintTo(const Transport& t, std::ostream* os) { *os << t.name; }

// Starts both hubs and plans the client's link to the server, dialled as "Srv".
void StartForPlan(Hub& cli, Hub& srv, LinkPlan& plan) {
  ASSERT_TRUE(srv.Start());
  ASSERT_TRUE(cli.Start());
  plan.client = &cli;
  plan.server = &srv;
  plan.dialled = L"Srv";
}

class AuthLink : public LinkTest, public ::testing::WithParamInterface<Transport> {
 protected:
  std::unique_ptr<Link> Make(ZypeerHub& client, ZypeerHub& server, const wchar_t* dialled,
                             std::int32_t trust = ZypeerConTrust_Wire, std::vector<ZypeerMsg*> early = {}) {
    LinkPlan plan;
    plan.client = &client;
    plan.server = &server;
    plan.dialled = dialled;
    plan.trust = trust;
    plan.early = std::move(early);
    if (!m_make) m_make = GetParam().make();
    auto link = m_make(plan);
    EXPECT_NE(nullptr, link) << "the transport could not make the pair";
    return link;
  }
  static bool LoggedIn(ZypeerCon* c) { return c && c->HasState(ZypeerConState::kLoggedIn); }
  static bool BothLoggedIn(Link& l) { return LoggedIn(l.client) && LoggedIn(l.server); }

  MakeLinkedPair m_make;
};

// A hub that accepts any login and answers it with a valid acknowledgement signed by its own
// allow-listed identity: a peer that is known, but not the one the client dialled.
class ImpostorHub : public Hub {
 public:
  explicit ImpostorHub(const wchar_t* address) : Hub(address, false) {}
  int On_ConLogin(ZypeerCon* con, const wchar_t* peer, const void* data, unsigned int size) override {
    if (size < zypauth::kLoginTokenSize) return ZypeerTarget::On_ConLogin(con, peer, data, size);
    const auto* nonce = static_cast<const std::uint8_t*>(data) + 3;
    con->OnLogin(peer);
    std::uint8_t ack[zypauth::kAckTokenSize];
    if (AuthBuildAck(GetZypaddrHub(), peer, nonce, ack, sizeof ack, con->GetBindingHash()) != zypauth::AuthOk)
      return 3;
    con->PostZypeerMsg(new ZypeerMsg(GetZypaddrHub(), peer, L"ZypmsgLoginAck", ack, unsigned(sizeof ack)));
    return 1;
  }
};

// Hubs requiring authentication agree a key, sign and verify both login blocks, and carry
// application messages both ways.
TEST_P(AuthLink, KeyExchangeAndSignedLoginThenMessagesBothWays) {
  KeyRing keys;
  Hub srv(L"Srv", true), cli(L"Srv.Cli", true);
  keys.Enrol({{&srv, L"Srv"}, {&cli, L"Srv.Cli"}});
  Probe sp(&srv), cp(&cli);
  ASSERT_TRUE(srv.Start());
  ASSERT_TRUE(cli.Start());
  auto link = Make(cli, srv, L"Srv");
  ASSERT_TRUE(link);
  ASSERT_TRUE(WaitUntil([&] { return BothLoggedIn(*link); }));

  ZypeerCon* c = link->client;
  ZypeerCon* s = link->server;
  EXPECT_TRUE(c->IsKeyXDone());
  EXPECT_TRUE(s->IsKeyXDone());
  // Frames that leave the process are sealed; the in-process hand-over carries no frames.
  EXPECT_EQ(c->LeavesProcess(), c->IsCypherActive());
  EXPECT_EQ(s->LeavesProcess(), s->IsCypherActive());
  ASSERT_NE(nullptr, c->GetBindingHash());
  ASSERT_NE(nullptr, s->GetBindingHash());
  EXPECT_EQ(0, std::memcmp(c->GetBindingHash(), s->GetBindingHash(), 32)) << "the ends bound different channels";
  EXPECT_EQ(zypauth::kAckTokenSize, c->GetAuthStripLen());
  EXPECT_EQ(zypauth::kLoginTokenSize, s->GetAuthStripLen());
  EXPECT_EQ(L"Srv", c->GetAuthPeer());
  EXPECT_EQ(L"Srv.Cli", s->GetAuthPeer());
  EXPECT_EQ(L"Srv.Cli", s->GetZypaddress());

  const std::string secret = "TOPSECRET-PAYLOAD-7731";
  cp.Send(L"Srv", L"Ping", secret);
  ASSERT_TRUE(sp.WaitFor(1));
  sp.Send(L"Srv.Cli", L"Ping", "answer");
  ASSERT_TRUE(cp.WaitFor(1));
  EXPECT_EQ(secret, sp.Log()[0].data);
  EXPECT_EQ(L"Srv.Cli", sp.Log()[0].source);
  EXPECT_EQ("answer", cp.Log()[0].data);
  EXPECT_EQ(L"Srv", cp.Log()[0].source);

  if (link->CanCapture()) {
    const std::string wire = link->Captured();
    EXPECT_FALSE(wire.empty());
    EXPECT_EQ(std::string::npos, wire.find("TOPSECRET")) << "application data crossed in clear";
    EXPECT_EQ(std::string::npos, wire.find("answer")) << "application data crossed in clear";
  }
  cli.Stop();
  srv.Stop();
}

// The control of the capture above: without authentication the same bytes are visible on the
// wire, so the tap does see what crosses.
TEST_P(AuthLink, WithoutAuthenticationTheTapSeesTheData) {
  Hub srv(L"Srv", false), cli(L"Srv.Cli", false);
  Probe sp(&srv), cp(&cli);  // linked before the hubs run: their pumps walk the tree unlocked
  ASSERT_TRUE(srv.Start());
  ASSERT_TRUE(cli.Start());
  auto link = Make(cli, srv, L"Srv");
  ASSERT_TRUE(link);
  if (!link->CanCapture()) {
    cli.Stop();  // the probes go before the hubs: no pump may still walk them
    srv.Stop();
    GTEST_SKIP() << "transport cannot show its bytes";
  }
  ASSERT_TRUE(WaitUntil([&] { return BothLoggedIn(*link); }));
  EXPECT_FALSE(link->client->IsKeyXDone());
  EXPECT_FALSE(link->client->IsAuthenticated());
  cp.Send(L"Srv", L"Ping", "TOPSECRET-PAYLOAD-7731");
  ASSERT_TRUE(sp.WaitFor(1));
  EXPECT_NE(std::string::npos, link->Captured().find("TOPSECRET"));
  cli.Stop();
  srv.Stop();
}

// A peer that insists on a handshake over a class this hub has relaxed is refused rather than
// answered: the two ends would disagree about whether there is a channel.
TEST_P(AuthLink, KeyExchangeOnARelaxedLinkIsRefused) {
  Reports reports;
  KeyRing keys;
  Hub srv(L"Srv", true), cli(L"Srv.Cli", true);
  keys.Enrol({{&srv, L"Srv"}, {&cli, L"Srv.Cli"}});
  if (GetParam().reach < ZypeerConTrust_Local) GTEST_SKIP() << "a wire link is never relaxed";
  srv.SetLinkPolicy(ZypeerConTrust_Local, ZypeerLinkPolicy_Open);
  ASSERT_TRUE(srv.Start());
  ASSERT_TRUE(cli.Start());
  auto link = Make(cli, srv, L"Srv", ZypeerConTrust_Local);
  ASSERT_TRUE(link);
  EXPECT_TRUE(reports.WaitFor(L"Peer opened a key agreement on a link this hub has relaxed (trust class 1)"))
      << reports.All();
  EXPECT_FALSE(link->server->IsKeyXDone());
  EXPECT_FALSE(LoggedIn(link->server));
  EXPECT_FALSE(LoggedIn(link->client));
  cli.Stop();
  srv.Stop();
}

// An application message ahead of the login ends the link and is never dispatched.
TEST_P(AuthLink, ApplicationMessageBeforeLoginDropsTheLink) {
  Reports reports;
  KeyRing keys;
  Hub srv(L"Srv", true), cli(L"Srv.Cli", true);
  keys.Enrol({{&srv, L"Srv"}, {&cli, L"Srv.Cli"}});
  Probe sp(&srv);
  ASSERT_TRUE(srv.Start());
  ASSERT_TRUE(cli.Start());
  auto link = Make(cli, srv, L"Srv", ZypeerConTrust_Wire, {new ZypeerMsg(L"Srv.Cli", L"Srv", L"Ping", "early", 5)});
  ASSERT_TRUE(link);
  EXPECT_TRUE(reports.WaitFor(L"Application message received before login")) << reports.All();
  EXPECT_TRUE(WaitUntil([&] { return !link->server->IsAssociated(); })) << "the link was kept";
  EXPECT_FALSE(LoggedIn(link->server));
  EXPECT_TRUE(sp.Log().empty());
  cli.Stop();
  srv.Stop();
}

// After login, a message whose source lies outside the peer's identity is refused and the link
// dropped; a message without source is given the authenticated peer's address.
TEST_P(AuthLink, SourceIsCheckedAgainstTheLoggedInIdentity) {
  struct Row {
    const wchar_t* source;
    bool delivered;
    const wchar_t* seenSource;  // delivered: the source the target sees
  } rows[] = {
      {L"Srv.Cli", true, L"Srv.Cli"},
      {L"Srv.Cli.Sub", true, L"Srv.Cli.Sub"},
      {L"", true, L"Srv.Cli"},
      {L"Srv.Other", false, nullptr},
      {L"Srv", false, nullptr},
      {L"Srv.Client", false, nullptr},  // begins with the identity's text, is not below it
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(Narrow(r.source));
    m_make = nullptr;  // a fresh transport per round: its listeners belong to this round's hubs
    Reports reports;
    KeyRing keys;
    Hub srv(L"Srv", true), cli(L"Srv.Cli", true);
    keys.Enrol({{&srv, L"Srv"}, {&cli, L"Srv.Cli"}});
    Probe sp(&srv);
    ASSERT_TRUE(srv.Start());
    ASSERT_TRUE(cli.Start());
    auto link = Make(cli, srv, L"Srv");
    ASSERT_TRUE(link);
    ASSERT_TRUE(WaitUntil([&] { return BothLoggedIn(*link); }));
    link->client->PostZypeerMsg(new ZypeerMsg(r.source, L"Srv", L"Ping", "body", 4));
    if (r.delivered) {
      ASSERT_TRUE(sp.WaitFor(1));
      EXPECT_EQ(r.seenSource, sp.Log()[0].source);
      EXPECT_TRUE(link->server->IsAssociated());
    } else {
      const std::wstring text = std::wstring(L"Message source [") + r.source + L"] is not the logged-in identity [Srv.Cli]";
      EXPECT_TRUE(reports.WaitFor(text.c_str())) << reports.All();
      EXPECT_TRUE(WaitUntil([&] { return !link->server->IsAssociated(); }));
      EXPECT_TRUE(sp.Log().empty());
    }
    cli.Stop();
    srv.Stop();
  }
}

// A hub on the allow-list that is not the hub dialled signs a valid acknowledgement; the client
// refuses it once verified, and never counts itself logged in.
TEST_P(AuthLink, ImpostorOnTheAllowListIsRefusedAfterItsAcknowledgement) {
  Reports reports;
  KeyRing keys;
  ImpostorHub other(L"Other");
  Hub cli(L"Srv.Cli", true);
  keys.Enrol({{&other, L"Other"}, {&cli, L"Srv.Cli"}});
  ASSERT_TRUE(other.Start());
  ASSERT_TRUE(cli.Start());
  auto link = Make(cli, other, L"Srv");
  ASSERT_TRUE(link);
  EXPECT_TRUE(reports.WaitFor(L"Acknowledged login from [Other] refused: the signer is not the hub dialled [Srv]"))
      << reports.All();
  EXPECT_TRUE(WaitUntil([&] { return !link->client->IsAssociated(); }));
  EXPECT_FALSE(LoggedIn(link->client));
  EXPECT_FALSE(link->client->IsAuthenticated());
  cli.Stop();
  other.Stop();
}

// A login block names the hub it was meant for; a hub that is not that hub refuses it, whatever
// the frame's destination says.
TEST_P(AuthLink, LoginSignedForAnotherHubIsRefused) {
  Reports reports;
  KeyRing keys;
  Hub srv(L"Srv", true), cli(L"Srv.Cli", true);
  keys.Enrol({{&srv, L"Srv"}, {&cli, L"Srv.Cli"}});
  ASSERT_TRUE(srv.Start());
  ASSERT_TRUE(cli.Start());
  auto link = Make(cli, srv, L"Elsewhere");
  ASSERT_TRUE(link);
  EXPECT_TRUE(reports.WaitFor(L"Claimed login from [Srv.Cli] refused: signature does not verify")) << reports.All();
  EXPECT_FALSE(LoggedIn(link->server));
  EXPECT_FALSE(LoggedIn(link->client));
  cli.Stop();
  srv.Stop();
}

// A body sealed for a third hub crosses the middle hub still sealed (on a relaxed link without
// frame cipher, so only the seal hides it) and opens at its destination.
TEST_P(AuthLink, SealedBodyPassesTheMiddleHubStillSealed) {
  if (GetParam().reach < ZypeerConTrust_Local) GTEST_SKIP() << "a wire link is never relaxed";
  KeyRing keys;
  Hub srv(L"Srv", true), cli(L"Srv.Cli", true), far(L"Srv.Far", true);
  keys.Enrol({{&srv, L"Srv"}, {&cli, L"Srv.Cli"}, {&far, L"Srv.Far"}});
  cli.RequireSeal(true);
  for (Hub* h : {&srv, &far}) h->SetLinkPolicy(ZypeerConTrust_Local, ZypeerLinkPolicy_Open);
  Probe fp(&far), cp(&cli);  // linked before the hubs run
  ASSERT_TRUE(srv.Start());
  ASSERT_TRUE(cli.Start());
  ASSERT_TRUE(far.Start());
  auto near = Make(cli, srv, L"Srv");
  auto farLink = Make(far, srv, L"Srv", ZypeerConTrust_Local);
  ASSERT_TRUE(near && farLink);
  ASSERT_TRUE(WaitUntil([&] { return BothLoggedIn(*near) && BothLoggedIn(*farLink); }));
  EXPECT_FALSE(farLink->client->IsCypherActive()) << "the far link was meant to run in clear";

  const std::string body = "SEALED-BODY-MARKER-42";
  cp.Send(L"Srv.Far", L"Ping", body);
  ASSERT_TRUE(fp.WaitFor(1));
  EXPECT_EQ(body, fp.Log()[0].data);
  EXPECT_FALSE(fp.Log()[0].sealed);
  EXPECT_EQ(L"Srv.Cli", fp.Log()[0].source);
  if (farLink->CanCapture()) {
    EXPECT_EQ(std::string::npos, farLink->Captured().find("SEALED-BODY")) << "the middle hub let it out opened";
  }
  far.Stop();
  cli.Stop();
  srv.Stop();
}

// The in-process waiver of relay attestation trusts the claimed source only over a link that is
// itself in-process; over any other link a source naming an in-process hub needs an attestation.
TEST_P(AuthLink, InProcessWaiverHoldsOnlyForAnInProcessLink) {
  for (std::int32_t trust : {ZypeerConTrust_Wire, ZypeerConTrust_InProcess}) {
    if (trust > GetParam().reach) continue;
    SCOPED_TRACE(trust);
    m_make = nullptr;
    Reports reports;
    KeyRing keys;
    Hub srv(L"A", true), cli(L"A.Cli", true), b(L"B", false);
    keys.Enrol({{&srv, L"A"}, {&cli, L"A.Cli"}});
    cli.RequireRelayAuth(true);
    cli.WaiveEndToEndInProcess(true);
    Probe cp(&cli);
    ASSERT_TRUE(srv.Start());
    ASSERT_TRUE(cli.Start());
    ASSERT_TRUE(b.Start());
    auto link = Make(cli, srv, L"A", trust);
    ASSERT_TRUE(link);
    ASSERT_TRUE(WaitUntil([&] { return BothLoggedIn(*link); }));
    // The server relays, unattested, a message claiming to come from the in-process hub B.
    link->server->PostZypeerMsg(new ZypeerMsg(L"B", L"A.Cli", L"Ping", "relayed", 7));
    if (trust == ZypeerConTrust_InProcess) {
      ASSERT_TRUE(cp.WaitFor(1));
      EXPECT_EQ(L"B", cp.Log()[0].source);
    } else {
      EXPECT_TRUE(reports.WaitFor(L"Relayed message from [A] claiming source [B] refused")) << reports.All();
      EXPECT_EQ(1, reports.Count(L"No attestation was attached"));
      EXPECT_TRUE(WaitUntil([&] { return !link->client->IsAssociated(); }));
      EXPECT_TRUE(cp.Log().empty());
    }
    b.Stop();
    cli.Stop();
    srv.Stop();
  }
}

// Login data given on connect is held through the key exchange and reaches the service side's
// LOGIN handler unchanged, without the verified 91-byte block.
class DataClientHub : public Hub {
 public:
  using Hub::Hub;
  int On_ConConnect(ZypeerCon* con, unsigned int kind, unsigned short type) override {
    const int r = ZypeerTarget::On_ConConnect(con, kind, type);
    con->Login(L"", "hello-login", 11);  // replaces the empty data held by the default handler
    return r;
  }
};
class DataServerHub : public Hub {
 public:
  using Hub::Hub;
  int On_ConLogin(ZypeerCon* con, const wchar_t* peer, const void* data, unsigned int size) override {
    {
      std::lock_guard<std::mutex> hold(m);
      got.assign(static_cast<const char*>(data), size);
      strip = con->GetAuthStripLen();
    }
    con->OnLogin(peer);
    con->LoginAck(peer, nullptr, 0);
    return 1;
  }
  std::mutex m;
  std::string got;
  std::uint64_t strip = 0;
};

TEST_P(AuthLink, LoginDataIsHeldThroughTheKeyExchange) {
  KeyRing keys;
  DataServerHub srv(L"Srv", true);
  DataClientHub cli(L"Srv.Cli", true);
  keys.Enrol({{&srv, L"Srv"}, {&cli, L"Srv.Cli"}});
  ASSERT_TRUE(srv.Start());
  ASSERT_TRUE(cli.Start());
  auto link = Make(cli, srv, L"Srv");
  ASSERT_TRUE(link);
  ASSERT_TRUE(WaitUntil([&] { return BothLoggedIn(*link); }));
  {
    std::lock_guard<std::mutex> hold(srv.m);
    EXPECT_EQ("hello-login", srv.got);
    EXPECT_EQ(zypauth::kLoginTokenSize, srv.strip);
  }
  EXPECT_TRUE(link->client->IsKeyXDone());
  cli.Stop();
  srv.Stop();
}

// A message from beyond the peer's subtree, relayed by a parent, passes with a valid attestation
// of an origin entitled to its source, and is refused when the attester is not entitled to it.
TEST_P(AuthLink, RelayedMessageNeedsAnAttestationFromItsOrigin) {
  // R is the root; R.A hangs below it and serves R.A.Cli; R.X is a sibling of R.A.
  Reports reports;
  KeyRing keys;
  Hub root(L"R", true), mid(L"R.A", true), cli(L"R.A.Cli", true), x(L"R.X", true);
  keys.Enrol({{&root, L"R"}, {&mid, L"R.A"}, {&cli, L"R.A.Cli"}, {&x, L"R.X"}});
  cli.RequireRelayAuth(true);
  x.RequireRelayAuth(true);
  Probe cp(&cli), xp(&x);  // linked before the hubs run
  for (Hub* h : {&root, &mid, &cli, &x}) ASSERT_TRUE(h->Start());
  auto up = Make(mid, root, L"R");
  auto side = Make(x, root, L"R");
  auto down = Make(cli, mid, L"R.A");
  ASSERT_TRUE(up && side && down);
  ASSERT_TRUE(WaitUntil([&] { return BothLoggedIn(*up) && BothLoggedIn(*side) && BothLoggedIn(*down); }));

  // R.X attests its own message as origin; R and R.A pass it on unchanged.
  xp.Send(L"R.A.Cli", L"Ping", "from-x");
  ASSERT_TRUE(cp.WaitFor(1)) << reports.All();
  EXPECT_EQ(L"R.X", cp.Log()[0].source);
  EXPECT_EQ("from-x", cp.Log()[0].data);

  // R.A signs for a source outside its own subtree: the signature holds, the entitlement does not.
  const std::string body = "forged";
  std::uint8_t att[zypauth::kRelayMaxSize];
  std::uint64_t attLen = 0;
  ASSERT_EQ(zypauth::AuthOk, mid.AttestRelay(L"R.A", L"R.X", L"R.A.Cli", L"Ping", body.data(), body.size(), att,
                                             sizeof att, &attLen));
  auto* forged = new ZypeerMsg(L"R.X", L"R.A.Cli", L"Ping", body.data(), unsigned(body.size()));
  forged->SetRelayAttest(att, attLen);
  down->server->PostZypeerMsg(forged);
  EXPECT_TRUE(reports.WaitFor(L"Relayed message source [R.X] is not at or below its attester [R.A]")) << reports.All();
  EXPECT_EQ(1, reports.Count(L"The signature is valid - the signer is not entitled to that source"));
  EXPECT_EQ(1u, cp.Log().size());
  for (Hub* h : {&cli, &x, &mid, &root}) h->Stop();
}

// Origin signatures of a burst are made together on the sender's signer pool and those of relayed
// messages checked together at the receiver; every message still arrives once and in order, and
// a bad signature inside a burst is refused without the good ones around it losing their order.
TEST_P(AuthLink, BurstsOfAttestedMessagesKeepTheirOrderAndEverySignatureIsChecked) {
  Reports reports;
  KeyRing keys;
  Hub root(L"R", true), mid(L"R.A", true), cli(L"R.A.Cli", true), x(L"R.X", true);
  keys.Enrol({{&root, L"R"}, {&mid, L"R.A"}, {&cli, L"R.A.Cli"}, {&x, L"R.X"}});
  for (Hub* h : {&root, &mid, &cli, &x}) h->RequireRelayAuth(true);
  Probe cp(&cli), xp(&x);  // linked before the hubs run
  for (Hub* h : {&root, &mid, &cli, &x}) ASSERT_TRUE(h->Start());
  auto up = Make(mid, root, L"R");
  auto side = Make(x, root, L"R");
  auto down = Make(cli, mid, L"R.A");
  ASSERT_TRUE(up && side && down);
  ASSERT_TRUE(WaitUntil([&] { return BothLoggedIn(*up) && BothLoggedIn(*side) && BothLoggedIn(*down); }));

  // R.X signs each of its messages as origin; R and R.A pass them on, R.A.Cli checks each one.
  constexpr int kBurst = 300;
  for (int i = 0; i < kBurst; ++i) {
    std::string body = "x";  // appended, not "x" + ...: gcc 12 at -O2 misreads that insert (-Wrestrict)
    xp.Send(L"R.A.Cli", L"Ping", body += std::to_string(i));
  }
  ASSERT_TRUE(cp.WaitFor(kBurst)) << reports.All();
  std::vector<Seen> log = cp.Log();
  ASSERT_EQ(std::size_t(kBurst), log.size());
  for (int i = 0; i < kBurst; ++i) {
    EXPECT_EQ("x" + std::to_string(i), log[std::size_t(i)].data);
    EXPECT_EQ(L"R.X", log[std::size_t(i)].source);
  }

  // One burst straight onto R.A.Cli's link: good attestations of R.X around one whose signature
  // was changed. Those before it arrive in order; it is refused; nothing after it gets through.
  auto attested = [&](const std::string& body, bool spoil) {
    std::uint8_t att[zypauth::kRelayMaxSize];
    std::uint64_t attLen = 0;
    EXPECT_EQ(zypauth::AuthOk, x.AttestRelay(L"R.X", L"R.X", L"R.A.Cli", L"Ping", body.data(), body.size(), att,
                                             sizeof att, &attLen));
    if (spoil) att[attLen - 1] ^= 0x01;
    auto* m = new ZypeerMsg(L"R.X", L"R.A.Cli", L"Ping", body.data(), unsigned(body.size()));
    m->SetRelayAttest(att, attLen);
    return m;
  };
  constexpr int kBefore = 20;
  for (int i = 0; i < kBefore; ++i) down->server->PostZypeerMsg(attested("b" + std::to_string(i), false));
  down->server->PostZypeerMsg(attested("spoilt", true));
  for (int i = 0; i < 10; ++i) down->server->PostZypeerMsg(attested("after", false));
  EXPECT_TRUE(reports.WaitFor(L"claiming source [R.X] refused")) << reports.All();
  ASSERT_TRUE(cp.WaitFor(kBurst + kBefore)) << reports.All();
  log = cp.Log();
  for (int i = 0; i < kBefore; ++i) EXPECT_EQ("b" + std::to_string(i), log[std::size_t(kBurst + i)].data);
  for (const Seen& seen : log) {
    EXPECT_NE("spoilt", seen.data);
    EXPECT_NE("after", seen.data) << "a message behind a refused one was delivered";
  }
  for (Hub* h : {&cli, &x, &mid, &root}) h->Stop();
}

// An accepted end with an address domain admits logins from inside it only.
TEST_P(AuthLink, LoginOutsideTheAddressDomainIsRefused) {
  struct Row {
    const wchar_t* client;
    bool admitted;
  } rows[] = {{L"Srv.Cli", true}, {L"Else.Cli", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(Narrow(r.client));
    m_make = nullptr;
    Reports reports;
    Hub srv(L"Srv", false), cli(r.client, false);
    LinkPlan plan;
    ASSERT_NO_FATAL_FAILURE(StartForPlan(cli, srv, plan));
    plan.serverDomain = L"Srv.*";
    m_make = GetParam().make();
    auto link = m_make(plan);
    ASSERT_TRUE(link);
    if (r.admitted) {
      EXPECT_TRUE(WaitUntil([&] { return BothLoggedIn(*link); }));
    } else {
      const std::wstring text = std::wstring(L"Login Zypaddr[") + r.client + L"] is not within domain [Srv.*]";
      EXPECT_TRUE(reports.WaitFor(text.c_str())) << reports.All();
      EXPECT_FALSE(LoggedIn(link->server));
    }
    cli.Stop();
    srv.Stop();
  }
}

// A client hub started without an address takes the one the service side assigns to its link.
TEST_P(AuthLink, ClientHubWithoutAddressAdoptsTheAssignedOne) {
  Hub srv(L"Srv", false), cli(L"", false);
  LinkPlan plan;
  ASSERT_NO_FATAL_FAILURE(StartForPlan(cli, srv, plan));
  plan.serverAddress = L"Srv.Assigned";
  m_make = GetParam().make();
  auto link = m_make(plan);
  ASSERT_TRUE(link);
  ASSERT_TRUE(WaitUntil([&] { return BothLoggedIn(*link); }));
  EXPECT_STREQ(L"Srv.Assigned", cli.GetZypaddrHub());
  EXPECT_EQ(L"Srv.Assigned", link->server->GetZypaddress());
  cli.Stop();
  srv.Stop();
}

INSTANTIATE_TEST_SUITE_P(Links, AuthLink,
                         ::testing::Values(Transport{"socketpair", &SocketPairMaker, ZypeerConTrust_InProcess},
                                           Transport{"tcp", &TcpMaker, ZypeerConTrust_Local},
                                           Transport{"pipe", &PipeMaker, ZypeerConTrust_Local},
                                           Transport{"serial", &SerialMaker, ZypeerConTrust_Wire},
                                           Transport{"inprocess", &DmxMaker, ZypeerConTrust_InProcess}),
                         [](const ::testing::TestParamInfo<Transport>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

class LinkRules : public LinkTest {};

// A hub that records what it routes to one address it has no way to: what crossed the link
// toward a hub beyond it.
class TapHub : public Hub {
 public:
  TapHub(const wchar_t* address, const wchar_t* tapped) : Hub(address, true), m_tapped(tapped) {}
  int RouteZypeerMsg(ZypeerMsg* m) override {
    const wchar_t* dst = m->GetDestin();
    if (dst && m_tapped == dst) {
      std::lock_guard<std::mutex> hold(m_m);
      const char* d = static_cast<const char*>(m->Data());
      m_seen.push_back({m->c_name() ? m->c_name() : L"", m->GetSource() ? m->GetSource() : L"",
                        d ? std::string(d, m->DataSize()) : std::string(), m->IsSealed(), m->HasRelayAttest()});
    }
    return Hub::RouteZypeerMsg(m);
  }
  std::vector<Seen> Tapped() {
    std::lock_guard<std::mutex> hold(m_m);
    return m_seen;
  }

 private:
  const std::wstring m_tapped;
  std::mutex m_m;
  std::vector<Seen> m_seen;
};

// An in-process link that hands its messages over shuts the hand-over for a posture change only on
// its next tick; a message posted right after the change meets the posture all the same: sealed
// for a hub beyond the peer (it reaches the peer still sealed), refused when no key seals
// it for its target, attested when relay attestation is asked for, as the send queue would do.
TEST_F(LinkRules, InProcessHandOverMeetsAPostureChangeAtOnce) {
  enum class Wants { kSeal, kRelayAuth };
  struct Row {
    const char* what;
    Wants wants;
    const wchar_t* to;
    bool refused;
  } rows[] = {{"sealed beyond the peer", Wants::kSeal, L"Srv.Box", false},
              {"no key to seal with", Wants::kSeal, L"Srv.Nobody", true},
              {"attested", Wants::kRelayAuth, L"Srv", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Reports reports;
    KeyRing keys;
    keys.Add(L"Srv.Box");
    TapHub srv(L"Srv", L"Srv.Box");
    Hub cli(L"Srv.Cli", true);
    keys.Enrol({{&srv, L"Srv"}, {&cli, L"Srv.Cli"}});
    Probe sp(&srv);
    LinkPlan plan;
    ASSERT_NO_FATAL_FAILURE(StartForPlan(cli, srv, plan));
    plan.trust = ZypeerConTrust_InProcess;
    auto link = DmxMaker()(plan);
    ASSERT_TRUE(link);
    auto* c = dynamic_cast<ZypeerConDmx*>(link->client.operator->());
    ASSERT_NE(nullptr, c);
    ASSERT_TRUE(WaitUntil([&] {
      return link->server->HasState(ZypeerConState::kLoggedIn) && c->HasState(ZypeerConState::kLoggedIn);
    }));
    // Plain traffic until the link hands over.
    std::size_t seen = 0;
    while (!c->HandsOver()) {
      c->PostZypeerMsg(new ZypeerMsg(L"Srv.Cli", L"Srv", L"Ping", "warm", 4));
      ASSERT_TRUE(sp.WaitFor(++seen)) << reports.All();
    }
    EXPECT_FALSE(sp.Log().back().attested);

    if (r.wants == Wants::kSeal)
      cli.RequireSeal(true);
    else
      cli.RequireRelayAuth(true);
    c->PostZypeerMsg(new ZypeerMsg(L"Srv.Cli", r.to, L"Ping", "SECRET", 6));
    // Behind it, to the peer itself (never sealed): once this is in, so is whatever came first.
    c->PostZypeerMsg(new ZypeerMsg(L"Srv.Cli", L"Srv", L"Ping", "mark", 4));
    const bool beyond = r.wants == Wants::kSeal && !r.refused;
    ASSERT_TRUE(sp.WaitFor(seen + (beyond || r.refused ? 1 : 2))) << reports.All();
    const std::vector<Seen> log = sp.Log();
    EXPECT_EQ("mark", log.back().data);
    if (r.refused) {
      EXPECT_TRUE(reports.Has(L"Will not send [Ping] scoped to [Srv.Nobody] unsealed")) << reports.All();
      for (const Seen& s : log) EXPECT_NE("SECRET", s.data) << "left unsealed";
    } else if (beyond) {
      ASSERT_TRUE(WaitUntil([&] { return srv.Tapped().size() == 1; }));
      const Seen got = srv.Tapped()[0];
      EXPECT_TRUE(got.sealed);
      EXPECT_EQ(std::string::npos, got.data.find("SECRET")) << "left unsealed";
    } else {
      EXPECT_EQ("SECRET", log[seen].data);
      EXPECT_TRUE(log[seen].attested);
    }
    cli.Stop();
    srv.Stop();
  }
}

// A client whose link drops in the middle of the key exchange starts a new one on its next link:
// the first links are refused by a server that has relaxed the class, then the server asks for the
// handshake and the restarted client must complete it.
TEST_F(LinkRules, ClientDroppedMidKeyExchangeCompletesItsRestartedLogin) {
  Reports reports;
  KeyRing keys;
  Hub srv(L"Srv", true), cli(L"Srv.Cli", true);
  keys.Enrol({{&srv, L"Srv"}, {&cli, L"Srv.Cli"}});
  srv.SetLinkPolicy(ZypeerConTrust_Local, ZypeerLinkPolicy_Open);
  ASSERT_TRUE(srv.Start());
  ASSERT_TRUE(cli.Start());
  auto* svc = ZypeerConWsa::ServiceFactory(L"Srv.*", 0);
  svc->SetListenScope(ZypeerConScope_Loopback);
  ASSERT_EQ(nullptr, srv.PostZypeerCon(svc));
  ASSERT_TRUE(WaitUntil([&] { return svc->GetIPort() != 0; }));
  auto* c = ZypeerConWsa::ClientFactory(L"Srv", L"127.0.0.1", svc->GetIPort());
  SafeConRef<ZypeerCon> client(c);
  c->SetRestartDelay(100);
  ASSERT_EQ(nullptr, cli.PostZypeerCon(c));
  ASSERT_TRUE(reports.WaitFor(L"Peer opened a key agreement on a link this hub has relaxed")) << reports.All();
  EXPECT_FALSE(c->IsKeyXDone());
  srv.SetLinkPolicy(ZypeerConTrust_Local, ZypeerLinkPolicy_Full);
  EXPECT_TRUE(WaitUntil([&] { return c->HasState(ZypeerConState::kLoggedIn); })) << reports.All();
  EXPECT_TRUE(c->IsKeyXDone());
  EXPECT_TRUE(c->IsAuthenticated());
  cli.Stop();
  srv.Stop();
}

// A connection spawned by an accept keeps its listener's admission rules: domain, interface
// mapping and trust floor (over TCP, where a new object is made, and in-process).
TEST_F(LinkRules, AcceptedConnectionTakesItsListenersRules) {
  struct Row {
    const char* name;
    MakeLinkedPair (*make)();
  } rows[] = {{"tcp", &TcpMaker}, {"inprocess", &DmxMaker}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Hub srv(L"Srv", false), cli(L"Srv.Cli", false);
    LinkPlan plan;
    ASSERT_NO_FATAL_FAILURE(StartForPlan(cli, srv, plan));
    plan.serverDomain = L"Srv.C*";
    plan.trust = ZypeerConTrust_Wire;
    plan.serverMapping = ZypeerIDmap_STATIC;
    auto link = r.make()(plan);
    ASSERT_TRUE(link);
    ZypeerCon* s = link->server;
    EXPECT_EQ(ZypeerCon_Accept, s->GetMode());
    EXPECT_STREQ(L"Srv.C*", s->GetZypadomain().c_wstr());
    EXPECT_EQ(ZypeerConTrust_Wire, s->EffectiveTrust());
    EXPECT_EQ(ZypeerIDmap_STATIC, s->GetIFaddrTransform());
    cli.Stop();
    srv.Stop();
  }
}

}  // namespace
