#include "scene/mesh_distance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace lumora {

namespace {

struct V3 {
  double x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(double s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double SegmentDistance2(V3 p, V3 a, V3 b) {
  const V3 d = b - a;
  const double u = Dot(d, d) > 0 ? std::clamp(Dot(p - a, d) / Dot(d, d), 0.0, 1.0) : 0.0;
  const V3 q = p - (a + u * d);
  return Dot(q, q);
}

// Independent of the code under test: the plane projection when it falls inside
// (same-side tests), otherwise the nearest of the three edges.
double TriangleDistance2(V3 p, V3 a, V3 b, V3 c) {
  const V3 n = Cross(b - a, c - a);
  const double nn = Dot(n, n);
  const V3 proj = p - (Dot(p - a, n) / nn) * n;
  const bool inside = Dot(Cross(b - a, proj - a), n) >= 0 && Dot(Cross(c - b, proj - b), n) >= 0 &&
                      Dot(Cross(a - c, proj - c), n) >= 0;
  if (inside) {
    const double h = Dot(p - a, n);
    return h * h / nn;
  }
  return std::min(
      {SegmentDistance2(p, a, b), SegmentDistance2(p, b, c), SegmentDistance2(p, c, a)});
}

TEST(MeshDistanceTest, MatchesBruteForceOnRandomSoups) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int mesh = 0; mesh < 20; ++mesh) {
    const int nv = 30 + mesh * 5, nt = 20 + mesh * 7;
    std::vector<double> v(3 * nv);
    for (double& c : v) c = u(rng);
    std::vector<int32_t> t(3 * nt);
    for (int32_t& i : t) i = static_cast<int32_t>(rng() % nv);
    TriangleMeshDistance d;
    ASSERT_TRUE(d.Build(v.data(), nv, t.data(), nt));
    auto vertex = [&](int i) { return V3{v[3 * i], v[3 * i + 1], v[3 * i + 2]}; };
    for (int q = 0; q < 200; ++q) {
      const V3 p{2 * u(rng), 2 * u(rng), 2 * u(rng)};
      double brute = INFINITY;
      for (int k = 0; k < nt; ++k) {
        const V3 a = vertex(t[3 * k]), b = vertex(t[3 * k + 1]), c = vertex(t[3 * k + 2]);
        // Repeated indices make a segment or a point.
        const V3 n = Cross(b - a, c - a);
        const double d2 = Dot(n, n) > 1e-24
                              ? TriangleDistance2(p, a, b, c)
                              : std::min({SegmentDistance2(p, a, b), SegmentDistance2(p, b, c),
                                          SegmentDistance2(p, c, a)});
        brute = std::min(brute, d2);
      }
      double d2 = 0, nearest[3];
      ASSERT_GE(d.Nearest(p.x, p.y, p.z, d2, nearest), 0);
      EXPECT_NEAR(std::sqrt(d2), std::sqrt(brute), 1e-12);
      EXPECT_FALSE(d.IsSigned());  // random soups are not closed
      EXPECT_NEAR(d.Distance(p.x, p.y, p.z), std::sqrt(brute), 1e-12);
    }
  }
}

// A torus around the y axis, R = 2, r = 0.5, as a closed grid with shared vertices.
struct Mesh {
  std::vector<double> v;
  std::vector<int32_t> t;
};
Mesh Torus(int around, int tube, double R, double r) {
  Mesh m;
  for (int i = 0; i < around; ++i)
    for (int j = 0; j < tube; ++j) {
      const double phi = 2 * std::numbers::pi * i / around, th = 2 * std::numbers::pi * j / tube;
      m.v.insert(m.v.end(), {(R + r * std::cos(th)) * std::cos(phi), r * std::sin(th),
                             (R + r * std::cos(th)) * std::sin(phi)});
    }
  auto id = [&](int i, int j) { return ((i + around) % around) * tube + (j + tube) % tube; };
  for (int i = 0; i < around; ++i)
    for (int j = 0; j < tube; ++j) {
      const int a = id(i, j), b = id(i + 1, j), c = id(i + 1, j + 1), d = id(i, j + 1);
      m.t.insert(m.t.end(), {a, d, c, a, c, b});
    }
  return m;
}

double TorusDistance(double x, double y, double z, double R, double r) {
  const double g = std::hypot(x, z);
  return std::hypot(g - R, y) - r;
}

TEST(MeshDistanceTest, FineTorusAgreesWithAnalyticDistance) {
  const double R = 2.0, r = 0.5;
  const int around = 240, tube = 120;
  Mesh m = Torus(around, tube, R, r);
  TriangleMeshDistance d;
  ASSERT_TRUE(d.Build(m.v.data(), static_cast<int>(m.v.size() / 3), m.t.data(),
                      static_cast<int>(m.t.size() / 3)));
  EXPECT_TRUE(d.IsSigned());
  // Chords cut inside the smooth surface by at most the sagitta of each direction.
  const double sag = (R + r) * (1 - std::cos(std::numbers::pi / around)) +
                     r * (1 - std::cos(std::numbers::pi / tube));
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-3.5, 3.5);
  int inside = 0;
  std::vector<double> points;
  for (int q = 0; q < 3000; ++q) points.insert(points.end(), {u(rng), u(rng) / 2, u(rng)});
  std::vector<double> batch(3000);
  d.Distances(points.data(), 3000, batch.data());
  for (int q = 0; q < 3000; ++q) {
    const double x = points[3 * q], y = points[3 * q + 1], z = points[3 * q + 2];
    const double exact = TorusDistance(x, y, z, R, r);
    const double got = d.Distance(x, y, z);
    ASSERT_EQ(batch[q], got);  // the batch answers each point as a single query
    ASSERT_NEAR(got, exact, sag + 1e-9) << x << " " << y << " " << z;
    if (exact < -sag) {
      ++inside;
      EXPECT_LT(got, 0.0);
    }
    if (exact > sag) {
      EXPECT_GT(got, 0.0);
    }
  }
  EXPECT_GT(inside, 20);
}

