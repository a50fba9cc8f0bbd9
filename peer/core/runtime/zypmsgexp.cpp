// The explorer pump context of a hub, its connection list and registry, posting and swaps between
// the explorer and its hub, the registry reports and the queries that post them.
#include "peer/core/runtime/zypmsgexp.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>

#include "peer/connections/zypeercon.h"
#include "peer/core/runtime/zypmsgrt_internal.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/core/zypeermsg.h"
#include "peer/core/zypeertarget.h"

using namespace zypmsg;
using namespace zypmsg::detail;

namespace {

// Only builds the event; callers add parameters and throw it. The module goes through "%s" so that
// a percent sign in it isn't read as a format.
Zypevent* Error(const wchar_t* module) { return Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", module); }

// Accepts a null connection and then gives an empty address, so error paths can use it without a
// check.
QevmsgField ExpConParams(ZypeerCon* con) {
  return QevmsgField(L"pCon", QevmsgData(con ? con->GetZypaddress().c_str() : L""));
}

// The explorer pump `id` (0 = the calling thread's) and its hub; caller holds the hub-registry
// lock and the pump-registry lock.
ZypmsgHubMgr* ExplorerHub(std::uint32_t id, const wchar_t* module, const wchar_t* paramName, ZypeerCon* con) {
  // The event parameter keeps the id as passed, while the message text shows the resolved thread.
  // A call with 0 on thread 41 therefore reports parameter 0 and ThreadID=41.
  const std::uint32_t pumpId = id ? id : plat::thread_id();
  ZypmsgPump* p = FindPump(pumpId);
  if (!p || !p->explorer) {
    Zypevent* ev = Error(module)->SetFParam(paramName, QevmsgData(id));
    if (con) ev->SetFParam(L"pCon", ExpConParams(con));
    throw ev->Message(L"ThreadID=%i has no Zypexpump context", static_cast<int>(pumpId));
  }
  ZypmsgHubMgr* h = FindHub(p->hubId);
  if (!h) throw Error(module)->Message(L"nHubID=%i has no ZypmsgHub context", static_cast<int>(p->hubId));
  return h;
}

// The calling thread's explorer pump, for the queries; caller holds the pump-registry lock.
ZypmsgPump* CallingExplorer() {
  // Pump ids are thread ids, so the lookup by the current thread finds its own pump. An ordinary
  // pump gives null just as a missing one does.
  ZypmsgPump* p = FindPump(plat::thread_id());
  return p && p->explorer ? p : nullptr;
}

// Queues a report on the explorer pump of hub `hubId` as an explorer message item. Takes the
// message.
void PostReport(std::uint32_t hubId, ZypeerMsg* msg, const wchar_t* dest) {
  // Owns the message from the first line, so any throw before own.release() frees it. Callers must
  // not touch or delete the message after the call, whether it succeeds or throws.
  std::unique_ptr<ZypeerMsg> own(msg);
  Runtime& r = rt();
  CsGuard hg(r.hubLock);
  ZypmsgHubMgr* h = FindHub(hubId);
  if (!h) throw Error(L"PostZypexp")->Message(L"nHubID=%i has no ZypmsgHub context", static_cast<int>(hubId));
  msg->SetSource(h->addr.c_wstr());
  // A null or empty dest leaves the destination that the message already has.
  if (dest && *dest) msg->SetDestin(dest);
  SharedGuard g(r.pumpLock);
  ZypmsgPump* p = h->explorerPump;
  if (!p) throw Error(L"PostZypexp")->Message(L"nHubID=%i has no Zypexplorer context", static_cast<int>(hubId));
  // The place in the shared item budget is taken before the item is made, and this step can throw.
  // Until then neither the posted mark nor the queue has changed.
  BudgetTake(L"PostZypexp", L"Refer PumpZypmsg()");
  ZypeerMsg_SetPosted(msg, true);
  Zypmsg* item = MakeTakenItem();
  // The sum marks the item as an explorer message. SwapZypexpContext tests for exactly this value
  // when it hands the message to the hub.
  item->kind = kKindMsg + kKindExplorer;
  item->msg = own.release();
  item->target = p->target;
  // The pump's own lock is taken before the registry lock is let go, so there is no moment at
  // which the pump is held by neither. Keep this order when changing the code.
  std::lock_guard<SpinLock> lock(p->cs);
  g.Release();
  QueueItem(p, item, false);
}

// Returns an empty string on failure, and ReportHub then leaves the field out. The buffer has one
// byte beyond HOST_NAME_MAX, and that byte is forced to zero because gethostname need not
// terminate a name it cuts short.
std::wstring HostName() {
  char host[HOST_NAME_MAX + 1] = {};
  if (gethostname(host, sizeof host) != 0) return std::wstring();
  host[HOST_NAME_MAX] = 0;
  return std::wstring(host, host + std::strlen(host));  // host names are ASCII
}

// Follows the Linux link to the running binary and keeps just the file name, cut to 260
// characters. An unreadable link gives an empty string rather than an exception, thanks to the
// error_code overload.
std::wstring ExecutableName() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::wstring();
  std::wstring name = exe.filename().wstring();
  if (name.size() > 260) name.resize(260);
  return name;
}

// The connection as a tree named by its address.
QevmsgField ConTree(ZypeerCon* c) {
  const std::wstring& addr = c->GetZypaddress();
  QevmsgField tree(addr.empty() ? L"{ZypeerCon}" : addr.c_str(), QevmsgData(L"{ZypeerCon}"));
  QevmsgField_SERIALISE(tree, L"Zypaddr", QevmsgData(addr.c_str()), 1, L"Connection address");
  QevmsgField_SERIALISE(tree, L"Mode", QevmsgData(static_cast<std::int32_t>(c->GetMode())), 1,
                        L"1 connect, 2 service, 3 accepted");
  QevmsgField_SERIALISE(tree, L"State", QevmsgData(c->GetState(0xFFFFFFFFu)), 1, L"Connection state bits");
  QevmsgField_SERIALISE(tree, L"Queued", QevmsgData(static_cast<std::uint32_t>(c->GetZypeerMsgCount())), 1,
                        L"Messages waiting to be sent");
  QevmsgField_SERIALISE(tree, L"Throttled", QevmsgData(c->GetRecvThrottleCount()), 1,
                        L"Backpressure holds applied to the connection");
  return tree;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The explorer pump context
// ---------------------------------------------------------------------------------------------

std::uint32_t CreateZypexpump(std::uint32_t nHubID, ZypeerTarget* target) {
  // Both registry locks are held to the end, hub registry first, so the checks and the
  // registration form one step and two threads can't both become the explorer of one hub. Other
  // functions here take the locks in the same order; reversing it could deadlock.
  Runtime& r = rt();
  CsGuard hg(r.hubLock);
  ExclusiveGuard pg(r.pumpLock);
  const std::uint32_t me = plat::thread_id();
  // Leaves by throwing, so the checks below need no return after it. The format takes one integer.
  auto fail = [&](const wchar_t* fmt, std::uint32_t value) {
    throw Error(L"CreateZypexpump")
        ->Module_(L"%s(nHubID=%i,pTarget)", L"CreateZypexpump", static_cast<int>(nHubID))
        ->Message(fmt, static_cast<int>(value));
  };
  // A thread can carry one pump context, because the registry is keyed by thread id. A hub's own
  // thread is refused here as well.
  if (FindPump(me))
    throw Error(L"CreateZypexpump")
        ->SetFParam(L"nHubID", QevmsgData(nHubID))
        ->Message(L"ThreadID=%i already has ZypmsgPump context", static_cast<int>(me));
  ZypmsgHubMgr* h = FindHub(nHubID);
  if (!h) fail(L"Nominated nHubID=%i does not exist", nHubID);
  if (h->explorerPump) fail(L"Nominated nHubID=%i already has Zypexplorer context", nHubID);
  // The explorer counts towards the hub's pump limit like any other entry in h->pumps. With
  // maxPumps at 15 and 15 pumps present, the hub can't get an explorer.
  if (h->pumps.size() >= h->maxPumps) fail(L"Attempt to exceed configured pump limit (%i) for hub", h->maxPumps);
  auto p = std::make_unique<ZypmsgPump>();
  p->hubId = nHubID;
  // Pump id and thread id are the same number, which is what lets FindPump(plat::thread_id()) find
  // the caller's pump throughout this code.
  p->pumpId = me;
  p->threadId = me;
  p->hub = h;
  p->target = target;
  p->explorer = true;
  p->event = std::make_unique<ZypmsgPumpWake>();
  p->wake = std::make_unique<plat::Overlapped>();
  p->addr = L"Expump";
  p->name = L"Expump";
  p->func = L"Anon";
  try {
    // The port is created before the pump enters any list, so if this fails the unique_ptr frees
    // the pump and the hub is unchanged.
    p->port = std::make_unique<plat::CompletionPort>(8);
  } catch (const std::exception&) {
    throw Error(L"CreateZypexpump")
        ->SetFParam(L"nHubID", QevmsgData(nHubID))
        ->Message(L"CreateIoCompletionPort() failed")
        ->Advice(L"Internal (SNHappen), Zypexpump terminating")
        ->HResult(static_cast<HRESULT>(errno));
  }
  // From here the registry holds the raw pointer, and CloseZypexpump gives it to DestroyPump. The
  // three entries below belong together and are undone together.
  ZypmsgPump* raw = p.release();
  h->pumps.push_back(raw);
  h->explorerPump = raw;
  r.pumps[me] = raw;
  r.pumpGen.fetch_add(1, std::memory_order_relaxed);
  return me;
}

// Returns 1 after a full close and 0 when the thread has no pump or the pump's hub is gone; in the
// second case the pump is still destroyed. It must run on the thread that owns the pump, since the
// lookup uses the current thread id.
int CloseZypexpump() {
  Runtime& r = rt();
  CsGuard hg(r.hubLock);
  ExclusiveGuard pg(r.pumpLock);
  ZypmsgPump* p = FindPump(plat::thread_id());
  if (!p) return 0;
  // A hub's own pump carries the hub's id, so equality means the caller is the hub thread, which
  // has to close through CloseZypmsgHub().
  if (p->hubId == p->pumpId)
    throw Error(L"CloseZypexpump")->Message(L"Invalid operation from ZypmsgHub context")->Advice(L"Refer CloseZypmsgHub()");
  ZypmsgHubMgr* h = FindHub(p->hubId);
  if (!h) {
    DestroyPump(p);
    return 0;
  }
  const ZypmsgConOps& ops = ConOps();
  // Works on a copy because the loop below removes entries from h->explorerCons. The extra
  // reference on each connection keeps it alive through destroy and drop until the final release.
  std::vector<ZypeerCon*> held(h->explorerCons.begin(), h->explorerCons.end());
  for (ZypeerCon* c : held) ops.addRef(c);
  for (ZypeerCon* c : held) {
    ops.destroy(c);
    ops.drop(c, nullptr);
    h->explorerCons.remove(c);
    r.explorerCons.erase(c);
    // PostZypexpCon set the id to the address of the list entry, which the remove above has just
    // freed, so the id is cleared with it.
    ops.setConId(c, 0);
  }
  // Completions still queued on the explorer's own port hold references: give them back.
  if (p->port) {
    plat::Completion comp;
    // A timeout of 0 takes what is queued and stops as soon as nothing is left. The pump's own
    // wake record belongs to no connection and is skipped; otherwise the key is the connection
    // pointer, or the owner is looked up from the record when the key is 0.
    while (p->port->Get(comp, 0) == plat::GetResult::Completion) {
      if (comp.record == p->wake.get()) continue;
      ZypeerCon* c = comp.key ? reinterpret_cast<ZypeerCon*>(comp.key) : ops.conOfOverlapped(comp.record);
      if (c) ops.drainOverlapped(c, comp.record);
    }
  }
  // The hub's pointers to the pump go before the pump does, so nobody who takes the locks
  // afterwards can reach a destroyed pump through the hub.
  if (h->explorerPump == p) h->explorerPump = nullptr;
  std::erase(h->pumps, p);
  DestroyPump(p);
  pg.Release();
  hg.Release();
  // Released last: a final release unposts, which takes the registry locks again.
  for (ZypeerCon* c : held) ops.release(c);
  return 1;
}

// Takes ownership of the message and returns null on success. A failure throws, and the message is
// freed during unwinding, except when it was already posted. A null message is ignored.
ZypeerMsg* PostZypexp(ZypeerMsg* msg, std::uint32_t nPumpID, bool bPrepend) {
  if (!msg) return nullptr;
  std::unique_ptr<ZypeerMsg> own(msg);
  // The message's parameters are copied into the event before the throw, because unwinding then
  // destroys the message through own.
  auto fail = [&](Zypevent* ev) {
    ev->SetFParam(L"pMsg", msg->SetZypeventFParams())
        ->SetFParam(L"nPumpID", QevmsgData(nPumpID))
        ->SetFParam(L"bPrepend", QevmsgData(static_cast<std::int32_t>(bPrepend ? 1 : 0)));
    throw ev;
  };
  Runtime& r = rt();
  SharedGuard g(r.pumpLock);
  ZypmsgPump* p = FindPump(nPumpID);
  if (!p || !p->explorer) {
    g.Release();
    fail(Error(L"PostZypexp")
             ->Message(L"ZypexpumpID=%i not started", static_cast<int>(nPumpID))
             ->Advice(L"Refer CreateZypexpump() for further details"));
  }
  // A thread without a pump may post to any explorer. A thread that has one must belong to the
  // same hub, and the explorer's hub is read from its hubId.
  ZypmsgPump* caller = FindPump(plat::thread_id());
  if (caller && caller->hubId != p->hubId) {
    // Both ids are copied while the lock is held, because the pumps may be gone once it is
    // released.
    const std::uint32_t from = caller->hubId, to = p->hubId;
    g.Release();
    fail(Error(L"PostZypexp")->Message(L"Attempt to swap PostZypmsg across ZypmsgHub contexts(%i to %i)",
                                      static_cast<int>(from), static_cast<int>(to)));
  }
  // A posted message belongs to the queue that holds it. Freeing it here would leave that queue
  // with a dangling pointer, so ownership is dropped before the throw, and the event carries no
  // message parameters.
  if (ZypeerMsg_IsPosted(msg)) {
    own.release();  // still held by the queue that has it
    g.Release();
    throw Error(L"PostZypexp")->Message(L"Attempt to re-post a posted ZypeerMsg")->HResult(static_cast<HRESULT>(kErrFull));
  }
  // The last check that can refuse the post, so the refusals above don't use up a place in the
  // budget.
  if (!BudgetTryTake()) {
    g.Release();
    fail(Error(L"PostZypexp")
             ->Message(L"Zypmsg pump is full, %lu entries", static_cast<unsigned long>(kBudgetMax))
             ->Advice(L"Refer PumpZypmsg()")
             ->HResult(static_cast<HRESULT>(kErrFull)));
  }
  ZypeerMsg_SetPosted(msg, true);
  Zypmsg* item = MakeTakenItem();
  const wchar_t* src = msg->GetSource();
  item->More().text = src ? src : L"";
  // Queued as a plain message, unlike the reports, so the kind needs no change if
  // SwapZypexpContext later moves it to the hub.
  item->kind = kKindMsg;
  item->msg = own.release();
  item->target = p->target;
  std::lock_guard<SpinLock> lock(p->cs);
  g.Release();
  QueueItem(p, item, bPrepend);
  return nullptr;
}

// Moves the item in hand from the explorer to its hub, or from another pump of the hub to the
// explorer; the direction follows from the calling pump. The locked block checks and picks the
// receiver, and SwapZypmsgContext then does the switch. It is valid only inside a handler, while
// p->current is set.
int SwapZypexpContext(ZypeerMsg* msg) {
  const std::uint32_t me = plat::thread_id();
  ZypeerTarget* to = nullptr;
  std::uint32_t toPump = 0;
  {
    Runtime& r = rt();
    CsGuard hg(r.hubLock);
    SharedGuard g(r.pumpLock);
    ZypmsgPump* p = FindPump(me);
    if (!p || !p->current)
      throw Error(L"SwapZypexpContext")
          ->Message(L"Non Zypeer map handler context")
          ->Advice(L"Reference from ZypeerCON, ZypeerSYS or ZypeerMSG_MAP handlers only");
    std::lock_guard<SpinLock> lock(p->cs);
    // A swap already under way on this pump means the handler called again instead of returning
    // after the first call.
    if (p->swap)
      throw Error(L"SwapZypexpContext")
          ->Message(L"Recursive context swaps attempted")
          ->Advice(L"SwapZypexpContext() has not returned immediately");
    // Only the message in hand can change threads.
    if (msg && p->current->msg != msg)
      throw Error(L"SwapZypexpContext")
          ->Message(L"Attempt to swap non-active ZypeerMsg")
          ->Advice(L"SwapZypexpContext() can only be applied to ZypeerMsg passed to handler");
    ZypmsgHubMgr* h = FindHub(p->hubId);
    if (p->explorer) {
      // The hub's pump is registered under the hub's own id, so the hub id doubles as the pump id
      // to look up.
      ZypmsgPump* own = h ? FindPump(h->id) : nullptr;
      if (!own) throw Error(L"SwapZypexpContext")->Message(L"Hub has no ZypmsgHub context");
      to = h->target;
      toPump = own->pumpId;
      // On the hub it is an ordinary message again, routed by its destination.
      if (p->current->kind == kKindMsg + kKindExplorer) p->current->kind = kKindMsg;
    } else {
      ZypmsgPump* ex = h ? h->explorerPump : nullptr;
      if (!ex) throw Error(L"SwapZypexpContext")->Message(L"Hub has no Zypexpump context");
      to = ex->target;
      toPump = ex->pumpId;
    }
    // The swap keeps the item's target: it is the receiving side's default target.
    p->current->target = to;
  }
  // Called after the block has released the two registry locks and the pump's lock, so the switch
  // starts with none of them held by this function.
  return SwapZypmsgContext(to, toPump, nullptr, nullptr, nullptr, 0);
}

// ---------------------------------------------------------------------------------------------
// The explorer-connection list and registry
// ---------------------------------------------------------------------------------------------

void PostZypexpCon(std::uint32_t nExpumpID, ZypeerCon* con) {
  // Adds the connection to the explorer's hub, under the calling thread's pump when the id is 0.
  // On a thrown Zypevent a non-null connection is destroyed before the event goes on, so the
  // caller must not go on using it.
  Runtime& r = rt();
  const ZypmsgConOps& ops = ConOps();
  try {
    CsGuard hg(r.hubLock);
    SharedGuard pg(r.pumpLock);
    ZypmsgHubMgr* h = ExplorerHub(nExpumpID, L"PostZypexpCon", L"nExpumpID", con);
    // A connection can be in the explorer registry or in the ordinary one, not in both, and in
    // either just once.
    if (r.explorerCons.count(con) || r.postedCons.count(con))
      throw Error(L"PostZypexpCon")
          ->Module_(L"%s(nHubID=%i,pZypmsgCon)", L"PostZypexpCon", static_cast<int>(h->id))
          ->Message(L"ZypexpCon object already posted");
    for (ZypeerCon* c : h->explorerCons)
      if (c == con) return;
    r.explorerCons[con] = h->id;
    h->explorerCons.push_back(con);
    // The id is the address of the list's own entry, not of the connection. That needs a container
    // whose entries stay put while others are added or removed; a vector would break it.
    ops.setConId(con, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&h->explorerCons.back())));
  } catch (Zypevent*) {
    if (con) ops.destroy(con);
    throw;
  }
}

