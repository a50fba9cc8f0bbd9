/*
 * Runs a peer link over TCP as a listening service, a connecting client, or the link made from an
 * accepted socket. Accept and Connect start an operation on an overlapped record and return before
 * it is finished. A completed accept leaves its descriptor in the m_accept record;
 * TakeAcceptedSocket moves it to m_acceptFd, and AcceptSpawn then either closes it or hands it to
 * a new link. Failures while listening, accepting or connecting are raised as events, caught in
 * the same method and passed to Drop. An IPv4 peer seen through an IPv6 socket is judged by its
 * IPv4 address throughout.
 */
#include "peer/connections/transports/zypeerconwsa.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "peer/core/runtime/zypmsgswap.h"
#include "peer/core/zypeerhub.h"
#include "platform/text.h"
#include "peer/core/raise.h"

namespace {

// Filter rules store these numbers, not the platform's address family values, so a socket address
// has to be translated to one of them before it is given to Matches.
constexpr std::uint16_t kFamily4 = 2;
constexpr std::uint16_t kFamily6 = 23;

using zypeer::Raise;

Zypevent* Wsa(Zypevent* e, std::uint32_t err) { return e->Group(L"WSA")->HResult(static_cast<HRESULT>(err)); }

std::uint32_t LastError() { return plat::io_error_from_errno(errno); }

bool IsV4Mapped(const in6_addr& a) {
  static const std::uint8_t kPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  return std::memcmp(a.s6_addr, kPrefix, 12) == 0;
}

// An IPv4-mapped IPv6 address becomes the IPv4 address it carries.
socklen_t Unmap(sockaddr_storage* ss, socklen_t len) {
  if (ss->ss_family != AF_INET6 || len < socklen_t(sizeof(sockaddr_in6))) return len;
  // Copied out first, because the IPv4 form is written over the same storage. The port is carried
  // across, and the returned length shrinks to that of a sockaddr_in.
  const sockaddr_in6 six = *reinterpret_cast<sockaddr_in6*>(ss);
  if (!IsV4Mapped(six.sin6_addr)) return len;
  sockaddr_in four{};
  four.sin_family = AF_INET;
  four.sin_port = six.sin6_port;
  std::memcpy(&four.sin_addr, six.sin6_addr.s6_addr + 12, 4);
  std::memset(ss, 0, sizeof(*ss));
  std::memcpy(ss, &four, sizeof(four));
  return sizeof(four);
}

bool PrefixMatches(const ZypeerConWsaRule& r, const std::uint8_t* address) {
  const std::uint32_t whole = r.bits / 8;
  if (std::memcmp(r.prefix, address, whole) != 0) return false;
  const std::uint32_t rest = r.bits % 8;
  // Needed for full-length rules as well: with 128 bits, whole is 16, and reading on would go past
  // the sixteen address bytes.
  if (rest == 0) return true;
  const std::uint8_t mask = std::uint8_t(0xFFu << (8 - rest));
  return (r.prefix[whole] & mask) == (address[whole] & mask);
}

// Strict parser: exactly four decimal parts of one to three digits and nothing after them. Leading
// zeros are read as decimal, so "010" is 10. On failure, out may already hold the earlier parts.
bool ParseDottedQuad(const std::string& s, std::uint8_t out[4]) {
  int part = 0;
  std::size_t i = 0;
  while (part < 4) {
    std::size_t digits = 0;
    unsigned value = 0;
    // Reads up to four digits so that a part such as "1234" is seen as too long and refused below,
    // while value stays at 9999 or less and cannot overflow.
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && digits < 4) {
      value = value * 10 + unsigned(s[i] - '0');
      ++i;
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
    out[part++] = std::uint8_t(value);
    if (part < 4) {
      if (i >= s.size() || s[i] != '.') return false;
      ++i;
    }
  }
  return i == s.size();
}

std::wstring HostText(const sockaddr* sa, socklen_t len) {
  // NI_NUMERICHOST makes this a plain formatting step with no name lookup, so tracing a refusal
  // does not wait on a resolver.
  char host[64];
  if (sa == nullptr || len == 0 || getnameinfo(sa, len, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
    return L"(unnameable)";
  return plat::from_utf8(host);
}

}  // namespace

// --- source filter ---------------------------------------------------------------------------

void ZypeerConWsaSourceFilter::Add(const ZypeerConWsaRule& r) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_rules.push_back(r);
}

std::size_t ZypeerConWsaSourceFilter::Count() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_rules.size();
}

// One matching rule is enough, and the order of the rules has no effect. The address is in network
// byte order: four bytes for kFamily4 and sixteen for kFamily6. An empty rule list matches nothing
// here; it is IsAcceptSourceAllowed that treats an empty list as open.
bool ZypeerConWsaSourceFilter::Matches(std::uint16_t family, const std::uint8_t* address) const {
  std::lock_guard<std::mutex> hold(m_lock);
  for (const ZypeerConWsaRule& r : m_rules)
    if (r.family == family && PrefixMatches(r, address)) return true;
  return false;
}

