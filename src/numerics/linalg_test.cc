// Decompositions checked against their defining identities and hand-computed values.

#include "numerics/linalg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "numerics/matrix.h"

namespace lumora {

namespace {

// Fills an r x c matrix in row order, element (i, j) at data[i * c + j]; v must hold at least r *
// c values.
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
    // Only the first m rows of U belong to A; for a wide matrix the rest answer the zero padding,
    // so a 3 x 7 input gives a 7 x 7 U of which rows 0..2 are used.
    const CMatrix back = U.SubMatrix(0, m - 1, 0, n - 1) * D * V.Transpose();
    EXPECT_LE((back - A).Norm(), 1e-12 * A.Norm());
    EXPECT_LE(MaxAbs(U.Transpose() * U - Identity(n)), 1e-12);
    EXPECT_LE(MaxAbs(V.Transpose() * V - Identity(n)), 1e-12);

    // Rank deficiency shows as singular values at rounding level.
    if (s.rank) {
      // Copied and sorted largest first, since SVD need not return its values in order.
      std::vector<double> w(W.data.get(), W.data.get() + n);
      std::sort(w.rbegin(), w.rend());
      for (int i = s.rank; i < n; ++i) EXPECT_LE(w[i], 1e-14 * w[0]);
      // The rank-th largest must stay well above rounding, so the rank is exactly s.rank and not
      // lower.
      EXPECT_GT(w[s.rank - 1], 1e-6 * w[0]);
    }
  }
}

