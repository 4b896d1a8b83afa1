#include "view3d/camera_view.h"

#include <QMenu>
#include <array>
#include <cmath>
#include <cstdio>

#include "images/image_file.h"
#include "numerics/camera_matrix.h"
#include "project/project_document.h"
#include "scene/scene_snapshot.h"
#include "view3d/scene_renderer.h"

namespace lumora {

namespace {

// R (3 x 3, a proper rotation) and t (3 elements) of a camera, as plain arrays;
// false when the camera cannot be decomposed.
bool DecomposeCamera(const CCameraMatrix& camera, CMatrix& K, std::array<double, 9>& r,
                     std::array<double, 3>& t) {
  CMatrix R, T;
  if (!camera.Decompose(K, R, T)) return false;
  if (K.rows != 3 || K.cols != 3 || R.rows != 3 || R.cols != 3 || T.Count() != 3) return false;
  for (int i = 0; i < 9; ++i) r[i] = R.data[i];
  for (int i = 0; i < 3; ++i) t[i] = T.data[i];
  // P and -P are the same camera, but the decomposition of -P gives a mirrored R
  // that looks backwards; take the sign that makes R a rotation.
  const double det = r[0] * (r[4] * r[8] - r[5] * r[7]) - r[1] * (r[3] * r[8] - r[5] * r[6]) +
                     r[2] * (r[3] * r[7] - r[4] * r[6]);
  if (det < 0) {
    for (double& d : r) d = -d;
    for (double& d : t) d = -d;
  }
  return true;
}

}  // namespace

CLumoraView::CLumoraView(QWidget* parent) : CGLThreadView(parent) {
  // The camera view draws the scene, its glyphs and axes; nothing else.
  SetRenderHooks(nullptr);
}

CLumoraView::~CLumoraView() { SetDocument(nullptr); }

void CLumoraView::SetDocument(CLumoraDoc* doc) {
  if (doc == m_pDocument) return;
  if (m_pDocument) m_pDocument->RemoveView(this);
  m_pDocument = doc;
  if (doc) doc->AddView(this);
  m_drawnSceneRevision = kNoSceneDrawn;  // another document: always a new picture
  OnUpdate();
}

void CLumoraView::OnUpdate() {
  // The next frames draw the document's current snapshot: a replaced object is
  // drawn afresh because its id differs, and the old one's GL objects go.
  const std::shared_ptr<const std::vector<view3d::Mat4>> glyphsBefore = m_cameraGlyphs;
  BuildCameraGlyphs();
  // A frame shows the scene and, when they are on, the camera glyphs. An update
  // that changed neither (an image added, a capture among them, or removed while
  // the cameras are hidden) leaves the picture as it is: no frame, and the scene
  // is neither drawn nor recorded again for it.
  const std::shared_ptr<const SceneSnapshot> scene =
      m_pDocument ? m_pDocument->GetSceneSnapshot() : nullptr;
  const uint64_t revision = scene ? scene->revision : 0;
  const bool sceneChanged = revision != m_drawnSceneRevision;
  const bool glyphsChanged =
      m_showCameras && !(glyphsBefore && m_cameraGlyphs && *glyphsBefore == *m_cameraGlyphs);
  m_drawnSceneRevision = revision;
  if (!sceneChanged && !glyphsChanged) return;
  PostThreadMessage(WM_GLTHREAD_SETUP);
  Invalidate();
}

void CLumoraView::FillFrameInputs(FrameInputs& inputs) const {
  CGLThreadView::FillFrameInputs(inputs);
  inputs.perspective = m_perspective;
  inputs.orthoScale = m_orthoScale;
  inputs.wireframe = m_wireframe;
  inputs.cullBackFaces = m_cullBackFaces;
  // Without a document the view draws nothing at all.
  inputs.showCameras = m_pDocument && m_showCameras;
  inputs.showAxis = m_pDocument && m_showAxis;
  inputs.cameraGlyphs = m_cameraGlyphs;
  inputs.captureSerial = m_captureRequested ? m_captureSerial : 0;
  if (m_pDocument) inputs.scene = m_pDocument->GetSceneSnapshot();
}

// ---------------------------------------------------------------- commands

bool CLumoraView::OnCommand(int id) {
  switch (id) {
    case ID_CAPTURE_CURRENT:
      CaptureCurrent();
      return true;
    case ID_SHOW_CAMERAS:
      Toggle(m_showCameras);
      return true;
    case ID_SHOW_AXIS:
      Toggle(m_showAxis);
      return true;
    case ID_WIREFRAME:
      Toggle(m_wireframe);
      return true;
    case ID_VIEWPORT_640:
      SetViewportSize(640, 480);
      return true;
    case ID_VIEWPORT_800:
      SetViewportSize(800, 600);
      return true;
    case ID_VIEWPORT_1024:
      SetViewportSize(1024, 768);
      return true;
    case ID_ISOMETRIC:
      m_perspective = !m_perspective;
      PostThreadMessage(WM_GLTHREAD_SETUP);
      Invalidate();
      return true;
    default:
      if (id >= ID_VIEWPOINT_FIRST && id <= ID_VIEWPOINT_LAST)
        return SetViewpoint(id - ID_VIEWPOINT_FIRST);
      return false;
  }
}

bool CLumoraView::IsCommandEnabled(int id) const {
  if (id >= ID_VIEWPOINT_FIRST && id <= ID_VIEWPOINT_LAST)
    return m_pDocument && m_pDocument->GetCamera(id - ID_VIEWPOINT_FIRST) != nullptr;
  return true;
}

bool CLumoraView::IsCommandChecked(int id) const {
  switch (id) {
    case ID_SHOW_CAMERAS:
      return m_showCameras;
    case ID_SHOW_AXIS:
      return m_showAxis;
    case ID_WIREFRAME:
      return m_wireframe;
    case ID_ISOMETRIC:
      return !m_perspective;
    default:
      return false;
  }
}

void CLumoraView::Toggle(bool& flag) {
  flag = !flag;
  Invalidate();
}

// ---------------------------------------------------------------- navigation

void CLumoraView::Translate(double dx, double dy, double dz) {
  m_modelview[12] += dx;
  m_modelview[13] += dy;
  m_modelview[14] += dz;
  m_orthoScale = view3d::ZoomedOrthoScale(m_orthoScale, dz, m_zNear, m_zFar);
  // In isometric mode the box follows the zoom and the eye distance.
  if (!m_perspective) PostThreadMessage(WM_GLTHREAD_SETUP);
}

void CLumoraView::OnKeyDown(int key, Qt::KeyboardModifiers mods) {
  const bool keypad = mods & Qt::KeypadModifier;
  const double fiveDegrees = std::tan(5.0 * M_PI / 180.0);
  if (key == Qt::Key_Left || (keypad && key == Qt::Key_4)) {
    Rotate(-fiveDegrees, 0);
    Invalidate();
    return;
  }
  if (key == Qt::Key_Right || (keypad && key == Qt::Key_6)) {
    Rotate(fiveDegrees, 0);
    Invalidate();
    return;
  }
  switch (key) {
    case Qt::Key_C:
      CaptureCurrent();
      break;
    case Qt::Key_F:
      Toggle(m_cullBackFaces);
      break;
    case Qt::Key_L:
      Toggle(m_showAxis);
      break;
    case Qt::Key_R:
      Toggle(m_showCameras);
      break;
    case Qt::Key_W:
      Toggle(m_wireframe);
      break;
    default:
      break;
  }
  CGLThreadView::OnKeyDown(key, mods);
}

void CLumoraView::OnRButtonDown(int x, int y) {
  CGLThreadView::OnRButtonDown(x, y);
  m_rbuttonDownPoint[0] = x;
  m_rbuttonDownPoint[1] = y;
}

void CLumoraView::OnRButtonUp(int x, int y) {
  if (x == m_rbuttonDownPoint[0] && y == m_rbuttonDownPoint[1]) {
    if (m_pDocument) ShowViewpointMenu(x, y);
    return;
  }
  CGLThreadView::OnRButtonUp(x, y);
}

void CLumoraView::ShowViewpointMenu(int x, int y) {
  QMenu menu(tr("Lumora View"), this);
  QMenu* viewpoints = menu.addMenu(tr("Set Viewpoint"));
  BuildViewpointMenu(viewpoints);
  menu.exec(mapToGlobal(QPoint(x, y)));
}

void CLumoraView::BuildViewpointMenu(QMenu* submenu) {
  submenu->clear();
  if (!m_pDocument) return;
  for (int i = 0; i < m_pDocument->GetImageCount(); ++i) {
    std::string title = m_pDocument->GetImagePath(i).GetTitle();
    if (m_pDocument->GetImagePath(i).IsEmpty()) {
      const CImageFile* image = m_pDocument->GetImage(i);
      title = FilePath(image ? image->GetPath() : std::string()).GetTitle();
    }
    char caption[64];
    std::snprintf(caption, sizeof caption, "Cam%d: ", i);
    QAction* action =
        submenu->addAction(QString::fromLatin1(caption) + QString::fromLocal8Bit(title.c_str()));
    const int id = ID_VIEWPOINT_FIRST + i;
    // Only the first 256 identifiers have a handler.
    action->setEnabled(id <= ID_VIEWPOINT_LAST && IsCommandEnabled(id));
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
  }
}

// ---------------------------------------------------------------- cameras

void CLumoraView::BuildCameraGlyphs() {
  std::vector<view3d::Mat4> glyphs;
  if (m_pDocument) {
    for (int i = 0; i < m_pDocument->GetImageCount(); ++i) {
      const CCameraMatrix* camera = m_pDocument->GetCamera(i);
      if (!camera) continue;
      CMatrix K;
      std::array<double, 9> r;
      std::array<double, 3> t;
      // A camera that cannot be decomposed has no pose to show.
      if (!DecomposeCamera(*camera, K, r, t)) continue;
      glyphs.push_back(view3d::CameraGlyphMatrix(r, t));
    }
  }
  m_cameraGlyphCount = static_cast<int>(glyphs.size());
  m_cameraGlyphs = std::make_shared<const std::vector<view3d::Mat4>>(std::move(glyphs));
}

bool CLumoraView::SetViewpoint(int index) {
  if (!m_pDocument) return false;
  const CCameraMatrix* camera = m_pDocument->GetCamera(index);
  const CImageFile* image = m_pDocument->GetImage(index);
  if (!camera || !image) return false;
  CMatrix K;
  std::array<double, 9> r;
  std::array<double, 3> t;
  // An affine camera (an isometric capture: third row (0, 0, 0, 1)) has no finite
  // focal length; its field of view would be 0 and leave nothing to see.
  if (!DecomposeCamera(*camera, K, r, t) || !(K.data[4] > 0) || !std::isfinite(K.data[4]))
    return false;
  for (double d : r)
    if (!std::isfinite(d)) return false;
  for (double d : t)
    if (!std::isfinite(d)) return false;
  const view3d::Mat4 modelview = view3d::ModelviewFromCamera(r, t);
  view3d::SetRotationBlock(m_modelview, view3d::GetRotationBlock(modelview));
  for (int i = 12; i < 15; ++i) m_modelview[i] = modelview[i];
  SetViewportSize(image->GetWidth(), image->GetHeight());
  SetProjection(view3d::FovyFromFocal(image->GetHeight(), K.data[4]), -1, -1);
  return true;
}

}  // namespace lumora
