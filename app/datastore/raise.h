// Error events of the data store: built, then thrown.
#pragma once
#include <cstring>
#include <string>

#include "halvex/event.h"
#include "halvex/nesting.h"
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

// A new child of parent made for the user: `levels` is how far the new item reaches below parent
// (2 for an item with marks of its own). An item that would nest deeper than a tree may is not
// made; the refusal is thrown, naming the item and where it was to go.
inline QevmsgField NewChild(QevmsgField& parent, const wchar_t* name, int levels, const wchar_t* module) {
  if (!Qevmsg_HasRoomBelow(parent, levels, name, module)) Pending(module)->Advice(L"Make it higher up the tree")->Throw();
  QevmsgField child = parent.r_Desc().PushBack(name);
  if (!child.IsField()) Pending(module)->Throw();
  return child;
}

// Refuses (throws) a tree from outside whose items, each put below target with all it holds,
// would nest deeper than a tree may: checked before any of them goes in.
inline void CheckRoomFor(const QevmsgField& incoming, const QevmsgField& target, const wchar_t* module) {
  const QevmsgDesc& items = incoming.r_Desc();
  for (std::uint32_t i = 0, n = items.GetCount(); i < n; ++i) {
    if (!Qevmsg_HasRoomForCopy(target, items.GetAt(i), module))
      Pending(module)->Advice(L"Nothing was added: choose a place higher up the tree")->Throw();
  }
}

}  // namespace qvs
