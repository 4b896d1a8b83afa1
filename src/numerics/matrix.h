#pragma once

#include <memory>
#include <string>

namespace lumora {

class CArchive;

// Dense row-major matrix with zero-based indices. Element (r, c) is data[r * cols + c];
// callers index data directly after checking rows and cols. An empty matrix is 0 x 0
// with a null buffer; no matrix is ever 0 x n. A vector is an n x 1 or 1 x n matrix.
//
// Nothing here throws or reports: an operation that returns a new matrix returns an
// empty one when its inputs do not fit; one that fills an out matrix returns 0 and
// clears it; the setting operations (Fill, SetSubMatrix, SetRow, SetCol, the swaps)
// return 0 and change nothing. For CByteMatrix, arithmetic wraps modulo 256.
template <class T>
class CMatrixT {
 public:
  int rows = 0;
  int cols = 0;
  std::unique_ptr<T[]> data;

  CMatrixT() = default;
  // Element values are unspecified.
  CMatrixT(int rows, int cols);
  CMatrixT(int rows, int cols, T value);  // every element = value
  CMatrixT(const CMatrixT& src);
  CMatrixT(CMatrixT&& src) noexcept;
  virtual ~CMatrixT() = default;

  CMatrixT& operator=(const CMatrixT& src);
  CMatrixT& operator=(CMatrixT&& src) noexcept;

  // Binary form: rows and cols as little-endian int32, then the elements row by row
  // (8-byte doubles or single bytes). A record that cannot be loaded leaves the matrix
  // empty and the archive failed, except a stored non-positive size, which loads as
  // the empty matrix without reading any element bytes.
  virtual void Serialize(CArchive& ar);

  // --- size and shape ---
  int SetSize(int n);  // n x 1
  int SetSize(int rows, int cols, T value);
  // rows or cols <= 0 clears and returns 0. The same element count keeps the buffer
  // and its values and changes only the shape; another count reallocates (values
  // unspecified).
  int SetSize(int rows, int cols);
  int Zero();  // every element 0; always returns 0
  void Clear();
  int IsValid(int r, int c) const;
  long long Count() const { return static_cast<long long>(rows) * cols; }

  // --- blocks (ranges inclusive) ---
  CMatrixT SubMatrix(int r0, int r1, int c0, int c1) const;
  int SubMatrix(int r0, int r1, int c0, int c1, CMatrixT& out) const;
  CMatrixT Block(int r0, int r1, int c0, int c1) const;
  CMatrixT Row(int i) const;
  int Row(int i, CMatrixT& out) const;
  CMatrixT Col(int j) const;
  int Col(int j, CMatrixT& out) const;
  // A (rows+1) x 1 column: the first `rows` elements of storage, then value.
  CMatrixT Append(T value) const;

  // --- scalar summaries ---
  double Norm() const;   // Frobenius
  double Trace() const;  // sum of (i, i), i < min(rows, cols)
  double Mean() const;   // sum / (rows x cols)

  // --- decompositions and solving (double arithmetic inside) ---
  [[nodiscard]] int QR(CMatrixT& Q, CMatrixT& R) const;
  [[nodiscard]] int QL(CMatrixT& Q, CMatrixT& L) const;
  [[nodiscard]] int Cholesky(CMatrixT& L) const;
  // Golub-Reinsch: U max(m,n) x n, W n x 1 (unsorted, >= 0 on convergence), V n x n.
  [[nodiscard]] int SVD(CMatrixT& U, CMatrixT& W, CMatrixT& V) const;
  [[nodiscard]] int SortedSVD(CMatrixT& U, CMatrixT& W, CMatrixT& V) const;
  double AbsDet() const;
  CMatrixT Transpose() const;
  int Transpose(CMatrixT& out) const;
  CMatrixT PseudoInverse() const;  // n x max(m, n)
  [[nodiscard]] int PseudoInverse(CMatrixT& out) const;
  // Minimum-norm least squares; empty unless b.rows == rows and rows >= cols.
  CMatrixT Solve(const CMatrixT& b) const;
  [[nodiscard]] int Solve(const CMatrixT& b, CMatrixT& out) const;

