#include "peer/connections/zypeercon.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cwchar>
#include <exception>
#include <typeinfo>

#include "peer/connections/transports/zypeerdmxhand.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/core/zypeerhub.h"
#include "peer/core/zypeermsg.h"
#include "peer/core/zypeertarget.h"
#include "peer/security/zypsignpool.h"
#include "platform/text.h"

ZypeerCon::ZypeerCon(Zypeerio* codec) : m_key(reinterpret_cast<std::uintptr_t>(this)) {
  ZypeerCon_InstallOps();
  SetZypaddress(L"");
  // The tallies exist from the start so that readers on other threads never
  // race their creation at the first accept.
  m_limits.accepted = std::make_shared<std::atomic<std::uint32_t>>(0);
  m_limits.sources = std::make_shared<ZypeerConSourceTally>();
  m_limits.unauth = std::make_shared<ZypeerConSourceTally>();
  SetZypeerio(codec ? codec : new Zypeerio());
}

// The one text is both the peer's address and the domain its logins must lie within.
ZypeerCon::ZypeerCon(const wchar_t* address, Zypeerio* codec) : ZypeerCon(codec) {
  SetZypaddress(address);
  SetZypadomain(address);
}

void ZypeerCon::SetMode(int mode) {
  m_mode.store(mode, std::memory_order_release);
  ZypeerTarget_RoutesChanged();  // a hub's remembered route may not stand
}

void ZypeerCon::SetZypaddress(const wchar_t* address) {
  auto text = std::make_unique<PublishedAddress>(PublishedAddress{address ? address : L"", 0});
  text->id = ZypaddrIntern(text->text.c_str());
  std::lock_guard<std::mutex> hold(m_addressLock);
  if (const PublishedAddress* now = m_address.load(std::memory_order_acquire); now && now->text == text->text) return;
  m_address.store(text.get(), std::memory_order_release);
  m_addresses.push_back(std::move(text));
  ZypeerTarget_RoutesChanged();  // a hub's remembered route may not stand
}

// --- diagnostics -------------------------------------------------------------------------------

const wchar_t* ZypeerCon::GetVisualRTSummary() {
  std::wstring s = plat::wformat(L"[ZypeerCon Hub=%s, Con=%s, Domain=%s]", GetIoHubAddress().c_str(),
                                 GetZypaddress().c_str(), GetZypadomain().c_wstr());
  std::lock_guard<std::mutex> hold(m_summaryLock);
  if (m_summary)
    *m_summary = std::move(s);
  else
    m_summary = std::make_unique<std::wstring>(std::move(s));
  return m_summary->c_str();
}

QevmsgField ZypeerCon::SetZypeventFParams(const wchar_t* name) const {
  const std::uint64_t id = GetZypconID();
  QevmsgField tree(name ? name : L"ZypeerCon", QevmsgData(id));
  tree.r_Desc().PushBack(L"m_oThisZypaddr", QevmsgData(GetIoHubAddress()));
  // The peer's address: the hub's own is already the item above.
  tree.r_Desc().PushBack(L"m_oThatZypaddr", QevmsgData(GetZypaddress()));
  tree.r_Desc().PushBack(L"m_oZypadomain", QevmsgData(GetZypadomain().c_wstr()));
  tree.r_Desc().PushBack(L"m_nZypconID", QevmsgData(id));
  return tree;
}

QevmsgField ZypeerCon::Serialise(const wchar_t* name) const {
  QevmsgField tree(name ? name : L"{ZypeerCon}", QevmsgData(GetZypconID()));
  SerialiseItems(tree);
  return tree;
}

void ZypeerCon::SerialiseItems(QevmsgField& tree) const {
  QevmsgField_SERIALISE(tree, L"Zypaddress", QevmsgData(GetZypaddress()), 1, L"Allocated connection address");
  QevmsgField_SERIALISE(tree, L"Zypadomain", QevmsgData(GetZypadomain().c_wstr()), 1,
                        L"Assigned connection address domain");
  QevmsgField_SERIALISE(tree, L"ConMode", QevmsgData(std::int32_t(GetMode())), 1, L"Connection mode");
  // The login timer runs only on accepted links; elsewhere the restart timer is the one to show.
  if (GetMode() != ZypeerCon_Accept)
    QevmsgField_SERIALISE(tree, L"LoginTimerID", QevmsgData(std::uint32_t(m_restartTimer.load())), 1,
                          L"Restart connection timer identification");
  QevmsgField_SERIALISE(tree, L"AuthDone", QevmsgData(std::uint32_t(IsAuthenticated() ? 1 : 0)), 1,
                        L"Peer login signature verified on this connection");
  QevmsgField_SERIALISE(tree, L"AuthPeer", QevmsgData(GetAuthPeer()), 1,
                        L"Identity the signature verified as (empty if none)");
  QevmsgField_SERIALISE(tree, L"KeyXDone", QevmsgData(std::uint32_t(IsKeyXDone() ? 1 : 0)), 1,
                        L"Session key agreement completed, cypher posted");
  QevmsgField_SERIALISE(tree, L"Cypher", QevmsgData(std::uint32_t(IsCypherActive() ? 1 : 0)), 1,
                        L"Cypher installed and consulted by this transport");
  QevmsgField_SERIALISE(tree, L"OffProcess", QevmsgData(std::uint32_t(LeavesProcess() ? 1 : 0)), 1,
                        L"Frames on this transport leave this process");
  QevmsgField_SERIALISE(tree, L"TrustClass", QevmsgData(std::uint32_t(TrustClass())), 1,
                        L"What this transport vouches for: 0 wire, 1 local, 2 in-process");
  QevmsgField_SERIALISE(tree, L"Trust", QevmsgData(std::uint32_t(EffectiveTrust())), 1,
                        L"...after the operator's demotion - what the policy reads");
}

