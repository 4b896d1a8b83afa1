#pragma once

#include <string>
#include <vector>

namespace lumora {

class CLumoraDoc;

// What a selectable entry of the project explorer stands for.
enum class ExplorerItemKind { Image = 0, CameraView = 1 };

// The record behind a selectable explorer entry.
struct ExplorerItem {
  std::string name;  // the image's file path, or its own name when it has no path
  int index = 0;     // the image's index in the project; 0 for the camera entry
  ExplorerItemKind kind = ExplorerItemKind::Image;
  friend bool operator==(const ExplorerItem&, const ExplorerItem&) = default;
};

// One node of the explorer's tree.
struct ExplorerNode {
  std::string text;
  int record = -1;  // index into ExplorerTree::records, -1 for a node without one
  bool expanded = false;
  std::vector<ExplorerNode> children;
};

struct ExplorerTree {
  std::vector<ExplorerNode> roots;  // empty without a document, otherwise one root
  std::vector<ExplorerItem> records;
};

// The explorer's tree, rebuilt from scratch after every change: nothing without
// a document; otherwise the project's title with "Images" (one entry per image in
// project order, showing the last part of its path or its own name) and
// "GL Views" holding "All Cameras", all three expanded.
ExplorerTree BuildExplorerTree(const CLumoraDoc* doc);

// What a double-click on the selected entry does.
enum class ExplorerAction { None, OpenImageView, ShowCameraView };
ExplorerAction DoubleClickAction(bool documentAttached, const ExplorerItem* selected);

// The image "Remove Image" removes for the selected entry, or -1 when it removes
// nothing: no selection, or the camera entry, whose record carries index 0 but
// must never remove image 0.
int ImageToRemove(const ExplorerItem* selected);

}  // namespace lumora
