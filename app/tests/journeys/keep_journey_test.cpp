// What a user keeps: the tabs open at a save come back at the next start in their order with the
// same one in front, and the exit asks "Save workspace changes?" exactly when there is something
// unsaved.
#include <algorithm>
#include <functional>
#include <vector>

#include <wx/aui/auibook.h>
#include <wx/textctrl.h>

#include "app/shell/mainframe.h"
#include "app/tests/journeys/journey.h"

namespace journey {
namespace {

constexpr const wchar_t* kSaveQuestion = L"Save workspace changes?";
constexpr UINT kBarSizeBox = 32902;
constexpr const char* kStore = "SampleDatastore|Samplia (synthetic prices)|North Exchange (synthetic prices)";

class Keep : public Journey {
 protected:
  // An item of the sample workspace opened as the user opens it: a double click in the explorer.
  void Open(const wxString& item, const wxString& title) {
    wxTreeCtrl* tree = ExplorerTree("Workspace Explorer");
    ASSERT_NE(nullptr, tree);
    const wxTreeItemId at = FindItem(tree, "SampleWorkspace|" + item);
    ASSERT_TRUE(at.IsOk());
    DoubleClick(tree, at);
    ASSERT_TRUE(WaitFor([&] { return ShownTitle().Contains(title); })) << "the tab of " << item << " did not open";
    Settle();
  }

  // A stock's data grid opened from the store explorer as the user opens it; the new tab's title.
  wxString OpenGrid(const wxString& stock) {
    wxTreeCtrl* tree = ExplorerTree("Datastore Attachment");
    const wxTreeItemId at = tree ? FindItem(tree, wxString(kStore) + "|" + stock) : wxTreeItemId();
    if (!at.IsOk()) {
      ADD_FAILURE() << "no " << stock.utf8_string() << " in the store explorer";
      return {};
    }
    const std::size_t count = TabTitles().size();
    DoubleClick(tree, at);
    if (!WaitFor([&] { return TabTitles().size() == count + 1; })) ADD_FAILURE() << "the data grid did not open";
    Settle();
    return ShownTitle();
  }

  wxString ShownTitle() {
    const int at = Tabs()->GetSelection();
    return at == wxNOT_FOUND ? wxString() : Tabs()->GetPageText(static_cast<size_t>(at));
  }

  // A tab closed with its own button, as the user closes it.
  void CloseTab(const wxString& title) {
    Settle();
    const std::size_t count = TabTitles().size();
    for (wxAuiTabCtrl* ctrl : FindAll<wxAuiTabCtrl>(Tabs()))
      for (size_t i = 0; i < ctrl->GetPageCount(); ++i) {
        const wxAuiNotebookPage& page = ctrl->GetPage(i);
        if (page.caption != title) continue;
        const int y = page.rect.y + page.rect.height / 2;
        for (int x = page.rect.GetRight(); x >= page.rect.x; --x) {
          wxAuiTabContainerButton* button = nullptr;
          if (ctrl->ButtonHitTest(x, y, &button) && button && button->id == wxAUI_BUTTON_CLOSE) {
            Click(ctrl, wxPoint(x, y));
            ASSERT_TRUE(WaitFor([&] { return TabTitles().size() + 1 == count; })) << "the tab did not close";
            Settle();
            return;
          }
        }
      }
    ADD_FAILURE() << "no close button on the tab " << title.utf8_string();
  }

  // How often the exit's save question was asked so far.
  std::size_t SaveQuestions() const {
    return static_cast<std::size_t>(std::count_if(Questions().begin(), Questions().end(),
                                                  [](const Question& q) { return q.text == kSaveQuestion; }));
  }

