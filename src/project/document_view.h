#pragma once

namespace lumora {

class CImageFile;
class CLumoraDoc;

// A window that shows part of the project. Views register with the document
// (CLumoraDoc::AddView) and are told to update after every change of the image
// list; the document never owns them.
class DocumentView {
 public:
  virtual ~DocumentView() = default;

  // The document changed (no hint): redraw, rebuild menus, re-read the lists.
  virtual void OnUpdate() = 0;

  // The image an image view shows, or null for views that show no single image.
  virtual const CImageFile* GetShownImage() const { return nullptr; }

  // The image shown here is about to be deleted: close this view's frame. The
  // view may unregister itself from the document inside this call.
  virtual void CloseFrame() {}
};

// The project explorer: refreshed after the other views, and detached when the
// project closes.
class ExplorerView {
 public:
  virtual ~ExplorerView() = default;

  // Rebuild the tree from the document and pull the control data.
  virtual void OnUpdate() = 0;

  // The document goes away: forget it (the next OnUpdate shows an empty tree).
  virtual void DetachDocument() = 0;
};

}  // namespace lumora
