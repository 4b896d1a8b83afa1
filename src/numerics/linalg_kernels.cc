#include "numerics/linalg_kernels.h"

#include <cstring>

// Built with -ffp-contract=fast (see CMakeLists.txt): products and sums fuse into FMA
// where the chosen instruction set has it.

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define LUMORA_CLONES __attribute__((target_clones("arch=haswell", "default")))
#else
#define LUMORA_CLONES
#endif

namespace lumora {

namespace numerics_internal {

namespace {

typedef double V4 __attribute__((vector_size(32)));

inline V4 Load(const double* p) {
  V4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void Store(double* p, V4 v) { std::memcpy(p, &v, sizeof v); }

inline double Sum(V4 v) { return (v[0] + v[1]) + (v[2] + v[3]); }

inline V4 Splat(double x) { return V4{x, x, x, x}; }

}  // namespace

LUMORA_CLONES
double Dot(const double* x, const double* y, int len) {
  V4 s0 = Splat(0), s1 = Splat(0);
  int i = 0;
  for (; i + 8 <= len; i += 8) {
    s0 += Load(x + i) * Load(y + i);
    s1 += Load(x + i + 4) * Load(y + i + 4);
  }
  for (; i + 4 <= len; i += 4) s0 += Load(x + i) * Load(y + i);
  double s = Sum(s0 + s1);
  for (; i < len; ++i) s += x[i] * y[i];
  return s;
}

LUMORA_CLONES
void ApplyReflector(const double* v, double tau, int len, double* a, long long ld, int count) {
  int j = 0;
  for (; j + 4 <= count; j += 4) {
    double* c0 = a + j * ld;
    double* c1 = c0 + ld;
    double* c2 = c1 + ld;
    double* c3 = c2 + ld;
    V4 s0 = Splat(0), s1 = Splat(0), s2 = Splat(0), s3 = Splat(0);
    int i = 0;
    for (; i + 4 <= len; i += 4) {
      const V4 x = Load(v + i);
      s0 += x * Load(c0 + i);
      s1 += x * Load(c1 + i);
      s2 += x * Load(c2 + i);
      s3 += x * Load(c3 + i);
    }
    double d0 = Sum(s0), d1 = Sum(s1), d2 = Sum(s2), d3 = Sum(s3);
    for (int t = i; t < len; ++t) {
      d0 += v[t] * c0[t];
      d1 += v[t] * c1[t];
      d2 += v[t] * c2[t];
      d3 += v[t] * c3[t];
    }
    const double f0 = -tau * d0, f1 = -tau * d1, f2 = -tau * d2, f3 = -tau * d3;
    const V4 g0 = Splat(f0), g1 = Splat(f1), g2 = Splat(f2), g3 = Splat(f3);
    i = 0;
    for (; i + 4 <= len; i += 4) {
      const V4 x = Load(v + i);
      Store(c0 + i, Load(c0 + i) + g0 * x);
      Store(c1 + i, Load(c1 + i) + g1 * x);
      Store(c2 + i, Load(c2 + i) + g2 * x);
      Store(c3 + i, Load(c3 + i) + g3 * x);
    }
    for (; i < len; ++i) {
      c0[i] += f0 * v[i];
      c1[i] += f1 * v[i];
      c2[i] += f2 * v[i];
      c3[i] += f3 * v[i];
    }
  }
  for (; j < count; ++j) {
    double* c = a + j * ld;
    const double f = -tau * Dot(v, c, len);
    const V4 g = Splat(f);
    int i = 0;
    for (; i + 4 <= len; i += 4) Store(c + i, Load(c + i) + g * Load(v + i));
    for (; i < len; ++i) c[i] += f * v[i];
  }
}

LUMORA_CLONES
void MultiplyColumns(const double* a, long long lda, const double* b, long long ldb, double* c,
                     long long ldc, int len, int k, int count) {
  // Rows in blocks that stay in the first-level cache while four columns of C take
  // every column of A in turn.
  constexpr int kRowBlock = 256;
  for (int r0 = 0; r0 < len; r0 += kRowBlock) {
    const int rows = len - r0 < kRowBlock ? len - r0 : kRowBlock;
    int j = 0;
    for (; j + 4 <= count; j += 4) {
      double* c0 = c + j * ldc + r0;
      double* c1 = c0 + ldc;
      double* c2 = c1 + ldc;
      double* c3 = c2 + ldc;
      const double* b0 = b + j * ldb;
      const double* b1 = b0 + ldb;
      const double* b2 = b1 + ldb;
      const double* b3 = b2 + ldb;
      for (int i = 0; i < rows; ++i) c0[i] = c1[i] = c2[i] = c3[i] = 0.0;
      int p = 0;
      for (; p + 2 <= k; p += 2) {
        const double* x = a + p * lda + r0;
        const double* y = x + lda;
        const V4 x0 = Splat(b0[p]), x1 = Splat(b1[p]), x2 = Splat(b2[p]), x3 = Splat(b3[p]);
        const V4 y0 = Splat(b0[p + 1]), y1 = Splat(b1[p + 1]), y2 = Splat(b2[p + 1]),
                 y3 = Splat(b3[p + 1]);
        int i = 0;
        for (; i + 4 <= rows; i += 4) {
          const V4 u = Load(x + i), w = Load(y + i);
          Store(c0 + i, Load(c0 + i) + u * x0 + w * y0);
          Store(c1 + i, Load(c1 + i) + u * x1 + w * y1);
          Store(c2 + i, Load(c2 + i) + u * x2 + w * y2);
          Store(c3 + i, Load(c3 + i) + u * x3 + w * y3);
        }
        for (; i < rows; ++i) {
          c0[i] += x[i] * b0[p] + y[i] * b0[p + 1];
          c1[i] += x[i] * b1[p] + y[i] * b1[p + 1];
          c2[i] += x[i] * b2[p] + y[i] * b2[p + 1];
          c3[i] += x[i] * b3[p] + y[i] * b3[p + 1];
        }
      }
      for (; p < k; ++p) {
        const double* x = a + p * lda + r0;
        for (int i = 0; i < rows; ++i) {
          c0[i] += x[i] * b0[p];
          c1[i] += x[i] * b1[p];
          c2[i] += x[i] * b2[p];
          c3[i] += x[i] * b3[p];
        }
      }
    }
    for (; j < count; ++j) {
      double* cj = c + j * ldc + r0;
      const double* bj = b + j * ldb;
      for (int i = 0; i < rows; ++i) cj[i] = 0.0;
      for (int p = 0; p < k; ++p) {
        const double* x = a + p * lda + r0;
        const double f = bj[p];
        for (int i = 0; i < rows; ++i) cj[i] += x[i] * f;
      }
    }
  }
}

}  // namespace numerics_internal

}  // namespace lumora
