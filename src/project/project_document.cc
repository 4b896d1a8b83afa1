#include "project/project_document.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "base/archive.h"
#include "base/atomic_file.h"
#include "base/boundary.h"
#include "base/messages.h"
#include "contours/contour_formats.h"
#include "contours/snake.h"
#include "images/image_file.h"
#include "numerics/camera_matrix.h"
#include "project/document_view.h"
#include "project/image_export.h"
#include "project/project_file.h"
#include "scene/scene_object.h"
#include "scene/scene_snapshot.h"

namespace lumora {

namespace {

constexpr char kFailedToLoadImage[] = "Failed to load the image '%s'.";
constexpr char kIncompatibleVersion[] = "Incompatible Orbatex Project File Version. Read Abort";
constexpr char kSomeImagesFailed[] = "Some of the images cannot be loaded.";
constexpr char kFailedToOpenDocument[] = "Failed to open document.";
constexpr char kFailedToSaveDocument[] = "Failed to save document.";

// Reads a ".pa" camera. A camera is kept only when its three rows were read
// whole, each ended by its line feed, and all twelve numbers are finite: a
// partly read matrix (or a last number cut short) would be a wrong calibration
// that nobody notices, so the image is better without one.
std::unique_ptr<CCameraMatrix> LoadCamera(const std::string& path) {
  constexpr size_t kMaxCameraFile = 64 * 1024;  // twelve numbers take ~160 bytes
  if (!IsRegularFile(path)) return nullptr;
  std::ifstream file(path, std::ios::binary);
  if (!file) return nullptr;
  std::string text(kMaxCameraFile, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(file.gcount()));
  auto camera = std::make_unique<CCameraMatrix>();
  if (std::count(text.begin(), text.end(), '\n') < camera->rows) return nullptr;
  for (int i = 0; i < camera->rows * camera->cols; ++i) camera->data[i] = std::nan("");
  std::istringstream in(text);
  CArchive ar(in);
  camera->SerializeText(ar);
  if (ar.Failed()) return nullptr;
  for (int i = 0; i < camera->rows * camera->cols; ++i)
    if (!std::isfinite(camera->data[i])) return nullptr;
  return camera;
}

// Reads a ".snk" contour set; whatever was read completely stays.
void LoadSnake(const std::string& path, CSnake& snake) {
  if (!IsRegularFile(path)) return;
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  // A broken contour file is no reason to refuse the image.
  static_cast<void>(ReadSnake(in, snake));
}

template <typename T>
void EraseAt(std::vector<T>& list, int i) {
  list.erase(list.begin() + i);
}

// Grows the list's storage (geometrically) so that one more element fits without
// a reallocation.
template <typename T>
void MakeRoomForOne(std::vector<T>& list) {
  if (list.size() == list.capacity()) list.reserve(std::max<size_t>(4, 2 * list.size()));
}

// Scene revisions count across all documents, so that a view moved to another
// project never mistakes its scene for the one it drew before.
std::atomic<uint64_t> g_nextSceneRevision{1};

}  // namespace

CLumoraDoc::CLumoraDoc() { PublishScene(); }

CLumoraDoc::~CLumoraDoc() = default;

void CLumoraDoc::SetPathName(const std::string& path) {
  m_pathName = path;
  if (!path.empty()) m_title = FilePath(path).GetFileName();
}

// ---- Views -------------------------------------------------------------------

void CLumoraDoc::AddView(DocumentView* view) {
  if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end())
    m_views.push_back(view);
}

