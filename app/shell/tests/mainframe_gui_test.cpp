// The main frame under a display: ribbon, docked panes and status bar; items swapped to it with
// 0x9FFF from a pump thread run on the GUI thread; closing with a workspace runs Exit; the output
// pane shows reported events; the properties pane's page buttons follow their addresses.
#include <glib.h>
#include <wx/artprov.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/docview.h>
#include <wx/menu.h>
#include <wx/ribbon/art.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#include <wx/imaglist.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/treectrl.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/shell/activetabs.h"
#include "app/shell/activeviews.h"
#include "app/shell/commandregistry.h"
#include "app/shell/tavrinwx.h"
#include "app/shell/gridpropsview.h"
#include "app/program/framepanes.h"
#include "app/program/programrows.h"
#include "app/shell/mainframe.h"
#include "app/shell/outputwnd.h"
#include "app/shell/panetoolbars.h"
#include "app/shell/tests/fixture.h"
#include "app/workspace/wschartsview.h"
#include "app/charts/tabcommands.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "platform/testing/wxtest.h"
#include "platform/text.h"
#include "platform/ui/icons.h"
#include "uicontrols/props/propsmodel.h"
#include "uicontrols/props/zypropertieswnd.h"

using namespace shelltest;

// The features' rows, added as the program's start adds them: the ribbon, the tab pop-ups and the
// keys below are the whole program's.
const bool kProgramRows = (AddProgramRows(), true);

namespace {

// Records the thread each notice runs on; a notice that arrives off the GUI thread is swapped to
// the main frame's window.
class SwapProbe : public ZypeerTarget {
 public:
  explicit SwapProbe(HWND frame) : m_frame(frame) {}
  int On_ZypeerSnc(unsigned int, unsigned short code, std::uint64_t, std::int64_t, void*, ZYP_SNKHANDLERINFO*) override {
    if (code != 77) return 0;
    if (!ZypeerContext(GetZypmsgUiThread())) {
      ++swaps;
      return ZypeerContextSwap(m_frame, kZypmsgSwapMessage);
    }
    ran = plat::thread_id();
    return 1;
  }
  std::atomic<int> swaps{0};
  std::atomic<std::uint32_t> ran{0};

 private:
  HWND m_frame;
};

class MainFrameGui : public ::testing::Test {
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
  TempFolder dir;
};

TEST_F(MainFrameGui, StartsWithRibbonPanesAndStatusBar) {
  ASSERT_NE(nullptr, frame->GetRibbon());
  // The standing pages show; the context pages exist hidden.
  std::vector<wxString> shown;
  for (size_t i = 0; i < frame->GetRibbon()->GetPageCount(); ++i)
    if (frame->GetRibbon()->IsPageShown(i)) shown.push_back(frame->GetRibbon()->GetPage(i)->GetLabel());
  EXPECT_EQ((std::vector<wxString>{"File", "Home", "View", "Help"}), shown);
  // a label reads as written: the command table's "Point && Figure" shows one ampersand
  for (size_t i = 0; i < frame->GetRibbon()->GetPageCount(); ++i)
    EXPECT_FALSE(frame->GetRibbon()->GetPage(i)->GetLabel().Contains("&&")) << frame->GetRibbon()->GetPage(i)->GetLabel();
  // the script editor's category has no page
  frame->ShowContextCategory(framecmd::kCtxScriptEditor, true);
  EXPECT_FALSE(frame->IsContextCategoryShown(framecmd::kCtxScriptEditor));
  for (UINT ctx : {framecmd::kCtxChartOHLCvs, framecmd::kCtxChartPFigure, framecmd::kCtxPortfolio,
                   framecmd::kCtxModelling, framecmd::kCtxScriptScan}) {
    EXPECT_FALSE(frame->IsContextCategoryShown(ctx));
    frame->ShowContextCategory(ctx, true);
    EXPECT_TRUE(frame->IsContextCategoryShown(ctx));
    frame->ShowContextCategory(ctx, false);
  }
  EXPECT_FALSE(frame->IsPaneShown(COutputWnd::kPaneId));  // hidden at start
  EXPECT_TRUE(frame->IsPaneShown(CWSChartsView::kPaneId));
  EXPECT_TRUE(frame->IsPaneShown(CWSGridPropsView::kPaneId));
  EXPECT_EQ(frame->GetAuiManager().GetPane(frame->GetWorkspaceView()->PaneWindow()).dock_direction, wxAUI_DOCK_LEFT);
  EXPECT_EQ(frame->GetAuiManager().GetPane(frame->GetPropertiesWnd()).dock_direction, wxAUI_DOCK_RIGHT);
  EXPECT_EQ(frame->GetAuiManager().GetPane(frame->GetOutputWnd()).dock_direction, wxAUI_DOCK_BOTTOM);
  ASSERT_NE(nullptr, frame->GetStatusBar());
  EXPECT_EQ(4, frame->GetStatusBar()->GetFieldsCount());
  // Command 149 toggles the output pane; its check mark follows.
  wxCommandEvent toggle(wxEVT_MENU, shellcmd::ID_VIEW_OUTPUTWND);
  frame->ProcessWindowEvent(toggle);
  EXPECT_TRUE(frame->IsPaneShown(COutputWnd::kPaneId));
  wxUpdateUIEvent check(shellcmd::ID_VIEW_OUTPUTWND);
  frame->ProcessWindowEvent(check);
  EXPECT_TRUE(check.GetChecked());
  // A command of the table that nothing carries yet is disabled.
  wxUpdateUIEvent none(shellcmd::ID_FILE_NEW_QVSTORE);
  frame->ProcessWindowEvent(none);
  EXPECT_TRUE(none.GetSetEnabled());
  EXPECT_FALSE(none.GetEnabled());
}

TEST_F(MainFrameGui, HubIsInProcessOnly) {
  EXPECT_NE(0u, frame->GetHubID());
  EXPECT_NE(0u, frame->GetPumpId());
  EXPECT_STREQ(L"MFC", frame->GetZypaddrHub());
  EXPECT_EQ(0, GetZypmsgHubConCount(frame->GetHubID()));  // no listener, link or transport
  // The workspace pane is offered messages after the frame's own targets.
  EXPECT_EQ(static_cast<short>(-127), frame->GetWorkspaceView()->PaneTarget()->GetOrder());
}

TEST_F(MainFrameGui, SwappedItemRunsOnTheGuiThread) {
  SwapProbe probe(frame->GetSafeHwnd());
  frame->RegisterTarget(&probe, 1);
  const std::uint32_t sink = frame->CreateTargetSink(L"Probe_Sink");
  ASSERT_NE(0u, sink);
  ASSERT_NE(0, probe.RegisterWithTargetSink(sink, 77));
  std::thread poster([&] {
    CreateZypmsgPump(frame->GetHubID(), L"Worker", nullptr);
    PostZypmsgSink(sink, 77, nullptr, 1, 2);
    CloseZypmsgPump();
  });
  poster.join();
  EXPECT_TRUE(PumpUntil([&] { return probe.ran.load() != 0; }));  // the wx loop drains the pump by itself
  EXPECT_EQ(plat::thread_id(), probe.ran.load());
  EXPECT_EQ(1, probe.swaps.load());
  frame->RemoveTarget(&probe);
  ZypmsgForgetTarget(&probe);
}

TEST_F(MainFrameGui, CloseWithAWorkspaceRunsExit) {
  static int exits;
  exits = 0;
  // the application's Exit in this test: a count on the frame
  ASSERT_TRUE(cmdreg::Handle(cmdreg::Scope::Frame, shellcmd::ID_APP_EXIT_CMD,
                             cmdreg::Handler::Of<CMainFrame>(&CMainFrame::Main, [](CMainFrame&, UINT) { ++exits; })));
  CTavrinApp::m_workspace.store = new ZypmsgMgr(L"Open");
  EXPECT_FALSE(frame->Close(false));  // vetoed: Exit decides
  EXPECT_TRUE(PumpUntil([&] { return exits == 1; }));
  EXPECT_TRUE(frame->IsShown());
  delete CTavrinApp::m_workspace.store;
  CTavrinApp::m_workspace.store = nullptr;
  bool destroyed = false;
  frame->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& e) {
    e.Skip();
    destroyed = destroyed || e.GetEventObject() == frame;
  });
  EXPECT_TRUE(frame->Close(false));  // without a workspace: closes at once
  EXPECT_TRUE(PumpUntil([&] { return destroyed; }));
  EXPECT_EQ(1, exits);
  frame = nullptr;
  cmdreg::Handle(cmdreg::Scope::Frame, shellcmd::ID_APP_EXIT_CMD, {});
}

