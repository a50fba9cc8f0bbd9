// Runtime start-up and clean-up, the registries and their queries, hubs and their completion ports.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include <sys/eventfd.h>
#include <unistd.h>

#include "peer/core/runtime/zypmsgrt_internal.h"
#include "peer/core/runtime/zypmsgswap_internal.h"
#include "peer/core/zypeertarget.h"

namespace zypmsg::detail {

// Holds the process-wide message runtime and the two registries most functions here work on: hubs
// by the id of the thread that created them, and pumps by the id of the thread that owns them.
// StartupZypmsg must run before CreateZypmsgHub, which makes a hub together with its own pump and
// completion port. Connections are then posted to the hub and unposted from it, and
// CloseZypmsgHub, called on the creating thread, tears everything down. Lookups find a record
// under its registry lock and hand back an id, a text copy or a counted reference. Connection,
// codec, target and event operations go through replaceable tables that start out neutral.
constinit std::atomic<Runtime*> g_runtime{nullptr};

// The function-local static makes concurrent first calls build one Runtime only. It is
// deliberately left on the heap with no delete, so its locks and maps outlast static destruction.
// A repeated call stores the same pointer again, which changes nothing.
Runtime& RuntimeFirstUse() {
  static Runtime* r = new Runtime;
  g_runtime.store(r, std::memory_order_release);
  return *r;
}

namespace {
void NoConRef(ZypeerCon*) {}
void NoConCheck(const ZypeerCon*) {}
std::uint32_t NoConHub(const ZypeerCon*) { return 0; }
void NoConSetHub(ZypeerCon*, std::uint32_t) {}
plat::CompletionPort* NoConPort(const ZypeerCon*) { return nullptr; }
void NoConSetPort(ZypeerCon*, plat::CompletionPort*) {}
void NoConSetId(ZypeerCon*, std::uint64_t) {}
// Ownership of the event passes to drop, so even the neutral version has to finish with it through
// Cancel. The event may be null.
void NoConDrop(ZypeerCon*, Zypevent* ev) {
  if (ev) ev->Cancel(true);
}
void NoConDestroy(ZypeerCon*) {}
void NoConTimer(ZypeerCon*, bool, std::uint32_t, std::uint32_t) {}
void NoConCompletion(ZypeerCon*, std::uint32_t, std::uint32_t, plat::Overlapped*) {}
bool NoConQueued(const ZypeerCon*) { return false; }
void NoConDrain(ZypeerCon*, plat::Overlapped*) {}
ZypeerCon* NoConOfRecord(plat::Overlapped*) { return nullptr; }
int NoConMode(const ZypeerCon*) { return 0; }
std::uint32_t NoConCount(const ZypeerCon*) { return 0; }

void NoCodecTimer(Zypeerio*, bool, std::uint32_t, std::uint32_t) {}
ZypeerCon* NoCodecCon(Zypeerio*) { return nullptr; }

const wchar_t* NoHubAddress(ZypeerTarget*) { return nullptr; }
int NoPeek(ZypeerTarget*, ZypeerMsg*) { return 0; }
int NoRoute(ZypeerTarget*, ZypeerMsg*) { return 0; }
void NoPreDestroy(ZypeerTarget*, ZypeerMsg*, int) {}
void DefaultTargetTimer(ZypeerTarget* t, bool cancelled, std::uint32_t id, std::uint32_t value) {
  // A target that sets timers overrides this; a timer nobody handles is a bug worth reporting.
  Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
  ev->Module_(L"ZypeerTarget::On_PITimer");
  ev->SetFParam(L"bCancel", QevmsgData(static_cast<std::int32_t>(cancelled ? 1 : 0)));
  ev->SetFParam(L"nPITimerID", QevmsgData(id));
  ev->SetFParam(L"dwUserKey", QevmsgData(value));
  // GetZypmsgHubAddr throws on a thread without a pump, so GetZypmsgHubContext, which returns 0
  // there, is asked first and an empty text stands in.
  ev->Message(L"PITimer not handled [ZypeerHub=%s]", GetZypmsgHubContext() ? GetZypmsgHubAddr(0u) : L"");
  ev->Advice(L"Ignored, bug (SNHappen)");
  ev->Cancel(true);
}
int NoEvent(ZypeerTarget*, std::uint32_t, std::uint32_t, Zypevent*) { return 0; }

int NoEventStartup() { return 0; }
bool NoEventReg(std::uint32_t) { return false; }

// The entries are positional and must follow the member order of ZypmsgConOps. The closing null is
// tryAddRef, which tells the walks below to fall back to addRef.
const ZypmsgConOps kNoConOps = {NoConRef,      NoConRef,        NoConCheck,   NoConHub,    NoConSetHub,
                                NoConPort,     NoConSetPort,    NoConSetId,   NoConDrop,   NoConDestroy,
                                NoConTimer,    NoConCompletion, NoConQueued,  NoConDrain,  NoConOfRecord,
                                NoConMode,     NoConCount,      NoConCount,   nullptr};
const ZypmsgCodecOps kNoCodecOps = {NoCodecTimer, NoCodecCon};
const ZypmsgTargetOps kNoTargetOps = {NoHubAddress, NoPeek, NoRoute, NoPreDestroy, DefaultTargetTimer, NoEvent};
const ZypmsgEventOps kNoEventOps = {NoEventStartup, NoEventReg};

// These hold pointers to the tables, not copies, so an installed table must live as long as it can
// still be used. They never hold null: the setters put the neutral table in its place, which is
// why the accessors dereference without a check.
std::atomic<const ZypmsgConOps*> g_conOps{&kNoConOps};
std::atomic<const ZypmsgCodecOps*> g_codecOps{&kNoCodecOps};
std::atomic<const ZypmsgTargetOps*> g_targetOps{&kNoTargetOps};
std::atomic<const ZypmsgEventOps*> g_eventOps{&kNoEventOps};

QevmsgField* ItemField(void* item) { return item ? static_cast<Zypmsg*>(item)->field : nullptr; }
// Lets sink handlers of the data signature find the field copy of a sink notice.
const bool g_itemFieldInstalled = (ZypeerTarget_SetItemField(&ItemField), true);
}  // namespace

// Each call reads the table that is current at that moment. Functions that use several operations
// keep one reference, so that a replacement in the middle does not mix two tables within a walk.
const ZypmsgConOps& ConOps() { return *g_conOps.load(std::memory_order_acquire); }
const ZypmsgCodecOps& CodecOps() { return *g_codecOps.load(std::memory_order_acquire); }
const ZypmsgTargetOps& TargetOps() { return *g_targetOps.load(std::memory_order_acquire); }
const ZypmsgEventOps& EventOps() { return *g_eventOps.load(std::memory_order_acquire); }

const wchar_t* KeepText(const wchar_t* text) {
  thread_local std::wstring ring[8];
  thread_local unsigned next = 0;
  // The mask picks one of eight slots and stays right when the counter wraps, since 8 divides its
  // range. Calls 1 to 8 fill slots 0 to 7, and call 9 overwrites slot 0, which ends the life of
  // the first text returned.
  std::wstring& slot = ring[next++ & 7];
  slot = text ? text : L"";
  return slot.c_str();
}

// Wakes a pump through whichever of its two means it has, the port being tried first. The result
// is 1 for the event or when no wake was needed, and 0 for the port or when the pump has neither.
int WakePump(ZypmsgPump* p, std::uint32_t onBehalfOf) {
  // A thread acting for its own id is running already, so nothing is posted or set.
  if (onBehalfOf == plat::thread_id()) return 1;
  if (p->port) {
    // The packet has key 0 and is known only by the address of the pump's wake record, which is
    // how the drain in CloseZypmsgHub tells it from connection I/O.
    p->port->Post(0, 0, p->wake.get());
    return 0;
  }
  if (p->event) {
    p->event->Set();
    return 1;
  }
  return 0;
}

// The caller holds the pump-registry lock exclusively. The pump is taken out of the map first, so
// no new poster can find it, then its queue is detached, its items and timers are released, and
// the record is deleted last.
void DestroyPump(ZypmsgPump* p) {
  Runtime& r = rt();
  auto it = r.pumps.find(p->threadId);
  // The entry is erased only if it still refers to this record, so another pump registered under
  // the same thread id is left alone.
  if (it != r.pumps.end() && it->second == p) r.pumps.erase(it);
  r.pumpGen.fetch_add(1, std::memory_order_relaxed);
  // A poster that found the pump before we took the registry lock may still hold one of its locks.
  Zypmsg* items;
  {
    std::lock_guard<SpinLock> lock(p->cs);
    // Absorb comes before the head is taken, so that what it brings into the list is released with
    // the rest.
    p->Absorb();
    items = p->head;
    p->head = p->tail = nullptr;
    p->count = 0;
  }
  while (items) {
    // The link is read first because releasing the item may free the memory that holds it.
    Zypmsg* next = ZypmsgPump::NodeNext(items);
    ZypmsgReleaseItem(p->NodeItem(items));
    items = next;
  }
  for (Zypmsg* t : p->timers) {
    // The id is dropped while the item still exists, since it is read from the item's own
    // ZypmsgMore. Entries in this list must have that part, as it is not checked here.
    ForgetTimer(t->more->timerId);
    ZypmsgReleaseItem(t);
  }
  p->timers.clear();
  DropStaleSwap(p);
  delete p;  // closes the port and the wake event, frees the wake packet
}

namespace {

// Destroys a hub record whose sinks are closed; caller holds the hub-registry lock and the
// pump-registry lock exclusively.
void DestroyHub(ZypmsgHubMgr* h) {
  Runtime& r = rt();
  auto it = r.hubs.find(h->id);
  if (it != r.hubs.end() && it->second == h) r.hubs.erase(it);
  // The connection pointers serve only as map keys here. The hub's lists go away with the record,
  // so the process-wide maps must lose their entries before that.
  for (ZypeerCon* c : h->cons) r.postedCons.erase(c);
  for (ZypeerCon* c : h->explorerCons) r.explorerCons.erase(c);
  std::vector<ZypmsgPump*> pumps;
  // The list is moved to a local first, so the loop does not depend on the hub's own list while
  // the pumps are being destroyed.
  pumps.swap(h->pumps);
  for (ZypmsgPump* p : pumps) DestroyPump(p);
  delete h;
}

// The hub id for a hub-relative lookup: 0 means the calling thread's pump's hub.
std::uint32_t ResolveHub(std::uint32_t hubId, const wchar_t* module, const wchar_t* noPumpFmt) {
  // An explicit id is returned unchecked. The hub can also close once this function has let go of
  // the pump lock, so callers look the record up again under the hub-registry lock.
  if (hubId != 0) return hubId;
  Runtime& r = rt();
  // The pump lock is held only within this function. Callers take the hub-registry lock
  // afterwards, and holding both in that sequence would break the lock order.
  SharedGuard g(r.pumpLock);
  ZypmsgPump* p = FindPump(plat::thread_id());
  if (!p) {
    Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
    ev->Module_(L"%s", module);
    ev->Message(noPumpFmt, static_cast<int>(plat::thread_id()));
    throw ev;
  }
  return p->hubId;
}

[[noreturn]] void ThrowSimple(const wchar_t* module, const wchar_t* msgFmt, std::uint32_t value) {
  Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
  ev->Module_(L"%s", module);
  ev->Message(msgFmt, static_cast<int>(value));
  throw ev;
}

}  // namespace
}  // namespace zypmsg::detail

