// Collects the events reported while it lives.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "halvex/halvex.h"

struct ReportedEvent {
  std::wstring module;
  std::vector<std::wstring> lines;
  std::vector<std::wstring> advice;
};

class EventLog {
 public:
  // The registration keeps this as its user pointer, so the log must stay at one address until the
  // destructor unregisters.
  EventLog() { Zypevent::Register4Zypevents(kId, &EventLog::Take, 0xFFFFFFFFu, this); }
  ~EventLog() { Zypevent::Unregister4Zypevents(kId); }
  std::vector<ReportedEvent> events() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
  }

 private:
  static constexpr int kId = 9913;
  // A static function, as the registration takes a plain callback; the user pointer leads back to
  // the log.
  static int Take(int, void* user, Zypevent* e) {
    auto* self = static_cast<EventLog*>(user);
    ReportedEvent r;
    r.module = e->GetModule();
    for (std::uint32_t i = 0; i < e->GetMessageCount(); ++i) r.lines.push_back(e->GetMessage(i));
    for (std::uint32_t i = 0; i < e->GetAdviceCount(); ++i) r.advice.push_back(e->GetAdvice(i));
    {
      // The texts are copied before the lock is taken, which covers just the push.
      std::lock_guard<std::mutex> lock(self->m_mutex);
      self->m_events.push_back(std::move(r));
    }
    // Take owns the event, so the delete waits until module, lines and advice are copied.
    delete e;
    return 0;
  }
  std::mutex m_mutex;
  std::vector<ReportedEvent> m_events;
};
