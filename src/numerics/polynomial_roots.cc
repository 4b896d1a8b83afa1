#include "numerics/polynomial_roots.h"

#include <algorithm>
#include <cmath>

namespace lumora {

namespace {
constexpr int kMaxIterations = 100;
constexpr double kRoundOff = 6e-16;  // relative rounding of one Horner step
constexpr double kRootEps = 2e-12;
constexpr int kMaxDegree = 99;
// How near the real axis a root must be, relative to 1 + |root|, to count as real
// (and how near two real roots must be to count as one).
constexpr double kRealTolerance = 1e-6;
}  // namespace

std::complex<double> LaguerreRoot(const std::vector<std::complex<double>>& a, int m,
                                  std::complex<double> x, double eps, bool polish) {
  using C = std::complex<double>;
  if (m < 1 || static_cast<int>(a.size()) <= m) return x;
  double dxold = std::abs(x);
  for (int iter = 1; iter <= kMaxIterations; ++iter) {
    // Horner's scheme for p, p' and p''/2 with a running bound on the rounding error.
    C b = a[m];
    double err = std::abs(b);
    C d(0.0, 0.0), f(0.0, 0.0);
    const double abx = std::abs(x);
    for (int j = m - 1; j >= 0; --j) {
      f = x * f + d;
      d = x * d + b;
      b = x * b + a[j];
      err = std::abs(b) + abx * err;
    }
    err *= kRoundOff;
    if (std::abs(b) <= err) return x;
    const C g = d / b;
    const C g2 = g * g;
    const C h = g2 - 2.0 * (f / b);
    const C sq = std::sqrt(static_cast<double>(m - 1) * (static_cast<double>(m) * h - g2));
    C gp = g + sq;
    const C gm = g - sq;
    const double abp = std::abs(gp), abm = std::abs(gm);
    if (abp < abm) gp = gm;
    // Both candidates vanish where p' and p'' do (z^3 - 1 from 0): the plain step
    // would divide by zero and poison every later root, so step off in a direction
    // that changes with the iteration instead.
    const C dx = std::max(abp, abm) > 0.0 ? C(static_cast<double>(m), 0.0) / gp
                                          : (1.0 + abx) * C(std::cos(static_cast<double>(iter)),
                                                            std::sin(static_cast<double>(iter)));
    const C x1 = x - dx;
    if (x1 == x) return x;
    x = x1;
    const double cdx = std::abs(dx);
    if (iter > 6 && cdx >= dxold) return x;
    dxold = cdx;
    if (!polish && cdx <= eps * std::abs(x)) return x;
  }
  return x;
}

std::vector<std::complex<double>> PolynomialRoots(const std::vector<std::complex<double>>& a,
                                                  bool polish) {
  using C = std::complex<double>;
  const int m = static_cast<int>(a.size()) - 1;
  if (m < 1 || m > kMaxDegree) return {};
  std::vector<C> ad(a);
  std::vector<C> roots(m);
  for (int j = m; j >= 1; --j) {
    C x = LaguerreRoot(ad, j, C(0.0, 0.0), kRootEps, false);
    if (std::abs(x.imag()) <= 2.0 * kRootEps * std::abs(x.real())) x = C(x.real(), 0.0);
    roots[j - 1] = x;
    // Deflate by synthetic division by (z - x).
    C b = ad[j];
    for (int jj = j - 1; jj >= 0; --jj) {
      const C c = ad[jj];
      ad[jj] = b;
      b = x * b + c;
    }
  }
  if (polish) {
    for (int j = 0; j < m; ++j) roots[j] = LaguerreRoot(a, m, roots[j], kRootEps, true);
  }
  for (int j = 1; j < m; ++j) {
    const C x = roots[j];
    int i = j - 1;
    for (; i >= 0; --i) {
      if (roots[i].real() <= x.real()) break;
      roots[i + 1] = roots[i];
    }
    roots[i + 1] = x;
  }
  return roots;
}

std::vector<double> RealPolynomialRoots(std::vector<double> c) {
  while (!c.empty() && c.back() == 0.0) c.pop_back();
  const std::vector<std::complex<double>> coeffs(c.begin(), c.end());
  std::vector<double> roots;
  int clusterSize = 0;
  double clusterSum = 0.0;
  auto closeCluster = [&] {
    if (clusterSize > 0) roots.push_back(clusterSum / clusterSize);
    clusterSize = 0;
    clusterSum = 0.0;
  };
  // PolynomialRoots sorts by real part, so a cluster is a run of neighbours.
  for (const std::complex<double>& root : PolynomialRoots(coeffs, true)) {
    const double tolerance = kRealTolerance * (1.0 + std::abs(root));
    if (!(std::abs(root.imag()) <= tolerance)) continue;
    const double x = root.real();
    if (clusterSize > 0 && !(x - clusterSum / clusterSize <= tolerance)) closeCluster();
    clusterSum += x;
    ++clusterSize;
  }
  closeCluster();
  return roots;
}

}  // namespace lumora
