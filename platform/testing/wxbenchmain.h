// The main of a benchmark program that needs the toolkit: wx started without the benchmark's own
// arguments, the benchmarks run inside whatever set-up the caller's function holds, wx cleaned up.
#pragma once

#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/init.h>

namespace vtest {

inline void RunBenchmarks(int& argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}

// `run(argc, argv)` runs between the toolkit's start and its clean-up.
template <class Run>
int WxBenchmarkMain(int argc, char** argv, Run run) {
  int wxArgc = 1;
  char* wxArgv[] = {argv[0], nullptr};
  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(wxArgc, wxArgv)) return 1;
  wxTheApp->CallOnInit();
  run(argc, argv);
  wxEntryCleanup();
  return 0;
}

inline int WxBenchmarkMain(int argc, char** argv) { return WxBenchmarkMain(argc, argv, RunBenchmarks); }

}  // namespace vtest
