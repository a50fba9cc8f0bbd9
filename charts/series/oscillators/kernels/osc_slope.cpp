// SLOPE: regression slopes over a window of closes, by a straight line, a parabola or a local
// quadratic (Savitzky-Golay) fit, with optional exponential smoothing.
//
// The quadratic fits are solved afresh over their window (at most a few hundred bars), the
// straight line from running sums; all in coordinates taken relative to a nearby bar or the
// window's middle: raw dates (~45,000 days, ~4e9 seconds) and their powers would otherwise
// cancel away the digits the slope lives in.
#include <cmath>

#include "charts/series/oscillators/kernels/osckernels.h"

namespace osc {

namespace {

struct Point {
  double x, y;  // date (days), close
};

// Determinant and the middle unknown of the 3x3 normal equations of a quadratic fit
// v = b0 + b1 u + b2 u^2, given Sk = sum u^k (S0 = n) and Tk = sum v u^k. Missing when the
// system is (numerically) singular.
struct Quadratic {
  double b1 = kMissing, b2 = kMissing;
};
Quadratic SolveQuadratic(double n, double s1, double s2, double s3, double s4, double t0,
                         double t1, double t2) {
  const double d = n * (s2 * s4 - s3 * s3) - s1 * (s1 * s4 - s2 * s3) + s2 * (s1 * s3 - s2 * s2);
  const double scale = n * s2 * s4 + s1 * s1 * s4 + s2 * s2 * s2;
  if (!(scale > 0.0) || !(std::fabs(d) > 1e-9 * scale)) return {};
  Quadratic q;
  q.b1 = (n * (t1 * s4 - t2 * s3) - t0 * (s1 * s4 - s2 * s3) + s2 * (s1 * t2 - s2 * t1)) / d;
  q.b2 = (n * (s2 * t2 - s3 * t1) - s1 * (s1 * t2 - s2 * t1) + t0 * (s1 * s3 - s2 * s2)) / d;
  return q;
}

// Days per unit of price: least squares of the date on the close over a sliding window, from
// running sums, O(1) a bar. The sums are taken relative to an origin point, which moves to the
// newest point whenever they are rebuilt from the window, so dates and closes stay near it. Equal closes are recognised exactly, by the last push that changed
// the close, rather than from sums that removals leave a residue in.
class LinearFit {
 public:
  explicit LinearFit(std::size_t cap) : cap_(cap < 1 ? 1 : cap), xs_(cap_), ys_(cap_) {}

  double Add(double x, double y) {
    if (pushes_ == 0) {
      ox_ = x;
      oy_ = y;
    }
    if (count_ == cap_) {
      const double u = xs_[next_] - ox_, v = ys_[next_] - oy_;
      sx_ -= u;
      sy_ -= v;
      syy_ -= v * v;
      sxy_ -= u * v;
      ++removals_;
    } else {
      ++count_;
    }
    ++pushes_;
    lastChange_ = pushes_ > 1 && y != ys_[prev_] ? pushes_ : lastChange_;
    xs_[next_] = x;
    ys_[next_] = y;
    prev_ = next_;
    next_ = next_ + 1 == cap_ ? 0 : next_ + 1;
    const double u = x - ox_, v = y - oy_;
    sx_ += u;
    sy_ += v;
    syy_ += v * v;
    sxy_ += u * v;
    // Removals leave a residue of the size of the values removed. Rebuilt once per window
    // length; as soon as the closes' spread has shrunk far below the largest it had since the
    // last rebuild; and as soon as the closes sit far from the origin against their spread,
    // which is then the small difference of large sums (n syy - sy^2).
    const double n = static_cast<double>(count_);
    peak_ = syy_ > peak_ ? syy_ : peak_;
    if (removals_ >= cap_ || syy_ * 64.0 < peak_ || (n * syy_ - sy_ * sy_) * 64.0 < n * syy_) Rebuild();

    if (count_ < 2 || pushes_ - lastChange_ >= count_ - 1) return kMissing;  // equal closes: no slope
    const double den = n * syy_ - sy_ * sy_;
    if (!(den > 1e-12 * n * syy_)) return kMissing;
    return (n * sxy_ - sx_ * sy_) / den;
  }

 private:
  // The newest point becomes the origin: differences of nearby closes and of whole-day dates
  // are exact, and a window of equal closes sums to exactly 0.
  void Rebuild() {
    removals_ = 0;
    ox_ = xs_[prev_];
    oy_ = ys_[prev_];
    sx_ = sy_ = syy_ = sxy_ = 0.0;
    for (std::size_t i = 0; i < count_; ++i) {
      const double u = xs_[i] - ox_, v = ys_[i] - oy_;
      sx_ += u;
      sy_ += v;
      syy_ += v * v;
      sxy_ += u * v;
    }
    peak_ = syy_;
  }

