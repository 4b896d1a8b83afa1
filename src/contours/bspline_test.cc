#include "contours/bspline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <numbers>

#include "testing/allocation_limit.h"
#include "testing/draw_recorder.h"

namespace lumora {

namespace {

CBSpline MakeCurve(int closed, std::initializer_list<std::pair<double, double>> points) {
  CBSpline curve(closed);
  for (auto [x, y] : points) curve.AddCtrlPt(x, y);
  return curve;
}

// n control points on a circle; clockwise on screen (y down) for increasing angle.
CBSpline CircleCurve(int n, double cx, double cy, double radius) {
  CBSpline curve(1);
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    curve.AddCtrlPt(cx + radius * std::cos(a), cy + radius * std::sin(a));
  }
  return curve;
}

// The uniform cubic B-spline blending functions in closed form.
void Blend(double u, double out[4]) {
  out[0] = (1 - u) * (1 - u) * (1 - u) / 6;
  out[1] = (3 * u * u * u - 6 * u * u + 4) / 6;
  out[2] = (-3 * u * u * u + 3 * u * u + 3 * u + 1) / 6;
  out[3] = u * u * u / 6;
}

TEST(BSplineTest, SegmentCounts) {
  struct Case {
    int points, closed, segments;
  } cases[] = {{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {4, 0, 1}, {4, 1, 4}, {7, 0, 4}, {7, 1, 7}};
  for (const Case& c : cases) {
    CBSpline curve(c.closed);
    for (int i = 0; i < c.points; ++i) curve.AddCtrlPt(i, i * i);
    EXPECT_EQ(curve.GetSegmentCount(), c.segments) << c.points << " points, closed " << c.closed;
    EXPECT_EQ(curve.GetCtrlPtCount(), c.points);
  }
}

TEST(BSplineTest, ThreePointClosedCurveHasNothingToEvaluateOrDraw) {
  CBSpline curve = MakeCurve(1, {{0, 0}, {10, 0}, {5, 8}});
  CMatrix out;
  double x, y;
  EXPECT_EQ(curve.EndPoint(out), 0);
  EXPECT_EQ(out.rows, 0);
  EXPECT_EQ(curve.EndPoint(x, y), 0);
  EXPECT_EQ(curve.PointAt(0, 0.5, out), 0);
  int count = -1;
  EXPECT_TRUE(curve.GetPolyline(10, 1.0, count).empty());
  EXPECT_EQ(count, 0);
  test::DrawRecorder dc;
  curve.Draw(dc, 1.0, 10, Pen{{255, 0, 0}, 1, PenStyle::Solid});
  EXPECT_EQ(dc.Count("move"), 0);
  EXPECT_EQ(dc.Count("line"), 0);
}

TEST(BSplineTest, OpenPolylineRunsFromStartToEndAndTruncatesTowardZero) {
  CBSpline curve = MakeCurve(0, {{-10, 0}, {-3.5, 6}, {7, 12.5}, {20, -4}});
  int count = 0;
  std::vector<PolylinePoint> line = curve.GetPolyline(10, 1.0, count);
  ASSERT_EQ(count, 11);
  ASSERT_EQ(line.size(), 11u);
  // (P0 + 4 P1 + P2) / 6 = (-2.833.., 6.083..); (P1 + 4 P2 + P3) / 6 = (7.416.., 8.666..).
  EXPECT_EQ(line.front(), (PolylinePoint{-2, 6}));
  EXPECT_EQ(line.back(), (PolylinePoint{7, 8}));
}

TEST(BSplineTest, ClosedPolylineEndsOnItsFirstPoint) {
  CBSpline curve = MakeCurve(1, {{10, 10}, {50, 12}, {47, 40}, {12, 44}});
  std::vector<PolylinePoint> line = curve.GetPolyline(5, 2.0);
  ASSERT_EQ(line.size(), 21u);
  EXPECT_EQ(line.back(), line.front());
  // Start of segment 0, scaled: 2 (P0 + 4 P1 + P2) / 6 = (85.66.., 32.66..).
  EXPECT_EQ(line.front(), (PolylinePoint{85, 32}));
}

TEST(BSplineTest, PolylineThatCannotBeAllocatedIsEmpty) {
  CBSpline curve = CircleCurve(10, 50, 50, 20);
  // The sampling matrices fit (30000 x 4 doubles), the polyline of 10 x 30000 + 1
  // points does not.
  test::SetAllocationLimit(1 << 20);
  int count = -1;
  const std::vector<PolylinePoint> line = curve.GetPolyline(30000, 1.0, count);
  test::DrawRecorder dc;
  curve.Draw(dc, 1.0, 30000, Pen{{255, 0, 0}, 1, PenStyle::Solid});
  test::SetAllocationLimit(0);
  EXPECT_TRUE(line.empty());
  EXPECT_EQ(count, 0);
  EXPECT_EQ(dc.Count("line"), 0);
  EXPECT_EQ(curve.GetPolyline(30000, 1.0).size(), 300001u);
}

TEST(BSplineTest, SampleBasisStepsUStopsShortOfOne) {
  CBSpline curve;
  CMatrix basis, derivative;
  ASSERT_EQ(curve.SampleBasis(5, basis), 1);
  ASSERT_EQ(basis.rows, 5);
  ASSERT_EQ(basis.cols, 4);
  EXPECT_DOUBLE_EQ(basis.data[0], 1.0 / 6);
  EXPECT_DOUBLE_EQ(basis.data[1], 4.0 / 6);
  EXPECT_DOUBLE_EQ(basis.data[2], 1.0 / 6);
  EXPECT_EQ(basis.data[3], 0.0);
  ASSERT_EQ(curve.DerivativeBasis(5, derivative), 1);
  double u = 0.0;  // accumulated like the sampler's, not r / 5
  for (int r = 0; r < 5; ++r, u += 1.0 / 5) {
    double expected[4];
    Blend(u, expected);
    const double dExpected[4] = {-(1 - u) * (1 - u) / 2, (3 * u * u - 4 * u) / 2,
                                 (-3 * u * u + 2 * u + 1) / 2, u * u / 2};
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(basis.data[4 * r + k], expected[k], 1e-14) << r << "," << k;
      EXPECT_NEAR(derivative.data[4 * r + k], dExpected[k], 1e-14) << r << "," << k;
    }
  }
  EXPECT_EQ(curve.SampleBasis(0, basis), 0);
  EXPECT_EQ(basis.rows, 0);
  EXPECT_EQ(curve.DerivativeBasis(-3, derivative), 0);
}

TEST(BSplineTest, SegmentsJoinContinuously) {
  CBSpline curve = MakeCurve(1, {{0, 0}, {30, -5}, {60, 10}, {55, 40}, {20, 50}, {-5, 25}});
  const int m = curve.GetSegmentCount();
  ASSERT_EQ(m, 6);
  for (int i = 0; i < m; ++i) {
    double x1, y1, x0, y0, tx1, ty1, tx0, ty0;
    ASSERT_EQ(curve.PointAt(i, 1.0, x1, y1), 1);
    ASSERT_EQ(curve.PointAt((i + 1) % m, 0.0, x0, y0), 1);
    EXPECT_NEAR(x1, x0, 1e-12);
    EXPECT_NEAR(y1, y0, 1e-12);
    ASSERT_EQ(curve.TangentAt(i, 1.0, tx1, ty1), 1);
    ASSERT_EQ(curve.TangentAt((i + 1) % m, 0.0, tx0, ty0), 1);
    EXPECT_NEAR(tx1, tx0, 1e-12);
    EXPECT_NEAR(ty1, ty0, 1e-12);
    EXPECT_NEAR(std::hypot(tx1, ty1), 1.0, 1e-12);
  }
  // The start of segment 0 is (P0 + 4 P1 + P2) / 6, for a closed curve also its EndPoint.
  double x, y, ex, ey;
  ASSERT_EQ(curve.PointAt(0, 0.0, x, y), 1);
  EXPECT_NEAR(x, 180.0 / 6, 1e-12);
  EXPECT_NEAR(y, -10.0 / 6, 1e-12);
  ASSERT_EQ(curve.EndPoint(ex, ey), 1);
  EXPECT_DOUBLE_EQ(ex, x);
  EXPECT_DOUBLE_EQ(ey, y);
}

TEST(BSplineTest, EvaluationRejectsBadSegmentsAndParameters) {
  CBSpline curve = MakeCurve(0, {{0, 0}, {1, 2}, {3, 3}, {4, 0}, {6, 1}});
  CMatrix out;
  double x = 7, y = 7;
  struct Case {
    int segment;
    double t;
  } cases[] = {{-1, 0.5}, {2, 0.5}, {0, -0.01}, {0, 1.01}, {1, std::nan("")}};
  for (const Case& c : cases) {
    EXPECT_EQ(curve.PointAt(c.segment, c.t, out), 0) << c.segment << " " << c.t;
    EXPECT_EQ(out.rows, 0);
    EXPECT_EQ(curve.TangentAt(c.segment, c.t, out), 0);
    EXPECT_EQ(curve.NormalAt(c.segment, c.t, x, y), 0);
    EXPECT_EQ(x, 7);
  }
  EXPECT_EQ(curve.SampleSegment(2, 5, out), 0);
  EXPECT_EQ(curve.SegmentNormals(-1, 5, out), 0);
  EXPECT_EQ(curve.SegmentCtrlPts(2, out), 0);
}

TEST(BSplineTest, NormalPointsRightOfTravelOnScreen) {
  // Travelling in +x on screen, the right-hand side is +y (downward).
  CBSpline line = MakeCurve(0, {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}});
  double nx, ny, ex, ey;
  ASSERT_EQ(line.NormalAt(1, 0.3, nx, ny), 1);
  EXPECT_NEAR(nx, 0.0, 1e-15);
  EXPECT_NEAR(ny, 1.0, 1e-15);
  ASSERT_EQ(line.EndNormal(nx, ny), 1);
  EXPECT_NEAR(ny, 1.0, 1e-15);
  ASSERT_EQ(line.EndPoint(ex, ey), 1);  // (P2 + 4 P3 + P4) / 6
  EXPECT_DOUBLE_EQ(ex, 3.0);
  EXPECT_DOUBLE_EQ(ey, 5.0);

