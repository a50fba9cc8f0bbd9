/*
 * Fits straight lines, exponentials and polynomials by least squares to a curve's points, one
 * period unit at a time, and turns the results into values for drawing and text for the property
 * page. A fit raises the unit's indeterminate flag and clears its coefficients, takes the points
 * in range from the base, and lowers the flag only once it has a full result. Evaluation, the
 * missing-result test and the page rows then read those stored numbers, so they are current only
 * after a recalculation. Declaring properties follows one order: the kind's item, the base's keys
 * inside it, then the snapshot.
 */
#include "charts/tools/graphdcurvefits.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "charts/model/graphcontainers.h"
#include "charts/model/graphdset.h"
#include "charts/model/graphformat.h"
#include "charts/tools/dmatrix.h"
#include "platform/text.h"

using namespace dcurve;

namespace {
// Stands for a goodness of fit that does not exist; the formatting turns it into "?".
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Results are kept in arrays indexed directly by unit, so an unchecked unit would read or write
// outside the range 1 to 5.
bool ValidUnit(int u) { return u >= 1 && u <= 5; }

// A vector kept from one fit to the next (user-interface thread): a new vector for 100,000
// points would be fresh pages, cleared by the system, at every recalculation, and the fit would
// grow faster than its points.
std::vector<double>& Scratch() {
  thread_local std::vector<double> kept;
  // Clearing drops the elements but keeps the capacity, which is what makes reuse cheap. There is
  // one vector per thread: a second call while the first result is still in use would empty it.
  kept.clear();
  return kept;
}

// The format must take exactly one double. NaN and infinities never reach it.
std::wstring Fixed(const wchar_t* format, double v) {
  return std::isfinite(v) ? plat::wformat(format, v) : std::wstring(L"?");
}

// A coefficient of the fit with its significant digits: the dates are raw day numbers, so the
// gradient and exponent are small and the multiplier at day 0 may be tiny (scientific then).
std::wstring Significant(double v) { return Fixed(L"%.6g", v); }

// The goodness of fit 1 - RSS / sum (y - mean)^2, with the fitted value fitted(i) of each point
// worked out as it is needed (no array of them); NaN when that sum is 0.
template <class Fitted>
double FitGoodness(std::span<const double> y, Fitted fitted) {
  // Works in two passes, since the mean must be known before the spread can be summed. For y = 1,
  // 2, 3 and fitted 1, 2, 4 the mean is 2, tss is 2 and rss is 1, giving 0.5. The result can be
  // negative when the fit is worse than the plain mean.
  if (y.empty()) return kNaN;
  double mean = 0;
  for (double v : y) mean += v;
  mean /= static_cast<double>(y.size());
  double rss = 0, tss = 0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    const double f = fitted(i);
    rss += (f - y[i]) * (f - y[i]);
    tss += (y[i] - mean) * (y[i] - mean);
  }
  // A spread at rounding level is no spread: flat values have no goodness of fit.
  if (!(tss > 1e-24 * static_cast<double>(y.size()) * std::max(1.0, mean * mean)) || !std::isfinite(rss)) return kNaN;
  return 1.0 - rss / tss;
}
}  // namespace

// --- linear ----------------------------------------------------------------------------------------

GraphDCurveLinear::GraphDCurveLinear(const wchar_t* dcurveTag, const wchar_t* tag) : GraphDCurve(dcurveTag, tag) {
  m_type = L"Linear";
  // Before the first fit there is no correlation to show, so the page gives "?" and not 0.
  std::fill(std::begin(m_r), std::end(m_r), kNaN);
}

void GraphDCurveLinear::CreateGridProps(GraphObject* parent, QevmsgField& node) {
  // The kind's item must exist before the base runs, because the base puts its own keys inside it;
  // the snapshot comes last so that it holds both.
  DeclareCurveItem(node, Attribute(), true);
  GraphDCurve::CreateGridProps(parent, m_nodeItem);
  TakeSnapshot();
}

