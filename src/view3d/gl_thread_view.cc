/*
 * Hosts an OpenGL view whose drawing runs on a dedicated thread, while navigation, sizing and
 * camera storage stay on the UI thread. UI-side handlers change the camera fields and call
 * Invalidate, which coalesces repaints into one render request. PostThreadMessage publishes a
 * fresh FrameInputs snapshot before queuing each set-up or render request. The rendering thread
 * owns the GL context and the SceneRenderer. It takes the newest snapshot for each step, and sends
 * results and failures back through PostToView. JoinThread and the RequestQueue keep the order of
 * requests and tear-down.
 */
#include "view3d/gl_thread_view.h"

#include <GL/gl.h>

#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <chrono>
#include <exception>
#include <string>

#include "base/archive.h"
#include "base/messages.h"
#include "view3d/label_font_qt.h"
#include "view3d/scene_renderer.h"

namespace lumora {

namespace {

constexpr char kFrameFailed[] = "The 3D view could not draw a frame (%s).";

// The base view's picture: the test cube, unlit.
class TestCubeHooks : public RenderHooks {
 public:
  // Lighting is turned off first so the cube is drawn unlit whatever state the scene left behind.
  void AfterScene(const FrameInputs&) override {
    glDisable(GL_LIGHTING);
    DrawTestCube();
  }
};

}  // namespace

// The native window the rendering thread draws on. Its input arrives on the UI
// thread and goes straight to the view's handlers.
class GLSurfaceWindow : public QWindow {
 public:
  // The fixed-function calls used by the hooks (such as glDisable(GL_LIGHTING)) need a
  // compatibility-profile context, hence the 2.1 compatibility request; the rendering thread's
  // context copies this format through requestedFormat().
  explicit GLSurfaceWindow(CGLThreadView* view) : m_view(view) {
    setSurfaceType(QSurface::OpenGLSurface);
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setVersion(2, 1);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(0);
    format.setDepthBufferSize(32);
    format.setStencilBufferSize(0);
    setFormat(format);
  }

 protected:
  // An uncovered window gets a coalesced repaint; the hide half of the event is ignored.
  void exposeEvent(QExposeEvent*) override {
    if (isExposed()) m_view->Invalidate();
  }
  void mousePressEvent(QMouseEvent* e) override {
    const QPoint p = e->position().toPoint();
    if (e->button() == Qt::LeftButton) m_view->OnLButtonDown(p.x(), p.y());
    if (e->button() == Qt::RightButton) m_view->OnRButtonDown(p.x(), p.y());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    const QPoint p = e->position().toPoint();
    if (e->button() == Qt::LeftButton) m_view->OnLButtonUp(p.x(), p.y());
    if (e->button() == Qt::RightButton) m_view->OnRButtonUp(p.x(), p.y());
  }
  // Buttons are read from the held set rather than the event's button, so a drag carries every
  // pressed button and the shift state.
  void mouseMoveEvent(QMouseEvent* e) override {
    const QPoint p = e->position().toPoint();
    MouseFlags flags;
    flags.left = e->buttons() & Qt::LeftButton;
    flags.right = e->buttons() & Qt::RightButton;
    flags.shift = e->modifiers() & Qt::ShiftModifier;
    m_view->OnMouseMove(p.x(), p.y(), flags);
  }
  void wheelEvent(QWheelEvent* e) override { m_view->OnMouseWheel(e->angleDelta().y()); }
  void keyPressEvent(QKeyEvent* e) override { m_view->OnKeyDown(e->key(), e->modifiers()); }

