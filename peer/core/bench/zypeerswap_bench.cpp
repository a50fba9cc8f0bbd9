// Context swaps: an item bounced between a pump thread and a window sink drained on the
// benchmark's thread (the user-interface thread), one round trip per iteration.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>

#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/core/zypeerhub.h"
#include "peer/core/zypeermsg.h"
#include "peer/core/zypeertarget.h"
#include "platform/msgsink.h"
#include "platform/sync.h"

namespace {

class Bouncer : public ZypeerTarget {
 public:
  using ZypeerTarget::ZypeerTarget;
  int On_ZypeerMsg(const wchar_t*, unsigned int, unsigned short, ZypeerMsg*, void*, ZYP_MSGHANDLERINFO*) override {
    if (ZypeerContext(ui)) return ZypeerContextSwap(pump.load());
    if (stop.load(std::memory_order_relaxed)) return 1;
    return ZypeerContextSwap(window, kZypmsgSwapMessage);
  }
  std::uint32_t ui = 0;
  std::atomic<std::uint32_t> pump{0};
  HWND window = nullptr;
  std::atomic<bool> stop{false};
};

void BM_SwapPumpToUiAndBack(benchmark::State& state) {
  CleanupZypmsg();
  StartupZypmsg(64);
  ZypeerHub hub(L"Host");
  hub.RequireAuth(false);
  hub.RequireSeal(false);
  std::thread hubThread = hub.SpawnHub();
  Zypevent::ClearZypevent();
  const std::uint32_t ui = CreateZypmsgPump(hub.GetHubID(), L"MFC", &hub);
  SetZypmsgUiThread(ui);
  auto window = std::make_unique<plat::MessageSink>();
  window->SetDiscard([](const MSG& m) { CWnd_DiscardZypeerTarget(m.wParam); });

  Bouncer bouncer(&hub, 0);
  bouncer.ui = ui;
  bouncer.window = window->handle();
  std::thread pumpThread = bouncer.SpawnPump(nullptr, nullptr, L"Host.Bounce", &bouncer.pump);
  PostZypmsg(new ZypeerMsg(L"Host", L"Host", L"Bounce", "b", 1), bouncer.pump.load(), false);

  // The user-interface loop may poll its queue briefly before it sleeps, as the pumps do (the
  // argument: microseconds of polling; 0 sleeps at once).
  const std::uint64_t spin = static_cast<std::uint64_t>(state.range(0));
  auto next = [&](MSG& m) {
    const std::uint64_t until = plat::tick_us() + spin;
    do {
      if (window->Get(m)) return true;
    } while (plat::tick_us() < until);
    return window->Wait(m, 10000);
  };
  for (auto _ : state) {
    MSG m;
    if (!next(m)) {
      state.SkipWithError("the swap did not come back");
      break;
    }
    CWnd_OnZypeerTarget(m.wParam, m.lParam);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["swaps/s"] = benchmark::Counter(2.0 * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);

  bouncer.stop = true;
  bouncer.ClosePump(bouncer.pump.load() ? bouncer.pump.load() : 0);
  pumpThread.join();
  window.reset();
  CloseZypmsgPump();
  hub.RemoveTarget(&bouncer);
  hub.CloseHub();
  hubThread.join();
  CleanupZypmsg();
}
BENCHMARK(BM_SwapPumpToUiAndBack)->Arg(0)->Arg(20)->UseRealTime();

// The library's own share of a swap, without a thread hand-over: a handler swaps its item to its
// own pump's queue, where the same pump takes it again.
class SelfSwapper : public ZypeerTarget {
 public:
  const wchar_t* GetZypaddrHub() override { return L"Host"; }
  int On_ZypeerMsg(const wchar_t*, unsigned int, unsigned short, ZypeerMsg*, void*, ZYP_MSGHANDLERINFO*) override {
    ++handled;
    return ZypeerContextSwap(pump);
  }
  std::uint32_t pump = 0;
  std::uint64_t handled = 0;
};

void BM_SwapToOwnPump(benchmark::State& state) {
  CleanupZypmsg();
  StartupZypmsg(64);
  SelfSwapper target;
  const std::uint32_t hubId = CreateZypmsgHub(L"Host", &target, 15, 1);
  target.pump = hubId;
  PostZypmsg(new ZypeerMsg(L"Host", L"Host", L"Bounce", "b", 1), hubId, false);
  std::uint32_t sig = 0;
  for (auto _ : state) PumpZypmsg(0, sig);
  state.SetItemsProcessed(static_cast<std::int64_t>(target.handled));
  CloseZypmsgHub();
  CleanupZypmsg();
}
BENCHMARK(BM_SwapToOwnPump);

}  // namespace

BENCHMARK_MAIN();
