#pragma once

#include <QImage>
#include <QPoint>

#include "base/draw_context.h"

class QPainter;

namespace lumora {

// The core's drawing surface on a QPainter, with the conventions of the drawing
// interface: device pixels, no antialiasing, pens of 1 pixel and more (dashes and
// dots only on thin pens, wider pens are solid with round ends), ellipses inside
// the half-open rectangle [left, right) x [top, bottom), and bitmap transfers that
// stretch to the nearest pixel. And and Or transfers need a raster device (an
// image or a window); elsewhere (a printer) an Or transfer copies and an And
// transfer is left out, which draws the picture of a transparent image opaque.
// Inverted drawing (markers that drawing twice removes) likewise needs a raster
// device; elsewhere SetDrawMode refuses it.
class QtDrawContext : public DrawContext {
 public:
  explicit QtDrawContext(QPainter& painter);

  Pen GetPen() const override { return pen_; }
  void SetPen(const Pen& pen) override { pen_ = pen; }
  Rgb GetBrush() const override { return brush_; }
  void SetBrush(Rgb colour) override { brush_ = colour; }
  DrawMode GetDrawMode() const override { return mode_; }
  bool SetDrawMode(DrawMode mode) override;

  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void Ellipse(int left, int top, int right, int bottom) override;
  void DrawBitmap(const BitmapRef& bitmap, int xDest, int yDest, int wDest, int hDest, int xSrc,
                  int ySrc, int wSrc, int hSrc, RasterOp op) override;

 private:
  void ApplyPen();

  QPainter& painter_;
  Pen pen_;
  Rgb brush_{255, 255, 255};
  QPoint current_;
  DrawMode mode_ = DrawMode::Copy;
};

// Rows top to bottom of a part of a bitmap as an upright 32-bit image: columns
// x .. x + w - 1 and picture rows yTop .. yTop + h - 1 counted from the top. A
// bitmap that does not hold what it claims (no bits, an unknown depth, rows
// shorter than its width), or a part outside it, gives a null image.
QImage ImageOfBitmap(const BitmapRef& bitmap, int x, int yTop, int w, int h);

}  // namespace lumora
