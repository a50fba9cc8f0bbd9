// TSI on the frame: the second bar's sign, flat closes, a skipped close, crossings without age,
// and a difference that is missing where the values are.
#include <gtest/gtest.h>

#include "charts/series/oscillators/rows/osc_tsi.h"
#include "charts/series/oscillators/tests/frame_fixture.h"
#include "platform/text.h"

using namespace oscfix;

// On the first move, smoothing scales the move and its absolute size alike, so the ratio keeps
// only the sign: 10 to 12 gives 100. A flat move would be 0 / 0 and must give 0. The signal starts
// at 0 and takes 2/8 of the step, here 25.
TEST(OscRowTsi, SecondBarIsTheSignOfTheMove) {
  struct Case {
    double second, tsi;
  } cases[] = {{12, 100}, {8, -100}, {10, 0}};
  for (const Case& c : cases) {
    Rig g(OscRow_TSI());
    g.Closes({10, 0, c.second, c.second});
    g.Recalc();
    EXPECT_EQ(0.0, g.At(0)->v[kTsiLine]);
    EXPECT_EQ(0.0, g.At(0)->v[kTsiSignal]);
    EXPECT_EQ(M, g.At(1)->v[kTsiLine]);
    EXPECT_NEAR(c.tsi, g.At(2)->v[kTsiLine], 1e-12) << c.second;
    EXPECT_NEAR(c.tsi * 2.0 / 8, g.At(2)->v[kTsiSignal], 1e-12) << c.second;
  }
}

TEST(OscRowTsi, CrossingsWithoutAgeAndTheDifference) {
  Rig g(OscRow_TSI());
  g.Recalc();
  // Short windows let TSI turn within these twelve closes. The first Recalc() is needed because it
  // makes the label.
  g.Label()->SetParam(0, 3);
  g.Label()->SetParam(1, 2);
  g.Label()->SetParam(2, 3);
  g.Closes({10, 11, 12, 13, 12, 11, 10, 9, 10, 11, 12, 13});
  g.Recalc();
  int last = 0, changes = 0;
  // The count starts from state 0, so the first crossing counts as a change too.
  for (std::size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(0, g.At(i)->BoSage);
    if (g.At(i)->BoS != last) ++changes, last = g.At(i)->BoS;
  }
  EXPECT_GE(changes, 2);
  auto* series = static_cast<GraphDSeriesOsc*>(g.s);
  const auto lines = series->LegendLines(g.At(5), 1, 0);
  ASSERT_EQ(6u, lines.size());
  EXPECT_EQ(plat::wformat(L"TSI: %.2f", g.At(5)->v[kTsiLine]), lines[1]);
  EXPECT_EQ(3, g.s->GetParam_i(L"pc1periods"));
  EXPECT_EQ(2, g.s->GetParam_i(L"PC2periods"));
  EXPECT_EQ(L"", OscCheckRow(OscRow_TSI()));
}

TEST(OscRowTsi, DifferenceIsMissingOnABarWithoutValues) {
  Rig g(OscRow_TSI());
  g.Closes({10, 0, 12});
  g.Recalc();
  OscSeriesCore* core = g.core;
  const int diff = OscRow_TSI().ValueIndex(L"TSIdiff");
  ASSERT_GE(diff, 0);
  // The difference is worked out on request. M - M would be 0 and pass for a real value, so a bar
  // without values must answer M itself. Bar 2 gives 100 - 25 = 75.
  EXPECT_EQ(M, core->ValueOf(*g.At(1), diff));
  EXPECT_NEAR(g.At(2)->v[kTsiLine] - g.At(2)->v[kTsiSignal], core->ValueOf(*g.At(2), diff), 1e-12);
}
