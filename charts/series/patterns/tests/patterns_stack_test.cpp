// Pattern objects handed to scripts: the stack whose pane shows the reversal series issues the
// handle, which keeps the object alive (answering without its bars) after the pass dropped it.
#include "charts/controls/tests/stack_fixture.h"
#include "charts/model/graphsvrdseriesob.h"
#include "charts/series/patterns/graphdseriesreversals.h"

TEST_F(StackTest, ReversalPatternsReachScriptsAsHandlesOfTheShowingStack) {
  TestPane* pane = MakePane(L"OHLCv", 0);
  GraphForm* form = pane->GetGraphForm();
  ASSERT_NE(nullptr, form);
  QevmsgField chart(L"Chart");
  auto* rev = new GraphDSeriesReversals(L"Reversals-A", 8);
  rev->CreateGridProps(form, chart);
  form->AttachDSeries(rev, L"Period", L"Price");
  rev->Release();  // the form holds it
  const double b[][4] = {{14.2, 14.3, 13.9, 14},  {13.2, 13.3, 12.9, 13},   {12.2, 12.3, 11.9, 12},
                         {11, 11.2, 10.3, 10.5},  {10.4, 11.3, 10.3, 11.2}, {11.2, 11.3, 11.1, 11.25}};
  for (int i = 0; i < 6; ++i) rev->AppendOHLCv(45292 + i, L'D', b[i][0], b[i][1], b[i][2], b[i][3], 1);
  rev->SetRecalcMask(SERIES_RECALC_DATA, 0);
  rev->RecalcDSet();
  auto* engulf = static_cast<ReversalsItem*>(rev->GetGraphDSet()[4])->pattern;
  ASSERT_NE(nullptr, engulf);

  EXPECT_EQ(0, rev->GetObject(L"x", 5, 0, L"First"));  // no stack shows the pane yet
  stack->AddTailChartCtrl(pane);
  const std::int64_t h = rev->GetObject(L"x", 5, 0, L"First");
  ASSERT_NE(0, h);
  EXPECT_EQ(h, rev->GetObject(L"x", 5, 0, L"First"));
  EXPECT_EQ(engulf, stack->Handle2DSeriesob(h));
  EXPECT_EQ(0, rev->GetObject(L"x", 5, 0, L"Sideways"));

  // The next pass drops the pattern; the handle still names it, now without its bars.
  rev->SetNegateMask(0, SERIES_RECALC_DATA);
  rev->SetRecalcMask(SERIES_RECALC_DATA, 0);
  rev->RecalcDSet();
  GraphsvrDSeriesob* held = stack->Handle2DSeriesob(h);
  ASSERT_EQ(engulf, held);
  EXPECT_EQ(L"BULL_ENGULFING", held->GetValue_s(L"Type"));
  EXPECT_EQ(GDSERIESOB_MISSING_I, held->GetValue_i(L"Age"));
  EXPECT_TRUE(stack->ReleaseHandle(h));
}