// Parses an address with an optional "/bits" into a rule. On failure, out is left untouched; a
// null out just checks the text. Without a slash the rule covers one host, with 32 or 128 bits.
bool ZypeerConWsa_ParseRule(const wchar_t* text, ZypeerConWsaRule* out) {
  if (text == nullptr) return false;
  std::wstring w(text);
  std::size_t b = 0;
  while (b < w.size() && (w[b] == L' ' || w[b] == L'\t')) ++b;
  std::size_t e = w.size();
  while (e > b && (w[e - 1] == L' ' || w[e - 1] == L'\t' || w[e - 1] == L'\r' || w[e - 1] == L'\n')) --e;
  // Blanks are trimmed at both ends and line endings only at the tail, so a line read from a text
  // file works. Blanks inside the text fail the printable range test below.
  w = w.substr(b, e - b);
  if (w.empty() || w.size() >= 64) return false;
  for (wchar_t c : w)
    if (c < 0x21 || c > 0x7E) return false;
  const std::string s = plat::to_utf8(w);
  // A colon anywhere selects IPv6, which also sets the largest prefix length allowed.
  const bool six = s.find(':') != std::string::npos;
  const std::uint32_t full = six ? 128 : 32;
  std::string addr = s;
  std::uint32_t bits = full;
  const std::size_t slash = s.find('/');
  if (slash != std::string::npos) {
    if (slash == 0 || s.find('/', slash + 1) != std::string::npos) return false;
    const std::string digits = s.substr(slash + 1);
    // At most three digits keeps the sum below 1000, so it cannot wrap before it is compared with
    // full. "/0" is accepted and makes a rule that matches every address of its family.
    if (digits.empty() || digits.size() > 3) return false;
    bits = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      bits = bits * 10 + std::uint32_t(c - '0');
    }
    if (bits > full) return false;
    addr = s.substr(0, slash);
  }
  ZypeerConWsaRule r;
  if (six) {
    if (addr.find('%') != std::string::npos) return false;
    in6_addr a{};
    if (inet_pton(AF_INET6, addr.c_str(), &a) != 1) return false;
    r.family = kFamily6;
    std::memcpy(r.prefix, a.s6_addr, 16);
  } else {
    r.family = kFamily4;
    if (!ParseDottedQuad(addr, r.prefix)) return false;
  }
  r.bits = bits;
  // Only the prefix bits are kept.
  for (std::uint32_t i = 0; i < 16; ++i) {
    const std::uint32_t first = i * 8;
    if (first >= bits) {
      r.prefix[i] = 0;
    } else if (bits - first < 8) {
      r.prefix[i] &= std::uint8_t(0xFFu << (8 - (bits - first)));
    }
  }
  if (out) *out = r;
  return true;
}

// --- construction ----------------------------------------------------------------------------

ZypeerConWsa::ZypeerConWsa() : ZypeerConStream(nullptr) {}

ZypeerConWsa::ZypeerConWsa(const wchar_t* address, const wchar_t* host, std::uint16_t port)
    : ZypeerConStream(address, nullptr), m_host(host ? host : L""), m_port(port) {
  SetMode(ZypeerCon_Connect);
}

ZypeerConWsa::ZypeerConWsa(const wchar_t* address, std::uint16_t port)
    : ZypeerConStream(address, nullptr), m_port(port) {
  SetMode(ZypeerCon_SERVICE);
}

// Wraps a socket that is already connected. The link takes the descriptor over: OnClose closes it
// like any other main handle.
ZypeerConWsa::ZypeerConWsa(const wchar_t* address, int connectedSocket) : ZypeerConStream(address, nullptr) {
  SetFileHandle(connectedSocket);
  SetMode(ZypeerCon_Accept);
}

// Closes just an accepted socket that no link took over; the main handle is closed in OnClose.
ZypeerConWsa::~ZypeerConWsa() { CloseAcceptSocket(); }

ZypeerConWsa* ZypeerConWsa::ClientFactory(const wchar_t* address, const wchar_t* host, std::uint16_t port) {
  auto* c = new ZypeerConWsa(address, host, port);
  // The constructors pass no codec to the base, so the factory has to supply one.
  c->SetZypeerio(new Zypeerio());
  return c;
}

ZypeerConWsa* ZypeerConWsa::ServiceFactory(const wchar_t* address, std::uint16_t port) {
  auto* c = new ZypeerConWsa(address, port);
  c->SetZypeerio(new Zypeerio());
  return c;
}

// The address is kept for ZypeerConScope_Address alone and cleared for other scopes. It is not
// checked here: a bad one surfaces when ListenBindSockaddr runs during Listen. The scope also
// decides what TrustClass reports while there is no peer to ask about.
void ZypeerConWsa::SetListenScope(ZypeerConScope_e scope, const wchar_t* address) {
  m_scope = scope;
  m_listenAddress = scope == ZypeerConScope_Address && address ? address : L"";
}

