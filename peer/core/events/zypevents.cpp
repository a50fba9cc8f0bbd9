// Event sinks: the registry, the fan-out of reported events and the runtime's event hooks.
#include "peer/core/events/zypevents.h"

#include <atomic>
#include <vector>

#include "peer/core/runtime/zypmsgrt_internal.h"
#include "peer/core/zypeertarget.h"

using namespace zypmsg;
using namespace zypmsg::detail;

namespace {

// Keeps one process-wide list of event sinks and hands an event to those whose mask holds the bit
// of its class, by direct callback or by queuing a copy on a pump. Changes to the list or to a
// mask end in RecomputeUnion under the registry lock, which publishes the combined mask and adds
// or drops the single Halvex receiver. A reported event then goes through DeliverReported to
// PerformZypeventNotn on the reporting thread.
struct ZypeventSink {
  std::uint32_t id = 0;
  std::uint32_t pumpId = 0;
  ZypeventSinkCB cb = nullptr;
  ZypeerTarget* target = nullptr;
  std::uint64_t user = 0;
  std::uint32_t mask = 0;
};

struct Registry {
  plat::CriticalSection cs;  // the event-sink lock; lives for the whole process
  bool started = false;
  std::vector<ZypeventSink> sinks;  // creation order
  std::uint32_t nextId = 1;
  // Written under cs but read without it by IsZypeventReg, hence atomic.
  std::atomic<std::uint32_t> unionMask{0};
  std::uint32_t deliveryMask = 0;  // the mask the Halvex receiver is registered with (0: none)
};

Registry& Reg() {
  static Registry* r = new Registry;  // never destroyed: events are reported while exiting
  return *r;
}

// Depth of sink notification on this thread: reports made inside it are not fanned out again.
thread_local int t_notifying = 0;

int DeliverReported(int, void*, Zypevent* ev) {
  ZypSafePtr<Zypevent> owned(ev);
  // A null must stop here, since PerformZypeventNotn would take it as a request for the thread's
  // pending event.
  if (!ev || t_notifying > 0) return 0;
  try {
    PerformZypeventNotn(ev);
  } catch (Zypevent* e) {
    // Reported with the fan-out switched off for this thread: it cannot come back here.
    ++t_notifying;
    // The throw has already unwound PerformZypeventNotn's own Depth, so without the increment
    // above this report would be fanned out afresh.
    e->Cancel(true);
    --t_notifying;
  } catch (...) {
  }
  return 0;
}

// Caller holds the event-sink lock.
void RecomputeUnion(Registry& r) {
  // Rebuilt from nothing because a bit may have several holders: with masks 0x3 and 0x6 the union
  // is 0x7, and closing the second sink must leave 0x3, not 0x1.
  std::uint32_t u = 0;
  for (const ZypeventSink& s : r.sinks) u |= s.mask;
  r.unionMask.store(u, std::memory_order_release);
  if (u == r.deliveryMask) return;
  // Halvex calls receivers outside its own lock, so taking it here cannot deadlock.
  if (u)
    Zypevent::Register4Zypevents(kZypeventSinkDeliveryId, &DeliverReported, u, nullptr);
  else
    Zypevent::Unregister4Zypevents(kZypeventSinkDeliveryId);
  r.deliveryMask = u;
}

[[noreturn]] void Fail(Zypevent* ev) { throw ev; }

int EventStartup() { return StartupZypevent(); }
bool EventIsRegistered(std::uint32_t mask) { return IsZypeventReg(mask) != 0; }
const ZypmsgEventOps kEventOps = {EventStartup, EventIsRegistered};

// The runtime reaches the sinks through its event hooks from load on.
[[maybe_unused]] const bool g_eventOpsInstalled = [] {
  ZypmsgRuntime_SetEventOps(&kEventOps);
  return true;
}();

}  // namespace

int StartupZypevent() {
  Registry& r = Reg();
  std::lock_guard<plat::CriticalSection> lock(r.cs);
  if (r.started) return 0;
  r.started = true;
  return 1;
}

void CleanupZypevent() {
  Registry& r = Reg();
  std::lock_guard<plat::CriticalSection> lock(r.cs);
  if (!r.started) return;
  r.started = false;
  r.nextId = 1;
  r.sinks.clear();
  RecomputeUnion(r);
}

bool IsZypeventStarted() {
  Registry& r = Reg();
  std::lock_guard<plat::CriticalSection> lock(r.cs);
  return r.started;
}

std::uint32_t CreateZypeventSink(ZypeerTarget* target, bool bReg4all) {
  std::uint32_t pump = 0;
  {
    // This lock is released before the event-sink lock is taken below; holding both in this order
    // would invert the one PerformZypeventNotn uses.
    SharedGuard g(rt().pumpLock);
    if (FindPump(plat::thread_id())) pump = plat::thread_id();
  }
  if (!pump)
    Fail(Zypevent::MakeEvent(Zypevent::kError)
             ->Module_(L"%s(pTarget,bReg4all)", L"CreateZypeventSink")
             ->Message(L"ThreadID=%i has no ZypmsgPump context", static_cast<int>(plat::thread_id())));
  Registry& r = Reg();
  std::lock_guard<plat::CriticalSection> lock(r.cs);
  ZypeventSink s;
  s.id = r.nextId++;
  s.pumpId = pump;
  s.target = target;
  // Without bReg4all the sink takes nothing until RegZypeventCmd gives it bits.
  s.mask = bReg4all ? 0xFFFFFFFFu : 0;
  r.sinks.push_back(s);
  RecomputeUnion(r);
  return s.id;
}

