/*
 * Keeps a connection's outgoing messages in priority order, counts accepted connections per
 * source, and answers messages that can't be delivered. Inserting a message adds to the byte total
 * under the queue's lock and to the process-wide budget after it. Take and TakeAll give both back
 * at once, while TakeHeld defers that to Settle. Each accepted connection carries a Unit that
 * shares the listener's tallies and returns its counts on login and on release.
 */
#include "peer/connections/zypeerconparts.h"

#include <memory>

#include "halvex/event.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/zypeermsg.h"
#include "peer/core/zypeertarget.h"

// A message with 100 data bytes costs 100 + 512 = 612.
std::uint64_t ZypeerSendQueue::Cost(const ZypeerMsg* msg) { return msg->DataSize() + kMsgOverhead; }

ZypeerSendQueue::~ZypeerSendQueue() {
  for (ZypeerMsg* m : m_queue) delete m;
  // Held messages are no longer in the deque but still count in the budget, so both numbers go
  // back. The cast comes before the minus because size() is unsigned and would wrap.
  if (!m_queue.empty() || m_heldCount != 0) AddZypmsgLinkQueued(-std::int64_t(m_queue.size()) - m_heldCount);
}

bool ZypeerSendQueue::Insert(ZypeerMsg* msg, std::uint64_t cap) {
  if (!msg) return true;
  const unsigned p = msg->Priority();
  const std::uint64_t cost = Cost(msg);
  {
    std::lock_guard<std::mutex> lock(m_lock);
    const std::uint64_t bytes = m_bytes.load(std::memory_order_relaxed);
    // With a cap of 1000 and one 612-byte message queued, a second makes 1224 and is refused. The
    // same message passes an empty queue under any cap, so one larger than the cap can still
    // leave.
    if (cap != 0 && (!m_queue.empty() || m_heldCount != 0) && bytes + cost > cap) return false;
    // Equal priority goes to the back, which keeps first in, first out and spares the usual case a
    // walk.
    if (m_queue.empty() || p >= m_queue.back()->Priority()) {
      m_queue.push_back(msg);
    } else if (p < m_queue.front()->Priority()) {
      m_queue.push_front(msg);
    } else {
      // Walk from the tail: insert after the last message whose priority is at or below p.
      auto it = m_queue.end();
      // With priorities 1, 3, 3, 5 queued, a new 3 steps past the 5, stops at the second 3 and
      // lands between them.
      while (it != m_queue.begin()) {
        auto prev = std::prev(it);
        if ((*prev)->Priority() <= p) break;
        it = prev;
      }
      m_queue.insert(it, msg);
    }
    m_bytes.store(bytes + cost, std::memory_order_relaxed);
    m_count.fetch_add(1, std::memory_order_relaxed);
  }
  AddZypmsgLinkQueued(1);
  return true;
}

ZypeerMsg* ZypeerSendQueue::Take() {
  ZypeerMsg* m;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_queue.empty()) return nullptr;
    m = m_queue.front();
    m_queue.pop_front();
    // Queued messages do not change: the cost taken off is the one added.
    m_bytes.store(m_bytes.load(std::memory_order_relaxed) - Cost(m), std::memory_order_relaxed);
    m_count.fetch_sub(1, std::memory_order_relaxed);
  }
  AddZypmsgLinkQueued(-1);
  return m;
}

ZypeerMsg* ZypeerSendQueue::TakeHeld() {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_queue.empty()) return nullptr;
  ZypeerMsg* m = m_queue.front();
  m_queue.pop_front();
  // The cost is noted now: the sender may seal or transform the message before it settles.
  m_heldBytes += Cost(m);
  ++m_heldCount;
  m_count.fetch_sub(1, std::memory_order_relaxed);
  return m;
}

void ZypeerSendQueue::Settle() {
  std::int64_t n;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_heldCount == 0) return;
    m_bytes.store(m_bytes.load(std::memory_order_relaxed) - m_heldBytes, std::memory_order_relaxed);
    // Copied before the reset so that the budget can be adjusted once the lock is released.
    n = m_heldCount;
    m_heldBytes = 0;
    m_heldCount = 0;
  }
  AddZypmsgLinkQueued(-n);
}

