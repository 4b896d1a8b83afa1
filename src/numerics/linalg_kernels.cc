/*
 * Four double-precision kernels over column-major data with contiguous columns: a dot product, a
 * Householder reflector applied to a run of columns, C = alpha A B (optionally accumulated), and W
 * = A' B. Each works on four-double vectors moved with memcpy, keeps several accumulators in
 * registers and finishes leftover rows with scalar loops. ApplyReflector calls Dot for its last
 * count % 4 columns; otherwise the kernels share no state and need no call order.
 */
#include "numerics/linalg_kernels.h"

#include <cstring>

// Built with -ffp-contract=fast (see CMakeLists.txt): products and sums fuse into FMA
// where the chosen instruction set has it.

// The clone is chosen by a resolver the dynamic loader runs before any
// constructor; ThreadSanitizer's instrumentation of it would run before the tool
// is set up, so a race-checking build keeps the default kernels only.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define LUMORA_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define LUMORA_CLONES
#endif

namespace lumora {

namespace numerics_internal {

namespace {

typedef double V4 __attribute__((vector_size(32)));

inline V4 Load(const double* p) {
  V4 v;
  // memcpy lets p have any alignment, which a V4 object itself would not; p needs four readable
  // doubles.
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void Store(double* p, V4 v) { std::memcpy(p, &v, sizeof v); }

// Lanes are added in this fixed pairing; changing it changes every kernel's rounding.
inline double Sum(V4 v) { return (v[0] + v[1]) + (v[2] + v[3]); }

inline V4 Splat(double x) { return V4{x, x, x, x}; }

}  // namespace

LUMORA_CLONES
double Dot(const double* x, const double* y, int len) {
  // Two accumulators take eight elements a pass, then one takes four, then a scalar tail: len = 13
  // runs one eight-pass (0..7), one four-pass (8..11) and the tail for 12.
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
    // Adding f v with f = -tau (v . c) gives c - tau (v . c) v.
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
    // These columns sum through Dot's two accumulators rather than one, so their rounding can
    // differ from a column handled in a group of four.
    const double f = -tau * Dot(v, c, len);
    const V4 g = Splat(f);
    int i = 0;
    for (; i + 4 <= len; i += 4) Store(c + i, Load(c + i) + g * Load(v + i));
    for (; i < len; ++i) c[i] += f * v[i];
  }
}

LUMORA_CLONES
void MultiplyColumns(const double* a, long long lda, const double* b, long long ldb, double* c,
                     long long ldc, int len, int k, int count, double alpha, bool add) {
  // Rows in blocks whose part of A stays in the second-level cache while every group
  // of four columns of C passes; eight rows by four columns of C sit in registers
  // while they take all k columns of A.
  constexpr int kRowBlock = 128;
  for (int r0 = 0; r0 < len; r0 += kRowBlock) {
    // End of this row block: len = 300 gives blocks [0,128), [128,256) and [256,300).
    const int r1 = len - r0 < kRowBlock ? len : r0 + kRowBlock;
    for (int j = 0; j < count; j += 4) {
      // The last group may be short: count = 6 gives cols = 2 at j = 4, and lanes 2 and 3 point at
      // column 5, keeping their loads inside B; those lanes are never stored.
      const int cols = count - j < 4 ? count - j : 4;
      const double* bj[4];
      double* cj[4];
      for (int t = 0; t < 4; ++t) {
        const int col = j + (t < cols ? t : cols - 1);  // spare lanes repeat the last column
        bj[t] = b + col * ldb;
        cj[t] = c + col * ldc;
      }
      const double* b0 = bj[0];
      const double* b1 = bj[1];
      const double* b2 = bj[2];
      const double* b3 = bj[3];
      const V4 al = Splat(alpha);
      int i = r0;
      for (; i + 8 <= r1; i += 8) {
        V4 s00 = Splat(0), s01 = Splat(0), s10 = Splat(0), s11 = Splat(0);
        V4 s20 = Splat(0), s21 = Splat(0), s30 = Splat(0), s31 = Splat(0);
        const double* x = a + i;
        // x walks rows i..i+7 of A, stepping lda to the next column; b0[p] is element (p, col) of
        // B.
        for (int p = 0; p < k; ++p, x += lda) {
          const V4 x0 = Load(x), x1 = Load(x + 4);
          const V4 f0 = Splat(b0[p]), f1 = Splat(b1[p]), f2 = Splat(b2[p]), f3 = Splat(b3[p]);
          s00 += x0 * f0;
          s01 += x1 * f0;
          s10 += x0 * f1;
          s11 += x1 * f1;
          s20 += x0 * f2;
          s21 += x1 * f2;
          s30 += x0 * f3;
          s31 += x1 * f3;
        }
        const V4 lo[4] = {s00, s10, s20, s30}, hi[4] = {s01, s11, s21, s31};
        for (int t = 0; t < cols; ++t) {
          double* out = cj[t] + i;
          if (add) {
            Store(out, Load(out) + al * lo[t]);
            Store(out + 4, Load(out + 4) + al * hi[t]);
          } else {
            Store(out, al * lo[t]);
            Store(out + 4, al * hi[t]);
          }
        }
      }
      // Rows past the last multiple of eight, summed over p in order.
      for (; i < r1; ++i) {
        for (int t = 0; t < cols; ++t) {
          double sum = 0;
          for (int p = 0; p < k; ++p) sum += a[p * lda + i] * bj[t][p];
          cj[t][i] = add ? cj[t][i] + alpha * sum : alpha * sum;
        }
      }
    }
  }
}

LUMORA_CLONES
void TransposeMultiply(const double* a, long long lda, const double* b, long long ldb, double* w,
                       long long ldw, int len, int k, int count) {
  // W starts at zero because each row block adds its partial sums into it.
  for (int j = 0; j < count; ++j) {
    for (int i = 0; i < k; ++i) w[j * ldw + i] = 0.0;
  }
  // Rows in blocks, so that the block of A stays in cache for every column of B;
  // four columns of A against two of B in registers.
  constexpr int kRowBlock = 512;
  for (int r0 = 0; r0 < len; r0 += kRowBlock) {
    const int rows = len - r0 < kRowBlock ? len - r0 : kRowBlock;
    for (int j = 0; j < count; j += 2) {
      // A lone last column of B makes b1 alias b0, and acols repeats A's last column the same way;
      // the spare sums are computed and dropped when writing.
      const int bcols = count - j < 2 ? 1 : 2;
      const double* b0 = b + j * ldb + r0;
      const double* b1 = b0 + (bcols - 1) * ldb;
      for (int i = 0; i < k; i += 4) {
        const int acols = k - i < 4 ? k - i : 4;
        const double* ai[4];
        for (int t = 0; t < 4; ++t) ai[t] = a + (i + (t < acols ? t : acols - 1)) * lda + r0;
        V4 s00 = Splat(0), s10 = Splat(0), s20 = Splat(0), s30 = Splat(0);
        V4 s01 = Splat(0), s11 = Splat(0), s21 = Splat(0), s31 = Splat(0);
        const double* a0 = ai[0];
        const double* a1 = ai[1];
        const double* a2 = ai[2];
        const double* a3 = ai[3];
        int r = 0;
        for (; r + 4 <= rows; r += 4) {
          const V4 y0 = Load(b0 + r), y1 = Load(b1 + r);
          const V4 x0 = Load(a0 + r), x1 = Load(a1 + r), x2 = Load(a2 + r), x3 = Load(a3 + r);
          s00 += x0 * y0;
          s01 += x0 * y1;
          s10 += x1 * y0;
          s11 += x1 * y1;
          s20 += x2 * y0;
          s21 += x2 * y1;
          s30 += x3 * y0;
          s31 += x3 * y1;
        }
        const V4 s0[4] = {s00, s10, s20, s30}, s1[4] = {s01, s11, s21, s31};
        double d0[4], d1[4];
        for (int t = 0; t < 4; ++t) {
          d0[t] = Sum(s0[t]);
          d1[t] = Sum(s1[t]);
        }
        for (; r < rows; ++r) {
          for (int t = 0; t < 4; ++t) {
            d0[t] += ai[t][r] * b0[r];
            d1[t] += ai[t][r] * b1[r];
          }
        }
        for (int t = 0; t < acols; ++t) {
          // Each row block adds its share: len = 1100 gives blocks of 512, 512 and 76 rows, so
          // W(i, j) receives three partial dot products.
          w[j * ldw + i + t] += d0[t];
          if (bcols == 2) w[(j + 1) * ldw + i + t] += d1[t];
        }
      }
    }
  }
}

}  // namespace numerics_internal

}  // namespace lumora
