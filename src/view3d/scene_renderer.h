#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "images/image_file.h"
#include "view3d/camera_math.h"
#include "view3d/label_font.h"
#include "view3d/scene_object_cache.h"

namespace lumora {

class C3DObject;
class CDistanceCloud;
struct SceneSnapshot;

// Everything one frame draws, published by the user-interface thread as one
// immutable object: the rendering thread takes the newest at the start of a
// frame and reads nothing else of the view or the document while it draws.
struct FrameInputs {
  // The virtual camera.
  int width = 640;
  int height = 480;
  float fovy = 45.0f;
  float aspect = 1.0f;
  float zNear = 1.0f;
  float zFar = 100.0f;
  view3d::Mat4 modelview = view3d::InitialModelview();
  bool perspective = true;  // false: the isometric (orthographic) box
  double orthoScale = 1.0;

  // What to draw besides the scene.
  bool showCameras = false;
  bool showAxis = false;  // the axes, their labels and the scene statistics
  bool wireframe = false;
  bool cullBackFaces = true;
  // Camera-to-world transforms of the stored cameras (may be null: none).
  std::shared_ptr<const std::vector<view3d::Mat4>> cameraGlyphs;

  // A capture is requested while this is above the serial of the last capture
  // answered; the first frame that takes these inputs reads itself back.
  uint64_t captureSerial = 0;

  // The model and point cloud (may be null: an empty scene).
  std::shared_ptr<const SceneSnapshot> scene;
};

// Drawing added by whoever drives a renderer, called on the rendering thread with
// the context current. A hooks object must own everything it uses (the view that
// installed it may be half destroyed while its thread finishes a frame).
class RenderHooks {
 public:
  virtual ~RenderHooks() = default;
  // After the renderer's own set-up of a new context.
  virtual void Initialise() {}
  // Model-view loaded, polygon mode and culling set, before the scene objects.
  virtual void BeforeScene(const FrameInputs&) {}
  // After the scene objects, before the camera glyphs and the axes.
  virtual void AfterScene(const FrameInputs&) {}
  // Before the renderer deletes its GL objects; the context is still current.
  virtual void Release() {}
};

// A frame read back: a 24-bit image of the viewport (row 0 the bottom row) and
// the 3 x 4 camera that maps world points to its pixels (viewport . projection .
// model-view; u from 0 at the left edge to w, v from -1 at the top to h - 1).
struct CapturedFrame {
  CImageFile image;
  view3d::Mat34 camera{};
};

// Draws the camera view's frame into whatever OpenGL 1.1 context is current on the
// calling thread: projection, model-view, the scene objects from its own cache of
// GL objects, the point cloud, the camera glyphs, the axes with their labels and
// the scene statistics; and reads a frame back as image plus camera. It knows no
// window system: a Qt view drives it from its rendering thread, an offscreen
// program from an EGL context.
//
// All operations but the constructor and destructor run on the thread where the
// context is current, Initialise first and Release last.
class SceneRenderer {
 public:
  // `font` (may be null: no labels) must outlive the renderer.
  explicit SceneRenderer(const LabelFont* font = nullptr,
                         std::shared_ptr<RenderHooks> hooks = nullptr);
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // Replaces the hooks; only while no thread uses the renderer.
  void SetHooks(std::shared_ptr<RenderHooks> hooks) { m_hooks = std::move(hooks); }

  // GL state of the camera view (depth test, lighting, blending, clear colour)
  // and the label font's display lists.
  void Initialise();
  // Viewport (0, 0, width, height) and the projection: perspective, or the
  // isometric box that follows the zoom and the eye distance.
  void SetupProjection(const FrameInputs& inputs);
  // Draws one frame (no buffer swap: that is the window system's).
  void Render(const FrameInputs& inputs);
  // Reads the frame just drawn back; false (out untouched but for an empty image)
  // for an empty viewport.
  bool ReadBackCapture(CapturedFrame& out);
  // After an exception left Render: closes what the frame left open (a primitive,
  // a list being recorded, pushed matrices), clears GL errors, and leaves the
  // object whose drawing failed out of later frames (until it changes).
  void AbandonFrame();
  // Deletes the renderer's GL objects.
  void Release();

  const SceneObjectCache& Cache() const { return m_cache; }

 private:
  void DrawScene(const SceneSnapshot* scene);
  // Draws one scene object through the cache (triangles with its texture bound,
  // or points), remembering it in case its upload or drawing throws.
  void DrawObject(const C3DObject& object, bool points);
  bool HasFailed(const C3DObject& object) const;
  // The colour scale of a point cloud coloured by distance, in screen space.
  void DrawLegend(const CDistanceCloud& heat);
  void DrawCameraGlyphs(const std::vector<view3d::Mat4>& glyphs);
  void DrawAxes(const SceneSnapshot* scene);
  // Draws a line of label text at the current raster position as one bitmap (the
  // glyphs put together, the same pixels as one bitmap a character), kept for the
  // next frames: a software renderer pays for every bitmap it is given.
  void DrawTextLine(const std::string& text);

  struct ObjectKey {
    uint64_t id = 0;
    uint64_t revision = 0;
  };

  const LabelFont* m_font;
  std::shared_ptr<RenderHooks> m_hooks;
  SceneObjectCache m_cache;
  bool m_fontLists = false;
  struct TextBitmap {
    std::string text;
    int width = 0, height = 0, xorig = 0, yorig = 0, advance = 0;
    std::vector<uint8_t> bits;  // rows bottom to top, whole bytes, leftmost bit first
  };
  std::vector<TextBitmap> m_texts;       // the lines drawn lately
  const C3DObject* m_drawing = nullptr;  // the object being drawn, during DrawObject
  std::vector<ObjectKey> m_failed;       // objects whose drawing threw
};

// A unit cube at the origin (corners at +-0.5): translucent red faces, opaque blue
// edges. The picture of a view that draws nothing else.
void DrawTestCube();

}  // namespace lumora
