// ZypeerCon: trust classes, key exchange, login and the message gates.
//
// Everything here runs on the pump thread handling the connection's receive or send completion,
// or its CONNECT, ACCEPT, LOGIN and LOGINACK notices. The hub's security methods take the hub lock
// for each call. An inbound refusal deletes the message and throws; the pump then drops the link.
#include <cstring>
#include <cwchar>
#include <vector>

#include "peer/connections/zypeercon.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/zypeerhub.h"
#include "peer/core/zypeermsg.h"
#include "peer/core/zypeertarget.h"
#include "peer/security/zypseal.h"
#include "peer/core/raise.h"

namespace {

// Labels both ends of a link must agree on.
constexpr char kSessionLabel[] = "Zyp-session-v1";  // 14 bytes
// sizeof counts the terminating NUL, so the array is 15 bytes and the label 14. KeyXDerive passes
// the same sizeof minus one, which keeps the NUL out of the key derivation.
static_assert(sizeof kSessionLabel - 1 == 14);

// Bytes a sealed body has beyond its plain text, as OpenAppMsgInbound counts them: a 200-byte
// sealed body gets a 35-byte plain buffer, and a body of 165 bytes or fewer is refused.
constexpr std::uint64_t kSealOverhead = 165;
// Spare space SealAppMsgOutbound adds to the body size for SealFor's output, so a 100-byte body
// gets an 810-byte buffer. The length really used comes back separately.
constexpr std::uint64_t kSealRoom = 710;
constexpr wchar_t kDropped[] = L"Connection dropped out";

bool AuthNameIs(const ZypeerMsg* msg, const wchar_t* name) {
  // A null message or a message without a name matches nothing, so callers need not test for
  // either first.
  const wchar_t* n = msg ? msg->c_name() : nullptr;
  return n && std::wcscmp(n, name) == 0;
}

// Null and empty both count as "not given" throughout these methods.
bool Set(const wchar_t* a) { return a && *a; }

// a is at or below b: equal, or b followed by a dot and more hops (Zypaddr::IsRable, without a copy of b:
// every application message received passes here).
// n: the length of b.
bool AtOrBelow(const wchar_t* a, const wchar_t* b, std::size_t n) {
  // An empty b must fail here, because comparing zero characters would succeed for any a.
  if (!Set(a) || !Set(b)) return false;
  // a[n] is read only after the first n characters matched, so a is known to be at least n long.
  // With b "a.b" (n = 3), "a.b.c" passes on the dot at a[3], while "a.bc" fails on the c.
  return std::wcsncmp(a, b, n) == 0 && (a[n] == L'\0' || a[n] == L'.');
}
// b is tested before wcslen, which must not be given a null pointer.
bool AtOrBelow(const wchar_t* a, const wchar_t* b) { return Set(b) && AtOrBelow(a, b, std::wcslen(b)); }

// Link-level messages: never sealed or attested end to end (the key-exchange pair travels in
// clear and names no distant target).
bool IsFrameworkName(const ZypeerMsg* msg) {
  return AuthNameIs(msg, L"ZypmsgLogin") || AuthNameIs(msg, L"ZypmsgLoginAck") || AuthNameIs(msg, L"ZypmsgCypherEx") ||
         AuthNameIs(msg, L"ZypmsgKeyX") || AuthNameIs(msg, L"ZypmsgKeyXAck");
}

using zypeer::Raise;

// Wipes a secret buffer however the scope is left.
struct Wiped {
  std::uint8_t bytes[32] = {};
  // KeyXDerive also wipes its buffers as soon as it is done with them; the destructor covers the
  // paths that leave by an exception.
  ~Wiped() { zypcng::SecureWipe(bytes, sizeof bytes); }
};

}  // namespace

// --- trust ----------------------------------------------------------------------------------

std::int32_t ZypeerCon::EffectiveTrust() const {
  const std::int32_t cls = TrustClass();
  const std::int32_t floor = GetTrustFloor();
  // The floor acts as a cap, since the lower value wins: class 3 with a floor of 1 gives 1.
  return cls < floor ? cls : floor;
}

void ZypeerCon::DemoteTrust(std::int32_t trust) {
  std::int32_t cur = m_trustFloor.load(std::memory_order_acquire);
  // The stored value can only go down. A failed exchange reloads cur, and the loop ends once the
  // stored value is already at or below trust. If two threads demote 3 to 1 and to 2 at once, the
  // result is 1 in either order.
  while (trust < cur && !m_trustFloor.compare_exchange_weak(cur, trust, std::memory_order_acq_rel)) {
  }
}

ZypeerHub* ZypeerCon::GetAuthHub() const {
  if (m_owner == nullptr) return nullptr;
  // The owner may be the hub itself; otherwise it is asked for its hub.
  if (auto* hub = dynamic_cast<ZypeerHub*>(m_owner)) return hub;
  try {
    return m_owner->GetZypeerHub();
  } catch (Zypevent* e) {
    // A failed lookup is reported as "no hub" instead of an exception. Callers must decide what
    // that means: AuthGateInbound refuses the login, while KeyXWanted and the seal and relay
    // methods take it as nothing being required.
    e->Cancel(false);
    return nullptr;
  }
}

std::int32_t ZypeerCon::TrustFenceFloor() const {
  ZypeerHub* hub = GetAuthHub();
  // Without a hub there is no fence, and TrustFenceRefusesClass reads 0 as exactly that.
  return hub ? hub->GetRequiredTrust() : 0;
}

bool ZypeerCon::TrustFenceRefusesClass(std::int32_t trust) const {
  const std::int32_t fence = TrustFenceFloor();
  if (fence < 1) return false;
  const std::int32_t floor = GetTrustFloor();
  // The class asked about is capped by the floor before it is compared, as in EffectiveTrust. With
  // a fence of 2 and a floor of 1, even class 3 is refused, because 1 is below 2.
  return (trust < floor ? trust : floor) < fence;
}

// True means the hub requires authentication in general but has loosened it for this link's class.
// False is also the answer when there is no hub or no requirement, so it does not by itself mean
// that a handshake is needed; KeyXWanted tests both.
bool ZypeerCon::AuthLinkRelaxed() const {
  ZypeerHub* hub = GetAuthHub();
  if (hub == nullptr || !hub->IsAuthRequired()) return false;
  return hub->GetLinkPolicy(static_cast<ZypeerConTrust_e>(EffectiveTrust())) != ZypeerLinkPolicy_Full;
}

std::wstring ZypeerCon::GetAuthPeer() const {
  // The name is copied out under the lock because the login gates and ForgetEndedLink may change
  // it on another pump thread.
  std::lock_guard<std::mutex> hold(m_authPeerLock);
  return m_authPeer;
}

