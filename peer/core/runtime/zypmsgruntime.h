// The process-wide message runtime of Quorvan: start-up, the hub and pump registries, hubs with
// their completion ports, pumps and the pump loop, items and posting with the queue budget, timers
// and named sinks.
//
// Ids: a hub id is the id of the thread that created the hub, a pump id the id of the thread that
// owns the pump; 0 as an argument means the calling thread's pump (or its hub) where a function
// says so.
//
// Locks are taken in one order: hub registry, sink lock, event-sink lock, pump registry, then one
// hub or pump record's own lock. No runtime lock is held while a handler runs or a thread waits.
//
// Failures are thrown as Zypevent* (class 1) unless a function says it never throws.
//
// Texts returned by the getters are per-thread copies, valid until the same thread has made eight
// more such calls (so they survive the record they were read from).
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "halvex/halvex.h"
#include "peer/core/zypaddr.h"
#include "platform/sync.h"

class ZypeerMsg;
class ZypeerTarget;
class ZypeerCon;
class Zypeerio;
namespace plat {
class CompletionPort;
struct Overlapped;
}  // namespace plat

// The wake event of an ordinary pump. A pump body that waits on descriptors of its own polls Fd()
// beside them: the descriptor turns readable whenever the event is set (and is emptied by
// reading it). Set through this type: plat::Event::Set alone leaves the descriptor unwritten.
class ZypmsgPumpWake : public plat::Event {
 public:
  ZypmsgPumpWake() : plat::Event(false, false) {}
  ~ZypmsgPumpWake();
  ZypmsgPumpWake(const ZypmsgPumpWake&) = delete;
  ZypmsgPumpWake& operator=(const ZypmsgPumpWake&) = delete;
  void Set();
  // A non-blocking eventfd, made on first use; -1 when none can be made (errno says why).
  int Fd();
  // Empties the descriptor; the event itself keeps its state.
  void Drain();

 private:
  std::mutex m_make;
  std::atomic<int> m_fd{-1};
};

// ---------------------------------------------------------------------------------------------
// Items
// ---------------------------------------------------------------------------------------------

namespace zypmsg {
// Item kinds.
constexpr std::uint32_t kKindCon = 1;
constexpr std::uint32_t kKindMsg = 2;
constexpr std::uint32_t kKindSys = 4;
constexpr std::uint32_t kKindSnk = 8;
constexpr std::uint32_t kKindExplorer = 16;  // added to the kind of an item on an explorer pump
constexpr std::uint32_t kKindEvent = 32;
constexpr std::uint16_t kTimerNumber = 13;
constexpr std::uint16_t kConDestroy = 12;

constexpr std::uint32_t kBudgetMax = 50000;
constexpr std::uint32_t kTimerLimit = 1024;  // a new timer is refused while more than this are pending
constexpr std::uint32_t kSinkLimit = 255;
constexpr std::uint32_t kMaxHubs = 256;
constexpr std::uint32_t kMaxPumps = 256;
constexpr std::uint32_t kDrainMax = 64;
constexpr std::uint32_t kErrFull = 0x1000004;  // budget exceeded or message posted twice

// Results of PumpZypmsg and WaitForZypmsg.
constexpr unsigned kNothing = 1;
constexpr unsigned kHandled = 2;
constexpr unsigned kQueued = 2;
constexpr unsigned kSignal = 5;
constexpr unsigned kTimerDue = 6;
}  // namespace zypmsg

// What only some items carry: connection notices and timers (a connection reference, an address),
// event notices, timers. Kept apart so that the item of a message or system notice stays small: a
// million of them may wait in the queues.
struct ZypmsgMore {
  ZypeerCon* con = nullptr;        // a counted reference
  std::wstring text;               // an address: the message's source, a timer's pump address, ...
  Zypevent* event = nullptr;       // owned; event notices
  Zypeerio* codec = nullptr;       // codec timers only; not owned
  ZypeerCon* codecCon = nullptr;   // codec timers: a counted reference on the codec's connection
  std::int64_t due = 0;            // timers: monotonic milliseconds
  std::uint32_t timerId = 0;
  std::uint32_t timerValue = 0;
};

