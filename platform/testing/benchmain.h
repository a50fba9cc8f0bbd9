// The main of a benchmark program with a check mode: given `flag` among its arguments it runs
// `check` instead of the benchmarks (a digest of the outputs, to compare two builds of the code).
#pragma once

#include <cstring>

#include <benchmark/benchmark.h>

namespace vtest {

// Every benchmark the arguments select; 1 for an argument the library does not know.
inline int RunSelectedBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

template <class Check>
int BenchmarkMainOr(int argc, char** argv, const char* flag, Check check) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], flag) == 0) return check();
  return RunSelectedBenchmarks(argc, argv);
}

}  // namespace vtest