// The published Golub-Reinsch loops written plainly over a row-major copy, one sum
// after the other: the reference for the reordered, column-major SVD.
void PlainSvd(const CMatrix& A, std::vector<double>& a, std::vector<double>& w,
              std::vector<double>& v) {
  // Wide input is padded with zero rows up to max(rows, cols); a is row-major with n columns like
  // A, so a straight copy fills its top rows.
  const int m = std::max(A.rows, A.cols), n = A.cols;
  a.assign(size_t(m) * n, 0.0);
  std::copy_n(A.data.get(), A.Count(), a.begin());
  w.assign(n, 0.0);
  v.assign(size_t(n) * n, 0.0);
  std::vector<double> rv1(n);
  auto A_ = [&](int r, int c) -> double& { return a[size_t(r) * n + c]; };
  auto V_ = [&](int r, int c) -> double& { return v[size_t(r) * n + c]; };
  // Hypotenuse scaled by the larger magnitude so no square overflows: (3, 4) gives 4 * sqrt(1 +
  // 0.5625) = 5.
  auto pythag = [](double x, double y) {
    x = std::fabs(x), y = std::fabs(y);
    if (x > y) return x * std::sqrt(1 + (y / x) * (y / x));
    return y == 0 ? 0.0 : y * std::sqrt(1 + (x / y) * (x / y));
  };
  double g = 0, scale = 0, anorm = 0, s, f, h, c, x, y, z;
  int l = 0, nm = 0;
  // Householder bidiagonalisation: a left reflector clears column i below the diagonal, a right
  // one clears row i past the superdiagonal; w takes the diagonal, rv1 the superdiagonal, anorm
  // the largest |w[i]| + |rv1[i]| for later negligibility tests.
  for (int i = 0; i < n; i++) {
    l = i + 1;
    rv1[i] = scale * g;
    g = s = scale = 0;
    // Dividing by the column's absolute sum keeps s from overflowing or underflowing; the column
    // is scaled back afterwards.
    for (int k = i; k < m; k++) scale += std::fabs(A_(k, i));
    if (scale != 0) {
      for (int k = i; k < m; k++) A_(k, i) /= scale, s += A_(k, i) * A_(k, i);
      f = A_(i, i);
      // g takes the sign opposite to f, so f - g adds magnitudes instead of cancelling.
      g = std::copysign(std::sqrt(s), -f);
      h = f * g - s;
      A_(i, i) = f - g;
      for (int j = l; j < n; j++) {
        s = 0;
        for (int k = i; k < m; k++) s += A_(k, i) * A_(k, j);
        f = s / h;
        for (int k = i; k < m; k++) A_(k, j) += f * A_(k, i);
      }
      for (int k = i; k < m; k++) A_(k, i) *= scale;
    }
    w[i] = scale * g;
    g = s = scale = 0;
    // The last column has nothing to its right, so it gets no right reflector.
    if (i != n - 1) {
      for (int k = l; k < n; k++) scale += std::fabs(A_(i, k));
      if (scale != 0) {
        for (int k = l; k < n; k++) A_(i, k) /= scale, s += A_(i, k) * A_(i, k);
        f = A_(i, l);
        g = std::copysign(std::sqrt(s), -f);
        h = f * g - s;
        A_(i, l) = f - g;
        for (int k = l; k < n; k++) rv1[k] = A_(i, k) / h;
        for (int j = l; j < m; j++) {
          s = 0;
          for (int k = l; k < n; k++) s += A_(j, k) * A_(i, k);
          for (int k = l; k < n; k++) A_(j, k) += s * rv1[k];
        }
        for (int k = l; k < n; k++) A_(i, k) *= scale;
      }
    }
    anorm = std::max(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
  }
  // Right reflectors are accumulated into V from the last one back; l and g carry over from the
  // previous pass as i + 1 and rv1[i + 1].
  for (int i = n - 1; i >= 0; i--) {
    if (i < n - 1) {
      if (g != 0) {
        // The comparison with GolubReinschSVD below is bit for bit, so any regrouping of these
        // quotients and sums would make it fail.
        for (int j = l; j < n; j++) V_(j, i) = (A_(i, j) / A_(i, l)) / g;
        for (int j = l; j < n; j++) {
          s = 0;
          for (int k = l; k < n; k++) s += A_(i, k) * V_(k, j);
          for (int k = l; k < n; k++) V_(k, j) += s * V_(k, i);
        }
      }
      for (int j = l; j < n; j++) V_(i, j) = V_(j, i) = 0;
    }
    V_(i, i) = 1;
    g = rv1[i];
    l = i;
  }
  // Left reflectors are accumulated in place, turning a into U from the last column back.
  for (int i = n - 1; i >= 0; i--) {
    l = i + 1;
    g = w[i];
    for (int j = l; j < n; j++) A_(i, j) = 0;
    if (g != 0) {
      g = 1 / g;
      for (int j = l; j < n; j++) {
        s = 0;
        for (int k = l; k < m; k++) s += A_(k, i) * A_(k, j);
        f = (s / A_(i, i)) * g;
        for (int k = i; k < m; k++) A_(k, j) += f * A_(k, i);
      }
      for (int j = i; j < m; j++) A_(j, i) *= g;
    } else {
      for (int j = i; j < m; j++) A_(j, i) = 0;
    }
    ++A_(i, i);
  }
  // Diagonalises the bidiagonal one singular value k at a time from the last, with at most 30
  // implicit QR sweeps each.
  for (int k = n - 1; k >= 0; k--) {
    for (int its = 1; its <= 30; its++) {
      bool flag = true;
      // Searches upward for a split: a negligible rv1[l] ends the search with nothing to cancel,
      // while a negligible w[nm] leaves flag set so rv1[l] is cancelled first; l = 0 always stops
      // it.
      for (l = k; l >= 0; l--) {
        nm = l - 1;
        if (l == 0 || std::fabs(rv1[l]) + anorm == anorm) {
          flag = false;
          break;
        }
        if (std::fabs(w[nm]) + anorm == anorm) break;
      }
      // Givens rotations fold rv1[l] into w, rotating columns nm and i of U alongside.
      if (flag) {
        c = 0, s = 1;
        for (int i = l; i <= k; i++) {
          f = s * rv1[i];
          rv1[i] = c * rv1[i];
          if (std::fabs(f) + anorm == anorm) break;
          g = w[i];
          h = pythag(f, g);
          w[i] = h;
          h = 1 / h;
          c = g * h;
          s = -f * h;
          for (int j = 0; j < m; j++) {
            y = A_(j, nm), z = A_(j, i);
            A_(j, nm) = y * c + z * s;
            A_(j, i) = z * c - y * s;
          }
        }
      }
      z = w[k];
      // Converged: a negative value is made positive by negating column k of V, which leaves U W
      // V' unchanged.
      if (l == k) {
        if (z < 0) {
          w[k] = -z;
          for (int j = 0; j < n; j++) V_(j, k) = -V_(j, k);
        }
        break;
      }
      x = w[l];
      nm = k - 1;
      y = w[nm];
      g = rv1[nm];
      h = rv1[k];
      // The shift comes from the bottom two diagonal and superdiagonal values; f and h start the
      // rotations that chase the bulge from l down to k.
      f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2 * h * y);
      g = pythag(f, 1.0);
      f = ((x - z) * (x + z) + h * ((y / (f + (f >= 0 ? std::fabs(g) : -std::fabs(g)))) - h)) / x;
      c = s = 1;
      // Each step rotates columns j and i of V, then of U, moving the bulge one place down.
      for (int j = l; j <= nm; j++) {
        const int i = j + 1;
        g = rv1[i];
        y = w[i];
        h = s * g;
        g = c * g;
        z = pythag(f, h);
        rv1[j] = z;
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y *= c;
        for (int jj = 0; jj < n; jj++) {
          x = V_(jj, j), z = V_(jj, i);
          V_(jj, j) = x * c + z * s;
          V_(jj, i) = z * c - x * s;
        }
        z = pythag(f, h);
        w[j] = z;
        // When z is zero, c and s keep the values of the rotation just made.
        if (z != 0) z = 1 / z, c = f * z, s = h * z;
        f = c * g + s * y;
        x = c * y - s * g;
        for (int jj = 0; jj < m; jj++) {
          y = A_(jj, j), z = A_(jj, i);
          A_(jj, j) = y * c + z * s;
          A_(jj, i) = z * c - y * s;
        }
      }
      rv1[l] = 0;
      rv1[k] = f;
      w[k] = x;
    }
  }
  // Values under 1e-20 of the largest become exactly zero, so 1e-25 against 1 comes out as 0.
  double wmax = *std::max_element(w.begin(), w.end());
  for (double& e : w) {
    if (e < 1e-20 * wmax) e = 0;
  }
}

