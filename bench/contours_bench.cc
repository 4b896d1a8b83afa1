// One B-snake move (the photo view's settings: 15 samples per segment, 3 pixels to
// either side, threshold 0, no snapping, peak mode) of a closed contour lying near
// the edge of a bright disc in a 640 x 480 grey image.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "contours/snake.h"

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

}  // namespace

}  // namespace lumora
