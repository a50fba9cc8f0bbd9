// Everything a user can press does something they can see: each button of the chart pages and the
// Home page pressed once on the sample's charts (a table that must name every button the page
// shows), and each entry of the explorers' pop-ups on the sample's items picked once. A dialog
// opens (and is cancelled), a question is asked, a tab opens, the chart or the properties change,
// the button's state changes, an image goes to the clipboard, or the button is greyed where it
// cannot act. The entries that open the system's browser or a file chooser are only looked at.
#include <algorithm>
#include <cctype>
#include <cwchar>
#include <map>

#include <wx/aui/auibook.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/renderer.h>

#include "app/datastore/storepane.h"
#include "app/shell/activetabs.h"
#include "app/shell/commandregistry.h"
#include "app/shell/commands.h"
#include "app/shell/mainframe.h"
#include "app/shell/webview.h"
#include "app/tests/journeys/journey.h"
#include "charts/controls/chartohlcctrl.h"
#include "charts/controls/panes/pfigurepane.h"
#include "platform/text.h"
#include "uicontrols/props/zypropertieswnd.h"

namespace journey::reach_journey {
namespace {

enum class Then {
  Dialog,     // a dialog opens; Cancel closes it
  Question,   // a question is asked; No (or Cancel) answers it
  Chart,      // the chart tab's picture changes
  Toggles,    // the button's checked state changes
  Checked,    // the button shows checked afterwards (one of a set)
  Props,      // the properties pane shows the chart's list (the workspace's shown first)
  Tabs,       // the open tabs change
  Clipboard,  // an image goes to the clipboard
  Draws,      // arms a tool: a drag over the chart's first pane then draws
  Runs,       // acts without a picture (a refresh, a console cleared): enabled, nothing reported
  Disabled,   // greyed on the sample's chart: it needs what the sample has not
  Browser,    // opens a web address in the system's browser: not pressed; greyed without one
};

struct Button {
  const char* caption;
  Then then;
  const char* item = nullptr;  // a drop-down's entry to pick
  int part = 0;                // the half of a long page's table a journey presses
};

// The page's buttons as the ribbon shows them, in their order.
std::vector<wxString> PageButtons(CMainFrame& frame, const wxString& label) {
  std::vector<wxString> out;
  wxRibbonBar* ribbon = frame.GetRibbon();
  for (size_t i = 0; i < ribbon->GetPageCount(); ++i) {
    wxRibbonPage* page = ribbon->GetPage(i);
    wxString shown = label;  // "Point && Figure" in the table, "Point & Figure" on the page
    shown.Replace("&&", "&");
    if (page->GetLabel() != label && page->GetLabel() != shown) continue;
    for (wxWindow* panel : page->GetChildren())
      for (wxWindow* child : panel->GetChildren())
        if (auto* bar = dynamic_cast<wxRibbonButtonBar*>(child))
          for (size_t n = 0; n < bar->GetButtonCount(); ++n)
            out.push_back(frame.RibbonText(CommandFromWxId(bar->GetItemId(bar->GetItem(n)))));
  }
  return out;
}

bool ClipboardHoldsImage() {
  wxClipboardLocker lock;
  return !!lock && wxTheClipboard->IsSupported(wxDataFormat(wxDF_BITMAP));
}

class Reach : public Journey {
 protected:
  void SetUp() override {
    Journey::SetUp();
    DrawHeadersGenerically();
  }

  wxWindow* FirstPane() {
    if (auto* p = FindFirst<ChartOHLCCtrl>(ActiveTab())) return p;
    return FindFirst<ChartPFigureCtrl>(ActiveTab());
  }

  wxImage PropsShot() {
    auto* props = FindFirst<CZypropertiesWnd>(&Frame());
    return props && props->IsShownOnScreen() ? Shot(props) : wxImage();
  }

