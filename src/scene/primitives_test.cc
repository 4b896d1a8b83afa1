/*
 * Tests the primitives from the menu table down to their geometry. It checks command and
 * class-name construction, mesh sizes and index ranges, outward winding and normals. Each
 * DistanceTo is compared with exact values, with points on the surface or with a dense grid. An
 * allocation limit checks that a failed build comes back as null, and the random trials use fixed
 * seeds so every run tests the same points.
 */
#include "scene/primitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <random>
#include <string>

#include "scene/scene_object.h"
#include "testing/allocation_limit.h"

namespace lumora {

namespace {

TEST(PrimitivesTest, TableCountsAndCommands) {
  struct Case {
    int command;
    const char* caption;
    const char* className;
    int vertices, triangles;
  };
  const Case cases[] = {{33001, "Cube", "C3DCube", 24, 12},
                        {33002, "Torus", "C3DTorus", 2592, 2592},
                        {33003, "Cylinder", "CCylinder", 146, 144},
                        {33004, "Hyperbolic Patch", "CHyperbolicPatch", 1681, 3200}};
  for (const Case& c : cases) {
    // The row index is the command minus 33001, the first primitive command.
    const PrimitiveEntry& row = PrimitiveTable[c.command - 33001];
    EXPECT_STREQ(row.caption, c.caption);
    EXPECT_STREQ(row.sceneClass->className, c.className);
    auto object = CreatePrimitiveForCommand(c.command);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetRuntimeClass(), row.sceneClass);
    EXPECT_EQ(object->GetVertexCount(), c.vertices);
    EXPECT_EQ(object->GetTriangleCount(), c.triangles);
    // Both arrays hold three doubles per vertex, so equal sizes mean one normal per vertex.
    EXPECT_EQ(object->Normals().size(), object->Vertices().size());
    // Every index must name an existing vertex, including the torus's closing triangles, which
    // wrap back to vertices 0 and 1.
    for (int32_t i : object->Triangles()) {
      ASSERT_GE(i, 0);
      ASSERT_LT(i, c.vertices);
    }
    // The registry by class name builds the same thing.
    auto byName = CreateSceneObject(c.className);
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->GetVertexCount(), c.vertices);
  }
  // 33000 and 33005 lie just outside the four commands.
  EXPECT_EQ(CreatePrimitiveForCommand(33000), nullptr);
  EXPECT_EQ(CreatePrimitiveForCommand(33005), nullptr);
  EXPECT_EQ(FindSceneClass("CNoSuchThing"), nullptr);
}

TEST(PrimitivesTest, EmptyObjectIsValid) {
  // The base class is registered as well; with no mesh its counts are zero and its distance is 0.
  auto empty = CreateSceneObject("C3DObject");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetVertexCount(), 0);
  EXPECT_EQ(empty->GetTriangleCount(), 0);
  EXPECT_EQ(empty->DistanceTo(1, 2, 3), 0.0);
  empty->Draw();  // nothing to draw: returns before touching GL
  empty->DrawPoints();
}

TEST(PrimitivesTest, FailedAllocationLeavesNoObject) {
  // 4096 bytes cannot hold even the torus's 2592 vertices at 24 bytes each, so the build fails and
  // must come back as null rather than escaping CreatePrimitiveForCommand.
  test::SetAllocationLimit(4096);
  auto torus = CreatePrimitiveForCommand(33002);
  test::SetAllocationLimit(0);
  EXPECT_EQ(torus, nullptr);
}

// Outward winding: every triangle's face normal points away from the centre.
void ExpectOutward(C3DObject& object) {
  const auto& v = object.Vertices();
  const auto& t = object.Triangles();
  // The face normal (b - a) cross (c - a) must have a positive dot product with the centroid; this
  // suits shapes centred on the origin whose faces all look away from it, such as the cube and the
  // cylinder.
  for (size_t i = 0; i < t.size(); i += 3) {
    const double* a = &v[3 * t[i]];
    const double* b = &v[3 * t[i + 1]];
    const double* c = &v[3 * t[i + 2]];
    const double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                         e1[0] * e2[1] - e1[1] * e2[0]};
    const double m[3] = {(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3,
                         (a[2] + b[2] + c[2]) / 3};
    EXPECT_GT(n[0] * m[0] + n[1] * m[1] + n[2] * m[2], 0.0) << "triangle " << i / 3;
  }
}

