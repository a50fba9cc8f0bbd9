// Process-level helpers: per-user and shared data paths, the program's folder, the user's name,
// the elevation test, the active view, handing a web address to the application thread, opening
// web addresses in the desktop browser, and running the calling thread's pending messages.
#pragma once
#include <cstdint>
#include <string>

#include "platform/types.h"

class wxView;

// Message number for web addresses posted to the application thread: 0 (posting disabled) until
// the program sets it to appmsg::kReqBrowser.
extern UINT g_uiWM_PostHtmlURL;
// RunMsgPump2Completion runs while this is nonzero (1 at load).
extern std::uint64_t g_dwRunMsgPump2Completion;

// name inside the user's data folder ($XDG_DATA_HOME/Vantelo, by default ~/.local/share/Vantelo).
std::wstring CWinApp_LocalAppDataFilePath(const wchar_t* name);
// name inside the data folder shared by all users (the first of $XDG_DATA_DIRS, by default
// /usr/local/share, then Vantelo).
std::wstring CWinApp_ProgramDataFilePath(const wchar_t* name);
// The folder a file chooser for one kind of file (a key the caller picks: an extension, a filter)
// starts in: the folder last chosen for that kind in this run, else the user's Vantelo folder
// where the wizard puts the workspace and attachments, else the data folder, else home; never
// the process's working folder (the program may be started from anywhere).
std::wstring CWndApp_ChooserFolder(const std::wstring& kind);
// Notes the folder of a path the user chose (a file's folder, or a chosen folder itself).
void CWndApp_RememberChooserFolder(const std::wstring& kind, const std::wstring& chosen);
// The running program's folder, ending with a separator.
std::wstring CWinApp_ModuleFolderPath();

// The signed-in user's account name without any domain part; empty when it cannot be had.
std::wstring CWndApp_GetUsername();
// The part of an account name after its last backslash (the whole name when it has none).
std::wstring CWndApp_AccountUserPart(const std::wstring& account);
// True when the process runs with administrator rights (effective user id 0).
BOOL IsRunAsAdministrator();

// The document manager's current view; null when there is none.
wxView* CWndApp_GetActiveView();

// The application thread that web addresses are posted to: the thread that loaded the library,
// unless the program names another.
DWORD CWndApp_GetMainThreadId();
void CWndApp_SetMainThreadId(DWORD threadId);

// The program's main window: the one handle that context swaps to the user-interface thread are
// posted to (null until the main frame exists, and again once it is gone).
HWND CWndApp_GetMainWindow();
void CWndApp_SetMainWindow(HWND window);

// Posts a heap copy of the address (a std::wstring*, which the receiver deletes) with lParam to the
// application thread as message g_uiWM_PostHtmlURL. 0 (nothing posted) while the number is 0 or
// when the post fails (the copy is freed then).
BOOL CWndApp_PostHtmlURL(const wchar_t* url, LPARAM lParam);

// True only for an absolute http or https address with a host and no blanks or control characters:
// the only addresses handed to programs outside this one.
bool CWndApp_IsWebAddress(const wchar_t* url);
// Opens the address in the desktop's default browser when CWndApp_IsWebAddress allows it; false
// (and nothing started) otherwise.
bool CWndApp_OpenExternalURL(const wchar_t* url);

// Runs the calling thread's pending window events until none is left (while
// g_dwRunMsgPump2Completion is nonzero).
void RunMsgPump2Completion();