  // A click on the workspace in its explorer: the properties pane shows the workspace's list.
  void ShowOtherProperties() {
    wxTreeCtrl* tree = ExplorerTree("Workspace Explorer");
    ASSERT_NE(nullptr, tree);
    const wxTreeItemId root = FindItem(tree, "SampleWorkspace");
    if (tree->GetSelection() == root) {
      // a click on the selected item starts its rename a moment later: another item first
      wxTreeItemIdValue cookie;
      const wxTreeItemId child = tree->GetFirstChild(root, cookie);
      if (child.IsOk()) Click(tree, ItemPoint(tree, child));
      Settle();
    }
    Click(tree, ItemPoint(tree, root));
    Settle();
  }

  // Presses the buttons of the table's part (all with 0) once each, in the table's order; the
  // whole table names every button the page shows.
  void PressEach(const wxString& page, const std::vector<Button>& table, int part = 0) {
    const std::vector<wxString> shown = PageButtons(Frame(), page);
    ASSERT_FALSE(shown.empty()) << "no buttons on " << page;
    std::map<wxString, const Button*> rows;
    for (const Button& b : table) rows[b.caption] = &b;
    for (const wxString& caption : shown)
      EXPECT_TRUE(rows.count(caption)) << "the button \"" << caption << "\" of " << page << " is in no row of the table";
    for (const Button& b : table) {
      if (part && b.part != part) continue;
      SCOPED_TRACE(b.caption);
      if (std::find(shown.begin(), shown.end(), wxString(b.caption)) == shown.end()) {
        ADD_FAILURE() << "no button \"" << b.caption << "\" on " << page;
        continue;
      }
      Press(page, b);
      if (HasFatalFailure()) return;
    }
  }