// Callers pass buffers that end with the call, such as the vector in LoginSend, so a queued
// message must not depend on data staying alive.
void ZypeerCon::SendFramework(const wchar_t* name, const void* data, unsigned int size) {
  const std::wstring self = GetIoHubAddress();
  // The link's own key exchange and login go past the queue's cap: without them nothing leaves.
  Enqueue(new ZypeerMsg(self.c_str(), GetZypaddress().c_str(), name, data, size), 0);
}

// --- key exchange ---------------------------------------------------------------------------

bool ZypeerCon::KeyXWanted() const {
  ZypeerHub* hub = GetAuthHub();
  // The requirement has to be tested next to AuthLinkRelaxed, which also returns false when the
  // hub requires nothing.
  return hub && hub->IsAuthRequired() && !AuthLinkRelaxed();
}

namespace {
// own64 must have room for 64 bytes, the size KeyXOnRequest and KeyXOnAck demand from the peer. If
// either step fails the key is destroyed and null returned, so callers store a key only when its
// public half is ready to send.
std::unique_ptr<zypcng::EcdhP256> MakeEphemeral(std::uint8_t* own64) {
  auto key = std::make_unique<zypcng::EcdhP256>();
  if (!key->Generate() || !key->ExportPublic(own64)) return nullptr;
  return key;
}
}  // namespace

void ZypeerCon::ForgetEndedLink(bool takeDropMark) {
  // A link that dropped mid-exchange leaves its ephemeral key behind: kept, it would stop the next
  // exchange from starting. Only the login takes the mark: a drop between the login and its
  // exchange then still counts for the next login.
  const bool dropped = takeDropMark && m_linkEnded.exchange(false, std::memory_order_acq_rel);
  // Without a drop mark, state is cleared only for an exchange that finished and whose cipher is
  // no longer active. An exchange still under way, or a link whose cipher is working, is left
  // alone.
  if (!dropped && (!m_keyXDone || IsCypherActive())) return;
  m_ephemeral.reset();
  zypcng::SecureWipe(m_ownPoint, sizeof m_ownPoint);
  zypcng::SecureWipe(m_peerPoint, sizeof m_peerPoint);
  zypcng::SecureWipe(m_binding.bytes, sizeof m_binding.bytes);
  zypcng::SecureWipe(m_loginNonce, sizeof m_loginNonce);
  m_bindingPresent = false;
  m_keyXDone = false;
  m_initiator = false;
  m_nonceHeld = false;
  // From here on, everything the previous login proved is forgotten: the token length to strip
  // goes back to zero and the authenticated name is cleared, so neither can carry over to a new
  // peer.
  m_authStrip.store(0, std::memory_order_release);
  std::lock_guard<std::mutex> hold(m_authPeerLock);
  m_authPeer.clear();
}

void ZypeerCon::KeyXBegin() {
  ForgetEndedLink(false);
  // A key still held means a request is already out. A second one would replace m_ownPoint, and
  // the answer to the first would then no longer fit.
  if (m_ephemeral) return;
  std::unique_ptr<zypcng::EcdhP256> key = MakeEphemeral(m_ownPoint);
  if (!key) Raise(MakeConEvent(L"ZypeerCon::KeyXBegin")->Message(L"Could not generate an ephemeral key pair"));
  m_ephemeral = std::move(key);
  // Key and role are stored before the request is queued, because the answer may be read on
  // another pump thread and KeyXOnAck needs both.
  m_initiator = true;
  SendFramework(L"ZypmsgKeyX", m_ownPoint, sizeof m_ownPoint);
}

// Answering side of the exchange: it checks the request, makes its own key pair, sends its public
// point back and derives the session key at once, since it then holds both points.
void ZypeerCon::KeyXOnRequest(const ZypeerMsg* msg) {
  const wchar_t* module = L"ZypeerCon::KeyXOnRequest";
  // AuthLinkRelaxed is false on a hub that requires no authentication at all, so such a hub still
  // answers the exchange; only a link loosened by policy is refused.
  if (AuthLinkRelaxed())
    Raise(MakeConEvent(module)
              ->Message(L"Peer opened a key agreement on a link this hub has relaxed (trust class %d)",
                        int(EffectiveTrust()))
              ->Advice(L"The peer's hub requires the handshake on this class and this one does not, so the two ends "
                       L"would disagree about whether there is a channel")
              ->Advice(L"SetLinkPolicy(class, ZypeerLinkPolicy_Open) on the peer as well, or ZypeerLinkPolicy_Full here")
              ->Advice(kDropped));
  // A held key can also come from KeyXBegin, so a request that crosses one sent from this side is
  // refused too. Only one end may open the exchange.
  if (m_keyXDone || m_ephemeral)
    Raise(MakeConEvent(module)->Message(L"Duplicate key exchange request on one connection")->Advice(kDropped));
  // The size must be exactly 64 because the copy below takes 64 bytes unconditionally. A null
  // message is reported as -1 bytes.
  if (msg == nullptr || msg->DataSize() != 64)
    Raise(MakeConEvent(module)
              ->Message(L"Key exchange request is %d bytes, expected %u", msg ? int(msg->DataSize()) : -1, 64u)
              ->Advice(kDropped));
  std::memcpy(m_peerPoint, msg->Data(), 64);
  std::unique_ptr<zypcng::EcdhP256> key = MakeEphemeral(m_ownPoint);
  if (!key) Raise(MakeConEvent(module)->Message(L"Could not generate an ephemeral key pair"));
  m_ephemeral = std::move(key);
  m_initiator = false;
  // Queued before the cipher is installed; the codec sends the two key-exchange names in clear.
  SendFramework(L"ZypmsgKeyXAck", m_ownPoint, sizeof m_ownPoint);
  KeyXDerive();
}

void ZypeerCon::KeyXOnAck(const ZypeerMsg* msg) {
  const wchar_t* module = L"ZypeerCon::KeyXOnAck";
  // An answer is accepted only between KeyXBegin and the end of KeyXDerive: there must be a key of
  // our own, and the exchange must not be finished yet.
  if (m_keyXDone || !m_ephemeral)
    Raise(MakeConEvent(module)->Message(L"Key exchange acknowledgement without a request")->Advice(kDropped));
  if (msg == nullptr || msg->DataSize() != 64)
    Raise(MakeConEvent(module)
              ->Message(L"Key exchange acknowledgement is %d bytes, expected %u", msg ? int(msg->DataSize()) : -1, 64u)
              ->Advice(kDropped));
  std::memcpy(m_peerPoint, msg->Data(), 64);
  KeyXDerive();
  // Login parked its data while the exchange ran. It is sent only now, when the cipher is
  // installed and the channel binding is ready for the signature.
  if (m_loginPending) {
    m_loginPending = false;
    // The flag is cleared and the buffer moved out before sending, so a throw in LoginSend cannot
    // leave the login parked to be sent again. The local pointer keeps the bytes alive until
    // LoginSend returns. A login without data is parked as the flag alone, with a null buffer and
    // size 0.
    std::unique_ptr<std::uint8_t[]> held = std::move(m_pendingLogin);
    const std::uint32_t size = m_pendingLoginSize;
    m_pendingLoginSize = 0;
    LoginSend(held.get(), size);
  }
}

