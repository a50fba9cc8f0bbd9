// Runtime records and process-wide state shared by the runtime's sources. Not exported.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "halvex/halvex.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/zypaddr.h"
#include "peer/core/zypeermsg.h"
#include "platform/barrier.h"
#include "platform/iocp.h"
#include "platform/sync.h"

namespace zypmsg::detail {

// Self-checks of items, messages, connections and targets on their way through the runtime. Like
// every AssertValid, they are debugging aids: a release build skips them on the hot path.
#ifdef NDEBUG
constexpr bool kSelfChecks = false;
#else
constexpr bool kSelfChecks = true;
#endif

// A thread's mark for RegistryLock::EnterFast: set while the thread reads the registry without
// taking a shard. Registered with the lock on first use and removed when the thread ends.
struct RegistryReader {
  std::atomic<bool> active{false};
  bool gone = false;  // its thread is ending: locks taken in later thread-exit code use the shards
  class RegistryLock* lock = nullptr;
  ~RegistryReader();
};
// The calling thread's.
RegistryReader& ThreadReader();

// The pump-registry lock: shared for lookups, exclusive for changes. Readers lock one of several
// shards, chosen by thread id, so that posters and pumps of different threads do not all write one
// cache line; a writer locks every shard in order. The exclusive holder may take it again in either
// mode: hub close calls into connections that post and kill timers.
// The message post, the hottest reader, does not lock a shard at all: it marks its thread's own
// reader record (EnterFast) and looks whether a writer is about; a writer, once it holds every
// shard, says so and waits until no reader record is marked. Both sides write their mark before
// they look at the other's, so either the reader sees the writer and takes a shard instead, or the
// writer sees the reader and waits for it to leave. A reader so marked must not take the lock in
// any other way until it leaves.
// Where the system offers a process-wide barrier, the reader's mark is a plain store behind a
// compiler barrier and the writer pays for both sides with one process barrier between its own mark
// and its look at the readers: a full fence on every post cost more than the post's own queue work.
class RegistryLock {
 public:
  RegistryLock() : m_asymmetric(AsymmetricWanted()) {}
  // The shard locked plus one, or 0 when the caller holds the lock exclusively already.
  std::size_t LockShared() {
    const std::uint32_t me = plat::thread_id();
    if (m_owner.load(std::memory_order_relaxed) == me) return 0;
    // Kernel thread ids are handed out in turn, so they spread over the shards.
    const std::size_t shard = me % kShards;
    m_shards[shard].m.lock_shared();
    return shard + 1;
  }
  void UnlockShared(std::size_t held) { m_shards[held - 1].m.unlock_shared(); }
  // True: the caller reads as a shared holder until LeaveFast. False while a writer holds or is
  // taking the lock (the caller uses LockShared instead).
  bool EnterFast(RegistryReader& r) {
    if (r.gone) return false;
    if (!r.lock) Register(r);
    if (m_asymmetric) {
      r.active.store(true, std::memory_order_relaxed);
      std::atomic_signal_fence(std::memory_order_seq_cst);
      if (m_writer.load(std::memory_order_acquire) == 0) return true;
      r.active.store(false, std::memory_order_release);
      return false;
    }
    r.active.store(true, std::memory_order_seq_cst);
    if (m_writer.load(std::memory_order_seq_cst) == 0) return true;
    r.active.store(false, std::memory_order_release);
    return false;
  }
  static void LeaveFast(RegistryReader& r) { r.active.store(false, std::memory_order_release); }
  void Lock() {
    const std::uint32_t me = plat::thread_id();
    if (m_owner.load(std::memory_order_relaxed) == me) {
      ++m_depth;
      return;
    }
    for (Shard& s : m_shards) s.m.lock();
    m_owner.store(me, std::memory_order_relaxed);
    m_depth = 1;
    m_writer.store(1, std::memory_order_seq_cst);
    // Registered when the lock was made, the barrier does not fail afterwards.
    if (m_asymmetric && !plat::process_barrier()) std::abort();
    WaitForFastReaders();
  }
  void Unlock() {
    if (--m_depth == 0) {
      m_writer.store(0, std::memory_order_release);
      m_owner.store(0, std::memory_order_relaxed);
      for (std::size_t i = kShards; i-- > 0;) m_shards[i].m.unlock();
    }
  }
  void Unregister(RegistryReader& r) {
    std::lock_guard<std::mutex> lock(m_readersMutex);
    std::erase(m_readers, &r);
  }
  // In a forked child only the forking thread lives on: marks of the others are void.
  void ClearReadersAfterFork() {
    for (RegistryReader* r : m_readers) r->active.store(false, std::memory_order_relaxed);
  }

