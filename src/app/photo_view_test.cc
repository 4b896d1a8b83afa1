#include "app/photo_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>

#include "app/app_test_support.h"
#include "app/child_frame.h"
#include "app/profile.h"
#include "app/shell_test_fixture.h"
#include "app/snake_settings_dialog.h"
#include "base/messages.h"
#include "contours/bspline.h"
#include "contours/contour_formats.h"
#include "contours/snake.h"
#include "images/image_file.h"
#include "numerics/matrix.h"
#include "testing/files.h"

namespace lumora {

namespace {

using test::ModalScript;

constexpr int kW = 200, kH = 150;
constexpr double kCx = 100, kCy = 75, kRadius = 40;

// A bright disc (220) of radius 40 around (100, 75) on a dark ground (40), each
// pixel's grey by the fraction of it inside the circle.
std::unique_ptr<CImageFile> DiscImage() {
  auto image = std::make_unique<CImageFile>();
  EXPECT_TRUE(image->Create(kW, kH, 24, 0));
  constexpr int kSub = 8;
  for (int r = 0; r < kH; ++r)
    for (int c = 0; c < kW; ++c) {
      int inside = 0;
      for (int i = 0; i < kSub; ++i)
        for (int j = 0; j < kSub; ++j)
          inside += std::hypot(c + (j + 0.5) / kSub - kCx, r + (i + 0.5) / kSub - kCy) <= kRadius;
      const double f = static_cast<double>(inside) / (kSub * kSub);
      const auto v = static_cast<uint8_t>(std::lround(40 + 180 * f));
      image->SetPixelRGB(c, kH - 1 - r, v, v, v);  // the container counts rows from the bottom
    }
  return image;
}

// A closed contour of n control points on a circle of radius `r` around the disc's
// centre.
std::unique_ptr<CBSpline> Ring(int n, double r) {
  auto curve = std::make_unique<CBSpline>(1);
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    curve->AddCtrlPt(kCx + r * std::cos(a), kCy + r * std::sin(a));
  }
  return curve;
}

// Mean distance of the curve, sampled 20 times per segment, to the disc's circle.
double MeanDistanceToCircle(const CBSpline& curve) {
  double sum = 0;
  int count = 0;
  CMatrix points;
  for (int i = 0; i < curve.GetSegmentCount(); ++i) {
    if (!curve.SampleSegment(i, 20, points)) return -1;
    for (int k = 0; k < 20; ++k, ++count)
      sum += std::abs(std::hypot(points.data[2 * k] - kCx, points.data[2 * k + 1] - kCy) - kRadius);
  }
  return count ? sum / count : -1;
}

std::vector<double> Coordinates(const CBSpline& curve) {
  std::vector<double> v;
  for (const auto& p : curve.ctrlPts) {
    v.push_back(p->x);
    v.push_back(p->y);
  }
  return v;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A move of the pointer with buttons held, as the window system delivers it.
void MoveTo(QWidget* widget, QPoint pos, Qt::MouseButtons buttons) {
  QMouseEvent event(QEvent::MouseMove, QPointF(pos), QPointF(widget->mapToGlobal(pos)),
                    Qt::NoButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

// A photo view of the disc image without a project, at zoom 1 in a 400 x 300
// window: image pixel (x, y) shows at window pixel (x + 100, y + 75).
class PhotoViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureDesktopApplication();
    test::ClearProfile();
    image_ = DiscImage();
    view_ = std::make_unique<CPhotoView>();
    view_->SetImage(image_.get());
    view_->SetSnake(&snake_);
    view_->resize(400, 300);
    view_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
    view_->OnInitialUpdate();
    ASSERT_EQ(view_->viewport()->size(), QSize(400, 300));
    ASSERT_DOUBLE_EQ(view_->Layout().GetZoom(), 1.0);
    ASSERT_EQ(view_->Layout().GetOffsetX(), 100);
    ASSERT_EQ(view_->Layout().GetOffsetY(), 75);
  }

  QWidget* Port() const { return view_->viewport(); }
  // The window position of an image position.
  QPoint At(double x, double y) const {
    view_->Layout().ImageToClient(x, y);
    return QPoint(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
  }
  void Click(QPoint p) { QTest::mouseClick(Port(), Qt::LeftButton, {}, p); }
  void Key(Qt::Key key) { QTest::keyClick(view_.get(), key); }

  std::unique_ptr<CImageFile> image_;
  CSnake snake_;
  std::unique_ptr<CPhotoView> view_;
};

TEST_F(PhotoViewTest, ClicksAndADoubleClickMakeAClosedContour) {
  view_->OnCommand(cmd::kSplineTool);
  EXPECT_TRUE(view_->QueryCommand(cmd::kSplineTool).checked);
  EXPECT_EQ(Port()->cursor().shape(), Qt::CrossCursor);
  Click(At(60, 40));
  Click(At(140, 40));
  Click(At(140, 110));
  ASSERT_NE(view_->Editor().GetBuilding(), nullptr);
  EXPECT_EQ(view_->Editor().GetBuilding()->GetCtrlPtCount(), 3);
  EXPECT_TRUE(snake_.GetSplines().empty());
  // The double click's first click adds the fourth point; the double click finishes.
  Click(At(60, 110));
  QTest::mouseDClick(Port(), Qt::LeftButton, {}, At(60, 110));
  ASSERT_EQ(snake_.GetSplines().size(), 1u);
  const CBSpline* curve = snake_.GetSplines()[0].get();
  EXPECT_EQ(curve->GetCtrlPtCount(), 4);
  EXPECT_TRUE(curve->GetClosed());
  EXPECT_EQ(curve->GetSegmentCount(), 4);
  EXPECT_EQ(Coordinates(*curve), (std::vector<double>{60, 40, 140, 40, 140, 110, 60, 110}));
  EXPECT_EQ(snake_.GetCurrent(), curve);  // the set was empty: the new contour is selected
  EXPECT_EQ(view_->Editor().GetBuilding(), nullptr);
  EXPECT_TRUE(view_->QueryCommand(cmd::kSelectTool).checked);
  // The contour shows in green, its normals in blue; the top side runs through
  // (100, 42.9), the middle of its first segment.
  const QImage shot = view_->Render();
  int green = 0, blue = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      green += shot.pixel(x, y) == qRgb(0, 255, 0);
      blue += shot.pixel(x, y) == qRgb(0, 0, 255);
    }
  EXPECT_GT(green, 200);
  EXPECT_GT(blue, 20);
  const QPoint top = At(100, 42.9);
  int nearTop = 0;
  for (int dx = -3; dx <= 3; ++dx)
    for (int dy = -1; dy <= 1; ++dy) nearTop += shot.pixel(top + QPoint(dx, dy)) == qRgb(0, 255, 0);
  EXPECT_GT(nearTop, 2);

  // A second contour while the first is selected (the last one): the new one is
  // selected. With nothing selected, the first contour of the set is.
  view_->OnCommand(cmd::kSplineTool);
  for (QPoint p : {At(10, 10), At(30, 10), At(30, 30)}) Click(p);
  QTest::mouseDClick(Port(), Qt::LeftButton, {}, At(30, 30));
  ASSERT_EQ(snake_.GetSplines().size(), 2u);
  EXPECT_EQ(snake_.GetCurrentIndex(), 1);
  EXPECT_EQ(snake_.GetSplines()[1]->GetCtrlPtCount(), 3);
}

TEST_F(PhotoViewTest, TheSelectToolMidDrawingDiscardsThePoints) {
  view_->OnCommand(cmd::kSplineTool);
  Click(At(20, 20));
  Click(At(60, 20));
  Key(Qt::Key_Backspace);  // removes the last point drawn
  ASSERT_NE(view_->Editor().GetBuilding(), nullptr);
  EXPECT_EQ(Coordinates(*view_->Editor().GetBuilding()), (std::vector<double>{20, 20}));
  view_->OnCommand(cmd::kSelectTool);
  EXPECT_EQ(view_->Editor().GetBuilding(), nullptr);
  EXPECT_TRUE(snake_.GetSplines().empty());
  EXPECT_EQ(Port()->cursor().shape(), Qt::ArrowCursor);
  // A drag with the spline tool adds nothing.
  view_->OnCommand(cmd::kSplineTool);
  QTest::mousePress(Port(), Qt::LeftButton, {}, At(20, 20));
  MoveTo(Port(), At(40, 40), Qt::LeftButton);
  QTest::mouseRelease(Port(), Qt::LeftButton, {}, At(40, 40));
  EXPECT_EQ(view_->Editor().GetBuilding(), nullptr);
}

TEST_F(PhotoViewTest, ADraggedPointLandsWhereTheButtonIsReleased) {
  snake_.GetSplines().push_back(Ring(8, 44));
  snake_.Select(1);
  view_->OnUpdate();
  const CBSpline* curve = snake_.GetCurrent();
  const double x0 = curve->ctrlPts[0]->x, y0 = curve->ctrlPts[0]->y;  // (144, 75)
  const QImage before = view_->Render();
  // Hovering over the point shows the move cursor.
  MoveTo(Port(), At(x0, y0), Qt::NoButton);
  EXPECT_TRUE(view_->Editor().IsHovering());
  EXPECT_EQ(Port()->cursor().shape(), Qt::SizeAllCursor);
  QTest::mousePress(Port(), Qt::LeftButton, {}, At(x0, y0));
  ASSERT_NE(view_->Editor().GetGrabbed(), nullptr);
  // The inverted disc marks the held point; it moves with the pointer.
  QImage held = view_->Render();
  const QPoint c = At(x0, y0);
  EXPECT_EQ(held.pixel(c.x() + 1, c.y() + 1) ^ 0xffffff, before.pixel(c.x() + 1, c.y() + 1));
  MoveTo(Port(), At(x0 + 10, y0 + 5), Qt::LeftButton);
  MoveTo(Port(), At(x0 + 20, y0 + 12), Qt::LeftButton);
  EXPECT_TRUE(view_->Editor().IsDragging());
  QTest::qWait(20);
  QTest::mouseRelease(Port(), Qt::LeftButton, {}, At(x0 + 20, y0 + 12));
  EXPECT_EQ(view_->Editor().GetGrabbed(), nullptr);
  EXPECT_DOUBLE_EQ(curve->ctrlPts[0]->x, x0 + 20);
  EXPECT_DOUBLE_EQ(curve->ctrlPts[0]->y, y0 + 12);
  EXPECT_EQ(snake_.GetHistoryCount(), 0);  // dragging keeps no history

  // Space moves the contour onto the disc; Backspace undoes the move.
  const std::vector<double> dragged = Coordinates(*curve);
  Key(Qt::Key_Space);
  EXPECT_NE(Coordinates(*snake_.GetCurrent()), dragged);
  Key(Qt::Key_Backspace);
  EXPECT_EQ(Coordinates(*snake_.GetCurrent()), dragged);
  // A click without moving does nothing.
  const QPoint p = At(snake_.GetCurrent()->ctrlPts[1]->x, snake_.GetCurrent()->ctrlPts[1]->y);
  Click(p);
  EXPECT_EQ(Coordinates(*snake_.GetCurrent()), dragged);
}

TEST_F(PhotoViewTest, HitToleranceIsThreeWindowPixels) {
  snake_.GetSplines().push_back(Ring(8, 44));
  snake_.Select(1);
  const double x0 = 144, y0 = 75;  // control point 0
  struct Case {
    double zoom;
    int hitPixels, missPixels;  // window pixels to the right of the point
  };
  for (const Case& c : {Case{0.5, 2, 3}, Case{4.0, 2, 3}}) {
    SCOPED_TRACE(c.zoom);
    view_->SetZoom(c.zoom, false);
    // The point in the middle of the window.
    view_->horizontalScrollBar()->setValue(static_cast<int>(x0 * c.zoom) - 200);
    view_->verticalScrollBar()->setValue(static_cast<int>(y0 * c.zoom) - 150);
    EXPECT_EQ(view_->Editor().HitTest(x0 + 2.99 / c.zoom, y0), 0);
    EXPECT_EQ(view_->Editor().HitTest(x0 + 3.0 / c.zoom, y0), -1);
    EXPECT_EQ(view_->Editor().HitTest(x0, y0 - 2.99 / c.zoom), 0);
    // With the mouse: the tolerance is 6 image pixels at 0.5, 0.75 at 4.
    const QPoint p = At(x0, y0);
    MoveTo(Port(), p + QPoint(c.hitPixels, 0), Qt::NoButton);
    EXPECT_TRUE(view_->Editor().IsHovering());
    MoveTo(Port(), p + QPoint(c.missPixels, 0), Qt::NoButton);
    EXPECT_FALSE(view_->Editor().IsHovering());
  }
  view_->SetZoom(0.5, false);
  EXPECT_EQ(view_->Editor().HitTest(x0 + 5.99, y0), 0);
  EXPECT_EQ(view_->Editor().HitTest(x0 + 6.0, y0), -1);
  view_->SetZoom(4.0, false);
  EXPECT_EQ(view_->Editor().HitTest(x0 + 0.74, y0), 0);
  EXPECT_EQ(view_->Editor().HitTest(x0 + 0.75, y0), -1);
}

TEST_F(PhotoViewTest, SpaceMovesTheSelectedContourOntoTheDisc) {
  // Control points a little outside: the curve starts about 2.5 pixels off the edge.
  snake_.GetSplines().push_back(Ring(12, 44.5));
  snake_.Select(1);
  const double start = MeanDistanceToCircle(*snake_.GetCurrent());
  EXPECT_GT(start, 2.0);
  for (int i = 0; i < 4; ++i) Key(Qt::Key_Space);
  const double after = MeanDistanceToCircle(*snake_.GetCurrent());
  EXPECT_LT(after, 0.5) << "start " << start;
  EXPECT_EQ(snake_.GetHistoryCount(), 4);

  // Move Until Converged: one more undo step, the count in the status text.
  snake_.GetSplines().push_back(Ring(12, 44.5));
  snake_.Select(1);
  ASSERT_EQ(snake_.GetCurrentIndex(), 1);
  const int history = snake_.GetHistoryCount();
  view_->OnCommand(cmd::kMoveUntilConverged);
  EXPECT_LT(MeanDistanceToCircle(*snake_.GetCurrent()), 0.5);
  EXPECT_EQ(snake_.GetHistoryCount(), history + 1);
  EXPECT_TRUE(view_->LastStatus().startsWith(QStringLiteral("Contour converged after")))
      << view_->LastStatus().toStdString();
}

TEST_F(PhotoViewTest, SpaceWithNothingSelectedDoesNothing) {
  snake_.GetSplines().push_back(Ring(12, 44.5));
  ASSERT_EQ(snake_.GetCurrent(), nullptr);
  const std::vector<double> before = Coordinates(*snake_.GetSplines()[0]);
  EXPECT_FALSE(view_->QueryCommand(cmd::kMoveSpline).enabled);
  Key(Qt::Key_Space);
  view_->OnCommand(cmd::kMoveSpline);
  EXPECT_EQ(Coordinates(*snake_.GetSplines()[0]), before);
  EXPECT_EQ(snake_.GetHistoryCount(), 0);
  // Tab selects it; N hides the normals; Delete removes it.
  Key(Qt::Key_Tab);
  EXPECT_EQ(snake_.GetCurrentIndex(), 0);
  EXPECT_TRUE(view_->QueryCommand(cmd::kClosedSpline).checked);
  EXPECT_TRUE(view_->Editor().GetShowNormals());
  Key(Qt::Key_N);
  EXPECT_FALSE(view_->Editor().GetShowNormals());
  Key(Qt::Key_R);
  EXPECT_NEAR(snake_.GetCurrent()->ctrlPts[1]->y, kCy - 44.5 * std::sin(std::numbers::pi / 3),
              1e-9);
  Key(Qt::Key_Delete);
  EXPECT_TRUE(snake_.GetSplines().empty());
}

TEST_F(PhotoViewTest, ZoomKeysAndCommands) {
  Key(Qt::Key_Plus);
  EXPECT_DOUBLE_EQ(view_->Layout().GetZoom(), 2.0);
  QTest::keyClick(view_.get(), Qt::Key_Minus, Qt::KeypadModifier);
  EXPECT_DOUBLE_EQ(view_->Layout().GetZoom(), 1.0);
  view_->OnCommand(cmd::kZoomOut);
  EXPECT_DOUBLE_EQ(view_->Layout().GetZoom(), 0.5);
  view_->OnCommand(cmd::kActualPixel);
  EXPECT_DOUBLE_EQ(view_->Layout().GetZoom(), 1.0);
  view_->OnCommand(cmd::kZoomIn);
  Key(Qt::Key_Escape);
  EXPECT_DOUBLE_EQ(view_->Layout().GetZoom(), 1.0);
  Key(Qt::Key_0);
  EXPECT_TRUE(view_->Layout().GetFitMode());
}

// The exported files hold exactly what the contour writers write.
TEST_F(PhotoViewTest, ExportWritesWhatTheContourWritersWrite) {
  test::ScratchFolder dir("photo_export");
  snake_.GetSplines().push_back(Ring(5, 30));
  snake_.GetSplines().push_back(Ring(4, 20));
  snake_.Select(1);
  snake_.Select(1);
  ASSERT_EQ(snake_.GetCurrentIndex(), 1);
  ModalScript script;
  struct Case {
    int command;
    const char* type;
    const char* name;
  };
  const Case cases[] = {
      {cmd::kExportSpline, "B-Spline file", "one.b"},
      {cmd::kExportSpline, "B-Spline ASCII file", "one.ba"},
      {cmd::kExportSpline, "Postscript File", "one.eps"},
      {cmd::kExportSnake, "B-Spline file", "all.b"},
      {cmd::kExportSnake, "B-Spline ASCII file", "all.ba"},
      {cmd::kExportSnake, "Postscript File", "all.eps"},
  };
  for (const Case& c : cases) {
    script.Answer(
        test::ChooseFiles({QString::fromStdString(dir / c.name)}, QString::fromLatin1(c.type)));
    view_->OnCommand(c.command);
  }
  EXPECT_TRUE(script.AllAnswered());
  EXPECT_TRUE(script.unexpected.empty());
  CBSpline& selected = *snake_.GetCurrent();
  ASSERT_TRUE(SaveBSplineFile(dir / "ref_one.b", selected));
  ASSERT_TRUE(SaveBSplineText(dir / "ref_one.ba", &selected));
  ASSERT_TRUE(ExportContoursEps(dir / "ref_one.eps", snake_, kW, kH, false));
  ASSERT_TRUE(SaveSnakeFile(dir / "ref_all.b", snake_));
  ASSERT_TRUE(SaveSnakeText(dir / "ref_all.ba", snake_));
  ASSERT_TRUE(ExportContoursEps(dir / "ref_all.eps", snake_, kW, kH, true));
  for (const char* name : {"one.b", "one.ba", "one.eps", "all.b", "all.ba", "all.eps"}) {
    SCOPED_TRACE(name);
    const std::string written = ReadBytes(dir / name);
    EXPECT_FALSE(written.empty());
    EXPECT_EQ(written, ReadBytes(dir / (std::string("ref_") + name)));
  }
  // Facts of the formats themselves: the closed 4-point contour's text, the
  // bounding box of the image.
  EXPECT_EQ(ReadBytes(dir / "one.ba").substr(0, 4), "1 4\n");
  EXPECT_EQ(ReadBytes(dir / "all.ba").substr(0, 18), "SnakeCtrlPtFile 2\n");
  EXPECT_NE(ReadBytes(dir / "all.eps").find("%%BoundingBox: 0 0 200 150 \n"), std::string::npos);
}

TEST_F(PhotoViewTest, SnakeSettingsAreKeptAndUsedBySpace) {
  EXPECT_EQ(LoadSnakeSettings(), SnakeSettings());
  ModalScript script;
  script.Answer([](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Snake Settings"));
    // The defaults show first.
    auto* samples = dialog.findChild<QSpinBox*>(QStringLiteral("samples"));
    auto* halfRange = dialog.findChild<QSpinBox*>(QStringLiteral("halfRange"));
    auto* threshold = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("threshold"));
    auto* strongest = dialog.findChild<QRadioButton*>(QStringLiteral("strongestEdge"));
    auto* nearest = dialog.findChild<QRadioButton*>(QStringLiteral("nearestPeak"));
    auto* snap = dialog.findChild<QCheckBox*>(QStringLiteral("snap"));
    ASSERT_TRUE(samples && halfRange && threshold && strongest && nearest && snap);
    EXPECT_EQ(samples->value(), 15);
    EXPECT_EQ(halfRange->value(), 3);
    EXPECT_EQ(threshold->value(), 0.0);
    EXPECT_TRUE(nearest->isChecked());
    EXPECT_FALSE(snap->isChecked());
    samples->setValue(20);
    halfRange->setValue(6);
    threshold->setValue(12.5);
    test::ClickIndicator(strongest);
    dialog.accept();
  });
  view_->OnCommand(cmd::kSnakeSettings);
  EXPECT_TRUE(script.AllAnswered());
  SnakeSettings expected;
  expected.samplesPerSegment = 20;
  expected.halfRange = 6;
  expected.threshold = 12.5;
  expected.search = EdgeSearch::StrongestEdge;
  EXPECT_EQ(LoadSnakeSettings(), expected);
  snake_.GetSplines().push_back(Ring(12, 44.5));
  snake_.Select(1);
  Key(Qt::Key_Space);
  EXPECT_EQ(view_->Editor().GetSettings(), expected);
  // A cancelled dialog keeps them.
  script.Answer([](QDialog& dialog) { dialog.reject(); });
  view_->OnCommand(cmd::kSnakeSettings);
  EXPECT_EQ(LoadSnakeSettings(), expected);
  // Settings spoilt in the profile give way to the defaults.
  QSettings(kProfileOrganization, kProfileApplication)
      .setValue(QStringLiteral("Snake Settings/HalfRange"), 5000);
  EXPECT_EQ(LoadSnakeSettings(), SnakeSettings());
  QSettings(kProfileOrganization, kProfileApplication)
      .setValue(QStringLiteral("Snake Settings/HalfRange"), QStringLiteral("wide"));
  EXPECT_EQ(LoadSnakeSettings(), SnakeSettings());
}

// The view in the program: opened from the explorer, saving the image under new
// names, the right-click menu, and the picture for the README.
class PhotoViewShellTest : public test::ShellTest {
 protected:
  CPhotoView* OpenPhoto(const std::string& path) {
    app_->OpenProject(std::nullopt);
    test::WriteImageWithCompanions(path, 1);
    Doc()->OnOpenImages({path});
    EXPECT_EQ(Doc()->GetImageCount(), 1);
    app_->OpenImageView(0);
    EXPECT_EQ(frame_->Children().size(), 1u);
    if (frame_->Children().empty()) return nullptr;
    return dynamic_cast<CPhotoView*>(frame_->Children()[0]->View());
  }
};

TEST_F(PhotoViewShellTest, SaveAsToAFolderThatCannotBeWrittenKeepsTheOldFile) {
  const std::string path = dir_ / "photo.bmp";
  CPhotoView* view = OpenPhoto(path);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->windowTitle(), QStringLiteral("Untitled Project - photo.bmp"));
  EXPECT_EQ(view->GetSnake(), Doc()->GetSnake(0));
  // A "folder" that is a regular file: nothing can be created in it, not even by
  // the superuser.
  const std::string blocker = dir_ / "not-a-folder";
  std::ofstream(blocker) << "x";
  Doc()->SetModifiedFlag(false);
  script_.Answer(test::ChooseFiles({QString::fromStdString(blocker + "/copy.png")}, "PNG Image"));
  script_.Answer(test::ExpectMessage(kFailedImageOutput));
  frame_->OnCommand(cmd::kSaveCurrentImageAs);
  EXPECT_TRUE(script_.AllAnswered());
  EXPECT_EQ(Doc()->GetImagePath(0).Text(), path);
  EXPECT_EQ(Doc()->GetImage(0)->GetPath(), path);
  EXPECT_EQ(view->windowTitle(), QStringLiteral("Untitled Project - photo.bmp"));
  EXPECT_FALSE(IsRegularFile(blocker + "/copy.png"));
  EXPECT_FALSE(Doc()->IsModified());

