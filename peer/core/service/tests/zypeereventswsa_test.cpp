// The events hub logging to a peer over loopback TCP: real sockets, the connection's own login,
// and the reconnect after the peer has gone away and come back.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "peer/connections/tests/con_link_fixture.h"
#include "peer/connections/transports/zypeerconwsa.h"
#include "peer/connections/zypeercon.h"
#include "peer/core/events/zypeerevents.h"
#include "peer/core/events/zypevents.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/zypeerhub.h"
#include "peer/core/zypeermsg.h"
#include "peer/testing/peertest.h"
#include "platform/text.h"

namespace {

using peertest::WaitUntil;
using Reports = peertest::TextLog;

// The log peer: a hub listening on loopback TCP that accepts the events hub's login (whose data
// is the address it logs to), acknowledges with that address, and keeps the events it is sent.
class LogPeer : public ZypeerHub {
 public:
  // With a key ring the peer requires authentication and holds the keys listed for it.
  LogPeer(std::uint16_t port, linktest::KeyRing* ring) : ZypeerHub(L"LogPeer") {
    RequireAuth(ring != nullptr);
    RequireSeal(false);
    RequireRelayAuth(false);
    if (ring) ring->Equip(*this, L"LogPeer");
    m_thread = SpawnHub();
    if (!m_thread.joinable()) return;
    m_door = ZypeerConWsa::ServiceFactory(L"LogPeer.Door", port);
    m_door->SetZypadomain(L"*");  // any hub may log in
    m_door->SetFamily(ZypeerConFamily_IPv4);
    m_door->SetListenScope(ZypeerConScope_Loopback);
    if (PostZypeerCon(m_door) != nullptr) m_door = nullptr;
  }
  ~LogPeer() override { Stop(); }
  void Stop() {
    if (!m_thread.joinable()) return;
    CloseHub();
    m_thread.join();
  }
  std::uint16_t Port() { return m_door ? m_door->GetIPort() : 0; }

  int On_ConLogin(ZypeerCon* con, const wchar_t* peer, const void* data, unsigned int size) override {
    {
      std::lock_guard<std::mutex> hold(m_m);
      m_authenticated.push_back(con->IsAuthenticated() ? con->GetAuthPeer() : L"");
    }
    con->OnLogin(peer);
    con->LoginAck(peer, data, size);
    return 1;
  }
  int PeekZypeerMsg(ZypeerMsg* msg) override {
    if (std::wstring(msg->c_name() ? msg->c_name() : L"") != L"ZypmsgError") return ZypeerHub::PeekZypeerMsg(msg);
    std::unique_ptr<Zypevent> ev(msg->ExtractZypevent());
    std::lock_guard<std::mutex> hold(m_m);
    m_got.push_back(ev ? ev->GetMessage(0) : L"(no event)");
    m_from.push_back(msg->GetSource() ? msg->GetSource() : L"");
    return 1;
  }
  bool Got(const std::wstring& text) {
    std::lock_guard<std::mutex> hold(m_m);
    for (const auto& g : m_got)
      if (g == text) return true;
    return false;
  }
  // Per login: the identity its signed block proved, empty when it was not signed.
  std::vector<std::wstring> Authenticated() {
    std::lock_guard<std::mutex> hold(m_m);
    return m_authenticated;
  }
  std::vector<std::wstring> From() {
    std::lock_guard<std::mutex> hold(m_m);
    return m_from;
  }

 private:
  std::thread m_thread;
  ZypeerConWsa* m_door = nullptr;
  std::mutex m_m;
  std::vector<std::wstring> m_got;
  std::vector<std::wstring> m_from;
  std::vector<std::wstring> m_authenticated;
};

void Report(const wchar_t* text) {
  Zypevent::MakeEvent(Zypevent::kError)->Module_(L"Probe")->Message(L"%s", text)->Cancel(true);
}

// Runs with both ends open, and with both requiring authentication (key exchange, signed login
// and acknowledgement, encrypted frames).
class EventsOverTcp : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    CleanupZypmsg();
    StartupZypmsg(8);
    Zypevent::ClearZypevent();
  }
  void TearDown() override {
    CleanupZypmsg();
    Zypevent::ClearZypevent();
  }
  Reports reports;
};

TEST_P(EventsOverTcp, ForwardsToTheLogPeerAndReconnectsAfterItRestarts) {
  const bool auth = GetParam();
  linktest::KeyRing ring;
  ring.Add(L"LogPeer");
  ring.Add(L"EvHub");
  linktest::KeyRing* keys = auth ? &ring : nullptr;
  auto first = std::make_unique<LogPeer>(0, keys);
  ASSERT_TRUE(WaitUntil([&] { return first->Port() != 0; })) << reports.All();
  const std::uint16_t port = first->Port();

  auto* events = new ZypeerEvents(L"EvHub");
  events->RequireAuth(auth);
  events->RequireSeal(false);
  events->RequireRelayAuth(false);
  if (auth) ring.Equip(*events, L"EvHub");
  EXPECT_EQ(events->GetReconnectDelay(), ZypeerEvents::kDefaultReconnectMs);
  events->SetReconnectDelay(100);
  ASSERT_EQ(events->StartWsaLog(L"LogPeer", L"127.0.0.1", port), 1) << reports.All();
  ASSERT_TRUE(WaitUntil([&] { return events->IsLoggedIn(); })) << reports.All();
  // Logged in means forwarding: the sink is there before the flag turns.
  EXPECT_NE(events->GetEventSinkID(), 0u);
  Report(L"before the restart");
  ASSERT_TRUE(WaitUntil([&] { return first->Got(L"before the restart"); })) << reports.All();
  EXPECT_EQ(first->From().front(), L"EvHub");
  EXPECT_EQ(first->Authenticated(), std::vector<std::wstring>{auth ? L"EvHub" : L""});

  // The peer goes away: the events hub notices, cancels its sink and keeps trying.
  first.reset();
  ASSERT_TRUE(WaitUntil([&] { return !events->IsLoggedIn() && events->GetEventSinkID() == 0; })) << reports.All();
  Report(L"while the peer is away");

  auto second = std::make_unique<LogPeer>(port, keys);
  ASSERT_TRUE(WaitUntil([&] { return second->Port() == port; })) << "the port could not be taken again\n"
                                                                  << reports.All();
  ASSERT_TRUE(WaitUntil([&] { return events->IsLoggedIn(); })) << "no reconnect\n" << reports.All();
  EXPECT_NE(events->GetEventSinkID(), 0u);
  Report(L"after the restart");
  ASSERT_TRUE(WaitUntil([&] { return second->Got(L"after the restart"); })) << reports.All();
  EXPECT_FALSE(second->Got(L"while the peer is away")) << "the sink was not cancelled while the log was down";
  EXPECT_FALSE(second->Got(L"before the restart"));
  EXPECT_EQ(second->Authenticated().back(), auth ? L"EvHub" : L"");

  EXPECT_EQ(events->Destroy(1000), nullptr);
  second.reset();
  EXPECT_EQ(0u, IsZypeventReg(0xFFFFFFFFu)) << "the events hub's sink outlived it";
}

INSTANTIATE_TEST_SUITE_P(Posture, EventsOverTcp, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Authenticated" : "Open"; });

}  // namespace
