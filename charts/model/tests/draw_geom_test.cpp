// Hit tests, linear helpers and the outlines of callouts and pointer boxes.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "charts/model/graphdrawgeom.h"

namespace {

using Pts = std::vector<plat::Point>;

// Compares outlines, hit tests and linear helpers with hand-worked coordinates. Outline tests copy
// the points out with this function and turn them into text with show, so one comparison covers
// both their number and their order. The hit tests and helpers compare return values directly,
// often a second time with the end points or the orientation reversed.
Pts points(const GDIpOutline& o) { return Pts(o.points().begin(), o.points().end()); }

// Gives texts such as (12,20)(50,20), so a failed check prints both outlines whole.
std::string show(const Pts& pts) {
  std::string s;
  // appended piece by piece, not "(" + ...: gcc 12 at -O2 misreads that insert (-Wrestrict)
  for (const auto& p : pts) ((((s += '(') += std::to_string(p.x)) += ',') += std::to_string(p.y)) += ')';
  return s;
}

// Box (10, 20)-(50, 40): cx = 30, cy = 30.
TEST(CalloutOutline, PointerSidesFollowTheAnchor) {
  // The path starts two units right of the top left corner and runs clockwise on screen, ending on
  // that corner. The plain box takes 5 points. A side pointer adds its two base points, 2 either
  // side of the middle, and the tip, making 8. An anchor beyond a corner replaces that corner with
  // base, tip, base, listed twice, making 10.
  struct Case {
    const char* name;
    int ax, ay;
    Pts want;
  } cases[] = {
      {"inside", 30, 30, {{12, 20}, {50, 20}, {50, 40}, {10, 40}, {10, 20}}},
      {"above the middle", 30, 5, {{12, 20}, {28, 20}, {30, 5}, {32, 20}, {50, 20}, {50, 40}, {10, 40}, {10, 20}}},
      {"right middle", 70, 30, {{12, 20}, {50, 20}, {50, 28}, {70, 30}, {50, 32}, {50, 40}, {10, 40}, {10, 20}}},
      {"below the middle", 31, 60, {{12, 20}, {50, 20}, {50, 40}, {32, 40}, {31, 60}, {28, 40}, {10, 40}, {10, 20}}},
      {"left middle", -10, 30, {{12, 20}, {50, 20}, {50, 40}, {10, 40}, {10, 32}, {-10, 30}, {10, 28}, {10, 20}}},
      {"beyond top right",
       60,
       10,
       {{12, 20}, {48, 20}, {60, 10}, {50, 22}, {48, 20}, {60, 10}, {50, 22}, {50, 40}, {10, 40}, {10, 20}}},
      {"beyond bottom left",
       0,
       50,
       {{12, 20}, {50, 20}, {50, 40}, {12, 40}, {0, 50}, {10, 38}, {12, 40}, {0, 50}, {10, 38}, {10, 20}}},
  };
  for (const Case& c : cases) {
    // Corners given in either order give the same outline.
    EXPECT_EQ(show(points(GDIp_CalloutOutline(10, 20, 50, 40, c.ax, c.ay))), show(c.want)) << c.name;
    EXPECT_EQ(show(points(GDIp_CalloutOutline(50, 40, 10, 20, c.ax, c.ay))), show(c.want)) << c.name;
  }
}

// The seed is fixed, so a failure repeats on the next run. Small random ranges also allow boxes
// without width or height, and anchors inside, on or far from the box.
TEST(CalloutOutline, AnyAnchorStaysWithinTheFixedPointBudget) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> d(-200, 200);
  for (int i = 0; i < 20000; ++i) {
    const int x1 = d(rng), y1 = d(rng), x2 = d(rng), y2 = d(rng);
    const GDIpOutline o = GDIp_CalloutOutline(x1, y1, x2, y2, d(rng), d(rng));
    // The count is asserted before the array is read: at least the 5 points of the plain box, at
    // most what the fixed array holds.
    ASSERT_GE(o.count, 5);
    ASSERT_LE(o.count, int(o.pts.size()));
    EXPECT_EQ(o.pts[0], (plat::Point{std::min(x1, x2) + 2, std::min(y1, y2)}));
  }
}

