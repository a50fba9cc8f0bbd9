// Pumps, the pump loop, signals, and the dispatch of one item to its target.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "peer/core/runtime/zypmsgrt_internal.h"
#include "peer/core/runtime/zypmsgswap_internal.h"
#include "peer/core/zypeermsg.h"
#include "peer/core/zypeertarget.h"

using namespace zypmsg;
using namespace zypmsg::detail;

namespace {

[[noreturn]] void ThrowNotStarted(const wchar_t* module, std::uint32_t timeout, bool withSig, std::uint32_t sig) {
  Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
  ev->Module_(L"%s", module);
  ev->SetFParam(L"dwTimeout", QevmsgData(timeout));
  if (withSig) ev->SetFParam(L"nSigID", QevmsgData(sig));
  ev->Message(L"Zypmsg pump not started");
  ev->Advice(L"Refer StartupZypmsg() for further details");
  throw ev;
}

Zypevent* UnexpectedEvent(const wchar_t* module, std::uint32_t timeout, std::uint32_t sig, const wchar_t* message) {
  Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
  ev->Module_(L"%s", module);
  ev->SetFParam(L"dwTimeout", QevmsgData(timeout));
  ev->SetFParam(L"nSigID", QevmsgData(sig));
  ev->Message(L"%s", message);
  ev->Advice(L"C++, CRT, Native, Win32 (SNHappen)");
  ev->HResult(static_cast<HRESULT>(errno));
  return ev;
}

// A handler-form timer: number 13 without a message; its handlers are called, not dispatched.
bool IsHandlerTimer(const Zypmsg* item) {
  return item->nMsg == kTimerNumber && item->kind == kKindCon && item->msg == nullptr;
}

void DropCon(ZypeerCon* con, Zypevent* ev) {
  if (con)
    ConOps().drop(con, ev);
  else if (ev)
    ev->Cancel(true);
}

// Takes the head of the queue as the current item (caller holds the pump's lock); null and the
// signalled mark cleared when the queue is empty.
Zypmsg* TakeHead(ZypmsgPump* p) {
  Zypmsg* node = p->PopFront();
  if (!node && p->Absorb(true)) node = p->PopFront();
  Zypmsg* item = node ? p->NodeItem(node) : nullptr;
  p->current = item;
  p->sinkTarget = item && item->kind == kKindSnk ? item->target : nullptr;
  if (item && item->Con() && ConOps().getHubId(item->Con()) == 0) ConOps().setHubId(item->Con(), p->pumpId);
  return item;
}

void CheckAndDispatch(ZypmsgPump* p, Zypmsg* item) {
  if (kSelfChecks) {
    if (item->msg) item->msg->AssertValid();
    if (item->Con()) ConOps().assertValid(item->Con());
    // A sink notice may outlive its target; dispatch tests it with IsValidObject instead.
    if (item->target && item->kind != kKindSnk) item->target->AssertValid();
  }
  Dispatch(p, item);
  p->current = nullptr;  // only the pump's own thread reads or writes its current item
  if (p->sinkTarget) {
    std::lock_guard<SpinLock> lock(p->cs);
    p->sinkTarget = nullptr;
  }
}

// Handles an item taken off the queue (already the current item) or the timer list.
void Handle(ZypmsgPump* p, Zypmsg* item, std::uint32_t timeout, std::uint32_t sig) {
  if (IsHandlerTimer(item)) {
    FireTimer(item, timeout, sig);
    return;
  }
  p->current = item;
  CheckAndDispatch(p, item);
}

// Before a pump that has just run dry sleeps, it watches its queue for a while: a busy poster's
// next item usually comes within microseconds, and catching it awake spares the poster the wake and
// the pump the kernel's wake-up latency. First with the pause instruction, then giving the core to
// any other runnable thread between looks; after that it sleeps. A pump that slept without work
// does not spin again until it has handled something, so an idle process spins at most once.
constexpr std::uint64_t kSpinPauseUs = 20;
constexpr std::uint64_t kSpinYieldUs = 50;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Pumps spinning at once, at most half the cores the process may run on. A spin pays while a core
// is free for it; beyond that the spinner takes the core its own poster needs (four posters and
// four pumps on two cores), delaying the very post it waits for. The others sleep at once.
std::atomic<int> g_spinners{0};
int SpinnersMax() {
  static const int max = [] {
    cpu_set_t set;
    int n = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
    if (n <= 0) n = static_cast<int>(std::thread::hardware_concurrency());
    return std::max(1, n / 2);
  }();
  return max;
}

// True when an item came during the spin (or in the moment after it).
bool SpinForWork(ZypmsgPump* p) {
  ZypmsgPump::Inbox& in = p->in;
  if (g_spinners.fetch_add(1, std::memory_order_relaxed) >= SpinnersMax()) {
    g_spinners.fetch_sub(1, std::memory_order_relaxed);
    return false;
  }
  struct Leave {
    ~Leave() { g_spinners.fetch_sub(1, std::memory_order_relaxed); }
  } leave;
  ++p->spins;
  in.spinning.store(true, std::memory_order_relaxed);
  const std::uint64_t start = plat::tick_us();
  bool found = false;
  for (unsigned n = 1;; ++n) {
    if (ZypmsgPump::IsItem(in.head.load(std::memory_order_acquire))) {
      found = true;
      break;
    }
    if ((n & 15) == 0) {
      const std::uint64_t spent = plat::tick_us() - start;
      if (spent >= kSpinYieldUs) break;
      if (spent >= kSpinPauseUs) {
        std::this_thread::yield();
        continue;
      }
    }
    CpuRelax();
  }
  // Pairs with AppendItem: a poster that still saw the spin has its item seen here.
  in.spinning.store(false, std::memory_order_seq_cst);
  return found || ZypmsgPump::IsItem(in.head.load(std::memory_order_seq_cst));
}

bool SignalPending(ZypmsgPump* p) {
  std::lock_guard<SpinLock> lock(p->cs);
  return !p->signals.empty();
}

}  // namespace

