// Every workspace and chart dialog the program offers opens and closes, once with OK and once with
// Cancel: a table over the commands that open them, from the workspace explorer's items (the
// workspace, a folder, each kind of chart item) and the chart tabs' panes, and the ribbon.
#include "app/tests/journeys/journey.h"

#include <wx/listctrl.h>

#include <algorithm>
#include <fstream>

#include "app/shell/mainframe.h"
#include "platform/text.h"

#include "charts/controls/chartohlcctrl.h"
#include "charts/controls/panes/indicatorctrl.h"

namespace journey::dialogs_journey {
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
    {"PriceModelTrade", Where::PricePane, "", "Modelling Trade..."},
    {"PriceDeleteDrawings", Where::PricePane, "", "Delete all Drawing Items...", false, nullptr, true},
    {"IndicatorShades", Where::IndicatorPane, "", "Markups|Shade Series...", false,
     "SampleDatastore|Samplia (synthetic prices)|Markups|Shades"},
    {"IndicatorDividends", Where::IndicatorPane, "", "Markups|Dividend Payments...", false,
     "SamplePortfolio|Sample Broker Account|Dividends"},
    {"IndicatorModelPositions", Where::IndicatorPane, "", "Markups|Modelling Positions...", false,
     "SampleModelling|Sample Model Account"},
    {"IndicatorModelTrade", Where::IndicatorPane, "", "Modelling Trade..."},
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

// --- lists that dialogs fill as they open -----------------------------------------------------------

constexpr const char* kStorePane = "Datastore Attachment";
constexpr const char* kFolioPane = "Portfolio Attachment";
constexpr const char* kNorth = "SampleDatastore|Samplia (synthetic prices)|North Exchange (synthetic prices)";
constexpr const char* kMarkups = "SampleDatastore|Samplia (synthetic prices)|Markups";
constexpr const char* kTransactions = "SamplePortfolio|Sample Broker Account|Transactions";

struct ListRow {
  const char* what;
  const char* pane;
  std::string item;      // a last part "*" is the first item below the folder before it
  const char* menu;
  const char* inner;     // a button of the dialog that opens the dialog with the list, or null
  long rows;             // at least this many rows
  const char* shot = nullptr;  // a picture kept under this name (VANTELO_JOURNEY_SHOTS)
};

const ListRow kListRows[] = {
    {"the market's AI addresses", kStorePane, kNorth, "Manage Ai URL's...", nullptr, 6, "ai-addresses-list"},
    {"a data set's AI addresses", kStorePane, std::string(kNorth) + "|ALM0", "Manage Ai URL's...", nullptr, 6},
    {"the period update's parsers", kStorePane, std::string(kNorth) + "|ALM0", "OHLCvs Dataset Period Update...",
     "Manage...", 7},
    {"the web update's parsers", kStorePane, std::string(kNorth) + "|ALM0", "OHLCvs Dataset Web Update...", "Manage...", 6},
    {"the bulk update's parsers", kStorePane, kNorth, "Bulk OHLCvs Update...", "Manage...", 7},
    {"the events", kStorePane, std::string(kMarkups) + "|Events", "Edit Eventset...", nullptr, 1},
    {"the time lines", kStorePane, std::string(kMarkups) + "|Times", "Edit Timeset...", nullptr, 1},
    {"the shades", kStorePane, std::string(kMarkups) + "|Shades", "Edit Shadeset...", nullptr, 1},
    {"the sell's bought parcels", kFolioPane, std::string(kTransactions) + "|Y2025|*", "Contract Edit...", nullptr, 2,
     "sell-dialog-parcels"},
};

class DialogLists : public Journey {
 protected:
  // its journeys show lists in programs started one after the other
  void SetUp() override {
    Journey::SetUp();
    DrawHeadersGenerically();
  }
  // Ink below a list's header: the rows' texts as the screen shows them.
  int RowInk(wxListCtrl* list) {
    const wxImage shot = Shot(list);
    const int top = 28;  // the header
    if (!shot.IsOk() || shot.GetHeight() <= top) return 0;
    return CountPixels(shot, wxRect(0, top, shot.GetWidth(), shot.GetHeight() - top),
                       [](unsigned char r, unsigned char g, unsigned char b) { return r < 110 && g < 110 && b < 110; });
  }
  // The row's item; a last part "*" is the first child of the item before it, its branch opened.
  wxTreeItemId RowItem(wxTreeCtrl* tree, const std::string& path) {
    if (path.size() < 2 || path.compare(path.size() - 2, 2, "|*") != 0) return FindItem(tree, path);
    const wxTreeItemId folder = FindItem(tree, path.substr(0, path.size() - 2));
    if (!folder.IsOk()) return folder;
    if (!tree->IsExpanded(folder)) {
      tree->Expand(folder);  // its expander clicked
      Settle();
    }
    wxTreeItemIdValue cookie;
    return tree->GetFirstChild(folder, cookie);
  }
};

class DialogTrades : public DialogLists {
 protected:
  // A buy, then a sell of part of it: the sell opened again lists the bought parcel, is booked
  // against it with Allocate, and keeps the booking.
  void BuyThenSell() {
    wxTreeCtrl* tree = ExplorerTree(kFolioPane);
    ASSERT_NE(nullptr, tree);
    const wxTreeItemId tx = FindItem(tree, kTransactions);
    ASSERT_TRUE(tx.IsOk());
    constexpr int kCode = 2064, kCntNum = 2110, kQty = 2062, kUnitPrice = 2100, kParcels = 2060, kAllocate = 2141;
    auto enter = [](const char* id, const char* qty, const char* price) {
      return [=](wxDialog& dlg) {
        SetField(dlg, kCode, "ALM0");
        SetField(dlg, kCntNum, id);
        SetField(dlg, kQty, qty);
        SetField(dlg, kUnitPrice, price);
        PressButton(dlg, wxID_OK);
      };
    };
    // OK on a sale with something missing says what, and the dialog stays open
    const struct {
      const char* code;
      const wchar_t* asked;
    } missing[] = {{"", L"Please enter the stock code and the contract id."}, {"ALM0", L"Please enter the contract id."}};
    for (const auto& m : missing) {
      bool stayed = false;
      OnNextDialog([&](wxDialog& dlg) {
        SetField(dlg, kCode, m.code);
        AnswerNextQuestion(AskAnswer::OK);
        PressButton(dlg, wxID_OK);
        stayed = dlg.IsModal();
        if (stayed) PressButton(dlg, wxID_CANCEL);
      });
      const std::size_t asked = Questions().size();
      RightClickPick(tree, tx, "Sell");
      Settle();
      EXPECT_TRUE(stayed) << "the sale closed with its contract id missing";
      ASSERT_EQ(asked + 1, Questions().size()) << "OK said nothing";
      EXPECT_EQ(m.asked, Questions().back().text);
    }
    OnNextDialog(enter("J0000001", "300", "10.50"));
    RightClickPick(tree, tx, "Buy");
    Settle();
    OnNextDialog(enter("J0000002", "200", "12.25"));
    RightClickPick(tree, tx, "Sell");
    Settle();
    EXPECT_EQ(4u, DialogsShown());

    // the new sell in its year's folder
    std::string seen;
    const wxTreeItemId sell = FindInSubfolders(tree, tx, "J0000002", &seen);
    ASSERT_TRUE(sell.IsOk()) << "the sell is not in the portfolio; it holds:" << seen;

    auto parcelRow = [](wxListCtrl* list) {
      for (long i = 0; i < list->GetItemCount(); ++i)
        if (list->GetItemText(i, 1) == "ALM0" && list->GetItemText(i, 4) == "300") return i;
      return -1L;
    };
    OnNextDialog([&](wxDialog& dlg) {
      auto* list = dynamic_cast<wxListCtrl*>(dlg.FindWindow(kParcels));
      ASSERT_NE(nullptr, list);
      const long row = parcelRow(list);
      ASSERT_GE(row, 0) << "the bought parcel is not listed (" << list->GetItemCount() << " rows)";
      ClickListRow(list, row);
      PressButton(dlg, kAllocate);
      const long after = parcelRow(list);
      ASSERT_GE(after, 0);
      EXPECT_EQ("200", list->GetItemText(after, 6)) << "the parcel's matched quantity";
      PressButton(dlg, wxID_OK);
    });
    RightClickPick(tree, sell, "Contract Edit...");
    Settle();

    // opened again, the sell still holds its booking
    OnNextDialog([&](wxDialog& dlg) {
      auto* list = dynamic_cast<wxListCtrl*>(dlg.FindWindow(kParcels));
      ASSERT_NE(nullptr, list);
      const long row = parcelRow(list);
      ASSERT_GE(row, 0);
      EXPECT_EQ("200", list->GetItemText(row, 6));
      PressButton(dlg, wxID_CANCEL);
    });
    RightClickPick(tree, sell, "Contract Edit...");
    Settle();
    EXPECT_EQ(6u, DialogsShown());
    for (const std::wstring& e : Errors()) ADD_FAILURE() << "the program reported " << plat::to_utf8(e);
    // the user's events list holds no dump of the trees the booking walked
    for (const std::wstring& r : Reported())
      EXPECT_EQ(std::wstring::npos, r.find(L"TrdTyp")) << "a record dump among the events: " << plat::to_utf8(r);
  }

