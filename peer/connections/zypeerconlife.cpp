// ZypeerCon, completion and life part: the one completion handler for every
// record kind and signal, the connection timers, and drop, close, shutdown and
// restart.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "peer/connections/transports/zypeerdmxhand.h"
#include "peer/connections/zypeercon.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/core/zypeermsg.h"
#include "peer/core/zypeertarget.h"
#include "platform/sync.h"

namespace {

constexpr std::uint32_t kSignalDrop = 1;
constexpr std::uint32_t kSignalMsg = 2;
constexpr std::uint32_t kSignalClose = 3;
constexpr std::uint32_t kSignalCloseHub = 4;
constexpr std::uint32_t kSignalCloseIdle = 5;
constexpr std::uint32_t kSignalRearm = 6;
constexpr std::uint32_t kSignalCodec = 7;
constexpr std::uint32_t kSignalWake = 9;

// Accept failures that say the process is short of descriptors or memory, not that the listener
// is broken: the pending peer stays in the backlog and a later try can take it.
bool IsResourceShortage(std::uint32_t err) {
  return err == plat::kErrNotEnoughMemory || err == (plat::kErrErrnoBase | EMFILE) ||
         err == (plat::kErrErrnoBase | ENFILE) || err == (plat::kErrErrnoBase | ENOBUFS) ||
         err == (plat::kErrErrnoBase | ENOMEM);
}

constexpr std::int64_t kAcceptBackoffFirstMs = 50;
constexpr std::int64_t kAcceptBackoffMaxMs = 2000;

}  // namespace

Zypevent* ZypeerCon::MakeConEvent(const wchar_t* module) const {
  return Zypevent::MakeEvent(Zypevent::kError)
      ->Module_(L"%ls", module)
      ->SetFParam(L"Address", QevmsgData(GetZypaddress().c_str()))
      ->SetFParam(L"this", SetZypeventFParams());
}

bool ZypeerCon::HasStoredEvent() const {
  std::lock_guard<std::mutex> hold(m_eventLock);
  return m_event != nullptr;
}

void ZypeerCon::PostNotice(std::uint16_t code, ZypeerMsg* msg) {
  if (GetHubId() == 0) {  // never posted: nobody to tell
    delete msg;
    return;
  }
  // A link's life events get through a full budget: its close is what gives back what it holds.
  ZypmsgUnbudgeted unbudgeted;
  try {
    PostZypmsg(GetZypaddress().c_str(), zypmsg::kKindCon, code, this, msg, GetHubId());
  } catch (Zypevent* e) {
    e->Cancel(true);
  }
}

void ZypeerCon::OnFinalRelease() { UnpostZypeerCon(this); }

std::uint32_t ZypeerCon::CloseFileHandle() { return plat::io_close(int(GetFileHandle())); }

// --- completions
// ------------------------------------------------------------------------------

bool ZypeerCon::On_QueuedCompletionStatus(std::uint32_t error, std::uint32_t bytes, OVERLAPPEDcon* rec) {
  if (rec == nullptr) return true;
  // The handlers below use the record after giving back its in-use mark: a drop inside them (a
  // handler run inline, the close-when-idle step) spares it, and it is freed here once they are
  // done, thrown or not.
  struct Running {
    ZypeerCon* con;
    OVERLAPPEDcon* outer;
    bool outerSpared;
    ~Running() {
      const bool spared = con->m_completingSpared;
      con->m_completing = outer;
      con->m_completingSpared = outerSpared;
      if (spared && !con->IsAssociated()) con->DropIdleRecords();
    }
  } running{this, m_completing, m_completingSpared};
  m_completing = rec;
  m_completingSpared = false;
  if (rec == m_recv) {
    releaseOVERLAPPED(rec);
    OnRecvCompletion(error, bytes, rec);
    return true;
  }
  if (rec == m_send) {
    OnSendCompletion(error, bytes, rec);
    return true;
  }
  const std::uint32_t err = error ? error : rec->error;
  if (rec == m_accept || rec == m_connect) {
    const bool accept = rec == m_accept;
    releaseOVERLAPPED(rec);
    if (!IsAssociated()) {
      DropOVERLAPPED(rec, false);
      return true;
    }
    if (accept && err != 0 && IsResourceShortage(err)) {
      HoldAcceptForShortage(err);
      return true;
    }
    if (accept && err == 0) {
      m_acceptBackoffMs = 0;
      m_shortageReported = false;
      RefuseForDescriptorReserve(rec);  // then the ACCEPT notice spawns nothing and re-arms
    }
    if (err != 0) {
      Zypevent* e = MakeConEvent(L"ZypeerCon::On_QueuedCompletionStatus");
      if (accept) {
        e->Message(L"Overlapped accept failed");
      } else {
        e->Message(L"Remote connection request failed")->Advice(L"Remote server not running")->Advice(L"Firewall configuration");
      }
      e->SetFParam(L"dwError", QevmsgData(err))
          ->SetFParam(L"dwBytes", QevmsgData(bytes))
          ->HResult(static_cast<HRESULT>(err))
          ->Throw();
    }
    if (!accept) MakeIoRecords(RecvBufferSize());
    PostNotice(accept ? zypcon::kAccept : zypcon::kConnect);
    return true;
  }
  OnSignalCompletion(rec);
  return true;
}