namespace zypmsg::detail {

void FireTimer(Zypmsg* item, std::uint32_t timeout, std::uint32_t sig) {
  const std::uint32_t id = item->more->timerId;
  const std::uint32_t value = item->more->timerValue;
  // Each handler runs in its own guard: a failing codec handler does not skip the connection's.
  if (item->more->codec) {
    ZypeerCon* con = item->more->codecCon ? item->more->codecCon : CodecOps().connection(item->more->codec);
    try {
      CodecOps().onTimer(item->more->codec, false, id, value);
    } catch (Zypevent* ev) {
      DropCon(con, ev->Isolate());
    } catch (...) {
      DropCon(con, UnexpectedEvent(L"PumpZypmsg", timeout, sig, L"Unexpected Zypeerio::On_PITimer() exception"));
    }
  }
  if (item->Con()) {
    try {
      ConOps().onTimer(item->Con(), false, id, value);
    } catch (Zypevent* ev) {
      DropCon(item->Con(), ev->Isolate());
    } catch (...) {
      DropCon(item->Con(),
              UnexpectedEvent(L"PumpZypmsg", timeout, sig, L"Unexpected ZypeerCon::On_PITimer() exception"));
    }
  } else if (item->target && !item->more->codec) {
    try {
      TargetOps().onTimer(item->target, false, id, value);
    } catch (Zypevent* ev) {
      ev->Isolate()->Cancel(true);
    } catch (...) {
      UnexpectedEvent(L"PumpZypmsg", timeout, sig, L"Unexpected ZypeerTarget::On_PITimer() exception")->Cancel(true);
    }
  }
  ZypmsgReleaseItem(item);
}

void Dispatch(ZypmsgPump* p, Zypmsg* item) {
  const ZypmsgTargetOps& tops = TargetOps();
  // Dispatches nest (a window drained inside a handler): the outer one's pump comes back after.
  struct Mark {
    ZypmsgPump*& slot;
    ZypmsgPump* before;
    ~Mark() { slot = before; }
  } mark{ThreadDispatchingPump(), ThreadDispatchingPump()};
  mark.slot = p;
  bool taken = false;
  // Runs the swap a handler asked for (result 7): true when the item, with its new message and
  // target, is to be dispatched again; an item handed on is no longer ours.
  auto swapped = [&]() {
    const SwapOutcome o = ExecuteSwap(p, item);
    if (o == SwapOutcome::HandedOn) taken = true;
    return o == SwapOutcome::Again;
  };
  try {
    for (;;) {
      ZypeerTarget* t = item->target;
      const std::uint32_t kind = item->kind;
      if (kind == kKindCon) {
        int res = 3;  // DESTROY is never offered to handlers
        if (item->nMsg != kConDestroy) {
          res = 0;
          if (t) {
            res = t->On_ZypeerCon(Zypaddr(item->Text()), 1, item->nMsg, item->msg, item->Con(), nullptr);
            if (!res) res = t->On_DefaultCon(kind, item->nMsg, item->msg, item->Con(), nullptr);
            if (!res) res = t->NotHandled(item->Con(), item->nMsg);
          }
        }
        if (res == 7) {
          if (swapped()) continue;
          break;
        }
        if (res == 3 && item->Con()) {
          ConOps().drop(item->Con(), nullptr);
          ConOps().destroy(item->Con());
          if (t) t->PreDestroyZypeerCon(item->Con(), 3);
        }
        break;
      }
      if (item->Con()) {
        Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
        ev->Module_(L"DispatchZypmsg");
        ev->Message(L"Illogical ZypeerCon notificationnCode=%i, nMsg=%i, ZypeerID[%s]", static_cast<int>(kind),
                    static_cast<int>(item->nMsg), item->Text());
        ev->Advice(L"ZypeerCon object dropped");
        ev->Advice(L"Bug(SNHappen)");
        ev->Cancel(true);
        break;
      }
      if (kind == kKindMsg || kind == kKindMsg + kKindExplorer) {
        if (!t || !item->msg) break;
        bool toHub = kind != kKindMsg;
        if (!toHub) {
          const wchar_t* hubAddr = tops.hubAddress(t);
          toHub = !hubAddr;
          if (!toHub) toHub = t->IsAddressedToHub(hubAddr, item->msg);
        }
        if (!toHub) {
          const int res = tops.route(t, item->msg);
          if (res == 7) {
            if (swapped()) continue;
          } else if (!res) {
            t->NotHandled(item->msg);
          }
          break;
        }
        int res = tops.peek(t, item->msg);
        // An empty item text stands for the message's source.
        const wchar_t* text = item->Text();
        if (!*text) {
          const wchar_t* src = item->msg->GetSource();
          if (src) text = src;
        }
        if (!res) res = t->On_ZypeerMsg(text, kind, item->nMsg, item->msg, item->Param(), nullptr);
        if (!res) t->NotHandled(item->msg);
        if (res == 9) continue;  // offered again, with whatever the handler changed
        if (kind == kKindMsg && res == 7) {
          if (swapped()) continue;
          if (taken) break;
        }
        if (kind == kKindMsg && res == 8) {
          bool mark;
          {
            std::lock_guard<SpinLock> lock(p->cs);
            mark = p->redirect;
            p->redirect = false;
          }
          if (mark) {
            // Re-queued on the hub's own pump, where the new destination leads to a connection.
            Runtime& r = rt();
            SharedGuard g(r.pumpLock);
            ZypmsgPump* hp = FindPump(p->hubId ? p->hubId : p->pumpId);
            if (hp) {
              std::lock_guard<SpinLock> lock(hp->cs);
              g.Release();
              QueueItem(hp, item, false);
              taken = true;
            }
          }
          res = 1;
        }
        if (!taken && item->msg) tops.preDestroyMsg(t, item->msg, res);
        break;
      }
      if (kind == kKindSys) {
        int res = 0;
        if (t) {
          res = t->On_ZypeerSys(kKindSys, item->nMsg, item->wParam, static_cast<std::int64_t>(item->lParam),
                                item->Param(), nullptr);
          if (!res) t->NotHandled(item->nMsg, item->wParam, static_cast<std::int64_t>(item->lParam));
        }
        if (res == 7 && swapped()) continue;
        break;
      }
      if (kind == kKindSnk) {
        // A notice for a target destroyed meanwhile is released unhandled (a destroyed target is
        // cleared from its items, so nothing freed is read here).
        int res = 0;
        if (ZypeerTarget::IsValidObject(t)) {
          res = t->On_ZypeerSnc(kKindSnk, item->nMsg, item->wParam, static_cast<std::int64_t>(item->lParam),
                                item->Param(), nullptr);
          if (!res) t->NotHandledSnc(item->nMsg, item->wParam, static_cast<std::int64_t>(item->lParam));
        }
        if (res == 7 && swapped()) continue;
        break;
      }
      if (kind == kKindEvent) {
        int res = 0;
        if (t)
          res = tops.onEvent(t, static_cast<std::uint32_t>(item->wParam), static_cast<std::uint32_t>(item->lParam),
                             item->more->event);
        if (res == 7 && swapped()) continue;
        break;
      }
      Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
      ev->Module_(L"DispatchZypmsg");
      ev->Message(L"Illogical ZypeerMsg notificationnCode=%i, nMsg=%i", static_cast<int>(kind),
                  static_cast<int>(item->nMsg));
      ev->Advice(L"ZypeerMsg object dropped");
      ev->Cancel(true);
      break;
    }
  } catch (Zypevent* ev) {
    ev->Print(stdout);
    if (!taken && (item->kind == kKindCon || item->Con()))
      DropCon(item->Con(), ev->Isolate());
    else
      ev->Isolate()->Cancel(true);
  }
  // A swap asked for by a handler that did not return 7 is void.
  DropStaleSwap(p);
  if (!taken) ZypmsgReleaseItem(item);
}

}  // namespace zypmsg::detail

