#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scene/scene_object.h"

namespace lumora {

// Beyond this a coordinate is not a measured object but a damaged file; within it
// the squares and sums of the distance computations stay far from overflowing.
// Every model and point-cloud reader refuses what lies beyond.
inline constexpr double kMaxModelCoordinate = 1e15;

// Unit vertex normals, each the area-weighted sum of its triangles' face normals
// (zero for a vertex of no triangle or only flat ones). `tri` holds index triples
// into the x y z triples of `pos`, all in range.
std::vector<double> AreaWeightedNormals(const std::vector<double>& pos,
                                        const std::vector<int32_t>& tri);

class TriangleMeshDistance;

// An imported triangle model or point cloud, read from a ".lys" text file:
//   V T  x0 y0 z0 ... x(V-1) y(V-1) z(V-1)  i0 j0 k0 ... (T index triples)
// items separated by any white space, V >= 1, T >= 0, indices from 0. Vertex
// normals are the area-weighted sums of the face normals, scaled to unit length.
//
// The model may carry a texture (bottom row first, blue-green-red, no row
// padding), mapped by the planar projection (s, t) = (y, z): Draw sends those
// texture coordinates, and whoever draws the model uploads GetTexture() into its
// own context and binds it first. The model itself holds no GL names.
//
// DistanceTo is the true point-to-mesh distance (a bounding-volume hierarchy is
// built on the first call and kept until the geometry changes): signed, negative
// inside, when the mesh is closed and consistently wound (after merging vertices
// at the same position), unsigned otherwise; 0.0 for a model without triangles.
class C3DModel : public C3DObject {
 public:
  static const SceneClass classC3DModel;

  C3DModel();
  ~C3DModel() override;
  const SceneClass* GetRuntimeClass() const override { return &classC3DModel; }

  void Draw() const override;
  const SceneTexture* GetTexture() const override { return HasTexture() ? &texture : nullptr; }
  double DistanceTo(double x, double y, double z) override;
  void DistancesTo(const double* points, size_t n, double* out) override;
  void ClearGeometry() override;

  // Reads a ".lys" file and, when texturePath is given, the texture image.
  // Returns 1 on success. Counts V < 1 or T < 0 return 0 with the object
  // unchanged; any other fault (short file, non-numeric item, index out of range,
  // non-finite coordinate, counts the file could not hold) returns 0 and leaves
  // the object empty. A texture that fails to load leaves the model untextured.
  virtual int LoadModel(const char* path, const char* texturePath);

  // Takes the texture pixels (width x height x 3 bytes, bottom row first, BGR);
  // the revision changes, so drawers upload the new texture. Returns false
  // (untextured) on a size mismatch.
  bool SetTexturePixels(int width, int height, std::vector<uint8_t> bgr);

  bool HasTexture() const { return !texture.bgr.empty(); }
  int TextureWidth() const { return texture.width; }
  int TextureHeight() const { return texture.height; }
  const std::vector<uint8_t>& TexturePixels() const { return texture.bgr; }

  // The texture as it is uploaded: black padding up to power-of-two sides (the
  // image in the corner [0, w/w'] x [0, h/h'] of texture space). Side lengths and
  // bytes.
  static void PadTexture(int width, int height, const std::vector<uint8_t>& bgr, int& paddedWidth,
                         int& paddedHeight, std::vector<uint8_t>& padded);

  // Whether DistanceTo is signed for the current mesh (builds the hierarchy).
  bool HasSignedDistance();

 private:
  void DropDistanceCache();
  // Builds the hierarchy on first use; null for a model without triangles.
  const TriangleMeshDistance* Hierarchy();

  SceneTexture texture;

  // The distance hierarchy is a cache: building it does not change the mesh, so
  // it may happen on a frozen object while rendering threads draw it.
  std::unique_ptr<TriangleMeshDistance> distanceTree;
  int distanceHint = -1;
};

// The texture beside a model file: folder + base name + ".jpg", ".bmp", ".gif" or
// ".pgm", the first that exists in that order (a name differing only in case
// counts when the exact one is missing); empty when none does. Both "/" and "\"
// separate folders.
std::string FindModelTexture(const std::string& modelPath);

// Reads an image file into texture pixels (bottom row first, BGR, no padding),
// converting any depth. False when the image does not load.
bool LoadTextureImage(const std::string& path, int& width, int& height, std::vector<uint8_t>& bgr);

}  // namespace lumora