void GraphDCurveLinear::PasteGridProps(QevmsgField& tree, int flags) {
  // A tree not accepted as this kind is ignored whole: the base's paste never starts, so no part
  // of it is applied.
  if (PasteAccepted(tree, {L"Linear"})) GraphDCurve::PasteGridProps(tree, flags);
}

void GraphDCurveLinear::RecalcDSetPUnits(int u) {
  if (!ValidUnit(u)) return;
  m_a[u] = m_b[u] = 0;
  // Raised before any early return, so that a fit that gives up is left marked as having no
  // result.
  SetFlag(u, 1);
  std::span<const double> xs, ys;
  // The spans may point into the base's own copy of the points and last only until the next
  // PointsInRange call. One point fixes no gradient, hence the minimum of two.
  if (!PointsInRange(u, xs, ys, false) || xs.size() < 2) {
    m_r[u] = kNaN;
    return;
  }
  // Deviations from the means: the same line as the power sums, without their cancellation.
  const double n = static_cast<double>(xs.size());
  // Points (1, 3), (2, 5), (3, 7) give means 2 and 5, then sxx = 2, sxy = 4 and syy = 8. The
  // gradient is 4 / 2 = 2, the intercept 5 - 2 * 2 = 1 and the correlation 4 / sqrt(16) = 1.
  double mx = 0, my = 0;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    mx += xs[i];
    my += ys[i];
  }
  mx /= n;
  my /= n;
  double sxx = 0, sxy = 0, syy = 0;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    const double dx = xs[i] - mx, dy = ys[i] - my;
    sxx += dx * dx;
    sxy += dx * dy;
    syy += dy * dy;
  }
  // sxx is 0 when all points share one date, which would divide by zero below. The negated
  // comparison also catches NaN.
  if (!(sxx > 0) || !std::isfinite(sxy) || !std::isfinite(syy)) {
    m_r[u] = kNaN;
    return;
  }
  m_b[u] = sxy / sxx;
  m_a[u] = my - m_b[u] * mx;
  // Values equal to rounding have no correlation: "?" rather than a ratio of rounding errors.
  const bool flat = !(syy > 1e-24 * n * std::max(1.0, my * my));
  // The clamp removes rounding that would carry a perfect correlation just past 1 or -1. The sign
  // is kept, so a falling line shows a negative number.
  m_r[u] = flat ? kNaN : std::clamp(sxy / std::sqrt(sxx * syy), -1.0, 1.0);
  SetFlag(u, 0);
}

double GraphDCurveLinear::Calculate(int u, double x) {
  if (!ValidUnit(u)) return kMissing;
  // After a failed fit both coefficients are 0 and this returns 0, not the missing value;
  // IsIndeterminate is what tells the two apart.
  return m_a[u] + m_b[u] * x;
}

int GraphDCurveLinear::IsIndeterminate(int u) {
  // A unit below 1 means the curve's current unit. A line with both coefficients 0, as fitted to
  // values that are all 0, also counts as no result.
  if (u < 1) u = PeriodUnits();
  if (!ValidUnit(u) || UnitFlag(u)) return 1;
  return m_a[u] == 0 && m_b[u] == 0 ? 1 : 0;
}

std::wstring GraphDCurveLinear::EncodeParameter(const wchar_t* key) {
  const int u = PeriodUnits();
  if (!ValidUnit(u) || !key) return L"?";
  if (plat::iequals(key, L"A")) return Significant(m_a[u]);
  if (plat::iequals(key, L"B")) return Significant(m_b[u]);
  if (plat::iequals(key, L"R")) return Fixed(L"%.3f", m_r[u]);
  return L"?";
}

void GraphDCurveLinear::BuildPage(dcurve::PageSink& sink, void* parent) {
  sink.Combo(L"Linear Regression Curve");
  void* g = sink.Heading(parent, L"Calculations", L"Fitted linear, least squares regression curve parameters");
  const int u = PeriodUnits();
  // The rows appear for a valid unit even when its fit failed; A and B then read 0 and the
  // goodness of fit "?".
  if (ValidUnit(u)) {
    sink.Row(g, GetPUnits_s(u), L"Linear curve units", L"Period units used to calculate linear regression curve");
    sink.Row(g, EncodeParameter(L"A"), L"A - Intercept", L"Intercept, y = A + B * x");
    sink.Row(g, EncodeParameter(L"B"), L"B - Gradient", L"Gradient, y = A + B * x");
    sink.Row(g, EncodeParameter(L"R"), L"Goodness of Fit", L"Goodness of fit calculated taken from correlation coefficient");
  }
  PageCosmetics(sink, parent);
}

