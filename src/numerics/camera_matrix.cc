/*
 * Implements a 3 x 4 pinhole camera on top of CMatrix, whose data is read here row-major, so row r
 * of P starts at element r * 4. Compose builds P from K, R and t, and Decompose splits it back
 * with a QL factorisation. Calibrate fits P to scene points and pixels by the direct linear
 * transformation. Centre, PrincipalAxis, Fundamental, Project and Triangulate derive geometry from
 * P, and each checks Is3x4 first, so a camera copied from a matrix of another size fails them.
 */
#include "numerics/camera_matrix.h"

#include <cmath>

namespace lumora {

CCameraMatrix::CCameraMatrix() {
  SetSize(3, 4);
  SetIdentity(1.0);
}

CCameraMatrix::CCameraMatrix(const CMatrix& m) : CMatrix(m) {}

CCameraMatrix& CCameraMatrix::operator=(const CMatrix& m) {
  CMatrix::operator=(m);
  return *this;
}

CMatrix CCameraMatrix::PrincipalAxis() const {
  CMatrix axis;
  if (!Is3x4()) return axis;
  axis = SubMatrix(2, 2, 0, 2);
  axis /= axis.Norm();
  axis.SetSize(3);  // the 1 x 3 row becomes a column, values kept
  return axis;
}

int CCameraMatrix::PrincipalAxis(Point3& p) const { return PrincipalAxis(p.x, p.y, p.z); }

int CCameraMatrix::PrincipalAxis(double& x, double& y, double& z) const {
  CMatrix axis = PrincipalAxis();
  if (axis.rows != 3) return 0;
  x = axis.data[0];
  y = axis.data[1];
  z = axis.data[2];
  return 1;
}

CMatrix CCameraMatrix::Centre() const {
  if (!Is3x4()) return CMatrix();
  // With M invertible, C = -M^-1 p4 solves M C + p4 = 0, so P maps (C, 1) to zero; for P = K [R |
  // t] this gives C = -R^T t.
  CMatrix c = SubMatrix(0, 2, 0, 2).PseudoInverse() * Col(3);
  return -c;
}

int CCameraMatrix::Centre(Point3& p) const { return Centre(p.x, p.y, p.z); }

int CCameraMatrix::Centre(double& x, double& y, double& z) const {
  CMatrix c = Centre();
  if (c.Count() != 3) return 0;
  x = c.data[0];
  y = c.data[1];
  z = c.data[2];
  return 1;
}

int CCameraMatrix::Calibrate(const CMatrix& X, const CMatrix& x) {
  const int n = X.cols;
  // 12 unknowns up to scale need 11 equations, and each point gives 2, so at least 6 points are
  // needed. These checks come before SetSize, so P is unchanged when they fail.
  if (X.rows != 3 || x.rows != 2 || n <= 5 || x.cols != n) return 0;
  CMatrix A, U, W, V;
  if (!SetSize(3, 4) || !A.SetSize(2 * n, 12, 0.0)) {
    Clear();
    return 0;
  }
  for (int i = 0; i < n; ++i) {
    const double Xi = X.data[i], Yi = X.data[n + i], Zi = X.data[2 * n + i];
    const double u = x.data[i], v = x.data[n + i];
    // Rows 2i and 2i+1 encode u (p3 . X) = p1 . X and v (p3 . X) = p2 . X over the 12 entries of
    // P; the other entries stay 0 from A's fill.
    double* r0 = &A.data[(2 * i) * 12];
    double* r1 = r0 + 12;
    r0[0] = Xi, r0[1] = Yi, r0[2] = Zi, r0[3] = 1;
    r0[8] = -u * Xi, r0[9] = -u * Yi, r0[10] = -u * Zi, r0[11] = -u;
    r1[4] = Xi, r1[5] = Yi, r1[6] = Zi, r1[7] = 1;
    r1[8] = -v * Xi, r1[9] = -v * Yi, r1[10] = -v * Zi, r1[11] = -v;
  }
  if (!A.SortedSVD(U, W, V)) {
    Clear();
    return 0;
  }
  // With the singular values sorted, column 11 of V belongs to the smallest one; its rows 0..11
  // become P row by row.
  for (int k = 0; k < 12; ++k) data[k] = V.data[k * 12 + 11];
  return 1;
}

int CCameraMatrix::Compose(const CMatrix& K, const CMatrix& R, const CMatrix& t) {
  if (!SetSize(3, 4)) return 0;
  CMatrix KR = K * R;
  CMatrix Kt = K * t;
  if (KR.rows != 3 || KR.cols != 3 || Kt.rows != 3 || Kt.cols != 1) return 0;
  SetSubMatrix(0, 0, KR);
  return SetCol(3, Kt);
}

int CCameraMatrix::Decompose(CMatrix& K, CMatrix& R, CMatrix& t) const {
  auto fail = [&] {
    K.Clear();
    R.Clear();
    t.Clear();
    return 0;
  };
  if (!Is3x4()) return fail();
  CMatrix Q, L;
  // M^T = Q L gives M = L^T Q^T, an upper triangular matrix times an orthogonal one.
  if (!SubMatrix(0, 2, 0, 2).Transpose().QL(Q, L)) return fail();
  K = L.Transpose();
  R = Q.Transpose();
  if (K.rows == 0 || R.rows == 0) return fail();
  for (int i = 0; i < 3; ++i) {
    if (K.data[i * 3 + i] < 0) {
      for (int r = 0; r < 3; ++r) K.data[r * 3 + i] = -K.data[r * 3 + i];
      for (int c = 0; c < 3; ++c) R.data[i * 3 + c] = -R.data[i * 3 + c];
    }
  }
  // t is solved before K is scaled, so K t = p4 holds exactly. For example, P scaled by 2.5 still
  // gives the original t, because K carries the 2.5.
  t = K.PseudoInverse() * Col(3);
  K /= K.data[8];
  if (t.rows == 0) return fail();
  return 1;
}

int CCameraMatrix::Fundamental(const CCameraMatrix& other, CMatrix& F) const {
  if (!Is3x4() || !other.Is3x4()) {
    F.Clear();
    return 0;
  }
  // H = M' M^-1 maps this camera's rays into the other's. e = p4' - H p4 equals P' C, the epipole
  // in the other image, since P C = 0; then F = [e]x H.
  CMatrix H = other.SubMatrix(0, 2, 0, 2) * SubMatrix(0, 2, 0, 2).PseudoInverse();
  CMatrix e = other.Col(3) - H * Col(3);
  F = e.CrossMatrix() * H;
  return F.rows != 0;
}

int CCameraMatrix::Project(const Point3& p, double uv[2]) const {
  return Project(p.x, p.y, p.z, uv[0], uv[1]);
}

int CCameraMatrix::Project(double x, double y, double z, double& u, double& v) const {
  if (!Is3x4()) return 0;
  const double* P = data.get();
  // w = 0 on the principal plane divides to infinity or NaN, and the call still returns 1.
  const double w = P[8] * x + P[9] * y + P[10] * z + P[11];
  u = (P[0] * x + P[1] * y + P[2] * z + P[3]) / w;
  v = (P[4] * x + P[5] * y + P[6] * z + P[7]) / w;
  return 1;
}

int CCameraMatrix::Triangulate(const CCameraMatrix& other, const double uv1[2], const double uv2[2],
                               Point3& X) const {
  CMatrix x1(2, 1), x2(2, 1), out;
  x1.data[0] = uv1[0], x1.data[1] = uv1[1];
  x2.data[0] = uv2[0], x2.data[1] = uv2[1];
  if (!Triangulate(other, x1, x2, out) || out.Count() != 3) {
    X = Point3{};
    return 0;
  }
  X = Point3{out.data[0], out.data[1], out.data[2]};
  return 1;
}

int CCameraMatrix::Triangulate(const CCameraMatrix& other, const CMatrix& x1, const CMatrix& x2,
                               CMatrix& X) const {
  // Count allows 2 x 1 or 1 x 2 pixels; a homogeneous 3 x 1 pixel is refused.
  if (!Is3x4() || !other.Is3x4() || x1.Count() != 2 || x2.Count() != 2) {
    X.Clear();
    return 0;
  }
  CMatrix A(4, 3), b(4, 1);
  if (A.rows == 0 || b.rows == 0) {
    X.Clear();
    return 0;
  }
  const double* P[2] = {data.get(), other.data.get()};
  const double uv[4] = {x1.data[0], x1.data[1], x2.data[0], x2.data[1]};
  // Each view gives (p_r - s p3) . X = s p34 - p_r4 for its u and v rows: two equations per
  // camera, four in all for three unknowns.
  for (int row = 0; row < 4; ++row) {
    const double* p = P[row / 2];
    const int pr = row % 2;  // image row 0 (u) or 1 (v) of that camera
    const double s = uv[row];
    for (int c = 0; c < 3; ++c) A.data[row * 3 + c] = p[pr * 4 + c] - s * p[8 + c];
    b.data[row] = s * p[11] - p[pr * 4 + 3];
  }
  return A.Solve(b, X);
}

CMatrix CCameraMatrix::Triangulate(const CCameraMatrix& other, const CMatrix& x1,
                                   const CMatrix& x2) const {
  CMatrix X;
  static_cast<void>(Triangulate(other, x1, x2, X));  // a failure leaves X empty
  return X;
}

}  // namespace lumora
