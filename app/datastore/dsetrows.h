// The data-set list tabs' command rows: the tab pop-up's Refresh, the set's configuration and a
// price file imported into it, F5. Added by the data-store feature at start (AddDSetRows); their
// handlers are the list view's (CZURezavListBase::HandleListRows).
//
// Threads: the user-interface thread only.
#pragma once
#include <vector>

#include "app/shell/commandregistry.h"

namespace dsetrows {

std::vector<cmdreg::Row> Rows();
// Adds them to the registry (once).
void AddDSetRows();

}  // namespace dsetrows
