// The browser tab's decisions without a browser: the chart tab it came from and its six web
// references, the placeholder filling, the reference commands' update texts, the restart entry
// recorded at Exit and the page shown when a page cannot be shown.
//
// Threads: the user-interface thread only.
#pragma once
#include <string>

#include "platform/types.h"

class QevmsgField;

// What a chart tab offers a browser tab opened from it. An origin is live from construction to
// destruction; a browser tab forgets one that is gone.
class IWebRefOrigin {
 public:
  static constexpr int kRefs = 6;
  // The k-th (0-5) address template (may hold "<stockcode>") and its label.
  virtual std::wstring WebRefTemplate(int k) const = 0;
  virtual std::wstring WebRefLabel(int k) const = 0;
  // The stock code of the primary data set; may be empty.
  virtual std::wstring WebRefStockCode() const = 0;
  static bool IsLive(const IWebRefOrigin* origin);
  // The next browser tab opened while this origin's tab is shown takes it (once).
  void AskForWebTab() { m_asking = true; }
  bool TakeWebTabAsk() {
    const bool asked = m_asking;
    m_asking = false;
    return asked;
  }

 protected:
  IWebRefOrigin();
  virtual ~IWebRefOrigin();
  IWebRefOrigin(const IWebRefOrigin&) = delete;
  IWebRefOrigin& operator=(const IWebRefOrigin&) = delete;

 private:
  bool m_asking = false;
};

namespace webtab {

constexpr UINT ID_WEBVIEW_EXTERNAL_CURRENT = 33144, ID_WEBVIEW_EXTERNAL_ORIGINAL = 33153;
constexpr UINT kRefCommands[IWebRefOrigin::kRefs] = {33133, 33134, 33135, 33149, 33146, 33148};
// 0-5 for a reference command, else -1.
int RefIndexOfCommand(UINT id);
const wchar_t* DefaultRefText(int k);

// The template with every "<stockcode>" (any letter case) replaced by the percent-encoded code; an
// empty code leaves the template as it is.
std::wstring FillTemplate(const std::wstring& tmpl, const std::wstring& stockCode);

struct RefUpdate {
  bool enabled = false;
  std::wstring text;
};
// The update of reference command k for a tab whose origin is `origin` (null or gone: disabled,
// default text).
RefUpdate RefCommandUpdate(const IWebRefOrigin* origin, int k);
// The address reference command k navigates to; empty when it does nothing.
std::wstring RefCommandAddress(const IWebRefOrigin* origin, int k);

// Records a browser tab under the workspace root's "Restarts": an item named by the title (made
// unique with " (2)" ... among this recording's entries) holding the path, marked
// "$TabViewWebView2" with "WebView2URL", and "$TabViewActive" when it is the active tab.
void RecordRestart(QevmsgField& workspaceRoot, const std::wstring& title, const std::wstring& path,
                   const std::wstring& currentURL, bool active);

// A small page naming the address that could not be shown, and why.
std::wstring ErrorPage(const std::wstring& url, const std::wstring& reason);

}  // namespace webtab
