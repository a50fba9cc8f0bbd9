// ZypeerHub: hub threads, posting, routing by address, fan-out, connections and the security
// posture it forwards to its authentication state.
#include "peer/core/spinwait.h"
#include "peer/core/zypeerhub.h"

#include <algorithm>
#include <cwchar>
#include <mutex>
#include <thread>
#include <vector>

#include "peer/connections/zypeercon.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "platform/text.h"

namespace {

// The helpers below load this once per call and test both the table and the entry. Without them
// they give neutral answers: an empty address, and 0 for id, mode, state and trust.
std::atomic<const ZypeerHubConOps*> g_hubConOps{nullptr};

const wchar_t* ConAddr(const ZypeerCon* c) {
  const ZypeerHubConOps* o = g_hubConOps.load(std::memory_order_acquire);
  const wchar_t* a = o && o->address && c ? o->address(c) : nullptr;
  return a ? a : L"";
}
// Zypaddr's IsChild and IsRable of `base` on raw texts.
bool IsChildText(std::wstring_view base, const wchar_t* text) {
  const std::size_t n = base.size();
  return std::wcslen(text) > n && base.compare(0, n, text, n) == 0 && text[n] == L'.';
}
bool IsRableText(std::wstring_view base, const wchar_t* text) {
  const std::size_t n = base.size();
  return std::wcslen(text) >= n && base.compare(0, n, text, n) == 0 && (text[n] == L'\0' || text[n] == L'.');
}
ZypaddrId ConAddrId(const ZypeerCon* c) {
  const ZypeerHubConOps* o = g_hubConOps.load(std::memory_order_acquire);
  return o && o->addressId && c ? o->addressId(c) : 0;
}
int ConModeOf(const ZypeerCon* c) {
  const ZypeerHubConOps* o = g_hubConOps.load(std::memory_order_acquire);
  return o && o->mode && c ? o->mode(c) : 0;
}
std::uint32_t ConStateOf(const ZypeerCon* c) {
  const ZypeerHubConOps* o = g_hubConOps.load(std::memory_order_acquire);
  return o && o->state && c ? o->state(c) : 0;
}
std::int32_t ConTrustOf(const ZypeerCon* c) {
  const ZypeerHubConOps* o = g_hubConOps.load(std::memory_order_acquire);
  return o && o->trust && c ? o->trust(c) : 0;
}
// Hands a message to a connection; a refused one is deleted (the connection reported why).
void ConSend(ZypeerCon* c, ZypeerMsg* m) {
  const ZypeerHubConOps* o = g_hubConOps.load(std::memory_order_acquire);
  delete (o && o->postMsg ? o->postMsg(c, m) : m);
}

// One counted reference for the length of a call.
class ConRef {
 public:
  // The operations table has to stay installed for as long as this object lives, or the reference
  // taken here is not given back.
  explicit ConRef(ZypeerCon* c) : m_c(c) {
    const ZypeerHubConOps* o = g_hubConOps.load(std::memory_order_acquire);
    if (m_c && o && o->addRef) o->addRef(m_c);
  }
  ~ConRef() {
    const ZypeerHubConOps* o = g_hubConOps.load(std::memory_order_acquire);
    if (m_c && o && o->release) o->release(m_c);
  }
  // A copy would release twice for one addRef.
  ConRef(const ConRef&) = delete;
  ConRef& operator=(const ConRef&) = delete;

 private:
  ZypeerCon* m_c;
};

// The connections of a hub held for one walk: each with a reference taken under the runtime's
// lock, so one whose last reference goes on another thread meanwhile stays whole until the walk
// object goes. Declared before the hub lock, it gives them back after that lock is let go.
class ConWalk {
 public:
  // Id 0 means that no hub is running: the list stays empty and ForEach has nothing to visit.
  explicit ConWalk(std::uint32_t hubId) {
    if (hubId) m_held = HoldZypmsgCons(hubId);
  }
  ~ConWalk() { ReleaseZypmsgCons(m_held); }
  ConWalk(const ConWalk&) = delete;
  ConWalk& operator=(const ConWalk&) = delete;
  // f returns false to stop.
  template <typename F>
  void ForEach(F f) const {
    for (ZypeerCon* c : m_held)
      if (!f(c)) return;
  }

 private:
  std::vector<ZypeerCon*> m_held;
};


// Carries the start values from SpawnHub to the thread routine. addr is a copy, so the thread does
// not depend on the hub's own text, while hubId points at the hub's m_nHubID for ProcHub to clear
// at the end.
struct HubStart {
  ZypeerHub* hub;
  ZypeerHubBody body;
  Zypaddr addr;
  std::uint32_t pumpsMax;
  std::atomic<std::uint32_t>* hubId;
};

// Long paths are cut to their last 120 characters.
std::string ShownPath(const std::string& path) {
  if (path.size() <= 120) return path;
  return "..." + path.substr(path.size() - 120);
}

// Every hub's memo, for a link being destroyed to take itself out of.
struct Memos {
  // Guards the list. ZypeerHub_ForgetRoutesTo takes this mutex first and a memo's busy flag
  // second; code that needs both has to keep that order.
  std::mutex m;
  std::vector<ZypeerRouteMemo*> all;
};
Memos& AllMemos() {
  static Memos* const memos = new Memos;  // hubs may go after static destruction began
  return *memos;
}
// Waits until the flag is free, for callers that must not skip their change. RecallRoute and
// RememberRoute try once instead and give up, since a missed memo costs just a walk of the links.
void Acquire(ZypeerRouteMemo& r) {
  while (r.busy.exchange(true, std::memory_order_acquire)) std::this_thread::yield();
}
// True means the caller now holds a reference and must give it back. tryAddRef is preferred
// because it can refuse; plain addRef cannot.
bool TryHold(ZypeerCon* c) {
  const ZypeerHubConOps* o = g_hubConOps.load(std::memory_order_acquire);
  if (!o) return false;
  if (o->tryAddRef) return o->tryAddRef(c);
  if (!o->addRef) return false;
  o->addRef(c);
  return true;
}

}  // namespace

void ZypeerHub_SetConOps(const ZypeerHubConOps* ops) { g_hubConOps.store(ops, std::memory_order_release); }
const ZypeerHubConOps* ZypeerHub_ConOps() { return g_hubConOps.load(std::memory_order_acquire); }

// --- maps ------------------------------------------------------------------------------------

BEGIN_ZYPEER_MSGMAP(ZypeerHub)
  ZYP_ON_MSG(L"ZypmsgBCast", On_ZypeerBCast)
  ZYP_ON_MSG_GROUP(L"ZypmsgException", 1)
    ZYP_ON_MSG_CATCH(L"ZypmsgBCast", On_MsgCatch)
  ZYP_ON_MSG(L"ZypmsgError", On_ZypeerError)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(ZypeerHub) END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(ZypeerHub) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(ZypeerHub) END_ZYPEER_CONMAP()