  void Press(const wxString& page, const Button& b) {
    const RibbonButtonState before = RibbonState(page, b.caption);
    if (b.then == Then::Disabled || (b.then == Then::Browser && !before.enabled)) {
      EXPECT_FALSE(before.enabled) << "enabled where the sample gives it nothing to act on";
      return;
    }
    if (b.then == Then::Browser) return;  // an address: the system's browser would open
    ASSERT_TRUE(before.enabled) << "greyed on the sample's chart";
    const std::size_t dialogs = DialogsShown(), asked = Questions().size(), errors = Errors().size();
    wxWindow* pane = FirstPane();
    const wxImage chart = b.then == Then::Chart ? Shot(ActiveTab()) : wxImage();
    if (b.then == Then::Props) ShowOtherProperties();
    const wxImage props = b.then == Then::Props ? PropsShot() : wxImage();
    const std::vector<wxString> tabs = TabTitles();
    if (b.then == Then::Dialog) OnNextDialog([](wxDialog& dlg) { PressButton(dlg, wxID_CANCEL); });
    if (b.then == Then::Question) AnswerNextQuestion(AskAnswer::No);
    if (b.then == Then::Clipboard) EmptyClipboard();
    if (b.item)
      PressRibbonMenu(page, b.caption, b.item);
    else
      PressRibbon(page, b.caption);
    Settle();
    switch (b.then) {
      case Then::Dialog: EXPECT_EQ(dialogs + 1, DialogsShown()) << "no dialog opened"; break;
      case Then::Question: EXPECT_EQ(asked + 1, Questions().size()) << "no question asked"; break;
      case Then::Chart: EXPECT_FALSE(SameImage(chart, Shot(ActiveTab()))) << "the chart did not change"; break;
      case Then::Toggles: EXPECT_NE(before.checked, RibbonState(page, b.caption).checked) << "its state stayed"; break;
      case Then::Checked: EXPECT_TRUE(RibbonState(page, b.caption).checked) << "not checked after the press"; break;
      case Then::Props: EXPECT_FALSE(SameImage(props, PropsShot())) << "the properties pane did not change"; break;
      case Then::Clipboard: EXPECT_TRUE(ClipboardHoldsImage()) << "no image on the clipboard"; break;
      case Then::Tabs: EXPECT_NE(tabs, TabTitles()) << "the tabs stayed"; break;
      case Then::Draws: {
        ASSERT_NE(nullptr, pane);
        EXPECT_TRUE(DragDraws(pane)) << "the drag drew nothing";
        break;
      }
      case Then::Runs:
      case Then::Disabled:
      case Then::Browser: break;
    }
    EXPECT_EQ(errors, Errors().size()) << "reported: " << (Errors().empty() ? std::string() : plat::to_utf8(Errors().back()));
    if (b.then != Then::Dialog) {
      EXPECT_EQ(dialogs, DialogsShown()) << "a dialog opened";
    }
  }
};

// The price chart's page in two halves, each a journey of its own.
const std::vector<Button> kPricePage = {
    {"Properties...", Then::Props, nullptr, 1},
    {"Yearly", Then::Chart, nullptr, 1},
    {"Quarterly", Then::Chart, nullptr, 1},
    {"Monthly", Then::Chart, nullptr, 1},
    {"Weekly", Then::Chart, nullptr, 1},
    {"Daily", Then::Chart, nullptr, 1},
    {"Interval", Then::Chart, "1 Year", 1},
    {"Auto", Then::Checked, nullptr, 1},
    {"Add Chart", Then::Chart, "RSI", 1},
    {"Panes", Then::Chart, "RSI", 1},
    {"No Scroll", Then::Checked, nullptr, 1},
    {"Fixed", Then::Checked, nullptr, 1},
    {"Dynamic", Then::Checked, nullptr, 1},
    {"Configure OHLCvs Chart...", Then::Dialog, nullptr, 1},
    {"Configure OHLCvs Axis...", Then::Dialog, nullptr, 1},
    {"Copy Image", Then::Clipboard, nullptr, 1},
    {"Refresh", Then::Runs, nullptr, 1},
    {"Inspect", Then::Toggles, nullptr, 1},
    {"Inspect", Then::Toggles, nullptr, 1},
    {"Replay", Then::Toggles, nullptr, 1},
    {"Replay", Then::Toggles, nullptr, 1},
    {"Advisor Limits", Then::Toggles, nullptr, 1},
    {"Advisor Limits", Then::Toggles, nullptr, 1},
    {"Home Page", Then::Browser, nullptr, 1},
    {"Web Page #1", Then::Browser, nullptr, 1},
    {"Web Page #2", Then::Browser, nullptr, 1},
    {"Web Page #3", Then::Browser, nullptr, 1},
    {"Web Page #4", Then::Browser, nullptr, 1},
    {"Wiki Page", Then::Browser, nullptr, 1},
    {"Run LOCAL", Then::Disabled, nullptr, 1},
    {"Cancel", Then::Runs, nullptr, 1},
    {"Run GLOBAL", Then::Disabled, nullptr, 1},
    {"Callbacks", Then::Toggles, nullptr, 1},
    {"Callbacks", Then::Toggles, nullptr, 1},
    {"Clear Console", Then::Runs, nullptr, 1},
    {"AI Local", Then::Browser, nullptr, 1},
    {"AI Global", Then::Browser, nullptr, 1},
    {"Manage AI Addresses...", Then::Dialog, nullptr, 1},
    {"Trend Line", Then::Draws, nullptr, 2},
    {"Ellipse", Then::Draws, nullptr, 2},
    {"Block", Then::Draws, nullptr, 2},
    {"Circle", Then::Draws, nullptr, 2},
    {"Lines", Then::Draws, "Channel Lines", 2},
    {"Fibonacci", Then::Draws, "Fibonacci Fan", 2},
    {"Bar Tools", Then::Draws, "Period-Bar", 2},
    {"Words", Then::Runs, "Notes Drawing Tool", 2},
    {"Erase All", Then::Question, nullptr, 2},
    {"Bullish", Then::Runs, "Bullish Gartley Tool", 2},
    {"Bearish", Then::Runs, "Bearish Bat Tool", 2},
    {"Curve Fits", Then::Draws, "Linear Regression Curve", 2},
    {"Inspector", Then::Runs, nullptr, 2},
};

TEST_F(Reach, EveryButtonOfThePriceChartPageActs) {
  OpenFromWorkspace("ALM0 Daily");
  PressEach("Price Chart", kPricePage, 1);
}

class ReachDrawing : public Reach {};

TEST_F(ReachDrawing, EveryToolOfThePriceChartPageActs) {
  OpenFromWorkspace("ALM0 Daily");
  PressEach("Price Chart", kPricePage, 2);
}

class ReachHome : public Reach {};

// The point-and-figure page in two halves, each a journey of its own.
const std::vector<Button> kFigurePage = {
    {"Properties...", Then::Props, nullptr, 1},
    {"Yearly", Then::Chart, nullptr, 1},
    {"Quarterly", Then::Chart, nullptr, 1},
    {"Monthly", Then::Chart, nullptr, 1},
    {"Weekly", Then::Chart, nullptr, 1},
    {"Daily", Then::Chart, nullptr, 1},
    {"Percent", Then::Chart, nullptr, 1},
    {"Manual", Then::Chart, nullptr, 1},
    {"Traditional", Then::Chart, nullptr, 1},
    {"Inspect", Then::Toggles, nullptr, 1},
    {"Inspect", Then::Toggles, nullptr, 1},
    {"Replay", Then::Toggles, nullptr, 1},
    {"Replay", Then::Toggles, nullptr, 1},
    {"Trend Line", Then::Draws, nullptr, 2},
    {"Ellipse", Then::Draws, nullptr, 2},
    {"Block", Then::Draws, nullptr, 2},
    {"Circle", Then::Draws, nullptr, 2},
    {"Tag", Then::Runs, nullptr, 2},
    {"Notes", Then::Runs, nullptr, 2},
    {"Add Chart", Then::Chart, "Volume", 1},
    {"Panes", Then::Chart, "Volume", 1},
    {"No Scroll", Then::Checked, nullptr, 1},
    {"Fixed", Then::Checked, nullptr, 1},
    {"Dynamic", Then::Checked, nullptr, 1},
    {"Home Page", Then::Browser, nullptr, 2},
    {"Web Page #1", Then::Browser, nullptr, 2},
    {"Web Page #2", Then::Browser, nullptr, 2},
    {"Web Page #3", Then::Browser, nullptr, 2},
    {"Web Page #4", Then::Browser, nullptr, 2},
    {"Wiki Page", Then::Browser, nullptr, 2},
    {"Run LOCAL", Then::Disabled, nullptr, 2},
    {"Cancel", Then::Runs, nullptr, 2},
    {"Run GLOBAL", Then::Disabled, nullptr, 2},
    {"Callbacks", Then::Toggles, nullptr, 2},
    {"Callbacks", Then::Toggles, nullptr, 2},
    {"Clear Console", Then::Runs, nullptr, 2},
    {"Inspector", Then::Runs, nullptr, 2},
    {"Configure PFigure Chart...", Then::Dialog, nullptr, 1},
    {"Copy Image", Then::Clipboard, nullptr, 1},
};

class ReachFigure : public Reach {};

TEST_F(ReachFigure, EveryButtonOfThePointAndFigurePageActs) {
  OpenFromWorkspace("ALM0 P&F");
  PressEach("Point && Figure", kFigurePage, 1);
}

class ReachFigureTools : public Reach {};

TEST_F(ReachFigureTools, EveryToolOfThePointAndFigurePageActs) {
  OpenFromWorkspace("ALM0 P&F");
  PressEach("Point && Figure", kFigurePage, 2);
}

TEST_F(ReachHome, EveryButtonOfTheHomePageActs) {
  OpenFromWorkspace("ALM0 P&F");
  const std::vector<Button> table = {
      {"Copy Image", Then::Clipboard},
      {"Trading", Then::Browser},
      {"News 1", Then::Browser},
      {"News 2", Then::Browser},
      {"News 3", Then::Browser},
      {"External Browser", Then::Toggles},
      {"External Browser", Then::Toggles},
      {"Resize Window...", Then::Dialog},
      {"New Window", Then::Disabled},  // for a browser tab in front
      {"Windows...", Then::Dialog},
      {"Close Others", Then::Tabs},
      {"Close Similar", Then::Tabs},
      {"Close All", Then::Disabled},
  };
  PressEach("Home", table);
  EXPECT_TRUE(TabTitles().empty()) << "Close All left tabs";
}

// --- the explorers' pop-ups and the tabs' ---------------------------------------------------------------

enum class Pick {
  Dialog,   // a dialog opens; Cancel closes it
  Props,    // the properties pane shows something else
  Runs,     // acts without a window: nothing reported
  Offered,  // a file chooser would open: listed and enabled, not picked
};

struct Entry {
  const char* pane;  // the explorer's caption
  const char* item;  // the item's path in its tree
  const char* entry;
  Pick then;
};

constexpr const char* kMarket = "SampleDatastore|Samplia (synthetic prices)|North Exchange (synthetic prices)";

const Entry kEntries[] = {
    {"Portfolio Attachment", "SamplePortfolio", "Configure...", Pick::Dialog},
    {"Modelling Attachment", "SampleModelling", "Configure...", Pick::Dialog},
    {"Python Scripts Map Explorer", "SampleScriptsmap", "Configure...", Pick::Dialog},
    {"Python Scripts Map Explorer", "SampleScriptsmap", "Map Python Experts...", Pick::Dialog},
    {"Python Scripts Map Explorer", "SampleScriptsmap|PythonScripts", "Configure Map...", Pick::Dialog},
    {"Python Scripts Map Explorer", "SampleScriptsmap|PythonScripts|NewHigh20.pys", "Properties", Pick::Props},
    {"Datastore Attachment", "SampleDatastore|Samplia (synthetic prices)|Markups|Shades", "Export Shadeset...",
     Pick::Offered},
    {"Datastore Attachment", "SampleDatastore|Samplia (synthetic prices)|Markups|Shades", "Export...", Pick::Offered},
    {"Datastore Attachment", "SampleDatastore|Samplia (synthetic prices)|Markups", "Import Markup...", Pick::Offered},
    {"Datastore Attachment", "SampleDatastore|Samplia (synthetic prices)|Markups|Shades", "Properties", Pick::Props},
};

class ReachPopups : public Reach {};

TEST_F(ReachPopups, EveryEntryOfTheTableActs) {
  for (const Entry& e : kEntries) {
    SCOPED_TRACE(std::string(e.item) + ": " + e.entry);
    wxTreeCtrl* tree = ExplorerTree(e.pane);
    ASSERT_NE(nullptr, tree);
    const wxTreeItemId item = FindItem(tree, e.item);
    ASSERT_TRUE(item.IsOk());
    const std::vector<wxString> offered = PopupItems(tree, ItemPoint(tree, item));
    EXPECT_NE(offered.end(), std::find(offered.begin(), offered.end(), wxString(e.entry))) << "not offered, or greyed";
    if (e.then == Pick::Offered) continue;
    const std::size_t dialogs = DialogsShown(), errors = Errors().size();
    if (e.then == Pick::Props) ShowOtherProperties();
    const wxImage props = e.then == Pick::Props ? PropsShot() : wxImage();
    if (e.then == Pick::Dialog) OnNextDialog([](wxDialog& dlg) { PressButton(dlg, wxID_CANCEL); });
    RightClickPick(tree, item, e.entry);
    Settle();
    if (e.then == Pick::Dialog) {
      EXPECT_EQ(dialogs + 1, DialogsShown()) << "no dialog opened";
    }
    if (e.then == Pick::Props) {
      EXPECT_FALSE(SameImage(props, PropsShot())) << "the properties pane did not change";
    }
    EXPECT_EQ(errors, Errors().size()) << "reported: " << (Errors().empty() ? std::string() : plat::to_utf8(Errors().back()));
  }
}

// Each explorer's pop-up on its root shows what the command registry's rows of that pop-up say, no
// more and no less: the rows are read from the tables the pop-ups are built from (and the program
// adds them at start).
TEST_F(ReachPopups, ExplorerRootPopupsShowTheirRegistryRows) {
  using cmdreg::Scope;
  const struct {
    const char* pane;
    const char* item;
    Scope scope;
    const wchar_t* popup;
  } explorers[] = {
      {"Workspace Explorer", "SampleWorkspace", Scope::WorkspaceExplorer, L"Root(0)"},
      {"Datastore Attachment", "SampleDatastore", Scope::StoreExplorer, qvsview::PopupName(0)},
      {"Portfolio Attachment", "SamplePortfolio", Scope::FolioExplorer, L"Root(0)"},
      {"Modelling Attachment", "SampleModelling", Scope::ModelExplorer, L"Root(0)"},
      {"Python Scripts Map Explorer", "SampleScriptsmap", Scope::ScriptsMap, L"Root(0)"},
  };
  // a caption as the menu shows it: no mnemonic, no key after the tab
  auto shown = [](std::wstring text) {
    if (auto tab = text.find(L'\t'); tab != std::wstring::npos) text.resize(tab);
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == L'&' && i + 1 < text.size() && text[i + 1] == L'&') out += text[++i];
      else if (text[i] != L'&') out += text[i];
    }
    return wxString(out);
  };
  for (const auto& x : explorers) {
    SCOPED_TRACE(x.pane);
    std::vector<wxString> rows;
    for (const cmdreg::Row& r : cmdreg::ExplorerRows()) {
      if (r.scope != x.scope || r.panePopups.empty()) continue;
      const std::wstring& popup = r.panePopups[0];
      if (popup == x.popup) rows.push_back(shown(r.caption));
      else if (popup.starts_with(std::wstring(x.popup) + L"|"))
        rows.push_back(wxString(popup.substr(std::wcslen(x.popup) + 1)) + "|" + shown(r.caption));
    }
    ASSERT_FALSE(rows.empty()) << "the registry has no rows of this pop-up";
    wxTreeCtrl* tree = ExplorerTree(x.pane);
    ASSERT_NE(nullptr, tree);
    const wxTreeItemId item = FindItem(tree, x.item);
    ASSERT_TRUE(item.IsOk());
    std::vector<wxString> offered = PopupItems(tree, ItemPoint(tree, item));
    for (wxString& o : offered) o.Replace(" (disabled)", "");
    std::sort(rows.begin(), rows.end());
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(rows, offered);
  }
}