// ---------------------------------------------------------------------------------------------

std::uint32_t ZypmsgPumpsMaxFromText(const char* text) {
  if (!text || !*text) return 15;
  std::uint64_t v = 0;
  for (const char* c = text; *c >= '0' && *c <= '9'; ++c) {
    v = v * 10 + static_cast<std::uint64_t>(*c - '0');
    if (v > kMaxPumps) {
      v = kMaxPumps + 1;
      break;
    }
  }
  if (v < 15) return 15;
  if (v > kMaxPumps) return kMaxPumps;
  return static_cast<std::uint32_t>(v);
}

std::uint32_t GetZypmsgPumpsMaxEnv() {
  static const std::uint32_t value = ZypmsgPumpsMaxFromText(std::getenv("ZYPMSG_PUMPS_MAX"));
  return value;
}

namespace {
// What a spawner waits on: opened when the new thread makes its pump, or when it ends.
struct SpawnGate {
  plat::Event opened{true, false};
  std::atomic<bool> made{false};
};
thread_local SpawnGate* t_spawnGate = nullptr;
}  // namespace

void zypmsg::detail::OpenSpawnGate() {
  if (SpawnGate* g = t_spawnGate) {
    t_spawnGate = nullptr;
    g->made.store(true);
    g->opened.Set();
  }
}