  // Clockwise on screen, the normals of a circle point to its centre.
  CBSpline circle = CircleCurve(12, 100, 50, 30);
  CMatrix points, normals;
  ASSERT_EQ(circle.SampleSegment(3, 4, points), 1);
  ASSERT_EQ(circle.SegmentNormals(3, 4, normals), 1);
  for (int r = 0; r < 4; ++r) {
    const double dx = 100 - points.data[2 * r], dy = 50 - points.data[2 * r + 1];
    const double len = std::hypot(dx, dy);
    EXPECT_NEAR(normals.data[2 * r], dx / len, 1e-3);
    EXPECT_NEAR(normals.data[2 * r + 1], dy / len, 1e-3);
  }
}

TEST(BSplineTest, TangentPointsFromInsideAConvexCurveFindNothing) {
  CBSpline circle = CircleCurve(8, 0, 0, 10);
  CMatrix inside(3, 1);
  inside.data[0] = 2;
  inside.data[1] = -1;
  inside.data[2] = 1;
  std::vector<CMatrix> found;
  EXPECT_EQ(circle.TangentPoints(inside, found), 1);
  EXPECT_TRUE(found.empty());
  CMatrix out1, out2;
  EXPECT_EQ(circle.OuterTangentPoints(inside, out1, out2), 0);
  EXPECT_EQ(out1.rows, 0);
}

