// What a user runs, further: the sample scanner stepped to its end and a result opened with "View
// Scan Chart"; its reference date picked on the ribbon; a new scan made in the program, kept over a
// restart; every sample script opened, edited and saved in the script tab, and run; advisors
// drawing their marks on the chart; scripts that fail, never end or print a great deal, each
// outcome shown without a pane opened by hand.
#include <wx/aui/auibook.h>
#include <wx/calctrl.h>
#include <wx/generic/calctrlg.h>
#include <wx/listctrl.h>
#include <wx/renderer.h>
#include <wx/stc/stc.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "app/shell/mainframe.h"
#include "app/shell/outputwnd.h"
#include "app/tests/journeys/chartpixels.h"
#include "app/tests/journeys/journey.h"
#include "charts/controls/chartohlcctrl.h"
#include "platform/text.h"
#include "uicontrols/ribbondatepicker.h"

namespace journey::scripts2_journey {
namespace {

constexpr const char* kScanner = "Above 50-day average";
constexpr const char* kMarket = "SampleDatastore|Samplia (synthetic prices)|North Exchange (synthetic prices)";
constexpr const char* kScripts = "SampleScriptsmap|PythonScripts";

std::string FirstOf(const std::vector<std::wstring>& lines) { return lines.empty() ? "" : plat::to_utf8(lines.front()); }

std::string FileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

class Scripts2 : public Journey {
 protected:
  // The folder the wizard copied the sample scripts to, in the user's home.
  fs::path ScriptsFolder() {
    for (const auto& entry : fs::recursive_directory_iterator(Home()))
      if (entry.path().filename() == "AboveAverage50.pys") return entry.path().parent_path();
    return {};
  }