using namespace zypmsg;
using namespace zypmsg::detail;

const ZypmsgConOps* ZypmsgRuntime_SetConOps(const ZypmsgConOps* ops) {
  return g_conOps.exchange(ops ? ops : &kNoConOps);
}
const ZypmsgCodecOps* ZypmsgRuntime_SetCodecOps(const ZypmsgCodecOps* ops) {
  return g_codecOps.exchange(ops ? ops : &kNoCodecOps);
}
const ZypmsgTargetOps* ZypmsgRuntime_SetTargetOps(const ZypmsgTargetOps* ops) {
  return g_targetOps.exchange(ops ? ops : &kNoTargetOps);
}
const ZypmsgEventOps* ZypmsgRuntime_SetEventOps(const ZypmsgEventOps* ops) {
  return g_eventOps.exchange(ops ? ops : &kNoEventOps);
}

// ---------------------------------------------------------------------------------------------
// Start-up and clean-up
// ---------------------------------------------------------------------------------------------

int StartupZypmsg(unsigned nMaxHubs) {
  // Runs before the registry lock is taken and before the checks below, so it has also run when
  // the start is then refused.
  EventOps().startup();
  Runtime& r = rt();
  CsGuard g(r.hubLock);
  // A second start without CleanupZypmsg in between is refused before its argument is looked at,
  // and the running configuration stays as it is.
  if (r.hubTable || r.hubLimit != 0) {
    Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
    ev->Module_(L"StartupZypmsg");
    ev->SetFParam(L"nMaxHubs", QevmsgData(static_cast<std::uint32_t>(nMaxHubs)));
    ev->Message(L"Zypmsg environment already started");
    ev->Advice(L"Refer StartupZypmsg for further details");
    throw ev;
  }
  if (nMaxHubs < 1 || nMaxHubs > kMaxHubs) {
    Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
    ev->Module_(L"StartupZypmsg");
    ev->Message(L"nMaxHubs=%i out-of-range (1 to %i)\n", static_cast<int>(nMaxHubs), static_cast<int>(kMaxHubs));
    throw ev;
  }
  r.hubTable = std::make_unique<std::vector<ZypmsgHubMgr*>>(nMaxHubs + 7, nullptr);
  // This limit, not the length of the table, is what CreateZypmsgHub compares with.
  // StartupZypmsg(4) makes a table of 11 entries, yet the fifth hub is refused.
  r.hubLimit = nMaxHubs;
  return 1;
}

