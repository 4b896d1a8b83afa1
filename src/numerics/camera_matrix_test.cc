// Camera geometry checked against synthetic cameras built from K, R and t.

#include "numerics/camera_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace lumora {

namespace {

// Fills an r x c matrix row by row from v, which must hold r * c values.
CMatrix Make(int r, int c, std::vector<double> v) {
  CMatrix m(r, c);
  for (int i = 0; i < r * c; ++i) m.data[i] = v[i];
  return m;
}

// Largest absolute element; 0 for an empty matrix.
double MaxAbs(const CMatrix& m) {
  double e = 0;
  for (long long i = 0; i < m.Count(); ++i) e = std::max(e, std::fabs(m.data[i]));
  return e;
}

// Rz Ry Rx, so the x rotation is applied to a vector first.
CMatrix Rotation(double ax, double ay, double az) {
  const double cx = std::cos(ax), sx = std::sin(ax), cy = std::cos(ay), sy = std::sin(ay),
               cz = std::cos(az), sz = std::sin(az);
  return Make(3, 3, {cz, -sz, 0, sz, cz, 0, 0, 0, 1}) *
         Make(3, 3, {cy, 0, sy, 0, 1, 0, -sy, 0, cy}) *
         Make(3, 3, {1, 0, 0, 0, cx, -sx, 0, sx, cx});
}

struct Camera {
  CMatrix K, R, t;
  CCameraMatrix P;
};

// K has skew 0.7, vertical focal length 0.95 f and principal point (320, 240), so Decompose must
// recover a full upper triangle.
Camera MakeCamera(double f, double ax, double ay, double az, double tx, double ty, double tz) {
  Camera c{Make(3, 3, {f, 0.7, 320, 0, 0.95 * f, 240, 0, 0, 1}), Rotation(ax, ay, az),
           Make(3, 1, {tx, ty, tz}), CCameraMatrix()};
  EXPECT_EQ(c.P.Compose(c.K, c.R, c.t), 1);
  return c;
}

// P up to scale and sign: the distance between the unit-norm versions.
double ProjectiveDistance(const CMatrix& a, const CMatrix& b) {
  // Normalising removes the scale, and taking the smaller of the difference and the sum removes
  // the sign.
  const CMatrix an = a / a.Norm(), bn = b / b.Norm();
  return std::min((an - bn).Norm(), (an + bn).Norm());
}

TEST(CameraMatrixTest, DefaultIsIdentityCameraAndDecomposes) {
  CCameraMatrix P;
  EXPECT_TRUE(P.Is3x4());
  EXPECT_EQ(MaxAbs(P - Make(3, 4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0})), 0);
  for (double sign : {1.0, -1.0}) {
    CCameraMatrix Q = P * sign;
    CMatrix K, R, t;
    ASSERT_EQ(Q.Decompose(K, R, t), 1);
    EXPECT_EQ(MaxAbs(K - Make(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1})), 0);
    EXPECT_EQ(MaxAbs(R - Make(3, 3, {sign, 0, 0, 0, sign, 0, 0, 0, sign})), 0);
    EXPECT_EQ(MaxAbs(t), 0);
    EXPECT_EQ(t.rows, 3);
  }
}

TEST(CameraMatrixTest, ComposeDecomposeRoundTrip) {
  const Camera cam = MakeCamera(800, 0.3, -0.2, 0.1, 0.5, -0.4, 6);
  // A scaled camera is the same camera; a negative scale flips R and t.
  for (double scale : {1.0, 2.5, -0.01}) {
    SCOPED_TRACE(scale);
    CCameraMatrix P = cam.P * scale;
    CMatrix K, R, t;
    ASSERT_EQ(P.Decompose(K, R, t), 1);
    EXPECT_EQ(K.data[8], 1);
    // i * 4 is the diagonal index i * 3 + i.
    for (int i = 0; i < 3; ++i) EXPECT_GT(K.data[i * 4], 0);
    for (int r = 1; r < 3; ++r) {
      for (int c = 0; c < r; ++c) EXPECT_EQ(K.data[r * 3 + c], 0);
    }
    const double s = scale > 0 ? 1 : -1;
    // The tolerance is relative to the focal length of 800.
    EXPECT_LE(MaxAbs(K - cam.K), 1e-10 * 800);
    EXPECT_LE(MaxAbs(R - cam.R * s), 1e-13);
    EXPECT_LE(MaxAbs(t - cam.t * s), 1e-12);
    // The centre and the axis the camera view derives from the parts.
    CMatrix C = P.Centre();
    // C = -R^T t for the decomposed parts.
    EXPECT_LE(MaxAbs(C + R.Transpose() * t), 1e-12);
  }
  CMatrix K, R, t;
  // A 3 x 3 matrix fails Is3x4, and all three outputs are cleared.
  EXPECT_EQ(CCameraMatrix(Make(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1})).Decompose(K, R, t), 0);
  EXPECT_EQ(K.rows + R.rows + t.rows, 0);
  CCameraMatrix P;
  // R is 2 x 2, so K R cannot form a 3 x 3 product.
  EXPECT_EQ(P.Compose(Make(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}), Make(2, 2, {1, 0, 0, 1}), t), 0);
}

