#include <GL/gl.h>

#include <QDir>
#include <QMenu>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "base/messages.h"
#include "scene/scene_object.h"
#include "view3d/camera_view_fixture.h"

namespace lumora {

namespace {

using CameraViewTest = CameraViewFixture;

// Black pixels in the strip where the statistics line is drawn (bottom left).
int BlackPixelsInStatisticsStrip(const CImageFile& image) {
  int count = 0;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 300; ++x) {
      uint8_t r, g, b;
      image.GetPixelRGB(x, y, r, g, b);
      if (r < 60 && g < 60 && b < 60) ++count;
    }
  return count;
}

TEST_F(CameraViewTest, StatisticsLineOnlyWithAModelAndTheAxes) {
  int index = Capture();
  ASSERT_GE(index, 0);
  EXPECT_EQ(BlackPixelsInStatisticsStrip(*doc->GetImage(index)), 0);

  doc->OnPrimitive(33001);
  index = Capture();
  ASSERT_GE(index, 0);
  EXPECT_GT(BlackPixelsInStatisticsStrip(*doc->GetImage(index)), 20);

  view->OnKeyDown(Qt::Key_L, Qt::NoModifier);
  EXPECT_FALSE(view->GetShowAxis());
  index = Capture();
  ASSERT_GE(index, 0);
  EXPECT_EQ(BlackPixelsInStatisticsStrip(*doc->GetImage(index)), 0);
}

// A quad over the whole picture in the colour the view sets for the model, unlit.
class FullScreenQuad : public C3DObject {
 public:
  void Draw() const override {
    glDisable(GL_LIGHTING);
    glBegin(GL_QUADS);
    glVertex3d(-20, -20, 0);
    glVertex3d(20, -20, 0);
    glVertex3d(20, 20, 0);
    glVertex3d(-20, 20, 0);
    glEnd();
  }
};

TEST_F(CameraViewTest, PointCloudMakesTheModelTranslucent) {
  view->OnCommand(ID_SHOW_AXIS);
  doc->SetModel(std::make_unique<FullScreenQuad>());
  doc->RefreshViews();
  int index = Capture();
  ASSERT_GE(index, 0);
  uint8_t r, g, b;
  // (0.4, 0.3, 0.7) opaque.
  doc->GetImage(index)->GetPixelRGB(320, 240, r, g, b);
  EXPECT_NEAR(r, 102, 1);
  EXPECT_NEAR(g, 77, 1);
  EXPECT_NEAR(b, 178, 1);

  // With a cloud loaded, alpha 0.5 over the white background.
  doc->SetPointCloud(std::make_unique<C3DObject>());
  doc->RefreshViews();
  index = Capture();
  ASSERT_GE(index, 0);
  doc->GetImage(index)->GetPixelRGB(320, 240, r, g, b);
  EXPECT_NEAR(r, 178, 1);
  EXPECT_NEAR(g, 166, 1);
  EXPECT_NEAR(b, 217, 1);
}

// A scene object with a fault: its drawing throws halfway through a triangle list
// (the first time the view records it, inside the display list).
class FaultyObject : public C3DObject {
 public:
  void Draw() const override {
    glBegin(GL_TRIANGLES);
    glVertex3d(0, 0, 0);
    throw std::runtime_error("injected fault");
  }
};

TEST_F(CameraViewTest, FrameThatThrowsIsReportedOnceAndTheViewGoesOn) {
  // How plainly red the x axis is near (1.5, 0, 0) in capture i.
  auto redOfTheXAxis = [&](int i) {
    double u, v;
    doc->GetCamera(i)->Project(1.5, 0, 0, u, v);
    int best = -255;
    for (int dv = -1; dv <= 1; ++dv) {
      uint8_t rgb[3];
      TopDownPixel(*doc->GetImage(i), static_cast<int>(std::floor(u)),
                   static_cast<int>(std::floor(v)) + 1 + dv, rgb);
      best = std::max(best, std::min(rgb[0] - rgb[1], rgb[0] - rgb[2]));
    }
    return best;
  };
  RecordingMessageSink messages;
  doc->SetModel(std::make_unique<FaultyObject>());
  doc->RefreshViews();
  ASSERT_TRUE(PumpUntil([&] { return !messages.texts.empty(); }));
  ASSERT_TRUE(WaitUntilIdle(*view));
  ASSERT_TRUE(view->IsThreadRunning());

  // The next frames draw the rest of the scene: captures come back with the axes.
  for (int i = 0; i < 3; ++i) {
    view->Rotate(0.02, 0.01);
    view->Invalidate();
    const int index = Capture();
    ASSERT_GE(index, 0) << i;
    EXPECT_GT(redOfTheXAxis(index), 60) << i;
  }
  ASSERT_TRUE(WaitUntilIdle(*view));
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_NE(messages.texts[0].find("injected fault"), std::string::npos);

  // A fault in the very frame that answers a capture: the capture is dropped
  // rather than left pending, and the next one works again.
  doc->SetModel(std::make_unique<FaultyObject>());
  doc->RefreshViews();
  const int images = doc->GetImageCount();
  view->CaptureCurrent();
  ASSERT_TRUE(PumpUntil([&] { return !view->IsCapturePending(); }));
  ASSERT_TRUE(WaitUntilIdle(*view));
  EXPECT_EQ(doc->GetImageCount(), images);
  EXPECT_EQ(messages.texts.size(), 2u);  // another fault, reported once

  // A sound model replaces the faulty one and is drawn.
  view->OnCommand(ID_SHOW_AXIS);
  view->ResetView();
  view->Translate(0, 0, -12);
  doc->SetModel(std::make_unique<FullScreenQuad>());
  doc->RefreshViews();
  const int index = Capture();
  ASSERT_GE(index, 0);
  uint8_t r, g, b;
  doc->GetImage(index)->GetPixelRGB(320, 240, r, g, b);
  EXPECT_NEAR(r, 102, 1);
  EXPECT_NEAR(g, 77, 1);
  EXPECT_NEAR(b, 178, 1);
  EXPECT_EQ(messages.texts.size(), 2u);
}

TEST_F(CameraViewTest, ArrowKeysTurnByExactlyFiveDegrees) {
  view->OnKeyDown(Qt::Key_Left, Qt::NoModifier);
  EXPECT_NEAR(std::atan2(view->GetModelview()[8], view->GetModelview()[0]), -5.0 * M_PI / 180,
              1e-14);
  view->OnKeyDown(Qt::Key_6, Qt::KeypadModifier);
  view->OnKeyDown(Qt::Key_6, Qt::KeypadModifier);
  EXPECT_NEAR(std::atan2(view->GetModelview()[8], view->GetModelview()[0]), 5.0 * M_PI / 180,
              1e-14);
  EXPECT_TRUE(WaitUntilIdle(*view));
}

TEST_F(CameraViewTest, ToggleKeysAndIsometricZoom) {
  view->OnKeyDown(Qt::Key_R, Qt::NoModifier);
  view->OnKeyDown(Qt::Key_W, Qt::NoModifier);
  view->OnKeyDown(Qt::Key_F, Qt::NoModifier);
  view->OnKeyDown(Qt::Key_I, Qt::NoModifier);  // shown in the caption, not handled
  EXPECT_TRUE(view->GetShowCameras());
  EXPECT_TRUE(view->IsCommandChecked(ID_SHOW_CAMERAS));
  EXPECT_TRUE(view->GetWireframe());
  EXPECT_FALSE(view->GetCullBackFaces());
  EXPECT_TRUE(view->IsPerspective());

  view->OnCommand(ID_ISOMETRIC);
  view->OnMouseWheel(120);
  EXPECT_DOUBLE_EQ(view->GetOrthoScale(), 1.0 / (1.0 + 2.0 / 99.0));
  EXPECT_EQ(view->GetModelview()[14], -11.0);
  EXPECT_TRUE(WaitUntilIdle(*view));
}

TEST_F(CameraViewTest, ViewpointMenuListsEveryImage) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string plain = QDir(dir.path()).filePath("plain.bmp").toStdString();
  {
    CImageFile image;
    ASSERT_TRUE(image.Create(4, 3, 24));
    ASSERT_TRUE(image.Save(plain, ImageFormatCode::Bmp));
  }
  const int first = CLumoraView::NextCaptureNumber();
  ASSERT_EQ(Capture(), 0);
  ASSERT_TRUE(doc->LoadImageWithCompanions(plain));  // no ".pa" beside it: no camera
  doc->RefreshViews();
  ASSERT_EQ(Capture(), 2);

