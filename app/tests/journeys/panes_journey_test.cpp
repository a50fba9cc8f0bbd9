// The panes of a price chart as a user handles them: every kind of indicator pane added from the
// ribbon's Add Chart menu and from a pane's right-click menu, each drawn; every overlay of the price
// pane switched on from its menu and drawn over the candles; a pane hidden with Hide and shown again
// (from the ribbon's Panes menu, from another pane's menu, and after a restart); a pane removed.
// With VANTELO_JOURNEY_SHOTS set, the chart with an added MACD pane goes there as
// journey-macd-pane.png.
#include <algorithm>
#include <set>

#include "app/shell/mainframe.h"
#include "app/tests/journeys/journey.h"
#include "charts/controls/chartctrl.h"
#include "charts/controls/chartohlcctrl.h"

namespace journey::panes_journey {
namespace {

// What a series, a candle or a label puts on the screen: dark, or clearly coloured; never the white
// ground nor the light grey of the grid.
bool Ink(unsigned char r, unsigned char g, unsigned char b) {
  const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
  return lo < 150 && (hi - lo > 60 || hi < 110);
}

bool NotWhite(unsigned char r, unsigned char g, unsigned char b) { return r < 250 || g < 250 || b < 250; }

class PaneJourney : public Journey {
 protected:
  // The chart panes of the active tab, in window order, each known by its name in the stack (the
  // name its workspace item shows).
  std::vector<ChartCtrl*> ChartPanes() { return FindAll<ChartCtrl>(ActiveTab()); }
  ChartCtrl* Pane(const wxString& name) {
    for (ChartCtrl* p : ChartPanes())
      if (p->GetUniqueTag() == name.ToStdWstring()) return p;
    return nullptr;
  }
  bool Shown(const wxString& name) {
    ChartCtrl* p = Pane(name);
    return p && p->IsShownOnScreen();
  }
  ChartCtrl* PricePane() { return FindFirst<ChartOHLCCtrl>(ActiveTab()); }
  std::set<wxString> PaneNames() {
    std::set<wxString> out;
    for (ChartCtrl* p : ChartPanes()) out.insert(wxString(p->GetUniqueTag()));
    return out;
  }
  // The inside of a pane's plot: clear of the value axis on the left, the margin on the right, the
  // label line at the top and the date axis at the bottom.
  static wxRect Inside(const wxImage& img) {
    return wxRect(90, 24, std::max(0, img.GetWidth() - 90 - 50), std::max(0, img.GetHeight() - 24 - 26));
  }
  // Pixels the pane draws inside its plot.
  int InkInside(ChartCtrl* pane) {
    if (!pane) return 0;
    const wxImage img = Shot(pane);
    if (!img.IsOk()) return 0;
    return CountPixels(img, Inside(img), Ink);
  }
  // A point inside the plot with nothing drawn around it, where a right click meets the chart
  // itself and not a series, a label or a tool.
  wxPoint QuietPoint(ChartCtrl* pane) {
    if (!pane) {
      ADD_FAILURE() << "no pane to click";
      return {};
    }
    const wxImage img = Shot(pane);
    if (!img.IsOk()) {
      ADD_FAILURE() << "the pane shows nothing on the screen";
      return {};
    }
    const wxRect in = Inside(img);
    for (int y = in.y + in.height / 3; y < in.GetBottom() - 6; y += 3)
      for (int x = in.x + in.width / 4; x < in.GetRight() - 6; x += 3)
        if (CountPixels(img, wxRect(x - 6, y - 6, 13, 13), NotWhite) == 0) return wxPoint(x, y);
    ADD_FAILURE() << "no quiet point in the pane " << wxString(pane->GetUniqueTag());
    return wxPoint(img.GetWidth() / 2, img.GetHeight() / 2);
  }
  // A pane shown in the tab, tall enough to read, with something drawn inside its plot (or, for a
  // pane with nothing to show on the samples, its axes and label).
  void ExpectDrawn(const wxString& name, bool empty = false) {
    ChartCtrl* pane = Pane(name);
    ASSERT_NE(nullptr, pane) << name << " has no window";
    EXPECT_TRUE(pane->IsShownOnScreen()) << name;
    EXPECT_GE(pane->GetSize().y, 60) << name;
    if (!empty) {
      EXPECT_GE(InkInside(pane), 30) << name << " draws nothing inside its plot";
      return;
    }
    const wxImage img = Shot(pane);
    EXPECT_GE(CountPixels(img, wxRect(0, 0, img.GetWidth(), img.GetHeight()), Ink), 30) << name << " shows nothing";
  }
  // Whether the workspace explorer shows an item at that path ("A|B|C"); absence is what some
  // journeys look for, so it is no failure.
  bool InExplorer(const wxString& path) {
    wxTreeCtrl* tree = ExplorerTree("Workspace Explorer");
    if (!tree) return false;
    std::function<bool(wxTreeItemId, wxArrayString)> below = [&](wxTreeItemId at, wxArrayString parts) {
      if (parts.empty()) return true;
      tree->Expand(at);
      wxTreeItemIdValue cookie;
      for (wxTreeItemId c = tree->GetFirstChild(at, cookie); c.IsOk(); c = tree->GetNextChild(at, cookie))
        if (tree->GetItemText(c) == parts[0]) {
          parts.RemoveAt(0);
          return below(c, parts);
        }
      return false;
    };
    wxArrayString parts = wxSplit(path, '|', '\0');
    const wxTreeItemId root = tree->GetRootItem();
    if (tree->HasFlag(wxTR_HIDE_ROOT)) return below(root, parts);
    if (tree->GetItemText(root) != parts[0]) return false;
    parts.RemoveAt(0);
    return below(root, parts);
  }
  // The one pane the last action made.
  wxString NewPane(const std::set<wxString>& before) {
    wxString made;
    for (const wxString& n : PaneNames())
      if (!before.count(n)) {
        EXPECT_TRUE(made.empty()) << "two new panes: " << made << " and " << n;
        made = n;
      }
    return made;
  }
};

// The kinds of the Add Chart menu, as it names them.
const char* const kKinds[] = {"ADX",   "Aroon", "ATR",   "CCI",  "Chaikin", "CMF",    "Coppock", "DPO",   "EFI",
                              "EhlerFT", "KST", "MACD",  "Markups", "MFI",  "MSA",    "OBV",     "PBars", "PMO",
                              "PPO",   "PVO",   "Ratio", "ROC",  "RSI",     "Shorts", "SLOPE",   "STDEV", "STO",
                              "StochRSI", "TRIX", "TSI", "Volume", "VORTEX", "WmR"};

using PaneKinds = PaneJourney;

// Every kind added from the ribbon: a new pane, drawn, in the workspace; then hidden from the
// ribbon's Panes menu so the next one has the room.
TEST_F(PaneKinds, EveryKindAddedFromTheRibbonIsDrawn) {
  ASSERT_TRUE(SelectTab("ALM0 Daily"));
  for (const char* kind : kKinds) {
    SCOPED_TRACE(kind);
    const std::set<wxString> before = PaneNames();
    PressRibbonMenu("Price Chart", "Add Chart", kind);
    const wxString made = NewPane(before);
    ASSERT_FALSE(made.empty()) << "Add Chart made no pane";
    EXPECT_TRUE(made.StartsWith(kind)) << made;
    // the pane is there, with its own drawing, and in the workspace under the chart; the samples
    // hold no markups and no short positions, so those two show their axes only
    const std::string k(kind);
    ExpectDrawn(made, k == "Markups" || k == "Shorts");
    EXPECT_TRUE(InExplorer("SampleWorkspace|ALM0 Daily|" + made));
    PressRibbonMenu("Price Chart", "Panes", made);
    EXPECT_NE(nullptr, Pane(made));
    EXPECT_FALSE(Shown(made)) << "the Panes menu did not hide " << made;
  }
}

// The right-click menu of an indicator pane adds a kind as the ribbon does.
TEST_F(PaneKinds, AKindAddedFromAPanesMenuIsDrawn) {
  ASSERT_TRUE(SelectTab("ALM0 Daily"));
  ChartCtrl* rsi = Pane("RSI");
  ASSERT_NE(nullptr, rsi);
  const std::set<wxString> before = PaneNames();
  PickPopup(rsi, QuietPoint(rsi), "Add Chart|TRIX");
  EXPECT_EQ("TRIX", NewPane(before));
  ExpectDrawn("TRIX");
  // the price pane's menu too
  PickPopup(PricePane(), QuietPoint(PricePane()), "Add Chart|OBV");
  ExpectDrawn("OBV");
  EXPECT_TRUE(RibbonState("Price Chart", "Add Chart").enabled);
}

using Panes = PaneJourney;

// Hide takes a pane away; the ribbon's Panes menu, another pane's Show menu and a restart each
// leave a way to bring it back, and it comes back drawn.
TEST_F(Panes, AHiddenPaneIsShownAgain) {
  ASSERT_TRUE(SelectTab("ALM0 Daily"));
  ChartCtrl* rsi = Pane("RSI");
  ASSERT_NE(nullptr, rsi);
  ExpectDrawn("RSI");
  PickPopup(rsi, QuietPoint(rsi), "Hide");
  EXPECT_FALSE(Shown("RSI"));
  // the price pane takes the room
  EXPECT_GT(PricePane()->GetSize().y, 0);

  // the ribbon's list of the stack's panes: RSI is there, unchecked; choosing it shows it
  PressRibbonMenu("Price Chart", "Panes", "RSI");
  ExpectDrawn("RSI");

  // hidden again, the price pane's menu offers it under Show
  PickPopup(Pane("RSI"), QuietPoint(Pane("RSI")), "Hide");
  EXPECT_FALSE(Shown("RSI"));
  const std::vector<wxString> offered = PopupItems(PricePane(), QuietPoint(PricePane()));
  EXPECT_NE(offered.end(), std::find(offered.begin(), offered.end(), "Show|RSI"));
  PickPopup(PricePane(), QuietPoint(PricePane()), "Show|RSI");
  ExpectDrawn("RSI");

  // a pane saved hidden stays hidden after a restart and comes back the same way
  PickPopup(Pane("RSI"), QuietPoint(Pane("RSI")), "Hide");
  Restart(AskAnswer::Yes);
  ASSERT_TRUE(SelectTab("ALM0 Daily"));
  ASSERT_NE(nullptr, Pane("RSI"));
  EXPECT_FALSE(Shown("RSI"));
  PressRibbonMenu("Price Chart", "Panes", "RSI");
  ExpectDrawn("RSI");
}

// Remove asks first; on Yes the pane goes, from the tab and from the workspace, for good.
TEST_F(Panes, ARemovedPaneIsGone) {
  ASSERT_TRUE(SelectTab("ALM0 Daily"));
  PressRibbonMenu("Price Chart", "Add Chart", "MACD");
  ExpectDrawn("MACD");
  EXPECT_TRUE(InExplorer("SampleWorkspace|ALM0 Daily|MACD"));
  AnswerNextQuestion(AskAnswer::Yes, L"permanently remove");
  PickPopup(Pane("MACD"), QuietPoint(Pane("MACD")), "Remove");
  EXPECT_TRUE(WaitFor([&] { return Pane("MACD") == nullptr; })) << "the removed pane's window stayed";
  EXPECT_FALSE(InExplorer("SampleWorkspace|ALM0 Daily|MACD"));
  ExpectDrawn("RSI");
  Restart(AskAnswer::Yes);
  ASSERT_TRUE(SelectTab("ALM0 Daily"));
  EXPECT_EQ(nullptr, Pane("MACD"));
  EXPECT_NE(nullptr, Pane("RSI"));
}

// A chart with an added MACD pane, for the documentation when asked for.
TEST_F(Panes, AChartWithAnAddedMacdPane) {
  ASSERT_TRUE(SelectTab("ALM0 Daily"));
  PressRibbonMenu("Price Chart", "Add Chart", "MACD");
  ExpectDrawn("MACD");
  ExpectDrawn("RSI");
  EXPECT_TRUE(RibbonState("Price Chart", "Add Chart").enabled);
  SaveShot(&Frame(), "journey-macd-pane");
}

// Every overlay and detector of the price pane's menu. Picked once it is switched on: enabled in
// the menu, and the candles get company; picked again it is off and the chart is as before. An
// item whose caption changes once it is on (the DeMark averages show their periods) is found again
// by the start of its caption.
const char* const kOverlays[] = {
    "Simple Moving Averages (SMA)|SMA050d",
    "Exponential Moving Averages (EMA)|EMA020d",
    "Multiple Moving Averages (MMA)",
    "Demark Moving Averages (TDMA)|TDMAI-A",
    "Demark Moving Averages (TDMA)|TDMAI-B",
    "Demark Moving Averages (TDMA)|TDMAI-C",
    "Adaptive Moving Averages|Ehlers (MAMA)",
    "Adaptive Moving Averages|Kaufmans (KAMA)",
    "Rainbow",
    "Analytics|Reversals-A",
    "Analytics|Reversals-B",
    "Analytics|Reversals-C",
    "Analytics|Harmonics-A",
    "Analytics|Harmonics-B",
    "Analytics|Harmonics-C",
    "Bollinger Bands (BB)",
    "Chandelier Exit|Short",
    "Chandelier Exit|Long",
    "Ichimoku Cloud",
    "Keltner Channels",
    "Parabolic Set and Retrace (SAR)",
    "PIVOT Points|Standard",
    "PIVOT Points|Fibonacci",
    "PIVOT Points|Demark",
    "Price Channels (Donchian)",
    "Price by Volume (PBV)",
    "Price by Shorts (PBS)",
    "Tom DeMark (TDemark) Indicators",
    "Volume",
    "Zig-Zag",
};

using Overlays = PaneJourney;

TEST_F(Overlays, EveryOverlayOfThePricePaneIsDrawn) {
  ASSERT_TRUE(SelectTab("ALM0 Daily"));
  ChartCtrl* price = PricePane();
  ASSERT_NE(nullptr, price);
  // pixels that differ between two pictures of the pane inside an area
  auto changed = [](const wxImage& a, const wxImage& b, const wxRect& area) {
    if (!a.IsOk() || !b.IsOk()) return area.width * area.height;
    // over what both pictures hold (the stack may have shared its height out again)
    const wxRect both = area.Intersect(wxRect(0, 0, std::min(a.GetWidth(), b.GetWidth()), std::min(a.GetHeight(), b.GetHeight())));
    int n = 0;
    for (int y = both.y; y <= both.GetBottom(); ++y)
      for (int x = both.x; x <= both.GetRight(); ++x)
        if (a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) || a.GetBlue(x, y) != b.GetBlue(x, y))
          ++n;
    return n;
  };
  // the item as the menu names it now (its caption may have grown)
  auto item = [&](const wxString& path) {
    for (const wxString& offered : PopupItems(price, QuietPoint(price)))
      if (offered == path || (offered.StartsWith(path) && !offered.EndsWith(" (disabled)"))) return offered;
    return path;  // absent: the pick below says so
  };
  // the overlay's own label line, under the price label at the top left of the plot
  const wxRect labelLine(75, 14, 320, 14);
  for (const char* overlay : kOverlays) {
    SCOPED_TRACE(overlay);
    // offered and enabled
    const std::vector<wxString> offered = PopupItems(price, QuietPoint(price));
    EXPECT_NE(offered.end(), std::find(offered.begin(), offered.end(), wxString(overlay))) << "not offered, or disabled";
    const wxImage before = Shot(price);
    const wxRect in = Inside(before);
    PickPopup(price, QuietPoint(price), overlay);
    const wxImage on = Shot(price);
    SaveShot(price, std::string("on-") + overlay);
    EXPECT_GE(changed(before, on, labelLine), 20) << "switched on, it shows no label";
    // the samples hold no short positions: the shorts' profile has nothing to draw
    if (wxString(overlay) != "Price by Shorts (PBS)") { EXPECT_GE(changed(before, on, in), 40) << "switched on, it draws nothing"; }
    PickPopup(price, QuietPoint(price), item(overlay));
    const wxImage off = Shot(price);
    SaveShot(price, std::string("off-") + overlay);
    // gone with its label (the price axis keeps the range the overlay widened until the next layout)
    EXPECT_LE(changed(before, off, labelLine), 4) << "switched off, its label stays";
    if (wxString(overlay) != "Price by Shorts (PBS)") { EXPECT_GE(changed(on, off, in), 40) << "switched off, it stays"; }
  }
}

}  // namespace
}  // namespace journey::panes_journey
