// Where a user could lose work or be misled by one click: removing a whole data set from the store
// explorer asks first and names what goes; the point-and-figure chart's Tag and Notes buttons arm
// their tools instead of erasing the drawings; the workspace explorer asks before removing a chart;
// an indicator pane's New Flag and Splits act or are shown disabled; the portfolio list's Open and
// Closed filters filter it and an edit shows in it after OK.
#include <algorithm>
#include <regex>

#include <wx/listctrl.h>

#include "app/shell/mainframe.h"
#include "app/tests/journeys/journey.h"
#include "charts/controls/chartctrl.h"
#include "charts/controls/panes/pfigurepane.h"
#include "platform/text.h"

namespace journey::mend_journey {
namespace {

constexpr const char* kMarket = "SampleDatastore|Samplia (synthetic prices)|North Exchange (synthetic prices)";

// The live files of the test's folders whose name starts with `stem` (the store maps each set to
// one file); the pristine copy the homes are made from is left out.
std::vector<fs::path> FilesNamed(const fs::path& home, const std::string& stem) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(home.parent_path(), ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_directory(ec) && it->path().filename() == "pristine") {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file(ec) && it->path().filename().string().rfind(stem + ".", 0) == 0) out.push_back(it->path());
  }
  return out;
}

class Mend : public Journey {
 protected:
};

// "Remove" on a stock's OHLCv set: No and Cancel leave the tree and the set's file as they were;
// Yes removes both. The question names the set and how many bars it holds.
TEST_F(Mend, RemovingAWholeDataSetAsksFirstAndOnlyYesRemovesIt) {
  wxTreeCtrl* tree = ExplorerTree("Datastore Attachment");
  ASSERT_NE(nullptr, tree);
  const wxString stock = wxString(kMarket) + "|CAM0";
  ASSERT_TRUE(FindItem(tree, stock).IsOk());
  const std::vector<fs::path> files = FilesNamed(Home(), "CAM0");
  ASSERT_EQ(1u, files.size()) << "the sample store maps CAM0 to one file";
  for (AskAnswer keep : {AskAnswer::No, AskAnswer::Cancel}) {
    const std::size_t asked = Questions().size();
    AnswerNextQuestion(keep, L"CAM0");
    RightClickPick(tree, FindItem(tree, stock), "Remove");
    Settle();
    ASSERT_EQ(asked + 1, Questions().size()) << "no question before a whole set is removed";
    const std::wstring text = Questions().back().text;
    std::wsmatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::wregex(LR"(\"CAM0\" holding (\d+) bars)"))) << text;
    EXPECT_GT(std::stoi(m[1].str()), 100) << text;
    EXPECT_TRUE(FindItem(tree, stock).IsOk()) << "the set left the tree after " << static_cast<int>(keep);
    EXPECT_TRUE(fs::exists(files[0])) << "the set's file went after " << static_cast<int>(keep);
  }
  AnswerNextQuestion(AskAnswer::Yes, L"CAM0");
  RightClickPick(tree, FindItem(tree, stock), "Remove");
  Settle();
  EXPECT_TRUE(WaitFor([&] { return !fs::exists(files[0]); })) << "Yes kept the set's file";
  wxTreeItemId market = FindItem(tree, kMarket);
  ASSERT_TRUE(market.IsOk());
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = tree->GetFirstChild(market, cookie); c.IsOk(); c = tree->GetNextChild(market, cookie))
    EXPECT_NE("CAM0", tree->GetItemText(c)) << "Yes kept the set in the tree";
  EXPECT_TRUE(Errors().empty());
}

// The point-and-figure ribbon's Tag and Notes each arm their tool, as the price chart's Words menu
// does: no question (the Tag button used to offer to erase every drawing), and a drag on the boxes
// places the tool there; the chart around it stays as it was.
TEST_F(Mend, PointAndFigureTagAndNotesPlaceTheirTools) {
  wxTreeCtrl* tree = ExplorerTree("Workspace Explorer");
  ASSERT_NE(nullptr, tree);
  DoubleClick(tree, FindItem(tree, "SampleWorkspace|ALM0 P&F"));
  ASSERT_TRUE(WaitFor([&] { return ActiveTitle().Contains("ALM0 P&F") && FindFirst<ChartPFigureCtrl>(ActiveTab()); }));
  Settle();
  ChartPFigureCtrl* pane = FindFirst<ChartPFigureCtrl>(ActiveTab());
  const wxSize size = pane->GetClientSize();
  const struct {
    const char* button;
    wxPoint from, to;
  } rows[] = {
      {"Tag", wxPoint(size.x / 3, size.y / 3), wxPoint(size.x / 3 + 40, size.y / 3 + 30)},
      {"Notes", wxPoint(size.x * 2 / 3, size.y * 2 / 3), wxPoint(size.x * 2 / 3 + 60, size.y * 2 / 3 + 40)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.button);
    const wxImage before = Shot(pane);
    const std::size_t asked = Questions().size();
    PressRibbon("Point && Figure", r.button);
    Settle();
    EXPECT_EQ(asked, Questions().size()) << "the button asked a question";
    Drag(pane, r.from, r.to);
    Settle();
    const wxImage after = Shot(pane);
    ASSERT_TRUE(before.IsOk() && after.IsOk() && before.GetSize() == after.GetSize());
    // the tool and its label drawn, the chart itself unmoved: few pixels change, not the whole
    // plot (the scroll bars at the right and bottom come and go with the pointer: left out)
    int changed = 0;
    const int w = after.GetWidth() - 24, h = after.GetHeight() - 24;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (before.GetRed(x, y) != after.GetRed(x, y) || before.GetGreen(x, y) != after.GetGreen(x, y) ||
            before.GetBlue(x, y) != after.GetBlue(x, y))
          ++changed;
    EXPECT_GT(changed, 100) << "nothing was placed";
    EXPECT_LT(changed, w * h / 20) << "the chart itself changed";
  }
  EXPECT_TRUE(Errors().empty());
}

