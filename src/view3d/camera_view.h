#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "numerics/matrix.h"
#include "project/document_view.h"
#include "view3d/gl_thread_view.h"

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
// Threads: everything here runs on the UI thread. A frame draws only what the
// view publishes for it (FillFrameInputs): the camera and flags, the glyph array
// and the document's scene snapshot; it never reaches the document. The read-back
// of a capture comes back to the UI thread (OnFrameCaptured).
class CLumoraView : public CGLThreadView, public DocumentView {
  Q_OBJECT

 public:
  explicit CLumoraView(QWidget* parent = nullptr);
  ~CLumoraView() override;

  // Attaches the view to a document (registers for updates) or detaches it (null).
  void SetDocument(CLumoraDoc* doc);
  CLumoraDoc* GetDocument() const { return m_pDocument; }

  // DocumentView: rebuild the glyphs; a new projection and a repaint when the scene
  // snapshot's revision changed or the (shown) camera glyphs did.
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
  bool IsCapturePending() const { return m_captureRequested || m_pCaptureImage; }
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
  void FillFrameInputs(FrameInputs& inputs) const override;
  void OnFrameCaptured(uint64_t serial, std::shared_ptr<CapturedFrame> frame) override;
  // Pops up the context menu with its "Set Viewpoint" submenu at a view point.
  virtual void ShowViewpointMenu(int x, int y);

 private:
  void Toggle(bool& flag);

  CLumoraDoc* m_pDocument = nullptr;

  // Camera-to-world transforms of the document's cameras, shared with the frames
  // that draw them (a rebuild makes a new array).
  std::shared_ptr<const std::vector<view3d::Mat4>> m_cameraGlyphs;
  int m_cameraGlyphCount = 0;

  int m_rbuttonDownPoint[2] = {-1, -1};
  bool m_showCameras = false;
  bool m_showAxis = true;
  bool m_wireframe = false;
  bool m_cullBackFaces = true;
  bool m_captureRequested = false;
  uint64_t m_captureSerial = 0;  // of the request in flight (or the last one)
  std::unique_ptr<CImageFile> m_pCaptureImage;
  CMatrix m_captureCamera;
  bool m_perspective = true;
  double m_orthoScale = 1.0;
  // The revision of the scene snapshot the last update asked to draw (0: no scene).
  static constexpr uint64_t kNoSceneDrawn = ~uint64_t{0};
  uint64_t m_drawnSceneRevision = kNoSceneDrawn;
};

}  // namespace lumora
