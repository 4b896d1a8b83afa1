// A series written by `lumora render` opens as a project in the window: every
// image with its camera, the cameras around the model in the 3D view.
#include <cmath>
#include <fstream>
#include <sstream>

#include "app/shell_test_fixture.h"
#include "cli/cli.h"
#include "scene/distance_cloud.h"
#include "scene/primitives.h"

namespace lumora::test {
namespace {

using BatchSeriesTest = ShellTest;

TEST_F(BatchSeriesTest, RenderedSeriesOpensAsAProject) {
  const std::string prefix = dir_ / "torus";
  std::ostringstream out, err;
  ASSERT_EQ(cli::RunBatch({"render", "torus", "--out", prefix, "--views", "8", "--elevation", "40",
                           "--size", "320x240"},
                          out, err, false),
            0)
      << err.str();
  // The program started with the project on its command line.
  app_.reset();
  app_ = std::make_unique<CLumoraApp>();
  app_->InitInstance({QStringLiteral("-x"), QString::fromStdString(prefix + ".opj")});
  frame_ = app_->MainFrame();
  ASSERT_NE(Doc(), nullptr);
  ASSERT_EQ(Doc()->GetImageCount(), 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_NE(Doc()->GetCamera(i), nullptr) << i;
    EXPECT_EQ(Doc()->GetImage(i)->GetWidth(), 320);
  }
  const std::vector<std::string> lines = ExplorerLines();
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(lines[0], "torus.opj");
  EXPECT_EQ(lines[2], "    torus_0.png");
  EXPECT_EQ(lines[9], "    torus_7.png");

  // The model is not part of a project: put the torus back and look at the
  // eight cameras around it from further away.
  frame_->OnCommand(kFirstPrimitiveCommand + 1);
  CLumoraView* view = OpenCameraView();
  ASSERT_NE(view, nullptr);
  frame_->OnCommand(cmd::kShowCameras);
  view->Rotate(0.0, 0.5);
  view->Translate(0, 0, -14);
  DoubleClickExplorer({Doc()->GetImagePath(2).Text(), 2, ExplorerItemKind::Image});
  frame_->OnCommand(cmd::kTile);
  view->Invalidate();
  WaitUntilIdle(*view);
  EXPECT_FALSE(SaveScreenshot(frame_, QStringLiteral("07-rendered-series")).isEmpty());
}

// Compute Difference leaves the cloud coloured by distance, with its scale at the
// right edge of the camera view.
TEST_F(BatchSeriesTest, DifferenceShowsAHeatMap) {
  frame_->OnCommand(cmd::kNewProject);
  frame_->OnCommand(kFirstPrimitiveCommand + 1);  // Torus
  // Points on a wobbly torus: off the surface by up to 0.3 on either side.
  std::ofstream cloud(dir_ / "scan.xyz");
  for (int i = 0; i < 120; ++i)
    for (int j = 0; j < 40; ++j) {
      const double u = 2 * M_PI * i / 120, v = 2 * M_PI * j / 40;
      const double r = 1.0 + 0.3 * std::sin(3 * u) * std::cos(2 * v);
      cloud << (2 + r * std::cos(v)) * std::cos(u) << " " << r * std::sin(v) << " "
            << (2 + r * std::cos(v)) * std::sin(u) << "\n";
    }
  cloud.close();
  Doc()->OnImportPointCloud(dir_ / "scan.xyz");
  script_.Answer(ClickButton(QStringLiteral("OK")));  // the average distance
  TriggerMenu({"&Model", "Compute &Difference"});
  const auto* heat = dynamic_cast<const CDistanceCloud*>(Doc()->GetPointCloud());
  ASSERT_NE(heat, nullptr);
  EXPECT_NEAR(heat->ScaleHigh(), 0.3, 0.02);
  CLumoraView* view = OpenCameraView();
  ASSERT_NE(view, nullptr);
  view->Rotate(0.0, 0.6);
  view->Invalidate();
  WaitUntilIdle(*view);
  EXPECT_FALSE(SaveScreenshot(frame_, QStringLiteral("08-distance-heat-map")).isEmpty());
}

}  // namespace
}  // namespace lumora::test
