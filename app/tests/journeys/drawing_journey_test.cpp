// Every drawing tool, harmonic tool and curve fit placed with the mouse on the sample's price chart,
// as a user places it: chosen from the Price Chart ribbon where it has a button, else from the
// chart's right-click menu, then dragged out on the chart. For each: the candles stay painted and
// the tool is drawn; File > Save, the tab closed and opened again, and the tool is still there; a
// click on it shows its properties, a drag with Shift held moves it, and its menu's "Delete..."
// takes it away. Each family ends with a restart: what was deleted stays deleted.
//
// With VANTELO_SCREENSHOTS set, the journey that draws a trend line and a Fibonacci retracement
// keeps the picture as docs/screenshots/journey-trendline-fib.png.
#include <algorithm>
#include <chrono>
#include <functional>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/tests/journeys/journey.h"

#include "app/shell/mainframe.h"
#include "charts/controls/chartohlcctrl.h"
#include "uicontrols/props/zypropertieswnd.h"

namespace journey {
namespace {

constexpr const char* kChart = "ALM0 Daily";

struct Tool {
  const char* menu;    // the chart's right-click menu ("Drawing Tools|Trend Line")
  const char* ribbon;  // its button on the Price Chart ribbon page, when it has one
  const char* page;    // what the properties pane shows for it
};

const Tool kDrawingTools[] = {
    {"Drawing Tools|Trend Line", "Trend Line", "Trend Line Drawing Tool"},
    {"Drawing Tools|Wedge Lines", nullptr, "Wedge Drawing Tool"},
    {"Drawing Tools|Vertical Fibonacci Retracement", nullptr, "Vertical Fibonacci Drawing Tool"},
    {"Drawing Tools|Horizontal Fibonacci Time-Line", nullptr, "Horizontal Fibonacci Drawing Tool"},
    {"Drawing Tools|Fibonacci Fan", nullptr, "Fibonacci Fans Drawing Tool"},
    {"Drawing Tools|Support-Resistance Bar", nullptr, "Support-Resistance Bar Drawing Tool"},
    {"Drawing Tools|Period-Bar", nullptr, "Period Bar Drawing Tool"},
    {"Drawing Tools|Circle Shape", "Circle", "Circle Drawing Tool"},
    {"Drawing Tools|Ellipse Shape", "Ellipse", "Ellipse Drawing Tool"},
    {"Drawing Tools|Block Shape", "Block", "Block Drawing Tool"},
    {"Drawing Tools|Tag Drawing Tool", nullptr, "Tag Drawing Tool"},
    {"Drawing Tools|Notes Drawing Tool", nullptr, "Notes Drawing Tool"},
    {"Drawing Tools|Flag Lines", nullptr, "Flag Drawing Tool"},
    {"Drawing Tools|Channel Lines", nullptr, "Channel Drawing Tool"},
};

const Tool kHarmonicTools[] = {
    {"Harmonic Tools|Bullish Gartley Tool", nullptr, "Bullish Gartley Harmonic Drawing Tool"},
    {"Harmonic Tools|Bullish Butterfly Tool", nullptr, "Bullish Butterfly Harmonic Drawing Tool"},
    {"Harmonic Tools|Bullish Bat Tool", nullptr, "Bullish Bat Harmonic Drawing Tool"},
    {"Harmonic Tools|Bullish Crab Tool", nullptr, "Bullish Crab Harmonic Drawing Tool"},
    {"Harmonic Tools|Bullish Shark Tool", nullptr, "Bullish Shark Harmonic Drawing Tool"},
    {"Harmonic Tools|Bullish Cypher Tool", nullptr, "Bullish Cypher Harmonic Drawing Tool"},
    {"Harmonic Tools|Bullish AB=CD Tool", nullptr, "Bullish AB=CD Harmonic Drawing Tool"},
    {"Harmonic Tools|Bullish 5-0 Tool", nullptr, "Bullish Pattern5-0 Harmonic Drawing Tool"},
    {"Harmonic Tools|Bullish HaS Tool", nullptr, "Bullish HaS Harmonic Drawing Tool"},
    {"Harmonic Tools|Bearish Gartley Tool", nullptr, "Bearish Gartley Harmonic Drawing Tool"},
    {"Harmonic Tools|Bearish Butterfly Tool", nullptr, "Bearish Butterfly Harmonic Drawing Tool"},
    {"Harmonic Tools|Bearish Bat Tool", nullptr, "Bearish Bat Harmonic Drawing Tool"},
    {"Harmonic Tools|Bearish Crab Tool", nullptr, "Bearish Crab Harmonic Drawing Tool"},
    {"Harmonic Tools|Bearish Shark Tool", nullptr, "Bearish Shark Harmonic Drawing Tool"},
    {"Harmonic Tools|Bearish Cypher Tool", nullptr, "Bearish Cypher Harmonic Drawing Tool"},
    {"Harmonic Tools|Bearish AB=CD Tool", nullptr, "Bearish AB=CD Harmonic Drawing Tool"},
    {"Harmonic Tools|Bearish 5-0 Tool", nullptr, "Bearish Pattern5-0 Harmonic Drawing Tool"},
    {"Harmonic Tools|Bearish HaS Tool", nullptr, "Bearish HaS Harmonic Drawing Tool"},
};

const Tool kCurveFits[] = {
    {"Curve Fits|Linear Regression Curve", nullptr, "Linear Regression Curve"},
    {"Curve Fits|Polynomial Regression Curve", nullptr, "Polynomial Regression Curve"},
    {"Curve Fits|Exponential Regression Curve", nullptr, "Exponential Regression Curve"},
    {"Curve Fits|LPPL Spec-Bubble Reg", nullptr, "Sornettes LPPL Spec-Bubble Curve"},
    {"Curve Fits|LPPL Anti-Bubble Reg", nullptr, "Sornettes LPPL Anti-Bubble Curve"},
};

// The candles: red outlines of falling bars, black of rising ones.
bool Candle(unsigned char r, unsigned char g, unsigned char b) {
  return (r > 200 && g < 60 && b < 60) || (r < 60 && g < 60 && b < 60);
}

class Drawing : public Journey {
 protected:
  ChartOHLCCtrl* Pane() { return FindFirst<ChartOHLCCtrl>(ActiveTab()); }

