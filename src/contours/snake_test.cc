#include "contours/snake.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <numbers>

#include "testing/allocation_limit.h"
#include "testing/draw_recorder.h"

namespace lumora {

namespace {

// The photo view's settings for one move.
constexpr int kSamples = 15, kRange = 3;
constexpr double kThreshold = 0.0;

// n control points on a circle, clockwise on screen (y down) unless reversed.
std::unique_ptr<CBSpline> CircleCurve(int n, double cx, double cy, double radius,
                                      bool clockwise = true) {
  auto curve = std::make_unique<CBSpline>(1);
  for (int i = 0; i < n; ++i) {
    const double a = (clockwise ? 2 : -2) * std::numbers::pi * i / n;
    curve->AddCtrlPt(cx + radius * std::cos(a), cy + radius * std::sin(a));
  }
  return curve;
}

// Distances of densely sampled curve points to (cx, cy).
std::vector<double> SampleRadii(const CBSpline& curve, double cx, double cy) {
  std::vector<double> radii;
  CMatrix points;
  for (int i = 0; i < curve.GetSegmentCount(); ++i) {
    if (!curve.SampleSegment(i, 10, points)) return {};
    for (int r = 0; r < 10; ++r)
      radii.push_back(std::hypot(points.data[2 * r] - cx, points.data[2 * r + 1] - cy));
  }
  return radii;
}

double Mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0.0 : sum / v.size();
}

// A bright disc on a dark ground, anti-aliased: pixel (c, r) covers the unit square
// [c, c + 1] x [r, r + 1] and gets the fraction of it inside the disc.
CByteMatrix DiscImage(int width, int height, double cx, double cy, double radius) {
  CByteMatrix image(height, width);
  constexpr int kSub = 8;
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      int inside = 0;
      for (int i = 0; i < kSub; ++i) {
        for (int j = 0; j < kSub; ++j) {
          const double x = c + (j + 0.5) / kSub, y = r + (i + 0.5) / kSub;
          inside += std::hypot(x - cx, y - cy) <= radius;
        }
      }
      image.data[r * width + c] = static_cast<unsigned char>(30 + 180.0 * inside / (kSub * kSub));
    }
  }
  return image;
}

CByteMatrix UniformImage(int width, int height, unsigned char value) {
  CByteMatrix image(height, width);
  for (int i = 0; i < width * height; ++i) image.data[i] = value;
  return image;
}

TEST(EdgeProfileTest, ChoosesTheNearestPeakOrTheStrongestSample) {
  struct Case {
    std::vector<double> profile;
    int peakMode;
    double offset;
  } cases[] = {
      // Centre, R + 1 and R - 1 are no peaks; R + 2 is: 2 + 0.5 (4 - 2) / (4 + 2 - 18).
      {{0, 0, 0, 1, 4, 9, 2}, 1, 2.0 - 1.0 / 12},
      // Flat profile: no peak, the first sample (-R) is the strongest.
      {{0, 0, 0, 0, 0, 0, 0}, 1, -3},
      {{0, 0, 0, 0, 0, 0, 0}, 0, -3},
      // Two peaks at equal distance: the one ahead of the normal is tested first.
      {{0, 0, 5, 1, 3, 0, 0}, 1, 1.0 + 0.5 * (1 - 0) / (1 + 0 - 6)},
      // Without peak mode the strongest sample wins, however far.
      {{0, 0, 5, 1, 3, 0, 0}, 0, -1.0 + 0.5 * (0 - 1) / (0 + 1 - 10)},
      // The strongest at the end of the range is not refined.
      {{9, 0, 0, 1, 0, 0, 2}, 0, -3},
      // Peak test: equal to its left neighbour is enough, equal to the right is not.
      {{0, 0, 0, 2, 2, 1, 0}, 1, 1.0 + 0.5 * (2 - 1) / (2 + 1 - 4)},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(EdgeProfileOffset(c.profile, kRange, kThreshold, c.peakMode), c.offset, 1e-12)
        << c.profile[0] << c.profile[1] << c.profile[2] << c.profile[3] << c.profile[4]
        << c.profile[5] << c.profile[6] << " peak " << c.peakMode;
  }
}

