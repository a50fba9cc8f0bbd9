// Context swaps: the swap record, its request and execution, the window entry point, and the
// target operations the runtime's dispatch calls.
#include "peer/core/runtime/zypmsgswap.h"

#include <cwchar>
#include <mutex>
#include <unordered_set>

#include "peer/core/runtime/zypmsgrt_internal.h"
#include "peer/core/runtime/zypmsgswap_internal.h"
#include "peer/core/zypeerhub.h"
#include "peer/core/zypeermsg.h"
#include "peer/core/zypeertarget.h"
#include "platform/msgsink.h"

using namespace zypmsg;
using namespace zypmsg::detail;

namespace {

struct SwapRecord {
  HWND window = nullptr;
  UINT message = 0;
  std::uint32_t pumpId = 0;
  ZypeerTarget* target = nullptr;
  ZypeerCon* con = nullptr;
  ZypeerMsg* msg = nullptr;
};

std::atomic<std::uint32_t> g_uiThread{0};

// Items posted to a window and not yet drained: a target destroyed meanwhile is cleared from them.
struct WindowItems {
  std::mutex m;
  std::unordered_set<Zypmsg*> items;
};
WindowItems& InFlight() {
  static WindowItems* w = new WindowItems;
  return *w;
}

[[noreturn]] void Throw(const wchar_t* module, const wchar_t* message, const wchar_t* advice) {
  Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
  ev->Module_(L"%s", module);
  ev->Message(L"%s", message);
  if (advice) ev->Advice(L"%s", advice);
  throw ev;
}

// A thread swaps one message at a time: the record it used is kept for its next swap, so that a
// route to a link costs no allocation a message.
// A plain pointer (a thread-local with a destructor passes a guard at each use); the reaper, made
// when a thread first keeps a record, frees it as the thread ends.
thread_local SwapRecord* t_spareSwap __attribute__((tls_model("initial-exec"))) = nullptr;
thread_local bool t_spareGone __attribute__((tls_model("initial-exec"))) = false;
thread_local bool t_spareArmed __attribute__((tls_model("initial-exec"))) = false;
struct SpareReaper {
  bool armed = false;
  ~SpareReaper() {
    delete t_spareSwap;
    t_spareSwap = nullptr;
    t_spareGone = true;
  }
};
thread_local SpareReaper t_spareReaper;

SwapRecord* MakeSwap(const SwapRecord& from) {
  SwapRecord* rec = t_spareSwap;
  if (rec == nullptr) return new SwapRecord(from);
  t_spareSwap = nullptr;
  *rec = from;
  return rec;
}

struct FreeSwap {
  void operator()(SwapRecord* rec) const {
    if (t_spareSwap != nullptr || t_spareGone) {
      delete rec;
      return;
    }
    if (!t_spareArmed) {
      t_spareReaper.armed = true;  // makes the reaper
      t_spareArmed = true;
    }
    t_spareSwap = rec;
  }
};
using SwapHold = std::unique_ptr<SwapRecord, FreeSwap>;

SwapRecord* TakeSwap(ZypmsgPump* p) {
  std::lock_guard<SpinLock> lock(p->cs);
  auto* rec = static_cast<SwapRecord*>(p->swap);
  p->swap = nullptr;
  return rec;
}

}  // namespace

