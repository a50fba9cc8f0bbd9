// Every drawing tool, harmonic tool and curve fit placed with the mouse on the sample's price
// chart, as a user places it: chosen from the Price Chart ribbon where it has a button or a
// drop-down entry, else from the chart's right-click menu, then dragged out on the chart. A
// family's tools are placed side by side (they may overlap): the candles stay painted and each tool
// is drawn; File > Save, the tab closed and opened again, and every tool is still there, drawn as
// it was. Then, tool by tool in the order they were placed (the first tool under the mouse is the
// oldest one): a click on it shows its properties, a drag with Shift held that starts on one of its
// points moves it, and its menu's "Delete..." takes it away. What was deleted stays deleted: after
// a restart for the drawing tools (one restart proves the saved file), after the tab is opened
// again for the others. Beside them: a new trend line lays itself out inside the plot of a chart
// scrolled to its last bar; one whose end is dragged past the last bar is held there as it is let
// go and comes back so; a fit dragged after the mouse brought it keeps its span.
//
// With VANTELO_JOURNEY_SHOTS set, the journey keeps pictures of the program: a trend line and a
// Fibonacci retracement (journey-trendline-fib.png), a trend line held at the last bar
// (journey-trendline-last-bar.png) and a fit (journey-curve-fit.png).
#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/tests/journeys/chartpixels.h"
#include "app/tests/journeys/journey.h"
#include "app/tests/journeys/xdisplay.h"

#include "app/shell/commands.h"
#include "app/shell/mainframe.h"
#include "charts/controls/chartohlcctrl.h"
#include "uicontrols/props/zypropertieswnd.h"

#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/panel.h>
#include <wx/uiaction.h>

namespace journey::drawing_journey {
namespace {

constexpr const char* kChart = "ALM0 Daily";

struct Tool {
  const char* menu;    // the chart's right-click menu ("Drawing Tools|Trend Line")
  const char* ribbon;  // its button on the Price Chart ribbon page ("Drop-down|Entry" for an entry of one)
  const char* page;    // what the properties pane shows for it
};

const Tool kDrawingTools[] = {
    {"Drawing Tools|Vertical Fibonacci Retracement", "Fibonacci|Vertical Fibonacci Retracement", "Vertical Fibonacci Drawing Tool"},
    {"Drawing Tools|Trend Line", "Trend Line", "Trend Line Drawing Tool"},
    {"Drawing Tools|Wedge Lines", "Lines|Wedge Lines", "Wedge Drawing Tool"},
    {"Drawing Tools|Flag Lines", "Lines|Flag Lines", "Flag Drawing Tool"},
    {"Drawing Tools|Fibonacci Fan", "Fibonacci|Fibonacci Fan", "Fibonacci Fans Drawing Tool"},
    {"Drawing Tools|Support-Resistance Bar", "Bar Tools|Support-Resistance Bar", "Support-Resistance Bar Drawing Tool"},
    {"Drawing Tools|Period-Bar", "Bar Tools|Period-Bar", "Period Bar Drawing Tool"},
    {"Drawing Tools|Circle Shape", "Circle", "Circle Drawing Tool"},
    {"Drawing Tools|Ellipse Shape", "Ellipse", "Ellipse Drawing Tool"},
    {"Drawing Tools|Block Shape", "Block", "Block Drawing Tool"},
    {"Drawing Tools|Tag Drawing Tool", "Words|Tag Drawing Tool", "Tag Drawing Tool"},
    {"Drawing Tools|Horizontal Fibonacci Time-Line", "Fibonacci|Horizontal Fibonacci Time-Line", "Horizontal Fibonacci Drawing Tool"},
    {"Drawing Tools|Notes Drawing Tool", "Words|Notes Drawing Tool", "Notes Drawing Tool"},
    {"Drawing Tools|Channel Lines", "Lines|Channel Lines", "Channel Drawing Tool"},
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
    return ChangedPixels(a, b, plot);
  }

