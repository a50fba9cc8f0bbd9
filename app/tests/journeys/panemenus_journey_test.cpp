// Every entry of the sample chart's pane pop-ups picked once, as a user tries a menu: the price
// pane's chart area and an indicator pane's (RSI). Each row of the table says what the user must
// see: a dialog (cancelled), a question (answered No), the chart changing, the properties pane
// changing, the clipboard filled, a drag drawing, or the entry greyed. Entries that open the
// system's browser or a file chooser are only seen enabled. The right click goes where the pane's
// own pop-up shows, found again before each pick: what an entry draws may cover the last spot.
// The table must name every entry the pop-up shows; each part runs in a program of its own.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

#include <wx/clipbrd.h>
#include <wx/stc/stc.h>

#include "app/shell/mainframe.h"
#include "app/tests/journeys/journey.h"
#include "charts/controls/chartctrl.h"
#include "charts/controls/chartohlcctrl.h"
#include "platform/text.h"
#include "uicontrols/props/zypropertieswnd.h"

namespace journey {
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
  OneOf,      // a family: its first entry picked (the chart changes), the others seen enabled
};

const char* Name(Then t) {
  static const char* const kNames[] = {"Dialog", "Question", "Chart", "Props", "Clipboard",
                                       "Draws",  "Enabled",  "Disabled", "OneOf"};
  return kNames[static_cast<int>(t)];
}

// `entry` is the path as the pop-up shows it ("Sub|Item"); one ending in '*' takes every entry
// starting so that no other row names (a family the pop-up makes as it opens, a caption that
// changes as it shows).
struct Row {
  const char* entry;
  Then then;
  int part;
};

// The price pane's chart area: parts 1..4, the moves of the pane last.
const std::vector<Row> kPrice = {
    {"Simple Moving Averages (SMA)|EoD", Then::Chart, 1},
    {"Simple Moving Averages (SMA)|Copy", Then::Clipboard, 1},
    {"Simple Moving Averages (SMA)|Paste*", Then::Chart, 1},
    {"Simple Moving Averages (SMA)|Manage List...", Then::Dialog, 1},
    {"Simple Moving Averages (SMA)|*", Then::Chart, 1},
    {"Exponential Moving Averages (EMA)|EoD", Then::Chart, 1},
    {"Exponential Moving Averages (EMA)|Copy", Then::Clipboard, 1},
    {"Exponential Moving Averages (EMA)|Paste*", Then::Chart, 1},
    {"Exponential Moving Averages (EMA)|Manage List...", Then::Dialog, 1},
    {"Exponential Moving Averages (EMA)|*", Then::Chart, 1},
    {"Multiple Moving Averages (MMA)", Then::Chart, 1},
    {"Demark Moving Averages (TDMA)|TDMA-A", Then::Chart, 1},
    {"Demark Moving Averages (TDMA)|TDMA-B", Then::Chart, 1},
    {"Demark Moving Averages (TDMA)|TDMA-C", Then::Chart, 1},
    {"Demark Moving Averages (TDMA)|EoD", Then::Chart, 1},
    {"Adaptive Moving Averages|Ehlers (MAMA)", Then::Chart, 1},
    {"Adaptive Moving Averages|Kaufmans (KAMA)", Then::Chart, 1},
    {"Rainbow", Then::Chart, 1},
    {"Analytics|Reversals-A", Then::Chart, 2},
    {"Analytics|Reversals-B", Then::Chart, 2},
    {"Analytics|Reversals-C", Then::Chart, 2},
    {"Analytics|Harmonics-A", Then::Chart, 2},
    {"Analytics|Harmonics-B", Then::Chart, 2},
    {"Analytics|Harmonics-C", Then::Chart, 2},
    {"Bollinger Bands (BB)", Then::Chart, 2},
    {"Chandelier Exit|Short", Then::Chart, 2},
    {"Chandelier Exit|Long", Then::Chart, 2},
    {"Ichimoku Cloud", Then::Chart, 2},
    {"Keltner Channels", Then::Chart, 2},
    {"Parabolic Set and Retrace (SAR)", Then::Chart, 2},
    {"PIVOT Points|Standard", Then::Chart, 2},
    {"PIVOT Points|Fibonacci", Then::Chart, 2},
    {"PIVOT Points|Demark", Then::Chart, 2},
    {"Price Channels (Donchian)", Then::Chart, 2},
    {"Price by Volume (PBV)", Then::Chart, 2},
    {"Price by Shorts (PBS)", Then::Chart, 2},
    {"Tom DeMark (TDemark) Indicators", Then::Chart, 2},
    {"Volume", Then::Chart, 2},
    {"Zig-Zag", Then::Chart, 2},
    {"Markups|New Flag", Then::Draws, 3},
    {"Markups|Splits", Then::Chart, 3},
    {"Markups|Shade Series...", Then::Dialog, 3},
    {"Markups|Announcements...", Then::Dialog, 3},
    {"Markups|Event Series...", Then::Dialog, 3},
    {"Markups|Time Lines...", Then::Dialog, 3},
    {"Markups|Portfolio Positions...", Then::Dialog, 3},
    {"Markups|Dividend Payments...", Then::Dialog, 3},
    {"Markups|Modelling Positions...", Then::Dialog, 3},
    {"Markups|*", Then::Chart, 3},
    {"Period Axis", Then::Chart, 3},
    {"Copy Image", Then::Clipboard, 3},
    {"Copy", Then::Clipboard, 3},
    {"Paste*", Then::Disabled, 3},
    {"Delete all Drawing Items...", Then::Question, 3},
    {"Modelling Trade...", Then::Dialog, 3},
    {"Properties", Then::Props, 3},
    {"Market Replay|Limit", Then::Chart, 4},
    {"Market Replay|Play", Then::Chart, 4},
    {"Market Replay|Step (->Right)", Then::Chart, 4},
    {"Market Replay|Move", Then::Chart, 4},
    {"Market Replay|Rewind", Then::Chart, 4},
    {"Market Replay|Stop", Then::Chart, 4},
    {"Market Replay|Properties", Then::Disabled, 4},
    {"Python Advisor|Trade Modelling Begin*", Then::Chart, 4},
    {"Python Advisor|Trade Modelling End*", Then::Chart, 4},
    {"Add Chart|*", Then::OneOf, 4},
    {"Show|*", Then::Chart, 4},
    {"Shuffle Down", Then::Chart, 4},
    {"Shuffle Up", Then::Chart, 4},
    {"Hide", Then::Chart, 4},
    {"Remove", Then::Disabled, 4},
};

