#include "numerics/linalg.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "numerics/linalg_kernels.h"

namespace lumora {

namespace numerics_internal {

namespace {

std::unique_ptr<double[]> Buffer(long long n) {
  if (n <= 0) n = 1;
  return std::unique_ptr<double[]>(new (std::nothrow) double[static_cast<size_t>(n)]);
}

// Normalises column c of the row-major m x n matrix q with a norm computed on values
// scaled by the largest magnitude, so that squares neither overflow nor underflow.
// Returns the norm, or 0 (column untouched) for a zero column.
double NormaliseColumn(CMatrix& q, int c) {
  const int m = q.rows, n = q.cols;
  double e = 0;
  for (int k = 0; k < m; ++k) e = std::max(e, std::fabs(q.data[k * n + c]));
  if (e == 0) return 0;
  double s = 0;
  for (int k = 0; k < m; ++k) {
    const double x = q.data[k * n + c] / e;
    s += x * x;
  }
  const double norm = e * std::sqrt(s);
  const double inv = 1.0 / norm;
  for (int k = 0; k < m; ++k) q.data[k * n + c] *= inv;
  return norm;
}

// Projects the unit column c out of column j and returns the coefficient.
double ProjectOut(CMatrix& q, int c, int j) {
  const int m = q.rows, n = q.cols;
  double d = 0;
  for (int k = 0; k < m; ++k) d += q.data[k * n + c] * q.data[k * n + j];
  for (int k = 0; k < m; ++k) q.data[k * n + j] -= d * q.data[k * n + c];
  return d;
}

// sqrt(a^2 + b^2) without destructive overflow or underflow.
inline double Pythag(double a, double b) {
  const double absa = std::fabs(a), absb = std::fabs(b);
  if (absa > absb) {
    const double r = absb / absa;
    return absa * std::sqrt(1.0 + r * r);
  }
  if (absb == 0.0) return 0.0;
  const double r = absa / absb;
  return absb * std::sqrt(1.0 + r * r);
}

// For the columns j0 <= j < j1 of the column-major buffer a (leading dimension ld):
//   s = sum over k in [kd, len) of p[k] * col_j[k]  (in increasing k, as published),
//   col_j[k] += factor(s) * q[k] for k in [ku, len).
// Four columns go together so that their independent sums overlap in the pipeline;
// every single sum keeps its order, so the results are those of one column at a time.
template <class F>
void ReflectColumns(double* a, long long ld, int j0, int j1, const double* p, const double* q,
                    int kd, int ku, int len, F factor) {
  int j = j0;
  for (; j + 4 <= j1; j += 4) {
    double* __restrict c0 = a + j * ld;
    double* __restrict c1 = c0 + ld;
    double* __restrict c2 = c1 + ld;
    double* __restrict c3 = c2 + ld;
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (int k = kd; k < len; ++k) {
      const double x = p[k];
      s0 += x * c0[k];
      s1 += x * c1[k];
      s2 += x * c2[k];
      s3 += x * c3[k];
    }
    const double f0 = factor(s0), f1 = factor(s1), f2 = factor(s2), f3 = factor(s3);
    for (int k = ku; k < len; ++k) {
      const double x = q[k];
      c0[k] += f0 * x;
      c1[k] += f1 * x;
      c2[k] += f2 * x;
      c3[k] += f3 * x;
    }
  }
  for (; j < j1; ++j) {
    double* __restrict cj = a + j * ld;
    double s = 0;
    for (int k = kd; k < len; ++k) s += p[k] * cj[k];
    const double f = factor(s);
    for (int k = ku; k < len; ++k) cj[k] += f * q[k];
  }
}

// Plane rotation of two columns: (x, y) <- (x c + y s, y c - x s).
inline void Rotate(double* __restrict x, double* __restrict y, int len, double c, double s) {
  for (int k = 0; k < len; ++k) {
    const double a = x[k], b = y[k];
    x[k] = a * c + b * s;
    y[k] = b * c - a * s;
  }
}

}  // namespace

int QR(const CMatrix& A, CMatrix& Q, CMatrix& R) {
  const int n = A.cols;
  CMatrix q(A);
  if (A.rows == 0 || q.rows == 0 || !R.SetSize(n, n, 0.0)) {
    Q.Clear();
    R.Clear();
    return 0;
  }
  for (int i = 0; i < n; ++i) {
    const double norm = NormaliseColumn(q, i);
    if (norm == 0) continue;
    R.data[i * n + i] = norm;
    for (int j = i + 1; j < n; ++j) R.data[i * n + j] = ProjectOut(q, i, j);
  }
  Q = std::move(q);
  return 1;
}

int QL(const CMatrix& A, CMatrix& Q, CMatrix& L) {
  const int n = A.cols;
  CMatrix q(A);
  if (A.rows == 0 || q.rows == 0 || !L.SetSize(n, n, 0.0)) {
    Q.Clear();
    L.Clear();
    return 0;
  }
  for (int c = n - 1; c >= 0; --c) {
    const double norm = NormaliseColumn(q, c);
    if (norm == 0) continue;
    L.data[c * n + c] = norm;
    for (int i = c - 1; i >= 0; --i) L.data[c * n + i] = ProjectOut(q, c, i);
  }
  Q = std::move(q);
  return 1;
}

int Cholesky(const CMatrix& A, CMatrix& L) {
  const int n = A.rows;
  if (A.rows != A.cols || A.rows == 0) {
    L.Clear();
    return 0;
  }
  CMatrix a(A);  // L may be A itself
  if (a.rows == 0 || !L.SetSize(n, n, 0.0)) {
    L.Clear();
    return 0;
  }
  for (int i = 0; i < n; ++i) {
    for (int j = i; j < n; ++j) {
      double x = a.data[i * n + j];
      for (int k = 0; k < i; ++k) x -= L.data[j * n + k] * L.data[i * n + k];
      if (j == i) {
        if (!(x > 0)) {
          L.Clear();
          return 0;
        }
        L.data[i * n + i] = std::sqrt(x);
      } else {
        L.data[j * n + i] = x / L.data[i * n + i];
      }
    }
  }
  return 1;
}

// The singular value decomposition of Golub and Reinsch, "Singular value
// decomposition and least squares solutions", Numer. Math. 14, 403-420 (1970):
// Householder bidiagonalisation, accumulation of the right-hand and then the
// left-hand transformations, and implicitly shifted QR on the bidiagonal form,
// with the loop structure of the well-known svdcmp. The steps below keep the
// published order of every sum, so the results are those of the plain loops.

namespace {

// The working storage of one SVD. A, padded with zero rows to M x n, and V are
// kept column-major while we work, so every column operation and every rotation
// runs over contiguous memory.
struct SvdWork {
  int M = 0;  // max(m, n)
  int n = 0;
  long long ld = 0;               // leading dimension of a (= M)
  std::unique_ptr<double[]> a;    // M x n, becomes U
  std::unique_ptr<double[]> v;    // n x n, becomes V
  std::unique_ptr<double[]> w;    // n: the diagonal, becomes the singular values
  std::unique_ptr<double[]> rv1;  // n: the superdiagonal (rv1[0] = 0)
  std::unique_ptr<double[]> tmp;  // max(M, n) scratch values
  double anorm = 0;               // max |w[i]| + |rv1[i]|: the scale of negligible

