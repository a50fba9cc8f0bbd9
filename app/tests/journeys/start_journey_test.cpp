// The program as a new user first meets it: started on the samples the wizard copied, the sample
// workspace in the explorer and its ready-made chart open; the ribbon's buttons work; File > Exit
// and a new start bring the workspace back.
#include <wx/aui/framemanager.h>

#include "app/shell/mainframe.h"
#include "app/shell/outputwnd.h"
#include "app/tests/journeys/journey.h"

namespace journey {
namespace {

using Start = Journey;

TEST_F(Start, TheSampleWorkspaceOpensAndARibbonButtonWorks) {
  EXPECT_EQ("SampleWorkspace.Kelmws - Vantelo", Frame().GetTitle());
  wxTreeCtrl* tree = ExplorerTree("Workspace Explorer");
  ASSERT_NE(nullptr, tree);
  EXPECT_GT(tree->GetChildrenCount(tree->GetRootItem(), false), 0u);
  // the output pane starts hidden; View > Output shows it
  EXPECT_FALSE(Frame().IsPaneShown(COutputWnd::kPaneId));
  PressRibbon("View", "Output");
  EXPECT_TRUE(Frame().IsPaneShown(COutputWnd::kPaneId));
  EXPECT_TRUE(RibbonState("View", "Output").checked);
  PressRibbon("View", "Output");
  EXPECT_FALSE(Frame().IsPaneShown(COutputWnd::kPaneId));
}

TEST_F(Start, ExitAndStartAgainKeepTheWorkspace) {
  const std::vector<wxString> before = TabTitles();
  Restart(AskAnswer::Yes);
  EXPECT_EQ("SampleWorkspace.Kelmws - Vantelo", Frame().GetTitle());
  EXPECT_EQ(before, TabTitles());
}

}  // namespace
}  // namespace journey
