/*
 * Turns window messages into tabs. HandleTabRequest finds the message's row, resolves the store
 * number in wParam, and either activates the tab that already shows the item or has the host open
 * a template with a "store, separator, position" path, which ParseStoreItemPath can read back.
 * Stores travel as numbers from the shared storeid tables instead of pointers, so a late request
 * for a closed store is refused. Browser requests carry an address instead and go through
 * OpenRequestedAddress.
 */
#include "app/shell/viewrequests.h"

#include <sys/stat.h>

#include <cwchar>
#include <map>
#include <memory>

#include "app/shell/opentabs.h"
#include "app/shell/tavrinapp.h"
#include "halvex/event.h"
#include "platform/text.h"
#include "uihelpers/apphelpers.h"

namespace {

// Columns: message, tab kind, whether the item is matched by its workspace position, template
// number, path separator. Template 0 marks the request that only activates a tab; its kind is not
// compared. kReqBrowser has no row because HandleTabRequest takes it before the lookup.
constexpr CTabRequestRow kRows[] = {
    {appmsg::kReqChartOHLCvs, TabViewKind::ChartOHLCvs, true, 3, L'|'},
    {appmsg::kReqDataSetList, TabViewKind::ZURezavList, false, 1, L':'},
    {appmsg::kReqChartPFigure, TabViewKind::ChartPFigure, true, 4, L':'},
    {appmsg::kReqFolioTrans, TabViewKind::FolioTrans, false, 8, L':'},
    {appmsg::kReqModelTrans, TabViewKind::ModelTrans, false, 10, L':'},
    {appmsg::kReqFolioDivns, TabViewKind::FolioDivns, false, 9, L':'},
    {appmsg::kReqScriptPython, TabViewKind::ScriptPython, false, 7, L':'},
    {appmsg::kAdvisorScan, TabViewKind::AdvisorScan, true, 11, L':'},
    {appmsg::kReqChartScanResult, TabViewKind::ChartOHLCvs, true, 12, L':'},
    {appmsg::kReqTabActivate, TabViewKind::ChartOHLCvs, true, 0, L':'},
    {appmsg::kReqIndexDataSetList, TabViewKind::IndexDSetList, false, 2, L':'},
};

const wchar_t* ModuleOf(UINT message) {
  switch (message) {
    case appmsg::kReqChartOHLCvs: return L"CTavrinApp::OnChartViewOHLCv";
    case appmsg::kReqTabActivate: return L"CTavrinApp::OnTabViewActivate";
    case appmsg::kReqBrowser: return L"CTavrinApp::OnEdgeView";
  }
  return L"CTavrinApp::OnViewRequest";
}

// Ends the event with Cancel, not Throw, so control comes back and the caller must return by
// itself.
void Refuse(const wchar_t* module, const wchar_t* what, const std::wstring& detail, const wchar_t* advice) {
  Zypevent::MakeEvent(Zypevent::kWarning)
      ->Module_(L"%s", module)
      ->Message(L"%s", what)
      ->Message(L"%s", detail.c_str())
      ->Advice(L"%s", advice)
      ->Cancel();
}

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

bool StartsWithNoCase(const std::wstring& s, const wchar_t* prefix) {
  const std::size_t n = std::wcslen(prefix);
  return s.size() >= n && plat::iequals(std::wstring_view(s).substr(0, n), prefix);
}

// Ends the wait cursor in the destructor, so it is also restored when opening the tab raises.
struct WaitCursor {
  explicit WaitCursor(CTabRequestHost& h) : host(h) { host.BeginWaitCursor(); }
  ~WaitCursor() { host.EndWaitCursor(); }
  CTabRequestHost& host;
};

}  // namespace

const CTabRequestRow* FindTabRequestRow(UINT message) {
  for (const CTabRequestRow& r : kRows)
    if (r.message == message) return &r;
  return nullptr;
}

// The null test comes first because a null address would otherwise equal an empty
// m_workspace.store.
bool IsOpenStore(const void* store) {
  if (!store) return false;
  if (store == CTavrinApp::m_workspace.store) return true;
  return CTavrinApp::m_workspace.attachments.Contains(static_cast<const ZypmsgMgr*>(store));
}