// One queued item of a pump: a connection notice, message, system notice, sink notice, event
// notice or timer. Made and released only by the runtime. One cache line: what a post writes and
// dispatch reads; the rest, when an item has it, in `more`.
struct Zypmsg {
  Zypmsg* next = nullptr;          // queue link
  ZypeerMsg* msg = nullptr;        // owned
  ZypeerTarget* target = nullptr;  // not owned
  std::uint64_t wParam = 0;
  std::uint64_t lParam = 0;
  QevmsgField* field = nullptr;    // owned copy; sink notices with data
  ZypmsgMore* more = nullptr;      // owned
  std::uint32_t firstPump = 0;     // the pump first queued on (its wake event is set on release)
  std::uint16_t nMsg = 0;          // notice code / system or sink code / 13 for a timer / 0
  std::uint8_t kind = 0;           // zypmsg::kKind*
  bool setEventOnRelease = false;

  // The parts kept apart, made when first written.
  ZypmsgMore& More() { return more ? *more : *(more = new ZypmsgMore); }
  ZypeerCon* Con() const { return more ? more->con : nullptr; }
  const wchar_t* Text() const { return more ? more->text.c_str() : L""; }
  bool HasText() const { return more && !more->text.empty(); }
  // System and sink notices hand their handlers the item itself.
  void* Param() { return kind & (zypmsg::kKindSys | zypmsg::kKindSnk) ? this : nullptr; }

  // From the small-block heap: a system allocator's per-block head would put the item in a size
  // class of its own.
  static void* operator new(std::size_t size);
  static void operator delete(void* p) noexcept;
};
static_assert(sizeof(Zypmsg) == 64);

// Makes an item (the queued total grows by one) and releases one (sets the first pump's wake event
// when asked, releases the connection reference, deletes message, event and field copy).
Zypmsg* ZypmsgMakeItem();
void ZypmsgReleaseItem(Zypmsg* item);

// ---------------------------------------------------------------------------------------------
// What the runtime needs of the classes built on it. Each table is installed once at load by the
// class that owns the operations; until then the runtime uses the neutral defaults noted. Setting
// returns the table it replaced (null restores the defaults).
// ---------------------------------------------------------------------------------------------

// Connections (counted objects, one completion port each).
struct ZypmsgConOps {
  void (*addRef)(ZypeerCon*);                        // default: nothing
  void (*release)(ZypeerCon*);                       // default: nothing
  void (*assertValid)(const ZypeerCon*);             // default: nothing
  std::uint32_t (*getHubId)(const ZypeerCon*);       // default: 0
  void (*setHubId)(ZypeerCon*, std::uint32_t);
  plat::CompletionPort* (*getPort)(const ZypeerCon*);
  void (*setPort)(ZypeerCon*, plat::CompletionPort*);
  void (*setConId)(ZypeerCon*, std::uint64_t);
  void (*drop)(ZypeerCon*, Zypevent*);               // event may be null; ownership passes
  void (*destroy)(ZypeerCon*);
  void (*onTimer)(ZypeerCon*, bool cancelled, std::uint32_t id, std::uint32_t value);
  void (*onCompletion)(ZypeerCon*, std::uint32_t error, std::uint32_t bytes, plat::Overlapped*);
  bool (*hasQueuedOverlapped)(const ZypeerCon*);
  void (*drainOverlapped)(ZypeerCon*, plat::Overlapped*);
  ZypeerCon* (*conOfOverlapped)(plat::Overlapped*);  // the connection recorded in an I/O record
  int (*mode)(const ZypeerCon*);
  std::uint32_t (*acceptedTally)(const ZypeerCon*);
  std::uint32_t (*holdCount)(const ZypeerCon*);
  // A reference unless the connection is being destroyed; null: addRef, always taken.
  bool (*tryAddRef)(ZypeerCon*);
};
const ZypmsgConOps* ZypmsgRuntime_SetConOps(const ZypmsgConOps* ops);

// Codecs.
struct ZypmsgCodecOps {
  void (*onTimer)(Zypeerio*, bool cancelled, std::uint32_t id, std::uint32_t value);
  ZypeerCon* (*connection)(Zypeerio*);  // the connection dropped when the codec's timer throws
};
const ZypmsgCodecOps* ZypmsgRuntime_SetCodecOps(const ZypmsgCodecOps* ops);

