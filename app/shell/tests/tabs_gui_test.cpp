// Tabs under a display: a loopback page requested twice gives one browser tab; the scanner frame
// refuses to close while it runs; the workspace bar toggled twice restores the panes; the scan date
// picker is installed once.

#include <atomic>
#include <mutex>
#include <cstdlib>
#include <thread>

#include <wx/aui/auibook.h>
#include <wx/docview.h>
#include <wx/html/htmlwin.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/webview.h>

#include "app/shell/activetabs.h"
#include "app/shell/framecommands.h"
#include "app/program/framepanes.h"
#include "app/program/programrows.h"
#include "app/shell/mainframe.h"
#include "app/shell/tavrinapp.h"
#include "app/shell/tabframes.h"
#include "app/shell/tavrinwx.h"
#include "app/shell/tests/fixture.h"
#include "app/shell/webengine.h"
#include "app/shell/webview.h"
#include "app/workspace/wschartsview.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "platform/testing/loopbackhttp.h"
#include "platform/testing/wxtest.h"
#include "uicontrols/ribbondatepicker.h"
#include "uihelpers/apphelpers.h"

using namespace shelltest;

// The features' rows, added as the program's start adds them: the frame's ribbon is the program's.
const bool kProgramRows = (AddProgramRows(), true);

