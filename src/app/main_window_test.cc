// End-to-end flows through the real main window: menus, toolbars, the explorer,
// the camera view, the dialogs (answered by a script), the files written.

#include <gtest/gtest.h>

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <fstream>

#include "app/app_test_support.h"
#include "app/camera_frame.h"
#include "app/child_frame.h"
#include "app/commands.h"
#include "app/ext_file_dlg.h"
#include "app/image_frame_view.h"
#include "app/lumora_app.h"
#include "app/main_frame.h"
#include "app/project_view.h"
#include "base/archive.h"
#include "base/test_support.h"
#include "contours/bspline.h"
#include "contours/snake.h"
#include "images/image_file.h"
#include "numerics/camera_matrix.h"
#include "project/file_path.h"
#include "project/project_document.h"
#include "view3d/camera_view.h"

namespace lumora::test {

namespace {

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// A 40 x 30 picture with a camera and one closed contour around its middle
// written beside it.
void WriteImageWithCompanions(const std::string& path, int seed) {
  CImageFile image;
  ASSERT_TRUE(image.Create(40, 30, 24, 0));
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      image.SetPixelRGB(x, y, static_cast<uint8_t>(x * 6 + seed), static_cast<uint8_t>(y * 8),
                        static_cast<uint8_t>(seed * 40));
  ASSERT_TRUE(image.Save(path, 0));
  CCameraMatrix camera;
  for (int i = 0; i < 12; ++i) camera.data[i] = 0.5 * i - seed;
  std::ofstream pa(CompanionPath(path, ".pa"), std::ios::binary);
  CArchive paArchive(pa);
  camera.SerializeText(paArchive);
  CSnake snake;
  auto contour = std::make_unique<CBSpline>(1);
  for (auto [x, y] : {std::pair{12.0, 7.0}, {28.0, 7.0}, {28.0, 23.0}, {12.0, 23.0}})
    contour->AddCtrlPt(x, y);
  snake.GetSplines().push_back(std::move(contour));
  std::ofstream snk(CompanionPath(path, ".snk"), std::ios::binary);
  CArchive snkArchive(snk);
  snake.Serialize(snkArchive);
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureDesktopApplication();
    ClearProfile();
    app_ = std::make_unique<CLumoraApp>();
    app_->InitInstance({});
    frame_ = app_->MainFrame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_));
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_));
  }

  void TearDown() override {
    EXPECT_TRUE(script_.unexpected.empty()) << Join(script_.unexpected);
    EXPECT_TRUE(script_.AllAnswered());
    app_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  CLumoraDoc* Doc() const { return app_->Document(); }

  std::vector<std::string> MenuTitles() const {
    std::vector<std::string> titles;
    for (QAction* action : frame_->menuBar()->actions())
      titles.push_back(action->text().toStdString());
    return titles;
  }

  // The explorer's tree as indented lines.
  std::vector<std::string> ExplorerLines() const {
    std::vector<std::string> lines;
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
      lines.push_back(std::string(2 * depth, ' ') + item->text(0).toStdString());
      for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), depth + 1);
    };
    QTreeWidget* tree = frame_->ProjectView();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) walk(tree->topLevelItem(i), 0);
    return lines;
  }

  // Opens the menus along the path as a user would and triggers the last item.
  void TriggerMenu(const QStringList& path) {
    std::vector<QMenu*> opened;
    QMenu* menu = nullptr;
    for (QAction* action : frame_->menuBar()->actions())
      if (action->text() == path[0]) menu = action->menu();
    ASSERT_NE(menu, nullptr) << path[0].toStdString();
    for (int i = 1; i < path.size(); ++i) {
      menu->popup(frame_->mapToGlobal(QPoint(40, 40)));
      opened.push_back(menu);
      QAction* found = nullptr;
      for (QAction* action : menu->actions())
        if (action->text() == path[i]) found = action;
      ASSERT_NE(found, nullptr) << path[i].toStdString();
      if (i + 1 < path.size()) {
        menu = found->menu();
        ASSERT_NE(menu, nullptr);
        continue;
      }
      for (QMenu* m : opened) m->hide();
      ASSERT_TRUE(found->isEnabled()) << path[i].toStdString();
      found->trigger();
    }
  }

  void DoubleClickExplorer(const ExplorerItem& record) {
    CProjectView* view = frame_->ProjectView();
    QTreeWidgetItem* item = view->ItemOfRecord(record);
    ASSERT_NE(item, nullptr) << record.name;
    view->scrollToItem(item);
    const QPoint at = view->visualItemRect(item).center();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
  }

  CLumoraView* OpenCameraView() {
    DoubleClickExplorer({"", 0, ExplorerItemKind::CameraView});
    CameraFrameView* camera = app_->FindCameraView();
    if (!camera) return nullptr;
    CLumoraView* view = camera->View();
    EXPECT_TRUE(WaitFor([&] { return view->HasContext(); }));
    EXPECT_TRUE(view->WaitUntilIdle());
    return view;
  }

  void Capture(CLumoraView* view) {
    const int before = Doc()->GetImageCount();
    frame_->OnCommand(cmd::kCaptureCurrent);
    ASSERT_TRUE(WaitFor([&] { return Doc()->GetImageCount() == before + 1; }));
    view->WaitUntilIdle();
  }

  ModalScript script_;
  std::unique_ptr<CLumoraApp> app_;
  CMainFrame* frame_ = nullptr;
  ScratchFolder dir_{"shell"};
};

