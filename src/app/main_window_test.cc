// End-to-end flows through the real main window: menus, toolbars, the explorer,
// the camera view, the dialogs (answered by a script), the files written.

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "app/child_frame.h"
#include "app/ext_file_dlg.h"
#include "app/photo_view.h"
#include "app/shell_test_fixture.h"
#include "scene/primitives.h"

namespace lumora::test {

namespace {

using MainWindowTest = ShellTest;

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
  EXPECT_EQ(open->toolTip(), QStringLiteral("Open Project"));
  QWidget* button = frame_->GeneralBar()->widgetForAction(open);
  QTest::mouseMove(button, button->rect().center());
  EXPECT_TRUE(WaitFor([&] {
    return frame_->statusBar()->currentMessage() == QStringLiteral("Open existing project");
  }));
  QTest::mouseMove(frame_->MdiArea(), QPoint(300, 300));
  EXPECT_TRUE(WaitFor([&] { return frame_->statusBar()->currentMessage().isEmpty(); }));
  EXPECT_TRUE(frame_->IdlePane()->isVisible());
  // Right-clicking the empty explorer shows no menu (the script would see it).
  RightClick(frame_->ProjectView()->viewport(), QPoint(20, 20));
  EXPECT_FALSE(SaveScreenshot(frame_, QStringLiteral("01-no-project")).isEmpty());
}

// The whole road: a new project, a primitive, the camera view, a capture,
// Save As with a prefix, close, reopen from the recent files, export, removal.
TEST_F(MainWindowTest, ProjectFromNewToExport) {
  // Ctrl+N reaches New Project.
  PressKey(frame_, Qt::Key_N, Qt::ControlModifier);
  ASSERT_NE(Doc(), nullptr);
  EXPECT_EQ(frame_->CurrentMenu(), MenuSet::Project);
  EXPECT_EQ(MenuTitles(),
            (std::vector<std::string>{"&File", "&View", "&Images", "&Model", "&Window", "&Help"}));
  EXPECT_EQ(ExplorerLines(), (std::vector<std::string>{"Untitled Project", "  Images", "  GL Views",
                                                       "    All Cameras"}));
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
  for (const char* name :
       {"shot_0.png", "shot_0.pa", "shot_0.snk", "shot_1.png", "shot_1.pa", "shot_1.snk", "p.opj"})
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
  PressKey(frame_, Qt::Key_E, Qt::ControlModifier);  // Export Images ...
  EXPECT_TRUE(IsRegularFile(out + "/series_0.bmp"));
  EXPECT_TRUE(IsRegularFile(out + "/series_0.pa"));
  EXPECT_TRUE(IsRegularFile(out + "/series_0.sa"));
  EXPECT_FALSE(IsRegularFile(out + "/series_0.snk"));
  EXPECT_FALSE(IsRegularFile(out + "/series_1.bmp"));
  EXPECT_EQ(ReadFile(out + "/series_0.sa").rfind("SnakeCtrlPtFile 1\n", 0), 0u);
  CImageFile silhouette;
  ASSERT_TRUE(silhouette.Load(out + "/series_0.bmp"));
  uint8_t r = 1, g = 1, b = 1;
  silhouette.GetPixelRGB(20, 30 - 1 - 15, r, g, b);  // the middle: inside the contour
  EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({255, 255, 255}));
  silhouette.GetPixelRGB(1, 30 - 1 - 1, r, g, b);  // a corner: outside
  EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({0, 0, 0}));

  // An image frame, then Remove Image from the explorer's menu closes it.
  DoubleClickExplorer({dir_ / "shot_0.png", 0, ExplorerItemKind::Image});
  ASSERT_EQ(frame_->Children().size(), 1u);
  EXPECT_NE(dynamic_cast<CPhotoView*>(frame_->Children()[0]->View()), nullptr);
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

