// What a user runs: the sample scanner opened from the workspace explorer, run to its end, and its
// results opening charts; the errors of a run shown without the user opening a pane by hand.
#include <wx/listctrl.h>

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <optional>

#include "app/shell/mainframe.h"
#include "app/shell/outputwnd.h"
#include "app/tests/journeys/journey.h"
#include "platform/text.h"
#include "python/zypyhooks.h"

namespace journey::scripts_journey {
namespace {

constexpr const char* kScanner = "Above 50-day average";

std::string FirstOf(const std::vector<std::wstring>& lines) { return lines.empty() ? "" : plat::to_utf8(lines.front()); }

class Scripts : public Journey {
 protected:
  // The sample scanner opened by a double-click in the workspace explorer: its result list.
  wxListCtrl* OpenScanner() {
    wxTreeCtrl* tree = ExplorerTree("Workspace Explorer");
    if (!tree) return nullptr;
    const wxTreeItemId item = FindItem(tree, wxString("SampleWorkspace|") + kScanner);
    if (!item.IsOk()) return nullptr;
    DoubleClick(tree, item);
    if (!WaitFor([&] { return ActiveTitle() == kScanner; }, 10000)) {
      ADD_FAILURE() << "the scanner's tab did not open: " << FirstOf(Errors());
      return nullptr;
    }
    return FindFirst<wxListCtrl>(ActiveTab());
  }
};

// The embedded interpreter starts once a process and is finalised as its program exits, so a
// journey that runs a script has a suite, and so a process, of its own.
using ScanRun = Scripts;
using Advisors = Scripts;

TEST_F(ScanRun, TheSampleScannerRunsToItsEndAndAResultOpensItsChart) {
  wxListCtrl* list = OpenScanner();
  ASSERT_NE(nullptr, list);
  EXPECT_TRUE(Errors().empty()) << FirstOf(Errors());
  ASSERT_TRUE(RibbonState("Scan", "Run Auto").enabled);
  PressRibbon("Scan", "Run Auto");
  // at its end the run stops by itself and has nothing left to run
  ASSERT_TRUE(WaitFor([&] {
    const RibbonButtonState auto_ = RibbonState("Scan", "Run Auto");
    return !auto_.checked && !auto_.enabled;
  }, 60000)) << "the scan did not come to its end";
  EXPECT_TRUE(Errors().empty()) << FirstOf(Errors());
  ASSERT_GT(list->GetItemCount(), 0) << "the scan listed no stock";
  const wxString code = list->GetItemText(0, 0);
  ASSERT_FALSE(code.empty());
  SaveShot(&Frame(), "scan-results");
  // a double-click on the row opens that stock's chart
  wxRect rect;
  ASSERT_TRUE(list->GetItemRect(0, rect));
  wxPoint local;
  wxWindow* row = WindowAt(list, wxPoint(rect.x + std::min(rect.width / 2, 20), rect.y + rect.height / 2), &local);
  const std::size_t tabs = TabTitles().size();
  DoubleClickAt(row, local);
  ASSERT_TRUE(WaitFor([&] { return TabTitles().size() > tabs && ActiveTitle().Contains(code); }, 10000))
      << "no chart of " << code << " opened; the active tab is " << ActiveTitle();
  EXPECT_TRUE(Errors().empty()) << FirstOf(Errors());
}

// The scripts pane answers the user: a sample script found by expanding its map's folder, selected
// by a click, and opened in the script tab from its context menu.
TEST_F(Scripts, ASampleScriptOpensInTheScriptTabFromThePane) {
  wxTreeCtrl* tree = ExplorerTree("Python Scripts Map Explorer");
  ASSERT_NE(nullptr, tree);
  const wxTreeItemId script = FindItem(tree, "SampleScriptsmap|PythonScripts|NewHigh20.pys");
  ASSERT_TRUE(script.IsOk());
  // a click of the display's pointer selects it: the pane takes the user's hand, not only events
  // sent to it
  SelectItem(tree, FindItem(tree, "SampleScriptsmap|PythonScripts"));
  ASSERT_TRUE(PointerDrag(tree, ItemPoint(tree, script), tree, ItemPoint(tree, script)));
  EXPECT_TRUE(WaitFor([&] { return tree->GetSelection() == script; }, 5000)) << "a click on the script did not select it";
  const std::vector<wxString> offered = PopupItems(tree, ItemPoint(tree, script));
  ASSERT_NE(offered.end(), std::find(offered.begin(), offered.end(), wxString("View Script"))) << "no View Script offered";
  RightClickPick(tree, script, "View Script");
  ASSERT_TRUE(WaitFor([&] { return ActiveTitle().Contains("NewHigh20"); }, 10000))
      << "no script tab opened; the active tab is " << ActiveTitle() << " " << FirstOf(Errors());
  EXPECT_TRUE(Errors().empty()) << FirstOf(Errors());
}

// A sample advisor set as the price chart's local, then global script from the scripts pane: the
// chart's "Run LOCAL" and "Run GLOBAL" are offered and run it.
TEST_F(Advisors, AnAdvisorSetFromThePaneRunsFromTheChartsRibbon) {
  ASSERT_TRUE(SelectTab("ALM0 Daily"));
  ASSERT_TRUE(Settle());
  wxTreeCtrl* tree = ExplorerTree("Python Scripts Map Explorer");
  ASSERT_NE(nullptr, tree);
  const wxTreeItemId advisor = FindItem(tree, "SampleScriptsmap|PythonScripts|CrossOver.pya");
  ASSERT_TRUE(advisor.IsOk());
  const struct {
    const char *menu, *ribbon;
  } rows[] = {{"Run as LOCAL Script", "Run LOCAL"}, {"Run as GLOBAL Script", "Run GLOBAL"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.ribbon);
    RightClickPick(tree, advisor, row.menu);
    ASSERT_TRUE(Settle());
    ASSERT_EQ("ALM0 Daily", ActiveTitle());
    EXPECT_TRUE(WaitFor([&] { return RibbonState("Price Chart", row.ribbon).enabled; }, 5000)) << "still greyed";
    PressRibbon("Price Chart", row.ribbon);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(Errors().empty()) << FirstOf(Errors());
  }
}

// The lines the events list shows.
std::vector<std::wstring> EventLines(CMainFrame& frame) {
  std::vector<std::wstring> out;
  if (wxListBox* list = frame.GetOutputWnd()->EventsList())
    for (unsigned i = 0; i < list->GetCount(); ++i) out.push_back(list->GetString(i).ToStdWstring());
  return out;
}

bool AnyLineHas(const std::vector<std::wstring>& lines, const wchar_t* text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::wstring& l) { return l.find(text) != std::wstring::npos; });
}