  // Inside the price pane's axes: the price scale on the left, the dates below, the label strip
  // at the top left.
  static wxRect Plot(wxWindow* pane) {
    const wxSize s = pane->GetClientSize();
    return wxRect(80, 20, s.x - 80 - 45, s.y - 20 - 22);
  }

  // The pixels of the plot that differ between two pictures.
  static std::vector<wxPoint> Changed(const wxImage& a, const wxImage& b, const wxRect& plot) {
    std::vector<wxPoint> out;
    if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize()) return out;
    const unsigned char *pa = a.GetData(), *pb = b.GetData();
    const wxRect r = plot.Intersect(wxRect(a.GetSize()));
    for (int y = r.y; y <= r.GetBottom(); ++y)
      for (int x = r.x; x <= r.GetRight(); ++x) {
        const std::size_t i = 3 * (static_cast<std::size_t>(y) * a.GetWidth() + x);
        if (std::abs(pa[i] - pb[i]) + std::abs(pa[i + 1] - pb[i + 1]) + std::abs(pa[i + 2] - pb[i + 2]) > 24)
          out.emplace_back(x, y);
      }
    return out;
  }

  // Where to try the mouse on a tool whose pixels are `ink`: the middle of its pixels, its extreme
  // pixels (the ends of lines, the points of a figure), then pixels spread over it.
  static std::vector<wxPoint> Spots(const std::vector<wxPoint>& ink) {
    std::vector<wxPoint> out;
    if (ink.empty()) return out;
    long sx = 0, sy = 0;
    for (const wxPoint& p : ink) sx += p.x, sy += p.y;
    const wxPoint centre(static_cast<int>(sx / static_cast<long>(ink.size())), static_cast<int>(sy / static_cast<long>(ink.size())));
    auto nearest = [&](wxPoint to) {
      return *std::min_element(ink.begin(), ink.end(), [&](const wxPoint& a, const wxPoint& b) {
        return std::hypot(a.x - to.x, a.y - to.y) < std::hypot(b.x - to.x, b.y - to.y);
      });
    };
    out.push_back(centre);
    out.push_back(nearest(centre));
    auto by = [&](auto less) { return *std::min_element(ink.begin(), ink.end(), less); };
    out.push_back(by([](const wxPoint& a, const wxPoint& b) { return a.x < b.x; }));
    out.push_back(by([](const wxPoint& a, const wxPoint& b) { return a.x > b.x; }));
    out.push_back(by([](const wxPoint& a, const wxPoint& b) { return a.y < b.y; }));
    out.push_back(by([](const wxPoint& a, const wxPoint& b) { return a.y > b.y; }));
    for (int i = 1; i <= 10; ++i) out.push_back(ink[ink.size() * static_cast<std::size_t>(i) / 11]);
    return out;
  }