  // A name without an extension gets the chosen type's; the companions follow.
  script_.Answer(test::ChooseFiles({QString::fromStdString(dir_ / "copy")}, "PNG Image"));
  frame_->OnCommand(cmd::kSaveCurrentImageAs);
  const std::string copy = dir_ / "copy.png";
  EXPECT_EQ(Doc()->GetImagePath(0).Text(), copy);
  EXPECT_TRUE(IsRegularFile(copy));
  EXPECT_TRUE(IsRegularFile(dir_ / "copy.snk"));
  EXPECT_TRUE(IsRegularFile(dir_ / "copy.pa"));
  EXPECT_EQ(view->windowTitle(), QStringLiteral("Untitled Project - copy.png"));
  EXPECT_TRUE(Doc()->IsModified());
  CImageFile reread;
  ASSERT_TRUE(reread.Load(copy));
  EXPECT_EQ(reread.GetWidth(), 40);

  // Save Current Image writes the companions of the file it has: a deleted
  // contour file comes back.
  std::filesystem::remove(dir_ / "copy.snk");
  frame_->OnCommand(cmd::kSaveCurrentImage);
  EXPECT_TRUE(IsRegularFile(dir_ / "copy.snk"));
}

TEST_F(PhotoViewShellTest, RightClickMenuAndThePictureForTheReadme) {
  CPhotoView* view = OpenPhoto(dir_ / "photo.bmp");
  ASSERT_NE(view, nullptr);
  CChildFrame* child = frame_->Children()[0];
  child->resize(520, 420);
  frame_->resize(900, 640);
  QTest::qWait(50);
  // The right-click menu runs its commands through the main window.
  script_.AnswerMenu(test::ChooseMenuItem(QStringLiteral("S&pline Tool")));
  test::RightClick(view->viewport(), QPoint(30, 30));
  EXPECT_TRUE(script_.AllAnswered());
  EXPECT_EQ(view->Editor().GetTool(), EditorTool::Spline);
  EXPECT_TRUE(frame_->QueryCommand(cmd::kSplineTool).checked);
  frame_->OnCommand(cmd::kSelectTool);
  // The PhotoView toolbar shows the view's tools.
  frame_->UpdateCommandUi();
  for (QAction* action : frame_->ActionsOf(cmd::kSelectTool))
    EXPECT_TRUE(action->isChecked() && action->isEnabled());
  for (QAction* action : frame_->ActionsOf(cmd::kMoveSpline)) EXPECT_FALSE(action->isEnabled());
  // A click gives the view the keyboard: its keys work from there.
  frame_->activateWindow();
  (void)QTest::qWaitForWindowActive(frame_, 1000);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  if (QApplication::focusWidget() == view) {
    const double zoom = view->Layout().GetZoom();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(view->Layout().GetZoom(), 2 * zoom);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Minus);
  } else {
    // Another program on the display may hold the keyboard; the click still
    // asked for the focus.
    EXPECT_EQ(view->focusPolicy(), Qt::StrongFocus);
  }
  // Zoomed in, the image's contour selected with its normals, a second contour.
  frame_->OnCommand(cmd::kZoomIn);
  frame_->OnCommand(cmd::kZoomIn);
  frame_->OnCommand(cmd::kZoomIn);
  CSnake* snake = view->GetSnake();
  auto second = std::make_unique<CBSpline>(1);
  for (auto [x, y] : {std::pair{4.0, 4.0}, {10.0, 3.0}, {12.0, 9.0}, {6.0, 11.0}, {3.0, 8.0}})
    second->AddCtrlPt(x, y);
  snake->GetSplines().push_back(std::move(second));
  frame_->OnCommand(cmd::kNextSpline);
  EXPECT_EQ(snake->GetCurrentIndex(), 0);
  EXPECT_TRUE(frame_->QueryCommand(cmd::kMoveSpline).enabled);
  EXPECT_TRUE(frame_->QueryCommand(cmd::kClosedSpline).checked);
  view->update();
  QTest::qWait(100);
  const QImage shot = view->Render();
  // Normals in blue, the selected contour in green, the other in dark green.
  int blue = 0, green = 0, darkGreen = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QRgb p = shot.pixel(x, y);
      blue += p == qRgb(0, 0, 255);
      green += p == qRgb(0, 255, 0);
      darkGreen += p == qRgb(0, 128, 0);
    }
  EXPECT_GT(blue, 20);
  EXPECT_GT(green, 100);
  EXPECT_GT(darkGreen, 50);
  EXPECT_FALSE(test::SaveScreenshot(frame_, QStringLiteral("photo-view-zoomed")).isEmpty());
}

