// The view-opening requests: one tab per item, the two rules, released stores, web addresses.
#include <sys/stat.h>

#include "app/shell/tests/fixture.h"
#include "app/shell/opentabs.h"
#include "app/shell/viewrequests.h"

using namespace shelltest;

namespace {

// A tab view the requests see; opening a template adds one, as the document would.
struct FakeTab : ITabView {
  TabViewKind kind;
  ZypmsgMgr* store;
  std::int64_t pos, wsPos;
  std::wstring url;
  std::vector<std::string>* log;
  std::string name;
  bool hasDoc = true;
  TabViewKind TabKind() const override { return kind; }
  bool TabHasDocument() const override { return hasDoc; }
  ZypmsgMgr* TabStore() const override { return store; }
  std::int64_t TabItemPos() const override { return pos; }
  std::int64_t TabWorkspaceItemPos() const override { return wsPos; }
  std::wstring TabOpeningURL() const override { return url; }
  void ActivateTab() override { log->push_back("activate " + name); }
  void CloseTab() override { log->push_back("close " + name); }
};

class FakeHost : public CTabRequestHost {
 public:
  std::vector<std::unique_ptr<FakeTab>> tabs;
  std::vector<std::string> log;
  ScriptedAsker asker;
  bool externalSwitch = false;
  // what the opened document writes into its store as it opens (its views' defaults)
  std::function<void(ZypmsgMgr&)> writes;
  // The template's row kind, so an opened document becomes a tab the next request finds.
  std::map<int, TabViewKind> kinds = {{1, TabViewKind::ZURezavList}, {2, TabViewKind::IndexDSetList},
                                      {3, TabViewKind::ChartOHLCvs}, {4, TabViewKind::ChartPFigure},
                                      {6, TabViewKind::WebView2},    {7, TabViewKind::ScriptPython},
                                      {8, TabViewKind::FolioTrans},  {9, TabViewKind::FolioDivns},
                                      {10, TabViewKind::ModelTrans}, {11, TabViewKind::AdvisorScan},
                                      {12, TabViewKind::ChartOHLCvs}};

  FakeTab& Add(TabViewKind kind, ZypmsgMgr* store, std::int64_t pos, std::int64_t wsPos, std::wstring url = {}) {
    auto t = std::make_unique<FakeTab>();
    t->kind = kind;
    t->store = store;
    t->pos = pos;
    t->wsPos = wsPos;
    t->url = std::move(url);
    t->log = &log;
    t->name = "tab" + std::to_string(tabs.size());
    tabs.push_back(std::move(t));
    return *tabs.back();
  }
  std::vector<ITabView*> TabViews() override {
    std::vector<ITabView*> v;
    for (auto& t : tabs) v.push_back(t.get());
    return v;
  }
  void OpenTemplate(int number, const std::wstring& path) override {
    log.push_back("open " + std::to_string(number) + " " + plat::to_utf8(path));
    if (number == 6) {
      Add(TabViewKind::WebView2, nullptr, 0, -1, path);
      return;
    }
    ZypmsgMgr* store = nullptr;
    std::int64_t pos = 0;
    if (!ParseStoreItemPath(path, store, pos)) return;
    if (writes) writes(*store);
    const bool ws = store == CTavrinApp::m_workspace.store;
    Add(kinds[number], store, ws ? -1 : pos, ws ? pos : -1);
  }
  void OpenExternalURL(const std::wstring& url) override { log.push_back("browser " + plat::to_utf8(url)); }
  void OpenLocalFile(const std::wstring& path) override { log.push_back("file " + plat::to_utf8(path)); }
  Asker& RequestAsker() override { return asker; }
  bool ExternalURLSwitch() const override { return externalSwitch; }
};

class ViewRequests : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    MakeStore(dir / "W.Kelmws", {L"$Kelmws"});
    MakeStore(dir / "A.QVStore", {L"$QVStore"});
    MakeStore(dir / "B.QVStore", {L"$QVStore"});
    CTavrinApp::m_workspace.store = ZypmsgMgr::Factory(dir / "W.Kelmws", 0);
    a = ZypmsgMgr::Factory(dir / "A.QVStore", 0);
    b = ZypmsgMgr::Factory(dir / "B.QVStore", 0);
    CTavrinApp::m_workspace.attachments.Append(std::unique_ptr<ZypmsgMgr>(a));
    CTavrinApp::m_workspace.attachments.Append(std::unique_ptr<ZypmsgMgr>(b));
  }
  WPARAM WS() const { return static_cast<WPARAM>(storeid::Of(CTavrinApp::m_workspace.store)); }
  static WPARAM P(ZypmsgMgr* s) { return static_cast<WPARAM>(storeid::Of(s)); }
  static std::string Path(WPARAM w, LPARAM l, char sep) {
    return std::to_string(static_cast<long long>(w)) + sep + std::to_string(static_cast<long long>(l));
  }
  ZypmsgMgr* a = nullptr;
  ZypmsgMgr* b = nullptr;
};

