#pragma once

#include "numerics/matrix.h"

namespace lumora {

// A 3 x 4 pinhole projection matrix P = [M | p4] mapping homogeneous world points to
// homogeneous pixel coordinates. Every operation first tests Is3x4(); on failure the
// by-value forms return an empty matrix and the others return 0.
class CCameraMatrix : public CMatrix {
 public:
  CCameraMatrix();                  // [I | 0]
  CCameraMatrix(const CMatrix& m);  // copies any size, like the base copy
  CCameraMatrix(const CCameraMatrix& m) = default;
  CCameraMatrix(CCameraMatrix&& m) noexcept = default;
  CCameraMatrix& operator=(const CMatrix& m);
  CCameraMatrix& operator=(const CCameraMatrix& m) = default;
  CCameraMatrix& operator=(CCameraMatrix&& m) noexcept = default;

  int Is3x4() const { return rows == 3 && cols == 4; }

  // Row 2's first three elements divided by their norm (no sign correction).
  CMatrix PrincipalAxis() const;  // 3 x 1
  [[nodiscard]] int PrincipalAxis(Point3& p) const;
  [[nodiscard]] int PrincipalAxis(double& x, double& y, double& z) const;

  // -(M^+ p4). The output forms leave their outputs alone on failure.
  CMatrix Centre() const;  // 3 x 1
  [[nodiscard]] int Centre(Point3& p) const;
  [[nodiscard]] int Centre(double& x, double& y, double& z) const;

  // Direct linear transformation from X (3 x N scene points) and x (2 x N pixels),
  // N > 5. P becomes the unit-norm right singular vector of the smallest singular
  // value. Wrong sizes return 0 with P unchanged.
  [[nodiscard]] int Calibrate(const CMatrix& X, const CMatrix& x);
  // P = [K R | K t].
  [[nodiscard]] int Compose(const CMatrix& K, const CMatrix& R, const CMatrix& t);
  // M = K R with K upper triangular, positive diagonal, K(2,2) = 1; t = K^-1 p4 before
  // K is scaled.
  [[nodiscard]] int Decompose(CMatrix& K, CMatrix& R, CMatrix& t) const;
  // F with x2^T F x1 = 0 for x1 seen by this camera and x2 by other.
  [[nodiscard]] int Fundamental(const CCameraMatrix& other, CMatrix& F) const;

  // Pixel of a point; no test for points on the principal plane.
  int Project(const Point3& p, double uv[2]) const;
  int Project(double x, double y, double z, double& u, double& v) const;

  // Linear least-squares intersection of the rays of uv1 (this camera) and uv2
  // (other camera). On failure the Point3 form sets (0, 0, 0).
  [[nodiscard]] int Triangulate(const CCameraMatrix& other, const double uv1[2],
                                const double uv2[2], Point3& X) const;
  [[nodiscard]] int Triangulate(const CCameraMatrix& other, const CMatrix& x1, const CMatrix& x2,
                                CMatrix& X) const;
  CMatrix Triangulate(const CCameraMatrix& other, const CMatrix& x1, const CMatrix& x2) const;
};

}  // namespace lumora
