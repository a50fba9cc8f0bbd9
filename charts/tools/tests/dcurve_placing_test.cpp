// A curve placed and its limit dragged through the chart pane: the limit lines move over the
// composed frame without composing the pane again, and the button's release hands the curve over
// fitted.
#include "charts/tools/tests/dcurve_fixture.h"

namespace {

bool Reddish(COLORREF c) { return GetRValue(c) > 180 && GetGValue(c) < 110 && GetBValue(c) < 110; }
bool Bluish(COLORREF c) { return GetBValue(c) > 180 && GetRValue(c) < 110 && GetGValue(c) < 110; }

// Rows of the column (over the plot's upper half) that hold the colour.
template <typename Is>
int InkDown(plat::BackBuffer& c, int x, const CRect& g, Is is) {
  int n = 0;
  for (int y = g.top; y < (g.top + g.bottom) / 2; ++y) n += is(c.pixel(x, y));
  return n;
}

TEST_F(CurveTest, PlacedThenEndDraggedOverTheKeptFrame) {
  std::vector<Bar> bars = WeekdayBars(120, 44200, [](int i, double) { return 30 + 0.1 * i; });
  Build(bars);
  ChartCtrl& c = pane->ctrl;
  c.DCurveItemEoD(2);
  auto* curve = dynamic_cast<GraphDCurveLinear*>(c.dcurveDrawn);
  ASSERT_NE(nullptr, curve);
  const CRect g = form->GetClientRectGraphIS();
  const CPoint m((g.left + g.right) / 2, g.top + 40);
  c.OnMouseMoveAt(0, m);
  ASSERT_TRUE(c.PaintInto(W, H));
  const int start0 = curve->LimitColumns()[0], end0 = curve->LimitColumns()[1];
  ASSERT_GT(end0, start0);
  EXPECT_GT(InkDown(*c.Screen(), end0, g, Reddish), 20);  // drawn in the draw pen while placing
  const std::uint64_t composed = c.CompositionCount();

  // A move draws the lines at their new columns on the screen buffer; the old ones are gone.
  c.OnMouseMoveAt(0, CPoint(m.x + 90, m.y));
  EXPECT_EQ(composed, c.CompositionCount());
  EXPECT_FALSE(c.HasUpdateRegion());
  const int end1 = curve->LimitColumns()[1];
  ASSERT_GT(end1, end0 + 60);
  EXPECT_GT(InkDown(*c.Screen(), end1, g, Reddish), 20);
  EXPECT_EQ(0, InkDown(*c.Screen(), end0, g, Reddish));
  EXPECT_EQ(0, InkDown(*c.Screen(), start0, g, Reddish));

  // Released: attached and fitted.
  c.OnLButtonUpAt(0, CPoint(m.x + 90, m.y));
  EXPECT_EQ(nullptr, c.dcurveDrawn);
  ASSERT_EQ(curve, curves->SelectItem(curve->GetTag().c_str()));
  EXPECT_EQ(0, curve->IsIndeterminate(5));
  QevmsgField stored = pane->chart.SelectObject(L"DCurves[DCurves]");
  ASSERT_FALSE(stored.IsVoid());
  QevmsgField item = stored.SelectObject(curve->GetTag().c_str());
  ASSERT_FALSE(item.IsVoid());
  EXPECT_TRUE(item.r_Attr().Exists(L"$DCurveLinear"));
  EXPECT_EQ(24u, QevmsgField(QevmsgField(item.SelectObject(L"DCurveItem")).SelectObject(L"ViewDCurve")).c_data().c_size());

  // Picked again by its end limit and dragged: the line follows in the edit pen.
  c.Invalidate();
  ASSERT_TRUE(c.PaintInto(W, H));
  const int end2 = period->Axis2devX(curve->View().end, 0);
  c.OnLButtonDownAt(0x4, CPoint(end2, m.y));
  ASSERT_EQ(curve, c.dcurveDrawn);
  ASSERT_EQ(3, curve->EditHandle());
  c.OnMouseMoveAt(0, CPoint(end2 + 40, m.y));  // takes the focus: the next composition draws the lines
  ASSERT_TRUE(c.PaintInto(W, H));
  const std::uint64_t again = c.CompositionCount();
  c.OnMouseMoveAt(0, CPoint(end2 + 80, m.y));
  EXPECT_EQ(again, c.CompositionCount());
  EXPECT_FALSE(c.HasUpdateRegion());
  EXPECT_GT(InkDown(*c.Screen(), curve->LimitColumns()[1], g, Bluish), 20);
  c.OnLButtonUpAt(0, CPoint(end2 + 80, m.y));
  EXPECT_NEAR(end2 + 80, period->Axis2devX(curve->View().end, 0), 8);
}

}  // namespace