// Target operations dispatch needs beyond the maps (hub address, peek, route, pre-destroy, timers,
// events); the target side installs a table calling the target's virtual operations. Defaults:
// every message counts as addressed to the target's hub, peek and route return 0, pre-destroy
// does nothing, a target timer is reported as not handled, an event notice returns 0.
struct ZypmsgTargetOps {
  const wchar_t* (*hubAddress)(ZypeerTarget*);
  int (*peek)(ZypeerTarget*, ZypeerMsg*);
  int (*route)(ZypeerTarget*, ZypeerMsg*);
  void (*preDestroyMsg)(ZypeerTarget*, ZypeerMsg*, int result);
  void (*onTimer)(ZypeerTarget*, bool cancelled, std::uint32_t id, std::uint32_t value);
  int (*onEvent)(ZypeerTarget*, std::uint32_t sinkId, std::uint32_t threadId, Zypevent*);
};
const ZypmsgTargetOps* ZypmsgRuntime_SetTargetOps(const ZypmsgTargetOps* ops);

// Event sinks: start-up of their registry and whether some sink takes a class mask.
struct ZypmsgEventOps {
  int (*startup)();
  bool (*isRegistered)(std::uint32_t classMask);
};
const ZypmsgEventOps* ZypmsgRuntime_SetEventOps(const ZypmsgEventOps* ops);

// ---------------------------------------------------------------------------------------------
// Start-up, clean-up and registries
// ---------------------------------------------------------------------------------------------

int StartupZypmsg(unsigned nMaxHubs);
// Stops the runtime; a second call, or a call without start-up, does nothing.
void CleanupZypmsg();
bool IsZypmsgStarted();

std::uint32_t GetZypmsgHubID();
std::uint32_t GetZypmsgHubID(const ZypeerCon* con);
std::uint32_t GetZypmsgHubContext();  // never throws; 0 when the thread has no pump
const wchar_t* GetZypmsgHubName(std::uint32_t nHubID);
const wchar_t* GetZypmsgHubAddr(std::uint32_t nHubID);
const wchar_t* GetZypmsgHubAddr(const ZypeerCon* con);
void SetZypmsgHubAddr(std::uint32_t nHubID, const wchar_t* addr);
std::uint32_t GetZypmsgPumpID();
const wchar_t* GetZypmsgPumpName(std::uint32_t nPumpID);
// The calling thread's wake event; null for a hub's own pump.
ZypmsgPumpWake* GetZypmsgPumpHANDLE();
bool ZypmsgHubExists(std::uint32_t nHubID);
bool ZypmsgPumpExists(std::uint32_t nPumpID);
bool IsZypmsgPumping(std::uint32_t nPumpID = 0);
int IsZypmsgHubInProcess(const wchar_t* addr);
int EnumZypmsgPump(std::uint32_t nHubID, std::uint32_t& nPumpID);
int EnumZypmsgCon(std::uint32_t nHubID, ZypeerCon** con);
// The hub's connections, each with a reference taken under the registry lock (one being destroyed
// is left out), so a walk can use them after the lock; give them back with ReleaseZypmsgCons.
std::vector<ZypeerCon*> HoldZypmsgCons(std::uint32_t nHubID);
void ReleaseZypmsgCons(const std::vector<ZypeerCon*>& held);
// The first of the hub's connections `pick` accepts, held as HoldZypmsgCons holds them (give it
// back with ReleaseZypmsgCon); null when none. `pick` runs under the registry lock: it may read a
// connection's address and mode, and must not call into the runtime.
ZypeerCon* PickZypmsgCon(std::uint32_t nHubID, bool (*pick)(ZypeerCon*, void*), void* context);
void ReleaseZypmsgCon(ZypeerCon* held);
int SetZypmsgEvent(std::uint32_t nPumpID);

// ---------------------------------------------------------------------------------------------
// Hubs
// ---------------------------------------------------------------------------------------------

// hub: the hub target (a ZypeerHub), the default target of the hub's own pump.
std::uint32_t CreateZypmsgHub(const wchar_t* addr, ZypeerTarget* hub, std::uint32_t nMaxPumps,
                              std::uint32_t nConcurrency);
void CloseZypmsgHub();
int SignalZypmsgHub(std::uint32_t nPumpID, std::uint32_t nSigID);
void PostZypmsgCon(std::uint32_t nHubID, ZypeerCon* con);
// As PostZypmsgCon, but refuses (returns false, the connection left to the caller) when `clash`
// holds for a connection already posted to the hub; the check and the post are one step under
// the registry lock.
bool PostZypmsgConUnique(std::uint32_t nHubID, ZypeerCon* con, const std::function<bool(ZypeerCon*)>& clash);
void UnpostZypeerCon(ZypeerCon* con);
int GetZypmsgHubConCount(std::uint32_t nHubID);
std::uint32_t GetZypmsgHubAcceptedCount(std::uint32_t nHubID);
std::uint32_t GetZypmsgHubHeldCount(std::uint32_t nHubID);
std::uint32_t GetZypmsgHubQueCount(std::uint32_t nHubID);
std::uint32_t GetZypmsgHubPumpsMax(std::uint32_t nHubID);