std::thread SpawnZypmsgThread(std::function<void()> routine) {
  auto gate = std::make_shared<SpawnGate>();
  std::thread th([gate, routine = std::move(routine)] {
    t_spawnGate = gate.get();
    routine();
    t_spawnGate = nullptr;
    gate->opened.Set();
  });
  gate->opened.Wait();
  if (gate->made.load()) return th;
  th.join();
  return std::thread();
}

std::uint32_t CreateZypmsgPump(std::uint32_t nHubID, const wchar_t* name, ZypeerTarget* target) {
  Runtime& r = rt();
  CsGuard hg(r.hubLock);
  ExclusiveGuard pg(r.pumpLock);
  const std::uint32_t me = MyThreadId();
  auto fail = [&](const wchar_t* fmt, std::uint32_t value) {
    Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
    ev->Module_(L"%s(nHubID=%i,pTarget)", L"CreateZypmsgPump", static_cast<int>(nHubID));
    ev->Message(fmt, static_cast<int>(value));
    throw ev;
  };
  if (FindPump(me)) fail(L"ThreadID=%i already has ZypmsgPump context", me);
  ZypmsgHubMgr* h = FindHub(nHubID);
  if (!h) fail(L"Nominated nHubID=%i does not exist", nHubID);
  if (h->pumps.size() >= h->maxPumps) fail(L"Attempt to exceed configured pump limit (%i) for hub", h->maxPumps);
  auto p = std::make_unique<ZypmsgPump>();
  p->hubId = nHubID;
  p->pumpId = me;
  p->threadId = me;
  p->hub = h;
  p->target = target;
  p->event = std::make_unique<ZypmsgPumpWake>();
  p->addr = name ? name : L"";
  p->name = name ? name : L"";
  ZypmsgPump* raw = p.release();
  h->pumps.push_back(raw);
  r.pumps[me] = raw;
  r.pumpGen.fetch_add(1, std::memory_order_relaxed);
  OpenSpawnGate();
  return me;
}