  double& At(int r, int c) { return a[c * ld + r]; }
  double& Vt(int r, int c) { return v[static_cast<long long>(c) * n + r]; }
  double* ColumnOfA(int c) { return &a[c * ld]; }
  double* ColumnOfV(int c) { return &v[static_cast<long long>(c) * n]; }
};

// Householder reduction to bidiagonal form: w gets the diagonal, rv1 the
// superdiagonal; a keeps the reflection vectors, and anorm is set.
void Bidiagonalise(SvdWork& s) {
  const int M = s.M, n = s.n;
  double g = 0, scale = 0;
  for (int i = 0; i < n; ++i) {
    const int l = i + 1;
    s.rv1[i] = scale * g;
    g = scale = 0;
    double sum = 0;
    double* ci = s.ColumnOfA(i);
    for (int k = i; k < M; ++k) scale += std::fabs(ci[k]);
    if (scale != 0) {
      for (int k = i; k < M; ++k) {
        ci[k] /= scale;
        sum += ci[k] * ci[k];
      }
      const double f = ci[i];
      g = std::copysign(std::sqrt(sum), -f);
      const double h = f * g - sum;
      ci[i] = f - g;
      ReflectColumns(s.a.get(), s.ld, l, n, ci, ci, i, i, M, [h](double d) { return d / h; });
      for (int k = i; k < M; ++k) ci[k] *= scale;
    }
    s.w[i] = scale * g;
    g = scale = 0;
    sum = 0;
    if (i != n - 1) {
      for (int k = l; k < n; ++k) scale += std::fabs(s.At(i, k));
      if (scale != 0) {
        for (int k = l; k < n; ++k) {
          s.At(i, k) /= scale;
          sum += s.At(i, k) * s.At(i, k);
        }
        const double f = s.At(i, l);
        g = std::copysign(std::sqrt(sum), -f);
        const double h = f * g - sum;
        s.At(i, l) = f - g;
        for (int k = l; k < n; ++k) s.rv1[k] = s.At(i, k) / h;
        // Row j gets s_j = row_j . row_i, then row_j += s_j rv1. The sums of all rows
        // grow together, column by column, each in the published order.
        double* __restrict t = s.tmp.get();
        for (int j = l; j < M; ++j) t[j] = 0;
        for (int k = l; k < n; ++k) {
          const double aik = s.At(i, k);
          const double* __restrict col = s.ColumnOfA(k);
          for (int j = l; j < M; ++j) t[j] += col[j] * aik;
        }
        for (int k = l; k < n; ++k) {
          const double r = s.rv1[k];
          double* __restrict col = s.ColumnOfA(k);
          for (int j = l; j < M; ++j) col[j] += t[j] * r;
        }
        for (int k = l; k < n; ++k) s.At(i, k) *= scale;
      }
    }
    s.anorm = std::max(s.anorm, std::fabs(s.w[i]) + std::fabs(s.rv1[i]));
  }
}

// Accumulation of the right-hand transformations into V.
void AccumulateRight(SvdWork& s) {
  const int n = s.n;
  double g = 0;
  int l = n;
  for (int i = n - 1; i >= 0; --i) {
    if (i < n - 1) {
      if (g != 0) {
        // Double division avoids a possible underflow.
        for (int j = l; j < n; ++j) s.Vt(j, i) = (s.At(i, j) / s.At(i, l)) / g;
        for (int k = l; k < n; ++k) s.tmp[k] = s.At(i, k);
        ReflectColumns(s.v.get(), n, l, n, s.tmp.get(), s.ColumnOfV(i), l, l, n,
                       [](double d) { return d; });
      }
      for (int j = l; j < n; ++j) s.Vt(i, j) = s.Vt(j, i) = 0;
    }
    s.Vt(i, i) = 1;
    g = s.rv1[i];
    l = i;
  }
}

// Accumulation of the left-hand transformations into a, which becomes U.
void AccumulateLeft(SvdWork& s) {
  const int M = s.M, n = s.n;
  for (int i = n - 1; i >= 0; --i) {
    const int l = i + 1;
    double g = s.w[i];
    for (int j = l; j < n; ++j) s.At(i, j) = 0;
    double* ci = s.ColumnOfA(i);
    if (g != 0) {
      g = 1.0 / g;
      const double aii = ci[i], gi = g;
      ReflectColumns(s.a.get(), s.ld, l, n, ci, ci, l, i, M,
                     [aii, gi](double d) { return (d / aii) * gi; });
      for (int j = i; j < M; ++j) ci[j] *= g;
    } else {
      for (int j = i; j < M; ++j) ci[j] = 0;
    }
    ++ci[i];
  }
}

// Diagonalisation of the bidiagonal form by implicitly shifted QR steps, at most
// 30 per singular value; the rotations are applied to U and V. Singular values
// are made non-negative as they converge.
void Diagonalise(SvdWork& s) {
  constexpr int kMaxSweeps = 30;
  const int M = s.M, n = s.n;
  const double anorm = s.anorm;
  double* w = s.w.get();
  double* rv1 = s.rv1.get();
  for (int k = n - 1; k >= 0; --k) {
    for (int its = 1; its <= kMaxSweeps; ++its) {
      // Test for splitting. rv1[0] is always zero, so l == 0 always splits; testing
      // it by index keeps a NaN norm from walking below the first element.
      bool flag = true;
      int l = k, nm = 0;
      for (; l >= 0; --l) {
        nm = l - 1;
        if (l == 0 || std::fabs(rv1[l]) + anorm == anorm) {
          flag = false;
          break;
        }
        if (std::fabs(w[nm]) + anorm == anorm) break;
      }
      if (flag) {
        // Cancellation of rv1[l], l > 0.
        double c = 0, sn = 1;
        for (int i = l; i <= k; ++i) {
          const double f = sn * rv1[i];
          rv1[i] = c * rv1[i];
          if (std::fabs(f) + anorm == anorm) break;
          const double gg = w[i];
          double h = Pythag(f, gg);
          w[i] = h;
          h = 1.0 / h;
          c = gg * h;
          sn = -f * h;
          Rotate(s.ColumnOfA(nm), s.ColumnOfA(i), M, c, sn);
        }
      }
      const double z = w[k];
      if (l == k) {
        // Convergence: the singular value is made non-negative.
        if (z < 0) {
          w[k] = -z;
          double* vk = s.ColumnOfV(k);
          for (int j = 0; j < n; ++j) vk[j] = -vk[j];
        }
        break;
      }
      // Shift from the bottom 2 x 2 minor.
      double x = w[l];
      nm = k - 1;
      double y = w[nm];
      double gg = rv1[nm];
      double h = rv1[k];
      double f = ((y - z) * (y + z) + (gg - h) * (gg + h)) / (2.0 * h * y);
      gg = Pythag(f, 1.0);
      f = ((x - z) * (x + z) + h * ((y / (f + (f >= 0.0 ? std::fabs(gg) : -std::fabs(gg)))) - h)) /
          x;
      // Next QR transformation.
      double c = 1, sn = 1;
      for (int j = l; j <= nm; ++j) {
        const int i = j + 1;
        gg = rv1[i];
        y = w[i];
        h = sn * gg;
        gg = c * gg;
        double zz = Pythag(f, h);
        rv1[j] = zz;
        c = f / zz;
        sn = h / zz;
        f = x * c + gg * sn;
        gg = gg * c - x * sn;
        h = y * sn;
        y *= c;
        Rotate(s.ColumnOfV(j), s.ColumnOfV(i), n, c, sn);
        zz = Pythag(f, h);
        w[j] = zz;  // the rotation can be arbitrary if zz = 0
        if (zz != 0) {
          zz = 1.0 / zz;
          c = f * zz;
          sn = h * zz;
        }
        f = c * gg + sn * y;
        x = c * y - sn * gg;
        Rotate(s.ColumnOfA(j), s.ColumnOfA(i), M, c, sn);
      }
      rv1[l] = 0;
      rv1[k] = f;
      w[k] = x;
    }
  }
}

// Floors the singular values and writes U (rows x n from the column-major u), W and V.
bool FinishSvd(SvdWork& s, const double* u, long long ldu, int rows, CMatrix& U, CMatrix& W,
               CMatrix& V) {
  const int n = s.n;
  // Values negligible against the largest become exactly zero.
  double wmax = 0;
  for (int i = 0; i < n; ++i) wmax = std::max(wmax, s.w[i]);
  const double floor = 1e-20 * wmax;
  for (int i = 0; i < n; ++i) {
    if (s.w[i] < floor) s.w[i] = 0;
  }
  if (!U.SetSize(rows, n) || !W.SetSize(n, 1) || !V.SetSize(n, n)) return false;
  for (int r = 0; r < rows; ++r) {
    double* ur = &U.data[static_cast<long long>(r) * n];
    for (int c = 0; c < n; ++c) ur[c] = u[c * ldu + r];
  }
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) V.data[r * n + c] = s.Vt(r, c);
  }
  std::copy_n(s.w.get(), n, W.data.get());
  return true;
}

}  // namespace