  // Where to try the mouse on a tool whose pixels are `ink`: its extreme pixels (the ends of lines,
  // the points of a figure: where its handles mostly are), the middle of its pixels, then pixels
  // spread over it.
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
    auto by = [&](auto less) { return *std::min_element(ink.begin(), ink.end(), less); };
    out.push_back(by([](const wxPoint& a, const wxPoint& b) { return a.x < b.x; }));
    out.push_back(by([](const wxPoint& a, const wxPoint& b) { return a.x > b.x; }));
    out.push_back(by([](const wxPoint& a, const wxPoint& b) { return a.y < b.y; }));
    out.push_back(by([](const wxPoint& a, const wxPoint& b) { return a.y > b.y; }));
    out.push_back(nearest(centre));
    out.push_back(centre);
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

  // Chooses the tool as the user does and drags it out on the chart. The chart's menu is asked for
  // where it was offered before while no tool is drawn near there (`free`).
  void Place(const Tool& tool, wxPoint from, wxPoint to, const std::function<bool(wxPoint)>& free) {
    ChartOHLCCtrl* pane = Pane();
    ASSERT_NE(nullptr, pane);
    if (tool.ribbon) {
      const wxString ribbon = wxString::FromUTF8(tool.ribbon);
      if (ribbon.Contains("|"))
        PressRibbonMenu("Price Chart", ribbon.BeforeFirst('|'), ribbon.AfterFirst('|'));
      else
        PressRibbon("Price Chart", ribbon);
    } else {
      if (m_menuAt == wxDefaultPosition || !free(m_menuAt)) m_menuAt = ChartMenuPoint(pane, tool.menu);
      PickPopup(pane, m_menuAt, tool.menu);
    }
    Drag(pane, from, to, 0, 2);
  }

  static std::string FileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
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

  // A tool on the chart: where the mouse let it go and the pixels its placing changed.
  struct Placed {
    const Tool* tool;
    wxPoint at;
    std::vector<wxPoint> ink;
    wxRect box;  // around the ink
  };

  // For every pixel, the last tool placed that draws within reach of it: a press there may take that
  // tool, or any placed before it that is still on the chart.
  class Reach {
   public:
    Reach(const wxSize& size, const std::vector<std::vector<wxPoint>>& inks)
        : m_w(size.x), m_h(size.y), m_last(static_cast<std::size_t>(m_w) * m_h, -1) {
      for (std::size_t t = 0; t < inks.size(); ++t)
        for (const wxPoint& q : inks[t]) m_last[At(q.x, q.y)] = static_cast<int>(t);
      // widened by kReach in both directions (rows, then columns), keeping the latest tool
      std::vector<int> rows(m_last.size(), -1);
      for (int y = 0; y < m_h; ++y)
        for (int x = 0; x < m_w; ++x)
          for (int d = std::max(0, x - kReach); d <= std::min(m_w - 1, x + kReach); ++d)
            rows[At(x, y)] = std::max(rows[At(x, y)], m_last[At(d, y)]);
      for (int y = 0; y < m_h; ++y)
        for (int x = 0; x < m_w; ++x) {
          int m = -1;
          for (int d = std::max(0, y - kReach); d <= std::min(m_h - 1, y + kReach); ++d) m = std::max(m, rows[At(x, d)]);
          m_last[At(x, y)] = m;
        }
    }
    // Whether a tool placed after the tool `t` draws near q.
    bool Later(std::size_t t, const wxPoint& q) const { return m_last[At(q.x, q.y)] > static_cast<int>(t); }
    std::vector<wxPoint> Apart(std::size_t t, const std::vector<wxPoint>& ink) const {
      std::vector<wxPoint> out;
      std::copy_if(ink.begin(), ink.end(), std::back_inserter(out), [&](const wxPoint& q) { return !Later(t, q); });
      return out;
    }

   private:
    static constexpr int kReach = 7;  // beyond the tools' hit tolerance
    std::size_t At(int x, int y) const { return static_cast<std::size_t>(y) * m_w + x; }
    int m_w, m_h;
    std::vector<int> m_last;
  };

  // The retracement's lines are carried on to the last bar, as soon as it is placed.
  static bool CarriedToLastBar(const Tool& tool) {
    return std::string(tool.menu) == "Drawing Tools|Vertical Fibonacci Retracement";
  }

