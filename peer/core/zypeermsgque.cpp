// ZypeerMsgQue: priority insertion, head insertion, removal and flush under the queue's lock.
#include "peer/core/zypeermsgque.h"

#include <memory>

// Keeps raw message pointers that the queue owns from insertion until Remove hands one to the
// caller or Flush deletes it; each change to the list refreshes m_count under the same lock for
// the unlocked readers.
ZypeerMsgQue::ZypeerMsgQue(plat::Event* event) : m_event(event) {}

ZypeerMsgQue::~ZypeerMsgQue() { Flush(); }

void ZypeerMsgQue::Signal() {
  if (m_event) m_event->Set();
}

ZypeerMsg* ZypeerMsgQue::Append(ZypeerMsg* msg) {
  ZypsafeCS lock(m_cs);
  if (msg) {
    // With [5] waiting, priority 1 still goes to the tail, giving [5, 1]; a later 3 stops behind
    // the 1, giving [5, 1, 3], so the list is not always sorted.
    if (m_list.size() < 2) {
      m_list.push_back(msg);
    } else {
      // From the tail: after the first message whose priority is not greater; else the head.
      auto it = m_list.end();
      while (it != m_list.begin()) {
        auto prev = std::prev(it);
        if ((*prev)->Priority() <= msg->Priority()) break;
        it = prev;
      }
      m_list.insert(it, msg);
    }
    m_count.store(static_cast<unsigned int>(m_list.size()), std::memory_order_relaxed);
  }
  // Reached for a null message too, which then only sets the event.
  Signal();
  return nullptr;
}

unsigned int ZypeerMsgQue::Append(ZypeerMsg& msg) {
  auto copy = std::make_unique<ZypeerMsg>(msg);
  ZypsafeCS lock(m_cs);  // re-entrant: Append(ZypeerMsg*) takes it again
  Append(copy.release());
  // Read before the lock is released, so no other thread can change the size first.
  return static_cast<unsigned int>(m_list.size());
}

ZypeerMsg* ZypeerMsgQue::Preppend(ZypeerMsg* msg) {
  ZypsafeCS lock(m_cs);
  if (msg) {
    m_list.push_front(msg);
    m_count.store(static_cast<unsigned int>(m_list.size()), std::memory_order_relaxed);
  }
  Signal();
  return nullptr;
}

ZypeerMsg* ZypeerMsgQue::Remove() {
  ZypsafeCS lock(m_cs);
  if (m_list.empty()) return nullptr;
  ZypeerMsg* m = m_list.front();
  m_list.pop_front();
  m_count.store(static_cast<unsigned int>(m_list.size()), std::memory_order_relaxed);
  return m;
}

void ZypeerMsgQue::Flush() {
  std::list<ZypeerMsg*> doomed;
  {
    ZypsafeCS lock(m_cs);
    doomed.swap(m_list);
    m_count.store(0, std::memory_order_relaxed);
  }
  // Deleting outside the lock keeps message destructors from holding up other users of the queue.
  for (ZypeerMsg* m : doomed) delete m;
}
