#pragma once

#include "numerics/matrix.h"

namespace lumora {

class CBSpline;
class CSnake;

// Which offset a search along a normal takes: the nearest local maximum of the edge
// strength above the threshold (MoveToEdges' peak mode), or the strongest sample.
enum class EdgeSearch { NearestPeak, StrongestEdge };

// How the photo view moves a contour onto the edges. The defaults are the view's
// classic settings: 15 samples per segment, 3 pixels to either side, threshold 0,
// nearest peak, no snapping of the normals to the axes. On a textured photograph
// the nearest peak is often texture; StrongestEdge then finds the object's edge.
// Plain fields, so that the desktop side can keep them in its settings store.
struct SnakeSettings {
  static constexpr int kMinSamples = 1, kMaxSamples = 100;
  static constexpr int kMinHalfRange = 1, kMaxHalfRange = 50;
  static constexpr double kMaxThreshold = 1000.0;  // edge strengths stay below 2 x 255 x sqrt 2

  int samplesPerSegment = 15;
  int halfRange = 3;
  double threshold = 0.0;
  EdgeSearch search = EdgeSearch::NearestPeak;
  bool snap = false;

  // Every field inside its range (threshold finite, 0..kMaxThreshold). Stored
  // settings that fail this are replaced by the defaults before use.
  bool IsValid() const;
  friend bool operator==(const SnakeSettings&, const SnakeSettings&) = default;
};

// Moving until converged stops when the control points moved less than this on
// average in one move (pixels), or after this many moves.
constexpr double kConvergedMotion = 0.05;
constexpr int kMaxConvergeMoves = 50;

// One MoveToEdges of the selected contour with the settings: 1.0 on success, -1.0
// on failure (invalid settings, nothing selected, no segment...; contour and history
// then untouched).
double MoveSelectedToEdges(CSnake& snake, const CByteMatrix& grey, const SnakeSettings& settings);

struct ConvergeResult {
  int moves = 0;            // successful moves made
  double lastMotion = 0.0;  // mean control-point motion of the last move, pixels
  bool converged = false;   // the last move stayed below kConvergedMotion
};

// Repeats the move on the selected contour until it converges, a move fails, or
// kMaxConvergeMoves moves were made. The whole run is one entry of the snake's undo
// history (one Undo restores the contour as it was before); with no successful move
// nothing changes.
ConvergeResult MoveUntilConverged(CSnake& snake, const CByteMatrix& grey,
                                  const SnakeSettings& settings);

// Mean distance between corresponding control points; -1 when the counts differ.
double MeanControlPointMotion(const CBSpline& before, const CBSpline& after);

}  // namespace lumora