// ---------------------------------------------------------------------------------------------
// Pumps
// ---------------------------------------------------------------------------------------------

std::uint32_t CreateZypmsgPump(std::uint32_t nHubID, const wchar_t* name, ZypeerTarget* target);
// Runs `routine` on a new thread and returns once that thread has made its pump (CreateZypmsgHub
// or CreateZypmsgPump) or has ended without one; then the thread comes back joined and not
// joinable. No time-out: the routine either makes its pump or ends.
std::thread SpawnZypmsgThread(std::function<void()> routine);
void CloseZypmsgPump();
// 1 nothing handled, 2 something handled; nSigID receives the first pending signal or 0.
unsigned PumpZypmsg(std::uint32_t dwTimeout, std::uint32_t& nSigID);
// Pumps the calling thread until its pump ends or is signalled to close (1) or shut down (2).
void PumpZypmsgUntilEnd();
// Runs the body of a hub, pump or explorer thread; a failure that ends it is reported, never
// rethrown: an event gets the advice `ended`, anything else becomes an error event under `module`
// with the message `unknown` and, when given, the advice `unknownAdvice`.
void RunZypmsgGuarded(const wchar_t* module, const std::wstring& ended, const wchar_t* unknown,
                      const wchar_t* unknownAdvice, const std::function<void()>& body);
// 1 nothing (time-out), 2 items queued, 5 signal pending, 6 timer due. Handles nothing.
unsigned WaitForZypmsg(std::uint32_t dwTimeout);
int SignalZypmsgPump(std::uint32_t nPumpID, std::uint32_t nSigID);
bool CheckZypmsgPumpState(std::uint32_t kind, std::uint16_t nMsg);
const wchar_t* SetZypmsgPumpFunc(std::uint32_t nPumpID, const wchar_t* func);
// 0xFFFFFFFF: every item that exists in the process.
std::uint32_t GetZypmsgCount(std::uint32_t nPumpID);

// The pump limit from the text of ZYPMSG_PUMPS_MAX (null = unset): 15 when unset, empty, not a
// number or under 15; 256 when over 256.
std::uint32_t ZypmsgPumpsMaxFromText(const char* text);
// The same for the environment, read once per process on first use.
std::uint32_t GetZypmsgPumpsMaxEnv();

// ---------------------------------------------------------------------------------------------
// Posting and the budget
// ---------------------------------------------------------------------------------------------

// The message passes to the runtime; a refused re-post (code 0x1000004) leaves it with its first
// queue, any other failure deletes it. Returns null.
ZypeerMsg* PostZypmsg(ZypeerMsg* msg, std::uint32_t nPumpID, bool bPrepend = false);
void PostZypmsgBatch(ZypeerMsg** msgs, std::uint64_t count, std::uint32_t nPumpID);
// Returns the pump's queue length after the post. The message passes to the item.
unsigned PostZypmsg(const wchar_t* addr, std::uint32_t kind, std::uint16_t nMsg, ZypeerCon* con,
                    ZypeerMsg* msg, std::uint32_t nPumpID);
unsigned PostZypmsg(std::uint32_t nPumpID, std::uint16_t nMsg, std::uint64_t wParam, std::int64_t lParam);
bool TryInlineDispatchZypmsg(const wchar_t* addr, ZypeerMsg* msg, std::uint32_t nPumpID);
void FlushZypmsg(std::uint32_t nPumpID);

