// Trades and their charts as a user meets them: a modelled trade's price and value shown as prices
// and amounts are shown; the portfolio's and the model's position boxes both in sight; a copy of the program opened on a workspace another copy has open charts
// its stocks from the store it may only read.
#include <wx/textctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "app/tests/journeys/chartpixels.h"
#include "app/tests/journeys/journey.h"
#include "app/tests/journeys/secondcopy.h"
#include "app/tests/journeys/xdisplay.h"
#include "charts/controls/chartohlcctrl.h"
#include "platform/text.h"

namespace journey::trades_journey {
namespace {

// Whether the process holds a data store of the home or the shared data folder: the lock file a
// store's holder keeps in its folder names the holder.
bool HoldsAStore(const fs::path& home, pid_t pid) {
  std::vector<fs::path> roots{home};
  if (const char* dirs = std::getenv("XDG_DATA_DIRS")) roots.emplace_back(std::string(dirs).substr(0, std::string(dirs).find(':')));
  for (const fs::path& root : roots) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->path().extension() != ".lock") continue;
      std::ifstream in(it->path());
      long holder = 0;
      if (in >> holder && holder == pid) return true;
    }
  }
  return false;
}

// The trade dialogs' boxes.
constexpr int kQty = 2062, kUnitPrice = 2100, kTrdVal = 2063;

wxString BoxText(wxDialog& dlg, int id) {
  auto* box = dynamic_cast<wxTextCtrl*>(dlg.FindWindow(id));
  return box ? box->GetValue() : wxString("(no box)");
}

// A price as prices show: two decimals, four below 1.
bool ShownAsPrice(const wxString& text) {
  static const std::regex two(R"(^\d+\.\d\d$)"), four(R"(^0\.\d{4}$)");
  const std::string t = text.ToStdString();
  return std::regex_match(t, two) || std::regex_match(t, four);
}
bool ShownAsAmount(const wxString& text) {
  static const std::regex two(R"(^-?\d+\.\d\d$)");
  return std::regex_match(text.ToStdString(), two);
}

using Trades = Journey;

// Modelling Trade from the chart's pop-up: the bar's close shows as a price, the trade value of the
// quantity typed as an amount.
TEST_F(Trades, AModelledTradeShowsItsPriceAndValueRounded) {
  auto* pane = FindFirst<ChartOHLCCtrl>(ActiveTab());
  ASSERT_NE(nullptr, pane);
  wxString price, value;
  OnNextDialog([&](wxDialog& dlg) {
    SetField(dlg, kQty, "200");
    price = BoxText(dlg, kUnitPrice);
    value = BoxText(dlg, kTrdVal);
    PressButton(dlg, wxID_CANCEL);
  });
  PickPopup(pane, wxPoint(pane->GetSize().x / 2, pane->GetSize().y / 2), "Modelling Trade...");
  Settle();
  EXPECT_TRUE(ShownAsPrice(price)) << "Unit Price: " << price;
  EXPECT_TRUE(ShownAsAmount(value)) << "Trade Value: " << value;
  double p = 0, v = 0;
  ASSERT_TRUE(price.ToCDouble(&p) && value.ToCDouble(&v));
  EXPECT_NEAR(200 * p, v, 0.01 + 200 * 0.005) << "the value is not the quantity times the price";
  for (const std::wstring& e : Errors()) ADD_FAILURE() << plat::to_utf8(e);
}

// The changed pixels of the right half of a picture, in runs of columns no gap wider than 6
// pixels splits: the rightmost run (a box at the last bar).
std::vector<wxPoint> RightmostBox(const wxImage& before, const wxImage& after) {
  const wxSize s = after.GetSize();
  std::vector<wxPoint> changed = ChangedPixels(before, after, wxRect(s.x / 2, 0, s.x - s.x / 2, s.y));
  std::sort(changed.begin(), changed.end(), [](const wxPoint& a, const wxPoint& b) { return a.x > b.x; });
  std::vector<wxPoint> out;
  for (const wxPoint& p : changed) {
    if (!out.empty() && out.back().x - p.x > 6) break;
    out.push_back(p);
  }
  return out;
}

