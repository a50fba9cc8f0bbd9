/*
 * Passes message images between the two ends of an in-process pair by parking overlapped records,
 * and also frames bare data blocks as length-prefixed records on a real stream. In a pair, a send
 * parks its record and posts the peer's parked receive; the peer's next receive call takes the
 * batch, posts the sender's record back, rebuilds the messages and hands them out one by one. The
 * pairing lock covers the parked records and is taken before the batch lock or the ready lock.
 * Records that wake the other side are posted through Deferred once the pairing lock is released.
 */
#include "peer/connections/codec/zypeeriodmx.h"

#include <cstring>
#include <exception>

#include "peer/core/zypeermsg.h"

// Recursive because callers that already hold it, as when a pair breaks, go on to methods here
// that lock it again.
std::recursive_mutex& ZypeerDmxPairingLock() {
  static std::recursive_mutex lock;
  return lock;
}

// Posting may throw, hence noexcept(false); the local guard gives back the hold taken in Set on
// either way out.
ZypeerioDmx::Deferred::~Deferred() noexcept(false) {
  if (con == nullptr) return;
  struct Unhold {
    ZypeerConIo* c;
    ~Unhold() { c->UnholdIo(); }
  } unhold{con};
  if (std::uncaught_exceptions() == 0) {
    con->PostOVERLAPPED(rec);
    return;
  }
  // Reached while another exception unwinds the stack, where a second one escaping would end the
  // process, so it is cancelled here.
  try {
    con->PostOVERLAPPED(rec);
  } catch (Zypevent* e) {
    e->Cancel(true);
  }
}

void ZypeerioDmx::PostBackAborted(OVERLAPPEDcon* rec) { m_pCon->PostOVERLAPPED(rec, plat::kErrOperationAborted); }

// Without a message nothing is parked and the call only wakes the peer. With no peer the result is
// still kSent; the caller learns of the failure from rec's aborted completion.
int ZypeerioDmx::SendZypeerMsg(std::intptr_t handle, ZypeerMsg* msg, OVERLAPPEDcon* rec) {
  // Declared before the lock guard so that it is destroyed after it: the lock is released first,
  // then the record is posted.
  Deferred post;
  std::lock_guard<std::recursive_mutex> hold(ZypeerDmxPairingLock());
  if (m_pendingSend)
    Fail(L"ZypeerioDmx::SendZypeerMsg", L"Previous SendZypeerMsg outstanding\nADVICE\t: Bug(SNHappen)", nullptr);
  auto* peer = reinterpret_cast<ZypeerioDmx*>(handle);
  if (m_pCon == nullptr || m_pCon->GetUDState() == 0 || peer == nullptr) {
    if (msg && rec) PostBackAborted(rec);
    return kSent;
  }
  if (msg) {
    msg->PrepareZypiomage(m_ifMask);
    // The record carries only a pointer into the message's image, and its received field holds the
    // number of bytes the peer is to take.
    rec->lent = reinterpret_cast<const std::uint8_t*>(msg->Zypiomage());
    rec->received = msg->ZypiomageSize();
    m_pendingSend = rec;
    peer->m_incoming.store(true, std::memory_order_relaxed);
  }
  WakePeerLocked(peer, post);
  return kSent;
}

// Clearing the parked receive before posting it makes sure it is completed only once. No data goes
// into the record: the peer fetches the batch itself on its next call. With no receive parked, the
// batch simply waits for RecvZypeerMsg or TakeAhead.
void ZypeerioDmx::WakePeerLocked(ZypeerioDmx* peer, Deferred& post) {
  if (OVERLAPPEDcon* wake = peer->m_pendingRecv; wake && !wake->inUse && peer->m_pCon) {
    peer->m_pendingRecv = nullptr;
    post.Set(peer->m_pCon, wake);
  }
}