void CLumoraDoc::RemoveView(DocumentView* view) {
  m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

bool CLumoraDoc::HasView(DocumentView* view) const {
  return std::find(m_views.begin(), m_views.end(), view) != m_views.end();
}

void CLumoraDoc::RefreshViews() {
  // A view may unregister (or register another) while it updates: walk a copy and
  // skip views that have gone meanwhile.
  std::vector<DocumentView*> views = m_views;
  for (DocumentView* view : views)
    if (HasView(view)) view->OnUpdate();
  if (m_pProjectView) m_pProjectView->OnUpdate();
}

void CLumoraDoc::CloseViewsOf(const CImageFile* image) {
  if (!image) return;
  std::vector<DocumentView*> views = m_views;
  for (DocumentView* view : views)
    if (HasView(view) && view->GetShownImage() == image) view->CloseFrame();
}

// ---- Image list --------------------------------------------------------------

CImageFile* CLumoraDoc::GetImage(int i) const {
  return i >= 0 && i < GetImageCount() ? m_images[i].get() : nullptr;
}

CCameraMatrix* CLumoraDoc::GetCamera(int i) const {
  return i >= 0 && i < GetImageCount() ? m_cameras[i].get() : nullptr;
}

CSnake* CLumoraDoc::GetSnake(int i) const {
  return i >= 0 && i < GetImageCount() ? m_snakes[i].get() : nullptr;
}

void CLumoraDoc::AppendImage(FilePath path, std::unique_ptr<CImageFile> image,
                             std::unique_ptr<CCameraMatrix> camera, std::unique_ptr<CSnake> snake) {
  // Room in all four lists first: after the path, the appends cannot fail, so the
  // lists never get out of step.
  MakeRoomForOne(m_imagePaths);
  MakeRoomForOne(m_images);
  MakeRoomForOne(m_cameras);
  MakeRoomForOne(m_snakes);
  m_imagePaths.push_back(std::move(path));
  m_images.push_back(std::move(image));
  m_cameras.push_back(std::move(camera));
  m_snakes.push_back(std::move(snake));
  ++m_listChanges;
}

void CLumoraDoc::AddCapturedImage(std::unique_ptr<CImageFile> image, const CCameraMatrix& camera) {
  if (!image) return;
  // Without memory for its entry the capture is dropped; the list stays as it was.
  const bool added = CatchAtBoundary(false, [&] {
    AppendImage(FilePath(), std::move(image), std::make_unique<CCameraMatrix>(camera),
                std::make_unique<CSnake>());
    return true;
  });
  if (!added) return;
  SetModifiedFlag(true);
  RefreshViews();
}

bool CLumoraDoc::LoadImageWithCompanions(const std::string& path) {
  return CatchAtBoundary(false, [&] {
    if (!IsRegularFile(path)) return false;
    auto image = std::make_unique<CImageFile>();
    if (!image->Load(path)) return false;
    std::unique_ptr<CCameraMatrix> camera = LoadCamera(CompanionPath(path, ".pa"));
    auto snake = std::make_unique<CSnake>();
    LoadSnake(CompanionPath(path, ".snk"), *snake);
    AppendImage(FilePath(path), std::move(image), std::move(camera), std::move(snake));
    return true;
  });
}

int CLumoraDoc::IndexOfImage(const CImageFile* image) const {
  for (int i = 0; i < GetImageCount(); ++i)
    if (m_images[i].get() == image) return i;
  return -1;
}

FilePath CLumoraDoc::GetImagePath(int i) const {
  return i >= 0 && i < GetImageCount() ? m_imagePaths[i] : FilePath();
}

void CLumoraDoc::SetImagePath(int i, const std::string& path) {
  if (i >= 0 && i < GetImageCount()) m_imagePaths[i] = FilePath(path);
}

void CLumoraDoc::RemoveImage(int i) {
  if (i < 0 || i >= GetImageCount()) return;
  CloseViewsOf(m_images[i].get());
  // Closing a view cannot change the list, but look the entry up again anyway.
  if (i >= GetImageCount()) return;
  EraseAt(m_imagePaths, i);
  EraseAt(m_images, i);
  EraseAt(m_cameras, i);
  EraseAt(m_snakes, i);
  ++m_listChanges;
  SetModifiedFlag(true);
  RefreshViews();
}

void CLumoraDoc::DeleteContents() {
  // Image views must not outlive the images they point at.
  for (const auto& image : m_images) CloseViewsOf(image.get());
  m_imagePaths.clear();
  m_images.clear();
  m_cameras.clear();
  m_snakes.clear();
  ++m_listChanges;
  if (m_pModel || m_pPointCloud) {
    m_pModel.reset();
    m_pPointCloud.reset();
    PublishScene();
  }
}

// ---- Scene slots -------------------------------------------------------------

// The old object lives on in the snapshots still being drawn and goes with the
// last of them.
void CLumoraDoc::SetModel(std::unique_ptr<C3DObject> model) {
  m_pModel = std::move(model);
  PublishScene();
  SetModifiedFlag(true);
}

void CLumoraDoc::SetPointCloud(std::unique_ptr<C3DObject> cloud) {
  m_pPointCloud = std::move(cloud);
  PublishScene();
  SetModifiedFlag(true);
}

void CLumoraDoc::PublishScene() {
  auto snapshot = std::make_shared<SceneSnapshot>();
  snapshot->model = m_pModel;
  snapshot->pointCloud = m_pPointCloud;
  snapshot->revision = g_nextSceneRevision.fetch_add(1, std::memory_order_relaxed);
  m_sceneSnapshot = std::move(snapshot);
}

// ---- Commands ----------------------------------------------------------------

void CLumoraDoc::OnOpenImages(const std::vector<std::string>& paths) {
  // Each image is a load of its own (LoadImageWithCompanions); the views learn of
  // those that came in even when the command stops early.
  static_cast<void>(CatchAtBoundary(false, [&] {
    for (const std::string& path : paths) {
      if (LoadImageWithCompanions(path))
        SetModifiedFlag(true);
      else
        ShowMessageF(kFailedToLoadImage, path.c_str());
    }
    return true;
  }));
  RefreshViews();
}

bool CLumoraDoc::OnExportImages(const ExportRequest& request) {
  return CatchAtBoundary(false, [&] {
    ExportRequest exportRequest = request;
    exportRequest.allImages = false;
    return SaveImageSeries(exportRequest);
  });
}

// ---- Project file ------------------------------------------------------------

bool CLumoraDoc::StoreProjectFile(CArchive& ar, const std::string& projectPath) const {
  std::vector<std::string> paths;
  paths.reserve(m_imagePaths.size());
  for (const FilePath& path : m_imagePaths) paths.push_back(path.Text());
  return WriteProjectFile(ar, paths, projectPath);
}

void CLumoraDoc::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    static_cast<void>(StoreProjectFile(ar, m_pathName));  // the archive keeps its failure
    return;
  }
  DeleteContents();
  int failures = 0;
  const bool compatible = ReadProjectFile(ar, m_pathName, [&](const std::string& imagePath) {
    if (!LoadImageWithCompanions(imagePath)) ++failures;
  });
  if (!compatible) {
    ShowMessage(kIncompatibleVersion);
    return;
  }
  if (failures > 0) ShowMessage(kSomeImagesFailed);
}

