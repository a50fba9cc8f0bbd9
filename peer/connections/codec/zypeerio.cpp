#include "peer/connections/codec/zypeerio.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "halvex/tree.h"
#include "peer/connections/codec/zypframeseal.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/zypeermsg.h"
#include "platform/iocp.h"

Zypeerio::Zypeerio() : m_reader(zypframe::kDefaultMax) {}

Zypeerio::~Zypeerio() { CancelPITimer(false); }

void Zypeerio::CancelPITimer(bool tellHandler) {
  const std::uint32_t id = m_timerId.exchange(0);
  if (id == 0) return;
  try {
    CancelZypmsgTimer(id, false);
  } catch (Zypevent* e) {
    e->Cancel(false);  // the runtime is gone, and the timer with it
  }
  if (tellHandler) {
    m_cancelling = id;
    On_PITimer(true, id, 0);
    m_cancelling = 0;
  }
}

std::uint32_t Zypeerio::SetPITimer(std::int64_t ms, std::uint32_t userKey) {
  CancelPITimer(true);
  const std::uint32_t pump = m_pCon ? m_pCon->GetIoHubId() : 0;
  if (pump == 0) return 0;
  try {
    const std::uint32_t id = SetZypmsgTimer(pump, this, ms, userKey);
    m_timerId = id;
    return id;
  } catch (Zypevent* e) {
    e->Cancel(true);
    return 0;
  }
}

void Zypeerio::On_PITimer(bool cancelled, std::uint32_t id, std::uint32_t userKey) {
  std::uint32_t own = id;
  if (id != 0 && (id == m_cancelling || m_timerId.compare_exchange_strong(own, 0))) return;
  const std::wstring hub = m_pCon ? m_pCon->GetIoHubAddress() : std::wstring();
  const std::wstring con = m_pCon ? m_pCon->GetIoAddress() : std::wstring();
  Zypevent::MakeEvent(Zypevent::kError)
      ->Module_(L"Zypeerio::On_PITimer")
      ->Message(L"PITimer on (%ls-%ls) not handled", hub.c_str(), con.c_str())
      ->Advice(L"Ignored, bug (SNHappen)")
      ->SetFParam(L"bCancel", QevmsgData(std::uint32_t(cancelled)))
      ->SetFParam(L"nPITimerID", QevmsgData(id))
      ->SetFParam(L"dwUserKey", QevmsgData(userKey))
      ->SetFParam(L"this", SetZypeventFParams())
      ->Cancel(true);
}

bool Zypeerio::On_Acknowledge(bool) {
  if (m_pCon && m_pCon->KickSender()) return true;
  CancelPITimer(true);
  return false;
}

void Zypeerio::AssertValid() const {
  assert(m_dwMaxRecvSize >= zypframe::kMinFrame);
  assert(!m_cipher || m_pCon != nullptr);
  assert(m_batchCount == 0 || m_direct != nullptr || !m_out.empty());
}

QevmsgField Zypeerio::SetZypeventFParams(const wchar_t* name) const {
  QevmsgField tree(name ? name : L"Zypeerio");
  if (m_pCon) {
    // Both sides carry the hub's address, as the connection reports it.
    const std::wstring hub = m_pCon->GetIoHubAddress();
    QevmsgField con = tree.r_Desc().PushBack(L"m_pCon");
    con.r_Desc().PushBack(L"m_oThisZypaddr", QevmsgData(hub, hvx::kWText2));
    con.r_Desc().PushBack(L"m_oThatZypaddr", QevmsgData(hub, hvx::kWText2));
    con.r_Desc().PushBack(L"m_nZypconID", QevmsgData(m_pCon->GetIoConId()));
  }
  tree.r_Desc().PushBack(L"m_dwMaxRecvSize", QevmsgData(m_dwMaxRecvSize));
  tree.r_Desc().PushBack(L"m_dwMaxSendSize", QevmsgData(m_dwMaxSendSize));
  tree.r_Desc().PushBack(L"m_bEncrypted", QevmsgData(std::uint32_t(m_bEncrypted)));
  return tree;
}