// --- life ------------------------------------------------------------------------------------

ZypeerHub::ZypeerHub(const wchar_t* address) : m_pAuth(std::make_unique<zypauth::HubAuth>()) {
  SetZypaddrHub(address);
  std::lock_guard<std::mutex> lock(AllMemos().m);
  // The list keeps the address of a member, so the hub must stay in one place until its destructor
  // takes the entry out.
  AllMemos().all.push_back(&m_route);
}

// The order matters: the hub is closed first, then its memo leaves the shared list, so that a link
// destroyed later does not touch freed memory, and the security state goes last.
ZypeerHub::~ZypeerHub() {
  CloseHub();
  {
    Memos& memos = AllMemos();
    std::lock_guard<std::mutex> lock(memos.m);
    memos.all.erase(std::find(memos.all.begin(), memos.all.end(), &m_route));
  }
  std::lock_guard<plat::CriticalSection> lock(m_cs);
  m_pAuth.reset();
  m_pExit.reset();
}

// Returns a thread that is not joinable when the security state refuses to arm, and nothing has
// been started then. A null proc or body stands for ProcHub or RunHub.
std::thread ZypeerHub::SpawnHub(ZypeerThreadProc proc, ZypeerHubBody body) {
  if (!AuthArmOrRefuse(L"ZypeerHub::SpawnHub")) return std::thread();
  if (!body) body = &ZypeerHub::RunHub;
  if (!proc) proc = &ZypeerHub::ProcHub;
  auto* start = new HubStart{this, body, Zypaddr(GetZypaddrHub()), GetZypmsgPumpsMaxEnv(), &m_nHubID};
  {
    std::lock_guard<plat::CriticalSection> lock(m_cs);
    // SignalHubExit is called from ProcHub, so with another routine no event is made; CloseHub
    // would otherwise wait for one that routine need not set.
    m_pExit = proc == &ZypeerHub::ProcHub ? std::make_shared<plat::Event>(true, false) : nullptr;
  }
  // Drops the thread id of an earlier run, which CloseHub compares with its caller's.
  m_nSpawnedThread.store(0);
  // The start record lives for the whole thread routine, whichever routine it is.
  std::thread th = SpawnZypmsgThread([this, proc, start] {
    std::unique_ptr<HubStart> own(start);
    const std::uint32_t me = plat::thread_id();
    // Stored before the hub id, so a thread that sees the new hub id also finds the thread id in
    // place.
    m_nSpawnedThread.store(me);
    m_nHubID.store(me);
    proc(start);
  });
  if (!th.joinable()) m_nHubID.store(0);  // ended before its runtime hub existed: nothing runs
  return th;
}

// Makes the runtime hub, runs the body inside the guard and then takes everything down. created
// records whether CreateZypmsgHub came back, so that a hub that was never made is not closed.
unsigned long ZypeerHub::ProcHub(void* arg) {
  HubStart* start = static_cast<HubStart*>(arg);
  ZypeerHub* hub = start->hub;
  const std::uint32_t me = plat::thread_id();
  bool created = false;
  RunZypmsgGuarded(L"ZypeerHub::ProcHub", L"ZypeerHub::ProcHub terminated",
                   L"Last resort exception of unknown type, ZypmsgHub terminated", nullptr, [&] {
                     hub->AssertValid();
                     CreateZypmsgHub(start->addr.c_wstr(), hub, start->pumpsMax, 8);
                     created = true;
                     (hub->*start->body)();
                   });
  std::uint32_t expected = me;
  // Clears the id only while it is still this thread's. RunHub has usually set it to 0 already,
  // and an id that another thread stored since then is left alone.
  start->hubId->compare_exchange_strong(expected, 0);
  if (created) {
    try {
      CloseZypmsgHub();
    } catch (Zypevent* e) {
      // A Zypevent thrown while closing ends here, so that SignalHubExit is still reached and
      // CloseHub does not go on waiting.
      e->Cancel(true);
    }
  }
  // Comes last because a destructor waiting in CloseHub may go on as soon as the event is set, and
  // hub must not be used after that.
  hub->SignalHubExit();
  return 0;
}

// Makes the hub on the calling thread instead of a new one, and a null address keeps the present
// one. The thread is remembered because CloseHub can close such a hub directly only from there.
bool ZypeerHub::CreateHub(const wchar_t* address, unsigned int pumpLimit) {
  if (address) SetZypaddrHub(address);
  if (!AuthArmOrRefuse(L"ZypeerHub::CreateHub")) return false;
  const std::uint32_t id = CreateZypmsgHub(GetZypaddrHub(), this, pumpLimit, 1);
  m_nCreatedThread.store(plat::thread_id());
  m_nHubID.store(id);
  return ZypmsgHubExists(id);
}

// Pumps until PumpZypmsg returns 0 or a closing signal comes. Signals 1 and 2 send code 3 or 5 to
// the connections, pass the signal on to the other pumps and end the loop; signals 3 and 4 pause
// and wake the connections, and the loop goes on.
void ZypeerHub::RunHub() {
  const std::uint32_t id = m_nHubID.load();
  auto signalPumps = [id](std::uint32_t sig) {
    std::uint32_t pump = 0;
    // The pump whose id is the hub's own is skipped, since this loop is already acting on the
    // signal.
    while (EnumZypmsgPump(id, pump))
      if (pump != id) SignalZypmsgPump(pump, sig);
  };
  m_bInRun.store(true);
  const std::wstring ended = plat::wformat(L"ZypeerHub(%s) ZypmsgHub terminated", m_addr.c_wstr());
  RunZypmsgGuarded(L"ZypeerHub::RunHub", ended, L"Last resort exception of unknown type", ended.c_str(), [&] {
    SetZypmsgPumpFunc(0, L"ZypeerHub::RunHub");
    if (Zypevent::PeekZypevent()) Zypevent::ThrowZypevent();
    for (;;) {
      std::uint32_t sig = 0;
      if (PumpZypmsg(8000, sig) == 0) break;
      if (sig == 1) {
        // The type is spelled out because a plain 0 would fit the pattern overload as a null
        // pointer too. Key 0 reaches all the connections.
        ConSignal(std::uint64_t{0}, 3, nullptr, 0);
        signalPumps(1);
        break;
      }
      if (sig == 2) {
        ConSignal(std::uint64_t{0}, 5, nullptr, 0);
        signalPumps(2);
        break;
      }
      // This is the hub's own thread, so PauseHub signals the connections directly instead of
      // sending signal 3 round again.
      if (sig == 3) PauseHub();
      if (sig == 4) WakeupHub();
    }
  });
  m_bInRun.store(false);
  // From here on walks hold no connections and RouteZypeerMsg falls through to the base class. The
  // memo is emptied afterwards, when messages that read the id anew no longer consult it.
  m_nHubID.store(0);
  ForgetRoute();
}

