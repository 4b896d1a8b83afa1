#include "view3d/gl_thread_view.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QOpenGLContext>
#include <cmath>
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>

#include "base/archive.h"
#include "view3d/scene_renderer.h"
#include "view3d/view_test_support.h"

namespace lumora {

namespace {

// Shows a view at 640 x 480 and waits until its thread has drawn.
void ShowView(CGLThreadView& view) {
  view.resize(640, 480);
  view.show();
  ASSERT_TRUE(PumpUntil([&] { return view.HasContext(); }));
  ASSERT_TRUE(WaitUntilIdle(view));
}

bool SameBits(const view3d::Mat4& a, const view3d::Mat4& b) {
  return std::memcmp(a.data(), b.data(), sizeof(double) * 16) == 0;
}

class GLThreadViewTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureApplication(); }
};

TEST_F(GLThreadViewTest, ContextHasTheRequestedBuffers) {
  // Reads the format of the context the rendering thread made, on that thread.
  struct FormatHooks : RenderHooks {
    void Initialise() override {
      const QSurfaceFormat f = QOpenGLContext::currentContext()->format();
      depth = f.depthBufferSize();
      red = f.redBufferSize();
      doubleBuffer = f.swapBehavior() == QSurfaceFormat::DoubleBuffer;
      glGetIntegerv(GL_DEPTH_BITS, &glDepth);
    }
    int depth = 0, red = 0, glDepth = 0;
    bool doubleBuffer = false;
  };
  auto hooks = std::make_shared<FormatHooks>();
  CGLThreadView view;
  ASSERT_TRUE(view.SetRenderHooks(hooks));
  ShowView(view);
  EXPECT_TRUE(hooks->doubleBuffer);
  EXPECT_EQ(hooks->red, 8);
  EXPECT_GE(hooks->depth, 24);
  EXPECT_GE(hooks->glDepth, 24);
  EXPECT_EQ(view.GetViewportWidth(), 640);
  EXPECT_EQ(view.GetViewportHeight(), 480);
  EXPECT_FLOAT_EQ(view.GetAspect(), 640.0f / 480.0f);
}

TEST_F(GLThreadViewTest, MouseWheelAndKeyNavigation) {
  CGLThreadView view;
  ShowView(view);
  const view3d::Mat4 initial = view3d::InitialModelview();
  ASSERT_TRUE(SameBits(view.GetModelview(), initial));

  // A drag by the full width to the right turns the model by atan 2 about the eye's y axis.
  view.OnLButtonDown(0, 100);
  view.OnMouseMove(640, 100, {.left = true});
  const double turned = std::atan2(view.GetModelview()[8], view.GetModelview()[0]);
  EXPECT_NEAR(turned, std::atan(2.0), 1e-12);
  EXPECT_EQ(view.GetModelview()[14], -12.0);

  // No-op rotations leave every bit alone.
  const view3d::Mat4 before = view.GetModelview();
  view.Rotate(0, 0);
  view.Roll(0);
  view.OnMouseMove(5, 5, {});  // no button: nothing
  EXPECT_TRUE(SameBits(view.GetModelview(), before));

  // One wheel notch forward adds exactly 1.0 to tz.
  view.OnMouseWheel(120);
  EXPECT_EQ(view.GetModelview()[14], -11.0);

  // Right drag by the full height upwards moves up by 1; shift+right moves along z.
  view.OnRButtonDown(10, 480);
  view.OnMouseMove(10, 0, {.right = true});
  EXPECT_DOUBLE_EQ(view.GetModelview()[13], 1.0);
  view.OnMouseMove(10, 240, {.right = true, .shift = true});
  EXPECT_DOUBLE_EQ(view.GetModelview()[14], -11.5);

  // Keys: A and Z move along z by the step; keypad 8 turns; Escape goes home.
  view.OnKeyDown(Qt::Key_A, Qt::NoModifier);
  EXPECT_DOUBLE_EQ(view.GetModelview()[14], -11.4);
  const view3d::Mat4 beforeKeypad = view.GetModelview();
  view.OnKeyDown(Qt::Key_8, Qt::NoModifier);  // the main-block 8 does not navigate
  EXPECT_TRUE(SameBits(view.GetModelview(), beforeKeypad));
  view.OnKeyDown(Qt::Key_8, Qt::KeypadModifier);
  EXPECT_FALSE(SameBits(view.GetModelview(), beforeKeypad));
  view.OnKeyDown(Qt::Key_Home, Qt::NoModifier);
  view.OnKeyDown(Qt::Key_Escape, Qt::NoModifier);
  EXPECT_TRUE(SameBits(view.GetModelview(), initial));
  EXPECT_TRUE(WaitUntilIdle(view));
}

