// A ".b" contour through Import Surface of Revolution: the meridian, the surface
// built from it as the command builds it, and distances to the surface.

#include "fuzz/fuzz_support.h"
#include "scene/curve_surfaces.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lumora;
  static fuzz::SilentMessages silence;
  const std::string path = fuzz::WriteInput("input.b", data, size);
  CRevSurface surface(0.1);
  if (!surface.LoadMeridian(path.c_str())) return 0;
  static_cast<void>(surface.BuildSurface(36, 10));
  fuzz::Keep(surface.DistanceTo(0, 0, 0) + surface.DistanceTo(1, -2, 3.5));
  return 0;
}
