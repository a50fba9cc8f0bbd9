// Events reported while a test runs.
#pragma once
#include <string>
#include <vector>

#include "halvex/event.h"

namespace importui {

class EventLog {
 public:
  struct Entry {
    int cls;
    std::wstring module, message;
  };
  // Registers its own address for the callback, so a log has to stay where it was built until its
  // destructor unregisters it.
  EventLog() { Zypevent::Register4Zypevents(kId, &Capture, 0xFFFFFFFFu, this); }
  ~EventLog() { Zypevent::Unregister4Zypevents(kId); }
  std::vector<Entry> entries;
  std::vector<std::wstring> Errors() const {
    std::vector<std::wstring> out;
    for (const Entry& e : entries)
      if (e.cls == Zypevent::kError) out.push_back(e.module + L": " + e.message);
    return out;
  }
  void Clear() { entries.clear(); }

 private:
  // Shared by all logs, so keep just one alive at a time: the first destructor would unregister
  // the id for both.
  static constexpr int kId = 59059;
  static int Capture(int, void* user, Zypevent* e) {
    static_cast<EventLog*>(user)->entries.push_back(
        {e->GetClass(), e->GetModule(), e->GetMessageCount() ? e->GetMessage(0) : L""});
    e->Cancel(false);
    return 0;
  }
};

}  // namespace importui
