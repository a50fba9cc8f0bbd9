/*
 * Dense matrix helpers, an inverse and two least-squares solvers. The inverse uses Gauss-Jordan
 * elimination, while the solvers use Householder reflections, which avoid forming the normal
 * equations and squaring the condition number. DMatrixLeastSquares takes all rows at once.
 * DMatrixRowsLS takes them one by one, folds each full block into a small triangle and hands that
 * triangle to DMatrixLeastSquares at the end. Failure is reported by a false return or the
 * singular flag, so callers must check these before using a result.
 */
#include "charts/tools/dmatrix.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numeric>
#include <utility>

DMatrix DMatrix::Identity(std::uint64_t n) {
  DMatrix m(n, n);
  for (std::uint64_t i = 0; i < n; ++i) m(i, i) = 1.0;
  return m;
}

DMatrix DMatrixTranspose(const DMatrix& a) {
  DMatrix t(a.columns, a.rows);
  for (std::uint64_t i = 0; i < a.rows; ++i)
    for (std::uint64_t j = 0; j < a.columns; ++j) t(j, i) = a(i, j);
  return t;
}

// The product must already have its final size and must not be a or b, because it is written while
// they are read. b may have more rows than a has columns; the extra ones are ignored. On a
// mismatch nothing is written.
bool DMatrixMultiply(DMatrix& product, const DMatrix& a, const DMatrix& b) {
  if (product.rows != a.rows || product.columns != b.columns || b.rows < a.columns ||
      product.e.size() != product.rows * product.columns)
    return false;
  for (std::uint64_t i = 0; i < a.rows; ++i)
    for (std::uint64_t j = 0; j < b.columns; ++j) {
      double s = 0.0;
      for (std::uint64_t k = 0; k < a.columns; ++k) s += a(i, k) * b(k, j);
      product(i, j) = s;
    }
  return true;
}

void DMatrixBlockFrom(DMatrixBlock& block, const DMatrix& m) {
  // A copy first: the block may view m itself.
  const DMatrix src = m;
  for (std::uint64_t i = 0; i < block.rows && i < src.rows; ++i)
    for (std::uint64_t j = 0; j < block.columns && j < src.columns; ++j) block(i, j) = src(i, j);
}

// Copies only the part both have in common; m keeps its size, and its cells outside that part keep
// their values.
void DMatrixFromBlock(DMatrix& m, const DMatrixBlock& block) {
  for (std::uint64_t i = 0; i < m.rows && i < block.rows; ++i)
    for (std::uint64_t j = 0; j < m.columns && j < block.columns; ++j) m(i, j) = block(i, j);
}

DMatrix& DMatrixCopy(DMatrix& m, const DMatrix& source) {
  if (&m != &source) m = source;
  return m;
}

// Reduces the pair (a, identity) until the left half is the identity; the right half is then the
// inverse. When singular is set, the returned matrix is only a placeholder.
DMatrix DMatrixInverse(const DMatrix& a, bool& singular) {
  singular = false;
  if (a.rows == 0 || a.rows != a.columns) {
    singular = true;
    return DMatrix();
  }
  const std::uint64_t n = a.rows;
  double scale = 0.0;
  for (double v : a.e) scale = std::max(scale, std::fabs(v));
  if (!(scale > 0.0) || !std::isfinite(scale)) {
    singular = true;
    return DMatrix(n, n);
  }
  // A pivot this small against the largest element carries no information.
  const double tiny = scale * DBL_EPSILON * static_cast<double>(n);
  DMatrix w(n, 2 * n);
  DMatrixBlock left{&w, 0, n, 0, n};
  DMatrixBlockFrom(left, a);
  for (std::uint64_t i = 0; i < n; ++i) w(i, n + i) = 1.0;
  for (std::uint64_t i = 0; i < n; ++i) {
    std::uint64_t best = i;
    for (std::uint64_t k = i + 1; k < n; ++k)
      if (std::fabs(w(k, i)) > std::fabs(w(best, i))) best = k;
    // The negated comparison also catches a pivot that is NaN, which a plain "less or equal" would
    // let through.
    if (!(std::fabs(w(best, i)) > tiny)) {
      singular = true;
      return DMatrix(n, n);
    }
    // For rows (0, 2) and (4, 0) the first pivot is 4, so the rows swap; dividing by 4 and 2
    // leaves the inverse (0, 0.25) and (0.5, 0).
    if (best != i)
      for (std::uint64_t c = 0; c < 2 * n; ++c) std::swap(w(i, c), w(best, c));
    const double p = w(i, i);
    // Columns left of i are already zero in this row, and column i is set to exactly 1 afterwards,
    // free of rounding.
    for (std::uint64_t c = i + 1; c < 2 * n; ++c) w(i, c) /= p;
    w(i, i) = 1.0;
    // Rows above the pivot are cleared as well as those below, so no back substitution is needed.
    for (std::uint64_t k = 0; k < n; ++k) {
      if (k == i) continue;
      const double f = w(k, i);
      if (f == 0.0) continue;
      for (std::uint64_t c = i + 1; c < 2 * n; ++c) w(k, c) -= w(i, c) * f;
      w(k, i) = 0.0;
    }
  }
  DMatrix inv(n, n);
  const DMatrixBlock right{&w, 0, n, n, n};
  DMatrixFromBlock(inv, right);
  return inv;
}

