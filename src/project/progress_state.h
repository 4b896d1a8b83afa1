#pragma once

#include <string>

namespace lumora {

// The bookkeeping of a progress window without the window: range, position, the
// percentage and the title rule (the caption, then " [n%]" once the percentage
// has moved).
class ProgressState {
 public:
  explicit ProgressState(std::string caption = "Progress");

  // The caption; the title shows it alone until the first change of percentage.
  void SetCaption(const std::string& caption);
  void SetRange(int lower, int upper, int step);
  // Stores the position and returns the previous one. When the percentage differs
  // from the one last shown, the title becomes "caption [n%]" and TitleChanged()
  // is true until the next call.
  int SetPos(int position);

  const std::string& Title() const { return title_; }
  bool TitleChanged() const { return titleChanged_; }
  int Pos() const { return pos_; }
  int Percent() const { return percent_; }
  int Lower() const { return lower_; }
  int Upper() const { return upper_; }
  int Step() const { return step_; }

 private:
  std::string caption_;
  std::string title_;
  int pos_ = 0;
  int percent_ = 0;
  int step_ = 1;
  int lower_ = 0;
  int upper_ = 100;
  bool titleChanged_ = false;
};

// (position - lower) * 100 / (upper - lower), clamped to 0..100; 0 when the
// range is empty.
int ProgressPercent(int position, int lower, int upper);

// "%s [%d%%]": the caption and the percentage, as in "Saving ... [40%]".
std::string ProgressTitle(const std::string& caption, int percent);

// Whether a remembered window position (its top-left corner) is usable: both
// coordinates at least 0 and inside the screen. Otherwise the window is centred.
bool RememberedPositionUsable(int x, int y, int screenWidth, int screenHeight);

}  // namespace lumora
