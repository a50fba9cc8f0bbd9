// What a new user tries first ends as it should: prices imported into a market of their own as the
// README says, a buy and a sale entered with their values right and the sale matched in the
// dialog it is typed in (on a small screen under a window manager too), a modelled trade valued as
// its quantity is typed, and a new data store named.
#include "app/tests/journeys/journey.h"
#include "app/tests/journeys/xdisplay.h"

#include <wx/display.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <cmath>
#include <fstream>

#include "charts/controls/chartohlcctrl.h"
#include "platform/text.h"

namespace journey::newuser_journey {
namespace {

constexpr const char* kStorePane = "Datastore Attachment";
constexpr const char* kFolioPane = "Portfolio Attachment";
constexpr const char* kCountry = "SampleDatastore|Samplia (synthetic prices)";
constexpr const char* kTransactions = "SamplePortfolio|Sample Broker Account|Transactions";

// The trade dialogs' boxes and the sale's parcel list.
constexpr int kCode = 2064, kCntNum = 2110, kQty = 2062, kUnitPrice = 2100, kTrdVal = 2063, kParcels = 2060, kAllocate = 2141, kUndo = 2142, kDetails = 2140;
// The parcel list's columns.
constexpr int kTotalCost = 5, kMatched = 6, kRemValue = 7;

double Number(wxDialog& dlg, int id) {
  auto* box = dynamic_cast<wxTextCtrl*>(dlg.FindWindow(id));
  double v = std::nan("");
  if (box) box->GetValue().ToCDouble(&v);
  return v;
}

class NewUser : public Journey {
 protected:
  void SetUp() override {
    Journey::SetUp();
    DrawHeadersGenerically();
  }

  void NoErrors() {
    for (const std::wstring& e : Errors())
      // a test machine that runs everything as root: the program says so and goes on without scripts
      if (e.find(L"run as root") == std::wstring::npos) ADD_FAILURE() << "the program reported " << plat::to_utf8(e);
  }

  // The control brought into sight as the user brings it there (the wheel turned over the dialog's
  // labels, on the display), then tested whole on the screen.
  void ExpectReachable(wxDialog& dlg, wxWindow* w, const char* what) {
    ASSERT_NE(nullptr, w) << what;
    const wxRect screen = wxDisplay(0u).GetGeometry();
    auto onScreen = [&] {
      const wxRect r = w->GetScreenRect();
      return w->IsShownOnScreen() && r.width > 0 && r.height > 0 && screen.Contains(r) &&
             dlg.GetScreenRect().Contains(r);
    };
    Pointer pointer;
    for (int turn = 0; turn < 80 && !onScreen() && pointer.Ready(); ++turn) {
      const bool below = w->GetScreenRect().GetBottom() > dlg.GetScreenRect().GetBottom() - 40;
      pointer.Move(dlg.GetScreenRect().GetLeftTop() + wxPoint(12, dlg.GetScreenRect().height / 2));
      pointer.Button(true, below ? 5 : 4);
      pointer.Button(false, below ? 5 : 4);
      Settle();
    }
    EXPECT_TRUE(onScreen()) << what << " cannot be brought into sight: at " << w->GetScreenRect().y << "+"
                            << w->GetScreenRect().height << " in a dialog at " << dlg.GetScreenRect().y << "+"
                            << dlg.GetScreenRect().height << " on a screen " << screen.height << " high";
  }

