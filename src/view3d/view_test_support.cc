/*
 * Lets view tests drive the Qt event loop on the UI thread: one helper creates the single
 * QApplication, the others pump events with short sleeps until a condition or the view's idleness
 * holds, or a deadline passes. WaitUntilIdle also pumps once more after the view first looks idle.
 */
#include "view3d/view_test_support.h"

#include <QApplication>
#include <QDir>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "view3d/gl_thread_view.h"

namespace lumora {

void EnsureApplication() {
  // A static local's initialiser runs once, so every call after the first reuses the same
  // application.
  static QApplication* app = [] {
    // Keeps Qt quiet about a missing runtime directory when tests run as root.
    if (!std::getenv("XDG_RUNTIME_DIR")) {
      static const QByteArray dir =
          (QDir::tempPath() + "/lumora-view3d-test-runtime").toLocal8Bit();
      QDir().mkpath(QString::fromLocal8Bit(dir));
      QFile::setPermissions(QString::fromLocal8Bit(dir),
                            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
      setenv("XDG_RUNTIME_DIR", dir.constData(), 1);
    }
    // QApplication keeps references to argc and argv, so they must stay alive as long as it does.
    static int argc = 1;
    static char name[] = "view3d_test";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  (void)app;
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One last check after the deadline, so a condition met during the final sleep still counts.
  return done();
}

bool WaitUntilIdle(const CGLThreadView& view, int timeoutMs) {
  auto idle = [&] {
    // A thread that is not running handles no requests, so then only the pending paint counts.
    return !view.IsPaintPending() &&
           (!view.IsThreadRunning() || view.Requests().Handled() == view.Requests().Posted());
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (idle()) {
      // One more pass: a report the thread queued just before finishing.
      QCoreApplication::processEvents();
      if (idle()) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

}  // namespace lumora