namespace storeid {
namespace {
// The two maps mirror each other and must change together. Numbers start at 1 and are not reused,
// which leaves 0 free to mean no store.
struct Ids {
  std::uint64_t next = 1;
  std::map<const ZypmsgMgr*, std::uint64_t> byStore;
  std::map<std::uint64_t, const ZypmsgMgr*> byId;
};
Ids& TheIds() {
  static Ids ids;
  return ids;
}
}  // namespace

// Gives a store the same number until Forget: the first store asked about gets 1, the next 2, and
// asking again for the first gives 1. emplace leaves an existing entry alone, so `next` advances
// only for a new store.
std::uint64_t Of(const ZypmsgMgr* store) {
  if (!store) return 0;
  Ids& ids = TheIds();
  auto [it, added] = ids.byStore.emplace(store, ids.next);
  if (added) ids.byId.emplace(ids.next++, store);
  return it->second;
}

// Null for 0, for an unknown or forgotten number, and for a store that is no longer open.
ZypmsgMgr* Find(std::uint64_t id) {
  const Ids& ids = TheIds();
  const auto it = ids.byId.find(id);
  // an id handed out before the store list knew its store's end (the workspace) is checked too
  if (it == ids.byId.end() || !IsOpenStore(it->second)) return nullptr;
  return const_cast<ZypmsgMgr*>(it->second);
}

// A store later created at the same address gets a new number, so requests still carrying the old
// one find nothing. byId goes first, since its key is read through the iterator that the second
// erase invalidates.
void Forget(const ZypmsgMgr* store) {
  Ids& ids = TheIds();
  const auto it = ids.byStore.find(store);
  if (it == ids.byStore.end()) return;
  ids.byId.erase(it->second);
  ids.byStore.erase(it);
}
}  // namespace storeid

// Store number 3 and position 42 with '|' give "3|42". Both are printed as signed 64-bit decimals,
// the form ParseStoreItemPath reads.
std::wstring FormatStoreItemPath(WPARAM wParam, LPARAM lParam, wchar_t separator) {
  return plat::wformat(L"%lld%lc%lld", static_cast<long long>(static_cast<std::int64_t>(wParam)),
                       static_cast<wint_t>(separator), static_cast<long long>(lParam));
}

// Accepts either separator, whichever row wrote the path. The outputs are cleared first, so a
// false return leaves a null store and position 0.
bool ParseStoreItemPath(const std::wstring& path, ZypmsgMgr*& store, std::int64_t& position, const wchar_t* module) {
  store = nullptr;
  position = 0;
  const std::size_t sep = path.find_first_of(L"|:");
  // Both sides must hold something: "|42" and "3|" are refused.
  bool ok = sep != std::wstring::npos && sep > 0 && sep + 1 < path.size();
  long long s = 0, p = 0;
  if (ok) {
    wchar_t* end = nullptr;
    const std::wstring a = path.substr(0, sep), b = path.substr(sep + 1);
    s = std::wcstoll(a.c_str(), &end, 10);
    // The number must fill its whole side: "3x|42" fails here, and "3|42|7" fails at the second
    // number.
    ok = end && *end == 0;
    if (ok) {
      p = std::wcstoll(b.c_str(), &end, 10);
      ok = end && *end == 0;
    }
  }
  if (!ok) {
    Refuse(module, L"Malformed document path", path, L"The tab is not opened");
    return false;
  }
  // Without the sign test a negative number would turn into a huge unsigned one in the cast.
  ZypmsgMgr* named = s > 0 ? storeid::Find(static_cast<std::uint64_t>(s)) : nullptr;
  if (!named) {
    Refuse(module, L"The store named by the document path is not open", path, L"The tab is not opened");
    return false;
  }
  store = named;
  position = p;
  return true;
}

// Finds the open tab for an item, or null. Under the workspace rule the store must be the
// workspace and TabWorkspaceItemPos is compared; otherwise the tab's own store and TabItemPos must
// both match.
ITabView* MatchTabView(const std::vector<ITabView*>& views, const CTabRequestRow& row, WPARAM wParam, LPARAM lParam) {
  const ZypmsgMgr* store = storeid::Find(static_cast<std::uint64_t>(wParam));
  if (!store) return nullptr;
  const std::int64_t pos = static_cast<std::int64_t>(lParam);
  // the tab a restored workspace brings to the front: any kind, of the workspace or of a store
  if (row.templateNumber == 0) {
    for (ITabView* v : views)
      if (v && v->TabHasDocument() && v->TabStore() == store &&
          (v->TabItemPos() == pos || (store == CTavrinApp::m_workspace.store && v->TabWorkspaceItemPos() == pos)))
        return v;
    return nullptr;
  }
  const bool workspace = row.workspaceRule;
  if (workspace && store != CTavrinApp::m_workspace.store) return nullptr;
  for (ITabView* v : views) {
    if (!v || v->TabKind() != row.kind || !v->TabHasDocument()) continue;
    if (workspace) {
      if (v->TabWorkspaceItemPos() == pos) return v;
    } else if (v->TabStore() == store && v->TabItemPos() == pos) {
      return v;
    }
  }
  return nullptr;
}