// On the hub's thread it signals code 5 to the connections at once. From another thread it sends
// signal 3, which RunHub turns into this same call. Without a running hub it does nothing.
void ZypeerHub::PauseHub() {
  const std::uint32_t id = m_nHubID.load();
  if (id && id == plat::thread_id())
    ConSignal(L"*", 5, nullptr, 0);
  else if (id)
    SignalZypmsgHub(id, 3);
}

// The counterpart of PauseHub, with code 9 and signal 4.
void ZypeerHub::WakeupHub() {
  const std::uint32_t id = m_nHubID.load();
  if (id && id == plat::thread_id())
    ConSignal(L"*", 9, nullptr, 0);
  else if (id)
    SignalZypmsgHub(id, 4);
}

// What happens depends on the caller: another thread sends signal 1 and waits, a handler inside
// the hub loop sends it and returns, and the thread that made an unpumped hub closes it directly.
// With no hub running, what remains is dropping the expump, waiting for a spawned thread's exit
// and emptying the memo.
void ZypeerHub::CloseHub() {
  // The explorer goes first: its pump is one of the hub's, and it closes its own context and
  // connections on its own thread while the hub still exists.
  DropZypeerExpump();
  const std::uint32_t me = plat::thread_id();
  const std::uint32_t id = m_nHubID.load();
  if (id && id != me) {
    SignalZypmsgHub(id, 1);
    // Either a cleared id or a vanished pump ends the wait, so a thread that stopped without
    // clearing the id does not hold the caller here.
    zypeer::SpinWait([&] { return m_nHubID.load() != 0 && ZypmsgPumpExists(id); });
  } else if (m_bInRun.load() && id == me) {
    // Asked from a handler of this hub: the hub loop ends once the handler returns; nobody waits.
    SignalZypmsgHub(id, 1);
  } else if (m_nCreatedThread.load() == me && ZypmsgHubExists(me)) {
    // A hub made on this thread and no longer pumped: its runtime hub is closed here, on its own
    // thread, the only one where closing acts on this hub.
    m_nHubID.store(0);
    m_nCreatedThread.store(0);
    CloseZypmsgHub();
  }
  // Catches an expump posted while the hub was closing; with none there it does nothing.
  DropZypeerExpump();
  std::shared_ptr<plat::Event> exit;
  {
    std::lock_guard<plat::CriticalSection> lock(m_cs);
    // The spawned thread sets this event itself on its way out, so it must not wait for it.
    if (m_nSpawnedThread.load() != me) exit = m_pExit;
  }
  // Waited for outside the lock, because SignalHubExit needs m_cs to reach the event.
  if (exit) exit->Wait();
  ForgetRoute();
}

// The shared_ptr copy keeps the event whole through Set, even when the waiting destructor goes on
// at once and drops m_pExit.
void ZypeerHub::SignalHubExit() {
  std::shared_ptr<plat::Event> exit;
  {
    std::lock_guard<plat::CriticalSection> lock(m_cs);
    exit = m_pExit;
  }
  if (exit) exit->Set();
}

// A registered hub answers with the values of the one it is registered with; GetZypeerHub and
// GetZypaddrHub do the same.
std::uint32_t ZypeerHub::GetHubID() {
  if (IsRegistered()) return IsRegistered()->GetHubID();
  return m_nHubID.load();
}

ZypeerHub* ZypeerHub::GetZypeerHub() {
  if (IsRegistered()) return IsRegistered()->GetZypeerHub();
  return this;
}

// An empty address is looked up in the runtime once the hub runs and is then kept together with
// its id. The result points into m_addr, so a caller must not hold on to it across a
// SetZypaddrHub.
const wchar_t* ZypeerHub::GetZypaddrHub() {
  if (IsRegistered()) return IsRegistered()->GetZypaddrHub();
  const std::uint32_t id = m_nHubID.load();
  if (id && m_addr.IsNull() && ZypmsgHubExists(id)) {
    // Asked of the runtime before the hub lock: senders reach this under their send lock.
    const Zypaddr known(GetZypmsgHubAddr(id));
    const ZypaddrId knownId = ZypaddrIntern(known.c_wstr());
    std::lock_guard<plat::CriticalSection> lock(m_cs);
    // Tested again under the lock, since another thread may have set an address while the runtime
    // was being asked.
    if (m_addr.IsNull()) {
      m_addr = known;
      m_addrId.store(knownId, std::memory_order_release);
    }
  }
  return m_addr.c_wstr();
}

ZypaddrId ZypeerHub::GetZypaddrHubId() {
  if (IsRegistered()) return 0;  // the parent answers GetZypaddrHub: compared by the text
  if (m_addr.IsNull()) GetZypaddrHub();  // may learn it from the runtime
  return m_addrId.load(std::memory_order_acquire);
}

// Null sets an empty address. An address that gets no id is stored with 0, which makes
// RouteZypeerMsg compare texts and leaves the route memo unused.
const wchar_t* ZypeerHub::SetZypaddrHub(const wchar_t* address) {
  // The runtime is told before the hub lock is taken (see GetZypaddrHub).
  const std::uint32_t id = m_nHubID.load();
  if (id && ZypmsgHubExists(id)) SetZypmsgHubAddr(id, address ? address : L"");
  const ZypaddrId addrId = ZypaddrIntern(address);
  std::lock_guard<plat::CriticalSection> lock(m_cs);
  m_addr = address ? address : L"";
  m_addrId.store(addrId, std::memory_order_release);
  return m_addr.c_wstr();
}

// --- messages --------------------------------------------------------------------------------

ZypeerMsg* ZypeerHub::PostZypeerMsg(ZypeerMsg* msg) {
  if (!msg) return nullptr;
  if (IsRegistered()) return ZypeerTarget::PostZypeerMsg(msg);
  // A tag that is already set is kept; 0 means none has been given yet.
  if (msg->AddrTag() == 0) {
    const std::uint64_t tag = GetOwnerTag();
    msg->SetAddrTag(&tag, sizeof tag);
  }
#ifndef NDEBUG
  msg->AssertValid();
#endif
  return PostZypmsg(msg, m_nHubID.load(), false);
}

void ZypeerHub::PostZypeerMsgBatch(ZypeerMsg** msgs, std::uint64_t count) {
  if (!msgs) return;
  if (IsRegistered()) {
    // Posts one at a time through the other hub, skips null places and deletes what is handed
    // back, so the caller has no message left to free.
    for (std::uint64_t i = 0; i < count; ++i)
      if (msgs[i]) delete IsRegistered()->PostZypeerMsg(msgs[i]);
    return;
  }
  PostZypmsgBatch(msgs, count, m_nHubID.load());
}