void CleanupZypmsg() {
  // The registry locks live for the whole process: a second clean-up, or a late lookup from
  // another thread, must never meet a deleted lock. Only what start-up made is undone.
  Runtime& r = rt();
  CsGuard g(r.hubLock);
  if (!r.hubTable) return;
  // Hubs still registered are not closed here. With the table gone, CreateZypmsgHub refuses new
  // hubs and the counters built on WithHub return 0.
  r.hubTable.reset();
  r.hubLimit = 0;
}

bool IsZypmsgStarted() {
  Runtime& r = rt();
  CsGuard g(r.hubLock);
  return r.hubTable != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Lookups
// ---------------------------------------------------------------------------------------------

std::uint32_t GetZypmsgHubID() {
  Runtime& r = rt();
  SharedGuard g(r.pumpLock);
  ZypmsgPump* p = FindPump(plat::thread_id());
  if (!p) ThrowSimple(L"GetZypmsgHubID", L"ThreadID=%i has no ZypmsgHub context", plat::thread_id());
  return p->hubId;
}

namespace {
// The caller must hold the hub-registry lock. Posted connections are searched before those posted
// from an explorer pump, and a connection found in neither map makes it throw.
std::uint32_t ConHub(const ZypeerCon* con, const wchar_t* module) {
  Runtime& r = rt();
  // The cast only makes a usable map key; the connection itself is never read, so looking up an
  // unposted one does not touch the object.
  ZypeerCon* c = const_cast<ZypeerCon*>(con);
  std::uint32_t hub = 0;
  auto it = r.postedCons.find(c);
  if (it != r.postedCons.end()) {
    hub = it->second;
  } else {
    auto jt = r.explorerCons.find(c);
    if (jt != r.explorerCons.end()) hub = jt->second;
  }
  // Zero can stand for not found because hub ids are thread ids.
  if (hub == 0) {
    Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
    ev->Module_(L"%s", module);
    ev->Message(L"ZypeerCon object not posted");
    throw ev;
  }
  return hub;
}
}  // namespace

std::uint32_t GetZypmsgHubID(const ZypeerCon* con) {
  Runtime& r = rt();
  CsGuard g(r.hubLock);
  return ConHub(con, L"GetZypmsgHubID");
}

std::uint32_t GetZypmsgHubContext() {
  Runtime& r = rt();
  SharedGuard g(r.pumpLock);
  ZypmsgPump* p = FindPump(plat::thread_id());
  return p ? p->hubId : 0;
}

const wchar_t* GetZypmsgHubName(std::uint32_t nHubID) {
  std::uint32_t hub = ResolveHub(nHubID, L"GetZypmsgHubName", L"ThreadID=%i has no ZypmsgPump context");
  Runtime& r = rt();
  CsGuard g(r.hubLock);
  ZypmsgHubMgr* h = FindHub(hub);
  if (!h) ThrowSimple(L"GetZypmsgHubName", L"ThreadID=%i has no ZypmsgIHub context", plat::thread_id());
  // The text is copied while the lock is held, because SetZypmsgHubAddr may replace it or the hub
  // may close as soon as the lock is gone.
  return KeepText(h->addr.c_name());
}

const wchar_t* GetZypmsgHubAddr(std::uint32_t nHubID) {
  std::uint32_t hub = ResolveHub(nHubID, L"GetZypmsgHubAddr", L"ThreadID=%i has no ZypmsgPump context");
  Runtime& r = rt();
  CsGuard g(r.hubLock);
  ZypmsgHubMgr* h = FindHub(hub);
  if (!h) ThrowSimple(L"GetZypmsgHubAddr", L"ThreadID=%i has no ZypmsgIHub context", plat::thread_id());
  return KeepText(h->addr.c_wstr());
}

const wchar_t* GetZypmsgHubAddr(const ZypeerCon* con) {
  Runtime& r = rt();
  CsGuard g(r.hubLock);
  // Both lookups happen under one hold of the lock, so the connection cannot be unposted, nor its
  // hub closed, between them.
  std::uint32_t hub = ConHub(con, L"GetZypmsgHubAddr");
  ZypmsgHubMgr* h = FindHub(hub);
  if (!h) ThrowSimple(L"GetZypmsgHubAddr", L"ZypmsgHubID=%i has no hub context", hub);
  return KeepText(h->addr.c_wstr());
}

void SetZypmsgHubAddr(std::uint32_t nHubID, const wchar_t* addr) {
  // Throws on each call, which is why the code after its uses reads the pointer without a further
  // check.
  auto fail = [&](const wchar_t* fmt) {
    Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
    ev->Module_(L"SetZypmsgHubAddr");
    ev->SetFParam(L"nHubID", QevmsgData(nHubID));
    ev->SetFParam(L"strZypaddr", QevmsgData(addr ? addr : L""));
    ev->Message(fmt, static_cast<int>(plat::thread_id()));
    throw ev;
  };
  Runtime& r = rt();
  std::uint32_t hub = nHubID;
  if (hub == 0) {
    SharedGuard g(r.pumpLock);
    ZypmsgPump* p = FindPump(plat::thread_id());
    if (!p) {
      // The lock is given back first, so this event is built and thrown with no registry lock
      // held.
      g.Release();
      fail(L"ThreadID=%i has no ZypmsgPump context");
    }
    hub = p->hubId;
  }
  CsGuard g(r.hubLock);
  ZypmsgHubMgr* h = FindHub(hub);
  if (!h) fail(L"ThreadID=%i has no ZypmsgHub context");
  // Only the hub's address changes. The name of the hub's own pump was copied from the address at
  // creation and stays as it was.
  h->addr = addr ? addr : L"";
}

std::uint32_t GetZypmsgPumpID() {
  Runtime& r = rt();
  SharedGuard g(r.pumpLock);
  if (!FindPump(plat::thread_id()))
    ThrowSimple(L"GetZypmsgPumpID", L"ThreadID=%i has no ZypmsgPump context", plat::thread_id());
  return plat::thread_id();
}

const wchar_t* GetZypmsgPumpName(std::uint32_t nPumpID) {
  Runtime& r = rt();
  SharedGuard g(r.pumpLock);
  ZypmsgPump* p = FindPump(nPumpID ? nPumpID : plat::thread_id());
  if (!p) ThrowSimple(L"GetZypmsgPumpName", L"ThreadID=%i has no ZypmsgPump context", nPumpID);
  return KeepText(p->name.c_str());
}

ZypmsgPumpWake* GetZypmsgPumpHANDLE() {
  Runtime& r = rt();
  SharedGuard g(r.pumpLock);
  ZypmsgPump* p = FindPump(plat::thread_id());
  if (!p) {
    Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
    ev->Module_(L"GetZypmsgPumpHANDLE");
    ev->SetFParam(L"nPumpID", QevmsgData(plat::thread_id()));
    ev->Message(L"ThreadID=%i has no ZypmsgPump context", static_cast<int>(plat::thread_id()));
    throw ev;
  }
  // Null for a hub's own pump, which CreateZypmsgHub gives a port and no event. The pump keeps
  // ownership, so the pointer must not be used after the pump is destroyed.
  return p->event.get();
}

bool ZypmsgHubExists(std::uint32_t nHubID) {
  Runtime& r = rt();
  CsGuard g(r.hubLock);
  return !r.hubs.empty() && r.hubs.count(nHubID) != 0;
}

bool ZypmsgPumpExists(std::uint32_t nPumpID) {
  Runtime& r = rt();
  SharedGuard g(r.pumpLock);
  return FindPump(nPumpID) != nullptr;
}

// Unlike ZypmsgPumpExists, which looks up the id exactly as given, 0 means the calling thread
// here.
bool IsZypmsgPumping(std::uint32_t nPumpID) {
  Runtime& r = rt();
  SharedGuard g(r.pumpLock);
  return FindPump(nPumpID ? nPumpID : plat::thread_id()) != nullptr;
}

int IsZypmsgHubInProcess(const wchar_t* addr) {
  // A null or empty address matches no hub, and hubs whose own address is null are passed over in
  // the loop.
  if (!addr || !*addr) return 0;
  Runtime& r = rt();
  CsGuard g(r.hubLock);
  for (auto& [id, h] : r.hubs)
    if (!h->addr.IsNull() && h->addr == addr) return 1;
  return 0;
}

// Steps through a hub's pumps by id: pass 0 to start, then the id received last. With pumps 10 and
// 20 the calls give 10, then 20, then return 0 with 0xFFFFFFFF in nPumpID. An unknown hub returns
// 0 and leaves nPumpID as it was.
int EnumZypmsgPump(std::uint32_t nHubID, std::uint32_t& nPumpID) {
  Runtime& r = rt();
  CsGuard g(r.hubLock);
  ZypmsgHubMgr* h = FindHub(nHubID);
  if (!h) return 0;
  if (nPumpID == 0 && !h->pumps.empty()) {
    nPumpID = h->pumps.front()->pumpId;
    return 1;
  }
  for (std::size_t i = 0; i < h->pumps.size(); ++i) {
    if (h->pumps[i]->pumpId == nPumpID && i + 1 < h->pumps.size()) {
      nPumpID = h->pumps[i + 1]->pumpId;
      return 1;
    }
  }
  nPumpID = 0xFFFFFFFFu;
  return 0;
}

int EnumZypmsgCon(std::uint32_t nHubID, ZypeerCon** con) {
  Runtime& r = rt();
  std::uint32_t hub = ResolveHub(nHubID, L"EnumZypmsgCon", L"ThreadID=%i has no ZypmsgPump context");
  CsGuard g(r.hubLock);
  ZypmsgHubMgr* h = FindHub(hub);
  if (!h) ThrowSimple(L"EnumZypmsgCon", L"nHubID=%i has no ZypmsgHub context", hub);
  // With no place to put a connection the call becomes a count of the hub's list.
  if (!con) return static_cast<int>(h->cons.size());
  if (h->cons.empty()) {
    *con = nullptr;
    return 0;
  }
  if (!*con) {
    *con = h->cons.front();
    return 1;
  }
  // The walk resumes by searching for the previous connection. If that was the last one, or has
  // been unposted since, the walk ends with null and 0. No reference is taken on what is handed
  // out; HoldZypmsgCons does that.
  for (auto it = h->cons.begin(); it != h->cons.end(); ++it) {
    if (*it == *con) {
      ++it;
      if (it == h->cons.end()) break;
      *con = *it;
      return 1;
    }
  }
  *con = nullptr;
  return 0;
}

std::vector<ZypeerCon*> HoldZypmsgCons(std::uint32_t nHubID) {
  Runtime& r = rt();
  std::uint32_t hub = ResolveHub(nHubID, L"HoldZypmsgCons", L"ThreadID=%i has no ZypmsgPump context");
  const ZypmsgConOps& ops = ConOps();
  std::vector<ZypeerCon*> held;
  CsGuard g(r.hubLock);
  ZypmsgHubMgr* h = FindHub(hub);
  if (!h) ThrowSimple(L"HoldZypmsgCons", L"nHubID=%i has no ZypmsgHub context", hub);
  // Room is made before the first reference is taken, so adding to the list cannot fail on memory
  // and leave references nobody would give back.
  held.reserve(h->cons.size());
  for (ZypeerCon* c : h->cons) {
    if (ops.tryAddRef) {
      if (!ops.tryAddRef(c)) continue;
    } else {
      ops.addRef(c);
    }
    held.push_back(c);
  }
  return held;
}

// Tries a short walk under the lock first, remembering up to eight refused connections on the
// stack. Only when that array fills up does it repeat the search on a list from HoldZypmsgCons.
// The early connections may then be offered to pick a second time, so pick has to bear being asked
// twice.
ZypeerCon* PickZypmsgCon(std::uint32_t nHubID, bool (*pick)(ZypeerCon*, void*), void* context) {
  Runtime& r = rt();
  std::uint32_t hub = ResolveHub(nHubID, L"PickZypmsgCon", L"ThreadID=%i has no ZypmsgPump context");
  const ZypmsgConOps& ops = ConOps();
  CsGuard g(r.hubLock);
  ZypmsgHubMgr* h = FindHub(hub);
  if (!h) ThrowSimple(L"PickZypmsgCon", L"nHubID=%i has no ZypmsgHub context", hub);
  // Each is held before it is read (one being destroyed is passed over, as if it were gone); those
  // passed over are given back after the lock, since a last reference may take it.
  ZypeerCon* passed[8];
  std::size_t n = 0;
  ZypeerCon* taken = nullptr;
  for (ZypeerCon* c : h->cons) {
    if (n == std::size(passed)) break;
    if (ops.tryAddRef) {
      if (!ops.tryAddRef(c)) continue;
    } else {
      ops.addRef(c);
    }
    if (pick(c, context)) {
      taken = c;
      break;
    }
    passed[n++] = c;
  }
  // Tells whether the short walk settled the matter. Seven refusals and no match leave n at 7, so
  // the answer is none. Eight refusals leave n at 8 and lead to the slower walk, even if the hub
  // has exactly eight connections.
  const bool whole = taken || n < std::size(passed);
  g.Release();
  for (std::size_t i = 0; i < n; ++i) ops.release(passed[i]);
  if (whole) return taken;
  // A hub of many links: the slower walk that holds them all.
  std::vector<ZypeerCon*> all = HoldZypmsgCons(nHubID);
  for (ZypeerCon* c : all)
    if (!taken && pick(c, context)) {
      taken = c;
      // ReleaseZypmsgCons below gives back a reference on every connection in the list, so the
      // chosen one needs a second reference to reach the caller.
      ops.addRef(c);
    }
  ReleaseZypmsgCons(all);
  return taken;
}

void ReleaseZypmsgCon(ZypeerCon* held) {
  if (held) ConOps().release(held);
}

void ReleaseZypmsgCons(const std::vector<ZypeerCon*>& held) {
  const ZypmsgConOps& ops = ConOps();
  for (ZypeerCon* c : held) ops.release(c);
}

int SetZypmsgEvent(std::uint32_t nPumpID) {
  Runtime& r = rt();
  SharedGuard g(r.pumpLock);
  ZypmsgPump* p = FindPump(nPumpID ? nPumpID : plat::thread_id());
  if (!p) return 0;
  // The pump's own lock is taken before the registry lock is given up. DestroyPump takes the same
  // lock before it deletes the record, so the pump cannot disappear between the lookup and the
  // wake.
  std::lock_guard<SpinLock> lock(p->cs);
  g.Release();
  return WakePump(p, nPumpID);
}

// ---------------------------------------------------------------------------------------------
// Hubs
// ---------------------------------------------------------------------------------------------

std::uint32_t CreateZypmsgHub(const wchar_t* addr, ZypeerTarget* hubTarget, std::uint32_t nMaxPumps,
                              std::uint32_t nConcurrency) {
  Runtime& r = rt();
  const wchar_t* a = addr ? addr : L"";
  // The hub-registry lock comes before the pump-registry lock, and both stay held to the end, so
  // the checks and the registration act as one step.
  CsGuard hg(r.hubLock);
  if (!r.hubTable) {
    Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
    ev->Module_(L"CreateZypmsgHub");
    ev->SetFParam(L"strZypaddr", QevmsgData(a));
    ev->SetFParam(L"nMaxPumps", QevmsgData(nMaxPumps));
    ev->Message(L"Zypmsg environment not started");
    ev->Advice(L"Call StartupZypmsg() before creating a hub");
    throw ev;
  }
  ExclusiveGuard pg(r.pumpLock);
  const std::uint32_t me = plat::thread_id();
  // A thread owns at most one pump, and its id is the key in both registries. A second hub on the
  // same thread would overwrite the first.
  if (FindPump(me)) {
    Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
    ev->Module_(L"CreateZypmsgHub");
    ev->SetFParam(L"strZypaddr", QevmsgData(a));
    ev->SetFParam(L"nMaxPumps", QevmsgData(nMaxPumps));
    ev->SetFParam(L"nNumberOfConcurrentThreads", QevmsgData(nConcurrency));
    ev->Message(L"ZypmsgPump already exists in context of thread");
    ev->Advice(L"Single ZypmsgPump per thread context");
    throw ev;
  }
  if (nMaxPumps < 1 || nMaxPumps > kMaxPumps) {
    Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
    ev->Module_(L"CreateZypmsgHub");
    ev->Message(L"nMaxPumps=%i outside range 1 to %i", static_cast<int>(nMaxPumps), static_cast<int>(kMaxPumps));
    throw ev;
  }
  // With a limit of 4, the call that finds four hubs registered is refused.
  if (r.hubs.size() >= r.hubLimit) ThrowSimple(L"CreateZypmsgHub", L"Attempt to exceed configured hub limit (%i)", r.hubLimit);

  auto hub = std::make_unique<ZypmsgHubMgr>();
  hub->id = me;
  hub->maxPumps = nMaxPumps;
  auto pump = std::make_unique<ZypmsgPump>();
  pump->hubId = me;
  pump->pumpId = me;
  pump->threadId = me;
  // A plain back pointer: the hub outlives its pumps, since DestroyHub destroys them before it
  // deletes the hub.
  pump->hub = hub.get();
  hub->addr = a;
  hub->target = hubTarget;
  pump->target = hubTarget;
  pump->wake = std::make_unique<plat::Overlapped>();
  pump->name = hub->addr.c_name();
  try {
    // Of the two wake means, the hub's own pump gets the port only. Until the release below, a
    // throw frees both records through their owning pointers.
    pump->port = std::make_unique<plat::CompletionPort>(nConcurrency);
  } catch (const std::exception&) {
    Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
    ev->Module_(L"%s(%i)", L"CreateZypmsgHub", static_cast<int>(nConcurrency));
    ev->Message(L"CreateIoCompletionPort() failed");
    ev->Advice(L"Internal (SNHappen), Hub terminating");
    ev->HResult(static_cast<HRESULT>(errno));
    throw ev;
  }
  // Registered only once complete, so a failure above leaves the registries as they were.
  ZypmsgHubMgr* h = hub.release();
  ZypmsgPump* p = pump.release();
  h->pumps.push_back(p);
  r.hubs[me] = h;
  r.pumps[me] = p;
  r.pumpGen.fetch_add(1, std::memory_order_relaxed);
  // SpawnZypmsgThread returns once the new thread has made its pump, so this comes only after both
  // registries hold the records.
  OpenSpawnGate();
  return me;
}

// Closes the hub of the calling thread and does nothing when that thread has no pump. The order is
// sinks, posted connections, pending completions, explorer connections and finally the records,
// because each step still needs what the later ones remove.
void CloseZypmsgHub() {
  Runtime& r = rt();
  CsGuard hg(r.hubLock);
  const std::uint32_t me = plat::thread_id();
  {
    SharedGuard sg(r.pumpLock);
    ZypmsgPump* own = FindPump(me);
    if (!own) return;
    // A hub's own pump has equal ids. If thread 7 made the hub, its pump has 7 and 7, while a pump
    // of thread 9 on that hub has hub id 7 and pump id 9 and is refused.
    if (own->hubId != own->pumpId) {
      sg.Release();
      Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
      ev->Module_(L"CloseZypmsgHub");
      ev->Message(L"Invalid operation from ZypmsgPump context");
      ev->Advice(L"CloseZypmsgHub() is invalid for ZypmsgPump's");
      throw ev;
    }
  }
  ZypmsgHubMgr* h = FindHub(me);
  if (!h) return;
  // The sink lock comes before the pump-registry lock.
  CloseHubSinks(h);
  ExclusiveGuard pg(r.pumpLock);
  // The pump lock was given up while the sinks were closed, so the pump is looked up again instead
  // of being carried over.
  ZypmsgPump* own = FindPump(me);
  if (!own) return;
  const ZypmsgConOps& ops = ConOps();
  // This copy, with a reference on each connection, keeps them alive through the drain even after
  // they have left the hub's list.
  std::vector<ZypeerCon*> held(h->cons.begin(), h->cons.end());
  for (ZypeerCon* c : held) ops.addRef(c);
  // A connection may leave the list while it is dropped; advance only when it did not shrink.
  std::size_t i = 0;
  while (i < h->cons.size()) {
    auto it = h->cons.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(i));
    ZypeerCon* c = *it;
    const std::size_t before = h->cons.size();
    ops.destroy(c);
    ops.drop(c, nullptr);
    // With three connections, a drop that takes one off leaves two, so index 0 already names the
    // next one. If three remain, the index moves to 1 to avoid dropping the same one again.
    if (h->cons.size() >= before) ++i;
  }
  // Drain the port so no completion refers to a connection after its hub is gone.
  plat::CompletionPort* port = own->port.get();
  unsigned empty = 0;
  while (port) {
    bool pendingIo = false;
    for (ZypeerCon* c : held)
      if (ops.hasQueuedOverlapped(c)) pendingIo = true;
    // Waits only while a connection still has I/O queued, and for at most 50 empty polls of 10 ms,
    // about half a second in all. After that the port is read without waiting until it is empty,
    // so I/O that never completes cannot hold up the close for ever.
    const std::uint32_t wait = (empty < 50 && pendingIo) ? 10 : 0;
    plat::Completion comp;
    plat::GetResult gr = port->Get(comp, wait);
    if (gr != plat::GetResult::Completion) {
      // An empty result after a zero wait means nothing more is to be taken, and a closed port
      // gives nothing further. Only a timed wait that ran out is tried again.
      if (wait == 0 || gr == plat::GetResult::Closed) break;
      ++empty;
      continue;
    }
    if (comp.record == own->wake.get()) continue;
    // A nonzero key is the connection's address; with key 0 the connection is looked up from the
    // I/O record. Records without a connection are ignored.
    ZypeerCon* c = comp.key ? reinterpret_cast<ZypeerCon*>(comp.key) : ops.conOfOverlapped(comp.record);
    if (c) ops.drainOverlapped(c, comp.record);
  }
  // Connections of an explorer that did not close first end with the hub.
  std::vector<ZypeerCon*> explorerHeld(h->explorerCons.begin(), h->explorerCons.end());
  for (ZypeerCon* c : explorerHeld) {
    // The reference is taken before destroy and given back only after DestroyHub, which still
    // walks the hub's explorer list.
    ops.addRef(c);
    ops.destroy(c);
    ops.drop(c, nullptr);
  }
  for (ZypeerCon* c : held) ops.release(c);
  DestroyHub(h);
  for (ZypeerCon* c : explorerHeld) ops.release(c);
}