// --- source filter ---------------------------------------------------------------------------

bool ZypeerConWsa::AllowAcceptFrom(const wchar_t* text) {
  ZypeerConWsaRule r;
  if (!ZypeerConWsa_ParseRule(text, &r)) {
    MakeXEvent("ZypeerConWsa::AllowAcceptFrom")
        ->Message(L"Unparsable accept prefix '%s'", text ? text : L"(null)")
        ->Advice(L"Dotted IPv4 with an optional /bits - \"192.168.1.0/24\", \"10.0.0.0/8\", or \"10.1.2.3\" for one "
                 L"host")
        ->Advice(L"Or RFC4291 IPv6 with an optional /bits - \"2001:db8::/32\", \"fd00::/8\", or \"::1\" for one "
                 L"host.  A ':' is what makes it v6, and a per-cent zone suffix is not accepted in a rule - a "
                 L"link-local allow-list is spelt \"fe80::/10\"")
        ->Cancel(true);
    return false;
  }
  // The filter is created by the first rule that parses. A rejected text adds nothing, and a list
  // with no rules admits any source, so callers should check the result.
  if (!m_filter) m_filter = std::make_shared<ZypeerConWsaSourceFilter>();
  m_filter->Add(r);
  return true;
}

// Adds to the rules already present instead of replacing them. To admit loopback alone, call
// ClearAcceptSourceFilter first.
void ZypeerConWsa::AllowAcceptLoopback() {
  AllowAcceptFrom(L"127.0.0.0/8");
  AllowAcceptFrom(L"::1");
}

// Covers the loopback, private and link-local ranges of both families, again on top of the rules
// already there.
void ZypeerConWsa::AllowAcceptPrivate() {
  for (const wchar_t* p : {L"127.0.0.0/8", L"10.0.0.0/8", L"172.16.0.0/12", L"192.168.0.0/16", L"169.254.0.0/16",
                           L"::1", L"fc00::/7", L"fe80::/10"})
    AllowAcceptFrom(p);
}

void ZypeerConWsa::ClearAcceptSourceFilter() { m_filter.reset(); }

bool ZypeerConWsa::HasAcceptSourceFilter() const { return AcceptPrefixCount() > 0; }

std::size_t ZypeerConWsa::AcceptPrefixCount() const { return m_filter ? m_filter->Count() : 0; }

// With no rules every source passes, even an unknown one. Once there is a rule, a null address, an
// odd length or another address family is refused.
bool ZypeerConWsa::IsAcceptSourceAllowed(const sockaddr* address, socklen_t length) const {
  if (!HasAcceptSourceFilter()) return true;
  if (address == nullptr || length < 1 || length > 128) return false;
  if (address->sa_family == AF_INET && length >= socklen_t(sizeof(sockaddr_in))) {
    const auto* four = reinterpret_cast<const sockaddr_in*>(address);
    return m_filter->Matches(kFamily4, reinterpret_cast<const std::uint8_t*>(&four->sin_addr));
  }
  if (address->sa_family == AF_INET6 && length >= socklen_t(sizeof(sockaddr_in6))) {
    const auto* six = reinterpret_cast<const sockaddr_in6*>(address);
    if (IsV4Mapped(six->sin6_addr)) return m_filter->Matches(kFamily4, six->sin6_addr.s6_addr + 12);
    return m_filter->Matches(kFamily6, six->sin6_addr.s6_addr);
  }
  return false;
}

// Tests a key made by SourceKeyOf. An IPv4 key is the address itself and can be matched against
// the rules. An IPv6 key has the top bit set and is a hash from which no prefix can be recovered,
// so any filter refuses it, as it does 0, the key of an unknown source.
bool ZypeerConWsa::IsAcceptSourceAllowed(std::uint64_t key) const {
  if (!HasAcceptSourceFilter()) return true;
  if (key == 0 || (key >> 63) != 0) return false;
  const std::uint32_t stored = std::uint32_t(key);
  std::uint8_t bytes[4];
  std::memcpy(bytes, &stored, 4);
  return m_filter->Matches(kFamily4, bytes);
}

// Asks the kernel who is at the other end of the accepted socket. It returns 0 with zeroed storage
// when there is no such socket or the peer has already gone; callers treat that as an unnameable
// source.
socklen_t ZypeerConWsa::AcceptSourceAddress(sockaddr_storage* out) const {
  std::memset(out, 0, sizeof(*out));
  if (m_acceptFd < 0) return 0;
  socklen_t len = sizeof(*out);
  if (getpeername(m_acceptFd, reinterpret_cast<sockaddr*>(out), &len) != 0) {
    std::memset(out, 0, sizeof(*out));
    return 0;
  }
  return Unmap(out, len);
}

