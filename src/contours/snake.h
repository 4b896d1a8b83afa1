#pragma once

#include <memory>
#include <vector>

#include "contours/bspline.h"
#include "numerics/matrix.h"

namespace lumora {

class CArchive;
class DrawContext;
struct Pen;

// The contours drawn on one image, the selection of one of them and an undo history
// of the selected contour (at most 20 states), plus the B-snake move.
class CSnake {
 public:
  static constexpr const char* kClassName = "CSnake";
  static constexpr int kMaxHistory = 20;

  CSnake() = default;
  CSnake(const CSnake&) = delete;
  CSnake& operator=(const CSnake&) = delete;
  virtual ~CSnake() = default;

  // The contours as an object list of CBSpline; selection and history are not stored.
  // Loading calls RemoveAll first; on a malformed or truncated archive it returns
  // false and keeps the contours read completely so far.
  [[nodiscard]] virtual bool Serialize(CArchive& ar);

  CBSpline* GetCurrent();  // the selected contour, or nullptr
  const CBSpline* GetCurrent() const;
  int GetCurrentIndex() const;  // its position in GetSplines(), or -1
  // Callers may append contours (never null); removing them is for DeleteCurrent and
  // RemoveAll.
  std::vector<std::unique_ptr<CBSpline>>& GetSplines() { return splines; }
  const std::vector<std::unique_ptr<CBSpline>>& GetSplines() const { return splines; }
  int GetHistoryCount() const { return static_cast<int>(history.size()); }

  void NewSpline(int closed);  // appends an empty contour and selects it
  // +1: next (wrapping to the first), -1: previous (wrapping to the last), anything
  // else: no selection. Clears the history.
  void Select(int step);
  void RemoveAll();  // deletes every contour, clears the selection and the history
  void SetCurrentClosed(int flag);
  void AddPointToCurrent(double x, double y);

  // One B-snake step on the selected contour over a grey image (rows = height, row 0
  // at the top): searches `range` pixels to either side along each sample's normal
  // for the strongest intensity change and refits all control points by least
  // squares. Returns 1.0 on success, -1.0 on failure (contour and history untouched).
  [[nodiscard]] double MoveToEdges(const CMatrix& image, int samples, int range, double threshold,
                                   int noSnap, int peakMode);
  [[nodiscard]] double MoveToEdges(const CByteMatrix& image, int samples, int range,
                                   double threshold, int noSnap, int peakMode);

  void Undo();           // restores the selected contour from the newest history entry
  void DeleteCurrent();  // deletes the selected contour; selects the one after it
  void ClearHistory();

  // The selected contour with penCurrent, its control points and (when penNormals is
  // given) its normals; every other contour with penOther.
  void DrawAll(DrawContext& dc, int radius, double scale, int samples, const Pen& penOther,
               const Pen& penCurrent, const Pen* penNormals) const;

  // "SnakeCtrlPtFile %d\n" and each contour's ASCII curve text. False when the
  // archive fails.
  [[nodiscard]] bool WriteText(CArchive& ar) const;

 private:
  template <typename Image>
  double MoveToEdgesImpl(const Image& image, int samples, int range, double threshold, int noSnap,
                         int peakMode);

  int current = -1;
  std::vector<std::unique_ptr<CBSpline>> history;  // oldest first
  std::vector<std::unique_ptr<CBSpline>> splines;
};

// The offset along the normal chosen from an edge-strength profile of 2 range + 1
// values (index k is offset k - range): with peak mode, the nearest local maximum
// above the threshold (centre first, then +j before -j); otherwise, or when there is
// none, the first largest value; refined by a parabola through its neighbours.
double EdgeProfileOffset(const std::vector<double>& profile, int range, double threshold,
                         int peakMode);

}  // namespace lumora