int SignalZypmsgHub(std::uint32_t nPumpID, std::uint32_t nSigID) { return SignalZypmsgPump(nPumpID, nSigID); }

namespace {
// Shared by both posting functions. It returns false only for a clash, which leaves the connection
// with the caller; other refusals throw. The locks are scoped to the try block, so they are
// already released when the handler destroys the connection.
bool PostCon(std::uint32_t nHubID, ZypeerCon* con, const std::function<bool(ZypeerCon*)>* clash) {
  Runtime& r = rt();
  const ZypmsgConOps& ops = ConOps();
  try {
    std::uint32_t hub = ResolveHub(nHubID, L"PostZypmsgCon", L"ThreadID=%i has no ZypmsgPump context");
    CsGuard hg(r.hubLock);
    ZypmsgHubMgr* h = FindHub(hub);
    if (!h) ThrowSimple(L"PostZypmsgCon", L"nHubID=%i has no ZypmsgHub context", hub);
    // Listed connections stay whole while the lock is held: unposting takes it first.
    if (clash && *clash)
      for (ZypeerCon* c : h->cons)
        if (c != con && (*clash)(c)) return false;
    // Both maps are checked, so a connection belongs to one hub at a time, either as an ordinary
    // or as an explorer connection.
    if (r.postedCons.count(con) || r.explorerCons.count(con)) {
      Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
      ev->Module_(L"%s(nHubID=%i,pZypmsgCon)", L"PostZypmsgCon", static_cast<int>(hub));
      ev->Message(L"ZypmsgCon object already posted");
      throw ev;
    }
    SharedGuard pg(r.pumpLock);
    ZypmsgPump* caller = FindPump(plat::thread_id());
    // What an explorer pump posts goes to a separate list. Such connections are left out of the
    // hub's counts, walks and clash test, and do not signal a change of routes.
    if (caller && caller->explorer) {
      bool listed = false;
      for (ZypeerCon* c : h->explorerCons)
        if (c == con) listed = true;
      if (!listed) {
        r.explorerCons[con] = hub;
        h->explorerCons.push_back(con);
        ops.setConId(con, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&h->explorerCons.back())));
      }
    } else {
      bool listed = false;
      for (ZypeerCon* c : h->cons)
        if (c == con) listed = true;
      if (!listed) {
        r.postedCons[con] = hub;
        h->cons.push_back(con);
        ZypeerTarget_RoutesChanged();
        // The connection's id is the address of its list entry, so it relies on entries staying in
        // place while others are added or removed. UnpostZypeerCon sets it back to 0.
        ops.setConId(con, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&h->cons.back())));
      }
    }
  } catch (Zypevent*) {
    // The caller handed the connection over: a refused post ends it.
    if (con) ops.destroy(con);
    throw;
  }
  return true;
}
}  // namespace