 private:
  CGLThreadView* m_view;
};

// m_inputs starts as a default FrameInputs so TakeFrameInputs never returns null, even before the
// first publish.
CGLThreadView::CGLThreadView(QWidget* parent)
    : QWidget(parent),
      m_inputs(std::make_shared<FrameInputs>()),
      m_renderer(
          std::make_unique<SceneRenderer>(&GetLabelFont(), std::make_shared<TestCubeHooks>())) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::StrongFocus);
  auto* window = new GLSurfaceWindow(this);
  m_surface = window;
  // The container takes ownership of the native window; making it the focus proxy lets key presses
  // reach the window's keyPressEvent.
  QWidget* container = QWidget::createWindowContainer(window, this);
  container->setFocusPolicy(Qt::StrongFocus);
  setFocusProxy(container);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(container);
  resize(m_width, m_height);
}

CGLThreadView::~CGLThreadView() { StopThread(); }

// Runs on every show but starts at most one thread, and never after StopThread; a thread that
// ended by itself may be started again by a later show.
void CGLThreadView::OnInitialUpdate() {
  if (IsThreadRunning() || m_stopped) return;
  // The native window must exist before the thread starts, because the context is made current on
  // it there.
  m_surface->create();
  // A zero height yields aspect 1 instead of a division by zero.
  m_aspect = height() > 0 ? static_cast<float>(width()) / height() : 1.0f;
  // Published before the thread exists so its first TakeFrameInputs already sees this aspect.
  PublishFrameInputs();
  m_hThread = std::thread([this] { RenderThreadProc(); });
  m_dwThreadId = m_hThread.get_id();
  // Thread priorities above normal need privileges on this platform; the thread
  // keeps the default scheduling.
}

void CGLThreadView::StopThread() {
  // Set before joining so a show arriving during or after destruction does not start a new thread.
  m_stopped = true;
  JoinThread(true);
}

void CGLThreadView::JoinThread(bool postQuit) {
  if (!m_hThread.joinable()) return;
  if (postQuit) PostThreadMessage(WM_GLTHREAD_QUIT);
  // A thread cannot be killed safely while it may be inside the GL driver, and it
  // still uses this view's renderer and queue: rather than free what it uses
  // after a grace period, wait for it.
  m_hThread.join();
  m_hThread = std::thread();
  m_dwThreadId = std::thread::id();
  // Leftover requests are dropped so a thread started later begins with an empty queue.
  m_requests.Clear();
}

bool CGLThreadView::SetRenderHooks(std::shared_ptr<RenderHooks> hooks) {
  // The renderer belongs to the rendering thread once it runs, so hooks can only be swapped before
  // that.
  if (IsThreadRunning()) return false;
  m_renderer->SetHooks(std::move(hooks));
  return true;
}

bool CGLThreadView::PostThreadMessage(int message) {
  if (!m_hThread.joinable()) return false;
  // Publishing before queuing guarantees the thread, when it handles this request, reads inputs at
  // least as new as the camera at posting time.
  if (message == WM_GLTHREAD_SETUP || message == WM_GLTHREAD_RENDER) PublishFrameInputs();
  m_requests.Post(message);
  return true;
}

void CGLThreadView::FillFrameInputs(FrameInputs& inputs) const {
  inputs.width = m_width;
  inputs.height = m_height;
  inputs.fovy = m_fovy;
  inputs.aspect = m_aspect;
  inputs.zNear = m_zNear;
  inputs.zFar = m_zFar;
  inputs.modelview = m_modelview;
}

void CGLThreadView::PublishFrameInputs() {
  auto inputs = std::make_shared<FrameInputs>();
  FillFrameInputs(*inputs);
  std::shared_ptr<const FrameInputs> old;
  std::lock_guard lock(m_inputsMutex);
  // The old inputs may hold the last reference to a scene: let it go after the
  // lock (the destructor of `old` runs after the guard's).
  old = std::move(m_inputs);
  m_inputs = std::move(inputs);
}

// Returns the shared snapshot, not a copy: publishers replace the pointer and never modify a
// published object.
std::shared_ptr<const FrameInputs> CGLThreadView::TakeFrameInputs() {
  std::lock_guard lock(m_inputsMutex);
  return m_inputs;
}

