/*
 * Fits a log-periodic power law, ln value = A + B d^z + C d^z cos(w ln d) + D d^z sin(w ln d),
 * where d is the distance in days between a date and a critical time tc. The curve object gathers
 * a period unit's points, turns the values into logarithms and hands them to that unit's solver.
 * The solver searches z, w and, for the bubble type, tc; for each candidate the four linear
 * coefficients follow from a small least-squares system, so the search sees only the remaining sum
 * of squares. A coarse grid seeds Nelder-Mead runs, and the best result is solved once more by QR.
 * The column and sum loops exist in a scalar and a four-lane version, chosen at run time by the
 * processor and the requested maths. Points and their logarithms must be in place before a solver
 * recalculates, and its results count only while indeterminate is 0.
 */
#include "charts/tools/graphdcurvelppl.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>

#include "charts/model/graphcontainers.h"
#include "charts/model/graphdset.h"
#include "charts/model/graphformat.h"
#include "charts/tools/dmatrix.h"
#include "platform/text.h"

using namespace dcurve;

namespace {
// Stands for "no solution" as a sum of squares: it loses against every finite one and, unlike NaN,
// keeps comparisons and sorting well ordered.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaNLPPL = std::numeric_limits<double>::quiet_NaN();

// Solves the 4 x 4 system m beta = r by elimination with the largest pivot of each column, after
// scaling the columns to unit diagonal. False when a pivot vanishes against the scale.
bool Solve4(double m[4][4], double r[4], double beta[4]) {
  // Scale factors that bring the diagonal to 1, so that one pivot threshold suits columns of very
  // different size. A diagonal of 100 gives s = 0.1, and 100 * 0.1 * 0.1 = 1.
  double s[4];
  for (int i = 0; i < 4; ++i) {
    // Written as a negated test so that a NaN diagonal is refused too.
    if (!(m[i][i] > 0) || !std::isfinite(m[i][i])) return false;
    s[i] = 1.0 / std::sqrt(m[i][i]);
  }
  double a[4][5];
  for (int i = 0; i < 4; ++i) {
    // Rows and columns are scaled alike, which keeps the matrix symmetric; the unknowns solved for
    // are then beta[i] / s[i], undone after the back substitution.
    for (int j = 0; j < 4; ++j) a[i][j] = m[i][j] * s[i] * s[j];
    a[i][4] = r[i] * s[i];
  }
  for (int c = 0; c < 4; ++c) {
    int p = c;
    for (int k = c + 1; k < 4; ++k)
      if (std::fabs(a[k][c]) > std::fabs(a[p][c])) p = k;
    // Linearly dependent columns end here. If x1 were the same at every point, it would be a
    // multiple of the column of ones, and the second pivot would be 1 - 1 = 0 up to rounding.
    if (!(std::fabs(a[p][c]) > 1e-13)) return false;
    if (p != c)
      for (int j = 0; j < 5; ++j) std::swap(a[c][j], a[p][j]);
    for (int k = c + 1; k < 4; ++k) {
      const double f = a[k][c] / a[c][c];
      for (int j = c; j < 5; ++j) a[k][j] -= f * a[c][j];
    }
  }
  // Back substitution from the last row up, as each row needs the unknowns after it.
  for (int i = 3; i >= 0; --i) {
    double v = a[i][4];
    for (int j = i + 1; j < 4; ++j) v -= a[i][j] * beta[j];
    beta[i] = v / a[i][i];
  }
  for (int i = 0; i < 4; ++i) {
    beta[i] *= s[i];
    if (!std::isfinite(beta[i])) return false;
  }
  return true;
}

// Nelder-Mead over the unit box [0, 1]^k (points are held inside by projection).
template <typename F>
std::pair<std::vector<double>, double> NelderMead(F&& eval, std::vector<double> x0, double step, int maxIter) {
  // The simplex has k + 1 corners in k dimensions. eval may return infinity for a point without a
  // solution; such a corner is simply the worst one.
  const int k = static_cast<int>(x0.size());
  auto clampv = [](std::vector<double>& v) {
    for (double& e : v) e = std::clamp(e, 0.0, 1.0);
  };
  std::vector<std::vector<double>> x(static_cast<std::size_t>(k + 1), x0);
  for (int i = 0; i < k; ++i) {
    auto& v = x[static_cast<std::size_t>(i + 1)];
    // Steps inwards when a step up would leave the box. From 1.0 with step 0.1 the corner goes to
    // 0.9; projecting 1.1 back to 1.0 would put it on the start point and flatten the simplex in
    // that direction.
    v[static_cast<std::size_t>(i)] += (x0[static_cast<std::size_t>(i)] + step <= 1.0) ? step : -step;
    clampv(v);
  }
  std::vector<double> f(static_cast<std::size_t>(k + 1));
  for (int i = 0; i <= k; ++i) f[static_cast<std::size_t>(i)] = eval(x[static_cast<std::size_t>(i)]);
  std::vector<int> order(static_cast<std::size_t>(k + 1));
  for (int it = 0; it < maxIter; ++it) {
    for (int i = 0; i <= k; ++i) order[static_cast<std::size_t>(i)] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return f[static_cast<std::size_t>(a)] < f[static_cast<std::size_t>(b)]; });
    // second is the second worst corner: with k = 3 there are four corners, and order[2] is the
    // one before the last.
    const auto best = static_cast<std::size_t>(order.front()), worst = static_cast<std::size_t>(order.back()),
               second = static_cast<std::size_t>(order[static_cast<std::size_t>(k - 1)]);
    // Largest coordinate difference from the best corner, in box units, so that it means the same
    // for each parameter.
    double size = 0;
    for (int i = 0; i <= k; ++i)
      for (int j = 0; j < k; ++j)
        size = std::max(size, std::fabs(x[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] - x[best][static_cast<std::size_t>(j)]));
    // Converged: the simplex is below a millionth of the box, or flat and below a thousandth.
    if (size < 1e-6 || (std::isfinite(f[worst]) && f[worst] - f[best] <= 1e-11 * std::fabs(f[best]) && size < 1e-3)) break;
    // Centroid of the corners other than the worst; the trial points lie on the line through it
    // and the worst one.
    std::vector<double> c(static_cast<std::size_t>(k), 0.0);
    for (int i = 0; i <= k; ++i)
      if (static_cast<std::size_t>(i) != worst)
        for (int j = 0; j < k; ++j) c[static_cast<std::size_t>(j)] += x[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] / k;
    // Position on that line: t = 1 is the worst corner, 0 the centroid, -1 its mirror image, -2
    // the expansion. With the centroid at 0.4 and the worst at 0.6, t = -1 gives 0.2 and t = -2
    // gives 0.0.
    auto along = [&](double t) {
      std::vector<double> v(static_cast<std::size_t>(k));
      for (int j = 0; j < k; ++j)
        v[static_cast<std::size_t>(j)] = c[static_cast<std::size_t>(j)] + t * (x[worst][static_cast<std::size_t>(j)] - c[static_cast<std::size_t>(j)]);
      clampv(v);
      return v;
    };
    std::vector<double> xr = along(-1.0);
    const double fr = eval(xr);
    if (fr < f[best]) {
      std::vector<double> xe = along(-2.0);
      const double fe = eval(xe);
      // The expansion has to beat the reflection, not just the best corner, or the better of the
      // two points would be thrown away.
      if (fe < fr) {
        x[worst] = xe;
        f[worst] = fe;
      } else {
        x[worst] = xr;
        f[worst] = fr;
      }
      continue;
    }
    // Being better than the second worst is enough: the new corner is then not the worst again in
    // the next round, which would only reflect it back.
    if (fr < f[second]) {
      x[worst] = xr;
      f[worst] = fr;
      continue;
    }
    // Contracts on the side of the better point: outside the simplex (-0.5) when the reflection at
    // least beat the worst corner, inside (0.5) otherwise.
    std::vector<double> xc = fr < f[worst] ? along(-0.5) : along(0.5);
    const double fc = eval(xc);
    // A strict test, so an infinite contraction is not accepted even when both other values are
    // infinite; the simplex shrinks instead.
    if (fc < std::min(fr, f[worst])) {
      x[worst] = xc;
      f[worst] = fc;
      continue;
    }
    // Shrinks the other corners halfway to the best one, at the cost of k evaluations. The best
    // corner stays put and keeps its value.
    for (int i = 0; i <= k; ++i) {
      if (static_cast<std::size_t>(i) == best) continue;
      auto& v = x[static_cast<std::size_t>(i)];
      for (int j = 0; j < k; ++j) v[static_cast<std::size_t>(j)] = x[best][static_cast<std::size_t>(j)] + 0.5 * (v[static_cast<std::size_t>(j)] - x[best][static_cast<std::size_t>(j)]);
      f[static_cast<std::size_t>(i)] = eval(v);
    }
  }
  // order may be stale after the last replacement, so the best corner is looked up afresh.
  std::size_t b = 0;
  for (std::size_t i = 1; i < f.size(); ++i)
    if (f[i] < f[b]) b = i;
  return {x[b], f[b]};
}
}  // namespace