TEST(PrimitivesTest, CubeGeometryAndDistance) {
  C3DCube cube;
  // The default edge is 2, so every coordinate of every vertex is plus or minus 1.
  for (double c : cube.Vertices()) EXPECT_EQ(std::fabs(c), 1.0);
  ExpectOutward(cube);
  // Each vertex normal is the axis of its face.
  for (int f = 0; f < 6; ++f)
    for (int k = 0; k < 4; ++k) {
      const double* n = &cube.Normals()[3 * (4 * f + k)];
      // Face f has axis f / 2 and is the negative face when f is odd, the numbering of the cube's
      // constructor.
      EXPECT_EQ(n[f / 2], f % 2 ? -1.0 : 1.0);
    }
  EXPECT_DOUBLE_EQ(cube.DistanceTo(0, 0, 0), -1.0);
  EXPECT_DOUBLE_EQ(cube.DistanceTo(2, 2, 0), std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(cube.DistanceTo(2, 0, 0), 1.0);
  // With half edge 1 the excesses are 1, 2 and 3, giving sqrt(14).
  EXPECT_DOUBLE_EQ(cube.DistanceTo(2, -3, 4), std::sqrt(1.0 + 4.0 + 9.0));
  EXPECT_DOUBLE_EQ(cube.DistanceTo(0.5, -0.25, 0.0), -0.5);
}

TEST(PrimitivesTest, CylinderGeometryAndDistance) {
  CCylinder cylinder;
  ExpectOutward(cylinder);
  // At the centre the caps are 1 away and the side 0.5, and the result, -0.5, comes from the side.
  EXPECT_DOUBLE_EQ(cylinder.DistanceTo(0, 0, 0), -0.5);  // the side, not the caps
  EXPECT_DOUBLE_EQ(cylinder.DistanceTo(0, 2, 0), 1.0);
  EXPECT_DOUBLE_EQ(cylinder.DistanceTo(1.5, 2, 0), std::hypot(1.0, 1.0));
  // Within the height band the distance is radial: 2 - 0.5.
  EXPECT_DOUBLE_EQ(cylinder.DistanceTo(0, 0, 2), 1.5);
  // Every rim vertex lies on the surface.
  for (int i = 0; i < 144; ++i) {
    double x, y, z;
    cylinder.GetVertex(i, x, y, z);
    // Only indices 0 to 143 are rim points; the cap centres 144 and 145 would give -0.5 from the
    // side formula, not 0.
    EXPECT_NEAR(cylinder.DistanceTo(x, y, z), 0.0, 1e-15);
  }
}

TEST(PrimitivesTest, TorusGeometryAndDistance) {
  C3DTorus torus;
  // With R = 2 and r = 1, (3, 0, 0) and (0, 0, 3) lie on the outer equator, the origin is 1 from
  // the inner one, and (2, 0, 0) lies on the core circle, r inside.
  EXPECT_DOUBLE_EQ(torus.DistanceTo(3, 0, 0), 0.0);
  EXPECT_DOUBLE_EQ(torus.DistanceTo(0, 0, 3), 0.0);
  EXPECT_DOUBLE_EQ(torus.DistanceTo(0, 0, 0), 1.0);
  EXPECT_DOUBLE_EQ(torus.DistanceTo(2, 0, 0), -1.0);
  const auto& t = torus.Triangles();
  const int n = torus.GetTriangleCount();
  // The closing triangles join the strip's last pair to vertices 0 and 1.
  EXPECT_EQ((std::vector<int32_t>(t.end() - 6, t.end())),
            (std::vector<int32_t>{2590, 2591, 0, 2591, 1, 0}));
  // Every index before those must stay inside the mesh.
  for (int i = 0; i < n * 3 - 6; ++i) EXPECT_LT(t[i], 2592);
  // Vertices on the surface, unit normals pointing away from the tube's core.
  for (int i = 0; i < torus.GetVertexCount(); ++i) {
    double x, y, z;
    torus.GetVertex(i, x, y, z);
    ASSERT_NEAR(torus.DistanceTo(x, y, z), 0.0, 1e-12);
    const double* nm = &torus.Normals()[3 * i];
    EXPECT_NEAR(nm[0] * nm[0] + nm[1] * nm[1] + nm[2] * nm[2], 1.0, 1e-12);
    // A step of 0.1 along a unit normal must add exactly 0.1, which shows the normal points away
    // from the core.
    EXPECT_NEAR(torus.DistanceTo(x + 0.1 * nm[0], y + 0.1 * nm[1], z + 0.1 * nm[2]), 0.1, 1e-12);
  }
  // Strip triangles stay in the strip: vertex 2k is T(i, j), 2k + 1 is T(i + 1, j).
  double x0, y0, z0, x1, y1, z1;
  // Vertex 1 is the second vertex of pair 0 and vertex 72 the first of pair 36, and they must
  // coincide for the strip's turns to meet.
  torus.GetVertex(1, x0, y0, z0);
  torus.GetVertex(72, x1, y1, z1);  // k = 36: turn 1, step 0
  EXPECT_NEAR(x0, x1, 1e-12);
  EXPECT_NEAR(y0, y1, 1e-12);
  EXPECT_NEAR(z0, z1, 1e-12);
}

TEST(PrimitivesTest, PatchGeometry) {
  CHyperbolicPatch patch;
  double x, y, z;
  patch.GetVertex(0, x, y, z);
  EXPECT_DOUBLE_EQ(x, -2.0);
  EXPECT_DOUBLE_EQ(z, -2.0);
  // The corner height with a = 1.5 and b = 1.8 is 4/b squared minus 4/a squared.
  EXPECT_NEAR(y, 4 / (1.8 * 1.8) - 4 / (1.5 * 1.5), 1e-15);
  EXPECT_DOUBLE_EQ(patch.DistanceTo(x, y, z), 0.0);
  // Vertex 41 * 20 + 20 is the centre (0, 0), where the surface is flat and the normal is +y.
  const double* centre = &patch.Normals()[3 * (41 * 20 + 20)];
  EXPECT_NEAR(centre[1], 1.0, 1e-12);
  // Triangles wind so that their normals point to +y, like the vertex normals.
  const auto& v = patch.Vertices();
  const auto& t = patch.Triangles();
  for (size_t i = 0; i < t.size(); i += 3) {
    const double* a = &v[3 * t[i]];
    const double* b = &v[3 * t[i + 1]];
    const double* c = &v[3 * t[i + 2]];
    // The y component of (b - a) cross (c - a), which must be positive for every triangle.
    const double ny = (c[0] - a[0]) * (b[2] - a[2]) - (b[0] - a[0]) * (c[2] - a[2]);
    ASSERT_GT(ny, 0.0);
  }
}

// The exact distance against an independent dense search over the square: it is
// never larger (nothing missed) and at most slightly smaller (the grid's error).
TEST(PrimitivesTest, PatchDistanceIsExact) {
  CHyperbolicPatch patch;
  const double a2 = 1.5 * 1.5, b2 = 1.8 * 1.8;
  auto height = [&](double x, double z) { return z * z / b2 - x * x / a2; };
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coord(-3.5, 3.5);
  for (int trial = 0; trial < 60; ++trial) {
    const double p[3] = {coord(rng), coord(rng), coord(rng)};
    const double d = patch.DistanceTo(p[0], p[1], p[2]);
    double grid = INFINITY;
    // 801 by 801 samples at spacing 0.005 cover the square, borders included.
    for (int i = 0; i <= 800; ++i)
      for (int j = 0; j <= 800; ++j) {
        const double x = -2.0 + i * 0.005, z = -2.0 + j * 0.005, y = height(x, z);
        grid = std::min(
            grid, (x - p[0]) * (x - p[0]) + (y - p[1]) * (y - p[1]) + (z - p[2]) * (z - p[2]));
      }
    grid = std::sqrt(grid);
    // The exact distance can never exceed the distance to a sampled point; the 2e-3 slack below
    // allows for the grid's coarseness.
    EXPECT_LE(d, grid + 1e-12) << p[0] << " " << p[1] << " " << p[2];
    EXPECT_GE(d, grid - 2e-3) << p[0] << " " << p[1] << " " << p[2];
  }
  // Along the normal of an interior point, nearer than the curvature radius, the
  // distance is the offset.
  for (double x : {-1.3, 0.0, 0.7})
    for (double z : {-0.4, 0.0, 1.1}) {
      // The gradient of x squared / a2 + y - z squared / b2 is normal to the surface at (x,
      // height(x, z), z).
      double n[3] = {2 * x / a2, 1.0, -2 * z / b2};
      const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      // Offsets on both sides, kept small enough that the foot point stays the nearest point.
      for (double off : {-0.2, 0.05, 0.3}) {
        const double q[3] = {x + off * n[0] / len, height(x, z) + off * n[1] / len,
                             z + off * n[2] / len};
        EXPECT_NEAR(patch.DistanceTo(q[0], q[1], q[2]), std::fabs(off), 1e-12);
      }
    }
}

}  // namespace

}  // namespace lumora
