// Chart objects that raise an error event without throwing leave it pending on the thread; a
// module function reports it as it would a thrown one.
#pragma once
#include "halvex/event.h"

namespace zypy {

// Runs the work; an event it throws or leaves pending is reported once. True when neither.
// An event already pending before the work is not the work's: it is left pending as it was.
template <typename F>
bool GuardPending(const wchar_t* module, F&& work) {
  Zypevent* earlier = Zypevent::GetZypevent();
  bool clean = Zypevent_Guard(module, std::forward<F>(work));
  if (Zypevent* left = Zypevent::GetZypevent()) {
    left->Cancel(true);
    clean = false;
  }
  if (earlier) earlier->SetLast();
  return clean;
}

}  // namespace zypy
