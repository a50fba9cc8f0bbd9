// The point-and-figure chart as its user drives it: a new one opens on its latest columns (the
// latest whole in a window too low for all the boxes in view), the keys move its rows and columns,
// and its rows are fitted again when the main window is maximized or made smaller. Beside it, what both chart kinds share: the Inspect crosshair goes when Inspect
// is switched off, and the chart's ribbon page goes with the last chart tab however it is closed.
//
// The truth is what the screen shows: box and crosshair pixels, the header's date, the ribbon.
#include <wx/aui/auibook.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/page.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <map>
#include <regex>
#include <vector>

#include "app/shell/mainframe.h"
#include "app/tests/journeys/chartpixels.h"
#include "app/tests/journeys/journey.h"
#include "charts/controls/chartohlcctrl.h"
#include "charts/controls/graphlegend.h"
#include "charts/controls/panes/pfigurepane.h"

namespace journey::pfigure_journey {
namespace {

constexpr const char* kStock = "SampleDatastore|Samplia (synthetic prices)|North Exchange (synthetic prices)|ALM0";
// a stock whose latest column is its highest
constexpr const char* kHighStock = "SampleDatastore|Samplia (synthetic prices)|North Exchange (synthetic prices)|ALF2";

// The Inspect crosshair is a light grey of its own.
bool Crosshair(unsigned char r, unsigned char g, unsigned char b) { return r == 192 && g == 192 && b == 192; }

// The extent of the box pixels in the rectangle: left, top, right, bottom (-1 each when none).
wxRect Boxes(const wxImage& img, const wxRect& rect) {
  int left = -1, top = -1, right = -1, bottom = -1;
  const wxRect r = rect.Intersect(wxRect(img.GetSize()));
  for (int y = r.y; y <= r.GetBottom(); ++y)
    for (int x = r.x; x <= r.GetRight(); ++x)
      if (Box(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y))) {
        if (top < 0) top = y;
        bottom = y;
        left = left < 0 ? x : std::min(left, x);
        right = std::max(right, x);
      }
  if (top < 0) return wxRect(-1, -1, 0, 0);
  return wxRect(wxPoint(left, top), wxPoint(right, bottom));
}

// The boxes of the right-most column, counted by their rows of ink, clear of the price scale at the
// left, the scroll bar at the right and the time scale below; 0 when there is none.
int LatestColumnBoxes(const wxImage& img) {
  const int w = img.GetWidth(), h = img.GetHeight();
  auto box = [&](int x, int y) { return Box(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y)); };
  int right = -1;
  for (int x = w - 20; x > w / 8 && right < 0; --x)
    for (int y = 0; y < h - h / 8 && right < 0; ++y)
      if (box(x, y)) right = x;
  if (right < 0) return 0;
  int boxes = 0, gap = 3;
  for (int y = 0; y < h - h / 8; ++y) {
    bool ink = false;
    for (int x = right - 6; x <= right && !ink; ++x) ink = box(x, y);
    if (ink && gap > 2) ++boxes;
    gap = ink ? 0 : gap + 1;
  }
  return boxes;
}

class ChartJourney : public Journey {
 protected:
  ChartOHLCCtrl* PricePane() { return FindFirst<ChartOHLCCtrl>(ActiveTab()); }
  ChartPFigureCtrl* BoxPane() { return FindFirst<ChartPFigureCtrl>(ActiveTab()); }
  wxPoint Middle(wxWindow* w) { return wxPoint(w->GetClientSize().x / 2, w->GetClientSize().y / 2); }

  // The date the header shows (yyyymmdd), 0 when it shows none.
  int HeaderDate() {
    auto* legend = FindFirst<GraphLegend>(ActiveTab());
    if (!legend) return 0;
    Shot(legend);
    for (const GraphLegend::Piece& p : legend->Pieces())
      if (const int d = HeaderDay(p.text)) return d;
    return 0;
  }

  void ChartKey(wxWindow* pane, int key) {
    Key(pane, key);
    Settle();
  }

  // The tab strip holding the tab whose title holds `title`, and that tab's place in it; null when
  // there is none.
  wxAuiTabCtrl* TabOf(const wxString& title, wxRect* rect) {
    Settle();
    for (wxAuiTabCtrl* ctrl : FindAll<wxAuiTabCtrl>(Tabs()))
      for (size_t i = 0; i < ctrl->GetPageCount(); ++i)
        if (ctrl->GetPage(i).caption.Contains(title)) {
          *rect = ctrl->GetPage(i).rect;
          return ctrl;
        }
    return nullptr;
  }
};

