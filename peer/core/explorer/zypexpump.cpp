// ZypeerExpump: start and end of the explorer, its thread, the connections posted to it, client
// login and close, and the routing between clients and the hub.
#include "peer/core/spinwait.h"
#include "peer/core/explorer/zypexpump.h"

#include <chrono>
#include <cwchar>

#include "peer/connections/zypeercon.h"
#include "peer/core/runtime/zypmsgexp.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/core/zypeermsg.h"

namespace {

// Runs the explorer's own thread and message pump and moves messages between its clients and the
// hub. SpawnExpump starts the thread and waits for its pump; connections are then posted to it,
// and handlers that insist on that thread start, accept and log them in. Login gives a client a
// slot address below the hub's, and routing uses that address and the logged-in state to decide
// what may pass. The methods share m_nThreadID, where zero is taken as no explorer running, and
// m_cs, which is held during walks over the connections.
struct ExpStart {
  ZypeerExpump* expump;
  ZypeerExpumpBody body;
};


QevmsgField PumpConParams(ZypeerCon* con) {
  return QevmsgField(L"pCon", QevmsgData(con ? con->GetZypaddress().c_str() : L""));
}

Zypevent* PumpConEvent(int cls, const wchar_t* handler, ZypeerCon* con) {
  return Zypevent::MakeEvent(cls)->Module_(L"ZypeerExpump::%s", handler)->SetFParam(L"pCon", PumpConParams(con));
}

void PumpTrace(const wchar_t* handler, ZypeerCon* con) {
  if (ZypmsgTraceWanted()) PumpConEvent(Zypevent::kTrace, handler, con)->Cancel(true);
}

bool LoggedIn(ZypeerCon* c) { return c->HasState(ZypeerConState::kLoggedIn); }

// A copy of the message on its way out over a connection; the original stays with its item.
void SendCopy(ZypeerCon* c, ZypeerMsg* msg) {
  auto* copy = new ZypeerMsg(*msg);
  ZypeerMsg_SetPosted(copy, false);
  delete c->PostZypeerMsg(copy);
}

}  // namespace

// --- maps ------------------------------------------------------------------------------------

BEGIN_ZYPEER_MSGMAP(ZypeerExpump)
  ZYP_ON_MSG(L"ZypexpumpCtrl", On_ZypexpCtrl)
  ZYP_ON_MSG(L"ZypexpumpHub", On_ZypmsgExp_Hub)
  ZYP_ON_MSG_GROUP(L"ZypmsgException", 1)
    ZYP_ON_MSG_CATCH(L"ZypexpumpHub", On_ZypmsgExp_CATCH)
  ZYP_ON_MSG(L"ZypexpumpPmp", On_ZypmsgExp_Pmp)
  ZYP_ON_MSG_GROUP(L"ZypmsgException", 1)
    ZYP_ON_MSG_CATCH(L"ZypexpumpPmp", On_ZypmsgExp_CATCH)
  ZYP_ON_MSG(L"ZypexpumpCon", On_ZypmsgExp_Con)
  ZYP_ON_MSG_GROUP(L"ZypmsgException", 1)
    ZYP_ON_MSG_CATCH(L"ZypexpumpCon", On_ZypmsgExp_CATCH)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(ZypeerExpump) END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(ZypeerExpump) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(ZypeerExpump)
  ZYP_ON_CON(10, L"*", zyp::kConFlagService, On_XCidSvrStartup)
  ZYP_ON_CON(1, L"*", zyp::kConFlagService, On_XCidSvrListen)
  ZYP_ON_CON(3, L"*", zyp::kConFlagService, On_XCidSvrAccept)
  ZYP_ON_CON(3, L"*", zyp::kConFlagAccepted, On_XCidConAccept)
  ZYP_ON_CON_LOGIN(L"*", 0, On_XCidConLogin)
  ZYP_ON_CON(5, L"*", 0, On_XCidConClose)
END_ZYPEER_CONMAP()

// --- life ------------------------------------------------------------------------------------

ZypeerExpump::ZypeerExpump(ZypeerHub* hub, ZypexpAuth auth) : m_pHub(hub), m_auth(auth) {}