void CloseZypmsgPump() {
  Runtime& r = rt();
  CsGuard hg(r.hubLock);
  ExclusiveGuard pg(r.pumpLock);
  ZypmsgPump* p = FindPump(MyThreadId());
  if (!p) return;
  if (p->hubId == p->pumpId) {
    Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
    ev->Module_(L"CloseZypmsgPump");
    ev->Message(L"Invalid operation from ZypmsgHub context");
    ev->Advice(L"Refer CloseZypmsgHub()");
    throw ev;
  }
  if (ZypmsgHubMgr* h = FindHub(p->hubId)) {
    std::lock_guard<std::mutex> lock(h->cs);
    std::erase(h->pumps, p);
    if (h->explorerPump == p) h->explorerPump = nullptr;
  }
  DestroyPump(p);
}

void PumpZypmsgUntilEnd() {
  for (;;) {
    std::uint32_t sig = 0;
    if (PumpZypmsg(8000, sig) == 0) break;
    if (sig == 1 || sig == 2) break;
  }
}

void RunZypmsgGuarded(const wchar_t* module, const std::wstring& ended, const wchar_t* unknown,
                      const wchar_t* unknownAdvice, const std::function<void()>& body) {
  try {
    body();
  } catch (Zypevent* e) {
    e->Advice(L"%ls", ended.c_str())->Cancel(true);
  } catch (...) {
    Zypevent* e = Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%ls", module)->Message(L"%ls", unknown);
    if (unknownAdvice) e->Advice(L"%ls", unknownAdvice);
    e->Cancel(true);
  }
}