TEST(MeshDistanceTest, SignFollowsClosednessAndOrientation) {
  Mesh m = Torus(40, 20, 2.0, 0.5);
  const int nv = static_cast<int>(m.v.size() / 3);
  const int nt = static_cast<int>(m.t.size() / 3);
  // Inward winding: still closed, and the volume's sign restores "negative inside".
  Mesh flipped = m;
  for (size_t i = 0; i < flipped.t.size(); i += 3) std::swap(flipped.t[i + 1], flipped.t[i + 2]);
  // Every triangle with vertices of its own: closed once coincident vertices merge.
  Mesh soup;
  for (int32_t i : m.t) {
    soup.v.insert(soup.v.end(), m.v.begin() + 3 * i, m.v.begin() + 3 * i + 3);
    soup.t.push_back(static_cast<int32_t>(soup.t.size()));
  }
  for (const Mesh* mesh : {&m, &flipped, &soup}) {
    TriangleMeshDistance d;
    ASSERT_TRUE(d.Build(mesh->v.data(), static_cast<int>(mesh->v.size() / 3), mesh->t.data(), nt));
    EXPECT_TRUE(d.IsSigned());
    EXPECT_LT(d.Distance(2.0, 0.0, 0.0), -0.45);  // the tube's core
    EXPECT_GT(d.Distance(0.0, 0.0, 0.0), 1.45);   // the hole
  }
  // One triangle missing: open, so unsigned.
  TriangleMeshDistance open;
  ASSERT_TRUE(open.Build(m.v.data(), nv, m.t.data(), nt - 1));
  EXPECT_FALSE(open.IsSigned());
  EXPECT_GT(open.Distance(2.0, 0.0, 0.0), 0.45);
  // Two triangles wound against their neighbours: not consistently wound.
  Mesh twisted = m;
  std::swap(twisted.t[1], twisted.t[2]);
  TriangleMeshDistance mixed;
  ASSERT_TRUE(mixed.Build(twisted.v.data(), nv, twisted.t.data(), nt));
  EXPECT_FALSE(mixed.IsSigned());
  // Indices outside the vertices are refused.
  std::vector<int32_t> bad = {0, 1, nv};
  TriangleMeshDistance refused;
  EXPECT_FALSE(refused.Build(m.v.data(), nv, bad.data(), 1));
  EXPECT_EQ(refused.Distance(1, 2, 3), 0.0);
  Mesh broken = m;
  broken.v[4] = NAN;
  EXPECT_FALSE(refused.Build(broken.v.data(), nv, broken.t.data(), nt));
}

TEST(MeshDistanceTest, ExtremeQueries) {
  Mesh m = Torus(16, 8, 2.0, 0.5);
  TriangleMeshDistance d;
  ASSERT_TRUE(d.Build(m.v.data(), static_cast<int>(m.v.size() / 3), m.t.data(),
                      static_cast<int>(m.t.size() / 3)));
  EXPECT_NEAR(d.Distance(1e6, 0, 0), 1e6 - 2.5, 1e-6 * 1e6);
  EXPECT_GT(d.Distance(1e300, 1e300, 0), 1e300);  // squares overflow: still an answer
  EXPECT_TRUE(std::isnan(d.Distance(NAN, 0, 0)));
  double d2 = 0, p[3];
  EXPECT_EQ(d.Nearest(0, INFINITY, 0, d2, p), -1);
}

TEST(MeshDistanceTest, CoordinatesNearTheLargestDoubleBuildAHierarchy) {
  // Nine triangles (more than a leaf holds) between 0.6e308 and 1.2e308: sums of
  // three such coordinates overflow, their differences do not. The hierarchy
  // forms and answers; a query at a triangle's own corner is at distance zero.
  std::vector<double> v;
  std::vector<int32_t> t;
  for (int i = 0; i < 9; ++i) {
    const double x = 0.6e308 + i * 0.075e308, lo = 0.6e308, hi = 1.2e308;
    const int base = static_cast<int>(v.size() / 3);
    v.insert(v.end(), {x, hi, lo, x, lo, hi, x, hi, hi});
    t.insert(t.end(), {base, base + 1, base + 2});
  }
  TriangleMeshDistance d;
  ASSERT_TRUE(d.Build(v.data(), 27, t.data(), 9));
  EXPECT_EQ(d.Distance(v[0], v[1], v[2]), 0.0);
  EXPECT_EQ(d.Distance(v[24], v[25], v[26]), 0.0);
  // Coordinates whose differences overflow are refused.
  v[0] = -1.7e308;
  EXPECT_FALSE(d.Build(v.data(), 27, t.data(), 9));
}

TEST(MeshDistanceTest, FarFromTheOriginTheMeshStillCloses) {
  // A unit tetrahedron 1e13 away: its diagonal is about 1e-13 of its coordinates,
  // so the welding cells are far smaller than the coordinates' range of integers.
  const double o = 1e13;
  std::vector<double> v = {o, o, o, o + 1, o, o, o, o + 1, o, o, o, o + 1};
  std::vector<int32_t> t = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
  TriangleMeshDistance d;
  ASSERT_TRUE(d.Build(v.data(), 4, t.data(), 4));
  EXPECT_TRUE(d.IsSigned());
  EXPECT_NEAR(d.Distance(o + 0.1, o + 0.1, o + 0.1), -0.1, 1e-3);
  EXPECT_NEAR(d.Distance(o - 1, o + 0.1, o + 0.1), 1.0, 1e-3);
}

}  // namespace

}  // namespace lumora
