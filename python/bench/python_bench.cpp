// The bridge's costs: interpreter start with the first (empty) run, a rerun of a 100-line
// do-nothing script, and ZyStack.Getvar_d per call next to a plain Python function taking the same
// arguments, timed in the same interpreter and run. Later script modules reuse this harness: a
// script times its own loop and hands the figures back through stack variables.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "charts/controls/graphcstack.h"
#include "python/ZypmsgPython.h"
#include "python/zypyhooks.h"

namespace {

GraphObject g_root;
GraphCStack* Stack() {
  static GraphCStack* stack = [] {
    auto* s = new GraphCStack(g_root);
    s->dataKind = 1;
    return s;
  }();
  return stack;
}

int Run(const std::string& script) { return ExpertAdvisor_RunScript(nullptr, Stack(), script.c_str()); }

// Once per process: the first run pays for the interpreter's start.
void BM_StartAndFirstEmptyRun(benchmark::State& state) {
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (Run("") != 1) state.SkipWithError("run failed");
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(s);
    state.counters["ms"] = s * 1e3;
  }
}
BENCHMARK(BM_StartAndFirstEmptyRun)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Rerun100LineScript(benchmark::State& state) {
  std::string script;
  for (int i = 0; i < 100; ++i) script += "v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  Run(script);  // compiled once
  const std::size_t cached = zypy::CachedScripts();
  for (auto _ : state)
    if (Run(script) != 1) state.SkipWithError("run failed");
  if (zypy::CachedScripts() != cached) state.SkipWithError("recompiled");
}
BENCHMARK(BM_Rerun100LineScript)->Unit(benchmark::kMicrosecond);

// The loop runs inside one script; the figures come back through the stack's variables.
void BM_Getvar_d(benchmark::State& state) {
  const long n = state.range(0);
  const std::string script =
      "import ZyStack, time\n"
      "h = ZyStack.Open('CView', 'this')\n"
      "ZyStack.Declvar_d(h, 'x', 1.5)\n"
      "def plain(a, b):\n"
      "    return 1.5\n"
      "get = ZyStack.Getvar_d\n"
      "n = " + std::to_string(n) + "\n"
      "t = time.perf_counter()\n"
      "for _ in range(n):\n"
      "    get(h, 'x')\n"
      "bridge = (time.perf_counter() - t) / n\n"
      "t = time.perf_counter()\n"
      "for _ in range(n):\n"
      "    plain(h, 'x')\n"
      "python = (time.perf_counter() - t) / n\n"
      "ZyStack.Declvar_d(h, 'bridge', bridge, 1)\n"
      "ZyStack.Declvar_d(h, 'python', python, 1)\n";
  double bridge = 0, python = 0;
  for (auto _ : state) {
    if (Run(script) != 1) state.SkipWithError("run failed");
    bridge = Stack()->Getvar_d(L"bridge");
    python = Stack()->Getvar_d(L"python");
    state.SetIterationTime(bridge * n);
  }
  state.counters["ns_per_call"] = bridge * 1e9;
  state.counters["plain_ns_per_call"] = python * 1e9;
  state.counters["ratio"] = python > 0 ? bridge / python : 0;
}
BENCHMARK(BM_Getvar_d)->Arg(200000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("VANTELO_ALLOW_ROOT_SCRIPTS", "1", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PythonAutomation_Finalise();
  return 0;
}
