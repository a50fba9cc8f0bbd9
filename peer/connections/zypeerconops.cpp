// The operation tables through which the runtime, the hubs and the default
// connection handlers reach connections, and the handler-side steps of the
// connection life (start-up, listen, connect, accept).
#include <algorithm>
#include <mutex>

#include "peer/connections/zypeercon.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/core/zypeerhub.h"
#include "peer/core/zypeermsg.h"
#include "peer/core/zypeertarget.h"

namespace {

// Every check that fails here ends in a thrown error event naming the module and the connection's
// address. Because of [[noreturn]], callers need no return after it; the bare throw only keeps
// that promise, and if it were reached with no exception in flight it would end the process
// through std::terminate.
[[noreturn]] void Refuse(ZypeerCon* c, const wchar_t* module, const wchar_t* text, const wchar_t* advice) {
  Zypevent::MakeEvent(Zypevent::kError)
      ->Module_(L"%ls", module)
      ->SetFParam(L"Address", QevmsgData(c->GetZypaddress().c_str()))
      ->Message(L"%ls", text)
      ->Advice(L"%ls", advice)
      ->Throw();
  throw;  // not reached: Throw(true) throws
}

// Passes when the pump is now handling a connection notice with this code, or with alt when one is
// given; alt 0 means there is no second choice. Otherwise it throws, so the steps below cannot run
// outside their own notice handler.
void RequireNotice(ZypeerCon* c, const wchar_t* module, std::uint16_t code, const wchar_t* text,
                   std::uint16_t alt = 0) {
  if (CheckZypmsgPumpState(zypmsg::kKindCon, code)) return;
  if (alt && CheckZypmsgPumpState(zypmsg::kKindCon, alt)) return;
  Refuse(c, module, text, L"Bug (SNHappen)");
}

// Arms reading and sending on a link that has just come up.
void ArmLink(ZypeerCon* c, std::uint32_t recvSize) {
  // kArmed goes on last, so an exception from making the records or arming the receive leaves it
  // unset here.
  c->MakeIoRecords(recvSize);
  c->SetAssociated(true);
  c->RearmRecv();
  c->SetState(ZypeerConState::kArmed, 0);
}

}  // namespace

// An event still stored means the last link's CLOSE was not processed, since EndLinkInNotice is
// what takes it out. Starting anyway would let the old failure be reported against the new link,
// and Drop would cancel the new link's own event in favour of the stored one.
void ZypeerCon::OnStartup() {
  RequireNotice(this, L"ZypeerCon::OnStartup", zypcon::kStartup, L"Requires ON_ZypeerCon_STARTUP handler state");
  if (HasStoredEvent())
    Refuse(this, L"ZypeerCon::OnStartup", L"Attempt to startup connection with uncleared Zypevent",
           L"OnClose() processing not performed");
  // Does nothing unless a Drop off the completion thread left the records and codec to be released
  // and no CLOSE or SHUTDOWN notice has done so since; the flag is exchanged, so the release runs
  // once.
  ReleasePendingLinkIo();  // the new link starts with a fresh codec and records
}

// Only switches the mode; no socket is opened here. Accept(), the listener's OnAccept(), Restart
// and the accept back-off timer all test for ZypeerCon_SERVICE later.
bool ZypeerCon::Listen() {
  RequireNotice(this, L"ZypeerCon::Listen", zypcon::kStartup, L"Requires ON_ZypeerCon_STARTUP handler state");
  SetMode(ZypeerCon_SERVICE);
  return true;
}

// A check only: the mode must already be ZypeerCon_Connect, and nothing here starts the connection
// attempt.
bool ZypeerCon::Connect() {
  RequireNotice(this, L"ZypeerCon::Connect", zypcon::kStartup, L"Requires ON_ZypeerCon_STARTUP handler state");
  if (GetMode() != ZypeerCon_Connect)
    Refuse(this, L"ZypeerCon::Connect", L"Requires connection mode", L"Bug (SNHappen)");
  return true;
}

void ZypeerCon::OnListen() {
  RequireNotice(this, L"ZypeerCon::OnListen", zypcon::kListen, L"Requires ON_ZypeerCon_LISTEN handler state");
}

bool ZypeerCon::Accept() {
  // Allowed from the ACCEPT notice as well as LISTEN, because each ACCEPT leads to the next accept
  // being armed, including the notice posted after a descriptor shortage.
  RequireNotice(this, L"ZypeerCon::Accept", zypcon::kListen, L"Requires ON_ZypeerOLD_ACCEPT handler state",
                zypcon::kAccept);
  if (GetMode() != ZypeerCon_SERVICE)
    Refuse(this, L"ZypeerCon::Accept", L"Requires Listen mode", L"Bug (SNHappen)");
  return true;
}