// A data-set list's tab: its pop-up reads the sets again and opens the set's dialog and the import.
TEST_F(ReachPopups, TheDataSetListTabPopupActs) {
  wxTreeCtrl* tree = ExplorerTree("Datastore Attachment");
  ASSERT_NE(nullptr, tree);
  RightClickPick(tree, FindItem(tree, wxString(kMarket) + "|ESM0"), "View OHLCvs Dataset");
  ASSERT_TRUE(WaitFor([&] { return TabTitles().size() == 2; })) << "no data-set list opened";
  Settle();
  const wxString title = Tabs()->GetPageText(static_cast<size_t>(Tabs()->GetSelection()));
  auto strip = [&](wxRect& rect) -> wxAuiTabCtrl* {
    Settle();
    for (wxAuiTabCtrl* ctrl : FindAll<wxAuiTabCtrl>(Tabs()))
      for (size_t i = 0; i < ctrl->GetPageCount(); ++i)
        if (ctrl->GetPage(i).caption == title) {
          rect = ctrl->GetPage(i).rect;
          return ctrl;
        }
    return nullptr;
  };
  const struct {
    const char* entry;
    bool dialog;
  } rows[] = {{"Refresh", false}, {"Configure...", true}, {"Import...", true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.entry);
    wxRect rect;
    wxAuiTabCtrl* tabs = strip(rect);
    ASSERT_NE(nullptr, tabs);
    const std::size_t dialogs = DialogsShown(), errors = Errors().size();
    if (r.dialog) OnNextDialog([](wxDialog& dlg) { PressButton(dlg, wxID_CANCEL); });
    PickPopup(tabs, rect.GetPosition() + wxPoint(rect.width / 3, rect.height / 2), r.entry);
    Settle();
    EXPECT_EQ(dialogs + (r.dialog ? 1 : 0), DialogsShown());
    EXPECT_EQ(errors, Errors().size()) << "reported: " << (Errors().empty() ? std::string() : plat::to_utf8(Errors().back()));
  }
}

