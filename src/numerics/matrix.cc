/*
 * Implements a dense row-major matrix template and instantiates it for double and byte elements.
 * SetSize is the one place storage is sized; copying, blocks, arithmetic and loading all go
 * through it, and most failures leave an empty matrix (zero rows and columns, no data) and return
 * 0. Byte results pass through Store or Divide, which wrap into 0..255, while decompositions
 * convert bytes to doubles, run the double kernels from numerics_internal and wrap the results
 * back. Methods that write to an out-parameter that may be the matrix itself build the result in a
 * temporary and then move it in. Matrices are archived either as raw binary elements behind two
 * int32 dimensions, or as locale-independent text.
 */
#include "numerics/matrix.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/archive.h"
#include "numerics/linalg.h"

namespace lumora {

namespace {

using numerics_internal::WrapToByte;

// Callers index data[r * cols + c] with int arithmetic, so no matrix may hold more
// elements than an int can count.
constexpr long long kMaxElements = std::numeric_limits<int32_t>::max();
// Element data up to this size is read straight into the matrix even when the stream
// cannot tell how much is left.
constexpr long long kUncheckedBytes = 1 << 20;

// Stores an arithmetic result in the element type: doubles as they are, bytes modulo
// 256 (integer results) or truncated and wrapped (floating results).
template <class T, class V>
T Store(V v) {
  // A double target takes the value unchanged, whatever the source type.
  if constexpr (std::is_same_v<T, double>) {
    return static_cast<double>(v);
  } else if constexpr (std::is_floating_point_v<V>) {
    // Floating results are truncated toward zero and wrapped, so -1.5 becomes 255 and 300.7
    // becomes 44.
    return WrapToByte(static_cast<double>(v));
  } else {
    // Integer results (bytes promote to int) convert modulo 256, so 200 + 100 = 300 is stored as
    // 44.
    return static_cast<T>(v);
  }
}

// Byte division goes through doubles so that a zero divisor gives 0 instead of a trap;
// for non-zero divisors this is the ordinary integer quotient.
template <class T>
T Divide(T a, T b) {
  if constexpr (std::is_same_v<T, double>) {
    return a / b;
  } else {
    // A zero divisor yields infinity or NaN in double, which WrapToByte turns into 0; 7 / 2 gives
    // 3.5, truncated to 3.
    return WrapToByte(static_cast<double>(a) / static_cast<double>(b));
  }
}

CMatrix ToDouble(const CByteMatrix& m) {
  CMatrix d;
  // An empty source fails SetSize, so the result is empty as well.
  if (d.SetSize(m.rows, m.cols)) {
    for (long long i = 0; i < m.Count(); ++i) d.data[i] = m.data[i];
  }
  return d;
}

CByteMatrix ToByte(const CMatrix& m) {
  CByteMatrix b;
  if (b.SetSize(m.rows, m.cols)) {
    // Each element is wrapped, so 257.9 becomes 1 and -0.2 becomes 0.
    for (long long i = 0; i < m.Count(); ++i) b.data[i] = WrapToByte(m.data[i]);
  }
  return b;
}

// printf("%*.*le") / ("%*.*lf") without the locale: the desktop application sets the
// user's locale, and the files must keep their decimal point.
void AppendNumber(std::string& out, double v, std::chars_format fmt, int precision, int width) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, fmt, precision);
  int len = static_cast<int>(res.ptr - buf);
  // Pads on the left like a right-justified printf field: with fixed precision 4 and width 7, 1.5
  // gives "1.5000" (6 characters) plus one leading space.
  if (len < width) out.append(static_cast<size_t>(width - len), ' ');
  out.append(buf, static_cast<size_t>(len));
}

// Scans one number the way "%le" does after the caller skipped white space: an
// optional sign, then a decimal or exponent form (two- or three-digit exponents alike),
// or inf / nan.
bool ScanNumber(const char* first, const char* last, double& v) {
  bool negative = false;
  // from_chars does not take a leading '+', so the sign is handled here and applied at the end.
  if (first < last && (*first == '+' || *first == '-')) {
    negative = *first == '-';
    ++first;
  }
  // A second sign, as in "+-1" or "--1", is rejected; without this, from_chars would accept the
  // remaining "-1".
  if (first < last && (*first == '+' || *first == '-')) return false;
  double x = 0;
  // The general format accepts both fixed and exponent forms, and from_chars also accepts inf and
  // nan.
  auto res = std::from_chars(first, last, x, std::chars_format::general);
  // On this error res.ptr still marks the end of the matched text, which is inspected below to
  // tell underflow from overflow.
  if (res.ec == std::errc::result_out_of_range) {
    // Like strtod: overflow gives infinity, underflow zero.
    std::string_view text(first, static_cast<size_t>(res.ptr - first));
    bool tiny =
        text.find("e-") != std::string_view::npos || text.find("E-") != std::string_view::npos;
    // A negative exponent means underflow: "1e-400" reads as 0 and "1e400" as infinity.
    x = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (res.ec != std::errc()) {
    return false;
  }
  // The sign is applied after the range handling, so "-1e400" gives negative infinity.
  v = negative ? -x : x;
  return true;
}

}  // namespace

