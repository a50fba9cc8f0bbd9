// Every entry of the sample chart's pane pop-ups picked once, as a user tries a menu: the chart
// areas of the price pane, an indicator pane (RSI) and a volume pane added to the chart; the labels'
// own pop-ups (price, RSI, volume, an overlay's, a simple average's, a dividends and a shades
// markup's); a drawn trend line's, a fitted curve's and a harmonic tool's, also on the weekly chart
// (and the curve on the monthly one) for their period units; the price and date axes'; the boxes of the portfolio's
// trades and of the store's events. Each row of the table says what the user must
// see: a dialog (cancelled), a question (answered No), the chart changing, the properties pane
// changing, the clipboard filled, a drag drawing, other entries enabled, or the entry greyed.
// Entries that open the system's browser or a file chooser are only seen enabled. The right click
// goes where the pop-up shows (the plot for the chart area, the label line's text for a label, the
// tool's pixels, the axis), found again before each pick: what an entry draws may cover the last
// spot. The table must name every entry the pop-up shows; each part runs in a program of its own.
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include <wx/clipbrd.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/textctrl.h>
#include <wx/listctrl.h>
#include <wx/stc/stc.h>

#include "app/shell/mainframe.h"
#include "app/tests/journeys/chartpixels.h"
#include "app/tests/journeys/journey.h"
#include "charts/controls/chartctrl.h"
#include "charts/controls/chartohlcctrl.h"
#include "platform/text.h"
#include "uicontrols/props/zypropertieswnd.h"