TEST_F(GLThreadViewTest, ProjectionAndSizeRules) {
  CGLThreadView view;
  ShowView(view);
  view.SetProjection(30, -1, -1);
  EXPECT_EQ(view.GetFovy(), 30.0f);
  EXPECT_EQ(view.GetNear(), 1.0f);
  EXPECT_EQ(view.GetFar(), 100.0f);
  view.SetProjection(30, 5, 2);
  EXPECT_EQ(view.GetNear(), 1.0f);
  EXPECT_EQ(view.GetFar(), 100.0f);
  view.SetProjection(50, 2, 50);
  EXPECT_EQ(view.GetNear(), 2.0f);
  EXPECT_EQ(view.GetFar(), 50.0f);

  // A zero height keeps the previous aspect.
  view.OnSize(300, 0);
  EXPECT_FLOAT_EQ(view.GetAspect(), 640.0f / 480.0f);
  EXPECT_EQ(view.GetViewportHeight(), 0);
  view.OnSize(800, 400);
  EXPECT_FLOAT_EQ(view.GetAspect(), 2.0f);

  // The viewport follows a requested size through the frame.
  view.SetViewportSize(800, 600);
  EXPECT_TRUE(
      PumpUntil([&] { return view.GetViewportWidth() == 800 && view.GetViewportHeight() == 600; }));
  EXPECT_TRUE(WaitUntilIdle(view));
}

// A frame that answers the request sizes itself around the view; the view does
// not resize its window then.
TEST_F(GLThreadViewTest, ViewportSizeGoesToTheFrameThatAnswers) {
  CGLThreadView view;
  ShowView(view);
  const QSize before = view.window()->size();
  std::vector<std::pair<int, int>> requests;
  QObject::connect(&view, &CGLThreadView::ViewportSizeRequested,
                   [&](int w, int h) { requests.emplace_back(w, h); });
  view.SetViewportSize(320, 240);
  view.SetViewportSize(0, 240);  // no such size: nothing is asked
  EXPECT_EQ(requests, (std::vector<std::pair<int, int>>{{320, 240}}));
  QCoreApplication::processEvents();
  EXPECT_EQ(view.window()->size(), before);
}

TEST_F(GLThreadViewTest, CameraRecordRestoresTheView) {
  CGLThreadView a;
  ShowView(a);
  a.LookAt(3, 4, 5, 0, 0, 0, 0, 1, 0);
  a.SetProjection(35, 2, 70);
  std::ostringstream out;
  {
    CArchive ar(out);
    ASSERT_TRUE(a.Serialize(ar));
  }
  CGLThreadView b;
  ShowView(b);
  {
    std::istringstream in(out.str());
    CArchive ar(in);
    ASSERT_TRUE(b.Serialize(ar));
  }
  EXPECT_TRUE(SameBits(b.GetModelview(), a.GetModelview()));
  EXPECT_EQ(b.GetFovy(), 35.0f);
  EXPECT_EQ(b.GetNear(), 2.0f);
  EXPECT_EQ(b.GetFar(), 70.0f);

  // A truncated record changes nothing.
  const view3d::Mat4 kept = b.GetModelview();
  b.ResetView();
  const view3d::Mat4 reset = b.GetModelview();
  std::istringstream in(out.str().substr(0, 100));
  CArchive ar(in);
  EXPECT_FALSE(b.Serialize(ar));
  EXPECT_TRUE(SameBits(b.GetModelview(), reset));
  EXPECT_FALSE(SameBits(kept, reset));
  EXPECT_TRUE(WaitUntilIdle(a));
  EXPECT_TRUE(WaitUntilIdle(b));
}

// Frames that take a while; counts what the rendering thread did.
struct SlowHooks : RenderHooks {
  SlowHooks(std::atomic<int>* frames, std::atomic<bool>* destroyed)
      : frames(frames), destroyed(destroyed) {}
  void BeforeScene(const FrameInputs&) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ++*frames;
  }
  void Release() override { *destroyed = true; }
  std::atomic<int>* frames;
  std::atomic<bool>* destroyed;
};

TEST_F(GLThreadViewTest, ClosingWhileFramesAreDrawnEndsTheThreadCleanly) {
  std::atomic<int> frames{0};
  std::atomic<bool> destroyed{false};
  auto view = std::make_unique<CGLThreadView>();
  ASSERT_TRUE(view->SetRenderHooks(std::make_shared<SlowHooks>(&frames, &destroyed)));
  ShowView(*view);
  const int before = frames;
  for (int i = 0; i < 10; ++i) view->PostThreadMessage(WM_GLTHREAD_RENDER);
  // Wait until the thread is inside a frame, then close.
  ASSERT_TRUE(PumpUntil([&] { return frames > before; }));
  view.reset();
  // Every request posted before the quit was drawn, in order, and the context went away.
  EXPECT_GE(frames, before + 10);
  EXPECT_TRUE(destroyed);
}

TEST_F(GLThreadViewTest, PaletteComponents) {
  CGLThreadView view;
  EXPECT_EQ(view.ComponentFromIndex(0xFF, 3, 0), 255);
  EXPECT_EQ(view.ComponentFromIndex(0x1A, 3, 3), 109);  // (0x1A >> 3) & 7 = 3
  EXPECT_EQ(view.ComponentFromIndex(0x80, 2, 6), 170);  // (0x80 >> 6) & 3 = 2
  EXPECT_EQ(view.ComponentFromIndex(1, 1, 0), 255);
  EXPECT_EQ(view.ComponentFromIndex(7, 4, 0), 0);
  EXPECT_FALSE(view.IsThreadRunning());
  EXPECT_FALSE(view.PostThreadMessage(WM_GLTHREAD_RENDER));
}

}  // namespace

}  // namespace lumora