GraphDCurve::CosmeticTexts GraphDCurveLinear::Cosmetics() const {
  return {L"Linear regression display cosmetics", L"Pen used to draw the fitted regression curve",
          L"Pen used to draw the extended fitted regression curve", nullptr};
}

// --- exponential -----------------------------------------------------------------------------------

GraphDCurveExponential::GraphDCurveExponential(const wchar_t* dcurveTag, const wchar_t* tag)
    : GraphDCurve(dcurveTag, tag) {
  m_type = L"Exponential";
}

void GraphDCurveExponential::CreateGridProps(GraphObject* parent, QevmsgField& node) {
  DeclareCurveItem(node, Attribute(), true);
  GraphDCurve::CreateGridProps(parent, m_nodeItem);
  TakeSnapshot();
}

void GraphDCurveExponential::PasteGridProps(QevmsgField& tree, int flags) {
  if (PasteAccepted(tree, {L"Exponential"})) GraphDCurve::PasteGridProps(tree, flags);
}

void GraphDCurveExponential::RecalcDSetPUnits(int u) {
  if (!ValidUnit(u)) return;
  m_a[u] = m_b[u] = m_c[u] = m_r[u] = 0;
  SetFlag(u, 1);
  // Values of 0 or below have no logarithm: they are left out.
  std::span<const double> dates, y;
  // Two points always lie on some exponential, so at least three are needed for the fit to say
  // anything.
  if (!PointsInRange(u, dates, y, true) || dates.size() < 3) return;
  // The smaller limit is taken because the range may be stored with its end before its start.
  const double ref = std::min(m_start, m_end);
  const double n = static_cast<double>(dates.size());
  // The dates are taken as days since the range's start.
  std::vector<double>& logs = Scratch();
  // The logarithms are needed twice, for the mean and for the deviations, so they are kept and not
  // worked out again.
  logs.resize(dates.size());
  double mt = 0, ml = 0;
  for (std::size_t i = 0; i < dates.size(); ++i) {
    logs[i] = std::log(y[i]);
    mt += dates[i] - ref;
    ml += logs[i];
  }
  mt /= n;
  ml /= n;
  double stt = 0, stl = 0;
  for (std::size_t i = 0; i < dates.size(); ++i) {
    const double dt = (dates[i] - ref) - mt;
    stt += dt * dt;
    stl += dt * (logs[i] - ml);
  }
  if (!(stt > 0) || !std::isfinite(stl)) return;
  // A straight line is fitted to the logarithms. With ref = 100 and values 2, 4, 8 on days 100,
  // 101, 102, the slope is ln 2 and so is lnRef; day 103 then evaluates to exp(ln 2 + 3 ln 2) =
  // 16.
  const double a = stl / stt;
  const double lnRef = ml - a * mt;
  m_ref[u] = ref;
  m_lnRef[u] = lnRef;
  m_a[u] = a;
  // The same line moved back to day 0, for display. In the example above it is -99 ln 2, about
  // -68.6, and its exponential about 1.6e-30; evaluation uses the reference date to stay clear of
  // such extremes.
  m_b[u] = lnRef - a * ref;
  m_c[u] = std::exp(m_b[u]);
  // Measured on the values themselves, not on the logarithms that were fitted, so large values
  // weigh most.
  m_r[u] = FitGoodness(y, [&](std::size_t i) { return std::exp(lnRef + a * (dates[i] - ref)); });
  SetFlag(u, 0);
}