TEST(CameraMatrixTest, CentreAndPrincipalAxis) {
  const Camera cam = MakeCamera(500, -0.4, 0.25, 1.0, 1, 2, 3);
  Point3 c;
  ASSERT_EQ(cam.P.Centre(c), 1);
  // P maps its own centre to zero.
  EXPECT_LE(MaxAbs(cam.P * Make(4, 1, {c.x, c.y, c.z, 1})), 1e-9);
  const CMatrix C = -(cam.R.Transpose() * cam.t);
  EXPECT_NEAR(c.x, C.data[0], 1e-12);
  EXPECT_NEAR(c.y, C.data[1], 1e-12);
  EXPECT_NEAR(c.z, C.data[2], 1e-12);

  // With K's last row (0, 0, 1) the principal axis is R's last row.
  const CMatrix axis = cam.P.PrincipalAxis();
  EXPECT_EQ(axis.rows, 3);
  EXPECT_EQ(axis.cols, 1);
  EXPECT_LE(MaxAbs(axis - cam.R.Row(2).Transpose()), 1e-14);
  double x = 0, y = 0, z = 0;
  // Negating P negates row 2, and with it the axis.
  EXPECT_EQ(CCameraMatrix(cam.P * -1.0).PrincipalAxis(x, y, z), 1);
  EXPECT_NEAR(z, -cam.R.data[8], 1e-14);  // no sign correction

  const CCameraMatrix wrong(Make(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_FALSE(wrong.Is3x4());
  EXPECT_EQ(wrong.PrincipalAxis().rows, 0);
  EXPECT_EQ(wrong.Centre().rows, 0);
  // A failing Centre or PrincipalAxis leaves the point as it was.
  Point3 untouched{7, 8, 9};
  EXPECT_EQ(wrong.Centre(untouched), 0);
  EXPECT_EQ(untouched.x, 7);
  EXPECT_EQ(wrong.PrincipalAxis(untouched), 0);
  double u = 0, v = 0;
  EXPECT_EQ(wrong.Project(1, 2, 3, u, v), 0);
}

// Scene points in a box in front of the camera (not coplanar) and their pixels.
void Correspondences(const CCameraMatrix& P, int n, double noise, std::mt19937& rng, CMatrix& X,
                     CMatrix& x) {
  std::uniform_real_distribution<double> box(-2, 2);
  std::normal_distribution<double> pixel(0, noise);
  X.SetSize(3, n);
  x.SetSize(2, n);
  for (int i = 0; i < n; ++i) {
    double uv[2];
    const Point3 p{box(rng), box(rng), box(rng)};
    EXPECT_EQ(P.Project(p, uv), 1);
    X.data[i] = p.x, X.data[n + i] = p.y, X.data[2 * n + i] = p.z;
    // With noise 0, no normal draws are taken, so the pixels are exact projections.
    x.data[i] = uv[0] + (noise > 0 ? pixel(rng) : 0);
    x.data[n + i] = uv[1] + (noise > 0 ? pixel(rng) : 0);
  }
}

double RmsError(const CCameraMatrix& P, const CMatrix& X, const CMatrix& x) {
  const int n = X.cols;
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    double u, v;
    P.Project(X.data[i], X.data[n + i], X.data[2 * n + i], u, v);
    sum += (u - x.data[i]) * (u - x.data[i]) + (v - x.data[n + i]) * (v - x.data[n + i]);
  }
  return std::sqrt(sum / n);
}

TEST(CameraMatrixTest, CalibrateExactCorrespondences) {
  const Camera cam = MakeCamera(700, 0.2, 0.4, -0.3, -0.3, 0.2, 9);
  std::mt19937 rng(11);
  // 6 is the fewest points Calibrate accepts: 12 rows for 12 unknowns up to scale.
  for (int n : {6, 7, 30}) {
    SCOPED_TRACE(n);
    CMatrix X, x;
    Correspondences(cam.P, n, 0, rng, X, x);
    CCameraMatrix P;
    ASSERT_EQ(P.Calibrate(X, x), 1);
    EXPECT_NEAR(P.Norm(), 1, 1e-14);
    // The fitted P equals the true one up to scale and sign.
    EXPECT_LE(ProjectiveDistance(P, cam.P), 1e-9);
  }
}

TEST(CameraMatrixTest, CalibrateNoisyStaysAtNoiseLevel) {
  const Camera cam = MakeCamera(800, -0.1, 0.3, 0.2, 0.4, -0.3, 8);
  std::mt19937 rng(12);
  const double noise = 0.5;
  CMatrix X, x;
  Correspondences(cam.P, 200, noise, rng, X, x);
  CCameraMatrix P;
  ASSERT_EQ(P.Calibrate(X, x), 1);
  // Two coordinates of noise sigma each: an RMS pixel distance of sigma sqrt(2) for
  // the true camera; the fitted one can only do a little better.
  const double truth = RmsError(cam.P, X, x);
  const double fitted = RmsError(P, X, x);
  // Each point's squared error sums two variances, sigma^2 + sigma^2, so the RMS is about 0.5 *
  // sqrt(2), roughly 0.707.
  EXPECT_NEAR(truth, noise * std::sqrt(2.0), 0.1);
  EXPECT_LE(fitted, truth);
  EXPECT_GE(fitted, 0.9 * truth);
}

TEST(CameraMatrixTest, CalibrateRejectsBadSizes) {
  std::mt19937 rng(13);
  const Camera cam = MakeCamera(600, 0, 0, 0, 0, 0, 5);
  CMatrix X, x;
  // Five points are one short of the minimum.
  Correspondences(cam.P, 5, 0, rng, X, x);
  CCameraMatrix P = cam.P * 3.0;
  const CMatrix before = P;
  EXPECT_EQ(P.Calibrate(X, x), 0);
  Correspondences(cam.P, 8, 0, rng, X, x);
  // x has 6 columns against X's 8.
  EXPECT_EQ(P.Calibrate(X, x.SubMatrix(0, 1, 0, 6)), 0);
  // A 2-row matrix passed as X, and on the next line a 3-row matrix passed as x.
  EXPECT_EQ(P.Calibrate(x, x), 0);
  EXPECT_EQ(P.Calibrate(X, X), 0);
  // Every refused call left P as it was.
  EXPECT_EQ(MaxAbs(P - before), 0);
}

TEST(CameraMatrixTest, FundamentalAndTriangulate) {
  const Camera a = MakeCamera(800, 0.1, -0.2, 0.05, 0.2, 0.1, 7);
  const Camera b = MakeCamera(750, -0.15, 0.35, -0.1, -1.5, 0.3, 7.5);
  CMatrix F;
  ASSERT_EQ(a.P.Fundamental(b.P, F), 1);
  ASSERT_EQ(F.rows, 3);
  ASSERT_EQ(F.cols, 3);
  // F has rank 2, so its determinant is 0 relative to the cube of its norm.
  EXPECT_NEAR(F.AbsDet(), 0, 1e-12 * std::pow(F.Norm(), 3));  // rank 2

  std::mt19937 rng(14);
  std::uniform_real_distribution<double> box(-2, 2);
  for (int i = 0; i < 20; ++i) {
    const Point3 p{box(rng), box(rng), box(rng)};
    double uv1[2], uv2[2];
    a.P.Project(p, uv1);
    b.P.Project(p, uv2);
    const CMatrix x1 = Make(3, 1, {uv1[0], uv1[1], 1}), x2 = Make(3, 1, {uv2[0], uv2[1], 1});
    // Epipolar constraint x2^T F x1 = 0 with pixels in homogeneous form (u, v, 1), with a
    // tolerance relative to the norms.
    EXPECT_LE(std::fabs((x2.Transpose() * F * x1).data[0]),
              1e-12 * F.Norm() * x1.Norm() * x2.Norm());

    Point3 q;
    ASSERT_EQ(a.P.Triangulate(b.P, uv1, uv2, q), 1);
    EXPECT_NEAR(q.x, p.x, 1e-9);
    EXPECT_NEAR(q.y, p.y, 1e-9);
    EXPECT_NEAR(q.z, p.z, 1e-9);
    const CMatrix X =
        a.P.Triangulate(b.P, Make(2, 1, {uv1[0], uv1[1]}), Make(1, 2, {uv2[0], uv2[1]}));
    ASSERT_EQ(X.rows, 3);
    EXPECT_NEAR(X.data[0], p.x, 1e-9);
  }

  Point3 q{1, 2, 3};
  const double uv[2] = {1, 2};
  const CCameraMatrix wrong(Make(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(a.P.Triangulate(wrong, uv, uv, q), 0);
  // The failing Point3 form resets q to (0, 0, 0).
  EXPECT_EQ(q.x + q.y + q.z, 0);
  CMatrix X(3, 1);
  // A 3 x 1 homogeneous pixel has 3 elements and is refused; X is cleared.
  EXPECT_EQ(a.P.Triangulate(b.P, Make(3, 1, {1, 2, 1}), Make(2, 1, {1, 2}), X), 0);
  EXPECT_EQ(X.rows, 0);
  EXPECT_EQ(a.P.Fundamental(wrong, F), 0);
}

TEST(CameraMatrixTest, ProjectOnPrincipalPlaneStillSucceeds) {
  CCameraMatrix P;  // [I | 0]: the plane z = 0
  double u = 0, v = 0;
  // w = z = 0, so u and v are not finite, yet the call returns 1.
  EXPECT_EQ(P.Project(1, 2, 0, u, v), 1);
  EXPECT_FALSE(std::isfinite(u));
  EXPECT_FALSE(std::isfinite(v));
  double uv[2];
  // w = 2, so (2, -4) / 2 = (1, -2).
  EXPECT_EQ(P.Project(Point3{2, -4, 2}, uv), 1);
  EXPECT_EQ(uv[0], 1);
  EXPECT_EQ(uv[1], -2);
}

}  // namespace

}  // namespace lumora