TEST(SnakeTest, SelectionWrapsBothWays) {
  CSnake snake;
  snake.Select(1);
  EXPECT_EQ(snake.GetCurrent(), nullptr);  // nothing to select
  for (int i = 0; i < 3; ++i) snake.GetSplines().push_back(std::make_unique<CBSpline>());
  const auto& s = snake.GetSplines();
  snake.Select(-1);  // nothing selected: the last
  EXPECT_EQ(snake.GetCurrent(), s[2].get());
  snake.Select(1);  // after the last: the first
  EXPECT_EQ(snake.GetCurrent(), s[0].get());
  snake.Select(-1);  // before the first: the last
  EXPECT_EQ(snake.GetCurrentIndex(), 2);
  snake.Select(-1);
  EXPECT_EQ(snake.GetCurrentIndex(), 1);
  snake.Select(0);
  EXPECT_EQ(snake.GetCurrent(), nullptr);
  snake.Select(1);  // nothing selected: the first
  EXPECT_EQ(snake.GetCurrentIndex(), 0);
  snake.Select(7);
  EXPECT_EQ(snake.GetCurrentIndex(), -1);
}

TEST(SnakeTest, DeletionMovesTheSelectionOn) {
  CSnake snake;
  snake.NewSpline(1);
  snake.DeleteCurrent();  // the only contour
  EXPECT_TRUE(snake.GetSplines().empty());
  EXPECT_EQ(snake.GetCurrent(), nullptr);
  snake.DeleteCurrent();  // nothing selected: nothing happens
  EXPECT_TRUE(snake.GetSplines().empty());

  for (int i = 0; i < 4; ++i) snake.NewSpline(i % 2);
  CBSpline* second = snake.GetSplines()[1].get();
  CBSpline* third = snake.GetSplines()[2].get();
  snake.Select(1);
  snake.Select(1);  // the second
  snake.DeleteCurrent();
  EXPECT_EQ(snake.GetCurrent(), third);  // the one after it
  EXPECT_EQ(snake.GetSplines().size(), 3u);
  snake.Select(0);
  snake.Select(-1);  // the last
  ASSERT_EQ(snake.GetCurrentIndex(), 2);
  snake.DeleteCurrent();
  EXPECT_EQ(snake.GetCurrentIndex(), 1);  // the new last
  EXPECT_EQ(snake.GetCurrent(), third);
  EXPECT_EQ(snake.GetSplines()[0].get() != second && snake.GetSplines()[1].get() != second, true);

  snake.RemoveAll();
  EXPECT_TRUE(snake.GetSplines().empty());
  EXPECT_EQ(snake.GetCurrent(), nullptr);
  snake.GetSplines().push_back(std::make_unique<CBSpline>());
  EXPECT_EQ(snake.GetCurrent(), nullptr);  // RemoveAll left no stale selection
}

TEST(SnakeTest, EditsGoToTheSelectedContourOnly) {
  CSnake snake;
  snake.AddPointToCurrent(1, 2);
  snake.SetCurrentClosed(1);
  snake.NewSpline(0);
  snake.AddPointToCurrent(1, 2);
  snake.SetCurrentClosed(1);
  ASSERT_NE(snake.GetCurrent(), nullptr);
  EXPECT_EQ(snake.GetCurrent()->GetCtrlPtCount(), 1);
  EXPECT_EQ(snake.GetCurrent()->GetClosed(), 1);
}

TEST(SnakeTest, OnAUniformImageAMoveGoesRangePixelsAgainstTheNormals) {
  const CByteMatrix flat = UniformImage(300, 300, 90);
  for (bool clockwise : {true, false}) {
    CSnake snake;
    snake.GetSplines().push_back(CircleCurve(20, 150, 150, 60, clockwise));
    snake.Select(1);
    const double before = Mean(SampleRadii(*snake.GetCurrent(), 150, 150));
    ASSERT_EQ(snake.MoveToEdges(flat, kSamples, kRange, kThreshold, 1, 1), 1.0);
    const std::vector<double> radii = SampleRadii(*snake.GetCurrent(), 150, 150);
    // Clockwise on screen the normals point inward, so the contour grows.
    const double expected = before + (clockwise ? kRange : -kRange);
    for (double r : radii) EXPECT_NEAR(r, expected, 0.05);
    EXPECT_EQ(snake.GetHistoryCount(), 1);
  }
}

