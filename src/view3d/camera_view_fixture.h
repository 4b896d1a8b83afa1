#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "images/image_file.h"
#include "numerics/camera_matrix.h"
#include "project/project_document.h"
#include "view3d/camera_view.h"
#include "view3d/view_test_support.h"

namespace lumora {

// A project document with a camera view on it, shown at 640 x 480 and idle.
class CameraViewFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApplication();
    doc = std::make_unique<CLumoraDoc>();
    OpenView();
  }
  // Closes the view (if any) and opens a new one on the same document.
  void OpenView() {
    view.reset();
    view = std::make_unique<CLumoraView>();
    view->SetDocument(doc.get());
    view->resize(640, 480);
    view->show();
    ASSERT_TRUE(PumpUntil([&] { return view->HasContext(); }));
    ASSERT_TRUE(WaitUntilIdle(*view));
    ASSERT_EQ(view->GetViewportWidth(), 640);
    ASSERT_EQ(view->GetViewportHeight(), 480);
  }
  void TearDown() override {
    view.reset();
    doc.reset();
  }

  // Captures the current view; the new image's index, or -1.
  int Capture() {
    const int before = doc->GetImageCount();
    view->CaptureCurrent();
    if (!PumpUntil([&] { return !view->IsCapturePending(); })) return -1;
    return doc->GetImageCount() == before + 1 ? before : -1;
  }

  // Pixel of a capture, counting rows from the top of the picture.
  static void TopDownPixel(const CImageFile& image, int x, int rowFromTop, uint8_t rgb[3]) {
    image.GetPixelRGB(x, image.GetHeight() - 1 - rowFromTop, rgb[0], rgb[1], rgb[2]);
  }
  static bool IsWhite(const uint8_t rgb[3]) {
    return rgb[0] == 255 && rgb[1] == 255 && rgb[2] == 255;
  }

  std::unique_ptr<CLumoraDoc> doc;
  std::unique_ptr<CLumoraView> view;
};

}  // namespace lumora
