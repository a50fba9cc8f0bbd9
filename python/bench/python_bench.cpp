// The bridge's costs: interpreter start with the first (empty) run, a rerun of a 100-line
// do-nothing script, ZyStack.Getvar_d and ZySeries.GetValue_d per call next to a plain Python
// function taking the same arguments, timed in the same interpreter and run, and stepping a
// 10,000-bar stack while reading five values a step. Later script modules reuse this harness: a
// script times its own loop and hands the figures back through stack variables.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "charts/controls/graphcstack.h"
#include "charts/model/axisperiod.h"
#include "charts/model/ohlcvsdset.h"
#include "charts/series/price/graphdseriesohlcv.h"
#include "charts/testing/benchhistory.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/testing/peertest.h"
#include "platform/sync.h"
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

// A chart tab's stack with one price pane over 10,000 daily bars (and the coarser units' bars).
class PricePane : public ChartCtrl {
 public:
  PricePane() : ChartCtrl(L"OHLCv", L"OHLCv") {
    SetScanning(1);
    auto* f = new GraphForm(L"GraphForm", CRect(0, 0, 1200, 400));
    f->CreateGridProps(nullptr, node);
    f->m_ePUnits = PU_DAILY;
    static_cast<GraphAxisPeriod*>(f->AttachAxis(L"Period", GS_BOTTOM, 0))->SetPUnits(PU_DAILY);
    f->AttachAxis(L"Value", GS_LEFT, 0);
    auto* series = new GraphDSeriesOHLCv(L"OHLCv", DSOHLCV_CANDLE);
    series->CreateGridProps(f, node);
    f->AttachDSeries(series, L"Period", L"Value");
    series->Release();
    AttachForm(f);
    SetObjectRect(CRect(0, 0, 1200, 400));
    mainSeriesName = L"OHLCv";
  }
  QevmsgField node{L"Chart"};
};

GraphCStack* SeriesStack() {
  static GraphCStack* stack = [] {
    CleanupZypmsg();
    StartupZypmsg(64);
    static peertest::PlainHub hub{L"Host"};
    hub.CreateHub(nullptr, 15);
    SetZypmsgUiThread(plat::thread_id());
    static GraphObject root;
    auto* s = new GraphCStack(root);
    s->dataKind = 1;
    s->AddTailChartCtrl(new PricePane);
    GraphOHLCvsDSet* set = MakeBenchHistory(10000, kBenchMonday1984, 11, L"Synthetic");
    s->LatchOHLCvsDSet(set);
    set->Release();
    s->SwapPeriodUnits(PU_DAILY);
    return s;
  }();
  return stack;
}

const char* kOpenSeries =
    "import ZyStack, ZyChart, ZySeries, time\n"
    "h = ZyStack.Open('CView', 'this')\n"
    "s = ZyChart.DSeriesOpen(ZyStack.ChartOpen(h, 'OHLCv'), 'OHLCv')\n"
    "get = ZySeries.GetValue_d\n"
    "assert get(s, 'Close', 5, 5) is not None\n";

// ZySeries.GetValue_d next to a plain function of the same four arguments: rounds alternate
// between the two in one run, and each answers its median round, in processor time (the machine
// is shared).
void BM_GetValue_d(benchmark::State& state) {
  const long n = state.range(0);
  const std::string script = std::string(kOpenSeries) +
                             "def plain(a, b, c, d):\n"
                             "    return 1.5\n"
                             "n = " + std::to_string(n) + "\n"
                             "bridge, python = [], []\n"
                             "for _ in range(15):\n"
                             "    t = time.process_time()\n"
                             "    for _ in range(n):\n"
                             "        get(s, 'Close', 5, 5)\n"
                             "    bridge.append((time.process_time() - t) / n)\n"
                             "    t = time.process_time()\n"
                             "    for _ in range(n):\n"
                             "        plain(s, 'Close', 5, 5)\n"
                             "    python.append((time.process_time() - t) / n)\n"
                             "ZyStack.Declvar_d(h, 'bridge', sorted(bridge)[7], 1)\n"
                             "ZyStack.Declvar_d(h, 'python', sorted(python)[7], 1)\n";
  GraphCStack* stack = SeriesStack();
  double bridge = 0, python = 0;
  for (auto _ : state) {
    if (ExpertAdvisor_RunScript(nullptr, stack, script.c_str()) != 1) state.SkipWithError("run failed");
    bridge = stack->Getvar_d(L"bridge");
    python = stack->Getvar_d(L"python");
    state.SetIterationTime(bridge * n);
  }
  state.counters["ns_per_call"] = bridge * 1e9;
  state.counters["plain_ns_per_call"] = python * 1e9;
  state.counters["ratio"] = python > 0 ? bridge / python : 0;
}
BENCHMARK(BM_GetValue_d)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);

// Steps through the 10,000-bar set, reading five closes at each step.
void BM_StepAndRead(benchmark::State& state) {
  const long steps = state.range(0);
  const std::string script = std::string(kOpenSeries) +
                             "ZyStack.Rewind(h)\n"
                             "t = time.perf_counter()\n"
                             "for _ in range(" + std::to_string(steps) + "):\n"
                             "    ZyStack.Step(h, 5, 1)\n"
                             "    get(s, 'Close', 5, 0); get(s, 'Close', 5, 1); get(s, 'Close', 5, 2)\n"
                             "    get(s, 'Close', 5, 3); get(s, 'Close', 5, 4)\n"
                             "ZyStack.Declvar_d(h, 'loop', time.perf_counter() - t, 1)\n";
  GraphCStack* stack = SeriesStack();
  for (auto _ : state) {
    if (ExpertAdvisor_RunScript(nullptr, stack, script.c_str()) != 1) state.SkipWithError("run failed");
    state.SetIterationTime(stack->Getvar_d(L"loop"));
  }
  state.counters["steps"] = static_cast<double>(steps);
}
BENCHMARK(BM_StepAndRead)->Arg(1250)->Arg(2500)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("VANTELO_ALLOW_ROOT_SCRIPTS", "1", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PythonAutomation_Finalise();
  return 0;
}
