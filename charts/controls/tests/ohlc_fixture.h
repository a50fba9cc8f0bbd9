// The price pane under a fake tab, with a console application object so queued commands can be
// drained (ProcessPendingEvents) without a display. The pane claims a window unless told not to.
#pragma once
#include <gtest/gtest.h>

#include <wx/app.h>

#include "charts/controls/chartohlcctrl.h"
#include "charts/controls/chartohlcseries.h"
#include "charts/series/overlays/averages/ovl_xmannn.h"
#include "charts/series/overlays/pivots/ovl_pivot.h"
#include "charts/controls/tests/ctrl_fixture.h"
#include "charts/controls/tests/price_pane.h"
#include "uihelpers/gdirecords.h"

class TestOHLC : public ChartOHLCCtrl {
 public:
  TestOHLC() : ChartOHLCCtrl(L"OHLCv") { SetScanning(1); }
  bool window = true;
  using ChartOHLCCtrl::PostCommand;
  // One run of the queue: every command queued so far (and those they queue) is carried out.
  void ProcessPendingEvents() { wxAppConsole::GetInstance()->ProcessPendingEvents(); }

 protected:
  bool HasWindow() const override { return window; }
};

class PortStub : public ChartPropsPort {
 public:
  bool Available() override { return available; }
  CZypropertiesWnd* Pane() override { return nullptr; }
  bool Shows(const ZypeerTarget* t, const GUID& g) override { return t == target && zprops::SameGuid(g, guid); }
  void Bind(ZypeerTarget* t, const GUID& g, unsigned) override {
    target = t;
    guid = g;
    ++binds;
  }
  void BindWindow(const GUID& g, HWND, unsigned) override {
    target = nullptr;
    guid = g;
  }
  void ExpandAll() override {}
  bool available = true;
  const ZypeerTarget* target = nullptr;
  GUID guid{};
  int binds = 0;
};

class OHLCTest : public PaneTest {
 protected:
  static void SetUpTestSuite() {
    // Fonts measure against a fixed resolution: there is no display behind the console object.
    LOGFONTcrxSetDPIMeasurer([] { return 96; });
    if (!wxAppConsole::GetInstance()) wxAppConsole::SetInstance(new wxAppConsole());
    Zypevent::ForceTextOutput(true);
  }
  void SetUp() override {
    PaneTest::SetUp();
    root.CreateGridProps(nullptr, rootNode);
  }
  void TearDown() override {
    for (TestOHLC* p : panes) {
      p->ProcessPendingEvents();
      tab.RemoveTarget(p);
      p->Release();
    }
    panes.clear();
    PaneTest::TearDown();
  }
  // A price pane declared in `node` (a stored tree may be there already), made on `unit` bars
  // and given `bars` weekday bars; not drained.
  TestOHLC* MakePane(QevmsgField& node, bool window = true, int bars = 300, int unit = PU_DAILY) {
    auto* p = new TestOHLC();
    p->window = window;
    p->SetPropsPort(&port);
    panes.push_back(p);
    tab.RegisterTarget(p, 2);
    p->CreateGridProps(&root, node);
    p->SetScanning(1);
    p->SetPUnits(unit);
    EXPECT_EQ(1, p->Create(0, RECT{0, 0, 800, 250}, nullptr, 1));
    if (bars > 0 && p->mainSeries) {
      GraphOHLCvsDSet* set = MakeWeekdayBars(bars);
      p->mainSeries->AttachOHLCvsDSet(set);
      set->Release();
    }
    if (p->mainSeries) p->mainSeries->SetPUnits(unit);
    return p;
  }
  TestOHLC* MakeDrained(bool window = true) {
    TestOHLC* p = MakePane(node, window);
    p->ProcessPendingEvents();
    return p;
  }
  // A drained pane over a few weeks of bars, its period window on all of them, painted: the
  // candles are on the composed frame.
  TestOHLC* MakeCharted(int bars = 40) {
    TestOHLC* p = MakePane(node, true, bars);
    p->ProcessPendingEvents();
    if (!p->mainSeries) return p;
    const GraphDSetList& items = p->mainSeries->GetGraphDSet();
    p->SetZoomPeriod(items.GetHead()->date, items.GetTail()->date);
    EXPECT_TRUE(p->PaintInto(800, 250));
    return p;
  }
  static int CountTag(ChartOHLCCtrl* p, const wchar_t* tag) {
    int n = 0;
    for (auto pos = p->GetGraphForm()->EnumDSeries(); pos;)
      if (p->GetGraphForm()->GetNextDSeries(pos)->GetTag() == tag) ++n;
    return n;
  }
  static int CountSeries(ChartOHLCCtrl* p) {
    int n = 0;
    for (auto pos = p->GetGraphForm()->EnumDSeries(); pos; p->GetGraphForm()->GetNextDSeries(pos)) ++n;
    return n;
  }
  static ChartCmdState State(ChartOHLCCtrl* p, UINT id) {
    ChartCmdState s(id);
    if (!p->OnUpdateChartCommand(s)) s.enabled = false;
    return s;
  }

  GraphObject root;
  QevmsgField rootNode{L"Tab"};
  QevmsgField node{L"Charts"};
  PortStub port;
  std::vector<TestOHLC*> panes;
};