namespace journey::panemenus_journey {
namespace {

constexpr const char* kChart = "ALM0 Daily";

enum class Then {
  Dialog,     // a dialog opens; Cancel closes it
  Question,   // a question is asked; No answers it
  Chart,      // the chart tab's picture changes
  Props,      // the properties pane shows another list
  Clipboard,  // the clipboard gets the copy
  Draws,      // arms a tool: a drag over the pane then draws
  Enabled,    // opens a file chooser or the browser, or acts on other charts: only seen enabled
  Disabled,   // greyed on the sample's chart: it needs what the sample has not
  Later,      // acts where the window shows nothing at once (the row says why): picked, nothing reported
  Copies,     // a list copied: the sub-menu's Paste then names it
  OneOf,      // a family: its first entry picked (the chart changes), the others seen enabled
  Dated,      // sets a date from the click: the entry then reads it
  Enables,    // switches on what other entries need: the entries the row names are then enabled
};

enum class Where { Chart, Label, Tool, Axis };

const char* Name(Then t) {
  static const char* const kNames[] = {"Dialog",   "Question", "Chart", "Props",  "Clipboard", "Draws",
                                       "Enabled",  "Disabled", "Later", "Copies", "OneOf",     "Dated", "Enables"};
  return kNames[static_cast<int>(t)];
}

// `entry` is the path as the pop-up shows it ("Sub|Item"); one ending in '*' takes every entry
// starting so that no other row names (a family the pop-up makes as it opens, a caption that
// changes as it shows).
struct Row {
  const char* entry;
  Then then;
  int part;
  const char* why = "";
  const char* enables = "";  // Then::Enables: the entries (their start) enabled after the pick
};

// The price pane's chart area, in parts of a program each; the moves of the pane last.
const std::vector<Row> kPrice = {
    {"Simple Moving Averages (SMA)|SMA020d", Then::Chart, 1},
    {"Simple Moving Averages (SMA)|EoD", Then::Chart, 1, "hides the average just shown"},
    {"Simple Moving Averages (SMA)|Copy", Then::Copies, 1},
    {"Simple Moving Averages (SMA)|Paste*", Then::Later, 1, "pastes back the list just copied: nothing to see"},
    {"Simple Moving Averages (SMA)|Manage List...", Then::Props, 1},
    {"Simple Moving Averages (SMA)|*", Then::Disabled, 1, "the list's averages, greyed while hidden"},
    {"Exponential Moving Averages (EMA)|EMA020d", Then::Chart, 2},
    {"Exponential Moving Averages (EMA)|EoD", Then::Chart, 2, "hides the average just shown"},
    {"Exponential Moving Averages (EMA)|Copy", Then::Copies, 2},
    {"Exponential Moving Averages (EMA)|Paste*", Then::Later, 2, "pastes back the list just copied: nothing to see"},
    {"Exponential Moving Averages (EMA)|Manage List...", Then::Props, 2},
    {"Exponential Moving Averages (EMA)|*", Then::Disabled, 2, "the list's averages, greyed while hidden"},
    {"Multiple Moving Averages (MMA)", Then::Chart, 2},
    {"Demark Moving Averages (TDMA)|TDMAI-*", Then::Chart, 2},
    {"Demark Moving Averages (TDMA)|TDMA", Then::Chart, 2, "hides the three just shown"},
    {"Adaptive Moving Averages|Ehlers (MAMA)", Then::Chart, 2},
    {"Adaptive Moving Averages|Kaufmans (KAMA)", Then::Chart, 2},
    {"Rainbow", Then::Chart, 2},
    {"Analytics|Reversals-A", Then::Chart, 3},
    {"Analytics|Reversals-B", Then::Chart, 3},
    {"Analytics|Reversals-C", Then::Chart, 3},
    {"Analytics|Harmonics-A", Then::Chart, 3},
    {"Analytics|Harmonics-B", Then::Chart, 3},
    {"Analytics|Harmonics-C", Then::Chart, 3},
    {"Bollinger Bands (BB)", Then::Chart, 3},
    {"Chandelier Exit|Short", Then::Chart, 3},
    {"Chandelier Exit|Long", Then::Chart, 3},
    {"Ichimoku Cloud", Then::Chart, 3},
    {"Keltner Channels", Then::Chart, 4},
    {"Parabolic Set and Retrace (SAR)", Then::Chart, 4},
    {"PIVOT Points|Standard", Then::Chart, 4},
    {"PIVOT Points|Fibonacci", Then::Chart, 4},
    {"PIVOT Points|Demark", Then::Chart, 4},
    {"Price Channels (Donchian)", Then::Chart, 4},
    {"Price by Volume (PBV)", Then::Chart, 4},
    {"Price by Shorts (PBS)", Then::Chart, 4},
    {"Tom DeMark (TDemark) Indicators", Then::Chart, 4},
    {"Volume", Then::Chart, 4},
    {"Zig-Zag", Then::Chart, 4},
    {"Drawing Tools|Trend Line", Then::Draws, 5},
    {"Drawing Tools|Wedge Lines", Then::Draws, 5},
    {"Drawing Tools|Vertical Fibonacci Retracement", Then::Draws, 5},
    {"Drawing Tools|Horizontal Fibonacci Time-Line", Then::Draws, 5},
    {"Drawing Tools|Fibonacci Fan", Then::Draws, 5},
    {"Drawing Tools|Support-Resistance Bar", Then::Draws, 5},
    {"Drawing Tools|Period-Bar", Then::Draws, 5},
    {"Drawing Tools|*", Then::Draws, 6},
    {"Harmonic Tools|Bullish*", Then::Draws, 7},
    {"Harmonic Tools|Bearish*", Then::Draws, 8},
    {"Curve Fits|*", Then::Draws, 6},
    {"Markups|New Flag", Then::Draws, 9},
    {"Markups|Splits", Then::Disabled, 9, "the sample has no splits"},
    {"Markups|Shade Series...", Then::Dialog, 9},
    {"Markups|Announcements...", Then::Dialog, 9},
    {"Markups|Event Series...", Then::Dialog, 9},
    {"Markups|Time Lines...", Then::Dialog, 9},
    {"Markups|Portfolio Positions...", Then::Dialog, 9},
    {"Markups|Dividend Payments...", Then::Dialog, 9},
    {"Markups|Modelling Positions...", Then::Dialog, 9},
    {"Markups|*", Then::Chart, 9},
    {"Period Axis", Then::Chart, 9},
    {"Copy Image", Then::Clipboard, 9},
    {"Copy", Then::Disabled, 9, "nothing under the mouse to copy"},
    {"Paste*", Then::Disabled, 9, "nothing copied to paste"},
    {"Delete all Drawing Items...", Then::Question, 9},
    {"Modelling Trade...", Then::Dialog, 9},
    {"Properties", Then::Props, 9},
    {"Market Replay|Limit", Then::Dated, 10, "where a replay stops: the date under the click"},
    {"Market Replay|Play", Then::Chart, 10},
    {"Market Replay|Step*", Then::Chart, 10},
    {"Market Replay|Move*", Then::Disabled, 10, "no replay moved"},
    {"Market Replay|Rewind", Then::Chart, 10},
    {"Market Replay|Stop", Then::Later, 10, "stops the playing: the chart stays where the replay is"},
    {"Market Replay|Properties", Then::Disabled, 10, "no replay properties yet"},
    {"Python Advisor|Model Begin*", Then::Disabled, 10, "no advisor runs on the chart"},
    {"Python Advisor|Model End*", Then::Disabled, 10, "no advisor runs on the chart"},
    {"Python Advisor|Trade Modelling*", Then::Disabled, 10, "no advisor runs on the chart"},
    {"Add Chart|*", Then::OneOf, 10},
    {"Show|*", Then::Chart, 10},
    {"Shuffle Down", Then::Chart, 10},
    {"Shuffle Up", Then::Chart, 10},
    {"Remove", Then::Question, 10},
    {"Hide", Then::Chart, 10},
};

// The RSI pane's chart area.
const std::vector<Row> kRsi = {
    {"Markups|New Flag", Then::Draws, 1},
    {"Markups|Splits", Then::Disabled, 1, "the sample has no splits"},
    {"Markups|Shade Series...", Then::Dialog, 1},
    {"Markups|Event Series...", Then::Dialog, 1},
    {"Markups|Time Lines...", Then::Dialog, 1},
    {"Markups|Portfolio Positions...", Then::Dialog, 1},
    {"Markups|Dividend Payments...", Then::Dialog, 1},
    {"Markups|Modelling Positions...", Then::Dialog, 1},
    {"Markups|*", Then::Chart, 1},
    {"Period Axis", Then::Chart, 1},
    {"Copy Image", Then::Clipboard, 1},
    {"Copy", Then::Disabled, 1, "nothing under the mouse to copy"},
    {"Paste*", Then::Disabled, 1, "nothing copied to paste"},
    {"Delete all Drawing Items...", Then::Question, 1},
    {"Modelling Trade...", Then::Dialog, 1},
    {"Properties", Then::Props, 1},
    {"Market Replay|*", Then::Chart, 1},
    {"Python Advisor|*", Then::Disabled, 1, "no advisor runs on the chart"},
    {"Add Chart|*", Then::OneOf, 1},
    {"Show|*", Then::Chart, 1},
    {"Shuffle Up", Then::Chart, 1},
    {"Shuffle Down", Then::Chart, 1},
    {"Remove", Then::Question, 1},
    {"Hide", Then::Chart, 1},
};

// The volume pane's chart area (the RSI's entries and its OBV switch), added from the price pane;
// the pane's moves and the stack's entries in a second part.
const std::vector<Row> kVolume = [] {
  std::vector<Row> rows = kRsi;
  rows.insert(rows.begin(), {"On Balance Volume (OBV)", Then::Chart, 1});
  for (Row& r : rows)
    for (const char* later : {"Market Replay", "Python Advisor", "Add Chart", "Show", "Shuffle", "Remove", "Hide"})
      if (std::string_view(r.entry).starts_with(later)) r.part = 2;
  return rows;
}();

// The labels' own pop-ups (a right click on the label at the top of a pane).
const std::vector<Row> kPriceLabel = {
    {"Copy", Then::Copies, 1},
    {"Paste*", Then::Later, 1, "pastes back the label just copied: nothing to see"},
    {"Properties", Then::Props, 1},
};
const std::vector<Row> kRsiLabel = {
    {"Signal Line", Then::Chart, 1},
    {"Copy", Then::Copies, 1},
    {"Paste*", Then::Later, 1, "pastes back the label just copied: nothing to see"},
    {"Properties", Then::Props, 1},
};
const std::vector<Row> kVolumeLabel = {
    {"Line", Then::Chart, 1},
    {"Opposing Bars", Then::Chart, 1},
    {"Bar", Then::Chart, 1, "back from the opposing bars"},
    {"Shorts", Then::Disabled, 1, "the sample has no short positions to draw"},
    {"Copy", Then::Copies, 1},
    {"Paste*", Then::Later, 1, "pastes back the label just copied: nothing to see"},
    {"Properties", Then::Props, 1},
};

// An overlay's label (the Bollinger bands shown first); its switch, which hides the bands, last.
const std::vector<Row> kOverlayLabel = {
    {"Copy", Then::Copies, 1},
    {"Paste*", Then::Later, 1, "pastes back the label just copied: nothing to see"},
    {"Properties", Then::Props, 1},
    {"Bollinger Bands (BB)", Then::Chart, 1, "the bands go"},
};

std::vector<Row> Joined(std::initializer_list<std::vector<Row>> parts) {
  std::vector<Row> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A drawn object's period-unit entries: each unit but its own only shows the object in another
// unit (nothing changes on the chart walked); its own is greyed. `leave` is walked by the caller.
std::vector<Row> UnitRows(const char* what, const char* chart, const char* own, const char* ownWhy,
                          std::string_view leave = {}) {
  static std::deque<std::string> whys;  // the rows' texts live as long as the tables
  whys.push_back(std::string("shows the ") + what + " in another period unit: nothing changes on the " + chart +
                 " chart");
  std::vector<Row> rows;
  for (const char* unit : {"Yearly", "Quarterly", "Monthly", "Weekly", "Daily"}) {
    if (unit == leave) continue;
    rows.push_back(unit == std::string_view(own) ? Row{unit, Then::Disabled, 1, ownWhy}
                                                 : Row{unit, Then::Later, 1, whys.back().c_str()});
  }
  return rows;
}

// What follows the units on a drawn object's pop-up.
std::vector<Row> ObjectRows(const char* what, bool deleteAll) {
  static std::deque<std::string> whys;
  whys.push_back(std::string("pastes back the ") + what + "'s own settings: nothing to see");
  std::vector<Row> rows = {
      {"Copy", Then::Copies, 1}, {"Paste*", Then::Later, 1, whys.back().c_str()}, {"Delete...", Then::Question, 1}};
  if (deleteAll) rows.push_back({"Delete All for Type..", Then::Question, 1});
  rows.push_back({"Properties", Then::Props, 1});
  return rows;
}

// A trend line's own pop-up (a right click on the line drawn).
// Its title hides it: picked last.
const std::vector<Row> kTrendLine = Joined({
    {{"Edit", Then::Chart, 1}},
    UnitRows("line", "daily", "Daily", "the unit shown: the line cannot leave it"),
    ObjectRows("line", true),
    {{"Trend DTool", Then::Chart, 1, "hides the line"}},
});

// A fitted curve's own pop-up (the first of the Curve Fits); its title, which hides it, last.
const std::vector<Row> kCurve = Joined({
    {{"Adjust Limits", Then::Chart, 1}},
    UnitRows("curve", "daily", "Daily", "the unit shown: the curve cannot leave it"),
    ObjectRows("curve", false),
    {{"*", Then::Chart, 1, "the curve's title: hides it"}},
});

// The same line drawn on the daily chart, given the weekly unit there and walked on the weekly chart:
// its daily entry stays greyed (the unit it was drawn in). Its title hides it and leaves its bar,
// whose pop-up then takes the weekly unit off: the bar goes too.
const std::vector<Row> kTrendLineWeekly = Joined({
    {{"Edit", Then::Enabled, 1, "walked on the daily chart: the Escape that ends it undoes the unit given here"}},
    UnitRows("line", "weekly", "Daily", "the unit it was drawn in: the line cannot leave it", "Weekly"),
    ObjectRows("line", true),
    {{"Trend DTool", Then::Chart, 1, "hides the line"},
     {"Weekly", Then::Chart, 2, "the unit shown: the line leaves the weekly chart, its bar too"}},
});

// A curve fitted on the weekly chart: its own unit is the weekly one.
const std::vector<Row> kCurveWeekly = Joined({
    {{"Adjust Limits", Then::Chart, 1}},
    UnitRows("curve", "weekly", "Weekly", "the unit it was fitted in: the curve cannot leave it"),
    ObjectRows("curve", false),
    {{"*", Then::Chart, 1, "the curve's title: hides it"}},
});

// A curve fitted on the monthly chart: its own unit is the monthly one.
const std::vector<Row> kCurveMonthly = Joined({
    {{"Adjust Limits", Then::Chart, 1}},
    UnitRows("curve", "monthly", "Monthly", "the unit it was fitted in: the curve cannot leave it"),
    ObjectRows("curve", false),
    {{"*", Then::Chart, 1, "the curve's title: hides it"}},
});

// A simple average's label (the 20-day one shown first); its title, which removes the average, last.
const std::vector<Row> kSmaLabel = {
    {"Smoothing", Then::Chart, 1},
    {"Yearly", Then::Later, 1, "shows the average on yearly bars: nothing changes on the daily chart"},
    {"Quarterly", Then::Later, 1, "shows the average on quarterly bars: nothing changes on the daily chart"},
    {"Monthly", Then::Later, 1, "shows the average on monthly bars: nothing changes on the daily chart"},
    {"Weekly", Then::Later, 1, "shows the average on weekly bars: nothing changes on the daily chart"},
    {"Daily", Then::Disabled, 1, "the average's own unit: always shown"},
    {"Copy", Then::Copies, 1},
    {"Paste*", Then::Later, 1, "pastes back the label just copied: nothing to see"},
    {"Properties", Then::Props, 1},
    {"SMA020d", Then::Chart, 1, "removes the average"},
};

// A dividends markup's label (the sample broker account's dividends shown first); its title, which
// hides the markup, last.
const std::vector<Row> kDividendsLabel = {
    {"Trades OPEN", Then::Chart, 1, "the label drops its OPEN"},
    {"Trades CLOSED", Then::Chart, 1, "the label drops its CLOSED"},
    {"Trades SUMMARY", Then::Chart, 1},
    {"Load Trades...", Then::Dialog, 1},
    {"Copy", Then::Copies, 1},
    {"Paste*", Then::Later, 1, "pastes back the label just copied: nothing to see"},
    {"Properties", Then::Props, 1},
    {"Drop...", Then::Question, 1},
    {"Dividends", Then::Chart, 1, "hides the markup"},
};

// A shade set's label (the sample store's shades shown first); its title, which hides the shades, last.
const std::vector<Row> kShadesLabel = {
    {"Load Shades...", Then::Dialog, 1},
    {"Copy", Then::Copies, 1},
    {"Paste*", Then::Later, 1, "pastes back the label just copied: nothing to see"},
    {"Properties", Then::Props, 1},
    {"Drop...", Then::Question, 1},
    {"Shades(*", Then::Chart, 1, "hides the shades"},
};

// A bullish harmonic tool's own pop-up (the Gartley placed first): its kinds redraw its ratios.
const std::vector<Row> kHarmonic = Joined({
    {{"Edit Limits", Then::Chart, 1},
     {"Butterfly", Then::Chart, 1},
     {"Bat", Then::Chart, 1},
     {"Crab", Then::Chart, 1},
     {"Shark", Then::Chart, 1},
     {"Cypher", Then::Chart, 1},
     {"AB=CD", Then::Chart, 1},
     {"Gartley", Then::Chart, 1, "back from the AB=CD"}},
    UnitRows("tool", "daily", "Daily", "the unit it was placed in: it cannot leave it"),
    ObjectRows("tool", false),
});

// The price axis (left of the plot): its modes and scalings, each undone by the next.
const std::vector<Row> kPriceAxis = {
    {"Flip Axis", Then::Chart, 1},
    {"Logarithmic", Then::Chart, 1},
    {"Linear", Then::Chart, 1, "back from logarithmic"},
    {"DSeries Scaling", Then::Chart, 1},
    {"Manual Scaling", Then::Chart, 1},
    {"Dynamic Scaling", Then::Chart, 1, "back from manual"},
    {"Copy", Then::Copies, 1},
    {"Paste*", Then::Later, 1, "pastes back the axis's own settings: nothing to see"},
    {"Enable Adjacent Axis", Then::Enables, 1, "", "Adjacent-"},
    {"Adjacent-*", Then::Chart, 1, "shows an adjacent axis"},
    {"Enable Opposing Axis", Then::Enables, 1, "", "Opposing-"},
    {"Opposing-*", Then::Chart, 1, "shows an opposing axis"},
    {"Properties", Then::Props, 1},
};

// The date axis (under the plot).
const std::vector<Row> kDateAxis = {
    {"Copy", Then::Copies, 1},
    {"Paste*", Then::Later, 1, "pastes back the axis's own settings: nothing to see"},
    {"Properties", Then::Props, 1},
};

bool EndsWith(const wxString& s, const wxString& tail) { return s.length() >= tail.length() && s.Right(tail.length()) == tail; }

wxString Bare(const wxString& item) { return EndsWith(item, " (disabled)") ? item.Left(item.length() - 11) : item; }

// The row that names a pop-up entry: the one naming it whole, else the longest family's.
const Row* RowOf(const std::vector<Row>& table, const wxString& item) {
  const wxString bare = Bare(item);
  const Row* best = nullptr;
  std::size_t bestLength = 0;
  for (const Row& r : table) {
    const wxString e = wxString::FromUTF8(r.entry);
    if (e == bare) return &r;
    if (EndsWith(e, "*") && bare.StartsWith(e.Left(e.length() - 1)) && e.length() > bestLength) {
      best = &r;
      bestLength = e.length();
    }
  }
  return best;
}

bool ClipboardHolds() {
  wxClipboardLocker lock;
  return !!lock && (wxTheClipboard->IsSupported(wxDF_BITMAP) || wxTheClipboard->IsSupported(wxDF_UNICODETEXT) ||
                    wxTheClipboard->IsSupported(wxDF_TEXT));
}

class PaneMenus : public Journey {
 protected:
  void SetUp() override {
    Journey::SetUp();
    if (HasFatalFailure()) return;
    if (!SelectTab(kChart)) {
      wxTreeCtrl* tree = ExplorerTree("Workspace Explorer");
      ASSERT_NE(nullptr, tree);
      DoubleClick(tree, FindItem(tree, wxString("SampleWorkspace|") + kChart));
      ASSERT_TRUE(WaitFor([&] { return SelectTab(kChart); })) << "the sample chart did not open";
    }
    Settle();
  }

  wxWindow* Pane(const wxString& tag) {
    if (tag == "Price") return FindFirst<ChartOHLCCtrl>(ActiveTab());
    for (ChartCtrl* p : FindAll<ChartCtrl>(ActiveTab()))
      if (p->GetUniqueTag() == tag.ToStdWstring()) return p;
    return nullptr;
  }

  wxImage PropsShot() {
    auto* props = FindFirst<CZypropertiesWnd>(&Frame());
    return props && props->IsShownOnScreen() ? Shot(props) : wxImage();
  }

  // A point of the pane whose right click shows the pane's own chart pop-up, the one found last
  // when it still does; the pop-up's entries in `items`. The right half first: the sample's last
  // bars leave room there, and the candles and overlays are drawn to the left of it.
  wxPoint FindSpot(wxWindow* pane, std::vector<wxString>& items) {
    if (m_spot != wxDefaultPosition) {
      items = PopupItems(pane, m_spot);
      if (Wanted(items)) return m_spot;
    }
    for (const wxPoint& at : Candidates(pane)) {
      items = PopupItems(pane, at);
      if (Wanted(items)) return m_spot = at;
    }
    items.clear();
    return m_spot = wxDefaultPosition;
  }

  // The pop-up walked: the chart area's, or the label's or tool's own (named by one of its entries).
  bool Wanted(const std::vector<wxString>& items) const {
    if (m_where == Where::Chart) return IsChartMenu(items);
    return !IsChartMenu(items) &&
           std::any_of(items.begin(), items.end(), [&](const wxString& i) { return Bare(i).StartsWith(m_marker); });
  }

  // Where a right click may meet it: the plot's right half for the chart area; the ink of the label
  // line at the top of the plot for a label; the pixels the drawn tool changed for a tool.
  std::vector<wxPoint> Candidates(wxWindow* pane) {
    std::vector<wxPoint> out;
    const wxSize size = pane->GetClientSize();
    if (m_where == Where::Chart) {
      for (int y : {size.y / 5, size.y / 2, size.y * 4 / 5, size.y / 3, size.y * 2 / 3})
        for (int x = size.x - 90; x > size.x / 3; x -= 40) out.emplace_back(x, y);
    } else if (m_where == Where::Label) {
      // the labels stand one under the other from the plot's top left: points down the first letters
      const wxImage img = Shot(pane);
      for (int y = 2; img.IsOk() && y < std::min(40, img.GetHeight()) && out.empty(); ++y)
        for (int x = size.x / 8; x < size.x / 3; ++x)
          if (img.GetRed(x, y) + img.GetGreen(x, y) + img.GetBlue(x, y) < 300) {
            for (int down = 3; down < 40; down += 5) out.emplace_back(x + 3, y + down);
            break;
          }
    } else if (m_where == Where::Axis) {
      out = m_axisSpots;
    } else {
      for (std::size_t i = 0; i < m_toolInk.size() && out.size() < 24; i += std::max<std::size_t>(1, m_toolInk.size() / 24))
        out.push_back(m_toolInk[i]);
    }
    return out;
  }

  // A tool drawn on the price pane as a user does: armed from the chart's pop-up (the first entry
  // starting with `entry`), dragged out.
  void DrawTool(const wxString& entry) {
    wxWindow* pane = nullptr;
    wxPoint at;
    std::vector<wxString> items;
    FindPriceSpot(pane, at, items);
    if (HasFatalFailure()) return;
    const auto tool = std::find_if(items.begin(), items.end(), [&](const wxString& i) { return i.StartsWith(entry); });
    ASSERT_NE(items.end(), tool) << "the chart's pop-up offers no " << entry;
    PickPopup(pane, at, Bare(*tool));
    const wxImage was = Shot(pane);
    const wxSize s = pane->GetClientSize();
    Drag(pane, wxPoint(s.x / 3, s.y / 3), wxPoint(s.x / 2, s.y / 2), 0, 2);
    Settle();
    const wxImage now = Shot(pane);
    ASSERT_TRUE(was.IsOk() && now.IsOk() && was.GetSize() == now.GetSize());
    // the line is fitted to the bars from where the drag went: anywhere on the plot
    for (int y = 0; y < s.y; ++y)
      for (int x = 0; x < s.x; ++x)
        if (was.GetRed(x, y) != now.GetRed(x, y) || was.GetGreen(x, y) != now.GetGreen(x, y) ||
            was.GetBlue(x, y) != now.GetBlue(x, y))
          m_toolInk.emplace_back(x, y);
    ASSERT_FALSE(m_toolInk.empty()) << "the drag drew nothing";
    m_spot = wxDefaultPosition;
  }

  // A volume pane added from the price pane's pop-up.
  void AddVolumePane() {
    m_where = Where::Chart;
    if (Pane("Volume")) return;
    PickOnPriceChart("Add Chart|Volume");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitFor([&] { return Pane("Volume") != nullptr; })) << "no volume pane added";
    Settle();
    m_spot = wxDefaultPosition;
  }

  // Every entry of a label's or tool's own pop-up (the one showing `marker`), picked once.
  void PickOwn(const wxString& tag, Where where, const wxString& marker, const std::vector<Row>& table) {
    m_where = where;
    m_marker = marker;
    m_spot = wxDefaultPosition;
    PickPart(tag, table, 1);
  }

  // Where two pictures of a pane differ, below `fromY`, leaving out the pixels in `leave`.
  static std::vector<wxPoint> Changed(const wxImage& a, const wxImage& b, int fromY = 0,
                                      const std::vector<wxPoint>& leave = {}) {
    std::set<std::pair<int, int>> left;
    for (const wxPoint& p : leave) left.emplace(p.x, p.y);
    std::vector<wxPoint> out;
    if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize()) return out;
    for (int y = std::max(0, fromY); y < a.GetHeight(); ++y)
      for (int x = 0; x < a.GetWidth(); ++x)
        if ((a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) || a.GetBlue(x, y) != b.GetBlue(x, y)) &&
            !left.count({x, y}))
          out.emplace_back(x, y);
    return out;
  }

