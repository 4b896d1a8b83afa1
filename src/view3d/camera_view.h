#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "numerics/matrix.h"
#include "project/document_view.h"
#include "view3d/gl_thread_view.h"
#include "view3d/label_font.h"

class QMenu;

namespace lumora {

class CImageFile;
class CLumoraDoc;

// Command identifiers of the camera view (captions of the "&Model" menu).
enum LumoraViewCommand : int {
  ID_CAPTURE_CURRENT = 32860,
  ID_SHOW_CAMERAS = 32870,
  ID_SHOW_AXIS = 32871,
  ID_WIREFRAME = 32872,
  ID_VIEWPORT_640 = 32882,
  ID_VIEWPORT_800 = 32883,
  ID_VIEWPORT_1024 = 32884,
  ID_ISOMETRIC = 32891,
  ID_VIEWPOINT_FIRST = 33300,
  ID_VIEWPOINT_LAST = 33555,
};

// The project's 3D view: the document's scene model and point cloud, a glyph at
// every stored camera, axes with labels and scene statistics, seen through the
// view's virtual camera; perspective or isometric; captures the current picture
// with its exact 3 x 4 camera into the project.
//
// Threads: the rendering thread reads the document's scene slots only while it
// records the scene display list, holding the document's SceneMutex (the document
// replaces slots under the same lock); the glyph array is built on the UI thread
// and handed over to the rendering thread between frames.
class CLumoraView : public CGLThreadView, public DocumentView {
  Q_OBJECT

 public:
  explicit CLumoraView(QWidget* parent = nullptr);
  ~CLumoraView() override;

  // Attaches the view to a document (registers for updates) or detaches it (null).
  void SetDocument(CLumoraDoc* doc);
  CLumoraDoc* GetDocument() const { return m_pDocument; }

  // DocumentView: rebuild the glyphs, mark the scene list dirty, new projection, repaint.
  void OnUpdate() override;

  // Menu commands by identifier; false for identifiers the view does not handle
  // (or a viewpoint without camera). Enabled/checked state for the menus.
  bool OnCommand(int id);
  bool IsCommandEnabled(int id) const;
  bool IsCommandChecked(int id) const;

  void Translate(double dx, double dy, double dz) override;
  void OnKeyDown(int key, Qt::KeyboardModifiers modifiers) override;
  void OnRButtonDown(int x, int y) override;
  void OnRButtonUp(int x, int y) override;

  // Capture (UI thread): asks the next frame to read itself back; ignored while
  // no thread runs or a capture is in flight.
  void CaptureCurrent();
  // Hands the captured image and its camera to the document (or drops them).
  void OnCaptureDone();
  bool IsCapturePending() const { return m_captureRequested.load() || m_pCaptureImage; }
  // The camera matrix of the last capture (3 x 4).
  const CMatrix& GetCaptureCamera() const { return m_captureCamera; }
  // The process-wide number the next capture will be named with.
  static int NextCaptureNumber();

  void BuildCameraGlyphs();
  // Jumps to the viewpoint of camera i of the document: rotation, translation,
  // viewport size and field of view. False (nothing changes) when there is no such
  // camera or it has no finite focal length (an isometric capture).
  bool SetViewpoint(int index);
  // Fills the "Set Viewpoint" submenu with one "Cam%d: %s" entry per image.
  void BuildViewpointMenu(QMenu* submenu);

  bool GetShowCameras() const { return m_showCameras; }
  bool GetShowAxis() const { return m_showAxis; }
  bool GetWireframe() const { return m_wireframe; }
  bool GetCullBackFaces() const { return m_cullBackFaces; }
  bool IsPerspective() const { return m_perspective; }
  double GetOrthoScale() const { return m_orthoScale; }
  int GetCameraGlyphCount() const { return m_cameraGlyphCount; }

 protected:
  void InitScene() override;
  void SetupProjection() override;
  void RenderFrame() override;
  void RenderScene() override;
  void DestroyGLContext() override;
  // Pops up the context menu with its "Set Viewpoint" submenu at a view point.
  virtual void ShowViewpointMenu(int x, int y);

 private:
  // Draws the model and the point cloud; the caller holds the document's SceneMutex().
  void DrawSceneObjects();
  void DrawCameraGlyph();
  void DrawAxes();
  void ReadBackCapture();
  void Toggle(std::atomic<bool>& flag);

  CLumoraDoc* m_pDocument = nullptr;  // written by the UI thread under m_lock
  const LabelFont* m_font = nullptr;  // rasterised on the UI thread

  // UI thread: the glyphs of the last update, waiting for the next frame.
  std::mutex m_glyphMutex;
  std::vector<view3d::Mat4> m_pendingGlyphs;
  bool m_glyphsChanged = false;
  int m_cameraGlyphCount = 0;  // UI thread's count
  // Rendering thread: the glyphs it draws.
  std::vector<view3d::Mat4> m_cameraGlyphs;

  int m_rbuttonDownPoint[2] = {-1, -1};
  std::atomic<bool> m_showCameras{false};
  std::atomic<bool> m_showAxis{true};
  std::atomic<bool> m_wireframe{false};
  std::atomic<bool> m_cullBackFaces{true};
  std::atomic<bool> m_captureRequested{false};
  std::unique_ptr<CImageFile> m_pCaptureImage;
  CMatrix m_captureCamera;
  std::atomic<bool> m_sceneListDirty{true};
  int m_sceneList = -1;  // rendering thread
  std::atomic<bool> m_perspective{true};
  double m_orthoScale = 1.0;  // written by the UI thread under m_lock

  // Statistics of the scene as last recorded into the display list (rendering thread).
  bool m_hasModel = false;
  bool m_hasPointCloud = false;
  int m_modelTriangles = 0;
  int m_modelVertices = 0;
  int m_cloudVertices = 0;
};

}  // namespace lumora
