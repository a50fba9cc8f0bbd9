// libvantelo_web.so: the program's one user of the web engine (see webengine.h).
#include <wx/webview.h>

#include "app/shell/webengine.h"

namespace {

bool Available() { return wxWebView::IsBackendAvailable(wxWebViewBackendDefault); }

wxWebView* Create(wxWindow* parent, const wxString& url,
                  std::function<void(const std::wstring& url, const std::wstring& message)> onError) {
  wxWebView* web = wxWebView::New(parent, wxID_ANY, url);
  if (!web) return nullptr;
  web->Bind(wxEVT_WEBVIEW_ERROR, [onError = std::move(onError)](wxWebViewEvent& e) {
    // WebKit reports a cancelled load when a new one starts: only real failures count
    if (e.GetInt() == wxWEBVIEW_NAV_ERR_USER_CANCELLED || !onError) return;
    onError(e.GetURL().ToStdWstring(), e.GetString().ToStdWstring());
  });
  return web;
}

const webengine::Api kApi{webengine::kApiVersion, &Available, &Create};

}  // namespace

extern "C" __attribute__((visibility("default"))) const webengine::Api* vantelo_web_api() { return &kApi; }
