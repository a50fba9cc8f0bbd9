// Window messages between the controls and their owners: a wx event that carries a message number
// and two parameters. Sent (handled before the call returns) or posted (after the current event).
#pragma once
#include <cstdint>

#include <wx/event.h>

#include "platform/messages.h"
#include "platform/types.h"

class ZypWindowMessageEvent : public wxEvent {
 public:
  ZypWindowMessageEvent(UINT message = 0, WPARAM wParam = 0, LPARAM lParam = 0);
  wxEvent* Clone() const override { return new ZypWindowMessageEvent(*this); }
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
};

wxDECLARE_EVENT(ZYP_EVT_WINDOW_MESSAGE, ZypWindowMessageEvent);

// Handles the message now on the window's handler chain; returns the handler's result (0 when
// nobody handled it).
LRESULT ZypSendWindowMessage(wxEvtHandler* window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues the message for the window, handled after the current event.
void ZypPostWindowMessage(wxEvtHandler* window, UINT message, WPARAM wParam, LPARAM lParam);
