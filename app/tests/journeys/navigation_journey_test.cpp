// Moving about a chart as its user does: a chart opens on its latest bars; the wheel scrolls
// through time, Ctrl+wheel zooms about the mouse, Home, End, the arrows, Page Up/Down and +/- do
// what their caps say, on the price chart and on the point-and-figure chart, whose rows fit its
// columns again when the window grows; a moved chart's tab is marked "*" until File > Save, which
// keeps the chart where the keys left it, and a
// restart brings it back there, in the main window where the user moved it. A workspace opened where its data store is not attached
// says so and shows no bar it does not have; the chart's ribbon pages go with the last chart tab.
//
// The truth a journey checks against is what the user can see: the stock's last bar in its data
// grid, the header's date, candle and box pixels on the screen, the events list, the ribbon.
#include <wx/aui/auibook.h>
#include <wx/listctrl.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/page.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>

#include "app/shell/mainframe.h"
#include "app/shell/outputwnd.h"
#include "app/tests/journeys/chartpixels.h"
#include "app/tests/journeys/journey.h"
#include "charts/controls/chartohlcctrl.h"
#include "charts/controls/graphlegend.h"
#include "charts/controls/panes/pfigurepane.h"

namespace journey::navigation_journey {
namespace {

constexpr const char* kStore = "SampleDatastore|Samplia (synthetic prices)|North Exchange (synthetic prices)";

// The lengths of the horizontal runs of red pixels in the rectangle, as candle bodies make them:
// their most common length is a body's width.
int CommonRedRun(const wxImage& img, const wxRect& rect) {
  std::map<int, int> runs;
  const wxRect r = rect.Intersect(wxRect(img.GetSize()));
  for (int y = r.y; y <= r.GetBottom(); ++y) {
    int run = 0;
    for (int x = r.x; x <= r.GetRight() + 1; ++x) {
      const bool red = x <= r.GetRight() && Red(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y));
      if (red) {
        ++run;
      } else if (run) {
        ++runs[run];
        run = 0;
      }
    }
  }
  int best = 0, count = 0;
  for (const auto& [len, n] : runs)
    if (len > 1 && n > count) best = len, count = n;
  return best;
}

// The columns holding a red pixel: the left-most and right-most, or (-1, -1).
std::pair<int, int> RedColumns(const wxImage& img, const wxRect& rect) {
  int lo = -1, hi = -1;
  const wxRect r = rect.Intersect(wxRect(img.GetSize()));
  for (int x = r.x; x <= r.GetRight(); ++x)
    for (int y = r.y; y <= r.GetBottom(); ++y)
      if (Red(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y))) {
        if (lo < 0) lo = x;
        hi = x;
        break;
      }
  return {lo, hi};
}

// The rows holding a box pixel: the top-most and bottom-most, or (-1, -1).
std::pair<int, int> BoxRows(const wxImage& img, const wxRect& rect) {
  int top = -1, bottom = -1;
  const wxRect r = rect.Intersect(wxRect(img.GetSize()));
  for (int y = r.y; y <= r.GetBottom(); ++y)
    for (int x = r.x; x <= r.GetRight(); ++x)
      if (Box(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y))) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
  return {top, bottom};
}

class Navigation : public Journey {
 protected:
  ChartOHLCCtrl* PricePane() { return FindFirst<ChartOHLCCtrl>(ActiveTab()); }
  ChartPFigureCtrl* BoxPane() { return FindFirst<ChartPFigureCtrl>(ActiveTab()); }
  GraphLegend* Legend() { return FindFirst<GraphLegend>(ActiveTab()); }

  // What the chart's header says: its texts as drawn (painted first).
  std::vector<std::wstring> HeaderTexts() {
    GraphLegend* legend = Legend();
    if (!legend) return {};
    Shot(legend);
    std::vector<std::wstring> out;
    for (const GraphLegend::Piece& p : legend->Pieces()) out.push_back(p.text);
    return out;
  }
  // The date the header shows (yyyymmdd), 0 when it shows none.
  int HeaderDate() {
    for (const std::wstring& t : HeaderTexts())
      if (const int d = HeaderDay(t)) return d;
    return 0;
  }
  std::string Header() {
    std::string out;
    for (const std::wstring& t : HeaderTexts()) {
      out += '[';
      out += wxString(t).utf8_str().data();
      out += ']';
    }
    return out;
  }