// Ends the pump in one of two ways: on the explorer's own thread it drops the report bits, zeroes
// the thread ID and closes the pump itself; from another thread CloseExpump signals the pump and
// waits.
ZypeerExpump::~ZypeerExpump() {
  // Deleted directly rather than through the hub: the hub must not delete it again.
  if (m_pHub) m_pHub->ForgetZypeerExpump(this);
  const std::uint32_t me = plat::thread_id();
  try {
    const std::uint32_t id = m_nThreadID.load();
    if (id == me) {
      RegisterZypexpump(zypexp::kRegHub | zypexp::kRegCon | zypexp::kRegPmp, false);
      m_nThreadID.store(0);
      CloseZypexpump();
    } else if (id && ZypmsgPumpExists(id)) {
      CloseExpump(id);
    }
  } catch (Zypevent* e) {
    e->Advice(L"~ZypeerExplorer: Zypexpump closure")->Cancel(true);
  }
  // Destroying a joinable std::thread terminates the program, so it is joined first, or detached
  // where the thread would otherwise join itself.
  if (m_thread.joinable()) {
    if (m_thread.get_id() == std::this_thread::get_id())
      m_thread.detach();
    else
      m_thread.join();
  }
}

// Takes over `given`: it is handed to the hub or deleted, except where it already is the hub's
// explorer. `auth` counts only when a new explorer is made here. The result is what the hub holds
// at the end, so a caller whose explorer was not taken gets the hub's one, and a failed start
// gives null.
ZypeerExpump* ZypeerExpump::ZypeerExpump_ACTIVATE(ZypeerHub* hub, ZypeerExpump* given, ZypexpAuth auth) {
  if (!hub) {
    delete given;
    return nullptr;
  }
  ZypeerTarget* existing = hub->GetZypeerExpump();
  if (!existing) {
    ZypeerExpump* e = given ? given : new ZypeerExpump(hub, auth);
    if (!e->SpawnExpump()) {
      delete e;
      return nullptr;
    }
    // A non-null result means the hub did not take it, so its thread is stopped before it is
    // deleted.
    if (hub->PostZypeerExpump(e)) {
      e->CloseExpump(0);
      delete e;
    }
  } else if (given && given != existing) {
    delete given;
  }
  return dynamic_cast<ZypeerExpump*>(hub->GetZypeerExpump());
}

ZypeerExpump* ZypeerExpump::DynamicCreate(ZypeerHub* hub, ZypeerThreadProc proc, ZypeerExpumpBody body,
                                          ZypexpAuth auth) {
  // Unlike in ZypeerExpump_ACTIVATE, an explorer already in the hub is an error here, and so is a
  // failed start: both throw. A refused post does not; the hub's explorer is returned.
  if (!hub || hub->GetZypeerExpump())
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"ZypeerExpump::DynamicCreate")
        ->Message(L"ZypeerExpump already exists")
        ->Throw();
  auto* e = new ZypeerExpump(hub, auth);
  // An explorer offered to the hub without its thread would take connections nobody serves.
  if (!e->SpawnExpump(proc, body)) {
    delete e;
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"ZypeerExpump::DynamicCreate")
        ->Message(L"ZypeerExpump(%s) did not start", hub->GetZypaddrHub())
        ->Advice(L"Refer the reported refusal for the reason")
        ->Throw();
  }
  if (hub->PostZypeerExpump(e)) {
    e->CloseExpump(0);
    delete e;
  }
  return dynamic_cast<ZypeerExpump*>(hub->GetZypeerExpump());
}

ZypeerExpump* ZypeerExpump::ZypeerExpump_DESTROY(ZypeerExpump* expump) {
  delete expump;
  return nullptr;
}

// Refuses by returning false, with the reason reported rather than thrown; without a hub it
// refuses silently. Either an authenticating hub or AllowUnauthenticated is enough.
bool ZypeerExpump::MayStart(const wchar_t* module) {
  if (!m_pHub) return false;
  if (m_auth == ZypexpAuth::AllowUnauthenticated || m_pHub->IsAuthRequired()) return true;
  Zypevent::MakeEvent(Zypevent::kError)
      ->Module_(L"%s", module)
      ->Message(L"ZypeerExplorer(%s) will not start: the hub does not require authentication",
                m_pHub->GetZypaddrHub())
      ->Advice(L"Any client could read the hub's registries and send messages into it")
      ->Advice(L"Require authentication on the hub, or start the explorer with "
               L"ZypexpAuth::AllowUnauthenticated and mean it")
      ->Cancel(true);
  return false;
}

// --- thread ----------------------------------------------------------------------------------

