#pragma once

// The double-precision kernels behind CMatrixT's decompositions. CMatrix calls them
// directly; CByteMatrix converts to doubles first. Contracts as in matrix.h.

#include "numerics/matrix.h"

namespace lumora {

namespace numerics_internal {

[[nodiscard]] int QR(const CMatrix& A, CMatrix& Q, CMatrix& R);
[[nodiscard]] int QL(const CMatrix& A, CMatrix& Q, CMatrix& L);
[[nodiscard]] int Cholesky(const CMatrix& A, CMatrix& L);
// A tall A (rows >= 1.6 x cols) goes through QR first; any other through the plain
// Golub-Reinsch steps. Both give the same factors to rounding.
[[nodiscard]] int SVD(const CMatrix& A, CMatrix& U, CMatrix& W, CMatrix& V);
// The Golub-Reinsch steps on A itself, whatever its shape.
[[nodiscard]] int GolubReinschSVD(const CMatrix& A, CMatrix& U, CMatrix& W, CMatrix& V);
// n x max(m, n); empty when the SVD fails.
CMatrix PseudoInverse(const CMatrix& A);
// X = PseudoInverse(A) B, computed as V (D+ (U' B)) without forming the pseudo-inverse;
// 0 (X empty) when B.rows != A.rows or the SVD fails.
[[nodiscard]] int LeastSquares(const CMatrix& A, const CMatrix& B, CMatrix& X);

// Stores a double into a byte the way the text loader does: truncated toward zero,
// then its low eight bits; infinities and NaN give 0.
unsigned char WrapToByte(double x);

}  // namespace numerics_internal

}  // namespace lumora
