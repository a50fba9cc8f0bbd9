// The tab the main window's notebook shows, as one typed handle. The notebook sets it when its
// page changes and the tab's frame clears it when the tab closes; nothing else writes it, so a
// reader never sees a tab that is gone nor a "last activated" tab of a kind that is no longer
// shown. Readers ask for the type they need: ActiveOf<CTabViewChartOHLCvsWx>() is null unless the
// shown tab is a price chart, whatever its bases. The order the open tabs were shown in is kept
// too (LastOf), for a command given in one tab for the tab of another kind behind it.
//
// Threads: the user-interface thread only.
#pragma once

#include <vector>

#include <wx/docview.h>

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

// The notebook showed the tab of view (null: a page without a view). True when that is a change.
bool PageChanged(wxView* view);
// The tab of view is closing: it is no longer the one shown.
void TabClosed(wxView* view);

}  // namespace activetabs
