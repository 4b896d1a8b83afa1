// The shell's dialogs and the camera view's frame: About and Help, the file
// dialogs of the imports, printing, the viewport sizes and the bars.

#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QToolBar>
#include <QWindow>

#include "app/child_frame.h"
#include "app/help_dialogs.h"
#include "app/photo_view.h"
#include "app/print_view.h"
#include "app/shell_test_fixture.h"
#include "scene/primitives.h"
#include "scene/scene_object.h"

namespace lumora::test {

namespace {

using ShellDialogsTest = ShellTest;

std::vector<std::string> Labels(QDialog& dialog) {
  std::vector<std::string> texts;
  for (QLabel* label : dialog.findChildren<QLabel*>())
    if (!label->text().isEmpty()) texts.push_back(label->text().toStdString());
  return texts;
}

bool Contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Checks the types a file dialog offers (what the user sees), then answers.
ModalScript::DialogAnswer ExpectTypes(std::vector<std::string> types,
                                      ModalScript::DialogAnswer then) {
  return [types, then](QDialog& dialog) {
    auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(combo, nullptr);
    std::vector<std::string> shown;
    for (int i = 0; i < combo->count(); ++i) shown.push_back(combo->itemText(i).toStdString());
    EXPECT_EQ(shown, types);
    EXPECT_EQ(combo->currentIndex(), 0);
    then(dialog);
  };
}

TEST_F(ShellDialogsTest, AboutAndKeyMapping) {
  script_.Answer([](QDialog& dialog) {
    EXPECT_NE(qobject_cast<AboutDlg*>(&dialog), nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About Lumora"));
    EXPECT_TRUE(Contains(Labels(dialog), "Lumora\nVersion 0.3.1.0b"));
    SaveScreenshot(&dialog, QStringLiteral("08-about"));
    ClickButton(QStringLiteral("OK"))(dialog);
  });
  TriggerMenu({"&Help", "&About Lumora..."});
  auto keys = [](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Help"));
    const std::vector<std::string> texts = Labels(dialog);
    EXPECT_TRUE(Contains(texts, "A Brief Help of Key Mapping:"));
    const std::pair<const char*, const char*> lines[] = {
        {"C", "Make a snapshot in the 3d model view"}, {"L", "Toggle axis in the 3d modelview"},
        {"R", "Show cameras in the model view"},       {"W", "Toggle wireframe model"},
        {"F", "Toggle polygon backface culling"},      {"[Spc]", "Move the B-snake to the contour"},
        {"[Tab]", "Switch between the B-Snakes"},      {"[Del]", "Delete selected B-Snake"},
    };
    for (auto [key, meaning] : lines) {
      EXPECT_TRUE(Contains(texts, key)) << key;
      EXPECT_TRUE(Contains(texts, meaning)) << meaning;
    }
    SaveScreenshot(&dialog, QStringLiteral("09-key-mapping"));
    ClickButton(QStringLiteral("OK"))(dialog);
  };
  script_.Answer(keys);
  TriggerMenu({"&Help", "Help: Key Mapping"});
  script_.Answer(keys);  // the toolbar's last button
  frame_->GeneralBar()->actions().back()->trigger();
  EXPECT_EQ(script_.seen.size(), 3u);
}

TEST_F(ShellDialogsTest, ImportsOpenImagesAndTheDifference) {
  frame_->OnCommand(cmd::kNewProject);
  const std::string model = WriteFile(
      dir_ / "tetra.lys", "4 4\n0 0 0  1 0 0  0 1 0  0 0 1\n0 2 1  0 1 3  0 3 2  1 2 3\n");
  script_.Answer(ExpectTypes({"ASCII Model File (*.lys)", "PLY Mesh (*.ply)",
                              "Wavefront Mesh (*.obj)", "All Model Files (*.*)"},
                             ChooseFiles({QString::fromStdString(model)})));
  frame_->GeneralBar()->actions().at(8)->trigger();  // Import Model
  ASSERT_NE(Doc()->GetModel(), nullptr);
  EXPECT_EQ(Doc()->GetModel()->GetVertexCount(), 4);

  QString title;
  script_.Answer(
      ExpectTypes({"B-Spline file (*.b)", "B-Spline ASCII file (*.ba)"}, RecordAndReject(&title)));
  TriggerMenu({"&Model", "Import &Surface of Revolution ..."});
  script_.Answer(ExpectTypes({"Wavefront NURBS file (*.obj)"}, RecordAndReject(&title)));
  TriggerMenu({"&Model", "Import &Tubular Surface ..."});
  EXPECT_EQ(Doc()->GetModel()->GetVertexCount(), 4);  // cancelled: the model stays

  // One point at distance 1 from the default cube (edge 2).
  TriggerMenu({"&Model", "&Primitives", "Cube"});
  const std::string cloud = WriteFile(dir_ / "cloud.lys", "1 0\n2 0 0\n");
  script_.Answer(ExpectTypes(
      {"ASCII Model File (*.lys)", "PLY Point Cloud (*.ply)", "XYZ Point Cloud (*.xyz)"},
      ChooseFiles({QString::fromStdString(cloud)})));
  TriggerMenu({"&Model", "Import Point &Cloud ..."});
  ASSERT_NE(Doc()->GetPointCloud(), nullptr);
  script_.Answer(ExpectMessage("Average distance to the surface is 1.000000\n"));
  TriggerMenu({"&Model", "Compute &Difference"});

  // Open Images: the type list, a file that does not load, one that does.
  const std::string good = dir_ / "good.bmp";
  WriteImageWithCompanions(good, 5);
  const std::string bad = WriteFile(dir_ / "bad.bmp", "BM not an image");
  script_.Answer(
      ExpectTypes({"All Formats", "BMP (*.BMP)", "JPEG (*.JPG;*.JPE)", "CompuServe GIF (*.GIF)",
                   "PNG (*.PNG)", "PGM (*.PGM;*.PPM)"},
                  ChooseFiles({QString::fromStdString(bad), QString::fromStdString(good)})));
  script_.Answer(ExpectMessage("Failed to load the image '" + bad + "'."));
  frame_->GeneralBar()->actions().at(7)->trigger();  // Open Images
  ASSERT_EQ(Doc()->GetImageCount(), 1);
  EXPECT_EQ(Doc()->GetImagePath(0).Text(), good);
}

TEST_F(ShellDialogsTest, CameraFrameSizesPrintingAndActivation) {
  frame_->OnCommand(cmd::kNewProject);
  frame_->OnCommand(kFirstPrimitiveCommand);  // Cube
  CLumoraView* view = OpenCameraView();
  ASSERT_NE(view, nullptr);
  CChildFrame* cameraFrame = frame_->ActiveChild();
  ASSERT_NE(cameraFrame, nullptr);

  // The viewport sizes resize the child frame, not the main window.
  const QSize mainSize = frame_->size();
  const QSize frameSize = cameraFrame->size();
  TriggerMenu({"&Model", "&Viewport Size", "&800 x 600"});
  EXPECT_TRUE(WaitFor([&] { return view->size() == QSize(800, 600); }));
  EXPECT_EQ(view->GetViewportWidth(), 800);
  EXPECT_EQ(cameraFrame->size(), frameSize + QSize(160, 120));
  EXPECT_EQ(frame_->size(), mainSize);
  cameraFrame->showMaximized();
  frame_->OnCommand(cmd::kViewport640);
  EXPECT_FALSE(cameraFrame->isMaximized());
  EXPECT_TRUE(WaitFor([&] { return view->size() == QSize(640, 480); }));
  WaitUntilIdle(*view);

  // Printing: the picture of the view on a page, here into a PDF file. The
  // picture comes from the screen, where other programs' windows (other tests on
  // the same display) may lie over ours for a moment.
  QImage picture;
  for (int attempt = 0; attempt < 20; ++attempt) {
    frame_->raise();
    view->Invalidate();
    WaitUntilIdle(*view);
    picture = GrabWidget(view);
    if (picture.size() == QSize(640, 480) && picture.pixel(320, 240) != picture.pixel(5, 5)) break;
  }
  ASSERT_EQ(picture.size(), QSize(640, 480));
  EXPECT_NE(picture.pixel(320, 240), picture.pixel(5, 5));  // the cube in the middle
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(dir_ / "view.pdf"));
  ASSERT_TRUE(PrintPicture(picture, printer));
  EXPECT_EQ(ReadFile(dir_ / "view.pdf").rfind("%PDF", 0), 0u);
  // The commands go through the toolkit's print dialogs.
  QString title;
  script_.Answer([&](QDialog& dialog) {
    EXPECT_NE(qobject_cast<QPrintDialog*>(&dialog), nullptr);
    dialog.reject();
  });
  PressKey(frame_, Qt::Key_P, Qt::ControlModifier);
  script_.Answer([&](QDialog& dialog) {
    EXPECT_NE(qobject_cast<QPrintPreviewDialog*>(&dialog), nullptr);
    dialog.reject();
  });
  TriggerMenu({"&File", "Print Pre&view"});
  EXPECT_EQ(script_.seen.size(), 2u);

  // An image frame takes the front; a click into the 3D view brings its frame back.
  frame_->OnCommand(kFirstPrimitiveCommand);
  const std::string image = dir_ / "a.bmp";
  WriteImageWithCompanions(image, 1);
  ASSERT_TRUE(Doc()->LoadImageWithCompanions(image));
  Doc()->RefreshViews();
  DoubleClickExplorer({image, 0, ExplorerItemKind::Image});
  ASSERT_NE(frame_->ActiveChild(), cameraFrame);
  EXPECT_FALSE(frame_->QueryCommand(cmd::kCaptureCurrent).enabled);
  QWindow* surface = nullptr;
  for (QWindow* window : QGuiApplication::allWindows())
    if (window->isVisible() && !window->inherits("QWidgetWindow")) surface = window;
  ASSERT_NE(surface, nullptr);
  QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(frame_->ActiveChild(), cameraFrame);
  EXPECT_TRUE(frame_->QueryCommand(cmd::kCaptureCurrent).enabled);
  // The Window menu lists both frames and arranges them.
  EXPECT_TRUE(frame_->QueryCommand(cmd::kCascade).enabled);
  frame_->OnCommand(cmd::kCascade);
  frame_->OnCommand(cmd::kCloseWindow);  // the active one: the camera view
  ASSERT_EQ(frame_->Children().size(), 1u);
  EXPECT_NE(dynamic_cast<CPhotoView*>(frame_->Children()[0]->View()), nullptr);
  // The open windows are listed by their titles: project, then image.
  TriggerMenu({"&Window", "&1 Untitled Project - a.bmp"});
  EXPECT_EQ(frame_->ActiveChild(), frame_->Children()[0]);
}

TEST_F(ShellDialogsTest, ViewMenuShowsAndHidesTheBars) {
  QToolBar* general = frame_->GeneralBar();
  QToolBar* photo = frame_->PhotoViewBar();
  TriggerMenu({"&View", "&Toolbar"});
  EXPECT_FALSE(general->isVisible());
  EXPECT_TRUE(photo->isVisible());  // the toolbar item is the first bar's only
  EXPECT_FALSE(frame_->QueryCommand(cmd::kViewToolbar).checked);
  TriggerMenu({"&View", "&Toolbar"});
  EXPECT_TRUE(general->isVisible());
  TriggerMenu({"&View", "&Status Bar"});
  EXPECT_FALSE(frame_->statusBar()->isVisible());
  TriggerMenu({"&View", "&Status Bar"});
  EXPECT_TRUE(frame_->statusBar()->isVisible());
  TriggerMenu({"&View", "&Project Bar"});
  EXPECT_FALSE(frame_->ProjectBar()->isVisible());
  EXPECT_FALSE(frame_->QueryCommand(cmd::kViewProjectBar).checked);
  TriggerMenu({"&View", "&Project Bar"});
  EXPECT_TRUE(frame_->ProjectBar()->isVisible());
  EXPECT_TRUE(frame_->QueryCommand(cmd::kViewProjectBar).checked);
  // In the project menu the same item is called "&General Toolbar".
  frame_->OnCommand(cmd::kNewProject);
  TriggerMenu({"&View", "&General Toolbar"});
  EXPECT_FALSE(general->isVisible());
}

}  // namespace

}  // namespace lumora::test