// With a null con it returns the number of connections. Otherwise *con is a cursor: for a list of
// A and B, null gives A and 1, A gives B and 1, and B gives null and 0. No reference is taken, and
// the locks end with the call; HoldZypexpCons is the variant that keeps the connections alive.
int EnumZypexpCon(std::uint32_t nExpumpID, ZypeerCon** con) {
  Runtime& r = rt();
  CsGuard hg(r.hubLock);
  SharedGuard pg(r.pumpLock);
  ZypmsgHubMgr* h = ExplorerHub(nExpumpID, L"EnumZypexpCon", L"nExpumpID", nullptr);
  auto& list = h->explorerCons;
  if (!con) return static_cast<int>(list.size());
  if (list.empty()) {
    *con = nullptr;
    return 0;
  }
  if (!*con) {
    *con = list.front();
    return 1;
  }
  // The position is found again from the pointer on each call. If that connection has left the
  // list meanwhile, the search finds nothing and the enumeration ends with null and 0.
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (*it == *con) {
      if (++it == list.end()) break;
      *con = *it;
      return 1;
    }
  }
  *con = nullptr;
  return 0;
}

// Returns a snapshot with one reference taken on each connection, which the caller has to release.
// Releasing should happen outside the registry locks, since a final release takes them again.
std::vector<ZypeerCon*> HoldZypexpCons(std::uint32_t nExpumpID) {
  Runtime& r = rt();
  const ZypmsgConOps& ops = ConOps();
  CsGuard hg(r.hubLock);
  SharedGuard pg(r.pumpLock);
  ZypmsgHubMgr* h = ExplorerHub(nExpumpID, L"HoldZypexpCons", L"nExpumpID", nullptr);
  std::vector<ZypeerCon*> held;
  held.reserve(h->explorerCons.size());
  for (ZypeerCon* c : h->explorerCons) {
    // Where the table offers tryAddRef, a connection that refuses the reference is left out, so
    // the result can be shorter than the list.
    if (ops.tryAddRef) {
      if (!ops.tryAddRef(c)) continue;
    } else {
      ops.addRef(c);
    }
    held.push_back(c);
  }
  return held;
}