// --- the point-and-figure chart ------------------------------------------------------------------

class PointAndFigure : public ChartJourney {
 protected:
  // The boxes sit in the middle of the plot, as many rows free above them as below.
  void ExpectRowsFitted(const char* when) {
    ChartPFigureCtrl* pane = BoxPane();
    ASSERT_NE(nullptr, pane);
    const wxImage img = Shot(pane);
    const wxRect plot = Plot(img);
    const wxRect boxes = Boxes(img, plot);
    ASSERT_GE(boxes.y, 0) << when << ": no boxes in the pane";
    const int above = boxes.y - plot.y, below = plot.GetBottom() - boxes.GetBottom();
    EXPECT_LT(std::abs(above - below), plot.height / 4)
        << when << ": the rows were not fitted to the window: " << above << " pixels free above the boxes, " << below
        << " below (pane " << img.GetWidth() << "x" << img.GetHeight() << ")";
  }

  void ResizeFrame(const wxSize& size) {
    Frame().SetSize(size);
    ASSERT_TRUE(WaitFor([&] { return Frame().GetSize() == size; })) << "the window did not take its size";
    Settle();
  }
};

TEST_F(PointAndFigure, ANewChartOpensOnItsLatestColumnsAndItsKeysMoveIt) {
  // the latest column as the sample's own chart shows it after End
  OpenFromWorkspace("ALM0 P&F");
  ChartPFigureCtrl* sample = BoxPane();
  ASSERT_NE(nullptr, sample);
  Click(sample, Middle(sample));
  ChartKey(sample, WXK_END);
  const int latest = HeaderDate();
  ASSERT_GT(latest, 20000000);

  // a new chart of the same stock made in a new folder, as the user makes it
  wxTreeCtrl* tree = ExplorerTree("Workspace Explorer");
  ASSERT_NE(nullptr, tree);
  RightClickPick(tree, FindItem(tree, "SampleWorkspace"), "New Folder");
  const wxTreeItemId folder = FindItem(tree, "SampleWorkspace|Folder");
  ASSERT_TRUE(folder.IsOk());
  OnNextDialog([this](wxDialog& dlg) {
    SetField(dlg, 2004, "ALM0 boxes");
    ChooseDataSet(dlg, 2005, kStock);
    PressButton(dlg, wxID_OK);
  });
  RightClickPick(tree, folder, "New P&F Chart...");
  const wxTreeItemId chart = FindItem(tree, "SampleWorkspace|Folder|ALM0 boxes");
  ASSERT_TRUE(chart.IsOk()) << "no chart item in the folder";
  DoubleClick(tree, chart);
  ASSERT_TRUE(WaitFor([&] { return ActiveTitle().Contains("ALM0 boxes") && BoxPane(); })) << "its tab did not open";
  Settle();
  ChartPFigureCtrl* pane = BoxPane();
  EXPECT_EQ(latest / 100, HeaderDate() / 100) << "a new chart does not open on its latest column";
  // its columns run to the right of the plot
  const wxImage img = Shot(pane);
  const wxRect plot = Plot(img);
  const wxRect boxes = Boxes(img, plot);
  ASSERT_GE(boxes.x, 0) << "no boxes in the new chart";
  EXPECT_GT(boxes.GetRight(), plot.GetRight() - plot.width / 5) << "the latest columns are not at the right";

  // Up and Down move the rows and come back; Home and End go through the columns and back
  auto picture = [&] { return WithoutScrollBars(Shot(pane)); };
  Click(pane, Middle(pane));
  const wxImage start = picture();
  ChartKey(pane, WXK_UP);
  EXPECT_FALSE(SameImage(start, picture())) << "Up did not move the rows";
  ChartKey(pane, WXK_DOWN);
  EXPECT_TRUE(SameImage(start, picture())) << "Up and Down did not come back";
  ChartKey(pane, WXK_HOME);
  EXPECT_LT(HeaderDate(), latest) << "Home did not go to the first columns";
  ChartKey(pane, WXK_END);
  EXPECT_EQ(latest / 100, HeaderDate() / 100) << "End did not come back to the latest column";

  // the keypad's + and - change the boxes' size as + and - do, the latest column kept
  ChartKey(pane, WXK_NUMPAD_ADD);
  const wxImage larger = picture();
  EXPECT_FALSE(SameImage(start, larger)) << "keypad + did nothing";
  EXPECT_EQ(latest / 100, HeaderDate() / 100);
  ChartKey(pane, WXK_NUMPAD_SUBTRACT);
  ChartKey(pane, '+');
  EXPECT_TRUE(SameImage(larger, picture())) << "keypad + and + differ";

  // a new chart of a stock whose latest column is its highest, opened in a window too low for the
  // boxes of all the columns in view: the latest column shows whole, as many boxes as in a window that
  // holds them all
  ResizeFrame(wxSize(1280, 480));
  if (HasFatalFailure()) return;
  OnNextDialog([this](wxDialog& dlg) {
    SetField(dlg, 2004, "ALF2 boxes");
    ChooseDataSet(dlg, 2005, kHighStock);
    PressButton(dlg, wxID_OK);
  });
  RightClickPick(tree, FindItem(tree, "SampleWorkspace|Folder"), "New P&F Chart...");
  const wxTreeItemId high = FindItem(tree, "SampleWorkspace|Folder|ALF2 boxes");
  ASSERT_TRUE(high.IsOk()) << "no second chart item in the folder";
  DoubleClick(tree, high);
  ASSERT_TRUE(WaitFor([&] { return ActiveTitle().Contains("ALF2 boxes") && BoxPane(); })) << "its tab did not open";
  Settle();
  const int low = LatestColumnBoxes(Shot(BoxPane()));
  ResizeFrame(wxSize(1280, 900));
  if (HasFatalFailure()) return;
  const int tall = LatestColumnBoxes(Shot(BoxPane()));
  ASSERT_GT(tall, 0) << "no latest column in the tall window";
  EXPECT_EQ(tall, low) << "the latest column is cut in the low window";
  for (const std::wstring& e : Errors()) ADD_FAILURE() << "the program reported " << wxString(e).utf8_str();
}

