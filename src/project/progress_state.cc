/*
 * Tracks a progress window's caption, range and position, and derives its title "caption [n%]".
 * SetPos recomputes the percent and rewrites title_ only when the percent changes, recording this
 * in titleChanged_. SetCaption resets the title to the bare caption.
 */
#include "project/progress_state.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace lumora {

ProgressState::ProgressState(std::string caption)
    : caption_(std::move(caption)), title_(caption_) {}

void ProgressState::SetCaption(const std::string& caption) {
  caption_ = caption;
  title_ = caption;
}

void ProgressState::SetRange(int lower, int upper, int step) {
  lower_ = lower;
  upper_ = upper;
  step_ = step;
}

int ProgressState::SetPos(int position) {
  const int previous = pos_;
  pos_ = position;
  const int percent = ProgressPercent(position, lower_, upper_);
  titleChanged_ = percent != percent_;
  if (titleChanged_) {
    percent_ = percent;
    title_ = ProgressTitle(caption_, percent);
  }
  return previous;
}

int ProgressPercent(int position, int lower, int upper) {
  // An empty or inverted range gives 0. Position 50 in 0 to 200 gives 25, and positions outside
  // the range clamp to 0 or 100.
  if (lower >= upper) return 0;
  // 64 bits: a position near the top of the int range times 100 would overflow.
  const int64_t done = static_cast<int64_t>(position) - lower;
  const int64_t percent = done * 100 / (static_cast<int64_t>(upper) - lower);
  return static_cast<int>(std::clamp<int64_t>(percent, 0, 100));
}

std::string ProgressTitle(const std::string& caption, int percent) {
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, " [%d%%]", percent);
  return caption + suffix;
}

bool RememberedPositionUsable(int x, int y, int screenWidth, int screenHeight) {
  return x >= 0 && y >= 0 && x < screenWidth && y < screenHeight;
}

}  // namespace lumora