  std::size_t cap_;
  std::vector<double> xs_, ys_;
  std::size_t count_ = 0, next_ = 0, prev_ = 0, removals_ = 0, pushes_ = 0, lastChange_ = 0;
  double ox_ = 0.0, oy_ = 0.0;
  double sx_ = 0.0, sy_ = 0.0, syy_ = 0.0, sxy_ = 0.0;
  double peak_ = 0.0;  // largest syy_ since the last rebuild
};

// Derivative dx/dy at the newest close of the parabola x = a0 + a1 y + a2 y^2 fitted to the
// window; with y measured from the newest close the derivative there is the linear coefficient.
double Poly2Slope(const Ring<Point>& w) {
  if (w.size() < 3) return kMissing;
  const Point& o = w.back();
  double s1 = 0, s2 = 0, s3 = 0, s4 = 0, t0 = 0, t1 = 0, t2 = 0;
  for (std::size_t i = 0; i < w.size(); ++i) {
    const double x = w[i].x - o.x, y = w[i].y - o.y, y2 = y * y;
    s1 += y;
    s2 += y2;
    s3 += y2 * y;
    s4 += y2 * y2;
    t0 += x;
    t1 += x * y;
    t2 += x * y2;
  }
  return SolveQuadratic(static_cast<double>(w.size()), s1, s2, s3, s4, t0, t1, t2).b1;
}

// Rate of the close in price per second at the window's middle, from a quadratic fit of the
// close on the bar times; the actual times are used, so gaps between dates count.
double SavitzkyGolaySlope(const Ring<Point>& w) {
  const std::size_t n = w.size();
  // Index 0 is the newest; the middle is index n / 2 counted from the newest.
  const double c = w[n - 1 - n / 2].x * 86400.0;
  const double yRef = w.back().y;
  double s1 = 0, s2 = 0, s3 = 0, s4 = 0, t0 = 0, t1 = 0, t2 = 0;
  for (std::size_t i = 0; i < w.size(); ++i) {
    const double d = w[i].x * 86400.0 - c, d2 = d * d, y = w[i].y - yRef;
    s1 += d;
    s2 += d2;
    s3 += d2 * d;
    s4 += d2 * d2;
    t0 += y;
    t1 += y * d;
    t2 += y * d2;
  }
  return SolveQuadratic(static_cast<double>(n), s1, s2, s3, s4, t0, t1, t2).b1;
}

}  // namespace

int SavitzkyGolayWindow(int period) { return period < 5 || period % 2 == 0 ? period + 1 : period; }

SlopeOut Slope(const Bars& bars, const SlopeParams& p) {
  const std::size_t n = bars.size();
  SlopeOut out{MissingColumn(n), MissingColumn(n)};
  SlopeFit fit = p.fit;
  if (fit != SlopeFit::kLinear && fit != SlopeFit::kSavitzkyGolay) fit = SlopeFit::kPoly2;
  const int len = fit == SlopeFit::kSavitzkyGolay ? SavitzkyGolayWindow(p.period) : p.period;
  if (p.period < 1) return out;
  // A Savitzky-Golay window that can never fill gives nothing; the fits over the bars so far
  // need no more slots than there are bars.
  if (fit == SlopeFit::kSavitzkyGolay && static_cast<std::size_t>(len) > n) return out;

  const std::size_t cap = static_cast<std::size_t>(WindowCap(len, n));
  LinearFit linear(fit == SlopeFit::kLinear ? cap : 1);
  Ring<Point> w(fit == SlopeFit::kLinear ? 1 : cap);
  for (std::size_t i = 0; i < n; ++i) {
    const double c = bars.Close(i);
    if (!Counted(c)) continue;
    const double x = bars.Date(i);
    if (!Present(x)) continue;  // a bar without a date cannot be placed in a fit
    if (fit == SlopeFit::kLinear) {
      out.slope[i] = Store(linear.Add(x, c));
      continue;
    }
    if (w.full()) w.pop_front();
    w.push_back({x, c});
    double s = kMissing;
    switch (fit) {
      case SlopeFit::kLinear: break;
      case SlopeFit::kPoly2: s = Poly2Slope(w); break;
      case SlopeFit::kSavitzkyGolay:
        if (w.size() == static_cast<std::size_t>(len)) s = SavitzkyGolaySlope(w);
        break;
    }
    out.slope[i] = Store(s);
  }

  if (p.smooth && p.smoothPeriods >= 1) {
    Ema e(Ema::AlphaOf(p.smoothPeriods));
    for (std::size_t i = 0; i < n; ++i)
      if (Present(out.slope[i])) out.smoothed[i] = Store(e.Add(out.slope[i]));
  }
  return out;
}

}  // namespace osc
