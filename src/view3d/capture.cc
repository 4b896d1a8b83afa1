// Capturing the camera view as a project image with its exact 3 x 4 camera.

#include <GL/gl.h>

#include <QOpenGLContext>
#include <QWindow>
#include <cstdio>
#include <vector>

#include "images/image_file.h"
#include "numerics/camera_matrix.h"
#include "project/project_document.h"
#include "scene/model.h"
#include "view3d/camera_view.h"

namespace lumora {

namespace {

// Names the captures of the whole process; never reset, so a new project goes on
// counting. UI thread only.
int g_captureCounter = 1;

}  // namespace

int CLumoraView::NextCaptureNumber() { return g_captureCounter; }

void CLumoraView::CaptureCurrent() {
  // One capture at a time: repeated requests while one is in flight are dropped.
  if (!IsThreadRunning() || m_captureRequested || m_pCaptureImage) return;
  char name[32];
  std::snprintf(name, sizeof name, "Capture %d", g_captureCounter);
  auto image = std::make_unique<CImageFile>();
  ImageFormatCode format = ImageFormatCode::Jpeg;  // when the project is saved
  if (!image->CreateImpl(name, format)) return;
  image->SetPath(name);  // the capture's name until it is saved
  m_pCaptureImage = std::move(image);
  m_captureCamera.SetSize(3, 4, 0.0);
  m_captureRequested = true;  // published after the image and matrix are in place
  PostThreadMessage(WM_GLTHREAD_RENDER);
  ++g_captureCounter;
}

void CLumoraView::RenderFrame() {
  std::lock_guard lock(m_lock);
  if (!m_context) return;
  // Only a request made before this frame began is served by it: a frame already
  // under way may show the scene as it was before the request.
  const bool capture = m_captureRequested;
  DeletePendingTextures();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixd(m_modelview.data());
  RenderScene();
  glFlush();
  // Read the back buffer before the swap: its content after a swap is undefined.
  if (capture && m_pCaptureImage) ReadBackCapture();
  m_context->swapBuffers(m_surface);
}

void CLumoraView::ReadBackCapture() {
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  const int x0 = viewport[0], y0 = viewport[1], w = viewport[2], h = viewport[3];
  // A collapsed viewport has no picture: the capture is handed back empty and dropped.
  if (w > 0 && h > 0 && m_pCaptureImage->Create(w, h, 24, -1)) {
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x0, y0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    // Row 0 read back is the bottom row of the viewport, which is where the image
    // keeps its row 0: no flip.
    const uint8_t* p = rgb.data();
    uint8_t* bits = m_pCaptureImage->GetBits();
    const int stride = m_pCaptureImage->GetStride();
    if (bits && m_pCaptureImage->GetBpp() == 24 && stride >= 3 * w) {
      // The same bytes SetPixelRGB would write (blue, green, red), a row at a time.
      for (int y = 0; y < h; ++y) {
        uint8_t* out = bits + static_cast<size_t>(y) * stride;
        for (int x = 0; x < w; ++x, p += 3, out += 3) {
          out[0] = p[2];
          out[1] = p[1];
          out[2] = p[0];
        }
      }
    } else {
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, p += 3) m_pCaptureImage->SetPixelRGB(x, y, p[0], p[1], p[2]);
    }

    view3d::Mat4 modelview, projection;
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview.data());
    glGetDoublev(GL_PROJECTION_MATRIX, projection.data());
    const view3d::Mat34 camera =
        view3d::CaptureCamera(view3d::ViewportMatrix(x0, y0, w, h), projection, modelview);
    m_captureCamera.SetSize(3, 4);
    for (int i = 0; i < 12; ++i) m_captureCamera.data[i] = camera[i];
  }
  m_captureRequested = false;
  PostToView([this] { OnCaptureDone(); });
}

void CLumoraView::OnCaptureDone() {
  std::unique_ptr<CImageFile> image = std::move(m_pCaptureImage);
  if (!image || !image->IsValid()) return;
  if (m_pDocument) m_pDocument->AddCapturedImage(std::move(image), CCameraMatrix(m_captureCamera));
}

}  // namespace lumora