namespace zypmsg::detail {

SwapOutcome ExecuteSwap(ZypmsgPump* p, Zypmsg* item) {
  SwapHold rec(TakeSwap(p));
  if (!rec) Throw(L"DispatchZypmsg", L"SwapContextZypmsg() ", L"Reference from ZypeerCON, ZypeerSYS or ZypeerMSG_MAP handlers only");
  if (rec->target) rec->target->AssertValid();

  if (rec->window) {
    item->target = rec->target;
    if (item->Con()) item->setEventOnRelease = true;
    {
      std::lock_guard<std::mutex> lock(InFlight().m);
      InFlight().items.insert(item);
    }
    // A window that goes with the item still queued releases it: every window a swap reaches,
    // whatever else its own queue holds.
    if (plat::PostMessageReleased(rec->window, rec->message, reinterpret_cast<WPARAM>(item), 0,
                                  [](const MSG& m) { CWnd_DiscardZypeerTarget(m.wParam); }))
      return SwapOutcome::HandedOn;
    // The window is gone: nobody will ever drain the item, so it is released here (with its
    // message, connection reference and budget share) and the loss is reported.
    {
      std::lock_guard<std::mutex> lock(InFlight().m);
      InFlight().items.erase(item);
    }
    Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
    ev->Module_(L"SwapZypmsgContext");
    ev->Message(L"Context swap to window (%p) failed: the window no longer exists", static_cast<void*>(rec->window));
    if (item->msg) ev->SetFParam(L"pMsg", item->msg->SetZypeventFParams());
    ev->Advice(L"Item released undelivered");
    ev->Cancel(true);
    return SwapOutcome::Finished;
  }

  if (rec->pumpId) {
    Runtime& r = rt();
    SharedGuard g(r.pumpLock);
    ZypmsgPump* to = FindPump(rec->pumpId);
    if (!to) {
      g.Release();
      Throw(L"DispatchZypmsg", L"Context swap to inoperative ZypmsgPump", nullptr);
    }
    std::lock_guard<SpinLock> lock(to->cs);
    g.Release();
    if (to->explorer) item->kind = static_cast<std::uint8_t>(item->kind + kKindExplorer);
    if (item->Con()) item->setEventOnRelease = true;
    QueueItem(to, item, false);
    return SwapOutcome::HandedOn;
  }

  if (rec->con && item->msg) {
    ZypeerMsg* m = item->msg;
    item->msg = nullptr;
    ZypeerMsg_SetPosted(m, false);  // it leaves the runtime's queues here
    const ZypeerHubConOps* ops = ZypeerHub_ConOps();
    ZypeerMsg* back = ops && ops->postMsg ? ops->postMsg(rec->con, m) : m;
    delete back;  // refused by the connection: it reported why
    return SwapOutcome::Finished;
  }

  if (rec->msg) {
    if (item->msg && item->msg != rec->msg) delete item->msg;
    item->msg = rec->msg;
    item->nMsg = 0;
    const wchar_t* src = rec->msg->GetSource();
    item->More().text = src ? src : L"";
    item->target = rec->target;
    return SwapOutcome::Again;
  }
  return SwapOutcome::Finished;
}

// Only the pump's own thread sets its swap record, so it may look without the lock first.
void DropStaleSwap(ZypmsgPump* p) {
  if (p->swap) SwapHold stale(TakeSwap(p));
}

}  // namespace zypmsg::detail

// ---------------------------------------------------------------------------------------------

int SwapZypmsgContext(ZypeerTarget* target, std::uint32_t pumpId, ZypeerCon* con, ZypeerMsg* msg, HWND window,
                      UINT message) {
  if (target) target->AssertValid();
  // A handler asking from its own pump's dispatch (the route of every message to a link): the
  // pump is found without the registry, and only this thread reads or writes its swap mark.
  if (ZypmsgPump* own = ThreadDispatchingPump();
      own != nullptr && own->pumpId == own->threadId && !own->explorer && own->current != nullptr) {
    if (own->swap)
      Throw(L"SwapZypmsgContext", L"Recursive context swaps attempted", L"SwapZypmsgContext() has not returned immediately");
    own->swap = MakeSwap(SwapRecord{window, message, pumpId, target, con, msg});
    return 7;
  }
  const std::uint32_t me = MyThreadId();
  Runtime& r = rt();
  SharedGuard g(r.pumpLock);
  ZypmsgPump* p = FindPump(me);
  if (!p) {
    g.Release();
    Throw(L"SwapZypmsgContext", L"Non Zypeer map handler context",
          L"Reference from ZypeerCON, ZypeerSYS or ZypeerMSG_MAP handlers only");
  }
  std::unique_lock<SpinLock> lock(p->cs);
  g.Release();
  if (!p->current) {
    lock.unlock();
    Throw(L"SwapZypmsgContext", L"Non Zypeer map handler context",
          L"Reference from ZypeerCON, ZypeerSYS or ZypeerMSG_MAP handlers only");
  }
  if (p->swap) {
    lock.unlock();
    Throw(L"SwapZypmsgContext", L"Recursive context swaps attempted", L"SwapZypmsgContext() has not returned immediately");
  }
  if (p->explorer && p->threadId != me) {
    lock.unlock();
    Throw(L"SwapZypmsgContext", L"Invalid operation from Zypexpump context", nullptr);
  }
  p->swap = MakeSwap(SwapRecord{window, message, pumpId, target, con, msg});
  return 7;
}

