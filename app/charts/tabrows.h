// A chart tab's registry rows run on a given tab: the commands the tab posts itself and those its
// panes hand it (the frame runs a row's handler on the tab shown through the row itself).
//
// Threads: the user-interface thread only.
#pragma once
#include "app/charts/chartrows.h"
#include "app/shell/commandregistry.h"
#include "charts/model/chartcommands.h"

namespace charts {

// Runs the row of the id on the tab; false when the scope has no row of it or no handler for it.
template <typename Tab>
bool RunTabRow(Tab& tab, cmdreg::Scope scope, unsigned id) {
  const cmdreg::Row* r = cmdreg::Find(scope, id);
  return r && r->handler.RunOn(tab, id);
}

// The state of the row of the id on the tab; false as RunTabRow.
template <typename Tab>
bool TabRowState(Tab& tab, cmdreg::Scope scope, unsigned id, bool& enabled, bool& checked) {
  const cmdreg::Row* r = cmdreg::Find(scope, id);
  cmdreg::State state;
  if (!r || !r->handler.StateOn(tab, id, state)) return false;
  enabled = state.enabled;
  checked = state.checked.value_or(false);
  return true;
}

}  // namespace charts