ZypeerCon::~ZypeerCon() {
  ZypeerHub_ForgetRoutesTo(this);  // no hub's remembered route may lead here any more
  // Timers hold references of their own: none is left when this runs.
  m_unit.reset();  // gives the accepted and source units back
  for (OVERLAPPEDcon* r : {m_accept, m_connect, m_send, m_recv})
    if (r) DropOVERLAPPED(r, false);
  delete m_inFlight.exchange(nullptr);
  for (ZypeerMsg* m : m_queue.TakeAll()) delete m;
  if (m_event) m_event->Cancel(false);
}

void ZypeerCon::SetZypeerio(Zypeerio* codec) {
  m_codec.reset(codec);
  if (m_codec) m_codec->Register(this);
}

std::wstring ZypeerCon::GetIoHubAddress() const {
  if (m_owner) {
    const wchar_t* a = m_owner->GetZypaddrHub();
    if (a) return a;
  }
  return std::wstring();
}

void ZypeerCon::PostCypherEx(ZypeerMsg* msg) {
  try {
    PostZypmsg(GetZypaddress().c_str(), zypmsg::kKindCon, 15, this, msg, GetHubId());
  } catch (Zypevent* e) {
    e->Cancel(true);
  }
}

// --- records
// ---------------------------------------------------------------------------------

OVERLAPPEDcon* ZypeerCon::MakeOVERLAPPED(std::uint32_t size) {
  auto* r = new OVERLAPPEDcon();
  r->owner = this;
  r->expected = size;
  if (size) r->buffer.resize(size);
  return r;
}

void ZypeerCon::prepareOVERLAPPED(OVERLAPPEDcon* rec) {
  rec->inUse.store(1, std::memory_order_release);
  rec->error = 0;
  AddRef();
}

std::int32_t ZypeerCon::releaseOVERLAPPED(OVERLAPPEDcon* rec) {
  rec->inUse.store(0, std::memory_order_release);
  return Release();
}

void ZypeerCon::PostOVERLAPPED(OVERLAPPEDcon* rec, std::uint32_t error) {
  if (rec == nullptr || rec->inUse.load())
    Zypevent::MakeEvent(Zypevent::kError)->SetFParam(L"this", SetZypeventFParams())
        ->Module_(L"ZypeerCon::PostOVERLAPPED")
        ->Message(L"Passed OVERLAPPEDcon buffer locked")
        ->Throw();
  if (rec->expected != 0 && rec->buffer.empty() && rec != m_recv)
    Zypevent::MakeEvent(Zypevent::kError)->SetFParam(L"this", SetZypeventFParams())
        ->Module_(L"ZypeerCon::PostOVERLAPPED")
        ->Message(L"Corrupted OVERLAPPEDcon configuration")
        ->Advice(L"Bug(SNHappen)")
        ->Throw();
  AddRef();  // keeps this alive across the post, whatever the completion thread
             // does meanwhile
  prepareOVERLAPPED(rec);
  plat::CompletionPort* port = GetPort();
  if (port == nullptr || !port->Post(m_key, 0, &rec->ov, error)) {
    releaseOVERLAPPED(rec);
    Release();
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"ZypeerCon::PostOVERLAPPED")
        ->Message(L"PostQueuedCompletionStatus() failed")
        ->HResult(static_cast<HRESULT>(plat::kErrInvalidHandle))
        ->Throw();
  }
  Release();
}

OVERLAPPEDcon* ZypeerCon::DropOVERLAPPED(OVERLAPPEDcon* rec, bool) {
  if (rec == nullptr) return nullptr;
  for (OVERLAPPEDcon** slot : {&m_send, &m_recv, &m_accept, &m_connect})
    if (*slot == rec) *slot = nullptr;
  delete rec;
  return nullptr;
}

