// Timers on a monotonic millisecond clock, and the named sinks of a hub.
#include <random>

#include "peer/core/runtime/zypmsgrt_internal.h"
#include "peer/core/zypeermsg.h"
#include "peer/core/zypeertarget.h"

using namespace zypmsg;
using namespace zypmsg::detail;

std::int64_t ZypmsgClockMs() { return static_cast<std::int64_t>(plat::tick_ms()); }

namespace zypmsg::detail {
void ForgetTimer(std::uint32_t id) { rt().timerPumps.erase(id); }
}  // namespace zypmsg::detail

namespace {

const wchar_t kNotStartedAdvice[] = L"Zypmsg pump not started\nADVICE\t: Refer StartupZypmsg() for further details";

// Sets a timer on a pump: fill gives the item its fields. Returns the timer id.
template <typename Fill>
std::uint32_t SetTimer(std::uint32_t nPumpID, std::int64_t delay, Fill fill) {
  Runtime& r = rt();
  Zypmsg* item = nullptr;
  std::uint32_t id = 0;
  {
    ExclusiveGuard g(r.pumpLock);
    ZypmsgPump* p = FindPump(nPumpID ? nPumpID : plat::thread_id());
    if (!p) {
      g.Release();
      Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
      ev->Module_(L"SetZypmsgTimer");
      ev->Message(L"%s", kNotStartedAdvice);
      throw ev;
    }
    if (p->timers.size() > kTimerLimit) {
      g.Release();
      Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
      ev->Module_(L"SetZypmsgTimer");
      ev->Message(L"Zypmsg pump outstanding timer limit (%i) reached\nADVICE\t: Refer StartupZypmsg() for further details",
                  static_cast<int>(kTimerLimit));
      throw ev;
    }
    item = ZypmsgMakeItem();
    fill(item, p);
    // Saturate rather than wrap: a huge delay means "never", not "at once".
    const std::int64_t now = ZypmsgClockMs();
    item->More().due = delay > INT64_MAX - now ? INT64_MAX : now + delay;
    // Ids are unique across the process and mapped to their pump, so kill and cancel always find
    // the right pump however many timers a pump has set.
    do {
      id = ++r.timerNext;
    } while (id == 0 || r.timerPumps.count(id) != 0);
    r.timerPumps.emplace(id, p->threadId);
    item->More().timerId = id;
    // After the last timer not due later: equal due times fire in the order they were set, except
    // that a codec's timer goes before the connection timers due at the same moment.
    auto it = p->timers.end();
    while (it != p->timers.begin()) {
      const Zypmsg* prev = *(it - 1);
      if (prev->more->due < item->more->due || (prev->more->due == item->more->due && (prev->more->codec || !item->more->codec))) break;
      --it;
    }
    p->timers.insert(it, item);
    // A pump asleep until its earlier first timer would not see this one in time: one set from
    // another thread to fire first wakes it.
    if (p->timers.front() == item) WakePump(p, p->threadId);
  }
  return id;
}

// The connection, target and codec forms: kind 1, number 13, the pump's address and the value;
// `own` names who handles the timer.
template <typename Own>
std::uint32_t SetHandlerTimer(std::uint32_t nPumpID, std::int64_t delay, std::uint32_t value, Own own) {
  return SetTimer(nPumpID, delay, [&](Zypmsg* item, ZypmsgPump* p) {
    item->kind = kKindCon;
    item->nMsg = kTimerNumber;
    item->More().text = p->addr.c_wstr();
    item->More().timerValue = value;
    own(item);
  });
}

// The item holds a counted reference on its connection until it is released.
void HoldCon(Zypmsg* item, ZypeerCon* con) {
  if (!con) return;
  ConOps().addRef(con);
  item->More().con = con;
}

// Takes a pending timer off its pump's list; null when it is not pending.
Zypmsg* TakeTimer(std::uint32_t id) {
  Runtime& r = rt();
  auto it = r.timerPumps.find(id);
  if (it == r.timerPumps.end()) return nullptr;
  ZypmsgPump* p = FindPump(it->second);
  r.timerPumps.erase(it);
  if (!p) return nullptr;
  for (auto t = p->timers.begin(); t != p->timers.end(); ++t) {
    if ((*t)->more->timerId == id) {
      Zypmsg* item = *t;
      p->timers.erase(t);
      return item;
    }
  }
  return nullptr;
}

}  // namespace

