// The price-chart tab as the program opens it: a chart item of the workspace asked for by the
// application's request opens one tab in the main window with its stored panes, becomes the
// active price chart, is brought forward when asked again, and at an exit that saves records
// itself for the next start.
#include <cstdlib>
#include <memory>

#include <wx/aui/auibook.h>
#include <wx/docview.h>

#include "app/charts/bench/thirtyyears.h"
#include "app/charts/chartsshell.h"
#include "app/charts/tabohlcvs.h"
#include "app/program/charttabs.h"
#include "app/shell/activeviews.h"
#include "app/shell/doctemplates.h"
#include "app/shell/mainframe.h"
#include "app/shell/tabframes.h"
#include "app/shell/tests/templatehost.h"
#include "dialogs/importui/aiurlsdlg.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "platform/testing/wxtest.h"

namespace {

struct Host : TemplateTabHost {
  Host() : TemplateTabHost(&RegisterChartTabs, {3}) {}
};

class ChartTabs : public ::testing::Test {
 protected:
  void SetUp() override {
    CTavrinApp::ResetForTests();
    CleanupZypmsg();
    StartupZypmsg(64);
    bed = std::make_unique<ThirtyYearStore>("charttabs-gui", false);
    ASSERT_NE(CTavrinApp::GetZypconfig(bed->dir / "Vantelo.Zypconfig", bed->dir / "Tavrin.Zypconfig"), nullptr);
    frame = new CMainFrame;
    ASSERT_TRUE(frame->Create(asker));
    frame->SetSize(1400, 900);
    frame->Show();
    PumpOnce();
    host = std::make_unique<Host>();
  }
  void TearDown() override {
    if (host) host->docs.CloseDocuments(true);
    host.reset();
    SetChartsShell(nullptr);
    if (frame) frame->Destroy();
    PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
    bed.reset();
    CTavrinApp::ResetForTests();
    CleanupZypmsg();
  }
  QevmsgField NewItem(const wchar_t* name) {
    QevmsgField it = QevmsgField(*bed->workspace).r_Desc().PushBack(name);
    it.r_Attr().DeclareItem(L"$Charts");
    it.r_Attr().DeclareItem(L"DataSetPath", QevmsgData(bed->SetPath()));
    it.r_Attr().DeclareItem(L"Pivot-Day");
    for (const wchar_t* p : {L"OHLCv", L"MACD"}) it.r_Desc().PushBack(p).SetData(QevmsgData(p, hvx::kWText2));
    return it;
  }
  CTabViewChartOHLCvsWx* OnlyView() {
    std::vector<ITabView*> v = AllTabViews();
    return v.size() == 1 ? dynamic_cast<CTabViewChartOHLCvsWx*>(v[0]) : nullptr;
  }

  ScriptedAsker asker;
  std::unique_ptr<ThirtyYearStore> bed;
  CMainFrame* frame = nullptr;
  std::unique_ptr<Host> host;
};

TEST_F(ChartTabs, AChartItemOpensOneTabThatRecordsItselfAtASavingExit) {
  QevmsgField item = NewItem(L"Thirty years");
  const WPARAM w = reinterpret_cast<WPARAM>(bed->workspace.get());
  const LPARAM l = static_cast<LPARAM>(item.GetZypos());
  ASSERT_TRUE(HandleTabRequest(*host, WM_REQ_CHARTVIEWOHLCV, w, l));
  ASSERT_EQ(frame->GetTabs()->GetPageCount(), 1u);
  CTabViewChartOHLCvsWx* view = OnlyView();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->Stack(), nullptr);
  EXPECT_EQ(frame->GetTabs()->GetPageText(0), "Thirty years");
  EXPECT_EQ(view->Stack()->Panes().size(), 2u);
  EXPECT_TRUE(PumpUntil([&] {
    for (ChartCtrl* c : view->Stack()->Panes())
      if (c->CompositionCount() == 0) return false;
    return true;
  }));

  // the workspace's AI-address repository holds the built-in addresses
  QevmsgField ai = CManageAiURLsDlg::GetAiURLsObject(QevmsgField(*bed->workspace), false);
  ASSERT_TRUE(ai.IsField());
  EXPECT_EQ(ai.r_Desc().GetCount(), 6u);
  EXPECT_TRUE(ai.r_Desc().Exists(L"Technical"));

  // the main window is the documents' parent target; activation makes it the price chart
  view->Activate(true);
  EXPECT_EQ(g_pActiveTabViewChartOHLCvs, view);
  EXPECT_EQ(TheChartsShell().ActiveChartTabKind(), ChartsShell::TabKind::PriceChart);
  EXPECT_EQ(TheChartsShell().MainTarget(), frame);

  // asked again: the same tab
  ASSERT_TRUE(HandleTabRequest(*host, WM_REQ_CHARTVIEWOHLCV, w, l));
  EXPECT_EQ(frame->GetTabs()->GetPageCount(), 1u);

  if (const char* dir = std::getenv("VANTELO_SHOT_DIR")) {
    for (int i = 0; i < 20; ++i) PumpOnce();
    EXPECT_EQ(std::system((std::string("import -window root '") + dir + "/chart-in-program.png'").c_str()), 0);
  }

  // an exit that saves: the tab's record, marked as the active one
  g_bRecordRestarts = 1;
  g_pRestartActiveView = view;
  ASSERT_TRUE(host->docs.CloseDocuments(true));
  g_bRecordRestarts = 0;
  EXPECT_EQ(frame->GetTabs()->GetPageCount(), 0u);
  QevmsgField restarts(bed->workspace->r_Attr().SelectObject(L"Restarts"));
  ASSERT_TRUE(restarts.IsField());
  ASSERT_EQ(restarts.r_Desc().GetCount(), 1u);
  QevmsgField entry = restarts.r_Desc().GetAt(0);
  EXPECT_EQ(entry.c_data().c_uint64(), item.GetZypos());
  EXPECT_TRUE(entry.r_Attr().Exists(L"$COHLCvsChartView"));
  EXPECT_TRUE(entry.r_Attr().Exists(L"$TabViewActive"));
  EXPECT_EQ(g_pRestartActiveView, nullptr);
}

TEST_F(ChartTabs, AnItemThatIsNotInTheWorkspaceOpensNoTab) {
  const WPARAM w = reinterpret_cast<WPARAM>(bed->workspace.get());
  HandleTabRequest(*host, WM_REQ_CHARTVIEWOHLCV, w, static_cast<LPARAM>(987654321));
  EXPECT_EQ(frame->GetTabs()->GetPageCount(), 0u);
  EXPECT_TRUE(AllTabViews().empty());
}

}  // namespace