// Tries in turn the hub it is registered with, the peek, the remembered link, a walk over the
// links, and last the base class. The first that takes the message decides the result.
int ZypeerHub::RouteZypeerMsg(ZypeerMsg* msg) {
  if (IsRegistered()) return IsRegistered()->RouteZypeerMsg(msg);
  if (int r = PeekZypeerMsg(msg)) return r;
  // Every message passes here. The link the last one took is asked first; a walk of the links
  // matches the destination's id against a link's, and the texts where they stand, without copies.
  struct Route {
    std::wstring_view hub;
    const wchar_t* dst;
    ZypaddrId dstId;
  };
  const std::uint32_t id = m_nHubID.load();
  const ZypaddrId dstId = msg->DestinId();
  const ZypaddrId hubId = m_addrId.load(std::memory_order_acquire);
  const std::uint64_t gen = ZypeerTarget_RoutesGen();  // before the walk: a change during it shows
  ZypeerCon* taker = id == 0 ? nullptr : RecallRoute(dstId, hubId, gen);
  if (taker == nullptr && id != 0) {
    const wchar_t* d = msg->GetDestin();
    Route route{GetZypaddrHub(), d ? d : L"", dstId};
    taker = PickZypmsgCon(id, [](ZypeerCon* c, void* context) {
      const Route& r = *static_cast<const Route*>(context);
      if (ConModeOf(c) == 2) return false;  // a listening service carries no traffic
      const ZypaddrId conId = ConAddrId(c);
      // Equal ids settle the match without looking at the texts. Different ids do not rule the
      // link out, because it may still lie on the way to the destination.
      if (conId != 0 && r.dstId != 0 && conId == r.dstId) return true;
      const std::wstring_view con = ConAddr(c);
      // A link takes the message in three cases. Its address is the destination. It lies below the
      // hub on the way down: hub Hub, link Hub.Con1, destination Hub.Con1.X. Or the hub lies below
      // it and the destination is outside the hub: link Hub, hub Hub.Con1, destination Hub.Con2
      // goes up.
      return ((conId == 0 || r.dstId == 0) && con == r.dst) ||
             (IsChildText(r.hub, con.data()) && IsRableText(con, r.dst)) ||
             (IsChildText(con, r.hub.data()) && !IsRableText(r.hub, r.dst));
    }, &route);
    // Done while the reference from the walk still holds the link, so the memo never receives a
    // pointer to one already gone.
    if (taker) RememberRoute(dstId, hubId, gen, taker);
  }
  if (!taker) return ZypeerTarget::RouteZypeerMsg(msg);
  struct Held {
    // RecallRoute and the walk both leave a reference on the taker. The destructor gives it back
    // even when ZypeerContextSwap throws.
    ZypeerCon* c;
    ~Held() { ReleaseZypmsgCon(c); }
  } held{taker};
  return ZypeerContextSwap(taker, msg);
}

// Meant for a link that is being destroyed. It waits for each memo's flag, so a RecallRoute
// already looking at the link finishes first, and when this returns no registered memo holds the
// pointer it was given.
void ZypeerHub_ForgetRoutesTo(const ZypeerCon* con) {
  Memos& memos = AllMemos();
  std::lock_guard<std::mutex> lock(memos.m);
  for (ZypeerRouteMemo* r : memos.all) {
    Acquire(*r);
    if (r->con == con) r->con = nullptr;
    r->busy.store(false, std::memory_order_release);
  }
}

// Null means that the caller has to walk the links; it is not an error. Id 0 is refused because
// addresses without an id share it, and one could then be given another's route. A change in the
// route number, the destination or the hub address makes the memo miss.
ZypeerCon* ZypeerHub::RecallRoute(ZypaddrId dst, ZypaddrId hub, std::uint64_t gen) {
  if (dst == 0 || hub == 0 || m_route.busy.exchange(true, std::memory_order_acquire)) return nullptr;
  ZypeerCon* taken = nullptr;
  // Held, the memo keeps a link's destruction from passing it: the link is whole here.
  if (m_route.con && m_route.gen == gen && m_route.dst == dst && m_route.hub == hub && TryHold(m_route.con))
    taken = m_route.con;
  m_route.busy.store(false, std::memory_order_release);
  return taken;
}

// Holds a single route, and the latest one written wins. The pointer carries no reference, so it
// depends on ZypeerHub_ForgetRoutesTo being called before the link's memory goes. With the flag
// taken nothing is stored, and the next message walks again.
void ZypeerHub::RememberRoute(ZypaddrId dst, ZypaddrId hub, std::uint64_t gen, ZypeerCon* con) {
  if (dst == 0 || hub == 0 || m_route.busy.exchange(true, std::memory_order_acquire)) return;
  m_route.con = con;
  m_route.dst = dst;
  m_route.hub = hub;
  m_route.gen = gen;
  m_route.busy.store(false, std::memory_order_release);
}

// Waits for the flag instead of skipping, because a route left behind would outlast the run of the
// hub.
void ZypeerHub::ForgetRoute() {
  Acquire(m_route);
  m_route.con = nullptr;
  m_route.busy.store(false, std::memory_order_release);
}

// A posted expump takes the place of the base class here; its answer is returned even when it is
// 0.
int ZypeerHub::PeekZypeerMsg(ZypeerMsg* msg) {
  if (IsRegistered()) return ZypeerTarget::PeekZypeerMsg(msg);
  ZypeerTarget* expump = m_pExpump;
  return expump ? expump->PeekZypeerMsg(msg) : ZypeerTarget::PeekZypeerMsg(msg);
}

// Null tells the caller that the connection was taken; a refused one comes back and is still the
// caller's.
ZypeerCon* ZypeerHub::PostZypeerCon(ZypeerCon* con) {
  if (IsRegistered()) return IsRegistered()->PostZypeerCon(con);
  return PostZypeerCon(con, 0) ? nullptr : con;
}

