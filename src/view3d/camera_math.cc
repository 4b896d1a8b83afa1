/*
 * Builds and combines the matrices of a 3D view: Mat4 is column-major (entry row r, column c at c
 * * 4 + r), while Mat34 and the camera's R are row-major. Trackball and roll input turn the
 * modelview's rotation block on the left, and look-at, perspective, orthographic and viewport
 * matrices combine into a 3 x 4 camera that maps world points to pixels. A camera record is
 * written and read with its fields checked.
 */
#include "view3d/camera_math.h"

#include <bit>
#include <cmath>

#include "base/archive.h"

namespace lumora {

namespace view3d {
namespace {

// Column by column, these are the upper-left 3 x 3 of a column-major Mat4: indices 0..2, 4..6 and
// 8..10. Translation and row 3 are left out.
constexpr int kBlockIndex[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};

// Rotation block of r * M, where r is a row-major 3 x 3 rotation in eye space.
RotationBlock PremultiplyBlock(const double r[3][3], const Mat4& m) {
  RotationBlock out{};
  for (int col = 0; col < 3; ++col) {
    for (int row = 0; row < 3; ++row) {
      double sum = 0.0;
      // m[col * 4 + k] is row k of column col, so the sum is entry (row, col) of r times the
      // block, stored column-major like the block.
      for (int k = 0; k < 3; ++k) sum += r[row][k] * m[col * 4 + k];
      out[col * 3 + row] = sum;
    }
  }
  return out;
}

}  // namespace

Mat4 IdentityMatrix() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

Mat4 InitialModelview() {
  Mat4 m = IdentityMatrix();
  // Translates the scene by -kInitialDistance along eye z, so the origin starts that far in front
  // of the eye.
  m[14] = -kInitialDistance;
  return m;
}

RotationBlock GetRotationBlock(const Mat4& m) {
  RotationBlock b{};
  for (int i = 0; i < 9; ++i) b[i] = m[kBlockIndex[i]];
  return b;
}

void SetRotationBlock(Mat4& m, const RotationBlock& block) {
  for (int i = 0; i < 9; ++i) m[kBlockIndex[i]] = block[i];
}

RotationBlock RotatedBlock(const Mat4& m, double a, double b) {
  const double g = std::sqrt(a * a + b * b);
  const double theta = std::atan(g);
  // The axis lies in the screen plane across the drag (a, b): for a = 1, b = 0 it is (0, 1, 0) and
  // theta = atan 1, a 45 degree turn.
  const double ux = -b / g, uy = a / g, uz = 0.0;
  const double c = std::cos(theta), s = std::sin(theta), k = 1.0 - c;
  // Rodrigues: c I + (1 - c) u u^T + s [u]x.
  const double r[3][3] = {
      {c + k * ux * ux, k * ux * uy - s * uz, k * ux * uz + s * uy},
      {k * uy * ux + s * uz, c + k * uy * uy, k * uy * uz - s * ux},
      {k * uz * ux - s * uy, k * uz * uy + s * ux, c + k * uz * uz},
  };
  // The turn acts in eye space, so it multiplies the current block from the left.
  return PremultiplyBlock(r, m);
}

RotationBlock RolledBlock(const Mat4& m, double t) {
  // t = 1 rolls by atan 1 = 45 degrees about eye z; the angle stays below 90 degrees for any
  // finite t.
  const double theta = std::atan(t);
  const double c = std::cos(theta), s = std::sin(theta);
  const double r[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
  return PremultiplyBlock(r, m);
}

Mat4 LookAtMatrix(double ex, double ey, double ez, double cx, double cy, double cz, double ux,
                  double uy, double uz) {
  double f[3] = {cx - ex, cy - ey, cz - ez};
  const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  const double vl = std::sqrt(ux * ux + uy * uy + uz * uz);
  double v[3] = {ux, uy, uz};
  for (int i = 0; i < 3; ++i) {
    // A zero-length forward or up vector is left as it is rather than divided by zero.
    if (fl > 0) f[i] /= fl;
    if (vl > 0) v[i] /= vl;
  }
  const double s[3] = {f[1] * v[2] - f[2] * v[1], f[2] * v[0] - f[0] * v[2],
                       f[0] * v[1] - f[1] * v[0]};
  const double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2],
                       s[0] * f[1] - s[1] * f[0]};
  Mat4 m{};
  // Row 0 is s, row 1 is u and row 2 is -f, so the eye looks down its -z axis. The translation
  // below is -R times the eye position.
  for (int c = 0; c < 3; ++c) {
    m[c * 4 + 0] = s[c];
    m[c * 4 + 1] = u[c];
    m[c * 4 + 2] = -f[c];
  }
  m[12] = -(s[0] * ex + s[1] * ey + s[2] * ez);
  m[13] = -(u[0] * ex + u[1] * ey + u[2] * ez);
  m[14] = f[0] * ex + f[1] * ey + f[2] * ez;
  m[15] = 1.0;
  return m;
}

Mat4 PerspectiveMatrix(double fovy, double aspect, double zNear, double zFar) {
  // fovy is in degrees, and fovy * pi / 360 is half of it in radians, so fovy = 90 gives f = 1.
  const double f = 1.0 / std::tan(fovy * M_PI / 360.0);
  Mat4 m{};
  m[0] = f / aspect;
  m[5] = f;
  m[10] = (zFar + zNear) / (zNear - zFar);
  // Row 3 yields w = -z_eye, which the perspective divide uses.
  m[11] = -1.0;
  m[14] = 2.0 * zFar * zNear / (zNear - zFar);
  return m;
}

Mat4 OrthoMatrix(double l, double r, double b, double t, double n, double f) {
  Mat4 m{};
  m[0] = 2.0 / (r - l);
  m[5] = 2.0 / (t - b);
  m[10] = -2.0 / (f - n);
  m[12] = -(r + l) / (r - l);
  m[13] = -(t + b) / (t - b);
  m[14] = -(f + n) / (f - n);
  m[15] = 1.0;
  return m;
}

OrthoBox IsometricBox(double orthoScale, int width, int height, double zFar, double tz) {
  const double a = 5.0 * orthoScale;
  // A collapsed viewport has no shape to follow; a square box keeps the matrix finite.
  const double b = width > 0 ? a * height / width : a;
  return {-a, a, -b, b, -kInitialDistance - tz, 2.0 * zFar - tz};
}

double ZoomedOrthoScale(double orthoScale, double dz, double zNear, double zFar) {
  if (dz == 0.0) return orthoScale;
  // With zNear 1, zFar 11 and dz = -5, e = 10 / 10 + 1 = 2, so the scale doubles; dz = 5 halves
  // it.
  const double e = std::fabs(2.0 * dz) / (zFar - zNear) + 1.0;
  return dz < 0 ? orthoScale * e : orthoScale / e;
}

Mat34 ViewportMatrix(int x0, int y0, int w, int h) {
  Mat34 v{};
  // Maps x = -1 to x0 and +1 to x0 + w. y is flipped so that -1 lands on h - y0 - 1, and row 2
  // keeps w for the divide in ProjectPoint.
  v[0] = w / 2.0;
  v[3] = w / 2.0 + x0;
  v[5] = -h / 2.0;
  v[7] = h / 2.0 - y0 - 1;
  v[11] = 1.0;
  return v;
}

Mat4 Multiply(const Mat4& a, const Mat4& b) {
  Mat4 p{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
      p[c * 4 + r] = sum;
    }
  return p;
}

// The viewport is row-major and a column-major, so a[c * 4 + k] is row k of column c of projection
// times modelview.
Mat34 CaptureCamera(const Mat34& viewport, const Mat4& projection, const Mat4& modelview) {
  const Mat4 a = Multiply(projection, modelview);
  Mat34 p{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += viewport[r * 4 + k] * a[c * 4 + k];
      p[r * 4 + c] = sum;
    }
  return p;
}

bool ProjectPoint(const Mat34& p, double x, double y, double z, double& u, double& v) {
  const double s = p[8] * x + p[9] * y + p[10] * z + p[11];
  // A point in the eye's plane gives s = 0; u and v are then left untouched.
  if (s == 0.0) return false;
  u = (p[0] * x + p[1] * y + p[2] * z + p[3]) / s;
  v = (p[4] * x + p[5] * y + p[6] * z + p[7]) / s;
  return true;
}

Mat4 ModelviewFromCamera(const std::array<double, 9>& r, const std::array<double, 3>& t) {
  Mat4 m = IdentityMatrix();
  for (int row = 0; row < 3; ++row) {
    const double sign = row == 0 ? 1.0 : -1.0;
    // Rows 1 and 2 of R and t change sign, turning the camera's y and z axes around, while row 0
    // is kept.
    for (int c = 0; c < 3; ++c) m[c * 4 + row] = sign * r[row * 3 + c];
    m[12 + row] = sign * t[row];
  }
  return m;
}

double FovyFromFocal(int imageHeight, double k11) {
  // 114.59155902 is 360 / pi, turning twice the half angle into degrees: height 480 with k11 = 240
  // gives 2 * 45 = 90.
  return 114.59155902 * std::atan(0.5 * imageHeight / k11);
}

Mat4 CameraGlyphMatrix(const std::array<double, 9>& r, const std::array<double, 3>& t) {
  Mat4 m{};
  // Column c of R^T is row c of R.
  for (int c = 0; c < 3; ++c)
    for (int row = 0; row < 3; ++row) m[c * 4 + row] = r[c * 3 + row];
  for (int i = 0; i < 3; ++i) {
    double centre = 0.0;
    // The camera centre is -R^T t, so the glyph sits at the camera and is turned by R^T.
    for (int k = 0; k < 3; ++k) centre -= r[k * 3 + i] * t[k];
    m[12 + i] = centre;
  }
  m[15] = 1.0;
  return m;
}

bool WriteCameraRecord(CArchive& ar, const CameraRecord& rec) {
  // The three floats are stored as raw bit patterns in 32-bit words, and the && chain stops at the
  // first failed write.
  bool ok = ar.WriteUInt32(std::bit_cast<uint32_t>(rec.fovy)) &&
            ar.WriteUInt32(std::bit_cast<uint32_t>(rec.zNear)) &&
            ar.WriteUInt32(std::bit_cast<uint32_t>(rec.zFar)) && ar.WriteInt32(rec.width) &&
            ar.WriteInt32(rec.height);
  for (double d : rec.modelview) ok = ok && ar.WriteDouble(d);
  return ok;
}

bool ReadCameraRecord(CArchive& ar, CameraRecord& rec) {
  uint32_t bits[3];
  // Fields are read into a local copy, so rec changes only when every read and check passes.
  CameraRecord in;
  if (!ar.ReadUInt32(bits[0]) || !ar.ReadUInt32(bits[1]) || !ar.ReadUInt32(bits[2]) ||
      !ar.ReadInt32(in.width) || !ar.ReadInt32(in.height))
    return false;
  for (double& d : in.modelview)
    if (!ar.ReadDouble(d)) return false;
  in.fovy = std::bit_cast<float>(bits[0]);
  in.zNear = std::bit_cast<float>(bits[1]);
  in.zFar = std::bit_cast<float>(bits[2]);
  // NaN fails every comparison below, so it is refused with the rest.
  if (!(in.fovy > 0.0f && in.fovy < 180.0f) || !(in.zNear > 0.0f && in.zNear < in.zFar) ||
      !std::isfinite(in.zFar))
    return false;
  // Width and height must each lie in 1..16384.
  if (in.width < 1 || in.width > 16384 || in.height < 1 || in.height > 16384) return false;
  for (double d : in.modelview)
    if (!std::isfinite(d)) return false;
  rec = in;
  return true;
}

}  // namespace view3d

}  // namespace lumora
