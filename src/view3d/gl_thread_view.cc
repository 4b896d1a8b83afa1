#include "view3d/gl_thread_view.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <chrono>
#include <system_error>

#include "base/archive.h"
#include "base/messages.h"

namespace lumora {

// The native window the rendering thread draws on. Its input arrives on the UI
// thread and goes straight to the view's handlers.
class GLSurfaceWindow : public QWindow {
 public:
  explicit GLSurfaceWindow(CGLThreadView* view) : view_(view) {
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
  void exposeEvent(QExposeEvent*) override {
    if (isExposed()) view_->Invalidate();
  }
  void mousePressEvent(QMouseEvent* e) override {
    const QPoint p = e->position().toPoint();
    if (e->button() == Qt::LeftButton) view_->OnLButtonDown(p.x(), p.y());
    if (e->button() == Qt::RightButton) view_->OnRButtonDown(p.x(), p.y());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    const QPoint p = e->position().toPoint();
    if (e->button() == Qt::LeftButton) view_->OnLButtonUp(p.x(), p.y());
    if (e->button() == Qt::RightButton) view_->OnRButtonUp(p.x(), p.y());
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    const QPoint p = e->position().toPoint();
    MouseFlags flags;
    flags.left = e->buttons() & Qt::LeftButton;
    flags.right = e->buttons() & Qt::RightButton;
    flags.shift = e->modifiers() & Qt::ShiftModifier;
    view_->OnMouseMove(p.x(), p.y(), flags);
  }
  void wheelEvent(QWheelEvent* e) override { view_->OnMouseWheel(e->angleDelta().y()); }
  void keyPressEvent(QKeyEvent* e) override { view_->OnKeyDown(e->key(), e->modifiers()); }

 private:
  CGLThreadView* view_;
};

CGLThreadView::CGLThreadView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::StrongFocus);
  auto* window = new GLSurfaceWindow(this);
  m_surface = window;
  QWidget* container = QWidget::createWindowContainer(window, this);
  container->setFocusPolicy(Qt::StrongFocus);
  setFocusProxy(container);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(container);
  resize(m_width, m_height);
}

CGLThreadView::~CGLThreadView() { StopThread(); }

void CGLThreadView::OnInitialUpdate() {
  if (IsThreadRunning() || m_stopped) return;
  m_surface->create();
  {
    std::lock_guard lock(m_lock);
    m_aspect = height() > 0 ? static_cast<float>(width()) / height() : 1.0f;
  }
  m_threadEnded = false;
  m_hThread = std::thread([this] { RenderThreadProc(); });
  m_dwThreadId = m_hThread.get_id();
  // Thread priorities above normal need privileges on this platform; the thread
  // keeps the default scheduling.
}

void CGLThreadView::StopThread() {
  m_stopped = true;
  JoinThread(true);
}

void CGLThreadView::JoinThread(bool postQuit) {
  if (!m_hThread.joinable()) return;
  if (postQuit) PostThreadMessage(WM_GLTHREAD_QUIT);
  {
    std::unique_lock lock(m_queueMutex);
    m_queueCv.wait_for(lock, std::chrono::milliseconds(10000),
                       [this] { return m_threadEnded.load(); });
  }
  // A thread cannot be killed safely while it may hold the lock or be inside the
  // GL driver, and it still points at this view: after the grace period we keep
  // waiting rather than free what it uses.
  m_hThread.join();
  m_hThread = std::thread();
  m_dwThreadId = std::thread::id();
  std::lock_guard lock(m_queueMutex);
  m_queue.clear();
}

bool CGLThreadView::PostThreadMessage(int message) {
  if (!m_hThread.joinable()) return false;
  {
    std::lock_guard lock(m_queueMutex);
    m_queue.push_back(message);
    ++m_requestsPosted;
  }
  m_queueCv.notify_all();
  return true;
}

