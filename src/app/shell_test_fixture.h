/*
 * Provides the fixture for tests that drive the real main window, and the helpers they share.
 * SetUp builds a fresh CLumoraApp on a cleared profile and waits until its main frame is exposed.
 * Tests then act through menus, explorer clicks and commands, while script_ answers the modal
 * dialogs they open, one queued answer at a time. TearDown fails the test when script_ recorded
 * unexpected entries or did not use all its answers. Only after that does it destroy the
 * application and flush the deferred deletions.
 */
#pragma once

// The fixture of the tests that drive the real main window: a fresh application
// object on a clean profile, a script for its dialogs, and the moves a user makes.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTreeWidget>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/camera_frame.h"
#include "app/commands.h"
#include "app/lumora_app.h"
#include "app/main_frame.h"
#include "app/project_view.h"
#include "base/archive.h"
#include "contours/bspline.h"
#include "contours/snake.h"
#include "images/image_file.h"
#include "numerics/camera_matrix.h"
#include "project/file_path.h"
#include "project/project_document.h"
#include "testing/files.h"
#include "view3d/camera_view.h"
#include "view3d/view_test_support.h"

namespace lumora::test {

// Every line gets its own trailing newline: an empty vector gives "", and {"a", "b"} gives
// "a\nb\n".
inline std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// A 40 x 30 picture with a camera and one closed contour around its middle
// written beside it.
inline void WriteImageWithCompanions(const std::string& path, int seed) {
  // ASSERT_TRUE returns from this void helper on failure, so no companion file is written after a
  // failed create or save.
  CImageFile image;
  ASSERT_TRUE(image.Create(40, 30, 24, 0));
  // The red channel depends on seed, so pictures written with different seeds differ.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      image.SetPixelRGB(x, y, static_cast<uint8_t>(x * 6 + seed), static_cast<uint8_t>(y * 8),
                        static_cast<uint8_t>(seed * 40));
  ASSERT_TRUE(image.Save(path, ImageFormatCode::Bmp));
  CCameraMatrix camera;
  // Entry i is 0.5 * i - seed: for seed 5 the twelve values run from -5 up to 0.5.
  for (int i = 0; i < 12; ++i) camera.data[i] = 0.5 * i - seed;
  // The camera and the contour are written to files derived from the picture's path, with the
  // extensions ".pa" and ".snk".
  std::ofstream pa(CompanionPath(path, ".pa"), std::ios::binary);
  CArchive paArchive(pa);
  camera.SerializeText(paArchive);
  CSnake snake;
  auto contour = std::make_unique<CBSpline>(1);
  // The four control points span a 16 by 16 square centred on the picture's middle, (20, 15).
  for (auto [x, y] : {std::pair{12.0, 7.0}, {28.0, 7.0}, {28.0, 23.0}, {12.0, 23.0}})
    contour->AddCtrlPt(x, y);
  snake.GetSplines().push_back(std::move(contour));
  std::ofstream snk(CompanionPath(path, ".snk"), std::ios::binary);
  CArchive snkArchive(snk);
  ASSERT_TRUE(snake.Serialize(snkArchive));
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The desktop application object must exist before CLumoraApp creates any widget.
    EnsureDesktopApplication();
    ClearProfile();
    app_ = std::make_unique<CLumoraApp>();
    app_->InitInstance({});
    frame_ = app_->MainFrame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_));
    // Other test programs may share the display and take the focus at any time:
    // nothing here depends on having it, but a user's window would.
    frame_->activateWindow();
    (void)QTest::qWaitForWindowActive(frame_, 1000);
  }

  void TearDown() override {
    EXPECT_TRUE(script_.unexpected.empty()) << Join(script_.unexpected);
    EXPECT_TRUE(script_.AllAnswered());
    // The application is destroyed first, and then the DeferredDelete events are sent, so objects
    // it released with deleteLater are freed within this test rather than in the next.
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
    // The walk is held in a std::function because a lambda cannot name itself for the recursive
    // call; each level indents by two spaces.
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
    // When two top-level titles are equal, the last one wins.
    for (QAction* action : frame_->menuBar()->actions())
      if (action->text() == path[0]) menu = action->menu();
    ASSERT_NE(menu, nullptr) << path[0].toStdString();
    for (int i = 1; i < path.size(); ++i) {
      // Each menu on the path is popped up before its items are searched, as a user would open it.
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
      // All opened menus are hidden before the trigger, as a click on an item would close them.
      for (QMenu* m : opened) m->hide();
      // A disabled item fails the test instead of being triggered silently.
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
    // A press and release first select the item, and the double click then opens it.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
  }

  CLumoraView* OpenCameraView() {
    // A record with an empty name and the CameraView kind stands for the camera view's item in the
    // explorer.
    DoubleClickExplorer({"", 0, ExplorerItemKind::CameraView});
    CameraFrameView* camera = app_->FindCameraView();
    // Null when no camera view was opened, so callers must check the result before use.
    if (!camera) return nullptr;
    CLumoraView* view = camera->View();
    EXPECT_TRUE(WaitFor([&] { return view->HasContext(); }));
    EXPECT_TRUE(WaitUntilIdle(*view));
    return view;
  }

  void Capture(CLumoraView* view) {
    const int before = Doc()->GetImageCount();
    frame_->OnCommand(cmd::kCaptureCurrent);
    // The capture counts as done only when exactly one image has been added to the count taken
    // before the command.
    ASSERT_TRUE(WaitFor([&] { return Doc()->GetImageCount() == before + 1; }));
    WaitUntilIdle(*view);
  }

  ModalScript script_;
  std::unique_ptr<CLumoraApp> app_;
  CMainFrame* frame_ = nullptr;
  ScratchFolder dir_{"shell"};
};

}  // namespace lumora::test
