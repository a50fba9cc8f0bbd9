// The point-and-figure tab as the program opens it: the application's request for a
// point-and-figure item opens one tab in the main window with its pane, makes it the active
// point-and-figure tab, brings it forward when asked again, and records itself at a saving exit.
#include <memory>

#include <wx/aui/auibook.h>
#include <wx/docview.h>
#include <wx/textctrl.h>

#include "app/charts/bench/thirtyyears.h"
#include "app/charts/chartsshell.h"
#include "app/charts/tabpfigure.h"
#include "app/program/charttabs.h"
#include "app/program/pfiguretab.h"
#include "app/shell/activetabs.h"
#include "app/shell/activeviews.h"
#include "app/program/framepanes.h"
#include "app/program/programrows.h"
#include "app/program/tests/programtabs.h"
#include "app/shell/mainframe.h"
#include "charts/controls/panes/pfigurepane.h"
#include "charts/series/price/graphdseriespfigure.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "platform/testing/wxtest.h"

// The features' rows, added as the program's start adds them: the frame's ribbon is the program's.
const bool kProgramRows = (AddProgramRows(), true);

namespace {

class PFigureTabInProgram : public ProgramTabsTest {
 protected:
  PFigureTabInProgram() : ProgramTabsTest("pfiguretab-gui", {4}) {}
};

TEST_F(PFigureTabInProgram, APointAndFigureItemOpensOneTab) {
  QevmsgField item = QevmsgField(*bed->workspace).r_Desc().PushBack(L"Boxes");
  item.r_Attr().DeclareItem(L"$PFigure");
  item.r_Attr().DeclareItem(L"DataSetPath", QevmsgData(bed->SetPath()));
  item.r_Desc().PushBack(L"PFigure");
  const WPARAM w = static_cast<WPARAM>(storeid::Of(bed->workspace.get()));
  const LPARAM l = static_cast<LPARAM>(item.GetZypos());
  ASSERT_TRUE(HandleTabRequest(*host, appmsg::kReqChartPFigure, w, l));
  ASSERT_EQ(frame->GetTabs()->GetPageCount(), 1u);
  std::vector<ITabView*> views = AllTabViews();
  ASSERT_EQ(views.size(), 1u);
  auto* view = dynamic_cast<CTabViewChartPFigureWx*>(views[0]);
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->Stack(), nullptr);
  ASSERT_NE(view->Stack()->PFigureChart(), nullptr);
  EXPECT_TRUE(PumpUntil([&] { return view->Stack()->PFigureChart()->CompositionCount() > 0; }));

  view->Activate(true);
  EXPECT_EQ(activetabs::ActiveOf<CTabViewChartPFigureWx>(), view);
  EXPECT_EQ(TheChartsShell().ActiveChartTabKind(), ChartsShell::TabKind::PFigure);
  // the main window shows the point-and-figure category while the tab is open
  EXPECT_TRUE(PumpUntil([&] { return frame->IsContextCategoryShown(32914); }));

  ASSERT_TRUE(HandleTabRequest(*host, appmsg::kReqChartPFigure, w, l));
  EXPECT_EQ(frame->GetTabs()->GetPageCount(), 1u);

  view->ActivateTab();
  QevmsgField root(*bed->workspace);
  CTavrinApp::m_workspace.tabs.Write(root);
  ASSERT_TRUE(host->docs.CloseDocuments(true));
  EXPECT_EQ(frame->GetTabs()->GetPageCount(), 0u);
  QevmsgField restarts(bed->workspace->r_Attr().SelectObject(L"Restarts"));
  ASSERT_TRUE(restarts.IsField());
  ASSERT_EQ(restarts.r_Desc().GetCount(), 1u);
  QevmsgField entry = restarts.r_Desc().GetAt(0);
  EXPECT_EQ(entry.c_data().c_uint64(), item.GetZypos());
  EXPECT_TRUE(entry.r_Attr().Exists(L"$CPFigureChartView"));
  EXPECT_TRUE(entry.r_Attr().Exists(L"$TabViewActive"));
}

// The point-and-figure page of the ribbon drives the active tab: its boxes show the tab's values,
// and Return in a box hands the typed value to the tab.
TEST_F(PFigureTabInProgram, TheRibbonsBoxesShowAndSetTheActiveTabsValues) {
  QevmsgField item = QevmsgField(*bed->workspace).r_Desc().PushBack(L"Boxes");
  item.r_Attr().DeclareItem(L"$PFigure");
  item.r_Attr().DeclareItem(L"DataSetPath", QevmsgData(bed->SetPath()));
  item.r_Desc().PushBack(L"PFigure");
  ASSERT_TRUE(HandleTabRequest(*host, appmsg::kReqChartPFigure, static_cast<WPARAM>(storeid::Of(bed->workspace.get())),
                               static_cast<LPARAM>(item.GetZypos())));
  std::vector<ITabView*> views = AllTabViews();
  ASSERT_EQ(views.size(), 1u);
  auto* view = dynamic_cast<CTabViewChartPFigureWx*>(views[0]);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(activetabs::ActiveOf<CTabViewChartPFigureWx>(), view) << "the tab is active as it opens";
  EXPECT_TRUE(PumpUntil([&] { return view->Stack()->PFigureChart()->CompositionCount() > 0; }));
  GraphDSeriesPFigure* series = view->Stack()->PFigureSeries();
  ASSERT_NE(series, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return frame->IsContextCategoryShown(32914); }));

  wxTextCtrl* reversals = frame->RibbonEdit(32916);
  wxTextCtrl* boxSize = frame->RibbonEdit(32923);
  ASSERT_NE(reversals, nullptr);
  ASSERT_NE(boxSize, nullptr);
  frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
  EXPECT_EQ(reversals->GetValue(), wxString::Format("%u", series->GetReversals()));
  EXPECT_FALSE(boxSize->IsEnabled()) << "the manual box size waits for the manual mode";

  auto type = [&](wxTextCtrl* box, const char* text) {
    box->ChangeValue(text);
    box->MarkDirty();
    wxCommandEvent enter(wxEVT_TEXT_ENTER, box->GetId());
    enter.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(enter);
  };
  type(reversals, "5");
  EXPECT_TRUE(PumpUntil([&] { return series->GetReversals() == 5u; }));

  frame->PostCommand(32922);  // Manual
  EXPECT_TRUE(PumpUntil([&] { return view->Stack()->Mode() == 32922u; }));
  frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
  EXPECT_TRUE(boxSize->IsEnabled());
  type(boxSize, "2.5");
  EXPECT_TRUE(PumpUntil([&] { return series->GetManualSize() == 2.5; }));
}

}  // namespace