TEST_F(MainWindowTest, StartsWithNoProjectAndItsMenu) {
  EXPECT_EQ(Doc(), nullptr);
  EXPECT_EQ(frame_->CurrentMenu(), MenuSet::NoProject);
  EXPECT_EQ(MenuTitles(), (std::vector<std::string>{"&File", "&View", "&Help"}));
  EXPECT_TRUE(ExplorerLines().empty());
  EXPECT_EQ(frame_->windowTitle(), QStringLiteral("Lumora"));
  EXPECT_EQ(frame_->GeneralBar()->windowTitle(), QStringLiteral("Genernal"));
  EXPECT_EQ(frame_->PhotoViewBar()->windowTitle(), QStringLiteral("PhotoView"));
  EXPECT_EQ(frame_->ProjectBar()->windowTitle(), QStringLiteral("Project Explorer"));
  EXPECT_EQ(frame_->IdlePane()->text(), QStringLiteral("Ready"));
  EXPECT_EQ(frame_->ProjectBar()->width(), 200);
  // Close Project has nothing to close; the photo and camera commands no view.
  for (int id : {cmd::kCloseProject, cmd::kSaveProject, cmd::kCaptureCurrent, cmd::kZoomIn})
    EXPECT_FALSE(frame_->QueryCommand(id).enabled) << id;
  EXPECT_TRUE(frame_->QueryCommand(cmd::kNewProject).enabled);
  // The status bar shows a command's prompt while the pointer is on its button.
  QAction* open = frame_->GeneralBar()->actions().at(1);
  EXPECT_EQ(open->statusTip(), QStringLiteral("Open existing project"));
  EXPECT_EQ(open->toolTip(), QStringLiteral("Open Project"));
  // Right-clicking the empty explorer shows no menu (the script would see it).
  RightClick(frame_->ProjectView()->viewport(), QPoint(20, 20));
  EXPECT_FALSE(SaveScreenshot(frame_, QStringLiteral("01-no-project")).isEmpty());
}