std::uint32_t SetZypmsgTimer(std::uint32_t nPumpID, ZypeerCon* con, std::int64_t delay, std::uint32_t value) {
  return SetHandlerTimer(nPumpID, delay, value, [&](Zypmsg* item) { HoldCon(item, con); });
}

std::uint32_t SetZypmsgTimer(std::uint32_t nPumpID, ZypeerTarget* target, std::int64_t delay, std::uint32_t value) {
  return SetHandlerTimer(nPumpID, delay, value, [&](Zypmsg* item) { item->target = target; });
}

std::uint32_t SetZypmsgTimer(std::uint32_t nPumpID, Zypeerio* codec, std::int64_t delay, std::uint32_t value) {
  return SetHandlerTimer(nPumpID, delay, value, [&](Zypmsg* item) {
    item->More().codec = codec;
    // Like a connection timer, the codec's holds its connection (and so the codec) while armed.
    if (ZypeerCon* con = codec ? CodecOps().connection(codec) : nullptr) {
      ConOps().addRef(con);
      item->More().codecCon = con;
    }
  });
}

std::uint32_t SetZypmsgTimer(const wchar_t* addr, std::uint32_t kind, std::uint16_t nMsg, ZypeerCon* con,
                             ZypeerMsg* msg, std::int64_t delay, std::uint32_t nPumpID) {
  return SetTimer(nPumpID, delay, [&](Zypmsg* item, ZypmsgPump* p) {
    if (addr) item->More().text = addr;
    item->kind = kind;
    item->nMsg = nMsg;
    HoldCon(item, con);
    item->msg = msg;
    // A delayed item names no target: it goes to the pump's own target when due.
    item->target = p->target;
  });
}

std::uint32_t KillZypmsgTimer(std::uint32_t id, std::uint32_t value) {
  (void)value;  // shown in errors only
  Runtime& r = rt();
  Zypmsg* item;
  {
    ExclusiveGuard g(r.pumpLock);
    item = TakeTimer(id);
  }
  if (!item) return id;
  ZypmsgReleaseItem(item);
  return 0;
}

void CancelZypmsgTimer(std::uint32_t id, bool callHandler) {
  if (id == 0) return;
  Runtime& r = rt();
  Zypmsg* item;
  {
    ExclusiveGuard g(r.pumpLock);
    item = TakeTimer(id);
  }
  if (!item) {
    if (EventOps().isRegistered(1u << Zypevent::kTrace)) {
      Zypevent* ev = Zypevent::MakeEvent(Zypevent::kTrace);
      ev->Module_(L"%s(%i)", L"CancelZypmsgTimer", static_cast<int>(id));
      ev->Message(L"PITimer already fired; nothing to cancel");
      ev->Cancel(true);
    }
    return;
  }
  if (callHandler && item->Con() && item->nMsg == kTimerNumber && item->msg == nullptr) {
    try {
      ConOps().onTimer(item->Con(), true, id, item->more->timerValue);
    } catch (Zypevent* ev) {
      ConOps().drop(item->Con(), ev->Isolate());
    } catch (...) {
      Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
      ev->Module_(L"%s(%i)", L"CancelZypmsgTimer", static_cast<int>(id));
      ev->Message(L"Unexpected ZypeerCon::On_PITimer() exception\nADVICE\t: C++, CRT, Native, Win32 (SNHappen)");
      ev->HResult(static_cast<HRESULT>(errno));
      ConOps().drop(item->Con(), ev);
    }
  }
  ZypmsgReleaseItem(item);
}

std::int64_t NextZypmsgTimer(std::uint32_t nPumpID) {
  Runtime& r = rt();
  SharedGuard g(r.pumpLock);
  ZypmsgPump* p = FindPump(nPumpID ? nPumpID : plat::thread_id());
  if (!p) {
    g.Release();
    Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
    ev->Module_(L"NextZypmsgTimer");
    ev->Message(L"%s", kNotStartedAdvice);
    throw ev;
  }
  if (p->timers.empty()) return 0xFFFFFFFF;
  return p->timers.front()->more->due - ZypmsgClockMs();
}

