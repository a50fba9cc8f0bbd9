// The command rows as the program wires them: every row of every scope carries its handler, and the
// frame runs a tab's row on the tab in front when that tab takes the row's scope, and on no other.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <wx/aui/auibook.h>
#include <wx/docview.h>

#include "app/charts/bench/thirtyyears.h"
#include "app/charts/chartsshell.h"
#include "app/charts/tabcommands.h"
#include "app/charts/tabohlcvs.h"
#include "app/charts/tabpfigure.h"
#include "app/datastore/dsetcommands.h"
#include "app/datastore/zurezavview.h"
#include "app/portfolio/foliotabs.h"
#include "app/program/charttabs.h"
#include "app/program/framepanes.h"
#include "app/program/pfiguretab.h"
#include "app/program/programwiring.h"
#include "app/program/tests/programtabs.h"
#include "app/scripting/scanviewwx.h"
#include "app/shell/activetabs.h"
#include "app/shell/commands.h"
#include "app/shell/mainframe.h"
#include "app/shell/outputwnd.h"
#include "app/shell/tabframes.h"
#include "app/shell/tavrinwx.h"
#include "app/shell/webtab.h"
#include "app/shell/webview.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "platform/msgsink.h"
#include "platform/testing/wxtest.h"
#include "platform/text.h"

// The program's wiring, as main() installs it before the toolkit starts: every feature's rows and
// handlers.
const bool kWired = (InstallProgramWiring(), true);

namespace {

using cmdreg::Scope;

class CommandRows : public ProgramTabsTest {
 protected:
  CommandRows() : ProgramTabsTest("commandrows-gui", {3, 4}) {}
  void TearDown() override {
    activetabs::PageChanged(nullptr);
    bare.clear();
    ProgramTabsTest::TearDown();
  }
  // A chart tab of the workspace, built and shown.
  template <typename View>
  View* OpenChart(const wchar_t* name, const wchar_t* marker, const wchar_t* pane, UINT request) {
    QevmsgField item = QevmsgField(*bed->workspace).r_Desc().PushBack(name);
    item.r_Attr().DeclareItem(marker);
    item.r_Attr().DeclareItem(L"DataSetPath", QevmsgData(bed->SetPath()));
    item.r_Desc().PushBack(pane).SetData(QevmsgData(pane, hvx::kWText2));
    const WPARAM w = static_cast<WPARAM>(storeid::Of(bed->workspace.get()));
    EXPECT_TRUE(HandleTabRequest(*host, request, w, static_cast<LPARAM>(item.GetZypos())));
    for (ITabView* v : AllTabViews())
      if (auto* view = dynamic_cast<View*>(v); view && view->Stack()) return view;
    return nullptr;
  }
  // A view of a kind the frame only needs in front (no document, no window).
  template <typename View>
  wxView* Bare() {
    bare.push_back(std::make_unique<View>());
    return bare.back().get();
  }
  wxUpdateUIEvent Update(UINT id) {
    wxUpdateUIEvent u(CommandWxId(id));
    u.SetEventObject(frame);
    frame->ProcessWindowEvent(u);
    return u;
  }
  void Run(UINT id) {
    wxCommandEvent c(wxEVT_MENU, CommandWxId(id));
    c.SetEventObject(frame);
    frame->ProcessWindowEvent(c);
  }