int GolubReinschSVD(const CMatrix& A, CMatrix& U, CMatrix& W, CMatrix& V) {
  const int m = A.rows, n = A.cols;
  const int M = std::max(m, n);
  auto fail = [&] {
    U.Clear();
    W.Clear();
    V.Clear();
    return 0;
  };
  if (m <= 0 || n <= 0 || static_cast<long long>(M) * n > 0x7fffffffLL) return fail();
  SvdWork s;
  s.M = M;
  s.n = n;
  s.ld = M;
  s.a = Buffer(s.ld * n);
  s.v = Buffer(static_cast<long long>(n) * n);
  s.rv1 = Buffer(n);
  s.w = Buffer(n);
  s.tmp = Buffer(std::max(M, n));
  if (!s.a || !s.v || !s.rv1 || !s.w || !s.tmp) return fail();

  // Copy A, padded with zero rows to M x n (A may be one of the outputs).
  for (int j = 0; j < n; ++j) {
    double* col = s.ColumnOfA(j);
    for (int k = 0; k < m; ++k) col[k] = A.data[static_cast<long long>(k) * n + j];
    for (int k = m; k < M; ++k) col[k] = 0.0;
  }

  Bidiagonalise(s);
  AccumulateRight(s);
  AccumulateLeft(s);
  Diagonalise(s);

  return FinishSvd(s, s.a.get(), s.ld, M, U, W, V) ? 1 : fail();
}

