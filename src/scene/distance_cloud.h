#pragma once

#include <array>
#include <memory>
#include <vector>

#include "scene/model.h"

namespace lumora {

// A point cloud coloured by the distance of each point to the scene model: the
// heat map shown after Compute Difference (and drawn by `lumora render
// --heatmap`). Unsigned distances run from blue (0) through green and yellow to
// red (the largest); signed ones from blue (most inside) through white (on the
// surface) to red (most outside), symmetric about 0. DrawPoints sends each
// point's colour before it, so the colours survive in a display list.
class CDistanceCloud : public C3DModel {
 public:
  // Copies the cloud's points; `distances` has one entry per point.
  static std::unique_ptr<CDistanceCloud> Make(const C3DObject& cloud, std::vector<double> distances,
                                              bool isSigned);

  void DrawPoints() const override;

  // The colour scale: the value at the bottom and at the top of the legend, and
  // the colour of any value.
  double ScaleLow() const { return low_; }
  double ScaleHigh() const { return high_; }
  bool IsSigned() const { return signed_; }
  std::array<unsigned char, 3> ColourOf(double distance) const;
  const std::vector<double>& Distances() const { return distances_; }

 private:
  std::vector<double> distances_;
  double low_ = 0, high_ = 1;
  bool signed_ = false;
};

}  // namespace lumora