// The properties pane, showing an item's properties (its sink made in the frame's hub), goes with
// the frame without an error: the hub it closes its sink in was once closed before it.
TEST_F(MainFrameGui, ClosingWithPropertiesShownReportsNoError) {
  static std::vector<std::wstring> errors;
  errors.clear();
  constexpr int kListener = 71301;
  Zypevent::Register4Zypevents(
      kListener,
      [](int, void*, Zypevent* e) {
        errors.push_back(e->Format());
        e->Cancel(false);
        return 0;
      },
      1u << Zypevent::kError, nullptr);
  SafeZypropsConfig shown;
  ASSERT_NE(nullptr, shown.CreatePropList(frame->GetWorkspaceView()->PaneTarget(), zprops::NewGuid(), 3057));
  bool destroyed = false;
  frame->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& e) {
    e.Skip();
    destroyed = destroyed || e.GetEventObject() == frame;
  });
  EXPECT_TRUE(frame->Close(false));
  EXPECT_TRUE(PumpUntil([&] { return destroyed && wxTopLevelWindows.IsEmpty(); }));
  frame = nullptr;
  Zypevent::Unregister4Zypevents(kListener);
  for (const std::wstring& e : errors) ADD_FAILURE() << plat::to_utf8(e);
}

TEST_F(MainFrameGui, OutputPaneListsReportedEvents) {
  Zypevent::MakeEvent(Zypevent::kError)->Module_(L"Probe::Run")->HResult(5)->Message(L"went wrong")->Cancel();
  COutputWnd* out = frame->GetOutputWnd();
  EXPECT_TRUE(PumpUntil([&] { return out->EventsList()->GetCount() >= 3; }));
  ASSERT_EQ(3u, out->EventsList()->GetCount());
  EXPECT_NE(wxNOT_FOUND, out->EventsList()->GetString(0).Find("Probe::Run"));
  EXPECT_EQ("       HRESULT: [5] ", out->EventsList()->GetString(1));
  EXPECT_EQ(3u, out->DebugList()->GetCount());
  EXPECT_EQ("Monospace", COutputWnd::MapFaceName("Courier New"));
}

TEST_F(MainFrameGui, ClearAsksAndEmptiesOnlyItsOwnList) {
  COutputWnd* out = frame->GetOutputWnd();
  Zypevent::MakeEvent(Zypevent::kInfo)->Module_(L"Probe")->Cancel();
  ASSERT_TRUE(PumpUntil([&] { return out->EventsList()->GetCount() == 1; }));
  auto* debug = static_cast<COutputList*>(out->DebugList());
  asker.Push(AskAnswer::No);
  debug->OnEditClear();
  EXPECT_EQ(3u, debug->GetCount());
  asker.Push(AskAnswer::Yes);
  debug->OnEditClear();
  EXPECT_EQ(0u, debug->GetCount());
  EXPECT_EQ(1u, out->EventsList()->GetCount());
  EXPECT_EQ(3u, out->FindList()->GetCount());
  ASSERT_EQ(2u, asker.Asked().size());
  EXPECT_NE(std::wstring::npos, asker.Asked()[0].text.find(L"List size is managed at 500 entries."));
}

