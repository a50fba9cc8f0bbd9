/*
 * Queues messages for windows and threads, with one process-wide registry mapping handles and
 * thread ids to sinks. PostMessage and PostThreadMessage look the sink up and call its Post, and
 * the owner takes messages out with Get, Wait or Drain. Locks are taken in one order, registry
 * first and then the sink's own. A wakeup callback may run with the registry lock held, so it must
 * not post through these functions or create or destroy a sink.
 */
#include "platform/msgsink.h"

#include <atomic>
#include <unordered_map>

#include "platform/sync.h"

namespace plat {

// Handles are never reused, so a stale handle can never reach a newer window's sink.
struct SinkRegistry {
  std::mutex mutex;
  std::unordered_map<std::uintptr_t, MessageSink*> windows;
  std::unordered_map<std::uint32_t, MessageSink*> threads;
  std::uintptr_t next = 0x10000;

  static SinkRegistry& get() {
    static SinkRegistry* r = new SinkRegistry;  // never destroyed: posts may race process exit
    return *r;
  }
};

MessageSink::MessageSink() {
  auto& r = SinkRegistry::get();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Handles start at 0x10000 and step by 4, so the second window gets 0x10004.
  std::uintptr_t h = r.next;
  r.next += 4;
  m_hwnd = reinterpret_cast<HWND>(h);
  r.windows[h] = this;
}

MessageSink::MessageSink(Tag, std::uint32_t tid) : m_thread(tid) {}

// A tid of 0 means the calling thread. Returns null if that thread already has a queue; otherwise
// the caller owns the sink, and destroying it frees the slot.
std::unique_ptr<MessageSink> MessageSink::ForThread(std::uint32_t tid) {
  if (tid == 0) tid = thread_id();
  auto& r = SinkRegistry::get();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (r.threads.count(tid)) return nullptr;  // one queue per thread
  std::unique_ptr<MessageSink> sink(new MessageSink(Tag{}, tid));
  r.threads[tid] = sink.get();
  return sink;
}

// Unregisters first, then disposes of what is still queued. The queue is swapped out so that the
// callbacks run without m_mutex; a message's own release function takes precedence over the
// general discard callback.
MessageSink::~MessageSink() {
  {
    auto& r = SinkRegistry::get();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (m_hwnd) r.windows.erase(reinterpret_cast<std::uintptr_t>(m_hwnd));
    if (m_thread) r.threads.erase(m_thread);
  }
  // Unregistered: no post can reach us any more.
  std::deque<Queued> left;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    left.swap(m_queue);
  }
  for (const Queued& q : left) {
    if (q.release)
      q.release(q.msg);
    else if (m_discard)
      m_discard(q.msg);
  }
}

void MessageSink::SetWakeup(std::function<void()> wake) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_wake = std::move(wake);
}

void MessageSink::SetDiscard(std::function<void(const MSG&)> discard) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_discard = std::move(discard);
}

bool MessageSink::Post(UINT message, WPARAM wParam, LPARAM lParam, void (*release)(const MSG&)) {
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(Queued{MSG{m_hwnd, message, wParam, lParam}, release});
    // Copied under the lock but called after it is dropped, so the callback can read this sink
    // without deadlocking on m_mutex.
    wake = m_wake;
  }
  m_cv.notify_one();
  if (wake) wake();
  return true;
}

bool MessageSink::Get(MSG& out) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_queue.empty()) return false;
  // The release function is dropped with the entry, so whatever the message carries is now the
  // receiver's to free.
  out = m_queue.front().msg;
  m_queue.pop_front();
  return true;
}

bool MessageSink::Wait(MSG& out, std::uint32_t timeout_ms) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // Checked before and after sleeping, so a message posted earlier is seen at once and a spurious
  // wakeup does not end the wait.
  auto ready = [this] { return !m_queue.empty(); };
  if (timeout_ms == kInfinite)
    m_cv.wait(lock, ready);
  else if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready))
    return false;
  out = m_queue.front().msg;
  m_queue.pop_front();
  return true;
}

std::vector<MSG> MessageSink::Drain() {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<MSG> out;
  out.reserve(m_queue.size());
  for (const Queued& q : m_queue) out.push_back(q.msg);
  m_queue.clear();
  return out;
}

std::size_t MessageSink::Pending() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_queue.size();
}

// The answer can be outdated as soon as the lock is released; posting does its own lookup.
bool IsWindow(HWND hwnd) {
  auto& r = SinkRegistry::get();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.windows.count(reinterpret_cast<std::uintptr_t>(hwnd)) != 0;
}

}  // namespace plat

// The registry lock is held across the post so the sink cannot be destroyed under it.
bool plat::PostMessageReleased(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, void (*release)(const MSG&)) {
  auto& r = plat::SinkRegistry::get();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
  if (it == r.windows.end()) return false;
  return it->second->Post(message, wParam, lParam, release);
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return plat::PostMessageReleased(hwnd, message, wParam, lParam, nullptr) ? TRUE : FALSE;
}

// Unlike ForThread, this does not turn 0 into the calling thread's id.
BOOL PostThreadMessage(DWORD thread_id, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& r = plat::SinkRegistry::get();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.threads.find(thread_id);
  if (it == r.threads.end()) return FALSE;
  return it->second->Post(message, wParam, lParam) ? TRUE : FALSE;
}
