// A Wavefront curve through Import Tubular Surface: the curve, the tube built
// from it as the command builds it, and distances to the tube.

#include "fuzz/fuzz_support.h"
#include "scene/curve_surfaces.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lumora;
  static fuzz::SilentMessages silence;
  const std::string path = fuzz::WriteInput("input.obj", data, size);
  CTubularSurface tube;
  if (!tube.LoadCurve(path.c_str())) return 0;
  static_cast<void>(tube.BuildSurface(0.5, 36, 30));
  fuzz::Keep(tube.DistanceTo(0, 0, 0) + tube.DistanceTo(1, -2, 3.5));
  return 0;
}
