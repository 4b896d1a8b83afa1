#include "scene/mesh_distance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <utility>

namespace lumora {

namespace {

constexpr int kLeafSize = 4;
constexpr int kBins = 16;
constexpr int kMaxDepth = 96;  // the query stack below is sized from this

inline double Dot(const double a[3], const double b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline void Sub(const double a[3], const double b[3], double r[3]) {
  r[0] = a[0] - b[0];
  r[1] = a[1] - b[1];
  r[2] = a[2] - b[2];
}
inline void Cross(const double a[3], const double b[3], double r[3]) {
  r[0] = a[1] * b[2] - a[2] * b[1];
  r[1] = a[2] * b[0] - a[0] * b[2];
  r[2] = a[0] * b[1] - a[1] * b[0];
}

struct Box {
  double lo[3] = {INFINITY, INFINITY, INFINITY};
  double hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  void Add(const double p[3]) {
    for (int i = 0; i < 3; ++i) lo[i] = std::min(lo[i], p[i]), hi[i] = std::max(hi[i], p[i]);
  }
  void Add(const Box& b) {
    for (int i = 0; i < 3; ++i) lo[i] = std::min(lo[i], b.lo[i]), hi[i] = std::max(hi[i], b.hi[i]);
  }
  double Area() const {
    if (lo[0] > hi[0]) return 0.0;
    const double d[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
    return d[0] * d[1] + d[1] * d[2] + d[2] * d[0];
  }
};

inline double BoxDistanceSquared(const float lo[3], const float hi[3], const double q[3]) {
  double d2 = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double d = std::max({static_cast<double>(lo[i]) - q[i], 0.0, q[i] - hi[i]});
    d2 += d * d;
  }
  return d2;
}

// Nearest float not above / not below v, so a float box still holds its contents.
float FloatDown(double v) {
  float f = static_cast<float>(v);
  if (static_cast<double>(f) > v) f = std::nextafter(f, -INFINITY);
  return f;
}
float FloatUp(double v) {
  float f = static_cast<float>(v);
  if (static_cast<double>(f) < v) f = std::nextafter(f, INFINITY);
  return f;
}

// Nearest point of a flat triangle (a, a + ab, a + ac), one whose corners lie on
// a line or coincide: the nearest of its three edges, numbered as below.
int NearestOnFlatTriangle(const double* t, const double p[3], double out[3]) {
  double corner[3][3];
  for (int i = 0; i < 3; ++i) {
    corner[0][i] = t[i];
    corner[1][i] = t[i] + t[3 + i];
    corner[2][i] = t[i] + t[6 + i];
  }
  double best = INFINITY;
  int region = 3;
  for (int e = 0; e < 3; ++e) {
    const double* s = corner[e];
    const double* f = corner[(e + 1) % 3];
    double d[3], sp[3];
    Sub(f, s, d);
    Sub(p, s, sp);
    const double len2 = Dot(d, d);
    const double u = len2 > 0.0 ? std::clamp(Dot(d, sp) / len2, 0.0, 1.0) : 0.0;
    double q[3], pq[3];
    for (int i = 0; i < 3; ++i) q[i] = s[i] + u * d[i];
    Sub(p, q, pq);
    const double d2 = Dot(pq, pq);
    if (d2 < best) {
      best = d2;
      region = 3 + e;
      std::memcpy(out, q, sizeof q);
    }
  }
  return region;
}

// Nearest point of triangle (a, a + ab, a + ac) to p, after Ericson, "Real-Time
// Collision Detection", 5.1.5, with the Voronoi region it lies in: 0..2 a vertex,
// 3 edge 0-1, 4 edge 1-2, 5 edge 2-0, 6 the face.
inline int NearestOnTriangle(const double* t, const double p[3], double out[3]) {
  const double* a = t;
  const double* ab = t + 3;
  const double* ac = t + 6;
  double ap[3];
  Sub(p, a, ap);
  const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
  if (d1 <= 0.0 && d2 <= 0.0) {
    std::memcpy(out, a, sizeof(double) * 3);
    return 0;
  }
  const double bp[3] = {ap[0] - ab[0], ap[1] - ab[1], ap[2] - ab[2]};
  const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
  if (d3 >= 0.0 && d4 <= d3) {
    for (int i = 0; i < 3; ++i) out[i] = a[i] + ab[i];
    return 1;
  }
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
    const double v = d1 / (d1 - d3);
    for (int i = 0; i < 3; ++i) out[i] = a[i] + v * ab[i];
    return 3;
  }
  const double cp[3] = {ap[0] - ac[0], ap[1] - ac[1], ap[2] - ac[2]};
  const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
  if (d6 >= 0.0 && d5 <= d6) {
    for (int i = 0; i < 3; ++i) out[i] = a[i] + ac[i];
    return 2;
  }
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) {
    const double w = d2 / (d2 - d6);
    for (int i = 0; i < 3; ++i) out[i] = a[i] + w * ac[i];
    return 5;
  }
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0) {
    const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
    for (int i = 0; i < 3; ++i) out[i] = a[i] + ab[i] + w * (ac[i] - ab[i]);
    return 4;
  }
  const double sum = va + vb + vc;
  const double v = vb / sum, w = vc / sum;
  for (int i = 0; i < 3; ++i) out[i] = a[i] + v * ab[i] + w * ac[i];
  return 6;
}