// Reduces an address to the number under which a source's connections are counted. 0 stands for an
// address that is missing or of another family.
std::uint64_t ZypeerConWsa::SourceKeyOf(const sockaddr* address, socklen_t length) {
  if (address == nullptr || length == 0) return 0;
  sockaddr_storage ss{};
  std::memcpy(&ss, address, std::min<std::size_t>(length, sizeof ss));
  length = Unmap(&ss, length);
  if (ss.ss_family == AF_INET && length >= socklen_t(sizeof(sockaddr_in))) {
    std::uint32_t stored;
    std::memcpy(&stored, &reinterpret_cast<sockaddr_in*>(&ss)->sin_addr, 4);
    return stored;
  }
  if (ss.ss_family == AF_INET6 && length >= socklen_t(sizeof(sockaddr_in6))) {
    const std::uint8_t* a = reinterpret_cast<sockaddr_in6*>(&ss)->sin6_addr.s6_addr;
    std::uint64_t h = 0xcbf29ce484222325ull;
    // Just the first eight bytes are hashed, so 2001:db8::1 and 2001:db8::2 share one key. The top
    // bit keeps the result nonzero and apart from IPv4 keys, which fit in 32 bits.
    for (int i = 0; i < 8; ++i) h = (h ^ a[i]) * 0x100000001b3ull;
    return h | (std::uint64_t(1) << 63);
  }
  return 0;
}

std::uint64_t ZypeerConWsa::AcceptSourceKey() const {
  sockaddr_storage ss;
  const socklen_t len = AcceptSourceAddress(&ss);
  return SourceKeyOf(reinterpret_cast<sockaddr*>(&ss), len);
}

// --- trust -----------------------------------------------------------------------------------

namespace {
bool IsLoopbackPeer(const sockaddr_storage& ss, socklen_t len) {
  if (ss.ss_family == AF_INET && len >= socklen_t(sizeof(sockaddr_in)))
    return reinterpret_cast<const std::uint8_t*>(&reinterpret_cast<const sockaddr_in*>(&ss)->sin_addr)[0] == 127;
  if (ss.ss_family == AF_INET6 && len >= socklen_t(sizeof(sockaddr_in6)))
    return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(&ss)->sin6_addr);
  return false;
}
}  // namespace

int ZypeerConWsa::TrustClass() const {
  // The fallback when no peer can be read: with no socket open, or on a listening or not yet
  // connected one, the class follows from the listen scope.
  const int byScope = m_scope == ZypeerConScope_Loopback ? ZypeerConTrust_Local : ZypeerConTrust_Wire;
  const int fd = int(GetFileHandle());
  if (fd < 0) return byScope;
  // The cache packs the descriptor above the low eight bits and the class into them: descriptor 7
  // with class 1 is stored as 1793, and 1793 >> 8 gives 7 again. An entry for another descriptor
  // is ignored, and a negative value means nothing is cached.
  const std::int64_t cached = m_peerTrust.load(std::memory_order_acquire);
  if (cached >= 0 && (cached >> 8) == fd) return int(cached & 0xFF);
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return byScope;
  len = Unmap(&ss, len);
  const int cls = IsLoopbackPeer(ss, len) ? ZypeerConTrust_Local : ZypeerConTrust_Wire;
  m_peerTrust.store((std::int64_t(fd) << 8) | cls, std::memory_order_release);
  return cls;
}

bool ZypeerConWsa::HasDroppedOut(std::uint32_t code) const {
  // A reset (ECONNRESET, EPIPE) or an abort by the peer's stack is the peer going away.
  return code == plat::kErrNetnameDeleted || code == plat::kErrConnectionAborted;
}

// --- listening -------------------------------------------------------------------------------