void ZypeerCon::DrainOVERLAPPED(OVERLAPPEDcon* rec) {
  if (rec == nullptr || !rec->inUse.load()) return;
  rec->readMarker = 0;
  const bool fixed = rec == m_send || rec == m_recv || rec == m_accept || rec == m_connect;
  AddRef();
  rec->inUse.store(0);
  if (!fixed) delete rec;
  Release();  // the record's reference
  Release();
}

bool ZypeerCon::HasQueuedOVERLAPPED() const {
  for (const OVERLAPPEDcon* r : {m_send, m_recv, m_accept, m_connect})
    if (r && r->inUse.load()) return true;
  return false;
}

void ZypeerCon::MakeIoRecords(std::uint32_t recvSize) {
  if (!m_send) m_send = MakeOVERLAPPED(0);
  if (!m_recv) {
    // The size bounds a read; the stream codec reads into its frame reader, so the record's own
    // buffer is made only by a codec that reads into it, at its first read.
    m_recv = MakeOVERLAPPED(0);
    m_recv->expected = recvSize;
  }
}

// --- outgoing queue
// --------------------------------------------------------------------------

ZypeerMsg* ZypeerCon::PostZypeerMsg(ZypeerMsg* msg) {
  if (msg == nullptr) return nullptr;
  Enqueue(msg, GetMaxSendQueued());
  return nullptr;
}

void ZypeerCon::Enqueue(ZypeerMsg* msg, std::uint64_t cap) {
  bool queued = true, handed = false, first = false, oversize = false;
  if (ZypeerDmxHandover* h = m_handover) {
    // Once the hub's posture has changed since the hand-over was last found plain, the message is
    // made to meet the posture of the count read then, and goes in only while that count holds.
    bool prepared = false;
    std::uint32_t preparedFor = 0;
    for (;;) {
      {
        // The message goes one way or the other inside the gate: it cannot open or shut between the
        // choice and the queueing, so a message on the send queue never overtakes one handed over.
        ZypeerDmxHandover::Inside gate(*h);
        if (!gate.open()) {
          queued = m_queue.Insert(msg, cap);
          break;
        }
        if (h->PostureUnchanged() || (prepared && h->PostureNow() == preparedFor)) {
          handed = true;
          ZypeerMsg* form = HandOverForm(msg);
          if (form == nullptr) {
            oversize = true;
          } else {
            msg = form;
          }
          switch (oversize ? ZypeerDmxHandover::Pushed::kFull : h->Push(msg, cap, &first)) {
            case ZypeerDmxHandover::Pushed::kFull:
              queued = false;
              break;
            case ZypeerDmxHandover::Pushed::kQueuedWake:
              if (ZypeerCon* to = h->Receiver()) {
                try {
                  to->Signal(kSignalHandover, nullptr, 0);
                } catch (Zypevent* e) {
                  e->Cancel(true);
                }
              }
              break;
            case ZypeerDmxHandover::Pushed::kQueued:
              break;
          }
          break;
        }
      }
      // Outside the gate: the posture's reads and the sealing take the hub lock.
      prepared = true;
      if (!MeetPostureForHandOver(h, msg, &preparedFor)) return;
    }
  } else {
    queued = m_queue.Insert(msg, cap);
  }
  // Answered outside the gate: the answer may come back through this link.
  if (oversize) {
    ZypeerConAnswerUndeliverable(m_owner, msg, L"Message exceeds the link's maximum frame size",
                                 L"Send smaller messages or raise the agreed maximum");
    return;
  }
  if (!queued) {
    m_sendRefusals.fetch_add(1, std::memory_order_relaxed);
    const std::wstring why = plat::wformat(L"Connection send queue is full, %llu bytes",
                                           static_cast<unsigned long long>(GetSendQueuedBytes()));
    ZypeerConAnswerUndeliverable(m_owner, msg, why.c_str(), L"Peer is not reading; send again later",
                                 zypmsg::kErrFull);
    return;
  }
  if (!handed)
    KickSender();
  else if (first)
    ArmSendDeadline();
}

bool ZypeerCon::MeetPostureForHandOver(ZypeerDmxHandover* h, ZypeerMsg* msg, std::uint32_t* seq) {
  ZypeerHub* hub = GetAuthHub();
  const std::atomic<std::uint32_t>* count = hub != nullptr ? hub->PostureSeq() : nullptr;
  // The count before the posture: a change after it moves the count again.
  *seq = count ? count->load(std::memory_order_acquire) : 0;
  const bool attesting = WantsRelayAttest();
  const bool sealing = hub != nullptr && hub->IsSealRequired();
  if (!sealing && !attesting) {
    h->PosturePlain(*seq);
    return true;
  }
  // As the send queue does it: sealed before it is attested, and dropped (the refusal the thread's
  // last event) when it may not leave unsealed. Neither is done twice to a message.
  if (sealing && !SealAppMsgOutbound(msg)) {
    delete msg;
    return false;
  }
  if (attesting) AttestAppMsgOutbound(msg);
  return true;
}

