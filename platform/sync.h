// Synchronisation stand-ins: re-entrant critical sections, events, thread ids, monotonic clock.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace plat {

// Re-entrant for the owning thread, like a Windows critical section.
class CriticalSection {
 public:
  void Lock() { m_mutex.lock(); }
  void Unlock() { m_mutex.unlock(); }
  bool TryLock() { return m_mutex.try_lock(); }
  // BasicLockable, so std::lock_guard and std::scoped_lock work.
  void lock() { Lock(); }
  void unlock() { Unlock(); }
  bool try_lock() { return TryLock(); }

 private:
  std::recursive_mutex m_mutex;
};

constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

// Auto-reset (one waiter released per Set) or manual-reset (stays set until Reset).
class Event {
 public:
  explicit Event(bool manual_reset = false, bool initially_set = false)
      : m_manual(manual_reset), m_set(initially_set) {}
  void Set();
  void Reset();
  // True when the event was set within timeout_ms (kInfinite waits forever).
  bool Wait(std::uint32_t timeout_ms = kInfinite);
  bool IsSet() const;

 private:
  const bool m_manual;
  bool m_set;
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
};

// Kernel thread id of the calling thread; never 0.
std::uint32_t thread_id();
// Monotonic milliseconds since an arbitrary start; never steps with the wall clock.
std::uint64_t tick_ms();
std::uint64_t tick_us();

}  // namespace plat