double GraphDCurveExponential::Calculate(int u, double x) {
  if (!ValidUnit(u)) return kMissing;
  // A failed fit clears these three but leaves the reference date and its logarithm from an
  // earlier fit; without this test the old numbers would still produce a value. All three are
  // tested because the multiplier alone can underflow to 0 in a good fit.
  if (m_a[u] == 0 && m_b[u] == 0 && m_c[u] == 0) return 0;
  return std::exp(m_lnRef[u] + m_a[u] * (x - m_ref[u]));
}

int GraphDCurveExponential::IsIndeterminate(int u) {
  if (u < 1) u = PeriodUnits();
  if (!ValidUnit(u) || UnitFlag(u)) return 1;
  return m_a[u] == 0 && m_b[u] == 0 && m_c[u] == 0 ? 1 : 0;
}

std::wstring GraphDCurveExponential::EncodeParameter(const wchar_t* key) {
  const int u = PeriodUnits();
  if (!ValidUnit(u) || !key) return L"?";
  if (plat::iequals(key, L"A")) return Significant(m_a[u]);
  if (plat::iequals(key, L"B")) return Significant(m_b[u]);
  if (plat::iequals(key, L"C")) return Significant(m_c[u]);
  // A failed fit leaves 0 here, not NaN, so the flag has to be asked or "0.000" would be shown.
  if (plat::iequals(key, L"R")) return UnitFlag(u) ? L"?" : Fixed(L"%.3f", m_r[u]);
  return L"?";
}

void GraphDCurveExponential::BuildPage(dcurve::PageSink& sink, void* parent) {
  sink.Combo(L"Exponential Regression Curve");
  void* g = sink.Heading(parent, L"Calculations", L"Fitted exponential curve, least squares regression parameters");
  const int u = PeriodUnits();
  // A failed fit leaves the exponent at 0, and the rows are then left out, unlike the linear page.
  if (ValidUnit(u) && m_a[u] != 0) {
    sink.Row(g, GetPUnits_s(u), L"Exponential curve units",
             L"Period units used to calculate exponential regression curve");
    sink.Row(g, EncodeParameter(L"A"), L"A - Exponent", L"Exponential growth curve exponent\nExponent, y = B * x ** A + C");
    sink.Row(g, EncodeParameter(L"B"), L"B - Multiplier", L"Exponential growth curve multiplier\ny = B * x ** A + C");
    sink.Row(g, EncodeParameter(L"C"), L"C - Intercept", L"Exponential growth curve intercepty = B * x ** A + C");
    sink.Row(g, EncodeParameter(L"R"), L"Goodness of Fit", L"Goodness of fit calculated using 1.0 - RSS / TSS");
  }
  PageCosmetics(sink, parent);
}

GraphDCurve::CosmeticTexts GraphDCurveExponential::Cosmetics() const {
  return {L"Exponential regression display cosmetics", L"Pen used to draw the fitted exponential regression curve",
          L"Pen used to draw the extended fitted exponential regression curve", nullptr};
}

// --- polynomial ------------------------------------------------------------------------------------

GraphDCurvePolyn::GraphDCurvePolyn(const wchar_t* dcurveTag, const wchar_t* tag) : GraphDCurve(dcurveTag, tag) {
  m_type = L"Polyn";
}

std::uint32_t GraphDCurvePolyn::Degree() const {
  // The clamp keeps the row and coefficient arrays from being overrun, whatever the stored degree.
  return std::clamp<std::uint32_t>(m_degree.Get(), kMinDegree, kMaxDegree);
}

void GraphDCurvePolyn::CreateGridProps(GraphObject* parent, QevmsgField& node) {
  DeclareCurveItem(node, Attribute(), false);
  // The degree is declared in the item before it is read back below.
  dtool::DeclareRows(m_nodeItem, Properties().rows);
  // Only a tree edited outside the program holds another degree; the rows hold ten coefficients.
  const std::uint32_t stored = m_degree.Get();
  // Written only when out of range, so a valid stored degree is left untouched.
  if (stored < kMinDegree || stored > kMaxDegree) m_degree = std::clamp<std::uint32_t>(stored, kMinDegree, kMaxDegree);
  for (const wchar_t* k : {L"X1", L"Y1", L"X2", L"Y2", L"VX"}) m_nodeItem.Delete(k);
  GraphDCurve::CreateGridProps(parent, m_nodeItem);
  TakeSnapshot();
}

