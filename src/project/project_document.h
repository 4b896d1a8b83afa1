#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "project/file_path.h"

namespace lumora {

class C3DObject;
class CArchive;
class CCameraMatrix;
class CImageFile;
class CSnake;
class DocumentView;
class ExplorerView;
class ProgressReporter;
struct ExportRequest;

// What the document needs of the desktop shell: the save-images dialog in
// project mode and a progress window. Without a shell (tests, batch use) the
// document saves no new images and shows no progress.
class DocumentShell {
 public:
  virtual ~DocumentShell() = default;

  // Asks for the file prefix and format of a project-mode series save; `lines`
  // holds one line per image (its path, or its capture name plus " (New)"). On
  // confirmation fills request.prefixPath and request.format and returns true.
  virtual bool AskImageSeries(const std::vector<std::string>& lines, ExportRequest& request) = 0;

  // A progress window with this caption, or null for none.
  virtual std::unique_ptr<ProgressReporter> CreateProgress(const std::string& caption) = 0;

  // The name under which to save the project, proposed as `proposed`; empty when
  // the user cancels.
  virtual std::string AskProjectSaveName(const std::string& proposed) { return proposed; }
};

// The project: the only document of the application. It owns the scene model,
// the point cloud and the project images. Every project image is four entries at
// the same index of four parallel lists: its file path (empty for a capture that
// was never saved), the image, its camera (may be null) and its contours (never
// null). Views never own anything of it; they register here and are told to
// update after every change of the image list (RefreshViews).
//
// Threads: everything runs on the user-interface thread except the 3D view's
// rendering thread, which reads the two scene slots and the camera list while it
// draws. It holds SceneMutex() for that; the document takes the same lock while
// it replaces a slot or changes the lists, and never while it calls out to views.
class CLumoraDoc {
 public:
  CLumoraDoc();
  ~CLumoraDoc();
  CLumoraDoc(const CLumoraDoc&) = delete;
  CLumoraDoc& operator=(const CLumoraDoc&) = delete;

  // ---- Framework document state.
  const std::string& GetPathName() const { return m_pathName; }
  // Sets the path name and, for a non-empty path, the title (its file name).
  void SetPathName(const std::string& path);
  const std::string& GetTitle() const { return m_title; }
  void SetTitle(const std::string& title) { m_title = title; }
  // Unsaved changes: set by every change of the image list or of the scene slots,
  // cleared when a project is opened, created or saved. Views that edit part of the
  // project the document does not see change (contours) set it themselves.
  bool IsModified() const { return m_modified; }
  void SetModifiedFlag(bool modified) { m_modified = modified; }
  void SetShell(DocumentShell* shell) { m_shell = shell; }
  DocumentShell* GetShell() const { return m_shell; }

  // ---- Views.
  void AddView(DocumentView* view);
  void RemoveView(DocumentView* view);
  const std::vector<DocumentView*>& GetViews() const { return m_views; }
  void SetProjectView(ExplorerView* explorer) { m_pProjectView = explorer; }
  ExplorerView* GetProjectView() const { return m_pProjectView; }

  // Every view updates (no hint), then the explorer rebuilds its tree.
  void RefreshViews();

  // ---- Image list (indices are 0-based; out-of-range indices give null/empty).
  int GetImageCount() const { return static_cast<int>(m_images.size()); }
  CImageFile* GetImage(int i) const;
  CCameraMatrix* GetCamera(int i) const;
  CSnake* GetSnake(int i) const;
  const std::vector<std::unique_ptr<CCameraMatrix>>& GetCameras() const { return m_cameras; }

  // Appends a capture: empty path, the image, a copy of the camera, an empty
  // snake; then RefreshViews. A null image adds nothing.
  void AddCapturedImage(std::unique_ptr<CImageFile> image, const CCameraMatrix& camera);

  // Loads an image file with its ".pa" camera and ".snk" contours beside it and
  // appends it. False (nothing added) when the image cannot be loaded; a missing
  // or unreadable camera file gives a null camera, a missing or broken contour
  // file the contours read so far. Does not refresh the views.
  bool LoadImageWithCompanions(const std::string& path);