void PostZypmsgCon(std::uint32_t nHubID, ZypeerCon* con) { PostCon(nHubID, con, nullptr); }

bool PostZypmsgConUnique(std::uint32_t nHubID, ZypeerCon* con, const std::function<bool(ZypeerCon*)>& clash) {
  return PostCon(nHubID, con, &clash);
}

// Does nothing for a connection that is in neither map, so a repeated call is harmless. The
// connection is still used after destroy, so the caller's reference must last through the call.
void UnpostZypeerCon(ZypeerCon* con) {
  Runtime& r = rt();
  {
    CsGuard hg(r.hubLock);
    bool explorer = false;
    std::uint32_t hub = 0;
    auto it = r.postedCons.find(con);
    if (it != r.postedCons.end()) {
      hub = it->second;
    } else {
      auto jt = r.explorerCons.find(con);
      if (jt == r.explorerCons.end()) return;
      hub = jt->second;
      explorer = true;
    }
    ZypmsgHubMgr* h = FindHub(hub);
    if (!h) return;
    if (explorer) {
      h->explorerCons.remove(con);
      r.explorerCons.erase(con);
    } else {
      h->cons.remove(con);
      r.postedCons.erase(con);
      ZypeerTarget_RoutesChanged();
    }
  }
  // Dropping takes the link's send lock, which senders hold while they reach the hub and this
  // registry: drop only once the registry lock is given back. The connection is off the lists,
  // so no hub teardown can reach it meanwhile.
  const ZypmsgConOps& ops = ConOps();
  ops.drop(con, nullptr);
  ops.destroy(con);
  ops.setConId(con, 0);
}

