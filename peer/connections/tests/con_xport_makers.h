// Linked-pair makers over the real transports, for the link scenarios: loopback TCP and the local
// socket through a byte-recording forwarder, the serial line over two pseudo-terminals joined by
// a recording bridge, and the in-process pair (no bytes to show).
//
// A real transport decides its own trust class; each maker lowers both ends to the class the plan
// asks for (`DemoteTrust`), so a plan above what the transport vouches for gets less than it asked
// for: `Transport::reach` tells the scenarios which classes a transport can give.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>

#include <cstring>

#include "peer/connections/codec/zypeeriodmx.h"
#include "peer/connections/tests/con_link_fixture.h"
#include "peer/connections/transports/zypeercon232.h"
#include "peer/connections/transports/zypeercondmx.h"
#include "peer/connections/transports/zypeerconpipe.h"
#include "peer/connections/transports/zypeerconwsa.h"

namespace linktest {

// A listener that keeps a reference on the last connection its accept spawned.
template <class Base>
class Recorded : public Base {
 public:
  using Base::Base;
  ZypeerCon* AcceptSpawn(ZypeerCon* con) override {
    ZypeerCon* made = Base::AcceptSpawn(con);
    if (made && made != this) {
      std::lock_guard<std::mutex> hold(m_m);
      m_spawned = made;
    }
    return made;
  }
  SafeConRef<ZypeerCon> Spawned() {
    std::lock_guard<std::mutex> hold(m_m);
    return m_spawned;
  }
  // The in-process listener: an accept is armed and nobody is pairing with it.
  bool AcceptArmed() {
    std::lock_guard<std::recursive_mutex> hold(ZypeerDmxPairingLock());
    return this->m_accept && !this->m_accept->inUse.load() && this->GetUDState() == 0;
  }

 private:
  std::mutex m_m;
  SafeConRef<ZypeerCon> m_spawned;
};

// Accepts one stream connection on `listenFd`, dials the real endpoint and joins the two through
// a tap.
class Forwarder {
 public:
  Forwarder(int listenFd, std::function<int()> dial) : m_listen(listenFd), m_dial(std::move(dial)) {
    m_thread = std::thread([this] { Run(); });
  }
  ~Forwarder() {
    m_stop = true;
    m_thread.join();
    ::close(m_listen);
    std::unique_ptr<Tap> tap;
    {
      std::lock_guard<std::mutex> hold(m_m);
      tap = std::move(m_tap);
    }
  }
  std::string Bytes() {
    std::lock_guard<std::mutex> hold(m_m);
    return m_tap ? m_tap->Bytes() : std::string();
  }

 private:
  void Run() {
    while (!m_stop) {
      pollfd p{m_listen, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int a = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
      if (a < 0) continue;
      const int b = m_dial();
      if (b < 0) {
        ::close(a);
        continue;
      }
      std::lock_guard<std::mutex> hold(m_m);
      m_tap = std::make_unique<Tap>(a, b);
      return;
    }
  }
  int m_listen;
  std::function<int()> m_dial;
  std::atomic<bool> m_stop{false};
  std::mutex m_m;
  std::unique_ptr<Tap> m_tap;
  std::thread m_thread;
};

struct ForwardedLink : Link {
  std::unique_ptr<Forwarder> fwd;
  std::string Captured() override { return fwd ? fwd->Bytes() : std::string(); }
  bool CanCapture() const override { return true; }
};

// The listener's address, which its accepted end starts with: the one the plan gives, else one
// of its own below the server hub (a hub holds one connection per address, and a scenario may
// link several clients to one server).
inline std::wstring ListenerAddress(const LinkPlan& plan) {
  static std::atomic<int> n{0};
  if (!plan.serverAddress.empty()) return plan.serverAddress;
  return std::wstring(plan.server->GetZypaddrHub()) + L".L" + std::to_wstring(n.fetch_add(1));
}

// What every maker does to its listener before posting it: the plan's domain (the factory's own
// would admit only its own address) and trust.
inline void ConfigureListener(ZypeerCon* l, const LinkPlan& plan) {
  l->SetZypadomain(plan.serverDomain.c_str());
  l->DemoteTrust(plan.trust);
  l->SetIFaddrTransform(plan.serverMapping);
}

// Posts the client end with the plan's early messages; it never restarts.
inline bool PostClient(ZypeerCon* c, LinkPlan& plan) {
  c->SetRestartDelay(0);
  c->DemoteTrust(plan.trust);
  for (ZypeerMsg* m : plan.early) c->PostZypeerMsg(m);
  plan.early.clear();
  return plan.client->PostZypeerCon(c) == nullptr;
}

inline int ListenTcpLoopback(std::uint16_t* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return fd;
}

inline int DialTcpLoopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// Loopback TCP: the client dials a forwarder that records the bytes and passes them on to the
// service.
inline MakeLinkedPair TcpMaker() {
  return [](LinkPlan& plan) -> std::unique_ptr<Link> {
    auto link = std::make_unique<ForwardedLink>();
    auto* svc = new Recorded<ZypeerConWsa>(ListenerAddress(plan).c_str(), std::uint16_t(0));
    svc->SetListenScope(ZypeerConScope_Loopback);
    ConfigureListener(svc, plan);
    if (plan.server->PostZypeerCon(svc) != nullptr) return nullptr;
    if (!WaitUntil([&] { return svc->GetIPort() != 0; })) return nullptr;
    const std::uint16_t target = svc->GetIPort();
    std::uint16_t port = 0;
    const int l = ListenTcpLoopback(&port);
    if (l < 0) return nullptr;
    link->fwd = std::make_unique<Forwarder>(l, [target] { return DialTcpLoopback(target); });
    auto* cli = ZypeerConWsa::ClientFactory(plan.dialled.c_str(), L"127.0.0.1", port);
    link->client = cli;
    if (!PostClient(cli, plan)) return nullptr;
    if (!WaitUntil([&] { return bool(svc->Spawned()); })) return nullptr;
    link->server = svc->Spawned();
    return link;
  };
}

inline std::wstring UniqueName(const char* tag) {
  static std::atomic<int> n{0};
  return L"\\\\.\\pipe\\link-" + std::wstring(tag, tag + std::strlen(tag)) + L"-" + std::to_wstring(::getpid()) +
         L"-" + std::to_wstring(n.fetch_add(1));
}

inline int ListenUnix(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof a.sun_path) return -1;
  std::memcpy(a.sun_path, path.data(), path.size());
  ::unlink(path.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

inline int DialUnix(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, path.data(), std::min(path.size(), sizeof a.sun_path - 1));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

struct PipeLink : ForwardedLink {
  std::string fwdPath;
  ~PipeLink() override {
    fwd.reset();
    if (!fwdPath.empty()) ::unlink(fwdPath.c_str());
  }
};

// The local socket: the client opens a name served by a forwarder, which passes the bytes on to
// the service's name. The service connection itself becomes the accepted end.
inline MakeLinkedPair PipeMaker() {
  return [](LinkPlan& plan) -> std::unique_ptr<Link> {
    auto link = std::make_unique<PipeLink>();
    const std::wstring name = UniqueName("svc"), fwdName = UniqueName("fwd");
    auto* svc = ZypeerConPipe::ServiceFactory(ListenerAddress(plan).c_str(), name.c_str());
    ConfigureListener(svc, plan);
    link->server = svc;
    if (plan.server->PostZypeerCon(svc) != nullptr) return nullptr;
    const std::string path = ZypeerConPipe::SocketPath(name);
    if (!WaitUntil([&] { return peertest::UnixListening(path); })) return nullptr;
    link->fwdPath = ZypeerConPipe::SocketPath(fwdName);
    const int l = ListenUnix(link->fwdPath);
    if (l < 0) return nullptr;
    link->fwd = std::make_unique<Forwarder>(l, [path] { return DialUnix(path); });
    auto* cli = ZypeerConPipe::ClientFactory(plan.dialled.c_str(), fwdName.c_str());
    link->client = cli;
    if (!PostClient(cli, plan)) return nullptr;
    return link;
  };
}

// One pseudo-terminal: the transport opens the slave by its path; the test holds it open too so
// the line never hangs up.
struct Pty {
  int master = -1;
  int slave = -1;
  std::string path;
  bool Open() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return false;
    path = ::ptsname(master);
    slave = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) return false;
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
    return true;
  }
  ~Pty() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
  }
};