  // An empty spot of the price pane's chart area, where its own pop-up shows `items`.
  void FindPriceSpot(wxWindow*& price, wxPoint& at, std::vector<wxString>& items) {
    m_where = Where::Chart;
    price = Pane("Price");
    ASSERT_NE(nullptr, price);
    at = FindSpot(price, items);
    ASSERT_NE(wxDefaultPosition, at);
  }
  // Picks an entry of the price pane's own pop-up, right-clicked on an empty spot of its chart area.
  void PickOnPriceChart(const wxString& entry) {
    wxWindow* price = nullptr;
    wxPoint at;
    std::vector<wxString> items;
    FindPriceSpot(price, at, items);
    if (HasFatalFailure()) return;
    PickPopup(price, at, entry);
  }
  // A markup shown from the price pane's pop-up: its dialog's selection picks `path` and OK.
  void ShowMarkup(const wxString& entry, const wxString& path) {
    wxWindow* price = nullptr;
    wxPoint at;
    std::vector<wxString> items;
    FindPriceSpot(price, at, items);
    if (HasFatalFailure()) return;
    const std::size_t dialogs = DialogsShown();
    OnNextDialog([this, path](wxDialog& dlg) { PickInSelection(dlg, path); });
    PickPopup(price, at, entry);
    Settle();
    ASSERT_EQ(dialogs + 1, DialogsShown()) << entry << " opened no dialog";
    m_spot = wxDefaultPosition;
  }

