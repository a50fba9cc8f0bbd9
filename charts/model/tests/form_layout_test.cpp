// The pane's layout with real axes: what the shown axes need, the stack's grant, where the extra
// axes go, and two panes of a stack lining up.
#include <gtest/gtest.h>

#include "charts/model/axislinear.h"
#include "charts/model/axisperiod.h"
#include "charts/model/graphform.h"
#include "charts/model/tests/form_stubs.h"

namespace {

// Layout passes of a stack as the chart controls and the stack owner run them; the passes used.
int LayoutStack(std::initializer_list<GraphForm*> panes) {
  for (int pass = 1; pass <= 6; ++pass) {
    int changed = 0;
    std::vector<SFormGeometry> calc;
    for (GraphForm* f : panes) {
      changed |= f->RecalcLayout(0, 1);
      calc.push_back(*f->GetCalcGeometry());
    }
    const SFormGeometry merged = FormGeometry_MergeStack(calc);
    for (GraphForm* f : panes) changed |= f->SynchroniseStack(merged);
    if (!changed) return pass;
  }
  return 7;
}

void Release(GraphForm* f) {
  f->DetachAll();
  f->Release();
}

TEST(FormLayout, ExtraAxisBehindAnEmptySlotSitsOneMainAxisOut) {
  auto* form = new GraphForm(L"Form", CRect(0, 0, 600, 300));
  GraphAxis* main = form->AttachAxis(L"Price", GS_LEFT, 0);
  GraphAxis* extra = form->AttachAxis(L"Extra", 4, 0);
  for (int i = 0; i < 3; ++i) form->RecalcLayout(0, 1);
  const SFormGeometry calc = *form->GetCalcGeometry();
  const int w2 = calc.LeftAxisWidth[0], w4 = calc.LeftAxisWidth[2];
  ASSERT_GT(w2, 0);
  EXPECT_EQ(calc.LeftAxisWidth[1], 0);
  EXPECT_EQ(calc.LeftAxisOffset[2], 0);  // the pane alone does not move it out
  EXPECT_EQ(calc.LeftWidth, w2 + w4);
  // Before any synchronisation the side axes get no margin.
  EXPECT_EQ(form->GetClientRectGraphOS().left, 0);

  EXPECT_LE(LayoutStack({form}), 6);
  EXPECT_EQ(form->GetSyncGeometry()->LeftAxisOffset[2], w2);
  const CRect& in = form->GetClientRectGraphIS();
  EXPECT_EQ(form->GetClientRectGraphOS().left, std::max(40, w2 + w4));
  EXPECT_EQ(main->GetOriginX(), in.left);
  EXPECT_EQ(extra->GetOriginX(), in.left - w2);
  EXPECT_EQ(extra->GetOriginY(), in.bottom);
  Release(form);
}

TEST(FormLayout, PanesOfAStackShareTheirSidesAndLineUp) {
  auto* top = new GraphForm(L"Top", CRect(0, 0, 700, 300));
  auto* bottom = new GraphForm(L"Bottom", CRect(0, 300, 700, 450));
  top->AttachAxis(L"Price", GS_LEFT, 0);
  top->AttachAxis(L"Right", GS_RIGHT, 0);
  bottom->AttachAxis(L"Period", GS_BOTTOM, 0);
  bottom->AttachAxis(L"Osc", GS_LEFT, 0);
  bottom->AttachAxis(L"Extra", GS_LEFT_EXTRA1, 0);
  EXPECT_LE(LayoutStack({top, bottom}), 6);
  const SFormGeometry& a = *top->GetSyncGeometry();
  const SFormGeometry& b = *bottom->GetSyncGeometry();
  EXPECT_TRUE(FormGeometry_SameSides(a, b));
  EXPECT_EQ(b.LeftAxisOffset[1], b.LeftAxisWidth[0]);
  EXPECT_EQ(top->GetClientRectGraphIS().left, bottom->GetClientRectGraphIS().left);
  EXPECT_EQ(top->GetClientRectGraphIS().right, bottom->GetClientRectGraphIS().right);
  // Each keeps its own top and bottom bands.
  EXPECT_EQ(a.BottomHeight, 0);
  EXPECT_GT(bottom->GetCalcGeometry()->BottomHeight, 0);
  EXPECT_EQ(top->GetClientRectGraphOS().bottom, 300);
  EXPECT_EQ(bottom->GetClientRectGraphOS().bottom, 450 - bottom->GetCalcGeometry()->BottomHeight);
  Release(top);
  Release(bottom);
}

TEST(FormLayout, APaneWithoutAxesInsetsByThePenOnly) {
  auto* form = new GraphForm(L"Form", CRect(0, 0, 10, 10));
  form->SetObjectRect(CRect(20, 30, 220, 130));
  form->RecalcLayout(0, 1);
  EXPECT_EQ(form->GetClientRectGraphOS(), CRect(20, 30, 220, 130));
  EXPECT_EQ(form->GetClientRectGraphIS(), CRect(21, 31, 219, 129));
  Release(form);
}

}  // namespace
