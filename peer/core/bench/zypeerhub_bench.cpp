// Hub to hub in one process: a target of hub "A" posts small messages (built in the loop, as a
// sender really does) to a target of hub "B"; the hubs are linked by an in-process pair, the way
// the program links two hubs of one process. Beside it the zmq_inproc anchor (its binary named by
// the environment variable VANTELO_ZMQ_INPROC), run between our rounds so that both figures come
// from the same run; the medians of three rounds and their ratio are printed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "peer/connections/transports/zypeercondmx.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/zypeerhub.h"
#include "peer/core/zypeermaps.h"
#include "peer/core/zypeermsg.h"
#include "peer/testing/peertest.h"

namespace {

constexpr std::uint32_t kCount = 200000;  // messages per round
constexpr std::uint32_t kWindow = 20000;  // outstanding at most: the queue budget refuses a flood

using peertest::PlainHub;
using peertest::WaitUntil;

class Sink : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(Sink, ZypeerTarget)
 public:
  explicit Sink(ZypeerTarget* parent) : ZypeerTarget(parent, 1) {}
  int On_Tick(ZypeerMsg*) {
    count.fetch_add(1, std::memory_order_release);
    return 1;
  }
  std::atomic<std::uint32_t> count{0};
};

// Two running hubs linked by an in-process pair, a target on each.
struct Link {
  PlainHub a{L"A"}, b{L"B"};
  std::thread ta, tb;
  std::unique_ptr<Sink> atA, atB;
  bool up = false;

  Link() {
    tb = b.SpawnHub();
    ta = a.SpawnHub();
    atA = std::make_unique<Sink>(&a);
    atB = std::make_unique<Sink>(&b);
    ZypeerCon* svc = ZypeerConDmx::ServiceFactory(L"Svc", L"HubBench");
    svc->SetZypadomain(L"*");
    if (b.PostZypeerCon(svc) != nullptr) return;
    ZypeerConDmx* client = ZypeerConDmx::ClientFactory(L"B", L"HubBench");
    if (a.PostZypeerCon(client) != nullptr) return;
    up = WaitUntil([&] { return client->HasState(0x20); }, 10000);
    // The accepted side logs in a moment later; one message through settles it.
    up = up && Send(1);
  }
  ~Link() {
    atA.reset();
    atB.reset();
    peertest::CloseHubPair(a, b, ta, tb);
  }
  bool Send(std::uint32_t n) {
    static const char payload[] = "px=1";
    Sink& far = *atB;
    const std::uint32_t base = far.count.load();
    // The far count as last read: it only lags, so the window holds, and the receiver's line is
    // read once a window rather than once a message.
    std::uint32_t seen = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      if (i - seen >= kWindow &&
          !WaitUntil([&] { return i - (seen = far.count.load(std::memory_order_acquire) - base) < kWindow; }))
        return false;
      if (ZypeerMsg* back = atA->PostZypeerMsg(new ZypeerMsg(L"A", L"B", L"Tick", payload, sizeof payload))) {
        delete back;
        return false;
      }
    }
    return WaitUntil([&] { return far.count.load(std::memory_order_acquire) - base == n; });
  }
};

// msgs/s of one run of the anchor, 0 when it is not named or gave no figure.
double RunAnchor() {
  const char* path = std::getenv("VANTELO_ZMQ_INPROC");
  if (path == nullptr || *path == 0) return 0;
  const std::string cmd = std::string(path) + " 2000000 64 2>/dev/null";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return 0;
  char line[512];
  double rate = 0;
  while (std::fgets(line, sizeof line, p) != nullptr)
    if (const char* eq = std::strstr(line, "= ")) std::sscanf(eq, "= %lf msgs/s", &rate);
  ::pclose(p);
  return rate;
}

std::vector<double> g_ours, g_anchor;  // msgs/s of each round

// Each iteration is one round: ours timed, then the anchor (its own process, outside our time)
// while the hubs sit idle.
void BM_HubToHub_InProcess(benchmark::State& state) {
  Link link;
  if (!link.up) {
    state.SkipWithError("link did not come up");
    return;
  }
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!link.Send(kCount)) {
      state.SkipWithError("messages lost or stalled");
      return;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(s);
    g_ours.push_back(kCount / s);
    if (const double r = RunAnchor(); r > 0) g_anchor.push_back(r);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kCount);
}
BENCHMARK(BM_HubToHub_InProcess)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

BEGIN_ZYPEER_MSGMAP(Sink)
  ZYP_ON_MSG(L"Tick", On_Tick)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(Sink) END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(Sink) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(Sink) END_ZYPEER_CONMAP()

int main(int argc, char** argv) {
  StartupZypmsg(8);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  const double ours = Median(g_ours), zmq = Median(g_anchor);
  std::printf("\nhub -> hub in process, small messages built in the loop: median of %zu rounds %.0f msgs/s\n",
              g_ours.size(), ours);
  if (zmq > 0)
    std::printf("zmq_inproc (64 B), median of %zu rounds between ours: %.0f msgs/s; ours/anchor %.2f (goal >= 0.5)\n",
                g_anchor.size(), zmq, ours / zmq);
  else
    std::printf("zmq_inproc: not run (set VANTELO_ZMQ_INPROC to its binary)\n");
  benchmark::Shutdown();
  CleanupZypmsg();
  return 0;
}
