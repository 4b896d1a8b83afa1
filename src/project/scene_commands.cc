// The document's scene commands: the Primitives menu, the imports and the model
// difference. They replace a whole object in one of the two scene slots.

#include <string>

#include "base/messages.h"
#include "project/project_document.h"
#include "scene/curve_surfaces.h"
#include "scene/model.h"
#include "scene/model_difference.h"
#include "scene/primitives.h"
#include "scene/scene_object.h"

namespace lumora {

void CLumoraDoc::OnPrimitive(int commandId) {
  const int row = commandId - kFirstPrimitiveCommand;
  if (row < 0 || row >= kPrimitiveCount) return;
  SetModel(nullptr);  // the old model goes first, as with every scene command
  SetModel(PrimitiveTable[row].sceneClass->CreateObject());
  RefreshViews();
}

void CLumoraDoc::OnImportModel(const std::string& path) {
  if (!IsRegularFile(path)) return;  // the scene model stays as it was
  SetModel(nullptr);
  // The new object is loaded aside and then put into the slot, so the rendering
  // thread never sees it half-built; a failed load leaves it empty there.
  auto model = std::make_unique<C3DModel>();
  const std::string base = DirectoryPrefix(path) + FilePath(path).GetTitle() + ".";
  std::string texture;
  for (const char* ext : {"jpg", "bmp", "gif", "pgm"}) {
    if (IsRegularFile(base + ext)) {
      texture = base + ext;
      break;
    }
  }
  model->LoadModel(path.c_str(), texture.empty() ? nullptr : texture.c_str());
  SetModel(std::move(model));
  RefreshViews();
}

void CLumoraDoc::OnImportTubularSurface(const std::string& path) {
  SetModel(nullptr);
  auto surface = std::make_unique<CTubularSurface>();
  const bool exists = IsRegularFile(path);
  if (exists) {
    surface->LoadCurve(path.c_str());
    surface->BuildSurface(0.5, 36, 30);
  }
  SetModel(std::move(surface));
  if (exists) RefreshViews();
}

void CLumoraDoc::OnImportSurfaceOfRevolution(const std::string& path) {
  SetModel(nullptr);
  auto surface = std::make_unique<CRevSurface>(0.1);
  const bool exists = IsRegularFile(path);
  if (exists) {
    surface->LoadMeridian(path.c_str());
    surface->BuildSurface(36, 10);
  }
  SetModel(std::move(surface));
  if (exists) RefreshViews();
}

void CLumoraDoc::OnImportPointCloud(const std::string& path) {
  SetPointCloud(nullptr);
  auto cloud = std::make_unique<C3DModel>();
  const bool exists = IsRegularFile(path);
  if (exists) cloud->LoadModel(path.c_str(), nullptr);
  SetPointCloud(std::move(cloud));
  if (exists) RefreshViews();
}

void CLumoraDoc::OnComputeDifference() {
  ModelDifference(m_pModel.get(), m_pPointCloud.get(), nullptr);
}

}  // namespace lumora