void CGLThreadView::OnFrameCaptured(uint64_t, std::shared_ptr<CapturedFrame>) {}

void CGLThreadView::PostToView(std::function<void()> fn) {
  bool notify;
  {
    std::lock_guard lock(m_toViewMutex);
    // Example: three posts before the UI thread drains give one queued RunPostedToView, which runs
    // all three.
    notify = m_toView.empty();
    m_toView.push_back(std::move(fn));
  }
  // One notification per batch: the first queued item asks the UI thread to drain.
  if (notify) QMetaObject::invokeMethod(this, "RunPostedToView", Qt::QueuedConnection);
}

void CGLThreadView::RunPostedToView() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(m_toViewMutex);
    // Swapping under the lock and running outside it lets a queued function call PostToView again
    // without deadlocking.
    batch.swap(m_toView);
  }
  for (const auto& fn : batch) fn();
}

void CGLThreadView::RenderThreadProc() {
  // A failed context still falls through: SetupProjection and every later step check m_context, so
  // requests keep being consumed and quit still ends the loop.
  if (CreateGLContext()) RunGuarded([this] { m_renderer->Initialise(); });
  SetupProjection();
  PostToView([this] {
    Invalidate();
    UpdateView();
  });
  for (;;) {
    int message = 0;
    // When Take reports false the thread ends on its own, so the UI thread is asked to join it
    // without posting quit.
    if (!m_requests.Take(message)) {
      DestroyGLContext();
      PostToView([this] { OnThreadFailed(); });
      return;
    }
    if (message == WM_GLTHREAD_QUIT) {
      // Done is reported before leaving so the handled count covers the quit too.
      m_requests.Done();
      break;
    }
    if (message == WM_GLTHREAD_SETUP) SetupProjection();
    if (message == WM_GLTHREAD_RENDER) RenderFrame();
    m_requests.Done();
  }
  DestroyGLContext();
}

void CGLThreadView::OnThreadFailed() {
  // The thread has ended (or is ending) by itself: wait for it without asking.
  JoinThread(false);
}

bool CGLThreadView::RunGuarded(const std::function<void()>& step) {
  std::string what;
  try {
    step();
    return true;
  } catch (const std::exception& e) {
    // The text is copied out so the posted lambda owns its own string after this frame's exception
    // is gone.
    what = e.what();
  } catch (...) {
    what = "unknown exception";
  }
  // Put the GL state right for the next frame, and report a run of failing
  // frames once.
  if (m_context) m_renderer->AbandonFrame();
  // The flag is cleared only by a frame that draws successfully, so a run of failures produces one
  // message.
  if (!m_failureReported) {
    m_failureReported = true;
    PostToView([what] { ShowMessageF(kFrameFailed, what.c_str()); });
  }
  return false;
}

// ---------------------------------------------------------------- camera

void CGLThreadView::SetProjection(double fovy, double zNear, double zFar) {
  // fovy is always taken; near and far change only as a valid pair. Example: (30, 5, 2) keeps the
  // previous 1 and 100 because 5 is not below 2.
  m_fovy = static_cast<float>(fovy);
  if (zNear > 0 && zNear < zFar) {
    m_zNear = static_cast<float>(zNear);
    m_zFar = static_cast<float>(zFar);
  }
  PostThreadMessage(WM_GLTHREAD_SETUP);
  Invalidate();
}

void CGLThreadView::SetViewportSize(int width, int height) {
  if (width <= 0 || height <= 0) return;
  // Emitting only when a receiver is connected lets the frame size itself; otherwise the window is
  // resized here. Example: a 640 x 480 view asked for 800 x 600 grows its window by 160 x 120.
  if (isSignalConnected(QMetaMethod::fromSignal(&CGLThreadView::ViewportSizeRequested))) {
    emit ViewportSizeRequested(width, height);
    return;
  }
  QWidget* frame = window();
  const int dw = width - this->width();
  const int dh = height - this->height();
  // The window is brought back to normal state so the resize applies to its normal geometry.
  if (frame->isMinimized() || frame->isMaximized()) frame->showNormal();
  frame->resize(frame->width() + dw, frame->height() + dh);
}