namespace numerics_internal {

unsigned char WrapToByte(double x) {
  // Infinity and NaN map to 0.
  if (!std::isfinite(x)) return 0;
  double t = std::fmod(std::trunc(x), 256.0);
  // fmod keeps the dividend's sign, so negative remainders are shifted up: -1 becomes 255.
  if (t < 0) t += 256.0;
  return static_cast<unsigned char>(t);
}

}  // namespace numerics_internal

// ---------------------------------------------------------------------------------
// Construction, size

template <class T>
CMatrixT<T>::CMatrixT(int r, int c) {
  // If the dimensions are not positive or allocation fails, the matrix is left empty.
  SetSize(r, c);
}

template <class T>
CMatrixT<T>::CMatrixT(int r, int c, T value) {
  SetSize(r, c, value);
}

template <class T>
CMatrixT<T>::CMatrixT(const CMatrixT& src) {
  // An empty source makes SetSize fail and clear this matrix, so copying an empty matrix yields an
  // empty one.
  if (SetSize(src.rows, src.cols)) std::copy_n(src.data.get(), Count(), data.get());
}

template <class T>
CMatrixT<T>::CMatrixT(CMatrixT&& src) noexcept
    : rows(std::exchange(src.rows, 0)),
      cols(std::exchange(src.cols, 0)),
      data(std::move(src.data)) {}

template <class T>
CMatrixT<T>& CMatrixT<T>::operator=(const CMatrixT& src) {
  if (this == &src) return *this;
  // SetSize keeps the existing buffer when the element count matches, so assigning a 2x3 to a 3x2
  // only relabels the shape.
  if (SetSize(src.rows, src.cols)) std::copy_n(src.data.get(), Count(), data.get());
  return *this;
}

template <class T>
CMatrixT<T>& CMatrixT<T>::operator=(CMatrixT&& src) noexcept {
  if (this == &src) return *this;
  rows = std::exchange(src.rows, 0);
  cols = std::exchange(src.cols, 0);
  data = std::move(src.data);
  return *this;
}

template <class T>
int CMatrixT<T>::SetSize(int n) {
  // A single size makes an n x 1 column vector.
  return SetSize(n, 1);
}

template <class T>
int CMatrixT<T>::SetSize(int r, int c, T value) {
  if (!SetSize(r, c)) return 0;
  // The fill runs only after sizing succeeds; on failure the matrix is empty.
  std::fill_n(data.get(), Count(), value);
  return 1;
}

template <class T>
int CMatrixT<T>::SetSize(int r, int c) {
  // Non-positive dimensions clear the matrix, so a shape such as 0 x 5 is never stored.
  if (r <= 0 || c <= 0) {
    Clear();
    return 0;
  }
  // The product is formed in long long so that 65536 x 65536 does not overflow int before the
  // limit check.
  long long count = static_cast<long long>(r) * c;
  if (count > kMaxElements) {
    Clear();
    return 0;
  }
  // Storage is reallocated only when the element count changes; otherwise the old values stay in
  // place under the new shape. Fresh storage is not initialized.
  if (count != Count() || !data) {
    Clear();
    data.reset(new (std::nothrow) T[static_cast<size_t>(count)]);
    // Allocation failure is reported without throwing, and because Clear already ran the matrix is
    // empty.
    if (!data) return 0;
  }
  rows = r;
  cols = c;
  return 1;
}

template <class T>
int CMatrixT<T>::Zero() {
  std::fill_n(data.get(), Count(), T(0));
  return 0;
}

template <class T>
void CMatrixT<T>::Clear() {
  data.reset();
  rows = cols = 0;
}

template <class T>
int CMatrixT<T>::IsValid(int r, int c) const {
  // Checks a (row, column) pair against the current shape without touching data.
  return r >= 0 && r < rows && c >= 0 && c < cols;
}

// ---------------------------------------------------------------------------------
// Blocks

template <class T>
CMatrixT<T> CMatrixT<T>::SubMatrix(int r0, int r1, int c0, int c1) const {
  CMatrixT out;
  SubMatrix(r0, r1, c0, c1, out);
  return out;
}

template <class T>
int CMatrixT<T>::SubMatrix(int r0, int r1, int c0, int c1, CMatrixT& out) const {
  // Bounds are inclusive on both ends: (1, 2, 0, 0) on a 3x3 matrix gives a 2x1 block. Bad bounds
  // clear out.
  if (r0 < 0 || r0 > r1 || r1 >= rows || c0 < 0 || c0 > c1 || c1 >= cols) {
    out.Clear();
    return 0;
  }
  // When out is this matrix, resizing it first would free the rows being copied, so the block is
  // built in a temporary.
  if (&out == this) {
    CMatrixT tmp;
    int ok = SubMatrix(r0, r1, c0, c1, tmp);
    out = std::move(tmp);
    return ok;
  }
  if (!out.SetSize(r1 - r0 + 1, c1 - c0 + 1)) return 0;
  for (int r = r0; r <= r1; ++r) {
    // Each output row is a contiguous slice of c1 - c0 + 1 elements from source row r.
    std::copy_n(&data[static_cast<size_t>(r) * cols + c0], out.cols,
                &out.data[static_cast<size_t>(r - r0) * out.cols]);
  }
  return 1;
}

