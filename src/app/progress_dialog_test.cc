/*
 * Drives a ProgressDialog over a shown owner window and reads back what the user sees. It checks
 * the title's percentage, the status label and the bar, found by object name, and whether Escape
 * or the Cancel button cancels and hides the window. It also checks the position the destructor
 * writes to the profile and the next dialog reads back.
 */
#include "app/progress_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <memory>

#include "app/app_test_support.h"
#include "app/profile.h"

namespace lumora::test {

namespace {

class ProgressDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureDesktopApplication();
    // Cleared first so that a position remembered by an earlier test does not decide where the
    // dialog opens.
    ClearProfile();
    owner_ = std::make_unique<QWidget>();
    // A fixed, exposed owner gives the centring checks a known frame to compare against.
    owner_->setGeometry(200, 150, 600, 400);
    owner_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(owner_.get()));
  }

  static void PostEscape(QObject* to) {
    // Posted rather than sent, so the key reaches the window only when events are next processed,
    // by processEvents or inside PumpMessages.
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, {}));
  }

  std::unique_ptr<QWidget> owner_;
};

TEST_F(ProgressDialogTest, TitleShowsThePercentageOnceItMoves) {
  ProgressDialog progress(owner_.get(), QStringLiteral("Saving ..."));
  EXPECT_TRUE(progress.isVisible());
  EXPECT_EQ(progress.windowTitle(), QStringLiteral("Saving ..."));
  progress.SetStatus("Saving all images");
  EXPECT_EQ(progress.findChild<QLabel*>(QStringLiteral("status"))->text(),
            QStringLiteral("Saving all images"));
  EXPECT_EQ(progress.findChild<QPushButton*>(QStringLiteral("cancel"))->text(),
            QStringLiteral(" Cancel "));
  progress.SetPos(0);
  progress.SetRange(0, 5, 1);
  // Setting the range alone, with the position still 0, leaves the caption without a percentage.
  EXPECT_EQ(progress.windowTitle(), QStringLiteral("Saving ..."));
  const char* titles[] = {"Saving ... [20%]", "Saving ... [40%]", "Saving ... [60%]"};
  // Over the range 0..5 each step is a fifth: position 1 gives 20 % and 3 gives 60 %, and SetPos
  // returns the position it replaces.
  for (int pos = 1; pos <= 3; ++pos) {
    EXPECT_EQ(progress.SetPos(pos), pos - 1);
    EXPECT_EQ(progress.windowTitle(), QString::fromLatin1(titles[pos - 1]));
  }
  EXPECT_EQ(progress.findChild<QProgressBar*>(QStringLiteral("bar"))->value(), 3);
  SaveScreenshot(&progress, QStringLiteral("07-progress-window"));
  // The same position again leaves the title as it is.
  progress.setWindowTitle(QStringLiteral("untouched"));
  progress.SetPos(3);
  EXPECT_EQ(progress.windowTitle(), QStringLiteral("untouched"));
  // An empty range shows 0 %.
  progress.SetRange(4, 4, 1);
  progress.SetPos(4);
  EXPECT_EQ(progress.windowTitle(), QStringLiteral("Saving ... [0%]"));
  // A long status is cut at 511 characters.
  progress.SetStatus(std::string(2000, 'x'));
  EXPECT_EQ(progress.findChild<QLabel*>(QStringLiteral("status"))->text().size(), 511);
}

TEST_F(ProgressDialogTest, EscapeCancelsOnlyWhileTheOperationPumps) {
  ProgressDialog progress(owner_.get(), QStringLiteral("Saving ..."));
  // Escape handled while nothing pumps has no effect, not even at the next pump.
  PostEscape(&progress);
  // Delivers the Escape now, while the dialog is not pumping, so it is used up before PumpMessages
  // runs.
  QCoreApplication::processEvents();
  progress.PumpMessages(true);
  EXPECT_FALSE(progress.Cancelled());
  // A pump that does not allow Escape lets it through without cancelling.
  PostEscape(&progress);
  progress.PumpMessages(false);
  EXPECT_FALSE(progress.Cancelled());
  // Pressed while the operation works, it cancels at the next pump, whichever
  // window of the program it went to.
  PostEscape(owner_.get());
  // Still queued: posting alone changes nothing until events are processed.
  EXPECT_FALSE(progress.Cancelled());
  progress.PumpMessages(true);
  EXPECT_TRUE(progress.Cancelled());
  EXPECT_FALSE(progress.isVisible());
  // Cancelled, the window stays hidden; the operation still ends it.
  progress.SetPos(2);
  EXPECT_FALSE(progress.isVisible());
}

TEST_F(ProgressDialogTest, CancelButton) {
  ProgressDialog progress(owner_.get(), QStringLiteral("Saving ..."));
  // Each earlier test's dialog was destroyed with its scope, so this one is the only window
  // counted.
  EXPECT_EQ(ProgressDialog::ActiveCount(), 1);
  QTest::mouseClick(progress.findChild<QPushButton*>(QStringLiteral("cancel")), Qt::LeftButton);
  EXPECT_TRUE(progress.Cancelled());
  EXPECT_FALSE(progress.isVisible());
}

TEST_F(ProgressDialogTest, PlaceIsRememberedAndCentredWhenOffTheScreen) {
  const QRect screen = owner_->screen()->geometry();
  {
    // Built with an empty profile, so it has no place to return to; the check allows 4 pixels of
    // Manhattan distance between the two frame centres.
    ProgressDialog progress(owner_.get(), QStringLiteral("Progress"));
    // Never placed before: centred on the owner.
    EXPECT_LE(
        (progress.frameGeometry().center() - owner_->frameGeometry().center()).manhattanLength(),
        4);
    // Leaving the scope runs the destructor, which writes this place to Settings/X and Settings/Y.
    progress.move(37, 41);
  }
  QSettings profile(kProfileOrganization, kProfileApplication);
  EXPECT_EQ(profile.value(QStringLiteral("Settings/X")).toInt(), 37);
  EXPECT_EQ(profile.value(QStringLiteral("Settings/Y")).toInt(), 41);
  {
    ProgressDialog progress(owner_.get(), QStringLiteral("Progress"));
    EXPECT_EQ(progress.pos(), QPoint(37, 41));
  }
  // One place past the right edge, one on the line just below the bottom and one left of the
  // screen: each is off the screen, so each dialog is centred.
  for (QPoint off : {QPoint(screen.width() + 5, 10), QPoint(10, screen.height()), QPoint(-1, 10)}) {
    profile.setValue(QStringLiteral("Settings/X"), off.x());
    profile.setValue(QStringLiteral("Settings/Y"), off.y());
    // Synced before the dialog is built, so the values are in the stored profile when it reads
    // them.
    profile.sync();
    ProgressDialog progress(owner_.get(), QStringLiteral("Progress"), true, true);
    EXPECT_LE(
        (progress.frameGeometry().center() - owner_->frameGeometry().center()).manhattanLength(), 4)
        << off.x() << "," << off.y();
  }
  // Not remembering: centred, and nothing is written.
  profile.setValue(QStringLiteral("Settings/X"), 5);
  profile.sync();
  {
    ProgressDialog progress(owner_.get(), QStringLiteral("Progress"), true, false);
    // With remembering off, the stored X of 5 is not used, and the move to 90 is not written back
    // at destruction.
    EXPECT_NE(progress.pos().x(), 5);
    progress.move(90, 90);
  }
  profile.sync();
  EXPECT_EQ(profile.value(QStringLiteral("Settings/X")).toInt(), 5);
}

}  // namespace

}  // namespace lumora::test
