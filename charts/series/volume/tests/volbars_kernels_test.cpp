// The bar-drawn volume kernels: unit limits, the short-position change chain, column sums and the
// price bands on designed fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "charts/series/volume/kernels/volbars.h"

using namespace volbars;

namespace {
constexpr double M = kMissing;
}

TEST(VolBarsKernels, VolumeUnitHighIsLargestVolumeAtLeastTen) {
  const struct {
    std::vector<double> volume;
    double high;
  } cases[] = {{{}, 10}, {{M, 3, 0}, 10}, {{5, 400, M, 12}, 400}, {{-50, 11}, 11}};
  for (const auto& c : cases) EXPECT_EQ(c.high, VolumeUnitHigh(c.volume));
}

// A zero close and a missing position are passed over without breaking the chain.
TEST(VolBarsKernels, ShortsChainSkipsUnusableBarsWithoutBreaking) {
  const std::vector<double> close{10, 0, 11, 12, -1, 13, 14};
  const std::vector<double> shorts{100, 500, M, 130, 900, 90, -5};
  std::vector<double> delta(close.size(), 99);
  EXPECT_EQ(4u, ShortsDeltas(close, shorts, delta, false));
  EXPECT_EQ((std::vector<double>{0, 0, 0, 30, 0, -40, -95}), delta);
  // Positions below 0 are passed over too when they must be 0 or more.
  EXPECT_EQ(3u, ShortsDeltas(close, shorts, delta, true));
  EXPECT_EQ((std::vector<double>{0, 0, 0, 30, 0, -40, 0}), delta);
}

TEST(VolBarsKernels, ColumnSumsSplitRisingAndFallingAndSkipZeroVolume) {
  const std::vector<ColumnBar> bars{
      {1, 0, 10, 100, L'X'},    // first taken bar: total only
      {2, 0, 11, 50, L'X'},     // rising
      {3, 0.0005, 9, 20, L'X'}, // within 0.001: same column, falling
      {4, 1, 12, 0, L'O'},      // zero volume opens no column
      {5, 2, 8, 30, L'O'},      // a new column (number above last + 0.001), falling
      {6, 2, 8, 5, L'O'},       // equal close counts rising
  };
  const std::vector<ColumnSum> c = ColumnSums(bars);
  ASSERT_EQ(2u, c.size());
  EXPECT_EQ(1, c[0].date);
  EXPECT_EQ(0, c[0].column);
  EXPECT_EQ(170, c[0].total);
  EXPECT_EQ(50, c[0].up);
  EXPECT_EQ(20, c[0].down);
  EXPECT_EQ(L'X', c[0].kind);
  EXPECT_EQ(5, c[1].date);
  EXPECT_EQ(2, c[1].column);
  EXPECT_EQ(35, c[1].total);
  EXPECT_EQ(5, c[1].up);
  EXPECT_EQ(30, c[1].down);
  EXPECT_EQ(L'O', c[1].kind);
  EXPECT_TRUE(ColumnSums(std::vector<ColumnBar>{{1, 0, 10, 0, L'X'}}).empty());
}

// Prices 0..10 in 5 bands of height 2; dates 100..110.
TEST(VolBarsKernels, BandsPlaceClosesByTheirLowerEdgeAndScaleByTheListedBands) {
  const double h = 2;
  const std::vector<double> date{99, 100, 101, 102, 103, 104, 105, 106};
  const std::vector<double> close{5, 4, 4 - 0.01 * h, 10, 12, -1, 6, 2.01};
  const std::vector<double> volume{1, 10, 20, 40, 1000, 1000, 8, 4};
  const std::vector<Band> b = Bands(date, close, volume, BandAmount::kVolume, 5, 0, 10, 100, 110, 40);
  ASSERT_EQ(5u, b.size());
  for (int k = 0; k < 5; ++k) {
    EXPECT_DOUBLE_EQ(k * h, b[k].low);
    EXPECT_DOUBLE_EQ(k * h + h, b[k].high);
  }
  // The longest listed band (40 at the top edge) spans 40% of the 10 days; the 1000s above and
  // below the range take no part in the scale.
  const double s = 40 * (10.0 / 40) / 100;
  // 4 lies on band 2's lower edge and 0.01 of a height below it still counts there (both fell).
  EXPECT_DOUBLE_EQ(0, b[2].a);
  EXPECT_DOUBLE_EQ(30 * s, b[2].b);
  EXPECT_DOUBLE_EQ(40 * s, b[4].a);  // a close at the top counts in the top band
  EXPECT_DOUBLE_EQ(4, b[4].a + b[4].b);
  EXPECT_DOUBLE_EQ(8 * s, b[3].a);   // 6 after -1 (outside, but the previous bar): rising
  EXPECT_DOUBLE_EQ(4 * s, b[1].b);   // 2.01 after 6: falling
  EXPECT_DOUBLE_EQ(0, b[0].a + b[0].b);
}

TEST(VolBarsKernels, BandsNeedLimitsRangeAndCount) {
  const std::vector<double> date{1, 2, 3}, close{5, 6, 7}, amount{1, 1, 1};
  const struct {
    int n;
    double p0, p1, d0, d1;
  } cases[] = {{0, 0, 10, 0, 5},  {-3, 0, 10, 0, 5}, {5, M, 10, 0, 5}, {5, 0, M, 0, 5}, {5, 0, 10, M, 5},
               {5, 0, 10, 0, M},  {5, 4, 4, 0, 5},   {5, 0, 10, 5, 5}};
  for (const auto& c : cases) EXPECT_TRUE(Bands(date, close, amount, BandAmount::kVolume, c.n, c.p0, c.p1, c.d0, c.d1, 40).empty());
  // Nothing traded in view: bands of zero length.
  const std::vector<Band> none = Bands(date, close, amount, BandAmount::kVolume, 5, 0, 10, 10, 20, 40);
  ASSERT_EQ(5u, none.size());
  for (const Band& b : none) EXPECT_EQ(0, b.a + b.b);
}

TEST(VolBarsKernels, ShortBandsSplitIncreasesAndDecreasesAndTheFirstUsableBarOnlyLeads) {
  const std::vector<double> date{10, 11, 12, 13}, close{1, 1, 1, 3};
  const std::vector<double> delta{500, 30, -20, M};
  const std::vector<Band> b = Bands(date, close, delta, BandAmount::kShorts, 5, 0, 10, 10, 20, 100);
  ASSERT_EQ(5u, b.size());
  const double s = 100 * (10.0 / 50) / 100;
  EXPECT_DOUBLE_EQ(30 * s, b[0].a);  // 500 belongs to the first usable bar: not counted
  EXPECT_DOUBLE_EQ(20 * s, b[0].b);
  EXPECT_DOUBLE_EQ(10, b[0].a + b[0].b);  // the longest band reaches the extent
}

TEST(VolBarsKernels, BandCountsAreHeldToFiveToHundred) {
  EXPECT_EQ(5, ClampBands(3));
  EXPECT_EQ(5, ClampBands(-2147483648LL));
  EXPECT_EQ(20, ClampBands(20));
  EXPECT_EQ(100, ClampBands(100000));
}