socklen_t ZypeerConWsa::ListenBindSockaddr(sockaddr_storage* out) const {
  std::memset(out, 0, sizeof(*out));
  if (m_scope == ZypeerConScope_Loopback && m_family == ZypeerConFamily_Dual)
    Raise(MakeXEvent("ZypeerConWsa::ListenBindSockaddr")
              ->Message(L"ZypeerConFamily_Dual cannot bind a loopback scope")
              ->Advice(L"::1 is not the v4-mapped form of 127.0.0.1, so one socket cannot serve both loopbacks and "
                       L"either choice here would silently narrow the other")
              ->Advice(L"SetFamily(ZypeerConFamily_IPv4) for 127.0.0.1, or SetFamily(ZypeerConFamily_IPv6) for ::1")
              ->Advice(L"Both at once wants two SERVICE connections, one per family"));
  ZypeerConWsaRule r;
  if (m_scope == ZypeerConScope_Address) {
    const bool ok = ZypeerConWsa_ParseRule(m_listenAddress.c_str(), &r) &&
                    r.family == (IsFamilyIPv6() ? kFamily6 : kFamily4) && r.bits == (IsFamilyIPv6() ? 128u : 32u);
    if (!ok)
      Raise(MakeXEvent("ZypeerConWsa::ListenBindSockaddr")
                ->Message(L"Listen scope address '%s' is not a host address of the configured family",
                          m_listenAddress.c_str())
                ->Advice(L"SetListenScope(ZypeerConScope_Address,\"a.b.c.d\") for ZypeerConFamily_IPv4, naming one "
                         L"interface THIS host holds")
                ->Advice(L"SetListenScope(ZypeerConScope_Address,\"xxxx::yyyy\") for ZypeerConFamily_IPv6 or _Dual - "
                         L"a v4 literal is refused there rather than bound as ::ffff:a.b.c.d, which would quietly make "
                         L"a dual service v4-only")
                ->Advice(L"ZypeerConScope_Loopback for this machine only"));
  }
  if (!IsFamilyIPv6()) {
    auto* four = reinterpret_cast<sockaddr_in*>(out);
    four->sin_family = AF_INET;
    four->sin_port = htons(m_port.load());
    if (m_scope == ZypeerConScope_Loopback)
      four->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    else if (m_scope == ZypeerConScope_Address)
      std::memcpy(&four->sin_addr, r.prefix, 4);
    else
      four->sin_addr.s_addr = htonl(INADDR_ANY);
    return sizeof(sockaddr_in);
  }
  auto* six = reinterpret_cast<sockaddr_in6*>(out);
  six->sin6_family = AF_INET6;
  six->sin6_port = htons(m_port.load());
  if (m_scope == ZypeerConScope_Loopback)
    six->sin6_addr = in6addr_loopback;
  else if (m_scope == ZypeerConScope_Address)
    std::memcpy(six->sin6_addr.s6_addr, r.prefix, 16);
  else
    six->sin6_addr = in6addr_any;
  return sizeof(sockaddr_in6);
}

// Opens, binds and starts the listening socket. True means a handle was open already; a fresh
// start returns false whether it worked or not, so false is not an error signal. Failures reach
// Drop instead.
bool ZypeerConWsa::Listen() {
  ZypeerCon::Listen();
  if (GetFileHandle() >= 0) return true;
  try {
    const int fd = socket(SocketFamily(), SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
      Raise(Wsa(MakeXEvent("ZypeerConWsa::Listen")
                    ->Message(L"WSASocket() failed")
                    ->Advice(L"No free sockets?")
                    ->Advice(L"Network problem?)")
                    ->Advice(L"An IPv6 family on a host whose stack is disabled?"),
                LastError()));
    // Stored at once, so that if a later step raises, the descriptor already belongs to the
    // connection and OnClose can close it.
    SetFileHandle(fd);
    // A restarted service binds again at once instead of waiting out the old socket's TIME_WAIT.
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (IsFamilyIPv6()) {
      // Set explicitly and before bind, because the system default can differ. 1 keeps the socket
      // to IPv6 peers; 0, for the dual family, also lets IPv4 peers in as mapped addresses.
      const int only = m_family == ZypeerConFamily_IPv6 ? 1 : 0;
      if (setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only) != 0)
        Raise(Wsa(MakeXEvent("ZypeerConWsa::Listen")
                      ->Message(L"setsockopt(IPV6_V6ONLY,%u) failed", unsigned(only))
                      ->Advice(L"The family cannot be honoured, and a listening socket that admits a different set "
                               L"of peers from the one it was configured for must not be stood up"),
                  LastError()));
    }
    sockaddr_storage ss;
    const socklen_t len = ListenBindSockaddr(&ss);
    if (bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0)
      Raise(Wsa(MakeXEvent("ZypeerConWsa::Listen")
                    ->Message(L"Bind(%i) failed", int(m_port.load()))
                    ->Advice(L"Network problem?")
                    ->Advice(L"A listen scope naming an address this host does not hold?"),
                LastError()));
    CreateIOCP(fd);
    if (listen(fd, m_backlog) != 0)
      Raise(Wsa(MakeXEvent("ZypeerConWsa::Listen")->Message(L"listen() failed")->Advice(L"Network problem? (SNHappen)"),
                LastError()));
    if (m_port == 0) {
      // The kernel's choice, published once the socket listens.
      sockaddr_storage bound{};
      socklen_t blen = sizeof bound;
      // m_port is overwritten with the real number, so a later Listen on this object asks for the
      // same port again unless it is set anew.
      if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &blen) == 0)
        m_port = ntohs(bound.ss_family == AF_INET ? reinterpret_cast<sockaddr_in*>(&bound)->sin_port
                                                  : reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
    }
    PostNotice(zypcon::kListen);
  } catch (Zypevent* e) {
    Drop(e);
  }
  return false;
}

// --- accepting -------------------------------------------------------------------------------