bool ZypeerExpump::SpawnExpump(ZypeerThreadProc proc, ZypeerExpumpBody body) {
  if (!MayStart(L"ZypeerExpump::SpawnExpump")) return false;
  // Assigning to a joinable std::thread would terminate the program, so an earlier thread is
  // joined or, when it is the caller, detached before the new one is stored.
  if (m_thread.joinable()) {
    if (m_thread.get_id() == std::this_thread::get_id())
      m_thread.detach();
    else
      m_thread.join();
  }
  ZypeerThreadProc routine = proc ? proc : &ZypeerExpump::ProcExpump;
  auto* start = new ExpStart{this, body ? body : &ZypeerExpump::RunExpump};
  // Held by shared_ptr because the thread writes `ended` after this method may have returned.
  // `tid` is kept apart from m_nThreadID since ProcExpump sets that back to zero on its way out.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  auto tid = std::make_shared<std::atomic<std::uint32_t>>(0);
  std::thread th([this, routine, start, ended, tid] {
    std::unique_ptr<ExpStart> own(start);
    const std::uint32_t me = plat::thread_id();
    tid->store(me);
    m_nThreadID.store(me);
    routine(start);
    ended->store(true);
  });
  // Waits for one of two outcomes: the pump exists, or the routine has ended without it, in which
  // case the thread is joined and the start fails. The first 64 rounds only yield; later ones
  // sleep a millisecond to spare the processor.
  for (unsigned n = 0;; ++n) {
    const std::uint32_t id = tid->load();
    if (id && ZypmsgPumpExists(id)) break;
    if (ended->load()) {
      th.join();
      return false;
    }
    if (n < 64)
      std::this_thread::yield();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  m_thread = std::move(th);
  return true;
}

unsigned long ZypeerExpump::ProcExpump(void* arg) {
  ExpStart* start = static_cast<ExpStart*>(arg);
  ZypeerExpump* e = start->expump;
  // Records that CreateZypexpump succeeded, so that the pump is closed below only if there is one,
  // whichever way the guarded body ends.
  bool created = false;
  RunZypmsgGuarded(L"ZypeerExplorer::ProcExpump", L"ZypeerExplorer::ProcExpump terminated",
                   L"Last resort exception of unknown type, Zypexpump terminated", nullptr, [&] {
                     e->AssertValid();
                     CreateZypexpump(e->GetHubID(), e);
                     created = true;
                     (e->*start->body)();
                   });
  std::uint32_t me = plat::thread_id();
  // Clears the ID only while it is still this thread's. `me` serves as the expected value and is
  // overwritten on a mismatch.
  e->m_nThreadID.compare_exchange_strong(me, 0);
  if (created) {
    try {
      CloseZypexpump();
    } catch (Zypevent* ev) {
      ev->Advice(L"ZypeerExplorer::ProcExpump terminated")->Cancel(true);
    }
  }
  return 0;
}

void ZypeerExpump::RunExpump() {
  RunZypmsgGuarded(L"ZypeerExpump::RunExpump", L"Zypexpump() has terminated",
                   L"Last resort exception of unknown type, Zypexpump has terminated", nullptr, [] {
                     if (Zypevent::PeekZypevent()) Zypevent::ThrowZypevent();
                     PumpZypmsgUntilEnd();
                   });
}

// A zero threadId means the explorer's own thread; if that is zero too there is nothing to close.
// Another thread signals and then waits on the pump's existence. The pump's own thread must not
// wait, as that would block the loop that has to end.
void ZypeerExpump::CloseExpump(std::uint32_t threadId) {
  const std::uint32_t id = threadId ? threadId : m_nThreadID.load();
  if (!id) return;
  SignalZypmsgPump(id, 1);
  if (id == plat::thread_id()) return;  // the loop ends once the current handler returns
  zypeer::SpinWait([&] { return ZypmsgPumpExists(id); });
}

// --- target links ------------------------------------------------------------------------------

const wchar_t* ZypeerExpump::GetZypaddrHub() { return m_pHub ? m_pHub->GetZypaddrHub() : L""; }

std::uint32_t ZypeerExpump::GetHubID() { return m_pHub ? m_pHub->GetHubID() : 0; }

// Slot 7 gives the hub's child XC7. The `.XC*` patterns in the routing methods recognise clients
// by this form, so both must change together.
std::wstring ZypeerExpump::SlotAddress(std::uint32_t n) {
  return Zypaddr(GetZypaddrHub(), L"XC%i", static_cast<int>(n)).c_wstr();
}

// --- connections -------------------------------------------------------------------------------

ZypeerCon* ZypeerExpump::FindCon(const wchar_t* address, bool addRef) {
  const std::wstring want = address ? address : L"";
  // The connections are held while they are read: one may reach its last release on the
  // explorer's pump meanwhile. Declared before the lock, they are given back after it.
  std::vector<ZypeerCon*> held;
  struct GiveBack {
    std::vector<ZypeerCon*>& held;
    ~GiveBack() { ReleaseZypmsgCons(held); }
  } giveBack{held};
  std::lock_guard<plat::CriticalSection> lock(m_cs);
  const std::uint32_t id = m_nThreadID.load();
  if (!id) return nullptr;
  try {
    held = HoldZypexpCons(id);
  } catch (Zypevent* e) {
    e->Cancel(false);  // the explorer's context has gone: nothing is left to find
    return nullptr;
  }
  for (ZypeerCon* c : held) {
    if (c->GetZypaddress() == want) {
      // Taken while the connection is still held. Without addRef the returned pointer is good only
      // for a null test, since the hold is given back on return; ConExists uses it that way.
      if (addRef) c->AddRef();
      return c;
    }
  }
  return nullptr;
}

bool ZypeerExpump::ConExists(const wchar_t* address) { return FindCon(address, false) != nullptr; }

bool ZypeerExpump::ConQuery(const wchar_t* address, SafeConRef<ZypeerCon>& found) {
  // FindCon's extra reference keeps the connection alive until `found` has been assigned, and is
  // then released.
  ZypeerCon* c = FindCon(address, true);
  found = c;
  if (c) c->Release();
  return c != nullptr;
}

// Signals each held connection whose address fits the pattern; a null pattern is read as an empty
// one. One that throws is reported and skipped, and the result is true if at least one signal went
// through. A negative value is sent as 0.
bool ZypeerExpump::ConSignal(const wchar_t* pattern, unsigned int code, void* ptr, int value) {
  const Zypaddr pat(pattern ? pattern : L"");
  std::vector<ZypeerCon*> held;
  struct GiveBack {
    std::vector<ZypeerCon*>& held;
    ~GiveBack() { ReleaseZypmsgCons(held); }
  } giveBack{held};
  std::lock_guard<plat::CriticalSection> lock(m_cs);
  const std::uint32_t id = m_nThreadID.load();
  if (!id) return false;
  try {
    held = HoldZypexpCons(id);
  } catch (Zypevent* e) {
    e->Cancel(false);
    return false;
  }
  bool any = false;
  for (ZypeerCon* c : held) {
    if (!pat.IsMapped(c->GetZypaddress().c_str())) continue;
    try {
      c->Signal(code, ptr, value < 0 ? 0u : static_cast<std::uint32_t>(value));
      any = true;
    } catch (Zypevent* e) {
      e->Cancel(true);
    }
    std::this_thread::yield();
  }
  return any;
}

// Returns null when the explorer took the connection and the same pointer when it refused, so the
// caller can tell the two apart. The lock spans the duplicate check and the listing, so two posts
// of one address cannot both pass; ConExists takes m_cs again on the same thread, which needs a
// recursive lock.
ZypeerCon* ZypeerExpump::PostZypeerCon(ZypeerCon* con) {
  if (!con) return nullptr;
  SafeConRef<ZypeerCon> hold(con);
  const std::wstring addr = con->GetZypaddress();
  std::lock_guard<plat::CriticalSection> lock(m_cs);
  const std::uint32_t id = m_nThreadID.load();
  auto refusal = [&] {
    return Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"ZypeerExpump::PostZypeerCon")
        ->SetFParam(L"pCon", PumpConParams(con));
  };
  if (!id || !ZypmsgPumpExists(id)) {
    refusal()
        ->Message(L"ZypeerExpump(%s) is not operational, ZypeerCon(%s) not posted", GetZypaddrHub(), addr.c_str())
        ->Advice(L"Perform SpawnExpump() or CreateExpump() before PostZypeerCon()")
        ->Advice(L"Hub has failed?")
        ->Display()
        ->SetLast();
    return con;
  }
  if (ConExists(addr.c_str())) {
    refusal()
        ->Message(L"ZypeerCon[%s] instance already exists within ZypmsgHub[%s]", addr.c_str(), GetZypaddrHub())
        ->SetLast();
    return con;
  }
  // The hub governs the link: its login requirements and gates apply to explorer clients too.
  con->SetOwner(m_pHub);
  PostZypexpCon(id, con);
  PostZypmsg(addr.c_str(), zypmsg::kKindCon, zypcon::kStartup, con, nullptr, id);
  return nullptr;
}