// Both ends run this with mirrored inputs and must reach the same key: raw ECDH secret, then a
// hash over both public points, then HKDF over the two with the session label. m_keyXDone is set
// last, so an exception at any step leaves the exchange unfinished and AuthGateInbound will not
// accept a login that needs it.
void ZypeerCon::KeyXDerive() {
  const wchar_t* module = L"ZypeerCon::KeyXDerive";
  Wiped raw;
  if (!m_ephemeral || !m_ephemeral->DeriveRawSecret(m_peerPoint, raw.bytes))
    Raise(MakeConEvent(module)->Message(L"ECDH key agreement failed")->Advice(kDropped));
  // The initiator's point comes first at both ends. With initiator A and responder B, A hashes own
  // then peer and B hashes peer then own, and both get A, B. Ordering by "own first" would give
  // the ends different hashes and so different keys.
  const std::uint8_t* first = m_initiator ? m_ownPoint : m_peerPoint;
  const std::uint8_t* second = m_initiator ? m_peerPoint : m_ownPoint;
  if (!zypauth::KeyXBindingHash(first, second, m_binding.bytes))
    Raise(MakeConEvent(module)->Message(L"Could not compute the channel binding"));
  m_bindingPresent = true;
  Wiped session;
  const bool derived = zypcng::HkdfSha256(raw.bytes, sizeof raw.bytes, m_binding.bytes, sizeof m_binding.bytes,
                                          kSessionLabel, sizeof kSessionLabel - 1, session.bytes,
                                          sizeof session.bytes);
  // The raw secret is wiped before the result is tested, so it is gone on success and on failure
  // alike.
  zypcng::SecureWipe(raw.bytes, sizeof raw.bytes);
  if (!derived) Raise(MakeConEvent(module)->Message(L"Session key derivation failed"));
  auto cipher = std::make_unique<ZypeerioGcm>();
  try {
    // Key and last argument are the same at both ends; the 1 or 0 for the role is the one value
    // that differs between them.
    cipher->SetKey(session.bytes, ZypeerioGcm::kKeySize, m_initiator ? 1 : 0, 0);
  } catch (Zypevent*) {
    zypcng::SecureWipe(session.bytes, sizeof session.bytes);
    throw;
  }
  zypcng::SecureWipe(session.bytes, sizeof session.bytes);
  // Tested while the unique_ptr still owns the cipher, so the exception frees it.
  if (!m_codec) Raise(MakeConEvent(module)->Message(L"No Zypeerio to install the session cypher on"));
  {
    // The sender reads the codec's cipher under this lock.
    std::lock_guard<std::mutex> hold(m_sendLock);
    // release() gives up ownership, so from here the codec is responsible for the cipher.
    m_codec->PostZypcrypto(cipher.release());
  }
  // Installing a cipher does not prove that the transport uses it. A link that leaves the process
  // must report the cipher as active, or it is dropped here instead of carrying on in clear.
  if (LeavesProcess() && !IsCypherActive())
    Raise(MakeConEvent(module)
              ->Message(L"Session cypher installed on a transport that leaves this process and does not consult it")
              ->Advice(L"This connection's Zypeerio subclass overrides SendZypeerMsg/RecvZypeerMsg and calls neither hook")
              ->Advice(L"Route it through the base class, or RequireAuth(false) and mean it")
              ->Advice(kDropped));
  m_keyXDone = true;
}

// --- login ----------------------------------------------------------------------------------

namespace {
bool InNotice(std::uint16_t code, std::uint16_t alt = 0) {
  // An alt of 0 means that no second notice is allowed, which is how OnLogin and the
  // acknowledgement handlers call it.
  return CheckZypmsgPumpState(zypmsg::kKindCon, code) || (alt && CheckZypmsgPumpState(zypmsg::kKindCon, alt));
}
}  // namespace

// Starts a login from a CONNECT or ACCEPT notice. If the hub wants a key exchange and none is
// finished, the login data is parked, the exchange is opened and KeyXOnAck sends the login later;
// otherwise it goes out at once.
void ZypeerCon::Login(const wchar_t* address, const void* data, unsigned int size) {
  if (!InNotice(zypcon::kConnect, zypcon::kAccept))
    Raise(MakeConEvent(L"ZypeerCon::Login")
              ->SetFParam(L"strThatZypaddr", QevmsgData(address ? address : L""))
              ->SetFParam(L"iSize", QevmsgData(std::uint32_t(size)))
              ->Message(L"Requires ON_ZypeerCon_CONNECT, ACCEPT handler state")
              ->Advice(L"Bug (SNHappen)"));
  if (Set(address)) SetZypaddress(address);
  // This must come before the m_keyXDone test below. Left over from a dropped link, that flag
  // would make the new link skip its own exchange.
  ForgetEndedLink(true);
  if (KeyXWanted() && !m_keyXDone) {
    m_pendingLogin.reset();
    m_pendingLoginSize = 0;
    if (data && size) {
      // The data is copied because the caller's buffer may be gone when the answer arrives. Any
      // login parked earlier has been discarded just above, so the latest one wins.
      m_pendingLogin.reset(new std::uint8_t[size]);
      std::memcpy(m_pendingLogin.get(), data, size);
      m_pendingLoginSize = size;
    }
    // Set before the request leaves, since KeyXOnAck may run on another pump thread and look at
    // the flag right away.
    m_loginPending = true;
    KeyXBegin();
    return;
  }
  LoginSend(data, size);
}

void ZypeerCon::LoginSend(const void* data, unsigned int size) {
  ZypeerHub* hub = GetAuthHub();
  // Signing depends on the hub being able to sign, not on it requiring authentication, so a hub
  // with a key signs even where it asks nothing of its peers. On a relaxed link the login goes out
  // plain.
  if (hub && hub->CanAuthSign() && !AuthLinkRelaxed()) {
    // The token comes first and the application's data follows it. A null data pointer adds
    // nothing, whatever size says.
    std::vector<std::uint8_t> out(zypauth::kLoginTokenSize + (data ? size : 0));
    std::uint8_t nonce[16];
    const std::wstring self = GetIoHubAddress();
    const zypauth::AuthResult r = hub->AuthBuildLogin(self.c_str(), GetZypaddress().c_str(), out.data(),
                                                      zypauth::kLoginTokenSize, nonce, GetBindingHash());
    if (r != zypauth::AuthOk)
      Raise(MakeConEvent(L"ZypeerCon::LoginSend")
                ->Message(L"Could not sign the login: %hs", zypauth::AuthResultText(r))
                ->Advice(L"Identity key loaded with SetIdentity()?"));
    // The nonce is kept before the login is queued: AuthVerifyAck needs it to match the
    // acknowledgement to this login, and AuthGateInbound refuses an acknowledgement when none is
    // held.
    std::memcpy(m_loginNonce, nonce, sizeof nonce);
    m_nonceHeld = true;
    if (data && size) std::memcpy(out.data() + zypauth::kLoginTokenSize, data, size);
    SendFramework(L"ZypmsgLogin", out.data(), unsigned(out.size()));
    return;
  }
  SendFramework(L"ZypmsgLogin", data, size);
}