bool ZypeerConWsa::Accept() {
  ZypeerCon::Accept();
  // True while an accept is pending or an accepted socket still waits in m_acceptFd. Starting
  // another then would reuse the record that the first one is writing to.
  if (m_acceptFd >= 0 || (m_accept && m_accept->inUse.load())) return true;
  try {
    if (GetMode() != ZypeerCon_SERVICE)
      Raise(MakeXEvent("ZypeerConWsa::Accept")
                ->Message(L"Operation only valid for listening type sockets")
                ->Advice(L"Bug (SNHappen)"));
    if (GetFileHandle() < 0)
      Raise(MakeXEvent("ZypeerConWsa::Accept")
                ->Message(L"Listening socket has not been assigned")
                ->Advice(L"Bug (SNHappen)"));
    if (m_accept == nullptr) m_accept = MakeOVERLAPPED(0);
    // -1 marks the record as holding no socket, which is what TakeAcceptedSocket tests. The record
    // itself is kept and reused for later accepts.
    m_accept->ov.AcceptedFd = -1;
    prepareOVERLAPPED(m_accept);
    const std::uint32_t err = plat::io_accept(int(GetFileHandle()), &m_accept->ov);
    if (err != 0) {
      // A call that fails at once gives the record back before raising, since a record in use
      // makes the next Accept return early.
      releaseOVERLAPPED(m_accept);
      Raise(Wsa(MakeXEvent("ZypeerConWsa::Accept")
                    ->Message(L"AcceptEx() failed")
                    ->Advice(L"Network problem?")
                    ->Advice(L"Firewall configuration"),
                err));
    }
  } catch (Zypevent* e) {
    Drop(e);
  }
  return false;
}

// Moves a finished accept's descriptor from the record to m_acceptFd, closing one left there
// before. The record is reset to -1, so calling this twice cannot hand out the same descriptor
// again. While the accept is still in progress it does nothing.
void ZypeerConWsa::TakeAcceptedSocket() {
  if (m_accept && !m_accept->inUse.load() && m_accept->ov.AcceptedFd >= 0) {
    CloseAcceptSocket();
    m_acceptFd = m_accept->ov.AcceptedFd;
    m_accept->ov.AcceptedFd = -1;
  }
}

void ZypeerConWsa::CloseAcceptSocket() {
  if (m_acceptFd >= 0) close(m_acceptFd);
  m_acceptFd = -1;
}

// Decides on the accepted socket. It returns a new link that owns it, or null when there is no
// socket or the source is refused. A con other than this connection is not used.
ZypeerCon* ZypeerConWsa::AcceptSpawn(ZypeerCon* con) {
  if (con == this) return con;
  TakeAcceptedSocket();
  if (m_acceptFd < 0) return nullptr;
  sockaddr_storage ss;
  const socklen_t len = AcceptSourceAddress(&ss);
  const auto* sa = reinterpret_cast<const sockaddr*>(&ss);
  // The class comes from the peer's real address, not from the scope the service bound to. A peer
  // whose address cannot be read counts as wire.
  const int cls = len && IsLoopbackPeer(ss, len) ? ZypeerConTrust_Local : ZypeerConTrust_Wire;
  const std::uint64_t key = SourceKeyOf(sa, len);
  enum { kAdmit, kFilter, kCapacity, kShare, kUnauthShare, kFence } refusal = kAdmit;
  // The first test that fails decides the refusal and so the traced reason. The allow-list comes
  // first, so a source that is not listed is reported as such even when the service is also full.
  if (!IsAcceptSourceAllowed(len ? sa : nullptr, len))
    refusal = kFilter;
  else if (AcceptAtCapacity())
    refusal = kCapacity;
  else if (SourceAtCapacity(key))
    refusal = kShare;
  else if (UnauthAtCapacity(key))
    refusal = kUnauthShare;
  else if (TrustFenceRefusesClass(cls))
    refusal = kFence;
  if (refusal) {
    // The host text and the event are built only when tracing is on; the refusal itself does not
    // depend on it.
    if (ZypmsgTraceWanted()) {
      const std::wstring host = HostText(len ? sa : nullptr, len);
      const std::wstring hub = GetIoHubAddress();
      Zypevent* e = Zypevent::MakeEvent(Zypevent::kTrace)->Module_(L"%hs[%ls]", "ZypeerConWsa::AcceptSpawn", hub.c_str());
      if (refusal == kFilter)
        e->Message(L"Accept refused, source %ls is not on the allow-list", host.c_str())
            ->Advice(L"ZypeerConWsa::AllowAcceptFrom() to admit it, or ClearAcceptSourceFilter() to admit anyone")
            ->Advice(L"An unnameable origin is refused by design, and so is a peer of a family no rule was written "
                     L"for - a list of v4 prefixes refuses every v6 source");
      else if (refusal == kCapacity)
        e->Message(L"Accept refused, at capacity %i", int(GetMaxAccepted()))
            ->Advice(L"Raise ZypeerCon::SetMaxAccepted(), or 0 to unbound");
      else if (refusal == kShare)
        e->Message(L"Accept refused, source %ls at its share %i of %i", host.c_str(), int(GetMaxAcceptedPerSource()),
                   int(GetMaxAccepted()))
            ->Advice(L"Raise ZypeerCon::SetMaxAcceptedPerSource(), or 0 to unbound.  The SERVICE is not full - this "
                     L"one source is")
            ->Advice(L"An IPv6 source is accounted by its /64, which is the block one host is delegated - two "
                     L"addresses in one /64 share this share deliberately");
      else if (refusal == kUnauthShare)
        e->Message(L"Accept refused, source %ls already holds %i connections that have not logged in",
                   host.c_str(), int(GetMaxUnauthPerSource()))
            ->Advice(L"Raise ZypeerCon::SetMaxUnauthPerSource(), or 0 to unbound.  Its logged-in links do not "
                     L"count, and its share comes back as its links log in or go");
      else
        e->Message(L"Accept refused, source %ls would be trust class %i and this hub holds no link below class %i",
                   host.c_str(), cls, TrustFenceFloor())
            ->Advice(L"0 wire, 1 kernel-local, 2 in-process.  A peer the kernel does not report on loopback is a "
                     L"wire, whatever this service bound to")
            ->Advice(L"SetListenScope(ZypeerConScope_Loopback) to stop offering the endpoint off-host, or widen the "
                     L"fence with ZypeerHub::RequireTrustAtLeast()");
      e->Cancel(true);
    }
    // A refused peer just sees its connection closed; nothing is sent to it.
    CloseAcceptSocket();
    return nullptr;
  }
  auto* n = new ZypeerConWsa();
  // Has to run while m_acceptFd is still set: AcceptSourceKey reads the peer from that descriptor
  // and gives 0 once it is -1.
  ZypeerCon::AcceptSpawn(n);  // counts it under this accept's source key
  n->m_family = m_family;
  const int fd = m_acceptFd;
  // Ownership passes to the new link. Clearing the member keeps Drop, OnClose and the destructor
  // of this service from closing a socket that is now in use elsewhere.
  m_acceptFd = -1;
  const int one = 1;
  // Small messages go out at once instead of being held back to be merged with later ones.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  n->SetFileHandle(fd);  // associated with the port by the base accept step
  return n;
}