  // The bar size typed into the ribbon's box and entered.
  void TypeBarSize(const wxString& size) {
    wxTextCtrl* box = Frame().RibbonEdit(kBarSizeBox);
    ASSERT_NE(nullptr, box);
    ASSERT_TRUE(box->IsShownOnScreen() && box->IsEnabled()) << "the Bar Size box is not offered";
    box->SetFocus();
    box->SelectAll();
    box->WriteText(size);
    Key(box, WXK_RETURN);
    Settle();
  }
};

// File > Save Workspace, then Exit: the next start shows the same tabs (charts and a data grid) in
// the same order with the same tab in front (not the last opened one).
TEST_F(Keep, SaveThenExitBringsTheTabsBack) {
  ASSERT_EQ(std::vector<wxString>{"ALM0 Daily"}, TabTitles());
  Open("ALM0 P&F", "P&F");
  ASSERT_FALSE(OpenGrid("ALM0").empty());
  ASSERT_TRUE(SelectTab(TabTitles().at(1)));
  Settle();
  const std::vector<wxString> tabs = TabTitles();
  const wxString front = ShownTitle();
  ASSERT_EQ(3u, tabs.size());
  PressRibbon("File", "Save Workspace");
  Settle();
  const std::size_t asked = SaveQuestions();
  Restart(AskAnswer::No);
  EXPECT_EQ(asked, SaveQuestions()) << "the exit after a save asked to save";
  EXPECT_TRUE(WaitFor([&] { return TabTitles() == tabs; }));
  EXPECT_EQ(tabs, TabTitles());
  EXPECT_TRUE(WaitFor([&] { return ShownTitle() == front; }));
  EXPECT_EQ(front, ShownTitle());

  // and the exit's Yes records the same: a tab closed, the first brought to the front
  ASSERT_TRUE(SelectTab(tabs.at(2)));
  CloseTab(tabs.at(2));
  ASSERT_TRUE(SelectTab(tabs.at(0)));
  Settle();
  Restart(AskAnswer::Yes);
  EXPECT_EQ(asked + 1, SaveQuestions());
  const std::vector<wxString> two(tabs.begin(), tabs.begin() + 2);
  EXPECT_TRUE(WaitFor([&] { return TabTitles() == two && ShownTitle() == tabs.at(0); }));
  EXPECT_EQ(two, TabTitles());
  EXPECT_EQ(tabs.at(0), ShownTitle());
}

// Start then Exit: nothing to save, no question. One change of each kind: the question (answered
// No, so the next start is on the file as it was). A change saved: no question.
TEST_F(Keep, TheExitAsksOnlyWhenSomethingIsUnsaved) {
  Restart(AskAnswer::No);
  EXPECT_EQ(0u, SaveQuestions()) << "asked after a start and nothing done";
  EXPECT_EQ(std::vector<wxString>{"ALM0 Daily"}, TabTitles());

  struct Change {
    const char* what;
    std::function<void()> make;
  };
  const std::vector<Change> changes = {
      {"a bar size typed in the ribbon", [&] { TypeBarSize("13"); }},
      {"a pane added", [&] { PressRibbonMenu("Price Chart", "Add Chart", "MACD"); }},
      {"a tab opened", [&] { Open("ALM0 P&F", "P&F"); }},
      {"the only tab closed", [&] { CloseTab("ALM0 Daily"); }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(std::vector<wxString>{"ALM0 Daily"}, TabTitles());
    const std::size_t before = SaveQuestions();
    c.make();
    Settle();
    Restart(AskAnswer::No);
    EXPECT_EQ(before + 1, SaveQuestions());
  }

  // another tab brought to the front is a change too; once saved, the exit asks nothing
  Open("ALM0 P&F", "P&F");
  PressRibbon("File", "Save Workspace");
  ASSERT_TRUE(SelectTab("ALM0 Daily"));
  Settle();
  std::size_t before = SaveQuestions();
  Restart(AskAnswer::No);
  EXPECT_EQ(before + 1, SaveQuestions()) << "the tab in front changed without a question";
  EXPECT_TRUE(WaitFor([&] { return ShownTitle().Contains("P&F"); }));

  ASSERT_TRUE(SelectTab("ALM0 Daily"));
  TypeBarSize("11");
  PressRibbon("File", "Save Workspace");
  before = SaveQuestions();
  Restart(AskAnswer::Yes);
  EXPECT_EQ(before, SaveQuestions()) << "asked after a save";
}

}  // namespace
}  // namespace journey
