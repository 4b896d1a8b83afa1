#include "view3d/camera_view.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <QMenu>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "images/image_file.h"
#include "numerics/camera_matrix.h"
#include "project/project_document.h"
#include "scene/model.h"
#include "scene/scene_object.h"

namespace lumora {

namespace {

constexpr unsigned kFontListBase = 60000;
constexpr int kSceneListFirst = 50000;
constexpr int kSceneListLast = 59999;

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

// A model's texture name lives in the context of the view that drew it. When that
// context goes (or the view lets go of the project) the names are handed to the
// deletion queue and the models upload again in whatever view draws them next.
void ReleaseSceneTextures(const CLumoraDoc& doc) {
  std::lock_guard sceneLock(doc.SceneMutex());
  for (C3DObject* object : {doc.GetModel(), doc.GetPointCloud()})
    if (auto* model = dynamic_cast<C3DModel*>(object)) model->ReleaseTexture();
}

void DrawText(const char* text) {
  glCallLists(static_cast<GLsizei>(std::strlen(text)), GL_UNSIGNED_BYTE, text);
}

}  // namespace

CLumoraView::CLumoraView(QWidget* parent) : CGLThreadView(parent), m_font(&GetLabelFont()) {}

CLumoraView::~CLumoraView() {
  StopThread();
  SetDocument(nullptr);
}

void CLumoraView::SetDocument(CLumoraDoc* doc) {
  if (doc == m_pDocument) return;
  CLumoraDoc* old = m_pDocument;
  if (old) old->RemoveView(this);
  {
    std::lock_guard lock(m_lock);
    m_pDocument = doc;
  }
  // Only now that no frame can draw the old project any more: the rendering thread
  // deletes the names at its next frame or when it ends.
  if (old && IsThreadRunning()) ReleaseSceneTextures(*old);
  if (doc) doc->AddView(this);
  OnUpdate();
}

void CLumoraView::OnUpdate() {
  BuildCameraGlyphs();
  m_sceneListDirty = true;
  PostThreadMessage(WM_GLTHREAD_SETUP);
  Invalidate();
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

void CLumoraView::Toggle(std::atomic<bool>& flag) {
  flag = !flag;
  Invalidate();
}

// ---------------------------------------------------------------- navigation

void CLumoraView::Translate(double dx, double dy, double dz) {
  {
    std::lock_guard lock(m_lock);
    m_modelview[12] += dx;
    m_modelview[13] += dy;
    m_modelview[14] += dz;
    m_orthoScale = view3d::ZoomedOrthoScale(m_orthoScale, dz, m_zNear, m_zFar);
  }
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
  std::lock_guard lock(m_glyphMutex);
  m_pendingGlyphs = std::move(glyphs);
  m_glyphsChanged = true;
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
  {
    std::lock_guard lock(m_lock);
    view3d::SetRotationBlock(m_modelview, view3d::GetRotationBlock(modelview));
    for (int i = 12; i < 15; ++i) m_modelview[i] = modelview[i];
  }
  SetViewportSize(image->GetWidth(), image->GetHeight());
  SetProjection(view3d::FovyFromFocal(image->GetHeight(), K.data[4]), -1, -1);
  return true;
}

// ---------------------------------------------------------------- rendering thread

void CLumoraView::InitScene() {
  if (!m_context) return;
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_LIGHTING);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
  const GLfloat diffuse[] = {0.9f, 0.9f, 0.9f, 1.0f};
  const GLfloat specular[] = {0.4f, 0.4f, 0.4f, 1.0f};
  const GLfloat ambient[] = {0.1f, 0.1f, 0.1f, 1.0f};
  const GLfloat position[] = {5.0f, 5.0f, 5.0f, 5.0f};
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glEnable(GL_LIGHT0);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  BuildLabelFontLists(*m_font, kFontListBase);
  m_sceneList = -1;
  for (int id = kSceneListFirst; id <= kSceneListLast; ++id)
    if (!glIsList(id)) {
      m_sceneList = id;
      break;
    }
}

void CLumoraView::SetupProjection() {
  std::lock_guard lock(m_lock);
  if (!m_context) return;
  glViewport(0, 0, m_width, m_height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  if (m_perspective) {
    gluPerspective(m_fovy, m_aspect, m_zNear, m_zFar);
  } else {
    const view3d::OrthoBox box =
        view3d::IsometricBox(m_orthoScale, m_width, m_height, m_zFar, m_modelview[14]);
    glOrtho(box.left, box.right, box.bottom, box.top, box.zNear, box.zFar);
  }
  glMatrixMode(GL_MODELVIEW);
}

void CLumoraView::DestroyGLContext() {
  {
    std::lock_guard lock(m_lock);
    if (m_context) {
      // Texture names released by models are deleted where they were made.
      if (m_pDocument) ReleaseSceneTextures(*m_pDocument);
      DeletePendingTextures();
      if (m_sceneList > 0 && glIsList(m_sceneList)) glDeleteLists(m_sceneList, 1);
      glDeleteLists(kFontListBase, static_cast<GLsizei>(m_font->size()));
    }
  }
  CGLThreadView::DestroyGLContext();
}

void CLumoraView::RenderScene() {
  if (!m_pDocument) return;
  glPolygonMode(GL_FRONT_AND_BACK, m_wireframe ? GL_LINE : GL_FILL);
  if (m_wireframe) glLineWidth(0.5f);
  if (m_cullBackFaces)
    glEnable(GL_CULL_FACE);
  else
    glDisable(GL_CULL_FACE);

  // Taking the dirty flag first keeps an update that arrives while the list is
  // recorded for the next frame.
  const bool dirty = m_sceneListDirty.exchange(false);
  if (dirty || m_sceneList < 0 || !glIsList(m_sceneList)) {
    const bool record = m_sceneList > 0;
    // The document replaces its slots under this lock, so neither object can go
    // away while the list is recorded.
    std::lock_guard sceneLock(m_pDocument->SceneMutex());
    // Upload a model's texture before recording: inside the list the upload would
    // be compiled in and repeated on every replay.
    if (auto* textured = dynamic_cast<C3DModel*>(m_pDocument->GetModel()))
      if (!textured->TextureReady()) textured->CreateTexture();
    if (record) {
      if (glIsList(m_sceneList)) glDeleteLists(m_sceneList, 1);
      glNewList(m_sceneList, GL_COMPILE_AND_EXECUTE);
    }
    DrawSceneObjects();
    if (record) glEndList();
  } else {
    glCallList(m_sceneList);
  }

  {
    std::lock_guard lock(m_glyphMutex);
    if (m_glyphsChanged) {
      m_cameraGlyphs = m_pendingGlyphs;
      m_glyphsChanged = false;
    }
  }
  if (m_showCameras) {
    glEnable(GL_LIGHTING);
    for (const view3d::Mat4& glyph : m_cameraGlyphs) {
      glPushMatrix();
      glMultMatrixd(glyph.data());
      DrawCameraGlyph();
      glPopMatrix();
    }
  }
  if (m_showAxis) DrawAxes();
}

void CLumoraView::DrawSceneObjects() {
  C3DObject* model = m_pDocument->GetModel();
  C3DObject* cloud = m_pDocument->GetPointCloud();
  m_hasModel = model != nullptr;
  m_hasPointCloud = cloud != nullptr;
  m_modelTriangles = model ? model->GetTriangleCount() : 0;
  m_modelVertices = model ? model->GetVertexCount() : 0;
  m_cloudVertices = cloud ? cloud->GetVertexCount() : 0;
  if (model) {
    glEnable(GL_LIGHTING);
    // A point cloud shows through a translucent model.
    glColor4d(0.4, 0.3, 0.7, cloud ? 0.5 : 1.0);
    model->Draw();
    // A textured model leaves texturing on; what follows has its own colours.
    glDisable(GL_TEXTURE_2D);
  }
  if (cloud) {
    glDisable(GL_LIGHTING);
    glColor3d(0.8, 0.3, 0.0);
    glPointSize(1.0f);
    cloud->DrawPoints();
  }
}

void CLumoraView::DrawCameraGlyph() {
  struct Face {
    double n[3];
    double v[3][3];
  };
  static const Face faces[6] = {
      {{0, -0.9701425, 0.2425356}, {{0.4, 0.3, 1.2}, {0, 0, 0}, {-0.4, 0.3, 1.2}}},
      {{0.9486833, 0, 0.3162278}, {{-0.4, 0.3, 1.2}, {0, 0, 0}, {-0.4, -0.3, 1.2}}},
      {{0, 0.9701425, 0.2425356}, {{-0.4, -0.3, 1.2}, {0, 0, 0}, {0.4, -0.3, 1.2}}},
      {{-0.9486833, 0, 0.3162278}, {{0.4, -0.3, 1.2}, {0, 0, 0}, {0.4, 0.3, 1.2}}},
      {{0, 0, 1}, {{0.4, 0.3, 1.2}, {-0.4, 0.3, 1.2}, {0.4, -0.3, 1.2}}},
      {{0, 0, 1}, {{-0.4, 0.3, 1.2}, {-0.4, -0.3, 1.2}, {0.4, -0.3, 1.2}}},
  };
  glColor3d(0.5, 0.5, 0.5);
  glEnable(GL_LIGHTING);
  glBegin(GL_TRIANGLES);
  for (const Face& f : faces) {
    glNormal3dv(f.n);
    for (const auto& v : f.v) glVertex3dv(v);
  }
  glEnd();
}

void CLumoraView::DrawAxes() {
  glDisable(GL_LIGHTING);
  glLineWidth(1.0f);
  glBegin(GL_LINES);
  glColor3d(1, 0, 0);
  glVertex3d(0, 0, 0);
  glVertex3d(3, 0, 0);
  glColor3d(0, 1, 0);
  glVertex3d(0, 0, 0);
  glVertex3d(0, 3, 0);
  glColor3d(0, 0, 1);
  glVertex3d(0, 0, 0);
  glVertex3d(0, 0, 3);
  glEnd();

  GLint viewport[4];
  GLdouble modelview[16], projection[16];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  gluOrtho2D(0, viewport[2], 0, viewport[3]);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glColor3d(0, 0, 0);
  glListBase(kFontListBase);
  static const double ends[3][3] = {{3, 0, 0}, {0, 3, 0}, {0, 0, 3}};
  static const char* const names[3] = {"x", "y", "z"};
  for (int i = 0; i < 3; ++i) {
    GLdouble wx, wy, wz;
    if (gluProject(ends[i][0], ends[i][1], ends[i][2], modelview, projection, viewport, &wx, &wy,
                   &wz) != GL_TRUE)
      continue;
    glRasterPos2i(static_cast<GLint>(wx), static_cast<GLint>(wy));
    DrawText(names[i]);
  }
  char line[96];
  if (m_hasModel) {
    std::snprintf(line, sizeof line, "Imported Model: %d triangles, %d vertices", m_modelTriangles,
                  m_modelVertices);
    glRasterPos2i(0, 0);
    DrawText(line);
  }
  if (m_hasPointCloud) {
    std::snprintf(line, sizeof line, "Point Cloud: %d vertices", m_cloudVertices);
    glRasterPos2i(0, 20);
    DrawText(line);
  }
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

}  // namespace lumora
