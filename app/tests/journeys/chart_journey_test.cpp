// A chart of any stock of the sample store, opened in each of the three ways a user has: "Post as
// Chart" on the stock in the data-store explorer (the active price chart takes it), the stock
// dragged from that explorer onto a chart tab, and "New OHLCvs Chart..." in a workspace folder (a
// new chart item with a tab of its own). Each time the chart shows candles, and the workspace saved
// on disk holds the stock.
#include <fstream>
#include <iterator>

#include "app/shell/mainframe.h"
#include "app/tests/journeys/chartpixels.h"
#include "app/tests/journeys/journey.h"
#include "charts/controls/chartohlcctrl.h"
#include "charts/controls/graphlegend.h"

namespace journey::chart_journey {
namespace {

constexpr const char* kStore = "SampleDatastore|Samplia (synthetic prices)|North Exchange (synthetic prices)";
constexpr const char* kStock = "CAM0";

// The workspace file as text (its names and paths are stored as UTF-16LE).
std::wstring WorkspaceText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::wstring text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
  return text;
}

class Charts : public Journey {
 protected:
  ChartOHLCCtrl* PricePane() { return FindFirst<ChartOHLCCtrl>(ActiveTab()); }
  GraphLegend* Legend() { return FindFirst<GraphLegend>(ActiveTab()); }

  // Red candle pixels in the price pane as the screen shows it.
  int Candles() {
    ChartOHLCCtrl* pane = PricePane();
    if (!pane) return 0;
    const wxImage img = Shot(pane);
    return CountPixels(img, wxRect(img.GetSize()), Red);
  }

  wxTreeCtrl* StoreTree() { return ExplorerTree("Datastore Attachment"); }
  wxTreeItemId Stock(wxTreeCtrl* tree) { return FindItem(tree, wxString(kStore) + "|" + kStock); }

  // The active chart charts the stock: its header changed, candles show, and the workspace saved
  // from the ribbon names the stock.
  void ExpectChartOfTheStock(const wxImage& headerBefore) {
    ASSERT_NE(nullptr, Legend());
    EXPECT_TRUE(WaitFor([&] {
      const wxImage now = Shot(Legend());
      return now.IsOk() && headerBefore.IsOk() && now.GetSize() == headerBefore.GetSize() &&
             memcmp(now.GetData(), headerBefore.GetData(), now.GetWidth() * now.GetHeight() * 3) != 0;
    }, 10000)) << "the chart's header did not change: the chart does not show " << kStock;
    EXPECT_GT(Candles(), 100) << "no candles in the price pane";
    EXPECT_TRUE(Errors().empty()) << "the program reported an error";
    PressRibbon("File", "Save Workspace");
    EXPECT_NE(std::wstring::npos, WorkspaceText(Workspace()).find(L"CAM0")) << "the saved workspace does not hold the stock";
  }
};

TEST_F(Charts, PostAsChartOnAStockChartsItInTheActiveTab) {
  ASSERT_EQ(std::vector<wxString>{"ALM0 Daily"}, TabTitles());
  ASSERT_GT(Candles(), 100) << "the sample's chart shows no candles";
  ASSERT_EQ(std::wstring::npos, WorkspaceText(Workspace()).find(L"CAM0"));
  const wxImage header = Shot(Legend());
  wxTreeCtrl* tree = StoreTree();
  ASSERT_NE(nullptr, tree);
  RightClickPick(tree, Stock(tree), "Post as Chart OHLCvs Dataset");
  ExpectChartOfTheStock(header);
}

TEST_F(Charts, AStockDraggedOntoAChartTabIsCharted) {
  ASSERT_EQ(std::vector<wxString>{"ALM0 Daily"}, TabTitles());
  const wxImage header = Shot(Legend());
  wxTreeCtrl* tree = StoreTree();
  ASSERT_NE(nullptr, tree);
  const wxTreeItemId stock = Stock(tree);
  ASSERT_TRUE(stock.IsOk());
  ChartOHLCCtrl* pane = PricePane();
  ASSERT_NE(nullptr, pane);
  ASSERT_TRUE(DragItemTo(tree, stock, pane, wxPoint(pane->GetSize().x / 2, pane->GetSize().y / 2)));
  ExpectChartOfTheStock(header);
}

TEST_F(Charts, NewOHLCvsChartInAFolderMakesAChartItemWithItsTab) {
  wxTreeCtrl* tree = ExplorerTree("Workspace Explorer");
  ASSERT_NE(nullptr, tree);
  RightClickPick(tree, FindItem(tree, "SampleWorkspace"), "New Folder");
  const wxTreeItemId folder = FindItem(tree, "SampleWorkspace|Folder");
  ASSERT_TRUE(folder.IsOk());
  // the chart dialog: a name, the data set chosen in the selection dialog, OK
  OnNextDialog([this](wxDialog& dlg) {
    SetField(dlg, 2004, "CAM0 Daily");
    ChooseDataSet(dlg, 2005, wxString(kStore) + "|" + kStock);  // "..." beside the primary data set
    PressButton(dlg, wxID_OK);
  });
  RightClickPick(tree, folder, "New OHLCvs Chart...");
  EXPECT_EQ(2u, DialogsShown());
  const wxTreeItemId chart = FindItem(tree, "SampleWorkspace|Folder|CAM0 Daily");
  ASSERT_TRUE(chart.IsOk()) << "no chart item in the folder";
  DoubleClick(tree, chart);
  ASSERT_TRUE(WaitFor([&] { return ActiveTab() && Tabs()->GetPageText(Tabs()->GetSelection()) == "CAM0 Daily"; }))
      << "the new chart's tab did not open";
  EXPECT_TRUE(WaitFor([&] { return Candles() > 100; }, 10000)) << "no candles in the new chart";
  // kept by the workspace: there again after Exit (saved) and a new start
  Restart(AskAnswer::Yes);
  tree = ExplorerTree("Workspace Explorer");
  ASSERT_NE(nullptr, tree);
  EXPECT_TRUE(FindItem(tree, "SampleWorkspace|Folder|CAM0 Daily").IsOk());
  EXPECT_NE(std::wstring::npos, WorkspaceText(Workspace()).find(L"CAM0"));
}

}  // namespace
}  // namespace journey::chart_journey
