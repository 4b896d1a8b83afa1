#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/boundary.h"
#include "scene/curve_projection.h"
#include "scene/curve_surfaces.h"

namespace lumora {

using scene_internal::ProjectOntoCurve;

const SceneClass CTubularSurface::classCTubularSurface{"CTubularSurface",
                                                       &CreateSceneObjectOf<CTubularSurface>};

CTubularSurface::CTubularSurface() = default;
CTubularSurface::~CTubularSurface() = default;

void CTubularSurface::ClearGeometry() {
  file = WavefrontCurve();
  curve.reset();
  std::vector<Vec3d>().swap(samplePoints);
  std::vector<double>().swap(sampleParams);
  sampleCount = 0;
  radius = 0.0;
  tStart = tEnd = 0.0;
  C3DObject::ClearGeometry();
}

int CTubularSurface::LoadCurve(const char* path) {
  ClearGeometry();
  if (path == nullptr || !ReadWavefrontCurve(path, file)) {
    ClearGeometry();
    return 0;
  }
  // A file without degree, indices or knots describes no curve: an empty tube.
  if (file.ctrlPts.empty() || file.knots.empty() || file.degree == 0) return 1;
  curve = BuildSplineCurve(file);
  if (!curve) {  // too few knots or control points for the basis
    ClearGeometry();
    return 0;
  }
  ComputeRange();
  return 1;
}

void CTubularSurface::ComputeRange() {
  const double k0 = file.knots.front(), k1 = file.knots.back();
  // The curve is only defined over its knots; the "curv" range may name more.
  tStart = std::clamp((file.u0 - k0) / (k1 - k0), 0.0, 1.0);
  tEnd = std::clamp((file.u1 - k0) / (k1 - k0), 0.0, 1.0);
}

int CTubularSurface::BuildSurface(double radiusIn, int stepsAround, int stepsPerCtrlPt) {
  // A curve too long for memory: an empty tube and 0 rather than an exception.
  const int built =
      CatchAtBoundary(0, [&] { return BuildMesh(radiusIn, stepsAround, stepsPerCtrlPt); });
  if (!built) C3DObject::ClearGeometry();
  return built;
}

int CTubularSurface::BuildMesh(double radiusIn, int stepsAround, int stepsPerCtrlPt) {
  C3DObject::ClearGeometry();
  if (!curve || stepsAround <= 0 || stepsPerCtrlPt <= 0) return 1;
  const int Q = stepsAround;
  const double dt = 1.0 / (static_cast<double>(stepsPerCtrlPt) * curve->ControlPointCount());
  // Count first, with the very additions used below; a step too small to move t
  // or a mesh too large for 32-bit indices gives an empty tube, not a hang.
  const int64_t maxRings = INT32_MAX / 3 / (2 * static_cast<int64_t>(Q));
  int64_t rings = 0;
  for (double t = tStart; t < tEnd; t += dt) {
    if (++rings > maxRings || t + dt == t) return 1;
  }
  const int G = static_cast<int>(rings);
  const bool periodic = file.periodic != 0;
  const int bands = G < 2 ? 0 : (periodic ? G : G - 1);
  AllocateMesh(G * Q, 2 * Q * bands);

  std::vector<double> cosines(Q), sines(Q);
  for (int j = 0; j < Q; ++j) {
    const double theta = 2.0 * std::numbers::pi * j / Q;
    cosines[j] = std::cos(theta);
    sines[j] = std::sin(theta);
  }
  int g = 0;
  for (double t = tStart; t < tEnd && g < G; t += dt, ++g) {
    const CurveFrame f = ComputeCurveFrame(*curve, t);
    for (int j = 0; j < Q; ++j) {
      const double e[3] = {f.normal.x * cosines[j] + f.binormal.x * sines[j],
                           f.normal.y * cosines[j] + f.binormal.y * sines[j],
                           f.normal.z * cosines[j] + f.binormal.z * sines[j]};
      SetVertex(g * Q + j, f.point.x + radiusIn * e[0], f.point.y + radiusIn * e[1],
                f.point.z + radiusIn * e[2]);
      SetNormal(g * Q + j, e[0], e[1], e[2]);
    }
  }
  int tri = 0;
  for (int b = 0; b < bands; ++b) {
    const int h = (b + 1) % G;
    // Start the next ring at its vertex nearest to this ring's first, so the tube
    // does not twist where the frame turns.
    const double* v0 = &vertices[3 * static_cast<size_t>(b * Q)];
    int offset = 0;
    double best = INFINITY;
    for (int j = 0; j < Q; ++j) {
      const double* w = &vertices[3 * static_cast<size_t>(h * Q + j)];
      const double d2 = (w[0] - v0[0]) * (w[0] - v0[0]) + (w[1] - v0[1]) * (w[1] - v0[1]) +
                        (w[2] - v0[2]) * (w[2] - v0[2]);
      if (d2 < best) best = d2, offset = j;
    }
    for (int i = 1; i <= Q; ++i) {
      const int a = b * Q + (i - 1), c = b * Q + (i % Q);
      const int d = h * Q + (i - 1 + offset) % Q, e = h * Q + (i + offset) % Q;
      SetTriangle(tri++, a, c, d);
      SetTriangle(tri++, d, c, e);
    }
  }
  radius = radiusIn;
  return 1;
}

void CTubularSurface::BuildSampleTable() {
  const double span = file.knots.back() - file.knots.front();
  // 50 samples per unit of knot span: at least one for a very short span, and no
  // more than 50 per knot interval, which unit-spaced knots give anyway. Knots
  // spaced in the millions would otherwise make a few control points cost a
  // million curve evaluations.
  const double wanted = std::floor(span * 50.0);
  const double perInterval = 50.0 * static_cast<double>(file.knots.size() - 1);
  const int n = static_cast<int>(std::clamp(wanted, 1.0, std::max(1.0, perInterval)));
  samplePoints.resize(n);
  sampleParams.resize(n);
  for (int j = 0; j < n; ++j) {
    const double t = tStart + j * (tEnd - tStart) / n;
    curve->Evaluate(t, &samplePoints[j]);
    sampleParams[j] = t;
  }
  sampleCount = n;
}

double CTubularSurface::DistanceTo(double x, double y, double z) {
  if (!curve) return 0.0;
  if (sampleCount == 0) BuildSampleTable();
  int nearest = 0;
  double best = INFINITY;
  for (int j = 0; j < sampleCount; ++j) {
    const Vec3d& p = samplePoints[j];
    const double d2 = (p.x - x) * (p.x - x) + (p.y - y) * (p.y - y) + (p.z - z) * (p.z - z);
    if (d2 < best) best = d2, nearest = j;
  }
  auto eval = [&](double t, double* qc, double* d) {
    Vec3d c, d1;
    curve->Evaluate(t, &c, &d1);
    qc[0] = x - c.x, qc[1] = y - c.y, qc[2] = z - c.z;
    d[0] = d1.x, d[1] = d1.y, d[2] = d1.z;
  };
  const double t = ProjectOntoCurve(eval, sampleParams[nearest], tStart, tEnd, false);
  Vec3d c;
  curve->Evaluate(t, &c);
  return std::sqrt((x - c.x) * (x - c.x) + (y - c.y) * (y - c.y) + (z - c.z) * (z - c.z)) - radius;
}

}  // namespace lumora