// The Golub-Reinsch steps themselves; SVD sends tall matrices through QR first
// (checked against these below).
TEST(LinalgTest, SvdFollowsThePublishedLoops) {
  std::mt19937 rng(6);
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(s.name);
    const CMatrix A = ShapeMatrix(s, rng);
    CMatrix U, W, V;
    // GolubReinschSVD skips the tall-matrix QR stage; its U, W and V must equal PlainSvd's
    // exactly, so the reordered loops must round every sum the same way.
    ASSERT_EQ(numerics_internal::GolubReinschSVD(A, U, W, V), 1);
    std::vector<double> u, w, v;
    PlainSvd(A, u, w, v);
    EXPECT_EQ(std::vector<double>(U.data.get(), U.data.get() + U.Count()), u);
    EXPECT_EQ(std::vector<double>(W.data.get(), W.data.get() + W.Count()), w);
    EXPECT_EQ(std::vector<double>(V.data.get(), V.data.get() + V.Count()), v);
  }
}

// Orders the singular values of an SVD from the largest down, columns of U and V
// with them.
void SortDescending(CMatrix& U, CMatrix& W, CMatrix& V) {
  // Selection sort on W; swapping the matching columns of U and V with each value keeps U diag(W)
  // V' equal to A.
  for (int i = 0; i < W.rows; ++i) {
    int best = i;
    for (int j = i + 1; j < W.rows; ++j) {
      if (W.data[j] > W.data[best]) best = j;
    }
    ASSERT_EQ(U.SwapCols(i, best), 1);
    ASSERT_EQ(V.SwapCols(i, best), 1);
    ASSERT_EQ(W.SwapElements(i, best), 1);
  }
}

