// The frame's command decisions and the first-run check.
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>

#include <wx/defs.h>

#include "app/shell/childframes.h"
#include "app/shell/commandregistry.h"
#include "app/shell/commands.h"
#include "app/shell/firstrun.h"
#include "app/shell/framecommands.h"
#include "app/shell/tests/fixture.h"
#include "app/shell/webtab.h"
#include "charts/controls/panecatalog.h"
#include "platform/text.h"
#include "uihelpers/apphelpers.h"

using namespace shelltest;
using namespace framecmd;

namespace {

struct KindTab : ITabView {
  KindTab(TabViewKind k, std::string n) : kind(k), name(std::move(n)) {}
  TabViewKind kind;
  std::string name;
  TabViewKind TabKind() const override { return kind; }
  bool TabHasDocument() const override { return true; }
  ZypmsgMgr* TabStore() const override { return nullptr; }
  std::int64_t TabItemPos() const override { return 0; }
  std::int64_t TabWorkspaceItemPos() const override { return -1; }
  void ActivateTab() override {}
  void CloseTab() override {}
};

TEST(FrameCommands, ContextCategoriesByActiveKind) {
  using A = ContextDecision;
  ActiveKinds none;
  ActiveKinds all{true, true, true, true, true, true};
  struct Case {
    UINT category;
    LPARAM l;
    bool active;
    A::Action want;
    bool picker;
  };
  const Case cases[] = {
      {kCtxChartOHLCvs, 1, true, A::Show, false},   {kCtxChartOHLCvs, 1, false, A::Ignore, false},
      {kCtxChartOHLCvs, 0, true, A::Hide, false},   {kCtxChartOHLCvs, -1, false, A::Hide, false},
      {kCtxChartPFigure, 1, true, A::Show, false},  {kCtxChartPFigure, 1, false, A::Ignore, false},
      {kCtxPortfolio, 1, true, A::Show, false},     {kCtxPortfolio, 1, false, A::Ignore, false},
      {kCtxModelling, 1, true, A::Show, false},     {kCtxModelling, 0, false, A::Hide, false},
      {kCtxScriptEditor, 1, false, A::Show, false}, {kCtxScriptEditor, 0, false, A::Ignore, false},
      {kCtxScriptEditor, 0, true, A::Hide, false},  {kCtxScriptScan, 1, true, A::Show, true},
      {kCtxScriptScan, 1, false, A::Ignore, false}, {kCtxScriptScan, 0, true, A::Hide, false},
      {32933, 1, true, A::Ignore, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.category << " l=" << c.l << " active=" << c.active);
    // only the category's own pointer counts
    ActiveKinds only = none;
    switch (c.category) {
      case kCtxChartOHLCvs: only.chartOHLCvs = c.active; break;
      case kCtxChartPFigure: only.chartPFigure = c.active; break;
      case kCtxPortfolio: only.folioList = c.active; break;
      case kCtxModelling: only.modelTrans = c.active; break;
      case kCtxScriptEditor: only.scriptPython = c.active; break;
      case kCtxScriptScan: only.advisorScan = c.active; break;
    }
    const ContextDecision d = DecideContextCategory(c.category, c.l, c.active ? only : none);
    EXPECT_EQ(c.want, d.action);
    EXPECT_EQ(c.picker, d.installDatePicker);
    // another kind's pointer never shows this category
    if (!c.active && c.category != kCtxScriptEditor) {
      ActiveKinds others = all;
      switch (c.category) {
        case kCtxChartOHLCvs: others.chartOHLCvs = false; break;
        case kCtxChartPFigure: others.chartPFigure = false; break;
        case kCtxPortfolio: others.folioList = false; break;
        case kCtxModelling: others.modelTrans = false; break;
        case kCtxScriptScan: others.advisorScan = false; break;
      }
      EXPECT_EQ(c.want, DecideContextCategory(c.category, c.l, others).action);
    }
  }
}

TEST(FrameCommands, LooksKeepTheOffice2007StyleInForce) {
  struct Case {
    UINT id;
    int inForce;
    AppLook::Manager manager;
    int style;
    bool smart, win7;
  };
  const Case cases[] = {
      {205, 1, AppLook::Base, 1, false, false},       {206, 1, AppLook::OfficeXP, 1, false, false},
      {207, 1, AppLook::Windows, 1, false, false},    {208, 1, AppLook::Office2003, 1, true, false},
      {210, 1, AppLook::VS2008, 1, true, false},      {215, 1, AppLook::Office2007, 0, true, false},
      {216, 0, AppLook::Office2007, 1, true, false},  {217, 0, AppLook::Office2007, 3, true, false},
      {218, 0, AppLook::Office2007, 2, true, false},  {219, 2, AppLook::Windows7, 2, true, true},
      {211, 3, AppLook::Office2007, 3, true, false},  {214, 2, AppLook::Office2007, 2, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const AppLook l = ChooseAppLook(c.id, c.inForce);
    EXPECT_EQ(c.manager, l.manager);
    EXPECT_EQ(c.style, l.office2007Style);
    EXPECT_EQ(c.smart, l.smartDocking);
    EXPECT_EQ(c.win7, l.ribbonWindows7);
  }
}

TEST(FrameCommands, NewsFeedTextIsTheDomainCutToSeven) {
  EXPECT_EQ(L"markets", NewsFeedButtonText(L"https://www.marketscreener.com/news"));
  EXPECT_EQ(L"abc", NewsFeedButtonText(L"https://www.abc.com/x"));
  EXPECT_EQ(L"Reuters", NewsFeedButtonText(L"https://www.reuters.com/markets"));
  EXPECT_EQ(L"", NewsFeedButtonText(L""));
}

TEST(FrameCommands, ClosingGroupsByClass) {
  KindTab a(TabViewKind::ChartOHLCvs, "a"), b(TabViewKind::ChartOHLCvs, "b"), p(TabViewKind::ChartPFigure, "p"),
      d(TabViewKind::FolioDivns, "d"), d2(TabViewKind::FolioDivns, "d2"), w(TabViewKind::WebView2, "w"),
      w2(TabViewKind::WebView2, "w2"), i(TabViewKind::IndexDSetList, "i"), l(TabViewKind::ZURezavList, "l");
  const std::vector<ITabView*> views = {&a, &p, &d, &w, &b, &d2, &i, &w2, &l};
  auto names = [](const std::vector<ITabView*>& v) {
    std::string s;
    for (ITabView* t : v) s += static_cast<KindTab*>(t)->name + " ";
    return s;
  };
  EXPECT_EQ("b a ", names(ViewsToClose(33241, views, &a)));
  EXPECT_EQ("d ", names(ViewsToClose(33241, views, &d)));      // dividend lists are never closed as a group
  EXPECT_EQ("i ", names(ViewsToClose(33241, views, &i)));
  EXPECT_EQ("w2 w ", names(ViewsToClose(33241, views, &w)));
  EXPECT_EQ("", names(ViewsToClose(33241, views, nullptr)));
  EXPECT_EQ("a p w b d2 i w2 l ", names(ViewsToClose(33138, views, &d)));
  EXPECT_EQ("a p d w b d2 i w2 l ", names(ViewsToClose(33137, views, &d)));
  EXPECT_EQ("w w2 ", names(ViewsToClose(appmsg::kCloseBrowserTabs, views, &a)));
}

TEST(FrameCommands, ReleaseNotesPathAndExternalSwitch) {
  EXPECT_EQ(L"/opt/vantelo/share/doc/vantelo/Readme.txt", ReleaseNotesPath(L"/opt/vantelo/bin/"));
  EXPECT_EQ(L"/a/bin/b/share/doc/vantelo/Readme.txt", ReleaseNotesPath(L"/a/bin/b/bin"));
  EXPECT_EQ(L"", ReleaseNotesPath(L"/usr/lib/vantelo/"));
  EXPECT_EQ(L"", ReleaseNotesPath(L"/x/binary/"));
  // the build puts the notes where the program beside this test will look
  const std::wstring notes = ReleaseNotesPath(CWinApp_ModuleFolderPath());
  ASSERT_FALSE(notes.empty());
  std::ifstream in(plat::to_utf8(notes));
  std::string first;
  ASSERT_TRUE(std::getline(in, first)) << plat::to_utf8(notes);
  // the notes' heading names the version the About box shows
  EXPECT_EQ(plat::to_utf8(CTavrinApp::AboutVersionText()) + " - release notes", first);

  TempFolder dir;
  MakeStore(dir / "c.Zypconfig", {});
  std::unique_ptr<ZypmsgMgr> config(ZypmsgMgr::Factory(dir / "c.Zypconfig", 0));
  ASSERT_TRUE(config);
  g_bExternalURL = 0;
  EXPECT_EQ(1, ToggleExternalURL(config.get()));
  EXPECT_NE(0, QevmsgField(QevmsgField(config->SelectObject(L"Home")).SelectObject(L"ExternalURL")).c_int());
  EXPECT_EQ(0, ToggleExternalURL(config.get()));
  EXPECT_EQ(0, QevmsgField(QevmsgField(config->SelectObject(L"Home")).SelectObject(L"ExternalURL")).c_int());
  EXPECT_EQ(1, ToggleExternalURL(nullptr));
  g_bExternalURL = 0;
}

// The wizard as the check sees it; on completion it "installs" a workspace when given one.
struct FakeWizard : CStartupWizard {
  bool standard = true;
  int runs = 0;
  std::wstring installs;
  bool IsStandardSetup() override { return standard; }
  bool DoModal() override {
    ++runs;
    if (!installs.empty()) g_strWorkspaceCopied = installs;
    return true;
  }
};

class FirstRun : public ShellTest {
 protected:
  void TearDown() override {
    g_strWorkspaceCopied.clear();
    ShellTest::TearDown();
  }
};

TEST_F(FirstRun, DecisionTable) {
  enum Stored { Missing, Text, Number };
  struct Case {
    const char* name;
    Stored stored;
    const wchar_t* text;
    bool standard;
    int result, wizardRuns, infoBoxes;
    std::wstring after;  // "" for no value
    bool error;
  };
  const std::vector<Case> cases = {
      {"no Version", Missing, L"", true, 1, 1, 0, L"3.004.00", false},
      {"empty Version", Text, L"", true, 1, 1, 0, L"3.004.00", false},
      {"equal", Text, L"3.004.00", true, 1, 0, 0, L"3.004.00", false},
      {"newer ran before", Text, L"3.010.00", true, 1, 0, 1, L"3.004.00", false},
      {"older ran before", Text, L"3.003.99", true, 1, 1, 0, L"3.004.00", false},
      {"a number", Number, L"", true, 1, 0, 0, L"#", true},
      {"not the installed layout", Text, L"3.003.99", false, 0, 0, 0, L"3.003.99", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / "Settings.Zypconfig";
    fs::remove(path);
    auto settings = CAppSettings::Open(path);
    ASSERT_TRUE(settings);
    if (c.stored == Text) settings->Store()->DeclareItem(L"Version").SetData(QevmsgData(std::wstring(c.text)));
    if (c.stored == Number) settings->Store()->DeclareItem(L"Version").SetData(QevmsgData(std::int32_t(3004)));
    CSettingsVersionValue value(*settings);
    FakeWizard wizard;
    wizard.standard = c.standard;
    ScriptedAsker asker;
    for (int i = 0; i < c.infoBoxes; ++i) asker.Push(AskAnswer::OK);
    RecordingHost host;
    EventLog events;
    EXPECT_EQ(c.result, OnStartupWizard4User(value, wizard, asker, host));
    EXPECT_EQ(c.wizardRuns, wizard.runs);
    ASSERT_EQ(static_cast<std::size_t>(c.infoBoxes), asker.Asked().size());
    if (c.infoBoxes) {
      EXPECT_EQ(L"Setup Wizard", asker.Asked()[0].caption);
      EXPECT_EQ(0u, asker.Asked()[0].text.find(L"Previously installed version 3.010.00 later than this\nrecently "
                                               L"installed version 3.004.00 encountered."));
    }
    EXPECT_EQ(c.error, events.Has(L"Failed to read the Vantelo version setting"));
    if (c.error) {
      EXPECT_TRUE(events.Has(L"13"));
    }
    QevmsgObject v = settings->Store()->SelectObject(L"Version");
    ASSERT_FALSE(v.IsVoid());
    if (c.after == L"#") EXPECT_EQ(3004, QevmsgField(v).c_int());
    else EXPECT_EQ(c.after, std::wstring(QevmsgField(v).c_wstr()));
    if (c.result == 1 && !c.error) {  // written to the file, not only in memory
      std::unique_ptr<ZypmsgMgr> again(ZypmsgMgr::Factory(path, 0));
      ASSERT_TRUE(again);
      EXPECT_EQ(c.after, std::wstring(QevmsgField(again->SelectObject(L"Version")).c_wstr()));
    }
  }
}

// A settings file that cannot be read is no sign of a first start: the wizard stays away.
TEST_F(FirstRun, AnUnreadableSettingsFileIsNoFirstStart) {
  const fs::path path = dir / "Settings.Zypconfig";
  fs::remove_all(path);
  fs::create_directory(path);
  EventLog events;
  auto settings = CAppSettings::Open(path);
  ASSERT_TRUE(settings);
  CSettingsVersionValue value(*settings);
  FakeWizard wizard;
  wizard.standard = true;
  ScriptedAsker asker;
  RecordingHost host;
  OnStartupWizard4User(value, wizard, asker, host);
  EXPECT_EQ(0, wizard.runs);
  EXPECT_TRUE(fs::is_directory(path)) << "left as it is";
  fs::remove_all(path);
}

TEST_F(FirstRun, CompletedWizardOpensTheInstalledWorkspaceOnlyWhenNoneIsOpen) {
  const fs::path installed = dir / "Sample.Kelmws";
  const fs::path open = dir / "Mine.Kelmws";
  MakeStore(installed, {L"$Kelmws"});
  MakeStore(open, {L"$Kelmws"});
  for (bool oneOpen : {false, true}) {
    SCOPED_TRACE(oneOpen);
    CTavrinApp::ResetForTests();
    g_strWorkspaceCopied.clear();
    if (oneOpen) CTavrinApp::m_pWSpaceMgr = ZypmsgMgr::Factory(open, 0);
    EXPECT_EQ(!oneOpen, IsStartupWizardEnabled());
    FakeWizard wizard;
    wizard.installs = W(installed);
    RecordingHost host;
    RunStartupWizard(wizard, host);
    ASSERT_NE(nullptr, CTavrinApp::m_pWSpaceMgr);
    EXPECT_EQ(W(oneOpen ? open : installed), CTavrinApp::m_pWSpaceMgr->GetFilename());
  }
  // the wizard's set-up check: a program folder without the samples beside it is no standard setup
  EXPECT_FALSE(CWizardStartup(nullptr, L"/opt/vantelo/bin/").IsStandardSetup());
}

}  // namespace

namespace {

struct FakeScanner : IScanFrameSource {
  unsigned flags = 0;
  unsigned RunFlags() const override { return flags; }
  void SetRunFlags(unsigned f) override { flags = f; }
  int SelectedCount() const override { return 3; }
  int ScannedCount() const override { return 120; }
  std::wstring StatusText() const override { return L"Scanning ASX"; }
};

TEST(ChildFrames, ScannerRefusesToCloseWhileRunningAndAsksToStop) {
  FakeScanner s;
  EXPECT_TRUE(childframe::ScanFrameMayClose(&s));
  EXPECT_EQ(0u, s.flags);
  s.flags = 0x2 | 0x1;
  EXPECT_FALSE(childframe::ScanFrameMayClose(&s));
  EXPECT_EQ(0x23u, s.flags);
  s.flags = 0x20;  // stopped since
  EXPECT_TRUE(childframe::ScanFrameMayClose(&s));
  EXPECT_TRUE(childframe::ScanFrameMayClose(nullptr));
  const auto st = childframe::ScanStatusTexts(s);
  EXPECT_EQ(L"Scanning ASX", st.text);
  EXPECT_EQ(L"Sel 3 ", st.selected);
  EXPECT_EQ(L"Scan 120 ", st.scanned);
}

}  // namespace

// A drag of the frame starts with a geometry change while a button is held and ends when the
// button is seen released; changes made by the program itself (no button) start none.
TEST(FrameCommands, FrameSizingFollowsTheHeldButton) {
  bool down = false;
  framecmd::FrameSizingTracker tracker([&] { return down; });
  g_bMainFrameSizing = 0;
  EXPECT_FALSE(tracker.OnGeometryChange());
  EXPECT_EQ(g_bMainFrameSizing, 0);
  down = true;
  EXPECT_TRUE(tracker.OnGeometryChange());
  EXPECT_EQ(g_bMainFrameSizing, 1);
  EXPECT_FALSE(tracker.OnGeometryChange());  // one drag, one start
  EXPECT_FALSE(tracker.Poll());
  EXPECT_TRUE(tracker.Sizing());
  down = false;
  EXPECT_TRUE(tracker.Poll());
  EXPECT_EQ(g_bMainFrameSizing, 0);
  EXPECT_FALSE(tracker.OnGeometryChange());
}

// The command registry: within a scope an id has one meaning. The numbers the chart panes' menus
// share with the tab (an object's Edit under the Trend Line's, a replay step under a Fibonacci
// tool's, a tool's Edit under the axis configuration's) are refused when they meet in one scope.
TEST(CommandRegistry, NoIdHasTwoMeaningsInAScope) {
  const std::vector<std::wstring> problems = cmdreg::Check(cmdreg::Rows());
  for (const std::wstring& p : problems) ADD_FAILURE() << plat::to_utf8(p);
  // the ribbon's captions agree with their rows: one id, one caption per page
  std::map<std::pair<std::wstring, UINT>, std::wstring> captions;
  for (const shellcmd::Command& c : shellcmd::Commands()) {
    ASSERT_NE(nullptr, c.row) << c.id;
    EXPECT_TRUE(c.row->Holds(c.id));
    auto [it, fresh] = captions.emplace(std::pair{std::wstring(c.page), c.id}, c.text);
    EXPECT_TRUE(fresh) << c.id << " twice on " << plat::to_utf8(c.page);
  }

  using cmdreg::Act;
  using cmdreg::Scope;
  auto row = [](UINT id, UINT last, Scope scope, const wchar_t* caption, Act act) {
    cmdreg::Row r;
    r.id = id;
    r.last = last;
    r.scope = scope;
    r.caption = caption;
    r.act = act;
    return r;
  };
  const struct {
    const char* name;
    std::vector<cmdreg::Row> rows;
    bool refused;
  } cases[] = {
      {"trend line and an object's Edit",
       {row(33201, 33201, Scope::ChartTab, L"Trend Line", Act::DrawingTool),
        row(33201, 33201, Scope::ChartTab, L"Edit", Act::Own)},
       true},
      {"Fibonacci tools and the replay steps",
       {row(33221, 33221, Scope::ChartTab, L"Horizontal Fibonacci Time-Line", Act::DrawingTool),
        row(33219, 33226, Scope::ChartTab, L"Replay", Act::Own)},
       true},
      {"the axis configuration and a tool's Edit, one in the tab the other in the stack view",
       {row(33252, 33252, Scope::PriceTab, L"Configure OHLCvs Axis...", Act::StackView),
        row(33252, 33252, Scope::ChartTab, L"Edit", Act::Mode)},
       true},
      {"one number in two tabs",
       {row(32815, 32815, Scope::PriceTab, L"Properties...", Act::Properties),
        row(32815, 32815, Scope::PFigureTab, L"Properties...", Act::Own)},
       false},
      {"one number for the scan tab and the chart tabs",
       {row(32870, 32870, Scope::ScanTab, L"Copy Image", Act::Own),
        row(32870, 32870, Scope::ChartTab, L"Copy Image", Act::StackView)},
       false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.refused, !cmdreg::Check(c.rows).empty()) << c.name;
}

// Ribbon places and keys the registry refuses: an entry of a button that is no drop-down, a page
// of another tab's scope, one key twice in a scope.
TEST(CommandRegistry, RefusesPlacesAndKeysThatCannotWork) {
  using cmdreg::Kind;
  using cmdreg::Scope;
  auto row = [](UINT id, Scope scope, std::vector<cmdreg::RibbonPlace> places, int key = 0) {
    cmdreg::Row r;
    r.id = r.last = id;
    r.scope = scope;
    r.caption = L"x";
    r.ribbon = std::move(places);
    r.key.code = key;
    return r;
  };
  const cmdreg::Row button = row(1, Scope::PriceTab, {{L"Price Chart", L"G", Kind::Button}});
  const cmdreg::Row menu = row(2, Scope::PriceTab, {{L"Price Chart", L"G", Kind::Menu}});
  EXPECT_TRUE(cmdreg::Check(std::vector{menu, row(3, Scope::PriceTab, {{L"Price Chart", L"G", Kind::Check, 2}})}).empty());
  EXPECT_FALSE(cmdreg::Check(std::vector{button, row(3, Scope::PriceTab, {{L"Price Chart", L"G", Kind::Check, 1}})}).empty());
  EXPECT_FALSE(cmdreg::Check(std::vector{row(4, Scope::ScanTab, {{L"Price Chart", L"G"}})}).empty());
  EXPECT_TRUE(cmdreg::Check(std::vector{row(4, Scope::ChartTab, {{L"Point && Figure", L"G"}})}).empty());
  EXPECT_FALSE(cmdreg::Check(std::vector{row(5, Scope::FolioTab, {}, WXK_F5), row(6, Scope::FolioTab, {}, WXK_F5)}).empty());
  EXPECT_TRUE(cmdreg::Check(std::vector{row(5, Scope::FolioTab, {}, WXK_F5), row(6, Scope::ModelTab, {}, WXK_F5)}).empty());
}

// The key table: F5 reads again what the tab shown shows, and nothing with no tab shown.
TEST(CommandRegistry, KeysGoToTheScopeShown) {
  using cmdreg::Scope;
  const struct {
    Scope shown;
    UINT command;
    Scope of;
  } cases[] = {
      {Scope::PriceTab, cmdreg::chart::kRefresh, Scope::ChartTab},
      {Scope::PFigureTab, cmdreg::chart::kRefresh, Scope::ChartTab},
      {Scope::DataSetList, cmdreg::chart::kRefresh, Scope::DataSetList},
      {Scope::FolioTab, 40431, Scope::FolioTab},
      {Scope::ModelTab, 40430, Scope::ModelTab},
  };
  for (const auto& c : cases) {
    const cmdreg::Row* r = cmdreg::KeyCommand({WXK_F5, 0}, c.shown);
    ASSERT_NE(nullptr, r) << cmdreg::ScopeName(c.shown);
    EXPECT_EQ(c.command, r->id);
    EXPECT_EQ(c.of, r->scope);
  }
  EXPECT_EQ(nullptr, cmdreg::KeyCommand({WXK_F5, 0}, Scope::Frame));
  EXPECT_EQ(nullptr, cmdreg::KeyCommand({WXK_F5, 0}, Scope::ScanTab));
  EXPECT_EQ(nullptr, cmdreg::KeyCommand({WXK_F5, wxMOD_CONTROL}, Scope::PriceTab));
  // a command goes to its scope's target: the chart tabs' rows reach both chart tabs only
  EXPECT_EQ(Scope::ChartTab, cmdreg::FindFor(cmdreg::chart::kTrendLine, Scope::PFigureTab)->scope);
  EXPECT_EQ(nullptr, cmdreg::FindFor(cmdreg::chart::kTrendLine, Scope::ScanTab));
  EXPECT_EQ(Scope::ScanTab, cmdreg::FindFor(cmdreg::chart::kCopyImage, Scope::ScanTab)->scope);
  EXPECT_EQ(Scope::Frame, cmdreg::FindFor(shellcmd::ID_CLOSE_ALL_DOCS, Scope::PriceTab)->scope);
}

// What a row needs against the state the frame takes each idle: the row of the scope shown, as the
// frame finds it, enabled or greyed.
TEST(CommandRegistry, RowsAreEnabledByWhatTheyNeed) {
  using cmdreg::Scope;
  namespace c = cmdreg::chart;
  cmdreg::Flags none;
  cmdreg::Flags work{.workspace = true};
  cmdreg::Flags empty{.workspace = true, .anyTab = true, .shown = Scope::PriceTab};
  cmdreg::Flags bars = empty;
  bars.bars = true;
  cmdreg::Flags drawn = bars;
  drawn.drawing = true;
  cmdreg::Flags pfBars = bars;
  pfBars.shown = Scope::PFigureTab;
  // drawings without bars (a data set gone since they were drawn)
  cmdreg::Flags drawnNoBars = drawn;
  drawnNoBars.bars = false;
  // a scan tab's state never counts as a chart's
  cmdreg::Flags scan = drawn;
  scan.shown = Scope::ScanTab;
  const struct {
    const char* state;
    const cmdreg::Flags& flags;
    UINT id;
    bool enabled;
  } cases[] = {
      {"no workspace", none, shellcmd::ID_FILE_NEW_QVSTORE, false},
      {"workspace", work, shellcmd::ID_FILE_NEW_QVSTORE, true},
      {"no tab", work, shellcmd::ID_CLOSE_ALL_DOCS, false},
      {"empty chart", empty, shellcmd::ID_CLOSE_ALL_DOCS, true},
      {"empty chart", empty, c::kAxisConfig, true},  // to mend a chart whose data set is gone
      {"empty chart", empty, c::kTrendLine, false},
      {"empty chart", empty, c::kHarmonicFirst, false},
      {"empty chart", empty, c::kLinearFit, false},
      {"empty chart", empty, c::kReplay, false},
      {"empty chart", empty, c::kInspect, false},
      {"empty chart", empty, c::kEraseDTools, false},
      {"empty chart", empty, c::kRefresh, true},  // reading the data again is how bars come
      {"bars", bars, c::kTrendLine, true},
      {"bars", bars, c::kHarmonicLast - 1, true},
      {"bars", bars, c::kLpplAntiBubbleFit, true},
      {"bars", bars, c::kReplay, true},
      {"bars", bars, c::kInspect, true},
      {"bars", bars, c::kEraseDTools, false},
      {"drawn", drawn, c::kEraseDTools, true},
      {"drawn", drawn, c::kTag, true},
      {"drawn, no bars", drawnNoBars, c::kEraseDTools, true},
      {"drawn, no bars", drawnNoBars, c::kTag, false},
      {"point and figure", pfBars, c::kTag, true},
      {"point and figure", pfBars, c::kReplay, true},
      {"point and figure", pfBars, c::kChartConfig2, true},
  };
  for (const auto& k : cases) {
    const cmdreg::Row* r = cmdreg::FindFor(k.id, k.flags.shown);
    ASSERT_NE(nullptr, r) << k.id << " in " << plat::to_utf8(cmdreg::ScopeName(k.flags.shown));
    EXPECT_EQ(k.enabled, cmdreg::Meets(r->needs, k.flags)) << plat::to_utf8(r->caption) << ", " << k.state;
  }
  // the chart's needs are a chart's: another tab's state never meets them
  for (UINT id : {UINT(c::kTrendLine), UINT(c::kEraseDTools), UINT(c::kReplay)})
    EXPECT_FALSE(cmdreg::Meets(cmdreg::Find(Scope::ChartTab, id)->needs, scan)) << id;
  // every placing tool needs bars, whatever its family
  for (const cmdreg::Row* r : cmdreg::RowsOf(Scope::ChartTab)) {
    if (r->act == cmdreg::Act::DrawingTool || r->act == cmdreg::Act::HarmonicTool || r->act == cmdreg::Act::CurveFit) {
      EXPECT_TRUE(r->needs & cmdreg::kNeedBars) << plat::to_utf8(r->caption);
    }
  }
}

// Every row of the registry is within a user's reach: placed on the ribbon, on the tab pop-up or
// under a key, or named here with the reason it is not (yet).
TEST(Reach, EveryRowIsOfferedOrNamedWithItsReason) {
  using cmdreg::Scope;
  namespace c = cmdreg::chart;
  namespace p = cmdreg::price;
  namespace f = cmdreg::pfigure;
  const struct {
    Scope scope;
    UINT first, last;
    const char* reason;
  } notOffered[] = {
      {Scope::ChartTab, c::kShapes, c::kShapes, "the shapes stand as buttons of their own in the Drawing group"},
      {Scope::ChartTab, c::kAdvisorLimits, c::kAdvisorLimits, "switched from a pane's pop-up; the tab follows"},
      {Scope::ChartTab, c::kAdjustLimits, c::kAdjustLimits, "switched from a pane's pop-up; the tab follows"},
      {Scope::ChartTab, c::kDToolEdit, c::kDToolEdit, "switched from a pane's pop-up; the tab follows"},
      {Scope::ChartTab, c::kHToolEdit, c::kHToolEdit, "switched from a pane's pop-up; the tab follows"},
      {Scope::PriceTab, c::kAiLocalFirst, c::kAiGlobalLast, "entries of the AI drop-downs, made as they open"},
      {Scope::PriceTab, f::kAddShades, f::kAddShades, "not listed by Add Chart; kept for stored stacks"},
      {Scope::PriceTab, 32974, p::kAddLast, "kinds to come: no pane library makes them"},
      {Scope::PriceTab, p::kPaneListFirst, p::kPaneListLast, "entries of the Panes drop-down, made as it opens"},
      {Scope::PFigureTab, f::kAddFirst, f::kAddLast, "Add Chart lists the three kinds a point-and-figure stack takes"},
      {Scope::PFigureTab, f::kGridSize, f::kGridSize, "the grid follows the chart's font in Properties; no edit of its own"},
      {Scope::PFigureTab, f::kStackTypeFirst, f::kStackTypeFirst, "a stored layout id of old: read as Dynamic"},
      {Scope::PFigureTab, p::kStackDynamic + 1, f::kStackTypeLast, "stored layout ids of old: read as Dynamic"},
      {Scope::PFigureTab, f::kPaneListFirst, f::kPaneListLast, "entries of the Panes drop-down, made as it opens"},
  };
  int offered = 0;
  for (const cmdreg::Row& r : cmdreg::Rows()) {
    if (!r.ribbon.empty() || r.tabPopup || r.key.code) {
      ++offered;
      continue;
    }
    bool named = false;
    for (const auto& n : notOffered) named = named || (n.scope == r.scope && r.id >= n.first && r.last <= n.last);
    EXPECT_TRUE(named) << r.id << " (" << plat::to_utf8(cmdreg::ScopeName(r.scope)) << ", "
                       << plat::to_utf8(r.caption) << ") is offered nowhere";
  }
  EXPECT_GT(offered, 200);
}

// A browser tab's commands (the page to the system's browser, the chart's references) are on the
// tab's pop-up while such a tab is shown, and go to it.
TEST(Reach, BrowserTabCommandsAreOnItsPopup) {
  std::vector<UINT> ids(std::begin(webtab::kRefCommands), std::end(webtab::kRefCommands));
  ids.push_back(webtab::ID_WEBVIEW_EXTERNAL_CURRENT);
  ids.push_back(webtab::ID_WEBVIEW_EXTERNAL_ORIGINAL);
  const cmdreg::Scope shown = cmdreg::ScopeOf(TabViewKind::WebView2);
  for (UINT id : ids) {
    const cmdreg::Row* r = cmdreg::FindFor(id, shown);
    ASSERT_NE(nullptr, r) << id << " is no command while a browser tab is shown";
    EXPECT_EQ(shown, r->scope) << id;
    EXPECT_NE(nullptr, r->tabPopup) << id << " is not on the browser tab's pop-up";
  }
}

// The chart panes' rows: one meaning per id within a pane kind, whatever the other kinds do with
// the number.
TEST(CommandRegistry, PaneRowsHaveOneMeaningPerIdInAPane) {
  // the one number known to read two ways: the Ratio label's "Quotient..." carries the pane's Hide
  // (what it is to offer is open; the label shows it disabled)
  const std::wstring known = L"32937 (chart pane, \"Quotient...\") and 32937 (chart pane, \"Hide\")";
  for (const std::wstring& p : cmdreg::Check(cmdreg::PaneRows()))
    if (p.find(L" of the Ratio pane: ") == std::wstring::npos || p.find(known) == std::wstring::npos)
      ADD_FAILURE() << plat::to_utf8(p);
  auto row = [](UINT id, const wchar_t* pane, const wchar_t* caption) {
    cmdreg::Row r;
    r.id = r.last = id;
    r.scope = cmdreg::Scope::ChartPane;
    r.pane = pane;
    r.caption = caption;
    return r;
  };
  const struct {
    const char* name;
    std::vector<cmdreg::Row> rows;
    bool refused;
  } cases[] = {
      {"a label's item on the chart pop-up's Hide", {row(32937, L"Ratio", L"Quotient..."), row(32937, L"Ratio", L"Hide")}, true},
      {"one number in two pane kinds", {row(32937, L"Ratio", L"Hide"), row(32937, L"MACD", L"Quotient...")}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.refused, !cmdreg::Check(c.rows).empty()) << c.name;
  // every pane kind is there, with its pop-ups
  std::set<std::wstring> kinds;
  for (const cmdreg::Row& r : cmdreg::PaneRows()) kinds.insert(r.pane);
  for (const wchar_t* k : {L"Price", L"MACD", L"RSI", L"Volume", L"Shorts", L"PFigure", L"Markups"})
    EXPECT_TRUE(kinds.count(k)) << plat::to_utf8(k);
}

// An explorer's pop-up entries as rows: one meaning per id within a pop-up (one command may read
// differently on another pop-up of the explorer), and none that no handler runs.
TEST(CommandRegistry, ExplorerRowsHaveOneMeaningPerPopupAndAHandler) {
  using cmdreg::Act;
  using cmdreg::Scope;
  auto row = [](UINT id, Scope scope, const wchar_t* popup, const wchar_t* caption, Act act = Act::ExplorerRuns) {
    cmdreg::Row r;
    r.id = r.last = id;
    r.scope = scope;
    r.caption = caption;
    r.panePopups = {popup};
    r.act = act;
    return r;
  };
  const Scope S = Scope::StoreExplorer;
  const struct {
    const char* name;
    std::vector<cmdreg::Row> rows;
    bool refused;
  } cases[] = {
      {"one command under two captions on two pop-ups",
       {row(33340, S, L"Folder(3)", L"Export OHLCvs Folder..."), row(33340, S, L"OHLCvs(4)", L"Export OHLCvs Dataset...")},
       false},
      {"two meanings on one pop-up", {row(33340, S, L"Folder(3)", L"Export..."), row(33340, S, L"Folder(3)", L"Import...")}, true},
      {"two handlers on one pop-up",
       {row(33340, S, L"Folder(3)", L"Export..."), row(33340, S, L"Folder(3)", L"Export...", Act::MenuButton)},
       true},
      {"one entry twice on one pop-up", {row(33330, S, L"Root(0)", L"&Save"), row(33330, S, L"Root(0)", L"&Save")}, true},
      {"a sub-menu's entry and its pop-up's", {row(33330, S, L"Root(0)", L"&Save"), row(33330, S, L"Root(0)|More", L"Keep")}, false},
      {"one pop-up name in two explorers",
       {row(33330, S, L"Root(0)", L"&Save"), row(33330, Scope::ScriptsMap, L"Root(0)", L"Configure...")},
       false},
      {"an entry no handler runs", {row(33999, S, L"Root(0)", L"Nothing", Act::ExplorerUnhandled)}, true},
      {"a sub-menu made as the pop-up opens", {row(40701, S, L"OHLCvs(4)", L"Run AiURL", Act::MenuButton)}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.refused, !cmdreg::Check(c.rows).empty()) << c.name;

  // a table added is read into rows: separators left out, the handler gate as the row's act; a
  // later table of the same scope replaces the earlier one
  using cmdreg::ExplorerEntry;
  using cmdreg::Gate;
  cmdreg::ExplorerTable table{Scope::ScriptsMap, L"TestPane", [] {
                                return std::vector<ExplorerEntry>{{L"Root(0)", 7, L"Open", Gate::Runs},
                                                                  {L"Root(0)", 0, L"", Gate::None},
                                                                  {L"Root(0)|More", 8, L"More", Gate::Opens},
                                                                  {L"Item(1)", 9, L"Gone", Gate::None}};
                              }};
  auto rowsOf = [](Scope scope) {
    std::vector<cmdreg::Row> out;
    for (const cmdreg::Row& r : cmdreg::ExplorerRows())
      if (r.scope == scope) out.push_back(r);
    return out;
  };
  cmdreg::AddExplorer(table);
  const std::vector<cmdreg::Row> rows = rowsOf(Scope::ScriptsMap);
  ASSERT_EQ(3u, rows.size());
  EXPECT_EQ(7u, rows[0].id);
  EXPECT_EQ(L"Open", rows[0].caption);
  EXPECT_EQ(std::vector<std::wstring>{L"Root(0)"}, rows[0].panePopups);
  EXPECT_EQ(Act::ExplorerRuns, rows[0].act);
  EXPECT_STREQ(L"TestPane", rows[0].module);
  EXPECT_EQ(std::vector<std::wstring>{L"Root(0)|More"}, rows[1].panePopups);
  EXPECT_EQ(Act::MenuButton, rows[1].act);
  EXPECT_EQ(Act::ExplorerUnhandled, rows[2].act);
  const std::vector<std::wstring> problems = cmdreg::Check(rows);
  ASSERT_EQ(1u, problems.size());
  EXPECT_NE(std::wstring::npos, problems[0].find(L"9 (scripts-map explorer, \"Gone\")")) << plat::to_utf8(problems[0]);
  table.entries = [] { return std::vector<ExplorerEntry>{{L"Root(0)", 7, L"Open", Gate::Runs}}; };
  cmdreg::AddExplorer(table);
  EXPECT_EQ(1u, rowsOf(Scope::ScriptsMap).size());
  EXPECT_TRUE(cmdreg::Check(rowsOf(Scope::ScriptsMap)).empty());
  EXPECT_TRUE(cmdreg::IsExplorer(Scope::FolioExplorer));
  EXPECT_FALSE(cmdreg::IsExplorer(Scope::ChartPane));
}

// The output pane's pop-up: Copy, Clear and Hide, each run by the list.
TEST(Reach, OutputPanePopupEntriesAreRunByTheList) {
  std::vector<cmdreg::Row> rows;
  for (const cmdreg::Row& r : cmdreg::ExplorerRows())
    if (r.scope == cmdreg::Scope::OutputPane) rows.push_back(r);
  std::vector<UINT> ids;
  for (const cmdreg::Row& r : rows) ids.push_back(r.id);
  EXPECT_EQ((std::vector<UINT>{shellcmd::ID_EDIT_COPY, shellcmd::ID_EDIT_CLEAR, shellcmd::ID_VIEW_OUTPUTWND}), ids);
  for (const std::wstring& p : cmdreg::Check(rows)) ADD_FAILURE() << plat::to_utf8(p);
}

// Every command a chart pane's table routes is offered on one of that pane's pop-ups or named
// here with its reason; every pop-up entry is routed, and one that carries nothing out is shown
// disabled.
TEST(Reach, EveryPaneCommandIsOfferedOrNamedWithItsReason) {
  const struct {
    const wchar_t* pane;  // null: every kind
    UINT first, last;
    const char* reason;
  } notOffered[] = {
      {nullptr, 34201, 34260, "the tab's placing tools: its ribbon page arms them on every pane"},
      {nullptr, 33580, 33599, "an axis's own menu, made by the axis under the mouse"},
      {nullptr, 32994, 33002, "a trade or dividend label's own menu"},
      {nullptr, 33190, 33199, "a trade or model label's own menu"},
      {nullptr, 33038, 33048, "the Rainbow and MMA labels' own menus"},
      {nullptr, 32991, 32991, "a label's own menu"},
      {nullptr, 33128, 33134, "a signal label's or its series' own menu"},
      {nullptr, 33986, 33989, "a shade set's label menu (the markup's own)"},
      {nullptr, 33007, 33008, "a markup label's own menu"},
      {nullptr, 32968, 32968, "a markup label's own menu"},
      {nullptr, 33148, 33148, "a markup's own menu"},
      {nullptr, 33200, 33201, "a markup's own menu"},
      {nullptr, 32965, 32965, "the chart's Paste, always disabled: 33183 stands in the menus"},
      {nullptr, 32963, 32963, "the trend pop-up of the indicator menus, never opened: a tool's own pop-up copies"},
      {nullptr, 32804, 32804, "no menu text: the inspection driver's command"},
      {nullptr, 33219, 33228, "replay: on the price and point-and-figure panes' Market Replay"},
      {nullptr, 33520, 33521, "the advisor's modelling dates: on the price pane's Python Advisor"},
      {nullptr, 33030, 33035, "announcements: on the price pane; the indicator panes' Markups leave them out"},
      {nullptr, 33203, 33207, "these panes' Markups leave out the dividends, as their menus read"},
      {nullptr, 33015, 33029, "these panes' Markups leave them out, as their menus read"},
      {nullptr, 33153, 33157, "these panes' Markups leave them out, as their menus read"},
      {nullptr, 33980, 33985, "these panes' Markups leave them out, as their menus read"},
      {nullptr, 32800, 32803, "a label's inspect, from the label's own menu"},
      {L"PFigure", 32807, 32809, "the point-and-figure chart pop-up leaves them out, as its menu reads"},
      {L"PFigure", 32930, 32939, "the point-and-figure chart pop-up leaves the stack's items out, as its menu reads"},
      {L"PFigure", 32951, 32951, "Drop Overlay: reached by its command only (the overlay label's pop-up is never opened)"},
      {L"PFigure", 33063, 33067, "the bands' labels' own menus"},
      {L"PFigure", 33915, 33920, "the bands' labels' own menus"},
      {L"Price", 32798, 32801, "an average's or the price label's own menu"},
      {L"Price", 33056, 33959, "an overlay's or detector's label, own menu"},
      {L"Ratio", 32827, 32828, "the buy and sell signals: no item of the Ratio label's menu carries them"},
      {L"MACD", 32829, 32829, "the label's own menu (smoothing)"},
      {L"PPO", 32829, 32829, "the label's own menu (smoothing)"},
      {L"MSA", 32956, 32990, "the label's own menu"},
      {L"PBars", 32956, 32956, "the label's own menu"},
      {L"PMO", 33068, 33068, "the label's own menu"},
      {L"PVO", 33152, 33152, "the label's own menu"},
      {L"MFI", 33011, 33011, "the label's own menu"},
  };
  const std::set<UINT> labelInspects = {32908, 32873, 32856, 32843, 32899, 32895, 32879, 32869, 32921, 32847, 32933,
                                        32891, 32883, 32860, 32887, 32925, 32940, 32839};
  auto named = [&](const cmdreg::Row& r) {
    if (r.id == r.last && labelInspects.count(r.id)) return true;  // a label's inspect, from its own menu
    for (const auto& n : notOffered)
      if ((!n.pane || r.pane == n.pane) && r.id >= n.first && r.last <= n.last && n.first) return true;
    return false;
  };
  std::map<std::wstring, int> unoffered;
  for (const cmdreg::Row& r : cmdreg::PaneRows()) {
    if (!r.panePopups.empty() || named(r)) continue;
    ++unoffered[r.pane];
    ADD_FAILURE() << plat::to_utf8(r.pane) << " pane: " << r.id << (r.last != r.id ? "-" + std::to_string(r.last) : "")
                  << " routed, offered on none of its pop-ups";
  }
  int total = 0;
  for (const auto& [pane, n] : unoffered) total += n;
  std::cout << "pane kinds " << ChartPaneCatalog().size() << ", routes offered on no pop-up " << total << "\n";
  for (const PaneCatalogKind& k : ChartPaneCatalog())
    for (const PaneCatalogEntry& e : k.offered) {
      if (!e.routed)
        ADD_FAILURE() << plat::to_utf8(k.kind) << " pane: \"" << plat::to_utf8(e.path) << "\" (" << e.id
                      << ") is routed nowhere";
      else if (!e.runs && e.enabled)
        ADD_FAILURE() << plat::to_utf8(k.kind) << " pane: \"" << plat::to_utf8(e.path) << "\" (" << e.id
                      << ") is enabled and does nothing";
    }
}