int SwapZypmsgContextFromTop(ZypeerTarget* target, HWND window, UINT message) {
  ZypeerTarget* top = target;
  while (ZypeerTarget* up = top ? top->IsRegistered() : nullptr) top = up;
  return SwapZypmsgContext(top, GetZypmsgUiThread(), nullptr, nullptr, window, message);
}

void SetZypmsgUiThread(std::uint32_t threadId) { g_uiThread.store(threadId); }
std::uint32_t GetZypmsgUiThread() { return g_uiThread.load(); }

int CWnd_OnZypeerTarget(WPARAM wParam, LPARAM) {
  Zypmsg* item = reinterpret_cast<Zypmsg*>(wParam);
  if (item) {
    std::lock_guard<std::mutex> lock(InFlight().m);
    InFlight().items.erase(item);
  }
  Runtime& r = rt();
  SharedGuard g(r.pumpLock);
  ZypmsgPump* p = FindPump(MyThreadId());
  if (!p) {
    g.Release();
    // The item cannot be dispatched here; it is not left to leak.
    if (item) ZypmsgReleaseItem(item);
    Throw(L"CWnd_OnZypeerTarget", L"Zypmsg pump does not exist within MFC context",
          L"Refer CreateZypmsgPump() for further details");
  }
  Zypmsg* previous;
  {
    std::lock_guard<SpinLock> lock(p->cs);
    g.Release();
    previous = p->current;
    p->current = item;
  }
  if (item) {
    if (!item->HasText() && item->msg) {
      const wchar_t* src = item->msg->GetSource();
      if (src) item->More().text = src;
    }
    Dispatch(p, item);
  }
  std::lock_guard<SpinLock> lock(p->cs);
  p->current = previous;
  return 1;
}

void CWnd_DiscardZypeerTarget(WPARAM wParam) {
  Zypmsg* item = reinterpret_cast<Zypmsg*>(wParam);
  if (!item) return;
  {
    std::lock_guard<std::mutex> lock(InFlight().m);
    InFlight().items.erase(item);
  }
  ZypmsgReleaseItem(item);
}

bool ZypmsgTraceWanted() { return EventOps().isRegistered(32); }

void ZypmsgForgetTargetEverywhere(ZypeerTarget* target) {
  if (!target) return;
  ZypmsgForgetTarget(target);
  std::lock_guard<std::mutex> lock(InFlight().m);
  for (Zypmsg* item : InFlight().items)
    if (item->target == target) item->target = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The target operations of dispatch
// ---------------------------------------------------------------------------------------------

namespace {

const wchar_t* HubAddress(ZypeerTarget* t) {
  try {
    return t->GetZypaddrHub();
  } catch (Zypevent* e) {
    // A target outside any hub takes every message as its own.
    e->Cancel(false);
    return nullptr;
  }
}

int Peek(ZypeerTarget* t, ZypeerMsg* m) { return t->PeekZypeerMsg(m); }

int Route(ZypeerTarget* t, ZypeerMsg* m) { return t->RouteZypeerMsg(m); }

void PreDestroy(ZypeerTarget* t, ZypeerMsg* m, int result) { t->PreDestroyZypeerMsg(m, result); }

void OnTimer(ZypeerTarget* t, bool cancelled, std::uint32_t id, std::uint32_t value) {
  t->On_PITimer(cancelled, id, value);
}

int OnEvent(ZypeerTarget* t, std::uint32_t sinkId, std::uint32_t threadId, Zypevent* ev) {
  return t->On_Zypevent(sinkId, threadId, ev);
}

const ZypmsgTargetOps kTargetOps = {HubAddress, Peek, Route, PreDestroy, OnTimer, OnEvent};
const bool g_swapOpsInstalled = (ZypmsgRuntime_SetTargetOps(&kTargetOps), true);

}  // namespace