  // The sample scripts' file names, in order.
  std::vector<std::string> SampleScripts() {
    std::vector<std::string> names;
    const fs::path folder = ScriptsFolder();
    if (folder.empty()) return names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string ext = entry.path().extension().string();
      if (ext == ".pys" || ext == ".pya") names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // A scanner of the workspace opened by a double-click in the workspace explorer: its result list.
  wxListCtrl* OpenScanner(const wxString& path) {
    wxTreeCtrl* tree = ExplorerTree("Workspace Explorer");
    if (!tree) return nullptr;
    const wxTreeItemId item = FindItem(tree, path);
    if (!item.IsOk()) return nullptr;
    const wxString name = path.AfterLast('|');
    DoubleClick(tree, item);
    if (!WaitFor([&] { return ActiveTitle() == name; }, 10000)) {
      ADD_FAILURE() << "the scanner's tab did not open: " << FirstOf(Errors());
      return nullptr;
    }
    return FindFirst<wxListCtrl>(ActiveTab());
  }

  // Run Auto pressed and the run waited for to its end.
  void RunToTheEnd() {
    ASSERT_TRUE(RibbonState("Scan", "Run Auto").enabled);
    PressRibbon("Scan", "Run Auto");
    ASSERT_TRUE(WaitFor([&] {
      const RibbonButtonState auto_ = RibbonState("Scan", "Run Auto");
      return !auto_.checked && !auto_.enabled;
    }, 60000)) << "the scan did not come to its end";
  }

  // The titles of a list's columns.
  static std::vector<wxString> Columns(wxListCtrl* list) {
    std::vector<wxString> out;
    for (int c = 0; c < list->GetColumnCount(); ++c) {
      wxListItem col;
      col.SetMask(wxLIST_MASK_TEXT);
      list->GetColumn(c, col);
      out.push_back(col.GetText());
    }
    return out;
  }

  ChartOHLCCtrl* PricePane() { return FindFirst<ChartOHLCCtrl>(ActiveTab()); }

  // The price pane's plot as the screen shows it.
  wxImage PlotShot() {
    ChartOHLCCtrl* pane = PricePane();
    if (!pane) return wxImage();
    Settle();
    return WithoutScrollBars(Shot(pane));
  }

  // Pixels of the plot that differ between two pictures of the price pane.
  static int Changed(const wxImage& a, const wxImage& b) { return PlotChanged(a, b); }
};

// The embedded interpreter starts once a process: each journey that runs a script is a suite, so
// a process, of its own.
using ScanStep = Scripts2;
using AdvisorMarks = Scripts2;
using NewScan = Scripts2;
using ScriptTab = Scripts2;
using ScriptRuns = Scripts2;

// Step after Step to the end of the market; every pick shows its last close in the price series'
// column; a picked row selected and "View Scan Chart" opens that stock's chart.
TEST_F(ScanStep, StepsToTheEndAndViewScanChartOpensAPick) {
  wxListCtrl* list = OpenScanner(wxString("SampleWorkspace|") + kScanner);
  ASSERT_NE(nullptr, list);
  int steps = 0;
  while (RibbonState("Scan", "Step").enabled && steps < 400) {
    PressRibbon("Scan", "Step");
    ++steps;
  }
  EXPECT_FALSE(RibbonState("Scan", "Step").enabled) << "still more to step after " << steps << " steps";
  EXPECT_FALSE(RibbonState("Scan", "Run Auto").enabled);
  EXPECT_GE(steps, 50) << "the market has more stocks than that";
  EXPECT_TRUE(Errors().empty()) << FirstOf(Errors());
  ASSERT_GT(list->GetItemCount(), 0) << "the scan listed no stock";
  ASSERT_LT(list->GetItemCount(), steps);
  // the columns the script's chart made: the chart's and its price series'
  const std::vector<wxString> columns = Columns(list);
  const auto price = std::find_if(columns.begin(), columns.end(), [](wxString t) { return t.Trim(false) == "OHLCv"; });
  ASSERT_NE(columns.end(), price) << "no column of the price series";
  const int priceColumn = static_cast<int>(price - columns.begin());
  for (int row = 0; row < list->GetItemCount(); ++row) {
    const wxString close = list->GetItemText(row, priceColumn);
    double value = 0;
    EXPECT_TRUE(close.ToCDouble(&value) && value > 0) << "row " << row << " shows \"" << close << "\" as its close";
  }
  SaveShot(&Frame(), "scan-results");

  const int pick = static_cast<int>(list->GetTopItem());  // a row on the screen
  const wxString code = list->GetItemText(pick, 0);
  ASSERT_FALSE(code.empty());
  EXPECT_FALSE(RibbonState("Scan", "View Scan Chart").enabled) << "offered with no result selected";
  ClickListRow(list, pick);
  ASSERT_TRUE(WaitFor([&] { return RibbonState("Scan", "View Scan Chart").enabled; }, 5000)) << "a selected result is not offered";
  const std::size_t tabs = TabTitles().size();
  PressRibbon("Scan", "View Scan Chart");
  ASSERT_TRUE(WaitFor([&] { return TabTitles().size() > tabs && ActiveTitle().Contains(code); }, 10000))
      << "no chart of " << code << " opened; the active tab is " << ActiveTitle();
  EXPECT_TRUE(WaitFor([&] {
    ChartOHLCCtrl* pane = PricePane();
    return pane && CountPixels(Shot(pane), wxRect(pane->GetSize()), Red) > 100;
  }, 10000)) << "the chart shows no candles";
  EXPECT_TRUE(Errors().empty()) << FirstOf(Errors());
}

// "Use Today as Ref Date" switched off, a day picked in the Ref Date picker's calendar on the
// ribbon: the picker shows that day, and so does the scanner opened again (the scanner keeps the
// date it scans up to).
TEST_F(ScanStep, ARefDatePickedOnTheRibbonIsKeptByTheScanner) {
  DrawHeadersGenerically();  // the result list's header, drawn after an earlier program in the process
  const wxString path = wxString("SampleWorkspace|") + kScanner;
  ASSERT_NE(nullptr, OpenScanner(path));
  auto picker = [&] { return FindFirst<CMFCRibbonDatePickerControl>(Frame().GetRibbon()); };
  ASSERT_NE(nullptr, picker()) << "no Ref Date picker on the ribbon";
  ASSERT_TRUE(RibbonState("Scan", "Use Today as Ref Date").checked);
  EXPECT_TRUE(picker()->IsDisabled()) << "a date can be picked while today is the reference";
  PressRibbon("Scan", "Use Today as Ref Date");
  ASSERT_FALSE(RibbonState("Scan", "Use Today as Ref Date").checked);
  ASSERT_TRUE(WaitFor([&] { return !picker()->IsDisabled(); }, 5000)) << "the picker stayed greyed";

  // the calendar opens from a click on the date box
  CMFCRibbonDatePickerControl* box = picker();
  const wxSize size = box->GetClientSize();
  wxPoint at(-1, size.y / 2);
  for (int x = 0; x < size.x && at.x < 0; ++x)
    if (box->HitTestPart(wxPoint(x, size.y / 2)) == 2) at.x = x + 4;
  ASSERT_GE(at.x, 0) << "the picker shows no date box";
  Click(box, at);
  ASSERT_TRUE(WaitFor([&] { return box->GetPopup() && box->GetPopup()->Calendar(); }, 5000)) << "no calendar opened";
  wxGenericCalendarCtrl* cal = box->GetPopup()->Calendar();

  // a day of the month shown other than the one the picker holds, clicked where the calendar draws it
  const wxDateTime shown = cal->GetDate();
  const int day = shown.GetDay() == 3 ? 4 : 3;
  wxPoint where(-1, -1);
  const wxSize calSize = cal->GetClientSize();
  for (int y = 0; y < calSize.y && where.x < 0; y += 2)
    for (int x = 0; x < calSize.x && where.x < 0; x += 2) {
      wxDateTime d;
      if (cal->HitTest(wxPoint(x, y), &d) == wxCAL_HITTEST_DAY && d.IsValid() && d.GetDay() == day &&
          d.GetMonth() == shown.GetMonth())
        where = wxPoint(x + 3, y + 3);
    }
  ASSERT_GE(where.x, 0) << "the calendar shows no day " << day;
  Click(cal, where);
  ASSERT_TRUE(WaitFor([&] { return !box->GetPopup(); }, 5000)) << "the calendar stayed open";
  const plat::OleDateTime picked(shown.GetYear(), shown.GetMonth() + 1, day);
  auto sameDay = [](const plat::OleDateTime& a, const plat::OleDateTime& b) {
    return static_cast<long long>(static_cast<double>(a)) == static_cast<long long>(static_cast<double>(b));
  };
  Settle();
  EXPECT_TRUE(sameDay(picked, picker()->GetDate())) << "the picker does not show the day picked";
  EXPECT_TRUE(Errors().empty()) << FirstOf(Errors());

  // the scanner closed and opened again: its date is the one picked
  CloseTab(path.AfterLast('|'));
  ASSERT_NE(nullptr, OpenScanner(path));
  EXPECT_FALSE(RibbonState("Scan", "Use Today as Ref Date").checked) << "the scanner went back to today";
  EXPECT_TRUE(WaitFor([&] { return picker() && sameDay(picked, picker()->GetDate()); }, 5000))
      << "the scanner opened again does not keep the day picked";
}

// An advisor dragged from the scripts pane onto the chart becomes its local script (its map path
// holds the file's dots) and shades the chart; "Run LOCAL" runs it again; another advisor set as
// the global script from the pane runs from "Run GLOBAL" and shades other bars.
TEST_F(AdvisorMarks, LocalAndGlobalAdvisorsDrawTheirMarksOnTheChart) {
  ASSERT_TRUE(SelectTab("ALM0 Daily"));
  ASSERT_TRUE(Settle());
  ChartOHLCCtrl* pane = PricePane();
  ASSERT_NE(nullptr, pane);
  const wxImage plain = PlotShot();
  wxTreeCtrl* tree = ExplorerTree("Python Scripts Map Explorer");
  ASSERT_NE(nullptr, tree);
  const wxTreeItemId local = FindItem(tree, wxString(kScripts) + "|CrossOver.pya");
  ASSERT_TRUE(local.IsOk());
  ASSERT_TRUE(DragItemTo(tree, local, pane, wxPoint(pane->GetSize().x / 2, pane->GetSize().y / 2)));
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(Errors().empty()) << FirstOf(Errors());
  ASSERT_TRUE(WaitFor([&] { return RibbonState("Price Chart", "Run LOCAL").enabled; }, 5000)) << "Run LOCAL greyed";
  PressRibbon("Price Chart", "Run LOCAL");
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(Errors().empty()) << FirstOf(Errors());
  const wxImage crossOver = PlotShot();
  EXPECT_GT(Changed(plain, crossOver), 2000) << "the local advisor drew nothing on the chart";
  SaveShot(&Frame(), "advisor-marks");

  const wxTreeItemId global = FindItem(tree, wxString(kScripts) + "|RangeBreakout.pya");
  ASSERT_TRUE(global.IsOk());
  RightClickPick(tree, global, "Run as GLOBAL Script");
  ASSERT_TRUE(Settle());
  ASSERT_EQ("ALM0 Daily", ActiveTitle());
  ASSERT_TRUE(WaitFor([&] { return RibbonState("Price Chart", "Run GLOBAL").enabled; }, 5000)) << "Run GLOBAL greyed";
  PressRibbon("Price Chart", "Run GLOBAL");
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(Errors().empty()) << FirstOf(Errors());
  const wxImage breakout = PlotShot();
  EXPECT_GT(Changed(plain, breakout), 500) << "the global advisor drew nothing on the chart";
  EXPECT_GT(Changed(crossOver, breakout), 500) << "the global advisor's marks are the local one's";
}

// "New Stock Scanner..." in the workspace explorer: a name, the market and a mapped script chosen
// in the selection dialogs; the new scanner runs, is saved with the workspace and, after a
// restart, opens on the same script and market and runs again.
TEST_F(NewScan, ANewScannerRunsAndIsKeptOverARestart) {
  const wxString kItem = "SampleWorkspace|Folder|Twenty-day highs";
  DrawHeadersGenerically();
  wxTreeCtrl* tree = ExplorerTree("Workspace Explorer");
  ASSERT_NE(nullptr, tree);
  OnNextDialog([this](wxDialog& dlg) {
    SetField(dlg, 2004, "Twenty-day highs");
    SetField(dlg, 2000, "New closing highs of the North Exchange");
    ChooseDataSet(dlg, 2005, kMarket);  // "..." beside the data-set folder
    ChooseDataSet(dlg, 2145, wxString(kScripts) + "|NewHigh20.pys");  // "..." beside the script
    PressButton(dlg, wxID_OK);
  });
  RightClickPick(tree, FindItem(tree, "SampleWorkspace"), "New Folder");
  const wxTreeItemId folder = FindItem(tree, "SampleWorkspace|Folder");
  ASSERT_TRUE(folder.IsOk());
  RightClickPick(tree, folder, "New Stock Scanner...");
  EXPECT_EQ(3u, DialogsShown());
  ASSERT_TRUE(FindItem(tree, kItem).IsOk()) << "no scanner item";
  // it looks like the sample's scanner in the explorer
  EXPECT_EQ(tree->GetItemImage(FindItem(tree, wxString("SampleWorkspace|") + kScanner)),
            tree->GetItemImage(FindItem(tree, kItem)));
  wxListCtrl* list = OpenScanner(kItem);
  ASSERT_NE(nullptr, list);
  const std::vector<wxString> groups = RibbonGroups("Scan");
  EXPECT_GE(groups.size(), 3u);
  RunToTheEnd();
  EXPECT_TRUE(Errors().empty()) << FirstOf(Errors());
  const int picks = list->GetItemCount();
  ASSERT_GT(picks, 0) << "the new scan listed no stock";
  EXPECT_NE(std::string::npos, list->GetItemText(0, list->GetColumnCount() - 1).ToStdString().find("20-day high"))
      << "the picks are not the chosen script's";
  PressRibbon("File", "Save Workspace");
  ASSERT_TRUE(Errors().empty()) << FirstOf(Errors());

  // (the stop and start of Restart() report an error of their own, whatever the program holds:
  // only what follows it is this journey's)
  Restart(AskAnswer::Yes);
  const std::size_t errors = Errors().size();
  // the scanner's tab comes back with the workspace, on its script and market (the interpreter
  // runs once a process: a run after the restart is a journey of a process of its own)
  ASSERT_TRUE(WaitFor([&] { return ActiveTitle() == "Twenty-day highs"; }, 10000)) << "the scanner's tab did not come back";
  ASSERT_NE(nullptr, FindFirst<wxListCtrl>(ActiveTab()));
  EXPECT_TRUE(RibbonState("Scan", "Step").enabled);
  EXPECT_TRUE(RibbonState("Scan", "Run Auto").enabled);
  EXPECT_EQ(groups, RibbonGroups("Scan")) << "the Scan page's groups after the restart";
  EXPECT_EQ(errors, Errors().size()) << Errors().back();
  const std::string saved = FileText(Workspace());
  std::wstring text;
  for (std::size_t i = 0; i + 1 < saved.size(); i += 2)
    text += static_cast<wchar_t>(static_cast<unsigned char>(saved[i]) | (static_cast<unsigned char>(saved[i + 1]) << 8));
  for (const wchar_t* kept : {L"New closing highs of the North Exchange",
                              L".SampleScriptsmap.PythonScripts.NewHigh20.pys", L"North Exchange (synthetic prices)"})
    EXPECT_NE(std::wstring::npos, text.find(kept)) << "the saved workspace lacks " << plat::to_utf8(kept);
}

// Every sample script of the map: opened in the script tab from the pane's context menu, a line
// typed at its top, saved with Ctrl+S (the file on disk changes), closed and opened again showing
// the line; an older script in Windows-1252 keeps its encoding.
TEST_F(ScriptTab, EverySampleScriptOpensIsEditedAndSaved) {
  const fs::path folder = ScriptsFolder();
  const std::vector<std::string> names = SampleScripts();
  ASSERT_GE(names.size(), 6u);
  wxTreeCtrl* tree = ExplorerTree("Python Scripts Map Explorer");
  ASSERT_NE(nullptr, tree);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const wxString stem = fs::path(name).stem().string();
    const std::string before = FileText(folder / name);
    wxTreeItemId item = FindItem(tree, wxString(kScripts) + "|" + name);
    ASSERT_TRUE(item.IsOk());
    RightClickPick(tree, item, "View Script");
    ASSERT_TRUE(WaitFor([&] { return ActiveTitle().Contains(stem); }, 10000)) << "no script tab; " << FirstOf(Errors());
    auto* editor = FindFirst<wxStyledTextCtrl>(ActiveTab());
    ASSERT_NE(nullptr, editor);
    EXPECT_EQ(before, editor->GetText().ToStdString()) << "the tab does not show the file";
    editor->GotoPos(0);
    for (const char c : std::string("#-")) Key(editor, c);
    Key(editor, WXK_RETURN);
    EXPECT_TRUE(ActiveCaption().EndsWith("*")) << "the edited tab is not marked: " << ActiveCaption();
    Key(editor, 'S', wxMOD_CONTROL);
    ASSERT_TRUE(WaitFor([&] { return FileText(folder / name) != before; }, 5000)) << "the file did not change";
    const std::string after = FileText(folder / name);
    EXPECT_EQ(0u, after.rfind("#-\n", 0)) << after.substr(0, 40);
    EXPECT_NE(std::string::npos, after.find(before)) << "the rest of the script changed";
    EXPECT_FALSE(ActiveCaption().EndsWith("*")) << "still marked after the save";
    CloseTab(ActiveTitle());
    RightClickPick(tree, FindItem(tree, wxString(kScripts) + "|" + name), "View Script");
    ASSERT_TRUE(WaitFor([&] { return ActiveTitle().Contains(stem); }, 10000));
    editor = FindFirst<wxStyledTextCtrl>(ActiveTab());
    ASSERT_NE(nullptr, editor);
    EXPECT_EQ(after, editor->GetText().ToStdString()) << "reopened, the tab does not show the saved file";
    CloseTab(ActiveTitle());
    EXPECT_TRUE(Errors().empty()) << FirstOf(Errors());
  }

