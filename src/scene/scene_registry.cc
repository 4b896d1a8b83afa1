// The class records of every scene class, looked up by name.
#include <iterator>
#include <memory>
#include <string_view>

#include "base/boundary.h"
#include "scene/curve_surfaces.h"
#include "scene/model.h"
#include "scene/primitives.h"
#include "scene/scene_object.h"

namespace lumora {

namespace {
// Every class that can be found or built by name; a class missing from this list cannot be created
// by name.
const SceneClass* const kSceneClasses[] = {
    &C3DObject::classC3DObject,     &C3DModel::classC3DModel,
    &C3DCube::classC3DCube,         &C3DTorus::classC3DTorus,
    &CCylinder::classCCylinder,     &CHyperbolicPatch::classCHyperbolicPatch,
    &CRevSurface::classCRevSurface, &CTubularSurface::classCTubularSurface,
};
}  // namespace

// A linear, case-sensitive search; the first exact match wins.
const SceneClass* FindSceneClass(std::string_view className) {
  for (const SceneClass* c : kSceneClasses)
    if (className == c->className) return c;
  return nullptr;
}

// An unknown name and a construction that throws both yield null, the second through
// CatchAtBoundary.
std::unique_ptr<C3DObject> CreateSceneObject(std::string_view className) {
  const SceneClass* c = FindSceneClass(className);
  if (!c) return nullptr;
  return CatchAtBoundary(std::unique_ptr<C3DObject>(), [&] { return c->CreateObject(); });
}

}  // namespace lumora
