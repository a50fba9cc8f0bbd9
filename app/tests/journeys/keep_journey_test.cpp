// What a user keeps: the tabs open at a save come back at the next start in their order with the
// same one in front, and the exit asks "Save workspace changes?" exactly when there is something
// unsaved.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <wx/aui/auibook.h>
#include <wx/display.h>
#include <wx/textctrl.h>

#include "app/shell/gridpropsview.h"
#include "app/shell/mainframe.h"
#include "app/shell/outputwnd.h"
#include "app/tests/journeys/journey.h"
#include "app/tests/journeys/output.h"
#include "charts/controls/chartohlcctrl.h"
#include "charts/controls/panes/indicatorctrl.h"
#include "platform/text.h"

namespace journey::keep_journey {
namespace {

constexpr const wchar_t* kSaveQuestion = L"Save workspace changes?";
constexpr UINT kBarSizeBox = 32902;
constexpr const char* kScanner = "Above 50-day average";
constexpr const char* kStore = "SampleDatastore|Samplia (synthetic prices)|North Exchange (synthetic prices)";

class Keep : public Journey {
 protected:
  // An item of the sample workspace opened as the user opens it: a double click in the explorer.
  void Open(const wxString& item, const wxString& title) {
    wxTreeCtrl* tree = ExplorerTree("Workspace Explorer");
    ASSERT_NE(nullptr, tree);
    const wxTreeItemId at = FindItem(tree, "SampleWorkspace|" + item);
    ASSERT_TRUE(at.IsOk());
    DoubleClick(tree, at);
    ASSERT_TRUE(WaitFor([&] { return ActiveTitle().Contains(title); })) << "the tab of " << item << " did not open";
    Settle();
  }

  // A stock's data grid opened from the store explorer as the user opens it; the new tab's title.
  wxString OpenGrid(const wxString& stock) {
    wxTreeCtrl* tree = ExplorerTree("Datastore Attachment");
    const wxTreeItemId at = tree ? FindItem(tree, wxString(kStore) + "|" + stock) : wxTreeItemId();
    if (!at.IsOk()) {
      ADD_FAILURE() << "no " << stock.utf8_string() << " in the store explorer";
      return {};
    }
    const std::size_t count = TabTitles().size();
    DoubleClick(tree, at);
    if (!WaitFor([&] { return TabTitles().size() == count + 1; })) ADD_FAILURE() << "the data grid did not open";
    Settle();
    return ActiveTitle();
  }

  // How often the exit's save question was asked so far.
  std::size_t SaveQuestions() const {
    return static_cast<std::size_t>(std::count_if(Questions().begin(), Questions().end(),
                                                  [](const Question& q) { return q.text == kSaveQuestion; }));
  }

  // The bar size the ribbon's box shows for the active tab.
  wxString BarSize() {
    wxTextCtrl* box = Frame().RibbonEdit(kBarSizeBox);
    return box ? box->GetValue() : wxString();
  }