// Binds the handle to the connection's port under m_key. A connection that is already associated,
// or holds a different handle, is refused; holding this same handle is fine, as when OnAccept
// passes in the link's own. With file 7 a handle of 9 is refused, while with file -1 it goes on to
// Associate.
void ZypeerCon::CreateIOCP(std::intptr_t handle) {
  const std::uint32_t err = [&]() -> std::uint32_t {
    const std::intptr_t file = GetFileHandle();
    if (IsAssociated() || (file >= 0 && file != handle)) return plat::kErrInvalidParameter;
    plat::CompletionPort* port = GetPort();
    return port ? port->Associate(int(handle), m_key) : plat::kErrInvalidHandle;
  }();
  if (err != 0) {
    const std::intptr_t file = GetFileHandle();
    // The state is tested again rather than the error code, because Associate could itself return
    // kErrInvalidParameter and the message would then blame a double call.
    const bool twice = IsAssociated() || (file >= 0 && file != handle);
    Zypevent::MakeEvent(Zypevent::kError)->SetFParam(L"this", SetZypeventFParams())
        ->Module_(L"ZypeerCon::CreateIOCP")
        ->SetFParam(L"Address", QevmsgData(GetZypaddress().c_str()))
        ->SetFParam(L"(UINT_PTR)hFile", QevmsgData(std::uint64_t(handle)))
        ->Message(L"%ls", twice ? L"IOCP already created" : L"CreateIoCompletionPort() failed")
        ->Advice(L"%ls", twice ? L"Incomplete reset or sequence bug" : L"Bug (SNHappen)")
        ->HResult(static_cast<HRESULT>(err))
        ->Throw();
  }
  // Reached only on success. After a failure a new handle is not adopted, so a later Drop will not
  // close it and it stays with the caller.
  SetFileHandle(handle);
  SetAssociated(true);
}

void ZypeerCon::OnConnect() {
  RequireNotice(this, L"ZypeerCon::OnConnect", zypcon::kConnect, L"Requires ON_ZypeerCon_CONNECT handler state");
  ArmLink(this, RecvBufferSize());
}

// Runs on the accepted link itself, in ZypeerCon_Accept mode; the overload without an address runs
// on the listener.
void ZypeerCon::OnAccept(const wchar_t* address) {
  RequireNotice(this, L"ZypeerCon::OnAccept", zypcon::kAccept, L"Requires ON_ZypeerCon_ACCEPT handler state");
  if (GetMode() != ZypeerCon_Accept)
    Refuse(this, L"ZypeerCon::OnAccept", (L"Requires ZypeerCon_Accept mode not " + std::to_wstring(GetMode())).c_str(),
           L"Bug (SNHappen)");
  // With a null or empty address the link keeps the listener's address, which AcceptSpawn gave it.
  if (address && *address) SetZypaddress(address);
  // The listener's OnAccept() may have associated the handle already, and a second CreateIOCP
  // would throw.
  if (const std::intptr_t file = GetFileHandle(); !IsAssociated() && file >= 0) CreateIOCP(file);
  // The larger of the two sizes wins: 4096 for the connection and 16384 for the codec give 16384.
  // Without a codec the connection's own size stands.
  ArmLink(this, std::max(RecvBufferSize(), GetZypeerio() ? GetZypeerio()->GetMaxRecvSize() : 0u));
}

// The listener's side of an ACCEPT notice. A null from AcceptSpawn means no new link, and the
// caller gets null; otherwise the returned pointer carries no extra reference.
ZypeerCon* ZypeerCon::OnAccept() {
  RequireNotice(this, L"ZypeerCon::OnAccept", zypcon::kAccept, L"Requires ON_ZypeerOLD_ACCEPT handler state");
  if (GetMode() != ZypeerCon_SERVICE)
    Refuse(this, L"ZypeerCon::OnAccept", (L"Requires ZypeerCon_SERVICE mode not " + std::to_wstring(GetMode())).c_str(),
           L"Bug (SNHappen)");
  ZypeerCon* con = AcceptSpawn(nullptr);
  if (con == nullptr) return nullptr;
  if (con->GetFileHandle() >= 0 && !con->IsAssociated()) con->CreateIOCP(con->GetFileHandle());
  con->SetState(ZypeerConState::kArmed, 0);
  return con;
}

