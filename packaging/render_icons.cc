// Draws the program's icon for the desktop: PNGs in the sizes desktops use and a
// scalable SVG, all from the painting the About box and the window icon use.
//
//   lumora_render_icons <output folder>
//
// writes <output folder>/hicolor/<n>x<n>/apps/lumora.png and
// <output folder>/hicolor/scalable/apps/lumora.svg.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <cstdio>

#include "app/help_dialogs.h"

namespace {

bool WritePng(const QString& root, int size) {
  const QString dir = QStringLiteral("%1/hicolor/%2x%2/apps").arg(root).arg(size);
  if (!QDir().mkpath(dir)) return false;
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.scale(size / 64.0, size / 64.0);
    lumora::PaintAboutPicture(painter);
  }
  return image.save(dir + QStringLiteral("/lumora.png"), "PNG");
}

bool WriteSvg(const QString& root) {
  const QString dir = root + QStringLiteral("/hicolor/scalable/apps");
  if (!QDir().mkpath(dir)) return false;
  QSvgGenerator svg;
  svg.setFileName(dir + QStringLiteral("/lumora.svg"));
  svg.setSize(QSize(64, 64));
  svg.setViewBox(QRect(0, 0, 64, 64));
  svg.setTitle(QStringLiteral("Lumora"));
  QPainter painter;
  if (!painter.begin(&svg)) return false;
  lumora::PaintAboutPicture(painter);
  return painter.end();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lumora_render_icons <output folder>\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString root = QString::fromLocal8Bit(argv[1]);
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    if (!WritePng(root, size)) {
      std::fprintf(stderr, "lumora_render_icons: cannot write the %dx%d icon in %s\n", size, size,
                   argv[1]);
      return 1;
    }
  }
  if (!WriteSvg(root)) {
    std::fprintf(stderr, "lumora_render_icons: cannot write the scalable icon in %s\n", argv[1]);
    return 1;
  }
  return 0;
}