void CGLThreadView::ResetView() { m_modelview = view3d::IdentityMatrix(); }

void CGLThreadView::Roll(double t) {
  // The zero cases return early so a no-op leaves the matrix bit-for-bit unchanged.
  if (t == 0.0) return;
  view3d::SetRotationBlock(m_modelview, view3d::RolledBlock(m_modelview, t));
}

void CGLThreadView::Rotate(double a, double b) {
  if (a == 0.0 && b == 0.0) return;
  view3d::SetRotationBlock(m_modelview, view3d::RotatedBlock(m_modelview, a, b));
}

void CGLThreadView::Translate(double dx, double dy, double dz) {
  // Only the translation entries change; the rotation block stays as it is.
  m_modelview[12] += dx;
  m_modelview[13] += dy;
  m_modelview[14] += dz;
}

void CGLThreadView::LookAt(double ex, double ey, double ez, double cx, double cy, double cz,
                           double ux, double uy, double uz) {
  m_modelview = view3d::LookAtMatrix(ex, ey, ez, cx, cy, cz, ux, uy, uz);
}

// ---------------------------------------------------------------- window messages

void CGLThreadView::Invalidate() {
  // Any number of calls before the paint queue one invocation. The lambda rechecks the flag
  // because UpdateView or paintEvent may already have painted and cleared it.
  if (m_paintPending) return;
  m_paintPending = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (m_paintPending) OnPaint();
      },
      Qt::QueuedConnection);
}

void CGLThreadView::UpdateView() {
  if (m_paintPending) OnPaint();
}

void CGLThreadView::OnPaint() {
  // Cleared before posting so an Invalidate raised while the request is queued schedules a new
  // paint.
  m_paintPending = false;
  PostThreadMessage(WM_GLTHREAD_RENDER);
}

void CGLThreadView::paintEvent(QPaintEvent*) { OnPaint(); }

void CGLThreadView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  OnSize(width(), height());
}

void CGLThreadView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  OnInitialUpdate();
}

void CGLThreadView::keyPressEvent(QKeyEvent* event) { OnKeyDown(event->key(), event->modifiers()); }

void CGLThreadView::OnSize(int cx, int cy) {
  m_width = cx;
  m_height = cy;
  // A zero height keeps the previous aspect, but width and height are still stored and published.
  if (cy > 0) m_aspect = static_cast<float>(cx) / cy;
  PostThreadMessage(WM_GLTHREAD_SETUP);
  Invalidate();
}

void CGLThreadView::OnLButtonDown(int x, int y) {
  m_lastPoint[0] = x;
  m_lastPoint[1] = y;
}

void CGLThreadView::OnRButtonDown(int x, int y) {
  m_lastPoint[0] = x;
  m_lastPoint[1] = y;
}

// Qt grabs the mouse for the pressed button by itself; releasing needs nothing.
void CGLThreadView::OnLButtonUp(int, int) {}
void CGLThreadView::OnRButtonUp(int, int) {}

void CGLThreadView::OnMouseMove(int x, int y, MouseFlags flags) {
  if (!flags.left && !flags.right) return;
  // Zero sizes count as 1 so the divisions below stay finite.
  const double w = m_width > 0 ? m_width : 1;
  const double h = m_height > 0 ? m_height : 1;
  const int x0 = m_lastPoint[0], y0 = m_lastPoint[1];
  m_lastPoint[0] = x;
  m_lastPoint[1] = y;
  // Example at 640 x 480: a left drag from x 0 to 640 gives Rotate(2, 0); a right drag from y 480
  // to 0 gives Translate(0, 1, 0); shift+right from y 0 to 240 gives Translate(0, 0, -0.5).
  if (flags.shift && flags.left) {
    Roll(2.0 * (x0 - x) / w);
  } else if (flags.shift && flags.right) {
    Translate(0, 0, (y0 - y) / h);
  } else if (flags.left) {
    Rotate(2.0 * (x - x0) / w, 2.0 * (y0 - y) / h);
  } else {
    Translate((x - x0) / w, (y0 - y) / h, 0);
  }
  Invalidate();
}