template <class T>
CMatrixT<T> CMatrixT<T>::Block(int r0, int r1, int c0, int c1) const {
  return SubMatrix(r0, r1, c0, c1);
}

template <class T>
CMatrixT<T> CMatrixT<T>::Row(int i) const {
  // On an empty matrix, cols - 1 is -1, which fails the bounds check and gives an empty result.
  return Block(i, i, 0, cols - 1);
}

template <class T>
int CMatrixT<T>::Row(int i, CMatrixT& out) const {
  return SubMatrix(i, i, 0, cols - 1, out);
}

template <class T>
CMatrixT<T> CMatrixT<T>::Col(int j) const {
  return Block(0, rows - 1, j, j);
}

template <class T>
int CMatrixT<T>::Col(int j, CMatrixT& out) const {
  return SubMatrix(0, rows - 1, j, j, out);
}

template <class T>
CMatrixT<T> CMatrixT<T>::Append(T value) const {
  CMatrixT out;
  // Treats the matrix as a column vector: the result is (rows + 1) x 1, holding the first rows
  // stored elements followed by value. The first test keeps rows + 1 from overflowing int, and an
  // empty matrix gives a 1x1 result holding value.
  if (rows >= kMaxElements || !out.SetSize(rows + 1, 1)) return out;
  std::copy_n(data.get(), rows, out.data.get());
  out.data[rows] = value;
  return out;
}

// ---------------------------------------------------------------------------------
// Scalar summaries

template <class T>
double CMatrixT<T>::Norm() const {
  double s = 0;
  // Sums squares of all elements in double, so byte products cannot wrap; this is the Frobenius
  // norm.
  for (long long i = 0; i < Count(); ++i) s += static_cast<double>(data[i]) * data[i];
  return std::sqrt(s);
}

template <class T>
double CMatrixT<T>::Trace() const {
  double s = 0;
  // Sums the main diagonal of a possibly rectangular matrix, up to min(rows, cols) entries.
  for (int i = 0; i < std::min(rows, cols); ++i) s += data[static_cast<size_t>(i) * cols + i];
  return s;
}

template <class T>
double CMatrixT<T>::Mean() const {
  double s = 0;
  for (long long i = 0; i < Count(); ++i) s += data[i];
  // An empty matrix divides 0 by 0 and returns NaN.
  return s / static_cast<double>(Count());
}

// ---------------------------------------------------------------------------------
// Decompositions: double kernels, converted for bytes

template <class T>
int CMatrixT<T>::QR(CMatrixT& Q, CMatrixT& R) const {
  if constexpr (std::is_same_v<T, double>) {
    return numerics_internal::QR(*this, Q, R);
  } else {
    CMatrix q, r;
    // Byte input is factorized in doubles, and the factors are wrapped back, so negative entries
    // do not survive: -1.2 becomes 255.
    int ok = numerics_internal::QR(ToDouble(*this), q, r);
    Q = ToByte(q);
    R = ToByte(r);
    return ok;
  }
}

template <class T>
int CMatrixT<T>::QL(CMatrixT& Q, CMatrixT& L) const {
  if constexpr (std::is_same_v<T, double>) {
    return numerics_internal::QL(*this, Q, L);
  } else {
    CMatrix q, l;
    int ok = numerics_internal::QL(ToDouble(*this), q, l);
    Q = ToByte(q);
    L = ToByte(l);
    return ok;
  }
}

template <class T>
int CMatrixT<T>::Cholesky(CMatrixT& L) const {
  if constexpr (std::is_same_v<T, double>) {
    return numerics_internal::Cholesky(*this, L);
  } else {
    CMatrix l;
    int ok = numerics_internal::Cholesky(ToDouble(*this), l);
    L = ToByte(l);
    return ok;
  }
}

template <class T>
int CMatrixT<T>::SVD(CMatrixT& U, CMatrixT& W, CMatrixT& V) const {
  if constexpr (std::is_same_v<T, double>) {
    return numerics_internal::SVD(*this, U, W, V);
  } else {
    CMatrix u, w, v;
    int ok = numerics_internal::SVD(ToDouble(*this), u, w, v);
    U = ToByte(u);
    W = ToByte(w);
    V = ToByte(v);
    return ok;
  }
}

template <class T>
int CMatrixT<T>::SortedSVD(CMatrixT& U, CMatrixT& W, CMatrixT& V) const {
  // After the SVD, a selection sort puts the singular values in descending order. Each swap in W
  // is matched by the same column swap in U and V, so the factorization stays consistent. For
  // example, W = [1, 3, 2] becomes [3, 1, 2] and then [3, 2, 1].
  if (!SVD(U, W, V)) return 0;
  const int n = W.rows;
  for (int i = 0; i + 1 < n; ++i) {
    int best = i;
    T largest = W.data[i];
    for (int j = i + 1; j < n; ++j) {
      if (W.data[j] > largest) {
        largest = W.data[j];
        best = j;
      }
    }
    if (best != i) {
      U.SwapCols(i, best);
      V.SwapCols(i, best);
      // W is addressed by flat index, which matches its rows because n is taken from W.rows.
      W.SwapElements(i, best);
    }
  }
  return 1;
}

