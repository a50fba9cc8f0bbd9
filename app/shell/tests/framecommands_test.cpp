// The frame's command decisions and the first-run check.
#include <sys/stat.h>

#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include <wx/defs.h>

#include "app/program/programrows.h"
#include "app/shell/childframes.h"
#include "app/shell/commandregistry.h"
#include "app/shell/commands.h"
#include "app/shell/firstrun.h"
#include "app/shell/framecommands.h"
#include "app/shell/tests/fixture.h"
#include "app/shell/webtab.h"
#include "app/charts/chartrows.h"
#include "app/charts/tabcommands.h"
#include "charts/controls/panecatalog.h"
#include "charts/tools/dcurvekinds.h"
#include "charts/tools/dtoolkinds.h"
#include "charts/tools/htoolkinds.h"
#include "platform/text.h"
#include "uihelpers/apphelpers.h"

using namespace shelltest;
using namespace framecmd;

// The features' rows, added as the program's start adds them: the registry's tests below check the
// whole program's table.
const bool kProgramRows = (AddProgramRows(), true);

namespace {

// A tab reduced to what the closing rules can look at: its kind, plus a name by which the test
// tells two tabs of one kind apart. It has no store, and activating or closing it does nothing, so
// a test can pass it in a list of views without any window or workspace behind it.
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

// Each row is decided with just the category's own flag set as the row says. The inactive rows,
// apart from the script editor's, are decided a second time with the other kinds' flags set, so a
// decision that looked at the wrong flag gives itself away in one of the two passes.
TEST(FrameCommands, ContextCategoriesByActiveKind) {
  using A = ContextDecision;
  ActiveKinds none;
  // The six values stand for the six kinds the switch below writes to. A seventh kind needs its
  // value here and a case in the switches, or the second pass no longer covers it.
  ActiveKinds all{true, true, true, true, true, true};
  struct Case {
    UINT category;
    LPARAM l;
    bool active;
    A::Action want;
  };
  // The last-but-one column is the active flag. With l = 1 a chart, portfolio or modelling
  // category is shown while its kind is active and ignored otherwise; with 0 or -1 it is hidden,
  // active or not. The script editor goes the other way round: it is shown with no editor active,
  // and a hide counts only while one is. The script scan needs its kind for both. 32933 is no
  // context category and is ignored whatever the flag.
  const Case cases[] = {
      {kCtxChartOHLCvs, 1, true, A::Show},   {kCtxChartOHLCvs, 1, false, A::Ignore},
      {kCtxChartOHLCvs, 0, true, A::Hide},   {kCtxChartOHLCvs, -1, false, A::Hide},
      {kCtxChartPFigure, 1, true, A::Show},  {kCtxChartPFigure, 1, false, A::Ignore},
      {kCtxPortfolio, 1, true, A::Show},     {kCtxPortfolio, 1, false, A::Ignore},
      {kCtxModelling, 1, true, A::Show},     {kCtxModelling, 0, false, A::Hide},
      {kCtxScriptEditor, 1, false, A::Show}, {kCtxScriptEditor, 0, false, A::Ignore},
      {kCtxScriptEditor, 0, true, A::Hide},  {kCtxScriptScan, 1, true, A::Show},
      {kCtxScriptScan, 1, false, A::Ignore}, {kCtxScriptScan, 0, true, A::Hide},
      {32933, 1, true, A::Ignore},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.category << " l=" << c.l << " active=" << c.active);
    // only the category's own pointer counts
    ActiveKinds only = none;
    // A category without a case, such as 32933, leaves all the flags false. That row therefore
    // checks that an unknown number is ignored, not that some flag was missing for it, and a new
    // category needs a case here before its active rows mean anything.
    switch (c.category) {
      case kCtxChartOHLCvs: only.chartOHLCvs = c.active; break;
      case kCtxChartPFigure: only.chartPFigure = c.active; break;
      case kCtxPortfolio: only.folioList = c.active; break;
      case kCtxModelling: only.modelTrans = c.active; break;
      case kCtxScriptEditor: only.scriptPython = c.active; break;
      case kCtxScriptScan: only.advisorScan = c.active; break;
    }
    // For an inactive row the switch has written false over false, so both sides of the choice are
    // the same state. The choice matters for the active rows, which must go in with their one flag
    // set.
    EXPECT_EQ(c.want, DecideContextCategory(c.category, c.l, c.active ? only : none).action);
    // another kind's pointer never shows this category
    if (!c.active && c.category != kCtxScriptEditor) {
      // The script editor is kept out of this pass because its show does not depend on a flag at
      // all, and the switch below has no case that would clear its flag.
      ActiveKinds others = all;
      // Takes away just the category's own flag. For the inactive portfolio row with l = 1 this
      // leaves folioList false and the rest true, and the answer must still be Ignore; for the
      // OHLCvs row with l = -1 it must still be Hide.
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

// The second argument of ChooseAppLook is the Office 2007 style in force before the command. A
// look that is no Office 2007 look must hand that style back unchanged, so that it is still there
// when the user returns to one that keeps it.
TEST(FrameCommands, LooksKeepTheOffice2007StyleInForce) {
  struct Case {
    UINT id;
    int inForce;
    AppLook::Manager manager;
    int style;
    bool smart, win7;
  };
  // The style in force is picked to differ from the one a command sets, so a value merely passed
  // through cannot look like a value set: 215 turns 1 into 0, and 216, 217 and 218 turn 0 into 1,
  // 3 and 2. In the other rows the same number must come out as went in, among them 211 and 214,
  // which choose the Office 2007 manager without a style of their own. Note that 217 and 218 do
  // not follow the order of the styles.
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

// Each look the View page offers is named by the look its command gives; the commands that keep
// the Office 2007 style in force (211 to 214) give none to name and are not offered.
TEST(FrameCommands, EachLookOfferedIsNamedByTheLookItGives) {
  // Works out the caption from the look alone, so that the registry's caption is held against
  // something it did not supply. For Office 2007 the manager is not enough and the style picks the
  // name: command 217 gives style 3 and so Silver, 218 gives style 2 and so Aqua. A style outside
  // 0 to 3 yields an empty name, which no caption offered should match.
  auto named = [](const AppLook& l) -> std::wstring {
    switch (l.manager) {
      case AppLook::Base: return L"Windows 2000";
      case AppLook::OfficeXP: return L"Office XP";
      case AppLook::Windows: return L"Windows XP";
      case AppLook::Office2003: return L"Office 2003";
      case AppLook::VS2005: return L"Visual Studio 2005";
      case AppLook::VS2008: return L"Visual Studio 2008";
      case AppLook::Windows7: return L"Windows 7";
      case AppLook::Office2007: break;
    }
    static const wchar_t* const styles[] = {L"Office 2007 Blue", L"Office 2007 Black", L"Office 2007 Aqua",
                                            L"Office 2007 Silver"};
    return l.office2007Style >= 0 && l.office2007Style < 4 ? styles[l.office2007Style] : L"";
  };
  std::set<std::wstring> offered;
  // Walks the whole id range, both ends included, instead of a list of known looks. A command
  // added inside the range is then checked without a change here, except for the count at the end.
  for (UINT id = shellcmd::ID_VIEW_APPLOOK_FIRST; id <= shellcmd::ID_VIEW_APPLOOK_LAST; ++id) {
    SCOPED_TRACE(id);
    const cmdreg::Row* r = cmdreg::Find(cmdreg::Scope::Frame, id);
    // an unknown style in force shows whether the command sets one of its own
    const AppLook l = ChooseAppLook(id, -1);
    // -1 is no style, so getting it back proves the command left the style as it found it. Such a
    // command must have no row in the registry, and the loop goes on before the checks below,
    // which need one.
    if (l.manager == AppLook::Office2007 && l.office2007Style == -1) {
      EXPECT_EQ(nullptr, r) << "a look offered that gives no look of its own";
      continue;
    }
    // Has to end the test on a missing row, since the next line reads the caption through the
    // pointer.
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(named(l), r->caption);
    offered.insert(r->caption);
  }
  // Seven managers with one name each and four Office 2007 styles make eleven. As the names are
  // gathered in a set, two commands with the same caption would bring the count down, so the
  // number also says that no look is offered twice.
  EXPECT_EQ(11u, offered.size());
}

TEST(FrameCommands, NewsFeedTextIsTheDomainCutToSeven) {
  EXPECT_EQ(L"markets", NewsFeedButtonText(L"https://www.marketscreener.com/news"));
  EXPECT_EQ(L"abc", NewsFeedButtonText(L"https://www.abc.com/x"));
  // This name comes back with a capital although the address has it in small letters, while the
  // other hosts keep their spelling. It is a case of its own and not a result of the cutting.
  EXPECT_EQ(L"Reuters", NewsFeedButtonText(L"https://www.reuters.com/markets"));
  // An address with no host to find gives an empty text, not an error.
  EXPECT_EQ(L"", NewsFeedButtonText(L""));
}

// ViewsToClose gets the command, the open views in tab order and the active view, and returns the
// views in the order they are to be closed. The expected strings therefore check the order as well
// as the choice.
TEST(FrameCommands, ClosingGroupsByClass) {
  KindTab a(TabViewKind::ChartOHLCvs, "a"), b(TabViewKind::ChartOHLCvs, "b"), p(TabViewKind::ChartPFigure, "p"),
      d(TabViewKind::FolioDivns, "d"), d2(TabViewKind::FolioDivns, "d2"), w(TabViewKind::WebView2, "w"),
      w2(TabViewKind::WebView2, "w2"), i(TabViewKind::IndexDSetList, "i"), l(TabViewKind::ZURezavList, "l");
  // The kinds are mixed on purpose, with the second view of a kind away from the first. A rule
  // that looked only at neighbours, or that sorted the list, would give other strings below.
  const std::vector<ITabView*> views = {&a, &p, &d, &w, &b, &d2, &i, &w2, &l};
  auto names = [](const std::vector<ITabView*>& v) {
    // The cast down relies on every view in these lists being a KindTab. The trailing blank after
    // each name is part of the expected strings.
    std::string s;
    for (ITabView* t : v) s += static_cast<KindTab*>(t)->name + " ";
    return s;
  };
  // Command 33241 closes the active view's kind, and the active view itself goes last: with a in
  // front, b is closed before a. The point-and-figure chart p does not belong to the group,
  // although it is a chart too.
  EXPECT_EQ("b a ", names(ViewsToClose(33241, views, &a)));
  EXPECT_EQ("d ", names(ViewsToClose(33241, views, &d)));      // dividend lists are never closed as a group
  EXPECT_EQ("i ", names(ViewsToClose(33241, views, &i)));
  // The web tabs follow the same order, w2 first and the active w last.
  EXPECT_EQ("w2 w ", names(ViewsToClose(33241, views, &w)));
  // With no active view there is no kind to go by, so nothing is closed.
  EXPECT_EQ("", names(ViewsToClose(33241, views, nullptr)));
  // 33138 leaves the active view open and closes the rest, the other dividend list included, so
  // the exception for dividend lists holds for 33241 and not here. 33137 on the next line takes
  // the active view as well. Both keep the tab order.
  EXPECT_EQ("a p w b d2 i w2 l ", names(ViewsToClose(33138, views, &d)));
  EXPECT_EQ("a p d w b d2 i w2 l ", names(ViewsToClose(33137, views, &d)));
  // This one picks the browser tabs by kind whatever is active, here a chart, and closes them in
  // tab order, unlike the group command, which would give w2 first.
  EXPECT_EQ("w w2 ", names(ViewsToClose(appmsg::kCloseBrowserTabs, views, &a)));
}

TEST(FrameCommands, ReleaseNotesPathAndExternalSwitch) {
  // The folder's last part must be bin; it is dropped and share/doc/vantelo/Readme.txt is put
  // beside it. A closing slash makes no difference, as the next case without one shows.
  EXPECT_EQ(L"/opt/vantelo/share/doc/vantelo/Readme.txt", ReleaseNotesPath(L"/opt/vantelo/bin/"));
  // Only the last bin is replaced. The one in the middle of the path stays, so a search for the
  // first match would give a wrong path here.
  EXPECT_EQ(L"/a/bin/b/share/doc/vantelo/Readme.txt", ReleaseNotesPath(L"/a/bin/b/bin"));
  // A program folder that is not called bin has no known place for the notes, and the empty path
  // says so. The next case shows that the whole folder name has to match: binary merely begins
  // with bin.
  EXPECT_EQ(L"", ReleaseNotesPath(L"/usr/lib/vantelo/"));
  EXPECT_EQ(L"", ReleaseNotesPath(L"/x/binary/"));
  // the build puts the notes where the program beside this test will look
  const std::wstring notes = ReleaseNotesPath(CWinApp_ModuleFolderPath());
  // An empty path would otherwise be opened as a file below and fail with a less telling message.
  ASSERT_FALSE(notes.empty());
  std::ifstream in(plat::to_utf8(notes));
  std::string first;
  // Reading the line is asserted, not just tried: with a missing or empty file the heading check
  // would compare against an empty text and hide the true cause. The path is put into the message
  // for that reason.
  ASSERT_TRUE(std::getline(in, first)) << plat::to_utf8(notes);
  // the notes' heading names the version the About box shows
  EXPECT_EQ(plat::to_utf8(CTavrinApp::AboutVersionText()) + " - release notes", first);

  // This test has no fixture and so brings its own folder. It is declared before the store because
  // locals are destroyed in reverse order: the store object goes first and the folder is removed
  // after it.
  TempFolder dir;
  MakeStore(dir / "c.Zypconfig", {});
  std::unique_ptr<ZypmsgMgr> config(ZypmsgMgr::Factory(dir / "c.Zypconfig", 0));
  ASSERT_TRUE(config);
  // The switch is a global of the process, so it is set to a known value before the toggles are
  // counted and put back to 0 at the end for the tests that follow.
  g_bExternalURL = 0;
  // The toggle returns the new state and writes it to Home / ExternalURL in the configuration.
  // Starting at 0 it gives 1 and a stored value that is not 0, and the second call gives 0 and
  // stores 0, so the item is written both ways and not just when switched on.
  EXPECT_EQ(1, ToggleExternalURL(config.get()));
  EXPECT_NE(0, QevmsgField(QevmsgField(config->SelectObject(L"Home")).SelectObject(L"ExternalURL")).c_int());
  EXPECT_EQ(0, ToggleExternalURL(config.get()));
  EXPECT_EQ(0, QevmsgField(QevmsgField(config->SelectObject(L"Home")).SelectObject(L"ExternalURL")).c_int());
  // Without a configuration the switch still turns, from 0 to 1; there is just nowhere to store
  // it.
  EXPECT_EQ(1, ToggleExternalURL(nullptr));
  g_bExternalURL = 0;
}

// The wizard as the check sees it; on completion it "installs" a workspace when given one.
struct FakeWizard : CStartupWizard {
  // What the wizard's layout check reports. When it is false the start-up check must leave both
  // the wizard and the stored version alone.
  bool standard = true;
  int runs = 0;
  // Path handed over as the installed workspace. Left empty, as in the decision table, the wizard
  // completes without installing one.
  std::wstring installs;
  bool IsStandardSetup() override { return standard; }
  // Hands the workspace over through the global g_strWorkspaceCopied, which is where the code that
  // ran the wizard looks for it. It reports completion in each case; the count lets a test tell a
  // wizard that ran from one that did not.
  bool DoModal() override {
    ++runs;
    if (!installs.empty()) g_strWorkspaceCopied = installs;
    return true;
  }
};

// FakeWizard may leave a path in g_strWorkspaceCopied, which ResetForTests is not relied on to
// clear. Without this a later test could open a workspace from a folder that has been removed.
class FirstRun : public ShellTest {
 protected:
  void TearDown() override {
    g_strWorkspaceCopied.clear();
    ShellTest::TearDown();
  }
};

// The installed version is 3.004.00 throughout. The check reads the stored version, runs the
// wizard when there is none or an older one, says so when a newer one ran before, and then stores
// the installed version.
TEST_F(FirstRun, DecisionTable) {
  // Missing leaves the item out, Text stores the text given, even an empty one, and Number stores
  // an integer, which stands for a value of the wrong type.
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
  // A newer stored version brings an information box in place of the wizard, and the stored
  // version still goes down from 3.010.00 to 3.004.00. A number cannot be read as a version: the
  // error is logged, the wizard stays away and the value is kept, which "#" marks. Outside the
  // installed layout the result is 0 and even an older version is left as it was.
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
    // The cases share one path, so the file of the case before has to go or its Version would be
    // found by the Missing case.
    fs::remove(path);
    auto settings = CAppSettings::Open(path);
    ASSERT_TRUE(settings);
    if (c.stored == Text) settings->Store()->DeclareItem(L"Version").SetData(QevmsgData(std::wstring(c.text)));
    if (c.stored == Number) settings->Store()->DeclareItem(L"Version").SetData(QevmsgData(std::int32_t(3004)));
    // Marks the store as changed in the Missing case too, where no item was declared. The file has
    // to exist from here on, since its inode is read next.
    settings->Store()->SetModified();
    ASSERT_TRUE(settings->Save());
    // Taken before the check runs and compared at the end of the case, to see whether the check
    // saved the file a second time. The word struct is needed because stat names a function as
    // well.
    struct stat before {};
    ASSERT_EQ(0, ::stat(path.c_str(), &before));
    CSettingsVersionValue value(*settings);
    FakeWizard wizard;
    wizard.standard = c.standard;
    ScriptedAsker asker;
    // One answer for each box expected. The number of boxes really shown is compared with the same
    // column after the call.
    for (int i = 0; i < c.infoBoxes; ++i) asker.Push(AskAnswer::OK);
    RecordingHost host;
    EventLog events;
    EXPECT_EQ(c.result, OnStartupWizard4User(value, wizard, asker, host));
    EXPECT_EQ(c.wizardRuns, wizard.runs);
    // Asserted because the first question is read by index just below.
    ASSERT_EQ(static_cast<std::size_t>(c.infoBoxes), asker.Asked().size());
    if (c.infoBoxes) {
      EXPECT_EQ(L"Setup Wizard", asker.Asked()[0].caption);
      // A find that returns 0 means that the text starts with these words; what follows them is
      // left open.
      EXPECT_EQ(0u, asker.Asked()[0].text.find(L"Previously installed version 3.010.00 later than this\nrecently "
                                               L"installed version 3.004.00 encountered."));
    }
    // Compared with the column and not just expected, so the cases without an error also prove
    // that none was logged.
    EXPECT_EQ(c.error, events.Has(L"Failed to read the Vantelo version setting"));
    if (c.error) {
      EXPECT_TRUE(events.Has(L"13"));
    }
    // Version must be there after every case. Where it was missing at the start, it is the check
    // that has put it in.
    QevmsgObject v = settings->Store()->SelectObject(L"Version");
    ASSERT_FALSE(v.IsVoid());
    // The "#" case must keep both the value and its type, so it is read as a number; the others
    // are read as text.
    if (c.after == L"#") EXPECT_EQ(3004, QevmsgField(v).c_int());
    else EXPECT_EQ(c.after, std::wstring(QevmsgField(v).c_wstr()));
    // The number case and the one outside the installed layout are left out, since nothing new is
    // to be written there. The file is read by a store object of its own, so that a value still
    // waiting in the settings object cannot pass for a saved one.
    if (c.result == 1 && !c.error) {  // written to the file, not only in memory
      std::unique_ptr<ZypmsgMgr> again(ZypmsgMgr::Factory(path, 0));
      ASSERT_TRUE(again);
      EXPECT_EQ(c.after, std::wstring(QevmsgField(again->SelectObject(L"Version")).c_wstr()));
    }
    // the version it holds already is not saved again: another copy may hold the file
    struct stat after {};
    ASSERT_EQ(0, ::stat(path.c_str(), &after));
    // Holds for the two cases whose text is the same before and after: the equal version and the
    // one outside the installed layout. The comparison rests on a save putting a new file in the
    // old one's place, which shows as another inode.
    if (c.stored == Text && c.after == c.text) EXPECT_EQ(before.st_ino, after.st_ino) << "the file was written again";
  }
}

// A settings file that cannot be read is no sign of a first start: the wizard stays away.
TEST_F(FirstRun, AnUnreadableSettingsFileIsNoFirstStart) {
  // A directory under the file's name cannot be read as a settings file by any user. Taking away
  // the read permission would not do, as it does not hold back a test run as root.
  const fs::path path = dir / "Settings.Zypconfig";
  fs::remove_all(path);
  fs::create_directory(path);
  EventLog events;
  auto settings = CAppSettings::Open(path);
  // Opening still gives a settings object, so the check has to learn of the failure from the value
  // it asks for and cannot take a missing object as the sign.
  ASSERT_TRUE(settings);
  CSettingsVersionValue value(*settings);
  FakeWizard wizard;
  // The layout check passes, so it cannot be the reason the wizard stays away. Only the unreadable
  // settings are left to explain the count of 0.
  wizard.standard = true;
  ScriptedAsker asker;
  RecordingHost host;
  OnStartupWizard4User(value, wizard, asker, host);
  EXPECT_EQ(0, wizard.runs);
  // A save of the version would have had to replace or remove the directory.
  EXPECT_TRUE(fs::is_directory(path)) << "left as it is";
  fs::remove_all(path);
}

TEST_F(FirstRun, CompletedWizardOpensTheInstalledWorkspaceOnlyWhenNoneIsOpen) {
  const fs::path installed = dir / "Sample.Kelmws";
  const fs::path open = dir / "Mine.Kelmws";
  MakeStore(installed, {L"$Kelmws"});
  MakeStore(open, {L"$Kelmws"});
  // In the first pass no workspace is open and the installed one must be opened. In the second
  // Mine.Kelmws is open and must stay, though the wizard installs one just the same.
  for (bool oneOpen : {false, true}) {
    SCOPED_TRACE(oneOpen);
    // Drops the workspace the first pass opened, and the next line the path its wizard left
    // behind. Otherwise the second pass would not start from the state it sets up.
    CTavrinApp::ResetForTests();
    g_strWorkspaceCopied.clear();
    if (oneOpen) CTavrinApp::m_workspace.store = ZypmsgMgr::Factory(open, 0);
    // The command is offered just while no workspace is open, but RunStartupWizard is called below
    // in both passes: it has to keep the open workspace by its own check, without relying on the
    // command being greyed.
    EXPECT_EQ(!oneOpen, IsStartupWizardEnabled());
    FakeWizard wizard;
    wizard.installs = W(installed);
    RecordingHost host;
    RunStartupWizard(wizard, host);
    // Needed in both passes before the file name is read through the pointer.
    ASSERT_NE(nullptr, CTavrinApp::m_workspace.store);
    EXPECT_EQ(W(oneOpen ? open : installed), CTavrinApp::m_workspace.store->GetFilename());
  }
  // the wizard's set-up check: a program folder without the samples beside it is no standard setup
  EXPECT_FALSE(CWizardStartup(nullptr, L"/opt/vantelo/bin/").IsStandardSetup());
}

}  // namespace

namespace {

// A scan tab whose run flags the test can set and read back. SetRunFlags stores what it is given,
// so the test sees which bits the close check added.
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
  // An idle scanner may close at once, and the check leaves its flags alone: a request to stop set
  // here would meet the next scan as soon as it started.
  EXPECT_TRUE(childframe::ScanFrameMayClose(&s));
  EXPECT_EQ(0u, s.flags);
  // With 0x3 set a scan is running. Closing is refused, and the check adds 0x20 to ask the scan to
  // stop while it keeps the bits already there: 0x3 | 0x20 = 0x23.
  s.flags = 0x2 | 0x1;
  EXPECT_FALSE(childframe::ScanFrameMayClose(&s));
  EXPECT_EQ(0x23u, s.flags);
  // The scan has ended and cleared its own bits, and the request to stop is still set. That bit
  // alone must not hold the frame open, or the frame could not be closed once a stop had been
  // asked for.
  s.flags = 0x20;  // stopped since
  EXPECT_TRUE(childframe::ScanFrameMayClose(&s));
  // A frame with no scanner in it has nothing to wait for.
  EXPECT_TRUE(childframe::ScanFrameMayClose(nullptr));
  const auto st = childframe::ScanStatusTexts(s);
  // The two counts carry a blank at the end, which belongs to the text shown; the status text is
  // passed on unchanged.
  EXPECT_EQ(L"Scanning ASX", st.text);
  EXPECT_EQ(L"Sel 3 ", st.selected);
  EXPECT_EQ(L"Scan 120 ", st.scanned);
}

}  // namespace

// A drag of the frame starts with a geometry change while a button is held and ends when the
// button is seen released; changes made by the program itself (no button) start none.
TEST(FrameCommands, FrameSizingFollowsTheHeldButton) {
  // The tracker asks for the button through the lambda each time and does not keep a copy. As the
  // lambda holds down by reference, setting the variable later in the test is pressing or
  // releasing the button.
  bool down = false;
  framecmd::FrameSizingTracker tracker([&] { return down; });
  // The global is what the rest of the program reads, so it is set first and then checked together
  // with the tracker's own answers.
  g_bMainFrameSizing = 0;
  EXPECT_FALSE(tracker.OnGeometryChange());
  EXPECT_EQ(g_bMainFrameSizing, 0);
  down = true;
  EXPECT_TRUE(tracker.OnGeometryChange());
  EXPECT_EQ(g_bMainFrameSizing, 1);
  EXPECT_FALSE(tracker.OnGeometryChange());  // one drag, one start
  // Poll reports the end of a drag, so it gives false as long as the button is held, and the drag
  // goes on.
  EXPECT_FALSE(tracker.Poll());
  EXPECT_TRUE(tracker.Sizing());
  down = false;
  // The release is found by polling, not by an event. The first Poll after it returns true and
  // clears the global; without a Poll, g_bMainFrameSizing would stay 1.
  EXPECT_TRUE(tracker.Poll());
  EXPECT_EQ(g_bMainFrameSizing, 0);
  // A geometry change after the drag, with the button up, must not start another one.
  EXPECT_FALSE(tracker.OnGeometryChange());
}

// The command registry: within a scope an id has one meaning. The numbers the chart panes' menus
// share with the tab (an object's Edit under the Trend Line's, a replay step under a Fibonacci
// tool's, a tool's Edit under the axis configuration's) are refused when they meet in one scope.
TEST(CommandRegistry, NoIdHasTwoMeaningsInAScope) {
  // Checks the program's real table. Each problem is added as a failure that does not stop the
  // test, so one run lists them all.
  const std::vector<std::wstring> problems = cmdreg::Check(cmdreg::Rows());
  for (const std::wstring& p : problems) ADD_FAILURE() << plat::to_utf8(p);
  // the ribbon's captions agree with their rows: one id, one caption per page
  std::map<std::pair<std::wstring, UINT>, std::wstring> captions;
  for (const shellcmd::Command& c : shellcmd::Commands()) {
    // Asserted because the row is used on the next line. A ribbon command may be one id out of a
    // row that covers a range, hence Holds and not a comparison with the row's id.
    ASSERT_NE(nullptr, c.row) << c.id;
    EXPECT_TRUE(c.row->Holds(c.id));
    // The key is the page together with the id: the same command may stand on two pages, but not
    // twice on one. emplace leaves the map as it was when the key is there, and fresh tells the
    // two apart.
    auto [it, fresh] = captions.emplace(std::pair{std::wstring(c.page), c.id}, c.text);
    EXPECT_TRUE(fresh) << c.id << " twice on " << plat::to_utf8(c.page);
  }

  using cmdreg::Act;
  using cmdreg::Scope;
  // A row made by hand with just the fields the check for double meanings needs. id and last are
  // the two ends of its range, the same number for a single command.
  auto row = [](UINT id, UINT last, Scope scope, const wchar_t* caption, Act act) {
    cmdreg::Row r;
    r.id = id;
    r.last = last;
    r.scope = scope;
    r.caption = caption;
    r.act = act;
    return r;
  };
  // Rows clash when one tab could receive both. ChartTab rows reach the price tab and the
  // point-and-figure tab, so they clash with a PriceTab row, while a PriceTab and a PFigureTab row
  // never meet. Ranges count by what they cover: 33221 lies inside 33219 to 33226 and is refused
  // although the two rows begin at different numbers.
  const struct {
    const char* name;
    std::vector<cmdreg::Row> rows;
    bool refused;
  } cases[] = {
      {"trend line and an object's Edit",
       {row(33201, 33201, Scope::ChartTab, L"Trend Line", Act::Own),
        row(33201, 33201, Scope::ChartTab, L"Edit", Act::Own)},
       true},
      {"Fibonacci tools and the replay steps",
       {row(33221, 33221, Scope::ChartTab, L"Horizontal Fibonacci Time-Line", Act::Own),
        row(33219, 33226, Scope::ChartTab, L"Replay", Act::Own)},
       true},
      {"the axis configuration and a tool's Edit, one in the tab the other in the stack view",
       {row(33252, 33252, Scope::PriceTab, L"Configure OHLCvs Axis...", Act::Own),
        row(33252, 33252, Scope::ChartTab, L"Edit", Act::Own)},
       true},
      {"one number in two tabs",
       {row(32815, 32815, Scope::PriceTab, L"Properties...", Act::Own),
        row(32815, 32815, Scope::PFigureTab, L"Properties...", Act::Own)},
       false},
      {"one number for the scan tab and the chart tabs",
       {row(32870, 32870, Scope::ScanTab, L"Copy Image", Act::Own),
        row(32870, 32870, Scope::ChartTab, L"Copy Image", Act::Own)},
       false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.refused, !cmdreg::Check(c.rows).empty()) << c.name;
}

// The features' rows are added once, and only before the registry is read: the ribbon, the keys and
// the tabs' bindings hold on to the rows they read.
TEST(CommandRegistry, FeatureRowsAreAddedOnceBeforeTheyAreRead) {
  // Asking for the size reads the registry, and that closes it to further rows. The rest of the
  // test depends on this having happened first.
  const std::size_t rows = cmdreg::Rows().size();
  // A second call must do nothing. It may not throw either, although the registry has been read by
  // now.
  AddProgramRows();
  EXPECT_EQ(rows, cmdreg::Rows().size()) << "a feature's rows added twice";
  // AddRows takes a function that makes the rows. Here it would give one row, and after the
  // registry has been read the call must throw instead of adding it: a row added now could move
  // rows that others point to.
  EXPECT_THROW(cmdreg::AddRows([] { return std::vector<cmdreg::Row>(1); }), std::logic_error);
  // The failed call must not leave its row behind.
  EXPECT_EQ(rows, cmdreg::Rows().size());
}

// Ribbon places and keys the registry refuses: an entry of a button that is no drop-down, a page
// of another tab's scope, one key twice in a scope.
TEST(CommandRegistry, RefusesPlacesAndKeysThatCannotWork) {
  using cmdreg::Kind;
  using cmdreg::Scope;
  // Like the row of the test above, with ribbon places and a key. A key of 0 means that the row
  // has none.
  auto row = [](UINT id, Scope scope, std::vector<cmdreg::RibbonPlace> places, int key = 0) {
    cmdreg::Row r;
    r.id = r.last = id;
    r.scope = scope;
    r.caption = L"x";
    r.ribbon = std::move(places);
    r.key.code = key;
    return r;
  };
  // Two possible owners of a drop-down entry, the same but for their kind. The fourth value of a
  // place, used below, is the id of the button the entry belongs to.
  const cmdreg::Row button = row(1, Scope::PriceTab, {{L"Price Chart", L"G", Kind::Button}});
  const cmdreg::Row menu = row(2, Scope::PriceTab, {{L"Price Chart", L"G", Kind::Menu}});
  // The entry names button 2, which is a menu, and is accepted. On the next line the same entry
  // names button 1, a plain button that cannot open a list, and is refused.
  EXPECT_TRUE(cmdreg::Check(std::vector{menu, row(3, Scope::PriceTab, {{L"Price Chart", L"G", Kind::Check, 2}})}).empty());
  EXPECT_FALSE(cmdreg::Check(std::vector{button, row(3, Scope::PriceTab, {{L"Price Chart", L"G", Kind::Check, 1}})}).empty());
  // The Price Chart page belongs to the price tab, so a scan tab's command there could not be run.
  // A ChartTab row on the point-and-figure page is accepted on the next line, since those rows
  // serve both chart tabs.
  EXPECT_FALSE(cmdreg::Check(std::vector{row(4, Scope::ScanTab, {{L"Price Chart", L"G"}})}).empty());
  EXPECT_TRUE(cmdreg::Check(std::vector{row(4, Scope::ChartTab, {{L"Point && Figure", L"G"}})}).empty());
  // F5 twice within one tab leaves open which command is meant. The same key in two different
  // tabs, as in the line after, is settled by the tab shown.
  EXPECT_FALSE(cmdreg::Check(std::vector{row(5, Scope::FolioTab, {}, WXK_F5), row(6, Scope::FolioTab, {}, WXK_F5)}).empty());
  EXPECT_TRUE(cmdreg::Check(std::vector{row(5, Scope::FolioTab, {}, WXK_F5), row(6, Scope::ModelTab, {}, WXK_F5)}).empty());
}

// The key table: F5 reads again what the tab shown shows, and nothing with no tab shown.
TEST(CommandRegistry, KeysGoToTheScopeShown) {
  using cmdreg::Scope;
  // shown is the tab in front and of the scope whose row must answer. They differ for the two
  // chart tabs, which have no F5 row of their own and take the one they share in ChartTab.
  const struct {
    Scope shown;
    UINT command;
    Scope of;
  } cases[] = {
      {Scope::PriceTab, charts::stackcmd::kRefresh, Scope::ChartTab},
      {Scope::PFigureTab, charts::stackcmd::kRefresh, Scope::ChartTab},
      {Scope::DataSetList, charts::stackcmd::kRefresh, Scope::DataSetList},
      {Scope::FolioTab, 40431, Scope::FolioTab},
      {Scope::ModelTab, 40430, Scope::ModelTab},
  };
  for (const auto& c : cases) {
    // The second value of the key holds the modifiers, 0 for none. The match is exact, which is
    // why Ctrl+F5 finds nothing further down.
    const cmdreg::Row* r = cmdreg::KeyCommand({WXK_F5, 0}, c.shown);
    ASSERT_NE(nullptr, r) << cmdreg::ScopeName(c.shown);
    EXPECT_EQ(c.command, r->id);
    EXPECT_EQ(c.of, r->scope);
  }
  // The Frame scope stands for no tab shown. The scan tab on the next line is a tab without an F5
  // command, and the key must not fall through to another tab's.
  EXPECT_EQ(nullptr, cmdreg::KeyCommand({WXK_F5, 0}, Scope::Frame));
  EXPECT_EQ(nullptr, cmdreg::KeyCommand({WXK_F5, 0}, Scope::ScanTab));
  EXPECT_EQ(nullptr, cmdreg::KeyCommand({WXK_F5, wxMOD_CONTROL}, Scope::PriceTab));
  // a command goes to its scope's target: the chart tabs' rows reach both chart tabs only
  const UINT trendLine = FindDToolKind(1)->command;
  // FindFor looks from the tab shown to the scopes that serve it: the tab's own rows, the shared
  // chart rows for a chart tab, and the frame's. The Trend Line is therefore found from the
  // point-and-figure tab and not from the scan tab.
  EXPECT_EQ(Scope::ChartTab, cmdreg::FindFor(trendLine, Scope::PFigureTab)->scope);
  EXPECT_EQ(nullptr, cmdreg::FindFor(trendLine, Scope::ScanTab));
  EXPECT_EQ(Scope::ScanTab, cmdreg::FindFor(charts::stackcmd::kCopyImage, Scope::ScanTab)->scope);
  // A frame command is found whatever tab is in front, and the row returned still carries the
  // Frame scope, which tells the caller where to send it.
  EXPECT_EQ(Scope::Frame, cmdreg::FindFor(shellcmd::ID_CLOSE_ALL_DOCS, Scope::PriceTab)->scope);
}

// What a row needs against the state the frame takes each idle: the row of the scope shown, as the
// frame finds it, enabled or greyed.
TEST(CommandRegistry, RowsAreEnabledByWhatTheyNeed) {
  using cmdreg::Scope;
  namespace c = charts::stackcmd;
  // The ids are taken from the tool tables and not written out, so the cases follow the tables if
  // a command number changes there. For the harmonic tools the two ends of the table stand for the
  // family.
  const UINT trendLine = FindDToolKind(1)->command, tag = FindDToolKind(1024)->command;
  const UINT firstHarmonic = HToolKinds().front().command, lastHarmonic = HToolKinds().back().command;
  const UINT linearFit = FindDCurveKind(2)->command, antiBubbleFit = FindDCurveKind(32)->command;
  cmdreg::Flags none;
  cmdreg::Flags work{.workspace = true};
  // The states build on each other: a chart tab with nothing in it, then the same with bars, then
  // with drawings too. Each adds one flag, so a row that is enabled in one state and greyed in the
  // one before needs just that flag.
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
  // Everything a drawn chart has stays set and just the tab shown differs. A check that tested the
  // flags without asking whose they are would let chart commands through here.
  scan.shown = Scope::ScanTab;
  // Erasing needs drawings and no bars, so it works on drawings whose data is gone, while placing
  // a new one needs bars and is greyed there. Configuring the axis and reading the data again need
  // neither, being the ways out of an empty chart. The flags are held by reference, so the states
  // above must outlive this table.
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
      {"empty chart", empty, trendLine, false},
      {"empty chart", empty, firstHarmonic, false},
      {"empty chart", empty, linearFit, false},
      {"empty chart", empty, c::kReplay, false},
      {"empty chart", empty, c::kInspect, false},
      {"empty chart", empty, c::kEraseDTools, false},
      {"empty chart", empty, c::kRefresh, true},  // reading the data again is how bars come
      {"bars", bars, trendLine, true},
      {"bars", bars, lastHarmonic, true},
      {"bars", bars, antiBubbleFit, true},
      {"bars", bars, c::kReplay, true},
      {"bars", bars, c::kInspect, true},
      {"bars", bars, c::kEraseDTools, false},
      {"drawn", drawn, c::kEraseDTools, true},
      {"drawn", drawn, tag, true},
      {"drawn, no bars", drawnNoBars, c::kEraseDTools, true},
      {"drawn, no bars", drawnNoBars, tag, false},
      {"point and figure", pfBars, tag, true},
      {"point and figure", pfBars, c::kReplay, true},
      {"point and figure", pfBars, c::kChartConfig2, true},
  };
  for (const auto& k : cases) {
    // The row is looked up from the tab shown, as the frame does it. Taking it by a fixed scope
    // would miss a tab that answers the number with a row of its own.
    const cmdreg::Row* r = cmdreg::FindFor(k.id, k.flags.shown);
    ASSERT_NE(nullptr, r) << k.id << " in " << plat::to_utf8(cmdreg::ScopeName(k.flags.shown));
    EXPECT_EQ(k.enabled, cmdreg::Meets(r->needs, k.flags)) << plat::to_utf8(r->caption) << ", " << k.state;
  }
  // the chart's needs are a chart's: another tab's state never meets them
  for (UINT id : {trendLine, UINT(c::kEraseDTools), UINT(c::kReplay)})
    EXPECT_FALSE(cmdreg::Meets(cmdreg::Find(Scope::ChartTab, id)->needs, scan)) << id;
  // every placing tool needs bars, whatever its family
  for (const cmdreg::Row* r : cmdreg::RowsOf(Scope::ChartTab)) {
    using charts::ChartAct;
    // Goes by what the row does and not by its number, so a tool added to any of the three
    // families is checked without being listed here.
    const ChartAct act = charts::ActOf(*r);
    if (act == ChartAct::DrawingTool || act == ChartAct::HarmonicTool || act == ChartAct::CurveFit) {
      // The needs are a set of bits, and a tool may have others besides; just this one is asked
      // for.
      EXPECT_TRUE(r->needs & cmdreg::kNeedBars) << plat::to_utf8(r->caption);
    }
  }
}

// Every row of the registry is within a user's reach: placed on the ribbon, on the tab pop-up or
// under a key, or named here with the reason it is not (yet).
TEST(Reach, EveryRowIsOfferedOrNamedWithItsReason) {
  using cmdreg::Scope;
  namespace c = charts::stackcmd;
  namespace p = charts::pricecmd;
  namespace f = charts::pfigurecmd;
  // Each entry excuses a range of ids in one scope, both ends included, and its reason is what a
  // maintainer reads when it no longer fits. Adding an entry is the last resort: the test also
  // fails for one that excuses nothing.
  const struct {
    Scope scope;
    UINT first, last;
    const char* reason;
  } notOffered[] = {
      {Scope::Frame, shellcmd::ID_FILE_MRU_FIRST, shellcmd::ID_FILE_MRU_LAST,
       "entries of the Recent Workspaces drop-down, made as it opens"},
      {Scope::ChartTab, c::kShapes, c::kShapes, "the shapes stand as buttons of their own in the Drawing group"},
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
      {Scope::ScriptTab, c::kAdvisorRun, c::kAdvisorRun,
       "the Price Chart page's Run LOCAL, on show while the editor is in front of the chart"},
  };
  int offered = 0;
  std::set<const void*> needed;  // a name stays only while a row it covers is offered nowhere
  for (const cmdreg::Row& r : cmdreg::Rows()) {
    // One of the three is enough: a place on the ribbon, a place on the tab pop-up or a key. A row
    // that is offered is done with here and does not count towards the names.
    if (!r.ribbon.empty() || r.tabPopup || r.key.code) {
      ++offered;
      continue;
    }
    bool named = false;
    // The whole range of the row has to lie inside the name's, so a row that reaches beyond it is
    // still reported. The loop does not stop at the first match, and where two names cover one row
    // both count as needed.
    for (const auto& n : notOffered)
      if (n.scope == r.scope && r.id >= n.first && r.last <= n.last) {
        named = true;
        needed.insert(&n);
      }
    EXPECT_TRUE(named) << r.id << " (" << plat::to_utf8(cmdreg::ScopeName(r.scope)) << ", "
                       << plat::to_utf8(r.caption) << ") is offered nowhere";
  }
  // The other direction. needed holds the addresses of the entries that excused a row, so both
  // loops must go over the table by reference. An entry not found here covers rows that have since
  // been offered or removed, and it has to go.
  for (const auto& n : notOffered)
    EXPECT_TRUE(needed.count(&n)) << n.first << "-" << n.last << " (" << n.reason << ") is offered now";
  // With an empty or half-filled registry the loop above would find little to complain about. The
  // lower bound makes sure that the program's rows were really there.
  EXPECT_GT(offered, 200);
}

// A browser tab's commands (the page to the system's browser, the chart's references) are on the
// tab's pop-up while such a tab is shown, and go to it.
TEST(Reach, BrowserTabCommandsAreOnItsPopup) {
  // The reference commands come as an array and are joined with the two that open the page
  // outside, so that all of them go through the same checks.
  std::vector<UINT> ids(std::begin(webtab::kRefCommands), std::end(webtab::kRefCommands));
  ids.push_back(webtab::ID_WEBVIEW_EXTERNAL_CURRENT);
  ids.push_back(webtab::ID_WEBVIEW_EXTERNAL_ORIGINAL);
  const cmdreg::Scope shown = cmdreg::ScopeOf(TabViewKind::WebView2);
  for (UINT id : ids) {
    const cmdreg::Row* r = cmdreg::FindFor(id, shown);
    // Asserted, as the two lines after it read the row.
    ASSERT_NE(nullptr, r) << id << " is no command while a browser tab is shown";
    // FindFor may also answer with a row of another scope that serves the tab, such as the
    // frame's. The command has to be the browser tab's own to be sent to it.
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
  // A problem is passed over when its text holds both the Ratio pane's words and the known pair;
  // if either is missing it is a failure. The check compares with the wording that Check gives, so
  // a change to that wording or to the two captions has to be made here as well.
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
  // 32937 twice in the Ratio pane is refused, while the same two captions on two pane kinds are
  // accepted: a command goes to one pane, and the pane's kind settles what the number means.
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
  // The names below are a choice, not the full list. They catch a family of panes that has dropped
  // out of the rows, in which case the check above would have passed for want of anything to
  // check.
  for (const cmdreg::Row& r : cmdreg::PaneRows()) kinds.insert(r.pane);
  for (const wchar_t* k : {L"Price", L"MACD", L"RSI", L"Volume", L"Shorts", L"PFigure", L"Markups"})
    EXPECT_TRUE(kinds.count(k)) << plat::to_utf8(k);
}

// A chart pane and a chart tab use some numbers each for a command of its own (33201 an object's
// Edit on a pane and the Trend Line on the tab, 33221-33223 replay steps and Fibonacci tools,
// 33252 a tool's Edit and the axis configuration, 33228, 33134, 33148): allowed where the pane
// routes the number itself, as the stack view keeps a pane's commands from the tab; refused where
// the pane offers the number without routing it.
TEST(CommandRegistry, PaneAndTabShareNumbersOnlyWhereThePaneRoutesThem) {
  // Pane and tab rows are put into one list because a clash between the two can be seen just when
  // they are checked together. The rows are copied, so the registry's own tables stay as they are.
  std::vector<cmdreg::Row> all(cmdreg::PaneRows());
  all.insert(all.end(), cmdreg::Rows().begin(), cmdreg::Rows().end());
  // Other problems are passed over here. Clashes within the pane rows or within the tab rows, the
  // known Ratio pair among them, are the business of the tests that check each table by itself.
  for (const std::wstring& p : cmdreg::Check(all))
    if (p.find(L" pane the pane does not route") != std::wstring::npos) ADD_FAILURE() << plat::to_utf8(p);
  for (UINT id : {33201u, 33221u, 33222u, 33223u, 33252u, 33228u, 33134u, 33148u}) {
    bool shared = false;
    // A number counts as shared when a pane row and a row of a tab that holds panes both cover it
    // under different captions. The same caption on both sides is one command in two places and
    // would prove nothing about the rule.
    for (const cmdreg::Row& p : cmdreg::PaneRows())
      for (const cmdreg::Row& t : cmdreg::Rows())
        shared = shared || (p.Holds(id) && t.Holds(id) && cmdreg::HoldsPanes(t.scope) && p.caption != t.caption);
    // Guards the loop above against becoming empty talk: if none of the numbers were shared any
    // more, it would pass without having met a single case of the rule.
    EXPECT_TRUE(shared) << id << " is no longer shared: the rule's example is gone";
  }

  using cmdreg::Act;
  using cmdreg::Scope;
  // Tab rows leave the pane name empty, and pane rows give the kind they belong to.
  auto row = [](UINT id, Scope scope, const wchar_t* caption, Act act, const wchar_t* pane = L"") {
    cmdreg::Row r;
    r.id = r.last = id;
    r.scope = scope;
    r.caption = caption;
    r.act = act;
    r.pane = pane;
    return r;
  };
  // PaneCommand and PaneInert both count as routed: the pane takes the number even when it does
  // nothing with it, so it does not reach the tab. PaneUnrouted lets it through, and then it
  // matters who is behind: a tab with panes and another meaning is refused, the same caption is
  // accepted, and the scan tab, which holds no panes, cannot receive it at all.
  const struct {
    const char* name;
    std::vector<cmdreg::Row> rows;
    bool refused;
  } cases[] = {
      {"an object's Edit the pane routes, the tab's Trend Line",
       {row(33201, Scope::ChartPane, L"Edit", Act::PaneCommand, L"Price"),
        row(33201, Scope::ChartTab, L"Trend Line", Act::Own)},
       false},
      {"an entry the pane routes to nothing, the tab's axis configuration",
       {row(33252, Scope::ChartPane, L"Edit", Act::PaneInert, L"MACD"),
        row(33252, Scope::PriceTab, L"Configure OHLCvs Axis...", Act::Own)},
       false},
      {"an entry the pane offers without a route, another meaning on the stack view",
       {row(33201, Scope::ChartPane, L"Edit", Act::PaneUnrouted, L"Price"),
        row(33201, Scope::ChartTab, L"Trend Line", Act::Own)},
       true},
      {"an entry the pane does not route, another meaning on the point-and-figure tab",
       {row(32915, Scope::ChartPane, L"Columns", Act::PaneUnrouted, L"PFigure"),
        row(32915, Scope::PFigureTab, L"Grid Size", Act::Own)},
       true},
      {"an entry the pane does not route, the same command on the tab",
       {row(33201, Scope::ChartPane, L"Trend Line", Act::PaneUnrouted, L"Price"),
        row(33201, Scope::ChartTab, L"Trend Line", Act::Own)},
       false},
      {"an entry the pane does not route, a number of a tab without panes",
       {row(40422, Scope::ChartPane, L"Edit", Act::PaneUnrouted, L"Price"),
        row(40422, Scope::ScanTab, L"Run Auto", Act::Own)},
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.refused, !cmdreg::Check(c.rows).empty()) << c.name;
}

// An explorer's pop-up entries as rows: one meaning per id within a pop-up (one command may read
// differently on another pop-up of the explorer), and none that no handler runs.
TEST(CommandRegistry, ExplorerRowsHaveOneMeaningPerPopupAndAHandler) {
  using cmdreg::Act;
  using cmdreg::Scope;
  // An explorer row is told apart by its scope, its pop-up and its id. The act defaults to one the
  // explorer runs, so the cases name an act just where it matters.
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
  // The caption may change from one pop-up to another but not within one, and neither may the
  // handler. An exact repeat on one pop-up is refused too. A sub-menu, written with a bar as in
  // Root(0)|More, counts as a pop-up of its own, and so does the same name in another explorer.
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
  // Four entries that cover each way of reading one. The second and the last both have Gate::None,
  // and what tells them apart is the id: 0 with an empty caption is a separator, while 9 is a
  // command that nothing carries out.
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
  // The separator is gone and the other three stay in their order, so the rows below can be read
  // by index.
  ASSERT_EQ(3u, rows.size());
  EXPECT_EQ(7u, rows[0].id);
  EXPECT_EQ(L"Open", rows[0].caption);
  EXPECT_EQ(std::vector<std::wstring>{L"Root(0)"}, rows[0].panePopups);
  EXPECT_EQ(Act::ExplorerRuns, rows[0].act);
  EXPECT_STREQ(L"TestPane", rows[0].module);
  EXPECT_EQ(std::vector<std::wstring>{L"Root(0)|More"}, rows[1].panePopups);
  // An entry whose gate is Opens becomes a button with a menu, and one without a gate a row that
  // nothing handles. The latter is kept on purpose, since leaving it out would hide the fault that
  // Check is to report.
  EXPECT_EQ(Act::MenuButton, rows[1].act);
  EXPECT_EQ(Act::ExplorerUnhandled, rows[2].act);
  const std::vector<std::wstring> problems = cmdreg::Check(rows);
  // Just entry 9 is a problem. The opening entry has no handler of its own either, and it must not
  // be reported.
  ASSERT_EQ(1u, problems.size());
  EXPECT_NE(std::wstring::npos, problems[0].find(L"9 (scripts-map explorer, \"Gone\")")) << plat::to_utf8(problems[0]);
  // The same scope is added again with a single entry. If the tables were joined there would be
  // four rows and the problem with 9 would remain; one row and no problem show that the first
  // table was replaced.
  table.entries = [] { return std::vector<ExplorerEntry>{{L"Root(0)", 7, L"Open", Gate::Runs}}; };
  cmdreg::AddExplorer(table);
  EXPECT_EQ(1u, rowsOf(Scope::ScriptsMap).size());
  EXPECT_TRUE(cmdreg::Check(rowsOf(Scope::ScriptsMap)).empty());
  EXPECT_TRUE(cmdreg::IsExplorer(Scope::FolioExplorer));
  EXPECT_FALSE(cmdreg::IsExplorer(Scope::ChartPane));
}

// The output pane's pop-up: Copy, Clear and Hide, each run by the list.
TEST(Reach, OutputPanePopupEntriesAreRunByTheList) {
  // The rows are gathered by scope, in the registry's order. The ids are then compared as a whole
  // list, so a fourth entry, a missing one or another order fails.
  std::vector<cmdreg::Row> rows;
  for (const cmdreg::Row& r : cmdreg::ExplorerRows())
    if (r.scope == cmdreg::Scope::OutputPane) rows.push_back(r);
  std::vector<UINT> ids;
  for (const cmdreg::Row& r : rows) ids.push_back(r.id);
  EXPECT_EQ((std::vector<UINT>{shellcmd::ID_EDIT_COPY, shellcmd::ID_EDIT_CLEAR, shellcmd::ID_VIEW_OUTPUTWND}), ids);
  // Check also refuses an explorer entry that no handler runs, and this is what shows that the
  // list carries out the three.
  for (const std::wstring& p : cmdreg::Check(rows)) ADD_FAILURE() << plat::to_utf8(p);
}

// Every command a chart pane's table routes is offered, id by id, on a pop-up the pane builds (or on
// the pop-up of an item under the mouse, which any pane shows), or named here in the words of the
// design that keep it off them. A name covers only ids that need it: each of its ids is routed by
// a pane it names and offered on none of that pane's pop-ups. Every pop-up entry is routed, and
// one that carries nothing out is shown disabled.
TEST(Reach, EveryPaneCommandIsOfferedOrNamedWithItsReason) {
  // the design's words, said of several ranges
  const char* const kOverlayLabels =
      "The commands of the overlay labels' own menus are routed by further range entries to "
      "`ChartCtrl::OnLabelContextRange` and `ChartCtrl::OnUpdateLabelContextRange` [...], which pass them to "
      "the label under the last context click: 33620 to 33629, 33906 to 33912, 33096 to 33100, 33083 to 33084, 33605 "
      "to 33615 (33605 itself goes to `OnEhlersMAMA`, whose entry comes first), 33078 to 33081, 33102 to 33103, 33952 "
      "to 33959, 33122 to 33127, 33106 to 33120, 33380 to 33399, 33480 to 33499, 33242 to 33248, 33090 to 33094, 33915 "
      "to 33920, 33063 to 33067, 33926 to 33930.";
  const char* const kInspect =
      "Label inspection: MACD 32800, SLOPE 32800, KST 32933, Ratio 32933, TSI 32925, VORTEX 32940, Aroon 32856, RSI "
      "32802 (no label menu offers them): when the label exists, post sink notification 2819 with the label's name";
  // A list of all that an indicator pane's pop-up holds. It serves as the reason for ids that are
  // not in it, such as 33219 to 33226 and 33228: the pane routes them, but its pop-up has no such
  // item.
  const char* const kIndicatorMarkups =
      "popup 1 \"ADXChart(1)\": submenu \"Markups\" (\"New Flag\" 32809, \"Splits\" 32807, \"Shade Series...\" 33980, "
      "\"Event Series...\" 33020, \"Time Lines...\" 33015, \"Portfolio Positions...\" 33025, \"Dividend Payments...\" "
      "33203, \"Modelling Positions...\" 33153), \"Period Axis\" 32808, \"Hide\" 32937, \"Remove\" 32939, \"Shuffle Up\" "
      "32930, \"Shuffle Down\" 32932, \"Copy Image\" 32799, \"Copy\" 33182, \"Paste\" 33183, \"Delete all Drawing "
      "Items...\" 32831, \"Modelling Trade...\" 33158, \"Properties\" 32910.";
  // These items are put in beside an anchor when the pop-up opens. On a pop-up without the anchor
  // none are made, though the pane still routes their ids.
  const char* const kFamilies =
      "`ChartCtrl_ContextMenu` (control, menu): for each kind of the table above [...] When the menu has the anchor "
      "item [...] insert a string item with that id and the item text before the anchor item";
  const char* const kFigurePopup =
      "The chart popup has no \"Hide\", \"Remove\", \"Shuffle Up\", \"Shuffle Down\", \"New Flag\", \"Splits\", shade, "
      "event or time-line items.";
  const char* const kDrawingRange =
      "33212-33217, 33523-33527 | drawing-tool range items | the context tool's own update | passed to the context "
      "drawing tool";
  // The pane routes 33580 to 33599 and the axis menu uses 33581 to 33597. What is left over, 33580
  // and 33598 to 33599, is what the table below names with these words.
  const char* const kAxisRange =
      "`OnDAxisContextRange`(unsigned command) and `OnUpdateDAxisContextRange`(`CCmdUI`*) (virtual): carry out and "
      "update the menu commands 33581 to 33597 (Algorithms). The chart control (subsystem 7) remembers the axis whose "
      "menu it opened and hands it every command of the range 33580 to 33599 and its update.";
  const char* const kHarmonicRange =
      "33630-33649 | harmonic range items | the context harmonic tool's own update | passed to the context harmonic "
      "tool";
  const char* const kMovingAverages =
      "\"EoD\" item of the popup (list inserted before it) | 33298 | 33400 | [...] ids of list items | 33302 to 33379 "
      "| 33404 to 33479";
  // An example of how the ranges below are found: 33790 to 33799 are routed, the pop-up offers
  // 33791 to 33793, and so the table has two entries, one for 33790 and one for 33794 to 33799. An
  // entry for the full range would fail, because three of its ids need no excuse.
  const char* const kReversals =
      "33790 to 33799 | `OnReversals` | [...] Popup \"Analytics\": 33791 \"Reversals-A\", 33792 \"Reversals-B\", "
      "33793 \"Reversals-C\"";
  const char* const kReplayKeys =
      "While a replay runs, key-up messages of four keys become commands posted to the control: right arrow 33221 "
      "(step), left arrow 33225 (step back), Home 33223 (rewind), End 33226 (to the limit)";
  const char* const kRsiLabels =
      "it returns popup 0: \"RSILabel(0)\" with \"Signal Line\" (33134), a separator, \"Copy\" (33182), \"Paste\" "
      "(33183), a separator, \"Properties\" (33965); \"StochRSILabel(0)\" with \"Copy\", \"Paste\", a separator, "
      "\"Properties\" (33971). The chart control passes \"Signal Line\" to the series and its label command ranges "
      "(33962..33965 for RSI, 33968..33971 for StochRSI) to the label";
  const char* const kTradeLabels =
      "The chart control [...] routes [...] 32994 to 33002 and 33190 to 33199 to the label's `OnLabelContextRange` "
      "and `OnUpdateLabelContextRange`";
  // The order of the entries matters, since an id is credited to the first one that fits. An entry
  // for one pane has to stand before one for every pane that covers the same id, as with 32963:
  // the other way round the general entry would take the Price pane's id too, and the Price entry
  // would be reported as not needed.
  const struct {
    const wchar_t* pane;  // null: every kind
    // Both ends are included, and each id between them has to be needed by some pane. That is why
    // ranges are split around ids that are offered.
    UINT first, last;
    const char* words;
  } notOffered[] = {
      // the frame's commands, routed by every pane
      {nullptr, 32804, 32804,
       "32804 | (no menu text) | enabled when an inspection driver is set | posts 2821 to the stack sink"},
      {L"Price", 32963, 32963,
       "Popups 2 to 6 (\"OHLCvAxis(2)\", \"PeriodAxis(3)\", \"MAnnnLabel(4)\", \"Spare(5)\", \"OHLCvTrend(6)\") are not "
       "used by the price chart."},
      {nullptr, 32963, 32963,
       "popup 5 \"ADXTrend(5)\": \"Delete\" 32833, \"Copy\" 32963, \"Properties\" 32859. [...] The control shows only "
       "popups 0 and 1; axes, drawing tools, curve fits, markups and series show menus of their own."},
      {nullptr, 32965, 32965, "32965 | chart \"Paste\" | always disabled | nothing"},
      {nullptr, 32967, 32968,
       "The control shows only popups 0 and 1; axes, drawing tools, curve fits, markups and series show menus of their "
       "own."},
      {nullptr, 33001, 33002, kTradeLabels},
      {nullptr, 33193, 33193, kTradeLabels},
      {nullptr, 33198, 33198, kTradeLabels},
      {nullptr, 33038, 33042,
       "Menu state (`OnUpdateLabelContextRange`): the item is first disabled; 33038 shows a radio mark while \"MAType\" "
       "is 0, 33039 while it is 1; 33038, 33039 and 33042 are then enabled; other ids stay disabled."},
      {nullptr, 33044, 33048,
       "Menu state (`OnUpdateLabelContextRange`): the item is first disabled; 33044 shows a radio mark while \"MAType\" "
       "is 0, 33045 while it is 1; 33044, 33045 and 33048 are then enabled; other ids stay disabled."},
      {nullptr, 33128, 33132,
       "`ChartCtrl::OnLabelContextRange` and its update handler receive the label command ranges [...] 33128 to 33132 "
       "(the \"Signal\" label)"},
      {nullptr, 33134, 33134,
       "33134 and the label ranges of the derived menus | series and label range items | the context object's own "
       "update | passed to the context series (`OnDSeriesContextRange`) or label"},
      {nullptr, 33212, 33213, kDrawingRange},
      {nullptr, 33215, 33217, kDrawingRange},
      {nullptr, 33580, 33580, kAxisRange},
      {nullptr, 33598, 33599, kAxisRange},
      {nullptr, 33635, 33637, kHarmonicRange},
      {nullptr, 33645, 33646,
       "`OnHToolContextRange` (id) handles the range 33630 to 33646: [...] 33645 and 33646 have no entry in this menu "
       "but are handled the same way."},
      {nullptr, 33647, 33649, kHarmonicRange},
      // a harmonic tool's "Edit Bat" is on a pop-up no tool shows
      {nullptr, 33651, 33651,
       "`DoContextMenu` (window, point): lets the base load menu resource 4071 and returns its popup at position 1, "
       "\"Bullxabcd(1)\", for both directions"},
      {nullptr, 33986, 33986, "33986-33989 | shade label items | [...] others go to the context label"},
      {nullptr, 33989, 33989, "33986-33989 | shade label items | [...] others go to the context label"},
      // the indicator panes' chart pop-up: no replay, no advisor dates, no announcements
      {L"Price", 33225, 33226, kReplayKeys},
      {L"PFigure", 33225, 33226, kReplayKeys},
      {nullptr, 33219, 33226, kIndicatorMarkups},
      {nullptr, 33228, 33228, kIndicatorMarkups},
      {nullptr, 33520, 33521, kIndicatorMarkups},
      {nullptr, 33031, 33035, kIndicatorMarkups},
      // a family made as the pop-up opens, beside its anchor: none where the anchor is not
      {nullptr, 33016, 33019, kFamilies},
      {nullptr, 33021, 33024, kFamilies},
      {nullptr, 33026, 33029, kFamilies},
      {nullptr, 33154, 33157, kFamilies},
      {nullptr, 33204, 33207, kFamilies},
      // the tab arms its tools on every pane
      {nullptr, 34201, 34260,
       "Arming a tool (drawing tool, harmonic tool or curve alike): [...] for every control of the stack [...] call the "
       "control's arming operation first with 0 and then with the new kind."},
      // the labels' inspections
      {nullptr, 32800, 32800, kInspect}, {nullptr, 32802, 32802, kInspect}, {nullptr, 32803, 32803, kInspect},
      {nullptr, 32839, 32839, kInspect}, {nullptr, 32843, 32843, kInspect}, {nullptr, 32847, 32847, kInspect},
      {nullptr, 32856, 32856, kInspect}, {nullptr, 32860, 32860, kInspect}, {nullptr, 32869, 32869, kInspect},
      {nullptr, 32873, 32873, kInspect}, {nullptr, 32879, 32879, kInspect}, {nullptr, 32883, 32883, kInspect},
      {nullptr, 32887, 32887, kInspect}, {nullptr, 32891, 32891, kInspect}, {nullptr, 32895, 32895, kInspect},
      {nullptr, 32899, 32899, kInspect}, {nullptr, 32908, 32908, kInspect}, {nullptr, 32921, 32921, kInspect},
      {nullptr, 32925, 32925, kInspect}, {nullptr, 32933, 32933, kInspect}, {nullptr, 32940, 32940, kInspect},
      {nullptr, 32956, 32956, kInspect}, {nullptr, 33011, 33011, kInspect}, {nullptr, 33068, 33068, kInspect},
      {nullptr, 33152, 33152, kInspect},
      // the price pane
      {L"Price", 32798, 32798,
       "32798 \"Properties\" of a moving-average label | `ChartCtrl::OnLabelContextProperties`"},
      {L"Price", 32801, 32801, "`OnLabelInspect` (command 32801) and `OnUpdateLabelInspect`: inspection of the price label."},
      {L"Price", 32946, 32947,
       "32944 to 32947 | `OnChandelierExit` | [...] popup \"Chandelier Exit\": 32944 \"Short\", 32945 \"Long\""},
      {L"Price", 33056, 33061,
       "Context menu (`GraphLabelZigZag::DoContextMenu`) [...] After each of 33056 to 33061 the label stores the "
       "options and invalidates its window."},
      {L"Price", 33063, 33067, kOverlayLabels}, {L"Price", 33078, 33081, kOverlayLabels},
      {L"Price", 33083, 33084, kOverlayLabels}, {L"Price", 33090, 33094, kOverlayLabels},
      {L"Price", 33096, 33100, kOverlayLabels}, {L"Price", 33102, 33103, kOverlayLabels},
      {L"Price", 33106, 33120, kOverlayLabels}, {L"Price", 33122, 33127, kOverlayLabels},
      {L"Price", 33242, 33248, kOverlayLabels}, {L"Price", 33380, 33399, kOverlayLabels},
      {L"Price", 33480, 33499, kOverlayLabels}, {L"Price", 33606, 33615, kOverlayLabels},
      {L"Price", 33620, 33629, kOverlayLabels}, {L"Price", 33906, 33912, kOverlayLabels},
      {L"Price", 33915, 33920, kOverlayLabels}, {L"Price", 33926, 33930, kOverlayLabels},
      {L"Price", 33952, 33959, kOverlayLabels},
      {L"Price", 33234, 33240,
       "33230 to 33240 | `OnTDemarkAverages` | [...] Popup \"Demark Moving Averages (TDMA)\": 33230 \"TDMA-A\", 33231 "
       "\"TDMA-B\", 33232 \"TDMA-C\", 33233 \"EoD\"."},
      {L"Price", 33302, 33379, kMovingAverages},
      {L"Price", 33404, 33479, kMovingAverages},
      {L"Price", 33658, 33660,
       "33655 to 33660 | `OnHarmonics` | [...] Popup \"Analytics\": [...] 33655 \"Harmonics-A\", 33656 \"Harmonics-B\", "
       "33657 \"Harmonics-C\"."},
      {L"Price", 33661, 33695, "Context menu (resource 4072, popup \"HarmonicsLabel(0)\") [...] \"Gartley\" 33661 [...]"},
      {L"Price", 33699, 33699, "Context menu (resource 4072, popup \"HarmonicsLabel(0)\") [...]"},
      {L"Price", 33790, 33790, kReversals},
      {L"Price", 33794, 33799, kReversals},
      {L"Price", 33801, 33882, "Context menu (resource 4026, popup \"ReversalsLabel(0)\") [...] Engulfing | 33801 [...]"},
      {L"Price", 33931, 33931, "Context menu (resource 4026, popup \"ReversalsLabel(0)\") [...]"},
      {L"Price", 33924, 33925,
       "33921 to 33925 | `OnPivotPoints` | [...] popup \"PIVOT Points\": 33921 \"Standard\", 33922 \"Fibonacci\", 33923 "
       "\"Demark\""},
      // the indicator panes' own ranges
      {L"MACD", 32829, 32829, "No menu of the library carries the commands 32800 and 32829."},
      {L"PPO", 32829, 32829, "No menu of the library carries the commands 32800 and 32829."},
      {L"Ratio", 32827, 32828,
       "Buy and sell marks: 32827 / 32828 [...] Offered by the MACD, PPO, PMO, TRIX, KST, TSI, Aroon, EhlerFT and "
       "SLOPE label menus."},
      {L"RSI", 33962, 33964, kRsiLabels},
      {L"StochRSI", 33968, 33970, kRsiLabels},
      {L"MFI", 33974, 33977,
       "`ChartMFICtrl` | 4028 | \"Signal Line\" (33134), \"Copy\", \"Paste\", \"Properties\" (33978) [...] 33974-33978 "
       "and 33128-33132 label range"},
      {L"Shorts", 33075, 33076,
       "33071 to 33076 [...]; popup 0 \"ShortsLabel(0)\": \"Bar\" 33071, \"Oppositing Bars\" 33073, \"Line\" 33072, "
       "\"PoTotal Line\" 33074, \"Copy\" 33182, \"Paste\" 33183, \"Properties\" 33959"},
      {L"Volume", 33952, 33958,
       "Menu 4035 popup 0 \"VolumeLabel(0)\": \"Bar\" (33952), \"Oppositing Bars\" (33954), \"Line\" (33953), "
       "\"Shorts\" (33956), \"Copy\" (33182), \"Paste\" (33183), \"Properties\" (33959)."},
      {L"MSA", 32990, 32990,
       "32990 | label page of the label \"MSA\" [...]; the frame's update handler; no menu item carries it"},
      {L"MSA", 33551, 33567,
       "label range | 33551-33569: `ChartCtrl::OnLabelContextRange` [...] this carries the control popup's "
       "\"Properties\" (33568) and the MSA label menu's items"},
      {L"MSA", 33569, 33569,
       "label range | 33551-33569: `ChartCtrl::OnLabelContextRange` [...] this carries the control popup's "
       "\"Properties\" (33568) and the MSA label menu's items"},
      {L"PBars", 32981, 32989,
       "\"PBarsLabel(0)\": \"Opposing Limts\" (32979), \"Price\" (32976), \"Percent\" (32977), \"Bar\" (32978), "
       "\"Line\" (32980), \"Copy\", \"Paste\", \"Properties\" (32990) [...] 32976-32990: the same"},
      // the point-and-figure pane
      {L"PFigure", 32807, 32807, kFigurePopup}, {L"PFigure", 32809, 32809, kFigurePopup},
      {L"PFigure", 32930, 32930, kFigurePopup}, {L"PFigure", 32932, 32932, kFigurePopup},
      {L"PFigure", 32937, 32937, kFigurePopup}, {L"PFigure", 32939, 32939, kFigurePopup},
      {L"PFigure", 33980, 33980, kFigurePopup}, {L"PFigure", 33984, 33985, kFigurePopup},
      {L"PFigure", 32951, 32951,
       "Popup 6 \"OverlayLabel(6)\" of menu 4004 and its items \"Drop Overlay\" (32951) and \"Properties\" (32952) are "
       "never opened by the context-menu choice [...]; the drop-overlay operation is reachable only by a command 32951 "
       "sent to the window."},
      {L"PFigure", 33063, 33067,
       "33063-33067, 33915-33920 | `ChartCtrl::OnLabelContextRange`: the items of the price-by-volume and "
       "price-by-shorts labels' own menus"},
      {L"PFigure", 33915, 33920,
       "33063-33067, 33915-33920 | `ChartCtrl::OnLabelContextRange`: the items of the price-by-volume and "
       "price-by-shorts labels' own menus"},
  };
  // The catalogue holds panes and, marked as items, the things on a pane that bring a pop-up of
  // their own. Their offers are collected first, because they count for every pane in the search
  // below.
  const std::vector<PaneCatalogKind>& catalog = ChartPaneCatalog();
  // the items' pop-ups show on every pane
  std::vector<std::pair<UINT, UINT>> items;
  for (const PaneCatalogKind& k : catalog)
    if (k.item)
      for (const PaneCatalogEntry& e : k.offered) items.push_back({e.id, e.last});
  // True when one of the pane's own pop-ups, or an item's pop-up, has an entry whose range covers
  // the id.
  auto offered = [&](const PaneCatalogKind& k, UINT id) {
    for (const PaneCatalogEntry& e : k.offered)
      if (e.id <= id && id <= e.last) return true;
    for (const auto& [first, last] : items)
      if (first <= id && id <= last) return true;
    return false;
  };
  // Gives the first entry that covers the id for this pane, or null. A pointer into the table is
  // returned, not a copy, because its address is the key under which the id is credited.
  auto named = [&](const PaneCatalogKind& k, UINT id) {
    for (const auto& n : notOffered)
      if ((!n.pane || k.kind == n.pane) && n.first <= id && id <= n.last && n.first) return &n;
    // Both returns of the lambda must have the same type for it to be deduced, and a bare nullptr
    // would not have the type of a pointer to an entry.
    return static_cast<decltype(&notOffered[0])>(nullptr);
  };
  // Filled while the panes are gone through, and read afterwards to find the ids in the table that
  // no pane needed.
  std::map<const void*, std::set<UINT>> needed;  // a name's ids some pane needed it for
  int gaps = 0;
  for (const PaneCatalogKind& k : catalog) {
    // An item is no pane: its pop-up has been counted above, and the routing asked about here is
    // the pane's.
    if (k.item) continue;
    // Ranges may overlap, and the set counts each id once. It also keeps them in rising order,
    // which the grouping of the missing ids further down needs.
    std::set<UINT> routed;
    for (std::size_t n = 0; n < k.routes.size(); ++n)
      for (UINT id = k.routes[n].first; id <= k.routes[n].last && id; ++id) routed.insert(id);
    std::vector<UINT> missing;
    for (UINT id : routed) {
      // Asked before the names are looked at. An id that is offered is thus never credited to an
      // entry, and an entry that covers it shows up as out of date.
      if (offered(k, id)) continue;
      if (const auto* n = named(k, id)) {
        needed[n].insert(id);
        continue;
      }
      missing.push_back(id);
    }
    // Counted apart from the failures, which put several ids on one line; the total is printed at
    // the end.
    gaps += static_cast<int>(missing.size());
    // consecutive ids in one line
    for (std::size_t i = 0; i < missing.size();) {
      // Moves j to the end of the run that begins at i. With 33790, 33791 and 33795 missing, the
      // first turn reports 33790-33791 and the second 33795 alone.
      std::size_t j = i;
      while (j + 1 < missing.size() && missing[j + 1] == missing[j] + 1) ++j;
      ADD_FAILURE() << plat::to_utf8(k.kind) << " pane: " << missing[i]
                    << (j > i ? "-" + std::to_string(missing[j]) : std::string()) << " routed, offered on none of its pop-ups";
      // Goes on after the run, which is why the loop's head has no step of its own.
      i = j + 1;
    }
  }
  for (const auto& n : notOffered) {
    if (!n.first) continue;
    // For an entry that was never credited this makes an empty set, so each of its ids is reported
    // below and not just the entry as a whole.
    const std::set<UINT>& ids = needed[&n];
    // Goes id by id: a range of ten of which nine are needed fails for the tenth. It is enough
    // that one pane needed the id, even when the entry stands for every kind.
    for (UINT id = n.first; id <= n.last; ++id)
      if (!ids.count(id))
        ADD_FAILURE() << "\"" << n.words << "\" names " << id << ", which no pane it names routes and leaves off its pop-ups";
  }
  std::cout << "pane kinds " << catalog.size() << ", routed ids offered on no pop-up and not named " << gaps << "\n";
  // The reverse check, from the pop-ups to the routes. Items are not skipped this time, as their
  // entries have to lead somewhere too.
  for (const PaneCatalogKind& k : catalog)
    for (const PaneCatalogEntry& e : k.offered) {
      // An entry that is routed and carries nothing out is accepted as long as it is shown
      // disabled. The user may see that it exists but is not offered a choice without effect.
      if (!e.routed)
        ADD_FAILURE() << plat::to_utf8(k.kind) << " pane: \"" << plat::to_utf8(e.path) << "\" (" << e.id
                      << ") is routed nowhere";
      else if (!e.runs && e.enabled)
        ADD_FAILURE() << plat::to_utf8(k.kind) << " pane: \"" << plat::to_utf8(e.path) << "\" (" << e.id
                      << ") is enabled and does nothing";
    }
}
