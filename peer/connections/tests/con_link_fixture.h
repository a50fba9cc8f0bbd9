// Two or more hubs of one process joined by real links, for the key exchange, login and gate
// scenarios. The scenarios take a "make a linked pair" function, so they run over any transport;
// the one here joins the two ends with Unix socket pairs through a tap that records every byte
// that crosses.
#pragma once
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <utility>

#include "peer/connections/zypeercon.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/zypeerhub.h"
#include "peer/core/zypeermaps.h"
#include "peer/core/zypeermsg.h"
#include "peer/security/store/keystore.h"
#include "peer/testing/peertest.h"
#include "platform/iocp.h"

namespace linktest {

using peertest::kBoundMs;
using peertest::WaitUntil;

inline std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

using Reports = peertest::TextLog;

// Key files and one allow-list shared by the hubs of a test, in a private temporary folder.
class KeyRing {
 public:
  KeyRing() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantelo-link-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (::mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_dir = buf.data();
  }
  ~KeyRing() {
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
  // Makes the identity and agreement keys of `name` and lists both.
  void Add(const std::wstring& name) {
    const std::string n = Narrow(name);
    zypcng::EcdsaP256 id;
    zypcng::EcdhP256 agr;
    ASSERT_EQ(zypcng::IdOk, zypcng::LoadOrCreateIdentity(IdPath(name).c_str(), id, nullptr, zypcng::IdProtectNone));
    ASSERT_EQ(zypcng::IdOk, zypcng::LoadOrCreateAgreement(AgrPath(name).c_str(), agr, nullptr, zypcng::IdProtectNone));
    std::uint8_t idPoint[64], agrPoint[64];
    ASSERT_TRUE(id.ExportPublic(idPoint));
    ASSERT_TRUE(agr.ExportPublic(agrPoint));
    ASSERT_EQ(zypcng::IdOk, zypcng::AppendAllowList(AllowPath().c_str(), n.c_str(), idPoint, agrPoint));
  }
  // Gives the hub the keys of `name` and the allow-list; authentication stays as the caller sets it.
  void Equip(ZypeerHub& hub, const std::wstring& name) {
    ASSERT_EQ(zypcng::IdOk, hub.SetIdentity(IdPath(name).c_str(), false, zypcng::IdProtectNone));
    ASSERT_EQ(zypcng::IdOk, hub.SetAgreementKey(AgrPath(name).c_str(), false, zypcng::IdProtectNone));
    ASSERT_EQ(zypcng::IdOk, hub.SetAllowList(AllowPath().c_str()));
    hub.RequireRevocation(false);
  }
  // Lists every hub's keys, then equips each: the allow-list is whole before any hub loads it.
  void Enrol(std::initializer_list<std::pair<ZypeerHub*, std::wstring>> hubs) {
    for (const auto& [hub, name] : hubs) Add(name);
    for (const auto& [hub, name] : hubs) Equip(*hub, name);
  }
  std::string AllowPath() const { return m_dir + "/peers.allow"; }

 private:
  std::string IdPath(const std::wstring& name) const { return m_dir + "/" + Narrow(name) + ".id"; }
  std::string AgrPath(const std::wstring& name) const { return m_dir + "/" + Narrow(name) + ".agr"; }
  std::string m_dir;
};

// A hub with the posture a scenario chooses; sealing and relay attestation off unless asked.
class Hub : public ZypeerHub {
 public:
  Hub(const wchar_t* address, bool auth) : ZypeerHub(address) {
    RequireAuth(auth);
    RequireSeal(false);
    RequireRelayAuth(false);
    WaiveEndToEndInProcess(false);
  }
  ~Hub() override { Stop(); }
  bool Start() {
    m_thread = SpawnHub();
    return m_thread.joinable();
  }
  void Stop() {
    if (!m_thread.joinable()) return;
    CloseHub();
    m_thread.join();
  }

