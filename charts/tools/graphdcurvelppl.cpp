#include "charts/tools/graphdcurvelppl.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "charts/model/graphcontainers.h"
#include "charts/model/graphdset.h"
#include "charts/model/graphformat.h"
#include "charts/tools/dmatrix.h"
#include "platform/text.h"

using namespace dcurve;

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaNLPPL = std::numeric_limits<double>::quiet_NaN();

// Solves the 4 x 4 system m beta = r by elimination with the largest pivot of each column, after
// scaling the columns to unit diagonal. False when a pivot vanishes against the scale.
bool Solve4(double m[4][4], double r[4], double beta[4]) {
  double s[4];
  for (int i = 0; i < 4; ++i) {
    if (!(m[i][i] > 0) || !std::isfinite(m[i][i])) return false;
    s[i] = 1.0 / std::sqrt(m[i][i]);
  }
  double a[4][5];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) a[i][j] = m[i][j] * s[i] * s[j];
    a[i][4] = r[i] * s[i];
  }
  for (int c = 0; c < 4; ++c) {
    int p = c;
    for (int k = c + 1; k < 4; ++k)
      if (std::fabs(a[k][c]) > std::fabs(a[p][c])) p = k;
    if (!(std::fabs(a[p][c]) > 1e-13)) return false;
    if (p != c)
      for (int j = 0; j < 5; ++j) std::swap(a[c][j], a[p][j]);
    for (int k = c + 1; k < 4; ++k) {
      const double f = a[k][c] / a[c][c];
      for (int j = c; j < 5; ++j) a[k][j] -= f * a[c][j];
    }
  }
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
  const int k = static_cast<int>(x0.size());
  auto clampv = [](std::vector<double>& v) {
    for (double& e : v) e = std::clamp(e, 0.0, 1.0);
  };
  std::vector<std::vector<double>> x(static_cast<std::size_t>(k + 1), x0);
  for (int i = 0; i < k; ++i) {
    auto& v = x[static_cast<std::size_t>(i + 1)];
    v[static_cast<std::size_t>(i)] += (x0[static_cast<std::size_t>(i)] + step <= 1.0) ? step : -step;
    clampv(v);
  }
  std::vector<double> f(static_cast<std::size_t>(k + 1));
  for (int i = 0; i <= k; ++i) f[static_cast<std::size_t>(i)] = eval(x[static_cast<std::size_t>(i)]);
  std::vector<int> order(static_cast<std::size_t>(k + 1));
  for (int it = 0; it < maxIter; ++it) {
    for (int i = 0; i <= k; ++i) order[static_cast<std::size_t>(i)] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return f[static_cast<std::size_t>(a)] < f[static_cast<std::size_t>(b)]; });
    const auto best = static_cast<std::size_t>(order.front()), worst = static_cast<std::size_t>(order.back()),
               second = static_cast<std::size_t>(order[static_cast<std::size_t>(k - 1)]);
    double size = 0;
    for (int i = 0; i <= k; ++i)
      for (int j = 0; j < k; ++j)
        size = std::max(size, std::fabs(x[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] - x[best][static_cast<std::size_t>(j)]));
    // Converged: the simplex is below a millionth of the box, or flat and below a thousandth.
    if (size < 1e-6 || (std::isfinite(f[worst]) && f[worst] - f[best] <= 1e-11 * std::fabs(f[best]) && size < 1e-3)) break;
    std::vector<double> c(static_cast<std::size_t>(k), 0.0);
    for (int i = 0; i <= k; ++i)
      if (static_cast<std::size_t>(i) != worst)
        for (int j = 0; j < k; ++j) c[static_cast<std::size_t>(j)] += x[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] / k;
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
      if (fe < fr) {
        x[worst] = xe;
        f[worst] = fe;
      } else {
        x[worst] = xr;
        f[worst] = fr;
      }
      continue;
    }
    if (fr < f[second]) {
      x[worst] = xr;
      f[worst] = fr;
      continue;
    }
    std::vector<double> xc = fr < f[worst] ? along(-0.5) : along(0.5);
    const double fc = eval(xc);
    if (fc < std::min(fr, f[worst])) {
      x[worst] = xc;
      f[worst] = fc;
      continue;
    }
    for (int i = 0; i <= k; ++i) {
      if (static_cast<std::size_t>(i) == best) continue;
      auto& v = x[static_cast<std::size_t>(i)];
      for (int j = 0; j < k; ++j) v[static_cast<std::size_t>(j)] = x[best][static_cast<std::size_t>(j)] + 0.5 * (v[static_cast<std::size_t>(j)] - x[best][static_cast<std::size_t>(j)]);
      f[static_cast<std::size_t>(i)] = eval(v);
    }
  }
  std::size_t b = 0;
  for (std::size_t i = 1; i < f.size(); ++i)
    if (f[i] < f[b]) b = i;
  return {x[b], f[b]};
}
}  // namespace