TEST_F(PointAndFigure, ItsRowsAreFittedWhenTheWindowIsMaximizedAndMadeSmaller) {
  ResizeFrame(wxSize(1000, 650));
  OpenFromWorkspace("ALM0 P&F");
  ExpectRowsFitted("opened");
  // as large as the screen lets it, as maximized (the test display has no window manager to do it)
  const wxRect screen = wxGetClientDisplayRect();
  ResizeFrame(screen.GetSize());
  ExpectRowsFitted("maximized");
  // and made smaller than it was opened
  ResizeFrame(wxSize(900, 560));
  ExpectRowsFitted("made smaller");
}

// --- the Inspect crosshair -----------------------------------------------------------------------

// What the user does while inspecting, before switching Inspect off; Escape switches it off too.
enum class Then { Moves, Clicks, Scrolls, PressesEscape };

struct InspectRow {
  const char* name;
  const char* chart;  // a workspace item; none for the sample's open price chart
  const char* page;
  std::vector<Then> then;
};

class InspectCrosshair : public ChartJourney, public ::testing::WithParamInterface<InspectRow> {
 protected:
  // The crosshair's lines in the chart panes of the tab: rows and columns mostly of its grey.
  int CrosshairLines() {
    int lines = 0;
    for (ChartCtrl* pane : FindAll<ChartCtrl>(ActiveTab())) {
      const wxImage img = Shot(pane);
      const int w = img.GetWidth(), h = img.GetHeight();
      std::vector<int> rows(static_cast<size_t>(h)), cols(static_cast<size_t>(w));
      const unsigned char* p = img.GetData();
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, p += 3)
          if (Crosshair(p[0], p[1], p[2])) ++rows[static_cast<size_t>(y)], ++cols[static_cast<size_t>(x)];
      for (int n : rows) lines += n > w / 2;
      for (int n : cols) lines += n > h / 2;
    }
    return lines;
  }
  // The display's pointer moved there, as the user's hand moves it.
  void MovePointer(wxWindow* w, wxPoint at) {
    wxUIActionSimulator sim;
    sim.MouseMove(w->ClientToScreen(at));
    Settle();
  }
};

