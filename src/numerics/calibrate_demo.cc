// Calibrates a camera from synthetic correspondences: a known camera sees random
// points in front of it, the pixels get a little Gaussian noise, and the direct
// linear transformation recovers the camera, which is then split into K, R and t.

#include <cmath>
#include <cstdio>
#include <random>

#include "numerics/camera_matrix.h"

namespace lumora {

namespace {

CMatrix Rotation(double ax, double ay, double az) {
  const double cx = std::cos(ax), sx = std::sin(ax), cy = std::cos(ay), sy = std::sin(ay),
               cz = std::cos(az), sz = std::sin(az);
  CMatrix Rx(3, 3, 0.0), Ry(3, 3, 0.0), Rz(3, 3, 0.0);
  const double x[9] = {1, 0, 0, 0, cx, -sx, 0, sx, cx};
  const double y[9] = {cy, 0, sy, 0, 1, 0, -sy, 0, cy};
  const double z[9] = {cz, -sz, 0, sz, cz, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) Rx.data[i] = x[i], Ry.data[i] = y[i], Rz.data[i] = z[i];
  return Rz * Ry * Rx;
}

double Det3(const CMatrix& m) {
  const double* a = m.data.get();
  return a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) +
         a[2] * (a[3] * a[7] - a[4] * a[6]);
}

void Print(const char* name, const CMatrix& m) {
  std::printf("%s =\n", name);
  for (int r = 0; r < m.rows; ++r) {
    std::printf("  ");
    for (int c = 0; c < m.cols; ++c) std::printf(" %12.6f", m.data[r * m.cols + c]);
    std::printf("\n");
  }
}

}  // namespace
}  // namespace lumora

int main() {
  using namespace lumora;
  const int kPoints = 40;
  const double kNoise = 0.5;  // pixels, standard deviation

  CMatrix K(3, 3, 0.0);
  const double k[9] = {800, 0.5, 320, 0, 780, 240, 0, 0, 1};
  for (int i = 0; i < 9; ++i) K.data[i] = k[i];
  const CMatrix R = Rotation(0.2, -0.3, 0.1);
  CMatrix t(3, 1);
  t.data[0] = 0.4, t.data[1] = -0.3, t.data[2] = 8.0;
  CCameraMatrix truth;
  if (!truth.Compose(K, R, t)) return 1;

  std::mt19937 rng(7);
  std::uniform_real_distribution<double> box(-2.0, 2.0);
  std::normal_distribution<double> noise(0.0, kNoise);
  CMatrix X(3, kPoints), x(2, kPoints);
  for (int i = 0; i < kPoints; ++i) {
    Point3 p{box(rng), box(rng), box(rng)};
    double uv[2];
    truth.Project(p, uv);
    X.data[i] = p.x, X.data[kPoints + i] = p.y, X.data[2 * kPoints + i] = p.z;
    x.data[i] = uv[0] + noise(rng);
    x.data[kPoints + i] = uv[1] + noise(rng);
  }

  CCameraMatrix P;
  if (!P.Calibrate(X, x)) {
    std::printf("calibration failed\n");
    return 1;
  }
  CMatrix Ke, Re, te;
  if (!P.Decompose(Ke, Re, te)) {
    std::printf("decomposition failed\n");
    return 1;
  }
  // The calibrated matrix has an arbitrary sign; a camera with the points behind it
  // comes out as a rotation with determinant -1.
  if (Det3(Re) < 0) {
    Re = -Re;
    te = -te;
  }

  double sum = 0;
  for (int i = 0; i < kPoints; ++i) {
    double u, v;
    P.Project(X.data[i], X.data[kPoints + i], X.data[2 * kPoints + i], u, v);
    sum +=
        (u - x.data[i]) * (u - x.data[i]) + (v - x.data[kPoints + i]) * (v - x.data[kPoints + i]);
  }

  std::printf("Camera calibration from %d synthetic points, pixel noise %.2f\n\n", kPoints, kNoise);
  Print("K (true)", K);
  Print("K", Ke);
  Print("R (true)", R);
  Print("R", Re);
  Print("t (true)", t);
  Print("t", te);
  std::printf("\nRMS reprojection error: %.4f pixels\n", std::sqrt(sum / kPoints));
  return 0;
}
