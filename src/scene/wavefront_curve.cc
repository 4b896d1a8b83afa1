#include "scene/wavefront_curve.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <string>
#include <string_view>

#include "base/number_text.h"

namespace lumora {

const CCtrlPt3::ClassRecord CCtrlPt3::classCCtrlPt3{
    "CCtrlPt3", []() -> std::unique_ptr<CCtrlPt3> { return std::make_unique<CCtrlPt3>(); }};

namespace {

constexpr size_t kMaxLine = 4094;  // longest line the header scan accepts

bool SameWord(const std::string& token, const char* word) {
  size_t i = 0;
  for (; word[i] != '\0'; ++i)
    if (i >= token.size() ||
        std::tolower(static_cast<unsigned char>(token[i])) != static_cast<unsigned char>(word[i]))
      return false;
  return i == token.size();
}

// A whole-token integer in the range of int.
bool ParseInt(const std::string& token, int& value) {
  long long v = 0;
  if (!ParseInteger(token, v) || v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

// The integer value a token starts with ("12abc" is 12, "1.9" is 1); false when
// there is no digit after the sign or the value does not fit.
bool LeadingInt(const std::string& token, long& value) {
  // A sign and the digits after it, read without the locale.
  size_t end = token.size() > 0 && (token[0] == '+' || token[0] == '-') ? 1 : 0;
  while (end < token.size() && token[end] >= '0' && token[end] <= '9') ++end;
  long long v = 0;
  if (!ParseInteger(std::string_view(token).substr(0, end), v) || v < INT_MIN || v > INT_MAX)
    return false;
  value = static_cast<long>(v);
  return true;
}

bool StartsNumber(const std::string& token) {
  const char c = token.empty() ? '\0' : token[0];
  return c == '+' || c == '-' || (c >= '0' && c <= '9');
}

}  // namespace

bool ReadWavefrontCurve(const std::string& path, WavefrontCurve& curve) {
  curve = WavefrontCurve();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;

  // Skip whole lines up to the group line; a line too long for the scan is a
  // fault rather than something to retry.
  // At most kMaxLine characters per line are taken; a longer line sets the
  // stream's fail state and ends the read.
  char line[kMaxLine + 1];
  bool found = false;
  while (in.getline(line, sizeof line)) {
    if (line[0] == 'g' && line[1] == ' ') {
      found = true;
      break;
    }
  }
  if (!found) return false;

  std::vector<CCtrlPt3> vertices;
  std::vector<long> indices;
  std::vector<double> knots;
  bool typeRead = false, indicesRead = false;
  int degree = 0, u0 = 0, u1 = 0;

  std::string token;
  auto next = [&]() { return static_cast<bool>(in >> token); };
  bool more = next();
  while (more) {
    if (SameWord(token, "v")) {
      std::string a, b, c;
      CCtrlPt3 p;
      if (!(in >> a >> b >> c) || !ParseReal(a, p.x) || !ParseReal(b, p.y) || !ParseReal(c, p.z))
        return false;
      vertices.push_back(p);
      more = next();
    } else if (!typeRead && SameWord(token, "cstype")) {
      if (!next() || !SameWord(token, "bspline")) return false;
      typeRead = true;
      more = next();
    } else if (degree == 0 && SameWord(token, "deg")) {
      int d = 0;
      if (!next() || !ParseInt(token, d) || d != 3) return false;
      degree = 3;
      more = next();
    } else if (!indicesRead && SameWord(token, "curv")) {
      std::string a, b;
      if (!(in >> a >> b) || !ParseInt(a, u0) || !ParseInt(b, u1)) return false;
      more = next();
      while (more) {
        if (token == "\\") {
          more = next();
        } else if (StartsNumber(token)) {
          long v;
          if (!LeadingInt(token, v)) return false;
          indices.push_back(v);
          more = next();
        } else {
          break;
        }
      }
      indicesRead = !indices.empty();
      if (static_cast<long long>(indices.size()) !=
          static_cast<long long>(u1) + degree - static_cast<long long>(u0))
        return false;
    } else if (SameWord(token, "parm")) {
      if (!next()) break;  // the direction, not examined
      more = next();
      while (more) {
        if (token == "\\") {
          more = next();
        } else if (StartsNumber(token)) {
          long v;
          if (!LeadingInt(token, v)) return false;
          if (!knots.empty() && static_cast<double>(v) < knots.back()) return false;
          knots.push_back(static_cast<double>(v));
          more = next();
        } else {
          break;
        }
      }
    } else if (SameWord(token, "end")) {
      break;
    } else {
      more = next();
    }
  }

  for (long k : indices)
    if (k < 1 || k > static_cast<long>(vertices.size())) return false;

  const size_t d = static_cast<size_t>(degree);
  if (degree > 0 && d < vertices.size() && indices.size() > d &&
      std::equal(indices.begin(), indices.begin() + degree, indices.end() - degree)) {
    curve.periodic = 1;
    indices.resize(indices.size() - d);
  }
  for (long k : indices) {
    const CCtrlPt3& v = vertices[static_cast<size_t>(k - 1)];
    curve.ctrlPts.push_back(std::make_unique<CCtrlPt3>(v.x, v.y, v.z));
  }
  curve.knots = std::move(knots);
  curve.u0 = u0;
  curve.u1 = u1;
  curve.degree = degree;
  return true;
}

// ---------------------------------------------------------------------------

BasisFunctions::BasisFunctions(int count, int degree, std::vector<double> knots, bool clamped)
    : count_(count),
      degree_(degree),
      knots_(std::move(knots)),
      clamped_(clamped),
      stride_(count + degree) {
  tables_[0].assign(static_cast<size_t>(degree_ + 1) * stride_, 0.0);
}

// The first i in [0, count) with u[i] <= t < u[i + 1] or u[i] < t <= u[i + 1],
// found by bisection over the non-decreasing knots u[0..count] (a tube samples
// the curve many times per control point, so a linear scan would make building
// it quadratic). The first candidate is the knot interval that t closes, the
// second the one it opens; no earlier interval satisfies either test.
int BasisFunctions::Span(double t) const {
  const double* begin = knots_.data();
  const double* end = begin + count_ + 1;
  const int closes = static_cast<int>(std::lower_bound(begin, end, t) - begin) - 1;
  if (closes >= 0 && closes < count_) return std::max(closes, degree_);
  const int opens = static_cast<int>(std::upper_bound(begin, end, t) - begin) - 1;
  if (opens >= 0 && opens < count_) return std::max(opens, degree_);
  return count_ - 1;
}

void BasisFunctions::Evaluate(double t, int order, int& first, int& last) {
  order = std::clamp(order, 0, 3);
  for (int d = 1; d <= order; ++d)
    if (tables_[d].empty()) tables_[d].assign(tables_[0].size(), 0.0);
  const int s = Span(t);
  const double* u = knots_.data();
  for (int d = 0; d <= order; ++d) tables_[d][s] = d == 0 ? 1.0 : 0.0;
  for (int j = 1; j <= degree_; ++j) {
    const int l = s - j;
    for (int d = 0; d <= order; ++d) {
      double* row = &tables_[d][static_cast<size_t>(j) * stride_];
      const double* prev = &tables_[d][static_cast<size_t>(j - 1) * stride_];
      const double* prevLower =
          d > 0 ? &tables_[d - 1][static_cast<size_t>(j - 1) * stride_] : nullptr;
      for (int k = l; k <= s; ++k) {
        double value = 0.0;
        // Row j - 1 is non-zero only over s - j + 1 .. s; coincident knots give a
        // zero term rather than 0 / 0.
        if (k > l) {
          const double den = u[k + j] - u[k];
          if (den != 0.0) {
            double num = (t - u[k]) * prev[k];
            if (d > 0) num += d * prevLower[k];
            value += num / den;
          }
        }
        if (k < s) {
          const double den = u[k + j + 1] - u[k + 1];
          if (den != 0.0) {
            double num = (u[k + j + 1] - t) * prev[k + 1];
            if (d > 0) num -= d * prevLower[k + 1];
            value += num / den;
          }
        }
        row[k] = value;
      }
    }
  }
  first = s - degree_;
  last = s;
}

namespace {
// The first `count` knots; a short list is continued with its last knot (the
// reader never passes one).
std::vector<double> FirstKnots(const std::vector<double>& knots, size_t count) {
  std::vector<double> out(knots.begin(), knots.begin() + std::min(count, knots.size()));
  out.resize(count, out.empty() ? 0.0 : out.back());
  return out;
}
}  // namespace

SplineCurve3::SplineCurve3(std::vector<Vec3d> points, const std::vector<double>& knots,
                           bool clamped)
    : points_(std::move(points)),
      basis_(static_cast<int>(points_.size()), 3, FirstKnots(knots, points_.size() + 4), clamped) {}

void SplineCurve3::Evaluate(double t, Vec3d* c, Vec3d* d1, Vec3d* d2, Vec3d* d3) {
  Vec3d* out[4] = {c, d1, d2, d3};
  int order = 0;
  for (int d = 1; d < 4; ++d)
    if (out[d]) order = d;
  int first = 0, last = 0;
  basis_.Evaluate(t, order, first, last);
  for (int d = 0; d <= order; ++d) {
    if (!out[d]) continue;
    Vec3d v;
    for (int k = first; k <= last; ++k) {
      const double w = basis_.Value(d, k);
      v.x += w * points_[k].x;
      v.y += w * points_[k].y;
      v.z += w * points_[k].z;
    }
    *out[d] = v;
  }
}

namespace {
double Length(const Vec3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
Vec3d Scaled(const Vec3d& v, double s) { return {v.x * s, v.y * s, v.z * s}; }
}  // namespace

CurveFrame ComputeCurveFrame(SplineCurve3& curve, double t) {
  constexpr double kEpsilon = 2.220446e-16;
  CurveFrame f;
  Vec3d d1, d2;
  curve.Evaluate(t, &f.point, &d1, &d2);
  const double l1 = Length(d1);
  if (l1 > kEpsilon) f.tangent = Scaled(d1, 1.0 / l1);
  const double dot = d1.x * d2.x + d1.y * d2.y + d1.z * d2.z;
  const Vec3d n = {l1 * l1 * d2.x - dot * d1.x, l1 * l1 * d2.y - dot * d1.y,
                   l1 * l1 * d2.z - dot * d1.z};
  // On a straight stretch n is rounding noise of the size of |D1|^2 |D2|, so the
  // test is relative to that as well as absolute.
  const double ln = Length(n);
  if (ln > kEpsilon && ln > 64 * kEpsilon * l1 * l1 * Length(d2)) {
    f.normal = Scaled(n, 1.0 / ln);
    const Vec3d& a = f.tangent;
    const Vec3d& b = f.normal;
    f.binormal = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  return f;
}

std::unique_ptr<SplineCurve3> BuildSplineCurve(const WavefrontCurve& curve) {
  const int count = static_cast<int>(curve.ctrlPts.size());
  if (count == 0 || curve.knots.empty() || curve.degree == 0) return nullptr;
  const int m = count + (curve.periodic ? curve.degree : 0);
  // The basis needs degree + 1 control positions and m + 4 knots spanning a
  // non-empty range.
  if (m < 4 || curve.knots.size() < static_cast<size_t>(m) + 4) return nullptr;
  const double k0 = curve.knots.front(), k1 = curve.knots.back();
  if (!(k1 > k0)) return nullptr;
  std::vector<Vec3d> points(static_cast<size_t>(m));
  for (int i = 0; i < m; ++i) {
    const CCtrlPt3& p = *curve.ctrlPts[static_cast<size_t>(i % count)];
    points[static_cast<size_t>(i)] = {p.x, p.y, p.z};
  }
  std::vector<double> knots(curve.knots.size());
  knots[0] = 0.0;
  for (size_t i = 1; i < knots.size(); ++i)
    knots[i] =
        curve.knots[i] != curve.knots[i - 1] ? (curve.knots[i] - k0) / (k1 - k0) : knots[i - 1];
  return std::make_unique<SplineCurve3>(std::move(points), knots, !curve.periodic);
}

}  // namespace lumora
