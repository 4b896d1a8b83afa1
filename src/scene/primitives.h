#pragma once

#include "scene/scene_object.h"

// The four primitives of the Primitives menu. Each constructor builds the whole
// mesh with normals at a fixed tessellation; the class factories use the default
// dimensions. Solids are centred on the origin with y as their axis.

namespace lumora {

// Cube of edge s: 24 vertices (four per face, so each face has a flat normal) and
// 12 outward-wound triangles. DistanceTo is the exact signed distance to the box.
class C3DCube : public C3DObject {
 public:
  static const SceneClass classC3DCube;

  explicit C3DCube(double edge = 2.0);
  const SceneClass* GetRuntimeClass() const override { return &classC3DCube; }
  double DistanceTo(double x, double y, double z) override;

  double edgeLength;
};

// Torus of major radius R and minor radius r around the y axis, built as one
// helical strip: 2592 vertices, 2592 triangles. DistanceTo is signed (negative
// inside the tube).
class C3DTorus : public C3DObject {
 public:
  static const SceneClass classC3DTorus;

  explicit C3DTorus(double majorRadius = 2.0, double minorRadius = 1.0);
  const SceneClass* GetRuntimeClass() const override { return &classC3DTorus; }
  double DistanceTo(double x, double y, double z) override;

  double majorRadius;
  double minorRadius;
};

// Capped cylinder of radius R and height h: 146 vertices, 144 triangles. Inside
// the solid DistanceTo gives the side distance rho - R even where a cap is nearer.
class CCylinder : public C3DObject {
 public:
  static const SceneClass classCCylinder;

  explicit CCylinder(double radius = 0.5, double height = 2.0);
  const SceneClass* GetRuntimeClass() const override { return &classCCylinder; }
  double DistanceTo(double x, double y, double z) override;

  double radius;
  double height;
};

// The saddle y = z^2/b^2 - x^2/a^2 over x, z in [-2, 2], sampled every 0.1:
// 1681 vertices, 3200 triangles. DistanceTo is the exact (unsigned) distance to
// the saddle surface over its square.
class CHyperbolicPatch : public C3DObject {
 public:
  static const SceneClass classCHyperbolicPatch;

  explicit CHyperbolicPatch(double a = 1.5, double b = 1.8);
  const SceneClass* GetRuntimeClass() const override { return &classCHyperbolicPatch; }
  double DistanceTo(double x, double y, double z) override;

  // The point of the patch nearest to (x, y, z), as (x, z) over the square.
  void NearestPoint(double x, double y, double z, double& u, double& w) const;

  double a;
  double b;
};

// One row of the Primitives menu: the caption and the class whose factory builds
// the primitive. Row r has the command identifier kFirstPrimitiveCommand + r.
struct PrimitiveEntry {
  const char* caption;
  const SceneClass* sceneClass;
};

inline constexpr int kFirstPrimitiveCommand = 33001;
inline constexpr int kPrimitiveCount = 4;
extern const PrimitiveEntry PrimitiveTable[kPrimitiveCount];

// Builds the primitive of a menu command (33001 to 33004); null for any other
// identifier or when it could not be built.
std::unique_ptr<C3DObject> CreatePrimitiveForCommand(int commandId);

}  // namespace lumora