// The workspace explorer's removals: a suite of their own (a restart in it).
class MendExplorer : public Mend {};

// The labels of an item's children, in the tree's order.
std::vector<wxString> ChildLabels(wxTreeCtrl* tree, const wxTreeItemId& item) {
  std::vector<wxString> out;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = tree->GetFirstChild(item, cookie); c.IsOk(); c = tree->GetNextChild(item, cookie))
    out.push_back(tree->GetItemText(c));
  return out;
}

bool Holds(const std::vector<wxString>& labels, const wxString& label) {
  return std::find(labels.begin(), labels.end(), label) != labels.end();
}

// "Remove" in the workspace explorer asks first for a chart item, naming it; No and Cancel keep it
// (in the tree and after a save and a restart), Yes removes it. (Folders and the other kinds ask
// the same; the workspace tests show them.)
TEST_F(MendExplorer, RemovingAWorkspaceItemOrFolderAsksFirstNamingIt) {
  wxTreeCtrl* tree = ExplorerTree("Workspace Explorer");
  ASSERT_NE(nullptr, tree);
  const struct {
    const char* label;
    const wchar_t* asks;
  } rows[] = {
      {"ALM0 P&F", L"the item \"ALM0 P&F\""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.label);
    for (AskAnswer keep : {AskAnswer::No, AskAnswer::Cancel}) {
      const std::size_t asked = Questions().size();
      AnswerNextQuestion(keep, r.asks);
      RightClickPick(tree, FindItem(tree, wxString("SampleWorkspace|") + r.label), "Remove");
      Settle();
      ASSERT_EQ(asked + 1, Questions().size()) << "removed without a question";
      EXPECT_EQ(r.label, wxString(Questions().back().caption));
      EXPECT_TRUE(Holds(ChildLabels(tree, tree->GetRootItem()), r.label)) << "gone after " << static_cast<int>(keep);
    }
  }
  EXPECT_TRUE(Errors().empty());
  Restart(AskAnswer::Yes);
  tree = ExplorerTree("Workspace Explorer");
  ASSERT_NE(nullptr, tree);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.label);
    ASSERT_TRUE(FindItem(tree, wxString("SampleWorkspace|") + r.label).IsOk()) << "lost across the restart";
    AnswerNextQuestion(AskAnswer::Yes, r.asks);
    RightClickPick(tree, FindItem(tree, wxString("SampleWorkspace|") + r.label), "Remove");
    Settle();
    EXPECT_FALSE(Holds(ChildLabels(tree, FindItem(tree, "SampleWorkspace")), r.label)) << "Yes kept it";
  }
}

// An indicator pane's markups commands and the portfolio's list: a suite of their own, so that
// each suite stays short.
class MendPanes : public Mend {};

// Pixels that differ between two pictures of one window, the pane's edges left out.
int Changed(const wxImage& a, const wxImage& b) {
  const wxImage x = WithoutScrollBars(a), y = WithoutScrollBars(b);
  if (!x.IsOk() || !y.IsOk() || x.GetSize() != y.GetSize()) return -1;
  int n = 0;
  for (int r = 0; r < x.GetHeight(); ++r)
    for (int c = 0; c < x.GetWidth(); ++c)
      if (x.GetRed(c, r) != y.GetRed(c, r) || x.GetGreen(c, r) != y.GetGreen(c, r) || x.GetBlue(c, r) != y.GetBlue(c, r))
        ++n;
  return n;
}