  // The latest bar of a stock as its data grid shows it (yyyymmdd): the grid opened from the
  // store explorer, read, and the chart's tab selected again.
  int LastBarInGrid(const wxString& stock) {
    const wxString chart = Tabs()->GetPageText(static_cast<size_t>(Tabs()->GetSelection()));
    wxTreeCtrl* tree = ExplorerTree("Datastore Attachment");
    if (!tree) return 0;
    const wxTreeItemId item = FindItem(tree, wxString(kStore) + "|" + stock);
    if (!item.IsOk()) return 0;
    DoubleClick(tree, item);
    wxListCtrl* grid = nullptr;
    WaitFor([&] {
      for (wxListCtrl* l : FindAll<wxListCtrl>(ActiveTab()))
        if (l->GetItemCount() > 0 && l->GetColumnCount() > 3) grid = l;
      return grid != nullptr;
    });
    if (!grid) {
      ADD_FAILURE() << "the data grid of " << stock << " did not open";
      return 0;
    }
    int last = 0;
    for (long row : {0L, static_cast<long>(grid->GetItemCount() - 1)}) {
      long y = 0, m = 0, d = 0;
      grid->GetItemText(row, 0).Trim(false).ToLong(&y);
      grid->GetItemText(row, 1).Trim(false).ToLong(&m);
      grid->GetItemText(row, 2).Trim(false).ToLong(&d);
      last = std::max(last, static_cast<int>(y * 10000 + m * 100 + d));
    }
    SelectTab(chart);
    return last;
  }


  // A key on the chart, as the user presses it with the chart focused (a click into it first).
  void ChartKey(wxWindow* pane, int key) {
    Key(pane, key);
    Settle();
  }

  wxPoint Middle(wxWindow* w) { return wxPoint(w->GetClientSize().x / 2, w->GetClientSize().y / 2); }
};

TEST_F(Navigation, APriceChartOpensOnItsLatestBars) {
  ASSERT_EQ(std::vector<wxString>{"ALM0 Daily"}, TabTitles());
  const int last = LastBarInGrid("ALM0");
  ASSERT_GT(last, 20000000);
  EXPECT_EQ(last, HeaderDate()) << "the header shows " << Header();
  ChartOHLCCtrl* pane = PricePane();
  ASSERT_NE(nullptr, pane);
  // the candles run to the right of the plot, a few empty days after the last
  const wxImage img = Shot(pane);
  const wxRect plot = Plot(img);
  const auto [left, right] = RedColumns(img, plot);
  ASSERT_GE(right, 0) << "no candles in the price pane";
  EXPECT_GT(right, plot.GetRight() - plot.width / 5);
  EXPECT_LT(left, plot.x + plot.width / 5);
  // and so after a new start: the window as the user left it
  Key(pane, WXK_PAGEUP);
  const int moved = HeaderDate();
  EXPECT_LT(moved, last);
  Restart(AskAnswer::Yes);
  EXPECT_EQ(moved, HeaderDate()) << "a saved chart comes back where it was; the header shows " << Header();
}

TEST_F(Navigation, TheWheelScrollsThroughTimeAndCtrlWheelZoomsAboutTheMouse) {
  ChartOHLCCtrl* pane = PricePane();
  ASSERT_NE(nullptr, pane);
  const int last = HeaderDate();
  ASSERT_GT(last, 0) << Header();
  const wxImage before = Shot(pane);
  // twenty notches towards the user: twenty trading days back (the window ends a few empty days
  // after the last bar)
  Wheel(pane, Middle(pane), -20 * 120);
  const int back = HeaderDate();
  EXPECT_LT(back, last) << "the wheel did not scroll: " << Header();
  EXPECT_FALSE(SameImage(WithoutScrollBars(before), WithoutScrollBars(Shot(pane))));
  Wheel(pane, Middle(pane), 20 * 120);
  EXPECT_EQ(last, HeaderDate()) << "as many notches away from the user come back: " << Header();

  // Ctrl+wheel away from the user widens the bars; the bar under the mouse (the last one, at the
  // right) stays in the window
  const wxImage img = Shot(pane);
  const int width = CommonRedRun(img, Plot(img));
  ASSERT_GT(width, 1);
  const auto [left, right] = RedColumns(img, Plot(img));
  Wheel(pane, wxPoint(right, pane->GetClientSize().y / 2), 2 * 120, wxMOD_CONTROL);
  const wxImage wide = Shot(pane);
  EXPECT_GT(CommonRedRun(wide, Plot(wide)), width) << "Ctrl+wheel did not zoom in";
  EXPECT_EQ(last, HeaderDate()) << "the last bar under the mouse left the window: " << Header();
  Wheel(pane, Middle(pane), -4 * 120, wxMOD_CONTROL);
  const wxImage narrow = Shot(pane);
  EXPECT_LT(CommonRedRun(narrow, Plot(narrow)), width) << "Ctrl+wheel did not zoom out";
  (void)left;
}