// --- the solver ------------------------------------------------------------------------------------

SolveLPPL::SolveLPPL(int u, int t) : unit(u), type(t) {}

double SolveLPPL::CalculateLog(double t, double a, double b, double c, double d, double tcv, double zv, double wv,
                               double) const {
  const double dist = type == kBubble ? tcv - t : type == kAntiBubble ? t - tcv : kNaNLPPL;
  if (!(dist > 0)) return kNaNLPPL;
  const double ld = std::log(dist);
  const double dz = std::exp(zv * ld);
  return a + b * dz + c * dz * std::cos(wv * ld) + d * dz * std::sin(wv * ld);
}

double SolveLPPL::CalculateLog(double t) const { return CalculateLog(t, A, B, C, D, tc, z, w, phase); }

double SolveLPPL::Calculate(double t) const {
  if (indeterminate || (type != kBubble && type != kAntiBubble)) return kMissing;
  const double v = std::exp(CalculateLog(t));
  return std::isfinite(v) ? v : kMissing;
}

double SolveLPPL::CalculateRMSerr(double a, double b, double c, double d, double tcv, double zv, double wv,
                                  double ph) const {
  double s = 0;
  for (std::size_t i = 0; i < dates.size(); ++i) {
    const double e = logs[i] - CalculateLog(dates[i], a, b, c, d, tcv, zv, wv, ph);
    s += e * e;
  }
  return s;
}

double SolveLPPL::Profile(double tcv, double zv, double wv, double* abcd) const {
  ++m_evals;
  const std::size_t n = dates.size();
  if (n < 4 || !std::isfinite(tcv) || !std::isfinite(zv) || !std::isfinite(wv)) return kInf;
  m_cols.resize(3 * n);
  // The columns first, the sums after: a loop that calls the maths library keeps no sum in a
  // register across the calls.
  for (std::size_t i = 0; i < n; ++i) {
    const double dist = type == kBubble ? tcv - dates[i] : dates[i] - tcv;
    if (!(dist > 0)) return kInf;
    const double ld = std::log(dist);
    const double dz = std::exp(zv * ld);
    m_cols[3 * i] = dz;
    m_cols[3 * i + 1] = dz * std::cos(wv * ld);
    m_cols[3 * i + 2] = dz * std::sin(wv * ld);
  }
  return FitColumns(abcd);
}

