#include "project/project_document.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/archive.h"
#include "base/atomic_file.h"
#include "base/messages.h"
#include "contours/snake.h"
#include "images/image_file.h"
#include "numerics/camera_matrix.h"
#include "project/document_view.h"
#include "project/image_export.h"
#include "project/project_file.h"
#include "scene/scene_object.h"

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
  CArchive ar(in);
  snake.Serialize(ar);
}

template <typename T>
void EraseAt(std::vector<T>& list, int i) {
  list.erase(list.begin() + i);
}

}  // namespace

CLumoraDoc::CLumoraDoc() = default;

CLumoraDoc::~CLumoraDoc() {
  std::lock_guard<std::mutex> lock(m_sceneMutex);
  m_images.clear();
  m_cameras.clear();
  m_snakes.clear();
  m_pModel.reset();
  m_pPointCloud.reset();
}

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

void CLumoraDoc::AddCapturedImage(std::unique_ptr<CImageFile> image, const CCameraMatrix& camera) {
  if (!image) return;
  {
    std::lock_guard<std::mutex> lock(m_sceneMutex);
    m_imagePaths.emplace_back();
    m_images.push_back(std::move(image));
    m_cameras.push_back(std::make_unique<CCameraMatrix>(camera));
    m_snakes.push_back(std::make_unique<CSnake>());
    ++m_listChanges;
  }
  SetModifiedFlag(true);
  RefreshViews();
}

bool CLumoraDoc::LoadImageWithCompanions(const std::string& path) {
  if (!IsRegularFile(path)) return false;
  auto image = std::make_unique<CImageFile>();
  if (!image->Load(path, -1)) return false;
  std::unique_ptr<CCameraMatrix> camera = LoadCamera(CompanionPath(path, ".pa"));
  auto snake = std::make_unique<CSnake>();
  LoadSnake(CompanionPath(path, ".snk"), *snake);
  std::lock_guard<std::mutex> lock(m_sceneMutex);
  m_imagePaths.emplace_back(path);
  m_images.push_back(std::move(image));
  m_cameras.push_back(std::move(camera));
  m_snakes.push_back(std::move(snake));
  ++m_listChanges;
  return true;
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
  {
    std::lock_guard<std::mutex> lock(m_sceneMutex);
    EraseAt(m_imagePaths, i);
    EraseAt(m_images, i);
    EraseAt(m_cameras, i);
    EraseAt(m_snakes, i);
    ++m_listChanges;
  }
  SetModifiedFlag(true);
  RefreshViews();
}

void CLumoraDoc::DeleteContents() {
  // Image views must not outlive the images they point at.
  for (const auto& image : m_images) CloseViewsOf(image.get());
  std::lock_guard<std::mutex> lock(m_sceneMutex);
  m_imagePaths.clear();
  m_images.clear();
  m_cameras.clear();
  m_snakes.clear();
  ++m_listChanges;
  m_pModel.reset();
  m_pPointCloud.reset();
}

// ---- Scene slots -------------------------------------------------------------

void CLumoraDoc::SetModel(std::unique_ptr<C3DObject> model) {
  std::unique_ptr<C3DObject> old;
  {
    std::lock_guard<std::mutex> lock(m_sceneMutex);
    old = std::move(m_pModel);
    m_pModel = std::move(model);
  }
  SetModifiedFlag(true);
}

void CLumoraDoc::SetPointCloud(std::unique_ptr<C3DObject> cloud) {
  std::unique_ptr<C3DObject> old;
  {
    std::lock_guard<std::mutex> lock(m_sceneMutex);
    old = std::move(m_pPointCloud);
    m_pPointCloud = std::move(cloud);
  }
  SetModifiedFlag(true);
}

// ---- Commands ----------------------------------------------------------------

void CLumoraDoc::OnOpenImages(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (LoadImageWithCompanions(path))
      SetModifiedFlag(true);
    else
      ShowMessageF(kFailedToLoadImage, path.c_str());
  }
  RefreshViews();
}

bool CLumoraDoc::OnExportImages(const ExportRequest& request) {
  ExportRequest exportRequest = request;
  exportRequest.allImages = false;
  return SaveImageSeries(exportRequest);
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
    StoreProjectFile(ar, m_pathName);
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
  CArchive ar(in);
  Serialize(ar);
  RefreshViews();
  return true;
}

bool CLumoraDoc::OnSaveDocument(const std::string& path) {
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
    request.colorMode = 0;
    request.imageKind = kOriginalImage;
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
}

bool CLumoraDoc::OnNewDocument() {
  DeleteContents();
  m_pathName.clear();
  SetModifiedFlag(false);
  return true;
}

void CLumoraDoc::OnCloseDocument() {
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
}

}  // namespace lumora
