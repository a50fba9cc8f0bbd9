// A laid-out pane with a daily period axis and a price axis, for the markups' tests.
#pragma once
#include <gtest/gtest.h>

#include <span>

#include "charts/markups/graphmarkups.h"
#include "charts/model/axisperiod.h"
#include "charts/model/graphform.h"
#include "platform/canvas.h"

namespace markuptest {

constexpr double kDay0 = 45000;

class PaneFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    period = form->AttachAxis(L"Period", GS_BOTTOM, 0);
    price = form->AttachAxis(L"Price", GS_LEFT, 0);
    static_cast<GraphAxisPeriod*>(period)->SetPUnits(PU_DAILY);
    price->SetScale(0, 10, 20);
    ShowDays(kDay0, kDay0 + 60);
  }
  void TearDown() override {
    form->DetachAll();
    form->Release();
  }
  void ShowDays(double from, double to) {
    period->SetScale(0, from, to);
    for (int pass = 0; pass < 6; ++pass) {
      int changed = form->RecalcLayout(0, 1);
      changed |= form->SynchroniseStack(FormGeometry_MergeStack(std::span(form->GetCalcGeometry(), 1)));
      if (!changed) break;
    }
  }
  // Attaches the markup (the pane keeps it) after declaring its settings under `parent`.
  template <typename M>
  M* Attach(M* m, QevmsgField& parent) {
    m->CreateGridProps(nullptr, parent);
    form->AttachMarkup(m, L"Period", L"Price");
    m->Release();
    return m;
  }
  void PaintMarkups(plat::Canvas& c) {
    plat::Graphics g(c);
    form->DoDraw_Markups(&c, g);
  }

  QevmsgField chart{L"Chart"};
  GraphForm* form = new GraphForm(L"Form", CRect(0, 0, 800, 400));
  GraphAxis* period = nullptr;
  GraphAxis* price = nullptr;
};

}  // namespace markuptest