void ZypeerCon::SetIFaddrs(const wchar_t* thisAddr, const wchar_t* thatAddr) {
  std::lock_guard<std::mutex> hold(m_ifLock);
  // A null or empty argument keeps the stored address, which lets OnLoginAckMapped pass on a
  // half-filled pair. Both are set under one lock.
  if (Set(thisAddr)) m_thisIF = thisAddr;
  if (Set(thatAddr)) m_thatIF = thatAddr;
}

std::wstring ZypeerCon::GetThisIFaddr() const {
  std::lock_guard<std::mutex> hold(m_ifLock);
  return m_thisIF;
}

std::wstring ZypeerCon::GetThatIFaddr() const {
  std::lock_guard<std::mutex> hold(m_ifLock);
  return m_thatIF;
}

void ZypeerCon::Login_Fractal(const wchar_t* thisAddr, const wchar_t* thatAddr, const void* data,
                              unsigned int size) {
  if (!InNotice(zypcon::kConnect, zypcon::kAccept))
    Raise(MakeConEvent(L"ZypeerCon::Login_Fractal")
              ->SetFParam(L"strThisZypaddr1", QevmsgData(thisAddr ? thisAddr : L""))
              ->SetFParam(L"strThatZypaddr1", QevmsgData(thatAddr ? thatAddr : L""))
              ->SetFParam(L"iSize", QevmsgData(std::uint32_t(size)))
              ->Message(L"Requires ON_ZypeerCon_CONNECT, ACCEPT handler state")
              ->Advice(L"Bug (SNHappen)"));
  // Addresses and mapping are in place before the login is queued, so an early reply already finds
  // them. This login opens no key exchange and carries no token; AuthGateInbound refuses mapped
  // links where authentication is wanted.
  SetIFaddrs(thisAddr, thatAddr);
  SetIFaddrTransform(ZypeerIDmap_FRACTAL);
  SendFramework(L"ZypmsgLogin", data, size);
}

void ZypeerCon::OnLogin(const wchar_t* address) {
  const wchar_t* module = L"ZypeerCon::OnLogin";
  auto event = [&] { return MakeConEvent(module)->SetFParam(L"oThatZypaddr", QevmsgData(address ? address : L"")); };
  if (!InNotice(zypcon::kLogin))
    Raise(event()->Message(L"Requires ON_ZypeerCon_LOGIN handler state\nADVICE\t: Bug (SNHappen)"));
  CancelLoginDeadline();
  // The peer's address may come from the argument or from an earlier login step, but one of them
  // must supply it.
  if (!Set(address) && GetZypaddress().empty()) Raise(event()->Message(L"Null remote Zypaddr[%s]", GetZypaddress().c_str()));
  // The text names the local hub, which must have an address to answer the login (LoginAck);
  // an accepted connection has no address of its own until this login gives it one.
  if (GetIoHubAddress().empty()) Raise(event()->Message(L"Null local ZypmsgHub address"));
  // The domain test comes before SetZypaddress, so an address outside the domain is never stored
  // on the connection. A null domain sets no limit.
  if (Set(address) && !m_domain.IsNull() && !m_domain.IsMapped(address))
    Raise(event()->Message(L"Login Zypaddr[%s] is not within domain [%s]", address, m_domain.c_wstr()));
  if (Set(address)) SetZypaddress(address);
  SetState(ZypeerConState::kLoggedIn, 0);
  if (m_unit) m_unit->LoggedIn();  // no longer counts against its source's unauthenticated share
}

// Accepts the peer's login and answers it. The address given, if any, becomes the peer's address;
// the answer is signed when a login nonce is held and the hub can sign. Failures throw, so the
// return value is 1 whenever the method returns.
int ZypeerCon::LoginAck(const wchar_t* address, const void* data, unsigned int size) {
  const wchar_t* module = L"ZypeerCon::LoginAck";
  auto event = [&] {
    return MakeConEvent(module)
        ->SetFParam(L"oThatZypaddr", QevmsgData(address ? address : L""))
        ->SetFParam(L"iSize", QevmsgData(std::uint32_t(size)))
        ->Group(L"Zyp");
  };
  const std::wstring hubAddr = GetIoHubAddress();
  if (!Set(address) && GetZypaddress().empty())
    Raise(event()->Message(L"Remote hub has null Zypaddr")->Advice(L"ZypeerCon=[%s->null]", hubAddr.c_str()));
  if (hubAddr.empty())
    Raise(event()->Message(L"Local hub has null Zypaddr")->Advice(L"ZypeerCon=[null->%s]", GetZypaddress().c_str()));
  // An accepting connection may give the peer a new address here, which is why the swap test below
  // really concerns the other modes.
  if (GetMode() == ZypeerCon_Accept && Set(address) && !GetZypaddress().empty()) SetZypaddress(address);
  // Outside accept mode a known peer address cannot be changed: holding "a.b" and being given
  // "a.c" throws. The exception is a connection whose stored address is still the local hub's own.
  if (Set(address) && !GetZypaddress().empty() && GetZypaddress() != address && GetZypaddress() != hubAddr)
    Raise(event()->Message(L"Attempt to swap ZypeerID's from [%s] to [%s]", GetZypaddress().c_str(), address));
  if (Set(address)) SetZypaddress(address);
  ZypeerHub* hub = GetAuthHub();
  // The nonce came from the peer's verified login and goes into the signed answer, so the peer can
  // tell which login is being acknowledged. Without one the plain branch is taken.
  if (m_nonceHeld && hub && hub->CanAuthSign()) {
    std::vector<std::uint8_t> out(zypauth::kAckTokenSize + (data ? size : 0));
    const zypauth::AuthResult r = hub->AuthBuildAck(hubAddr.c_str(), GetZypaddress().c_str(), m_loginNonce, out.data(),
                                                    zypauth::kAckTokenSize, GetBindingHash());
    if (r != zypauth::AuthOk)
      Raise(MakeConEvent(module)
                ->Message(L"Could not sign the login acknowledgement: %hs", zypauth::AuthResultText(r))
                ->Advice(L"Identity key loaded with SetIdentity()?"));
    if (data && size) std::memcpy(out.data() + zypauth::kAckTokenSize, data, size);
    // Logged in before the acknowledgement leaves: the peer may answer it at once, and that answer
    // may be read on another pump thread (a failed send drops the link, and the bit with it).
    SetState(ZypeerConState::kLoggedIn, 0);
    SendFramework(L"ZypmsgLoginAck", out.data(), unsigned(out.size()));
  } else {
    SetState(ZypeerConState::kLoggedIn, 0);
    SendFramework(L"ZypmsgLoginAck", data, size);
  }
  return 1;
}