// Nothing is lost silently: closing the project, opening another, starting a new
// one or leaving the program with unsaved changes asks first, and Cancel keeps
// everything as it was.
TEST_F(MainWindowTest, UnsavedChangesAskBeforeTheProjectGoes) {
  frame_->OnCommand(cmd::kNewProject);
  CLumoraDoc* doc = Doc();
  ASSERT_NE(doc, nullptr);
  const std::string loaded = dir_ / "photo.bmp";
  WriteImageWithCompanions(loaded, 2);
  script_.Answer(ChooseFiles({QString::fromStdString(loaded)}));
  frame_->OnCommand(cmd::kOpenImages);
  ASSERT_EQ(doc->GetImageCount(), 1);
  DoubleClickExplorer({loaded, 0, ExplorerItemKind::Image});
  ASSERT_EQ(frame_->Children().size(), 1u);
  EXPECT_TRUE(frame_->isWindowModified());
  EXPECT_EQ(frame_->windowTitle(), QStringLiteral("Untitled Project[*] - Lumora"));

  const QString question = QStringLiteral("Save changes to Untitled Project?");
  auto cancel = [&](QDialog& dialog) {
    auto* box = qobject_cast<QMessageBox*>(&dialog);
    ASSERT_NE(box, nullptr) << Join(script_.seen);
    EXPECT_EQ(box->text(), question);
    SaveScreenshot(box, QStringLiteral("06-save-changes-question"));
    ClickButton(QStringLiteral("Cancel"))(dialog);
  };
  auto unchanged = [&] {
    EXPECT_EQ(Doc(), doc);
    EXPECT_EQ(doc->GetImageCount(), 1);
    EXPECT_EQ(frame_->Children().size(), 1u);
    EXPECT_EQ(frame_->CurrentMenu(), MenuSet::Project);
    EXPECT_TRUE(doc->IsModified());
  };
  script_.Answer(cancel);
  frame_->OnCommand(cmd::kCloseProject);
  unchanged();
  ASSERT_EQ(script_.seen.size(), 2u);
  script_.Answer(cancel);  // no "Cannot create the new project!" after a Cancel
  PressKey(frame_, Qt::Key_N, Qt::ControlModifier);
  unchanged();
  // Open Project asks for the file first, then about the changes.
  const std::string other = WriteFile(dir_ / "other.opj", "Orbatex Project, Version 1.0\n");
  script_.Answer(ChooseFiles({QString::fromStdString(other)}));
  script_.Answer(cancel);
  PressKey(frame_, Qt::Key_O, Qt::ControlModifier);
  unchanged();
  script_.Answer(cancel);
  EXPECT_FALSE(frame_->close());
  EXPECT_TRUE(frame_->isVisible());
  unchanged();
  EXPECT_EQ(script_.seen.size(), 6u);

  // Save: the question leads to the save dialog; a cancelled save keeps the
  // project too.
  script_.Answer(ClickButton(QStringLiteral("Save")));
  QString title;
  script_.Answer(RecordAndReject(&title));
  frame_->OnCommand(cmd::kCloseProject);
  EXPECT_EQ(title, QStringLiteral("Save As"));
  unchanged();
  // A save that succeeds lets it go.
  script_.Answer(ClickButton(QStringLiteral("Save")));
  script_.Answer(ChooseFiles({QString::fromStdString(dir_ / "kept")}));
  EXPECT_TRUE(frame_->close());
  EXPECT_EQ(Doc(), nullptr);
  EXPECT_EQ(ReadFile(dir_ / "kept.opj"), "Orbatex Project, Version 1.0\n./photo.bmp\n");
}

// While a progress window keeps the interface alive, the commands that would
// close the project or change its image list are refused.
TEST_F(MainWindowTest, CommandsThatWouldPullTheProjectAwayAreRefusedWhileBusy) {
  frame_->OnCommand(cmd::kNewProject);
  const std::string loaded = dir_ / "photo.bmp";
  WriteImageWithCompanions(loaded, 3);
  script_.Answer(ChooseFiles({QString::fromStdString(loaded)}));
  frame_->OnCommand(cmd::kOpenImages);
  ASSERT_EQ(Doc()->GetImageCount(), 1);
  CLumoraDoc* doc = Doc();

  // Export with a user who tries to close the project and remove the image while
  // the series is being written (the events arrive while the window pumps).
  std::vector<bool> enabledWhileBusy;
  script_.Answer([&](QDialog& dialog) {
    auto* ext = qobject_cast<CExtFileDlg*>(&dialog);
    ASSERT_NE(ext, nullptr);
    ext->FileDialog()->setDirectory(QString::fromStdString(dir_.Path().string()));
    ext->FileDialog()->selectFile(QStringLiteral("busy.bmp"));
    QTimer::singleShot(0, frame_, [&] {
      for (int id : {cmd::kCloseProject, cmd::kNewProject, cmd::kOpenImages, cmd::kExit,
                     cmd::kSaveProject, cmd::kExportImages})
        enabledWhileBusy.push_back(frame_->QueryCommand(id).enabled);
      enabledWhileBusy.push_back(frame_->QueryCommand(cmd::kImportModel).enabled);
      frame_->ProjectView()->setCurrentItem(
          frame_->ProjectView()->ItemOfRecord({loaded, 0, ExplorerItemKind::Image}));
      frame_->OnCommand(cmd::kRemoveImage);
      frame_->OnCommand(cmd::kCloseProject);
      EXPECT_FALSE(frame_->close());
    });
    static_cast<QDialog*>(ext->FileDialog())->accept();
  });
  frame_->OnCommand(cmd::kExportImages);
  EXPECT_EQ(enabledWhileBusy, (std::vector<bool>{false, false, false, false, false, false, true}));
  EXPECT_EQ(Doc(), doc);
  EXPECT_EQ(doc->GetImageCount(), 1);
  EXPECT_TRUE(IsRegularFile(dir_ / "busy_0.jpg"));  // the type chosen, JPEG, decides
  EXPECT_TRUE(frame_->isVisible());
  // Afterwards they work again.
  EXPECT_TRUE(frame_->QueryCommand(cmd::kCloseProject).enabled);
}

