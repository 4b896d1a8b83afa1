// Silhouette masks for image export: the scanline even-odd fill of sampled
// contours against the per-pixel region test it replaces.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "contours/bspline.h"
#include "contours/snake.h"
#include "numerics/matrix.h"
#include "project/even_odd_fill.h"
#include "project/image_export.h"

#ifdef LUMORA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace lumora {

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kImages = 100;
constexpr int kCtrlPts = 300;

// One closed contour of 300 control points per image: a wobbly ring around the
// image centre, different for every image.
std::vector<std::unique_ptr<CSnake>> MakeSnakes() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> wobble(-40.0, 40.0);
  std::vector<std::unique_ptr<CSnake>> snakes;
  for (int i = 0; i < kImages; ++i) {
    auto snake = std::make_unique<CSnake>();
    auto contour = std::make_unique<CBSpline>(1);
    for (int k = 0; k < kCtrlPts; ++k) {
      const double a = 2 * M_PI * k / kCtrlPts;
      const double r = 300 + wobble(rng);
      contour->AddCtrlPt(512 + 1.4 * r * std::cos(a), 384 + r * std::sin(a));
    }
    snake->GetSplines().push_back(std::move(contour));
    snakes.push_back(std::move(snake));
  }
  return snakes;
}

// The whole mask step of an export of 100 images: sampling and filling.
void BM_SilhouetteMasks100Images(benchmark::State& state) {
  std::vector<std::unique_ptr<CSnake>> snakes = MakeSnakes();
  CByteMatrix mask;
  for (auto _ : state) {
    for (const auto& snake : snakes) {
      BuildSilhouetteMask(snake.get(), mask, kWidth, kHeight);
      benchmark::DoNotOptimize(mask.data.get());
    }
  }
  state.SetItemsProcessed(state.iterations() * kImages);  // masks per second
}
BENCHMARK(BM_SilhouetteMasks100Images)->Unit(benchmark::kMillisecond);

// The fill alone, on one image's sampled polygon (3000 vertices).
void BM_EvenOddFillOneImage(benchmark::State& state) {
  std::vector<std::unique_ptr<CSnake>> snakes = MakeSnakes();
  std::vector<Polygon> polygons = {ContourPolygon(*snakes[0]->GetSplines()[0])};
  std::vector<uint8_t> mask(static_cast<size_t>(kWidth) * kHeight);
  for (auto _ : state) {
    EvenOddFill(polygons, mask.data(), kHeight, kWidth);
    benchmark::DoNotOptimize(mask.data());
  }
  state.counters["vertices"] = static_cast<double>(polygons[0].size());
}
BENCHMARK(BM_EvenOddFillOneImage)->Unit(benchmark::kMillisecond);

// A 300-vertex star (alternating radii 350 and 150 around the image centre), the
// mask cleared and filled, beside OpenCV's fillPoly (8-connected, no antialiasing)
// clearing and filling the same mask with the same vertices.
Polygon Star() {
  Polygon star;
  for (int k = 0; k < 300; ++k) {
    const double a = 2 * M_PI * k / 300, r = k % 2 ? 150 : 350;
    star.push_back({std::llround(512 + r * std::cos(a)), std::llround(384 + r * std::sin(a))});
  }
  return star;
}

void BM_EvenOddFillStar(benchmark::State& state) {
  const std::vector<Polygon> polygons = {Star()};
  std::vector<uint8_t> mask(static_cast<size_t>(kWidth) * kHeight);
  for (auto _ : state) {
    EvenOddFill(polygons, mask.data(), kHeight, kWidth);
    benchmark::DoNotOptimize(mask.data());
  }
}
BENCHMARK(BM_EvenOddFillStar)->Unit(benchmark::kMicrosecond);

#ifdef LUMORA_HAVE_OPENCV
void BM_OpenCvFillPolyStar(benchmark::State& state) {
  std::vector<cv::Point> points;
  for (const PolygonPoint& p : Star())
    points.emplace_back(static_cast<int>(p.x), static_cast<int>(p.y));
  const std::vector<std::vector<cv::Point>> polygons = {points};
  cv::Mat mask(kHeight, kWidth, CV_8UC1);
  for (auto _ : state) {
    mask.setTo(0);
    cv::fillPoly(mask, polygons, cv::Scalar(1), cv::LINE_8);
    benchmark::DoNotOptimize(mask.data);
  }
}
BENCHMARK(BM_OpenCvFillPolyStar)->Unit(benchmark::kMicrosecond);
#endif

// What the fill replaces: every cell tested on its own against the region (the
// crossing-number test over all edges), for one image.
void BM_PerPixelRegionTestOneImage(benchmark::State& state) {
  std::vector<std::unique_ptr<CSnake>> snakes = MakeSnakes();
  const Polygon polygon = ContourPolygon(*snakes[0]->GetSplines()[0]);
  std::vector<uint8_t> mask(static_cast<size_t>(kWidth) * kHeight);
  const size_t n = polygon.size();
  for (auto _ : state) {
    for (int r = 0; r < kHeight; ++r)
      for (int c = 0; c < kWidth; ++c) {
        bool inside = false;
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
          const PolygonPoint& a = polygon[i];
          const PolygonPoint& b = polygon[j];
          if ((a.y <= r) == (b.y <= r)) continue;
          const int64_t lhs = (a.x - c) * (b.y - a.y) + (r - a.y) * (b.x - a.x);
          if ((b.y > a.y) ? lhs > 0 : lhs < 0) inside = !inside;
        }
        mask[static_cast<size_t>(r) * kWidth + c] = inside;
      }
    benchmark::DoNotOptimize(mask.data());
  }
}
BENCHMARK(BM_PerPixelRegionTestOneImage)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

}  // namespace lumora