int ZypeerioDmx::AppendZypeerMsg(ZypeerMsg* msg) {
  // Written straight into the batch: the peer takes the batch's images from one buffer, and a
  // message's own image would cost it an allocation and a copy.
  std::lock_guard<std::mutex> hold(m_batchLock);
  // The first message of a batch clears the buffer but keeps its storage. Since a flushed batch is
  // lent from this same buffer, nothing may be appended until the flushed record has completed.
  if (m_batchCount == 0) {
    m_out.clear();
    m_batchBytes = 0;
  }
  const std::uint32_t n = msg->AppendZypiomage(m_out, m_ifMask);
  if (n == 0) {
    if (Zypevent* why = Zypevent::GetZypevent()) why->Cancel(false);
    return kOversize;
  }
  m_batchBytes += n;
  ++m_batchCount;
  return kSent;
}

void ZypeerioDmx::FlushZypeerMsgs(std::intptr_t handle, OVERLAPPEDcon* rec) {
  Deferred post;
  std::lock_guard<std::recursive_mutex> pairing(ZypeerDmxPairingLock());
  std::lock_guard<std::mutex> hold(m_batchLock);
  if (m_batchCount == 0 || rec == nullptr) return;
  // The batch ends here whichever way the call goes on, so after an abort the next append starts
  // with an empty buffer.
  m_batchCount = 0;
  if (m_pendingSend)
    Fail(L"ZypeerioDmx::SendZypeerMsg", L"Previous SendZypeerMsg outstanding\nADVICE\t: Bug(SNHappen)", nullptr);
  auto* peer = reinterpret_cast<ZypeerioDmx*>(handle);
  if (m_pCon == nullptr || m_pCon->GetUDState() == 0 || peer == nullptr) {
    PostBackAborted(rec);
    return;
  }
  // One buffer of small images beats one hand-over (two thread wake-ups) per message.
  rec->lent = m_out.data();
  rec->received = std::uint32_t(m_batchBytes);
  m_pendingSend = rec;
  peer->m_incoming.store(true, std::memory_order_relaxed);
  WakePeerLocked(peer, post);
}

ZypeerioDmx::~ZypeerioDmx() {
  std::lock_guard<std::recursive_mutex> hold(ZypeerDmxPairingLock());
  ClearReady();
}

// Messages still queued belong to the codec until NextReady returns them, so they are deleted
// here, and a refusal not yet raised is cancelled.
void ZypeerioDmx::ClearReady() {
  std::lock_guard<std::mutex> hold(m_readyLock);
  for (ZypeerMsg* m : m_ready) delete m;
  m_ready.clear();
  m_readyCount.store(0, std::memory_order_relaxed);
  m_refusalHeld.store(false, std::memory_order_relaxed);
  if (Zypevent* e = m_refusal) {
    m_refusal = nullptr;
    e->Cancel(false);
  }
}

// Hands out queued messages in order and raises the refusal only once the queue is empty. The
// refusal is detached before the throw, so it is raised once and a later call returns null.
ZypeerMsg* ZypeerioDmx::NextReady() {
  std::lock_guard<std::mutex> hold(m_readyLock);
  if (!m_ready.empty()) {
    ZypeerMsg* next = m_ready.front();
    m_ready.pop_front();
    m_readyCount.store(std::uint32_t(m_ready.size()), std::memory_order_relaxed);
    return next;
  }
  if (Zypevent* refusal = m_refusal) {
    m_refusal = nullptr;
    m_refusalHeld.store(false, std::memory_order_relaxed);
    refusal->Throw();
  }
  return nullptr;
}