TEST(SnakeTest, OpenContourMovesWithItsEndsAndSnapsToTheAxes) {
  const CMatrix flat = [] {
    CMatrix m(100, 100);
    for (int i = 0; i < 100 * 100; ++i) m.data[i] = 0.25;
    return m;
  }();
  // Left to right, so the normals point down and the contour moves up by R.
  CSnake snake;
  snake.NewSpline(0);
  for (int i = 0; i < 6; ++i) snake.AddPointToCurrent(20 + 10 * i, 50);
  ASSERT_EQ(snake.MoveToEdges(flat, 10, 2, 0.0, 1, 1), 1.0);
  for (const auto& p : snake.GetCurrent()->ctrlPts) EXPECT_NEAR(p->y, 48, 1e-9);
  EXPECT_NEAR(snake.GetCurrent()->ctrlPts[0]->x, 20, 1e-9);
  EXPECT_NEAR(snake.GetCurrent()->ctrlPts[5]->x, 70, 1e-9);

  // A slightly slanted contour: with snapping every normal becomes (0, 1), so the
  // control points move straight up; without it, along the slanted normal.
  for (int noSnap : {0, 1}) {
    CSnake slanted;
    slanted.NewSpline(0);
    for (int i = 0; i < 6; ++i) slanted.AddPointToCurrent(20 + 10 * i, 50 + 2 * i);
    ASSERT_EQ(slanted.MoveToEdges(flat, 10, 2, 0.0, noSnap, 1), 1.0);
    const double len = std::hypot(10.0, 2.0);
    const double dx = noSnap ? 2 * 2 / len : 0.0, dy = noSnap ? -2 * 10 / len : -2.0;
    for (int i = 0; i < 6; ++i) {
      EXPECT_NEAR(slanted.GetCurrent()->ctrlPts[i]->x, 20 + 10 * i + dx, 1e-9) << noSnap;
      EXPECT_NEAR(slanted.GetCurrent()->ctrlPts[i]->y, 50 + 2 * i + dy, 1e-9) << noSnap;
    }
  }
}

TEST(SnakeTest, ClosedContourSettlesOnADiscEdge) {
  constexpr double kCx = 100.3, kCy = 90.7, kRadius = 40;
  const CByteMatrix disc = DiscImage(200, 190, kCx, kCy, kRadius);
  struct Start {
    double offset;
    bool clockwise;
  } starts[] = {{3, true}, {-3, true}, {2.5, false}, {-2.5, false}};
  for (const Start& s : starts) {
    CSnake snake;
    // Control points on a circle of radius rho give a curve of radius about
    // rho (4 + 2 cos(2 pi / n)) / 6.
    const double shrink = (4 + 2 * std::cos(2 * std::numbers::pi / 20)) / 6;
    snake.GetSplines().push_back(
        CircleCurve(20, kCx + 0.4, kCy - 0.3, (kRadius + s.offset) / shrink, s.clockwise));
    snake.Select(1);
    const double startError = Mean(SampleRadii(*snake.GetCurrent(), kCx, kCy)) - kRadius;
    EXPECT_GT(std::abs(startError), 2.0);
    for (int move = 0; move < 5; ++move)
      ASSERT_EQ(snake.MoveToEdges(disc, kSamples, kRange, kThreshold, 1, 1), 1.0);
    std::vector<double> distances = SampleRadii(*snake.GetCurrent(), kCx, kCy);
    for (double& d : distances) d = std::abs(d - kRadius);
    EXPECT_LT(Mean(distances), 0.5) << s.offset << " " << s.clockwise;
  }
}

TEST(SnakeTest, TwentyOneMovesThenTwentyOneUndos) {
  const CByteMatrix flat = UniformImage(400, 400, 10);
  CSnake snake;
  snake.GetSplines().push_back(CircleCurve(8, 200, 200, 20));
  snake.Select(1);
  std::vector<CBSpline> states;  // states[k]: after move k (states[0]: the start)
  states.push_back(*snake.GetCurrent());
  for (int move = 1; move <= 21; ++move) {
    ASSERT_EQ(snake.MoveToEdges(flat, 5, 2, 0.0, 1, 1), 1.0);
    states.push_back(*snake.GetCurrent());
    EXPECT_EQ(snake.GetHistoryCount(), std::min(move, 20));
  }
  auto same = [](const CBSpline& a, const CBSpline& b) {
    if (a.GetCtrlPtCount() != b.GetCtrlPtCount()) return false;
    for (int i = 0; i < a.GetCtrlPtCount(); ++i)
      if (a.ctrlPts[i]->x != b.ctrlPts[i]->x || a.ctrlPts[i]->y != b.ctrlPts[i]->y) return false;
    return true;
  };
  for (int undo = 1; undo <= 20; ++undo) {
    snake.Undo();
    EXPECT_TRUE(same(*snake.GetCurrent(), states[21 - undo])) << undo;
  }
  EXPECT_EQ(snake.GetHistoryCount(), 0);
  snake.Undo();  // the state before the first move was dropped
  EXPECT_TRUE(same(*snake.GetCurrent(), states[1]));
  EXPECT_EQ(snake.GetSplines().size(), 1u);

  ASSERT_EQ(snake.MoveToEdges(flat, 5, 2, 0.0, 1, 1), 1.0);
  snake.Select(1);  // changing the selection forgets the history
  EXPECT_EQ(snake.GetHistoryCount(), 0);
}