  // The right-most column of the plot holding a candle pixel: the last bar; -1 when none.
  static int LastCandle(const wxImage& img, const wxRect& plot) {
    const wxRect r = plot.Intersect(wxRect(img.GetSize()));
    for (int x = r.GetRight(); x >= r.x; --x)
      for (int y = r.y; y <= r.GetBottom(); ++y)
        if (Candle(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y))) return x;
    return -1;
  }

  static wxRect Box(const std::vector<wxPoint>& ink) {
    wxRect r;
    for (const wxPoint& p : ink) r = r.IsEmpty() ? wxRect(p, wxSize(1, 1)) : r.Union(wxRect(p, wxSize(1, 1)));
    return r;
  }

  // Of the base's candle pixels outside `skip`, the share (in percent) still painted as candles.
  static int CandlesKept(const wxImage& base, const wxImage& img, const wxRect& plot, const std::vector<bool>& skip) {
    int was = 0, kept = 0;
    const unsigned char *pa = base.GetData(), *pb = img.GetData();
    const wxRect r = plot.Intersect(wxRect(base.GetSize()));
    for (int y = r.y; y <= r.GetBottom(); ++y)
      for (int x = r.x; x <= r.GetRight(); ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * base.GetWidth() + x;
        if (skip[i] || !Candle(pa[3 * i], pa[3 * i + 1], pa[3 * i + 2])) continue;
        ++was;
        kept += Candle(pb[3 * i], pb[3 * i + 1], pb[3 * i + 2]) ? 1 : 0;
      }
    return was ? kept * 100 / was : 0;
  }

  // Click, Shift-drag and "Delete..." on one tool; it is the oldest on the chart.
  void SelectMoveAndDelete(const Placed& p, std::size_t index, const Reach& reach, bool letGoOnPoint) {
    SCOPED_TRACE(p.tool->menu);
    ChartOHLCCtrl* pane = Pane();
    ASSERT_NE(nullptr, pane);
    const wxRect plot = Plot(pane);
    // the pixels of its own first (away from the later tools), where it was let go before all when
    // that is one of its points (a harmonic tool's X: nothing else there answers a press)
    const std::vector<wxPoint> own = reach.Apart(index, p.ink);
    std::vector<wxPoint> spots = Spots(own);
    if (letGoOnPoint || !reach.Later(index, p.at)) spots.insert(spots.begin(), p.at);
    for (const wxPoint& q : Spots(p.ink)) spots.push_back(q);

    // a click on it shows its properties
    bool selected = false;
    for (const wxPoint& at : spots) {
      Click(pane, at);
      if ((selected = PropertiesShown() == p.tool->page)) break;
    }
    EXPECT_TRUE(selected) << "no click on the tool shows its properties; the pane shows " << PropertiesShown().utf8_str();

    // a drag with Shift held that starts on one of its points moves it (or that point): the pixels
    // changed, and a click where it went shows it
    auto shows = [&](wxPoint at) {
      Click(pane, at);
      return PropertiesShown() == p.tool->page;
    };
    const wxPoint by(24, 18);
    std::vector<wxPoint> menuSpots;
    wxImage before = Shot(pane);
    for (const wxPoint& at : spots) {
      Drag(pane, at, at + by, wxMOD_SHIFT, 2);
      Key(pane, WXK_ESCAPE);  // ends anything the drag left under way, as the user would
      const wxImage after = Shot(pane);
      const std::vector<wxPoint> moved = Changed(before, after, plot);
      before = after;
      if (moved.size() <= 20) continue;
      std::vector<wxPoint> there = Spots(reach.Apart(index, moved));
      there.insert(there.begin(), at + by);
      if (auto it = std::find_if(there.begin(), there.end(), shows); it != there.end()) {
        menuSpots.push_back(*it);
        break;
      }
    }
    EXPECT_FALSE(menuSpots.empty()) << "no drag with Shift held moves the tool";
    menuSpots.insert(menuSpots.end(), spots.begin(), spots.end());

    // its menu's "Delete..." takes it away (where a click shows it, its menu is the one offered)
    bool deleted = false;
    for (const wxPoint& at : menuSpots) {
      if (!shows(at)) continue;
      AnswerNextQuestion(AskAnswer::Yes, L"remove");
      PickPopup(pane, at, "Delete...");
      deleted = true;
      break;
    }
    ASSERT_TRUE(deleted) << "no right click on the tool offers \"Delete...\"";
    EXPECT_GT(Changed(before, Shot(pane), plot).size(), 20u) << "the tool is still drawn after \"Delete...\"";
  }