// --- the model's columns and sums -----------------------------------------------------------------

namespace lppl {
namespace {

// The C library, one point at a time.
bool LogsScalar(const double* dates, std::size_t n, double tc, double sign, double* ld) {
  for (std::size_t i = 0; i < n; ++i) {
    // A positive sign means that tc lies after the dates (bubble), otherwise before them
    // (anti-bubble). The distance must be strictly positive, since its logarithm is taken.
    const double dist = sign > 0 ? tc - dates[i] : dates[i] - tc;
    if (!(dist > 0)) return false;
    ld[i] = std::log(dist);
  }
  return true;
}

// d^z from ln d: for d = 8 and z = 1/3, exp(2.079 / 3) = exp(0.693) = 2. Taking the logarithm as
// input lets many z share it.
void PowersScalar(const double* ld, std::size_t n, double z, double* out) {
  for (std::size_t i = 0; i < n; ++i) out[i] = std::exp(z * ld[i]);
}

// The oscillation runs in ln d, so its periods get shorter in days as the critical time comes
// near.
void CosSinsScalar(const double* ld, std::size_t n, double w, double* c, double* s) {
  for (std::size_t i = 0; i < n; ++i) {
    c[i] = std::cos(w * ld[i]);
    s[i] = std::sin(w * ld[i]);
  }
}

// Logs, Powers and CosSins in one pass for a single candidate. When it returns false the columns
// are filled only up to the offending date and must not be used.
bool ColumnsScalar(const double* dates, std::size_t n, double tc, double sign, double z, double w, double* x1,
                   double* x2, double* x3) {
  for (std::size_t i = 0; i < n; ++i) {
    const double dist = sign > 0 ? tc - dates[i] : dates[i] - tc;
    if (!(dist > 0)) return false;
    const double ld = std::log(dist);
    const double dz = std::exp(z * ld);
    x1[i] = dz;
    x2[i] = dz * std::cos(w * ld);
    x3[i] = dz * std::sin(w * ld);
  }
  return true;
}

// The normal equations of the columns 1, x1, x2, x3 against y = ln value - mean: r0 to r3, then
// m01, m02, m03, m11, m12, m13, m22, m23, m33. Named sums: sums held in an array went through
// memory at every point. Two passes, so that each one's sums stay in registers.
void SumsScalar(const double* logs, double mean, const double* x1, const double* x2, const double* x3, std::size_t n,
                double out[13]) {
  double r0 = 0, r1 = 0, r2 = 0, r3 = 0, m01 = 0, m02 = 0, m03 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Centring keeps the right-hand sides small against the rounding of the sums. The fitted
    // constant is then relative to mean, and FitColumns adds it back.
    const double y = logs[i] - mean;
    r0 += y;
    r1 += x1[i] * y;
    r2 += x2[i] * y;
    r3 += x3[i] * y;
    m01 += x1[i];
    m02 += x2[i];
    m03 += x3[i];
  }
  double m11 = 0, m12 = 0, m13 = 0, m22 = 0, m23 = 0, m33 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    m11 += x1[i] * x1[i];
    m12 += x1[i] * x2[i];
    m13 += x1[i] * x3[i];
    m22 += x2[i] * x2[i];
    m23 += x2[i] * x3[i];
    m33 += x3[i] * x3[i];
  }
  // FitColumns picks these by position when it builds its matrix, and SumsWide writes the same
  // order; the three have to change together.
  const double sums[13] = {r0, r1, r2, r3, m01, m02, m03, m11, m12, m13, m22, m23, m33};
  std::copy(sums, sums + 13, out);
}

// Squares the residuals point by point. Deriving the result from the normal equations' sums would
// subtract nearly equal numbers and lose the digits that tell two good fits apart.
double RssScalar(const double* logs, double mean, const double* x1, const double* x2, const double* x3, std::size_t n,
                 const double beta[4]) {
  double rss = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double e = logs[i] - mean - (beta[0] + beta[1] * x1[i] + beta[2] * x2[i] + beta[3] * x3[i]);
    rss += e * e;
  }
  return rss;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The dispatching functions below test this macro, so builds without it contain the scalar path
