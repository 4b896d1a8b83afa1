/*
 * Builds a point-only model from a cloud and one distance per point, and draws each point in a
 * heat-map colour. Make fixes the colour range from the finite distances. DrawPoints calls
 * ColourOf per point, which turns a distance into a position on the scale and hands it to Blend to
 * interpolate between colour stops.
 */
#include "scene/distance_cloud.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "scene/model_import.h"

namespace lumora {

namespace {

// Linear blend through a few colour stops at even spacing over [0, 1].
std::array<unsigned char, 3> Blend(const double (*stops)[3], int count, double s) {
  // A non-finite position takes the lowest colour. Example: count 4, s 0.5 becomes 1.5, so i is 1
  // and f is 0.5, halfway between stops 1 and 2.
  s = std::clamp(std::isfinite(s) ? s : 0.0, 0.0, 1.0) * (count - 1);
  // At s 1 this keeps i + 1 in range: s becomes 3, i is 2 and f is 1.
  const int i = std::min(static_cast<int>(s), count - 2);
  const double f = s - i;
  std::array<unsigned char, 3> out;
  for (int k = 0; k < 3; ++k)
    out[k] = static_cast<unsigned char>(
        std::lround(255 * ((1 - f) * stops[i][k] + f * stops[i + 1][k])));
  return out;
}

}  // namespace

std::unique_ptr<CDistanceCloud> CDistanceCloud::Make(const C3DObject& cloud,
                                                     std::vector<double> distances, bool isSigned) {
  if (distances.size() != static_cast<size_t>(cloud.GetVertexCount())) return nullptr;
  auto base = MakeModel(cloud.Vertices(), {});
  if (!base) return nullptr;
  auto out = std::make_unique<CDistanceCloud>();
  out->vertices = base->Vertices();
  out->normals.assign(out->vertices.size(), 0.0);
  out->vertexCount = base->GetVertexCount();
  out->triangleCount = 0;
  // Starting at 0 keeps 0 inside the range. Non-finite distances are skipped.
  double lo = 0, hi = 0;
  for (double d : distances)
    if (std::isfinite(d)) lo = std::min(lo, d), hi = std::max(hi, d);
  if (isSigned) {
    // The floor keeps high_ - low_ non-zero in ColourOf when every distance is 0.
    const double m = std::max(std::max(-lo, hi), 1e-12);
    out->low_ = -m;
    out->high_ = m;
  } else {
    out->low_ = 0;
    out->high_ = std::max(std::max(-lo, hi), 1e-12);
    // Absolute values put negative inputs inside [0, high_].
    for (double& d : distances) d = std::abs(d);
  }
  out->signed_ = isSigned;
  out->distances_ = std::move(distances);
  out->MarkChanged();
  return out;
}

std::array<unsigned char, 3> CDistanceCloud::ColourOf(double d) const {
  static const double unsignedStops[4][3] = {{0, 0, 1}, {0, 0.8, 0}, {1, 0.9, 0}, {1, 0, 0}};
  static const double signedStops[3][3] = {{0, 0.2, 1}, {1, 1, 1}, {1, 0, 0}};
  const double s = (d - low_) / (high_ - low_);
  return signed_ ? Blend(signedStops, 3, s) : Blend(unsignedStops, 4, s);
}

void CDistanceCloud::DrawPoints() const {
  if (vertexCount <= 0) return;
  glBegin(GL_POINTS);
  for (int i = 0; i < vertexCount; ++i) {
    const auto c = ColourOf(distances_[static_cast<size_t>(i)]);
    glColor3ub(c[0], c[1], c[2]);
    glVertex3dv(&vertices[3 * static_cast<size_t>(i)]);
  }
  glEnd();
}

}  // namespace lumora
