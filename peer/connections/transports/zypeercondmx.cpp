#include "peer/connections/transports/zypeercondmx.h"

#include <algorithm>
#include <chrono>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "peer/connections/codec/zypeeriodmx.h"
#include "peer/connections/transports/zypeerdmxhand.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/zypeerhub.h"

namespace {

// The services that have called Listen; each entry holds one reference. Guarded by the pairing
// lock.
std::list<ZypeerConDmx*>& Listeners() {
  static std::list<ZypeerConDmx*> listeners;
  return listeners;
}

using Lock = std::lock_guard<std::recursive_mutex>;

void PostAborted(ZypeerCon* con, OVERLAPPEDcon* rec) {
  if (rec == nullptr || rec->inUse.load()) return;
  try {
    con->PostOVERLAPPED(rec, plat::kErrOperationAborted);
  } catch (Zypevent* e) {
    e->Cancel(true);
  }
}

}  // namespace

ZypeerConDmx::ZypeerConDmx() : ZypeerCon(nullptr), m_out(std::make_shared<ZypeerDmxHandover>()) {
  ZypeerDmxPairingLock();
  m_handover = m_out.get();
}

ZypeerConDmx::ZypeerConDmx(const wchar_t* address, int mode, Zypeerio* codec)
    : ZypeerCon(address, codec), m_out(std::make_shared<ZypeerDmxHandover>()) {
  ZypeerDmxPairingLock();
  m_handover = m_out.get();
  SetMode(mode);
}

ZypeerConDmx::ZypeerConDmx(const wchar_t* address, const wchar_t* service, int mode, Zypeerio* codec)
    : ZypeerConDmx(address, mode, codec) {
  m_service = service ? service : L"";
}

ZypeerConDmx::~ZypeerConDmx() {
  m_dying = true;
  Drop(nullptr);
  m_handover = nullptr;  // goes with the members, before the base
}

ZypeerConDmx* ZypeerConDmx::ClientFactory(const wchar_t* address, const wchar_t* service) {
  return new ZypeerConDmx(address, service, ZypeerCon_Connect, new ZypeerioDmx());
}

ZypeerConDmx* ZypeerConDmx::ServiceFactory(const wchar_t* address, const wchar_t* service) {
  return new ZypeerConDmx(address, service, ZypeerCon_SERVICE, new ZypeerioDmx());
}

ZypeerioDmx* ZypeerConDmx::Codec() const { return dynamic_cast<ZypeerioDmx*>(GetZypeerio()); }

std::uintptr_t ZypeerConDmx::GetUDState() const { return reinterpret_cast<std::uintptr_t>(m_paired.load()); }

void ZypeerConDmx::PairTo(ZypeerConDmx* peer) {
  peer->AddRef();
  m_paired.store(peer);
  m_file = reinterpret_cast<std::intptr_t>(peer->Codec());
  SetAssociated(true);
}

void ZypeerConDmx::WakeAborted() {
  if (ZypeerioDmx* codec = Codec()) {
    PostAborted(this, codec->TakePendingRecv());
    PostAborted(this, codec->TakePendingSend());
  }
  // A client whose connect has not completed would otherwise wait for it for ever.
  if (GetMode() == ZypeerCon_Connect && !HasState(ZypeerConState::kArmed)) PostAborted(this, m_connect);
}

void ZypeerConDmx::DetachHandoversLocked(ZypeerConDmx* peer) {
  // Posters then queue on the send queue, answered when the link closes; what was handed over and
  // not taken is answered by the sender's close.
  m_out->Detach();
  if (m_in) {
    m_in.reset();
    m_inChanges.fetch_add(1, std::memory_order_release);
  }
  if (peer && peer->m_paired.load() == this) {
    peer->m_out->Detach();
    if (peer->m_in) {
      peer->m_in.reset();
      peer->m_inChanges.fetch_add(1, std::memory_order_release);
    }
  }
}

int ZypeerConDmx::UnpairLocked(ZypeerConDmx** peerOut, bool wakePeer) {
  DetachHandoversLocked(m_paired.load());
  ZypeerConDmx* peer = m_paired.exchange(nullptr);
  m_file = -1;
  SetAssociated(false);
  *peerOut = peer;
  if (peer == nullptr || peer->m_paired.load() != this) return 0;
  peer->m_paired.store(nullptr);
  if (wakePeer) peer->WakeAborted();
  return 1;
}

