// The tab the main window's notebook shows, as one typed handle. The notebook sets it when its
// page changes and the tab's frame clears it when the tab closes; nothing else writes it, so a
// reader never sees a tab that is gone nor a "last activated" tab of a kind that is no longer
// shown. Readers ask for the type they need: ActiveOf<CTabViewChartOHLCvsWx>() is null unless the
// shown tab is a price chart, whatever its bases. The order the open tabs were shown in is kept
// too (LastOf), for a command given in one tab for the tab of another kind behind it.
//
// It is also where a command of a tab's row finds what runs it: the row's handler looks up its
// target of type T as the command comes (FrontOf<T>), so the frame runs every row the same way.
//
// Threads: the user-interface thread only.
#pragma once

#include <vector>

#include <wx/docview.h>

#include "app/shell/commandregistry.h"

enum class TabViewKind;

namespace activetabs {

// The view of the tab shown; null when no tab (or a tab without its view yet) is shown.
wxView* Current();
// The kind of the tab shown (TabViewKind::Other when none).
TabViewKind CurrentKind();

template <typename T>
T* ActiveOf() {
  return dynamic_cast<T*>(Current());
}

// The open tabs' views, the one shown last first (the tab shown, when there is one, heads them).
std::vector<wxView*> ShownLast();
// The view of type T shown last, though another tab may be in front now; null when no open tab
// is of that type.
template <typename T>
T* LastOf() {
  for (wxView* v : ShownLast())
    if (auto* t = dynamic_cast<T*>(v)) return t;
  return nullptr;
}

// A tab whose commands run on an object other than its view (a chart tab: its stack window, once
// built).
class CommandHolder {
 public:
  virtual ~CommandHolder() = default;
  virtual wxObject* CommandTarget() const = 0;
};

// What runs the commands of the tab shown, as a T: its view, or what the view holds for them; null
// when the tab shown has no such T.
template <typename T>
T* FrontOf() {
  if (T* view = ActiveOf<T>()) return view;
  auto* holder = ActiveOf<CommandHolder>();
  return holder ? dynamic_cast<T*>(holder->CommandTarget()) : nullptr;
}

// The same while the tab shown takes the rows of scope S (its own, or a scope it takes too: a chart
// tab the stack view's); null otherwise.
template <cmdreg::Scope S, typename T>
T* FrontIn() {
  return cmdreg::Reaches(S, cmdreg::ScopeOf(CurrentKind())) ? FrontOf<T>() : nullptr;
}

// The handler of a row of scope S on the T of the tab shown: without one the command runs nothing
// and shows disabled.
template <cmdreg::Scope S, typename T>
cmdreg::Handler OnFront(void (*run)(T&, UINT), void (*state)(T&, UINT, cmdreg::State&) = nullptr) {
  return cmdreg::Handler::Of<T>(&FrontIn<S, T>, run, state);
}

// The notebook showed the tab of view (null: a page without a view). True when that is a change.
bool PageChanged(wxView* view);
// The tab of view is closing: it is no longer the one shown.
void TabClosed(wxView* view);

}  // namespace activetabs