// ---------------------------------------------------------------------------------------------
// Named sinks
// ---------------------------------------------------------------------------------------------

namespace zypmsg::detail {
void CloseHubSinks(ZypmsgHubMgr* h) {
  CsGuard g(rt().sinkLock);
  h->sinks.reset();
}
}  // namespace zypmsg::detail

namespace {

[[noreturn]] void ThrowSink(const wchar_t* module, const wchar_t* fmt, std::uint32_t value,
                            std::initializer_list<std::pair<const wchar_t*, std::uint32_t>> params) {
  Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
  ev->Module_(L"%s", module);
  for (auto& [name, v] : params) ev->SetFParam(name, QevmsgData(v));
  ev->Message(fmt, static_cast<int>(value));
  throw ev;
}

ZypmsgSink* FindSink(ZypmsgHubMgr* h, std::uint32_t id) {
  if (!h->sinks) return nullptr;
  auto it = h->sinks->find(id);
  return it == h->sinks->end() ? nullptr : &it->second;
}

std::uint32_t DrawSinkId(const std::map<std::uint32_t, ZypmsgSink>& table) {
  static std::mt19937 gen{std::random_device{}()};  // under the sink lock
  std::uint32_t id;
  do {
    id = (gen() & gen()) & 0x7FFFFFFFu;
  } while (id == 0 || table.count(id) != 0);
  return id;
}

}  // namespace

std::uint32_t ZypmsgSinkCreate(const wchar_t* name) {
  const std::uint32_t hubId = GetZypmsgHubID();
  Runtime& r = rt();
  CsGuard hg(r.hubLock);
  ZypmsgHubMgr* h = FindHub(hubId);
  if (!h) {
    Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
    ev->Module_(L"ZypmsgSinkCreate");
    ev->SetFParam(L"lpszSinkname", QevmsgData(name ? name : L""));
    ev->Message(L"Attempt to create ZypmsgSink outside ZypmsgHub context");
    throw ev;
  }
  CsGuard sg(r.sinkLock);
  if (h->sinks && h->sinks->size() >= h->sinkLimit) {
    Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
    ev->Module_(L"%s(nHubID=%i,pTarget)", L"ZypmsgSinkCreate", static_cast<int>(hubId));
    ev->Message(L"Attempt to exceed configured sink limit (%i) for hub", static_cast<int>(h->sinkLimit));
    throw ev;
  }
  if (!h->sinks) h->sinks = std::make_unique<std::map<std::uint32_t, ZypmsgSink>>();
  const std::uint32_t id = DrawSinkId(*h->sinks);
  ZypmsgSink& s = (*h->sinks)[id];
  s.id = id;
  s.name = name ? name : L"";
  return id;
}

int ZypmsgSinkClose(std::uint32_t id) {
  const std::uint32_t hubId = GetZypmsgHubID();
  Runtime& r = rt();
  CsGuard hg(r.hubLock);
  ZypmsgHubMgr* h = FindHub(hubId);
  if (!h) ThrowSink(L"ZypmsgSinkClose", L"Nominated nHubID=%i does not exist", hubId, {{L"nZypmsgSinkID", id}});
  CsGuard sg(r.sinkLock);
  if (!FindSink(h, id)) return 0;
  h->sinks->erase(id);
  return 1;
}

int ZypmsgSinkIsValid(std::uint32_t id) {
  const std::uint32_t hubId = GetZypmsgHubID();
  Runtime& r = rt();
  CsGuard hg(r.hubLock);
  ZypmsgHubMgr* h = FindHub(hubId);
  if (!h) ThrowSink(L"ZypmsgSinkIsValid", L"Nominated nHubID=%i does not exist", hubId, {{L"nZypmsgSinkID", id}});
  CsGuard sg(r.sinkLock);
  return FindSink(h, id) ? 1 : 0;
}

