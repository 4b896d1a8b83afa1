#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace lumora {

class CArchive;
class C3DObject;

// The class record every scene class carries: its name and a factory that builds
// a default instance (a primitive with its default dimensions, an empty importer
// object). The factory throws when the object cannot be built (out of memory);
// CreateSceneObject and the command that builds a primitive catch it and give null,
// so a caller that already emptied a slot leaves it empty.
struct SceneClass {
  const char* className;
  std::unique_ptr<C3DObject> (*createObject)();

  std::unique_ptr<C3DObject> CreateObject() const { return createObject(); }
};

// The record of the scene class with this name, or null for an unknown name.
const SceneClass* FindSceneClass(std::string_view className);

// Builds a default object of the named class; null for an unknown name or when
// the object could not be built.
std::unique_ptr<C3DObject> CreateSceneObject(std::string_view className);

// Texture pixels of a scene object: width x height pixels of 3 bytes (blue, green,
// red), rows packed without padding, the bottom row first.
struct SceneTexture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgr;
};

// A triangle mesh in the scene: vertex positions and per-vertex normals (three
// doubles each) and triangles (three vertex indices each, every index in
// [0, vertexCount)). An empty mesh (no vertices, no triangles) is always valid:
// it draws nothing and has zero counts. Subclasses generate or load the mesh and
// may answer DistanceTo with a distance to their exact surface.
//
// An object holds data only: no GL names. Whoever draws it keeps its own GL
// objects (display lists, textures) for it, keyed by GetObjectId() and
// GetRevision(): the id is unique in the process (a new object never reuses the
// id of one that is gone, unlike its address) and the revision changes with every
// change of the mesh or texture, so a key that still matches means the GL objects
// made from it are still right.
//
// Threads: objects are built on the user-interface thread. Once an object is in a
// scene slot it is frozen (replacing it means a new object), and any number of
// rendering threads may then call the const drawing operations at the same time.
class C3DObject {
 public:
  static const SceneClass classC3DObject;

  C3DObject();
  C3DObject(const C3DObject&) = delete;
  C3DObject& operator=(const C3DObject&) = delete;
  virtual ~C3DObject() = default;

  virtual const SceneClass* GetRuntimeClass() const { return &classC3DObject; }

  // Scene objects are never written to a project archive: does nothing.
  virtual void Serialize(CArchive&) {}

  int GetVertexCount() const { return vertexCount; }
  int GetTriangleCount() const { return triangleCount; }

  uint64_t GetObjectId() const { return objectId; }
  uint64_t GetRevision() const { return revision; }

  // The texture mapped onto the triangles by the texture coordinates Draw sends,
  // or null for an untextured object.
  virtual const SceneTexture* GetTexture() const { return nullptr; }

  // Copies vertex `index`; the caller keeps the index below GetVertexCount.
  // An index out of range gives (0, 0, 0) rather than reading outside the mesh.
  virtual void GetVertex(int index, double& x, double& y, double& z) const;

  // OpenGL 1.1 immediate mode, on the thread whose context is current. Colour,
  // lighting, polygon mode, culling, point size and texturing are the caller's
  // (the caller binds the texture of GetTexture before Draw). Both may be
  // recorded into a display list: they make no GL objects and read no GL state.
  virtual void DrawPoints() const;
  virtual void Draw() const;

  // Distance from the point to the surface; negative inside a closed solid where
  // the class says it is signed. The base has no surface and answers 0.0.
  virtual double DistanceTo(double x, double y, double z);

  // Frees the mesh; both counts become 0.
  virtual void ClearGeometry();

  // DistanceTo for n points (3 doubles each) into out[0..n), in input order.
  // Subclasses with a faster batch (the imported mesh) override it.
  virtual void DistancesTo(const double* points, size_t n, double* out);

  // Read access to the mesh arrays (3 doubles per vertex / normal, 3 indices
  // per triangle). `Normals` may be empty when the object has no normals.
  const std::vector<double>& Vertices() const { return vertices; }
  const std::vector<double>& Normals() const { return normals; }
  const std::vector<int32_t>& Triangles() const { return triangles; }

 protected:
  // Sizes the three arrays for the final mesh (normals zero-filled) and sets the
  // counts. Throws std::bad_alloc like any allocation; factories catch it.
  void AllocateMesh(int vertexCountIn, int triangleCountIn, bool withNormals = true);

  void SetVertex(int index, double x, double y, double z);
  void SetNormal(int index, double x, double y, double z);
  void SetTriangle(int index, int32_t a, int32_t b, int32_t c);

  // A subclass that changes its mesh or texture other than through the
  // operations above calls this, so that drawers make their GL objects again.
  void MarkChanged() { ++revision; }

  // Sends the triangles in index order, each vertex's normal (when present)
  // before its position; `texCoordFromYZ` also sends (y, z) as texture coordinate.
  void DrawTriangles(bool texCoordFromYZ) const;

  std::vector<double> vertices;
  std::vector<double> normals;
  std::vector<int32_t> triangles;
  int32_t vertexCount = 0;
  int32_t triangleCount = 0;

 private:
  const uint64_t objectId;
  uint64_t revision = 0;
};

// Builds T with its default constructor for a class record. Running out of memory
// throws; the callers that build objects for a command catch it at their boundary.
template <class T>
std::unique_ptr<C3DObject> CreateSceneObjectOf() {
  return std::make_unique<T>();
}

}  // namespace lumora