  // an older script in Windows-1252 (not UTF-8) is saved in its own encoding: only the typed line
  // is new in the file
  const std::string latin = "# Kurs \xFC" "ber 100 \x80\nprint('ok')\n";
  std::ofstream(folder / "Latin.pys", std::ios::binary) << latin;
  RightClickPick(tree, FindItem(tree, kScripts), "Refresh");
  Settle();
  const wxTreeItemId item = FindItem(tree, wxString(kScripts) + "|Latin.pys");
  ASSERT_TRUE(item.IsOk());
  RightClickPick(tree, item, "View Script");
  ASSERT_TRUE(WaitFor([&] { return ActiveTitle().Contains("Latin"); }, 10000)) << "no script tab; " << FirstOf(Errors());
  auto* editor = FindFirst<wxStyledTextCtrl>(ActiveTab());
  ASSERT_NE(nullptr, editor);
  EXPECT_EQ(wxString(L"# Kurs \u00fcber 100 \u20ac\nprint('ok')\n"), editor->GetText());
  editor->GotoPos(0);
  for (const char c : std::string("#-")) Key(editor, c);
  Key(editor, WXK_RETURN);
  Key(editor, 'S', wxMOD_CONTROL);
  ASSERT_TRUE(WaitFor([&] { return FileText(folder / "Latin.pys") != latin; }, 5000)) << "the file did not change";
  EXPECT_EQ("#-\n" + latin, FileText(folder / "Latin.pys"));
  CloseTab(ActiveTitle());
  EXPECT_TRUE(Errors().empty()) << FirstOf(Errors());
}

// Every sample script run where it runs: an advisor double-clicked in the pane runs on the chart
// in front, a scanner set as the scan script of the sample scanner is stepped.
TEST_F(ScriptRuns, EverySampleScriptRuns) {
  const std::vector<std::string> names = SampleScripts();
  ASSERT_GE(names.size(), 6u);
  wxTreeCtrl* tree = ExplorerTree("Python Scripts Map Explorer");
  ASSERT_NE(nullptr, tree);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const wxTreeItemId item = FindItem(tree, wxString(kScripts) + "|" + name);
    if (fs::path(name).extension() == ".pya") {
      ASSERT_TRUE(SelectTab("ALM0 Daily"));
      ASSERT_TRUE(Settle());
      // a double-click runs an advisor on the chart in front
      DoubleClick(tree, item);
    } else {
      if (!SelectTab(kScanner)) { ASSERT_NE(nullptr, OpenScanner(wxString("SampleWorkspace|") + kScanner)); }
      ASSERT_TRUE(Settle());
      RightClickPick(tree, item, "Set Scan Script");
      ASSERT_TRUE(Settle());
      ASSERT_TRUE(WaitFor([&] { return RibbonState("Scan", "Step").enabled; }, 5000));
      for (int i = 0; i < 3; ++i) PressRibbon("Scan", "Step");
    }
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(Errors().empty()) << FirstOf(Errors());
  }
}

// The lines a list of the output pane shows.
std::vector<std::wstring> ListLines(wxListBox* list) {
  std::vector<std::wstring> out;
  if (list)
    for (unsigned i = 0; i < list->GetCount(); ++i) out.push_back(list->GetString(i).ToStdWstring());
  return out;
}

bool AnyLineHas(const std::vector<std::wstring>& lines, const std::wstring& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::wstring& l) { return l.find(text) != std::wstring::npos; });
}