const std::uint8_t* Zypeerio::EncryptZypiomageSwap(const std::uint8_t* image, std::uint32_t size,
                                                   std::uint32_t* outSize) {
  *outSize = 0;
  if (!m_cipher) {
    if (!zypframe::SendSizeAllowed(size, m_dwMaxSendSize)) return nullptr;
    *outSize = size;
    return image;
  }
  // Into a buffer that keeps its size: nothing is zeroed before the cipher writes it. While a batch
  // is framed, straight into the batch behind its frames, so the sealed bytes are written once.
  const bool inBatch = m_sealAt != kNoSealAt;
  std::vector<std::uint8_t>& buf = inBatch ? m_out : m_seal;
  const std::size_t at = inBatch ? m_sealAt : 0;
  std::size_t end = 0;
  const zypframe::SealStatus st = zypframe::SealFrameAt(*m_cipher, image, size, m_dwMaxSendSize, buf, at, &end);
  if (SealResult(st, size) != kSent) return nullptr;
  *outSize = std::uint32_t(end - at);
  return buf.data() + at;
}

int Zypeerio::SealResult(zypframe::SealStatus st, std::uint32_t size) const {
  switch (st) {
    case zypframe::SealStatus::kOk:
      return kSent;
    case zypframe::SealStatus::kTooLarge:
      return kOversize;
    case zypframe::SealStatus::kNonsense:
      Fail(L"Zypeerio::EncryptZypiomageSwap",
           L"Cypher reported a nonsensical sealed size (" + std::to_wstring(m_cipher->SealedSize(size - 8)) + L" for " +
               std::to_wstring(size - 8) + L")",
           nullptr);
    case zypframe::SealStatus::kBadFrame:
      Fail(L"Zypeerio::SendZypeerMsg", L"Corrupted VBListIOmage header", L"Bug (SNHappen)");
    case zypframe::SealStatus::kFailed:
      Fail(L"Zypeerio::EncryptZypiomageSwap", L"Payload encryption failed", L"Connection discontinued");
  }
  return kOversize;  // not reached
}

const std::uint8_t* Zypeerio::DecryptZypiomageSwap(const std::uint8_t* frame, std::size_t n, std::size_t* clearSize) {
  if (!m_cipher) {
    *clearSize = n;
    return frame;
  }
  // Into a buffer that keeps its size: nothing is zeroed before the cipher writes it.
  if (zypframe::OpenFrameInto(*m_cipher, frame, n, m_openBuf, clearSize)) return m_openBuf.data();
  *clearSize = 0;
  // A frame that does not open is reported and skipped; the stream goes on.
  if (m_pCon) {
    auto* ex = new ZypeerMsg(m_pCon->GetIoAddress().c_str(), m_pCon->GetIoHubAddress().c_str(), L"ZypmsgCypherEx",
                             static_cast<const void*>(frame), static_cast<unsigned>(n));
    m_pCon->PostCypherEx(ex);
  }
  return nullptr;
}

Zypeerio* Zypeerio::Clone() const {
  auto* c = new Zypeerio();
  c->m_ifMask = m_ifMask;
  c->SetMaxRecvSize(m_dwMaxRecvSize);
  c->m_dwMaxSendSize = m_dwMaxSendSize;
  c->m_bEncrypted = m_bEncrypted;
  return c;
}

std::uint32_t Zypeerio::SetMaxRecvSize(std::uint32_t n) {
  m_dwMaxRecvSize = n;
  m_reader.SetMaxRecv(n);
  return n;
}

void Zypeerio::PostZypcrypto(ZypeerioCrypto* cipher) { m_cipher.reset(cipher); }

void Zypeerio::Fail(const wchar_t* module, const std::wstring& text, const wchar_t* advice, std::uint32_t code) const {
  Zypevent* e = Zypevent::MakeEvent(Zypevent::kError)
                   ->Module_(L"%s", module)
                   ->Message(L"%s", text.c_str())
                   ->SetFParam(L"this", SetZypeventFParams());
  if (advice) e->Advice(L"%s", advice);
  e->Group(L"Zyp");
  if (code) e->HResult(static_cast<HRESULT>(code));
  e->Throw();
  throw e;  // not reached
}