 private:
  void Register(RegistryReader& r) {
    std::lock_guard<std::mutex> lock(m_readersMutex);
    m_readers.push_back(&r);
    r.lock = this;
  }
  void WaitForFastReaders() {
    // A marked reader is between a lookup and a push: a few hundred instructions, unless its
    // thread was preempted there.
    std::lock_guard<std::mutex> lock(m_readersMutex);
    for (RegistryReader* r : m_readers) {
      for (unsigned spins = 0; r->active.load(std::memory_order_seq_cst); ++spins) {
        if (spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
          __builtin_ia32_pause();
#endif
        } else {
          std::this_thread::yield();
        }
      }
    }
  }
  static bool AsymmetricWanted() {
    // The thread checker does not know the process barrier: it sees the fenced form.
#if defined(VANTELO_THREAD_CHECKED)
    return false;
#else
    return plat::process_barrier_available();
#endif
  }
  static constexpr std::size_t kShards = 16;
  const bool m_asymmetric;
  struct alignas(64) Shard {
    std::shared_mutex m;
  };
  Shard m_shards[kShards];
  std::atomic<std::uint32_t> m_owner{0};
  std::uint32_t m_depth = 0;
  std::atomic<std::uint32_t> m_writer{0};
  std::mutex m_readersMutex;
  std::vector<RegistryReader*> m_readers;
};

inline RegistryReader::~RegistryReader() {
  gone = true;
  if (lock) lock->Unregister(*this);
}

// A shared hold of the registry. Taken on every dispatch and on most calls of a pump's thread, so
// it is the thread's reader mark where it can be (no shard written, see EnterFast), a shard only
// while a writer is about. Under a mark set further up the thread's stack it takes nothing: that
// mark keeps the registry unchanged until it is cleared, and a shard taken under it could wait for
// a writer that waits for the mark.
class SharedGuard {
 public:
  explicit SharedGuard(RegistryLock& l) : m_lock(&l) {
    RegistryReader& r = ThreadReader();
    if (r.active.load(std::memory_order_relaxed)) return;
    if (l.EnterFast(r))
      m_reader = &r;
    else
      m_held = l.LockShared();
  }
  ~SharedGuard() { Release(); }
  void Release() {
    if (m_reader)
      RegistryLock::LeaveFast(*m_reader);
    else if (m_held)
      m_lock->UnlockShared(m_held);
    m_reader = nullptr;
    m_held = 0;
    m_lock = nullptr;
  }
  SharedGuard(const SharedGuard&) = delete;
  SharedGuard& operator=(const SharedGuard&) = delete;

 private:
  RegistryLock* m_lock;
  RegistryReader* m_reader = nullptr;
  std::size_t m_held = 0;
};

class ExclusiveGuard {
 public:
  explicit ExclusiveGuard(RegistryLock& l) : m_lock(&l) { l.Lock(); }
  ~ExclusiveGuard() { Release(); }
  void Release() {
    if (m_lock) m_lock->Unlock();
    m_lock = nullptr;
  }
  ExclusiveGuard(const ExclusiveGuard&) = delete;
  ExclusiveGuard& operator=(const ExclusiveGuard&) = delete;