// The listener keeps its socket: it reports the shortage once, waits, and then posts itself an
// ACCEPT notice, whose handler spawns nothing and arms the next accept.
void ZypeerCon::HoldAcceptForShortage(std::uint32_t err) {
  m_acceptShortages.fetch_add(1, std::memory_order_relaxed);
  m_acceptBackoffMs = m_acceptBackoffMs == 0 ? kAcceptBackoffFirstMs
                                             : std::min(m_acceptBackoffMs * 2, kAcceptBackoffMaxMs);
  if (!m_shortageReported) {
    m_shortageReported = true;
    Zypevent::MakeEvent(Zypevent::kWarning)
        ->SetFParam(L"this", SetZypeventFParams())
        ->Module_(L"ZypeerCon::On_QueuedCompletionStatus")
        ->Message(L"Accept held, the process is out of descriptors or memory")
        ->Advice(L"The service keeps listening and retries, backing off up to %i ms", int(kAcceptBackoffMaxMs))
        ->Advice(L"Raise the descriptor limit, or lower SetMaxAccepted() below it")
        ->SetFParam(L"dwError", QevmsgData(err))
        ->HResult(static_cast<HRESULT>(err))
        ->Display()
        ->SetLast();
  }
  if (m_acceptTimer.load() == 0) m_acceptTimer = SetPITimer(m_acceptBackoffMs, 0);
}

// Descriptors are handed out lowest first, so an accepted descriptor numbered within `reserve` of
// the limit means every one below it is taken.
bool ZypeerCon::RefuseForDescriptorReserve(OVERLAPPEDcon* rec) {
  const int fd = rec->ov.AcceptedFd;
  const int reserve = GetAcceptDescriptorReserve();
  if (fd < 0 || reserve <= 0) return false;
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return false;
  if (rlim_t(fd) + rlim_t(reserve) < rl.rlim_cur) {
    m_reserveReported = false;
    return false;
  }
  ::close(fd);
  rec->ov.AcceptedFd = -1;
  m_reserveRefusals.fetch_add(1, std::memory_order_relaxed);
  if (!m_reserveReported) {
    m_reserveReported = true;
    Zypevent::MakeEvent(Zypevent::kWarning)
        ->SetFParam(L"this", SetZypeventFParams())
        ->Module_(L"ZypeerCon::On_QueuedCompletionStatus")
        ->Message(L"Accept refused, fewer than %i descriptors would be left to this process", reserve)
        ->Advice(L"Peers are refused until links go; raise the descriptor limit or lower SetMaxAccepted()")
        ->Display()
        ->SetLast();
  }
  return true;
}

void ZypeerCon::OnSendCompletion(std::uint32_t error, std::uint32_t bytes, OVERLAPPEDcon* rec) {
  const std::uint32_t err = error ? error : rec->error;
  releaseOVERLAPPED(rec);
  if (!IsAssociated()) {
    std::lock_guard<std::mutex> hold(m_sendLock);
    if (m_send == rec && !rec->inUse.load()) DropOVERLAPPED(rec, false);
    return;
  }
  if (err != 0)
    MakeConEvent(L"ZypeerCon::On_QueuedCompletionStatus")
        ->Message(L"Send failed")
        ->Advice(L"Connection dropped out")
        ->SetFParam(L"dwError", QevmsgData(err))
        ->SetFParam(L"dwBytes", QevmsgData(bytes))
        ->HResult(static_cast<HRESULT>(err))
        ->Throw();
  m_writesDone.store(m_writesIssued.load(std::memory_order_acquire), std::memory_order_release);
  if (SendNext())
    ArmSendDeadline();
  else if (HasState(ZypeerConState::kCloseIdle))
    Drop(nullptr);
}