bool ZypeerConDmx::Listen() {
  ZypeerCon::Listen();
  {
    Lock hold(ZypeerDmxPairingLock());
    auto& list = Listeners();
    if (std::find(list.begin(), list.end(), this) != list.end())
      Zypevent::MakeEvent(Zypevent::kError)->SetFParam(L"this", SetZypeventFParams())
          ->Module_(L"%hs(%s)", "ZypeerConDmx::Listen", GetZypaddress().c_str())
          ->Message(L"Duplicate listen attempted on single connectionADVICE\t: Bug(SNHappen)")
          ->Throw();
    AddRef();
    list.push_back(this);
  }
  PostNotice(zypcon::kListen);
  return true;
}

bool ZypeerConDmx::Accept() {
  ZypeerCon::Accept();
  Lock hold(ZypeerDmxPairingLock());
  if (m_paired.load() || m_accept)
    Zypevent::MakeEvent(Zypevent::kError)->SetFParam(L"this", SetZypeventFParams())
        ->Module_(L"%hs[%s-%s]", "ZypeerConDmx::Accept", GetIoHubAddress().c_str(), GetZypaddress().c_str())
        ->Message(L"Duplicate accepts attempted on single connection")
        ->Throw();
  m_accept = MakeOVERLAPPED(0);
  return true;
}

bool ZypeerConDmx::Connect() {
  ZypeerCon::Connect();
  if (m_paired.load())
    Zypevent::MakeEvent(Zypevent::kError)->SetFParam(L"this", SetZypeventFParams())
        ->Module_(L"%hs(%s)", "ZypeerConDmx::Connect", GetZypaddress().c_str())
        ->Message(L"Previously connected")
        ->Advice(L"Bug(SNHappen)")
        ->Throw();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectWindowMs);
  for (;;) {
    std::this_thread::yield();
    {
      Lock hold(ZypeerDmxPairingLock());
      for (ZypeerConDmx* l : Listeners()) {
        if (l->GetMode() != ZypeerCon_SERVICE || l->m_service != m_service) continue;
        if (l->m_accept == nullptr || l->m_accept->inUse.load() || l->m_paired.load()) break;
        PairTo(l);
        l->PairTo(this);
        if (!m_connect) m_connect = MakeOVERLAPPED(0);
        l->PostOVERLAPPED(l->m_accept);  // completes the listener's accept
        break;
      }
      if (m_paired.load()) break;
    }
    if (std::chrono::steady_clock::now() >= end)
      Zypevent::MakeEvent(Zypevent::kError)->SetFParam(L"this", SetZypeventFParams())
          ->Module_(L"%hs(%s)", "ZypeerConDmx::Connect", GetIoHubAddress().c_str())
          ->Message(L"Connection %s to %s failed", GetZypaddress().c_str(), m_service.c_str())
          ->Advice(L"This ZypeerHub not yet running?")
          ->Throw();
  }
  Lock hold(ZypeerDmxPairingLock());
  if (!m_connect) m_connect = MakeOVERLAPPED(0);
  return true;
}

ZypeerCon* ZypeerConDmx::OnAccept() {
  if (m_paired.load() == nullptr) {
    // The client went before its accept was handled: nothing to spawn; the next Accept arms
    // again.
    Lock hold(ZypeerDmxPairingLock());
    if (m_accept && !m_accept->inUse.load()) DropOVERLAPPED(m_accept, true);
    return nullptr;
  }
  ZypeerCon* made = ZypeerCon::OnAccept();
  auto* s = dynamic_cast<ZypeerConDmx*>(made);
  if (s == nullptr || s == this) return made;
  if (s->m_paired.load() == nullptr) {
    s->Drop(nullptr);
    return nullptr;
  }
  s->MakeIoRecords(32768);
  s->RearmRecv();
  s->SetState(12, 0);
  return s;
}

ZypeerCon* ZypeerConDmx::AcceptSpawn(ZypeerCon* con) {
  if (con == this) return this;
  {
    Lock hold(ZypeerDmxPairingLock());
    if (m_accept && !m_accept->inUse.load()) DropOVERLAPPED(m_accept, true);
  }
  if (AcceptAtCapacity()) {
    // Refused: the waiting client's connect completes as aborted; a connection object made for
    // it, never posted, goes with the last reference.
    SafeConRef<ZypeerCon> unused(con);
    ZypeerConDmx* client = nullptr;
    int selfRefs;
    {
      Lock hold(ZypeerDmxPairingLock());
      selfRefs = UnpairLocked(&client, true);
    }
    if (client) client->Release();
    while (selfRefs-- > 0) Release();
    return nullptr;
  }
  if (con == nullptr) con = new ZypeerConDmx();
  ZypeerCon* made = ZypeerCon::AcceptSpawn(con);
  auto* s = dynamic_cast<ZypeerConDmx*>(made);
  if (s == nullptr || s == this) return made;
  s->m_service = m_service;
  int selfRefs = 0;
  {
    // The pair moves from the listener to the spawned connection.
    Lock hold(ZypeerDmxPairingLock());
    ZypeerConDmx* client = m_paired.exchange(nullptr);
    m_file = -1;
    SetAssociated(false);
    if (client) {
      s->m_paired.store(client);  // the listener's reference on the client passes to it
      s->m_file = reinterpret_cast<std::intptr_t>(client->Codec());
      s->SetAssociated(true);
      if (client->m_paired.load() == this) {
        s->AddRef();
        client->m_paired.store(s);
        client->m_file = reinterpret_cast<std::intptr_t>(s->Codec());
        ++selfRefs;  // the client's reference on the listener
      }
    }
  }
  while (selfRefs-- > 0) Release();
  return s;
}

