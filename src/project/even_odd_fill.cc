#include "project/even_odd_fill.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace lumora {

namespace {

// Smallest integer >= num / den for den > 0.
int64_t CeilDiv(int64_t num, int64_t den) {
  int64_t q = num / den;
  if (num % den != 0 && num > 0) ++q;
  return q;
}

// Largest integer <= num / den for den > 0.
int64_t FloorDiv(int64_t num, int64_t den) {
  int64_t q = num / den;
  if (num % den != 0 && num < 0) --q;
  return q;
}

// The rows an edge crosses, clipped to the mask: one end has y <= r, the other
// y > r. Empty (first >= last) for horizontal edges and edges outside the mask.
struct EdgeRows {
  const PolygonPoint* top;
  int64_t dy, dx;
  int first, last;  // last exclusive
};

EdgeRows RowsOf(const PolygonPoint& a, const PolygonPoint& b, int rows) {
  const PolygonPoint& top = a.y < b.y ? a : b;
  const PolygonPoint& bottom = a.y < b.y ? b : a;
  EdgeRows e{&top, bottom.y - top.y, bottom.x - top.x, 0, 0};
  if (e.dy == 0) return e;  // horizontal edges never cross a row line
  e.first = static_cast<int>(std::clamp<int64_t>(top.y, 0, rows));
  e.last = static_cast<int>(std::clamp<int64_t>(bottom.y, 0, rows));
  return e;
}

// Calls put(r, start) for each row r the edge crosses, start being the first cell at
// or right of the crossing x = top.x + (r - top.y) dx / dy, clipped to [0, cols];
// a start of cols affects no cell and is not reported. The crossing steps from row
// to row by whole and remainder parts, with one division per edge.
template <typename Put>
void WalkEdge(const EdgeRows& e, int cols, Put put) {
  if (e.first >= e.last) return;
  const int64_t dy = e.dy;
  // At row r the crossing's numerator is q dy - rem with 0 <= rem < dy, q = start.
  const int64_t num = e.top->x * dy + (e.first - e.top->y) * e.dx;
  int64_t q = CeilDiv(num, dy);
  int64_t rem = q * dy - num;
  const int64_t stepQ = FloorDiv(e.dx, dy);
  const int64_t stepRem = e.dx - stepQ * dy;  // 0 <= stepRem < dy
  for (int r = e.first; r < e.last; ++r) {
    if (q < cols) put(r, q < 0 ? 0 : static_cast<int>(q));
    q += stepQ;
    rem -= stepRem;
    if (rem < 0) {
      rem += dy;
      ++q;
    }
  }
}

// row[c] becomes the XOR of row[0..c] for c in [from, to), given that row[from - 1]
// (if any) is zero; row[to..cols) then takes the last value. Eight bytes at a time:
// within a word the bytes' running XOR takes three shifts (XOR carries nothing
// between bytes), and the last byte carries into the next word.
void PrefixXor(uint8_t* row, int from, int to, int cols) {
  uint64_t carry = 0;  // the running XOR so far, in every byte
  int c = from;
  for (; std::endian::native == std::endian::little && c + 8 <= to; c += 8) {
    uint64_t w;
    std::memcpy(&w, row + c, 8);
    if (w == 0) {  // no mark here: the word is the carry throughout
      std::memcpy(row + c, &carry, 8);
      continue;
    }
    w ^= w << 8;
    w ^= w << 16;
    w ^= w << 32;
    w ^= carry;
    std::memcpy(row + c, &w, 8);
    carry = (w >> 56) * 0x0101010101010101ULL;
  }
  uint8_t last = static_cast<uint8_t>(carry);
  for (; c < to; ++c) last = row[c] ^= last;
  if (last && to < cols) std::memset(row + to, last, static_cast<size_t>(cols - to));
}

}  // namespace

// Every cell at or right of an edge's crossing of its row has that edge to its left.
// A mark flipped at each crossing's first cell, then running XORs along the row,
// give each cell the parity of the crossings at or left of it, which (every row
// meets a closed polygon an even number of times) is the parity of the crossings
// right of it. The running XOR of a row only needs to pass from its first mark to
// its last; past the last the row holds one value.
void EvenOddFill(const std::vector<Polygon>& polygons, uint8_t* mask, int rows, int cols) {
  if (!mask || rows <= 0 || cols <= 0) return;
  std::memset(mask, 0, static_cast<size_t>(rows) * static_cast<size_t>(cols));
  std::vector<int> lo(static_cast<size_t>(rows), cols), hi(static_cast<size_t>(rows), 0);
  for (const Polygon& polygon : polygons) {
    const size_t n = polygon.size();
    if (n < 2) continue;
    for (size_t i = 0; i < n; ++i) {
      WalkEdge(RowsOf(polygon[i], polygon[(i + 1) % n], rows), cols, [&](int r, int start) {
        mask[static_cast<size_t>(r) * cols + start] ^= 1;
        lo[r] = std::min(lo[r], start);
        hi[r] = std::max(hi[r], start + 1);
      });
    }
  }
  for (int r = 0; r < rows; ++r) {
    if (lo[r] < hi[r]) PrefixXor(mask + static_cast<size_t>(r) * cols, lo[r], hi[r], cols);
  }
}

}  // namespace lumora