void ZypeerCon::OnSignalCompletion(OVERLAPPEDcon* rec) {
  const std::uint32_t kind = rec->kind;
  if (kind == kSignalCodec || (kind != kSignalDrop && kind != kSignalMsg && kind != kSignalClose &&
                               kind != kSignalCloseHub && kind != kSignalCloseIdle && kind != kSignalWake &&
                               kind != kSignalHandover)) {
    if (m_codec && m_codec->On_QueuedCompletionStatus(rec->received, m_key, rec)) return;
    releaseOVERLAPPED(rec);
    delete rec;
    MakeConEvent(L"ZypeerCon::On_QueuedCompletionStatus")
        ->Message(L"Unhandled OVERLAPPEDcon object")
        ->Advice(L"Bug (SNHappen)")
        ->SetFParam(L"nSigID", QevmsgData(kind))
        ->Throw();
  }
  ZypeerMsg* msg = nullptr;
  if (kind == kSignalMsg && rec->buffer.size() >= sizeof(ZypeerMsg*))
    std::memcpy(&msg, rec->buffer.data(), sizeof(ZypeerMsg*));
  // The caller's reference (the pump's) keeps this alive past the record's.
  releaseOVERLAPPED(rec);
  delete rec;
  switch (kind) {
    case kSignalDrop:
      Drop(nullptr);
      break;
    case kSignalMsg:
      if (msg) DeliverReceived(msg);
      break;
    case kSignalClose:
    case kSignalCloseHub:
      Destroy();
      PostNotice(GetFileHandle() >= 0 ? zypcon::kClose : zypcon::kShutdown);
      break;
    case kSignalCloseIdle:
      SetState(ZypeerConState::kCloseIdle, 0);
      // Messages handed over and not yet taken are waited for as a batch in flight is.
      if (InFlight() == nullptr && !(m_handover && m_handover->Bytes() != 0))
        Drop(nullptr);
      else if (m_handover)
        OnHandoverTick();
      break;
    case kSignalWake:
      SetState(0, ZypeerConState::kCloseIdle);
      break;
    case kSignalHandover:
      if (IsAssociated()) TakeHandedOver(false);
      break;
  }
}

void ZypeerCon::Signal(std::uint32_t kind, const void* data, std::uint32_t size) {
  if (kind == kSignalRearm) {
    RearmRecv();
    return;
  }
  OVERLAPPEDcon* rec = MakeOVERLAPPED(size);
  rec->kind = kind;
  if (size && data) std::memcpy(rec->buffer.data(), data, size);
  rec->received = size;
  prepareOVERLAPPED(rec);
  plat::CompletionPort* port = GetPort();
  if (port == nullptr || !port->Post(m_key, 0, &rec->ov, 0)) {
    Zypevent* e = MakeConEvent(L"ZypeerCon::Signal")
                      ->Message(L"PostQueuedCompletionStatus() failed\n")
                      ->SetFParam(L"nSigID", QevmsgData(kind))
                      ->SetFParam(L"iDataSize", QevmsgData(size))
                      ->HResult(static_cast<HRESULT>(plat::kErrInvalidHandle));
    releaseOVERLAPPED(rec);  // may be the last reference: nothing of this is used after it
    delete rec;
    e->Throw();
  }
}

// --- timers
// -----------------------------------------------------------------------------------