void ZypeerConDmx::OnAccept(const wchar_t* address) {
  ZypeerCon::OnAccept(address);
  bool paired;
  {
    Lock hold(ZypeerDmxPairingLock());
    ZypeerConDmx* client = m_paired.load();
    if (client && client->m_paired.load() == this && client->m_connect && !client->m_connect->inUse.load()) {
      client->m_file = reinterpret_cast<std::intptr_t>(Codec());
      client->SetAssociated(true);
      client->PostOVERLAPPED(client->m_connect);  // completes the client's connect
    }
    paired = client != nullptr;
  }
  if (!paired) Drop(nullptr);
}

void ZypeerConDmx::Drop(Zypevent* event) {
  const bool dying = m_dying;
  ZypeerConDmx* peer = nullptr;
  int selfRefs = 0;
  {
    Lock hold(ZypeerDmxPairingLock());
    auto& list = Listeners();
    if (auto it = std::find(list.begin(), list.end(), this); it != list.end()) {
      // A dropped service listens again only through a new Listen.
      list.erase(it);
      ++selfRefs;
    }
    selfRefs += UnpairLocked(&peer, true);
  }
  ZypeerCon::Drop(event);
  if (peer) peer->Release();
  if (dying) return;
  while (selfRefs-- > 0) Release();  // last: may delete this
}

void ZypeerConDmx::DropIdleRecords() {
  {
    // Other ends post the accept and connect records under the pairing lock.
    Lock hold(ZypeerDmxPairingLock());
    for (OVERLAPPEDcon* r : {m_accept, m_connect})
      if (IsIdleRecord(r)) DropOVERLAPPED(r, true);
  }
  ZypeerCon::DropIdleRecords();
}

int ZypeerConDmx::OnClose() {
  if (!CheckZypmsgPumpState(zypmsg::kKindCon, zypcon::kClose))
    Zypevent::MakeEvent(Zypevent::kError)->SetFParam(L"this", SetZypeventFParams())
        ->Module_(L"%hs(%s)", "ZypeerConDmx::OnClose", GetZypaddress().c_str())
        ->Message(L"Requires ON_ZypeerCon_CLOSE handler state")
        ->Advice(L"Bug (SNHappen)")
        ->Throw();
  ZypeerConDmx* peer = nullptr;
  int selfRefs;
  {
    Lock hold(ZypeerDmxPairingLock());
    selfRefs = UnpairLocked(&peer, false);
  }
  // The other end goes too; a listener a client was still paired with only loses that client.
  if (selfRefs && peer && peer->GetMode() != ZypeerCon_SERVICE) peer->Drop(nullptr);
  const int result = ZypeerCon::OnClose();
  if (peer) peer->Release();
  while (selfRefs-- > 0) Release();
  return result;
}

void ZypeerConDmx::Close() {
  SetState(0, ZypeerConState::kLinkBits);
  OnClose();
}

QevmsgField ZypeerConDmx::Serialise(const wchar_t* name) const {
  const bool named = name && *name;
  QevmsgField tree(named ? name : L"{ZypeerConDmx}", QevmsgData(GetZypconID()));
  if (named) tree.SetData(QevmsgData(L"{ZypeerConDmx}"));
  QevmsgField_SERIALISE(tree, L"ServiceName", QevmsgData(m_service), 1, L"Allocated connection address");
  SerialiseItems(tree);
  return tree;
}

// --- the hand-over ------------------------------------------------------------------------------

bool ZypeerConDmx::HandsOver() const { return m_out->IsOpen(); }

