// Pattern objects handed to scripts: the stack whose pane shows the reversal series issues the
// handle, which keeps the object alive (answering without its bars) after the pass dropped it.
#include "charts/controls/tests/stack_fixture.h"
#include "charts/model/graphsvrdseriesob.h"
#include "charts/series/patterns/graphdseriesharmonics.h"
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

TEST_F(StackTest, HarmonicPatternsWalkByTheHandlesScriptsHold) {
  TestPane* pane = MakePane(L"OHLCv", 0);
  GraphForm* form = pane->GetGraphForm();
  ASSERT_NE(nullptr, form);
  QevmsgField chart(L"Chart");
  auto* har = new GraphDSeriesHarmonics(L"Harmonics-A", 8);
  har->CreateGridProps(form, chart);
  form->AttachDSeries(har, L"Period", L"Price");
  har->Release();  // the form holds it
  // The worked Gartley, a fall back to its start, and the Gartley again; bullish patterns only.
  const double hl[][2] = {{101, 100}, {150, 140}, {200, 190}, {185, 170}, {160, 140}, {180, 150}, {170, 130}, {142, 132}};
  int day = 0;
  for (int rep = 0; rep < 2; ++rep) {
    const double k = 1.0;
    for (int i = 0; i < 8; ++i, ++day)
      har->AppendOHLCv(45292 + day, L'D', hl[i][1] * k, hl[i][0] * k, hl[i][1] * k, hl[i][1] * k, 1);
    if (!rep)
      for (double v : {120.0, 101.0, 101.0}) har->AppendOHLCv(45292 + day++, L'D', v, v + 1, v, v, 1);
  }
  har->SetRecalcMask(SERIES_RECALC_DATA, 0);
  har->RecalcDSet();
  ASSERT_NE(nullptr, har->GetLabel());
  har->GetLabel()->SetBearMask(0);
  har->SetNegateMask(0, SERIES_RECALC_DATA);
  har->SetRecalcMask(SERIES_RECALC_DATA, 0);
  har->RecalcDSet();
  std::vector<GraphsvrDSeriesobHarmonic*> found;
  for (HarmonicsItem* it : har->UnitItems(PU_DAILY))
    if (it->pattern) found.push_back(it->pattern);
  ASSERT_EQ(2u, found.size());
  GraphsvrDSeriesobHarmonic *a = found[0], *b = found[1];

  EXPECT_EQ(0, har->GetObject(L"x", 5, 0, L"First"));  // no stack shows the pane yet
  stack->AddTailChartCtrl(pane);
  const std::int64_t ha = har->GetObject(L"x", 5, 0, L"First");
  const std::int64_t hb = har->GetObject(L"x", 5, ha, L"Next");
  ASSERT_NE(0, ha);
  ASSERT_NE(0, hb);
  EXPECT_EQ(a, stack->Handle2DSeriesob(ha));
  EXPECT_EQ(b, stack->Handle2DSeriesob(hb));
  EXPECT_EQ(ha, har->GetObject(L"x", 5, hb, L"Prev"));
  EXPECT_EQ(0, har->GetObject(L"x", 5, ha, L"Prev"));  // the oldest
  EXPECT_EQ(0, har->GetObject(L"x", 5, hb, L"Next"));  // the newest
  EXPECT_EQ(0, har->GetObject(L"x", 5, hb + ha + 1000, L"Next"));  // a handle of nothing
  EXPECT_EQ(hb, har->GetObject(L"x", 5, 0, L"Last"));
  EXPECT_TRUE(stack->ReleaseHandle(ha));
  EXPECT_TRUE(stack->ReleaseHandle(hb));
}
