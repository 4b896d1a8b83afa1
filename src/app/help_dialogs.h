#pragma once

#include <QDialog>

class QPainter;
class QPixmap;

namespace lumora {

// About (dialog 100, "About Lumora"): the program's picture, its name and
// "Version 0.3.1.0b", a few words on what it does, a rule and OK.
class AboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit AboutDlg(QWidget* parent = nullptr);
};

// Help: Key Mapping (dialog 155, "Help"): the keys of the 3D view and of the
// photo view with what they do, and OK.
class KeyMappingDlg : public QDialog {
  Q_OBJECT

 public:
  explicit KeyMappingDlg(QWidget* parent = nullptr);
};

// The program's picture (bitmap 147 of the About box): a camera looking at a
// scene whose silhouette a contour follows.
QPixmap AboutPicture(int size);

// Paints that picture on a 64 x 64 canvas (scale the painter for other sizes); the
// installed icons are drawn by it too.
void PaintAboutPicture(QPainter& painter);

}  // namespace lumora