// Tall matrices go through QR: the same singular values, and the same singular
// vectors up to a sign shared by the columns of U and V, as the plain steps give
// (sorted, since convergence may leave them in another order).
TEST(LinalgTest, TallSvdAgreesWithThePlainSteps) {
  std::mt19937 rng(8);
  const Shape shapes[] = {{"tall", 9, 4, 0},        {"snake", 301, 20, 0},
                          {"tall rank 2", 8, 5, 2}, {"long rank 3", 120, 12, 3},
                          {"column", 5, 1, 0},      {"at the threshold", 16, 10, 0},
                          {"contour", 1501, 100, 0}};
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    const CMatrix A = ShapeMatrix(s, rng);
    const int m = s.rows, n = s.cols;
    CMatrix U, W, V, Up, Wp, Vp;
    ASSERT_EQ(A.SVD(U, W, V), 1);
    ASSERT_EQ(numerics_internal::GolubReinschSVD(A, Up, Wp, Vp), 1);
    SortDescending(U, W, V);
    SortDescending(Up, Wp, Vp);
    ASSERT_EQ(U.rows, m);
    ASSERT_EQ(U.cols, n);
    ASSERT_EQ(W.rows, n);
    ASSERT_EQ(V.rows, n);

    CMatrix D;
    D.SetDiagonal(W);
    EXPECT_LE((U * D * V.Transpose() - A).Norm(), 1e-12 * A.Norm());
    EXPECT_LE(MaxAbs(U.Transpose() * U - Identity(n)), 1e-12);
    EXPECT_LE(MaxAbs(V.Transpose() * V - Identity(n)), 1e-12);
    const double wmax = MaxAbs(Wp);
    for (int i = 0; i < n; ++i) {
      EXPECT_GE(W.data[i], 0);
      // Singular values must agree to 1e-12 of the largest reference value.
      EXPECT_LE(std::fabs(W.data[i] - Wp.data[i]), 1e-12 * wmax) << i;
      if (Wp.data[i] < 1e-8 * wmax) continue;  // a null space has no unique basis
      // Column i up to a sign, the same for U and V.
      double same = 0, flipped = 0;
      for (int r = 0; r < m; ++r) {
        same = std::max(same, std::fabs(U.data[r * n + i] - Up.data[r * n + i]));
        flipped = std::max(flipped, std::fabs(U.data[r * n + i] + Up.data[r * n + i]));
      }
      for (int r = 0; r < n; ++r) {
        same = std::max(same, std::fabs(V.data[r * n + i] - Vp.data[r * n + i]));
        flipped = std::max(flipped, std::fabs(V.data[r * n + i] + Vp.data[r * n + i]));
      }
      // The smaller distance counts, so U and V must match under one shared sign: flipping U alone
      // leaves both distances large.
      EXPECT_LE(std::min(same, flipped), 1e-9) << i;
    }
  }
}

TEST(LinalgTest, SvdOfWideMatrixPadsWithZeroRows) {
  CMatrix U, W, V;
  // A 2 x 3 input is padded to 3 x 3; its rank is 2, so exactly one of the three singular values
  // is zero.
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
  // 1e-25 falls below the 1e-20 floor when the largest value is 1, so it comes out as exactly 0.
  ASSERT_EQ(Make(2, 2, {1, 0, 0, 1e-25}).SVD(U, W, V), 1);
  EXPECT_EQ(W.data[0], 1);
  EXPECT_EQ(W.data[1], 0);  // exactly
  // [[3, 0], [4, 5]] has singular values sqrt(45) and sqrt(5).
  ASSERT_EQ(Make(2, 2, {3, 0, 4, 5}).SortedSVD(U, W, V), 1);
  // A'A = [[25, 20], [20, 25]] has eigenvalues 45 and 5.
  EXPECT_NEAR(W.data[0], std::sqrt(45.0), 1e-14);
  EXPECT_NEAR(W.data[1], std::sqrt(5.0), 1e-14);
  EXPECT_EQ(Make(2, 2, {0, 0, 0, 0}).SVD(U, W, V), 1);
  EXPECT_EQ(W.Norm(), 0);
}

TEST(LinalgTest, SortedSvdPermutesColumnsWithValues) {
  // Diagonal values 1, 3, 2 sit at positions 0, 1, 2, so the sorted 3, 2, 1 come from positions 1,
  // 2, 0.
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
  // The permutation has determinant -1 and the triangular matrix 2 * -3 * 0.5 = -3; AbsDet drops
  // the sign, and [1 2; 2 4] has dependent rows.
  EXPECT_DOUBLE_EQ(Make(2, 2, {0, 1, 1, 0}).AbsDet(), 1);
  EXPECT_NEAR(Make(3, 3, {2, 5, -1, 0, -3, 7, 0, 0, 0.5}).AbsDet(), 3, 1e-13);
  EXPECT_NEAR(Make(2, 2, {1, 2, 2, 4}).AbsDet(), 0, 1e-14);
  EXPECT_EQ(CMatrix().AbsDet(), 0);
}

