/*
 * Builds a surface of revolution by sweeping a 2D B-spline meridian about the y axis, and answers
 * signed distances to that surface. LoadMeridian fills the meridian. BuildSurface samples it into
 * rows: each row becomes a ring of vertices, and adjacent rings are stitched into triangle bands.
 * DistanceTo turns a 3D point into (radius, height) in the meridian plane. It then finds the
 * nearest entry of a sample table built on demand and refines that parameter with
 * ProjectOntoCurve. DistanceTo reads the verticalOffset and scale that BuildMesh uses, so its
 * distances match the mesh that was built.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/boundary.h"
#include "contours/bspline.h"
#include "contours/contour_formats.h"
#include "scene/curve_projection.h"
#include "scene/curve_surfaces.h"

namespace lumora {

using scene_internal::ProjectOntoCurve;

const SceneClass CRevSurface::classCRevSurface{"CRevSurface", &CreateSceneObjectOf<CRevSurface>};

// The meridian starts as an empty spline; scale multiplies every meridian coordinate into scene
// units.
CRevSurface::CRevSurface(double scaleIn) : meridian(std::make_unique<CBSpline>()), scale(scaleIn) {}

CRevSurface::~CRevSurface() = default;

int CRevSurface::LoadMeridian(const char* path) {
  if (path == nullptr) return 0;
  // A failed load removes all control points, so the meridian is left empty rather than holding
  // whatever the loader left in it.
  if (!LoadBSplineFile(path, *meridian)) {
    meridian->RemoveAllCtrlPts();
    return 0;
  }
  return 1;
}

void CRevSurface::EvalMeridian(double t, double& x, double& y, double* tx, double* ty) const {
  const int segments = meridian->GetSegmentCount();
  // The integer part of t picks the segment and the fraction is the local parameter: t = 2.25
  // gives segment 2 with u = 0.25. A t at or beyond the segment count maps to the end of the last
  // segment, and a negative t maps to the start of the first.
  int segment = static_cast<int>(std::floor(t));
  double u = t - segment;
  if (segment >= segments) segment = segments - 1, u = 1.0;
  if (segment < 0) segment = 0, u = 0.0;
  u = std::clamp(u, 0.0, 1.0);
  // Segment and u are in range now, so neither can fail.
  static_cast<void>(meridian->PointAt(segment, u, x, y));
  if (tx && ty) static_cast<void>(meridian->TangentAt(segment, u, *tx, *ty));
}

int CRevSurface::BuildSurface(int angularSteps, int samples) {
  // A meridian too long for memory: an empty surface and 0 rather than an exception.
  const int built = CatchAtBoundary(0, [&] { return BuildMesh(angularSteps, samples); });
  // Only the base mesh is cleared here, so the meridian survives a failed build.
  if (!built) C3DObject::ClearGeometry();
  return built;
}

int CRevSurface::BuildMesh(int angularSteps, int samples) {
  C3DObject::ClearGeometry();
  // The sample table is freed because the meridian may have changed since it was built; DistanceTo
  // rebuilds it when next needed.
  std::vector<double>().swap(sampleX);
  std::vector<double>().swap(sampleY);
  std::vector<double>().swap(sampleT);
  sampleCount = 0;
  const int segments = meridian->GetSegmentCount();
  // Rows per revolution, computed in 64 bits: segments times samples per segment.
  const int64_t m = static_cast<int64_t>(segments) * samples;
  // Nothing to sweep still counts as success, with an empty mesh.
  if (m <= 0 || angularSteps <= 0) return 1;
  const bool open = meridian->GetClosed() == 0;
  // An open meridian needs one extra end row; a closed one wraps its last band back to row 0.
  const int64_t rows = m + (open ? 1 : 0);
  // Meshes beyond 32-bit indices are not built (m and the steps are each below
  // 2^31 here, so the products stay inside 64 bits).
  if (m > INT32_MAX || rows * angularSteps > INT32_MAX / 3 || 2 * angularSteps * m > INT32_MAX / 3)
    return 1;
  const int A = angularSteps, M = static_cast<int>(m);

  // Row r sits at parameter segments * r / M: with 4 segments and 10 samples, M = 40 and row 5 is
  // at t = 0.5.
  auto rowParameter = [&](int r) { return static_cast<double>(segments) * r / M; };
  double ymin = INFINITY, ymax = -INFINITY;
  for (int r = 0; r < M; ++r) {
    double x, y;
    EvalMeridian(rowParameter(r), x, y, nullptr, nullptr);
    ymin = std::min(ymin, y);
    ymax = std::max(ymax, y);
  }
  // Shifts the midpoint of the sampled y range to 0, so the surface is centred vertically before
  // scaling.
  verticalOffset = -(ymin + ymax) / 2.0;

  AllocateMesh(static_cast<int>(rows * A), 2 * A * M);
  std::vector<double> cosines(A), sines(A);
  for (int j = 0; j < A; ++j) {
    const double theta = 2.0 * std::numbers::pi * j / A;
    cosines[j] = std::cos(theta);
    sines[j] = std::sin(theta);
  }
  for (int r = 0; r < rows; ++r) {
    // The end row of an open meridian is the end of its last segment.
    const double t = r < M ? rowParameter(r) : static_cast<double>(segments);
    double x, y, tx = 0.0, ty = 0.0;
    EvalMeridian(t, x, y, &tx, &ty);
    // The meridian's x becomes the radius about the y axis and its y becomes the height.
    const double rho = x * scale, height = (y + verticalOffset) * scale;
    for (int j = 0; j < A; ++j) {
      SetVertex(r * A + j, rho * cosines[j], height, rho * sines[j]);
      // The normal is perpendicular to the tangent (tx, ty) in the meridian plane and is rotated
      // with the vertex; its length is the tangent's length, not 1.
      SetNormal(r * A + j, ty * cosines[j], -tx, ty * sines[j]);
    }
  }
  int tri = 0;
  // Adds two triangles per quad between ring p and ring c; j1 wraps the last column to the first.
  auto band = [&](int p, int c) {
    for (int j = 0; j < A; ++j) {
      const int j1 = (j + 1) % A;
      SetTriangle(tri++, p * A + j, c * A + j, p * A + j1);
      SetTriangle(tri++, c * A + j, c * A + j1, p * A + j1);
    }
  };
  for (int r = 0; r + 1 < M; ++r) band(r, r + 1);
  // The final band joins row M - 1 to the end row (open) or to row 0 (closed), giving M bands of
  // 2A triangles, as allocated.
  band(M - 1, open ? M : 0);
  return 1;
}

void CRevSurface::BuildSampleTable() {
  const int segments = meridian->GetSegmentCount();
  // 50 samples per segment, within the table's 32-bit count.
  const int n = static_cast<int>(std::min<int64_t>(int64_t{segments} * 50, INT32_MAX));
  sampleX.resize(n);
  sampleY.resize(n);
  sampleT.resize(n);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(segments) * i / n;
    EvalMeridian(t, sampleX[i], sampleY[i], nullptr, nullptr);
    sampleT[i] = t;
  }
  sampleCount = n;
}

double CRevSurface::DistanceTo(double x, double y, double z) {
  const int segments = meridian->GetSegmentCount();
  if (segments == 0) return 0.0;
  // Undoes the scale and vertical offset, mapping the point into meridian coordinates.
  const double r = std::sqrt(x * x + z * z) / scale;
  const double h = y / scale - verticalOffset;
  if (sampleCount == 0) BuildSampleTable();
  int nearest = 0;
  double best = INFINITY;
  for (int i = 0; i < sampleCount; ++i) {
    const double d2 = (sampleX[i] - r) * (sampleX[i] - r) + (sampleY[i] - h) * (sampleY[i] - h);
    if (d2 < best) best = d2, nearest = i;
  }
  auto eval = [&](double t, double* qc, double* d) {
    double px, py, tx, ty;
    EvalMeridian(t, px, py, &tx, &ty);
    qc[0] = r - px, qc[1] = h - py, qc[2] = 0.0;
    d[0] = tx, d[1] = ty, d[2] = 0.0;
  };
  // The search starts from the nearest sample's parameter and stays within [0, segments].
  const double t = ProjectOntoCurve(eval, sampleT[nearest], 0.0, segments, true);
  double px, py, tx, ty;
  EvalMeridian(t, px, py, &tx, &ty);
  const double dx = r - px, dy = h - py;
  const double distance = std::sqrt(dx * dx + dy * dy) * scale;
  // The meridian normal is the tangent turned a quarter turn: (-ty, tx).
  return dx * -ty + dy * tx < 0.0 ? -distance : distance;
}

// Unlike the failure path of BuildSurface, this override also empties the meridian.
void CRevSurface::ClearGeometry() {
  meridian->RemoveAllCtrlPts();
  std::vector<double>().swap(sampleX);
  std::vector<double>().swap(sampleY);
  std::vector<double>().swap(sampleT);
  sampleCount = 0;
  C3DObject::ClearGeometry();
}

}  // namespace lumora
