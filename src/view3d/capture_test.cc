#include <GL/gl.h>

#include <QDir>
#include <QOpenGLContext>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include "scene/model.h"
#include "scene/scene_object.h"
#include "scene/scene_snapshot.h"
#include "view3d/camera_view_fixture.h"
#include "view3d/scene_renderer.h"

namespace lumora {

namespace {

using CaptureTest = CameraViewFixture;

double At(const CMatrix& m, int r, int c) { return m.data[r * m.cols + c]; }

// Writes a two-triangle quad with the given four corners ("x y z" lines) and a
// plain yellow texture beside it; returns the model's path.
std::string WriteYellowQuad(const QTemporaryDir& dir, const char* corners) {
  const std::string base = QDir(dir.path()).filePath("quad").toStdString();
  std::ofstream(base + ".lys") << "4 2\n" << corners << "0 1 2\n0 2 3\n";
  CImageFile texture;
  EXPECT_TRUE(texture.Create(4, 4, 24));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) texture.SetPixelRGB(x, y, 255, 255, 0);
  EXPECT_TRUE(texture.Save(base + ".bmp", ImageFormatCode::Bmp));
  return base + ".lys";
}

// A small model that counts how often it is drawn from its data: the view replays
// its display list otherwise, so every count is one recording of the list.
class CountingModel : public C3DObject {
 public:
  explicit CountingModel(std::shared_ptr<std::atomic<int>> draws) : m_draws(std::move(draws)) {}
  void Draw() const override {
    ++*m_draws;
    glBegin(GL_TRIANGLES);
    glVertex3d(-1, -1, 0);
    glVertex3d(1, -1, 0);
    glVertex3d(0, 1, 0);
    glEnd();
  }

 private:
  std::shared_ptr<std::atomic<int>> m_draws;
};

// Counts the frames a view draws.
class FrameCounter : public RenderHooks {
 public:
  void AfterScene(const FrameInputs&) override { ++frames; }
  std::atomic<int> frames{0};
};

// A capture adds an image, not a scene: the scene's list is not recorded again,
// and with the cameras hidden the picture needs no frame beyond the captured one.
TEST_F(CaptureTest, CaptureDoesNotRecordTheSceneAgain) {
  auto frames = std::make_shared<FrameCounter>();
  view.reset();
  view = std::make_unique<CLumoraView>();
  ASSERT_TRUE(view->SetRenderHooks(frames));
  view->SetDocument(doc.get());
  view->resize(640, 480);
  view->show();
  ASSERT_TRUE(PumpUntil([&] { return view->HasContext(); }));
  auto draws = std::make_shared<std::atomic<int>>(0);
  doc->SetModel(std::make_unique<CountingModel>(draws));
  doc->RefreshViews();
  ASSERT_TRUE(WaitUntilIdle(*view));
  ASSERT_EQ(draws->load(), 1);

  const int before = frames->frames.load();
  ASSERT_GE(Capture(), 0);
  ASSERT_TRUE(WaitUntilIdle(*view));
  EXPECT_EQ(draws->load(), 1);
  EXPECT_EQ(frames->frames.load(), before + 1);

  // Shown, the new camera's glyph needs a frame; the scene is replayed, not recorded.
  view->OnCommand(ID_SHOW_CAMERAS);
  ASSERT_TRUE(WaitUntilIdle(*view));
  const int shown = frames->frames.load();
  ASSERT_GE(Capture(), 0);
  ASSERT_TRUE(WaitUntilIdle(*view));
  EXPECT_EQ(draws->load(), 1);
  EXPECT_EQ(frames->frames.load(), shown + 2);
  doc->RemoveImage(0);
  ASSERT_TRUE(WaitUntilIdle(*view));
  EXPECT_EQ(draws->load(), 1);

  // A new model is a new scene: recorded once.
  auto other = std::make_shared<std::atomic<int>>(0);
  doc->SetModel(std::make_unique<CountingModel>(other));
  doc->RefreshViews();
  ASSERT_TRUE(WaitUntilIdle(*view));
  EXPECT_EQ(other->load(), 1);
}

TEST_F(CaptureTest, DefaultViewProjectsTheOriginTo320By239) {
  const int index = Capture();
  ASSERT_GE(index, 0);
  const CImageFile* image = doc->GetImage(index);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), 640);
  EXPECT_EQ(image->GetHeight(), 480);
  EXPECT_EQ(image->GetBpp(), 24);
  EXPECT_TRUE(doc->GetImagePath(index).IsEmpty());
  const CCameraMatrix* camera = doc->GetCamera(index);
  ASSERT_NE(camera, nullptr);
  ASSERT_TRUE(camera->Is3x4());
  double u = 0, v = 0;
  ASSERT_TRUE(camera->Project(0, 0, 0, u, v));
  EXPECT_NEAR(u, 320.0, 1e-9);
  EXPECT_NEAR(v, 239.0, 1e-9);
  // s is the distance in front of the eye.
  EXPECT_NEAR(At(*camera, 2, 3), 12.0, 1e-9);
}