// A line that is only a number or a number pair ("93824999675936:23"): the program's own
// bookkeeping, nothing a user can read.
bool IsBareNumber(std::wstring line) {
  while (!line.empty() && std::iswspace(line.front())) line.erase(line.begin());
  if (line.empty()) return false;
  return std::all_of(line.begin(), line.end(), [](wchar_t c) { return std::iswdigit(c) || c == L':' || c == L'.'; });
}

// A scanner whose script is gone from the disk: the failure to open it is shown at once, the
// events list opening by itself, in words.
TEST_F(Scripts, AScannerThatCannotOpenSaysWhyWithoutAPaneOpenedByHand) {
  // where the wizard copied it in the user's home
  fs::path script;
  for (const auto& entry : fs::recursive_directory_iterator(Home()))
    if (entry.path().filename() == "AboveAverage50.pys") script = entry.path();
  ASSERT_FALSE(script.empty()) << "the sample scanner's script is not in " << Home().string();
  fs::remove(script);
  // the map read again from the disk, as a double-click on its entry does
  wxTreeCtrl* scripts = ExplorerTree("Python Scripts Map Explorer");
  ASSERT_NE(nullptr, scripts);
  DoubleClick(scripts, FindItem(scripts, "SampleScriptsmap|PythonScripts"));
  ASSERT_TRUE(Settle());
  ASSERT_FALSE(Frame().IsPaneShown(COutputWnd::kPaneId)) << FirstOf(Errors());
  wxTreeCtrl* tree = ExplorerTree("Workspace Explorer");
  ASSERT_NE(nullptr, tree);
  DoubleClick(tree, FindItem(tree, wxString("SampleWorkspace|") + kScanner));
  ASSERT_TRUE(WaitFor([&] { return !Errors().empty(); }, 10000)) << "opening the scanner reported nothing";
  EXPECT_TRUE(WaitFor([&] { return Frame().IsPaneShown(COutputWnd::kPaneId); }, 10000)) << "the output pane stayed hidden";
  std::vector<std::wstring> lines;
  EXPECT_TRUE(WaitFor([&] {
    lines = EventLines(Frame());
    return AnyLineHas(lines, L"Mapped scanner script does not exist");
  }, 10000)) << "the events list does not say why";
  EXPECT_TRUE(AnyLineHas(lines, L"Above 50-day average")) << "the scanner is not named";
  for (const std::wstring& l : lines) EXPECT_FALSE(IsBareNumber(l)) << "a bare number in the events list: " << plat::to_utf8(l);
  const std::vector<wxString> titles = TabTitles();
  EXPECT_EQ(titles.end(), std::find(titles.begin(), titles.end(), wxString(kScanner)));
}

// Scripts refused to root: the first script asked to run says so, and says what allows it.
class RootScripts : public Scripts {
 protected:
  void SetUp() override {
    const char* allow = std::getenv("VANTELO_ALLOW_ROOT_SCRIPTS");
    m_allow = allow ? std::optional<std::string>(allow) : std::nullopt;
    ::unsetenv("VANTELO_ALLOW_ROOT_SCRIPTS");
    // root, whoever runs the tests
    zypy::SetElevatedCheck([] { return true; });
    Scripts::SetUp();
  }
  void TearDown() override {
    Scripts::TearDown();
    zypy::SetElevatedCheck(nullptr);
    if (m_allow) ::setenv("VANTELO_ALLOW_ROOT_SCRIPTS", m_allow->c_str(), 1);
  }

 private:
  std::optional<std::string> m_allow;
};

TEST_F(RootScripts, TheFirstScriptAskedToRunSaysItIsRefusedAndWhatAllowsIt) {
  ASSERT_FALSE(Frame().IsPaneShown(COutputWnd::kPaneId));
  wxListCtrl* list = OpenScanner();
  ASSERT_NE(nullptr, list);
  PressRibbon("Scan", "Step");
  EXPECT_TRUE(WaitFor([&] { return Frame().IsPaneShown(COutputWnd::kPaneId); }, 10000)) << "the output pane stayed hidden";
  std::vector<std::wstring> lines;
  EXPECT_TRUE(WaitFor([&] {
    lines = EventLines(Frame());
    return AnyLineHas(lines, L"VANTELO_ALLOW_ROOT_SCRIPTS=1");
  }, 10000)) << "the events list does not name what allows scripts as root";
  EXPECT_TRUE(AnyLineHas(lines, L"Python scripting has been blocked"));
  EXPECT_EQ(0, list->GetItemCount());
}

}  // namespace
}  // namespace journey::scripts_journey
