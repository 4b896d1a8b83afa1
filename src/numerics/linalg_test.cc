// Decompositions checked against their defining identities and hand-computed values.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "numerics/matrix.h"

namespace {

CMatrix Make(int r, int c, std::vector<double> v) {
  CMatrix m(r, c);
  for (int i = 0; i < r * c; ++i) m.data[i] = v[i];
  return m;
}

CMatrix Random(int r, int c, std::mt19937& rng) {
  std::uniform_real_distribution<double> d(-1, 1);
  CMatrix m(r, c);
  for (int i = 0; i < r * c; ++i) m.data[i] = d(rng);
  return m;
}

// A product of random factors has rank at most `rank`.
CMatrix RandomOfRank(int r, int c, int rank, std::mt19937& rng) {
  return Random(r, rank, rng) * Random(rank, c, rng);
}

double MaxAbs(const CMatrix& m) {
  double e = 0;
  for (long long i = 0; i < m.Count(); ++i) e = std::max(e, std::fabs(m.data[i]));
  return e;
}

CMatrix Identity(int n) {
  CMatrix I(n, n);
  I.SetIdentity(1);
  return I;
}

struct Shape {
  const char* name;
  int rows, cols, rank;  // rank 0: full
};

const Shape kShapes[] = {
    {"tall", 9, 4, 0},        {"snake", 301, 20, 0},    {"square", 6, 6, 0},
    {"wide", 3, 7, 0},        {"tall rank 2", 8, 5, 2}, {"square rank 3", 5, 5, 3},
    {"wide rank 1", 3, 6, 1}, {"single", 1, 1, 0},      {"row", 1, 5, 0},
    {"column", 5, 1, 0},
};

CMatrix ShapeMatrix(const Shape& s, std::mt19937& rng) {
  return s.rank ? RandomOfRank(s.rows, s.cols, s.rank, rng) : Random(s.rows, s.cols, rng);
}

TEST(LinalgTest, SvdReproducesMatrixWithOrthonormalFactors) {
  std::mt19937 rng(1);
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(s.name);
    const CMatrix A = ShapeMatrix(s, rng);
    CMatrix U, W, V;
    ASSERT_EQ(A.SVD(U, W, V), 1);
    const int m = s.rows, n = s.cols;
    ASSERT_EQ(U.rows, std::max(m, n));
    ASSERT_EQ(U.cols, n);
    ASSERT_EQ(W.rows, n);
    ASSERT_EQ(W.cols, 1);
    ASSERT_EQ(V.rows, n);
    ASSERT_EQ(V.cols, n);
    for (int i = 0; i < n; ++i) EXPECT_GE(W.data[i], 0);

    CMatrix D;
    D.SetDiagonal(W);
    const CMatrix back = U.SubMatrix(0, m - 1, 0, n - 1) * D * V.Transpose();
    EXPECT_LE((back - A).Norm(), 1e-12 * A.Norm());
    EXPECT_LE(MaxAbs(U.Transpose() * U - Identity(n)), 1e-12);
    EXPECT_LE(MaxAbs(V.Transpose() * V - Identity(n)), 1e-12);

    // Rank deficiency shows as singular values at rounding level.
    if (s.rank) {
      std::vector<double> w(W.data.get(), W.data.get() + n);
      std::sort(w.rbegin(), w.rend());
      for (int i = s.rank; i < n; ++i) EXPECT_LE(w[i], 1e-14 * w[0]);
      EXPECT_GT(w[s.rank - 1], 1e-6 * w[0]);
    }
  }
}

TEST(LinalgTest, SvdOfWideMatrixPadsWithZeroRows) {
  CMatrix U, W, V;
  ASSERT_EQ(Make(2, 3, {1, 2, 3, 4, 5, 6}).SVD(U, W, V), 1);
  EXPECT_EQ(U.rows, 3);
  EXPECT_EQ(U.cols, 3);
  EXPECT_EQ(V.rows, 3);
  EXPECT_EQ(V.cols, 3);
  ASSERT_EQ(W.rows, 3);
  EXPECT_EQ(std::count(W.data.get(), W.data.get() + 3, 0.0), 1);
  EXPECT_EQ(Make(2, 3, {1, 2, 3, 4, 5, 6}).AbsDet(), 0);
}

TEST(LinalgTest, SvdSingularValueFloorAndKnownValues) {
  CMatrix U, W, V;
  ASSERT_EQ(Make(2, 2, {1, 0, 0, 1e-25}).SVD(U, W, V), 1);
  EXPECT_EQ(W.data[0], 1);
  EXPECT_EQ(W.data[1], 0);  // exactly
  // [[3, 0], [4, 5]] has singular values sqrt(45) and sqrt(5).
  ASSERT_EQ(Make(2, 2, {3, 0, 4, 5}).SortedSVD(U, W, V), 1);
  EXPECT_NEAR(W.data[0], std::sqrt(45.0), 1e-14);
  EXPECT_NEAR(W.data[1], std::sqrt(5.0), 1e-14);
  EXPECT_EQ(Make(2, 2, {0, 0, 0, 0}).SVD(U, W, V), 1);
  EXPECT_EQ(W.Norm(), 0);
}