double SolveLPPL::FitColumns(double* abcd) const {
  const std::size_t n = dates.size();
  const double* cols = m_cols.data();
  // The normal equations of the columns 1, x1, x2, x3 against y = ln value - mean, in named
  // sums: sums held in an array went through memory at every point. Two passes, so that each
  // one's sums stay in registers.
  double r0 = 0, r1 = 0, r2 = 0, r3 = 0, m01 = 0, m02 = 0, m03 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double x1 = cols[3 * i], x2 = cols[3 * i + 1], x3 = cols[3 * i + 2];
    const double y = logs[i] - mean;
    r0 += y;
    r1 += x1 * y;
    r2 += x2 * y;
    r3 += x3 * y;
    m01 += x1;
    m02 += x2;
    m03 += x3;
  }
  double m11 = 0, m12 = 0, m13 = 0, m22 = 0, m23 = 0, m33 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double x1 = cols[3 * i], x2 = cols[3 * i + 1], x3 = cols[3 * i + 2];
    m11 += x1 * x1;
    m12 += x1 * x2;
    m13 += x1 * x3;
    m22 += x2 * x2;
    m23 += x2 * x3;
    m33 += x3 * x3;
  }
  double m[4][4] = {{static_cast<double>(n), m01, m02, m03},
                    {m01, m11, m12, m13},
                    {m02, m12, m22, m23},
                    {m03, m13, m23, m33}};
  double r[4] = {r0, r1, r2, r3};
  double beta[4];
  if (!Solve4(m, r, beta)) return kInf;
  double rss = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double e = logs[i] - mean - (beta[0] + beta[1] * cols[3 * i] + beta[2] * cols[3 * i + 1] + beta[3] * cols[3 * i + 2]);
    rss += e * e;
  }
  if (!std::isfinite(rss)) return kInf;
  if (abcd) {
    abcd[0] = beta[0] + mean;
    abcd[1] = beta[1];
    abcd[2] = beta[2];
    abcd[3] = beta[3];
  }
  return rss;
}

bool SolveLPPL::Search(double tcLo, double tcHi) {
  m_evals = 0;
  const bool freeTc = tcHi > tcLo;
  const int k = freeTc ? 3 : 2;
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
  const int nt = freeTc ? 6 : 1;
  constexpr int nz = 5, nw = 6;
  // The cells of one tc share ln(distance) at every point, those of one z its power, those of one
  // w its cosine and sine: each is worked out once, the columns of a cell from them.
  const std::size_t n = dates.size();
  std::vector<double> ld(n), power(n), cosine(nw * n), sine(nw * n);
  for (int it = 0; it < nt; ++it) {
    std::vector<double> u0 = {0.0, 0.0};
    if (freeTc) u0.push_back(it / static_cast<double>(nt - 1));
    double tcv, zv, wv;
    toParams(u0, tcv, zv, wv);
    bool shared = n >= 4 && std::isfinite(tcv);
    for (std::size_t i = 0; shared && i < n; ++i) {
      const double dist = type == kBubble ? tcv - dates[i] : dates[i] - tcv;
      shared = dist > 0;
      ld[i] = shared ? std::log(dist) : 0.0;
    }
    for (int iw = 0; shared && iw < nw; ++iw) {
      std::vector<double> u = u0;
      u[1] = iw / 5.0;
      toParams(u, tcv, zv, wv);
      shared = std::isfinite(wv);
      for (std::size_t i = 0; shared && i < n; ++i) {
        cosine[iw * n + i] = std::cos(wv * ld[i]);
        sine[iw * n + i] = std::sin(wv * ld[i]);
      }
    }
    for (int iz = 0; iz < nz; ++iz) {
      std::vector<double> u = u0;
      u[0] = iz / 4.0;
      toParams(u, tcv, zv, wv);
      const bool zShared = shared && std::isfinite(zv);
      for (std::size_t i = 0; zShared && i < n; ++i) power[i] = std::exp(zv * ld[i]);
      for (int iw = 0; iw < nw; ++iw) {
        u[1] = iw / 5.0;
        double f;
        if (zShared) {
          ++m_evals;
          m_cols.resize(3 * n);
          for (std::size_t i = 0; i < n; ++i) {
            m_cols[3 * i] = power[i];
            m_cols[3 * i + 1] = power[i] * cosine[iw * n + i];
            m_cols[3 * i + 2] = power[i] * sine[iw * n + i];
          }
          f = FitColumns();
        } else {
          f = eval(u);  // as any other candidate: no solution
        }
        if (std::isfinite(f)) cells.push_back({f, u});
      }
    }
  }
  if (cells.empty()) return false;
  std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.f < b.f; });
  std::vector<double> bestU;
  double bestF = kInf;
  const std::size_t starts = std::min<std::size_t>(cells.size(), 3);
  for (std::size_t s = 0; s < starts; ++s) {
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
  if (DMatrixLeastSquares(x, logs.data(), beta)) {
    std::copy(beta.begin(), beta.end(), abcd);
  } else if (!std::isfinite(Profile(tcv, zv, wv, abcd))) {
    return false;
  }
  A = abcd[0];
  B = abcd[1];
  C = abcd[2];
  D = abcd[3];
  tc = tcv;
  z = zv;
  w = wv;
  return std::isfinite(CalculateRMSerr(A, B, C, D, tc, z, w, phase));
}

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
  tc = start - 1.0;
  mean = 0;
  R = kNaNLPPL;
  for (double v : logs) mean += v;
  mean /= static_cast<double>(n);
  if (!(dates.front() > tc)) return;
  if (Search(tc, tc)) indeterminate = 0;
}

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