// The RSI pane's chart area, one part.
const std::vector<Row> kRsi = {
    {"Markups|New Flag", Then::Draws, 1},
    {"Markups|Splits", Then::Chart, 1},
    {"Markups|Shade Series...", Then::Dialog, 1},
    {"Markups|Announcements...", Then::Dialog, 1},
    {"Markups|Event Series...", Then::Dialog, 1},
    {"Markups|Time Lines...", Then::Dialog, 1},
    {"Markups|Portfolio Positions...", Then::Dialog, 1},
    {"Markups|Dividend Payments...", Then::Dialog, 1},
    {"Markups|Modelling Positions...", Then::Dialog, 1},
    {"Markups|*", Then::Chart, 1},
    {"Period Axis", Then::Chart, 1},
    {"Copy Image", Then::Clipboard, 1},
    {"Copy", Then::Clipboard, 1},
    {"Paste*", Then::Disabled, 1},
    {"Delete all Drawing Items...", Then::Question, 1},
    {"Modelling Trade...", Then::Dialog, 1},
    {"Market Replay|*", Then::Chart, 1},
    {"Python Advisor|*", Then::Chart, 1},
    {"Add Chart|*", Then::OneOf, 1},
    {"Show|*", Then::Chart, 1},
    {"Properties", Then::Props, 1},
    {"*", Then::Chart, 1},
    {"Shuffle Up", Then::Chart, 1},
    {"Shuffle Down", Then::Chart, 1},
    {"Hide", Then::Chart, 1},
    {"Remove", Then::Chart, 1},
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

bool IsChartMenu(const std::vector<wxString>& items) {
  return std::any_of(items.begin(), items.end(), [](const wxString& i) { return Bare(i) == "Period Axis"; });
}

bool ClipboardHolds() {
  wxClipboardLocker lock;
  return !!lock && (wxTheClipboard->IsSupported(wxDF_BITMAP) || wxTheClipboard->IsSupported(wxDF_UNICODETEXT) ||
                    wxTheClipboard->IsSupported(wxDF_TEXT));
}

void EmptyClipboard() {
  wxClipboardLocker lock;
  if (!!lock) wxTheClipboard->Clear();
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
      if (IsChartMenu(items)) return m_spot;
    }
    const wxSize size = pane->GetClientSize();
    for (int y : {size.y / 5, size.y / 2, size.y * 4 / 5, size.y / 3, size.y * 2 / 3})
      for (int x = size.x - 90; x > size.x / 3; x -= 40) {
        items = PopupItems(pane, wxPoint(x, y));
        if (IsChartMenu(items)) return m_spot = wxPoint(x, y);
      }
    items.clear();
    return m_spot = wxDefaultPosition;
  }

  // The rows of one part picked, each entry once, in the table's order; part 1 also checks that
  // the table names every entry the pop-up shows.
  void PickPart(const wxString& tag, const std::vector<Row>& table, int part) {
    wxWindow* pane = Pane(tag);
    ASSERT_NE(nullptr, pane) << "the sample chart has no " << tag << " pane";
    std::vector<wxString> items;
    ASSERT_NE(wxDefaultPosition, FindSpot(pane, items)) << "no right click on the " << tag << " pane shows its pop-up";
    if (part == 1) {
      for (const wxString& item : items) EXPECT_NE(nullptr, RowOf(table, item)) << "no row names \"" << item << "\"";
    }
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
    const std::vector<Row>& table = tag == "Price" ? kPrice : kRsi;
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
    ASSERT_TRUE(enabled) << "greyed on the sample's chart";
    if (then == Then::Enabled) return;
    const std::size_t dialogs = DialogsShown(), asked = Questions().size(), errors = Errors().size();
    if (then == Then::Dialog) OnNextDialog([](wxDialog& dlg) { PressButton(dlg, wxID_CANCEL); });
    if (then == Then::Question) AnswerNextQuestion(AskAnswer::No);
    if (then == Then::Clipboard) EmptyClipboard();
    const wxImage props = then == Then::Props ? PropsShot() : wxImage();
    const wxImage chart = Shot(ActiveTab());
    PickPopup(pane, at, shown);
    Settle();
    const bool changed = !SameImage(chart, Shot(ActiveTab()));
    switch (then) {
      case Then::Dialog: EXPECT_EQ(dialogs + 1, DialogsShown()) << "no dialog opened"; break;
      case Then::Question: EXPECT_EQ(asked + 1, Questions().size()) << "no question asked"; break;
      case Then::Chart: EXPECT_TRUE(changed) << "the chart did not change"; break;
      case Then::Props: EXPECT_FALSE(SameImage(props, PropsShot())) << "the properties pane did not change"; break;
      case Then::Clipboard: EXPECT_TRUE(ClipboardHolds()) << "nothing on the clipboard"; break;
      case Then::Draws: {
        wxWindow* p = Pane(tag);
        ASSERT_NE(nullptr, p);
        const wxImage was = Shot(p);
        const wxSize s = p->GetClientSize();
        Drag(p, wxPoint(s.x / 3, s.y / 3), wxPoint(s.x / 2, s.y / 2));
        Settle();
        EXPECT_FALSE(SameImage(was, Shot(p))) << "the drag drew nothing";
        Key(p, WXK_ESCAPE);
        Settle();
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
    EXPECT_EQ(errors, Errors().size()) << "reported: " << (Errors().empty() ? std::string() : plat::to_utf8(Errors().back()));
  }

  wxPoint m_spot = wxDefaultPosition;
};

class PaneMenusPrice1 : public PaneMenus {};
class PaneMenusPrice2 : public PaneMenus {};
class PaneMenusPrice3 : public PaneMenus {};
class PaneMenusPrice4 : public PaneMenus {};
class PaneMenusRsi : public PaneMenus {};

TEST_F(PaneMenusPrice1, MovingAveragesAct) { PickPart("Price", kPrice, 1); }
TEST_F(PaneMenusPrice2, AnalyticsAndBandsAct) { PickPart("Price", kPrice, 2); }
TEST_F(PaneMenusPrice3, MarkupsCopyAndPropertiesAct) { PickPart("Price", kPrice, 3); }
TEST_F(PaneMenusPrice4, ReplayAdvisorAndMovesAct) { PickPart("Price", kPrice, 4); }
TEST_F(PaneMenusRsi, EveryEntryActs) { PickPart("RSI", kRsi, 1); }

// The script tab's own Save, Save As and Close, pressed on the File page: they act on the script
// shown, not on the chart behind it.
class ScriptTabFile : public Journey {
 protected:
  wxString ActiveTitle() {
    const int i = Tabs()->GetSelection();
    return i == wxNOT_FOUND ? wxString() : Tabs()->GetPageText(static_cast<size_t>(i));
  }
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
  ASSERT_TRUE(ActiveTitle().EndsWith("*")) << ActiveTitle();
  const std::size_t tabs = TabTitles().size();
  PressRibbon("File", "Save");
  ASSERT_TRUE(WaitFor([&] { return FileText(file) != before; }, 5000)) << "File > Save did not write the script";
  EXPECT_EQ(0u, FileText(file).rfind("#a\n", 0));
  EXPECT_FALSE(ActiveTitle().EndsWith("*")) << "still marked after the save";
  Type(editor, "#b");
  const std::string saved = FileText(file);
  PressRibbon("File", "Save As");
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
}  // namespace journey
