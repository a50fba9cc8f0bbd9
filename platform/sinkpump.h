// Drains a message sink on the wx GUI thread: a post from any thread wakes the GUI loop, which
// hands each queued message to the handler in posting order.
#pragma once
#include <functional>
#include <memory>

#include "platform/msgsink.h"

class wxEvtHandler;

namespace plat {

class WxSinkPump {
 public:
  using Handler = std::function<void(const MSG&)>;
  // owner must outlive the pump; handler runs on the GUI thread.
  WxSinkPump(wxEvtHandler* owner, Handler handler);
  ~WxSinkPump();
  HWND handle() const { return m_sink->handle(); }
  MessageSink& sink() { return *m_sink; }
  // Handles everything queued now; returns how many.
  std::size_t DrainNow();

 private:
  struct Shared;
  std::shared_ptr<Shared> m_shared;
  Handler m_handler;
  std::unique_ptr<MessageSink> m_sink;
};

}  // namespace plat
