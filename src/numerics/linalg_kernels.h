#pragma once

// Inner loops of the decompositions over contiguous columns, each built for plain
// x86-64 and for AVX2 with FMA and chosen when the program starts. Their sums run
// in several lanes at once, so their rounding differs from a left-to-right loop.

namespace lumora {

namespace numerics_internal {

// For the `count` columns c_j = a + j * ld (each `len` long) and the reflector
// I - tau v v': c_j -= tau (v . c_j) v.
void ApplyReflector(const double* v, double tau, int len, double* a, long long ld, int count);

// Sum of x[i] * y[i], i < len.
double Dot(const double* x, const double* y, int len);

// C (len x count, leading dimension ldc) = alpha A B, or C += alpha A B when `add`;
// A is len x k (leading dimension lda), B k x count (ldb); all column-major.
void MultiplyColumns(const double* a, long long lda, const double* b, long long ldb, double* c,
                     long long ldc, int len, int k, int count, double alpha, bool add);

// W (k x count, leading dimension ldw) = A' B for A len x k (lda) and B len x count
// (ldb); all column-major.
void TransposeMultiply(const double* a, long long lda, const double* b, long long ldb, double* w,
                       long long ldw, int len, int k, int count);

}  // namespace numerics_internal

}  // namespace lumora