bool Zypeerio::On_QueuedCompletionStatus(std::uint32_t, std::uintptr_t, OVERLAPPEDcon* rec) {
  if (rec == nullptr || rec->kind != kCodecKind) return false;
  if (m_pCon) {
    m_pCon->releaseOVERLAPPED(rec);
    if (rec->dropMark) m_pCon->DropOVERLAPPED(rec, true);
  }
  return true;
}

int Zypeerio::SendZypeerMsg(std::intptr_t handle, ZypeerMsg* msg, OVERLAPPEDcon* rec) {
  if (rec == nullptr || rec->inUse)
    Fail(L"Zypeerio::SendZypeerMsg", L"OVERLAPPEDsend buffer already in use", L"Internal conflict (Bug)");
  {
    std::lock_guard<std::mutex> hold(m_batchLock);
    m_batchCount = 0;  // a lone message is a batch of its own
  }
  if (AppendZypeerMsg(msg) != kSent) return kOversize;
  FlushZypeerMsgs(handle, rec);
  return kSent;
}

int Zypeerio::AppendZypeerMsg(ZypeerMsg* msg) {
  const bool keyX = msg->Map_MatchName(L"ZypmsgKeyX") || msg->Map_MatchName(L"ZypmsgKeyXAck");
  // A frame to be sealed is sealed from the bytes the message is serialized into (the thread's
  // scratch) straight into the batch: the image is not copied into the message first. A clear frame
  // may be written from the message's own image, which stays until the write completes.
  const bool scratch = m_cipher && !keyX;
  const std::uint8_t* image;
  std::uint32_t size;
  if (scratch) {
    image = msg->ScratchZypiomage(m_ifMask, &size);
  } else {
    msg->PrepareZypiomage(m_ifMask);
    image = reinterpret_cast<const std::uint8_t*>(msg->Zypiomage());
    size = msg->ZypiomageSize();
  }
  std::lock_guard<std::mutex> hold(m_batchLock);
  if (m_batchCount == 0) {
    // The previous batch's write has completed: its buffer is free again. The buffer keeps its
    // size (m_batchBytes says how much of it the batch uses), so frames are copied or sealed
    // into it without zeroing it first.
    m_direct = nullptr;
    m_batchBytes = 0;
  }
  auto spill = [&] {
    if (m_direct) {
      if (m_out.size() < m_batchBytes) m_out.resize(m_batchBytes);
      std::memcpy(m_out.data(), m_direct, m_batchBytes);
    }
    m_direct = nullptr;
  };
  const std::uint8_t* frame = image;
  std::uint32_t n = size;
  bool inPlace = false;
  if (!keyX) {
    // The hook may write into a buffer the batch's first frame still points at.
    spill();
    m_sealAt = m_cipher ? m_batchBytes : kNoSealAt;
    try {
      frame = EncryptZypiomageSwap(image, size, &n);
    } catch (...) {
      m_sealAt = kNoSealAt;
      throw;
    }
    inPlace = m_sealAt != kNoSealAt && frame != nullptr && frame == m_out.data() + m_sealAt;
    m_sealAt = kNoSealAt;
    if (frame == nullptr) return kOversize;
  } else if (!zypframe::SendSizeAllowed(size, m_dwMaxSendSize)) {
    return kOversize;
  }
  if (inPlace) {
    // Sealed where the batch goes on.
  } else if (m_batchCount == 0 && !(scratch && frame == image)) {  // the scratch is gone by the write
    m_direct = frame;
  } else {
    spill();
    if (m_out.size() < m_batchBytes + n) m_out.resize(m_batchBytes + n);
    std::memcpy(m_out.data() + m_batchBytes, frame, n);
  }
  m_batchBytes += n;
  ++m_batchCount;
  m_consulted = true;
  return kSent;
}