void GraphDCurvePolyn::PasteGridProps(QevmsgField& tree, int flags) {
  if (PasteAccepted(tree, {L"Polyn"})) GraphDCurve::PasteGridProps(tree, flags);
}

int GraphDCurvePolyn::UpdateGridProps(const QevmsgField& field, DWORD flags) {
  const int taken = GraphDCurve::UpdateGridProps(field, flags);
  // The base handles the edit first; only if it took the field, and the field is the degree, is
  // the curve refitted at once, since the old coefficients belong to another degree.
  if (taken && plat::iequals(field.c_name(), L"PolynDegree")) {
    SetRecalcMask(4, 0);
    RecalcDSet(4, 1);
  }
  return taken;
}

void GraphDCurvePolyn::RecalcDSetPUnits(int u) {
  if (!ValidUnit(u)) return;
  m_r[u] = kNaN;
  SetFlag(u, 1);
  std::fill(std::begin(m_coef[u]), std::end(m_coef[u]), 0.0);
  const int d = static_cast<int>(Degree());
  // Kept beside the coefficients so that evaluation uses the degree they were fitted with, even if
  // the property has changed since.
  m_fitDegree[u] = d;
  std::span<const double> dates, y;
  if (!PointsInRange(u, dates, y, false)) return;
  const std::size_t n = dates.size();
  // A polynomial of degree d has d + 1 coefficients and needs at least as many points.
  if (n <= static_cast<std::size_t>(d)) return;
  const double lo = std::min(m_start, m_end), hi = std::max(m_start, m_end);
  // Dates are mapped so that the range runs from -1 to 1; powers of raw day numbers would be huge
  // and nearly dependent. With limits 100 and 300 the centre is 200 and the half span 100, so day
  // 250 becomes 0.5 and its row 1, 0.5, 0.25 and so on.
  const double mid = 0.5 * (lo + hi), half = 0.5 * (hi - lo);
  if (!(half > 0) || !std::isfinite(mid)) return;
  // Rows folded as they come: no n x (d + 1) matrix, so the fit stays linear in the points.
  DMatrixRowsLS ls(static_cast<std::uint64_t>(d + 1));
  double row[kMaxDegree + 1];
  for (std::size_t i = 0; i < n; ++i) {
    const double t = (dates[i] - mid) / half;
    double p = 1.0;
    for (int k = 0; k <= d; ++k) {
      row[k] = p;
      p *= t;
    }
    ls.Add(row, y[i]);
  }
  std::vector<double> beta;
  // When the system cannot be solved, the coefficients stay 0 and the flag stays raised.
  if (!ls.Solve(beta)) return;
  m_mid[u] = mid;
  m_half[u] = half;
  for (int k = 0; k <= d; ++k) m_coef[u][k] = beta[static_cast<std::size_t>(k)];
  // With fewer than d + 4 points the coefficients are shown but the curve is not drawn.
  if (n < static_cast<std::size_t>(d) + 4) return;
  // Calculate reads the centre, half span, degree and coefficients, so all of them must be stored
  // before this.
  m_r[u] = FitGoodness(y, [&](std::size_t i) { return Calculate(u, dates[i]); });
  SetFlag(u, 0);
}

double GraphDCurvePolyn::Calculate(int u, double x) {
  if (!ValidUnit(u) || !(m_half[u] > 0)) return kMissing;
  const double t = (x - m_mid[u]) / m_half[u];
  const int d = m_fitDegree[u];
  double v = 0;
  // Horner's scheme, from the highest power down: coefficients 1, 2, 3 at t = 0.5 give 3, then
  // 3.5, then 2.75.
  for (int k = d; k >= 0; --k) v = v * t + m_coef[u][k];
  return v;
}