  // A buy of 300 ALM0 at 10.50 is valued as it is entered; a sale of 200 is filed, and opened
  // again it lists the bought parcel at its cost and books the sale against it with Allocate (a new
  // sale's parcel list is built as it opens, before its code is typed).
  void BuyThenSellMatched() {
    wxTreeCtrl* tree = ExplorerTree(kFolioPane);
    ASSERT_NE(nullptr, tree);
    const wxTreeItemId tx = FindItem(tree, kTransactions);
    ASSERT_TRUE(tx.IsOk());
    OnNextDialog([&](wxDialog& dlg) {
      SetField(dlg, kCode, "ALM0");
      SetField(dlg, kCntNum, "J0000101");
      SetField(dlg, kQty, "300");
      SetField(dlg, kUnitPrice, "10.50");
      PressButton(dlg, wxID_OK);
    });
    RightClickPick(tree, tx, "Buy");
    Settle();
    OnNextDialog([&](wxDialog& dlg) {
      SetField(dlg, kCntNum, "J0000102");
      SetField(dlg, kQty, "200");
      SetField(dlg, kUnitPrice, "12.25");
      SetField(dlg, kCode, "ALM0");
      PressButton(dlg, wxID_OK);
    });
    RightClickPick(tree, tx, "Sell");
    Settle();

    const wxTreeItemId sell = FindInSubfolders(tree, tx, "J0000102");
    ASSERT_TRUE(sell.IsOk()) << "the sale was not filed";

    bool checked = false;
    OnNextDialog([&](wxDialog& dlg) {
      auto* list = dynamic_cast<wxListCtrl*>(dlg.FindWindow(kParcels));
      ASSERT_NE(nullptr, list);
      long row = -1;
      for (long i = 0; i < list->GetItemCount(); ++i)
        if (list->GetItemText(i, 4) == "300" && list->GetItemText(i, 1) == "ALM0") row = i;
      ASSERT_GE(row, 0) << "the bought parcel is not listed (" << list->GetItemCount() << " rows)";
      EXPECT_EQ("3150.00", list->GetItemText(row, kTotalCost)) << "the parcel's total cost";
      EXPECT_EQ("3150", list->GetItemText(row, kRemValue)) << "the parcel's remaining value";
      const std::pair<int, const char*> parts[] = {
          {kAllocate, "Allocate"}, {kUndo, "Undo"}, {kDetails, "Details..."}, {wxID_OK, "OK"}, {kParcels, "the parcel list"}};
      for (const auto& [id, what] : parts) ExpectReachable(dlg, dlg.FindWindow(id), what);
      Settle();  // the list as the user sees it
      ExpectReachable(dlg, list, "the parcel list");
      ClickListRow(list, row);
      PressButton(dlg, kAllocate);
      EXPECT_EQ("200", list->GetItemText(row, kMatched)) << "the parcel's matched quantity";
      checked = true;
      ExpectReachable(dlg, dlg.FindWindow(wxID_OK), "OK");
      PressButton(dlg, wxID_OK);
    });
    RightClickPick(tree, sell, "Contract Edit...");
    Settle();
    EXPECT_TRUE(checked);
    NoErrors();
  }
};

// The README's recipe, word for word, on a market and a data set the user made: the period update
// offers the standard templates ("Commsec-CSV" among them), a typed path is enough to parse, the
// chooser shows CSV files, and the file's bars are saved into the data set.
TEST_F(NewUser, TheImportRecipeWorksOnAMarketTheUserMade) {
  wxTreeCtrl* tree = ExplorerTree(kStorePane);
  ASSERT_NE(nullptr, tree);
  RightClickPick(tree, FindItem(tree, kCountry), "New Market Folder");
  Settle();
  const wxTreeItemId market = FindItem(tree, wxString(kCountry) + "|Market");
  ASSERT_TRUE(market.IsOk());
  OnNextDialog([](wxDialog& dlg) { PressButton(dlg, wxID_CANCEL); });  // the new data set's settings
  RightClickPick(tree, market, "New OHLCvsDSet");
  Settle();
  const wxTreeItemId set = FindItem(tree, wxString(kCountry) + "|Market|OHLCvs");
  ASSERT_TRUE(set.IsOk());

  const fs::path file = Home() / "prices.csv";
  std::ofstream(file) << "OHLCvs,02-Feb-2026,21.10,22.00,20.80,21.75,120300\n"
                         "OHLCvs,03-Feb-2026,21.80,23.25,21.60,23.10,98700\n";
  constexpr int kPath = 1009, kParse = 1013, kStyle = 1016, kSave = 1018;
  wxString offered;
  bool parseOnTyping = false;
  OnNextDialog([&](wxDialog& dlg) {
    ASSERT_TRUE(Choose(dlg, kStyle, "Commsec-CSV", &offered)) << "offered: " << offered;
    SetField(dlg, kPath, file.string());
    parseOnTyping = dlg.FindWindow(kParse)->IsEnabled();
    ChooseNextFile(file);
    PressButton(dlg, "...");
    PressButton(dlg, kParse);
    PressButton(dlg, kSave);
    PressButton(dlg, wxID_OK);
  });
  RightClickPick(tree, set, "OHLCvs Dataset Period Update...");
  Settle();
  EXPECT_TRUE(parseOnTyping) << "Parse stays disabled for a typed path";
  ASSERT_EQ(1u, ChoosersShown().size());
  EXPECT_TRUE(ChoosersShown()[0].filter.Contains("*.csv")) << "the chooser opened on " << ChoosersShown()[0].filter;

  DoubleClick(tree, set);
  wxListCtrl* bars = nullptr;
  ASSERT_TRUE(WaitFor([&] { return ActiveTab() && (bars = FindFirst<wxListCtrl>(ActiveTab())) && bars->GetItemCount() > 0; }))
      << "the data set lists no bars; offered: " << offered;
  EXPECT_EQ(2, bars->GetItemCount());
  NoErrors();
}

TEST_F(NewUser, ABuyIsValuedAndItsParcelMatchesASale) { BuyThenSellMatched(); }

// The same on a 1280x720 screen under a window manager: the sale's dialog is usable whole, and
// scrolling it draws no complaint from GTK.
class SaleAt1280UnderWM : public NewUser {};
TEST_F(SaleAt1280UnderWM, ASaleIsMatchedOnASmallScreen) { BuyThenSellMatched(); }

// Modelling Trade from the chart: the trade value is the quantity times the price as the quantity
// is typed key by key, and follows a retyped quantity.
TEST_F(NewUser, AModelledTradeIsValuedAsItsQuantityIsTyped) {
  auto* pane = FindFirst<ChartOHLCCtrl>(ActiveTab());
  ASSERT_NE(nullptr, pane);
  double price = 0;
  std::vector<std::pair<double, double>> seen;  // quantity, trade value
  OnNextDialog([&](wxDialog& dlg) {
    price = Number(dlg, kUnitPrice);
    for (const char* typed : {"2", "20", "200", "20", "250"}) {
      SetField(dlg, kQty, typed);
      seen.emplace_back(std::atof(typed), Number(dlg, kTrdVal));
    }
    PressButton(dlg, wxID_CANCEL);
  });
  PickPopup(pane, wxPoint(pane->GetSize().x / 2, pane->GetSize().y / 2), "Modelling Trade...");
  Settle();
  ASSERT_GT(price, 0);
  // both boxes show cents: the price multiplied is within half a cent of the one shown
  for (const auto& [qty, value] : seen) EXPECT_NEAR(qty * price, value, qty * 0.005 + 0.005) << "quantity " << qty;
  NoErrors();
}

// File > New Data Store... asks for the new store's name, and makes it.
TEST_F(NewUser, ANewDataStoreIsNamed) {
  ChooseNextFile(Home() / "Mine");
  PressRibbon("File", "New Data Store...");
  Settle();
  ASSERT_EQ(1u, ChoosersShown().size());
  EXPECT_TRUE(ChoosersShown()[0].asksName) << "\"" << ChoosersShown()[0].title << "\" has no name field";
  EXPECT_TRUE(WaitFor([&] { return fs::exists(Home() / "Mine.Kelmqvs"); })) << "no store made";
  NoErrors();
}

}  // namespace
}  // namespace journey::newuser_journey
