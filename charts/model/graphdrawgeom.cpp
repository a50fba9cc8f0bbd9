/*
 * Computes chart geometry from its arguments alone, keeping no state. Coordinate differences are
 * taken in types wider than int, so distant points do not overflow. The triangle test and both
 * public ring tests share one winding count. The outline builders first sort the box corners, then
 * append points clockwise on screen (y growing downward) to an inline array.
 */
#include "charts/model/graphdrawgeom.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

double PointDistance(double x1, double y1, double x2, double y2) { return std::hypot(x2 - x1, y2 - y1); }

int LineIntersection(double ax1, double ay1, double ax2, double ay2, double bx1, double by1, double bx2,
                     double by2, double& x, double& y) {
  const double adx = ax2 - ax1, ady = ay2 - ay1, bdx = bx2 - bx1, bdy = by2 - by1;
  const double den = adx * bdy - ady * bdx;
  if (den == 0 || !std::isfinite(den)) {
    x = y = 0;
    return 0;
  }
  // The position along the first line, not limited to 0..1, so the crossing may lie outside both
  // given stretches. For (0,0)-(2,2) and (0,2)-(2,0), den is -8 and t is 0.5, giving (1, 1).
  const double t = ((bx1 - ax1) * bdy - (by1 - ay1) * bdx) / den;
  x = ax1 + t * adx;
  y = ay1 + t * ady;
  return 1;
}

namespace {
// Wide intermediates: a product of two 32-bit spans needs up to 66 bits.
using Wide = __int128;
int clampInt(Wide v) { return int(std::clamp<Wide>(v, INT32_MIN, INT32_MAX)); }
}  // namespace

int LinearMap(int x, int y1, int x1, int y2, int x2) {
  if (x1 == x2) return y1;
  // Multiplying first keeps the fraction until the one division, which truncates the offset
  // towards zero: from y1 = 10 to y2 = 7, halfway gives 10 - 1 = 9.
  return clampInt(y1 + (Wide(x) - x1) * (Wide(y2) - y1) / (Wide(x2) - x1));
}

int LinearInterpolate(int x, int x1, int y1, int x2, int y2) {
  if (x1 == x2) return y1;
  return clampInt(y1 + (Wide(y2) - y1) * (Wide(x) - x1) / (Wide(x2) - x1));
}

bool HitTestPoint(const CPoint& p, int x, int y, int tolerance) {
  return std::llabs(std::int64_t(x) - p.x) <= tolerance && std::llabs(std::int64_t(y) - p.y) <= tolerance;
}

bool HitTestSegment(const CPoint& p, int x1, int y1, int x2, int y2, int tolerance) {
  if (tolerance < 0) return false;
  const double dx = double(x2) - x1, dy = double(y2) - y1;
  const double len2 = dx * dx + dy * dy;
  double t = 0;
  // The nearest point of the segment, held between its ends. For (0,0)-(10,0) and p = (13,3), t is
  // cut from 1.3 to 1 and the distance is 4.24, a hit from tolerance 4 up.
  if (len2 > 0) t = std::clamp(((double(p.x) - x1) * dx + (double(p.y) - y1) * dy) / len2, 0.0, 1.0);
  const double d = std::hypot(double(p.x) - (x1 + t * dx), double(p.y) - (y1 + t * dy));
  // Whole units, as the hit band of the chart tools has always been measured.
  return std::trunc(d) <= tolerance;
}

bool HitTestTriangle(const CPoint& p, const CPoint& a, const CPoint& b, const CPoint& c) {
  const CPoint ring[4] = {a, b, c, a};
  return PointInRing(p, ring) == 1;
}

namespace {

// Follows a vertical line from p towards smaller y and sums the edges it meets: +2 for one running
// to larger x, -2 for the reverse, and half of that when an end lies exactly on the line. Two
// halves thus make one crossing at a vertex passed through and cancel at one merely touched. The
// ring must repeat its first point, or its last edge is missed.
template <class Pt>
int pointInRing(const CPoint& p, std::span<const Pt> ring) {
  if (ring.size() < 2) return -1;
  const double px = p.x, py = p.y;
  int sum = 0;
  for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
    const plat::Point& s1 = ring[i];
    const plat::Point& s2 = ring[i + 1];
    int count, side;
    if (p.x == s1.x && p.x == s2.x) {
      if (p.y >= std::min(s1.y, s2.y) && p.y <= std::max(s1.y, s2.y)) return 0;
      // A vertical edge adds nothing itself; the edges joined to it supply the halves.
      continue;
    }
    if (p.x == s1.x) {
      count = s2.x > p.x ? 1 : -1;
      side = p.y == s1.y ? 0 : (p.y < s1.y ? -count : count);
    } else if (p.x == s2.x) {
      count = s1.x > p.x ? -1 : 1;
      side = p.y == s2.y ? 0 : (p.y < s2.y ? -count : count);
    } else {
      if (s1.x < p.x && p.x < s2.x)
        count = 2;
      else if (s2.x < p.x && p.x < s1.x)
        count = -2;
      else
        continue;
      const double ex = double(s2.x) - s1.x, ey = double(s2.y) - s1.y;
      const double qx = px - s1.x, qy = py - s1.y;
      const double t = qy * ex - qx * ey;
      const double m = std::max({std::fabs(ex), std::fabs(ey), std::fabs(qx), std::fabs(qy)});
      if (t == 0 || std::fabs(t) <= std::max(1.0, m) * 2.220446049250313e-16)
        side = 0;
      else
        side = t > 0 ? 1 : -1;
    }
    if (side == 0) return 0;
    if (side * count > 0) sum += count;
  }
  // Any non-zero sum is inside, so the ring may run either way round.
  return sum != 0 ? 1 : -1;
}

}  // namespace