TEST_F(CaptureTest, ViewportSizeCommandSetsTheCaptureSize) {
  view->OnCommand(ID_VIEWPORT_1024);
  ASSERT_TRUE(PumpUntil(
      [&] { return view->GetViewportWidth() == 1024 && view->GetViewportHeight() == 768; }));
  const int index = Capture();
  ASSERT_GE(index, 0);
  EXPECT_EQ(doc->GetImage(index)->GetWidth(), 1024);
  EXPECT_EQ(doc->GetImage(index)->GetHeight(), 768);
  double u = 0, v = 0;
  ASSERT_TRUE(doc->GetCamera(index)->Project(0, 0, 0, u, v));
  EXPECT_NEAR(u, 512.0, 1e-9);
  EXPECT_NEAR(v, 383.0, 1e-9);
}

// Green over the whole upper half of the default view, drawn without lighting.
class UpperHalf : public C3DObject {
 public:
  void Draw() const override {
    glDisable(GL_LIGHTING);
    glColor4d(0.0, 0.8, 0.0, 1.0);
    glBegin(GL_QUADS);
    glVertex3d(-20, 0, 0);
    glVertex3d(20, 0, 0);
    glVertex3d(20, 20, 0);
    glVertex3d(-20, 20, 0);
    glEnd();
  }
};

TEST_F(CaptureTest, CapturedImageIsUpright) {
  view->OnCommand(ID_SHOW_AXIS);  // nothing but the scene
  doc->SetModel(std::make_unique<UpperHalf>());
  doc->RefreshViews();
  const int index = Capture();
  ASSERT_GE(index, 0);
  const CImageFile& image = *doc->GetImage(index);
  uint8_t rgb[3];
  for (int row : {0, 1, 100, 230}) {
    for (int x : {0, 320, 639}) {
      TopDownPixel(image, x, row, rgb);
      EXPECT_EQ(rgb[0], 0) << row;
      EXPECT_EQ(rgb[1], 204) << row;
      EXPECT_EQ(rgb[2], 0) << row;
    }
  }
  for (int row : {250, 400, 479}) {
    TopDownPixel(image, 320, row, rgb);
    EXPECT_TRUE(IsWhite(rgb)) << row;
  }
}

TEST_F(CaptureTest, PressingCTwiceQuicklyGivesOneImage) {
  view->OnKeyDown(Qt::Key_C, Qt::NoModifier);
  view->OnKeyDown(Qt::Key_C, Qt::NoModifier);
  ASSERT_TRUE(PumpUntil([&] { return !view->IsCapturePending(); }));
  ASSERT_TRUE(WaitUntilIdle(*view));
  EXPECT_EQ(doc->GetImageCount(), 1);
}

TEST_F(CaptureTest, IsometricCaptureHasAnAffineThirdRow) {
  view->OnCommand(ID_ISOMETRIC);
  EXPECT_TRUE(view->IsCommandChecked(ID_ISOMETRIC));
  const int index = Capture();
  ASSERT_GE(index, 0);
  const CCameraMatrix& camera = *doc->GetCamera(index);
  EXPECT_EQ(At(camera, 2, 0), 0.0);
  EXPECT_EQ(At(camera, 2, 1), 0.0);
  EXPECT_EQ(At(camera, 2, 2), 0.0);
  EXPECT_EQ(At(camera, 2, 3), 1.0);
  // The box is 10 units wide: the origin still lands on (320, 239), x = 5 on the right edge.
  double u = 0, v = 0;
  camera.Project(0, 0, 0, u, v);
  EXPECT_NEAR(u, 320.0, 1e-9);
  EXPECT_NEAR(v, 239.0, 1e-9);
  camera.Project(5, 0, 0, u, v);
  EXPECT_NEAR(u, 640.0, 1e-4);  // GL keeps its matrices in single precision
}