unsigned PumpZypmsg(std::uint32_t dwTimeout, std::uint32_t& nSigID) {
  Runtime& r = rt();
  const std::uint32_t me = MyThreadId();
  const std::uint32_t sigIn = nSigID;
  std::uint32_t T = dwTimeout;
  std::uint32_t W = T;
  unsigned R = kNothing;
  ZypmsgPump* p = nullptr;
  for (;;) {
    Zypmsg* item = nullptr;
    {
      SharedGuard g(r.pumpLock);
      p = FindPump(me);
      if (!p) {
        g.Release();
        ThrowNotStarted(L"PumpZypmsg", dwTimeout, true, sigIn);
      }
      W = T;
      if (!p->timers.empty()) {
        const std::int64_t delay = p->timers.front()->more->due - ZypmsgClockMs();
        if (delay <= 0) {
          g.Release();
          ExclusiveGuard x(r.pumpLock);
          if (!p->timers.empty() && p->timers.front()->more->due <= ZypmsgClockMs()) {
            item = p->timers.front();
            p->timers.pop_front();
            ForgetTimer(item->more->timerId);
          }
        } else if (static_cast<std::uint64_t>(delay) < T) {
          W = static_cast<std::uint32_t>(delay);
        }
      }
      if (!item) {
        std::lock_guard<SpinLock> lock(p->cs);
        g.Release();
        item = TakeHead(p);
      }
    }
    if (item) {
      Handle(p, item, T, sigIn);
      W = 0;
      R = kHandled;
    }
    if (R == kHandled) {
      p->spinArmed = true;
      // Drain: at most 64 further items, so a hub pump looks at its port between batches.
      for (std::uint32_t n = 0; n < kDrainMax; ++n) {
        Zypmsg* next;
        {
          std::lock_guard<SpinLock> lock(p->cs);
          next = TakeHead(p);
        }
        if (!next) break;
        Handle(p, next, T, sigIn);
      }
      W = 0;
    }
    if (p->port) {
      plat::Completion comp;
      plat::GetResult gr = p->port->Get(comp, W);
      std::uint32_t err = comp.error;
      if (gr == plat::GetResult::Timeout) err = plat::kErrWaitTimeout;
      if (gr == plat::GetResult::Closed) err = plat::kErrAbandonedWait;
      if (gr == plat::GetResult::Completion && comp.key != 0 && comp.record == nullptr) {
        if (std::getenv("ZYP_D34_TRACE"))
          std::fprintf(stderr, "[d34] key=%p err=%u bytes=%u\n", reinterpret_cast<void*>(comp.key), err, comp.bytes);
      } else if (gr == plat::GetResult::Completion && comp.key != 0) {
        ZypeerCon* con = reinterpret_cast<ZypeerCon*>(comp.key);
        const ZypmsgConOps& ops = ConOps();
        ops.addRef(con);
        ops.setHubId(con, me);
        if (!ops.getPort(con)) ops.setPort(con, p->port.get());
        try {
          ops.onCompletion(con, err, comp.bytes, comp.record);
        } catch (Zypevent* ev) {
          ops.drop(con, ev->Isolate());
        } catch (...) {
          ops.drop(con, UnexpectedEvent(L"PumpZypmsg", 0, sigIn, L"Unexpected On_GetQueuedCompletionStatus() exception"));
        }
        ops.release(con);
        R = kHandled;
        goto signal;
      }
      if (!(gr == plat::GetResult::Completion && comp.record == p->wake.get()) && err != plat::kErrWaitTimeout) {
        Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
        ev->Module_(L"PumpZypmsg");
        ev->SetFParam(L"dwTimeout", QevmsgData(static_cast<std::uint32_t>(0)));
        ev->SetFParam(L"nSigID", QevmsgData(sigIn));
        ev->Message(L"GetQueuedCompletionStatus() failed");
        ev->Advice(L"Internal (SNHappen)");
        ev->HResult(static_cast<HRESULT>(err));
        throw ev;
      }
      break;
    }
    if (W != 0 && !SignalPending(p) && p->event) {
      if (!(p->spinArmed && SpinForWork(p))) {
        p->spinArmed = false;
        p->event->Wait(W);
      }
      T = 0;
      continue;  // once more without waiting, to take what woke us
    }
    break;
  }
signal:
  {
    std::lock_guard<SpinLock> lock(p->cs);
    if (p->signals.empty()) {
      nSigID = 0;
    } else {
      nSigID = p->signals.front();
      p->signals.pop_front();
    }
  }
  return R;
}

