#pragma once

#include <complex>
#include <vector>

namespace lumora {

// Laguerre's method on the polynomial c[0] + c[1] z + ... + c[m] z^m, starting from
// x; at most 100 iterations. Without polishing it also stops once |dx| <= eps |x|.
std::complex<double> LaguerreRoot(const std::vector<std::complex<double>>& coeffs, int degree,
                                  std::complex<double> x, double eps, bool polish);

// All m roots of c[0] + ... + c[m] z^m (1 <= m <= 99) by Laguerre's method with
// deflation, optionally polished on the undeflated polynomial, sorted by real part.
// Roots within 4e-12 relative of the real axis are made exactly real. Returns an
// empty vector for a degree outside 1..99.
std::vector<std::complex<double>> PolynomialRoots(const std::vector<std::complex<double>>& coeffs,
                                                  bool polish);

// The distinct real roots of the real polynomial c[0] + c[1] t + ... + c[n] t^n
// (trailing zero coefficients dropped, 1 <= n <= 99), ascending: the roots of
// PolynomialRoots (polished) within 1e-6 (1 + |root|) of the real axis, a cluster
// of such roots closer together than that counted once at its mean. A multiple
// root comes out of the iteration as such a cluster, split by about the square
// root of the rounding error (a double root of size 1 by 1e-8). Empty for a
// constant or a degree above 99.
std::vector<double> RealPolynomialRoots(std::vector<double> c);

}  // namespace lumora
