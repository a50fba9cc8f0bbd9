// The scanner tab's command rows: its Scan page. Added by the scripting feature at start
// (AddScanRows); their handlers are the scanner view's (CWSAdvisorScanViewWx::HandleScanRows).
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