// Unlike the callout, this outline starts on the corner itself and takes no x for the anchor: the
// tip always sits at the middle, x = 30. An anchor at y = 20 lies on the top edge and gives no
// pointer, so it must be strictly beyond.
TEST(PointerBoxOutline, PointerOnlyBeyondTopOrBottom) {
  struct Case {
    int ay;
    Pts want;
  } cases[] = {
      {30, {{10, 20}, {50, 20}, {50, 40}, {10, 40}, {10, 20}}},
      {20, {{10, 20}, {50, 20}, {50, 40}, {10, 40}, {10, 20}}},
      {5, {{10, 20}, {28, 20}, {30, 5}, {32, 20}, {50, 20}, {50, 40}, {10, 40}, {10, 20}}},
      {70, {{10, 20}, {50, 20}, {50, 40}, {32, 40}, {30, 70}, {28, 40}, {10, 40}, {10, 20}}},
  };
  for (const Case& c : cases) EXPECT_EQ(show(points(GDIp_PointerBoxOutline(50, 40, 10, 20, c.ay))), show(c.want)) << c.ay;
}

// The result is 1 inside, 0 on the boundary and -1 outside, whichever way the ring runs. The rings
// repeat their first point at the end. Points level with a corner are included because a crossing
// count can take such a corner twice or miss it.
TEST(PointInRing, InsideBoundaryOutside) {
  const std::vector<CPoint> ccw = {{0, 0}, {10, 0}, {0, 10}, {0, 0}};
  const std::vector<CPoint> cw = {{0, 0}, {0, 10}, {10, 0}, {0, 0}};
  // A diamond whose top and bottom corners are level (in x) with the tested points, and a square
  // with vertical edges.
  const std::vector<CPoint> diamond = {{0, 5}, {5, 0}, {10, 5}, {5, 10}, {0, 5}};
  const std::vector<CPoint> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  // An L: the notch (6..10, 6..10) is outside.
  const std::vector<CPoint> ell = {{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 10}, {0, 10}, {0, 0}};
  struct Case {
    const char* name;
    const std::vector<CPoint>* ring;
    CPoint p;
    int want;
  } cases[] = {
      {"centroid", &ccw, {3, 3}, 1},        {"centroid cw", &cw, {3, 3}, 1},
      {"corner", &ccw, {10, 0}, 0},         {"corner cw", &cw, {0, 10}, 0},
      {"hypotenuse", &ccw, {5, 5}, 0},      {"hypotenuse cw", &cw, {5, 5}, 0},
      {"bottom edge", &ccw, {4, 0}, 0},     {"left edge cw", &cw, {0, 4}, 0},
      {"beyond hypotenuse", &ccw, {6, 6}, -1}, {"below", &cw, {3, -1}, -1},
      {"level with a corner", &ccw, {10, 5}, -1},
      {"diamond centre", &diamond, {5, 5}, 1}, {"diamond above top corner", &diamond, {5, -3}, -1},
      {"diamond below bottom corner", &diamond, {5, 12}, -1}, {"diamond corner", &diamond, {5, 10}, 0},
      {"square on vertical edge", &square, {0, 5}, 0}, {"square beyond vertical edge", &square, {0, 15}, -1},
      {"square centre", &square, {5, 5}, 1},
      {"ell arm", &ell, {2, 8}, 1},         {"ell notch", &ell, {8, 8}, -1},
      {"ell inner corner", &ell, {5, 5}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(PointInRing(c.p, *c.ring), c.want) << c.name;
  // The tested point equals the only ring point, yet the result is -1 and not 0: a single point
  // encloses nothing and has no edge.
  EXPECT_EQ(PointInRing(CPoint(0, 0), std::vector<CPoint>{{0, 0}}), -1);
  EXPECT_EQ(PointInRing(CPoint(0, 0), std::vector<CPoint>{}), -1);
}

// Corners and edges count as outside. The long edge is x + y = 30, so (15, 15) lies on it and (16,
// 16) beyond it, and both are refused. Swapping two corners flips the sign of every edge test,
// which must not change the answer.
TEST(HitTestTriangle, StrictlyInsideForBothOrientations) {
  const CPoint a(0, 0), b(30, 0), c(0, 30);
  struct Case {
    CPoint p;
    bool want;
  } cases[] = {{{10, 10}, true}, {{0, 0}, false}, {{30, 0}, false}, {{0, 30}, false}, {{15, 0}, false},
               {{0, 15}, false}, {{15, 15}, false}, {{16, 16}, false}, {{-1, 5}, false}, {{1, 1}, true}};
  for (const Case& k : cases) {
    EXPECT_EQ(HitTestTriangle(k.p, a, b, c), k.want) << k.p.x << "," << k.p.y;
    EXPECT_EQ(HitTestTriangle(k.p, a, c, b), k.want) << k.p.x << "," << k.p.y << " reversed";
  }
}

// A hit needs a distance strictly below the tolerance plus one. With tolerance 3, (105, 150) is
// 400/100.02 = 3.999 from the segment and hits, while (102, 204) is exactly 4 past the end and
// misses. With tolerance -1 even distance 0 is not below 0, so nothing hits.
TEST(HitTestSegment, MeasuresToTheSegmentNotTheLine) {
  struct Case {
    const char* name;
    CPoint p;
    int x1, y1, x2, y2, tol;
    bool want;
  } cases[] = {
      // A steep segment: its line passes close to points far beyond its ends.
      {"on it", {101, 150}, 100, 100, 102, 200, 3, true},
      {"beside it", {104, 150}, 100, 100, 102, 200, 3, true},
      {"just under one unit past the tolerance", {105, 150}, 100, 100, 102, 200, 3, true},
      {"too far beside it", {106, 150}, 100, 100, 102, 200, 3, false},
      {"far beyond the lower end", {101, 260}, 100, 100, 102, 200, 3, false},
      {"far beyond the upper end", {100, 40}, 100, 100, 102, 200, 3, false},
      {"near the end", {102, 203}, 100, 100, 102, 200, 3, true},
      {"past the end by the tolerance plus one", {102, 204}, 100, 100, 102, 200, 3, false},
      // Zero length: the distance to the point.
      {"zero length on it", {50, 50}, 50, 50, 50, 50, 3, true},
      {"zero length near", {52, 52}, 50, 50, 50, 50, 3, true},
      {"zero length far", {53, 53}, 50, 50, 50, 50, 3, false},
      {"zero length straight below", {50, 60}, 50, 50, 50, 50, 3, false},
      // Spans whose products leave 32 bits.
      {"long diagonal on it", {50000, 50000}, 0, 0, 100000, 100000, 2, true},
      {"long diagonal off it", {50000, 50010}, 0, 0, 100000, 100000, 2, false},
      {"negative tolerance", {50, 50}, 50, 50, 50, 50, -1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HitTestSegment(c.p, c.x1, c.y1, c.x2, c.y2, c.tol), c.want) << c.name;
    EXPECT_EQ(HitTestSegment(c.p, c.x2, c.y2, c.x1, c.y1, c.tol), c.want) << c.name << " reversed";
  }
}

TEST(DrawGeometry, PointsLinesAndMaps) {
  // The tolerance applies to each axis separately and includes its limit: offsets of 3 and 3 hit
  // although the straight distance is 4.24.
  EXPECT_TRUE(HitTestPoint(CPoint(10, 10), 13, 7, 3));
  EXPECT_FALSE(HitTestPoint(CPoint(10, 10), 14, 10, 3));
  EXPECT_FALSE(HitTestPoint(CPoint(10, 10), 10, 6, 3));

  double x = -1, y = -1;
  EXPECT_EQ(LineIntersection(0, 0, 10, 10, 0, 10, 10, 0, x, y), 1);
  EXPECT_DOUBLE_EQ(x, 5);
  EXPECT_DOUBLE_EQ(y, 5);
  // The lines, not the segments: the crossing lies beyond both.
  EXPECT_EQ(LineIntersection(0, 0, 1, 1, 10, 0, 11, -1, x, y), 1);
  EXPECT_DOUBLE_EQ(x, 5);
  EXPECT_DOUBLE_EQ(y, 5);
  // Parallel lines return 0 and set both outputs to 0, replacing the 5 left by the call before.
  EXPECT_EQ(LineIntersection(0, 0, 10, 10, 0, 1, 10, 11, x, y), 0);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_DOUBLE_EQ(PointDistance(1, 2, 4, 6), 5);

  // The two helpers take their pairs in opposite order: LinearMap has the result before the
  // position (100 at 0, 200 at 10), LinearInterpolate the position first. Positions outside the
  // ends are extended along the line, so -5 gives 50.
  EXPECT_EQ(LinearMap(5, 100, 0, 200, 10), 150);
  EXPECT_EQ(LinearMap(-5, 100, 0, 200, 10), 50);
  EXPECT_EQ(LinearInterpolate(5, 0, 100, 10, 200), 150);
  EXPECT_EQ(LinearInterpolate(3, 0, 0, 10, -10), -3);
  // Products beyond 32 bits.
  EXPECT_EQ(LinearMap(1000000, 0, 0, 1000000, 2000000), 500000);
  EXPECT_EQ(LinearInterpolate(1000000, 0, 0, 2000000, 1000000), 500000);
  // Both spans are 2^32 - 1, and their product of about 1.8e19 exceeds even a signed 64-bit
  // integer, yet the upper end must come out exactly.
  EXPECT_EQ(LinearMap(INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), INT32_MAX);
  EXPECT_EQ(LinearInterpolate(0, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), 0);
  // Equal ends: the first value rather than a division by zero.
  EXPECT_EQ(LinearMap(5, 7, 3, 9, 3), 7);
  EXPECT_EQ(LinearInterpolate(5, 3, 7, 3, 9), 7);
}

}  // namespace
