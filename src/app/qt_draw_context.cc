/*
 * Implements the core's DrawContext on a QPainter. Pen, brush and draw mode are kept in members
 * and turned into QPainter state just before each line or ellipse. Bottom-up bitmaps of 1, 4, 8 or
 * 24 bits go through ImageOfBitmap into an upright 32-bit image. DrawBitmap clips the source,
 * scales the target to match and draws with the raster operation's composition mode.
 */
#include "app/qt_draw_context.h"

#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cstdint>

namespace lumora {

namespace {

QColor ColourOf(Rgb c) { return QColor(c.r, c.g, c.b); }

// Bytes a row of `width` pixels of this depth needs.
int64_t RowBytes(int width, int bitsPerPixel) {
  // Rounded up to whole bytes: 4 pixels at 1 bit need (4 + 7) / 8 = 1 byte, and 2 pixels at 24
  // bits need 6; 64-bit so width times depth cannot overflow.
  return (static_cast<int64_t>(width) * bitsPerPixel + 7) / 8;
}

}  // namespace

QtDrawContext::QtDrawContext(QPainter& painter) : painter_(painter) {
  // Turned off so that lines stay on whole pixels and stretched bitmaps take the nearest source
  // pixel.
  painter_.setRenderHint(QPainter::Antialiasing, false);
  painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

bool QtDrawContext::SetDrawMode(DrawMode mode) {
  // Copy is always accepted; Invert is refused, leaving the mode as it was, when the paint engine
  // lacks raster operations.
  if (mode == DrawMode::Invert &&
      !(painter_.paintEngine() && painter_.paintEngine()->hasFeature(QPaintEngine::RasterOpModes)))
    return false;
  mode_ = mode;
  // Exclusive or with white inverts every colour channel; twice gives it back.
  painter_.setCompositionMode(mode == DrawMode::Invert ? QPainter::RasterOp_SourceXorDestination
                                                       : QPainter::CompositionMode_SourceOver);
  return true;
}

void QtDrawContext::ApplyPen() {
  if (mode_ == DrawMode::Invert) {
    // In Invert mode the stored pen is ignored: a white cosmetic pen, combined by exclusive or,
    // inverts whatever it crosses.
    QPen pen(Qt::white);
    pen.setWidth(0);
    pen.setCapStyle(Qt::SquareCap);
    painter_.setPen(pen);
    return;
  }
  if (pen_.style == PenStyle::Null) {
    painter_.setPen(Qt::NoPen);
    return;
  }
  QPen pen(ColourOf(pen_.colour));
  if (pen_.width <= 1) {
    pen.setWidth(0);  // cosmetic: one device pixel whatever the transform
    pen.setCapStyle(Qt::SquareCap);
    if (pen_.style == PenStyle::Dash) pen.setStyle(Qt::DashLine);
    if (pen_.style == PenStyle::Dot) pen.setStyle(Qt::DotLine);
  } else {
    pen.setWidth(pen_.width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
  }
  painter_.setPen(pen);
}

void QtDrawContext::MoveTo(int x, int y) { current_ = QPoint(x, y); }

void QtDrawContext::LineTo(int x, int y) {
  const QPoint to(x, y);
  // In Invert mode even a Null pen draws; either way the position moves to the end point.
  if (pen_.style != PenStyle::Null || mode_ == DrawMode::Invert) {
    ApplyPen();
    painter_.drawLine(current_, to);
  }
  current_ = to;
}

void QtDrawContext::Ellipse(int left, int top, int right, int bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  // After the corners are ordered, a rectangle less than 2 pixels wide or high draws nothing.
  if (right - left < 2 || bottom - top < 2) return;
  if (mode_ == DrawMode::Invert) {
    // Filled without an outline, so that every pixel is inverted exactly once.
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(Qt::white);
    // The unshifted rectangle covers exactly the pixels of [left, right) x [top, bottom).
    painter_.drawEllipse(QRectF(left, top, right - left, bottom - top));
    painter_.setBrush(Qt::NoBrush);
    return;
  }
  ApplyPen();
  painter_.setBrush(ColourOf(brush_));
  // A pixel-centred outline through the outermost pixels of [left, right).
  painter_.drawEllipse(QRectF(left + 0.5, top + 0.5, right - left - 1, bottom - top - 1));
  painter_.setBrush(Qt::NoBrush);
}

QImage ImageOfBitmap(const BitmapRef& b, int x, int yTop, int w, int h) {
  if (!b.bits || b.width <= 0 || b.height <= 0 || w <= 0 || h <= 0) return QImage();
  if (b.bitsPerPixel != 1 && b.bitsPerPixel != 4 && b.bitsPerPixel != 8 && b.bitsPerPixel != 24)
    return QImage();
  if (b.stride < RowBytes(b.width, b.bitsPerPixel)) return QImage();
  // Written as w > width - x so that a large x + w cannot overflow.
  if (x < 0 || yTop < 0 || w > b.width - x || h > b.height - yTop) return QImage();
  QImage image(w, h, QImage::Format_RGB32);
  if (image.isNull()) return image;
  auto colour = [&](int index) -> QRgb {
    // A missing palette or an index at or past colourCount gives black.
    if (!b.colours || index >= b.colourCount) return qRgb(0, 0, 0);
    return qRgb(b.colours[index].r, b.colours[index].g, b.colours[index].b);
  };
  for (int row = 0; row < h; ++row) {
    // Memory row 0 is the bottom row of the picture.
    const int memoryRow = b.height - 1 - (yTop + row);
    const uint8_t* src = b.bits + static_cast<int64_t>(memoryRow) * b.stride;
    auto* dst = reinterpret_cast<QRgb*>(image.scanLine(row));
    for (int i = 0; i < w; ++i) {
      const int px = x + i;
      switch (b.bitsPerPixel) {
        case 1:
          // Most significant bit first: pixel 0 is bit 7 of byte 0.
          dst[i] = colour((src[px >> 3] >> (7 - (px & 7))) & 1);
          break;
        case 4:
          // Even pixels take the high nibble, odd ones the low.
          dst[i] = colour((px & 1) ? src[px >> 1] & 0x0f : src[px >> 1] >> 4);
          break;
        case 8:
          dst[i] = colour(src[px]);
          break;
        default:
          dst[i] = qRgb(src[3 * px + 2], src[3 * px + 1], src[3 * px]);
          break;
      }
    }
  }
  return image;
}

void QtDrawContext::DrawBitmap(const BitmapRef& bitmap, int xDest, int yDest, int wDest, int hDest,
                               int xSrc, int ySrc, int wSrc, int hSrc, RasterOp op) {
  if (wDest <= 0 || hDest <= 0 || wSrc <= 0 || hSrc <= 0 || bitmap.width <= 0 || bitmap.height <= 0)
    return;
  // The source rectangle counted from the top, then clipped to the bitmap; the
  // destination shrinks with it so that the scale stays.
  const double sx = static_cast<double>(wDest) / wSrc;
  const double sy = static_cast<double>(hDest) / hSrc;
  // ySrc counts from the bottom, and this turns it into a row counted from the top: height 2, ySrc
  // 1 and hSrc 1 give top 0.
  const int64_t top = static_cast<int64_t>(bitmap.height) - ySrc - hSrc;
  const int64_t x0 = std::max<int64_t>(xSrc, 0);
  const int64_t y0 = std::max<int64_t>(top, 0);
  const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(xSrc) + wSrc, bitmap.width);
  const int64_t y1 = std::min<int64_t>(top + hSrc, bitmap.height);
  if (x0 >= x1 || y0 >= y1) return;
  const QImage part = ImageOfBitmap(bitmap, static_cast<int>(x0), static_cast<int>(y0),
                                    static_cast<int>(x1 - x0), static_cast<int>(y1 - y0));
  if (part.isNull()) return;
  // Each clipped-off source pixel shifts the target by the scale. Example: a 2 x 2 bitmap, source
  // at x -1, y 1, sized 3 x 1, drawn to 6 x 2 at (16, 16), gives sx 2, top 0, x0 0 and x1 2. The
  // top row's two pixels are then drawn at (18, 16), sized 4 x 2.
  const QRectF target(xDest + (x0 - xSrc) * sx, yDest + (y0 - top) * sy, (x1 - x0) * sx,
                      (y1 - y0) * sy);

  const bool rasterOps =
      painter_.paintEngine() && painter_.paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
  QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
  if (op == RasterOp::And) {
    if (!rasterOps) return;
    mode = QPainter::RasterOp_SourceAndDestination;
  } else if (op == RasterOp::Or && rasterOps) {
    mode = QPainter::RasterOp_SourceOrDestination;
  }
  // The previous mode is restored so that an Invert mode set by SetDrawMode still holds for later
  // lines and ellipses.
  const QPainter::CompositionMode previous = painter_.compositionMode();
  painter_.setCompositionMode(mode);
  painter_.drawImage(target, part, QRectF(part.rect()));
  painter_.setCompositionMode(previous);
}

}  // namespace lumora
