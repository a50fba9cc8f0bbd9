// The ratio tables and the fit state's levels and windows.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "charts/series/patterns/htoolalgo.h"

namespace {

struct Entry {
  std::int32_t leg;
  double ratio;
};

std::vector<Entry> GroupOf(const _ALGOxabcd& t, int g) {
  std::vector<Entry> out;
  for (const _AlgoDef& e : t.group[g].def) {
    if (!e.leg) break;
    out.push_back({e.leg, e.ratio});
  }
  return out;
}

}  // namespace

TEST(HToolAlgo, WorkedExampleGivesTheThreeWindows) {
  HToolBullishAlgo fit(HToolBullGartley, 5.0);
  EXPECT_DOUBLE_EQ(1.05, fit.upper);
  EXPECT_DOUBLE_EQ(0.95, fit.lower);
  EXPECT_EQ(1, fit.SetPointX(1.0, 100));
  EXPECT_EQ(1, fit.SetPointA(2.0, 200));
  EXPECT_NEAR(138.2 * 0.95, fit.Blower, 1e-9);
  EXPECT_NEAR(145.11, fit.Bupper, 1e-9);
  EXPECT_NEAR(131.29, fit.Blower, 1e-9);
  EXPECT_NEAR(195.0, fit.Amargin, 1e-9);
  EXPECT_EQ(1, fit.SetPointB(3.0, 140));
  EXPECT_NEAR(154.774, fit.Clower, 1e-9);
  EXPECT_NEAR(202.818, fit.Cupper, 1e-9);
  EXPECT_EQ(1, fit.SetPointC(4.0, 180));
  EXPECT_NEAR(109.516, fit.Dlower, 1e-9);
  EXPECT_NEAR(141.54, fit.Dupper, 1e-9);
  // D's levels in table order: BC 1.13 .. 1.618, then XA 0.786.
  const double want[] = {134.8, 129.2, 123.6, 115.28, 121.4};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(want[i], fit.table.group[2].def[i].level, 1e-9) << i;

  // Equal values answer 0 and keep every window; a new date alone recomputes the next window.
  EXPECT_EQ(0, fit.SetPointC(4.0, 180));
  EXPECT_EQ(0, fit.SetPointA(2.0, 200));
  fit.Dlower = fit.Dupper = -1;
  EXPECT_EQ(1, fit.SetPointC(5.0, 180));
  EXPECT_NEAR(109.516, fit.Dlower, 1e-9);
  // A again recomputes only B's window: C's and D's keep their values until B or C is set.
  fit.Clower = fit.Dlower = -7;
  EXPECT_EQ(1, fit.SetPointA(2.0, 300));
  EXPECT_NEAR((300 - 200 * 0.618) * 1.05, fit.Bupper, 1e-9);
  EXPECT_EQ(-7, fit.Clower);
  EXPECT_EQ(-7, fit.Dlower);
}

TEST(HToolAlgo, ToleranceZeroGivesTheSpanOfTheLevels) {
  HToolBearishAlgo fit(HToolBearCrab, 0.0);
  fit.SetPointX(1, 100);
  fit.SetPointA(2, 200);
  // Group B: XA 0.382 and 0.618.
  EXPECT_DOUBLE_EQ(200 - 100 * 0.618, fit.Blower);
  EXPECT_DOUBLE_EQ(200 - 100 * 0.382, fit.Bupper);
  HToolBullishAlgo bat(HToolBullBat, 0.0);
  bat.SetPointX(1, 100);
  bat.SetPointA(2, 200);
  EXPECT_DOUBLE_EQ(bat.Blower, bat.Bupper);  // a single entry: equal bounds
}

TEST(HToolAlgo, KindsOutsideTheDirectionLoadGartley) {
  for (int k : {0, 10, 20, 11}) {
    HToolBullishAlgo bull(static_cast<HToolItem_e>(k));
    EXPECT_EQ(HToolBullGartley, bull.kind) << k;
    EXPECT_EQ(L"Gartley", bull.name) << k;
  }
  for (int k : {0, 10, 20, 1}) {
    HToolBearishAlgo bear(static_cast<HToolItem_e>(k));
    EXPECT_EQ(HToolBearGartley, bear.kind) << k;
    EXPECT_EQ(L"Gartley", bear.name) << k;
  }
  // GetRatioTable copies the whole table, zero levels included, and writes the kind back.
  HToolBullishAlgo fit;
  _ALGOxabcd dest;
  std::memset(&dest, 0xAB, sizeof dest);
  fit.GetRatioTable(HToolBullHaS, dest);
  EXPECT_EQ(HToolBullHaS, fit.kind);
  EXPECT_EQ(L"HaS", fit.name);
  EXPECT_EQ(0, std::memcmp(&dest, &fit.table, sizeof dest));
  EXPECT_EQ(0, dest.group[0].word);
  EXPECT_EQ(0.0, dest.group[2].def[0].level);
}

