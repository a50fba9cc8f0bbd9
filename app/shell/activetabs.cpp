#include "app/shell/activetabs.h"

#include "app/shell/viewrequests.h"

namespace activetabs {
namespace {
wxView* shown = nullptr;
}  // namespace

wxView* Current() { return shown; }

TabViewKind CurrentKind() {
  auto* tab = dynamic_cast<ITabView*>(shown);
  return tab ? tab->TabKind() : TabViewKind::Other;
}

bool PageChanged(wxView* view) {
  if (shown == view) return false;
  shown = view;
  return true;
}

void TabClosed(wxView* view) {
  if (view && shown == view) shown = nullptr;
}

}  // namespace activetabs