namespace {

// The Householder vector of x (len long, x[0] the pivot) in the manner of LAPACK's
// dlarfg: (I - tau v v') x = (beta, 0, ..., 0) with v[0] = 1, which overwrites x;
// beta is returned. tau = 0 (x untouched but x[0] = 1) when x below the pivot is zero.
double MakeReflector(double* x, int len, double& tau) {
  const double alpha = x[0];
  double e = 0;
  for (int i = 1; i < len; ++i) e = std::max(e, std::fabs(x[i]));
  x[0] = 1.0;
  if (e == 0 || !std::isfinite(e)) {
    tau = 0.0;
    return alpha;
  }
  const double inv = 1.0 / e;
  double sum = 0;
  for (int i = 1; i < len; ++i) {
    const double t = x[i] * inv;
    sum += t * t;
  }
  const double beta = -std::copysign(std::hypot(alpha, e * std::sqrt(sum)), alpha);
  tau = (beta - alpha) / beta;
  const double scale = 1.0 / (alpha - beta);
  for (int i = 1; i < len; ++i) x[i] *= scale;
  return beta;
}

// The reflectors of one panel as the block reflector H_0 H_1 ... H_{nb-1} =
// I - V T V' (Schreiber and Van Loan, "A storage-efficient WY representation for
// products of Householder transformations", SIAM J. Sci. Stat. Comput. 10, 1989):
// v (len x nb, column-major) holds the unit lower-trapezoidal vectors, t (nb x nb,
// column-major) gets the upper triangular T.
void BlockReflectorFactor(const double* v, int len, int nb, const double* tau, double* t) {
  for (int i = 0; i < nb; ++i) {
    double* ti = t + i * nb;
    for (int p = 0; p < nb; ++p) ti[p] = 0.0;
    if (tau[i] == 0) continue;
    // T(0:i, i) = -tau_i T(0:i, 0:i) V(:, 0:i)' v_i; v_i is zero above row i.
    for (int p = 0; p < i; ++p) ti[p] = -tau[i] * Dot(v + p * len + i, v + i * len + i, len - i);
    for (int p = 0; p < i; ++p) {
      double sum = 0;
      for (int q = p; q < i; ++q) sum += t[q * nb + p] * ti[q];
      ti[p] = sum;
    }
    ti[i] = tau[i];
  }
}

// C (len x count, leading dimension ldc) = (I - V T' V') C when `transposed`, else
// (I - V T V') C; w is nb x count scratch.
void ApplyBlockReflector(const double* v, int len, int nb, const double* t, bool transposed,
                         double* c, long long ldc, int count, double* w) {
  TransposeMultiply(v, len, c, ldc, w, nb, len, nb, count);
  for (int j = 0; j < count; ++j) {
    double* wj = w + j * nb;
    if (transposed) {  // T' is lower triangular: from the bottom up, in place
      for (int i = nb - 1; i >= 0; --i) {
        double sum = 0;
        for (int p = 0; p <= i; ++p) sum += t[i * nb + p] * wj[p];
        wj[i] = sum;
      }
    } else {  // T is upper triangular: from the top down, in place
      for (int i = 0; i < nb; ++i) {
        double sum = 0;
        for (int p = i; p < nb; ++p) sum += t[p * nb + i] * wj[p];
        wj[i] = sum;
      }
    }
  }
  MultiplyColumns(v, len, w, nb, c, ldc, len, nb, count, -1.0, true);
}

// A tall matrix (rows at least about 1.6 times the columns) is first reduced to its
// n x n triangular factor R by Householder QR, as LAPACK's dgesvd does; the
// Golub-Reinsch steps then run on R alone, and U = Q U_R is rebuilt at the end.
// Reflectors go a panel at a time through their block form, so the work on the
// long columns is matrix products that keep their operands in cache.
int TallSVD(const CMatrix& A, CMatrix& U, CMatrix& W, CMatrix& V) {
  const int m = A.rows, n = A.cols;
  const long long ld = m;
  // Narrower panels suit the small systems, where the block form's own work weighs.
  const int panelWidth = n <= 64 ? 8 : 16;
  const int panels = (n + panelWidth - 1) / panelWidth;
  auto fail = [&] {
    U.Clear();
    W.Clear();
    V.Clear();
    return 0;
  };
  std::unique_ptr<double[]> a = Buffer(ld * n), q = Buffer(ld * n), tau = Buffer(n),
                            beta = Buffer(n), v = Buffer(ld * panelWidth),
                            t = Buffer(static_cast<long long>(panels) * panelWidth * panelWidth),
                            w = Buffer(static_cast<long long>(panelWidth) * n);
  if (!a || !q || !tau || !beta || !v || !t || !w) return fail();
  for (int i = 0; i < m; ++i) {
    const double* row = &A.data[static_cast<long long>(i) * n];
    for (int j = 0; j < n; ++j) a[j * ld + i] = row[j];
  }

  // The panel's vectors (len x nb) with zeros above their unit diagonal, into v.
  auto copyPanel = [&](int k0, int nb) {
    const int len = m - k0;
    for (int i = 0; i < nb; ++i) {
      double* vi = &v[static_cast<long long>(i) * len];
      const double* col = &a[(k0 + i) * ld + k0];
      for (int r = 0; r < i; ++r) vi[r] = 0.0;
      vi[i] = 1.0;
      for (int r = i + 1; r < len; ++r) vi[r] = col[r];
    }
  };

  for (int p = 0; p < panels; ++p) {
    const int k0 = p * panelWidth, k1 = std::min(n, k0 + panelWidth), nb = k1 - k0, len = m - k0;
    for (int k = k0; k < k1; ++k) {
      double* vk = &a[k * ld + k];
      beta[k] = MakeReflector(vk, m - k, tau[k]);
      if (tau[k] != 0) ApplyReflector(vk, tau[k], m - k, vk + ld, ld, k1 - k - 1);
    }
    copyPanel(k0, nb);
    double* tp = &t[static_cast<long long>(p) * panelWidth * panelWidth];
    BlockReflectorFactor(v.get(), len, nb, &tau[k0], tp);
    if (k1 < n)
      ApplyBlockReflector(v.get(), len, nb, tp, true, &a[k1 * ld + k0], ld, n - k1, w.get());
  }

  SvdWork s;
  s.M = s.n = n;
  s.ld = n;
  s.a = Buffer(static_cast<long long>(n) * n);
  s.v = Buffer(static_cast<long long>(n) * n);
  s.rv1 = Buffer(n);
  s.w = Buffer(n);
  s.tmp = Buffer(n);
  if (!s.a || !s.v || !s.rv1 || !s.w || !s.tmp) return fail();
  for (int c = 0; c < n; ++c) {
    for (int r = 0; r < n; ++r) s.At(r, c) = r < c ? a[c * ld + r] : r == c ? beta[c] : 0.0;
  }
  Bidiagonalise(s);
  AccumulateRight(s);
  AccumulateLeft(s);
  Diagonalise(s);

  // Q = H_0 ... H_{n-1} [I; 0], a panel at a time from the last. Columns left of a
  // panel are still unit vectors above its rows, so the panel meets only the
  // block below and right of its corner.
  for (int j = 0; j < n; ++j) {
    double* col = &q[j * ld];
    std::fill(col, col + ld, 0.0);
    col[j] = 1.0;
  }
  for (int p = panels - 1; p >= 0; --p) {
    const int k0 = p * panelWidth, nb = std::min(n, k0 + panelWidth) - k0, len = m - k0;
    copyPanel(k0, nb);
    ApplyBlockReflector(v.get(), len, nb, &t[static_cast<long long>(p) * panelWidth * panelWidth],
                        false, &q[k0 * ld + k0], ld, n - k0, w.get());
  }
  // U = Q U_R, into a (its reflectors are spent).
  MultiplyColumns(q.get(), ld, s.a.get(), n, a.get(), ld, m, n, n, 1.0, false);
  return FinishSvd(s, a.get(), ld, m, U, W, V) ? 1 : fail();
}

}  // namespace