// --- connection handlers -------------------------------------------------------------------------

namespace {
// Throws unless the caller is on the explorer's thread; an ID of zero counts as a failure too.
void ContextCheck(std::uint32_t expump, const wchar_t* handler, ZypeerCon* con, const wchar_t* message) {
  if (expump && expump == plat::thread_id()) return;
  PumpConEvent(Zypevent::kError, handler, con)->Message(L"%s", message)->Throw();
}
}  // namespace

int ZypeerExpump::On_XCidSvrStartup(ZypeerCon* con, unsigned int kind, unsigned short type) {
  PumpTrace(L"On_XCidSvrStartup", con);
  ContextCheck(m_nThreadID.load(), L"On_XCidSvrStartup", con, L"Invalid Zypexpump startup context");
  if (con->GetMode() != ZypeerCon_SERVICE)
    PumpConEvent(Zypevent::kError, L"On_XCidSvrStartup", con)
        ->Message(L"Cannot startup connection[%s] for mode (%i)\n", con->GetZypaddress().c_str(), con->GetMode())
        ->Advice(L"Bug (SNHappen)")
        ->Throw();
  // The ordinary start-up of a service: OnStartup, then Listen.
  return ZypeerTarget::On_ConStartup(con, kind, type) ? 1 : zyp::kDropCon;
}

