// A real column under a display: the price pane and MACD, ADX and CCI panes made through the
// registry as a tab makes them, painted by their paint events, with the properties pane beside
// them. A right click on the MACD label runs "Buy Signals" through the real pop-up; a left click
// in the empty ADX plot fills the real property grid with the chart page. The picture goes
// beside the test binary (artefacts/indicator-panes.png); with VANTELO_SCREENSHOTS set it also
// replaces docs/screenshots/indicator-panes.png.
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/propgrid/propgrid.h>
#include <wx/sizer.h>
#include <wx/timer.h>

#include "charts/controls/chartohlcctrl.h"
#include "charts/controls/panes/indicatorpanes.h"
#include "charts/controls/tests/ctrl_fixture.h"
#include "charts/controls/tests/price_pane.h"
#include "charts/model/graphformgeom.h"
#include "charts/testing/lineup.h"
#include "platform/canvas.h"
#include "platform/testing/wxtest.h"
#include "uicontrols/props/zypropertieswnd.h"

#ifndef VANTELO_SOURCE_DIR
#define VANTELO_SOURCE_DIR "."
#endif

namespace {

constexpr int kW = 1000, kPrice = 320, kPane = 170, kBars = 700, kShown = 160;

class PanesGui : public PaneTest {};

}  // namespace

TEST_F(PanesGui, ColumnThroughTheRegistryPopupAndPropertyGrid) {
  plat::setUiFontFamily(L"DejaVu Sans");
  const int height = kPrice + 3 * kPane;
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Indicator panes", wxPoint(0, 0), wxSize(kW + 300, height));
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  auto* panel = new wxPanel(frame, wxID_ANY, wxDefaultPosition, wxSize(kW, height));
  auto* props = new CZypropertiesWnd(L"");
  ASSERT_TRUE(props->Create(frame));
  sizer->Add(panel, 0, wxEXPAND);
  sizer->Add(props, 1, wxEXPAND);
  frame->SetSizer(sizer);

  GraphObject root;
  QevmsgField rootNode(L"Tab"), node(L"Charts");
  root.CreateGridProps(nullptr, rootNode);
  GraphOHLCvsDSet* set = MakeWeekdayBars(kBars);

  auto* price = new ChartOHLCCtrl(L"OHLCv");
  tab.RegisterTarget(price, static_cast<short>(0xFF81));
  price->CreateGridProps(&root, node);
  price->SetPUnits(PU_DAILY);
  ASSERT_EQ(1, price->Create(0, RECT{0, 0, kW, kPrice}, panel, 20001));
  price->mainSeries->AttachOHLCvsDSet(set);
  price->mainSeries->SetPUnits(PU_DAILY);

  std::vector<ChartCtrl*> all{price};
  std::vector<IndicatorCtrl*> panes;
  int top = kPrice, id = 20002;
  for (const wchar_t* type : {L"MACD", L"ADX", L"CCI"}) {
    ChartCtrl* c = CreateChartPane(type, type, PU_DAILY, &tab, &root, node, 0, RECT{0, top, kW, top + kPane}, panel,
                                   id++);
    auto* p = dynamic_cast<IndicatorCtrl*>(c);
    ASSERT_NE(nullptr, p);
    ASSERT_NE(nullptr, p->GetHandle());
    GraphDSeries* s = p->OwnSeries();
    s->AttachOHLCvsDSet(set);
    s->SetRecalcMask(SERIES_RECALC_DATA, 0);
    s->RecalcDSet();
    s->SetPUnits(PU_DAILY);
    panes.push_back(p);
    all.push_back(p);
    top += kPane;
  }
  set->Release();

  // The last bars in view everywhere.
  const auto& items = price->mainSeries->GetGraphDSet();
  const double from = items[kBars - kShown]->date, to = items[kBars - 1]->date;
  for (ChartCtrl* c : all) {
    c->GetGraphForm()->SelectAxis(L"Period")->SetScale(0, from, to);
    c->SetZoomPeriod(from, to);
  }
  frame->Show();
  frame->Layout();
  LineUpColumn(all);
  for (ChartCtrl* c : all) c->Invalidate();
  ASSERT_TRUE(PumpUntil([&] {
    for (ChartCtrl* c : all)
      if (c->CompositionCount() == 0 || !c->Screen() || c->Screen()->width() != kW) return false;
    return true;
  }));

  // The picture of the column.
  plat::ImageCanvas column(kW, height);
  column.fillSolidRect({0, 0, kW, height}, RGB(255, 255, 255));
  int y = 0;
  for (ChartCtrl* c : all) {
    const int h = c->Screen()->height();
    column.pasteRect(c->Screen()->copyRect({0, 0, kW, h}), {0, y});
    y += h;
  }
  const auto dir = std::filesystem::path(::testing::internal::GetArgvs()[0]).parent_path() / "artefacts";
  std::filesystem::create_directories(dir);
  ASSERT_EQ(plat::GpStatus::Ok, column.writePng((dir / "indicator-panes.png").string()));
  if (std::getenv("VANTELO_SCREENSHOTS")) {
    ASSERT_EQ(plat::GpStatus::Ok,
              column.writePng(std::string(VANTELO_SOURCE_DIR) + "/docs/screenshots/indicator-panes.png"));
  }

  // A right click on the MACD label: its pop-up, and "Buy Signals" (an id above 0x7FFF) chosen.
  IndicatorCtrl* macd = panes[0];
  GraphLabel* label = macd->OwnLabel();
  ASSERT_NE(nullptr, label);
  const CRect lr = label->GetObjectRect();
  ASSERT_GT(lr.Width() * lr.Height(), 0);
  const wxPoint screen = macd->ClientToScreen(wxPoint((lr.left + lr.right) / 2, (lr.top + lr.bottom) / 2));
  using Popdown = void (*)(void*);
  auto popdown = reinterpret_cast<Popdown>(dlsym(RTLD_DEFAULT, "gtk_menu_popdown"));
  ASSERT_NE(nullptr, popdown);
  wxTimer timer;
  bool shown = false, enabled = false;
  SetChartPopupHook([&](wxMenu& menu) {
    wxMenuItem* buy = menu.FindItem(CommandWxId(32827));
    enabled = buy && buy->IsEnabled() && !buy->IsChecked();
    timer.Bind(wxEVT_TIMER, [&menu, &shown, popdown](wxTimerEvent&) {
      shown = true;
      wxCommandEvent choose(wxEVT_MENU, CommandWxId(32827));
      choose.SetEventObject(&menu);
      menu.ProcessEvent(choose);
      popdown(menu.m_menu);
    });
    timer.StartOnce(200);
  });
  ASSERT_EQ(0, macd->OwnSeries()->GetBuySignals());
  macd->OnContextMenuAt(CPoint(screen.x, screen.y), false);
  SetChartPopupHook({});
  EXPECT_TRUE(shown);
  EXPECT_TRUE(enabled);
  EXPECT_EQ(1, macd->OwnSeries()->GetBuySignals());

  // A left click in the empty top right of the ADX plot: the chart page in the real grid.
  IndicatorCtrl* adx = panes[1];
  const CRect graph = adx->GetGraphForm()->GetClientRectGraphOS();
  adx->OnLButtonUpAt(0, CPoint(graph.right - 3, graph.top + 3));
  EXPECT_EQ(PanePage::Chart, adx->LastClickPage());
  EXPECT_EQ(adx, props->GetTarget());
  EXPECT_TRUE(zprops::SameGuid(adx->ChartPageGuid(), props->GetGuid()));
  EXPECT_NE(nullptr, props->GetGridCtrl()->GetPropertyByLabel("External (ADX) Web References"));
  EXPECT_NE(nullptr, props->GetGridCtrl()->GetPropertyByLabel("Chart Stack Sizing"));

  for (ChartCtrl* c : all) tab.RemoveTarget(c);
  frame->Destroy();
  PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
}