int SVD(const CMatrix& A, CMatrix& U, CMatrix& W, CMatrix& V) {
  const long long m = A.rows, n = A.cols;
  if (n > 0 && 5 * m >= 8 * n && m * n <= 0x7fffffffLL) return TallSVD(A, U, W, V);
  return GolubReinschSVD(A, U, W, V);
}

CMatrix PseudoInverse(const CMatrix& A) {
  CMatrix U, W, V;
  if (!SVD(A, U, W, V)) return CMatrix();
  const int n = W.rows;
  // V D: column i of V times 1 / W(i) where W(i) > 1e-20, else zero.
  for (int i = 0; i < n; ++i) {
    const double d = W.data[i] > 1e-20 ? 1.0 / W.data[i] : 0.0;
    for (int r = 0; r < n; ++r) V.data[r * n + i] *= d;
  }
  return V * U.Transpose();
}

int LeastSquares(const CMatrix& A, const CMatrix& B, CMatrix& X) {
  CMatrix U, W, V;
  if (A.rows == 0 || B.rows != A.rows || B.cols <= 0 || !SVD(A, U, W, V)) {
    X.Clear();
    return 0;
  }
  const int n = W.rows, k = B.cols, m = A.rows;
  // T = D+ U' B, n x k; the rows of U past A's (zero padding of a wide A) meet no row of B.
  CMatrix T(n, k, 0.0);
  if (T.rows == 0 || !X.SetSize(n, k)) {
    X.Clear();
    return 0;
  }
  for (int r = 0; r < m; ++r) {
    const double* ur = &U.data[static_cast<long long>(r) * n];
    const double* br = &B.data[static_cast<long long>(r) * k];
    for (int i = 0; i < n; ++i) {
      for (int t = 0; t < k; ++t) T.data[i * k + t] += ur[i] * br[t];
    }
  }
  for (int i = 0; i < n; ++i) {
    const double d = W.data[i] > 1e-20 ? 1.0 / W.data[i] : 0.0;
    for (int t = 0; t < k; ++t) T.data[i * k + t] *= d;
  }
  for (int r = 0; r < n; ++r) {
    for (int t = 0; t < k; ++t) {
      double s = 0;
      for (int i = 0; i < n; ++i) s += V.data[r * n + i] * T.data[i * k + t];
      X.data[r * k + t] = s;
    }
  }
  return 1;
}

}  // namespace numerics_internal

}  // namespace lumora