// The grid cell of coordinate x, counted from lo. Far-off points (a cell size
// tiny against the coordinates) share the outermost cells instead of converting
// an out-of-range value to an integer; they are still compared one by one.
int64_t CellIndex(double x, double lo, double cell) {
  const double c = std::floor((x - lo) / cell);
  constexpr double kLimit = 0x1p61;  // neighbours (+-1) and the hash keep within int64
  if (!(c > -kLimit)) return -static_cast<int64_t>(kLimit);
  if (!(c < kLimit)) return static_cast<int64_t>(kLimit);
  return static_cast<int64_t>(c);
}

// Merges vertices closer than eps (grid hashing with a look at the neighbour
// cells); returns, per vertex, the index of its representative.
std::vector<int32_t> WeldVertices(const double* v, int n, double eps, const double lo[3]) {
  std::vector<int32_t> rep(n);
  if (n == 0) return rep;
  if (!(eps > 0.0) || !std::isfinite(eps)) eps = std::numeric_limits<double>::min();
  const double cell = 2.0 * eps;
  auto key = [](int64_t i, int64_t j, int64_t k) {  // wrapping products, unsigned
    return (static_cast<uint64_t>(i) * 73856093u) ^ (static_cast<uint64_t>(j) * 19349663u) ^
           (static_cast<uint64_t>(k) * 83492791u);
  };
  std::unordered_multimap<uint64_t, int32_t> grid;
  grid.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double* p = v + 3 * static_cast<size_t>(i);
    const int64_t c[3] = {CellIndex(p[0], lo[0], cell), CellIndex(p[1], lo[1], cell),
                          CellIndex(p[2], lo[2], cell)};
    int32_t found = -1;
    for (int dx = -1; dx <= 1 && found < 0; ++dx)
      for (int dy = -1; dy <= 1 && found < 0; ++dy)
        for (int dz = -1; dz <= 1 && found < 0; ++dz) {
          auto range = grid.equal_range(key(c[0] + dx, c[1] + dy, c[2] + dz));
          for (auto it = range.first; it != range.second; ++it) {
            const double* q = v + 3 * static_cast<size_t>(it->second);
            double d[3];
            Sub(p, q, d);
            if (Dot(d, d) <= eps * eps) {
              found = it->second;
              break;
            }
          }
        }
    if (found >= 0) {
      rep[i] = found;
    } else {
      rep[i] = i;
      grid.emplace(key(c[0], c[1], c[2]), i);
    }
  }
  return rep;
}

}  // namespace