// Refuses when the hub is not running, when the connection's trust is below the fence, or when the
// address is in use, and reports each through the last event. After that it ties the connection to
// the hub, posts it and sends notice 10.
bool ZypeerHub::PostZypeerCon(ZypeerCon* con, std::uint32_t pumpId) {
  if (!con) return false;
  // Once posted, the connection may be dropped on another thread; this reference keeps it whole
  // until the call ends.
  ConRef hold(con);
  const std::wstring addr = ConAddr(con);
  // No hub lock is held into the runtime: a link holds its send lock while it asks this hub about
  // sealing, and the runtime holds its registry lock while it drops links. The runtime checks the
  // address is free and posts in one step instead.
  std::uint32_t id = 0;
  std::int32_t fence = 0;
  std::wstring hubAddr;
  {
    std::lock_guard<plat::CriticalSection> lock(m_cs);
    id = m_nHubID.load();
    fence = m_pAuth ? m_pAuth->GetRequiredTrust() : 0;
    hubAddr = m_addr.c_wstr();
  }
  // Pump id 0 stands for the hub's own pump.
  const std::uint32_t pump = pumpId ? pumpId : id;
  auto refusal = [&] {
    return Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"ZypeerHub::PostZypeerCon")
        ->SetFParam(L"pCon", QevmsgData(addr.c_str()))
        ->SetFParam(L"nPumpID", QevmsgData(pump));
  };
  if (!id || !ZypmsgHubExists(id)) {
    refusal()
        ->Message(L"ZypeerHub(%s) is not operational, ZypeerCon(%s) not posted", hubAddr.c_str(), addr.c_str())
        ->Advice(L"Perform SpawnHub() or CreateHub() before PostZypeerCon()")
        ->Advice(L"Hub has failed?")
        ->Display()
        ->SetLast();
    return false;
  }
  const std::int32_t trust = ConTrustOf(con);
  // A fence of 1 turns away class 0 and lets 1 and 2 through; a fence of 0 lets all classes in.
  if (fence > 0 && trust < fence) {
    refusal()
        ->Message(L"ZypeerHub(%s) holds no link below trust class %i; ZypeerCon(%s) is class %i and is not posted",
                  hubAddr.c_str(), static_cast<int>(fence), addr.c_str(), static_cast<int>(trust))
        ->Advice(L"0 wire, 1 kernel-local, 2 in-process. Post a connection of the class this hub was fenced to, or "
                 L"widen the fence with RequireTrustAtLeast()")
        ->Display()
        ->SetLast();
    return false;
  }
  auto duplicate = [&] {
    refusal()
        ->Message(L"ZypeerCon[%s] instance already exists within ZypmsgHub[%s]", addr.c_str(), hubAddr.c_str())
        ->SetLast();
    return false;
  };
  if (ConExists(addr.c_str())) return duplicate();
  const ZypeerHubConOps* o = g_hubConOps.load(std::memory_order_acquire);
  // Set before the post, so that whoever meets the connection in the runtime already finds its
  // hub; a failed post takes it back.
  if (o && o->setHub) o->setHub(con, this);
  // A post of the same address on another thread may have come in since the check above.
  if (!PostZypmsgConUnique(id, con, [&](ZypeerCon* c) { return addr == ConAddr(c); })) {
    if (o && o->setHub) o->setHub(con, nullptr);
    return duplicate();
  }
  PostZypmsg(addr.c_str(), zyp::kKindCon, 10, con, nullptr, pump);
  return true;
}

bool ZypeerHub::ConExists(const wchar_t* address) {
  const std::wstring want = address ? address : L"";
  const ConWalk walk(m_nHubID.load());
  std::lock_guard<plat::CriticalSection> lock(m_cs);
  bool found = false;
  walk.ForEach([&](ZypeerCon* c) {
    found = want == ConAddr(c);
    return !found;
  });
  return found;
}

// con is assigned in either case, so a query that finds nothing leaves it empty and drops what it
// held before.
bool ZypeerHub::ConQuery(const wchar_t* address, SafeZypeerCon& con) {
  const std::wstring want = address ? address : L"";
  SafeZypeerCon previous(con);  // let go of only after the lock: a last release ends the connection
  const ConWalk walk(m_nHubID.load());
  std::lock_guard<plat::CriticalSection> lock(m_cs);
  ZypeerCon* found = nullptr;
  walk.ForEach([&](ZypeerCon* c) {
    if (want == ConAddr(c)) found = c;
    return found == nullptr;
  });
  con = found;
  return found != nullptr;
}

// True when at least one connection was signalled. The signals go out with m_cs held, so a signal
// routine must not wait for a thread that needs this hub's lock. The pattern * reaches all, as
// PauseHub uses it.
bool ZypeerHub::ConSignal(const wchar_t* pattern, unsigned int code, void* ptr, int value) {
  const ZypeerHubConOps* o = g_hubConOps.load(std::memory_order_acquire);
  const Zypaddr pat(pattern ? pattern : L"");
  const ConWalk walk(m_nHubID.load());
  std::lock_guard<plat::CriticalSection> lock(m_cs);
  bool any = false;
  walk.ForEach([&](ZypeerCon* c) {
    if (pat.IsMapped(ConAddr(c)) && o && o->signal) {
      o->signal(c, code, ptr, value);
      std::this_thread::yield();
      any = true;
    }
    return true;
  });
  return any;
}

// Works like the pattern form but picks by key. Key 0 stands for all connections and does not need
// the key entry of the table.
bool ZypeerHub::ConSignal(std::uint64_t key, unsigned int code, void* ptr, int value) {
  const ZypeerHubConOps* o = g_hubConOps.load(std::memory_order_acquire);
  const ConWalk walk(m_nHubID.load());
  std::lock_guard<plat::CriticalSection> lock(m_cs);
  bool any = false;
  walk.ForEach([&](ZypeerCon* c) {
    if ((key == 0 || (o && o->key && o->key(c) == key)) && o && o->signal) {
      o->signal(c, code, ptr, value);
      std::this_thread::yield();
      any = true;
    }
    return true;
  });
  return any;
}

// Null means the hub now owns the expump and deletes it in DropZypeerExpump. When one is already
// there, the new one comes back and stays the caller's.
ZypeerTarget* ZypeerHub::PostZypeerExpump(ZypeerTarget* expump) {
  if (m_pExpump) {
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"ZypeerHub::PostZypeerExpump")
        ->Message(L"Attempt to post multiple ZypeerExpump objects to ZypeerHub[%s]", m_addr.c_wstr())
        ->Display()
        ->SetLast();
    return expump;
  }
  m_pExpump = expump;
  return nullptr;
}

int ZypeerHub::DropZypeerExpump() {
  if (!m_pExpump) return 0;
  ZypeerTarget* e = m_pExpump;
  // Cleared before the delete, so a call back into this hub from the destructor finds none and
  // does not delete it twice.
  m_pExpump = nullptr;
  delete e;
  return 1;
}

// --- fan-out ---------------------------------------------------------------------------------

