#pragma once

#include <memory>
#include <string>

#include "scene/model.h"

namespace lumora {

// The model and point-cloud files the program reads besides its own ".lys" text:
// triangle meshes from PLY (ASCII, binary little- and big-endian) and Wavefront
// OBJ (with or without normals and texture coordinates, polygons triangulated),
// and point clouds from PLY vertices and XYZ text (one point per line, "x y z"
// and any further columns, "#" comments).
enum class ModelFormat { Lys, Ply, Obj, Xyz, Unknown };

// The format named by the path's extension (any letter case).
ModelFormat ModelFormatOfPath(const std::string& path);

// Reads a triangle mesh (".lys"; ".ply" with our own reader, which also reads the
// clouds; ".obj" through Assimp) into a new model: vertices at
// the same position are merged (so a mesh whose faces were written with their
// own corners is one connected surface again), vertex normals are the
// area-weighted face normals, as for ".lys". Texture coordinates and normals in
// the file are read and not used. On failure returns null and sets `error` to one
// line saying what is wrong (without the path).
std::unique_ptr<C3DModel> ImportMesh(const std::string& path, std::string& error);

// Reads a point cloud (".lys", ".ply" vertices, ".xyz"): a model with vertices and
// no triangles. A PLY with faces gives its vertices. Null and `error` on failure.
std::unique_ptr<C3DModel> ImportPointCloud(const std::string& path, std::string& error);

// A model made from vertex positions (3 doubles each) and triangles (3 indices
// each, all in range), with area-weighted vertex normals. Null when an index is
// out of range or the counts exceed the mesh's limits.
std::unique_ptr<C3DModel> MakeModel(std::vector<double> vertices, std::vector<int32_t> triangles);

}  // namespace lumora