ZypeerMsg* ZypeerCon::HandOverForm(ZypeerMsg* msg) {
  // Beyond this much data the image's own bound is checked on the way.
  constexpr unsigned kDirectData = 1u << 20;
  const std::uint32_t mask = m_codec ? m_codec->GetIFmask() : 0xFFFFFFFFu;
  if (typeid(*msg) == typeid(ZypeerMsg) && mask == 0xFFFFFFFFu && msg->DataSize() < kDirectData &&
      ZypeerMsg::FitsQueueLink(msg)) {
    ZypeerMsg_SetPosted(msg, false);  // as a rebuilt one arrives
    return msg;
  }
  std::vector<std::uint8_t> image;
  ZypeerMsg* copy = msg->AppendZypiomage(image, mask) ? ZypeerMsg::FromBytes(image.data(), image.size()) : nullptr;
  if (copy == nullptr || !ZypeerMsg::FitsQueueLink(copy)) {
    delete copy;
    if (Zypevent* why = Zypevent::GetZypevent()) why->Cancel(false);
    return nullptr;
  }
  delete msg;
  return copy;
}

std::uint64_t ZypeerCon::GetSendQueuedBytes() const {
  return m_queue.Bytes() + (m_handover ? m_handover->Bytes() : 0);
}

bool ZypeerCon::WriteWaiting() const {
  return m_writesIssued.load(std::memory_order_acquire) != m_writesDone.load(std::memory_order_acquire) ||
         (m_handover && m_handover->Bytes() != 0);
}

std::int64_t ZypeerCon::WaitingSince() const {
  std::int64_t since = INT64_MAX;
  if (m_writesIssued.load(std::memory_order_acquire) != m_writesDone.load(std::memory_order_acquire))
    since = m_writeStart.load(std::memory_order_acquire);
  if (m_handover && m_handover->Bytes() != 0) since = std::min(since, m_handover->ProgressMs());
  return since == INT64_MAX ? ZypmsgClockMs() : since;
}

void ZypeerCon::SetSendDeadline(std::int64_t ms) {
  m_sendDeadline.store(ms < 0 ? 0 : ms, std::memory_order_release);
  if (ms > 0 && IsAssociated()) ArmSendDeadline();
}

void ZypeerCon::NoteWriteIssued() {
  m_writeStart.store(ZypmsgClockMs(), std::memory_order_release);
  m_writesIssued.fetch_add(1, std::memory_order_acq_rel);
}

// One timer at a time watches the writes: when it fires on a newer write than the one it was set
// for, it is set again for what is left of that write's time. It looks at most a second ahead, so
// that a deadline lowered while it runs takes effect within a second, not at the old deadline.
void ZypeerCon::ArmSendDeadline() {
  const std::int64_t ms = GetSendDeadline();
  if (ms <= 0 || !WriteWaiting() || m_sendTimerArmed.exchange(true, std::memory_order_acq_rel)) return;
  const std::int64_t left = std::min(WaitingSince() + ms - ZypmsgClockMs(), kSendDeadlineLookMs);
  const std::uint32_t id = SetPITimer(left > 0 ? left : 1, kSendDeadlineKey);
  if (id == 0)
    m_sendTimerArmed.store(false, std::memory_order_release);
  else
    m_sendTimer.store(id, std::memory_order_release);
}

void ZypeerCon::OnSendDeadline(bool cancelled, std::uint32_t id) {
  std::uint32_t mine = id;
  m_sendTimer.compare_exchange_strong(mine, 0, std::memory_order_acq_rel);
  m_sendTimerArmed.store(false, std::memory_order_release);
  if (cancelled || PostDestroyState() || !IsAssociated() || !WriteWaiting()) return;
  const std::int64_t ms = GetSendDeadline();
  if (ms <= 0) return;
  const std::int64_t waited = ZypmsgClockMs() - WaitingSince();
  if (waited < ms) {
    ArmSendDeadline();
    return;
  }
  MakeConEvent(L"ZypeerCon::On_PITimer")
      ->Message(L"Send timed out after %lld ms, %llu bytes queued", static_cast<long long>(waited),
                static_cast<unsigned long long>(GetSendQueuedBytes()))
      ->Advice(L"Remote connection stopped reading")
      ->Advice(L"Raise SetSendDeadline() for a slow link")
      ->SetFParam(L"nPITimerID", QevmsgData(id))
      ->SetFParam(L"dwMSecDeadline", QevmsgData(std::int64_t(ms)))
      ->Throw();
}