// alone.
#define VANTELO_LPPL_WIDE 1
// Four points at a time, built for AVX2 with FMA alone (one build, so every processor that runs
// it gets the same bits); the caller checks the processor first.
#define LPPL_WIDE __attribute__((target("avx2,fma")))
// The helpers carry the same target as their callers, which inlining needs; inlined, they also
// pass no vectors through a call.
#define LPPL_WIDE_INLINE __attribute__((target("avx2,fma"), always_inline)) inline
using V4 = double __attribute__((vector_size(32)));
using I4 = std::int64_t __attribute__((vector_size(32)));   // comparison masks: -1 or 0
using U4 = std::uint64_t __attribute__((vector_size(32)));  // bits
// 32 bytes hold four doubles; masks, part blocks and the final additions all rely on this count.
constexpr std::size_t kLanes = 4;

// Added and taken away again, it rounds to an integer that the low bits of the sum hold.
constexpr double kRound = 0x1.8p52;
// The bit pattern of kRound itself. For a small integer k, negative ones included, the double
// kRound + k has the bits kRoundBits + k, which turns a double into an integer and back by adding
// or subtracting.
constexpr std::uint64_t kRoundBits = 0x4338000000000000ull;
// ln 2 and pi / 2 in parts with trailing zero bits, so that k times a leading part is exact.
constexpr double kLn2Hi = 6.93147180369123816490e-01, kLn2Lo = 1.90821492927058770002e-10;
// Subtracting k * pi / 2 in three steps keeps the digits that cancel when x lies close to a
// multiple of pi / 2.
constexpr double kPio2_1 = 1.57079632673412561417e+00, kPio2_2 = 6.07710050630396597660e-11,
                 kPio2_3 = 2.02226624871116645580e-21;

// Copying the bytes asks for no alignment of p, so a column may start anywhere in a shared buffer.
LPPL_WIDE_INLINE V4 Load(const double* p) {
  V4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
// The first m values, zeros after them.
LPPL_WIDE_INLINE V4 LoadPart(const double* p, std::size_t m) {
  if (m == kLanes) return Load(p);
  double b[kLanes] = {};
  std::copy(p, p + m, b);
  return Load(b);
}
// Writes exactly m values, so the last block does not run past the end of the output or into the
// column behind it.
LPPL_WIDE_INLINE void Store(double* p, V4 v, std::size_t m) {
  if (m == kLanes) {
    std::memcpy(p, &v, sizeof v);
  } else {
    double b[kLanes];
    std::memcpy(b, &v, sizeof v);
    std::copy(b, b + m, p);
  }
}
// The mask instruction gathers the sign bit of each lane; a true lane is -1, so four true lanes
// give binary 1111, which is 15.
LPPL_WIDE_INLINE bool All(I4 m) { return _mm256_movemask_pd(reinterpret_cast<__m256d>(m)) == 15; }
LPPL_WIDE_INLINE V4 Abs(V4 v) { return reinterpret_cast<V4>(reinterpret_cast<U4>(v) & 0x7FFFFFFFFFFFFFFFull); }
// Lanes from m on zero.
LPPL_WIDE_INLINE V4 Head(V4 v, std::size_t m) {
  if (m == kLanes) return v;
  const I4 lane = {0, 1, 2, 3};
  return lane < static_cast<std::int64_t>(m) ? v : V4{};
}
// The order of the additions is fixed by the brackets, which keeps the rounding the same from run
// to run.
LPPL_WIDE_INLINE double Total(V4 v) { return (v[0] + v[1]) + (v[2] + v[3]); }

// ln x for positive, normal, finite x: the reduction to [sqrt(1/2), sqrt(2)) and the polynomial
// in s = f / (2 + f) of the freely distributable maths library; within an ulp.
LPPL_WIDE_INLINE V4 Log(V4 x) {
  // Example: 12 = 1.5 * 2^3. As 1.5 is above sqrt 2, m becomes 0.75 and the exponent goes up to 4,
  // so the result is 4 ln 2 + ln 0.75 = 2.7726 - 0.2877 = 2.4849.
  const U4 bits = reinterpret_cast<U4>(x);
  V4 m = reinterpret_cast<V4>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  const I4 big = m > std::numbers::sqrt2;
  m = big ? m * 0.5 : m;
  // A true lane of big is -1, so subtracting it adds one to the exponent.
  const U4 e = (bits >> 52) - reinterpret_cast<U4>(big);  // biased; one up where m was halved
  // Integer to double without a conversion instruction: the biased exponent is placed in the low
  // bits of kRound, then kRound and the bias 1023 are taken off together, exactly.
  const V4 k = reinterpret_cast<V4>(e + kRoundBits) - (kRound + 1023.0);
  const V4 f = m - 1.0;
  const V4 s = f / (2.0 + f);
  const V4 z = s * s;
  const V4 r = z * (6.666666666666735130e-01 +
                    z * (3.999999999940941908e-01 +
                         z * (2.857142874366239149e-01 +
                              z * (2.222219843214978396e-01 +
                                   z * (1.818357216161805012e-01 +
                                        z * (1.531383769920937332e-01 + z * 1.479819860511658591e-01))))));
  const V4 hfsq = 0.5 * f * f;
  // The large exact term k * kLn2Hi comes in last; the small corrections are added up first, so
  // they are not lost in its rounding.
  return k * kLn2Hi - ((hfsq - (s * (hfsq + r) + k * kLn2Lo)) - f);
}

// e^y for |y| <= 700: y = k ln 2 + r with |r| <= ln 2 / 2, e^r by its series to the 13th power
// (the rest is below 1e-17), times 2^k.
LPPL_WIDE_INLINE V4 Exp(V4 y) {
  // Example: y = 10 gives 14.43, so k = 14 and r = 10 - 9.7041 = 0.2959; e^r = 1.3444 times 2^14 =
  // 16384 is about 22026.5.
  const V4 t = y * std::numbers::log2e + kRound;
  const V4 k = t - kRound;
  const V4 r = (y - k * kLn2Hi) - k * kLn2Lo;
  V4 p = r * (1.0 / 6227020800.0) + 1.0 / 479001600.0;
  p = p * r + 1.0 / 39916800.0;
  p = p * r + 1.0 / 3628800.0;
  p = p * r + 1.0 / 362880.0;
  p = p * r + 1.0 / 40320.0;
  p = p * r + 1.0 / 5040.0;
  p = p * r + 1.0 / 720.0;
  p = p * r + 1.0 / 120.0;
  p = p * r + 1.0 / 24.0;
  p = p * r + 1.0 / 6.0;
  p = p * r + 0.5;
  p = p * r + 1.0;
  p = p * r + 1.0;
  // Builds 2^k directly as exponent bits. With |y| <= 700, k stays within -1010..1010 and the
  // biased exponent within 13..2033, clear of the codes for zero and infinity; beyond that range
  // the shift would give nonsense.
  const U4 scale = (reinterpret_cast<U4>(t) - kRoundBits + 1023) << 52;
  return p * reinterpret_cast<V4>(scale);
}

// sin and cos of x for |x| <= 1e5: x = k pi / 2 + r with |r| <= pi / 4, the library's kernels on
// r, swapped and signed by the quadrant k mod 4.
LPPL_WIDE_INLINE void SinCos(V4 x, V4& sine, V4& cosine) {
  // Example: x = 2 gives 1.27, so k = 1 and r = 2 - 1.5708 = 0.4292. The odd quadrant swaps the
  // two: sin 2 = cos r = 0.909 and cos 2 = -sin r = -0.416.
  const V4 t = x * (2.0 / std::numbers::pi) + kRound;
  // The low two bits of kRoundBits are zero, so the low two bits of q are k mod 4, for negative k
  // too.
  const U4 q = reinterpret_cast<U4>(t);
  const V4 k = t - kRound;
  const V4 r = ((x - k * kPio2_1) - k * kPio2_2) - k * kPio2_3;
  const V4 z = r * r;
  const V4 ps = 8.33333333332248946124e-03 +
                z * (-1.98412698298579493134e-04 +
                     z * (2.75573137070700676789e-06 + z * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10)));
  const V4 sr = r + z * r * (-1.66666666666666324348e-01 + z * ps);
  const V4 pc = z * (4.16666666666666019037e-02 +
                     z * (-1.38888888888741095749e-03 +
                          z * (2.48015872894767294178e-05 +
                               z * (-2.75573143513906633035e-07 +
                                    z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11)))));
  const V4 hz = 0.5 * z;
  const V4 one = 1.0 - hz;
  // The bracket recovers what was rounded off when 1 - hz was formed and adds it back with the
  // small terms.
  const V4 cr = one + (((1.0 - one) - hz) + z * pc);
  const I4 swap = reinterpret_cast<I4>(q & 1) != 0;
  const V4 s = swap ? cr : sr, c = swap ? sr : cr;
  // Moves bit 1 of the quadrant to bit 63, the sign: the sine is negative in quadrants 2 and 3,
  // the cosine, through q + 1, in 1 and 2.
  sine = reinterpret_cast<V4>(reinterpret_cast<U4>(s) ^ ((q & 2) << 62));
  cosine = reinterpret_cast<V4>(reinterpret_cast<U4>(c) ^ (((q + 1) & 2) << 62));
}