// An indicator pane's "Markups|New Flag" starts the flag lines on that pane: a drag draws them
// there and nothing else of the chart moves. "Markups|Splits" is offered only where the chart's
// set holds splits (the sample stock has none), never as a live item that does nothing.
TEST_F(MendPanes, AnIndicatorPanesNewFlagDrawsFlagLinesAndSplitsIsOfferedOnlyWithSplits) {
  ASSERT_TRUE(SelectTab("ALM0 Daily"));
  Settle();
  ChartCtrl* rsi = nullptr;
  for (ChartCtrl* p : FindAll<ChartCtrl>(ActiveTab()))
    if (p->GetUniqueTag() == L"RSI") rsi = p;
  ASSERT_NE(nullptr, rsi) << "the sample chart has an RSI pane";
  const wxSize size = rsi->GetClientSize();
  // a right click on the plot itself, clear of the line, the labels and the axes
  wxPoint at(-1, -1);
  const wxImage ground = Shot(rsi);
  auto notWhite = [](unsigned char r, unsigned char g, unsigned char b) { return r < 250 || g < 250 || b < 250; };
  for (int y = size.y / 3; y < size.y - 40 && at.x < 0; y += 3)
    for (int x = size.x / 4; x < size.x - 60 && at.x < 0; x += 3)
      if (CountPixels(ground, wxRect(x - 6, y - 6, 13, 13), notWhite) == 0) at = wxPoint(x, y);
  ASSERT_GE(at.x, 0) << "no quiet point on the pane";
  const std::vector<wxString> offered = PopupItems(rsi, at);
  EXPECT_TRUE(Holds(offered, "Markups|Splits (disabled)")) << "Splits is offered with nothing to act on";
  EXPECT_TRUE(Holds(offered, "Markups|New Flag"));
  const wxImage before = Shot(rsi);
  PickPopup(rsi, at, "Markups|New Flag");
  Settle();
  Drag(rsi, wxPoint(size.x / 3, size.y / 3), wxPoint(size.x / 2, size.y * 2 / 3));
  Settle();
  const wxImage after = Shot(rsi);
  const int changed = Changed(before, after);
  EXPECT_GT(changed, 40) << "New Flag drew nothing";
  EXPECT_LT(changed, size.x * size.y / 10) << "the pane itself changed";
  EXPECT_TRUE(Errors().empty());
}

// The sample portfolio's transactions list: a buy of 1000 of which 600 are sold (open), a buy of 500
// (open) and the sell of 600, wholly matched (closed). The ribbon's Open and Closed filters show
// only the positions they name; an edit saved in the contract dialog shows in the list after OK.
TEST_F(MendPanes, PortfolioFiltersFilterTheListAndAnEditShowsAfterOK) {
  wxTreeCtrl* tree = ExplorerTree("Portfolio Attachment");
  ASSERT_NE(nullptr, tree);
  const wxString tx = "SamplePortfolio|Sample Broker Account|Transactions";
  ASSERT_TRUE(FindItem(tree, tx).IsOk());
  RightClickPick(tree, FindItem(tree, tx), "View Transactions");
  wxListCtrl* list = nullptr;
  ASSERT_TRUE(WaitFor([&] { return ActiveTab() && (list = FindFirst<wxListCtrl>(ActiveTab())) != nullptr; }));
  Settle();
  auto types = [&] {
    std::vector<wxString> out;
    for (long i = 0; i < list->GetItemCount(); ++i) out.push_back(list->GetItemText(i, 3));
    return out;
  };
  ASSERT_EQ((std::vector<wxString>{"Buy", "Buy", "Sell"}), types());
  const struct {
    const char* press;
    std::vector<wxString> shown;
  } steps[] = {
      {"Open", {"Sell"}},              // open off: the matched sell only
      {"Closed", {}},                  // both off: nothing
      {"Open", {"Buy", "Buy"}},        // open on: the two buys still holding shares
      {"Closed", {"Buy", "Buy", "Sell"}},
  };
  for (const auto& st : steps) {
    PressRibbon("Portfolio", st.press);
    Settle();
    std::vector<wxString> got = types();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(st.shown, got) << "after " << st.press;
  }

  // the first contract, as the pane lists it, edited through its dialog
  wxTreeItemIdValue cookie;
  tree->Expand(FindItem(tree, tx));  // its expander clicked
  Settle();
  const wxTreeItemId year = tree->GetFirstChild(FindItem(tree, tx), cookie);
  ASSERT_TRUE(year.IsOk());
  const wxTreeItemId yearItem = FindItem(tree, tx + "|" + tree->GetItemText(year));
  tree->Expand(yearItem);  // its expander clicked
  Settle();
  const wxTreeItemId contract = tree->GetFirstChild(yearItem, cookie);
  ASSERT_TRUE(contract.IsOk());
  OnNextDialog([](wxDialog& dlg) {
    SetField(dlg, 2066, "Edited Holdings Ltd");  // the stock name
    PressButton(dlg, 2020);                      // Save
    PressButton(dlg, wxID_OK);
  });
  RightClickPick(tree, contract, "Contract Edit...");
  EXPECT_TRUE(WaitFor([&] {
    for (long i = 0; i < list->GetItemCount(); ++i)
      if (list->GetItemText(i, 10) == "Edited Holdings Ltd") return true;
    return false;
  }, 5000)) << "the list still shows the values from before the edit";
  EXPECT_TRUE(Errors().empty());
}

}  // namespace
}  // namespace journey::mend_journey