ZypeerCon* ZypeerCon::AcceptSpawn(ZypeerCon* con) {
  // The listener passed as its own spawn must come back untouched, or the steps below would turn
  // it into an accepted link.
  if (con == nullptr || con == this) return con;
  // Configured before it is posted: hub walks on other threads never see it half made.
  SafeConRef<ZypeerCon> hold(con);  // a connection the hub refuses goes with this reference
  con->SetOwner(m_owner);
  con->SetHubId(GetHubId());
  con->SetPort(GetPort());
  // Each link gets a codec object separate from the listener's, so resetting one in Drop does not
  // touch the other.
  con->SetZypeerio(m_codec ? m_codec->Clone() : new Zypeerio());
  con->SetZypaddress(GetZypaddress());
  // The listener's admission rules hold for every link it spawns: the logins it admits, how
  // addresses are mapped across it, and how far its links are trusted. A new connection's
  // interface addresses are empty.
  con->SetZypadomain(GetZypadomain());
  con->SetIFaddrTransform(GetIFaddrTransform());
  con->DemoteTrust(GetTrustFloor());
  con->SetMode(ZypeerCon_Accept);
  // The first argument sets bits and the second clears them, so the link takes the listener's
  // state without bits 0x04, 0x08 and 0x20: a listener at 0x2D gives 0x01.
  con->SetState(GetState(0xFFFFFFFFu) & ~0x2Cu, 0xFFFFFFFFu);
  con->m_limits.accepted = m_limits.accepted;
  con->m_limits.sources = m_limits.sources;
  con->m_limits.unauth = m_limits.unauth;
  con->m_limits.maxAccepted = 0;
  con->m_limits.maxPerSource = 0;
  con->m_limits.maxUnauthPerSource = 0;
  con->SetLoginDeadline(GetLoginDeadline());
  con->SetMaxSendQueued(GetMaxSendQueued());
  con->SetSendDeadline(GetSendDeadline());
  PostZypmsgCon(GetZypmsgHubContext(), con);
  // Counted through the listener's limits, and only after posting, so if PostZypmsgCon throws no
  // unit is taken for the link.
  con->m_unit = m_limits.Count(AcceptSourceKey());
  return con;  // posted: it outlives the reference held here
}

// A deadline of zero or less turns this off, and a timer already running is left alone, so
// repeated calls do not extend the time. On expiry On_PITimer throws "Login timed out", unless the
// connection is already being destroyed. CancelLoginDeadline clears the id, after which it can be
// armed again.
void ZypeerCon::ArmLoginDeadline() {
  const std::int64_t deadline = GetLoginDeadline();
  if (deadline <= 0 || m_loginTimer.load() != 0) return;
  if (GetMode() == ZypeerCon_Accept) {
    m_loginTimer = SetPITimer(deadline, 0);
  } else if (ZypmsgTraceWanted()) {
    Zypevent::MakeEvent(Zypevent::kTrace)
        ->Module_(L"ZypeerCon::ArmLoginDeadline")
        ->SetFParam(L"Address", QevmsgData(GetZypaddress().c_str()))
        ->Message(L"Login deadline not armed: mode %i is not Accept", GetMode())
        ->Cancel(true);
  }
}

namespace {

// The legacy key exchange: checked for its handler state, then handed to the codec, which refuses
// it (only the session key agreement is carried).
using CodecKeyX = void (Zypeerio::*)(const void*, std::uint32_t);
// A non-null afterLogin marks a request: it is refused with that text during LOGIN, and otherwise
// needs a CONNECT or ACCEPT notice. The two acknowledgement entries pass null and skip both tests,
// needing only a codec.
void LegacyPKeyX(ZypeerCon* c, const wchar_t* module, CodecKeyX op, const void* data, unsigned int size,
                 const wchar_t* afterLogin) {
  auto refuse = [&](const wchar_t* text) {
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"%ls", module)
        ->SetFParam(L"iSize", QevmsgData(std::uint32_t(size)))
        ->Message(L"%ls", text)
        ->Throw();
  };
  if (afterLogin) {
    if (CheckZypmsgPumpState(zypmsg::kKindCon, zypcon::kLogin)) refuse(afterLogin);
    if (!CheckZypmsgPumpState(zypmsg::kKindCon, zypcon::kConnect) &&
        !CheckZypmsgPumpState(zypmsg::kKindCon, zypcon::kAccept))
      refuse(L"Requires ON_ZypeerCon_CONNECT, ACCEPT handler state");
  }
  Zypeerio* io = c->GetZypeerio();
  if (io == nullptr) Refuse(c, module, L"No Zypeerio on this connection", L"Connection dropped out");
  (io->*op)(data, size);
}

