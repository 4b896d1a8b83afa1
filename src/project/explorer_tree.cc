/*
 * Turns a project document into the explorer's tree and maps a selected record to what a
 * double-click or "Remove Image" does. BuildExplorerTree fills a flat records list and nodes that
 * point into it by index, so a node's record number is only valid for the tree it came from; the
 * two other functions read the record alone.
 */
#include "project/explorer_tree.h"

#include "images/image_file.h"
#include "project/file_path.h"
#include "project/project_document.h"

namespace lumora {

ExplorerTree BuildExplorerTree(const CLumoraDoc* doc) {
  ExplorerTree tree;
  if (!doc) return tree;
  ExplorerNode root{doc->GetTitle(), -1, true, {}};
  ExplorerNode images{"Images", -1, true, {}};
  for (int i = 0; i < doc->GetImageCount(); ++i) {
    std::string name = doc->GetImagePath(i).Text();
    // An empty stored path falls back to the image's own path text, such as "Capture 7"; with no
    // image the name stays empty.
    if (name.empty()) {
      const CImageFile* image = doc->GetImage(i);
      name = image ? image->GetPath() : std::string();
    }
    tree.records.push_back({name, i, ExplorerItemKind::Image});
    images.children.push_back(
        {FilePath(name).GetFileName(), static_cast<int>(tree.records.size()) - 1, false, {}});
  }
  ExplorerNode views{"GL Views", -1, true, {}};
  // Pushed after every image, so this record's index equals the image count.
  tree.records.push_back({std::string(), 0, ExplorerItemKind::CameraView});
  views.children.push_back({"All Cameras", static_cast<int>(tree.records.size()) - 1, false, {}});
  root.children.push_back(std::move(images));
  root.children.push_back(std::move(views));
  tree.roots.push_back(std::move(root));
  return tree;
}

ExplorerAction DoubleClickAction(bool documentAttached, const ExplorerItem* selected) {
  if (!documentAttached || !selected) return ExplorerAction::None;
  return selected->kind == ExplorerItemKind::Image ? ExplorerAction::OpenImageView
                                                   : ExplorerAction::ShowCameraView;
}

int ImageToRemove(const ExplorerItem* selected) {
  if (!selected || selected->kind != ExplorerItemKind::Image) return -1;
  return selected->index;
}

}  // namespace lumora