  // The rows of one part picked, each entry once, in the table's order; part 1 also checks that
  // the table names every entry the pop-up shows.
  void PickPart(const wxString& tag, const std::vector<Row>& table, int part) {
    m_table = &table;
    wxWindow* pane = Pane(tag);
    ASSERT_NE(nullptr, pane) << "the sample chart has no " << tag << " pane";
    std::vector<wxString> items;
    ASSERT_NE(wxDefaultPosition, FindSpot(pane, items)) << "no right click on the " << tag << " pane shows its pop-up";
    if (part == 1) {
      for (const wxString& item : items) EXPECT_NE(nullptr, RowOf(table, item)) << "no row names \"" << item << "\"";
    }
    // the spot is right of the last bar: what reads a date there reads the axis's, never day zero
    for (const wxString& item : items) EXPECT_FALSE(item.Contains("1899-12-30")) << "\"" << item << "\" reads a zero date";
    // the entries of each row, as the pop-up showed them first
    std::map<const Row*, std::vector<wxString>> entries;
    for (const wxString& item : items)
      if (const Row* r = RowOf(table, item)) entries[r].push_back(Bare(item));
    for (const Row& r : table) {
      if (r.part != part) continue;
      if (entries[&r].empty() && !EndsWith(r.entry, "*")) ADD_FAILURE() << "the pop-up shows no \"" << r.entry << "\"";
      bool first = true;
      for (const wxString& entry : entries[&r]) {
        Then then = r.then;
        if (then == Then::OneOf) then = first ? Then::Chart : Then::Enabled;
        first = false;
        Pick(tag, r, entry, then);
        if (HasFatalFailure()) return;
      }
    }
    EXPECT_TRUE(Frame().IsShown());
  }

  void Pick(const wxString& tag, const Row& row, const wxString& entry, Then then) {
    SCOPED_TRACE((tag + ": " + entry + " (" + Name(then) + ")").utf8_str().data());
    wxWindow* pane = Pane(tag);
    ASSERT_NE(nullptr, pane) << "the pane went";
    std::vector<wxString> items;
    const wxPoint at = FindSpot(pane, items);
    ASSERT_NE(wxDefaultPosition, at) << "no right click on the pane shows its pop-up any more";
    // the caption as it shows now: a caption that changes is found by its row
    wxString shown;
    bool enabled = false;
    const std::vector<Row>& table = *m_table;
    for (const wxString& item : items)
      if (shown.empty() && (Bare(item) == entry || (entry != Bare(item) && RowOf(table, item) == &row &&
                                                     std::find_if(items.begin(), items.end(), [&](const wxString& i) {
                                                       return Bare(i) == entry;
                                                     }) == items.end()))) {
        shown = Bare(item);
        enabled = !EndsWith(item, " (disabled)");
      }
    ASSERT_FALSE(shown.empty()) << "the pop-up no longer shows it";
    if (then == Then::Disabled) {
      EXPECT_FALSE(enabled) << "enabled where the sample gives it nothing to act on";
      return;
    }
    if (!enabled) {
      ADD_FAILURE() << "greyed on the sample's chart";
      return;
    }
    if (then == Then::Enabled) return;
    const std::size_t dialogs = DialogsShown(), asked = Questions().size(), errors = Errors().size();
    if (then == Then::Dialog) OnNextDialog([](wxDialog& dlg) { PressButton(dlg, wxID_CANCEL); });
    if (then == Then::Question) AnswerNextQuestion(AskAnswer::No);
    if (then == Then::Clipboard) EmptyClipboard();
    if (then == Then::Props) {
      // the workspace's list shown first, so that the pane's shows as a change
      wxTreeCtrl* tree = ExplorerTree("Workspace Explorer");
      ASSERT_NE(nullptr, tree);
      Click(tree, ItemPoint(tree, FindItem(tree, "SampleWorkspace")));
      Settle();
    }
    const wxImage props = then == Then::Props ? PropsShot() : wxImage();
    const wxImage chart = Shot(ActiveTab());
    PickPopup(pane, at, shown);
    Settle();
    const bool changed = !SameImage(chart, Shot(ActiveTab()));
    std::ostringstream seen;  // what the pick showed, told only when a check below fails
    seen << tag << ": " << shown << " dialog=" << (DialogsShown() - dialogs)
         << " question=" << (Questions().size() - asked) << " chart=" << changed
         << " clip=" << (then == Then::Clipboard && ClipboardHolds())
         << " props=" << (then == Then::Props && !SameImage(props, PropsShot()));
    SCOPED_TRACE(seen.str());
    switch (then) {
      case Then::Dialog: EXPECT_EQ(dialogs + 1, DialogsShown()) << "no dialog opened"; break;
      case Then::Question: EXPECT_EQ(asked + 1, Questions().size()) << "no question asked"; break;
      case Then::Chart: EXPECT_TRUE(changed) << "the chart did not change"; break;
      case Then::Props: EXPECT_FALSE(SameImage(props, PropsShot())) << "the properties pane did not change"; break;
      case Then::Clipboard: EXPECT_TRUE(ClipboardHolds()) << "nothing on the clipboard"; break;
      case Then::Draws: {
        wxWindow* p = Pane(tag);
        ASSERT_NE(nullptr, p);
        EXPECT_TRUE(DragDraws(p)) << "the drag drew nothing";
        break;
      }
      case Then::Copies: {
        const wxString paste = entry.Contains("|") ? entry.BeforeLast('|') + "|Paste" : wxString("Paste");
        std::vector<wxString> now;
        ASSERT_NE(wxDefaultPosition, FindSpot(Pane(tag), now));
        EXPECT_NE(now.end(), std::find_if(now.begin(), now.end(), [&](const wxString& i) {
          return i.StartsWith(paste) && i != paste && !EndsWith(i, " (disabled)");
        })) << "the Paste beside it names no list";
        break;
      }
      case Then::Dated: {
        std::vector<wxString> now;
        ASSERT_NE(wxDefaultPosition, FindSpot(Pane(tag), now));
        const auto dated = std::find_if(now.begin(), now.end(), [&](const wxString& i) { return i.StartsWith(entry + " "); });
        ASSERT_NE(now.end(), dated) << "the entry reads no date after the pick";
        EXPECT_FALSE(dated->Contains("1899-12-30")) << *dated;
        break;
      }
      case Then::Enables: {
        std::vector<wxString> now;
        ASSERT_NE(wxDefaultPosition, FindSpot(Pane(tag), now));
        int seen = 0;
        for (const wxString& i : now)
          if (i.StartsWith(row.enables)) {
            ++seen;
            EXPECT_FALSE(EndsWith(i, " (disabled)")) << "still greyed after the pick: " << i;
          }
        EXPECT_LT(0, seen) << "the pop-up shows no " << row.enables;
        break;
      }
      default: break;
    }
    if (then != Then::Dialog) {
      EXPECT_EQ(dialogs, DialogsShown()) << "a dialog opened (changed " << changed << ")";
    }
    if (then != Then::Question) {
      EXPECT_EQ(asked, Questions().size()) << "a question was asked (changed " << changed << ")";
    }
    // Modelling Trade... opens on the attached model's accounts: nothing to report
    EXPECT_EQ(errors, Errors().size()) << "reported: " << (Errors().empty() ? std::string() : plat::to_utf8(Errors().back()));
    // a tool's edit is ended as the user ends it, the tool back where it was
    if (m_where == Where::Tool) {
      Key(Pane(tag), WXK_ESCAPE);
      Settle();
    }
  }

  wxPoint m_spot = wxDefaultPosition;
  Where m_where = Where::Chart;
  wxString m_marker;
  const std::vector<Row>* m_table = &kPrice;
  std::vector<wxPoint> m_toolInk;
  std::vector<wxPoint> m_axisSpots;  // where a right click meets the axis walked
};