int PointInRing(const CPoint& p, std::span<const CPoint> ring) { return pointInRing(p, ring); }
int PointInRing(const CPoint& p, std::span<const plat::Point> ring) { return pointInRing(p, ring); }

GDIpOutline GDIp_CalloutOutline(int x1, int y1, int x2, int y2, int ax, int ay) {
  const int left = std::min(x1, x2), right = std::max(x1, x2);
  const int top = std::min(y1, y2), bottom = std::max(y1, y2);
  // Summed in 64 bits so that large coordinates do not overflow; for a positive sum a half rounds
  // up, so 0 and 5 give 3.
  const int cx = int((std::int64_t(left) + right + 1) / 2), cy = int((std::int64_t(top) + bottom + 1) / 2);
  // Only the order of the distances matters: exact squared distances order them as the distances
  // do, without rounding breaking the ties that symmetric anchors give.
  auto d = [&](int x, int y) {
    const double dx = double(x) - ax, dy = double(y) - ay;
    return dx * dx + dy * dy;
  };
  const double TL = d(left, top), TM = d(cx, top), TR = d(right, top), RM = d(right, cy);
  const double BR = d(right, bottom), BM = d(cx, bottom), BL = d(left, bottom), LM = d(left, cy);

  // Each side adds at most four points, which with the start makes the 17 the array holds; add
  // checks no bound, so a longer branch needs a larger array.
  GDIpOutline o;
  o.add(left + 2, top);
  // Top side.
  if (ay <= top && TL >= TM && TR >= TM) {
    o.add(cx - 2, top), o.add(ax, ay), o.add(cx + 2, top), o.add(right, top);
  } else if (ay <= top && TL >= TR && RM >= TR) {
    o.add(right - 2, top), o.add(ax, ay), o.add(right, top + 2);
  } else if (ay <= top && LM >= TL && TM >= TL) {
    o.add(left, top + 2), o.add(ax, ay), o.add(left + 2, top), o.add(right, top);
  } else {
    o.add(right, top);
  }
  // Right side.
  if (ax >= right && TR >= RM && BR >= RM) {
    o.add(right, cy - 2), o.add(ax, ay), o.add(right, cy + 2), o.add(right, bottom);
  } else if (ax >= right && RM >= BR && BM >= BR) {
    o.add(right, bottom - 2), o.add(ax, ay), o.add(right - 2, bottom);
  } else if (ax >= right && LM >= TR && RM >= TR) {
    // A corner anchor can be served by two sides: with box (0,0)-(100,40) and anchor (130,-20),
    // the top side has already added (98,0), the anchor and (100,2), and this branch adds them
    // again before going down.
    o.add(right - 2, top), o.add(ax, ay), o.add(right, top + 2), o.add(right, bottom);
  } else {
    o.add(right, bottom);
  }
  // Bottom side.
  if (ay >= bottom && BL >= BM && BR >= BM) {
    o.add(cx + 2, bottom), o.add(ax, ay), o.add(cx - 2, bottom), o.add(left, bottom);
  } else if (ay >= bottom && RM >= BL && BM >= BL) {
    o.add(left + 2, bottom), o.add(ax, ay), o.add(left, bottom - 2);
  } else if (ay >= bottom && RM >= BR && BM >= BR) {
    o.add(right, bottom - 2), o.add(ax, ay), o.add(right - 2, bottom), o.add(left, bottom);
  } else {
    o.add(left, bottom);
  }
  // Left side.
  if (ax <= left && TL >= LM && BL >= LM) {
    o.add(left, cy + 2), o.add(ax, ay), o.add(left, cy - 2), o.add(left, top);
  } else if (ax <= left && LM >= BL && BM >= BL) {
    o.add(left + 2, bottom), o.add(ax, ay), o.add(left, bottom - 2), o.add(left, top);
  } else if (ax <= left && LM >= TL && TM >= TL) {
    // Ends on the outline's starting point, so the corner itself is left out.
    o.add(left, top + 2), o.add(ax, ay), o.add(left + 2, top);
  } else {
    o.add(left, top);
  }
  return o;
}

GDIpOutline GDIp_PointerBoxOutline(int x1, int y1, int x2, int y2, int ay) {
  const int left = std::min(x1, x2), right = std::max(x1, x2);
  const int top = std::min(y1, y2), bottom = std::max(y1, y2);
  const int cx = int((std::int64_t(left) + right + 1) / 2);
  GDIpOutline o;
  o.add(left, top);
  // The tip stays at the box's middle. As top is never below bottom, at most one of the two
  // pointers is added, and a height within the box gives a plain rectangle.
  if (ay < top) o.add(cx - 2, top), o.add(cx, ay), o.add(cx + 2, top);
  o.add(right, top);
  o.add(right, bottom);
  if (ay > bottom) o.add(cx + 2, bottom), o.add(cx, ay), o.add(cx - 2, bottom);
  o.add(left, bottom);
  o.add(left, top);
  return o;
}
