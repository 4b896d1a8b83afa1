#include "contours/snake_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numbers>

#include "contours/bspline.h"
#include "contours/snake.h"

namespace lumora {

namespace {

constexpr double kCx = 100, kCy = 100, kRadius = 40;

// A pseudo-random value per pixel that does not depend on the standard library's
// distributions, so the image is the same everywhere.
uint32_t PixelHash(uint32_t x, uint32_t y) {
  uint64_t h = (uint64_t{x} * 0x9E3779B1u) ^ (uint64_t{y} * 0x85EBCA77u) ^ 0xC2B2AE3Du;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb3fe1a85ec53ULL;
  h ^= h >> 33;
  return static_cast<uint32_t>(h);
}

// A bright disc (200) on a dark ground (80), anti-aliased by the fraction of each
// pixel inside the circle; with `texture`, every ground pixel is shifted by a random
// amount in -40..40, a texture whose gradients are everywhere but weaker than the
// disc's edge.
CByteMatrix DiscImage(int size, bool texture) {
  CByteMatrix image(size, size);
  constexpr int kSub = 8;
  for (int r = 0; r < size; ++r) {
    for (int c = 0; c < size; ++c) {
      int inside = 0;
      for (int i = 0; i < kSub; ++i) {
        for (int j = 0; j < kSub; ++j) {
          const double x = c + (j + 0.5) / kSub, y = r + (i + 0.5) / kSub;
          inside += std::hypot(x - kCx, y - kCy) <= kRadius;
        }
      }
      const double f = static_cast<double>(inside) / (kSub * kSub);
      const double ground = texture ? 80.0 + static_cast<int>(PixelHash(c, r) % 81) - 40 : 80.0;
      image.data[r * size + c] =
          static_cast<uint8_t>(std::clamp(f * 200 + (1 - f) * ground, 0.0, 255.0));
    }
  }
  return image;
}

// A closed contour of n points, clockwise on screen, whose curve is a circle of
// about `radius` around (cx, cy): the control points sit at radius / shrink, the
// factor by which a uniform cubic B-spline pulls a regular polygon's vertices in.
std::unique_ptr<CBSpline> CircleCurve(int n, double cx, double cy, double radius) {
  const double shrink = (4 + 2 * std::cos(2 * std::numbers::pi / n)) / 6;
  auto curve = std::make_unique<CBSpline>(1);
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    curve->AddCtrlPt(cx + radius / shrink * std::cos(a), cy + radius / shrink * std::sin(a));
  }
  return curve;
}

// Mean distance of the curve, sampled 50 times per segment, to the circle.
double MeanDistanceToCircle(const CBSpline& curve, double cx, double cy, double radius) {
  double sum = 0;
  int count = 0;
  CMatrix points;
  for (int i = 0; i < curve.GetSegmentCount(); ++i) {
    if (!curve.SampleSegment(i, 50, points)) return -1;
    for (int k = 0; k < 50; ++k, ++count)
      sum += std::abs(std::hypot(points.data[2 * k] - cx, points.data[2 * k + 1] - cy) - radius);
  }
  return count ? sum / count : -1;
}

void SelectOne(CSnake& snake, std::unique_ptr<CBSpline> curve) {
  snake.GetSplines().push_back(std::move(curve));
  snake.Select(1);
}

std::vector<double> Coordinates(const CBSpline& curve) {
  std::vector<double> v;
  for (const auto& p : curve.ctrlPts) {
    v.push_back(p->x);
    v.push_back(p->y);
  }
  return v;
}

TEST(SnakeSettingsTest, DefaultsAreThePhotoViewsClassicSearch) {
  const SnakeSettings s;
  EXPECT_EQ(s.samplesPerSegment, 15);
  EXPECT_EQ(s.halfRange, 3);
  EXPECT_EQ(s.threshold, 0.0);
  EXPECT_EQ(s.search, EdgeSearch::NearestPeak);
  EXPECT_FALSE(s.snap);
  EXPECT_TRUE(s.IsValid());

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const SnakeSettings invalid[] = {
      {0, 3, 0.0, EdgeSearch::NearestPeak, false},
      {101, 3, 0.0, EdgeSearch::NearestPeak, false},
      {15, 0, 0.0, EdgeSearch::NearestPeak, false},
      {15, 51, 0.0, EdgeSearch::NearestPeak, false},
      {15, 3, -1.0, EdgeSearch::NearestPeak, false},
      {15, 3, nan, EdgeSearch::NearestPeak, false},
      {15, 3, 1e9, EdgeSearch::NearestPeak, false},
      {15, 3, 0.0, static_cast<EdgeSearch>(7), false},
  };
  const CByteMatrix image = DiscImage(200, false);
  for (const SnakeSettings& bad : invalid) {
    EXPECT_FALSE(bad.IsValid());
    CSnake snake;
    SelectOne(snake, CircleCurve(8, kCx, kCy, kRadius + 2));
    const std::vector<double> before = Coordinates(*snake.GetCurrent());
    EXPECT_EQ(MoveSelectedToEdges(snake, image, bad), -1.0);
    EXPECT_EQ(MoveUntilConverged(snake, image, bad).moves, 0);
    EXPECT_EQ(Coordinates(*snake.GetCurrent()), before);
    EXPECT_EQ(snake.GetHistoryCount(), 0);
  }
}

TEST(SnakeSettingsTest, SettingsChooseTheMovesArguments) {
  // Each row: settings, and the MoveToEdges arguments they stand for.
  struct Case {
    SnakeSettings settings;
    int samples, range;
    double threshold;
    int noSnap, peakMode;
  };
  const Case cases[] = {
      {{}, 15, 3, 0.0, 1, 1},
      {{10, 5, 2.0, EdgeSearch::StrongestEdge, true}, 10, 5, 2.0, 0, 0},
      {{20, 2, 0.0, EdgeSearch::NearestPeak, true}, 20, 2, 0.0, 0, 1},
  };
  const CByteMatrix image = DiscImage(200, true);
  for (const Case& c : cases) {
    CSnake viaSettings, direct;
    SelectOne(viaSettings, CircleCurve(10, kCx, kCy, kRadius + 2));
    SelectOne(direct, CircleCurve(10, kCx, kCy, kRadius + 2));
    ASSERT_EQ(MoveSelectedToEdges(viaSettings, image, c.settings), 1.0);
    ASSERT_EQ(direct.MoveToEdges(image, c.samples, c.range, c.threshold, c.noSnap, c.peakMode),
              1.0);
    EXPECT_EQ(Coordinates(*viaSettings.GetCurrent()), Coordinates(*direct.GetCurrent()));
  }
}

TEST(SnakeSettingsTest, ConvergingOnACleanDiscIsOneUndoStep) {
  const CByteMatrix image = DiscImage(200, false);
  CSnake snake;
  SelectOne(snake, CircleCurve(12, kCx, kCy, kRadius + 2.5));
  const std::vector<double> start = Coordinates(*snake.GetCurrent());
  const CCtrlPt* firstPoint = snake.GetCurrent()->ctrlPts[0].get();

  const ConvergeResult run = MoveUntilConverged(snake, image, SnakeSettings());
  EXPECT_TRUE(run.converged);
  EXPECT_GE(run.moves, 2);
  EXPECT_LT(run.moves, kMaxConvergeMoves);
  EXPECT_LT(run.lastMotion, kConvergedMotion);
  EXPECT_LT(MeanDistanceToCircle(*snake.GetCurrent(), kCx, kCy, kRadius), 0.1);
  EXPECT_EQ(snake.GetCurrent()->ctrlPts[0].get(), firstPoint);  // moved in place
  EXPECT_EQ(snake.GetHistoryCount(), 1);

  snake.Undo();
  EXPECT_EQ(Coordinates(*snake.GetCurrent()), start);

  // Nothing selected: nothing moves.
  snake.Select(0);
  EXPECT_EQ(MoveUntilConverged(snake, image, SnakeSettings()).moves, 0);
}

TEST(SnakeSettingsTest, ARunThatNeverSettlesStopsAfterFiftyMoves) {
  // On a uniform image every move goes 3 pixels outward (a clockwise contour).
  CByteMatrix image(200, 200, 90);
  CSnake snake;
  SelectOne(snake, CircleCurve(8, kCx, kCy, 20));
  const std::vector<double> start = Coordinates(*snake.GetCurrent());
  const ConvergeResult run = MoveUntilConverged(snake, image, SnakeSettings());
  EXPECT_EQ(run.moves, kMaxConvergeMoves);
  EXPECT_FALSE(run.converged);
  EXPECT_GT(run.lastMotion, 2.0);
  EXPECT_EQ(snake.GetHistoryCount(), 1);
  snake.Undo();
  EXPECT_EQ(Coordinates(*snake.GetCurrent()), start);
}

// A contour started 3 pixels outside a disc on a textured ground. The nearest-peak
// search with threshold 0 takes the first texture peak near the curve and never
// reaches the disc; the strongest-edge search does.
TEST(SnakeSettingsTest, OnTextureOnlyTheStrongestEdgeSearchReachesTheDisc) {
  const CByteMatrix image = DiscImage(200, true);
  SnakeSettings strongest;
  strongest.search = EdgeSearch::StrongestEdge;

  CSnake nearestSnake, strongestSnake;
  SelectOne(nearestSnake, CircleCurve(12, kCx, kCy, kRadius + 3));
  SelectOne(strongestSnake, CircleCurve(12, kCx, kCy, kRadius + 3));
  const double start = MeanDistanceToCircle(*nearestSnake.GetCurrent(), kCx, kCy, kRadius);
  // One Space of each first, on copies.
  CSnake nearestOnce, strongestOnce;
  SelectOne(nearestOnce, CircleCurve(12, kCx, kCy, kRadius + 3));
  SelectOne(strongestOnce, CircleCurve(12, kCx, kCy, kRadius + 3));
  ASSERT_EQ(MoveSelectedToEdges(nearestOnce, image, SnakeSettings()), 1.0);
  ASSERT_EQ(MoveSelectedToEdges(strongestOnce, image, strongest), 1.0);
  std::printf("one move: nearest peak %.3f px, strongest edge %.3f px\n",
              MeanDistanceToCircle(*nearestOnce.GetCurrent(), kCx, kCy, kRadius),
              MeanDistanceToCircle(*strongestOnce.GetCurrent(), kCx, kCy, kRadius));
  const ConvergeResult nearestRun = MoveUntilConverged(nearestSnake, image, SnakeSettings());
  const ConvergeResult strongestRun = MoveUntilConverged(strongestSnake, image, strongest);
  const double nearest = MeanDistanceToCircle(*nearestSnake.GetCurrent(), kCx, kCy, kRadius);
  const double best = MeanDistanceToCircle(*strongestSnake.GetCurrent(), kCx, kCy, kRadius);
  std::printf(
      "mean distance to the circle: start %.3f px; nearest peak %.3f px after %d moves%s; "
      "strongest edge %.3f px after %d moves%s\n",
      start, nearest, nearestRun.moves, nearestRun.converged ? " (converged)" : "", best,
      strongestRun.moves, strongestRun.converged ? " (converged)" : "");

  EXPECT_TRUE(strongestRun.converged);
  EXPECT_LT(best, 0.1);
  EXPECT_GT(nearest, 1.0);
}

}  // namespace

}  // namespace lumora