int ZypeerHub::On_ZypeerBCast(ZypeerMsg* msg) {
  // The destination is saved as the scope before the copies get link addresses; a scope set
  // earlier is left alone.
  if (!msg->HasScope()) {
    const wchar_t* d = msg->GetDestin();
    msg->SetScope(d ? d : L"");
  }
  const Zypaddr hub(GetZypaddrHub());
  // The walk runs without m_cs, unlike ConSignal: a link holds its send lock while it asks this
  // hub about sealing, so sending with m_cs held could lock two threads against each other.
  const ConWalk walk(m_nHubID.load());
  walk.ForEach([&](ZypeerCon* c) {
    const wchar_t* a = ConAddr(c);
    if (hub.IsChild(a) && (ConStateOf(c) & 0x29) == 0x29) ConSend(c, msg->RedirectFactory(a));
    return true;
  });
  return 1;
}

// The upward counterpart of On_ZypeerBCast: it picks links that the hub itself lies below, such as
// link Hub for hub Hub.Con1. Here one bit of 0x2A is enough, so state 0x02 passes.
int ZypeerHub::On_ZypeerUCast(ZypeerMsg* msg) {
  if (!msg->HasScope()) {
    const wchar_t* d = msg->GetDestin();
    msg->SetScope(d ? d : L"");
  }
  const std::wstring hub = GetZypaddrHub();
  const ConWalk walk(m_nHubID.load());
  walk.ForEach([&](ZypeerCon* c) {
    const wchar_t* a = ConAddr(c);
    if (Zypaddr(a).IsChild(hub.c_str()) && (ConStateOf(c) & 0x2A) != 0) ConSend(c, msg->RedirectFactory(a));
    return true;
  });
  return 1;
}

// Takes the event out of the message and cancels it, then answers 1; a message without an event is
// accepted too.
int ZypeerHub::On_ZypeerError(ZypeerMsg* msg) {
  if (Zypevent* e = msg->ExtractZypevent()) e->Cancel(true);
  return 1;
}

// --- security posture --------------------------------------------------------------------------

#define ZYP_HUB_FORWARD_SET(Name, Type)                  \
  void ZypeerHub::Name(Type v) {                        \
    std::lock_guard<plat::CriticalSection> lock(m_cs);  \
    if (m_pAuth) m_pAuth->Name(v);                      \
  }
// Each line defines a setter that passes its value to m_pAuth under m_cs, and does nothing once
// the destructor has dropped m_pAuth.
ZYP_HUB_FORWARD_SET(RequireAuth, bool)
ZYP_HUB_FORWARD_SET(RequireRelayAuth, bool)
ZYP_HUB_FORWARD_SET(RefuseRelayReplay, bool)
ZYP_HUB_FORWARD_SET(RefuseSealReplay, bool)
ZYP_HUB_FORWARD_SET(RequireSeal, bool)
ZYP_HUB_FORWARD_SET(RequireSealBroadcast, bool)
ZYP_HUB_FORWARD_SET(RequireRevocation, bool)
ZYP_HUB_FORWARD_SET(WaiveEndToEndInProcess, bool)
ZYP_HUB_FORWARD_SET(SetAuthWindow, int)
ZYP_HUB_FORWARD_SET(SetSealWindow, int)
ZYP_HUB_FORWARD_SET(SetMaxRevocationStaleness, int)
ZYP_HUB_FORWARD_SET(RequireTrustAtLeast, ZypeerConTrust_e)
#undef ZYP_HUB_FORWARD_SET

void ZypeerHub::SetLinkPolicy(ZypeerConTrust_e trust, ZypeerLinkPolicy_e policy) {
  // Written out because the macro above makes setters with one argument.
  std::lock_guard<plat::CriticalSection> lock(m_cs);
  if (m_pAuth) m_pAuth->SetLinkPolicy(trust, policy);
}

#define ZYP_HUB_FORWARD_GET(Type, Name, Fallback)       \
  Type ZypeerHub::Name() {                              \
    std::lock_guard<plat::CriticalSection> lock(m_cs);  \
    return m_pAuth ? m_pAuth->Name() : Fallback;        \
  }
// The last argument is the answer when there is no security state; for these it is false.
ZYP_HUB_FORWARD_GET(bool, IsAuthRequired, false)
ZYP_HUB_FORWARD_GET(bool, IsSealRequired, false)
ZYP_HUB_FORWARD_GET(bool, CanAuthSign, false)
ZYP_HUB_FORWARD_GET(bool, CanOpen, false)
#undef ZYP_HUB_FORWARD_GET

std::int32_t ZypeerHub::GetRequiredTrust() {
  std::lock_guard<plat::CriticalSection> lock(m_cs);
  if (!m_pAuth) return 0;
  const std::int32_t t = m_pAuth->GetRequiredTrust();
  // Brings the value into 0 to 2: -1 reads as 0 and 5 as 2.
  return t < 0 ? 0 : (t > 2 ? 2 : t);
}

std::int32_t ZypeerHub::AuthArm() {
  std::lock_guard<plat::CriticalSection> lock(m_cs);
  return m_pAuth ? m_pAuth->Arm() : 1;
}

// m_cs is held for the whole call, as in the other setters of keys and lists, so arming on another
// thread sees the state from before or after, not halfway through. Result 1 stands for a missing
// security state.
zypcng::IdResult ZypeerHub::SetIdentity(const char* path, bool create, zypcng::IdProtection protection) {
  std::lock_guard<plat::CriticalSection> lock(m_cs);
  return m_pAuth ? m_pAuth->SetIdentity(path, create, protection) : static_cast<zypcng::IdResult>(1);
}

zypcng::IdResult ZypeerHub::SetAgreementKey(const char* path, bool create, zypcng::IdProtection protection) {
  std::lock_guard<plat::CriticalSection> lock(m_cs);
  return m_pAuth ? m_pAuth->SetAgreementKey(path, create, protection) : static_cast<zypcng::IdResult>(1);
}

zypcng::IdResult ZypeerHub::SetAllowList(const char* path) {
  std::lock_guard<plat::CriticalSection> lock(m_cs);
  return m_pAuth ? m_pAuth->SetAllowList(path) : static_cast<zypcng::IdResult>(1);
}

zypcng::IdResult ZypeerHub::SetRevocationList(const char* path) {
  std::lock_guard<plat::CriticalSection> lock(m_cs);
  return m_pAuth ? m_pAuth->SetRevocationList(path) : static_cast<zypcng::IdResult>(1);
}

zypcng::IdResult ZypeerHub::ProvisionAuth(const char* path, char* fingerprint, std::uint64_t size,
                                          bool* publicMissing, zypcng::IdProtection protection) {
  std::lock_guard<plat::CriticalSection> lock(m_cs);
  return m_pAuth ? m_pAuth->ProvisionAuth(path, fingerprint, size, publicMissing, protection)
                 : static_cast<zypcng::IdResult>(1);
}

#define ZYP_HUB_FORWARD_GET(Type, Name, Fallback) \
  Type ZypeerHub::Name() {                        \
    return Locked<Type>(Fallback, [](zypauth::HubAuth& a) { return a.Name(); }); \
  }