// ---------------------------------------------------------------------------------------------
// Reports
// ---------------------------------------------------------------------------------------------

namespace {

// The hub target serialises itself outside the registry locks: it takes its own lock, which
// comes before them.
void ReportHub(std::uint32_t hubId, ZypeerTarget* hubTarget, const wchar_t* dest) {
  auto* msg = new ZypeerMsg(L"ZypexpumpHub");
  QevmsgField data = msg->r_datn();
  const std::wstring host = HostName();
  if (!host.empty())
    QevmsgField_SERIALISE(data, L"Machine", QevmsgData(host.c_str(), hvx::kWText2), 1,
                          L"Name of machine on which Hub is running");
  const std::wstring exe = ExecutableName();
  if (!exe.empty())
    QevmsgField_SERIALISE(data, L"Executable", QevmsgData(exe.c_str(), hvx::kWText2), 1,
                          L"Name of Module in which the Hub running");
  try {
    if (hubTarget) data.r_Desc().PushBack(hubTarget->Serialise(L"", false));
  } catch (Zypevent*) {
    // The message is still a raw pointer here; PostReport takes it over only below, so a failing
    // serialisation has to free it.
    delete msg;
    throw;
  }
  PostReport(hubId, msg, dest);
}

// Reads the pump's fields directly, so the caller must hold the registry locks, as PostReports
// does while it builds. The id is in the message body as well as in the tree, so a receiver can
// match a pump without reading the tree.
ZypeerMsg* PmpReport(ZypmsgPump* p, int access) {
  auto* msg = new ZypeerMsg(L"ZypexpumpPmp");
  QevmsgField data = msg->r_datn();
  data.SetData(QevmsgData(p->pumpId));
  QevmsgField pump(p->name.empty() ? L"{ZypmsgPump}" : p->name.c_str(), QevmsgData(p->pumpId));
  QevmsgField_SERIALISE(pump, L"PumpID", QevmsgData(p->pumpId), access, L"Pump identification");
  QevmsgField_SERIALISE(pump, L"Function", QevmsgData(p->func.c_str(), hvx::kWText2), access, L"Operational function");
  QevmsgField_SERIALISE(pump, L"Class", QevmsgData(L"ZypeerCon", hvx::kWText2), access,
                        L"Encapsulating connection class name");
  data.r_Desc().PushBack(pump);
  return msg;
}

ZypeerMsg* ConReport(ZypeerCon* c) {
  auto* msg = new ZypeerMsg(L"ZypexpumpCon");
  QevmsgField data = msg->r_datn();
  const std::uint64_t id = c->GetZypconID();
  // The body value carries the connection id, which the fan-out filters by.
  data.SetData(QevmsgData(static_cast<std::int32_t>(id)));
  // PushBack returns the field inside the message, so the attributes land on the stored tree and
  // not on the temporary.
  QevmsgField tree = data.r_Desc().PushBack(ConTree(c));
  tree.r_Attr().PushBack(L"ConID", QevmsgData(id));
  tree.r_Attr().PushBack(L"ConMode", QevmsgData(static_cast<std::int32_t>(c->GetMode())));
  tree.r_Attr().PushBack(L"Zypaddr", QevmsgData(c->GetZypaddress().c_str(), hvx::kWText2));
  return msg;
}

// Builds the reports under the hub-registry lock (the lists may change meanwhile) and posts them
// once it is left.
template <typename F>
void PostReports(std::uint32_t hubId, const wchar_t* dest, F build) {
  // A hub that no longer exists produces no reports and no error. The locks end with the inner
  // block, because PostReport takes them itself for each message.
  std::vector<ZypeerMsg*> msgs;
  {
    Runtime& r = rt();
    CsGuard hg(r.hubLock);
    ZypmsgHubMgr* h = FindHub(hubId);
    if (!h) return;
    SharedGuard g(r.pumpLock);
    build(h, msgs);
  }
  for (std::size_t i = 0; i < msgs.size(); ++i) {
    try {
      PostReport(hubId, msgs[i], dest);
    } catch (Zypevent*) {
      // PostReport has already taken the failing message, so only the ones after it are freed. If
      // the second of three fails, the first stays queued, PostReport frees the second, and this
      // loop deletes the third.
      for (std::size_t j = i + 1; j < msgs.size(); ++j) delete msgs[j];
      throw;
    }
  }
}

}  // namespace