  // The bar size typed into the ribbon's box and entered.
  void TypeBarSize(const wxString& size) {
    wxTextCtrl* box = Frame().RibbonEdit(kBarSizeBox);
    ASSERT_NE(nullptr, box);
    ASSERT_TRUE(box->IsShownOnScreen() && box->IsEnabled()) << "the Bar Size box is not offered";
    box->SetFocus();
    box->SelectAll();
    box->WriteText(size);
    Key(box, WXK_RETURN);
    Settle();
  }
};

// File > Save Workspace, then Exit: the next start shows the same tabs (charts and a data grid) in
// the same order with the same tab in front (not the last opened one).
TEST_F(Keep, SaveThenExitBringsTheTabsBack) {
  ASSERT_EQ(std::vector<wxString>{"ALM0 Daily"}, TabTitles());
  Open("ALM0 P&F", "P&F");
  ASSERT_FALSE(OpenGrid("ALM0").empty());
  ASSERT_TRUE(SelectTab(TabTitles().at(1)));
  Settle();
  const std::vector<wxString> tabs = TabTitles();
  const wxString front = ActiveTitle();
  ASSERT_EQ(3u, tabs.size());
  // each tab's own File > Save saves the workspace it is a part of: the data grid's, then (the tab
  // in front changed, a change of the workspace) the chart's; Save is grey once saved
  auto bytes = [this] {
    std::ifstream in(Workspace(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  ASSERT_TRUE(SelectTab(tabs.at(2)));
  std::string saved = bytes();
  PressRibbon("File", "Save");
  EXPECT_NE(saved, bytes()) << "the data grid's File > Save wrote no workspace";
  EXPECT_FALSE(RibbonState("File", "Save").enabled) << "Save offered on the data grid after the save";
  ASSERT_TRUE(SelectTab(front));
  Settle();
  saved = bytes();
  PressRibbon("File", "Save");
  EXPECT_NE(saved, bytes()) << "the chart's File > Save wrote no workspace";
  EXPECT_FALSE(RibbonState("File", "Save").enabled) << "Save offered on the chart after the save";
  const std::size_t asked = SaveQuestions();
  Restart(AskAnswer::No);
  EXPECT_EQ(asked, SaveQuestions()) << "the exit after a save asked to save";
  EXPECT_TRUE(WaitFor([&] { return TabTitles() == tabs; }));
  EXPECT_EQ(tabs, TabTitles());
  EXPECT_TRUE(WaitFor([&] { return ActiveTitle() == front; }));
  EXPECT_EQ(front, ActiveTitle());

  // and the exit's Yes records the same: a tab closed, the first brought to the front
  ASSERT_TRUE(SelectTab(tabs.at(2)));
  CloseTab(tabs.at(2));
  ASSERT_TRUE(SelectTab(tabs.at(0)));
  Settle();
  Restart(AskAnswer::Yes);
  EXPECT_EQ(asked + 1, SaveQuestions());
  const std::vector<wxString> two(tabs.begin(), tabs.begin() + 2);
  EXPECT_TRUE(WaitFor([&] { return TabTitles() == two && ActiveTitle() == tabs.at(0); }));
  EXPECT_EQ(two, TabTitles());
  EXPECT_EQ(tabs.at(0), ActiveTitle());
}

// Start then Exit: nothing to save, no question. One change of each kind: the question (answered
// No, so the next start is on the file as it was). A change saved: no question.
TEST_F(Keep, TheExitAsksOnlyWhenSomethingIsUnsaved) {
  Restart(AskAnswer::No);
  EXPECT_EQ(0u, SaveQuestions()) << "asked after a start and nothing done";
  EXPECT_EQ(std::vector<wxString>{"ALM0 Daily"}, TabTitles());

  struct Change {
    const char* what;
    std::function<void()> make;
  };
  const std::vector<Change> changes = {
      {"a bar size typed in the ribbon", [&] { TypeBarSize("13"); }},
      {"a pane added", [&] { PressRibbonMenu("Price Chart", "Add Chart", "MACD"); }},
      {"a tab opened", [&] { Open("ALM0 P&F", "P&F"); }},
      {"the only tab closed", [&] { CloseTab("ALM0 Daily"); }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(std::vector<wxString>{"ALM0 Daily"}, TabTitles());
    const std::size_t before = SaveQuestions();
    c.make();
    Settle();
    Restart(AskAnswer::No);
    EXPECT_EQ(before + 1, SaveQuestions());
  }

  // another tab brought to the front is a change too; once saved, the exit asks nothing
  Open("ALM0 P&F", "P&F");
  PressRibbon("File", "Save Workspace");
  ASSERT_TRUE(SelectTab("ALM0 Daily"));
  Settle();
  std::size_t before = SaveQuestions();
  Restart(AskAnswer::No);
  EXPECT_EQ(before + 1, SaveQuestions()) << "the tab in front changed without a question";
  EXPECT_TRUE(WaitFor([&] { return ActiveTitle().Contains("P&F"); }));

  ASSERT_TRUE(SelectTab("ALM0 Daily"));
  TypeBarSize("11");
  PressRibbon("File", "Save Workspace");
  before = SaveQuestions();
  Restart(AskAnswer::Yes);
  EXPECT_EQ(before, SaveQuestions()) << "asked after a save";
}

// --- the window and the dock panes -------------------------------------------------------------

// Where the screen's usable area is.
wxRect ScreenArea() { return wxDisplay(0u).GetClientArea(); }

// The dock pane (a child of the main window) that holds w.
wxWindow* PaneOf(wxWindow* w, wxWindow* frame) {
  while (w && w->GetParent() != frame) w = w->GetParent();
  return w;
}

class KeepPlace : public Keep {};

// The first start opens the window whole on the screen. Moved and resized (there is no window
// manager on the test display: the journey sets the frame's rectangle as one would), it comes back
// where it was left; one left larger than the screen comes back shrunk onto it.
TEST_F(KeepPlace, TheWindowComesBackWhereItWasLeftAndAlwaysOnTheScreen) {
  const wxRect area = ScreenArea();
  EXPECT_TRUE(area.Contains(Frame().GetRect())) << "the first start's window (" << Frame().GetRect().x << ","
                                                << Frame().GetRect().y << " " << Frame().GetRect().width << "x"
                                                << Frame().GetRect().height << ") is not on the screen";
  const wxRect left(area.x + 70, area.y + 40, area.width * 3 / 4, area.height * 3 / 4);
  Frame().SetSize(left);
  ASSERT_TRUE(WaitFor([&] { return Frame().GetRect() == left; })) << "the window did not take its new place";
  Restart(AskAnswer::No);
  EXPECT_TRUE(WaitFor([&] { return Frame().GetRect() == left; }));
  EXPECT_EQ(left, Frame().GetRect());
  EXPECT_FALSE(Frame().IsMaximized());

  // left larger than this screen (as on a larger one) and partly off it: it fits on this one
  Frame().SetSize(wxRect(area.x + 300, area.y + 200, area.width + 400, area.height + 300));
  Settle();
  Restart(AskAnswer::No);
  EXPECT_TRUE(area.Contains(Frame().GetRect())) << "the window is not whole on the screen: " << Frame().GetRect().x
                                                << "," << Frame().GetRect().y << " " << Frame().GetRect().width
                                                << "x" << Frame().GetRect().height;
}

// The dock panes as they were left: the output pane shown, the properties pane hidden (the
// program's settings, not the workspace's: the exit asks nothing), then the workspace pane widened
// by a drag of its edge (the narrower chart shows fewer bars, which its workspace keeps: the exit's
// question is answered No, and the width is kept all the same).
class KeepDock : public Keep {};

TEST_F(KeepDock, TheDockPanesComeBackAsTheyWereLeft) {
  ASSERT_FALSE(Frame().IsPaneShown(COutputWnd::kPaneId));
  ASSERT_TRUE(Frame().IsPaneShown(CWSGridPropsView::kPaneId));
  PressRibbon("View", "Output");
  PressRibbon("View", "Properties");
  const std::size_t asked = SaveQuestions();
  Restart(AskAnswer::No);
  EXPECT_EQ(asked, SaveQuestions()) << "showing and hiding panes counted as a change of the workspace";
  EXPECT_TRUE(Frame().IsPaneShown(COutputWnd::kPaneId));
  EXPECT_FALSE(Frame().IsPaneShown(CWSGridPropsView::kPaneId));
  EXPECT_TRUE(RibbonState("View", "Output").checked);
  EXPECT_FALSE(RibbonState("View", "Properties").checked);

  wxTreeCtrl* tree = ExplorerTree("Workspace Explorer");
  ASSERT_NE(nullptr, tree);
  wxWindow* pane = PaneOf(tree, &Frame());
  ASSERT_NE(nullptr, pane);
  const int width = pane->GetSize().x;
  // the sash on the pane's right edge, dragged 120 pixels to the right
  const wxRect r = pane->GetRect();
  const wxPoint sash(r.GetRight() + 3, r.y + r.height / 2);
  Drag(&Frame(), sash, sash + wxPoint(120, 0));
  ASSERT_TRUE(WaitFor([&] { return pane->GetSize().x > width + 60; })) << "the drag did not widen the workspace pane";
  const int widened = pane->GetSize().x;
  Restart(AskAnswer::No);
  tree = ExplorerTree("Workspace Explorer");
  ASSERT_NE(nullptr, tree);
  pane = PaneOf(tree, &Frame());
  ASSERT_NE(nullptr, pane);
  EXPECT_EQ(widened, pane->GetSize().x);
  EXPECT_TRUE(Frame().IsPaneShown(COutputWnd::kPaneId));
  EXPECT_FALSE(Frame().IsPaneShown(CWSGridPropsView::kPaneId));
  // the store explorer still comes with its data store
  EXPECT_NE(nullptr, ExplorerTree("Datastore Attachment"));
}

// --- the whole of what a user had open --------------------------------------------------------

class KeepWhole : public Keep {
 protected:
  // What the user sees of the work: the tabs, the one in front, the price chart's panes and bar
  // size.
  struct Seen {
    std::vector<wxString> tabs;
    wxString front;
    std::size_t panes = 0;
    wxString barSize;
    wxImage price;  // what the price pane shows
  };

  Seen Look() {
    Seen s;
    s.tabs = TabTitles();
    s.front = ActiveTitle();
    if (!SelectTab("ALM0 Daily")) return s;
    EXPECT_TRUE(WaitFor([&] { return FindFirst<ChartOHLCCtrl>(ActiveTab()) != nullptr; }));
    s.panes = FindAll<IndicatorCtrl>(ActiveTab()).size();
    s.barSize = BarSize();
    Settle();
    s.price = WithoutScrollBars(Shot(PricePane()));
    SelectTab(s.front);
    Settle();
    return s;
  }

  void ExpectSame(const Seen& want) {
    EXPECT_TRUE(WaitFor([&] { return TabTitles() == want.tabs && ActiveTitle() == want.front; }));
    // every tab shown once (a tab builds its window when first shown), the front one again last;
    // not the scanner's: GTK's header button that draws its list's header is made once per process
    // and does not survive the toolkit's end and new start inside one process, as this fixture
    // restarts the program (a real restart is a new process)
    for (const wxString& t : TabTitles())
      if (t != kScanner) SelectTab(t);
    SelectTab(want.front);
    Settle();
    EXPECT_EQ(want.tabs, TabTitles());
    EXPECT_EQ(want.front, ActiveTitle());
    const Seen now = Look();
    EXPECT_EQ(want.panes, now.panes) << "the price chart's panes";
    EXPECT_EQ(want.barSize, now.barSize) << "the bar size";
    ExpectLine(want.price, now.price);
  }

  ChartOHLCCtrl* PricePane() { return ActiveTab() ? FindFirst<ChartOHLCCtrl>(ActiveTab()) : nullptr; }

  // Inside the price pane's axes: the price scale on the left, the dates below, the label strip on
  // top.
  static wxRect Plot(const wxSize& s) { return wxRect(80, 20, s.x - 80 - 45, s.y - 20 - 22); }

  // The points of the plot where two pictures differ strongly (within what both cover): a line
  // against the paper, not a faint grid line placed otherwise.
  static std::vector<wxPoint> Changed(const wxImage& a, const wxImage& b, const wxRect& plot) {
    std::vector<wxPoint> out;
    if (!a.IsOk() || !b.IsOk()) return out;
    const unsigned char *pa = a.GetData(), *pb = b.GetData();
    const wxRect r = plot.Intersect(wxRect(a.GetSize())).Intersect(wxRect(b.GetSize()));
    for (int y = r.y; y <= r.GetBottom(); ++y)
      for (int x = r.x; x <= r.GetRight(); ++x) {
        const std::size_t i = 3 * (static_cast<std::size_t>(y) * a.GetWidth() + x);
        const std::size_t j = 3 * (static_cast<std::size_t>(y) * b.GetWidth() + x);
        if (std::abs(pa[i] - pb[j]) + std::abs(pa[i + 1] - pb[j + 1]) + std::abs(pa[i + 2] - pb[j + 2]) > 150)
          out.emplace_back(x, y);
      }
    return out;
  }

  // The ribbon's Trend Line, dragged out on ALM0 Daily's price pane; how many pixels it took.
  void DrawTrendLine() {
    ASSERT_TRUE(SelectTab("ALM0 Daily"));
    ASSERT_TRUE(WaitFor([&] { return PricePane() && PricePane()->IsShownOnScreen(); }));
    Settle();
    ChartOHLCCtrl* pane = PricePane();
    const wxRect plot = Plot(pane->GetClientSize());
    const wxImage plain = WithoutScrollBars(Shot(pane));
    PressRibbon("Price Chart", "Trend Line");
    Drag(pane, wxPoint(plot.x + plot.width * 3 / 10, plot.y + plot.height * 3 / 10),
         wxPoint(plot.x + plot.width * 6 / 10, plot.y + plot.height * 6 / 10), 0, 2);
    Settle();
    m_line = Changed(plain, WithoutScrollBars(Shot(pane)), plot).size();
    ASSERT_GT(m_line, 30u) << "no trend line was drawn";
  }

  // The price pane shows its trend line as at the save: about as many pixels of the line's red
  // (with the red candles) as then, not a line's fewer. Counted, not placed: the pane may be a few
  // pixels wider or narrower than at the save.
  void ExpectLine(const wxImage& was, const wxImage& now) {
    if (!m_line) return;
    ASSERT_TRUE(was.IsOk() && now.IsOk());
    const auto red = [](const wxImage& img) {
      return CountPixels(img, Plot(img.GetSize()),
                         [](unsigned char r, unsigned char g, unsigned char b) { return r > 200 && g < 80 && b < 80; });
    };
    const int before = red(was), after = red(now);
    EXPECT_LT(std::abs(before - after) * 3, static_cast<int>(m_line))
        << "the trend line did not come back: " << after << " red pixels, " << before << " at the save, the line took "
        << m_line;
  }

  std::size_t m_line = 0;  // the pixels the trend line took
};

// Two price charts, a point-and-figure chart and the scanner open, a bar size changed, a pane
// added, a trend line drawn, the dock panes and the window changed; File > Save, then Exit: the
// next start shows all of it as it was, and exits without a question once every tab has been shown
// (built and painted then: a paint of the drawn tool changes nothing). Once more with the exit's
// question answered Yes: the same.
TEST_F(KeepWhole, SaveThenExitAndExitWithYesBringBackEverything) {
  ASSERT_EQ(std::vector<wxString>{"ALM0 Daily"}, TabTitles());
  wxTreeCtrl* tree = ExplorerTree("Workspace Explorer");
  ASSERT_NE(nullptr, tree);
  // a second price chart, made in a new folder
  RightClickPick(tree, FindItem(tree, "SampleWorkspace"), "New Folder");
  OnNextDialog([this](wxDialog& dlg) {
    SetField(dlg, 2004, "CAM0 Daily");
    ChooseDataSet(dlg, 2005, wxString(kStore) + "|CAM0");
    PressButton(dlg, wxID_OK);
  });
  RightClickPick(tree, FindItem(tree, "SampleWorkspace|Folder"), "New OHLCvs Chart...");
  Open("Folder|CAM0 Daily", "CAM0 Daily");
  Open("ALM0 P&F", "P&F");
  Open(kScanner, kScanner);
  // the scanner's tab is a part of the changed workspace: its File commands are offered
  for (const char* command : {"Save", "Save As...", "Close"})
    EXPECT_TRUE(RibbonState("File", command).enabled) << "File > " << command << " is grey on the scanner's tab";
  ASSERT_TRUE(SelectTab("ALM0 Daily"));
  TypeBarSize("3");
  PressRibbonMenu("Price Chart", "Add Chart", "MACD");
  PressRibbon("View", "Properties");
  const wxRect area = ScreenArea();
  Frame().SetSize(wxRect(area.x + 20, area.y + 10, area.width - 100, area.height - 60));
  Settle();
  DrawTrendLine();
  ASSERT_TRUE(SelectTab(TabTitles().at(2)));
  const Seen before = Look();
  ASSERT_EQ(4u, before.tabs.size());
  ASSERT_EQ(L"3", before.barSize);
  const wxRect place = Frame().GetRect();

  PressRibbon("File", "Save Workspace");
  const std::size_t asked = SaveQuestions();
  Restart(AskAnswer::No);
  EXPECT_EQ(asked, SaveQuestions()) << "the exit after a save asked to save";
  EXPECT_EQ(place, Frame().GetRect());
  EXPECT_FALSE(Frame().IsPaneShown(CWSGridPropsView::kPaneId));
  ExpectSame(before);
  // tabs that opened after the start changed nothing by opening
  Restart(AskAnswer::No);
  EXPECT_EQ(asked, SaveQuestions()) << "the reopened tabs counted as a change";
  ExpectSame(before);

  // another tab brought to the front, kept through the exit's Yes
  ASSERT_TRUE(SelectTab(before.tabs.at(0)));
  Seen second = before;
  second.front = before.tabs.at(0);
  Restart(AskAnswer::Yes);
  EXPECT_EQ(asked + 1, SaveQuestions());
  ExpectSame(second);
}

// --- starts that change nothing, tabs that cannot come back ----------------------------------------

// Every file of the home by its path, with what it holds.
std::map<fs::path, std::string> FilesOf(const fs::path& root) {
  std::map<fs::path, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) {
      std::ifstream in(e.path(), std::ios::binary);
      out[fs::relative(e.path(), root)] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  return out;
}

// The files of `after` that differ from `before` (changed, new or gone), by name.
std::string ChangedFiles(const std::map<fs::path, std::string>& before, const std::map<fs::path, std::string>& after) {
  std::string out;
  for (const auto& [path, bytes] : after) {
    auto it = before.find(path);
    if (it == before.end() || it->second != bytes) out += " " + path.string();
  }
  for (const auto& [path, bytes] : before)
    if (!after.count(path)) out += " " + path.string() + "(gone)";
  return out;
}

class KeepClean : public Keep {};

// Thirty starts of the sample workspace, each window resized and then maximized before the
// program's loop first runs (a layout that settles late), each left with File > Exit at once:
// never a question, and no file of the home changed by a byte.
TEST_F(KeepClean, UntouchedStartsAskNothingAndChangeNoFile) {
  m_atStart = [this] {
    Frame().SetSize(wxRect(30, 20, 640, 420));
    Frame().Maximize();
  };
  // The fixture's own start was not moved: its exit keeps its window's place, and the exit of the
  // first start moved as above keeps the place every later start shares.
  Restart(AskAnswer::No);
  Restart(AskAnswer::No);
  ASSERT_EQ(0u, SaveQuestions()) << "the first starts asked";
  const std::map<fs::path, std::string> before = FilesOf(Home());
  for (int start = 1; start <= 30; ++start) {
    Restart(AskAnswer::No);
    ASSERT_EQ(0u, SaveQuestions()) << "start " << start << " asked to save";
    ASSERT_EQ(std::vector<wxString>{"ALM0 Daily"}, TabTitles()) << "start " << start;
  }
  EXPECT_EQ("", ChangedFiles(before, FilesOf(Home())));
}

// Five tabs saved with the workspace; the scripts map's file gone at the next start: the other
// four reopen, the Output pane names the one that did not and why, and the exit asks nothing. With
// the file back, the next start has all five again, in their order.
TEST_F(KeepClean, ATabWhoseAttachmentIsMissingIsReportedAndStaysListed) {
  DrawHeadersGenerically();  // the data grids' headers are drawn again after each restart
  Open("ALM0 P&F", "P&F");
  ASSERT_FALSE(OpenGrid("ALM0").empty());
  ASSERT_FALSE(OpenGrid("ESM0").empty());
  wxTreeCtrl* scripts = ExplorerTree("Python Scripts Map Explorer");
  ASSERT_NE(nullptr, scripts);
  const wxTreeItemId script = FindItem(scripts, "SampleScriptsmap|PythonScripts|NewHigh20.pys");
  ASSERT_TRUE(script.IsOk());
  RightClickPick(scripts, script, "View Script");
  ASSERT_TRUE(WaitFor([&] { return ActiveTitle().Contains("NewHigh20"); })) << "no script tab opened";
  ASSERT_TRUE(SelectTab(TabTitles().at(1)));
  const std::vector<wxString> five = TabTitles();
  const wxString front = ActiveTitle();
  ASSERT_EQ(5u, five.size());
  PressRibbon("File", "Save Workspace");
  Settle();

  fs::path map;
  for (const auto& e : fs::recursive_directory_iterator(Home()))
    if (e.path().filename() == "SampleScriptsmap.Kelmpsm") map = e.path();
  ASSERT_FALSE(map.empty()) << "no scripts map file in the home";
  const fs::path aside = Home() / "SampleScriptsmap.aside";
  const std::size_t asked = SaveQuestions();
  Restart(AskAnswer::No, [&] { fs::rename(map, aside); });
  std::vector<wxString> four = five;
  four.erase(four.begin() + 4);
  EXPECT_TRUE(WaitFor([&] { return TabTitles() == four; }));
  EXPECT_EQ(four, TabTitles());
  EXPECT_EQ(front, ActiveTitle());
  const std::vector<std::wstring> said = Reported();
  const std::wstring told = L"Tab \"" + five.at(4).ToStdWstring() +
                            L"\" was not reopened: scripts map \"SampleScriptsmap\" is not attached to this workspace";
  EXPECT_NE(said.end(), std::find_if(said.begin(), said.end(), [&](const std::wstring& t) { return t.find(told) != std::wstring::npos; }))
      << "the Output pane does not say " << plat::to_utf8(told);
  EXPECT_TRUE(Frame().IsPaneShown(COutputWnd::kPaneId)) << "the Output pane is not shown";
  SaveShot(&Frame(), "keep-tab-not-reopened");

  Restart(AskAnswer::No, [&] { fs::rename(aside, map); });
  EXPECT_EQ(asked, SaveQuestions()) << "the exit asked after a start that reopened four of five tabs";
  EXPECT_TRUE(WaitFor([&] { return TabTitles() == five; }));
  EXPECT_EQ(five, TabTitles());
}

// --- a quiet program ---------------------------------------------------------------------------

class KeepQuiet : public Keep {};

// A start, a chart opened, Exit, and a start again: nothing on standard output or error (no tree
// printed, no toolkit warning). What the program has to say goes to its diagnostics console.
TEST_F(KeepQuiet, ACleanRunWritesNothingToTheTerminal) {
  std::string written;
  {
    Output out;
    Restart(AskAnswer::No);
    Open("ALM0 P&F", "P&F");
    ASSERT_TRUE(SelectTab("ALM0 Daily"));
    Restart(AskAnswer::No);
    written = out.End();
  }
  EXPECT_EQ("", written);
}

}  // namespace
}  // namespace journey::keep_journey
