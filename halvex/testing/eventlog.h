// For tests: every event reported while it lives, as the text sink gets it, with its class.
// Each log registers under an id of its own, so logs may nest.
#pragma once
#include <atomic>
#include <string>
#include <vector>

#include "halvex/event.h"

namespace hvxtest {

class EventLog {
 public:
  EventLog() : m_id(NextId()) { Zypevent::Register4Zypevents(m_id, &EventLog::Got, 0xFFFFFFFFu, this); }
  ~EventLog() { Zypevent::Unregister4Zypevents(m_id); }
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  std::vector<std::wstring> texts;
  std::vector<int> classes;
  bool Has(const std::wstring& part) const {
    for (const auto& t : texts)
      if (t.find(part) != std::wstring::npos) return true;
    return false;
  }

 private:
  static int NextId() {
    static std::atomic<int> next{70000};
    return next++;
  }
  static int Got(int, void* user, Zypevent* e) {
    auto* self = static_cast<EventLog*>(user);
    self->texts.push_back(e->Format());
    self->classes.push_back(e->GetClass());
    e->Cancel(false);
    return 0;
  }
  int m_id;
};

}  // namespace hvxtest