  int IndexOfImage(const CImageFile* image) const;
  FilePath GetImagePath(int i) const;
  void SetImagePath(int i, const std::string& path);

  // Closes the image views showing image i, then removes entry i from all four
  // lists; RefreshViews. Out-of-range indices are ignored.
  void RemoveImage(int i);

  // ---- Scene slots (each null or one owned object).
  C3DObject* GetModel() const { return m_pModel.get(); }
  C3DObject* GetPointCloud() const { return m_pPointCloud.get(); }
  void SetModel(std::unique_ptr<C3DObject> model);
  void SetPointCloud(std::unique_ptr<C3DObject> cloud);
  std::mutex& SceneMutex() const { return m_sceneMutex; }

  // ---- Commands (the file dialogs are the shell's; these get the chosen paths).
  // Primitive menu command 33001..33004 builds a default primitive as the scene
  // model; any other identifier does nothing.
  void OnPrimitive(int commandId);
  // Loads every path in order; "Failed to load the image '%s'." per failure;
  // RefreshViews once.
  void OnOpenImages(const std::vector<std::string>& paths);
  void OnImportModel(const std::string& path);
  void OnImportTubularSurface(const std::string& path);
  void OnImportSurfaceOfRevolution(const std::string& path);
  void OnImportPointCloud(const std::string& path);
  void OnComputeDifference();
  // Export Images with the dialog's choices (not project mode).
  bool OnExportImages(const ExportRequest& request);

  // Writes the selected images as a numbered series with their companions (see
  // image_export.h). False only when the user cancelled, when the image list
  // changed while the progress window kept the interface alive, or, in project
  // mode, when an image could not be written (then nothing is re-pointed).
  bool SaveImageSeries(const ExportRequest& request);

  // ---- Project file.
  // Storing writes the project file, loading replaces the project with the file's
  // images ("Incompatible Orbatex Project File Version. Read Abort", "Some of the
  // images cannot be loaded.").
  void Serialize(CArchive& ar);
  // Empties the project, then reads the project file at path (the path name
  // must already be set). False when the file cannot be opened.
  bool OnOpenDocument(const std::string& path);
  // Saves new images first as a series (asking the shell), then writes the
  // project file atomically; RefreshViews. False when cancelled or not written.
  bool OnSaveDocument(const std::string& path);
  // Save / Save As: an empty name asks the shell (proposing the path name or the
  // title plus ".opj"); with replace the path name is set before writing.
  bool SaveProjectAs(const std::string& name, bool replace);
  bool OnNewDocument();
  // Detaches the explorer, closes the frames of all views and releases everything.
  void OnCloseDocument();
  // Releases every image, camera, snake, the model and the point cloud.
  void DeleteContents();

 private:
  bool HasView(DocumentView* view) const;
  // Writes the project file with the image paths stored relative to projectPath.
  bool StoreProjectFile(CArchive& ar, const std::string& projectPath) const;
  // Closes the frames of the image views that show this image.
  void CloseViewsOf(const CImageFile* image);

  std::vector<FilePath> m_imagePaths;
  std::vector<std::unique_ptr<CImageFile>> m_images;
  std::vector<std::unique_ptr<CCameraMatrix>> m_cameras;
  std::vector<std::unique_ptr<CSnake>> m_snakes;
  std::unique_ptr<C3DObject> m_pModel;
  std::unique_ptr<C3DObject> m_pPointCloud;
  ExplorerView* m_pProjectView = nullptr;

  std::vector<DocumentView*> m_views;
  DocumentShell* m_shell = nullptr;
  std::string m_pathName;
  std::string m_title;
  bool m_modified = false;
  // Counts the changes of the image list, so that a series save that keeps the
  // interface alive notices when the list moved under it.
  unsigned m_listChanges = 0;
  mutable std::mutex m_sceneMutex;
};

}  // namespace lumora