int GraphDCurveLPPL::ContextPopupIndex() const {
  return m_bubbleType == SolveLPPL::kBubble ? 3 : m_bubbleType == SolveLPPL::kAntiBubble ? 5 : 0;
}

const SolveLPPL* GraphDCurveLPPL::Solver(int unit) const {
  return unit >= 1 && unit <= 5 ? m_solvers[static_cast<std::size_t>(unit)].get() : nullptr;
}

void GraphDCurveLPPL::CreateGridProps(GraphObject* parent, QevmsgField& node) {
  DeclareCurveItem(node, Attribute(), false);
  GraphDCurve::CreateGridProps(parent, m_nodeItem);
  TakeSnapshot();
  CreateGridProps_DCurveRefURLs(parent, RefSet());
}

void GraphDCurveLPPL::PasteGridProps(QevmsgField& tree, int flags) {
  if (PasteAccepted(tree, {L"LPPL-SpecBubble", L"LPPL-AntiBubble"})) GraphDCurve::PasteGridProps(tree, flags);
}

void GraphDCurveLPPL::RecalcDSetPUnits(int u) {
  if (u < 1 || u > 5) return;
  SetFlag(u, 0);
  auto& solver = m_solvers[static_cast<std::size_t>(u)];
  if (!solver) solver = std::make_unique<SolveLPPL>(u, m_bubbleType);
  if (!GatherPoints(u, solver->dates, solver->logs, true)) return;
  for (double& v : solver->logs) v = std::log(v);
  if (m_bubbleType == SolveLPPL::kBubble || m_bubbleType == SolveLPPL::kAntiBubble)
    solver->RecalcDSetPUnits(u, std::min(m_start, m_end), std::max(m_start, m_end), m_extEnd);
}

double GraphDCurveLPPL::Calculate(int unit, double date) {
  const SolveLPPL* s = Solver(unit);
  return s ? s->Calculate(date) : 0.0;
}

int GraphDCurveLPPL::IsIndeterminate(int unit) {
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
  if (const SolveLPPL* s = Solver(u)) {
    sink.Row(g, GetPUnits_s(u), bubble ? L"Bubble curve units" : L"Anti-Bubble curve units",
             bubble ? L"Period units used to calculate LPPL Spec-Bubble regression curve"
                    : L"Period units used to calculate LPPL Anti-Bubble regression curve");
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
  PageCosmetics(sink, parent,
                bubble ? L"LPPL-Bubble curve, regression display cosmetics"
                       : L"LPPL Anti-Bubble, regression display cosmetics",
                bubble ? L"Pen used to draw the fitted LPPL Spec-Bubble regression curve"
                       : L"Pen used to draw the fitted LPPL Anti-Bubble regression curve",
                bubble ? L"Pen used to draw the extended fitted LPPL Spec-Bubble regression curve"
                       : L"Pen used to draw the extended LPPL Anti-Bubble regression curve",
                bubble ? nullptr : L"Pen used to draw the active edit curve limit");
}

void RegisterLPPLDCurves() {
  auto& kinds = GraphFormDCurves::KindRegistry();
  kinds.Register(L"$DCurveLPPL",
                 [](const wchar_t* c, const wchar_t* t) -> GraphPaneDCurve* { return new GraphDCurveBubble(c, t); });
  kinds.Register(L"$DCurveANTIBUBBLE",
                 [](const wchar_t* c, const wchar_t* t) -> GraphPaneDCurve* { return new GraphDCurveAntiBubble(c, t); });
}

namespace {
const bool g_registeredLPPLDCurves = (RegisterLPPLDCurves(), true);
}  // namespace
