// A price pane with a curve-fit container "DCurves" for the curve tests: a daily period axis, a
// price axis and a price series whose closes the test chooses, on an 800 x 400 pane laid out by a
// first paint.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "charts/controls/tests/ctrl_fixture.h"
#include "charts/controls/tests/price_pane.h"
#include "charts/model/graphcontainers.h"
#include "charts/model/graphdset.h"
#include "charts/model/graphstatics.h"
#include "charts/tools/graphdcurvefits.h"
#include "charts/tools/graphdcurvelppl.h"
#include "halvex/event.h"

struct Bar {
  double date;
  double close;
  wchar_t unit = L'D';
};

// Weekday bars from firstDate: close = f(index, date).
inline std::vector<Bar> WeekdayBars(int count, double firstDate, const std::function<double(int, double)>& f) {
  std::vector<Bar> out;
  for (int day = 0; static_cast<int>(out.size()) < count; ++day) {
    const double date = firstDate + day;
    if ((static_cast<int>(date) - 2) % 7 >= 5) continue;
    out.push_back({date, f(static_cast<int>(out.size()), date)});
  }
  return out;
}

struct CurvePane {
  CurvePane(int w, int h, const std::vector<Bar>& bars, double first, double last) : ctrl(L"OHLCv", L"Price") {
    form = MakePriceForm(w, h, chart);
    period = static_cast<GraphAxisPeriod*>(form->SelectAxis(L"Period"));
    series = new GraphDSeriesOHLCv(L"OHLCv", DSOHLCV_CANDLE);
    series->CreateGridProps(form, chart);
    series->BarSize() = 3;
    form->AttachDSeries(series, L"Period", L"Price");
    GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(L"Sample");
    for (const Bar& b : bars) {
      const double c = b.close;
      const double lo = c > 0 ? c * 0.99 : c - 0.01, hi = c > 0 ? c * 1.01 : c + 0.01;
      set->AppendOHLCvsDSet(b.date, b.unit, c, hi, lo, c, 1e6, 0, 0);
    }
    series->AttachOHLCvsDSet(set);
    set->Release();
    series->Release();
    period->SetScale(0, first, last);
    ctrl.AttachForm(form);
    ctrl.SetObjectRect(CRect(0, 0, w, h));
    ctrl.SetZoomPeriod(first, last);
  }
  QevmsgField chart{L"Chart"};
  ChartCtrl ctrl;
  GraphForm* form = nullptr;
  GraphAxisPeriod* period = nullptr;
  GraphDSeriesOHLCv* series = nullptr;
};

class CurveTest : public PaneTest {
 protected:
  static constexpr int W = 800, H = 400;

  void TearDown() override {
    if (pane) {
      tab.RemoveTarget(&pane->ctrl);
      pane.reset();
    }
    zcharts::Statics().lastCopiedKind.clear();
    zcharts::Statics().lastCopiedType.clear();
    PaneTest::TearDown();
  }
  // The pane over the bars, showing first..last (all bars when both are 0), with its container.
  void Build(const std::vector<Bar>& bars, double first = 0, double last = 0) {
    if (first == 0 && last == 0) {
      first = bars.front().date;
      last = bars.back().date;
    }
    pane = std::make_unique<CurvePane>(W, H, bars, first, last);
    form = pane->form;
    series = pane->series;
    period = pane->period;
    price = form->SelectAxis(L"Price");
    pane->ctrl.SetScanning(1);
    tab.RegisterTarget(&pane->ctrl, 2);
    ASSERT_EQ(1, pane->ctrl.Create(L"Test", L"Price", 0, RECT{0, 0, W, H}, nullptr, 1, nullptr));
    curves = new GraphFormDCurves(L"DCurves");
    curves->CreateGridProps(&pane->ctrl, pane->chart);
    form->AttachDCurves(curves, L"Period", L"Price");
    curves->Release();
    ASSERT_TRUE(pane->ctrl.PaintInto(W, H));
  }
  // A new curve mapped and bound as the chart binds one, in its editing step, not yet handed over.
  template <typename T>
  T* NewCurve(const wchar_t* tag) {
    auto* c = new T(L"DCurves", tag);
    c->SetMapAxisX(L"Period");
    c->SetMapAxisY(L"Price");
    c->SetDSeries(L"OHLCv");
    c->Attach2Form(curves);
    c->SetPUnits(PU_DAILY);
    c->FocusEoD(0);
    c->DoItemEdit(1);
    return c;
  }
  // A curve handed to the container with the range set and fitted; the container keeps it.
  template <typename T>
  T* Fitted(const wchar_t* tag, double start, double end, double extension) {
    T* c = NewCurve<T>(tag);
    curves->AttachItem(c);
    c->SetView({start, end, extension});
    c->DoItemEdit(0);  // ends the edit: refits every unit
    c->FocusEoD(0);
    c->Release();
    return c;
  }
  void Paint(plat::ImageCanvas& c) {
    c.fillSolidRect({0, 0, W, H}, RGB(255, 255, 255));
    plat::Graphics gr(c);
    curves->DoDraw(&c, gr);
  }
  double BarDate(int i) const { return series->GetGraphDSet()[static_cast<std::size_t>(i)]->date; }

  std::unique_ptr<CurvePane> pane;
  GraphForm* form = nullptr;
  GraphDSeriesOHLCv* series = nullptr;
  GraphAxisPeriod* period = nullptr;
  GraphAxis* price = nullptr;
  GraphFormDCurves* curves = nullptr;
};
