#include "numerics/linalg_sparse.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "numerics/linalg.h"

namespace lumora {

void RowSparseMatrix::Reset(int newCols, int rowCapacity) {
  rows = 0;
  cols = std::max(newCols, 0);
  index.clear();
  value.clear();
  const size_t capacity = static_cast<size_t>(std::max(rowCapacity, 0)) * kPerRow;
  index.reserve(capacity);
  value.reserve(capacity);
}

void RowSparseMatrix::AddRow(const int* columns, const double* weights, int count) {
  int c[kPerRow];
  double w[kPerRow];
  int used = 0;
  for (int i = 0; i < std::min(count, kPerRow); ++i) {
    if (columns[i] < 0 || columns[i] >= cols) continue;
    int at = 0;
    while (at < used && c[at] != columns[i]) ++at;
    if (at == used) ++used;
    c[at] = columns[i];
    w[at] = weights[i];
  }
  for (int i = used; i < kPerRow; ++i) {
    c[i] = -1;
    w[i] = 0.0;
  }
  index.insert(index.end(), c, c + kPerRow);
  value.insert(value.end(), w, w + kPerRow);
  ++rows;
}

CMatrix RowSparseMatrix::ToDense() const {
  CMatrix dense(rows, cols, 0.0);
  if (dense.rows != rows || rows == 0) return CMatrix();
  for (int r = 0; r < rows; ++r) {
    for (int k = 0; k < kPerRow; ++k) {
      const size_t e = static_cast<size_t>(r) * kPerRow + k;
      if (index[e] >= 0) dense.data[static_cast<size_t>(r) * cols + index[e]] = value[e];
    }
  }
  return dense;
}

namespace {

// A pivot of the Cholesky factor smaller than this fraction of its diagonal element
// of A'A marks a column (nearly) dependent on the ones before it: the normal
// equations would lose too many digits there, and only the SVD gives the
// minimum-norm answer of a rank-deficient system.
constexpr double kPivotFloor = 1e-8;

// The lower triangle of a symmetric n x n matrix held by its envelope: row j keeps
// the elements (j, p) for first[j] <= p <= j. Cholesky factorisation creates no
// element outside the envelope, so the factor overwrites the matrix in place.
class Envelope {
 public:
  explicit Envelope(std::vector<int> firsts) : first_(std::move(firsts)), start_(first_.size()) {
    size_t total = 0;
    for (size_t j = 0; j < first_.size(); ++j) {
      start_[j] = total;
      total += j - first_[j] + 1;
    }
    values_.assign(total, 0.0);
  }

  int First(int j) const { return first_[j]; }
  double& At(int j, int p) { return values_[start_[j] + (p - first_[j])]; }
  // Row j from column first[j] on, so that Row(j)[p - first[j]] is element (j, p).
  double* Row(int j) { return &values_[start_[j]]; }

  // In-place Cholesky; false when a pivot falls below kPivotFloor times its
  // diagonal element (or the matrix has a zero or non-finite diagonal).
  bool Factorise() {
    const int n = static_cast<int>(first_.size());
    for (int j = 0; j < n; ++j) {
      const int fj = first_[j];
      double* lj = Row(j);
      for (int k = fj; k < j; ++k) {
        const int fk = first_[k];
        const double* lk = Row(k);
        double s = lj[k - fj];
        for (int p = std::max(fj, fk); p < k; ++p) s -= lj[p - fj] * lk[p - fk];
        lj[k - fj] = s / lk[k - fk];
      }
      const double diagonal = lj[j - fj];
      double s = diagonal;
      for (int p = fj; p < j; ++p) s -= lj[p - fj] * lj[p - fj];
      if (!(s > kPivotFloor * diagonal) || !std::isfinite(s)) return false;
      lj[j - fj] = std::sqrt(s);
    }
    return true;
  }

  // Solves L L' x = b in place for the factor made by Factorise; b is n x k, row-major.
  void Solve(double* b, int k) {
    const int n = static_cast<int>(first_.size());
    for (int j = 0; j < n; ++j) {
      const int fj = first_[j];
      const double* lj = Row(j);
      for (int t = 0; t < k; ++t) {
        double s = b[j * k + t];
        for (int p = fj; p < j; ++p) s -= lj[p - fj] * b[p * k + t];
        b[j * k + t] = s / lj[j - fj];
      }
    }
    for (int j = n - 1; j >= 0; --j) {
      const int fj = first_[j];
      const double* lj = Row(j);
      for (int t = 0; t < k; ++t) {
        const double x = b[j * k + t] / lj[j - fj];
        b[j * k + t] = x;
        for (int p = fj; p < j; ++p) b[p * k + t] -= lj[p - fj] * x;
      }
    }
  }