TEST(BSplineTest, TangentPointsFromOutsideTouchTheCurve) {
  CBSpline circle = CircleCurve(8, 0, 0, 10);
  // Homogeneous (60, 0, 2) is the image point (30, 0).
  CMatrix p(3, 1);
  p.data[0] = 60;
  p.data[1] = 0;
  p.data[2] = 2;
  std::vector<CMatrix> found;
  ASSERT_EQ(circle.TangentPoints(p, found), 1);
  ASSERT_GE(found.size(), 2u);
  for (const CMatrix& q : found) {
    ASSERT_EQ(q.rows, 3);
    EXPECT_EQ(q.data[2], 1.0);
  }
  CMatrix out1, out2;
  ASSERT_EQ(circle.OuterTangentPoints(p, out1, out2), 1);
  // The curve is symmetric about the x axis: the bounding pair mirrors, and each
  // ray from (30, 0) meets the curve at right angles to its radius (near-circle).
  EXPECT_NEAR(out1.data[0], out2.data[0], 1e-6);
  EXPECT_NEAR(out1.data[1], -out2.data[1], 1e-6);
  const double r = std::hypot(out1.data[0], out1.data[1]);
  const double expectedX = r * r / 30;  // foot of the tangent from distance 30
  EXPECT_NEAR(out1.data[0], expectedX, 0.2);

  // A direction: tangent points where the curve runs horizontally, its top and bottom.
  CMatrix dir(3, 1);
  dir.data[0] = 1;
  dir.data[1] = 0;
  dir.data[2] = 0;
  ASSERT_EQ(circle.OuterTangentPoints(dir, out1, out2), 1);
  EXPECT_NEAR(std::abs(out1.data[0]), 0.0, 1e-9);
  EXPECT_NEAR(out1.data[1], -out2.data[1], 1e-9);
  EXPECT_GT(std::abs(out1.data[1]), 9.0);

  CMatrix wrong(2, 1);
  EXPECT_EQ(circle.TangentPoints(wrong, found), 0);
}

