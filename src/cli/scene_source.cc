// What several commands share: the scene and point cloud named on a command line
// and the view range of a sharded run.

#include <memory>
#include <string>

#include "cli/command_runs.h"
#include "scene/model.h"
#include "scene/model_import.h"
#include "scene/primitives.h"

namespace lumora::cli {

// Each entry gives the option name, the value placeholder and help text, with the default in
// parentheses. These defaults are the fallbacks that LoadScene passes for the same options.
std::vector<CommandOption> PrimitiveOptions() {
  return {
      {"edge", "E", "cube: edge length (2)"},
      {"major", "R", "torus: radius of the ring (2)"},
      {"minor", "r", "torus: radius of the tube (1)"},
      {"radius", "R", "cylinder: radius (0.5)"},
      {"height", "H", "cylinder: height (2)"},
      {"a", "A", "hyperbolic patch: parameter a (1.5)"},
      {"b", "B", "hyperbolic patch: parameter b (1.8)"},
  };
}

// Primitive names are tested before any file path, so a model file named exactly "cube" is never
// imported. usage is set only for a bad option value or an unrecognised name. A failed import or
// running out of memory fills error but leaves usage false.
std::unique_ptr<C3DObject> LoadScene(const Invocation& inv, const std::string& name,
                                     std::string& error, bool& usage) {
  usage = false;
  // Every dimension must lie in 1e-6..1e6; on failure error holds whatever inv.Double wrote there,
  // and the scene is marked as a usage error.
  auto dim = [&](const char* option, double fallback, double& out) {
    if (!inv.Double(option, fallback, 1e-6, 1e6, out, error)) {
      usage = true;
      return false;
    }
    return true;
  };
  try {
    if (name == "cube") {
      double edge;
      if (!dim("edge", 2.0, edge)) return nullptr;
      return std::make_unique<C3DCube>(edge);
    }
    if (name == "torus") {
      double major, minor;
      if (!dim("major", 2.0, major) || !dim("minor", 1.0, minor)) return nullptr;
      return std::make_unique<C3DTorus>(major, minor);
    }
    if (name == "cylinder") {
      double radius, height;
      if (!dim("radius", 0.5, radius) || !dim("height", 2.0, height)) return nullptr;
      return std::make_unique<CCylinder>(radius, height);
    }
    // Both "patch" and "hyperbolic" build the same primitive.
    if (name == "patch" || name == "hyperbolic") {
      double a, b;
      if (!dim("a", 1.5, a) || !dim("b", 1.8, b)) return nullptr;
      return std::make_unique<CHyperbolicPatch>(a, b);
    }
    // The format is judged from the path alone; a name with no known model extension is a usage
    // error and is never opened.
    if (ModelFormatOfPath(name) == ModelFormat::Unknown) {
      error = "\"" + name +
              "\" is neither a primitive (cube, torus, cylinder, patch) nor a .lys, .ply or "
              ".obj model";
      usage = true;
      return nullptr;
    }
    std::string why;
    auto model = ImportMesh(name, why);
    // The import's own reason is prefixed with the path; usage stays false.
    if (!model) error = name + ": " + why;
    return model;
  } catch (const std::bad_alloc&) {
    error = name + ": out of memory";
    return nullptr;
  }
}

std::unique_ptr<C3DObject> LoadCloud(const std::string& path, std::string& error) {
  std::string why;
  auto cloud = ImportPointCloud(path, why);
  if (!cloud) error = path + ": " + why;
  return cloud;
}

// Parses "A..B" with an optional B. With count 10, "3.." gives 3..9 and "2..5" gives 2..5, while
// "5" fails because it has no "..". With count 0, b defaults to -1, so every range fails the b < a
// test. The final casts cannot overflow, because 0 <= a <= b < count.
bool ParseRange(const std::string& text, int count, int& first, int& last, std::string& error) {
  const size_t dots = text.find("..");
  // b defaults to the last view, used when nothing follows the dots.
  long long a = 0, b = count - 1;
  if (dots == std::string::npos || !ParseWhole(text.substr(0, dots), a) ||
      (dots + 2 < text.size() && !ParseWhole(text.substr(dots + 2), b))) {
    error = "--range: \"" + text + "\" is not of the form A..B";
    return false;
  }
  if (a < 0 || b < a || b >= count) {
    error = "--range: " + text + " is outside the views 0.." + std::to_string(count - 1);
    return false;
  }
  first = static_cast<int>(a);
  last = static_cast<int>(b);
  return true;
}

}  // namespace lumora::cli
