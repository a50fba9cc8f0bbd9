// The transaction list tabs' command rows (a portfolio's and a model's): the Portfolio and
// Modelling pages' filters, the tab pop-up's Refresh, F5. Added by the portfolio feature at start
// (AddFolioRows); their handlers are the list view's (CWSFolioListBase::HandleListRows).
//
// Threads: the user-interface thread only.
#pragma once
#include <vector>

#include "app/shell/commandregistry.h"

namespace foliorows {

std::vector<cmdreg::Row> Rows();
// Adds them to the registry (once).
void AddFolioRows();

}  // namespace foliorows
