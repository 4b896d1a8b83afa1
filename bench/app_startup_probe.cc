// The program's start-up, ended at its first idle moment: the process starts,
// makes its QApplication and main window (the desktop program's own, or a bare
// QMainWindow with an MDI area as the toolkit's floor), and as soon as the window
// is on the screen and the event loop is about to wait, it writes the time
// (CLOCK_MONOTONIC, nanoseconds) to its output and quits.
//
//   app_startup_probe lumora [project.opj] | app_startup_probe bare

#include <time.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QWindow>
#include <cstdio>
#include <memory>
#include <string>

#include "app/lumora_app.h"
#include "app/main_frame.h"

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "lumora";
  QApplication application(argc, argv);
  std::unique_ptr<lumora::CLumoraApp> app;
  std::unique_ptr<QMainWindow> bare;
  QWidget* window = nullptr;
  if (mode == "bare") {
    bare = std::make_unique<QMainWindow>();
    bare->setCentralWidget(new QMdiArea);
    for (const char* title : {"&File", "&View", "&Help"}) bare->menuBar()->addMenu(title);
    bare->addToolBar(QStringLiteral("Genernal"));
    bare->statusBar()->showMessage(QStringLiteral("Ready"));
    bare->resize(1024, 768);
    bare->show();
    window = bare.get();
  } else {
    app = std::make_unique<lumora::CLumoraApp>();
    QStringList arguments;
    if (argc > 2) arguments << QString::fromLocal8Bit(argv[2]);
    app->InitInstance(arguments);
    window = app->MainFrame();
  }
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                   &application, [&] {
                     if (!window->windowHandle() || !window->windowHandle()->isExposed()) return;
                     timespec now{};
                     clock_gettime(CLOCK_MONOTONIC, &now);
                     std::printf("idle %lld\n",
                                 static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                     std::fflush(stdout);
                     application.quit();
                   });
  return application.exec();
}
