// Handlers catch what they raise and report it: events as they are, platform exceptions as an
// event with the handler's module, anything else as "Unknown exception".
#pragma once
#include <exception>

#include "halvex/event.h"

namespace charts {

// Makes the event of a caught exception (the caller reports or keeps it).
inline Zypevent* CaughtEvent(const wchar_t* module, std::exception_ptr caught) {
  try {
    std::rethrow_exception(caught);
  } catch (Zypevent* e) {
    return e;
  } catch (const std::exception& x) {
    return Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", module)->Message(L"%hs", x.what());
  } catch (...) {
    return Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", module)->Message(L"Unknown exception");
  }
}

// Runs f; a failure is reported with the module. True when f returned normally.
template <typename F>
bool Guarded(const wchar_t* module, F&& f) {
  try {
    f();
    return true;
  } catch (...) {
    CaughtEvent(module, std::current_exception())->Cancel(true);
  }
  return false;
}

}  // namespace charts