// Walks images lying back to back, each starting with a word whose low 24 bits are its size and a
// second word that is its complement. For sizes 40 and 60 in 100 bytes, the offset goes 0, 40,
// 100. Had only 70 bytes come, the first message would be queued and the second refused, as 30
// bytes are left for 60.
void ZypeerioDmx::RebuildTaken(std::uint32_t count) {
  // The images in front of a damaged one are delivered first, then the refusal is raised.
  std::lock_guard<std::mutex> hold(m_readyLock);
  Zypevent* refusal = nullptr;
  const std::uint8_t* image = m_in.data();
  for (std::uint32_t at = 0; at < count && refusal == nullptr;) {
    const std::uint8_t* p = image + at;
    const std::uint32_t left = count - at;
    std::uint32_t word = 0, check = 0;
    // With fewer than 8 bytes left the header is not read, and both words stay 0 for the refusal
    // text.
    if (left >= 8) {
      word = zypframe::LoadLe32(p);
      check = zypframe::LoadLe32(p + 4);
    }
    const std::uint32_t size = word & 0xFFFFFFu;
    if (left < 8 || word + check != 0xFFFFFFFFu) {
      refusal = Zypevent::MakeEvent(Zypevent::kError)
                    ->Module_(L"ZypeerioDmx::RecvZypeerMsg")
                    ->Message(L"Corrupted VBListIOmage header (%x + %x) compliment", word, check)
                    ->Advice(L"Bug(SNHappen)");
    } else if (left < size) {
      refusal = Zypevent::MakeEvent(Zypevent::kError)
                    ->Module_(L"ZypeerioDmx::RecvZypeerMsg")
                    ->Message(L"Corrupted VBListIOmage byte (%x vs %x) byte count", word, left)
                    ->Advice(L"Bug(SNHappen)");
    } else if (ZypeerMsg* msg = size >= zypframe::kMinFrame ? ZypeerMsg::FromBytes(p, size) : nullptr) {
      m_ready.push_back(msg);
      at += size;
    } else {
      // At this size a rebuild was tried and failed, so an event it left is cancelled in favour of
      // the refusal below. A smaller size, zero included, also ends in a refusal, so the loop
      // cannot stall.
      if (size >= zypframe::kMinFrame)
        if (Zypevent* why = Zypevent::GetZypevent()) why->Cancel(false);
      refusal = Zypevent::MakeEvent(Zypevent::kError)
                    ->Module_(L"ZypeerioDmx::RecvZypeerMsg")
                    ->Message(L"Received message image does not rebuild")
                    ->Advice(L"Bug(SNHappen)");
    }
  }
  m_refusal = refusal;
  m_refusalHeld.store(refusal != nullptr, std::memory_order_relaxed);
  m_readyCount.store(std::uint32_t(m_ready.size()), std::memory_order_relaxed);
  // Cleared last, with release order: a thread that reads the cleared flag through Rebuilding also
  // sees the two hints stored just above.
  m_rebuilding.store(false, std::memory_order_release);
}

ZypeerMsg* ZypeerioDmx::RecvZypeerMsg(std::intptr_t handle, OVERLAPPEDcon* rec) {
  // What was taken over already goes out without the pairing lock: the sender may be flushing.
  if (ZypeerMsg* next = NextReady()) return next;
  std::uint32_t count = 0;
  {
    // This block ends before the rebuild, so the sender's record is posted and the pairing lock is
    // free while the images are turned into messages.
    Deferred post;
    std::lock_guard<std::recursive_mutex> hold(ZypeerDmxPairingLock());
    // The record already parked may be passed again; only a different one is an error.
    if (m_pendingRecv && m_pendingRecv != rec)
      Zypevent::MakeEvent(Zypevent::kError)
          ->Module_(L"ZypeerioDmx::RecvZypeerMsg")
          ->Message(L"Previous RecvZypeerMsg outstanding")
          ->Advice(L"Bug(SNHappen)")
          ->Throw();
    auto* peer = reinterpret_cast<ZypeerioDmx*>(handle);
    if (m_pCon == nullptr || m_pCon->GetUDState() == 0 || peer == nullptr) {
      m_pendingRecv = nullptr;
      PostBackAborted(rec);
      return nullptr;
    }
    m_pendingRecv = nullptr;
    count = TakePeerBatchLocked(peer, post);
    // Looking for a batch and parking the receive happen under one hold of the lock. Otherwise a
    // send could slip in between, find no receive to wake, and leave both sides waiting.
    if (count == 0) {
      m_pendingRecv = rec;
      return nullptr;
    }
  }
  RebuildTaken(count);
  return NextReady();
}