TEST_F(MainFrameGui, PropertiesPaneButtonsFollowTheirAddresses) {
  CWSGridPropsView* props = frame->GetPropertiesWnd();
  ASSERT_NE(nullptr, props->GetToolBar());
  auto enabled = [&](int id) {
    wxUpdateUIEvent e(id);
    e.SetEventObject(props->GetToolBar());
    props->GetEventHandler()->ProcessEvent(e);
    return e.GetEnabled();
  };
  EXPECT_FALSE(enabled(CWSGridPropsView::ID_PROPS_WIKI));
  EXPECT_FALSE(enabled(CWSGridPropsView::ID_PROPS_VIDEO));
  EXPECT_EQ(1, props->SetToolbarURLmap(L"YOUTUBE1", L"https://video.example/v"));
  EXPECT_FALSE(enabled(CWSGridPropsView::ID_PROPS_WIKI));
  EXPECT_TRUE(enabled(CWSGridPropsView::ID_PROPS_VIDEO));
  EXPECT_EQ(1, props->SetToolbarURLmap(L"WIKI", L"https://wiki.example/w"));
  EXPECT_EQ(L"https://wiki.example/w", props->WikiURL());
  EXPECT_EQ(0, props->SetToolbarURLmap(L"Home", L"https://x.example/"));  // the base's answer
  EXPECT_EQ(L"https://wiki.example/w", props->WikiURL());
  props->ClearToolbarMaps();
  EXPECT_FALSE(enabled(CWSGridPropsView::ID_PROPS_VIDEO));
}

TEST_F(MainFrameGui, PaneToolbarAsksItsOwnerNotTheFrame) {
  // Two panes with one command id: each toolbar shows its own owner's state.
  auto* ownerA = new wxPanel(frame);
  auto* ownerB = new wxPanel(frame);
  auto* bar = new CClassToolBar(frame);
  bar->SetOwnerPane(ownerA);
  bar->AddTool(146, "Sort", wxArtProvider::GetBitmap(wxART_LIST_VIEW, wxART_TOOLBAR, wxSize(16, 16)), "",
               wxITEM_CHECK);
  bar->AddTool(147, "Group", wxArtProvider::GetBitmap(wxART_LIST_VIEW, wxART_TOOLBAR, wxSize(16, 16)));
  bar->Realize();
  ownerA->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Check(true); }, 146);
  ownerB->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(false); }, 146);
  frame->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, 147);  // the frame's answer
  bar->UpdateWindowUI();
  EXPECT_TRUE(bar->GetToolState(146));
  EXPECT_TRUE(bar->GetToolEnabled(146));
  EXPECT_FALSE(bar->GetToolEnabled(147));  // no handler at the owner
  bar->SetOwnerPane(ownerB);
  bar->UpdateWindowUI();
  EXPECT_FALSE(bar->GetToolEnabled(146));
  std::unique_ptr<wxMenu> sort(CreateSortMenu("ModellingExplorer"));
  ASSERT_TRUE(sort);
  EXPECT_EQ(4u, sort->GetMenuItemCount());
  EXPECT_EQ(nullptr, CreateSortMenu("Other"));
}

// A command of the ribbon that nobody carries is disabled, and in every look a disabled button's
// label is drawn apart from an enabled one's.
TEST_F(MainFrameGui, RibbonButtonsWithoutAHandlerLookDisabled) {
  // the application carries the wizard; this frame alone does not
  ASSERT_NE(nullptr, shellcmd::Find(shellcmd::ID_HELP_WIZARD));
  wxUpdateUIEvent update(CommandWxId(shellcmd::ID_HELP_WIZARD));
  frame->ProcessWindowEvent(update);
  EXPECT_TRUE(update.GetSetEnabled() && !update.GetEnabled());
  for (UINT look : {205u, 208u, 210u, 211u, 215u, 216u, 219u}) {
    frame->OnAppLook(look);
    wxRibbonArtProvider* art = frame->GetRibbon()->GetArtProvider();
    EXPECT_NE(art->GetColour(wxRIBBON_ART_BUTTON_BAR_LABEL_COLOUR),
              art->GetColour(wxRIBBON_ART_BUTTON_BAR_LABEL_DISABLED_COLOUR))
        << look;
  }
  frame->OnAppLook(210);
}

wxRibbonPage* PageNamed(wxRibbonBar& ribbon, const wxString& name) {
  for (size_t i = 0; i < ribbon.GetPageCount(); ++i)
    if (ribbon.GetPage(i)->GetLabel() == name) return ribbon.GetPage(i);
  return nullptr;
}

std::vector<wxRibbonPanel*> PanelsOf(wxRibbonPage& page) {
  std::vector<wxRibbonPanel*> panels;
  for (wxWindow* child : page.GetChildren())
    if (auto* panel = wxDynamicCast(child, wxRibbonPanel)) panels.push_back(panel);
  return panels;
}

wxRibbonButtonBar* BarOf(wxWindow& panel) {
  for (wxWindow* c : panel.GetChildren())
    if (auto* bar = dynamic_cast<wxRibbonButtonBar*>(c)) return bar;
  return nullptr;
}

// A tab of a kind with no handlers of its own: a test binds what it watches.
struct StubTab : wxView, ITabView {
  explicit StubTab(TabViewKind k) : kind(k) {}
  TabViewKind kind;
  void OnDraw(wxDC*) override {}
  TabViewKind TabKind() const override { return kind; }
  bool TabHasDocument() const override { return false; }
  ZypmsgMgr* TabStore() const override { return nullptr; }
  std::int64_t TabItemPos() const override { return -1; }
  std::int64_t TabWorkspaceItemPos() const override { return -1; }
  void ActivateTab() override {}
  void CloseTab() override {}
};

