// Items, the post forms, in-place delivery, flush and the process-wide queue budget.
#include <algorithm>
#include <chrono>
#include <pthread.h>

#include "halvex/alloc.h"
#include "peer/core/runtime/zypmsgrt_internal.h"
#include "peer/core/zypeermsg.h"
#include "peer/core/zypeertarget.h"

using namespace zypmsg;
using namespace zypmsg::detail;

namespace zypmsg::detail {

namespace {
ThreadCount& MyCount();  // the calling thread's

// What links hold counts with the back-pressure up to this much (never with the refusal).
constexpr std::int64_t kLinkShare = kBudgetMax / 4;

std::int64_t LinkShare(const Runtime& r) {
  return std::min(r.linkQueued.load(std::memory_order_relaxed), kLinkShare);
}

std::uint32_t Clamped(std::int64_t v) { return v > 0 ? static_cast<std::uint32_t>(v) : 0; }

// The items against a mark, plus `links`. The reserved total settles most questions at once; it is
// over by the credit other threads hold (two runs each at most, more than a low mark may be), so
// near a mark the threads' exact counts decide.
bool PressedWith(std::int64_t links) {
  const std::uint32_t high = rt().high.load(std::memory_order_relaxed);
  return ZypmsgBudgetPressedAt(Clamped(ApproxQueued() + links), high) &&
         ZypmsgBudgetPressedAt(Clamped(std::int64_t{ExactQueued()} + links), high);
}
bool RelievedWith(std::int64_t links) {
  const std::uint32_t low = rt().low.load(std::memory_order_relaxed);
  return ZypmsgBudgetRelievedAt(Clamped(ApproxQueued() + links), low) ||
         ZypmsgBudgetRelievedAt(Clamped(std::int64_t{ExactQueued()} + links), low);
}

// After slots were given back: wakes blocked posters once the reserved total is down to the low
// mark. Pumps give back often while posters wait: the exact count is left to the waiters' own
// looks, every 20 ms.
void WakeBudgetWaiters(Runtime& r) {
  if (r.budgetWaiters.load(std::memory_order_seq_cst) == 0) return;
  if (!ZypmsgBudgetRelievedAt(Clamped(r.budgetUsed.load(std::memory_order_relaxed) + LinkShare(r)),
                              r.low.load(std::memory_order_relaxed)))
    return;
  // Taken so that a waiter between its look and its sleep cannot miss the wake.
  { std::lock_guard<std::mutex> lock(r.budgetMutex); }
  r.budgetRelieved.notify_all();
}

void Register(Runtime& r, ThreadCount& t) {
  std::lock_guard<std::mutex> lock(r.countsMutex);
  r.counts.push_back(&t);
  t.registered = true;
}

// Gives the thread's credit back down to `keep` slots.
void GiveCredit(Runtime& r, ThreadCount& t, std::int64_t keep) {
  if (t.credit <= keep) return;
  r.budgetUsed.fetch_sub(t.credit - keep, std::memory_order_seq_cst);
  t.credit = keep;
  WakeBudgetWaiters(r);
}
}  // namespace

ThreadCount::~ThreadCount() {
  if (!registered) return;
  Runtime& r = rt();
  {
    std::lock_guard<std::mutex> lock(r.countsMutex);
    r.countsRetired += value.load(std::memory_order_relaxed);
    std::erase(r.counts, this);
  }
  GiveCredit(r, *this, 0);
}

bool TakeSlotSlow(ThreadCount& t, bool checked) {
  Runtime& r = rt();
  if (!t.registered) Register(r, t);
  if (t.credit == 0) {
    std::int64_t used = r.budgetUsed.load(std::memory_order_relaxed);
    for (;;) {
      const std::int64_t room = kBudgetLimit - used;
      if (room <= 0) {
        if (checked) return false;
        r.budgetUsed.fetch_add(1, std::memory_order_relaxed);
        break;
      }
      const std::int64_t run = std::min(room, kCreditRun);
      if (r.budgetUsed.compare_exchange_weak(used, used + run, std::memory_order_relaxed)) {
        t.credit = run - 1;
        break;
      }
    }
  } else {
    --t.credit;
  }
  t.value.store(t.value.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  return true;
}

void GiveSlotsSlow(ThreadCount& t) {
  Runtime& r = rt();
  if (!t.registered) Register(r, t);
  if (t.credit >= 2 * kCreditRun) GiveCredit(r, t, kCreditRun);
}

std::int64_t ApproxQueued() { return rt().budgetUsed.load(std::memory_order_relaxed) - MyCount().credit; }

std::uint32_t ExactQueued() {
  Runtime& r = rt();
  std::lock_guard<std::mutex> lock(r.countsMutex);
  std::int64_t total = r.countsRetired;
  for (const ThreadCount* c : r.counts) total += c->value.load(std::memory_order_acquire);
  return total > 0 ? static_cast<std::uint32_t>(total) : 0;
}

}  // namespace zypmsg::detail

namespace {

// Items are recycled: a poster makes them and a pump on another thread frees them, which with the
// C library's per-thread arenas means one arena grows by a burst of items while another thread
// hands them back and it shrinks again, page faults included. Freed items go to a small cache of
// the releasing thread and, in runs of 64, to a shared pool that making threads draw runs from.
// (Address-checked builds allocate each item afresh, so a use after release is still caught.)
#if defined(VANTELO_ADDRESS_CHECKED)
constexpr bool kRecycle = false;
#else
constexpr bool kRecycle = true;
#endif
constexpr std::size_t kRun = 64;
constexpr std::size_t kPoolMax = 8192;

struct ItemPool {
  SpinLock lock;
  std::vector<Zypmsg*> items;
  std::atomic<std::size_t> size{0};  // read without the lock: an empty pool is not worth locking
};
ItemPool& Pool() {
  static ItemPool* pool = new ItemPool;  // outlives every thread's cache
  return *pool;
}

struct ItemCache {
  std::vector<Zypmsg*> items;
  ~ItemCache() {
    ItemPool& pool = Pool();
    std::lock_guard<SpinLock> lock(pool.lock);
    for (Zypmsg* item : items) {
      if (pool.items.size() < kPoolMax)
        pool.items.push_back(item);
      else
        delete item;
    }
    pool.size.store(pool.items.size(), std::memory_order_relaxed);
  }
};
// The pumps a thread's last message post found: the target and the poster's own. Valid while the
// registry's generation is the one recorded (read under the shared lock, which keeps it unchanged).
struct PostLookup {
  std::uint64_t gen = 0;
  std::uint32_t id = 0;
  ZypmsgPump* pump = nullptr;
  ZypmsgPump* caller = nullptr;
};

// The thread's runs (see ZypmsgRun): the open one, which its next message to the same pump joins,
// and a few it still owns, to use again once their pumps are done with them.
// Runs pay only while the pump lags well behind its poster (a busy machine, the pump's thread off
// its core). A pump that keeps up seals each run a message or a few after it was pushed, and a short
// run costs more than it saves: the poster's second locked write and the run's line passed to and
// fro (with cores to spare, one pump took 0.8 times the messages a second of pushing each message on
// its own). So a pump that sealed the thread's last run shorter than kShortRun gets the thread's next
// messages pushed on their own, until kBehindPushes pushes in a row find its inbox not empty: the
// pump has fallen behind, and the thread's next message opens a run again.
struct RunCache {
  static constexpr std::size_t kKept = 4;
  static constexpr std::uint32_t kShortRun = 8;
  static constexpr std::uint32_t kBehindPushes = 256;
  ZypmsgRun* open = nullptr;
  const ZypmsgPump* openPump = nullptr;
  const ZypmsgPump* plainPump = nullptr;  // the pump whose messages go on their own
  std::uint32_t behind = 0;               // pushes in a row to plainPump that found its inbox not empty
  std::vector<ZypmsgRun*> kept;  // the open one among them; oldest first
  // A run of this thread's, owned and ready to take its first message.
  ZypmsgRun* Fresh() {
    for (ZypmsgRun* r : kept) {
      if (r->state.load(std::memory_order_acquire) & ZypmsgRun::kDone) {
        std::erase(kept, r);
        kept.push_back(r);
        return r;
      }
    }
    if (kept.size() >= kKept) {
      Let(kept.front());
      kept.erase(kept.begin());
    }
    kept.push_back(new ZypmsgRun);
    return kept.back();
  }
  static void Let(ZypmsgRun* r) {
    if (r->state.fetch_and(~ZypmsgRun::kOwned, std::memory_order_acq_rel) & ZypmsgRun::kDone) delete r;
  }
  ~RunCache() {
    for (ZypmsgRun* r : kept) Let(r);
  }
};

// Everything a post or release needs of its thread, found once per call. Initial-exec: the library
// is loaded with the program, and a thread-local of the general model costs a call at each use.
struct ThreadState {
  RegistryReader reader;
  ThreadCount count;
  ItemCache cache;  // destroyed first: it hands its items to the pool
  PostLookup look;
  RunCache runs;
  PumpLookup found;  // FindPump's
  ~ThreadState();
};
thread_local ThreadState t_stateStore __attribute__((tls_model("initial-exec")));
// The thread's state and id as plain initial-exec words: the state itself has a constructor, and
// every use of such a thread-local passes its guard (a general-model variable, a call a use) even
// when the variable is initial-exec. Set at the first use, cleared as the state goes.
thread_local ThreadState* t_statePtr __attribute__((tls_model("initial-exec"))) = nullptr;
thread_local std::uint32_t t_threadId __attribute__((tls_model("initial-exec"))) = 0;

ThreadState& StateSlow() {
  ThreadState& ts = t_stateStore;
  t_statePtr = &ts;
  return ts;
}
inline ThreadState& State() {
  ThreadState* ts = t_statePtr;
  return ts ? *ts : StateSlow();
}

ThreadState::~ThreadState() { t_statePtr = nullptr; }

// A forked child's threads have other ids: lookups cached by the parent's threads are void there.
const int g_forkHook = ::pthread_atfork(nullptr, nullptr, [] {
  t_threadId = 0;
  rt().pumpGen.fetch_add(1);
  rt().pumpLock.ClearReadersAfterFork();
});

Zypmsg* NewItem(ItemCache& cache) {
  if (!kRecycle) return new Zypmsg;
  if (cache.items.empty() && Pool().size.load(std::memory_order_relaxed) != 0) {
    ItemPool& pool = Pool();
    std::lock_guard<SpinLock> lock(pool.lock);
    const std::size_t take = std::min(kRun, pool.items.size());
    cache.items.insert(cache.items.end(), pool.items.end() - static_cast<std::ptrdiff_t>(take), pool.items.end());
    pool.items.resize(pool.items.size() - take);
    pool.size.store(pool.items.size(), std::memory_order_relaxed);
  }
  if (cache.items.empty()) return new Zypmsg;
  Zypmsg* item = cache.items.back();
  cache.items.pop_back();
  return item;
}

void FreeItem(ItemCache& cache, Zypmsg* item) {
  if (!kRecycle) {
    delete item;
    return;
  }
  *item = Zypmsg();
  cache.items.push_back(item);
  if (cache.items.size() >= 2 * kRun) {
    ItemPool& pool = Pool();
    std::lock_guard<SpinLock> lock(pool.lock);
    for (std::size_t i = 0; i < kRun; ++i) {
      Zypmsg* run = cache.items.back();
      cache.items.pop_back();
      if (pool.items.size() < kPoolMax)
        pool.items.push_back(run);
      else
        delete run;
    }
    pool.size.store(pool.items.size(), std::memory_order_relaxed);
  }
}

}  // namespace

namespace zypmsg::detail {
namespace {
ThreadCount& MyCount() { return State().count; }
}  // namespace
RegistryReader& ThreadReader() { return State().reader; }
PumpLookup& ThreadPumpLookup() { return State().found; }
constinit thread_local ZypmsgPump* t_dispatchingPump __attribute__((tls_model("initial-exec"))) = nullptr;
std::uint32_t MyThreadId() {
  if (t_threadId == 0) t_threadId = plat::thread_id();
  return t_threadId;
}
}  // namespace zypmsg::detail

void* Zypmsg::operator new(std::size_t size) { return hvx::Alloc(size); }
void Zypmsg::operator delete(void* p) noexcept { hvx::Free(p); }

// Items the runtime makes for itself (timers, notices of sinks) count with the budget unchecked.
Zypmsg* ZypmsgMakeItem() {
  ThreadState& ts = State();
  Zypmsg* item = NewItem(ts.cache);
  TakeSlotOn(ts.count, false);
  return item;
}

namespace {
// Posts of the calling thread that the budget never refuses (ZypmsgUnbudgeted).
constinit thread_local int t_unbudgeted __attribute__((tls_model("initial-exec"))) = 0;
}  // namespace

ZypmsgUnbudgeted::ZypmsgUnbudgeted() { ++t_unbudgeted; }
ZypmsgUnbudgeted::~ZypmsgUnbudgeted() { --t_unbudgeted; }

void ZypmsgReleaseItem(Zypmsg* item) {
  if (!item) return;
  Runtime& r = rt();
  if (item->setEventOnRelease && item->firstPump) {
    // The first pump is found again by id: it may have gone while the item travelled.
    SharedGuard g(r.pumpLock);
    if (ZypmsgPump* p = FindPump(item->firstPump)) {
      std::lock_guard<SpinLock> lock(p->cs);
      if (p->event) p->event->Set();
    }
  }
  if (ZypmsgMore* more = item->more) {
    if (more->con) ConOps().release(more->con);
    if (more->codecCon) ConOps().release(more->codecCon);
    delete more->event;
    delete more;
    item->more = nullptr;
  }
  delete item->msg;
  delete item->field;
  ThreadState& ts = State();
  FreeItem(ts.cache, item);
  GiveSlotOn(ts.count);
}

namespace zypmsg::detail {

namespace {
void PrepareItem(ZypmsgPump* p, Zypmsg* item) {
  if (kSelfChecks) {
    if (item->target) item->target->AssertValid();
    if (item->msg) item->msg->AssertValid();
    if (item->Con()) ConOps().assertValid(item->Con());
  }
  if (!item->target) item->target = p->target;
  if (!item->firstPump) item->firstPump = p->pumpId;
}
}  // namespace

void AppendItem(ZypmsgPump* p, Zypmsg* item) {
  PrepareItem(p, item);
  // The thread's next message to this pump goes behind the item, not into a run ahead of it.
  RunCache& runs = State().runs;
  if (runs.openPump == p) runs.open = nullptr;
  // The push and SpinForWork's end are both in the one total order: either the spinning pump sees
  // the item, or this sees the spin over and pays the wake.
  if (p->Push(item) && !p->in.spinning.load(std::memory_order_seq_cst)) WakePump(p, p->pumpId);
}

namespace {
void AppendMessageTo(ZypmsgPump* p, ZypeerMsg* m, RunCache& runs) {
  if (kSelfChecks) {
    if (p->target) p->target->AssertValid();
    m->AssertValid();
  }
  if (!ZypeerMsg::FitsQueueLink(m)) {
    AppendItem(p, ItemForMessage(p, m));
    return;
  }
  m->SetQueueLink(nullptr);
  if (runs.open && runs.openPump == p) {
    // Joins the open run unless the pump has sealed it or it is full.
    ZypmsgRun* run = runs.open;
    const std::uint64_t s = run->state.fetch_or(ZypmsgRun::kBusy, std::memory_order_acquire);
    if (!(s & ZypmsgRun::kSealed)) {
      if (ZypmsgRun::Count(s) < ZypmsgRun::kCountMask) {
        ZypmsgRun::Last(s)->SetQueueLink(ZypmsgPump::MessageNode(m));
        // Nothing else writes the state while it is busy and unsealed; the store clears the mark.
        run->state.store(ZypmsgRun::Pack(m, ZypmsgRun::kOwned | (ZypmsgRun::Count(s) + 1)),
                         std::memory_order_release);
        return;
      }
      run->state.store(s, std::memory_order_release);
    } else if (ZypmsgRun::Count(s) < RunCache::kShortRun) {
      runs.plainPump = p;
      runs.behind = 0;
    }
    runs.open = nullptr;
  }
  if (runs.plainPump == p) {
    Zypmsg* const top = p->PushMessage(m);
    if (!ZypmsgPump::IsItem(top)) {
      runs.behind = 0;
      // As in AppendItem: either the spinning pump sees the message, or this sees the spin over.
      if (top == ZypmsgPump::kSettled && !p->in.spinning.load(std::memory_order_seq_cst)) WakePump(p, p->pumpId);
    } else if (++runs.behind >= RunCache::kBehindPushes) {
      runs.plainPump = nullptr;
    }
    return;
  }
  ZypmsgRun* run = runs.Fresh();
  run->next = nullptr;
  run->first = m;
  run->state.store(ZypmsgRun::Pack(m, ZypmsgRun::kOwned | 1), std::memory_order_relaxed);
  runs.open = run;
  runs.openPump = p;
  if (p->PushRun(run) && !p->in.spinning.load(std::memory_order_seq_cst)) WakePump(p, p->pumpId);
}
}  // namespace

// The thread's state found through its thread-local wrapper (whose first-use mark is a thread-local
// of the general model, a library call at each use): the message post passes its own along instead.
void AppendMessage(ZypmsgPump* p, ZypeerMsg* m) { AppendMessageTo(p, m, State().runs); }

Zypmsg* ItemForMessage(ZypmsgPump* p, ZypeerMsg* m) {
  Zypmsg* item = NewItem(State().cache);
  m->SetQueueLink(nullptr);
  item->kind = kKindMsg;
  item->msg = m;  // the item text stays empty: it stands for the message's source
  item->target = p->target;
  item->firstPump = p->pumpId;
  return item;
}

void AbsorbForeign(ZypmsgPump* p) {
  if (p->Absorb()) WakePump(p, p->pumpId);
}

void QueueItem(ZypmsgPump* p, Zypmsg* item, bool prepend) {
  if (!prepend) {
    AppendItem(p, item);
    return;
  }
  PrepareItem(p, item);
  // Ahead of the inbox too, which goes after the main list.
  p->Absorb();
  p->PushFront(item);
  // Posts meanwhile need no wake of their own. A spinning pump watches only the inbox: the event
  // ends its wait when the spin is over.
  Zypmsg* settled = ZypmsgPump::kSettled;
  p->in.head.compare_exchange_strong(settled, ZypmsgPump::Waking(), std::memory_order_acq_rel);
  WakePump(p, p->pumpId);
}

bool BudgetTryTake() { return TakeSlotOn(State().count, t_unbudgeted == 0); }

Zypmsg* MakeTakenItem() { return NewItem(State().cache); }

void BudgetTake(const wchar_t* module, const wchar_t* advice) {
  if (!BudgetTryTake()) {
    Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
    ev->Module_(L"%s", module);
    ev->Message(L"Zypmsg pump is full, %u entries", static_cast<unsigned>(kBudgetMax));
    ev->Advice(L"%s", advice);
    ev->HResult(static_cast<HRESULT>(kErrFull));
    throw ev;
  }
}

}  // namespace zypmsg::detail

namespace {

Zypevent* PostError(const wchar_t* module) {
  Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
  ev->Module_(L"%s", module);
  return ev;
}

Zypevent* MessageFormError(ZypeerMsg* m, std::uint32_t pump, bool prepend) {
  Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
  ev->Module_(L"%s(pMsg=%s, nPumpID=%i, bPrepend=%i)", L"PostZypmsg", m->GetVisualRTSummary(), static_cast<int>(pump),
              prepend ? 1 : 0);
  ev->SetFParam(L"pMsg", m->SetZypeventFParams());
  ev->SetFParam(L"nPumpID", QevmsgData(pump));
  ev->SetFParam(L"bPrepend", QevmsgData(static_cast<std::int32_t>(prepend ? 1 : 0)));
  return ev;
}

[[noreturn]] void ThrowRepost(const wchar_t* module) {
  Zypevent* ev = PostError(module);
  ev->Message(L"Attempt to re-post a posted ZypeerMsg");
  ev->HResult(static_cast<HRESULT>(kErrFull));
  throw ev;
}

// A failed post frees the message it was given, unless a queue still holds it.
void DeleteUnlessPosted(ZypeerMsg* m) {
  if (!ZypeerMsg_IsPosted(m)) delete m;
}

}  // namespace

namespace {
// The common post: appended to a pump found at the thread's last post, with the registry
// unchanged since. The thread's reader mark stands for the shared lock (no shard written); any
// other case, or a writer about, leaves it to the general path, which raises the errors.
bool PostFast(Runtime& r, ThreadState& ts, ZypeerMsg* msg, std::uint32_t nPumpID) {
  // Under a mark of the thread's set further up (see SharedGuard) the general path posts.
  if (ts.reader.active.load(std::memory_order_relaxed) || !r.pumpLock.EnterFast(ts.reader)) return false;
  PostLookup& look = ts.look;
  ZypmsgPump* p = look.pump;
  // The slot is taken last: nothing refuses the post once it is counted. A full budget is left to
  // the general path, which raises the error (or posts unbudgeted).
  if (look.gen != r.pumpGen.load(std::memory_order_relaxed) || look.id != nPumpID || !p ||
      (look.caller && look.caller->hubId != p->hubId) || ZypeerMsg_IsPosted(msg) || !TakeSlotOn(ts.count, true)) {
    RegistryLock::LeaveFast(ts.reader);
    return false;
  }
  ZypeerMsg_SetPosted(msg, true);
  // The mark keeps the pump alive until the message is in and the pump woken.
  AppendMessageTo(p, msg, ts.runs);
  RegistryLock::LeaveFast(ts.reader);
  return true;
}
}  // namespace

ZypeerMsg* PostZypmsg(ZypeerMsg* msg, std::uint32_t nPumpID, bool bPrepend) {
  if (!msg) return nullptr;
  Runtime& r = rt();
  ThreadState& ts = State();
  if (!bPrepend && PostFast(r, ts, msg, nPumpID)) return nullptr;
  SharedGuard g(r.pumpLock);
  PostLookup& look = ts.look;
  const std::uint64_t gen = r.pumpGen.load(std::memory_order_relaxed);
  if (look.gen != gen || look.id != nPumpID) {
    look.pump = FindPump(nPumpID);
    look.caller = FindPump(MyThreadId());
    look.id = nPumpID;
    look.gen = gen;
  }
  ZypmsgPump* p = look.pump;
  if (!p) {
    g.Release();
    Zypevent* ev = MessageFormError(msg, nPumpID, bPrepend);
    ev->Message(L"ZypmsgPumpID=%i not started", static_cast<int>(nPumpID));
    ev->Advice(L"Refer CreateZypmsgPump() for further details");
    DeleteUnlessPosted(msg);
    throw ev;
  }
  ZypmsgPump* caller = look.caller;
  if (caller && caller->hubId != p->hubId) {
    const std::uint32_t from = caller->hubId, to = p->hubId;
    g.Release();
    Zypevent* ev = MessageFormError(msg, nPumpID, bPrepend);
    ev->Message(L"Attempt to swap PostZypmsg across ZypmsgHub contexts(%i to %i)", static_cast<int>(from),
                static_cast<int>(to));
    DeleteUnlessPosted(msg);
    throw ev;
  }
  // A message still held by a queue (or being dispatched) belongs to that queue: refusing the
  // second post must not free it under its owner.
  if (ZypeerMsg_IsPosted(msg)) {
    g.Release();
    ThrowRepost(L"PostZypmsg");
  }
  ZypeerMsg_SetPosted(msg, true);
  try {
    BudgetTake(L"PostZypmsg", L"Refer PumpZypmsg()");
  } catch (Zypevent*) {
    delete msg;
    throw;
  }
  if (bPrepend) {
    Zypmsg* item = NewItem(ts.cache);
    item->kind = kKindMsg;
    item->msg = msg;  // the item text stays empty: it stands for the message's source
    item->target = p->target;
    std::lock_guard<SpinLock> lock(p->cs);
    g.Release();
    QueueItem(p, item, true);
  } else {
    // The registry lock keeps the pump alive until the message is in and the pump woken.
    AppendMessageTo(p, msg, ts.runs);
    g.Release();
  }
  return nullptr;
}

void PostZypmsgBatch(ZypeerMsg** msgs, std::uint64_t count, std::uint32_t nPumpID) {
  if (!msgs || count == 0) return;
  Runtime& r = rt();
  SharedGuard g(r.pumpLock);
  ZypmsgPump* p = FindPump(nPumpID);
  auto fail = [&](Zypevent* ev) {
    ev->SetFParam(L"nPumpID", QevmsgData(nPumpID));
    throw ev;
  };
  if (!p) {
    g.Release();
    Zypevent* ev = PostError(L"PostZypmsgBatch");
    ev->Message(L"ZypmsgPumpID=%i not started", static_cast<int>(nPumpID));
    ev->Advice(L"Refer CreateZypmsgPump() for further details");
    fail(ev);
  }
  ZypmsgPump* caller = FindPump(MyThreadId());
  if (caller && caller->hubId != p->hubId) {
    const std::uint32_t from = caller->hubId, to = p->hubId;
    g.Release();
    Zypevent* ev = PostError(L"PostZypmsgBatch");
    ev->Message(L"Attempt to swap PostZypmsg across ZypmsgHub contexts(%i to %i)", static_cast<int>(from),
                static_cast<int>(to));
    fail(ev);
  }
  // The registry lock, held to the end, keeps the pump alive.
  for (std::uint64_t i = 0; i < count; ++i) {
    ZypeerMsg* m = msgs[i];
    if (!m) continue;
    if (ZypeerMsg_IsPosted(m)) ThrowRepost(L"PostZypmsgBatch");  // still queued elsewhere: not ours to free
    ZypeerMsg_SetPosted(m, true);
    try {
      BudgetTake(L"PostZypmsgBatch", L"Refer PostZypmsgBatch(): bound the batch size");
    } catch (Zypevent*) {
      delete m;
      throw;
    }
    AppendMessage(p, m);
  }
}

unsigned PostZypmsg(const wchar_t* addr, std::uint32_t kind, std::uint16_t nMsg, ZypeerCon* con, ZypeerMsg* msg,
                    std::uint32_t nPumpID) {
  Runtime& r = rt();
  SharedGuard g(r.pumpLock);
  ZypmsgPump* p = FindPump(nPumpID ? nPumpID : MyThreadId());
  if (!p) {
    g.Release();
    Zypevent* ev = PostError(L"PostZypmsg");
    ev->Message(L"ThreadID=%i has no ZypmsgPump context", static_cast<int>(MyThreadId()));
    throw ev;
  }
  std::unique_lock<SpinLock> lock(p->cs);
  g.Release();
  BudgetTake(L"PostZypmsg", L"Refer PumpZypmsg()");
  const ZypmsgConOps& ops = ConOps();
  if (con && !ops.getPort(con)) ops.setPort(con, p->port.get());
  Zypmsg* item = MakeTakenItem();
  if (addr) item->More().text = addr;
  item->kind = kind;
  item->nMsg = nMsg;
  if (con) {
    ops.addRef(con);
    item->More().con = con;
  }
  item->msg = msg;
  item->target = p->target;
  QueueItem(p, item, false);
  return p->Total();
}

unsigned PostZypmsg(std::uint32_t nPumpID, std::uint16_t nMsg, std::uint64_t wParam, std::int64_t lParam) {
  Runtime& r = rt();
  SharedGuard g(r.pumpLock);
  ZypmsgPump* p = FindPump(nPumpID ? nPumpID : MyThreadId());
  if (!p) {
    g.Release();
    Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
    ev->Module_(L"%s(ZypmsgPumpID=%i, nMsg=%i, wParam=%i, wParam=%i)", L"PostZypmsg", static_cast<int>(nPumpID),
                static_cast<int>(nMsg), static_cast<int>(wParam), static_cast<int>(lParam));
    ev->Message(L"Zypmsg pump (%i) not started", static_cast<int>(nPumpID));
    ev->Advice(L"Refer StartupZypmsg() for further details");
    throw ev;
  }
  BudgetTake(L"PostZypmsg", L"Refer PumpZypmsg()");
  Zypmsg* item = MakeTakenItem();
  item->kind = kKindSys;
  item->nMsg = nMsg;
  item->wParam = wParam;
  item->lParam = static_cast<std::uint64_t>(lParam);
  AppendItem(p, item);  // under the registry lock, which keeps the pump alive
  return 0;
}

bool TryInlineDispatchZypmsg(const wchar_t* addr, ZypeerMsg* msg, std::uint32_t nPumpID) {
  const std::uint32_t me = MyThreadId();
  if (nPumpID != 0 && nPumpID != me) return false;
  Runtime& r = rt();
  SharedGuard g(r.pumpLock);
  ZypmsgPump* p = FindPump(me);
  if (!p) return false;
  Zypmsg* item;
  {
    std::lock_guard<SpinLock> lock(p->cs);
    g.Release();
    // Anything already queued goes first: delivering now would overtake it.
    if (!p->Empty()) return false;
    item = ZypmsgMakeItem();
    item->kind = kKindMsg;
    if (addr) item->More().text = addr;
    item->msg = msg;
    item->target = p->target;
    item->firstPump = p->pumpId;
    p->current = item;
  }
  Dispatch(p, item);
  std::lock_guard<SpinLock> lock(p->cs);
  p->current = nullptr;
  return true;
}

void FlushZypmsg(std::uint32_t nPumpID) {
  Runtime& r = rt();
  SharedGuard g(r.pumpLock);
  ZypmsgPump* p = FindPump(nPumpID ? nPumpID : MyThreadId());
  if (!p) {
    g.Release();
    Zypevent* ev = PostError(L"FlushZypmsg");
    ev->Message(L"Zypmsg pump not started");
    ev->Advice(L"StartupZypmsg() for further details");
    throw ev;
  }
  Zypmsg* dropped = nullptr;
  {
    std::lock_guard<SpinLock> lock(p->cs);
    g.Release();
    AbsorbForeign(p);
    // Kept items stay at the front, in their order, ahead of whatever is posted meanwhile.
    Zypmsg* node = p->head;
    p->head = p->tail = nullptr;
    p->count = 0;
    while (node) {
      Zypmsg* next = ZypmsgPump::NodeNext(node);
      if (!ZypmsgPump::IsMessageNode(node) && node->Con()) {
        node->next = dropped;
        dropped = node;
      } else {
        ZypmsgPump::SetNodeNext(node, nullptr);
        if (p->tail)
          ZypmsgPump::SetNodeNext(p->tail, node);
        else
          p->head = node;
        p->tail = node;
        ++p->count;
      }
      node = next;
    }
  }
  // Released outside the pump lock: a last connection reference may unpost the connection.
  while (dropped) {
    Zypmsg* next = dropped->next;
    ZypmsgReleaseItem(dropped);
    dropped = next;
  }
}

std::uint32_t GetZypmsgBudgetMax() { return kBudgetMax; }
std::uint32_t GetZypmsgBudgetHigh() { return rt().high.load(); }
std::uint32_t GetZypmsgBudgetLow() { return rt().low.load(); }

void SetZypmsgBudgetMarks(std::uint32_t dwHigh, std::uint32_t dwLow) {
  if (dwHigh == 0 || dwLow == 0 || dwLow >= dwHigh || dwHigh > kBudgetMax - 1) {
    Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
    ev->Module_(L"SetZypmsgBudgetMarks");
    ev->SetFParam(L"dwHigh", QevmsgData(dwHigh));
    ev->SetFParam(L"dwLow", QevmsgData(dwLow));
    ev->Message(L"Backpressure marks must satisfy 0 < low < high < %u", static_cast<unsigned>(kBudgetMax));
    ev->Advice(L"Refer SetZypmsgBudgetMarks()");
    throw ev;
  }
  rt().high.exchange(dwHigh);
  rt().low.exchange(dwLow);
}

bool ZypmsgBudgetPressedAt(std::uint32_t total, std::uint32_t high) { return total >= high; }
bool ZypmsgBudgetRelievedAt(std::uint32_t total, std::uint32_t low) { return low >= total; }
bool ZypmsgBudgetPressed() { return PressedWith(LinkShare(rt())); }
bool ZypmsgBudgetRelieved() { return RelievedWith(LinkShare(rt())); }
bool ZypmsgItemsPressed() { return PressedWith(0); }
bool ZypmsgItemsRelieved() { return RelievedWith(0); }
void AddZypmsgLinkQueued(std::int64_t delta) { rt().linkQueued.fetch_add(delta, std::memory_order_relaxed); }
std::int64_t GetZypmsgLinkQueued() { return rt().linkQueued.load(std::memory_order_relaxed); }

std::uint32_t GetZypmsgBudgetWaiters() {
  return static_cast<std::uint32_t>(rt().budgetWaiters.load(std::memory_order_acquire));
}

bool WaitZypmsgBudget(std::uint32_t dwTimeout) {
  Runtime& r = rt();
  if (!ZypmsgBudgetPressed()) return true;
  // The caller's own credit goes back first: a blocked thread uses none of it.
  GiveCredit(r, MyCount(), 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwTimeout);
  r.budgetWaiters.fetch_add(1, std::memory_order_seq_cst);
  bool relieved;
  {
    std::unique_lock<std::mutex> lock(r.budgetMutex);
    // Looked at again at least every 20 ms: slots given back by threads that then went idle, or marks
    // raised meanwhile, wake no one.
    while (!(relieved = ZypmsgBudgetRelieved())) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= until) break;
      r.budgetRelieved.wait_for(lock, std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(20)));
    }
  }
  r.budgetWaiters.fetch_sub(1, std::memory_order_relaxed);
  return relieved;
}
std::uint32_t GetZypmsgHeldCount() { return rt().held.load(); }
void AddZypmsgHeldCount() { rt().held.fetch_add(1); }