// The RSI and StochRSI labels' own "Properties" asks the chart window for the label's page
// (32991): once the window's queue runs, the real grid shows that label's page.
TEST_F(PanesGui, RsiLabelsPropertiesShowTheirPage) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "RSI", wxPoint(0, 0), wxSize(kW + 300, kPane));
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  auto* panel = new wxPanel(frame, wxID_ANY, wxDefaultPosition, wxSize(kW, kPane));
  auto* props = new CZypropertiesWnd(L"");
  ASSERT_TRUE(props->Create(frame));
  sizer->Add(panel, 0, wxEXPAND);
  sizer->Add(props, 1, wxEXPAND);
  frame->SetSizer(sizer);
  frame->Show();
  GraphObject root;
  QevmsgField rootNode(L"Tab"), node(L"Charts");
  root.CreateGridProps(nullptr, rootNode);
  GraphOHLCvsDSet* set = MakeWeekdayBars(200);
  const struct {
    const wchar_t* type;
    UINT command;
    const char* item;
  } cases[] = {{L"RSI", 33965, "RSI Periods"}, {L"StochRSI", 33971, "StochRSI Periods"}};
  int id = 20101;
  std::vector<ChartCtrl*> made;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.item);
    auto* p = dynamic_cast<IndicatorCtrl*>(
        CreateChartPane(c.type, c.type, PU_DAILY, &tab, &root, node, 0, RECT{0, 0, kW, kPane}, panel, id++));
    ASSERT_NE(nullptr, p);
    GraphDSeries* s = p->OwnSeries();
    s->AttachOHLCvsDSet(set);
    s->SetRecalcMask(SERIES_RECALC_DATA, 0);
    s->RecalcDSet();
    s->SetPUnits(PU_DAILY);
    GraphLabel* label = p->OwnLabel();
    ASSERT_NE(nullptr, label);
    props->ClearPropList();
    p->contextObject = label;  // as the right click that popped the label's menu left it
    label->OnLabelContextRange(c.command);
    EXPECT_TRUE(PumpUntil([&] { return props->GetGridCtrl()->GetPropertyByLabel(c.item) != nullptr; }));
    EXPECT_EQ(p, props->GetTarget());
    made.push_back(p);
  }
  set->Release();
  for (ChartCtrl* c : made) tab.RemoveTarget(c);
  frame->Destroy();
  PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
}