int GraphDCurvePolyn::IsIndeterminate(int u) {
  if (u < 1) u = PeriodUnits();
  // Only the flag decides here; coefficients that are all 0 from a completed fit still count as a
  // result.
  return ValidUnit(u) ? UnitFlag(u) : 1;
}

std::wstring GraphDCurvePolyn::EncodeParameter(int u, const wchar_t* key) {
  if (!ValidUnit(u) || !key) return L"?";
  if (plat::iequals(key, L"R")) return UnitFlag(u) || !std::isfinite(m_r[u]) ? L"?" : FormatAxisNumber(m_r[u], 3);
  // Accepts B and one digit; the test for the terminator rejects "B10", which would otherwise read
  // as B1. Coefficients above the fitted degree were cleared by the fit and read as 0.
  if ((key[0] == L'B' || key[0] == L'b') && key[1] >= L'0' && key[1] <= L'9' && key[2] == 0) {
    const int k = key[1] - L'0';
    return FormatAxisNumber(m_coef[u][k], k == 0 ? 4 : 3);
  }
  return L"?";
}

void GraphDCurvePolyn::BuildPage(dcurve::PageSink& sink, void* parent) {
  sink.Combo(L"Polynomial Regression Curve");
  void* g = sink.Heading(parent, L"Calculations", L"Polynomial regression least squares curve fitting");
  // The label must match the group of the row added in Properties, or the degree would not appear
  // on the page.
  PageRows(sink, g, L"Calculations");
  const int u = PeriodUnits();
  // A failed fit leaves B0 at 0, which hides the rows and with them the centre and half span of an
  // earlier fit.
  if (ValidUnit(u) && m_coef[u][0] != 0) {
    // The coefficients are those of x = (date - centre) / half span: the units row names both.
    const std::wstring units = plat::wformat(L"%s, x = (date - %s) / %g days", GetPUnits_s(u),
                                             dcurve::FormatDate(m_mid[u]).c_str(), m_half[u]);
    sink.Row(g, units, L"Polynomial curve units", L"Period units used to calculate polynomial regression curve");
    static const wchar_t* const kCaptions[] = {L"B0 - Intercept",        L"B1 - 1st Degree Poly", L"B2 - 2nd Degree Poly",
                                               L"B3 - 3rd Degree Poly",  L"B4 - 4th Degree Poly", L"B5 - 5th Degree Poly",
                                               L"B6 - 6th Degree Poly",  L"B7 - 7th Degree Poly", L"B8 - 8th Degree Poly",
                                               L"B9 - 9th Degree Poly"};
    const int d = static_cast<int>(Degree());
    for (int k = 0; k <= d; ++k) {
      const std::wstring key = plat::wformat(L"B%d", k);
      const std::wstring desc = k == 0   ? std::wstring(L"Intercept, y = B0 + B1 * x + ...")
                                : k == 1 ? std::wstring(L"Intercept, y = ... + B1 * x + ...")
                                         : plat::wformat(L"Intercept, y = ... + B%d * x ** %d + ...", k, k);
      sink.Row(g, EncodeParameter(u, key.c_str()), kCaptions[k], desc.c_str());
    }
    sink.Row(g, EncodeParameter(u, L"R"), L"Goodness of Fit", L"Goodness of fit calculated using 1.0 - RSS / TSS");
  }
  PageCosmetics(sink, parent);
}

GraphDCurve::CosmeticTexts GraphDCurvePolyn::Cosmetics() const {
  return {L"Polynomial regression display cosmetics", L"Pen used to draw the fitted regression curve",
          L"Pen used to draw the extended fitted regression curve", nullptr};
}

dtool::Props GraphDCurvePolyn::Properties() {
  dtool::Props p = GraphDCurve::Properties();
  // Added after the base's rows. The row points at this curve's own member, so the table must not
  // outlive the curve.
  p.rows.push_back({.key = L"PolynDegree", .holder = &m_degree, .group = L"Calculations", .caption = L"Polynomial Degree",
                    .description = L"Regressed polynomial degree, Quadratic=2, Cubic=3, Quartic=4, Quintic=5, etc=9",
                    .lo = kMinDegree, .hi = kMaxDegree});
  return p;
}
