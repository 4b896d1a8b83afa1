#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "numerics/matrix.h"

namespace lumora {

class CArchive;
class DrawContext;
struct Pen;

// A 2D control point in image pixel coordinates (x to the right, y downward).
class CCtrlPt {
 public:
  static constexpr const char* kClassName = "CCtrlPt";

  CCtrlPt() = default;
  CCtrlPt(double x, double y) : x(x), y(y) {}
  CCtrlPt(const CCtrlPt&) = default;
  CCtrlPt& operator=(const CCtrlPt&) = default;
  virtual ~CCtrlPt() = default;

  // x then y as 8-byte doubles. Loading leaves the point alone and returns false
  // when the archive ends early.
  [[nodiscard]] virtual bool Serialize(CArchive& ar);

  double x = 0.0;
  double y = 0.0;
};

// One vertex of an integer polyline (GetPolyline).
struct PolylinePoint {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const PolylinePoint&, const PolylinePoint&) = default;
};

// A uniform cubic B-spline contour, open or closed, in image pixel coordinates.
// Segment i uses the control points i..i+3 (modulo n for a closed curve); the curve
// does not pass through its control points. Operations returning int give 1 on
// success and 0 on failure (no segment, segment out of range, t outside [0, 1]);
// "out" matrices are resized by the operation.
class CBSpline {
 public:
  static constexpr const char* kClassName = "CBSpline";

  CBSpline() = default;
  explicit CBSpline(int closed) : closed(closed) {}
  CBSpline(const CBSpline& other);             // deep copy
  CBSpline& operator=(const CBSpline& other);  // deep copy, like Copy
  virtual ~CBSpline();

  // Storing writes `closed` (32-bit) and the control points as an object list.
  // Loading removes every point first, then reads; on a malformed or truncated
  // archive it returns false and keeps the points read completely so far.
  [[nodiscard]] virtual bool Serialize(CArchive& ar);

  int GetCtrlPtCount() const { return static_cast<int>(ctrlPts.size()); }
  // 0 with 3 points or fewer; else n (closed) or n - 3 (open).
  int GetSegmentCount() const;
  int& GetClosed() { return closed; }
  const int& GetClosed() const { return closed; }

  [[nodiscard]] int PointAt(int segment, double t, CMatrix& out) const;  // out: 1 x 2
  [[nodiscard]] int PointAt(int segment, double t, double& x, double& y) const;
  // The polyline of `samples` points per segment, scaled and truncated toward zero,
  // plus a closing point (the first point again for a closed curve, the end point
  // for an open one): segments x samples + 1 points; empty when there is no segment.
  std::vector<PolylinePoint> GetPolyline(int samples, double scale) const;
  std::vector<PolylinePoint> GetPolyline(int samples, double scale, int& count) const;
  [[nodiscard]] int SampleSegment(int segment, int samples, CMatrix& out) const;  // samples x 2
  // Start of segment 0 for a closed curve, end of the last segment for an open one.
  [[nodiscard]] int EndPoint(CMatrix& out) const;
  [[nodiscard]] int EndPoint(double& x, double& y) const;
  [[nodiscard]] int TangentAt(int segment, double t, CMatrix& out) const;  // unit tangent, 1 x 2
  [[nodiscard]] int TangentAt(int segment, double t, double& tx, double& ty) const;
  // Unit normal (-ty, tx): to the right of the direction of travel on screen.
  [[nodiscard]] int NormalAt(int segment, double t, CMatrix& out) const;
  [[nodiscard]] int NormalAt(int segment, double t, double& nx, double& ny) const;
  [[nodiscard]] int SegmentNormals(int segment, int samples, CMatrix& out) const;  // samples x 2
  [[nodiscard]] int EndNormal(CMatrix& out) const;
  [[nodiscard]] int EndNormal(double& nx, double& ny) const;
  // Rows [u^3, u^2, u, 1] x B for u = 0, 1/s, 2/s, ... (accumulated), s x 4.
  [[nodiscard]] int SampleBasis(int samples, CMatrix& out) const;
  [[nodiscard]] int DerivativeBasis(int samples, CMatrix& out) const;  // rows [3u^2, 2u, 1, 0] x B
  [[nodiscard]] int SegmentCtrlPts(int segment, CMatrix& out) const;   // 4 x 2 geometry matrix

  // Points of the curve whose tangent line passes through p = (X, Y, W) (W = 0: a
  // direction). Appends one 3 x 1 matrix (x, y, 1) per point found; returns 1 when
  // every segment was searched, even if nothing was found.
  [[nodiscard]] int TangentPoints(const CMatrix& p, std::vector<CMatrix>& list) const;
  // The pair of tangent points that bounds the curve as seen from p. Returns 0 (and
  // clears out1, out2) when nothing is found; with fewer than two distinct points
  // out1 and out2 keep their contents.
  [[nodiscard]] int OuterTangentPoints(const CMatrix& p, CMatrix& out1, CMatrix& out2) const;

  void SetClosed(int flag) { closed = flag; }
  void AddCtrlPt(std::unique_ptr<CCtrlPt> point);
  void AddCtrlPt(double x, double y) { AddCtrlPt(std::make_unique<CCtrlPt>(x, y)); }
  void RemoveAllCtrlPts() { ctrlPts.clear(); }

  // Drawing in device coordinates = image coordinates x scale.
  void Draw(DrawContext& dc, double scale, int samples, const Pen& pen) const;
  // Ticks of `length` pixels (before scaling) from each sample, against the normal.
  void DrawNormals(DrawContext& dc, double scale, int samples, double length, const Pen& pen) const;
  // Filled discs of radius r (r <= 0 counts as 1) in the pen's colour.
  void DrawCtrlPts(DrawContext& dc, int radius, double scale, const Pen& pen) const;

  void Copy(const CBSpline& other);
  // The ASCII curve text: "%d %d\n" (closed, n), then "    %10.6f %10.6f\n" (y, x)
  // per point. Returns false when the archive fails.
  [[nodiscard]] bool WriteText(CArchive& ar) const;

  int closed = 0;
  std::vector<std::unique_ptr<CCtrlPt>> ctrlPts;  // never holds null
};

}  // namespace lumora
