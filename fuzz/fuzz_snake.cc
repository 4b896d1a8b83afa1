// A ".snk" contour file as the image view loads it; every contour is then drawn
// (polyline, control point discs, normals) and written as ".sa" text.

#include <sstream>

#include "base/archive.h"
#include "contours/bspline.h"
#include "contours/contour_formats.h"
#include "contours/snake.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lumora;
  static fuzz::SilentMessages silence;
  const std::string path = fuzz::WriteInput("input.snk", data, size);
  CSnake snake;
  static_cast<void>(LoadSnakeFile(path, snake));
  fuzz::NullDrawContext dc;
  const Pen pen{{255, 0, 0}, 1, PenStyle::Solid};
  for (const auto& curve : snake.GetSplines()) {
    if (!curve) continue;
    curve->Draw(dc, 1.5, 5, pen);
    curve->DrawCtrlPts(dc, 3, 1.5, pen);
    curve->DrawNormals(dc, 1.5, 2, 5.0, pen);
  }
  std::ostringstream text;
  CArchive ar(text);
  static_cast<void>(snake.WriteText(ar));
  return 0;
}