  QMenu menu;
  menu.addAction("placeholder");
  view->BuildViewpointMenu(&menu);
  const QList<QAction*> actions = menu.actions();
  ASSERT_EQ(actions.size(), 3);
  // A capture's entry shows its name (the image's own path text) while it has no file.
  EXPECT_EQ(actions[0]->text(), QString("Cam0: Capture %1").arg(first));
  EXPECT_EQ(actions[2]->text(), QString("Cam2: Capture %1").arg(first + 1));
  EXPECT_EQ(actions[1]->text(), QString("Cam1: plain"));
  EXPECT_TRUE(actions[0]->isEnabled());
  EXPECT_FALSE(actions[1]->isEnabled());
  EXPECT_TRUE(actions[2]->isEnabled());
  EXPECT_EQ(view->GetCameraGlyphCount(), 2);

  // Choosing an entry sets that viewpoint; the disabled one has no camera to go to.
  view->OnKeyDown(Qt::Key_Up, Qt::NoModifier);
  actions[0]->trigger();
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(view->GetModelview()[i], view3d::InitialModelview()[i], 1e-6) << i;
  EXPECT_FALSE(view->OnCommand(ID_VIEWPOINT_FIRST + 1));
  EXPECT_TRUE(WaitUntilIdle(*view));
}

