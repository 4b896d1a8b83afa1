#pragma once

#include <memory>
#include <string>
#include <vector>

namespace lumora {

class CArchive;

// A 3D control point (x, y, z), all 0.0 when made by its factory.
class CCtrlPt3 {
 public:
  struct ClassRecord {
    const char* className;
    std::unique_ptr<CCtrlPt3> (*createObject)();
  };
  static const ClassRecord classCCtrlPt3;

  CCtrlPt3() = default;
  CCtrlPt3(double xIn, double yIn, double zIn) : x(xIn), y(yIn), z(zIn) {}
  virtual ~CCtrlPt3() = default;
  virtual const ClassRecord* GetRuntimeClass() const { return &classCCtrlPt3; }
  virtual void Serialize(CArchive&) {}  // schema 0; nothing is stored

  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// What the Wavefront reader takes from a free-form curve file: the control points
// (in index order, a periodic curve without its repeated tail), the knots as
// written, the parameter range of the "curv" statement, the degree (0 without a
// "deg" statement, else 3) and whether the curve closes on itself.
struct WavefrontCurve {
  std::vector<std::unique_ptr<CCtrlPt3>> ctrlPts;
  std::vector<double> knots;
  double u0 = 0.0;
  double u1 = 0.0;
  int degree = 0;
  int periodic = 0;
};

// Reads the B-spline subset of a Wavefront curve file: lines are skipped up to the
// first one starting with "g ", then statements "v", "cstype bspline", "deg 3",
// "curv u0 u1 i...", "parm u k..." and "end" are read as blank-separated tokens
// ("\" continues a line). Returns false, with `curve` empty, when the file cannot
// be opened, has no "g " line, a line over 4094 characters, another curve type or
// degree, an index count other than u1 + 3 - u0, an index outside the vertex
// list, a decreasing knot or a number that cannot be read.
[[nodiscard]] bool ReadWavefrontCurve(const std::string& path, WavefrontCurve& curve);

// The basis functions of a B-spline of degree p over n control points and
// n + p + 1 non-decreasing knots, with derivatives up to the third.
class BasisFunctions {
 public:
  BasisFunctions(int count, int degree, std::vector<double> knots, bool clamped);

  // Fills the tables for t up to derivative order `order` (0..3) and returns the
  // index range first..last (last - first = degree) of the non-zero functions.
  void Evaluate(double t, int order, int& first, int& last);

  // Row `degree` of the table of derivative order d (0..3) at index k, as filled
  // by the last Evaluate.
  double Value(int d, int k) const { return tables_[d][degree_ * stride_ + k]; }

  int Count() const { return count_; }
  int Degree() const { return degree_; }
  const std::vector<double>& Knots() const { return knots_; }
  bool Clamped() const { return clamped_; }

 private:
  int Span(double t) const;

  int count_;
  int degree_;
  std::vector<double> knots_;
  bool clamped_;
  int stride_;                     // n + p doubles per row
  std::vector<double> tables_[4];  // N, N', N'', N''' ((p + 1) rows each)
};

struct Vec3d {
  double x = 0.0, y = 0.0, z = 0.0;
};

// A non-rational cubic B-spline curve in 3D over a normalised knot vector.
class SplineCurve3 {
 public:
  // points: m positions; knots: at least m + 4 normalised knots (extra ignored).
  SplineCurve3(std::vector<Vec3d> points, const std::vector<double>& knots, bool clamped);

  // C(t) and, when asked for (non-null), its first three derivatives.
  void Evaluate(double t, Vec3d* c, Vec3d* d1 = nullptr, Vec3d* d2 = nullptr, Vec3d* d3 = nullptr);

  int ControlPointCount() const { return static_cast<int>(points_.size()); }

 private:
  std::vector<Vec3d> points_;
  BasisFunctions basis_;
};

// The moving frame at t: point, unit tangent, unit principal normal and binormal
// T x N. A vector not longer than 2.220446e-16 becomes zero, so a straight stretch
// has zero normal and binormal.
struct CurveFrame {
  Vec3d point, tangent, normal, binormal;
};
CurveFrame ComputeCurveFrame(SplineCurve3& curve, double t);

// Builds the curve of a reader result: control positions repeated by the degree
// when periodic, knots normalised to [0, 1], the first m + 4 of them. Null when
// there is no control point, no knot or no degree, or too few knots.
std::unique_ptr<SplineCurve3> BuildSplineCurve(const WavefrontCurve& curve);

}  // namespace lumora