bool ZypeerConDmx::OnSenderIdle(bool plain, std::uint32_t posture) {
  if (!plain || !HasState(ZypeerConState::kLoggedIn) || !IsAssociated() || m_out->IsOpen() ||
      HasState(ZypeerConState::kCloseIdle))
    return false;
  bool opened = false;
  std::vector<ZypeerMsg*> refused;  // no image: answered after the lock
  {
    Lock hold(ZypeerDmxPairingLock());
    ZypeerConDmx* peer = m_paired.load();
    if (peer == nullptr || peer->m_paired.load() != this || peer->GetMode() == ZypeerCon_SERVICE ||
        !peer->IsAssociated())
      return false;
    ZypeerioDmx* mine = Codec();
    if (mine == nullptr || mine->PendingSend() != nullptr || InFlight() != nullptr) return false;
    // What the queue holds goes first, in its order; what the other end's codec holds (every batch
    // sent so far: none is parked or in flight) is delivered before any of it.
    ZypeerHub* hub = GetAuthHub();
    const std::atomic<std::uint32_t>* postureSeq = hub != nullptr ? hub->PostureSeq() : nullptr;
    opened = m_out->Open(peer, [&] {
      // Posters compare with the count the posture was found plain at.
      m_out->WatchPosture(postureSeq, posture);
      while (ZypeerMsg* m = m_queue.Take()) {
        if (ZypeerMsg* form = HandOverForm(m))
          m_out->Adopt(form);
        else
          refused.push_back(m);
      }
      return true;
    });
    if (opened) {
      peer->m_in = m_out;
      peer->m_inChanges.fetch_add(1, std::memory_order_release);
    }
  }
  for (ZypeerMsg* m : refused)
    ZypeerConAnswerUndeliverable(m_owner, m, L"Message exceeds the link's maximum frame size",
                                 L"Send smaller messages or raise the agreed maximum");
  if (!opened) return false;
  if (m_handTimer.load() == 0) m_handTimer = SetPITimer(kHandoverTickMs, kHandoverTickKey);
  // What was adopted wakes the other end, parked from the start.
  if (m_out->Bytes() != 0) {
    try {
      if (ZypeerCon* to = m_out->Receiver()) to->Signal(kSignalHandover, nullptr, 0);
    } catch (Zypevent* e) {
      e->Cancel(true);
    }
    ArmSendDeadline();
  }
  return true;
}

void ZypeerConDmx::OnHandoverTick() {
  if (HasState(ZypeerConState::kCloseIdle)) {
    // Closing when idle: once the other end has taken what it was handed (and the sender has
    // nothing in flight, whose completion drops the link itself).
    if (m_out->Bytes() == 0) {
      if (InFlight() == nullptr) Drop(nullptr);
    } else if (m_handTimer.load() == 0) {
      m_handTimer = SetPITimer(kCloseIdleTickMs, kHandoverTickKey);
    }
    return;
  }
  if (!m_out->IsOpen()) return;
  // A change of the posture shuts the hand-over within a tick, and what is posted from then on
  // leaves through the send queue, transformed, sealed or attested as the posture asks; until then
  // a poster that finds the posture's count moved seals or attests what it hands over itself.
  ZypeerHub* hub = GetAuthHub();
  const bool plain = GetIFaddrTransform() == ZypeerIDmap_NONE &&
                     !(hub != nullptr && hub->IsSealRequired()) && !WantsRelayAttest();
  if (!plain && ShutHandOver()) return;
  if (m_handTimer.load() == 0) m_handTimer = SetPITimer(kHandoverTickMs, kHandoverTickKey);
}

bool ZypeerConDmx::ShutHandOver() {
  // Not while the other end still delivers what its codec held from before the hand-over opened:
  // what the queue then sends would overtake what was handed over.
  Lock hold(ZypeerDmxPairingLock());  // opened under it too
  if (m_out->CodecFirst()) return false;
  m_out->Shut();
  return true;
}

bool ZypeerConDmx::TakeHandedOver(bool force) {
  if (const std::uint32_t changes = m_inChanges.load(std::memory_order_acquire); changes != m_inSeen) {
    Lock hold(ZypeerDmxPairingLock());
    m_inSeen = m_inChanges.load(std::memory_order_acquire);
    m_inTaking = m_in;
  }
  ZypeerDmxHandover* in = m_inTaking.get();
  if (in == nullptr) return true;
  for (;;) {
    for (unsigned n = 0;; ++n) {
      // The budget's counters are written by every poster: looked at every few messages.
      if (!force && n % kHoldCheckEvery == 0 && HoldRecvForBackpressure()) return false;
      // What the codec holds from before the hand-over opened goes first: a message taken from it
      // waits for none of these, and they go once it holds nothing.
      bool behind = false;
      ZypeerMsg* msg = in->Take(this, !force && !m_codec->HoldsReceived(), &behind);
      if (behind) return true;
      if (msg == nullptr) break;
      DeliverReceived(msg);
    }
    // Unpaired while a handler ran: what was handed over waits for the sender's close.
    if (in->Receiver() != this) return true;
    // Nothing left: a moment for the next post, then idle until a post wakes this end, unless one
    // came meanwhile. A take for a message of the codec only takes what is there.
    if (!force && in->AwaitPost()) continue;
    if (in->Park()) return true;
  }
}
