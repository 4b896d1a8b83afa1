/*
 * Routes modal dialogs and popup menus through replaceable hooks held in function-local statics,
 * so tests can answer them instead of a user. Setting a hook hands back the old one for restoring.
 * Running calls the hook when one is set, else exec(). The message box sink and the save question
 * build their boxes on DialogParent and run them through RunModal.
 */
#include "app/modal.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>

namespace lumora {

namespace {

ModalRunner& CurrentModalRunner() {
  static ModalRunner runner;
  return runner;
}

MenuRunner& CurrentMenuRunner() {
  static MenuRunner runner;
  return runner;
}

}  // namespace

ModalRunner SetModalRunner(ModalRunner runner) {
  // Returning the old hook lets a caller put it back, e.g. when a test ends.
  ModalRunner previous = std::move(CurrentModalRunner());
  CurrentModalRunner() = std::move(runner);
  return previous;
}

MenuRunner SetMenuRunner(MenuRunner runner) {
  MenuRunner previous = std::move(CurrentMenuRunner());
  CurrentMenuRunner() = std::move(runner);
  return previous;
}

int RunModal(QDialog& dialog) {
  // An empty std::function tests false, which selects exec().
  if (const ModalRunner& runner = CurrentModalRunner()) return runner(dialog);
  return dialog.exec();
}

QAction* RunPopupMenu(QMenu& menu, const QPoint& globalPos) {
  if (const MenuRunner& runner = CurrentMenuRunner()) return runner(menu, globalPos);
  return menu.exec(globalPos);
}

QWidget* DialogParent() {
  // Null when no window of the application is active; the main frame is then found by its object
  // name, else there is no parent.
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == QLatin1String("MainFrame")) return widget;
  return nullptr;
}

void MessageBoxSink::Show(const std::string& text) {
  QMessageBox box(QMessageBox::Information, QStringLiteral("Lumora"),
                  QString::fromLocal8Bit(text.c_str()), QMessageBox::Ok, DialogParent());
  RunModal(box);
}

SaveChoice AskSaveChanges(const std::string& prompt) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Lumora"),
                  QString::fromLocal8Bit(prompt.c_str()),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, DialogParent());
  box.setDefaultButton(QMessageBox::Save);
  box.setEscapeButton(QMessageBox::Cancel);
  // Escape, closing the box or any other code from a hook counts as Cancel.
  switch (RunModal(box)) {
    case QMessageBox::Save:
      return SaveChoice::Save;
    case QMessageBox::Discard:
      return SaveChoice::Discard;
    default:
      return SaveChoice::Cancel;
  }
}

}  // namespace lumora
