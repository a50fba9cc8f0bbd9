// Small dense matrices of doubles for the curve fits: a row-major matrix that owns its elements,
// a view of a rectangular block of one, transpose, product, a Gauss-Jordan inverse with pivot
// search, and a least-squares solve by column-pivoted Householder QR (which the fits use: it
// works on the design matrix itself, so its accuracy follows the matrix's condition and not its
// square, and it reports the numerical rank instead of dividing by a vanishing pivot).
// Threads: none shared; every object belongs to its caller.
#pragma once
#include <cstdint>
#include <vector>

struct DMatrix {
  DMatrix() = default;
  DMatrix(std::uint64_t r, std::uint64_t c) : rows(r), columns(c), count(r * c), e(r * c, 0.0) {}
  double& operator()(std::uint64_t r, std::uint64_t c) { return e[r * columns + c]; }
  double operator()(std::uint64_t r, std::uint64_t c) const { return e[r * columns + c]; }
  bool IsEmpty() const { return count == 0; }
  static DMatrix Identity(std::uint64_t n);

  std::uint64_t rows = 0;
  std::uint64_t columns = 0;
  std::uint64_t count = 0;
  std::vector<double> e;
};

// A rectangular block of a matrix: element (i, j) is m(row0 + i, col0 + j).
struct DMatrixBlock {
  DMatrix* m = nullptr;
  std::uint64_t row0 = 0, rows = 0, col0 = 0, columns = 0;
  double& operator()(std::uint64_t i, std::uint64_t j) { return (*m)(row0 + i, col0 + j); }
  double operator()(std::uint64_t i, std::uint64_t j) const { return (*m)(row0 + i, col0 + j); }
};

DMatrix DMatrixTranspose(const DMatrix& a);
// product = a * b. The product must already have a.rows rows and b.columns columns, and b at
// least a.columns rows; otherwise nothing is written and the result is false.
bool DMatrixMultiply(DMatrix& product, const DMatrix& a, const DMatrix& b);
// Gauss-Jordan inverse with the largest remaining pivot of each column. A matrix that is not
// square, is empty, or whose best pivot is zero or negligible against the matrix's scale sets
// `singular`; the result is then not to be used (empty for a matrix that is not square).
DMatrix DMatrixInverse(const DMatrix& a, bool& singular);
// Block (i, j) = m(i, j) over the block's extent, which must lie within m.
void DMatrixBlockFrom(DMatrixBlock& block, const DMatrix& m);
// m(i, j) = block (i, j) over m's extent, which must lie within the block.
void DMatrixFromBlock(DMatrix& m, const DMatrixBlock& block);
DMatrix& DMatrixCopy(DMatrix& m, const DMatrix& source);

// Least squares: beta minimising |X beta - y| (y has X.rows values). Columns whose share of the
// matrix falls below rcond (relative to the largest, after pivoting) make the problem rank
// deficient: the result is then false and beta is left empty. `rank` receives the numerical rank.
bool DMatrixLeastSquares(const DMatrix& x, const double* y, std::vector<double>& beta, int* rank = nullptr,
                         double rcond = 0.0);

// Least squares over rows given one at a time, for many rows: each block of rows is folded by
// Householder reflections into a triangle of the columns' size, whose problem is that of every
// row added. Time grows with the rows alone and memory stays at one block; Solve ends with the
// column-pivoted solve above on the triangle, with the rank judged against all the rows.
class DMatrixRowsLS {
 public:
  explicit DMatrixRowsLS(std::uint64_t columns);
  // A row of `columns` values and its right-hand side.
  void Add(const double* row, double y);
  // As DMatrixLeastSquares on every row added.
  bool Solve(std::vector<double>& beta, int* rank = nullptr);

 private:
  static constexpr std::uint64_t kBlock = 256;
  void Fold();
  std::uint64_t m_p;
  std::uint64_t m_rows = 0;    // rows added in all
  std::uint64_t m_filled = 0;  // rows of the block below the triangle
  std::vector<double> m_a;     // (p + kBlock) x p by column: the triangle, then the block
  std::vector<double> m_b;     // its right-hand side
};
