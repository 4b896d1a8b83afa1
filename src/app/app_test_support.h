#pragma once

// Shared pieces of the desktop shell's tests: the QApplication with a profile of
// its own, answers to the shell's modal dialogs and popup menus, screenshots.

#include <QPoint>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class QAbstractButton;
class QAction;
class QDialog;
class QFileDialog;
class QMenu;
class QWidget;

namespace lumora::test {

// The test program's QApplication. The profile (QSettings) lives in a folder of
// its own under the temporary directory, never in the user's.
void EnsureDesktopApplication();
// Forgets everything the profile holds (recent files, window positions).
void ClearProfile();

// Answers the shell's modal dialogs and popup menus in order, instead of a user.
// A dialog or menu that comes without an answer waiting is recorded and closed
// (rejected), so that nothing can block a test.
class ModalScript {
 public:
  using DialogAnswer = std::function<void(QDialog&)>;
  using MenuAnswer = std::function<QAction*(QMenu&)>;

  ModalScript();
  ~ModalScript();
  ModalScript(const ModalScript&) = delete;
  ModalScript& operator=(const ModalScript&) = delete;

  // The next dialog gets this answer; it should end the dialog (accept/reject
  // or click one of its buttons).
  void Answer(DialogAnswer answer) { dialogs_.push_back(std::move(answer)); }
  void AnswerMenu(MenuAnswer answer) { menus_.push_back(std::move(answer)); }

  // Dialogs and menus that came without an answer ("class: title: text").
  std::vector<std::string> unexpected;
  // Every dialog seen, in order, as "class: title: text".
  std::vector<std::string> seen;
  bool AllAnswered() const { return dialogs_.empty() && menus_.empty(); }

 private:
  std::deque<DialogAnswer> dialogs_;
  std::deque<MenuAnswer> menus_;
};

// Ready-made answers.
// Message box: expects exactly `text`, then clicks OK.
ModalScript::DialogAnswer ExpectMessage(const std::string& text);
// Message box with Save / Discard / Cancel: clicks the button with this text.
ModalScript::DialogAnswer ClickButton(const QString& buttonText);
// File dialog: chooses these files (full paths) and, when given, the type whose
// description starts with `filter`; then confirms.
ModalScript::DialogAnswer ChooseFiles(const QStringList& paths, const QString& filter = QString());
// Picks the type whose description starts with `description` in a file dialog's
// type box, as a user does.
void ChooseFileType(QFileDialog& dialog, const QString& description);
// Any dialog: records its window title into `title`, then rejects it.
ModalScript::DialogAnswer RecordAndReject(QString* title);
// Menu: triggers the item with this text.
ModalScript::MenuAnswer ChooseMenuItem(const QString& text);

// Presses a key on a window the way a user at the keyboard does: the window must
// be the active one (shortcuts go to the active window only), so it is made
// active first, again and again if another program on the same display takes
// the focus meanwhile.
void PressKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// A right-click as the window system delivers it: press and release, then the
// context-menu request.
void RightClick(QWidget* widget, const QPoint& pos);
// Clicks a check box or radio button on its indicator.
void ClickIndicator(QAbstractButton* button);

// Where the tests write their screenshots (build/test-artifacts), made on first use.
QString ArtifactsDir();
// The window as it is on the screen (native 3D windows included) as a PNG in the
// artifacts folder; returns its path, or empty when it could not be written.
QString SaveScreenshot(QWidget* window, const QString& name);

// Pumps events until `done` holds or 20 s have passed; the last answer.
bool WaitFor(const std::function<bool()>& done);

}  // namespace lumora::test
