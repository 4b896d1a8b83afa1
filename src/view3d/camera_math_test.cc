#include "view3d/camera_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "base/archive.h"

namespace lumora {

namespace view3d {
namespace {

// Element (row, col) of a column-major 4 x 4 matrix.
double At(const Mat4& m, int row, int col) { return m[col * 4 + row]; }

void ExpectNear(const Mat4& a, const Mat4& b, double tol) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], tol) << "element " << i;
}

TEST(CameraMathTest, FullWidthDragTurnsByAtan2AboutEyeY) {
  Mat4 m = InitialModelview();
  SetRotationBlock(m, RotatedBlock(m, 2.0, 0.0));
  const double c = 1.0 / std::sqrt(5.0), s = 2.0 / std::sqrt(5.0);  // cos, sin of atan 2
  const Mat4 expected = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, -12, 1};
  ExpectNear(m, expected, 1e-15);
}

TEST(CameraMathTest, PositiveBTurnsAboutNegativeEyeX) {
  Mat4 m = IdentityMatrix();
  SetRotationBlock(m, RotatedBlock(m, 0.0, 1.0));  // 45 degrees about -x
  const double h = std::sqrt(0.5);
  // The world's y axis tips away from the viewer (towards -z).
  EXPECT_NEAR(At(m, 1, 1), h, 1e-15);
  EXPECT_NEAR(At(m, 2, 1), -h, 1e-15);
  EXPECT_NEAR(At(m, 1, 2), h, 1e-15);
  EXPECT_NEAR(At(m, 0, 0), 1.0, 1e-15);
}

TEST(CameraMathTest, RollTurnsCounterClockwiseAboutEyeZ) {
  Mat4 m = IdentityMatrix();
  SetRotationBlock(m, RolledBlock(m, 1.0));
  const double h = std::sqrt(0.5);
  EXPECT_NEAR(At(m, 0, 0), h, 1e-15);
  EXPECT_NEAR(At(m, 1, 0), h, 1e-15);  // the x axis turns towards +y
  EXPECT_NEAR(At(m, 0, 1), -h, 1e-15);
}

TEST(CameraMathTest, RotationsKeepTheBlockOrthonormal) {
  Mat4 m = InitialModelview();
  for (int i = 0; i < 200; ++i) {
    SetRotationBlock(m, RotatedBlock(m, 0.3 * std::sin(i), 0.2 * std::cos(3 * i)));
    SetRotationBlock(m, RolledBlock(m, 0.1));
  }
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      double dot = 0;
      for (int k = 0; k < 3; ++k) dot += At(m, a, k) * At(m, b, k);
      EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, 1e-12);
    }
  EXPECT_EQ(m[14], -12.0);
}

TEST(CameraMathTest, LookAtFromInitialEyeIsTheInitialView) {
  ExpectNear(LookAtMatrix(0, 0, 12, 0, 0, 0, 0, 1, 0), InitialModelview(), 1e-15);
  // An eye on +x looking at the origin: the eye maps to the eye-space origin and
  // the centre lies straight ahead at distance 5.
  const Mat4 m = LookAtMatrix(5, 0, 0, 0, 0, 0, 0, 0, 1);
  const double eye[3] = {5, 0, 0};
  for (int r = 0; r < 3; ++r) {
    double e = m[12 + r];
    for (int c = 0; c < 3; ++c) e += At(m, r, c) * eye[c];
    EXPECT_NEAR(e, 0.0, 1e-15);
  }
  EXPECT_NEAR(m[14], -5.0, 1e-15);
}

// The default camera: 640 x 480, fovy 45, near 1, far 100, eye at distance 12.
Mat34 DefaultCamera() {
  return CaptureCamera(ViewportMatrix(0, 0, 640, 480),
                       PerspectiveMatrix(45.0, 640.0 / 480.0, 1.0, 100.0), InitialModelview());
}

TEST(CameraMathTest, DefaultCameraPixelConvention) {
  const Mat34 p = DefaultCamera();
  const double top = 12.0 * std::tan(22.5 * M_PI / 180.0);  // half height of the frustum at z 0
  struct Case {
    double x, y, u, v;
  } cases[] = {
      {0, 0, 320, 239},                      // the origin
      {0, top, 320, -1},                     // top edge
      {0, -top, 320, 479},                   // bottom edge
      {top * 640.0 / 480.0, 0, 640, 239},    // right edge
      {-top * 640.0 / 480.0, -top, 0, 479},  // bottom-left corner
  };
  for (const Case& c : cases) {
    double u = 0, v = 0;
    ASSERT_TRUE(ProjectPoint(p, c.x, c.y, 0.0, u, v));
    EXPECT_NEAR(u, c.u, 1e-9);
    EXPECT_NEAR(v, c.v, 1e-9);
  }
}

