// The entries of a ribbon drop-down that only the active tab knows (the panes of its chart stack):
// as the button opens, the frame sends this event to the windows of the active tab, and the one
// that knows the button adds its entries. Each entry then runs as a command like any other.
#pragma once
#include <string>
#include <vector>

#include <wx/event.h>

#include "platform/types.h"

class RibbonMenuEvent : public wxEvent {
 public:
  struct Entry {
    UINT id;
    std::wstring text;
    std::wstring help;
    bool check = false;
  };
  explicit RibbonMenuEvent(UINT button = 0);
  UINT Button() const { return m_button; }
  std::vector<Entry> entries;
  wxEvent* Clone() const override { return new RibbonMenuEvent(*this); }

 private:
  UINT m_button;
};

wxDECLARE_EVENT(EVT_RIBBON_MENU_ENTRIES, RibbonMenuEvent);
