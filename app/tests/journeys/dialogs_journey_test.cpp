// Every workspace and chart dialog the program offers opens and closes, once with OK and once with
// Cancel: a table over the commands that open them, from the workspace explorer's items (the
// workspace, a folder, each kind of chart item) and the chart tabs' panes, and the ribbon.
#include "app/tests/journeys/journey.h"

#include "app/shell/mainframe.h"

#include "charts/controls/chartohlcctrl.h"
#include "charts/controls/panes/indicatorctrl.h"

namespace journey {
namespace {

enum class Where {
  Workspace,   // an item of the workspace explorer (path below the workspace)
  NewFolder,   // a folder the journey makes first with "New Folder" on the workspace
  PricePane,   // the price pane of the sample's chart tab
  IndicatorPane,  // its indicator pane
  Ribbon,      // a ribbon button (item = page; menu = caption) once the tab of `tab` is active
};

struct Row {
  const char* name;
  Where where;
  const char* item;  // tree path below the workspace, or the ribbon page
  const char* menu;  // the popup's item or the ribbon button
  const char* tab = nullptr;  // a tab to open first (double-click on that workspace item)
};

const Row kRows[] = {
    {"WorkspaceConfigure", Where::Workspace, "", "Configure..."},
    {"FolderConfigure", Where::NewFolder, "", "Configure..."},
    {"FolderNewOHLCvsChart", Where::NewFolder, "", "New OHLCvs Chart..."},
    {"FolderNewPFChart", Where::NewFolder, "", "New P&F Chart..."},
    {"FolderNewStockScanner", Where::NewFolder, "", "New Stock Scanner..."},
    {"ChartConfigure", Where::Workspace, "ALM0 Daily", "Configure OHLCvs Chart..."},
    {"PFChartConfigure", Where::Workspace, "ALM0 P&F", "Configure PFigure Chart..."},
    {"ScannerConfigure", Where::Workspace, "Above 50-day average", "Configure Scanner..."},
};

class Dialogs : public Journey, public ::testing::WithParamInterface<Row> {
 protected:
  // Runs the row's command once; the dialog it opens is closed with the button of that id.
  void RunCommand(const Row& row, int button) {
    wxTreeCtrl* tree = ExplorerTree("Workspace Explorer");
    ASSERT_NE(nullptr, tree);
    const std::size_t before = DialogsShown();
    OnNextDialog([button](wxDialog& dlg) { PressButton(dlg, button); });
    switch (row.where) {
      case Where::Workspace:
      case Where::NewFolder: {
        const wxString path = wxString("SampleWorkspace") + (*row.item ? "|" : "") + row.item;
        const wxTreeItemId item = row.where == Where::NewFolder ? FindItem(tree, "SampleWorkspace|Folder") : FindItem(tree, path);
        ASSERT_TRUE(item.IsOk());
        RightClickPick(tree, item, row.menu);
        break;
      }
      case Where::PricePane:
      case Where::IndicatorPane: {
        wxWindow* pane = row.where == Where::PricePane ? static_cast<wxWindow*>(FindFirst<ChartOHLCCtrl>(ActiveTab()))
                                                       : static_cast<wxWindow*>(FindFirst<IndicatorCtrl>(ActiveTab()));
        ASSERT_NE(nullptr, pane);
        PickPopup(pane, wxPoint(pane->GetSize().x / 2, pane->GetSize().y / 2), row.menu);
        break;
      }
      case Where::Ribbon: PressRibbon(row.item, row.menu); break;
    }
    EXPECT_EQ(before + 1, DialogsShown()) << row.menu << ": no dialog opened";
    // the program is still there and answers
    EXPECT_TRUE(Frame().IsShown());
    EXPECT_TRUE(Settle());
  }
};

TEST_P(Dialogs, OpenAndCloseWithOKAndWithCancel) {
  const Row& row = GetParam();
  wxTreeCtrl* tree = ExplorerTree("Workspace Explorer");
  ASSERT_NE(nullptr, tree);
  if (row.where == Where::NewFolder) {
    RightClickPick(tree, FindItem(tree, "SampleWorkspace"), "New Folder");
    ASSERT_TRUE(FindItem(tree, "SampleWorkspace|Folder").IsOk());
  }
  if (row.tab) {
    DoubleClick(tree, FindItem(tree, wxString("SampleWorkspace|") + row.tab));
    ASSERT_TRUE(WaitFor([&] { return ActiveTab() && Tabs()->GetPageText(Tabs()->GetSelection()) == row.tab; }))
        << "the tab of " << row.tab << " did not open";
  }
  for (int button : {wxID_CANCEL, wxID_OK}) {
    SCOPED_TRACE(button == wxID_OK ? "OK" : "Cancel");
    RunCommand(row, button);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Journey, Dialogs, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace journey
