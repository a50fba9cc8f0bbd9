// A pane's real pop-up under a display: built from the menu model with the dynamic items, its
// states set by the update handlers, and the chosen command carried out.
#include <dlfcn.h>

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include "charts/controls/tests/stack_fixture.h"
#include "charts/model/axis.h"
#include "charts/model/graphcontainers.h"
#include "platform/testing/wxtest.h"
#include "uicontrols/props/zypropertieswnd.h"

using namespace chartcmd;

TEST_F(StackTest, RealPopupShowsStatesAndRunsTheChoice) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Chart", wxPoint(0, 0), wxSize(700, 400));
  auto* panel = new wxPanel(frame);
  auto* pane = new TestPane(L"OHLCv");
  pane->SetScanning(0);
  tab.RegisterTarget(pane, 10);
  ASSERT_EQ(1, pane->Create(L"Test", L"OHLCv", 0, RECT{0, 0, 700, 300}, panel, 11, nullptr));
  GiveForm(pane, 100, 700, 300);
  stack->AddTailChartCtrl(pane);
  QevmsgField node(L"Markups");
  QevmsgField events = node.DeclareItem(L"MarkupEvents");
  events.DeclareItem(L"Earnings").r_Attr().DeclareItem(L"$Events", QevmsgData(std::int32_t(0)));
  pane->Create_Markups(pane, node, L"Period", L"Price", pane->mainSeries);
  frame->Show();
  PumpOnce();

  GraphAxis* axis = pane->GetGraphForm()->SelectAxis(L"Period");
  const DWORD before = axis->GetStyle();
  // The popup closes itself once shown: GTK pop-ups are modal, so the choice is made from a timer.
  using Popdown = void (*)(void*);
  auto popdown = reinterpret_cast<Popdown>(dlsym(RTLD_DEFAULT, "gtk_menu_popdown"));
  ASSERT_NE(nullptr, popdown);
  wxTimer timer;
  bool shown = false, seen = false;
  SetChartPopupHook([&](wxMenu& menu) {
    seen = true;
    wxMenuItem* up = menu.FindItem(CommandWxId(kShuffleUp));
    ASSERT_NE(nullptr, up);
    EXPECT_FALSE(up->IsEnabled());  // the top pane
    wxMenuItem* earnings = menu.FindItem(CommandWxId(33021));
    ASSERT_NE(nullptr, earnings);
    EXPECT_EQ("Earnings", earnings->GetItemLabelText());
    wxMenuItem* period = menu.FindItem(CommandWxId(kPeriodAxis));
    ASSERT_NE(nullptr, period);
    EXPECT_EQ((before & 0x20) != 0, period->IsChecked());
    timer.Bind(wxEVT_TIMER, [&menu, &shown, popdown](wxTimerEvent&) {
      shown = true;
      wxCommandEvent choose(wxEVT_MENU, CommandWxId(kPeriodAxis));
      choose.SetEventObject(&menu);
      menu.ProcessEvent(choose);
      popdown(menu.m_menu);
    });
    timer.StartOnce(200);
  });
  ChartMenu model = pane->ChartAreaMenu();
  ChartCtrl_ContextMenu(pane, model);
  EXPECT_EQ(1, pane->TrackChartPopup(model, CPoint(100, 100)));
  SetChartPopupHook({});
  EXPECT_TRUE(seen);
  EXPECT_TRUE(shown);
  EXPECT_NE(before & 0x20, axis->GetStyle() & 0x20);  // the chosen command ran

  // With no context, Paste goes by the kind last copied, enabled when its tag names a container.
  auto* tools = new GraphFormDTools(L"DTools");
  pane->GetGraphForm()->AttachDTools(tools, L"Period", L"Price");
  tools->Release();
  QevmsgField copied(L"Copied");
  for (const auto& [type, enabled] : {std::pair{L"DTools", true}, std::pair{L"Elsewhere", false}}) {
    ASSERT_EQ(1, pane->Copy2Clipboard(L"GraphDTools", type, copied));
    ChartCmdState paste(kObjectPaste);
    ASSERT_TRUE(pane->OnUpdateChartCommand(paste));
    EXPECT_EQ(L"DTools", pane->LastDispatch());
    EXPECT_EQ(enabled, paste.enabled) << std::wstring(type).size();
  }

  // Commands the pane posts itself come back as menu events under the same mapping and run:
  // the period axis (32808) and the harmonic tool's properties (33652), both above 0x7FFF.
  const DWORD now = axis->GetStyle();
  ASSERT_TRUE(PostMessage(pane->GetSafeHwnd(), WM_COMMAND, kPeriodAxis, 0));
  EXPECT_TRUE(PumpUntil([&] { return (axis->GetStyle() & 0x20) != (now & 0x20); }));
  struct BindCount : ChartPropsPort {
    bool Available() override { return true; }
    CZypropertiesWnd* Pane() override { return nullptr; }
    bool Shows(const ZypeerTarget*, const GUID&) override { return false; }
    void Bind(ZypeerTarget*, const GUID& g, unsigned) override {
      guid = g;
      ++binds;
    }
    void BindWindow(const GUID&, HWND, unsigned) override {}
    void ExpandAll() override {}
    GUID guid{};
    int binds = 0;
  } port;
  pane->SetPropsPort(&port);
  GraphObject tool;
  pane->htoolContext = &tool;
  ASSERT_TRUE(PostMessage(pane->GetSafeHwnd(), WM_COMMAND, CHART_CMD_HTOOLPROPS, 0));
  EXPECT_TRUE(PumpUntil([&] { return port.binds == 1; }));
  EXPECT_TRUE(zprops::SameGuid(tool.r_PropsConfig().m_guid, port.guid));
  pane->htoolContext = nullptr;
  pane->SetPropsPort(nullptr);

  // While a replay runs, a released right arrow steps the cursor through the same route (33221).
  pane->SetUnit(PU_DAILY);
  pane->On_CtrlChart(2, stackSink);
  ASSERT_TRUE(pane->ReplayRuns());
  const auto& bars = pane->mainSeries->GetGraphDSet();
  pane->replayCursor = bars[50]->date;
  wxKeyEvent right(wxEVT_KEY_UP);
  right.m_keyCode = WXK_RIGHT;
  right.SetEventObject(pane);
  pane->GetEventHandler()->ProcessEvent(right);
  EXPECT_TRUE(PumpUntil([&] { return pane->replayCursor.Get() == bars[51]->date; }));
  pane->On_CtrlChart(2, 0);

  stack->RemoveAllChartCtrl();
  frame->Destroy();
  PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
}

