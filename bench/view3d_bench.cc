// The camera view on the software renderer: frames per second while navigating
// a 1,000,000-triangle model (the scene display list is replayed every frame),
// and captures at two viewport sizes, of the cube scene and of the million
// triangles. The peers: the same SceneRenderer drawing the same frame in an
// off-screen context on the benchmark's own thread (no window, no rendering
// thread, no hand-off), and a bare Qt program: a window, a thread with its own GL
// context that on request clears, draws one quad (or replays the model's display
// list), reads the pixels back and swaps, and tells the user-interface thread.
// The ratios are what the view's machinery costs. The capture figures' CPU column
// is the whole process's (the rendering threads and Mesa's included), which holds
// on a busy machine where the real time does not.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/view3d_bench

#include <GL/gl.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QOpenGLContext>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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
    ->UseRealTime()
    ->MeasureProcessCPUTime();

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

// Counts the user-interface thread's captures of the million triangles, each until
// the view is idle again (the image is in the document and every frame it caused
// is drawn).
void BM_CaptureMillionTriangles(benchmark::State& state) {
  EnsureApplication();
  Setup s;
  s.doc->SetModel(std::make_unique<GridSphere>(708));
  if (!s.Show(state.range(0), state.range(1))) {
    state.SkipWithError("no view");
    return;
  }
  s.view->Invalidate();
  WaitUntilIdle(*s.view, 60000);  // records the display list
  for (auto _ : state) {
    s.view->CaptureCurrent();
    PumpBriefly([&] { return !s.view->IsCapturePending(); });
    WaitUntilIdle(*s.view, 60000);
    state.PauseTiming();
    if (s.doc->GetImageCount() != 1) state.SkipWithError("capture lost");
    s.doc->RemoveImage(0);
    WaitUntilIdle(*s.view, 60000);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CaptureMillionTriangles)
    ->Args({640, 480})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->MinTime(3.0);

// The bare Qt program: a window shown by the user-interface thread, a thread that
// owns a GL context on it and answers each request with one frame read back.
class BareQtCapture {
 public:
  BareQtCapture(int width, int height, std::unique_ptr<C3DObject> model)
      : m_width(width), m_height(height), m_model(std::move(model)) {
    m_window.setSurfaceType(QSurface::OpenGLSurface);
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setVersion(2, 1);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setDepthBufferSize(32);
    m_window.setFormat(format);
    m_window.resize(width, height);
    m_window.show();
    PumpBriefly([&] { return m_window.isExposed(); });
    m_pixels.resize(static_cast<size_t>((3 * width + 3) / 4 * 4) * height);
    m_thread = std::thread([this] { Run(); });
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_state != State::Starting; });
  }
  ~BareQtCapture() {
    {
      std::lock_guard lock(m_mutex);
      m_quit = true;
    }
    m_changed.notify_all();
    m_thread.join();
  }
  bool Ready() const { return m_state == State::Ready; }

  // One capture, from request to the pixels announced on the user-interface thread.
  bool Capture() {
    m_delivered = false;
    {
      std::lock_guard lock(m_mutex);
      ++m_requests;
    }
    m_changed.notify_all();
    return PumpBriefly([&] { return m_delivered.load(); });
  }

 private:
  enum class State { Starting, Ready, Failed };

  void Run() {
    QOpenGLContext context;
    context.setFormat(m_window.requestedFormat());
    const bool ok = context.create() && context.makeCurrent(&m_window);
    GLuint list = 0;
    if (ok) {
      // The camera view's state for its scene: depth test, back faces culled, lit,
      // blended.
      glEnable(GL_DEPTH_TEST);
      glEnable(GL_CULL_FACE);
      glEnable(GL_LIGHTING);
      glEnable(GL_LIGHT0);
      glEnable(GL_COLOR_MATERIAL);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glClearColor(1, 1, 1, 0);
      if (m_model) {
        list = glGenLists(1);
        glNewList(list, GL_COMPILE);
        m_model->Draw();
        glEndList();
      }
    }
    {
      std::lock_guard lock(m_mutex);
      m_state = ok ? State::Ready : State::Failed;
    }
    m_changed.notify_all();
    if (!ok) return;
    int served = 0;
    for (;;) {
      {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_quit || m_requests > served; });
        if (m_quit) break;
        served = m_requests;
      }
      glViewport(0, 0, m_width, m_height);
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      gluPerspective(45, static_cast<double>(m_width) / m_height, 1, 100);
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      glTranslated(0, 0, -view3d::kInitialDistance);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glColor3d(0.4, 0.3, 0.7);
      if (list) {
        glCallList(list);
      } else {
        glBegin(GL_QUADS);
        glVertex3d(-0.5, -0.5, 0);
        glVertex3d(0.5, -0.5, 0);
        glVertex3d(0.5, 0.5, 0);
        glVertex3d(-0.5, 0.5, 0);
        glEnd();
      }
      glPixelStorei(GL_PACK_ALIGNMENT, 4);
      glReadPixels(0, 0, m_width, m_height, GL_BGR, GL_UNSIGNED_BYTE, m_pixels.data());
      context.swapBuffers(&m_window);
      QMetaObject::invokeMethod(
          qApp, [this] { m_delivered = true; }, Qt::QueuedConnection);
    }
    if (list) glDeleteLists(list, 1);
    context.doneCurrent();
  }

  const int m_width, m_height;
  std::unique_ptr<C3DObject> m_model;
  QWindow m_window;
  std::vector<uint8_t> m_pixels;
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::atomic<State> m_state{State::Starting};
  int m_requests = 0;
  bool m_quit = false;
  std::atomic<bool> m_delivered{false};
};

void BareQtCaptures(benchmark::State& state, std::unique_ptr<C3DObject> model) {
  EnsureApplication();
  BareQtCapture bare(state.range(0), state.range(1), std::move(model));
  if (!bare.Ready()) {
    state.SkipWithError("no GL context");
    return;
  }
  for (auto _ : state) {
    if (!bare.Capture()) state.SkipWithError("capture lost");
  }
}

void BM_BareQtCapture(benchmark::State& state) { BareQtCaptures(state, nullptr); }
BENCHMARK(BM_BareQtCapture)
    ->Args({640, 480})
    ->Args({1024, 768})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

void BM_BareQtCaptureMillionTriangles(benchmark::State& state) {
  BareQtCaptures(state, std::make_unique<GridSphere>(708));
}
BENCHMARK(BM_BareQtCaptureMillionTriangles)
    ->Args({640, 480})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->MinTime(3.0);

}  // namespace

}  // namespace lumora