// The rows of the ids, in their scopes, run on a stub tab of type T in front for the guard's life
// (the frame reaches a tab only through a row's handler); their own handlers come back after.
template <typename T>
class StubRows {
 public:
  StubRows(std::vector<std::pair<cmdreg::Scope, UINT>> rows, void (*run)(T&, UINT),
           void (*state)(T&, UINT, cmdreg::State&) = nullptr)
      : m_rows(std::move(rows)) {
    for (const auto& [scope, id] : m_rows) {
      const cmdreg::Row* r = cmdreg::Find(scope, id);
      EXPECT_NE(nullptr, r) << id;
      m_saved.push_back(r ? r->handler : cmdreg::Handler());
      cmdreg::Handle(scope, id, cmdreg::Handler::Of<T>(&activetabs::FrontOf<T>, run, state));
    }
  }
  ~StubRows() {
    for (std::size_t i = 0; i < m_rows.size(); ++i) cmdreg::Handle(m_rows[i].first, m_rows[i].second, m_saved[i]);
  }

 private:
  std::vector<std::pair<cmdreg::Scope, UINT>> m_rows;
  std::vector<cmdreg::Handler> m_saved;
};

// The transaction lists' context pages hold the four filters; they stay disabled until a list tab
// answers them, and a click goes to the active list tab of the page's kind.
TEST_F(MainFrameGui, TransactionListPagesHoldTheFilters) {
  struct ListTab : StubTab {
    int sells = 0;
    using StubTab::StubTab;
  };
  StubRows<ListTab> rows({{cmdreg::Scope::FolioTab, 40366}, {cmdreg::Scope::ModelTab, 40366}},
                         [](ListTab& t, UINT) { ++t.sells; },
                         [](ListTab&, UINT, cmdreg::State& s) { s.checked = true; });
  const std::pair<const char*, TabViewKind> pages[] = {{"Portfolio", TabViewKind::FolioTrans},
                                                       {"Modelling", TabViewKind::ModelTrans}};
  for (const auto& [name, kind] : pages) {
    SCOPED_TRACE(name);
    wxRibbonPage* page = PageNamed(*frame->GetRibbon(), name);
    ASSERT_NE(nullptr, page);
    const std::vector<wxRibbonPanel*> panels = PanelsOf(*page);
    ASSERT_EQ(1u, panels.size());
    EXPECT_EQ("Filters", panels[0]->GetLabel());
    wxRibbonButtonBar* bar = BarOf(*panels[0]);
    ASSERT_NE(nullptr, bar);
    std::vector<UINT> ids;
    for (size_t i = 0; i < bar->GetButtonCount(); ++i) ids.push_back(CommandFromWxId(bar->GetItemId(bar->GetItem(i))));
    EXPECT_EQ((std::vector<UINT>{40365, 40366, 40367, 40368}), ids);

    wxUpdateUIEvent idle(CommandWxId(40366));
    frame->ProcessWindowEvent(idle);
    EXPECT_TRUE(idle.GetSetEnabled() && !idle.GetEnabled());

    ListTab tab(kind);
    activetabs::PageChanged(&tab);
    wxRibbonButtonBarEvent click(wxEVT_RIBBONBUTTONBAR_CLICKED, CommandWxId(40366), bar, bar->GetItemById(CommandWxId(40366)));
    click.SetEventObject(bar);
    bar->ProcessWindowEvent(click);
    EXPECT_EQ(1, tab.sells);
    wxUpdateUIEvent answered(CommandWxId(40366));
    frame->ProcessWindowEvent(answered);
    EXPECT_TRUE(answered.GetEnabled());
    EXPECT_TRUE(answered.GetChecked());
    activetabs::TabClosed(&tab);
  }
}