void ZypeerCon::OnLoginAck(const wchar_t* thisAddr, const wchar_t* thatAddr) {
  const wchar_t* module = L"ZypeerCon::OnLoginAck";
  auto event = [&] {
    return MakeConEvent(module)
        ->SetFParam(L"oThisZypaddr", QevmsgData(thisAddr ? thisAddr : L""))
        ->SetFParam(L"oThatZypaddr", QevmsgData(thatAddr ? thatAddr : L""));
  };
  if (!InNotice(zypcon::kLoginAck))
    Raise(event()->Message(L"Requires ON_ZypeerCon_LOGINACK handler state")->Advice(L"Bug (SNHappen)"));
  // The mapping chosen before the acknowledgement decides who handles it. On the unmapped path
  // below, thatAddr serves only the error texts.
  const std::uint32_t idmap = GetIFaddrTransform();
  if (idmap == ZypeerIDmap_STATIC) return OnLoginAck_Static(thisAddr, thatAddr);
  if (idmap == ZypeerIDmap_FRACTAL) return OnLoginAck_Fractal(thisAddr, thatAddr);
  if (idmap != 0) Raise(event()->Message(L"Unknown interface mapping (%i)", int(idmap))->Advice(L"Bug (SNHappen)"));
  const std::wstring hubAddr = GetIoHubAddress();
  if (!Set(thisAddr) && hubAddr.empty())
    Raise(event()->Message(L"Local ZypeerHub has null Zypaddr[%s]", hubAddr.c_str()));
  // The acknowledgement may name this hub only if it has no address yet, or repeat the one it has.
  // A different name throws, so a peer cannot rename a hub that is already addressed.
  if (Set(thisAddr) && !hubAddr.empty() && hubAddr != thisAddr)
    Raise(event()->Message(L"Attempt to swap Zypaddr's from [%s] to [%s]", hubAddr.c_str(), thisAddr));
  if (Set(thisAddr) && hubAddr.empty())
    if (ZypeerHub* hub = GetAuthHub()) hub->SetZypaddrHub(thisAddr);
  SetState(ZypeerConState::kLoggedIn, 0);
}

// The mapped acknowledgements differ only in the mapping they install.
void ZypeerCon::OnLoginAckMapped(const wchar_t* module, std::uint32_t style, const wchar_t* thisAddr,
                                 const wchar_t* thatAddr) {
  auto event = [&] {
    return MakeConEvent(module)
        ->SetFParam(L"oThisZypaddr1", QevmsgData(thisAddr ? thisAddr : L""))
        ->SetFParam(L"oThatZypaddr1", QevmsgData(thatAddr ? thatAddr : L""));
  };
  if (!InNotice(zypcon::kLoginAck))
    Raise(event()->Message(L"Requires ON_ZypeerCon_LOGINACK handler state")->Advice(L"Bug (SNHappen)"));
  const std::uint32_t idmap = GetIFaddrTransform();
  // A mapping of 0 means none was chosen, so this acknowledgement installs its own style. The same
  // style again is accepted; a different one throws.
  if (idmap != 0 && idmap != style)
    Raise(event()
              ->Message(L"Incompatible interface address styles (%i vs %i)", int(idmap), int(style))
              ->Advice(L"Bug (SNHappen)"));
  const std::wstring thisIF = GetThisIFaddr(), thatIF = GetThatIFaddr();
  // For both addresses either the acknowledgement or an earlier call must supply a value. The two
  // tests come before SetIFaddrs, so a refused acknowledgement leaves the stored pair as it was.
  if (!Set(thisAddr) && thisIF.empty())
    Raise(event()->Message(L"Remotely assigned this Zypaddr[%s] is null", thisIF.c_str()));
  if (!Set(thatAddr) && thatIF.empty())
    Raise(event()->Message(L"Remotely assigned that Zypaddr[%s] is null", thatIF.c_str()));
  SetIFaddrs(thisAddr, thatAddr);
  SetIFaddrTransform(style);
  SetState(ZypeerConState::kLoggedIn, 0);
}

void ZypeerCon::OnLoginAck_Static(const wchar_t* thisAddr, const wchar_t* thatAddr) {
  OnLoginAckMapped(L"ZypeerCon::OnLoginAck_Static", ZypeerIDmap_STATIC, thisAddr, thatAddr);
}

void ZypeerCon::OnLoginAck_Fractal(const wchar_t* thisAddr, const wchar_t* thatAddr) {
  OnLoginAckMapped(L"ZypeerCon::OnLoginAck_Fractal", ZypeerIDmap_FRACTAL, thisAddr, thatAddr);
}

// Rewrites source and destination between the local addresses and those used on the link. A
// nonzero direction is inbound, ending in the peer's address and this hub's; zero is outbound,
// ending in the interface pair. STATIC overwrites the addresses, while FRACTAL stacks them so the
// originals can come back.
void ZypeerCon::PerformIFaddrTransform(int direction, ZypeerMsg* msg) {
  const std::uint32_t idmap = GetIFaddrTransform();
  if (msg == nullptr || idmap == ZypeerIDmap_NONE) return;
  const std::wstring hubAddr = GetIoHubAddress();
  const std::wstring thisIF = GetThisIFaddr(), thatIF = GetThatIFaddr();
  if (idmap == ZypeerIDmap_STATIC) {
    if (direction) {
      msg->SetSource(GetZypaddress().c_str());
      msg->SetDestin(hubAddr.c_str());
    } else {
      msg->SetSource(thisIF.c_str());
      // The message's own mapped address, if it has one, takes precedence over the link's default
      // destination.
      const wchar_t* map = msg->GetConmap();
      msg->SetDestin(Set(map) ? map : thatIF.c_str());
    }
  } else if (idmap == ZypeerIDmap_FRACTAL) {
    QevmsgField src = msg->r_Source();
    QevmsgField dst = msg->r_Destin();
    if (direction) {
      // Inbound removes one layer, the one an outbound push at the other end added, and so
      // uncovers the address beneath. An address that was never stacked is replaced with the
      // link's own, as in STATIC.
      if (src.IsStacked())
        src.r_Stck().Pop();
      else
        msg->SetSource(GetZypaddress().c_str());
      if (dst.IsStacked())
        dst.r_Stck().Pop();
      else
        msg->SetDestin(hubAddr.c_str());
    } else {
      // Outbound puts the interface pair on top and leaves the original addresses underneath.
      src.r_Stck().Push(QevmsgData(thisIF.c_str()));
      dst.r_Stck().Push(QevmsgData(thatIF.c_str()));
    }
  }
  // The wrapped message carries addresses of its own, so it gets the same treatment, repeated
  // inwards until a message is not wrapped.
  if (msg->IsWrapped()) PerformIFaddrTransform(direction, &(*msg)[1]);
}

