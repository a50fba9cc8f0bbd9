/*
 * Provides an event built on a mutex and condition variable, a cached kernel thread id,
 * steady-clock ticks and a process-wide memory barrier. Set and Wait share m_set under m_mutex, so
 * a Set made before the Wait is not lost. The thread id and the barrier each install a fork
 * handler, because the child must renew that state.
 */
#include "platform/sync.h"
#include "platform/barrier.h"

#include <chrono>

#include <linux/membarrier.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace plat {

void Event::Set() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = true;
  }
  if (m_manual)
    m_cv.notify_all();
  else
    m_cv.notify_one();
}

void Event::Reset() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_set = false;
}

bool Event::IsSet() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_set;
}

bool Event::Wait(std::uint32_t timeout_ms) {
  std::unique_lock<std::mutex> lock(m_mutex);
  auto ready = [this] { return m_set; };
  if (timeout_ms == kInfinite)
    m_cv.wait(lock, ready);
  else if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready))
    return false;
  // Cleared under the lock that saw it set, so one Set lets a single waiter through.
  if (!m_manual) m_set = false;
  return true;
}

namespace {
// Cached per thread; a forked child (a daemonising service) starts with the parent's cache, so the
// forking thread forgets it in the child.
thread_local std::uint32_t t_thread_id = 0;
void forget_thread_id() { t_thread_id = 0; }
}  // namespace

std::uint32_t thread_id() {
  // Zero marks an empty cache; the kernel gives no thread the id 0.
  if (t_thread_id == 0) {
    static const int registered = ::pthread_atfork(nullptr, nullptr, forget_thread_id);
    (void)registered;
    t_thread_id = static_cast<std::uint32_t>(::syscall(SYS_gettid));
  }
  return t_thread_id;
}

std::uint64_t tick_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::uint64_t tick_us() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace {
bool register_process_barrier() {
  const long cmds = ::syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
  // The query returns a bit mask of supported commands, or a negative value when the call itself
  // fails.
  if (cmds < 0 || !(cmds & MEMBARRIER_CMD_PRIVATE_EXPEDITED)) return false;
  if (::syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) != 0) return false;
  static const int atfork = ::pthread_atfork(nullptr, nullptr, [] {
    ::syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0);
  });
  (void)atfork;
  return true;
}
}  // namespace

bool process_barrier_available() {
  static const bool available = register_process_barrier();
  return available;
}

bool process_barrier() {
  // The availability check comes first because the kernel refuses the expedited command until the
  // process has registered for it.
  return process_barrier_available() && ::syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0;
}

}  // namespace plat
