// The main frame's commands as decisions without windows: the application looks, the ribbon
// context pages that follow the active tab, the news-feed button texts, the external-browser
// switch, the release-notes path and the tabs each closing command closes. CMainFrame applies them.
//
// Threads: the user-interface thread only.
#pragma once
#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/commandregistry.h"
#include "platform/messages.h"
#include "app/shell/viewrequests.h"
#include "platform/types.h"

class QevmsgField;

// 1 when web addresses go to the system browser instead of a browser tab; mirrors "Home" /
// "ExternalURL" of the configuration store.
extern int g_bExternalURL;

namespace framecmd {

// The ribbon's context pages, one per tab kind that has one: a tab posts its kind's with WM_APP +
// 269 as it is shown and closed. The script editor's has no page: requests for it change nothing
// on screen.
constexpr UINT kCtxChartOHLCvs = 32887, kCtxChartPFigure = 32914, kCtxPortfolio = 32932, kCtxModelling = 40428,
               kCtxScriptEditor = 33254, kCtxScriptScan = 33269;

// The attachment panes in the order the workspace bar shows and hides them.
constexpr std::array<std::size_t, 13> kWorkspaceBarOrder = {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 8, 9, 12};

// A look: which manager draws the frame. The class library's managers stand as ribbon and docking
// art: the plain ones as flat art, the Office 2007 family with the colour of its style.
struct AppLook {
  enum Manager { Base, OfficeXP, Windows, Office2003, VS2005, VS2008, Office2007, Windows7 } manager = VS2008;
  int office2007Style = 0;  // 0 blue, 1 black, 2 aqua, 3 silver
  bool smartDocking = true;
  bool ribbonWindows7 = false;
};
// The look of command `id` (205-219 and any other); the Office 2007 style in force is kept for an
// id without a style of its own.
AppLook ChooseAppLook(UINT id, int office2007StyleInForce);

// Which tab kinds are active now (the frame's active view pointers).
struct ActiveKinds {
  bool chartOHLCvs = false, chartPFigure = false, folioList = false, modelTrans = false, scriptPython = false,
       advisorScan = false;
};
struct ContextDecision {
  enum Action { Ignore, Show, Hide } action = Ignore;
};
ContextDecision DecideContextCategory(UINT category, LPARAM lParam, const ActiveKinds& active);

// The frame's edit keys: Ctrl+C and Ctrl+Insert copy (57634), Ctrl+V and Shift+Insert paste
// (57637), Ctrl+X and Shift+Delete cut (57635), for the window with the focus; 0 for other keys.
UINT EditCommandOfKey(int keyCode, int modifiers);

// The news-feed button's text: the address's domain, at most 7 characters; empty for no address.
std::wstring NewsFeedButtonText(const std::wstring& url);

// Command 33141: inverts the switch and writes it into config's "Home" / "ExternalURL" when a
// configuration store is given. Returns the new value.
int ToggleExternalURL(QevmsgField* config);

// The installed release notes: the program's folder with its last "bin" replaced by
// "share/doc/vantelo", then "Readme.txt". Empty when the folder has no "bin" component.
std::wstring ReleaseNotesPath(const std::wstring& programFolder);

// The views a closing command closes, in closing order: 33137 all, 33138 all but the active one,
// 33241 the others of the active one's kind then the active one, WM_APP + 294 every browser tab.
std::vector<ITabView*> ViewsToClose(UINT command, const std::vector<ITabView*>& views, ITabView* active);

// Whether the user is moving or sizing the main frame (g_bMainFrameSizing). The toolkit tells of
// each move and size but not of the start and end of the user's drag: a geometry change while a
// pointer button is held starts one, and it ends when the button is seen released.
class FrameSizingTracker {
 public:
  explicit FrameSizingTracker(std::function<bool()> buttonDown) : m_buttonDown(std::move(buttonDown)) {}
  // A move or size of the frame; true when a drag began with it (the caller starts polling).
  bool OnGeometryChange();
  // While a drag lasts; true when it ended now (the caller stops polling and repaints).
  bool Poll();
  bool Sizing() const;

 private:
  std::function<bool()> m_buttonDown;
};

}  // namespace framecmd