TEST(HToolAlgo, EighteenTablesAsGiven) {
  constexpr std::int32_t XA = kLegXA, AB = kLegAB, BC = kLegBC;
  struct Row {
    int kind;
    const wchar_t* name;
    std::size_t b, c, d;     // group sizes
    Entry probe;             // one entry that tells the table apart
    int group, index;        // where it stands
  } rows[] = {
      {1, L"Gartley", 1, 6, 5, {AB, 0.768}, 1, 4},     {2, L"Butterfly", 1, 6, 1, {XA, 1.27}, 2, 0},
      {3, L"Bat", 1, 6, 1, {XA, 0.382}, 0, 0},          {4, L"Crab", 2, 2, 4, {XA, 1.618}, 2, 3},
      {5, L"Shark", 3, 4, 4, {AB, 1.13}, 1, 0},         {6, L"Cypher", 4, 2, 1, {AB, 1.414}, 1, 1},
      {7, L"ABeCD", 3, 6, 1, {AB, 1.0}, 2, 0},          {8, L"Pattern50", 4, 3, 1, {BC, 0.5}, 2, 0},
      {9, L"HaS", 3, 6, 1, {AB, 0.786}, 1, 4},          {11, L"Gartley", 1, 6, 5, {AB, 0.768}, 1, 4},
      {12, L"Butterfly", 1, 6, 7, {BC, 2.62}, 2, 6},    {13, L"Bat", 2, 5, 1, {AB, 0.382}, 1, 1},
      {14, L"Crab", 2, 6, 4, {AB, 0.886}, 1, 5},        {15, L"Shark", 3, 4, 4, {XA, 0.886}, 2, 3},
      {16, L"Cypher", 4, 2, 1, {XA, 0.786}, 0, 3},      {17, L"ABeCD", 3, 6, 1, {AB, 1.0}, 2, 0},
      {18, L"Pattern50", 4, 3, 1, {XA, 1.618}, 0, 3},   {19, L"HaS", 3, 6, 1, {XA, 0.618}, 0, 2},
  };
  for (const Row& r : rows) {
    _ALGOxabcd t{};
    if (r.kind < 10) {
      HToolBullishAlgo(static_cast<HToolItem_e>(r.kind)).GetRatioTable(static_cast<HToolItem_e>(r.kind), t);
    } else {
      HToolBearishAlgo(static_cast<HToolItem_e>(r.kind)).GetRatioTable(static_cast<HToolItem_e>(r.kind), t);
    }
    EXPECT_EQ(r.name, std::wstring(htool::KindName(r.kind)));
    EXPECT_EQ(r.b, GroupOf(t, 0).size()) << r.kind;
    EXPECT_EQ(r.c, GroupOf(t, 1).size()) << r.kind;
    EXPECT_EQ(r.d, GroupOf(t, 2).size()) << r.kind;
    const Entry e = GroupOf(t, r.group).at(static_cast<std::size_t>(r.index));
    EXPECT_EQ(r.probe.leg, e.leg) << r.kind;
    EXPECT_EQ(r.probe.ratio, e.ratio) << r.kind;  // exactly the decimal given
  }
  // The bearish Butterfly's D group as a whole, 1.62 not 1.618.
  _ALGOxabcd t{};
  HToolBearishAlgo().GetRatioTable(HToolBearButterfly, t);
  const std::vector<Entry> d = GroupOf(t, 2);
  const double ratios[] = {1.27, 1.41, 1.62, 1.62, 2.0, 2.24, 2.62};
  for (std::size_t i = 0; i < d.size(); ++i) EXPECT_EQ(ratios[i], d[i].ratio) << i;
  EXPECT_EQ(XA, d[2].leg);
  EXPECT_EQ(BC, d[3].leg);
}
