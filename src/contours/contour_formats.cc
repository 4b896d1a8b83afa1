/*
 * Reads and writes contours and contour sets through an archive, and exports them as encapsulated
 * PostScript. File saves serialize into memory first and hand the bytes to an atomic file write
 * only once serialization has succeeded, while loads read straight from a stream. Each entry point
 * runs inside CatchAtBoundary, so any fault, including running out of memory, becomes a false
 * result. EPS export turns each uniform cubic B-spline segment into one Bézier curve.
 */
#include "contours/contour_formats.h"

#include <fstream>
#include <sstream>

#include "base/archive.h"
#include "base/atomic_file.h"
#include "base/boundary.h"
#include "contours/bspline.h"
#include "contours/eps_writer.h"
#include "contours/snake.h"

namespace lumora {

namespace {

// Every load and save below is a boundary: running out of memory, like any other
// fault, ends it with false (a save then leaves the file as it was; a load keeps
// what it read completely).

// Runs `write` on a storing archive over memory and commits the bytes.
template <typename Write>
bool SaveThrough(const std::string& path, Write write) {
  return CatchAtBoundary(false, [&] {
    std::ostringstream buffer(std::ios::binary);
    CArchive ar(buffer);
    // A failed write or a failed archive returns before the file is touched, so the file on disk
    // keeps its old contents.
    if (!write(ar) || ar.Failed()) return false;
    const std::string bytes = buffer.str();
    return WriteFileAtomically(path, [&](std::ostream& out) {
      return static_cast<bool>(out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())));
    });
  });
}

// Runs `read` on a loading archive over the stream.
template <typename Read>
bool LoadThrough(std::istream& in, Read read) {
  return CatchAtBoundary(false, [&] {
    CArchive ar(in);
    return read(ar) && !ar.Failed();
  });
}

void WriteBezierSegments(CEpsWriter& eps, const CBSpline& curve) {
  CMatrix g;
  for (int i = 0; i < curve.GetSegmentCount(); ++i) {
    // If a segment's four control points cannot be fetched, the remaining segments are skipped,
    // but the caller still closes the file and that decides the result.
    if (!curve.SegmentCtrlPts(i, g)) return;
    const double* p = g.data.get();  // rows P0..P3 as (x, y)
    constexpr double kSixth = 1.0 / 6.0, kThird = 1.0 / 3.0;
    double bx[4], by[4];
    for (int c = 0; c < 2; ++c) {
      double* out = c == 0 ? bx : by;
      const double p0 = p[c], p1 = p[2 + c], p2 = p[4 + c], p3 = p[6 + c];
      // These are the B-spline to Bézier rules: x values 0, 6, 12, 18 give Bézier points 6, 8, 10,
      // 12.
      out[0] = (p0 + 4.0 * p1 + p2) * kSixth;
      out[1] = (2.0 * p1 + p2) * kThird;
      out[2] = (p1 + 2.0 * p2) * kThird;
      out[3] = (p1 + 4.0 * p2 + p3) * kSixth;
    }
    eps.CurveSegment(bx[0], by[0], bx[1], by[1], bx[2], by[2], bx[3], by[3]);
  }
}

template <typename ForEachCurve>
bool ExportEps(const std::string& path, int width, int height, ForEachCurve forEach) {
  return CatchAtBoundary(false, [&] {
    CEpsWriter eps;
    if (!eps.Open(path, 0, 0, width, height)) return false;
    eps.SetColor(0, 0, 0);
    eps.SetLineWidth(0.1);
    // The caller's forEach chooses which curves are written. A set with no curves still produces a
    // complete file with no curve segments.
    forEach([&](const CBSpline& curve) { WriteBezierSegments(eps, curve); });
    return eps.Close();
  });
}

}  // namespace

bool LoadBSplineFile(const std::string& path, CBSpline& curve) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return false;
  return LoadThrough(in, [&](CArchive& ar) { return curve.Serialize(ar); });
}

bool SaveBSplineFile(const std::string& path, CBSpline& curve) {
  return SaveThrough(path, [&](CArchive& ar) { return curve.Serialize(ar); });
}

bool ReadSnake(std::istream& in, CSnake& snake) {
  return LoadThrough(in, [&](CArchive& ar) { return snake.Serialize(ar); });
}

// This writes straight into the caller's stream with no memory buffer. If serialization fails
// partway, bytes already written stay in the stream.
bool WriteSnake(std::ostream& out, CSnake& snake) {
  return CatchAtBoundary(false, [&] {
    CArchive ar(out);
    return snake.Serialize(ar) && !ar.Failed();
  });
}

bool LoadSnakeFile(const std::string& path, CSnake& snake) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return false;
  return ReadSnake(in, snake);
}

bool SaveSnakeFile(const std::string& path, CSnake& snake) {
  return SaveThrough(path, [&](CArchive& ar) { return snake.Serialize(ar); });
}

// A null curve writes nothing and reports success, so the result is an empty file.
bool SaveBSplineText(const std::string& path, const CBSpline* curve) {
  return SaveThrough(path, [&](CArchive& ar) { return !curve || curve->WriteText(ar); });
}

bool SaveSnakeText(const std::string& path, const CSnake& snake) {
  return SaveThrough(path, [&](CArchive& ar) { return snake.WriteText(ar); });
}

bool ExportContoursEps(const std::string& path, const CSnake& snake, int width, int height,
                       bool allContours) {
  return ExportEps(path, width, height, [&](auto&& write) {
    if (allContours) {
      for (const auto& s : snake.GetSplines()) write(*s);
    } else if (const CBSpline* current = snake.GetCurrent()) {
      write(*current);
    }
  });
}

bool ExportBSplineEps(const std::string& path, const CBSpline& curve, int width, int height) {
  return ExportEps(path, width, height, [&](auto&& write) { write(curve); });
}

}  // namespace lumora
