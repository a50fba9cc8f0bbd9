#include "app/shell/wsrestore.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/shell/tabrestore.h"
#include "app/shell/tavrinapp.h"
#include "app/shell/viewrequests.h"
#include "halvex/event.h"
#include "platform/text.h"

namespace {

QevmsgField ConfigOf(bool declare) {
  ZypmsgMgr* ws = CTavrinApp::m_workspace.store;
  if (!ws) return QevmsgField();
  if (declare) return ws->r_Attr().DeclareItem(L"Config");
  return QevmsgField(ws->r_Attr().SelectObject(L"Config"));
}

// Reopens the listed attachments of one kind. Only the limit refusal unlists an entry: a pane
// window that failed, or a store that did not reopen, keeps its entry for the next time.
void RestoreKind(CAttachPaneTable& table, AttachKind kind, const wchar_t* listName, CAttachPaneCore*& last) {
  // the attribute, else an older workspace's descendant, else a new empty attribute
  QevmsgField list = CTavrinApp::m_workspace.AttachList(listName, false);
  if (!list.IsField()) list = CTavrinApp::m_workspace.AttachList(listName, true);
  for (std::uint32_t i = 0; i < list.r_Desc().GetCount();) {
    const wchar_t* text = list.r_Desc().GetAt(i).c_wstr();
    const std::wstring path = text ? text : L"";
    CAttachPaneCore* pane = table.Create(kind);
    if (!pane) {
      Zypevent* e = Zypevent::GetZypevent();
      const bool limit = e && e->GetMessageCount() && e->GetMessage(0).find(L"Attempt to exceed") == 0;
      if (e) e->Cancel();
      if (limit)
        list.r_Desc().DeleteAt(i);
      else
        ++i;
      continue;
    }
    last = pane;
    table.Dock(*pane);
    pane->listedPath = path;
    Zypevent_Guard(kind == AttachKind::DataStore ? L"QVStoreView::RestoreQVStoreMgr" : L"CMainFrame::OnRefreshWorkspace",
                   [&] { pane->RestoreMgr(path); });
    // a file attachment opens afresh here: what its opening wrote (the scripts map's folders read
    // again from the disk) is no change of the user's
    if (ZypmsgMgr* store = kind != AttachKind::DataStore ? pane->Store() : nullptr) store->SetModified(false);
    table.Host().RefreshPane(*pane);
    ++i;
  }
}

constexpr const wchar_t* kRestoreModule = L"CMainFrame::OnRefreshWorkspace";

// The attachment a chart's data-set path starts with: its first part before a dot.
std::wstring PathRootName(const std::wstring& path) {
  std::size_t at = 0;
  while (at < path.size()) {
    const std::size_t dot = path.find(L'.', at);
    const std::wstring part = path.substr(at, dot == std::wstring::npos ? std::wstring::npos : dot - at);
    if (!part.empty()) return part;
    if (dot == std::wstring::npos) break;
    at = dot + 1;
  }
  return {};
}

struct ChartNeed {
  std::wstring chart, path;
};

// The charts of the tree: folders are walked, a chart's own children (its panes) are not.
void CollectCharts(QevmsgField& node, std::vector<ChartNeed>& out) {
  QevmsgDesc& desc = node.r_Desc();
  for (std::uint32_t i = 0; i < desc.GetCount(); ++i) {
    QevmsgField item = desc.GetAt(i);
    QevmsgAttr& a = item.r_Attr();
    if (a.Exists(L"$Charts") || a.Exists(L"$PFigure")) {
      QevmsgObject path = a.SelectObject(L"DataSetPath");
      const wchar_t* text = path.IsField() ? QevmsgField(path).c_wstr() : nullptr;
      if (text && *text) out.push_back({item.c_name(), text});
    } else if (a.Exists(L"$Folder")) {
      CollectCharts(item, out);
    }
  }
}

std::wstring NameList(const std::vector<std::wstring>& names) {
  std::wstring out;
  for (const std::wstring& n : names) out += (out.empty() ? L"\"" : L", \"") + n + L"\"";
  return out;
}

}  // namespace