  // Pictures of the window until one passes the test (what the program posts to itself, a fit
  // recalculated after the drop, arrives in its own time); the last one when none does.
  wxImage ShotWhen(wxWindow* w, const std::function<bool(const wxImage&)>& ok) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    wxImage img = Shot(w);
    while (!ok(img) && std::chrono::steady_clock::now() < end) img = Shot(w);
    return img;
  }

  wxString PropertiesShown() {
    CZypropertiesWnd* props = FindFirst<CZypropertiesWnd>(&Frame());
    return props && props->GetComboBox() ? props->GetComboBox()->GetValue() : wxString();
  }

  // A point of the plot where a right click offers the chart's own menu (nothing under it).
  wxPoint ChartMenuPoint(wxWindow* pane, const wxString& item) {
    const wxRect plot = Plot(pane);
    for (wxPoint at : {wxPoint(plot.GetRight() - 15, plot.y + 10), wxPoint(plot.GetRight() - 15, plot.GetBottom() - 10),
                       wxPoint(plot.x + 40, plot.y + 10), wxPoint(plot.x + 40, plot.GetBottom() - 10),
                       wxPoint(plot.x + plot.width / 2, plot.y + 10)}) {
      const std::vector<wxString> items = PopupItems(pane, at);
      if (std::find(items.begin(), items.end(), item) != items.end()) return at;
    }
    ADD_FAILURE() << "no right click on the chart offers \"" << item.utf8_str() << "\"";
    return wxPoint(plot.GetRight() - 15, plot.y + 10);
  }

  // Chooses the tool as the user does and drags it out on the chart.
  void Place(const Tool& tool, wxPoint from, wxPoint to) {
    ChartOHLCCtrl* pane = Pane();
    ASSERT_NE(nullptr, pane);
    if (tool.ribbon)
      PressRibbon("Price Chart", tool.ribbon);
    else
      PickPopup(pane, ChartMenuPoint(pane, tool.menu), tool.menu);
    Drag(pane, from, to);
  }

  bool ChartTabOpen() {
    const std::vector<wxString> titles = TabTitles();
    return std::find(titles.begin(), titles.end(), kChart) != titles.end();
  }

  // File > Save, the chart's tab closed, and opened again from the workspace explorer.
  void SaveCloseAndReopen() {
    PressRibbon("File", "Save Workspace");  // the chart is kept in the workspace
    PressRibbon("Home", "Close All");
    ASSERT_TRUE(WaitFor([&] { return !ChartTabOpen(); })) << "the chart's tab did not close";
    OpenChart();
  }

  // A double click on the chart's item in the workspace explorer.
  void OpenChart() {
    wxTreeCtrl* tree = ExplorerTree("Workspace Explorer");
    ASSERT_NE(nullptr, tree);
    const wxTreeItemId item = FindItem(tree, wxString("SampleWorkspace|") + kChart);
    ASSERT_TRUE(item.IsOk());
    DoubleClick(tree, item);
    ASSERT_TRUE(WaitFor([&] { return ChartTabOpen() && Pane() && Pane()->IsShownOnScreen(); }))
        << "the chart's tab did not open";
    Settle();
  }