bool TriangleMeshDistance::Build(const double* vertices, int vertexCount, const int32_t* triangles,
                                 int triangleCount) {
  *this = TriangleMeshDistance();
  if (triangleCount <= 0) return true;
  if (vertexCount <= 0) return false;
  for (size_t i = 0; i < 3 * static_cast<size_t>(triangleCount); ++i)
    if (triangles[i] < 0 || triangles[i] >= vertexCount) return false;
  for (size_t i = 0; i < 3 * static_cast<size_t>(vertexCount); ++i)
    if (!std::isfinite(vertices[i])) return false;
  Box all;
  for (int i = 0; i < vertexCount; ++i) all.Add(vertices + 3 * static_cast<size_t>(i));
  // Finite coordinates whose differences are finite too: the edges, extents and
  // welding cells below are all differences.
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(all.hi[i] - all.lo[i])) return false;

  const size_t nt = static_cast<size_t>(triangleCount);
  std::vector<double> centroids(3 * nt);
  for (size_t t = 0; t < nt; ++t)
    for (int i = 0; i < 3; ++i)
      // Each third apart: the sum of three coordinates near the largest double
      // would be infinite.
      centroids[3 * t + i] = vertices[3 * static_cast<size_t>(triangles[3 * t]) + i] / 3.0 +
                             vertices[3 * static_cast<size_t>(triangles[3 * t + 1]) + i] / 3.0 +
                             vertices[3 * static_cast<size_t>(triangles[3 * t + 2]) + i] / 3.0;
  // Each triangle's box, kept with the centroids for the split search.
  boxes_.assign(6 * nt, 0.0);
  for (size_t t = 0; t < nt; ++t) {
    Box b;
    for (int k = 0; k < 3; ++k) b.Add(vertices + 3 * static_cast<size_t>(triangles[3 * t + k]));
    std::memcpy(&boxes_[6 * t], b.lo, sizeof b.lo);
    std::memcpy(&boxes_[6 * t + 3], b.hi, sizeof b.hi);
  }
  order_.resize(nt);
  for (size_t t = 0; t < nt; ++t) order_[t] = static_cast<int32_t>(t);
  nodes_.reserve(2 * nt / kLeafSize + 2);
  triangleCount_ = triangleCount;
  BuildNode(0, triangleCount, centroids, 0);
  std::vector<double>().swap(boxes_);

  // Corners in hierarchy order as (a, b - a, c - a).
  corners_.resize(9 * nt);
  flat_.resize(nt);
  for (size_t s = 0; s < nt; ++s) {
    const size_t t = static_cast<size_t>(order_[s]);
    const double* a = vertices + 3 * static_cast<size_t>(triangles[3 * t]);
    const double* b = vertices + 3 * static_cast<size_t>(triangles[3 * t + 1]);
    const double* c = vertices + 3 * static_cast<size_t>(triangles[3 * t + 2]);
    double* o = &corners_[9 * s];
    for (int i = 0; i < 3; ++i) o[i] = a[i], o[3 + i] = b[i] - a[i], o[6 + i] = c[i] - a[i];
    // The region tests divide by edge lengths and the area: corners on a line
    // (or coincident) are handled as three segments instead.
    double n[3];
    Cross(o + 3, o + 6, n);
    flat_[s] = Dot(n, n) <= 1e-20 * Dot(o + 3, o + 3) * Dot(o + 6, o + 6) ? 1 : 0;
  }

  // Topology on merged vertices: closed and consistently wound when every
  // directed edge appears once and its reverse once.
  const double diag = std::sqrt((all.hi[0] - all.lo[0]) * (all.hi[0] - all.lo[0]) +
                                (all.hi[1] - all.lo[1]) * (all.hi[1] - all.lo[1]) +
                                (all.hi[2] - all.lo[2]) * (all.hi[2] - all.lo[2]));
  const std::vector<int32_t> rep = WeldVertices(vertices, vertexCount, 1e-10 * diag, all.lo);
  tris_.resize(3 * nt);
  for (size_t s = 0; s < nt; ++s)
    for (int k = 0; k < 3; ++k)
      tris_[3 * s + k] =
          rep[static_cast<size_t>(triangles[3 * static_cast<size_t>(order_[s]) + k])];

  struct Edge {
    uint64_t key;
    int32_t tri;  // hierarchy order
  };
  std::vector<Edge> edges;
  edges.reserve(3 * nt);
  for (size_t s = 0; s < nt; ++s) {
    const int32_t* v = &tris_[3 * s];
    if (v[0] == v[1] || v[1] == v[2] || v[2] == v[0]) continue;  // collapsed
    for (int k = 0; k < 3; ++k)
      edges.push_back({(static_cast<uint64_t>(v[k]) << 32) | static_cast<uint32_t>(v[(k + 1) % 3]),
                       static_cast<int32_t>(s)});
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) { return l.key < r.key; });
  bool closed = !edges.empty();
  for (size_t i = 0; closed && i + 1 < edges.size(); ++i)
    if (edges[i].key == edges[i + 1].key) closed = false;
  auto findEdge = [&](uint64_t key) -> int32_t {
    auto it = std::lower_bound(edges.begin(), edges.end(), key,
                               [](const Edge& e, uint64_t k) { return e.key < k; });
    return (it != edges.end() && it->key == key) ? it->tri : -1;
  };
  for (size_t i = 0; closed && i < edges.size(); ++i) {
    const uint64_t k = edges[i].key;
    if (findEdge((k << 32) | (k >> 32)) < 0) closed = false;
  }
  if (!closed) return true;

  // Pseudonormals (Baerentzen and Aanaes): unit face normals, edge normals as the
  // sum of the two faces' normals, vertex normals weighted by the corner angles.
  faceNormals_.assign(3 * nt, 0.0);
  vertexNormals_.assign(3 * static_cast<size_t>(vertexCount), 0.0);
  double volume = 0.0;
  for (size_t s = 0; s < nt; ++s) {
    const double* o = &corners_[9 * s];
    double n[3];
    Cross(o + 3, o + 6, n);
    double a[3];
    std::memcpy(a, o, sizeof a);
    volume += Dot(a, n);
    const double len = std::sqrt(Dot(n, n));
    if (len > 0.0)
      for (int i = 0; i < 3; ++i) faceNormals_[3 * s + i] = n[i] / len;
    // corner angles
    double e[3][3];
    for (int i = 0; i < 3; ++i)
      e[0][i] = o[3 + i], e[1][i] = o[6 + i] - o[3 + i], e[2][i] = -o[6 + i];
    for (int k = 0; k < 3; ++k) {
      const double* out = e[k];
      const double* in = e[(k + 2) % 3];
      const double lo = std::sqrt(Dot(out, out)), li = std::sqrt(Dot(in, in));
      if (lo == 0.0 || li == 0.0) continue;
      const double c = std::clamp(-Dot(out, in) / (lo * li), -1.0, 1.0);
      const double angle = std::acos(c);
      double* vn = &vertexNormals_[3 * static_cast<size_t>(tris_[3 * s + k])];
      for (int i = 0; i < 3; ++i) vn[i] += angle * faceNormals_[3 * s + i];
    }
  }
  edgeNormals_.assign(9 * nt, 0.0);
  for (size_t s = 0; s < nt; ++s) {
    const int32_t* v = &tris_[3 * s];
    for (int k = 0; k < 3; ++k) {
      const int32_t other =
          findEdge((static_cast<uint64_t>(v[(k + 1) % 3]) << 32) | static_cast<uint32_t>(v[k]));
      for (int i = 0; i < 3; ++i)
        edgeNormals_[9 * s + 3 * k + i] =
            faceNormals_[3 * s + i] +
            (other >= 0 ? faceNormals_[3 * static_cast<size_t>(other) + i] : 0.0);
    }
  }
  signed_ = true;
  flip_ = volume < 0.0 ? -1.0 : 1.0;
  return true;
}