// The whole road: a new project, a primitive, the camera view, a capture,
// Save As with a prefix, close, reopen from the recent files, export, removal.
TEST_F(MainWindowTest, ProjectFromNewToExport) {
  // Ctrl+N reaches New Project.
  QTest::keyClick(frame_, Qt::Key_N, Qt::ControlModifier);
  ASSERT_NE(Doc(), nullptr);
  EXPECT_EQ(frame_->CurrentMenu(), MenuSet::Project);
  EXPECT_EQ(MenuTitles(), (std::vector<std::string>{"&File", "&View", "&Images", "&Model",
                                                    "&Window", "&Help"}));
  EXPECT_EQ(ExplorerLines(), (std::vector<std::string>{"Untitled Project", "  Images",
                                                       "  GL Views", "    All Cameras"}));
  EXPECT_EQ(frame_->windowTitle(), QStringLiteral("Untitled Project[*] - Lumora"));
  EXPECT_FALSE(frame_->isWindowModified());

  TriggerMenu({"&Model", "&Primitives", "Torus"});
  ASSERT_NE(Doc()->GetModel(), nullptr);
  EXPECT_TRUE(frame_->isWindowModified());

  // The camera view opens once; a second double-click only brings it forward.
  CLumoraView* view = OpenCameraView();
  ASSERT_NE(view, nullptr);
  DoubleClickExplorer({"", 0, ExplorerItemKind::CameraView});
  EXPECT_EQ(frame_->Children().size(), 1u);
  EXPECT_EQ(view->size(), QSize(640, 480));

  // A loaded image with its companions, and a capture.
  const std::string loaded = dir_ / "photo.bmp";
  WriteImageWithCompanions(loaded, 1);
  script_.Answer(ChooseFiles({QString::fromStdString(loaded)}));
  TriggerMenu({"&File", "Open Images ..."});
  ASSERT_EQ(Doc()->GetImageCount(), 1);
  const int captureNumber = CLumoraView::NextCaptureNumber();
  frame_->ActivateChild(frame_->Children().front());
  Capture(view);
  const std::string captureName = "Capture " + std::to_string(captureNumber);
  EXPECT_EQ(ExplorerLines(),
            (std::vector<std::string>{"Untitled Project", "  Images", "    photo.bmp",
                                      "    " + captureName, "  GL Views", "    All Cameras"}));
  SaveScreenshot(frame_, QStringLiteral("02-project-with-camera-view"));

  // A contour drawn on the capture (as the photo view will) is an unsaved change.
  auto contour = std::make_unique<CBSpline>(1);
  for (auto [x, y] : {std::pair{300.0, 200.0}, {340.0, 200.0}, {340.0, 260.0}, {300.0, 260.0}})
    contour->AddCtrlPt(x, y);
  Doc()->GetSnake(1)->GetSplines().push_back(std::move(contour));
  Doc()->SetModifiedFlag(true);

  // Save As: the project's name, then the prefix of the new images (project
  // mode: the list and the options are disabled).
  const std::string project = dir_ / "p.opj";
  script_.Answer(ChooseFiles({QString::fromStdString(project)}));
  script_.Answer([&](QDialog& dialog) {
    auto* ext = qobject_cast<CExtFileDlg*>(&dialog);
    ASSERT_NE(ext, nullptr);
    auto* list = ext->findChild<QListWidget*>(QStringLiteral("photoList"));
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text().toStdString(), loaded);
    EXPECT_EQ(list->item(1)->text().toStdString(), captureName + " (New)");
    EXPECT_FALSE(list->isEnabled());
    EXPECT_FALSE(ext->findChild<QRadioButton*>(QStringLiteral("binary"))->isEnabled());
    QFileDialog* files = ext->FileDialog();
    ChooseFileType(*files, QStringLiteral("PNG Image"));
    files->setDirectory(QString::fromStdString(dir_.Path().string()));
    files->selectFile(QStringLiteral("shot.png"));
    SaveScreenshot(ext, QStringLiteral("03-save-images-dialog-project-mode"));
    QTest::mouseClick(files->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save),
                      Qt::LeftButton);
  });
  TriggerMenu({"&File", "Save Project &As..."});
  EXPECT_EQ(Doc()->GetPathName(), project);
  EXPECT_FALSE(frame_->isWindowModified());
  EXPECT_EQ(frame_->windowTitle(), QStringLiteral("p.opj[*] - Lumora"));
  for (const char* name : {"shot_0.png", "shot_0.pa", "shot_0.snk", "shot_1.png", "shot_1.pa",
                           "shot_1.snk", "p.opj"})
    EXPECT_TRUE(IsRegularFile(dir_ / name)) << name;
  EXPECT_EQ(ReadFile(project), "Orbatex Project, Version 1.0\n./shot_0.png\n./shot_1.png\n");
  ASSERT_FALSE(app_->RecentFiles().Entries().empty());
  EXPECT_EQ(app_->RecentFiles().Entries()[0], project);

  // What the project holds, to compare after reopening.
  const CMatrix camera1 = *Doc()->GetCamera(1);
  const int capturedWidth = Doc()->GetImage(1)->GetWidth();

  TriggerMenu({"&File", "Close Projec&t"});  // saved: no question
  EXPECT_EQ(Doc(), nullptr);
  EXPECT_EQ(frame_->CurrentMenu(), MenuSet::NoProject);
  EXPECT_TRUE(frame_->Children().empty());
  EXPECT_TRUE(ExplorerLines().empty());

  TriggerMenu({"&File", "&1 " + QString::fromStdString(AbbreviatePath(project, 30))});
  ASSERT_NE(Doc(), nullptr);
  ASSERT_EQ(Doc()->GetImageCount(), 2);
  EXPECT_EQ(Doc()->GetImagePath(0).Text(), dir_ / "shot_0.png");
  ASSERT_NE(Doc()->GetCamera(0), nullptr);
  ASSERT_NE(Doc()->GetCamera(1), nullptr);
  // The camera file keeps seven significant digits ("%10.6le").
  for (int i = 0; i < 12; ++i)
    EXPECT_NEAR(Doc()->GetCamera(1)->data[i], camera1.data[i],
                1e-6 * std::max(1.0, std::abs(camera1.data[i])));
  EXPECT_EQ(Doc()->GetImage(1)->GetWidth(), capturedWidth);
  ASSERT_EQ(Doc()->GetSnake(0)->GetSplines().size(), 1u);
  ASSERT_EQ(Doc()->GetSnake(1)->GetSplines().size(), 1u);
  EXPECT_EQ(Doc()->GetSnake(1)->GetSplines()[0]->GetCtrlPtCount(), 4);
  EXPECT_EQ(ExplorerLines(),
            (std::vector<std::string>{"p.opj", "  Images", "    shot_0.png", "    shot_1.png",
                                      "  GL Views", "    All Cameras"}));

  // Export as binary silhouettes in grey, only the first image, contours as text.
  const std::string out = dir_ / "out";
  std::filesystem::create_directories(out);
  script_.Answer([&](QDialog& dialog) {
    auto* ext = qobject_cast<CExtFileDlg*>(&dialog);
    ASSERT_NE(ext, nullptr);
    auto* list = ext->findChild<QListWidget*>(QStringLiteral("photoList"));
    EXPECT_TRUE(list->isEnabled());
    QTest::mouseClick(ext->findChild<QPushButton*>(QStringLiteral("cancelAll")), Qt::LeftButton);
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_Space);  // checks the first photo again
    ClickIndicator(ext->findChild<QRadioButton*>(QStringLiteral("grayscale")));
    ClickIndicator(ext->findChild<QRadioButton*>(QStringLiteral("binary")));
    ClickIndicator(ext->findChild<QCheckBox*>(QStringLiteral("saveSilhouettes")));
    QFileDialog* files = ext->FileDialog();
    ChooseFileType(*files, QStringLiteral("Bitmap"));
    files->setDirectory(QString::fromStdString(out));
    files->selectFile(QStringLiteral("series.bmp"));
    SaveScreenshot(ext, QStringLiteral("04-export-dialog"));
    QTest::mouseClick(files->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save),
                      Qt::LeftButton);
  });
  QTest::keyClick(frame_, Qt::Key_E, Qt::ControlModifier);  // Export Images ...
  EXPECT_TRUE(IsRegularFile(out + "/series_0.bmp"));
  EXPECT_TRUE(IsRegularFile(out + "/series_0.pa"));
  EXPECT_TRUE(IsRegularFile(out + "/series_0.sa"));
  EXPECT_FALSE(IsRegularFile(out + "/series_0.snk"));
  EXPECT_FALSE(IsRegularFile(out + "/series_1.bmp"));
  EXPECT_EQ(ReadFile(out + "/series_0.sa").rfind("SnakeCtrlPtFile 1\n", 0), 0u);
  CImageFile silhouette;
  ASSERT_TRUE(silhouette.Load(out + "/series_0.bmp", -1));
  uint8_t r = 1, g = 1, b = 1;
  silhouette.GetPixelRGB(20, 30 - 1 - 15, r, g, b);  // the middle: inside the contour
  EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({255, 255, 255}));
  silhouette.GetPixelRGB(1, 30 - 1 - 1, r, g, b);  // a corner: outside
  EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({0, 0, 0}));

  // An image frame, then Remove Image from the explorer's menu closes it.
  DoubleClickExplorer({dir_ / "shot_0.png", 0, ExplorerItemKind::Image});
  ASSERT_EQ(frame_->Children().size(), 1u);
  EXPECT_NE(dynamic_cast<CImageFrameView*>(frame_->Children()[0]->View()), nullptr);
  DoubleClickExplorer({dir_ / "shot_0.png", 0, ExplorerItemKind::Image});  // brought forward
  EXPECT_EQ(frame_->Children().size(), 1u);
  SaveScreenshot(frame_, QStringLiteral("05-image-frame"));
  CProjectView* explorer = frame_->ProjectView();
  QTreeWidgetItem* item = explorer->ItemOfRecord({dir_ / "shot_0.png", 0, ExplorerItemKind::Image});
  ASSERT_NE(item, nullptr);
  script_.AnswerMenu(ChooseMenuItem(QStringLiteral("Remove Image")));
  RightClick(explorer->viewport(), explorer->visualItemRect(item).center());
  ASSERT_EQ(Doc()->GetImageCount(), 1);
  EXPECT_EQ(Doc()->GetImagePath(0).Text(), dir_ / "shot_1.png");
  EXPECT_TRUE(frame_->Children().empty());
  EXPECT_TRUE(frame_->isWindowModified());
  // "Remove Image" on "All Cameras" removes nothing.
  explorer->setCurrentItem(explorer->ItemOfRecord({"", 0, ExplorerItemKind::CameraView}));
  EXPECT_FALSE(frame_->QueryCommand(cmd::kRemoveImage).enabled);
  frame_->OnCommand(cmd::kRemoveImage);
  EXPECT_EQ(Doc()->GetImageCount(), 1);

  // Closing now asks; Discard lets the project go.
  script_.Answer(ClickButton(QStringLiteral("Discard")));
  frame_->OnCommand(cmd::kCloseProject);
  EXPECT_EQ(Doc(), nullptr);
}

}  // namespace

}  // namespace lumora::test
