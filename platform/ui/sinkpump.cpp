#include "platform/sinkpump.h"

#include <atomic>
#include <mutex>

#include <wx/event.h>

namespace plat {

// Outlives the pump while a wake-up is in flight: a CallAfter queued just before the pump is
// destroyed finds `alive` false and does nothing.
struct WxSinkPump::Shared {
  std::recursive_mutex mutex;  // a handler may destroy the pump
  bool alive = true;
  std::atomic<bool> scheduled{false};
  WxSinkPump* pump = nullptr;
};

WxSinkPump::WxSinkPump(wxEvtHandler* owner, Handler handler)
    : m_shared(std::make_shared<Shared>()), m_sink(std::make_unique<MessageSink>()) {
  m_shared->pump = this;
  m_handler = std::move(handler);
  std::weak_ptr<Shared> weak = m_shared;
  m_sink->SetWakeup([weak, owner]() {
    auto shared = weak.lock();
    if (!shared || shared->scheduled.exchange(true)) return;
    owner->CallAfter([weak]() {
      auto s = weak.lock();
      if (!s) return;
      s->scheduled = false;
      std::lock_guard<std::recursive_mutex> lock(s->mutex);
      if (s->alive && s->pump) s->pump->DrainNow();
    });
  });
}

WxSinkPump::~WxSinkPump() {
  {
    std::lock_guard<std::recursive_mutex> lock(m_shared->mutex);
    m_shared->alive = false;
    m_shared->pump = nullptr;
  }
  m_sink.reset();
}

std::size_t WxSinkPump::DrainNow() {
  auto shared = m_shared;  // the handler may destroy this pump
  std::size_t n = 0;
  MSG msg;
  while (shared->alive && m_sink->Get(msg)) {
    ++n;
    if (m_handler) m_handler(msg);
  }
  return n;
}

}  // namespace plat