int GetZypmsgHubConCount(std::uint32_t nHubID) {
  Runtime& r = rt();
  std::uint32_t hub = ResolveHub(nHubID, L"GetZypmsgHubConCount", L"ThreadID=%i has no ZypmsgPump context");
  CsGuard g(r.hubLock);
  ZypmsgHubMgr* h = FindHub(hub);
  if (!h) ThrowSimple(L"GetZypmsgHubConCount", L"nHubID=%i has no ZypmsgHub context", hub);
  return static_cast<int>(h->cons.size());
}

namespace {
// Runs fn on the hub record under both registry locks; 0 when not started or missing.
template <typename F>
std::uint32_t WithHub(std::uint32_t nHubID, F fn) {
  // The getters built on this answer 0 where ResolveHub would throw. A result of 0 may thus mean
  // no hub as well as a count of zero.
  Runtime& r = rt();
  CsGuard hg(r.hubLock);
  if (!r.hubTable) return 0;
  SharedGuard pg(r.pumpLock);
  std::uint32_t hub = nHubID;
  if (hub == 0) {
    ZypmsgPump* p = FindPump(plat::thread_id());
    if (!p) return 0;
    hub = p->hubId ? p->hubId : plat::thread_id();
  }
  ZypmsgHubMgr* h = FindHub(hub);
  return h ? fn(h) : 0;
}
}  // namespace

