// For benchmarks and probes of panes outside a tab: panes register their sinks with the chart stack
// of a hub, so this gives the thread the message runtime, a hub and the tab's target with its
// "ChartStack_Sink", as the program has them under a chart tab.
#pragma once
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/testing/peertest.h"
#include "platform/sync.h"

// The runtime and a hub on this thread, which is the user-interface thread.
struct HubRuntime {
  HubRuntime() {
    CleanupZypmsg();
    StartupZypmsg(64);
    hub.CreateHub(nullptr, 15);
    SetZypmsgUiThread(plat::thread_id());
  }
  ~HubRuntime() {
    hub.CloseHub();
    CleanupZypmsg();
  }
  HubRuntime(const HubRuntime&) = delete;
  HubRuntime& operator=(const HubRuntime&) = delete;
  peertest::PlainHub hub{L"Host"};
};

struct StackRuntime : HubRuntime {
  StackRuntime() {
    hub.RegisterTarget(&tab, 1);
    tab.CreateTargetSink(L"ChartStack_Sink");
  }
  ~StackRuntime() { hub.RemoveTarget(&tab); }
  ZypeerTarget tab;
};
