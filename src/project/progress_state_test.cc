/*
 * Checks the progress bookkeeping without a window: the title changes only when the whole
 * percentage changes, percentages are truncated and clamped, and a remembered window corner must
 * lie on the screen.
 */
#include "project/progress_state.h"

#include <gtest/gtest.h>

#include <climits>

namespace lumora {

namespace {

TEST(ProgressStateTest, TitleFollowsThePercentage) {
  ProgressState state("Saving ...");
  EXPECT_EQ(state.Title(), "Saving ...");
  state.SetRange(0, 5, 1);
  EXPECT_EQ(state.SetPos(0), 0);
  EXPECT_FALSE(state.TitleChanged());  // still 0 %: the caption alone
  EXPECT_EQ(state.Title(), "Saving ...");
  const char* titles[] = {"Saving ... [20%]", "Saving ... [40%]", "Saving ... [60%]"};
  // The range 0..5 makes each step 20 %, so every position from 1 to 3 gives a new percentage and
  // a new title.
  for (int pos = 1; pos <= 3; ++pos) {
    EXPECT_EQ(state.SetPos(pos), pos - 1);
    EXPECT_TRUE(state.TitleChanged());
    EXPECT_EQ(state.Title(), titles[pos - 1]);
  }
  state.SetPos(3);  // the same position again leaves the title alone
  EXPECT_FALSE(state.TitleChanged());
  EXPECT_EQ(state.Title(), "Saving ... [60%]");
  // An empty range shows 0 %.
  state.SetRange(2, 2, 1);
  state.SetPos(2);
  // Going from 60 % to 0 % is a change, so the title is rewritten.
  EXPECT_TRUE(state.TitleChanged());
  EXPECT_EQ(state.Title(), "Saving ... [0%]");
}

TEST(ProgressStateTest, PercentageOfARange) {
  struct Case {
    int pos, lower, upper, percent;
  };
  // 1 in 0..3 is 100/3, truncated to 33; the last two ranges are wider than an int holds, e.g.
  // 3221225471 of 4294967295 is 74.99, giving 74.
  const Case cases[] = {
      {1, 0, 3, 33},
      {2, 0, 3, 66},
      {3, 0, 3, 100},
      {7, 5, 9, 50},
      {4, 4, 4, 0},
      {1, 5, 4, 0},
      {-3, 0, 10, 0},
      {12, 0, 10, 100},
      {INT_MAX, 0, INT_MAX, 100},
      {INT_MAX / 2, INT_MIN, INT_MAX, 74},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProgressPercent(c.pos, c.lower, c.upper), c.percent)
        << c.pos << " in " << c.lower << ".." << c.upper;
  EXPECT_EQ(ProgressTitle("Progress", 7), "Progress [7%]");
}

// A usable corner lies in 0..width-1 and 0..height-1, so 1280 and 1024 themselves are off the
// screen.
TEST(ProgressStateTest, RememberedPositionMustLieOnTheScreen) {
  EXPECT_TRUE(RememberedPositionUsable(0, 0, 1280, 1024));
  EXPECT_TRUE(RememberedPositionUsable(1279, 1023, 1280, 1024));
  EXPECT_FALSE(RememberedPositionUsable(-1, 10, 1280, 1024));  // never saved
  EXPECT_FALSE(RememberedPositionUsable(10, -1, 1280, 1024));
  EXPECT_FALSE(RememberedPositionUsable(1280, 10, 1280, 1024));
  EXPECT_FALSE(RememberedPositionUsable(10, 1024, 1280, 1024));
}

}  // namespace

}  // namespace lumora