TEST_F(CaptureTest, MatrixAgreesWithThePixels) {
  view->OnCommand(ID_SHOW_AXIS);
  doc->OnPrimitive(33001);  // cube
  ASSERT_NE(doc->GetModel(), nullptr);
  view->Rotate(0.5, 0.3);
  view->Translate(0.7, -0.4, 3.0);
  const int index = Capture();
  ASSERT_GE(index, 0);
  const CImageFile& image = *doc->GetImage(index);
  const CCameraMatrix& camera = *doc->GetCamera(index);
  const C3DObject& model = *doc->GetModel();

  double centre[3] = {0, 0, 0};
  const int n = model.GetVertexCount();
  ASSERT_GT(n, 0);
  for (int i = 0; i < n; ++i) {
    double p[3];
    model.GetVertex(i, p[0], p[1], p[2]);
    for (int k = 0; k < 3; ++k) centre[k] += p[k] / n;
  }
  // Points inside the solid land on the object's colour (lit purple, blue strongest).
  double minU = 1e9, maxU = -1e9, minV = 1e9, maxV = -1e9;
  for (int i = 0; i < n; ++i) {
    double p[3];
    model.GetVertex(i, p[0], p[1], p[2]);
    double u, v;
    ASSERT_TRUE(camera.Project(p[0], p[1], p[2], u, v));
    minU = std::min(minU, u), maxU = std::max(maxU, u);
    minV = std::min(minV, v), maxV = std::max(maxV, v);
    for (int k = 0; k < 3; ++k) p[k] = centre[k] + 0.8 * (p[k] - centre[k]);
    ASSERT_TRUE(camera.Project(p[0], p[1], p[2], u, v));
    // Pixel (c, r) counted from the top covers u in [c, c + 1), v in [r - 1, r).
    const int c = static_cast<int>(std::floor(u));
    const int r = static_cast<int>(std::floor(v)) + 1;
    uint8_t rgb[3];
    TopDownPixel(image, c, r, rgb);
    EXPECT_FALSE(IsWhite(rgb)) << "vertex " << i;
    EXPECT_GT(rgb[2], rgb[0]) << "vertex " << i;
    EXPECT_GT(rgb[0], rgb[1]) << "vertex " << i;
  }
  ASSERT_GT(maxU - minU, 20.0);  // the cube is well inside the picture
  ASSERT_GT(minU, 10.0);
  ASSERT_LT(maxU, 630.0);
  // Well outside the projected hull there is only background.
  int checked = 0;
  for (int r = 0; r < 480; r += 8)
    for (int c = 0; c < 640; c += 8) {
      const double u = c + 0.5, v = r - 0.5;
      if (u > minU - 6 && u < maxU + 6 && v > minV - 6 && v < maxV + 6) continue;
      uint8_t rgb[3];
      TopDownPixel(image, c, r, rgb);
      EXPECT_TRUE(IsWhite(rgb)) << c << ", " << r;
      ++checked;
    }
  EXPECT_GT(checked, 3000);
}

TEST_F(CaptureTest, SetViewpointRestoresTheCapturedCamera) {
  view->Rotate(0.4, -0.2);
  view->Roll(0.1);
  view->Translate(0.5, -0.3, -2.0);
  view->SetProjection(30, -1, -1);
  const int index = Capture();
  ASSERT_GE(index, 0);
  const view3d::Mat4 captured = view->GetModelview();

  view->OnKeyDown(Qt::Key_Escape, Qt::NoModifier);
  view->SetProjection(60, -1, -1);
  view->SetViewportSize(800, 600);
  ASSERT_TRUE(PumpUntil([&] { return view->GetViewportWidth() == 800; }));

  ASSERT_TRUE(view->SetViewpoint(index));
  ASSERT_TRUE(PumpUntil(
      [&] { return view->GetViewportWidth() == 640 && view->GetViewportHeight() == 480; }));
  // Up to the single precision GL keeps its matrices in.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(view->GetModelview()[i], captured[i], 1e-6) << i;
  EXPECT_NEAR(view->GetFovy(), 30.0, 1e-4);
  EXPECT_TRUE(WaitUntilIdle(*view));
}

// P and -P are the same camera (every point projects to the same pixel). A matrix
// file written with the other sign gives the same viewpoint and the same glyph.
TEST_F(CaptureTest, NegatedCameraGivesTheSameViewpoint) {
  view->Rotate(0.3, 0.2);
  view->Translate(0.4, 0.1, -1.0);
  const int index = Capture();
  ASSERT_GE(index, 0);
  const view3d::Mat4 captured = view->GetModelview();
  auto image = std::make_unique<CImageFile>();
  ASSERT_TRUE(image->Create(640, 480, 24));
  doc->AddCapturedImage(std::move(image), CCameraMatrix(-*doc->GetCamera(index)));
  ASSERT_EQ(view->GetCameraGlyphCount(), 2);

  view->OnKeyDown(Qt::Key_Escape, Qt::NoModifier);
  ASSERT_TRUE(view->SetViewpoint(index + 1));
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(view->GetModelview()[i], captured[i], 1e-6) << i;
  EXPECT_NEAR(view->GetFovy(), 45.0, 1e-4);
  EXPECT_TRUE(WaitUntilIdle(*view));
}

