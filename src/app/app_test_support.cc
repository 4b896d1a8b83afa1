/*
 * Lets GUI tests drive the desktop shell without a person. It provides a QApplication with its own
 * profile and runtime folders, a ModalScript that answers modal dialogs and popup menus from
 * queues of scripted answers, factories for common answers, input helpers and screenshots. For its
 * lifetime, a ModalScript installs runners through SetModalRunner and SetMenuRunner. Each dialog
 * or menu that is shown takes the next queued answer; one shown with nothing queued is recorded in
 * unexpected and dismissed. EnsureDesktopApplication must run before any widget is made, because
 * it sets the environment and settings paths that Qt reads.
 */
#include "app/app_test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/modal.h"
#include "app/print_view.h"
#include "app/profile.h"

#ifndef LUMORA_TEST_ARTIFACTS
// A relative default, so artifacts land under the working folder unless the build defines another
// path.
#define LUMORA_TEST_ARTIFACTS "test-artifacts"
#endif

namespace lumora::test {

namespace {

// Joins the class name and title, plus a message box's text, e.g. "QMessageBox: Lumora: <text>".
// Used for both seen and unexpected.
std::string Describe(QDialog& dialog) {
  std::string text = dialog.metaObject()->className();
  text += ": " + dialog.windowTitle().toStdString();
  if (auto* box = qobject_cast<QMessageBox*>(&dialog)) text += ": " + box->text().toStdString();
  return text;
}

}  // namespace

void EnsureDesktopApplication() {
  // Only the first call builds the application. Any later call returns at once.
  if (QCoreApplication::instance()) return;
  // A profile and a runtime folder of the test's own, set before Qt reads them.
  const std::string base = QDir::tempPath().toStdString() + "/lumora-app-test-" +
                           std::to_string(QCoreApplication::applicationPid());
  const std::string config = base + "/config";
  const std::string runtime = base + "/runtime";
  QDir().mkpath(QString::fromStdString(config));
  QDir().mkpath(QString::fromStdString(runtime));
  // Gives owner-only access, as Qt expects of XDG_RUNTIME_DIR.
  QFile::setPermissions(QString::fromStdString(runtime),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  // These are static because QApplication keeps a reference to argc. The application itself is
  // never deleted.
  static int argc = 1;
  static char name[] = "lumora_app_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
  // Points both settings formats at the private config folder, so tests do not touch the user's
  // own profile.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(config));
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(config));
  QCoreApplication::setOrganizationName(kProfileOrganization);
  QCoreApplication::setApplicationName(kProfileApplication);
}

// Empties the profile stored under the names set above. sync writes the clearing out at once.
void ClearProfile() {
  QSettings profile(kProfileOrganization, kProfileApplication);
  profile.clear();
  profile.sync();
}

ModalScript::ModalScript() {
  // Every dialog is recorded in seen. A dialog with no queued answer is also recorded in
  // unexpected and rejected, and its result is returned.
  SetModalRunner([this](QDialog& dialog) {
    seen.push_back(Describe(dialog));
    if (dialogs_.empty()) {
      unexpected.push_back(Describe(dialog));
      dialog.reject();
      return dialog.result();
    }
    DialogAnswer answer = std::move(dialogs_.front());
    dialogs_.pop_front();
    // Remembered before the dialog shows, so focus can be given back once it closes.
    QWidget* active = QApplication::activeWindow();
    // The dialog is shown and events are processed first, so the answer acts on a visible,
    // laid-out dialog.
    dialog.show();
    QCoreApplication::processEvents();
    answer(dialog);
    // An answer that did not end the dialog must not leave it hanging.
    if (dialog.isVisible()) dialog.reject();
    // Without a window manager nothing gives the focus back: do it, as the
    // window system would.
    if (active && active->isVisible()) {
      active->activateWindow();
      (void)QTest::qWaitForWindowActive(active, 1000);
    }
    // The result comes from whatever ended the dialog: the answer's button, or the reject above.
    return dialog.result();
  });
  // The answer picks an action. A chosen action is triggered here, as a click would do, and
  // returned; nullptr means no choice was made.
  SetMenuRunner([this](QMenu& menu, const QPoint&) -> QAction* {
    if (menus_.empty()) {
      unexpected.push_back("QMenu: " + menu.title().toStdString());
      return nullptr;
    }
    MenuAnswer answer = std::move(menus_.front());
    menus_.pop_front();
    QAction* chosen = answer(menu);
    if (chosen) chosen->trigger();
    return chosen;
  });
}

// Removes both runners so that no later dialog or menu calls into this destroyed object.
ModalScript::~ModalScript() {
  SetModalRunner(nullptr);
  SetMenuRunner(nullptr);
}

// If the dialog is not a QMessageBox, ASSERT leaves only the lambda, and the script's reject then
// closes the dialog. Otherwise the text and title are checked and Ok is clicked.
ModalScript::DialogAnswer ExpectMessage(const std::string& text) {
  return [text](QDialog& dialog) {
    auto* box = qobject_cast<QMessageBox*>(&dialog);
    ASSERT_NE(box, nullptr) << dialog.metaObject()->className();
    EXPECT_EQ(box->text().toStdString(), text);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Lumora"));
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
  };
}

// Button text is compared with '&' mnemonics removed, so "&Save" matches "Save". The first match
// is clicked; no match adds a failure.
ModalScript::DialogAnswer ClickButton(const QString& buttonText) {
  return [buttonText](QDialog& dialog) {
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
      if (button->text().remove(QLatin1Char('&')) == buttonText) {
        QTest::mouseClick(button, Qt::LeftButton);
        return;
      }
    ADD_FAILURE() << "no button " << buttonText.toStdString();
  };
}

// A single path is typed bare; several are typed quoted and space-separated, e.g. "a.png" "b.png".
// paths must not be empty, because front() is read.
ModalScript::DialogAnswer ChooseFiles(const QStringList& paths, const QString& filter) {
  return [paths, filter](QDialog& dialog) {
    auto* files = qobject_cast<QFileDialog*>(&dialog);
    ASSERT_NE(files, nullptr) << dialog.metaObject()->className();
    if (!filter.isEmpty()) ChooseFileType(*files, filter);
    // Every path in one folder: the dialog's folder, then the names typed in.
    files->setDirectory(QFileInfo(paths.front()).absolutePath());
    QStringList names;
    for (const QString& path : paths)
      names << QLatin1Char('"') + QFileInfo(path).fileName() + QLatin1Char('"');
    files->selectFile(paths.size() == 1 ? QFileInfo(paths.front()).fileName()
                                        : names.join(QLatin1Char(' ')));
    static_cast<QDialog*>(files)->accept();
  };
}

// Finds the file type combo by object name and selects the first entry whose text starts with
// description. It emits activated, which setCurrentIndex alone does not, so the dialog reacts as
// it would to a user's choice.
void ChooseFileType(QFileDialog& dialog, const QString& description) {
  auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  ASSERT_NE(types, nullptr);
  const int index = types->findText(description, Qt::MatchStartsWith);
  ASSERT_GE(index, 0) << description.toStdString();
  types->setCurrentIndex(index);
  emit types->activated(index);
}

// Stores the title through the pointer, which must stay valid until the dialog is shown, then
// rejects.
ModalScript::DialogAnswer RecordAndReject(QString* title) {
  return [title](QDialog& dialog) {
    *title = dialog.windowTitle();
    dialog.reject();
  };
}

// Only an exact text match, '&' included, on an enabled action counts.
ModalScript::MenuAnswer ChooseMenuItem(const QString& text) {
  return [text](QMenu& menu) -> QAction* {
    for (QAction* action : menu.actions())
      if (action->text() == text && action->isEnabled()) return action;
    ADD_FAILURE() << "no enabled item " << text.toStdString();
    return nullptr;
  };
}

// Tries up to 40 times, 250 ms each, about ten seconds in all, to make the window active, since
// key clicks go to the active window.
void PressKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  bool active = window->isActiveWindow();
  for (int attempt = 0; attempt < 40 && !active; ++attempt) {
    window->activateWindow();
    active = QTest::qWaitForWindowActive(window, 250);
  }
  EXPECT_TRUE(active) << "the window never became active";
  // Nothing is dispatched between here and the key: the window is still active.
  QTest::keyClick(window, key, modifiers);
}