void CGLThreadView::OnMouseWheel(int delta) {
  // Each 120 units of wheel delta, one notch, moves 1.0 along z; backward notches move the other
  // way.
  Translate(0, 0, delta / 120.0);
  Invalidate();
}

namespace {
// A key on the main block, or its twin on the numeric keypad.
bool IsKey(int key, Qt::KeyboardModifiers mods, int main, int keypad) {
  // A keypad twin counts only with KeypadModifier, so the main-block digit 8 does not navigate.
  return key == main || (key == keypad && (mods & Qt::KeypadModifier));
}
}  // namespace

void CGLThreadView::OnKeyDown(int key, Qt::KeyboardModifiers mods) {
  const double s = m_step;
  if (IsKey(key, mods, Qt::Key_Up, Qt::Key_8)) {
    Rotate(0, s);
  } else if (IsKey(key, mods, Qt::Key_Down, Qt::Key_2)) {
    Rotate(0, -s);
  } else if (IsKey(key, mods, Qt::Key_Left, Qt::Key_4)) {
    Rotate(-s, 0);
  } else if (IsKey(key, mods, Qt::Key_Right, Qt::Key_6)) {
    Rotate(s, 0);
  } else if (IsKey(key, mods, Qt::Key_Home, Qt::Key_7)) {
    Roll(s);
  } else if (IsKey(key, mods, Qt::Key_PageUp, Qt::Key_9)) {
    Roll(-s);
  } else if (IsKey(key, mods, Qt::Key_End, Qt::Key_1)) {
    Translate(-s, 0, 0);
  } else if (IsKey(key, mods, Qt::Key_PageDown, Qt::Key_3)) {
    Translate(s, 0, 0);
  } else if (key == Qt::Key_Plus && (mods & Qt::KeypadModifier)) {
    Translate(0, s, 0);
  } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    Translate(0, -s, 0);
  } else if (key == Qt::Key_A) {
    Translate(0, 0, s);
  } else if (key == Qt::Key_Z) {
    Translate(0, 0, -s);
  } else if (key == Qt::Key_Escape) {
    ResetView();
    Translate(0, 0, -view3d::kInitialDistance);
  } else {
    // An unhandled key returns without invalidating, so no frame is requested.
    return;
  }
  Invalidate();
}

bool CGLThreadView::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    view3d::CameraRecord record;
    record.fovy = m_fovy;
    record.zNear = m_zNear;
    record.zFar = m_zFar;
    record.width = m_width;
    record.height = m_height;
    record.modelview = m_modelview;
    return view3d::WriteCameraRecord(ar, record);
  }
  view3d::CameraRecord record;
  // A failed read returns before any member changes, so a damaged record leaves the camera as it
  // was.
  if (!view3d::ReadCameraRecord(ar, record)) return false;
  m_fovy = record.fovy;
  m_zNear = record.zNear;
  m_zFar = record.zFar;
  m_width = record.width;
  m_height = record.height;
  m_modelview = record.modelview;
  // Reloaded size and camera are pushed out: the window is resized, a set-up request carries the
  // new projection, and the paint runs at once.
  SetViewportSize(m_width, m_height);
  PostThreadMessage(WM_GLTHREAD_SETUP);
  Invalidate();
  UpdateView();
  return true;
}

