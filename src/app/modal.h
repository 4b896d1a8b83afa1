#pragma once

#include <QPoint>
#include <functional>
#include <string>

#include "base/messages.h"
#include "project/unsaved_changes.h"

class QAction;
class QDialog;
class QMenu;
class QWidget;

namespace lumora {

// Every modal dialog and popup menu of the shell runs through these two hooks,
// so that tests can answer them instead of a user. By default a dialog runs its
// own exec() and a menu pops up at the point and waits for a choice.
using ModalRunner = std::function<int(QDialog& dialog)>;
using MenuRunner = std::function<QAction*(QMenu& menu, const QPoint& globalPos)>;

// Install a runner (an empty one restores the default); returns the previous one.
ModalRunner SetModalRunner(ModalRunner runner);
MenuRunner SetMenuRunner(MenuRunner runner);

// Runs the dialog modally; its result code (QDialog::Accepted, a QMessageBox
// button, ...).
int RunModal(QDialog& dialog);
// Pops the menu up at a screen point; the chosen action (already triggered) or null.
QAction* RunPopupMenu(QMenu& menu, const QPoint& globalPos);

// The window modal boxes belong to: the active window, else the main window.
QWidget* DialogParent();

// Messages of the core libraries as modal boxes titled "Lumora" with an OK button.
class MessageBoxSink : public MessageSink {
 public:
  void Show(const std::string& text) override;
};

// "Save changes to ...?" with Save, Discard and Cancel.
SaveChoice AskSaveChanges(const std::string& prompt);

}  // namespace lumora
