// Throwing an event where the code cannot go on, shared by the peer library's sources.
#pragma once
#include "halvex/event.h"

namespace zypeer {

[[noreturn]] inline void Raise(Zypevent* e) {
  e->Throw(true);
  __builtin_unreachable();
}

}  // namespace zypeer
