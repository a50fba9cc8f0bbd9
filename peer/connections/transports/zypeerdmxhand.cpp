#include "peer/connections/transports/zypeerdmxhand.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "peer/connections/zypeerconparts.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/zypeermsg.h"

namespace {
// Messages the receiver takes before it gives their bytes and budget back.
constexpr std::int64_t kSettleEvery = 16;
// How long a receiver with nothing queued waits for a post before it parks.
constexpr int kAwaitPostUs = 4;

void Pause(unsigned& spins) {
  if (++spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  } else {
    std::this_thread::yield();
  }
}
}  // namespace

ZypeerDmxHandover::Inside::Inside(ZypeerDmxHandover& h) : m_h(h) {
  for (unsigned spins = 0;;) {
    const std::uint64_t g = h.m_gate.fetch_add(1, std::memory_order_acq_rel);
    if ((g & kBusy) == 0) {
      m_open = (g & kOpen) != 0;
      return;
    }
    h.m_gate.fetch_sub(1, std::memory_order_release);
    while (h.m_gate.load(std::memory_order_acquire) & kBusy) Pause(spins);
  }
}

ZypeerDmxHandover::Inside::~Inside() { m_h.m_gate.fetch_sub(1, std::memory_order_release); }

ZypeerDmxHandover::~ZypeerDmxHandover() {
  for (ZypeerMsg* m : TakeAll()) delete m;
}

ZypeerMsg* ZypeerDmxHandover::Next(const ZypeerMsg* m) { return static_cast<ZypeerMsg*>(m->QueueLink()); }

void ZypeerDmxHandover::Close() {
  m_gate.fetch_or(kBusy, std::memory_order_acq_rel);
  unsigned spins = 0;
  while ((m_gate.load(std::memory_order_acquire) & kCount) != 0) Pause(spins);
}

void ZypeerDmxHandover::Reopen(bool open) {
  if (open)
    m_gate.fetch_or(kOpen, std::memory_order_acq_rel);
  else
    m_gate.fetch_and(~kOpen, std::memory_order_acq_rel);
  m_gate.fetch_and(~kBusy, std::memory_order_acq_rel);
}

void ZypeerDmxHandover::Detach() {
  Close();
  LockConsumer();
  m_receiver.store(nullptr, std::memory_order_release);
  m_parked.store(false, std::memory_order_relaxed);
  UnlockConsumer();
  Reopen(false);
}

void ZypeerDmxHandover::LockConsumer() {
  unsigned spins = 0;
  while (m_consumer.exchange(true, std::memory_order_acquire))
    while (m_consumer.load(std::memory_order_relaxed)) Pause(spins);
}

ZypeerDmxHandover::Pushed ZypeerDmxHandover::Push(ZypeerMsg* msg, std::uint64_t cap, bool* first) {
  const std::uint64_t cost = ZypeerSendQueue::Cost(msg);
  const std::uint64_t before = m_bytes.fetch_add(cost, std::memory_order_acq_rel);
  if (cap != 0 && before != 0 && before + cost > cap) {
    m_bytes.fetch_sub(cost, std::memory_order_acq_rel);
    return Pushed::kFull;
  }
  *first = before == 0;
  if (before == 0) m_progress.store(ZypmsgClockMs(), std::memory_order_release);
  AddZypmsgLinkQueued(1);
  ZypeerMsg* top = m_top.load(std::memory_order_relaxed);
  do {
    msg->SetQueueLink(top);
  } while (!m_top.compare_exchange_weak(top, msg, std::memory_order_seq_cst, std::memory_order_relaxed));
  // The push and the receiver's park are both in the one total order: either it sees this message
  // before it sleeps, or this sees it asleep and wakes it (once: whoever clears the mark).
  if (m_parked.load(std::memory_order_seq_cst) && m_parked.exchange(false, std::memory_order_seq_cst))
    return Pushed::kQueuedWake;
  return Pushed::kQueued;
}

void ZypeerDmxHandover::Adopt(ZypeerMsg* msg) {
  bool first = false;
  Push(msg, 0, &first);
}

void ZypeerDmxHandover::SettleTaken() {
  if (m_takenCount == 0) return;
  m_bytes.fetch_sub(m_takenBytes, std::memory_order_acq_rel);
  AddZypmsgLinkQueued(-m_takenCount);
  m_progress.store(ZypmsgClockMs(), std::memory_order_release);
  m_takenBytes = 0;
  m_takenCount = 0;
}

ZypeerMsg* ZypeerDmxHandover::Take(const ZypeerCon* me, bool codecDone, bool* behind) {
  *behind = false;
  LockConsumer();
  if (m_receiver.load(std::memory_order_acquire) != me) {
    UnlockConsumer();
    return nullptr;
  }
  if (m_codecFirst.load(std::memory_order_acquire)) {
    if (!codecDone) {
      *behind = true;
      UnlockConsumer();
      return nullptr;
    }
    m_codecFirst.store(false, std::memory_order_release);
  }
  if (m_local == nullptr) {
    // The stack is newest first: turned round, it is in posting order.
    ZypeerMsg* stack = m_top.exchange(nullptr, std::memory_order_acquire);
    ZypeerMsg* list = nullptr;
    while (stack) {
      ZypeerMsg* next = Next(stack);
      stack->SetQueueLink(list);
      list = stack;
      stack = next;
    }
    m_local = list;
  }
  ZypeerMsg* m = m_local;
  if (m) {
    m_local = Next(m);
    m->SetQueueLink(nullptr);
    m_takenBytes += ZypeerSendQueue::Cost(m);
    ++m_takenCount;
  }
  // Given back often enough that the cap and the budget see the queue drain, and at once when it
  // looks empty, so that a receiver busy with the last message is not taken for one not reading.
  if (m_takenCount >= kSettleEvery || (m_local == nullptr && m_top.load(std::memory_order_relaxed) == nullptr))
    SettleTaken();
  UnlockConsumer();
  return m;
}

bool ZypeerDmxHandover::AwaitPost() const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kAwaitPostUs);
  for (;;) {
    for (int i = 0; i < 32; ++i) {
      if (m_top.load(std::memory_order_relaxed) != nullptr) return true;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    if (std::chrono::steady_clock::now() >= until) return m_top.load(std::memory_order_relaxed) != nullptr;
  }
}

bool ZypeerDmxHandover::Park() {
  m_parked.store(true, std::memory_order_seq_cst);
  if (m_top.load(std::memory_order_seq_cst) == nullptr) return true;
  // Something came: take it, unless its poster already cleared the mark and wakes the receiver.
  return !m_parked.exchange(false, std::memory_order_seq_cst);
}

std::vector<ZypeerMsg*> ZypeerDmxHandover::TakeAll() {
  std::vector<ZypeerMsg*> all;
  LockConsumer();
  for (ZypeerMsg* m = m_local; m; m = Next(m)) all.push_back(m);
  m_local = nullptr;
  const std::size_t older = all.size();
  for (ZypeerMsg* m = m_top.exchange(nullptr, std::memory_order_acquire); m; m = Next(m)) all.push_back(m);
  std::reverse(all.begin() + static_cast<std::ptrdiff_t>(older), all.end());
  for (ZypeerMsg* m : all) {
    m->SetQueueLink(nullptr);
    m_takenBytes += ZypeerSendQueue::Cost(m);
    ++m_takenCount;
  }
  SettleTaken();
  UnlockConsumer();
  return all;
}