bool ZypeerCon::KickSender() {
  // A batch in flight takes what was queued before it completes (SendNext clears the batch before
  // it reads the queue): no lock a message while the sender is busy.
  if (InFlight() != nullptr) return false;
  std::lock_guard<std::mutex> hold(m_sendLock);
  OVERLAPPEDcon* send = m_send;
  if (send == nullptr || m_kicked || InFlight() != nullptr || send->inUse.load()) return false;
  PostOVERLAPPED(send);
  m_kicked = true;
  return true;
}

int ZypeerCon::SetZypaddr(const wchar_t* address) {
  const std::wstring text = address ? address : L"";
  if (GetZypaddress() == GetIoHubAddress()) SetZypaddress(text);
  if (ZypeerHub* hub = GetAuthHub()) hub->SetZypaddrHub(text.c_str());
  return 1;
}

Zypevent* ZypeerCon::GetZypevent() const {
  std::lock_guard<std::mutex> hold(m_eventLock);
  return m_event;
}

void ZypeerCon::SetZypevent(ZypSafePtr<Zypevent>& event) {
  Zypevent* old;
  {
    std::lock_guard<std::mutex> hold(m_eventLock);
    old = m_event;
    m_event = event.Detach();
  }
  if (old) old->Cancel(false);
}

void ZypeerCon::AssertValid() const {
  const auto mode = std::uint32_t(GetMode());
  assert(mode <= ZypeerCon_Accept);
  assert(!m_codec || m_codec->GetZypeerCon() == this);
  assert(RefCount() >= 0);
  (void)mode;
}

ZypeerCon::InFlightRest::~InFlightRest() {
  for (ZypeerMsg* m : msgs) delete m;
}

std::size_t ZypeerCon::InFlightCount() {
  std::lock_guard<std::mutex> hold(m_sendLock);
  return (InFlight() ? 1 : 0) + m_inFlightRest.msgs.size();
}

void ZypeerCon::PushInFlight(ZypeerMsg* msg) {
  if (InFlight() == nullptr)
    m_inFlight.store(msg, std::memory_order_release);
  else
    m_inFlightRest.msgs.push_back(msg);
}

ZypeerMsg* ZypeerCon::PopInFlight() {
  if (!m_inFlightRest.msgs.empty()) {
    ZypeerMsg* m = m_inFlightRest.msgs.back();
    m_inFlightRest.msgs.pop_back();
    return m;
  }
  return m_inFlight.exchange(nullptr);
}

bool ZypeerCon::SendNext() {
  std::lock_guard<std::mutex> hold(m_sendLock);
  m_kicked = false;
  if (ZypeerMsg* done = m_inFlight.exchange(nullptr)) delete m_codec->PreDestroySendZypeerMsg(done);
  for (ZypeerMsg* done : m_inFlightRest.msgs) delete m_codec->PreDestroySendZypeerMsg(done);
  m_inFlightRest.msgs.clear();
  m_queue.Settle();
  // Several queued messages leave in one write (or hand-over), each its own
  // frame, in queue order; a codec that cannot batch writes them one at a time.
  const bool batching = m_codec->BatchesSends();
  // The hub's posture is read once a batch: each read takes the hub lock. Its count is read first,
  // so that a hand-over opened on what is read here sees any change made after.
  ZypeerHub* hub = GetAuthHub();
  const std::atomic<std::uint32_t>* postureSeq = hub != nullptr && m_handover ? hub->PostureSeq() : nullptr;
  const std::uint32_t posture = postureSeq ? postureSeq->load(std::memory_order_acquire) : 0;
  const bool attesting = WantsRelayAttest();
  if (batching && m_queue.Count() > 1 && attesting) return SendNextSigned();
  const bool sealing = hub != nullptr && hub->IsSealRequired();
  // Nothing in flight: a transport that hands messages over may start now, taking the queue along.
  if (m_handover && OnSenderIdle(!sealing && !attesting && GetIFaddrTransform() == ZypeerIDmap_NONE, posture))
    return false;
  std::size_t framed = 0;
  while (ZypeerMsg* next = m_queue.TakeHeld()) {
    // In flight from here: whatever throws below leaves it to be answered when
    // the link closes.
    PushInFlight(next);
    if (GetIFaddrTransform() != ZypeerIDmap_NONE) PerformIFaddrTransform(0, next);
    // Sealed before it is attested, so that the attestation covers the sealed bytes. A message
    // that may not leave unsealed is dropped (the refusal is the thread's last event).
    if (sealing && !SealAppMsgOutbound(next)) {
      delete PopInFlight();
      continue;
    }
    if (attesting) AttestAppMsgOutbound(next);
    if (!batching) NoteWriteIssued();
    const int rc = batching ? m_codec->AppendZypeerMsg(next) : m_codec->SendZypeerMsg(GetFileHandle(), next, m_send);
    if (!batching && rc != Zypeerio::kSent) m_writesIssued.fetch_sub(1, std::memory_order_acq_rel);
    if (rc != Zypeerio::kSent) {
      PopInFlight();
      ZypeerConAnswerUndeliverable(m_owner, next, L"Message exceeds the link's maximum frame size",
                                   L"Send smaller messages or raise the agreed maximum");
      continue;
    }
    ++framed;
    if (!batching) return true;
    if (framed >= kSendBatchMessages || m_codec->BatchBytes() >= kSendBatchBytes) break;
  }
  if (framed == 0) {
    m_queue.Settle();  // every message taken was dropped or answered
    return false;
  }
  NoteWriteIssued();
  m_codec->FlushZypeerMsgs(GetFileHandle(), m_send);
  return true;
}