class PaneMenusPrice1 : public PaneMenus {};
class PaneMenusPrice2 : public PaneMenus {};
class PaneMenusPrice3 : public PaneMenus {};
class PaneMenusPrice4 : public PaneMenus {};
class PaneMenusPrice5 : public PaneMenus {};
class PaneMenusPrice6 : public PaneMenus {};
class PaneMenusPrice7 : public PaneMenus {};
class PaneMenusPrice8 : public PaneMenus {};
class PaneMenusPrice9 : public PaneMenus {};
class PaneMenusPrice10 : public PaneMenus {};
class PaneMenusRsi : public PaneMenus {};

TEST_F(PaneMenusPrice1, SimpleAveragesAct) { PickPart("Price", kPrice, 1); }
TEST_F(PaneMenusPrice2, ExponentialAndOtherAveragesAct) { PickPart("Price", kPrice, 2); }
TEST_F(PaneMenusPrice3, AnalyticsAndBandsAct) { PickPart("Price", kPrice, 3); }
TEST_F(PaneMenusPrice4, ChannelsPivotsAndVolumeAct) { PickPart("Price", kPrice, 4); }
TEST_F(PaneMenusPrice5, DrawingToolsArm) { PickPart("Price", kPrice, 5); }
TEST_F(PaneMenusPrice6, MoreDrawingToolsAndCurvesArm) { PickPart("Price", kPrice, 6); }
TEST_F(PaneMenusPrice7, BullishHarmonicToolsArm) { PickPart("Price", kPrice, 7); }
TEST_F(PaneMenusPrice8, BearishHarmonicToolsArm) { PickPart("Price", kPrice, 8); }
TEST_F(PaneMenusPrice9, MarkupsCopyAndPropertiesAct) { PickPart("Price", kPrice, 9); }
TEST_F(PaneMenusPrice10, ReplayAdvisorAndMovesAct) { PickPart("Price", kPrice, 10); }
TEST_F(PaneMenusRsi, EveryEntryActs) { PickPart("RSI", kRsi, 1); }

class PaneMenusVolume : public PaneMenus {};
class PaneMenusLabels : public PaneMenus {};
class PaneMenusTool : public PaneMenus {};

TEST_F(PaneMenusVolume, EveryEntryActs) {
  AddVolumePane();
  if (HasFatalFailure()) return;
  PickPart("Volume", kVolume, 1);
}
class PaneMenusVolume2 : public PaneMenus {};
TEST_F(PaneMenusVolume2, MovesAndStackEntriesAct) {
  AddVolumePane();
  if (HasFatalFailure()) return;
  PickPart("Volume", kVolume, 2);
}
TEST_F(PaneMenusLabels, PriceRsiAndVolumeLabelsAct) {
  {
    SCOPED_TRACE("price label");
    PickOwn("Price", Where::Label, "Properties", kPriceLabel);
  }
  {
    SCOPED_TRACE("RSI label");
    PickOwn("RSI", Where::Label, "", kRsiLabel);
  }
  AddVolumePane();
  if (HasFatalFailure()) return;
  SCOPED_TRACE("volume label");
  PickOwn("Volume", Where::Label, "", kVolumeLabel);
}
class PaneMenusCurve : public PaneMenus {};
TEST_F(PaneMenusCurve, FittedCurveEntriesAct) {
  DrawTool("Curve Fits|");
  if (HasFatalFailure()) return;
  PickOwn("Price", Where::Tool, "Adjust Limits", kCurve);
}
class PaneMenusOverlayLabel : public PaneMenus {};
TEST_F(PaneMenusOverlayLabel, BollingerLabelActs) {
  PickOnPriceChart("Bollinger Bands (BB)");
  if (HasFatalFailure()) return;
  PickOwn("Price", Where::Label, "Bollinger Bands (BB)", kOverlayLabel);
}
TEST_F(PaneMenusTool, TrendLineEntriesAct) {
  DrawTool("Drawing Tools|Trend Line");
  if (HasFatalFailure()) return;
  PickOwn("Price", Where::Tool, "Delete All for Type..", kTrendLine);
}

class PaneMenusSmaLabel : public PaneMenus {};
TEST_F(PaneMenusSmaLabel, SimpleAverageLabelActs) {
  PickOnPriceChart("Simple Moving Averages (SMA)|SMA020d");
  if (HasFatalFailure()) return;
  Settle();
  PickOwn("Price", Where::Label, "Smoothing", kSmaLabel);
}
class PaneMenusDividendsLabel : public PaneMenus {};
TEST_F(PaneMenusDividendsLabel, EveryEntryActs) {
  ShowMarkup("Markups|Dividend Payments...", "SamplePortfolio|Sample Broker Account|Dividends");
  if (HasFatalFailure()) return;
  PickOwn("Price", Where::Label, "Load Trades...", kDividendsLabel);
}
class PaneMenusShadesLabel : public PaneMenus {};
TEST_F(PaneMenusShadesLabel, EveryEntryActs) {
  ShowMarkup("Markups|Shade Series...", "SampleDatastore|Samplia (synthetic prices)|Markups|Shades");
  if (HasFatalFailure()) return;
  PickOwn("Price", Where::Label, "Load Shades...", kShadesLabel);
}
class PaneMenusHarmonic : public PaneMenus {};
TEST_F(PaneMenusHarmonic, BullishGartleyEntriesAct) {
  DrawTool("Harmonic Tools|Bullish Gartley");
  if (HasFatalFailure()) return;
  PickOwn("Price", Where::Tool, "Edit Limits", kHarmonic);
}
class PaneMenusPriceAxis : public PaneMenus {};
TEST_F(PaneMenusPriceAxis, EveryEntryActs) {
  wxWindow* price = Pane("Price");
  ASSERT_NE(nullptr, price);
  for (int x = 4; x < 60; x += 12) m_axisSpots.emplace_back(x, price->GetClientSize().y / 2);
  PickOwn("Price", Where::Axis, "Flip Axis", kPriceAxis);
}
class PaneMenusDateAxis : public PaneMenus {};
TEST_F(PaneMenusDateAxis, EveryEntryActs) {
  wxWindow* price = Pane("Price");
  ASSERT_NE(nullptr, price);
  const wxSize size = price->GetClientSize();
  for (int y = size.y - 2; y > size.y - 20; y -= 4) m_axisSpots.emplace_back(size.x / 2, y);
  PickOwn("Price", Where::Axis, "Copy", kDateAxis);
}

// A tool hidden with its title entry leaves a bar above the date axis over the tool's dates; a right
// click on the bar shows the tool's pop-up, whose title entry shows the tool again.
class PaneMenusHiddenTool : public PaneMenus {
 protected:
  // How many of the drawn tool's pixels show as they did in `drawn`.
  int InkAsDrawn(const wxImage& now, const wxImage& drawn) const {
    int n = 0;
    for (const wxPoint& p : m_toolInk)
      if (now.GetRed(p.x, p.y) == drawn.GetRed(p.x, p.y) && now.GetGreen(p.x, p.y) == drawn.GetGreen(p.x, p.y) &&
          now.GetBlue(p.x, p.y) == drawn.GetBlue(p.x, p.y))
        ++n;
    return n;
  }
};
TEST_F(PaneMenusHiddenTool, TheBarOfAHiddenLineShowsItBack) {
  DrawTool("Drawing Tools|Trend Line");
  if (HasFatalFailure()) return;
  wxWindow* pane = Pane("Price");
  ASSERT_NE(nullptr, pane);
  m_where = Where::Tool;
  m_marker = "Trend DTool";
  std::vector<wxString> items;
  const wxPoint onLine = FindSpot(pane, items);
  ASSERT_NE(wxDefaultPosition, onLine) << "no right click on the line shows its pop-up";
  const wxImage drawn = Shot(pane);
  const int ink = static_cast<int>(m_toolInk.size());
  PickPopup(pane, onLine, "Trend DTool");
  Settle();
  const wxImage hidden = Shot(pane);
  ASSERT_TRUE(drawn.IsOk() && hidden.IsOk() && drawn.GetSize() == hidden.GetSize());
  EXPECT_LT(InkAsDrawn(hidden, drawn), ink / 4) << "the title entry left the line drawn";
  // the bar: what the hidden line's chart shows that the drawn one did not, low in the plot
  const std::vector<wxPoint> bar = Changed(drawn, hidden, hidden.GetHeight() / 2, m_toolInk);
  ASSERT_FALSE(bar.empty()) << "hiding the line drew no bar to find it by";
  const std::vector<wxPoint> lineInk = m_toolInk;
  m_toolInk = bar;
  m_spot = wxDefaultPosition;
  const wxPoint onBar = FindSpot(pane, items);
  ASSERT_NE(wxDefaultPosition, onBar) << "no right click on the bar shows the line's pop-up";
  PickPopup(pane, onBar, "Trend DTool");
  Settle();
  m_toolInk = lineInk;
  const wxImage back = Shot(pane);
  EXPECT_GT(InkAsDrawn(back, drawn), ink * 9 / 10) << "the title entry on the bar did not draw the line again";
  EXPECT_TRUE(Errors().empty()) << (Errors().empty() ? std::string() : plat::to_utf8(Errors().front()));
}
class PaneMenusWeeklyLine : public PaneMenus {};
TEST_F(PaneMenusWeeklyLine, UnitEntriesOnTheWeeklyChart) {
  PressRibbon("Price Chart", "Weekly");
  Settle();
  wxWindow* pane = Pane("Price");
  ASSERT_NE(nullptr, pane);
  const wxImage weekly = Shot(pane);
  PressRibbon("Price Chart", "Daily");
  Settle();
  DrawTool("Drawing Tools|Trend Line");
  if (HasFatalFailure()) return;
  m_where = Where::Tool;
  m_marker = "Trend DTool";
  std::vector<wxString> items;
  const wxPoint onLine = FindSpot(pane, items);
  ASSERT_NE(wxDefaultPosition, onLine);
  PickPopup(pane, onLine, "Weekly");
  Settle();
  PressRibbon("Price Chart", "Weekly");
  Settle();
  // the line on the weekly chart: what it adds to the weekly chart without it
  m_toolInk = Changed(weekly, Shot(pane));
  ASSERT_FALSE(m_toolInk.empty()) << "the line given the weekly unit does not show on the weekly chart";
  PickOwn("Price", Where::Tool, "Trend DTool", kTrendLineWeekly);
  if (HasFatalFailure()) return;
  // hidden, the line leaves its bar: the weekly unit is taken off from the bar's pop-up
  const wxImage hidden = Shot(pane);
  m_toolInk = Changed(weekly, hidden, hidden.GetHeight() / 2);
  ASSERT_FALSE(m_toolInk.empty()) << "the hidden line left no bar";
  m_spot = wxDefaultPosition;
  PickPart("Price", kTrendLineWeekly, 2);
  EXPECT_TRUE(Changed(weekly, Shot(pane)).empty()) << "the weekly chart still shows the line or its bar";
}
class PaneMenusWeeklyCurve : public PaneMenus {};
TEST_F(PaneMenusWeeklyCurve, UnitEntriesOnTheWeeklyChart) {
  PressRibbon("Price Chart", "Weekly");
  Settle();
  DrawTool("Curve Fits|");
  if (HasFatalFailure()) return;
  PickOwn("Price", Where::Tool, "Adjust Limits", kCurveWeekly);
}