template <class T>
double CMatrixT<T>::AbsDet() const {
  CMatrix u, w, v;
  int ok;
  // Both element types use the double kernel, so byte matrices get an unwrapped determinant.
  if constexpr (std::is_same_v<T, double>) {
    ok = numerics_internal::SVD(*this, u, w, v);
  } else {
    ok = numerics_internal::SVD(ToDouble(*this), u, w, v);
  }
  if (!ok) return 0;
  double d = 1;
  // The product of the singular values is the absolute determinant of a square matrix; a failed
  // SVD returns 0.
  for (int i = 0; i < w.rows; ++i) d *= w.data[i];
  return d;
}

template <class T>
CMatrixT<T> CMatrixT<T>::Transpose() const {
  CMatrixT out;
  Transpose(out);
  return out;
}

template <class T>
int CMatrixT<T>::Transpose(CMatrixT& out) const {
  // As with SubMatrix, transposing into itself needs a temporary because out is resized to cols x
  // rows.
  if (&out == this) {
    CMatrixT tmp;
    int ok = Transpose(tmp);
    out = std::move(tmp);
    return ok;
  }
  if (!out.SetSize(cols, rows)) return 0;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      // Element (r, c) moves to (c, r), and the output rows are rows elements wide.
      out.data[static_cast<size_t>(c) * rows + r] = data[static_cast<size_t>(r) * cols + c];
    }
  }
  return 1;
}

template <class T>
CMatrixT<T> CMatrixT<T>::PseudoInverse() const {
  if constexpr (std::is_same_v<T, double>) {
    return numerics_internal::PseudoInverse(*this);
  } else {
    return ToByte(numerics_internal::PseudoInverse(ToDouble(*this)));
  }
}

template <class T>
int CMatrixT<T>::PseudoInverse(CMatrixT& out) const {
  out = PseudoInverse();
  // Failure is signaled by an empty result.
  return out.rows != 0;
}

template <class T>
CMatrixT<T> CMatrixT<T>::Solve(const CMatrixT& b) const {
  CMatrixT out;
  // The int result is dropped on purpose; callers check out.rows instead.
  static_cast<void>(Solve(b, out));  // a failed solve leaves out empty
  return out;
}

template <class T>
int CMatrixT<T>::Solve(const CMatrixT& b, CMatrixT& out) const {
  // b must have one row per equation; otherwise out is cleared.
  if (b.rows != rows) {
    out.Clear();
    return 0;
  }
  if constexpr (std::is_same_v<T, double>) {
    // Least-squares solution via the pseudo-inverse; operator* returns an empty matrix if the
    // shapes do not chain.
    out = PseudoInverse() * b;
  } else {
    // For bytes, the whole solve runs in doubles and only the final answer is wrapped.
    out = ToByte(ToDouble(*this).Solve(ToDouble(b)));
  }
  return out.rows != 0;
}

// ---------------------------------------------------------------------------------
// Diagonal

template <class T>
CMatrixT<T> CMatrixT<T>::Diagonal() const {
  CMatrixT out;
  int n = std::min(rows, cols);
  // An empty matrix gives n = 0, SetSize fails and the result is empty.
  if (!out.SetSize(n, 1)) return out;
  for (int i = 0; i < n; ++i) out.data[i] = data[static_cast<size_t>(i) * cols + i];
  return out;
}

template <class T>
CMatrixT<T>& CMatrixT<T>::SetIdentity(T value) {
  Zero();
  // Zero, then value on the main diagonal of a possibly rectangular matrix; an empty matrix stays
  // empty.
  for (int i = 0; i < std::min(rows, cols); ++i) data[static_cast<size_t>(i) * cols + i] = value;
  return *this;
}

template <class T>
CMatrixT<T>& CMatrixT<T>::SetDiagonal(const T* values, int n) {
  // values may point into this matrix, so they are copied before SetSize can free that storage.
  std::vector<T> copy;
  if (n > 0 && values) copy.assign(values, values + n);
  // A non-positive n, a null pointer or a failed size clears the matrix; otherwise the result is n
  // x n with zeros off the diagonal.
  if (!SetSize(n, n, T(0)) || copy.empty()) {
    Clear();
    return *this;
  }
  for (int i = 0; i < n; ++i) data[static_cast<size_t>(i) * n + i] = copy[i];
  return *this;
}

template <class T>
CMatrixT<T>& CMatrixT<T>::SetDiagonal(const CMatrixT& v) {
  if (v.Count() > std::numeric_limits<int>::max()) {
    Clear();
    return *this;
  }
  // Working from a copy lets v be this matrix itself.
  CMatrixT copy(v);
  return SetDiagonal(copy.data.get(), static_cast<int>(copy.Count()));
}

// ---------------------------------------------------------------------------------
// Setting blocks

template <class T>
int CMatrixT<T>::Fill(int r0, int r1, int c0, int c1, T value) {
  // Inclusive bounds, as in SubMatrix; invalid bounds return 0 and leave the matrix unchanged
  // rather than cleared.
  if (r0 < 0 || r0 > r1 || r1 >= rows || c0 < 0 || c0 > c1 || c1 >= cols) return 0;
  for (int r = r0; r <= r1; ++r) {
    std::fill_n(&data[static_cast<size_t>(r) * cols + c0], c1 - c0 + 1, value);
  }
  return 1;
}

