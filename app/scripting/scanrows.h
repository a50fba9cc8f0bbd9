// The scripting tabs' command rows: the scanner tab's Scan page, and the script editor's run of
// its script on the price chart behind it (the Price Chart page's "Run LOCAL", which stays on the
// ribbon while the editor is in front). Added by the scripting feature at start (AddScanRows);
// their handlers are the scanner view's (CWSAdvisorScanViewWx::HandleScanRows) and the script
// tab's (TabViewScriptPython::HandleScriptRows).
//
// Threads: the user-interface thread only.
#pragma once
#include <vector>

#include "app/shell/commandregistry.h"

namespace scanrows {

std::vector<cmdreg::Row> Rows();
// Adds them to the registry (once).
void AddScanRows();

}  // namespace scanrows