  // Every tool of a family placed (the i-th let go at drop(plot, i)), kept over a save and a reopen,
  // then selected, moved and deleted one by one; after a restart the chart is as it was at the start.
  void Family(const Tool* tools, std::size_t count, const std::function<wxPoint(const wxRect&, std::size_t)>& drop,
              bool letGoOnPoint, bool restart) {
    ChartOHLCCtrl* pane = Pane();
    ASSERT_NE(nullptr, pane);
    const wxRect plot = Plot(pane);
    const wxImage base = Shot(pane);
    ASSERT_GT(CountPixels(base, plot, Candle), 1000) << "the chart shows no candles to begin with";
    std::vector<bool> inked(static_cast<std::size_t>(base.GetWidth()) * base.GetHeight(), false);
    auto mark = [&](const std::vector<wxPoint>& px) {
      for (const wxPoint& q : px) inked[static_cast<std::size_t>(q.y) * base.GetWidth() + q.x] = true;
    };

    const int lastBar = LastCandle(base, plot);
    // placed with the mouse, side by side: the candles stay painted and each tool is drawn
    std::vector<Placed> placed;
    wxImage now = base;
    for (std::size_t i = 0; i < count; ++i) {
      SCOPED_TRACE(tools[i].menu);
      const wxPoint at = drop(plot, i);
      Place(tools[i], at - wxPoint(40, 30), at, [&](wxPoint q) {
        for (int y = std::max(0, q.y - 8); y <= std::min(base.GetHeight() - 1, q.y + 8); ++y)
          for (int x = std::max(0, q.x - 8); x <= std::min(base.GetWidth() - 1, q.x + 8); ++x)
            if (inked[static_cast<std::size_t>(y) * base.GetWidth() + x]) return false;
        return true;
      });
      if (HasFatalFailure()) return;
      const wxImage img = ShotWhen(pane, [&](const wxImage& im) { return Changed(now, im, plot).size() > 40; });
      std::vector<wxPoint> ink = Changed(now, img, plot);
      mark(ink);
      EXPECT_GT(CandlesKept(base, img, plot, inked), 95) << "the candles are gone";
      EXPECT_GT(ink.size(), 40u) << "the tool is not drawn";
      const wxRect box = Box(ink);
      if (CarriedToLastBar(tools[i])) {
        EXPECT_GE(box.GetRight(), lastBar) << "its lines are not carried on to the last bar";
      }
      placed.push_back({&tools[i], at, std::move(ink), box});
      now = img;
    }

    // saved, closed and opened again: each still there, as it was drawn, and nothing else changed
    SaveCloseAndReopen();
    if (HasFatalFailure()) return;
    pane = Pane();
    const wxImage reopened = ShotWhen(pane, [&](const wxImage& img) { return Changed(now, img, plot).size() < 30; });
    EXPECT_LT(Changed(now, reopened, plot).size(), 30u) << "the chart came back otherwise";
    EXPECT_GT(CandlesKept(base, reopened, plot, inked), 95) << "the candles are gone after the tab opened again";
    const std::vector<wxPoint> shown = Changed(base, reopened, plot);
    for (const Placed& p : placed) {
      SCOPED_TRACE(p.tool->menu);
      const long kept = std::count_if(p.ink.begin(), p.ink.end(), [&](const wxPoint& q) {
        return std::binary_search(shown.begin(), shown.end(), q, [](const wxPoint& a, const wxPoint& b) {
          return a.y != b.y ? a.y < b.y : a.x < b.x;
        });
      });
      EXPECT_GT(kept, static_cast<long>(p.ink.size()) / 2) << "the tool is gone after the tab opened again";
    }

    std::vector<std::vector<wxPoint>> inks;
    for (const Placed& p : placed) inks.push_back(p.ink);
    const Reach reach(base.GetSize(), inks);
    for (std::size_t i = 0; i < placed.size(); ++i) SelectMoveAndDelete(placed[i], i, reach, letGoOnPoint);

    // a failed step may leave tools on the chart: the last check starts without them
    if (Changed(base, Shot(Pane()), plot).size() > 50) {
      ADD_FAILURE() << "tools are left on the chart after each was deleted";
      AnswerNextQuestion(AskAnswer::Yes, L"remove");
      PickPopup(Pane(), ChartMenuPoint(Pane(), "Delete all Drawing Items..."), "Delete all Drawing Items...");
    }
    if (restart) {
      PressRibbon("File", "Save Workspace");
      Restart(AskAnswer::Yes);
      if (!ChartTabOpen()) OpenChart();
    } else {
      SaveCloseAndReopen();
    }
    ASSERT_TRUE(WaitFor([&] { return Pane() && Pane()->IsShownOnScreen(); })) << "the chart did not open again";
    const wxImage after = Shot(Pane());
    EXPECT_LT(Changed(base, after, Plot(Pane())).size(), 50u) << "deleted tools came back";
  }

