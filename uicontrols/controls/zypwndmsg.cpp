/*
 * Carries window-style messages as wx events: a sent one is handled at once and returns the result
 * its handlers set, a posted one is queued and its result is lost.
 */
#include "uicontrols/zypwndmsg.h"

wxDEFINE_EVENT(ZYP_EVT_WINDOW_MESSAGE, ZypWindowMessageEvent);

ZypWindowMessageEvent::ZypWindowMessageEvent(UINT message, WPARAM wParam, LPARAM lParam)
    : wxEvent(0, ZYP_EVT_WINDOW_MESSAGE), message(message), wParam(wParam), lParam(lParam) {}

LRESULT ZypSendWindowMessage(wxEvtHandler* window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!window) return 0;
  ZypWindowMessageEvent ev(message, wParam, lParam);
  window->ProcessEvent(ev);
  return ev.result;
}

void ZypPostWindowMessage(wxEvtHandler* window, UINT message, WPARAM wParam, LPARAM lParam) {
  // QueueEvent takes ownership of the event.
  if (window) window->QueueEvent(new ZypWindowMessageEvent(message, wParam, lParam));
}