int ZypmsgSinkRegister(std::uint32_t id, ZypeerTarget* target, std::uint32_t code) {
  const std::uint32_t hubId = GetZypmsgHubID();
  Runtime& r = rt();
  CsGuard hg(r.hubLock);
  ZypmsgHubMgr* h = FindHub(hubId);
  if (!h)
    ThrowSink(L"ZypmsgSinkRegister", L"Attempt access ZypmsgSink[=%i] outside ZypmsgHub context", id,
              {{L"nZypmsgSinkID", id}, {L"nZypsysID", code}});
  CsGuard sg(r.sinkLock);
  ZypmsgSink* s = FindSink(h, id);
  if (!s)
    ThrowSink(L"ZypmsgSinkRegister", L"ZypmsgSink[=%i] does not exist", id, {{L"nZypmsgSinkID", id}, {L"nZypsysID", code}});
  for (const ZypmsgSinkEntry& e : s->entries)
    if (e.target == target && e.code == code) return 1;
  s->entries.push_back({code, target});
  return 1;
}

int ZypmsgSinkCancel(std::uint32_t id, ZypeerTarget* target, std::uint32_t code) {
  const std::uint32_t hubId = GetZypmsgHubID();
  Runtime& r = rt();
  CsGuard hg(r.hubLock);
  ZypmsgHubMgr* h = FindHub(hubId);
  if (!h)
    ThrowSink(L"ZypmsgSinkCancel", L"Attempt access ZypmsgSink[=%i] outside ZypmsgHub context", id,
              {{L"nZypmsgSinkID", id}, {L"nZypsysID", code}});
  CsGuard sg(r.sinkLock);
  ZypmsgSink* s = FindSink(h, id);
  if (!s)
    ThrowSink(L"ZypmsgSinkCancel", L"ZypmsgSink[=%i] does not exist", id, {{L"nZypmsgSinkID", id}, {L"nZypsysID", code}});
  const std::size_t before = s->entries.size();
  std::erase_if(s->entries, [&](const ZypmsgSinkEntry& e) {
    return (!target || e.target == target) && (code == 0 || e.code == code);
  });
  return static_cast<int>(before - s->entries.size());
}

namespace {
int PostSink(std::uint32_t id, std::uint32_t code, ZypeerTarget* target, const QevmsgField* field,
             std::uint64_t wParam, std::int64_t lParam) {
  if (target) target->AssertValid();
  const std::uint32_t hubId = GetZypmsgHubID();
  Runtime& r = rt();
  CsGuard hg(r.hubLock);
  ZypmsgHubMgr* h = FindHub(hubId);
  if (!h) ThrowSink(L"PostZypmsgSink", L"Nominated nHubID=%i does not exist", hubId, {{L"nZypmsgSinkID", id}});
  CsGuard sg(r.sinkLock);
  ZypmsgSink* s = FindSink(h, id);
  if (!s) ThrowSink(L"PostZypmsgSink", L"Nominated ZypmsgSinkID=%i does not exist", id, {{L"nZypmsgSinkID", id}});
  std::vector<Zypmsg*> items;
  for (const ZypmsgSinkEntry& e : s->entries) {
    if (e.code != 0 && e.code != code) continue;
    if (target && e.target != target) continue;
    Zypmsg* item = ZypmsgMakeItem();
    item->kind = kKindSnk;
    item->nMsg = static_cast<std::uint16_t>(code);
    item->target = e.target;
    item->wParam = wParam;
    item->lParam = static_cast<std::uint64_t>(lParam);
    if (field) item->field = new QevmsgField(field->Clone());
    items.push_back(item);
  }
  if (items.empty()) return 0;
  // Delivery is always on the hub thread, whatever thread posted.
  SharedGuard pg(r.pumpLock);
  ZypmsgPump* hp = FindPump(hubId);
  if (!hp) {
    pg.Release();
    for (Zypmsg* item : items) ZypmsgReleaseItem(item);
    return 0;
  }
  std::lock_guard<SpinLock> lock(hp->cs);
  pg.Release();
  for (Zypmsg* item : items) QueueItem(hp, item, false);
  return static_cast<int>(items.size());
}
}  // namespace