std::uint32_t GetZypmsgHubAcceptedCount(std::uint32_t nHubID) {
  // Only connections whose mode is 2 add their tally.
  return WithHub(nHubID, [](ZypmsgHubMgr* h) {
    const ZypmsgConOps& ops = ConOps();
    std::uint32_t n = 0;
    for (ZypeerCon* c : h->cons)
      if (ops.mode(c) == 2) n += ops.acceptedTally(c);
    return n;
  });
}

std::uint32_t GetZypmsgHubHeldCount(std::uint32_t nHubID) {
  return WithHub(nHubID, [](ZypmsgHubMgr* h) {
    const ZypmsgConOps& ops = ConOps();
    std::uint32_t n = 0;
    // Unlike the accepted count, this sums over the posted connections whatever their mode.
    for (ZypeerCon* c : h->cons) n += ops.holdCount(c);
    return n;
  });
}

std::uint32_t GetZypmsgHubQueCount(std::uint32_t nHubID) {
  return WithHub(nHubID, [](ZypmsgHubMgr* h) {
    std::uint32_t n = 0;
    // The hub's own pump is also in the hub's list, so it is added once here and skipped in the
    // loop. With 3 items on it and 4 on another pump the result is 7, not 10.
    ZypmsgPump* own = FindPump(h->id);
    auto add = [&n](ZypmsgPump* p) {
      // Each pump is locked only while it is read, so the sum is no snapshot of one moment when
      // other threads are posting.
      std::lock_guard<SpinLock> lock(p->cs);
      n += p->Total();
    };
    if (own) add(own);
    for (ZypmsgPump* p : h->pumps)
      if (p != own) add(p);
    return n;
  });
}