// --- connecting ------------------------------------------------------------------------------

bool ZypeerConWsa::Connect() {
  ZypeerCon::Connect();
  if (GetFileHandle() >= 0) return true;
  try {
    std::string host = plat::to_utf8(m_host);
    // An empty host means this machine, reached by its own host name and not by a loopback
    // address. The buffer is zeroed and one byte is held back, so the name is terminated even if
    // it gets cut.
    if (host.empty()) {
      char name[256] = {};
      if (gethostname(name, sizeof name - 1) != 0)
        Raise(Wsa(MakeXEvent("ZypeerConWsa::Connect")->Message(L"gethostname() failed")->Advice(L"Local host has no name"),
                  LastError()));
      host = name;
    }
    addrinfo hints{};
    hints.ai_family = m_family == ZypeerConFamily_Dual ? AF_UNSPEC : m_family == ZypeerConFamily_IPv6 ? AF_INET6 : AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* res = nullptr;
    const std::string port = std::to_string(m_port.load());
    // This lookup is synchronous, so the calling thread waits for the resolver. Only the first
    // result is used; further addresses of the same host are not tried.
    const int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &res);
    std::uint32_t failure = rc == 0 ? 0u : 11001u;
    // The length limit also protects the copy into target below, as a sockaddr_storage holds 128
    // bytes on Linux.
    if (rc == 0 && (res == nullptr || (res->ai_family != AF_INET && res->ai_family != AF_INET6) ||
                    res->ai_addrlen < 1 || res->ai_addrlen > 128))
      failure = 10047;
    if (failure) {
      // Freed before raising, because Raise leaves the function by exception.
      if (res) freeaddrinfo(res);
      Raise(Wsa(MakeXEvent("ZypeerConWsa::Connect")
                    ->Message(L"getaddrinfo(%hs) failed", host.c_str())
                    ->Advice(L"Unable to resolve server")
                    ->Advice(L"A name with no record of the configured family?  ZypeerConFamily_IPv4 asks for A "
                             L"records only and _IPv6 for AAAA only; SetFamily(ZypeerConFamily_Dual) takes either"),
                failure));
    }
    // Copied so that the result list can be freed before any of the following steps can raise.
    sockaddr_storage target{};
    const socklen_t tlen = res->ai_addrlen;
    std::memcpy(&target, res->ai_addr, tlen);
    const int family = res->ai_family;
    freeaddrinfo(res);
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
      Raise(Wsa(MakeXEvent("ZypeerConWsa::Connect")->Message(L"WSAsocket() failed"), LastError()));
    SetFileHandle(fd);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    CreateIOCP(fd);
    // The record is made once and reused when the link connects again. If io_connect fails at
    // once, it is released before the error is raised.
    if (m_connect == nullptr) m_connect = MakeOVERLAPPED(0);
    prepareOVERLAPPED(m_connect);
    const std::uint32_t err =
        plat::io_connect(fd, reinterpret_cast<const sockaddr*>(&target), tlen, &m_connect->ov);
    if (err != 0) {
      releaseOVERLAPPED(m_connect);
      Raise(Wsa(MakeXEvent("ZypeerConWsa::Connect")->Message(L"ConnectEx() failed\n"), err));
    }
  } catch (Zypevent* e) {
    Drop(e);
  }
  return false;
}