  wxPoint m_menuAt = wxDefaultPosition;
};

// One suite each: each runs in a process (and on a display) of its own.
using DrawingTools = Drawing;
using HarmonicTools = Drawing;
using CurveFits = Drawing;

// Drawing tools are let go around the middle, five to a row.
TEST_F(DrawingTools, EachPlacedKeptSelectedMovedAndDeleted) {
  Family(kDrawingTools, std::size(kDrawingTools), [](const wxRect& plot, std::size_t i) {
    const wxPoint centre(plot.x + plot.width / 2, plot.y + plot.height / 2);
    return centre + wxPoint(static_cast<int>(i % 5) * 64 - 128, static_cast<int>(i / 5) * 56 - 56);
  }, false, true);
  if (HasFatalFailure()) return;

  // A trend line dragged until its right end lies past the last bar is held at the last bar as it
  // is let go: the tab opened again draws it where it was drawn.
  {
    SCOPED_TRACE("a trend line ending past the last bar");
    ChartOHLCCtrl* pane = Pane();
    ASSERT_NE(nullptr, pane);
    Key(pane, WXK_END);  // the chart scrolled to its last bar
    Settle();
    const wxRect plot = Plot(pane);
    const wxImage base = Shot(pane);
    const int lastBar = LastCandle(base, plot);
    ASSERT_GT(lastBar, plot.x + plot.width / 2) << "the chart does not show its last bars";
    ASSERT_LT(lastBar, plot.GetRight() - 30) << "no room after the last bar";
    // the line lays itself out in the middle of the view as the mouse comes in, then follows it:
    // a first one shows where, a second is carried right by as much as takes its end past the
    // last bar
    const wxPoint start(plot.x + plot.width / 2, plot.y + plot.height / 2);
    PressRibbon("Price Chart", "Trend Line");
    Drag(pane, start, start, 0, 1);
    const wxImage laidOut = ShotWhen(pane, [&](const wxImage& im) { return Changed(base, im, plot).size() > 40; });
    const wxRect first = Box(Changed(base, laidOut, plot));
    ASSERT_GT(first.width, 20) << "the trend line was not laid out";
    // where it is laid out lies inside the plot: its ink keeps clear of the plot's frame, where a
    // line running off the plot is cut
    const wxRect frame = PlotFrame(base);
    ASSERT_GT(frame.width, plot.width / 2) << "the plot's frame was not found";
    const wxRect laid = Box(Changed(base, laidOut, frame));
    EXPECT_TRUE(wxRect(frame).Deflate(3).Contains(laid))
        << "the new line runs off the plot: drawn over x " << laid.x << ".." << laid.GetRight() << ", y " << laid.y
        << ".." << laid.GetBottom() << " of a plot over x " << frame.x << ".." << frame.GetRight() << ", y " << frame.y
        << ".." << frame.GetBottom();
    AnswerNextQuestion(AskAnswer::Yes, L"remove");
    PickPopup(pane, ChartMenuPoint(pane, "Delete all Drawing Items..."), "Delete all Drawing Items...");
    const wxImage clear = Shot(pane);
    ASSERT_LT(Changed(base, clear, plot).size(), 30u) << "the first line is still drawn";
    const int by = (lastBar + plot.GetRight()) / 2 - first.GetRight();
    PressRibbon("Price Chart", "Trend Line");
    Drag(pane, start, start + wxPoint(by, 0), 0, 4);
    const wxImage drawn = ShotWhen(pane, [&](const wxImage& im) { return Changed(base, im, plot).size() > 40; });
    const std::vector<wxPoint> ink = Changed(base, drawn, plot);
    ASSERT_GT(ink.size(), 40u) << "the trend line is not drawn";
    EXPECT_LE(Box(ink).GetRight(), lastBar + 8) << "the line is drawn past the last bar";
    SaveShot(pane, "journey-trendline-last-bar");
    // the tab's own File commands: Save keeps the chart in the workspace (the tab's "*" goes, the
    // file changes), Close closes the tab
    EXPECT_TRUE(ActiveCaption().EndsWith("*")) << "the drawn chart's tab is not marked: " << ActiveCaption().utf8_string();
    const std::string unsaved = FileBytes(Workspace());
    PressRibbon("File", "Save");
    EXPECT_TRUE(WaitFor([&] { return FileBytes(Workspace()) != unsaved; }, 5000)) << "File > Save wrote no workspace";
    EXPECT_FALSE(ActiveCaption().EndsWith("*")) << "still marked after File > Save: " << ActiveCaption().utf8_string();
    PressRibbon("File", "Close");
    ASSERT_TRUE(WaitFor([&] { return !ChartTabOpen(); })) << "File > Close left the chart's tab";
    OpenChart();
    if (HasFatalFailure()) return;
    const wxImage again = ShotWhen(Pane(), [&](const wxImage& im) { return Changed(drawn, im, plot).size() < 30; });
    EXPECT_LT(Changed(drawn, again, plot).size(), 30u) << "the line came back otherwise than it was drawn";
    AnswerNextQuestion(AskAnswer::Yes, L"remove");
    PickPopup(Pane(), ChartMenuPoint(Pane(), "Delete all Drawing Items..."), "Delete all Drawing Items...");
    // Save As: the workspace, the chart without its line, under a new name
    EXPECT_TRUE(ActiveCaption().EndsWith("*")) << "the cleared chart's tab is not marked: " << ActiveCaption().utf8_string();
    const fs::path copy = Home() / "Cleared.Kelmws";
    ChooseNextFile(copy);
    PressRibbon("File", "Save As...");
    EXPECT_TRUE(WaitFor([&] { return fs::exists(copy); }, 5000)) << "File > Save As wrote no workspace";
    EXPECT_FALSE(ActiveCaption().EndsWith("*")) << "still marked after File > Save As: " << ActiveCaption().utf8_string();
  }
  // A window too narrow for the Drawing group shows it as one button. With the display's pointer:
  // a click on it opens its buttons in a window of their own, a click on Trend Line there closes
  // that window and starts the line, which a drag then draws.
  {
    SCOPED_TRACE("a trend line from the collapsed Drawing group");
    const bool maximized = Frame().IsMaximized();
    const wxRect wide = Frame().GetRect();
    if (maximized) Frame().Maximize(false);
    Frame().SetSize(wxSize(1000, wide.height));
    Settle();
    // the button's bar, found by its caption as the user reads it
    wxRibbonButtonBar* bar = nullptr;
    int id = 0;
    for (wxRibbonButtonBar* b : FindAll<wxRibbonButtonBar>(&Frame()))
      for (size_t n = 0; n < b->GetButtonCount() && !bar; ++n)
        if (Frame().RibbonText(CommandFromWxId(b->GetItemId(b->GetItem(n))), b) == "Trend Line") {
          bar = b;
          id = b->GetItemId(b->GetItem(n));
        }
    ASSERT_NE(nullptr, bar);
    auto* group = wxDynamicCast(bar->GetParent(), wxRibbonPanel);
    ASSERT_NE(nullptr, group);
    // the user opens the group's page first (the steps before left the File page in front)
    wxRibbonBar* ribbon = Frame().GetRibbon();
    for (size_t i = 0; i < ribbon->GetPageCount(); ++i)
      if (ribbon->GetPage(i) == group->GetParent() && static_cast<int>(i) != ribbon->GetActivePage()) ribbon->SetActivePage(i);
    Settle();
    ASSERT_TRUE(WaitFor([&] { return group->IsMinimised() && group->IsShownOnScreen(); })) << "the Drawing group is not collapsed";
    ChartOHLCCtrl* pane = Pane();
    ASSERT_NE(nullptr, pane);
    const wxRect plot = Plot(pane);
    const wxImage base = Shot(pane);
    auto opened = []() -> wxWindow* {
      for (wxWindow* w : wxTopLevelWindows)
        if (w->IsShown() && w->GetLabel() == "Drawing") return w;
      return nullptr;
    };
    wxUIActionSimulator pointer;
    // the display moves the pointer in its own time: a click before it is there lands elsewhere
    auto pointAt = [&](wxPoint p) {
      pointer.MouseMove(p);
      return WaitFor([&] { return wxGetMousePosition() == p; }, 5000);
    };
    const wxRect collapsed = group->GetScreenRect();
    ASSERT_TRUE(pointAt(collapsed.GetPosition() + collapsed.GetSize() / 2)) << "the pointer did not reach the group";
    pointer.MouseClick();
    ASSERT_TRUE(WaitFor([&] { return opened() && bar->IsShownOnScreen(); })) << "the collapsed group did not open";
    Settle();
    const wxRect item = bar->GetItemRect(id);
    ASSERT_TRUE(pointAt(bar->ClientToScreen(wxPoint(item.x + item.width / 2, item.y + item.height / 3))))
        << "the pointer did not reach Trend Line";
    pointer.MouseClick();
    EXPECT_TRUE(WaitFor([&] { return !opened(); })) << "the group's window stayed open after Trend Line was clicked";
    Settle();
    const wxPoint start(plot.x + plot.width / 3, plot.y + plot.height / 2);
    Drag(pane, start, start + wxPoint(plot.width / 3, -plot.height / 4), 0, 4);
    const wxImage drawn = ShotWhen(pane, [&](const wxImage& im) { return Changed(base, im, plot).size() > 40; });
    SaveShot(&Frame(), "journey-trendline-collapsed-group");
    EXPECT_GT(Changed(base, drawn, plot).size(), 40u) << "no trend line was drawn";
    AnswerNextQuestion(AskAnswer::Yes, L"remove");
    PickPopup(pane, ChartMenuPoint(pane, "Delete all Drawing Items..."), "Delete all Drawing Items...");
    Frame().SetSize(wide);
    if (maximized) Frame().Maximize(true);
    Settle();
  }
  // the picture for people, when asked for: a retracement and, apart from its labels, a trend line
  if (HasFailure() || !std::getenv("VANTELO_JOURNEY_SHOTS")) return;
  const wxRect plot = Plot(Pane());
  const wxPoint centre(plot.x + plot.width / 2, plot.y + plot.height / 2);
  auto free = [](wxPoint) { return true; };
  Place(kDrawingTools[0], centre - wxPoint(40, 30), centre - wxPoint(128, 56), free);
  Place(kDrawingTools[1], centre - wxPoint(40, 30), centre + wxPoint(104, 85), free);
  SaveShot(&Frame(), "journey-trendline-fib");
}

