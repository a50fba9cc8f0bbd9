// The main frame's ribbon as the command registry lays it out (commandregistry.h): for each page,
// its buttons, drop-downs, entries and edits, each with its row's caption, prompt and icon; and
// the frame's own ids. Every id reaches wx through CommandWxId (platform/wxids.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/shell/commandregistry.h"
#include "platform/types.h"
#include "platform/wxids.h"

namespace shellcmd {

// Ribbon pages of the frame. Context pages exist hidden until a tab of their kind is active.
struct RibbonPage {
  UINT id;             // 0 for the standing pages; the context-category id otherwise
  const wchar_t* name;
  bool context;
};
const std::vector<RibbonPage>& Pages();

// Edit: a text box on the ribbon; Return or leaving it runs the command, whose handler reads the
// text (CMainFrame::RibbonEditText). Menu: a drop-down button; pressing it runs nothing, it opens
// its entries (the rows naming it as their menu, then what the active tab adds, RibbonMenuEvent).
// DatePicker: a button until its page is first shown, then a date picker in its place
// (CMainFrame::RibbonDatePicker).
using Kind = cmdreg::Kind;

// One place of a registry row on the ribbon.
struct Command {
  UINT id;
  const wchar_t* page;   // a RibbonPage name
  const wchar_t* group;  // a group inside the page
  const wchar_t* text;
  const wchar_t* prompt;
  Kind kind = Kind::Button;
  UINT menu = 0;  // an entry of that drop-down button of the page, not a button of its own
  const char* icon = nullptr;      // an icon name (platform/ui/icons.h)
  const cmdreg::Row* row = nullptr;
};
// Page by page, each in its order.
const std::vector<Command>& Commands();
// The first place of an id; null when the ribbon has no such command.
const Command* Find(UINT id);
// The entries of a drop-down button of a page, in table order.
std::vector<const Command*> MenuEntries(const wchar_t* page, UINT button);

// Ids of the frame and the application.
constexpr UINT ID_WINDOW_MANAGER = 131;
constexpr UINT ID_VIEW_OUTPUTWND = 149, ID_VIEW_PROPERTIESWND = 150, ID_VIEW_WORKSPACEWND = 220;
constexpr UINT ID_VIEW_APPLOOK_FIRST = 205, ID_VIEW_APPLOOK_LAST = 219;
constexpr UINT ID_VIEW_APPLOOK_WIN_2000 = 205, ID_VIEW_APPLOOK_OFF_XP = 206, ID_VIEW_APPLOOK_WIN_XP = 207,
               ID_VIEW_APPLOOK_OFF_2003 = 208, ID_VIEW_APPLOOK_VS_2005 = 209, ID_VIEW_APPLOOK_VS_2008 = 210,
               ID_VIEW_APPLOOK_OFF_2007_BLUE = 215, ID_VIEW_APPLOOK_OFF_2007_BLACK = 216,
               ID_VIEW_APPLOOK_OFF_2007_SILVER = 217, ID_VIEW_APPLOOK_OFF_2007_AQUA = 218,
               ID_VIEW_APPLOOK_WINDOWS_7 = 219;
constexpr UINT ID_VIEW_PROPERTIES_BAR = 32772, ID_VIEW_WORKSPACE_BAR = 32925;
constexpr UINT ID_VIEW_EXTERNAL_URL_SPAWN = 33141, ID_TRADING_SPAWN_URL = 33142;
constexpr UINT ID_NEWSFEED1_SPAWN_URL = 33154, ID_NEWSFEED3_SPAWN_URL = 33156;
constexpr UINT ID_CLOSE_ALL_DOCS = 33137, ID_CLOSE_ALL_BUT_ACTIVE = 33138, ID_CLOSE_ALL_LIKE_ACTIVE = 33241;
constexpr UINT ID_HELP_WIZARD = 40470, ID_HELP_RELEASE_NOTES = 40474, ID_TOOLS_APP_RESIZE = 32802;
constexpr UINT ID_EDIT_COPYIMAGE_APP = 32865;
constexpr UINT ID_FILE_NEW_WORKSPACE = 32775, ID_FILE_OPEN_WORKSPACE = 32777, ID_FILE_CLOSE_WORKSPACE = 32771,
               ID_FILE_SAVE_WORKSPACE = 32773, ID_FILE_SAVE_WORKSPACE_AS = 32774, ID_FILE_SAVE_ALL = 32871;
constexpr UINT ID_FILE_NEW_QVSTORE = 33266, ID_FILE_OPEN_QVSTORE = 33267, ID_FILE_NEW_PORTFOLIO = 32917,
               ID_FILE_OPEN_PORTFOLIO = 32919, ID_FILE_NEW_WSMODEL = 33181, ID_FILE_OPEN_WSMODEL = 33182,
               ID_FILE_NEW_WSADVISOR = 33195, ID_FILE_OPEN_WSADVISOR = 33196;
constexpr UINT ID_FILE_NEW = 57600, ID_FILE_OPEN = 57601, ID_FILE_PRINT_SETUP = 57606, ID_FILE_PRINT = 57607,
               ID_FILE_PRINT_PREVIEW = 57609;
// The active document's own commands (its view answers them; disabled while no view does).
constexpr UINT ID_FILE_CLOSE = 57602, ID_FILE_SAVE = 57603, ID_FILE_SAVE_AS = 57604;
constexpr UINT ID_FILE_MRU_FIRST = 57616, ID_FILE_MRU_LAST = 57631;
// The drop-down that lists the recent workspaces (its entries are the recent-file commands).
constexpr UINT ID_FILE_RECENT_MENU = 32882;
constexpr UINT ID_EDIT_CLEAR = 57632, ID_EDIT_COPY = 57634, ID_WINDOW_NEW = 57648;
constexpr UINT ID_APP_ABOUT_CMD = 57664, ID_APP_EXIT_CMD = 57665;
constexpr UINT ID_CONSOLE_WINDOW_CMD = 33237;
constexpr UINT ID_WSCHARTS_PROPERTIES = 33513;

}  // namespace shellcmd