// Entries are matched to members by position. Neighbours with the same signature, such as AddRef
// and Release, would still compile if swapped, so keep the order of ZypmsgConOps when adding one.
const ZypmsgConOps kRuntimeOps = {
    [](ZypeerCon* c) { c->AddRef(); },
    [](ZypeerCon* c) { c->Release(); },
    [](const ZypeerCon*) {},
    [](const ZypeerCon* c) { return c->GetHubId(); },
    [](ZypeerCon* c, std::uint32_t h) { c->SetHubId(h); },
    [](const ZypeerCon* c) { return c->GetPort(); },
    [](ZypeerCon* c, plat::CompletionPort* p) { c->SetPort(p); },
    [](ZypeerCon* c, std::uint64_t id) { c->SetZypconID(id); },
    [](ZypeerCon* c, Zypevent* ev) { c->Drop(ev); },
    [](ZypeerCon* c) { c->Destroy(); },
    [](ZypeerCon* c, bool cancelled, std::uint32_t id, std::uint32_t value) { c->On_PITimer(cancelled, id, value); },
    [](ZypeerCon* c, std::uint32_t error, std::uint32_t bytes, plat::Overlapped* ov) {
      // The bool result is dropped, but a Zypevent thrown for a failed accept, connect or send
      // passes through to the runtime.
      c->On_QueuedCompletionStatus(error, bytes, OVERLAPPEDcon::FromOverlapped(ov));
    },
    [](const ZypeerCon* c) { return c->HasQueuedOVERLAPPED(); },
    [](ZypeerCon* c, plat::Overlapped* ov) { c->DrainOVERLAPPED(OVERLAPPEDcon::FromOverlapped(ov)); },
    [](plat::Overlapped* ov) -> ZypeerCon* {
      if (ov == nullptr) return nullptr;
      // Gives null when the record's owner is not a ZypeerCon. No reference is added for the
      // caller.
      return dynamic_cast<ZypeerCon*>(OVERLAPPEDcon::FromOverlapped(ov)->owner);
    },
    [](const ZypeerCon* c) { return c->GetMode(); },
    [](const ZypeerCon* c) { return c->GetAcceptedCount(); },
    [](const ZypeerCon* c) { return c->GetRecvThrottleCount(); },
    [](ZypeerCon* c) { return c->TryAddRef(); },
};

const ZypmsgCodecOps kCodecOps = {
    [](Zypeerio* io, bool cancelled, std::uint32_t id, std::uint32_t value) {
      if (io) io->On_PITimer(cancelled, id, value);
    },
    [](Zypeerio* io) -> ZypeerCon* { return io ? dynamic_cast<ZypeerCon*>(io->GetZypeerCon()) : nullptr; },
};

const ZypeerConAccess kAccess = {
    [](const ZypeerCon* c) { return c->GetZypaddress().c_str(); },
    [](const ZypeerCon* c) { return c->GetMode(); },
    [](const ZypeerCon* c) { return std::uint32_t(c->GetAuthStripLen()); },
    [](ZypeerCon* c, Zypevent* e) {
      // Drop must come first: once PostDestroyState() holds, it returns before posting the CLOSE
      // notice and before answering queued messages.
      c->Drop(e);
      c->Destroy();
    },
};

const ZypeerHubConOps kHubOps = {
    [](const ZypeerCon* c) { return c->GetZypaddress().c_str(); },
    [](const ZypeerCon* c) { return c->GetMode(); },
    [](const ZypeerCon* c) { return c->GetState(0xFFFFFFFFu); },
    [](const ZypeerCon* c) { return c->EffectiveTrust(); },
    [](ZypeerCon* c, ZypeerMsg* m) -> ZypeerMsg* { return c->PostZypeerMsg(m); },
    [](ZypeerCon* c, ZypeerHub* h) { c->SetOwner(h); },
    [](ZypeerCon* c, unsigned int code, void* ptr, int value) {
      // Signal throws when there is no port or the post fails. The event is cancelled here, so the
      // hub neither sees an exception nor learns that the signal was lost.
      try {
        // A negative size becomes 0 instead of wrapping to a huge buffer. Signal copies the bytes
        // into its record, so ptr need only stay valid for this call.
        c->Signal(code, ptr, value < 0 ? 0u : std::uint32_t(value));
      } catch (Zypevent* e) {
        e->Cancel(true);
      }
    },
    [](const ZypeerCon* c) { return std::uint64_t(c->GetCompletionKey()); },
    [](ZypeerCon* c) { c->AddRef(); },
    [](ZypeerCon* c) { c->Release(); },
    [](const ZypeerCon* c) { return c->GetZypaddressId(); },
    [](ZypeerCon* c) { return c->TryAddRef(); },
};