void ZypexpReportHub(std::uint32_t nHubID, const wchar_t* lpszDestin) {
  // The target is read under the lock but serialised after it, so it has to stay alive until
  // ReportHub returns.
  ZypeerTarget* target = nullptr;
  {
    Runtime& r = rt();
    CsGuard hg(r.hubLock);
    ZypmsgHubMgr* h = FindHub(nHubID);
    if (!h) throw Error(L"ZypexpReportHub")->Message(L"nHubID=%i has no ZypmsgHub context", static_cast<int>(nHubID));
    target = h->target;
  }
  ReportHub(nHubID, target, lpszDestin);
}

void ZypexpReportPmp(std::uint32_t nHubID, std::uint32_t nPumpID, const wchar_t* lpszDestin, int access) {
  // An id that matches no pump of the hub leaves the list empty, so nothing is posted and nothing
  // is thrown.
  PostReports(nHubID, lpszDestin, [&](ZypmsgHubMgr* h, std::vector<ZypeerMsg*>& out) {
    for (ZypmsgPump* p : h->pumps)
      if (p->pumpId == nPumpID) out.push_back(PmpReport(p, access));
  });
}

// A null connection is ignored. The report is built before any registry lock is taken, so the
// caller must keep the connection alive for the call.
void ZypexpReportCon(std::uint32_t nHubID, ZypeerCon* con, const wchar_t* lpszDestin) {
  if (!con) return;
  PostReport(nHubID, ConReport(con), lpszDestin);
}

