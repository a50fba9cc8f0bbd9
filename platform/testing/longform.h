// Stress tests have a short form, run by the test command, and a long form, run by
// scripts/test-long.sh (VANTELO_LONG_TESTS=1). The short form must still catch the fault the test
// is about; its comment says how.
#pragma once

#include <cstdlib>

namespace vtest {

inline bool LongForm() {
  const char* v = std::getenv("VANTELO_LONG_TESTS");
  return v && *v && *v != '0';
}

template <class T>
T ShortOrLong(T shortForm, T longForm) {
  return LongForm() ? longForm : shortForm;
}

}  // namespace vtest