class PaneMenusMonthly : public PaneMenus {};
TEST_F(PaneMenusMonthly, CurveUnitEntriesOnTheMonthlyChart) {
  PressRibbon("Price Chart", "Monthly");
  Settle();
  DrawTool("Curve Fits|");
  if (HasFatalFailure()) return;
  SaveShot(Pane("Price"), "monthly-curve");
  PickOwn("Price", Where::Tool, "Adjust Limits", kCurveMonthly);
}

// The pattern detectors' labels, one direction's pop-up: all its kinds taken off, then each put
// back (its patterns come: `absent` names the kinds that add nothing the sample's chart shows,
// and every kind is so when `shows` is false: no pattern of the detector shows on the sample);
// Enable then takes the direction off the label; Select All, picked last, only sets the checks.
std::vector<Row> KindRows(const char* direction, std::initializer_list<const char*> kinds,
                          std::initializer_list<const char*> absent, bool shows = true) {
  static std::deque<std::string> names;  // the rows' entries live as long as the tables
  const auto row = [&](const std::string& entry, Then then, const char* why = "") {
    names.push_back(std::string(direction) + "|" + entry);
    return Row{names.back().c_str(), then, 1, why};
  };
  std::vector<Row> rows = {shows ? row("De-Select All", Then::Chart, "every pattern of the direction goes")
                                 : row("De-Select All", Then::Later, "no pattern shows on the sample: only the checks clear")};
  for (const char* kind : kinds) {
    const bool none = !shows || std::find_if(absent.begin(), absent.end(), [&](const char* a) {
                                  return std::string_view(a) == kind;
                                }) != absent.end();
    rows.push_back(none ? row(kind, Then::Later, "adds nothing the sample's chart shows: only its check mark flips")
                        : row(kind, Then::Chart, "its patterns come back"));
  }
  rows.push_back(row("Enable", Then::Chart, "the direction goes from the chart and the label"));
  rows.push_back(row("Select All", Then::Later, "the direction is off now: only the checks are set"));
  return rows;
}

std::vector<Row> InPart(int part, std::vector<Row> rows) {
  for (Row& r : rows) r.part = part;
  return rows;
}

const std::vector<Row> kCopyPaste = {
    {"Copy", Then::Copies, 1},
    {"Paste*", Then::Later, 1, "pastes back the label just copied: nothing to see"},
    {"Properties", Then::Props, 1},
};

// The candlestick reversals' label ("Reversals-A" shown first); its title, which hides them, last.
const std::vector<Row> kReversalsLabel = Joined({
    {{"EMA", Then::Chart, 1, "the reference line goes"}},
    KindRows("Bullish",
             {"Engulfing", "Hammer", "Piercing", "Morning Star", "3 White Soldiers", "White Marubozu", "3 Upside Down",
              "Harami", "Abandoned Baby", "Inverted Bottom", "3 Outside Up", "Deliberation", "Matching Low", "Tri Star",
              "Squeeze Alert", "3 Gap Down", "Homing Pigeon"},
             {}, false),
    kCopyPaste,
    InPart(2, KindRows("Bearish",
             {"Engulfing", "Hanging Man", "Dark Cloud Cover", "Evening Star", "3 Black Crows", "Black Marubozu",
              "3 Inside Down", "Harami", "Shooting Star", "Abandoned Baby", "3 Outside Down", "Deliberation",
              "Matching High", "Tri Star", "Squeeze Alert", "3 Gap Up", "Descending Hawk"},
             {}, false)),
    {{"Reversals-A", Then::Chart, 2, "hides the reversals"}},
});

// The DeMark label ("Tom DeMark (TDemark) Indicators" shown first): its counts, each undone by the
// next; its title, which hides the marks, last.
const std::vector<Row> kTDemarkLabel = Joined({
    {{"Countdown", Then::Chart, 1},
     {"Sequential", Then::Chart, 1},
     {"Combo", Then::Chart, 1, "back from the sequential count"},
     {"Moving Average", Then::Later, 1, "kept and toggled, read by nothing drawn: the check mark flips"},
     {"Tags", Then::Chart, 1},
     {"Projection", Then::Later, 1, "kept and toggled, read by nothing drawn: the check mark flips"}},
    kCopyPaste,
    {{"TDemark", Then::Chart, 1, "hides the marks"}},
});

// The harmonic patterns' label ("Harmonics-A" shown first). "HaS" has no search of its own: greyed.
const std::vector<Row> kHarmonicsLabel = Joined({
    KindRows("Bullish", {"Gartley", "Butterfly", "Bat", "Crab", "Shark", "Cypher", "AB=CD", "Pattern5-0"},
             {"Bat", "Crab", "AB=CD", "Shark", "Cypher", "Pattern5-0"}),
    {{"Bullish|HaS", Then::Disabled, 1, "no search of its own"}},
    KindRows("Bearish", {"Gartley", "Butterfly", "Bat", "Crab", "Shark", "Cypher", "AB=CD", "Pattern5-0"},
             {"Bat", "Butterfly", "Cypher", "Shark", "AB=CD", "Pattern5-0"}),
    {{"Bearish|HaS", Then::Disabled, 1, "no search of its own"},
     {"Limit High", Then::Chart, 1},
     {"ZigZag Line", Then::Chart, 1},
     {"Limit Low", Then::Chart, 1},
     {"Percentage", Then::Later, 1, "a setting kept for scripts, read by nothing drawn: the radio mark moves"},
     {"Absolute", Then::Later, 1, "a setting kept for scripts, read by nothing drawn: the radio mark moves"}},
    kCopyPaste,
    {{"Harmonics-A", Then::Chart, 1, "hides the patterns"}},
});

// The price-by-volume bands' label; its title, which hides the bands, last.
const std::vector<Row> kPbvLabel = Joined({kCopyPaste, {{"PBV", Then::Chart, 1, "hides the bands"}}});

// A time-lines set's label; its Hide last.
const std::vector<Row> kTimelinesLabel = {
    {"Drop", Then::Question, 1},
    {"Load Timelines...", Then::Dialog, 1},
    {"Copy", Then::Copies, 1},
    {"Paste*", Then::Later, 1, "pastes back the label just copied: nothing to see"},
    {"Properties", Then::Props, 1},
    {"Hide", Then::Chart, 1, "hides the time lines"},
};

class PaneMenusPatternLabels : public PaneMenus {
 protected:
  // An overlay shown from the price pane's pop-up, its label's own pop-up then walked.
  void WalkLabel(const wxString& entry, const wxString& marker, const std::vector<Row>& table, int part = 1) {
    PickOnPriceChart(entry);
    if (HasFatalFailure()) return;
    Settle();
    m_where = Where::Label;
    m_marker = marker;
    m_spot = wxDefaultPosition;
    PickPart("Price", table, part);
  }
};
TEST_F(PaneMenusPatternLabels, ReversalsLabelActs) { WalkLabel("Analytics|Reversals-A", "Bullish|Enable", kReversalsLabel); }
class PaneMenusReversalsLabel2 : public PaneMenusPatternLabels {};
TEST_F(PaneMenusReversalsLabel2, BearishEntriesAndTitleAct) {
  WalkLabel("Analytics|Reversals-A", "Bullish|Enable", kReversalsLabel, 2);
}
class PaneMenusTDemarkLabel : public PaneMenusPatternLabels {};
TEST_F(PaneMenusTDemarkLabel, EveryEntryActs) { WalkLabel("Tom DeMark (TDemark) Indicators", "Countdown", kTDemarkLabel); }
class PaneMenusHarmonicsLabel : public PaneMenusPatternLabels {};
TEST_F(PaneMenusHarmonicsLabel, EveryEntryActs) { WalkLabel("Analytics|Harmonics-A", "Limit High", kHarmonicsLabel); }
class PaneMenusPbvLabel : public PaneMenusPatternLabels {};
TEST_F(PaneMenusPbvLabel, EveryEntryActs) { WalkLabel("Price by Volume (PBV)", "PBV", kPbvLabel); }