namespace {

// One Householder step on a block kept by column (column j starts at a + j * ld): column k's
// entries from row k to `rows` are turned into v = column - alpha e_k (norm: their length,
// alpha = -+norm), and the reflection by v is applied to the later columns and to b.
void Reflect(double* a, std::uint64_t ld, std::uint64_t rows, std::uint64_t columns, std::uint64_t k, double* b,
             double norm, double alpha) {
  double* v = a + k * ld;
  // alpha has the opposite sign to v[k], so the magnitudes add and no digits cancel. The column
  // (3, 4) has norm 5 and alpha -5, which gives v = (8, 4).
  v[k] -= alpha;
  // The squared length of v without another pass: v[k] + alpha restores the old entry, so the
  // example gives 2 * 5 * (5 + 3) = 80 = 64 + 16. norm must be above zero, as this is a divisor.
  const double vtv = 2.0 * norm * (norm + std::fabs(v[k] + alpha));
  for (std::uint64_t j = k + 1; j < columns; ++j) {
    double* c = a + j * ld;
    double s = 0.0;
    for (std::uint64_t i = k; i < rows; ++i) s += v[i] * c[i];
    const double f = 2.0 * s / vtv;
    for (std::uint64_t i = k; i < rows; ++i) c[i] -= f * v[i];
  }
  double s = 0.0;
  for (std::uint64_t i = k; i < rows; ++i) s += v[i] * b[i];
  const double f = 2.0 * s / vtv;
  for (std::uint64_t i = k; i < rows; ++i) b[i] -= f * v[i];
}

}  // namespace

// Finds the beta that minimises the length of x * beta - y, where y holds one value per row of x.
// It returns false with beta empty unless the columns have full rank. An rcond of zero or less
// selects the default tolerance.
bool DMatrixLeastSquares(const DMatrix& x, const double* y, std::vector<double>& beta, int* rank, double rcond) {
  beta.clear();
  if (rank) *rank = 0;
  const std::uint64_t n = x.rows, p = x.columns;
  if (n == 0 || p == 0 || !y) return false;
  // Every step walks whole columns: they are kept contiguous (a copy by column), so the passes
  // stream through memory and the time grows with the rows alone.
  std::vector<double> cols(n * p);
  for (std::uint64_t i = 0; i < n; ++i)
    for (std::uint64_t j = 0; j < p; ++j) cols[j * n + i] = x(i, j);
  auto a = [&cols, n](std::uint64_t i, std::uint64_t j) -> double& { return cols[j * n + i]; };
  std::vector<double> b(y, y + n);
  std::vector<std::uint64_t> perm(p);
  std::iota(perm.begin(), perm.end(), 0);
  std::vector<double> diag(p, 0.0);
  const std::uint64_t steps = std::min(n, p);
  for (std::uint64_t k = 0; k < steps; ++k) {
    // The column with the most left below row k goes next.
    std::uint64_t best = k;
    double bestNorm = -1.0;
    for (std::uint64_t j = k; j < p; ++j) {
      double s = 0.0;
      for (std::uint64_t i = k; i < n; ++i) s += a(i, j) * a(i, j);
      if (s > bestNorm) {
        bestNorm = s;
        best = j;
      }
    }
    if (best != k) {
      // Whole columns are swapped, including the rows above k, because those already hold finished
      // parts of R that belong to the column.
      std::swap_ranges(cols.begin() + static_cast<std::ptrdiff_t>(k * n), cols.begin() + static_cast<std::ptrdiff_t>((k + 1) * n),
                       cols.begin() + static_cast<std::ptrdiff_t>(best * n));
      std::swap(perm[k], perm[best]);
    }
    const double norm = std::sqrt(bestNorm);
    if (!(norm > 0.0) || !std::isfinite(norm)) {
      // A zero or non-finite diagonal is recorded so that the rank count below stops at it.
      diag[k] = std::isfinite(norm) ? 0.0 : norm;
      continue;
    }
    const double alpha = a(k, k) > 0 ? -norm : norm;
    // v is kept in place of the column; R's diagonal apart.
    Reflect(cols.data(), n, n, p, k, b.data(), norm, alpha);
    diag[k] = alpha;
  }
  if (!std::isfinite(diag[0]) || diag[0] == 0.0) return false;
  // Pivoting puts the largest column first, so diag[0] sets the scale. With 1000 rows and 3
  // columns the default is about 2.2e-13 of it.
  const double tol = (rcond > 0 ? rcond : DBL_EPSILON * static_cast<double>(std::max(n, p))) * std::fabs(diag[0]);
  int r = 0;
  for (std::uint64_t k = 0; k < steps; ++k)
    if (std::isfinite(diag[k]) && std::fabs(diag[k]) > tol) ++r;
    else break;
  if (rank) *rank = r;
  // This also turns away fewer rows than columns, since the rank can't exceed the number of steps.
  if (static_cast<std::uint64_t>(r) < p) return false;
  std::vector<double> z(p, 0.0);
  // Back substitution from the last unknown; the entries right of the diagonal are R, and the
  // diagonal comes from diag because v lies in its place.
  for (std::uint64_t kk = p; kk-- > 0;) {
    double s = b[kk];
    for (std::uint64_t j = kk + 1; j < p; ++j) s -= a(kk, j) * z[j];
    z[kk] = s / diag[kk];
  }
  beta.assign(p, 0.0);
  // Undoes the column swaps: if perm[0] is 2, z[0] belongs to beta[2].
  for (std::uint64_t k = 0; k < p; ++k) beta[perm[k]] = z[k];
  for (double v : beta)
    if (!std::isfinite(v)) {
      beta.clear();
      return false;
    }
  return true;
}