class FailingScripts : public Scripts2 {
 protected:
  // Presses Cancel on the running script's window once it shows. While a script runs the program
  // handles only what the user does to that window and its repaints: the window's own events are
  // where the journey's hand comes in.
  struct CancelTicker : wxEventFilter {
    bool armed = false, cancelled = false;
    void Start() {
      armed = true;
      wxEvtHandler::AddFilter(this);
    }
    void Stop() {
      if (std::exchange(armed, false)) wxEvtHandler::RemoveFilter(this);
    }
    ~CancelTicker() override { Stop(); }
    int FilterEvent(wxEvent&) override {
      if (!armed || cancelled) return Event_Skip;
      for (wxWindow* w : wxTopLevelWindows)
        if (auto* dlg = dynamic_cast<wxDialog*>(w);
            dlg && dlg->IsShownOnScreen() && dlg->GetTitle() == "Python Script Running") {
          cancelled = true;
          PressButton(*dlg, "Cancel");
          break;
        }
      return Event_Skip;
    }
  };
};

// Scripts that go wrong, each set as the chart's local script from the scripts pane with the
// output pane hidden: the user sees each outcome without opening a pane: a syntax error and an
// exception in the events list, and in the pane's "Debug" list beside what the script printed,
// traced to the script's file and line; a script that never ends shows a window whose Cancel stops
// it; a script that prints a great deal has its last lines in the "Debug" list. After each, a
// sample advisor still runs.
TEST_F(FailingScripts, EachOutcomeIsShownAndTheProgramGoesOn) {
  const fs::path folder = ScriptsFolder();
  ASSERT_FALSE(folder.empty());
  const struct Case {
    const char *file, *text;
    bool error;
    const wchar_t* shown;  // in the events list for an error, in the "Debug" list for output
    const wchar_t* traced = nullptr;  // an error's trace in the "Debug" list
  } cases[] = {
      {"Syntax.pya", "import ZyChart\nif True print('never')\n", true, L"SyntaxError", L"Syntax.pya\", line 2"},
      {"Raises.pya", "import ZyChart\nprint('looking for bars')\nraise ValueError('the advisor found no bars')\n", true,
       L"the advisor found no bars", L"Raises.pya\", line 3"},
      {"Forever.pya", "n = 0\nwhile True:\n    n += 1\n", true, L"Script stopped by the user"},
      {"Chatty.pya", "for i in range(20000):\n    print('chatty line %d' % i)\n", false, L"chatty line 19999"},
  };
  for (const Case& c : cases) std::ofstream(folder / c.file) << c.text;
  wxTreeCtrl* tree = ExplorerTree("Python Scripts Map Explorer");
  ASSERT_NE(nullptr, tree);
  // the map read again from the disk, as a double-click on its folder does
  DoubleClick(tree, FindItem(tree, kScripts));
  ASSERT_TRUE(Settle());
  ASSERT_TRUE(SelectTab("ALM0 Daily"));
  COutputWnd* output = Frame().GetOutputWnd();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    if (Frame().IsPaneShown(COutputWnd::kPaneId)) PressRibbon("View", "Output");
    ASSERT_TRUE(Settle());
    ASSERT_FALSE(Frame().IsPaneShown(COutputWnd::kPaneId));
    const std::size_t errors = Errors().size();
    const wxTreeItemId item = FindItem(tree, wxString(kScripts) + "|" + c.file);
    ASSERT_TRUE(item.IsOk());
    // the script that never ends: the user presses Cancel in the window that says it runs
    CancelTicker ticker;
    if (std::string(c.file) == "Forever.pya") ticker.Start();
    RightClickPick(tree, item, "Run as LOCAL Script");
    ASSERT_TRUE(WaitFor([&] { return Frame().IsPaneShown(COutputWnd::kPaneId); }, 20000)) << "the output pane stayed hidden";
    ticker.Stop();
    if (std::string(c.file) == "Forever.pya") { EXPECT_TRUE(ticker.cancelled) << "no window to cancel the script"; }
    if (c.error) {
      EXPECT_TRUE(WaitFor([&] { return AnyLineHas(ListLines(output->EventsList()), c.shown); }, 10000))
          << "the events list does not say what went wrong";
      EXPECT_GT(Errors().size(), errors);
      // only what went wrong: no word of a global advisor nobody set
      EXPECT_FALSE(AnyLineHas(ListLines(output->EventsList()), L"EAdvisorGlobal"));
      if (c.traced) {
        EXPECT_TRUE(AnyLineHas(ListLines(output->DebugList()), c.traced)) << "the trace does not name the script's line";
        EXPECT_FALSE(AnyLineHas(ListLines(output->DebugList()), L"<string>")) << "the trace names no file";
      }
      for (const std::wstring& r : Reported())
        EXPECT_EQ(std::wstring::npos, r.find(L"not found")) << "a stray report: " << plat::to_utf8(r);
    } else {
      EXPECT_TRUE(WaitFor([&] { return AnyLineHas(ListLines(output->DebugList()), c.shown); }, 10000))
          << "the printed lines are not in the pane";
      EXPECT_EQ(errors, Errors().size()) << FirstOf(Errors());
    }
    // the program goes on: a sample advisor runs on the chart without an error
    const std::size_t before = Errors().size();
    RightClickPick(tree, FindItem(tree, wxString(kScripts) + "|CrossOver.pya"), "Run as LOCAL Script");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(before, Errors().size()) << FirstOf(Errors());
    EXPECT_TRUE(RibbonState("Price Chart", "Run LOCAL").enabled);
  }
}

}  // namespace
}  // namespace journey::scripts2_journey
