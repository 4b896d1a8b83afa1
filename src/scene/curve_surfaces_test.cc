#include "scene/curve_surfaces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class CurveSurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("lumora_curve_surface_test_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  fs::path dir_;
};

// A closed loop around a square of side 20: a smooth ring of radius about 8, far
// larger than the tube.
const char* kLoop =
    "# loop\ng loop\nv -10 0 -10\nv 10 0 -10\nv 10 0 10\nv -10 0 10\n"
    "cstype bspline\ndeg 3\ncurv 3 7 1 2 3 4 1 2 3\nparm u 0 1 2 3 4 5 6 7 8 9 10\nend\n";

TEST_F(CurveSurfaceTest, PeriodicTubeClosesOnItself) {
  CTubularSurface tube;
  ASSERT_EQ(tube.LoadCurve(Write("loop.obj", kLoop).c_str()), 1);
  ASSERT_TRUE(tube.HasCurve());
  EXPECT_DOUBLE_EQ(tube.TStart(), 0.3);
  EXPECT_DOUBLE_EQ(tube.TEnd(), 0.7);
  ASSERT_EQ(tube.BuildSurface(0.5, 36, 30), 1);
  const int rings = tube.GetVertexCount() / 36;
  EXPECT_EQ(tube.GetVertexCount() % 36, 0);
  EXPECT_NEAR(rings, 0.4 * 30 * 7, 1.0);
  EXPECT_EQ(tube.GetTriangleCount(), 2 * 36 * rings);  // the last ring joins the first
  const auto& t = tube.Triangles();
  const int lastBand = 2 * 36 * (rings - 1);
  bool joinsFirstRing = false;
  for (int i = 3 * lastBand; i < 3 * tube.GetTriangleCount(); ++i)
    if (t[i] < 36) joinsFirstRing = true;
  EXPECT_TRUE(joinsFirstRing);

  // Distances: -radius on the curve, 0 on the surface.
  Vec3d c;
  tube.Spline()->Evaluate(0.5, &c);
  EXPECT_NEAR(tube.DistanceTo(c.x, c.y, c.z), -0.5, 1e-9);
  for (int i = 0; i < tube.GetVertexCount(); i += 7) {
    double x, y, z;
    tube.GetVertex(i, x, y, z);
    ASSERT_NEAR(tube.DistanceTo(x, y, z), 0.0, 1e-6) << i;
  }
  // Vertex normals are unit vectors across the curve.
  for (int i = 0; i < tube.GetVertexCount(); i += 11) {
    const double* n = &tube.Normals()[3 * i];
    ASSERT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0, 1e-12);
  }
}

TEST_F(CurveSurfaceTest, OpenTubeHasOneBandFewer) {
  CTubularSurface tube;
  ASSERT_EQ(tube.LoadCurve(Write("open.obj",
                                 "g open\nv 0 0 0\nv 10 0 0\nv 10 10 0\nv 20 10 5\nv 20 20 5\n"
                                 "cstype bspline\ndeg 3\ncurv 0 2 1 2 3 4 5\n"
                                 "parm u 0 0 0 0 1 2 2 2 2\nend\n")
                               .c_str()),
            1);
  ASSERT_EQ(tube.BuildSurface(0.5, 36, 30), 1);
  const int rings = tube.GetVertexCount() / 36;
  EXPECT_NEAR(rings, 30 * 5, 1.0);
  EXPECT_EQ(tube.GetTriangleCount(), 2 * 36 * (rings - 1));
}

TEST_F(CurveSurfaceTest, StraightTubeCollapsesToItsAxis) {
  CTubularSurface tube;
  ASSERT_EQ(tube.LoadCurve(Write("line.obj",
                                 "g line\nv 0 0 0\nv 1 1 1\nv 2 2 2\nv 3 3 3\n"
                                 "cstype bspline\ndeg 3\ncurv 0 1 1 2 3 4\n"
                                 "parm u 0 0 0 0 1 1 1 1\nend\n")
                               .c_str()),
            1);
  ASSERT_EQ(tube.BuildSurface(0.5, 36, 30), 1);
  ASSERT_GT(tube.GetVertexCount(), 0);
  for (int i = 0; i < tube.GetVertexCount(); ++i) {
    double x, y, z;
    tube.GetVertex(i, x, y, z);
    ASSERT_NEAR(x, y, 1e-12);
    ASSERT_NEAR(y, z, 1e-12);
    ASSERT_EQ(tube.Normals()[3 * i], 0.0);
  }
}

TEST_F(CurveSurfaceTest, UnusableCurvesGiveEmptyTubes) {
  struct Case {
    const char* text;
    int result;
  };
  const Case cases[] = {
      {"g x\nv 0 0 0\ncstype bspline\ndeg 3\n", 1},  // no indices, no knots: no curve
      {"g x\nv 0 0 0\nv 1 0 0\nv 2 1 0\nv 3 0 0\ncstype bspline\ndeg 3\ncurv 0 1 1 2 3 4\n"
       "parm u 0 0 0 0 1 1 1\n",
       0},  // one knot short of m + 4
      {"g x\nv 0 0 0\nv 1 0 0\nv 2 1 0\nv 3 0 0\ncstype bspline\ndeg 3\ncurv 0 1 1 2 3 4\n"
       "parm u 1 1 1 1 1 1 1 1\n",
       0},  // knots spanning nothing
      {"no group line\n", 0},
  };
  for (const Case& c : cases) {
    CTubularSurface tube;
    EXPECT_EQ(tube.LoadCurve(Write("bad.obj", c.text).c_str()), c.result) << c.text;
    EXPECT_EQ(tube.BuildSurface(0.5, 36, 30), 1);
    EXPECT_EQ(tube.GetVertexCount(), 0);
    EXPECT_EQ(tube.GetTriangleCount(), 0);
    EXPECT_EQ(tube.DistanceTo(1, 2, 3), 0.0);
  }
}

}  // namespace