// Every button and edit of the ribbon, every entry of the tab pop-up and every key is a place the
// command registry gives a row: a button added to the ribbon some other way fails here, and so
// does a row's place the ribbon lacks.
TEST_F(MainFrameGui, RibbonPopupAndKeysComeFromTheRegistry) {
  using Place = std::pair<std::wstring, UINT>;  // page, command
  std::multiset<Place> placed, shown;
  std::set<UINT> edits;
  for (const shellcmd::Command& c : shellcmd::Commands()) {
    ASSERT_NE(nullptr, c.row);
    if (c.menu) continue;  // an entry opens with its button
    if (c.kind == shellcmd::Kind::Edit) edits.insert(c.id);
    else placed.insert({c.page, c.id});
  }
  wxRibbonBar& ribbon = *frame->GetRibbon();
  for (size_t i = 0; i < ribbon.GetPageCount(); ++i)
    for (wxRibbonPanel* panel : PanelsOf(*ribbon.GetPage(i)))
      for (wxWindow* c : panel->GetChildren())
        if (auto* bar = dynamic_cast<wxRibbonButtonBar*>(c))
          for (size_t b = 0; b < bar->GetButtonCount(); ++b) {
            const int id = bar->GetItemId(bar->GetItem(b));
            shown.insert({ribbon.GetPage(i)->GetName().ToStdWstring(), CommandFromWxId(id)});
          }
  EXPECT_EQ(placed.size(), shown.size());
  for (const Place& p : shown)
    EXPECT_EQ(1u, placed.count(p)) << plat::to_utf8(p.first) << " " << p.second << ": a ribbon button of no registry row";
  for (const Place& p : placed)
    EXPECT_EQ(1u, shown.count(p)) << plat::to_utf8(p.first) << " " << p.second << ": not on the ribbon";
  for (UINT id : edits) EXPECT_NE(nullptr, frame->RibbonEdit(id)) << id;

  // a tab shown: its pop-up is the registry's pop-up rows; F5 runs the refresh of the tab's scope,
  // wherever the focus is (a data-set list's too)
  struct Tab : StubTab {
    int refreshes = 0;
    using StubTab::StubTab;
  };
  StubRows<Tab> rows({{cmdreg::Scope::ChartTab, charts::stackcmd::kRefresh}, {cmdreg::Scope::DataSetList, charts::stackcmd::kRefresh}},
                     [](Tab& t, UINT) { ++t.refreshes; });
  for (TabViewKind kind : {TabViewKind::ChartOHLCvs, TabViewKind::ChartPFigure, TabViewKind::ZURezavList}) {
    Tab tab(kind);
    activetabs::PageChanged(&tab);
    std::unique_ptr<wxMenu> menu(frame->CreateTabMenu());
    if (!menu) menu = std::make_unique<wxMenu>();  // fails below: no entries
    int entries = 0;
    for (wxMenuItem* item : menu->GetMenuItems()) {
      if (item->IsSeparator() || item->GetId() == wxID_NONE) continue;  // the menu's title
      const cmdreg::Row* r = cmdreg::FindFor(CommandFromWxId(item->GetId()), cmdreg::ScopeOf(kind));
      EXPECT_TRUE(r && r->tabPopup && wxString(r->tabPopup) == item->GetItemLabel())
          << item->GetId() << " " << item->GetItemLabel() << ": a pop-up entry of no registry row";
      ++entries;
    }
    // Close All, Others, Similar and Refresh; a data-set list's Configure and Import besides
    EXPECT_EQ(kind == TabViewKind::ZURezavList ? 6 : 4, entries) << static_cast<int>(kind);
    wxKeyEvent f5(wxEVT_CHAR_HOOK);
    f5.m_keyCode = WXK_F5;
    frame->GetOutputWnd()->GetEventHandler()->ProcessEvent(f5);
    EXPECT_EQ(1, tab.refreshes) << static_cast<int>(kind);
    wxKeyEvent ctrlF5(wxEVT_CHAR_HOOK);
    ctrlF5.m_keyCode = WXK_F5;
    ctrlF5.m_controlDown = true;
    frame->ProcessWindowEvent(ctrlF5);
    EXPECT_EQ(1, tab.refreshes);
    activetabs::TabClosed(&tab);
  }
  // no tab shown: F5 is no command
  wxKeyEvent f5(wxEVT_CHAR_HOOK);
  f5.m_keyCode = WXK_F5;
  EXPECT_FALSE(frame->ProcessWindowEvent(f5));
}

// A command keeps one id from wherever the user gives it: a ribbon button, an entry of a ribbon
// drop-down, an entry of the tab pop-up and a key reach the row's handler on the shown tab with
// the command read back from the wx id (CommandWxId) it came under.
TEST_F(MainFrameGui, EveryWayToACommandReachesTheTabUnderOneId) {
  struct Tab : StubTab {
    std::vector<UINT> got;  // the commands run
    Tab() : StubTab(TabViewKind::ChartOHLCvs) {}
  } tab;
  const UINT rsi = 32953;  // Add Chart's RSI
  StubRows<Tab> rows({{cmdreg::Scope::ChartTab, charts::stackcmd::kRefresh},
                      {cmdreg::Scope::PriceTab, charts::pricecmd::kPeriodFirst},
                      {cmdreg::Scope::PriceTab, rsi}},
                     [](Tab& t, UINT id) { t.got.push_back(id); });
  activetabs::PageChanged(&tab);
  // the page's button of a command
  auto button = [&](UINT id) {
    wxRibbonBar& ribbon = *frame->GetRibbon();
    for (size_t i = 0; i < ribbon.GetPageCount(); ++i)
      if (ribbon.GetPage(i)->GetName() == "Price Chart")
        for (wxRibbonPanel* panel : PanelsOf(*ribbon.GetPage(i)))
          for (wxWindow* c : panel->GetChildren())
            if (auto* bar = dynamic_cast<wxRibbonButtonBar*>(c))
              for (size_t b = 0; b < bar->GetButtonCount(); ++b)
                if (bar->GetItemId(bar->GetItem(b)) == CommandWxId(id)) {
                  wxRibbonButtonBarEvent click(wxEVT_RIBBONBUTTONBAR_CLICKED, CommandWxId(id), bar, bar->GetItem(b));
                  click.SetEventObject(bar);
                  return bar->GetEventHandler()->ProcessEvent(click);
                }
    return false;
  };
  // an entry of a drop-down, chosen: the menu runs it
  auto dropDown = [&](UINT button, UINT id) {
    std::unique_ptr<wxMenu> menu(frame->CreateRibbonMenu("Price Chart", button));
    wxMenuItem* item = menu->FindItem(CommandWxId(id));
    if (!item) return false;
    wxCommandEvent choose(wxEVT_MENU, item->GetId());
    choose.SetEventObject(menu.get());
    return menu->ProcessEvent(choose);
  };
  // an entry of the tab pop-up, chosen: the frame runs it as the pop-up hands it over
  auto tabPopup = [&](UINT id) {
    std::unique_ptr<wxMenu> menu(frame->CreateTabMenu());
    wxMenuItem* item = menu ? menu->FindItem(CommandWxId(id)) : nullptr;
    if (!item) return false;
    wxCommandEvent choose(wxEVT_MENU, item->GetId());
    return frame->ProcessWindowEvent(choose);
  };
  auto key = [&](int code) {
    wxKeyEvent press(wxEVT_CHAR_HOOK);
    press.m_keyCode = code;
    return frame->GetOutputWnd()->GetEventHandler()->ProcessEvent(press);
  };
  const struct {
    const char* way;
    std::function<bool()> give;
    UINT command;
  } cases[] = {
      {"ribbon button", [&] { return button(charts::stackcmd::kRefresh); }, charts::stackcmd::kRefresh},
      {"ribbon button", [&] { return button(charts::pricecmd::kPeriodFirst); }, charts::pricecmd::kPeriodFirst},
      {"drop-down entry", [&] { return dropDown(charts::pricecmd::kAddChart, rsi); }, rsi},
      {"tab pop-up entry", [&] { return tabPopup(charts::stackcmd::kRefresh); }, charts::stackcmd::kRefresh},
      {"key", [&] { return key(WXK_F5); }, charts::stackcmd::kRefresh},
  };
  for (const auto& c : cases) {
    tab.got.clear();
    EXPECT_TRUE(c.give()) << c.way << " " << c.command;
    PumpOnce();
    EXPECT_EQ(std::vector<UINT>{c.command}, tab.got) << c.way << " " << c.command;
  }
  activetabs::TabClosed(&tab);
}

