/*
 * Keeps per-context GL display lists and textures for scene objects in a small vector of entries
 * keyed by object id. Find is the only way in: it adds an entry or empties one whose revision is
 * stale, and marks it used. BindTexture and DrawFromList fill in its names lazily. EndFrame
 * deletes the names of entries not marked since the previous EndFrame. m_recording names the list
 * being compiled, so AbandonRecording can close it after an exception.
 */
#include "view3d/scene_object_cache.h"

#include <GL/gl.h>

#include <algorithm>

#include "scene/model.h"
#include "scene/scene_object.h"

#ifndef GL_BGR_EXT
#define GL_BGR_EXT 0x80E0
#endif

namespace lumora {

namespace {

// Uploads a texture padded with black to power-of-two sides; 0 when the padded
// texture is larger than this context can hold (the object is drawn untextured).
GLuint UploadTexture(const SceneTexture& texture) {
  GLint maxSide = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
  // Each side is rounded up to a power of two; e.g. a 3 x 2 texture becomes 4 x 2, and a 5 x 1
  // texture becomes 8 x 1.
  int w = 1, h = 1;
  while (w < texture.width) w <<= 1;
  while (h < texture.height) h <<= 1;
  if (w > maxSide || h > maxSide) return 0;
  std::vector<uint8_t> padded;
  C3DModel::PadTexture(texture.width, texture.height, texture.bgr, w, h, padded);
  GLuint name = 0;
  glGenTextures(1, &name);
  if (name == 0) return 0;
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  // Rows of 3 x width bytes are not 4-byte aligned for widths 1 and 2.
  GLint alignment = 4;
  // The caller's unpack alignment is saved and restored afterwards, so the upload leaves
  // pixel-store state as it found it.
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_BGR_EXT, GL_UNSIGNED_BYTE, padded.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  return name;
}

}  // namespace

SceneObjectCache::Entry& SceneObjectCache::Find(const C3DObject& object) {
  const uint64_t id = object.GetObjectId();
  auto it =
      std::find_if(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.id == id; });
  if (it == m_entries.end()) {
    // The first sight of an id adds an empty entry at the current revision; BindTexture or
    // DrawFromList supply its names afterwards.
    m_entries.push_back(Entry{id, object.GetRevision()});
    it = m_entries.end() - 1;
  } else if (it->revision != object.GetRevision()) {
    // A changed revision keeps the entry but deletes its lists and texture, so the next draw
    // rebuilds them from the new data.
    DeleteNames(*it);
    it->revision = object.GetRevision();
  }
  it->used = true;
  return *it;
}

bool SceneObjectCache::BindTexture(const C3DObject& object) {
  const SceneTexture* texture = object.GetTexture();
  if (!texture || texture->bgr.empty()) {
    glDisable(GL_TEXTURE_2D);
    return false;
  }
  Entry& entry = Find(object);
  // Uploads at most once per revision; an upload that returned 0 leaves the field at 0 and is
  // tried again on the next bind.
  if (entry.texture == 0) entry.texture = UploadTexture(*texture);
  if (entry.texture == 0) {
    glDisable(GL_TEXTURE_2D);
    return false;
  }
  glBindTexture(GL_TEXTURE_2D, entry.texture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glEnable(GL_TEXTURE_2D);
  return true;
}

void SceneObjectCache::DrawTriangles(const C3DObject& object) { DrawFromList(object, false); }

void SceneObjectCache::DrawPoints(const C3DObject& object) { DrawFromList(object, true); }

void SceneObjectCache::DrawFromList(const C3DObject& object, bool points) {
  Entry& entry = Find(object);
  uint32_t& list = points ? entry.pointList : entry.triangleList;
  // A list already recorded for this revision is replayed without calling the object's drawing
  // code.
  if (list != 0) {
    glCallList(list);
    return;
  }
  const GLuint made = glGenLists(1);
  if (made == 0) {  // no list names left: draw without one
    points ? object.DrawPoints() : object.Draw();
    return;
  }
  // Recorded while drawing, as the frame needs the picture anyway. Drawing does
  // not reach the cache, so `list` still refers to this entry afterwards.
  m_recording = made;
  glNewList(made, GL_COMPILE_AND_EXECUTE);
  points ? object.DrawPoints() : object.Draw();
  glEndList();
  m_recording = 0;
  list = made;
}

void SceneObjectCache::AbandonRecording() {
  if (m_recording == 0) return;
  glEndList();
  glDeleteLists(m_recording, 1);
  m_recording = 0;
}

void SceneObjectCache::EndFrame() {
  for (Entry& entry : m_entries)
    if (!entry.used) DeleteNames(entry);
  // Names are freed before entries are erased, because erase_if alone would drop entries without
  // deleting their GL objects.
  std::erase_if(m_entries, [](const Entry& e) { return !e.used; });
  // Survivors are unmarked, so an object must be drawn again before the next EndFrame to keep its
  // names.
  for (Entry& entry : m_entries) entry.used = false;
}

void SceneObjectCache::Release() {
  AbandonRecording();
  for (Entry& entry : m_entries) DeleteNames(entry);
  m_entries.clear();
}

uint32_t SceneObjectCache::TextureName(const C3DObject& object) const {
  for (const Entry& entry : m_entries)
    if (entry.id == object.GetObjectId() && entry.revision == object.GetRevision())
      return entry.texture;
  return 0;
}

void SceneObjectCache::DeleteNames(Entry& entry) {
  if (entry.triangleList != 0) glDeleteLists(entry.triangleList, 1);
  if (entry.pointList != 0) glDeleteLists(entry.pointList, 1);
  if (entry.texture != 0) {
    const GLuint name = entry.texture;
    glDeleteTextures(1, &name);
  }
  entry.triangleList = entry.pointList = entry.texture = 0;
}

}  // namespace lumora