TEST(BSplineTest, DrawsPolylineDiscsAndNormalTicks) {
  CBSpline curve = MakeCurve(1, {{10, 10}, {50, 12}, {47, 40}, {12, 44}});
  test::DrawRecorder dc;
  const Pen before{{1, 2, 3}, 1, PenStyle::Solid};
  const Pen red{{255, 0, 0}, 2, PenStyle::Solid};
  dc.pen = before;
  curve.Draw(dc, 1.0, 5, red);
  EXPECT_EQ(dc.calls.front(), "pen 255,0,0/2");
  EXPECT_EQ(dc.Count("move"), 1);
  EXPECT_EQ(dc.Count("line"), 20);
  EXPECT_EQ(dc.pen, before);

  dc.calls.clear();
  CBSpline one = MakeCurve(0, {{10.7, -3.2}});
  one.DrawCtrlPts(dc, 0, 2.0, red);
  // Centre (21, -6), radius 0 counts as 1.
  // Pen and brush are put back afterwards.
  EXPECT_EQ(dc.calls,
            (std::vector<std::string>{"pen 255,0,0/2", "brush 255,0,0", "ellipse 20 -7 23 -4",
                                      "brush 0,0,0", "pen 1,2,3/1"}));

  // Centres beyond the int range (or the corners' range) stay on a far edge:
  // the corners do not wrap around.
  dc.calls.clear();
  CBSpline far = MakeCurve(0, {{3e9, -3e9}, {2147483647.0, -2147483648.0}, {1e300, NAN}});
  far.DrawCtrlPts(dc, 3, 1.0, red);
  const std::string edge = "ellipse 268435453 -268435459 268435460 -268435452";
  EXPECT_EQ(dc.calls, (std::vector<std::string>{"pen 255,0,0/2", "brush 255,0,0", edge, edge,
                                                "ellipse 268435453 -3 268435460 4", "brush 0,0,0",
                                                "pen 1,2,3/1"}));

  // Ticks of a horizontal line run from each sample against the normal (upward).
  dc.calls.clear();
  // Samples at x = 1.25 and 1.75, y = 5.25; scaled by 2, ticks of 2 x 5 pixels.
  CBSpline line = MakeCurve(0, {{0.25, 5.25}, {1.25, 5.25}, {2.25, 5.25}, {3.25, 5.25}});
  line.DrawNormals(dc, 2.0, 2, 5.0, red);
  EXPECT_EQ(dc.calls, (std::vector<std::string>{"pen 255,0,0/2", "move 2 10", "line 2 0",
                                                "move 3 10", "line 3 0", "pen 1,2,3/1"}));
}

TEST(BSplineTest, CopyIsDeep) {
  CBSpline curve = MakeCurve(1, {{1, 2}, {3, 4}, {5, 6}, {7, 8}});
  CBSpline copy(curve);
  CBSpline assigned;
  assigned.Copy(curve);
  curve.ctrlPts[0]->x = 100;
  curve.SetClosed(0);
  for (const CBSpline* c : {&copy, &assigned}) {
    EXPECT_EQ(c->GetClosed(), 1);
    ASSERT_EQ(c->GetCtrlPtCount(), 4);
    EXPECT_EQ(c->ctrlPts[0]->x, 1);
    EXPECT_EQ(c->ctrlPts[3]->y, 8);
  }
  copy.Copy(copy);  // self-copy keeps the points
  EXPECT_EQ(copy.GetCtrlPtCount(), 4);
}

}  // namespace

}  // namespace lumora
