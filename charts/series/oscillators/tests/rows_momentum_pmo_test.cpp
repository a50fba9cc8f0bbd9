// PMO on the frame: its first bars by hand, a skipped close, no crossings and no limits.
#include <gtest/gtest.h>

#include "charts/series/oscillators/rows/osc_pmo.h"
#include "charts/series/oscillators/tests/frame_fixture.h"
#include "platform/text.h"

using namespace oscfix;

TEST(OscRowPmo, FirstBarsByHandWithAGap) {
  Rig g(OscRow_PMO());
  g.Recalc();  // makes the label
  ASSERT_NE(nullptr, g.Label());
  g.Label()->SetParam(0, 4);  // A
  g.Label()->SetParam(1, 5);  // B
  g.Label()->SetParam(2, 3);  // E
  g.Closes({20, 0, 22, 11});
  g.Recalc();
  for (int c = 0; c < kPmoColumns; ++c) EXPECT_EQ(0.0, g.At(0)->v[c]) << c;
  for (int c = 0; c < kPmoColumns; ++c) EXPECT_EQ(M, g.At(1)->v[c]) << c;
  // Against the last positive close: R = 10, S = 2R/A, PMO = 20S/B, signal = 2 PMO/(E+1).
  const double r = 10, s = 2 * r / 4, pmo = 20 * s / 5, sig = 2 * pmo / 4;
  EXPECT_NEAR(r, g.At(2)->v[kPmoRoc], 1e-12);
  EXPECT_NEAR(s, g.At(2)->v[kPmoSmooth1], 1e-12);
  EXPECT_NEAR(pmo, g.At(2)->v[kPmoLine], 1e-12);
  EXPECT_NEAR(sig, g.At(2)->v[kPmoSignal], 1e-12);
  const double r3 = -50, s3 = s + 0.5 * (r3 - s), p3 = pmo + 0.4 * (10 * s3 - pmo), g3 = sig + 0.5 * (p3 - sig);
  EXPECT_NEAR(p3, g.At(3)->v[kPmoLine], 1e-12);
  EXPECT_NEAR(g3, g.At(3)->v[kPmoSignal], 1e-12);
  // No crossings are recorded, and the integer script values have nothing to say.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(0, g.At(i)->BoS);

  auto* series = static_cast<GraphDSeriesOsc*>(g.s);
  const auto lines = series->LegendLines(g.At(3), 1, 0);
  ASSERT_EQ(4u, lines.size());
  EXPECT_EQ(L"PMO", lines[0]);
  EXPECT_EQ(plat::wformat(L"PMO: %.2f", p3), lines[1]);
  EXPECT_EQ(plat::wformat(L"PMOema: %f", g3), lines[2]);
  const auto gap = series->LegendLines(g.At(1), 1, 0);
  ASSERT_EQ(4u, gap.size());
  EXPECT_EQ(L"PMO:", gap[1]);
  EXPECT_EQ(L"PMOema:", gap[2]);
  EXPECT_EQ(4, g.s->GetParam_i(L"PMO1periods"));
  EXPECT_EQ(5, g.s->GetParam_i(L"PMO2periods"));
  EXPECT_EQ(3, g.s->GetParam_i(L"EMAperiods"));
  const std::wstring caption = g.Label()->CaptionText();
  EXPECT_EQ(0u, caption.find(L"PMO")) << caption;
  EXPECT_NE(std::wstring::npos, caption.find(L"(4,5,3)")) << caption;
  EXPECT_EQ(L"", OscCheckRow(OscRow_PMO()));
}
