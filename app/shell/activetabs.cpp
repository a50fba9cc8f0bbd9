/*
 * Tracks the view in front and the order in which open tabs came forward; PageChanged and
 * TabClosed write both, and the header's typed lookups read them.
 */
#include "app/shell/activetabs.h"

#include <algorithm>
#include <vector>

#include "app/shell/viewrequests.h"

namespace activetabs {
namespace {
wxView* shown = nullptr;
std::vector<wxView*> order;  // the open tabs' views, the one shown last at the back
}  // namespace

wxView* Current() { return shown; }

TabViewKind CurrentKind() {
  auto* tab = dynamic_cast<ITabView*>(shown);
  return tab ? tab->TabKind() : TabViewKind::Other;
}

bool PageChanged(wxView* view) {
  if (shown == view) return false;
  shown = view;
  if (view) {
    // Erasing first keeps a view in the list once: showing A, B, A leaves B, A.
    std::erase(order, view);
    order.push_back(view);
  }
  return true;
}

void TabClosed(wxView* view) {
  if (view && shown == view) shown = nullptr;
  std::erase(order, view);
}

std::vector<wxView*> ShownLast() { return {order.rbegin(), order.rend()}; }

}  // namespace activetabs