void Zypeerio::FlushZypeerMsgs(std::intptr_t handle, OVERLAPPEDcon* rec) {
  if (rec == nullptr || rec->inUse)
    Fail(L"Zypeerio::SendZypeerMsg", L"OVERLAPPEDsend buffer already in use", L"Internal conflict (Bug)");
  const std::uint8_t* out;
  std::uint32_t size;
  {
    std::lock_guard<std::mutex> hold(m_batchLock);
    if (m_batchCount == 0) return;
    out = m_direct ? m_direct : m_out.data();
    size = std::uint32_t(m_batchBytes);
    m_batchCount = 0;  // m_out stays as it is until the write completes
  }
  const std::uint32_t rc = Send(handle, out, size, rec);
  if (rc != 0 && rc != plat::kErrIoPending)
    Fail(L"Zypeerio::SendZypeerMsg", L"Send(" + std::to_wstring(size) + L" bytes) failed", nullptr, rc);
}

std::uint32_t Zypeerio::Send(std::intptr_t handle, const void* bytes, std::uint32_t count, OVERLAPPEDcon* rec) {
  if (rec == nullptr || rec->inUse)
    Fail(L"Zypeerio::Send", L"Transmit buffer already in use", L"Internal conflict (Bug)");
  if (m_cipher && !m_consulted) {
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"Zypeerio::Send")
        ->SetFParam(L"this", SetZypeventFParams())
        ->Message(
            L"Writing bytes with a session cypher installed that nothing "
            L"consulted")
        ->Advice(
            L"A Zypeerio subclass overrides SendZypeerMsg and does not "
            L"route through EncryptZypiomageSwap")
        ->Advice(
            L"Route the frame through Zypeerio::SendZypeerMsg, which "
            L"makes the sealing decision")
        ->Advice(
            L"A transport that is not a wire does not reach this function "
            L"at all - refer ZypeerioDmx")
        ->Group(L"Zyp")
        ->Throw();
  }
  m_consulted = false;
  rec->ov = plat::Overlapped{};
  m_pCon->prepareOVERLAPPED(rec);
  std::uint32_t rc = plat::io_write(int(handle), bytes, count, &rec->ov);
  if (rc == 0) return 0;
  if (rc == plat::kErrWaitTimeout) rc = plat::kErrIoPending;
  if (rc != plat::kErrIoPending) m_pCon->releaseOVERLAPPED(rec);
  return rc;
}

std::uint32_t Zypeerio::Recv(std::intptr_t handle, void* buffer, std::uint32_t count, OVERLAPPEDcon* rec) {
  if (rec == nullptr || rec->inUse)
    Fail(L"Zypeerio::Recv", L"Receive buffer already in use", L"Internal conflict (Bug)");
  rec->ov = plat::Overlapped{};
  m_pCon->prepareOVERLAPPED(rec);
  rec->readMarker = 1;
  std::uint32_t rc = plat::io_read(int(handle), buffer, count, &rec->ov);
  if (rc == 0) return plat::kErrIoPending;  // the completion still comes through the port
  if (rc == plat::kErrWaitTimeout) rc = plat::kErrIoPending;
  if (rc != plat::kErrIoPending) {
    rec->readMarker = 0;
    m_pCon->releaseOVERLAPPED(rec);
  }
  return rc;
}