void ZypeerCon::On_PITimer(bool cancelled, std::uint32_t id, std::uint32_t userKey) {
  if (userKey == kSendDeadlineKey) {
    OnSendDeadline(cancelled, id);
    return;
  }
  if (userKey == kHandoverTickKey) {
    std::uint32_t mine = id;
    m_handTimer.compare_exchange_strong(mine, 0, std::memory_order_acq_rel);
    if (!cancelled && !PostDestroyState()) OnHandoverTick();
    return;
  }
  if (id != 0 && id == m_restartTimer) {
    m_restartTimer = 0;
    if (!cancelled) PostNotice(zypcon::kStartup);
    return;
  }
  if (id != 0 && id == m_loginTimer) {
    m_loginTimer = 0;
    if (cancelled) return;
    if (PostDestroyState()) {
      if (ZypmsgTraceWanted())
        Zypevent::MakeEvent(Zypevent::kTrace)
            ->Module_(L"ZypeerCon::On_PITimer")
            ->Message(L"Login deadline expired on a closing connection")
            ->Advice(L"Ignored - the connection is already going")
            ->SetFParam(L"bCancel", QevmsgData(std::uint32_t(cancelled)))
            ->SetFParam(L"nPITimerID", QevmsgData(id))
            ->SetFParam(L"dwUserKey", QevmsgData(userKey))
            ->Cancel(true);
      return;
    }
    MakeConEvent(L"ZypeerCon::On_PITimer")
        ->Message(L"Login timed out")
        ->Advice(L"Remote connection withheld login")
        ->Advice(L"Problem within remote ZypeerHub")
        ->SetFParam(L"bCancel", QevmsgData(std::uint32_t(cancelled)))
        ->SetFParam(L"nPITimerID", QevmsgData(id))
        ->SetFParam(L"dwUserKey", QevmsgData(userKey))
        ->Throw();
  }
  if (id != 0 && id == m_acceptTimer) {
    m_acceptTimer = 0;
    if (!cancelled && IsAssociated() && GetMode() == ZypeerCon_SERVICE) PostNotice(zypcon::kAccept);
    return;
  }
  if (id != 0 && id == m_bpTimer) {
    if (cancelled) {
      m_bpTimer = 0;
      return;
    }
    OnBackpressureTick();
    return;
  }
  if (cancelled) return;  // a timer of ours whose id was cleared as it was cancelled
  MakeConEvent(L"ZypeerCon::On_PITimer")
      ->Message(L"PITimer not handled")
      ->Advice(L"Ignored, bug (SNHappen)")
      ->SetFParam(L"bCancel", QevmsgData(std::uint32_t(cancelled)))
      ->SetFParam(L"nPITimerID", QevmsgData(id))
      ->SetFParam(L"dwUserKey", QevmsgData(userKey))
      ->Cancel(true);
}

void ZypeerCon::CancelLoginDeadline() {
  if (std::uint32_t id = m_loginTimer.exchange(0)) CancelZypmsgTimer(id, true);
}

// --- ending
// -----------------------------------------------------------------------------------

bool ZypeerCon::OnCompletionThread() const {
  const std::uint32_t hub = GetHubId();
  return hub == 0 || hub == plat::thread_id();
}

void ZypeerCon::DropIdleRecords() {
  // Records in flight stay until their completions find the link gone.
  std::lock_guard<std::mutex> hold(m_sendLock);
  for (OVERLAPPEDcon* r : {m_accept, m_connect, m_send, m_recv}) {
    if (IsIdleRecord(r))
      DropOVERLAPPED(r, false);
    else if (r && r == m_completing && !r->inUse.load(std::memory_order_acquire))
      m_completingSpared = true;
  }
}

void ZypeerCon::ReleaseLinkIo() {
  if (m_codec) m_codec->Reset();
  DropIdleRecords();
}

void ZypeerCon::ReleasePendingLinkIo() {
  if (m_linkIoOwed.exchange(false, std::memory_order_acq_rel)) ReleaseLinkIo();
}

void ZypeerCon::Drop(Zypevent* event) {
  SetState(0, ZypeerConState::kLinkBits);
  MarkLinkEnded();
  if (std::uint32_t t = m_restartTimer.exchange(0)) KillZypmsgTimer(t, 0);
  if (std::uint32_t t = m_acceptTimer.exchange(0)) KillZypmsgTimer(t, 0);
  if (OnCompletionThread()) {
    m_linkIoOwed.store(false, std::memory_order_release);
    ReleaseLinkIo();
  } else {
    // The pump may be inside a completion of this link right now, using its records and codec:
    // they are left to it, and the closed handle makes its outstanding I/O complete at once.
    m_linkIoOwed.store(true, std::memory_order_release);
  }
  SetAssociated(false);
  bool post = false;
  {
    std::lock_guard<std::mutex> hold(m_eventLock);
    if (m_file.load(std::memory_order_acquire) >= 0) {
      const std::uint32_t err = CloseFileHandle();
      m_file.store(-1, std::memory_order_release);
      if (err != 0 && event == nullptr && m_event == nullptr)
        event = MakeConEvent(L"ZypeerCon::Drop")
                    ->Message(L"CloseHandle() failed")
                    ->Advice(L"Bug (SNHappen)")
                    ->HResult(static_cast<HRESULT>(err));
    }
    if (m_event != nullptr) {
      if (event) event->Cancel(false);
    } else {
      m_event = event;
      post = true;
    }
  }
  if (PostDestroyState() || CheckZypmsgPumpState(zypmsg::kKindCon, zypcon::kClose)) return;
  if (post) PostNotice(zypcon::kClose);
  // What the link held is given back and answered now, not when the close notice comes round
  // behind everything its pump has queued. The batch in flight is the sender's unless this is the
  // thread of the link's completions (whose I/O was released above); the notice answers it.
  ZypmsgUnbudgeted unbudgeted;
  if (OnCompletionThread())
    AnswerUndelivered();
  else
    AnswerQueued();
}

