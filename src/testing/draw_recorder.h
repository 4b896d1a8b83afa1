#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/draw_context.h"

namespace lumora::test {

// A DrawContext that keeps every call as a line of text ("pen 255,0,0/2",
// "move 3 4", "line 5 6", "ellipse 1 2 3 4", "bitmap ..."), and every bitmap
// transfer with a copy of the rows and colours it was given, for the drawing tests.
// Optionally it also paints onto a small canvas (SetCanvas), so that tests can look
// at pixels: lines one pixel wide in the pen's colour without their end point (as a
// polyline's corners are drawn once), ellipses filled with the brush colour over
// the pixels whose centres lie inside; in Invert mode both invert those pixels.
class DrawRecorder : public DrawContext {
 public:
  struct Transfer {
    std::vector<uint8_t> rows;
    std::vector<Rgb> colours;
    int args[8];  // xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc
    RasterOp op;
  };

  Pen GetPen() const override { return pen; }
  void SetPen(const Pen& p) override {
    pen = p;
    calls.push_back("pen " + Name(p));
  }
  Rgb GetBrush() const override { return brush; }
  void SetBrush(Rgb colour) override {
    brush = colour;
    calls.push_back("brush " + Name(colour));
  }
  void MoveTo(int x, int y) override {
    calls.push_back(Numbers("move", {x, y}));
    penX = x;
    penY = y;
  }
  void LineTo(int x, int y) override {
    calls.push_back(Numbers("line", {x, y}));
    PaintLine(penX, penY, x, y);
    penX = x;
    penY = y;
  }
  void Ellipse(int l, int t, int r, int b) override {
    calls.push_back(Numbers("ellipse", {l, t, r, b}));
    PaintEllipse(l, t, r, b);
  }
  DrawMode GetDrawMode() const override { return mode; }
  bool SetDrawMode(DrawMode m) override {
    mode = m;
    calls.push_back(m == DrawMode::Invert ? "mode invert" : "mode copy");
    return true;
  }
  void DrawBitmap(const BitmapRef& b, int xDest, int yDest, int wDest, int hDest, int xSrc,
                  int ySrc, int wSrc, int hSrc, RasterOp op) override {
    const char* ops[] = {"copy", "and", "or"};
    calls.push_back(Numbers("bitmap", {xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc}) + " " +
                    ops[static_cast<int>(op)]);
    Transfer t{{}, {}, {xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc}, op};
    if (b.bits) t.rows.assign(b.bits, b.bits + static_cast<size_t>(b.stride) * b.height);
    if (b.colours) t.colours.assign(b.colours, b.colours + b.colourCount);
    transfers.push_back(std::move(t));
  }

  // The number of recorded calls whose text starts with prefix.
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const auto& c : calls) n += c.rfind(prefix, 0) == 0;
    return n;
  }
  static std::string Name(Rgb c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
  }
  static std::string Name(const Pen& p) { return Name(p.colour) + "/" + std::to_string(p.width); }

  // A width x height canvas filled with one colour; drawing outside it is clipped.
  void SetCanvas(int width, int height, Rgb fill) {
    canvasWidth = width;
    canvasHeight = height;
    pixels.assign(static_cast<size_t>(width) * height, fill);
  }
  Rgb& Pixel(int x, int y) { return pixels[static_cast<size_t>(y) * canvasWidth + x]; }

  Pen pen;
  Rgb brush;
  DrawMode mode = DrawMode::Copy;
  std::vector<std::string> calls;
  std::vector<Transfer> transfers;
  int canvasWidth = 0, canvasHeight = 0;
  std::vector<Rgb> pixels;  // row by row from the top

 private:
  static std::string Numbers(const char* what, std::initializer_list<int> values) {
    std::string text = what;
    for (int v : values) text += " " + std::to_string(v);
    return text;
  }

  void Plot(int x, int y, Rgb colour) {
    if (x < 0 || y < 0 || x >= canvasWidth || y >= canvasHeight) return;
    Rgb& p = Pixel(x, y);
    if (mode == DrawMode::Invert) {
      p = {static_cast<uint8_t>(255 - p.r), static_cast<uint8_t>(255 - p.g),
           static_cast<uint8_t>(255 - p.b)};
    } else {
      p = colour;
    }
  }

  // Bresenham from (x0, y0) towards (x1, y1), leaving out (x1, y1).
  void PaintLine(int x0, int y0, int x1, int y1) {
    if (pixels.empty()) return;
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    while (x0 != x1 || y0 != y1) {
      Plot(x0, y0, pen.colour);
      const int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x0 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y0 += sy;
      }
    }
  }

  // The pixels of [l, r) x [t, b) whose centres lie inside the inscribed ellipse.
  void PaintEllipse(int l, int t, int r, int b) {
    if (pixels.empty() || r <= l || b <= t) return;
    const double cx = 0.5 * (l + r), cy = 0.5 * (t + b), ax = 0.5 * (r - l), ay = 0.5 * (b - t);
    for (int y = t; y < b; ++y) {
      for (int x = l; x < r; ++x) {
        const double u = (x + 0.5 - cx) / ax, v = (y + 0.5 - cy) / ay;
        if (u * u + v * v <= 1.0) Plot(x, y, brush);
      }
    }
  }

  int penX = 0, penY = 0;
};

}  // namespace lumora::test