// The distances of a block of m dates (a part block repeats its last date: a zero would fail
// the test), or false when one is not above 0 (NaN neither).
LPPL_WIDE_INLINE bool Distances(const double* dates, std::size_t m, double tc, double sign, V4& d) {
  V4 t = LoadPart(dates, m);
  for (std::size_t j = m; j < kLanes; ++j) t[j] = dates[m - 1];
  // With sign -1 this becomes t - tc, the anti-bubble's distance.
  d = (tc - t) * sign;
  return All(d > 0.0);
}

// The blocks' functions, lanes outside the vector kernels' ranges by the C library: ln d for
// normal, finite d; e^y for |y| <= 700; sin and cos for |a| <= 1e5.
LPPL_WIDE_INLINE V4 LogBlock(V4 d) {
  V4 l = Log(d);
  // Log reads exponent and fraction straight from the bits, which is wrong for subnormal numbers
  // and infinity. One such lane sends the whole block to the C library.
  if (!All((d >= std::numeric_limits<double>::min()) & (d <= std::numeric_limits<double>::max())))
    for (std::size_t j = 0; j < kLanes; ++j) l[j] = std::log(d[j]);
  return l;
}

LPPL_WIDE_INLINE V4 ExpBlock(V4 y) {
  V4 p = Exp(y);
  // Outside the range the C library gives the proper overflow to infinity or underflow towards 0.
  // A NaN fails the comparison and takes this way too.
  if (!All(Abs(y) <= 700.0))
    for (std::size_t j = 0; j < kLanes; ++j) p[j] = std::exp(y[j]);
  return p;
}

LPPL_WIDE_INLINE void SinCosBlock(V4 a, V4& s, V4& c) {
  SinCos(a, s, c);
  // For larger angles k grows and the three-part reduction loses accuracy, so the C library does
  // its own.
  if (!All(Abs(a) <= 1e5))
    for (std::size_t j = 0; j < kLanes; ++j) s[j] = std::sin(a[j]), c[j] = std::cos(a[j]);
}

LPPL_WIDE bool LogsWide(const double* dates, std::size_t n, double tc, double sign, double* ld) {
  for (std::size_t i = 0; i < n; i += kLanes) {
    // The last block may be short: n = 10 runs as 4, 4 and 2.
    const std::size_t m = std::min(kLanes, n - i);
    V4 d;
    if (!Distances(dates + i, m, tc, sign, d)) return false;
    Store(ld + i, LogBlock(d), m);
  }
  return true;
}

LPPL_WIDE void PowersWide(const double* ld, std::size_t n, double z, double* out) {
  for (std::size_t i = 0; i < n; i += kLanes) {
    const std::size_t m = std::min(kLanes, n - i);
    // In a short block the unused lanes compute e^0 = 1, which Store leaves out.
    Store(out + i, ExpBlock(LoadPart(ld + i, m) * z), m);
  }
}

LPPL_WIDE void CosSinsWide(const double* ld, std::size_t n, double w, double* c, double* s) {
  for (std::size_t i = 0; i < n; i += kLanes) {
    const std::size_t m = std::min(kLanes, n - i);
    V4 sv, cv;
    SinCosBlock(LoadPart(ld + i, m) * w, sv, cv);
    Store(c + i, cv, m);
    Store(s + i, sv, m);
  }
}

// One logarithm per block feeds both the power and the angle; as in the scalar version, false
// leaves the columns partly written.
LPPL_WIDE bool ColumnsWide(const double* dates, std::size_t n, double tc, double sign, double z, double w, double* x1,
                           double* x2, double* x3) {
  for (std::size_t i = 0; i < n; i += kLanes) {
    const std::size_t m = std::min(kLanes, n - i);
    V4 d;
    if (!Distances(dates + i, m, tc, sign, d)) return false;
    const V4 ld = LogBlock(d);
    const V4 p = ExpBlock(ld * z);
    V4 s, c;
    SinCosBlock(ld * w, s, c);
    Store(x1 + i, p, m);
    Store(x2 + i, p * c, m);
    Store(x3 + i, p * s, m);
  }
  return true;
}