// On a small screen under a window manager the toolkit gives the chart's tab a scroll bar after
// the tab is laid out: a drawn chart's tab closed and opened again comes back as it was drawn,
// not laid out for the client it had before the bar came.
using DrawingAt1280UnderWM = Drawing;
TEST_F(DrawingAt1280UnderWM, AReopenedTabComesBackAsItWasDrawn) {
  ASSERT_TRUE(WindowManagerRuns()) << "no window manager: scripts/xvfb-exec.sh starts one for suites named UnderWM";
  ChartOHLCCtrl* pane = Pane();
  ASSERT_NE(nullptr, pane);
  const wxRect plot = Plot(pane);
  const wxImage base = Shot(pane);
  const wxPoint centre(plot.x + plot.width / 2, plot.y + plot.height / 2);
  Place(kDrawingTools[1], centre - wxPoint(60, 40), centre + wxPoint(60, 40), [](wxPoint) { return true; });
  const wxImage drawn = ShotWhen(pane, [&](const wxImage& im) { return Changed(base, im, plot).size() > 40; });
  ASSERT_GT(Changed(base, drawn, plot).size(), 40u) << "the trend line is not drawn";
  SaveCloseAndReopen();
  if (HasFatalFailure()) return;
  const wxImage again = ShotWhen(Pane(), [&](const wxImage& im) { return Changed(drawn, im, plot).size() < 30; });
  ASSERT_EQ(drawn.GetSize(), again.GetSize()) << "the pane came back in another size";
  EXPECT_LT(Changed(drawn, again, plot).size(), 30u) << "the chart came back otherwise than it was drawn";
}