// A dated set shown from the price pane's pop-up, its label's own pop-up walked.
class PaneMenusTimelines : public PaneMenus {};
constexpr const char* kSampleMarkups = "SampleDatastore|Samplia (synthetic prices)|Markups";
TEST_F(PaneMenusTimelines, LabelActs) {
  // the sample's time lines stand before the dates its chart shows: their label only
  ShowMarkup("Markups|Time Lines...", wxString(kSampleMarkups) + "|Times");
  if (HasFatalFailure()) return;
  PickOwn("Price", Where::Label, "Drop", kTimelinesLabel);
}

// A trade box's own pop-up (the portfolio's trades on the sample chart). Edit, Delete and Properties
// are walked box by box below (part 2): what they show depends on the box.
const std::vector<Row> kTradeBox = {
    {"Edit...", Then::Dialog, 2},
    {"Copy", Then::Later, 1, "copies the markup's settings for a paste elsewhere: nothing to see"},
    {"Paste", Then::Later, 1, "takes back what was just copied: nothing to see"},
    {"Delete...", Then::Later, 2},
    {"Properties", Then::Props, 2},
};

// The text a dialog's field shows (a text box, a combo's text or a date).
wxString FieldText(wxDialog& dlg, int id) {
  wxWindow* w = dlg.FindWindow(id);
  if (auto* t = dynamic_cast<wxTextEntry*>(w)) return t->GetValue();
  if (auto* d = dynamic_cast<wxDatePickerCtrl*>(w)) return d->GetValue().FormatISODate();
  return w ? w->GetLabel() : wxString();
}

// The portfolio's trades loaded onto the sample chart from the price pane's pop-up, the chart shown
// over five years so that every trade of the sample (2023 to 2025) is inside the dates shown.
class PaneMenusFolioTrades : public PaneMenus {
 protected:
  struct Box {
    wxRect rect;
    std::vector<wxPoint> ink;
    bool profit = false;  // filled with the profit brush (green), else the loss one (red)
  };

  // The boxes the markup added to `before`: the pixels tinted by the profit or the loss brush (over
  // white), in groups that touch, left to right.
  static std::vector<Box> Boxes(const wxImage& before, const wxImage& after) {
    std::map<std::pair<int, int>, int> tint;  // 1 green, 2 red
    for (const wxPoint& p : Changed(before, after)) {
      const int r = after.GetRed(p.x, p.y), g = after.GetGreen(p.x, p.y), b = after.GetBlue(p.x, p.y);
      if (g > r + 20 && g > b + 20 && std::abs(r - b) < 24) tint[{p.x, p.y}] = 1;
      else if (r > g + 20 && r > b + 20 && std::abs(g - b) < 24) tint[{p.x, p.y}] = 2;
    }
    std::vector<Box> out;
    std::set<std::pair<int, int>> seen;
    for (const auto& [start, colour] : tint) {
      if (seen.count(start)) continue;
      Box box;
      int green = 0;
      std::vector<std::pair<int, int>> todo = {start};
      seen.insert(start);
      while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        box.ink.emplace_back(x, y);
        green += tint[{x, y}] == 1;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const std::pair<int, int> n{x + dx, y + dy};
            if (tint.count(n) && seen.insert(n).second) todo.push_back(n);
          }
      }
      if (box.ink.size() < 60) continue;  // a stray pixel of anti-aliasing, not a box
      int l = INT32_MAX, t = INT32_MAX, r = 0, b = 0;
      for (const wxPoint& q : box.ink) {
        l = std::min(l, q.x), t = std::min(t, q.y), r = std::max(r, q.x), b = std::max(b, q.y);
      }
      box.rect = wxRect(wxPoint(l, t), wxPoint(r, b));
      box.profit = green * 2 > static_cast<int>(box.ink.size());
      out.push_back(std::move(box));
    }
    std::sort(out.begin(), out.end(), [](const Box& a, const Box& b) { return a.rect.x < b.rect.x; });
    return out;
  }

  // The chart over five years, then the trades loaded: the boxes they add.
  std::vector<Box> LoadTrades(wxImage* shown = nullptr) {
    PressRibbonMenu("Price Chart", "Interval", "5 Years");
    Settle();
    wxWindow* pane = Pane("Price");
    if (!pane) return {};
    // the span kept from where the window starts: End brings the last bar back to the right
    Key(pane, WXK_END);
    Settle();
    const wxImage bare = Shot(pane);
    ShowMarkup("Markups|Portfolio Positions...", "SamplePortfolio|Sample Broker Account|Transactions");
    if (HasFatalFailure()) return {};
    std::vector<Box> boxes;
    // the portfolio pane answers the markup's registration by messages: the boxes come after
    WaitFor([&] { return (boxes = Boxes(bare, Shot(pane))).size() >= 4; }, 10000);
    Settle();
    boxes = Boxes(bare, Shot(pane));
    if (shown) *shown = Shot(pane);
    SaveShot(pane, "journey-portfolio-trades");
    return boxes;
  }

  // Points the box's pop-up is walked from: its own pixels.
  void Aim(const Box& box) {
    m_where = Where::Tool;
    m_marker = "Edit...";
    m_toolInk = box.ink;
    m_spot = wxDefaultPosition;
  }
};

TEST_F(PaneMenusFolioTrades, TradeBoxesShowAndTheirEntriesAct) {
  // a main window less tall than the screen: the first buy's price lies near the plot's bottom
  const wxSize size(1280, 680);
  Frame().SetSize(size);
  ASSERT_TRUE(WaitFor([&] { return Frame().GetSize() == size; })) << "the window did not take its size";
  Settle();
  wxImage shown;
  const std::vector<Box> boxes = LoadTrades(&shown);
  if (HasFatalFailure()) return;
  // two buys, the sell, the combined position at the last bar, left to right
  ASSERT_EQ(4u, boxes.size()) << "the trades of the sample should each show a box, and the position one";
  const Box &buy1 = boxes[0], &buy2 = boxes[1], &sell = boxes[2], &position = boxes[3];
  wxWindow* pane = Pane("Price");
  ASSERT_NE(nullptr, pane);
  // every box whole inside the plot, clear of its frame: its body (its rows of at least a dozen
  // pixels: the pointer to its price is narrower) as tall as the others' and as wide as a caption
  // (of a box the plot cuts, only a part or its pointer shows)
  const wxRect plot = PlotFrame(shown);
  ASSERT_FALSE(plot.IsEmpty()) << "no plot frame in the price pane";
  auto body = [](const Box& b) {
    std::map<int, int> rows;
    for (const wxPoint& q : b.ink) ++rows[q.y];
    wxSize size;
    for (const auto& [y, n] : rows)
      if (n >= 12) size = wxSize(std::max(size.x, n), size.y + 1);
    return size;
  };
  int tallest = 0;
  for (const Box& b : boxes) tallest = std::max(tallest, body(b).y);
  for (const Box& b : boxes) {
    const wxSize f = body(b);
    const std::string where = std::to_string(b.rect.x) + "," + std::to_string(b.rect.y) + " (its body " +
                              std::to_string(f.x) + "x" + std::to_string(f.y) + ")";
    EXPECT_TRUE(wxRect(plot.x + 1, plot.y + 1, plot.width - 2, plot.height - 2).Contains(b.rect))
        << "the box at " << where << " leaves the plot";
    EXPECT_GE(f.y, tallest - 2) << "the box at " << where << " is cut";  // an odd width adds two rows
    EXPECT_GT(f.x, 4 * f.y) << "the box at " << where << " is cut";
  }

  {
    SCOPED_TRACE("the combined position's entries");
    Aim(position);
    PickPart("Price", kTradeBox, 1);
    if (HasFatalFailure()) return;
  }
  // Edit on each trade: the pane's contract dialog opens on that trade (Cancel leaves it as it was)
  const struct {
    const Box* box;
    const char* what;
    const char* qty;
  } edits[] = {{&buy1, "the first buy", "1000"}, {&buy2, "the second buy", "500"}, {&sell, "the sell", "600"}};
  for (const auto& e : edits) {
    SCOPED_TRACE(e.what);
    Aim(*e.box);
    std::vector<wxString> items;
    const wxPoint at = FindSpot(pane, items);
    ASSERT_NE(wxDefaultPosition, at) << "no right click on the box shows its pop-up";
    const std::size_t dialogs = DialogsShown();
    wxString qty, code;
    OnNextDialog([&](wxDialog& dlg) {
      qty = FieldText(dlg, 2062);   // the quantity
      code = FieldText(dlg, 2064);  // the stock code
      PressButton(dlg, wxID_CANCEL);
    });
    PickPopup(pane, at, "Edit...");
    EXPECT_TRUE(WaitFor([&] { return DialogsShown() == dialogs + 1; }, 5000)) << "Edit opened no dialog";
    Settle();
    EXPECT_EQ(wxString(e.qty), qty) << "the dialog shows another trade";
    EXPECT_EQ(wxString(kChart).BeforeFirst(' '), code);
  }
  {
    SCOPED_TRACE("the position's Edit");
    Aim(position);
    std::vector<wxString> items;
    const wxPoint at = FindSpot(pane, items);
    ASSERT_NE(wxDefaultPosition, at);
    const std::size_t dialogs = DialogsShown();
    PickPopup(pane, at, "Edit...");
    Settle();
    // the position is no contract of the portfolio: the pane finds nothing to edit
    EXPECT_EQ(dialogs, DialogsShown());
  }
  // Properties: the properties pane shows the page of the trade under the mouse
  const struct {
    const Box* box;
    const char* page;
  } pages[] = {{&position, "Portfolio Account Trade (POSITION)"},
               {&buy2, "Portfolio Account Trade (BUY)"},
               {&sell, "Portfolio Account Trade (SELL)"}};
  for (const auto& p : pages) {
    SCOPED_TRACE(p.page);
    Aim(*p.box);
    std::vector<wxString> items;
    const wxPoint at = FindSpot(pane, items);
    ASSERT_NE(wxDefaultPosition, at);
    PickPopup(pane, at, "Properties");
    auto* props = FindFirst<CZypropertiesWnd>(&Frame());
    ASSERT_NE(nullptr, props);
    wxComboBox* combo = FindFirst<wxComboBox>(props);
    ASSERT_NE(nullptr, combo);
    EXPECT_TRUE(WaitFor([&] { return combo->GetValue() == p.page; }, 5000)) << "the pane shows " << combo->GetValue();
  }
  // Delete on the second buy: no question, it leaves the portfolio (the transactions list shows the
  // others). Its box stays until the trades are sent afresh: the pane sends only changed contracts.
  {
    SCOPED_TRACE("the second buy's Delete");
    Aim(buy2);
    std::vector<wxString> items;
    const wxPoint at = FindSpot(pane, items);
    ASSERT_NE(wxDefaultPosition, at);
    PickPopup(pane, at, "Delete...");
    Settle();
    SaveShot(pane, "folio-trades-after-delete");
    wxTreeCtrl* tree = ExplorerTree("Portfolio Attachment");
    ASSERT_NE(nullptr, tree);
    RightClickPick(tree, FindItem(tree, "SamplePortfolio|Sample Broker Account|Transactions"), "View Transactions");
    wxListCtrl* list = nullptr;
    ASSERT_TRUE(WaitFor([&] { return ActiveTab() && (list = FindFirst<wxListCtrl>(ActiveTab())) != nullptr; }));
    Settle();
    std::vector<wxString> quantities;
    for (long i = 0; i < list->GetItemCount(); ++i) quantities.push_back(list->GetItemText(i, 3) + " " + list->GetItemText(i, 5));
    EXPECT_EQ(2u, quantities.size()) << "the deleted trade is still in the portfolio";
  }
  EXPECT_TRUE(Errors().empty()) << (Errors().empty() ? std::string() : plat::to_utf8(Errors().front()));
}

