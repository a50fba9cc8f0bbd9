/*
 * Makes and frees the labels' pop-up menus and posts their properties command.
 */
#include "charts/series/volume/bars/volbarholders.h"

#include <wx/menu.h>

#include "charts/model/chartwnd.h"
#include "charts/model/graphobject.h"
#include "platform/messages.h"
#include "platform/msgsink.h"

wxMenu* MakeLabelMenu(std::span<const LabelMenuItem> items);

namespace volbarholders {

wxMenu* MakeMenu(std::span<const LabelMenuItem> items) { return MakeLabelMenu(items); }

// Deletes here because the header only forward-declares wxMenu, and its destructor needs the
// complete type.
void FreeMenu(wxMenu* menu) { delete menu; }

// Posted rather than sent, so the call returns before the command is handled; without a window
// nothing happens.
void PostLabelProperties(GraphLabel& label) {
  if (ChartWnd* w = label.GetParentWnd())
    if (HWND h = w->GetSafeHwnd()) PostMessage(h, WM_COMMAND, 32991, 0);
}

}  // namespace volbarholders