// The sums of SumsScalar, each in four lanes added up at the end.
LPPL_WIDE void SumsWide(const double* logs, double mean, const double* x1, const double* x2, const double* x3,
                        std::size_t n, double out[13]) {
  V4 r0{}, r1{}, r2{}, r3{}, m01{}, m02{}, m03{}, m11{}, m12{}, m13{}, m22{}, m23{}, m33{};
  for (std::size_t i = 0; i < n; i += kLanes) {
    const std::size_t m = std::min(kLanes, n - i);
    const V4 a = LoadPart(x1 + i, m), b = LoadPart(x2 + i, m), c = LoadPart(x3 + i, m);
    // The padding zeros turn into -mean by the subtraction and have to be cleared again: with mean
    // 5 and two unused lanes, r0 would be off by -10. The padded columns are 0 and add nothing to
    // the other sums.
    const V4 y = Head(LoadPart(logs + i, m) - mean, m);
    r0 += y, r1 += a * y, r2 += b * y, r3 += c * y;
    m01 += a, m02 += b, m03 += c;
    m11 += a * a, m12 += a * b, m13 += a * c, m22 += b * b, m23 += b * c, m33 += c * c;
  }
  const V4 sums[13] = {r0, r1, r2, r3, m01, m02, m03, m11, m12, m13, m22, m23, m33};
  for (int k = 0; k < 13; ++k) out[k] = Total(sums[k]);
}

LPPL_WIDE double RssWide(const double* logs, double mean, const double* x1, const double* x2, const double* x3,
                         std::size_t n, const double beta[4]) {
  V4 rss{};
  for (std::size_t i = 0; i < n; i += kLanes) {
    const std::size_t m = std::min(kLanes, n - i);
    // Unused lanes would hold -mean - beta[0], since the constant term does not vanish with the
    // columns, so they are cleared before squaring.
    const V4 e = Head((LoadPart(logs + i, m) - mean) - (beta[0] + beta[1] * LoadPart(x1 + i, m) +
                                                         beta[2] * LoadPart(x2 + i, m) + beta[3] * LoadPart(x3 + i, m)),
                      m);
    rss += e * e;
  }
  return Total(rss);
}
#undef LPPL_WIDE
#undef LPPL_WIDE_INLINE
#endif

// Both conditions are needed: the caller may ask for the scalar path, and the wide functions would
// stop with an illegal instruction on a processor without AVX2 and FMA.
bool Wide(Maths maths) { return maths == Maths::Best && WideMaths(); }

void Sums(const double* logs, double mean, const double* x1, const double* x2, const double* x3, std::size_t n,
          double out[13], Maths maths) {
#ifdef VANTELO_LPPL_WIDE
  if (Wide(maths)) return SumsWide(logs, mean, x1, x2, x3, n, out);
#endif
  SumsScalar(logs, mean, x1, x2, x3, n, out);
}

double Rss(const double* logs, double mean, const double* x1, const double* x2, const double* x3, std::size_t n,
           const double beta[4], Maths maths) {
#ifdef VANTELO_LPPL_WIDE
  if (Wide(maths)) return RssWide(logs, mean, x1, x2, x3, n, beta);
#endif
  return RssScalar(logs, mean, x1, x2, x3, n, beta);
}

}  // namespace

bool WideMaths() {
#ifdef VANTELO_LPPL_WIDE
  // The processor is asked once, at the first call; later calls read the stored answer.
  static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return wide;
#else
  return false;
#endif
}

// ld needs room for n values. False means that some date is not strictly on the right side of tc;
// ld is then only partly filled.
bool Logs(const double* dates, std::size_t n, double tc, double sign, double* ld, Maths maths) {
#ifdef VANTELO_LPPL_WIDE
  if (Wide(maths)) return LogsWide(dates, n, tc, sign, ld);
#endif
  return LogsScalar(dates, n, tc, sign, ld);
}

void Powers(const double* ld, std::size_t n, double z, double* out, Maths maths) {
#ifdef VANTELO_LPPL_WIDE
  if (Wide(maths)) return PowersWide(ld, n, z, out);
#endif
  PowersScalar(ld, n, z, out);
}

void CosSins(const double* ld, std::size_t n, double w, double* c, double* s, Maths maths) {
#ifdef VANTELO_LPPL_WIDE
  if (Wide(maths)) return CosSinsWide(ld, n, w, c, s);
#endif
  CosSinsScalar(ld, n, w, c, s);
}

// The three outputs need n values each and must not overlap; Profile passes three stretches of one
// buffer.
bool Columns(const double* dates, std::size_t n, double tc, double sign, double z, double w, double* x1, double* x2,
             double* x3, Maths maths) {
#ifdef VANTELO_LPPL_WIDE
  if (Wide(maths)) return ColumnsWide(dates, n, tc, sign, z, w, x1, x2, x3);
#endif
  return ColumnsScalar(dates, n, tc, sign, z, w, x1, x2, x3);
}

}  // namespace lppl
#undef VANTELO_LPPL_WIDE

// --- the solver ------------------------------------------------------------------------------------

SolveLPPL::SolveLPPL(int u, int t) : unit(u), type(t) {}

// The value of the fitted logarithm at t. C and D between them set both amplitude and phase of the
// oscillation, which keeps the model linear in its coefficients.
double SolveLPPL::CalculateLog(double t, double a, double b, double c, double d, double tcv, double zv, double wv,
                               double) const {
  // A type that is neither of the two yields NaN here and fails the next test, as does a date on
  // or beyond the critical time.
  const double dist = type == kBubble ? tcv - t : type == kAntiBubble ? t - tcv : kNaNLPPL;
  if (!(dist > 0)) return kNaNLPPL;
  const double ld = std::log(dist);
  const double dz = std::exp(zv * ld);
  return a + b * dz + c * dz * std::cos(wv * ld) + d * dz * std::sin(wv * ld);
}

double SolveLPPL::CalculateLog(double t) const { return CalculateLog(t, A, B, C, D, tc, z, w, phase); }

// Goes back from the logarithm to the value. No fit, a date on the wrong side of tc and an
// overflowing exponential all come out as kMissing.
double SolveLPPL::Calculate(double t) const {
  if (indeterminate || (type != kBubble && type != kAntiBubble)) return kMissing;
  const double v = std::exp(CalculateLog(t));
  return std::isfinite(v) ? v : kMissing;
}

// Returns the plain sum of squared residuals, neither averaged nor rooted. A single date on the
// wrong side of tcv makes it NaN, which Search uses as its final check.
double SolveLPPL::CalculateRMSerr(double a, double b, double c, double d, double tcv, double zv, double wv,
                                  double ph) const {
  double s = 0;
  for (std::size_t i = 0; i < dates.size(); ++i) {
    const double e = logs[i] - CalculateLog(dates[i], a, b, c, d, tcv, zv, wv, ph);
    s += e * e;
  }
  return s;
}

