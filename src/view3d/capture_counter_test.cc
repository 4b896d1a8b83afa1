// Runs alone in its program: the capture counter is process-wide.
#include "view3d/camera_view_fixture.h"

namespace lumora {

namespace {

using CaptureCounterTest = CameraViewFixture;

TEST_F(CaptureCounterTest, CapturesAreNumberedAcrossProjects) {
  // The name travels as the image's own path text until the image is saved.
  ASSERT_EQ(CLumoraView::NextCaptureNumber(), 1);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Capture(), i);
  EXPECT_EQ(CLumoraView::NextCaptureNumber(), 4);
  EXPECT_EQ(doc->GetImage(0)->GetPath(), "Capture 1");
  EXPECT_EQ(doc->GetImage(1)->GetPath(), "Capture 2");
  EXPECT_EQ(doc->GetImage(2)->GetPath(), "Capture 3");

  // Another project goes on counting.
  doc->OnCloseDocument();
  doc->OnNewDocument();
  ASSERT_EQ(Capture(), 0);
  EXPECT_EQ(CLumoraView::NextCaptureNumber(), 5);
  EXPECT_EQ(doc->GetImage(0)->GetPath(), "Capture 4");
}

}  // namespace

}  // namespace lumora