// ---------------------------------------------------------------------------------------------
// Queries and the registration mask
// ---------------------------------------------------------------------------------------------

namespace {
// The hub of the calling thread's explorer pump (0 when it has none) and the hub's target.
std::uint32_t CallingExplorerHub(ZypeerTarget** hubTarget = nullptr) {
  // The target pointer is written only on success, so callers must test the returned id first. A
  // result of 0 also covers a pump whose hub has gone.
  Runtime& r = rt();
  CsGuard hg(r.hubLock);
  SharedGuard g(r.pumpLock);
  ZypmsgPump* p = CallingExplorer();
  ZypmsgHubMgr* h = p ? FindHub(p->hubId) : nullptr;
  if (!h) return 0;
  if (hubTarget) *hubTarget = h->target;
  return h->id;
}
}  // namespace

int QueryZypmsgExp_Hub(const wchar_t* lpszDestin, bool bRegister) {
  ZypeerTarget* target = nullptr;
  const std::uint32_t hub = CallingExplorerHub(&target);
  if (!hub)
    throw Error(L"QueryZypmsgExp_Hub")
        ->SetFParam(L"lpszDestin", QevmsgData(lpszDestin ? lpszDestin : L""))
        ->SetFParam(L"bRegister", QevmsgData(static_cast<std::int32_t>(bRegister ? 1 : 0)))
        ->Message(L"ThreadID=%i has no Zypexplorer context", static_cast<int>(plat::thread_id()))
        ->Advice(L"Only valid from context of Zypexplorer pump, refer CreateZypmsgExp() for further details");
  // The report goes to the calling thread's own explorer pump, so it arrives when that thread next
  // pumps and not during this call.
  ReportHub(hub, target, lpszDestin);
  return 1;
}