// Best sum of squares for fixed tc, z and w. With those three held, the model is linear in A to D,
// so the search has at most three dimensions instead of seven. Although const, it writes the
// scratch buffer and the counter, so one solver must not be used from two threads at once.
double SolveLPPL::Profile(double tcv, double zv, double wv, double* abcd) const {
  ++m_evals;
  const std::size_t n = dates.size();
  if (n < 4 || !std::isfinite(tcv) || !std::isfinite(zv) || !std::isfinite(wv)) return kInf;
  // The three columns lie one behind the other, n values each; FitColumns finds them by the same
  // layout.
  m_cols.resize(3 * n);
  double* x1 = m_cols.data();
  if (!lppl::Columns(dates.data(), n, tcv, type == kBubble ? 1.0 : -1.0, zv, wv, x1, x1 + n, x1 + 2 * n, maths))
    return kInf;
  return FitColumns(abcd);
}

// Expects m_cols to hold the columns of the current candidate, from Profile or from the grid loop
// in Search. Infinity means that the system had no usable solution, and abcd is then left
// untouched.
double SolveLPPL::FitColumns(double* abcd) const {
  const std::size_t n = dates.size();
  const double *x1 = m_cols.data(), *x2 = x1 + n, *x3 = x2 + n;
  // The normal equations of the columns 1, x1, x2, x3 against y = ln value - mean.
  double s[13];
  lppl::Sums(logs.data(), mean, x1, x2, x3, n, s, maths);
  double m[4][4] = {{static_cast<double>(n), s[4], s[5], s[6]},
                    {s[4], s[7], s[8], s[9]},
                    {s[5], s[8], s[10], s[11]},
                    {s[6], s[9], s[11], s[12]}};
  double r[4] = {s[0], s[1], s[2], s[3]};
  double beta[4];
  if (!Solve4(m, r, beta)) return kInf;
  const double rss = lppl::Rss(logs.data(), mean, x1, x2, x3, n, beta, maths);
  if (!std::isfinite(rss)) return kInf;
  if (abcd) {
    // The fit was made against ln value - mean, so the mean returns to the constant term; the
    // other coefficients do not depend on it.
    abcd[0] = beta[0] + mean;
    abcd[1] = beta[1];
    abcd[2] = beta[2];
    abcd[3] = beta[3];
  }
  return rss;
}

// Finds z, w and tc within their limits and stores the solution, returning false if there is none.
// Equal limits hold tc fixed and drop it from the search. The caller must have set mean, dates and
// logs.
bool SolveLPPL::Search(double tcLo, double tcHi) {
  m_evals = 0;
  const bool freeTc = tcHi > tcLo;
  const int k = freeTc ? 3 : 2;
  // Maps the unit box to the parameters, so that steps and tolerances mean the same in each
  // direction: u[0] is z, u[1] is w, u[2] is tc and exists only when tc is free.
  auto toParams = [&](const std::vector<double>& u, double& tcv, double& zv, double& wv) {
    zv = kZmin + u[0] * (kZmax - kZmin);
    wv = kWmin + u[1] * (kWmax - kWmin);
    tcv = freeTc ? tcLo + u[2] * (tcHi - tcLo) : tcLo;
  };
  auto eval = [&](const std::vector<double>& u) {
    double tcv, zv, wv;
    toParams(u, tcv, zv, wv);
    return Profile(tcv, zv, wv);
  };
  // Coarse grid over the whole box; the best few cells seed the local searches.
  struct Cell {
    double f;
    std::vector<double> u;
  };
  std::vector<Cell> cells;
  // 6 * 5 * 6 = 180 cells with tc free, 30 with it fixed. The divisors 4.0 and 5.0 below are nz -
  // 1 and nw - 1, so that the grid reaches both ends of each range; they change with these counts.
  const int nt = freeTc ? 6 : 1;
  constexpr int nz = 5, nw = 6;
  // The cells of one tc share ln(distance) at every point, those of one z its power, those of one
  // w its cosine and sine: each is worked out once, the columns of a cell from them.
  const std::size_t n = dates.size();
  const double sign = type == kBubble ? 1.0 : -1.0;
  // cosine and sine hold nw rows of n values, row iw for one w. They are refilled for each tc, as
  // the angles depend on the distances.
  std::vector<double> ld(n), power(n), cosine(nw * n), sine(nw * n);
  for (int it = 0; it < nt; ++it) {
    std::vector<double> u0 = {0.0, 0.0};
    if (freeTc) u0.push_back(it / static_cast<double>(nt - 1));
    double tcv, zv, wv;
    toParams(u0, tcv, zv, wv);
    bool shared = n >= 4 && std::isfinite(tcv) && lppl::Logs(dates.data(), n, tcv, sign, ld.data(), maths);
    for (int iw = 0; shared && iw < nw; ++iw) {
      std::vector<double> u = u0;
      u[1] = iw / 5.0;
      toParams(u, tcv, zv, wv);
      shared = std::isfinite(wv);
      if (shared) lppl::CosSins(ld.data(), n, wv, &cosine[iw * n], &sine[iw * n], maths);
    }
    for (int iz = 0; iz < nz; ++iz) {
      std::vector<double> u = u0;
      u[0] = iz / 4.0;
      toParams(u, tcv, zv, wv);
      const bool zShared = shared && std::isfinite(zv);
      if (zShared) lppl::Powers(ld.data(), n, zv, power.data(), maths);
      for (int iw = 0; iw < nw; ++iw) {
        u[1] = iw / 5.0;
        double f;
        if (zShared) {
          // This path does not go through Profile, so the evaluation is counted here.
          ++m_evals;
          m_cols.resize(3 * n);
          double *x1 = m_cols.data(), *x2 = x1 + n, *x3 = x2 + n;
          const double *c = &cosine[iw * n], *sn = &sine[iw * n];
          for (std::size_t i = 0; i < n; ++i) {
            x1[i] = power[i];
            x2[i] = power[i] * c[i];
            x3[i] = power[i] * sn[i];
          }
          f = FitColumns();
        } else {
          f = eval(u);  // as any other candidate: no solution
        }
        // Cells without a solution are dropped, which also leaves only finite keys for the sort.
        if (std::isfinite(f)) cells.push_back({f, u});
      }
    }
  }
  if (cells.empty()) return false;
  std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.f < b.f; });
  std::vector<double> bestU;
  double bestF = kInf;
  // Several starts, as the oscillating term gives the surface more than one valley and the best
  // grid cell need not lie in the deepest.
  const std::size_t starts = std::min<std::size_t>(cells.size(), 3);
  for (std::size_t s = 0; s < starts; ++s) {
    // At most 300 rounds with tc free and 200 with it fixed; the restart gets 120 or 80.
    auto [u, f] = NelderMead(eval, cells[s].u, 0.1, 100 * k);
    // A restart from the result with a fresh simplex settles a collapsed one.
    auto [u2, f2] = NelderMead(eval, u, 0.02, 40 * k);
    if (f2 < f) {
      u = u2;
      f = f2;
    }
    if (f < bestF) {
      bestF = f;
      bestU = u;
    }
  }
  if (!std::isfinite(bestF)) return false;
  double tcv, zv, wv;
  toParams(bestU, tcv, zv, wv);
  // The coefficients of the optimum, by QR on the design matrix itself.
  DMatrix x(n, 4);
  // Rebuilds the columns with the same C library formula as CalculateLog, whatever maths the
  // search used. Working on the matrix itself avoids the normal equations, which square its
  // condition number.
  for (std::size_t i = 0; i < n; ++i) {
    const double dist = type == kBubble ? tcv - dates[i] : dates[i] - tcv;
    const double ld = std::log(dist);
    const double dz = std::exp(zv * ld);
    x(i, 0) = 1.0;
    x(i, 1) = dz;
    x(i, 2) = dz * std::cos(wv * ld);
    x(i, 3) = dz * std::sin(wv * ld);
  }
  std::vector<double> beta;
  double abcd[4];
  // If QR finds no solution, the normal equations that ranked this candidate supply the
  // coefficients.
  if (DMatrixLeastSquares(x, logs.data(), beta)) {
    std::copy(beta.begin(), beta.end(), abcd);
  } else if (!std::isfinite(Profile(tcv, zv, wv, abcd))) {
    return false;
  }
  // Up to this point a failed search has left the parameters as the caller set them.
  A = abcd[0];
  B = abcd[1];
  C = abcd[2];
  D = abcd[3];
  tc = tcv;
  z = zv;
  w = wv;
  return std::isfinite(CalculateRMSerr(A, B, C, D, tc, z, w, phase));
}

