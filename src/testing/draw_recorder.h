#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/draw_context.h"

namespace lumora::test {

// A DrawContext that keeps every call as a line of text ("pen 255,0,0/2",
// "move 3 4", "line 5 6", "ellipse 1 2 3 4", "bitmap ..."), and every bitmap
// transfer with a copy of the rows and colours it was given, for the drawing tests.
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
  void MoveTo(int x, int y) override { calls.push_back(Numbers("move", {x, y})); }
  void LineTo(int x, int y) override { calls.push_back(Numbers("line", {x, y})); }
  void Ellipse(int l, int t, int r, int b) override {
    calls.push_back(Numbers("ellipse", {l, t, r, b}));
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

  Pen pen;
  Rgb brush;
  std::vector<std::string> calls;
  std::vector<Transfer> transfers;

 private:
  static std::string Numbers(const char* what, std::initializer_list<int> values) {
    std::string text = what;
    for (int v : values) text += " " + std::to_string(v);
    return text;
  }
};

}  // namespace lumora::test