TEST(LinalgTest, SortedSvdPermutesColumnsWithValues) {
  const CMatrix A = Make(3, 3, {1, 0, 0, 0, 3, 0, 0, 0, 2});
  CMatrix U, W, V;
  ASSERT_EQ(A.SortedSVD(U, W, V), 1);
  EXPECT_EQ(std::vector<double>(W.data.get(), W.data.get() + 3), (std::vector<double>{3, 2, 1}));
  // Column k of U and V is +-e_j, j the position of the k-th value on A's diagonal.
  const int position[3] = {1, 2, 0};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(std::fabs(U.data[position[k] * 3 + k]), 1);
    EXPECT_EQ(std::fabs(V.data[position[k] * 3 + k]), 1);
  }
  CMatrix D;
  D.SetDiagonal(W);
  EXPECT_LE(MaxAbs(U * D * V.Transpose() - A), 1e-15);
}

TEST(LinalgTest, AbsDet) {
  EXPECT_DOUBLE_EQ(Make(2, 2, {0, 1, 1, 0}).AbsDet(), 1);
  EXPECT_NEAR(Make(3, 3, {2, 5, -1, 0, -3, 7, 0, 0, 0.5}).AbsDet(), 3, 1e-13);
  EXPECT_NEAR(Make(2, 2, {1, 2, 2, 4}).AbsDet(), 0, 1e-14);
  EXPECT_EQ(CMatrix().AbsDet(), 0);
}

void ExpectMoorePenrose(const CMatrix& A) {
  const int m = A.rows, n = A.cols;
  CMatrix P;
  ASSERT_EQ(A.PseudoInverse(P), 1);
  ASSERT_EQ(P.rows, n);
  ASSERT_EQ(P.cols, std::max(m, n));
  // Columns beyond m answer the zero padding of wide matrices; a rounding remnant
  // among the padding's zero singular values can make them large, so only the
  // first m columns are the pseudo-inverse.
  const CMatrix X = P.SubMatrix(0, n - 1, 0, m - 1);
  const CMatrix AX = A * X, XA = X * A;
  EXPECT_LE((AX * A - A).Norm(), 1e-12 * A.Norm());
  EXPECT_LE((XA * X - X).Norm(), 1e-12 * X.Norm());
  EXPECT_LE((AX - AX.Transpose()).Norm(), 1e-12);
  EXPECT_LE((XA - XA.Transpose()).Norm(), 1e-12);
}

TEST(LinalgTest, PseudoInverseMeetsMoorePenroseConditions) {
  std::mt19937 rng(2);
  for (const Shape& s : kShapes) {
    // Rank found only up to rounding is inverted like any other value: the floor is
    // an absolute 1e-20, so those shapes are left to the exact cases below.
    if (s.rank) continue;
    SCOPED_TRACE(s.name);
    ExpectMoorePenrose(ShapeMatrix(s, rng));
  }
  const CMatrix exact[] = {
      Make(3, 3, {3, 0, 1, 0, 0, 0, 1, 0, 2}),  // a zero row and a zero column
      Make(2, 4, {1, 2, 0, 0, 0, 0, 0, 0}),
      Make(3, 2, {0, 5, 0, -1, 0, 2}),
  };
  for (const CMatrix& A : exact) {
    SCOPED_TRACE(A.DumpText());
    ExpectMoorePenrose(A);
  }
}

TEST(LinalgTest, PseudoInverseOfSingularMatrices) {
  EXPECT_EQ(MaxAbs(Make(2, 2, {0, 0, 0, 0}).PseudoInverse()), 0);
  EXPECT_EQ(Make(2, 2, {0, 0, 0, 0}).PseudoInverse().rows, 2);
  const CMatrix P = Make(2, 2, {2, 0, 0, 0}).PseudoInverse();
  EXPECT_LE(MaxAbs(P - Make(2, 2, {0.5, 0, 0, 0})), 1e-16);
  CMatrix out(3, 3);
  EXPECT_EQ(CMatrix().PseudoInverse(out), 0);
  EXPECT_EQ(out.rows, 0);
}