// --- ending ----------------------------------------------------------------------------------

void ZypeerConWsa::Drop(Zypevent* event) {
  {
    std::lock_guard<std::mutex> hold(m_eventLock);
    // An accept may have finished without AcceptSpawn having run. Taking the socket over first and
    // then closing it keeps that descriptor from leaking. The lock is released before the base
    // Drop runs.
    TakeAcceptedSocket();
    CloseAcceptSocket();
  }
  m_peerTrust.store(-1, std::memory_order_release);  // a restarted link may reuse the descriptor
  ZypeerCon::Drop(event);
}

int ZypeerConWsa::OnClose() {
  {
    std::lock_guard<std::mutex> hold(m_eventLock);
    if (GetFileHandle() >= 0) {
      plat::io_close(int(GetFileHandle()));
      // Back to -1 so that the next Listen or Connect opens a new socket instead of returning
      // early on the old number.
      SetFileHandle(-1);
    }
    SetAssociated(false);
    // As in Drop, a socket that was accepted but never handed to a link is closed here.
    TakeAcceptedSocket();
    CloseAcceptSocket();
  }
  if (GetMode() == ZypeerCon_Accept) Destroy();
  return ZypeerCon::OnClose();
}

// --- diagnostics -------------------------------------------------------------------------------

QevmsgField ZypeerConWsa::Serialise(const wchar_t* name) const {
  // A given name becomes the node's name and the class tag its value, which replaces the
  // connection id. Without a name, the class tag is the node's name and the id its value.
  const bool named = name && *name;
  QevmsgField tree(named ? name : L"{ZypeerConWsa}", QevmsgData(GetZypconID()));
  if (named) tree.SetData(QevmsgData(L"{ZypeerConWsa}"));
  QevmsgField_SERIALISE(tree, L"IPaddress", QevmsgData(m_host), 1, L"Allocated IP connection address");
  QevmsgField_SERIALISE(tree, L"IPort", QevmsgData(std::uint32_t(GetIPort())), 1, L"Allocated IP port");
  QevmsgField_SERIALISE(tree, L"Family", QevmsgData(std::int32_t(m_family)), 1,
                        L"Address family opened - refer ZypeerConFamily_e.  0 IPv4, 1 IPv6, 2 dual");
  QevmsgField_SERIALISE(tree, L"ListenScope", QevmsgData(std::int32_t(m_scope)), 1,
                        L"Interfaces the SERVICE binds - refer ZypeerConScope_e");
  QevmsgField_SERIALISE(tree, L"ListenAddress", QevmsgData(m_listenAddress), 1,
                        L"Nominated bind interface, ZypeerConScope_Address only");
  QevmsgField_SERIALISE(tree, L"AcceptPrefixes", QevmsgData(std::uint32_t(AcceptPrefixCount())), 1,
                        L"Accept allow-list rules - 0 admits any source");
  // The base class fields go in as a nested, unnamed node after this class's own.
  tree.r_Desc().PushBack(ZypeerCon::Serialise(nullptr));
  return tree;
}

// Snapshot of the members for diagnostics; MakeXEvent attaches it to each error event as "this".
// The base fields come first here, and both descriptors are shown, with -1 meaning none.
QevmsgField ZypeerConWsa::SetZypeventFParams(const wchar_t* name) const {
  QevmsgField tree(name ? name : L"ZypeerConWsa", QevmsgData(GetZypconID()));
  tree.r_Desc().PushBack(ZypeerCon::SetZypeventFParams(L"ZypeerCon"));
  tree.r_Desc().PushBack(L"m_oSocket", QevmsgData(std::int32_t(GetFileHandle())));
  tree.r_Desc().PushBack(L"m_oSocketAccept", QevmsgData(std::int32_t(m_acceptFd)));
  tree.r_Desc().PushBack(L"m_sIPaddress", QevmsgData(m_host));
  tree.r_Desc().PushBack(L"m_nIPort", QevmsgData(std::uint32_t(GetIPort())));
  tree.r_Desc().PushBack(L"m_eFamily", QevmsgData(std::int32_t(m_family)));
  tree.r_Desc().PushBack(L"m_eListenScope", QevmsgData(std::int32_t(m_scope)));
  tree.r_Desc().PushBack(L"m_sListenAddress", QevmsgData(m_listenAddress));
  tree.r_Desc().PushBack(L"AcceptPrefixes", QevmsgData(std::uint32_t(AcceptPrefixCount())));
  return tree;
}
