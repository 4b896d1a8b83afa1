// A ".b" contour file as the image view loads it; the contour is then drawn
// (polyline, control point discs far outside any window, normals) and written
// as ".ba" text.

#include <sstream>

#include "base/archive.h"
#include "contours/bspline.h"
#include "contours/contour_formats.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lumora;
  static fuzz::SilentMessages silence;
  const std::string path = fuzz::WriteInput("input.b", data, size);
  CBSpline curve;
  if (!LoadBSplineFile(path, curve)) return 0;
  fuzz::NullDrawContext dc;
  const Pen pen{{0, 0, 255}, 1, PenStyle::Solid};
  for (double scale : {1.0, 1e6}) {
    curve.Draw(dc, scale, 5, pen);
    curve.DrawCtrlPts(dc, 3, scale, pen);
    curve.DrawNormals(dc, scale, 2, 5.0, pen);
  }
  std::ostringstream text;
  CArchive ar(text);
  static_cast<void>(curve.WriteText(ar));
  return 0;
}