TEST_F(Navigation, HomeEndArrowsPagesAndPlusMinusOnAPriceChart) {
  ChartOHLCCtrl* pane = PricePane();
  ASSERT_NE(nullptr, pane);
  const auto title = [&] { return Tabs()->GetPageText(static_cast<size_t>(Tabs()->GetSelection())); };
  Settle();
  EXPECT_FALSE(title().EndsWith("*")) << "a chart as it opened holds no edit: " << title();
  Click(pane, Middle(pane));
  const int last = HeaderDate();
  ASSERT_GT(last, 0) << Header();
  ChartKey(pane, WXK_HOME);
  const int home = HeaderDate();
  EXPECT_EQ(2016, home / 10000) << "Home: the window does not start at the first bars: " << Header();
  ChartKey(pane, WXK_RIGHT);
  const int right = HeaderDate();
  EXPECT_GT(right, home) << Header();
  ChartKey(pane, WXK_LEFT);
  EXPECT_EQ(home, HeaderDate()) << Header();
  ChartKey(pane, WXK_PAGEDOWN);
  const int page = HeaderDate();
  EXPECT_GT(page / 100, right / 100) << "Page Down moved less than a month: " << Header();
  ChartKey(pane, WXK_PAGEUP);
  EXPECT_EQ(home, HeaderDate()) << Header();
  ChartKey(pane, WXK_END);
  EXPECT_EQ(last, HeaderDate()) << Header();

  // - and + zoom about the right end, the keypad's too: the latest bar stays
  const wxImage img = Shot(pane);
  const int width = CommonRedRun(img, Plot(img));
  ASSERT_GT(width, 1);
  ChartKey(pane, '-');
  const wxImage narrow = Shot(pane);
  EXPECT_LT(CommonRedRun(narrow, Plot(narrow)), width) << "- did not zoom out";
  EXPECT_EQ(last, HeaderDate()) << Header();
  ChartKey(pane, WXK_NUMPAD_ADD);
  ChartKey(pane, '+');
  const wxImage wide = Shot(pane);
  EXPECT_GT(CommonRedRun(wide, Plot(wide)), width) << "+ did not zoom in";
  EXPECT_EQ(last, HeaderDate()) << Header();
  ChartKey(pane, WXK_NUMPAD_SUBTRACT);
  const wxImage back = Shot(pane);
  EXPECT_EQ(width, CommonRedRun(back, Plot(back))) << "a step in and a step out come back";

  // File > Save keeps the chart where the arrow keys left it, a few bars from the first (and the
  // main window where the user moved it); the next start shows both so. The move keeps the window
  // whole on the screen (a start fits a window lying partly off it back on): on a screen the window
  // fills, the user makes it smaller first.
  const wxPoint by(23, 17);
  const wxRect area = wxGetClientDisplayRect();
  const wxPoint place(Frame().GetPosition() + by);
  const wxSize room(area.GetRight() + 1 - place.x, area.GetBottom() + 1 - place.y);
  if (const wxSize size = Frame().GetSize(); size.x > room.x || size.y > room.y) {
    const wxSize smaller(std::min(size.x, room.x), std::min(size.y, room.y));
    Frame().SetSize(smaller);
    ASSERT_TRUE(WaitFor([&] { return Frame().GetSize() == smaller; })) << "the window did not shrink";
    Settle();
  }
  ChartKey(pane, WXK_HOME);
  const int first = HeaderDate();  // the header dates the window's last bar: its width counts
  for (int i = 0; i < 3; ++i) ChartKey(pane, WXK_RIGHT);
  const int kept = HeaderDate();
  EXPECT_GT(kept, first) << Header();
  // the moves are edits of the chart, kept in the workspace: its tab says so until it is saved
  EXPECT_TRUE(WaitFor([&] { return title().EndsWith("*"); })) << "no mark of the edits: " << title();
  PressRibbon("File", "Save Workspace");
  EXPECT_TRUE(WaitFor([&] { return !title().EndsWith("*"); })) << "the mark stayed after Save: " << title();
  Frame().Move(place);  // as the window manager moves it for the user
  ASSERT_TRUE(WaitFor([&] { return Frame().GetPosition() == place; })) << "the window did not move";
  Restart(AskAnswer::No);
  EXPECT_EQ(kept, HeaderDate()) << "the saved chart came back elsewhere; the header shows " << Header();
  EXPECT_EQ(place, Frame().GetPosition()) << "the main window came back elsewhere";
}