std::wstring LocalFileOfAddress(const std::wstring& url) {
  std::wstring path;
  if (!url.empty() && url[0] == L'/') {
    path = url;
  } else if (StartsWithNoCase(url, L"file:")) {
    std::wstring rest = url.substr(5);
    if (rest.rfind(L"//", 0) == 0) {
      rest = rest.substr(2);
      // only this machine: an empty host or "localhost"
      if (StartsWithNoCase(rest, L"localhost/")) rest = rest.substr(9);
      if (rest.empty() || rest[0] != L'/') return {};
    }
    if (rest.empty() || rest[0] != L'/') return {};
    for (std::size_t i = 0; i < rest.size(); ++i) {
      // An incomplete or non-hexadecimal escape, such as "%4" at the end or "%zz", stays as
      // written.
      if (rest[i] == L'%' && i + 2 < rest.size() + 0 && HexDigit(rest[i + 1]) >= 0 && HexDigit(rest[i + 2]) >= 0) {
        path += static_cast<wchar_t>(HexDigit(rest[i + 1]) * 16 + HexDigit(rest[i + 2]));
        i += 2;
      } else {
        path += rest[i];
      }
    }
    // percent-decoded bytes are UTF-8: re-read them as such
    std::string bytes;
    bool narrow = true;
    for (wchar_t c : path) {
      if (c > 0xFF) narrow = false;
      bytes += static_cast<char>(c);
    }
    if (narrow) path = plat::from_utf8(bytes);
  } else {
    return {};
  }
  // Runs after decoding, so "%0A" is refused just like a raw line break.
  for (wchar_t c : path)
    if (c < 0x20 || c == 0x7F) return {};
  return path;
}

void OpenRequestedAddress(CTabRequestHost& host, const std::wstring& url, bool external) {
  const wchar_t* module = L"CTavrinApp::OnEdgeView";
  if (CWndApp_IsWebAddress(url.c_str())) {
    WaitCursor wait(host);
    if (external || host.ExternalURLSwitch()) host.OpenExternalURL(url);
    else host.OpenTemplate(6, url);
    return;
  }
  const std::wstring path = LocalFileOfAddress(url);
  if (!path.empty()) {
    struct stat st {};
    const std::string p8 = plat::to_utf8(path);
    // stat follows symbolic links, so the type and mode tested here are those of the target.
    // Folders and FIFOs are refused.
    if (::stat(p8.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      Refuse(module, L"The local file does not exist or is not a regular file", path, L"Nothing was opened");
      return;
    }
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) {
      Refuse(module, L"The local file is executable and is not opened", path, L"Nothing was opened");
      return;
    }
    // The user is asked only after the file has passed the checks; any answer but Yes ends the
    // request without a warning.
    const std::wstring question = L"Open this local file with its default application?\n\n" + path;
    if (host.RequestAsker().Ask(L"Vantelo", question, AskButtons::YesNo, AskIcon::Question) != AskAnswer::Yes) return;
    host.OpenLocalFile(path);
    return;
  }
  Refuse(module, L"The address is neither a web address (http, https) nor a local file", url,
         L"Nothing was opened");
}

// Returns whether the message belongs here, not whether a tab opened: a refused request still
// gives true, and false is left for messages without a row.
bool HandleTabRequest(CTabRequestHost& host, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == appmsg::kReqBrowser) {
    // ours from here on, whatever happens
    std::unique_ptr<std::wstring> url(reinterpret_cast<std::wstring*>(wParam));
    Zypevent_Guard(ModuleOf(message), [&] {
      if (!url) return;
      // A tab opened with exactly this address is reused, and then the external flag in lParam has
      // no effect.
      for (ITabView* v : host.TabViews())
        if (v && v->TabKind() == TabViewKind::WebView2 && v->TabOpeningURL() == *url) {
          v->ActivateTab();
          return;
        }
      OpenRequestedAddress(host, *url, lParam != 0);
    });
    return true;
  }
  const CTabRequestRow* row = FindTabRequestRow(message);
  if (!row) return false;
  Zypevent_Guard(ModuleOf(message), [&] {
    ZypmsgMgr* store = storeid::Find(static_cast<std::uint64_t>(wParam));
    if (!store) {
      Refuse(ModuleOf(message), L"A view request named a store that is not open",
             plat::wformat(L"Message WM_APP + %u, item %lld", message - WM_APP, static_cast<long long>(lParam)),
             L"The request was dropped");
      return;
    }
    if (ITabView* v = MatchTabView(host.TabViews(), *row, wParam, lParam)) {
      v->ActivateTab();
      return;
    }
    // An activation request that matched no tab ends here quietly.
    if (row->templateNumber == 0) return;
    WaitCursor wait(host);
    // what the document writes into its store as it opens is not the user's
    WorkspaceOpening opening(store);
    host.OpenTemplate(row->templateNumber, FormatStoreItemPath(wParam, lParam, row->separator));
    // Reached only when OpenTemplate returns normally; if it raises, `opening` is destroyed
    // without this call.
    opening.Loaded();
  });
  return true;
}
