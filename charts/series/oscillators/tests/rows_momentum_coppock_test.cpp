// Coppock on the frame: the weighted mean of rate A plus the bar's rate B, the unit's range of at
// least 0 to 100, edits clamped to 5..50, and a paste that takes the periods and keeps the pen.
#include <gtest/gtest.h>

#include "charts/series/oscillators/rows/osc_coppock.h"
#include "charts/series/oscillators/tests/frame_fixture.h"
#include "platform/text.h"

using namespace oscfix;

TEST(OscRowCoppock, WeightedMeanOfRateAPlusRateBAndTheUnitRange) {
  Rig g(OscRow_Coppock());
  g.Recalc();
  ASSERT_NE(nullptr, g.Label());
  // Stored values the kernel takes as they are (edits would clamp them to 5..50).
  g.Label()->SetParam(0, 2);  // A
  g.Label()->SetParam(1, 1);  // B
  g.Label()->SetParam(2, 2);  // W
  g.Closes({100, 110, 0, 121, 99});
  g.Recalc();
  EXPECT_EQ(0.0, g.At(0)->v[kCoppockLine]);
  // Bar 2: rate A against the first close (10), rate B one bar (10); weighted mean of 0 and 10.
  EXPECT_NEAR((0 * 1 + 10 * 2) / 3.0 + 10, g.At(1)->v[kCoppockLine], 1e-12);
  EXPECT_EQ(M, g.At(2)->v[kCoppockLine]);
  const double a3 = 21, b3 = 10;  // 121 against 100 and against 110
  EXPECT_NEAR((10 * 1 + a3 * 2) / 3.0 + b3, g.At(3)->v[kCoppockLine], 1e-12);
  const double a4 = -10, b4 = (99 - 121) / 121.0 * 100;
  EXPECT_NEAR((a3 * 1 + a4 * 2) / 3.0 + b4, g.At(4)->v[kCoppockLine], 1e-12);
  EXPECT_NEAR(b4, g.At(4)->v[kCoppockRateB], 1e-12);
  EXPECT_NEAR(g.At(4)->v[kCoppockLine], g.At(4)->calc, 1e-12);  // feeds the signal line
  // Values between -5 and 40: the range still spans 0 to 100, and widens below 0.
  EXPECT_LT(g.s->CurrentYmin(), 0.0);
  EXPECT_DOUBLE_EQ(100.0, g.s->CurrentYmax());
  auto* series = static_cast<GraphDSeriesOscSignal*>(g.s);
  EXPECT_EQ(plat::wformat(L"C: %.2f", g.At(4)->v[kCoppockLine]), series->LegendLines(g.At(4), 1, 0)[1]);
  EXPECT_EQ(L"C:", series->LegendLines(g.At(2), 1, 0)[1]);
  EXPECT_EQ(2, g.s->GetParam_i(L"wmaperiods"));
  EXPECT_EQ(0u, g.Label()->CaptionText().find(L"Coppock")) << g.Label()->CaptionText();
}

TEST(OscRowCoppock, EditsClampAndPasteTakesThePeriodsOnly) {
  Rig g(OscRow_Coppock());
  g.Recalc();
  struct Case {
    std::int32_t edit, want;
  } cases[] = {{2, 5}, {80, 50}, {12, 12}};
  for (const Case& c : cases) {
    g.Label()->UpdateGridProps(Marked(OscRow_Coppock(), L"PeriodsWMAA", I32(c.edit)), 0);
    EXPECT_EQ(c.want, g.s->GetParam_i(L"WMAperiods")) << c.edit;
  }
  const OscRow& r = OscRow_Coppock();
  for (const OscParam& p : r.params) EXPECT_TRUE(p.pasteAlways) << p.key;
  EXPECT_FALSE(r.styles[0].pasteAlways);
  EXPECT_EQ(L"", OscCheckRow(r));
}