  // --- diagonal ---
  CMatrixT Diagonal() const;
  CMatrixT& SetIdentity(T value);
  CMatrixT& SetDiagonal(const T* values, int n);
  CMatrixT& SetDiagonal(const CMatrixT& v);

  // --- setting blocks, rows, columns ---
  int Fill(int r0, int r1, int c0, int c1, T value);
  int SetSubMatrix(int r, int c, const CMatrixT& src, int r0, int r1, int c0, int c1);
  int SetSubMatrix(int r, int c, const CMatrixT& src);
  int SetRow(int i, const CMatrixT& v);
  int SetCol(int j, const CMatrixT& v);
  int SwapRows(int a, int b);
  int SwapCols(int a, int b);
  int SwapElements(int a, int b);  // linear indices
  CMatrixT Tile(int m, int n) const;
  int Tile(int m, int n, CMatrixT& out) const;

  // --- small vector operations ---
  CMatrixT CrossMatrix() const;  // [a]x of the first three elements
  int CrossMatrix(CMatrixT& out) const;
  CMatrixT Convolve(const CMatrixT& b) const;  // polynomial product, (k+l-1) x 1
  int Convolve(const CMatrixT& b, CMatrixT& out) const;

  // --- element-wise ---
  CMatrixT ElemMul(const CMatrixT& b) const;
  int ElemMul(const CMatrixT& b, CMatrixT& out) const;
  CMatrixT ElemDiv(const CMatrixT& b) const;
  int ElemDiv(const CMatrixT& b, CMatrixT& out) const;
  CMatrixT RowMeans() const;  // rows x 1
  int RowMeans(CMatrixT& out) const;
  CMatrixT ColMeans() const;  // 1 x cols
  int ColMeans(CMatrixT& out) const;

  // --- arithmetic; a size mismatch gives (or leaves this) empty ---
  CMatrixT operator-(T s) const;
  CMatrixT operator-(const CMatrixT& b) const;
  CMatrixT operator-() const;
  CMatrixT operator+(T s) const;
  CMatrixT operator+(const CMatrixT& b) const;
  CMatrixT operator*(T s) const;
  CMatrixT operator*(const CMatrixT& b) const;  // matrix product
  CMatrixT operator/(T s) const;
  CMatrixT& operator+=(T s);
  CMatrixT& operator+=(const CMatrixT& b);
  CMatrixT& operator-=(T s);
  CMatrixT& operator-=(const CMatrixT& b);
  CMatrixT& operator*=(T s);
  CMatrixT& operator*=(const CMatrixT& b);
  CMatrixT& operator/=(T s);
  friend CMatrixT operator*(T s, const CMatrixT& m) { return m * s; }

  // --- text ---
  // Storing: each element as "%10.6le " (C locale), "\n" after each row and one more
  // after the last. Loading keeps the current size and fills row by row from lines
  // of text, stopping at the first missing line or unreadable number.
  void SerializeText(CArchive& ar);
  // The diagnostic form: "{" then per row "{" elements "%7.4lf" joined by ",\t" and
  // "},\n" ("}\n" after the last row), then "}\n".
  std::string DumpText() const;
};

extern template class CMatrixT<double>;
extern template class CMatrixT<unsigned char>;

using CMatrix = CMatrixT<double>;
using CByteMatrix = CMatrixT<unsigned char>;

// The uniform cubic B-spline basis, divided by 6.
class CBSplineBasis : public CMatrix {
 public:
  CBSplineBasis();
  int Is4x4() const { return rows == 4 && cols == 4; }
};

// A plain point in space.
struct Point3 {
  double x = 0;
  double y = 0;
  double z = 0;
};

}  // namespace lumora