void ZypeerCon::Close() {
  SetState(0, ZypeerConState::kLinkBits);
  PostNotice(zypcon::kClose);
}

void ZypeerCon::Shutdown() {
  SetState(0, ZypeerConState::kLinkBits);
  PostNotice(zypcon::kShutdown);
}

// What a CLOSE and a SHUTDOWN notice share: the link's bits and timers go, the stored event is
// reported, and senders learn that their messages did not leave rather than losing them without a
// word.
void ZypeerCon::EndLinkInNotice(std::uint16_t code, const wchar_t* module, const wchar_t* stateText) {
  SetState(0, ZypeerConState::kLinkBits);
  if (!CheckZypmsgPumpState(zypmsg::kKindCon, code))
    MakeConEvent(module)->Message(L"%ls", stateText)->Advice(L"Bug (SNHappen)")->Throw();
  ReleasePendingLinkIo();
  CancelLoginDeadline();
  if (std::uint32_t id = m_acceptTimer.exchange(0)) CancelZypmsgTimer(id, true);
  if (std::uint32_t id = m_bpTimer) {
    m_bpTimer = 0;
    CancelZypmsgTimer(id, true);
  }
  if (std::uint32_t id = m_sendTimer.exchange(0)) CancelZypmsgTimer(id, true);
  if (std::uint32_t id = m_handTimer.exchange(0)) CancelZypmsgTimer(id, true);
  m_recvHeld.store(false, std::memory_order_release);
  Zypevent* ev = nullptr;
  {
    std::lock_guard<std::mutex> hold(m_eventLock);
    ev = m_event;
    m_event = nullptr;
  }
  // The report and the answers get through a full budget: they are what brings it down.
  ZypmsgUnbudgeted unbudgeted;
  if (ev) ev->Cancel(!HasDroppedOut(std::uint32_t(ev->GetHRESULT())));
  AnswerUndelivered();
}

int ZypeerCon::OnClose() {
  EndLinkInNotice(zypcon::kClose, L"ZypeerCon::OnClose", L"Requires ON_ZypeerCon_CLOSE handler state");
  return PostDestroyState() ? 3 : 1;
}

int ZypeerCon::OnShutdown() {
  EndLinkInNotice(zypcon::kShutdown, L"ZypeerCon::OnShutdown", L"Requires ON_ZypeerCon_SHUTDOWN handler state");
  return 3;
}

std::int64_t ZypeerCon::Restart(std::int64_t delayMs) {
  auto fail = [&](const wchar_t* text, const wchar_t* advice) {
    MakeConEvent(L"ZypeerCon::Restart")
        ->Message(L"%ls", text)
        ->Advice(L"%ls", advice)
        ->SetFParam(L"uiMSecDelay", QevmsgData(std::int64_t(delayMs)))
        ->Throw();
  };
  if (!CheckZypmsgPumpState(zypmsg::kKindCon, zypcon::kClose))
    fail(L"Requires ON_ZypeerCon_CLOSE handler state", L"Bug (SNHappen)");
  const int mode = GetMode();
  if (mode != ZypeerCon_Connect && mode != ZypeerCon_SERVICE)
    fail(L"Requires Connect or Service mode", L"Bug (SNHappen)");
  if (HasStoredEvent())
    fail(L"Attempt to restart connection with uncleared event", L"OnClose() processing not performed");
  if (PostDestroyState())
    fail(L"Attempt to restart destroyed connection", L"Refer PostDestroyState() for further details");
  if (std::uint32_t t = m_restartTimer.exchange(0)) CancelZypmsgTimer(t, true);
  m_restartTimer = SetPITimer(delayMs, 0);
  if (m_restartTimer.load() == 0) fail(L"Failed to set restart timer", L"Bug (SNHappen)");
  return delayMs + std::int64_t(std::time(nullptr)) * 1000;
}
