// A ".lys" model through LoadModel, as Import Model and Import Point Cloud read
// it, then Compute Difference both ways against a fixed cloud and model.

#include "fuzz/fuzz_support.h"
#include "scene/model.h"
#include "scene/model_difference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lumora;
  static fuzz::SilentMessages silence;
  static const std::string fixedPath = [] {
    const char text[] = "5 2\n0 0 0  1 0 0  0 1 0  -2.5 7 1e3  1e-9 -1e9 3\n0 1 2  2 3 4\n";
    return fuzz::WriteInput("fixed.lys", reinterpret_cast<const uint8_t*>(text), sizeof text - 1);
  }();
  const std::string path = fuzz::WriteInput("input.lys", data, size);
  C3DModel read;
  if (!read.LoadModel(path.c_str(), nullptr)) return 0;
  C3DModel fixed;
  if (!fixed.LoadModel(fixedPath.c_str(), nullptr)) std::abort();
  double mean = 0;
  static_cast<void>(ModelDifference(&read, &fixed, &mean));  // the file as the model
  static_cast<void>(ModelDifference(&fixed, &read, &mean));  // the file as the cloud
  static_cast<void>(ModelDifference(&read, &read, &mean));
  return 0;
}