void ZypeerCon::RemoveInFlight(ZypeerMsg* msg) {
  std::vector<ZypeerMsg*>& rest = m_inFlightRest.msgs;
  if (InFlight() == msg) {
    m_inFlight.store(rest.empty() ? nullptr : rest.front(), std::memory_order_release);
    if (!rest.empty()) rest.erase(rest.begin());
  } else if (auto it = std::find(rest.begin(), rest.end(), msg); it != rest.end()) {
    rest.erase(it);
  }
}

// The batch's messages are attested together: each is taken, sealed and made a leaf of the batch's
// signed tree in queue order (one signature for up to 64 messages), the signatures are computed,
// and the frames are then written in the same order. A batch that fills its trees leaves a tail
// shorter than a tree queued for the next one. Called with the send lock held.
bool ZypeerCon::SendNextSigned() {
  struct Slot {
    ZypeerMsg* msg;
    std::uint64_t blockSize;
    std::size_t job;  // the message's leaf in the batch, or npos when signed already (or not attested)
  };
  constexpr std::size_t kNoJob = ~std::size_t{0};
  std::vector<Slot> slots;
  slots.reserve(kSignedBatchMessages);
  m_attestBlocks.resize(kSignedBatchMessages);
  for (;;) {
  slots.clear();
  std::size_t estimate = 0;
  {
    zypauth::RelaySignBatch batch;
    while (slots.size() < kSignedBatchMessages && estimate < kSignedBatchBytes) {
      ZypeerMsg* next = m_queue.TakeHeld();
      if (next == nullptr) break;
      PushInFlight(next);
      if (GetIFaddrTransform() != ZypeerIDmap_NONE) PerformIFaddrTransform(0, next);
      if (!SealAppMsgOutbound(next)) {
        delete PopInFlight();
        continue;
      }
      const std::size_t before = batch.Leaves();
      const std::uint64_t got = AttestBlock(next, m_attestBlocks[slots.size()].data());
      slots.push_back(Slot{next, got, batch.Leaves() > before ? before : kNoJob});
      estimate += next->DataSize() + got + 256;  // the image's names and head are not known yet
      // Trees just filled and too few queued to fill another: the rest waits for this write's
      // completion and joins what arrives meanwhile, instead of costing a signature of its own for
      // a part-filled tree (a steady 65 a batch cost two signatures for every 65 messages).
      if (batch.Leaves() > before && batch.Leaves() % zypauth::kRelayBatchMaxCount == 0 &&
          m_queue.Count() < zypauth::kRelayBatchMaxCount)
        break;
    }
    batch.Finish();
    for (std::size_t i = 0; i < slots.size(); ++i) {
      Slot& s = slots[i];
      if (s.blockSize == 0) continue;
      if (s.job == kNoJob)
        s.msg->SetRelayAttest(m_attestBlocks[i].data(), s.blockSize);
      else if (batch.LeafSigned(s.job))
        s.msg->SetRelayAttest(m_attestBlocks[i].data(), batch.LeafBlockSize(s.job));
      else
        ReportAttestFailure(s.msg, zypauth::AuthInternal);
    }
  }
  std::size_t framed = 0;
  for (const Slot& s : slots) {
    if (m_codec->AppendZypeerMsg(s.msg) != Zypeerio::kSent) {
      RemoveInFlight(s.msg);
      ZypeerConAnswerUndeliverable(m_owner, s.msg, L"Message exceeds the link's maximum frame size",
                                   L"Send smaller messages or raise the agreed maximum");
      continue;
    }
    ++framed;
  }
  if (framed != 0) {
    NoteWriteIssued();
    m_codec->FlushZypeerMsgs(GetFileHandle(), m_send);
    return true;
  }
  m_queue.Settle();  // every message taken was dropped or answered
  if (slots.empty()) return false;  // the queue ran dry
  }
}