// An isometric capture has no centre and no focal length: its third row is
// (0, 0, 0, 1). Going to its viewpoint must not leave the view with a field of
// view of 0 (a blank picture that no navigation key can repair).
TEST_F(CaptureTest, IsometricCaptureGivesNoViewpoint) {
  view->OnCommand(ID_ISOMETRIC);
  const int index = Capture();
  ASSERT_GE(index, 0);
  view->OnCommand(ID_ISOMETRIC);  // back to perspective
  view->SetProjection(40, -1, -1);
  view->Rotate(0.2, 0.1);
  const view3d::Mat4 before = view->GetModelview();

  EXPECT_FALSE(view->SetViewpoint(index));
  EXPECT_EQ(view->GetFovy(), 40.0f);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(view->GetModelview()[i], before[i]) << i;
  EXPECT_TRUE(WaitUntilIdle(*view));
}

// A textured model leaves texturing on; the axes, glyphs and labels drawn after
// it must keep their own colours.
TEST_F(CaptureTest, TexturedModelDoesNotTintTheAxes) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  doc->OnImportModel(WriteYellowQuad(dir, "-4 -2 -1\n-2 -2 -1\n-2 0 -1\n-4 0 -1\n"));
  const auto* model = dynamic_cast<const C3DModel*>(doc->GetModel());
  ASSERT_NE(model, nullptr);
  ASSERT_TRUE(model->HasTexture());
  const int index = Capture();
  ASSERT_GE(index, 0);
  const CImageFile& image = *doc->GetImage(index);
  const CCameraMatrix& camera = *doc->GetCamera(index);
  auto pixelAt = [&](double x, double y, double z, int dv, uint8_t rgb[3]) {
    double u, v;
    camera.Project(x, y, z, u, v);
    TopDownPixel(image, static_cast<int>(std::floor(u)), static_cast<int>(std::floor(v)) + 1 + dv,
                 rgb);
  };
  uint8_t rgb[3];
  pixelAt(-3, -1, -1, 0, rgb);  // the model is textured yellow
  EXPECT_GT(rgb[0], 200);
  EXPECT_GT(rgb[1], 200);
  EXPECT_LT(rgb[2], 80);
  // Somewhere across the x axis the line is plainly red.
  int best = -255;
  for (int dv = -1; dv <= 1; ++dv) {
    pixelAt(1.5, 0, 0, dv, rgb);
    best = std::max(best, std::min(rgb[0] - rgb[1], rgb[0] - rgb[2]));
  }
  EXPECT_GT(best, 60);

  // Replacing the model releases its texture; the next frames delete it where it was made.
  doc->OnPrimitive(33001);
  ASSERT_GE(Capture(), 0);
}

// The texture name of a model belongs to the context of the view that drew it:
// a camera view opened later on the same project shows the model textured again.
TEST_F(CaptureTest, ReopenedViewShowsTheTextureAgain) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  doc->OnImportModel(WriteYellowQuad(dir, "0 -20 -20\n0 20 -20\n0 20 20\n0 -20 20\n"));
  // The wall is the plane x = 0: look at it along -x.
  auto lookAtWall = [&] {
    view->OnCommand(ID_SHOW_AXIS);
    view->LookAt(12, 0, 0, 0, 0, 0, 0, 0, 1);
  };
  auto centreIsYellow = [&] {
    const int index = Capture();
    if (index < 0) return false;
    uint8_t r, g, b;
    doc->GetImage(index)->GetPixelRGB(320, 240, r, g, b);
    return r > 200 && g > 200 && b < 80;
  };
  lookAtWall();
  EXPECT_TRUE(centreIsYellow());

  OpenView();
  lookAtWall();
  EXPECT_TRUE(centreIsYellow());

  // Also when the view let go of the project before it closed.
  view->SetDocument(nullptr);
  OpenView();
  lookAtWall();
  EXPECT_TRUE(centreIsYellow());
}

// Notes, on a rendering thread after the scene is drawn, which context is
// current and the size of the texture bound for the model in it.
class ContextProbe : public RenderHooks {
 public:
  void AfterScene(const FrameInputs& inputs) override {
    if (!inputs.scene || !inputs.scene->model) return;
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    std::lock_guard lock(mutex);
    contexts.insert(QOpenGLContext::currentContext());
    textureWidths.insert(width);
    ++frames;
  }
  std::mutex mutex;
  std::set<const void*> contexts;
  std::set<int> textureWidths;
  int frames = 0;
};

