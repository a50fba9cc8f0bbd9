// ZypeerMsgQue: a thread-safe queue of owned messages ordered by priority, with an optional event
// set on every add.
//
// Threads: every change runs under the queue's lock; IsEmpty and GetCount are unlocked hints.
#pragma once
#include <atomic>
#include <cstdint>
#include <list>

#include "peer/core/zypeermsg.h"
#include "platform/sync.h"

class ZypeerMsgQue {
 public:
  // The queue sets the event (when given) after each add and never closes it.
  explicit ZypeerMsgQue(plat::Event* event = nullptr);
  virtual ~ZypeerMsgQue();
  ZypeerMsgQue(const ZypeerMsgQue&) = delete;
  ZypeerMsgQue& operator=(const ZypeerMsgQue&) = delete;

  // Inserts by priority (lowest value at the head, equal priorities in arrival order, but while
  // fewer than two wait the message goes to the tail); the queue owns it. Returns null.
  ZypeerMsg* Append(ZypeerMsg* msg);
  // Appends a heap copy (not posted); returns the number of queued messages.
  unsigned int Append(ZypeerMsg& msg);
  // Puts the message at the head. Returns null.
  ZypeerMsg* Preppend(ZypeerMsg* msg);
  // The head message (the caller owns it), or null.
  ZypeerMsg* Remove();
  void Flush();

  plat::Event* GetEvent() const { return m_event; }
  bool IsEmpty() const { return m_count.load(std::memory_order_relaxed) == 0; }
  unsigned int GetCount() const { return m_count.load(std::memory_order_relaxed); }

 private:
  void Signal();
  plat::Event* m_event;
  plat::CriticalSection m_cs;
  std::list<ZypeerMsg*> m_list;
  std::atomic<unsigned int> m_count{0};
};