std::size_t ZypeerCon::AnswerUndelivered() {
  std::size_t n = 0;
  std::vector<ZypeerMsg*> owed;
  {
    std::lock_guard<std::mutex> hold(m_sendLock);
    if (ZypeerMsg* m = m_inFlight.exchange(nullptr)) owed.push_back(m);
    owed.insert(owed.end(), m_inFlightRest.msgs.begin(), m_inFlightRest.msgs.end());
    m_inFlightRest.msgs.clear();
    m_queue.Settle();
  }
  for (ZypeerMsg* m : owed) {
    ZypeerConAnswerUndeliverable(m_owner, m, L"Undeliverable message", L"Connection closed");
    ++n;
  }
  // Handed over and not taken: older than anything on the queue (which fills only while it is shut).
  if (m_handover)
    for (ZypeerMsg* m : m_handover->TakeAll()) {
      ZypeerConAnswerUndeliverable(m_owner, m, L"Undeliverable message", L"Connection closed");
      ++n;
    }
  return n + AnswerQueued();
}

std::size_t ZypeerCon::AnswerQueued() {
  std::size_t n = 0;
  for (ZypeerMsg* m : m_queue.TakeAll()) {
    ZypeerConAnswerUndeliverable(m_owner, m, L"Undeliverable message", L"Connection closed");
    ++n;
  }
  return n;
}

// --- receiving and back-pressure
// -------------------------------------------------------------

bool ZypeerCon::BudgetPressed() const { return ZypmsgItemsPressed(); }
bool ZypeerCon::BudgetRelieved() const { return ZypmsgItemsRelieved(); }

std::uint32_t ZypeerCon::SetPITimer(std::int64_t ms, std::uint32_t userKey) {
  try {
    return SetZypmsgTimer(GetHubId(), this, ms, userKey);
  } catch (Zypevent* e) {
    e->Cancel(true);
    return 0;
  }
}

namespace {
bool NameIs(const ZypeerMsg* msg, const wchar_t* name) {
  const wchar_t* n = msg->c_name();
  return n && std::wcscmp(n, name) == 0;
}
}  // namespace

void ZypeerCon::DeliverReceived(ZypeerMsg* msg) {
  if (GetIFaddrTransform() != ZypeerIDmap_NONE) PerformIFaddrTransform(1, msg);
  // The link's own messages all begin so; application traffic is told from them at once.
  const wchar_t* name = msg->c_name();
  const bool own = name && name[0] == L'Z' && std::wcsncmp(name, L"Zypmsg", 6) == 0;
  // The key exchange is answered here, before any gate; its messages go no further.
  if (own && (NameIs(msg, L"ZypmsgKeyX") || NameIs(msg, L"ZypmsgKeyXAck"))) {
    std::unique_ptr<ZypeerMsg> own(msg);
    if (NameIs(msg, L"ZypmsgKeyX"))
      KeyXOnRequest(msg);
    else
      KeyXOnAck(msg);
    return;
  }
  // Login and its answer go to the hub's targets as connection notices once their gate passed
  // them; the rest is application traffic through its own gates. A gate that refuses deletes the
  // message and throws.
  if (own && NameIs(msg, L"ZypmsgLogin")) {
    AuthGateInbound(msg, false);
    const wchar_t* src = msg->GetSource();
    std::wstring key = src && *src ? src : GetZypaddress();
    try {
      PostZypmsg(key.c_str(), zypmsg::kKindCon, zypcon::kLogin, this, msg, GetHubId());
    } catch (Zypevent* e) {
      e->Cancel(true);
    }
    return;
  }
  if (own && NameIs(msg, L"ZypmsgLoginAck")) {
    AuthGateInbound(msg, true);
    PostNotice(zypcon::kLoginAck, msg);
    return;
  }
  GateAppMsgInbound(msg);
  // No item text: dispatch reads the message's own source, with no copy of it made a message.
  if (!TryInlineDispatchZypmsg(nullptr, msg, GetHubId())) PostZypmsg(msg, GetHubId());
}

void ZypeerCon::OnRecvCompletion(std::uint32_t error, std::uint32_t bytes, OVERLAPPEDcon* rec) {
  std::uint32_t err = error ? error : rec->error;
  const bool wasReading = rec->readMarker != 0;
  rec->readMarker = 0;
  if (bytes == 0 && err == 0 && wasReading && RecvZeroIsOrderlyClose()) err = plat::kErrHandleEof;
  if (!IsAssociated()) {
    if (!rec->inUse.load()) DropOVERLAPPED(rec, false);
    return;
  }
  if (err != 0)
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"ZypeerCon::On_QueuedCompletionStatus")
        ->Message(L"Receive failure")
        ->Advice(L"Connection dropped out")
        ->SetFParam(L"dwError", QevmsgData(std::uint32_t(err)))
        ->SetFParam(L"dwBytes", QevmsgData(std::uint32_t(bytes)))
        ->HResult(static_cast<HRESULT>(err))
        ->Throw();
  rec->received += bytes;
  if (VerifiesInBatch()) {
    RecvVerifiedBatches(rec);
    return;
  }
  // What was handed over goes first (unless the codec still holds what came before it); a hold
  // stops the taking of further messages from the peer, not the delivery of those already taken
  // over.
  if (!TakeHandedOver(false) && !m_codec->HoldsReceived()) return;
  while (m_codec->HoldsReceived() || !HoldRecvForBackpressure()) {
    ZypeerMsg* msg = m_codec->RecvZypeerMsg(GetFileHandle(), rec);
    if (msg == nullptr) break;
    // Anything handed over after the hand-over opened behind this one waits; anything handed over
    // before it shut goes first.
    TakeHandedOver(true);
    DeliverReceived(msg);
    // The peer's next batch is taken before this one runs dry: the peer then fills another
    // meanwhile, and neither side sleeps while the other is busy.
    if (m_codec->TakeAheadWanted() && !HoldRecvForBackpressure()) m_codec->TakeAhead(GetFileHandle());
  }
  // What was handed over behind the codec's older messages.
  TakeHandedOver(false);
}