TEST_F(Navigation, APointAndFigureChartOpensOnItsLatestColumnsAndMovesAndZooms) {
  OpenFromWorkspace("ALM0 P&F");
  ChartPFigureCtrl* pane = BoxPane();
  ASSERT_NE(nullptr, pane);
  // the latest columns: the header's bar is of the set's last month
  const int last = HeaderDate();
  EXPECT_EQ(202512, last / 100) << "the header shows " << Header();
  Click(pane, Middle(pane));
  ChartKey(pane, WXK_HOME);
  EXPECT_LT(HeaderDate() / 10000, 2023) << "Home: " << Header();
  ChartKey(pane, WXK_RIGHT);
  const int right = HeaderDate();
  ChartKey(pane, WXK_LEFT);
  EXPECT_LE(HeaderDate(), right) << Header();
  ChartKey(pane, WXK_PAGEDOWN);
  EXPECT_GT(HeaderDate(), right) << "Page Down: " << Header();
  ChartKey(pane, WXK_END);
  EXPECT_EQ(last, HeaderDate()) << "End: " << Header();

  // the wheel scrolls (the rows while they scroll, else the columns); Shift+wheel the columns
  const wxImage before = Shot(pane);
  Wheel(pane, Middle(pane), -3 * 120);
  EXPECT_FALSE(SameImage(WithoutScrollBars(before), WithoutScrollBars(Shot(pane)))) << "the wheel did not scroll";
  ChartKey(pane, WXK_END);
  Wheel(pane, Middle(pane), -6 * 120, wxMOD_SHIFT);
  EXPECT_LT(HeaderDate(), last) << "Shift+wheel did not go back through the columns: " << Header();
  ChartKey(pane, WXK_END);

  // + and - and Ctrl+wheel change the boxes' size: fewer or more of them across
  auto boxesAcross = [&] {
    // the grid's light vertical lines: columns of the plot mostly of that grey
    const wxImage img = Shot(pane);
    const wxRect plot = Plot(img);
    int lines = 0;
    bool on = false;
    for (int x = plot.x; x <= plot.GetRight(); ++x) {
      int grey = 0;
      for (int y = plot.y; y <= plot.GetBottom(); ++y) {
        const int r = img.GetRed(x, y), g = img.GetGreen(x, y), b = img.GetBlue(x, y);
        // a light grey, a shade bluish
        if (r > 200 && r < 245 && std::abs(r - g) < 10 && std::abs(r - b) < 10) ++grey;
      }
      const bool line = grey > plot.height / 3;
      if (line && !on) ++lines;
      on = line;
    }
    return lines;
  };
  const int across = boxesAcross();
  ASSERT_GT(across, 10);
  ChartKey(pane, '+');
  EXPECT_LT(boxesAcross(), across) << "+ did not enlarge the boxes";
  ChartKey(pane, '-');
  EXPECT_EQ(across, boxesAcross());
  Wheel(pane, Middle(pane), -120, wxMOD_CONTROL);
  EXPECT_GT(boxesAcross(), across) << "Ctrl+wheel did not shrink the boxes";
  EXPECT_EQ(last, HeaderDate()) << "the latest column left the window: " << Header();
}