// Two camera views of one project in one process, each rendering in a context of
// its own: both draw the textured model from GL objects made in their own context
// and capture a correct picture.
TEST_F(CaptureTest, TwoViewsOfOneSceneEachCaptureFromTheirOwnContext) {
  view.reset();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A 4 x 4 wall in the plane x = 0, textured yellow.
  doc->OnImportModel(WriteYellowQuad(dir, "0 -2 -2\n0 2 -2\n0 2 2\n0 -2 2\n"));
  ASSERT_NE(doc->GetModel(), nullptr);

  auto probes = std::array{std::make_shared<ContextProbe>(), std::make_shared<ContextProbe>()};
  std::array<std::unique_ptr<CLumoraView>, 2> views;
  for (int k = 0; k < 2; ++k) {
    views[k] = std::make_unique<CLumoraView>();
    ASSERT_TRUE(views[k]->SetRenderHooks(probes[k]));
    views[k]->SetDocument(doc.get());
    views[k]->resize(640, 480);
    views[k]->show();
  }
  // Two viewpoints on the wall, from either side of the x axis.
  views[0]->LookAt(12, 0, 0, 0, 0, 0, 0, 0, 1);
  views[1]->LookAt(9, -4, 2, 0, 0, 0, 0, 0, 1);
  for (auto& v : views) {
    ASSERT_TRUE(PumpUntil([&] { return v->HasContext(); }));
    v->OnCommand(ID_SHOW_AXIS);  // the wall alone
  }

  for (int k = 0; k < 2; ++k) {
    const int index = doc->GetImageCount();
    views[k]->CaptureCurrent();
    ASSERT_TRUE(PumpUntil([&] { return !views[k]->IsCapturePending(); }));
    ASSERT_EQ(doc->GetImageCount(), index + 1);
    const CImageFile& image = *doc->GetImage(index);
    const CCameraMatrix& camera = *doc->GetCamera(index);
    const std::string shot = (std::filesystem::path(::testing::TempDir()) /
                              ("lumora_two_views_" + std::to_string(k) + ".png"))
                                 .string();
    CImageFile copy;
    ASSERT_TRUE(copy.Create(image.GetWidth(), image.GetHeight(), 24));
    for (int y = 0; y < image.GetHeight(); ++y)
      for (int x = 0; x < image.GetWidth(); ++x) {
        uint8_t r, g, b;
        image.GetPixelRGB(x, y, r, g, b);
        copy.SetPixelRGB(x, y, r, g, b);
      }
    EXPECT_TRUE(copy.Save(shot, ImageFormatCode::Png));
    // Points on the wall are yellow, points beside it white background.
    auto pixelAt = [&](double y, double z, uint8_t rgb[3]) {
      double u, v;
      ASSERT_TRUE(camera.Project(0, y, z, u, v));
      TopDownPixel(image, static_cast<int>(std::floor(u)), static_cast<int>(std::floor(v)) + 1,
                   rgb);
    };
    for (const auto& [y, z] : {std::pair{0.0, 0.0}, {1.5, 1.5}, {-1.5, -1.0}, {1.0, -1.7}}) {
      uint8_t rgb[3];
      pixelAt(y, z, rgb);
      EXPECT_GT(rgb[0], 200) << "view " << k << " at " << y << ", " << z << " (" << shot << ")";
      EXPECT_GT(rgb[1], 200) << "view " << k << " at " << y << ", " << z;
      EXPECT_LT(rgb[2], 80) << "view " << k << " at " << y << ", " << z;
    }
    for (const auto& [y, z] : {std::pair{3.0, 0.0}, {0.0, -3.0}}) {
      uint8_t rgb[3];
      pixelAt(y, z, rgb);
      EXPECT_TRUE(IsWhite(rgb)) << "view " << k << " at " << y << ", " << z;
    }
  }
  for (auto& v : views) ASSERT_TRUE(WaitUntilIdle(*v));

  // Each view drew in one context, not the other's, and the texture it bound there
  // was the model's (4 texels wide), made in that context.
  for (auto& probe : probes) {
    std::lock_guard lock(probe->mutex);
    EXPECT_GT(probe->frames, 0);
    EXPECT_EQ(probe->contexts.size(), 1u);
    EXPECT_EQ(probe->textureWidths, std::set<int>{4});
  }
  EXPECT_NE(*probes[0]->contexts.begin(), *probes[1]->contexts.begin());
  for (auto& v : views) v.reset();
}

}  // namespace

}  // namespace lumora