// The values set first are placeholders that stay visible when no fit is found; a successful
// Search overwrites z, w and tc. indeterminate was set to 1 by the caller and is cleared only on
// success.
void SolveLPPL::RecalcDSetPUnitsBubble(int) {
  w = 8.36;
  z = 0.33;
  phase = std::numbers::pi;
  R = kNaNLPPL;
  mean = 0;
  const std::size_t n = dates.size();
  if (n < kMinPoints) return;
  for (double v : logs) mean += v;
  mean /= static_cast<double>(n);
  // The critical time lies after the data: from the day after the last point to the end of the
  // projection (which may be that day).
  const double last = dates.back();
  // Relies on the last date being the latest. One day of distance keeps d at 1 or more, so ln d
  // does not run off to minus infinity at the last point. If the last point is day 45000 and
  // extEnd is too, both limits become 45001 and tc is held there.
  const double tcLo = last + 1.0;
  const double tcHi = std::max(extEnd, tcLo);
  tc = 0.5 * (end + extEnd);
  if (Search(tcLo, tcHi)) indeterminate = 0;
}

void SolveLPPL::RecalcDSetPUnitsAntiBubble(int) {
  const std::size_t n = dates.size();
  if (n < kMinPoints) return;
  w = 6.36;
  z = 0.33;
  phase = std::numbers::pi;
  // The critical time is fixed one day before the range, so the search covers z and w alone.
  tc = start - 1.0;
  mean = 0;
  R = kNaNLPPL;
  for (double v : logs) mean += v;
  mean /= static_cast<double>(n);
  // A first point at or before tc would have no positive distance, and no candidate could be
  // solved.
  if (!(dates.front() > tc)) return;
  if (Search(tc, tc)) indeterminate = 0;
}

// Entry point for one unit. dates and logs must be filled, with logs already holding natural
// logarithms. The goodness of fit comes last, as it evaluates the curve with the parameters just
// found.
void SolveLPPL::RecalcDSetPUnits(int u, double s, double e, double x) {
  start = s;
  end = e;
  extEnd = x;
  indeterminate = 1;
  if (type == kBubble)
    RecalcDSetPUnitsBubble(u);
  else if (type == kAntiBubble)
    RecalcDSetPUnitsAntiBubble(u);
  RecalcGoodnessOFit();
}

// 1 - RSS / TSS on the logarithms, not on the values: TSS = 2.0 and RSS = 0.1 give 0.95. Stays NaN
// without points, for flat values, or when the curve is undefined at some date.
double SolveLPPL::RecalcGoodnessOFit() {
  R = kNaNLPPL;
  const std::size_t n = dates.size();
  if (n == 0) return R;
  double m = 0;
  for (double v : logs) m += v;
  m /= static_cast<double>(n);
  double tss = 0, rss = 0;
  for (std::size_t i = 0; i < n; ++i) {
    tss += (logs[i] - m) * (logs[i] - m);
    const double e = logs[i] - CalculateLog(dates[i]);
    rss += e * e;
  }
  // A spread at rounding level is no spread: flat values have no goodness of fit.
  if (tss > 1e-24 * static_cast<double>(n) * std::max(1.0, m * m) && std::isfinite(rss)) R = 1.0 - rss / tss;
  return R;
}

// Names are matched without regard to case, and unknown ones give "?". R is hidden without a valid
// fit, while w, z and Tc then show the values set before the search.
std::wstring SolveLPPL::EncodeParameter(const wchar_t* name) const {
  if (!name) return L"?";
  if (plat::iequals(name, L"w")) return std::isfinite(w) ? plat::wformat(L"%.3f", w) : L"?";
  if (plat::iequals(name, L"z")) return std::isfinite(z) ? plat::wformat(L"%.2f", z) : L"?";
  if (plat::iequals(name, L"Tc")) return dcurve::FormatDate(tc);
  if (plat::iequals(name, L"R")) return indeterminate || !std::isfinite(R) ? L"?" : plat::wformat(L"%.3f", R);
  return L"?";
}

// --- the curves ------------------------------------------------------------------------------------

GraphDCurveLPPL::GraphDCurveLPPL(const wchar_t* dcurveTag, const wchar_t* tag, int bubbleType)
    : GraphDCurve(dcurveTag, tag), m_bubbleType(bubbleType) {}

GraphDCurveLPPL::~GraphDCurveLPPL() = default;

GraphDCurveBubble::GraphDCurveBubble(const wchar_t* dcurveTag, const wchar_t* tag)
    : GraphDCurveLPPL(dcurveTag, tag, SolveLPPL::kBubble) {
  // The same text that RefSet returns for this type and that PasteGridProps lists; they have to
  // stay in step.
  m_type = L"LPPL-SpecBubble";
}

GraphDCurveAntiBubble::GraphDCurveAntiBubble(const wchar_t* dcurveTag, const wchar_t* tag)
    : GraphDCurveLPPL(dcurveTag, tag, SolveLPPL::kAntiBubble) {
  m_type = L"LPPL-AntiBubble";
}

