// Every workspace and chart dialog the program offers opens and closes, once with OK and once with
// Cancel: a table over the commands that open them, from the workspace explorer's items (the
// workspace, a folder, each kind of chart item) and the chart tabs' panes, and the ribbon.
#include "app/tests/journeys/journey.h"

#include <wx/listctrl.h>

#include "app/shell/mainframe.h"
#include "platform/text.h"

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
  bool newChart = false;  // OK needs a name and a data set first
  const char* pick = nullptr;  // a selection dialog: OK needs this item chosen first
  bool question = false;       // a question instead of a dialog: answered Yes, then No
  const char* tab = nullptr;   // a tab to open first (double-click on that workspace item)
  // An error the dialog reports by design as it opens (the module named), else none.
  const wchar_t* reports = nullptr;
};

constexpr const char* kStock = "SampleDatastore|Samplia (synthetic prices)|North Exchange (synthetic prices)|ESM0";

const Row kRows[] = {
    {"WorkspaceConfigure", Where::Workspace, "", "Configure..."},
    {"FolderConfigure", Where::NewFolder, "", "Configure..."},
    {"FolderNewOHLCvsChart", Where::NewFolder, "", "New OHLCvs Chart...", true},
    {"FolderNewPFChart", Where::NewFolder, "", "New P&F Chart...", true},
    {"FolderNewStockScanner", Where::NewFolder, "", "New Stock Scanner..."},
    {"ChartConfigure", Where::Workspace, "ALM0 Daily", "Configure OHLCvs Chart..."},
    {"PFChartConfigure", Where::Workspace, "ALM0 P&F", "Configure PFigure Chart..."},
    {"ScannerConfigure", Where::Workspace, "Above 50-day average", "Configure Scanner..."},
    {"PriceDividends", Where::PricePane, "", "Markups|Dividend Payments...", false,
     "SamplePortfolio|Sample Broker Account|Dividends"},
    {"PriceModelPositions", Where::PricePane, "", "Markups|Modelling Positions...", false,
     "SampleModelling|Sample Model Account"},
    {"PriceShades", Where::PricePane, "", "Markups|Shade Series...", false,
     "SampleDatastore|Samplia (synthetic prices)|Markups|Shades"},
    // first use: no model file chosen yet, so no accounts listed, which it says
    {"PriceModelTrade", Where::PricePane, "", "Modelling Trade...", false, nullptr, false, nullptr,
     L"CWSTradeCreateModelDlg::OnInitDialog"},
    {"PriceDeleteDrawings", Where::PricePane, "", "Delete all Drawing Items...", false, nullptr, true},
    {"IndicatorShades", Where::IndicatorPane, "", "Markups|Shade Series...", false,
     "SampleDatastore|Samplia (synthetic prices)|Markups|Shades"},
    {"IndicatorDividends", Where::IndicatorPane, "", "Markups|Dividend Payments...", false,
     "SamplePortfolio|Sample Broker Account|Dividends"},
    {"IndicatorModelPositions", Where::IndicatorPane, "", "Markups|Modelling Positions...", false,
     "SampleModelling|Sample Model Account"},
    {"IndicatorModelTrade", Where::IndicatorPane, "", "Modelling Trade...", false, nullptr, false, nullptr,
     L"CWSTradeCreateModelDlg::OnInitDialog"},
    {"IndicatorDeleteDrawings", Where::IndicatorPane, "", "Delete all Drawing Items...", false, nullptr, true},
};

class Dialogs : public Journey, public ::testing::WithParamInterface<Row> {
 protected:
  // A selection dialog: the store of the path clicked in its list, the item chosen in its tree.
  void PickInSelection(wxDialog& dlg, const wxString& path) {
    auto* stores = FindFirst<wxListCtrl>(&dlg);
    wxTreeCtrl* items = FindFirst<wxTreeCtrl>(&dlg);
    ASSERT_TRUE(stores && items) << "not a selection dialog: " << dlg.GetTitle();
    for (long i = 0; i < stores->GetItemCount(); ++i)
      if (stores->GetItemText(i) == path.BeforeFirst('|')) ClickListRow(stores, i);
    SelectItem(items, FindItem(items, path));
  }

  // Runs the row's command once; the dialog it opens is closed with the button of that id.
  void RunCommand(const Row& row, int button) {
    wxTreeCtrl* tree = ExplorerTree("Workspace Explorer");
    ASSERT_NE(nullptr, tree);
    const std::size_t before = DialogsShown();
    if (row.question) {
      AnswerNextQuestion(button == wxID_OK ? AskAnswer::Yes : AskAnswer::No);
    } else {
      OnNextDialog([this, button, &row](wxDialog& dlg) {
        // owned by a live window of the program: an owner passed untyped arrives as a wrong address
        wxWindow* parent = dlg.GetParent();
        EXPECT_TRUE(parent && wxGetTopLevelParent(parent) == static_cast<wxWindow*>(&Frame()))
            << row.menu << ": the dialog's parent is not a window of the main frame";
        if (button == wxID_OK && row.newChart) {
          SetField(dlg, 2004, "Journey chart");
          ChooseDataSet(dlg, 2005, kStock);
        }
        if (button == wxID_OK && row.pick) PickInSelection(dlg, row.pick);
        PressButton(dlg, button);
      });
    }
    const std::size_t asked = Questions().size();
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
    if (row.question) {
      EXPECT_EQ(asked + 1, Questions().size()) << row.menu << ": no question";
      EXPECT_EQ(before, DialogsShown());
    } else {
      EXPECT_EQ(before + (button == wxID_OK && row.newChart ? 2 : 1), DialogsShown()) << row.menu << ": no dialog opened";
    }
    // the program is still there, answers and reported nothing wrong
    EXPECT_TRUE(Frame().IsShown());
    EXPECT_TRUE(Settle());
    for (const std::wstring& e : Errors())
      EXPECT_TRUE(row.reports && e.find(row.reports) != std::wstring::npos)
          << row.menu << ": the program reported " << plat::to_utf8(e);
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
