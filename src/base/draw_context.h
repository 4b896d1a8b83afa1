#pragma once

#include <cstdint>

// The small drawing surface the core libraries draw on. The desktop shell
// implements it with QPainter; tests implement it with a recorder. Coordinates are
// device pixels, x to the right, y downward.

namespace lumora {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

enum class PenStyle { Solid, Dash, Dot, Null };

struct Pen {
  Rgb colour;
  int width = 1;
  PenStyle style = PenStyle::Solid;
  friend bool operator==(const Pen&, const Pen&) = default;
};

// How lines and ellipses meet what the surface already shows: painted over it with
// the pen and brush, or inverting every pixel they cover (each pixel once, whatever
// the pen and brush), so that drawing the same shape twice restores the surface.
enum class DrawMode { Copy, Invert };

// Raster operation of a bitmap transfer: plain copy, AND with the destination
// (mask pass) or OR with it (image pass of a transparent draw).
enum class RasterOp { Copy, And, Or };

// A packed bottom-up bitmap as the image container holds it: row y of memory
// (bits + y * stride) is picture row height - 1 - y counted from the top.
// Depths 1, 4 and 8 index `colours`; 24 is blue, green, red per pixel.
struct BitmapRef {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  int stride = 0;
  const uint8_t* bits = nullptr;
  const Rgb* colours = nullptr;  // palette / colour table for indexed depths
  int colourCount = 0;
};

class DrawContext {
 public:
  virtual ~DrawContext() = default;

  // The current pen (outlines, lines) and solid brush (ellipse interiors).
  virtual Pen GetPen() const = 0;
  virtual void SetPen(const Pen& pen) = 0;
  virtual Rgb GetBrush() const = 0;
  virtual void SetBrush(Rgb colour) = 0;

  virtual void MoveTo(int x, int y) = 0;
  virtual void LineTo(int x, int y) = 0;
  // Filled with the brush and outlined with the pen, inside (left, top)-(right, bottom).
  virtual void Ellipse(int left, int top, int right, int bottom) = 0;

  // Copies the source rectangle (xSrc, ySrc, wSrc, hSrc) of the bitmap, in picture
  // coordinates counted from the bitmap's bottom-left corner, onto the destination
  // rectangle, stretching when the sizes differ (nearest pixel).
  virtual void DrawBitmap(const BitmapRef& bitmap, int xDest, int yDest, int wDest, int hDest,
                          int xSrc, int ySrc, int wSrc, int hSrc, RasterOp op) = 0;

  // The mode of later MoveTo/LineTo and Ellipse calls. A surface that cannot invert
  // keeps these defaults: it refuses Invert (false) and goes on painting in Copy mode,
  // so callers drawing markers that must vanish again skip them.
  virtual DrawMode GetDrawMode() const { return DrawMode::Copy; }
  virtual bool SetDrawMode(DrawMode mode) { return mode == DrawMode::Copy; }
};

}  // namespace lumora
