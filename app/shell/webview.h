// The browser tab: a document whose path is the page's address and a view hosting wxWebView in a
// tab of the main window. It navigates only to http and https; a page it cannot show, or a
// browser it cannot create, is replaced by a page naming the address.
//
// Threads: the user-interface thread only.
#pragma once
#include <string>

#include <wx/docview.h>

#include "app/shell/commandregistry.h"
#include "app/shell/tabframes.h"
#include "app/shell/webtab.h"
#include "app/shell/opentabs.h"

class wxWebView;
class wxHtmlWindow;
class wxWebViewEvent;

class CZypmsgHtmlDoc : public wxDocument, public WorkspaceTab {
 public:
  std::wstring m_address;
  std::wstring m_restartKind;
  bool OnOpenDocument(const wxString& file) override;
  // WorkspaceTab: the tab's entry with the address it shows now.
  void WriteRestart(QevmsgField& workspaceRoot, bool active) override;
  bool IsModified() const override { return false; }

 private:
  wxDECLARE_DYNAMIC_CLASS(CZypmsgHtmlDoc);
};

class CTabViewWebView2 : public wxView, public ITabView {
 public:
  CTabViewWebView2();
  ~CTabViewWebView2() override;
  bool OnCreate(wxDocument* doc, long flags) override;
  void OnUpdate(wxView* sender, wxObject* hint) override;
  void OnDraw(wxDC*) override {}
  void OnActivateView(bool activate, wxView* activeView, wxView* deactiveView) override;

  // ITabView
  TabViewKind TabKind() const override { return TabViewKind::WebView2; }
  bool TabHasDocument() const override { return GetDocument() != nullptr; }
  ZypmsgMgr* TabStore() const override { return nullptr; }
  std::int64_t TabItemPos() const override { return 0; }
  std::int64_t TabWorkspaceItemPos() const override { return -1; }
  std::wstring TabOpeningURL() const override { return m_openingAddress; }
  void ActivateTab() override;
  void CloseTab() override;

  // The web view's current address; empty without a browser.
  std::wstring CurrentURL() const;
  const std::wstring& RequestedURL() const { return m_requested; }
  const IWebRefOrigin* Origin() const { return IWebRefOrigin::IsLive(m_origin) ? m_origin : nullptr; }
  wxWebView* Browser() const { return m_web; }
  // Shown instead of the browser when a page cannot be shown; null while none.
  wxHtmlWindow* ErrorWindow() const { return m_error; }
  void Navigate(const std::wstring& url);

  static void RegisterTemplate();
  // Gives the browser tab's rows (its pop-up's) their handlers: on the browser tab shown.
  static void HandleBrowserRows();

 private:
  void ShowError(const std::wstring& url, const std::wstring& reason);
  void RunCommand(UINT id);
  void CommandState(UINT id, cmdreg::State& s) const;
  CZypmsgHtmlDoc* Doc() const { return static_cast<CZypmsgHtmlDoc*>(GetDocument()); }

  IWebRefOrigin* m_origin = nullptr;
  CChildFrame* m_frame = nullptr;
  wxWebView* m_web = nullptr;
  wxHtmlWindow* m_error = nullptr;
  std::wstring m_openingAddress, m_requested;
  bool m_started = false;
  wxDECLARE_DYNAMIC_CLASS(CTabViewWebView2);
};
