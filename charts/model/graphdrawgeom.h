// Geometry of the chart library: distances, line intersection, linear maps, the mouse hit tests,
// and the outlines of callouts and pointer boxes as point lists (drawn by graphdraw.h).
#pragma once
#include <array>
#include <span>

#include "uihelpers/gdihelpers.h"

double PointDistance(double x1, double y1, double x2, double y2);
// 1 and the intersection of the line through (ax1, ay1)-(ax2, ay2) with the line through
// (bx1, by1)-(bx2, by2); 0 and (0, 0) when they are parallel (or one is a single point).
int LineIntersection(double ax1, double ay1, double ax2, double ay2, double bx1, double by1, double bx2,
                     double by2, double& x, double& y);
// y1 + (x - x1)(y2 - y1) / (x2 - x1); callers keep x1 != x2 (y1 is returned when they are equal).
int LinearMap(int x, int y1, int x1, int y2, int x2);
// y1 + (y2 - y1)(x - x1) / (x2 - x1); callers keep x1 != x2 (y1 is returned when they are equal).
int LinearInterpolate(int x, int x1, int y1, int x2, int y2);

// Within the tolerance on both axes.
bool HitTestPoint(const CPoint& p, int x, int y, int tolerance);
// The distance from p to the segment (its ends included; a point when both ends are the same),
// truncated to whole units, is at most the tolerance.
bool HitTestSegment(const CPoint& p, int x1, int y1, int x2, int y2, int tolerance);
// Strictly inside: a corner or a point on an edge is not.
bool HitTestTriangle(const CPoint& p, const CPoint& a, const CPoint& b, const CPoint& c);
// 1 inside, 0 on the boundary, -1 outside the closed ring (last point equal to the first).
// Fewer than two points give -1.
int PointInRing(const CPoint& p, std::span<const CPoint> ring);
int PointInRing(const CPoint& p, std::span<const plat::Point> ring);

// A box outline with up to two pointers: at most 17 points, kept inline so that drawing many
// callouts allocates nothing.
struct GDIpOutline {
  std::array<plat::Point, 17> pts{};
  int count = 0;
  void add(int x, int y) { pts[count++] = plat::Point{x, y}; }
  std::span<const plat::Point> points() const { return {pts.data(), std::size_t(count)}; }
};

// The callout around the box with corners (x1, y1), (x2, y2) pointing at the anchor: starts at
// (left + 2, top) and runs clockwise; an anchor inside the box gives the plain five-point outline,
// one beyond a corner may give a pointer on each of the two sides there. Not closed.
GDIpOutline GDIp_CalloutOutline(int x1, int y1, int x2, int y2, int ax, int ay);
// The box with a pointer from its top or bottom middle to the anchor height; closed.
GDIpOutline GDIp_PointerBoxOutline(int x1, int y1, int x2, int y2, int ay);