// A shaded ball and a dark box on a grained table, 360 x 270.
void WriteStillLife(const std::string& path) {
  CImageFile image;
  ASSERT_TRUE(image.Create(360, 270, 24, 0));
  for (int y = 0; y < 270; ++y)
    for (int x = 0; x < 360; ++x) {
      // Wood: bands along x, bent a little, with fine grain.
      const double grain = 0.5 + 0.5 * std::sin(0.09 * y + 0.6 * std::sin(0.021 * x));
      const int noise = static_cast<int>((x * 7919 + y * 104729) % 23) - 11;
      double r = 150 + 40 * grain + noise, g = 105 + 30 * grain + noise, b = 60 + 15 * grain;
      const double dx = x - 140.0, dy = y - 140.0, d = std::hypot(dx, dy);
      if (d <= 70) {  // the ball, lit from the upper left
        const double z = std::sqrt(70 * 70 - d * d) / 70;
        const double light =
            std::clamp(0.25 + 0.75 * (-0.45 * dx / 70 - 0.55 * dy / 70 + 0.7 * z), 0.1, 1.0);
        r = 60 + 170 * light;
        g = 90 + 150 * light;
        b = 200 * light + 40;
      } else if (x >= 240 && x < 320 && y >= 60 && y < 130) {  // the box
        r = 45 + (x - 240) / 4;
        g = 50;
        b = 58;
      }
      image.SetPixelRGB(x, 269 - y, static_cast<uint8_t>(std::clamp(r, 0.0, 255.0)),
                        static_cast<uint8_t>(std::clamp(g, 0.0, 255.0)),
                        static_cast<uint8_t>(std::clamp(b, 0.0, 255.0)));
    }
  ASSERT_TRUE(image.Save(path, ImageFormatCode::Bmp));
}