// Whether two bitmaps hold the same picture (the art provider's default page, say).
bool SamePicture(const wxBitmap& a, const wxBitmap& b) {
  if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize()) return false;
  const wxImage x = a.ConvertToImage(), y = b.ConvertToImage();
  for (int py = 0; py < x.GetHeight(); ++py)
    for (int px = 0; px < x.GetWidth(); ++px) {
      const unsigned ax = x.HasAlpha() ? x.GetAlpha(px, py) : 255, ay = y.HasAlpha() ? y.GetAlpha(px, py) : 255;
      if (ax != ay) return false;
      if (ax && (x.GetRed(px, py) != y.GetRed(px, py) || x.GetGreen(px, py) != y.GetGreen(px, py) ||
                 x.GetBlue(px, py) != y.GetBlue(px, py)))
        return false;
    }
  return true;
}

// The pixels of a bitmap that are drawn (neither transparent nor white).
int Inked(const wxBitmap& bmp) {
  const wxImage img = bmp.ConvertToImage();
  int n = 0;
  for (int y = 0; y < img.GetHeight(); ++y)
    for (int x = 0; x < img.GetWidth(); ++x)
      if ((!img.HasAlpha() || img.GetAlpha(x, y) > 64) &&
          img.GetRed(x, y) + img.GetGreen(x, y) + img.GetBlue(x, y) < 3 * 230)
        ++n;
  return n;
}

