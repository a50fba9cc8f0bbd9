// What a user runs: the sample scanner opened from the workspace explorer, run to its end, and its
// results opening charts.
#include <wx/listctrl.h>

#include <algorithm>

#include "app/shell/mainframe.h"
#include "app/shell/outputwnd.h"
#include "app/tests/journeys/journey.h"
#include "platform/text.h"

namespace journey {
namespace {

constexpr const char* kScanner = "Above 50-day average";

std::string FirstOf(const std::vector<std::wstring>& lines) { return lines.empty() ? "" : plat::to_utf8(lines.front()); }

class Scripts : public Journey {
 protected:
  wxString ActiveTitle() {
    const int i = Tabs()->GetSelection();
    return i == wxNOT_FOUND ? wxString() : Tabs()->GetPageText(static_cast<size_t>(i));
  }

  // The sample scanner opened by a double-click in the workspace explorer: its result list.
  wxListCtrl* OpenScanner() {
    wxTreeCtrl* tree = ExplorerTree("Workspace Explorer");
    if (!tree) return nullptr;
    const wxTreeItemId item = FindItem(tree, wxString("SampleWorkspace|") + kScanner);
    if (!item.IsOk()) return nullptr;
    DoubleClick(tree, item);
    if (!WaitFor([&] { return ActiveTitle() == kScanner; }, 10000)) {
      ADD_FAILURE() << "the scanner's tab did not open: " << FirstOf(Errors());
      return nullptr;
    }
    return FindFirst<wxListCtrl>(ActiveTab());
  }
};

TEST_F(Scripts, TheSampleScannerRunsToItsEndAndAResultOpensItsChart) {
  wxListCtrl* list = OpenScanner();
  ASSERT_NE(nullptr, list);
  EXPECT_TRUE(Errors().empty()) << FirstOf(Errors());
  ASSERT_TRUE(RibbonState("Scan", "Run Auto").enabled);
  PressRibbon("Scan", "Run Auto");
  // at its end the run stops by itself and has nothing left to run
  ASSERT_TRUE(WaitFor([&] {
    const RibbonButtonState auto_ = RibbonState("Scan", "Run Auto");
    return !auto_.checked && !auto_.enabled;
  }, 60000)) << "the scan did not come to its end";
  EXPECT_TRUE(Errors().empty()) << FirstOf(Errors());
  ASSERT_GT(list->GetItemCount(), 0) << "the scan listed no stock";
  const wxString code = list->GetItemText(0, 0);
  ASSERT_FALSE(code.empty());
  // a double-click on the row opens that stock's chart
  wxRect rect;
  ASSERT_TRUE(list->GetItemRect(0, rect));
  wxPoint local;
  wxWindow* row = WindowAt(list, wxPoint(rect.x + std::min(rect.width / 2, 20), rect.y + rect.height / 2), &local);
  const std::size_t tabs = TabTitles().size();
  DoubleClickAt(row, local);
  ASSERT_TRUE(WaitFor([&] { return TabTitles().size() > tabs && ActiveTitle().Contains(code); }, 10000))
      << "no chart of " << code << " opened; the active tab is " << ActiveTitle();
  EXPECT_TRUE(Errors().empty()) << FirstOf(Errors());
}

}  // namespace
}  // namespace journey