// A browser tab opened from a chart's "Home Page" offers that chart's web references on its tab's
// pop-up, under their sites' names, greyed where the data set has none; picking one shows it in the
// same tab. The data set's references are given in its dialog, as a user does.
class ReachBrowser : public Reach {
 protected:
  wxPoint TabPoint(const wxString& title, wxAuiTabCtrl*& strip) {
    Settle();
    for (wxAuiTabCtrl* ctrl : FindAll<wxAuiTabCtrl>(Tabs()))
      for (size_t i = 0; i < ctrl->GetPageCount(); ++i)
        if (ctrl->GetPage(i).caption == title) {
          strip = ctrl;
          const wxRect r = ctrl->GetPage(i).rect;
          return r.GetPosition() + wxPoint(r.width / 3, r.height / 2);
        }
    strip = nullptr;
    return wxDefaultPosition;
  }
};

TEST_F(ReachBrowser, TheBrowserTabOffersTheChartsReferences) {
  wxTreeCtrl* store = ExplorerTree("Datastore Attachment");
  ASSERT_NE(nullptr, store);
  OnNextDialog([](wxDialog& dlg) {
    SetField(dlg, 2069, "https://home.example/<stockcode>");  // Home Page
    SetField(dlg, 2076, "https://wiki.example/wiki/Almond");  // Wiki Page
    SetField(dlg, 2068, "https://ref.example/q?s=<stockcode>");  // Webref#1
    PressButton(dlg, wxID_OK);
  });
  const std::size_t dialogs = DialogsShown();
  RightClickPick(store, FindItem(store, wxString(kMarket) + "|ALM0"), "Configure OHLCvs Dataset...");
  Settle();
  ASSERT_EQ(dialogs + 1, DialogsShown()) << "the data set's dialog did not open";
  // a chart reads its data set's references as it opens: they are kept over a restart
  Restart();
  DrawHeadersGenerically();
  OpenFromWorkspace("ALM0 Daily");
  const std::size_t tabs = TabTitles().size();
  PressRibbon("Price Chart", "Home Page");
  ASSERT_TRUE(WaitFor([&] { return TabTitles().size() == tabs + 1; })) << "no browser tab opened";
  Settle();
  const wxString title = Tabs()->GetPageText(static_cast<size_t>(Tabs()->GetSelection()));
  auto* browser = dynamic_cast<CTabViewWebView2*>(activetabs::Current());
  ASSERT_NE(nullptr, browser) << "the tab shown is no browser tab";
  EXPECT_EQ(L"https://home.example/ALM0", browser->RequestedURL()) << "the chart's button fills the code as the tab does";
  wxAuiTabCtrl* strip = nullptr;
  const wxPoint at = TabPoint(title, strip);
  ASSERT_NE(nullptr, strip);
  const std::vector<wxString> items = PopupItems(strip, at);
  // the chart's references under their sites' names; one it has not, greyed (the set's dialog gives
  // references 3 and 4 addresses of its own where the set has none)
  for (const char* entry : {"home.example/<stockcode>", "wiki.example/wiki/Almond", "ref.example/q?s=<stockcode>",
                            "Webref #2 (disabled)", "Open in the Default Browser"})
    EXPECT_NE(items.end(), std::find(items.begin(), items.end(), wxString(entry))) << entry;
  // picked, a reference shows in the same tab, its code filled in
  const std::size_t errors = Errors().size();
  PickPopup(strip, at, "ref.example/q?s=<stockcode>");
  Settle();
  EXPECT_EQ(tabs + 1, TabTitles().size());
  EXPECT_EQ(L"https://ref.example/q?s=ALM0", browser->RequestedURL());
  PickPopup(strip, TabPoint(title, strip), "wiki.example/wiki/Almond");
  Settle();
  EXPECT_EQ(L"https://wiki.example/wiki/Almond", browser->RequestedURL());
  EXPECT_EQ(errors, Errors().size()) << "reported: " << (Errors().empty() ? std::string() : plat::to_utf8(Errors().back()));
}

