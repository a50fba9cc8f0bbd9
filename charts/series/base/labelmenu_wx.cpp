// Label pop-ups as window-library menus.
#include <wx/menu.h>

#include "charts/model/axismenus.h"
#include "charts/series/base/graphlabel.h"

wxMenu* MakeLabelMenu(std::span<const LabelMenuItem> items) {
  auto* menu = new wxMenu();  // no title: GTK would add it as a first item
  for (const LabelMenuItem& it : items) {
    if (!it.command) {
      menu->AppendSeparator();
      continue;
    }
    const wxItemKind kind = it.mark == 2 ? wxITEM_RADIO : it.mark == 1 ? wxITEM_CHECK : wxITEM_NORMAL;
    menu->Append(CommandWxId(it.command), wxString(it.text), wxEmptyString, kind);
  }
  return menu;
}