int ZypeerExpump::On_XCidSvrListen(ZypeerCon* con, unsigned int kind, unsigned short type) {
  PumpTrace(L"On_XCidSvrListen", con);
  ContextCheck(m_nThreadID.load(), L"On_XCidSvrListen", con, L"Invalid Zypexpump listen context");
  return ZypeerTarget::On_ConListen(con, kind, type) ? 1 : zyp::kDropCon;
}

int ZypeerExpump::On_XCidSvrAccept(ZypeerCon* con, unsigned int, unsigned short) {
  PumpTrace(L"On_XCidSvrAccept", con);
  const std::uint32_t id = m_nThreadID.load();
  ContextCheck(id, L"On_XCidSvrAccept", con, L"Invalid Zypexpump accept context");
  // The listener's accept: the transport makes the new connection, which its listener lists
  // with the explorer (the calling pump's), and hands it over armed.
  ZypeerCon* listener = con;
  ZypeerCon* accepted = con->OnAccept();
  // Some transports turn the notified connection into the link and make the new one listen.
  if (accepted && con->GetMode() == ZypeerCon_Accept && accepted->GetMode() == ZypeerCon_SERVICE)
    std::swap(listener, accepted);
  if (accepted) {
    // A transport may have listed the connection through its listener already; only an unlisted
    // one gets its owner and listing here. A lookup that throws counts as unlisted.
    bool listed = false;
    try {
      listed = GetZypmsgHubID(accepted) != 0;
    } catch (Zypevent* e) {
      e->Cancel(false);
    }
    if (!listed) {
      accepted->SetOwner(m_pHub);
      PostZypexpCon(id, accepted);
    }
    PostZypmsg(listener->GetZypaddress().c_str(), zypmsg::kKindCon, zypcon::kAccept, accepted, nullptr, id);
    accepted->ArmLoginDeadline();
  }
  listener->Accept();  // armed for the next client
  return 1;
}

int ZypeerExpump::On_XCidConAccept(ZypeerCon* con, unsigned int kind, unsigned short type) {
  PumpTrace(L"On_XCidConAccept", con);
  ContextCheck(m_nThreadID.load(), L"On_XCidConAccept", con, L"Invalid Zypexpump accepted client context");
  if (con->GetMode() == ZypeerCon_SERVICE)
    PumpConEvent(Zypevent::kError, L"On_XCidConAccept", con)
        ->Message(L"Attempt to process SERVER connection in CLIENT handler")
        ->Throw();
  // The ordinary accept of a client: OnAccept with an empty address arms the link.
  return ZypeerTarget::On_ConAccept(con, kind, type) ? 1 : zyp::kDropCon;
}