template <class T>
int CMatrixT<T>::SetSubMatrix(int r, int c, const CMatrixT& src, int r0, int r1, int c0, int c1) {
  if (r0 < 0 || r0 > r1 || r1 >= src.rows || c0 < 0 || c0 > c1 || c1 >= src.cols) return 0;
  const int h = r1 - r0 + 1, w = c1 - c0 + 1;
  // Written as r > rows - h so the fit check cannot overflow: with 4 rows and h = 2, r may be at
  // most 2.
  if (r < 0 || c < 0 || r > rows - h || c > cols - w) return 0;
  // Copying from its own storage could read values already overwritten when the regions overlap,
  // so a copy is used instead.
  if (&src == this) {
    CMatrixT copy(src);
    return SetSubMatrix(r, c, copy, r0, r1, c0, c1);
  }
  for (int i = 0; i < h; ++i) {
    std::copy_n(&src.data[static_cast<size_t>(r0 + i) * src.cols + c0], w,
                &data[static_cast<size_t>(r + i) * cols + c]);
  }
  return 1;
}

template <class T>
int CMatrixT<T>::SetSubMatrix(int r, int c, const CMatrixT& src) {
  // An empty source is rejected, because its rows - 1 bounds would be invalid.
  if (r < 0 || c < 0 || src.rows == 0 || r > rows - src.rows || c > cols - src.cols) return 0;
  return SetSubMatrix(r, c, src, 0, src.rows - 1, 0, src.cols - 1);
}

template <class T>
int CMatrixT<T>::SetRow(int i, const CMatrixT& v) {
  // v must be a 1 x cols row vector.
  if (i < 0 || i >= rows || v.rows != 1 || v.cols != cols) return 0;
  std::copy_n(v.data.get(), cols, &data[static_cast<size_t>(i) * cols]);
  return 1;
}

template <class T>
int CMatrixT<T>::SetCol(int j, const CMatrixT& v) {
  // v must be a rows x 1 column vector.
  if (j < 0 || j >= cols || v.cols != 1 || v.rows != rows) return 0;
  for (int r = 0; r < rows; ++r) data[static_cast<size_t>(r) * cols + j] = v.data[r];
  return 1;
}

template <class T>
int CMatrixT<T>::SwapRows(int a, int b) {
  // Equal indices succeed before the range check, even when out of range.
  if (a == b) return 1;
  if (a < 0 || a >= rows || b < 0 || b >= rows) return 0;
  std::swap_ranges(&data[static_cast<size_t>(a) * cols], &data[static_cast<size_t>(a + 1) * cols],
                   &data[static_cast<size_t>(b) * cols]);
  return 1;
}

template <class T>
int CMatrixT<T>::SwapCols(int a, int b) {
  if (a == b) return 1;
  if (a < 0 || a >= cols || b < 0 || b >= cols) return 0;
  for (int r = 0; r < rows; ++r) {
    std::swap(data[static_cast<size_t>(r) * cols + a], data[static_cast<size_t>(r) * cols + b]);
  }
  return 1;
}

template <class T>
int CMatrixT<T>::SwapElements(int a, int b) {
  if (a == b) return 1;
  // Indices are flat positions in storage order; SortedSVD relies on this for the singular values.
  if (a < 0 || a >= Count() || b < 0 || b >= Count()) return 0;
  std::swap(data[a], data[b]);
  return 1;
}

template <class T>
CMatrixT<T> CMatrixT<T>::Tile(int m, int n) const {
  CMatrixT out;
  Tile(m, n, out);
  return out;
}

