/*
 * Draws one frame of the 3D view in fixed-function OpenGL. A frame holds the scene's model and
 * point cloud, drawn through a per-context SceneObjectCache, plus optional camera glyphs, axes
 * with labels, a statistics line and a distance legend. ReadBackCapture then reads the frame back
 * together with its camera. Initialise sets GL state and compiles the font lists; Render runs each
 * frame and ends it on the cache. AbandonFrame recovers after a drawing exception and marks the
 * object being drawn as failed, and Release frees GL objects while the context is current.
 */
#include "view3d/scene_renderer.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "scene/distance_cloud.h"
#include "scene/scene_object.h"
#include "scene/scene_snapshot.h"

#ifndef GL_BGR_EXT
#define GL_BGR_EXT 0x80E0
#endif

namespace lumora {

namespace {

// The label font's glyph of character code c is display list kFontListBase + c.
constexpr unsigned kFontListBase = 60000;

// A pyramid with its apex at the camera centre and its base, 0.8 x 0.6, at
// distance 1.2 along the viewing direction (camera coordinates, z forward).
void DrawCameraGlyph() {
  struct Face {
    double n[3];
    double v[3][3];
  };
  // Each face gives one normal for its three vertices; the four sides meet at the apex at the
  // origin, and two triangles form the base at z = 1.2.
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

// Pops the given matrix stack until only its bottom matrix remains, e.g. a depth of 3 pops twice,
// and leaves that stack as the current matrix mode.
void PopToBottom(GLenum mode, GLenum depthQuery) {
  glMatrixMode(mode);
  GLint depth = 1;
  glGetIntegerv(depthQuery, &depth);
  for (; depth > 1; --depth) glPopMatrix();
}

}  // namespace

// The font is held by pointer, not copied, so it must outlive the renderer; a null font disables
// all text.
SceneRenderer::SceneRenderer(const LabelFont* font, std::shared_ptr<RenderHooks> hooks)
    : m_font(font), m_hooks(std::move(hooks)) {}

SceneRenderer::~SceneRenderer() = default;

// m_fontLists, set only here, is what lets DrawLegend and DrawAxes draw text, so no labels appear
// before Initialise.
void SceneRenderer::Initialise() {
  glEnable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glClearDepth(1.0);
  glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_LIGHTING);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
  const GLfloat diffuse[] = {0.9f, 0.9f, 0.9f, 1.0f};
  const GLfloat specular[] = {0.4f, 0.4f, 0.4f, 1.0f};
  const GLfloat ambient[] = {0.1f, 0.1f, 0.1f, 1.0f};
  // w = 5: a positional light at (1, 1, 1) in eye coordinates.
  const GLfloat position[] = {5.0f, 5.0f, 5.0f, 5.0f};
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glEnable(GL_LIGHT0);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  if (m_font) {
    BuildLabelFontLists(*m_font, kFontListBase);
    m_fontLists = true;
  }
  if (m_hooks) m_hooks->Initialise();
}

void SceneRenderer::SetupProjection(const FrameInputs& in) {
  glViewport(0, 0, in.width, in.height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The orthographic box comes from IsometricBox, using the scale, the viewport size, the far
  // plane and the modelview's z translation (element 14 of the column-major matrix).
  if (in.perspective) {
    gluPerspective(in.fovy, in.aspect, in.zNear, in.zFar);
  } else {
    const view3d::OrthoBox box =
        view3d::IsometricBox(in.orthoScale, in.width, in.height, in.zFar, in.modelview[14]);
    glOrtho(box.left, box.right, box.bottom, box.top, box.zNear, box.zFar);
  }
  glMatrixMode(GL_MODELVIEW);
}

void SceneRenderer::Render(const FrameInputs& in) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  SetupProjection(in);
  glLoadMatrixd(in.modelview.data());
  glPolygonMode(GL_FRONT_AND_BACK, in.wireframe ? GL_LINE : GL_FILL);
  if (in.wireframe) glLineWidth(0.5f);
  // Lighting both sides only matters where back faces are seen; with them culled,
  // one-sided lighting gives the front faces the same colours for half the work.
  if (in.cullBackFaces) {
    glEnable(GL_CULL_FACE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
  } else {
    glDisable(GL_CULL_FACE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
  }

  if (m_hooks) m_hooks->BeforeScene(in);
  // The hooks bracket only the scene; camera glyphs and axes are drawn after AfterScene.
  DrawScene(in.scene.get());
  if (m_hooks) m_hooks->AfterScene(in);
  if (in.showCameras && in.cameraGlyphs) DrawCameraGlyphs(*in.cameraGlyphs);
  if (in.showAxis) DrawAxes(in.scene.get());
  glFlush();
  // Ending the frame here frees the GL objects of anything not drawn this frame, e.g. a model
  // replaced since the last Render.
  m_cache.EndFrame();
  // Objects that failed and have left the scene are forgotten with their lists.
  const SceneSnapshot* scene = in.scene.get();
  // A failed key is kept only while an object with that id and revision is still in the snapshot;
  // with no snapshot all keys go, so a new revision gets another try.
  std::erase_if(m_failed, [scene](const ObjectKey& key) {
    if (!scene) return true;
    for (const C3DObject* object : {scene->model.get(), scene->pointCloud.get()})
      if (object && object->GetObjectId() == key.id && object->GetRevision() == key.revision)
        return false;
    return true;
  });
}

void SceneRenderer::DrawScene(const SceneSnapshot* scene) {
  if (!scene) return;
  const C3DObject* model = scene->model.get();
  const C3DObject* cloud = scene->pointCloud.get();
  // An object whose drawing threw before is skipped until it changes revision or leaves the scene.
  if (model && !HasFailed(*model)) {
    glEnable(GL_LIGHTING);
    // A point cloud shows through a translucent model.
    glColor4d(0.4, 0.3, 0.7, cloud ? 0.5 : 1.0);
    DrawObject(*model, false);
    // What follows has its own colours.
    glDisable(GL_TEXTURE_2D);
  }
  if (cloud && !HasFailed(*cloud)) {
    glDisable(GL_LIGHTING);
    glColor3d(0.8, 0.3, 0.0);
    glPointSize(1.0f);
    DrawObject(*cloud, true);
    // Only a distance cloud, recognised by its dynamic type, gets the colour legend.
    if (const auto* heat = dynamic_cast<const CDistanceCloud*>(cloud)) DrawLegend(*heat);
  }
}

void SceneRenderer::DrawLegend(const CDistanceCloud& heat) {
  // A colour bar at the right edge, lowest value at the bottom, with the values
  // at its ends when the view has a label font.
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  const double w = viewport[2], h = viewport[3];
  // The bar is 16 pixels wide, ends 24 pixels from the right edge and spans the middle 40% of the
  // height; e.g. in a 400 x 300 viewport it covers x 360..376 and y 90..210.
  const double x0 = w - 40, x1 = w - 24, y0 = 0.3 * h, y1 = 0.7 * h;
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  gluOrtho2D(0, w, 0, h);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // Depth testing is off so the legend draws over the scene; it is turned back on before the
  // matrices are restored.
  glDisable(GL_DEPTH_TEST);
  glBegin(GL_QUAD_STRIP);
  constexpr int kSteps = 32;
  for (int i = 0; i <= kSteps; ++i) {
    const double f = static_cast<double>(i) / kSteps;
    // The 33 samples split the scale into 32 steps, and each vertex pair is one row of the strip
    // coloured by its value.
    const auto c = heat.ColourOf(heat.ScaleLow() + f * (heat.ScaleHigh() - heat.ScaleLow()));
    glColor3ub(c[0], c[1], c[2]);
    glVertex2d(x0, y0 + f * (y1 - y0));
    glVertex2d(x1, y0 + f * (y1 - y0));
  }
  glEnd();
  glColor3d(0, 0, 0);
  glBegin(GL_LINE_LOOP);
  glVertex2d(x0, y0);
  glVertex2d(x1, y0);
  glVertex2d(x1, y1);
  glVertex2d(x0, y1);
  glEnd();
  if (m_fontLists) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", heat.ScaleHigh());
    // Right-aligns the value at about 8 pixels a character with a 4-pixel gap; e.g. "12.5" starts
    // at x0 - 36.
    glRasterPos2d(x0 - 8 * std::strlen(text) - 4, y1 - 6);
    DrawTextLine(text);
    std::snprintf(text, sizeof text, "%.3g", heat.ScaleLow());
    glRasterPos2d(x0 - 8 * std::strlen(text) - 4, y0 - 6);
    DrawTextLine(text);
    glRasterPos2d(x0 - 60, y1 + 10);
    DrawTextLine("distance");
  }
  glEnable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void SceneRenderer::DrawObject(const C3DObject& object, bool points) {
  // m_drawing names the object for AbandonFrame; it is cleared only when drawing returns normally,
  // so after a throw it still names that object.
  m_drawing = &object;
  if (points) {
    m_cache.DrawPoints(object);
  } else {
    // The result is not needed: without a texture BindTexture disables texturing and the triangles
    // are drawn untextured.
    m_cache.BindTexture(object);
    m_cache.DrawTriangles(object);
  }
  m_drawing = nullptr;
}

bool SceneRenderer::HasFailed(const C3DObject& object) const {
  return std::any_of(m_failed.begin(), m_failed.end(), [&](const ObjectKey& key) {
    return key.id == object.GetObjectId() && key.revision == object.GetRevision();
  });
}

void SceneRenderer::DrawCameraGlyphs(const std::vector<view3d::Mat4>& glyphs) {
  glEnable(GL_LIGHTING);
  for (const view3d::Mat4& glyph : glyphs) {
    glPushMatrix();
    // Each glyph matrix places one camera pyramid in model coordinates on top of the current
    // modelview.
    glMultMatrixd(glyph.data());
    DrawCameraGlyph();
    glPopMatrix();
  }
}

void SceneRenderer::DrawAxes(const SceneSnapshot* scene) {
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
  if (!m_fontLists) return;

  GLint viewport[4];
  GLdouble modelview[16], projection[16];
  glGetIntegerv(GL_VIEWPORT, viewport);
  // The 3D matrices are read before switching to the pixel projection, because the axis ends are
  // projected with them.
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
  static const double ends[3][3] = {{3, 0, 0}, {0, 3, 0}, {0, 0, 3}};
  static const char* const names[3] = {"x", "y", "z"};
  for (int i = 0; i < 3; ++i) {
    GLdouble wx, wy, wz;
    if (gluProject(ends[i][0], ends[i][1], ends[i][2], modelview, projection, viewport, &wx, &wy,
                   &wz) != GL_TRUE)
      continue;
    glRasterPos2i(static_cast<GLint>(wx), static_cast<GLint>(wy));
    DrawTextLine(names[i]);
  }
  char line[96];
  const C3DObject* model = scene ? scene->model.get() : nullptr;
  const C3DObject* cloud = scene ? scene->pointCloud.get() : nullptr;
  // The model's statistics go on the bottom pixel row and the cloud's 20 pixels above it.
  if (model) {
    std::snprintf(line, sizeof line, "Imported Model: %d triangles, %d vertices",
                  model->GetTriangleCount(), model->GetVertexCount());
    glRasterPos2i(0, 0);
    DrawTextLine(line);
  }
  if (cloud) {
    std::snprintf(line, sizeof line, "Point Cloud: %d vertices", cloud->GetVertexCount());
    glRasterPos2i(0, 20);
    DrawTextLine(line);
  }
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void SceneRenderer::DrawTextLine(const std::string& text) {
  // Lines are looked up by their exact text, so a label repeated from frame to frame reuses its
  // merged bitmap.
  auto it = std::find_if(m_texts.begin(), m_texts.end(),
                         [&](const TextBitmap& t) { return t.text == text; });
  if (it == m_texts.end()) {
    // A glyph drawn with the pen at p covers columns p - xorig .. and rows -yorig ..
    // of the raster position; the line's bitmap spans all of them.
    TextBitmap t;
    t.text = text;
    // First pass: the union of the glyph boxes in pen coordinates and the total advance; glyphs
    // without bits, e.g. a space, add only their advance.
    int left = 0, bottom = 0, right = 0, top = 0, pen = 0;
    bool any = false;
    for (unsigned char code : text) {
      if (code >= m_font->size()) continue;  // no list, so no bitmap and no advance
      const LabelGlyph& g = (*m_font)[code];
      if (g.width > 0 && g.height > 0 && !g.bits.empty()) {
        // E.g. pen 12, xorig -1 and yorig 1 put the glyph box at x 13 and up and y -1 and up, so
        // bottom becomes -1.
        const int x0 = pen - g.xorig, y0 = -g.yorig;
        left = any ? std::min(left, x0) : x0;
        bottom = any ? std::min(bottom, y0) : y0;
        right = any ? std::max(right, x0 + g.width) : x0 + g.width;
        top = any ? std::max(top, y0 + g.height) : y0 + g.height;
        any = true;
      }
      pen += g.advance;
    }
    t.advance = pen;
    if (any) {
      t.width = right - left;
      t.height = top - bottom;
      // The merged origin is the line's start, so drawing the bitmap at the raster position gives
      // the same pixels as drawing the glyphs one by one.
      t.xorig = -left;
      t.yorig = -bottom;
      const int rowBytes = (t.width + 7) / 8;
      t.bits.assign(static_cast<size_t>(rowBytes) * t.height, 0);
      pen = 0;
      for (unsigned char code : text) {
        if (code >= m_font->size()) continue;
        const LabelGlyph& g = (*m_font)[code];
        const int glyphRowBytes = (g.width + 7) / 8;
        // Second pass: copies set bits only from glyphs whose data covers width x height bytes'
        // worth of rows.
        if (g.width > 0 && g.height > 0 &&
            g.bits.size() >= static_cast<size_t>(glyphRowBytes) * g.height) {
          const int x0 = pen - g.xorig - left, y0 = -g.yorig - bottom;
          for (int r = 0; r < g.height; ++r)
            for (int c = 0; c < g.width; ++c)
              if ((g.bits[r * glyphRowBytes + c / 8] >> (7 - c % 8)) & 1) {
                const int x = x0 + c;
                t.bits[(y0 + r) * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
              }
        }
        pen += g.advance;
      }
    }
    // At most 8 lines are kept, oldest dropped first; e.g. two statistics lines, x, y, z, two
    // legend values and "distance" fit exactly.
    if (m_texts.size() >= 8) m_texts.erase(m_texts.begin());
    m_texts.push_back(std::move(t));
    it = m_texts.end() - 1;
  }
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // glBitmap also moves the raster position on by the line's advance, so consecutive calls
  // continue the line.
  glBitmap(it->width, it->height, static_cast<float>(it->xorig), static_cast<float>(it->yorig),
           static_cast<float>(it->advance), 0.0f, it->bits.empty() ? nullptr : it->bits.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

bool SceneRenderer::ReadBackCapture(CapturedFrame& out) {
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  const int x0 = viewport[0], y0 = viewport[1], w = viewport[2], h = viewport[3];
  // A collapsed viewport has no picture.
  if (w <= 0 || h <= 0 || !out.image.Create(w, h, 24, -1)) return false;
  uint8_t* bits = out.image.GetBits();
  const int stride = out.image.GetStride();
  // Read back row 0 is the bottom row of the viewport, which is where the image
  // keeps its row 0: no flip. The image's rows are blue-green-red padded to 4
  // bytes, which is what GL packs with alignment 4, so the rows go straight in.
  if (bits && out.image.GetBpp() == 24 && stride == (3 * w + 3) / 4 * 4) {
    // E.g. w = 5 gives 15 bytes a row, padded to 16; any other stride or bit depth takes the
    // per-pixel path below.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(x0, y0, w, h, GL_BGR_EXT, GL_UNSIGNED_BYTE, bits);
  } else {
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Fallback: tightly packed RGB, written pixel by pixel through SetPixelRGB with the same
    // bottom-up row order.
    glReadPixels(x0, y0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    const uint8_t* p = rgb.data();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x, p += 3) out.image.SetPixelRGB(x, y, p[0], p[1], p[2]);
  }
  // The matrices GL drew the frame with (in its own precision), so that the
  // camera and the pixels belong together.
  view3d::Mat4 modelview, projection;
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview.data());
  glGetDoublev(GL_PROJECTION_MATRIX, projection.data());
  // The viewport matrix is built from the same rectangle that was read, so image pixels and the
  // captured camera agree.
  out.camera = view3d::CaptureCamera(view3d::ViewportMatrix(x0, y0, w, h), projection, modelview);
  return true;
}

void SceneRenderer::AbandonFrame() {
  // An exception between glBegin and glEnd leaves the primitive open: close it
  // first (outside one this is a harmless error), then the list being recorded.
  glEnd();
  m_cache.AbandonRecording();
  // Drains up to 32 queued errors, including any raised by the stray glEnd, so later glGetError
  // checks start clean.
  for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
  }
  // Matrices left pushed by DrawLegend or DrawAxes are popped, bringing each stack back to depth
  // 1.
  PopToBottom(GL_PROJECTION, GL_PROJECTION_STACK_DEPTH);
  PopToBottom(GL_MODELVIEW, GL_MODELVIEW_STACK_DEPTH);
  glDisable(GL_TEXTURE_2D);
  if (m_drawing) {
    // Records the id and revision; HasFailed then skips this object until Render drops the key.
    m_failed.push_back({m_drawing->GetObjectId(), m_drawing->GetRevision()});
    m_drawing = nullptr;
  }
}

void SceneRenderer::Release() {
  if (m_hooks) m_hooks->Release();
  m_cache.Release();
  // Deletes the font lists as one range of font-size names starting at kFontListBase, the same
  // range BuildLabelFontLists compiled.
  if (m_fontLists && m_font) glDeleteLists(kFontListBase, static_cast<GLsizei>(m_font->size()));
  m_fontLists = false;
}

// Draws a unit cube centred on the origin: translucent red faces first, then opaque blue edges.
void DrawTestCube() {
  static const double v[8][3] = {{-0.5, -0.5, -0.5}, {0.5, -0.5, -0.5}, {0.5, 0.5, -0.5},
                                 {-0.5, 0.5, -0.5},  {-0.5, -0.5, 0.5}, {0.5, -0.5, 0.5},
                                 {0.5, 0.5, 0.5},    {-0.5, 0.5, 0.5}};
  // Counter-clockwise seen from outside, so culling keeps the faces towards the eye.
  static const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                  {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
  static const int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                   {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  glColor4d(1.0, 0.0, 0.0, 0.3);
  glBegin(GL_QUADS);
  for (const auto& f : faces)
    for (int k : f) glVertex3dv(v[k]);
  glEnd();
  glColor4d(0.0, 0.0, 1.0, 1.0);
  glBegin(GL_LINES);
  for (const auto& e : edges) {
    glVertex3dv(v[e[0]]);
    glVertex3dv(v[e[1]]);
  }
  glEnd();
}

}  // namespace lumora
