#pragma once

namespace lumora {

class C3DObject;

// The model difference of the Compute Difference command: the mean of
// |model->DistanceTo(p)| over the cloud's points, accumulated in point order.
// Shows "Average distance to the surface is %lf\n" and returns true with *mean
// set (mean may be null). Without a model or a cloud it shows "Please load both
// original model and point cloud before commencing a comparison." and returns
// false; so does an empty cloud (no points,
// for instance after a failed load) instead of dividing 0 by 0. Running out of
// memory for the distances throws; the Compute Difference command catches it.
[[nodiscard]] bool ModelDifference(C3DObject* model, const C3DObject* cloud, double* mean);

}  // namespace lumora
