// Property-list identities of the explorer panes. A pane passes one identity per list to the
// properties pane, which keeps the identity of the list on show, so that a command can tell its
// own list is already there. An identity is unique to the pane (its address) and the list (seed),
// and shows the pane's kind (salt, and eight letters of mark) when printed.
#pragma once
#include <cstdint>
#include <cstring>

#include "halvex/value.h"

// mark: at least eight bytes; the first eight are used.
inline GUID PropListTag(const void* pane, std::uint32_t salt, int seed, const char* mark) {
  GUID g{};
  const std::uintptr_t p = reinterpret_cast<std::uintptr_t>(pane);
  g.Data1 = static_cast<std::uint32_t>(p) ^ salt;
  g.Data2 = static_cast<std::uint16_t>(p >> 32);
  g.Data3 = static_cast<std::uint16_t>(seed + 1);
  std::memcpy(g.Data4, mark, 8);
  return g;
}