bool ZypeerCon::VerifiesInBatch() {
  // Only the plain stream codec: it can hand over what it holds without reading on.
  if (zypauth::SignerThreads() == 0 || !m_codec || typeid(*m_codec) != typeid(Zypeerio)) return false;
  ZypeerHub* hub = GetAuthHub();
  return hub != nullptr && hub->IsRelayAuthRequired();
}

// The messages already whole in the codec are taken a batch at a time, the signatures of their
// origin attestations are checked together on the signer pool, and the messages are then
// delivered one by one in order through every gate as before. Login and key-exchange messages end
// a batch, since they change how the frames behind them are read and who may send them.
void ZypeerCon::RecvVerifiedBatches(OVERLAPPEDcon* rec) {
  std::vector<ZypeerMsg*> taken;
  taken.reserve(kRecvVerifyBatch);
  for (;;) {
    std::exception_ptr failure;
    try {
      while (taken.size() < kRecvVerifyBatch && !HoldRecvForBackpressure()) {
        ZypeerMsg* msg = m_codec->TakeBufferedMsg(rec);
        if (msg == nullptr) break;
        taken.push_back(msg);
        const wchar_t* n = msg->c_name();
        if (n && std::wcsncmp(n, L"Zypmsg", 6) == 0) break;
      }
    } catch (...) {
      failure = std::current_exception();  // what was taken before it is still delivered
    }
    if (taken.empty()) {
      if (failure) std::rethrow_exception(failure);
      // Nothing whole is left: read on (unless held; the back-pressure tick re-arms).
      if (HoldRecvForBackpressure()) return;
      ZypeerMsg* msg = m_codec->RecvZypeerMsg(GetFileHandle(), rec);
      if (msg == nullptr) return;
      DeliverReceived(msg);
      continue;
    }
    {
      zypauth::RelayVerifyBatch batch;
      if (taken.size() > 1)
        for (ZypeerMsg* msg : taken) PreVerifyRelay(msg);
      batch.Run();
      std::size_t i = 0;
      try {
        for (; i < taken.size(); ++i) DeliverReceived(taken[i]);
      } catch (...) {
        // The gate that threw deleted its message; the link drops, so the rest go with it.
        for (std::size_t j = i + 1; j < taken.size(); ++j) delete taken[j];
        throw;
      }
    }
    taken.clear();
    if (failure) std::rethrow_exception(failure);
  }
}

bool ZypeerCon::HoldRecvForBackpressure() {
  if (m_recvHeld.load(std::memory_order_acquire)) return true;
  if (!BudgetPressed() || PostDestroyState()) return false;
  m_recvHeld.store(true, std::memory_order_release);
  m_holdCount.fetch_add(1, std::memory_order_relaxed);
  AddZypmsgHeldCount();
  m_bpTimer = SetPITimer(100, 0);
  if (ZypmsgTraceWanted())
    Zypevent::MakeEvent(Zypevent::kTrace)
        ->Module_(L"ZypeerCon::HoldRecvForBackpressure")
        ->SetFParam(L"this", SetZypeventFParams())
        ->Message(L"Read held: %lu of %lu message budget in use", static_cast<unsigned long>(GetZypmsgCount(0xFFFFFFFFu)),
                  static_cast<unsigned long>(GetZypmsgBudgetHigh()))
        ->Advice(L"Backpressure, resumes when the budget recovers")
        ->Cancel(true);
  return true;
}

void ZypeerCon::OnBackpressureTick() {
  m_bpTimer = 0;
  if (PostDestroyState()) return;
  if (BudgetRelieved()) {
    m_recvHeld.store(false, std::memory_order_release);
    RearmRecv();
  } else {
    m_bpTimer = SetPITimer(100, 0);
  }
}

void ZypeerCon::RearmRecv() {
  OVERLAPPEDcon* r = m_recv;
  if (r == nullptr || r->inUse.load() || r->dropMark || GetPort() == nullptr) return;
  PostOVERLAPPED(r);
}