// Needs no pump, as the callback runs directly on the notifying thread.
std::uint32_t CreateZypeventSinkdebug(std::uint64_t user, ZypeventSinkCB cb, bool bReg4all) {
  Registry& r = Reg();
  std::lock_guard<plat::CriticalSection> lock(r.cs);
  ZypeventSink s;
  s.id = r.nextId++;
  s.user = user;
  s.cb = cb;
  s.mask = bReg4all ? 0xFFFFFFFFu : 0;
  r.sinks.push_back(s);
  RecomputeUnion(r);
  return s.id;
}

int CloseZypeventSink(std::uint32_t id) {
  Registry& r = Reg();
  std::lock_guard<plat::CriticalSection> lock(r.cs);
  const auto removed = std::erase_if(r.sinks, [id](const ZypeventSink& s) { return s.id == id; });
  RecomputeUnion(r);
  return removed ? 1 : 0;
}

void ZypeventForgetTarget(ZypeerTarget* target) {
  // Callback sinks have a null target, so a null argument would otherwise erase them all.
  if (!target) return;
  Registry& r = Reg();
  std::lock_guard<plat::CriticalSection> lock(r.cs);
  if (std::erase_if(r.sinks, [target](const ZypeventSink& s) { return s.target == target; })) RecomputeUnion(r);
}

int EnumZypeventSink(std::uint32_t& id) {
  Registry& r = Reg();
  std::lock_guard<plat::CriticalSection> lock(r.cs);
  if (r.sinks.empty()) return 0;
  if (id == 0) {
    id = r.sinks.front().id;
    return 1;
  }
  // Stops one short so that i + 1 stays in range. With ids 1, 2 and 5, successive calls from 0
  // give 1, 2, 5 and then return 0. Closing the sink last returned ends the walk, as its id is no
  // longer found.
  for (std::size_t i = 0; i + 1 < r.sinks.size(); ++i)
    if (r.sinks[i].id == id) {
      id = r.sinks[i + 1].id;
      return 1;
    }
  return 0;
}

std::uint32_t RegZypeventCmd(std::uint32_t id, int cmd, std::uint32_t bits) {
  Registry& r = Reg();
  std::lock_guard<plat::CriticalSection> lock(r.cs);
  ZypeventSink* s = nullptr;
  for (ZypeventSink& x : r.sinks)
    if (x.id == id) s = &x;
  if (!s)
    Fail(Zypevent::MakeEvent(Zypevent::kError)
             ->Module_(L"%s(%i,%i,%i)", L"RegZypeventCmd", static_cast<int>(id), cmd, static_cast<int>(bits))
             ->Message(L"ZypeventSink=%i not located", static_cast<int>(id))
             ->Advice(L"Perhaps corrupted ZypeventSinkID=%i", static_cast<int>(id)));
  // From mask 0x6, adding 0x1 gives 0x7, removing 0x2 then gives 0x5, and setting 0x8 replaces it
  // all. Other commands leave the mask alone.
  switch (cmd) {
    case zypev::kAdd: s->mask |= bits; break;
    case zypev::kRemove: s->mask &= ~bits; break;
    case zypev::kSet: s->mask = bits; break;
    default: break;
  }
  const std::uint32_t mask = s->mask;
  if (cmd != zypev::kQuery) RecomputeUnion(r);
  return mask;
}

std::uint32_t IsZypeventReg(std::uint32_t bits) { return bits & Reg().unionMask.load(std::memory_order_acquire); }

int PerformZypeventNotn(const Zypevent* ev) {
  if (!ev) ev = Zypevent::PeekZypevent();
  if (!ev) return 0;
  // Classes wrap at 32, so class 33 shares bit 1 with class 1.
  const std::uint32_t bit = 1u << (static_cast<std::uint32_t>(ev->GetClass()) % 32u);
  Registry& r = Reg();
  std::lock_guard<plat::CriticalSection> lock(r.cs);
  // A destructor lowers the depth because the loop below can throw.
  struct Depth {
    Depth() { ++t_notifying; }
    ~Depth() { --t_notifying; }
  } depth;
  const std::uint32_t me = plat::thread_id();
  int inNotice = -1;  // whether this thread is a pump handling an event notice; asked once
  int count = 0;
  for (const ZypeventSink& s : r.sinks) {
    if (!(s.mask & bit)) continue;
    // Counts a sink that takes the class even if its notice is skipped below.
    ++count;
    if (s.cb) s.cb(s.id, s.user, *ev);
    if (!s.target) continue;
    if (s.pumpId == me) {
      if (inNotice < 0) inNotice = CheckZypmsgPumpState(kKindEvent, 0) ? 1 : 0;
      if (inNotice) continue;
    }
    // Held until the item is queued, so that the pump found stays registered meanwhile.
    SharedGuard g(rt().pumpLock);
    ZypmsgPump* p = FindPump(s.pumpId);
    // Throwing ends the fan-out: earlier sinks have been served, later ones get nothing.
    if (!p)
      Fail(Zypevent::MakeEvent(Zypevent::kError)
               ->Module_(L"%s(pEvent)", L"PerformZypeventNotn")
               ->Message(L"ZypmsgPumpID=%i not started", static_cast<int>(s.pumpId))
               ->Advice(L"Refer CreateZypmsgPump() for further details"));
    // Taken first, so a refusal throws before an item or event copy exists.
    BudgetTake(L"PerformZypeventNotn", L"Refer PumpZypmsg()");
    Zypmsg* item = MakeTakenItem();
    item->kind = kKindEvent;
    item->nMsg = 0;
    item->target = s.target;
    // The pump handles the item later, when the notifier's event may be gone, so it gets its own
    // copy.
    item->More().event = new Zypevent(*ev);
    item->wParam = s.id;
    item->lParam = me;
    std::lock_guard<SpinLock> ql(p->cs);
    QueueItem(p, item, false);
  }
  return count;
}