struct SerialLink : Link {
  Pty a, b;
  int portA = 0, portB = 0;
  std::unique_ptr<Tap> tap;  // after the ptys: stops before they close
  ~SerialLink() override {
    tap.reset();
    ZypeerCon232::MapComPort(portA, "");
    ZypeerCon232::MapComPort(portB, "");
  }
  std::string Captured() override { return tap ? tap->Bytes() : std::string(); }
  bool CanCapture() const override { return true; }
};

// The serial line: service and client each open one pseudo-terminal; a bridge copies the bytes
// between the two masters. The service connection itself becomes the accepted end.
inline MakeLinkedPair SerialMaker() {
  return [](LinkPlan& plan) -> std::unique_ptr<Link> {
    static std::atomic<int> nextPort{200};
    auto link = std::make_unique<SerialLink>();
    if (!link->a.Open() || !link->b.Open()) return nullptr;
    link->portA = nextPort.fetch_add(2);
    link->portB = link->portA + 1;
    ZypeerCon232::MapComPort(link->portA, link->a.path);
    ZypeerCon232::MapComPort(link->portB, link->b.path);
    link->tap = std::make_unique<Tap>(link->a.master, link->b.master, false);
    auto* svc = ZypeerCon232::ServiceFactory(ListenerAddress(plan).c_str(), link->portA);
    ConfigureListener(svc, plan);
    link->server = svc;
    if (plan.server->PostZypeerCon(svc) != nullptr) return nullptr;
    if (!WaitUntil([&] { return svc->IsAssociated(); })) return nullptr;
    auto* cli = ZypeerCon232::ClientFactory(plan.dialled.c_str(), link->portB);
    link->client = cli;
    if (!PostClient(cli, plan)) return nullptr;
    return link;
  };
}

// The in-process pair: nothing crosses a descriptor, so there are no bytes to show.
inline MakeLinkedPair DmxMaker() {
  return [](LinkPlan& plan) -> std::unique_ptr<Link> {
    static std::atomic<int> n{0};
    auto link = std::make_unique<Link>();
    const std::wstring service = L"link-" + std::to_wstring(n.fetch_add(1));
    auto* svc = new Recorded<ZypeerConDmx>(ListenerAddress(plan).c_str(), service.c_str(), ZypeerCon_SERVICE,
                                           new ZypeerioDmx());
    ConfigureListener(svc, plan);
    SafeConRef<ZypeerCon> hold(svc);
    if (plan.server->PostZypeerCon(svc) != nullptr) return nullptr;
    if (!WaitUntil([&] { return svc->AcceptArmed(); })) return nullptr;
    auto* cli = ZypeerConDmx::ClientFactory(plan.dialled.c_str(), service.c_str());
    link->client = cli;
    if (!PostClient(cli, plan)) return nullptr;
    if (!WaitUntil([&] { return bool(svc->Spawned()); })) return nullptr;
    link->server = svc->Spawned();
    return link;
  };
}

}  // namespace linktest
