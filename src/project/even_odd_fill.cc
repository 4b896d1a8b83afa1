#include "project/even_odd_fill.h"

#include <algorithm>
#include <cstring>

namespace lumora {

namespace {

// Smallest integer >= num / den for den > 0.
int64_t CeilDiv(int64_t num, int64_t den) {
  int64_t q = num / den;
  if (num % den != 0 && num > 0) ++q;
  return q;
}

// Marks where the edge's crossing of each row starts to cover cells: every cell at
// or right of the crossing has the edge to its left. Flipping the mark there and
// taking running XORs along the row later gives each cell the parity of the
// crossings at or left of it, which (every row meets a closed polygon an even
// number of times) is the parity of the crossings right of it.
void MarkEdge(const PolygonPoint& a, const PolygonPoint& b, uint8_t* mask, int rows, int cols) {
  if (a.y == b.y) return;  // horizontal edges never cross a row line
  const PolygonPoint& top = a.y < b.y ? a : b;
  const PolygonPoint& bottom = a.y < b.y ? b : a;
  int64_t first = std::max<int64_t>(top.y, 0);
  int64_t last = std::min<int64_t>(bottom.y, rows);  // exclusive: y > r at the lower end
  const int64_t dy = bottom.y - top.y;
  const int64_t dx = bottom.x - top.x;
  for (int64_t r = first; r < last; ++r) {
    // Crossing x = top.x + (r - top.y) * dx / dy, rounded up to the first cell
    // that lies at or right of it.
    int64_t start = CeilDiv(top.x * dy + (r - top.y) * dx, dy);
    if (start >= cols) continue;
    if (start < 0) start = 0;
    mask[r * cols + start] ^= 1;
  }
}

}  // namespace

void EvenOddFill(const std::vector<Polygon>& polygons, uint8_t* mask, int rows, int cols) {
  if (!mask || rows <= 0 || cols <= 0) return;
  std::memset(mask, 0, static_cast<size_t>(rows) * static_cast<size_t>(cols));
  for (const Polygon& polygon : polygons) {
    const size_t n = polygon.size();
    if (n < 2) continue;
    for (size_t i = 0; i < n; ++i) MarkEdge(polygon[i], polygon[(i + 1) % n], mask, rows, cols);
  }
  for (int r = 0; r < rows; ++r) {
    uint8_t* row = mask + static_cast<size_t>(r) * cols;
    for (int c = 1; c < cols; ++c) row[c] ^= row[c - 1];
  }
}

}  // namespace lumora