int ZypeerExpump::On_XCidConLogin(ZypeerCon* con, const wchar_t* presented, const void* data, unsigned int size) {
  const wchar_t* that = presented ? presented : L"";
  (void)data;  // an explorer login carries nothing it reads
  try {
    PumpTrace(L"On_XCidConLogin", con);
    ContextCheck(m_nThreadID.load(), L"On_XCidConLogin", con, L"Invalid Zypexpump login context");
    // A client names no address of its own: the explorer gives it one. A signed login names the
    // client's identity, which the login's gate has verified; an unsigned one (also on a link the
    // hub has relaxed) may name nothing.
    if (*that && !con->IsAuthenticated())
      PumpConEvent(Zypevent::kError, L"On_XCidConLogin", con)->Message(L"Null Zypaddr expected, not [%s]", that)->Throw();
    std::wstring slot;
    std::uint32_t n = 0;
    // A slot counts as taken while a listed connection has its address; there is no separate
    // table. With XC0 and XC2 in use the next client gets XC1. Both m_nSlots and kSlots bound the
    // search.
    for (; n < m_nSlots && n < kSlots; ++n) {
      const std::wstring candidate = SlotAddress(n);
      if (!ConExists(candidate.c_str())) {
        slot = candidate;
        break;
      }
    }
    if (slot.empty())
      PumpConEvent(Zypevent::kError, L"On_XCidConLogin", con)->Message(L"No free ECid exploration slots available")->Throw();
    // The login's gate has already checked a signed login on an authenticating hub. The slot is
    // the explorer's to give, so the listener's address domain does not apply: the acknowledgement,
    // signed when the login was, gives the connection the slot address and carries its number.
    con->CancelLoginDeadline();
    // The slot number goes out low byte first whatever the machine's byte order: 5 is sent as 5,
    // 0, 0, 0, and 258 would be 2, 1, 0, 0.
    std::uint8_t number[4] = {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16), std::uint8_t(n >> 24)};
    // Marked as an explorer client (both fan-out bits) before the acknowledgement leaves: a client
    // that has its slot finds the link marked. The link's own bits stay as they are.
    con->SetState(3, 0);
    con->LoginAck(slot.c_str(), number, sizeof number);
    return 1;
  } catch (Zypevent* e) {
    if (e->GetModule().empty())
      e->Module_(L"ZypeerExpump::On_XCidConLogin")
          ->SetFParam(L"pCon", PumpConParams(con))
          ->SetFParam(L"strThatZypaddr", QevmsgData(that))
          ->SetFParam(L"iSize", QevmsgData(size));
    e->Advice(L"Connection request denied")->Cancel(true);
    return zyp::kDropCon;
  }
}

int ZypeerExpump::On_XCidConClose(ZypeerCon* con, unsigned int, unsigned short) {
  const std::wstring addr = con->GetZypaddress();
  bool matched = false;
  // Looks for the slot by rebuilding each address up to kSlots. A match removes the registrations
  // of the client and of addresses below it; no match is only reported, and the close goes on.
  for (std::uint32_t n = 0; n < kSlots && !matched; ++n) {
    if (addr == SlotAddress(n)) {
      RemoveClient(addr, true);
      matched = true;
    }
  }
  if (!matched)
    PumpConEvent(Zypevent::kError, L"On_XCidConClose", con)
        ->Message(L"Unknown connection closure(%s-%s)\n", GetZypaddrHub(), addr.c_str())
        ->Cancel(true);
  const int r = con->OnClose();
  // An accepted client's link is over: the connection goes, and with it its hold on the slot,
  // which would otherwise stay taken for good.
  return con->GetMode() == ZypeerCon_Accept ? zyp::kDropCon : r;
}

// --- routing -------------------------------------------------------------------------------------

ZypeerMsg* ZypeerExpump::PostZypeerMsg(ZypeerMsg* msg) {
  if (!msg) return nullptr;
#ifndef NDEBUG
  msg->AssertValid();
#endif
  return PostZypexp(msg, m_nThreadID.load(), false);
}