unsigned WaitForZypmsg(std::uint32_t dwTimeout) {
  Runtime& r = rt();
  const std::uint32_t me = MyThreadId();
  std::uint32_t T = dwTimeout;
  for (;;) {
    ZypmsgPump* p;
    std::uint64_t D = 0xFFFFFFFFu;
    {
      SharedGuard g(r.pumpLock);
      p = FindPump(me);
      if (!p) {
        g.Release();
        ThrowNotStarted(L"WaitForZypmsg", dwTimeout, false, 0);
      }
      if (!p->timers.empty()) {
        const std::int64_t delay = p->timers.front()->more->due - ZypmsgClockMs();
        if (delay <= 0) return kTimerDue;
        D = static_cast<std::uint64_t>(delay);
      }
      std::lock_guard<SpinLock> lock(p->cs);
      // Seeing the queue empty here clears the signalled mark, as the pump loop's own look does:
      // otherwise a call that took the last items without that look would leave posters thinking
      // a wake is on its way, and the wait below would sleep through their posts.
      p->Absorb(true);
      if (p->count != 0) return kQueued;
    }
    if (SignalPending(p)) return kSignal;
    const std::uint32_t W = static_cast<std::uint32_t>(D < T ? D : T);
    if (W == 0) return kNothing;
    if (SignalPending(p)) return kNothing;
    // A hub's own pump has no wake event: its wakes go through the port, which only the pump
    // loop may take from.
    if (!p->event) return kNothing;
    p->event->Wait(W);
    T = 0;
  }
}

int SignalZypmsgPump(std::uint32_t nPumpID, std::uint32_t nSigID) {
  Runtime& r = rt();
  SharedGuard g(r.pumpLock);
  ZypmsgPump* p = FindPump(nPumpID);
  if (!p) return 0;
  std::lock_guard<SpinLock> lock(p->cs);
  g.Release();
  p->signals.push_back(nSigID);
  WakePump(p, nPumpID);
  return 1;
}

bool CheckZypmsgPumpState(std::uint32_t kind, std::uint16_t nMsg) {
  Runtime& r = rt();
  SharedGuard g(r.pumpLock);
  ZypmsgPump* p = FindPump(MyThreadId());
  if (!p) return false;
  std::lock_guard<SpinLock> lock(p->cs);
  return p->current && p->current->kind == kind && p->current->nMsg == nMsg;
}

const wchar_t* SetZypmsgPumpFunc(std::uint32_t nPumpID, const wchar_t* func) {
  Runtime& r = rt();
  SharedGuard g(r.pumpLock);
  ZypmsgPump* p = FindPump(nPumpID ? nPumpID : MyThreadId());
  if (!p) {
    g.Release();
    Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
    ev->Module_(L"SetZypmsgPumpFunc");
    ev->SetFParam(L"nPumpID", QevmsgData(nPumpID));
    ev->SetFParam(L"lpszFunc", QevmsgData(func ? func : L""));
    ev->Message(L"ThreadID=%i has no ZypmsgPump context", static_cast<int>(nPumpID));
    throw ev;
  }
  std::lock_guard<SpinLock> lock(p->cs);
  p->func = func ? func : L"";
  return KeepText(p->func.c_str());
}

std::uint32_t GetZypmsgCount(std::uint32_t nPumpID) {
  Runtime& r = rt();
  if (nPumpID == 0xFFFFFFFFu) return ExactQueued();
  SharedGuard g(r.pumpLock);
  ZypmsgPump* p = FindPump(nPumpID ? nPumpID : MyThreadId());
  if (!p) {
    g.Release();
    Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
    ev->Module_(L"GetZypmsgCount");
    ev->SetFParam(L"nPumpID", QevmsgData(nPumpID));
    ev->Message(L"Zypmsg pump not started");
    ev->Advice(L"Refer StartupZypmsg() for further details");
    throw ev;
  }
  std::lock_guard<SpinLock> lock(p->cs);
  return p->Total();
}