void CGLThreadView::PostToView(std::function<void()> fn) {
  QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void CGLThreadView::RenderThreadProc() {
  CreateGLContext();
  InitScene();
  SetupProjection();
  PostToView([this] {
    Invalidate();
    UpdateView();
  });
  for (;;) {
    int message = 0;
    {
      std::unique_lock lock(m_queueMutex);
      try {
        m_queueCv.wait(lock, [this] { return !m_queue.empty(); });
      } catch (const std::system_error&) {
        lock.unlock();
        DestroyGLContext();
        PostToView([this] { OnThreadFailed(); });
        lock.lock();
        m_threadEnded = true;
        m_queueCv.notify_all();
        return;
      }
      message = m_queue.front();
      m_queue.pop_front();
    }
    if (message == WM_GLTHREAD_QUIT) break;
    if (message == WM_GLTHREAD_SETUP) SetupProjection();
    if (message == WM_GLTHREAD_RENDER) RenderFrame();
    ++m_requestsHandled;
  }
  DestroyGLContext();
  std::lock_guard lock(m_queueMutex);
  m_threadEnded = true;
  m_queueCv.notify_all();
}

void CGLThreadView::OnThreadFailed() {
  // The thread has ended (or is ending) by itself: wait for it without asking.
  JoinThread(false);
}

bool CGLThreadView::WaitUntilIdle(int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!m_paintPending && (!IsThreadRunning() || m_requestsHandled == m_requestsPosted)) {
      // One more pass: a report the thread queued just before finishing.
      QCoreApplication::processEvents();
      if (!m_paintPending && (!IsThreadRunning() || m_requestsHandled == m_requestsPosted))
        return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// ---------------------------------------------------------------- camera

void CGLThreadView::SetProjection(double fovy, double zNear, double zFar) {
  {
    std::lock_guard lock(m_lock);
    m_fovy = static_cast<float>(fovy);
    if (zNear > 0 && zNear < zFar) {
      m_zNear = static_cast<float>(zNear);
      m_zFar = static_cast<float>(zFar);
    }
  }
  PostThreadMessage(WM_GLTHREAD_SETUP);
  Invalidate();
}

void CGLThreadView::SetViewportSize(int width, int height) {
  if (width <= 0 || height <= 0) return;
  if (isSignalConnected(QMetaMethod::fromSignal(&CGLThreadView::ViewportSizeRequested))) {
    emit ViewportSizeRequested(width, height);
    return;
  }
  QWidget* frame = window();
  const int dw = width - this->width();
  const int dh = height - this->height();
  if (frame->isMinimized() || frame->isMaximized()) frame->showNormal();
  frame->resize(frame->width() + dw, frame->height() + dh);
}

void CGLThreadView::ResetView() {
  std::lock_guard lock(m_lock);
  m_modelview = view3d::IdentityMatrix();
}

void CGLThreadView::Roll(double t) {
  if (t == 0.0) return;
  const view3d::RotationBlock block = view3d::RolledBlock(m_modelview, t);
  std::lock_guard lock(m_lock);
  view3d::SetRotationBlock(m_modelview, block);
}

void CGLThreadView::Rotate(double a, double b) {
  if (a == 0.0 && b == 0.0) return;
  const view3d::RotationBlock block = view3d::RotatedBlock(m_modelview, a, b);
  std::lock_guard lock(m_lock);
  view3d::SetRotationBlock(m_modelview, block);
}

void CGLThreadView::Translate(double dx, double dy, double dz) {
  std::lock_guard lock(m_lock);
  m_modelview[12] += dx;
  m_modelview[13] += dy;
  m_modelview[14] += dz;
}

void CGLThreadView::LookAt(double ex, double ey, double ez, double cx, double cy, double cz,
                           double ux, double uy, double uz) {
  const view3d::Mat4 m = view3d::LookAtMatrix(ex, ey, ez, cx, cy, cz, ux, uy, uz);
  std::lock_guard lock(m_lock);
  m_modelview = m;
}

// ---------------------------------------------------------------- window messages

void CGLThreadView::Invalidate() {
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
  {
    std::lock_guard lock(m_lock);
    m_width = cx;
    m_height = cy;
    if (cy > 0) m_aspect = static_cast<float>(cx) / cy;
  }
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
  const double w = m_width > 0 ? m_width : 1;
  const double h = m_height > 0 ? m_height : 1;
  const int x0 = m_lastPoint[0], y0 = m_lastPoint[1];
  m_lastPoint[0] = x;
  m_lastPoint[1] = y;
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
  Translate(0, 0, delta / 120.0);
  Invalidate();
}

namespace {
// A key on the main block, or its twin on the numeric keypad.
bool IsKey(int key, Qt::KeyboardModifiers mods, int main, int keypad) {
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
    return;
  }
  Invalidate();
}

bool CGLThreadView::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    std::lock_guard lock(m_lock);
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
  if (!view3d::ReadCameraRecord(ar, record)) return false;
  {
    std::lock_guard lock(m_lock);
    m_fovy = record.fovy;
    m_zNear = record.zNear;
    m_zFar = record.zFar;
    m_width = record.width;
    m_height = record.height;
    m_modelview = record.modelview;
  }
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
  std::lock_guard lock(m_lock);
  if (!SetupPixelFormat()) return false;
  SetupPalette();
  m_hasContext = true;
  glEnable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glClearDepth(1.0);
  glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glFlush();
  m_context->swapBuffers(m_surface);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return true;
}

void CGLThreadView::InitScene() {}

void CGLThreadView::DestroyGLContext() {
  std::lock_guard lock(m_lock);
  if (!m_context) return;
  m_context->doneCurrent();
  m_context.reset();
  m_hasContext = false;
}

void CGLThreadView::SetupProjection() {
  std::lock_guard lock(m_lock);
  if (!m_context) return;
  glViewport(0, 0, m_width, m_height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(m_fovy, m_aspect, m_zNear, m_zFar);
  glMatrixMode(GL_MODELVIEW);
}

void CGLThreadView::RenderFrame() {
  std::lock_guard lock(m_lock);
  if (!m_context) return;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixd(m_modelview.data());
  RenderScene();
  glFlush();
  m_context->swapBuffers(m_surface);
}

void CGLThreadView::RenderScene() {
  static const double v[8][3] = {{-0.5, -0.5, -0.5}, {0.5, -0.5, -0.5}, {0.5, 0.5, -0.5},
                                 {-0.5, 0.5, -0.5},  {-0.5, -0.5, 0.5}, {0.5, -0.5, 0.5},
                                 {0.5, 0.5, 0.5},    {-0.5, 0.5, 0.5}};
  // Counter-clockwise seen from outside, so culling keeps the faces towards the eye.
  static const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                  {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
  static const int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                   {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  glColor4d(1.0, 0.0, 0.0, 0.3);
  glBegin(GL_QUADS);
  for (const auto& f : faces)
    for (int k : f) glVertex3dv(v[k]);
  glEnd();
  glColor4d(0.0, 0.0, 1.0, 1.0);
  glBegin(GL_LINES);
  for (const auto& e : edges) {
    glVertex3dv(v[e[0]]);
    glVertex3dv(v[e[1]]);
  }
  glEnd();
}

}  // namespace lumora