TEST(LinalgTest, SolveLeastSquares) {
  std::mt19937 rng(3);
  // A consistent over-determined system gives its solution back.
  const CMatrix A = Random(12, 4, rng), x = Random(4, 2, rng);
  EXPECT_LE(MaxAbs(A.Solve(A * x) - x), 1e-12);
  // Otherwise the residual is orthogonal to the columns (normal equations).
  const CMatrix b = Random(12, 1, rng);
  const CMatrix y = A.Solve(b);
  ASSERT_EQ(y.rows, 4);
  EXPECT_LE(MaxAbs(A.Transpose() * (A * y - b)), 1e-12);
  // Square singular systems give the minimum-norm solution: x = (1, 1) / 2 for x0 + x1 = 1.
  EXPECT_LE(MaxAbs(Make(2, 2, {1, 1, 1, 1}).Solve(Make(2, 1, {1, 1})) - Make(2, 1, {.5, .5})),
            1e-15);

  CMatrix out(1, 1);
  EXPECT_EQ(A.Solve(Random(11, 1, rng)).rows, 0);
  EXPECT_EQ(A.Solve(Random(11, 1, rng), out), 0);
  EXPECT_EQ(out.rows, 0);
  EXPECT_EQ(Random(2, 3, rng).Solve(Random(2, 1, rng)).rows, 0);  // fewer equations
  EXPECT_EQ(Random(2, 3, rng).Solve(Random(2, 1, rng), out), 0);
}

TEST(LinalgTest, Cholesky) {
  CMatrix L;
  ASSERT_EQ(Make(2, 2, {4, 2, 2, 3}).Cholesky(L), 1);
  EXPECT_EQ(L.data[0], 2);
  EXPECT_EQ(L.data[1], 0);
  EXPECT_EQ(L.data[2], 1);
  EXPECT_DOUBLE_EQ(L.data[3], std::sqrt(2.0));
  const CMatrix bad[] = {Make(2, 2, {1, 2, 2, 1}), Make(2, 3, {1, 0, 0, 0, 1, 0}),
                         Make(2, 2, {0, 0, 0, 0}), Make(1, 1, {NAN}), CMatrix()};
  for (const CMatrix& m : bad) {
    CMatrix out(2, 2, 1.0);
    EXPECT_EQ(m.Cholesky(out), 0);
    EXPECT_EQ(out.rows, 0);
  }
  std::mt19937 rng(4);
  const CMatrix B = Random(7, 5, rng);
  const CMatrix S = B.Transpose() * B;
  ASSERT_EQ(S.Cholesky(L), 1);
  EXPECT_LE(MaxAbs(L * L.Transpose() - S), 1e-13);
}

TEST(LinalgTest, QrAndQl) {
  std::mt19937 rng(5);
  for (const Shape& s : {Shape{"tall", 8, 5, 0}, Shape{"square", 4, 4, 0}}) {
    SCOPED_TRACE(s.name);
    const CMatrix A = ShapeMatrix(s, rng);
    const int n = s.cols;
    CMatrix Q, R, L;
    ASSERT_EQ(A.QR(Q, R), 1);
    EXPECT_LE(MaxAbs(Q * R - A), 1e-14);
    EXPECT_LE(MaxAbs(Q.Transpose() * Q - Identity(n)), 1e-14);
    ASSERT_EQ(A.QL(Q, L), 1);
    EXPECT_LE(MaxAbs(Q * L - A), 1e-14);
    EXPECT_LE(MaxAbs(Q.Transpose() * Q - Identity(n)), 1e-14);
    for (int r = 0; r < n; ++r) {
      EXPECT_GT(R.data[r * n + r], 0);
      EXPECT_GT(L.data[r * n + r], 0);
      for (int c = 0; c < r; ++c) EXPECT_EQ(R.data[r * n + c], 0);
      for (int c = r + 1; c < n; ++c) EXPECT_EQ(L.data[r * n + c], 0);
    }
  }
  // A zero column stays zero in Q and leaves a zero on R's diagonal.
  CMatrix Q, R;
  ASSERT_EQ(Make(3, 2, {0, 1, 0, 2, 0, 2}).QR(Q, R), 1);
  EXPECT_EQ(Q.Col(0).Norm(), 0);
  EXPECT_EQ(R.data[0], 0);
  EXPECT_DOUBLE_EQ(R.data[3], 3);
  EXPECT_EQ(CMatrix().QR(Q, R), 0);
  EXPECT_EQ(Q.rows + R.rows, 0);
}

TEST(LinalgTest, NonFiniteInputTerminates) {
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity()};
  for (double x : bad) {
    CMatrix A = Make(3, 3, {1, 2, 3, 4, x, 6, 7, 8, 9});
    CMatrix U, W, V;
    EXPECT_EQ(A.SVD(U, W, V), 1);
    EXPECT_EQ(W.rows, 3);
    A.PseudoInverse();
    A.AbsDet();
  }
}

TEST(LinalgTest, ByteMatrixRunsThroughDoubles) {
  CByteMatrix A(2, 2, 0);
  A.data[0] = 3;
  A.data[3] = 2;
  EXPECT_DOUBLE_EQ(A.AbsDet(), 6);
  CByteMatrix U, W, V;
  ASSERT_EQ(A.SortedSVD(U, W, V), 1);
  EXPECT_EQ(W.data[0], 3);
  EXPECT_EQ(W.data[1], 2);
}

}  // namespace