// Moves the message into the explorer's context while there is one. After shutdown an error reply
// is built and sent through the hub, and 1 marks the message as dealt with so that it is not
// routed further.
int ZypeerExpump::ZypexpumpContextSwap(ZypeerMsg* msg) {
  if (m_nThreadID.load()) return SwapZypexpContext(msg);
  const wchar_t* name = msg->c_name();
  const wchar_t* src = msg->GetSource();
  const wchar_t* dst = msg->GetDestin();
  Zypevent* e = Zypevent::MakeEvent(Zypevent::kError)
                    ->Module_(L"ZypeerExpump::ZypexpumpContextSwap")
                    ->SetFParam(L"pMsg", msg->SetZypeventFParams())
                    ->Message(L"Message[%s] from [%s] not deliverable to [%s]", name ? name : L"", src ? src : L"",
                              dst ? dst : L"")
                    ->Advice(L"ZypeerExpump has shutdown")
                    ->Advice(L"Bad destination address [%s]", dst ? dst : L"")
                    ->Group(L"Zyp");
  // The explorer has no pump left to take the answer: the hub carries it back.
  try {
    if (m_pHub) delete m_pHub->PostZypeerMsg(msg->ExceptionFactory(e));
  } catch (Zypevent* failed) {
    failed->Cancel(true);
  }
  e->Cancel(true);
  return 1;
}

// True when a logged-in, non-service connection accepts the source address in its IsRable test.
// On_ZypexpCtrl and the routing methods ask this before acting on client traffic; a walk that
// throws ends as false, so the message is refused.
bool ZypeerExpump::FromLoggedInClient(ZypeerMsg* msg) {
  const wchar_t* s = msg->GetSource();
  const std::wstring src = s ? s : L"";
  std::lock_guard<plat::CriticalSection> lock(m_cs);
  const std::uint32_t id = m_nThreadID.load();
  ZypeerCon* c = nullptr;
  try {
    for (int ok = EnumZypexpCon(id, &c); ok && c; ok = EnumZypexpCon(id, &c)) {
      if (c->GetMode() == ZypeerCon_SERVICE || !LoggedIn(c)) continue;
      if (Zypaddr(c->GetZypaddress().c_str()).IsRable(src.c_str())) return true;
    }
  } catch (Zypevent* e) {
    e->Cancel(false);
  }
  return false;
}

// Lets other threads pass explorer traffic over to its pump; 0 leaves the message to the caller.
// For a hub at HUB, anything to HUB.XC2 is taken, and a message to HUB itself only when its name
// fits Zypexp*, such as ZypexpumpCtrl.
int ZypeerExpump::PeekZypeerMsg(ZypeerMsg* msg) {
  const std::uint32_t id = m_nThreadID.load();
  if (!id || id == plat::thread_id() || !msg) return 0;
  const std::wstring hub = GetZypaddrHub();
  const wchar_t* d = msg->GetDestin();
  const std::wstring dst = d ? d : L"";
  if (Zypaddr((hub + L".XC*").c_str()).IsMapped(dst.c_str())) return ZypexpumpContextSwap(msg);
  if (dst == hub && msg->Map_MatchName(L"Zypexp*")) return ZypexpumpContextSwap(msg);
  return 0;
}

// Acts only on the explorer's thread and on messages from a slot address to one below the hub; 0
// means routing should go on. A refused message returns 1, so it ends here and does not fall
// through to the later routes.
int ZypeerExpump::RouteZypeerMsgPeek(ZypeerMsg* msg) {
  if (m_nThreadID.load() != plat::thread_id() || !msg) return 0;
  const Zypaddr hub(GetZypaddrHub());
  const wchar_t* s = msg->GetSource();
  const wchar_t* d = msg->GetDestin();
  if (!Zypaddr((std::wstring(hub.c_wstr()) + L".XC*").c_str()).IsMapped(s ? s : L"")) return 0;
  if (!hub.IsChild(d ? d : L"")) return 0;
  // Only the traffic of a client that has logged in reaches the hub.
  if (!FromLoggedInClient(msg)) {
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"ZypeerExpump::RouteZypeerMsg")
        ->SetFParam(L"pMsg", msg->SetZypeventFParams())
        ->Message(L"Message[%s] from [%s] refused: no logged-in explorer client has that address", msg->c_name(),
                  s ? s : L"")
        ->Advice(L"Explorer clients log in before their messages reach the hub")
        ->Cancel(true);
    return 1;
  }
  return ZypexpumpContextSwap(msg);
}

