/*
 * Hosts a web page in a tab of the main window and switches between a browser and an error page in
 * the same client area. The document only holds the address; the view's first update hands it to
 * Navigate, which makes the browser when it is first needed and reuses it afterwards. Load
 * failures come back through a callback to ShowError. Commands arrive through the registry at the
 * front browser tab, where they open an address outside the program or navigate to a reference of
 * the origin tab, if that is still live.
 */
#include "app/shell/webview.h"

#include <wx/aui/auibook.h>
#include <wx/html/htmlwin.h>
#include <wx/webview.h>

#include "app/shell/activetabs.h"
#include "app/shell/doctemplates.h"
#include "app/shell/mainframe.h"
#include "app/shell/tabrestore.h"
#include "app/shell/tavrinapp.h"
#include "app/shell/webengine.h"
#include "halvex/event.h"
#include "platform/wxids.h"
#include "uicontrols/props/zypropertieswnd.h"
#include "uihelpers/apphelpers.h"

wxIMPLEMENT_DYNAMIC_CLASS(CZypmsgHtmlDoc, wxDocument);
wxIMPLEMENT_DYNAMIC_CLASS(CTabViewWebView2, wxView);

// Nothing is read here: the "file" is the page's address, so opening succeeds even for an address
// Navigate will refuse later.
bool CZypmsgHtmlDoc::OnOpenDocument(const wxString& file) {
  m_address = file.ToStdWstring();
  SetFilename(file, false);
  Modify(false);
  return true;
}

void CZypmsgHtmlDoc::WriteRestart(QevmsgField& workspaceRoot, bool active) {
  auto* view = dynamic_cast<CTabViewWebView2*>(GetFirstView());
  if (!view) return;
  // Two addresses are recorded: m_address as the path, and the browser's current one, which
  // differs once the user has followed a link.
  webtab::RecordRestart(workspaceRoot, GetUserReadableName().ToStdWstring(), m_address, view->CurrentURL(), active);
}

CTabViewWebView2::CTabViewWebView2() {
  // the address comes from the tab shown when it asked for a browser tab: that tab is the origin
  auto* shown = dynamic_cast<ITabView*>(activetabs::Current());
  IWebRefOrigin* origin = shown ? shown->TabWebRefOrigin() : nullptr;
  // Taking the ask clears it, so a second browser tab gets this origin only after a new ask.
  if (origin && origin->TakeWebTabAsk()) m_origin = origin;
  cmdreg::HandleWith(&HandleBrowserRows);
}

CTabViewWebView2::~CTabViewWebView2() {
  if (m_frame) m_frame->ViewGone(this);
}

bool CTabViewWebView2::OnCreate(wxDocument* doc, long flags) {
  if (!wxView::OnCreate(doc, flags)) return false;
  CMainFrame* main = CMainFrame::Main();
  if (!main || !main->GetTabs()) return false;
  m_frame = new CChildFrame(main->GetTabs(), doc->GetUserReadableName());
  m_frame->SetView(this);
  SetFrame(m_frame);
  return true;
}

void CTabViewWebView2::OnUpdate(wxView*, wxObject*) {
  // Later updates must not pass, or they would reload the opening address over the page the user
  // has moved to. Without a document m_started stays false, so a later update can still start the
  // tab.
  if (m_started || !Doc()) return;
  // the first update after the open: the address is known now
  m_started = true;
  Doc()->m_restartKind = L"$TabViewWebView2";
  m_openingAddress = Doc()->m_address;
  if (m_frame) {
    const int i = m_frame->GetParent() ? static_cast<wxAuiNotebook*>(m_frame->GetParent())->GetPageIndex(m_frame) : -1;
    if (i >= 0) static_cast<wxAuiNotebook*>(m_frame->GetParent())->SetPageText(static_cast<size_t>(i), GetDocument()->GetUserReadableName());
  }
  Navigate(m_openingAddress);
}

void CTabViewWebView2::Navigate(const std::wstring& url) {
  // Kept before any check, so it also names an address that is refused or fails to load.
  m_requested = url;
  if (!CWndApp_IsWebAddress(url.c_str())) {
    ShowError(url, L"Only web addresses (http and https) are shown in a browser tab.");
    return;
  }
  if (!m_web) {
    std::wstring why;
    const webengine::Api* engine = webengine::Load(why);
    if (!engine) {
      ShowError(url, L"The web browser component could not be loaded: " + why);
      return;
    }
    if (!engine->available()) {
      ShowError(url, L"No web browser component is available on this system.");
      return;
    }
    // The new browser is given url at once; only an existing one needs LoadURL. While m_web is
    // null, after a failure above or here, the next Navigate tries the whole sequence again.
    m_web = engine->create(m_frame->ClientArea(), wxString(url), [this](const std::wstring& at, const std::wstring& message) {
      ShowError(at, L"The page could not be loaded: " + message);
    });
    if (!m_web) {
      ShowError(url, L"The web browser could not be created.");
      return;
    }
    m_frame->ClientArea()->GetSizer()->Add(m_web, 1, wxEXPAND);
  } else {
    m_web->LoadURL(wxString(url));
  }
  // Browser and error page share one sizer, which gives hidden windows no room; Layout then fits
  // the one left visible.
  if (m_error) m_error->Hide();
  m_web->Show();
  m_frame->ClientArea()->Layout();
}

