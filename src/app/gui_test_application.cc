/*
 * Starts one QGuiApplication for tests, and uses offscreen rendering when there is no display.
 */
#include "app/gui_test_application.h"

#include <QGuiApplication>
#include <cstdlib>

namespace lumora {

void EnsureGuiApplication() {
  if (QCoreApplication::instance()) return;
  if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Static, because the application keeps argc and argv for its whole lifetime.
  static int argc = 1;
  static char name[] = "lumora_test";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
}

}  // namespace lumora
