#include "base/boundary.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <vector>

namespace lumora {

namespace {

TEST(BoundaryTest, PassesTheResultAndTurnsExceptionsIntoTheFailure) {
  EXPECT_EQ(CatchAtBoundary(0, [] { return 7; }), 7);
  EXPECT_EQ(CatchAtBoundary(0, []() -> int { throw std::bad_alloc(); }), 0);
  // A length beyond what a vector can hold, as an untrusted count would ask for.
  EXPECT_FALSE(CatchAtBoundary(false, [] {
    std::vector<double> v;
    v.reserve(v.max_size() + 1);
    return true;
  }));
  EXPECT_EQ(CatchAtBoundary(-1.0, []() -> double { throw std::runtime_error("any"); }), -1.0);
}

}  // namespace

}  // namespace lumora