// Each case is a sequence of requests from an empty tab list and the host's calls in the end.
TEST_F(ViewRequests, OneTabPerItemTable) {
  struct Req {
    UINT message;
    int store;  // 0 workspace, 1 a, 2 b
    LPARAM pos;
  };
  struct Case {
    const char* name;
    std::vector<Req> requests;
    std::vector<std::string> expected;  // with W, A, B for the store addresses
  };
  const std::vector<Case> cases = {
      {"same workspace item twice: one tab, brought to the front",
       {{appmsg::kReqChartOHLCvs, 0, 40}, {appmsg::kReqChartOHLCvs, 0, 40}},
       {"open 3 W|40", "activate tab0"}},
      {"263 then 285 share the price chart",
       {{appmsg::kReqChartOHLCvs, 0, 40}, {appmsg::kReqChartScanResult, 0, 40}},
       {"open 3 W|40", "activate tab0"}},
      {"285 then 263 share it too (colon path)",
       {{appmsg::kReqChartScanResult, 0, 7}, {appmsg::kReqChartOHLCvs, 0, 7}},
       {"open 12 W:7", "activate tab0"}},
      {"292 without a tab does nothing", {{appmsg::kReqTabActivate, 0, 40}}, {}},
      {"292 activates only", {{appmsg::kReqChartOHLCvs, 0, 5}, {appmsg::kReqTabActivate, 0, 5}},
       {"open 3 W|5", "activate tab0"}},
      {"equal positions in two stores stay apart",
       {{appmsg::kReqDataSetList, 1, 9}, {appmsg::kReqDataSetList, 2, 9}, {appmsg::kReqDataSetList, 1, 9},
        {appmsg::kReqDataSetList, 2, 9}},
       {"open 1 A:9", "open 1 B:9", "activate tab0", "activate tab1"}},
      {"a list view is not a chart view of the same item",
       {{appmsg::kReqDataSetList, 1, 9}, {appmsg::kReqIndexDataSetList, 1, 9}},
       {"open 1 A:9", "open 2 A:9"}},
      {"point and figure, scan, script, portfolio and model rows",
       {{appmsg::kReqChartPFigure, 0, 3}, {appmsg::kAdvisorScan, 0, 3}, {appmsg::kReqScriptPython, 2, 3},
        {appmsg::kReqFolioTrans, 1, 3}, {appmsg::kReqFolioDivns, 1, 3}, {appmsg::kReqModelTrans, 2, 3},
        {appmsg::kReqModelTrans, 2, 3}, {appmsg::kAdvisorScan, 0, 3}},
       {"open 4 W:3", "open 11 W:3", "open 7 B:3", "open 8 A:3", "open 9 A:3", "open 10 B:3", "activate tab5",
        "activate tab1"}},
      {"negative positions print signed", {{appmsg::kReqChartPFigure, 0, -2}}, {"open 4 W:-2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    for (const Req& r : c.requests) {
      ZypmsgMgr* s = r.store == 0 ? CTavrinApp::m_workspace.store : r.store == 1 ? a : b;
      EXPECT_TRUE(HandleTabRequest(host, r.message, P(s), r.pos));
    }
    std::vector<std::string> want;
    for (std::string e : c.expected) {
      for (auto [key, s] : {std::pair{'W', CTavrinApp::m_workspace.store}, {'A', a}, {'B', b}}) {
        const std::size_t at = e.find(std::string(" ") + key);
        if (at != std::string::npos && at + 2 < e.size() && (e[at + 2] == '|' || e[at + 2] == ':'))
          e.replace(at + 1, 1, std::to_string(static_cast<long long>(P(s))));
      }
      want.push_back(e);
    }
    EXPECT_EQ(want, host.log);
  }
}

// A view without a document, or of another kind, never matches.
TEST_F(ViewRequests, OnlyViewsOfTheRowsKindWithADocumentMatch) {
  FakeHost host;
  host.Add(TabViewKind::ChartPFigure, nullptr, -1, 40);
  host.Add(TabViewKind::ChartOHLCvs, nullptr, -1, 40).hasDoc = false;
  HandleTabRequest(host, appmsg::kReqChartOHLCvs, WS(), 40);
  ASSERT_EQ(1u, host.log.size());
  EXPECT_EQ("open 3 " + Path(WS(), 40, '|'), host.log[0]);
}

// A store released between post and handling: the request is dropped with a warning, and the
// address is never read (the AddressSanitizer build would stop on it).
TEST_F(ViewRequests, RequestForAReleasedStoreIsDropped) {
  FakeHost host;
  host.Add(TabViewKind::ZURezavList, b, 9, -1);
  const WPARAM released = P(b);
  ASSERT_TRUE(CTavrinApp::m_workspace.attachments.Close(b));
  EventLog events;
  for (UINT m : {appmsg::kReqDataSetList, appmsg::kReqChartOHLCvs, appmsg::kReqTabActivate, appmsg::kReqIndexDataSetList})
    EXPECT_TRUE(HandleTabRequest(host, m, released, 9));
  EXPECT_TRUE(host.log.empty());
  EXPECT_EQ(4u, events.texts.size());
  EXPECT_TRUE(events.Has(L"not open"));
  // and a document path naming it is refused the same way
  ZypmsgMgr* store = nullptr;
  std::int64_t pos = 0;
  EXPECT_FALSE(ParseStoreItemPath(plat::from_utf8(Path(released, 9, ':')), store, pos));
  EXPECT_TRUE(ParseStoreItemPath(plat::from_utf8(Path(P(a), -9, ':')), store, pos));
  EXPECT_EQ(a, store);
  EXPECT_EQ(-9, pos);
  for (const wchar_t* bad : {L"", L"12", L":4", L"x:4", L"4:", L"4:5x"})
    EXPECT_FALSE(ParseStoreItemPath(bad, store, pos)) << plat::to_utf8(bad);
  EXPECT_FALSE(HandleTabRequest(host, WM_APP + 264, P(a), 1));
}

// A store travels in a message as an id: it finds its store while that is open and nothing once it
// closed, even when a later store gets the freed address.
TEST_F(ViewRequests, StoreIdFindsOnlyTheStoreStillOpen) {
  ZypmsgMgr* ws = CTavrinApp::m_workspace.store;
  const std::uint64_t ida = storeid::Of(a), idb = storeid::Of(b), idw = storeid::Of(ws);
  EXPECT_EQ(0u, storeid::Of(nullptr));
  EXPECT_EQ(ida, storeid::Of(a));
  EXPECT_NE(ida, idb);
  EXPECT_NE(idb, idw);
  EXPECT_EQ(a, storeid::Find(ida));
  EXPECT_EQ(b, storeid::Find(idb));
  EXPECT_EQ(ws, storeid::Find(idw));
  for (std::uint64_t unknown : {std::uint64_t{0}, ida + idb + idw + 1000}) EXPECT_EQ(nullptr, storeid::Find(unknown));

  ASSERT_TRUE(CTavrinApp::m_workspace.attachments.Close(b));
  EXPECT_EQ(nullptr, storeid::Find(idb));
  // the same address again (a store opened where the closed one was) is a new store with a new id
  const std::uint64_t again = storeid::Of(b);
  EXPECT_NE(idb, again);
  EXPECT_EQ(nullptr, storeid::Find(again));  // not open: nothing is listed there
  // the workspace is looked up as long as it is the open one
  CTavrinApp::m_workspace.store = nullptr;
  EXPECT_EQ(nullptr, storeid::Find(idw));
  CTavrinApp::m_workspace.store = ws;
  EXPECT_EQ(a, storeid::Find(ida));
}

// What a document writes into the workspace while it opens is no change of the user's: a workspace
// unchanged before the request is unchanged after it; one changed before stays changed. An
// opening over a store that closes before it ends touches no store (the sanitizer build would stop
// on one it followed), the workspace included.
TEST_F(ViewRequests, WhatADocumentWritesAsItOpensIsNoChange) {
  ZypmsgMgr& ws = *CTavrinApp::m_workspace.store;
  const struct {
    const char* what;
    bool changedBefore;
    bool writes;
    bool changedAfter;
  } rows[] = {
      {"unchanged, the document writes", false, true, false},
      {"unchanged, nothing written", false, false, false},
      {"changed before, the document writes", true, true, true},
      {"changed before, nothing written", true, false, true},
  };
  int item = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    ws.SetModified(r.changedBefore);
    FakeHost host;
    bool wrote = false;
    if (r.writes)
      host.writes = [&](ZypmsgMgr& store) {
        store.DeclareItem(plat::wformat(L"Default%i", item++).c_str(), QevmsgData(std::int32_t(1)));
        wrote = store.IsModified();
      };
    EXPECT_TRUE(HandleTabRequest(host, appmsg::kReqChartOHLCvs, WS(), 40 + item));
    ASSERT_EQ(1u, host.log.size());
    EXPECT_EQ(r.writes, wrote);
    EXPECT_EQ(r.changedAfter, ws.IsModified());
  }

  ws.SetModified(false);
  WorkspaceOpening opening(b);
  b->DeclareItem(L"Default", QevmsgData(std::int32_t(1)));
  ASSERT_TRUE(CTavrinApp::m_workspace.attachments.Close(b));
  ws.DeclareItem(L"Other", QevmsgData(std::int32_t(1)));
  opening.Loaded();
  EXPECT_TRUE(ws.IsModified());
  WorkspaceOpening none(nullptr);
  none.Loaded();
  EXPECT_TRUE(ws.IsModified());
}