// Checks the four Penrose conditions, AXA = A, XAX = X and symmetric AX and XA, which together fix
// the pseudo-inverse uniquely.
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
  // The zero matrix gives a zero pseudo-inverse of the same size, not an empty one.
  EXPECT_EQ(MaxAbs(Make(2, 2, {0, 0, 0, 0}).PseudoInverse()), 0);
  EXPECT_EQ(Make(2, 2, {0, 0, 0, 0}).PseudoInverse().rows, 2);
  const CMatrix P = Make(2, 2, {2, 0, 0, 0}).PseudoInverse();
  // diag(2, 0) inverts only its nonzero value, giving diag(0.5, 0).
  EXPECT_LE(MaxAbs(P - Make(2, 2, {0.5, 0, 0, 0})), 1e-16);
  CMatrix out(3, 3);
  // Empty input fails and empties the output passed in.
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
  // A'(Ay - b) = 0 is the condition for a least-squares minimiser.
  EXPECT_LE(MaxAbs(A.Transpose() * (A * y - b)), 1e-12);
  // Square singular systems give the minimum-norm solution: x = (1, 1) / 2 for x0 + x1 = 1.
  EXPECT_LE(MaxAbs(Make(2, 2, {1, 1, 1, 1}).Solve(Make(2, 1, {1, 1})) - Make(2, 1, {.5, .5})),
            1e-15);

  CMatrix out(1, 1);
  // A right-hand side of 11 rows against 12 equations gives an empty result, and the
  // output-parameter form returns 0.
  EXPECT_EQ(A.Solve(Random(11, 1, rng)).rows, 0);
  EXPECT_EQ(A.Solve(Random(11, 1, rng), out), 0);
  EXPECT_EQ(out.rows, 0);
  EXPECT_EQ(Random(2, 3, rng).Solve(Random(2, 1, rng)).rows, 0);  // fewer equations
  EXPECT_EQ(Random(2, 3, rng).Solve(Random(2, 1, rng), out), 0);
}

TEST(LinalgTest, Cholesky) {
  CMatrix L;
  // For [4 2; 2 3]: L(0,0) = 2, L(1,0) = 2 / 2 = 1, L(1,1) = sqrt(3 - 1) = sqrt(2); L is lower
  // triangular, so data[1] is 0.
  ASSERT_EQ(Make(2, 2, {4, 2, 2, 3}).Cholesky(L), 1);
  EXPECT_EQ(L.data[0], 2);
  EXPECT_EQ(L.data[1], 0);
  EXPECT_EQ(L.data[2], 1);
  EXPECT_DOUBLE_EQ(L.data[3], std::sqrt(2.0));
  // Indefinite, non-square, zero, NaN and empty inputs must each fail and leave out empty, though
  // it starts 2 x 2.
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
    // R must be upper and L lower triangular with exact zeros, both with a positive diagonal.
    for (int r = 0; r < n; ++r) {
      EXPECT_GT(R.data[r * n + r], 0);
      EXPECT_GT(L.data[r * n + r], 0);
      for (int c = 0; c < r; ++c) EXPECT_EQ(R.data[r * n + c], 0);
      for (int c = r + 1; c < n; ++c) EXPECT_EQ(L.data[r * n + c], 0);
    }
  }
  // A zero column stays zero in Q and leaves a zero on R's diagonal.
  CMatrix Q, R;
  // Column 0 is zero and column 1 is (1, 2, 2) with norm 3, which becomes R(1, 1) at data[3].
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
    // SVD still returns 1 with three values; only termination and shape are checked.
    EXPECT_EQ(A.SVD(U, W, V), 1);
    EXPECT_EQ(W.rows, 3);
    // Results are discarded: these calls only have to return.
    A.PseudoInverse();
    A.AbsDet();
  }
}

TEST(LinalgTest, ByteMatrixRunsThroughDoubles) {
  CByteMatrix A(2, 2, 0);
  A.data[0] = 3;
  A.data[3] = 2;
  // diag(3, 2) has determinant 6 and singular values 3 and 2, sorted largest first.
  EXPECT_DOUBLE_EQ(A.AbsDet(), 6);
  CByteMatrix U, W, V;
  ASSERT_EQ(A.SortedSVD(U, W, V), 1);
  EXPECT_EQ(W.data[0], 3);
  EXPECT_EQ(W.data[1], 2);
}

}  // namespace

}  // namespace lumora