// ---------------------------------------------------------------------------------------------
// Requests from handlers
// ---------------------------------------------------------------------------------------------

namespace {
[[noreturn]] void ThrowRequest(const wchar_t* module, const wchar_t* message, const wchar_t* advice) {
  Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
  ev->Module_(L"%s", module);
  ev->Message(L"%s", message);
  ev->Advice(L"%s", advice);
  throw ev;
}

// The common checks of a redirect or repump request; returns the calling thread's pump, whose
// lock the caller then holds through `lock`.
ZypmsgPump* RequestPump(const wchar_t* module, ZypeerMsg* msg, std::unique_lock<SpinLock>& lock, bool repump) {
  Runtime& r = rt();
  SharedGuard g(r.pumpLock);
  ZypmsgPump* p = FindPump(MyThreadId());
  if (!p) ThrowRequest(module, L"Non Zypeer map handler context", L"Reference from ZypeerMSG_MAP handlers only");
  lock = std::unique_lock<SpinLock>(p->cs);
  g.Release();
  if (!p->current) {
    lock.unlock();
    ThrowRequest(module, L"Non Zypeer map handler context", L"Reference from ZypeerMSG_MAP handlers only");
  }
  if (p->swap) {
    lock.unlock();
    ThrowRequest(module, L"Redirection attempted within context swap", L"SwapZypmsgContext() has not returned immediately");
  }
  if (p->redirect) {
    lock.unlock();
    ThrowRequest(module, repump ? L"Repump attempted within redirection context" : L"Recursive re-directions attempted",
                 L"RedirectZypmsg() has not returned immediately");
  }
  if (p->current->msg != msg) {
    lock.unlock();
    ThrowRequest(module, L"Attempt to redirect non-active ZypeerMsg",
                 L"RedirectZypmsg() can only be applied to ZypeerMsg passed to handler");
  }
  return p;
}
}  // namespace

int RedirectZypmsg(ZypeerMsg* msg) {
  std::unique_lock<SpinLock> lock;
  ZypmsgPump* p = RequestPump(L"RedirectZypmsg", msg, lock, false);
  const std::uint32_t hubId = p->hubId;
  lock.unlock();
  // Compared with the hub's address: the hub's own pump has no pump address, so a message left
  // addressed to the hub would otherwise come straight back.
  std::wstring hubAddr;
  {
    Runtime& r = rt();
    CsGuard g(r.hubLock);
    if (ZypmsgHubMgr* h = FindHub(hubId)) hubAddr = h->addr.c_wstr();
  }
  const wchar_t* dst = msg ? msg->GetDestin() : nullptr;
  if (msg && !hubAddr.empty() && hubAddr == (dst ? dst : L"") && !msg->IsReflected())
    ThrowRequest(L"RedirectZypmsg", L"Attempt to recursively redirect ZypeerMsg",
                 L"ZypeerMsg's must be redirected to another ZypeerHub");
  lock.lock();
  p->redirect = true;
  return 8;
}

int RepumpZypmsg(ZypeerMsg* msg) {
  std::unique_lock<SpinLock> lock;
  ZypmsgPump* p = RequestPump(L"RepumpZypmsg", msg, lock, true);
  const std::uint32_t hubId = p->hubId;
  lock.unlock();
  const wchar_t* dst = msg ? msg->GetDestin() : nullptr;
  std::wstring hubAddr;
  {
    Runtime& r = rt();
    CsGuard g(r.hubLock);
    if (ZypmsgHubMgr* h = FindHub(hubId)) hubAddr = h->addr.c_wstr();
  }
  if (hubAddr != (dst ? dst : L""))
    ThrowRequest(L"RepumpZypmsg", L"Attempt to repump ZypeerMsg not addressed to this hub",
                 L"ZypeerMsg's can only be repumped within ZypeerHub");
  return 9;
}
