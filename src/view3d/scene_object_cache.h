#pragma once

#include <cstdint>
#include <vector>

namespace lumora {

class C3DObject;

// The GL objects one context keeps for the scene objects it draws: a display list
// of each object's triangles, one of its points, and its texture. Entries are
// keyed by the object's process-unique id and its revision, so a replaced or
// changed object is never drawn from the lists or texture of another.
//
// One cache belongs to one GL context and is used only on the thread where that
// context is current; GL names never leave it. Scene objects hold no GL names,
// so any number of contexts (views, an offscreen renderer) can draw the same
// objects, each from its own cache.
class SceneObjectCache {
 public:
  SceneObjectCache() = default;
  SceneObjectCache(const SceneObjectCache&) = delete;
  SceneObjectCache& operator=(const SceneObjectCache&) = delete;

  // Binds the object's texture, uploading it first when the cache has none for
  // this revision, and enables 2D texturing (texture colour replaces the lit
  // colour); without a texture, disables 2D texturing. True when bound.
  bool BindTexture(const C3DObject& object);
  // Draws the object's triangles (Draw) or points (DrawPoints) from its display
  // list, recording the list while drawing when it is new.
  void DrawTriangles(const C3DObject& object);
  void DrawPoints(const C3DObject& object);

  // End of a frame: deletes the GL objects of every object that was not used
  // since the previous call (it has left the scene or changed).
  void EndFrame();
  // After a drawing operation threw: closes the list being recorded (if any)
  // and deletes it, so the next frame records it again.
  void AbandonRecording();
  // Deletes every GL object of the cache; the context must still be current.
  void Release();

  // The texture name made for the object's current revision, or 0.
  uint32_t TextureName(const C3DObject& object) const;
  // Number of objects with GL objects in the cache.
  int Size() const { return static_cast<int>(m_entries.size()); }

 private:
  struct Entry {
    uint64_t id = 0;
    uint64_t revision = 0;
    uint32_t triangleList = 0;
    uint32_t pointList = 0;
    uint32_t texture = 0;
    bool used = false;
  };
  // The entry for the object's id, emptied first when its revision changed.
  Entry& Find(const C3DObject& object);
  void DrawFromList(const C3DObject& object, bool points);
  static void DeleteNames(Entry& entry);

  std::vector<Entry> m_entries;  // a scene has two objects: a list beats a map
  uint32_t m_recording = 0;      // the list being recorded, 0 when none
};

}  // namespace lumora
