// The document's scene commands: the Primitives menu, the imports and the model
// difference. They replace a whole object in one of the two scene slots.

#include <functional>
#include <memory>
#include <string>

#include "base/boundary.h"
#include "base/messages.h"
#include "project/project_document.h"
#include "scene/curve_surfaces.h"
#include "scene/distance_cloud.h"
#include "scene/model.h"
#include "scene/model_difference.h"
#include "scene/model_import.h"
#include "scene/primitives.h"
#include "scene/scene_object.h"

namespace lumora {

// Each command builds its new object aside and then puts it into the slot, so the
// rendering thread never sees it half-built. Building is the command's boundary:
// running out of memory leaves the slot empty (the old object is gone already),
// never an exception.

namespace {

std::unique_ptr<C3DObject> Built(const std::function<std::unique_ptr<C3DObject>()>& build) {
  return CatchAtBoundary(std::unique_ptr<C3DObject>(), build);
}

}  // namespace

void CLumoraDoc::OnPrimitive(int commandId) {
  const int row = commandId - kFirstPrimitiveCommand;
  if (row < 0 || row >= kPrimitiveCount) return;
  SetModel(nullptr);  // the old model goes first, as with every scene command
  SetModel(Built([&] { return PrimitiveTable[row].sceneClass->CreateObject(); }));
  RefreshViews();
}

void CLumoraDoc::OnImportModel(const std::string& path) {
  if (!IsRegularFile(path)) return;  // the scene model stays as it was
  SetModel(nullptr);
  if (ModelFormatOfPath(path) == ModelFormat::Ply || ModelFormatOfPath(path) == ModelFormat::Obj) {
    // Meshes of other tools: a file that does not load says why, and leaves an
    // empty model in the slot as a broken ".lys" does.
    std::string error;
    std::unique_ptr<C3DObject> mesh =
        Built([&]() -> std::unique_ptr<C3DObject> { return ImportMesh(path, error); });
    if (!mesh) {
      ShowMessageF("Cannot import the model '%s': %s.", path.c_str(), error.c_str());
      mesh = Built([] { return std::make_unique<C3DModel>(); });
    }
    SetModel(std::move(mesh));
    RefreshViews();
    return;
  }
  // A failed load leaves the new model empty in the slot.
  SetModel(Built([&]() -> std::unique_ptr<C3DObject> {
    auto model = std::make_unique<C3DModel>();
    const std::string base = DirectoryPrefix(path) + FilePath(path).GetTitle() + ".";
    std::string texture;
    for (const char* ext : {"jpg", "bmp", "gif", "pgm"}) {
      if (IsRegularFile(base + ext)) {
        texture = base + ext;
        break;
      }
    }
    static_cast<void>(model->LoadModel(path.c_str(), texture.empty() ? nullptr : texture.c_str()));
    return model;
  }));
  RefreshViews();
}

void CLumoraDoc::OnImportTubularSurface(const std::string& path) {
  SetModel(nullptr);
  const bool exists = IsRegularFile(path);
  SetModel(Built([&]() -> std::unique_ptr<C3DObject> {
    auto surface = std::make_unique<CTubularSurface>();
    if (exists) {
      // Either failing leaves an empty tube.
      static_cast<void>(surface->LoadCurve(path.c_str()));
      static_cast<void>(surface->BuildSurface(0.5, 36, 30));
    }
    return surface;
  }));
  if (exists) RefreshViews();
}

void CLumoraDoc::OnImportSurfaceOfRevolution(const std::string& path) {
  SetModel(nullptr);
  const bool exists = IsRegularFile(path);
  SetModel(Built([&]() -> std::unique_ptr<C3DObject> {
    auto surface = std::make_unique<CRevSurface>(0.1);
    if (exists) {
      // Either failing leaves an empty surface.
      static_cast<void>(surface->LoadMeridian(path.c_str()));
      static_cast<void>(surface->BuildSurface(36, 10));
    }
    return surface;
  }));
  if (exists) RefreshViews();
}

void CLumoraDoc::OnImportPointCloud(const std::string& path) {
  SetPointCloud(nullptr);
  const bool exists = IsRegularFile(path);
  const ModelFormat format = ModelFormatOfPath(path);
  SetPointCloud(Built([&]() -> std::unique_ptr<C3DObject> {
    if (exists && (format == ModelFormat::Ply || format == ModelFormat::Xyz)) {
      std::string error;
      if (auto cloud = ImportPointCloud(path, error)) return cloud;
      ShowMessageF("Cannot import the point cloud '%s': %s.", path.c_str(), error.c_str());
      return std::make_unique<C3DModel>();
    }
    auto cloud = std::make_unique<C3DModel>();
    if (exists) static_cast<void>(cloud->LoadModel(path.c_str(), nullptr));  // empty on failure
    return cloud;
  }));
  if (exists) RefreshViews();
}

void CLumoraDoc::OnComputeDifference() {
  // The result (or the reason there is none) is shown as a message; without memory
  // for the distances there is no result to show.
  static_cast<void>(CatchAtBoundary(
      false, [&] { return ModelDifference(m_pModel.get(), m_pPointCloud.get(), nullptr); }));
}

bool CLumoraDoc::ColourCloudByDistance() {
  if (!m_pModel || !m_pPointCloud || m_pPointCloud->GetVertexCount() == 0) return false;
  std::unique_ptr<C3DObject> heat = Built([&]() -> std::unique_ptr<C3DObject> {
    const size_t n = static_cast<size_t>(m_pPointCloud->GetVertexCount());
    std::vector<double> d(n);
    m_pModel->DistancesTo(m_pPointCloud->Vertices().data(), n, d.data());
    const SceneClass* cls = m_pModel->GetRuntimeClass();
    const bool isSigned = cls == &C3DCube::classC3DCube || cls == &C3DTorus::classC3DTorus ||
                          cls == &CCylinder::classCCylinder ||
                          (cls == &C3DModel::classC3DModel &&
                           static_cast<C3DModel*>(m_pModel.get())->HasSignedDistance());
    return CDistanceCloud::Make(*m_pPointCloud, std::move(d), isSigned);
  });
  if (!heat) return false;
  // The points stay the same: the project has not changed.
  const bool modified = IsModified();
  SetPointCloud(std::move(heat));
  SetModifiedFlag(modified);
  RefreshViews();
  return true;
}

}  // namespace lumora
