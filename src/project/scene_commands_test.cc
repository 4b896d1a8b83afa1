#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "base/messages.h"
#include "project/project_test_util.h"
#include "scene/distance_cloud.h"
#include "scene/scene_object.h"
#include "testing/allocation_limit.h"

namespace lumora {

namespace {

using namespace project_test;

TEST(SceneCommandsTest, PrimitiveCommandsReplaceTheModel) {
  CLumoraDoc doc;
  FakeView view(doc);
  for (int id : {33000, 33005, 33255, 0, -1}) doc.OnPrimitive(id);
  EXPECT_EQ(doc.GetModel(), nullptr);
  EXPECT_EQ(view.updates, 0);
  const char* names[] = {"C3DCube", "C3DTorus", "CCylinder", "CHyperbolicPatch"};
  for (int row = 0; row < 4; ++row) {
    doc.OnPrimitive(33001 + row);
    ASSERT_NE(doc.GetModel(), nullptr);
    EXPECT_STREQ(doc.GetModel()->GetRuntimeClass()->className, names[row]);
  }
  doc.OnPrimitive(33002);
  doc.OnPrimitive(33001);
  doc.OnPrimitive(33001);  // a second cube replaces the first
  EXPECT_STREQ(doc.GetModel()->GetRuntimeClass()->className, "C3DCube");
  EXPECT_EQ(view.updates, 7);
  doc.DeleteContents();
  EXPECT_EQ(doc.GetModel(), nullptr);
}

TEST(SceneCommandsTest, DifferenceNeedsModelAndCloud) {
  CLumoraDoc doc;
  RecordingMessageSink messages;
  doc.OnComputeDifference();
  doc.OnPrimitive(33001);
  doc.OnComputeDifference();
  ASSERT_EQ(messages.texts.size(), 2u);
  EXPECT_EQ(messages.texts[0],
            "Please load both original model and point cloud before commencing a comparison.");
  EXPECT_EQ(messages.texts[1], messages.texts[0]);
}

// Meshes and clouds of other tools come in through the same commands.
TEST(SceneCommandsTest, ImportsPlyObjAndXyz) {
  ScratchFolder dir("commands_formats");
  // A tetrahedron as ASCII PLY and as OBJ, a cloud of two points as XYZ.
  std::ofstream(dir / "tet.ply") << "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\n"
                                    "property float y\nproperty float z\nelement face 4\n"
                                    "property list uchar int vertex_indices\nend_header\n"
                                    "0 0 0\n1 0 0\n0 1 0\n0 0 1\n"
                                    "3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";
  std::ofstream(dir / "tet.obj") << "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n"
                                    "f 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";
  std::ofstream(dir / "cloud.xyz") << "0 0 -1\n2 0 0 # a comment\n";
  std::ofstream(dir / "broken.ply") << "ply\nformat ascii 1.0\n";
  CLumoraDoc doc;
  RecordingMessageSink messages;
  for (const char* name : {"tet.ply", "tet.obj"}) {
    doc.OnImportModel(dir / name);
    ASSERT_NE(doc.GetModel(), nullptr) << name;
    EXPECT_EQ(doc.GetModel()->GetVertexCount(), 4) << name;
    EXPECT_EQ(doc.GetModel()->GetTriangleCount(), 4) << name;
  }
  doc.OnImportPointCloud(dir / "cloud.xyz");
  ASSERT_NE(doc.GetPointCloud(), nullptr);
  EXPECT_EQ(doc.GetPointCloud()->GetVertexCount(), 2);
  // (0, 0, -1) is 1 below the face z = 0; (2, 0, 0) is 1 beyond the vertex (1, 0, 0).
  doc.OnComputeDifference();
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], "Average distance to the surface is 1.000000\n");
  doc.OnImportModel(dir / "broken.ply");
  ASSERT_NE(doc.GetModel(), nullptr);
  EXPECT_EQ(doc.GetModel()->GetVertexCount(), 0);
  ASSERT_EQ(messages.texts.size(), 2u);
  EXPECT_NE(messages.texts[1].find("Cannot import the model"), std::string::npos);
  EXPECT_NE(messages.texts[1].find("broken.ply"), std::string::npos);
}