// --- gates ----------------------------------------------------------------------------------

void ZypeerCon::AuthGateInbound(ZypeerMsg* msg, bool isAck) {
  const wchar_t* module = L"ZypeerCon::AuthGateInbound";
  // The event passed in is built before this body runs, so its text can still read strings that
  // belong to the message deleted here.
  auto refuse = [&](Zypevent* e) {
    delete msg;
    Raise(e);
  };
  ZypeerHub* hub = GetAuthHub();
  // With no hub the requirement is unknown, and unknown is treated as a refusal and not as "not
  // required".
  if (hub == nullptr)
    refuse(MakeConEvent(module)
               ->Message(L"Login on a connection with no governing ZypeerHub: cannot establish whether "
                         L"authentication is required")
               ->Advice(L"PostZypeerCon() before the login sequence")
               ->Advice(kDropped));
  const wchar_t* what = isAck ? L"Login acknowledgement" : L"Login";
  if (KeyXWanted()) {
    if (!m_keyXDone)
      refuse(MakeConEvent(module)
                 ->Message(L"%s arrived with no session key agreement on a hub that requires authentication", what)
                 ->Advice(L"The peer signed without exchanging keys, so its proof names no connection and the wire "
                          L"is in clear")
                 ->Advice(L"RequireAuth(true) on the peer as well, or RequireAuth(false) here and mean it")
                 ->Advice(kDropped));
    // The checks below rely on the message's source, which PerformIFaddrTransform rewrites on a
    // mapped link.
    if (GetIFaddrTransform() != ZypeerIDmap_NONE)
      refuse(MakeConEvent(module)
                 ->Message(L"Authenticated login is not supported with interface address mapping")
                 ->Advice(L"SetIFaddrTransform(ZypeerIDmap_STATIC), or RequireAuth(false)")
                 ->Advice(kDropped));
    const wchar_t* src = msg->GetSource();
    const wchar_t* dst = msg->GetDestin();
    const auto* data = static_cast<const std::uint8_t*>(msg->Data());
    const std::uint64_t size = msg->DataSize();
    // Starting from a failure means that a message without a source or body skips the verification
    // and falls through to the refusal below.
    zypauth::AuthResult r = zypauth::AuthMalformed;
    long skew = 0;
    if (Set(src) && data && size) {
      if (isAck) {
        // An acknowledgement can only be checked against the nonce of a login signed here, so
        // without one it counts as failed.
        r = m_nonceHeld ? hub->AuthVerifyAck(src, dst ? dst : L"", m_loginNonce, data, size, GetBindingHash())
                        : zypauth::AuthBadArgs;
        // The signer must be the hub this side dialled, not merely someone on the allow-list.
        if (r == zypauth::AuthOk && !GetZypaddress().empty() && !AtOrBelow(src, GetZypaddress().c_str()))
          refuse(MakeConEvent(module)
                     ->Message(L"Acknowledged login from [%s] refused: the signer is not the hub dialled [%s]", src,
                               GetZypaddress().c_str())
                     ->Advice(L"The signature is valid - the signer is not the peer this connection was made to")
                     ->Advice(kDropped));
        if (r == zypauth::AuthOk) {
          // The length is published for whoever hands the data on, so the application gets only
          // what follows the token.
          m_authStrip.store(zypauth::kAckTokenSize, std::memory_order_release);
          std::lock_guard<std::mutex> hold(m_authPeerLock);
          m_authPeer = src;
          return;
        }
      } else {
        // The login must name this hub, whatever the frame's destination says.
        const std::wstring own = GetIoHubAddress();
        std::uint8_t nonce[16];
        r = hub->AuthVerifyLogin(src, own.c_str(), data, size, nonce, &skew, GetBindingHash());
        if (r == zypauth::AuthOk) {
          // The peer's nonce is kept for LoginAck, which signs it into the answer.
          std::memcpy(m_loginNonce, nonce, sizeof nonce);
          m_nonceHeld = true;
          m_authStrip.store(zypauth::kLoginTokenSize, std::memory_order_release);
          std::lock_guard<std::mutex> hold(m_authPeerLock);
          m_authPeer = src;
          return;
        }
      }
    }
    // The event is made while the message still exists, because src comes from it.
    Zypevent* e = MakeConEvent(module)->Message(L"%s login from [%s] refused: %hs", isAck ? L"Acknowledged" : L"Claimed",
                                                src ? src : L"", zypauth::AuthResultText(r));
    if (r == zypauth::AuthStale) e->Advice(L"Peer clock is %ld seconds behind this hub", skew);
    refuse(e->Advice(kDropped));
  }
  // Reached only where no handshake is wanted. The login is let through with a warning, and as
  // nothing was verified, no strip length or authenticated name is set.
  if (msg->DataSize() > 2 && zypauth::LooksLikeAuthBlock(msg->Data(), msg->DataSize())) {
    Zypevent* e = Zypevent::MakeEvent(Zypevent::kWarning)->SetFParam(L"this", SetZypeventFParams())->Module_(L"%ls", module);
    if (AuthLinkRelaxed())
      e->Message(L"Peer sent a login auth block on a link this hub has relaxed (trust class %d)", int(EffectiveTrust()))
          ->Advice(L"SetLinkPolicy(class, ZypeerLinkPolicy_Open) on the peer as well, or Full here");
    else
      e->Message(L"Peer sent a login auth block, but this hub does not require authentication")
          ->Advice(L"RequireAuth(true) on this hub, or stop signing on the peer");
    e->Display()->SetLast();
  }
}

