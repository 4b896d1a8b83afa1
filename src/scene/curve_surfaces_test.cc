#include "scene/curve_surfaces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base/archive.h"
#include "contours/bspline.h"
#include "scene/curve_projection.h"
#include "testing/allocation_limit.h"
#include "testing/files.h"

namespace lumora {

namespace {

namespace fs = std::filesystem;

class CurveSurfaceTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    return test::WriteFile(folder_ / name, text);
  }
  test::ScratchFolder folder_{std::string("curve_surface_") +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name()};
  const fs::path& dir_ = folder_.Path();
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
  // Steps too fine to advance the parameter, or too many rings: empty, no hang.
  EXPECT_EQ(tube.BuildSurface(0.5, 36, 2000000000), 1);
  EXPECT_EQ(tube.GetVertexCount(), 0);
  EXPECT_TRUE(tube.HasCurve());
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

namespace {

// Writes a meridian as a binary curve file through the contour's own storing.
std::string WriteMeridian(const fs::path& dir, const std::string& name, int closed,
                          const std::vector<std::pair<double, double>>& points) {
  CBSpline curve(closed);
  for (auto [x, y] : points) curve.AddCtrlPt(x, y);
  const std::string path = (dir / name).string();
  std::ofstream out(path, std::ios::binary);
  CArchive ar(out);
  EXPECT_TRUE(curve.Serialize(ar));
  return path;
}

const std::vector<std::pair<double, double>> kRing = {{40, 0}, {37, 7},  {30, 10},  {23, 7},
                                                      {20, 0}, {23, -7}, {30, -10}, {37, -7}};

TEST_F(CurveSurfaceTest, RevolutionRowsAndBands) {
  CRevSurface open;
  ASSERT_EQ(open.LoadMeridian(
                WriteMeridian(dir_, "open.b", 0, {{10, 0}, {12, 10}, {11, 20}, {15, 30}}).c_str()),
            1);
  ASSERT_EQ(open.BuildSurface(36, 10), 1);
  EXPECT_EQ(open.GetVertexCount(), 11 * 36);
  EXPECT_EQ(open.GetTriangleCount(), 720);

  CRevSurface closed;
  ASSERT_EQ(
      closed.LoadMeridian(WriteMeridian(dir_, "closed.b", 1,
                                        {{10, 0}, {20, 5}, {25, 15}, {20, 25}, {10, 30}, {5, 15}})
                              .c_str()),
      1);
  ASSERT_EQ(closed.BuildSurface(36, 10), 1);
  EXPECT_EQ(closed.GetVertexCount(), 60 * 36);
  EXPECT_EQ(closed.GetTriangleCount(), 4320);
  // The last band joins row 59 to row 0.
  const auto& t = closed.Triangles();
  const size_t lastBand = 3 * (4320 - 72);
  EXPECT_EQ(t[lastBand], 59 * 36);
  EXPECT_EQ(t[lastBand + 1], 0);
  EXPECT_EQ(t[lastBand + 2], 59 * 36 + 1);

  // Heights centred: the sampled rows span +-(ymax - ymin) x 0.1 / 2.
  CBSpline& m = closed.Meridian();
  double ymin = INFINITY, ymax = -INFINITY;
  for (int r = 0; r < 60; ++r) {
    double x, y;
    ASSERT_EQ(m.PointAt(r / 10, (r % 10) / 10.0, x, y), 1);
    ymin = std::min(ymin, y);
    ymax = std::max(ymax, y);
  }
  double lo = INFINITY, hi = -INFINITY;
  for (int i = 0; i < closed.GetVertexCount(); ++i) {
    double x, y, z;
    closed.GetVertex(i, x, y, z);
    lo = std::min(lo, y);
    hi = std::max(hi, y);
  }
  EXPECT_NEAR(hi, (ymax - ymin) * 0.1 / 2, 1e-12);
  EXPECT_NEAR(lo, -(ymax - ymin) * 0.1 / 2, 1e-12);
}

// A mesh that cannot be allocated (a large curve file) leaves an empty surface and
// a failed build, never an exception for the command to meet.
TEST_F(CurveSurfaceTest, MeshesThatCannotBeAllocatedAreEmpty) {
  std::vector<std::pair<double, double>> ring;
  for (int i = 0; i < 1000; ++i) ring.push_back({20 + 5 * std::cos(i * 0.01), 3.0 * i});
  CRevSurface surface;
  ASSERT_EQ(surface.LoadMeridian(WriteMeridian(dir_, "big.b", 1, ring).c_str()), 1);
  test::SetAllocationLimit(1 << 20);  // 10000 rows of 36 vertices: 8.6 MB of positions
  const int built = surface.BuildSurface(36, 10);
  test::SetAllocationLimit(0);
  EXPECT_EQ(built, 0);
  EXPECT_EQ(surface.GetVertexCount(), 0);
  EXPECT_EQ(surface.GetTriangleCount(), 0);
  EXPECT_TRUE(surface.Vertices().empty());
  EXPECT_EQ(surface.BuildSurface(36, 10), 1);  // with memory to spare it builds
  EXPECT_EQ(surface.GetVertexCount(), 10000 * 36);

  std::string text = "g long\n";
  const int n = 2000;
  for (int i = 0; i < n; ++i)
    text += "v " + std::to_string(i) + " " + std::to_string(i % 7) + " 0\n";
  text += "cstype bspline\ndeg 3\ncurv 3 " + std::to_string(n);
  for (int i = 1; i <= n; ++i) text += " " + std::to_string(i);
  text += "\nparm u";
  for (int k = 0; k < n + 4; ++k) text += " " + std::to_string(k);
  text += "\nend\n";
  CTubularSurface tube;
  ASSERT_EQ(tube.LoadCurve(Write("long.obj", text).c_str()), 1);
  ASSERT_TRUE(tube.HasCurve());
  test::SetAllocationLimit(1 << 20);  // about 60000 rings of 36 vertices
  const int tubeBuilt = tube.BuildSurface(0.5, 36, 30);
  test::SetAllocationLimit(0);
  EXPECT_EQ(tubeBuilt, 0);
  EXPECT_EQ(tube.GetVertexCount(), 0);
  EXPECT_EQ(tube.GetTriangleCount(), 0);
  EXPECT_TRUE(tube.HasCurve());  // the curve stays for distances
}

TEST_F(CurveSurfaceTest, RevolutionWithoutSegmentsIsEmpty) {
  CRevSurface surface;
  ASSERT_EQ(
      surface.LoadMeridian(WriteMeridian(dir_, "three.b", 1, {{1, 1}, {2, 2}, {3, 1}}).c_str()), 1);
  EXPECT_EQ(surface.BuildSurface(36, 10), 1);
  EXPECT_EQ(surface.GetVertexCount(), 0);
  EXPECT_EQ(surface.GetTriangleCount(), 0);
  EXPECT_EQ(surface.DistanceTo(1, 2, 3), 0.0);

  EXPECT_EQ(surface.LoadMeridian((dir_ / "missing.b").string().c_str()), 0);
  EXPECT_EQ(surface.LoadMeridian(Write("junk.b", "\x01\x00\x00\x00\x05\x00junk").c_str()), 0);
  EXPECT_EQ(surface.Meridian().GetCtrlPtCount(), 0);
}

TEST_F(CurveSurfaceTest, RevolutionDistance) {
  CRevSurface ring;
  ASSERT_EQ(ring.LoadMeridian(WriteMeridian(dir_, "ring.b", 1, kRing).c_str()), 1);
  ASSERT_EQ(ring.BuildSurface(36, 10), 1);
  for (int i = 0; i < ring.GetVertexCount(); i += 13) {
    double x, y, z;
    ring.GetVertex(i, x, y, z);
    ASSERT_NEAR(ring.DistanceTo(x, y, z), 0.0, 1e-9) << i;
    // Along the surface normal the distance is the offset, with opposite signs on
    // the two sides.
    const double* n = &ring.Normals()[3 * i];
    const double out = ring.DistanceTo(x + 0.05 * n[0], y + 0.05 * n[1], z + 0.05 * n[2]);
    const double in = ring.DistanceTo(x - 0.05 * n[0], y - 0.05 * n[1], z - 0.05 * n[2]);
    ASSERT_NEAR(std::fabs(out), 0.05, 1e-7) << i;
    ASSERT_NEAR(std::fabs(in), 0.05, 1e-7) << i;
    ASSERT_LT(out * in, 0.0);
  }
}

// Beyond the end of an open meridian the nearest point is the end itself: the
// parameter S, evaluated as the end of the last segment.
TEST_F(CurveSurfaceTest, RevolutionEndOfOpenMeridian) {
  CRevSurface line;
  ASSERT_EQ(line.LoadMeridian(
                WriteMeridian(dir_, "line.b", 0, {{10, 0}, {10, 10}, {10, 20}, {10, 30}}).c_str()),
            1);
  ASSERT_EQ(line.BuildSurface(36, 10), 1);
  // The curve runs from (10, 10) to (10, 20); its sampled rows end at 19.
  EXPECT_DOUBLE_EQ(line.VerticalOffset(), -(10 + 19) / 2.0);
  const double endHeight = (20 + line.VerticalOffset()) * 0.1;
  EXPECT_NEAR(std::fabs(line.DistanceTo(1.0, endHeight + 0.5, 0.0)), 0.5, 1e-9);
  EXPECT_NEAR(std::fabs(line.DistanceTo(0.0, endHeight + 0.3, 1.4)), 0.5, 1e-9);
}

// Found by fuzzing: a curve of four control points with knots a million apart
// asked for a million samples. At most 50 per knot interval are taken; unit
// knots keep their 50 per unit.
TEST_F(CurveSurfaceTest, SamplesFollowTheKnotIntervalsNotTheirValues) {
  const std::string head = "g c\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\ncstype bspline\ndeg 3\n";
  struct Case {
    const char* tail;
    int samples;
  };
  const Case cases[] = {
      {"curv 0 1 1 2 3 4\nparm u 0 0 0 0 1000000 1000000 1000000 1000000\nend\n", 7 * 50},
      {"curv 0 1 1 2 3 4\nparm u 0 0 0 0 4 4 4 4\nend\n", 4 * 50},
  };
  for (const Case& c : cases) {
    CTubularSurface tube;
    ASSERT_EQ(tube.LoadCurve(Write("spaced.obj", head + c.tail).c_str()), 1);
    ASSERT_TRUE(tube.HasCurve());
    static_cast<void>(tube.DistanceTo(0.5, 0.5, 0.0));
    EXPECT_EQ(tube.SampleCount(), c.samples) << c.tail;
  }
}

// Found by fuzzing: a meridian whose derivative is nearly zero where the search
// starts makes the first step astronomically long. The shortened steps that still
// land past the end of the range give the same clamped point; it is evaluated
// once, not for each of the ~1600 shortenings.
TEST(CurveProjectionTest, OvershootingStepsAreNotEvaluatedAgain) {
  int evaluations = 0;
  // C(t) = (t, 0, 0) on [0, 1], but the derivative reported points the other way
  // and is tiny, so every step is a huge step away from q = (5, 0, 0).
  auto eval = [&](double t, double* qc, double* d) {
    ++evaluations;
    qc[0] = 5.0 - t, qc[1] = 0.0, qc[2] = 0.0;
    d[0] = -1e-150, d[1] = 0.0, d[2] = 0.0;
  };
  const double t = scene_internal::ProjectOntoCurve(eval, 0.5, 0.0, 1.0, true);
  EXPECT_EQ(t, 0.5);  // no step got closer: the start stands
  EXPECT_LT(evaluations, 100);
}

}  // namespace

}  // namespace lumora
