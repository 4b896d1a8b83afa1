#include "numerics/linalg_sparse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "numerics/linalg.h"
#include "numerics/matrix.h"

namespace lumora {
namespace {

// The uniform cubic B-spline weights of the four control points of a segment at t.
void CubicWeights(double t, double w[4]) {
  w[0] = (1 - t) * (1 - t) * (1 - t) / 6;
  w[1] = (3 * t * t * t - 6 * t * t + 4) / 6;
  w[2] = (-3 * t * t * t + 3 * t * t + 3 * t + 1) / 6;
  w[3] = t * t * t / 6;
}

// The B-snake's system: `samples` rows a segment; a closed contour's segments wrap
// round. Rows listed in `skip` (searches that found nothing) are left out.
RowSparseMatrix ContourSystem(int n, bool closed, int samples, const std::vector<int>& skip = {}) {
  RowSparseMatrix a;
  const int segments = closed ? n : n - 3;
  a.Reset(n, segments * samples);
  int row = 0;
  for (int i = 0; i < segments; ++i) {
    for (int j = 0; j < samples; ++j, ++row) {
      if (std::find(skip.begin(), skip.end(), row) != skip.end()) continue;
      double w[4];
      CubicWeights(static_cast<double>(j) / samples, w);
      const int c[4] = {i % n, (i + 1) % n, (i + 2) % n, (i + 3) % n};
      a.AddRow(c, w, 4);
    }
  }
  return a;
}

CMatrix Targets(int rows, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> d(0, 640);
  CMatrix b(rows, 2);
  for (int i = 0; i < rows * 2; ++i) b.data[i] = d(rng);
  return b;
}

double MaxDifference(const CMatrix& x, const CMatrix& y) {
  EXPECT_EQ(x.rows, y.rows);
  EXPECT_EQ(x.cols, y.cols);
  double d = 0;
  for (long long i = 0; i < std::min(x.Count(), y.Count()); ++i)
    d = std::max(d, std::abs(x.data[i] - y.data[i]));
  return d;
}

TEST(RowSparseLeastSquaresTest, SmallSystemByHand) {
  // Rows (1, 0), (0, 1), (1, 1) against 1, 2, 3: the normal equations
  // [2 1; 1 2] x = (4, 5) give x = (1, 2), which fits every row exactly.
  RowSparseMatrix a;
  a.Reset(2, 3);
  const int c0[] = {0}, c1[] = {1}, c01[] = {0, 1};
  const double one[] = {1.0, 1.0};
  a.AddRow(c0, one, 1);
  a.AddRow(c1, one, 1);
  a.AddRow(c01, one, 2);
  CMatrix b(3, 1);
  b.data[0] = 1;
  b.data[1] = 2;
  b.data[2] = 3;
  CMatrix x;
  ASSERT_EQ(SolveRowSparseLeastSquares(a, b, x), 1);
  ASSERT_EQ(x.rows, 2);
  EXPECT_NEAR(x.data[0], 1.0, 1e-14);
  EXPECT_NEAR(x.data[1], 2.0, 1e-14);
}

TEST(RowSparseLeastSquaresTest, ContourSystemsMatchThePseudoInverse) {
  struct Case {
    int n;
    bool closed;
    int samples;
    std::vector<int> skip;
  } cases[] = {
      {20, true, 15, {}},
      {200, true, 15, {}},
      {4, true, 5, {}},
      {6, false, 10, {}},
      {40, false, 7, {3, 4, 5, 50, 51}},
      {30, true, 3, {0, 1, 2, 40, 41}},  // segment 0 keeps no sample
  };
  for (const Case& c : cases) {
    const RowSparseMatrix a = ContourSystem(c.n, c.closed, c.samples, c.skip);
    const CMatrix b = Targets(a.rows, 7);
    CMatrix fast;
    ASSERT_EQ(SolveRowSparseLeastSquares(a, b, fast), 1) << c.n;
    const CMatrix reference = a.ToDense().PseudoInverse() * b;
    EXPECT_LT(MaxDifference(fast, reference), 1e-9) << c.n << " " << c.closed;
  }
}

TEST(RowSparseLeastSquaresTest, RankDeficientSystemsGetTheMinimumNormAnswer) {
  // Columns 0 and 1 always appear together with equal weights: any x0 + x1 = s fits,
  // and the least-norm answer splits s evenly. Column 3 meets no row and gets 0.
  RowSparseMatrix a;
  a.Reset(4, 4);
  const int c01[] = {0, 1}, c2[] = {2}, c012[] = {0, 1, 2};
  const double w[] = {1.0, 1.0, 1.0};
  a.AddRow(c01, w, 2);
  a.AddRow(c2, w, 1);
  a.AddRow(c012, w, 3);
  a.AddRow(c2, w, 1);
  CMatrix b(4, 1);
  b.data[0] = 4;  // s = 4
  b.data[1] = 3;
  b.data[2] = 7;  // s + x2
  b.data[3] = 3;
  CMatrix x;
  ASSERT_EQ(SolveRowSparseLeastSquares(a, b, x), 1);
  ASSERT_EQ(x.rows, 4);
  EXPECT_NEAR(x.data[0], 2.0, 1e-12);
  EXPECT_NEAR(x.data[1], 2.0, 1e-12);
  EXPECT_NEAR(x.data[2], 3.0, 1e-12);
  EXPECT_EQ(x.data[3], 0.0);

  // A closed contour whose segments 7 to 10 lost all their samples: control point 10
  // lies on none of the rest.
  std::vector<int> lost;
  for (int row = 28; row < 44; ++row) lost.push_back(row);
  const RowSparseMatrix gap = ContourSystem(12, true, 4, lost);
  const CMatrix target = Targets(gap.rows, 3);
  ASSERT_EQ(SolveRowSparseLeastSquares(gap, target, x), 1);
  EXPECT_LT(MaxDifference(x, gap.ToDense().PseudoInverse() * target), 1e-9);
}

TEST(RowSparseLeastSquaresTest, LeastSquaresThroughTheSvdEqualsThePseudoInverseProduct) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> d(-1, 1);
  for (int cols : {1, 5, 20}) {
    CMatrix a(3 * cols + 1, cols);
    for (long long i = 0; i < a.Count(); ++i) a.data[i] = d(rng);
    if (cols > 1) {
      for (int r = 0; r < a.rows; ++r) a.data[r * cols + 1] = 0.0;  // rank - 1
    }
    const CMatrix b = Targets(a.rows, 11);
    CMatrix x;
    ASSERT_EQ(numerics_internal::LeastSquares(a, b, x), 1);
    // The zeroed column leaves a singular value of rounding size above the floor, so
    // its element is huge in both answers: compare relative to the largest.
    const CMatrix reference = a.PseudoInverse() * b;
    double largest = 1;
    for (long long i = 0; i < reference.Count(); ++i)
      largest = std::max(largest, std::abs(reference.data[i]));
    EXPECT_LT(MaxDifference(x, reference), 1e-9 * largest) << cols;
  }
}

TEST(RowSparseLeastSquaresTest, RowsKeepTheLastWeightOfARepeatedColumn) {
  RowSparseMatrix a;
  a.Reset(3, 1);
  const int c[] = {1, 2, 1, 7, -1};
  const double w[] = {0.5, 0.25, 0.75, 9.0};
  a.AddRow(c, w, 4);  // columns 7 and -1 lie outside and are dropped
  const CMatrix dense = a.ToDense();
  ASSERT_EQ(dense.rows, 1);
  EXPECT_EQ(dense.data[0], 0.0);
  EXPECT_EQ(dense.data[1], 0.75);
  EXPECT_EQ(dense.data[2], 0.25);
}

TEST(RowSparseLeastSquaresTest, MisfitInputFails) {
  const RowSparseMatrix a = ContourSystem(6, false, 2);  // 6 rows, 6 columns
  CMatrix x(1, 1, 5.0);
  EXPECT_EQ(SolveRowSparseLeastSquares(a, CMatrix(5, 2), x), 0);
  EXPECT_EQ(x.rows, 0);
  const RowSparseMatrix wide = ContourSystem(8, false, 1);  // 5 rows, 8 columns
  EXPECT_EQ(SolveRowSparseLeastSquares(wide, CMatrix(5, 2, 1.0), x), 0);
  EXPECT_EQ(SolveRowSparseLeastSquares(RowSparseMatrix(), CMatrix(), x), 0);
  CMatrix nan(6, 2, std::nan(""));
  EXPECT_EQ(SolveRowSparseLeastSquares(a, nan, x), 1);  // terminates; the answer is NaN
}

}  // namespace
}  // namespace lumora