// Gate for application messages: the link must be logged in, and the source must be at or below
// the peer's address or pass the relay check. A sealed body for this hub is then opened.
void ZypeerCon::GateAppMsgInbound(ZypeerMsg* msg) {
  const wchar_t* module = L"ZypeerCon::GateAppMsgInbound";
  if (!HasState(ZypeerConState::kLoggedIn)) {
    delete msg;
    Raise(MakeConEvent(module)->Message(L"Application message received before login")->Advice(kDropped));
  }
  // The source read once (again only when it was set here); the address's texts are kept while
  // the link lives, and its length is known.
  const wchar_t* src = msg->GetSource();
  // A sourceless message from an authenticated peer would otherwise pass unchecked.
  if (!Set(src) && IsAuthenticated()) {
    const std::wstring peer = GetAuthPeer();
    if (!peer.empty()) {
      msg->SetSource(peer.c_str());
      src = msg->GetSource();
    }
  }
  const std::wstring& addr = GetZypaddress();
  if (addr.empty() || !Set(src)) return;
  if (!AtOrBelow(src, addr.c_str(), addr.size())) {
    const std::wstring hubAddr = GetIoHubAddress();
    // A source from elsewhere is acceptable only from a peer at or above this hub, which may be
    // relaying. For hub "a.b", peer "a" may pass on a message from "z.q", but peer "a.b.c" may not
    // claim "a.b.d".
    if (AtOrBelow(hubAddr.c_str(), addr.c_str(), addr.size())) {
      GateRelayInbound(msg);
    } else {
      // Copied because src may point into the message deleted on the next line.
      const std::wstring s = src;
      delete msg;
      Raise(MakeConEvent(module)
                ->Message(L"Message source [%s] is not the logged-in identity [%s]", s.c_str(), GetZypaddress().c_str())
                ->Advice(kDropped));
    }
  }
  // The body is opened after the relay check, since VerifyRelay must see it as it arrived and
  // opening replaces it.
  OpenAppMsgInbound(msg);
}

// Returns when the relayed source is accepted or no relay check applies; otherwise it deletes the
// message and throws, so the caller may go on using the message after a normal return.
void ZypeerCon::GateRelayInbound(ZypeerMsg* msg) {
  const wchar_t* module = L"ZypeerCon::GateRelayInbound";
  ZypeerHub* hub = GetAuthHub();
  if (hub == nullptr || !hub->IsRelayAuthRequired()) return;
  auto refuse = [&](Zypevent* e) {
    delete msg;
    Raise(e);
  };
  if (GetIFaddrTransform() != ZypeerIDmap_NONE)
    refuse(MakeConEvent(module)
               ->Message(L"Relay attestation is not supported with interface address mapping")
               ->Advice(L"SetIFaddrTransform(ZypeerIDmap_STATIC), or RequireRelayAuth(false)")
               ->Advice(kDropped));
  const std::wstring src = msg->GetSource() ? msg->GetSource() : L"";
  // The waiver holds only for a link that itself stays in this process: over any other link the
  // claimed source is just the peer's word.
  if (EffectiveTrust() >= ZypeerConTrust_InProcess && hub->IsEndToEndWaivedInProcess() &&
      IsZypmsgHubInProcess(src.c_str()))
    return;
  std::uint64_t attLen = 0;
  const void* att = msg->GetRelayAttest(&attLen);
  zypauth::AuthResult r = zypauth::AuthMalformed;
  wchar_t origin[256] = {};
  long skew = 0;
  const bool attached = att != nullptr && attLen != 0;
  if (attached) {
    // Target, name and body must be the same values AttestBlock signed, including the empty string
    // in place of a null.
    const wchar_t* target = msg->GetScopeOrDestin();
    r = hub->VerifyRelay(src.c_str(), target ? target : L"", msg->c_name() ? msg->c_name() : L"", msg->Data(),
                         msg->DataSize(), static_cast<const std::uint8_t*>(att), attLen, origin, 256, &skew);
  }
  if (r == zypauth::AuthOk) {
    // The buffer is closed at its last character before it is used as a string.
    origin[255] = 0;
    // A valid signature is not enough: the signer may vouch only for itself and what lies below
    // it. Attester "a.b" covers "a.b.c" but not "a.d". An empty origin covers nothing.
    if (origin[0] && AtOrBelow(src.c_str(), origin)) return;
    refuse(MakeConEvent(module)
               ->Message(L"Relayed message source [%s] is not at or below its attester [%s]", src.c_str(), origin)
               ->Advice(L"The signature is valid - the signer is not entitled to that source")
               ->Advice(kDropped));
  }
  Zypevent* e = MakeConEvent(module)->Message(L"Relayed message from [%s] claiming source [%s] refused: %hs",
                                              GetZypaddress().c_str(), src.c_str(), zypauth::AuthResultText(r));
  if (!attached)
    e->Advice(L"No attestation was attached.  The origin must set RequireRelayAuth(true) and hold an identity key");
  else if (r == zypauth::AuthNotListed)
    e->Advice(L"The attesting identity is not in this hub's allow-list");
  else if (r == zypauth::AuthStale)
    e->Advice(L"Origin clock is %ld seconds behind this hub", skew);
  refuse(e->Advice(kDropped));
}

void ZypeerCon::OpenAppMsgInbound(ZypeerMsg* msg) {
  const wchar_t* module = L"ZypeerCon::OpenAppMsgInbound";
  if (!msg->IsSealed()) return;
  ZypeerHub* hub = GetAuthHub();
  if (hub == nullptr) return;
  const std::wstring hubAddr = GetIoHubAddress();
  const wchar_t* dst = msg->GetDestin();
  if (hubAddr.empty() || !Set(dst) || hubAddr != dst) return;  // sealed for another hub: travels on sealed
  const std::wstring src = msg->GetSource() ? msg->GetSource() : L"";
  const std::uint64_t size = msg->DataSize();
  // The sizes are unsigned, so subtracting the overhead from a shorter body would wrap round to a
  // huge buffer size. At 166 bytes, one byte is left for plain text.
  if (size <= kSealOverhead) {
    delete msg;
    Raise(MakeConEvent(module)->Message(L"Sealed body from [%s] is too short to be one", src.c_str())->Advice(kDropped));
  }
  std::vector<std::uint8_t> plain(size - kSealOverhead);
  std::uint64_t got = 0;
  const wchar_t* target = msg->GetScopeOrDestin();
  const std::int32_t r = hub->OpenFrom(src.c_str(), target ? target : L"", static_cast<const std::uint8_t*>(msg->Data()),
                                       size, plain.data(), plain.size(), &got);
  if (r != 0) {
    // The buffer is wiped on failure too, as it may already hold part of the text.
    zypcng::SecureWipe(plain.data(), plain.size());
    delete msg;
    Raise(MakeConEvent(module)
              ->Message(L"Sealed body from [%s] did not open: %hs", src.c_str(), zypseal::SealResultText(r))
              ->Advice(kDropped));
  }
  // The name is copied first because SetData is about to rewrite the message it comes from.
  const std::wstring name = msg->c_name() ? msg->c_name() : L"";
  msg->SetData(name.c_str(), plain.data(), unsigned(got));
  zypcng::SecureWipe(plain.data(), plain.size());
  // The mark must go with the sealed body: left on, it would make a later SealAppMsgOutbound take
  // the plain body for a sealed one and send it as it is.
  msg->ClearSealed();
}

