// The timing harness the kernel benchmarks share: ours and the reference library on the same
// bars, alternately within one run (the order swapped every round), each timed on the thread's
// own CPU clock; the counters are the median times and their ratio. And the benchmarks' main,
// which keeps freed memory in the heap. Ours hands its columns back to the column pool after
// every call, as the series does; the reference writes into outputs its caller keeps from one
// call to the next. Either way no call pays for fresh pages, under any allocator setting.
#pragma once
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <ctime>
#include <utility>
#include <vector>

#include "charts/series/oscillators/kernels/osc_common.h"
#include "platform/testing/benchmain.h"

namespace benchpair {

// Hands a call's columns back to the column pool, as the series does once it has copied them
// into its items; the next call takes them again.
template <typename... C>
void GiveBack(C&... cols) {
  (osc::ColumnPool::Give(std::move(cols)), ...);
}

inline double ThreadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
}

// Minor page faults of the calling thread so far (fresh pages touched).
inline double ThreadFaults() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return static_cast<double>(u.ru_minflt);
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// ours() and ref() each do one whole computation (results kept from the optimiser by the caller).
// warmUp: one untimed run of each first (the first touch of fresh pages is the machine's).
template <typename Ours, typename Ref>
void Alternate(benchmark::State& state, Ours&& ours, Ref&& ref, bool warmUp) {
  std::vector<double> oursMs, refMs, oursFaults, refFaults;
  auto timed = [](auto& f, std::vector<double>& ms, std::vector<double>& faults) {
    const double f0 = ThreadFaults();
    const double t0 = ThreadMs();
    f();
    benchmark::ClobberMemory();
    ms.push_back(ThreadMs() - t0);
    faults.push_back(ThreadFaults() - f0);
  };
  if (warmUp) {
    timed(ours, oursMs, oursFaults);
    timed(ref, refMs, refFaults);
    oursMs.clear();
    refMs.clear();
    oursFaults.clear();
    refFaults.clear();
  }
  bool oursFirst = true;
  for (auto _ : state) {
    if (oursFirst) {
      timed(ours, oursMs, oursFaults);
      timed(ref, refMs, refFaults);
    } else {
      timed(ref, refMs, refFaults);
      timed(ours, oursMs, oursFaults);
    }
    oursFirst = !oursFirst;
  }
  const double o = Median(oursMs), r = Median(refMs);
  state.counters["ours_ms"] = o;
  state.counters["ref_ms"] = r;
  state.counters["ratio"] = r > 0.0 ? o / r : 0.0;
  // Fresh pages per call: what the allocator's settings decide.
  state.counters["ours_faults"] = Median(oursFaults);
  state.counters["ref_faults"] = Median(refFaults);
}

inline int Main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  return vtest::RunSelectedBenchmarks(argc, argv);
}

}  // namespace benchpair
