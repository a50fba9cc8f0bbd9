// A stored value read back as a byte record: the settings of labels and series keep pens, fonts
// and similar structs as record values, and an older tree may hold a shorter one.
#pragma once
#include <cstring>

#include "halvex/value.h"

// The value's bytes as a T: as many as both have, the rest zero.
template <typename T>
T RecordOf(const QevmsgData& d) {
  T v{};
  std::memcpy(&v, d.data(), d.c_size() < sizeof(T) ? d.c_size() : sizeof(T));
  return v;
}