int PostZypmsgSink(std::uint32_t id, std::uint32_t code, ZypeerTarget* target, const QevmsgField& field,
                   std::uint64_t wParam, std::int64_t lParam) {
  return PostSink(id, code, target, &field, wParam, lParam);
}

int PostZypmsgSink(std::uint32_t id, std::uint32_t code, ZypeerTarget* target, std::uint64_t wParam,
                   std::int64_t lParam) {
  return PostSink(id, code, target, nullptr, wParam, lParam);
}

namespace {
// True while a pump of another thread dispatches a sink notice to the target.
bool SinkNoticeUnderway(Runtime& r, ZypeerTarget* target) {
  const std::uint32_t me = plat::thread_id();
  SharedGuard pg(r.pumpLock);
  for (auto& [pid, p] : r.pumps) {
    if (p->threadId == me) continue;
    std::lock_guard<SpinLock> lock(p->cs);
    if (p->sinkTarget == target) return true;
  }
  return false;
}
}  // namespace

namespace {
// True when a pump's records name the target: as its own, in a timer, in a queued item or as the
// target of a sink notice being dispatched. Posts that name it after this look are the caller's
// fault, as they are after the clearing below.
bool PumpsNameTarget(Runtime& r, ZypeerTarget* target) {
  SharedGuard pg(r.pumpLock);
  for (auto& [pid, p] : r.pumps) {
    for (const Zypmsg* t : p->timers)
      if (t->target == target) return true;
    std::lock_guard<SpinLock> lock(p->cs);
    if (p->target == target || p->sinkTarget == target) return true;
    for (Zypmsg* node = p->head; node; node = ZypmsgPump::NodeNext(node))
      if (!ZypmsgPump::IsMessageNode(node) && node->target == target) return true;
    // The inbox read in place: nodes below its head do not change while `cs` keeps it from being
    // taken in, and messages (alone or in runs) take the pump's target.
    for (Zypmsg* node = p->in.head.load(std::memory_order_acquire); ZypmsgPump::IsItem(node);
         node = ZypmsgPump::InboxNext(node))
      if (!ZypmsgPump::IsMessageNode(node) && !ZypmsgPump::IsRunNode(node) && node->target == target) return true;
  }
  return false;
}
}  // namespace

void ZypmsgForgetTarget(ZypeerTarget* target) {
  if (!target) return;
  Runtime& r = rt();
  std::vector<Zypmsg*> timers;
  bool underway = false;
  {
    CsGuard hg(r.hubLock);
    {
      CsGuard sg(r.sinkLock);
      for (auto& [hid, h] : r.hubs) {
        if (!h->sinks) continue;
        for (auto& [sid, s] : *h->sinks)
          std::erase_if(s.entries, [&](const ZypmsgSinkEntry& e) { return e.target == target; });
      }
    }
    // Most targets end with nothing queued for them: the exclusive lock, which stops every poster
    // and pump of the process, only when there is something to clear.
    if (!PumpsNameTarget(r, target)) return;
    ExclusiveGuard pg(r.pumpLock);
    for (auto& [pid, p] : r.pumps) {
      for (auto it = p->timers.begin(); it != p->timers.end();) {
        if ((*it)->target == target) {
          ForgetTimer((*it)->more->timerId);
          timers.push_back(*it);
          it = p->timers.erase(it);
        } else {
          ++it;
        }
      }
      std::lock_guard<SpinLock> lock(p->cs);
      if (p->target == target) p->target = nullptr;
      if (p->sinkTarget == target) underway = true;
      AbsorbForeign(p);
      // A message on its own link gets the pump's target when it is taken off (cleared above).
      for (Zypmsg* node = p->head; node; node = ZypmsgPump::NodeNext(node))
        if (!ZypmsgPump::IsMessageNode(node) && node->target == target) node->target = nullptr;
    }
  }
  for (Zypmsg* item : timers) ZypmsgReleaseItem(item);
  // A notice taken off its queue before the clearing above still names the target: its memory
  // must outlive that dispatch (the handler only looks at its maps and hands the item on).
  if (underway)
    while (SinkNoticeUnderway(r, target)) std::this_thread::yield();
}
