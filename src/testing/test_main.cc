// The one main of every test program: fixed seeds, so a failure repeats.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  std::srand(20261212);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