// The references edited in the data set's dialog while its chart is open: the chart's own buttons
// open the new addresses at once, the stock code filled in, and the browser tab offers them.
class ReachBrowserLive : public ReachBrowser {};

TEST_F(ReachBrowserLive, AnOpenChartTakesTheEditedReferences) {
  OpenFromWorkspace("ALM0 Daily");
  ASSERT_TRUE(SelectTab("ALM0 Daily"));
  const std::size_t tabs = TabTitles().size();
  wxTreeCtrl* store = ExplorerTree("Datastore Attachment");
  ASSERT_NE(nullptr, store);
  OnNextDialog([](wxDialog& dlg) {
    SetField(dlg, 2069, "https://home.example/?s=<stockcode>");  // Home Page
    SetField(dlg, 2076, "https://wiki.example/wiki/<StockCode>");  // Wiki Page
    PressButton(dlg, wxID_OK);
  });
  const std::size_t dialogs = DialogsShown(), errors = Errors().size();
  RightClickPick(store, FindItem(store, wxString(kMarket) + "|ALM0"), "Configure OHLCvs Dataset...");
  Settle();
  ASSERT_EQ(dialogs + 1, DialogsShown()) << "the data set's dialog did not open";
  ASSERT_TRUE(SelectTab("ALM0 Daily"));
  PressRibbon("Price Chart", "Wiki Page");
  ASSERT_TRUE(WaitFor([&] { return TabTitles().size() == tabs + 1; })) << "no browser tab opened";
  Settle();
  auto* browser = dynamic_cast<CTabViewWebView2*>(activetabs::Current());
  ASSERT_NE(nullptr, browser) << "the tab shown is no browser tab";
  EXPECT_EQ(L"https://wiki.example/wiki/ALM0", browser->RequestedURL());
  const wxString title = Tabs()->GetPageText(static_cast<size_t>(Tabs()->GetSelection()));
  wxAuiTabCtrl* strip = nullptr;
  const wxPoint at = TabPoint(title, strip);
  ASSERT_NE(nullptr, strip);
  PickPopup(strip, at, "home.example/?s=<stockcode>");
  Settle();
  EXPECT_EQ(L"https://home.example/?s=ALM0", browser->RequestedURL());
  // the chart's Home Page: the address its dialog gave, the code filled in
  ASSERT_TRUE(SelectTab("ALM0 Daily"));
  PressRibbon("Price Chart", "Home Page");
  Settle();
  auto* shown = dynamic_cast<CTabViewWebView2*>(activetabs::Current());
  ASSERT_NE(nullptr, shown) << "the Home Page showed no browser tab";
  EXPECT_EQ(L"https://home.example/?s=ALM0", shown->RequestedURL());
  EXPECT_EQ(errors, Errors().size()) << "reported: " << (Errors().empty() ? std::string() : plat::to_utf8(Errors().back()));
}

}  // namespace
}  // namespace journey::reach_journey