std::vector<ZypeerMsg*> ZypeerSendQueue::TakeAll() {
  std::vector<ZypeerMsg*> all;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    all.assign(m_queue.begin(), m_queue.end());
    m_queue.clear();
    m_count.store(0, std::memory_order_relaxed);
    // Held bytes stay counted: with 612 held and two more messages of 612 queued, the total drops
    // from 1836 to 612 until Settle.
    m_bytes.store(m_heldBytes, std::memory_order_relaxed);
  }
  if (!all.empty()) AddZypmsgLinkQueued(-std::int64_t(all.size()));
  return all;
}

std::uint32_t ZypeerConSourceTally::Count(std::uint64_t key) const {
  if (key == 0) return 0;
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_counts.find(key);
  return it == m_counts.end() ? 0 : it->second;
}

void ZypeerConSourceTally::Add(std::uint64_t key) {
  if (key == 0) return;
  std::lock_guard<std::mutex> lock(m_lock);
  // A new key starts at 0, so its first Add makes it 1.
  ++m_counts[key];
}

void ZypeerConSourceTally::Remove(std::uint64_t key) {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_counts.find(key);
  if (it == m_counts.end()) return;
  // Erasing at 0 limits the map to sources that still have a counted connection.
  if (--it->second < 1) m_counts.erase(it);
}

std::unique_ptr<ZypeerAcceptLimits::Unit> ZypeerAcceptLimits::Count(std::uint64_t key) {
  if (!accepted) accepted = std::make_shared<std::atomic<std::uint32_t>>(0);
  if (!sources) sources = std::make_shared<ZypeerConSourceTally>();
  if (!unauth) unauth = std::make_shared<ZypeerConSourceTally>();
  auto unit = std::make_unique<Unit>();
  // The unit shares ownership of the tallies, so it can give its counts back even after the limits
  // object is gone.
  unit->accepted = accepted;
  unit->sources = sources;
  accepted->fetch_add(1);
  // Key 0 counts toward the total but toward no source; the unit then keeps key 0 and skips the
  // per-source steps.
  if (key != 0) {
    sources->Add(key);
    unauth->Add(key);
    unit->unauth = unauth;
    unit->key = key;
  }
  return unit;
}

void ZypeerAcceptLimits::Unit::LoggedIn() {
  if (key != 0 && unauth) unauth->Remove(key);
  // Dropping the pointer makes a second call do nothing, so the count isn't given back twice when
  // Release follows a login.
  unauth.reset();
}

void ZypeerAcceptLimits::Unit::Release() {
  // Runs before key is cleared, since it needs the key to find the entry. Every pointer is reset
  // afterwards, so an explicit Release followed by the destructor's is harmless.
  LoggedIn();
  if (accepted) accepted->fetch_sub(1);
  accepted.reset();
  if (key != 0 && sources) sources->Remove(key);
  key = 0;
  sources.reset();
}

void ZypeerConAnswerUndeliverable(ZypeerTarget* owner, ZypeerMsg* msg, const wchar_t* why, const wchar_t* advice,
                                  std::uint32_t code) {
  // Owns the message from here on, so every return below frees it.
  std::unique_ptr<ZypeerMsg> gone(msg);
  if (!msg || !owner || msg->Map_MatchName(L"ZypmsgException")) return;
  // The answer takes the place of the message it answers: never refused by the budget.
  ZypmsgUnbudgeted unbudgeted;
  try {
    const wchar_t* dst = msg->GetDestin();
    Zypevent* e = Zypevent::MakeEvent(Zypevent::kError)
                      ->Module_(L"ZypeerCon::Undeliverable")
                      ->Message(L"%s", why ? why : L"Undeliverable message")
                      ->Message(L"Message[%s] not deliverable to [%s]", msg->c_name(), dst ? dst : L"")
                      ->Advice(L"%s", advice ? advice : L"Connection closed")
                      ->HResult(static_cast<HRESULT>(code))
                      ->Group(L"Zyp");
    std::unique_ptr<ZypeerMsg> reply;
    try {
      reply.reset(msg->ExceptionFactory(e));  // the reply carries a copy of the event
    } catch (...) {
      e->Cancel(false);
      throw;
    }
    e->Cancel(false);
    const wchar_t* hub = owner->GetZypaddrHub();
    if (hub && *hub) reply->SetSource(hub);
    // PostZypeerMsg returns a message it did not take, which is freed here; deleting null does
    // nothing.
    delete owner->PostZypeerMsg(reply.release());
  } catch (Zypevent* failed) {
    failed->Cancel(true);
  }
}
