// The view-opening requests posted to the application thread: each names a store and an item
// position (or, for WM_APP + 271, a web address); the handler brings the tab that already shows the
// item to the front or opens one through the row's document template. Headless: the tabs are seen
// through ITabView and the windows through CTabRequestHost, so the matching runs without a display.
//
// A request carries a store id (storeid::Of), looked up when it is handled: a store closed between
// post and handling is not found, and the request is dropped.
//
// Threads: the user-interface thread only (posting is from any thread).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/types.h"
#include "uihelpers/asker.h"

class IWebRefOrigin;
class ZypmsgMgr;

// The kinds of tab view the program has; Other for any view the requests never look for.
enum class TabViewKind {
  Other,
  ChartOHLCvs,    // CTabViewChartOHLCvs
  ChartPFigure,   // CTabViewChartPFigure
  ZURezavList,    // CZURezavListView
  IndexDSetList,  // CTabViewListIndexDSet
  WebView2,       // CTabViewWebView2
  FolioTrans,     // CWSFolioTransView
  FolioDivns,     // CWSFolioDivnsView
  ModelTrans,     // CWSModelTransView
  ScriptPython,   // TabViewScriptPython
  AdvisorScan,    // CWSAdvisorScanView
};

// What every tab view tells the shell about itself.
class ITabView {
 public:
  virtual ~ITabView() = default;
  virtual TabViewKind TabKind() const = 0;
  // False while the view has no document set.
  virtual bool TabHasDocument() const = 0;
  // The store of the view's document (for a model list: of its model document) and the position
  // of the document's item in it.
  virtual ZypmsgMgr* TabStore() const = 0;
  virtual std::int64_t TabItemPos() const = 0;
  // The position of the document's item in the workspace store; -1 when it has none.
  virtual std::int64_t TabWorkspaceItemPos() const = 0;
  // The address a browser tab was opened with; empty for other views.
  virtual std::wstring TabOpeningURL() const { return {}; }
  // What a browser tab opened from this tab offers as its web references; null for most views.
  virtual IWebRefOrigin* TabWebRefOrigin() const { return nullptr; }
  // Brings the view's frame to the front (always shown whole).
  virtual void ActivateTab() = 0;
  // Asks the view's frame to close (it may refuse).
  virtual void CloseTab() = 0;
};

// What the requests need of the windows around them.
class CTabRequestHost {
 public:
  virtual ~CTabRequestHost() = default;
  // Every view of every document of every template, in registration order.
  virtual std::vector<ITabView*> TabViews() = 0;
  // Opens the path as a document of template `number` (1-12), visible, not added to the recent
  // list. The document reports its own failures.
  virtual void OpenTemplate(int number, const std::wstring& path) = 0;
  // The desktop's default browser (only given addresses CWndApp_IsWebAddress accepts).
  virtual void OpenExternalURL(const std::wstring& url) = 0;
  // The desktop's default application for a local file.
  virtual void OpenLocalFile(const std::wstring& path) = 0;
  virtual Asker& RequestAsker() = 0;
  // The frame's "ExternalURL" switch.
  virtual bool ExternalURLSwitch() const = 0;
  virtual void BeginWaitCursor() {}
  virtual void EndWaitCursor() {}
};

struct CTabRequestRow {
  UINT message;
  TabViewKind kind;
  bool workspaceRule;  // else the document rule
  int templateNumber;  // 0: none (activate only)
  wchar_t separator;   // '|' or ':'
};
// The row of a request message; null for other messages (and for WM_APP + 271).
const CTabRequestRow* FindTabRequestRow(UINT message);

// True when the address is the open workspace store or a listed attachment store. Compared by
// value only: safe for an address that was freed.
bool IsOpenStore(const void* store);

// A store as a message carries it: an id given once per store, looked up when the message is
// handled. A message that outlives its store finds nothing: never the freed store, nor another
// store opened later at the same address. Ids are never reused; 0 is none.
namespace storeid {
std::uint64_t Of(const ZypmsgMgr* store);
// The open store of the id; null when it closed meanwhile, or for 0 or an id never given.
ZypmsgMgr* Find(std::uint64_t id);
// The store is closing: its id finds nothing from now on (the store list calls it).
void Forget(const ZypmsgMgr* store);
// The store library's triggers name their store by its address: compared, never followed (the
// store may have closed before the trigger is handled).
inline bool IsTriggerOf(LPARAM param, const ZypmsgMgr* store) {
  return store && param == reinterpret_cast<LPARAM>(store);
}
}  // namespace storeid

// Reads a document path "<store id>:<position>" (or with '|'): the store must still be open;
// false, with a warning event under `module`, otherwise or when the path is malformed.
bool ParseStoreItemPath(const std::wstring& path, ZypmsgMgr*& store, std::int64_t& position,
                        const wchar_t* module = L"ParseStoreItemPath");
// The path of a request: "%I64i|%I64i" or "%I64i:%I64i".
std::wstring FormatStoreItemPath(WPARAM wParam, LPARAM lParam, wchar_t separator);

// The view of that kind matching a request (wParam a store id) by the row's rule; null when none.
ITabView* MatchTabView(const std::vector<ITabView*>& views, const CTabRequestRow& row, WPARAM wParam, LPARAM lParam);

// Handles one request message; false when the message is none of the twelve. WM_APP + 271 takes
// ownership of the std::wstring* in wParam and frees it in every case.
bool HandleTabRequest(CTabRequestHost& host, UINT message, WPARAM wParam, LPARAM lParam);

// The web-address part of WM_APP + 271 after the tab search: system browser, local file after a
// question, browser tab (template 6) or refused with a warning event.
void OpenRequestedAddress(CTabRequestHost& host, const std::wstring& url, bool external);

// A local file named by an absolute path or a "file:" address: the path, or empty when it is not one.
std::wstring LocalFileOfAddress(const std::wstring& url);
