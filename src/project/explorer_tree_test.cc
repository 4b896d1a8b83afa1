/*
 * Checks the explorer tree built from in-memory documents, and the selection helpers against a
 * table of records. One test writes a real BMP into a scratch folder so that a loaded image
 * carries a full path.
 */
#include "project/explorer_tree.h"

#include <gtest/gtest.h>

#include "project/project_document.h"
#include "project/project_test_util.h"

namespace lumora {

namespace {

using namespace project_test;

// Collects one level's texts in order, so a whole level is compared in one expectation.
std::vector<std::string> Texts(const std::vector<ExplorerNode>& nodes) {
  std::vector<std::string> texts;
  for (const ExplorerNode& node : nodes) texts.push_back(node.text);
  return texts;
}

TEST(ExplorerTreeTest, NoDocumentGivesAnEmptyTree) {
  ExplorerTree tree = BuildExplorerTree(nullptr);
  EXPECT_TRUE(tree.roots.empty());
  EXPECT_TRUE(tree.records.empty());
}

TEST(ExplorerTreeTest, NewProjectShowsTheTwoGroupsAndTheCameraEntry) {
  CLumoraDoc doc;
  doc.SetTitle("Untitled Project");
  ExplorerTree tree = BuildExplorerTree(&doc);
  ASSERT_EQ(tree.roots.size(), 1u);
  const ExplorerNode& root = tree.roots[0];
  EXPECT_EQ(root.text, "Untitled Project");
  EXPECT_EQ(root.record, -1);
  EXPECT_EQ(Texts(root.children), (std::vector<std::string>{"Images", "GL Views"}));
  EXPECT_TRUE(root.expanded && root.children[0].expanded && root.children[1].expanded);
  EXPECT_TRUE(root.children[0].children.empty());
  ASSERT_EQ(root.children[1].children.size(), 1u);
  const ExplorerNode& cameras = root.children[1].children[0];
  EXPECT_EQ(cameras.text, "All Cameras");
  ASSERT_EQ(tree.records.size(), 1u);
  // The camera record holds an empty name and index 0, the same index as a first image, so only
  // its kind tells the two apart.
  EXPECT_EQ(tree.records[cameras.record], (ExplorerItem{"", 0, ExplorerItemKind::CameraView}));
}

TEST(ExplorerTreeTest, ImagesShowTheirFileNameOrTheirOwnName) {
  ScratchFolder dir("explorer");
  ASSERT_TRUE(MakeImage(4, 3, 1)->Save(dir / "first.bmp", ImageFormatCode::Bmp));
  CLumoraDoc doc;
  doc.SetTitle("p.opj");
  ASSERT_TRUE(doc.LoadImageWithCompanions(dir / "first.bmp"));
  auto capture = MakeImage(4, 3, 2);
  capture->SetPath("Capture 7");
  doc.AddCapturedImage(std::move(capture), MakeCamera(1));
  // A path written on the system projects came from splits at its backslashes.
  doc.AddCapturedImage(MakeImage(4, 3, 3), MakeCamera(1));
  // Only the last separator cuts the text, so the entry keeps both dots of "shot.old.jpg" while
  // the record keeps the whole stored path.
  doc.SetImagePath(2, "D:\\data\\shot.old.jpg");

  ExplorerTree tree = BuildExplorerTree(&doc);
  const ExplorerNode& images = tree.roots.at(0).children.at(0);
  EXPECT_EQ(Texts(images.children),
            (std::vector<std::string>{"first.bmp", "Capture 7", "shot.old.jpg"}));
  const std::vector<ExplorerItem> expected = {
      {dir / "first.bmp", 0, ExplorerItemKind::Image},
      {"Capture 7", 1, ExplorerItemKind::Image},
      {"D:\\data\\shot.old.jpg", 2, ExplorerItemKind::Image},
  };
  // Each entry is looked up through its own record index, so this also proves that the nodes point
  // at the right records.
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(tree.records.at(images.children[i].record), expected[i]);
}

TEST(ExplorerTreeTest, DoubleClickAndRemoveFollowTheRecord) {
  const ExplorerItem image{"a.bmp", 3, ExplorerItemKind::Image};
  const ExplorerItem firstImage{"b.bmp", 0, ExplorerItemKind::Image};
  const ExplorerItem cameras{"", 0, ExplorerItemKind::CameraView};
  struct Case {
    bool attached;
    const ExplorerItem* selected;
    ExplorerAction action;
    int removes;
  };
  // With no document attached a double-click does nothing, yet removal still reports index 3,
  // because ImageToRemove reads only the record.
  const Case cases[] = {
      {true, &image, ExplorerAction::OpenImageView, 3},
      {true, &firstImage, ExplorerAction::OpenImageView, 0},
      {true, &cameras, ExplorerAction::ShowCameraView, -1},  // never image 0
      {true, nullptr, ExplorerAction::None, -1},
      {false, &image, ExplorerAction::None, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DoubleClickAction(c.attached, c.selected), c.action);
    EXPECT_EQ(ImageToRemove(c.selected), c.removes);
  }
}

}  // namespace

}  // namespace lumora