int ReportMissingChartData(ZypmsgMgr& ws) {
  QevmsgField root(ws);
  std::vector<ChartNeed> charts;
  CollectCharts(root, charts);
  // by store, in the order the charts come
  std::vector<std::pair<std::wstring, std::vector<std::wstring>>> noStore;
  int reported = 0;
  for (const ChartNeed& c : charts) {
    const std::wstring store = PathRootName(c.path);
    ZypmsgMgr* mgr = store.empty() ? nullptr : CTavrinApp::m_workspace.FindDStore(store.c_str());
    if (!mgr) {
      auto it = std::find_if(noStore.begin(), noStore.end(), [&](const auto& e) { return e.first == store; });
      if (it == noStore.end()) it = noStore.insert(noStore.end(), {store, {}});
      it->second.push_back(c.chart);
      continue;
    }
    const bool found = !mgr->RootPath2Object(c.path.c_str()).IsVoid();
    Zypevent::ClearZypevent();  // the lookup's own miss is reported below, in the user's words
    if (found) continue;
    Zypevent::MakeEvent(Zypevent::kWarning)
        ->Module_(L"%s", kRestoreModule)
        ->Message(L"Data set %s is not in data store \"%s\": chart \"%s\" has no prices", c.path.c_str(),
                  store.c_str(), c.chart.c_str())
        ->Cancel(true);
    ++reported;
  }
  for (const auto& [store, names] : noStore) {
    Zypevent::MakeEvent(Zypevent::kWarning)
        ->Module_(L"%s", kRestoreModule)
        ->Message(L"Data store \"%s\" is not attached to this workspace: %s %s no prices", store.c_str(),
                  names.size() == 1 ? L"chart" : L"charts", NameList(names).c_str(), names.size() == 1 ? L"has" : L"have")
        ->Advice(L"Refer Ribbon Bar >> Attachments Tab >> Datastore Group for connecting datastore services")
        ->Cancel(true);
    ++reported;
  }
  return reported;
}

bool CFrameAddresses::LoadTradingURL() {
  trading.Unbind();
  trading = L"";
  QevmsgField config = ConfigOf(CTavrinApp::m_workspace.store != nullptr);
  if (config.IsField()) {
    QevmsgObject url = config.r_Attr().SelectObject(L"StockTradingURL");
    if (!url.IsField()) url = config.SelectObject(L"StockTradingURL");
    if (url.IsField()) trading.Bind(url);
  }
  return !trading.Get().empty();
}

void CFrameAddresses::LoadNewsFeedURLs() {
  for (auto& feed : newsFeed) {
    feed.Unbind();
    feed = L"";
  }
  QevmsgField config = ConfigOf(false);
  if (!config.IsField()) return;
  for (int i = 0; i < 3; ++i) {
    const std::wstring name = plat::wformat(L"NewsFeedURL%i", i + 1);
    QevmsgObject url = config.r_Attr().SelectObject(name.c_str());
    if (!url.IsField()) url = config.SelectObject(name.c_str());
    if (url.IsField()) newsFeed[i].Bind(url);
  }
}

void CFrameAddresses::Clear() {
  trading.Unbind();
  trading = L"";
  for (auto& feed : newsFeed) {
    feed.Unbind();
    feed = L"";
  }
}

LRESULT RestoreWorkspace(CAttachPaneTable& table, CRestartPoster& poster, CFrameAddresses& addresses) {
  CAttachPaneHost& host = table.Host();
  host.BeginWaitCursor();
  struct EndWait {
    CAttachPaneHost& h;
    ~EndWait() { h.EndWaitCursor(); }
  } endWait{host};
  ZypmsgMgr* ws = CTavrinApp::m_workspace.store;
  CAttachPaneCore* last[4] = {};
  try {
    host.RefreshWorkspacePane();
    if (!ws) return 1;
    host.SetFrameTitle(plat::from_utf8(std::filesystem::path(plat::to_utf8(ws->GetFilename())).filename().string()) +
                       L" - Vantelo");
    // what the file holds: the open tabs are compared with it until the next save
    CTavrinApp::m_workspace.tabs.Opened(*ws);

    RestoreKind(table, AttachKind::DataStore, L"QVStore", last[0]);
    RestoreKind(table, AttachKind::Folio, L"WSFolio", last[1]);
    RestoreKind(table, AttachKind::Model, L"WSModel", last[2]);
    QevmsgRefactor_Rename(ws->r_Attr(), L"WSAdvisor", L"WScripts");
    RestoreKind(table, AttachKind::Advisor, L"WScripts", last[3]);
    // before the tabs open: what their charts will miss, said once, where the user sees it
    bool missing = false;
    Zypevent_Guard(kRestoreModule, [&] { missing = ReportMissingChartData(*ws) > 0; });

    // Each tab asked for on its own; one that cannot come back stays listed for the next time.
    QevmsgObject list = ws->r_Attr().SelectObject(L"Restarts");
    if (list.IsField()) {
      QevmsgField restarts(list);
      const std::vector<std::uint32_t> unopened = tabrestore::ReopenAll(CTavrinApp::m_workspace, restarts, poster, kRestoreModule);
      CTavrinApp::m_workspace.tabs.KeepUnopened(*ws, unopened);
      missing = missing || !unopened.empty();
    }
    host.ShowStandardPanes();
    if (missing) host.ShowEventsPane();
    addresses.LoadTradingURL();
    addresses.LoadNewsFeedURLs();
    return 1;
  } catch (...) {
    Zypevent_ReportCaught(L"CMainFrame::OnRefreshWorkspace");
    // the panes this call made go again, still listed: only the user's Release unlists
    for (CAttachPaneCore* pane : last)
      if (pane) table.Drop(pane, true);
    addresses.Clear();
    return 0;
  }
}
