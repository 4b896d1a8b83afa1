/*
 * Captures a widget's on-screen pixels by grabbing its rectangle within the top-level window
 * straight from the screen, and prints an image scaled to fit and centred on one printer page.
 */
#include "app/print_view.h"

#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QScreen>
#include <QWidget>

namespace lumora {

QImage GrabWidget(QWidget* widget) {
  if (!widget || !widget->isVisible()) return QImage();
  QWidget* top = widget->window();
  QScreen* screen = top->screen();
  if (!screen) return QImage();
  // grabWindow takes offsets within the top-level window, so the widget's origin is mapped into
  // that window's coordinates first.
  const QPoint origin = widget->mapTo(top, QPoint(0, 0));
  const QPixmap shot =
      screen->grabWindow(top->winId(), origin.x(), origin.y(), widget->width(), widget->height());
  return shot.toImage();
}

bool PrintPicture(const QImage& picture, QPrinter& printer) {
  if (picture.isNull()) return false;
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  const QRect page = painter.viewport();
  const QSize size = picture.size().scaled(page.size(), Qt::KeepAspectRatio);
  // Centres the scaled size on the page, e.g. a 200x100 picture on a 1000x800 page becomes
  // 1000x500 at y offset 150.
  painter.setViewport(page.x() + (page.width() - size.width()) / 2,
                      page.y() + (page.height() - size.height()) / 2, size.width(), size.height());
  // The window matches the picture's pixel rectangle, so drawing at 0,0 in picture coordinates
  // fills the scaled viewport.
  painter.setWindow(picture.rect());
  painter.drawImage(0, 0, picture);
  return painter.end();
}

}  // namespace lumora
