#pragma once

#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "view3d/camera_math.h"
#include "view3d/request_queue.h"

class QOpenGLContext;
class QWindow;

namespace lumora {

class CArchive;
class RenderHooks;
class SceneRenderer;
struct CapturedFrame;
struct FrameInputs;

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
// destroys the OpenGL context on that window and draws with the view's
// SceneRenderer. The UI thread never makes a GL call: it only posts requests
// (quit, set-up, render), handled one by one in posting order.
//
// One hand-off per frame: the camera fields and everything else a frame draws
// belong to the UI thread. Before every set-up or render request the view
// publishes them as one immutable FrameInputs (FillFrameInputs); the rendering
// thread takes the newest at the start of a frame and touches nothing else of the
// view. Derived views add what they draw to the inputs, and extend the drawing
// through the renderer's hooks; the rendering thread never calls a virtual
// function of the widget, so the destructor of this class stops the thread
// without any help from a subclass.
//
// An exception thrown while a frame is drawn ends that frame only: the view
// reports it once through the message interface and goes on with the next frames.
//
// The view owns the navigation of a virtual camera (mouse, wheel, keys).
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
  // thread runs. A set-up or render request first publishes the frame inputs.
  bool PostThreadMessage(int message);
  // The requests posted to the rendering thread and how many it has handled.
  const RequestQueue& Requests() const { return m_requests; }

  // Replaces the drawing added to every frame (by default a test cube); only
  // before the rendering thread starts. False (nothing changes) once it runs.
  bool SetRenderHooks(std::shared_ptr<RenderHooks> hooks);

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
  // An invalidation waits for its paint.
  bool IsPaintPending() const { return m_paintPending; }

  // Camera state (UI thread).
  const view3d::Mat4& GetModelview() const { return m_modelview; }
  float GetFovy() const { return m_fovy; }
  float GetAspect() const { return m_aspect; }
  float GetNear() const { return m_zNear; }
  float GetFar() const { return m_zFar; }
  int GetViewportWidth() const { return m_width; }
  int GetViewportHeight() const { return m_height; }
  double GetStep() const { return m_step; }

  // True when the rendering thread has a current context.
  bool HasContext() const { return m_hasContext.load(); }

  // Colour component of palette index i for a channel of `bits` bits at `shift`.
  virtual int ComponentFromIndex(int i, int bits, int shift) const;

 signals:
  // SetViewportSize asks the frame holding the view to give it this client size.
  void ViewportSizeRequested(int width, int height);

 protected:
  // UI thread: fills what the next frames draw. The base fills the camera.
  virtual void FillFrameInputs(FrameInputs& inputs) const;
  // Publishes the frame inputs now (PostThreadMessage does it for its requests).
  void PublishFrameInputs();
  // UI thread: the frame that answered capture request `serial` was read back
  // (null when it could not be). The base has no captures and drops it.
  virtual void OnFrameCaptured(uint64_t serial, std::shared_ptr<CapturedFrame> frame);

  // Reports from the rendering thread, run on the UI thread.
  virtual void OnThreadFailed();
  // Queues `fn` to run on the UI thread (dropped if the view is gone by then).
  void PostToView(std::function<void()> fn);
  // UI thread: runs what PostToView queued, in order.
  Q_INVOKABLE void RunPostedToView();

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

  // The camera: UI thread only (frames see the published copy).
  double m_step = 0.1;
  int m_lastPoint[2] = {0, 0};
  float m_fovy = 45.0f;
  float m_aspect = 1.0f;
  float m_zNear = 1.0f;
  float m_zFar = 100.0f;
  int m_width = 640;
  int m_height = 480;
  view3d::Mat4 m_modelview = view3d::InitialModelview();

 private:
  friend class GLSurfaceWindow;
  // Rendering thread.
  void RenderThreadProc();
  bool CreateGLContext();
  bool SetupPixelFormat();
  void SetupPalette();
  void DestroyGLContext();
  void SetupProjection();
  void RenderFrame();
  std::shared_ptr<const FrameInputs> TakeFrameInputs();
  // Runs a step of the rendering thread; an exception ends the step, puts the GL
  // state right and is reported once (until a frame succeeds again). False when
  // the step failed.
  bool RunGuarded(const std::function<void()>& step);

  void OnPaint();
  void JoinThread(bool postQuit);

  QWindow* m_surface = nullptr;  // the native window the context draws on (owned by Qt)
  std::thread m_hThread;
  std::thread::id m_dwThreadId;
  bool m_stopped = false;  // once stopped, a later show does not start a new thread
  bool m_paintPending = false;

  // Locks: m_inputsMutex, m_toViewMutex and the request queue's own mutex. Each is
  // held only for a few statements and never while another is taken, nor while GL,
  // Qt or the document is called, so there is no order between them to get wrong.
  std::mutex m_inputsMutex;
  std::shared_ptr<const FrameInputs> m_inputs;  // the newest published; guarded by m_inputsMutex
  // Work the rendering thread hands to the UI thread. It crosses under our own
  // mutex rather than inside Qt's event (a bare notification), so the hand-off is
  // one a race checker can see.
  std::mutex m_toViewMutex;
  std::vector<std::function<void()>> m_toView;  // guarded by m_toViewMutex
  RequestQueue m_requests;

  // Rendering thread only (created on the UI thread before the thread starts).
  std::unique_ptr<SceneRenderer> m_renderer;
  std::unique_ptr<QOpenGLContext> m_context;
  uint64_t m_captureServed = 0;  // serial of the last capture request answered
  bool m_failureReported = false;
  std::atomic<bool> m_hasContext{false};
};

}  // namespace lumora
