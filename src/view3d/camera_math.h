#pragma once

#include <array>
#include <cstdint>

namespace lumora {

class CArchive;

// The camera arithmetic of the 3D views, kept free of OpenGL and Qt so that it can
// be checked without a display. 4 x 4 matrices are 16 doubles in OpenGL's
// column-major order: element k is row (k mod 4), column (k div 4); elements 12,
// 13, 14 are the translation. 3 x 4 matrices are 12 doubles, row-major.
namespace view3d {

using Mat4 = std::array<double, 16>;
using Mat34 = std::array<double, 12>;
// The nine rotation elements of a model-view, in element order 0, 1, 2, 4, 5, 6, 8, 9, 10.
using RotationBlock = std::array<double, 9>;

// The distance of the initial eye from the world origin.
inline constexpr double kInitialDistance = 12.0;

Mat4 IdentityMatrix();
// Identity rotation, translation (0, 0, -12): the view every camera starts from.
Mat4 InitialModelview();

RotationBlock GetRotationBlock(const Mat4& m);
void SetRotationBlock(Mat4& m, const RotationBlock& block);

// Rotation block of m after turning by atan(sqrt(a^2 + b^2)) about the eye axis
// (-b, a, 0) / |(-b, a, 0)|; the caller skips (a, b) = (0, 0).
RotationBlock RotatedBlock(const Mat4& m, double a, double b);
// Rotation block of m after turning counter-clockwise by atan(t) about the eye's z axis.
RotationBlock RolledBlock(const Mat4& m, double t);

// The model-view of an eye at e looking at c with up direction v (the side vector
// f x v is deliberately not normalised again).
Mat4 LookAtMatrix(double ex, double ey, double ez, double cx, double cy, double cz, double ux,
                  double uy, double uz);

// The projection matrices GLU and OpenGL build (gluPerspective, glOrtho).
Mat4 PerspectiveMatrix(double fovy, double aspect, double zNear, double zFar);
Mat4 OrthoMatrix(double left, double right, double bottom, double top, double zNear, double zFar);

// Orthographic box of the isometric projection for the given zoom, viewport size,
// far distance and model-view translation z.
struct OrthoBox {
  double left, right, bottom, top, zNear, zFar;
};
OrthoBox IsometricBox(double orthoScale, int width, int height, double zFar, double tz);

// Zoom of the isometric box after moving dz along the eye's z axis.
double ZoomedOrthoScale(double orthoScale, double dz, double zNear, double zFar);

// 3 x 4 viewport matrix: pixel u from 0 (left edge) to w, v from -1 (top edge) to h - 1.
Mat34 ViewportMatrix(int x0, int y0, int w, int h);

// 4 x 4 product a * b of ordinary (row, column) matrices held column-major.
Mat4 Multiply(const Mat4& a, const Mat4& b);
// The camera of a captured frame: viewport * projection * model-view.
Mat34 CaptureCamera(const Mat34& viewport, const Mat4& projection, const Mat4& modelview);

// Projects the world point (x, y, z) with a 3 x 4 camera; false when it lies on the
// camera's focal plane.
bool ProjectPoint(const Mat34& camera, double x, double y, double z, double& u, double& v);

// Model-view of a stored camera P = K [R | t] (R row-major 3 x 3): rows 1 and 2 of R
// and elements 1 and 2 of t change sign (y down, z forward become y up, looking along -z).
Mat4 ModelviewFromCamera(const std::array<double, 9>& r, const std::array<double, 3>& t);
// Vertical field of view (degrees) of an image of the given height and focal length K(1, 1).
double FovyFromFocal(int imageHeight, double k11);
// Camera-to-world transform [R^T | -R^T t] of a stored camera, for its glyph.
Mat4 CameraGlyphMatrix(const std::array<double, 9>& r, const std::array<double, 3>& t);

// The view's camera record: fovy, near, far (32-bit floats), width, height (32-bit
// ints), the 16 model-view doubles; little-endian, no header.
struct CameraRecord {
  float fovy = 45.0f;
  float zNear = 1.0f;
  float zFar = 100.0f;
  int32_t width = 640;
  int32_t height = 480;
  Mat4 modelview = InitialModelview();
};
bool WriteCameraRecord(CArchive& ar, const CameraRecord& record);
// Loads a record; a truncated record or one with impossible values (non-finite
// numbers, field of view outside (0, 180), clipping not 0 < near < far, sizes
// outside 1 .. 16384) fails and leaves `record` unchanged.
bool ReadCameraRecord(CArchive& ar, CameraRecord& record);

}  // namespace view3d

}  // namespace lumora