int CGLThreadView::ComponentFromIndex(int i, int bits, int shift) const {
  static const int k1[] = {0, 255};
  static const int k2[] = {0, 85, 170, 255};
  static const int k3[] = {0, 36, 73, 109, 146, 182, 219, 255};
  // A shift outside 0..30 reads the first entry. Example: i 0x80, bits 2, shift 6 gives v 2, the
  // third entry of the four-entry table; bit counts other than 1 to 3 give 0.
  const int v = (shift >= 0 && shift < 31) ? i >> shift : 0;
  switch (bits) {
    case 1:
      return k1[v & 1];
    case 2:
      return k2[v & 3];
    case 3:
      return k3[v & 7];
    default:
      return 0;
  }
}

// ---------------------------------------------------------------- rendering thread

bool CGLThreadView::SetupPixelFormat() {
  auto context = std::make_unique<QOpenGLContext>();
  context->setFormat(m_surface->requestedFormat());
  if (!context->create()) {
    PostToView([] { ShowMessage("ChoosePixelFormat failed!"); });
    return false;
  }
  // Creation and makeCurrent fail separately, each with its own message; on failure the context is
  // destroyed and m_context stays empty.
  if (!context->makeCurrent(m_surface)) {
    PostToView([] { ShowMessage("SetPixelFormat failed!"); });
    return false;
  }
  m_context = std::move(context);
  return true;
}

// Direct-colour formats only: there is no palette to realise.
void CGLThreadView::SetupPalette() {}

bool CGLThreadView::CreateGLContext() {
  if (!SetupPixelFormat()) return false;
  SetupPalette();
  // Set once the context is current; the test helpers watch it to know the thread is ready.
  m_hasContext = true;
  glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
  glClearDepth(1.0);
  // One cleared frame is swapped at once so the window shows a blank picture before the first
  // render request.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glFlush();
  m_context->swapBuffers(m_surface);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return true;
}

void CGLThreadView::DestroyGLContext() {
  // Returns early when no context was ever made, as after a failed CreateGLContext.
  if (!m_context) return;
  // The renderer's display lists and textures go with the context they were made in.
  RunGuarded([this] { m_renderer->Release(); });
  // Release runs while the context is still current, since its GL objects can only be freed there.
  m_context->doneCurrent();
  m_context.reset();
  m_hasContext = false;
}

void CGLThreadView::SetupProjection() {
  if (!m_context) return;
  const std::shared_ptr<const FrameInputs> inputs = TakeFrameInputs();
  RunGuarded([&] { m_renderer->SetupProjection(*inputs); });
}

void CGLThreadView::RenderFrame() {
  const std::shared_ptr<const FrameInputs> inputs = TakeFrameInputs();
  // Only a request made before this frame began is answered by it, and only once.
  const uint64_t captureSerial = inputs->captureSerial;
  // Example: with m_captureServed 3, a snapshot with serial 5 captures and records 5; a later
  // frame on the same snapshot sees 5 and does not capture again.
  const bool capture = captureSerial > m_captureServed;
  if (capture) m_captureServed = captureSerial;
  std::shared_ptr<CapturedFrame> captured;
  const bool drawn = m_context && RunGuarded([&] {
                       m_renderer->Render(*inputs);
                       if (capture) {
                         // Read the back buffer before the swap: its content after a swap is
                         // undefined.
                         auto frame = std::make_shared<CapturedFrame>();
                         if (m_renderer->ReadBackCapture(*frame)) captured = std::move(frame);
                       }
                     });
  // A frame that failed (or a view without a context) still answers its capture,
  // with nothing, so the view does not wait for it forever.
  if (capture)
    PostToView([this, captureSerial, captured] { OnFrameCaptured(captureSerial, captured); });
  if (!drawn) return;  // the last good picture stays on the screen
  // Success re-arms the failure report, and the buffer is swapped only for a frame that drew
  // fully.
  m_failureReported = false;
  m_context->swapBuffers(m_surface);
}

}  // namespace lumora