TEST_F(PhotoViewShellTest, ThePictureForTheReadme) {
  app_->OpenProject(std::nullopt);
  const std::string path = dir_ / "still-life.bmp";
  WriteStillLife(path);
  Doc()->OnOpenImages({path});
  ASSERT_EQ(Doc()->GetImageCount(), 1);
  app_->OpenImageView(0);
  ASSERT_EQ(frame_->Children().size(), 1u);
  auto* view = dynamic_cast<CPhotoView*>(frame_->Children()[0]->View());
  ASSERT_NE(view, nullptr);
  frame_->resize(1000, 640);
  frame_->Children()[0]->resize(620, 480);
  QTest::qWait(50);
  frame_->OnCommand(cmd::kZoomToFit);
  // Two contours drawn loosely around the ball and the box, then pulled onto
  // their edges with the strongest-edge search.
  SnakeSettings settings;
  settings.search = EdgeSearch::StrongestEdge;
  settings.halfRange = 6;
  StoreSnakeSettings(settings);
  CSnake* snake = view->GetSnake();
  auto ball = std::make_unique<CBSpline>(1);
  for (int i = 0; i < 12; ++i) {
    const double a = 2 * std::numbers::pi * i / 12;
    ball->AddCtrlPt(140 + 78 * std::cos(a), 140 + 78 * std::sin(a));
  }
  auto box = std::make_unique<CBSpline>(1);
  for (auto [x, y] : {std::pair{236.0, 56.0},
                      {280.0, 52.0},
                      {326.0, 55.0},
                      {325.0, 95.0},
                      {324.0, 135.0},
                      {280.0, 136.0},
                      {235.0, 134.0},
                      {236.0, 95.0}})
    box->AddCtrlPt(x, y);
  snake->GetSplines().push_back(std::move(box));
  snake->GetSplines().push_back(std::move(ball));
  frame_->OnCommand(cmd::kNextSpline);
  frame_->OnCommand(cmd::kMoveUntilConverged);
  frame_->OnCommand(cmd::kNextSpline);
  frame_->OnCommand(cmd::kMoveUntilConverged);
  EXPECT_EQ(snake->GetCurrentIndex(), 1);
  EXPECT_FALSE(frame_->statusBar()->currentMessage().isEmpty());
  // The ball's contour hugs its edge.
  double worst = 0;
  CMatrix points;
  const CBSpline& curve = *snake->GetCurrent();
  for (int i = 0; i < curve.GetSegmentCount(); ++i) {
    ASSERT_TRUE(curve.SampleSegment(i, 10, points));
    for (int k = 0; k < 10; ++k)
      worst = std::max(
          worst, std::abs(std::hypot(points.data[2 * k] - 140, points.data[2 * k + 1] - 140) - 70));
  }
  EXPECT_LT(worst, 2.5);
  EXPECT_TRUE(Doc()->IsModified());
  frame_->UpdateCommandUi();
  QTest::qWait(50);
  EXPECT_FALSE(test::SaveScreenshot(frame_, QStringLiteral("photo-view")).isEmpty());
}

}  // namespace

}  // namespace lumora
