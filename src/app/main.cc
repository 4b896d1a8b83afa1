// Lumora host program: one project document and its camera view in a window.
//
//   lumora [project.opj]
//
// Without a project a new one is started; an empty scene gets a cube so there is
// something to look at. The "Model" menu carries the view's commands.

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <memory>

#include "base/messages.h"
#include "project/project_document.h"
#include "scene/primitives.h"
#include "view3d/camera_view.h"

namespace lumora {

namespace {

// Messages of the core libraries as modal boxes with an OK button.
class MessageBoxSink : public MessageSink {
 public:
  void Show(const std::string& text) override {
    QMessageBox::information(QApplication::activeWindow(), QStringLiteral("Lumora"),
                             QString::fromLocal8Bit(text.c_str()));
  }
};

void AddCommand(QMenu* menu, CLumoraView* view, const QString& caption, int id,
                bool checkable = false) {
  QAction* action = menu->addAction(caption);
  action->setCheckable(checkable);
  QObject::connect(action, &QAction::triggered, view, [view, id] { view->OnCommand(id); });
  if (checkable)
    QObject::connect(menu, &QMenu::aboutToShow, action,
                     [view, id, action] { action->setChecked(view->IsCommandChecked(id)); });
}

}  // namespace
}  // namespace lumora

int main(int argc, char** argv) {
  using namespace lumora;
  QApplication app(argc, argv);
  MessageBoxSink sink;
  SetMessageSink(&sink);

  CLumoraDoc doc;
  const QStringList args = QApplication::arguments();
  if (args.size() > 1) {
    const std::string path = args[1].toLocal8Bit().toStdString();
    doc.SetPathName(path);
    if (!doc.OnOpenDocument(path)) {
      ShowMessageF("Cannot open the project '%s'.", path.c_str());
      doc.OnNewDocument();
    }
  } else {
    doc.OnNewDocument();
  }
  if (!doc.GetModel()) doc.OnPrimitive(kFirstPrimitiveCommand);

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Lumora"));
  auto* view = new CLumoraView;
  window.setCentralWidget(view);
  view->SetDocument(&doc);

  QMenu* model = window.menuBar()->addMenu(QStringLiteral("&Model"));
  QMenu* primitives = model->addMenu(QStringLiteral("&Primitives"));
  for (int row = 0; row < kPrimitiveCount; ++row) {
    QAction* action = primitives->addAction(QString::fromLatin1(PrimitiveTable[row].caption));
    QObject::connect(action, &QAction::triggered, &window,
                     [&doc, row] { doc.OnPrimitive(kFirstPrimitiveCommand + row); });
  }
  model->addSeparator();
  AddCommand(model, view, QStringLiteral("&Capture Current !\tC"), ID_CAPTURE_CURRENT);
  model->addSeparator();
  AddCommand(model, view, QStringLiteral("Show C&ameras\t R"), ID_SHOW_CAMERAS, true);
  AddCommand(model, view, QStringLiteral("Show A&xis\tL"), ID_SHOW_AXIS, true);
  AddCommand(model, view, QStringLiteral("&Wireframe Model\tW"), ID_WIREFRAME, true);
  AddCommand(model, view, QStringLiteral("&Isometric Projection\tI"), ID_ISOMETRIC, true);
  QMenu* sizes = model->addMenu(QStringLiteral("&Viewport Size"));
  AddCommand(sizes, view, QStringLiteral("&640 x 480"), ID_VIEWPORT_640);
  AddCommand(sizes, view, QStringLiteral("&800 x 600"), ID_VIEWPORT_800);
  AddCommand(sizes, view, QStringLiteral("&1024 x 768"), ID_VIEWPORT_1024);

  window.show();
  view->SetViewportSize(640, 480);
  view->setFocus();
  const int result = app.exec();
  view->SetDocument(nullptr);
  SetMessageSink(nullptr);
  return result;
}