bool CLumoraDoc::OnOpenDocument(const std::string& path) {
  std::ifstream in;
  if (IsRegularFile(path)) in.open(path, std::ios::binary);
  if (!in.is_open() || !in) {
    ShowMessage(kFailedToOpenDocument);
    return false;
  }
  DeleteContents();
  SetModifiedFlag(false);
  // Images read before a failure stay, as after a file with broken image lines.
  const bool read = CatchAtBoundary(false, [&] {
    CArchive ar(in);
    Serialize(ar);
    return true;
  });
  RefreshViews();
  if (!read) ShowMessage(kFailedToOpenDocument);
  return read;
}

bool CLumoraDoc::OnSaveDocument(const std::string& path) {
  const std::optional<bool> saved = CatchAtBoundary(
      std::optional<bool>(), [&] { return std::optional<bool>(SaveDocument(path)); });
  if (saved) return *saved;
  // Running out of memory on the way; the project file is as it was.
  ShowMessage(kFailedToSaveDocument);
  return false;
}

bool CLumoraDoc::SaveDocument(const std::string& path) {
  const int n = GetImageCount();
  bool anyNew = false;
  for (const FilePath& imagePath : m_imagePaths) anyNew = anyNew || imagePath.IsEmpty();
  if (anyNew) {
    if (!m_shell) return false;
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i)
      lines.push_back(m_imagePaths[i].IsEmpty() ? m_images[i]->GetPath() + " (New)"
                                                : m_imagePaths[i].Text());
    ExportRequest request;
    request.format = FormatOfFilterIndex(1);
    if (!m_shell->AskImageSeries(lines, request)) return false;
    request.allImages = true;
    request.selection.assign(n, 1);
    request.colorMode = ColorMode::Colored;
    request.imageKind = ImageKind::Original;
    request.silhouettesAsText = false;
    if (!SaveImageSeries(request)) return false;
  }
  // The lines are relative to the folder of the file being written, which is
  // the path name's except when a copy is saved under another name.
  const bool written = WriteFileAtomically(path, [&](std::ostream& out) {
    CArchive ar(out);
    return StoreProjectFile(ar, path);
  });
  if (!written) {
    ShowMessage(kFailedToSaveDocument);
    return false;
  }
  SetModifiedFlag(false);
  RefreshViews();
  return true;
}

bool CLumoraDoc::SaveProjectAs(const std::string& name, bool replace) {
  return CatchAtBoundary(false, [&] {
    std::string newName = name;
    if (newName.empty()) {
      std::string proposed = m_pathName;
      if (proposed.empty()) {
        proposed = m_title;
        size_t cut = proposed.find_first_of(":/\\");
        if (cut != std::string::npos) proposed.resize(cut);
        proposed += kProjectExtension;
      }
      if (!m_shell) return false;
      newName = m_shell->AskProjectSaveName(proposed);
      if (newName.empty()) return false;
    }
    // The project file stores image paths relative to its own folder, so the new
    // path must be known before it is written. It stays set after a failure.
    if (replace) SetPathName(newName);
    return OnSaveDocument(newName);
  });
}

bool CLumoraDoc::OnNewDocument() {
  return CatchAtBoundary(false, [&] {
    DeleteContents();
    m_pathName.clear();
    SetModifiedFlag(false);
    return true;
  });
}

void CLumoraDoc::OnCloseDocument() {
  static_cast<void>(CatchAtBoundary(false, [&] {
    if (m_pProjectView) {
      ExplorerView* explorer = m_pProjectView;
      m_pProjectView = nullptr;
      explorer->DetachDocument();
      explorer->OnUpdate();
    }
    // Every frame of the project closes with it, not only those of image views.
    std::vector<DocumentView*> views = m_views;
    for (DocumentView* view : views)
      if (HasView(view)) view->CloseFrame();
    DeleteContents();
    return true;
  }));
}

}  // namespace lumora
