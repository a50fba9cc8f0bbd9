// Tasks a new user tries, each ending as the user expects: a market of the data store posted to the
// scanner in front as its data set; the script in the editor run with "Run LOCAL" on the chart; a
// data set copied and pasted in the store's pane with the keys (Ctrl+C, Ctrl+V and their Insert
// forms).
#include <wx/listctrl.h>
#include <wx/propgrid/propgrid.h>

#include "app/tests/journeys/chartpixels.h"
#include "app/tests/journeys/journey.h"
#include "charts/controls/chartohlcctrl.h"
#include "platform/text.h"
#include "uicontrols/props/zypropertieswnd.h"

namespace journey::tasks_journey {
namespace {

constexpr const char* kScanner = "SampleWorkspace|Above 50-day average";
constexpr const char* kSouth = "SampleDatastore|Samplia (synthetic prices)|South Exchange (synthetic prices)";
constexpr const char* kScripts = "SampleScriptsmap|PythonScripts";
constexpr const char* kStock = "SampleDatastore|Samplia (synthetic prices)|North Exchange (synthetic prices)|ALM0";

std::string FirstOf(const std::vector<std::wstring>& lines) { return lines.empty() ? "" : plat::to_utf8(lines.front()); }

class Tasks : public Journey {
 protected:
  // The value the Properties pane shows in the row of that label; empty when there is none.
  wxString PropertyShown(const wxString& label) {
    auto* props = FindFirst<CZypropertiesWnd>(&Frame());
    if (!props || !props->GetGridCtrl()) return {};
    for (wxPropertyGridIterator it = props->GetGridCtrl()->GetIterator(wxPG_ITERATE_ALL); !it.AtEnd(); ++it)
      if ((*it)->GetLabel() == label) return (*it)->GetDisplayedString();
    return {};
  }

  // The price pane's plot as the screen shows it.
  wxImage PlotShot() {
    auto* pane = FindFirst<ChartOHLCCtrl>(ActiveTab());
    if (!pane) return wxImage();
    Settle();
    return WithoutScrollBars(Shot(pane));
  }
};

// With the scanner in front, "Post as Scan Dataset" on another market of the store makes it the
// scanner's data set: its properties show the market's path.
TEST_F(Tasks, AMarketPostedAsScanDatasetReachesTheScannerInFront) {
  wxTreeCtrl* ws = ExplorerTree("Workspace Explorer");
  ASSERT_NE(nullptr, ws);
  const wxTreeItemId scanner = FindItem(ws, kScanner);
  ASSERT_TRUE(scanner.IsOk());
  DoubleClick(ws, scanner);
  ASSERT_TRUE(WaitFor([&] { return ActiveTitle() == "Above 50-day average"; }, 10000)) << FirstOf(Errors());
  wxListCtrl* list = FindFirst<wxListCtrl>(ActiveTab());
  ASSERT_NE(nullptr, list);
  Click(list, wxPoint(list->GetClientSize().x / 2, list->GetClientSize().y - 4));
  ASSERT_TRUE(Settle());
  const wxString before = PropertyShown("Dataset Path");
  ASSERT_TRUE(before.Contains("North Exchange")) << before.utf8_string();

  wxTreeCtrl* store = ExplorerTree("Datastore Attachment");
  ASSERT_NE(nullptr, store);
  const wxTreeItemId south = FindItem(store, kSouth);
  ASSERT_TRUE(south.IsOk());
  RightClickPick(store, south, "Post as Scan Dataset");
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(Errors().empty()) << FirstOf(Errors());
  ASSERT_EQ("Above 50-day average", ActiveTitle());
  Click(list, wxPoint(list->GetClientSize().x / 2, list->GetClientSize().y - 4));
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(PropertyShown("Dataset Path").Contains("South Exchange"))
      << "the scanner's data set is still " << PropertyShown("Dataset Path").utf8_string();
}

// A script opened in the editor from the scripts pane and "Run LOCAL" pressed with the editor in
// front: the script runs as the chart's local advisor and its marks are on the chart.
TEST_F(Tasks, RunLocalWithTheEditorInFrontRunsItsScriptOnTheChart) {
  ASSERT_TRUE(SelectTab("ALM0 Daily"));
  ASSERT_TRUE(Settle());
  const wxImage plain = PlotShot();
  wxTreeCtrl* tree = ExplorerTree("Python Scripts Map Explorer");
  ASSERT_NE(nullptr, tree);
  RightClickPick(tree, FindItem(tree, wxString(kScripts) + "|CrossOver.pya"), "View Script");
  ASSERT_TRUE(WaitFor([&] { return ActiveTitle() == "CrossOver.pya"; }, 10000)) << FirstOf(Errors());
  ASSERT_TRUE(WaitFor([&] { return RibbonState("Price Chart", "Run LOCAL").enabled; }, 5000))
      << "Run LOCAL greyed with the editor in front";
  PressRibbon("Price Chart", "Run LOCAL");
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(Errors().empty()) << FirstOf(Errors());
  EXPECT_EQ("CrossOver.pya", ActiveTitle()) << "the editor left the front";
  ASSERT_TRUE(SelectTab("ALM0 Daily"));
  EXPECT_GT(PlotChanged(plain, PlotShot()), 2000) << "the script drew nothing on the chart";
}

// The frame's edit keys reach the store's pane with the focus: a data set copied, then pasted into
// another market, once with each pair of keys.
TEST_F(Tasks, TheEditKeysCopyAndPasteInTheStorePane) {
  wxTreeCtrl* store = ExplorerTree("Datastore Attachment");
  ASSERT_NE(nullptr, store);
  const struct {
    const char* name;
    int copy, copyMods, paste, pasteMods;
  } keys[] = {{"Ctrl+C, Ctrl+V", 'C', wxMOD_CONTROL, 'V', wxMOD_CONTROL},
              {"Ctrl+Insert, Shift+Insert", WXK_INSERT, wxMOD_CONTROL, WXK_INSERT, wxMOD_SHIFT}};
  for (const auto& k : keys) {
    SCOPED_TRACE(k.name);
    EmptyClipboard();
    SelectItem(store, FindItem(store, kStock));
    Key(store, k.copy, k.copyMods);
    const wxTreeItemId south = FindItem(store, kSouth);
    ASSERT_TRUE(south.IsOk());
    SelectItem(store, south);
    store->Expand(south);
    const size_t before = store->GetChildrenCount(south, false);
    Key(store, k.paste, k.pasteMods);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(Errors().empty()) << FirstOf(Errors());
    store->Expand(south);
    EXPECT_EQ(before + 1, store->GetChildrenCount(south, false)) << "nothing pasted into the market";
  }
}

}  // namespace
}  // namespace journey::tasks_journey
