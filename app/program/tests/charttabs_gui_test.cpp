// The price-chart tab as the program opens it: a chart item of the workspace asked for by the
// application's request opens one tab in the main window with its stored panes, becomes the
// active price chart, is brought forward when asked again, and at an exit that saves records
// itself for the next start.
#include <stdio.h>

#include <cstdlib>
#include <memory>

#include <wx/aui/auibook.h>
#include <wx/docview.h>

#include "app/charts/bench/thirtyyears.h"
#include "app/charts/chartsshell.h"
#include "app/charts/tabohlcvs.h"
#include "app/program/charttabs.h"
#include "app/shell/activetabs.h"
#include "app/shell/activeviews.h"
#include "app/shell/doctemplates.h"
#include "app/program/framepanes.h"
#include "app/program/programrows.h"
#include "app/program/tests/programtabs.h"
#include "app/shell/mainframe.h"
#include "app/shell/tabframes.h"
#include "app/shell/tavrinwx.h"
#include "dialogs/importui/aiurlsdlg.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "platform/msgsink.h"
#include "platform/sync.h"
#include "platform/testing/wxtest.h"

// The features' rows, added as the program's start adds them: the frame's ribbon is the program's.
const bool kProgramRows = (AddProgramRows(), true);

namespace {

class ChartTabs : public ProgramTabsTest {
 protected:
  ChartTabs() : ProgramTabsTest("charttabs-gui", {3}) {}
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
};

TEST_F(ChartTabs, AChartItemOpensOneTabThatRecordsItselfAtASavingExit) {
  QevmsgField item = NewItem(L"Thirty years");
  const WPARAM w = static_cast<WPARAM>(storeid::Of(bed->workspace.get()));
  const LPARAM l = static_cast<LPARAM>(item.GetZypos());
  ASSERT_TRUE(HandleTabRequest(*host, appmsg::kReqChartOHLCvs, w, l));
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
  EXPECT_EQ(activetabs::ActiveOf<CTabViewChartOHLCvsWx>(), view);
  EXPECT_EQ(TheChartsShell().ActiveChartTabKind(), ChartsShell::TabKind::PriceChart);
  EXPECT_EQ(TheChartsShell().MainTarget(), frame);

  // asked again: the same tab
  ASSERT_TRUE(HandleTabRequest(*host, appmsg::kReqChartOHLCvs, w, l));
  EXPECT_EQ(frame->GetTabs()->GetPageCount(), 1u);

  if (const char* dir = std::getenv("VANTELO_SHOT_DIR")) {
    for (int i = 0; i < 20; ++i) PumpOnce();
    EXPECT_EQ(std::system((std::string("import -window root '") + dir + "/chart-in-program.png'").c_str()), 0);
  }

  // a save of the workspace: the tab's entry, marked as the one in front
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
  EXPECT_TRUE(entry.r_Attr().Exists(L"$COHLCvsChartView"));
  EXPECT_TRUE(entry.r_Attr().Exists(L"$TabViewActive"));
}

TEST_F(ChartTabs, AnItemThatIsNotInTheWorkspaceOpensNoTab) {
  const WPARAM w = static_cast<WPARAM>(storeid::Of(bed->workspace.get()));
  HandleTabRequest(*host, appmsg::kReqChartOHLCvs, w, static_cast<LPARAM>(987654321));
  EXPECT_EQ(frame->GetTabs()->GetPageCount(), 0u);
  EXPECT_TRUE(AllTabViews().empty());
}

std::string Printed(const QevmsgField& f) {
  char* buf = nullptr;
  std::size_t n = 0;
  FILE* m = open_memstream(&buf, &n);
  f.Print(m, 0, 1);
  std::fclose(m);
  std::string out(buf, n);
  std::free(buf);
  return out;
}

// A restored workspace asks for all its tabs at once: only the tab shown once the requests are
// handled builds its charts; another builds when first shown, and one never shown leaves its
// workspace item as stored and is saved in the list of tabs like the others.
TEST_F(ChartTabs, TabsAskedForTogetherBuildWhenFirstShown) {
  QevmsgField first = NewItem(L"First"), second = NewItem(L"Second"), third = NewItem(L"Third");
  for (QevmsgField* item : {&first, &second, &third}) item->r_Desc().PushBack(L"Shades");  // an opening drops it
  const std::string storedFirst = Printed(first), storedSecond = Printed(second);
  CAppRequestSink sink(plat::thread_id(), *host, nullptr);
  const WPARAM w = static_cast<WPARAM>(storeid::Of(bed->workspace.get()));
  for (QevmsgField* item : {&first, &second, &third})
    PostThreadMessage(plat::thread_id(), appmsg::kReqChartOHLCvs, w, static_cast<LPARAM>(item->GetZypos()));
  PostThreadMessage(plat::thread_id(), appmsg::kReqTabActivate, w, static_cast<LPARAM>(third.GetZypos()));
  EXPECT_EQ(sink.Drain(), 4u);
  EXPECT_EQ(g_bMoreTabRequestsQueued, 0);
  ASSERT_EQ(frame->GetTabs()->GetPageCount(), 3u);
  EXPECT_EQ(frame->GetTabs()->GetSelection(), 2);
  auto view = [](std::size_t i) { return dynamic_cast<CTabViewChartOHLCvsWx*>(AllTabViews().at(i)); };
  ASSERT_NE(view(2), nullptr);
  EXPECT_TRUE(PumpUntil([&] { return view(2)->Stack() && view(2)->Stack()->Panes().size() == 2u; }));
  EXPECT_EQ(activetabs::ActiveOf<CTabViewChartOHLCvsWx>(), view(2));
  EXPECT_EQ(view(0)->Stack(), nullptr);
  EXPECT_EQ(view(1)->Stack(), nullptr);
  EXPECT_EQ(Printed(first), storedFirst);
  EXPECT_FALSE(third.r_Desc().Exists(L"Shades"));

  // shown: built, with its panes
  view(1)->ActivateTab();
  ASSERT_NE(view(1)->Stack(), nullptr);
  EXPECT_EQ(view(1)->Stack()->Panes().size(), 2u);
  EXPECT_NE(Printed(second), storedSecond);
  EXPECT_TRUE(PumpUntil([&] {
    for (ChartCtrl* c : view(1)->Stack()->Panes())
      if (c->CompositionCount() == 0) return false;
    return true;
  }));

  // a save of the workspace: every tab's entry in the tabs' order, the never shown one's as well
  // and its item untouched, the shown one marked
  QevmsgField root(*bed->workspace);
  CTavrinApp::m_workspace.tabs.Write(root);
  ASSERT_TRUE(host->docs.CloseDocuments(true));
  EXPECT_EQ(Printed(first), storedFirst);
  QevmsgField restarts(bed->workspace->r_Attr().SelectObject(L"Restarts"));
  ASSERT_TRUE(restarts.IsField());
  ASSERT_EQ(restarts.r_Desc().GetCount(), 3u);
  const std::uint64_t order[] = {first.GetZypos(), second.GetZypos(), third.GetZypos()};
  for (std::uint32_t i = 0; i < 3; ++i) {
    QevmsgField entry = restarts.r_Desc().GetAt(i);
    EXPECT_TRUE(entry.r_Attr().Exists(L"$COHLCvsChartView")) << i;
    EXPECT_EQ(entry.c_data().c_uint64(), order[i]) << i;
    EXPECT_EQ(entry.r_Attr().Exists(L"$TabViewActive"), i == 1) << i;
  }
}

// A tab left unbuilt whose item is deleted meanwhile closes when shown instead of building.
TEST_F(ChartTabs, AnUnbuiltTabWhoseItemWentClosesWhenShown) {
  QevmsgField first = NewItem(L"First"), second = NewItem(L"Second");
  CAppRequestSink sink(plat::thread_id(), *host, nullptr);
  const WPARAM w = static_cast<WPARAM>(storeid::Of(bed->workspace.get()));
  for (QevmsgField* item : {&first, &second})
    PostThreadMessage(plat::thread_id(), appmsg::kReqChartOHLCvs, w, static_cast<LPARAM>(item->GetZypos()));
  EXPECT_EQ(sink.Drain(), 2u);
  ASSERT_EQ(frame->GetTabs()->GetPageCount(), 2u);
  auto* unbuilt = dynamic_cast<CTabViewChartOHLCvsWx*>(AllTabViews().at(0));
  ASSERT_NE(unbuilt, nullptr);
  PumpUntil([] { return false; }, 200);
  ASSERT_EQ(unbuilt->Stack(), nullptr);
  QevmsgField(*bed->workspace).r_Desc().Delete(L"First");
  unbuilt->ActivateTab();
  EXPECT_TRUE(PumpUntil([&] { return frame->GetTabs()->GetPageCount() == 1u; }));
  EXPECT_EQ(AllTabViews().size(), 1u);
}

}  // namespace