 private:
  std::thread m_thread;
};

// What a scenario asks for: the client end is posted to `client` and dials `dialled`; the server
// end is accepted by `server`. `trust` is the class both ends report.
struct LinkPlan {
  ZypeerHub* client = nullptr;
  ZypeerHub* server = nullptr;
  std::wstring dialled;
  std::int32_t trust = ZypeerConTrust_Wire;
  // The address domain the accepted end admits logins from (empty: any).
  std::wstring serverDomain;
  // The address the accepted end starts with (empty: the one the login gives it).
  std::wstring serverAddress;
  // The interface mapping of the listener (transport makers only).
  std::uint32_t serverMapping = ZypeerIDmap_NONE;
  // Queued on the client end before it connects (owned by the link once made).
  std::vector<ZypeerMsg*> early;
};

// The two ends, each held by one reference until the link is destroyed, and the bytes that
// crossed when the transport can show them.
struct Link {
  virtual ~Link() = default;
  SafeConRef<ZypeerCon> client;
  SafeConRef<ZypeerCon> server;
  // Every byte written by either end so far; empty when the transport cannot tell.
  virtual std::string Captured() { return std::string(); }
  virtual bool CanCapture() const { return false; }
};

using MakeLinkedPair = std::function<std::unique_ptr<Link>(LinkPlan&)>;

// --- the socket-pair transport of these tests -----------------------------------------------

// One end of a socket pair. A zero-byte read is the peer going away.
class PairCon : public ZypeerCon {
 public:
  PairCon(const wchar_t* address, std::int32_t trust) : ZypeerCon(address, nullptr), m_trust(trust) {}
  std::int32_t TrustClass() const override { return m_trust; }
  bool RecvZeroIsOrderlyClose() const override { return true; }
  bool HasDroppedOut(std::uint32_t error) const override { return error == plat::kErrHandleEof; }

 private:
  std::int32_t m_trust;
};

// A listening end per server hub: only its hub's completion port is used, to associate the
// sockets of accepted ends before their ACCEPT notice.
class PairListener : public ZypeerCon {
 public:
  explicit PairListener(const wchar_t* address) : ZypeerCon(address, nullptr) { SetMode(ZypeerCon_SERVICE); }
};

// Copies bytes between two sockets and keeps a copy of everything; closes both when one side
// closes.
class Tap {
 public:
  // `own`: the tap closes both descriptors when it ends (a pty's master stays with its owner).
  Tap(int a, int b, bool own = true) : m_a(a), m_b(b), m_own(own) {
    if (::pipe(m_stop) != 0) throw std::runtime_error("pipe failed");
    m_thread = std::thread([this] { Run(); });
  }
  ~Tap() {
    const char x = 0;
    (void)!::write(m_stop[1], &x, 1);
    m_thread.join();
    ::close(m_stop[0]);
    ::close(m_stop[1]);
  }
  std::string Bytes() {
    std::lock_guard<std::mutex> hold(m_m);
    return m_bytes;
  }