int TriangleMeshDistance::BuildNode(int first, int count, const std::vector<double>& centroids,
                                    int depth) {
  const int index = static_cast<int>(nodes_.size());
  nodes_.push_back(Node{});
  Box bounds, cbounds;
  for (int i = first; i < first + count; ++i) {
    const size_t t = static_cast<size_t>(order_[i]);
    Box b;
    std::memcpy(b.lo, &boxes_[6 * t], sizeof b.lo);
    std::memcpy(b.hi, &boxes_[6 * t + 3], sizeof b.hi);
    bounds.Add(b);
    cbounds.Add(&centroids[3 * t]);
  }
  for (int i = 0; i < 3; ++i) {
    nodes_[index].lo[i] = FloatDown(bounds.lo[i]);
    nodes_[index].hi[i] = FloatUp(bounds.hi[i]);
  }
  if (count <= kLeafSize) {
    nodes_[index].start = first;
    nodes_[index].count = count;
    return index;
  }

  // Binned surface-area split along the widest centroid axis; the median when
  // the bins cannot separate the centroids or the tree grows too deep.
  // Half extents: the full one of coordinates near the largest double overflows.
  int axis = 0;
  double extent[3];
  for (int i = 0; i < 3; ++i) extent[i] = cbounds.hi[i] / 2 - cbounds.lo[i] / 2;
  if (extent[1] > extent[axis]) axis = 1;
  if (extent[2] > extent[axis]) axis = 2;
  int mid = -1;
  if (extent[axis] > 0.0 && depth < kMaxDepth - 24) {
    Box binBox[kBins];
    int binCount[kBins] = {};
    const double scale = kBins / extent[axis];
    const double lo = cbounds.lo[axis] / 2;
    auto binOf = [&](size_t t) {
      const double f = (centroids[3 * t + axis] / 2 - lo) * scale;
      // Every centroid lies in the bounds, so f is finite and in [0, kBins]; the
      // test stays so that no index is ever made from anything else.
      if (!(f > 0.0)) return 0;
      return f < kBins - 1 ? static_cast<int>(f) : kBins - 1;
    };
    for (int i = first; i < first + count; ++i) {
      const size_t t = static_cast<size_t>(order_[i]);
      const int b = binOf(t);
      Box tb;
      std::memcpy(tb.lo, &boxes_[6 * t], sizeof tb.lo);
      std::memcpy(tb.hi, &boxes_[6 * t + 3], sizeof tb.hi);
      binBox[b].Add(tb);
      ++binCount[b];
    }
    double rightArea[kBins];
    int rightCount[kBins];
    Box acc;
    int n = 0;
    for (int b = kBins - 1; b > 0; --b) {
      acc.Add(binBox[b]);
      n += binCount[b];
      rightArea[b] = acc.Area();
      rightCount[b] = n;
    }
    Box left;
    int nLeft = 0;
    double bestCost = INFINITY;
    int bestSplit = -1;
    for (int b = 1; b < kBins; ++b) {
      left.Add(binBox[b - 1]);
      nLeft += binCount[b - 1];
      if (nLeft == 0 || rightCount[b] == 0) continue;
      const double cost = left.Area() * nLeft + rightArea[b] * rightCount[b];
      if (cost < bestCost) bestCost = cost, bestSplit = b;
    }
    if (bestSplit > 0) {
      int* begin = &order_[first];
      int* split = std::partition(begin, begin + count,
                                  [&](int t) { return binOf(static_cast<size_t>(t)) < bestSplit; });
      mid = first + static_cast<int>(split - begin);
      if (mid == first || mid == first + count) mid = -1;
    }
  }
  if (mid < 0) {
    mid = first + count / 2;
    std::nth_element(&order_[first], &order_[mid], &order_[first] + count, [&](int l, int r) {
      return centroids[3 * static_cast<size_t>(l) + axis] <
             centroids[3 * static_cast<size_t>(r) + axis];
    });
  }
  BuildNode(first, mid - first, centroids, depth + 1);
  const int right = BuildNode(mid, first + count - mid, centroids, depth + 1);
  nodes_[index].start = right;
  nodes_[index].count = 0;
  return index;
}