// These getters go through Locked, which is given the fallback and the call to make. The fallback
// has to convert to the method's return type, hence the casts and the empty strings.
ZYP_HUB_FORWARD_GET(bool, IsRelayAuthRequired, false)
ZYP_HUB_FORWARD_GET(bool, IsRelayReplayRefused, false)
ZYP_HUB_FORWARD_GET(bool, IsSealReplayRefused, false)
ZYP_HUB_FORWARD_GET(bool, IsSealBroadcastRequired, false)
ZYP_HUB_FORWARD_GET(bool, IsRevocationRequired, false)
ZYP_HUB_FORWARD_GET(bool, IsRevocationConfigured, false)
ZYP_HUB_FORWARD_GET(bool, IsEndToEndWaivedInProcess, false)
ZYP_HUB_FORWARD_GET(bool, HasRevocationAuthority, false)
ZYP_HUB_FORWARD_GET(bool, IsRevocationFresh, false)
ZYP_HUB_FORWARD_GET(bool, IsRevocationUsable, false)
ZYP_HUB_FORWARD_GET(bool, CanSeal, false)
ZYP_HUB_FORWARD_GET(int, GetSealWindow, 0)
ZYP_HUB_FORWARD_GET(std::int64_t, RevocationEpoch, 0)
ZYP_HUB_FORWARD_GET(std::string, AuthAllowListPath, std::string())
ZYP_HUB_FORWARD_GET(std::string, AuthRevocationListPath, std::string())
ZYP_HUB_FORWARD_GET(zypcng::IdResult, ReloadAllowList, static_cast<zypcng::IdResult>(1))
ZYP_HUB_FORWARD_GET(zypcng::IdResult, ReloadRevocationList, static_cast<zypcng::IdResult>(1))
#undef ZYP_HUB_FORWARD_GET

std::int32_t ZypeerHub::GetLinkPolicy(ZypeerConTrust_e trust) {
  return Locked<std::int32_t>(0, [&](zypauth::HubAuth& a) { return a.GetLinkPolicy(trust); });
}
bool ZypeerHub::GetAgreementPublic(std::uint8_t* out64) {
  return Locked<bool>(false, [&](zypauth::HubAuth& a) { return a.GetAgreementPublic(out64); });
}
zypcng::IdResult ZypeerHub::AddSealReader(const wchar_t* name) {
  return Locked(static_cast<zypcng::IdResult>(1), [&](zypauth::HubAuth& a) { return a.AddSealReader(name); });
}
void ZypeerHub::ClearSealReaders() {
  // The lambda returns a 0 that nobody reads, because this form of Locked is asked for an int.
  Locked<int>(0, [](zypauth::HubAuth& a) {
    a.ClearSealReaders();
    return 0;
  });
}
zypcng::IdResult ZypeerHub::SetRevocationAuthority(const std::uint8_t* point64) {
  return Locked(static_cast<zypcng::IdResult>(1), [&](zypauth::HubAuth& a) { return a.SetRevocationAuthority(point64); });
}
zypauth::RevResult ZypeerHub::ApplyRevocationList(const std::uint8_t* block, std::uint64_t length,
                                                  std::uint64_t* added) {
  return Locked(static_cast<zypauth::RevResult>(1),
                [&](zypauth::HubAuth& a) { return a.ApplyRevocationList(block, length, added); });
}
zypauth::RevResult ZypeerHub::IssueRevocationList(std::int64_t epoch, std::uint8_t* out, std::uint64_t capacity,
                                                  std::uint64_t* outLength) {
  return Locked(static_cast<zypauth::RevResult>(1),
                [&](zypauth::HubAuth& a) { return a.IssueRevocationList(epoch, out, capacity, outLength); });
}
zypauth::AuthResult ZypeerHub::AuthBuildLogin(const wchar_t* signer, const wchar_t* peer, std::uint8_t* out,
                                              std::uint64_t capacity, std::uint8_t* nonceOut16,
                                              const std::uint8_t* binding32) {
  // The login, ack and relay calls all pass 11 as their fallback, while SealFor and OpenFrom pass
  // 8; a caller that tests for a missing security state has to tell the two apart.
  return Locked(static_cast<zypauth::AuthResult>(11), [&](zypauth::HubAuth& a) {
    return a.BuildLogin(signer, peer, out, capacity, nonceOut16, binding32);
  });
}
zypauth::AuthResult ZypeerHub::AuthVerifyLogin(const wchar_t* claimed, const wchar_t* own, const std::uint8_t* token,
                                               std::uint64_t length, std::uint8_t* nonceOut16, long* skew,
                                               const std::uint8_t* binding32) {
  return Locked(static_cast<zypauth::AuthResult>(11), [&](zypauth::HubAuth& a) {
    return a.VerifyLogin(claimed, own, token, length, nonceOut16, skew, binding32);
  });
}
zypauth::AuthResult ZypeerHub::AuthBuildAck(const wchar_t* signer, const wchar_t* peer, const std::uint8_t* nonce16,
                                            std::uint8_t* out, std::uint64_t capacity, const std::uint8_t* binding32) {
  return Locked(static_cast<zypauth::AuthResult>(11), [&](zypauth::HubAuth& a) {
    return a.BuildAck(signer, peer, nonce16, out, capacity, binding32);
  });
}
zypauth::AuthResult ZypeerHub::AuthVerifyAck(const wchar_t* signer, const wchar_t* own, const std::uint8_t* nonce16,
                                             const std::uint8_t* token, std::uint64_t length,
                                             const std::uint8_t* binding32) {
  return Locked(static_cast<zypauth::AuthResult>(11), [&](zypauth::HubAuth& a) {
    return a.VerifyAck(signer, own, nonce16, token, length, binding32);
  });
}
zypauth::AuthResult ZypeerHub::AttestRelay(const wchar_t* origin, const wchar_t* source, const wchar_t* destination,
                                           const wchar_t* name, const void* body, std::uint64_t bodyLength,
                                           std::uint8_t* out, std::uint64_t capacity, std::uint64_t* outLength) {
  return Locked(static_cast<zypauth::AuthResult>(11), [&](zypauth::HubAuth& a) {
    return a.AttestRelay(origin, source, destination, name, body, bodyLength, out, capacity, outLength);
  });
}
zypauth::AuthResult ZypeerHub::VerifyRelay(const wchar_t* source, const wchar_t* destination, const wchar_t* name,
                                           const void* body, std::uint64_t bodyLength,
                                           const std::uint8_t* attestation, std::uint64_t length, wchar_t* originOut,
                                           std::uint64_t originCapacity, long* skew) {
  return Locked(static_cast<zypauth::AuthResult>(11), [&](zypauth::HubAuth& a) {
    return a.VerifyRelay(source, destination, name, body, bodyLength, attestation, length, originOut, originCapacity,
                         skew);
  });
}
std::int32_t ZypeerHub::SealFor(const wchar_t* from, const wchar_t* to, const void* body, std::uint64_t length,
                                std::uint8_t* out, std::uint64_t capacity, std::uint64_t* outLength) {
  return Locked<std::int32_t>(8, [&](zypauth::HubAuth& a) {
    return a.SealFor(from, to, body, length, out, capacity, outLength);
  });
}
std::int32_t ZypeerHub::OpenFrom(const wchar_t* from, const wchar_t* to, const std::uint8_t* sealed,
                                 std::uint64_t length, std::uint8_t* out, std::uint64_t capacity,
                                 std::uint64_t* outLength) {
  return Locked<std::int32_t>(8, [&](zypauth::HubAuth& a) {
    return a.OpenFrom(from, to, sealed, length, out, capacity, outLength);
  });
}