TEST(SnakeTest, FailedMovesLeaveContourAndHistoryAlone) {
  const CByteMatrix flat = UniformImage(100, 100, 10);
  CSnake snake;
  EXPECT_EQ(snake.MoveToEdges(flat, kSamples, kRange, kThreshold, 1, 1), -1.0);  // no selection
  snake.NewSpline(1);
  for (int i = 0; i < 3; ++i) snake.AddPointToCurrent(40 + 5 * i, 50 + (i % 2) * 5);
  EXPECT_EQ(snake.MoveToEdges(flat, kSamples, kRange, kThreshold, 1, 1), -1.0);  // no segment
  snake.AddPointToCurrent(40, 60);
  EXPECT_EQ(snake.MoveToEdges(CByteMatrix(), kSamples, kRange, kThreshold, 1, 1), -1.0);
  EXPECT_EQ(snake.MoveToEdges(flat, 0, kRange, kThreshold, 1, 1), -1.0);
  EXPECT_EQ(snake.MoveToEdges(flat, kSamples, -1, kThreshold, 1, 1), -1.0);  // no samples
  EXPECT_EQ(snake.GetHistoryCount(), 0);
  EXPECT_EQ(snake.GetCurrent()->ctrlPts[0]->x, 40);
  // Outside the image every profile is zero, yet each sample still gives a row.
  CSnake far;
  far.GetSplines().push_back(CircleCurve(6, -500, -500, 30));
  far.Select(1);
  EXPECT_EQ(far.MoveToEdges(flat, kSamples, kRange, kThreshold, 1, 1), 1.0);
}

TEST(SnakeTest, ProfileThatCannotBeAllocatedFailsTheMove) {
  const CByteMatrix flat = UniformImage(100, 100, 10);
  CSnake snake;
  snake.GetSplines().push_back(CircleCurve(4, 50, 50, 20));
  snake.Select(1);
  // A profile of 2 R + 1 doubles beyond what can be allocated: every search fails,
  // no sample is left and the move fails without touching the contour.
  test::SetAllocationLimit(1 << 20);
  const double result = snake.MoveToEdges(flat, kSamples, 1 << 20, kThreshold, 1, 1);
  test::SetAllocationLimit(0);
  EXPECT_EQ(result, -1.0);
  EXPECT_EQ(snake.GetHistoryCount(), 0);
  EXPECT_EQ(snake.GetCurrent()->ctrlPts[0]->x, 70);
  EXPECT_EQ(snake.GetCurrent()->ctrlPts[0]->y, 50);
}

TEST(SnakeTest, DrawAllHighlightsTheSelectedContour) {
  CSnake snake;
  snake.GetSplines().push_back(CircleCurve(5, 50, 50, 20));
  snake.GetSplines().push_back(CircleCurve(6, 150, 50, 20));
  snake.Select(-1);
  const Pen other{{0, 0, 255}, 1, PenStyle::Solid}, current{{255, 0, 0}, 1, PenStyle::Solid},
      normals{{0, 255, 0}, 1, PenStyle::Solid};
  test::DrawRecorder dc;
  snake.DrawAll(dc, 3, 1.0, 4, other, current, &normals);
  EXPECT_EQ(dc.Count("pen 0,0,255"), 1);
  EXPECT_EQ(dc.Count("ellipse"), 6);                   // the selected contour's points
  EXPECT_EQ(dc.Count("line"), 5 * 4 + 6 * 4 + 6 * 4);  // two outlines and the ticks
  dc.calls.clear();
  snake.DrawAll(dc, 3, 1.0, 4, other, current, nullptr);
  EXPECT_EQ(dc.Count("pen 0,255,0"), 0);
}

}  // namespace

}  // namespace lumora