  std::vector<std::unique_ptr<wxView>> bare;
};

const Scope kAllScopes[] = {Scope::Frame,    Scope::Document, Scope::ChartTab, Scope::PriceTab,    Scope::PFigureTab,
                            Scope::ScanTab,  Scope::FolioTab, Scope::ModelTab, Scope::DataSetList, Scope::BrowserTab};

TEST_F(CommandRows, EveryRowCarriesItsHandlerAndRunsOnTheTabOfItsScopeInFront) {
  VanteloApp::HandleAppRows();
  std::map<Scope, int> rows;
  for (const cmdreg::Row& r : cmdreg::Rows()) {
    EXPECT_TRUE(r.handler) << plat::to_utf8(cmdreg::ScopeName(r.scope)) << " " << r.id << " " << plat::to_utf8(r.caption);
    ++rows[r.scope];
  }
  for (Scope s : kAllScopes) EXPECT_GT(rows[s], 0) << plat::to_utf8(cmdreg::ScopeName(s));

  auto* price = OpenChart<CTabViewChartOHLCvsWx>(L"Prices", L"$Charts", L"OHLCv", appmsg::kReqChartOHLCvs);
  auto* figure = OpenChart<CTabViewChartPFigureWx>(L"Boxes", L"$PFigure", L"PFigure", appmsg::kReqChartPFigure);
  ASSERT_NE(nullptr, price);
  ASSERT_NE(nullptr, figure);
  // a command each tab shows the effect of, run through the frame as the ribbon runs it
  const auto periodOf = [](auto* view) { return [view] { return view->Stack()->PeriodUnits(); }; };
  struct Case {
    const char* tab;
    wxView* view;
    std::vector<Scope> scopes;  // the scopes whose rows run on it
    UINT probe = 0;             // a command of those, and what it shows
    std::function<int()> shows;
    int after = 0;
  } cases[] = {
      {"price chart", price, {Scope::PriceTab, Scope::ChartTab, Scope::Document}, charts::pricecmd::kPeriodFirst + 1,
       periodOf(price), 2},
      {"price chart's stack", price, {Scope::PriceTab, Scope::ChartTab, Scope::Document}, charts::stackcmd::kDToolEdit,
       [price] { return price->Stack()->Modes().dtoolEdit; }, 1},
      {"point and figure", figure, {Scope::PFigureTab, Scope::ChartTab, Scope::Document},
       charts::pfigurecmd::kPeriodFirst + 1, periodOf(figure), 2},
      {"scanner", Bare<CWSAdvisorScanViewWx>(), {Scope::ScanTab, Scope::Document}, 0, nullptr, 0},
      {"portfolio", Bare<CWSFolioTransView>(), {Scope::FolioTab, Scope::Document}, 0, nullptr, 0},
      {"dividends", Bare<CWSFolioDivnsView>(), {Scope::FolioTab, Scope::Document}, 0, nullptr, 0},
      {"model", Bare<CWSModelTransView>(), {Scope::ModelTab, Scope::Document}, 0, nullptr, 0},
      // the data-set lists refresh whatever their state: enabled only with one in front
      {"data sets", Bare<CZURezavListView>(), {Scope::DataSetList, Scope::Document}, 0, nullptr, 0},
      {"index data sets", Bare<CTabViewListIndexDSet>(), {Scope::DataSetList, Scope::Document}, 0, nullptr, 0},
      {"browser", Bare<CTabViewWebView2>(), {Scope::BrowserTab, Scope::Document}, 0, nullptr, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.tab);
    activetabs::PageChanged(c.view);
    ASSERT_EQ(c.view, activetabs::Current());
    // a tab's row finds its target only on a tab that takes its scope; the frame's rows run on the
    // frame whatever is shown
    for (Scope s : kAllScopes) {
      const bool takes = std::find(c.scopes.begin(), c.scopes.end(), s) != c.scopes.end();
      for (const cmdreg::Row* r : cmdreg::RowsOf(s)) {
        if (s == Scope::Frame || s == Scope::Document) continue;
        for (UINT id : {r->id, r->last}) {
          cmdreg::State state;
          EXPECT_EQ(takes, r->handler.StateOf(id, state)) << plat::to_utf8(cmdreg::ScopeName(s)) << " " << id << " "
                                                            << plat::to_utf8(r->caption);
        }
      }
    }
    if (!c.probe) continue;
    ASSERT_NE(c.after, c.shows());
    Run(c.probe);
    EXPECT_EQ(c.after, c.shows()) << c.probe;
  }

  // what the frame shows is the tab's answer: a data set list's refresh, a browser's reference named
  const UINT ref = webtab::kRefCommands[0];
  const auto enabledWith = [&](wxView* view, UINT id) {
    activetabs::PageChanged(view);
    wxUpdateUIEvent u = Update(id);
    return u.GetSetEnabled() && u.GetEnabled();
  };
  EXPECT_TRUE(enabledWith(cases[7].view, ID_REFRESH_DSET));
  EXPECT_FALSE(enabledWith(cases[3].view, ID_REFRESH_DSET));
  activetabs::PageChanged(cases[9].view);
  EXPECT_TRUE(Update(ref).GetSetText());
  activetabs::PageChanged(cases[3].view);
  EXPECT_FALSE(Update(ref).GetSetText());
  // with no tab in front a tab's row runs nothing and shows disabled; the frame's still run
  activetabs::PageChanged(nullptr);
  const int period = price->Stack()->PeriodUnits();
  Run(charts::pricecmd::kPeriodFirst + 4);
  EXPECT_EQ(period, price->Stack()->PeriodUnits());
  EXPECT_FALSE(Update(charts::pricecmd::kPeriodFirst + 4).GetEnabled());
  const bool output = frame->IsPaneShown(COutputWnd::kPaneId);
  Run(shellcmd::ID_VIEW_OUTPUTWND);
  EXPECT_NE(output, frame->IsPaneShown(COutputWnd::kPaneId));
  wxUpdateUIEvent toggle = Update(shellcmd::ID_VIEW_OUTPUTWND);
  EXPECT_TRUE(toggle.GetSetChecked());
  EXPECT_NE(output, toggle.GetChecked());
  Run(shellcmd::ID_VIEW_OUTPUTWND);
  // a family of ids is one row, one handler for all its ids; the ids around it are another
  // scope's or nobody's
  EXPECT_NE(cmdreg::Find(Scope::PriceTab, 33006), cmdreg::Find(Scope::PriceTab, 33007));
  EXPECT_EQ(cmdreg::Find(Scope::PriceTab, 33007), cmdreg::Find(Scope::PriceTab, 33105));
  EXPECT_EQ(nullptr, cmdreg::Find(Scope::PriceTab, 33192));
  EXPECT_NE(nullptr, cmdreg::Find(Scope::ChartTab, 33192));
  EXPECT_EQ(nullptr, cmdreg::Find(Scope::PriceTab, 33106));
  // a handler runs only on a target of its type
  const cmdreg::Row* first = cmdreg::Find(Scope::PriceTab, charts::pricecmd::kPeriodFirst);
  ASSERT_NE(nullptr, first);
  int other = 0;
  cmdreg::State state;
  EXPECT_FALSE(first->handler.RunOn(other, first->id));
  EXPECT_FALSE(first->handler.StateOn(other, first->id, state));
}

}  // namespace
