// Indicator panes under a fake tab without a display: made through the registry as a tab makes
// them, scanning (no window), with a properties pane stub and a receiver of the stack's notices.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "charts/controls/panes/indicatorpanes.h"
#include "charts/controls/tests/ohlc_fixture.h"

class PanesTest : public OHLCTest {
 protected:
  void SetUp() override {
    OHLCTest::SetUp();
    scanningRoot = std::make_unique<GraphObject>(1);
    scanningRoot->CreateGridProps(nullptr, rootNode);
  }
  void TearDown() override {
    for (ChartCtrl* p : made) {
      tab.RemoveTarget(p);
      p->Release();
    }
    made.clear();
    scanningRoot.reset();
    OHLCTest::TearDown();
  }
  // A pane of the type made as a tab makes it (scanning), under `name` in `where`.
  IndicatorCtrl* Make(const wchar_t* type, const wchar_t* name = L"Pane", QevmsgField* where = nullptr) {
    ChartCtrl* c = CreateChartPane(type, name, PU_DAILY, &tab, scanningRoot.get(), where ? *where : node, 0,
                                   RECT{0, 0, 150, 80}, nullptr, 20001);
    auto* p = dynamic_cast<IndicatorCtrl*>(c);
    EXPECT_NE(nullptr, p) << type;
    if (!p) return nullptr;
    made.push_back(p);
    p->SetPropsPort(&port);
    return p;
  }
  // Gives the pane's series `bars` weekday bars and computes them, so the label exists.
  static void Feed(IndicatorCtrl* p, int bars = 200) {
    GraphDSeries* s = p->OwnSeries();
    ASSERT_NE(nullptr, s);
    GraphOHLCvsDSet* set = MakeWeekdayBars(bars);
    s->AttachOHLCvsDSet(set);
    set->Release();
    s->SetRecalcMask(SERIES_RECALC_DATA, 0);
    s->RecalcDSet();
    s->SetPUnits(PU_DAILY);
  }
  static ChartCmdState State(IndicatorCtrl* p, UINT id) {
    ChartCmdState s(id);
    if (!p->OnUpdateChartCommand(s)) s.enabled = false;
    return s;
  }
  // Removes a pane made by Make before the fixture ends.
  void Drop(IndicatorCtrl* p) {
    for (auto it = made.begin(); it != made.end(); ++it)
      if (*it == p) {
        tab.RemoveTarget(p);
        p->Release();
        made.erase(it);
        return;
      }
  }

  std::unique_ptr<GraphObject> scanningRoot;
  std::vector<ChartCtrl*> made;
};
