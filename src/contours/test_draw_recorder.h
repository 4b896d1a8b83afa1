/*
 * Records every drawing call as one text line in calls, starting with a tag word ("pen", "brush",
 * "move", "line", "ellipse", "bitmap"), and keeps the last pen and brush set so the getters return
 * them; callers then count lines with Count.
 */
#pragma once

#include <string>
#include <vector>

#include "base/draw_context.h"

namespace lumora {

// A DrawContext that keeps every call as a line of text, for the drawing tests.
class DrawRecorder : public DrawContext {
 public:
  Pen GetPen() const override { return pen; }
  void SetPen(const Pen& p) override {
    pen = p;
    calls.push_back("pen " + Name(p));
  }
  Rgb GetBrush() const override { return brush; }
  void SetBrush(Rgb colour) override {
    brush = colour;
    calls.push_back("brush " + std::to_string(colour.r) + "," + std::to_string(colour.g) + "," +
                    std::to_string(colour.b));
  }
  void MoveTo(int x, int y) override { calls.push_back(Point("move", x, y)); }
  void LineTo(int x, int y) override { calls.push_back(Point("line", x, y)); }
  void Ellipse(int l, int t, int r, int b) override {
    calls.push_back("ellipse " + std::to_string(l) + " " + std::to_string(t) + " " +
                    std::to_string(r) + " " + std::to_string(b));
  }
  // Only the fact of the call is kept; none of the bitmap arguments are.
  void DrawBitmap(const BitmapRef&, int, int, int, int, int, int, int, int, RasterOp) override {
    calls.push_back("bitmap");
  }

  int Count(const std::string& prefix) const {
    int n = 0;
    // rfind from position 0 matches only at the start of a line, so "line" also counts any tag
    // that begins with it.
    for (const auto& c : calls) n += c.rfind(prefix, 0) == 0;
    return n;
  }
  // Red of width 1 gives "255,0,0/1", so the prefix "pen 255,0,0" matches that pen at any width.
  static std::string Name(const Pen& p) {
    return std::to_string(p.colour.r) + "," + std::to_string(p.colour.g) + "," +
           std::to_string(p.colour.b) + "/" + std::to_string(p.width);
  }

  Pen pen;
  Rgb brush;
  std::vector<std::string> calls;

 private:
  static std::string Point(const char* what, int x, int y) {
    return std::string(what) + " " + std::to_string(x) + " " + std::to_string(y);
  }
};

}  // namespace lumora
