// Capturing the camera view as a project image with its exact 3 x 4 camera.

#include <cstdio>

#include "images/image_file.h"
#include "numerics/camera_matrix.h"
#include "project/project_document.h"
#include "view3d/camera_view.h"
#include "view3d/scene_renderer.h"

namespace lumora {

namespace {

// Names the captures of the whole process; never reset, so a new project goes on
// counting. UI thread only.
int g_captureCounter = 1;

// Tells the requests of all views apart; 0 means none.
uint64_t g_captureSerial = 0;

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
  m_captureRequested = true;
  m_captureSerial = ++g_captureSerial;
  // The request travels in the frame inputs this publishes; the first frame that
  // takes them reads itself back.
  PostThreadMessage(WM_GLTHREAD_RENDER);
  ++g_captureCounter;
}

void CLumoraView::OnFrameCaptured(uint64_t serial, std::shared_ptr<CapturedFrame> frame) {
  if (!m_captureRequested || serial != m_captureSerial) return;
  m_captureRequested = false;
  // The pixels move into the named image; a frame that could not be read back
  // leaves it empty, and an empty capture is dropped.
  if (frame && m_pCaptureImage && m_pCaptureImage->GetImpl() && frame->image.GetImpl()) {
    m_pCaptureImage->GetImpl()->AdoptPixels(*frame->image.GetImpl());
    m_captureCamera.SetSize(3, 4);
    for (int i = 0; i < 12; ++i) m_captureCamera.data[i] = frame->camera[i];
  }
  OnCaptureDone();
}

void CLumoraView::OnCaptureDone() {
  std::unique_ptr<CImageFile> image = std::move(m_pCaptureImage);
  if (!image || !image->IsValid()) return;
  if (m_pDocument) m_pDocument->AddCapturedImage(std::move(image), CCameraMatrix(m_captureCamera));
}

}  // namespace lumora