  // The whole road for one tool; the chart shows no tool before and after it.
  void Road(const Tool& tool) {
    SCOPED_TRACE(tool.menu);
    ChartOHLCCtrl* pane = Pane();
    ASSERT_NE(nullptr, pane);
    const wxRect plot = Plot(pane);
    const wxImage base = Shot(pane);
    const int candles = CountPixels(base, plot, Candle);
    ASSERT_GT(candles, 1000) << "the chart shows no candles to begin with";

    // placed with the mouse: the candles stay painted and the tool is drawn
    const wxPoint centre(plot.x + plot.width / 2, plot.y + plot.height / 2);
    Place(tool, centre, centre + wxPoint(40, 30));
    if (HasFatalFailure()) return;
    const wxImage placed = ShotWhen(pane, [&](const wxImage& img) { return Changed(base, img, plot).size() > 40; });
    EXPECT_GT(CountPixels(placed, plot, Candle), candles * 8 / 10) << "the candles are gone";
    const std::vector<wxPoint> ink = Changed(base, placed, plot);
    ASSERT_GT(ink.size(), 40u) << "the tool is not drawn";

    // saved, closed and opened again: still there
    SaveCloseAndReopen();
    if (HasFatalFailure()) return;
    pane = Pane();
    const wxImage reopened = ShotWhen(pane, [&](const wxImage& img) { return Changed(placed, img, plot).size() < ink.size() / 4 + 10; });
    EXPECT_GT(CountPixels(reopened, plot, Candle), candles * 8 / 10) << "the candles are gone after the tab opened again";
    EXPECT_GT(Changed(base, reopened, plot).size(), ink.size() * 3 / 4) << "the tool is gone after the tab opened again";
    EXPECT_LT(Changed(placed, reopened, plot).size(), ink.size() / 4 + 10) << "the chart came back otherwise";

    // a click on it shows its properties
    const std::vector<wxPoint> spots = Spots(Changed(base, reopened, plot));
    bool selected = false;
    for (const wxPoint& at : spots) {
      Click(pane, at);
      if ((selected = PropertiesShown() == tool.page)) break;
    }
    EXPECT_TRUE(selected) << "no click on the tool shows its properties; the pane shows " << PropertiesShown().utf8_str();

    // a drag with Shift held moves it (or the part of it under the press)
    bool moved = false;
    wxImage before = Shot(pane);
    for (const wxPoint& at : spots) {
      Drag(pane, at, at + wxPoint(24, 18), wxMOD_SHIFT);
      Key(pane, WXK_ESCAPE);  // ends anything the drag left under way, as the user would
      const wxImage after = Shot(pane);
      if (Changed(before, after, plot).size() > 20 && Changed(base, after, plot).size() > 20) {
        moved = true;
        before = after;
        break;
      }
      before = after;
    }
    EXPECT_TRUE(moved) << "no drag with Shift held moves the tool";

    // its menu's "Delete..." takes it away
    bool deleted = false;
    for (const wxPoint& at : Spots(Changed(base, before, plot))) {
      const std::vector<wxString> items = PopupItems(pane, at);
      if (std::find(items.begin(), items.end(), "Delete...") == items.end()) continue;
      AnswerNextQuestion(AskAnswer::Yes, L"remove");
      PickPopup(pane, at, "Delete...");
      deleted = true;
      break;
    }
    ASSERT_TRUE(deleted) << "no right click on the tool offers \"Delete...\"";
    const wxImage gone = Shot(pane);
    EXPECT_LT(Changed(base, gone, plot).size(), ink.size() / 4 + 10) << "the tool is still drawn after \"Delete...\"";
  }

  // Every tool of a family, then a restart: the chart comes back as it was at the start.
  void Family(const Tool* tools, std::size_t count) {
    ChartOHLCCtrl* pane = Pane();
    ASSERT_NE(nullptr, pane);
    const wxImage base = Shot(pane);
    for (std::size_t i = 0; i < count; ++i) {
      Road(tools[i]);
      // a failed step may leave the tool on the chart: the next one starts without it
      if (HasFailure() && Pane()) {
        const wxRect plot = Plot(Pane());
        if (Changed(base, Shot(Pane()), plot).size() > 50) {
          AnswerNextQuestion(AskAnswer::Yes, L"remove");
          PickPopup(Pane(), ChartMenuPoint(Pane(), "Delete all Drawing Items..."), "Delete all Drawing Items...");
        }
      }
    }
    PressRibbon("File", "Save Workspace");
    Restart(AskAnswer::Yes);
    if (!ChartTabOpen()) OpenChart();
    ASSERT_TRUE(WaitFor([&] { return Pane() && Pane()->IsShownOnScreen(); })) << "the chart did not open again";
    const wxImage after = Shot(Pane());
    EXPECT_LT(Changed(base, after, Plot(Pane())).size(), 50u) << "deleted tools came back after the restart";
  }
};

// One suite each: each runs in a process (and on a display) of its own.
using DrawingTools = Drawing;
using HarmonicTools = Drawing;
using CurveFits = Drawing;

TEST_F(DrawingTools, EachPlacedKeptSelectedMovedAndDeleted) { Family(kDrawingTools, std::size(kDrawingTools)); }

TEST_F(HarmonicTools, EachPlacedKeptSelectedMovedAndDeleted) { Family(kHarmonicTools, std::size(kHarmonicTools)); }

TEST_F(CurveFits, EachPlacedKeptSelectedMovedAndDeleted) { Family(kCurveFits, std::size(kCurveFits)); }

}  // namespace
}  // namespace journey
