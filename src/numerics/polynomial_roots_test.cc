#include "numerics/polynomial_roots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace lumora {

namespace {

TEST(PolynomialRootsTest, FindsRealAndComplexRootsSorted) {
  using C = std::complex<double>;
  // (z - 3)(z + 1)(z - 0.5) = z^3 - 2.5 z^2 - 2 z + 1.5
  std::vector<C> roots = PolynomialRoots({C(1.5), C(-2), C(-2.5), C(1)}, true);
  ASSERT_EQ(roots.size(), 3u);
  EXPECT_NEAR(roots[0].real(), -1, 1e-12);
  EXPECT_NEAR(roots[1].real(), 0.5, 1e-12);
  EXPECT_NEAR(roots[2].real(), 3, 1e-12);
  for (const C& r : roots) EXPECT_EQ(r.imag(), 0.0);
  // z^2 + 1
  roots = PolynomialRoots({C(1), C(0), C(1)}, true);
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_NEAR(std::abs(roots[0].imag()), 1, 1e-12);
  EXPECT_NEAR(roots[0].imag(), -roots[1].imag(), 1e-12);
  // z^3 - 1 from 0: p' and p'' vanish at the starting point.
  roots = PolynomialRoots({C(-1), C(0), C(0), C(1)}, true);
  ASSERT_EQ(roots.size(), 3u);
  for (const C& r : roots) EXPECT_NEAR(std::abs(r * r * r - 1.0), 0.0, 1e-10);
  EXPECT_TRUE(PolynomialRoots({C(1)}, true).empty());
}

TEST(PolynomialRootsTest, RealRootsAscendingAndDistinct) {
  struct Case {
    std::vector<double> coefficients;  // ascending
    std::vector<double> roots;
  };
  const Case cases[] = {
      {{-6, 11, -6, 1}, {1, 2, 3}},  // (t-1)(t-2)(t-3)
      {{2, -3, 0, 1}, {-2, 1}},      // (t-1)^2 (t+2): the double root once
      {{-1, 3, -3, 1}, {1}},         // (t-1)^3: the triple root once
      {{1, 0, 1}, {}},               // t^2 + 1
      {{0, 0, 0, 0, 0, 1}, {0}},     // t^5
      {{-1, 0, 0, 0, 0, 2}, {std::pow(0.5, 0.2)}},
      {{4, -2}, {2}},
  };
  for (const Case& c : cases) {
    const std::vector<double> got = RealPolynomialRoots(c.coefficients);
    ASSERT_EQ(got.size(), c.roots.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.roots[i], 1e-7);
  }
}

}  // namespace

}  // namespace lumora
