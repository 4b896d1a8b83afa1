// One B-snake move (the photo view's settings: 15 samples per segment, 3 pixels to
// either side, threshold 0, no snapping, peak mode) of a closed contour lying near
// the edge of a bright disc in a 640 x 480 grey image; the photo view's Space key,
// Move Until Converged and a drag frame of its contour editor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>

#include "contours/bspline.h"
#include "contours/contour_editor.h"
#include "contours/image_view_layout.h"
#include "contours/snake.h"
#include "contours/snake_settings.h"

namespace lumora {

namespace {

CByteMatrix DiscImage(int width, int height, double cx, double cy, double radius) {
  CByteMatrix image(height, width);
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      const double d = std::hypot(c + 0.5 - cx, r + 0.5 - cy) - radius;
      const double inside = std::clamp(0.5 - d, 0.0, 1.0);  // a one-pixel ramp
      image.data[r * width + c] = static_cast<unsigned char>(30 + 180 * inside);
    }
  }
  return image;
}

void BM_MoveToEdges(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  const double radius = 200;
  const CByteMatrix image = DiscImage(640, 480, 320, 240, radius);
  CSnake snake;
  auto curve = std::make_unique<CBSpline>(1);
  const double shrink = (4 + 2 * std::cos(2 * std::numbers::pi / points)) / 6;
  for (int i = 0; i < points; ++i) {
    const double a = 2 * std::numbers::pi * i / points;
    curve->AddCtrlPt(320 + (radius + 2) / shrink * std::cos(a),
                     240 + (radius + 2) / shrink * std::sin(a));
  }
  snake.GetSplines().push_back(std::move(curve));
  snake.Select(1);
  for (auto _ : state) {
    // The contour settles on the edge after the first moves; every move costs the same.
    benchmark::DoNotOptimize(snake.MoveToEdges(image, 15, 3, 0.0, 1, 1));
  }
  state.counters["rows"] = 15.0 * points + 1;
}
BENCHMARK(BM_MoveToEdges)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

// --- The photo view's contour work -------------------------------------------------

// A bright disc on a textured ground (the snake settings test's picture): random
// steps of -40..40 around 80 outside, 200 inside, anti-aliased edge.
CByteMatrix TexturedDisc(int size, double cx, double cy, double radius) {
  CByteMatrix image(size, size);
  for (int r = 0; r < size; ++r) {
    for (int c = 0; c < size; ++c) {
      uint64_t h = (uint64_t(c) * 0x9E3779B1u) ^ (uint64_t(r) * 0x85EBCA77u) ^ 0xC2B2AE3Du;
      h ^= h >> 33;
      h *= 0xff51afd7ed558ccdULL;
      h ^= h >> 33;
      const double ground = 80.0 + static_cast<int>(h % 81) - 40;
      const double d = std::hypot(c + 0.5 - cx, r + 0.5 - cy) - radius;
      const double inside = std::clamp(0.5 - d, 0.0, 1.0);
      image.data[r * size + c] =
          static_cast<unsigned char>(std::clamp(inside * 200 + (1 - inside) * ground, 0.0, 255.0));
    }
  }
  return image;
}

// n control points whose curve is a circle of `radius`, clockwise on screen.
std::unique_ptr<CBSpline> CircleContour(int n, double cx, double cy, double radius) {
  auto curve = std::make_unique<CBSpline>(1);
  const double shrink = (4 + 2 * std::cos(2 * std::numbers::pi / n)) / 6;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    curve->AddCtrlPt(cx + radius / shrink * std::cos(a), cy + radius / shrink * std::sin(a));
  }
  return curve;
}

