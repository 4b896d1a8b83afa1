#pragma once

#include <memory>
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
struct SceneSnapshot;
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
// Threads: everything here runs on the user-interface thread. The 3D views'
// rendering threads never reach the document: they draw the immutable scene
// snapshots the views hand them (GetSceneSnapshot), which keep the objects alive.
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
  // snake; then RefreshViews. A null image adds nothing, nor does a capture
  // without memory for its entry.
  void AddCapturedImage(std::unique_ptr<CImageFile> image, const CCameraMatrix& camera);

  // Loads an image file with its ".pa" camera and ".snk" contours beside it and
  // appends it. False (nothing added) when the image cannot be loaded; a missing
  // or unreadable camera file gives a null camera, a missing or broken contour
  // file the contours read so far. Does not refresh the views.
  [[nodiscard]] bool LoadImageWithCompanions(const std::string& path);

  int IndexOfImage(const CImageFile* image) const;
  FilePath GetImagePath(int i) const;
  void SetImagePath(int i, const std::string& path);

  // Closes the image views showing image i, then removes entry i from all four
  // lists; RefreshViews. Out-of-range indices are ignored.
  void RemoveImage(int i);

  // ---- Scene slots (each null or one object). An object placed in a slot is
  // frozen: its mesh and texture must not change any more (rendering threads may
  // be drawing it); a new scene means a new object in the slot.
  C3DObject* GetModel() const { return m_pModel.get(); }
  C3DObject* GetPointCloud() const { return m_pPointCloud.get(); }
  void SetModel(std::unique_ptr<C3DObject> model);
  void SetPointCloud(std::unique_ptr<C3DObject> cloud);
  // The two slots as they are now, for drawing; a new snapshot (with a new
  // revision) after every replacement of a slot. Never null.
  std::shared_ptr<const SceneSnapshot> GetSceneSnapshot() const { return m_sceneSnapshot; }

  // ---- Commands (the file dialogs are the shell's; these get the chosen paths).
  // Every command catches what its work throws (running out of memory): none
  // crosses into the shell.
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
  // After Compute Difference: replaces the point cloud by the same points
  // coloured by their distance to the model (the heat map the views draw, with
  // its scale); RefreshViews. False (nothing changed) without a model or points.
  bool ColourCloudByDistance();
  // Export Images with the dialog's choices (not project mode).
  bool OnExportImages(const ExportRequest& request);

  // Writes the selected images as a numbered series with their companions (see
  // image_export.h). False only when the user cancelled, when the image list
  // changed while the progress window kept the interface alive, or, in project
  // mode, when an image could not be written (then nothing is re-pointed).
  [[nodiscard]] bool SaveImageSeries(const ExportRequest& request);

  // ---- Project file.
  // Storing writes the project file, loading replaces the project with the file's
  // images ("Incompatible Orbatex Project File Version. Read Abort", "Some of the
  // images cannot be loaded.").
  void Serialize(CArchive& ar);
  // Empties the project, then reads the project file at path (the path name
  // must already be set). False when the file cannot be opened, or ("Failed to
  // open document.") when reading it ran out of memory; the images read before
  // stay.
  [[nodiscard]] bool OnOpenDocument(const std::string& path);
  // Saves new images first as a series (asking the shell), then writes the
  // project file atomically; RefreshViews. False when cancelled or not written.
  [[nodiscard]] bool OnSaveDocument(const std::string& path);
  // Save / Save As: an empty name asks the shell (proposing the path name or the
  // title plus ".opj"); with replace the path name is set before writing.
  [[nodiscard]] bool SaveProjectAs(const std::string& name, bool replace);
  bool OnNewDocument();
  // Detaches the explorer, closes the frames of all views and releases everything.
  void OnCloseDocument();
  // Releases every image, camera, snake, the model and the point cloud.
  void DeleteContents();

 private:
  bool HasView(DocumentView* view) const;
  // Appends one project image to the four lists, all or nothing.
  void AppendImage(FilePath path, std::unique_ptr<CImageFile> image,
                   std::unique_ptr<CCameraMatrix> camera, std::unique_ptr<CSnake> snake);
  // OnSaveDocument's work; may throw.
  [[nodiscard]] bool SaveDocument(const std::string& path);
  // Writes the project file with the image paths stored relative to projectPath.
  [[nodiscard]] bool StoreProjectFile(CArchive& ar, const std::string& projectPath) const;
  // Closes the frames of the image views that show this image.
  void CloseViewsOf(const CImageFile* image);
  // Takes a new scene snapshot of the two slots.
  void PublishScene();

  std::vector<FilePath> m_imagePaths;
  std::vector<std::unique_ptr<CImageFile>> m_images;
  std::vector<std::unique_ptr<CCameraMatrix>> m_cameras;
  std::vector<std::unique_ptr<CSnake>> m_snakes;
  // Shared with the scene snapshots that rendering threads may still be drawing.
  std::shared_ptr<C3DObject> m_pModel;
  std::shared_ptr<C3DObject> m_pPointCloud;
  std::shared_ptr<const SceneSnapshot> m_sceneSnapshot;
  ExplorerView* m_pProjectView = nullptr;

  std::vector<DocumentView*> m_views;
  DocumentShell* m_shell = nullptr;
  std::string m_pathName;
  std::string m_title;
  bool m_modified = false;
  // Counts the changes of the image list, so that a series save that keeps the
  // interface alive notices when the list moved under it.
  unsigned m_listChanges = 0;
};

}  // namespace lumora
