// Chart tasks a new user tries, each carried to its end. Two trend lines and a circle drawn on the
// sample's price chart, then "Delete All for Type.." on one of the lines: both lines go, the circle
// stays, and so it is when the tab is opened again.
#include <algorithm>
#include <functional>
#include <vector>

#include "app/tests/journeys/chartpixels.h"
#include "app/tests/journeys/journey.h"
#include "charts/controls/chartohlcctrl.h"

namespace journey::chartends_journey {
namespace {

constexpr const char* kChart = "ALM0 Daily";

class ChartEnds : public Journey {
 protected:
  ChartOHLCCtrl* Pane() { return FindFirst<ChartOHLCCtrl>(ActiveTab()); }

  // Of a tool's ink, the share (in percent) a picture still shows changed from the bare chart.
  static int Shown(const wxImage& bare, const wxImage& now, const std::vector<wxPoint>& ink) {
    if (ink.empty()) return 0;
    const std::vector<wxPoint> changed = ChangedPixels(bare, now, wxRect(bare.GetSize()));
    auto before = [](const wxPoint& a, const wxPoint& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; };
    const long kept = std::count_if(ink.begin(), ink.end(), [&](const wxPoint& q) {
      return std::binary_search(changed.begin(), changed.end(), q, before);
    });
    return static_cast<int>(kept * 100 / static_cast<long>(ink.size()));
  }

  // The pictures until one passes (a tool is drawn after the drop, in its own time); the last one.
  wxImage ShotWhen(wxWindow* w, const std::function<bool(const wxImage&)>& ok) {
    wxImage img = Shot(w);
    WaitFor([&] { return ok(img = Shot(w)); }, 10000);
    return img;
  }

  // The ribbon's tool dragged out on the chart: the pixels it drew.
  std::vector<wxPoint> Draw(const wxString& tool, wxPoint from, wxPoint to) {
    ChartOHLCCtrl* pane = Pane();
    const wxImage before = Shot(pane);
    const wxRect plot = Plot(before);
    PressRibbon("Price Chart", tool);
    Drag(pane, from, to, 0, 2);
    const wxImage after = ShotWhen(pane, [&](const wxImage& im) { return ChangedPixels(before, im, plot).size() > 40; });
    return ChangedPixels(before, after, plot);
  }

  bool ChartTabOpen() {
    const std::vector<wxString> titles = TabTitles();
    return std::find(titles.begin(), titles.end(), kChart) != titles.end();
  }
};

TEST_F(ChartEnds, DeleteAllForTypeTakesEveryLineOfThatKindAndKeepsTheCircle) {
  ChartOHLCCtrl* pane = Pane();
  ASSERT_NE(nullptr, pane);
  ASSERT_EQ(kChart, ActiveTitle());
  const wxImage bare = Shot(pane);
  const wxRect plot = Plot(bare);
  const wxPoint mid(plot.x + plot.width / 2, plot.y + plot.height / 2);
  // two lines apart and a circle between them
  const std::vector<wxPoint> line1 = Draw("Trend Line", mid + wxPoint(-200, -60), mid + wxPoint(-120, -100));
  const std::vector<wxPoint> circle = Draw("Circle", mid + wxPoint(-20, 40), mid + wxPoint(0, 40));
  const std::vector<wxPoint> line2 = Draw("Trend Line", mid + wxPoint(120, 60), mid + wxPoint(200, 20));
  for (const auto* ink : {&line1, &circle, &line2}) ASSERT_GT(ink->size(), 40u) << "a tool was not drawn";
  Key(pane, WXK_ESCAPE);
  const wxImage drawn = Shot(pane);
  ASSERT_GT(Shown(bare, drawn, line1), 80);
  ASSERT_GT(Shown(bare, drawn, line2), 80);
  ASSERT_GT(Shown(bare, drawn, circle), 80);

  // the second line's own menu: a right click on its pixels, away from the circle, offers it
  wxPoint at = wxDefaultPosition;
  for (std::size_t i = 0; i < line2.size() && at == wxDefaultPosition; i += std::max<std::size_t>(1, line2.size() / 12)) {
    const std::vector<wxString> items = PopupItems(pane, line2[i]);
    if (std::find(items.begin(), items.end(), "Delete All for Type..") != items.end()) at = line2[i];
  }
  ASSERT_NE(wxDefaultPosition, at) << "no right click on the trend line offers \"Delete All for Type..\"";
  AnswerNextQuestion(AskAnswer::Yes, L"remove drawing tools");
  PickPopup(pane, at, "Delete All for Type..");
  const wxImage after = ShotWhen(pane, [&](const wxImage& im) { return Shown(bare, im, line1) < 20; });
  EXPECT_LT(Shown(bare, after, line1), 20) << "the first trend line is still drawn";
  EXPECT_LT(Shown(bare, after, line2), 20) << "the trend line asked on is still drawn";
  EXPECT_GT(Shown(bare, after, circle), 80) << "the circle went with the lines";

  // kept so: saved, the tab closed and opened again from the workspace explorer
  PressRibbon("File", "Save Workspace");
  PressRibbon("Home", "Close All");
  ASSERT_TRUE(WaitFor([&] { return !ChartTabOpen(); })) << "the chart's tab did not close";
  wxTreeCtrl* tree = ExplorerTree("Workspace Explorer");
  ASSERT_NE(nullptr, tree);
  const wxTreeItemId item = FindItem(tree, wxString("SampleWorkspace|") + kChart);
  ASSERT_TRUE(item.IsOk());
  DoubleClick(tree, item);
  ASSERT_TRUE(WaitFor([&] { return ChartTabOpen() && Pane() && Pane()->IsShownOnScreen(); })) << "the chart did not open";
  const wxImage reopened = ShotWhen(Pane(), [&](const wxImage& im) { return Shown(bare, im, circle) > 80; });
  EXPECT_GT(Shown(bare, reopened, circle), 80) << "the circle is gone after the tab opened again";
  EXPECT_LT(Shown(bare, reopened, line1), 20) << "a deleted line came back";
  EXPECT_LT(Shown(bare, reopened, line2), 20) << "a deleted line came back";
}

}  // namespace
}  // namespace journey::chartends_journey