// After the click, the context menu event is sent directly at the same point, with its global
// position mapped from the widget.
void RightClick(QWidget* widget, const QPoint& pos) {
  QTest::mouseClick(widget, Qt::RightButton, {}, pos);
  QContextMenuEvent event(QContextMenuEvent::Mouse, pos, widget->mapToGlobal(pos));
  QCoreApplication::sendEvent(widget, &event);
}

// Clicks at half the button's height from both its left and top edges, e.g. (10,10) for a
// 20-pixel-high button, near its left end.
void ClickIndicator(QAbstractButton* button) {
  ASSERT_NE(button, nullptr);
  const int middle = button->height() / 2;
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(middle, middle));
}

// Created once. Its path is printed on first use so the run's log shows where screenshots go.
QString ArtifactsDir() {
  static const QString dir = [] {
    const QString path = QStringLiteral(LUMORA_TEST_ARTIFACTS);
    QDir().mkpath(path);
    std::printf("Screenshots of the shell's tests go to %s\n", qPrintable(path));
    return path;
  }();
  return dir;
}

// Returns the saved path, or an empty string if the grab is null or saving fails.
QString SaveScreenshot(QWidget* window, const QString& name) {
  window->window()->raise();  // over the windows of other tests on the display
  QCoreApplication::processEvents();
  const QImage shot = GrabWidget(window);
  const QString path = ArtifactsDir() + QLatin1Char('/') + name + QStringLiteral(".png");
  if (shot.isNull() || !shot.save(path)) return QString();
  return path;
}

// Polls done while processing events for up to 20 seconds. The final check after the loop catches
// a condition that became true during the last sleep.
bool WaitFor(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

}  // namespace lumora::test
