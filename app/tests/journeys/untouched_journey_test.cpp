// Nothing changes unless the user changes it: a start left at once asks nothing, marks no tab and
// writes no file of the workspace, its attachments or its stores (not even the same bytes again);
// under a window manager too, which places and sizes the window after the program's first idle
// and is left with Alt+F4. The per-user settings may record the window's place.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/tests/journeys/chartpixels.h"
#include "app/tests/journeys/journey.h"
#include "app/tests/journeys/secondcopy.h"
#include "app/tests/journeys/userfiles.h"
#include "charts/controls/chartohlcctrl.h"
#include "app/tests/journeys/xdisplay.h"
#include "platform/testing/longform.h"
#include "platform/text.h"

namespace journey::untouched_journey {
namespace {

class Untouched : public Journey {
 protected:
  // Starts left as soon as the window is placed and the program idle: no question, no "*" on the
  // tab; between two starts no file written since the first start and no lock file left.
  void StartsChangeNothing(int starts) {
    ASSERT_TRUE(WaitPlacedByWindowManager()) << "the window was never placed";
    const std::map<fs::path, Kept> before = UserFilesUnlocked(Home());
    for (int start = 1; start <= starts; ++start) {
      ASSERT_EQ(std::vector<wxString>{"ALM0 Daily"}, TabTitles()) << "start " << start;
      EXPECT_EQ("ALM0 Daily", ActiveCaption()) << "start " << start << " marked the chart changed";
      std::string written;
      Restart(AskAnswer::No, [&] { written = Written(before, UserFiles(Home())); });
      ASSERT_EQ(0u, Questions().size()) << "start " << start << " asked: " << plat::to_utf8(Questions().front().text);
      ASSERT_EQ("", written) << "the exit of start " << start;
      ASSERT_TRUE(WaitPlacedByWindowManager()) << "start " << start << ": the window was never placed";
    }
  }
};

// Without a window manager, left with File > Exit.
TEST_F(Untouched, StartsAskNothingAndWriteNoFile) { StartsChangeNothing(vtest::ShortOrLong(3, 20)); }

// File > Save All with nothing changed writes nothing: not the workspace, not an attachment, not a
// store's files.
TEST_F(Untouched, SaveAllWithNothingChangedWritesNothing) {
  const std::map<fs::path, Kept> before = UserFiles(Home());
  PressRibbon("File", "Save All");
  Settle();
  EXPECT_EQ("", Written(before, UserFiles(Home())));
  EXPECT_EQ(0u, Errors().size());
}

// A trend line put down on the Weekly chart with its right end in the empty future past the last
// bar: after File > Save Workspace, Exit and a start again the chart shows it there as before.
TEST_F(Untouched, ATrendLinePastTheLastBarLooksTheSameAfterARestart) {
  auto pricePane = [this] { return ActiveTab() ? FindFirst<ChartOHLCCtrl>(ActiveTab()) : nullptr; };
  PressRibbon("Price Chart", "Weekly");
  ASSERT_TRUE(WaitFor([&] { return pricePane() && pricePane()->IsShownOnScreen(); }));
  Settle();
  ChartOHLCCtrl* pane = pricePane();
  const wxSize size = pane->GetClientSize();
  const wxRect plot(80, 20, size.x - 80 - 45, size.y - 20 - 22);  // inside the axes
  const wxImage plain = WithoutScrollBars(Shot(pane));
  PressRibbon("Price Chart", "Trend Line");
  Drag(pane, wxPoint(plot.x + plot.width * 3 / 10, plot.y + plot.height * 6 / 10),
       wxPoint(plot.x + plot.width * 97 / 100, plot.y + plot.height * 3 / 10), 0, 2);
  Key(pane, WXK_ESCAPE);
  Settle();
  const wxImage drawn = WithoutScrollBars(Shot(pane));
  ASSERT_FALSE(SameImage(plain, drawn)) << "no trend line was drawn";
  SaveShot(pane, "trendline-before-restart");
  PressRibbon("File", "Save Workspace");
  Settle();
  Restart(AskAnswer::No);
  ASSERT_TRUE(WaitFor([&] { return pricePane() && pricePane()->IsShownOnScreen(); }));
  ASSERT_FALSE(RibbonGroups("Price Chart").empty());  // the ribbon's page as it was (its height)
  Settle();
  const wxImage again = WithoutScrollBars(Shot(pricePane()));
  SaveShot(pricePane(), "trendline-after-restart");
  // the whole plot, candles, grid and line, as it was: the same picture drawn again differs at most
  // by an edge's anti-aliasing shade (ChangedPixels' step: channels off by 24 in all), never by a
  // pixel moved
  ASSERT_EQ(drawn.GetSize(), again.GetSize()) << "the pane came back in another size";
  const std::vector<wxPoint> changed = ChangedPixels(drawn, again, plot);
  EXPECT_TRUE(changed.empty()) << changed.size() << " pixels of the plot differ after the restart, the first at "
                               << (changed.empty() ? wxPoint() : changed.front()).x << ","
                               << (changed.empty() ? wxPoint() : changed.front()).y;
}

// Under a window manager, left with Alt+F4 once the manager has placed and sized the window.
class UntouchedUnderWM : public Untouched {
 protected:
  void SetUp() override {
    m_exitBy = ExitBy::AltF4;
    Untouched::SetUp();
    ASSERT_TRUE(WindowManagerRuns()) << "no window manager: scripts/xvfb-exec.sh starts one for suites named UnderWM";
  }
};

TEST_F(UntouchedUnderWM, StartsAskNothingAndWriteNoFile) { StartsChangeNothing(vtest::ShortOrLong(3, 20)); }

// The window maximized and restored by the manager, the Output pane closed and opened again: the
// chart lays itself out anew each time and is no more changed for it; the exit asks nothing and
// writes nothing.
TEST_F(UntouchedUnderWM, ALayoutChangesNothing) {
  ASSERT_TRUE(WaitPlacedByWindowManager());
  const std::map<fs::path, Kept> before = UserFilesUnlocked(Home());
  const wxSize first = ActiveTab()->GetSize();
  Frame().Maximize();
  ASSERT_TRUE(WaitFor([&] { return Frame().IsMaximized() && ActiveTab()->GetSize() != first; })) << "not maximized";
  ASSERT_TRUE(WaitPlacedByWindowManager());
  EXPECT_EQ("ALM0 Daily", ActiveCaption()) << "maximizing marked the chart changed";
  for (int turn = 0; turn < 2; ++turn) {
    const wxSize was = ActiveTab()->GetSize();
    PressRibbon("View", "Output");
    ASSERT_TRUE(WaitFor([&] { return ActiveTab()->GetSize() != was; })) << "the Output pane did not toggle";
    Settle();
    EXPECT_EQ("ALM0 Daily", ActiveCaption()) << "the Output pane's toggle " << turn << " marked the chart changed";
  }
  Frame().Maximize(false);
  ASSERT_TRUE(WaitFor([&] { return !Frame().IsMaximized(); }));
  ASSERT_TRUE(WaitPlacedByWindowManager());
  EXPECT_EQ("ALM0 Daily", ActiveCaption()) << "restoring the window marked the chart changed";
  std::string written;
  Restart(AskAnswer::No, [&] { written = Written(before, UserFiles(Home())); });
  EXPECT_EQ(0u, Questions().size());
  EXPECT_EQ("", written);
  ASSERT_TRUE(WaitPlacedByWindowManager());
  EXPECT_EQ("ALM0 Daily", ActiveCaption()) << "the restart marked the chart changed";
}

// Help > Start-up Wizard... run through to Install over the samples the user has and closed: the
// program opens the sample workspace it installed, and that first opening is no edit: no "*" on the
// chart's tab, no question at the exit, no file written by it.
TEST_F(UntouchedUnderWM, TheWizardsOpeningOfTheSampleChangesNothing) {
  ASSERT_TRUE(WaitPlacedByWindowManager());
  constexpr int kNext = 1002;  // "Next >>", then "Preview", then "Install"
  OnNextDialog([](wxDialog& wizard) {
    for (int page = 0; page < 5; ++page) PressButton(wizard, kNext);
    PressButton(wizard, "Close");
  });
  // the preview finds the eleven sample files there (the workspace, the store, three attachments,
  // six scripts): each copied over
  for (int file = 0; file < 11; ++file) AnswerNextQuestion(AskAnswer::Yes, L"already exists in");
  PressRibbon("Help", "Start-up Wizard...");
  ASSERT_TRUE(WaitFor([&] { return TabTitles() == std::vector<wxString>{"ALM0 Daily"}; })) << "the sample's chart did not open";
  ASSERT_TRUE(WaitPlacedByWindowManager());
  Settle();
  EXPECT_EQ("ALM0 Daily", ActiveCaption()) << "the wizard's opening of the sample marked the chart changed";
  const std::map<fs::path, Kept> before = UserFilesUnlocked(Home());
  const std::size_t asked = Questions().size();
  std::string written;
  Restart(AskAnswer::No, [&] { written = Written(before, UserFiles(Home())); });
  EXPECT_EQ(asked, Questions().size()) << "the exit asked: " << plat::to_utf8(Questions().back().text);
  EXPECT_EQ("", written) << "the exit after the wizard's opening";
}

class SecondCopyUnderWM : public UntouchedUnderWM {
 protected:
  void SetUp() override {
    UntouchedUnderWM::SetUp();
    DrawHeadersGenerically();
  }
};

// A second copy opened on the workspace is told it opens read-only (OK), is left with Alt+F4 and
// writes no file of the workspace, its attachments or its stores. This copy then books a trade
// (Buy through its dialog) and File > Save All saves it.
TEST_F(SecondCopyUnderWM, ItsExitChangesNoFileAndTheFirstCopyThenSavesATrade) {
  ASSERT_TRUE(WaitPlacedByWindowManager());
  const std::map<fs::path, Kept> before = UserFilesUnlocked(Home());
  SecondCopy second(Workspace());
  ASSERT_GT(second.Pid(), 0);
  // its questions answered with Return, its main window left with Alt+F4, each once it is active
  bool closed = false;
  std::vector<unsigned long> answered;
  std::string asked;
  const bool ended = WaitFor(
      [&] {
        if (!second.Running()) return true;
        for (const ClientWindow& w : ClientsOfProcess(second.Pid())) {
          const bool done = std::find(answered.begin(), answered.end(), w.id) != answered.end();
          const bool ready = (w.dialog && !done) || (w.title.find(" - Vantelo") != std::string::npos && !closed);
          if (!ready || !ActivateWindow(w.id)) continue;
          if (w.dialog) {
            answered.push_back(w.id);
            asked += " \"" + w.title + "\"";
            PressKeysOnDisplay({0xff0d});  // Return
          } else if (ClientsOfProcess(second.Pid()).size() == 1 && !w.dialog) {
            closed = PressKeysOnDisplay({kKeysymAltL, kKeysymF4});
          }
          break;
        }
        return false;
      },
      120000);
  ASSERT_TRUE(ended) << "the second copy did not end (questions answered:" << asked << ", closed: " << closed << ")";
  EXPECT_TRUE(second.EndedWell());
  EXPECT_EQ(1u, answered.size()) << "the second copy was expected to say once that it opens read-only; it asked:" << asked;
  EXPECT_EQ("", Written(before, UserFilesUnlocked(Home()))) << "the second copy's exit";

  // this copy books a trade and saves it
  wxTreeCtrl* tree = ExplorerTree("Portfolio Attachment");
  ASSERT_NE(nullptr, tree);
  const wxTreeItemId tx = FindItem(tree, "SamplePortfolio|Sample Broker Account|Transactions");
  ASSERT_TRUE(tx.IsOk());
  constexpr int kCode = 2064, kCntNum = 2110, kQty = 2062, kUnitPrice = 2100;
  OnNextDialog([](wxDialog& dlg) {
    SetField(dlg, kCode, "ALM0");
    SetField(dlg, kCntNum, "J0000144");
    SetField(dlg, kQty, "100");
    SetField(dlg, kUnitPrice, "10.25");
    PressButton(dlg, wxID_OK);
  });
  RightClickPick(tree, tx, "Buy");
  Settle();
  ASSERT_EQ(1u, DialogsShown());
  const std::size_t errors = Errors().size();
  PressRibbon("File", "Save All");
  Settle();
  EXPECT_EQ(errors, Errors().size()) << plat::to_utf8(Errors().back());
  const std::string written = Written(before, UserFilesUnlocked(Home()));
  EXPECT_NE(std::string::npos, written.find("SamplePortfolio.Kelmpfo"))
      << "the trade was not saved; written:" << written;
}

}  // namespace
}  // namespace journey::untouched_journey