int QueryZypmsgExp_Pmp(std::uint32_t nPumpID, const wchar_t* lpszDestin, bool bVerbose) {
  const std::uint32_t hub = CallingExplorerHub();
  if (!hub)
    throw Error(L"QueryZypmsgExp_Pmp")
        ->SetFParam(L"nPumpID", QevmsgData(nPumpID))
        ->SetFParam(L"lpszDestin", QevmsgData(lpszDestin ? lpszDestin : L""))
        ->SetFParam(L"bVerbose", QevmsgData(static_cast<std::int32_t>(bVerbose ? 1 : 0)))
        ->Message(L"ThreadID=%i has no ZypmsgHub or Zypexplorer context", static_cast<int>(plat::thread_id()))
        ->Advice(L"Only valid from context of Zypexplorer pump, ");
  // An id of 0 selects every pump, so a hub with three pumps yields three reports, the explorer's
  // own among them because it is also in h->pumps. bVerbose becomes the access value 1 or 0 on the
  // report's fields.
  PostReports(hub, lpszDestin, [&](ZypmsgHubMgr* h, std::vector<ZypeerMsg*>& out) {
    for (ZypmsgPump* p : h->pumps)
      if (nPumpID == 0 || p->pumpId == nPumpID) out.push_back(PmpReport(p, bVerbose ? 1 : 0));
  });
  return 1;
}