ZypeerMsg* Zypeerio::NextWholeMsg(OVERLAPPEDcon* rec) {
  if (m_readRoom != 0) {
    // A read straight into the reader: its bytes are counted in once it has completed.
    if (rec->readMarker == 0) {
      m_reader.Commit(std::min<std::size_t>(rec->received, m_readRoom));
      rec->received = 0;
      m_readRoom = 0;
    }
  } else if (rec->received) {
    // Read into the record's own buffer (a subclass's read).
    const std::uint32_t n = std::min<std::uint32_t>(rec->received, std::uint32_t(rec->buffer.size()));
    m_reader.Feed(rec->buffer.data(), n);
    rec->received = 0;
  }
  for (;;) {
    const std::uint8_t* frame = nullptr;
    std::size_t frameSize = 0;
    switch (m_reader.NextView(&frame, &frameSize)) {
      case zypframe::FrameReader::Result::kRefused:
        Fail(L"Zypeerio::RecvZypeerMsg",
             zypframe::HeadStatusText(m_reader.Refusal(), m_reader.LastHead(), m_reader.MaxRecv()),
             L"Connection discontinued");
      case zypframe::FrameReader::Result::kFrame: {
        // Rebuilt straight from the reader's buffer (or the opened copy): no copy of the frame.
        std::size_t clearSize = 0;
        const std::uint8_t* clear = DecryptZypiomageSwap(frame, frameSize, &clearSize);
        if (clear == nullptr) continue;
        ZypeerMsg* msg = ZypeerMsg::FromBytes(clear, clearSize);
        if (msg == nullptr) {
          Zypevent* why = Zypevent::GetZypevent();
          if (why) why->Cancel(false);
          Fail(L"Zypeerio::RecvZypeerMsg", L"Received message image does not rebuild", L"Connection discontinued");
        }
        return msg;
      }
      case zypframe::FrameReader::Result::kNeedMore:
        return nullptr;
    }
  }
}

ZypeerMsg* Zypeerio::TakeBufferedMsg(OVERLAPPEDcon* rec) { return NextWholeMsg(rec); }

ZypeerMsg* Zypeerio::RecvZypeerMsg(std::intptr_t handle, OVERLAPPEDcon* rec) {
  if (ZypeerMsg* msg = NextWholeMsg(rec)) return msg;
  // The reader's storage must not move under a read still outstanding.
  if (m_readRoom != 0 || rec->inUse)
    Fail(L"Zypeerio::Recv", L"Receive buffer already in use", L"Internal conflict (Bug)");
  // Straight into the reader behind what it holds, as much as the record's size allows: the bytes
  // are not copied again before they are opened.
  const std::size_t most = rec->expected ? rec->expected : m_dwMaxRecvSize;
  std::size_t room = 0;
  std::uint8_t* at =
      m_reader.Room(std::max(m_reader.Wanted(), std::min<std::size_t>(most, kMinReadRoom)), most, &room);
  const auto want = std::uint32_t(std::min(room, most));
  const std::uint32_t rc = Recv(handle, at, want, rec);
  if (rc != 0 && rc != plat::kErrIoPending)
    Fail(L"Zypeerio::RecvZypeerMsg", L"Recv(" + std::to_wstring(want) + L" bytes) failed", nullptr, rc);
  m_readRoom = want;
  return nullptr;
}

namespace {
[[noreturn]] void LegacyKeyX(const Zypeerio* codec, const wchar_t* module) {
  Zypevent::MakeEvent(Zypevent::kError)
      ->Module_(L"%s", module)
      ->SetFParam(L"this", codec->SetZypeventFParams())
      ->Message(L"Legacy PKey exchange removed")
      ->Advice(
          L"The live key agreement is ECDH P-256 / AES-256-GCM, run by "
          L"ZypeerCon")
      ->Throw();
  throw static_cast<Zypevent*>(nullptr);  // not reached
}
}  // namespace

void Zypeerio::PKeyXChange(const void*, std::uint32_t) { LegacyKeyX(this, L"Zypeerio::PKeyXChange"); }
void Zypeerio::OnPKeyXChange(const void*, std::uint32_t) { LegacyKeyX(this, L"Zypeerio::OnPKeyXChange"); }
void Zypeerio::PKeyXChangeAck(const void*, std::uint32_t) { LegacyKeyX(this, L"Zypeerio::PKeyXChangeAck"); }
void Zypeerio::OnPKeyXChangeAck(const void*, std::uint32_t) { LegacyKeyX(this, L"Zypeerio::OnPKeyXChangeAck"); }

void Zypeerio::Reset() {
  CancelPITimer(true);  // the handler hears of the cancel once
  {
    // The storage stays: a write of the dropped link may still be reading it.
    std::lock_guard<std::mutex> hold(m_batchLock);
    m_out.clear();
    m_direct = nullptr;
    m_batchCount = 0;
    m_batchBytes = 0;
  }
  m_cipher.reset();
  m_consulted = false;
  m_reader.Reset();
  m_readRoom = 0;
}