// A recent file that cannot be opened leaves no project open and is dropped from
// the list; the list lives in the profile.
TEST_F(MainWindowTest, RecentFilesAndTheCommandLine) {
  // A saved project to come back to.
  frame_->OnCommand(cmd::kNewProject);
  const std::string loaded = dir_ / "photo.bmp";
  WriteImageWithCompanions(loaded, 4);
  ASSERT_TRUE(Doc()->LoadImageWithCompanions(loaded));
  const std::string project = dir_ / "recent.opj";
  ASSERT_TRUE(Doc()->SaveProjectAs(project, true));
  app_->AddToRecentFileList(project);
  app_->AddToRecentFileList(dir_ / "gone.opj");
  ASSERT_TRUE(app_->CloseProject());

  script_.Answer(ExpectMessage("Failed to open document."));
  frame_->OnCommand(cmd::kRecentFileFirst);  // gone.opj, the most recent
  EXPECT_EQ(Doc(), nullptr);
  EXPECT_EQ(frame_->CurrentMenu(), MenuSet::NoProject);
  EXPECT_EQ(app_->RecentFiles().Entries(), std::vector<std::string>{project});
  EXPECT_FALSE(frame_->QueryCommand(cmd::kRecentFileFirst + 1).enabled);

  // Another start of the program finds the list in the profile, and a project
  // named on the command line opens at once.
  app_.reset();
  app_ = std::make_unique<CLumoraApp>();
  app_->InitInstance({QStringLiteral("-x"), QString::fromStdString(project)});
  frame_ = app_->MainFrame();
  EXPECT_EQ(app_->RecentFiles().Entries(), std::vector<std::string>{project});
  ASSERT_NE(Doc(), nullptr);
  EXPECT_EQ(Doc()->GetPathName(), project);
  EXPECT_EQ(Doc()->GetImageCount(), 1);
  EXPECT_EQ(frame_->CurrentMenu(), MenuSet::Project);
  EXPECT_EQ(ExplorerLines(), (std::vector<std::string>{"recent.opj", "  Images", "    photo.bmp",
                                                       "  GL Views", "    All Cameras"}));
}

// The picture of the README: a project with a model, captures from three
// viewpoints with their cameras shown, and an image frame beside the 3D view.
TEST_F(MainWindowTest, ReadmeScreenshot) {
  frame_->OnCommand(cmd::kNewProject);
  frame_->OnCommand(kFirstPrimitiveCommand + 1);  // Torus
  CLumoraView* view = OpenCameraView();
  ASSERT_NE(view, nullptr);
  for (double angle : {-0.35, 0.3, 0.3}) {
    view->Rotate(angle, 0.12);
    Capture(view);
  }
  // Step back and look down, so that the three cameras show around the torus.
  view->Rotate(-0.6, 0.5);
  view->Translate(0, 0, -22);
  frame_->OnCommand(cmd::kShowCameras);
  EXPECT_TRUE(frame_->QueryCommand(cmd::kShowCameras).checked);
  DoubleClickExplorer({"Capture " + std::to_string(CLumoraView::NextCaptureNumber() - 2), 1,
                       ExplorerItemKind::Image});
  frame_->OnCommand(cmd::kTile);
  frame_->ActivateChild(frame_->Children().front());
  EXPECT_NE(dynamic_cast<CameraFrameView*>(frame_->ActiveChild()->View()), nullptr);
  view->Invalidate();
  WaitUntilIdle(*view);
  frame_->UpdateCommandUi();
  const QString path = SaveScreenshot(frame_, QStringLiteral("main-window"));
  EXPECT_FALSE(path.isEmpty());
}
}  // namespace

}  // namespace lumora::test