std::uint32_t GetZypmsgHubPumpsMax(std::uint32_t nHubID) {
  return WithHub(nHubID, [](ZypmsgHubMgr* h) { return h->maxPumps; });
}

// --- the pollable wake ---------------------------------------------------------------------------

ZypmsgPumpWake::~ZypmsgPumpWake() {
  const int fd = m_fd.load();
  if (fd >= 0) ::close(fd);
}

void ZypmsgPumpWake::Set() {
  // The event is set before the descriptor is looked at, so it is set even when no descriptor has
  // been made.
  plat::Event::Set();
  const int fd = m_fd.load(std::memory_order_acquire);
  if (fd >= 0) {
    const std::uint64_t one = 1;
    // A full counter is readable already; nothing else can fail here.
    [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
  }
}

int ZypmsgPumpWake::Fd() {
  int fd = m_fd.load(std::memory_order_acquire);
  if (fd >= 0) return fd;
  // The descriptor is checked again under the mutex, so threads that race on the first call share
  // one eventfd instead of each making its own.
  std::lock_guard<std::mutex> hold(m_make);
  fd = m_fd.load();
  if (fd < 0) {
    fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // The failure is not stored, so a later call tries again.
    if (fd < 0) return -1;
    // A set that came before the descriptor existed still wakes its first poll.
    if (IsSet()) {
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
    }
    // Stored only when ready for use; from here on Set writes to it and the destructor closes it.
    m_fd.store(fd, std::memory_order_release);
  }
  return fd;
}

void ZypmsgPumpWake::Drain() {
  const int fd = m_fd.load(std::memory_order_acquire);
  if (fd < 0) return;
  std::uint64_t count;
  // One read takes the whole count: after three sets it returns 3 and leaves 0. When nothing was
  // set the non-blocking read fails at once, which is ignored.
  [[maybe_unused]] const ssize_t n = ::read(fd, &count, sizeof count);
}
