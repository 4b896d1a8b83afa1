/*
 * Builds the About and key-mapping help dialogs and draws the program's picture. AboutPicture
 * renders the 64 x 64 drawing of PaintAboutPicture onto a transparent pixmap of any size. AboutDlg
 * shows that pixmap beside the version label. Both dialogs end in the same OK box from OkButton,
 * which only accepts.
 */
#include "app/help_dialogs.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>
#include <iterator>
#include <utility>

#include "base/version.h"

namespace lumora {

namespace {

// The box is created without a parent; the dialog's layout takes ownership of it once it is added.
QDialogButtonBox* OkButton(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  return buttons;
}

}  // namespace

// All coordinates assume a 64 x 64 canvas, so callers scale the painter first.
void PaintAboutPicture(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  // The scene: a torus-like ring seen from the side, in the model's colour.
  p.setPen(QPen(QColor(0x30, 0x24, 0x5a), 1.5));
  p.setBrush(QColor(0x66, 0x4d, 0xb3));
  p.drawEllipse(QPointF(42, 40), 18, 11);
  p.setBrush(QColor(0xf4, 0xf4, 0xf4));
  p.drawEllipse(QPointF(42, 38), 8, 4);
  // The contour that follows its outline, with control points.
  p.setPen(QPen(QColor(0x10, 0x90, 0x30), 2, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // The contour's radii are the ring's 18 x 11 plus 2.5, which places it just outside the ring's
  // outline.
  p.drawEllipse(QPointF(42, 40), 20.5, 13.5);
  p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
  p.setBrush(Qt::white);
  // The four handles sit at the contour's extremes: 42 ± 20.5 gives x = 21.5 and 62.5, and 40 ±
  // 13.5 gives y = 26.5 and 53.5. Each 3 x 3 square is centred on its point.
  for (QPointF pt : {QPointF(21.5, 40), QPointF(42, 26.5), QPointF(62.5, 40), QPointF(42, 53.5)})
    p.drawRect(QRectF(pt.x() - 1.5, pt.y() - 1.5, 3, 3));
  // The camera: a pyramid whose apex is the centre of projection.
  p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.2));
  p.setBrush(QColor(0xb0, 0xb0, 0xb0));
  p.drawPolygon(QPolygonF({QPointF(4, 10), QPointF(22, 2), QPointF(22, 22)}));
  p.setBrush(QColor(0x88, 0x88, 0x88));
  p.drawPolygon(QPolygonF({QPointF(4, 10), QPointF(22, 22), QPointF(17, 26)}));
  p.setPen(QPen(QColor(0xd0, 0x28, 0x20), 1, Qt::DashLine));
  // The dashed ray starts at (22, 12), the midpoint of the front triangle's edge from (22, 2) to
  // (22, 22), and runs toward the ring.
  p.drawLine(QPointF(22, 12), QPointF(38, 33));
}

QPixmap AboutPicture(int size) {
  QPixmap pixmap(size, size);
  // The transparent fill lets the dialog background show around the drawing.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  // Scaling by size / 64 fits the drawing to the pixmap: size 32 halves every coordinate, and size
  // 128 doubles it.
  p.scale(size / 64.0, size / 64.0);
  PaintAboutPicture(p);
  return pixmap;
}

AboutDlg::AboutDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AboutDlg"));
  setWindowTitle(QStringLiteral("About Lumora"));
  auto* picture = new QLabel;
  picture->setPixmap(AboutPicture(64));
  auto* product =
      new QLabel(QStringLiteral("Lumora\nVersion ") + QString::fromLatin1(kVersionLabel));
  product->setObjectName(QStringLiteral("product"));
  auto* text = new QLabel(QStringLiteral(
      "A workbench for computer vision on images whose camera is known exactly: build a 3D "
      "scene, capture views with their 3 x 4 camera matrix, draw B-spline contours on the "
      "images and move them onto the edges with the B-snake, and export the images as "
      "numbered series with their cameras and contours."));
  text->setWordWrap(true);
  auto* rule = new QFrame;
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);

  auto* head = new QHBoxLayout;
  head->addWidget(picture, 0, Qt::AlignTop);
  head->addWidget(product, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(head);
  layout->addWidget(text);
  layout->addStretch();
  layout->addWidget(rule);
  layout->addWidget(OkButton(this));
  // 271 x 211 dialog units at the usual 1.5 x 1.625 pixels per unit.
  resize(406, 343);
}

KeyMappingDlg::KeyMappingDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("KeyMappingDlg"));
  setWindowTitle(QStringLiteral("Help"));
  struct Line {
    const char* key;
    const char* meaning;
  };
  const Line view3d[] = {
      {"C", "Make a snapshot in the 3d model view"}, {"L", "Toggle axis in the 3d modelview"},
      {"R", "Show cameras in the model view"},       {"W", "Toggle wireframe model"},
      {"F", "Toggle polygon backface culling"},
  };
  const Line contours[] = {
      {"[Spc]", "Move the B-snake to the contour"},
      {"[Tab]", "Switch between the B-Snakes"},
      {"[Del]", "Delete selected B-Snake"},
  };
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("A Brief Help of Key Mapping:")));
  // Each block is an (array, length) pair. The arrays decay to pointers, so both pairs have one
  // type and fit into one initializer list.
  for (auto block :
       {std::make_pair(view3d, std::size(view3d)), std::make_pair(contours, std::size(contours))}) {
    auto* grid = new QGridLayout;
    // The left margin indents the keys under the heading. Stretching column 1 gives the spare
    // width to the meanings.
    grid->setContentsMargins(16, 4, 0, 4);
    grid->setHorizontalSpacing(24);
    for (size_t i = 0; i < block.second; ++i) {
      grid->addWidget(new QLabel(QString::fromLatin1(block.first[i].key)), static_cast<int>(i), 0);
      grid->addWidget(new QLabel(QString::fromLatin1(block.first[i].meaning)), static_cast<int>(i),
                      1);
    }
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
  }
  layout->addWidget(OkButton(this));
  // 252 x 129 dialog units.
  resize(378, 210);
}

}  // namespace lumora
