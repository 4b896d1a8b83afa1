#pragma once

#include <cstdint>
#include <memory>

#include "scene/scene_object.h"

namespace lumora {

// What a rendering thread draws of a project: the two scene slots as they were
// when the snapshot was taken. The objects are frozen once they are in a slot,
// and the snapshot keeps them alive, so a frame can draw them without any lock
// while the user-interface thread replaces the slots for the next frame.
//
// `revision` is unique in the process and changes whenever a slot is replaced
// (never when the image list changes), so two snapshots with the same revision
// hold the same objects.
struct SceneSnapshot {
  std::shared_ptr<const C3DObject> model;
  std::shared_ptr<const C3DObject> pointCloud;
  uint64_t revision = 0;
};

}  // namespace lumora
