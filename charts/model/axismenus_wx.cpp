/*
 * Builds wx menus from the axis tables and refreshes them on demand. MakeAxisMenu turns one table
 * into a new menu that the caller must attach or delete. UpdateAxisMenu passes each command to a
 * handler through WxAxisCmdUI, whose setters write into a wxUpdateUIEvent, and then copies the
 * answers to the menu item.
 */
#include <wx/event.h>
#include <wx/menu.h>

#include "charts/model/axismenus.h"

namespace {
bool Checkable(UINT id) { return id != axiscmd::kCopy && id != axiscmd::kPaste; }
bool Radio(UINT id) { return id == axiscmd::kLinear || id == axiscmd::kLogarithmic; }
}  // namespace

wxMenu* MakeAxisMenu(int index) {
  const AxisMenuPopup* popup = AxisMenuAt(index);
  if (!popup) return nullptr;
  auto* menu = new wxMenu();  // no title: GTK would add it as a first item
  for (const AxisMenuItem& it : popup->items) {
    if (it.id == 0) {
      menu->AppendSeparator();
      continue;
    }
    // Radio is asked first because Checkable is also true for Linear and Logarithmic.
    const wxItemKind kind = Radio(it.id) ? wxITEM_RADIO : Checkable(it.id) ? wxITEM_CHECK : wxITEM_NORMAL;
    menu->Append(CommandWxId(it.id), wxString(it.text), wxEmptyString, kind);
  }
  return menu;
}

UINT WxAxisCmdUI::Id() const { return CommandFromWxId(m_e.GetId()); }
void WxAxisCmdUI::Enable(bool on) { m_e.Enable(on); }
void WxAxisCmdUI::SetCheck(int check) { m_e.Check(check != 0); }
void WxAxisCmdUI::SetRadio(bool on) { m_e.Check(on); }
void WxAxisCmdUI::SetText(const std::wstring& text) { m_e.SetText(wxString(text)); }

void UpdateAxisMenu(wxMenu& menu, const std::function<void(AxisCmdUI&)>& handler) {
  for (wxMenuItem* item : menu.GetMenuItems()) {
    if (item->IsSubMenu()) {
      UpdateAxisMenu(*item->GetSubMenu(), handler);
      continue;
    }
    if (item->IsSeparator()) continue;
    wxUpdateUIEvent e(item->GetId());
    e.SetEventObject(&menu);
    WxAxisCmdUI ui(e);
    handler(ui);
    // Only what the handler set is applied, so the rest of the item keeps its state. The
    // IsCheckable test keeps Check away from Copy and Paste, which are plain items.
    if (e.GetSetEnabled()) item->Enable(e.GetEnabled());
    if (e.GetSetChecked() && item->IsCheckable()) item->Check(e.GetChecked());
    if (e.GetSetText()) item->SetItemLabel(e.GetText());
  }
}