// Space in the photo view (the editor's key, default settings) on a 200-point
// contour over a 1024 x 768 image, beside the bare MoveToEdges on the same input.
void BM_SpaceKey(benchmark::State& state) {
  const bool throughEditor = state.range(0) != 0;
  ImageViewLayout layout;
  layout.SetImageSize(1024, 768);
  layout.SetClientSize(1024, 768);
  ContourEditor editor(layout);
  editor.SetGrey(DiscImage(1024, 768, 512, 384, 300));
  CSnake snake;
  snake.GetSplines().push_back(CircleContour(200, 512, 384, 302));
  snake.Select(1);
  editor.SetSnake(&snake);
  const CByteMatrix& grey = editor.GetGrey();
  for (auto _ : state) {
    if (throughEditor) {
      benchmark::DoNotOptimize(editor.OnKey(ViewKey::Space));
    } else {
      benchmark::DoNotOptimize(snake.MoveToEdges(grey, 15, 3, 0.0, 1, 1));
    }
  }
  state.SetLabel(throughEditor ? "Space in the editor" : "CSnake::MoveToEdges");
}
BENCHMARK(BM_SpaceKey)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Move Until Converged on the textured disc from 3 pixels outside (12 points, 200 x
// 200), with each search, beside one move of the same search from the same start.
void BM_MoveUntilConverged(benchmark::State& state) {
  const bool converge = state.range(0) != 0;
  SnakeSettings settings;
  if (state.range(1)) settings.search = EdgeSearch::StrongestEdge;
  const CByteMatrix image = TexturedDisc(200, 100, 100, 40);
  const auto start = CircleContour(12, 100, 100, 43);
  int moves = 0;
  for (auto _ : state) {
    CSnake snake;
    snake.GetSplines().push_back(std::make_unique<CBSpline>(*start));
    snake.Select(1);
    if (converge) {
      moves = MoveUntilConverged(snake, image, settings).moves;
    } else {
      moves = MoveSelectedToEdges(snake, image, settings) > 0 ? 1 : 0;
    }
    benchmark::DoNotOptimize(snake.GetCurrent());
  }
  state.counters["moves"] = moves;
  state.SetLabel(std::string(converge ? "until converged, " : "one move, ") +
                 (state.range(1) ? "strongest edge" : "nearest peak"));
}
BENCHMARK(BM_MoveUntilConverged)
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond);

// A surface that draws nothing: what the editor itself costs per frame.
class NullSurface : public DrawContext {
 public:
  Pen GetPen() const override { return pen; }
  void SetPen(const Pen& p) override { pen = p; }
  Rgb GetBrush() const override { return brush; }
  void SetBrush(Rgb colour) override { brush = colour; }
  void MoveTo(int, int) override {}
  void LineTo(int x, int) override { benchmark::DoNotOptimize(x); }
  void Ellipse(int, int, int, int) override {}
  void DrawBitmap(const BitmapRef&, int, int, int, int, int, int, int, int, RasterOp) override {}

 private:
  Pen pen;
  Rgb brush;
};

// One pointer move while dragging a point, plus repainting 20 contours of 200
// points (the view's contour layer at zoom 1 over a 4000 x 3000 image), beside the
// repaint alone: the editor's share of a drag frame, without the image itself.
void BM_DragFrame(benchmark::State& state) {
  const bool move = state.range(0) != 0;
  ImageViewLayout layout;
  layout.SetImageSize(4000, 3000);
  layout.SetClientSize(1200, 900);
  layout.SetZoom(1.0, false);
  ContourEditor editor(layout);
  CSnake snake;
  for (int i = 0; i < 20; ++i)
    snake.GetSplines().push_back(CircleContour(200, 600, 450, 100 + 15 * i));
  snake.Select(1);
  editor.SetSnake(&snake);
  const CCtrlPt& p = *snake.GetCurrent()->ctrlPts[0];
  const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
  editor.OnButtonDown(x, y);
  NullSurface surface;
  int step = 0;
  for (auto _ : state) {
    if (move) editor.OnPointerMove(x + 2 + (step++ & 15), y);
    editor.Paint(surface);
    editor.DrawMarker(surface);
  }
  state.SetLabel(move ? "pointer move + repaint" : "repaint");
}
BENCHMARK(BM_DragFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace lumora
