#pragma once

#include <cstdint>
#include <vector>

namespace lumora {

struct PolygonPoint {
  int64_t x;
  int64_t y;
};
using Polygon = std::vector<PolygonPoint>;

// Scanline fill of polygons with the even-odd rule into a byte mask of `rows` x
// `cols` cells (row-major, row 0 at the top, y counting down like the rows).
// Every cell becomes 1 when it lies inside an odd number of the polygons and 0
// otherwise, so a polygon inside another cuts a hole and overlaps cancel.
//
// Which cells count as inside: cell (row r, column c) stands for the point
// (x = c, y = r). It is inside a polygon when a ray from it toward +x crosses an
// odd number of the polygon's edges, where an edge (closing edge included)
// counts when one of its ends has y <= r and the other y > r and it crosses the
// line y = r strictly to the right of x = c. Points on a left or top boundary
// are therefore inside, on a right or bottom boundary outside: the polygon
// (0,0) (4,0) (4,4) (0,4) covers exactly the 4 x 4 cells of columns and rows
// 0..3. Crossings are computed in exact integer arithmetic, so the rule holds
// to the pixel. Vertices are used as given; keep them within +-2^30.
//
// Cost: one step (no division) per row each edge spans, then a word-at-a-time pass
// over each row between its first and last crossing; the rest of the mask is only
// cleared or filled.
void EvenOddFill(const std::vector<Polygon>& polygons, uint8_t* mask, int rows, int cols);

}  // namespace lumora
