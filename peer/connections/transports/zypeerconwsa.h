// ZypeerConWsa: a peer link over TCP on the hub's completion port. A service binds and listens
// with a chosen family and scope and admits one peer at a time through its source filter, its
// accept limits and the hub's trust fence; a client resolves its host and connects without
// blocking its pump.
#pragma once
#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "peer/connections/transports/zypeerconstream.h"

enum ZypeerConFamily_e { ZypeerConFamily_IPv4 = 0, ZypeerConFamily_IPv6 = 1, ZypeerConFamily_Dual = 2 };
enum ZypeerConScope_e { ZypeerConScope_Any = 0, ZypeerConScope_Loopback = 1, ZypeerConScope_Address = 2 };

// One allow-list rule: a prefix of an IPv4 (family 2) or IPv6 (family 23) address.
struct ZypeerConWsaRule {
  std::uint16_t family = 0;
  std::uint32_t bits = 0;
  std::uint8_t prefix[16] = {};
};

class ZypeerConWsaSourceFilter {
 public:
  void Add(const ZypeerConWsaRule& r);
  std::size_t Count() const;
  // Address bytes of `family` (4 or 16 of them) against every rule of that family.
  bool Matches(std::uint16_t family, const std::uint8_t* address) const;

 private:
  mutable std::mutex m_lock;
  std::vector<ZypeerConWsaRule> m_rules;
};

// Parses "a.b.c.d[/bits]" or an IPv6 text with an optional "/bits" into a rule (prefix bits only).
bool ZypeerConWsa_ParseRule(const wchar_t* text, ZypeerConWsaRule* out);

class ZypeerConWsa : public ZypeerConStream {
 public:
  ZypeerConWsa();
  ZypeerConWsa(const wchar_t* address, const wchar_t* host, std::uint16_t port);  // client
  ZypeerConWsa(const wchar_t* address, std::uint16_t port);                       // service
  ZypeerConWsa(const wchar_t* address, int connectedSocket);                      // accepted
  ~ZypeerConWsa() override;

  static ZypeerConWsa* ClientFactory(const wchar_t* address, const wchar_t* host, std::uint16_t port);
  static ZypeerConWsa* ServiceFactory(const wchar_t* address, std::uint16_t port);

  void SetBacklog(int n) { m_backlog = n <= 0 ? 32 : n; }
  int GetBacklog() const { return m_backlog; }
  void SetFamily(ZypeerConFamily_e f) { m_family = f; }
  ZypeerConFamily_e GetFamily() const { return m_family; }
  void SetListenScope(ZypeerConScope_e scope, const wchar_t* address = nullptr);
  ZypeerConScope_e GetListenScope() const { return m_scope; }
  const std::wstring& GetListenAddress() const { return m_listenAddress; }
  const std::wstring& GetIPaddress() const { return m_host; }
  // The port asked for; for a service on port 0, the one the kernel chose once it listens.
  std::uint16_t GetIPort() const { return m_port.load(); }
  int SocketFamily() const { return m_family == ZypeerConFamily_IPv4 ? AF_INET : AF_INET6; }
  bool IsFamilyIPv6() const { return m_family != ZypeerConFamily_IPv4; }

  // --- source filter (configure before posting the service) ---
  bool AllowAcceptFrom(const wchar_t* text);
  void AllowAcceptLoopback();
  void AllowAcceptPrivate();
  void ClearAcceptSourceFilter();
  bool HasAcceptSourceFilter() const;
  std::size_t AcceptPrefixCount() const;
  bool IsAcceptSourceAllowed(const sockaddr* address, socklen_t length) const;
  bool IsAcceptSourceAllowed(std::uint64_t key) const;
  // The peer of the accept in progress (IPv4-mapped turned into IPv4); 0 and zeroed when unknown.
  socklen_t AcceptSourceAddress(sockaddr_storage* out) const;
  // The per-source key of an address: an IPv4 address as stored, an IPv6 /64 hashed with the top
  // bit set; 0 when it cannot be read.
  static std::uint64_t SourceKeyOf(const sockaddr* address, socklen_t length);
  std::uint64_t AcceptSourceKey() const override;

  // --- stream steps ---
  bool Listen() override;
  bool Connect() override;
  bool Accept() override;
  ZypeerCon* AcceptSpawn(ZypeerCon* con) override;

  void Drop(Zypevent* event) override;
  int OnClose() override;
  bool RecvZeroIsOrderlyClose() const override { return true; }
  // A socket read takes whatever the stack holds, many frames at a time.
  std::uint32_t RecvBufferSize() const override { return 256 * 1024; }
  bool HasDroppedOut(std::uint32_t code) const override;
  int TrustClass() const override;
  int GetAcceptSocket() const { return m_acceptFd; }
  QevmsgField Serialise(const wchar_t* name = nullptr) const override;
  QevmsgField SetZypeventFParams(const wchar_t* name = nullptr) const override;

 private:
  // The peer's trust class for the socket it was read on (fd << 8 | class; -1 none): the gates ask
  // for it on every message, and a socket's peer does not change.
  mutable std::atomic<std::int64_t> m_peerTrust{-1};
  // The bind address of a service; throws for a scope the family cannot honour.
  socklen_t ListenBindSockaddr(sockaddr_storage* out) const;
  // Takes the accepted socket out of an idle accept record.
  void TakeAcceptedSocket();
  void CloseAcceptSocket();

  int m_acceptFd = -1;
  std::wstring m_host;
  std::atomic<std::uint16_t> m_port{0};
  int m_backlog = 32;
  ZypeerConFamily_e m_family = ZypeerConFamily_IPv4;
  ZypeerConScope_e m_scope = ZypeerConScope_Any;
  std::wstring m_listenAddress;
  std::shared_ptr<ZypeerConWsaSourceFilter> m_filter;
};
