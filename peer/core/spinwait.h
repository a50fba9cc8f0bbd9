// Waiting for another thread's short step: yields first, then sleeps a millisecond at a time.
#pragma once
#include <chrono>
#include <thread>

namespace zypeer {

template <typename F>
void SpinWait(F keepWaiting) {
  for (unsigned n = 0; keepWaiting(); ++n) {
    if (n < 64)
      std::this_thread::yield();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace zypeer