int QueryZypmsgExp_Con(std::int32_t nZypconID, const wchar_t* lpszDestin, bool bVerbose) {
  const std::uint32_t hub = CallingExplorerHub();
  if (!hub)
    throw Error(L"QueryZypmsgExp_Con")
        ->SetFParam(L"nZypconID", QevmsgData(nZypconID))
        ->SetFParam(L"lpszDestin", QevmsgData(lpszDestin ? lpszDestin : L""))
        ->SetFParam(L"bVerbose", QevmsgData(static_cast<std::int32_t>(bVerbose ? 1 : 0)))
        ->Message(L"ThreadID=%i has no Zypexplorer context", static_cast<int>(plat::thread_id()))
        ->Advice(L"Only valid from context of Zypexplorer pump, refer CreateZypmsgExp() for further details");
  // Every connection of the hub (not the explorer's own): the id selects nothing.
  PostReports(hub, lpszDestin, [&](ZypmsgHubMgr* h, std::vector<ZypeerMsg*>& out) {
    for (ZypeerCon* c : h->cons) out.push_back(ConReport(c));
  });
  return 1;
}

// Sets or clears bits in the calling explorer's mask and returns the result. With 5 stored,
// clearing 4 returns 1; passing 0 changes nothing and so reads the current mask.
std::uint32_t RegisterZypexpump(std::uint32_t dwMask, bool bRegister) {
  Runtime& r = rt();
  SharedGuard g(r.pumpLock);
  ZypmsgPump* p = CallingExplorer();
  if (!p) {
    g.Release();
    throw Error(L"RegisterZypexpump")
        ->SetFParam(L"dwMask", QevmsgData(dwMask))
        ->SetFParam(L"bRegister", QevmsgData(static_cast<std::int32_t>(bRegister ? 1 : 0)))
        ->Message(L"ThreadID=%i has no Zypexplorer context", static_cast<int>(plat::thread_id()))
        ->Advice(L"Only valid from context of Zypexpump, refer CreateZypexpump() for further details");
  }
  // The registry lock is only shared here, so the pump's own lock is what guards the change to the
  // mask.
  std::lock_guard<SpinLock> lock(p->cs);
  if (bRegister)
    p->regMask |= dwMask;
  else
    p->regMask &= ~dwMask;
  return p->regMask;
}
