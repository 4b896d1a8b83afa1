/*
 * Stores a C3DObject mesh as flat arrays of three doubles per vertex and per normal and three
 * indices per triangle. The arrays are sized by AllocateMesh, filled by SetVertex, SetNormal and
 * SetTriangle, and drawn in immediate mode. Every change increments revision, so drawers can tell
 * when their cached GL objects are stale.
 */
#include "scene/scene_object.h"

#include <GL/gl.h>

#include <atomic>
#include <cstddef>

namespace lumora {

namespace {

// Ids start at 1, so 0 never names an object.
std::atomic<uint64_t> g_nextObjectId{1};

}  // namespace

const SceneClass C3DObject::classC3DObject{"C3DObject", &CreateSceneObjectOf<C3DObject>};

// A relaxed fetch_add is enough because the ids only need to be unique, not ordered with other
// memory.
C3DObject::C3DObject() : objectId(g_nextObjectId.fetch_add(1, std::memory_order_relaxed)) {}

void C3DObject::GetVertex(int index, double& x, double& y, double& z) const {
  if (index < 0 || index >= vertexCount) {
    x = y = z = 0.0;
    return;
  }
  // The index is widened to size_t before multiplying, so 3 * index cannot overflow int.
  const double* v = &vertices[3 * static_cast<size_t>(index)];
  x = v[0];
  y = v[1];
  z = v[2];
}

void C3DObject::DrawPoints() const {
  if (vertexCount <= 0) return;
  glBegin(GL_POINTS);
  for (int i = 0; i < vertexCount; ++i) glVertex3dv(&vertices[3 * static_cast<size_t>(i)]);
  glEnd();
}

void C3DObject::Draw() const { DrawTriangles(false); }

void C3DObject::DrawTriangles(bool texCoordFromYZ) const {
  if (triangleCount <= 0 || vertexCount <= 0) return;
  // Normals are sent only when there is one per vertex; a mesh allocated without normals keeps an
  // empty normal array.
  const bool withNormals = normals.size() == vertices.size();
  glBegin(GL_TRIANGLES);
  for (size_t i = 0; i < 3 * static_cast<size_t>(triangleCount); ++i) {
    const size_t v = 3 * static_cast<size_t>(triangles[i]);
    // The texture coordinate and normal precede glVertex because GL attaches the current
    // attributes when the vertex is sent.
    if (texCoordFromYZ) glTexCoord2d(vertices[v + 1], vertices[v + 2]);
    if (withNormals) glNormal3dv(&normals[v]);
    glVertex3dv(&vertices[v]);
  }
  glEnd();
}

double C3DObject::DistanceTo(double, double, double) { return 0.0; }

// out must hold n entries. The virtual DistanceTo is called, so a subclass's surface distance is
// used.
void C3DObject::DistancesTo(const double* points, size_t n, double* out) {
  for (size_t i = 0; i < n; ++i)
    out[i] = DistanceTo(points[3 * i], points[3 * i + 1], points[3 * i + 2]);
}

void C3DObject::ClearGeometry() {
  // Swap with empties so the memory really goes back, not just the sizes.
  std::vector<double>().swap(vertices);
  std::vector<double>().swap(normals);
  std::vector<int32_t>().swap(triangles);
  vertexCount = 0;
  triangleCount = 0;
  // Incrementing revision makes drawers drop GL objects built from the old mesh.
  ++revision;
}

void C3DObject::AllocateMesh(int vertexCountIn, int triangleCountIn, bool withNormals) {
  // Only the mesh: a subclass's own state (curve, meridian, texture) stays.
  C3DObject::ClearGeometry();
  // assign zero-fills the arrays; when withNormals is false, normals stays empty after the clear
  // above.
  vertices.assign(3 * static_cast<size_t>(vertexCountIn), 0.0);
  if (withNormals) normals.assign(3 * static_cast<size_t>(vertexCountIn), 0.0);
  triangles.assign(3 * static_cast<size_t>(triangleCountIn), 0);
  vertexCount = vertexCountIn;
  triangleCount = triangleCountIn;
  ++revision;
}

void C3DObject::SetVertex(int index, double x, double y, double z) {
  // The index must be below the vertex count passed to AllocateMesh; it is not checked here.
  double* v = &vertices[3 * static_cast<size_t>(index)];
  v[0] = x;
  v[1] = y;
  v[2] = z;
  ++revision;
}

void C3DObject::SetNormal(int index, double x, double y, double z) {
  double* n = &normals[3 * static_cast<size_t>(index)];
  n[0] = x;
  n[1] = y;
  n[2] = z;
  ++revision;
}

void C3DObject::SetTriangle(int index, int32_t a, int32_t b, int32_t c) {
  int32_t* t = &triangles[3 * static_cast<size_t>(index)];
  t[0] = a;
  t[1] = b;
  t[2] = c;
  ++revision;
}

}  // namespace lumora