std::uint32_t ZypeerioDmx::TakePeerBatchLocked(ZypeerioDmx* peer, Deferred& post) {
  m_incoming.store(false, std::memory_order_relaxed);
  OVERLAPPEDcon* sent = peer->m_pendingSend;
  if (sent == nullptr || sent->received == 0) return 0;
  const std::uint32_t count = sent->received;
  peer->m_pendingSend = nullptr;
  // Raised while the pairing lock is still held, so that a batch gone from the peer but not yet
  // queued remains visible to other threads.
  m_rebuilding.store(true, std::memory_order_release);
  {
    // The peer's batch buffer is taken whole and a spare one left in its place: no copy, and
    // the peer may fill its next batch while this one is rebuilt. A lent image is copied.
    std::lock_guard<std::mutex> batch(peer->m_batchLock);
    // A flushed batch is recognised by its pointer, as the flush lends the start of this buffer.
    // After the exchange m_in may be longer than the batch, which is why the count is passed on
    // separately.
    if (sent->lent == peer->m_out.data() && count <= peer->m_out.size())
      m_in.swap(peer->m_out);
    else
      m_in.assign(sent->lent, sent->lent + count);
  }
  // After the exchange the lent memory is no longer the sender's, so the record must not keep
  // pointing at it.
  sent->lent = nullptr;
  sent->received = 0;
  // The sender's send completes in every case, also when its batch turns out damaged.
  if (peer->m_pCon) post.Set(peer->m_pCon, sent);
  return count;
}

// Never parks a receive. New messages queue behind those still held, which keeps their order. Only
// the receiving thread may call it, since m_in is filled and read without the ready lock.
bool ZypeerioDmx::TakeAhead(std::intptr_t handle) {
  {
    // Behind a refusal nothing more is read.
    std::lock_guard<std::mutex> hold(m_readyLock);
    // RebuildTaken overwrites m_refusal, so a waiting refusal would be lost if another batch were
    // taken.
    if (m_refusal != nullptr) return false;
  }
  std::uint32_t count;
  {
    Deferred post;
    std::lock_guard<std::recursive_mutex> hold(ZypeerDmxPairingLock());
    auto* peer = reinterpret_cast<ZypeerioDmx*>(handle);
    if (m_pCon == nullptr || m_pCon->GetUDState() == 0 || peer == nullptr) return false;
    count = TakePeerBatchLocked(peer, post);
  }
  if (count == 0) return false;
  RebuildTaken(count);
  return true;
}

bool ZypeerioDmx::HoldsReceived() const {
  // Asked once a message by the receiving thread, which alone adds to what is held: the hints do.
  return m_readyCount.load(std::memory_order_relaxed) != 0 || m_refusalHeld.load(std::memory_order_relaxed);
}

OVERLAPPEDcon* ZypeerioDmx::TakePendingRecv() {
  std::lock_guard<std::recursive_mutex> hold(ZypeerDmxPairingLock());
  OVERLAPPEDcon* r = m_pendingRecv;
  m_pendingRecv = nullptr;
  return r;
}

OVERLAPPEDcon* ZypeerioDmx::TakePendingSend() {
  std::lock_guard<std::recursive_mutex> hold(ZypeerDmxPairingLock());
  OVERLAPPEDcon* r = m_pendingSend;
  m_pendingSend = nullptr;
  if (r) {
    r->lent = nullptr;
    r->received = 0;
  }
  return r;
}

// Parked records are forgotten here without being completed, so whoever needs their completions
// must first fetch them with TakePendingRecv and TakePendingSend.
void ZypeerioDmx::Reset() {
  std::lock_guard<std::recursive_mutex> hold(ZypeerDmxPairingLock());
  Zypeerio::Reset();
  m_pendingRecv = nullptr;
  m_pendingSend = nullptr;
  ClearReady();
}

// ---------------------------------------------------------------------------------------------

ZypeerioBSTR::ZypeerioBSTR() {
  // The warning is displayed and recorded, not thrown. Clone constructs a new codec and so raises
  // it again.
  Zypevent::MakeEvent(Zypevent::kWarning)
      ->Module_(L"ZypeerioBSTR::ZypeerioBSTR")
      ->Message(
          L"ZypeerioBSTR does not encrypt: it overrides both message "
          L"methods and consults neither cypher hook")
      ->Advice(L"Any transport wired to this class carries cleartext")
      ->Advice(L"A hub that requires authentication refuses to key it")
      ->Group(L"Zyp")
      ->Display()
      ->SetLast();
}

