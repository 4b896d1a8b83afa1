#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumora {

// Distance from points to a triangle mesh through a bounding-volume hierarchy
// built once. The distance is signed (negative inside) when the mesh, after
// merging vertices at (numerically) the same position, is closed and every edge
// is used once in each direction; it is unsigned otherwise. The sign comes from
// the angle-weighted pseudonormal of the nearest face, edge or vertex
// (Baerentzen and Aanaes 2005); an inward-wound closed mesh is flipped by the
// sign of its volume.
class TriangleMeshDistance {
 public:
  // Copies what it needs of the mesh (3 doubles per vertex, 3 indices per
  // triangle). Triangles with an index outside [0, vertexCount), coordinates
  // that are not finite or whose differences overflow make it fail.
  [[nodiscard]] bool Build(const double* vertices, int vertexCount, const int32_t* triangles,
                           int triangleCount);

  bool Empty() const { return triangleCount_ == 0; }
  bool IsSigned() const { return signed_; }

  // Distance to the nearest point of the mesh (0.0 for an empty hierarchy);
  // signed as described above. `hint`, when given, carries the nearest triangle
  // from one call to the next: neighbouring query points then start with a tight
  // bound.
  double Distance(double x, double y, double z, int* hint = nullptr) const;

  // Distances of n points (3 doubles each) into out[0..n), as Distance would give
  // them. The points are visited in a space-filling-curve order so that each
  // starts from its neighbour's nearest triangle; results stay in input order.
  void Distances(const double* points, size_t n, double* out) const;

  // Unsigned squared distance and the nearest point; returns the triangle index
  // (in the caller's numbering), -1 for an empty hierarchy.
  int Nearest(double x, double y, double z, double& distanceSquared, double nearest[3]) const;

 private:
  // Boxes in single precision, rounded outward: two nodes share a cache line.
  struct alignas(32) Node {
    float lo[3], hi[3];
    int32_t start;  // leaf: first triangle; inner: index of the right child
    int32_t count;  // leaf: triangle count (> 0); inner: 0
  };
  struct Hit {
    double d2;
    double p[3];
    int tri;      // position in the hierarchy's order
    int feature;  // 0..2 vertex, 3..5 edge (v_i, v_i+1), 6 face
  };

  int BuildNode(int first, int count, const std::vector<double>& centroids, int depth);
  Hit Query(const double q[3], int hintTriangle) const;

  int triangleCount_ = 0;
  bool signed_ = false;
  double flip_ = 1.0;
  std::vector<Node> nodes_;
  std::vector<double> corners_;        // 9 doubles per triangle in hierarchy order
  std::vector<uint8_t> flat_;          // 1 for a triangle without area (hierarchy order)
  std::vector<int32_t> order_;         // hierarchy order -> caller's triangle index
  std::vector<int32_t> tris_;          // welded vertex ids, 3 per triangle (hierarchy order)
  std::vector<double> faceNormals_;    // 3 per triangle, unit (hierarchy order)
  std::vector<double> edgeNormals_;    // 9 per triangle: the pseudonormal of each edge
  std::vector<double> vertexNormals_;  // 3 per welded vertex, angle-weighted
  std::vector<double> boxes_;          // during the build: 6 per triangle (caller's order)
};

}  // namespace lumora