// A harmonic figure is laid out from its X (where it is let go) up and to the right over most of the
// chart: the Xs are spread over the lower left, far from every other figure's points.
TEST_F(HarmonicTools, EachPlacedKeptSelectedMovedAndDeleted) {
  Family(kHarmonicTools, std::size(kHarmonicTools), [](const wxRect& plot, std::size_t i) {
    return wxPoint(plot.x + 60 + static_cast<int>(i % 6) * 24, plot.y + plot.height / 2 + static_cast<int>(i / 6) * 24);
  }, true, false);
}

TEST_F(CurveFits, EachPlacedKeptSelectedMovedAndDeleted) {
  Family(kCurveFits, std::size(kCurveFits), [](const wxRect& plot, std::size_t i) {
    const wxPoint centre(plot.x + plot.width / 2, plot.y + plot.height / 2);
    return centre + wxPoint(static_cast<int>(i) * 70 - 140, static_cast<int>(i % 2) * 40 - 20);
  }, false, false);
  if (HasFatalFailure()) return;

  // A fit placed by a drag is carried whole to where it is let go: its green curve runs over the
  // quarter of the view before that point (not a few bars, with the projection bars under them).
  ChartOHLCCtrl* pane = Pane();
  ASSERT_NE(nullptr, pane);
  const wxRect plot = Plot(pane);
  const wxRect above(plot.x, plot.y, plot.width, plot.height - 14);  // clear of the projection bars
  auto green = [](unsigned char r, unsigned char g, unsigned char b) { return g > 200 && g > r + 25 && g > b + 25; };
  auto curve = [&](const wxImage& img) {
    std::vector<wxPoint> out;
    for (int y = above.y; y <= above.GetBottom(); ++y)
      for (int x = above.x; x <= above.GetRight(); ++x)
        if (green(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y))) out.emplace_back(x, y);
    return out;
  };
  ASSERT_TRUE(curve(Shot(pane)).empty()) << "a fit is left on the chart";
  // chosen, the fit follows the mouse over the chart; pressed there, it is dragged back to the left
  const wxPoint at(plot.x + plot.width * 3 / 5, plot.y + plot.height / 2);
  const wxPoint from = at + wxPoint(plot.width / 5, 0);
  PickPopup(pane, ChartMenuPoint(pane, kCurveFits[0].menu), kCurveFits[0].menu);
  MoveMouse(pane, from - wxPoint(30, 20));
  MoveMouse(pane, from);
  Drag(pane, from, at, 0, 4);
  const wxImage img = ShotWhen(pane, [&](const wxImage& im) { return Box(curve(im)).width > plot.width / 5; });
  const wxRect fit = Box(curve(img));
  EXPECT_GT(fit.width, plot.width / 5) << "the fit spans " << fit.width << " of " << plot.width << " pixels";
  EXPECT_LT(fit.x, at.x - plot.width / 6) << "the fit does not run before where it was let go";
  SaveShot(pane, "journey-curve-fit");
}

}  // namespace
}  // namespace journey::drawing_journey