ZypeerConLifeOps MakeLife() {
  // Fields are set by name, so order does not matter here, and the empty braces leave an entry
  // that is not assigned null.
  ZypeerConLifeOps l{};
  l.mode = [](ZypeerCon* c) { return c->GetMode(); };
  l.onStartup = [](ZypeerCon* c) { c->OnStartup(); };
  l.listen = [](ZypeerCon* c) { c->Listen(); };
  l.connect = [](ZypeerCon* c) { c->Connect(); };
  l.onListen = [](ZypeerCon* c) { c->OnListen(); };
  l.accept = [](ZypeerCon* c) { c->Accept(); };
  l.onAcceptAddr = [](ZypeerCon* c, const wchar_t* a) { c->OnAccept(a); };
  l.onAcceptSpawn = [](ZypeerCon* c) { return c->OnAccept(); };
  l.armLoginDeadline = [](ZypeerCon* c) { c->ArmLoginDeadline(); };
  l.onConnect = [](ZypeerCon* c) { c->OnConnect(); };
  l.isCypherActive = [](ZypeerCon* c) { return c->IsCypherActive(); };
  l.pKeyXChange = [](ZypeerCon* c, const void* d, unsigned int n) {
    LegacyPKeyX(c, L"ZypeerCon::PKeyXChange", &Zypeerio::PKeyXChange, d, n,
                L"Attempt to exchange PKeys after login");
  };
  l.pKeyXChangeAck = [](ZypeerCon* c, const void* d, unsigned int n) {
    LegacyPKeyX(c, L"ZypeerCon::PKeyXChangeAck", &Zypeerio::PKeyXChangeAck, d, n, nullptr);
  };
  l.onPKeyXChange = [](ZypeerCon* c, const void* d, unsigned int n) {
    LegacyPKeyX(c, L"ZypeerCon::OnPKeyXChange", &Zypeerio::OnPKeyXChange, d, n,
                L"Request to exchange PKeys after login");
  };
  l.onPKeyXChangeAck = [](ZypeerCon* c, const void* d, unsigned int n) {
    LegacyPKeyX(c, L"ZypeerCon::OnPKeyXChangeAck", &Zypeerio::OnPKeyXChangeAck, d, n, nullptr);
  };
  l.login = [](ZypeerCon* c, const wchar_t* a, const void* d, unsigned int n) { c->Login(a, d, n); };
  l.onLogin = [](ZypeerCon* c, const wchar_t* a) { c->OnLogin(a); };
  l.loginAck = [](ZypeerCon* c, const wchar_t* a, const void* d, unsigned int n) { c->LoginAck(a, d, n); };
  l.onLoginAck = [](ZypeerCon* c, const wchar_t* t, const wchar_t* a) { c->OnLoginAck(t, a); };
  // The result is dropped; it is 3 exactly when PostDestroyState() holds, which the
  // postDestroyState entry also tells.
  l.onClose = [](ZypeerCon* c) { c->OnClose(); };
  l.onShutdown = [](ZypeerCon* c) { c->OnShutdown(); };
  l.restartDelay = [](ZypeerCon* c) {
    const std::int64_t d = c->GetRestartDelay();
    // Clamped to 32 bits: -1 gives 0, and 5000000000 gives 4294967295, where a plain cast would
    // wrap to 705032704 and restart far too early.
    return d < 0 ? 0u : d > 0xFFFFFFFF ? 0xFFFFFFFFu : std::uint32_t(d);
  };
  l.postDestroyState = [](ZypeerCon* c) { return c->PostDestroyState(); };
  // Restart throws outside a CLOSE notice; the due time it returns is dropped.
  l.restart = [](ZypeerCon* c, std::uint32_t d) { c->Restart(d); };
  l.eventParams = [](ZypeerCon* c) { return QevmsgField(L"pCon", QevmsgData(c->GetZypaddress().c_str())); };
  return l;
}

}  // namespace

// May be called repeatedly and from several threads, as call_once installs the tables once. The
// setters receive addresses, so each table has static storage; a local built by MakeLife would be
// gone on return.
void ZypeerCon_InstallOps() {
  static std::once_flag once;
  std::call_once(once, [] {
    static const ZypeerConLifeOps life = MakeLife();
    ZypmsgRuntime_SetConOps(&kRuntimeOps);
    ZypmsgRuntime_SetCodecOps(&kCodecOps);
    ZypeerTarget_SetConAccess(&kAccess);
    ZypeerHub_SetConOps(&kHubOps);
    ZypeerTarget_SetConLifeOps(&life);
  });
}
