// The tab the main window's notebook shows, as one typed handle. The notebook sets it when its
// page changes and the tab's frame clears it when the tab closes; nothing else writes it, so a
// reader never sees a tab that is gone nor a "last activated" tab of a kind that is no longer
// shown. Readers ask for the type they need: ActiveOf<CTabViewChartOHLCvsWx>() is null unless the
// shown tab is a price chart, whatever its bases.
//
// Threads: the user-interface thread only.
#pragma once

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

// The notebook showed the tab of view (null: a page without a view). True when that is a change.
bool PageChanged(wxView* view);
// The tab of view is closing: it is no longer the one shown.
void TabClosed(wxView* view);

}  // namespace activetabs