TriangleMeshDistance::Hit TriangleMeshDistance::Query(const double q[3], int hint) const {
  Hit best{INFINITY, {0, 0, 0}, -1, 6};
  auto test = [&](int s) {
    double p[3];
    const double* t = &corners_[9 * static_cast<size_t>(s)];
    const int feature = flat_[s] ? NearestOnFlatTriangle(t, q, p) : NearestOnTriangle(t, q, p);
    double d[3];
    Sub(q, p, d);
    const double d2 = Dot(d, d);
    if (d2 < best.d2 || best.tri < 0) {  // the first always counts, even at infinity
      best.d2 = d2;
      std::memcpy(best.p, p, sizeof p);
      best.tri = s;
      best.feature = feature;
    }
  };
  if (hint >= 0 && hint < triangleCount_) test(hint);

  int stack[kMaxDepth + 8];
  int top = 0;
  int node = 0;
  for (;;) {
    const Node& n = nodes_[node];
    if (n.count > 0) {
      for (int s = n.start; s < n.start + n.count; ++s)
        if (s != hint) test(s);
    } else {
      int near = node + 1, far = n.start;
      double dn = BoxDistanceSquared(nodes_[near].lo, nodes_[near].hi, q);
      double df = BoxDistanceSquared(nodes_[far].lo, nodes_[far].hi, q);
      if (df < dn) std::swap(near, far), std::swap(dn, df);
      if (dn < best.d2 || best.tri < 0) {
        if (df < best.d2 || best.tri < 0) stack[top++] = far;
        node = near;
        continue;
      }
    }
    // Pop the next subtree that can still hold something nearer.
    for (;;) {
      if (top == 0) return best;
      node = stack[--top];
      if (BoxDistanceSquared(nodes_[node].lo, nodes_[node].hi, q) < best.d2 || best.tri < 0) break;
    }
  }
}

