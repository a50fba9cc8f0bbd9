#include "peer/connections/codec/zypeeriodmx.h"

#include <cstring>

#include "peer/core/zypeermsg.h"

std::recursive_mutex& ZypeerDmxPairingLock() {
  static std::recursive_mutex lock;
  return lock;
}

void ZypeerioDmx::PostBackAborted(OVERLAPPEDcon* rec) { m_pCon->PostOVERLAPPED(rec, plat::kErrOperationAborted); }

int ZypeerioDmx::SendZypeerMsg(std::intptr_t handle, ZypeerMsg* msg, OVERLAPPEDcon* rec) {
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
    rec->lent = reinterpret_cast<const std::uint8_t*>(msg->Zypiomage());
    rec->received = msg->ZypiomageSize();
    m_pendingSend = rec;
  }
  WakePeerLocked(peer);
  return kSent;
}

void ZypeerioDmx::WakePeerLocked(ZypeerioDmx* peer) {
  if (OVERLAPPEDcon* wake = peer->m_pendingRecv; wake && !wake->inUse && peer->m_pCon) {
    peer->m_pendingRecv = nullptr;
    peer->m_pCon->PostOVERLAPPED(wake);
  }
}

int ZypeerioDmx::AppendZypeerMsg(ZypeerMsg* msg) {
  // Written straight into the batch: the peer takes the batch's images from one buffer, and a
  // message's own image would cost it an allocation and a copy.
  std::lock_guard<std::mutex> hold(m_batchLock);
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
  std::lock_guard<std::recursive_mutex> pairing(ZypeerDmxPairingLock());
  std::lock_guard<std::mutex> hold(m_batchLock);
  if (m_batchCount == 0 || rec == nullptr) return;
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
  WakePeerLocked(peer);
}

ZypeerioDmx::~ZypeerioDmx() {
  std::lock_guard<std::recursive_mutex> hold(ZypeerDmxPairingLock());
  ClearReadyLocked();
}

void ZypeerioDmx::ClearReadyLocked() {
  for (ZypeerMsg* m : m_ready) delete m;
  m_ready.clear();
  if (Zypevent* e = m_refusal) {
    m_refusal = nullptr;
    e->Cancel(false);
  }
}

ZypeerMsg* ZypeerioDmx::RecvZypeerMsg(std::intptr_t handle, OVERLAPPEDcon* rec) {
  std::lock_guard<std::recursive_mutex> hold(ZypeerDmxPairingLock());
  if (!m_ready.empty()) {
    ZypeerMsg* next = m_ready.front();
    m_ready.pop_front();
    return next;
  }
  if (Zypevent* refusal = m_refusal) {
    m_refusal = nullptr;
    refusal->Throw();
  }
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
  OVERLAPPEDcon* sent = peer->m_pendingSend;
  if (sent && sent->received) {
    const std::uint8_t* image = sent->lent;
    const std::uint32_t count = sent->received;
    peer->m_pendingSend = nullptr;
    sent->lent = nullptr;
    sent->received = 0;
    // Rebuild every image before the sender's record goes back: its completion
    // frees the messages that lend them. The images in front of a damaged one
    // are delivered first, then the refusal is raised. The record goes back in
    // every case, so the sender's send always completes.
    Zypevent* refusal = nullptr;
    for (std::uint32_t at = 0; at < count && refusal == nullptr;) {
      const std::uint8_t* p = image + at;
      const std::uint32_t left = count - at;
      std::uint32_t word = 0, check = 0;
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
        if (size >= zypframe::kMinFrame)
          if (Zypevent* why = Zypevent::GetZypevent()) why->Cancel(false);
        refusal = Zypevent::MakeEvent(Zypevent::kError)
                      ->Module_(L"ZypeerioDmx::RecvZypeerMsg")
                      ->Message(L"Received message image does not rebuild")
                      ->Advice(L"Bug(SNHappen)");
      }
    }
    if (peer->m_pCon) {
      try {
        peer->m_pCon->PostOVERLAPPED(sent);
      } catch (Zypevent*) {
        ClearReadyLocked();
        if (refusal) refusal->Cancel(false);
        throw;
      }
    }
    if (!m_ready.empty()) {
      m_refusal = refusal;
      ZypeerMsg* next = m_ready.front();
      m_ready.pop_front();
      return next;
    }
    if (refusal) refusal->Throw();
    return nullptr;
  }
  m_pendingRecv = rec;
  return nullptr;
}

bool ZypeerioDmx::HoldsReceived() const {
  std::lock_guard<std::recursive_mutex> hold(ZypeerDmxPairingLock());
  return !m_ready.empty() || m_refusal != nullptr;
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

void ZypeerioDmx::Reset() {
  std::lock_guard<std::recursive_mutex> hold(ZypeerDmxPairingLock());
  Zypeerio::Reset();
  m_pendingRecv = nullptr;
  m_pendingSend = nullptr;
  ClearReadyLocked();
}

// ---------------------------------------------------------------------------------------------

ZypeerioBSTR::ZypeerioBSTR() {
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

std::wstring ZypeerioBSTR::Module(const wchar_t* op) const {
  std::wstring hub = m_pCon ? m_pCon->GetIoHubAddress() : std::wstring();
  std::wstring con = m_pCon ? m_pCon->GetIoAddress() : std::wstring();
  return std::wstring(op) + L"(" + hub + L"-" + con + L")";
}

int ZypeerioBSTR::SendZypeerMsg(std::intptr_t handle, ZypeerMsg* msg, OVERLAPPEDcon* rec) {
  if (rec == nullptr || rec->inUse)
    Fail(Module(L"ZypeerioBSTR::SendZypeerMsg").c_str(), L"OVERLAPPEDsend buffer already in use",
         L"Internal conflict (Bug)");
  if (!zypbstr::Encode(msg->Data(), msg->DataSize(), m_out) || (m_dwMaxSendSize != 0 && m_out.size() > m_dwMaxSendSize))
    return kOversize;
  // Never sets the consulted flag: Send refuses the write once a cipher has
  // been installed.
  const std::uint32_t rc = Send(handle, m_out.data(), std::uint32_t(m_out.size()), rec);
  if (rc != 0 && rc != plat::kErrIoPending)
    Fail(L"ZypeerioBSTR::SendZypeerMsg", L"Send(" + std::to_wstring(m_out.size()) + L" bytes) failed\n", nullptr, rc);
  return kSent;
}

ZypeerMsg* ZypeerioBSTR::RecvZypeerMsg(std::intptr_t handle, OVERLAPPEDcon* rec) {
  if (rec->received) {
    m_records.Feed(rec->buffer.data(), std::min<std::size_t>(rec->received, rec->buffer.size()));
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
  m_out.clear();
}
