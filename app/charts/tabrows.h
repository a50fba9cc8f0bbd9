// A chart tab's registry rows on its window: the frame forwards a command of the tab's scope to
// the tab's window under its wx id (CommandWxId); one binding over the scope's ids runs the row's
// handler on the tab, and an id of no row of the scope goes on to the stack view's own.
//
// Threads: the user-interface thread only.
#pragma once
#include <algorithm>

#include <wx/event.h>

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

// Binds the scope's ids on the tab's window once (bound after the stack view's: runs first).
template <typename Tab>
void BindTabRows(Tab& tab, cmdreg::Scope scope) {
  UINT first = ~0u, last = 0;
  for (const cmdreg::Row* r : cmdreg::RowsOf(scope)) {
    first = std::min(first, r->id);
    last = std::max(last, r->last);
  }
  if (first > last) return;
  tab.Bind(
      wxEVT_MENU,
      [&tab, scope](wxCommandEvent& e) {
        if (!RunTabRow(tab, scope, CommandFromWxId(e.GetId()))) e.Skip();
      },
      CommandWxId(first), CommandWxId(last));
  tab.Bind(
      wxEVT_UPDATE_UI,
      [&tab, scope](wxUpdateUIEvent& u) {
        bool enabled = false, checked = false;
        if (!TabRowState(tab, scope, CommandFromWxId(u.GetId()), enabled, checked)) {
          u.Skip();
          return;
        }
        u.Enable(enabled);
        u.Check(checked);
      },
      CommandWxId(first), CommandWxId(last));
}

}  // namespace charts
