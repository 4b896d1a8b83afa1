#include "contours/snake.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "base/archive.h"
#include "base/boundary.h"
#include "base/draw_context.h"
#include "numerics/linalg_sparse.h"

namespace lumora {

namespace {

// The smallest contour a loader can meet: a class reference tag, the closed flag and
// a point count.
constexpr int64_t kMinSplineBytes = 2 + 4 + 2;

constexpr double kMoveFailed = -1.0;

// E(x, y; nx, ny): the intensity change along (nx, ny) from bilinearly interpolated
// central-difference gradients. The weights put pixel (c, r) at (c + 0.5, r + 0.5),
// the centre of the unit square it covers. False where the four gradients needed are
// not all inside the image.
template <typename Image>
bool EdgeStrength(const Image& image, double x, double y, double nx, double ny, double& e) {
  const int w = image.cols, h = image.rows;
  if (!(x > 0.0 && x < w - 1 && y > 0.0 && y < h - 1)) return false;
  const int c = static_cast<int>(x + 0.5), r = static_cast<int>(y + 0.5);
  if (c - 1 < 1 || c >= w - 1 || r - 1 < 1 || r >= h - 1) return false;
  const auto* pixels = image.data.get();
  auto at = [&](int row, int col) { return static_cast<double>(pixels[row * w + col]); };
  auto gx = [&](int col, int row) { return at(row, col + 1) - at(row, col - 1); };
  auto gy = [&](int col, int row) { return at(row + 1, col) - at(row - 1, col); };
  const double wc = x - c + 0.5, wr = y - r + 0.5;
  const double topX = (1 - wc) * gx(c - 1, r - 1) + wc * gx(c, r - 1);
  const double topY = (1 - wc) * gy(c - 1, r - 1) + wc * gy(c, r - 1);
  const double bottomX = (1 - wc) * gx(c - 1, r) + wc * gx(c, r);
  const double bottomY = (1 - wc) * gy(c - 1, r) + wc * gy(c, r);
  const double gradX = (1 - wr) * topX + wr * bottomX;
  const double gradY = (1 - wr) * topY + wr * bottomY;
  e = std::abs(nx * gradX + ny * gradY);
  return true;
}

// The edge point along the normal through (x, y); false when there is no profile to
// search (a negative range).
template <typename Image>
bool SearchNormal(const Image& image, double x, double y, double nx, double ny, int range,
                  double threshold, int peakMode, std::vector<double>& profile, double& tx,
                  double& ty) {
  if (range < 0) return false;
  profile.assign(2 * static_cast<size_t>(range) + 1, 0.0);
  for (int64_t i = -range; i <= range; ++i) {
    double e;
    if (EdgeStrength(image, x + i * nx, y + i * ny, nx, ny, e)) profile[i + range] = e;
  }
  const double d = EdgeProfileOffset(profile, range, threshold, peakMode);
  tx = x + d * nx;
  ty = y + d * ny;
  return true;
}

// Near-horizontal or near-vertical normals search straight along the axis.
void SnapToAxis(double& nx, double& ny) {
  if (std::abs(nx) > 0.85) {
    nx = nx > 0 ? 1.0 : -1.0;
    ny = 0.0;
  } else if (std::abs(ny) > 0.85) {
    nx = 0.0;
    ny = ny > 0 ? 1.0 : -1.0;
  }
}

}  // namespace

double EdgeProfileOffset(const std::vector<double>& v, int range, double threshold, int peakMode) {
  if (range < 0 || v.size() != 2 * static_cast<size_t>(range) + 1) return 0.0;
  const int64_t size = static_cast<int64_t>(v.size());
  int64_t k = -1;
  if (peakMode && range >= 1) {
    auto isPeak = [&](int64_t i) {
      return v[i] >= v[i - 1] && v[i] > v[i + 1] && v[i] > threshold;
    };
    if (isPeak(range)) k = range;
    for (int64_t j = 1; k < 0 && j <= range - 1; ++j) {
      if (isPeak(range + j)) {
        k = range + j;
      } else if (isPeak(range - j)) {
        k = range - j;
      }
    }
  }
  if (k < 0) {
    k = 0;
    double best = -1.0;
    for (int64_t i = 0; i < size; ++i) {
      if (v[i] > best) {
        best = v[i];
        k = i;
      }
    }
  }
  double d = static_cast<double>(k - range);
  if (k > 0 && k < 2 * static_cast<int64_t>(range)) {
    const double denominator = v[k - 1] + v[k + 1] - 2.0 * v[k];
    // Only a non-finite profile can make it vanish; then the whole-pixel offset stands.
    if (denominator != 0.0) d += 0.5 * (v[k - 1] - v[k + 1]) / denominator;
  }
  return d;
}

bool CSnake::Serialize(CArchive& ar) {
  if (ar.IsStoring()) return WriteObjectList(ar, splines);
  RemoveAll();
  return ReadObjectList(ar, kMinSplineBytes, splines);
}

CBSpline* CSnake::GetCurrent() {
  return current >= 0 && current < static_cast<int>(splines.size()) ? splines[current].get()
                                                                    : nullptr;
}

const CBSpline* CSnake::GetCurrent() const {
  return current >= 0 && current < static_cast<int>(splines.size()) ? splines[current].get()
                                                                    : nullptr;
}

int CSnake::GetCurrentIndex() const { return GetCurrent() ? current : -1; }

void CSnake::NewSpline(int closed) {
  splines.push_back(std::make_unique<CBSpline>(closed));
  current = static_cast<int>(splines.size()) - 1;
  ClearHistory();
}

void CSnake::Select(int step) {
  const int count = static_cast<int>(splines.size());
  const bool selected = GetCurrent() != nullptr;
  if (step == 1) {
    current = selected && current + 1 < count ? current + 1 : 0;
  } else if (step == -1) {
    current = selected && current > 0 ? current - 1 : count - 1;
  } else {
    current = -1;
  }
  if (current >= count) current = -1;  // an empty set has nothing to select
  ClearHistory();
}

void CSnake::RemoveAll() {
  splines.clear();
  current = -1;
  ClearHistory();
}

void CSnake::SetCurrentClosed(int flag) {
  if (CBSpline* c = GetCurrent()) c->SetClosed(flag);
}

void CSnake::AddPointToCurrent(double x, double y) {
  if (CBSpline* c = GetCurrent()) c->AddCtrlPt(x, y);
}

void CSnake::Undo() {
  if (!GetCurrent() || history.empty()) return;
  splines[current] = std::move(history.back());
  history.pop_back();
}

void CSnake::DeleteCurrent() {
  if (GetCurrent()) {
    splines.erase(splines.begin() + current);
    // The contour after it moved into its place; without one, take the new last.
    if (current >= static_cast<int>(splines.size())) current = static_cast<int>(splines.size()) - 1;
  } else {
    current = -1;
  }
  ClearHistory();
}

void CSnake::ClearHistory() { history.clear(); }

void CSnake::DrawAll(DrawContext& dc, int radius, double scale, int samples, const Pen& penOther,
                     const Pen& penCurrent, const Pen* penNormals) const {
  const CBSpline* selected = GetCurrent();
  for (const auto& s : splines) {
    if (s.get() == selected) {
      s->Draw(dc, scale, samples, penCurrent);
      s->DrawCtrlPts(dc, radius, scale, penCurrent);
      if (penNormals) s->DrawNormals(dc, scale, samples, 5.0, *penNormals);
    } else {
      s->Draw(dc, scale, samples, penOther);
    }
  }
}

bool CSnake::WriteText(CArchive& ar) const {
  char line[64];
  std::snprintf(line, sizeof line, "SnakeCtrlPtFile %d\n", static_cast<int>(splines.size()));
  if (!ar.WriteString(line)) return false;
  for (const auto& s : splines) {
    if (!s->WriteText(ar)) return false;
  }
  return true;
}

// A move is a command of the photo view: running out of memory (a search range too
// long for its profile, a contour too long for its system) fails the move and
// leaves contour and history as they were.
double CSnake::MoveToEdges(const CMatrix& image, int samples, int range, double threshold,
                           int noSnap, int peakMode) {
  return CatchAtBoundary(kMoveFailed, [&] {
    return MoveToEdgesImpl(image, samples, range, threshold, noSnap, peakMode);
  });
}

double CSnake::MoveToEdges(const CByteMatrix& image, int samples, int range, double threshold,
                           int noSnap, int peakMode) {
  return CatchAtBoundary(kMoveFailed, [&] {
    return MoveToEdgesImpl(image, samples, range, threshold, noSnap, peakMode);
  });
}

template <typename Image>
double CSnake::MoveToEdgesImpl(const Image& image, int samples, int range, double threshold,
                               int noSnap, int peakMode) {
  CBSpline* curve = GetCurrent();
  if (image.rows <= 0 || image.cols <= 0 || !curve) return kMoveFailed;
  const int n = curve->GetCtrlPtCount();
  const int m = curve->GetSegmentCount();
  if (m < 1 || samples <= 0) return kMoveFailed;

  const int64_t rowCount = static_cast<int64_t>(m) * samples + 1;
  if (rowCount > std::numeric_limits<int>::max() / n) return kMoveFailed;
  CMatrix b(static_cast<int>(rowCount), 2), basis;
  if (b.rows != rowCount || !curve->SampleBasis(samples, basis)) return kMoveFailed;
  // Each sample's row holds the four weights of its segment's control points; the
  // system is kept by rows and solved without forming its pseudo-inverse.
  RowSparseMatrix a;
  a.Reset(n, static_cast<int>(rowCount));

  std::vector<double> profile;
  CMatrix points, normals;
  int h = 0;
  for (int i = 0; i < m; ++i) {
    if (!curve->SampleSegment(i, samples, points) || !curve->SegmentNormals(i, samples, normals))
      return kMoveFailed;
    const int columns[4] = {i % n, (i + 1) % n, (i + 2) % n, (i + 3) % n};
    for (int j = 0; j < samples; ++j) {
      const double x = points.data[2 * j], y = points.data[2 * j + 1];
      double nx = normals.data[2 * j], ny = normals.data[2 * j + 1];
      if (!noSnap) SnapToAxis(nx, ny);
      double tx, ty;
      if (!SearchNormal(image, x, y, nx, ny, range, threshold, peakMode, profile, tx, ty)) continue;
      b.data[2 * h] = tx;
      b.data[2 * h + 1] = ty;
      a.AddRow(columns, &basis.data[4 * j], 4);
      ++h;
    }
  }
  if (!curve->GetClosed()) {
    double x, y, nx, ny, tx, ty;
    if (!curve->EndPoint(x, y) || !curve->EndNormal(nx, ny)) return kMoveFailed;
    if (!noSnap) SnapToAxis(nx, ny);
    if (SearchNormal(image, x, y, nx, ny, range, threshold, peakMode, profile, tx, ty)) {
      b.data[2 * h] = tx;
      b.data[2 * h + 1] = ty;
      const int columns[3] = {n - 3, n - 2, n - 1};
      const double weights[3] = {1.0 / 6.0, 2.0 / 3.0, 1.0 / 6.0};
      a.AddRow(columns, weights, 3);
      ++h;
    }
  }
  if (h < n) return kMoveFailed;

  CMatrix rhs, fitted;
  if (!b.SubMatrix(0, h - 1, 0, 1, rhs)) return kMoveFailed;
  if (!SolveRowSparseLeastSquares(a, rhs, fitted) || fitted.rows != n || fitted.cols != 2)
    return kMoveFailed;

  // Everything that can fail comes before the first change: the copy for the
  // history, and room for it.
  auto before = std::make_unique<CBSpline>(*curve);
  history.reserve(kMaxHistory);
  if (static_cast<int>(history.size()) >= kMaxHistory)
    history.erase(history.begin(), history.end() - (kMaxHistory - 1));
  history.push_back(std::move(before));
  for (int k = 0; k < n; ++k) {
    curve->ctrlPts[k]->x = fitted.data[2 * k];
    curve->ctrlPts[k]->y = fitted.data[2 * k + 1];
  }
  return 1.0;
}

}  // namespace lumora