 private:
  RegistryLock* m_lock;
};

// The pump's queue lock: its holds are a few pointer moves, taken once per post by the poster and
// once per item by the pump, so waiting in the kernel would cost more than the work it guards.
class SpinLock {
 public:
  void lock() {
    unsigned spins = 0;
    while (m_flag.exchange(true, std::memory_order_acquire)) {
      while (m_flag.load(std::memory_order_relaxed)) {
        if (++spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
          __builtin_ia32_pause();
#endif
        } else {
          std::this_thread::yield();  // the holder may have been preempted
        }
      }
    }
  }
  bool try_lock() {
    return !m_flag.load(std::memory_order_relaxed) && !m_flag.exchange(true, std::memory_order_acquire);
  }
  void unlock() { m_flag.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> m_flag{false};
};

// A re-entrant lock that may be released early.
class CsGuard {
 public:
  explicit CsGuard(plat::CriticalSection& cs) : m_cs(&cs) { cs.Lock(); }
  ~CsGuard() { Release(); }
  void Release() {
    if (m_cs) m_cs->Unlock();
    m_cs = nullptr;
  }
  CsGuard(const CsGuard&) = delete;
  CsGuard& operator=(const CsGuard&) = delete;

 private:
  plat::CriticalSection* m_cs;
};

struct ZypmsgHubMgr;
struct ZypmsgPump;

// A run: messages one thread posted to one pump in a row, linked forward through their own queue
// links, waiting on the pump's inbox as one node. The poster pushes the run with its first message
// and appends the next ones to it without touching the inbox, as long as it posts nothing else to
// that pump meanwhile (so a run never overtakes the poster's other posts); the pump seals the run
// when it takes the inbox in and splices it onto its main list whole, without a walk: the posting
// thread wrote every link while the message was still in its cache.
// `state` holds the last message's address (user-space addresses have 48 bits, see
// ZypeerMsg::FitsQueueLink) above the count and four marks. The poster sets kBusy while it links a
// message on, and a sealer waits for it to clear, so the run's last message and its links are
// settled when sealed. The run is freed by whichever of its poster (kOwned cleared) and its sealer
// (kDone set) lets go of it last; a poster keeps a few of its runs to use again once done.
struct alignas(64) ZypmsgRun {
  static constexpr std::uint64_t kBusy = std::uint64_t{1} << 12;
  static constexpr std::uint64_t kSealed = std::uint64_t{1} << 13;
  static constexpr std::uint64_t kDone = std::uint64_t{1} << 14;
  static constexpr std::uint64_t kOwned = std::uint64_t{1} << 15;
  static constexpr std::uint64_t kCountMask = kBusy - 1;  // up to 4095 messages a run
  static ZypeerMsg* Last(std::uint64_t s) { return reinterpret_cast<ZypeerMsg*>(s >> 16); }
  static std::uint64_t Pack(const ZypeerMsg* last, std::uint64_t low) {
    return (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(last)) << 16) | low;
  }
  static std::uint32_t Count(std::uint64_t s) { return static_cast<std::uint32_t>(s & kCountMask); }

  // Seals the run, waiting out a poster in the middle of linking a message on; the state sealed.
  std::uint64_t Seal() {
    std::uint64_t s = state.load(std::memory_order_acquire);
    for (unsigned spins = 0;;) {
      if (!(s & kBusy)) {
        if (state.compare_exchange_weak(s, s | kSealed, std::memory_order_acq_rel, std::memory_order_acquire)) return s;
        continue;
      }
      if (++spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
      } else {
        std::this_thread::yield();  // the poster may have been preempted between its two writes
      }
      s = state.load(std::memory_order_acquire);
    }
  }
  // The sealer is done with the run (its links are on the main list): freed here when its poster
  // has let it go already.
  void Finish() {
    if (!(state.fetch_or(kDone, std::memory_order_acq_rel) & kOwned)) delete this;
  }