// Replacing the scene model and rebuilding the glyphs while the rendering thread
// draws: the ThreadSanitizer build runs this one to look for races.
TEST_F(CameraViewTest, SceneAndGlyphsChangeWhileFramesAreDrawn) {
  view->OnCommand(ID_SHOW_CAMERAS);
  int captures = 0;
  for (int i = 0; i < 40; ++i) {
    doc->OnPrimitive(33001 + i % 4);
    for (int k = 0; k < 3; ++k) view->PostThreadMessage(WM_GLTHREAD_RENDER);
    view->Rotate(0.05, 0.02);
    if (i % 8 == 0 && Capture() >= 0) ++captures;
  }
  ASSERT_TRUE(WaitUntilIdle(*view));
  EXPECT_EQ(doc->GetImageCount(), captures);
  EXPECT_EQ(view->GetCameraGlyphCount(), captures);
  doc->DeleteContents();
  doc->RefreshViews();
  for (int k = 0; k < 3; ++k) view->PostThreadMessage(WM_GLTHREAD_RENDER);
  ASSERT_TRUE(WaitUntilIdle(*view));
  EXPECT_EQ(view->GetCameraGlyphCount(), 0);
}

TEST(CameraViewMenuTest, OnlyAStillRightClickOpensTheMenu) {
  EnsureApplication();
  struct CountingView : CLumoraView {
    void ShowViewpointMenu(int, int) override { ++shown; }
    int shown = 0;
  };
  CLumoraDoc doc;
  CountingView view;
  view.OnRButtonDown(10, 10);
  view.OnRButtonUp(10, 10);  // no document: no menu
  EXPECT_EQ(view.shown, 0);
  view.SetDocument(&doc);
  view.OnRButtonDown(10, 10);
  view.OnRButtonUp(11, 10);
  EXPECT_EQ(view.shown, 0);
  view.OnRButtonDown(10, 10);
  view.OnRButtonUp(10, 10);
  EXPECT_EQ(view.shown, 1);
}

}  // namespace

}  // namespace lumora
