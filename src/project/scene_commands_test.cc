#include <gtest/gtest.h>

#include "base/messages.h"
#include "project/project_test_util.h"
#include "scene/scene_object.h"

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
  C3DObject* torus = nullptr;
  doc.OnPrimitive(33002);
  torus = doc.GetModel();
  doc.OnPrimitive(33001);
  doc.OnPrimitive(33001);  // a second cube replaces the first
  EXPECT_NE(doc.GetModel(), torus);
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

}  // namespace