  Zypmsg* next = nullptr;      // inbox link
  ZypeerMsg* first = nullptr;  // set by the poster before the run is pushed
  std::atomic<std::uint64_t> state{0};
};

// The item a message posted on its own link becomes when its pump takes it off the queue to
// dispatch it: made from the taking thread's item cache (the queued count already has it, from
// the post).
Zypmsg* ItemForMessage(ZypmsgPump* p, ZypeerMsg* m);

// A pump's queue is two lists. Posters push onto the inbox, a stack of items newest first, with one
// atomic exchange and no lock, and never touch the rest; the pump (or whoever holds `cs`) takes the
// whole inbox in one exchange, turns it round and appends it to the main list when the main list
// runs dry, so a burst of posts costs the pump one hand-over, and poster and pump meet only on
// the inbox's head. Every item of the main list precedes every inbox item: an append always goes
// to the inbox, a prepend goes to the front of the main list, and whoever needs the whole queue in
// order (flush, forget, destroy) first moves the inbox over. A poster keeps the pump alive while it
// pushes by a registry lock (or its thread's reader mark, which stands for one) or `cs`, which its
// destruction takes. The three parts sit on their own
// cache lines: the posters' inbox, the fields read on every post, and the pump's own.
// A plain message post puts the message itself on the queue, linked through its own queue link
// and marked by the low bit, pushed on its own or (while the pump lags behind, see RunCache) in a
// run of its thread's messages to that pump (ZypmsgRun): the poster
// then writes only the message it has just built, its previous one and the run, and the pump makes
// the item from its own cache when it takes the message off the queue to dispatch it, so no item's
// memory goes from one thread to the other and back for every message. The message stays on its own link in the main list as well: an inbox of thousands taken
// in at once would otherwise make thousands of items, more than the taking thread's cache keeps,
// and they would go round the shared pool and the heap, while made one at a time the same item or
// two serve every message. Whoever walks the main list goes by node (NodeNext, SetNodeNext).
struct ZypmsgPump {
  // The inbox head: an item (the newest; the chain runs down to one of the two marks below), or
  // empty: kSettled when the pump has seen the queue empty since its last wake, so the next post
  // must wake it, Waking() while a wake is on its way or the pump has yet to look.
  static constexpr Zypmsg* kSettled = nullptr;
  static Zypmsg* Waking() { return reinterpret_cast<Zypmsg*>(std::uintptr_t{alignof(Zypmsg)}); }
  static bool IsItem(const Zypmsg* top) { return top != kSettled && top != Waking(); }
  // Queue nodes: an item, or a message on its own link (its address with the low bit set); on the
  // inbox, runs as well (see IsRunNode).
  static bool IsMessageNode(const Zypmsg* node) { return (reinterpret_cast<std::uintptr_t>(node) & 1) != 0; }
  static ZypeerMsg* NodeMessage(const Zypmsg* node) {
    return reinterpret_cast<ZypeerMsg*>(reinterpret_cast<std::uintptr_t>(node) & ~std::uintptr_t{1});
  }
  static Zypmsg* MessageNode(ZypeerMsg* m) { return reinterpret_cast<Zypmsg*>(reinterpret_cast<std::uintptr_t>(m) | 1); }
  // Runs wait on the inbox only (marked by the second bit); Absorb splices them onto the main list.
  static bool IsRunNode(const Zypmsg* node) { return (reinterpret_cast<std::uintptr_t>(node) & 3) == 2; }
  static ZypmsgRun* NodeRun(const Zypmsg* node) {
    return reinterpret_cast<ZypmsgRun*>(reinterpret_cast<std::uintptr_t>(node) & ~std::uintptr_t{3});
  }
  static Zypmsg* RunNode(ZypmsgRun* r) { return reinterpret_cast<Zypmsg*>(reinterpret_cast<std::uintptr_t>(r) | 2); }
  // Links of the inbox, where runs wait beside items and messages.
  static Zypmsg* InboxNext(const Zypmsg* node) { return IsRunNode(node) ? NodeRun(node)->next : NodeNext(node); }
  static Zypmsg* NodeNext(const Zypmsg* node) {
    return IsMessageNode(node) ? static_cast<Zypmsg*>(NodeMessage(node)->QueueLink()) : node->next;
  }
  static void SetNodeNext(Zypmsg* node, Zypmsg* next) {
    if (IsMessageNode(node))
      NodeMessage(node)->SetQueueLink(next);
    else
      node->next = next;
  }
  // The item of a node taken off the queue: the node itself, or one made for its message.
  Zypmsg* NodeItem(Zypmsg* node) { return IsMessageNode(node) ? ItemForMessage(this, NodeMessage(node)) : node; }
  struct alignas(64) Inbox {
    // Posts write nothing else here: a count beside it would cost each post a second locked
    // write to the line the pump watches.
    std::atomic<Zypmsg*> head{kSettled};
    // True while the pump's thread spins before it sleeps. It looks at the inbox once more after
    // clearing it, so a poster that sees it set leaves the wake out (see AppendItem, SpinForWork).
    std::atomic<bool> spinning{false};
  };
  Inbox in;