void CTabViewWebView2::ShowError(const std::wstring& url, const std::wstring& reason) {
  if (!m_frame) return;
  if (!m_error) {
    m_error = new wxHtmlWindow(m_frame->ClientArea(), wxID_ANY);
    m_frame->ClientArea()->GetSizer()->Add(m_error, 1, wxEXPAND);
  }
  m_error->SetPage(wxString(webtab::ErrorPage(url, reason)));
  // Hidden, not destroyed, so the next Navigate can load into the same browser.
  if (m_web) m_web->Hide();
  m_error->Show();
  m_frame->ClientArea()->Layout();
}

std::wstring CTabViewWebView2::CurrentURL() const { return m_web ? m_web->GetCurrentURL().ToStdWstring() : std::wstring(); }

void CTabViewWebView2::OnActivateView(bool activate, wxView* activeView, wxView* deactiveView) {
  wxView::OnActivateView(activate, activeView, deactiveView);
}

void CTabViewWebView2::ActivateTab() {
  if (m_frame) m_frame->ActivateTab();
}

void CTabViewWebView2::CloseTab() {
  if (m_frame) m_frame->CloseTab();
}

void CTabViewWebView2::HandleBrowserRows() {
  using T = CTabViewWebView2;
  // The handlers capture no view: each call is given the tab it works on, so registering again
  // from another tab's constructor binds them to no particular tab.
  for (const cmdreg::Row* r : cmdreg::RowsOf(cmdreg::Scope::BrowserTab))
    cmdreg::Handle(cmdreg::Scope::BrowserTab, r->id,
                   activetabs::OnFront<cmdreg::Scope::BrowserTab, T>([](T& t, UINT id) { t.RunCommand(id); },
                                          [](T& t, UINT id, cmdreg::State& s) { t.CommandState(id, s); }));
}

void CTabViewWebView2::RunCommand(UINT id) {
  if (id == webtab::ID_WEBVIEW_EXTERNAL_CURRENT || id == webtab::ID_WEBVIEW_EXTERNAL_ORIGINAL) {
    // If the tab was sent to page A and the user followed a link to B, the current command opens B
    // and the original one A.
    const std::wstring url = id == webtab::ID_WEBVIEW_EXTERNAL_CURRENT ? CurrentURL() : m_requested;
    if (!url.empty() && !CWndApp_OpenExternalURL(url.c_str()))
      Zypevent::MakeEvent(Zypevent::kWarning)
          ->Module_(L"CTabViewWebView2::OnExternalise")
          ->Message(L"Not a web address: %s", url.c_str())
          ->Cancel();
    return;
  }
  const int k = webtab::RefIndexOfCommand(id);
  if (k < 0) return;
  const std::wstring url = webtab::RefCommandAddress(Origin(), k);
  if (url.empty()) return;
  // Keeps the restart path in step with the reference now shown; m_openingAddress stays, as
  // TabOpeningURL reports what the tab was opened with.
  if (Doc()) Doc()->m_address = url;
  Navigate(url);
}

void CTabViewWebView2::CommandState(UINT id, cmdreg::State& s) const {
  const int k = webtab::RefIndexOfCommand(id);
  if (k < 0) return;  // the externalising commands: always there
  const webtab::RefUpdate u = webtab::RefCommandUpdate(Origin(), k);
  s.enabled = u.enabled;
  s.text = u.text;
}

void CTabViewWebView2::RegisterTemplate() {
  // the entry webtab::RecordRestart writes: the tab's title and the address it shows
  TabRestoreKind restore;
  restore.reopen = [](WorkspaceDocument&, QevmsgField& entry, CRestartPoster& poster) {
    // Reads the recorded current address rather than the entry's path, so the tab comes back on
    // the page it last showed.
    const std::wstring url = tabrestore::Text(entry, L"WebView2URL");
    if (url.empty()) Zypevent::MakeEvent(Zypevent::kError)->Message(L"it has no address")->Throw();
    poster.PostHtmlURL(url, 0);
    return TabReopened{nullptr, 0, url};
  };
  tabrestore::Register(L"$TabViewWebView2", std::move(restore));
  for (CTavrinDocTemplate& t : TavrinDocTemplates())
    if (t.number == 6) {
      t.docClass = wxCLASSINFO(CZypmsgHtmlDoc);
      t.viewClass = wxCLASSINFO(CTabViewWebView2);
    }
}
