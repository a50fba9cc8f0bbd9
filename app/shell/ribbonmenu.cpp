/*
 * Defines the event type and stores the button in each event.
 */
#include "app/shell/ribbonmenu.h"

wxDEFINE_EVENT(EVT_RIBBON_MENU_ENTRIES, RibbonMenuEvent);

RibbonMenuEvent::RibbonMenuEvent(UINT button) : wxEvent(0, EVT_RIBBON_MENU_ENTRIES), m_button(button) {}