  // Set when the pump is made; read by posters.
  alignas(64) std::uint32_t hubId = 0;
  std::uint32_t pumpId = 0;
  std::uint32_t threadId = 0;
  ZypeerTarget* target = nullptr;
  std::unique_ptr<plat::CompletionPort> port;
  std::unique_ptr<plat::Overlapped> wake;  // wake packet of a port pump
  std::unique_ptr<ZypmsgPumpWake> event;   // wake event of an ordinary pump
  ZypmsgHubMgr* hub = nullptr;
  bool explorer = false;
  Zypaddr addr;
  std::wstring name;
  std::wstring func;

  alignas(64) SpinLock cs;  // the main list, the signal list, the swap and redirect marks
  // The item being dispatched. Only the pump's own thread reads or writes it (and the swap record
  // below): it sets and clears it without the lock.
  Zypmsg* current = nullptr;
  // The target of the sink notice being dispatched, under cs: sink notices reach targets owned by
  // other threads, and a target being destroyed there waits until it is no longer named here.
  ZypeerTarget* sinkTarget = nullptr;
  void* swap = nullptr;  // set and taken by the thread dispatching the current item only
  bool redirect = false;
  bool spinArmed = false;  // the pump's thread only: it handled items since it last slept
  std::uint32_t spins = 0;  // the pump's thread only: spins started (tests read it)
  std::uint32_t regMask = 0;
  // Main list in delivery order: items and messages on their own link, as in the inbox.
  Zypmsg* head = nullptr;
  Zypmsg* tail = nullptr;
  std::uint32_t count = 0;
  // Pending timers sorted by due time (under the pump-registry lock).
  std::deque<Zypmsg*> timers;
  std::deque<std::uint32_t> signals;