template <class T>
int CMatrixT<T>::Tile(int m, int n, CMatrixT& out) const {
  if (&out == this) {
    CMatrixT tmp;
    int ok = Tile(m, n, tmp);
    out = std::move(tmp);
    return ok;
  }
  // The tile products are checked in long long before SetSize multiplies them as ints. An empty
  // source or non-positive counts clear out.
  if (m <= 0 || n <= 0 || rows == 0 || static_cast<long long>(m) * rows > kMaxElements ||
      static_cast<long long>(n) * cols > kMaxElements || !out.SetSize(m * rows, n * cols)) {
    out.Clear();
    return 0;
  }
  for (int r = 0; r < out.rows; ++r) {
    // Output row r repeats source row r % rows: tiling a 2x3 matrix by (2, 2) gives 4x6, and
    // output row 3 uses source row 1.
    const T* src = &data[static_cast<size_t>(r % rows) * cols];
    for (int k = 0; k < n; ++k) {
      std::copy_n(src, cols, &out.data[static_cast<size_t>(r) * out.cols + k * cols]);
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------------
// Small vector operations

template <class T>
CMatrixT<T> CMatrixT<T>::CrossMatrix() const {
  CMatrixT out;
  // The value form reads only the first three stored elements, so any matrix with at least three
  // elements is accepted.
  if (Count() < 3) return out;
  const T x = data[0], y = data[1], z = data[2];
  if (!out.SetSize(3, 3)) return out;
  const T o = 0;
  // Row-major skew-symmetric matrix [0, -z, y; z, 0, -x; -y, x, 0], whose product with v is the
  // cross product. For bytes, negation wraps, so -1 becomes 255.
  const T values[9] = {o, Store<T>(-z), y, z, o, Store<T>(-x), Store<T>(-y), x, o};
  std::copy_n(values, 9, out.data.get());
  return out;
}

template <class T>
int CMatrixT<T>::CrossMatrix(CMatrixT& out) const {
  // Unlike the value form, this form requires exactly three elements.
  if (Count() != 3) {
    out.Clear();
    return 0;
  }
  out = CrossMatrix();
  return out.rows != 0;
}

template <class T>
CMatrixT<T> CMatrixT<T>::Convolve(const CMatrixT& b) const {
  CMatrixT out;
  Convolve(b, out);
  return out;
}

template <class T>
int CMatrixT<T>::Convolve(const CMatrixT& b, CMatrixT& out) const {
  const long long k = Count(), l = b.Count();
  // Full linear convolution of both matrices taken as flat sequences, giving a column vector of k
  // + l - 1 elements. For example, [1, 2] convolved with [1, 1] gives [1, 3, 2].
  if (k <= 0 || l <= 0 || k + l - 1 > kMaxElements) {
    out.Clear();
    return 0;
  }
  CMatrixT c;
  if (!c.SetSize(static_cast<int>(k + l - 1), 1, T(0))) {
    out.Clear();
    return 0;
  }
  for (long long i = 0; i < k; ++i) {
    // The sum is built in c, so out may be this matrix or b. For bytes, each partial sum is
    // wrapped as it is stored.
    for (long long j = 0; j < l; ++j) c.data[i + j] = Store<T>(c.data[i + j] + b.data[j] * data[i]);
  }
  out = std::move(c);
  return 1;
}

// ---------------------------------------------------------------------------------
// Element-wise

template <class T>
CMatrixT<T> CMatrixT<T>::ElemMul(const CMatrixT& b) const {
  CMatrixT out;
  ElemMul(b, out);
  return out;
}

template <class T>
int CMatrixT<T>::ElemMul(const CMatrixT& b, CMatrixT& out) const {
  // The shapes must match and be non-empty.
  if (b.rows != rows || b.cols != cols || rows == 0) {
    out.Clear();
    return 0;
  }
  CMatrixT c;
  // The comma expression clears out and then returns 0.
  if (!c.SetSize(rows, cols)) return out.Clear(), 0;
  for (long long i = 0; i < Count(); ++i) c.data[i] = Store<T>(data[i] * b.data[i]);
  out = std::move(c);
  return 1;
}

template <class T>
CMatrixT<T> CMatrixT<T>::ElemDiv(const CMatrixT& b) const {
  CMatrixT out;
  ElemDiv(b, out);
  return out;
}

template <class T>
int CMatrixT<T>::ElemDiv(const CMatrixT& b, CMatrixT& out) const {
  if (b.rows != rows || b.cols != cols || rows == 0) {
    out.Clear();
    return 0;
  }
  CMatrixT c;
  if (!c.SetSize(rows, cols)) return out.Clear(), 0;
  // A zero divisor gives 0 for bytes and an IEEE infinity or NaN for doubles.
  for (long long i = 0; i < Count(); ++i) c.data[i] = Divide<T>(data[i], b.data[i]);
  out = std::move(c);
  return 1;
}

template <class T>
CMatrixT<T> CMatrixT<T>::RowMeans() const {
  CMatrixT out;
  RowMeans(out);
  return out;
}

template <class T>
int CMatrixT<T>::RowMeans(CMatrixT& out) const {
  CMatrixT c;
  // An empty matrix fails SetSize, which clears out.
  if (!c.SetSize(rows, 1, T(0))) return out.Clear(), 0;
  for (int r = 0; r < rows; ++r) {
    double s = 0;
    for (int k = 0; k < cols; ++k) s += data[static_cast<size_t>(r) * cols + k];
    // The sums are in double; byte means are truncated, so 2.5 is stored as 2.
    c.data[r] = Store<T>(s / cols);
  }
  out = std::move(c);
  return 1;
}

template <class T>
CMatrixT<T> CMatrixT<T>::ColMeans() const {
  CMatrixT out;
  ColMeans(out);
  return out;
}

template <class T>
int CMatrixT<T>::ColMeans(CMatrixT& out) const {
  CMatrixT c;
  if (!c.SetSize(1, cols, T(0))) return out.Clear(), 0;
  // Per-column double sums are built in one pass over the row-major data.
  std::vector<double> sums(static_cast<size_t>(cols), 0.0);
  for (int r = 0; r < rows; ++r) {
    for (int k = 0; k < cols; ++k) sums[k] += data[static_cast<size_t>(r) * cols + k];
  }
  for (int k = 0; k < cols; ++k) c.data[k] = Store<T>(sums[k] / rows);
  out = std::move(c);
  return 1;
}

// ---------------------------------------------------------------------------------
// Arithmetic

namespace {

template <class T, class F>
CMatrixT<T> Map(const CMatrixT<T>& a, F f) {
  CMatrixT<T> out;
  // An empty input gives an empty output.
  if (!out.SetSize(a.rows, a.cols)) return out;
  for (long long i = 0; i < a.Count(); ++i) out.data[i] = f(a.data[i]);
  return out;
}

template <class T, class F>
CMatrixT<T> Zip(const CMatrixT<T>& a, const CMatrixT<T>& b, F f) {
  CMatrixT<T> out;
  // Mismatched shapes give an empty result.
  if (a.rows != b.rows || a.cols != b.cols || !out.SetSize(a.rows, a.cols)) return out;
  for (long long i = 0; i < a.Count(); ++i) out.data[i] = f(a.data[i], b.data[i]);
  return out;
}

}  // namespace

template <class T>
CMatrixT<T> CMatrixT<T>::operator-(T s) const {
  // For bytes, the difference is formed in int before Store wraps it: 3 - 5 = -2 becomes 254.
  return Map(*this, [s](T x) { return Store<T>(x - s); });
}

template <class T>
CMatrixT<T> CMatrixT<T>::operator-(const CMatrixT& b) const {
  return Zip(*this, b, [](T x, T y) { return Store<T>(x - y); });
}

template <class T>
CMatrixT<T> CMatrixT<T>::operator-() const {
  return Map(*this, [](T x) { return Store<T>(-x); });
}

template <class T>
CMatrixT<T> CMatrixT<T>::operator+(T s) const {
  return Map(*this, [s](T x) { return Store<T>(x + s); });
}

template <class T>
CMatrixT<T> CMatrixT<T>::operator+(const CMatrixT& b) const {
  return Zip(*this, b, [](T x, T y) { return Store<T>(x + y); });
}

template <class T>
CMatrixT<T> CMatrixT<T>::operator*(T s) const {
  return Map(*this, [s](T x) { return Store<T>(x * s); });
}

template <class T>
CMatrixT<T> CMatrixT<T>::operator*(const CMatrixT& b) const {
  CMatrixT out;
  // The inner dimensions must agree (b.rows == cols); otherwise the result is empty.
  if (b.rows != cols || !out.SetSize(rows, b.cols)) return out;
  // Bytes accumulate in unsigned arithmetic, whose low eight bits are the wrapped sum.
  using Acc = std::conditional_t<std::is_same_v<T, double>, double, unsigned>;
  // The loops run in i-k-j order, so each row of b is read contiguously into one accumulator row
  // per output row.
  std::vector<Acc> acc(static_cast<size_t>(b.cols));
  for (int i = 0; i < rows; ++i) {
    std::fill(acc.begin(), acc.end(), Acc(0));
    const T* a = &data[static_cast<size_t>(i) * cols];
    for (int k = 0; k < cols; ++k) {
      // Unsigned arithmetic wraps modulo 2^32, whose low eight bits equal the sum modulo 256. For
      // example, 200*2 + 100*1 = 500 is stored as 244.
      const Acc aik = a[k];
      const T* bk = &b.data[static_cast<size_t>(k) * b.cols];
      for (int j = 0; j < b.cols; ++j) acc[j] += aik * static_cast<Acc>(bk[j]);
    }
    T* o = &out.data[static_cast<size_t>(i) * out.cols];
    for (int j = 0; j < b.cols; ++j) o[j] = static_cast<T>(acc[j]);
  }
  return out;
}

template <class T>
CMatrixT<T> CMatrixT<T>::operator/(T s) const {
  return Map(*this, [s](T x) { return Divide<T>(x, s); });
}

template <class T>
CMatrixT<T>& CMatrixT<T>::operator+=(T s) {
  for (long long i = 0; i < Count(); ++i) data[i] = Store<T>(data[i] + s);
  return *this;
}

template <class T>
CMatrixT<T>& CMatrixT<T>::operator+=(const CMatrixT& b) {
  // Adding a matrix of a different shape clears this matrix.
  if (b.rows != rows || b.cols != cols) {
    Clear();
    return *this;
  }
  for (long long i = 0; i < Count(); ++i) data[i] = Store<T>(data[i] + b.data[i]);
  return *this;
}

template <class T>
CMatrixT<T>& CMatrixT<T>::operator-=(T s) {
  for (long long i = 0; i < Count(); ++i) data[i] = Store<T>(data[i] - s);
  return *this;
}

template <class T>
CMatrixT<T>& CMatrixT<T>::operator-=(const CMatrixT& b) {
  if (b.rows != rows || b.cols != cols) {
    Clear();
    return *this;
  }
  for (long long i = 0; i < Count(); ++i) data[i] = Store<T>(data[i] - b.data[i]);
  return *this;
}

template <class T>
CMatrixT<T>& CMatrixT<T>::operator*=(T s) {
  for (long long i = 0; i < Count(); ++i) data[i] = Store<T>(data[i] * s);
  return *this;
}

template <class T>
CMatrixT<T>& CMatrixT<T>::operator*=(const CMatrixT& b) {
  *this = *this * b;
  return *this;
}

template <class T>
CMatrixT<T>& CMatrixT<T>::operator/=(T s) {
  for (long long i = 0; i < Count(); ++i) data[i] = Divide<T>(data[i], s);
  return *this;
}

// ---------------------------------------------------------------------------------
// Archive forms

template <class T>
void CMatrixT<T>::Serialize(CArchive& ar) {
  // The binary form is two int32 dimensions followed by the elements' raw in-memory bytes.
  if (ar.IsStoring()) {
    ar.WriteInt32(rows);
    ar.WriteInt32(cols);
    // An empty matrix writes only its dimensions.
    if (Count() > 0) ar.Write(data.get(), static_cast<size_t>(Count()) * sizeof(T));
    return;
  }
  int32_t r = 0, c = 0;
  // A truncated header leaves the matrix empty.
  if (!ar.ReadInt32(r) || !ar.ReadInt32(c)) {
    Clear();
    return;
  }
  if (r <= 0 || c <= 0) {
    Clear();  // a stored empty matrix: no element bytes follow
    return;
  }
  // Refuse sizes the rest of the stream cannot hold before allocating for them.
  const long long count = static_cast<long long>(r) * c;
  const long long bytes = count * static_cast<long long>(sizeof(T));
  // A negative value means the stream cannot report its remaining length; an oversized count skips
  // the query.
  const int64_t left = count > kMaxElements ? 0 : ar.BytesRemaining();
  // For example, 1000 x 1000 doubles need 8,000,000 bytes; a stream reporting fewer bytes left
  // fails before any allocation.
  if (count > kMaxElements || (left >= 0 && bytes > left)) {
    Clear();
    ar.SetFailed();
    return;
  }
  // The piecewise path applies only when the length is unknown and the data exceeds 1 MiB.
  if (left < 0 && bytes > kUncheckedBytes) {
    // A stream that cannot tell its length: take the elements in pieces, so that
    // memory grows only with what actually arrives.
    std::vector<T> buffer;
    while (static_cast<long long>(buffer.size()) < count) {
      const size_t have = buffer.size();
      // Each piece is at most 1 MiB: 131072 doubles or 1048576 bytes.
      const size_t piece = static_cast<size_t>(
          std::min<long long>(kUncheckedBytes / sizeof(T), count - static_cast<long long>(have)));
      buffer.resize(have + piece);
      // A short read clears the matrix and discards the pieces read so far.
      if (!ar.Read(&buffer[have], piece * sizeof(T))) {
        Clear();
        return;
      }
    }
    // The matrix is sized only once every element has arrived.
    if (!SetSize(r, c)) {
      ar.SetFailed();
      return;
    }
    std::copy(buffer.begin(), buffer.end(), data.get());
    return;
  }
  if (!SetSize(r, c)) {
    ar.SetFailed();
    return;
  }
  // Smaller or length-checked data is read directly into the matrix; a failed read clears it.
  if (!ar.Read(data.get(), static_cast<size_t>(bytes))) Clear();
}

template <class T>
void CMatrixT<T>::SerializeText(CArchive& ar) {
  if (ar.IsStoring()) {
    std::string text;
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) {
        // Each element is written in scientific form with six digits, right-justified to width 10
        // and followed by a space; each row ends in a newline, and a blank line closes the block.
        AppendNumber(text, static_cast<double>(data[static_cast<size_t>(r) * cols + c]),
                     std::chars_format::scientific, 6, 10);
        text += ' ';
      }
      text += '\n';
    }
    text += '\n';
    ar.WriteString(text);
    return;
  }
  // Loading keeps the current shape and reads one line per row. A failed read or parse stops
  // early, leaving the elements already read in place.
  std::string line;
  for (int r = 0; r < rows; ++r) {
    if (!ar.ReadString(line)) return;
    const char* p = line.data();
    const char* end = p + line.size();
    for (int c = 0; c < cols; ++c) {
      // Skips the same white space "%le" would skip.
      while (p < end &&
             (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')) {
        ++p;
      }
      double v;
      if (!ScanNumber(p, end, v)) return;
      // Values are stored through Store, so byte matrices truncate and wrap what they read.
      data[static_cast<size_t>(r) * cols + c] = Store<T>(v);
      while (p < end && *p != ' ' && *p != '\t' && *p != '\n') ++p;
    }
  }
}

template <class T>
std::string CMatrixT<T>::DumpText() const {
  // Nested braces like an initializer list: commas and tabs between elements, fixed four decimals,
  // width 7.
  std::string text = "{";
  for (int r = 0; r < rows; ++r) {
    text += '{';
    for (int c = 0; c < cols; ++c) {
      if (c) text += ",\t";
      AppendNumber(text, static_cast<double>(data[static_cast<size_t>(r) * cols + c]),
                   std::chars_format::fixed, 4, 7);
    }
    text += r + 1 < rows ? "},\n" : "}\n";
  }
  text += "}\n";
  return text;
}

// Only these two element types get member definitions from this file.
template class CMatrixT<double>;
template class CMatrixT<unsigned char>;

// ---------------------------------------------------------------------------------

CBSplineBasis::CBSplineBasis() {
  // Coefficients of the uniform cubic B-spline basis matrix, scaled by 6.
  static const double kBasis[16] = {-1, 3, -3, 1, 3, -6, 3, 0, -3, 0, 3, 0, 1, 4, 1, 0};
  SetSize(4, 4);
  // The following division by 6 brings the coefficients to their proper scale.
  std::copy_n(kBasis, 16, data.get());
  *this /= 6.0;
}

}  // namespace lumora
