#pragma once

#include <QString>
#include <QWidget>
#include <string>

#include "project/progress.h"
#include "project/progress_state.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace lumora {

// The progress window of long operations on the user-interface thread: a status
// line, a bar, the percentage in the title ("Saving ... [40%]") and Cancel. The
// operation drives it (ProgressReporter) and lets it pump the interface's events
// between items; Escape cancels only while it pumps. The window is shown without
// taking the focus, and remembers where the user left it (profile "Settings",
// "X" and "Y"), centred on its owner when that place is off the screen.
class ProgressDialog : public QWidget, public ProgressReporter {
  Q_OBJECT

 public:
  // Ids of the controls, as their object names: "status" (11), "bar" (12),
  // "cancel" (10).
  ProgressDialog(QWidget* owner, const QString& caption, bool smooth = true,
                 bool rememberPosition = true);
  // Saves the position (when remembering) and closes the window.
  ~ProgressDialog() override;

  void SetStatus(const std::string& text) override;
  void SetRange(int lower, int upper, int step) override;
  int SetPos(int position) override;
  void PumpMessages(bool allowEscape) override;
  bool Cancelled() const override { return m_cancelled; }

  // Cancel or Escape: remember it, hide, and give the main window the foreground.
  void Cancel();

  // Progress windows that exist: while one does, a long operation is running.
  static int ActiveCount();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void LayOut();
  void Place();

  bool m_cancelled = false;
  bool m_rememberPosition = true;
  bool m_pumping = false;
  bool m_escapeAllowed = false;
  ProgressState m_state;
  QWidget* m_owner = nullptr;
  QLabel* m_status = nullptr;
  QProgressBar* m_bar = nullptr;
  QPushButton* m_cancel = nullptr;
};

}  // namespace lumora
