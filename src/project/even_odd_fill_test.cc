#include "project/even_odd_fill.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace lumora {

namespace {

// The classic crossing-number test (ray toward +x, edges half-open in y), in
// exact integer arithmetic, one point at a time.
bool InsidePolygon(const Polygon& poly, int64_t px, int64_t py) {
  bool inside = false;
  const size_t n = poly.size();
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const PolygonPoint& a = poly[i];
    const PolygonPoint& b = poly[j];
    if ((a.y <= py) == (b.y <= py)) continue;
    // Crossing strictly right of px: a.x + (py - a.y) (b.x - a.x) / (b.y - a.y) > px.
    int64_t lhs = (a.x - px) * (b.y - a.y) + (py - a.y) * (b.x - a.x);
    if ((b.y > a.y) ? lhs > 0 : lhs < 0) inside = !inside;
  }
  return inside;
}

std::vector<uint8_t> Fill(const std::vector<Polygon>& polys, int rows, int cols) {
  std::vector<uint8_t> mask(static_cast<size_t>(rows) * cols, 7);  // garbage is overwritten
  EvenOddFill(polys, mask.data(), rows, cols);
  return mask;
}

TEST(EvenOddFillTest, SquareCoversItsTopLeftCells) {
  const int rows = 8, cols = 8;
  std::vector<uint8_t> mask = Fill({{{2, 1}, {6, 1}, {6, 5}, {2, 5}}}, rows, cols);
  int count = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      bool expected = c >= 2 && c < 6 && r >= 1 && r < 5;
      EXPECT_EQ(mask[r * cols + c], expected ? 1 : 0) << r << "," << c;
      count += mask[r * cols + c];
    }
  EXPECT_EQ(count, 16);
}

TEST(EvenOddFillTest, NestedPolygonsMakeARingAndOverlapsCancel) {
  const int rows = 12, cols = 12;
  Polygon outer = {{1, 1}, {11, 1}, {11, 11}, {1, 11}};
  Polygon inner = {{4, 4}, {8, 4}, {8, 8}, {4, 8}};
  std::vector<uint8_t> mask = Fill({outer, inner}, rows, cols);
  EXPECT_EQ(mask[2 * cols + 2], 1);  // in the ring
  EXPECT_EQ(mask[5 * cols + 5], 0);  // in the hole
  EXPECT_EQ(mask[0], 0);             // outside
  int count = 0;
  for (uint8_t v : mask) count += v;
  EXPECT_EQ(count, 100 - 16);
  // The same polygon twice cancels everywhere.
  std::vector<uint8_t> twice = Fill({outer, outer}, rows, cols);
  for (uint8_t v : twice) EXPECT_EQ(v, 0);
}

TEST(EvenOddFillTest, DegenerateInputsFillNothing) {
  const int rows = 6, cols = 6;
  for (const Polygon& poly :
       std::vector<Polygon>{{}, {{2, 2}}, {{0, 0}, {5, 5}}, {{0, 3}, {5, 3}, {2, 3}}}) {
    std::vector<uint8_t> mask = Fill({poly}, rows, cols);
    for (uint8_t v : mask) EXPECT_EQ(v, 0);
  }
  EvenOddFill({}, nullptr, 3, 3);  // no mask: nothing happens
}

TEST(EvenOddFillTest, AgreesWithPointInPolygonOnRandomPolygons) {
  std::mt19937 rng(1234);
  const int rows = 37, cols = 53;
  std::uniform_int_distribution<int> xs(-15, cols + 15), ys(-15, rows + 15);
  std::uniform_int_distribution<int> sizes(3, 40), counts(1, 3);
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<Polygon> polys(counts(rng));
    for (Polygon& poly : polys) {
      poly.resize(sizes(rng));
      for (PolygonPoint& p : poly) p = {xs(rng), ys(rng)};
      // Now and then axis-parallel runs and repeated vertices, the cases where
      // boundary rules matter most.
      if (trial % 3 == 0)
        for (size_t i = 1; i < poly.size(); i += 2) poly[i].y = poly[i - 1].y;
      if (trial % 5 == 0) poly[poly.size() / 2] = poly[0];
    }
    std::vector<uint8_t> mask = Fill(polys, rows, cols);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        int parity = 0;
        for (const Polygon& poly : polys) parity ^= InsidePolygon(poly, c, r) ? 1 : 0;
        ASSERT_EQ(mask[r * cols + c], parity) << "trial " << trial << " cell " << r << "," << c;
      }
  }
}

// Few crossings a row go through sorted spans, many through marks in the mask; both
// give every cell its crossing-number parity.
TEST(EvenOddFillTest, FewAndManyCrossingsAgreeWithPointInPolygon) {
  std::mt19937 rng(99);
  struct Case {
    int rows, cols, minSize, maxSize;
  } cases[] = {{37, 160, 3, 8}, {40, 9, 30, 60}, {64, 200, 3, 5}};
  for (const Case& k : cases) {
    std::uniform_int_distribution<int> xs(-10, k.cols + 10), ys(-10, k.rows + 10);
    std::uniform_int_distribution<int> sizes(k.minSize, k.maxSize);
    for (int trial = 0; trial < 120; ++trial) {
      Polygon poly(sizes(rng));
      for (PolygonPoint& p : poly) p = {xs(rng), ys(rng)};
      if (trial % 4 == 0) poly[poly.size() - 1].y = poly[0].y;
      std::vector<uint8_t> mask = Fill({poly}, k.rows, k.cols);
      for (int r = 0; r < k.rows; ++r)
        for (int c = 0; c < k.cols; ++c)
          ASSERT_EQ(mask[r * k.cols + c], InsidePolygon(poly, c, r) ? 1 : 0)
              << k.cols << " trial " << trial << " cell " << r << "," << c;
    }
  }
}

TEST(EvenOddFillTest, FarAwayVerticesStayExact) {
  const int rows = 20, cols = 20;
  const int64_t big = int64_t{1} << 30;
  Polygon poly = {{-big, -big}, {big, -3}, {7, big}};
  std::vector<uint8_t> mask = Fill({poly}, rows, cols);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      ASSERT_EQ(mask[r * cols + c], InsidePolygon(poly, c, r) ? 1 : 0) << r << "," << c;
}

}  // namespace

}  // namespace lumora
