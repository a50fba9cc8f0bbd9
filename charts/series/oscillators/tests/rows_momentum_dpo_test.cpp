// DPO on the frame: the value written onto the window's middle bar, edits clamped to 5..50,
// and limits that follow the values of a high-priced stock.
#include <gtest/gtest.h>

#include "charts/series/oscillators/rows/osc_dpo.h"
#include "charts/series/oscillators/tests/frame_fixture.h"
#include "platform/canvas.h"
#include "platform/text.h"

using namespace oscfix;

TEST(OscRowDpo, WritesOntoTheWindowsMiddleBar) {
  Rig g(OscRow_DPO());
  g.Recalc();
  g.Label()->UpdateGridProps(Marked(OscRow_DPO(), L"PeriodsDPO", I32(5)), 0);
  g.Closes({10, 11, 12, 13, 14});
  g.Recalc();
  const std::vector<double> want = {M, M, 0, M, M};
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(want[i], g.At(i)->v[kDpoLine]) << i;
  g.Bar(kDay + 5, L'D', 20);
  g.Recalc();
  EXPECT_NEAR(-1.0, g.At(3)->v[kDpoLine], 1e-12);  // 13 - 70 / 5
  EXPECT_EQ(M, g.At(3)->value);                     // the base value stays missing
  auto* series = static_cast<GraphDSeriesOsc*>(g.s);
  EXPECT_EQ(L"D: -1.00", series->LegendLines(g.At(3), 1, 0)[1]);
  EXPECT_EQ(L"D:", series->LegendLines(g.At(4), 1, 0)[1]);
  EXPECT_EQ(5, g.s->GetParam_i(L"DPOperiods"));
  EXPECT_NE(std::wstring::npos, g.Label()->CaptionText().find(L"DPO")) << g.Label()->CaptionText();
}

TEST(OscRowDpo, EditsClampToFiveTo50) {
  Rig g(OscRow_DPO());
  g.Recalc();
  struct Case {
    std::int32_t edit, want;
  } cases[] = {{2, 5}, {80, 50}, {7, 7}};
  for (const Case& c : cases) {
    g.Label()->UpdateGridProps(Marked(OscRow_DPO(), L"PeriodsDPO", I32(c.edit)), 0);
    EXPECT_EQ(c.want, g.s->GetParam_i(L"DPOperiods")) << c.edit;
  }
  EXPECT_EQ(L"", OscCheckRow(OscRow_DPO()));
}

TEST(OscRowDpo, LimitsFollowTheValuesOfAHighPricedStock) {
  Rig g(OscRow_DPO());
  g.Recalc();
  g.Label()->UpdateGridProps(Marked(OscRow_DPO(), L"PeriodsDPO", I32(5)), 0);
  std::vector<double> closes;
  for (int i = 0; i < 40; ++i) closes.push_back(2000 + (i % 6 < 3 ? 60.0 * (i % 6) : -40.0 * (i % 6)));
  g.Closes(closes);
  g.Recalc();
  double lo = 0, hi = 0, want_lo = 1e300, want_hi = -1e300;
  for (std::size_t i = 0; i < closes.size(); ++i) {
    const double v = g.At(i)->v[kDpoLine];
    if (v == M) continue;
    want_lo = std::min(want_lo, v);
    want_hi = std::max(want_hi, v);
  }
  ASSERT_LT(want_lo, -4.0);
  ASSERT_GT(want_hi, 4.0);
  g.s->SummariseLimitsX(kDay - 1, kDay + 100, lo, hi);
  EXPECT_DOUBLE_EQ(want_lo, lo);
  EXPECT_DOUBLE_EQ(want_hi, hi);
  // The unit's limits start at 0 and follow the values.
  EXPECT_DOUBLE_EQ(std::min(0.0, want_lo), g.s->CurrentYmin());
  EXPECT_DOUBLE_EQ(std::max(0.0, want_hi), g.s->CurrentYmax());
}

namespace {

std::vector<std::vector<double>> CallsOf(const plat::RecordingCanvas& rc, const char* op) {
  std::vector<std::vector<double>> out;
  for (const auto& c : rc.calls())
    if (c.op == op) out.push_back(c.args);
  return out;
}

}  // namespace

// Values 0, 1, 2.6, -0.4 on bars 2 to 5: a segment leaving the zero line, one above it, and one
// crossing it, which is split at the crossing into a triangle on each side.
TEST(OscRowDpo, SegmentsFillTowardsZeroAndAreDrawnAgainWithTheContextPen) {
  Rig g(OscRow_DPO());
  g.Recalc();
  g.Label()->SetParam(0, 5);
  g.Closes({10, 11, 12, 13, 14, 10, 8, 7});
  g.Recalc();
  ASSERT_NEAR(2.6, g.At(4)->v[kDpoLine], 1e-12);
  ASSERT_NEAR(-0.4, g.At(5)->v[kDpoLine], 1e-12);
  plat::RecordingCanvas rc(1000, 1000);
  plat::Graphics gr(rc);
  g.s->DoDraw(&rc, gr);

  const int z = g.axes.Axis2devY(0.0);
  auto y = [&](std::size_t i) { return g.axes.Axis2devY(g.At(i)->v[kDpoLine]); };
  auto x = [&](std::size_t i) { return g.At(i)->xDevice; };
  const auto fills = CallsOf(rc, "gp.FillPolygon");
  ASSERT_EQ(4u, fills.size());
  EXPECT_EQ(7u, fills[0].size());  // from the zero line: one triangle above
  EXPECT_EQ(9u, fills[1].size());  // wholly above
  const int cx = x(4) + (z - y(4)) * (x(5) - x(4)) / (y(5) - y(4));
  EXPECT_EQ((std::vector<double>{fills[2][0], double(x(4)), double(z), double(x(4)), double(y(4)), double(cx), double(z)}),
            fills[2]);
  EXPECT_EQ((std::vector<double>{fills[3][0], double(cx), double(z), double(x(5)), double(y(5)), double(x(5)), double(z)}),
            fills[3]);

  // The line once with the label's pen and once more with the context's.
  const auto lineTos = CallsOf(rc, "LineTo");
  ASSERT_EQ(3u, lineTos.size());
  for (std::size_t s = 0; s < lineTos.size(); ++s) {
    const std::size_t i = s + 2;
    EXPECT_EQ(double(x(i)), lineTos[s][0]) << s;
    EXPECT_EQ(double(y(i)), lineTos[s][1]) << s;
    EXPECT_EQ(double(x(i + 1)), lineTos[s][2]) << s;
    EXPECT_EQ(double(y(i + 1)), lineTos[s][3]) << s;
  }

  // A brush switched off fills nothing; the line stays.
  const LOGBRUSHcrx off = OscBrush(0, OscRGB(128, 255, 128), 3, 40, 0);
  EXPECT_EQ(1, g.Label()->UpdateGridProps(Marked(OscRow_DPO(), L"BrushDPO", QevmsgData(&off, sizeof off, 32)), 0));
  rc.clearCalls();
  g.s->DoDraw(&rc, gr);
  EXPECT_TRUE(CallsOf(rc, "gp.FillPolygon").empty());
  EXPECT_EQ(3u, CallsOf(rc, "LineTo").size());
}
