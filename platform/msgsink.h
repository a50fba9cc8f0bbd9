// Message sinks stand in for window and thread message queues. A window or a thread registers a
// sink and gets a handle; anyone posts to the handle from any thread; the owner drains the queue
// on its own thread (a wx window drains on the GUI thread). Headless: no wxWidgets here.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <vector>

#include "platform/types.h"

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

namespace plat {

class MessageSink {
 public:
  // A window sink: gets a fresh handle.
  MessageSink();
  // A thread sink registered under a thread id (0 = the calling thread).
  static std::unique_ptr<MessageSink> ForThread(std::uint32_t thread_id = 0);
  // Unregisters: later posts to the handle fail. Messages still queued go to the discard hook.
  ~MessageSink();
  MessageSink(const MessageSink&) = delete;
  MessageSink& operator=(const MessageSink&) = delete;

  HWND handle() const { return m_hwnd; }
  std::uint32_t thread() const { return m_thread; }

  // Called on the posting thread after a message is queued (a GUI wakes its loop with it). It runs
  // with the sink registry locked, which keeps the sink alive meanwhile: it must not post, nor
  // create or destroy sinks.
  void SetWakeup(std::function<void()> wake);
  // Called for each message still queued when the sink is destroyed (frees heap payloads), but
  // those posted with a release of their own.
  void SetDiscard(std::function<void(const MSG&)> discard);

  // release: frees the payload should the sink go with the message still queued, in place of the
  // discard hook (the poster's own way for a payload any sink may get).
  bool Post(UINT message, WPARAM wParam, LPARAM lParam, void (*release)(const MSG&) = nullptr);
  // Takes the oldest message; false when empty.
  bool Get(MSG& out);
  // Waits up to timeout_ms for a message.
  bool Wait(MSG& out, std::uint32_t timeout_ms);
  // Takes everything queued now.
  std::vector<MSG> Drain();
  std::size_t Pending() const;

 private:
  struct Tag {};
  MessageSink(Tag, std::uint32_t thread_id);
  HWND m_hwnd = nullptr;
  std::uint32_t m_thread = 0;
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  struct Queued {
    MSG msg;
    void (*release)(const MSG&);
  };
  std::deque<Queued> m_queue;
  std::function<void()> m_wake;
  std::function<void(const MSG&)> m_discard;
  friend struct SinkRegistry;
};

// True while a sink is registered under the handle.
bool IsWindow(HWND hwnd);

// PostMessage for a payload the receiver owns once it takes it: should the window go with the
// message still queued, `release` frees it, whatever the window's discard hook does.
bool PostMessageReleased(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, void (*release)(const MSG&));

}  // namespace plat

// Queue to the sink of a window or thread; false when it is gone (the caller keeps the payload).
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessage(DWORD thread_id, UINT message, WPARAM wParam, LPARAM lParam);