 private:
  void Run() {
    pollfd p[3] = {{m_a, POLLIN, 0}, {m_b, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
    char buf[65536];
    bool open = true;
    while (open) {
      if (::poll(p, 3, -1) < 0) continue;
      if (p[2].revents) break;
      for (int i = 0; i < 2 && open; ++i) {
        if (!p[i].revents) continue;
        const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
        if (n <= 0) {
          open = false;
          break;
        }
        {
          std::lock_guard<std::mutex> hold(m_m);
          m_bytes.append(buf, std::size_t(n));
        }
        const int to = i == 0 ? m_b : m_a;
        for (ssize_t off = 0; off < n;) {
          const ssize_t w = m_own ? ::send(to, buf + off, std::size_t(n - off), MSG_NOSIGNAL)
                                  : ::write(to, buf + off, std::size_t(n - off));
          if (w <= 0) {
            open = false;
            break;
          }
          off += w;
        }
      }
    }
    if (m_own) {
      ::close(m_a);
      ::close(m_b);
    }
  }
  int m_a, m_b;
  bool m_own;
  int m_stop[2] = {-1, -1};
  std::mutex m_m;
  std::string m_bytes;
  std::thread m_thread;
};

struct PairLink : Link {
  std::unique_ptr<Tap> tap;
  std::string Captured() override { return tap ? tap->Bytes() : std::string(); }
  bool CanCapture() const override { return true; }
};

// The socket-pair maker: client end posted and connected, server end accepted through the
// server hub's listener (made on first use).
inline MakeLinkedPair SocketPairMaker() {
  auto listeners = std::make_shared<std::vector<std::pair<ZypeerHub*, ZypeerCon*>>>();
  return [listeners](LinkPlan& plan) -> std::unique_ptr<Link> {
    auto link = std::make_unique<PairLink>();
    int cs[2], ss[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, cs) != 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, ss) != 0) return nullptr;
    link->tap = std::make_unique<Tap>(cs[1], ss[1]);

    ZypeerCon* listener = nullptr;
    for (auto& l : *listeners)
      if (l.first == plan.server) listener = l.second;
    if (listener == nullptr) {
      const std::wstring addr = std::wstring(plan.server->GetZypaddrHub()) + L".listen";
      listener = new PairListener(addr.c_str());
      if (plan.server->PostZypeerCon(listener) != nullptr) return nullptr;
      listeners->emplace_back(plan.server, listener);
    }

    auto* server = new PairCon(L"", plan.trust);
    link->server = server;
    server->SetOwner(plan.server);
    server->SetMode(ZypeerCon_Accept);
    server->SetRestartDelay(0);
    server->SetZypadomain(plan.serverDomain.c_str());
    server->SetZypaddress(plan.serverAddress.c_str());
    server->SetFileHandle(ss[0]);
    server->SetPort(listener->GetPort());  // its ACCEPT notice associates the socket with the port
    if (listener->GetPort() == nullptr) return nullptr;
    PostZypmsgCon(plan.server->GetHubID(), server);
    PostZypmsg(L"", zypmsg::kKindCon, zypcon::kAccept, server, nullptr, plan.server->GetHubID());

    auto* client = new PairCon(plan.dialled.c_str(), plan.trust);
    link->client = client;
    client->SetMode(ZypeerCon_Connect);
    client->SetRestartDelay(0);
    client->SetFileHandle(cs[0]);
    for (ZypeerMsg* m : plan.early) client->PostZypeerMsg(m);
    plan.early.clear();
    if (plan.client->PostZypeerCon(client) != nullptr) return nullptr;
    if (client->GetPort() == nullptr || client->GetPort()->Associate(cs[0], client->GetCompletionKey()) != 0)
      return nullptr;
    PostZypmsg(plan.dialled.c_str(), zypmsg::kKindCon, zypcon::kConnect, client, nullptr, plan.client->GetHubID());
    return link;
  };
}

// --- a target that records what reaches it -----------------------------------------------

struct Seen {
  std::wstring name;
  std::wstring source;
  std::string data;
  bool sealed;
  bool attested;
};

class Probe : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(Probe, ZypeerTarget)
 public:
  explicit Probe(ZypeerTarget* hub) : ZypeerTarget(hub, 0) {}
  int On_Msg(ZypeerMsg* m) {
    std::lock_guard<std::mutex> hold(m_m);
    const char* d = static_cast<const char*>(m->Data());
    m_seen.push_back({m->c_name() ? m->c_name() : L"", m->GetSource() ? m->GetSource() : L"",
                      d ? std::string(d, m->DataSize()) : std::string(), m->IsSealed(), m->HasRelayAttest()});
    m_cv.notify_all();
    return 1;
  }
  int On_Any(ZypeerMsg*) { return 1; }
  bool WaitFor(std::size_t n) {
    std::unique_lock<std::mutex> hold(m_m);
    return m_cv.wait_for(hold, std::chrono::milliseconds(kBoundMs), [&] { return m_seen.size() >= n; });
  }
  std::vector<Seen> Log() {
    std::lock_guard<std::mutex> hold(m_m);
    return m_seen;
  }
  void Send(const wchar_t* dst, const wchar_t* name, const std::string& data) {
    ZypeerMsg* left = PostZypeerMsg(ZypeerMsgFactory(dst, name, data.data(), short(data.size())));
    ASSERT_EQ(nullptr, left);
  }

 private:
  std::mutex m_m;
  std::condition_variable m_cv;
  std::vector<Seen> m_seen;
};

// A started runtime per test; no message may be leaked at the end.
class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CleanupZypmsg();
    StartupZypmsg(8);
    m_base = g_ZypeerMsgInstances.load();
    Zypevent::ClearZypevent();
  }
  void TearDown() override {
    CleanupZypmsg();
    EXPECT_EQ(m_base, g_ZypeerMsgInstances.load()) << "messages leaked or freed twice";
    Zypevent::ClearZypevent();
  }
  std::uint32_t m_base = 0;
};

}  // namespace linktest