// Gives the operation followed by the hub and connection addresses, or "op(-)" when no connection
// is registered.
std::wstring ZypeerioBSTR::Module(const wchar_t* op) const {
  std::wstring hub = m_pCon ? m_pCon->GetIoHubAddress() : std::wstring();
  std::wstring con = m_pCon ? m_pCon->GetIoAddress() : std::wstring();
  return std::wstring(op) + L"(" + hub + L"-" + con + L")";
}

int ZypeerioBSTR::SendZypeerMsg(std::intptr_t handle, ZypeerMsg* msg, OVERLAPPEDcon* rec) {
  // Checked before encoding, because a write in progress still reads from m_out.
  if (rec == nullptr || rec->inUse)
    Fail(Module(L"ZypeerioBSTR::SendZypeerMsg").c_str(), L"OVERLAPPEDsend buffer already in use",
         L"Internal conflict (Bug)");
  // A maximum of 0 means no limit. Only the data block is encoded, so the message's other fields
  // do not travel.
  if (!zypbstr::Encode(msg->Data(), msg->DataSize(), m_out) || (m_dwMaxSendSize != 0 && m_out.size() > m_dwMaxSendSize))
    return kOversize;
  // Never sets the consulted flag: Send refuses the write once a cipher has
  // been installed.
  const std::uint32_t rc = Send(handle, m_out.data(), std::uint32_t(m_out.size()), rec);
  if (rc != 0 && rc != plat::kErrIoPending)
    Fail(L"ZypeerioBSTR::SendZypeerMsg", L"Send(" + std::to_wstring(m_out.size()) + L" bytes) failed\n", nullptr, rc);
  return kSent;
}

// Returns at most one record per call. Further records stay in the reader and come out on later
// calls, before another read is issued.
ZypeerMsg* ZypeerioBSTR::RecvZypeerMsg(std::intptr_t handle, OVERLAPPEDcon* rec) {
  if (rec->received) {
    m_records.Feed(rec->buffer.data(), std::min<std::size_t>(rec->received, rec->buffer.size()));
    // Zeroed so that a repeated call with the same record does not feed these bytes twice.
    rec->received = 0;
  }
  switch (m_records.Next(m_data)) {
    case zypbstr::RecordReader::Result::kRecord: {
      std::wstring src = m_pCon ? m_pCon->GetIoAddress() : std::wstring();
      std::wstring dst = m_pCon ? m_pCon->GetIoHubAddress() : std::wstring();
      return new ZypeerMsg(src.c_str(), dst.c_str(), L"Zypmsg_3rdParty", static_cast<const void*>(m_data.data()),
                           unsigned(m_data.size()));
    }
    case zypbstr::RecordReader::Result::kOverrun:
      Fail(Module(L"ZypeerioBSTR::RecvZypeerMsg").c_str(), m_records.OverrunText(), nullptr);
    case zypbstr::RecordReader::Result::kNeedMore:
      break;
  }
  // The buffer is sized once and then reused for each later read.
  if (rec->buffer.empty()) rec->buffer.resize(rec->expected ? rec->expected : 32768);
  const auto want = std::uint32_t(rec->buffer.size());
  const std::uint32_t rc = Recv(handle, rec->buffer.data(), want, rec);
  if (rc != 0 && rc != plat::kErrIoPending)
    Fail(Module(L"ZypeerioBSTR::RecvZypeerMsg").c_str(), L"Recv(" + std::to_wstring(want) + L" bytes) failed", nullptr,
         rc);
  return nullptr;
}

void ZypeerioBSTR::Reset() {
  Zypeerio::Reset();
  m_records.Reset();
  // This is the class's own m_out, which hides the base member of that name, so the base Reset
  // does not touch it.
  m_out.clear();
}
