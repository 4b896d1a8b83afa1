#include "numerics/linalg.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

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

// Golub-Reinsch: Householder bidiagonalisation, accumulation of the right-hand and
// then the left-hand transformations, implicitly shifted QR on the bidiagonal form
// (Golub and Reinsch 1970; the loop structure of the well-known svdcmp).
//
// U and V are kept column-major while we work, so every column operation and every
// rotation runs over contiguous memory; sums are formed in the published order.
int SVD(const CMatrix& A, CMatrix& U, CMatrix& W, CMatrix& V) {
  const int m = A.rows, n = A.cols;
  const int M = std::max(m, n);
  auto fail = [&] {
    U.Clear();
    W.Clear();
    V.Clear();
    return 0;
  };
  if (m <= 0 || n <= 0 || static_cast<long long>(M) * n > 0x7fffffffLL) return fail();
  const long long ld = M;
  auto a = Buffer(ld * n);
  auto v = Buffer(static_cast<long long>(n) * n);
  auto rv1 = Buffer(n);
  auto w = Buffer(n);
  auto tmp = Buffer(std::max(M, n));
  if (!a || !v || !rv1 || !w || !tmp) return fail();

  // Copy A, padded with zero rows to M x n (A may be one of the outputs).
  for (int j = 0; j < n; ++j) {
    double* col = &a[j * ld];
    for (int k = 0; k < m; ++k) col[k] = A.data[static_cast<long long>(k) * n + j];
    for (int k = m; k < M; ++k) col[k] = 0.0;
  }
  auto at = [&](int r, int c) -> double& { return a[c * ld + r]; };
  auto vt = [&](int r, int c) -> double& { return v[static_cast<long long>(c) * n + r]; };

  // Householder reduction to bidiagonal form.
  double g = 0, scale = 0, anorm = 0;
  int l = 0;
  for (int i = 0; i < n; ++i) {
    l = i + 1;
    rv1[i] = scale * g;
    g = scale = 0;
    double s = 0;
    double* ci = &a[i * ld];
    for (int k = i; k < M; ++k) scale += std::fabs(ci[k]);
    if (scale != 0) {
      for (int k = i; k < M; ++k) {
        ci[k] /= scale;
        s += ci[k] * ci[k];
      }
      const double f = ci[i];
      g = std::copysign(std::sqrt(s), -f);
      const double h = f * g - s;
      ci[i] = f - g;
      ReflectColumns(a.get(), ld, l, n, ci, ci, i, i, M, [h](double d) { return d / h; });
      for (int k = i; k < M; ++k) ci[k] *= scale;
    }
    w[i] = scale * g;
    g = scale = 0;
    s = 0;
    if (i != n - 1) {
      for (int k = l; k < n; ++k) scale += std::fabs(at(i, k));
      if (scale != 0) {
        for (int k = l; k < n; ++k) {
          at(i, k) /= scale;
          s += at(i, k) * at(i, k);
        }
        const double f = at(i, l);
        g = std::copysign(std::sqrt(s), -f);
        const double h = f * g - s;
        at(i, l) = f - g;
        for (int k = l; k < n; ++k) rv1[k] = at(i, k) / h;
        // Row j gets s_j = row_j . row_i, then row_j += s_j rv1. The sums of all rows
        // grow together, column by column, each in the published order.
        for (int j = l; j < M; ++j) tmp[j] = 0;
        for (int k = l; k < n; ++k) {
          const double aik = at(i, k);
          const double* __restrict col = &a[k * ld];
          double* __restrict t = tmp.get();
          for (int j = l; j < M; ++j) t[j] += col[j] * aik;
        }
        for (int k = l; k < n; ++k) {
          const double r = rv1[k];
          double* __restrict col = &a[k * ld];
          const double* __restrict t = tmp.get();
          for (int j = l; j < M; ++j) col[j] += t[j] * r;
        }
        for (int k = l; k < n; ++k) at(i, k) *= scale;
      }
    }
    anorm = std::max(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
  }

  // Accumulation of the right-hand transformations.
  for (int i = n - 1; i >= 0; --i) {
    if (i < n - 1) {
      if (g != 0) {
        // Double division avoids a possible underflow.
        for (int j = l; j < n; ++j) vt(j, i) = (at(i, j) / at(i, l)) / g;
        for (int k = l; k < n; ++k) tmp[k] = at(i, k);
        ReflectColumns(v.get(), n, l, n, tmp.get(), &v[static_cast<long long>(i) * n], l, l, n,
                       [](double d) { return d; });
      }
      for (int j = l; j < n; ++j) vt(i, j) = vt(j, i) = 0;
    }
    vt(i, i) = 1;
    g = rv1[i];
    l = i;
  }

  // Accumulation of the left-hand transformations.
  for (int i = n - 1; i >= 0; --i) {
    l = i + 1;
    g = w[i];
    for (int j = l; j < n; ++j) at(i, j) = 0;
    double* ci = &a[i * ld];
    if (g != 0) {
      g = 1.0 / g;
      const double aii = ci[i], gi = g;
      ReflectColumns(a.get(), ld, l, n, ci, ci, l, i, M,
                     [aii, gi](double d) { return (d / aii) * gi; });
      for (int j = i; j < M; ++j) ci[j] *= g;
    } else {
      for (int j = i; j < M; ++j) ci[j] = 0;
    }
    ++ci[i];
  }

  // Diagonalisation of the bidiagonal form.
  constexpr int kMaxSweeps = 30;
  for (int k = n - 1; k >= 0; --k) {
    for (int its = 1; its <= kMaxSweeps; ++its) {
      // Test for splitting. rv1[0] is always zero, so l == 0 always splits; testing
      // it by index keeps a NaN norm from walking below the first element.
      bool flag = true;
      int nm = 0;
      for (l = k; l >= 0; --l) {
        nm = l - 1;
        if (l == 0 || std::fabs(rv1[l]) + anorm == anorm) {
          flag = false;
          break;
        }
        if (std::fabs(w[nm]) + anorm == anorm) break;
      }
      if (flag) {
        // Cancellation of rv1[l], l > 0.
        double c = 0, s = 1;
        for (int i = l; i <= k; ++i) {
          const double f = s * rv1[i];
          rv1[i] = c * rv1[i];
          if (std::fabs(f) + anorm == anorm) break;
          const double gg = w[i];
          double h = Pythag(f, gg);
          w[i] = h;
          h = 1.0 / h;
          c = gg * h;
          s = -f * h;
          Rotate(&a[nm * ld], &a[i * ld], M, c, s);
        }
      }
      const double z = w[k];
      if (l == k) {
        // Convergence: the singular value is made non-negative.
        if (z < 0) {
          w[k] = -z;
          double* vk = &v[static_cast<long long>(k) * n];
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
      double c = 1, s = 1;
      for (int j = l; j <= nm; ++j) {
        const int i = j + 1;
        gg = rv1[i];
        y = w[i];
        h = s * gg;
        gg = c * gg;
        double zz = Pythag(f, h);
        rv1[j] = zz;
        c = f / zz;
        s = h / zz;
        f = x * c + gg * s;
        gg = gg * c - x * s;
        h = y * s;
        y *= c;
        Rotate(&v[static_cast<long long>(j) * n], &v[static_cast<long long>(i) * n], n, c, s);
        zz = Pythag(f, h);
        w[j] = zz;  // the rotation can be arbitrary if zz = 0
        if (zz != 0) {
          zz = 1.0 / zz;
          c = f * zz;
          s = h * zz;
        }
        f = c * gg + s * y;
        x = c * y - s * gg;
        Rotate(&a[j * ld], &a[i * ld], M, c, s);
      }
      rv1[l] = 0;
      rv1[k] = f;
      w[k] = x;
    }
  }

  // Values negligible against the largest become exactly zero.
  double wmax = 0;
  for (int i = 0; i < n; ++i) wmax = std::max(wmax, w[i]);
  const double floor = 1e-20 * wmax;
  for (int i = 0; i < n; ++i) {
    if (w[i] < floor) w[i] = 0;
  }

  if (!U.SetSize(M, n) || !W.SetSize(n, 1) || !V.SetSize(n, n)) return fail();
  for (int r = 0; r < M; ++r) {
    double* ur = &U.data[static_cast<long long>(r) * n];
    for (int c = 0; c < n; ++c) ur[c] = a[c * ld + r];
  }
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) V.data[r * n + c] = v[static_cast<long long>(c) * n + r];
  }
  std::copy_n(w.get(), n, W.data.get());
  return 1;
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

}  // namespace numerics_internal

}  // namespace lumora