  // Pushes an item onto the inbox; true when the inbox was settled (the pump needs a wake).
  bool Push(Zypmsg* item) {
    Zypmsg* top = in.head.load(std::memory_order_relaxed);
    do {
      item->next = top;
    } while (!in.head.compare_exchange_weak(top, item, std::memory_order_seq_cst, std::memory_order_relaxed));
    return top == kSettled;
  }
  // The same for a message on its own link; gives the head it replaced.
  Zypmsg* PushMessage(ZypeerMsg* m) {
    Zypmsg* const node = MessageNode(m);
    Zypmsg* top = in.head.load(std::memory_order_relaxed);
    do {
      m->SetQueueLink(top);
    } while (!in.head.compare_exchange_weak(top, node, std::memory_order_seq_cst, std::memory_order_relaxed));
    return top;
  }
  // The same for a run holding its first message.
  bool PushRun(ZypmsgRun* r) {
    Zypmsg* const node = RunNode(r);
    Zypmsg* top = in.head.load(std::memory_order_relaxed);
    do {
      r->next = top;
    } while (!in.head.compare_exchange_weak(top, node, std::memory_order_seq_cst, std::memory_order_relaxed));
    return top == kSettled;
  }
  // Moves the inbox to the end of the main list (caller holds cs); true when it moved anything.
  // With `settle`, an empty inbox is marked settled: the pump has seen the queue empty. A thread
  // other than the pump's that moves items wakes the pump (see AbsorbForeign).
  bool Absorb(bool settle = false) {
    Zypmsg* top = in.head.load(std::memory_order_acquire);
    if (!IsItem(top)) {
      if (!settle || top == kSettled) return false;
      if (in.head.compare_exchange_strong(top, kSettled, std::memory_order_acq_rel, std::memory_order_acquire))
        return false;
      // A post came in between: take it.
    }
    top = in.head.exchange(Waking(), std::memory_order_acq_rel);
    // Newest first: turned round into posting order.
    Zypmsg* first = nullptr;
    Zypmsg* last = nullptr;
    std::uint32_t n = 0;
    for (Zypmsg* node = top; IsItem(node);) {
      if (IsRunNode(node)) {
        // Sealed and spliced whole: its messages are linked already, oldest first.
        ZypmsgRun* run = NodeRun(node);
        Zypmsg* next = run->next;
        const std::uint64_t s = run->Seal();
        Zypmsg* runFirst = MessageNode(run->first);
        Zypmsg* runLast = MessageNode(ZypmsgRun::Last(s));
        run->Finish();
        SetNodeNext(runLast, first);
        if (!first) last = runLast;
        first = runFirst;
        n += ZypmsgRun::Count(s);
        node = next;
        continue;
      }
      Zypmsg* next = NodeNext(node);
      SetNodeNext(node, first);
      if (!first) last = node;
      first = node;
      node = next;
      ++n;
    }
    if (!first) return false;
    if (tail)
      SetNodeNext(tail, first);
    else
      head = first;
    tail = last;
    count += n;
    return true;
  }
  // Items queued, both lists (caller holds cs, so that no one takes the inbox meanwhile). Counts the
  // inbox item by item: for queries and the rarer post forms, never the message post.
  std::uint32_t Total() const {
    std::uint32_t n = count;
    for (const Zypmsg* node = in.head.load(std::memory_order_acquire); IsItem(node); node = InboxNext(node))
      n += IsRunNode(node) ? ZypmsgRun::Count(NodeRun(node)->state.load(std::memory_order_acquire)) : 1;
    return n;
  }
  bool Empty() const { return count == 0 && !IsItem(in.head.load(std::memory_order_acquire)); }
  // The main list (caller holds cs): PushFront takes an item, PopFront gives a node.
  void PushFront(Zypmsg* item) {
    item->next = head;
    head = item;
    if (!tail) tail = item;
    ++count;
  }
  Zypmsg* PopFront() {
    Zypmsg* node = head;
    if (!node) return nullptr;
    head = NodeNext(node);
    if (!head) tail = nullptr;
    SetNodeNext(node, nullptr);
    --count;
    return node;
  }
};

struct ZypmsgSinkEntry {
  std::uint32_t code;
  ZypeerTarget* target;
};

struct ZypmsgSink {
  std::uint32_t id = 0;
  std::wstring name;
  std::vector<ZypmsgSinkEntry> entries;
};

struct ZypmsgHubMgr {
  std::mutex cs;
  std::uint32_t id = 0;
  Zypaddr addr;
  Zypadomain domains;
  std::uint32_t maxPumps = 0;
  std::uint32_t sinkLimit = kSinkLimit;
  ZypeerTarget* target = nullptr;
  std::unique_ptr<std::map<std::uint32_t, ZypmsgSink>> sinks;
  std::vector<ZypmsgPump*> pumps;  // owned; the hub's own pump first
  std::list<ZypeerCon*> cons;
  std::list<ZypeerCon*> explorerCons;
  ZypmsgPump* explorerPump = nullptr;
};

struct Runtime {
  plat::CriticalSection hubLock;
  plat::CriticalSection sinkLock;
  RegistryLock pumpLock;
  // Started marker: the hub table; present while the runtime is started.
  std::unique_ptr<std::vector<ZypmsgHubMgr*>> hubTable;
  std::uint32_t hubLimit = 0;
  std::unordered_map<std::uint32_t, ZypmsgHubMgr*> hubs;
  std::unordered_map<std::uint32_t, ZypmsgPump*> pumps;
  // Bumped (under the registry lock, exclusively) at every change of `pumps`: a poster that saw the
  // same value under its shared lock may use the records it looked up then (see PostZypmsg).
  std::atomic<std::uint64_t> pumpGen{1};
  std::unordered_map<ZypeerCon*, std::uint32_t> postedCons;
  std::unordered_map<ZypeerCon*, std::uint32_t> explorerCons;
  // Pending timers: id -> owning pump's thread id (under the pump-registry lock).
  std::unordered_map<std::uint32_t, std::uint32_t> timerPumps;
  std::uint32_t timerNext = 0;
  // The queued total. Each thread counts the items it made minus those it released (the exact
  // total sums the threads). The budget is `budgetUsed`: the items plus the slots threads reserved
  // ahead and have not used yet (their credit), so that posters and pumps of different threads do
  // not all write one counter for every item. A post takes a slot from its thread's credit, or
  // reserves a run of slots with one compare-exchange that never takes `budgetUsed` past the limit:
  // the check and the count are one step, and no number of posters at once can pass the limit. A
  // thread that releases an item keeps its slot as credit and gives back all but a run of them.
  std::mutex countsMutex;
  std::vector<struct ThreadCount*> counts;
  std::int64_t countsRetired = 0;  // counts of threads that have ended
  std::atomic<std::int64_t> budgetUsed{0};
  // Messages handed to links and not yet written (AddZypmsgLinkQueued): written by the links for
  // every message, so on a line of its own, away from the budget every post writes too.
  alignas(64) std::atomic<std::int64_t> linkQueued{0};
  alignas(64) std::atomic<std::uint32_t> held{0};
  std::atomic<std::uint32_t> high{37500};
  std::atomic<std::uint32_t> low{25000};
  // Posters blocked until the budget is relieved (WaitZypmsgBudget): a releasing thread whose fold
  // brings the total to the low mark wakes them, so a full queue costs its posters one sleep and one
  // wake each rather than a stream of yields that take the pumps' cores.
  std::atomic<int> budgetWaiters{0};
  std::mutex budgetMutex;
  std::condition_variable budgetRelieved;
};

struct ThreadCount {
  std::atomic<std::int64_t> value{0};  // items made minus released; written by its thread only
  std::int64_t credit = 0;             // slots of the budget reserved and not used
  bool registered = false;
  ~ThreadCount();
};

// A post is taken while no more than kBudgetMax items exist, so there may be one more.
constexpr std::int64_t kBudgetLimit = std::int64_t{kBudgetMax} + 1;
// Slots a thread reserves at a time, and the credit a releasing thread keeps.
constexpr std::int64_t kCreditRun = 32;
// Counts an item made by the calling thread (whose count `t` is). Checked: only within the limit
// (false: the budget is full, nothing counted); unchecked: always, past the limit if need be. In
// line while the thread has credit; registration and reserving out of line.
bool TakeSlotSlow(ThreadCount& t, bool checked);
inline bool TakeSlotOn(ThreadCount& t, bool checked) {
  if (t.credit > 0 && t.registered) {
    --t.credit;
    t.value.store(t.value.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return true;
  }
  return TakeSlotSlow(t, checked);
}
// Counts an item released by the calling thread: its slot becomes the thread's credit, given back
// (waking budget waiters) once the thread holds two runs.
void GiveSlotsSlow(ThreadCount& t);
inline void GiveSlotOn(ThreadCount& t) {
  t.value.store(t.value.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
  if (++t.credit < 2 * kCreditRun && t.registered) return;
  GiveSlotsSlow(t);
}
// The items' share of the budget, over by other threads' credit (two runs each at most).
std::int64_t ApproxQueued();
// Every item that exists in the process.
std::uint32_t ExactQueued();

// The one instance; never destroyed, so late callers at process exit still find valid locks. Read
// through a constant-initialised pointer, set at the first use: a function-local static costs a
// call and a guard check at each of the many uses a message makes.
extern constinit std::atomic<Runtime*> g_runtime;
Runtime& RuntimeFirstUse();
inline Runtime& rt() {
  Runtime* r = g_runtime.load(std::memory_order_acquire);
  return r ? *r : RuntimeFirstUse();
}

// Hook tables (defaults filled in).
const ZypmsgConOps& ConOps();
const ZypmsgCodecOps& CodecOps();
const ZypmsgTargetOps& TargetOps();
const ZypmsgEventOps& EventOps();

// The calling thread's last pump lookup, valid while the registry's generation is the one recorded
// (every change of the pump table bumps it before its writer lets go).
struct PumpLookup {
  std::uint64_t gen = 0;
  std::uint32_t id = 0;
  ZypmsgPump* pump = nullptr;
};
PumpLookup& ThreadPumpLookup();
// The pump whose item the calling thread is dispatching (null outside a dispatch): a handler's
// request about its own pump finds it here, without the registry. Constant-initialised and
// initial-exec, so a use is one load.
extern constinit thread_local ZypmsgPump* t_dispatchingPump __attribute__((tls_model("initial-exec")));
inline ZypmsgPump*& ThreadDispatchingPump() { return t_dispatchingPump; }
// plat::thread_id() kept where reading it costs no call.
std::uint32_t MyThreadId();

// Finders; the caller holds the matching registry lock. A dispatch looks up the same pump (most
// often its own) several times: the table is searched once while it is unchanged.
inline ZypmsgPump* FindPump(std::uint32_t id) {
  Runtime& r = rt();
  PumpLookup& last = ThreadPumpLookup();
  const std::uint64_t gen = r.pumpGen.load(std::memory_order_relaxed);
  if (last.gen == gen && last.id == id) return last.pump;
  auto it = r.pumps.find(id);
  ZypmsgPump* p = it == r.pumps.end() ? nullptr : it->second;
  last = PumpLookup{gen, id, p};
  return p;
}
inline ZypmsgHubMgr* FindHub(std::uint32_t id) {
  auto& hubs = rt().hubs;
  auto it = hubs.find(id);
  return it == hubs.end() ? nullptr : it->second;
}

// A text that outlives the record it was read from (per-thread ring of eight).
const wchar_t* KeepText(const wchar_t* text);

// Wakes a pump on behalf of a thread (no wake when that is the calling thread). Caller holds the
// pump's own lock or otherwise keeps the pump alive.
int WakePump(ZypmsgPump* p, std::uint32_t onBehalfOf);
// Absorb by a thread that may not be the pump's: items it moves out of the inbox are out of sight
// of the pump's spin, so the pump is woken for them (caller holds cs).
void AbsorbForeign(ZypmsgPump* p);
// Queues an item on a pump; the caller holds the pump's own lock (cs).
void QueueItem(ZypmsgPump* p, Zypmsg* item, bool prepend);
// Appends an item to a pump's inbox and wakes the pump when needed; the caller keeps the pump
// alive (a registry lock or the pump's own lock).
void AppendItem(ZypmsgPump* p, Zypmsg* item);
// The same for a plain message post (the message marked posted, its item counted by the caller).
void AppendMessage(ZypmsgPump* p, ZypeerMsg* m);
// Counts an item about to be made with the budget, in one step with the check: throws, counting
// nothing, while more than kBudgetMax exist (unless the thread posts unbudgeted, see
// ZypmsgUnbudgeted). BudgetTryTake is the same without the throw.
bool BudgetTryTake();
void BudgetTake(const wchar_t* module, const wchar_t* advice);
// An item whose count BudgetTake took already.
Zypmsg* MakeTakenItem();
// Destroys a pump record: unregisters it, releases queued and pending items. Caller holds the
// pump-registry lock exclusively.
void DestroyPump(ZypmsgPump* p);
// Dispatch of an item on the calling thread's pump (releases it unless it was handed on).
void Dispatch(ZypmsgPump* p, Zypmsg* item);
// Handles a fired timer item (number 13) and releases it.
void FireTimer(Zypmsg* item, std::uint32_t timeout, std::uint32_t sig);
// Removes a timer from the id map (caller holds the pump-registry lock exclusively).
void ForgetTimer(std::uint32_t id);
// Closes every sink of a hub (caller holds the hub-registry lock).
void CloseHubSinks(ZypmsgHubMgr* h);
// Tells the spawner waiting in SpawnZypmsgThread, if any, that this thread has made its pump.
void OpenSpawnGate();

}  // namespace zypmsg::detail
