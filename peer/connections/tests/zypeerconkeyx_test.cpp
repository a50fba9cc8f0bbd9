// The key exchange, trust rules and gates of one connection, driven directly: no link, no pump.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "peer/connections/tests/con_link_fixture.h"

using namespace linktest;

namespace {

// The text of a refusal thrown by f, or empty when nothing was thrown.
template <typename F>
std::wstring Refusal(F f) {
  try {
    f();
  } catch (Zypevent* e) {
    std::wstring text = e->GetMessageCount() ? e->GetMessage(0) : L"?";
    e->Cancel(false);
    return text;
  }
  return std::wstring();
}

class TrustCon : public ZypeerCon {
 public:
  explicit TrustCon(std::int32_t cls) : ZypeerCon(L"Peer", nullptr), m_cls(cls) {}
  std::int32_t TrustClass() const override { return m_cls; }

 private:
  std::int32_t m_cls;
};

// The message a connection queued last, taken off its queue.
std::unique_ptr<ZypeerMsg> Sent(ZypeerCon& c) { return std::unique_ptr<ZypeerMsg>(c.GetZypeerMsg()); }

TEST(ConKeyX, BothEndsDeriveOneBindingAndInstallTheCipher) {
  SafeConRef<ZypeerCon> a(new ZypeerCon(L"B", nullptr)), b(new ZypeerCon(L"A", nullptr));
  a->KeyXBegin();
  a->KeyXBegin();  // a second start with a key made does nothing
  std::unique_ptr<ZypeerMsg> request = Sent(*a);
  ASSERT_TRUE(request);
  EXPECT_EQ(nullptr, Sent(*a)) << "one request only";
  EXPECT_STREQ(L"ZypmsgKeyX", request->c_name());
  ASSERT_EQ(64u, request->DataSize());
  b->KeyXOnRequest(request.get());
  std::unique_ptr<ZypeerMsg> ack = Sent(*b);
  ASSERT_TRUE(ack);
  EXPECT_STREQ(L"ZypmsgKeyXAck", ack->c_name());
  EXPECT_TRUE(b->IsKeyXDone());
  EXPECT_FALSE(a->IsKeyXDone());
  a->KeyXOnAck(ack.get());
  EXPECT_TRUE(a->IsKeyXDone());
  EXPECT_TRUE(a->IsCypherActive());
  EXPECT_TRUE(b->IsCypherActive());
  ASSERT_NE(nullptr, a->GetBindingHash());
  ASSERT_NE(nullptr, b->GetBindingHash());
  EXPECT_EQ(0, std::memcmp(a->GetBindingHash(), b->GetBindingHash(), 32));
  // The binding is the hash of the initiator's point, then the responder's.
  std::uint8_t expect[32];
  ASSERT_TRUE(zypauth::KeyXBindingHash(static_cast<const std::uint8_t*>(request->Data()),
                                       static_cast<const std::uint8_t*>(ack->Data()), expect));
  EXPECT_EQ(0, std::memcmp(expect, a->GetBindingHash(), 32));
}

// A client whose link dropped and restarts agrees a new key with its new peer: the finished
// exchange of the earlier link does not stand in for one.
TEST(ConKeyX, RestartedClientExchangesKeysAgain) {
  SafeConRef<ZypeerCon> a(new ZypeerCon(L"B", nullptr));
  std::vector<std::uint8_t> firstBinding;
  for (int round = 0; round < 2; ++round) {
    SafeConRef<ZypeerCon> b(new ZypeerCon(L"A", nullptr));  // each link has a new accepted end
    a->KeyXBegin();
    std::unique_ptr<ZypeerMsg> request = Sent(*a);
    ASSERT_TRUE(request) << "round " << round << ": no new request";
    b->KeyXOnRequest(request.get());
    std::unique_ptr<ZypeerMsg> ack = Sent(*b);
    a->KeyXOnAck(ack.get());
    ASSERT_TRUE(a->IsKeyXDone());
    ASSERT_TRUE(a->IsCypherActive());
    EXPECT_EQ(0, std::memcmp(a->GetBindingHash(), b->GetBindingHash(), 32));
    if (round == 0) {
      firstBinding.assign(a->GetBindingHash(), a->GetBindingHash() + 32);
    } else {
      EXPECT_NE(0, std::memcmp(firstBinding.data(), a->GetBindingHash(), 32)) << "the old channel was reused";
    }
    a->GetZypeerio()->Reset();  // what dropping the link does to the codec
    EXPECT_FALSE(a->IsCypherActive());
  }
}

TEST(ConKeyX, ProtocolViolationsAreRefused) {
  SafeConRef<ZypeerCon> a(new ZypeerCon(L"B", nullptr)), b(new ZypeerCon(L"A", nullptr));
  // An acknowledgement with no request of ours.
  ZypeerMsg stray(L"A", L"B", L"ZypmsgKeyXAck", std::string(64, 'x').data(), 64u);
  EXPECT_EQ(L"Key exchange acknowledgement without a request", Refusal([&] { a->KeyXOnAck(&stray); }));
  // Wrong sizes name the size and the expected 64.
  ZypeerMsg shortReq(L"A", L"B", L"ZypmsgKeyX", "abc", 3u);
  EXPECT_EQ(L"Key exchange request is 3 bytes, expected 64", Refusal([&] { b->KeyXOnRequest(&shortReq); }));
  EXPECT_EQ(L"Key exchange request is -1 bytes, expected 64", Refusal([&] { b->KeyXOnRequest(nullptr); }));
  a->KeyXBegin();
  std::unique_ptr<ZypeerMsg> request = Sent(*a);
  ZypeerMsg longAck(L"A", L"B", L"ZypmsgKeyXAck", std::string(65, 'x').data(), 65u);
  EXPECT_EQ(L"Key exchange acknowledgement is 65 bytes, expected 64", Refusal([&] { a->KeyXOnAck(&longAck); }));
  // A second request on one connection.
  b->KeyXOnRequest(request.get());
  EXPECT_EQ(L"Duplicate key exchange request on one connection", Refusal([&] { b->KeyXOnRequest(request.get()); }));
  // A point that is not on the curve never yields a key.
  SafeConRef<ZypeerCon> c(new ZypeerCon(L"C", nullptr));
  c->KeyXBegin();
  (void)Sent(*c);
  ZypeerMsg offCurve(L"A", L"B", L"ZypmsgKeyXAck", std::string(64, '\x01').data(), 64u);
  EXPECT_EQ(L"ECDH key agreement failed", Refusal([&] { c->KeyXOnAck(&offCurve); }));
  EXPECT_FALSE(c->IsKeyXDone());
  EXPECT_FALSE(c->IsCypherActive());
}

TEST(ConTrust, FloorFenceAndDemotion) {
  Hub hub(L"Srv", false);
  struct Row {
    std::int32_t cls;
    std::int32_t demote;  // -1: none
    std::int32_t effective;
  } rows[] = {{0, -1, 0}, {1, -1, 1}, {2, -1, 2}, {1, 1, 1}, {2, 1, 1}, {2, 0, 0}, {1, 2, 1}};
  for (const Row& r : rows) {
    SafeConRef<ZypeerCon> c(new TrustCon(r.cls));
    if (r.demote >= 0) c->DemoteTrust(r.demote);
    c->DemoteTrust(2);  // never raises
    EXPECT_EQ(r.effective, c->EffectiveTrust()) << r.cls << " " << r.demote;
  }
  SafeConRef<ZypeerCon> c(new TrustCon(2));
  c->SetOwner(&hub);
  EXPECT_FALSE(c->TrustFenceRefusesClass(0));  // fence 0 refuses nothing
  hub.RequireTrustAtLeast(ZypeerConTrust_Local);
  EXPECT_TRUE(c->TrustFenceRefusesClass(0));
  EXPECT_FALSE(c->TrustFenceRefusesClass(1));
  EXPECT_FALSE(c->TrustFenceRefuses());
  c->DemoteTrust(0);  // the operator's demotion counts against the fence
  EXPECT_TRUE(c->TrustFenceRefuses());
  c->SetOwner(nullptr);
}

TEST(ConTrust, RelaxedLinkFollowsTheHubPolicyForTheEffectiveClass) {
  Hub hub(L"Srv", true);
  hub.SetLinkPolicy(ZypeerConTrust_Local, ZypeerLinkPolicy_Open);
  SafeConRef<ZypeerCon> local(new TrustCon(1)), wire(new TrustCon(0)), inproc(new TrustCon(2));
  for (ZypeerCon* c : {local.operator->(), wire.operator->(), inproc.operator->()}) {
    c->SetOwner(&hub);
  }
  EXPECT_TRUE(local->AuthLinkRelaxed());
  EXPECT_FALSE(local->KeyXWanted());
  EXPECT_FALSE(wire->AuthLinkRelaxed());
  EXPECT_TRUE(wire->KeyXWanted());
  EXPECT_FALSE(inproc->AuthLinkRelaxed());
  inproc->DemoteTrust(1);
  EXPECT_TRUE(inproc->AuthLinkRelaxed());
  hub.RequireAuth(false);
  EXPECT_FALSE(local->AuthLinkRelaxed());
  EXPECT_FALSE(wire->KeyXWanted());
  for (ZypeerCon* c : {local.operator->(), wire.operator->(), inproc.operator->()}) c->SetOwner(nullptr);
}

// The static mapping rewrites both addresses of every message crossing the link: inbound to the
// connection and the local hub, outbound to the interface addresses (or the connection map).
TEST(ConMapping, StaticRewritesBothDirections) {
  Hub hub(L"Srv", false);
  SafeConRef<ZypeerCon> c(new ZypeerCon(L"Srv.Peer", nullptr));
  c->SetOwner(&hub);
  ZypeerMsg untouched(L"Far.X", L"Far.Y", L"Ping", "x", 1u);
  c->PerformIFaddrTransform(1, &untouched);  // no mapping: nothing changes
  EXPECT_STREQ(L"Far.X", untouched.GetSource());
  c->SetIFaddrTransform(ZypeerIDmap_STATIC);
  c->SetIFaddrs(L"Mine", L"Theirs");
  ZypeerMsg in(L"Far.X", L"Far.Y", L"Ping", "x", 1u);
  c->PerformIFaddrTransform(1, &in);
  EXPECT_STREQ(L"Srv.Peer", in.GetSource());
  EXPECT_STREQ(L"Srv", in.GetDestin());
  ZypeerMsg out(L"Srv", L"Srv.Peer", L"Ping", "x", 1u);
  c->PerformIFaddrTransform(0, &out);
  EXPECT_STREQ(L"Mine", out.GetSource());
  EXPECT_STREQ(L"Theirs", out.GetDestin());
  ZypeerMsg mapped(L"Srv", L"Srv.Peer", L"Ping", "x", 1u);
  mapped.SetConmap(L"Theirs.Sub");
  c->PerformIFaddrTransform(0, &mapped);
  EXPECT_STREQ(L"Theirs.Sub", mapped.GetDestin());
  c->SetOwner(nullptr);
}

// Gates driven on a connection whose hub is configured but not running.
TEST(ConGates, InboundRefusalsDeleteTheMessage) {
  const std::uint32_t base = g_ZypeerMsgInstances.load();
  KeyRing keys;
  keys.Add(L"Srv");
  Hub hub(L"Srv", false);
  keys.Equip(hub, L"Srv");
  SafeConRef<ZypeerCon> c(new ZypeerCon(L"Srv.Cli", nullptr));
  c->SetOwner(&hub);

  EXPECT_EQ(L"Application message received before login",
            Refusal([&] { c->GateAppMsgInbound(new ZypeerMsg(L"Srv.Cli", L"Srv", L"Ping", "x", 1u)); }));
  c->SetState(ZypeerConState::kLoggedIn, 0);
  for (unsigned size : {165u, 166u}) {
    auto* m = new ZypeerMsg(L"Srv.Cli", L"Srv", L"Ping", std::string(size, 's').data(), size);
    m->SetSealed(10);
    const std::wstring why = Refusal([&] { c->GateAppMsgInbound(m); });
    if (size == 165)
      EXPECT_EQ(L"Sealed body from [Srv.Cli] is too short to be one", why);
    else
      EXPECT_EQ(0u, why.find(L"Sealed body from [Srv.Cli] did not open: ")) << Narrow(why);
  }
  // Sealed for another hub: passes on, still sealed.
  ZypeerMsg* onward = new ZypeerMsg(L"Srv.Cli", L"Srv.Far", L"Ping", std::string(300, 's').data(), 300u);
  onward->SetSealed(10);
  EXPECT_EQ(L"", Refusal([&] { c->GateAppMsgInbound(onward); }));
  EXPECT_TRUE(onward->IsSealed());
  EXPECT_EQ(300u, onward->DataSize());
  delete onward;

  // A signed login on a hub that does not require authentication passes, block kept, with a warning.
  Zypevent::ClearZypevent();
  std::uint8_t block[zypauth::kLoginTokenSize];
  std::uint8_t nonce[16];
  ASSERT_EQ(zypauth::AuthOk, hub.AuthBuildLogin(L"Srv", L"Srv", block, sizeof block, nonce));
  ZypeerMsg* login = new ZypeerMsg(L"Srv", L"Srv", L"ZypmsgLogin", block, unsigned(sizeof block));
  EXPECT_EQ(L"", Refusal([&] { c->AuthGateInbound(login, false); }));
  EXPECT_EQ(sizeof block, login->DataSize());
  EXPECT_EQ(0u, c->GetAuthStripLen());
  const Zypevent* warned = Zypevent::PeekZypevent();
  ASSERT_NE(nullptr, warned);
  EXPECT_EQ(L"Peer sent a login auth block, but this hub does not require authentication", warned->GetMessage(0));
  delete login;
  Zypevent::ClearZypevent();

  // A hub requiring authentication refuses a login that arrives without key exchange.
  hub.RequireAuth(true);
  EXPECT_EQ(L"Login arrived with no session key agreement on a hub that requires authentication",
            Refusal([&] {
              c->AuthGateInbound(new ZypeerMsg(L"Srv", L"Srv", L"ZypmsgLogin", block, unsigned(sizeof block)), false);
            }));
  c->SetOwner(nullptr);
  EXPECT_EQ(base, g_ZypeerMsgInstances.load()) << "a refused message was kept or freed twice";
}

TEST(ConGates, OutboundSealingSkipsTheDirectPeerAndRefusesWithoutAKey) {
  KeyRing keys;
  keys.Add(L"Srv.Cli");
  keys.Add(L"Srv");
  keys.Add(L"Srv.Mid");
  Hub hub(L"Srv.Cli", true);
  keys.Equip(hub, L"Srv.Cli");
  hub.RequireSeal(true);
  SafeConRef<ZypeerCon> c(new ZypeerCon(L"Srv.Mid", nullptr));
  c->SetOwner(&hub);
  // To the direct peer: the frame cipher protects it, no seal.
  ZypeerMsg direct(L"Srv.Cli", L"Srv.Mid", L"Ping", "abc", 3u);
  EXPECT_TRUE(c->SealAppMsgOutbound(&direct));
  EXPECT_FALSE(direct.IsSealed());
  // Framework messages never.
  ZypeerMsg login(L"Srv.Cli", L"Srv", L"ZypmsgLogin", "abc", 3u);
  EXPECT_TRUE(c->SealAppMsgOutbound(&login));
  EXPECT_FALSE(login.IsSealed());
  // A broadcast only when sealed broadcasts are required.
  ZypeerMsg cast(L"Srv.Cli", L"Srv", L"Ping", "abc", 3u);
  cast.SetScope(L"Srv");
  hub.RequireSealBroadcast(false);
  EXPECT_TRUE(c->SealAppMsgOutbound(&cast));
  EXPECT_FALSE(cast.IsSealed());
  hub.RequireSealBroadcast(true);
  EXPECT_TRUE(c->SealAppMsgOutbound(&cast));
  EXPECT_TRUE(cast.IsSealed());
  // A listed hub beyond the peer: sealed, the plain size kept.
  ZypeerMsg beyond(L"Srv.Cli", L"Srv", L"Ping", "abc", 3u);
  EXPECT_TRUE(c->SealAppMsgOutbound(&beyond));
  std::uint64_t plain = 0;
  EXPECT_TRUE(beyond.IsSealed(&plain));
  EXPECT_EQ(3u, plain);
  EXPECT_GT(beyond.DataSize(), 165u);
  // No key for the target: not sent, with a warning.
  Zypevent::ClearZypevent();
  ZypeerMsg unknown(L"Srv.Cli", L"Srv.Nobody", L"Ping", "abc", 3u);
  EXPECT_FALSE(c->SealAppMsgOutbound(&unknown));
  ASSERT_NE(nullptr, Zypevent::PeekZypevent());
  EXPECT_EQ(0u, Zypevent::PeekZypevent()->GetMessage(0).find(L"Will not send [Ping] scoped to [Srv.Nobody] unsealed: "));
  Zypevent::ClearZypevent();
  c->SetOwner(nullptr);
}

}  // namespace