// The stack's groups in the real properties pane, through the pane's own port.
TEST_F(StackTest, StackGroupsInTheRealPropertiesPane) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Properties", wxPoint(0, 0), wxSize(500, 900));
  auto* props = new CZypropertiesWnd(L"");
  ASSERT_TRUE(props->Create(frame));
  ASSERT_EQ(props, CZypropertiesWnd::GetDefaultWnd());
  frame->Show();
  TestPane* pane = MakePane(L"OHLCv", 0);
  stack->AddTailChartCtrl(pane);
  QevmsgField tree(L"Pane");
  pane->CreateGridProps(&root, tree);
  pane->GetGraphForm()->CreateGridProps(pane, tree);  // the forms' shared cosmetics

  props->CreatePropList(pane, pane->PropsGuid(), GOBJ_PROPSCODE);
  pane->LatchWithZypropsWnd_OHLCvStack(props, nullptr);
  wxPropertyGrid* grid = props->GetGridCtrl();
  for (const char* label : {"Chart Stack Sizing", "Reference Height", "Inspection Pen", "Replay Cursor Pen",
                            "Advisor Limits Pen", "Splits Display", "Splits Label", "Form boundary pen"})
    EXPECT_NE(nullptr, grid->GetPropertyByLabel(label)) << label;
  EXPECT_EQ(nullptr, grid->GetPropertyByLabel("Scanning Cursor"));

  // The period axis's list: bound once, the same list not built again.
  pane->OnPeriodAxisProperties();
  EXPECT_TRUE(zprops::SameGuid(pane->PropsGuid(), props->GetGuid()));
  EXPECT_EQ(pane, props->GetTarget());
  wxPGProperty* first = static_cast<wxPropertyGridInterface*>(grid)->GetFirst(wxPG_ITERATE_ALL);
  ASSERT_NE(nullptr, first);
  pane->OnPeriodAxisProperties();
  EXPECT_EQ(first, static_cast<wxPropertyGridInterface*>(grid)->GetFirst(wxPG_ITERATE_ALL));
  pane->OnInspectProperties();
  EXPECT_TRUE(zprops::SameGuid(pane->InspectPropsGuid(), props->GetGuid()));

  stack->RemoveAllChartCtrl();
  frame->Destroy();
  PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
}
