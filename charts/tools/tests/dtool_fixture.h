// A price pane with a drawing-tool container "DTools" for the tool tests: 300 weekday bars, the
// last 100 shown on an 800 x 400 pane whose axes are laid out by a first paint.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "charts/controls/tests/ctrl_fixture.h"
#include "charts/controls/tests/price_pane.h"
#include "charts/model/graphcontainers.h"
#include "charts/model/graphstatics.h"
#include "charts/tools/graphdtoollines.h"
#include "halvex/event.h"

class ToolTest : public PaneTest {
 protected:
  static constexpr int W = 800, H = 400;

  void SetUp() override {
    PaneTest::SetUp();
    pane = std::make_unique<PricePane>(W, H, 300, 100);
    form = pane->form;
    series = pane->series;
    period = pane->period;
    price = form->SelectAxis(L"Price");
    // Under the tab, so that the pane's notices have a sink to go to.
    pane->ctrl.SetScanning(1);
    tab.RegisterTarget(&pane->ctrl, 2);
    ASSERT_EQ(1, pane->ctrl.Create(L"Test", L"Price", 0, RECT{0, 0, W, H}, nullptr, 1, nullptr));
  }
  void TearDown() override {
    tab.RemoveTarget(&pane->ctrl);
    pane.reset();
    zcharts::Statics().lastCopiedKind.clear();
    zcharts::Statics().lastCopiedType.clear();
    PaneTest::TearDown();
  }
  // The container's stored node, for trees written before it loads.
  QevmsgField Box() { return pane->chart.DeclareItem(L"DTools[DTools]", QevmsgData(L"DTools")); }
  // Builds the container (loading what Box() holds) and lays the pane out.
  void Attach() {
    dtools = new GraphFormDTools(L"DTools");
    dtools->CreateGridProps(&pane->ctrl, pane->chart);
    form->AttachDTools(dtools, L"Period", L"Price");
    dtools->Release();
    ASSERT_TRUE(pane->ctrl.PaintInto(W, H));
  }
  // A stored tool item mapped to the pane's axes and price series.
  QevmsgField Stored(const wchar_t* tag, const wchar_t* attr, const wchar_t* series = L"OHLCv") {
    QevmsgField box = Box();
    QevmsgField item = box.DeclareItem(tag, QevmsgData(tag));
    item.r_Attr().DeclareItem(attr);
    QevmsgField trend = item.DeclareItem(L"TrendItem");
    trend.DeclareItem(L"AxisTagX", QevmsgData(L"Period"));
    trend.DeclareItem(L"AxisTagY", QevmsgData(L"Price"));
    trend.DeclareItem(L"DSeriesTag", QevmsgData(series));
    return item;
  }
  template <typename T>
  T* Loaded(const wchar_t* tag) {
    return dynamic_cast<T*>(dtools->SelectItem(tag));
  }
  // A new tool mapped the way the pane maps one, in its editing step, not yet handed over.
  template <typename T>
  T* NewTool(const wchar_t* tag) {
    return Editing(new T(L"DTools", tag));
  }
  template <typename T>
  T* Editing(T* t) {
    t->SetMapAxisX(L"Period");
    t->SetMapAxisY(L"Price");
    t->SetDSeries(L"OHLCv");
    t->Attach2Form(form);
    t->FocusEoD(0);
    t->DoItemEdit(1);
    return t;
  }
  // Placed with one move at p and handed to the container (which keeps it); out of editing.
  template <typename T>
  T* Placed(const wchar_t* tag, CPoint p) {
    return Place(NewTool<T>(tag), p);
  }
  template <typename T>
  T* Place(T* t, CPoint p) {
    t->FocusEoD(1);
    t->DoMouseMove(nullptr, nullptr, p);
    dtools->AttachItem(t);
    t->DoItemEdit(0);
    t->FocusEoD(0);
    t->Release();
    return t;
  }
  // Paints the tools of the container on a white canvas.
  void Paint(plat::ImageCanvas& c) {
    c.fillSolidRect({0, 0, W, H}, RGB(255, 255, 255));
    plat::Graphics gr(c);
    dtools->DoDraw(&c, gr);
  }
  CPoint Mid() const {
    const CRect g = form->GetClientRectGraphIS();
    return CPoint((g.left + g.right) / 2, (g.top + g.bottom) / 2);
  }
  // Device x of the bar at an index (of the 300).
  double BarDate(int i) const { return series->GetGraphDSet()[i]->date; }

  std::unique_ptr<PricePane> pane;
  GraphForm* form = nullptr;
  GraphDSeriesOHLCv* series = nullptr;
  GraphAxisPeriod* period = nullptr;
  GraphAxis* price = nullptr;
  GraphFormDTools* dtools = nullptr;
};