  // Modelling Trade... from the sample chart on first use: the sample model and its account are chosen,
  // and a quantity posted files the trade in the model, where its explorer shows it.
  void ModelTradeFromTheChart() {
    wxTreeCtrl* models = ExplorerTree("Modelling Attachment");
    ASSERT_NE(nullptr, models);
    const wxTreeItemId tx = FindItem(models, "SampleModelling|Sample Model Account|Transactions");
    ASSERT_TRUE(tx.IsOk());
    ASSERT_EQ(0u, models->GetChildrenCount(tx, false)) << "the sample model holds no trade";
    auto* pane = FindFirst<ChartOHLCCtrl>(ActiveTab());
    ASSERT_NE(nullptr, pane);
    constexpr int kAttachment = 2113, kAccount = 2114, kQty = 2062, kPost = 2020;
    wxString attachment, account;
    OnNextDialog([&](wxDialog& dlg) {
      if (auto* box = dynamic_cast<wxItemContainerImmutable*>(dlg.FindWindow(kAttachment)))
        attachment = box->GetStringSelection();
      if (auto* box = dynamic_cast<wxItemContainerImmutable*>(dlg.FindWindow(kAccount)))
        account = box->GetStringSelection();
      SetField(dlg, kQty, "250");
      PressButton(dlg, kPost);
      PressButton(dlg, wxID_OK);
    });
    PickPopup(pane, wxPoint(pane->GetSize().x / 2, pane->GetSize().y / 2), "Modelling Trade...");
    Settle();
    EXPECT_EQ("SampleModelling", attachment);
    EXPECT_EQ("Sample Model Account", account);
    EXPECT_TRUE(WaitFor([&] {
      models->Expand(tx);  // its expander clicked
      return models->GetChildrenCount(tx, false) > 0;
    }, 5000)) << "the posted trade is not in the model";
    for (const std::wstring& e : Errors()) ADD_FAILURE() << "the program reported " << plat::to_utf8(e);
  }