// Does not wait: it returns false and leaves out unwritten when another thread holds the lock or
// there is no security state, so a status report is not held up by a long call.
bool ZypeerHub::TryReadPosture(zypauth::Posture& out) {
  if (!m_cs.TryLock()) return false;
  // TryLock has already taken the lock; adopt_lock leaves the guard just the unlocking.
  std::lock_guard<plat::CriticalSection> lock(m_cs, std::adopt_lock);
  if (!m_pAuth) return false;
  m_pAuth->ReadPosture(out);
  return true;
}

// Called before a hub is made or spawned, and false stops the start. The values are copied under
// one lock, so they belong together, and the events are built after it is let go. A hub without a
// security state is let through.
bool ZypeerHub::AuthArmOrRefuse(const wchar_t* module) {
  std::int32_t arm;
  std::string allowPath, revPath;
  bool sealRequired, canOpen;
  {
    std::lock_guard<plat::CriticalSection> lock(m_cs);
    if (!m_pAuth) return true;
    arm = m_pAuth->Arm();
    allowPath = m_pAuth->AuthAllowListPath();
    revPath = m_pAuth->AuthRevocationListPath();
    sealRequired = m_pAuth->IsSealRequired();
    canOpen = m_pAuth->CanOpen();
  }
  if (!zypauth::IsArmed(arm)) {
    const char* advice;
    if (arm == zypauth::ArmRevocationUnreadable)
      advice = "A configured revocation list that will not load refuses EVERY peer. Restore it, or unset it.";
    else if (arm == zypauth::ArmNoRevocationList)
      advice = "No revocation list, so no key could ever be withdrawn. Name one, or RequireRevocation(false).";
    else
      advice = "Auth is required by default (Stage 3 step 8). Provision this hub, or RequireAuth(false) and mean it.";
    // Picks the path shown beside the advice: the revocation list for its two causes, the
    // allow-list for others. An empty path drops the label too.
    const bool revocation = arm == zypauth::ArmNoRevocationList || arm == zypauth::ArmRevocationUnreadable;
    const std::string& path = revocation ? revPath : allowPath;
    const char* label = path.empty() ? "" : (revocation ? "  Revocation list: " : "  Allow-list: ");
    const std::string shown = path.empty() ? std::string() : ShownPath(path);
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"%s", module)
        ->Message(L"ZypeerHub(%s) will not arm: %hs", m_addr.c_wstr(), zypauth::AuthArmText(arm))
        ->Advice(L"%hs%hs%hs", advice, label, shown.c_str())
        ->Cancel(true);
    return false;
  }
  // A missing agreement key is just a warning; the hub still starts.
  if (sealRequired && !canOpen) {
    Zypevent::MakeEvent(Zypevent::kWarning)
        ->Module_(L"ZypeerHub::AuthArmOrRefuse")
        ->Message(L"ZypeerHub(%s) requires sealing and holds no agreement key", m_addr.c_wstr())
        ->Advice(L"It cannot open a body sealed to it. SetAgreementKey(path,true), or RequireSeal(false)")
        ->Display()
        ->SetLast();
  }
  return true;
}

// Builds a tree of the hub's present values. The runtime counters are asked for only while the hub
// runs and read 0 otherwise.
QevmsgField ZypeerHub::Serialise(const wchar_t* name, bool flag) {
  const int f = flag ? 1 : 0;
  QevmsgField tree(name && *name ? name : L"{ZypeerHub}", QevmsgData(L"{ZypeerHub}"));
  const std::uint32_t id = m_nHubID.load();
  const bool live = id && ZypmsgHubExists(id);
  QevmsgField_SERIALISE(tree, L"Version", QevmsgData(L"3.1.0.0"), f, L"Quorvan build version of the running Hub");
  QevmsgField_SERIALISE(tree, L"VersionHex", QevmsgData(std::uint32_t{0x3010000}), f,
                        L"Build version packed MAJOR,MINOR,PATCH,BUILD");
  QevmsgField_SERIALISE(tree, L"PumpsMax", QevmsgData(live ? GetZypmsgHubPumpsMax(id) : 0u), f,
                        L"Maximum number of pumps supported by Hub");
  QevmsgField_SERIALISE(tree, L"QueDepth", QevmsgData(live ? GetZypmsgHubQueCount(id) : 0u), f,
                        L"Zypmsg's queued across all of the Hub's pumps");
  QevmsgField_SERIALISE(tree, L"Accepted", QevmsgData(live ? GetZypmsgHubAcceptedCount(id) : 0u), f,
                        L"Connections currently accepted by Hub services");
  QevmsgField_SERIALISE(tree, L"Throttled", QevmsgData(live ? GetZypmsgHubHeldCount(id) : 0u), f,
                        L"Backpressure holds applied to Hub connections");
  zypauth::Posture posture;
  // When the lock is busy the posture is passed as null, so the rest of the tree is still built.
  const bool ok = TryReadPosture(posture);
  zypauth::HubAuth::SerialisePosture(tree, ok ? &posture : nullptr, f);
  // One copy serves the name, address and domain fields, so they agree even if the address changes
  // meanwhile.
  const Zypaddr addr(GetZypaddrHub());
  QevmsgField_SERIALISE(tree, L"Name", QevmsgData(addr.c_name()), f, L"Allocated Hub name");
  QevmsgField_SERIALISE(tree, L"Zypaddr", QevmsgData(addr.c_wstr()), f, L"Allocated Hub address");
  QevmsgField_SERIALISE(tree, L"Zypadom", QevmsgData(addr.c_wstr()), f, L"Allocated Hub domain");
  tree.r_Desc().PushBack(ZypeerTarget::Serialise(L"", flag));
  return tree;
}