int TriangleMeshDistance::Nearest(double x, double y, double z, double& distanceSquared,
                                  double nearest[3]) const {
  if (triangleCount_ == 0 || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
    distanceSquared = triangleCount_ == 0 ? 0.0 : NAN;
    return -1;
  }
  const double q[3] = {x, y, z};
  const Hit h = Query(q, -1);
  distanceSquared = h.d2;
  std::memcpy(nearest, h.p, sizeof h.p);
  return order_[h.tri];
}

double TriangleMeshDistance::Distance(double x, double y, double z, int* hint) const {
  if (triangleCount_ == 0) return 0.0;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return NAN;
  const double q[3] = {x, y, z};
  const Hit h = Query(q, hint ? *hint : -1);
  if (hint) *hint = h.tri;
  const double d = std::sqrt(h.d2);
  // Past about 1e154 the squares overflow; so far out the point is outside.
  if (!signed_ || d == 0.0 || !std::isfinite(d)) return d;
  const double* n;
  const size_t s = static_cast<size_t>(h.tri);
  if (h.feature < 3)
    n = &vertexNormals_[3 * static_cast<size_t>(tris_[3 * s + h.feature])];
  else if (h.feature < 6)
    n = &edgeNormals_[9 * s + 3 * (h.feature - 3)];
  else
    n = &faceNormals_[3 * s];
  double v[3];
  Sub(q, h.p, v);
  return Dot(v, n) * flip_ < 0.0 ? -d : d;
}

namespace {
// Interleaves the low 21 bits of x, y and z (Morton order).
uint64_t SpreadBits(uint64_t v) {
  v &= 0x1fffff;
  v = (v | v << 32) & 0x1f00000000ffffULL;
  v = (v | v << 16) & 0x1f0000ff0000ffULL;
  v = (v | v << 8) & 0x100f00f00f00f00fULL;
  v = (v | v << 4) & 0x10c30c30c30c30c3ULL;
  v = (v | v << 2) & 0x1249249249249249ULL;
  return v;
}
}  // namespace

void TriangleMeshDistance::Distances(const double* points, size_t n, double* out) const {
  if (n == 0) return;
  Box box;
  for (size_t i = 0; i < n; ++i) box.Add(points + 3 * i);
  double scale[3];
  for (int k = 0; k < 3; ++k) {
    const double extent = box.hi[k] - box.lo[k];
    scale[k] = extent > 0.0 && std::isfinite(extent) ? 2097151.0 / extent : 0.0;
  }
  std::vector<std::pair<uint64_t, uint32_t>> order(n);
  for (size_t i = 0; i < n; ++i) {
    uint64_t code = 0;
    for (int k = 0; k < 3; ++k) {
      const double c = (points[3 * i + k] - box.lo[k]) * scale[k];
      const uint64_t q = c > 0.0 ? static_cast<uint64_t>(std::min(c, 2097151.0)) : 0;
      code |= SpreadBits(q) << k;
    }
    order[i] = {code, static_cast<uint32_t>(i)};
  }
  std::sort(order.begin(), order.end());
  // Gather the points in visiting order and scatter the results afterwards: two
  // tight loops whose cache misses overlap, instead of one miss per query.
  std::vector<double> sorted(3 * n);
  for (size_t k = 0; k < n; ++k)
    for (int c = 0; c < 3; ++c)
      sorted[3 * k + c] = points[3 * static_cast<size_t>(order[k].second) + c];
  std::vector<double> results(n);
  int hint = -1;
  for (size_t k = 0; k < n; ++k)
    results[k] = Distance(sorted[3 * k], sorted[3 * k + 1], sorted[3 * k + 2], &hint);
  for (size_t k = 0; k < n; ++k) out[order[k].second] = results[k];
}

}  // namespace lumora
