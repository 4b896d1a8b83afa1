// Everything a user can do to the 3D view while its rendering thread draws:
// imports, images added and removed, viewpoints, toggles, navigation and
// captures, with frames requested throughout. Run in the test command's
// ThreadSanitizer build as well, where a data race fails it.

#include <QDir>
#include <QTemporaryDir>
#include <fstream>
#include <string>

#include "base/messages.h"
#include "view3d/camera_view_fixture.h"

namespace lumora {

namespace {

class ViewStressTest : public CameraViewFixture {};

TEST_F(ViewStressTest, EverythingAtOnceWhileFramesAreDrawn) {
  RecordingMessageSink messages;  // import failures would show message boxes
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto file = [&](const char* name) { return QDir(dir.path()).filePath(name).toStdString(); };
  std::ofstream(file("tetra.lys"))
      << "4 4\n0 0 0  1 0 0  0 1 0  0 0 1\n0 2 1  0 1 3  0 3 2  1 2 3\n";
  std::ofstream(file("cloud.lys")) << "3 0\n0.25 0.25 0.25  2 0 0  0 -1 0.5\n";
  std::ofstream(file("tube.obj"))
      << "g curve\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\ncstype bspline\ndeg 3\n"
         "curv 0 4 1 2 3 4 \\\n 1 2 3\nparm u 0 1 2 3 4 5 6 7 8 9 10\nend\n";
  const std::string picture = file("plain.bmp");
  {
    CImageFile image;
    ASSERT_TRUE(image.Create(8, 6, 24));
    ASSERT_TRUE(image.Save(picture, ImageFormatCode::Bmp));
  }

  int expectedImages = 0;
  for (int i = 0; i < 24; ++i) {
    switch (i % 6) {
      case 0:
        doc->OnImportModel(file("tetra.lys"));
        break;
      case 1:
        doc->OnImportPointCloud(file("cloud.lys"));
        break;
      case 2:
        doc->OnImportTubularSurface(file("tube.obj"));
        break;
      case 3:
        doc->OnPrimitive(33001 + (i / 6) % 4);
        break;
      case 4:
        ASSERT_TRUE(doc->LoadImageWithCompanions(picture));
        ++expectedImages;
        doc->RefreshViews();
        break;
      default:
        if (doc->GetImageCount() > 0) {
          doc->RemoveImage(0);
          --expectedImages;
        }
        break;
    }
    for (int k = 0; k < 2; ++k) view->PostThreadMessage(WM_GLTHREAD_RENDER);
    view->Rotate(0.07, -0.03);
    view->OnMouseWheel(i % 2 ? 120 : -120);
    view->OnKeyDown(i % 3 ? Qt::Key_Left : Qt::Key_Up, Qt::NoModifier);
    if (i % 4 == 0) view->OnKeyDown(Qt::Key_W, Qt::NoModifier);  // wireframe
    if (i % 5 == 0) view->OnKeyDown(Qt::Key_F, Qt::NoModifier);  // back faces
    if (i % 7 == 0) view->OnCommand(ID_SHOW_CAMERAS);
    if (i % 11 == 0) view->OnCommand(ID_ISOMETRIC);
    if (i % 3 == 0 && Capture() >= 0) ++expectedImages;
    if (doc->GetImageCount() > 0) view->OnCommand(ID_VIEWPOINT_FIRST + doc->GetImageCount() - 1);
  }
  ASSERT_TRUE(WaitUntilIdle(*view));
  EXPECT_EQ(doc->GetImageCount(), expectedImages);
  doc->DeleteContents();
  doc->RefreshViews();
  for (int k = 0; k < 3; ++k) view->PostThreadMessage(WM_GLTHREAD_RENDER);
  ASSERT_TRUE(WaitUntilIdle(*view));
  EXPECT_EQ(view->GetCameraGlyphCount(), 0);
}

}  // namespace

}  // namespace lumora