TEST_P(InspectCrosshair, TheCrosshairGoesWhenInspectIsSwitchedOff) {
  const InspectRow& row = GetParam();
  if (*row.chart) OpenFromWorkspace(row.chart);
  wxWindow* pane = *row.chart ? static_cast<wxWindow*>(BoxPane()) : static_cast<wxWindow*>(PricePane());
  ASSERT_NE(nullptr, pane);
  const wxPoint at(pane->GetClientSize().x * 2 / 3, pane->GetClientSize().y / 2);
  wxWindow* ribbon = Frame().GetRibbon();
  ASSERT_EQ(0, CrosshairLines()) << "crosshair lines before Inspect";

  static const char* const kThen[] = {"moves", "clicks", "scrolls", "presses Escape"};
  for (Then then : row.then) {
    SCOPED_TRACE(testing::Message() << "while inspecting the user " << kThen[static_cast<int>(then)]);
    PressRibbon(row.page, "Inspect");
    ASSERT_TRUE(RibbonState(row.page, "Inspect").checked);
    MovePointer(pane, at);
    EXPECT_TRUE(WaitFor([&] { return CrosshairLines() > 0; }, 5000)) << "no crosshair under the pointer";
    switch (then) {
      case Then::Moves: MovePointer(pane, at - wxPoint(40, 20)); break;
      case Then::Clicks: Click(pane, at); break;
      case Then::Scrolls: Wheel(pane, at, -3 * 120); break;
      case Then::PressesEscape: ChartKey(pane, WXK_ESCAPE); break;
    }
    if (then != Then::PressesEscape) {
      // the pointer goes up to the ribbon and switches Inspect off
      MovePointer(ribbon, Middle(ribbon));
      PressRibbon(row.page, "Inspect");
    }
    ASSERT_FALSE(RibbonState(row.page, "Inspect").checked);
    EXPECT_EQ(0, CrosshairLines()) << "the crosshair stayed on the chart";
    // nor does it come back over the chart once Inspect is off
    MovePointer(pane, at + wxPoint(-20, 10));
    EXPECT_EQ(0, CrosshairLines()) << "the crosshair came back";
  }
}

const InspectRow kInspectRows[] = {
    {"PriceChart", "", "Price Chart", {Then::Moves, Then::Clicks, Then::PressesEscape}},
    {"PointAndFigure", "ALM0 P&F", "Point && Figure", {Then::Moves, Then::Scrolls}},
};
INSTANTIATE_TEST_SUITE_P(Kinds, InspectCrosshair, ::testing::ValuesIn(kInspectRows),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the chart pages of the ribbon ---------------------------------------------------------------

class ChartRibbon : public ChartJourney {};

TEST_F(ChartRibbon, ThePagesGoWhenTheTabPopupClosesEveryTab) {
  OpenFromWorkspace("ALM0 P&F");
  ASSERT_TRUE(RibbonState("Point && Figure", "Manual").found);
  wxRect rect;
  wxAuiTabCtrl* strip = TabOf("P&F", &rect);
  ASSERT_NE(nullptr, strip);
  PickPopup(strip, rect.GetPosition() + wxPoint(rect.width / 3, rect.height / 2), "Close All");
  ASSERT_TRUE(WaitFor([&] { return TabTitles().empty(); })) << "the tabs did not close";
  Settle();
  ExpectNoRibbonPages({"Price Chart", "Figure"});
}

TEST_F(ChartRibbon, ThePagesGoWhenTheTabOnShowIsClosedLast) {
  // the point-and-figure tab on show, the price chart's tab closed behind it, then its own
  OpenFromWorkspace("ALM0 P&F");
  ASSERT_TRUE(CloseTabWithItsButton("ALM0 Daily"));
  ASSERT_TRUE(WaitFor([&] { return TabTitles().size() == 1; })) << "the tab did not close";
  Settle();
  ASSERT_TRUE(RibbonState("Point && Figure", "Manual").found) << "the chart on show lost its page";
  ASSERT_TRUE(CloseTabWithItsButton("P&F"));
  ASSERT_TRUE(WaitFor([&] { return TabTitles().empty(); })) << "the tab did not close";
  Settle();
  ExpectNoRibbonPages({"Price Chart", "Figure"});
}

}  // namespace
}  // namespace journey::pfigure_journey