class EdgeView : public ViewRequests {
 protected:
  static WPARAM Url(const std::wstring& u) { return reinterpret_cast<WPARAM>(new std::wstring(u)); }
};

TEST_F(EdgeView, AddressTable) {
  const fs::path pdf = dir / "note.pdf";
  const fs::path exe = dir / "run.sh";
  std::ofstream(pdf) << "%PDF";
  std::ofstream(exe) << "#!/bin/sh\n";
  ::chmod(exe.c_str(), 0755);
  const std::string pdfs = pdf.string();
  struct Case {
    const char* name;
    std::wstring url;
    LPARAM flag;
    bool externalSwitch;
    bool openTab;  // a browser tab opened with "http://a.example/x" exists
    std::vector<AskAnswer> answers;
    std::vector<std::string> expected;
    bool warns;
  };
  const std::vector<Case> cases = {
      {"browser tab", L"http://b.example/y", 0, false, false, {}, {"open 6 http://b.example/y"}, false},
      {"flag: system browser", L"http://b.example/y", 1, false, false, {}, {"browser http://b.example/y"}, false},
      {"ExternalURL: system browser", L"https://b.example/", 0, true, false, {}, {"browser https://b.example/"},
       false},
      {"open tab with that address", L"http://a.example/x", 1, true, true, {}, {"activate tab0"}, false},
      {"address match is exact", L"http://a.example/X", 0, false, true, {}, {"open 6 http://a.example/X"}, false},
      {"local pdf, Yes", plat::from_utf8(pdfs), 0, false, false, {AskAnswer::Yes}, {"file " + pdfs}, false},
      {"local pdf as file: URL, Yes", L"file://" + plat::from_utf8(pdfs), 0, false, false, {AskAnswer::Yes},
       {"file " + pdfs}, false},
      {"local pdf, No", plat::from_utf8(pdfs), 1, false, false, {AskAnswer::No}, {}, false},
      {"executable file", plat::from_utf8(exe.string()), 0, false, false, {}, {}, true},
      {"missing file", L"file:///nowhere/x.pdf", 0, false, false, {}, {}, true},
      {"folder", plat::from_utf8(dir.path().string()), 0, false, false, {}, {}, true},
      {"javascript:", L"javascript:alert(1)", 1, false, false, {}, {}, true},
      {"smb:", L"smb://server/share", 0, true, false, {}, {}, true},
      {"bare http://", L"http://", 0, false, false, {}, {}, true},
      {"remote file: host", L"file://server/x.pdf", 0, false, false, {}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    host.externalSwitch = c.externalSwitch;
    for (AskAnswer a : c.answers) host.asker.Push(a);
    if (c.openTab) host.Add(TabViewKind::WebView2, nullptr, 0, -1, L"http://a.example/x");
    EventLog events;
    EXPECT_TRUE(HandleTabRequest(host, appmsg::kReqBrowser, Url(c.url), c.flag));
    EXPECT_EQ(c.expected, host.log);
    EXPECT_EQ(0u, host.asker.Pending());
    EXPECT_EQ(c.answers.size(), host.asker.Asked().size());
    if (!c.answers.empty()) {
      EXPECT_NE(std::wstring::npos, host.asker.Asked()[0].text.find(plat::from_utf8(pdfs)));
    }
    EXPECT_EQ(c.warns, !events.texts.empty());
  }
}

// The same address twice opens one browser tab; a null address is freed and ignored.
TEST_F(EdgeView, SameAddressTwiceOpensOneTab) {
  FakeHost host;
  HandleTabRequest(host, appmsg::kReqBrowser, Url(L"http://127.0.0.1:8080/p"), 0);
  HandleTabRequest(host, appmsg::kReqBrowser, Url(L"http://127.0.0.1:8080/p"), 0);
  HandleTabRequest(host, appmsg::kReqBrowser, 0, 0);
  EXPECT_EQ((std::vector<std::string>{"open 6 http://127.0.0.1:8080/p", "activate tab0"}), host.log);
}

}  // namespace
