// The batch commands' figures, each beside its peer in the same program:
//  - views per second of `lumora render` at 640 x 480 without a display (the
//    whole command: drawing, read-back, encoding, the companion files) beside
//    the window's captures per second (the camera view under Xvfb; skipped
//    without a display);
//  - loading a 1,000,000-point binary PLY cloud with our reader beside Assimp
//    reading the same file;
//  - the distances of 1,000,000 points to a 100,000-triangle mesh as `diff`
//    computes them (one batch, in space-filling-curve order) beside the same
//    hierarchy queried point by point in file order.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build-rel/bench/cli_bench

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <QApplication>
#include <assimp/Importer.hpp>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli.h"
#include "project/project_document.h"
#include "scene/model.h"
#include "scene/model_import.h"
#include "view3d/camera_view.h"
#include "view3d/view_test_support.h"

namespace lumora {

namespace {

namespace fs = std::filesystem;

std::string Scratch(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / "lumora_cli_bench";
  fs::create_directories(dir);
  return (dir / name).string();
}

void BM_RenderCommand(benchmark::State& state) {
  const int views = 24;
  const char* format = state.range(0) ? "png" : "bmp";
  const std::string out = Scratch(std::string("render_") + format);
  for (auto _ : state) {
    fs::remove_all(out);
    std::ostringstream sink;
    if (cli::RunBatch({"render", "torus", "--out", out + "/t", "--views", std::to_string(views),
                       "--size", "640x480", "--format", format},
                      sink, sink, false) != 0)
      state.SkipWithError("render failed");
  }
  state.counters["views_per_s"] = benchmark::Counter(
      static_cast<double>(views) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderCommand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

bool PumpBriefly(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return false;
}

// The window's peer: C in the camera view with the torus, the capture handed to
// the project (no file written).
void BM_WindowCapture(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("needs a display (xvfb-run)");
    return;
  }
  EnsureApplication();
  auto doc = std::make_unique<CLumoraDoc>();
  auto view = std::make_unique<CLumoraView>();
  doc->OnPrimitive(33002);
  view->SetDocument(doc.get());
  view->resize(640, 480);
  view->show();
  if (!PumpBriefly([&] { return view->HasContext(); }) || !WaitUntilIdle(*view, 60000)) {
    state.SkipWithError("no view");
    return;
  }
  for (auto _ : state) {
    view->CaptureCurrent();
    PumpBriefly([&] { return !view->IsCapturePending(); });
    state.PauseTiming();
    if (doc->GetImageCount() != 1) state.SkipWithError("capture lost");
    doc->RemoveImage(0);
    WaitUntilIdle(*view, 60000);
    state.ResumeTiming();
  }
  state.counters["captures_per_s"] =
      benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WindowCapture)->Unit(benchmark::kMillisecond)->UseRealTime();

const std::string& MillionPointCloud() {
  static const std::string path = [] {
    const std::string p = Scratch("cloud_1m.ply");
    std::ofstream out(p, std::ios::binary);
    out << "ply\nformat binary_little_endian 1.0\nelement vertex 1000000\nproperty float x\n"
           "property float y\nproperty float z\nend_header\n";
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-3.0f, 3.0f);
    for (int i = 0; i < 3000000; ++i) {
      const float v = u(rng);
      out.write(reinterpret_cast<const char*>(&v), 4);
    }
    return p;
  }();
  return path;
}

void BM_LoadCloudOurs(benchmark::State& state) {
  const std::string& path = MillionPointCloud();
  for (auto _ : state) {
    std::string error;
    auto cloud = ImportPointCloud(path, error);
    if (!cloud || cloud->GetVertexCount() != 1000000) state.SkipWithError(error.c_str());
  }
}
BENCHMARK(BM_LoadCloudOurs)->Unit(benchmark::kMillisecond);

void BM_LoadCloudAssimp(benchmark::State& state) {
  const std::string& path = MillionPointCloud();
  for (auto _ : state) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    if (!scene || scene->mNumMeshes == 0 || scene->mMeshes[0]->mNumVertices != 1000000)
      state.SkipWithError("Assimp did not read the cloud");
    benchmark::DoNotOptimize(scene);
  }
}
BENCHMARK(BM_LoadCloudAssimp)->Unit(benchmark::kMillisecond);

// A closed sphere of radius 3 with 2 n (n - 1) triangles (n = 224: 99,904), and a
// million points around it.
struct DiffInput {
  std::unique_ptr<C3DModel> mesh;
  std::vector<double> points;
};

const DiffInput& Diff() {
  static const DiffInput input = [] {
    const int n = 224;
    std::vector<double> v;
    std::vector<int32_t> t;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        const double theta = M_PI * i / (n - 1), phi = 2 * M_PI * j / n;
        v.insert(v.end(), {3 * std::sin(theta) * std::cos(phi), 3 * std::cos(theta),
                           3 * std::sin(theta) * std::sin(phi)});
      }
    for (int i = 0; i + 1 < n; ++i)
      for (int j = 0; j < n; ++j) {
        const int a = i * n + j, b = i * n + (j + 1) % n, c = a + n, d = b + n;
        t.insert(t.end(), {a, c, b, b, c, d});
      }
    DiffInput in;
    in.mesh = MakeModel(std::move(v), std::move(t));
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-4, 4);
    in.points.resize(3000000);
    for (double& p : in.points) p = u(rng);
    return in;
  }();
  return input;
}

void BM_DiffBatch(benchmark::State& state) {
  const DiffInput& in = Diff();
  std::vector<double> d(in.points.size() / 3);
  in.mesh->DistanceTo(0, 0, 0);  // the hierarchy is built outside the timing
  for (auto _ : state) {
    in.mesh->DistancesTo(in.points.data(), d.size(), d.data());
    benchmark::DoNotOptimize(d.data());
  }
  state.counters["triangles"] = in.mesh->GetTriangleCount();
}
BENCHMARK(BM_DiffBatch)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_DiffPointByPoint(benchmark::State& state) {
  const DiffInput& in = Diff();
  in.mesh->DistanceTo(0, 0, 0);
  for (auto _ : state) {
    double sum = 0;
    for (size_t i = 0; i < in.points.size(); i += 3)
      sum += std::abs(in.mesh->DistanceTo(in.points[i], in.points[i + 1], in.points[i + 2]));
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_DiffPointByPoint)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

}  // namespace lumora