// The routes are tried in order and the first that fits wins: the peek, messages from the hub
// whose destination fails its IsRable test, a client connection or the hub, and finally the base
// class. A null message counts as handled.
int ZypeerExpump::RouteZypeerMsg(ZypeerMsg* msg) {
  if (!msg) return 1;
  if (int r = RouteZypeerMsgPeek(msg)) return r;
  const Zypaddr hub(GetZypaddrHub());
  const wchar_t* s = msg->GetSource();
  const wchar_t* d = msg->GetDestin();
  const std::wstring src = s ? s : L"";
  const std::wstring dst = d ? d : L"";
  if (hub == src.c_str() && !hub.IsRable(dst.c_str())) return ZypexpumpContextSwap(msg);
  ZypeerCon* taker = nullptr;
  bool toHub = false;
  {
    std::lock_guard<plat::CriticalSection> lock(m_cs);
    const std::uint32_t id = m_nThreadID.load();
    ZypeerCon* c = nullptr;
    try {
      for (int ok = EnumZypexpCon(id, &c); ok && c; ok = EnumZypexpCon(id, &c)) {
        if (c->GetMode() == ZypeerCon_SERVICE) continue;
        const Zypaddr con(c->GetZypaddress().c_str());
        // An exact address match is tested first. After it, traffic from a client to an address
        // below the hub goes to the hub. The last case picks a connection below the hub that
        // accepts the destination, or one above the hub when the hub does not accept it.
        if (con == dst.c_str()) {
          taker = c;
        } else if (con.IsRable(src.c_str()) && hub.IsChild(dst.c_str())) {
          toHub = true;
        } else if ((hub.IsChild(con.c_wstr()) && con.IsRable(dst.c_str())) ||
                   (con.IsChild(hub.c_wstr()) && !hub.IsRable(dst.c_str()))) {
          taker = c;
        }
        if (taker || toHub) break;
      }
    } catch (Zypevent* e) {
      e->Cancel(false);
    }
    // The copy is sent inside the lock; after this block `taker` is only tested for null. One that
    // is not logged in becomes null, and the message goes on to the routes below.
    if (taker) {
      // Only a logged-in client is sent anything.
      if (!LoggedIn(taker)) taker = nullptr;
      if (taker) SendCopy(taker, msg);
    }
  }
  if (taker) return 1;
  // A message from a client that is not logged in is dropped here: 1 reports it as handled
  // although nothing was sent.
  if (toHub) return FromLoggedInClient(msg) ? SwapZypexpContext(msg) : 1;
  // Answers to the hub's own targets (under the hub, not under a slot) go back to the hub.
  if (hub.IsChild(dst.c_str()) && !Zypaddr((std::wstring(hub.c_wstr()) + L".XC*").c_str()).IsMapped(dst.c_str()) &&
      m_nThreadID.load() == plat::thread_id())
    return ZypexpumpContextSwap(msg);
  return ZypeerTarget::RouteZypeerMsg(msg);
}

// Sends to the first logged-in client connection that accepts the destination; false means that no
// such client was found or the attempt threw, and the message stays with the caller.
bool ZypeerExpump::SendToClient(ZypeerMsg* msg) {
  const wchar_t* d = msg->GetDestin();
  const std::wstring dst = d ? d : L"";
  std::lock_guard<plat::CriticalSection> lock(m_cs);
  const std::uint32_t id = m_nThreadID.load();
  ZypeerCon* c = nullptr;
  try {
    for (int ok = EnumZypexpCon(id, &c); ok && c; ok = EnumZypexpCon(id, &c)) {
      if (c->GetMode() == ZypeerCon_SERVICE || !LoggedIn(c)) continue;
      if (Zypaddr(c->GetZypaddress().c_str()).IsRable(dst.c_str())) {
        SendCopy(c, msg);
        return true;
      }
    }
  } catch (Zypevent* e) {
    e->Cancel(false);
  }
  return false;
}

int ZypeerExpump::On_ZypeerMsg(const wchar_t* text, unsigned int kind, unsigned short number, ZypeerMsg* msg,
                               void* param, ZYP_MSGHANDLERINFO* info) {
  // The base class goes first; only an explorer item it left unhandled, with no `info` given, goes
  // on to the client's connection.
  const int r = ZypeerTarget::On_ZypeerMsg(text, kind, number, msg, param, info);
  if (r || info || !msg || kind != zypmsg::kKindMsg + zypmsg::kKindExplorer) return r;
  // A message the hub handed over for a client: out on the client's connection.
  const wchar_t* d = msg->GetDestin();
  if (Zypaddr(GetZypaddrHub()) == (d ? d : L"")) return 0;
  return SendToClient(msg) ? 1 : 0;
}
