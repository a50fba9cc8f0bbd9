// TRIX on the frame: its first bars by hand (nothing on the first counted bar, the signal from
// the first TRIX), a skipped close, crossings without age, and what it shows and answers.
#include <gtest/gtest.h>

#include "charts/series/oscillators/rows/osc_trix.h"
#include "charts/series/oscillators/tests/frame_fixture.h"
#include "platform/text.h"

using namespace oscfix;

TEST(OscRowTrix, FirstBarsByHandWithAGap) {
  Rig g(OscRow_TRIX());
  g.Recalc();  // makes the label
  ASSERT_NE(nullptr, g.Label());
  g.Label()->SetParam(0, 2);  // a = 2/3
  g.Label()->SetParam(1, 2);  // s = 2/3
  g.Closes({10, 10, 0, 9, 12});
  g.Recalc();
  const double a = 2.0 / 3;
  // The first counted bar: averages at the close, no TRIX and no signal.
  EXPECT_DOUBLE_EQ(10.0, g.At(0)->v[kTrixEma3]);
  EXPECT_EQ(M, g.At(0)->v[kTrixLine]);
  EXPECT_EQ(M, g.At(0)->v[kTrixSignal]);
  // Flat closes: 0, and the signal starts there.
  EXPECT_EQ(0.0, g.At(1)->v[kTrixLine]);
  EXPECT_EQ(0.0, g.At(1)->v[kTrixSignal]);
  // A close of 0 takes no part; the next bar refers past it.
  for (int c = 0; c < kTrixColumns; ++c) EXPECT_EQ(M, g.At(2)->v[c]) << c;
  const double e1 = 10 + a * (9 - 10), e2 = 10 + a * (e1 - 10), e3 = 10 + a * (e2 - 10);
  const double t3 = (e3 - 10) / 10 * 100, s3 = a * t3;
  EXPECT_NEAR(t3, g.At(3)->v[kTrixLine], 1e-12);
  EXPECT_NEAR(s3, g.At(3)->v[kTrixSignal], 1e-12);
  const double f1 = e1 + a * (12 - e1), f2 = e2 + a * (f1 - e2), f3 = e3 + a * (f2 - e3);
  const double trix = (f3 - e3) / e3 * 100, sig = s3 + a * (trix - s3);
  EXPECT_NEAR(f3, g.At(4)->v[kTrixEma3], 1e-12);
  EXPECT_NEAR(trix, g.At(4)->v[kTrixLine], 1e-12);
  EXPECT_NEAR(sig, g.At(4)->v[kTrixSignal], 1e-12);
  // TRIX rose through its signal: a buy, with no age counted.
  ASSERT_LT(t3, s3);
  ASSERT_GT(trix, sig);
  EXPECT_EQ(0, g.At(3)->BoS);  // the bar before it follows a bar without values
  EXPECT_EQ(1, g.At(4)->BoS);
  EXPECT_EQ(0, g.At(4)->BoSage);

  auto* series = static_cast<GraphDSeriesOsc*>(g.s);
  const auto lines = series->LegendLines(g.At(4), 1, 0);
  ASSERT_EQ(6u, lines.size());
  EXPECT_EQ(L"TRIX", lines[0]);
  EXPECT_EQ(plat::wformat(L"TRIX: %.2f", trix), lines[1]);
  EXPECT_EQ(plat::wformat(L"signal: %.2f", sig), lines[2]);
  EXPECT_EQ(L"BoS: 1", lines[3]);
  EXPECT_EQ(L"BoSage: 0", lines[4]);
  const auto first = series->LegendLines(g.At(0), 1, 0);
  ASSERT_EQ(6u, first.size());
  EXPECT_EQ(L"TRIX:", first[1]);
  EXPECT_EQ(L"Signal:", first[2]);
  EXPECT_EQ(L"BoS:", first[3]);
  EXPECT_EQ(2, g.s->GetParam_i(L"EMAperiods"));
  EXPECT_EQ(2, g.s->GetParam_i(L"Signalperiods"));
}

TEST(OscRowTrix, CrossingsInTheFirstBarsFollowASignalSeededWithTheFirstTrix) {
  Rig g(OscRow_TRIX());
  std::vector<double> closes;
  double c = 100;
  for (int i = 0; i < 40; ++i) closes.push_back(c += (i % 7 < 3 ? 1.5 : -1.0));
  g.Closes(closes);
  g.Recalc();
  // The signal seeded with the first TRIX; a crossing is a strict change of sides between two
  // bars with values, the state shown from the bar after the first one with values.
  const double s = 2.0 / 10;
  double sig = M, prevT = M, prevS = M;
  int state = 0, crossings = 0;
  for (std::size_t i = 0; i < closes.size(); ++i) {
    const double t = g.At(i)->v[kTrixLine];
    if (t == M) {
      EXPECT_EQ(0, g.At(i)->BoS);
      continue;
    }
    sig = sig == M ? t : sig + s * (t - sig);
    EXPECT_NEAR(sig, g.At(i)->v[kTrixSignal], 1e-9) << i;
    if (prevT != M && prevT < prevS && t > sig) state = 1, ++crossings;
    if (prevT != M && prevT > prevS && t < sig) state = -1, ++crossings;
    EXPECT_EQ(prevT == M ? 0 : state, g.At(i)->BoS) << "bar " << i;
    EXPECT_EQ(0, g.At(i)->BoSage) << "bar " << i;
    prevT = t;
    prevS = sig;
  }
  EXPECT_GT(crossings, 2);
}

TEST(OscRowTrix, CaptionAndMenu) {
  Rig g(OscRow_TRIX());
  g.Closes({10, 11, 12});
  g.Recalc();
  const std::wstring caption = g.Label()->CaptionText();
  EXPECT_EQ(0u, caption.find(L"TRIX")) << caption;
  EXPECT_NE(std::wstring::npos, caption.find(L"(15,9)")) << caption;
  const OscRow& r = OscRow_TRIX();
  EXPECT_EQ(L"", OscCheckRow(r));
  ASSERT_EQ(7u, r.menu.size());
  EXPECT_EQ(32892u, r.menu[6].command);
  EXPECT_EQ(4015u, r.menuId);
}