// After Compute Difference the cloud carries each point's distance as a colour:
// signed for the closed cube, blue inside, white on the surface, red outside.
TEST(SceneCommandsTest, CloudColouredByDistance) {
  ScratchFolder dir("heat");
  std::ofstream(dir / "cloud.xyz") << "2 0 0\n0 0 0\n0 1 0\n";
  CLumoraDoc doc;
  FakeView view(doc);
  EXPECT_FALSE(doc.ColourCloudByDistance());  // nothing to compare
  doc.OnPrimitive(33001);                     // the default cube, edge 2
  doc.OnImportPointCloud(dir / "cloud.xyz");
  doc.SetModifiedFlag(false);
  const int updates = view.updates;
  ASSERT_TRUE(doc.ColourCloudByDistance());
  EXPECT_EQ(view.updates, updates + 1);
  EXPECT_FALSE(doc.IsModified());
  const auto* heat = dynamic_cast<const CDistanceCloud*>(doc.GetPointCloud());
  ASSERT_NE(heat, nullptr);
  EXPECT_EQ(heat->GetVertexCount(), 3);
  EXPECT_TRUE(heat->IsSigned());
  EXPECT_EQ(heat->Distances(), (std::vector<double>{1, -1, 0}));
  EXPECT_EQ(heat->ScaleLow(), -1);
  EXPECT_EQ(heat->ScaleHigh(), 1);
  using Rgb = std::array<unsigned char, 3>;
  EXPECT_EQ(heat->ColourOf(1), (Rgb{255, 0, 0}));
  EXPECT_EQ(heat->ColourOf(0), (Rgb{255, 255, 255}));
  EXPECT_EQ(heat->ColourOf(-1), (Rgb{0, 51, 255}));
  // The difference of the coloured cloud is the difference of the points.
  RecordingMessageSink messages;
  doc.OnComputeDifference();
  EXPECT_EQ(messages.texts,
            std::vector<std::string>{"Average distance to the surface is 0.666667\n"});
}

// Commands that run out of memory end without an exception: a primitive that
// cannot be built leaves the slot empty, a difference without room for its
// distances shows no result.
TEST(SceneCommandsTest, CommandsWithoutMemoryEndQuietly) {
  ScratchFolder dir("commands_memory");
  {
    std::ofstream cloud(dir / "cloud.lys");
    cloud << "20000 0\n";
    for (int i = 0; i < 20000; ++i) cloud << i % 7 << " " << i % 5 << " " << i % 3 << "\n";
  }
  CLumoraDoc doc;
  RecordingMessageSink messages;
  doc.OnPrimitive(33001);
  doc.OnImportPointCloud(dir / "cloud.lys");
  ASSERT_EQ(doc.GetPointCloud()->GetVertexCount(), 20000);
  test::SetAllocationLimit(4096);  // 20000 distances take 160 KB, a torus 200 KB
  doc.OnComputeDifference();
  doc.OnPrimitive(33002);
  test::SetAllocationLimit(0);
  EXPECT_TRUE(messages.texts.empty());
  EXPECT_EQ(doc.GetModel(), nullptr);
  doc.OnPrimitive(33001);
  doc.OnComputeDifference();
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0].rfind("Average distance to the surface is ", 0), 0u);
}

TEST(SceneCommandsTest, ImportsFillTheirSlots) {
  ScratchFolder dir("imports");
  {
    std::ofstream cloud(dir / "cloud.lys");
    cloud << "1 0\n2 0 0\n";
  }
  CLumoraDoc doc;
  FakeView view(doc);
  RecordingMessageSink messages;
  doc.OnPrimitive(33001);  // the default cube, edge 2
  doc.OnImportModel(dir / "missing.lys");
  EXPECT_STREQ(doc.GetModel()->GetRuntimeClass()->className, "C3DCube");  // unchanged
  doc.OnImportPointCloud(dir / "cloud.lys");
  ASSERT_NE(doc.GetPointCloud(), nullptr);
  EXPECT_EQ(doc.GetPointCloud()->GetVertexCount(), 1);
  doc.OnComputeDifference();
  EXPECT_EQ(messages.texts,
            std::vector<std::string>{"Average distance to the surface is 1.000000\n"});
  EXPECT_EQ(view.updates, 2);

  // A surface of revolution whose file is gone leaves an empty object of its class.
  doc.OnImportSurfaceOfRevolution(dir / "missing.b");
  ASSERT_NE(doc.GetModel(), nullptr);
  EXPECT_STREQ(doc.GetModel()->GetRuntimeClass()->className, "CRevSurface");
  EXPECT_EQ(doc.GetModel()->GetVertexCount(), 0);
  EXPECT_EQ(view.updates, 2);
  doc.OnImportModel(dir / "cloud.lys");
  EXPECT_STREQ(doc.GetModel()->GetRuntimeClass()->className, "C3DModel");
  EXPECT_EQ(doc.GetModel()->GetVertexCount(), 1);
  EXPECT_EQ(view.updates, 3);
}

}  // namespace

}  // namespace lumora
