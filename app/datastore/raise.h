// Error events of the data store: built, then thrown.
#pragma once
#include <cstring>
#include <string>

#include "halvex/event.h"
#include "platform/text.h"

namespace qvs {

inline Zypevent* Error(const wchar_t* module) { return Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", module); }

// An error event carrying errno as its result code and text.
inline Zypevent* WithErrno(Zypevent* e, int err) {
  return e->HResult(static_cast<HRESULT>(err), plat::from_utf8(std::strerror(err)).c_str());
}

// The calling thread's pending event (or a new one saying there was none), for throwing.
inline Zypevent* Pending(const wchar_t* module) {
  if (Zypevent* e = Zypevent::GetZypevent()) return e;
  return Error(module)->Message(L"Unknown failure");
}

}  // namespace qvs