// False means the message must not be sent; true means it may go, either sealed here or because no
// seal is called for. A body that arrived sealed for another hub keeps its seal.
bool ZypeerCon::SealAppMsgOutbound(ZypeerMsg* msg) {
  if (msg == nullptr) return true;
  ZypeerHub* hub = GetAuthHub();
  if (hub == nullptr || !hub->IsSealRequired() || IsFrameworkName(msg) || msg->IsSealed()) return true;
  if (msg->HasScope() && !hub->IsSealBroadcastRequired()) return true;
  const wchar_t* t = msg->GetScopeOrDestin();
  const std::wstring target = t ? t : L"";
  // A message for the hub at the other end of this link passes through no hub in between, so it
  // gets no seal of its own.
  if (target.empty() || target == GetZypaddress()) return true;
  if (!msg->HasScope() && hub->IsEndToEndWaivedInProcess() && IsZypmsgHubInProcess(target.c_str())) return true;
  const std::uint64_t size = msg->DataSize();
  if (size == 0) return true;
  std::vector<std::uint8_t> out(size + kSealRoom);
  std::uint64_t got = 0;
  const wchar_t* src = msg->GetSource();
  const std::int32_t r = hub->SealFor(src ? src : L"", target.c_str(), msg->Data(), size, out.data(), out.size(), &got);
  // Success with no output is treated as a failure, since it would replace the body with nothing.
  if (r != 0 || got == 0) {
    // A failed seal is a warning and not an exception, so it costs this one message and not the
    // link.
    Zypevent::MakeEvent(Zypevent::kWarning)->SetFParam(L"this", SetZypeventFParams())
        ->Module_(L"ZypeerCon::SealAppMsgOutbound")
        ->Message(L"Will not send [%s] scoped to [%s] unsealed: %hs", msg->c_name() ? msg->c_name() : L"?",
                  target.c_str(), zypseal::SealResultText(r))
        ->Advice(L"Publish an agreement key for the scope, or RequireSeal(false).  A BROADCAST is scoped to a SUBTREE "
                 L"and no single key opens one; confidential broadcast is an open design question")
        ->Display()
        ->SetLast();
    return false;
  }
  const std::wstring name = msg->c_name() ? msg->c_name() : L"";
  msg->SetData(name.c_str(), out.data(), unsigned(got));
  // The size recorded is that of the body before sealing, not the length SealFor returned.
  msg->SetSealed(size);
  return true;
}

void ZypeerCon::AttestAppMsgOutbound(ZypeerMsg* msg) {
  std::uint8_t block[zypauth::kRelayMaxSize];
  // The block lives on the stack at the largest size AttestBlock may write; a zero length means
  // nothing is attached.
  if (const std::uint64_t got = AttestBlock(msg, block)) msg->SetRelayAttest(block, got);
}

bool ZypeerCon::WantsRelayAttest() {
  ZypeerHub* hub = GetAuthHub();
  // These are the hub-wide conditions of AttestBlock without a look at the message, so true does
  // not promise that a given message will be attested.
  return hub != nullptr && hub->IsRelayAuthRequired() && hub->CanAuthSign();
}

void ZypeerCon::ReportAttestFailure(const ZypeerMsg* msg, std::int32_t result) {
  const std::wstring hubAddr = GetIoHubAddress();
  // The message still goes out, only without an attestation. GetSource() is not null here, because
  // AttestBlock has already matched it against the hub's address.
  Zypevent::MakeEvent(Zypevent::kWarning)->SetFParam(L"this", SetZypeventFParams())
      ->Module_(L"ZypeerCon::AttestAppMsgOutbound")
      ->Message(L"Could not attest [%s] as origin [%s]: %hs", msg->GetSource(), hubAddr.c_str(),
                zypauth::AuthResultText(result))
      ->Advice(L"A peer requiring relay attestation will refuse this message")
      ->Display()
      ->SetLast();
}

// block must hold kRelayMaxSize bytes. The result is the length written, or 0 when nothing is to
// be attached. The message itself is not changed.
std::uint64_t ZypeerCon::AttestBlock(ZypeerMsg* msg, std::uint8_t* block) {
  if (msg == nullptr) return 0;
  ZypeerHub* hub = GetAuthHub();
  // An attestation already present comes from the origin and is kept; a relaying hub must not put
  // its own in its place.
  if (hub == nullptr || !hub->IsRelayAuthRequired() || !hub->CanAuthSign() || IsFrameworkName(msg) ||
      msg->HasRelayAttest())
    return 0;
  const std::wstring hubAddr = GetIoHubAddress();
  const wchar_t* src = msg->GetSource();
  // A hub attests only sources at or below its own address, the same rule GateRelayInbound applies
  // to the signer on arrival. A null source fails here as well.
  if (hubAddr.empty() || !AtOrBelow(src, hubAddr.c_str())) return 0;
  const wchar_t* t = msg->GetScopeOrDestin();
  const std::wstring target = t ? t : L"";
  // Skipped only where the receiving gate waives it too: an in-process link to an in-process hub.
  if (!msg->HasScope() && EffectiveTrust() >= ZypeerConTrust_InProcess && hub->IsEndToEndWaivedInProcess() &&
      IsZypmsgHubInProcess(target.c_str()))
    return 0;
  std::uint64_t got = 0;
  const zypauth::AuthResult r =
      hub->AttestRelay(hubAddr.c_str(), src, target.c_str(), msg->c_name() ? msg->c_name() : L"", msg->Data(),
                       msg->DataSize(), block, zypauth::kRelayMaxSize, &got);
  if (r != zypauth::AuthOk || got == 0) {
    ReportAttestFailure(msg, r);
    return 0;
  }
  return got;
}

// True says that the relay signature was put through VerifyRelay, not that it was good. Nothing is
// refused or deleted here; GateRelayInbound still makes the decision.
bool ZypeerCon::PreVerifyRelay(ZypeerMsg* msg) {
  if (msg == nullptr || IsFrameworkName(msg)) return false;
  // Only what GateAppMsgInbound hands to GateRelayInbound: a source beyond the peer's own
  // address, from a peer at or above this hub.
  const wchar_t* src = msg->GetSource();
  const std::wstring& peer = GetZypaddress();
  if (peer.empty() || !Set(src) || AtOrBelow(src, peer.c_str()) || !AtOrBelow(GetIoHubAddress().c_str(), peer.c_str()))
    return false;
  std::uint64_t attLen = 0;
  const void* att = msg->GetRelayAttest(&attLen);
  ZypeerHub* hub = GetAuthHub();
  if (att == nullptr || attLen == 0 || hub == nullptr) return false;
  const wchar_t* target = msg->GetScopeOrDestin();
  wchar_t origin[256] = {};
  // Result and origin are dropped on purpose of the return value above: the gate calls VerifyRelay
  // again with the same inputs and acts on that answer.
  hub->VerifyRelay(src, target ? target : L"", msg->c_name() ? msg->c_name() : L"", msg->Data(),
                   msg->DataSize(), static_cast<const std::uint8_t*>(att), attLen, origin, 256, nullptr);
  return true;
}