// Every command offered on the ribbon has an icon of its own that resolves to a real picture, from
// the desktop's theme or our drawings, at both sizes; none is the art provider's default page. In a
// group no two commands share a picture unless they are one family (one prompt for several
// targets, as the application looks).
TEST_F(MainFrameGui, EveryRibbonCommandHasAnIconOfItsOwn) {
  std::vector<wxBitmap> defaults;
  for (int size : {16, 32})
    for (const wxArtID& id : {wxArtID(wxART_NORMAL_FILE), wxArtID(wxART_MISSING_IMAGE), wxArtID("vantelo-no-such-icon")})
      if (wxBitmap b = wxArtProvider::GetBitmap(id, wxART_TOOLBAR, wxSize(size, size)); b.IsOk()) defaults.push_back(b);
  std::map<std::tuple<std::wstring, std::wstring, std::string>, const cmdreg::Row*> taken;  // page, group, icon
  int checked = 0;
  for (const cmdreg::Row& r : cmdreg::Rows()) {
    if (r.ribbon.empty()) continue;
    SCOPED_TRACE(std::to_string(r.id) + " " + plat::to_utf8(r.caption));
    if (!r.icon) {
      ADD_FAILURE() << "no icon";
      continue;
    }
    EXPECT_NE(icons::From::None, icons::Source(r.icon)) << r.icon;
    for (int size : {16, 32}) {
      const wxBitmapBundle b = icons::Get(r.icon, size);
      if (!b.IsOk()) {
        ADD_FAILURE() << r.icon << " at " << size << ": no picture";
        continue;
      }
      const wxBitmap bmp = b.GetBitmap(wxSize(size, size));
      EXPECT_EQ(wxSize(size, size), bmp.GetSize()) << r.icon;
      EXPECT_TRUE(b.GetBitmap(wxSize(2 * size, 2 * size)).IsOk()) << r.icon << " on a high-density screen";
      for (const wxBitmap& d : defaults) EXPECT_FALSE(SamePicture(bmp, d)) << r.icon << ": the default picture";
      EXPECT_GT(Inked(bmp), size * size / 16) << r.icon << " at " << size << ": next to nothing drawn";
    }
    for (const cmdreg::RibbonPlace& place : r.ribbon) {
      if (place.menu) continue;  // an entry of a drop-down: shown in its menu, one of a family
      auto [it, fresh] = taken.emplace(std::tuple{std::wstring(place.page), std::wstring(place.group), std::string(r.icon)}, &r);
      if (!fresh && it->second->id != r.id) {
        EXPECT_EQ(it->second->prompt, r.prompt) << r.icon << " is also the icon of \"" << plat::to_utf8(it->second->caption)
                                                << "\" in " << plat::to_utf8(place.page) << " / " << plat::to_utf8(place.group);
      }
    }
    ++checked;
  }
  EXPECT_GT(checked, 100);
  // a name the theme answers has our drawing behind it, for a desktop whose theme lacks it
  const std::vector<std::string> own = icons::OwnNames();
  for (const cmdreg::Row& r : cmdreg::Rows()) {
    if (r.icon && icons::Source(r.icon) == icons::From::Theme) {
      EXPECT_NE(own.end(), std::find(own.begin(), own.end(), r.icon)) << r.icon << ": no drawing of our own";
    }
  }

  // the panes' toolbars and tree images: each a picture, none the default page
  std::function<void(wxWindow*)> panes = [&](wxWindow* w) {
    if (auto* bar = dynamic_cast<wxToolBar*>(w))
      for (size_t i = 0; i < bar->GetToolsCount(); ++i) {
        const wxToolBarToolBase* tool = bar->GetToolByPos(static_cast<int>(i));
        if (!tool->IsButton()) continue;
        SCOPED_TRACE("tool " + tool->GetLabel().ToStdString());
        const wxBitmap bmp = tool->GetNormalBitmap();
        EXPECT_TRUE(bmp.IsOk());
        for (const wxBitmap& d : defaults) EXPECT_FALSE(SamePicture(bmp, d)) << "the default picture";
        ++checked;
      }
    if (auto* tree = dynamic_cast<wxTreeCtrl*>(w); tree && tree->GetImageList())
      for (int i = 0; i < tree->GetImageList()->GetImageCount(); ++i) {
        const wxBitmap bmp = tree->GetImageList()->GetBitmap(i);
        EXPECT_TRUE(bmp.IsOk()) << "tree image " << i;
        for (const wxBitmap& d : defaults) EXPECT_FALSE(SamePicture(bmp, d)) << "tree image " << i << ": the default picture";
        ++checked;
      }
    for (wxWindow* c : w->GetChildren()) panes(c);
  };
  const int onRibbon = checked;
  panes(frame);
  EXPECT_GT(checked - onRibbon, 10) << "the panes' toolbars and trees were not found";

  if (const char* dir = std::getenv("VANTELO_SHOT_DIR"); dir && *dir) {
    // a sheet of every icon name we draw, as the program shows it (the theme's where it has one) at
    // 32 and 16 pixels and at 64 as a high-density screen gets it; then each ribbon page
    const std::vector<std::string> names = icons::OwnNames();
    const int cols = 10, cellW = 128, cellH = 72;
    wxBitmap sheet(cols * cellW, static_cast<int>((names.size() + cols - 1) / cols) * cellH, 24);
    {
      wxMemoryDC dc(sheet);
      dc.SetBackground(*wxWHITE_BRUSH);
      dc.Clear();
      for (size_t i = 0; i < names.size(); ++i) {
        const int x = static_cast<int>(i % cols) * cellW, y = static_cast<int>(i / cols) * cellH;
        // the 64-pixel bitmap says it is for a screen of twice the density: drawn as its pixels
        dc.DrawBitmap(wxBitmap(icons::Get(names[i], 32).GetBitmap(wxSize(64, 64)).ConvertToImage()), x + 4, y + 4, true);
        dc.DrawBitmap(icons::Get(names[i], 32).GetBitmap(wxSize(32, 32)), x + 72, y + 4, true);
        dc.DrawBitmap(icons::Get(names[i], 16).GetBitmap(wxSize(16, 16)), x + 108, y + 4, true);
      }
    }
    sheet.SaveFile(wxString(dir) + "/icons.png", wxBITMAP_TYPE_PNG);
    // Each page laid out whole (wider than the screen: taken in strips with the window moved left,
    // since a screen of 1600 pixels collapses most of a chart page's groups).
    wxRibbonBar& ribbon = *frame->GetRibbon();
    const int screen = wxDisplay().GetGeometry().width, wide = 3400;
    frame->SetSize(wxRect(0, 0, wide, 760));
    // the pictures show the buttons as a tab of their kind enables them, not greyed for want of one
    wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
    struct Restore {
      ~Restore() { wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_ALL); }
    } restore;  // the next tests see the buttons' states again, however this one ends
    for (UINT ctx : {framecmd::kCtxChartOHLCvs, framecmd::kCtxChartPFigure, framecmd::kCtxPortfolio,
                     framecmd::kCtxScriptScan})
      frame->ShowContextCategory(ctx, true);
    for (size_t i = 0; i < ribbon.GetPageCount(); ++i) {
      if (!ribbon.IsPageShown(i)) continue;
      ribbon.SetActivePage(i);
      int right = 0;
      for (wxRibbonPanel* panel : PanelsOf(*ribbon.GetPage(i))) {
        right = std::max(right, panel->GetScreenRect().GetRight() - ribbon.GetScreenRect().x + 4);
        for (wxWindow* c : panel->GetChildren())
          if (auto* bar = dynamic_cast<wxRibbonButtonBar*>(c))
            for (size_t b = 0; b < bar->GetButtonCount(); ++b) bar->EnableButton(bar->GetItemId(bar->GetItem(b)), true);
      }
      right = std::clamp(right, 400, wide);
      wxString name = wxString(plat::to_lower(ribbon.GetPage(i)->GetLabel().ToStdWstring()));
      name.Replace("&&", "");
      name.Replace("&", "");
      name.Replace(" ", "-");
      name.Replace("--", "-");
      const std::string file = std::string(dir) + "/ribbon-page-" + name.ToStdString() + ".png";
      wxImage whole;
      for (int x0 = 0; x0 < right; x0 += screen) {
        frame->Move(-x0, 0);
        PumpUntil([] { return false; }, 300);
        const wxRect r = ribbon.GetScreenRect();
        const int w = std::min(screen, right - x0);
        const std::string crop = std::to_string(w) + "x" + std::to_string(r.height) + "+0+" + std::to_string(r.y);
        ASSERT_EQ(0, std::system(("import -window root -crop " + crop + " '" + file + "'").c_str()));
        wxImage strip(file, wxBITMAP_TYPE_PNG);
        ASSERT_TRUE(strip.IsOk());
        if (!whole.IsOk()) whole.Create(right, strip.GetHeight());
        whole.Paste(strip, x0, 0);
      }
      whole.SaveFile(file, wxBITMAP_TYPE_PNG);
      frame->Move(0, 0);
    }
  }
}

