// Point-to-mesh distance: a 100,000-triangle closed torus against 1,000,000
// points, once near the surface (a reconstruction's cloud) and once spread over
// the bounding box; plus the time to build the hierarchy.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "scene/mesh_distance.h"

namespace lumora {

namespace {

// Major radius kR and tube radius kr of a torus centred at the origin with its axis along y, so
// the mesh spans x and z in [-2.6, 2.6] and y in [-0.6, 0.6].
constexpr double kR = 2.0, kr = 0.6;
constexpr int kAround = 250, kTube = 200;  // 2 x 250 x 200 = 100,000 triangles
constexpr int kPoints = 1000000;

// Flat arrays: v holds x, y, z per vertex and t holds three vertex indices per triangle, the
// layout Build takes.
struct Mesh {
  std::vector<double> v;
  std::vector<int32_t> t;
};

const Mesh& TorusMesh() {
  // Built once, on the first call, and shared by every benchmark, so no timing includes making the
  // mesh.
  static const Mesh mesh = [] {
    Mesh m;
    for (int i = 0; i < kAround; ++i)
      for (int j = 0; j < kTube; ++j) {
        const double phi = 2 * std::numbers::pi * i / kAround;
        const double th = 2 * std::numbers::pi * j / kTube;
        m.v.insert(m.v.end(), {(kR + kr * std::cos(th)) * std::cos(phi), kr * std::sin(th),
                               (kR + kr * std::cos(th)) * std::sin(phi)});
      }
    // Both indices wrap, so the last ring and column join the first and the torus closes without
    // seam vertices; id(250, 5) is id(0, 5) = 5.
    auto id = [](int i, int j) { return (i % kAround) * kTube + j % kTube; };
    for (int i = 0; i < kAround; ++i)
      for (int j = 0; j < kTube; ++j) {
        const int a = id(i, j), b = id(i + 1, j), c = id(i + 1, j + 1), d = id(i, j + 1);
        // Each grid cell becomes two triangles sharing the diagonal a–c.
        m.t.insert(m.t.end(), {a, d, c, a, c, b});
      }
    return m;
  }();
  return mesh;
}

// Points are taken at uniform random angles on the torus, then moved by Gaussian noise of
// deviation 0.02 in each coordinate, so they lie near the surface; the fixed seed gives the same
// cloud on every run.
std::vector<double> NearSurfaceCloud() {
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> angle(0, 2 * std::numbers::pi);
  std::normal_distribution<double> noise(0.0, 0.02);
  std::vector<double> p;
  p.reserve(3 * kPoints);
  for (int i = 0; i < kPoints; ++i) {
    const double phi = angle(rng), th = angle(rng);
    p.insert(p.end(),
             {(kR + kr * std::cos(th)) * std::cos(phi) + noise(rng), kr * std::sin(th) + noise(rng),
              (kR + kr * std::cos(th)) * std::sin(phi) + noise(rng)});
  }
  return p;
}

std::vector<double> BoxCloud() {
  std::mt19937 rng(2);
  // Uniform over the torus's bounding box, so many points lie far from the surface.
  std::uniform_real_distribution<double> xz(-kR - kr, kR + kr), y(-kr, kr);
  std::vector<double> p;
  p.reserve(3 * kPoints);
  for (int i = 0; i < kPoints; ++i) p.insert(p.end(), {xz(rng), y(rng), xz(rng)});
  return p;
}

void BM_BuildHierarchy(benchmark::State& state) {
  const Mesh& m = TorusMesh();
  // The hierarchy is rebuilt inside the timed loop, so each iteration measures one complete build.
  for (auto _ : state) {
    TriangleMeshDistance d;
    if (!d.Build(m.v.data(), static_cast<int>(m.v.size() / 3), m.t.data(),
                 static_cast<int>(m.t.size() / 3))) {
      state.SkipWithError("the hierarchy was not built");
      break;
    }
    benchmark::DoNotOptimize(d.IsSigned());
  }
}

void MeanDistance(benchmark::State& state, const std::vector<double>& cloud) {
  const Mesh& m = TorusMesh();
  TriangleMeshDistance d;
  if (!d.Build(m.v.data(), static_cast<int>(m.v.size() / 3), m.t.data(),
               static_cast<int>(m.t.size() / 3))) {
    state.SkipWithError("the hierarchy was not built");
    return;
  }
  double mean = 0;
  for (auto _ : state) {
    double sum = 0;
    // The hint is reset to -1 on every pass, so each timed pass starts from the same state;
    // Distance then updates it from one query to the next in input order.
    int hint = -1;
    for (size_t i = 0; i < cloud.size(); i += 3)
      sum += std::fabs(d.Distance(cloud[i], cloud[i + 1], cloud[i + 2], &hint));
    mean = sum / kPoints;
    benchmark::DoNotOptimize(mean);
  }
  // Both counters come from the last pass; the mean lets this result be checked against the batch
  // benchmark's.
  state.counters["mean"] = mean;
  state.counters["signed"] = d.IsSigned();
}

// The same points through the batch, which visits them in a space-filling-curve
// order and sums in input order.
void MeanDistanceBatch(benchmark::State& state, const std::vector<double>& cloud) {
  const Mesh& m = TorusMesh();
  TriangleMeshDistance d;
  if (!d.Build(m.v.data(), static_cast<int>(m.v.size() / 3), m.t.data(),
               static_cast<int>(m.t.size() / 3))) {
    state.SkipWithError("the hierarchy was not built");
    return;
  }
  double mean = 0;
  // Distances writes one value per point into out, and the sum is taken afterwards.
  std::vector<double> out(kPoints);
  for (auto _ : state) {
    d.Distances(cloud.data(), kPoints, out.data());
    double sum = 0;
    for (double v : out) sum += std::fabs(v);
    mean = sum / kPoints;
    benchmark::DoNotOptimize(mean);
  }
  state.counters["mean"] = mean;
  state.counters["signed"] = d.IsSigned();
}

void BM_MeanDistanceNearSurface(benchmark::State& state) {
  static const std::vector<double> cloud = NearSurfaceCloud();
  MeanDistance(state, cloud);
}

void BM_MeanDistanceBoundingBox(benchmark::State& state) {
  static const std::vector<double> cloud = BoxCloud();
  MeanDistance(state, cloud);
}

void BM_BatchNearSurface(benchmark::State& state) {
  // Seed 1 gives the same points as the per-point benchmark's cloud, so the two means should
  // agree.
  static const std::vector<double> cloud = NearSurfaceCloud();
  MeanDistanceBatch(state, cloud);
}

void BM_BatchBoundingBox(benchmark::State& state) {
  static const std::vector<double> cloud = BoxCloud();
  MeanDistanceBatch(state, cloud);
}

}  // namespace

// Building is timed over three iterations; each distance benchmark runs a single pass, reported in
// seconds, since one pass is a million queries.
BENCHMARK(BM_BuildHierarchy)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MeanDistanceNearSurface)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_MeanDistanceBoundingBox)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_BatchNearSurface)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_BatchBoundingBox)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace lumora
