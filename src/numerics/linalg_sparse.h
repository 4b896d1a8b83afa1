#pragma once

// Least squares for tall systems whose rows have only a few non-zeros, such as the
// B-snake's (four B-spline weights a row, the last columns wrapping round for a
// closed contour).

#include <vector>

#include "numerics/matrix.h"

namespace lumora {

// A rows x cols matrix stored by rows, at most kPerRow entries a row. Unused slots
// have weight 0 and column -1.
struct RowSparseMatrix {
  static constexpr int kPerRow = 4;
  int rows = 0;
  int cols = 0;
  std::vector<int> index;     // rows x kPerRow column numbers
  std::vector<double> value;  // rows x kPerRow weights

  // Empties the matrix and makes it 0 x cols, with room for `rowCapacity` rows.
  void Reset(int cols, int rowCapacity);
  // Appends a row of `count` (<= kPerRow) entries. A column named twice keeps the last
  // weight given for it, as if the row were written into a zeroed dense row.
  void AddRow(const int* columns, const double* weights, int count);
  // The dense rows x cols form; empty when it cannot be allocated.
  CMatrix ToDense() const;
};

// X (cols x B.cols) minimising |A X - B| in every column, and among the minimisers the
// one of least norm: the answer of the pseudo-inverse, without forming it. Well
// conditioned systems are solved through the Cholesky factor of A'A, whose envelope
// stays as narrow as the rows' spans; when that factor shows a (nearly) dependent
// column, the answer comes from the SVD of A instead. 0 (X empty) when B.rows !=
// A.rows, A.rows < A.cols, or memory runs out.
[[nodiscard]] int SolveRowSparseLeastSquares(const RowSparseMatrix& A, const CMatrix& B,
                                             CMatrix& X);

}  // namespace lumora