// Whether a panel on screen can be used: collapsed to its icon, or each of its controls shown
// whole inside it and each button of its bars inside its bar (an empty box with a label is not).
::testing::AssertionResult PanelUsable(wxRibbonPanel& panel) {
  if (panel.IsMinimised()) {
    if (!panel.GetMinimisedIcon().IsOk()) return ::testing::AssertionFailure() << "collapsed without an icon";
    return ::testing::AssertionSuccess();
  }
  const wxRect inside(panel.GetClientSize());
  int shown = 0;
  for (wxWindow* c : panel.GetChildren()) {
    auto* bar = dynamic_cast<wxRibbonButtonBar*>(c);
    if (bar && bar->GetButtonCount() == 0) continue;  // a panel of edits hides its empty bar
    if (!c->IsShown()) return ::testing::AssertionFailure() << "a control is hidden in an open panel";
    if (!inside.Contains(c->GetRect()))
      return ::testing::AssertionFailure() << "a control runs out of the panel: " << c->GetRect().x << ","
                                           << c->GetRect().y << " " << c->GetRect().width << "x"
                                           << c->GetRect().height << " in " << inside.width << "x" << inside.height;
    ++shown;
    if (!bar) continue;
    const wxRect area(bar->GetSize());
    for (size_t i = 0; i < bar->GetButtonCount(); ++i) {
      const wxRect r = bar->GetItemRect(bar->GetItemId(bar->GetItem(i)));
      if (r.IsEmpty() || !area.Contains(r))
        return ::testing::AssertionFailure() << "button " << i << " is not inside its bar (" << r.x << "," << r.y
                                             << " " << r.width << "x" << r.height << " in " << area.width << "x"
                                             << area.height << ")";
    }
  }
  if (shown == 0) return ::testing::AssertionFailure() << "an open panel shows nothing";
  return ::testing::AssertionSuccess();
}

// At any width each panel of each page shows its buttons or collapses to an icon that opens them,
// rather than an empty box with a label.
TEST_F(MainFrameGui, CollapsedRibbonPanelsShowAnIconAndOpen) {
  wxRibbonBar& ribbon = *frame->GetRibbon();
  frame->ShowContextCategory(framecmd::kCtxChartOHLCvs, true);
  auto shot = [](const char* name) {
    if (const char* dir = std::getenv("VANTELO_SHOT_DIR"); dir && *dir) {
      EXPECT_EQ(0, std::system((std::string("import -window root '") + dir + "/" + name + "'").c_str()));
    }
  };
  int collapsed = 0;
  bool openShot = false;
  for (const int width : {1920, 1400, 1110, 800}) {
    frame->SetSize(wxSize(width, 760));
    for (size_t i = 0; i < ribbon.GetPageCount(); ++i) {
      if (!ribbon.IsPageShown(i)) continue;
      wxRibbonPage* page = ribbon.GetPage(i);
      ribbon.SetActivePage(page);
      PumpUntil([] { return false; }, 100);
      const bool chart = page->GetLabel() == "Price Chart";
      if (chart && width == 1110) shot("ribbon-narrow.png");
      if (chart && width == 1920) shot("ribbon-wide.png");
      for (wxRibbonPanel* panel : PanelsOf(*page)) {
        SCOPED_TRACE(std::to_string(width) + " " + page->GetLabel().ToStdString() + " / " +
                     panel->GetLabel().ToStdString());
        EXPECT_TRUE(panel->GetMinimisedIcon().IsOk());
        EXPECT_TRUE(panel->IsShownOnScreen());
        EXPECT_TRUE(PanelUsable(*panel));
        if (!panel->IsMinimised()) continue;
        ++collapsed;
        ASSERT_TRUE(panel->ShowExpanded());
        wxRibbonPanel* open = panel->GetExpandedPanel();
        ASSERT_NE(nullptr, open);
        // the opened panel offers something: buttons, or the edit boxes of a panel of edits
        size_t offered = 0;
        for (wxWindow* c : open->GetChildren()) {
          auto* bar = dynamic_cast<wxRibbonButtonBar*>(c);
          offered += bar ? bar->GetButtonCount() : (c->IsShown() ? 1 : 0);
        }
        EXPECT_GT(offered, 0u);
        PumpUntil([] { return false; }, 50);
        EXPECT_TRUE(PanelUsable(*open)) << "opened";
        if (chart && width == 1110 && !openShot) {
          openShot = true;
          PumpUntil([] { return false; }, 1000);  // the popup paints late on a loaded machine
          shot("ribbon-narrow-open.png");
        }
        panel->HideExpanded();
      }
    }
  }
  EXPECT_GT(collapsed, 0) << "every page fits: no width is narrow enough to test";
}

// The properties pane comes up without GTK's complaints (its description box was once laid out
// at a negative width on the grid's first size event, warned at every start).
TEST_F(MainFrameGui, PropertiesPaneStartsWithoutGtkWarnings) {
  static int complaints = 0;
  complaints = 0;
  const guint handler = g_log_set_handler(
      "Gtk", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
      [](const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
        ++complaints;
        ADD_FAILURE() << message;
      },
      nullptr);
  auto* top = new wxFrame(nullptr, wxID_ANY, "Properties", wxDefaultPosition, wxSize(300, 500));
  auto* props = new CWSGridPropsView;
  ASSERT_TRUE(props->Create(top));
  top->Show();
  PumpUntil([] { return false; }, 300);
  top->SetSize(wxSize(320, 640));
  PumpUntil([] { return false; }, 300);
  top->Destroy();
  PumpUntil([&] { return wxTopLevelWindows.GetCount() == 1; });
  g_log_remove_handler("Gtk", handler);
  EXPECT_EQ(0, complaints);
}

}  // namespace
