/*
 * Evaluates uniform cubic B-spline contours as a parameter row times the shared basis matrix times
 * a 4 x 2 geometry matrix. SegmentCtrlPts builds that geometry matrix, and the point, tangent,
 * normal, end and sampling methods all pass through it and Basis(). GetPolyline, Draw and
 * DrawNormals turn the sampled curve into device integers through TruncateToInt. TangentPoints
 * solves one polynomial per segment, and OuterTangentPoints picks the widest pair from its
 * results. Serialize and WriteText handle the binary and text forms.
 */
#include "contours/bspline.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>

#include "base/archive.h"
#include "base/boundary.h"
#include "base/draw_context.h"
#include "base/number_text.h"
#include "numerics/polynomial_roots.h"

namespace lumora {

namespace {

// A function-local static, built once on first use and shared by every spline.
const CBSplineBasis& Basis() {
  static const CBSplineBasis basis;
  return basis;
}

// Truncation toward zero that stays defined for coordinates beyond the int range
// (a wild zoom or a diverged contour) and for NaN.
int32_t TruncateToInt(double v) {
  // A comparison of NaN with itself is false, so NaN maps to 0.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

bool InUnitInterval(double t) { return t >= 0.0 && t <= 1.0; }  // false for NaN

// row x B x G for a 1 x 4 parameter row.
int RowTimesSegment(const double row[4], const CMatrix& g, CMatrix& out) {
  // Catches a construction that did not reach one row.
  CMatrix r(1, 4);
  if (r.rows != 1) return 0;
  for (int k = 0; k < 4; ++k) r.data[k] = row[k];
  // A 1 x 4 row times the 4 x 4 basis times the 4 x 2 geometry matrix gives one (x, y) row.
  out = r * Basis() * g;
  return out.rows == 1 && out.cols == 2 ? 1 : 0;
}

// The smallest object data a loader can meet: a class reference tag and x, y.
constexpr int64_t kMinCtrlPtBytes = 2 + 16;

}  // namespace

bool CCtrlPt::Serialize(CArchive& ar) {
  if (ar.IsStoring()) return ar.WriteDouble(x) && ar.WriteDouble(y);
  double nx, ny;
  // Reads into temporaries, so a short archive leaves x and y unchanged.
  if (!ar.ReadDouble(nx) || !ar.ReadDouble(ny)) return false;
  x = nx;
  y = ny;
  return true;
}

CBSpline::CBSpline(const CBSpline& other) { Copy(other); }

CBSpline& CBSpline::operator=(const CBSpline& other) {
  // Copy returns at once on self-assignment.
  Copy(other);
  return *this;
}

CBSpline::~CBSpline() = default;

bool CBSpline::Serialize(CArchive& ar) {
  if (ar.IsStoring()) return ar.WriteInt32(closed) && WriteObjectList(ar, ctrlPts);
  // Clears the list before reading, so a failed load never mixes old and new points.
  RemoveAllCtrlPts();
  int32_t flag;
  if (!ar.ReadInt32(flag)) return false;
  // Any nonzero flag is kept as read, not reduced to 1.
  closed = flag;
  return ReadObjectList(ar, kMinCtrlPtBytes, ctrlPts);
}

int CBSpline::GetSegmentCount() const {
  const int n = GetCtrlPtCount();
  // With 4 points an open curve has 1 segment and a closed one has 4. With 6 points it has 3 and
  // 6.
  if (n <= 3) return 0;
  return closed ? n : n - 3;
}

int CBSpline::SegmentCtrlPts(int segment, CMatrix& out) const {
  if (segment < 0 || segment >= GetSegmentCount()) return 0;
  if (!out.SetSize(4, 2)) return 0;
  const int n = GetCtrlPtCount();
  for (int k = 0; k < 4; ++k) {
    // Only a closed curve wraps here. With n = 5, segment 4 uses points 4, 0, 1, 2. For an open
    // curve segment + 3 never exceeds n - 1.
    const CCtrlPt& p = *ctrlPts[(segment + k) % n];
    out.data[2 * k] = p.x;
    out.data[2 * k + 1] = p.y;
  }
  return 1;
}

int CBSpline::PointAt(int segment, double t, CMatrix& out) const {
  CMatrix g;
  // The t test comes first and also rejects NaN; out is cleared on every failure.
  if (!InUnitInterval(t) || !SegmentCtrlPts(segment, g)) {
    out.Clear();
    return 0;
  }
  const double row[4] = {t * t * t, t * t, t, 1.0};
  return RowTimesSegment(row, g, out);
}

int CBSpline::PointAt(int segment, double t, double& x, double& y) const {
  CMatrix p;
  if (!PointAt(segment, t, p)) return 0;
  x = p.data[0];
  y = p.data[1];
  return 1;
}

int CBSpline::TangentAt(int segment, double t, CMatrix& out) const {
  CMatrix g;
  if (!InUnitInterval(t) || !SegmentCtrlPts(segment, g)) {
    out.Clear();
    return 0;
  }
  // The derivative of the row [t^3, t^2, t, 1].
  const double row[4] = {3.0 * t * t, 2.0 * t, 1.0, 0.0};
  if (!RowTimesSegment(row, g, out)) return 0;
  out /= out.Norm();
  return 1;
}

int CBSpline::TangentAt(int segment, double t, double& tx, double& ty) const {
  CMatrix d;
  if (!TangentAt(segment, t, d)) return 0;
  tx = d.data[0];
  ty = d.data[1];
  return 1;
}

int CBSpline::NormalAt(int segment, double t, CMatrix& out) const {
  CMatrix d;
  if (!TangentAt(segment, t, d) || !out.SetSize(1, 2)) {
    out.Clear();
    return 0;
  }
  // Rotating the unit tangent keeps the normal at unit length.
  out.data[0] = -d.data[1];
  out.data[1] = d.data[0];
  return 1;
}

int CBSpline::NormalAt(int segment, double t, double& nx, double& ny) const {
  CMatrix n;
  if (!NormalAt(segment, t, n)) return 0;
  nx = n.data[0];
  ny = n.data[1];
  return 1;
}

int CBSpline::EndPoint(CMatrix& out) const {
  const int m = GetSegmentCount();
  CMatrix g;
  // A closed curve has no end, so it reports the start of segment 0, where the last segment also
  // ends. An open curve reports the last segment at t = 1.
  if (m == 0 || !SegmentCtrlPts(closed ? 0 : m - 1, g)) {
    out.Clear();
    return 0;
  }
  // These are the rows [t^3, t^2, t, 1] at t = 0 and at t = 1.
  const double startRow[4] = {0.0, 0.0, 0.0, 1.0};
  const double endRow[4] = {1.0, 1.0, 1.0, 1.0};
  return RowTimesSegment(closed ? startRow : endRow, g, out);
}

int CBSpline::EndPoint(double& x, double& y) const {
  CMatrix p;
  if (!EndPoint(p)) return 0;
  x = p.data[0];
  y = p.data[1];
  return 1;
}

int CBSpline::EndNormal(CMatrix& out) const {
  const int m = GetSegmentCount();
  CMatrix g, d;
  // These are the derivative rows [3t^2, 2t, 1, 0] at t = 0 and t = 1, matching EndPoint's choice
  // of segment.
  const double startRow[4] = {0.0, 0.0, 1.0, 0.0};
  const double endRow[4] = {3.0, 2.0, 1.0, 0.0};
  if (m == 0 || !SegmentCtrlPts(closed ? 0 : m - 1, g) ||
      !RowTimesSegment(closed ? startRow : endRow, g, d) || !out.SetSize(1, 2)) {
    out.Clear();
    return 0;
  }
  // The raw derivative is rotated and then divided by its length, which is the same as the length
  // of the tangent.
  const double nx = -d.data[1], ny = d.data[0];
  const double len = std::hypot(nx, ny);
  out.data[0] = nx / len;
  out.data[1] = ny / len;
  return 1;
}

int CBSpline::EndNormal(double& nx, double& ny) const {
  CMatrix n;
  if (!EndNormal(n)) return 0;
  nx = n.data[0];
  ny = n.data[1];
  return 1;
}

namespace {

// Rows `make(u)` x B for the accumulated u = 0, 1/s, 2/s, ...
template <typename RowOf>
int BasisRows(int samples, CMatrix& out, RowOf make) {
  if (samples <= 0) {
    out.Clear();
    return 0;
  }
  CMatrix u(samples, 4);
  if (u.rows != samples) {
    out.Clear();
    return 0;
  }
  // t is built by repeated addition, so with 3 samples u is 0, 1/3, 2/3. u never reaches 1;
  // GetPolyline adds the end point separately.
  const double step = 1.0 / samples;
  double t = 0.0;
  for (int r = 0; r < samples; ++r) {
    make(t, &u.data[4 * r]);
    t += step;
  }
  out = u * Basis();
  return out.rows == samples && out.cols == 4 ? 1 : 0;
}

}  // namespace

int CBSpline::SampleBasis(int samples, CMatrix& out) const {
  return BasisRows(samples, out, [](double u, double* row) {
    row[0] = u * u * u;
    row[1] = u * u;
    row[2] = u;
    row[3] = 1.0;
  });
}

int CBSpline::DerivativeBasis(int samples, CMatrix& out) const {
  return BasisRows(samples, out, [](double u, double* row) {
    row[0] = 3.0 * u * u;
    row[1] = 2.0 * u;
    row[2] = 1.0;
    row[3] = 0.0;
  });
}

int CBSpline::SampleSegment(int segment, int samples, CMatrix& out) const {
  CMatrix s, g;
  if (!SampleBasis(samples, s) || !SegmentCtrlPts(segment, g)) {
    out.Clear();
    return 0;
  }
  // samples x 4 times 4 x 2 gives one (x, y) row per sample.
  out = s * g;
  return out.rows == samples && out.cols == 2 ? 1 : 0;
}

int CBSpline::SegmentNormals(int segment, int samples, CMatrix& out) const {
  CMatrix s, g;
  if (!DerivativeBasis(samples, s) || !SegmentCtrlPts(segment, g)) {
    out.Clear();
    return 0;
  }
  out = s * g;
  // A wrong shape returns 0 without clearing out, unlike the earlier failures.
  if (out.rows != samples || out.cols != 2) return 0;
  for (int r = 0; r < samples; ++r) {
    double* row = &out.data[2 * r];
    const double nx = -row[1], ny = row[0];
    const double len = std::hypot(nx, ny);
    row[0] = nx / len;
    row[1] = ny / len;
  }
  return 1;
}

std::vector<PolylinePoint> CBSpline::GetPolyline(int samples, double scale) const {
  const int m = GetSegmentCount();
  std::vector<PolylinePoint> points;
  CMatrix s, g, q;
  // A curve with no segments, or samples <= 0, gives an empty polyline.
  if (m == 0 || !SampleBasis(samples, s)) return points;
  // The count is an int; a polyline beyond it, or beyond memory, is no polyline.
  // Drawing calls this from the views' paint events, so it answers running out of
  // memory itself.
  const int64_t total = static_cast<int64_t>(m) * samples + 1;
  // Example: an open curve of 5 points with 4 samples has 2 segments and 2 x 4 + 1 = 9 points.
  if (total > std::numeric_limits<int32_t>::max()) return points;
  // The reservation runs inside CatchAtBoundary; when that reports failure, an empty polyline is
  // returned instead of a partial one.
  if (!CatchAtBoundary(false, [&] {
        points.reserve(static_cast<size_t>(total));
        return true;
      }))
    return points;
  for (int i = 0; i < m; ++i) {
    // A failure mid-way discards every point gathered so far.
    if (!SegmentCtrlPts(i, g)) return {};
    q = s * g;
    if (q.rows != samples || q.cols != 2) return {};
    // Skips the multiply when there is no zoom.
    if (scale != 1.0) q *= scale;
    for (int r = 0; r < samples; ++r)
      points.push_back({TruncateToInt(q.data[2 * r]), TruncateToInt(q.data[2 * r + 1])});
  }
  if (closed) {
    // A closed curve's last segment ends where segment 0 starts, so copying the first vertex
    // closes the loop exactly.
    points.push_back(points.front());
  } else {
    double x, y;
    // The open end point is scaled and truncated just like the sampled points.
    if (!EndPoint(x, y)) return {};
    if (scale != 1.0) {
      x *= scale;
      y *= scale;
    }
    points.push_back({TruncateToInt(x), TruncateToInt(y)});
  }
  return points;
}

std::vector<PolylinePoint> CBSpline::GetPolyline(int samples, double scale, int& count) const {
  std::vector<PolylinePoint> points = GetPolyline(samples, scale);
  // count is the vector's size, 0 when the polyline is empty.
  count = static_cast<int>(points.size());
  return points;
}

int CBSpline::TangentPoints(const CMatrix& p, std::vector<CMatrix>& list) const {
  using C = std::complex<double>;
  const int m = GetSegmentCount();
  // p must be a homogeneous point with exactly three entries, in either a row or a column.
  if (m <= 0 || p.rows * p.cols != 3) return 0;
  const double X = p.data[0], Y = p.data[1], W = p.data[2];
  CMatrix g, coef;
  for (int i = 0; i < m; ++i) {
    if (!SegmentCtrlPts(i, g)) return 0;
    // Basis times geometry gives power-basis coefficients, so P(t) = a3 t^3 + a2 t^2 + a1 t + a0.
    coef = Basis() * g;  // rows: a3, a2, a1, a0 as (x, y)
    if (coef.rows != 4 || coef.cols != 2) return 0;
    const double a3x = coef.data[0], a3y = coef.data[1];
    const double a2x = coef.data[2], a2y = coef.data[3];
    const double a1x = coef.data[4], a1y = coef.data[5];
    const double a0x = coef.data[6], a0y = coef.data[7];
    std::vector<C> poly;
    if (W != 0.0) {
      // f(t) = P'y (Px - px) - P'x (Py - py), the cross product of the tangent and
      // the ray from the point, as a product of a quadratic and a cubic.
      const double px = X / W, py = Y / W;
      // Lowest power first. dx[r] is the t^r coefficient of P'x, and ex[c] is the t^c coefficient
      // of Px - px.
      const double dx[3] = {a1x, 2.0 * a2x, 3.0 * a3x};
      const double dy[3] = {a1y, 2.0 * a2y, 3.0 * a3y};
      const double ex[4] = {a0x - px, a1x, a2x, a3x};
      const double ey[4] = {a0y - py, a1y, a2y, a3y};
      double f[6] = {0, 0, 0, 0, 0, 0};
      for (int r = 0; r < 3; ++r) {
        // Multiplying a degree-2 by a degree-3 polynomial gives powers 0..5, the six entries of f.
        for (int c = 0; c < 4; ++c) f[r + c] += dy[r] * ex[c] - dx[r] * ey[c];
      }
      poly.assign(f, f + 6);
    } else {
      // For a direction (X, Y), the tangent is parallel when P'y X - P'x Y = 0. This is a
      // quadratic, stored lowest power first.
      poly = {C(a1y * X - a1x * Y), C(2.0 * (a2y * X - a2x * Y)), C(3.0 * (a3y * X - a3x * Y))};
    }
    for (const C& root : PolynomialRoots(poly, true)) {
      const double t = root.real();
      // Only exactly real roots are kept. The half-open [0, 1) counts a joint between segments
      // once, as t = 0 of the later segment.
      if (root.imag() != 0.0 || !(t >= 0.0 && t < 1.0)) continue;
      CMatrix found(3, 1);
      if (found.rows != 3) return 0;
      // Evaluates P(t) by Horner's rule and returns it as a point with w = 1.
      found.data[0] = ((a3x * t + a2x) * t + a1x) * t + a0x;
      found.data[1] = ((a3y * t + a2y) * t + a1y) * t + a0y;
      found.data[2] = 1.0;
      list.push_back(std::move(found));
    }
  }
  return 1;
}

int CBSpline::OuterTangentPoints(const CMatrix& p, CMatrix& out1, CMatrix& out2) const {
  std::vector<CMatrix> found;
  if (!TangentPoints(p, found) || found.empty()) {
    out1.Clear();
    out2.Clear();
    return 0;
  }
  const double X = p.data[0], Y = p.data[1], W = p.data[2];
  double best = 0.0;
  int bestA = -1, bestB = -1;
  const int count = static_cast<int>(found.size());
  // For a finite point, the chosen pair is the one whose directions from p enclose the widest
  // angle.
  if (W != 0.0) {
    const double px = X / W, py = Y / W;
    for (int a = 0; a < count; ++a) {
      double ax = found[a].data[0] - px, ay = found[a].data[1] - py;
      const double la = std::hypot(ax, ay);
      ax /= la;
      ay /= la;
      for (int b = a + 1; b < count; ++b) {
        double bx = found[b].data[0] - px, by = found[b].data[1] - py;
        const double lb = std::hypot(bx, by);
        bx /= lb;
        by /= lb;
        const double angle = std::acos(ax * bx + ay * by);
        if (angle > best) {
          best = angle;
          bestA = a;
          bestB = b;
        }
      }
    }
  } else {
    // For a direction, the points are projected on its perpendicular m, and the chosen pair is the
    // one farthest apart along m.
    const double len = std::hypot(X, Y);
    const double mx = -Y / len, my = X / len;
    for (int a = 0; a < count; ++a) {
      for (int b = a + 1; b < count; ++b) {
        const double spread = std::abs(mx * found[a].data[0] + my * found[a].data[1] -
                                       mx * found[b].data[0] - my * found[b].data[1]);
        if (spread > best) {
          best = spread;
          bestA = a;
          bestB = b;
        }
      }
    }
  }
  // bestA stays -1 when only one point is found or no pair scores above 0. Then the outputs are
  // untouched, yet 1 is returned.
  if (bestA >= 0) {
    out1 = found[bestA];
    out2 = found[bestB];
  }
  return 1;
}

void CBSpline::AddCtrlPt(std::unique_ptr<CCtrlPt> point) {
  // A null pointer is dropped, keeping the list free of null.
  if (point) ctrlPts.push_back(std::move(point));
}

void CBSpline::Draw(DrawContext& dc, double scale, int samples, const Pen& pen) const {
  // The caller's pen is saved and restored around the drawing.
  const Pen previous = dc.GetPen();
  dc.SetPen(pen);
  const std::vector<PolylinePoint> points = GetPolyline(samples, scale);
  if (!points.empty()) {
    dc.MoveTo(points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) dc.LineTo(points[i].x, points[i].y);
  }
  dc.SetPen(previous);
}

void CBSpline::DrawNormals(DrawContext& dc, double scale, int samples, double length,
                           const Pen& pen) const {
  const Pen previous = dc.GetPen();
  dc.SetPen(pen);
  CMatrix points, normals;
  for (int i = 0; i < GetSegmentCount(); ++i) {
    // Stops at the first segment that fails; ticks already drawn remain.
    if (!SampleSegment(i, samples, points) || !SegmentNormals(i, samples, normals)) break;
    points *= scale;
    // Each tick runs from the sample to the sample minus the scaled normal, so it is length x
    // scale device pixels long.
    normals *= scale * length;
    for (int r = 0; r < samples; ++r) {
      const double px = points.data[2 * r], py = points.data[2 * r + 1];
      const double nx = normals.data[2 * r], ny = normals.data[2 * r + 1];
      dc.MoveTo(TruncateToInt(px), TruncateToInt(py));
      dc.LineTo(TruncateToInt(px - nx), TruncateToInt(py - ny));
    }
  }
  dc.SetPen(previous);
}

void CBSpline::DrawCtrlPts(DrawContext& dc, int radius, double scale, const Pen& pen) const {
  // Centres far outside any window are drawn at the edge of a range that no
  // device reaches, so the disc's corners (centre -r, +r + 1) never overflow.
  constexpr int kFar = 1 << 28;
  // Radius is clamped to 1..2^28, so r <= 0 draws a 1-pixel-radius disc.
  const int r = std::clamp(radius, 1, kFar);
  const Pen previous = dc.GetPen();
  const Rgb previousBrush = dc.GetBrush();
  dc.SetPen(pen);
  dc.SetBrush(pen.colour);
  for (const auto& p : ctrlPts) {
    // With the centre and r both within 2^28, cx + r + 1 stays far below the int limit.
    const int cx = std::clamp(TruncateToInt(scale * p->x), -kFar, kFar);
    const int cy = std::clamp(TruncateToInt(scale * p->y), -kFar, kFar);
    dc.Ellipse(cx - r, cy - r, cx + r + 1, cy + r + 1);
  }
  dc.SetBrush(previousBrush);
  dc.SetPen(previous);
}

void CBSpline::Copy(const CBSpline& other) {
  if (&other == this) return;
  closed = other.closed;
  // The copies are built in a local vector and moved in last, so the old points are replaced only
  // after every copy has been made.
  std::vector<std::unique_ptr<CCtrlPt>> points;
  points.reserve(other.ctrlPts.size());
  for (const auto& p : other.ctrlPts) points.push_back(std::make_unique<CCtrlPt>(*p));
  ctrlPts = std::move(points);
}

bool CBSpline::WriteText(CArchive& ar) const {
  char line[128];
  // closed is printed as an integer, so any nonzero flag is written as stored.
  std::snprintf(line, sizeof line, "%d %d\n", closed, GetCtrlPtCount());
  if (!ar.WriteString(line)) return false;
  for (const auto& p : ctrlPts) {
    // Row first, then column, as "    %10.6f %10.6f\n" in the "C" locale.
    std::string text = "    ";
    // y comes before x, in a width of 10 with 6 decimals.
    AppendFixed(text, p->y, 6, 10);
    text += ' ';
    AppendFixed(text, p->x, 6, 10);
    text += '\n';
    if (!ar.WriteString(text)) return false;
  }
  return true;
}

}  // namespace lumora