 private:
  std::vector<int> first_;
  std::vector<size_t> start_;
  std::vector<double> values_;
};

// A' R for the rows-by-k matrix R, into g (n x k).
void TransposeTimes(const RowSparseMatrix& A, const double* r, int k, double* g) {
  std::fill(g, g + static_cast<size_t>(A.cols) * k, 0.0);
  for (int row = 0; row < A.rows; ++row) {
    const int* c = &A.index[static_cast<size_t>(row) * RowSparseMatrix::kPerRow];
    const double* v = &A.value[static_cast<size_t>(row) * RowSparseMatrix::kPerRow];
    for (int e = 0; e < RowSparseMatrix::kPerRow; ++e) {
      if (c[e] < 0) continue;
      for (int t = 0; t < k; ++t) g[c[e] * k + t] += v[e] * r[row * k + t];
    }
  }
}

}  // namespace

int SolveRowSparseLeastSquares(const RowSparseMatrix& A, const CMatrix& B, CMatrix& X) {
  const int m = A.rows, n = A.cols, k = B.cols;
  if (m <= 0 || n <= 0 || m < n || B.rows != m || k <= 0 ||
      A.index.size() < static_cast<size_t>(m) * RowSparseMatrix::kPerRow ||
      A.value.size() < A.index.size()) {
    X.Clear();
    return 0;
  }
  constexpr int kPer = RowSparseMatrix::kPerRow;

  // The envelope of A'A: column j meets every column that shares a row with it.
  std::vector<int> first(n);
  std::iota(first.begin(), first.end(), 0);
  for (int row = 0; row < m; ++row) {
    const int* c = &A.index[static_cast<size_t>(row) * kPer];
    int lo = n;
    for (int e = 0; e < kPer; ++e) {
      if (c[e] >= 0) lo = std::min(lo, c[e]);
    }
    for (int e = 0; e < kPer; ++e) {
      if (c[e] >= 0) first[c[e]] = std::min(first[c[e]], lo);
    }
  }
  Envelope normal(std::move(first));
  for (int row = 0; row < m; ++row) {
    const int* c = &A.index[static_cast<size_t>(row) * kPer];
    const double* v = &A.value[static_cast<size_t>(row) * kPer];
    for (int a = 0; a < kPer; ++a) {
      if (c[a] < 0) continue;
      for (int b = 0; b < kPer; ++b) {
        if (c[b] >= 0 && c[b] <= c[a]) normal.At(c[a], c[b]) += v[a] * v[b];
      }
    }
  }

  if (normal.Factorise()) {
    if (!X.SetSize(n, k)) return 0;
    TransposeTimes(A, B.data.get(), k, X.data.get());
    normal.Solve(X.data.get(), k);
    // One step of refinement from the residual of A itself (the corrected
    // semi-normal equations, Bjorck 1987) wins back what forming A'A cost.
    std::vector<double> residual(static_cast<size_t>(m) * k), step(static_cast<size_t>(n) * k);
    for (int row = 0; row < m; ++row) {
      const int* c = &A.index[static_cast<size_t>(row) * kPer];
      const double* v = &A.value[static_cast<size_t>(row) * kPer];
      for (int t = 0; t < k; ++t) {
        double s = B.data[static_cast<size_t>(row) * k + t];
        for (int e = 0; e < kPer; ++e) {
          if (c[e] >= 0) s -= v[e] * X.data[c[e] * k + t];
        }
        residual[static_cast<size_t>(row) * k + t] = s;
      }
    }
    TransposeTimes(A, residual.data(), k, step.data());
    normal.Solve(step.data(), k);
    for (size_t i = 0; i < step.size(); ++i) X.data[i] += step[i];
    return 1;
  }

  const CMatrix dense = A.ToDense();
  if (dense.rows == 0) {
    X.Clear();
    return 0;
  }
  return numerics_internal::LeastSquares(dense, B, X);
}

}  // namespace lumora
