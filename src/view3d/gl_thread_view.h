#pragma once

#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "view3d/camera_math.h"

class QOpenGLContext;
class QWindow;

namespace lumora {

class CArchive;

// Requests the UI thread posts to a view's rendering thread, and the reports the
// rendering thread sends back. The numbers are fixed: derived views agree on them.
enum GLThreadMessage : int {
  WM_GLTHREAD_QUIT = 0x464,
  WM_GLTHREAD_FAILED = 0x465,
  WM_GLTHREAD_SETUP = 0x466,
  WM_GLTHREAD_RENDER = 0x467,
  WM_CAPTURE_DONE = 0x468,
};

// Mouse state of a navigation event.
struct MouseFlags {
  bool left = false;
  bool right = false;
  bool shift = false;
};

// A view that renders with OpenGL on a thread of its own. The widget lives on the
// UI thread and hosts a native window; the rendering thread creates, uses and
// destroys the OpenGL context on that window. The UI thread only posts requests
// (quit, set-up, render), handled one by one in posting order; it never makes a GL
// call. m_lock guards the context and the camera fields: the rendering thread holds
// it for a whole frame, the UI thread while it writes camera fields. Only the UI
// thread writes camera fields, so it may read them without the lock.
//
// The view owns the navigation of a virtual camera (mouse, wheel, keys).
// Subclasses that override the rendering operations must call StopThread() in
// their destructor, so that no frame runs on a half-destroyed object.
class CGLThreadView : public QWidget {
  Q_OBJECT

 public:
  explicit CGLThreadView(QWidget* parent = nullptr);
  ~CGLThreadView() override;

  // Starts the rendering thread once the window exists (the framework's initial
  // update); called by the first show, or earlier by a host that wants it.
  void OnInitialUpdate();
  // Posts quit, waits for the thread and forgets it (the window's destruction).
  void StopThread();
  bool IsThreadRunning() const { return m_hThread.joinable(); }

  // Posts a request to the rendering thread; false (and nothing happens) while no
  // thread runs.
  bool PostThreadMessage(int message);

  // Camera operations, in the order of the view's interface.
  virtual void SetProjection(double fovy, double zNear, double zFar);
  // Makes the view width x height pixels by resizing what holds it: a frame that
  // answers ViewportSizeRequested sizes itself around the view; otherwise the
  // view's top-level window grows or shrinks by the difference.
  virtual void SetViewportSize(int width, int height);
  virtual void ResetView();
  virtual void Roll(double t);
  virtual void Rotate(double a, double b);
  virtual void Translate(double dx, double dy, double dz);
  virtual void LookAt(double ex, double ey, double ez, double cx, double cy, double cz, double ux,
                      double uy, double uz);

  // Window messages, as the platform layer delivers them (coordinates in pixels of
  // the view, y downward; keys are Qt key codes).
  void OnSize(int cx, int cy);
  void OnLButtonDown(int x, int y);
  virtual void OnRButtonDown(int x, int y);
  void OnMouseMove(int x, int y, MouseFlags flags);
  void OnMouseWheel(int delta);
  virtual void OnKeyDown(int key, Qt::KeyboardModifiers modifiers);
  virtual void OnRButtonUp(int x, int y);
  void OnLButtonUp(int x, int y);

  // The view's camera record (through the archive's byte layout). Loading refuses
  // a damaged record and then changes nothing.
  bool Serialize(CArchive& ar);

  // Repaint requests coalesce like the platform's invalid region: any number of
  // invalidations before the next paint become one render request.
  void Invalidate();
  // Runs a pending paint now.
  void UpdateView();

  // Camera state (UI thread).
  const view3d::Mat4& GetModelview() const { return m_modelview; }
  float GetFovy() const { return m_fovy; }
  float GetAspect() const { return m_aspect; }
  float GetNear() const { return m_zNear; }
  float GetFar() const { return m_zFar; }
  int GetViewportWidth() const { return m_width; }
  int GetViewportHeight() const { return m_height; }
  double GetStep() const { return m_step; }

  // Requests handled so far, and a wait (pumping the UI thread's events) until
  // every request posted before the call, and every paint pending, is handled.
  int64_t RequestsHandled() const { return m_requestsHandled.load(); }
  bool WaitUntilIdle(int timeoutMs = 20000);
  // True when the rendering thread has a current context.
  bool HasContext() const { return m_hasContext.load(); }

  // Colour component of palette index i for a channel of `bits` bits at `shift`.
  virtual int ComponentFromIndex(int i, int bits, int shift) const;

 signals:
  // SetViewportSize asks the frame holding the view to give it this client size.
  void ViewportSizeRequested(int width, int height);

 protected:
  // Rendering-thread operations, in the order of the view's interface.
  virtual bool CreateGLContext();
  virtual void InitScene();
  virtual void DestroyGLContext();
  virtual void SetupProjection();
  virtual void RenderFrame();
  virtual void RenderScene();
  virtual bool SetupPixelFormat();
  virtual void SetupPalette();

  // Reports from the rendering thread, run on the UI thread.
  virtual void OnThreadFailed();
  // Queues `fn` to run on the UI thread (dropped if the view is gone by then).
  void PostToView(std::function<void()> fn);

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

  // Guards the context and the camera fields below.
  std::mutex m_lock;
  double m_step = 0.1;
  int m_lastPoint[2] = {0, 0};
  float m_fovy = 45.0f;
  float m_aspect = 1.0f;
  float m_zNear = 1.0f;
  float m_zFar = 100.0f;
  int m_width = 640;
  int m_height = 480;
  view3d::Mat4 m_modelview = view3d::InitialModelview();

  QWindow* m_surface = nullptr;  // the native window the context draws on (owned by Qt)
  std::unique_ptr<QOpenGLContext> m_context;  // rendering thread only

 private:
  friend class GLSurfaceWindow;
  void RenderThreadProc();
  void OnPaint();
  void JoinThread(bool postQuit);

  std::thread m_hThread;
  std::thread::id m_dwThreadId;
  bool m_stopped = false;  // once stopped, a later show does not start a new thread

  std::mutex m_queueMutex;
  std::condition_variable m_queueCv;
  std::deque<int> m_queue;
  std::atomic<int64_t> m_requestsPosted{0};
  std::atomic<int64_t> m_requestsHandled{0};
  std::atomic<bool> m_threadEnded{false};
  std::atomic<bool> m_hasContext{false};
  bool m_paintPending = false;
};

}  // namespace lumora