DMatrixRowsLS::DMatrixRowsLS(std::uint64_t columns)
    : m_p(columns), m_a((columns + kBlock) * columns, 0.0), m_b(columns + kBlock, 0.0) {}

// The top m_p rows hold the triangle so far, and new rows go below it. row must hold m_p values;
// they are copied.
void DMatrixRowsLS::Add(const double* row, double y) {
  const std::uint64_t h = m_p + kBlock, r = m_p + m_filled;
  for (std::uint64_t j = 0; j < m_p; ++j) m_a[j * h + r] = row[j];
  m_b[r] = y;
  ++m_rows;
  if (++m_filled == kBlock) Fold();
}

// Reduces the triangle and the waiting rows together to a new triangle. Columns are not pivoted
// here, so the triangle keeps the same column order from block to block.
void DMatrixRowsLS::Fold() {
  const std::uint64_t h = m_p + kBlock, m = m_p + m_filled, p = m_p;
  auto a = [this, h](std::uint64_t i, std::uint64_t j) -> double& { return m_a[j * h + i]; };
  for (std::uint64_t k = 0; k < p && k < m; ++k) {
    double s = 0.0;
    for (std::uint64_t i = k; i < m; ++i) s += a(i, k) * a(i, k);
    const double norm = std::sqrt(s);
    if (!(norm > 0.0) || !std::isfinite(norm)) continue;
    const double alpha = a(k, k) > 0 ? -norm : norm;
    Reflect(m_a.data(), h, m, p, k, m_b.data(), norm, alpha);
    a(k, k) = alpha;
    // The reflection's leftovers must be cleared, because the next fold reads the triangle's full
    // columns as data.
    for (std::uint64_t i = k + 1; i < m; ++i) a(i, k) = 0.0;
  }
  // The block's share now lies in the triangle; its rows are written afresh by the next rows
  // (and a fold reads only the rows written).
  m_filled = 0;
}

bool DMatrixRowsLS::Solve(std::vector<double>& beta, int* rank) {
  beta.clear();
  if (rank) *rank = 0;
  if (m_rows == 0 || m_p == 0) return false;
  // A part-filled block is folded first. The triangle stays in place and is copied for solving, so
  // more rows can be added afterwards.
  if (m_filled) Fold();
  const std::uint64_t h = m_p + kBlock;
  DMatrix r(m_p, m_p);
  for (std::uint64_t i = 0; i < m_p; ++i)
    for (std::uint64_t j = i; j < m_p; ++j) r(i, j) = m_a[j * h + i];
  // The tolerance follows the number of rows added, not the triangle's size, which is all the
  // solver would see.
  return DMatrixLeastSquares(r, m_b.data(), beta, rank, DBL_EPSILON * static_cast<double>(std::max(m_rows, m_p)));
}