// An event's box (the sample store's events set, three events on the first days of 2025): its own
// pop-up. Edit opens the set's editor and Delete takes the event out of the set, walked below.
const std::vector<Row> kEventBox = {
    {"Edit...", Then::Dialog, 2},
    {"Copy", Then::Later, 1, "copies the markup's settings for a paste elsewhere: nothing to see"},
    {"Paste", Then::Later, 1, "takes back what was just copied: nothing to see"},
    {"Delete...", Then::Chart, 2},
    {"Properties", Then::Props, 1},
};

class PaneMenusEventBoxes : public PaneMenus {
 protected:
  // The events' rows the set's editor lists, seen through an event box's Edit (then cancelled).
  std::vector<wxString> EditorRows(wxWindow* pane, wxPoint at) {
    std::vector<wxString> rows;
    const std::size_t dialogs = DialogsShown();
    OnNextDialog([&](wxDialog& dlg) {
      if (auto* list = FindFirst<wxListCtrl>(&dlg))
        for (long i = 0; i < list->GetItemCount(); ++i) rows.push_back(list->GetItemText(i, 0));
      PressButton(dlg, wxID_CANCEL);
    });
    PickPopup(pane, at, "Edit...");
    EXPECT_TRUE(WaitFor([&] { return DialogsShown() == dialogs + 1; }, 5000)) << "Edit opened no dialog";
    Settle();
    return rows;
  }
};

// Every attachment pane has a handler for "WSEventsReg": the data store's must still be reached
// when another pane is offered the registration first and declines it.
TEST_F(PaneMenusEventBoxes, EventBoxesShowAndTheirEntriesAct) {
  PressRibbonMenu("Price Chart", "Interval", "2 Years");
  Settle();
  wxWindow* pane = Pane("Price");
  ASSERT_NE(nullptr, pane);
  Key(pane, WXK_END);
  Settle();
  const wxImage bare = Shot(pane);
  ShowMarkup("Markups|Event Series...", wxString(kSampleMarkups) + "|Events");
  if (HasFatalFailure()) return;
  // the explorer pane answers the registration by messages: the boxes come after
  WaitFor([&] { return Changed(bare, Shot(pane)).size() > 200; }, 10000);
  Settle();
  SaveShot(pane, "events-2-years");
  // the boxes hang from the top of the plot, the label stands in the legend: the box's pop-up
  // names Edit, the label's does not
  m_where = Where::Tool;
  m_marker = "Edit...";
  m_toolInk = Changed(bare, Shot(pane));
  std::vector<wxString> items;
  const wxPoint at = FindSpot(pane, items);
  ASSERT_NE(wxDefaultPosition, at) << "no right click on the events' boxes shows an event's pop-up";
  PickPart("Price", kEventBox, 1);
  if (HasFatalFailure()) return;
  EXPECT_EQ((std::vector<wxString>{"E0", "E1", "E2"}), EditorRows(pane, m_spot)) << "Edit showed another set";
  // Delete: the event leaves the set, and the chart
  const wxImage three = Shot(pane);
  ASSERT_NE(wxDefaultPosition, FindSpot(pane, items));
  PickPopup(pane, m_spot, "Delete...");
  EXPECT_TRUE(WaitFor([&] { return !SameImage(three, Shot(pane)); }, 5000)) << "the deleted event's box stayed";
  Settle();
  SaveShot(pane, "events-after-delete");
  m_toolInk = Changed(bare, Shot(pane));
  m_spot = wxDefaultPosition;
  ASSERT_NE(wxDefaultPosition, FindSpot(pane, items)) << "the other events' boxes went too";
  EXPECT_EQ(2u, EditorRows(pane, m_spot).size()) << "the set still holds the deleted event";
  EXPECT_TRUE(Errors().empty()) << (Errors().empty() ? std::string() : plat::to_utf8(Errors().front()));
}

// The script tab's own Save, Save As and Close, pressed on the File page: they act on the script
// shown, not on the chart behind it.
class ScriptTabFile : public Journey {
 protected:
  static std::string FileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  fs::path Script(const std::string& name) {
    for (const auto& entry : fs::recursive_directory_iterator(Home()))
      if (entry.path().filename() == name) return entry.path();
    return {};
  }
  void Type(wxStyledTextCtrl* editor, const std::string& text) {
    editor->GotoPos(0);
    for (const char c : text) Key(editor, c);
    Key(editor, WXK_RETURN);
  }
};

TEST_F(ScriptTabFile, SaveSaveAsAndCloseActOnTheScript) {
  const std::string name = "AboveAverage50.pys";
  const fs::path file = Script(name);
  ASSERT_FALSE(file.empty()) << "no sample script " << name;
  const std::string before = FileText(file);
  ASSERT_TRUE(SelectTab(kChart));
  wxTreeCtrl* tree = ExplorerTree("Python Scripts Map Explorer");
  ASSERT_NE(nullptr, tree);
  RightClickPick(tree, FindItem(tree, wxString("SampleScriptsmap|PythonScripts|") + name), "View Script");
  ASSERT_TRUE(WaitFor([&] { return ActiveTitle().Contains("AboveAverage50"); }, 10000)) << "no script tab";
  auto* editor = FindFirst<wxStyledTextCtrl>(ActiveTab());
  ASSERT_NE(nullptr, editor);
  Type(editor, "#a");
  ASSERT_TRUE(ActiveCaption().EndsWith("*")) << ActiveCaption();
  const std::size_t tabs = TabTitles().size();
  PressRibbon("File", "Save");
  ASSERT_TRUE(WaitFor([&] { return FileText(file) != before; }, 5000)) << "File > Save did not write the script";
  EXPECT_EQ(0u, FileText(file).rfind("#a\n", 0));
  EXPECT_FALSE(ActiveCaption().EndsWith("*")) << "still marked after the save";
  Type(editor, "#b");
  const std::string saved = FileText(file);
  PressRibbon("File", "Save As...");
  ASSERT_TRUE(WaitFor([&] { return FileText(file) != saved; }, 5000)) << "File > Save As did not write the script";
  EXPECT_EQ(0u, FileText(file).rfind("#b\n#a\n", 0));
  EXPECT_EQ(tabs, TabTitles().size());
  PressRibbon("File", "Close");
  ASSERT_TRUE(WaitFor([&] { return TabTitles().size() == tabs - 1; }, 5000)) << "File > Close left the tabs";
  for (const wxString& t : TabTitles()) EXPECT_FALSE(t.Contains("AboveAverage50")) << "the script tab stayed";
  const std::vector<wxString> left = TabTitles();
  EXPECT_NE(left.end(), std::find(left.begin(), left.end(), wxString(kChart))) << "the chart closed";
  EXPECT_TRUE(Errors().empty()) << (Errors().empty() ? std::string() : plat::to_utf8(Errors().front()));
}

}  // namespace
}  // namespace journey::panemenus_journey
