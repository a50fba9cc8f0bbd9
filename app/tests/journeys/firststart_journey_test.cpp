// A new user's first start under a window manager: the program started on an empty home opens the
// start-up wizard by itself while the manager places its window; the user goes through it to
// Install and the program opens the sample it copied. That opening is no edit: no "*" on the
// window or the chart's tab, Alt+F4 asks nothing and writes no file of the workspace, its
// attachments or its stores. The per-user settings may record the window's place.
#include <map>
#include <string>
#include <vector>

#include "app/tests/journeys/journey.h"
#include "app/tests/journeys/userfiles.h"
#include "app/tests/journeys/xdisplay.h"
#include "platform/text.h"

namespace journey::firststart_journey {
namespace {

constexpr int kNext = 1002;  // "Next >>", then "Preview", then "Install"

class FirstStartUnderWM : public Journey {
 protected:
  void SetUp() override {
    m_exitBy = ExitBy::AltF4;
    m_firstStart = true;
    m_atStart = [this] {
      OnNextDialog([](wxDialog& wizard) {
        for (int page = 0; page < 5; ++page) PressButton(wizard, kNext);
        PressButton(wizard, "Close");
      });
      // an earlier install left the sample's store in the shared data folder: copied over
      AnswerNextQuestion(AskAnswer::Yes, L"SampleDatastore.Kelmqvs already exists in");
    };
    Journey::SetUp();
    m_atStart = nullptr;
    ASSERT_TRUE(WindowManagerRuns()) << "no window manager: scripts/xvfb-exec.sh starts one for suites named UnderWM";
  }
};

TEST_F(FirstStartUnderWM, TheWizardsOpeningOfTheSampleChangesNothing) {
  ASSERT_EQ(1u, DialogsShown()) << "the start-up wizard did not open by itself";
  ASSERT_EQ(1u, Questions().size()) << "the wizard was expected to ask once, of the store in the shared data folder";
  ASSERT_EQ(std::vector<wxString>{"ALM0 Daily"}, TabTitles()) << "the sample's chart did not open";
  ASSERT_TRUE(WaitPlacedByWindowManager()) << "the window was never placed";
  EXPECT_EQ("SampleWorkspace.Kelmws - Vantelo", Frame().GetTitle());
  EXPECT_EQ("ALM0 Daily", ActiveCaption()) << "the wizard's opening of the sample marked the chart changed";

  const std::map<fs::path, Kept> before = UserFilesUnlocked(Home());
  std::string written;
  Restart(AskAnswer::No, [&] { written = Written(before, UserFiles(Home())); });
  EXPECT_EQ(1u, Questions().size()) << "Alt+F4 asked: " << plat::to_utf8(Questions().back().text);
  EXPECT_EQ("", written) << "the exit after the first start";

  // the next start, on the copied workspace, runs no wizard and finds the chart as it was
  ASSERT_TRUE(WaitPlacedByWindowManager()) << "the window was never placed";
  EXPECT_EQ(1u, DialogsShown()) << "the wizard opened again";
  EXPECT_EQ("ALM0 Daily", ActiveCaption()) << "the start after the first marked the chart changed";
}

}  // namespace
}  // namespace journey::firststart_journey
