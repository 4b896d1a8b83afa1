#include "scene/model_difference.h"

#include <cmath>
#include <vector>

#include "base/messages.h"
#include "scene/scene_object.h"

namespace lumora {

bool ModelDifference(C3DObject* model, const C3DObject* cloud, double* mean) {
  // A cloud whose load failed has no points; its average would be 0 / 0.
  if (model == nullptr || cloud == nullptr || cloud->GetVertexCount() <= 0) {
    ShowMessage("Please load both original model and point cloud before commencing a comparison.");
    return false;
  }
  const int n = cloud->GetVertexCount();
  // All distances first (the model may visit the points in an order of its own),
  // then the sum in point order.
  std::vector<double> distances(static_cast<size_t>(n));
  model->DistancesTo(cloud->Vertices().data(), distances.size(), distances.data());
  double sum = 0.0;
  for (double d : distances) sum += std::fabs(d);
  const double average = sum / n;
  if (mean) *mean = average;
  ShowMessageF("Average distance to the surface is %lf\n", average);
  return true;
}

}  // namespace lumora