  // A price file downloaded from the web ("Date,Open,High,Low,Close,Adj Close,Volume") imported into a
  // stock by its Period Update with a template the dialog offers: its bars saved, the data set's
  // last bar the file's last line.
  void ImportDownloadedPrices() {
    const fs::path file = Home() / "ALM0.csv";
    std::ofstream(file) << "Date,Open,High,Low,Close,Adj Close,Volume\n"
                           "2026-01-05,41.10,42.00,40.80,41.75,41.75,120300\n"
                           "2026-01-06,41.80,43.25,41.60,43.10,43.10,98700\n"
                           "2026-01-07,43.00,43.40,42.15,42.35,42.35,101500\n";
    wxTreeCtrl* tree = ExplorerTree(kStorePane);
    ASSERT_NE(nullptr, tree);
    const wxTreeItemId stock = FindItem(tree, wxString(kNorth) + "|ALM0");
    ASSERT_TRUE(stock.IsOk());
    constexpr int kPath = 1009, kParse = 1013, kStyle = 1016, kSave = 1018, kSaveCounts = 2175;
    wxString offered, saved;
    OnNextDialog([&](wxDialog& dlg) {
      SetField(dlg, kPath, file.string());
      ASSERT_TRUE(Choose(dlg, kStyle, "Yahoo-CSV", &offered)) << "the template of such files is not offered: " << offered;
      PressButton(dlg, kParse);
      PressButton(dlg, kSave);
      if (wxWindow* counts = dlg.FindWindow(kSaveCounts)) saved = counts->GetLabel();
      PressButton(dlg, wxID_OK);
    });
    const std::size_t shown = DialogsShown();
    RightClickPick(tree, stock, "OHLCvs Dataset Period Update...");
    Settle();
    EXPECT_EQ(shown + 1, DialogsShown());
    // the data set's bars, as its list shows them
    DoubleClick(tree, stock);
    wxListCtrl* bars = nullptr;
    ASSERT_TRUE(WaitFor([&] { return ActiveTab() && (bars = FindFirst<wxListCtrl>(ActiveTab())) && bars->GetItemCount() > 0; }))
        << "the data set's list did not open; saved: " << saved << "; offered: " << offered;
    Settle();
    long last = -1;
    std::string rows;
    for (long i = 0; i < bars->GetItemCount(); ++i) {
      if (bars->GetItemText(i, 0).Contains("2026")) last = std::max(last, i);
      if (i < 3 || i + 3 >= bars->GetItemCount()) {
        rows += "\n ";
        for (int c = 0; c < bars->GetColumnCount(); ++c) rows += " " + bars->GetItemText(i, c).utf8_string();
      }
    }
    ASSERT_GE(last, 0) << "no bar of the file in the data set (saved: " << saved << "; offered: " << offered << "); its rows:" << rows;
    // the latest bar is the file's last line: 2026-01-07, open 43.00 ... close 42.35
    EXPECT_EQ(bars->GetItemCount() - 1, last) << "bars after the file's";
    const std::vector<wxString> want = {"2026", "1", "7", "43.00", "43.40", "42.15", "42.35"};
    for (int c = 0; c < static_cast<int>(want.size()); ++c)
      EXPECT_EQ(want[c], bars->GetItemText(last, c).Trim().Trim(false)) << "column " << c << "; rows:" << rows;
    for (const std::wstring& e : Errors()) ADD_FAILURE() << "the program reported " << plat::to_utf8(e);
  }
};

// Three stories of one start: they touch different files (the portfolio, the model, one stock).
TEST_F(DialogTrades, ASaleIsBookedAModelledTradeFiledAndDownloadedPricesImported) {
  {
    SCOPED_TRACE("a buy, then a sell booked against it");
    BuyThenSell();
  }
  {
    SCOPED_TRACE("Modelling Trade from the chart");
    ModelTradeFromTheChart();
  }
  {
    SCOPED_TRACE("a downloaded price file imported");
    ImportDownloadedPrices();
  }
}

// Every dialog that lists rows as it opens shows them at once: the count the list control holds and
// the rows' text on the screen, with no click or redraw to bring them.
TEST_F(DialogLists, EveryListShowsItsRowsAsItsDialogOpens) {
  // first, with the sample chart in front: the store's Cut is never offered (the pane does not run
  // it), Copy is
  {
    wxTreeCtrl* store = ExplorerTree(kStorePane);
    ASSERT_NE(nullptr, store);
    const std::vector<wxString> offered = PopupItems(store, ItemPoint(store, FindItem(store, wxString(kNorth) + "|ALM0")));
    EXPECT_NE(offered.end(), std::find(offered.begin(), offered.end(), wxString("Cut (disabled)")));
    EXPECT_NE(offered.end(), std::find(offered.begin(), offered.end(), wxString("Copy")));
  }
  for (const ListRow& row : kListRows) {
    SCOPED_TRACE(row.what);
    wxTreeCtrl* tree = ExplorerTree(row.pane);
    ASSERT_NE(nullptr, tree);
    const wxTreeItemId item = RowItem(tree, row.item);
    ASSERT_TRUE(item.IsOk()) << row.item;
    long count = -1;
    int ink = -1;
    auto look = [&](wxDialog& dlg) {
      auto* list = FindFirst<wxListCtrl>(&dlg);
      ASSERT_NE(nullptr, list) << "no list in \"" << dlg.GetTitle() << "\"";
      count = list->GetItemCount();
      ink = RowInk(list);
      if (row.shot) SaveShot(&dlg, row.shot);
    };
    const std::size_t shown = DialogsShown();
    if (row.inner) {
      OnNextDialog([&](wxDialog& dlg) {
        OnNextDialog([&](wxDialog& inner) {
          look(inner);
          PressButton(inner, wxID_CANCEL);
        });
        PressButton(dlg, row.inner);
        PressButton(dlg, wxID_CANCEL);
      });
    } else {
      OnNextDialog([&](wxDialog& dlg) {
        look(dlg);
        PressButton(dlg, wxID_CANCEL);
      });
    }
    RightClickPick(tree, item, row.menu);
    Settle();
    EXPECT_EQ(shown + (row.inner ? 2 : 1), DialogsShown());
    EXPECT_GE(count, row.rows) << "the list holds too few rows";
    EXPECT_GT(ink, 40 * row.rows) << "the list's rows are not on the screen";
  }
  for (const std::wstring& e : Errors()) ADD_FAILURE() << "the program reported " << plat::to_utf8(e);
}




}  // namespace
}  // namespace journey::dialogs_journey
