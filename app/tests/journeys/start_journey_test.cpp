// The program as a new user first meets it: started on the samples the wizard copied, the sample
// workspace in the explorer and its ready-made chart open; the ribbon's buttons work; File > Exit
// and a new start bring the workspace back.
#include <gtest/gtest-spi.h>
#include <wx/aui/framemanager.h>

#include <algorithm>

#include "app/shell/mainframe.h"
#include "app/shell/outputwnd.h"
#include "app/shell/tavrinapp.h"
#include "app/tests/journeys/journey.h"
#include "charts/controls/chartohlcctrl.h"

namespace journey::start_journey {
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

  // the File page offers the printer's setup; New Window waits for a browser tab in front
  EXPECT_TRUE(RibbonState("File", "Print Setup...").enabled);
  const RibbonButtonState newWindow = RibbonState("Home", "New Window");
  EXPECT_TRUE(newWindow.found);
  EXPECT_FALSE(newWindow.enabled) << "New Window offered with a chart in front";
  // File > Close closes the chart in front, as its tab's close button does
  ASSERT_EQ(std::vector<wxString>{"ALM0 Daily"}, TabTitles());
  PressRibbon("File", "Close");
  EXPECT_TRUE(WaitFor([&] { return TabTitles().empty(); })) << "File > Close left the tab open";
  EXPECT_FALSE(RibbonState("File", "Close").enabled) << "Close offered with no tab";
  // the workspace closed, the start-up wizard run and cancelled, the workspace opened again from
  // the recent workspaces: its chart's ribbon page shows all its groups
  AnswerNextQuestion(AskAnswer::No, L"Save workspace changes?");
  PressRibbon("File", "Close Workspace");
  ASSERT_TRUE(WaitFor([&] { return CTavrinApp::m_workspace.store == nullptr; })) << "the workspace stayed open";
  OnNextDialog([](wxDialog& wizard) { PressButton(wizard, wxID_CANCEL); });
  PressRibbon("Help", "Start-up Wizard...");
  Settle();
  PressRibbonMenu("File", "Recent Workspaces", "1 " + wxString(Workspace().string()));
  ASSERT_TRUE(WaitFor([&] { return CTavrinApp::m_workspace.store && Frame().GetTitle() == "SampleWorkspace.Kelmws - Vantelo"; }))
      << "the recent workspace did not open";
  if (TabTitles().empty()) OpenFromWorkspace("ALM0 Daily");
  const std::vector<wxString> groups = RibbonGroups("Price Chart");
  EXPECT_NE(groups.end(), std::find(groups.begin(), groups.end(), wxString("Bars"))) << "the Price Chart page lacks its Bars group";
}

TEST_F(Start, ExitAndStartAgainKeepTheWorkspace) {
  const std::vector<wxString> before = TabTitles();
  Restart(AskAnswer::Yes);
  EXPECT_EQ("SampleWorkspace.Kelmws - Vantelo", Frame().GetTitle());
  EXPECT_EQ(before, TabTitles());
}

// What the fixture hands the chart's price pane arrives there as the toolkit would hand it: the
// journeys of drawing tools, navigation and pane menus rely on it. The probes only listen.
TEST_F(Start, MouseWheelAndKeysReachTheChartPane) {
  ChartOHLCCtrl* pane = FindFirst<ChartOHLCCtrl>(ActiveTab());
  ASSERT_NE(nullptr, pane);
  // Seen before any handler runs: the pane takes some of them (a turn of the wheel zooms) and
  // passes nothing on, and what counts here is what reaches it.
  struct Probe : wxEventFilter {
    wxWindow* pane;
    std::vector<std::string> seen;
    explicit Probe(wxWindow* p) : pane(p) { wxEvtHandler::AddFilter(this); }
    ~Probe() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& ev) override {
      if (ev.GetEventObject() != pane) return Event_Skip;
      const wxEventType t = ev.GetEventType();
      if (t == wxEVT_LEFT_DOWN) seen.push_back("down");
      else if (t == wxEVT_LEFT_UP) seen.push_back("up");
      else if (t == wxEVT_MOTION && static_cast<wxMouseEvent&>(ev).LeftIsDown()) seen.push_back("drag");
      else if (t == wxEVT_MOUSEWHEEL) {
        auto& e = static_cast<wxMouseEvent&>(ev);
        seen.push_back("wheel " + std::to_string(e.GetWheelRotation()) + (e.ControlDown() ? " ctrl" : ""));
      } else if (t == wxEVT_CHAR_HOOK || t == wxEVT_KEY_DOWN || t == wxEVT_CHAR)
        seen.push_back((t == wxEVT_CHAR_HOOK ? "hook " : t == wxEVT_KEY_DOWN ? "key " : "char ") +
                       std::to_string(static_cast<wxKeyEvent&>(ev).GetKeyCode()));
      return Event_Skip;
    }
  } probe(pane);
  std::vector<std::string>& seen = probe.seen;
  const wxSize size = pane->GetClientSize();
  Drag(pane, wxPoint(size.x / 3, size.y / 2), wxPoint(size.x / 2, size.y / 3), 0, 4);
  EXPECT_EQ((std::vector<std::string>{"down", "drag", "drag", "drag", "drag", "up"}), seen);
  seen.clear();
  Wheel(pane, wxPoint(size.x / 2, size.y / 2), -120, wxMOD_CONTROL);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ("wheel -120 ctrl", seen.front());
  seen.clear();
  Key(pane, WXK_END);
  Key(pane, '-');
  // The hook comes first; the chart takes its keys there (End goes no further), and a key no one
  // takes goes on down as the toolkit sends it.
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ("hook " + std::to_string(WXK_END), seen.front());
  EXPECT_EQ(std::find(seen.begin(), seen.end(), "key " + std::to_string(WXK_END)), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), "hook " + std::to_string('-')), seen.end());
}

// A popup's submenu item is chosen by its path; a missing or disabled item fails the journey.
TEST_F(Start, PopupItemsAreChosenByTheirPath) {
  ChartOHLCCtrl* pane = FindFirst<ChartOHLCCtrl>(ActiveTab());
  ASSERT_NE(nullptr, pane);
  const wxPoint at(pane->GetClientSize().x / 2, pane->GetClientSize().y / 2);
  const std::vector<wxString> items = PopupItems(pane, at);
  EXPECT_NE(std::find(items.begin(), items.end(), "Simple Moving Averages (SMA)|SMA050d"), items.end());
  EXPECT_NONFATAL_FAILURE(PickPopup(pane, at, "Simple Moving Averages (SMA)|SMA051d"), "has no item");
  // the same item twice: the average is added and then taken away, each through the real menu
  PickPopup(pane, at, "Simple Moving Averages (SMA)|SMA050d");
  PickPopup(pane, at, "Simple Moving Averages (SMA)|SMA050d");
  EXPECT_NONFATAL_FAILURE(PressRibbon("View", "No Such Button"), "has no button");
}

}  // namespace
}  // namespace journey::start_journey