const wchar_t* GraphDCurveLPPL::Attribute() const {
  return m_bubbleType == SolveLPPL::kAntiBubble ? L"$DCurveANTIBUBBLE" : L"$DCurveLPPL";
}

const wchar_t* GraphDCurveLPPL::RefSet() const {
  return m_bubbleType == SolveLPPL::kAntiBubble ? L"LPPL-AntiBubble" : L"LPPL-SpecBubble";
}

// 3 and 5 fill the gaps left by the linear, polynomial and exponential curves, which return 1, 2
// and 4.
int GraphDCurveLPPL::ContextPopupIndex() const {
  return m_bubbleType == SolveLPPL::kBubble ? 3 : m_bubbleType == SolveLPPL::kAntiBubble ? 5 : 0;
}

// Null for a unit outside 1..5 and for one whose solver has not been created yet; callers have to
// test for it.
const SolveLPPL* GraphDCurveLPPL::Solver(int unit) const {
  return unit >= 1 && unit <= 5 ? m_solvers[static_cast<std::size_t>(unit)].get() : nullptr;
}

void GraphDCurveLPPL::CreateGridProps(GraphObject* parent, QevmsgField& node) {
  // Comes first, as the base class then works on m_nodeItem.
  DeclareCurveItem(node, Attribute(), false);
  GraphDCurve::CreateGridProps(parent, m_nodeItem);
  TakeSnapshot();
  CreateGridProps_DCurveRefURLs(parent, RefSet());
}

void GraphDCurveLPPL::PasteGridProps(QevmsgField& tree, int flags) {
  // Both type names are passed whichever type this curve has.
  if (PasteAccepted(tree, {L"LPPL-SpecBubble", L"LPPL-AntiBubble"})) GraphDCurve::PasteGridProps(tree, flags);
}

void GraphDCurveLPPL::RecalcDSetPUnits(int u) {
  if (u < 1 || u > 5) return;
  SetFlag(u, 0);
  auto& solver = m_solvers[static_cast<std::size_t>(u)];
  // The solver is created on the first calculation of the unit and kept, so later ones reuse its
  // buffers.
  if (!solver) solver = std::make_unique<SolveLPPL>(u, m_bubbleType);
  if (!GatherPoints(u, solver->dates, solver->logs, true)) return;
  // GatherPoints delivers plain values in logs; they become logarithms in place before the solver
  // reads them.
  for (double& v : solver->logs) v = std::log(v);
  // The curve's two dates may be in either order, so the solver is given the smaller one as the
  // start.
  if (m_bubbleType == SolveLPPL::kBubble || m_bubbleType == SolveLPPL::kAntiBubble)
    solver->RecalcDSetPUnits(u, std::min(m_start, m_end), std::max(m_start, m_end), m_extEnd);
}

// Without a solver the result is 0.0, whereas a solver without a valid fit returns kMissing.
double GraphDCurveLPPL::Calculate(int unit, double date) {
  const SolveLPPL* s = Solver(unit);
  return s ? s->Calculate(date) : 0.0;
}

int GraphDCurveLPPL::IsIndeterminate(int unit) {
  // A unit below 1 stands for the period units currently in use.
  if (unit < 1) unit = PeriodUnits();
  const SolveLPPL* s = Solver(unit);
  if (!s || s->indeterminate) return 1;
  return UnitFlag(unit);
}

void GraphDCurveLPPL::BuildPage(dcurve::PageSink& sink, void* parent) {
  if (m_bubbleType != SolveLPPL::kBubble && m_bubbleType != SolveLPPL::kAntiBubble) return;
  const bool bubble = m_bubbleType == SolveLPPL::kBubble;
  sink.Combo(bubble ? L"Sornettes LPPL Spec-Bubble Curve" : L"Sornettes LPPL Anti-Bubble Curve");
  void* refs = sink.Heading(parent, L"External LPPL web references",
                            bubble ? L"Sornettes LPPL Spec-Bubble Regression Curve, external web reference URL's"
                                   : L"Sornettes LPPL Anti-Bubble Regression Curve, external web reference URL's");
  sink.RefURLs(refs, this, RefSet());
  void* g = sink.Heading(parent, L"Calculations",
                         bubble ? L"Fitted LPPL Spec-Bubble curve, least squares regression parameters"
                                : L"Fitted LPPL Anti-Bubble curve, least squares regression parameters");
  const int u = PeriodUnits();
  // The parameter rows appear only once the unit has a solver; the headings and the cosmetics are
  // shown regardless.
  if (const SolveLPPL* s = Solver(u)) {
    sink.Row(g, GetPUnits_s(u), bubble ? L"Bubble curve units" : L"Anti-Bubble curve units",
             bubble ? L"Period units used to calculate LPPL Spec-Bubble regression curve"
                    : L"Period units used to calculate LPPL Anti-Bubble regression curve");
    // The limits in the z and w texts are written out by hand, while the search takes its own from
    // kZmin, kZmax, kWmin and kWmax; a change there has to be repeated here.
    sink.Row(g, s->EncodeParameter(L"z"), L"Exponential Growth",
             bubble ? L"LPPL curve exponential growth factor, range limited 0.1 <= z <= 0.9"
                    : L"Exponential growth factor, range limited 0.1 <= z <= 0.9");
    sink.Row(g, s->EncodeParameter(L"w"), L"Oscillations Amplitude",
             bubble ? L"LPPL curve oscillations amplitude factor, range limited 5.0 <= w <= 15.0"
                    : L"Oscillations amplitude factor, range limited 5.0 <= w <= 15.0");
    sink.Row(g, s->EncodeParameter(L"Tc"), L"Critical Time",
             bubble ? L"Critical time right limit <= Tc <= extension limit"
                    : L"Critical time right limit <= Tc <= extensionlimit");
    sink.Row(g, s->EncodeParameter(L"R"), L"Goodness of Fit", L"Goodness of fit calculated using 1.0 - RSS / TSS");
  }
  PageCosmetics(sink, parent);
}

GraphDCurve::CosmeticTexts GraphDCurveLPPL::Cosmetics() const {
  // Only the anti-bubble supplies a text for the edit limit's pen; the bubble passes null in its
  // place.
  if (m_bubbleType == SolveLPPL::kAntiBubble)
    return {L"LPPL Anti-Bubble, regression display cosmetics",
            L"Pen used to draw the fitted LPPL Anti-Bubble regression curve",
            L"Pen used to draw the extended LPPL Anti-Bubble regression curve", L"Pen used to draw the active edit curve limit"};
  return {L"LPPL-Bubble curve, regression display cosmetics", L"Pen used to draw the fitted LPPL Spec-Bubble regression curve",
          L"Pen used to draw the extended fitted LPPL Spec-Bubble regression curve", nullptr};
}
