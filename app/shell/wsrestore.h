// Restoring an opened workspace (WM_APP + 257): every listed attachment gets its pane back with
// its store reopened, and the tabs of the "Restarts" list are asked for again, each on its own, by
// the kinds that registered them (tabrestore.h), the active one brought to the front last. The frame's trading and news-feed
// addresses are bound to the workspace's "Config".
//
// Threads: the user-interface thread only.
#pragma once
#include <string>

#include "platform/messages.h"
#include "app/shell/attachpanes.h"
#include "app/shell/tabrestore.h"
#include "halvex/holders.h"

// The frame's trading and news-feed addresses ("Config" of the workspace root).
struct CFrameAddresses {
  Zypc_str<hvx::kWText2> trading;
  Zypc_str<hvx::kWText2> newsFeed[3];
  // Binds the trading address; true when it is then non-empty.
  bool LoadTradingURL();
  void LoadNewsFeedURLs();
  void Clear();
};

// Every chart of the workspace whose data store is not attached, or whose data set is not in its
// store: one reported event per missing store (naming the charts that need it) and per missing
// set. The count of events reported.
int ReportMissingChartData(ZypmsgMgr& ws);

// The restore itself: 1 after a restore, 0 after a failure outside the guarded steps. When charts
// miss their prices the events list is shown.
LRESULT RestoreWorkspace(CAttachPaneTable& table, CRestartPoster& poster, CFrameAddresses& addresses);
