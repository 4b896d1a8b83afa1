// The camera view on the software renderer: frames per second while navigating
// a 1,000,000-triangle model (the scene display list is replayed every frame),
// and captures per second at two viewport sizes. Each figure has its peer: the
// same SceneRenderer drawing the same frame in an off-screen context on the
// benchmark's own thread, with no window, no rendering thread and no hand-off;
// the ratio is what the view's machinery costs.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/view3d_bench

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "project/project_document.h"
#include "scene/primitives.h"
#include "scene/scene_object.h"
#include "scene/scene_snapshot.h"
#include "view3d/camera_view.h"
#include "view3d/label_font_qt.h"
#include "view3d/offscreen_context.h"
#include "view3d/scene_renderer.h"
#include "view3d/view_test_support.h"

namespace lumora {

namespace {

// Polls more often than the tests' PumpUntil: a capture takes about a millisecond.
bool PumpBriefly(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return false;
}

// A closed sphere of radius 3 as an n x n grid: 2 n (n - 1) triangles.
class GridSphere : public C3DObject {
 public:
  explicit GridSphere(int n) {
    AllocateMesh(n * n, 2 * n * (n - 1));
    for (int i = 0; i < n; ++i) {
      const double theta = M_PI * i / (n - 1);
      for (int j = 0; j < n; ++j) {
        const double phi = 2 * M_PI * j / n;
        const double x = std::sin(theta) * std::cos(phi), y = std::cos(theta),
                     z = std::sin(theta) * std::sin(phi);
        SetVertex(i * n + j, 3 * x, 3 * y, 3 * z);
        SetNormal(i * n + j, x, y, z);
      }
    }
    int t = 0;
    for (int i = 0; i + 1 < n; ++i)
      for (int j = 0; j < n; ++j) {
        const int a = i * n + j, b = i * n + (j + 1) % n, c = a + n, d = b + n;
        SetTriangle(t++, a, b, c);
        SetTriangle(t++, b, d, c);
      }
  }
};

struct Setup {
  std::unique_ptr<CLumoraDoc> doc = std::make_unique<CLumoraDoc>();
  std::unique_ptr<CLumoraView> view = std::make_unique<CLumoraView>();

  bool Show(int width, int height) {
    view->SetDocument(doc.get());
    view->resize(width, height);
    view->show();
    return PumpBriefly([&] { return view->HasContext(); }) && WaitUntilIdle(*view, 60000) &&
           view->GetViewportWidth() == width && view->GetViewportHeight() == height;
  }
};

void BM_NavigateMillionTriangles(benchmark::State& state) {
  EnsureApplication();
  Setup s;
  s.doc->SetModel(std::make_unique<GridSphere>(708));  // 1,000,512 triangles
  if (!s.Show(state.range(0), state.range(1))) {
    state.SkipWithError("no view");
    return;
  }
  s.doc->RefreshViews();
  s.view->Invalidate();
  WaitUntilIdle(*s.view, 60000);  // records the display list
  for (auto _ : state) {
    s.view->Rotate(0.01, 0.004);
    s.view->Invalidate();
    WaitUntilIdle(*s.view, 60000);
  }
  state.counters["fps"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
  state.counters["triangles"] = s.doc->GetModel()->GetTriangleCount();
}
BENCHMARK(BM_NavigateMillionTriangles)
    ->Args({640, 480})
    ->Args({1024, 768})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(5.0);

// The peers: a renderer in an off-screen context of the given size, drawing the
// camera view's frame (axes and statistics on) of a one-object scene.
struct BareRenderer {
  BareRenderer(int width, int height, std::unique_ptr<C3DObject> model)
      : gl(width, height), renderer(&GetLabelFont()) {
    if (!gl.Ready()) return;
    renderer.Initialise();
    auto scene = std::make_shared<SceneSnapshot>();
    scene->model = std::move(model);
    inputs.width = width;
    inputs.height = height;
    inputs.aspect = static_cast<float>(width) / height;
    inputs.showAxis = true;
    inputs.scene = std::move(scene);
  }
  ~BareRenderer() {
    if (gl.Ready()) renderer.Release();
  }
  // Turns the camera as the navigation benchmark does, then draws.
  void Frame() {
    view3d::SetRotationBlock(inputs.modelview, view3d::RotatedBlock(inputs.modelview, 0.01, 0.004));
    renderer.Render(inputs);
  }

  OffscreenContext gl;
  SceneRenderer renderer;
  FrameInputs inputs;
};

void BM_RendererFrameMillionTriangles(benchmark::State& state) {
  EnsureApplication();  // the label font comes from Qt
  BareRenderer r(state.range(0), state.range(1), std::make_unique<GridSphere>(708));
  if (!r.gl.Ready()) {
    state.SkipWithError("no off-screen context");
    return;
  }
  r.Frame();  // records the display list
  glFinish();
  for (auto _ : state) {
    r.Frame();
    glFinish();
  }
  state.counters["fps"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RendererFrameMillionTriangles)
    ->Args({640, 480})
    ->Args({1024, 768})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(5.0);

void BM_Capture(benchmark::State& state) {
  EnsureApplication();
  Setup s;
  s.doc->OnPrimitive(33001);
  if (!s.Show(state.range(0), state.range(1))) {
    state.SkipWithError("no view");
    return;
  }
  for (auto _ : state) {
    s.view->CaptureCurrent();
    PumpBriefly([&] { return !s.view->IsCapturePending(); });
    state.PauseTiming();
    if (s.doc->GetImageCount() != 1) state.SkipWithError("capture lost");
    s.doc->RemoveImage(0);
    WaitUntilIdle(*s.view, 60000);
    state.ResumeTiming();
  }
  state.counters["captures_per_s"] =
      benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Capture)
    ->Args({640, 480})
    ->Args({1024, 768})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_RendererCapture(benchmark::State& state) {
  EnsureApplication();
  BareRenderer r(state.range(0), state.range(1), PrimitiveTable[0].sceneClass->CreateObject());
  if (!r.gl.Ready()) {
    state.SkipWithError("no off-screen context");
    return;
  }
  for (auto _ : state) {
    r.renderer.Render(r.inputs);
    CapturedFrame frame;
    if (!r.renderer.ReadBackCapture(frame)) state.SkipWithError("capture lost");
    benchmark::DoNotOptimize(frame.image.GetBits());
  }
  state.counters["captures_per_s"] =
      benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RendererCapture)
    ->Args({640, 480})
    ->Args({1024, 768})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

}  // namespace lumora
