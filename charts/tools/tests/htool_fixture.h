// The drawing-tool pane with a harmonic-tool container "HTools" besides: tools stored in its node
// before Attach() load from it.
#pragma once
#include "charts/tools/graphhtools.h"
#include "charts/tools/tests/dtool_fixture.h"

class HToolTest : public ToolTest {
 protected:
  void TearDown() override {
    htool::SetCommandPoster({});
    ToolTest::TearDown();
  }
  QevmsgField HBox() { return pane->chart.DeclareItem(L"HTools[HTools]", QevmsgData(L"HTools")); }
  void Attach() {
    // The root keeps the reference addresses of the pages.
    if (pane->ctrl.r_GridPropsGlobal().IsVoid()) pane->ctrl.r_GridPropsGlobal().Seat(pane->chart.DeclareItem(L"Globals"));
    ToolTest::Attach();
    htools = new GraphFormHTools(L"HTools");
    htools->CreateGridProps(&pane->ctrl, pane->chart);
    form->AttachHTools(htools, L"Period", L"Price");
    htools->Release();
    ASSERT_TRUE(pane->ctrl.PaintInto(W, H));
  }
  template <typename T>
  T* NewHTool(const wchar_t* tag, int kind) {
    auto* t = new T(L"HTools", tag, static_cast<HToolItem_e>(kind));
    t->SetMapAxisX(L"Period");
    t->SetMapAxisY(L"Price");
    t->SetDSeries(L"OHLCv");
    t->Attach2Form(form);
    t->FocusEoD(0);
    t->DoItemEdit(1);
    return t;
  }
  // Handed to the container with the five points (bar index, price each) and recalculated.
  template <typename T>
  T* PlacedAt(const wchar_t* tag, int kind, const int (&bars)[5], const double (&prices)[5]) {
    T* t = NewHTool<T>(tag, kind);
    htools->AttachItem(t);
    t->DoItemEdit(0);
    t->FocusEoD(0);
    t->Release();
    _Bullxabcd* p = t->r_Points();
    double* d[5][2] = {{&p->Xdate, &p->Xprice}, {&p->Adate, &p->Aprice}, {&p->Bdate, &p->Bprice},
                       {&p->Cdate, &p->Cprice}, {&p->Ddate, &p->Dprice}};
    for (int i = 0; i < 5; ++i) *d[i][0] = BarDate(bars[i]), *d[i][1] = prices[i];
    t->RecalcLayout(0, 0);
    return t;
  }
  bool Repaint() {
    pane->ctrl.Invalidate();
    return pane->ctrl.PaintInto(W, H);
  }
  // Paints only the harmonic tools on a white canvas.
  void PaintH(plat::ImageCanvas& c) {
    c.fillSolidRect({0, 0, W, H}, RGB(255, 255, 255));
    plat::Graphics gr(c);
    htools->DoDraw(&c, gr);
  }
  GraphFormHTools* htools = nullptr;
};