// The portfolio's and the model's position boxes both stand at the last bar, at its close: the
// model's, loaded second, leaves every pixel of the portfolio's as it was, and shows beside it.
TEST_F(Trades, TheModelsPositionBoxLeavesThePortfoliosInSight) {
  auto* pane = FindFirst<ChartOHLCCtrl>(ActiveTab());
  ASSERT_NE(nullptr, pane);
  const wxPoint middle(pane->GetClientSize().x / 2, pane->GetClientSize().y / 2);
  auto load = [&](const wxString& entry, const wxString& path) {
    const std::size_t dialogs = DialogsShown();
    OnNextDialog([this, path](wxDialog& dlg) { PickInSelection(dlg, path); });
    PickPopup(pane, middle, entry);
    Settle();
    ASSERT_EQ(dialogs + 1, DialogsShown()) << entry << " opened no dialog";
  };
  const wxImage bare = Shot(pane);
  load("Markups|Portfolio Positions...", "SamplePortfolio|Sample Broker Account|Transactions");
  if (HasFatalFailure()) return;
  // the portfolio pane answers the markup's registration by messages: the boxes come after
  std::vector<wxPoint> position;
  WaitFor([&] { return (position = RightmostBox(bare, Shot(pane))).size() > 100; }, 10000);
  Settle();
  const wxImage folio = Shot(pane);
  position = RightmostBox(bare, folio);
  ASSERT_GT(position.size(), 100u) << "no portfolio position box at the last bar";
  int left = folio.GetWidth(), right = 0;
  for (const wxPoint& p : position) left = std::min(left, p.x), right = std::max(right, p.x);

  // a modelled trade posted from the chart, then the model's positions loaded
  constexpr int kPost = 2020;
  OnNextDialog([&](wxDialog& dlg) {
    SetField(dlg, kQty, "250");
    PressButton(dlg, kPost);
    PressButton(dlg, wxID_OK);
  });
  PickPopup(pane, middle, "Modelling Trade...");
  Settle();
  load("Markups|Modelling Positions...", "SampleModelling|Sample Model Account");
  if (HasFatalFailure()) return;
  const wxRect around(left - 40, 0, right - left + 80, folio.GetHeight());
  const bool modelShown =
      WaitFor([&] { return ChangedPixels(folio, Shot(pane), around).size() > 100; }, 10000);
  Settle();
  const wxImage both = Shot(pane);
  SaveShot(pane, "trades-two-position-boxes");
  ASSERT_TRUE(modelShown) << "no model position box at the last bar";
  int covered = 0;
  for (const wxPoint& p : position) covered += !ChangedPixels(folio, both, wxRect(p, wxSize(1, 1))).empty();
  EXPECT_EQ(0, covered) << "of the portfolio's position box's " << position.size() << " pixels, the model's covers "
                        << covered;
  for (const std::wstring& e : Errors()) ADD_FAILURE() << plat::to_utf8(e);
}

class ReadOnlyCopyUnderWM : public Journey {
 protected:
  void SetUp() override {
    Journey::SetUp();
    ASSERT_TRUE(WindowManagerRuns()) << "no window manager: scripts/xvfb-exec.sh starts one for suites named UnderWM";
  }
  // Red candle pixels in the shown tab's price pane.
  int Candles() {
    auto* pane = ActiveTab() ? FindFirst<ChartOHLCCtrl>(ActiveTab()) : nullptr;
    if (!pane) return 0;
    const wxImage img = Shot(pane);
    return CountPixels(img, wxRect(img.GetSize()), Red);
  }
};

// This copy is left; another copy is started on the workspace and opens it with its data store;
// this copy started again opens the workspace and the store read-only, says so, and its chart shows
// the candles it showed.
TEST_F(ReadOnlyCopyUnderWM, ItsChartShowsTheStoreTheOtherCopyHolds) {
  ASSERT_GT(Candles(), 100) << "the sample's chart shows no candles";
  std::unique_ptr<SecondCopy> other;
  Restart(AskAnswer::No, [&] {
    other = std::make_unique<SecondCopy>(Workspace());
    bool holds = false;
    for (int turn = 0; turn < 1200 && !holds && other->Running(); ++turn) {
      holds = HoldsAStore(Home(), other->Pid());
      if (!holds) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(holds) << "the other copy did not open the data store";
    AnswerNextQuestion(AskAnswer::OK, L"is open in process " + std::to_wstring(other->Pid()));
  });
  ASSERT_EQ(std::vector<wxString>{"ALM0 Daily"}, TabTitles());
  Settle();
  EXPECT_TRUE(WaitFor([&] { return Candles() > 100; }, 10000)) << "the chart is blank";
  SaveShot(&Frame(), "readonly-copy-chart");
  for (const std::wstring& e : Errors()) ADD_FAILURE() << plat::to_utf8(e);
  // and is told why nothing of the store can be changed here
  bool told = false;
  for (const std::wstring& r : Reported())
    told = told || r.find(L"opens read-only: it is open in another process (process " + std::to_wstring(other->Pid()) +
                          L")") != std::wstring::npos;
  EXPECT_TRUE(told) << "not told that the store opens read-only";
}

}  // namespace
}  // namespace journey::trades_journey