std::uint32_t GetZypmsgBudgetMax();
std::uint32_t GetZypmsgBudgetHigh();
std::uint32_t GetZypmsgBudgetLow();
void SetZypmsgBudgetMarks(std::uint32_t dwHigh, std::uint32_t dwLow);
bool ZypmsgBudgetPressed();
bool ZypmsgBudgetRelieved();
// Blocks while the budget is pressed, until it is relieved (the total down to the low mark) or
// dwTimeout milliseconds pass; true when relieved (at once when not pressed).
bool WaitZypmsgBudget(std::uint32_t dwTimeout);
// Threads blocked in WaitZypmsgBudget now.
std::uint32_t GetZypmsgBudgetWaiters();
// Messages a link holds unsent count with the back-pressure posters see (ZypmsgBudgetPressed,
// ZypmsgBudgetRelieved, WaitZypmsgBudget) up to a quarter of the maximum, and never with the refusal
// over the maximum: a link bounds its own queue by its cap, and a peer that stops reading must not
// take the budget the process's local posts need. Links add what they queue and take off what
// leaves. A link's hold on reading looks at the items alone (ZypmsgItemsPressed,
// ZypmsgItemsRelieved): every link would otherwise stop reading while one peer does not, and two
// hubs each waiting for the other to read would never resume.
void AddZypmsgLinkQueued(std::int64_t delta);
std::int64_t GetZypmsgLinkQueued();
bool ZypmsgItemsPressed();
bool ZypmsgItemsRelieved();
// Whether a total is pressed or relieved under given marks (the test of the functions above).
bool ZypmsgBudgetPressedAt(std::uint32_t total, std::uint32_t high);
bool ZypmsgBudgetRelievedAt(std::uint32_t total, std::uint32_t low);
std::uint32_t GetZypmsgHeldCount();
void AddZypmsgHeldCount();
// While one lives, the calling thread's posts count with the budget but are never refused by it.
// For what ends a link (its close notice, its report, the answers to the messages it held): were
// they refused while the budget is full, nothing would bring the total down again.
class ZypmsgUnbudgeted {
 public:
  ZypmsgUnbudgeted();
  ~ZypmsgUnbudgeted();
  ZypmsgUnbudgeted(const ZypmsgUnbudgeted&) = delete;
  ZypmsgUnbudgeted& operator=(const ZypmsgUnbudgeted&) = delete;
};

// ---------------------------------------------------------------------------------------------
// Timers (monotonic milliseconds)
// ---------------------------------------------------------------------------------------------

std::uint32_t SetZypmsgTimer(std::uint32_t nPumpID, ZypeerCon* con, std::int64_t delay, std::uint32_t value);
std::uint32_t SetZypmsgTimer(std::uint32_t nPumpID, ZypeerTarget* target, std::int64_t delay, std::uint32_t value);
std::uint32_t SetZypmsgTimer(std::uint32_t nPumpID, Zypeerio* codec, std::int64_t delay, std::uint32_t value);
std::uint32_t SetZypmsgTimer(const wchar_t* addr, std::uint32_t kind, std::uint16_t nMsg, ZypeerCon* con,
                             ZypeerMsg* msg, std::int64_t delay, std::uint32_t nPumpID);
// 0 when the timer was removed (no handler called), else the id.
std::uint32_t KillZypmsgTimer(std::uint32_t id, std::uint32_t value);
void CancelZypmsgTimer(std::uint32_t id, bool callHandler);
// Milliseconds until the earliest timer is due (0 or less: due); 0xFFFFFFFF when there is none.
std::int64_t NextZypmsgTimer(std::uint32_t nPumpID);
// The runtime's clock: monotonic milliseconds.
std::int64_t ZypmsgClockMs();

// ---------------------------------------------------------------------------------------------
// Named sinks (per hub, at most 255)
// ---------------------------------------------------------------------------------------------

std::uint32_t ZypmsgSinkCreate(const wchar_t* name);
int ZypmsgSinkClose(std::uint32_t id);
int ZypmsgSinkIsValid(std::uint32_t id);
int ZypmsgSinkRegister(std::uint32_t id, ZypeerTarget* target, std::uint32_t code);
int ZypmsgSinkCancel(std::uint32_t id, ZypeerTarget* target, std::uint32_t code);
int PostZypmsgSink(std::uint32_t id, std::uint32_t code, ZypeerTarget* target, const QevmsgField& field,
                   std::uint64_t wParam, std::int64_t lParam);
int PostZypmsgSink(std::uint32_t id, std::uint32_t code, ZypeerTarget* target, std::uint64_t wParam,
                   std::int64_t lParam);

// Forgets a target that is being destroyed: its sink registrations in every hub are removed, its
// pending target timers are released, queued items for it are released unhandled at dispatch, and
// pumps that had it as default target lose it. Call it from the target's destructor: without it a
// notice queued for a destroyed target can only be screened by reading the destroyed object.
void ZypmsgForgetTarget(ZypeerTarget* target);

// ---------------------------------------------------------------------------------------------
// Dispatch requests from handlers
// ---------------------------------------------------------------------------------------------

// Marks the current item for re-queueing on the hub's own pump; returns 8 for the handler.
int RedirectZypmsg(ZypeerMsg* msg);
// Asks dispatch to offer the current item again; returns 9 for the handler.
int RepumpZypmsg(ZypeerMsg* msg);