namespace {

// The page the browser tab is served.
const char* const kLoopbackPage =
          "<!DOCTYPE html><html><head><title>Vantelo test page</title></head>"
          "<body style='font-family:sans-serif;background:#f4f7fb;margin:2em'>"
          "<h1 style='color:#1d4f91'>Loopback page</h1><p>Served to the browser tab by the test.</p>"
          "<table border=1 cellpadding=6><tr><th>Code</th><th>Close</th></tr><tr><td>BHP</td><td>45.12</td></tr>"
          "<tr><td>CBA</td><td>118.40</td></tr></table></body></html>";

// The requests' host over a document manager with the browser template only.
class GuiHost : public CTabRequestHost {
 public:
  GuiHost() {
    CTabViewWebView2::RegisterTemplate();
    templ = new wxDocTemplate(&docs, "Web", "", "", "", "CZypmsgHtmlDoc", "CTabViewWebView2",
                              wxCLASSINFO(CZypmsgHtmlDoc), wxCLASSINFO(CTabViewWebView2));
  }
  wxDocManager docs;
  wxDocTemplate* templ;
  ScriptedAsker asker;
  std::vector<ITabView*> TabViews() override { return AllTabViews(); }
  void OpenTemplate(int number, const std::wstring& path) override {
    if (number == 6) OpenDocTemplate(templ, path, &CTavrinApp::m_workspace);
  }
  void OpenExternalURL(const std::wstring&) override { ADD_FAILURE() << "system browser"; }
  void OpenLocalFile(const std::wstring&) override { ADD_FAILURE() << "local file"; }
  Asker& RequestAsker() override { return asker; }
  bool ExternalURLSwitch() const override { return false; }
};

class TabsGui : public ::testing::Test {
 protected:
  void SetUp() override {
    CTavrinApp::ResetForTests();
    CleanupZypmsg();
    StartupZypmsg(64);
    InstallFramePanes();
    frame = new CMainFrame;
    ASSERT_TRUE(frame->Create(asker));
    frame->Show();
    PumpOnce();
  }
  void TearDown() override {
    CTavrinApp::ResetForTests();
    if (frame) frame->Destroy();
    PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
    CleanupZypmsg();
  }
  ScriptedAsker asker;
  CMainFrame* frame = nullptr;
};

// The browser lives in a module the program loads on the first browser tab: it must be found
// beside the program and be this program's own, or every browser tab is an error page.
TEST_F(TabsGui, BrowserModuleLoadsAndMakesABrowser) {
  std::wstring why;
  const webengine::Api* engine = webengine::Load(why);
  ASSERT_NE(nullptr, engine) << plat::to_utf8(why);
  EXPECT_EQ(webengine::kApiVersion, engine->version);
  EXPECT_EQ(engine, webengine::Load(why));  // loaded once
  if (!engine->available()) GTEST_SKIP() << "no web engine on this system";
  bool failed = false;
  wxWebView* web = engine->create(frame, "about:blank", [&](const std::wstring&, const std::wstring&) { failed = true; });
  ASSERT_NE(nullptr, web);
  EXPECT_FALSE(failed);
  web->Destroy();
}

TEST_F(TabsGui, LoopbackPageRequestedTwiceGivesOneTab) {
  LoopbackPageServer server(kLoopbackPage);
  GuiHost host;
  const std::wstring url = server.Url("/quote");
  HandleTabRequest(host, appmsg::kReqBrowser, reinterpret_cast<WPARAM>(new std::wstring(url)), 0);
  ASSERT_EQ(1u, frame->GetTabs()->GetPageCount());
  auto* view = dynamic_cast<CTabViewWebView2*>(host.TabViews().at(0));
  ASSERT_NE(nullptr, view);
  EXPECT_EQ(url, view->TabOpeningURL());
  if (view->Browser()) {
    EXPECT_TRUE(PumpUntil([&] { return server.requests > 0 && !view->Browser()->IsBusy(); }, 20000));
  } else {
    ASSERT_NE(nullptr, view->ErrorWindow());  // no browser component: the tab says so
  }
  HandleTabRequest(host, appmsg::kReqBrowser, reinterpret_cast<WPARAM>(new std::wstring(url)), 0);
  EXPECT_EQ(1u, frame->GetTabs()->GetPageCount());
  EXPECT_EQ(1u, host.TabViews().size());
  PumpOnce();
  if (const char* shot = std::getenv("VANTELO_TABS_SHOT")) {
    PumpUntil([] { return false; }, 1500);
    wxExecute(wxString::Format("import -window root %s", shot), wxEXEC_SYNC);
  }
  // a javascript: address in a tab never reaches the browser: the tab names it instead
  view->Navigate(L"javascript:alert(1)");
  ASSERT_NE(nullptr, view->ErrorWindow());
  EXPECT_TRUE(view->ErrorWindow()->IsShown());
  EXPECT_EQ(L"javascript:alert(1)", view->RequestedURL());
  // closing every browser tab
  frame->WindowProc(appmsg::kCloseBrowserTabs, 0, 0);
  EXPECT_EQ(0u, frame->GetTabs()->GetPageCount());
  EXPECT_TRUE(host.TabViews().empty());
  // documents closed by the document manager take their tabs with them
  HandleTabRequest(host, appmsg::kReqBrowser, reinterpret_cast<WPARAM>(new std::wstring(server.Url("/a"))), 0);
  HandleTabRequest(host, appmsg::kReqBrowser, reinterpret_cast<WPARAM>(new std::wstring(server.Url("/b"))), 0);
  EXPECT_EQ(2u, frame->GetTabs()->GetPageCount());
  EXPECT_TRUE(host.docs.CloseDocuments(true));
  EXPECT_EQ(0u, frame->GetTabs()->GetPageCount());
  PumpOnce();
}

struct RunningScanner : IScanFrameSource {
  unsigned flags = IScanFrameSource::kRunning;
  unsigned RunFlags() const override { return flags; }
  void SetRunFlags(unsigned f) override { flags = f; }
  int SelectedCount() const override { return 2; }
  int ScannedCount() const override { return scanned; }
  std::wstring StatusText() const override { return status; }
  int scanned = 77;
  std::wstring status = L"Scanning";
};

TEST_F(TabsGui, ScannerFrameRefusesToCloseWhileRunning) {
  RunningScanner scanner;
  auto* scan = new CChildFrameScan(frame->GetTabs(), "Scan");
  scan->SetSource(&scanner);
  scan->UpdateStatus();
  EXPECT_EQ("Scan 77 ", scan->StatusBar()->GetStatusText(2));
  EXPECT_EQ("Sel 2 ", scan->StatusBar()->GetStatusText(1));
  EXPECT_EQ("Scanning", scan->StatusBar()->GetStatusText(0));
  EXPECT_FALSE(scan->CloseTab());
  EXPECT_EQ(1u, frame->GetTabs()->GetPageCount());
  EXPECT_EQ(IScanFrameSource::kRunning | IScanFrameSource::kStopRequested, scanner.flags);
  scanner.flags = 0;
  EXPECT_TRUE(scan->CloseTab());
  EXPECT_EQ(0u, frame->GetTabs()->GetPageCount());
}

// The automatic scan changes the three fields after every slice; painting each at once (the
// toolkit's way) cost a quarter of the run.
TEST_F(TabsGui, ScanStatusTextsPaintWithTheWindowNotAtOnce) {
  RunningScanner scanner;
  scanner.flags = 0;
  auto* scan = new CChildFrameScan(frame->GetTabs(), "Scan");
  scan->SetSource(&scanner);
  int paints = 0;
  scan->StatusBar()->Bind(wxEVT_PAINT, [&](wxPaintEvent& e) {
    ++paints;
    e.Skip();
  });
  ASSERT_TRUE(PumpUntil([&] { return paints > 0; }));
  PumpOnce();
  const int before = paints;
  scanner.status = L"Market/BHP[Daily]";
  scanner.scanned = 78;
  scan->UpdateStatus();
  EXPECT_EQ(before, paints) << "the new texts painted before the loop ran";
  EXPECT_EQ("Market/BHP[Daily]", scan->StatusBar()->GetStatusText(0));
  EXPECT_EQ("Scan 78 ", scan->StatusBar()->GetStatusText(2));
  EXPECT_TRUE(PumpUntil([&] { return paints > before; }));
  EXPECT_TRUE(scan->CloseTab());
}

TEST_F(TabsGui, WorkspaceBarToggledTwiceRestoresThePanes) {
  const bool workspace = frame->IsPaneShown(CWSChartsView::kPaneId);
  const bool left = frame->GetAuiManager().GetPane(frame->GetExplorerBook(false)).IsShown();
  for (int i = 0; i < 2; ++i) frame->OnViewPane(shellcmd::ID_VIEW_WORKSPACE_BAR);
  EXPECT_EQ(workspace, frame->IsPaneShown(CWSChartsView::kPaneId));
  EXPECT_EQ(left, frame->GetAuiManager().GetPane(frame->GetExplorerBook(false)).IsShown());
  frame->OnViewPane(shellcmd::ID_VIEW_WORKSPACE_BAR);
  EXPECT_NE(workspace, frame->IsPaneShown(CWSChartsView::kPaneId));
}

// A scanner tab as the shell sees one.
struct PlainView : wxView, ITabView {
  void OnDraw(wxDC*) override {}
  TabViewKind TabKind() const override { return TabViewKind::AdvisorScan; }
  bool TabHasDocument() const override { return false; }
  ZypmsgMgr* TabStore() const override { return nullptr; }
  std::int64_t TabItemPos() const override { return -1; }
  std::int64_t TabWorkspaceItemPos() const override { return -1; }
  void ActivateTab() override {}
  void CloseTab() override {}
};

// A date-picker row of the scan page is a button until the page is first shown, then a picker in
// its place (its row's caption the tooltip), made once however often the page comes back.
TEST_F(TabsGui, ScanDatePickerIsInstalledOnceAndLooksKeepTheStyle) {
  std::vector<const shellcmd::Command*> dates;
  for (const shellcmd::Command& c : shellcmd::Commands())
    if (c.kind == shellcmd::Kind::DatePicker && std::wstring(c.page) == cmdreg::kScanPage) dates.push_back(&c);
  ASSERT_FALSE(dates.empty()) << "the scan page's reference date is a date-picker row";
  wxRibbonPage* page = nullptr;
  for (size_t i = 0; i < frame->GetRibbon()->GetPageCount(); ++i)
    if (frame->GetRibbon()->GetPage(i)->GetName() == cmdreg::kScanPage) page = frame->GetRibbon()->GetPage(i);
  ASSERT_NE(nullptr, page);
  auto buttonOnPage = [&](UINT id) {
    for (wxWindow* panel : page->GetChildren())
      for (wxWindow* w : panel->GetChildren())
        if (auto* bar = dynamic_cast<wxRibbonButtonBar*>(w); bar && bar->GetItemById(CommandWxId(id))) return true;
    return false;
  };
  for (const shellcmd::Command* c : dates) {
    EXPECT_EQ(nullptr, frame->RibbonDatePicker(c->id));
    EXPECT_TRUE(buttonOnPage(c->id));
  }

  PlainView scanner;
  activetabs::PageChanged(&scanner);
  EXPECT_EQ(1, frame->OnContextCategory(framecmd::kCtxScriptScan, 1));
  EXPECT_TRUE(frame->IsContextCategoryShown(framecmd::kCtxScriptScan));
  std::vector<CMFCRibbonDatePickerControl*> made;
  for (const shellcmd::Command* c : dates) {
    CMFCRibbonDatePickerControl* picker = frame->RibbonDatePicker(c->id);
    ASSERT_NE(nullptr, picker) << c->id;
    EXPECT_EQ(page, picker->GetParent()->GetParent()) << "in its group of the page";
    EXPECT_TRUE(picker->IsShown());
    EXPECT_FALSE(buttonOnPage(c->id)) << "the button goes";
    EXPECT_EQ(wxString(c->text), picker->GetLabel());
    EXPECT_EQ(wxString(c->row->caption), picker->wxWindow::GetToolTipText());
    made.push_back(picker);
  }
  frame->OnContextCategory(framecmd::kCtxScriptScan, 0);
  EXPECT_FALSE(frame->IsContextCategoryShown(framecmd::kCtxScriptScan));
  frame->OnContextCategory(framecmd::kCtxScriptScan, 1);
  EXPECT_EQ(static_cast<int>(dates.size()), frame->DatePickerInstalls());
  for (size_t i = 0; i < dates.size(); ++i) EXPECT_EQ(made[i], frame->RibbonDatePicker(dates[i]->id));
  activetabs::TabClosed(&scanner);
  // the script editor's category changes nothing on screen
  EXPECT_EQ(1, frame->OnContextCategory(framecmd::kCtxScriptEditor, 1));

  frame->OnAppLook(216);
  frame->OnAppLook(211);
  EXPECT_EQ(211, frame->AppLookInForce());
  EXPECT_EQ(1, framecmd::ChooseAppLook(211, 1).office2007Style);
}

// The application thread's sink: requests posted from other threads are drained by the wx loop on
// the GUI thread and reach the matcher; other messages go to the frame's side; a request still
// queued when the sink goes is freed.
TEST_F(TabsGui, RequestsPostedFromAnotherThreadReachTheMatcherOnTheGuiThread) {
  struct Host : CTabRequestHost {
    std::mutex m;
    std::vector<std::string> log;
    std::uint32_t gui = plat::thread_id();
    bool offThread = false;
    ScriptedAsker asker;
    std::vector<ITabView*> TabViews() override { return {}; }
    void OpenTemplate(int number, const std::wstring& path) override {
      std::lock_guard<std::mutex> hold(m);
      if (plat::thread_id() != gui) offThread = true;
      log.push_back(std::to_string(number) + " " + plat::to_utf8(path));
    }
    void OpenExternalURL(const std::wstring&) override { ADD_FAILURE() << "system browser"; }
    void OpenLocalFile(const std::wstring&) override { ADD_FAILURE() << "local file"; }
    Asker& RequestAsker() override { return asker; }
    bool ExternalURLSwitch() const override { return false; }
  } host;
  ZypmsgMgr ws(L"Investing");
  CTavrinApp::m_workspace.store = &ws;
  const DWORD previousMain = CWndApp_GetMainThreadId();
  CWndApp_SetMainThreadId(plat::thread_id());
  const UINT previousUrlMessage = g_uiWM_PostHtmlURL;
  g_uiWM_PostHtmlURL = appmsg::kReqBrowser;  // as the application sets it
  std::vector<UINT> others;
  auto sink = std::make_unique<CAppRequestSink>(plat::thread_id(), host, [&](const MSG& m) {
    if (plat::thread_id() != host.gui) host.offThread = true;
    others.push_back(m.message);
  });
  ASSERT_TRUE(sink->IsOpen());

  const auto store = static_cast<WPARAM>(storeid::Of(&ws));
  std::thread poster([&] {
    PostThreadMessage(CWndApp_GetMainThreadId(), appmsg::kReqChartOHLCvs, store, 42);
    CWndApp_PostHtmlURL(L"https://example.org/quote", 0);
    PostThreadMessage(CWndApp_GetMainThreadId(), WM_APP + 257, 0, 0);
  });
  poster.join();
  ASSERT_TRUE(PumpUntil([&] { return others.size() == 1; }));
  {
    std::lock_guard<std::mutex> hold(host.m);
    const std::string wsPath = std::to_string(static_cast<long long>(store));
    EXPECT_EQ((std::vector<std::string>{"3 " + wsPath + "|42", "6 https://example.org/quote"}), host.log);
  }
  EXPECT_EQ(std::vector<UINT>{WM_APP + 257}, others);
  EXPECT_FALSE(host.offThread) << "handled on the GUI thread";
  EXPECT_EQ(0u, sink->Drain()) << "nothing left queued";

  // queued and never drained: freed with the sink (the leak check sees the address)
  std::thread([] { CWndApp_PostHtmlURL(L"https://example.org/late", 0); }).join();
  sink.reset();
  PumpOnce();
  EXPECT_EQ(2u, host.log.size());
  CWndApp_SetMainThreadId(previousMain);
  g_uiWM_PostHtmlURL = previousUrlMessage;
  CTavrinApp::m_workspace.store = nullptr;
}

}  // namespace
