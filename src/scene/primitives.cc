/*
 * Builds the four menu primitives as meshes with normals, gives each an analytic distance and maps
 * menu commands to them. Each SceneClass pairs a class name with a factory, and PrimitiveTable
 * lists them in menu order. CreatePrimitiveForCommand turns a command into a row and the row into
 * an object. Each constructor calls AllocateMesh first and then fills its vertex, normal and
 * triangle slots. DistanceTo works from the stored dimensions rather than the mesh; the hyperbolic
 * patch finds its nearest point through polynomial roots.
 */
#include "scene/primitives.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/boundary.h"
#include "numerics/polynomial_roots.h"

namespace lumora {

// Each pairs the name that CreateSceneObject looks up with the factory that builds that class.
const SceneClass C3DCube::classC3DCube{"C3DCube", &CreateSceneObjectOf<C3DCube>};
const SceneClass C3DTorus::classC3DTorus{"C3DTorus", &CreateSceneObjectOf<C3DTorus>};
const SceneClass CCylinder::classCCylinder{"CCylinder", &CreateSceneObjectOf<CCylinder>};
const SceneClass CHyperbolicPatch::classCHyperbolicPatch{"CHyperbolicPatch",
                                                         &CreateSceneObjectOf<CHyperbolicPatch>};

// Rows must stay in menu order, since a row's position decides its command.
const PrimitiveEntry PrimitiveTable[kPrimitiveCount] = {
    {"Cube", &C3DCube::classC3DCube},
    {"Torus", &C3DTorus::classC3DTorus},
    {"Cylinder", &CCylinder::classCCylinder},
    {"Hyperbolic Patch", &CHyperbolicPatch::classCHyperbolicPatch},
};

std::unique_ptr<C3DObject> CreatePrimitiveForCommand(int commandId) {
  // Commands below or past the table give a row outside 0 to 3 and so null.
  const int row = commandId - kFirstPrimitiveCommand;
  if (row < 0 || row >= kPrimitiveCount) return nullptr;
  // If building fails, for example when memory runs out, CatchAtBoundary yields the empty pointer
  // given as its first argument instead of letting the failure leave this function.
  return CatchAtBoundary(std::unique_ptr<C3DObject>(),
                         [&] { return PrimitiveTable[row].sceneClass->CreateObject(); });
}

namespace {
// Converts the 10-degree steps of the torus and cylinder to radians.
constexpr double kDegree = std::numbers::pi / 180.0;
}

// ---------------------------------------------------------------------------
// Cube

C3DCube::C3DCube(double edge) : edgeLength(edge) {
  // h is the half edge: the faces lie at plus and minus h.
  const double h = edge / 2.0;
  // Four vertices per face so each face keeps its own flat normal; 6 faces of 2 triangles give 12.
  AllocateMesh(24, 12);
  // (u, w) corners of every face, counter-clockwise seen from outside of a
  // positive face.
  static const double kCorner[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
  for (int axis = 0; axis < 3; ++axis) {
    // u and w are the next two axes in cyclic order, so u cross w points along +axis: y and z for
    // axis 0, z and x for axis 1.
    const int u = (axis + 1) % 3, w = (axis + 2) % 3;
    for (int negative = 0; negative < 2; ++negative) {
      const double sigma = negative ? -1.0 : 1.0;
      // f numbers the faces 0 to 5 as +x, -x, +y, -y, +z, -z, and e is the face's first vertex;
      // face -y, for example, is f = 3 with vertices 12 to 15.
      const int f = 2 * axis + negative, e = 4 * f;
      for (int k = 0; k < 4; ++k) {
        double p[3], n[3] = {0, 0, 0};
        p[axis] = sigma * h;
        p[u] = kCorner[k][0] * h;
        p[w] = kCorner[k][1] * h;
        n[axis] = sigma;
        SetVertex(e + k, p[0], p[1], p[2]);
        SetNormal(e + k, n[0], n[1], n[2]);
      }
      // On a positive face the corners run counter-clockwise seen from outside, so these triangles
      // face outward. A negative face is seen from the other side, so each triangle swaps its last
      // two corners to keep the winding outward.
      if (!negative) {
        SetTriangle(2 * f, e, e + 1, e + 3);
        SetTriangle(2 * f + 1, e + 1, e + 2, e + 3);
      } else {
        SetTriangle(2 * f, e, e + 3, e + 1);
        SetTriangle(2 * f + 1, e + 1, e + 3, e + 2);
      }
    }
  }
}

double C3DCube::DistanceTo(double x, double y, double z) {
  const double h = edgeLength / 2.0;
  // By symmetry each entry is the point's excess over the half edge on one axis; a positive entry
  // means the point lies beyond that pair of faces.
  const double d[3] = {std::fabs(x) - h, std::fabs(y) - h, std::fabs(z) - h};
  double outside = 0.0;
  int positive = 0;
  for (double c : d)
    if (c > 0.0) {
      // Only positive excesses add to the outside distance: with edge 2, (2, -3, 4) gives d = (1,
      // 2, 3) and sqrt(14), while (2, 0, 0) gives d = (1, -1, -1) and 1.
      outside += c * c;
      ++positive;
    }
  // Inside or on the box no entry is positive and the largest one is the nearest face: (0.5,
  // -0.25, 0) gives d = (-0.5, -0.75, -1) and -0.5.
  if (positive == 0) return std::max({d[0], d[1], d[2]});
  return std::sqrt(outside);
}

// ---------------------------------------------------------------------------
// Torus

C3DTorus::C3DTorus(double majorRadiusIn, double minorRadiusIn)
    : majorRadius(majorRadiusIn), minorRadius(minorRadiusIn) {
  // 36 by 36 steps of two vertices each; the triangle count equals the vertex count.
  AllocateMesh(2592, 2592);
  const double R = majorRadius, r = minorRadius;
  // The tube angle theta is q times 10 degrees, and the ring angle phi gains a further 10 degrees
  // over one full turn of theta, so successive q wind the tube as a helix rather than closed
  // rings.
  auto point = [&](int index, double p, int q) {
    const double theta = q * 10.0 * kDegree;
    const double phi = (p + q / 36.0) * 10.0 * kDegree;
    const double ring = R + r * std::cos(theta);
    const double x = ring * std::sin(phi), y = r * std::sin(theta), z = ring * std::cos(phi);
    // The normal points from the core circle point (R sin phi, 0, R cos phi) to the vertex; the
    // len check covers r = 0, where the two coincide.
    double nx = x - R * std::sin(phi), ny = y, nz = z - R * std::cos(phi);
    const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (len > 0.0) nx /= len, ny /= len, nz /= len;
    SetVertex(index, x, y, z);
    SetNormal(index, nx, ny, nz);
  };
  for (int i = 0; i < 36; ++i)
    for (int j = 0; j < 36; ++j) {
      // Pair k holds T(i, j) at 2k and T(i + 1, j) at 2k + 1, and the latter is also the first
      // vertex of pair k + 36, so neighbouring turns of the strip share positions.
      const int k = 36 * i + j;
      point(2 * k, i, j);
      point(2 * k + 1, i + 1, j);
    }
  int t = 0;
  // Each step joins pair k - 1 to pair k with two triangles: 1295 steps give 2590.
  for (int k = 1; k < 1296; ++k) {
    const int d = 2 * k;
    SetTriangle(t++, d - 2, d - 1, d);
    SetTriangle(t++, d - 1, d + 1, d);
  }
  // The last two triangles join the final pair, 2590 and 2591, back to pair 0, closing the strip
  // at 2592 triangles.
  SetTriangle(t++, 2590, 2591, 0);
  SetTriangle(t++, 2591, 1, 0);
}

double C3DTorus::DistanceTo(double x, double y, double z) {
  // g is the distance from the y axis; at g = 0 every direction in the xz plane is equally near
  // the core circle, so (1, 0) is used.
  const double g = std::sqrt(x * x + z * z);
  double ux = 1.0, uz = 0.0;
  if (g != 0.0) ux = x / g, uz = z / g;
  const double dx = x - majorRadius * ux, dz = z - majorRadius * uz;
  // Distance to the core circle minus r: with R = 2 and r = 1, the origin gives 2 - 1 = 1 and (2,
  // 0, 0) gives 0 - 1 = -1.
  return std::sqrt(dx * dx + y * y + dz * dz) - minorRadius;
}

// ---------------------------------------------------------------------------
// Cylinder

CCylinder::CCylinder(double radiusIn, double heightIn) : radius(radiusIn), height(heightIn) {
  // Every rim point appears twice, once with a cap normal and once with a side normal: 4 rims of
  // 36 plus two cap centres; 36 triangles per cap and 72 on the side.
  AllocateMesh(146, 144);
  const double e = height / 2.0;
  // Indices 0-35 are the top cap rim, 36-71 the top side rim, 72-107 the bottom side rim and
  // 108-143 the bottom cap rim; 144 and 145 are the cap centres.
  for (int k = 0; k < 36; ++k) {
    const double c = std::cos(k * 10.0 * kDegree), s = std::sin(k * 10.0 * kDegree);
    const double x = radius * c, z = radius * s;
    SetVertex(k, x, e, z);
    SetNormal(k, 0, 1, 0);
    SetVertex(36 + k, x, e, z);
    SetNormal(36 + k, c, 0, s);
    SetVertex(72 + k, x, -e, z);
    SetNormal(72 + k, c, 0, s);
    SetVertex(108 + k, x, -e, z);
    SetNormal(108 + k, 0, -1, 0);
  }
  SetVertex(144, 0, e, 0);
  SetNormal(144, 0, 1, 0);
  SetVertex(145, 0, -e, 0);
  SetNormal(145, 0, -1, 0);
  for (int k = 0; k < 36; ++k) {
    const int k1 = (k + 1) % 36;
    // The top fan runs centre, k + 1, k and the bottom fan centre, k, k + 1; these opposite orders
    // make both caps face outward. The two side triangles fill the quad between the side rims, and
    // k1 wraps 35 back to 0.
    SetTriangle(k, 144, k1, k);
    SetTriangle(36 + k, 36 + k, 36 + k1, 72 + k);
    SetTriangle(72 + k, 72 + k, 36 + k1, 72 + k1);
    SetTriangle(108 + k, 145, 108 + k, 108 + k1);
  }
}

double CCylinder::DistanceTo(double x, double y, double z) {
  // t is the height from the middle, e the half height and rho the distance from the axis.
  const double t = std::fabs(y), e = height / 2.0, rho = std::sqrt(x * x + z * z);
  if (t <= e) return rho - radius;
  // Beyond a cap and outside the radius the rim edge is nearest: radius 0.5, height 2 and (1.5, 2,
  // 0) give hypot(1, 1).
  if (rho > radius) return std::hypot(t - e, rho - radius);
  // Beyond a cap and within the radius, the cap plane is nearest.
  return t - e;
}

// ---------------------------------------------------------------------------
// Hyperbolic patch

CHyperbolicPatch::CHyperbolicPatch(double aIn, double bIn) : a(aIn), b(bIn) {
  // A 41 by 41 grid; each of the 40 by 40 cells has two triangles.
  AllocateMesh(41 * 41, 3200);
  // Columns step along x and rows along z, from -2 to 2 in steps of 0.1.
  auto position = [&](int row, int col, double p[3]) {
    p[0] = 0.1 * col - 2.0;
    p[2] = 0.1 * row - 2.0;
    p[1] = p[2] * p[2] / (b * b) - p[0] * p[0] / (a * a);
  };
  for (int row = 0; row <= 40; ++row)
    for (int col = 0; col <= 40; ++col) {
      double p[3], p0[3], p1[3], q0[3], q1[3];
      position(row, col, p);
      SetVertex(41 * row + col, p[0], p[1], p[2]);
      // At the border the neighbour index is clamped, so the difference becomes one-sided instead
      // of central but still follows a tangent.
      position(row, std::min(col + 1, 40), p1);
      position(row, std::max(col - 1, 0), p0);
      position(std::min(row + 1, 40), col, q1);
      position(std::max(row - 1, 0), col, q0);
      const double du[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
      const double dv[3] = {q1[0] - q0[0], q1[1] - q0[1], q1[2] - q0[2]};
      // This is dv cross du: at the centre du = (0.2, 0, 0) and dv = (0, 0, 0.2) give (0, 0.04,
      // 0), so the normals point toward +y.
      double n[3] = {dv[1] * du[2] - dv[2] * du[1], dv[2] * du[0] - dv[0] * du[2],
                     dv[0] * du[1] - dv[1] * du[0]};
      const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      if (len > 0.0) n[0] /= len, n[1] /= len, n[2] /= len;
      SetNormal(41 * row + col, n[0], n[1], n[2]);
    }
  int t = 0;
  for (int row = 0; row < 40; ++row)
    for (int col = 0; col < 40; ++col) {
      const int v = 41 * row + col;
      // v + 41 is the next row (z + 0.1) and v + 1 the next column; this order gives faces toward
      // +y, like the vertex normals.
      SetTriangle(t++, v, v + 41, v + 1);
      SetTriangle(t++, v + 1, v + 41, v + 42);
    }
}

namespace {
// Product of two polynomials given by ascending coefficients.
std::vector<double> Multiply(const std::vector<double>& p, const std::vector<double>& q) {
  // Every call here has at least one coefficient on each side; for example {a2, -2} times itself
  // gives {a2 squared, -4 a2, 4}.
  std::vector<double> r(p.size() + q.size() - 1, 0.0);
  for (size_t i = 0; i < p.size(); ++i)
    for (size_t j = 0; j < q.size(); ++j) r[i + j] += p[i] * q[j];
  return r;
}
}  // namespace

// The nearest point is among the interior stationary points of the squared
// distance, the stationary points along the four border curves and the corners.
// Every candidate is a point of the patch, so extra candidates never spoil the
// minimum; only a missing one could.
void CHyperbolicPatch::NearestPoint(double px, double py, double pz, double& bestX,
                                    double& bestZ) const {
  // best holds a squared distance; bestX and bestZ are overwritten by the first corner considered.
  const double a2 = a * a, b2 = b * b;
  double best = INFINITY;
  bestX = bestZ = 0.0;
  auto consider = [&](double x, double z) {
    // Non-finite candidates are skipped, and the rest are clamped into the square, so a stationary
    // point outside it becomes a border point that still lies on the patch.
    if (!std::isfinite(x) || !std::isfinite(z)) return;
    x = std::clamp(x, -2.0, 2.0);
    z = std::clamp(z, -2.0, 2.0);
    const double y = z * z / b2 - x * x / a2;
    const double d2 = (x - px) * (x - px) + (y - py) * (y - py) + (z - pz) * (z - pz);
    if (d2 < best) best = d2, bestX = x, bestZ = z;
  };
  // The four corners always give a finite candidate, so best is set before any root is tried.
  for (double x : {-2.0, 2.0})
    for (double z : {-2.0, 2.0}) consider(x, z);

  // Border x = +-2: y - py = z^2/b^2 - c with c = 4/a^2 + py; the derivative in z
  // vanishes where 2 z^3 / b^4 + (1 - 2c/b^2) z - pz = 0.
  const double c = 4.0 / a2 + py;
  // Coefficients are ascending as in Multiply; c is the same for x = 2 and x = -2, so each root is
  // tried on both borders.
  for (double z : RealPolynomialRoots({-pz, 1.0 - 2.0 * c / b2, 0.0, 2.0 / (b2 * b2)}))
    for (double x : {-2.0, 2.0}) consider(x, z);
  // Border z = +-2: y - py = c' - x^2/a^2 with c' = 4/b^2 - py.
  const double c2 = 4.0 / b2 - py;
  for (double x : RealPolynomialRoots({-px, 1.0 - 2.0 * c2 / a2, 0.0, 2.0 / (a2 * a2)}))
    for (double z : {-2.0, 2.0}) consider(x, z);

  // Interior: with l = y - py the gradient vanishes where x (a^2 - 2l) = px a^2
  // and z (b^2 + 2l) = pz b^2; substituting into l = z^2/b^2 - x^2/a^2 - py gives
  // pz^2 b^2 R^2 - px^2 a^2 S^2 - (py + l) S^2 R^2 = 0, R = a^2 - 2l, S = b^2 + 2l.
  const std::vector<double> R = {a2, -2.0}, S = {b2, 2.0};
  // R and S are linear in l with ascending coefficients, so S2R2 has degree 4 and poly degree 5;
  // R2 and S2 have degree 2 and add into the lowest three coefficients.
  const std::vector<double> R2 = Multiply(R, R), S2 = Multiply(S, S);
  const std::vector<double> S2R2 = Multiply(S2, R2);
  // This is the term -(py + l) S squared R squared.
  std::vector<double> poly = Multiply({-py, -1.0}, S2R2);
  for (size_t i = 0; i < R2.size(); ++i) poly[i] += pz * pz * b2 * R2[i];
  for (size_t i = 0; i < S2.size(); ++i) poly[i] -= px * px * a2 * S2[i];
  for (double l : RealPolynomialRoots(poly)) {
    const double r = a2 - 2.0 * l, s = b2 + 2.0 * l;
    // A root where R or S is zero gives no x or z through these formulas; the blocks below handle
    // those families.
    if (r != 0.0 && s != 0.0) consider(px * a2 / r, pz * b2 / s);
  }
  // Where px or pz vanish, whole families with R = 0 or S = 0 are stationary.
  {
    // l = a2 / 2 makes R zero; z then follows from z (b2 + a2) = pz b2, and x from x squared = a2
    // (z squared / b2 - py - l). The second block does the same for S = 0.
    const double l = a2 / 2.0, z = pz * b2 / (b2 + a2);
    const double x2 = a2 * (z * z / b2 - py - l);
    if (x2 >= 0.0) consider(std::sqrt(x2), z), consider(-std::sqrt(x2), z);
  }
  {
    const double l = -b2 / 2.0, x = px * a2 / (a2 + b2);
    const double z2 = b2 * (l + py + x * x / a2);
    if (z2 >= 0.0) consider(x, std::sqrt(z2)), consider(x, -std::sqrt(z2));
  }
}

double CHyperbolicPatch::DistanceTo(double x, double y, double z) {
  double u, w;
  NearestPoint(x, y, z, u, w);
  // The height is recomputed from the nearest (x, z), so the result is the unsigned Euclidean
  // distance to a point of the patch.
  const double v = w * w / (b * b) - u * u / (a * a);
  return std::sqrt((u - x) * (u - x) + (v - y) * (v - y) + (w - z) * (w - z));
}

}  // namespace lumora
