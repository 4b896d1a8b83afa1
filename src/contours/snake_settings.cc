#include "contours/snake_settings.h"

#include <cmath>
#include <memory>

#include "contours/bspline.h"
#include "contours/snake.h"

namespace lumora {

bool SnakeSettings::IsValid() const {
  return samplesPerSegment >= kMinSamples && samplesPerSegment <= kMaxSamples &&
         halfRange >= kMinHalfRange && halfRange <= kMaxHalfRange && std::isfinite(threshold) &&
         threshold >= 0.0 && threshold <= kMaxThreshold &&
         (search == EdgeSearch::NearestPeak || search == EdgeSearch::StrongestEdge);
}

double MoveSelectedToEdges(CSnake& snake, const CByteMatrix& grey, const SnakeSettings& s) {
  if (!s.IsValid()) return -1.0;
  return snake.MoveToEdges(grey, s.samplesPerSegment, s.halfRange, s.threshold, s.snap ? 0 : 1,
                           s.search == EdgeSearch::NearestPeak ? 1 : 0);
}

double MeanControlPointMotion(const CBSpline& before, const CBSpline& after) {
  const int n = before.GetCtrlPtCount();
  if (n != after.GetCtrlPtCount()) return -1.0;
  if (n == 0) return 0.0;
  double sum = 0.0;
  for (int k = 0; k < n; ++k) {
    sum += std::hypot(after.ctrlPts[k]->x - before.ctrlPts[k]->x,
                      after.ctrlPts[k]->y - before.ctrlPts[k]->y);
  }
  return sum / n;
}

ConvergeResult MoveUntilConverged(CSnake& snake, const CByteMatrix& grey,
                                  const SnakeSettings& settings) {
  ConvergeResult result;
  CBSpline* curve = snake.GetCurrent();
  if (!curve) return result;
  const CBSpline start(*curve);
  // The first move runs on the snake itself and leaves the one history entry the
  // whole run gets; the rest run on a copy in a scratch set, whose history is
  // thrown away, and only the final points come back.
  if (MoveSelectedToEdges(snake, grey, settings) < 0.0) return result;
  result.moves = 1;
  result.lastMotion = MeanControlPointMotion(start, *curve);
  result.converged = result.lastMotion < kConvergedMotion;
  if (result.converged) return result;

  CSnake scratch;
  scratch.GetSplines().push_back(std::make_unique<CBSpline>(*curve));
  scratch.Select(1);
  CBSpline* moving = scratch.GetCurrent();
  while (result.moves < kMaxConvergeMoves) {
    const CBSpline previous(*moving);
    if (MoveSelectedToEdges(scratch, grey, settings) < 0.0) break;
    scratch.ClearHistory();
    ++result.moves;
    result.lastMotion = MeanControlPointMotion(previous, *moving);
    if (result.lastMotion < kConvergedMotion) {
      result.converged = true;
      break;
    }
  }
  // The same point objects keep their new places, as after a single move.
  for (int k = 0; k < curve->GetCtrlPtCount(); ++k) {
    curve->ctrlPts[k]->x = moving->ctrlPts[k]->x;
    curve->ctrlPts[k]->y = moving->ctrlPts[k]->y;
  }
  return result;
}

}  // namespace lumora