TEST_F(Navigation, APointAndFigureChartFitsItsRowsWhenTheWindowGrows) {
  // a smaller main window first, then as large as the screen lets it (as maximised)
  Frame().SetSize(wxSize(1100, 700));
  Settle();
  OpenFromWorkspace("ALM0 P&F");
  ChartPFigureCtrl* pane = BoxPane();
  ASSERT_NE(nullptr, pane);
  const wxRect screen = wxGetClientDisplayRect();
  Frame().SetSize(screen);
  ASSERT_TRUE(WaitFor([&] { return Frame().GetSize() == screen.GetSize(); }));
  Settle();
  const wxImage grown = Shot(pane);
  // the boxes sit in the middle of the plot: as much free above them as below
  const wxRect plot = Plot(grown);
  const auto [top, bottom] = BoxRows(grown, plot);
  ASSERT_GE(top, 0) << "no boxes in the pane";
  const int above = top - plot.y, below = plot.GetBottom() - bottom;
  EXPECT_LT(std::abs(above - below), plot.height / 4)
      << "the rows were not fitted to the grown window: " << above << " pixels free above the boxes, " << below
      << " below";
  // and the grown window shows what the chart opened at that size shows
  PressRibbon("Home", "Close All");
  OpenFromWorkspace("ALM0 P&F");
  EXPECT_TRUE(SameImage(WithoutScrollBars(grown), WithoutScrollBars(Shot(BoxPane()))))
      << "a grown window and one opened at that size differ";
}

TEST_F(Navigation, AWorkspaceWhoseDataStoreIsNotAttachedSaysSoAndShowsNoBar) {
  // the sample workspace as the build's share folder holds it, before the wizard attaches its store
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  const fs::path shared = exe.parent_path().parent_path() / "share/vantelo/WS&Attachments/SampleWorkspace.Kelmws";
  ASSERT_TRUE(fs::exists(shared)) << shared;
  fs::copy_file(shared, Workspace(), fs::copy_options::overwrite_existing, ec);
  ASSERT_FALSE(ec) << ec.message();
  Restart(AskAnswer::No);
  ASSERT_EQ(std::vector<wxString>{"ALM0 Daily"}, TabTitles());
  // the user is told: the events list comes into view naming the store
  EXPECT_TRUE(Frame().IsPaneShown(COutputWnd::kPaneId)) << "the events list was not shown";
  auto* output = FindFirst<COutputWnd>(&Frame());
  ASSERT_NE(nullptr, output);
  wxString events;
  for (const wxString& line : output->EventsList()->GetStrings()) events += line + "\n";
  EXPECT_TRUE(events.Contains("\"SampleDatastore\" is not attached")) << events;
  EXPECT_TRUE(events.Contains("ALM0 Daily")) << events;
  // the chart shows no bar of 1899 and no zeros, but why it is empty
  const std::string header = Header();
  EXPECT_EQ(std::string::npos, header.find("1899")) << header;
  EXPECT_EQ(std::string::npos, header.find("0.00")) << header;
  EXPECT_NE(std::string::npos, header.find("No prices: data store \"SampleDatastore\" is not attached")) << header;
  ChartOHLCCtrl* pane = PricePane();
  ASSERT_NE(nullptr, pane);
  const wxImage img = Shot(pane);
  EXPECT_EQ(0, CountPixels(img, Plot(img), Red));
  // the keys and the wheel on an empty chart do no harm
  Click(pane, Middle(pane));
  for (int key : {int(WXK_HOME), int(WXK_END), int(WXK_LEFT), int('+'), int('-')}) ChartKey(pane, key);
  Wheel(pane, Middle(pane), -240);
  Wheel(pane, Middle(pane), 240, wxMOD_CONTROL);
  EXPECT_EQ(std::vector<wxString>{"ALM0 Daily"}, TabTitles());
}

TEST_F(Navigation, TheChartRibbonPagesGoWithTheLastChartTab) {
  // the chart's page is the one on show while the chart is worked on; the user closes its tab with
  // the tab's own button
  OpenFromWorkspace("ALM0 P&F");
  ASSERT_TRUE(RibbonState("Point && Figure", "Manual").found);
  ASSERT_TRUE(CloseTabWithItsButton("P&F")) << "no close button on the tab";
  ASSERT_TRUE(WaitFor([&] { return TabTitles() == std::vector<wxString>{"ALM0 Daily"}; })) << "the tab did not close";
  Settle();
  ExpectNoRibbonPages({"Figure"});
  ASSERT_TRUE(CloseTabWithItsButton("ALM0 Daily")) << "no close button on the tab";
  ASSERT_TRUE(WaitFor([&] { return TabTitles().empty(); })) << "the tab did not close";
  Settle();
  ExpectNoRibbonPages({"Price Chart"});
}

}  // namespace
}  // namespace journey::navigation_journey