TEST(CameraMathTest, IsometricBoxAndZoom) {
  const OrthoBox box = IsometricBox(1.0, 640, 480, 100.0, -12.0);
  EXPECT_EQ(box.zNear, 0.0);
  EXPECT_EQ(box.zFar, 212.0);
  EXPECT_EQ(box.right, 5.0);
  EXPECT_EQ(box.top, 3.75);
  EXPECT_DOUBLE_EQ(ZoomedOrthoScale(1.0, 1.0, 1.0, 100.0), 1.0 / (1.0 + 2.0 / 99.0));
  EXPECT_DOUBLE_EQ(ZoomedOrthoScale(1.0, -1.0, 1.0, 100.0), 1.0 + 2.0 / 99.0);
  EXPECT_EQ(ZoomedOrthoScale(0.7, 0.0, 1.0, 100.0), 0.7);
  // An orthographic capture: s = 1 for every point.
  const Mat34 p =
      CaptureCamera(ViewportMatrix(0, 0, 640, 480),
                    OrthoMatrix(box.left, box.right, box.bottom, box.top, box.zNear, box.zFar),
                    InitialModelview());
  EXPECT_EQ(p[8], 0.0);
  EXPECT_EQ(p[9], 0.0);
  EXPECT_EQ(p[10], 0.0);
  EXPECT_EQ(p[11], 1.0);
}

TEST(CameraMathTest, ViewpointAndGlyphOfACamera) {
  // P = K [R | t] with R a quarter turn about y and the centre at C = (3, -1, 2).
  const std::array<double, 9> r = {0, 0, -1, 0, 1, 0, 1, 0, 0};
  const double centre[3] = {3, -1, 2};
  std::array<double, 3> t{};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) t[i] -= r[i * 3 + k] * centre[k];

  const Mat4 glyph = CameraGlyphMatrix(r, t);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(glyph[12 + i], centre[i], 1e-15);
  // The glyph looks along the optical axis: its z axis is row 2 of R.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(At(glyph, i, 2), r[6 + i]);

  // The model-view of that camera puts its centre at the eye and its optical axis along -z.
  const Mat4 mv = ModelviewFromCamera(r, t);
  for (int row = 0; row < 3; ++row) {
    double e = mv[12 + row];
    for (int c = 0; c < 3; ++c) e += At(mv, row, c) * centre[c];
    EXPECT_NEAR(e, 0.0, 1e-15);
  }
  for (int c = 0; c < 3; ++c) EXPECT_EQ(At(mv, 2, c), -r[6 + c]);

  // The default camera's focal length in pixels gives back 45 degrees.
  const double k11 = 240.0 / std::tan(22.5 * M_PI / 180.0);
  EXPECT_NEAR(FovyFromFocal(480, k11), 45.0, 1e-7);
}

TEST(CameraMathTest, CameraRecordLayoutAndValidation) {
  CameraRecord rec;
  rec.fovy = 30.0f;
  rec.width = 800;
  rec.modelview[13] = 0.25;
  std::ostringstream out;
  {
    CArchive ar(out);
    ASSERT_TRUE(WriteCameraRecord(ar, rec));
  }
  const std::string bytes = out.str();
  ASSERT_EQ(bytes.size(), 3u * 4 + 2 * 4 + 16 * 8);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x00\x00\xF0\x41", 4));   // 30.0f
  EXPECT_EQ(bytes.substr(12, 4), std::string("\x20\x03\x00\x00", 4));  // 800

  CameraRecord back;
  {
    std::istringstream in(bytes);
    CArchive ar(in);
    ASSERT_TRUE(ReadCameraRecord(ar, back));
  }
  EXPECT_EQ(back.fovy, 30.0f);
  EXPECT_EQ(back.width, 800);
  EXPECT_EQ(back.height, 480);
  EXPECT_EQ(back.modelview, rec.modelview);

  auto fails = [](std::string data) {
    std::istringstream in(data);
    CArchive ar(in);
    CameraRecord r;
    r.fovy = 12.0f;
    const bool ok = ReadCameraRecord(ar, r);
    return !ok && r.fovy == 12.0f;
  };
  EXPECT_TRUE(fails(bytes.substr(0, bytes.size() - 1)));  // truncated
  std::string zeroHeight = bytes;
  zeroHeight.replace(16, 4, std::string(4, '\0'));
  EXPECT_TRUE(fails(zeroHeight));
  std::string nanFovy = bytes;
  nanFovy.replace(0, 4, std::string("\x00\x00\xC0\x7F", 4));
  EXPECT_TRUE(fails(nanFovy));
  std::string farBeforeNear = bytes;
  farBeforeNear.replace(8, 4, std::string("\x00\x00\x00\x00", 4));
  EXPECT_TRUE(fails(farBeforeNear));
}

}  // namespace
}  // namespace view3d

}  // namespace lumora
