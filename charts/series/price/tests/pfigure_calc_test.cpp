// Boxes and columns of the three box methods.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "charts/series/price/pfigurecalc.h"

using namespace pfigurecalc;

namespace {

// One row feeds its closes to Walk and lists what each close must yield. The boxes, marks and
// columns run parallel to closes and are read by the same index, so they must have the same
// length.
struct WalkCase {
  const char* name;
  BoxMethod method;
  std::uint32_t reversals;
  std::vector<double> closes;
  std::vector<double> boxes;
  std::wstring marks;  // '.' for none
  // A close without a mark repeats the column reached so far, which is 0 until the first column
  // opens.
  std::vector<double> columns;
  std::int32_t columnCount;
  // The extent covers marked cells only: closes 0.1, 0.25, 0.26 reach boxes 2, 5, 5, but box 2
  // earns no mark, so both ends are 5.
  double boxMin, boxMax;
};

TEST(PFigureCalc, WalkTable) {
  const BoxMethod trad{CALCPF_TRADITIONAL, 1.0, 0.005};
  const BoxMethod manual100{CALCPF_MANUAL, 100.0, 0.005};
  const BoxMethod pct{CALCPF_PERCENT, 1.0, 0.005};
  // In the first row 51.0 drops from box 90 to 88, short of the three-box reversal, so it gets no
  // mark; 49.9 reaches 86, four boxes down, and opens column 2 with an O.
  const WalkCase cases[] = {
      {"traditional example", trad, 3, {50, 50.9, 51.2, 52.5, 53.1, 51.0, 49.9}, {87, 87, 88, 89, 90, 88, 86},
       L"X.XXX.O", {1, 1, 1, 1, 1, 1, 2}, 2, 86, 90},
      {"reversals 0 count as 3", trad, 0, {50, 50.9, 51.2, 52.5, 53.1, 51.0, 49.9}, {87, 87, 88, 89, 90, 88, 86},
       L"X.XXX.O", {1, 1, 1, 1, 1, 1, 2}, 2, 86, 90},
      {"first column needs the reversal from box 0", trad, 3, {0.1, 0.25, 0.26}, {2, 5, 5}, L".X.", {0, 1, 1}, 1, 5,
       5},
      {"manual hundredth", manual100, 1, {250, 300, 299.5}, {2, 3, 3}, L"XX.", {1, 1, 1}, 1, 2, 3},
      {"percent below 1 opens falling", pct, 3, {0.5, 50}, {-60, 339}, L"OX", {1, 2}, 2, -60, 339},
      {"missing and zero closes add nothing", trad, 3, {GDSET_MISSING, 0, 50}, {GDSET_MISSING, GDSET_MISSING, 87},
       L"..X", {0, 0, 1}, 1, 87, 87},
      {"above the table keeps rising", trad, 1, {99000, 100000, 101000, 150000, 120000},
       {990, 992, 993, 1042, 1012}, L"XXXXO", {1, 1, 1, 1, 2}, 2, 990, 1042},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Cell> cells(c.closes.size());
    const WalkResult r = Walk(c.closes, c.method, c.reversals, cells);
    EXPECT_EQ(c.columnCount, r.columns);
    EXPECT_DOUBLE_EQ(c.boxMin, r.boxMin);
    EXPECT_DOUBLE_EQ(c.boxMax, r.boxMax);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_DOUBLE_EQ(c.boxes[i], cells[i].box);
      EXPECT_EQ(c.marks[i] == L'.' ? 0 : c.marks[i], cells[i].mark);
      EXPECT_DOUBLE_EQ(c.columns[i], cells[i].column);
      // An unmarked cell keeps its box but has no price: 50.9 stays in box 87, yet its boxPrice is
      // missing.
      if (cells[i].mark)
        EXPECT_DOUBLE_EQ(c.method.Price(cells[i].box), cells[i].boxPrice);
      else
        EXPECT_EQ(GDSET_MISSING, cells[i].boxPrice);
    }
  }
}

TEST(PFigureCalc, BoxAndPriceAgree) {
  struct {
    double close, box, price;
  } trad[] = {{0.25, 5, 0.25}, {0.26, 5, 0.25}, {1, 11, 1}, {20, 57, 20}, {50, 87, 50}, {100, 137, 100},
              {100000, 992, 100000}, {100999, 992, 100000}, {101000, 993, 101000}};
  // The price is the box's lower edge, so closes within a box share it: 100999 gives box 992 and
  // price 100000, while 101000 starts box 993.
  for (const auto& t : trad) {
    SCOPED_TRACE(t.close);
    EXPECT_DOUBLE_EQ(t.box, TraditionalBox(t.close));
    EXPECT_DOUBLE_EQ(t.price, TraditionalPrice(t.box));
  }
  // Each box's price maps back onto the same box, over every band.
  for (double h = 1; h < 1100; ++h) EXPECT_DOUBLE_EQ(h, TraditionalBox(TraditionalPrice(h))) << h;
  // Manual: the box's price never lies above the close it came from.
  for (double c : {250.0, 299.0, 300.0, 1234.5}) EXPECT_LE(ManualPrice(ManualBox(c, 100), 100), c + 1.0) << c;
  EXPECT_DOUBLE_EQ(2, ManualBox(250, 100));
  EXPECT_DOUBLE_EQ(3, ManualBox(300, 100));
  EXPECT_DOUBLE_EQ(3, ManualBox(299.5, 100));
  // log10(50) / 0.005 is about 339.8, and the fraction is dropped.
  EXPECT_DOUBLE_EQ(339, PercentBox(50, 0.005));
  EXPECT_NEAR(std::pow(10.0, 339 * 0.005), PercentPrice(339, 0.005), 1e-12);
}

TEST(PFigureCalc, CheckedSettings) {
  struct {
    double in, out;
  } pct[] = {{6, 1.0}, {0.005, 1.0}, {0.01, 0.01}, {5.2, 5.2}, {0.5, 0.5}};
  // A size outside the accepted range falls back to 1.0 instead of moving to the nearest limit:
  // 0.005 becomes 1.0, not 0.01.
  for (const auto& p : pct) EXPECT_DOUBLE_EQ(p.out, CheckedPercentSize(p.in)) << p.in;
  EXPECT_EQ(3u, CheckedReversals(0));
  EXPECT_EQ(2u, CheckedReversals(2));
}

}  // namespace
