#pragma once

#include <algorithm>
#include <cmath>

namespace lumora {

namespace scene_internal {

constexpr int kMaxIterations = 100;
constexpr double kTolerance = 1e-10;

// Refines the curve parameter t of the point nearest to q by stepping along the
// curve and shortening a step (by 0.8) that would move away from q. `eval` gives
// the curve point and the direction D at t; `unitTangent` selects the measure of
// orthogonality of the surface of revolution (D of unit length) or of the tube.
template <class Eval>
double ProjectOntoCurve(const Eval& eval, double t, double lo, double hi, bool unitTangent) {
  for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
    double c[3], d[3];
    eval(t, c, d);
    const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (!(dd > 0.0)) return t;
    const double r[3] = {c[0], c[1], c[2]};  // q - C(t) as given by eval
    const double dist2 = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
    double step = (d[0] * r[0] + d[1] * r[1] + d[2] * r[2]) / dd;
    if (!std::isfinite(step) || !std::isfinite(dist2)) return t;  // degenerate curve
    double next = t, nc[3], nd[3];
    bool accepted = false;
    for (;;) {
      next = std::clamp(t + step, lo, hi);
      eval(next, nc, nd);
      if (nc[0] * nc[0] + nc[1] * nc[1] + nc[2] * nc[2] <= dist2) {
        accepted = true;
        break;
      }
      // A step past the end of the range gives the same clamped point (and the
      // same refusal) until it is short enough to land inside; a huge step from
      // a nearly flat derivative would otherwise evaluate that point thousands of
      // times. Shrink it that far without evaluating.
      do {
        step *= 0.8;
      } while (step * step >= kTolerance && std::clamp(t + step, lo, hi) == next);
      if (step * step < kTolerance) break;
    }
    // A step that never got closer keeps the point we had.
    if (!accepted) return t;
    const double len = std::sqrt(nd[0] * nd[0] + nd[1] * nd[1] + nd[2] * nd[2]);
    if (std::fabs(step) * std::sqrt(dd) < kTolerance) return next;
    const double dot = std::fabs(nd[0] * nc[0] + nd[1] * nc[1] + nd[2] * nc[2]);
    const double rn = std::sqrt(nc[0] * nc[0] + nc[1] * nc[1] + nc[2] * nc[2]);
    const double measure = unitTangent ? dot / (std::fabs(step) * len * len) : dot / (rn * len);
    if (!(measure >= kTolerance)) return next;  // also when 0 / 0
    t = next;
  }
  return t;
}

}  // namespace scene_internal

}  // namespace lumora
